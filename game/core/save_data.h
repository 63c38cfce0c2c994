// The game state as a save file carries it: a 14916-byte image of fixed
// ranges of console RAM, each at a fixed offset, copied byte for byte in
// both directions (nothing converted, nothing fixed up).
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

constexpr uint32_t SAVE_DATA_SIZE = 14916;

// Offsets in the image.
constexpr uint32_t SD_MAP_IDS = 0;            // 5 u8: map, texture, image, sound bank, music
constexpr uint32_t SD_EVENT_FLAGS = 5;        // 256
constexpr uint32_t SD_MAP_STATE_HEAP = 261;   // 14336, owner words at rest
constexpr uint32_t SD_MAP_STATE_OFFSETS = 14598;  // 10 u16
constexpr uint32_t SD_INVENTORY = 14618;      // 120
constexpr uint32_t SD_LEARNED = 14738;        // 64, byte +0 of each SpellTable record
constexpr uint32_t SD_POSITION = 14804;       // 3 s32
constexpr uint32_t SD_SAVED_WORD = 14816;     // s32
constexpr uint32_t SD_VIEW_ANGLES = 14820;    // 4 s16
constexpr uint32_t SD_EXP = 14828;            // s32
constexpr uint32_t SD_EXP_NEXT = 14832;       // s32
constexpr uint32_t SD_GOLD = 14836;           // s32
constexpr uint32_t SD_LAYER_OFFSET = 14840;   // u16
constexpr uint32_t SD_HP_MP = 14842;          // 4 u16: max HP, HP, max MP, MP
constexpr uint32_t SD_BASE_STR = 14850;       // u16
constexpr uint32_t SD_BASE_MAG = 14852;       // u16
constexpr uint32_t SD_STR_USES = 14854;       // u16
constexpr uint32_t SD_MAG_USES = 14856;       // u16
constexpr uint32_t SD_TIMERS = 14858;         // 14 u16
constexpr uint32_t SD_LEVEL = 14894;          // u8
constexpr uint32_t SD_SAVED_BYTE = 14895;     // u8
constexpr uint32_t SD_EQUIPMENT = 14896;      // 7 u8
constexpr uint32_t SD_SELECTIONS = 14903;     // 3 u8
constexpr uint32_t SD_WEAPON = 14906;         // u8
constexpr uint32_t SD_OPTIONS = 14907;        // 4 u8: sound, music, two HUD switches
constexpr uint32_t SD_OPTION_ITEM_VIEW = 14911;
constexpr uint32_t SD_OPTION_VIEW_BOB = 14912;
constexpr uint32_t SD_LANGUAGE = 14914;       // u16
// The image's bytes that no range fills: 14597, 14802-14803, 14886-14893,
// 14913.

// The game offers three languages.
constexpr uint16_t LANGUAGE_COUNT = 3;

// a0 = console address of the image: copy the game state into it.
void PackSaveData(uint8_t* ram, CpuState& cpu);
// a0 = console address of the image: copy it back into the game state; the
// texture, image, sound bank and music ids all become the map id.
void UnpackSaveData(uint8_t* ram, CpuState& cpu);

// Host check of an image before it may be unpacked: a map id of 0-9, one of
// the three languages, and a map-state heap whose chain and offsets the
// map-state walks can trust. A checksum says only that the file is whole;
// an image that fails here would leave the game on a map that does not
// exist, or walk a heap that never ends.
bool SaveData_Sound(const uint8_t* image);
