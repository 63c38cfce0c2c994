// The primitive initialisers and packet bit helpers against the console GPU
// packet format: length byte 3 (as the packet parser counts the words),
// code byte 7, polyline terminators.
#include "console/gpu/prim_setup.h"

#include <string>
#include <vector>

#include "platform/gpu/draw_splits.h"
#include "platform/gpu/packet_parser.h"
#include "tests/support/guest_fixture.h"

namespace {
struct PrimSetupTest : GuestFixture {};

struct InitCase {
    HostFunction fn;
    uint8_t code;        // the command code of the console GPU's format
    int terminatorByte;  // -1 none
    int zeroBytes[2];
};

// The length byte each initialiser writes is checked against the packet
// parser's own word count for the packet it made, not against a second copy
// of the initialisers' table.
TEST_F(PrimSetupTest, EveryInitialiserWritesTheLengthTheParserTakesAndItsCode) {
    const InitCase cases[] = {
        {PrimInitF3, 0x20, -1, {-1, -1}},      {PrimInitFT3, 0x24, -1, {-1, -1}},
        {PrimInitG3, 0x30, -1, {-1, -1}},      {PrimInitGT3, 0x34, -1, {-1, -1}},
        {PrimInitF4, 0x28, -1, {-1, -1}},      {PrimInitFT4, 0x2C, -1, {-1, -1}},
        {PrimInitG4, 0x38, -1, {-1, -1}},      {PrimInitGT4, 0x3C, -1, {-1, -1}},
        {PrimInitSprite8, 0x74, -1, {-1, -1}}, {PrimInitSprite16, 0x7C, -1, {-1, -1}},
        {PrimInitSprite, 0x64, -1, {-1, -1}},  {PrimInitTile1, 0x68, -1, {-1, -1}},
        {PrimInitTile8, 0x70, -1, {-1, -1}},   {PrimInitTile16, 0x78, -1, {-1, -1}},
        {PrimInitTile, 0x60, -1, {-1, -1}},    {PrimInitLineF2, 0x40, -1, {-1, -1}},
        {PrimInitLineG2, 0x50, -1, {-1, -1}},  {PrimInitLineF3, 0x48, 20, {-1, -1}},
        {PrimInitLineG3, 0x58, 28, {23, -1}},  {PrimInitLineF4, 0x4C, 24, {-1, -1}},
        {PrimInitLineG4, 0x5C, 36, {23, 31}},
    };
    const uint32_t p = 0x80100000;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << int(c.code));
        for (uint32_t i = 0; i < 64; ++i) W8(p + i, uint8_t(0xA5 ^ i));
        cpu[V0] = 0x12345678;
        Args(p);
        Call(c.fn);
        EXPECT_EQ(Result(), 0x12345678u) << "v0 is left as it was";
        const uint8_t length = R8(p + 3);
        for (uint32_t i = 0; i < 64; ++i) {
            uint8_t want = uint8_t(0xA5 ^ i);
            if (i == 3) want = length;
            if (i == 7) want = c.code;
            if (c.terminatorByte >= 0 && i >= uint32_t(c.terminatorByte) && i < uint32_t(c.terminatorByte) + 4) want = 0x55;
            if (int(i) == c.zeroBytes[0] || int(i) == c.zeroBytes[1]) want = 0;
            EXPECT_EQ(R8(p + i), want) << "byte " << i;
        }
        // The packet as the initialiser left it, vertices zeroed so the
        // parser draws nothing of note; polylines keep their terminator.
        std::vector<uint32_t> packet(16, 0);
        packet[0] = R32(p);
        packet[1] = R32(p + 4) & 0xFF000000u;
        if (c.terminatorByte >= 0) packet[size_t(c.terminatorByte) / 4] = 0x55555555u;
        GR_ResetDrawLists();
        EXPECT_EQ(ParsePrimitive(packet.data(), uint32_t(packet.size())), length);
        GR_ResetDrawLists();
    }
}

TEST_F(PrimSetupTest, SemiTransAndRawBitsChangeOnlyTheirBit) {
    const uint32_t p = 0x80100100;
    W32(p + 4, 0x2E123456);
    Args(p, 0);
    Call(SetSemiTransBit);
    EXPECT_EQ(R8(p + 7), 0x2C);
    EXPECT_EQ(Result(), 0x2Cu);
    Args(p, 7);
    Call(SetSemiTransBit);
    EXPECT_EQ(R8(p + 7), 0x2E);
    Args(p, 1);
    Call(SetRawTextureBit);
    EXPECT_EQ(R8(p + 7), 0x2F);
    Args(p, 0);
    Call(SetRawTextureBit);
    EXPECT_EQ(R32(p + 4), 0x2E123456u);
}

TEST_F(PrimSetupTest, ByteFillStopsAtTheEndOfRamAndIgnoresANegativeCount) {
    W32(0x80100200, 0);
    Args(0x80100200, 0x1AB, 3);
    Call(ByteFill);
    EXPECT_EQ(R32(0x80100200), 0x00ABABABu);
    EXPECT_EQ(Result(), 0xFFFFFFFFu);
    W8(0x80000000, 0x11);
    Args(0x801FFFFE, 0x77, 100);  // runs into the end of RAM: cut there, no wrap
    Call(ByteFill);
    EXPECT_EQ(R8(0x801FFFFF), 0x77);
    EXPECT_EQ(R8(0x80000000), 0x11);
    Args(0x80100300, 0x66, 0xFFFFFFFF);
    W8(0x80100300, 0);
    Call(ByteFill);
    EXPECT_EQ(R8(0x80100300), 0);
}

// The library's BIOS stubs go out through the A vector with their number
// in t1: A(2Ah) copies a2 bytes from a1 to a0 and answers a0; A(49h) is
// not one the host BIOS serves, and it says so.
TEST_F(PrimSetupTest, TheBiosStubsCallTheirFunctions) {
    WriteBytes(0x80100000, {1, 2, 3, 4, 5});
    Ram_Fill(ram, 0x80100100, 0xEE, 8);
    cpu[T1] = 0;
    cpu[V0] = 0;
    Args(0x80100100, 0x80100000, 4);
    Call(BiosStub_A2A);
    EXPECT_EQ(ReadBytes(0x80100100, 5), (std::vector<uint8_t>{1, 2, 3, 4, 0xEE}));
    EXPECT_EQ(Result(), 0x80100100u);
    cpu[T1] = 0;
    std::string out = CallCapture(BiosStub_A49);
    EXPECT_NE(out.find("A-function: 0x49"), std::string::npos) << out;
}
}  // namespace
