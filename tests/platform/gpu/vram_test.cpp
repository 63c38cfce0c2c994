// Video memory: fills, writes, moves and reads at and across the edges, the
// colour conversions, the dirty flags, upload and read-back.
#include <cstring>
#include <vector>

#include "platform/gpu/packet_parser.h"
#include "tests/platform/gpu/render_stand_ins.h"

namespace {
struct VramTest : GpuFixture {
    static uint16_t Px(int x, int y) { return VRAM[size_t(y) * VRAM_WIDTH + size_t(x)]; }
    static void SetPx(int x, int y, uint16_t v) { VRAM[size_t(y) * VRAM_WIDTH + size_t(x)] = v; }
    // Number of pixels that are not 0.
    static int CountNonZero() {
        int n = 0;
        for (size_t i = 0; i < VRAM_PIXELS; ++i) n += VRAM[i] != 0;
        return n;
    }
};

TEST_F(VramTest, FillPacksTheTopFiveBitsOfEachComponent) {
    struct Case {
        uint8_t r, g, b;
        uint16_t want;
    };
    const Case cases[] = {{255, 255, 255, 0x7FFF}, {8, 16, 24, 0x0C41}, {7, 7, 7, 0x0000}, {0, 0, 255, 0x7C00},
                          {255, 0, 0, 0x001F}};
    for (const auto& c : cases) {
        GR_VramFill(10, 20, 2, 1, c.r, c.g, c.b);
        EXPECT_EQ(Px(10, 20), c.want) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_EQ(Px(11, 20), c.want);
        EXPECT_EQ(Px(12, 20), 0);
    }
}

TEST_F(VramTest, FillIsCutAtEveryEdge) {
    // Past the right and bottom edges.
    GR_VramFill(1000, 500, 100, 100, 255, 255, 255);
    EXPECT_EQ(Px(1000, 500), 0x7FFF);
    EXPECT_EQ(Px(1023, 511), 0x7FFF);
    EXPECT_EQ(Px(999, 500), 0);
    EXPECT_EQ(Px(1000, 499), 0);
    EXPECT_EQ(Px(0, 0), 0);  // nothing wrapped
    EXPECT_EQ(CountNonZero(), 24 * 12);
    std::memset(VRAM, 0, sizeof(VRAM));
    // Before the left and top edges: only the part inside is filled.
    GR_VramFill(-10, -5, 20, 10, 255, 255, 255);
    EXPECT_EQ(Px(0, 0), 0x7FFF);
    EXPECT_EQ(Px(9, 4), 0x7FFF);
    EXPECT_EQ(Px(10, 4), 0);
    EXPECT_EQ(Px(9, 5), 0);
    EXPECT_EQ(CountNonZero(), 10 * 5);
    std::memset(VRAM, 0, sizeof(VRAM));
    // Wholly outside, or with sizes that overflow an int sum: nothing.
    GR_VramFill(1024, 0, 10, 10, 255, 255, 255);
    GR_VramFill(0, 512, 10, 10, 255, 255, 255);
    GR_VramFill(-100, 0, 50, 10, 255, 255, 255);
    GR_VramFill(0x7FFFFFF0, 0x7FFFFFF0, 0x7FFFFFFF, 0x7FFFFFFF, 255, 255, 255);
    GR_VramFill(5, 5, 0, 10, 255, 255, 255);
    EXPECT_EQ(CountNonZero(), 0);
}

TEST_F(VramTest, DirtyFlagsFollowWhatChanged) {
    GR_VramFill(0, 0, 1, 1, 1, 1, 1);
    EXPECT_TRUE(VramDirty);
    EXPECT_FALSE(FramebufferDirty);
    VramDirty = false;
    const uint16_t src[4] = {1, 2, 3, 4};
    GR_VramWrite(src, 0, 0, 2, 2, 100, 100);
    EXPECT_TRUE(VramDirty);
    EXPECT_FALSE(FramebufferDirty);  // a write from RAM: only VRAM changed
    VramDirty = false;
    GR_VramWrite(nullptr, 100, 100, 2, 2, 200, 200);
    EXPECT_TRUE(VramDirty);
    EXPECT_TRUE(FramebufferDirty);  // a move also changes the picture
    VramDirty = FramebufferDirty = false;
    const VramRect r = {4, 4, 2, 2};
    EXPECT_EQ(GR_VramClear(r, 8, 16, 24), 0);
    EXPECT_TRUE(VramDirty);
    EXPECT_TRUE(FramebufferDirty);
    EXPECT_EQ(Px(5, 5), 0x0C41);
    EXPECT_EQ(Recorded.clears, 1);
    EXPECT_EQ(Recorded.clearColour[0], 8);
    EXPECT_EQ(Recorded.clearColour[1], 16);
    EXPECT_EQ(Recorded.clearColour[2], 24);
    VramDirty = FramebufferDirty = false;
    uint16_t out[4] = {};
    GR_VramRead(r, out);
    EXPECT_FALSE(VramDirty);  // reading changes nothing
}

TEST_F(VramTest, WriteWrapsAtTheEdgesOfVideoMemory) {
    // A 4 x 2 image at (1022, 511): columns wrap to 0, the second row to 0.
    const uint16_t src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    GR_VramWrite(src, 0, 0, 4, 2, 1022, 511);
    EXPECT_EQ(Px(1022, 511), 1);
    EXPECT_EQ(Px(1023, 511), 2);
    EXPECT_EQ(Px(0, 511), 3);
    EXPECT_EQ(Px(1, 511), 4);
    EXPECT_EQ(Px(1022, 0), 5);
    EXPECT_EQ(Px(1023, 0), 6);
    EXPECT_EQ(Px(0, 0), 7);
    EXPECT_EQ(Px(1, 0), 8);
    EXPECT_EQ(CountNonZero(), 8);
    // A source start inside the packed image; the row runs past the source's
    // end, so only its three remaining pixels are taken.
    std::memset(VRAM, 0, sizeof(VRAM));
    GR_VramWrite(src, 1, 1, 4, 1, 0, 0, 8);
    EXPECT_EQ(Px(0, 0), 6);
    EXPECT_EQ(Px(2, 0), 8);
    EXPECT_EQ(Px(3, 0), 0);
}

TEST_F(VramTest, WriteReadsOnlyThePixelsTheSourceHolds) {
    // Exactly 5 pixels on the heap, so the sanitizer sees any overread.
    std::vector<uint16_t> src = {11, 12, 13, 14, 15};
    GR_VramWrite(src.data(), 0, 0, 4, 4, 10, 10, src.size());
    EXPECT_EQ(Px(10, 10), 11);
    EXPECT_EQ(Px(13, 10), 14);
    EXPECT_EQ(Px(10, 11), 15);
    EXPECT_EQ(Px(11, 11), 0);
    EXPECT_EQ(CountNonZero(), 5);
    // A huge rectangle copies at most one VRAM's worth of its source.
    std::vector<uint16_t> big(size_t(2048) * 600, 0x1111);
    GR_VramWrite(big.data(), 0, 0, 2048, 600, 0, 0, big.size());
    EXPECT_EQ(CountNonZero(), int(VRAM_PIXELS));
}

TEST_F(VramTest, MoveWrapsAndCopiesOverlappingRowsAsBlocks) {
    // Row 5 holds 1, 2, 3, 4 at 1020..1023 and 5..8 at 0..3.
    for (int x = 0; x < 4; ++x) {
        SetPx(1020 + x, 5, uint16_t(x + 1));
        SetPx(x, 5, uint16_t(x + 5));
    }
    GR_VramWrite(nullptr, 1020, 5, 8, 1, 1022, 6);
    EXPECT_EQ(Px(1022, 6), 1);
    EXPECT_EQ(Px(1023, 6), 2);
    EXPECT_EQ(Px(0, 6), 3);
    EXPECT_EQ(Px(5, 6), 8);
    // Overlap within one row: the row is read whole before it is written.
    std::memset(VRAM, 0, sizeof(VRAM));
    for (int x = 0; x < 8; ++x) SetPx(x, 0, uint16_t(x + 1));
    GR_VramWrite(nullptr, 0, 0, 8, 1, 2, 0);
    const uint16_t want[10] = {1, 2, 1, 2, 3, 4, 5, 6, 7, 8};
    for (int x = 0; x < 10; ++x) EXPECT_EQ(Px(x, 0), want[x]) << x;
    // Source and destination rows past the bottom wrap to the top.
    std::memset(VRAM, 0, sizeof(VRAM));
    SetPx(3, 0, 0x55);
    GR_VramWrite(nullptr, 3, 512, 1, 1, 4, 1023);  // y 512 is row 0, y 1023 row 511
    EXPECT_EQ(Px(4, 511), 0x55);
}

TEST_F(VramTest, ReadWrapsAndStopsAtTheDestinationBound) {
    SetPx(1023, 511, 1);
    SetPx(0, 511, 2);
    SetPx(1023, 0, 3);
    SetPx(0, 0, 4);
    uint16_t out[4] = {};
    EXPECT_EQ(GR_VramRead({1023, 511, 2, 2}, out), 0);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(out[2], 3);
    EXPECT_EQ(out[3], 4);
    // Negative coordinates wrap the same way.
    uint16_t one = 0;
    GR_VramRead({-1, -1, 1, 1}, &one);
    EXPECT_EQ(one, 1);
    // h = 0 or w = 0 copies nothing.
    uint16_t untouched[2] = {0xAAAA, 0xAAAA};
    EXPECT_EQ(GR_VramRead({0, 0, 2, 0}, untouched), 0);
    EXPECT_EQ(GR_VramRead({0, 0, 0, 2}, untouched), 0);
    EXPECT_EQ(GR_VramRead({0, 0, -2, 2}, untouched), 0);
    EXPECT_EQ(untouched[0], 0xAAAA);
    // The destination bound cuts a rectangle larger than the buffer.
    std::vector<uint16_t> small(3, 0xBBBB);
    GR_VramRead({1023, 511, 2, 2}, small.data(), small.size());
    EXPECT_EQ(small[2], 3);
    // A row wider than VRAM repeats its wrapped pixels.
    std::vector<uint16_t> wide(1100);
    GR_VramRead({1023, 0, 1100, 1}, wide.data(), wide.size());
    EXPECT_EQ(wide[0], 3);
    EXPECT_EQ(wide[1], 4);
    EXPECT_EQ(wide[1024], 3);
}

TEST_F(VramTest, ReadBackConvertsPixelsAndKeepsBlackTransparent) {
    struct Case {
        uint8_t r, g, b;
        uint16_t want;
    };
    const Case cases[] = {{0, 0, 0, 0x0000}, {255, 0, 0, 0x801F}, {255, 255, 255, 0xFFFF},
                          {7, 7, 7, 0x0000}, {8, 0, 0, 0x8001},  {0, 0, 255, 0xFC00}};
    for (const auto& c : cases) {
        uint32_t rgba = uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16 | 0xFF000000u;
        EXPECT_EQ(GR_PixelFromRGBA(rgba), c.want) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }
    // Two rows, flipped and not; cut at the right and bottom edges.
    const uint8_t px[2 * 2 * 4] = {255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    GR_VramFromRGBA(px, 10, 10, 2, 2, false);
    EXPECT_EQ(Px(10, 10), 0x801F);
    EXPECT_EQ(Px(11, 10), 0x0000);
    EXPECT_EQ(Px(10, 11), 0xFC00);
    EXPECT_EQ(Px(11, 11), 0xFFFF);
    EXPECT_FALSE(VramDirty);
    GR_VramFromRGBA(px, 20, 20, 2, 2, true);
    EXPECT_EQ(Px(20, 20), 0xFC00);
    EXPECT_EQ(Px(20, 21), 0x801F);
    GR_VramFromRGBA(px, 1023, 511, 2, 2, false);
    EXPECT_EQ(Px(1023, 511), 0x801F);
    EXPECT_EQ(Px(0, 511), 0);
    EXPECT_EQ(Px(1023, 0), 0);
    GR_VramFromRGBA(px, -1, -1, 2, 2, false);
    EXPECT_EQ(Px(0, 0), 0xFFFF);
}

TEST_F(VramTest, ReadBackConvertsEveryPixelOfAWidePicture) {
    // A picture as wide as VRAM less three (whole groups of pixels and a
    // rest), every byte value in each of red, green and blue, the alpha
    // byte ignored; each pixel against the format's rule.
    constexpr int w = 1021, h = 64;
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    uint32_t seed = 12345;
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        seed = seed * 1103515245u + 12345u;
        const uint32_t v = i < 256 * 3 ? (i % 256) << (8 * (i / 256)) : seed >> 4;
        for (int c = 0; c < 4; ++c) rgba[i * 4 + size_t(c)] = uint8_t(v >> (8 * c));
    }
    // From column 5: the last pixels of each row fall past VRAM's edge
    // and are cut, not wrapped to column 0.
    std::memset(VRAM, 0, sizeof(VRAM));
    GR_VramFromRGBA(rgba.data(), 5, 3, w, h, false);
    int wrong = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x + 5 < VRAM_WIDTH; ++x) {
            const uint8_t* s = &rgba[(size_t(y) * w + size_t(x)) * 4];
            const uint16_t colour = uint16_t((s[0] >> 3) | (s[1] >> 3) << 5 | (s[2] >> 3) << 10);
            const uint16_t want = colour != 0 ? uint16_t(colour | 0x8000) : 0;
            if (Px(5 + x, 3 + y) != want && ++wrong <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << Px(5 + x, 3 + y) << " for " << want;
        }
        for (int x = 0; x < 5; ++x)
            if (Px(x, 3 + y) != 0 && ++wrong <= 5) ADD_FAILURE() << "column " << x << " of row " << y << " written";
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(VramTest, UploadOnlyWhenChanged) {
    VramDirty = true;
    SetPx(0, 0, 0x1234);
    GR_VramUpload();
    EXPECT_EQ(Recorded.vramUploads, 1);
    EXPECT_EQ(Recorded.lastVramUpload[0], 0x1234);
    EXPECT_FALSE(VramDirty);
    GR_VramUpload();
    EXPECT_EQ(Recorded.vramUploads, 1);  // nothing written in between
    GR_VramFill(0, 0, 1, 1, 255, 255, 255);
    GR_VramUpload();
    EXPECT_EQ(Recorded.vramUploads, 2);
}

TEST_F(VramTest, ReadBackLandsAtTheDisplayAreaOnlyWhenThePictureChanged) {
    std::vector<uint8_t> picture(size_t(VRAM_PIXELS) * 4, 0);
    for (size_t i = 0; i < 4 * 3; i += 4) picture[i] = 255;  // first 3 pixels red
    Recorded.framebuffer = picture.data();
    FramebufferRect = {0, 240, 320, 240};
    GR_VramReadback();
    EXPECT_EQ(Recorded.fetches, 0);  // the picture had not changed
    FramebufferDirty = true;
    GR_VramReadback();
    EXPECT_EQ(Recorded.fetches, 1);
    EXPECT_FALSE(FramebufferDirty);
    EXPECT_FALSE(VramDirty);
    EXPECT_EQ(Px(0, 240), 0x801F);
    EXPECT_EQ(Px(2, 240), 0x801F);
    EXPECT_EQ(Px(3, 240), 0);
    // No CPU copy yet: the flag clears and VRAM stays as it was.
    Recorded.framebuffer = nullptr;
    SetPx(0, 240, 0x42);
    FramebufferDirty = true;
    GR_VramReadback();
    EXPECT_FALSE(FramebufferDirty);
    EXPECT_EQ(Px(0, 240), 0x42);
    // A display area larger than the ring's copy reads no more than it holds
    // (the sanitizer build sees an overread of the heap buffer).
    Recorded.framebuffer = picture.data();
    FramebufferRect = {0, 0, 2048, 512};
    FramebufferDirty = true;
    GR_VramReadback();
    EXPECT_EQ(Px(0, 0), 0x801F);
}

// The image commands of the packet parser go through the same bounds.
TEST_F(VramTest, PacketImageLoadTakesOnlyTheWordsItCarries) {
    // Tag of 5 words: the command, destination, a 4 x 4 size, two pixel words.
    std::vector<uint32_t> packet = {0x05FFFFFF, 0xA0000000, (7u << 16) | 1020u, (4u << 16) | 4u, 0x00020001,
                                    0x00040003};
    EXPECT_EQ(ParsePrimitive(packet.data(), uint32_t(packet.size())), 5u);
    EXPECT_EQ(Px(1020, 7), 1);
    EXPECT_EQ(Px(1023, 7), 4);
    EXPECT_EQ(CountNonZero(), 4);
    EXPECT_TRUE(VramDirty);
    EXPECT_FALSE(FramebufferDirty);
    // A tag that claims more words than the buffer holds.
    std::memset(VRAM, 0, sizeof(VRAM));
    std::vector<uint32_t> shortPacket = {0x20FFFFFF, 0xA0000000, 0, (4u << 16) | 4u, 0x00060005};
    EXPECT_EQ(ParsePrimitive(shortPacket.data(), uint32_t(shortPacket.size())), 0x20u);
    EXPECT_EQ(Px(0, 0), 5);
    EXPECT_EQ(Px(1, 0), 6);
    EXPECT_EQ(CountNonZero(), 2);
}

TEST_F(VramTest, PacketMoveSetsBothFlags) {
    SetPx(1, 2, 0x77);
    const uint32_t packet[6] = {0x05FFFFFF, 0x01000000, 0x80000000, (2u << 16) | 1u, (300u << 16) | 1000u,
                                (1u << 16) | 1u};
    EXPECT_EQ(ParsePrimitive(packet, 6), 5u);
    EXPECT_EQ(Px(1000, 300), 0x77);
    EXPECT_TRUE(VramDirty);
    EXPECT_TRUE(FramebufferDirty);
    EXPECT_EQ(VertexCount, 0u);
    EXPECT_EQ(SplitCount, 0u);
}
}  // namespace
