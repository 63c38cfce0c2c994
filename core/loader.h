// The console-executable loader: "GAME.EXE" ("PS-X EXE") from the disc
// image into ConsoleRAM, with the start registers in CpuState.
#pragma once
#include "core/cpu_state.h"

// Clears RAM, finds and loads the executable; false (with its line) when
// there is no image, no ISO 9660 volume, no GAME.EXE, no PS-X EXE signature,
// or the image ends before the header or the text does.
bool Loader_LoadExe(CpuState& cpu);
