// Image transfers between RAM and VRAM: the stream path, bounds at the end of
// RAM, the fill colour order, the empty copy.
#include "console/gpu/image_transfer.h"

#include <cstring>
#include <string>
#include <utility>

#include "platform/gpu/vram.h"
#include "tests/support/guest_fixture.h"

namespace {
struct ImageTransferTest : GuestFixture {
    void SetUp() override {
        GuestFixture::SetUp();
        std::memset(VRAM, 0, sizeof(VRAM));
        VramDirty = false;
        FramebufferDirty = false;
    }
    void Rect(uint32_t at, int x, int y, int w, int h) {
        W16(at, uint16_t(x));
        W16(at + 2, uint16_t(y));
        W16(at + 4, uint16_t(w));
        W16(at + 6, uint16_t(h));
    }
};

TEST_F(ImageTransferTest, LoadMarksVramChangedAndLeavesTheUploadToTheFrame) {
    Rect(0x80100000, 10, 20, 3, 2);
    for (int i = 0; i < 6; ++i) W16(0x80100100 + 2 * i, uint16_t(0x1000 + i));
    Args(0x80100000, 0x80100100);
    Call(LoadImage);
    EXPECT_EQ(Result(), 0u);
    EXPECT_TRUE(VramDirty) << "not uploaded here: the next walk or frame begin does it once";
    EXPECT_EQ(VRAM[20 * 1024 + 10], 0x1000);
    EXPECT_EQ(VRAM[20 * 1024 + 12], 0x1002);
    EXPECT_EQ(VRAM[21 * 1024 + 10], 0x1003);
    EXPECT_EQ(VRAM[21 * 1024 + 13], 0);
    EXPECT_FALSE(FramebufferDirty);
}

TEST_F(ImageTransferTest, LongStreamRectangleWrapsAtColumn1024) {
    Rect(0x80100000, 512, 10, 2048, 1);
    for (int i = 0; i < 2048; ++i) W16(0x80110000 + 2 * i, uint16_t(i + 1));
    Args(0x80100000, 0x80110000);
    Call(LoadImage);
    EXPECT_EQ(VRAM[10 * 1024 + 511], 0);
    EXPECT_EQ(VRAM[10 * 1024 + 512], 1);
    EXPECT_EQ(VRAM[10 * 1024 + 1023], 512);
    EXPECT_EQ(VRAM[11 * 1024 + 0], 513);
    EXPECT_EQ(VRAM[11 * 1024 + 1023], 1536);
    EXPECT_EQ(VRAM[12 * 1024 + 0], 1537);
    EXPECT_EQ(VRAM[12 * 1024 + 511], 2048);
    EXPECT_EQ(VRAM[12 * 1024 + 512], 0);
}

TEST_F(ImageTransferTest, LoadAndReadStopAtTheEndOfRam) {
    // 16 pixels asked for, 4 bytes of RAM left after the source.
    Rect(0x80100000, 0, 0, 16, 1);
    W16(0x801FFFFC, 0x1111);
    W16(0x801FFFFE, 0x2222);
    W16(0x80000000, 0x3333);  // must not be read as a wrapped source
    VRAM[5] = 0x7777;
    Args(0x80100000, 0x801FFFFC);
    Call(LoadImage);
    EXPECT_EQ(VRAM[0], 0x1111);
    EXPECT_EQ(VRAM[1], 0x2222);
    EXPECT_EQ(VRAM[2], 0);
    EXPECT_EQ(VRAM[5], 0x7777) << "pixels past the source keep what VRAM had";

    for (int i = 0; i < 16; ++i) VRAM[1024 + i] = uint16_t(0x4000 + i);
    Rect(0x80100000, 0, 1, 16, 4);
    W32(0x80000000, 0xCAFEBABE);
    cpu[RA] = 0x80045678;
    Args(0x80100000, 0x801FFFF8);
    Call(ReadImage);
    EXPECT_EQ(R16(0x801FFFF8), 0x4000);
    EXPECT_EQ(R16(0x801FFFFE), 0x4003);
    EXPECT_EQ(R32(0x80000000), 0xCAFEBABEu) << "the read does not wrap to the start of RAM";
    EXPECT_EQ(cpu[PC], 0x80045678u);
}

// The fill colour's three bytes are red, green and blue, each in its own
// five bits of the pixel: 0x102030 gives red 6, green 4, blue 2.
TEST_F(ImageTransferTest, FillTakesEachColourFromItsOwnByte) {
    Rect(0x80100000, 200, 100, 2, 2);
    cpu[V0] = 0x5A5A5A5A;
    Args(0x80100000, 0x00102030);
    Call(FillImage2);
    EXPECT_EQ(VRAM[100 * 1024 + 200], uint16_t((0x30 >> 3) | ((0x20 >> 3) << 5) | ((0x10 >> 3) << 10)));
    EXPECT_EQ(Result(), 0u);
}

TEST_F(ImageTransferTest, FillTakesBlueFromTheThirdByteAndCopyRefusesAnEmptyRectangle) {
    Rect(0x80100000, 100, 100, 4, 4);
    Args(0x80100000, 0x00FF0000);
    Call(FillImage);
    EXPECT_EQ(VRAM[100 * 1024 + 100], 0x7C00);
    EXPECT_EQ(VRAM[103 * 1024 + 103], 0x7C00);
    EXPECT_EQ(Result(), 0u);
    EXPECT_TRUE(FramebufferDirty);

    FramebufferDirty = false;
    Rect(0x80100000, 100, 100, 0, 4);
    Args(0x80100000, 300, 300);
    Call(CopyImage);
    EXPECT_EQ(Result(), 0xFFFFFFFFu);
    EXPECT_EQ(VRAM[300 * 1024 + 300], 0);
    EXPECT_FALSE(FramebufferDirty);

    Rect(0x80100000, 100, 100, 4, 4);
    Args(0x80100000, 300, 300);
    Call(CopyImage);
    EXPECT_EQ(Result(), 0u);
    EXPECT_EQ(VRAM[303 * 1024 + 303], 0x7C00);
    EXPECT_TRUE(FramebufferDirty) << "a move changes the picture";
}

// Widths at the rectangle bound: 1 pixel wide loads; 1024 wide is one
// rectangle (its row does not run on into the next row), not a stream;
// an empty rectangle loads nothing. v0 = 0 over whatever it held.
TEST_F(ImageTransferTest, LoadWidthsAtTheBounds) {
    for (int i = 0; i < 1024; ++i) W16(0x80110000 + 2 * uint32_t(i), uint16_t(i + 1));
    Rect(0x80100000, 7, 3, 1, 1);
    cpu[V0] = 0x5A5A5A5A;
    Args(0x80100000, 0x80110000);
    Call(LoadImage);
    EXPECT_EQ(Result(), 0u);
    EXPECT_EQ(VRAM[3 * 1024 + 7], 1);
    Rect(0x80100000, 100, 5, 1024, 1);
    Call(LoadImage);
    EXPECT_EQ(VRAM[5 * 1024 + 100], 1);
    EXPECT_EQ(VRAM[5 * 1024 + 1023], 924);
    EXPECT_EQ(VRAM[6 * 1024 + 0], 0) << "one rectangle, not a stream into the next row";
    for (auto wh : {std::pair<int, int>{0, 4}, std::pair<int, int>{4, 0}}) {
        std::memset(VRAM, 0, sizeof(VRAM));
        Rect(0x80100000, 0, 0, wh.first, wh.second);
        Call(LoadImage);
        EXPECT_EQ(VRAM[0], 0);
        EXPECT_EQ(VRAM[1024], 0);
    }
}

// The read returns by itself: PC = ra, v0 left as it was.
TEST_F(ImageTransferTest, ReadReturnsToTheCaller) {
    VRAM[0] = 0x1234;
    Rect(0x80100000, 0, 0, 1, 1);
    cpu[RA] = 0x80045678;
    cpu[PC] = 0;
    cpu[V0] = 0x5A5A5A5A;
    Args(0x80100000, 0x80110000);
    Call(ReadImage);
    EXPECT_EQ(R16(0x80110000), 0x1234u);
    EXPECT_EQ(cpu[PC], 0x80045678u);
    EXPECT_EQ(Result(), 0x5A5A5A5Au);
    // The first fill entry returns by itself too, with v0 = 0.
    cpu[PC] = 0;
    Args(0x80100000, 0x00FF0000);
    Call(FillImage);
    EXPECT_EQ(cpu[PC], 0x80045678u);
    EXPECT_EQ(Result(), 0u);
}

// The rectangle check: "JustReturn2" always; at debug level 1 the message
// only for a rectangle that does not fit (w > 0, h > 0, x >= 0, y >= 0,
// x + w and w within the width limit, y + h and y within the height
// limit); at level 2 for every rectangle; at level 0 nothing more.
TEST_F(ImageTransferTest, RectangleCheckAtEachBound) {
    struct Case {
        int x, y, w, h;
        bool fits;
    };
    const Case cases[] = {
        {0, 0, 1, 1, true},          {0, 0, 0, 1, false},        {0, 0, 1, 0, false},
        {-1, 0, 1, 1, false},        {0, -1, 1, 1, false},       {1000, 0, 24, 1, true},
        {1000, 0, 25, 1, false},     {0, 0, 1024, 1, true},      {0, 500, 1, 12, true},
        {0, 500, 1, 13, false},      {0, 511, 1, 1, true},
    };
    W16(0x800761A4, 1024);
    W16(0x800761A6, 512);
    WriteString(0x80100100, "LoadImage");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h);
        Rect(0x80100000, c.x, c.y, c.w, c.h);
        for (uint8_t level : {0, 1, 2}) {
            W8(0x800761A2, level);
            Args(0x80100100, 0x80100000);
            std::string out = CallCapture(JustReturn2);
            EXPECT_EQ(out.rfind("JustReturn2\n", 0), 0u) << out;
            bool message = level == 2 || (level == 1 && !c.fits);
            EXPECT_EQ(out.find("LoadImage") != std::string::npos, message) << int(level) << ": " << out;
        }
    }
}
}  // namespace
