// A new game's player, the spawn on a layer's floor, the motion reset and
// the restore, the head-room margins, the eye and the body queries, and the
// rebuild after a load, on RAM of our own.
#include <vector>

#include "core/call.h"
#include "core/function_map.h"
#include "game/core/body_collision.h"
#include "game/core/map_grid.h"
#include "game/objects/effect.h"
#include "game/player/controller.h"
#include "game/player/player_record.h"
#include "game/player/player_spawn.h"
#include "tests/game/objects/effect_fixture.h"
#include "tests/game/player/player_world.h"

using namespace tools;

namespace {

// Record fields are reached here in two ways: W8, W16, W32 and their readers take P plus an
// offset, while SetS16, SetU8, S16At and U8At take the offset alone.
constexpr uint32_t P = PLAYER_RECORD;
// Heights grow downward, so this negative y lies above the lower layer's floor at 0.
constexpr int32_t FLOOR = -12800;

// The player world plus the few table rows these tests read: level row 0, a decoy in row 1, and
// the attack of weapon 0.
struct SpawnTest : PlayerWorld {
    void SetUp() override {
        PlayerWorld::SetUp();
        // Level 1's row.
        W16(LevelRowAddr(0) + LEVEL_MAX_HP, 120);
        W16(LevelRowAddr(0) + LEVEL_MAX_MP, 30);
        W16(LevelRowAddr(0) + LEVEL_STR_STEP, 12);
        W16(LevelRowAddr(0) + LEVEL_MAG_STEP, 10);
        W32(LevelRowAddr(0) + LEVEL_EXP, 100);
        // A lookup by level instead of level minus one would read this row and give 500 maximum HP
        // where 120 is expected.
        W16(LevelRowAddr(1) + LEVEL_MAX_HP, 500);  // not a new game's
        W16(WeaponRecordAddr(0) + WEAPON_ATTACK, 10);
    }
};

}  // namespace

// Fields are dirtied first, so that each expected default has to be written by the call and cannot
// be met by RAM that was already zero.
TEST_F(SpawnTest, ANewGamesPlayer) {
    // Left-overs of a game before.
    W8(P + PLAYER_LEVEL, 9);
    W32(P + PLAYER_GOLD, 500);
    W32(P + PLAYER_EXP, 4321);
    W32(P + PLAYER_LAST_SPELL, 0x8006F000);
    W32(P + PLAYER_HIT_FLASH, 0x00103500);
    // Seven different item ids, 21 to 27, one for each equipment byte; all must end as
    // PLAYER_NONE.
    for (uint32_t b = 0; b < 7; ++b) W8(P + PLAYER_EQUIPMENT + b, uint8_t(21 + b));
    for (uint32_t s = 0; s < SPELL_COUNT; ++s) W8(SpellRecordAddr(s), 1);
    SetS16(PLAYER_POISON, 40);
    SetU8(PLAYER_FELL_TO_DEATH, 1);
    W8(P + PLAYER_MAGIC_SPELL, 3);
    W8(P + PLAYER_QUICK_ITEM, 4);
    // Equipping weapon 0 logs an error about its missing model, so the log is captured and checked
    // further down.
    StartCapture();
    Core_Call(ram, cpu, NewGamePlayer);
    const std::string log = EndCapture();
    EXPECT_EQ(R8(P + PLAYER_LEVEL), 1);
    EXPECT_EQ(R32(P + PLAYER_EXP), 0u);
    EXPECT_EQ(R32(P + PLAYER_GOLD), 0u);
    EXPECT_EQ(R32(P + PLAYER_HIT_FLASH), 0u);
    for (uint32_t b = 0; b < 7; ++b) EXPECT_EQ(R8(P + PLAYER_EQUIPMENT + b), PLAYER_NONE);
    for (uint32_t b = 0; b < 7; ++b) EXPECT_EQ(R32(P + PLAYER_ITEM_RECORDS + 4 * b), 0u);
    // Row 0 is level 1.
    EXPECT_EQ(R16(P + PLAYER_MAX_HP), 120);
    EXPECT_EQ(R16(P + PLAYER_MAX_MP), 30);
    EXPECT_EQ(R16(P + PLAYER_BASE_STR), 12);
    EXPECT_EQ(R16(P + PLAYER_BASE_MAG), 10);
    EXPECT_EQ(R32(P + PLAYER_EXP_NEXT), 100u);
    // The refill has to come after the level row is copied: HP must equal the new maximum of 120,
    // not one that stood there before.
    EXPECT_EQ(R16(P + PLAYER_HP), 120) << "restored";
    EXPECT_EQ(R16(P + PLAYER_MP), 30);
    // Weapon 0 is equipped, and counts.
    EXPECT_EQ(R8(P + PLAYER_WEAPON), 0);
    EXPECT_EQ(R32(P + PLAYER_WEAPON_RECORD_PTR), WeaponRecordAddr(0));
    EXPECT_EQ(S16At(PLAYER_ATTACK), 10);
    // -1 is the idle swing, and the recovery count of 10 below is the one EquipWeapon leaves.
    EXPECT_EQ(S16At(PLAYER_SWING_FRAME), -1);
    EXPECT_EQ(U8At(PLAYER_WEAPON_RECOVERY), 10);
    EXPECT_EQ(R8(P + PLAYER_MAGIC_SPELL), PLAYER_NONE);
    EXPECT_EQ(R8(P + PLAYER_QUICK_SPELL), PLAYER_NONE);
    EXPECT_EQ(R8(P + PLAYER_QUICK_ITEM), PLAYER_NONE);
    EXPECT_EQ(R32(P + PLAYER_LAST_SPELL), 0u);
    // The place of a new game.
    EXPECT_EQ(X(), 71680);
    EXPECT_EQ(Y(), -12800);
    EXPECT_EQ(Z(), 98304);
    EXPECT_EQ(S16At(PLAYER_YAW), 2500);
    EXPECT_EQ(S16At(PLAYER_PITCH), 0);
    EXPECT_EQ(S16At(PLAYER_ROLL), 0);
    // Layer offset 5 is the upper layer, whose floor is the y of -12800 checked above.
    EXPECT_EQ(S16At(PLAYER_LAYER_OFFSET), 5);
    for (uint32_t s = 0; s < SPELL_COUNT; ++s) EXPECT_EQ(R8(SpellRecordAddr(s)), 0) << s;
    EXPECT_EQ(S16At(PLAYER_POISON), 0);
    EXPECT_EQ(U8At(PLAYER_FELL_TO_DEATH), 0);
    // No archives in this RAM: weapon 0's model is missing, and said so.
    EXPECT_NE(log.find("[ERROR] Weapon 0: its model file holds no usable model\n"), std::string::npos) << log;

    // The defaults around it: the weapon model buffer and the options.
    W32(P + PLAYER_WEAPON_MODEL, 0);
    W8(P + PLAYER_ALL_AI, 1);
    // The first call already left level 1, so the level is dirtied again: only a reset made by
    // NewGamePlayerDefaults itself can bring it back.
    W8(P + PLAYER_LEVEL, 9);
    StartCapture();
    Core_Call(ram, cpu, NewGamePlayerDefaults);
    EndCapture();
    EXPECT_EQ(R8(P + PLAYER_LEVEL), 1) << "a new game's player";
    EXPECT_EQ(R32(P + PLAYER_WEAPON_MODEL), 0x80079644u);
    // The options are six bytes in a row starting at the sound option, and all of them default to
    // 1.
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(R8(P + PLAYER_OPTION_SOUND + i), 1) << i;
    EXPECT_EQ(R8(P + PLAYER_ALL_AI), 0);
}

TEST_F(SpawnTest, TheSpawnStandsThePlayerOnItsLayersFloor) {
    // Map 0's lower layer has its floor at y 0, the upper one at -12800.
    for (int16_t layer : {int16_t(0), int16_t(5)}) {
        SCOPED_TRACE(layer);
        // 12345 is neither layer's floor, so the final y must come from the spawn. The stale
        // motion, counter and button values below serve the same end.
        Place(Centre(64), 12345, Centre(30), 0);
        SetS16(PLAYER_LAYER_OFFSET, layer);
        SetU8(PLAYER_MOVE_STATE, MOVE_DYING);
        SetU8(PLAYER_VERTICAL_STATE, VERTICAL_FALL);
        SetS16(PLAYER_VERTICAL_SPEED, 900);
        SetS16(PLAYER_FORWARD_VELOCITY, 100);
        SetS16(PLAYER_TURN_VELOCITY, 20);
        W32(P + PLAYER_FRAME_COUNTER, 77);
        Hold(DEMO_MASK_UP | DEMO_MASK_CROSS | DEMO_MASK_CIRCLE);
        // Both passes share one RAM and the first footprint is not taken away, so the flags are
        // read afresh before each spawn.
        const uint8_t before = R8(MapCellAddr(64, 30) + LAYER_FLAGS);
        // A marker that shows whether the head-room test wrote its margins at all.
        W32(P + PLAYER_HEADROOM_A, 0x5A5A5A5A);
        W32(P + PLAYER_HEADROOM_B, 0x5A5A5A5A);
        StartCapture();
        Core_Call(ram, cpu, Player_Spawn);
        EXPECT_EQ(EndCapture(), "Player_Spawn\n");
        // The head-room test ran at the new height: its margins are those of
        // the place.
        const uint32_t marginA = R32(P + PLAYER_HEADROOM_A), marginB = R32(P + PLAYER_HEADROOM_B);
        EXPECT_NE(marginA, 0x5A5A5A5Au);
        // Running the test again at the final place must change nothing. A margin falls as y
        // grows, so one taken at 12345, before the move to floor 0, would be 12345 smaller for the
        // same limits.
        Core_Call(ram, cpu, CheckPlayerHeadroom);
        EXPECT_EQ(R32(P + PLAYER_HEADROOM_A), marginA);
        EXPECT_EQ(R32(P + PLAYER_HEADROOM_B), marginB);
        EXPECT_EQ(Y(), layer == 0 ? 0 : FLOOR);
        EXPECT_EQ(R32(P + PLAYER_FRAME_COUNTER), 0u);
        EXPECT_EQ(U8At(PLAYER_MOVE_STATE), MOVE_NORMAL);
        EXPECT_EQ(U8At(PLAYER_VERTICAL_STATE), VERTICAL_ON_FLOOR);
        EXPECT_EQ(S16At(PLAYER_VERTICAL_SPEED), 0);
        EXPECT_EQ(R8(P + PLAYER_ALL_AI), 1);
        EXPECT_EQ(S16At(PLAYER_FORWARD_VELOCITY), 0);
        EXPECT_EQ(S16At(PLAYER_TURN_VELOCITY), 0);
        EXPECT_EQ(R16(P + PLAYER_HELD), DEMO_MASK_CROSS | DEMO_MASK_CIRCLE) << "only the action buttons stay held";
        // The footprint: the cells within radius + 2048 of the centre.
        EXPECT_EQ(R8(MapCellAddr(64, 30) + LAYER_FLAGS), uint8_t(before + 4));
        // The footprint count sits above the low two bits and rises by 4 for each spawn: 4 after
        // the first pass, 8 after the second. This diagonal neighbour is inside the reach; the
        // cell two across, below, is outside it.
        EXPECT_EQ(R8(MapCellAddr(63, 29) + LAYER_FLAGS) & 0xFC, 4 * (layer == 0 ? 1 : 2));
        EXPECT_EQ(R8(MapCellAddr(66, 30) + LAYER_FLAGS) & 0xFC, 0);
    }
}

// RestorePlayer both refills HP and MP and resets the motion, so every field of either part starts
// with a stale value.
TEST_F(SpawnTest, MotionResetAndRestore) {
    for (uint32_t m : {PLAYER_EYE_DROP, PLAYER_BOB_PHASE, PLAYER_SQUASH, PLAYER_VERTICAL_SPEED}) SetS16(m, 77);
    for (uint32_t i = 0; i < 3; ++i) {
        SetS16(PLAYER_OFFSETS_A + 2 * i, 5);
        SetS16(PLAYER_OFFSETS_B + 2 * i, 6);
        SetS16(PLAYER_OFFSETS_C + 2 * i, 7);
        // The view angles 100, 200 and 300 are not cleared: the reset copies them to the drawn
        // angles.
        SetS16(PLAYER_VIEW_ANGLES + 2 * i, int16_t(100 * (i + 1)));
    }
    // This count lies among the offset fields, so a reset that cleared them as one block would
    // wipe it.
    SetS16(PLAYER_DYING_COUNT, 40);
    SetU8(PLAYER_MOVE_STATE, MOVE_DYING);
    SetU8(PLAYER_VERTICAL_STATE, VERTICAL_LANDING);
    SetS16(PLAYER_STRENGTH_WEIGHT, 1024);
    SetS16(PLAYER_SPEED_FACTOR, 2800);
    SetU8(PLAYER_RUN_FLAG, 1);
    SetU8(PLAYER_SPELL_FIRING, 3);
    for (uint32_t i = 0; i < PLAYER_TIMER_COUNT; ++i) SetS16(PLAYER_TIMERS + 2 * i, int16_t(10 + i));
    SetU8(PLAYER_FELL_TO_DEATH, 1);
    // Maximum HP is not set in this test; the 100 expected later is the one the fixture gives.
    W16(P + PLAYER_HP, 3);
    W16(P + PLAYER_MP, 1);
    W16(P + PLAYER_MAX_MP, 40);
    Core_Call(ram, cpu, RestorePlayer);
    EXPECT_EQ(R16(P + PLAYER_HP), 100);
    EXPECT_EQ(R16(P + PLAYER_MP), 40);
    for (uint32_t i = 0; i < PLAYER_TIMER_COUNT; ++i) EXPECT_EQ(S16At(PLAYER_TIMERS + 2 * i), 0) << i;
    EXPECT_EQ(U8At(PLAYER_FELL_TO_DEATH), 0);
    for (uint32_t m : {PLAYER_EYE_DROP, PLAYER_BOB_PHASE, PLAYER_SQUASH, PLAYER_VERTICAL_SPEED}) EXPECT_EQ(S16At(m), 0);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(S16At(PLAYER_OFFSETS_A + 2 * i), 0);
        EXPECT_EQ(S16At(PLAYER_OFFSETS_B + 2 * i), 0);
        EXPECT_EQ(S16At(PLAYER_OFFSETS_C + 2 * i), 0);
        EXPECT_EQ(S16At(PLAYER_DRAWN_ANGLES + 2 * i), int16_t(100 * (i + 1)));
    }
    EXPECT_EQ(S16At(PLAYER_DYING_COUNT), 40) << "between the offsets, untouched";
    EXPECT_EQ(U8At(PLAYER_MOVE_STATE), MOVE_NORMAL);
    EXPECT_EQ(U8At(PLAYER_VERTICAL_STATE), VERTICAL_ON_FLOOR);
    EXPECT_EQ(S16At(PLAYER_STRENGTH_WEIGHT), 4096);
    EXPECT_EQ(S16At(PLAYER_SPEED_FACTOR), 0);
    EXPECT_EQ(U8At(PLAYER_RUN_FLAG), 0);
    EXPECT_EQ(U8At(PLAYER_SPELL_FIRING), PLAYER_NONE);
    // The margins are set to a fixed 10000, well above the values at which the head-room test
    // kills.
    EXPECT_EQ(int32_t(R32(P + PLAYER_HEADROOM_A)), 10000);
    EXPECT_EQ(int32_t(R32(P + PLAYER_HEADROOM_B)), 10000);
}

TEST_F(SpawnTest, HeadroomMarginsAndTheirLimits) {
    // surface goes to the word behind margin A and mark to the word behind margin B. A value of
    // 100000 keeps that limit far away, so that each case tests the other one.
    struct Case {
        int32_t surface, mark;
        int16_t drop, squash;
        bool dies;
    };
    // Margin = limit - (y + drop + squash) + 1600, y = -12800: margin A of
    // exactly -1000 lives, margin B of exactly 0 dies.
    const Case cases[] = {
        {100000, 100000, 0, 0, false},
        {-12800 - 1600 - 1000, 100000, 0, 0, false},
        {-12800 - 1600 - 1001, 100000, 0, 0, true},
        {100000, -12800 - 1600 + 1, 0, 0, false},
        {100000, -12800 - 1600, 0, 0, true},
        {100000, -12800 - 1600 + 40, 30, 11, true},  // the eye lowered by the drop and the squash
    };
    for (const Case& c : cases) {
        Place(Centre(64), FLOOR, Centre(30), 0);
        SetS16(PLAYER_EYE_DROP, c.drop);
        SetS16(PLAYER_SQUASH, c.squash);
        // Surface -15400 gives -15400 + 12800 + 1600 = -1000 and lives; -15401 gives -1001 and
        // dies. Mark -14399 leaves 1 and lives; -14400 leaves 0 and dies.
        W32(0x801DD58C, uint32_t(c.surface));
        W32(0x801DD590, uint32_t(c.mark));
        Core_Call(ram, cpu, CheckPlayerHeadroom);
        // Drop and squash add to y, which moves the player down and shrinks both margins. In the
        // last case they total 41, so margin B is -1; without them it would be 40 and the player
        // would live.
        const int32_t feet = FLOOR + c.drop + c.squash;
        EXPECT_EQ(int32_t(R32(P + PLAYER_HEADROOM_A)), c.surface - feet + 1600);
        EXPECT_EQ(int32_t(R32(P + PLAYER_HEADROOM_B)), c.mark - feet + 1600);
        EXPECT_EQ(U8At(PLAYER_MOVE_STATE), c.dies ? MOVE_DYING : MOVE_NORMAL) << c.surface << " " << c.mark;
    }
}

TEST_F(SpawnTest, TheEyeAndTheBody) {
    Place(1000, -5000, 3000, 0);
    // Together these lower the eye by 100 from its usual 1600 above the player's y: -5000 + 100 -
    // 1600 = -6500.
    SetS16(PLAYER_EYE_DROP, 90);
    SetS16(PLAYER_SQUASH, 10);
    for (uint32_t i = 0; i < 3; ++i) SetS16(PLAYER_DRAWN_ANGLES + 2 * i, int16_t(-7 * int(i + 1)));
    // Scratch RAM for the two results: the eye takes three words, 12 bytes, so the angles 16 bytes
    // on do not overlap it.
    const uint32_t eye = 0x80100000, angles = 0x80100010;
    Core_Call(ram, cpu, GetPlayerView, {eye, angles});
    EXPECT_EQ(int32_t(R32(eye)), 1000);
    EXPECT_EQ(int32_t(R32(eye + 4)), -5000 + 100 - 1600);
    EXPECT_EQ(int32_t(R32(eye + 8)), 3000);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(int16_t(R16(angles + 2 * i)), -7 * int(i + 1));
    // The point near the body: radius + 800 across, the body's 1700 and
    // the point's own height upward; 0xFFFF passes the height test by.
    auto near = [&](int32_t x, int32_t y, int32_t z, int32_t r, int32_t above) {
        // The first four arguments go in registers and the fifth on the stack, as the MIPS calling
        // convention has it.
        GuestFixture::Args(uint32_t(x), uint32_t(y), uint32_t(z), uint32_t(r));
        StackArg(0, uint32_t(above));
        Call(IsPointNearPlayer);
        return int32_t(Result());
    };
    // The reach is 100 + 800 = 900. A distance of 900 is 112 whole steps of 8, hence 896; 910
    // rounds down to 904, still past the reach, and gives -1.
    EXPECT_EQ(near(1000 + 900, -5000, 3000, 100, 0), 896) << "distance in steps of 8";
    EXPECT_EQ(near(1000 + 910, -5000, 3000, 100, 0), -1);
    EXPECT_EQ(near(1000, -5000 - 1700, 3000, 0, 0), 0) << "at the top of the body";
    EXPECT_EQ(near(1000, -5000 - 1800, 3000, 0, 0), -1);
    // 0xFFFF is 65535 as a height, far from the player's -5000, so a result of 0 can only come
    // from skipping the height test.
    EXPECT_EQ(near(1000, 0xFFFF, 3000, 0, 0), 0);
}

// Only the ids and buffs are set up, as a save would leave them; record addresses, statistics and
// auras must be worked out again by the load.
TEST_F(SpawnTest, ALoadRebuildsTheDerivedState) {
    W8(P + PLAYER_EQUIPMENT + 0, 21);
    W16(ItemRecordAddr(21) + ITEM_DEFENCE, 6);
    W8(P + PLAYER_WEAPON, 0);
    // The size of a buff does not show in the defences: 100 and 50 here add the same 30 and 50
    // that buffs of 1 add in the statistics test.
    SetS16(PLAYER_GUARD_BUFF, 100);
    SetS16(PLAYER_ARMOUR_BUFF, 50);
    Place(Centre(64), FLOOR, Centre(30), 0);
    SetU8(PLAYER_MOVE_STATE, MOVE_DYING);
    // With the pool empty, the first free slots are 0 and 1, where the auras are looked for.
    effect_test::ClearEffectPool(ram);
    W32(P + PLAYER_W, 0x5A5A5A5A);
    StartCapture();
    Core_Call(ram, cpu, LoadSave);
    const std::string log = EndCapture();
    EXPECT_NE(log.find("LoadSave\n"), std::string::npos);
    EXPECT_EQ(R32(P + PLAYER_ITEM_RECORDS), ItemRecordAddr(21));
    EXPECT_EQ(S16At(PLAYER_DEFENCE), 6 + 30) << "armour and the buff";
    // Defences are 16-bit values, so 10 bytes on is defence 5.
    EXPECT_EQ(S16At(PLAYER_DEFENCE + 10), 50);
    EXPECT_EQ(S16At(PLAYER_ATTACK), 10) << "weapon 0";
    EXPECT_EQ(U8At(PLAYER_MOVE_STATE), MOVE_NORMAL);
    // The two auras in the first free slots: parameter 10, flags 0x10,
    // types 15 and 17, their view models (the player's position taken, then
    // put in the middle of the screen: the fourth word stays the player's).
    for (uint32_t n = 0; n < 2; ++n) {
        const uint32_t e = EffectSlotAddr(n);
        EXPECT_EQ(R8(e + EFFECT_KIND), 0x10) << n;
        EXPECT_EQ(R8(e + EFFECT_TYPE), n == 0 ? 15 : 17);
        EXPECT_EQ(R8(e + EFFECT_PARAM), 10);
        EXPECT_EQ(R8(e + EFFECT_MODEL), n == 0 ? 25 : 26);
        EXPECT_EQ(R32(e + EFFECT_W), R32(P + PLAYER_W));
    }
    // Slot 2 still free means that the load made two auras and no third.
    EXPECT_EQ(R8(EffectSlotAddr(2) + EFFECT_KIND), EFFECT_FREE);
    // A saved weapon id past the weapons is none.
    W8(P + PLAYER_WEAPON, 40);
    // The test leaves the first load's auras in the pool, so slot 2 is the one to watch for a new
    // one.
    SetS16(PLAYER_GUARD_BUFF, 0);
    SetS16(PLAYER_ARMOUR_BUFF, 0);
    StartCapture();
    Core_Call(ram, cpu, LoadSave);
    EndCapture();
    // Weapon ids run from 0 to 20. 40 is replaced by PLAYER_NONE in the record itself, and the
    // attack falls from 10 to 0 with it.
    EXPECT_EQ(R8(P + PLAYER_WEAPON), PLAYER_NONE);
    EXPECT_EQ(S16At(PLAYER_ATTACK), 0);
    EXPECT_EQ(R8(EffectSlotAddr(2) + EFFECT_KIND), EFFECT_FREE) << "no buffs, no auras";
}
