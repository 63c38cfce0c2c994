// Screen overlays: the quad every overlay is, the band rows, the tint's
// blending and ordering, the flash as the mean of a frame's contributions,
// and the values a fade renders (with the ends it now reaches from any
// step). The packets are checked word by word against the GPU's polygon
// layout; the pictures they make are read back in the game-frame tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "console/sound/vab.h"
#include "core/call.h"
#include "game/core/sound_system.h"
#include "game/player/player_record.h"
#include "game/render/graphics.h"
#include "game/render/overlays.h"
#include "platform/sound/spu_platform.h"
#include "tests/support/game_harness.h"
#include "tests/support/guest_fixture.h"
#include "tools/lib/demo_sound.h"
#include "tools/lib/vab_writer.h"

namespace {

struct OverlayTest : GuestFixture {
    static constexpr uint32_t OT = FRAME_ORDERING_TABLES;
    static constexpr uint32_t BUFFER = 0x80100000;

    void SetUp() override {
        GuestFixture::SetUp();
        Call(ClearRendererTables);
        W32(CURRENT_PACKET_BUFFER, PACKET_BUFFERS);
        W32(CURRENT_ORDERING_TABLE, OT);
        W32(PACKET_BUFFERS + PB_START, BUFFER);
        W32(PACKET_BUFFERS + PB_CURRENT, BUFFER);
        W32(PACKET_BUFFERS + PB_END, BUFFER + 4096);
        // A cleared reverse table: every entry links to the one before it.
        for (uint32_t i = 0; i < FRAME_OT_ENTRIES; ++i) W32(OT + 4 * i, i == 0 ? 0x00FFFFFF : ((OT + 4 * (i - 1)) & 0xFFFFFF));
    }
    uint32_t Used() const { return R32(PACKET_BUFFERS + PB_CURRENT) - BUFFER; }
    // The packets linked at entry `index`, first drawn first.
    std::vector<uint32_t> Linked(uint32_t index) const {
        std::vector<uint32_t> out;
        const uint32_t stop = index == 0 ? 0x00FFFFFF : ((OT + 4 * (index - 1)) & 0xFFFFFF);
        uint32_t link = R32(OT + 4 * index) & 0xFFFFFF;
        for (int n = 0; n < 64 && link != stop; ++n) {
            out.push_back(0x80000000u | link);
            link = R32(0x80000000u | link) & 0xFFFFFF;
        }
        return out;
    }
    std::vector<uint32_t> Words(uint32_t p) const {
        std::vector<uint32_t> w;
        for (uint32_t i = 0; i < 10; ++i) w.push_back(R32(p + 4 * i));
        return w;
    }
    void Quad(int32_t l, int32_t t, int32_t r, int32_t b, uint32_t u, uint32_t v, uint32_t tw, uint32_t th,
              uint32_t flag, uint32_t page, uint32_t clut, uint32_t cr, uint32_t cg, uint32_t cb, uint32_t index) {
        Core_Call(ram, cpu, DrawOverlayQuad,
                  {uint32_t(l), uint32_t(t), uint32_t(r), uint32_t(b), u, v, tw, th, flag, page, clut, cr, cg, cb, index});
    }
};

uint32_t XY(int x, int y) { return (uint32_t(x) & 0xFFFF) | (uint32_t(y) << 16); }

// The GPU's textured four-point polygon: colour and code, then each corner
// with its texture word (CLUT in the first, page in the second).
TEST_F(OverlayTest, AnOverlayIsOneTexturedQuadLinkedAtItsIndex) {
    Quad(10, 20, 300, 230, 128, 192, 15, 15, 1, 55, 31708, 60, 61, 62, 12);
    EXPECT_EQ(Used(), 40u);
    const std::vector<uint32_t> at = Linked(12);
    ASSERT_EQ(at.size(), 1u);
    const std::vector<uint32_t> w = Words(at[0]);
    EXPECT_EQ(w[0] >> 24, 9u);
    EXPECT_EQ(w[1], 0x2E3E3D3Cu) << "semi-transparent, colour 60, 61, 62";
    EXPECT_EQ(w[2], XY(10, 20));
    EXPECT_EQ(w[3], (31708u << 16) | (192u << 8) | 128u);
    EXPECT_EQ(w[4], XY(300, 20));
    EXPECT_EQ(w[5], (55u << 16) | (192u << 8) | 143u);
    EXPECT_EQ(w[6], XY(10, 230));
    EXPECT_EQ(w[7] & 0xFFFF, (207u << 8) | 128u);
    EXPECT_EQ(w[8], XY(300, 230));
    EXPECT_EQ(w[9] & 0xFFFF, (207u << 8) | 143u);

    // Flags 0 and 255 are opaque.
    for (uint32_t flag : {0u, 255u}) {
        Quad(0, 0, 1, 1, 0, 0, 1, 1, flag, 55, 0, 1, 2, 3, 5);
        ASSERT_FALSE(Linked(5).empty());
        EXPECT_EQ(R32(Linked(5)[0] + 4) >> 24, 0x2Cu) << flag;
    }
}

TEST_F(OverlayTest, AnIndexOutsideTheTableWritesThePacketUnlinkedAndAFullBufferNothing) {
    for (uint32_t index : {0u, 8192u, 0xFFFFFFFFu}) {
        const uint32_t before = R32(PACKET_BUFFERS + PB_CURRENT);
        Quad(0, 0, 320, 240, 128, 208, 15, 15, 1, 55, 31708, 9, 9, 9, index);
        EXPECT_EQ(R32(before + 4), 0x2E090909u) << index << ": written";
        for (uint32_t i = 0; i < FRAME_OT_ENTRIES; ++i) ASSERT_TRUE(Linked(i).empty()) << index << " at " << i;
    }
    // No room for 40 bytes: the pointer still moves on, nothing is written.
    W32(PACKET_BUFFERS + PB_END, R32(PACKET_BUFFERS + PB_CURRENT) + 39);
    const uint32_t p = R32(PACKET_BUFFERS + PB_CURRENT);
    Quad(0, 0, 320, 240, 128, 208, 15, 15, 1, 55, 31708, 9, 9, 9, 12);
    EXPECT_EQ(R32(PACKET_BUFFERS + PB_CURRENT), p + 40);
    EXPECT_EQ(R32(p + 4), 0u);
    EXPECT_TRUE(Linked(12).empty());
}

// The band covers the screen from 120 rows below its level; from 240 on
// there is none.
TEST_F(OverlayTest, BandsFromTheirLevels) {
    struct Case {
        int32_t level;
        bool drawn;
        int top;
    } cases[] = {{239, true, 359}, {0, true, 120}, {-120, true, 0}, {-500, true, 0}, {240, false, 0}, {1000, false, 0}};
    for (const Case& c : cases) {
        SetUp();
        W32(PLAYER_RECORD + PLAYER_HEADROOM_A, uint32_t(c.level));
        W32(PLAYER_RECORD + PLAYER_HEADROOM_B, uint32_t(c.level));
        Call(DrawBandOverlay1);
        Call(DrawBandOverlay2);
        const std::vector<uint32_t> at = Linked(OVERLAY_OT_BEHIND_HUD);
        ASSERT_EQ(at.size(), c.drawn ? 2u : 0u) << c.level;
        if (!c.drawn) continue;
        // The second linked is drawn first: band 2 (u 144), then band 1.
        EXPECT_EQ(R32(at[1] + 12) & 0xFF, BAND1_U);
        EXPECT_EQ(R32(at[0] + 12) & 0xFF, BAND2_U);
        for (uint32_t p : at) {
            EXPECT_EQ(R32(p + 8), XY(0, c.top)) << c.level;
            EXPECT_EQ(R32(p + 32), XY(320, 240));
            EXPECT_EQ(R32(p + 4), 0x2E3C3C3Cu);
            EXPECT_EQ(R32(p + 20) >> 16, OVERLAY_PAGE);
        }
    }
}

// The tint's own blend mode in the page; in front (index 1) with bit 7.
TEST_F(OverlayTest, TheTintBlendsByItsModeInFrontOrBehindTheHud) {
    struct Case {
        uint8_t mode;
        uint32_t page, index;
    } cases[] = {{0x82, 87, 1}, {0x01, 55, 12}, {0x00, 23, 12}, {0x83, 119, 1}};
    for (const Case& c : cases) {
        SetUp();
        Core_Call(ram, cpu, SetScreenTint, {c.mode, 255, 128, 7});
        EXPECT_EQ(R8(TINT_MODE), c.mode);
        Call(DrawScreenTint);
        const std::vector<uint32_t> at = Linked(c.index);
        ASSERT_EQ(at.size(), 1u) << int(c.mode);
        EXPECT_EQ(R32(at[0] + 4), 0x2E0780FFu);
        EXPECT_EQ(R32(at[0] + 20) >> 16, c.page) << int(c.mode);
        EXPECT_EQ(R32(at[0] + 12) & 0xFFFF, (TINT_V << 8) | TINT_U);
    }
    SetUp();
    Core_Call(ram, cpu, SetScreenTint, {TINT_OFF, 1, 2, 3});
    Call(DrawScreenTint);
    EXPECT_EQ(Used(), 0u) << "tint off";
}

// The tint is a mode byte and three colour bytes; the flash count right
// after them keeps the frame's contributions.
TEST_F(OverlayTest, SettingTheTintLeavesTheFlashCountAfterIt) {
    W8(0x80194DFD, 2);
    W16(0x80194DFE, 300);
    cpu[T0] = 0x55;
    Core_Call(ram, cpu, SetScreenTint, {0x81, 10, 20, 30});
    EXPECT_EQ(R8(0x80194DF9), 0x81);
    EXPECT_EQ(R8(0x80194DFA), 10);
    EXPECT_EQ(R8(0x80194DFB), 20);
    EXPECT_EQ(R8(0x80194DFC), 30);
    EXPECT_EQ(R8(0x80194DFD), 2) << "the flash count";
    EXPECT_EQ(R16(0x80194DFE), 300);
}

// The flash is the mean of the contributions (signed, toward zero); none,
// no quad.
TEST_F(OverlayTest, TheFlashIsTheMeanOfTheFramesContributions) {
    Call(DrawScreenFlash);
    EXPECT_EQ(Used(), 0u);
    Core_Call(ram, cpu, AddScreenFlash, {255, 0, 0, 4096});
    Core_Call(ram, cpu, AddScreenFlash, {0, 0, 255, 4096});
    EXPECT_EQ(Result(), 255u) << "the blue accumulator";
    EXPECT_EQ(R8(FLASH_COUNT), 2u);
    Call(DrawScreenFlash);
    const std::vector<uint32_t> at = Linked(OVERLAY_OT_BEHIND_HUD);
    ASSERT_EQ(at.size(), 1u);
    EXPECT_EQ(R32(at[0] + 4), 0x2E7F007Fu) << "(127, 0, 127)";
    EXPECT_EQ(R32(at[0] + 20) >> 16, OVERLAY_PAGE);

    // Weighted halves: (200 x 2048) >> 12 = 100; three of them, mean 100.
    SetUp();
    for (int i = 0; i < 3; ++i) Core_Call(ram, cpu, AddScreenFlash, {200, 100, 50, 2048});
    Call(DrawScreenFlash);
    EXPECT_EQ(R32(Linked(OVERLAY_OT_BEHIND_HUD)[0] + 4) & 0xFFFFFF, (25u << 16) | (50u << 8) | 100u);
}

// The values a fade renders and their levels.
std::vector<int32_t> Values(int32_t from, int32_t to, int32_t step) {
    std::vector<int32_t> v;
    FadeScreen_Values(from, to, step, [&](int32_t x) {
        if (v.size() < 10000) v.push_back(x);
    });
    return v;
}

TEST(FadeScreenValues, TheFadeReachesItsEndFromAnyStep) {
    // The game's fade in from black: 33 frames, 255 down to 0.
    const std::vector<int32_t> in = Values(4096, 0, -128);
    ASSERT_EQ(in.size(), 33u);
    for (size_t k = 0; k < in.size(); ++k) EXPECT_EQ(in[k], 4096 - 128 * int32_t(k));
    EXPECT_EQ(FadeScreen_Level(4096), 255u);
    EXPECT_EQ(FadeScreen_Level(3968), 240u);
    EXPECT_EQ(FadeScreen_Level(3840), 225u);
    EXPECT_EQ(FadeScreen_Level(0), 0u);
    EXPECT_EQ(FadeScreen_Level(-4096), 255u);
    EXPECT_EQ(FadeScreen_Level(1 << 20), 255u) << "a square past 32 bits";
    // One frame for from = to, whatever the step.
    for (int32_t step : {4096, 0, -7})
        EXPECT_EQ(Values(4096, 4096, step), std::vector<int32_t>{4096}) << step;
    // A step that does not divide the way ends at the target, drawn there.
    EXPECT_EQ(Values(0, 1000, 300), (std::vector<int32_t>{0, 300, 600, 900, 1000}));
    EXPECT_EQ(Values(1000, 0, -300), (std::vector<int32_t>{1000, 700, 400, 100, 0}));
    // No step, or one leading away: the first value only (it used to run on
    // for ever).
    EXPECT_EQ(Values(0, 4096, 0), std::vector<int32_t>{0});
    EXPECT_EQ(Values(0, 4096, -512), std::vector<int32_t>{0});
    EXPECT_EQ(Values(4096, 0, 512), std::vector<int32_t>{4096});
    // A step that would wrap past the target stops there.
    EXPECT_EQ(Values(0x7FFFFF00, 0x7FFFFFFF, 0x100), (std::vector<int32_t>{0x7FFFFF00, 0x7FFFFFFF}));
}

// A fade on the booted demo sets the tint's three colour bytes each frame
// and leaves the flash count after them as it was.
TEST(FadeScreenOnTheDemo, TheFadeSetsTheTintColourAndLeavesTheFlashCount) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    uint32_t count = 0xEE, mode = 0xEE;
    uint8_t colour[3] = {};
    h.Run(4, [&](GameHarness& g, uint32_t frame) {
        if (frame != 3) return;
        Ram_Write8(g.ram, FLASH_COUNT, 0);
        Core_Call(g.ram, g.cpu, FadeScreen, {2, 0, 4096, 1024});
        count = Ram_Read8(g.ram, FLASH_COUNT);
        mode = Ram_Read8(g.ram, TINT_MODE);
        for (uint32_t k = 0; k < 3; ++k) colour[k] = Ram_Read8(g.ram, TINT_COLOUR + k);
    });
    EXPECT_EQ(mode, 2u);
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(colour[k], 255u) << k;
    EXPECT_EQ(count, 0u);
}

TEST(FadeScreenOnTheDemo, ASoundBankLoadingWhenTheFadeStartsReachesSoundMemoryDuringIt) {
    // The fade runs frames of its own; a bank whose body is on its way must
    // go on arriving in sound memory, or its sounds stay silent until the
    // fade is over.
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    int32_t before = 0, after = 0;
    uint32_t state = 0xEE;
    const std::vector<uint8_t> body = tools::BuildVabBody(tools::DemoMapBank(0));
    std::vector<uint8_t> inSpu;
    h.Run(4, [&](GameHarness& g, uint32_t frame) {
        if (frame != 3) return;
        // Sound memory cleared, so only this load can put the body there.
        std::fill(std::begin(SpuRAM), std::end(SpuRAM), uint8_t(0));
        Core_Call(g.ram, g.cpu, LoadSoundBank, {4, tools::DemoMapBankNumber(0), MAP_BANK_ENTRY});
        before = int16_t(Ram_Read16(g.ram, SoundBankEntryAddr(MAP_BANK_ENTRY) + SBE_VAB));
        Core_Call(g.ram, g.cpu, FadeScreen, {2, 0, 4096, 64});
        after = int16_t(Ram_Read16(g.ram, SoundBankEntryAddr(MAP_BANK_ENTRY) + SBE_VAB));
        if (after < 0 || after >= int32_t(VAB_MAX_BANKS)) return;
        state = Ram_Read8(g.ram, VAB_STATE_ADDR + uint32_t(after));
        const uint32_t at = Ram_Read32(g.ram, VAB_SPU_ADDR + 4 * uint32_t(after));
        if (at < SPU_REALMEMSIZE) inSpu.assign(SpuRAM + at, SpuRAM + std::min<size_t>(SPU_REALMEMSIZE, at + body.size()));
    });
    ASSERT_GE(after, 0) << "before the fade: " << before;
    ASSERT_LT(after, int32_t(VAB_MAX_BANKS));
    EXPECT_EQ(state, 1u) << "the bank is open and its body complete";
    EXPECT_TRUE(inSpu == body) << "the body in sound memory, " << body.size() << " bytes";
}

}  // namespace
