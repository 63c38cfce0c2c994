// Enemy spawning and the per-frame loop: slots filled from placements, the
// home position, the activation rules by kind and distance, the staggers of
// the activation check and of the action choice, riders of map objects, and
// the early end of remembered deaths.
#include "game/objects/enemy_spawn.h"

#include <cmath>

#include "game/core/body_collision.h"
#include "game/objects/enemy_actions.h"
#include "game/objects/enemy_slots.h"
#include "game/objects/world_object.h"
#include "tests/game/objects/enemy_fixture.h"
#include "tests/support/rand_seeds.h"

using namespace enemy_test;

namespace {

constexpr uint32_t PLACEMENTS = 0x80120000;
// Home cell (20, 20) with offsets of half a tile: (41984, 41984).
constexpr int32_t HOME = 20 * 2048 + 1024;
constexpr int32_t SPAWN = 4 * 2048, DESPAWN = 8 * 2048;

struct Placement {
    uint8_t kind, type, options = 0, cellZ = 20, cellX = 20, chance = 0, drop = 255, layer = 1;
    uint16_t heading = 0;
    int16_t link = 1024, xOffset = 1024, heightOffset = 0;
};

struct EnemySpawnTest : EnemyFixture {
    uint32_t idle = 0;
    void SetUp() override {
        EnemyFixture::SetUp();
        Type(0);
        idle = Action(0, ENEMY_ACT_IDLE);
        for (uint32_t n = 0; n < ENEMY_SLOT_COUNT; ++n) Put(n, {255, 0});
    }
    void Put(uint32_t n, const Placement& p) {
        const uint32_t a = PLACEMENTS + ENEMY_PLACEMENT_SIZE * n;
        W8(a + EP_KIND, p.kind);
        W8(a + EP_TYPE, p.type);
        W8(a + EP_OPTIONS, p.options);
        W8(a + EP_CELL_Z, p.cellZ);
        W8(a + EP_CELL_X, p.cellX);
        W8(a + EP_CHANCE, p.chance);
        W8(a + EP_DROP_ITEM, p.drop);
        W8(a + EP_LAYER, p.layer);
        W16(a + EP_HEADING, p.heading);
        W16(a + EP_LINK, uint16_t(p.link));
        W16(a + EP_X_OFFSET, uint16_t(p.xOffset));
        W16(a + EP_HEIGHT_OFFSET, uint16_t(p.heightOffset));
    }
    void Spawn() {
        Args(PLACEMENTS);
        Call(SpawnMapEnemies);
    }
    // One activation check of slot n, as the loop makes it.
    void Check(uint32_t n) {
        W32(ENEMY_LOOP_INDEX, n);
        CallWith(SetCurrentEnemy, {EnemySlotAddr(n)});
        Call(UpdateEnemyActivation);
    }
    uint8_t Activity(uint32_t n) const { return R8(EnemySlotAddr(n) + ENEMY_ACTIVITY); }
    uint8_t Footprint(int32_t x, int32_t z) const {
        return R8(MapCellAddr(uint32_t(x >> 11), uint32_t(z >> 11)) + LAYER_FLAGS) & LAYER_FOOTPRINT_MASK;
    }
    // The player d west of the home (the distance's components positive,
    // as the console's rounding shifts favour).
    void PlayerAt(int32_t d) { PlacePlayer(HOME - d, FLOOR_Y, HOME); }
};

TEST_F(EnemySpawnTest, SlotsAreFilledFromThePlacements) {
    const uint32_t t0 = EnemyTypeAddr(0);
    W8(t0 + ENEMY_TYPE_DRAW_VALUE2, 0xF3);
    W32(t0 + ENEMY_TYPE_FLAGS, ENEMY_FLAG_DRAW_MODE_1 | ENEMY_FLAG_MAP_ONLY);
    W16(t0 + ENEMY_TYPE_SCALE, 5000);
    const uint32_t t1 = Type(1, 9);
    W32(t1 + ENEMY_TYPE_FLAGS, ENEMY_FLAG_ATTACHED);
    W16(t1 + ENEMY_TYPE_HP, 12);
    W16(t1 + ENEMY_TYPE_CHILD_OFFSET, 321);
    // Type 2 is the list's end; type 3 lies past it.
    Type(3);
    W8(EnemyTypeAddr(2), 255);

    Put(0, {1, 0, 1, 21, 10, 77, 33, 1, 1000, 300, 500, -200});
    Put(1, {255, 0, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
    Put(2, {1, 40});
    Put(3, {1, 2});
    Put(4, {1, 3});
    Put(5, {0, 1, 0, 5, 5, 0, 255, 1, 0, 7, -1, 55});
    Put(6, {3, 1, 0, 5, 5, 0, 255, 1, 0, 7, -1, -1});
    Put(7, {3, 1, 0, 5, 5, 0, 255, 1, 0, 7, 4, 6});
    W8(EnemySlotAddr(1) + ENEMY_ACTIVITY, 3);
    Spawn();

    const uint32_t s = EnemySlotAddr(0);
    EXPECT_EQ(R8(s + ENEMY_KIND), 1);
    EXPECT_EQ(R8(s + ENEMY_MODEL), 3);
    EXPECT_EQ(R8(s + ENEMY_TYPE), 0);
    EXPECT_EQ(R8(s + ENEMY_OPTIONS), 1);
    EXPECT_EQ(R8(s + ENEMY_HOME_CELL_Z), 21);
    EXPECT_EQ(R8(s + ENEMY_HOME_CELL_X), 10);
    EXPECT_EQ(R8(s + ENEMY_SPAWN_CHANCE), 77);
    EXPECT_EQ(R8(s + ENEMY_DROP_ITEM), 33);
    EXPECT_EQ(R8(s + ENEMY_HOME_LAYER), 1);
    EXPECT_EQ(R16(s + ENEMY_HOME_HEADING), 1000);
    EXPECT_EQ(R8(s + ENEMY_ACTIVITY), ENEMY_ACTIVITY_DORMANT);
    EXPECT_EQ(R8(s + ENEMY_ACTION), 0);
    EXPECT_EQ(R8(s + ENEMY_PHASE), ENEMY_PHASE_NONE);
    EXPECT_EQ(R32(s + ENEMY_ACTION_RECORD), 0u);
    EXPECT_EQ(R16(s + ENEMY_HP), 50);
    EXPECT_EQ(R16(s + ENEMY_RADIUS), 400);
    EXPECT_EQ(R16(s + ENEMY_HEIGHT), 1200);
    EXPECT_EQ(R32(s + ENEMY_FLAGS), ENEMY_FLAG_DRAW_MODE_1 | ENEMY_FLAG_MAP_ONLY);
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(R16(s + ENEMY_SCALE_X + 2 * k), 5000);
    EXPECT_EQ(R8(s + ENEMY_DRAW_VALUE2), 0xF3);
    // Home: cell x 10 and z 21 with their offsets, on the floor plus the
    // height offset.
    EXPECT_EQ(S32Of(s + ENEMY_X), 10 * 2048 + 500);
    EXPECT_EQ(S32Of(s + ENEMY_Z), 21 * 2048 + 300);
    EXPECT_EQ(S32Of(s + ENEMY_Y), FLOOR_Y - 200);
    // A kind of 255 leaves the slot free whatever else the record holds.
    EXPECT_EQ(R8(EnemySlotAddr(1) + ENEMY_KIND), ENEMY_KIND_FREE);
    EXPECT_EQ(Activity(1), 0);
    // Types the map did not load name no enemy.
    for (uint32_t n : {2u, 3u, 4u}) {
        EXPECT_EQ(R8(EnemySlotAddr(n) + ENEMY_KIND), ENEMY_KIND_FREE) << n;
        EXPECT_EQ(Activity(n), 0) << n;
    }
    // An attached child placed with kind 0 becomes kind 4 with no height
    // offset; kind 3 with -1 takes the type's joint and offset; the home
    // height takes no offset for attached enemies.
    EXPECT_EQ(R8(EnemySlotAddr(5) + ENEMY_KIND), ENEMY_KIND_CHILD);
    EXPECT_EQ(S16Of(EnemySlotAddr(5) + ENEMY_HEIGHT_OFFSET), 0);
    EXPECT_EQ(S16Of(EnemySlotAddr(5) + ENEMY_X_OFFSET), -1);
    EXPECT_EQ(S32Of(EnemySlotAddr(5) + ENEMY_Y), FLOOR_Y);
    EXPECT_EQ(R8(EnemySlotAddr(6) + ENEMY_KIND), ENEMY_KIND_HIT_ZONE);
    EXPECT_EQ(S16Of(EnemySlotAddr(6) + ENEMY_X_OFFSET), 12);
    EXPECT_EQ(S16Of(EnemySlotAddr(6) + ENEMY_HEIGHT_OFFSET), 321);
    EXPECT_EQ(S16Of(EnemySlotAddr(7) + ENEMY_X_OFFSET), 4);
    EXPECT_EQ(S16Of(EnemySlotAddr(7) + ENEMY_HEIGHT_OFFSET), 6);
    EXPECT_EQ(R8(EnemySlotAddr(8) + ENEMY_KIND), ENEMY_KIND_FREE);
}

TEST_F(EnemySpawnTest, TheHomeFloor) {
    struct Case {
        uint8_t shape, height;
        uint32_t flags;
        int16_t offset;
        int32_t y;
    };
    const Case cases[] = {
        {0, 1, 0, 0, -128},
        {0, 1, 0, -50, -178},
        {SHAPE_RAISED, 1, 0, 0, -428},
        // The layer's base floor instead of the tested one.
        {SHAPE_RAISED, 1, ENEMY_FLAG_BASE_FLOOR, 10, -118},
        // A floor below 0 counts as 0 before the offset.
        {SHAPE_SUNK, 0, 0, -20, -20},
        {0, 0, 0, 40, 40},
        // Attached enemies take no offset.
        {0, 1, ENEMY_FLAG_ATTACHED, 500, -128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.shape) << " " << c.flags << " " << c.offset);
        W8(MapCellAddr(20, 20) + LAYER_SHAPE, c.shape);
        FloorHeight(20, 20, c.height);
        const uint32_t s = Enemy(0, 0, 0, 0, 0);
        W8(s + ENEMY_HOME_CELL_X, 20);
        W8(s + ENEMY_HOME_CELL_Z, 20);
        W16(s + ENEMY_X_OFFSET, 1024);
        W16(s + ENEMY_LINK, 1024);
        W16(s + ENEMY_HEIGHT_OFFSET, uint16_t(c.offset));
        W32(s + ENEMY_FLAGS, c.flags);
        CallWith(PlaceEnemyAtHome, {s});
        EXPECT_EQ(S32Of(s + ENEMY_X), HOME);
        EXPECT_EQ(S32Of(s + ENEMY_Z), HOME);
        EXPECT_EQ(S32Of(s + ENEMY_Y), c.y);
    }
}

TEST_F(EnemySpawnTest, ADormantEnemyStartsInItsRingAndIsHeldInsideIt) {
    struct Case {
        uint8_t kind, chance;
        int32_t distance;
        uint8_t flag;  // the enemy-activation flag after a spawn
        uint8_t activity;
    };
    const Case cases[] = {
        // Kind 1 starts in the one-tile ring outside its spawn radius.
        {1, 0, SPAWN + 2048 + 1, 0, ENEMY_ACTIVITY_DORMANT},
        {1, 0, SPAWN + 2048, 0, ENEMY_ACTIVITY_ACTIVE},
        {1, 0, SPAWN, 0, ENEMY_ACTIVITY_ACTIVE},
        {1, 0, SPAWN - 1, 0, ENEMY_ACTIVITY_HELD},
        {1, 0, 600, 0, ENEMY_ACTIVITY_HELD},
        {1, 0, 600, 1, ENEMY_ACTIVITY_ACTIVE},
        // Kind 0 by its chance out of 256: never at 0, always at 255.
        {0, 0, SPAWN + 100, 0, ENEMY_ACTIVITY_HELD},
        {0, 255, SPAWN + 100, 0, ENEMY_ACTIVITY_ACTIVE},
        {0, 255, 600, 0, ENEMY_ACTIVITY_HELD},
        // Kind 2 with chance 255 starts anywhere inside the ring's outer edge.
        {2, 255, 600, 0, ENEMY_ACTIVITY_ACTIVE},
        {2, 255, SPAWN + 2048 + 1, 0, ENEMY_ACTIVITY_DORMANT},
        // Other kinds are held.
        {7, 255, SPAWN + 100, 0, ENEMY_ACTIVITY_HELD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << " chance " << int(c.chance) << " at " << c.distance
                                        << " flag " << int(c.flag));
        SetUp();
        Put(3, {c.kind, 0, 0, 20, 20, c.chance});
        Spawn();
        W8(PLAYER_RECORD + PLAYER_ALL_AI, c.flag);
        PlayerAt(c.distance);
        Check(3);
        EXPECT_EQ(Activity(3), c.activity);
        const uint32_t s = EnemySlotAddr(3);
        if (c.activity == ENEMY_ACTIVITY_ACTIVE) {
            // Started at home with a fresh state and its footprint laid.
            EXPECT_EQ(S32Of(s + ENEMY_X), HOME);
            EXPECT_EQ(S32Of(s + ENEMY_Y), FLOOR_Y);
            EXPECT_EQ(R8(s + ENEMY_LAYER), 1);
            EXPECT_EQ(R8(s + ENEMY_DRAW_VALUE), 71);
            EXPECT_EQ(R16(s + ENEMY_DRAW_LEVEL), 2048);
            EXPECT_EQ(R8(s + ENEMY_DRAW_MODE), 255);
            EXPECT_EQ(Footprint(HOME, HOME), 4);
            // No start action: the choice took the idle action.
            EXPECT_EQ(R32(s + ENEMY_ACTION_RECORD), idle);
            EXPECT_EQ(R8(s + ENEMY_PHASE), ENEMY_PHASE_SET);
        } else {
            EXPECT_EQ(Footprint(HOME, HOME), 0);
        }
        TearDown();
    }
}

TEST_F(EnemySpawnTest, ARespawningEnemyTriesItsChanceAtEveryCheck) {
    // Chance 100 out of 2048: it starts when 100 is not below rand >> 4.
    int starts = 0;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        SetUp();
        Put(3, {2, 0, 0, 20, 20, 100});
        Spawn();
        PlayerAt(600);
        Bios_SetRandSeed(seed);
        const bool expected = 100 >= (int32_t(Core_Call(ram, cpu, BiosStub_Rand)) >> 4);
        Bios_SetRandSeed(seed);
        Check(3);
        EXPECT_EQ(Activity(3), expected ? ENEMY_ACTIVITY_ACTIVE : ENEMY_ACTIVITY_DORMANT) << seed;
        starts += expected;
        TearDown();
    }
    EXPECT_GT(starts, 0);
    EXPECT_LT(starts, 30);
}

// The chances at their bounds, with seeds whose first number lands on them:
// a respawning enemy (kind 2) starts when its chance is not below
// rand() >> 4; a kind-0 one when its chance is not below rand() >> 7. A
// chance of 100 starts on the highest numbers that shift to 100 (1615 and
// 12927) and not on the lowest that shift to 101 (1616 and 12928).
TEST_F(EnemySpawnTest, TheStartChancesAtTheirBounds) {
    struct Case {
        uint8_t kind, chance;
        uint32_t seed;
        bool starts;
    };
    const Case cases[] = {
        {2, 100, SeedForFirstDraw(1615), true},
        {2, 100, SeedForFirstDraw(1616), false},
        {0, 100, SeedForFirstDraw(12927), true},
        {0, 100, SeedForFirstDraw(12928), false},
        {0, 100, SeedForFirstDraw(150 * 128), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << " seed " << c.seed);
        SetUp();
        Put(3, {c.kind, 0, 0, 20, 20, c.chance});
        Spawn();
        PlayerAt(c.kind == 2 ? 600 : SPAWN + 100);
        Bios_SetRandSeed(c.seed);
        Check(3);
        EXPECT_EQ(Activity(3) == ENEMY_ACTIVITY_ACTIVE, c.starts);
        TearDown();
    }
}

TEST_F(EnemySpawnTest, AStartSpotTakenByAnotherEnemy) {
    for (uint8_t kind : {uint8_t(1), uint8_t(2), uint8_t(0)}) {
        SCOPED_TRACE(int(kind));
        SetUp();
        Put(3, {kind, 0, 0, 20, 20, 255});
        Spawn();
        // An active enemy on the home spot; the same enemy dying does not
        // block it.
        Enemy(9, 0, HOME + 300, FLOOR_Y, HOME);
        PlayerAt(SPAWN + 100);
        Check(3);
        EXPECT_EQ(Activity(3), kind == 2 ? ENEMY_ACTIVITY_DORMANT : ENEMY_ACTIVITY_HELD);
        W8(EnemySlotAddr(3) + ENEMY_ACTIVITY, 0);
        W8(EnemySlotAddr(9) + ENEMY_ACTION, ENEMY_ACT_DEATH);
        Check(3);
        EXPECT_EQ(Activity(3), ENEMY_ACTIVITY_ACTIVE);
        TearDown();
    }
}

TEST_F(EnemySpawnTest, StartActionsAndAttachedEnemies) {
    // A type with action 26 and 21: the first with id 21 is set.
    const uint32_t t1 = Type(1);
    Action(1, ENEMY_ACT_IDLE);
    const uint32_t a26 = Action(1, ENEMY_ACT_START_26);
    const uint32_t a21 = Action(1, ENEMY_ACT_START_21);
    (void)t1;
    Put(3, {1, 1});
    // Attached: a hit zone and a child of slot 3.
    const uint32_t t2 = Type(2);
    W32(t2 + ENEMY_TYPE_FLAGS, ENEMY_FLAG_ATTACHED);
    Action(2, ENEMY_ACT_IDLE);
    Put(4, {3, 2, 0, 20, 20, 0, 255, 1, 0, 3, 0, 0});
    Put(5, {4, 2, 0, 20, 20, 0, 255, 1, 0, 3, 0, 0});
    Spawn();
    PlayerAt(SPAWN + 100);
    // The children wait for their parent.
    Check(4);
    Check(5);
    EXPECT_EQ(Activity(4), 0);
    EXPECT_EQ(Activity(5), 0);
    Check(3);
    EXPECT_EQ(Activity(3), ENEMY_ACTIVITY_ACTIVE);
    EXPECT_EQ(R32(EnemySlotAddr(3) + ENEMY_ACTION_RECORD), a21);
    EXPECT_EQ(R8(EnemySlotAddr(3) + ENEMY_ACTION), ENEMY_ACT_START_21);
    Check(4);
    Check(5);
    EXPECT_EQ(Activity(4), ENEMY_ACTIVITY_ACTIVE);
    EXPECT_EQ(Activity(5), ENEMY_ACTIVITY_ACTIVE);
    EXPECT_EQ(R8(EnemySlotAddr(4) + ENEMY_LAYER), 0) << "a hit zone is never drawn";
    EXPECT_EQ(R8(EnemySlotAddr(5) + ENEMY_LAYER), 1);
    // Without a 21 the 26 is set.
    W8(a21, ENEMY_ACT_IDLE);
    W8(EnemySlotAddr(3) + ENEMY_ACTIVITY, 0);
    Check(3);
    EXPECT_EQ(R32(EnemySlotAddr(3) + ENEMY_ACTION_RECORD), a26);
    // A held child goes back to sleep when its parent is not active.
    W8(EnemySlotAddr(5) + ENEMY_ACTIVITY, ENEMY_ACTIVITY_HELD);
    W8(EnemySlotAddr(3) + ENEMY_ACTIVITY, ENEMY_ACTIVITY_DEAD);
    Check(5);
    EXPECT_EQ(Activity(5), 0);
    // A child whose link names no slot has no active parent.
    W16(EnemySlotAddr(5) + ENEMY_LINK, 250);
    W8(EnemySlotAddr(5) + ENEMY_ACTIVITY, ENEMY_ACTIVITY_HELD);
    W8(EnemySlotAddr(3) + ENEMY_ACTIVITY, ENEMY_ACTIVITY_ACTIVE);
    Check(5);
    EXPECT_EQ(Activity(5), 0);
}

TEST_F(EnemySpawnTest, SleepAndTheSummonedEnemiesOfThePool) {
    struct Case {
        uint8_t kind, activity;
        int32_t distance;
        uint8_t kindAfter, activityAfter;
    };
    const Case cases[] = {
        {1, ENEMY_ACTIVITY_ACTIVE, DESPAWN, 1, ENEMY_ACTIVITY_ACTIVE},
        {1, ENEMY_ACTIVITY_ACTIVE, DESPAWN + 1, 1, ENEMY_ACTIVITY_DORMANT},
        {1, ENEMY_ACTIVITY_HELD, DESPAWN, 1, ENEMY_ACTIVITY_HELD},
        {1, ENEMY_ACTIVITY_HELD, DESPAWN + 1, 1, ENEMY_ACTIVITY_DORMANT},
        {2, ENEMY_ACTIVITY_DEAD, DESPAWN + 1, 2, ENEMY_ACTIVITY_DEAD},
        {1, ENEMY_ACTIVITY_DEAD, 600, 1, ENEMY_ACTIVITY_DEAD},
        // A summoned enemy out of range leaves its pool slot free.
        {5, ENEMY_ACTIVITY_ACTIVE, DESPAWN, 5, ENEMY_ACTIVITY_ACTIVE},
        {5, ENEMY_ACTIVITY_ACTIVE, DESPAWN + 1, ENEMY_KIND_FREE, ENEMY_ACTIVITY_DORMANT},
        {5, ENEMY_ACTIVITY_HELD, 600, ENEMY_KIND_FREE, ENEMY_ACTIVITY_DORMANT},
        {5, ENEMY_ACTIVITY_DORMANT, 600, ENEMY_KIND_FREE, ENEMY_ACTIVITY_DORMANT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << " activity " << int(c.activity) << " at "
                                        << c.distance);
        SetUp();
        Put(193, {c.kind == 5 ? uint8_t(1) : c.kind, 0});
        Spawn();
        const uint32_t s = EnemySlotAddr(193);
        W8(s + ENEMY_KIND, c.kind);
        if (c.activity == ENEMY_ACTIVITY_ACTIVE) {
            CallWith(StartEnemy, {s});
            // Wandered off its home.
            W32(s + ENEMY_X, U(HOME + 2048));
            Core_Call(ram, cpu, MarkFootprint, {U(HOME), U(HOME), 400, U(-1)});
            Core_Call(ram, cpu, MarkFootprint, {U(HOME + 2048), U(HOME), 400, 1});
        }
        W8(s + ENEMY_ACTIVITY, c.activity);
        PlacePlayer(S32Of(s + ENEMY_X) - c.distance, FLOOR_Y, HOME);
        Check(193);
        EXPECT_EQ(R8(s + ENEMY_KIND), c.kindAfter);
        EXPECT_EQ(Activity(193), c.activityAfter);
        if (c.activity == ENEMY_ACTIVITY_ACTIVE && c.activityAfter != ENEMY_ACTIVITY_ACTIVE) {
            EXPECT_EQ(Footprint(HOME + 2048, HOME), 0) << "the footprint is lifted";
            if (c.kindAfter != ENEMY_KIND_FREE) {
                EXPECT_EQ(S32Of(s + ENEMY_X), HOME) << "asleep at home";
            }
        }
        if (c.kindAfter == ENEMY_KIND_FREE) {
            Call(FindFreeEnemySlot);
            EXPECT_EQ(Result(), EnemySlotAddr(190));
            for (uint32_t i = 190; i < 193; ++i) W8(EnemySlotAddr(i) + ENEMY_KIND, 5);
            Call(FindFreeEnemySlot);
            EXPECT_EQ(Result(), s) << "the slot is the pool's again";
        }
        TearDown();
    }
}

TEST_F(EnemySpawnTest, TheLoopStaggersTheChecksByIndexAndTheChoicesByRank) {
    // Five dormant enemies round the player, each in its ring: slot n is
    // checked on the frames whose counter has n's low two bits.
    const uint32_t slots[] = {4, 5, 6, 7, 8};
    constexpr int32_t CENTRE = 50000;
    for (uint32_t i = 0; i < 5; ++i) {
        const double a = 2 * 3.14159265358979 * i / 5;
        const int32_t x = CENTRE + int32_t(9000 * std::cos(a)), z = CENTRE + int32_t(9000 * std::sin(a));
        Put(slots[i], {1, 0, 0, uint8_t(z >> 11), uint8_t(x >> 11), 0, 255, 1, 0, int16_t(z & 2047), int16_t(x & 2047)});
    }
    Spawn();
    PlacePlayer(CENTRE, FLOOR_Y, CENTRE);
    // The type's one action is the map module's: its hook, run by each AI
    // tick, opens the action to a new choice and drops it, so a choice in
    // the frame shows as phase 0 at the next tick.
    W8(idle + ENEMY_ACTION_ID, MAP_DEFINED_ACTION);
    struct Tick {
        uint32_t frame, slot;
        uint8_t phase;
    };
    std::vector<Tick> ticks;
    uint32_t frame = 0;
    g_aiTick = [&](uint8_t* r, CpuState&) {
        const uint32_t s = Ram_Read32(r, CURRENT_ENEMY);
        ticks.push_back({frame, EnemySlotIndex(s), Ram_Read8(r, s + ENEMY_PHASE)});
        Ram_Write8(r, s + ENEMY_PHASE, ENEMY_PHASE_OPEN);
        Ram_Write32(r, s + ENEMY_ACTION_RECORD, 0);
    };
    std::vector<uint32_t> startFrame(ENEMY_SLOT_COUNT, 99);
    for (frame = 0; frame < 8; ++frame) {
        Call(UpdateEnemies);
        for (uint32_t n : slots)
            if (Activity(n) == ENEMY_ACTIVITY_ACTIVE && startFrame[n] == 99) startFrame[n] = frame;
        EXPECT_EQ(S32Of(ENEMY_LOOP_INDEX), 200);
        EXPECT_EQ(R32(CURRENT_ENEMY), 0u);
    }
    for (uint32_t n : slots) EXPECT_EQ(startFrame[n], n & 3) << n;
    EXPECT_EQ(R32(ENEMY_FRAME_COUNTER), 8u);
    // Every active enemy is ticked each frame in slot order, the one just
    // started included; it reconsiders when the frame and its rank agree.
    size_t k = 0;
    for (uint32_t f = 0; f < 8; ++f) {
        uint32_t rank = 0;
        for (uint32_t n : slots) {
            if (startFrame[n] > f) continue;
            ASSERT_LT(k, ticks.size());
            EXPECT_EQ(ticks[k].frame, f);
            EXPECT_EQ(ticks[k].slot, n);
            const bool started = startFrame[n] == f;
            const bool reconsidered = (f & 3) == (rank & 3);
            // A start sets the choice itself (phase 0); an open action
            // dropped by the last tick is chosen again only when reconsidered.
            EXPECT_EQ(ticks[k].phase, (started || reconsidered) ? ENEMY_PHASE_SET : ENEMY_PHASE_OPEN)
                << "frame " << f << " slot " << n << " rank " << rank;
            ++k;
            ++rank;
        }
    }
    EXPECT_EQ(k, ticks.size());

    // The activation flag checks every slot in its frame.
    for (uint32_t n : slots) {
        W8(EnemySlotAddr(n) + ENEMY_ACTIVITY, 0);
        Core_Call(ram, cpu, MarkFootprint, {R32(EnemySlotAddr(n) + ENEMY_X), R32(EnemySlotAddr(n) + ENEMY_Z), 400, U(-1)});
    }
    W8(PLAYER_RECORD + PLAYER_ALL_AI, 1);
    Call(UpdateEnemies);
    for (uint32_t n : slots) EXPECT_EQ(Activity(n), ENEMY_ACTIVITY_ACTIVE) << n;
    // So does riding a map object.
    W8(PLAYER_RECORD + PLAYER_ALL_AI, 0);
    for (uint32_t n : slots) W8(EnemySlotAddr(n) + ENEMY_ACTIVITY, 0);
    W8(PLAYER_RECORD + PLAYER_MOVE_STATE, MOVE_RIDING);
    Call(UpdateEnemies);
    for (uint32_t n : slots) EXPECT_EQ(Activity(n), ENEMY_ACTIVITY_ACTIVE) << n;
}

TEST_F(EnemySpawnTest, RidersOfMapObjects) {
    W32(EnemyTypeAddr(0) + ENEMY_TYPE_FLAGS, ENEMY_FLAG_RIDES_OBJECT);
    const uint32_t o = WorldObjectAddr(5);
    W32(o + OBJECT_X, 30000);
    W32(o + OBJECT_Y, U(-2000));
    W32(o + OBJECT_Z, 31000);
    Put(0, {1, 0, 0, 20, 20, 0, 255, 1, 0, 5});
    Put(1, {1, 0, 0, 20, 20, 0, 255, 1, 0, 396});
    // Object 0 is an object as well.
    W32(WorldObjectAddr(0) + OBJECT_X, 12000);
    W32(WorldObjectAddr(0) + OBJECT_Y, U(-1000));
    W32(WorldObjectAddr(0) + OBJECT_Z, 13000);
    Put(2, {1, 0, 0, 20, 20, 0, 255, 1, 0, 0});
    Spawn();
    PlacePlayer(30000, FLOOR_Y, 20000);
    // Dormant riders follow too, without turning.
    Call(UpdateEnemies);
    const uint32_t s = EnemySlotAddr(0);
    EXPECT_EQ(S32Of(s + ENEMY_X), 30000);
    EXPECT_EQ(S32Of(s + ENEMY_Y), -2500);
    EXPECT_EQ(S32Of(s + ENEMY_Z), 31000);
    EXPECT_EQ(R16(s + ENEMY_HEADING), 0);
    // Active: it faces the player, who stands straight down -z (heading 2048).
    W8(s + ENEMY_ACTIVITY, ENEMY_ACTIVITY_ACTIVE);
    W32(ENEMY_FRAME_COUNTER, 1);  // no activation check for slot 0
    Call(UpdateEnemies);
    EXPECT_EQ(R16(s + ENEMY_HEADING), 2048);
    // A link past the object table leaves the enemy where it was put.
    EXPECT_EQ(S32Of(EnemySlotAddr(1) + ENEMY_X), HOME);
    EXPECT_EQ(S32Of(EnemySlotAddr(2) + ENEMY_X), 12000);
    EXPECT_EQ(S32Of(EnemySlotAddr(2) + ENEMY_Y), -1500);
    EXPECT_EQ(S32Of(EnemySlotAddr(2) + ENEMY_Z), 13000);
}

TEST_F(EnemySpawnTest, RememberedEnemiesLateInTheirDeathAreFinished) {
    struct Case {
        uint8_t kind, activity, action, phase;
        int16_t counter;
        uint16_t frame;
        bool finished;
    };
    const Case cases[] = {
        {1, 1, 3, 240, 15, 0, true},   {1, 1, 3, 240, 0, 2049, true}, {1, 1, 3, 240, 0, 2048, false},
        {2, 1, 3, 240, 15, 0, false},  {1, 0, 3, 240, 15, 0, false},  {1, 1, 2, 240, 15, 0, false},
        {1, 1, 3, 0, 15, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.kind) << " " << int(c.activity) << " " << int(c.action) << " "
                                        << int(c.phase) << " " << c.counter << " " << c.frame);
        SetUp();
        Put(12, {c.kind, 0});
        Spawn();
        const uint32_t s = EnemySlotAddr(12);
        W8(s + ENEMY_ACTIVITY, c.activity);
        W8(s + ENEMY_ACTION, c.action);
        W8(s + ENEMY_PHASE, c.phase);
        W16(s + ENEMY_WORK, uint16_t(c.counter));
        W16(s + ENEMY_FRAME, c.frame);
        W32(s + ENEMY_X, 777);
        Call(FinishDyingEnemies);
        if (c.finished) {
            ASSERT_EQ(g_hookCalls.size(), 1u);
            EXPECT_EQ(g_hookCalls[0].a0, s);
            EXPECT_EQ(Activity(12), ENEMY_ACTIVITY_DEAD);
            EXPECT_EQ(S32Of(s + ENEMY_X), HOME);
        } else {
            EXPECT_TRUE(g_hookCalls.empty());
            EXPECT_EQ(Activity(12), c.activity);
        }
        TearDown();
    }
}

// A start makes a fresh state over whatever the slot held: the type's
// model, hit points, radius, height, flags and scale (T+0, +26, +18, +20,
// +52, +50); activity 1; animation +12, frame +24, +17, vertical state +13
// and action +14 all 0; phase +15 255; no action record (+96); the heading
// +66 random >> 3 unless options bit 0 is set; +20 71; velocity +80, +82,
// +84 and turn speed +88 0; draw level +22 2048; draw mode +19 1 with flag
// 0x80, else 255. A respawn first zeroes the roll +68 and pitch +64, takes
// the home layer +6 and home heading +32, and a hit zone's layer is 0.
TEST_F(EnemySpawnTest, AStartOrRespawnLeavesAFreshStateOverAUsedSlot) {
    const uint32_t type = EnemyTypeAddr(0);
    W8(type + 0, 9);
    W16(type + 26, 345);
    W16(type + 18, 444);
    W16(type + 20, 1555);
    W16(type + 50, 3000);
    struct Case {
        const char* what;
        bool respawn;
        uint8_t kind, options;
        uint32_t flags;
    };
    const Case cases[] = {
        {"start", false, ENEMY_KIND_REMEMBERED, 0, 0},
        {"start keeping the heading, drawn in mode 1", false, ENEMY_KIND_REMEMBERED, 1, 0x80},
        {"respawn", true, ENEMY_KIND_REMEMBERED, 0, 0},
        {"respawn keeping the home heading", true, ENEMY_KIND_REMEMBERED, 1, 0},
        {"respawn of a hit zone", true, ENEMY_KIND_HIT_ZONE, 1, 0x10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        W32(type + 52, c.flags);
        const uint32_t slot = EnemySlotAddr(12);
        for (uint32_t b = 0; b < ENEMY_SLOT_SIZE; ++b) W8(slot + b, uint8_t(0x3C + 7 * b));
        W8(slot + ENEMY_KIND, c.kind);
        W8(slot + ENEMY_TYPE, 0);
        W8(slot + 5, c.options);
        W8(slot + 6, 1);            // home layer
        W16(slot + 32, 1234);       // home heading
        W8(slot + ENEMY_HOME_CELL_X, 20);
        W8(slot + ENEMY_HOME_CELL_Z, 20);
        W16(slot + 34, 1024);
        W16(slot + 36, 1024);
        W16(slot + 38, 0);
        const uint16_t headingBefore = R16(slot + 66);
        Bios_SetRandSeed(2024);
        const int32_t r = int32_t(CallWith(BiosStub_Rand, {}));
        Bios_SetRandSeed(2024);
        CallWith(c.respawn ? RespawnEnemy : StartEnemy, {slot});

        EXPECT_EQ(R8(slot + 1), 9);
        EXPECT_EQ(R16(slot + 26), 345);
        EXPECT_EQ(R16(slot + 28), 444);
        EXPECT_EQ(R16(slot + 30), 1555);
        EXPECT_EQ(R32(slot + 40), c.flags);
        for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(R16(slot + 72 + 2 * k), 3000) << k;
        EXPECT_EQ(R8(slot + 9), 1) << "active";
        EXPECT_EQ(R8(slot + 12), 0);
        EXPECT_EQ(R16(slot + 24), 0);
        EXPECT_EQ(R8(slot + 17), 0);
        EXPECT_EQ(R8(slot + 13), 0);
        EXPECT_EQ(R8(slot + 14), 0);
        EXPECT_EQ(R8(slot + 15), 255);
        EXPECT_EQ(R32(slot + 96), 0u);
        const uint16_t kept = c.respawn ? 1234 : headingBefore;
        EXPECT_EQ(R16(slot + 66), (c.options & 1) ? kept : uint16_t(r >> 3));
        EXPECT_EQ(R8(slot + 20), 71);
        for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(R16(slot + 80 + 2 * k), 0) << k;
        EXPECT_EQ(R16(slot + 88), 0);
        EXPECT_EQ(R16(slot + 22), 2048);
        EXPECT_EQ(R8(slot + 19), (c.flags & 0x80) ? 1 : 255);
        if (c.respawn) {
            EXPECT_EQ(R16(slot + 68), 0);
            EXPECT_EQ(R16(slot + 64), 0);
            EXPECT_EQ(R8(slot + 3), c.kind == ENEMY_KIND_HIT_ZONE ? 0 : 1);
            EXPECT_EQ(S32Of(slot + ENEMY_X), HOME);
            EXPECT_EQ(S32Of(slot + ENEMY_Z), HOME);
        }
    }
}

// A slot filled from its placement over what an earlier map left there:
// +4 := 0, activity 0, action 0, phase 255 and no action record, whatever
// the slot held; and the end of a death (MarkEnemyDead) leaves activity 3
// with the enemy back at home.
TEST_F(EnemySpawnTest, AFilledSlotForgetsTheEarlierMapsStateAndTheDeadRestAtHome) {
    const uint32_t slot = EnemySlotAddr(6);
    for (uint32_t b = 0; b < ENEMY_SLOT_SIZE; ++b) W8(slot + b, uint8_t(0x3C + 7 * b));
    W8(slot + 9, 1);
    Put(6, {ENEMY_KIND_REMEMBERED, 0});
    Spawn();
    EXPECT_EQ(R8(slot + 4), 0);
    EXPECT_EQ(R8(slot + 9), 0);
    EXPECT_EQ(R8(slot + 14), 0);
    EXPECT_EQ(R8(slot + 15), 255);
    EXPECT_EQ(R32(slot + 96), 0u);

    W32(slot + ENEMY_X, U(5000));
    W32(slot + ENEMY_Z, U(7000));
    W8(slot + 9, 1);
    CallWith(MarkEnemyDead, {slot});
    EXPECT_EQ(R8(slot + 9), 3);
    EXPECT_EQ(S32Of(slot + ENEMY_X), HOME);
    EXPECT_EQ(S32Of(slot + ENEMY_Z), HOME);
}

}  // namespace
