// RAM and function map as the program has them once GAME.EXE is loaded, for
// fixtures that run the game's own routines on RAM of their own: the demo
// executable's data (the math tables, the GPU and interrupt libraries'
// routine tables, the video-mode word) and every routine of the program
// under its console address.
#pragma once
#include <cstdint>

// Copies the demo disc's GAME.EXE image (before the areas add their tables)
// to its load address.
void LoadDemoExeData(uint8_t* ram);

// Fills the function map from the program's function table and maps a
// failing stand-in at address 0: a call through an empty hook or table
// entry fails the test instead of only printing the dispatcher's line.
// Stand-ins the fixture maps afterwards replace the program's routines.
void MapProgramRoutines();
