#include <string>
#include <vector>

#include "console/gpu/tim_reader.h"
#include "tests/support/guest_fixture.h"
#include "tools/lib/tim_writer.h"

namespace {

constexpr uint32_t CHAIN = 0x80120000;
constexpr uint32_t INFO = 0x80110000;

struct TimTest : GuestFixture {
    struct Expect {
        uint32_t flag;
        uint32_t paletteRect, palettePixels, imageRect, imagePixels;
    };
    void CheckInfo(const Expect& e) {
        EXPECT_EQ(R32(INFO + TIM_INFO_FLAG), e.flag);
        EXPECT_EQ(R32(INFO + TIM_INFO_PALETTE_RECT), e.paletteRect);
        EXPECT_EQ(R32(INFO + TIM_INFO_PALETTE_PIXELS), e.palettePixels);
        EXPECT_EQ(R32(INFO + TIM_INFO_IMAGE_RECT), e.imageRect);
        EXPECT_EQ(R32(INFO + TIM_INFO_IMAGE_PIXELS), e.imagePixels);
    }
    int32_t Parse(uint32_t image) {
        Args(image, INFO);
        Call(ParseTimHeader);
        return int32_t(Result());
    }
};

TEST_F(TimTest, ImagesOfEveryModeGiveTheirInfoRecords) {
    struct Case {
        const char* name;
        tools::TimImage tim;
        int32_t words;
        uint32_t paletteBlock;  // bytes from the image start, 0 = none
        uint32_t imageBlock;
    };
    const std::vector<Case> cases = {
        // 16 colours: palette block 12 + 32 = 44; 64 x 64 4-bit pixels = 16 x 64
        // units: image block 12 + 2048 = 2060; 11 + 515 + 2 words.
        {"4-bit", tools::MakeTim4(640, 0, 64, 64, 0, 480), 528, 8, 52},
        // 256 colours: 12 + 512; 32 x 16 8-bit pixels = 16 x 16 units.
        {"8-bit", tools::MakeTim8(512, 256, 32, 16, 0, 481), 131 + 131 + 2, 8, 532},
        // 320 x 240 direct: 12 + 153600 = 153612 bytes.
        {"16-bit", tools::MakeTim16(0, 0, 320, 240), 38405, 0, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = tools::BuildTim(c.tim);
        ASSERT_EQ(bytes.size(), size_t(c.words) * 4) << "the writer's length agrees with the format";
        WriteBytes(CHAIN, bytes);
        EXPECT_EQ(Parse(CHAIN), c.words);
        uint32_t flag = c.tim.mode | (c.tim.hasPalette ? 8u : 0u);
        if (c.paletteBlock)
            CheckInfo({flag, CHAIN + c.paletteBlock + 4, CHAIN + c.paletteBlock + 12, CHAIN + c.imageBlock + 4,
                       CHAIN + c.imageBlock + 12});
        else
            CheckInfo({flag, 0, 0, CHAIN + c.imageBlock + 4, CHAIN + c.imageBlock + 12});
        // The rectangles are the writer's.
        uint32_t rect = R32(INFO + TIM_INFO_IMAGE_RECT);
        EXPECT_EQ(int16_t(R16(rect)), c.tim.x);
        EXPECT_EQ(int16_t(R16(rect + 2)), c.tim.y);
        EXPECT_EQ(int16_t(R16(rect + 4)), c.tim.w);
        EXPECT_EQ(int16_t(R16(rect + 6)), c.tim.h);
        EXPECT_EQ(R16(R32(INFO + TIM_INFO_IMAGE_PIXELS)), c.tim.pixels[0]);
        if (c.paletteBlock) {
            uint32_t pr = R32(INFO + TIM_INFO_PALETTE_RECT);
            EXPECT_EQ(int16_t(R16(pr + 4)), c.tim.paletteW);
            EXPECT_EQ(R16(R32(INFO + TIM_INFO_PALETTE_PIXELS) + 2), c.tim.palette[1]);
        }
    }
}

TEST_F(TimTest, AChainOfTwoIsWalkedAndEndsAtDataThatIsNotATim) {
    std::vector<uint8_t> chain = tools::BuildTimChain({tools::MakeTim4(640, 0, 16, 16, 0, 480), tools::MakeTim16(0, 256, 8, 8)});
    WriteBytes(CHAIN, chain);
    W32(CHAIN + uint32_t(chain.size()), 0x12345678);
    Args(CHAIN);
    Call(TimReader_Open);
    EXPECT_EQ(Result(), 0u);
    EXPECT_EQ(R32(TIM_CHAIN_POINTER), CHAIN);

    Args(INFO);
    Call(TimReader_Next);
    EXPECT_EQ(Result(), INFO);
    EXPECT_EQ(R32(INFO), 8u);
    uint32_t second = CHAIN + 8 + 44 + 12 + 2 * 4 * 16;
    EXPECT_EQ(R32(TIM_CHAIN_POINTER), second);

    Args(INFO);
    Call(TimReader_Next);
    EXPECT_EQ(Result(), INFO);
    EXPECT_EQ(R32(INFO), 2u);
    EXPECT_EQ(R32(INFO + TIM_INFO_PALETTE_RECT), 0u);
    EXPECT_EQ(R32(INFO + TIM_INFO_IMAGE_RECT), second + 12);
    EXPECT_EQ(R32(TIM_CHAIN_POINTER), CHAIN + uint32_t(chain.size()));

    W32(INFO, 0xAAAA);
    Args(INFO);
    Call(TimReader_Next);
    EXPECT_EQ(Result(), 0u);
    EXPECT_EQ(R32(TIM_CHAIN_POINTER), CHAIN + uint32_t(chain.size())) << "unchanged";
    EXPECT_EQ(R32(INFO), 0xAAAAu) << "nothing written";
}

TEST_F(TimTest, DamagedLengthsAreRefused) {
    struct Case {
        const char* name;
        uint32_t offset;  // of the word to damage
        uint32_t value;
    };
    std::vector<uint8_t> good = tools::BuildTim(tools::MakeTim4(640, 0, 16, 16, 0, 480));
    const std::vector<Case> cases = {
        {"palette block shorter than its head", 8, 4},
        {"palette block of length 0", 8, 0},
        {"palette block past the end of RAM", 8, 0x7FFFFFF0},
        {"image block shorter than its head", 52, 8},
        {"image block past the end of RAM", 52, 0x00300000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bad = good;
        for (int i = 0; i < 4; ++i) bad[c.offset + i] = uint8_t(c.value >> (8 * i));
        WriteBytes(CHAIN, bad);
        W32(INFO, 0x5555);
        EXPECT_EQ(Parse(CHAIN), -1);
        EXPECT_EQ(R32(INFO), 0x5555u);
    }
    // An image that fits RAM but not the file it came from.
    WriteBytes(CHAIN, good);
    EXPECT_EQ(Tim_Parse(ram, CHAIN, INFO, uint32_t(good.size())), int32_t(good.size() / 4));
    EXPECT_EQ(Tim_Parse(ram, CHAIN, INFO, uint32_t(good.size() - 4)), -1);
    // An image right at the top of RAM whose length runs past it.
    uint32_t top = 0x80200000 - uint32_t(good.size());
    WriteBytes(top, good);
    EXPECT_EQ(Parse(top), int32_t(good.size() / 4));
    W32(top + 52, 2060 + 4);
    EXPECT_EQ(Parse(top), -1);
    // A wrong identifier.
    W32(CHAIN, 0x11);
    EXPECT_EQ(Parse(CHAIN), -1);
}


// Blocks of just their 12-byte head are whole blocks: 3 + 3 + 2 words. An
// image whose last block ends exactly at the end of RAM is read; the
// chain opener gives v0 = 0.
TEST_F(TimTest, BlocksAtTheirSmallestAndAtTheEndOfRam) {
    auto put = [this](uint32_t at) {
        W32(at, 0x10);
        W32(at + 4, 8 | 1);
        W32(at + 8, 12);        // the palette block: its head only
        W32(at + 20, 12);       // the image block: its head only
    };
    put(CHAIN);
    EXPECT_EQ(Parse(CHAIN), 8);
    CheckInfo({9, CHAIN + 12, CHAIN + 20, CHAIN + 24, CHAIN + 32});
    const uint32_t last = 0x80200000 - 32;  // 8 + 12 + 12 bytes, the last of RAM
    put(last);
    EXPECT_EQ(Parse(last), 8);
    W32(last + 20, 16);                        // four bytes past RAM's end
    EXPECT_EQ(Parse(last), -1);
    cpu[V0] = 0x5A5A5A5A;
    Args(CHAIN);
    Call(TimReader_Open);
    EXPECT_EQ(Result(), 0u);
    EXPECT_EQ(R32(0x8007914C), CHAIN);
}

// At GPU debug level 2 the parse prints three game lines (the identifier,
// the flag word, the first block's address); below it, none.
TEST_F(TimTest, TheDebugLevelTwoTrace) {
    W32(CHAIN, 0x10);
    W32(CHAIN + 4, 2);
    W32(CHAIN + 8, 12);
    for (uint8_t level : {1, 2}) {
        W8(0x800761A2, level);
        Args(CHAIN, INFO);
        std::string out = CallCapture(ParseTimHeader);
        size_t lines = 0;
        for (size_t at = out.find("[GAME] "); at != std::string::npos; at = out.find("[GAME] ", at + 1)) ++lines;
        EXPECT_EQ(lines, level == 2 ? 3u : 0u) << out;
        if (level == 2) {
            EXPECT_NE(out.find("80120008"), std::string::npos) << out;
        }
    }
    W8(0x800761A2, 0);
}
}  // namespace
