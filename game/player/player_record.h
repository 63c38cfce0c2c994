// The player record and the inventory: one global block each in console RAM.
// Field offsets are relative to PLAYER_RECORD; the modules that own a field
// add it here, so every address of the player has one name.
#pragma once
#include <cstdint>

constexpr uint32_t PLAYER_RECORD = 0x8019B4C4;       // 89 words
constexpr uint32_t PLAYER_RECORD_SIZE = 89 * 4;
constexpr uint32_t INVENTORY = 0x8009DE70;           // one count byte per item id
constexpr uint32_t INVENTORY_ITEMS = 120;

// Members the game's life cycle and map loading touch (offsets from
// PLAYER_RECORD).
constexpr uint32_t PLAYER_ALL_AI = 10;             // byte: the all-AI flag, cleared every frame
constexpr uint32_t PLAYER_STARTUP_WORD = 132;      // word 0x8019B548, set at start-up
constexpr uint32_t PLAYER_OPTION_EFFECTS = 199;    // byte: sound effects on (0 off)
constexpr uint32_t PLAYER_OPTION_MUSIC = 200;      // byte: music on (0 off)
constexpr uint32_t PLAYER_OPTION_COUNT = 6;        // option bytes 199..204
constexpr uint32_t PLAYER_LANGUAGE = 214;          // u16: 0, 1 or 2
constexpr uint32_t PLAYER_X = 216;                 // s32 position x, y, z
constexpr uint32_t PLAYER_Y = 220;
constexpr uint32_t PLAYER_Z = 224;
constexpr uint32_t PLAYER_LANGUAGE_COUNT = 3;
