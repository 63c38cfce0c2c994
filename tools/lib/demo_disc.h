// The project's own demo disc: a generated GAME.EXE (and, as the program
// grows, the files of a small synthetic game world) on a raw image that the
// program runs on when the player has no "Duskmoor.bin".
#pragma once
#include <cstdint>
#include <vector>

#include "tools/lib/disc_writer.h"
#include "tools/lib/exe_writer.h"

namespace tools {

// The demo's executable: entry at the game's start routine, the console
// tables the libraries read placed at their addresses.
PsxExe BuildDemoExe();

// Every file of the demo disc.
std::vector<IsoFile> DemoDiscFiles();

// The whole raw image.
std::vector<uint8_t> BuildDemoDisc();

}  // namespace tools
