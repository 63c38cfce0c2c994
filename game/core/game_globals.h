// Words of the game's state that many modules read and no one module owns.
#pragma once
#include <cstdint>

constexpr uint32_t EXIT_CODE = 0x80076460;  // non-zero ends the frame loop
// 9: quit chosen in the in-game menu; 1: the other ending.
constexpr int32_t EXIT_CODE_QUIT = 9;
constexpr int32_t EXIT_CODE_END = 1;
// Byte: while set, the disc queue's wait loop draws the loading animation.
constexpr uint32_t LOADING_ANIMATION_ENABLED = 0x80076440;
// The exit record written when the frame loop ends (kind and parameter).
constexpr uint32_t EXIT_RECORD_KIND = 0x800102F0;
constexpr uint32_t EXIT_RECORD_PARAMETER = 0x800102F8;

// The map-loading block: the current map's ids and the map module's hook
// table. Read by the save image and the per-map progress as well as by map
// loading.
constexpr uint32_t MAP_LOAD_BLOCK = 0x801779D4;
constexpr uint32_t MAP_IDS = MAP_LOAD_BLOCK + 4;         // 5 u8: map, texture, image, sound bank, music
constexpr uint32_t MAP_ID_COUNT = 5;
constexpr uint32_t MAP_HOOK_TABLE_PTR = MAP_LOAD_BLOCK + 12;  // u32 console address of the hook table
constexpr uint32_t MAP_COUNT = 10;
// The staging buffer of map files and image streams, up to MapGrid.
constexpr uint32_t LOAD_BUFFER = 0x801BA8AC;
constexpr uint32_t LOAD_BUFFER_SIZE = 70856;
