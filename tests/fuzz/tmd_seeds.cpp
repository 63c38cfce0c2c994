// Seeds for tmd_fuzz: models from our TMD writer, one polygon of every
// published header.
#include "tests/fuzz/seed_support.h"
#include "tools/lib/tmd_writer.h"

DM_SEED_MAIN({
    tools::TmdObject object;
    object.vertices = {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}, {100, 100, 0}};
    object.normals = {{0, 0, 4096}};
    for (uint32_t header : tools::TmdPublishedHeaders()) {
        tools::TmdPolygon p;
        p.header = header;
        p.vertex = {0, 1, 2, 3};
        object.polygons.push_back(p);
    }
    seed("every_header", tools::BuildTmd({object}));
    tools::TmdObject small = object;
    small.polygons.resize(1);
    seed("two_objects", tools::BuildTmd({small, small}, 1));
})
