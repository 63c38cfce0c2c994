// The HUD: the message queue and its fade (26 frames a message, repeats
// shown once, an amount's glyphs), the compass spring and the digits the
// scene pass writes, the sprite packets, the HUD model walk, and the
// on-screen notice's trigger, fade and glyphs over borrowed sprites.
#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "core/call.h"
#include "core/function_map.h"
#include "game/player/player_record.h"
#include "game/render/graphics.h"
#include "game/render/hud.h"
#include "game/render/map_lighting.h"
#include "game/render/model_draw.h"
#include "game/render/model_packs.h"
#include "game/render/vertex_cache.h"
#include "platform/geometry/gte.h"
#include "platform/input/pad.h"
#include "platform/system/notice.h"
#include "tests/support/guest_fixture.h"

namespace {

struct HudTest : GuestFixture {
    static constexpr uint32_t OT = FRAME_ORDERING_TABLES;
    static constexpr uint32_t BUFFER = 0x80100000;
    std::array<uint8_t, SDL_NUM_SCANCODES> keys{};
    const uint8_t* savedKeys = nullptr;

    void SetUp() override {
        GuestFixture::SetUp();
        Call(ClearRendererTables);
        W32(CURRENT_PACKET_BUFFER, PACKET_BUFFERS);
        W32(CURRENT_ORDERING_TABLE, OT);
        W32(PACKET_BUFFERS + PB_START, BUFFER);
        W32(PACKET_BUFFERS + PB_CURRENT, BUFFER);
        W32(PACKET_BUFFERS + PB_END, BUFFER + 0x8000);
        for (uint32_t i = 0; i < FRAME_OT_ENTRIES; ++i) W32(OT + 4 * i, i == 0 ? 0x00FFFFFF : ((OT + 4 * (i - 1)) & 0xFFFFFF));
        // Seven sprite records, all off, and the end byte.
        for (uint32_t i = 0; i < HUD_SPRITE_COUNT; ++i) {
            const uint32_t r = HudSpriteAddr(i);
            W8(r + HS_U, uint8_t(10 + i));
            W8(r + HS_TW, 8);
            W8(r + HS_TH, 15);
            W16(r + HS_X, uint16_t(20 * i));
            W16(r + HS_Y, 50);
            W16(r + HS_W, 8);
            W16(r + HS_H, 15);
            W16(r + HS_CLUT, 0x7F00);
            W16(r + HS_PAGE, 26);
        }
        W8(HUD_SPRITE_END, HUD_LIST_END);
        savedKeys = PadKeyboardState;
        ZerI_Pad_SetKeyboardState(keys.data());
        NoticeState = NoticeStateRecord{};
        Hud_ResetNoticeTrigger();
    }
    void TearDown() override {
        ZerI_Pad_SetKeyboardState(savedKeys);
        NoticeState = NoticeStateRecord{};
        Core_ClearFunctionMap();
        GuestFixture::TearDown();
    }
    void Post(uint32_t id, uint32_t value = 0) { Core_Call(ram, cpu, PostHudMessage, {id, value}); }
    uint8_t Level() const { return R8(HUD_SPRITE_LEVEL); }
    bool On(uint32_t i) const { return R8(HudSpriteAddr(i) + HS_ON) != 0; }
    std::vector<uint32_t> Linked(uint32_t index) const {
        std::vector<uint32_t> out;
        const uint32_t stop = index == 0 ? 0x00FFFFFF : ((OT + 4 * (index - 1)) & 0xFFFFFF);
        uint32_t link = R32(OT + 4 * index) & 0xFFFFFF;
        for (int n = 0; n < 256 && link != stop; ++n) {
            out.push_back(0x80000000u | link);
            link = R32(0x80000000u | link) & 0xFFFFFF;
        }
        return out;
    }
};

// One message: 26 frames with the levels the fade steps through, the queue
// entry freed in the last of them.
TEST_F(HudTest, AMessageFadesInHoldsAndFadesOutOverTwentySixFrames) {
    Post(7);
    EXPECT_EQ(R8(HUD_MESSAGE_IDS), 7u);
    EXPECT_EQ(R8(HUD_MESSAGE_WRITE), 1u);
    std::vector<int> levels;
    for (int f = 0; f < 30; ++f) {
        Call(UpdateHudMessages);
        levels.push_back(Level());
        if (f == 0) {
            EXPECT_TRUE(On(0));
            EXPECT_EQ(R8(HudSpriteAddr(0) + HS_U), 0u);
            EXPECT_EQ(R8(HudSpriteAddr(0) + HS_V), 7u * 14u);
            for (uint32_t i = 1; i <= 5; ++i) EXPECT_FALSE(On(i)) << i;
        }
        if (f == 24) {
            EXPECT_EQ(R8(HUD_MESSAGE_IDS), 7u) << "held until its last frame";
        }
        if (f == 25) {
            EXPECT_EQ(R8(HUD_MESSAGE_IDS), HUD_MESSAGE_NONE);
            EXPECT_FALSE(On(0));
        }
    }
    std::vector<int> expected = {0, 20, 40, 60, 80, 100};
    for (int i = 0; i < 15; ++i) expected.push_back(100);
    for (int l : {80, 60, 40, 20, 0, 0, 0, 0, 0}) expected.push_back(l);
    EXPECT_EQ(levels, expected);
    EXPECT_EQ(R8(HUD_MESSAGE_READ), 1u);
    EXPECT_EQ(R8(HUD_MESSAGE_STATE), HUD_MSG_IDLE);
}

// Message pictures lie 18 to a column of 128 texels.
TEST_F(HudTest, TheMessagePictureIsChosenByItsId) {
    struct Case {
        uint32_t id, u, v;
    } cases[] = {{0, 0, 0}, {17, 0, 238}, {18, 128, 0}, {35, 128, 238}, {36, 0, 0}, {239, 128, 70}};
    for (const Case& c : cases) {
        SetUp();
        Post(c.id);
        Call(UpdateHudMessages);
        EXPECT_EQ(R8(HudSpriteAddr(0) + HS_U), c.u) << c.id;
        EXPECT_EQ(R8(HudSpriteAddr(0) + HS_V), c.v) << c.id;
    }
}

TEST_F(HudTest, AnAmountShowsItsLabelAndFourGlyphsUnitsAtTheRight) {
    Post(HUD_MESSAGE_AMOUNT, 7);
    Call(UpdateHudMessages);
    EXPECT_FALSE(On(0));
    EXPECT_TRUE(On(1));
    EXPECT_EQ(R8(HudSpriteAddr(1) + HS_U), 128u);
    EXPECT_EQ(R8(HudSpriteAddr(1) + HS_V), 42u);
    // Glyph rows 10, 10, 10, 7: record 2 (the units) shows the 7.
    const uint32_t rows[4] = {7, 10, 10, 10};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(On(2 + i));
        EXPECT_EQ(R8(HudSpriteAddr(2 + i) + HS_V), rows[i] * 15) << "record " << 2 + i;
    }
    EXPECT_FALSE(On(6)) << "the amount takes records 1-5 only";
    SetUp();
    Post(HUD_MESSAGE_AMOUNT, 4096);
    Call(UpdateHudMessages);
    const uint32_t digits[4] = {6, 9, 0, 4};
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(R8(HudSpriteAddr(2 + i) + HS_V), digits[i] * 15) << 2 + i;

    // A plain message switches records 1-5 off; the end of a fade out
    // switches records 0-5 off.
    SetUp();
    for (uint32_t i = 0; i < 6; ++i) W8(HudSpriteAddr(i) + HS_ON, 1);
    Post(3);
    Call(UpdateHudMessages);
    EXPECT_TRUE(On(0));
    for (uint32_t i = 1; i <= 5; ++i) EXPECT_FALSE(On(i)) << "record " << i;
    for (uint32_t i = 0; i < 6; ++i) W8(HudSpriteAddr(i) + HS_ON, 1);
    for (int f = 0; f < 40 && R8(HUD_MESSAGE_STATE) != HUD_MSG_IDLE; ++f) Call(UpdateHudMessages);
    ASSERT_EQ(R8(HUD_MESSAGE_STATE), HUD_MSG_IDLE);
    for (uint32_t i = 0; i <= 5; ++i) EXPECT_FALSE(On(i)) << "record " << i << " after the fade out";
}

// Runs the queue until it is idle and empty; the ids in the order shown.
std::vector<int> Shown(HudTest& t, int frames) {
    std::vector<int> shown;
    for (int f = 0; f < frames; ++f) {
        const bool idle = t.R8(HUD_MESSAGE_STATE) == HUD_MSG_IDLE;
        const uint32_t read = t.R8(HUD_MESSAGE_READ);
        t.Call(UpdateHudMessages);
        if (idle && t.R8(HUD_MESSAGE_STATE) == HUD_MSG_FADE_IN) shown.push_back(t.R8(HUD_MESSAGE_IDS + read));
    }
    return shown;
}

TEST_F(HudTest, RepeatsOfOneMessageShowOnceButEveryAmountShows) {
    Post(5);
    Post(5);
    Post(5);
    EXPECT_EQ(Shown(*this, 100), std::vector<int>{5});
    for (uint32_t i = 0; i < HUD_MESSAGE_SLOTS; ++i) EXPECT_EQ(R8(HUD_MESSAGE_IDS + i), HUD_MESSAGE_NONE);

    SetUp();
    Post(5);
    Post(5);
    Post(HUD_MESSAGE_AMOUNT, 1);
    Post(HUD_MESSAGE_AMOUNT, 2);
    EXPECT_EQ(Shown(*this, 200), (std::vector<int>{5, 21, 21}));
    EXPECT_EQ(R8(HUD_MESSAGE_READ), R8(HUD_MESSAGE_WRITE));
}

TEST_F(HudTest, AFullQueueDropsAndIdsFrom240AreNoMessages) {
    for (uint32_t id = 1; id <= 9; ++id) Post(id);
    for (uint32_t i = 0; i < HUD_MESSAGE_SLOTS; ++i) EXPECT_EQ(R8(HUD_MESSAGE_IDS + i), i + 1) << "the ninth is lost";
    EXPECT_EQ(R8(HUD_MESSAGE_WRITE), 0u);
    SetUp();
    Post(240);
    Post(1000);
    Post(239);
    EXPECT_EQ(R8(HUD_MESSAGE_IDS), 239u);
    EXPECT_EQ(R8(HUD_MESSAGE_IDS + 1), HUD_MESSAGE_NONE);
}

// The compass: an independent model of the spring over 80 frames toward a
// yaw that jumps, the short way round.
TEST_F(HudTest, TheCompassFollowsTheCameraLikeADampedSpringTheShortWayRound) {
    W16(HudModelAddr(HUD_COMPASS) + HM_ANGLES + 2, 4000);
    int32_t needle = 4000, velocity = 0;
    auto apart = [](int32_t a, int32_t b) {
        const int32_t d = (a - b) & 0xFFF;
        return d > 2048 ? 4096 - d : d;
    };
    int32_t atJump = 0;
    for (int f = 0; f < 80; ++f) {
        if (f == 40) atJump = apart(needle, -1500);
        const int16_t yaw = f < 40 ? 100 : -1500;
        W16(VIEW_ANGLES + 2, uint16_t(yaw));
        W16(VIEW_ANGLES, uint16_t(f * 3));
        int32_t d = (yaw - int16_t(needle)) & 0xFFF;
        if (f == 0) {
            EXPECT_EQ(d, 196) << "the short way: 4000 to 100 is +196";
        }
        if (d > 2048) d -= 4096;
        velocity += d;
        velocity -= velocity > 0 ? (velocity + 7) >> 3 : velocity < 0 ? (velocity - 7) >> 3 : 0;
        needle = int16_t(uint16_t(needle + (velocity >> 6)));
        Hud_WriteValues(ram);
        ASSERT_EQ(int32_t(R32(COMPASS_VELOCITY)), velocity) << f;
        ASSERT_EQ(int16_t(R16(HudModelAddr(HUD_COMPASS) + HM_ANGLES + 2)), int16_t(needle)) << f;
        ASSERT_EQ(R16(HudModelAddr(HUD_COMPASS) + HM_ANGLES), uint16_t(f * 3)) << "tilted with the camera";
    }
    EXPECT_LT(apart(needle, -1500), atJump / 4) << "on its way to the new yaw";
}

// Exactly opposite the camera (an error of 2048) the needle turns the
// positive way; one unit further (2049) the error is -2047 and it turns the
// negative way. From rest: v = d - (d + 7) >> 3 (or d - (d - 7) >> 3), the
// needle moves by v >> 6.
TEST_F(HudTest, TheCompassAtTheOppositeHeadingTurnsThePositiveWay) {
    struct Case {
        int16_t needle, yaw;
        int32_t velocity;
        int16_t after;
    };
    const Case cases[] = {
        {0, 2048, 2048 - 256, 0 + 28},        // d = 2048
        {0, 2049, -2047 + 257, 0 - 28},       // d = 2049 - 4096
        {1000, 3048, 1792, 1000 + 28},        // d = 2048
        {1000, 3049, -1790, 1000 - 28},       // d = -2047
        {3000, 952, 1792, 3000 + 28},         // (952 - 3000) & 0xFFF = 2048
        {3000, 953, -1790, 3000 - 28},        // 2049: the other way
        {100, 100 + 2047, 2047 - 256, 100 + 27},
    };
    for (const Case& c : cases) {
        W16(HudModelAddr(HUD_COMPASS) + HM_ANGLES + 2, uint16_t(c.needle));
        W32(COMPASS_VELOCITY, 0);
        W16(VIEW_ANGLES + 2, uint16_t(c.yaw));
        Hud_WriteValues(ram);
        EXPECT_EQ(int32_t(R32(COMPASS_VELOCITY)), c.velocity) << c.needle << " to " << c.yaw;
        EXPECT_EQ(int16_t(R16(HudModelAddr(HUD_COMPASS) + HM_ANGLES + 2)), c.after) << c.needle << " to " << c.yaw;
    }
}

TEST_F(HudTest, TheDigitsSwitchesAndBarsTheScenePassWrites) {
    for (uint32_t i = 0; i < HUD_MODEL_COUNT; ++i) W8(HudModelAddr(i) + HM_DRAW, 7);
    W16(PLAYER_RECORD + PLAYER_HP, 1234);
    W16(PLAYER_RECORD + PLAYER_MP, 56);
    W16(PLAYER_RECORD + PLAYER_WEAPON_GAUGE, 5000);
    W16(PLAYER_RECORD + PLAYER_MAGIC_GAUGE, 2500);
    W8(PLAYER_RECORD + PLAYER_OPTION_HUD_COMPASS, 1);
    W8(PLAYER_RECORD + PLAYER_OPTION_HUD_BARS, 0);
    Hud_WriteValues(ram);
    EXPECT_EQ(R8(HudModelAddr(0) + HM_DRAW), 1u);
    for (uint32_t i = 1; i < HUD_MODEL_COUNT; ++i) EXPECT_EQ(R8(HudModelAddr(i) + HM_DRAW), 0u) << i;
    // HP 1234 shows 2, 3, 4 (the thousands are not shown); MP 056.
    const uint32_t slots[6] = {2, 3, 4, 0, 5, 6};
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(R16(HudModelAddr(3 + i) + HM_SLOT), slots[i] + HUD_DIGIT_PACK_SLOT) << 3 + i;
    EXPECT_EQ(R16(HudModelAddr(HUD_GAUGE_BAR) + HM_SCALE), 204u);
    EXPECT_EQ(R16(HudModelAddr(HUD_LIMIT_BAR) + HM_SCALE), 102u);
    // The bars' switch goes to records 1-13; the end byte after the
    // fourteenth record (0x8006E2B8 + 14 x 36) stays.
    W8(0x8006E2B8 + 14 * 36, HUD_LIST_END);
    W8(PLAYER_RECORD + PLAYER_OPTION_HUD_BARS, 1);
    Hud_WriteValues(ram);
    EXPECT_EQ(R8(HudModelAddr(13) + HM_DRAW), 1u);
    EXPECT_EQ(R8(0x8006E2B8 + 14 * 36), HUD_LIST_END);
}

// Each sprite: a subtracting quad drawn first, then an adding one, both at
// entry 1 with the level as colour.
TEST_F(HudTest, EachSpriteDarkensThenAddsItsTextureAtTheSpriteLevel) {
    W8(HudSpriteAddr(2) + HS_ON, 1);
    W8(HudSpriteAddr(4) + HS_ON, 9);
    W8(HUD_SPRITE_LEVEL, 60);
    Call(DrawHudSprites);
    const std::vector<uint32_t> at = Linked(HUD_SPRITE_OT_INDEX);
    ASSERT_EQ(at.size(), 4u);
    // Drawn order: record 4 subtract, record 4 add, record 2 subtract, add.
    const uint32_t pages[4] = {26 | 64, 26 | 32, 26 | 64, 26 | 32};
    const int xs[4] = {80, 80, 40, 40};
    const uint32_t us[4] = {14, 14, 12, 12};
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(R32(at[k] + 4), 0x2E3C3C3Cu);
        EXPECT_EQ(R32(at[k] + 20) >> 16, pages[k]) << k;
        EXPECT_EQ(R32(at[k] + 8), uint32_t(xs[k]) | (50u << 16)) << k;
        EXPECT_EQ(R32(at[k] + 32), uint32_t(xs[k] + 8) | (65u << 16)) << k;
        EXPECT_EQ(R32(at[k] + 12), (0x7F00u << 16) | us[k]) << k;
        EXPECT_EQ(R32(at[k] + 36) & 0xFFFF, ((us[k] + 8) | (15u << 8))) << k;
    }
    // The walk ends at the first end byte.
    SetUp();
    W8(HudSpriteAddr(0) + HS_ON, 1);
    W8(HudSpriteAddr(1) + HS_ON, HUD_LIST_END);
    W8(HudSpriteAddr(2) + HS_ON, 1);
    Call(DrawHudSprites);
    EXPECT_EQ(Linked(HUD_SPRITE_OT_INDEX).size(), 2u);
    W32(PACKET_BUFFERS + PB_END, R32(PACKET_BUFFERS + PB_CURRENT) + 40);
    Call(DrawHudSprites);
    EXPECT_EQ(Linked(HUD_SPRITE_OT_INDEX).size(), 3u) << "a full buffer drops the rest";
    // An odd u keeps its low bit at every corner.
    SetUp();
    W8(HudSpriteAddr(0) + HS_ON, 1);
    W8(HudSpriteAddr(0) + HS_U, 13);
    W8(HudSpriteAddr(0) + HS_TW, 7);
    Call(DrawHudSprites);
    const std::vector<uint32_t> odd = Linked(HUD_SPRITE_OT_INDEX);
    ASSERT_FALSE(odd.empty());
    EXPECT_EQ(R32(odd[0] + 12) & 0xFF, 13u);
    EXPECT_EQ(R32(odd[0] + 20) & 0xFF, 20u);
    EXPECT_EQ(R32(odd[0] + 28) & 0xFF, 13u);
    Core_Call(ram, cpu, SetHudSpriteBrightness, {HudSpriteAddr(3), 9});
    EXPECT_EQ(R8(HudSpriteAddr(3) + HS_V), 135u);
}

// A record whose +0 is 2 is skipped, 255 ends the walk, and a record whose
// slot has no pack draws nothing (the console took a TMD from address 0).
TEST_F(HudTest, HudModelsSkipOtherMarksAndEmptySlotsAndStopAtTheEnd) {
    // One pack: a TMD of one object with one flat quad of four vertices.
    const uint32_t pack = 0x80120000;
    W32(pack + PACK_LENGTH, 0x200);
    W32(pack + PACK_TMD, 12);
    const uint32_t tmd = pack + 12;
    W32(tmd, 0x41);
    W32(tmd + 8, 1);
    W32(ModelPackEntry(5), pack);
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t r = HudModelAddr(i);
        W8(r + HM_DRAW, i == 1 ? 2 : 1);
        W8(r + HM_MODEL, 128);
        W16(r + HM_SLOT, i == 2 ? 6 : 5);  // slot 6 is empty
        for (uint32_t k = 0; k < 3; ++k) W16(r + HM_SCALE + 2 * k, 4096);
    }
    W8(HudModelAddr(4) + HM_DRAW, HUD_LIST_END);
    W8(HudModelAddr(5) + HM_DRAW, 1);
    W16(HudModelAddr(5) + HM_SLOT, 5);
    // A record that is drawn makes its pack's TMD the current one, under
    // its light record's back colour (r, g, b at +98).
    for (uint32_t k = 0; k < 3; ++k) W8(LightRecordAddress(0) + 98 + k, uint8_t(10 * (k + 1)));
    W32(CURRENT_TMD, 0);
    Call(DrawHudModels);
    EXPECT_EQ(R32(CURRENT_TMD), tmd) << "a record with a pack was drawn";
    EXPECT_EQ(cpu.r[GTE_DATA + GTE_RBK], 10u << 4);
    EXPECT_EQ(cpu.r[GTE_DATA + GTE_GBK], 20u << 4);
    EXPECT_EQ(cpu.r[GTE_DATA + GTE_BBK], 30u << 4);
    // Only slot 6 in use: nothing is made current.
    for (uint32_t i = 0; i < 4; ++i) W16(HudModelAddr(i) + HM_SLOT, 6);
    W32(CURRENT_TMD, 0x12345678);
    Call(DrawHudModels);
    EXPECT_EQ(R32(CURRENT_TMD), 0x12345678u);
    // Record 1 (mark 2) alone with a pack, the others empty: skipped.
    W16(HudModelAddr(1) + HM_SLOT, 5);
    Call(DrawHudModels);
    EXPECT_EQ(R32(CURRENT_TMD), 0x12345678u);
    // Record 5 after the end byte is never reached.
    W8(HudModelAddr(1) + HM_DRAW, 1);
    W16(HudModelAddr(1) + HM_SLOT, 6);
    Call(DrawHudModels);
    EXPECT_EQ(R32(CURRENT_TMD), 0x12345678u);
}

// The notice: 34 frames at the levels of its fade, stepped in the float its
// record holds.
TEST_F(HudTest, TheMouseNoticeStartsOncePerPressAndFadesOverThirtyFourFrames) {
    MouseCaptured = 1;
    keys[SDL_SCANCODE_F1] = 1;
    std::vector<int> levels;
    for (int f = 0; f < 40; ++f) {
        const bool drawn = NoticeState.active && NoticeState.state > 0;
        const uint32_t before = R32(PACKET_BUFFERS + PB_CURRENT);
        Call(ShowMouseNotice);
        if (f == 0) {
            uint8_t codes[NOTICE_CODE_COUNT];
            std::memset(codes, NOTICE_END, sizeof(codes));
            Notice_EncodeText("Mouse Captured", codes);
            EXPECT_EQ(0, std::memcmp(codes, NoticeState.codes, sizeof(codes)));
            EXPECT_EQ(NoticeState.x, 100);
            EXPECT_EQ(NoticeState.y, 200);
        }
        if (drawn || f == 0) levels.push_back(NoticeState.alpha);
        // 14 glyphs in groups of 7, each sprite two quads.
        if (NoticeState.active || (f > 0 && f < 34)) {
            EXPECT_EQ(R32(PACKET_BUFFERS + PB_CURRENT) - before, 14u * 2u * 40u) << f;
        }
    }
    std::vector<int> expected = {20, 40, 60, 80, 100};
    for (int i = 0; i < 24; ++i) expected.push_back(100);
    for (int l : {80, 60, 40, 20, 0}) expected.push_back(l);
    EXPECT_EQ(levels, expected) << "F1 held for 40 frames starts one notice";
    EXPECT_FALSE(NoticeState.active);
}

TEST_F(HudTest, F1DuringAFadeRestartsTheNoticeWithTheNewText) {
    MouseCaptured = 1;
    keys[SDL_SCANCODE_F1] = 1;
    Call(ShowMouseNotice);
    keys[SDL_SCANCODE_F1] = 0;
    for (int f = 0; f < 10; ++f) Call(ShowMouseNotice);
    EXPECT_EQ(NoticeState.state, NOTICE_HOLD);
    MouseCaptured = 0;
    keys[SDL_SCANCODE_F1] = 1;
    Call(ShowMouseNotice);
    EXPECT_EQ(NoticeState.alpha, 20) << "started again, one step in";
    EXPECT_EQ(NoticeState.state, NOTICE_FADE_IN);
    uint8_t codes[NOTICE_CODE_COUNT];
    std::memset(codes, NOTICE_END, sizeof(codes));
    Notice_EncodeText("Mouse Released", codes);
    EXPECT_EQ(0, std::memcmp(codes, NoticeState.codes, sizeof(codes)));
}

// A ten-glyph notice: one group of seven and one of three at the notice's
// place 7 pixels apart, in the font's cells; the game's own sprites and
// level are as they were afterwards and drawn after the glyphs.
TEST_F(HudTest, NoticeGlyphsBorrowTheSpritesInGroupsAndGiveThemBack) {
    W8(HudSpriteAddr(5) + HS_ON, 1);
    W8(HUD_SPRITE_LEVEL, 33);
    // The game's records with sizes of their own, which the glyphs replace.
    for (uint32_t i = 0; i < HUD_SPRITE_COUNT; ++i) {
        if (i == 5) continue;
        W8(HudSpriteAddr(i) + HS_TW, 5);
        W8(HudSpriteAddr(i) + HS_TH, 6);
        W16(HudSpriteAddr(i) + HS_W, 7);
        W16(HudSpriteAddr(i) + HS_H, 9);
    }
    const std::vector<uint8_t> before = ReadBytes(HUD_SPRITES, HUD_SPRITE_COUNT * HUD_SPRITE_SIZE + 1);
    // The HUD model list right after the end byte (from 0x8006E2B8).
    const std::vector<uint8_t> models = ReadBytes(0x8006E2B8, 36);
    Notice_Start("WIDESCREEN", 100, 200, 3.0f);
    NoticeState.alpha = 100;
    NoticeState.state = NOTICE_HOLD;
    Call(ShowMouseNotice);
    EXPECT_EQ(ReadBytes(HUD_SPRITES, HUD_SPRITE_COUNT * HUD_SPRITE_SIZE + 1), before);
    EXPECT_EQ(ReadBytes(0x8006E2B8, 36), models) << "the glyphs use the seven sprite records only";
    EXPECT_EQ(R8(HUD_SPRITE_LEVEL), 33u);
    const std::vector<uint32_t> at = Linked(HUD_SPRITE_OT_INDEX);
    ASSERT_EQ(at.size(), 2u * (10u + 1u));
    // Drawn first: the game's record 5 (linked last), at level 33.
    EXPECT_EQ(R32(at[0] + 4), 0x2E212121u);
    EXPECT_EQ(R32(at[0] + 8), 100u | (50u << 16));
    // Then the glyphs, last group first (linked later, drawn earlier).
    const uint8_t codes[10] = {22, 8, 3, 4, 18, 2, 17, 4, 4, 13};
    for (size_t k = 0; k < 10; ++k) {
        // The group of three (glyphs 7-9) is drawn first, each group from
        // its last record; a sprite's subtracting quad before its adding one.
        const size_t first = k < 7 ? 2 + 3 * 2 : 2;
        const size_t inGroup = k < 7 ? k : k - 7, groupSize = k < 7 ? 7 : 3;
        const uint32_t p = at[first + 2 * (groupSize - 1 - inGroup)];
        EXPECT_EQ(R32(p + 4), 0x2E646464u) << k;
        EXPECT_EQ(R32(p + 8), uint32_t(100 + 7 * k) | (200u << 16)) << k;
        EXPECT_EQ(R32(p + 12), (uint32_t(NOTICE_FONT_CLUT) << 16) | ((uint32_t(codes[k] >> 4) & 7) * 15 << 8) |
                                   ((codes[k] & 15) * 8u))
            << k;
        EXPECT_EQ(R32(p + 20) >> 16, NOTICE_FONT_PAGE | 64u) << k;
        // A packet of 9 words after its tag; the glyph's 8 x 15 texture
        // cell on an 8 x 15 quad.
        EXPECT_EQ(R32(p) >> 24, 9u) << k;
        const uint32_t x = uint32_t(100 + 7 * k), u = (codes[k] & 15) * 8u, v = ((codes[k] >> 4) & 7) * 15u;
        EXPECT_EQ(R32(p + 16), (x + 8) | (200u << 16)) << k;
        EXPECT_EQ(R32(p + 24), x | (215u << 16)) << k;
        EXPECT_EQ(R32(p + 32), (x + 8) | (215u << 16)) << k;
        EXPECT_EQ(R32(p + 20) & 0xFFFF, (u + 8) | (v << 8)) << k;
        EXPECT_EQ(R32(p + 28) & 0xFFFF, u | ((v + 15) << 8)) << k;
        EXPECT_EQ(R32(p + 36) & 0xFFFF, (u + 8) | ((v + 15) << 8)) << k;
    }
}

}  // namespace
