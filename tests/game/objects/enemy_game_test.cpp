// The demo disc's golem in the running game, the player moved by the
// scripted pad: it starts when the player runs into its ring, on a frame its
// slot index allows, is a body the player cannot pass through, and sleeps at
// home once the player has gone beyond its despawn radius; an enemy the
// player spawns beside starts at once; a chance-0 enemy is held until the
// player leaves; and its strike, made by the contact attack from its record,
// costs the player the formula's HP.
#include <cmath>
#include <vector>

#include "core/call.h"
#include "game/core/game_math.h"
#include "game/core/map_grid.h"
#include "game/objects/enemy.h"
#include "game/objects/enemy_query.h"
#include "game/objects/enemy_slots.h"
#include "game/player/player_record.h"
#include "platform/input/pad.h"
#include "tests/support/game_harness.h"
#include "tools/lib/demo_enemies.h"
#include "tools/lib/demo_maps.h"
#include "tools/lib/demo_player.h"

using namespace tools;

namespace {

constexpr uint32_t P = PLAYER_RECORD;
const uint32_t SLOT = EnemySlotAddr(DEMO_ENEMY_SLOT);
constexpr int32_t SPAWN = DEMO_ENEMY_SPAWN_TILES * 2048, RING = SPAWN + 2048, DESPAWN = DEMO_ENEMY_DESPAWN_TILES * 2048;
// The console's distance rounds to eighths through a table root: within a
// percent of the exact one.
constexpr double Low(double r) { return r * 0.99; }
constexpr double High(double r) { return r * 1.01; }

struct Sample {
    uint32_t frame;        // the frame whose updates the sample follows
    uint32_t counter;      // EnemyFrameCounter during that frame's enemy loop
    double distance;       // player to the golem, across the floor
    uint8_t activity;
    int32_t ex, ez;        // the golem's position
    uint8_t homeFootprint; // bodies on the golem's home cell
};

Sample Take(const GameHarness& g, uint32_t frame) {
    const uint8_t* ram = g.ram;
    const int32_t px = int32_t(Ram_Read32(ram, P + PLAYER_X)), pz = int32_t(Ram_Read32(ram, P + PLAYER_Z));
    const int32_t ex = int32_t(Ram_Read32(ram, SLOT + ENEMY_X)), ez = int32_t(Ram_Read32(ram, SLOT + ENEMY_Z));
    return {frame - 1,
            Ram_Read32(ram, ENEMY_FRAME_COUNTER) - 1,
            std::hypot(double(px - ex), double(pz - ez)),
            Ram_Read8(ram, SLOT + ENEMY_ACTIVITY),
            ex,
            ez,
            uint8_t(Ram_Read8(ram, MapCellAddr(DEMO_ENEMY_CELL_X, DEMO_ENEMY_CELL_Z) + LAYER_FLAGS) >> 2)};
}

// Slot 0's activation check runs in frames whose counter has its low two
// bits 0, and in the spawn's first frame.
bool Checked(const Sample& s) { return (s.counter & 3) == (DEMO_ENEMY_SLOT & 3) || s.frame == 0; }

void PlaceGolem(GameHarness& h, const EnemyPlacementRecord& p) {
    MapContents c = DemoMapContents(0);
    c.enemies[DEMO_ENEMY_SLOT] = p;
    h.disc.SetMember(5, 1, BuildMapContentsFile(c));
}

}  // namespace

TEST(EnemyGame, TheGolemStartsInItsRingIsSolidAndSleepsWhenThePlayerLeaves) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    std::vector<Sample> s;
    // Forward (the start faces the golem) until the player has pressed
    // against it for ten frames, then back.
    constexpr uint32_t FORWARD = 4, PRESS = 10, END = 200;
    uint32_t against = 0, back = END;
    h.Run(END, [&](GameHarness& g, uint32_t frame) {
        if (frame >= 1) s.push_back(Take(g, frame));
        if (frame == FORWARD) g.SetButtons({PAD_UP});
        if (against == 0 && !s.empty() && s.back().distance < DEMO_ENEMY_RADIUS + 800 + 200) against = frame;
        if (against != 0 && frame == against + PRESS) {
            back = frame;
            g.SetButtons({PAD_DOWN});
        }
    });
    ASSERT_NE(against, 0u) << "the run never reached the golem";
    const uint32_t BACK = back;
    ASSERT_EQ(s.size(), END - 1);
    EXPECT_GT(s.front().distance, RING) << "the start is beyond the ring";
    EXPECT_EQ(s.front().activity, ENEMY_ACTIVITY_DORMANT) << "the spawn's check found it out of reach";

    // It starts at the first check that finds the player inside the ring's
    // outer edge, and only in a frame of its slot.
    size_t start = 0;
    while (start < s.size() && s[start].activity != ENEMY_ACTIVITY_ACTIVE) ++start;
    ASSERT_LT(start, s.size()) << "the golem never started";
    EXPECT_TRUE(Checked(s[start])) << "frame " << s[start].frame << " counter " << s[start].counter;
    EXPECT_LE(s[start].distance, High(RING));
    EXPECT_GE(s[start].distance, Low(SPAWN)) << "not already inside: it starts in the ring";
    for (size_t i = 0; i < start; ++i) {
        if (Checked(s[i])) {
            EXPECT_GT(s[i].distance, Low(RING)) << "checked at frame " << s[i].frame;
        }
    }
    EXPECT_EQ(s[start].ex, DEMO_ENEMY_HOME_X) << "started at home";
    EXPECT_EQ(s[start].ez, DEMO_ENEMY_HOME_Z);

    // Running on into it: the player's body never reaches into the golem's.
    double closest = 1e9;
    size_t leave = start;
    for (size_t i = start; i < s.size() && s[i].frame < BACK; ++i) {
        closest = std::min(closest, s[i].distance);
        leave = i;
    }
    EXPECT_GT(closest, Low(DEMO_ENEMY_RADIUS + 800));
    EXPECT_LT(closest, DEMO_ENEMY_RADIUS + 800 + 400) << "the run got right up to it";

    // Back out: it sleeps at home at the first check beyond the despawn
    // radius, its footprint lifted.
    size_t sleep = leave;
    while (sleep < s.size() && s[sleep].activity == ENEMY_ACTIVITY_ACTIVE) ++sleep;
    ASSERT_LT(sleep, s.size()) << "the player never got far enough";
    EXPECT_EQ(s[sleep].activity, ENEMY_ACTIVITY_DORMANT);
    EXPECT_TRUE(Checked(s[sleep]));
    EXPECT_GT(s[sleep].distance, Low(DESPAWN));
    for (size_t i = leave; i < sleep; ++i) {
        if (Checked(s[i])) {
            EXPECT_LE(s[i].distance, High(DESPAWN)) << "checked at frame " << s[i].frame;
        }
    }
    EXPECT_EQ(s[sleep].ex, DEMO_ENEMY_HOME_X);
    EXPECT_EQ(s[sleep].ez, DEMO_ENEMY_HOME_Z);
    // The player is far from the home cell by now: the golem's footprint
    // was its only body there, and it is lifted.
    EXPECT_EQ(s[sleep - 1].homeFootprint, 1);
    EXPECT_EQ(s[sleep].homeFootprint, 0);
    for (size_t i = sleep; i < s.size(); ++i) EXPECT_NE(s[i].activity, ENEMY_ACTIVITY_ACTIVE) << s[i].frame;
}

TEST(EnemyGame, AGolemBesideTheStartStartsWithTheSpawn) {
    // Home one tile from the start cell: inside the spawn radius. The spawn's
    // enemy-activation flag makes every slot check in the first frame, and
    // with it an enemy the player is already inside starts.
    GameHarness h;
    EnemyPlacementRecord p = DemoEnemyPlacement();
    p.cellX = 36;
    p.cellZ = 47;
    PlaceGolem(h, p);
    ASSERT_TRUE(h.Boot()) << h.Failure();
    uint8_t flag = 0;
    std::vector<Sample> s;
    h.Run(6, [&](GameHarness& g, uint32_t frame) {
        if (frame == 0) flag = Ram_Read8(g.ram, P + PLAYER_ALL_AI);
        if (frame >= 1) s.push_back(Take(g, frame));
    });
    EXPECT_EQ(flag, 1);
    ASSERT_FALSE(s.empty());
    EXPECT_LT(s[0].distance, SPAWN);
    EXPECT_EQ(s[0].activity, ENEMY_ACTIVITY_ACTIVE) << "started in the spawn's frame";
}

TEST(EnemyGame, AGolemThatWillNotStartIsHeldUntilThePlayerLeaves) {
    // Placed as once-only with a chance of 0: the check in its ring holds it.
    GameHarness h;
    EnemyPlacementRecord p = DemoEnemyPlacement();
    p.kind = ENEMY_KIND_ONCE;
    p.chance = 0;
    PlaceGolem(h, p);
    ASSERT_TRUE(h.Boot()) << h.Failure();
    std::vector<Sample> s;
    h.Run(170, [&](GameHarness& g, uint32_t frame) {
        if (frame >= 1) s.push_back(Take(g, frame));
        if (frame == 4) g.SetButtons({PAD_UP});
        if (frame == 24) g.SetButtons({PAD_DOWN});
    });
    size_t held = 0;
    while (held < s.size() && s[held].activity != ENEMY_ACTIVITY_HELD) ++held;
    ASSERT_LT(held, s.size());
    EXPECT_TRUE(Checked(s[held]));
    EXPECT_LE(s[held].distance, High(RING));
    size_t back = held;
    while (back < s.size() && s[back].activity == ENEMY_ACTIVITY_HELD) ++back;
    ASSERT_LT(back, s.size());
    EXPECT_EQ(s[back].activity, ENEMY_ACTIVITY_DORMANT);
    EXPECT_GT(s[back].distance, Low(DESPAWN)) << "held until beyond the despawn radius";
    for (const Sample& x : s) EXPECT_NE(x.activity, ENEMY_ACTIVITY_ACTIVE);
}

// The strike's damage by the formula, in double precision, on the player's
// own strength and defences.
int32_t ModelStrike(const uint8_t* ram, int32_t c0) {
    const double strength = Ram_Read16(ram, P + PLAYER_STR);
    const double weight = int16_t(Ram_Read16(ram, P + PLAYER_STRENGTH_WEIGHT));
    const double defence = int16_t(Ram_Read16(ram, P + PLAYER_DEFENCE));
    const double a = 16.0 * c0;
    const double d = defence * 16 + std::floor(weight * strength / 256);
    const double excess = std::max(0.0, a - d);
    const double bonus = d == 0 ? std::trunc(a * a / 32) : std::trunc(a * a / (2 * d));
    const double element = std::trunc((excess + bonus) / 5);
    return int32_t(std::floor((element * 4096 + 32768) / 65536));
}

TEST(EnemyGame, TheGolemsStrikeCostsThePlayerTheFormulasDamage) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    uint16_t before = 0, after = 0;
    uint32_t hit = 0;
    int32_t want = -1;
    uint8_t state = 0;
    h.Run(60, [&](GameHarness& g, uint32_t frame) {
        if (frame == 4) g.SetButtons({PAD_UP});
        if (frame == 40) g.SetButtons({});
        if (frame == 50) {
            // The golem is up and the player stands against it, facing it:
            // its record's strike, as the standing strike makes it.
            uint8_t* ram = g.ram;
            ASSERT_EQ(Ram_Read8(ram, SLOT + ENEMY_ACTIVITY), ENEMY_ACTIVITY_ACTIVE);
            const uint32_t action = Ram_Read32(ram, EnemyTypeAddr(0) + ENEMY_TYPE_FIRST_ACTION + 8);
            ASSERT_EQ(Ram_Read8(ram, action + ENEMY_ACTION_ID), ENEMY_ACT_APPROACH);
            const int32_t px = int32_t(Ram_Read32(ram, P + PLAYER_X)), pz = int32_t(Ram_Read32(ram, P + PLAYER_Z));
            Ram_Write16(ram, SLOT + ENEMY_HEADING,
                        uint16_t(Math_Atan2Angle(ram, g.cpu, px - DEMO_ENEMY_HOME_X, pz - DEMO_ENEMY_HOME_Z)));
            Core_Call(ram, g.cpu, SetCurrentEnemy, {SLOT});
            before = Ram_Read16(ram, P + PLAYER_HP);
            want = ModelStrike(ram, Ram_Read16(ram, action + 18));
            hit = Core_Call(ram, g.cpu, EnemyContactAttack,
                            {0, Ram_Read8(ram, action + 14), Ram_Read8(ram, action + 15), Ram_Read8(ram, action + 16),
                             Ram_Read16(ram, action + 18), Ram_Read16(ram, action + 20), Ram_Read16(ram, action + 22),
                             Ram_Read8(ram, action + 17)});
            Core_Call(ram, g.cpu, SetCurrentEnemy, {0});
            after = Ram_Read16(ram, P + PLAYER_HP);
            state = Ram_Read8(ram, P + PLAYER_MOVE_STATE);
        }
    });
    EXPECT_EQ(hit, 1u);
    ASSERT_GT(want, 0);
    EXPECT_EQ(before, DEMO_LEVEL1_HP);
    EXPECT_EQ(int32_t(before) - int32_t(after), want);
    EXPECT_EQ(state, MOVE_RECOIL) << "thrown back from the golem";
}
