// The fighting and casting buttons and the game triggers, on RAM of our
// own: running while the action button is held over, the special move's
// sequence and the plain swing, the quick spell and item, the spell shots,
// the magic gauge's refill, the menu button and its results, the action
// button by movement state, the restorative test.
#include <vector>

#include "game/core/progress.h"
#include "game/objects/effect.h"
#include "game/player/action_buttons.h"
#include "game/player/spells.h"
#include "tests/game/player/action_fixture.h"

using namespace tools;

namespace {

constexpr uint32_t P = PLAYER_RECORD;
constexpr uint16_t ACTION = DEMO_MASK_CIRCLE, MENU = DEMO_MASK_TRIANGLE, ATTACK = DEMO_MASK_CROSS,
                   MAGIC = DEMO_MASK_SQUARE, QUICK = DEMO_MASK_SELECT;
constexpr uint32_t WEAPON = WEAPON_RECORDS;  // weapon 0's record

struct ButtonsTest : ActionFixture {
    void SetUp() override {
        ActionFixture::SetUp();
        W32(P + PLAYER_WEAPON_RECORD_PTR, WEAPON);
        W16(WEAPON + WEAPON_SPECIAL_MOVE_STEP, 64);
        W16(P + PLAYER_STR, 60);
        W16(P + PLAYER_MAG, 60);
        W16(P + PLAYER_WEAPON_GAUGE, 5000);
        W16(P + PLAYER_MAGIC_GAUGE, 5000);
        W16(P + PLAYER_STRENGTH_WEIGHT, 4096);
        W8(P + PLAYER_RUN_FLAG, 1);
        W8(P + PLAYER_WEAPON, 0);  // weapon 0 in hand: a swing can start
    }
    // One frame of the buttons: the held word now, the last frame's as the
    // controller keeps it. A swing the frame started is noted by its kind
    // and then taken as over at once, the weapon gauge as it was before it
    // (a swing empties it), so the sequences below go on from full gauges.
    void Frame(uint16_t now) {
        Buttons(now, held_);
        const uint16_t gauge = R16(P + PLAYER_WEAPON_GAUGE);
        V(HandleActionButtons, {});
        held_ = now;
        if (int16_t(R16(P + PLAYER_SWING_FRAME)) != PLAYER_NO_SWING) {
            swings_.push_back(R8(P + PLAYER_SWING_KIND));
            W16(P + PLAYER_SWING_FRAME, uint16_t(PLAYER_NO_SWING));
            W16(P + PLAYER_WEAPON_GAUGE, gauge);
        }
    }
    std::vector<uint32_t> Swings() const { return swings_; }
    // The refill GaugeRefillRate gives: MAG x 64 / (divisor + 1) + 1.
    static int32_t Refill(int32_t mag, int32_t divisor) { return mag * 64 / (divisor + 1) + 1; }
    uint16_t held_ = 0;
    std::vector<uint32_t> swings_;
};

}  // namespace

// Held over, the action button runs: the run flag counts down to 0, no swing
// (recovery 1), both gauges drain 500 a frame (an empty weapon gauge sets
// the recovery to 40), the strength weight falls to 1024. Item 50 in
// equipment byte 4 forbids it; released, the gauges refill and the weight
// and flag come back.
TEST_F(ButtonsTest, HoldingActionRunsAndDrainsTheGauges) {
    W16(P + PLAYER_WEAPON_GAUGE, 1200);
    W8(P + PLAYER_RUN_FLAG, 2);
    Frame(ACTION);  // the fresh press: not running yet
    EXPECT_EQ(R8(P + PLAYER_RUN_FLAG), 1);
    EXPECT_EQ(R16(P + PLAYER_WEAPON_GAUGE), 1200);
    Frame(ACTION);
    EXPECT_EQ(R8(P + PLAYER_RUN_FLAG), 0);
    EXPECT_EQ(R8(P + PLAYER_WEAPON_RECOVERY), 1);
    EXPECT_EQ(R16(P + PLAYER_WEAPON_GAUGE), 700);
    EXPECT_EQ(R16(P + PLAYER_MAGIC_GAUGE), 4500);
    EXPECT_EQ(int16_t(R16(P + PLAYER_STRENGTH_WEIGHT)), 4096 - 128);
    Frame(ACTION);
    EXPECT_EQ(R16(P + PLAYER_WEAPON_GAUGE), 200);
    EXPECT_EQ(R8(P + PLAYER_WEAPON_RECOVERY), 1);
    Frame(ACTION);
    EXPECT_EQ(R16(P + PLAYER_WEAPON_GAUGE), 0);
    EXPECT_EQ(R8(P + PLAYER_WEAPON_RECOVERY), 40) << "run out";
    for (int k = 0; k < 30; ++k) Frame(ACTION);
    EXPECT_EQ(R16(P + PLAYER_MAGIC_GAUGE), 0);
    EXPECT_EQ(R8(P + PLAYER_RUN_FLAG), 0);
    EXPECT_EQ(int16_t(R16(P + PLAYER_STRENGTH_WEIGHT)), 1024) << "no refill while running";
    // Released: the refill on each frame (MAG 4, no spell yet), the weight
    // back up.
    W16(P + PLAYER_MAG, 4);
    Frame(ATTACK);
    EXPECT_TRUE(Swings().empty()) << "no swing during the recovery";
    Frame(0);
    EXPECT_EQ(R16(P + PLAYER_MAGIC_GAUGE), 2 * Refill(4, 0));
    EXPECT_EQ(R8(P + PLAYER_RUN_FLAG), 1);
    EXPECT_EQ(int16_t(R16(P + PLAYER_STRENGTH_WEIGHT)), 1024 + 2 * 128) << "two frames without running";
    // Item 50: nothing happens on the held-over frames, the gauges refill.
    W8(P + PLAYER_EQUIPMENT + 4, 50);
    Frame(ACTION);
    Frame(ACTION);
    EXPECT_EQ(R16(P + PLAYER_MAGIC_GAUGE), 4 * Refill(4, 0));
    EXPECT_EQ(R8(P + PLAYER_RUN_FLAG), 1);
}

// The magic gauge's refill: GaugeRefillRate of effective MAG with divisor 0
// before any spell, then byte +1 of the last spell's record; item 24 in
// equipment byte 0 halves it then; the gauge stops at 5000.
TEST_F(ButtonsTest, MagicGaugeRefill) {
    W16(P + PLAYER_MAGIC_GAUGE, 100);
    W16(P + PLAYER_MAG, 20);
    W8(P + PLAYER_EQUIPMENT, 24);
    Frame(0);
    EXPECT_EQ(R16(P + PLAYER_MAGIC_GAUGE), 100 + Refill(20, 0)) << "MAG 20, divisor 0, not halved";
    W16(P + PLAYER_MAGIC_GAUGE, 100);
    W32(P + PLAYER_LAST_SPELL, SpellRecordAddr(3));
    W8(SpellRecordAddr(3) + 1, 9);
    Frame(0);
    EXPECT_EQ(R16(P + PLAYER_MAGIC_GAUGE), 100 + Refill(20, 9) / 2) << "the spell's divisor, halved by item 24";
    W8(P + PLAYER_EQUIPMENT, PLAYER_NONE);
    W16(P + PLAYER_MAGIC_GAUGE, 100);
    Frame(0);
    EXPECT_EQ(R16(P + PLAYER_MAGIC_GAUGE), 100 + Refill(20, 9)) << "without item 24";
    W16(P + PLAYER_MAGIC_GAUGE, 4900);
    Frame(0);
    EXPECT_EQ(R16(P + PLAYER_MAGIC_GAUGE), 5000);
}

// The special move: action, attack and magic in that order, each a fresh
// press within 20 frames of the one before, from full gauges and with STR
// and MAG of 60: a step never makes a plain swing, the last one starts
// swing kind 1. With STR 59 every step resets the window and the attack
// button swings plainly.
TEST_F(ButtonsTest, TheSpecialMoveSequence) {
    W8(P + PLAYER_MAGIC_SPELL, 5);  // what a plain magic press would cast
    Frame(ACTION);
    EXPECT_EQ(R32(P + PLAYER_SPECIAL_MOVE_STEP), SPECIAL_MOVE_SEQUENCE + 2);
    EXPECT_EQ(R8(P + PLAYER_SPECIAL_MOVE_WINDOW), 20);
    for (int k = 0; k < 4; ++k) Frame(0);
    Frame(ATTACK);
    EXPECT_EQ(R32(P + PLAYER_SPECIAL_MOVE_STEP), SPECIAL_MOVE_SEQUENCE + 4);
    EXPECT_TRUE(Swings().empty()) << "a step is no plain swing";
    for (int k = 0; k < 19; ++k) Frame(0);
    Frame(MAGIC);
    EXPECT_EQ(Swings(), std::vector<uint32_t>{1});
    EXPECT_EQ(R32(P + PLAYER_LAST_SPELL), 0u) << "the magic press was the sequence's, during its window";
    // The sequence rebuilt from the assignments: the three masks and the end.
    EXPECT_EQ(R16(SPECIAL_MOVE_SEQUENCE), ACTION);
    EXPECT_EQ(R16(SPECIAL_MOVE_SEQUENCE + 2), ATTACK);
    EXPECT_EQ(R16(SPECIAL_MOVE_SEQUENCE + 4), MAGIC);
    EXPECT_EQ(R16(SPECIAL_MOVE_SEQUENCE + 6), 0xFFFF);

    // Too slow: the window runs out and the pointer goes back.
    calls.clear();
    swings_.clear();
    for (int k = 0; k < 25; ++k) Frame(0);
    Frame(ACTION);
    for (int k = 0; k < 21; ++k) Frame(0);
    EXPECT_EQ(R32(P + PLAYER_SPECIAL_MOVE_STEP), SPECIAL_MOVE_SEQUENCE);
    Frame(ATTACK);
    EXPECT_EQ(Swings(), std::vector<uint32_t>{0}) << "a plain swing";

    // Not full: the first step does not count.
    calls.clear();
    swings_.clear();
    W16(P + PLAYER_WEAPON_GAUGE, 4999);  // the magic gauge would refill
    Frame(0);
    Frame(ACTION);
    EXPECT_EQ(R32(P + PLAYER_SPECIAL_MOVE_STEP), SPECIAL_MOVE_SEQUENCE);
    EXPECT_EQ(R8(P + PLAYER_SPECIAL_MOVE_WINDOW), 0);

    // STR 59: each press resets, the attack swings.
    calls.clear();
    swings_.clear();
    W16(P + PLAYER_WEAPON_GAUGE, 5000);
    W16(P + PLAYER_STR, 59);
    Frame(0);
    Frame(ACTION);
    EXPECT_EQ(R8(P + PLAYER_SPECIAL_MOVE_WINDOW), 0);
    Frame(0);
    Frame(ATTACK);
    EXPECT_EQ(Swings(), std::vector<uint32_t>{0});
    // A weapon without a special move never steps.
    W16(P + PLAYER_STR, 60);
    W16(WEAPON + WEAPON_SPECIAL_MOVE_STEP, 0);
    Frame(0);
    Frame(ACTION);
    EXPECT_EQ(R8(P + PLAYER_SPECIAL_MOVE_WINDOW), 0);
}

// The magic button casts its spell when no weapon charge is left and no
// sequence window is open; the quick button casts the quick spell and uses
// the quick item: none left (message 20), a restorative (71-80) or any
// other item through item use with the position and the base angles.
TEST_F(ButtonsTest, MagicAndQuickButtons) {
    // The cast is the real one: with the gauge full and MP for it, it
    // records its spell as the last cast and empties the gauge.
    const auto arm = [&] {
        W16(P + PLAYER_MAGIC_GAUGE, SPELL_GAUGE_FULL);
        W16(P + PLAYER_MP, 50);
        W32(P + PLAYER_LAST_SPELL, 0);
        W8(P + PLAYER_SPELL_FIRING, PLAYER_NONE);  // spell 12's five shots still running refuse a cast
    };
    const auto cast = [&]() -> uint32_t { return R32(P + PLAYER_LAST_SPELL); };
    W8(P + PLAYER_MAGIC_SPELL, 5);
    W8(P + PLAYER_WEAPON_MAGIC_CHARGES, 1);
    arm();
    Frame(MAGIC);
    EXPECT_EQ(cast(), 0u) << "a charge left";
    W8(P + PLAYER_WEAPON_MAGIC_CHARGES, 0);
    Frame(0);
    arm();
    Frame(MAGIC);
    EXPECT_EQ(cast(), SpellRecordAddr(5));
    EXPECT_EQ(R8(P + PLAYER_SPELL_FIRING), PLAYER_NONE) << "its one shot fired at the sequencer's step";
    arm();
    Frame(MAGIC);
    EXPECT_EQ(cast(), 0u) << "held over: no second cast";

    // The quick item: none left says so (message 20), a restorative is
    // applied at once (one fewer), any other item goes to item use, which
    // ends at the map's item hook with the player's position, angles and
    // the item.
    enum Answer { NONE_LEFT, CONSUMED, ITEM_HOOK };
    struct Case {
        uint8_t item, count;
        Answer answer;
    };
    const Case cases[] = {
        {90, 0, NONE_LEFT}, {75, 2, CONSUMED}, {71, 1, CONSUMED},
        {80, 1, CONSUMED},  {81, 1, ITEM_HOOK}, {70, 1, ITEM_HOOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.item));
        calls.clear();
        ClearHud();
        W8(P + PLAYER_QUICK_ITEM, c.item);
        W8(P + PLAYER_QUICK_SPELL, 12);
        W8(INVENTORY + c.item, c.count);
        Frame(0);
        arm();
        Frame(QUICK);
        EXPECT_EQ(cast(), SpellRecordAddr(12));
        if (c.answer == NONE_LEFT) {
            EXPECT_EQ(HudIds(), std::vector<uint32_t>{20});
            EXPECT_TRUE(CallsTo(ADDR_ON_USE_ITEM).empty());
            continue;
        }
        if (c.answer == CONSUMED) {
            EXPECT_TRUE(HudIds().empty());
            EXPECT_EQ(R8(INVENTORY + c.item), c.count - 1);
            EXPECT_TRUE(CallsTo(ADDR_ON_USE_ITEM).empty());
            continue;
        }
        const std::vector<PlayerCall> uses = CallsTo(ADDR_ON_USE_ITEM);
        ASSERT_EQ(uses.size(), 1u);
        EXPECT_EQ(uses[0].a[0], P + PLAYER_X);
        EXPECT_EQ(uses[0].a[1], P + PLAYER_PITCH);
        EXPECT_EQ(uses[0].a[2], c.item);
    }
}

// The shots of a spell in a row: one each interval until the count is
// spent. A count of 0 fires the one shot and stops (it once wrapped to 255).
// A shot is seen in the sequencer's record: the count used, or the spell
// done. Spell 60 is past the spawn's table, so the shots create nothing.
TEST_F(ButtonsTest, SpellShots) {
    struct Case {
        uint8_t shots;
        std::vector<int> frames;  // frames (from 1) with a shot
    };
    const Case cases[] = {{3, {1, 6, 11}}, {1, {1}}, {0, {1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.shots));
        W8(P + PLAYER_SPELL_FIRING, 60);
        W8(P + PLAYER_SPELL_SHOTS, c.shots);
        W8(P + PLAYER_SPELL_INTERVAL, 5);
        W8(P + PLAYER_SPELL_COUNTDOWN, 1);
        std::vector<int> shots;
        for (int k = 1; k <= 40; ++k) {
            const uint8_t firing = R8(P + PLAYER_SPELL_FIRING), left = R8(P + PLAYER_SPELL_SHOTS);
            Frame(0);
            const bool ended = firing != PLAYER_NONE && R8(P + PLAYER_SPELL_FIRING) == PLAYER_NONE;
            if (ended || R8(P + PLAYER_SPELL_SHOTS) != left) shots.push_back(k);
        }
        EXPECT_EQ(shots, c.frames);
        EXPECT_EQ(R8(P + PLAYER_SPELL_FIRING), PLAYER_NONE);
        EXPECT_EQ(R8(P + PLAYER_SPELL_SHOTS), 0);
    }
}

// The menu button: during a swing it is ignored, and held over it is no
// fresh press. (The menu itself and its answers, quit, a loaded game, an
// item, are played on the demo disc by the menu's tests.)
TEST_F(ButtonsTest, TheMenuButtonWaitsForTheSwing) {
    calls.clear();
    drawn.clear();
    swings_.clear();
    W16(P + PLAYER_SWING_FRAME, 100);
    Buttons(MENU, 0);
    V(UpdateGameTriggers, {});
    W16(P + PLAYER_SWING_FRAME, uint16_t(PLAYER_NO_SWING));
    Buttons(MENU, MENU);
    V(UpdateGameTriggers, {});
    EXPECT_TRUE(drawn.empty()) << "no frame kept for a menu";
}

// The action button: a fresh press runs ActionButton with the position and
// the base angles (the map's hook sees the probe point 500 below the
// position); riding, it leaves the ridden object instead.
TEST_F(ButtonsTest, TheActionButtonByMovementState) {
    Place(Centre(60), -12800, Centre(60), 0);
    Buttons(ACTION, 0);
    V(UpdateGameTriggers, {});
    ASSERT_EQ(CallsTo(ADDR_ON_ACTION_BUTTON).size(), 1u);
    EXPECT_EQ(CallsTo(ADDR_ON_ACTION_BUTTON)[0].a[1], P + PLAYER_PITCH);
    EXPECT_EQ(probe, (std::vector<int32_t>{Centre(60), -12800 + 500, Centre(60)}));
    Buttons(ACTION, ACTION);
    V(UpdateGameTriggers, {});
    EXPECT_EQ(CallsTo(ADDR_ON_ACTION_BUTTON).size(), 1u) << "held over: nothing";

    // Riding object 20: the press leaves it (no record: the player stops
    // riding where it is).
    W8(P + PLAYER_MOVE_STATE, MOVE_RIDING);
    W8(P + PLAYER_STATE_PARAMS, 20);
    W16(WorldObjectAddr(20) + OBJECT_TYPE_ID, 1);
    W32(WorldObjectAddr(20) + OBJECT_SCRATCH, 0xFFFFFFFF);
    Buttons(ACTION, 0);
    V(UpdateGameTriggers, {});
    EXPECT_EQ(R8(P + PLAYER_MOVE_STATE), MOVE_NORMAL);
    EXPECT_EQ(CallsTo(ADDR_ON_ACTION_BUTTON).size(), 1u) << "no action while leaving a ride";
}

TEST_F(ButtonsTest, RestorativeItems) {
    for (uint32_t item = 0; item < 256; ++item)
        EXPECT_EQ(V(IsRestorativeItem, {item}), (item >= 71 && item <= 80) ? 1u : 0u) << item;
}

// A weapon gauge that running brings to exactly 0 has run out: recovery 40.
TEST_F(ButtonsTest, RunningTheGaugeToExactlyZeroRunsItOut) {
    W16(P + PLAYER_WEAPON_GAUGE, 1000);
    W8(P + PLAYER_RUN_FLAG, 2);
    Frame(ACTION);
    Frame(ACTION);
    EXPECT_EQ(R16(P + PLAYER_WEAPON_GAUGE), 500);
    EXPECT_EQ(R8(P + PLAYER_WEAPON_RECOVERY), 1);
    Frame(ACTION);
    EXPECT_EQ(R16(P + PLAYER_WEAPON_GAUGE), 0);
    EXPECT_EQ(R8(P + PLAYER_WEAPON_RECOVERY), 40);
}

// The frame drawn under the menu or a talk: drawn kept and without the HUD's
// bars and compass, which come back afterwards; then every animation slot
// is freed (its owner told), also one the frame used to its end.
TEST_F(ButtonsTest, TheFrameUnderTheMenuHidesTheHudOnceAndFreesTheAnimationSlots) {
    drawn.clear();
    W8(P + PLAYER_OPTION_HUD_BARS, 1);
    W8(P + PLAYER_OPTION_HUD_COMPASS, 1);
    const uint32_t slot = 0x80190B58 + 20 * 3, owner = 0x80105000;
    W16(slot, 2);
    W32(slot + 12, 0);
    W32(slot + 16, owner);
    W32(owner, slot);
    // The frame itself uses the slot to its end.
    frameScript = [=](uint32_t) { Ram_Write16(ConsoleRAM, slot, 2); };
    V(RenderFrameWithHud, {});
    frameScript = {};
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].hudBars, 0);
    EXPECT_EQ(drawn[0].hudCompass, 0);
    EXPECT_TRUE(drawn[0].keep);
    EXPECT_EQ(R8(P + PLAYER_OPTION_HUD_BARS), 1);
    EXPECT_EQ(R8(P + PLAYER_OPTION_HUD_COMPASS), 1);
    EXPECT_EQ(R16(slot), 0) << "freed";
    EXPECT_EQ(R32(owner), 0u);
}
