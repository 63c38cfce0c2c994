// Using items: the restoratives change HP, MP and the statuses at once; every
// other item gets its effect in the world (a flask filled at spring water,
// hidden things seen, an enemy's page read, buffs, switches, a sound beacon,
// spells learned from teaching items, keys, jewels set into sockets, warp
// marks set and travelled to), then goes to the map's own code, which may
// give it a meaning of its own.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

void ApplyConsumableItem(uint8_t* ram, CpuState& cpu);  // a0 item id
// a0 player position (3 x s32), a1 base view angles (pitch, yaw), a2 item id.
void UseItems_80049108(uint8_t* ram, CpuState& cpu);

// The restoratives and the items with rules of their own.
constexpr uint32_t FIRST_CONSUMABLE_ITEM = 71, LAST_CONSUMABLE_ITEM = 80;
constexpr uint32_t FIRST_WORLD_ITEM = 82, LAST_WORLD_ITEM = 116;
constexpr uint32_t ITEM_FULL_FLASK = 77;
constexpr uint32_t ITEM_EMPTY_FLASK = 82;
constexpr uint32_t ITEM_REVEAL = 84, ITEM_ENEMY_PAGE = 85, ITEM_MP_FULL = 86, ITEM_MAGIC_BUFF = 87;
constexpr uint32_t ITEM_SWITCH_WAND = 88, ITEM_BEACON = 89;
constexpr uint32_t FIRST_TEACHING_ITEM = 90, LAST_TEACHING_ITEM = 94;
constexpr uint32_t ITEM_JEWEL = 103;
constexpr uint32_t FIRST_WARP_ITEM = 111, FIRST_WARP_MARK_ITEM = 114;
constexpr uint32_t WARP_DESTINATIONS = 3;

// The teaching items' spell lists (u8 spell ids ended by 255), 8 bytes
// apart, one per item 90-94, in the executable's data.
constexpr uint32_t TEACH_LISTS = 0x8006F3D0;
constexpr uint32_t TEACH_LIST_STRIDE = 8;
constexpr uint8_t TEACH_LIST_END = 255;

// Object type ids item use looks for.
constexpr uint16_t OBJECT_TYPE_WELL = 195;     // fills a flask
constexpr uint16_t OBJECT_TYPE_SWITCH = 157;   // the wand triggers its switch id
constexpr uint16_t OBJECT_TYPE_SOCKET = 184;   // takes the jewel
constexpr uint16_t OBJECT_TYPE_WARP_STAND = 189;
constexpr uint8_t OBJECT_KIND_PAGE_AREA = 226; // an area that shows a still page

// HUD messages of item use.
constexpr uint32_t HUD_SPELL_LEARNED = 1;
constexpr uint32_t HUD_KEY_STAND = 4;
constexpr uint32_t HUD_ITEM_NO_EFFECT = 20;
constexpr uint32_t HUD_FLASK_FILLED = 22;

// Buff lengths in frames and the warp's price.
constexpr int16_t REVEAL_FRAMES = 1200, BUFF_FRAMES = 900;
constexpr uint16_t WARP_MP_COST = 10;
constexpr uint8_t NO_WARP_MAP = 7;
// A warp mark names a placed object of a map.
constexpr uint16_t WARP_UNSET = 0xFFFF;
