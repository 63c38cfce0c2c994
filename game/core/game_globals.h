// Words of the game's state that many modules read and no one module owns.
#pragma once
#include <cstdint>

constexpr uint32_t EXIT_CODE = 0x80076460;  // non-zero ends the frame loop
// Byte: while set, the disc queue's wait loop draws the loading animation.
constexpr uint32_t LOADING_ANIMATION_ENABLED = 0x80076440;
// The staging buffer of map files and image streams, up to MapGrid.
constexpr uint32_t LOAD_BUFFER = 0x801BA8AC;
constexpr uint32_t LOAD_BUFFER_SIZE = 70856;
