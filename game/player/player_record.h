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

// The player's body in the world: position words and the word after them.
constexpr uint32_t PLAYER_X = 0xD8;  // s32 at 0x8019B59C
constexpr uint32_t PLAYER_Y = 0xDC;  // s32 at 0x8019B5A0
constexpr uint32_t PLAYER_Z = 0xE0;  // s32 at 0x8019B5A4
constexpr uint32_t PLAYER_W = 0xE4;  // word at 0x8019B5A8
constexpr int32_t PLAYER_BODY_RADIUS = 800;
constexpr int32_t PLAYER_BODY_HEIGHT = 1700;

// Members (offsets from PLAYER_RECORD).
constexpr uint32_t PLAYER_LANGUAGE = 0xD6;  // u16: language 0-2 (0x8019B59A)
