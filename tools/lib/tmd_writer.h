// Our TMD writer, from the published layout of the console's model format:
// a 12-byte head (identifier 0x41, flags, object count), 28-byte object
// records (vertex array offset and count, normal array offset and count,
// primitive array offset and count, scale; offsets from the first object
// record), 8-byte vertices and normals (x, y, z, pad), and primitives of a
// header word (output length, input length in words, flag, mode) and the
// kind's words.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace tools {

struct TmdVector {
    int16_t x = 0, y = 0, z = 0;
};

// One polygon in the terms of any of the 16 published kinds; the header
// says which of the fields are written.
struct TmdPolygon {
    uint32_t header = 0;
    std::array<uint16_t, 4> vertex{};
    std::array<uint16_t, 4> normal{};
    std::array<uint32_t, 4> colour{};  // 0x00BBGGRR
    std::array<uint8_t, 4> u{}, v{};
    uint16_t tpage = 0, clut = 0;
};

struct TmdObject {
    std::vector<TmdVector> vertices;
    std::vector<TmdVector> normals;
    std::vector<TmdPolygon> polygons;
    int32_t scale = 0;
};

// The polygon's words after the header word, in the kind's published order.
// The count matches the header's input length for the 16 published kinds.
std::vector<uint32_t> EncodeTmdPolygon(const TmdPolygon& polygon);

// How a lit primitive names its vertices and normals: by index (the
// published form), or by byte offset into its array (index x 8), the form
// the game turns its models into after loading and in which its map tile
// files are stored.
enum class TmdIndexForm { Indices, ByteOffsets };

// The whole file: head, object records, then each object's primitives,
// vertices and normals. With ByteOffsets the indices of the lit kinds (mode
// 0x20-0x3C with bit 0 clear, any blend bit) are written as byte offsets;
// other kinds keep theirs.
std::vector<uint8_t> BuildTmd(const std::vector<TmdObject>& objects, uint32_t flags = 0,
                              TmdIndexForm form = TmdIndexForm::Indices);

// A lit cube of side 2 x half centred on the origin: 8 vertices, 6 normals
// (outward, length 4096) and 6 flat textured quads (mode 0x2C) wound to face
// outward (corner 0, 1, 2 clockwise on the screen when seen from outside),
// each mapping the square (0, 0)-(texSize, texSize) of the given page and
// palette. Face order: -z, +z, -x, +x, -y, +y.
TmdObject LitCube(int16_t half, uint16_t tpage, uint16_t clut, uint8_t texSize);

// The 16 published headers: flat/gouraud x triangle/quad x untextured/
// textured x lit/unlit.
std::vector<uint32_t> TmdPublishedHeaders();

}  // namespace tools
