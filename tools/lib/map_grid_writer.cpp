#include "tools/lib/map_grid_writer.h"

namespace tools {

namespace {
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
}  // namespace

void MapGridImage::Fill(int layer, const MapLayerRecord& record) {
    for (auto& cell : cells) cell[size_t(layer)] = record;
}

std::vector<uint8_t> BuildMapGrid(const MapGridImage& grid) {
    std::vector<uint8_t> out;
    out.reserve(MAP_GRID_BYTES);
    for (const auto& cell : grid.cells) {
        for (const MapLayerRecord& l : cell) {
            out.push_back(l.model);
            out.push_back(l.height);
            out.push_back(uint8_t((l.rotation & 3) | (l.footprints << 2)));
            out.push_back(l.shape);
            out.push_back(uint8_t((l.light & 0x3F) | (l.blocks ? 0x40 : 0) | (l.opening ? 0x80 : 0)));
        }
    }
    out.resize(MAP_GRID_BYTES, 0);
    return out;
}

std::vector<uint8_t> BuildMapTileFile(const MapGridImage& grid, const std::vector<uint8_t>& shapeTable) {
    if (shapeTable.size() > MAP_SHAPE_TABLE_BYTES) return {};
    std::vector<uint8_t> out;
    Put32(out, MAP_GRID_BYTES);
    const std::vector<uint8_t> g = BuildMapGrid(grid);
    out.insert(out.end(), g.begin(), g.end());
    Put32(out, MAP_SHAPE_TABLE_BYTES);
    out.insert(out.end(), shapeTable.begin(), shapeTable.end());
    out.resize(out.size() + (MAP_SHAPE_TABLE_BYTES - shapeTable.size()), 0);
    return out;
}

}  // namespace tools
