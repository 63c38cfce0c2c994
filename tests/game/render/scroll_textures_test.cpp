// Scrolling textures: the copy taken at registration, the rectangle after k
// frames against the copy rotated by k steps, the slot rules (ninth
// registration, failed allocation, empty rectangles), and the fog distance's
// depth-cue registers.
#include "game/render/scroll_textures.h"

#include "console/system/heap.h"
#include "core/call.h"
#include "game/render/graphics.h"
#include "platform/geometry/gte.h"
#include "platform/gpu/vram.h"
#include "tests/game/render/world_render_fixture.h"

namespace {

struct ScrollTest : WorldRenderFixture {
    void SetUp() override {
        WorldRenderFixture::SetUp();
        Core_Call(ram, cpu, Heap_Init, {GAME_HEAP_START, GAME_HEAP_SIZE});
        Call(ClearRendererTables);
    }
    // A picture of distinct pixels in the rectangle.
    static uint16_t Pattern(int x, int y) { return uint16_t(((y * 131 + x * 7) & 0x7FFF) | 1); }
    void Paint(int x0, int y0, int w, int h) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) VRAM[(y0 + y) * VRAM_WIDTH + x0 + x] = Pattern(x, y);
        VramDirty = true;
    }
    uint32_t Add(uint32_t x, uint32_t y, uint32_t delay, uint32_t step, uint32_t mode, uint32_t w, uint32_t h) {
        return Core_Call(ram, cpu, AddScrollingTexture, {x, y, delay, step, mode, w, h});
    }
    // True when the rectangle shows the painted picture rotated down by
    // `offset` rows.
    ::testing::AssertionResult Rotated(int x0, int y0, int w, int h, int offset) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint16_t want = Pattern(x, ((y - offset) % h + h) % h);
                if (VRAM[(y0 + y) * VRAM_WIDTH + x0 + x] != want)
                    return ::testing::AssertionFailure() << "pixel " << x << "," << y << " for offset " << offset;
            }
        return ::testing::AssertionSuccess();
    }
    uint32_t Slot(uint32_t i) const { return SCROLLING_TEXTURES + SCROLLING_TEXTURE_SIZE * i; }
};

TEST_F(ScrollTest, RegistrationCopiesTheRectangleOutOfVideoMemory) {
    Paint(320, 256, 16, 64);
    Call(FindFreeScrollingTexture);
    EXPECT_EQ(Result(), Slot(0));
    EXPECT_EQ(Add(320, 256, 0, 4, 1, 64, 64), 0u);
    const uint32_t s = Slot(0);
    EXPECT_EQ(R8(s + ST_MODE), 1u);
    EXPECT_EQ(R8(s + ST_DELAY), 0u);
    EXPECT_EQ(R8(s + ST_STEP), 4u);
    EXPECT_EQ(R16(s + ST_OFFSET), 0u);
    EXPECT_EQ(R16(s + ST_X), 320u);
    EXPECT_EQ(R16(s + ST_Y), 256u);
    EXPECT_EQ(R16(s + ST_WIDTH), 16u) << "64 texels of four bits are 16 pixels";
    EXPECT_EQ(R16(s + ST_HEIGHT), 64u);
    const uint32_t buffer = R32(s + ST_BUFFER);
    ASSERT_GE(buffer, GAME_HEAP_START);
    EXPECT_EQ(R32(buffer - 4), 16u * 64 * 2) << "the heap block holds the copy";
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(R16(buffer + 2 * uint32_t(y * 16 + x)), Pattern(x, y)) << x << "," << y;
    EXPECT_FALSE(VramDirty) << "registration ends with the display refresh";
    Call(FindFreeScrollingTexture);
    EXPECT_EQ(Result(), Slot(1));
}

TEST_F(ScrollTest, AfterKFramesTheRectangleIsTheCopyRotatedByKSteps) {
    // The game's own registrations, plus one with a delay and one whose step
    // is larger than its height.
    Paint(320, 256, 16, 64);
    Paint(408, 448, 8, 32);
    Paint(416, 448, 8, 32);
    Paint(336, 320, 16, 64);
    Paint(600, 0, 8, 32);
    Paint(700, 0, 4, 20);
    Add(320, 256, 0, 1, 1, 64, 64);
    Add(408, 448, 0, 1, 1, 32, 32);
    Add(416, 448, 0, 4, 1, 32, 32);
    Add(336, 320, 0, 2, 1, 64, 64);
    Add(600, 0, 2, 3, 1, 32, 32);     // a step every third frame
    Add(700, 0, 0, 70, 1, 16, 20);    // 70 rows a step in a 20-row rectangle
    for (int k = 1; k <= 40; ++k) {
        Call(UpdateScrollingTextures);
        EXPECT_TRUE(Rotated(320, 256, 16, 64, k % 64)) << "frame " << k;
        EXPECT_TRUE(Rotated(408, 448, 8, 32, k % 32)) << "frame " << k;
        EXPECT_TRUE(Rotated(416, 448, 8, 32, (4 * k) % 32)) << "frame " << k;
        EXPECT_TRUE(Rotated(336, 320, 16, 64, (2 * k) % 64)) << "frame " << k;
        const int steps = (k + 2) / 3;  // frames 1, 4, 7, ...
        EXPECT_TRUE(Rotated(600, 0, 8, 32, (3 * steps) % 32)) << "frame " << k;
        EXPECT_TRUE(Rotated(700, 0, 4, 20, (70 * k) % 20)) << "frame " << k;
        EXPECT_LT(int16_t(R16(Slot(5) + ST_OFFSET)), 20) << "the offset stays inside the rectangle";
        if (k == 16) {
            EXPECT_EQ(R16(Slot(2) + ST_OFFSET), 0u) << "four rows a frame come round in 16 frames";
        }
    }
}

TEST_F(ScrollTest, SlotsThatCannotScrollStayFreeOrReservedAndNothingIsWrittenAtZero) {
    // No room in the heap for a 64 x 64 copy.
    Core_Call(ram, cpu, Heap_Init, {GAME_HEAP_START, 256});
    W32(0x80000000, 0xCAFEF00D);
    W32(0x80000004, 0xCAFEF00D);
    Paint(320, 256, 16, 64);
    EXPECT_EQ(Add(320, 256, 0, 1, 1, 64, 64), 0u);
    EXPECT_EQ(R8(Slot(0) + ST_MODE), ST_MODE_FREE) << "a failed allocation leaves the slot free";
    EXPECT_EQ(R32(0x80000000), 0xCAFEF00Du);
    EXPECT_EQ(R32(0x80000004), 0xCAFEF00Du);
    // Height 0 or a width that shifts to 0: nothing to scroll.
    Add(320, 256, 0, 1, 1, 64, 0);
    EXPECT_EQ(R8(Slot(0) + ST_MODE), ST_MODE_FREE);
    Add(320, 256, 0, 1, 1, 3, 64);
    EXPECT_EQ(R8(Slot(0) + ST_MODE), ST_MODE_FREE);
    // Another mode reserves the slot without a copy or a step.
    Add(320, 256, 0, 1, 7, 64, 64);
    EXPECT_EQ(R8(Slot(0) + ST_MODE), 7u);
    EXPECT_EQ(R32(Slot(0) + ST_BUFFER), 0u);
    for (int k = 0; k < 3; ++k) Call(UpdateScrollingTextures);
    EXPECT_TRUE(Rotated(320, 256, 16, 64, 0));
    EXPECT_EQ(R32(0x80000000), 0xCAFEF00Du);
}

TEST_F(ScrollTest, NinthRegistrationFindsNoSlotAndChangesNothing) {
    for (uint32_t i = 0; i < 8; ++i) Add(320, 256, 0, 1, 5, 64, 64);
    const auto slots = ReadBytes(SCROLLING_TEXTURES, SCROLLING_TEXTURE_SIZE * 8);
    const auto heap = ReadBytes(GAME_HEAP_START, 64);
    Call(FindFreeScrollingTexture);
    EXPECT_EQ(Result(), 0u);
    EXPECT_EQ(Add(100, 100, 3, 3, 1, 64, 64), 0u);
    EXPECT_EQ(ReadBytes(SCROLLING_TEXTURES, SCROLLING_TEXTURE_SIZE * 8), slots);
    EXPECT_EQ(ReadBytes(GAME_HEAP_START, 64), heap);
}

// The table is eight slots of 24 bytes from 0x80194E0C: the record after
// the eighth is not a ninth slot, even when its first byte reads like a
// free mode, and a registration that finds no slot answers 0.
TEST_F(ScrollTest, TheTableEndsAfterEightSlotsWhateverFollowsIt) {
    constexpr uint32_t AFTER = 0x80194E0C + 24 * 8;
    for (uint32_t i = 0; i < 8; ++i) Add(320, 256, 0, 1, 5, 64, 64);
    Ram_Fill(ram, AFTER, 0x77, 24);
    W8(AFTER, 255);
    const auto after = ReadBytes(AFTER, 24);
    Call(FindFreeScrollingTexture);
    EXPECT_EQ(Result(), 0u);
    cpu[V0] = 0x1234;
    EXPECT_EQ(Add(100, 100, 3, 3, 1, 64, 64), 0u);
    Call(UpdateScrollingTextures);
    EXPECT_EQ(ReadBytes(AFTER, 24), after);
}

TEST_F(ScrollTest, FogDistanceSetsTheNearDepthCue) {
    struct Case {
        uint32_t distance;
        int32_t dqa;
    };
    // DQA = ((d & 0x7FFF) >> 1) x -320 / 200.
    for (const Case c : {Case{23000, -18400}, Case{0, 0}, Case{0x8000 + 23000, -18400}, Case{1, 0}, Case{3, -1},
                         Case{0x7FFF, -26212}, Case{0xFFFFFFFF, -26212}}) {
        Args(c.distance);
        Call(SetFogDistance);
        EXPECT_EQ(R32(FOG_DISTANCE), c.distance);
        EXPECT_EQ(int32_t(cpu.r[GTE_DATA + GTE_DQA]), c.dqa) << c.distance;
        EXPECT_EQ(cpu.r[GTE_DATA + GTE_DQB], 0x1400000u);
        EXPECT_EQ(int32_t(GteRegisterFile[GTE_DQA]), c.dqa) << "in the host file too";
    }
}

}  // namespace
