// Effect updates in the running game on the demo disc: an arrow drawn and
// loosed from the bow (given to the player with its arrows, as a test's
// inventory) flies and hits map 0's golem; a drain and a binding trail run
// to their ends on the golem; a bolt that falls into the player area's
// spring-water pool leaves a ring of splashes on the water's level.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/call.h"
#include "core/function_map.h"
#include "game/core/body_collision.h"
#include "game/core/map_grid.h"
#include "game/objects/effect.h"
#include "game/objects/effect_emitters.h"
#include "game/objects/effect_pool.h"
#include "game/objects/enemy.h"
#include "game/player/player_record.h"
#include "game/player/player_stats.h"
#include "game/player/weapon.h"
#include "game/render/model_packs.h"
#include "game/render/anim_cache.h"
#include "platform/input/pad.h"
#include "tests/game/objects/effect_fixture.h"
#include "tests/support/game_harness.h"
#include "tools/lib/demo_effects.h"
#include "tools/lib/demo_enemies.h"
#include "tools/lib/demo_player.h"

using namespace tools;

namespace {
// Record fields are addressed as a base plus an offset constant, so P and GOLEM are the bases that
// nearly every read and write below adds to.
constexpr uint32_t P = PLAYER_RECORD;
const uint32_t GOLEM = EnemySlotAddr(DEMO_ENEMY_SLOT);
constexpr int32_t EX = DEMO_ENEMY_HOME_X, EZ = DEMO_ENEMY_HOME_Z;
// Coordinates are signed words. Converting them here lets the differences taken below go negative.
int32_t S32Of(const uint8_t* ram, uint32_t a) { return int32_t(Ram_Read32(ram, a)); }

using effect_test::EffectsOfType;

// Moves the player between two frames: its footprint goes with it, and it
// stands still facing yaw.
void Teleport(GameHarness& g, int32_t x, int32_t z, int16_t yaw) {
    // The old footprint has to be taken away before X and Z are overwritten, because this call
    // reads the position from the record. The radius of 800 must match the one in the closing
    // call, or the two marks would not cover the same ground.
    uint8_t* ram = g.ram;
    Core_Call(ram, g.cpu, MarkFootprint, {Ram_Read32(ram, P + PLAYER_X), Ram_Read32(ram, P + PLAYER_Z), 800, uint32_t(-1)});
    Ram_Write32(ram, P + PLAYER_X, uint32_t(x));
    Ram_Write32(ram, P + PLAYER_Z, uint32_t(z));
    Ram_Write16(ram, P + PLAYER_YAW, uint16_t(yaw));
    // Clearing the three velocities keeps earlier motion from carrying the player off the spot it
    // was just put on.
    for (uint32_t m : {PLAYER_STRAFE_VELOCITY, PLAYER_FORWARD_VELOCITY, PLAYER_TURN_VELOCITY}) Ram_Write16(ram, P + m, 0);
    Core_Call(ram, g.cpu, MarkFootprint, {uint32_t(x), uint32_t(z), 800, 1});
}

// The yaw that faces from (x, z) toward (tx, tz): the start at (35, 48)
// faces the golem at yaw 2500, the view's forward being (-sin, cos) of it.
int16_t YawToward(int32_t x, int32_t z, int32_t tx, int32_t tz) {
    // Negating the X difference matches a forward of (-sin, cos). A full turn is 4096 units, so pi
    // maps to 2048. From 3072 south of the golem the differences are 0 and -3072, the angle is
    // half a turn, and the yaw is 2048.
    const double a = std::atan2(-double(tx - x), double(tz - z));
    // atan2 gives angles from -pi to pi. The mask folds the negative half into 0..4095, so -1024
    // becomes 3072.
    return int16_t(std::lround(a * 2048.0 / M_PI) & 0xFFF);
}

// Waits for the golem to wake (the player a tile and a half south of its
// home, inside its ring of two tiles) and returns the frame; records the
// damage hook from frame 0 on.
struct GolemWatch {
    // Zero means the golem has not woken yet. The tests start their own steps from this value and
    // assert on it after the run.
    uint32_t wokeAt = 0;
    uint16_t hpAtWake = 0;
    void Frame(GameHarness& g, uint32_t frame) {
        if (frame == 0) {
            // A tile is 2048 units, so 3072 is the tile and a half.
            Teleport(g, EX, EZ + 3072, YawToward(EX, EZ + 3072, EX, EZ));
            // The hit list is shared by the tests in this program. Without clearing it, hits from
            // an earlier test would upset the checks for exactly one.
            effect_test::g_enemyHits.clear();
            effect_test::RecordEnemyDamage(g.ram);
        }
        // Frame 0 is left out because wokeAt uses zero as its "not yet" value. Once set, it is not
        // overwritten, so it keeps the first active frame.
        if (wokeAt == 0 && frame > 0 && Ram_Read8(g.ram, GOLEM + ENEMY_ACTIVITY) == ENEMY_ACTIVITY_ACTIVE) {
            wokeAt = frame;
            // This is the baseline for the later hit point checks, taken before the test launches
            // anything at the golem.
            hpAtWake = Ram_Read16(g.ram, GOLEM + ENEMY_HP);
        }
    }
};

}  // namespace

// The frame callback works as a chain of steps: wake, equip, draw, loose, hit. Each step stores
// the frame or address that opens the next, with zero meaning it has not happened. The checks come
// after the run and follow the same order, so the first failed assertion names the step that
// broke.
TEST(EffectUpdateDemo, AnArrowLoosedFromTheBowFliesAndHitsTheGolem) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    GolemWatch watch;
    // Once it is awake: the bow in hand with three arrows; the attack
    // button held for twelve frames from the swing's start (the bow draws
    // to full strength in eight), then let go.
    uint32_t drawAt = 0, arrow = 0, loosedAt = 0, hitAt = 0;
    int16_t speed = 0;
    int32_t startX = 0, startZ = 0;
    std::vector<int32_t> dist;
    std::string trace;
    h.Run(200, [&](GameHarness& g, uint32_t frame) {
        uint8_t* ram = g.ram;
        watch.Frame(g, frame);
        if (watch.wokeAt != 0 && drawAt == 0) {
            // Three arrows go in and one is expected to be spent, which is why the count is
            // checked against 2 at the end.
            Ram_Write8(ram, INVENTORY + ITEM_BOW_ARROW, 3);
            Core_Call(ram, g.cpu, EquipWeapon, {DEMO_WEAPON_BOW});
            // Looking a little down, at the golem's middle.
            Ram_Write16(ram, P + PLAYER_PITCH, uint16_t(-250));
            // The swing starts two frames after the bow is equipped. A nonzero drawAt also keeps
            // this block from running again.
            drawAt = frame + 2;
        }
        if (drawAt != 0 && frame == drawAt) {
            g.SetButtons({PAD_CROSS});
            Core_Call(ram, g.cpu, StartWeaponSwing, {SWING_NORMAL});
        }
        // The address is kept from here on, since the test goes on reading the arrow's record
        // after it has left the string.
        if (drawAt != 0 && frame == drawAt + 1) arrow = Ram_Read32(ram, P + PLAYER_NOCKED_ARROW);
        // The correction runs from the frame after the swing starts up to and including the
        // release frame. With the player south of the golem and facing along Z, only X needs
        // lining up: an arrow 120 too far in +X moves the player by -120. The current yaw is
        // passed back so that the aim stays.
        if (arrow != 0 && frame <= drawAt + 12) {
            // While it draws, the player steps sideways until the arrow on
            // the string (right of the eye) lines up with the golem.
            const int32_t dx = S32Of(ram, arrow + EFFECT_X) - S32Of(ram, GOLEM + ENEMY_X);
            if (dx != 0)
                Teleport(g, S32Of(ram, P + PLAYER_X) - dx, S32Of(ram, P + PLAYER_Z), int16_t(Ram_Read16(ram, P + PLAYER_YAW)));
        }
        if (drawAt != 0 && frame == drawAt + 12) g.SetButtons({});
        if (arrow != 0 && loosedAt == 0 && Ram_Read8(ram, arrow + EFFECT_STATE) == ARROW_LOOSED) {
            loosedAt = frame;
            // Velocity components are signed halfwords, so they go through int16_t before
            // widening. Otherwise a component of -200 would read as 65336.
            const double vx = int16_t(Ram_Read16(ram, arrow + EFFECT_VX)), vy = int16_t(Ram_Read16(ram, arrow + EFFECT_VY)),
                         vz = int16_t(Ram_Read16(ram, arrow + EFFECT_VZ));
            // The length of the whole vector is compared with the bow's top speed, because the
            // downward pitch spreads that speed over more than one axis.
            speed = int16_t(std::lround(std::sqrt(vx * vx + vy * vy + vz * vz)));
            startX = S32Of(ram, arrow + EFFECT_X);
            startZ = S32Of(ram, arrow + EFFECT_Z);
        }
        // This also runs on the loosing frame itself, so the first distance is the one at release.
        if (loosedAt != 0 && hitAt == 0) {
            // The trace is printed if no hit is found: offset from the golem on the three axes,
            // kind, then velocity for each frame of flight.
            trace += std::to_string(S32Of(ram, arrow + EFFECT_X) - S32Of(ram, GOLEM + ENEMY_X)) + "," +
                     std::to_string(S32Of(ram, arrow + EFFECT_Y) - S32Of(ram, GOLEM + ENEMY_Y)) + "," +
                     std::to_string(S32Of(ram, arrow + EFFECT_Z) - S32Of(ram, GOLEM + ENEMY_Z)) + " k" +
                     std::to_string(Ram_Read8(ram, arrow + EFFECT_KIND)) + " v" + std::to_string(int16_t(Ram_Read16(ram, arrow + EFFECT_VX))) + "/" + std::to_string(int16_t(Ram_Read16(ram, arrow + EFFECT_VY)))+ "/" + std::to_string(int16_t(Ram_Read16(ram, arrow + EFFECT_VZ))) + "; ";
            // A freed slot no longer stands for a flying arrow, so its position is kept out of the
            // distances that must shrink from frame to frame. Height is left out of the distance.
            if (Ram_Read8(ram, arrow + EFFECT_KIND) != EFFECT_FREE)
                dist.push_back(int32_t(std::hypot(double(S32Of(ram, arrow + EFFECT_X) - S32Of(ram, GOLEM + ENEMY_X)),
                                                  double(S32Of(ram, arrow + EFFECT_Z) - S32Of(ram, GOLEM + ENEMY_Z)))));
            if (!effect_test::g_enemyHits.empty()) hitAt = frame;
        }
        // The run goes on for a few frames after the hit, so a second hit from the same arrow
        // would show up in the list.
        if (hitAt != 0 && frame > hitAt + 2) g.RequestStop();
    });
    ASSERT_NE(watch.wokeAt, 0u) << "the golem woke";
    ASSERT_EQ(Ram_Read8(h.ram, P + PLAYER_WEAPON), DEMO_WEAPON_BOW);
    ASSERT_NE(arrow, 0u) << "an arrow was nocked" << h.Log();
    EXPECT_EQ(Ram_Read8(h.ram, INVENTORY + ITEM_BOW_ARROW), 2) << "one arrow spent";
    EXPECT_EQ(Ram_Read8(h.ram, arrow + EFFECT_TYPE), EFFECT_TYPE_BOW_ARROW);
    ASSERT_NE(loosedAt, 0u) << "let go, it was loosed";
    EXPECT_NEAR(speed, ARROW_SPEED_MAX, 40) << "at full draw, at the bow's top speed";
    ASSERT_NE(hitAt, 0u) << "it hit the golem" << trace;
    // With fewer than two samples the loop below would compare nothing and pass.
    ASSERT_GE(dist.size(), 2u);
    for (size_t i = 1; i < dist.size(); ++i) EXPECT_LT(dist[i], dist[i - 1]) << "closing in every frame";
    EXPECT_GT(std::hypot(double(startX - EX), double(startZ - EZ)), 2000.0) << "loosed from the player, not at the golem";
    ASSERT_EQ(effect_test::g_enemyHits.size(), 1u) << "one hit, then the arrow is spent";
    const effect_test::StandInCall& hit = effect_test::g_enemyHits[0];
    // The damage dealt is copied from the call itself, so this comparison does not test it. The
    // check that it is above zero and the hit point check further down do.
    std::vector<uint32_t> want = {GOLEM, hit.args[1]};
    // The arguments hold the values as unsigned halfwords, so a negative one such as -1 is
    // expected as 65535.
    for (int16_t d : DemoArrowSpell().damage) want.push_back(uint16_t(d));
    EXPECT_EQ(hit.args, want) << "the golem, the arrow record's eight values";
    EXPECT_GT(int32_t(hit.args[1]), 0);
    EXPECT_EQ(hit.spell, SpellRecordAddr(DEMO_SPELL_ARROW));
    // Hit points stop at zero: 30 left and a hit of 45 gives 0, not a wrapped halfword.
    EXPECT_EQ(Ram_Read16(h.ram, GOLEM + ENEMY_HP), uint16_t(std::max(0, int32_t(watch.hpAtWake) - int32_t(hit.args[1]))));
    EXPECT_EQ(Ram_Read8(h.ram, arrow + EFFECT_KIND), EFFECT_FREE) << "spent on the hit";
    if (::testing::Test::HasFailure()) ADD_FAILURE() << h.Log();
}

TEST(EffectUpdateDemo, ADrainOnTheGolemSendsAParticleToEachJointAndEndsWithItsShare) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    GolemWatch watch;
    uint32_t drain = 0, sent = 0, endedAt = 0, maxHeld = 0;
    // -1 means the count was never asked for and 0 that the model is not read yet. Both fail the
    // check after the run.
    int32_t vertices = -1;
    bool requested = false;
    h.Run(200, [&](GameHarness& g, uint32_t frame) {
        uint8_t* ram = g.ram;
        watch.Frame(g, frame);
        // If the drain has not been spawned within 60 frames of waking, the test gives up and the
        // assertion on drain reports it.
        if (watch.wokeAt == 0 || (drain == 0 && frame > watch.wokeAt + 60)) return;
        const uint32_t slot = ENEMY_PACK_SLOTS + Ram_Read8(ram, GOLEM + ENEMY_MODEL);
        if (drain == 0 && !requested) {
            // Its model pack, as the scene pass asks for it once the golem
            // is in view.
            Core_Call(ram, g.cpu, RequestModelPack, {MODEL_PACK_ARCHIVE, Ram_Read8(ram, GOLEM + ENEMY_MODEL), slot});
            requested = true;
            return;
        }
        if (drain == 0) {
            vertices = int32_t(Core_Call(ram, g.cpu, GetModelVertexCount, {slot, Ram_Read8(ram, GOLEM + ENEMY_ANIMATION)}));
            // The spawn waits for the model because the expected number of particles is taken from
            // its vertex count. The callback asks again on the next frame.
            if (vertices == 0) return;  // not read yet
            Core_StackFrame f(g.cpu, 16);
            // The spawn call takes the address of its position, so the vector is built in the
            // game's own stack memory. Y grows downward, so minus 1500 is above the golem, and
            // minus 600 in Z is toward it from the player.
            Ram_Write32(ram, f.Base(), Ram_Read32(ram, P + PLAYER_X));
            Ram_Write32(ram, f.Base() + 4, Ram_Read32(ram, GOLEM + ENEMY_Y) - 1500);
            Ram_Write32(ram, f.Base() + 8, Ram_Read32(ram, P + PLAYER_Z) - 600);
            Ram_Write32(ram, f.Base() + 12, 0);
            // The third argument selects the effect: 5 for this drain, 6 for the trail and 7 for
            // the bolt in the tests below. The last one names the target by enemy slot, not by
            // address.
            drain = Core_Call(ram, g.cpu, SpawnParticleEntity, {10, 0x12, 5, f.Base(), 0, DEMO_ENEMY_SLOT});
            return;
        }
        if (drain == 0 || endedAt != 0) return;
        const std::vector<uint32_t> parts = EffectsOfType(ram, 105);
        // The count is fixed on the first frame that shows particles, before any of them can end
        // and lower it.
        if (sent == 0) sent = uint32_t(parts.size());
        uint32_t held = 0;
        for (uint32_t p : parts) held += Ram_Read8(ram, p + EFFECT_STATE) == 1 ? 1 : 0;
        // The peak is kept because the particles are gone again by the time the drain has ended.
        maxHeld = std::max(maxHeld, held);
        if (Ram_Read8(ram, drain + EFFECT_KIND) == EFFECT_FREE) endedAt = frame;
        if (endedAt != 0 || frame > watch.wokeAt + 150) g.RequestStop();
    });
    ASSERT_NE(watch.wokeAt, 0u);
    ASSERT_NE(drain, 0u);
    ASSERT_GT(vertices, 0) << "the golem's model has vertices";
    // A model with 20 vertices should give 20 particles, and one with 50 should give 32.
    EXPECT_EQ(sent, uint32_t(std::min(vertices, 32))) << "one particle a vertex, at most 32";
    ASSERT_NE(endedAt, 0u) << "the drain ended" << h.Log();
    EXPECT_GT(maxHeld, 0u) << "particles reached the golem and held on";
    ASSERT_EQ(effect_test::g_enemyHits.size(), 1u) << "one hit at the end";
    const effect_test::StandInCall& hit = effect_test::g_enemyHits[0];
    std::vector<uint32_t> want = {GOLEM, hit.args[1]};
    for (int16_t d : DemoDrainSpell().damage) want.push_back(uint16_t(d));
    EXPECT_EQ(hit.args, want);
    EXPECT_GT(int32_t(hit.args[1]), 0) << "a share held on";
    EXPECT_EQ(Ram_Read16(h.ram, GOLEM + ENEMY_HP), uint16_t(std::max(0, int32_t(watch.hpAtWake) - int32_t(hit.args[1]))));
    if (::testing::Test::HasFailure()) ADD_FAILURE() << h.Log();
}

// The trail is spawned once the golem wakes, and its state is logged on each frame until its slot
// is freed. The log is then counted to tell which of two endings took place, and each ending has
// its own exact length.
TEST(EffectUpdateDemo, ABindingTrailRunsToItsEndOnTheGolemAndLetsItGo) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    GolemWatch watch;
    uint32_t trail = 0, endedAt = 0, heldFrames = 0;
    std::vector<uint8_t> states;
    size_t segmentsFlying = 0;
    h.Run(300, [&](GameHarness& g, uint32_t frame) {
        uint8_t* ram = g.ram;
        watch.Frame(g, frame);
        if (watch.wokeAt != 0 && trail == 0) {
            // From the player's chest toward the golem, 200 a frame.
            Core_StackFrame f(g.cpu, 32);
            // The 32 bytes are split into 16 for the position, 8 for the velocity and 8 for the
            // rotation.
            const uint32_t pos = f.Base(), vel = pos + 16, rot = pos + 24;
            const int32_t px = S32Of(ram, P + PLAYER_X), pz = S32Of(ram, P + PLAYER_Z);
            const int32_t gx = S32Of(ram, GOLEM + ENEMY_X), gz = S32Of(ram, GOLEM + ENEMY_Z);
            const double d = std::hypot(double(gx - px), double(gz - pz));
            Ram_Write32(ram, pos, uint32_t(px));
            Ram_Write32(ram, pos + 4, Ram_Read32(ram, GOLEM + ENEMY_Y) - 600);
            Ram_Write32(ram, pos + 8, uint32_t(pz));
            Ram_Write32(ram, pos + 12, 0);
            // Dividing by the distance gives a direction of length one, scaled to 200. For a golem
            // 3072 away in -Z this comes to (0, 0, -200).
            Ram_Write16(ram, vel, uint16_t(int16_t(std::lround(200 * (gx - px) / d))));
            Ram_Write16(ram, vel + 2, 0);
            Ram_Write16(ram, vel + 4, uint16_t(int16_t(std::lround(200 * (gz - pz) / d))));
            Ram_Write16(ram, vel + 6, 0);
            for (uint32_t i = 0; i < 4; ++i) Ram_Write16(ram, rot + 2 * i, 0);
            // Yaw is the second rotation halfword, so it must be written after the loop that
            // clears all four.
            Ram_Write16(ram, rot + 2, uint16_t(YawToward(px, pz, gx, gz)));
            trail = Core_Call(ram, g.cpu, SpawnParticleEntity, {10, 0x12, 6, pos, vel, rot});
            return;
        }
        if (trail == 0 || endedAt != 0) return;
        // The freed slot is tested before the state is logged, so the last entry in states is the
        // last one the trail had while alive.
        if (Ram_Read8(ram, trail + EFFECT_KIND) == EFFECT_FREE) {
            endedAt = frame;
            g.RequestStop();
            return;
        }
        states.push_back(Ram_Read8(ram, trail + EFFECT_STATE));
        // Segments are counted only while the head is in state 1, its flight. The maximum is used
        // because they need not all be present on its first frame.
        if (states.back() == 1) segmentsFlying = std::max(segmentsFlying, EffectsOfType(ram, 107).size());
        if (Ram_Read32(ram, GOLEM + ENEMY_FLAGS) & ENEMY_FLAG_HIT_HOLD) ++heldFrames;
    });
    ASSERT_NE(watch.wokeAt, 0u);
    ASSERT_NE(trail, 0u);
    ASSERT_NE(endedAt, 0u) << "the trail ended" << h.Log();
    EXPECT_EQ(segmentsFlying, 8u) << "its eight segments followed it";
    EXPECT_TRUE(EffectsOfType(h.ram, 107).empty()) << "and went with it";
    ASSERT_EQ(effect_test::g_enemyHits.size(), 1u) << "its head met the golem once";
    EXPECT_EQ(effect_test::g_enemyHits[0].args[0], GOLEM);
    EXPECT_EQ(Ram_Read32(h.ram, GOLEM + ENEMY_FLAGS) & ENEMY_FLAG_HIT_HOLD, 0u) << "let go at the end";
    // The hit sent the golem into its reaction: the trail coiled round it
    // for 60 frames and burst; had it not, it faded over 24.
    const size_t coiled = size_t(std::count(states.begin(), states.end(), uint8_t(2)));
    const size_t faded = size_t(std::count(states.begin(), states.end(), uint8_t(3)));
    // Either ending passes, depending on how the golem took the hit. In the first branch a nonzero
    // count also guarantees that states has a last entry to read.
    if (coiled != 0) {
        EXPECT_EQ(coiled, 60u);
        EXPECT_EQ(states.back(), 4) << "the burst";
        // The held frames are counted by the golem's flag and not by the trail's state, so they
        // may run past the 60 coiled ones.
        EXPECT_GE(heldFrames, 60u) << "held while coiled";
        EXPECT_EQ(faded, 0u);
    } else {
        EXPECT_EQ(faded, 24u);
    }
    if (::testing::Test::HasFailure()) ADD_FAILURE() << h.Log();
}

// The bolt is given no sideways speed, so where it meets the water follows from where it was
// spawned. The first frame with splashes ends the run, and their records are then compared with
// the bolt's position on that frame.
TEST(EffectUpdateDemo, ABoltThatFallsIntoTheSpringWaterPoolRingsItWithSplashesOnTheWater) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    // Straight down into the pool's middle from two tiles above the water.
    const int32_t x = DEMO_POOL_X * 2048 + 2048, z = DEMO_POOL_Z * 2048 + 2048;
    uint32_t bolt = 0, ringAt = 0;
    std::vector<uint32_t> splashes;
    int32_t boltX = 0, boltZ = 0;
    h.Run(120, [&](GameHarness& g, uint32_t frame) {
        uint8_t* ram = g.ram;
        if (frame == 1) {
            Core_StackFrame f(g.cpu, 24);
            Ram_Write32(ram, f.Base(), uint32_t(x));
            // Y grows downward, so subtracting 4096 puts the start two tiles of 2048 above the
            // floor level.
            Ram_Write32(ram, f.Base() + 4, uint32_t(DEMO_MAP0_FLOOR_Y - 4096));
            Ram_Write32(ram, f.Base() + 8, uint32_t(z));
            Ram_Write32(ram, f.Base() + 12, 0);
            for (uint32_t i = 0; i < 4; ++i) Ram_Write16(ram, f.Base() + 16 + 2 * i, 0);
            // This is the vertical component, overwriting one of the four zeros just written. At
            // 250 a frame the 4096 units take about 17 frames, well inside the 120 allowed.
            Ram_Write16(ram, f.Base() + 18, 250);
            bolt = Core_Call(ram, g.cpu, SpawnParticleEntity, {10, 0x12, 7, f.Base(), f.Base() + 16});
            return;
        }
        if (bolt == 0 || ringAt != 0) return;
        const std::vector<uint32_t> s = EffectsOfType(ram, EFFECT_TYPE_SPLASH);
        if (!s.empty()) {
            ringAt = frame;
            // The addresses and the bolt's position are taken on the same frame and the run is
            // stopped at once, because the records are read after it and more frames could move or
            // free them.
            splashes = s;
            boltX = S32Of(ram, bolt + EFFECT_X);
            boltZ = S32Of(ram, bolt + EFFECT_Z);
            g.RequestStop();
        }
    });
    ASSERT_NE(bolt, 0u);
    ASSERT_NE(ringAt, 0u) << "splashes appeared" << h.Log();
    ASSERT_EQ(splashes.size(), 3u) << "the bolt's ring of three";
    // This relies on the order of the list EffectsOfType returns: its first entry has to be the
    // splash at the bolt's own spot.
    EXPECT_EQ(S32Of(h.ram, splashes[0] + EFFECT_X), boltX) << "the first where it met the water";
    EXPECT_EQ(S32Of(h.ram, splashes[0] + EFFECT_Z), boltZ);
    for (uint32_t s : splashes) {
        EXPECT_EQ(S32Of(h.ram, s + EFFECT_Y), DEMO_MAP0_FLOOR_Y) << "on the water's surface, level with the floor";
        // The limit of 400 applies to X and Z separately, so it describes a square around the
        // bolt, not a circle.
        EXPECT_LE(std::abs(S32Of(h.ram, s + EFFECT_X) - boltX), 400);
        EXPECT_LE(std::abs(S32Of(h.ram, s + EFFECT_Z) - boltZ), 400);
    }
    EXPECT_EQ(Ram_Read8(h.ram, bolt + EFFECT_STATE), 2) << "and burst";
    if (::testing::Test::HasFailure()) ADD_FAILURE() << h.Log();
}
