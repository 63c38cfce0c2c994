// Words of the game's state that many modules read and no one module owns.
#pragma once
#include <cstdint>

constexpr uint32_t EXIT_CODE = 0x80076460;  // non-zero ends the frame loop
