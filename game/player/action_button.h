// A fresh press of the action button when the player is not riding: spring
// water in front of the player heals, a character faced is talked to, every
// map object in reach is handled by its type's interaction kind (doors and
// switches started, signs and pictures shown, the game saved, wounds healed,
// items taken, rides boarded), and the map code's own action hook runs last.
// TintFade is the coloured flash of the springs and healing spots.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

void ActionButton(uint8_t* ram, CpuState& cpu);    // a0 position (3 x s32), a1 base view angles (3 x s16)
void TestWaterAhead(uint8_t* ram, CpuState& cpu);  // a0 position, a1 view angles; v0 1 at spring water ahead
void TintFade(uint8_t* ram, CpuState& cpu);        // a0 step, a1-a3 start r, g, b; sp+16..24 end r, g, b

// The probe point lies this far below the position handed in, and the
// reach and talk searches use these sizes.
constexpr int32_t ACTION_PROBE_DROP = 500;
constexpr int32_t TALK_RADIUS = 1400, TALK_HEIGHT = 3200, TALK_FACING = 300;
constexpr int32_t REACH_RADIUS = 800, REACH_HEIGHT = 2500, REACH_FACING = 512;
// The spring test: the point this far ahead, the body it tests with, and
// the floor code of spring water.
constexpr int32_t WATER_AHEAD = 800;
constexpr uint8_t FLOOR_SPRING_WATER = 0x20;
// The flash colour level of TintFade's frames (half of full).
constexpr int32_t TINT_FADE_LEVEL = 2048;

// Interaction kinds (ObjectType +0) the action button knows.
enum InteractionKind : uint8_t {
    INTERACT_SWITCH_DOOR = 2,   // a door opened by the action when its lock is 255
    INTERACT_BLOCK_DOOR = 3,    // opened from a side, or with key 15
    INTERACT_DOUBLE_DOOR = 4,
    INTERACT_HIDDEN = 5,        // its lock opened by the action
    INTERACT_TILTING = 8,
    INTERACT_STAND_OF = 9,      // gives its linked item
    INTERACT_PICTURE = 13,
    INTERACT_SAVE_POINT = 14,
    INTERACT_STAND = 15,
    INTERACT_HEALING_SPOT = 18,
    INTERACT_PICTURE_2 = 20,
    INTERACT_STAND_OF_2 = 21,
    INTERACT_SLIDING = 22,
    INTERACT_RIDE = 32,
    INTERACT_ITEM = 64,
    INTERACT_TRAP = 81,
    INTERACT_LEVER = 83,
    INTERACT_SIGN = 165,
    INTERACT_SIGN_2 = 255,
};

// Messages and the key of the block doors' lock 15.
constexpr uint32_t HUD_NOTHING_INSIDE = 6;  // a switch whose linked object is gone
constexpr uint32_t HUD_STAND_EMPTY = 16;
constexpr uint8_t DOOR_KEY_ITEM = 15;
constexpr uint8_t DOOR_SIDE_RULES = 252;  // locks 252-255: bit 0 front, bit 1 back
constexpr int32_t DOOR_SIDE_WINDOW = 900;
constexpr int32_t FACING_WINDOW = 341;    // tilting and sliding objects face the player
constexpr uint32_t PICTURE_FIRST = 120;   // pictures of still-screen group 6
constexpr uint32_t STILL_GROUP_PICTURES = 6;
