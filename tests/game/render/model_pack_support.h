// Shared by the model-pack, animation and entity-drawer tests: where packs
// are put, the game heap laid out for the animation cache, and small models
// written by our TMD and pack writers.
#pragma once
#include <cstdint>
#include <vector>

#include "console/system/heap.h"
#include "core/call.h"
#include "game/render/model_packs.h"
#include "tests/support/guest_fixture.h"
#include "tools/lib/model_pack_writer.h"
#include "tools/lib/tmd_writer.h"

namespace model_support {

// Clear of the packet buffers, the model-pack heap and the game heap.
constexpr uint32_t PACK_AREA = 0x80140000;
constexpr uint32_t PACK_STRIDE = 0x4000;

// The game heap at its place with `bytes` of room.
inline void InitGameHeap(GuestFixture& f, uint32_t bytes = GAME_HEAP_SIZE) {
    Core_Call(f.ram, f.cpu, Heap_Init, {GAME_HEAP_START, bytes});
}

// Writes a pack at `at` and registers it in `slot` (checked and converted
// as the game registers packs); returns its address.
inline uint32_t PlacePack(GuestFixture& f, uint32_t slot, uint32_t at, const std::vector<uint8_t>& bytes) {
    f.WriteBytes(at, bytes);
    Core_Call(f.ram, f.cpu, RegisterModelPack, {slot, at});
    return at;
}

// A textured quad or triangle facing the viewer (corners 0, 1, 2 clockwise
// on the screen), lit through one normal.
inline tools::TmdPolygon TexturedPolygon(bool quad, std::array<uint16_t, 4> vertex, uint16_t normal = 0,
                                         uint16_t tpage = 0x011A, uint16_t clut = 0) {
    tools::TmdPolygon p;
    p.header = quad ? 0x2C000709u : 0x24000507u;  // flat textured, lit
    p.vertex = vertex;
    p.normal = {normal, normal, normal, normal};
    p.u = {0, 15, 0, 15};
    p.v = {0, 0, 15, 15};
    p.tpage = tpage;
    p.clut = clut;
    return p;
}

// One object: the given vertices, a normal towards the viewer (-z) and one
// quad over vertices 0-3 when there are four or more.
inline tools::TmdObject QuadObject(const std::vector<tools::TmdVector>& vertices) {
    tools::TmdObject o;
    o.vertices = vertices;
    o.normals = {{0, 0, -4096}};
    o.polygons = {TexturedPolygon(true, {0, 1, 2, 3})};
    return o;
}

}  // namespace model_support
