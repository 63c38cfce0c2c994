// The menus' 3D item view: while the player moves through an item list, the
// item under the cursor spins behind the list as a lit model, loaded from the
// item's model file into the fourth TMD slot and drawn with the world's own
// model drawers into the menu frame. An option of the player turns it off.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"
#include "game/menus/menu_mode.h"

void LoadMenuItemModel(uint8_t* ram, CpuState& cpu);  // a0 item id (255 none); v0 0
void DrawMenuItemModel(uint8_t* ram, CpuState& cpu);  // a0 item id (255 none)
void FreeMenuItemModel(uint8_t* ram, CpuState& cpu);

// View words of the small-data area (the position, angles and spin the list
// input turns are in game/menus/menu_mode.h).
constexpr uint32_t MENU_MODEL_LOADED = 0x80076324;  // s32, 1 while TMD slot 3 holds a model buffer
constexpr int16_t ITEM_VIEW_DEFAULT_DISTANCE = 1000;
constexpr int32_t ITEM_VIEW_DEFAULT_SPIN = 4;

// Item models are archive 6's files, by item id; the view uses TMD slot 3.
constexpr uint32_t ITEM_MODEL_ARCHIVE = 6;
constexpr uint32_t ITEM_VIEW_TMD_SLOT = 3;
constexpr uint8_t ITEM_NONE = 255;
