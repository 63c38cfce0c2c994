#include "platform/gpu/packet_parser.h"

#include <algorithm>
#include <cstring>

#include "platform/gpu/draw_splits.h"
#include "platform/gpu/gpu_state.h"
#include "platform/gpu/kept_frame.h"
#include "platform/gpu/render_calls.h"
#include "platform/gpu/vram.h"
#include "platform/system/zeri_log.h"

namespace {
// The longest drawing command (gouraud textured quad) takes 12 words.
constexpr uint32_t MAX_COMMAND_WORDS = 12;

// The command words each code's handler reads (the code word included):
// when the buffer holds that many the handler reads it in place, otherwise
// through a zero-padded copy. Codes that only look at their code word, and
// the image and environment commands (bounded on their own), read 1.
constexpr uint8_t CommandWordsRead(uint32_t code) {
    if (code == 0x00) return 1;
    if (code == 0x01) return 5;
    switch (code & 0xFC) {
    case 0x20: return 4;
    case 0x24: return 7;
    case 0x28: return 5;
    case 0x2C: return 9;
    case 0x30: return 6;
    case 0x34: return 9;
    case 0x38: return 8;
    case 0x3C: return 12;
    case 0x40: return 3;
    case 0x48: return 4;
    case 0x4C: return 5;
    case 0x50: return 4;
    case 0x60: return 3;
    case 0x64: return 4;
    case 0x68: case 0x70: case 0x78: return 2;
    case 0x74: case 0x7C: return 3;
    case 0xB0: return 2;
    default: return 1;
    }
}
struct CommandWordsTable {
    uint8_t words[256];
    constexpr CommandWordsTable() : words() {
        for (uint32_t c = 0; c < 256; ++c) words[c] = CommandWordsRead(c);
    }
    constexpr uint8_t operator[](uint32_t code) const { return words[code]; }
};
constexpr CommandWordsTable COMMAND_WORDS_READ;
static_assert(COMMAND_WORDS_READ[0x3C] == 12 && COMMAND_WORDS_READ[0x7F] == 3, "command word counts");

inline SplitPoint Vertex(uint32_t word) { return {int16_t(word & 0xFFFF), int16_t(word >> 16)}; }

inline int Lo16(uint32_t word) { return int(word & 0xFFFF); }
inline int Hi16(uint32_t word) { return int(word >> 16); }

// Attributes besides the position and the colour.
inline void SetTexture(BatchVertex& v, uint16_t page, uint16_t clut, uint32_t texWord, uint8_t multiplier,
                       uint8_t dither) {
    v.page = int16_t(page);
    v.clut = int16_t(clut);
    v.u = uint8_t(texWord);
    v.v = uint8_t(texWord >> 8);
    v.multiplier = multiplier;
    v.dither = dither;
    v.offsetX = v.offsetY = 0;
    v.reserved[0] = v.reserved[1] = 0;
}

constexpr uint32_t RAW_GREY = 0x808080;

// Opens the split and reserves the vertices of one primitive; null when the
// frame's vertex list has no room for all of them (the primitive is dropped).
inline BatchVertex* BeginPrimitive(bool semi, bool textured, uint32_t n) {
    if (n > MAX_VERTEX_BUFFER_SIZE - VertexCount) return ReserveVertices(n);  // notes the overflow
    AddSplit(semi, textured);
    return ReserveVertices(n);
}

inline uint8_t PolyDither(uint16_t page) { return ((page & 0x200) || CurrentDrawEnv.dither) ? 1 : 0; }

// A line segment of 6 vertices; colours c0 at p0 and c1 at p1.
void AddSegment(BatchVertex* out, SplitPoint p0, SplitPoint p1, uint32_t c0, uint32_t c1) {
    MakeLineQuad(out, p0, p1);
    for (int i = 0; i < 6; ++i) SetTexture(out[i], 0, 0, 0, 1, 0);
    // Corners C0 and C3 belong to p0, C1 and C2 to p1.
    MakeQuadColours(out, true, c0, c1, c1, c0);
}

// Left end point first; a tie in x puts the upper one first.
inline bool ComesFirst(SplitPoint a, SplitPoint b) { return a.x < b.x || (a.x == b.x && a.y <= b.y); }

uint32_t ParseEnvironment(const uint32_t* words, uint32_t count) {
    uint32_t i = 0;
    for (; i < count; ++i) {
        const uint32_t word = words[i];
        switch ((word >> 24) & 0xF) {
        case 0:
            return i;
        case 1:
            CurrentDrawEnv.texPage = uint16_t(word & 0x1FF);
            CurrentDrawEnv.dither = uint8_t((word >> 9) & 1);
            CurrentDrawEnv.dfe = uint8_t((word >> 10) & 1);
            break;
        case 2:
            CurrentDrawEnv.texWindowW = int16_t(word & 0x1F);
            CurrentDrawEnv.texWindowH = int16_t((word >> 5) & 0x1F);
            CurrentDrawEnv.texWindowX = int16_t((word >> 10) & 0x1F);
            CurrentDrawEnv.texWindowY = int16_t((word >> 15) & 0x1F);
            break;
        case 3:
            CurrentDrawEnv.clipX = int16_t(word & 0x3FF);
            CurrentDrawEnv.clipY = int16_t((word >> 10) & 0x3FF);
            break;
        case 4:
            CurrentDrawEnv.clipW = int16_t(int(word & 0x3FF) - CurrentDrawEnv.clipX);
            CurrentDrawEnv.clipH = int16_t(int((word >> 10) & 0x3FF) - CurrentDrawEnv.clipY);
            break;
        case 5:
            CurrentDrawEnv.offsetX = int16_t(word & 0x7FF);
            CurrentDrawEnv.offsetY = int16_t((word >> 11) & 0x7FF);
            break;
        case 6:
            ZerI_Log_Plain("[Zer-I] Mask setting: %08x\n", word);
            break;
        default:
            break;
        }
    }
    return i;
}

uint32_t ParseImageLoad(const uint32_t* words, uint32_t tagLength, uint32_t available) {
    if (tagLength == 0) return 0;
    const uint32_t dest = available > 1 ? words[1] : 0;
    const uint32_t size = available > 2 ? words[2] : 0;
    // Pixels only from the words the packet really carries: the tag's length
    // and the buffer both bound them.
    const uint32_t carried = std::min(tagLength, available);
    const uint32_t pixelWords = carried > 3 ? carried - 3 : 0;
    uint16_t pixels[2 * 256];
    if (pixelWords) std::memcpy(pixels, words + 3, size_t(pixelWords) * 4);
    GR_VramWrite(pixels, 0, 0, Lo16(size), Hi16(size), Lo16(dest), Hi16(dest), size_t(pixelWords) * 2);
    return tagLength;
}
}  // namespace

// Console quads list P0 top-left, P1 top-right, P2 bottom-left, P3
// bottom-right; they become triangles (P0, P1, P2) and (P1, P2, P3).
constexpr uint32_t QUAD_ORDER[6] = {0, 1, 2, 1, 2, 3};

// The vertices of one polygon, one instance per shape so that every corner
// is straight-line code. Flat polygons: w[0] colour, then per point (vertex,
// texture word); gouraud ones: per point (colour, vertex, texture word).
template <bool Gouraud, bool Textured, bool Quad>
inline void EmitPolygon(BatchVertex* v, const uint32_t* w, uint32_t flatColour, uint16_t page, uint16_t clut,
                        uint8_t dither) {
    constexpr uint32_t stride = (Gouraud ? 2 : 1) + (Textured ? 1 : 0);
    constexpr uint32_t corners = Quad ? 6 : 3;
    const SplitPoint o = GR_DrawingOffset();
#pragma GCC unroll 6
    for (uint32_t i = 0; i < corners; ++i) {
        const uint32_t k = Quad ? QUAD_ORDER[i] : i;
        // c[0] the point's vertex word, c[1] its texture word, c[-1] its
        // colour in a gouraud polygon.
        const uint32_t* c = w + 1 + stride * k;
        const SplitPoint p = Vertex(c[0]);
        const uint32_t colour = Gouraud ? (c[-1] & 0xFFFFFF) : flatColour;
        if (Textured) {
            v[i] = GR_MakeVertex(p.x, p.y, o, page, clut, c[1], 2, dither, colour);
        } else {
            v[i] = GR_MakeVertex(p.x, p.y, o, 0, 0, 0, 1, Gouraud ? 1 : 0, colour);
        }
    }
    // While the presentation keeps frames, a polygon the coprocessor
    // projected is noted with its corners' records.
    if (ProjectionLogRecording) [[unlikely]]
        KeptFrame_TagPolygon(uint32_t(v - VertexBuffer), w + 1, stride, Quad ? 4 : 3, o);
}

uint32_t ParsePolyF(const uint32_t* w) {
    const uint32_t code = w[0] >> 24;
    const bool semi = code & 2, raw = code & 1, textured = code & 4, quad = code & 8;
    const uint32_t colour = raw ? RAW_GREY : (w[0] & 0xFFFFFF);
    const uint32_t corners = quad ? 6 : 3;
    if (!textured) {
        BatchVertex* v = BeginPrimitive(semi, false, corners);
        if (v) {
            if (quad)
                EmitPolygon<false, false, true>(v, w, colour, 0, 0, 0);
            else
                EmitPolygon<false, false, false>(v, w, colour, 0, 0, 0);
        }
        return quad ? 5 : 4;
    }
    // Palette in P0's texture word, page in P1's.
    const uint16_t clut = uint16_t(w[2] >> 16);
    const uint16_t page = uint16_t(w[4] >> 16);
    CurrentDrawEnv.texPage = page;
    if (!quad && w[1] == 0xFFFFFFFF && w[3] == 0xFFFFFFFF && w[5] == 0xFFFFFFFF) return 7;  // page only
    const uint8_t dither = PolyDither(page);
    BatchVertex* v = BeginPrimitive(semi, true, corners);
    if (v) {
        GR_VramSampling(page, clut);
        if (quad)
            EmitPolygon<false, true, true>(v, w, colour, page, clut, dither);
        else
            EmitPolygon<false, true, false>(v, w, colour, page, clut, dither);
    }
    return quad ? 9 : 7;
}

uint32_t ParsePolyG(const uint32_t* w) {
    const uint32_t code = w[0] >> 24;
    const bool semi = code & 2, textured = code & 4, quad = code & 8;
    const uint32_t corners = quad ? 6 : 3;
    const uint32_t taken = (quad ? 4 : 3) * (textured ? 3 : 2);
    if (!textured) {
        BatchVertex* v = BeginPrimitive(semi, false, corners);
        if (v) {
            if (quad)
                EmitPolygon<true, false, true>(v, w, 0, 0, 0, 1);
            else
                EmitPolygon<true, false, false>(v, w, 0, 0, 0, 1);
        }
        return taken;
    }
    const uint16_t clut = uint16_t(w[2] >> 16);
    const uint16_t page = uint16_t(w[5] >> 16);
    CurrentDrawEnv.texPage = page;
    const uint8_t dither = PolyDither(page);
    BatchVertex* v = BeginPrimitive(semi, true, corners);
    if (v) {
        GR_VramSampling(page, clut);
        if (quad)
            EmitPolygon<true, true, true>(v, w, 0, page, clut, dither);
        else
            EmitPolygon<true, true, false>(v, w, 0, page, clut, dither);
    }
    return taken;
}

uint32_t ParseLineF(const uint32_t* w) {
    const uint32_t code = w[0] >> 24;
    uint32_t points, taken;
    switch (code & 0x0C) {
    case 0x00: points = 2; taken = 3; break;
    case 0x08: points = 3; taken = 5; break;
    case 0x0C: points = 4; taken = 6; break;
    default: return 0;
    }
    const uint32_t colour = w[0] & 0xFFFFFF;
    BatchVertex* v = BeginPrimitive(code & 2, false, 6 * (points - 1));
    if (!v) return taken;
    for (uint32_t s = 0; s + 1 < points; ++s) {
        SplitPoint a = Vertex(w[1 + s]), b = Vertex(w[2 + s]);
        if (!ComesFirst(a, b)) std::swap(a, b);
        AddSegment(v + 6 * s, a, b, colour, colour);
    }
    return taken;
}

uint32_t ParseLineG(const uint32_t* w) {
    const uint32_t code = w[0] >> 24;
    switch (code & 0x0C) {
    case 0x00: break;
    case 0x08: return 7;  // gouraud polylines: consumed, not drawn
    case 0x0C: return 9;
    default: return 0;
    }
    SplitPoint a = Vertex(w[1]), b = Vertex(w[3]);
    uint32_t ca = w[0] & 0xFFFFFF, cb = w[2] & 0xFFFFFF;
    if (!ComesFirst(a, b)) {
        std::swap(a, b);
        std::swap(ca, cb);
    }
    BatchVertex* v = BeginPrimitive(code & 2, false, 6);
    if (v) AddSegment(v, a, b, ca, cb);
    return 4;
}

uint32_t ParseTileSprite(const uint32_t* w) {
    const uint32_t code = w[0] >> 24;
    const bool semi = code & 2;
    int size = 0;           // 0: from the packet's size word
    bool sprite = false;
    uint32_t taken = 0;
    switch (code & 0xFD) {  // the semi-transparency bit aside
    case 0x60: taken = 3; break;
    case 0x64: taken = 4; sprite = true; break;
    case 0x68: taken = 2; size = 1; break;
    case 0x70: taken = 2; size = 8; break;
    case 0x74: taken = 3; size = 8; sprite = true; break;
    case 0x78: taken = 2; size = 16; break;
    case 0x7C: case 0x7D: taken = 3; size = 16; sprite = true; break;
    default: return 0;  // raw variants of the others, 0x6C-0x6F
    }
    const SplitPoint p = Vertex(w[1]);
    int width = size, height = size;
    if (size == 0) {
        const uint32_t sizeWord = w[sprite ? 3 : 2];
        width = Lo16(sizeWord);
        height = Hi16(sizeWord);
    }
    BatchVertex* v = BeginPrimitive(semi, sprite, 6);
    if (!v) return taken;
    const SplitPoint o = GR_DrawingOffset();
    // Corners (x, y), (x, y + h), (x + w, y + h), (x + w, y) as triangles
    // (C0, C1, C3) and (C1, C3, C2).
    const int xs[6] = {p.x, p.x, p.x + width, p.x, p.x + width, p.x + width};
    const int ys[6] = {p.y, p.y + height, p.y, p.y + height, p.y, p.y + height};
    const uint32_t colour = w[0] & 0xFFFFFF;
    if (!sprite) {
        for (int i = 0; i < 6; ++i) v[i] = GR_MakeVertex(xs[i], ys[i], o, 0, 0, 0, 1, 0, colour);
        return taken;
    }
    // Texture corners (u, v) to (u + w, v + h), each sum capped at 255.
    const uint32_t tex = w[2];
    const int u0 = int(tex & 0xFF), v0 = int((tex >> 8) & 0xFF);
    const uint32_t u1 = uint32_t(std::min(u0 + width, 255)), v1 = uint32_t(std::min(v0 + height, 255));
    const uint32_t texWords[6] = {uint32_t(u0) | uint32_t(v0) << 8, uint32_t(u0) | v1 << 8, u1 | uint32_t(v0) << 8,
                                  uint32_t(u0) | v1 << 8,           u1 | uint32_t(v0) << 8, u1 | v1 << 8};
    const bool raw = (code & 0xFD) == 0x7D;
    const uint16_t page = CurrentDrawEnv.texPage, clut = uint16_t(tex >> 16);
    GR_VramSampling(page, clut);
    for (int i = 0; i < 6; ++i)
        v[i] = GR_MakeVertex(xs[i], ys[i], o, page, clut, texWords[i], 2, 0, raw ? RAW_GREY : colour);
    return taken;
}

uint32_t ParsePrimitive(const uint32_t* packet, uint32_t wordCount) {
    // No buffer, or no word behind the tag, reads as zero words.
    if (!packet) wordCount = 0;
    const uint32_t tagLength = wordCount ? packet[0] >> 24 : 0;
    const uint32_t available = wordCount ? wordCount - 1 : 0;  // command words behind the tag
    // A short buffer is read through a zero-padded copy, the common case in
    // place.
    uint32_t padded[MAX_COMMAND_WORDS];
    // Image and environment commands walk the whole packet, bounded by
    // available.
    const uint32_t* body = available ? packet + 1 : padded;
    const uint32_t* w = body;
    const uint32_t firstCode = available ? packet[1] >> 24 : 0;
    if (available < COMMAND_WORDS_READ[firstCode]) {
        std::memset(padded, 0, sizeof padded);
        if (available) std::memcpy(padded, packet + 1, size_t(available) * 4);
        w = padded;
    }
    const uint32_t code = firstCode;
    uint32_t taken = 0;
    switch (code & 0xF0) {
    case 0x00:
        if (code == 0x00) {
            taken = 3;
        } else if (code == 0x01) {
            // Cache flush and copy command, then source, destination, size.
            GR_VramWrite(nullptr, Lo16(w[2]), Hi16(w[2]), Lo16(w[4]), Hi16(w[4]), Lo16(w[3]), Hi16(w[3]));
            taken = 5;
        }
        break;
    case 0x20: taken = ParsePolyF(w); break;
    case 0x30: taken = ParsePolyG(w); break;
    case 0x40: taken = ParseLineF(w); break;
    case 0x50: taken = ParseLineG(w); break;
    case 0x60:
    case 0x70: taken = ParseTileSprite(w); break;
    case 0xA0: taken = ParseImageLoad(body, tagLength, available); break;
    case 0xB0:
        if (code == 0xB1) {
            CustomTexture.name = w[0] & 0xFFFFFF;
            CustomTexture.width = int(w[1] & 0xFFF);
            CustomTexture.height = int((w[1] >> 16) & 0xFFF);
            taken = 2;
        } else if (code == 0xB2) {
            // A debug marker whose two further words would be a host pointer:
            // guest words never become one. The marker and both halves of
            // its pointer are consumed, and no label is kept.
            taken = 3;
        }
        break;
    case 0xE0: taken = ParseEnvironment(body, std::min(tagLength, available)); break;
    default: break;
    }
    if (taken == 0)
        ZerI_Log_Error("ParsePrimitive", "Unhandled zero length %0x primitive\n", unsigned(uint8_t(code & 0xF0)));
    return taken;
}
