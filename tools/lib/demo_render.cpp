#include "tools/lib/demo_render.h"

namespace tools {

void DemoAddRender(DemoDisc& disc) {
    // The base colour of textured polygons (r, g, b, code): mid grey, so a
    // fully lit texel shows at its own brightness.
    disc.exe.PlaceWord(0x8007636C, 0x00808080);
}

}  // namespace tools
