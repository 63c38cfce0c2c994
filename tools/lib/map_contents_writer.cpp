#include "tools/lib/map_contents_writer.h"

#include "tools/lib/section_chain.h"

namespace tools {

namespace {
void Put16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
}  // namespace

EnemyTypeRecord::EnemyTypeRecord() {
    bytes[0] = 255;
    for (int i = 0; i < 16; ++i) SetActionOffset(i, -1);
}

void EnemyTypeRecord::SetActionOffset(int i, int32_t offset) {
    for (int b = 0; b < 4; ++b) bytes[size_t(56 + 4 * i + b)] = uint8_t(uint32_t(offset) >> (8 * b));
}

std::vector<uint8_t> EnemyTypeSectionBytes(const MapContents& c) {
    std::vector<uint8_t> v;
    for (const auto& t : c.enemyTypes) v.insert(v.end(), t.bytes.begin(), t.bytes.end());
    std::vector<uint8_t> data = c.enemyTypeData;
    data.resize(MAP_ENEMY_TYPE_DATA_SIZE, 0);
    v.insert(v.end(), data.begin(), data.end());
    return v;
}

std::vector<uint8_t> EnemyPlacementBytes(const MapContents& c) {
    std::vector<uint8_t> v;
    for (const auto& e : c.enemies) {
        for (uint8_t b : {e.kind, e.type, e.options, e.cellZ, e.cellX, e.chance, e.byte11, e.layer}) v.push_back(b);
        Put16(v, e.heading);
        Put16(v, uint16_t(e.link));
        Put16(v, uint16_t(e.xOffset));
        Put16(v, uint16_t(e.heightOffset));
    }
    return v;
}

std::vector<uint8_t> ObjectPlacementBytes(const MapContents& c) {
    std::vector<uint8_t> v;
    for (const auto& o : c.objects) {
        for (uint8_t b : {o.layer, o.cellZ, o.cellX, uint8_t(0)}) v.push_back(b);
        Put16(v, o.type);
        Put16(v, o.angle);
        Put16(v, uint16_t(o.zOffset));
        Put16(v, uint16_t(o.xOffset));
        Put16(v, uint16_t(o.heightOffset));
        Put16(v, 0);
        v.insert(v.end(), o.params.begin(), o.params.end());
    }
    return v;
}

std::vector<uint8_t> DecorationBytes(const MapContents& c) {
    std::vector<uint8_t> v;
    for (const auto& d : c.decorations) {
        Put16(v, d.slot);
        for (uint8_t b : {d.phases, d.framesPerPhase, d.layerMask, d.tileZ, d.tileX, uint8_t(0), uint8_t(0),
                          uint8_t(0)})
            v.push_back(b);
        Put16(v, uint16_t(d.zOffset));
        Put16(v, uint16_t(d.xOffset));
        Put16(v, uint16_t(d.height));
    }
    return v;
}

std::vector<uint8_t> BuildMapContentsFile(const MapContents& c) {
    return BuildSectionChain({EnemyTypeSectionBytes(c), EnemyPlacementBytes(c), ObjectPlacementBytes(c),
                              DecorationBytes(c)});
}

}  // namespace tools
