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
