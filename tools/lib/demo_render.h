// The world renderer's part of the demo disc: the data of the executable
// its drawers read.
#pragma once
#include "tools/lib/demo_disc.h"

namespace tools {

void DemoAddRender(DemoDisc& disc);

}  // namespace tools
