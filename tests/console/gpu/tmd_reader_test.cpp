/*
 * Decodes model primitives built by the TMD writer and compares the records and results of the
 * guest routines with the writer's own values. The tests put bytes into guest RAM at MODEL, pass
 * addresses through Args and read the answers back at REC. They cover the decode of one primitive,
 * the parse of a model's head, and the reader that walks an object. The reader keeps its position
 * and remaining count in guest RAM, so TmdReader_Open has to come before TmdReader_Next.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "console/gpu/tmd_reader.h"
#include "tests/support/guest_fixture.h"
#include "tools/lib/tmd_writer.h"

namespace {

constexpr uint32_t MODEL = 0x80120000;
constexpr uint32_t REC = 0x80110000;

// Corners and fields get different values, so a decoder that swaps two of them fails the
// comparison. The fourth vertex and normal index stay 0 unless the quad bit 0x08000000 is set.
tools::TmdPolygon SamplePolygon(uint32_t header) {
    tools::TmdPolygon p;
    p.header = header;
    p.vertex = {1, 2, 3, 0};
    p.normal = {4, 5, 6, 0};
    if (header & 0x08000000) {
        p.vertex[3] = 7;
        p.normal[3] = 8;
    }
    p.colour = {0x102030, 0x405060, 0x708090, 0xA0B0C0};
    p.u = {10, 20, 30, 40};
    p.v = {11, 21, 31, 41};
    p.tpage = 0x1234;
    p.clut = 0x7ABC;
    return p;
}

struct TmdTest : GuestFixture {};

TEST_F(TmdTest, EveryPublishedKindDecodesIntoTheFlatRecord) {
    for (uint32_t header : tools::TmdPublishedHeaders()) {
        SCOPED_TRACE(testing::Message() << std::hex << header);
        tools::TmdPolygon p = SamplePolygon(header);
        std::vector<uint32_t> words = tools::EncodeTmdPolygon(p);
        std::vector<uint8_t> bytes;
        // The header goes first, low byte first as guest RAM holds it. The shift is by 8 * i,
        // since * binds tighter than >>.
        for (uint32_t w : std::vector<uint32_t>{header}) for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(w >> 8 * i));
        for (uint32_t w : words) for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(w >> 8 * i));
        // Filling the record with 0xEE keeps a field the decode skips from passing on leftovers of
        // the previous kind.
        Ram_Fill(ram, REC, 0xEE, TMD_INFO_SIZE);
        WriteBytes(MODEL, bytes);
        Args(MODEL, REC);
        Call(DecodeTmdPrimitive);
        // The header's second byte counts the words after it, so 0x2D010709 gives 4 + 4 * 7 = 32
        // bytes, the step to the next primitive.
        EXPECT_EQ(Result(), 4 + 4 * ((header >> 8) & 0xFF));
        EXPECT_EQ(Result(), bytes.size());
        EXPECT_EQ(R32(REC + TMD_INFO_HEADER), header);

        uint32_t mode = header >> 24;
        // The top byte picks the shape, and bit 0 of the flag byte below it turns lighting off:
        // 0x2D with flag 1 is an unlit, textured, flat quad.
        bool quad = mode & 8, textured = mode & 4, gouraud = mode & 0x10, lit = ((header >> 16) & 1) == 0;
        int corners = quad ? 4 : 3;
        for (int c = 0; c < corners; ++c) {
            EXPECT_EQ(R16(REC + TMD_INFO_VERTEX_INDICES + 2 * c), p.vertex[c]) << "vertex " << c;
            if (lit) {
                // A flat primitive has one normal, expected in the slot of each corner.
                EXPECT_EQ(R16(REC + TMD_INFO_NORMAL_INDICES + 2 * c), gouraud ? p.normal[c] : p.normal[0]);
            }
        }
        if (textured) {
            EXPECT_EQ(R16(REC + TMD_INFO_TPAGE), p.tpage);
            EXPECT_EQ(R16(REC + TMD_INFO_CLUT), p.clut);
            for (int c = 0; c < corners; ++c) {
                EXPECT_EQ(R8(REC + TMD_INFO_UV + 2 * c), p.u[c]);
                EXPECT_EQ(R8(REC + TMD_INFO_UV + 2 * c + 1), p.v[c]);
            }
        }
        if (!(lit && textured)) {
            for (int c = 0; c < 4; ++c) {
                // An unlit gouraud kind is expected to give a colour per corner, with a triangle's
                // spare fourth slot repeating colour 0. The other kinds checked here spread colour
                // 0 over all four slots. Lit textured kinds carry no colour, so they are left out.
                uint32_t want = (!lit && gouraud) ? p.colour[c < corners ? c : 0] : p.colour[0];
                EXPECT_EQ(R32(REC + TMD_INFO_COLOURS + 4 * c) & 0xFFFFFF, want) << "colour " << c;
            }
        }
        // The semi-transparency bit of the mode does not change the kind.
        W32(MODEL, header | 0x02000000);
        Args(MODEL, REC);
        Call(DecodeTmdPrimitive);
        EXPECT_EQ(Result(), bytes.size());
    }
}

TEST_F(TmdTest, TheFlatTexturedQuadInFull) {
    // The 32-byte kind byte for byte as the format lays it out.
    const std::vector<uint8_t> prim = {0x09, 0x07, 0x01, 0x2D,  10, 11, 0xBC, 0x7A, 20, 21, 0x34, 0x12,
                                       30,   31,   0,    0,     40, 41, 0,    0,    0x30, 0x20, 0x10, 0,
                                       1,    0,    2,    0,     3,  0,  7,    0};
    // The writer is held to the hand-written bytes first, so the decode below is checked against
    // data that does not depend on the writer.
    std::vector<uint32_t> words = tools::EncodeTmdPolygon(SamplePolygon(0x2D010709));
    for (size_t i = 0; i < words.size(); ++i)
        for (int b = 0; b < 4; ++b) EXPECT_EQ(prim[4 + 4 * i + b], uint8_t(words[i] >> 8 * b)) << "byte " << 4 + 4 * i + b;
    WriteBytes(MODEL, prim);
    Args(MODEL, REC);
    Call(DecodeTmdPrimitive);
    EXPECT_EQ(Result(), 32u);
    // The packet has the CLUT word at byte 6 and the texture page word at byte 10; the record
    // keeps them the other way round, the page at 20 and the CLUT at 22.
    EXPECT_EQ(R16(REC + 20), 0x1234u);
    EXPECT_EQ(R16(REC + 22), 0x7ABCu);
    EXPECT_EQ(ReadBytes(REC + 24, 8), (std::vector<uint8_t>{10, 11, 20, 21, 30, 31, 40, 41}));
    for (int c = 0; c < 4; ++c) EXPECT_EQ(R32(REC + 4 + 4 * c), 0x102030u);
    EXPECT_EQ(ReadBytes(REC + 104, 8), (std::vector<uint8_t>{1, 0, 2, 0, 3, 0, 7, 0}));
}

TEST_F(TmdTest, AnUnknownHeaderIsNegative) {
    W32(MODEL, 0x12345678);
    Args(MODEL, REC);
    Call(DecodeTmdPrimitive);
    EXPECT_LT(int32_t(Result()), 0);
    // Even a refused primitive leaves its header word in the record.
    EXPECT_EQ(R32(REC), 0x12345678u);
}

TEST_F(TmdTest, TheReaderWalksAnObjectAndFetchesItsVertices) {
    tools::TmdObject first;
    first.vertices = {{1, 2, 3}};
    first.polygons = {SamplePolygon(0x21010304)};
    // This object has a single vertex, so the sample's indices 1, 2 and 3 would lie outside its
    // array.
    first.polygons[0].vertex = {0, 0, 0, 0};
    tools::TmdObject second;
    second.vertices = {{10, 20, 30}, {-1, -2, -3}, {100, 200, 300}, {7, 8, 9}};
    second.normals = {{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}};
    tools::TmdPolygon g3 = SamplePolygon(0x30000406);
    g3.vertex = {3, 2, 1, 0};
    g3.normal = {0, 1, 2, 0};
    tools::TmdPolygon f4 = SamplePolygon(0x29010305);
    f4.vertex = {0, 1, 2, 3};
    second.polygons = {g3, f4};
    std::vector<uint8_t> tmd = tools::BuildTmd({first, second});
    WriteBytes(MODEL, tmd);

    // The header parse straight: arrays of object 1.
    Args(MODEL, 1, 0x80100000, 0x80100004);
    // The fifth argument goes on the stack: the address that receives the normal array.
    StackArg(0, 0x80100008);
    Call(TmdParseHeader);
    EXPECT_EQ(Result(), 2u);
    // Skips the 12-byte head and the 28-byte record of object 0. Offsets inside a record count
    // from the end of the head, which is why 12 is added to them as well.
    uint32_t obj = MODEL + 12 + 28;
    EXPECT_EQ(R32(0x80100000), MODEL + 12 + R32(obj + 16));
    EXPECT_EQ(R32(0x80100004), MODEL + 12 + R32(obj + 0));
    EXPECT_EQ(R32(0x80100008), MODEL + 12 + R32(obj + 8));

    Args(MODEL, 1);
    Call(TmdReader_Open);
    EXPECT_EQ(Result(), 2u);
    EXPECT_EQ(R32(TMD_READER_COUNT), 2u);

    Args(REC);
    Call(TmdReader_Next);
    EXPECT_EQ(Result(), REC);
    EXPECT_EQ(R32(REC + TMD_INFO_VERTEX_ARRAY), R32(0x80100004));
    EXPECT_EQ(R32(REC + TMD_INFO_NORMAL_ARRAY), R32(0x80100008));
    // Vertex 3 first: (7, 8, 9); normal 0: (4096, 0, 0).
    EXPECT_EQ(int16_t(R16(REC + TMD_INFO_VERTICES)), 7);
    EXPECT_EQ(int16_t(R16(REC + TMD_INFO_VERTICES + 4)), 9);
    // Fetched vertices are 8 bytes apart with x, y, z at +0, +2, +4. Corner 1 is vertex 2, whose y
    // is 200, and corner 2 is vertex 1, whose x is -1.
    EXPECT_EQ(int16_t(R16(REC + TMD_INFO_VERTICES + 8 + 2)), 200);
    EXPECT_EQ(int16_t(R16(REC + TMD_INFO_VERTICES + 16)), -1);
    EXPECT_EQ(int16_t(R16(REC + TMD_INFO_NORMALS)), 4096);
    EXPECT_EQ(int16_t(R16(REC + TMD_INFO_NORMALS + 16 + 4)), 4096);

    EXPECT_EQ(R32(TMD_READER_COUNT), 1u);
    Args(REC);
    Call(TmdReader_Next);
    EXPECT_EQ(Result(), REC);
    EXPECT_EQ(R32(REC), 0x29010305u);
    EXPECT_EQ(int16_t(R16(REC + TMD_INFO_VERTICES + 24 + 2)), 8);
    EXPECT_EQ(R32(TMD_READER_COUNT), 0u);

    // The object's count ends the walk.
    Args(REC);
    Call(TmdReader_Next);
    EXPECT_EQ(Result(), 0u);
}

TEST_F(TmdTest, CountsFromTheModelAreBounded) {
    tools::TmdObject o;
    o.vertices = {{1, 2, 3}};
    o.polygons = {SamplePolygon(0x21010304)};
    std::vector<uint8_t> tmd = tools::BuildTmd({o});
    WriteBytes(MODEL, tmd);
    // An object index past the head's object count reads no record: 1 for
    // a model of one object.
    for (uint32_t index : {5u, 1u}) {
        Args(MODEL, index);
        Call(TmdReader_Open);
        EXPECT_EQ(Result(), 0u) << index;
    }
    // A primitive count larger than RAM could hold is cut.
    W32(MODEL + 12 + 20, 0xFFFFFFFF);
    Args(MODEL, 0);
    Call(TmdReader_Open);
    // A primitive takes at least its 4-byte header, so no more than RAM_SIZE / 4 can fit.
    EXPECT_LE(Result(), RAM_SIZE / 4);
    // An unknown primitive stops the walk without advancing.
    W32(R32(TMD_READER_NEXT), 0xDEADBEEF);
    uint32_t next = R32(TMD_READER_NEXT);
    Args(REC);
    Call(TmdReader_Next);
    EXPECT_EQ(Result(), 0u);
    EXPECT_EQ(R32(TMD_READER_NEXT), next);
}


// The decode stays inside the 120-byte record, for every kind.
TEST_F(TmdTest, TheDecodeWritesNothingPastTheRecord) {
    for (uint32_t header : tools::TmdPublishedHeaders()) {
        SCOPED_TRACE(testing::Message() << std::hex << header);
        std::vector<uint32_t> words = tools::EncodeTmdPolygon(SamplePolygon(header));
        W32(MODEL, header);
        for (size_t i = 0; i < words.size(); ++i) W32(MODEL + 4 + 4 * uint32_t(i), words[i]);
        // The fill covers the 120 record bytes and 8 guard bytes after them, which have to keep
        // their 0xEE.
        Ram_Fill(ram, REC, 0xEE, 128);
        Args(MODEL, REC);
        Call(DecodeTmdPrimitive);
        EXPECT_EQ(ReadBytes(REC + 120, 8), std::vector<uint8_t>(8, 0xEE));
    }
}

// At GPU debug level 2 the header parse prints the head words (identifier,
// flags, object count) and the object's three arrays with their counts,
// and the decode prints the kind's name; below level 2 nothing. The
// reader's opener gives the count over whatever v0 held.
TEST_F(TmdTest, TheDebugLevelTwoTraceAndTheOpenersResult) {
    tools::TmdObject o;
    o.vertices = {{1, 2, 3}, {4, 5, 6}};
    // Two vertices, three normals and one primitive: swapped counts in the trace would show.
    o.normals = {{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}};
    o.polygons = {SamplePolygon(0x21010304)};
    o.polygons[0].vertex = {0, 1, 0, 0};
    WriteBytes(MODEL, tools::BuildTmd({o}));
    W32(MODEL + 4, 0);
    const uint32_t obj = MODEL + 12;
    for (uint8_t level : {1, 2}) {
        W8(0x800761A2, level);
        cpu[V0] = 0x5A5A5A5A;
        Args(MODEL, 0);
        std::string out = CallCapture(TmdReader_Open);
        EXPECT_EQ(Result(), 1u);
        if (level < 2) {
            EXPECT_EQ(out, "");
            continue;
        }
        // The game's printf: hexadecimal upper case, widths skipped.
        char want[4][64];
        std::snprintf(want[0], 64, "flags=%X nobj=1", R32(MODEL + 4));
        // The trace is expected to show the array offsets as the object record holds them, not the
        // addresses resolved from them.
        std::snprintf(want[1], 64, "vert=%X nvert=2", R32(obj));
        std::snprintf(want[2], 64, "norm=%X nnorm=3", R32(obj + 8));
        std::snprintf(want[3], 64, "prim=%X nprim=1", R32(obj + 16));
        for (const char* w : want) EXPECT_NE(out.find(w), std::string::npos) << w << " in " << out;
        Args(REC);
        out = CallCapture(TmdReader_Next);
        EXPECT_EQ(Result(), REC);
        EXPECT_NE(out.find("[GAME] "), std::string::npos) << out;
    }
    W8(0x800761A2, 0);
}
}  // namespace
