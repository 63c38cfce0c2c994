#include "console/gpu/tmd_reader.h"

#include "console/gpu/ordering_table.h"
#include "console/gpu/tim_reader.h"
#include "console/system/c_library.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/function_map.h"
#include "core/routine_list.h"

namespace {

constexpr uint32_t SEMI_TRANSPARENT_BIT = 0x02000000;  // mode bit 1

// What a primitive kind carries, in the order of its words after the header.
struct TmdKind {
    uint32_t header;
    const char* name;
    uint8_t corners;   // 3 or 4
    bool textured;
    bool gouraud;      // one colour (unlit) or one normal (lit) per corner
    bool lit;          // carries normals, not colours
};

constexpr TmdKind KINDS[] = {
    {0x20000304, "F3", 3, false, false, true},  {0x21010304, "F3 NL", 3, false, false, false},
    {0x24000507, "FT3", 3, true, false, true},  {0x25010607, "FT3 NL", 3, true, false, false},
    {0x28000405, "F4", 4, false, false, true},  {0x29010305, "F4 NL", 4, false, false, false},
    {0x2C000709, "FT4", 4, true, false, true},  {0x2D010709, "FT4 NL", 4, true, false, false},
    {0x30000406, "G3", 3, false, true, true},   {0x31010506, "G3 NL", 3, false, true, false},
    {0x34000609, "GT3", 3, true, true, true},   {0x35010809, "GT3 NL", 3, true, true, false},
    {0x38000508, "G4", 4, false, true, true},   {0x39010608, "G4 NL", 4, false, true, false},
    {0x3C00080C, "GT4", 4, true, true, true},   {0x3D010A0C, "GT4 NL", 4, true, true, false},
};

const TmdKind* FindKind(uint32_t header) {
    for (const TmdKind& k : KINDS)
        if (k.header == header) return &k;
    return nullptr;
}

bool DebugLevel2(const uint8_t* ram) { return Ram_Read8(ram, GPU_DEBUG_LEVEL_ADDRESS) == 2; }

// The decode of one primitive at prim into the record at rec: its length in
// bytes, or -1 for a header outside the published kinds.
int32_t Decode(uint8_t* ram, uint32_t prim, uint32_t rec) {
    Ram_Write32(ram, rec, 0);
    uint32_t header = Ram_Read32(ram, prim);
    Ram_Write32(ram, rec + TMD_INFO_HEADER, header);
    const TmdKind* kind = FindKind(header & ~SEMI_TRANSPARENT_BIT);
    if (!kind) return -1;
    if (DebugLevel2(ram)) GamePrintf_Host(ram, kind->name);

    uint32_t p = prim + 4;
    if (kind->textured) {
        for (uint32_t c = 0; c < 4; ++c) {
            bool present = c < kind->corners;
            uint32_t w = present ? Ram_Read32(ram, p + 4 * c) : 0;
            Ram_Write8(ram, rec + TMD_INFO_UV + 2 * c, uint8_t(w));
            Ram_Write8(ram, rec + TMD_INFO_UV + 2 * c + 1, uint8_t(w >> 8));
            if (c == 0) Ram_Write16(ram, rec + TMD_INFO_CLUT, uint16_t(w >> 16));
            if (c == 1) Ram_Write16(ram, rec + TMD_INFO_TPAGE, uint16_t(w >> 16));
        }
        p += 4 * kind->corners;
    }
    // Colours: none for a lit textured kind (the texture gives them), one
    // per corner for an unlit gouraud kind, else one for all four words.
    uint32_t colours = (kind->lit && kind->textured) ? 0 : (!kind->lit && kind->gouraud) ? kind->corners : 1;
    for (uint32_t c = 0; c < 4; ++c) {
        uint32_t w = colours ? Ram_Read32(ram, p + 4 * (c < colours ? c : 0)) : 0;
        Ram_Write32(ram, rec + TMD_INFO_COLOURS + 4 * c, w);
    }
    p += 4 * colours;
    // Indices: lit kinds pair a normal with each vertex (a flat kind has one
    // normal for all); unlit kinds list the vertices two to a word.
    uint16_t vert[4] = {0, 0, 0, 0};
    uint16_t norm[4] = {0, 0, 0, 0};
    if (kind->lit) {
        if (kind->gouraud) {
            for (uint32_t c = 0; c < kind->corners; ++c) {
                norm[c] = Ram_Read16(ram, p + 4 * c);
                vert[c] = Ram_Read16(ram, p + 4 * c + 2);
            }
        } else {
            norm[0] = norm[1] = norm[2] = norm[3] = Ram_Read16(ram, p);
            vert[0] = Ram_Read16(ram, p + 2);
            for (uint32_t c = 1; c < kind->corners; ++c) vert[c] = Ram_Read16(ram, p + 4 + 2 * (c - 1));
            if (kind->corners == 3) norm[3] = 0;
        }
    } else {
        for (uint32_t c = 0; c < kind->corners; ++c) vert[c] = Ram_Read16(ram, p + 2 * c);
    }
    for (uint32_t c = 0; c < 4; ++c) {
        Ram_Write16(ram, rec + TMD_INFO_VERTEX_INDICES + 2 * c, vert[c]);
        Ram_Write16(ram, rec + TMD_INFO_NORMAL_INDICES + 2 * c, norm[c]);
    }
    return S32(4 + 4 * ((header >> 8) & 0xFF));
}

// The object's arrays. The object index is bounded by the head's object
// count (word 2), so a damaged index never reads records past the model.
uint32_t ParseHeader(uint8_t* ram, uint32_t tmd, uint32_t index, uint32_t primOut, uint32_t vertOut,
                     uint32_t normOut) {
    uint32_t objects = Ram_Read32(ram, tmd + 8);
    if (index >= objects) return 0;
    uint32_t base = tmd + TMD_HEAD_SIZE;
    uint32_t obj = base + TMD_OBJECT_SIZE * index;
    if (DebugLevel2(ram)) {
        GamePrintf_Host(ram, "id=%08x flags=%08x nobj=%d", Ram_Read32(ram, tmd), Ram_Read32(ram, tmd + 4), objects);
        GamePrintf_Host(ram, "vert=%08x nvert=%d", Ram_Read32(ram, obj), Ram_Read32(ram, obj + 4));
        GamePrintf_Host(ram, "norm=%08x nnorm=%d", Ram_Read32(ram, obj + 8), Ram_Read32(ram, obj + 12));
        GamePrintf_Host(ram, "prim=%08x nprim=%d", Ram_Read32(ram, obj + 16), Ram_Read32(ram, obj + 20));
    }
    uint32_t prim = base + Ram_Read32(ram, obj + 16);
    Ram_Write32(ram, primOut, prim);
    Ram_Write32(ram, vertOut, base + Ram_Read32(ram, obj + 0));
    Ram_Write32(ram, normOut, base + Ram_Read32(ram, obj + 8));
    // Every primitive takes at least its header word: a count the rest of
    // RAM cannot hold is cut to what can be there.
    uint32_t count = Ram_Read32(ram, obj + 20);
    uint32_t most = Ram_Available(prim) / 4;
    return count < most ? count : most;
}

}  // namespace

void TmdParseHeader(uint8_t* ram, CpuState& cpu) {
    uint32_t normOut = Core_StackArg(ram, cpu, 0);
    cpu[V0] = ParseHeader(ram, cpu[A0], cpu[A1], cpu[A2], cpu[A3], normOut);
}

void TmdReader_Open(uint8_t* ram, CpuState& cpu) {
    uint32_t count = ParseHeader(ram, cpu[A0], cpu[A1], TMD_READER_NEXT, TMD_READER_VERTICES, TMD_READER_NORMALS);
    Ram_Write32(ram, TMD_READER_COUNT, count);
    cpu[V0] = count;
}

void TmdReader_Next(uint8_t* ram, CpuState& cpu) {
    uint32_t rec = cpu[A0];
    // The object's primitive count ends the walk.
    uint32_t left = Ram_Read32(ram, TMD_READER_COUNT);
    if (left == 0) {
        cpu[V0] = 0;
        return;
    }
    uint32_t prim = Ram_Read32(ram, TMD_READER_NEXT);
    int32_t len = Decode(ram, prim, rec);
    if (len < 0) {
        cpu[V0] = 0;
        return;
    }
    uint32_t verts = Ram_Read32(ram, TMD_READER_VERTICES);
    uint32_t norms = Ram_Read32(ram, TMD_READER_NORMALS);
    Ram_Write32(ram, rec + TMD_INFO_VERTEX_ARRAY, verts);
    Ram_Write32(ram, rec + TMD_INFO_NORMAL_ARRAY, norms);
    for (uint32_t c = 0; c < 4; ++c) {
        uint32_t vi = Ram_Read16(ram, rec + TMD_INFO_VERTEX_INDICES + 2 * c);
        uint32_t ni = Ram_Read16(ram, rec + TMD_INFO_NORMAL_INDICES + 2 * c);
        for (uint32_t w = 0; w < 2; ++w) {
            Ram_Write32(ram, rec + TMD_INFO_VERTICES + 8 * c + 4 * w, Ram_Read32(ram, verts + vi * 8 + 4 * w));
            Ram_Write32(ram, rec + TMD_INFO_NORMALS + 8 * c + 4 * w, Ram_Read32(ram, norms + ni * 8 + 4 * w));
        }
    }
    Ram_Write32(ram, TMD_READER_NEXT, prim + U32(len));
    Ram_Write32(ram, TMD_READER_COUNT, left - 1);
    cpu[V0] = rec;
}

void DecodeTmdPrimitive(uint8_t* ram, CpuState& cpu) { cpu[V0] = U32(Decode(ram, cpu[A0], cpu[A1])); }

DM_ROUTINES(
    DM_ROUTINE(0x800658EC, TmdReader_Open),
    DM_ROUTINE(0x80065928, DoNothing),
    DM_ROUTINE(0x8006592C, TmdReader_Next),
    DM_ROUTINE(0x80065CF8, TmdParseHeader),
    DM_ROUTINE(0x80065E90, DecodeTmdPrimitive));
