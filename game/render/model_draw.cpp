#include "game/render/model_draw.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "console/gpu/tmd_reader.h"
#include "core/arith.h"
#include "core/console_ram.h"
#include "core/core_log.h"
#include "core/gte_command.h"
#include "core/routine_list.h"
#include "game/render/graphics.h"
#include "game/render/vertex_cache.h"
#include "platform/geometry/gte.h"

namespace {

// Geometry coprocessor commands of the drawers.
constexpr uint32_t GTE_NCLIP = 0x4B400006;
constexpr uint32_t GTE_NCDS = 0x4AE80413;
constexpr uint32_t GTE_NCDT = 0x4AF80416;
constexpr uint32_t GTE_NCCS = 0x4B08041B;
constexpr uint32_t GTE_NCCT = 0x4B18043F;

uint32_t& Gte(CpuState& cpu, size_t reg) { return cpu.r[GTE_DATA + reg]; }

// The halfword positions (from the first word after the header) of the
// normal and vertex indices of each lit layout.
struct IndexLayout {
    uint8_t count;
    uint8_t at[8];
};
const IndexLayout* IndexLayoutOf(uint32_t kind) {
    static const IndexLayout flatTri{4, {4, 6, 8, 10}}, flatQuad{5, {4, 6, 8, 10, 12}};
    static const IndexLayout texTri{4, {12, 14, 16, 18}}, texQuad{5, {16, 18, 20, 22, 24}};
    static const IndexLayout gTri{6, {4, 6, 8, 10, 12, 14}}, gQuad{8, {4, 6, 8, 10, 12, 14, 16, 18}};
    static const IndexLayout gtTri{6, {12, 14, 16, 18, 20, 22}}, gtQuad{8, {16, 18, 20, 22, 24, 26, 28, 30}};
    switch (kind) {
    case 0x20: return &flatTri;
    case 0x28: return &flatQuad;
    case 0x24: return &texTri;
    case 0x2C: return &texQuad;
    case 0x30: return &gTri;
    case 0x38: return &gQuad;
    case 0x34: return &gtTri;
    case 0x3C: return &gtQuad;
    default: return nullptr;
    }
}

uint32_t ModeOf(uint32_t header) { return header >> 24; }
uint32_t WordsOf(uint32_t header) { return (header >> 8) & 0xFF; }

// The primitives of one object, walked at most `count` times and never for
// more bytes than RAM holds, whatever the image says.
struct PrimitiveWalk {
    uint32_t at, count, walked = 0;
    template <typename F>
    void Each(const uint8_t* ram, F f) {
        for (uint32_t k = 0; k < count; ++k) {
            const uint32_t header = Ram_Read32(ram, at);
            const uint32_t bytes = 4 + 4 * WordsOf(header);
            walked += bytes;
            if (walked > RAM_SIZE) return;
            if (!f(header, at + 4)) return;
            at += bytes;
        }
    }
};

// The current TMD's object obj for drawing: false when the object is not in
// the image's (checked) object table.
bool OpenObject(const uint8_t* ram, uint32_t obj, PrimitiveWalk& walk, uint32_t& normals) {
    const uint32_t tmd = Ram_Read32(ram, CURRENT_TMD);
    if (obj >= Ram_Read32(ram, tmd + TMD_OBJECT_COUNT)) return false;
    const uint32_t table = tmd + TMD_HEAD_SIZE;
    const uint32_t record = table + TMD_OBJECT_SIZE * obj;
    walk.at = table + Ram_Read32(ram, record + TMD_OBJ_PRIM_OFFSET);
    walk.count = Ram_Read32(ram, record + TMD_OBJ_PRIM_COUNT);
    normals = table + Ram_Read32(ram, record + TMD_OBJ_NORMAL_OFFSET);
    return true;
}

// A polygon's corners as the drawers take them from the cache.
struct Corner {
    uint32_t xy;
    int32_t depth, fog;
    uint32_t normal;  // console address of its normal
};

Corner CornerOf(const uint8_t* ram, uint32_t normals, uint32_t normalOffset, uint32_t vertexOffset) {
    const uint32_t entry = SCREEN_VERTEX_CACHE + vertexOffset;
    return Corner{Ram_Read32(ram, entry + SVC_XY), S16(Ram_Read16(ram, entry + SVC_DEPTH)),
                  S16(Ram_Read16(ram, entry + SVC_FOG)), normals + normalOffset};
}

bool FrontFacing(CpuState& cpu, const Corner* c) {
    Gte(cpu, GTE_SXY0) = c[0].xy;
    Gte(cpu, GTE_SXY1) = c[1].xy;
    Gte(cpu, GTE_SXY2) = c[2].xy;
    Core_GteCommand(cpu, GTE_NCLIP);
    return S32(Gte(cpu, GTE_MAC0)) > 0;
}

void LoadNormal(const uint8_t* ram, CpuState& cpu, int slot, uint32_t normal) {
    Gte(cpu, GTE_VXY0 + 2 * size_t(slot)) = Ram_Read32(ram, normal);
    Gte(cpu, GTE_VZ0 + 2 * size_t(slot)) = Ram_Read32(ram, normal + 4);
}

// Lit colours of a polygon's corners (n = 1 for a flat polygon) into the
// packet's colour words: with depth cue (NCDS / NCDT, factor ir0) or
// without (NCCS / NCCT).
void Light(uint8_t* ram, CpuState& cpu, const Corner* c, int n, uint32_t rgbc, int32_t ir0, bool fog,
           uint32_t packet, const uint32_t* colourAt) {
    Gte(cpu, GTE_RGBC) = rgbc;
    Gte(cpu, GTE_IR0) = U32(ir0);
    if (n == 1) {
        LoadNormal(ram, cpu, 0, c[0].normal);
        Core_GteCommand(cpu, fog ? GTE_NCDS : GTE_NCCS);
        Ram_Write32(ram, packet + colourAt[0], Gte(cpu, GTE_RGB2));
        return;
    }
    for (int i = 0; i < 3; ++i) LoadNormal(ram, cpu, i, c[i].normal);
    Core_GteCommand(cpu, fog ? GTE_NCDT : GTE_NCCT);
    Ram_Write32(ram, packet + colourAt[0], Gte(cpu, GTE_RGB0));
    Ram_Write32(ram, packet + colourAt[1], Gte(cpu, GTE_RGB1));
    Ram_Write32(ram, packet + colourAt[2], Gte(cpu, GTE_RGB2));
    if (n == 4) {
        LoadNormal(ram, cpu, 0, c[3].normal);
        Gte(cpu, GTE_RGBC) = rgbc;
        Gte(cpu, GTE_IR0) = U32(ir0);
        Core_GteCommand(cpu, fog ? GTE_NCDS : GTE_NCCS);
        Ram_Write32(ram, packet + colourAt[3], Gte(cpu, GTE_RGB2));
    }
}

int32_t MeanDepth(const Corner* c, int corners) {
    int32_t sum = 0;
    for (int i = 0; i < corners; ++i) sum += c[i].depth;
    return corners == 3 ? sum / 3 : Sra(sum, 2);
}
int32_t MeanFog(const Corner* c, int corners) {
    int32_t sum = 0;
    for (int i = 0; i < corners; ++i) sum += c[i].fog;
    return corners == 3 ? sum / 3 : Sra(sum, 2);
}

// One packet kind: its size, length byte, and where its corners' screen
// positions, texture words and colours go.
struct PacketKind {
    uint32_t size, length;
    uint32_t xyAt[4], texAt[4], colourAt[4];
};
constexpr PacketKind FT3{32, 7, {8, 16, 24, 0}, {12, 20, 28, 0}, {4, 0, 0, 0}};
constexpr PacketKind FT4{40, 9, {8, 16, 24, 32}, {12, 20, 28, 36}, {4, 0, 0, 0}};
constexpr PacketKind GT3{40, 9, {8, 20, 32, 0}, {12, 24, 36, 0}, {4, 16, 28, 0}};
constexpr PacketKind GT4{52, 12, {8, 20, 32, 44}, {12, 24, 36, 48}, {4, 16, 28, 40}};
constexpr PacketKind G3{28, 6, {8, 16, 24, 0}, {0, 0, 0, 0}, {4, 12, 20, 0}};
constexpr PacketKind G4{36, 8, {8, 16, 24, 32}, {0, 0, 0, 0}, {4, 12, 20, 28}};

// A lit TMD primitive decoded: its corners and texture words.
struct Polygon {
    int corners = 0;
    bool textured = false, gouraud = false;
    Corner c[4];
    uint32_t tex[4] = {};
    uint32_t colour = 0;  // the primitive's own colour word (untextured kinds)
};

bool Decode(const uint8_t* ram, uint32_t kind, uint32_t body, uint32_t normals, Polygon& p) {
    auto half = [&](uint32_t off) { return uint32_t(Ram_Read16(ram, body + off)); };
    p.textured = (kind & 0x04) != 0;
    p.gouraud = (kind & 0x10) != 0;
    p.corners = (kind & 0x08) ? 4 : 3;
    const uint32_t texWords = p.textured ? uint32_t(p.corners) : 0;
    for (uint32_t i = 0; i < texWords; ++i) p.tex[i] = Ram_Read32(ram, body + 4 * i);
    uint32_t indices = 4 * texWords;  // first index halfword
    if (!p.textured) {
        p.colour = Ram_Read32(ram, body);
        indices = 4;
    }
    for (int i = 0; i < p.corners; ++i) {
        const uint32_t normal = p.gouraud ? half(indices + 4 * uint32_t(i)) : half(indices);
        const uint32_t vertex = p.gouraud ? half(indices + 4 * uint32_t(i) + 2) : half(indices + 2 + 2 * uint32_t(i));
        p.c[i] = CornerOf(ram, normals, normal, vertex);
    }
    return true;
}

void WriteCorners(uint8_t* ram, const PacketKind& k, const Polygon& p, uint32_t packet) {
    for (int i = 0; i < p.corners; ++i) {
        Ram_Write32(ram, packet + k.xyAt[i], p.c[i].xy);
        if (p.textured) Ram_Write32(ram, packet + k.texAt[i], p.tex[i]);
    }
}

// The second texture word with the page's blend bits (5-6) replaced.
uint32_t WithBlend(uint32_t texWord, uint32_t blend) {
    const uint32_t page = ((texWord >> 16) & 0xFF9F) | (blend << 5);
    return (texWord & 0xFFFF) | ((page & 0xFFFF) << 16);
}

void FinishPacket(uint8_t* ram, uint32_t packet, const PacketKind& k, uint32_t code) {
    Ram_Write8(ram, packet + 3, uint8_t(k.length));
    Ram_Write8(ram, packet + 7, uint8_t(code));
}

const PacketKind& KindOf(const Polygon& p) {
    if (p.textured) {
        if (p.gouraud) return p.corners == 4 ? GT4 : GT3;
        return p.corners == 4 ? FT4 : FT3;
    }
    return p.corners == 4 ? G4 : G3;
}

// The two lit, fogged drawers. faded: semi-transparent codes and the blend
// mode in every texture page.
void DrawLit(uint8_t* ram, CpuState& cpu, uint32_t obj, uint32_t otOffset, bool faded, uint32_t blend) {
    PrimitiveWalk walk{};
    uint32_t normals = 0;
    if (!OpenObject(ram, obj, walk, normals)) return;
    const uint32_t base = Ram_Read32(ram, BASE_COLOUR);
    walk.Each(ram, [&](uint32_t header, uint32_t body) {
        const uint32_t mode = ModeOf(header), kind = mode & 0xFD;
        if ((kind & 0x04) == 0 || Tmd_LitLayoutWords(kind) == 0 || WordsOf(header) < Tmd_LitLayoutWords(kind))
            return true;
        Polygon p;
        Decode(ram, kind, body, normals, p);
        if (!FrontFacing(cpu, p.c)) return true;
        const PacketKind& k = KindOf(p);
        const uint32_t packet = Gfx_AllocPacket(ram, k.size);
        if (packet == 0) return false;
        WriteCorners(ram, k, p, packet);
        if (faded) Ram_Write32(ram, packet + k.texAt[1], WithBlend(p.tex[1], blend));
        const int32_t ir0 = p.gouraud ? p.c[0].fog : MeanFog(p.c, p.corners);
        Light(ram, cpu, p.c, p.gouraud ? p.corners : 1, base, ir0, true, packet, k.colourAt);
        FinishPacket(ram, packet, k, faded ? (kind | 0x02) : mode);
        const int32_t z = MeanDepth(p.c, p.corners);
        if (z > 0) {
            const uint32_t index = U32(AddWrap(z, S32(otOffset)));
            if (index < FRAME_OT_ENTRIES) Gfx_LinkPacket(ram, packet, index);
        }
        return true;
    });
}

}  // namespace

uint32_t Tmd_LitLayoutWords(uint32_t mode) {
    switch (mode & 0xFD) {
    case 0x20: return 3;
    case 0x28: return 4;
    case 0x24: return 5;
    case 0x2C: return 7;
    case 0x30: return 4;
    case 0x38: return 5;
    case 0x34: return 6;
    case 0x3C: return 8;
    default: return 0;
    }
}

namespace {

// One pass of the check over every object; true when it changed a count.
// An object's record or primitives may lie over another's (the offsets are
// the image's own), so a changed count can change what an earlier object
// reads: the caller runs passes until one changes nothing.
bool ValidatePass(uint8_t* ram, uint32_t tmd, uint32_t objects, uint64_t limit) {
    bool changed = false;
    const uint32_t table = tmd + TMD_HEAD_SIZE;
    // An empty array is read nowhere, wherever its offset points.
    auto inside = [&](uint32_t offset, uint32_t count) {
        return count == 0 || TMD_HEAD_SIZE + uint64_t(offset) + 8ull * count <= limit;
    };
    for (uint32_t o = 0; o < objects; ++o) {
        const uint32_t record = table + TMD_OBJECT_SIZE * o;
        auto field = [&](uint32_t off) { return Ram_Read32(ram, record + off); };
        if (!inside(field(TMD_OBJ_VERTEX_OFFSET), field(TMD_OBJ_VERTEX_COUNT)) ||
            !inside(field(TMD_OBJ_NORMAL_OFFSET), field(TMD_OBJ_NORMAL_COUNT))) {
            Core_Log("[WARN] TMD 0x%08X: object %u has arrays outside the model, object refused\n", tmd, o);
            Ram_Write32(ram, record + TMD_OBJ_VERTEX_COUNT, 0);
            Ram_Write32(ram, record + TMD_OBJ_NORMAL_COUNT, 0);
            Ram_Write32(ram, record + TMD_OBJ_PRIM_COUNT, 0);
            changed = true;
            continue;
        }
        const uint32_t count = field(TMD_OBJ_PRIM_COUNT);
        uint64_t at = TMD_HEAD_SIZE + uint64_t(field(TMD_OBJ_PRIM_OFFSET));
        uint32_t kept = 0;
        while (kept < count && at + 4 <= limit) {
            const uint64_t next = at + 4 + 4ull * WordsOf(Ram_Read32(ram, tmd + uint32_t(at)));
            if (next > limit) break;
            at = next;
            ++kept;
        }
        if (kept < count) {
            Core_Log("[WARN] TMD 0x%08X: object %u has %u of its %u primitives inside the model\n", tmd, o, kept,
                     count);
            Ram_Write32(ram, record + TMD_OBJ_PRIM_COUNT, kept);
            changed = true;
        }
    }
    return changed;
}

// Passes after which a check that still changes counts gives up on the model.
constexpr int VALIDATE_PASSES = 4;

}  // namespace

uint32_t Tmd_Validate(uint8_t* ram, uint32_t tmd, uint32_t size) {
    const uint64_t limit = std::min<uint64_t>(size, Ram_Available(tmd));
    if (limit < TMD_HEAD_SIZE) return 0;
    const uint32_t objects = Ram_Read32(ram, tmd + TMD_OBJECT_COUNT);
    if (TMD_HEAD_SIZE + uint64_t(TMD_OBJECT_SIZE) * objects > limit) {
        Core_Log("[WARN] TMD 0x%08X: %u objects do not fit in %u bytes, model refused\n", tmd, objects, size);
        Ram_Write32(ram, tmd + TMD_OBJECT_COUNT, 0);
        return 0;
    }
    for (int pass = 0; pass < VALIDATE_PASSES; ++pass)
        if (!ValidatePass(ram, tmd, objects, limit)) return objects;
    // Objects laid over each other so that every fix breaks another: no
    // sound model is built that way.
    Core_Log("[WARN] TMD 0x%08X: objects overlap each other's counts, model refused\n", tmd);
    Ram_Write32(ram, tmd + TMD_OBJECT_COUNT, 0);
    return 0;
}

void RegisterTmd(uint8_t* ram, CpuState& cpu) {
    const uint32_t slot = cpu[A0] & 0xFFFF, tmd = cpu[A1];
    Ram_Write32(ram, TMD_SLOT_TABLE + 4 * slot, tmd);
    Ram_Write32(ram, CURRENT_TMD, tmd);
    cpu[A0] = tmd;
    DM_TMDIndicesToOffsets(ram, cpu);
}

void SetTmdSlot(uint8_t* ram, CpuState& cpu) { Ram_Write32(ram, TMD_SLOT_TABLE + 4 * (cpu[A0] & 0xFFFF), cpu[A1]); }

void SelectTmdSlot(uint8_t* ram, CpuState& cpu) {
    Ram_Write32(ram, CURRENT_TMD, Ram_Read32(ram, TMD_SLOT_TABLE + 4 * (cpu[A0] & 0xFFFF)));
}

void GetTmdObject(uint8_t* ram, CpuState& cpu) {
    cpu[V0] = Ram_Read32(ram, CURRENT_TMD) + TMD_HEAD_SIZE + TMD_OBJECT_SIZE * (cpu[A0] & 0xFFFF);
}

void SetVertexArray(uint8_t* ram, CpuState& cpu) { Ram_Write32(ram, CURRENT_VERTEX_ARRAY, cpu[A0]); }

void SelectTmdObject(uint8_t* ram, CpuState& cpu) {
    const uint32_t table = Ram_Read32(ram, CURRENT_TMD) + TMD_HEAD_SIZE;
    const uint32_t record = table + TMD_OBJECT_SIZE * (cpu[A0] & 0xFFFF);
    Ram_Write32(ram, CURRENT_VERTEX_ARRAY, table + Ram_Read32(ram, record + TMD_OBJ_VERTEX_OFFSET));
}

void DM_TMDIndicesToOffsets(uint8_t* ram, CpuState& cpu) {
    const uint32_t tmd = cpu[A0];
    // The console walked whatever counts the image held; the counts are
    // checked first, so the walk below stays inside the image. Every
    // primitive is found before any is changed: in an image whose arrays
    // overlap, a converted index could otherwise become the length of the
    // next primitive and lead the walk out of the image.
    const uint32_t objects = Tmd_Validate(ram, tmd, Ram_Available(tmd));
    const uint32_t table = tmd + TMD_HEAD_SIZE;
    std::vector<std::pair<uint32_t, const IndexLayout*>> found;
    for (uint32_t o = 0; o < objects; ++o) {
        const uint32_t record = table + TMD_OBJECT_SIZE * o;
        PrimitiveWalk walk{table + Ram_Read32(ram, record + TMD_OBJ_PRIM_OFFSET),
                           Ram_Read32(ram, record + TMD_OBJ_PRIM_COUNT)};
        walk.Each(ram, [&](uint32_t header, uint32_t body) {
            const uint32_t kind = ModeOf(header) & 0xFD;
            const IndexLayout* layout = IndexLayoutOf(kind);
            if (layout != nullptr && WordsOf(header) >= Tmd_LitLayoutWords(kind)) found.emplace_back(body, layout);
            return true;
        });
    }
    for (const auto& [body, layout] : found)
        for (uint32_t i = 0; i < layout->count; ++i) {
            const uint32_t at = body + layout->at[i];
            Ram_Write16(ram, at, uint16_t(Ram_Read16(ram, at) * 8u));
        }
}

void DrawLitModel(uint8_t* ram, CpuState& cpu) { DrawLit(ram, cpu, cpu[A0] & 0xFFFF, cpu[A1], false, 0); }

void DrawLitModelFaded(uint8_t* ram, CpuState& cpu) {
    DrawLit(ram, cpu, cpu[A0] & 0xFFFF, cpu[A1], true, cpu[A2]);
}

void DrawEnemyPolygons(uint8_t* ram, CpuState& cpu) {
    const uint32_t obj = cpu[A0] & 0xFFFF, blend = cpu[A1];
    const int32_t index = S16(cpu[A2]);
    PrimitiveWalk walk{};
    uint32_t normals = 0;
    if (!OpenObject(ram, obj, walk, normals)) return;
    const uint32_t base = Ram_Read32(ram, BASE_COLOUR);
    walk.Each(ram, [&](uint32_t header, uint32_t body) {
        const uint32_t mode = ModeOf(header), kind = mode & 0xFD;
        // Only the four gouraud kinds: any other kind keeps its indices
        // unconverted (or has other words where the vertices would be), and
        // read as byte offsets into the vertex cache they draw garbage.
        const bool gouraud = kind == 0x30 || kind == 0x34 || kind == 0x38 || kind == 0x3C;
        if (!gouraud || WordsOf(header) < Tmd_LitLayoutWords(kind)) return true;
        Polygon p;
        Decode(ram, kind, body, normals, p);
        if (!FrontFacing(cpu, p.c)) return true;
        const PacketKind& k = KindOf(p);
        const uint32_t packet = Gfx_AllocPacket(ram, k.size);
        if (packet == 0) return false;
        WriteCorners(ram, k, p, packet);
        if (p.textured) Ram_Write32(ram, packet + k.texAt[1], WithBlend(p.tex[1], blend));
        Light(ram, cpu, p.c, p.corners, p.textured ? base : p.colour, 0, false, packet, k.colourAt);
        const uint32_t code = p.textured ? ((p.corners == 4 ? 0x3C : 0x34) | (mode & 0x02)) : (p.corners == 4 ? 0x38 : 0x30);
        FinishPacket(ram, packet, k, code);
        if (index >= 1 && index < int32_t(FRAME_OT_ENTRIES)) Gfx_LinkPacket(ram, packet, uint32_t(index));
        return true;
    });
}

DM_ROUTINES(DM_ROUTINE(0x8002FFA4, SelectTmdSlot), DM_ROUTINE(0x8002FFD4, GetTmdObject),
            DM_ROUTINE(0x8002FFF8, SetVertexArray), DM_ROUTINE(0x80030008, SelectTmdObject),
            DM_ROUTINE(0x80030130, DM_TMDIndicesToOffsets), DM_ROUTINE(0x8003040C, RegisterTmd),
            DM_ROUTINE(0x8003044C, SetTmdSlot), DM_ROUTINE(0x80030924, DrawLitModelFaded),
            DM_ROUTINE(0x80031034, DrawLitModel), DM_ROUTINE(0x8003171C, DrawEnemyPolygons));
