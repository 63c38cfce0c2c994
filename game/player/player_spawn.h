// Putting the player into the world: the values of a new game, standing the
// player on the floor when a map is entered, the whole map transition with
// its fades, the rebuild of the derived state after a save is loaded, the
// full restore, the reset of the motion members, the eye the camera uses and
// two small queries about the player's body.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

// Where a new game starts (map 0): cell (35, 48), upper layer, facing 2500.
constexpr int32_t NEW_GAME_X = 0x11800;
constexpr int32_t NEW_GAME_Y = -12800;
constexpr int32_t NEW_GAME_Z = 0x18000;
constexpr int16_t NEW_GAME_YAW = 2500;
constexpr int16_t NEW_GAME_LAYER_OFFSET = 5;

// Head-room margins: a margin A below this, or a margin B of 0 or less,
// means the body is inside the map.
constexpr int32_t HEADROOM_A_LIMIT = -1000;
constexpr int32_t HEADROOM_AFTER_RESET = 10000;

// EnterMap's wait for the map to come in: a map change that has not ended
// after this many loading steps is given up (the console waited for ever).
// A map load takes a few thousand steps at most (its files, the music fade).
constexpr uint32_t ENTER_MAP_STEP_LIMIT = 1u << 16;

// Model pack the map entry makes sure of (the object of type 129).
constexpr uint32_t ENTRY_PACK_SLOT = 385;
constexpr uint32_t ENTRY_PACK_ARCHIVE = 0;
constexpr uint32_t ENTRY_PACK_FILE = 257;

void CheckPlayerHeadroom(uint8_t* ram, CpuState& cpu);
void IsPointNearPlayer(uint8_t* ram, CpuState& cpu);  // a0-a2 point, a3 radius, [sp+16] height above; v0 distance or -1
void ResetPlayerMotion(uint8_t* ram, CpuState& cpu);
void LoadSave(uint8_t* ram, CpuState& cpu);
void EnterMap(uint8_t* ram, CpuState& cpu);    // a0 map, a1 texture, a2 image, a3 bank, [sp+16] music, [sp+20] image or 255
void GetPlayerView(uint8_t* ram, CpuState& cpu);  // a0 eye position (3 s32), a1 drawn angles (3 s16)
void RestorePlayer(uint8_t* ram, CpuState& cpu);
void NewGamePlayer(uint8_t* ram, CpuState& cpu);
void NewGamePlayerDefaults(uint8_t* ram, CpuState& cpu);
void HaltPlayerInput(uint8_t* ram, CpuState& cpu);
void Player_Spawn(uint8_t* ram, CpuState& cpu);
