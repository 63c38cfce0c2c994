// The player record and the inventory: one global block each in console RAM.
// Field offsets are relative to PLAYER_RECORD; the modules that own a field
// add it here, so every address of the player has one name.
#pragma once
#include <cstdint>

constexpr uint32_t PLAYER_RECORD = 0x8019B4C4;       // 89 words
constexpr uint32_t PLAYER_RECORD_SIZE = 89 * 4;
constexpr uint32_t INVENTORY = 0x8009DE70;           // one count byte per item id
constexpr uint32_t INVENTORY_ITEMS = 120;

// Option bytes (0 off, 1 on), set by the options page.
constexpr uint32_t PR_OPTION_SOUND_EFFECTS = 0xC7;  // 0x8019B58B
constexpr uint32_t PR_OPTION_MUSIC = 0xC8;          // 0x8019B58C
constexpr uint32_t PR_OPTION_COUNT = 6;             // option bytes 0xC7..0xCC, all set at start-up

// Members the game's life cycle and map loading touch.
constexpr uint32_t PR_ALL_AI = 10;          // byte: the all-AI flag, cleared every frame
constexpr uint32_t PR_STARTUP_WORD = 132;   // word 0x8019B548, set at start-up
constexpr uint32_t PR_LANGUAGE = 214;       // u16: 0, 1 or 2
constexpr uint32_t PR_LANGUAGE_COUNT = 3;
constexpr uint32_t PR_X = 216;              // s32 position x, y, z
constexpr uint32_t PR_Y = 220;
constexpr uint32_t PR_Z = 224;
