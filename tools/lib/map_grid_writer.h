// Our writer of the game's map grid: 80 x 80 cells of two 5-byte layers
// (tile model, floor height, rotation and footprint bits, collision-shape
// code, light record and blocking bit), row-major by z, and of the map tile
// file that carries the grid and the collision-shape table together.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tools {

constexpr int MAP_GRID_WIDTH = 80;
constexpr uint32_t MAP_GRID_BYTES = 80 * 80 * 10;  // 64000
constexpr uint32_t MAP_SHAPE_TABLE_BYTES = 6144;

struct MapLayerRecord {
    uint8_t model = 255;     // tile model; 240 and above are not drawn
    uint8_t height = 0;      // floor height h: y = -h x 128
    uint8_t rotation = 0;    // 0..3 quarter turns of the model and its shape
    uint8_t footprints = 0;  // body count 0..63 (bits 2-7 of byte +2)
    uint8_t shape = 0;       // collision-shape code
    uint8_t light = 0;       // light record 0..63
    bool blocks = false;     // bit 6 of byte +4: blocks bodies that ask (mask bit 2)
    bool opening = false;    // bit 7 of byte +4
};

struct MapGridImage {
    // cells[tz * 80 + tx][0] lower, [1] upper.
    std::vector<std::array<MapLayerRecord, 2>> cells = std::vector<std::array<MapLayerRecord, 2>>(80 * 80);

    MapLayerRecord& At(int tx, int tz, int layer) { return cells[size_t(tz * MAP_GRID_WIDTH + tx)][size_t(layer)]; }
    const MapLayerRecord& At(int tx, int tz, int layer) const {
        return cells[size_t(tz * MAP_GRID_WIDTH + tx)][size_t(layer)];
    }
    // Every cell's layer set to one record.
    void Fill(int layer, const MapLayerRecord& record);
};

// The 64000 bytes of the grid.
std::vector<uint8_t> BuildMapGrid(const MapGridImage& grid);

// The map tile file: [u32 64000][grid][u32 6144][shape table padded to 6144].
// A shape table longer than 6144 bytes is refused (an empty result).
std::vector<uint8_t> BuildMapTileFile(const MapGridImage& grid, const std::vector<uint8_t>& shapeTable);

}  // namespace tools
