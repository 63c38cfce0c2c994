// A map's contents file (archive 5 file 3m + 1): four sections, each
// [u32 byte length][data]: the enemy types (40 EnemyType records of 120
// bytes, then the 8192 bytes of EnemyTypeData their action offsets point
// into), the 200 enemy placements, the 350 object placements and the 128
// decoration records.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tools {

constexpr uint32_t MAP_ENEMY_TYPE_COUNT = 40;
constexpr uint32_t MAP_ENEMY_TYPE_SIZE = 120;
constexpr uint32_t MAP_ENEMY_TYPE_DATA_SIZE = 8192;
constexpr uint32_t MAP_ENEMY_PLACEMENT_COUNT = 200;
constexpr uint32_t MAP_OBJECT_PLACEMENT_COUNT = 350;
constexpr uint32_t MAP_DECORATION_COUNT = 128;

// An EnemyType record: byte +0 (255 ends the list), the two sound banks at
// +7 and +8, the hit-centre offset at +12..+17, and sixteen action offsets
// into EnemyTypeData at +56 (-1 none).
struct EnemyTypeRecord {
    std::array<uint8_t, MAP_ENEMY_TYPE_SIZE> bytes{};
    EnemyTypeRecord();
    void SetActionOffset(int i, int32_t offset);
};

struct EnemyPlacementRecord {
    uint8_t kind = 255;  // 255 = no enemy
    uint8_t type = 0, options = 0, cellZ = 0, cellX = 0, chance = 0, byte11 = 0, layer = 0;
    uint16_t heading = 0;
    int16_t link = -1, xOffset = 0, heightOffset = 0;
};

struct ObjectPlacementRecord {
    uint8_t layer = 0, cellZ = 0, cellX = 0;
    uint16_t type = 0xFFFF;  // 0xFFFF = no object
    uint16_t angle = 0;
    int16_t zOffset = 0, xOffset = 0, heightOffset = 0;
    std::array<uint8_t, 8> params{};
};

struct DecorationRecord {
    uint16_t slot = 0xFFFF;  // model-pack slot; 0xFFFF = empty
    uint8_t phases = 0, framesPerPhase = 0, layerMask = 0, tileZ = 0, tileX = 0;
    int16_t zOffset = 0, xOffset = 0, height = 0;
};

struct MapContents {
    std::array<EnemyTypeRecord, MAP_ENEMY_TYPE_COUNT> enemyTypes{};
    std::vector<uint8_t> enemyTypeData = std::vector<uint8_t>(MAP_ENEMY_TYPE_DATA_SIZE, 0);
    std::array<EnemyPlacementRecord, MAP_ENEMY_PLACEMENT_COUNT> enemies{};
    std::array<ObjectPlacementRecord, MAP_OBJECT_PLACEMENT_COUNT> objects{};
    std::array<DecorationRecord, MAP_DECORATION_COUNT> decorations{};
};

// The four sections' data, in file order.
std::vector<uint8_t> EnemyTypeSectionBytes(const MapContents& c);
std::vector<uint8_t> EnemyPlacementBytes(const MapContents& c);
std::vector<uint8_t> ObjectPlacementBytes(const MapContents& c);
std::vector<uint8_t> DecorationBytes(const MapContents& c);

std::vector<uint8_t> BuildMapContentsFile(const MapContents& c);

}  // namespace tools
