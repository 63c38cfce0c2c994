// The per-frame controller on RAM of our own: the pad word and the remap,
// the walking speed and turn rate of a frame, the status clocks and tints,
// HP changes and death, the state starters, enemy contact, regeneration,
// the dying state's revival and fade, and the ride's end.
#include <algorithm>
#include <cmath>
#include <vector>

#include "console/system/vsync.h"
#include "core/bios.h"
#include "core/call.h"
#include "core/function_map.h"
#include "game/core/body_collision.h"
#include "game/core/game_math.h"
#include "game/core/map_load.h"
#include "game/core/progress.h"
#include "game/objects/effect.h"
#include "game/objects/enemy.h"
#include "game/objects/world_object.h"
#include "game/player/controller.h"
#include "game/player/player_record.h"
#include "game/render/hud.h"
#include "game/render/map_lighting.h"
#include "game/render/overlays.h"
#include "platform/gpu/vram.h"
#include "tests/game/player/player_world.h"
#include "tests/support/rand_seeds.h"
#include "tools/lib/math_tables.h"

using namespace tools;

namespace {

constexpr int32_t FLOOR = -12800;
constexpr uint32_t P = PLAYER_RECORD;

struct ControllerTest : PlayerWorld {
    void SetUp() override {
        PlayerWorld::SetUp();
        Place(Centre(64), FLOOR, Centre(30), 0);
        // The player's own footprint, which every frame takes out and puts
        // back.
        Core_Call(ram, cpu, MarkFootprint, {uint32_t(Centre(64)), uint32_t(Centre(30)), 800, 1});
    }
    void Frame() { Core_Call(ram, cpu, _ControllerInput); }
    // Weapon 0 in hand with a record of its own whose swing steps one
    // frame a frame: a fresh attack press shows as a running swing.
    void ArmWeapon() {
        const uint32_t w = 0x80102000;
        Ram_Fill(ram, w, 0, 68);
        W16(w + 28, 1);
        W16(w + 30, 5000);
        W16(w + 44, 5000);
        W8(w + 0, 255);
        SetU8(PLAYER_WEAPON, 0);
        W32(P + PLAYER_WEAPON_RECORD_PTR, w);
        SetS16(PLAYER_SWING_FRAME, PLAYER_NO_SWING);
        SetS16(PLAYER_PARALYSIS, 0);
    }
    // The map's action hook, which the action button's triggers call at
    // every press, counted.
    static inline int g_actionHooks = 0;
    static void ActionHook(uint8_t*, CpuState&) { ++g_actionHooks; }
    void RecordActionHook() {
        constexpr uint32_t table = 0x80103000, hook = 0x80103100;
        for (uint32_t k = 0; k < MAP_HOOK_TABLE_WORDS; ++k) W32(table + 4 * k, R32(R32(MAP_HOOK_TABLE_PTR) + 4 * k));
        W32(table + MAP_HOOK_ON_ACTION_BUTTON, hook);
        W32(MAP_HOOK_TABLE_PTR, table);
        Core_MapFunction(hook, ActionHook);
        g_actionHooks = 0;
    }
    int32_t Tint(uint32_t level, uint32_t target, int32_t n, int32_t full) {
        return int32_t(Core_Call(ram, cpu, TickStatusTint, {level, target, uint32_t(n), uint32_t(full)}));
    }
};

}  // namespace

TEST_F(ControllerTest, ThePadWordAndTheRemap) {
    PadHolds(DEMO_MASK_UP | DEMO_MASK_CIRCLE);
    Frame();
    EXPECT_EQ(R16(P + PLAYER_HELD), DEMO_MASK_UP | DEMO_MASK_CIRCLE);
    EXPECT_EQ(R16(P + PLAYER_HELD_BEFORE), DEMO_MASK_UP | DEMO_MASK_CIRCLE) << "taken over after the state step";
    // Start is the remap button: only the menu mask is left.
    PadHolds(DEMO_MASK_START | DEMO_MASK_UP | DEMO_MASK_CROSS);
    Frame();
    EXPECT_EQ(R16(P + PLAYER_HELD), DEMO_MASK_TRIANGLE);
}

TEST_F(ControllerTest, TurnRateAndWalkingSpeedOfAFrame) {
    struct Case {
        const char* name;
        uint16_t held;
        int16_t slow, paralysis;
        uint8_t guard;
        int32_t turn;
    };
    const Case cases[] = {
        {"standing", 0, 0, 0, 0, 35},
        {"walking", DEMO_MASK_UP, 0, 0, 0, 28},
        {"backing", DEMO_MASK_DOWN, 0, 0, 0, 28},
        {"slowed", 0, 200, 0, 0, 17},
        {"slowed walking", DEMO_MASK_UP, 200, 0, 0, 14},
        {"slowed and guarding", 0, 200, 0, 1, 8},
        {"slowed, guarding, walking", DEMO_MASK_DOWN, 200, 0, 1, 7},
        {"paralysed", DEMO_MASK_UP, 0, 9, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PadHolds(c.held);
        SetS16(PLAYER_SLOW, c.slow);
        SetS16(PLAYER_PARALYSIS, c.paralysis);
        SetU8(PLAYER_GUARD, c.guard);
        Frame();
        EXPECT_EQ(int32_t(R32(P + PLAYER_TURN_RATE)), c.turn);
        if (c.paralysis) {
            EXPECT_EQ(int32_t(R32(P + PLAYER_WALK_SPEED)), 0);
        }
    }

    // Running (the run flag 0, which the action button held over keeps):
    // the factor climbs by 800 to 2800.
    PadHolds(DEMO_MASK_CIRCLE);
    W16(P + PLAYER_HELD_BEFORE, DEMO_MASK_CIRCLE);
    SetS16(PLAYER_SLOW, 0);
    SetS16(PLAYER_PARALYSIS, 0);
    SetU8(PLAYER_GUARD, 0);
    SetS16(PLAYER_SPEED_FACTOR, 0);
    SetU8(PLAYER_RUN_FLAG, 0);
    std::vector<int> factors, speeds;
    for (int i = 0; i < 5; ++i) {
        Frame();
        factors.push_back(S16At(PLAYER_SPEED_FACTOR));
        speeds.push_back(int32_t(R32(P + PLAYER_WALK_SPEED)));
    }
    EXPECT_EQ(factors, (std::vector<int>{800, 1600, 2400, 2800, 2800}));
    EXPECT_EQ(speeds, (std::vector<int>{239, 278, 317, 336, 336}));
    // Walking: back down by 800, never below 0.
    PadHolds(0);
    SetU8(PLAYER_RUN_FLAG, 1);
    Frame();
    Frame();
    Frame();
    Frame();
    EXPECT_EQ(S16At(PLAYER_SPEED_FACTOR), 0);
    EXPECT_EQ(int32_t(R32(P + PLAYER_WALK_SPEED)), 200);
    // A slow of 100 frames drives it to -3300 (walking speed 38), and from
    // the timer value 63 on it climbs back by 100 to 0.
    SetS16(PLAYER_SLOW, 100);
    int lowest = 0, lowestSpeed = 1000;
    std::vector<int> late;
    for (int i = 0; i < 100; ++i) {
        const int16_t timer = S16At(PLAYER_SLOW);
        Frame();
        lowest = std::min<int>(lowest, S16At(PLAYER_SPEED_FACTOR));
        lowestSpeed = std::min<int>(lowestSpeed, int32_t(R32(P + PLAYER_WALK_SPEED)));
        if (timer <= 63) late.push_back(S16At(PLAYER_SPEED_FACTOR));
    }
    EXPECT_EQ(lowest, -3300);
    EXPECT_EQ(lowestSpeed, 38);
    ASSERT_EQ(late.size(), 63u);
    EXPECT_EQ(late[0], -3200);
    EXPECT_EQ(late.back(), 0);
    EXPECT_EQ(S16At(PLAYER_SLOW), 0);
}

TEST_F(ControllerTest, StatusTintRamps) {
    const uint32_t level = 0x80100000, target = 0x80100002;
    W16(level, 0);
    W16(target, 100);
    std::vector<int32_t> up;
    for (int i = 0; i < 100; ++i) up.push_back(Tint(level, target, 64, 3072));
    EXPECT_EQ(up[0], 48);
    EXPECT_EQ(up[1], 96);
    EXPECT_EQ(up[62], 3024);
    for (int i = 63; i < 100; ++i) EXPECT_EQ(up[size_t(i)], 3072) << i;
    EXPECT_EQ(R16(target), 100);
    // At the target it is cleared and the level falls.
    EXPECT_EQ(Tint(level, target, 64, 3072), 3072);
    EXPECT_EQ(R16(target), 0);
    EXPECT_EQ(R16(level), 99);
    std::vector<int32_t> down;
    for (int i = 0; i < 99; ++i) down.push_back(Tint(level, target, 64, 3072));
    EXPECT_EQ(down[34], 3072) << "level 64";
    EXPECT_EQ(down[35], 3024) << "level 63";
    EXPECT_EQ(down.back(), 0);
    EXPECT_EQ(Tint(level, target, 64, 3072), -1) << "both 0: nothing";
    EXPECT_EQ(R16(level), 0);
    // Without a target word the level only falls.
    W16(level, 2);
    EXPECT_EQ(Tint(level, 0, 64, 3600), 56);
    EXPECT_EQ(R16(level), 1);
    // The darkness clock fades the lighting toward its target: record 0's
    // back colour moves off its default.
    SetS16(PLAYER_DARKNESS, 0);
    SetS16(PLAYER_DARKNESS_TARGET, 10);
    W8(LightRecordAddress(0) + LR_BACK_COLOUR, 200);
    Frame();
    EXPECT_EQ(S16At(PLAYER_DARKNESS), 1);
    EXPECT_LT(R8(LightRecordAddress(0) + LR_BACK_COLOUR), 200);
}

TEST_F(ControllerTest, HitFlashAndTheScreenFlash) {
    SetS16(PLAYER_HIT_FLASH, 3500);
    SetS16(PLAYER_HIT_FLASH_STEP, 1000);
    W8(SCREEN_FLASH_COUNT, 0);
    for (uint32_t i = 0; i < 3; ++i) W16(SCREEN_FLASH_ACCUMULATORS + 2 * i, 0);
    Frame();
    EXPECT_EQ(S16At(PLAYER_HIT_FLASH), 2500);
    EXPECT_EQ(R8(SCREEN_FLASH_COUNT), 1);
    EXPECT_EQ(int16_t(R16(SCREEN_FLASH_ACCUMULATORS)), (60 * 2500) >> 12);
    Frame();
    Frame();
    Frame();
    EXPECT_EQ(S16At(PLAYER_HIT_FLASH), 0) << "never below 0";
    EXPECT_EQ(R8(SCREEN_FLASH_COUNT), 4);
    Frame();
    EXPECT_EQ(R8(SCREEN_FLASH_COUNT), 4) << "no flash at 0";
}

TEST_F(ControllerTest, PoisonCostsHpOnMultiplesOfThirty) {
    SetS16(PLAYER_POISON, 61);
    std::vector<int> lostAt;
    for (int i = 0; i < 61; ++i) {
        const int16_t timer = S16At(PLAYER_POISON);
        const uint16_t hp = R16(P + PLAYER_HP);
        Frame();
        if (R16(P + PLAYER_HP) != hp) lostAt.push_back(timer);
    }
    EXPECT_EQ(lostAt, (std::vector<int>{60, 30}));
    EXPECT_EQ(R16(P + PLAYER_HP), 98);
    EXPECT_EQ(S16At(PLAYER_POISON), 0);
    // With 1 HP the tick kills: HP 0, the dying state, the poison flash.
    W16(P + PLAYER_HP, 1);
    SetS16(PLAYER_POISON, 30);
    Frame();
    EXPECT_EQ(R16(P + PLAYER_HP), 0);
    EXPECT_EQ(U8At(PLAYER_MOVE_STATE), MOVE_DYING);
    EXPECT_EQ(S16At(PLAYER_HIT_FLASH), 2400);
    EXPECT_EQ(S16At(PLAYER_HIT_FLASH_STEP), 60);
}

// A change that leaves exactly 0 HP kills, one that leaves 1 does not; a
// sum of exactly the maximum is kept; MP alike, without the kill.
TEST_F(ControllerTest, HpLandingOn0KillsAndOn1DoesNot) {
    W16(P + PLAYER_MAX_HP, 100);
    struct Case {
        uint16_t hp;
        int32_t change;
        uint16_t after;
        bool killed;
    };
    for (const Case& c : {Case{50, -49, 1, false}, Case{50, -50, 0, true}, Case{50, 50, 100, false},
                          Case{50, 51, 100, false}}) {
        SetU8(PLAYER_MOVE_STATE, MOVE_NORMAL);
        W16(P + PLAYER_HP, c.hp);
        Core_Call(ram, cpu, ChangePlayerHp, {uint32_t(c.change)});
        EXPECT_EQ(R16(P + PLAYER_HP), c.after) << c.hp << " + " << c.change;
        EXPECT_EQ(U8At(PLAYER_MOVE_STATE) == MOVE_DYING, c.killed) << c.hp << " + " << c.change;
    }
    W16(P + PLAYER_MAX_MP, 30);
    for (const Case& c : {Case{5, -4, 1, false}, Case{5, -5, 0, false}, Case{5, 25, 30, false}, Case{5, 26, 30, false}}) {
        SetU8(PLAYER_MOVE_STATE, MOVE_NORMAL);
        W16(P + PLAYER_MP, c.hp);
        Core_Call(ram, cpu, ChangePlayerMp, {uint32_t(c.change)});
        EXPECT_EQ(R16(P + PLAYER_MP), c.after) << c.hp << " + " << c.change;
        EXPECT_EQ(U8At(PLAYER_MOVE_STATE), MOVE_NORMAL);
    }
}

TEST_F(ControllerTest, HpChangesDeathAndTheStateStarters) {
    W16(P + PLAYER_HP, 50);
    Core_Call(ram, cpu, ChangePlayerHp, {80});
    EXPECT_EQ(R16(P + PLAYER_HP), 100) << "capped at the maximum";
    Core_Call(ram, cpu, ChangePlayerHp, {uint32_t(-30)});
    EXPECT_EQ(R16(P + PLAYER_HP), 70);
    W16(P + PLAYER_MP, 5);
    W16(P + PLAYER_MAX_MP, 30);
    Core_Call(ram, cpu, ChangePlayerMp, {uint32_t(-9)});
    EXPECT_EQ(R16(P + PLAYER_MP), 0);
    EXPECT_EQ(U8At(PLAYER_MOVE_STATE), MOVE_NORMAL) << "MP never kills";
    // A recoil throws the player up with the push's y.
    const uint32_t push = 0x80100000, tilt = 0x80100010;
    for (uint32_t i = 0; i < 4; ++i) W16(push + 2 * i, uint16_t(int16_t(std::vector<int>{30, -200, 40, 9}[i])));
    for (uint32_t i = 0; i < 4; ++i) W16(tilt + 2 * i, uint16_t(100 + i));
    Core_Call(ram, cpu, StartPlayerRecoil, {push, tilt, 0x10050});
    EXPECT_EQ(U8At(PLAYER_MOVE_STATE), MOVE_RECOIL);
    EXPECT_EQ(S16At(PLAYER_HIT_FLASH), 3500);
    EXPECT_EQ(R16(P + PLAYER_HIT_FLASH_STEP), 0x50);
    EXPECT_EQ(U8At(PLAYER_VERTICAL_STATE), VERTICAL_FALL);
    EXPECT_EQ(S16At(PLAYER_VERTICAL_SPEED), -200);
    EXPECT_EQ(ReadBytes(P + PLAYER_STATE_PARAMS, 8), ReadBytes(push, 8));
    EXPECT_EQ(ReadBytes(P + PLAYER_STATE_PARAMS + 8, 8), ReadBytes(tilt, 8));
    // A stagger leaves the vertical state alone.
    SetU8(PLAYER_VERTICAL_STATE, 0);
    Core_Call(ram, cpu, StartPlayerStagger, {push, tilt, 7});
    EXPECT_EQ(U8At(PLAYER_MOVE_STATE), MOVE_STAGGER);
    EXPECT_EQ(U8At(PLAYER_VERTICAL_STATE), 0);
    // A hop starts only from the normal state; it answers 4 either way.
    EXPECT_EQ(Core_Call(ram, cpu, StartPlayerHop), 4u);
    EXPECT_EQ(U8At(PLAYER_MOVE_STATE), MOVE_STAGGER);
    // HP to 0: the kill, with its push; a second kill keeps the first push.
    SetU8(PLAYER_MOVE_STATE, MOVE_NORMAL);
    SetS16(PLAYER_DYING_COUNT, 12);
    Core_Call(ram, cpu, ChangePlayerHp, {uint32_t(-500)});
    EXPECT_EQ(R16(P + PLAYER_HP), 0);
    EXPECT_EQ(U8At(PLAYER_MOVE_STATE), MOVE_DYING);
    EXPECT_EQ(S16At(PLAYER_DYING_COUNT), 0);
    EXPECT_EQ(ReadBytes(P + PLAYER_STATE_PARAMS, 8), ReadBytes(push, 8)) << "a0 = 0 keeps the old push";
    const uint32_t second = 0x80100020;
    W16(second, 999);
    Core_Call(ram, cpu, KillPlayer, {second});
    EXPECT_EQ(ReadBytes(P + PLAYER_STATE_PARAMS, 8), ReadBytes(push, 8)) << "already dying";
    EXPECT_EQ(Core_Call(ram, cpu, StartPlayerHop), 4u);
    EXPECT_EQ(U8At(PLAYER_MOVE_STATE), MOVE_DYING);
}

TEST_F(ControllerTest, EnemyContactStartsTheHopOnlyInTheNormalState) {
    // An active enemy standing on the player, its flags with 0x8.
    const uint32_t e = EnemySlotAddr(3);
    auto stand = [&](int32_t dx, uint32_t flags) {
        W8(e + ENEMY_ACTIVITY, ENEMY_ACTIVITY_ACTIVE);
        W8(e + ENEMY_ACTION, 0);
        W32(e + ENEMY_FLAGS, flags);
        W32(e + ENEMY_X, uint32_t(Centre(64) + dx));
        W32(e + ENEMY_Y, uint32_t(FLOOR));
        W32(e + ENEMY_Z, uint32_t(Centre(30)));
        W16(e + ENEMY_RADIUS, 200);
        W16(e + ENEMY_HEIGHT, 1000);
    };
    // The test is a point of radius 1 at the player's position: an enemy
    // whose body ends 2 short of it is not met.
    stand(203, ENEMY_FLAG_HOPS_PLAYER);
    Frame();
    EXPECT_EQ(U8At(PLAYER_MOVE_STATE), MOVE_NORMAL);
    stand(200, ENEMY_FLAG_HOPS_PLAYER);
    SetS16(PLAYER_STATE_PARAMS, 900);  // the phase starts at 0 whatever stood there
    Frame();
    EXPECT_EQ(U8At(PLAYER_MOVE_STATE), MOVE_HOP);
    EXPECT_EQ(S16At(PLAYER_STATE_PARAMS), 0);
    // While it runs it is not restarted; the phase goes on by 128 and the
    // hop ends after 32 frames.
    Frame();
    EXPECT_EQ(U8At(PLAYER_MOVE_STATE), MOVE_HOP);
    EXPECT_EQ(S16At(PLAYER_STATE_PARAMS), 128);
    W8(e + ENEMY_ACTIVITY, 0);
    int frames = 1;
    while (U8At(PLAYER_MOVE_STATE) == MOVE_HOP && frames < 40) {
        Frame();
        ++frames;
    }
    EXPECT_EQ(frames, 32);
    stand(0, ENEMY_FLAG_HOPS_PLAYER);
    // Without the flag, or in another state, nothing.
    SetU8(PLAYER_MOVE_STATE, MOVE_RECOIL);
    SetS16(PLAYER_OFFSETS_A, 500);
    Frame();
    EXPECT_EQ(U8At(PLAYER_MOVE_STATE), MOVE_RECOIL);
    stand(0, ENEMY_FLAG_MAP_ONLY);
    SetU8(PLAYER_MOVE_STATE, MOVE_NORMAL);
    Frame();
    EXPECT_EQ(U8At(PLAYER_MOVE_STATE), MOVE_NORMAL) << "the ignore mask is 0 for this test";
}

TEST_F(ControllerTest, RegenerationOfWeaponAndEquipment) {
    // Weapon 2 gives 1 HP on frames 0, 60, 120 of the counter, capped.
    W8(P + PLAYER_WEAPON, 2);
    W32(P + PLAYER_WEAPON_RECORD_PTR, WeaponRecordAddr(2));
    W16(WeaponRecordAddr(2) + WEAPON_HP_REGEN, 60);
    W16(P + PLAYER_HP, 90);
    W32(P + PLAYER_FRAME_COUNTER, 0);
    std::vector<uint32_t> gainedAt;
    for (int i = 0; i < 130; ++i) {
        const uint16_t hp = R16(P + PLAYER_HP);
        const uint32_t counter = R32(P + PLAYER_FRAME_COUNTER);
        Frame();
        if (R16(P + PLAYER_HP) != hp) gainedAt.push_back(counter);
    }
    EXPECT_EQ(gainedAt, (std::vector<uint32_t>{0, 60, 120}));
    W16(P + PLAYER_HP, 100);
    W32(P + PLAYER_FRAME_COUNTER, 60);
    Frame();
    EXPECT_EQ(R16(P + PLAYER_HP), 100);
    // An item that drains on multiples of 7 (its record +22).
    W8(P + PLAYER_WEAPON, PLAYER_NONE);
    W8(P + PLAYER_EQUIPMENT + 4, 50);
    W32(P + PLAYER_ITEM_RECORDS + 16, ItemRecordAddr(50));
    W16(ItemRecordAddr(50) + ITEM_HP_DRAIN, 7);
    W32(P + PLAYER_FRAME_COUNTER, 14);
    Frame();
    EXPECT_EQ(R16(P + PLAYER_HP), 99);
    EXPECT_EQ(R32(P + PLAYER_FRAME_COUNTER), 15u);
    Frame();
    EXPECT_EQ(R16(P + PLAYER_HP), 99);
}

// FadeScreen's frames as the pacing's tick wait sees them: the tint mode
// and level each one is drawn with.
std::vector<std::pair<uint8_t, uint8_t>> g_fadeFrames;
uint64_t g_fadeClock = 0;
void RecordFadeFrames() {
    g_fadeFrames.clear();
    VSync_SetTiming({[] { return g_fadeClock += 50000000ull; }, [](uint32_t) {},
                     [] { g_fadeFrames.push_back({Ram_Read8(ConsoleRAM, TINT_MODE), Ram_Read8(ConsoleRAM, TINT_COLOUR)}); }});
}

TEST_F(ControllerTest, DyingRevivalAndTheFade) {
    RecordFadeFrames();
    // Revival at count 31 with ring 54 and item 83.
    W8(P + PLAYER_EQUIPMENT + 6, REVIVAL_RING);
    W8(INVENTORY + REVIVAL_ITEM, 2);
    Core_Call(ram, cpu, KillPlayer, {0});
    for (int i = 0; i < 31; ++i) Frame();
    EXPECT_EQ(U8At(PLAYER_MOVE_STATE), MOVE_NORMAL);
    EXPECT_EQ(R16(P + PLAYER_HP), 100);
    EXPECT_EQ(R8(INVENTORY + REVIVAL_ITEM), 1);
    EXPECT_EQ(S16At(PLAYER_DYING_COUNT), 31) << "the count stays";
    // The two fades: to white (additive tint 1) from 0 to 4096 by 512, and
    // back: nine frames each at the levels v x v >> 16.
    std::vector<std::pair<uint8_t, uint8_t>> expected;
    for (int32_t v = 0; v <= 4096; v += 512) expected.push_back({1, uint8_t(std::min(255, (v * v) >> 16))});
    for (int32_t v = 4096; v >= 0; v -= 512) expected.push_back({1, uint8_t(std::min(255, (v * v) >> 16))});
    EXPECT_EQ(g_fadeFrames, expected);
    g_fadeFrames.clear();
    // Dying meanwhile: the pitch tilts down, the eye sinks to 1500.
    calls.clear();
    Core_Call(ram, cpu, KillPlayer, {0});
    W8(P + PLAYER_FELL_TO_DEATH, 1);
    std::vector<uint8_t> tints;
    for (int i = 0; i < 64; ++i) {
        Frame();
        tints.push_back(R8(SCREEN_TINT_RGB));
        EXPECT_EQ(R16(P + PLAYER_HP), 0);
    }
    EXPECT_TRUE(g_fadeFrames.empty()) << "no revival after a fall to death";
    VSync_UseHostTiming();
    EXPECT_EQ(S16At(PLAYER_EYE_DROP), 1500);
    EXPECT_LT(S16At(PLAYER_OFFSETS_A), -900);
    EXPECT_EQ(S16At(PLAYER_DYING_COUNT), 64);
    EXPECT_EQ(R8(SCREEN_TINT_MODE), 130);
    // The tint: 0 at 32, rising to 255 at 64.
    EXPECT_EQ(tints[31], 0);
    EXPECT_EQ(tints[32], uint8_t((255 * (128 * 33 - 4096)) >> 12));
    EXPECT_EQ(tints[63], 255);
}

TEST_F(ControllerTest, TheRideEnds) {
    const uint32_t o = WorldObjectAddr(12);
    W32(o + OBJECT_X, uint32_t(Centre(64)));
    W32(o + OBJECT_Y, uint32_t(FLOOR - 500));
    W32(o + OBJECT_Z, uint32_t(Centre(30)));
    W16(o + OBJECT_HEADING, 0);
    // Riding: the player follows the object, its rotation into offsets B.
    Core_Call(ram, cpu, SetPlayerRiding, {12});
    W16(o + OBJECT_ROT_X, 10);
    W16(o + OBJECT_HEADING, 700);
    Frame();
    EXPECT_EQ(Y(), FLOOR - 500);
    EXPECT_EQ(S16At(PLAYER_OFFSETS_B + 2), 700);
    EXPECT_EQ(S16At(PLAYER_DRAWN_ANGLES + 2), 700);
    // The object's ride word was never set (placement leaves -1): leaving
    // folds the rotation in and ends the ride on the spot.
    W32(o + 64, 0xFFFFFFFF);
    SetS16(PLAYER_YAW, 100);
    Core_Call(ram, cpu, LeaveRiddenObject, {o});
    EXPECT_EQ(U8At(PLAYER_MOVE_STATE), MOVE_NORMAL);
    EXPECT_EQ(S16At(PLAYER_YAW), 800);
    EXPECT_EQ(S16At(PLAYER_OFFSETS_B + 2), 0);
    // With a record whose byte +1 is 0: the push of its vector, lifted.
    const uint32_t record = 0x80100000;
    W32(o + 64, record);
    W8(record + 1, 0);
    W16(record + 12, 1000);
    W16(record + 14, 0);
    W16(record + 16, uint16_t(-2000));
    W16(record + 56, 16384);  // 0.5
    Core_Call(ram, cpu, SetPlayerRiding, {12});
    Core_Call(ram, cpu, LeaveRiddenObject, {WorldObjectAddr(11)});
    EXPECT_EQ(U8At(PLAYER_MOVE_STATE), MOVE_RIDING) << "another object: nothing";
    Core_Call(ram, cpu, LeaveRiddenObject, {o});
    EXPECT_EQ(U8At(PLAYER_MOVE_STATE), MOVE_PUSHED);
    EXPECT_EQ(S16At(PLAYER_STATE_PARAMS), 500);
    EXPECT_EQ(S16At(PLAYER_STATE_PARAMS + 2), 512);
    EXPECT_EQ(S16At(PLAYER_STATE_PARAMS + 4), -1000);
    // Byte +1 set: a step off 1800 to the side of the heading, in 16 steps.
    W8(record + 1, 5);
    Core_Call(ram, cpu, SetPlayerRiding, {12});
    Core_Call(ram, cpu, LeaveRiddenObject, {o});
    EXPECT_EQ(U8At(PLAYER_MOVE_STATE), MOVE_STEPPING_OFF);
    // Heading 700 + 1024: (-sin, cos) x 900 >> 11.
    const int32_t tx = int32_t(R32(P + PLAYER_STATE_PARAMS + 4)), tz = int32_t(R32(P + PLAYER_STATE_PARAMS + 12));
    EXPECT_NEAR(std::hypot(double(tx - Centre(64)), double(tz - Centre(30))), 1800.0, 4.0);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(U8At(PLAYER_MOVE_STATE), MOVE_STEPPING_OFF) << i;
        Frame();
    }
    EXPECT_EQ(U8At(PLAYER_MOVE_STATE), MOVE_NORMAL);
    EXPECT_EQ(X(), tx);
    EXPECT_EQ(Z(), tz);
    EXPECT_EQ(Y(), FLOOR - 500);
}

// The guard halves the walking speed (200 to 100), and while the MP-full
// timer runs MP is held at its maximum each frame, with message 34 when
// the timer reaches 0 and no hold after.
TEST_F(ControllerTest, GuardHalvesTheWalkingSpeedAndMpFullHoldsTheMaximum) {
    PadHolds(0);
    SetS16(PLAYER_SPEED_FACTOR, 0);
    SetU8(PLAYER_RUN_FLAG, 1);
    SetU8(PLAYER_GUARD, 0);
    Frame();
    EXPECT_EQ(int32_t(R32(P + PLAYER_WALK_SPEED)), 200);
    SetU8(PLAYER_GUARD, 1);
    Frame();
    EXPECT_EQ(int32_t(R32(P + PLAYER_WALK_SPEED)), 100);
    SetU8(PLAYER_GUARD, 0);

    auto hud = [&] {
        std::vector<uint32_t> ids;
        for (uint32_t i = 0; i < HUD_MESSAGE_SLOTS; ++i)
            if (R8(HUD_MESSAGE_IDS + i) != HUD_MESSAGE_NONE) ids.push_back(R8(HUD_MESSAGE_IDS + i));
        return ids;
    };
    Ram_Fill(ram, HUD_MESSAGE_IDS, HUD_MESSAGE_NONE, HUD_MESSAGE_SLOTS);
    W8(HUD_MESSAGE_READ, 0);
    W8(HUD_MESSAGE_WRITE, 0);
    SetS16(PLAYER_MAX_MP, 50);
    SetS16(PLAYER_MP_FULL, 2);
    SetS16(PLAYER_MP, 3);
    Frame();
    EXPECT_EQ(S16At(PLAYER_MP), 50);
    EXPECT_EQ(S16At(PLAYER_MP_FULL), 1);
    EXPECT_TRUE(hud().empty());
    SetS16(PLAYER_MP, 7);
    Frame();
    EXPECT_EQ(S16At(PLAYER_MP), 50);
    EXPECT_EQ(S16At(PLAYER_MP_FULL), 0);
    EXPECT_EQ(hud(), (std::vector<uint32_t>{34}));
    SetS16(PLAYER_MP, 7);
    Frame();
    EXPECT_EQ(S16At(PLAYER_MP), 7) << "no hold once the timer is out";
}

// Boarding: 33 frames of glide, step k closing k/32 (f = 128 k) of what is
// left between the player and the object: position, the object's
// rotation into offsets B and the base view angles from those saved at
// entry toward 0, each by the shortest signed difference. No walking and
// no triggers; the 33rd frame (f = 4096) lands exactly and rides.
TEST_F(ControllerTest, BoardingGlidesOntoTheObjectInThirtyThreeFrames) {
    const uint32_t o = WorldObjectAddr(12);
    const int32_t target[3] = {Centre(64) + 3001, FLOOR - 777, Centre(30) - 1003};
    for (uint32_t i = 0; i < 3; ++i) W32(o + OBJECT_X + 4 * i, uint32_t(target[i]));
    // Rotation x 100, heading 3000 (-1096 the short way), rotation z 2048.
    const int16_t rotation[3] = {100, 3000, 2048};
    W16(o + OBJECT_ROT_X, uint16_t(rotation[0]));
    W16(o + OBJECT_HEADING, uint16_t(rotation[1]));
    W16(o + OBJECT_ROT_Z, uint16_t(rotation[2]));
    // The view at entry: pitch 200, yaw 3500 (-596 to 0), roll 2049 (-2047).
    const int16_t saved[3] = {200, 3500, 2049};
    for (uint32_t i = 0; i < 3; ++i) SetS16(PLAYER_VIEW_ANGLES + 2 * i, saved[i]);
    Core_Call(ram, cpu, BoardObject, {12});
    ASSERT_EQ(U8At(PLAYER_MOVE_STATE), MOVE_BOARDING);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(S16At(PLAYER_STATE_PARAMS + 2 + 2 * i), saved[i]) << "saved at entry";
    auto shortest = [](int32_t d) {
        d &= 0xFFF;
        return d > 2048 ? d - 4096 : d;
    };
    int64_t p[3] = {X(), Y(), Z()};
    // Forward held all along (walking would move the player; boarding does
    // not walk), the action button pressed afresh on one frame (the
    // triggers would act on it), the attack button on another (the buttons
    // act: a swing starts).
    const uint16_t forward = uint16_t(R32(BUTTON_FORWARD));
    const uint16_t action = uint16_t(R32(BUTTON_ACTION)), attack = uint16_t(R32(BUTTON_ATTACK));
    ArmWeapon();
    RecordActionHook();
    for (int32_t k = 0; k <= 32; ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(U8At(PLAYER_MOVE_STATE), MOVE_BOARDING);
        const int64_t f = 128 * k;
        for (uint32_t i = 0; i < 3; ++i) p[i] += ((target[i] - p[i]) * f) >> 12;
        PadHolds(uint16_t(forward | (k == 5 ? action : 0) | (k == 20 ? attack : 0)));
        Frame();
        if (k == 20) {
            EXPECT_NE(S16At(PLAYER_SWING_FRAME), PLAYER_NO_SWING) << "the attack button swings";
        }
        EXPECT_EQ(X(), p[0]);
        EXPECT_EQ(Y(), p[1]);
        EXPECT_EQ(Z(), p[2]);
        for (uint32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(R16(P + PLAYER_OFFSETS_B + 2 * i), uint16_t(((shortest(rotation[i]) * f) >> 12) & 0xFFF)) << i;
            EXPECT_EQ(R16(P + PLAYER_VIEW_ANGLES + 2 * i),
                      uint16_t((saved[i] + ((shortest(-saved[i]) * f) >> 12)) & 0xFFF))
                << i;
        }
        EXPECT_EQ(U8At(PLAYER_STATE_PARAMS + 1), uint8_t(k + 1)) << "the step count";
    }
    EXPECT_EQ(U8At(PLAYER_MOVE_STATE), MOVE_RIDING) << "the 33rd frame";
    EXPECT_EQ(U8At(PLAYER_STATE_PARAMS), 12) << "the object index stays";
    EXPECT_EQ(X(), target[0]);
    EXPECT_EQ(Y(), target[1]);
    EXPECT_EQ(Z(), target[2]);
    EXPECT_EQ(S16At(PLAYER_OFFSETS_B + 2), -1096 & 0xFFF);
    EXPECT_EQ(R16(P + PLAYER_VIEW_ANGLES + 2), 0u);
    EXPECT_EQ(g_actionHooks, 0) << "no triggers while boarding: the action press did nothing";
}

// Riding: every frame the player takes the object's four position words
// and its 8 rotation bytes as offsets B, with the frame's movement the low
// 16 bits of the object's position minus the player's; the buttons act and
// the triggers run, but the player does not walk or fall.
TEST_F(ControllerTest, RidingTakesTheObjectsPositionRotationAndMovement) {
    const uint32_t o = WorldObjectAddr(12);
    Core_Call(ram, cpu, SetPlayerRiding, {0x10C});  // the low byte: object 12
    ASSERT_EQ(U8At(PLAYER_MOVE_STATE), MOVE_RIDING);
    ASSERT_EQ(U8At(PLAYER_STATE_PARAMS), 12);
    const int32_t x0 = X(), y0 = Y(), z0 = Z();
    // The object 70000 units east of the player (past what 16 bits hold),
    // higher by 300 and a little south.
    const int32_t at[4] = {x0 + 70000, y0 - 300, z0 - 5, 0x12345678};
    for (uint32_t i = 0; i < 4; ++i) W32(o + OBJECT_X + 4 * i, uint32_t(at[i]));
    const uint8_t turn[8] = {0x10, 0x01, 0x22, 0x02, 0x34, 0x03, 0x5A, 0xA5};
    for (uint32_t i = 0; i < 8; ++i) W8(o + OBJECT_ROT_X + i, turn[i]);
    ArmWeapon();
    PadHolds(uint16_t(R32(BUTTON_FORWARD) | R32(BUTTON_ATTACK)));
    Frame();
    EXPECT_EQ(S16At(PLAYER_MOVE_DX), int16_t(uint16_t(70000)));
    EXPECT_EQ(S16At(PLAYER_MOVE_DX + 2), -300);
    EXPECT_EQ(S16At(PLAYER_MOVE_DX + 4), -5);
    EXPECT_EQ(X(), at[0]);
    EXPECT_EQ(Y(), at[1]) << "no fall, no floor following";
    EXPECT_EQ(Z(), at[2]);
    EXPECT_EQ(R32(P + PLAYER_X + 12), uint32_t(at[3])) << "the fourth position word";
    EXPECT_EQ(ReadBytes(P + PLAYER_OFFSETS_B, 8), std::vector<uint8_t>(turn, turn + 8));
    EXPECT_NE(S16At(PLAYER_SWING_FRAME), PLAYER_NO_SWING) << "the attack button swings";
    // The drawn view: base + offsets A, B and C, 16-bit sums.
    EXPECT_EQ(R16(P + PLAYER_DRAWN_ANGLES),
              uint16_t(R16(P + PLAYER_VIEW_ANGLES) + R16(P + PLAYER_OFFSETS_A) + 0x0110 + R16(P + PLAYER_OFFSETS_C)));
    // A second frame with the object still: no movement.
    PadHolds(0);
    Frame();
    EXPECT_EQ(S16At(PLAYER_MOVE_DX), 0);
    EXPECT_EQ(S16At(PLAYER_MOVE_DX + 2), 0);
    EXPECT_EQ(X(), at[0]);
    // The triggers run: a fresh action press leaves the ride (the object
    // has no ride record: on the spot).
    W32(o + 64, 0xFFFFFFFF);
    PadHolds(uint16_t(R32(BUTTON_ACTION)));
    Frame();
    EXPECT_EQ(U8At(PLAYER_MOVE_STATE), MOVE_NORMAL);
}

// The frame's late clocks: the reveal timer counts down and at 1 posts
// message 34 and ends; the weakness level climbs to its target; a running
// swing advances by its step.
TEST_F(ControllerTest, TheRevealWeaknessAndSwingRunEachFrame) {
    PadHolds(0);
    Ram_Fill(ram, HUD_MESSAGE_IDS, HUD_MESSAGE_NONE, HUD_MESSAGE_SLOTS);
    W8(HUD_MESSAGE_READ, 0);
    W8(HUD_MESSAGE_WRITE, 0);
    SetS16(PLAYER_REVEAL, 3);
    SetS16(PLAYER_WEAKNESS, 5);
    SetS16(PLAYER_WEAKNESS_TARGET, 100);
    ArmWeapon();
    SetU8(PLAYER_SWING_KIND, 0);
    SetS16(PLAYER_SWING_FRAME, 10);
    std::vector<int16_t> reveal;
    for (int i = 0; i < 3; ++i) {
        Frame();
        reveal.push_back(S16At(PLAYER_REVEAL));
    }
    EXPECT_EQ(reveal, (std::vector<int16_t>{2, 1, 0}));
    EXPECT_EQ(R8(HUD_MESSAGE_IDS), 34);
    EXPECT_EQ(S16At(PLAYER_WEAKNESS), 8);
    EXPECT_EQ(S16At(PLAYER_SWING_FRAME), 13) << "step 1 a frame";
}

// Item 25 in equipment byte 0: a draw below 36 launches spell 11 from
// (0, -300, 400); 36 does not.
TEST_F(ControllerTest, TheStormAmuletLaunchesBelowThirtySix) {
    PadHolds(0);
    for (const auto& [draw, launches] : {std::pair{35u, true}, std::pair{36u, false}}) {
        SetU8(PLAYER_EQUIPMENT, 25);
        W32(P + PLAYER_ITEM_RECORDS, 0);
        SetS16(PLAYER_SPELL_LAUNCH, 1);
        SetS16(PLAYER_SPELL_LAUNCH + 2, 2);
        SetS16(PLAYER_SPELL_LAUNCH + 4, 3);
        Bios_SetRandSeed(SeedForFirstDraw(draw));
        Frame();
        EXPECT_EQ(S16At(PLAYER_SPELL_LAUNCH), launches ? 0 : 1) << draw;
        EXPECT_EQ(S16At(PLAYER_SPELL_LAUNCH + 2), launches ? -300 : 2) << draw;
        EXPECT_EQ(S16At(PLAYER_SPELL_LAUNCH + 4), launches ? 400 : 3) << draw;
    }
}

// The drawn view, every frame: each of pitch, yaw and roll the 16-bit sum of
// the base angle and offsets A, B and C. In state 6, which has no handler,
// nothing else moves them.
TEST_F(ControllerTest, TheDrawnViewIsTheSumOfTheBaseAndTheThreeOffsets) {
    PadHolds(0);
    SetU8(PLAYER_MOVE_STATE, 6);
    const int16_t base[3] = {100, 2000, -30}, a[3] = {5, -7, 9}, b[3] = {300, 400, 500}, c[3] = {-1, 2, 3};
    for (uint32_t i = 0; i < 3; ++i) {
        W16(0x8019B5BC + 2 * i, uint16_t(base[i]));
        W16(0x8019B5C4 + 2 * i, uint16_t(a[i]));
        W16(0x8019B5CC + 2 * i, uint16_t(b[i]));
        W16(0x8019B5D4 + 2 * i, uint16_t(c[i]));
    }
    const int32_t x = X(), z = Z();
    Frame();
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(int16_t(R16(0x8019B5B4 + 2 * i)), int16_t(base[i] + a[i] + b[i] + c[i])) << "component " << i;
    EXPECT_EQ(X(), x) << "frozen in state 6";
    EXPECT_EQ(Z(), z);
    EXPECT_EQ(U8At(PLAYER_MOVE_STATE), 6);
}

// Leaving a ride by its record's push folds offsets B into the base angles
// and clears all three of them (the pushed state keeps no offsets B).
TEST_F(ControllerTest, LeavingARideByAPushFoldsAndClearsOffsetsB) {
    const uint32_t o = WorldObjectAddr(12), record = 0x80100000;
    W32(o + 64, record);
    W8(record + 1, 0);
    W16(record + 56, 16384);
    Core_Call(ram, cpu, SetPlayerRiding, {12});
    const int16_t base[3] = {100, 200, 300}, b[3] = {10, 20, 30};
    for (uint32_t i = 0; i < 3; ++i) {
        W16(0x8019B5BC + 2 * i, uint16_t(base[i]));
        W16(0x8019B5CC + 2 * i, uint16_t(b[i]));
    }
    Core_Call(ram, cpu, LeaveRiddenObject, {o});
    EXPECT_EQ(U8At(PLAYER_MOVE_STATE), MOVE_PUSHED);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(int16_t(R16(0x8019B5BC + 2 * i)), base[i] + b[i]) << i;
        EXPECT_EQ(R16(0x8019B5CC + 2 * i), 0) << i;
    }
}

// The hop, frame by frame from its phase p: the eye drop (bob off, so 0
// before it) becomes (cos p >> 4) - 256, the roll of offsets B sin p >> 6;
// p moves on by 128 and the hop ends when it comes round to 0.
TEST_F(ControllerTest, TheHopRisesAndRollsByItsPhase) {
    PadHolds(0);
    SetU8(PLAYER_OPTION_VIEW_BOB, 0);
    for (int32_t p : {0, 1024, 2048, 2560, 3968}) {
        SCOPED_TRACE(p);
        Place(Centre(64), FLOOR, Centre(30), 0);
        SetU8(PLAYER_MOVE_STATE, MOVE_HOP);
        SetS16(PLAYER_STATE_PARAMS, p);
        Frame();
        EXPECT_EQ(S16At(PLAYER_EYE_DROP), (MathCos(p) >> 4) - 256);
        const int32_t next = (p + 128) & 0xFFF;
        if (next == 0) {
            EXPECT_EQ(U8At(PLAYER_MOVE_STATE), MOVE_NORMAL);
        } else {
            EXPECT_EQ(S16At(PLAYER_OFFSETS_B + 4), MathSin(p) >> 6);
            EXPECT_EQ(U8At(PLAYER_MOVE_STATE), MOVE_HOP);
            EXPECT_EQ(S16At(PLAYER_STATE_PARAMS), next);
        }
    }
}

// The state starters called by address: StartPlayerHop only from the
// normal state (phase 0; 4 in v0 either way), PushPlayer with the 8 bytes of
// its vector.
TEST_F(ControllerTest, TheHopAndThePushStarters) {
    SetS16(PLAYER_STATE_PARAMS, 900);
    EXPECT_EQ(Core_Call(ram, cpu, StartPlayerHop, {}), 4u);
    EXPECT_EQ(U8At(PLAYER_MOVE_STATE), MOVE_HOP);
    EXPECT_EQ(S16At(PLAYER_STATE_PARAMS), 0);
    SetU8(PLAYER_MOVE_STATE, MOVE_RECOIL);
    SetS16(PLAYER_STATE_PARAMS, 900);
    EXPECT_EQ(Core_Call(ram, cpu, StartPlayerHop, {}), 4u);
    EXPECT_EQ(U8At(PLAYER_MOVE_STATE), MOVE_RECOIL);
    EXPECT_EQ(S16At(PLAYER_STATE_PARAMS), 900);
    const uint32_t v = 0x80100200;
    const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8};
    WriteBytes(v, bytes);
    Core_Call(ram, cpu, PushPlayer, {v});
    EXPECT_EQ(U8At(PLAYER_MOVE_STATE), MOVE_PUSHED);
    EXPECT_EQ(ReadBytes(P + PLAYER_STATE_PARAMS, 8), bytes);
}

// Which steps each state's handler runs, seen by their marks: the action
// buttons write the special move's sequence, the turn moves the yaw, and the
// triggers' fresh action press reaches the map's action hook (in riding it
// leaves the ride instead: without a ride record, on the spot).
TEST_F(ControllerTest, EachStatesHandlerRunsItsOwnSteps) {
    struct Case {
        uint8_t state;
        bool actionButtons, turns, triggers;
    };
    const Case cases[] = {
        {0, true, true, true},     {1, true, true, true},    {2, true, false, false},
        {3, false, false, true},   {4, true, true, true},    {5, false, false, false},
        {16, true, true, true},    {18, false, false, true},
    };
    RecordActionHook();
    const uint32_t o = WorldObjectAddr(12);
    const uint16_t action = uint16_t(R32(0x800762CC)), turnUp = uint16_t(R32(0x80076300));
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.state));
        Place(Centre(64), FLOOR, Centre(30), 0);
        W32(o + OBJECT_X, uint32_t(Centre(64)));
        W32(o + OBJECT_Y, uint32_t(FLOOR));
        W32(o + OBJECT_Z, uint32_t(Centre(30)));
        W32(o + 64, 0xFFFFFFFF);
        SetU8(PLAYER_MOVE_STATE, c.state);
        Ram_Fill(ram, P + PLAYER_STATE_PARAMS, 0, 16);
        if (c.state == 1 || c.state == 2) SetU8(PLAYER_STATE_PARAMS, 12);
        if (c.state == 5) {
            W32(P + PLAYER_STATE_PARAMS + 4, uint32_t(X()));
            W32(P + PLAYER_STATE_PARAMS + 8, uint32_t(Y()));
            W32(P + PLAYER_STATE_PARAMS + 12, uint32_t(Z()));
        }
        SetS16(PLAYER_OFFSETS_A, 600);  // the tilt of recoil and stagger still to spring back
        SetS16(PLAYER_TURN_VELOCITY, 0);
        Ram_Fill(ram, 0x800763FC, 0, 8);
        W16(P + PLAYER_HELD_BEFORE, 0);
        g_actionHooks = 0;
        PadHolds(uint16_t(action | turnUp));
        Frame();
        EXPECT_EQ(R16(0x800763FC) == action, c.actionButtons);
        EXPECT_EQ(S16At(PLAYER_YAW) != 0, c.turns) << S16At(PLAYER_YAW);
        if (c.state == 1) {
            EXPECT_EQ(U8At(PLAYER_MOVE_STATE), c.triggers ? MOVE_NORMAL : MOVE_RIDING);
        } else {
            EXPECT_EQ(g_actionHooks, c.triggers ? 1 : 0);
        }
    }
}

// Dying, frame by frame from the kill to count 64: the pitch of offsets A
// tilts by (3 x v) >> 1 with v the velocity turned toward -1024
// (acceleration 8, damping 4); the screen's tint mode 130 starts at count
// 32, not 31.
TEST_F(ControllerTest, TheDyingTiltAndTheTintsFirstFrame) {
    PadHolds(0);
    Core_Call(ram, cpu, KillPlayer, {0});
    Ram_Write8(ram, 0x80194DF9, 0);
    int32_t pitch = 0, v = 0;
    for (int c = 1; c <= 64; ++c) {
        SCOPED_TRACE(c);
        v = int32_t(Core_Call(ram, cpu, TurnVelocityToward, {uint32_t(-1024), uint32_t(pitch), uint32_t(v), 8, 4}));
        pitch = int16_t(pitch + ((3 * v) >> 1));
        Frame();
        EXPECT_EQ(S16At(PLAYER_OFFSETS_A), pitch);
        EXPECT_EQ(S16At(0x8019B61C - P), int16_t(v));
        EXPECT_EQ(Ram_Read8(ram, 0x80194DF9), c < 32 ? 0 : 130);
    }
}

// The revival at count 31 needs margin A of -1000 or more and margin B of 0
// or more (the dying push, blocked by the floor after its first frame, no
// longer measures them).
TEST_F(ControllerTest, TheRevivalAtItsHeadroomMargins) {
    PadHolds(0);
    struct Case {
        int32_t a, b;
        bool revives;
    };
    for (const Case& c : {Case{-1000, 0, true}, Case{-1001, 0, false}, Case{-1000, -1, false}, Case{5000, 5000, true}}) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b);
        Place(Centre(64), FLOOR, Centre(30), 0);
        W16(P + PLAYER_HP, 100);
        W8(P + PLAYER_EQUIPMENT + 5, 54);
        W8(0x8009DEC3, 1);
        Core_Call(ram, cpu, KillPlayer, {0});
        Ram_Fill(ram, P + PLAYER_STATE_PARAMS, 0, 8);
        for (int i = 0; i < 30; ++i) Frame();
        ASSERT_EQ(U8At(PLAYER_MOVE_STATE), MOVE_DYING);
        W32(0x8019B5E4, uint32_t(c.a));
        W32(0x8019B5E8, uint32_t(c.b));
        Frame();
        EXPECT_EQ(U8At(PLAYER_MOVE_STATE), c.revives ? MOVE_NORMAL : MOVE_DYING);
        EXPECT_EQ(R8(0x8009DEC3), c.revives ? 0 : 1);
    }
}

// StartPlayerStagger takes the push vector's 8 bytes as well as the tilt's.
TEST_F(ControllerTest, TheStaggerKeepsItsPush) {
    const uint32_t push = 0x80100200, tilt = 0x80100210;
    const std::vector<uint8_t> p = {1, 2, 3, 4, 5, 6, 7, 8}, t = {9, 10, 11, 12, 13, 14, 15, 16};
    WriteBytes(push, p);
    WriteBytes(tilt, t);
    Core_Call(ram, cpu, StartPlayerStagger, {push, tilt, 77});
    EXPECT_EQ(U8At(PLAYER_MOVE_STATE), MOVE_STAGGER);
    EXPECT_EQ(ReadBytes(P + PLAYER_STATE_PARAMS, 8), p);
    EXPECT_EQ(ReadBytes(0x8019B61C, 8), t);
}

// The reveal clock's pictures: at t = 1 the two "off" rectangles (records at
// 0x8007634C and 0x8007635C) go to VRAM (576, 259) and (576, 262); while it
// runs, t & 7 = 0 brings the first "on" rectangle (0x80076354) to (576, 259)
// and t & 7 = 4 the second (0x80076364) to (576, 262).
TEST_F(ControllerTest, TheRevealClocksPicturesGoTo576By259And262) {
    PadHolds(0);
    // Each source a 4 x 3 block of its own colour in VRAM row 400.
    const uint32_t rects[4] = {0x8007634C, 0x8007635C, 0x80076354, 0x80076364};
    const uint16_t colours[4] = {0x1111, 0x2222, 0x3333, 0x4444};
    for (uint32_t k = 0; k < 4; ++k) {
        W16(rects[k], uint16_t(16 * k));
        W16(rects[k] + 2, 400);
        W16(rects[k] + 4, 4);
        W16(rects[k] + 6, 3);
        GR_VramFill(int(16 * k), 400, 4, 3, 0, 0, 0);
        for (int y = 400; y < 403; ++y)
            for (int x = 0; x < 4; ++x) VRAM[y * 1024 + int(16 * k) + x] = colours[k];
    }
    auto column = [&] {
        std::vector<uint16_t> c;
        for (int y = 257; y < 267; ++y) c.push_back(VRAM[y * 1024 + 577]);
        return c;
    };
    auto clear = [&] {
        for (int y = 250; y < 270; ++y)
            for (int x = 570; x < 590; ++x) VRAM[y * 1024 + x] = 0;
    };
    struct Case {
        int16_t t;
        std::vector<uint16_t> rows;  // rows 257..266 at x = 577
    };
    const uint16_t a = 0x1111, b = 0x2222, c = 0x3333, d = 0x4444;
    const Case cases[] = {
        {1, {0, 0, a, a, a, b, b, b, 0, 0}},
        {8, {0, 0, c, c, c, 0, 0, 0, 0, 0}},
        {12, {0, 0, 0, 0, 0, d, d, d, 0, 0}},
        {6, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.t);
        clear();
        SetS16(PLAYER_REVEAL, k.t);
        Frame();
        EXPECT_EQ(column(), k.rows);
        EXPECT_EQ(VRAM[259 * 1024 + 575], 0) << "from x = 576";
        EXPECT_EQ(VRAM[259 * 1024 + 580], 0);
    }
}

// The light clock fades the lighting toward back colour (220, 220, 160) and
// fog 18000 by its level's tint (3600 x level / 64): the same records as
// FadeMapLighting given those values.
TEST_F(ControllerTest, TheLightClockFadesTowardWarmWhite) {
    PadHolds(0);
    const uint32_t size = LIGHT_RECORD_SIZE * LIGHT_RECORD_COUNT;
    for (uint32_t i = 0; i < LIGHT_RECORD_COUNT; ++i) {
        W8(LightRecordAddress(i) + LR_BACK_COLOUR, 40);
        W8(LightRecordAddress(i) + LR_BACK_COLOUR + 1, 50);
        W8(LightRecordAddress(i) + LR_BACK_COLOUR + 2, 60);
        W16(LightRecordAddress(i) + LR_FOG, 3000);
    }
    const std::vector<uint8_t> before = ReadBytes(LIGHT_RECORDS, size);
    // At level 64 and above the tint is the full 3600.
    SetS16(PLAYER_LIGHT, 80);
    SetS16(PLAYER_LIGHT_TARGET, 100);
    Frame();
    ASSERT_EQ(S16At(PLAYER_LIGHT), 81);
    const std::vector<uint8_t> after = ReadBytes(LIGHT_RECORDS, size);
    WriteBytes(LIGHT_RECORDS, before);
    Core_Call(ram, cpu, FadeMapLighting, {220, 220, 160, 18000, 3600});
    EXPECT_EQ(ReadBytes(LIGHT_RECORDS, size), after);
    EXPECT_NE(after, before);
}

// Item 31 worn in equipment byte 1 dims the map every frame half way toward
// a grey back colour of (20, 20, 20) and a fog distance of 5000: a back
// colour byte of 100 becomes 100 + ((20 - 100) x 2048 >> 12) = 60, a fog of
// 3000 becomes 4000. Records 38 and 62-79 are never blended. The item in
// another byte, or its neighbours in byte 1, leave the lighting alone.
TEST_F(ControllerTest, ItemThirtyOneInEquipmentByteOneDimsTheMapHalfWay) {
    PadHolds(0);
    struct Case {
        uint32_t byte;
        uint8_t item;
        bool dims;
    };
    const Case cases[] = {{1, 31, true}, {1, 30, false}, {1, 32, false}, {0, 31, false}, {2, 31, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "item " << int(c.item) << " in byte " << c.byte);
        for (uint32_t b = 0; b < PLAYER_EQUIPMENT_COUNT; ++b) SetU8(PLAYER_EQUIPMENT + b, PLAYER_NONE);
        SetU8(PLAYER_EQUIPMENT + c.byte, c.item);
        for (uint32_t i = 0; i < LIGHT_RECORD_COUNT; ++i) {
            W8(LightRecordAddress(i) + LR_BACK_COLOUR, 100);
            W8(LightRecordAddress(i) + LR_BACK_COLOUR + 1, 100);
            W8(LightRecordAddress(i) + LR_BACK_COLOUR + 2, 100);
            W16(LightRecordAddress(i) + LR_FOG, 3000);
        }
        Frame();
        for (uint32_t i : {0u, 1u, 37u, 38u, 39u, 61u, 62u, 79u}) {
            const bool blended = c.dims && i != 38 && i < 62;
            for (uint32_t k = 0; k < 3; ++k)
                EXPECT_EQ(R8(LightRecordAddress(i) + LR_BACK_COLOUR + k), blended ? 60 : 100) << "record " << i;
            EXPECT_EQ(int16_t(R16(LightRecordAddress(i) + LR_FOG)), blended ? 4000 : 3000) << "record " << i;
        }
    }
}

// While the state step runs the enemy ignore mask is 4: an enemy whose flags
// carry 0x4 is walked through, one without it stops the walk.
TEST_F(ControllerTest, EnemiesFlaggedFourAreNotMetWhileThePlayerMoves) {
    const uint32_t e = EnemySlotAddr(3);
    std::vector<int32_t> reach;
    for (uint32_t flags : {0u, 4u}) {
        SCOPED_TRACE(flags);
        Place(Centre(64), FLOOR, Centre(30), 0);
        SetS16(PLAYER_FORWARD_VELOCITY, 0);
        W8(e + ENEMY_ACTIVITY, ENEMY_ACTIVITY_ACTIVE);
        W8(e + ENEMY_ACTION, 0);
        W32(e + ENEMY_FLAGS, flags);
        W32(e + ENEMY_X, uint32_t(Centre(64)));
        W32(e + ENEMY_Y, uint32_t(FLOOR));
        W32(e + ENEMY_Z, uint32_t(Centre(30) + 1600));
        W16(e + ENEMY_RADIUS, 300);
        W16(e + ENEMY_HEIGHT, 1700);
        Core_Call(ram, cpu, MarkFootprint, {uint32_t(Centre(64)), uint32_t(Centre(30) + 1600), 300, 1});
        PadHolds(uint16_t(R32(0x800762F4)));
        for (int i = 0; i < 20; ++i) Frame();
        Core_Call(ram, cpu, MarkFootprint, {uint32_t(Centre(64)), uint32_t(Centre(30) + 1600), 300, uint32_t(-1)});
        reach.push_back(Z() - Centre(30));
    }
    EXPECT_LT(reach[0], 1600 - 300) << "stopped by the body";
    EXPECT_GT(reach[1], 1600 + 300) << "walked through";
}
