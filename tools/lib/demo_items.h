// The demo disc's items in use: the models the menus' 3D item view shows
// (archive 6, one file per item id). The teaching items' lists are the
// spells' (tools/lib/demo_effects.h).
#pragma once
#include <cstdint>
#include <vector>

#include "tools/lib/demo_disc.h"
#include "tools/lib/model_pack_writer.h"

namespace tools {

// Items with a model in archive 6: the demo's key, armour, restoratives,
// flasks, teaching items and iron key.
constexpr uint32_t DEMO_ITEM_MODELS[] = {15, 21, 74, 77, 82, 90, 91, 99};
constexpr uint32_t DEMO_ITEM_MODEL_ARCHIVE = 6;
// The item model: a lit cube of this half size, textured with the models'
// blue rune patch.
constexpr int16_t DEMO_ITEM_MODEL_HALF = 150;
std::vector<uint8_t> DemoItemModel();
// The same cube as a map object's pack (archive 0 file 128 + item id),
// standing on the object's position: the item lying in the map, dropped by
// the golem, and in its close-up.
ModelPack DemoItemPack();

// The teaching items of the demo: 90 teaches the bolt, 91 (sold in the
// talker's shop, tools/lib/demo_talk.h) the magic page's heal.
constexpr uint32_t DEMO_TEACHING_ITEM = 90, DEMO_HEALING_TOME = 91;

void DemoAddItems(DemoDisc& disc);

}  // namespace tools
