/*
 * Builds one textured cube and serves it in two forms, a TMD file stored under each listed item id
 * and a map object's pack.
 */
#include "tools/lib/demo_items.h"

#include "tools/lib/demo_models.h"
#include "tools/lib/tmd_writer.h"

namespace tools {

namespace {

TmdObject ItemCube() {
    const DemoUv patch = DemoPatchUv(DEMO_PATCH_RUNE);
    TmdObject cube = LitCube(DEMO_ITEM_MODEL_HALF, DEMO_MODEL_TPAGE, 0, patch.w);
    for (TmdPolygon& p : cube.polygons)
        for (size_t k = 0; k < 4; ++k) {
            // Shifts the coordinates to the patch's place in the texture page; a sum past 255
            // would wrap.
            p.u[k] = uint8_t(p.u[k] + patch.u);
            p.v[k] = uint8_t(p.v[k] + patch.v);
        }
    return cube;
}

}  // namespace

std::vector<uint8_t> DemoItemModel() { return BuildTmd({ItemCube()}); }

ModelPack DemoItemPack() {
    TmdObject cube = ItemCube();
    // Negative y is up, so a bottom corner at y 150 lands on 0.
    for (TmdVector& v : cube.vertices) v.y = int16_t(v.y - DEMO_ITEM_MODEL_HALF);
    ModelPack p;
    p.objects = {cube};
    return p;
}

void DemoAddItems(DemoDisc& disc) {
    for (uint32_t item : DEMO_ITEM_MODELS) disc.SetMember(int(DEMO_ITEM_MODEL_ARCHIVE), item, DemoItemModel());
}

}  // namespace tools
