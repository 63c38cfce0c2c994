// The player's whole per-frame update: the pad into the held-buttons word,
// the status and buff clocks with their screen tints, the frame's walking
// speed and turn rate, one handler of the movement state machine, then the
// frame's bookkeeping (view angles, footprint, enemy contact, weapon,
// regeneration, frame counter). Also the routines that start each movement
// state, the HP and MP changes, KillPlayer, and the button assignments every
// button test of the player and the menus reads.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

// ButtonConfig: fourteen u32 button masks in the executable's data, each
// meeting the low 16 bits of the held-buttons word (bit set = held).
constexpr uint32_t BUTTON_CONFIG = 0x800762CC;
constexpr uint32_t BUTTON_CONFIG_WORDS = 14;
constexpr uint32_t BUTTON_ACTION = 0x800762CC;         // act; held, run; special move 1
constexpr uint32_t BUTTON_MENU = 0x800762D0;           // the in-game menu
constexpr uint32_t BUTTON_ATTACK = 0x800762D4;         // weapon swing; special move 2
constexpr uint32_t BUTTON_MAGIC = 0x800762D8;          // the magic button's spell; special move 3
constexpr uint32_t BUTTON_QUICK = 0x800762DC;          // the quick spell and item
constexpr uint32_t BUTTON_REMAP = 0x800762E0;          // while held, only the menu mask counts
constexpr uint32_t BUTTON_SIDEWAYS_UP = 0x800762E4;    // sideways velocity up: the move at yaw - 1024
constexpr uint32_t BUTTON_LOOK_UP = 0x800762E8;        // pitch velocity up
constexpr uint32_t BUTTON_SIDEWAYS_DOWN = 0x800762EC;  // sideways velocity down: the move at yaw + 1024
constexpr uint32_t BUTTON_LOOK_DOWN = 0x800762F0;      // pitch velocity down
constexpr uint32_t BUTTON_FORWARD = 0x800762F4;
constexpr uint32_t BUTTON_BACK = 0x800762F8;
constexpr uint32_t BUTTON_TURN_DOWN = 0x800762FC;      // yaw velocity down
constexpr uint32_t BUTTON_TURN_UP = 0x80076300;        // yaw velocity up

// The four VRAM rectangles the reveal clock copies (executable data).
constexpr uint32_t REVEAL_RECT_OFF_A = 0x8007634C;
constexpr uint32_t REVEAL_RECT_OFF_B = 0x8007635C;
constexpr uint32_t REVEAL_RECT_ON_A = 0x80076354;
constexpr uint32_t REVEAL_RECT_ON_B = 0x80076364;

// The respawn of a death with the respawn item: map 1 at a fixed place.
constexpr uint32_t RESPAWN_ITEM = 76;
constexpr uint32_t REVIVAL_ITEM = 83;
constexpr uint8_t REVIVAL_RING = 54;
constexpr int32_t RESPAWN_X = 0x1E000, RESPAWN_Y = -9344, RESPAWN_Z = 0x22000;
constexpr int16_t RESPAWN_YAW = 3072;
// The dying state's frames: revival at 31, the tint from 32, the end at 65.
constexpr int16_t DYING_REVIVAL_FRAME = 31;
constexpr int16_t DYING_TINT_FRAME = 32;
constexpr int16_t DYING_END_FRAME = 65;

// The sound of a death and the hit flash of a hit.
constexpr uint32_t SOUND_PLAYER_DEATH = 11;
constexpr int16_t HIT_FLASH_LEVEL = 3500;

void SetPlayerNormal(uint8_t* ram, CpuState& cpu);
void SetPlayerRiding(uint8_t* ram, CpuState& cpu);      // a0 object index
void LeaveRiddenObject(uint8_t* ram, CpuState& cpu);    // a0 WorldObject address
void BoardObject(uint8_t* ram, CpuState& cpu);          // a0 object index
void PushPlayer(uint8_t* ram, CpuState& cpu);           // a0 address of an 8-byte push vector
void StartPlayerRecoil(uint8_t* ram, CpuState& cpu);    // a0 push vector, a1 tilt velocity, a2 flash decrement
void StartPlayerStagger(uint8_t* ram, CpuState& cpu);   // as StartPlayerRecoil
void KillPlayer(uint8_t* ram, CpuState& cpu);           // a0 address of an 8-byte push vector, or 0
void StartPlayerHop(uint8_t* ram, CpuState& cpu);       // v0 4
void TickStatusTint(uint8_t* ram, CpuState& cpu);       // a0 level, a1 target or 0, a2 ramp, a3 full value; v0 tint or -1
void ChangePlayerHp(uint8_t* ram, CpuState& cpu);       // a0 signed change
void ChangePlayerMp(uint8_t* ram, CpuState& cpu);       // a0 signed change
void ApplyItemRegen(uint8_t* ram, CpuState& cpu);       // a0 ItemRecord address
void _ControllerInput(uint8_t* ram, CpuState& cpu);

// The steps HaltPlayerInput and Player_Spawn share: the walking and turning
// velocities stopped, and only the action, attack, magic and quick buttons
// still count as held.
void Player_HaltInput(uint8_t* ram);
// The clearing of "back to normal": state 0, the walking velocities and the
// three angle-offset sets.
void Player_SetNormal(uint8_t* ram);
// The console's held-buttons test of a ButtonConfig word.
bool Player_Held(const uint8_t* ram, uint32_t buttonWord);
