/*
 * Writes TMD models from lists of vertices, normals and polygons. BuildTmd takes each object's
 * polygons through InForm, which sets the form of the indices, and EncodeTmdPolygon, which packs
 * them into words, and then writes the object table ahead of all the data. LitCube makes a ready
 * test object. A polygon's header word decides its layout, and its length byte has to agree with
 * the words produced.
 */
#include "tools/lib/tmd_writer.h"

#include <stdexcept>

namespace tools {

namespace {
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void PutVector(std::vector<uint8_t>& out, const TmdVector& v) {
    // The casts to 16 bits stop a negative x from spreading its sign over y. A vector takes 8
    // bytes, with the upper half of the second word 0.
    Put32(out, uint32_t(uint16_t(v.x)) | uint32_t(uint16_t(v.y)) << 16);
    Put32(out, uint32_t(uint16_t(v.z)));
}
uint32_t Pair(uint16_t lo, uint16_t hi) { return uint32_t(lo) | uint32_t(hi) << 16; }

bool LitKind(uint32_t header) {
    // The mask leaves out bit 1 of the mode, so 0x2E counts as 0x2C. Bit 0 stays in, and a mode
    // that has it set, such as 0x21, is refused.
    const uint32_t kind = (header >> 24) & 0xFD;
    return kind >= 0x20 && kind <= 0x3C && (kind & 0x03) == 0;
}

TmdPolygon InForm(TmdPolygon p, TmdIndexForm form) {
    if (form == TmdIndexForm::ByteOffsets && LitKind(p.header)) {
        // A vector is 8 bytes long, so index 5 becomes offset 40. The result has 16 bits, which
        // holds for indices up to 8191. The polygon is a copy, so the caller's object keeps its
        // indices.
        for (auto& v : p.vertex) v = uint16_t(v * 8u);
        for (auto& n : p.normal) n = uint16_t(n * 8u);
    }
    return p;
}
}  // namespace

std::vector<uint32_t> TmdPublishedHeaders() {
    // Lit and unlit forms alternate. The second-lowest byte of each is the number of words
    // EncodeTmdPolygon makes for that kind.
    return {0x20000304, 0x21010304, 0x24000507, 0x25010607, 0x28000405, 0x29010305, 0x2C000709, 0x2D010709,
            0x30000406, 0x31010506, 0x34000609, 0x35010809, 0x38000508, 0x39010608, 0x3C00080C, 0x3D010A0C};
}

// Packs texture coordinates first, then colours, then normals and vertices. For 0x2C000709, a lit
// textured quad, that is 4 coordinate words, no colour, and one normal with 4 vertices padded to 6
// halves, or 3 words: 7 in all, as the header says.
std::vector<uint32_t> EncodeTmdPolygon(const TmdPolygon& p) {
    uint32_t mode = p.header >> 24;
    uint32_t flag = (p.header >> 16) & 0xFF;
    bool quad = mode & 0x08;
    bool textured = mode & 0x04;
    bool gouraud = mode & 0x10;
    bool lit = (flag & 1) == 0;
    int corners = quad ? 4 : 3;
    std::vector<uint32_t> w;
    if (textured) {
        for (int c = 0; c < corners; ++c) {
            // The first coordinate word carries the clut and the second the tpage; the others have
            // 0 there.
            uint32_t hi = c == 0 ? p.clut : c == 1 ? p.tpage : 0;
            w.push_back(uint32_t(p.u[c]) | uint32_t(p.v[c]) << 8 | hi << 16);
        }
    }
    // A lit textured polygon has no colour word. Only an unlit gouraud one has a colour for every
    // corner; the rest have one.
    if (!(lit && textured)) {
        int colours = (!lit && gouraud) ? corners : 1;
        for (int c = 0; c < colours; ++c) {
            // The mode byte goes into the first colour word only, and only without a texture.
            uint32_t code = (c == 0 && !textured) ? mode << 24 : 0;
            w.push_back((p.colour[c] & 0xFFFFFF) | code);
        }
    }
    // With a normal for every corner, normal and vertex share a word. Otherwise the single normal,
    // if lit, comes before the vertices and an odd number of halves is padded with 0.
    if (lit && gouraud) {
        for (int c = 0; c < corners; ++c) w.push_back(Pair(p.normal[c], p.vertex[c]));
    } else {
        std::vector<uint16_t> halves;
        if (lit) halves.push_back(p.normal[0]);
        for (int c = 0; c < corners; ++c) halves.push_back(p.vertex[c]);
        if (halves.size() & 1) halves.push_back(0);
        for (size_t i = 0; i < halves.size(); i += 2) w.push_back(Pair(halves[i], halves[i + 1]));
    }
    uint32_t ilen = (p.header >> 8) & 0xFF;
    // Catches a header whose length byte does not fit its mode and flag, before a reader could
    // step to the wrong next polygon.
    if (w.size() != ilen) throw std::runtime_error("TMD polygon words do not match the header's length");
    return w;
}

TmdObject LitCube(int16_t half, uint16_t tpage, uint16_t clut, uint8_t texSize) {
    TmdObject o;
    // Vertex i has x, y, z = -half or +half by its bits 0, 1, 2.
    for (int i = 0; i < 8; ++i)
        o.vertices.push_back(TmdVector{int16_t(i & 1 ? half : -half), int16_t(i & 2 ? half : -half),
                                       int16_t(i & 4 ? half : -half)});
    using V3 = std::array<int, 3>;
    auto cross = [](const V3& a, const V3& b) {
        return V3{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    // Per face the outward normal n and an edge direction u; v = u x n, so
    // that u x v = -n: corners c - u - v, c + u - v, c - u + v, c + u + v
    // then run clockwise on a screen whose y grows downward.
    const V3 faces[6][2] = {{{0, 0, -1}, {1, 0, 0}}, {{0, 0, 1}, {-1, 0, 0}}, {{-1, 0, 0}, {0, 0, -1}},
                            {{1, 0, 0}, {0, 0, 1}},  {{0, -1, 0}, {1, 0, 0}}, {{0, 1, 0}, {1, 0, 0}}};
    for (int f = 0; f < 6; ++f) {
        const V3 n = faces[f][0], u = faces[f][1], v = cross(u, n);
        // One normal is added per face, so the face number f serves as its index further down.
        // 4096 stands for a length of 1.
        o.normals.push_back(TmdVector{int16_t(4096 * n[0]), int16_t(4096 * n[1]), int16_t(4096 * n[2])});
        TmdPolygon p;
        p.header = 0x2C000709;
        const int su[4] = {-1, 1, -1, 1}, sv[4] = {-1, -1, 1, 1};
        for (int c = 0; c < 4; ++c) {
            // n, u and v lie along different axes, so each sum is -1 or 1, and a positive one sets
            // that axis's bit, matching the vertex numbering above. Face 0 gets the vertices 0, 1,
            // 2, 3.
            int index = 0;
            for (int axis = 0; axis < 3; ++axis)
                if (n[axis] + su[c] * u[axis] + sv[c] * v[axis] > 0) index |= 1 << axis;
            p.vertex[size_t(c)] = uint16_t(index);
            p.u[size_t(c)] = su[c] > 0 ? texSize : 0;
            p.v[size_t(c)] = sv[c] > 0 ? texSize : 0;
        }
        p.normal[0] = uint16_t(f);
        p.tpage = tpage;
        p.clut = clut;
        o.polygons.push_back(p);
    }
    return o;
}

// For a single LitCube the polygons start at offset 28 and take 6 x 32 = 192 bytes, so the
// vertices start at 220 and the normals at 284. An object after it would be found from the running
// offset.
std::vector<uint8_t> BuildTmd(const std::vector<TmdObject>& objects, uint32_t flags, TmdIndexForm form) {
    std::vector<uint8_t> out;
    Put32(out, 0x41);
    Put32(out, flags);
    Put32(out, uint32_t(objects.size()));
    // Offsets are from the first object record; the data follows the table.
    uint32_t offset = uint32_t(28 * objects.size());
    std::vector<std::vector<uint8_t>> bodies;
    for (const TmdObject& o : objects) {
        std::vector<uint8_t> prims, verts, norms;
        for (const TmdPolygon& p : o.polygons) {
            Put32(prims, p.header);
            for (uint32_t x : EncodeTmdPolygon(InForm(p, form))) Put32(prims, x);
        }
        for (const TmdVector& v : o.vertices) PutVector(verts, v);
        for (const TmdVector& n : o.normals) PutVector(norms, n);
        uint32_t primOff = offset;
        uint32_t vertOff = primOff + uint32_t(prims.size());
        uint32_t normOff = vertOff + uint32_t(verts.size());
        Put32(out, vertOff);
        Put32(out, uint32_t(o.vertices.size()));
        Put32(out, normOff);
        Put32(out, uint32_t(o.normals.size()));
        Put32(out, primOff);
        Put32(out, uint32_t(o.polygons.size()));
        Put32(out, uint32_t(o.scale));
        std::vector<uint8_t> body = prims;
        body.insert(body.end(), verts.begin(), verts.end());
        body.insert(body.end(), norms.begin(), norms.end());
        offset += uint32_t(body.size());
        // The bodies are held back until every table record is written, because the offsets count
        // on the whole table coming first.
        bodies.push_back(std::move(body));
    }
    for (const auto& b : bodies) out.insert(out.end(), b.begin(), b.end());
    return out;
}

}  // namespace tools
