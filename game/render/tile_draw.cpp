/*
 * Turns the flat textured triangles and quads of a TMD object into gouraud packets, each corner
 * fogged by its own depth, and can split an object into a finer copy. Both drawing paths first
 * have the screen vertex cache filled, then walk the primitives, decode each against that cache,
 * cull back faces and link packets into the ordering table by mean depth. The plain path drops
 * what falls outside the table; the depth-cued path clamps the index and hands polygons with
 * overlong edges or a depth of -1 to the clipper, whose records are drawn as a triangle fan.
 * Subdivision is planned in host memory, and the buffer is written only when the whole copy fits;
 * the depth-cued path can then draw that copy in place of the original.
 */
#include "game/render/tile_draw.h"

#include <vector>

#include "console/geometry/clip.h"
#include "console/gpu/tmd_reader.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/gte_command.h"
#include "core/routine_list.h"
#include "game/render/graphics.h"
#include "game/render/model_draw.h"
#include "game/render/vertex_cache.h"
#include "platform/geometry/gte.h"

namespace {

// Geometry coprocessor commands of the tile drawers.
constexpr uint32_t GTE_NCLIP = 0x4B400006;
constexpr uint32_t GTE_NCCS = 0x4B08041B;
constexpr uint32_t GTE_DPCS = 0x4A780010;

// The two primitive kinds the tile drawers handle (mode & 0xFD), and the
// words their lit, byte-offset layouts take after the header.
constexpr uint32_t KIND_TRIANGLE = 0x24;  // flat textured triangle
// The mask 0xFD drops bit 1, the blend flag, so modes 0x2C and 0x2E both count as this kind.
constexpr uint32_t KIND_QUAD = 0x2C;      // flat textured quad
// A triangle has three texture words, then a normal and three vertex offsets as halfwords: 3 + 2 =
// 5. A quad has four texture words, then a normal, four offsets and a pad halfword: 4 + 3 = 7.
constexpr uint32_t TRIANGLE_WORDS = 5, QUAD_WORDS = 7;

// Gouraud textured packets: size, length byte, and where each corner's
// colour, screen position and texture word go.
struct PacketKind {
    // The size is in bytes and includes the 4-byte tag, the length is in words without it: 4 + 4 *
    // 9 = 40 and 4 + 4 * 12 = 52.
    uint32_t size, length, code;
};
constexpr PacketKind GT3{40, 9, 0x34};
constexpr PacketKind GT4{52, 12, 0x3C};
// Corners repeat every 12 bytes after the tag. Corner 2 has its colour at 28, its position at 32
// and its texture word at 36, which ends a triangle at 40.
constexpr uint32_t ColourAt(uint32_t i) { return 4 + 12 * i; }
constexpr uint32_t XyAt(uint32_t i) { return 8 + 12 * i; }
constexpr uint32_t TexAt(uint32_t i) { return 12 + 12 * i; }

uint32_t& Gte(CpuState& cpu, size_t reg) { return cpu.r[GTE_DATA + reg]; }

// A header of 0x24010507 gives mode 0x24 here and 5 body words below.
uint32_t ModeOf(uint32_t header) { return header >> 24; }
uint32_t WordsOf(uint32_t header) { return (header >> 8) & 0xFF; }

// One handled primitive: its corners (cache entries and model-space vertex
// offsets), its texture words and its normal.
struct TilePolygon {
    uint32_t mode = 0;
    uint32_t corners = 0;
    uint32_t tex[4] = {};
    // The clipper takes texture coordinates by address, so the address is kept beside the value.
    uint32_t texAddress[4] = {};  // console addresses of the texture words (uv pairs)
    // One offset serves both arrays because their entries are 8 bytes each.
    uint32_t vertex[4] = {};      // byte offsets into the vertex array and the cache
    uint32_t normal = 0;          // byte offset into the normal array
    uint32_t xy[4] = {};
    // Copied from the cache; a depth of -1 sends the polygon to the clipper in NeedsClipping.
    int32_t depth[4] = {}, fog[4] = {};
};

// Decodes the primitive at body when it is a flat textured triangle or quad
// long enough for its layout.
bool DecodeTile(const uint8_t* ram, uint32_t header, uint32_t body, TilePolygon& p) {
    // The cache must already hold this object's vertices when this runs, because positions, depths
    // and fog are copied from it here. On false the callers skip the primitive and carry on with
    // the next one.
    p.mode = ModeOf(header);
    const uint32_t kind = p.mode & 0xFD;
    if (kind == KIND_TRIANGLE) {
        if (WordsOf(header) < TRIANGLE_WORDS) return false;
        p.corners = 3;
    } else if (kind == KIND_QUAD) {
        if (WordsOf(header) < QUAD_WORDS) return false;
        p.corners = 4;
    } else {
        return false;
    }
    for (uint32_t i = 0; i < p.corners; ++i) {
        p.texAddress[i] = body + 4 * i;
        p.tex[i] = Ram_Read32(ram, body + 4 * i);
    }
    const uint32_t indices = 4 * p.corners;
    // The normal follows the texture words: byte 12 in a triangle with vertex offsets at 14, 16
    // and 18, byte 16 in a quad with offsets at 18 to 24.
    p.normal = Ram_Read16(ram, body + indices);
    for (uint32_t i = 0; i < p.corners; ++i) {
        p.vertex[i] = Ram_Read16(ram, body + indices + 2 + 2 * i);
        const uint32_t entry = SCREEN_VERTEX_CACHE + p.vertex[i];
        p.xy[i] = Ram_Read32(ram, entry + SVC_XY);
        p.depth[i] = S16(Ram_Read16(ram, entry + SVC_DEPTH));
        p.fog[i] = S16(Ram_Read16(ram, entry + SVC_FOG));
    }
    return true;
}

// Depths 100, 110 and 121 give 331 / 3 = 110; a quad's four are summed and shifted, so 461 gives
// 115. The division truncates toward zero while the shift rounds down, which differs only for
// negative sums.
int32_t MeanDepth(const TilePolygon& p) {
    int32_t sum = 0;
    for (uint32_t i = 0; i < p.corners; ++i) sum = AddWrap(sum, p.depth[i]);
    return p.corners == 3 ? DivS32NoTrap(sum, 3) : Sra(sum, 2);
}

// MAC0 is twice the signed area of the screen triangle. (0,0), (10,0), (0,10) gives 100, a front
// face; swapping two corners gives -100, and zero means a degenerate triangle. Callers draw only
// positive results.
int32_t Nclip(CpuState& cpu, uint32_t xy0, uint32_t xy1, uint32_t xy2) {
    Gte(cpu, GTE_SXY0) = xy0;
    Gte(cpu, GTE_SXY1) = xy1;
    Gte(cpu, GTE_SXY2) = xy2;
    Core_GteCommand(cpu, GTE_NCLIP);
    return S32(Gte(cpu, GTE_MAC0));
}

// The flat normal lit once with the base colour (NCCS).
uint32_t LightNormal(const uint8_t* ram, CpuState& cpu, uint32_t normal) {
    Gte(cpu, GTE_VXY0) = Ram_Read32(ram, normal);
    Gte(cpu, GTE_VZ0) = Ram_Read32(ram, normal + 4);
    // The command carries the top byte of this word through to the result, so a lit colour is not
    // a clean 24-bit value; the packet builders write their code byte over it.
    Gte(cpu, GTE_RGBC) = Ram_Read32(ram, BASE_COLOUR);
    Core_GteCommand(cpu, GTE_NCCS);
    return Gte(cpu, GTE_RGB2);
}

// The lit colour pulled towards the far colour by the factor (DPCS).
uint32_t DepthCue(CpuState& cpu, uint32_t colour, int32_t factor) {
    // The factor is 4096 for the full far colour: 0 leaves the lit colour as it is and 2048 goes
    // halfway. RGBC is loaded on each call because the same lit colour is cued once per corner
    // with different factors.
    Gte(cpu, GTE_RGBC) = colour;
    Gte(cpu, GTE_IR0) = U32(factor);
    Core_GteCommand(cpu, GTE_DPCS);
    return Gte(cpu, GTE_RGB2);
}

// The gouraud packet of a primitive drawn straight from the cache.
void BuildPacket(uint8_t* ram, CpuState& cpu, const TilePolygon& p, uint32_t normals, uint32_t packet,
                 uint32_t code) {
    const PacketKind& k = p.corners == 4 ? GT4 : GT3;
    for (uint32_t i = 0; i < p.corners; ++i) {
        // Texture words are copied whole: the upper half of corner 0 holds the palette and that of
        // corner 1 the texture page.
        Ram_Write32(ram, packet + XyAt(i), p.xy[i]);
        Ram_Write32(ram, packet + TexAt(i), p.tex[i]);
    }
    // A single normal means one lighting result for the whole polygon; only the fog makes the
    // corners differ.
    const uint32_t lit = LightNormal(ram, cpu, normals + p.normal);
    for (uint32_t i = 0; i < p.corners; ++i) Ram_Write32(ram, packet + ColourAt(i), DepthCue(cpu, lit, p.fog[i]));
    // The code byte at packet + 7 is the top byte of corner 0's colour word, so it has to be
    // written after the colours or they would overwrite it.
    Ram_Write8(ram, packet + 3, uint8_t(k.length));
    Ram_Write8(ram, packet + 7, uint8_t(code));
}

// The primitives of one object, walked at most `count` times and never for
// more bytes than RAM holds, whatever the image says.
template <typename F>
void EachPrimitive(const uint8_t* ram, uint32_t at, uint32_t count, F f) {
    // A step is at most 4 + 4 * 255 = 1024 bytes, so this sum passes RAM_SIZE and stops the walk
    // long before it could wrap.
    uint32_t walked = 0;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t header = Ram_Read32(ram, at);
        const uint32_t bytes = 4 + 4 * WordsOf(header);
        walked += bytes;
        if (walked > RAM_SIZE) return;
        // The callback returns false to end the walk, as when packets run out, and true to go on,
        // also for primitives it skipped.
        if (!f(header, at + 4)) return;
        at += bytes;
    }
}

// An object record with its arrays: the current TMD's object, or the one of
// a subdivided copy.
struct ObjectView {
    // For the current TMD this is the start of the object table; for a subdivided copy it is the
    // same address as the record, since the copy holds a single object.
    uint32_t table = 0;  // the base its offsets are relative to
    uint32_t record = 0;
    uint32_t Field(const uint8_t* ram, uint32_t off) const { return Ram_Read32(ram, record + off); }
    uint32_t Vertices(const uint8_t* ram) const { return table + Field(ram, TMD_OBJ_VERTEX_OFFSET); }
    uint32_t Normals(const uint8_t* ram) const { return table + Field(ram, TMD_OBJ_NORMAL_OFFSET); }
    uint32_t Primitives(const uint8_t* ram) const { return table + Field(ram, TMD_OBJ_PRIM_OFFSET); }
};

// The current TMD's object obj, when its object table has it.
bool CurrentObject(const uint8_t* ram, uint32_t obj, ObjectView& view) {
    const uint32_t tmd = Ram_Read32(ram, CURRENT_TMD);
    if (obj >= Ram_Read32(ram, tmd + TMD_OBJECT_COUNT)) return false;
    view.table = tmd + TMD_HEAD_SIZE;
    view.record = view.table + TMD_OBJECT_SIZE * obj;
    return true;
}

// Each word packs x in the low half and y in the high half. The halves are sign-extended and
// subtracted as 32-bit values, so far-apart coordinates cannot wrap into a short edge. An edge
// exactly at a limit still passes.
bool EdgeTooLong(uint32_t a, uint32_t b) {
    const int32_t dx = int32_t(S16(a)) - int32_t(S16(b));
    const int32_t dy = int32_t(S16(a >> 16)) - int32_t(S16(b >> 16));
    return dx > TILE_EDGE_MAX_DX || dx < -TILE_EDGE_MAX_DX || dy > TILE_EDGE_MAX_DY || dy < -TILE_EDGE_MAX_DY;
}

bool NeedsClipping(const TilePolygon& p) {
    for (uint32_t i = 0; i < p.corners; ++i)
        if (p.depth[i] == -1) return true;
    if (p.corners == 3)
        return EdgeTooLong(p.xy[0], p.xy[1]) || EdgeTooLong(p.xy[1], p.xy[2]) || EdgeTooLong(p.xy[2], p.xy[0]);
    // The quad's outline 0-1-3-2 and its diagonal 1-2.
    return EdgeTooLong(p.xy[0], p.xy[1]) || EdgeTooLong(p.xy[1], p.xy[3]) || EdgeTooLong(p.xy[3], p.xy[2]) ||
           EdgeTooLong(p.xy[2], p.xy[0]) || EdgeTooLong(p.xy[1], p.xy[2]);
}

// The index a clipping-path packet takes: never nearer than entry 16,
// wrapped into the table.
uint32_t ClampedIndex(int32_t index) {
    // The clamp comes before the mask: an index of -1 masked first would become the last entry and
    // put a near polygon behind the scene. The mask is a wrap only while FRAME_OT_ENTRIES is a
    // power of two.
    if (index < int32_t(TILE_OT_NEAREST)) index = int32_t(TILE_OT_NEAREST);
    return U32(index) & (FRAME_OT_ENTRIES - 1);
}

void DrawTiles(uint8_t* ram, CpuState& cpu, uint32_t obj) {
    ObjectView view;
    if (!CurrentObject(ram, obj, view)) return;
    // Fills the cache that DecodeTile reads, so it has to come before the walk.
    Core_Call(ram, cpu, CalcVertexDepthFog, {view.Field(ram, TMD_OBJ_VERTEX_COUNT)});
    const uint32_t normals = view.Normals(ram);
    EachPrimitive(ram, view.Primitives(ram), view.Field(ram, TMD_OBJ_PRIM_COUNT), [&](uint32_t header, uint32_t body) {
        TilePolygon p;
        if (!DecodeTile(ram, header, body, p)) return true;
        if (Nclip(cpu, p.xy[0], p.xy[1], p.xy[2]) <= 0) return true;
        const PacketKind& k = p.corners == 4 ? GT4 : GT3;
        const uint32_t packet = Gfx_AllocPacket(ram, k.size);
        if (packet == 0) return false;
        // OR-ing the mode with the packet code keeps the blend bit: 0x26 | 0x34 = 0x36 for a
        // blended triangle.
        BuildPacket(ram, cpu, p, normals, packet, p.mode | k.code);
        // The sum is compared unsigned, so a negative index becomes a huge one and fails the same
        // test as one past the end. Such a packet is left unlinked and is not drawn, but its space
        // stays allocated.
        const uint32_t index = U32(AddWrap(MeanDepth(p), int32_t(TILE_OT_OFFSET)));
        if (index < FRAME_OT_ENTRIES) Gfx_LinkPacket(ram, packet, index);
        return true;
    });
}

void DrawClipped(uint8_t* ram, CpuState& cpu, uint32_t count, uint32_t normal, uint32_t clut, uint32_t tpage,
                 uint32_t blend, int32_t otOffset) {
    // The list holds ten records; a count past it names records nobody made.
    if (count > CLIP_LIST_CAPACITY) count = CLIP_LIST_CAPACITY;
    // Fewer than three records make no polygon, and the test below reads the first three.
    if (count < 3) return;
    uint32_t rec[CLIP_LIST_CAPACITY];
    // CLIP_RECORD_LISTS begins with pointers to records, not the records themselves; they are the
    // clipped outline in order.
    for (uint32_t i = 0; i < count; ++i) rec[i] = Ram_Read32(ram, CLIP_RECORD_LISTS + 4 * i);
    auto xy = [&](uint32_t r) { return Ram_Read32(ram, r + CV_SCREEN_XY); };
    // The clipped outline is tested once by its first three corners, and the answer stands for the
    // whole fan.
    if (Nclip(cpu, xy(rec[0]), xy(rec[1]), xy(rec[2])) <= 0) return;
    const uint32_t lit = LightNormal(ram, cpu, normal);
    // The record's depth cue is halved before use as the blend factor: 4096 gives 2048.
    auto colourOf = [&](uint32_t r) { return DepthCue(cpu, lit, Sra(S32(Ram_Read32(ram, r + CV_DEPTH_CUE)), 1)); };
    auto z = [&](uint32_t r) { return S32(Ram_Read32(ram, r + CV_VIEW_Z)); };
    const uint32_t first = colourOf(rec[0]);
    // The loop reads the colour of its corner a from the record and computes only that of b, so
    // the first a needs its colour stored beforehand.
    Ram_Write32(ram, rec[1] + CV_COLOUR, colourOf(rec[1]));
    // Fans the outline around record 0: five corners give (0,1,2), (0,2,3) and (0,3,4). Each b
    // becomes the next a, which is why its colour is kept in the record.
    for (uint32_t k = 1; k + 1 < count; ++k) {
        const uint32_t a = rec[k], b = rec[k + 1];
        Ram_Write32(ram, b + CV_COLOUR, colourOf(b));
        const uint32_t packet = Gfx_AllocPacket(ram, GT3.size);
        if (packet == 0) return;
        const uint32_t corners[3] = {rec[0], a, b};
        const uint32_t colours[3] = {first, Ram_Read32(ram, a + CV_COLOUR), Ram_Read32(ram, b + CV_COLOUR)};
        // The clipper's records supply only u and v, so palette and texture page are put back
        // where the GPU looks for them, in the first and second texture words.
        const uint32_t upper[3] = {clut & 0xFFFF, tpage & 0xFFFF, 0};
        for (uint32_t i = 0; i < 3; ++i) {
            Ram_Write32(ram, packet + XyAt(i), xy(corners[i]));
            Ram_Write32(ram, packet + TexAt(i), uint32_t(Ram_Read16(ram, corners[i] + CV_UV)) | (upper[i] << 16));
            Ram_Write32(ram, packet + ColourAt(i), colours[i]);
        }
        Ram_Write8(ram, packet + 3, uint8_t(GT3.length));
        Ram_Write8(ram, packet + 7, uint8_t(blend | GT3.code));
        // Dividing by 12 takes the mean of three view depths and a quarter of that: 400, 800 and
        // 1200 give 200.
        const int32_t mean = DivS32NoTrap(AddWrap(AddWrap(z(rec[0]), z(a)), z(b)), 12);
        Gfx_LinkPacket(ram, packet, ClampedIndex(AddWrap(otOffset, mean)));
    }
}

void DrawDepthCued(uint8_t* ram, CpuState& cpu, uint32_t obj, int32_t otOffset, uint32_t copy) {
    ObjectView view;
    uint32_t vertices;
    if (copy == 0) {
        if (!CurrentObject(ram, obj, view)) return;
        vertices = Ram_Read32(ram, CURRENT_VERTEX_ARRAY);
    } else {
        // A copy has its one object record right after its header, so obj is not used on this
        // path.
        view.table = copy + SUBDIVISION_HEADER;
        view.record = view.table;
        vertices = view.Vertices(ram);
        // CalcVertexDepthFogClip is passed only a count, so the array is switched through this
        // global. It still points at the copy afterwards, and a later call with copy 0 reads it at
        // the top: set it again before drawing the original.
        Ram_Write32(ram, CURRENT_VERTEX_ARRAY, vertices);
    }
    Core_Call(ram, cpu, CalcVertexDepthFogClip, {view.Field(ram, TMD_OBJ_VERTEX_COUNT)});
    const uint32_t normals = view.Normals(ram);
    EachPrimitive(ram, view.Primitives(ram), view.Field(ram, TMD_OBJ_PRIM_COUNT), [&](uint32_t header, uint32_t body) {
        TilePolygon p;
        if (!DecodeTile(ram, header, body, p)) return true;
        const uint32_t blend = p.mode & 0x02;
        // This comes before the facing test because that test relies on the cached screen
        // positions; DrawClipped makes its own from the clipped ones.
        if (NeedsClipping(p)) {
            // The clipper starts again from model-space vertices, not from the cached projection.
            const uint32_t v0 = vertices + p.vertex[0], v1 = vertices + p.vertex[1], v2 = vertices + p.vertex[2];
            uint32_t n;
            if (p.corners == 3) {
                n = Core_Call(ram, cpu, ClipProjectTriangle,
                              {v0, v1, v2, p.texAddress[0], p.texAddress[1], p.texAddress[2], CLIP_RECORD_LISTS});
            } else {
                n = Core_Call(ram, cpu, ClipProjectQuad,
                              {v0, v1, v2, vertices + p.vertex[3], p.texAddress[0], p.texAddress[1], p.texAddress[2],
                               p.texAddress[3], CLIP_RECORD_LISTS});
            }
            // Lighting still uses the polygon's own normal; clipping changes only the outline.
            if (n > 2) DrawClipped(ram, cpu, n, normals + p.normal, p.tex[0] >> 16, p.tex[1] >> 16, blend, otOffset);
            return true;
        }
        if (Nclip(cpu, p.xy[0], p.xy[1], p.xy[2]) < 1) return true;
        const PacketKind& k = p.corners == 4 ? GT4 : GT3;
        const uint32_t packet = Gfx_AllocPacket(ram, k.size);
        if (packet == 0) return false;
        BuildPacket(ram, cpu, p, normals, packet, k.code | blend);
        // Unlike in DrawTiles, an index below the nearest allowed entry is pulled to that entry,
        // so the polygon is still drawn.
        Gfx_LinkPacket(ram, packet, ClampedIndex(AddWrap(MeanDepth(p), otOffset)));
        return true;
    });
}

// The subdivided copy, planned in host memory first.
struct Subdivision {
    // The finished primitive stream, headers included, ready to be copied as it stands.
    std::vector<uint8_t> primitives;
    // 8 bytes per vertex: x, y, z and a zero halfword.
    std::vector<uint8_t> newVertices;
    // Starts at the source count and grows by 3 for each split primitive, since one becomes four:
    // 10 primitives with 6 of them split make 28.
    uint32_t primitiveCount = 0;
    uint32_t sourceVertexCount = 0, sourceNormalCount = 0;
    uint32_t sourceVertices = 0, sourceNormals = 0;
    // Added up in 64 bits, so that huge counts in the source cannot wrap round to a size that
    // seems to fit.
    uint64_t Bytes() const {
        return SUBDIVISION_HEADER + TMD_OBJECT_SIZE + primitives.size() + 8ull * sourceVertexCount +
               newVertices.size() + 8ull * sourceNormalCount;
    }
};

// Low byte first, the byte order of console memory.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Plans the copy of object obj; stops early (the copy then cannot fit) once
// it has grown past the buffer.
Subdivision PlanSubdivision(const uint8_t* ram, uint32_t tmd, uint32_t obj) {
    Subdivision s;
    const uint32_t table = tmd + TMD_HEAD_SIZE;
    const uint32_t record = table + TMD_OBJECT_SIZE * obj;
    auto field = [&](uint32_t off) { return Ram_Read32(ram, record + off); };
    s.sourceVertices = table + field(TMD_OBJ_VERTEX_OFFSET);
    s.sourceVertexCount = field(TMD_OBJ_VERTEX_COUNT);
    s.sourceNormals = table + field(TMD_OBJ_NORMAL_OFFSET);
    s.sourceNormalCount = field(TMD_OBJ_NORMAL_COUNT);
    const uint32_t count = field(TMD_OBJ_PRIM_COUNT);
    s.primitiveCount = count;
    uint32_t made = 0;  // new vertices so far
    // A new point: the midpoint of two source vertices (byte offsets) with
    // the midpoint of their texture coordinates; returns its byte offset.
    auto midpoint = [&](uint32_t a, uint32_t b) {
        for (uint32_t c = 0; c < 3; ++c) {
            const int32_t va = S16(Ram_Read16(ram, s.sourceVertices + a + 2 * c));
            const int32_t vb = S16(Ram_Read16(ram, s.sourceVertices + b + 2 * c));
            // The sum is halved rounding down: 5 and 8 give 6, -3 and 0 give -2. The order of the
            // two ends does not matter, so neighbours that split the same edge get the same point
            // and no gap opens between them.
            Put16(s.newVertices, uint32_t(Sra(va + vb, 1)) & 0xFFFF);
        }
        Put16(s.newVertices, 0);
        // New vertices are numbered after the source ones, so old offsets stay valid: with 20
        // source vertices the first new one is at 160, the next at 168. Points are not shared
        // between primitives; each split adds its own.
        return 8 * (s.sourceVertexCount + made++);
    };
    auto uvMid = [](uint32_t a, uint32_t b) {
        // u and v are averaged apart so that a carry from u cannot reach v: 200 and 101 give 150.
        // The upper half of the texture word is left out and added when the parts are written.
        const uint32_t u = ((a & 0xFF) + (b & 0xFF)) >> 1;
        const uint32_t v = (((a >> 8) & 0xFF) + ((b >> 8) & 0xFF)) >> 1;
        return u | (v << 8);
    };
    EachPrimitive(ram, table + field(TMD_OBJ_PRIM_OFFSET), count, [&](uint32_t header, uint32_t body) {
        // Stopping here leaves Bytes() above the limit, which is how Subdivide knows that the plan
        // is incomplete and must not be copied.
        if (s.Bytes() > SUBDIVISION_BUFFER_SIZE) return false;
        const uint32_t kind = ModeOf(header) & 0xFD;
        const uint32_t words = WordsOf(header);
        auto word = [&](uint32_t i) { return Ram_Read32(ram, body + 4 * i); };
        auto half = [&](uint32_t off) { return uint32_t(Ram_Read16(ram, body + off)); };
        if (kind == KIND_TRIANGLE && words >= TRIANGLE_WORDS) {
            // Corners p0, p1, p2; A = mid(p0, p1), B = mid(p0, p2), C = mid(p1, p2).
            const uint32_t tex[3] = {word(0), word(1), word(2)};
            const uint32_t normal = half(12);
            const uint32_t p[3] = {half(14), half(16), half(18)};
            const uint32_t A = midpoint(p[0], p[1]), B = midpoint(p[0], p[2]), C = midpoint(p[1], p[2]);
            const uint32_t tA = uvMid(tex[0], tex[1]), tB = uvMid(tex[0], tex[2]), tC = uvMid(tex[1], tex[2]);
            const uint32_t uv[3] = {tex[0] & 0xFFFF, tex[1] & 0xFFFF, tex[2] & 0xFFFF};
            // Three corner triangles and the middle one, all wound like the source. With p0 (0,0),
            // p1 (2,0) and p2 (0,2), the middle A, C, B is (1,0), (1,1), (0,1) and turns the same
            // way; in another order the facing test would cull it.
            const uint32_t parts[4][3][2] = {{{p[0], uv[0]}, {A, tA}, {B, tB}},
                                             {{A, tA}, {p[1], uv[1]}, {C, tC}},
                                             {{B, tB}, {C, tC}, {p[2], uv[2]}},
                                             {{A, tA}, {C, tC}, {B, tB}}};
            for (const auto& part : parts) {
                // The word count is replaced by the layout's own, because only those words are
                // written; a longer source primitive loses its extra words, and keeping its count
                // would put the walk out of step.
                Put32(s.primitives, (header & 0xFFFF00FFu) | (TRIANGLE_WORDS << 8));
                // The upper halves go by corner position, not by point: each part needs the
                // palette in its first word and the texture page in its second, whichever points
                // stand there.
                for (uint32_t i = 0; i < 3; ++i) Put32(s.primitives, part[i][1] | (tex[i] & 0xFFFF0000u));
                Put16(s.primitives, normal);
                for (uint32_t i = 0; i < 3; ++i) Put16(s.primitives, part[i][0]);
            }
            s.primitiveCount += 3;
        } else if (kind == KIND_QUAD && words >= QUAD_WORDS) {
            // Corners p0..p3 in the GPU's order (p0-p3 a diagonal).
            const uint32_t tex[4] = {word(0), word(1), word(2), word(3)};
            const uint32_t normal = half(16);
            const uint32_t p[4] = {half(18), half(20), half(22), half(24)};
            // The halfword that fills the seventh word; it is carried along so that each part
            // stays 7 words long.
            const uint32_t pad = half(26);
            // Five new points per quad. K is the middle of the diagonal p0-p3 alone, not the mean
            // of all four corners.
            const uint32_t M01 = midpoint(p[0], p[1]), M02 = midpoint(p[0], p[2]), K = midpoint(p[0], p[3]);
            const uint32_t M23 = midpoint(p[2], p[3]), M13 = midpoint(p[1], p[3]);
            const uint32_t t01 = uvMid(tex[0], tex[1]), t02 = uvMid(tex[0], tex[2]), tK = uvMid(tex[0], tex[3]);
            const uint32_t t23 = uvMid(tex[2], tex[3]), t13 = uvMid(tex[1], tex[3]);
            const uint32_t uv[4] = {tex[0] & 0xFFFF, tex[1] & 0xFFFF, tex[2] & 0xFFFF, tex[3] & 0xFFFF};
            // Each part lists its corners in the source's zigzag order, two along one side and
            // then two along the opposite one, so winding and shape hold: the first is p0, M01,
            // M02, K.
            const uint32_t parts[4][4][2] = {{{p[0], uv[0]}, {M01, t01}, {M02, t02}, {K, tK}},
                                             {{M01, t01}, {p[1], uv[1]}, {K, tK}, {M13, t13}},
                                             {{M02, t02}, {K, tK}, {p[2], uv[2]}, {M23, t23}},
                                             {{K, tK}, {M13, t13}, {M23, t23}, {p[3], uv[3]}}};
            for (const auto& part : parts) {
                Put32(s.primitives, (header & 0xFFFF00FFu) | (QUAD_WORDS << 8));
                for (uint32_t i = 0; i < 4; ++i) Put32(s.primitives, part[i][1] | (tex[i] & 0xFFFF0000u));
                Put16(s.primitives, normal);
                for (uint32_t i = 0; i < 4; ++i) Put16(s.primitives, part[i][0]);
                Put16(s.primitives, pad);
            }
            s.primitiveCount += 3;
        } else {
            // Other kinds are copied unchanged, header word first (at body - 4), so the stream
            // still matches the primitive count.
            for (uint32_t i = 0; i < 1 + words; ++i) Put32(s.primitives, Ram_Read32(ram, body - 4 + 4 * i));
        }
        return true;
    });
    return s;
}

bool Subdivide(uint8_t* ram, uint32_t tmd, uint32_t obj, uint32_t buffer) {
    const Subdivision s = PlanSubdivision(ram, tmd, obj);
    // The copy is built in a fixed buffer of the caller's: a copy that would
    // not fit is not made at all.
    if (s.Bytes() > SUBDIVISION_BUFFER_SIZE) return false;
    // The layout from here is record, primitives, source vertices, new vertices, normals. Offsets
    // in the record count from the record itself, as DrawDepthCued reads them.
    const uint32_t header = buffer + SUBDIVISION_HEADER;
    uint32_t at = header + TMD_OBJECT_SIZE;
    Ram_CopyIn(ram, at, s.primitives.data(), s.primitives.size());
    at += uint32_t(s.primitives.size());
    const uint32_t vertexOffset = at - header;
    for (uint32_t i = 0; i < 8 * s.sourceVertexCount; ++i) Ram_Write8(ram, at + i, Ram_Read8(ram, s.sourceVertices + i));
    at += 8 * s.sourceVertexCount;
    Ram_CopyIn(ram, at, s.newVertices.data(), s.newVertices.size());
    at += uint32_t(s.newVertices.size());
    const uint32_t vertexCount = s.sourceVertexCount + uint32_t(s.newVertices.size() / 8);
    for (uint32_t i = 0; i < 8 * s.sourceNormalCount; ++i) Ram_Write8(ram, at + i, Ram_Read8(ram, s.sourceNormals + i));
    Ram_Write32(ram, header + TMD_OBJ_VERTEX_OFFSET, vertexOffset);
    Ram_Write32(ram, header + TMD_OBJ_VERTEX_COUNT, vertexCount);
    // For one quad with 4 vertices, the 5 new points make 9, so the normals begin 72 bytes after
    // the vertices. Normal offsets inside primitives need no change because the normals are copied
    // whole.
    Ram_Write32(ram, header + TMD_OBJ_NORMAL_OFFSET, vertexOffset + 8 * vertexCount);
    Ram_Write32(ram, header + TMD_OBJ_NORMAL_COUNT, s.sourceNormalCount);
    Ram_Write32(ram, header + TMD_OBJ_PRIM_OFFSET, TMD_OBJECT_SIZE);
    Ram_Write32(ram, header + TMD_OBJ_PRIM_COUNT, s.primitiveCount);
    return true;
}

}  // namespace

void DrawTilePolygons(uint8_t* ram, CpuState& cpu) { DrawTiles(ram, cpu, cpu[A0] & 0xFFFF); }

// a0 object index (low 16 bits), a1 the signed offset added to the ordering-table index, a2 a
// buffer filled by SubdivideTmdObject, or 0 for the current TMD.
void DrawDepthCuedModel(uint8_t* ram, CpuState& cpu) {
    DrawDepthCued(ram, cpu, cpu[A0] & 0xFFFF, S32(cpu[A1]), cpu[A2]);
}

// a0 record count, a1 address of the normal, a2 palette, a3 texture page; on the stack the blend
// bit and the ordering-table offset. The record pointers must already be in CLIP_RECORD_LISTS.
void DrawClippedPolygon(uint8_t* ram, CpuState& cpu) {
    DrawClipped(ram, cpu, cpu[A0], cpu[A1], cpu[A2], cpu[A3], Core_StackArg(ram, cpu, 0),
                S32(Core_StackArg(ram, cpu, 1)));
}

// a0 TMD, a1 object index, a2 destination buffer. v0 is 1 when the copy was made; on 0 the buffer
// has not been touched and must not be passed on as a copy.
void SubdivideTmdObject(uint8_t* ram, CpuState& cpu) {
    cpu[V0] = Subdivide(ram, cpu[A0], cpu[A1] & 0xFFFF, cpu[A2]) ? 1 : 0;
}

DM_ROUTINES(
    DM_ROUTINE(0x80031CD0, DrawTilePolygons),
    DM_ROUTINE(0x800320BC, DrawClippedPolygon),
    DM_ROUTINE(0x800322FC, DrawDepthCuedModel),
    DM_ROUTINE(0x80032A1C, SubdivideTmdObject));
