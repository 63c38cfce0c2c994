// The demo disc's items in use: the models the menus' 3D item view shows
// (archive 6, one file per item id), the teaching items' spell lists in the
// executable, and the map picture of map 0.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/lib/demo_disc.h"

namespace tools {

// Items with a model in archive 6: the demo's key, armour, restoratives,
// flasks, teaching item and iron key.
constexpr uint32_t DEMO_ITEM_MODELS[] = {15, 21, 74, 77, 82, 90, 99};
constexpr uint32_t DEMO_ITEM_MODEL_ARCHIVE = 6;
// The item model: a lit cube of this half size, textured with the models'
// first patch.
constexpr int16_t DEMO_ITEM_MODEL_HALF = 150;
std::vector<uint8_t> DemoItemModel();

// The teaching items' lists (item 90 + n at 0x8006F3D0 + 8n): item 90
// teaches spell 1 (the bolt); the others teach nothing.
constexpr uint32_t DEMO_TEACH_LISTS = 0x8006F3D0;
constexpr uint32_t DEMO_TEACHING_ITEM = 90;
constexpr uint8_t DEMO_TAUGHT_SPELL = 1;

void DemoAddItems(DemoDisc& disc);

}  // namespace tools
