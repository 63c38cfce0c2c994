// The packet parser: every command family against the vertices, colours,
// texture coordinates and splits it must give; the environment words; the
// error codes; packets that claim more words than they carry.
#include "platform/gpu/packet_parser.h"

#include <string>
#include <vector>

#include "tests/platform/gpu/render_stand_ins.h"

namespace {
// The drawing offset of the table's environment: offset (5, 250) with the
// display at (0, 240).
constexpr int OX = 5, OY = 10;
// The expected blend and format columns follow from this value. Bits 5-6 hold 1, and a
// semi-transparent primitive gets that plus one, so 2, while an opaque one gets 0. Bits 7-8 hold
// 2, which is the split's format.
constexpr uint16_t ENV_PAGE = 0x0120;  // blend bits 1, 16-bit format

// Packs a screen word with x in the low half. The casts to 16 bits keep a negative x from
// spreading its sign into y: V(-5, -6) is 0xFFFAFFFB.
uint32_t V(int x, int y) { return (uint32_t(uint16_t(y)) << 16) | uint16_t(x); }
// Nothing is masked, so u and v must stay within 0-255 or they spill into the next field. The high
// half is the palette in a polygon's first corner and the page in its second; T(1, 2, 0x7800) is
// 0x78000201.
uint32_t T(int u, int v, uint32_t hi) { return (hi << 16) | (uint32_t(v) << 8) | uint32_t(u); }
// Red is the lowest byte, so Col(10, 20, 30) is 0x1E140A. Each part must fit 8 bits.
uint32_t Col(int r, int g, int b) { return (uint32_t(b) << 16) | (uint32_t(g) << 8) | uint32_t(r); }
// The colour must fit 24 bits, since anything higher would be mixed into the command code.
uint32_t Cmd(uint32_t code, uint32_t rgb) { return (code << 24) | rgb; }

// The part of a vertex the table compares, all in int so that rows can be written in braces and
// small fields print as numbers. Alpha, offsetX and reserved[1] have the same expected value in
// all rows and are checked apart from it.
struct E {
    int x, y, page, clut, u, v, mul, dither, r, g, b;
};
// EXPECT_EQ needs this operator. A field added to E must be added here too, or a difference in it
// goes unnoticed.
bool operator==(const E& a, const E& b) {
    return a.x == b.x && a.y == b.y && a.page == b.page && a.clut == b.clut && a.u == b.u && a.v == b.v &&
           a.mul == b.mul && a.dither == b.dither && a.r == b.r && a.g == b.g && a.b == b.b;
}
// The test library picks this up to print both sides of a failed comparison; without it a mismatch
// would show as raw bytes.
std::ostream& operator<<(std::ostream& os, const E& e) {
    return os << "(" << e.x << "," << e.y << " page " << e.page << " clut " << e.clut << " uv " << e.u << ","
              << e.v << " mul " << e.mul << " dither " << e.dither << " rgb " << e.r << "," << e.g << "," << e.b
              << ")";
}

// Positions include the table's drawing offset.
E Flat(int x, int y, uint32_t c) { return {x + OX, y + OY, 0, 0, 0, 0, 1, 0, int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)}; }
// Untextured Gouraud polygons are expected with dither on whatever the page says. Textured ones
// take it from bit 9 of their page (0x210 gives 1, 0x85 gives 0), and Gouraud lines are built with
// Flat because they are not dithered.
E Gour(int x, int y, uint32_t c) {
    E e = Flat(x, y, c);
    e.dither = 1;
    return e;
}
// Textured vertices carry multiplier 2 where untextured ones carry 1. Page and palette are
// repeated in each vertex of the primitive although the packet holds each of them once.
E Tex(int x, int y, int u, int v, int page, int clut, int dither, uint32_t c) {
    return {x + OX, y + OY, page, clut, u, v, 2, dither, int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)};
}
// Corners listed around a shape become triangles (C0, C1, C3), (C1, C3, C2).
std::vector<E> Around(E c0, E c1, E c2, E c3) { return {c0, c1, c3, c1, c3, c2}; }
// A console quad (P0 top-left, P1 top-right, P2 bottom-left, P3 bottom-right)
// becomes triangles (P0, P1, P2) and (P1, P2, P3).
std::vector<E> ConsoleQuad(E p0, E p1, E p2, E p3) { return {p0, p1, p2, p1, p2, p3}; }
// Takes the first list by value, so the copy can be extended and returned. The lists must be
// joined in drawing order, because vertices are compared by index.
std::vector<E> Join(std::vector<E> a, const std::vector<E>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The initialiser goes by position, so its order must match the fields of E; a swap here would
// compare the wrong fields without a compile error.
E Got(const BatchVertex& v) {
    return {v.x, v.y, v.page, v.clut, v.u, v.v, v.multiplier, v.dither, v.r, v.g, v.b};
}

// What a raw primitive (bit 0 of its code set) gets in place of the packet's colour, textured or
// not.
const uint32_t GREY = Col(128, 128, 128);
// One colour for each corner, so a colour attached to the wrong corner fails the comparison.
const uint32_t RED = Col(255, 0, 0), GREEN = Col(0, 255, 0), BLUE = Col(0, 0, 255);
// Three different channel values, so exchanged channels are noticed as well.
const uint32_t C1 = Col(10, 20, 30);

// One row of the table: the packet's words and what must come of them. Rows are filled by
// position, so a new field belongs at the end or has to be added to each row.
struct Case {
    const char* name;
    std::vector<uint32_t> words;  // command words; the tag is built from their number
    // The return value expected of ParsePrimitive, counted in command words without the tag.
    uint32_t taken;
    std::vector<E> verts;
    int blend;  // of the one split expected; -1: no split
    // Bits 7-8 of the page in force: 0x95 gives 1, 0x210 gives 0 and 0x140 gives 2. Not looked at
    // in rows that expect no split.
    int format;
    // Decides which texture the split must have and whether a page and palette must be reported.
    // It is checked even without a split, so the triangle at (-1, -1), which samples nothing, has
    // false here.
    bool textured;
    // A textured polygon leaves the page from its second corner in the environment, where later
    // sprites and untextured primitives find it. Sprites and untextured primitives leave the page
    // as it was.
    uint16_t pageAfter;
};

struct PacketParserTest : GpuFixture {
    // The base set-up goes first, so that the table's values are the ones in force when a test
    // begins.
    void SetUp() override {
        GpuFixture::SetUp();
        SetTableEnvironment();
    }
    // Static and separate from SetUp because the table test calls it again before each row: a
    // textured polygon in one row changes texPage for the next.
    static void SetTableEnvironment() {
        // Comes before the assignments, which set only some of the fields and would be undone by a
        // later reset.
        GR_ResetEnvironments();
        CurrentDrawEnv.clipX = 0;
        CurrentDrawEnv.clipY = 0;
        CurrentDrawEnv.clipW = 320;
        CurrentDrawEnv.clipH = 240;
        CurrentDrawEnv.offsetX = 5;
        // The parser adds the offset relative to the display's corner: 250 - 240 = 10, which is
        // OY, and 5 - 0 = 5, which is OX. Changing the offset or the display here means changing
        // those constants too.
        CurrentDrawEnv.offsetY = 250;
        CurrentDrawEnv.texPage = ENV_PAGE;
        // With dfe 0 the offset would not be added, and the positions built by Flat and Tex would
        // be off by (OX, OY).
        CurrentDrawEnv.dfe = 1;
        CurrentDispEnv.dispX = 0;
        CurrentDispEnv.dispY = 240;
        CurrentDispEnv.dispW = 320;
        CurrentDispEnv.dispH = 240;
    }
    // Builds the tag and parses one packet. The length has 8 bits in the tag, so at most 255
    // command words can be passed.
    static uint32_t Parse(const std::vector<uint32_t>& commandWords) {
        // Exactly the packet's words on the heap, so an overread shows in the
        // sanitizer build.
        std::vector<uint32_t> packet;
        packet.push_back((uint32_t(commandWords.size()) << 24) | 0xFFFFFF);
        packet.insert(packet.end(), commandWords.begin(), commandWords.end());
        // The size handed over includes the tag while the result does not: a flat triangle is
        // passed as 5 words and returns 4.
        return ParsePrimitive(packet.data(), uint32_t(packet.size()));
    }
};

// Bit 1 of a drawing code makes it semi-transparent and bit 0 makes it raw: 0x20 is the plain flat
// triangle, 0x22 the semi one, 0x21 the raw one. A rectangle's corners run top-left, bottom-left,
// bottom-right, top-right, so (20, 30) with size 40 x 50 reaches x 60 and y 80. A sprite's texture
// coordinates grow by its size up to 255: u 200 + 64 is capped at 255, v 10 + 32 is 42.
TEST_F(PacketParserTest, EveryCommandFamilyGivesItsVerticesAndSplit) {
    // The word that closes a polyline. It counts as taken: three flat points make 1 + 3 + 1 = 5
    // words.
    const uint32_t TERM = 0x55555555;
    // A line becomes a quad one pixel thick that includes its last pixel. Its points are ordered
    // left first, or upper first when vertical. A shallow line is thickened downwards and its
    // right end moved by one: (0, 0) to (10, 5) ends at x 11, with the second edge one lower. A
    // steep line is thickened to the right and its lower end moved by one: (0, 10) to (2, 0)
    // starts at y 11 and ends at y 0.
    const Case cases[] = {
        {"flat triangle", {Cmd(0x20, C1), V(0, 0), V(10, 0), V(0, 10)}, 4,
         {Flat(0, 0, C1), Flat(10, 0, C1), Flat(0, 10, C1)}, 0, 2, false, ENV_PAGE},
        {"semi flat triangle", {Cmd(0x22, C1), V(0, 0), V(10, 0), V(0, 10)}, 4,
         {Flat(0, 0, C1), Flat(10, 0, C1), Flat(0, 10, C1)}, 2, 2, false, ENV_PAGE},
        {"raw flat triangle", {Cmd(0x21, C1), V(0, 0), V(10, 0), V(0, 10)}, 4,
         {Flat(0, 0, GREY), Flat(10, 0, GREY), Flat(0, 10, GREY)}, 0, 2, false, ENV_PAGE},
        {"flat textured triangle",
         {Cmd(0x24, Col(100, 110, 120)), V(0, 0), T(1, 2, 0x7800), V(20, 0), T(30, 2, 0x95), V(0, 20), T(1, 40, 0)}, 7,
         {Tex(0, 0, 1, 2, 0x95, 0x7800, 0, Col(100, 110, 120)), Tex(20, 0, 30, 2, 0x95, 0x7800, 0, Col(100, 110, 120)),
          Tex(0, 20, 1, 40, 0x95, 0x7800, 0, Col(100, 110, 120))},
         0, 1, true, 0x95},
        {"semi textured triangle takes its blend mode from its page",
         {Cmd(0x26, C1), V(0, 0), T(0, 0, 3), V(1, 0), T(0, 0, 0xD5), V(0, 1), T(0, 0, 0)}, 7,
         {Tex(0, 0, 0, 0, 0xD5, 3, 0, C1), Tex(1, 0, 0, 0, 0xD5, 3, 0, C1), Tex(0, 1, 0, 0, 0xD5, 3, 0, C1)}, 3, 1, true,
         0xD5},
        {"raw textured triangle",
         {Cmd(0x25, C1), V(0, 0), T(0, 0, 3), V(1, 0), T(0, 0, 0x95), V(0, 1), T(0, 0, 0)}, 7,
         {Tex(0, 0, 0, 0, 0x95, 3, 0, GREY), Tex(1, 0, 0, 0, 0x95, 3, 0, GREY), Tex(0, 1, 0, 0, 0x95, 3, 0, GREY)}, 0,
         1, true, 0x95},
        {"textured triangle at (-1, -1) only sets the page",
         {Cmd(0x24, C1), V(-1, -1), T(0, 0, 3), V(-1, -1), T(0, 0, 0x1AB), V(-1, -1), T(0, 0, 0)}, 7, {}, -1, 0,
         false, 0x1AB},
        {"flat quad", {Cmd(0x28, C1), V(0, 0), V(10, 0), V(0, 10), V(10, 10)}, 5,
         ConsoleQuad(Flat(0, 0, C1), Flat(10, 0, C1), Flat(0, 10, C1), Flat(10, 10, C1)), 0, 2, false, ENV_PAGE},
        {"flat textured quad with the dither bit in its page",
         {Cmd(0x2C, C1), V(0, 0), T(0, 0, 0x1234), V(16, 0), T(16, 0, 0x210), V(0, 16), T(0, 16, 0), V(16, 16),
          T(16, 16, 0)},
         9,
         ConsoleQuad(Tex(0, 0, 0, 0, 0x210, 0x1234, 1, C1), Tex(16, 0, 16, 0, 0x210, 0x1234, 1, C1),
                     Tex(0, 16, 0, 16, 0x210, 0x1234, 1, C1), Tex(16, 16, 16, 16, 0x210, 0x1234, 1, C1)),
         0, 0, true, 0x210},
        {"gouraud triangle", {Cmd(0x30, RED), V(0, 0), GREEN, V(8, 0), BLUE, V(0, 8)}, 6,
         {Gour(0, 0, RED), Gour(8, 0, GREEN), Gour(0, 8, BLUE)}, 0, 2, false, ENV_PAGE},
        {"gouraud textured triangle",
         {Cmd(0x34, Col(1, 2, 3)), V(0, 0), T(0, 0, 0x40), Col(4, 5, 6), V(8, 0), T(8, 0, 0x85), Col(7, 8, 9), V(0, 8),
          T(0, 8, 0)},
         9,
         {Tex(0, 0, 0, 0, 0x85, 0x40, 0, Col(1, 2, 3)), Tex(8, 0, 8, 0, 0x85, 0x40, 0, Col(4, 5, 6)),
          Tex(0, 8, 0, 8, 0x85, 0x40, 0, Col(7, 8, 9))},
         0, 1, true, 0x85},
        {"gouraud quad", {Cmd(0x38, RED), V(0, 0), GREEN, V(8, 0), BLUE, V(0, 8), C1, V(8, 8)}, 8,
         ConsoleQuad(Gour(0, 0, RED), Gour(8, 0, GREEN), Gour(0, 8, BLUE), Gour(8, 8, C1)), 0, 2, false, ENV_PAGE},
        {"semi gouraud textured quad",
         {Cmd(0x3E, RED), V(0, 0), T(0, 0, 0x41), GREEN, V(8, 0), T(8, 0, 0x140), BLUE, V(0, 8), T(0, 8, 0), C1,
          V(8, 8), T(8, 8, 0)},
         12,
         ConsoleQuad(Tex(0, 0, 0, 0, 0x140, 0x41, 0, RED), Tex(8, 0, 8, 0, 0x140, 0x41, 0, GREEN),
                     Tex(0, 8, 0, 8, 0x140, 0x41, 0, BLUE), Tex(8, 8, 8, 8, 0x140, 0x41, 0, C1)),
         3, 2, true, 0x140},
        {"flat line drawn from the right is ordered left first", {Cmd(0x40, C1), V(10, 5), V(0, 0)}, 3,
         Around(Flat(0, 0, C1), Flat(11, 5, C1), Flat(11, 6, C1), Flat(0, 1, C1)), 0, 2, false, ENV_PAGE},
        {"steep flat line going down", {Cmd(0x40, C1), V(0, 0), V(2, 10)}, 3,
         Around(Flat(0, 0, C1), Flat(2, 11, C1), Flat(3, 11, C1), Flat(1, 0, C1)), 0, 2, false, ENV_PAGE},
        {"steep flat line going up covers both end points", {Cmd(0x40, C1), V(0, 10), V(2, 0)}, 3,
         Around(Flat(0, 11, C1), Flat(2, 0, C1), Flat(3, 0, C1), Flat(1, 11, C1)), 0, 2, false, ENV_PAGE},
        {"vertical line puts the upper point first", {Cmd(0x40, C1), V(4, 9), V(4, 1)}, 3,
         Around(Flat(4, 1, C1), Flat(4, 10, C1), Flat(5, 10, C1), Flat(5, 1, C1)), 0, 2, false, ENV_PAGE},
        {"semi flat polyline of three points", {Cmd(0x4A, C1), V(0, 0), V(0, 4), V(3, 4), TERM}, 5,
         Join(Around(Flat(0, 0, C1), Flat(0, 5, C1), Flat(1, 5, C1), Flat(1, 0, C1)),
              Around(Flat(0, 4, C1), Flat(4, 4, C1), Flat(4, 5, C1), Flat(0, 5, C1))),
         2, 2, false, ENV_PAGE},
        {"flat polyline of four points", {Cmd(0x4C, C1), V(0, 0), V(2, 0), V(2, 2), V(4, 2), TERM}, 6,
         Join(Join(Around(Flat(0, 0, C1), Flat(3, 0, C1), Flat(3, 1, C1), Flat(0, 1, C1)),
                   Around(Flat(2, 0, C1), Flat(2, 3, C1), Flat(3, 3, C1), Flat(3, 0, C1))),
              Around(Flat(2, 2, C1), Flat(5, 2, C1), Flat(5, 3, C1), Flat(2, 3, C1))),
         0, 2, false, ENV_PAGE},
        {"gouraud line swaps its colours with its points", {Cmd(0x50, RED), V(10, 0), BLUE, V(0, 2)}, 4,
         Around(Flat(0, 2, BLUE), Flat(11, 0, RED), Flat(11, 1, RED), Flat(0, 3, BLUE)), 0, 2, false, ENV_PAGE},
        {"semi gouraud line", {Cmd(0x52, RED), V(0, 0), BLUE, V(3, 0)}, 4,
         Around(Flat(0, 0, RED), Flat(4, 0, BLUE), Flat(4, 1, BLUE), Flat(0, 1, RED)), 2, 2, false, ENV_PAGE},
        {"gouraud polyline of three points is consumed only",
         {Cmd(0x5A, RED), V(0, 0), BLUE, V(3, 0), GREEN, V(3, 3), TERM}, 7, {}, -1, 0, false, ENV_PAGE},
        {"gouraud polyline of four points is consumed only",
         {Cmd(0x5C, RED), V(0, 0), BLUE, V(3, 0), GREEN, V(3, 3), RED, V(0, 3), TERM}, 9, {}, -1, 0, false, ENV_PAGE},
        {"rectangle", {Cmd(0x60, C1), V(20, 30), V(40, 50)}, 3,
         Around(Flat(20, 30, C1), Flat(20, 80, C1), Flat(60, 80, C1), Flat(60, 30, C1)), 0, 2, false, ENV_PAGE},
        {"semi rectangle", {Cmd(0x62, C1), V(0, 0), V(2, 2)}, 3,
         Around(Flat(0, 0, C1), Flat(0, 2, C1), Flat(2, 2, C1), Flat(2, 0, C1)), 2, 2, false, ENV_PAGE},
        {"sprite with u capped at 255", {Cmd(0x64, C1), V(0, 0), T(200, 10, 0x7FC0), V(64, 32)}, 4,
         Around(Tex(0, 0, 200, 10, ENV_PAGE, 0x7FC0, 0, C1), Tex(0, 32, 200, 42, ENV_PAGE, 0x7FC0, 0, C1),
                Tex(64, 32, 255, 42, ENV_PAGE, 0x7FC0, 0, C1), Tex(64, 0, 255, 10, ENV_PAGE, 0x7FC0, 0, C1)),
         0, 2, true, ENV_PAGE},
        {"semi sprite", {Cmd(0x66, C1), V(0, 0), T(0, 0, 1), V(1, 1)}, 4,
         Around(Tex(0, 0, 0, 0, ENV_PAGE, 1, 0, C1), Tex(0, 1, 0, 1, ENV_PAGE, 1, 0, C1),
                Tex(1, 1, 1, 1, ENV_PAGE, 1, 0, C1), Tex(1, 0, 1, 0, ENV_PAGE, 1, 0, C1)),
         2, 2, true, ENV_PAGE},
        {"1 x 1 rectangle", {Cmd(0x68, C1), V(3, 4)}, 2,
         Around(Flat(3, 4, C1), Flat(3, 5, C1), Flat(4, 5, C1), Flat(4, 4, C1)), 0, 2, false, ENV_PAGE},
        {"8 x 8 rectangle", {Cmd(0x70, C1), V(1, 1)}, 2,
         Around(Flat(1, 1, C1), Flat(1, 9, C1), Flat(9, 9, C1), Flat(9, 1, C1)), 0, 2, false, ENV_PAGE},
        {"16 x 16 rectangle", {Cmd(0x7A, C1), V(1, 1)}, 2,
         Around(Flat(1, 1, C1), Flat(1, 17, C1), Flat(17, 17, C1), Flat(17, 1, C1)), 2, 2, false, ENV_PAGE},
        {"8 x 8 sprite", {Cmd(0x74, C1), V(0, 0), T(8, 16, 0x20)}, 3,
         Around(Tex(0, 0, 8, 16, ENV_PAGE, 0x20, 0, C1), Tex(0, 8, 8, 24, ENV_PAGE, 0x20, 0, C1),
                Tex(8, 8, 16, 24, ENV_PAGE, 0x20, 0, C1), Tex(8, 0, 16, 16, ENV_PAGE, 0x20, 0, C1)),
         0, 2, true, ENV_PAGE},
        {"16 x 16 sprite", {Cmd(0x7C, C1), V(0, 0), T(0, 0, 0x20)}, 3,
         Around(Tex(0, 0, 0, 0, ENV_PAGE, 0x20, 0, C1), Tex(0, 16, 0, 16, ENV_PAGE, 0x20, 0, C1),
                Tex(16, 16, 16, 16, ENV_PAGE, 0x20, 0, C1), Tex(16, 0, 16, 0, ENV_PAGE, 0x20, 0, C1)),
         0, 2, true, ENV_PAGE},
        {"raw 16 x 16 sprite is grey", {Cmd(0x7D, C1), V(0, 0), T(0, 0, 0x20)}, 3,
         Around(Tex(0, 0, 0, 0, ENV_PAGE, 0x20, 0, GREY), Tex(0, 16, 0, 16, ENV_PAGE, 0x20, 0, GREY),
                Tex(16, 16, 16, 16, ENV_PAGE, 0x20, 0, GREY), Tex(16, 0, 16, 0, ENV_PAGE, 0x20, 0, GREY)),
         0, 2, true, ENV_PAGE},
        {"semi raw 16 x 16 sprite", {Cmd(0x7F, C1), V(0, 0), T(0, 0, 0x20)}, 3,
         Around(Tex(0, 0, 0, 0, ENV_PAGE, 0x20, 0, GREY), Tex(0, 16, 0, 16, ENV_PAGE, 0x20, 0, GREY),
                Tex(16, 16, 16, 16, ENV_PAGE, 0x20, 0, GREY), Tex(16, 0, 16, 0, ENV_PAGE, 0x20, 0, GREY)),
         2, 2, true, ENV_PAGE},
        {"no drawing", {0x00000000, 0, 0}, 3, {}, -1, 0, false, ENV_PAGE},
        {"video memory move", {0x01000000, 0x80000000, V(0, 0), V(64, 64), V(16, 16)}, 5, {}, -1, 0, false, ENV_PAGE},
        {"image load returns its tag's length", {0xA0000000, V(0, 0), V(2, 2), 0x00020001, 0x00040003, 0, 0}, 7, {},
         -1, 0, false, ENV_PAGE},
        {"host texture select", {0xB1000042, (32u << 16) | 64u}, 2, {}, -1, 0, false, ENV_PAGE},
        {"debug marker is consumed with both halves of its pointer", {0xB2000000, 0x12345678, 0x00007FFF}, 3, {}, -1,
         0, false, ENV_PAGE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this a row's vertices would follow those of the row before, and a primitive in
        // the same state would join the earlier split instead of opening split 1.
        GR_ResetDrawLists();
        // The host texture row leaves a texture selected, which would turn the textured primitives
        // of any row placed after it into host format.
        CustomTexture = {0, 0, 0};
        SetTableEnvironment();
        Recorded.samplings.clear();
        EXPECT_EQ(Parse(c.words), c.taken);
        // Must stop the test on a mismatch, because the loop below indexes VertexBuffer and the
        // expected list together. It also ends the remaining rows.
        ASSERT_EQ(VertexCount, c.verts.size());
        // A textured primitive tells the renderer the page and palette it
        // samples (before the walk's batches are drawn); nothing else does.
        if (c.textured) {
            ASSERT_EQ(Recorded.samplings.size(), 1u);
            // The first vertex can stand for the primitive, since its vertices all share one page
            // and palette.
            EXPECT_EQ(Recorded.samplings[0].first, c.verts[0].page);
            EXPECT_EQ(Recorded.samplings[0].second, c.verts[0].clut);
        } else {
            EXPECT_TRUE(Recorded.samplings.empty());
        }
        for (size_t i = 0; i < c.verts.size(); ++i) {
            EXPECT_EQ(Got(VertexBuffer[i]), c.verts[i]) << "vertex " << i;
            // Alpha is full even for semi-transparent primitives; the blending is carried by the
            // split's blend mode.
            EXPECT_EQ(VertexBuffer[i].a, 255);
            // The drawing offset is already added into x and y, so this field stays 0.
            EXPECT_EQ(VertexBuffer[i].offsetX, 0);
            // Only reserved[1] is checked: reserved[0] receives the split's blend mode by the time
            // the vertices are uploaded.
            EXPECT_EQ(VertexBuffer[i].reserved[1], 0);
        }
        // Checked before the rows without a split leave the loop, since a primitive that draws
        // nothing can still change the page.
        EXPECT_EQ(CurrentDrawEnv.texPage, c.pageAfter);
        if (c.blend < 0) {
            // No split was opened, so entry 1 does not belong to this row and must not be read.
            EXPECT_EQ(SplitCount, 0u);
            continue;
        }
        ASSERT_EQ(SplitCount, 1u);
        // Splits are numbered from 1, so SplitCount is also the index of the latest one.
        const RenderSplit& s = RenderSplits[1];
        EXPECT_EQ(s.blendMode, c.blend);
        EXPECT_EQ(s.format, c.format);
        // Untextured primitives are drawn with a white texture rather than with none, so a change
        // between textured and untextured is a change of split state.
        EXPECT_EQ(s.texture, c.textured ? STANDIN_VRAM_TEXTURE_A : STANDIN_WHITE_TEXTURE);
        EXPECT_EQ(s.firstVertex, 0u);
        // Stays 0 as long as SinglePrimitiveMode is off.
        EXPECT_EQ(s.stencilMode, 0);
        EXPECT_EQ(s.label, nullptr);
    }
}

TEST_F(PacketParserTest, DrawingOffsetOnlyWithDfe) {
    // Overrides the 1 from the table's environment, so the coordinates must arrive exactly as the
    // packet has them.
    CurrentDrawEnv.dfe = 0;
    EXPECT_EQ(Parse({Cmd(0x20, C1), V(1, 2), V(3, 4), V(-5, -6)}), 4u);
    EXPECT_EQ(VertexBuffer[0].x, 1);
    EXPECT_EQ(VertexBuffer[0].y, 2);
    // Each half of the screen word is read as signed 16 bits: 0xFFFB is -5, not 65531.
    EXPECT_EQ(VertexBuffer[2].x, -5);
    EXPECT_EQ(VertexBuffer[2].y, -6);
    // Offset (10, 260) against the display at (0, 240) adds (10, 20); the sum
    // wraps to 16 bits.
    CurrentDrawEnv.dfe = 1;
    CurrentDrawEnv.offsetX = 10;
    CurrentDrawEnv.offsetY = 260;
    // The lists are not reset in between, so this triangle occupies vertices 3 to 5.
    EXPECT_EQ(Parse({Cmd(0x20, C1), V(1, 2), V(32767, 0), V(-5, -6)}), 4u);
    EXPECT_EQ(VertexBuffer[3].x, 11);
    EXPECT_EQ(VertexBuffer[3].y, 22);
    // 32767 + 10 = 32777, which becomes -32759 in 16 bits.
    EXPECT_EQ(VertexBuffer[4].x, int16_t(32777 - 65536));
    EXPECT_EQ(VertexBuffer[5].y, 14);
}

// The low digit of a word's top byte selects the setting. One packet may carry several, and they
// are applied in turn.
TEST_F(PacketParserTest, EnvironmentWordsChangeTheDrawingEnvironment) {
    // Page 0x80 with dither, clip (0, 0) to (319, 240), offset (0, 0).
    EXPECT_EQ(Parse({0xE1000280, 0xE3000000, 0xE4000000 | (240u << 10) | 319u, 0xE5000000}), 4u);
    // 0x280 splits into page 0x80 and bit 9, which is the dither flag and is not kept in the page.
    EXPECT_EQ(CurrentDrawEnv.texPage, 0x80);
    EXPECT_EQ(CurrentDrawEnv.dither, 1);
    EXPECT_EQ(CurrentDrawEnv.dfe, 0);
    EXPECT_EQ(CurrentDrawEnv.clipX, 0);
    EXPECT_EQ(CurrentDrawEnv.clipY, 0);
    // The width is the plain difference of end and start, 319 - 0, with nothing added for the last
    // pixel.
    EXPECT_EQ(CurrentDrawEnv.clipW, 319);
    EXPECT_EQ(CurrentDrawEnv.clipH, 240);
    EXPECT_EQ(CurrentDrawEnv.offsetX, 0);
    EXPECT_EQ(CurrentDrawEnv.offsetY, 0);
    // Environment words alone add no vertices and open no split; a split follows only when a later
    // primitive finds the state changed.
    EXPECT_EQ(VertexCount, 0u);
    EXPECT_EQ(SplitCount, 0u);

    // Page keeps bits 0-8; dfe is bit 10; the window values are stored as they
    // come; the clip end is relative to the clip start; the offset is
    // unsigned; selectors 7-15 are looked at and skipped.
    EXPECT_EQ(Parse({0xE10007FF, 0xE2000000 | 3u | (5u << 5) | (7u << 10) | (9u << 15),
                     0xE3000000 | (16u << 10) | 32u, 0xE4000000 | (100u << 10) | 300u,
                     0xE5000000 | (2000u << 11) | 1000u, 0xE7123456, 0xEF000000}),
              7u);
    // 0x7FF has bits 0-10 set: nine of them are the page, bit 9 is dither and bit 10 is dfe.
    EXPECT_EQ(CurrentDrawEnv.texPage, 0x1FF);
    EXPECT_EQ(CurrentDrawEnv.dither, 1);
    EXPECT_EQ(CurrentDrawEnv.dfe, 1);
    EXPECT_EQ(CurrentDrawEnv.texWindowW, 3);
    EXPECT_EQ(CurrentDrawEnv.texWindowH, 5);
    EXPECT_EQ(CurrentDrawEnv.texWindowX, 7);
    EXPECT_EQ(CurrentDrawEnv.texWindowY, 9);
    EXPECT_EQ(CurrentDrawEnv.clipX, 32);
    EXPECT_EQ(CurrentDrawEnv.clipY, 16);
    // 300 - 32 = 268 across, and 100 - 16 = 84 down.
    EXPECT_EQ(CurrentDrawEnv.clipW, 268);
    EXPECT_EQ(CurrentDrawEnv.clipH, 84);
    EXPECT_EQ(CurrentDrawEnv.offsetX, 1000);
    // 2000 needs all 11 bits of its field, so reading the field as signed would give -48 here. The
    // 1000 in x would look the same either way.
    EXPECT_EQ(CurrentDrawEnv.offsetY, 2000);

    // The mask word is only logged.
    StartCapture();
    EXPECT_EQ(Parse({0xE6000003}), 1u);
    EXPECT_EQ(EndCapture(), "[Zer-I] Mask setting: e6000003\n");

    // Selector 0 ends the walk: the words before it count.
    EXPECT_EQ(Parse({0xE5000000 | 7u, 0x00000000, 0xE5000000 | 9u}), 1u);
    EXPECT_EQ(CurrentDrawEnv.offsetX, 7);

    // A first word with selector 0 is an error, printed as e0.
    StartCapture();
    // Returning 0 marks the error. The word behind the bad one is not applied either, so offsetX
    // is still 7 afterwards.
    EXPECT_EQ(Parse({0xE0000000, 0xE5000000 | 9u}), 0u);
    EXPECT_EQ(EndCapture(), "[Zer-I] [ParsePrimitive] - Unhandled zero length e0 primitive\n");
    EXPECT_EQ(CurrentDrawEnv.offsetX, 7);

    // A tag claiming more words than the buffer holds walks only those.
    std::vector<uint32_t> packet = {0x0AFFFFFF, 0xE5000000 | 11u, 0xE3000000 | 1u};
    // The tag claims 10 words but 2 follow it, and 2 is returned. A drawing command differs: it
    // returns its full length even when words are missing.
    EXPECT_EQ(ParsePrimitive(packet.data(), uint32_t(packet.size())), 2u);
    EXPECT_EQ(CurrentDrawEnv.offsetX, 11);
    EXPECT_EQ(CurrentDrawEnv.clipX, 1);
}

TEST_F(PacketParserTest, CodesOutsideTheTableAreLoggedErrors) {
    // Mostly codes next to valid ones, in hexadecimal. The raw bit is refused on untextured
    // rectangles (0x61, 0x69, 0x71) and on 0x65 and 0x75, although 0x7D and 0x7F are in the table
    // of valid commands.
    const uint32_t codes[] = {0x02, 0x0F, 0x10, 0x1F, 0x44, 0x47, 0x54, 0x57, 0x61, 0x63, 0x65, 0x69, 0x6C,
                              0x6F, 0x71, 0x75, 0x77, 0x79, 0x80, 0x9F, 0xB0, 0xB3, 0xBF, 0xC0, 0xDF, 0xF0, 0xFF};
    for (uint32_t code : codes) {
        // The trace prints the code in decimal, so 0x61 appears as 97 in a failure.
        SCOPED_TRACE(code);
        StartCapture();
        // Twelve words, as many as the longest drawing command in the table takes, so the refusal
        // comes from the code and not from a short packet.
        EXPECT_EQ(Parse({code << 24, V(0, 0), V(8, 8), V(0, 8), 0, 0, 0, 0, 0, 0, 0, 0}), 0u);
        char want[96];
        // The message names the command group, not the exact code: 0x6C is printed as 60, and 0x02
        // as 0.
        std::snprintf(want, sizeof want, "[Zer-I] [ParsePrimitive] - Unhandled zero length %x primitive\n",
                      code & 0xF0);
        EXPECT_EQ(EndCapture(), want);
        EXPECT_EQ(VertexCount, 0u);
        EXPECT_EQ(SplitCount, 0u);
    }
}

TEST_F(PacketParserTest, ShortPacketsReadMissingWordsAsZero) {
    // A gouraud textured quad with only its first three words in a buffer of
    // exactly that size: no read past it, the missing words count as 0.
    std::vector<uint32_t> packet = {0x0CFFFFFF, Cmd(0x3C, RED), V(4, 4), T(1, 1, 0x22)};
    // The result is the length the code calls for, not the 3 words that were there.
    EXPECT_EQ(ParsePrimitive(packet.data(), uint32_t(packet.size())), 12u);
    ASSERT_EQ(VertexCount, 6u);
    EXPECT_EQ(VertexBuffer[0].x, 4 + OX);
    EXPECT_EQ(VertexBuffer[1].x, OX);  // P1 read as (0, 0)
    // The page comes from P1's texture word, which is missing and so reads as 0.
    EXPECT_EQ(VertexBuffer[1].page, 0);
    // A tag alone, or nothing at all, reads as code 0.
    std::vector<uint32_t> tagOnly = {0x00FFFFFF};
    // Code 0 takes 3 words whatever the packet holds, as in the table's row that draws nothing.
    EXPECT_EQ(ParsePrimitive(tagOnly.data(), 1), 3u);
    EXPECT_EQ(ParsePrimitive(nullptr, 0), 3u);
    // A null pointer counts as an empty packet even when a size is claimed, so the size alone must
    // not lead to a read.
    EXPECT_EQ(ParsePrimitive(nullptr, 0x1000), 3u);
}

TEST_F(PacketParserTest, HostTextureAndDebugMarker) {
    // The low part of the first word names the texture; the second has the width in its low half
    // and the height in its high half. The upper bits of each half are dropped: 0xF040 gives 0x40.
    EXPECT_EQ(Parse({0xB1000042, (0xF020u << 16) | 0xF040u}), 2u);
    EXPECT_EQ(CustomTexture.name, 0x42u);
    EXPECT_EQ(CustomTexture.width, 0x40);
    EXPECT_EQ(CustomTexture.height, 0x20);
    // A textured primitive now draws with the host texture in format 3; the
    // split carries its size in the texture window.
    EXPECT_EQ(Parse({Cmd(0x64, C1), V(0, 0), T(0, 0, 0), V(4, 4)}), 4u);
    ASSERT_EQ(SplitCount, 1u);
    // The page alone would give format 2, so this shows that the host texture takes precedence
    // over it.
    EXPECT_EQ(RenderSplits[1].format, SPLIT_FORMAT_HOST);
    EXPECT_EQ(RenderSplits[1].texture, 0x42u);
    EXPECT_EQ(RenderSplits[1].drawEnv.texWindowW, 0x40);
    EXPECT_EQ(RenderSplits[1].drawEnv.texWindowH, 0x20);
    // An untextured one keeps the page's format and the white texture.
    EXPECT_EQ(Parse({Cmd(0x60, C1), V(0, 0), V(4, 4)}), 3u);
    ASSERT_EQ(SplitCount, 2u);
    EXPECT_EQ(RenderSplits[2].format, 2);
    EXPECT_EQ(RenderSplits[2].texture, STANDIN_WHITE_TEXTURE);
    // The debug marker's words never become a label.
    EXPECT_EQ(Parse({0xB2000000, 0xDEADBEEF, 0x00007FFF}), 3u);
    EXPECT_EQ(DebugMarker, nullptr);
    EXPECT_EQ(Parse({Cmd(0x20, C1), V(0, 0), V(1, 0), V(0, 1)}), 4u);
    EXPECT_EQ(SplitCount, 2u);  // same state as the rectangle: no new split
    EXPECT_EQ(RenderSplits[2].label, nullptr);
}
}  // namespace
