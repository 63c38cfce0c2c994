// The demo disc's save-file data in the executable: the game code that
// names the save files, the title template and the icon palettes.
#pragma once
#include "tools/lib/demo_disc.h"

namespace tools {

void DemoAddSaves(DemoDisc& disc);

}  // namespace tools
