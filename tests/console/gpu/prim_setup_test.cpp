// The primitive initialisers and packet bit helpers against the console GPU
// packet format: length byte 3, code byte 7, polyline terminators.
#include "console/gpu/prim_setup.h"

#include "tests/support/guest_fixture.h"

namespace {
struct PrimSetupTest : GuestFixture {};

struct InitCase {
    HostFunction fn;
    uint8_t length, code;
    int terminatorByte;  // -1 none
    int zeroBytes[2];
};

TEST_F(PrimSetupTest, EveryInitialiserWritesItsLengthAndCodeAndNothingElse) {
    const InitCase cases[] = {
        {PrimInitF3, 4, 0x20, -1, {-1, -1}},       {PrimInitFT3, 7, 0x24, -1, {-1, -1}},
        {PrimInitG3, 6, 0x30, -1, {-1, -1}},       {PrimInitGT3, 9, 0x34, -1, {-1, -1}},
        {PrimInitF4, 5, 0x28, -1, {-1, -1}},       {PrimInitFT4, 9, 0x2C, -1, {-1, -1}},
        {PrimInitG4, 8, 0x38, -1, {-1, -1}},       {PrimInitGT4, 12, 0x3C, -1, {-1, -1}},
        {PrimInitSprite8, 3, 0x74, -1, {-1, -1}},  {PrimInitSprite16, 3, 0x7C, -1, {-1, -1}},
        {PrimInitSprite, 4, 0x64, -1, {-1, -1}},   {PrimInitTile1, 2, 0x68, -1, {-1, -1}},
        {PrimInitTile8, 2, 0x70, -1, {-1, -1}},    {PrimInitTile16, 2, 0x78, -1, {-1, -1}},
        {PrimInitTile, 3, 0x60, -1, {-1, -1}},     {PrimInitLineF2, 3, 0x40, -1, {-1, -1}},
        {PrimInitLineG2, 4, 0x50, -1, {-1, -1}},   {PrimInitLineF3, 5, 0x48, 20, {-1, -1}},
        {PrimInitLineG3, 7, 0x58, 28, {23, -1}},   {PrimInitLineF4, 6, 0x4C, 24, {-1, -1}},
        {PrimInitLineG4, 9, 0x5C, 36, {23, 31}},
    };
    const uint32_t p = 0x80100000;
    for (const auto& c : cases) {
        for (uint32_t i = 0; i < 64; ++i) W8(p + i, uint8_t(0xA5 ^ i));
        cpu[V0] = 0x12345678;
        Args(p);
        Call(c.fn);
        EXPECT_EQ(Result(), 0x12345678u) << "v0 is left as it was";
        for (uint32_t i = 0; i < 64; ++i) {
            uint8_t want = uint8_t(0xA5 ^ i);
            if (i == 3) want = c.length;
            if (i == 7) want = c.code;
            if (c.terminatorByte >= 0 && i >= uint32_t(c.terminatorByte) && i < uint32_t(c.terminatorByte) + 4) want = 0x55;
            if (int(i) == c.zeroBytes[0] || int(i) == c.zeroBytes[1]) want = 0;
            EXPECT_EQ(R8(p + i), want) << "code " << int(c.code) << " byte " << i;
        }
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
}  // namespace
