// The chained effects step by step, each update run on a slot written by
// hand: the blast column's flash of the map light, the fused bomb's fuse,
// landing, take-off and blast, the spirit orb's waiting second orb and its
// ring, the homing beam's burst and second head, the held fireball, the
// flame burst and its flames, the binding trail's coil and the drain's
// particles.
#include <algorithm>
#include <cmath>
#include <vector>

#include "console/geometry/fixed_math.h"
#include "console/system/bios_stubs.h"
#include "core/arith.h"
#include "core/bios.h"
#include "game/core/body_collision.h"
#include "game/core/game_heap.h"
#include "game/core/game_math.h"
#include "game/core/map_grid.h"
#include "game/objects/effect_emitters.h"
#include "game/objects/effect_update.h"
#include "game/objects/enemy_query.h"
#include "game/render/map_lighting.h"
#include "game/render/model_packs.h"
#include "tests/game/objects/effect_fixture.h"
#include "tests/support/rand_seeds.h"
#include "tools/lib/collision_writer.h"
#include "tools/lib/model_pack_writer.h"
#include "tools/lib/tmd_writer.h"

using namespace effect_test;

namespace {

constexpr int32_t FLOOR = enemy_test::FLOOR_Y;
constexpr int32_t TX = 30;                 // the tile the tests start in
constexpr int32_t CX = TX * 2048 + 1024;  // its centre
constexpr int32_t CZ = TX * 2048 + 1024;

struct EffectChainTest : EffectFixture {
    // One update of the effect's type, with the effect current as the
    // game's loop leaves it (its life is the loop's business).
    void Update(uint32_t e) {
        MakeCurrent(e);
        W32(CURRENT_EFFECT_INDEX, (e - EFFECT_POOL) / EFFECT_SLOT_SIZE);
        Call(UpdateParticleEffect);
    }
    int32_t Rand() { return int32_t(Core_Call(ram, cpu, BiosStub_Rand)); }
    int32_t Sin(int32_t a) { return Geo_SinFixed(ram, a); }
    int32_t Cos(int32_t a) { return Geo_CosFixed(ram, a); }
    void SetScale3(uint32_t e, int16_t s) {
        for (uint32_t i = 0; i < 3; ++i) W16(e + EFFECT_SCALE_X + 2 * i, uint16_t(s));
    }
};

// ---- The blast column's flash ------------------------------------------------------

// In its states 0 to 8 the column fades the map light toward back colour
// (200, 180, 160) and fog 32000 by the factor ((sin(state x 256) >> 1) +
// 1024) x (32000 - d) / 32000, d the game's Distance3D of the player's
// offset; from state 9 on, and with d beyond 32000, it leaves the light
// alone. (Distance3D takes its root from a table: the player is placed
// where it gives d; around 32000 it gives 31984 and then 32056.) Seen in a
// light record whose back colour and fog start at 0: each becomes target x
// factor >> 12. Worked by hand: state 0 and 8 (sin 0) give 1024, state 4
// (sin 4096) 3072, state 2 (sin 2896) 2472; at d 15992 about half of that
// (1536, 512), at 31984 state 4 gives 1 (a fog of 7) and state 0 gives 0.
// Beyond 32000 a blend would show: d 32056 would give state 4 a factor of
// -5 (a back colour of 255), 32768 one of -73. Record 38 is never blended.
TEST_F(EffectChainTest, TheBlastColumnFlashesTheMapLightInItsFirstNineStatesByThePlayersDistance) {
    struct Case {
        uint32_t state;
        int32_t d;
        int r, g, b, fog;
    };
    const Case cases[] = {
        {0, 0, 50, 45, 40, 8000},          // factor 1024
        {4, 0, 150, 135, 120, 24000},      // 3072
        {8, 0, 50, 45, 40, 8000},          // 1024
        {2, 0, 120, 108, 96, 19312},       // 2472
        {4, 15992, 75, 67, 60, 12000},     // 1536
        {0, 15992, 25, 22, 20, 4000},      // 512
        {4, 31984, 0, 0, 0, 7},            // 1
        {0, 31984, 0, 0, 0, 0},            // 0
        {4, 32056, 0, 0, 0, 0},            // beyond: none
        {4, 32768, 0, 0, 0, 0},            // beyond: none
        {9, 0, 0, 0, 0, 0},                // past state 8: none
        {10, 0, 0, 0, 0, 0},
    };
    // The player's offset along x whose distance the game reckons as d.
    auto awayFor = [](int32_t d) {
        for (int32_t away = d - 64; away <= d + 64; ++away)
            if (Math_Distance3D(away, 0, 0) == d) return away;
        ADD_FAILURE() << "no offset gives a distance of " << d;
        return d;
    };
    const uint32_t rec = LightRecordAddress(0), kept = LightRecordAddress(38);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << ", the player " << c.d << " away");
        PlacePlayer(CX + (c.d == 0 ? 0 : awayFor(c.d)), FLOOR, CZ);
        ClearPool();
        const uint32_t column = Live(0, 4, 104, CX, FLOOR, CZ);
        W16(column + EFFECT_SCALE_Y, 100);
        W8(column + EFFECT_STATE, uint8_t(c.state));
        for (uint32_t l : {rec, kept}) {
            for (uint32_t i = 0; i < 4; ++i) W8(l + LR_BACK_COLOUR + i, 0);
            W16(l + LR_FOG, 0);
        }
        Update(column);
        EXPECT_EQ(R8(rec + LR_BACK_COLOUR + 0), c.r);
        EXPECT_EQ(R8(rec + LR_BACK_COLOUR + 1), c.g);
        EXPECT_EQ(R8(rec + LR_BACK_COLOUR + 2), c.b);
        EXPECT_EQ(S16At(rec + LR_FOG), c.fog);
        EXPECT_EQ(R8(kept + LR_BACK_COLOUR), 0) << "record 38";
        EXPECT_EQ(S16At(kept + LR_FOG), 0) << "record 38";
        EXPECT_EQ(R8(column + EFFECT_STATE), c.state + 1);
    }
}

// ---- The fused bomb -----------------------------------------------------------------

// In the air and untouched, the fuse counts down one a frame; the frame
// that finds it at 0 or below sets the bomb rising. Every frame ends with
// four smoke particles (type 101) whose velocity is (r >> 7) - 128 on each
// axis, three new random numbers for each, scale 2048, growth -128, life 5,
// model 18.
TEST_F(EffectChainTest, AFusedBombsFuseCountsDownAndEachFrameSmokes) {
    for (const int16_t fuse : {int16_t(0), int16_t(1), int16_t(3)}) {
        ClearPool();
        const uint32_t bomb = Live(0, 4, 103, CX, FLOOR - 3000, CZ);
        W16(bomb + EFFECT_WORK_64, uint16_t(fuse));
        W16(bomb + EFFECT_LIFE, 100);
        int frames = 0;
        while (R8(bomb + EFFECT_STATE) == 0 && frames < 10) {
            const int16_t before = int16_t(R16(bomb + EFFECT_WORK_64));
            Update(bomb);
            ++frames;
            EXPECT_EQ(S16At(bomb + EFFECT_WORK_64), before - 1) << "fuse " << fuse << " frame " << frames;
        }
        EXPECT_EQ(frames, fuse + 1) << "fuse " << fuse;
        EXPECT_EQ(R8(bomb + EFFECT_STATE), 1) << "rising";
    }
    // The smoke of one frame.
    ClearPool();
    const uint32_t bomb = Live(0, 4, 103, CX, FLOOR - 3000, CZ);
    W16(bomb + EFFECT_WORK_64, 50);
    Bios_SetRandSeed(4321);
    int32_t r[12];
    for (int32_t& v : r) v = Rand();
    Bios_SetRandSeed(4321);
    Update(bomb);
    const std::vector<uint32_t> smoke = OfType(101);
    ASSERT_EQ(smoke.size(), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t s = smoke[i];
        EXPECT_EQ(S16At(s + EFFECT_VX), (r[3 * i] >> 7) - 128) << i;
        EXPECT_EQ(S16At(s + EFFECT_VY), (r[3 * i + 1] >> 7) - 128) << i;
        EXPECT_EQ(S16At(s + EFFECT_VZ), (r[3 * i + 2] >> 7) - 128) << i;
        EXPECT_EQ(S16At(s + EFFECT_SCALE_X), 2048);
        EXPECT_EQ(S16At(s + EFFECT_WORK_64), -128) << "its growth";
        EXPECT_EQ(S16At(s + EFFECT_LIFE), 5);
        EXPECT_EQ(R8(s + EFFECT_MODEL), 18u);
        EXPECT_EQ(S32At(s + EFFECT_X), CX) << "from the bomb";
        EXPECT_EQ(S32At(s + EFFECT_Y), FLOOR - 3000);
        EXPECT_EQ(S32At(s + EFFECT_Z), CZ);
    }
}

// Landing on the map it stops (vx, vz 0) and rises; a body (an enemy)
// touched sets it rising as well; rising into the map it goes off at once,
// its blast column standing on the surface under it, as high as it was.
TEST_F(EffectChainTest, AFusedBombLandsOrMeetsABodyAndRisesAndGoesOffAgainstTheMap) {
    // Falling onto the floor with a sideways drift.
    const uint32_t bomb = Live(0, 4, 103, CX, FLOOR - 60, CZ, 300, 80, -200);
    W16(bomb + EFFECT_WORK_64, 50);
    Update(bomb);
    EXPECT_EQ(R8(bomb + EFFECT_STATE), 1);
    EXPECT_EQ(S16At(bomb + EFFECT_VX), 0);
    EXPECT_EQ(S16At(bomb + EFFECT_VZ), 0);
    EXPECT_EQ(S16At(bomb + EFFECT_VY), 80 - 70) << "rising from this frame";
    EXPECT_EQ(S16At(bomb + EFFECT_WORK_64), 50) << "the fuse no longer counts";
    // An enemy where it hangs, for a bomb that hurts enemies.
    ClearPool();
    Type(0);
    Enemy(3, 0, CX + 6000, FLOOR, CZ + 4000);
    Core_Call(ram, cpu, MarkFootprint, {U32(CX + 6000), U32(CZ + 4000), 400, 1});
    const uint32_t b2 = Live(0, 2, 103, CX + 6000, FLOOR - 600, CZ + 4000);
    W16(b2 + EFFECT_WORK_64, 50);
    Update(b2);
    EXPECT_EQ(R8(b2 + EFFECT_STATE), 1) << "it takes off";
    EXPECT_EQ(S16At(b2 + EFFECT_VY), -70);
    // Rising eastward into the wall two tiles on, 2000 above the floor.
    ClearPool();
    Wall(TX + 1, TX);
    const int32_t x0 = (TX + 1) * 2048 - 100, y0 = FLOOR - 2000;
    const uint32_t b3 = Live(0, 4, 103, x0, y0, CZ + 300, 200, 0, 0);
    W8(b3 + EFFECT_STATE, 1);
    Update(b3);
    EXPECT_EQ(R8(b3 + EFFECT_STATE), 2) << "gone off";
    const std::vector<uint32_t> column = OfType(104), ring = OfType(2);
    ASSERT_EQ(column.size(), 1u);
    ASSERT_EQ(ring.size(), 1u);
    const int32_t y = S32At(b3 + EFFECT_Y), d = FLOOR - y;
    EXPECT_GT(d, 1000);
    EXPECT_EQ(S32At(column[0] + EFFECT_Y), FLOOR) << "on the floor under it";
    EXPECT_EQ(S16At(column[0] + EFFECT_SCALE_Y), d);
    for (uint32_t c : {column[0], ring[0]}) {
        EXPECT_EQ(S32At(c + EFFECT_X), S32At(b3 + EFFECT_X)) << "under the bomb";
        EXPECT_EQ(S32At(c + EFFECT_Z), CZ + 300);
    }
    EXPECT_EQ(S16At(ring[0] + EFFECT_WORK_64), d >> 1);
}


// ---- The spirit orb ---------------------------------------------------------------

// The second orb waits in states 2, 3 and 4, one a frame; in state 5 it
// takes the ring set-up (state 1, model 11, light record 68, scale 0, life
// endless, flags | 3) and its ring step runs at once; the ring step (state
// 1) turns the heading by 64 a frame.
TEST_F(EffectChainTest, TheSecondSpiritOrbWaitsThreeFramesThenRingsOut) {
    const uint32_t orb = Live(0, 0x14, 10, CX, FLOOR - 1000, CZ);
    W16(orb + EFFECT_LIFE, 100);
    W16(orb + EFFECT_HEADING, 1000);
    W8(orb + EFFECT_MODEL, 21);
    W8(orb + EFFECT_LIGHT_RECORD, 255);
    W8(orb + EFFECT_STATE, 2);
    for (uint8_t next : {3, 4, 5}) {
        Update(orb);
        EXPECT_EQ(R8(orb + EFFECT_STATE), next);
        EXPECT_EQ(R8(orb + EFFECT_MODEL), 21u) << "still waiting";
        EXPECT_EQ(S16At(orb + EFFECT_HEADING), 1000);
    }
    Update(orb);
    EXPECT_EQ(R8(orb + EFFECT_STATE), 1);
    EXPECT_EQ(R8(orb + EFFECT_MODEL), 11u);
    EXPECT_EQ(R8(orb + EFFECT_LIGHT_RECORD), 68u);
    EXPECT_EQ(S16At(orb + EFFECT_LIFE), -1);
    EXPECT_EQ(R8(orb + EFFECT_KIND), 0x17u) << "it hurts both sides";
    EXPECT_EQ(S16At(orb + EFFECT_HEADING), 1064) << "the ring step at once";
    Update(orb);
    EXPECT_EQ(R8(orb + EFFECT_STATE), 1);
    EXPECT_EQ(S16At(orb + EFFECT_HEADING), 1128);
}

// In flight (state 0) it moves by its velocity while its life is 2 or
// more (flags 0x14: the player's, tested against the map only); at a life below 2 (or a contact) a second orb (param 10, flags | 3,
// state 2) is spawned and the orb takes the ring set-up.
TEST_F(EffectChainTest, ASpiritOrbFliesUntilItsLifeIsBelow2ThenLeavesASecondOrb) {
    for (const int16_t life : {int16_t(30), int16_t(2), int16_t(1)}) {
        ClearPool();
        const uint32_t orb = Live(0, 0x14, 10, CX, FLOOR - 1000, CZ, 100, 0, 0);
        W16(orb + EFFECT_LIFE, uint16_t(life));
        W8(orb + EFFECT_WORK_65, 0);
        Update(orb);
        if (life >= 2) {
            EXPECT_EQ(R8(orb + EFFECT_STATE), 0) << life;
            EXPECT_EQ(S32At(orb + EFFECT_X), CX + 100) << life;
            EXPECT_EQ(OfType(10).size(), 1u) << life;
            continue;
        }
        EXPECT_EQ(R8(orb + EFFECT_STATE), 1);
        EXPECT_EQ(R8(orb + EFFECT_MODEL), 11u);
        std::vector<uint32_t> orbs = OfType(10);
        ASSERT_EQ(orbs.size(), 2u);
        const uint32_t second = orbs[0] == orb ? orbs[1] : orbs[0];
        EXPECT_EQ(R8(second + EFFECT_STATE), 2);
        EXPECT_EQ(R8(second + EFFECT_PARAM), 10u);
        EXPECT_EQ(R8(second + EFFECT_KIND), 0x17u);
    }
}

// With shots left it fires one bolt (type 7) a frame from vertex 0 of its
// model, at 800 a frame toward the target enemy's middle, and counts the
// shot.
TEST_F(EffectChainTest, ASpiritOrbFiresOneBoltAFrameAtItsTarget) {
    Type(0);
    Enemy(6, 0, CX + 5000, FLOOR, CZ);  // height 1200: its middle is 600 up
    // The orb's model (static object 0 of model 0): vertex 0 lies 300 above
    // its origin, level with the target's middle; vertex 1 elsewhere.
    constexpr uint32_t PACK = 0x80120000;
    WriteBytes(PACK, tools::BuildStaticPack({TriangleModel({{0, -300, 0}, {0, 0, 700}, {0, 0, 0}})}));
    W32(ModelPackEntry(EFFECT_MODEL_PACK_BASE + 0), PACK);
    const uint32_t orb = Live(0, 0x14, 10, CX, FLOOR - 300, CZ);
    W8(orb + EFFECT_MODEL, 0);
    W8(orb + EFFECT_MODEL_OBJECT, 128);
    W16(orb + EFFECT_LIFE, 100);
    W8(orb + EFFECT_WORK_64, 6);
    W8(orb + EFFECT_WORK_65, 3);
    for (uint8_t left : {2, 1, 0}) {
        Update(orb);
        EXPECT_EQ(R8(orb + EFFECT_WORK_65), left);
        EXPECT_EQ(OfType(7).size(), size_t(3 - left));
    }
    for (uint32_t b : OfType(7)) {
        EXPECT_NEAR(S16At(b + EFFECT_VX), 800, 4);
        EXPECT_EQ(S16At(b + EFFECT_VY), 0);
        EXPECT_EQ(S16At(b + EFFECT_VZ), 0) << "straight at the target";
        EXPECT_EQ(R8(b + EFFECT_KIND), 0x14u) << "the orb's own flags";
        EXPECT_EQ(S32At(b + EFFECT_Y), FLOOR - 600) << "from vertex 0";
        EXPECT_EQ(S32At(b + EFFECT_Z), CZ);
    }
    Update(orb);
    EXPECT_EQ(OfType(7).size(), 3u) << "out of shots";
}

// ---- The homing beam ------------------------------------------------------------

// In flight it rolls by 128 a frame; at state 100 (or a contact) it bursts:
// a second head (type 12, flags | 3) waits in state 101, then 102, then
// rings out like the first: model 17, state 110, flags | 3, the ring step
// turning it by 64 a frame.
TEST_F(EffectChainTest, AHomingBeamRollsInFlightAndBurstsIntoTwoRings) {
    const uint32_t beam = Live(0, 0x14, 12, CX, FLOOR - 1000, CZ, 0, 0, 100);
    W8(beam + EFFECT_STATE, 1);
    W16(beam + EFFECT_WORK_64, 200);
    W16(beam + EFFECT_WORK_66, 10);
    W16(beam + EFFECT_WORK_68, 32);
    W16(beam + EFFECT_WORK_70, 10);
    W16(beam + EFFECT_ROLL, 300);
    Update(beam);
    EXPECT_EQ(R8(beam + EFFECT_STATE), 2);
    EXPECT_EQ(S16At(beam + EFFECT_ROLL), 428);
    // State 100: the burst.
    W8(beam + EFFECT_STATE, 100);
    W16(beam + EFFECT_HEADING, 500);
    Update(beam);
    EXPECT_EQ(R8(beam + EFFECT_STATE), 110);
    EXPECT_EQ(R8(beam + EFFECT_MODEL), 17u);
    EXPECT_EQ(R8(beam + EFFECT_KIND), 0x17u);
    EXPECT_EQ(S16At(beam + EFFECT_HEADING), 564);
    std::vector<uint32_t> heads = OfType(12);
    ASSERT_EQ(heads.size(), 2u);
    const uint32_t second = heads[0] == beam ? heads[1] : heads[0];
    EXPECT_EQ(R8(second + EFFECT_STATE), 101);
    EXPECT_EQ(R8(second + EFFECT_KIND), 0x17u);
    const int16_t h = int16_t(R16(second + EFFECT_HEADING));
    Update(second);
    EXPECT_EQ(R8(second + EFFECT_STATE), 102);
    EXPECT_EQ(S16At(second + EFFECT_HEADING), h);
    Update(second);
    EXPECT_EQ(R8(second + EFFECT_STATE), 110);
    EXPECT_EQ(R8(second + EFFECT_MODEL), 17u);
    EXPECT_EQ(S16At(second + EFFECT_HEADING), h + 64);
    Update(beam);
    EXPECT_EQ(S16At(beam + EFFECT_HEADING), 628);
    // Into an enemy: the burst at once.
    ClearPool();
    Type(0);
    Enemy(2, 0, CX + 4000, FLOOR, CZ);
    Core_Call(ram, cpu, MarkFootprint, {U32(CX + 4000), U32(CZ), 400, 1});
    const uint32_t b2 = Live(0, 0x12, 12, CX + 4000 - 300, FLOOR - 600, CZ, 100, 0, 0);
    W8(b2 + EFFECT_STATE, 1);
    W16(b2 + EFFECT_WORK_64, 200);
    W16(b2 + EFFECT_WORK_66, 10);
    W16(b2 + EFFECT_WORK_68, 32);
    W16(b2 + EFFECT_HEADING, 3072);
    Update(b2);
    EXPECT_EQ(R8(b2 + EFFECT_STATE), 110);
    EXPECT_EQ(OfType(12).size(), 2u);
}

// ---- The held fireball ----------------------------------------------------------

// Held (state 9) by a casting enemy: its scale grows by 512 a frame, up to
// 6144, with a spark each frame; it is thrown on the frame the enemy's
// animation reaches the release frame (+68), not before. Released, each
// frame's spark takes a sixteenth of its velocity (EmitEffectParticle mode
// 256).
TEST_F(EffectChainTest, AHeldFireballGrowsUntilTheReleaseFrameAndItsSparksFollowIt) {
    Type(0);
    const uint32_t enemy = Enemy(5, 0, CX, FLOOR, CZ);
    W8(enemy + ENEMY_ACTION, 25);
    W16(enemy + ENEMY_FRAME, 0);
    const uint32_t ball = Live(0, 0x24, 23, CX, FLOOR - 600, CZ);
    W8(ball + EFFECT_STATE, 9);
    W16(ball + EFFECT_WORK_64, 5);
    W16(ball + EFFECT_WORK_66, 0);
    W16(ball + EFFECT_WORK_68, 300);
    for (const int16_t s : {int16_t(1024), int16_t(5632), int16_t(6000)}) {
        SetScale3(ball, s);
        const size_t sparks = OfType(101).size();
        Update(ball);
        const int32_t want = std::min(s + 512, 6144);
        EXPECT_EQ(S16At(ball + EFFECT_SCALE_X), want);
        EXPECT_EQ(S16At(ball + EFFECT_SCALE_Y), want);
        EXPECT_EQ(S16At(ball + EFFECT_SCALE_Z), want);
        EXPECT_EQ(OfType(101).size(), sparks + 1) << "a spark a frame";
        EXPECT_EQ(R8(ball + EFFECT_STATE), 9) << "held";
    }
    W16(enemy + ENEMY_FRAME, 299);
    Update(ball);
    EXPECT_EQ(R8(ball + EFFECT_STATE), 9) << "one frame short";
    W16(enemy + ENEMY_FRAME, 300);
    Update(ball);
    EXPECT_EQ(R8(ball + EFFECT_STATE), 0) << "thrown";
    EXPECT_EQ(S16At(ball + EFFECT_LIFE), 50);
    // Released, at rest and at 1600 a frame along x: the sparks' velocities
    // differ by 1600 x 256 >> 12.
    auto spark = [&](int16_t vx) {
        ClearPool();
        const uint32_t b = Live(0, 0x24, 23, CX, FLOOR - 3000, CZ, vx, 0, 0);
        W16(b + EFFECT_LIFE, 50);
        Update(b);
        const std::vector<uint32_t> p = OfType(101);
        return p.empty() ? -99999 : S16At(p[0] + EFFECT_VX);
    };
    const int32_t still = spark(0), moving = spark(1600);
    EXPECT_EQ(moving - still, 100);
}

// ---- The flame burst and its flames -----------------------------------------------

// Falling (vy += 20 a frame) it trails a particle moving with it a quarter
// backward (EmitEffectParticle mode -3, m1 -1024: scale 6000, growth -800,
// life 6, model 8). On a contact it steps back, throws its three rings of
// flames from a frame before that, each ring from its own random angle a
// and 4096 / n apart: 1 flame at speed 0 and vy -400 falling by 60 a frame,
// 6 at 60 and -330 by 56, 8 at 140 and -170 by 40, each velocity (cos x
// speed >> 12, vy, sin x speed >> 12) and each flame keeping the burst's
// pool index; then it waits for its 15 flames (state 1) and is no longer
// drawn. The third draw is 0 here: the ring of eight starts at angle 0 and
// steps by 512, where the cosine and sine are 4096, 2896 and 0.
TEST_F(EffectChainTest, AFlameBurstTrailsWhileItFallsAndThrowsItsThreeRingsOnAContact) {
    const uint32_t burst = Live(0, 0x14, 106, CX, FLOOR - 5000, CZ, 4096, 100, 0);
    Update(burst);
    EXPECT_EQ(S16At(burst + EFFECT_VY), 120);
    EXPECT_EQ(S32At(burst + EFFECT_X), CX + 4096);
    std::vector<uint32_t> trail = OfType(101);
    ASSERT_EQ(trail.size(), 1u);
    EXPECT_EQ(S16At(trail[0] + EFFECT_VX), -1024) << "4096 x -1024 >> 12";
    EXPECT_EQ(S16At(trail[0] + EFFECT_VY), -30) << "120 x -1024 >> 12";
    EXPECT_EQ(S16At(trail[0] + EFFECT_SCALE_X), 6000);
    EXPECT_EQ(S16At(trail[0] + EFFECT_WORK_64), -800) << "its growth";
    EXPECT_EQ(S16At(trail[0] + EFFECT_LIFE), 6);
    EXPECT_EQ(R8(trail[0] + EFFECT_MODEL), 8u);
    // Onto the floor.
    ClearPool();
    const int32_t y0 = FLOOR - 100;
    const uint32_t b2 = Live(0, 0x14, 106, CX, y0, CZ, 30, 180, -40);
    const uint32_t seed = SeedForDraw(3, 0);
    Bios_SetRandSeed(seed);
    Rand();
    const int32_t a2 = Rand();
    Bios_SetRandSeed(seed);
    Update(b2);
    EXPECT_EQ(R8(b2 + EFFECT_STATE), 1);
    EXPECT_EQ(R8(b2 + EFFECT_WORK_64), 15u);
    EXPECT_EQ(R8(b2 + EFFECT_DRAW_CONTROL), 0u);
    EXPECT_EQ(S32At(b2 + EFFECT_X), CX) << "stepped back to where it was";
    EXPECT_EQ(S32At(b2 + EFFECT_Y), y0);
    const std::vector<uint32_t> flames = OfType(8);
    ASSERT_EQ(flames.size(), 15u);
    struct Flame {
        int vx, vy, vz, gravity;
    };
    std::vector<Flame> want = {{0, -400, 0, 60}};
    for (int j = 0; j < 6; ++j) want.push_back({0, -330, 0, 56});  // horizontal parts below
    const Flame eight[8] = {{140, -170, 0, 40},   {98, -170, 98, 40},    {0, -170, 140, 40},  {-99, -170, 98, 40},
                            {-140, -170, 0, 40},  {-99, -170, -99, 40},  {0, -170, -140, 40}, {98, -170, -99, 40}};
    want.insert(want.end(), std::begin(eight), std::end(eight));
    for (uint32_t k = 0; k < 15; ++k) {
        SCOPED_TRACE(testing::Message() << "flame " << k);
        const uint32_t f = flames[k];
        if (k >= 1 && k <= 6) {
            // The ring of six: 60 along its angle, 682 apart from a2.
            const double a = 2 * M_PI * double((a2 + 682 * int32_t(k - 1)) & 0xFFF) / 4096.0;
            EXPECT_NEAR(S16At(f + EFFECT_VX), 60 * std::cos(a), 1.0);
            EXPECT_NEAR(S16At(f + EFFECT_VZ), 60 * std::sin(a), 1.0);
        } else {
            EXPECT_EQ(S16At(f + EFFECT_VX), want[k].vx);
            EXPECT_EQ(S16At(f + EFFECT_VZ), want[k].vz);
        }
        EXPECT_EQ(S16At(f + EFFECT_VY), want[k].vy);
        EXPECT_EQ(S16At(f + EFFECT_WORK_66), want[k].gravity) << "its gravity";
        EXPECT_EQ(R8(f + EFFECT_WORK_64), (b2 - EFFECT_POOL) / EFFECT_SLOT_SIZE) << "the burst's index";
        EXPECT_EQ(S32At(f + EFFECT_X), CX - 30) << "a frame before the burst's point";
        EXPECT_EQ(S32At(f + EFFECT_Y), y0 - 200);
        EXPECT_EQ(S32At(f + EFFECT_Z), CZ + 40);
    }
}

struct FlameRun {
    uint32_t parent, flame;
};

// A flame coming down onto the floor lands: state 1, draw flags 9, model
// 20, roll 0, vx its bearing from the burst's point, vy and vz its
// distance, scale (1024, 0, 0), +50 := (r x 1500 >> 15) + 256, life 100.
// Against a wall it only loses vx and vz.
TEST_F(EffectChainTest, ABurstFlameLandsRoundTheBurstsPointOrStopsAtAWall) {
    const uint32_t parent = Live(0, 0x14, 106, CX, FLOOR - 400, CZ);
    W8(parent + EFFECT_STATE, 1);
    W8(parent + EFFECT_WORK_64, 15);
    const int32_t fx = CX + 300, fz = CZ - 400;
    const uint32_t flame = Live(1, 0x14, 8, fx, FLOOR - 60, fz, 0, 100, 0);
    W8(flame + EFFECT_WORK_64, 0);
    W16(flame + EFFECT_WORK_66, 0);
    W16(flame + EFFECT_ROLL, 777);
    Bios_SetRandSeed(31);
    const int32_t r = Rand();
    Bios_SetRandSeed(31);
    Update(flame);
    ASSERT_EQ(R8(flame + EFFECT_STATE), 1) << "landed";
    EXPECT_EQ(R8(flame + EFFECT_DRAW_CONTROL), 9u);
    EXPECT_EQ(R8(flame + EFFECT_MODEL), 20u);
    EXPECT_EQ(S16At(flame + EFFECT_ROLL), 0);
    EXPECT_EQ(S16At(flame + EFFECT_VX), int16_t(Math_Atan2Angle(ram, cpu, 300, -400)));
    EXPECT_EQ(S16At(flame + EFFECT_VY), Math_Distance2D(300, -400));
    EXPECT_EQ(S16At(flame + EFFECT_VZ), Math_Distance2D(300, -400));
    EXPECT_EQ(S16At(flame + EFFECT_SCALE_X), 1024);
    EXPECT_EQ(S16At(flame + EFFECT_SCALE_Y), 0);
    EXPECT_EQ(S16At(flame + EFFECT_SCALE_Z), 0);
    EXPECT_EQ(S16At(flame + EFFECT_WORD_50), ((int64_t(r) * 1500) >> 15) + 256);
    EXPECT_EQ(S16At(flame + EFFECT_LIFE), 100);
    EXPECT_EQ(R8(parent + EFFECT_WORK_64), 15u) << "still burning";
    // At rest (vy 0, no gravity) in the floor: it lands as well.
    const uint32_t f1 = Live(2, 0x14, 8, fx, FLOOR + 20, fz, 0, 0, 0);
    W8(f1 + EFFECT_WORK_64, 0);
    W16(f1 + EFFECT_WORK_66, 0);
    Update(f1);
    EXPECT_EQ(R8(f1 + EFFECT_STATE), 1) << "vy 0 counts as coming down";
    // Thrown level into a wall: it stops there and keeps falling.
    ClearPool();
    Wall(TX + 1, TX);
    const uint32_t f2 = Live(1, 0x14, 8, (TX + 1) * 2048 - 50, FLOOR - 1500, CZ, 100, 0, 40);
    W8(f2 + EFFECT_WORK_64, 200);
    W16(f2 + EFFECT_WORK_66, 10);
    // The stack below the caller's holds points inside the wall: the
    // vertical test must take the flame's own x.
    for (uint32_t a = cpu[SP] - 0x400; a < cpu[SP]; a += 4) W32(a, U32((TX + 1) * 2048 + 500));
    Update(f2);
    EXPECT_EQ(R8(f2 + EFFECT_STATE), 0);
    EXPECT_EQ(S16At(f2 + EFFECT_VX), 0);
    EXPECT_EQ(S16At(f2 + EFFECT_VZ), 0);
    EXPECT_EQ(S16At(f2 + EFFECT_VY), 10);
}

// Burning (state 1) it closes in on the burst's point: with (dx, dz) the
// direction of its bearing vx, x := P.x + dx x vz >> 12, z := P.z + dz x
// vz >> 12, vz := Lerp12(vy, 0, scale z), scale y := sin(scale z >> 1) x 25
// >> 5, scale z += 64; when scale z reaches +50 it hits round it and +50
// += 2048; at 4096 it goes and the burst counts it.
TEST_F(EffectChainTest, ABurningFlameClosesInOnTheBurstsPointAndGoesAt4096) {
    struct Case {
        int16_t t, mark;
    };
    for (const Case c : {Case{1000, 5000}, Case{2000, 2064}, Case{3968, 7000}, Case{4032, 9000}}) {
        ClearPool();
        const uint32_t parent = Live(0, 0x14, 106, CX, FLOOR - 400, CZ);
        W8(parent + EFFECT_STATE, 1);
        W8(parent + EFFECT_WORK_64, 15);
        const uint32_t flame = Live(1, 0x14, 8, CX + 999, FLOOR - 50, CZ + 999, 700, 1500, 1200);
        W8(flame + EFFECT_STATE, 1);
        W8(flame + EFFECT_WORK_64, 0);
        W16(flame + EFFECT_SCALE_Z, uint16_t(c.t));
        W16(flame + EFFECT_WORD_50, uint16_t(c.mark));
        Update(flame);
        const int32_t t1 = c.t + 64;
        if (t1 >= 4096) {
            EXPECT_TRUE(Free(flame)) << c.t;
            EXPECT_EQ(R8(parent + EFFECT_WORK_64), 14u);
            continue;
        }
        ASSERT_FALSE(Free(flame)) << c.t;
        EXPECT_EQ(R8(parent + EFFECT_WORK_64), 15u);
        Core_Call(ram, cpu, DirectionFromAngle, {700, POINT});
        const int32_t dx = S32At(POINT), dz = S32At(POINT + 4);
        EXPECT_EQ(S32At(flame + EFFECT_X), CX + ((dx * 1200) >> 12)) << c.t;
        EXPECT_EQ(S32At(flame + EFFECT_Z), CZ + ((dz * 1200) >> 12)) << c.t;
        EXPECT_EQ(S16At(flame + EFFECT_VZ), 1500 + ((-1500 * c.t) >> 12)) << c.t;
        EXPECT_EQ(S16At(flame + EFFECT_SCALE_Y), (Sin(c.t >> 1) * 25) >> 5) << c.t;
        EXPECT_EQ(S16At(flame + EFFECT_SCALE_Z), t1);
        EXPECT_EQ(S16At(flame + EFFECT_WORD_50), t1 >= c.mark ? c.mark + 2048 : c.mark) << c.t;
    }
}

// ---- The binding trail ------------------------------------------------------------

// Coiled round its enemy (state 2): the enemy is held (flag 0x800); the
// head entry moves on; the trail sits at the enemy's hit centre less half
// its height; while n (+69) is at most 16 its scale is Lerp12(0, radius,
// n x 512) across and Lerp12(0, height, n x 350) up; at n 60 it bursts
// (state 4). Else with a the angle +42: +42 := a + 100000 / radius, rho :=
// radius x 6400 >> 12, n += 1 and the head entry is (x + (rho x sin a >>
// 12), y + (sin 2a >> 4), z + (cos a x rho >> 12), w) with rotation (cos 2a
// >> 4, -1024 - a, 0, 0).
TEST_F(EffectChainTest, ACoiledTrailWindsItsHeadEntryRoundTheEnemy) {
    Type(0);
    struct Case {
        uint16_t radius;
        uint8_t n;
        int16_t a;
    };
    for (const Case c : {Case{400, 0, 512}, Case{11, 16, 512}, Case{400, 17, 300}, Case{9091, 59, 3000},
                         Case{400, 60, 512}}) {
        ClearPool();
        const uint32_t enemy = Enemy(6, 0, CX + 700, FLOOR, CZ - 300);
        W16(enemy + ENEMY_RADIUS, c.radius);
        W32(enemy + ENEMY_FLAGS, 0);
        const uint32_t trail = Spawn({10, 0x12, 6, POSITION, 0, ROTATION});
        ASSERT_NE(trail, 0u);
        W8(trail + EFFECT_STATE, 2);
        W8(trail + EFFECT_WORK_70, 6);
        W8(trail + EFFECT_WORK_69, c.n);
        W8(trail + EFFECT_WORK_68, 23);
        W16(trail + EFFECT_ROTATION_W, uint16_t(c.a));
        W32(trail + EFFECT_W, 0x5A5A);
        for (uint32_t k = 0; k < 3; ++k) W16(trail + EFFECT_SCALE_X + 2 * k, 777);
        Update(trail);
        EXPECT_NE(R32(enemy + ENEMY_FLAGS) & ENEMY_FLAG_HIT_HOLD, 0u) << "held";
        EXPECT_EQ(R8(trail + EFFECT_WORK_68), 0u) << "the head wraps to entry 0";
        const uint32_t centre = CallWith(GetEnemyHitCentre, {enemy, POINT});
        const int32_t x = S32At(centre), y = S32At(centre + 4) - 600, z = S32At(centre + 8);
        EXPECT_EQ(S32At(trail + EFFECT_X), x);
        EXPECT_EQ(S32At(trail + EFFECT_Y), y) << "half the height 1200 up";
        EXPECT_EQ(S32At(trail + EFFECT_Z), z);
        const int32_t across = c.n <= 16 ? int32_t(CallWith(Lerp12, {0, c.radius, c.n * 512u})) : 777;
        const int32_t up = c.n <= 16 ? int32_t(CallWith(Lerp12, {0, 1200, c.n * 350u})) : 777;
        EXPECT_EQ(S16At(trail + EFFECT_SCALE_X), across) << int(c.n);
        EXPECT_EQ(S16At(trail + EFFECT_SCALE_Z), across) << int(c.n);
        EXPECT_EQ(S16At(trail + EFFECT_SCALE_Y), up) << int(c.n);
        if (c.n >= 60) {
            EXPECT_EQ(R8(trail + EFFECT_STATE), 4);
            EXPECT_EQ(S16At(trail + EFFECT_ROTATION_W), c.a);
            continue;
        }
        EXPECT_EQ(R8(trail + EFFECT_STATE), 2);
        EXPECT_EQ(R8(trail + EFFECT_WORK_69), c.n + 1u);
        EXPECT_EQ(S16At(trail + EFFECT_ROTATION_W), int16_t(c.a + 100000 / c.radius)) << c.radius;
        const int32_t rho = (c.radius * 6400) >> 12;
        const uint32_t entry = R32(trail + EFFECT_WORK_64);
        EXPECT_EQ(S32At(entry), x + ((rho * Sin(c.a)) >> 12)) << c.radius;
        EXPECT_EQ(S32At(entry + 4), y + (Sin(2 * c.a) >> 4));
        EXPECT_EQ(S32At(entry + 8), z + ((Cos(c.a) * rho) >> 12)) << c.radius;
        EXPECT_EQ(R32(entry + 12), 0x5A5Au);
        EXPECT_EQ(S16At(entry + 16), Cos(2 * c.a) >> 4);
        EXPECT_EQ(S16At(entry + 18), int16_t(-1024 - c.a));
        EXPECT_EQ(S16At(entry + 20), 0);
        EXPECT_EQ(S16At(entry + 22), 0);
    }
}

// The head in flight while its life is above 2; at 2 it fades (state 3,
// life endless, 24 frames to go). A fading trail that touched an enemy
// lets go of it when it ends.
TEST_F(EffectChainTest, ATrailFadesAtLife2AndLetsGoOfTheEnemyItTouchedWhenItEnds) {
    for (const int16_t life : {int16_t(3), int16_t(2)}) {
        ClearPool();
        const uint32_t trail = Spawn({10, 0x12, 6, POSITION, 0, ROTATION});
        ASSERT_NE(trail, 0u);
        W8(trail + EFFECT_STATE, 1);
        W16(trail + EFFECT_LIFE, uint16_t(life));
        Update(trail);
        EXPECT_EQ(R8(trail + EFFECT_STATE), life > 2 ? 1 : 3) << life;
        if (life <= 2) {
            EXPECT_EQ(S16At(trail + EFFECT_LIFE), -1);
            EXPECT_EQ(R8(trail + EFFECT_WORK_69), 24u);
        }
    }
    // A wall met: the fade starts in that frame.
    ClearPool();
    Wall(TX + 1, TX);
    Position(POSITION, (TX + 1) * 2048 - 50, FLOOR - 600, CZ);
    Vector(VELOCITY, 200, 0, 0);
    Vector(ROTATION, 0, 3072, 0);
    const uint32_t walled = Spawn({10, 0x12, 6, POSITION, VELOCITY, ROTATION});
    ASSERT_NE(walled, 0u);
    W8(walled + EFFECT_STATE, 1);
    W8(walled + EFFECT_DELAY, 0);
    W16(walled + EFFECT_LIFE, 100);
    Update(walled);
    EXPECT_EQ(R8(walled + EFFECT_STATE), 3);
    EXPECT_EQ(R8(walled + EFFECT_WORK_69), 24u);
    Type(0);
    const uint32_t enemy = Enemy(6, 0, CX, FLOOR, CZ);
    W32(enemy + ENEMY_FLAGS, ENEMY_FLAG_HIT_HOLD | 1);
    ClearPool();
    const uint32_t trail = Spawn({10, 0x12, 6, POSITION, 0, ROTATION});
    ASSERT_NE(trail, 0u);
    W8(trail + EFFECT_STATE, 3);
    W8(trail + EFFECT_WORK_70, 6);
    W8(trail + EFFECT_WORK_69, 2);
    Update(trail);
    EXPECT_FALSE(Free(trail));
    EXPECT_NE(R32(enemy + ENEMY_FLAGS) & ENEMY_FLAG_HIT_HOLD, 0u) << "one frame to go";
    Update(trail);
    EXPECT_TRUE(Free(trail));
    EXPECT_EQ(R32(enemy + ENEMY_FLAGS), 1u) << "let go, its other flags kept";
}

// A segment i sits on entry (+68 - 3 i) of its trail's buffer (+24 when
// that is negative), entry 0 included; while the trail flies or coils
// (states 1, 2) the segments stay, once it fades (state 3) each takes a
// life of 3 i.
TEST_F(EffectChainTest, TrailSegmentsSitOnTheirEntriesAndStayUntilTheTrailFades) {
    const uint32_t trail = Spawn({10, 0x12, 6, POSITION, 0, ROTATION});
    ASSERT_NE(trail, 0u);
    W8(trail + EFFECT_STATE, 2);
    W8(trail + EFFECT_WORK_68, 6);
    for (uint32_t buffer : {TRAIL_BUFFERS, TRAIL_BUFFERS + 2 * TRAIL_BUFFER_SIZE}) {
        W32(trail + EFFECT_WORK_64, buffer);
        for (uint32_t k = 0; k < TRAIL_BUFFER_ENTRIES; ++k) {
            for (uint32_t w = 0; w < 4; ++w) W32(buffer + TRAIL_ENTRY_SIZE * k + 4 * w, 1000 * k + w);
            for (uint32_t h = 0; h < 4; ++h) W16(buffer + TRAIL_ENTRY_SIZE * k + 16 + 2 * h, uint16_t(100 * k + h));
        }
        const uint32_t trailIndex = (trail - EFFECT_POOL) / EFFECT_SLOT_SIZE;
        for (const uint32_t i : {0u, 1u, 2u, 3u, 7u}) {
            const uint32_t seg = Live(100, 0, 107, 1, 2, 3);
            W8(seg + EFFECT_WORK_64, uint8_t(trailIndex));
            W8(seg + EFFECT_WORK_65, uint8_t(i));
            Update(seg);
            const int32_t k = (6 - 3 * int32_t(i) + 24) % 24;
            for (uint32_t w = 0; w < 4; ++w) EXPECT_EQ(R32(seg + EFFECT_X + 4 * w), 1000u * k + w) << i;
            for (uint32_t h = 0; h < 4; ++h) EXPECT_EQ(R16(seg + EFFECT_ROTATION + 2 * h), 100u * k + h) << i;
            EXPECT_EQ(R8(seg + EFFECT_STATE), 0) << "coiling: it stays";
            EXPECT_EQ(S16At(seg + EFFECT_LIFE), -1);
        }
    }
    // A word that names no buffer (one past the four): the segment stays put.
    W32(trail + EFFECT_WORK_64, TRAIL_BUFFERS + 4 * TRAIL_BUFFER_SIZE);
    const uint32_t seg = Live(100, 0, 107, 1, 2, 3);
    W8(seg + EFFECT_WORK_64, uint8_t((trail - EFFECT_POOL) / EFFECT_SLOT_SIZE));
    W8(seg + EFFECT_WORK_65, 1);
    Update(seg);
    EXPECT_EQ(S32At(seg + EFFECT_X), 1);
    EXPECT_EQ(S32At(seg + EFFECT_Z), 3);
    // Fading: a life of 3 i.
    W8(trail + EFFECT_STATE, 3);
    W8(seg + EFFECT_WORK_65, 5);
    Update(seg);
    EXPECT_EQ(R8(seg + EFFECT_STATE), 1);
    EXPECT_EQ(S16At(seg + EFFECT_LIFE), 15);
}

// ---- The drain's particles ----------------------------------------------------------

// Let go (state 2) a particle shrinks by 128 a frame, scale y with it, and
// falls faster by 5. Seeking its joint it arrives within 10: the drain's
// count (+66) goes down by one, it is attached (state 1) and sits on the
// point at once. Attached with a life below 2 it flies off: state 2, life
// (r >> 12) + 16, velocity the joint's offset halved.
TEST_F(EffectChainTest, ADrainParticleArrivesAttachesAndFliesOffFromItsJoint) {
    const uint32_t loose = Live(3, 0x12, 105, CX, FLOOR - 3000, CZ, 0, 40, 0);
    W8(loose + EFFECT_STATE, 2);
    W16(loose + EFFECT_SCALE_X, 1000);
    Update(loose);
    EXPECT_EQ(S16At(loose + EFFECT_SCALE_X), 872);
    EXPECT_EQ(S16At(loose + EFFECT_SCALE_Y), 872);
    EXPECT_EQ(S16At(loose + EFFECT_VY), 45);
    // A drain with eight on their way, and an enemy whose joint (no model:
    // half the body up, a radius ahead) the particle has reached.
    Type(0);
    const uint32_t enemy = Enemy(4, 0, CX + 2000, FLOOR, CZ);
    const uint32_t drain = Live(0, 0x12, 5, CX, FLOOR - 800, CZ);
    W8(drain + EFFECT_STATE, 1);
    W16(drain + EFFECT_WORK_66, 8);
    W16(drain + EFFECT_LIFE, 40);
    const uint32_t centre = CallWith(GetEnemyHitCentre, {enemy, POINT});
    int32_t t[3], o[3];
    for (uint32_t k = 0; k < 3; ++k) t[k] = S32At(centre + 4 * k);
    CallWith(GetEnemyJointPosition, {enemy, 0, POINT + 16});
    for (uint32_t k = 0; k < 3; ++k) {
        o[k] = S32At(POINT + 16 + 4 * k);
        t[k] += o[k];
    }
    const uint32_t p = Live(1, 0x12, 105, t[0] + 5, t[1], t[2] - 4);
    W8(p + EFFECT_WORK_64, 0);
    W8(p + EFFECT_WORK_65, 4);
    W16(p + EFFECT_WORK_66, 0);
    W16(p + EFFECT_LIFE, 30);
    Update(p);
    EXPECT_EQ(R8(p + EFFECT_STATE), 1) << "attached";
    EXPECT_EQ(S16At(drain + EFFECT_WORK_66), 7);
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(S32At(p + EFFECT_X + 4 * k), t[k]) << k;
    // Its time up.
    for (const int16_t life : {int16_t(2), int16_t(1)}) {
        W8(p + EFFECT_STATE, 1);
        W16(p + EFFECT_LIFE, uint16_t(life));
        Vector(p + EFFECT_VELOCITY, 9, 9, 9);
        const int32_t r = 30000;
        Bios_SetRandSeed(SeedForFirstDraw(uint32_t(r)));
        Update(p);
        if (life >= 2) {
            EXPECT_EQ(R8(p + EFFECT_STATE), 1) << "held on";
            EXPECT_EQ(S16At(p + EFFECT_LIFE), 2);
            continue;
        }
        EXPECT_EQ(R8(p + EFFECT_STATE), 2);
        EXPECT_EQ(S16At(p + EFFECT_LIFE), (r >> 12) + 16);
        EXPECT_EQ(S16At(p + EFFECT_VX), o[0] >> 1);
        EXPECT_EQ(S16At(p + EFFECT_VY), o[1] >> 1);
        EXPECT_EQ(S16At(p + EFFECT_VZ), o[2] >> 1);
    }
    EXPECT_EQ(S16At(drain + EFFECT_WORK_66), 7) << "counted once";
    // Seeking from inside a wall: lost, and counted all the same.
    Wall(TX, TX);
    const uint32_t lost = Live(2, 0x12, 105, CX, FLOOR - 1000, CZ);
    W8(lost + EFFECT_WORK_64, 0);
    W8(lost + EFFECT_WORK_65, 4);
    W16(lost + EFFECT_LIFE, 30);
    Update(lost);
    EXPECT_TRUE(Free(lost));
    EXPECT_EQ(S16At(drain + EFFECT_WORK_66), 6);
}

// ---- Random chances at their bounds ----------------------------------------------

// A burning flame sparks when its random number is below 2048 (2047 does,
// 2048 does not): a particle of model 39, scale 6144, growth -96, life 12.
TEST_F(EffectChainTest, ABurningFlameSparksOnlyBelow2048) {
    for (const int32_t r : {2047, 2048}) {
        ClearPool();
        const uint32_t parent = Live(0, 0x14, 106, CX, FLOOR - 400, CZ);
        W8(parent + EFFECT_STATE, 1);
        W8(parent + EFFECT_WORK_64, 15);
        const uint32_t flame = Live(1, 0x14, 8, CX + 500, FLOOR - 50, CZ, 0, 500, 500);
        W8(flame + EFFECT_STATE, 1);
        W8(flame + EFFECT_WORK_64, 0);
        W16(flame + EFFECT_SCALE_Z, 1000);
        W16(flame + EFFECT_WORD_50, 9000);
        Bios_SetRandSeed(SeedForFirstDraw(uint32_t(r)));
        Update(flame);
        const std::vector<uint32_t> sparks = OfType(101);
        if (r >= 2048) {
            EXPECT_TRUE(sparks.empty());
            continue;
        }
        ASSERT_EQ(sparks.size(), 1u);
        EXPECT_EQ(R8(sparks[0] + EFFECT_MODEL), 39u);
        EXPECT_EQ(S16At(sparks[0] + EFFECT_SCALE_X), 6144);
        EXPECT_EQ(S16At(sparks[0] + EFFECT_WORK_64), -96);
        EXPECT_EQ(S16At(sparks[0] + EFFECT_LIFE), 12);
        EXPECT_EQ(S16At(sparks[0] + EFFECT_WORK_66), -17) << "its gravity";
    }
}

// A spirit orb without shots looks for a target when its random number is
// below 2048, and takes five shots at one it finds (the first at once);
// with a target within 30000 and a random number below 1024 it glows at
// its vertices 47 and 50 (two glows of type 100).
TEST_F(EffectChainTest, ASpiritOrbLooksForATargetAndGlowsOnlyBelowItsChances) {
    Type(0);
    Enemy(6, 0, CX + 5000, FLOOR, CZ);
    for (const int32_t r : {2047, 2048}) {
        ClearPool();
        const uint32_t orb = Live(0, 0x14, 10, CX, FLOOR - 600, CZ);
        W16(orb + EFFECT_LIFE, 100);
        W16(orb + EFFECT_HEADING, 3072);  // east
        W8(orb + EFFECT_WORK_65, 0);
        Bios_SetRandSeed(SeedForFirstDraw(uint32_t(r)));
        Update(orb);
        EXPECT_EQ(R8(orb + EFFECT_WORK_65), r < 2048 ? 4 : 0) << r;
        EXPECT_EQ(OfType(7).size(), r < 2048 ? 1u : 0u) << r;
        if (r < 2048) {
            EXPECT_EQ(R8(orb + EFFECT_WORK_64), 6u);
        }
    }
    for (const int32_t r : {1023, 1024}) {
        ClearPool();
        const uint32_t orb = Live(0, 0x14, 10, CX, FLOOR - 600, CZ);
        W16(orb + EFFECT_LIFE, 100);
        W16(orb + EFFECT_HEADING, 3072);
        W8(orb + EFFECT_WORK_64, 6);
        W8(orb + EFFECT_WORK_65, 1);  // a shot left: no search, the glow's draw is the first
        Bios_SetRandSeed(SeedForFirstDraw(uint32_t(r)));
        Update(orb);
        EXPECT_EQ(OfType(100).size(), r < 1024 ? 2u : 0u) << r;
    }
    // The glow's target is looked for within 30000: an enemy exactly 30000
    // ahead counts, one 8 further does not.
    W8(EnemySlotAddr(6) + ENEMY_KIND, ENEMY_KIND_FREE);
    W8(EnemySlotAddr(6) + ENEMY_ACTIVITY, 0);
    for (const int32_t away : {30000, 30008}) {
        ClearPool();
        Enemy(7, 0, CX + away, FLOOR, CZ);
        const uint32_t orb = Live(0, 0x14, 10, CX, FLOOR - 600, CZ);
        W16(orb + EFFECT_LIFE, 100);
        W16(orb + EFFECT_HEADING, 3072);
        W8(orb + EFFECT_WORK_64, 7);
        W8(orb + EFFECT_WORK_65, 1);
        Bios_SetRandSeed(SeedForFirstDraw(0));
        Update(orb);
        EXPECT_EQ(OfType(100).size(), away <= 30000 ? 2u : 0u) << away;
    }
}

// ---- The trail's catch and the drain's wait -----------------------------------------

// The head meets an enemy in its hit reaction (action 2): drawn (flags 1)
// as model 22, coiled (state 2) round the enemy it names.
TEST_F(EffectChainTest, ATrailThatCatchesAnEnemyShowsAsTheCoilModel) {
    Type(0);
    const uint32_t enemy = Enemy(6, 0, CX + 2000, FLOOR, CZ);
    W16(enemy + ENEMY_HP, 30000);
    W8(enemy + ENEMY_ACTION, 2);
    Core_Call(ram, cpu, MarkFootprint, {U32(CX + 2000), U32(CZ), 400, 1});
    Spell(6, 0, {0, 0, 50});
    Position(POSITION, CX + 2000 - 300, FLOOR - 600, CZ);
    Vector(VELOCITY, 200, 0, 0);
    Vector(ROTATION, 0, 3072, 0);
    const uint32_t trail = Spawn({10, 0x12, 6, POSITION, VELOCITY, ROTATION});
    ASSERT_NE(trail, 0u);
    W8(trail + EFFECT_STATE, 1);
    W8(trail + EFFECT_DRAW_CONTROL, 0);
    W8(trail + EFFECT_DELAY, 0);
    Update(trail);
    ASSERT_EQ(R8(trail + EFFECT_STATE), 2);
    EXPECT_EQ(R8(trail + EFFECT_WORK_70), 6u);
    EXPECT_EQ(R8(trail + EFFECT_DRAW_CONTROL), 1u);
    EXPECT_EQ(R8(trail + EFFECT_MODEL), 22u);
}

// The drain waits while its life is 2 or more and particles are still on
// their way; at a life below 2 it ends all the same.
TEST_F(EffectChainTest, ADrainWaitsForItsParticlesUntilItsLifeIsBelow2) {
    Type(0);
    Enemy(4, 0, CX + 3000, FLOOR, CZ);
    Spell(5, 0, {0, 20});
    for (const int16_t life : {int16_t(2), int16_t(1)}) {
        const uint32_t drain = Live(0, 0x12, 5, CX, FLOOR - 800, CZ);
        W8(drain + EFFECT_STATE, 1);
        W16(drain + EFFECT_LIFE, uint16_t(life));
        W8(drain + EFFECT_WORK_65, 4);
        W8(drain + EFFECT_WORK_64, 8);
        W16(drain + EFFECT_WORK_66, 3);
        Update(drain);
        EXPECT_EQ(Free(drain), life < 2) << life;
    }
}

// A drain on an enemy whose model has 64 vertices sends 32 particles, to
// every second vertex; with 20 it sends 20, to vertices 0 to 19.
TEST_F(EffectChainTest, ADrainSendsAParticleToEveryVertexOrEverySecondOfALargeModel) {
    constexpr uint32_t PACK = 0x80120000;
    Type(0, 9);
    for (const uint32_t count : {64u, 20u, 33u}) {
        std::vector<tools::TmdVector> vertices;
        for (uint32_t v = 0; v < count; ++v) vertices.push_back({int16_t(v), 0, 0});
        WriteBytes(PACK, tools::BuildStaticPack({TriangleModel(vertices)}));
        W32(ModelPackEntry(128 + 9), PACK);
        W8(PACK - BLOCK_HEADER_SIZE + BLOCK_STATE, BLOCK_CACHED);  // an enemy's pack lives in the heap
        ClearPool();
        const uint32_t enemy = Enemy(4, 0, CX + 3000, FLOOR, CZ);
        W8(enemy + ENEMY_MODEL, 9);
        W8(enemy + ENEMY_ANIMATION, 0);
        Position(POSITION, CX, FLOOR - 800, CZ);
        const uint32_t drain = Spawn({10, 0x12, 5, POSITION, 0, 4});
        ASSERT_NE(drain, 0u);
        Update(drain);
        const std::vector<uint32_t> parts = OfType(105);
        const uint32_t n = std::min(count, 32u);
        ASSERT_EQ(parts.size(), n) << count;
        EXPECT_EQ(S16At(drain + EFFECT_WORK_66), int32_t(n));
        EXPECT_EQ(R8(drain + EFFECT_WORK_64), n);
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t want = count <= 32 ? i : uint32_t((int64_t(i) * (int64_t(count) * 4096 / 32)) >> 12);
            EXPECT_EQ(R16(parts[i] + EFFECT_WORK_66), want) << count << " vertices, particle " << i;
        }
    }
}

// A flame coming down into water splashes and is gone, and its burst
// counts it; one rising into a ceiling stops rising where it is. The cell
// of the test carries a water surface 300 above its floor (shape 2) or a
// slab 1000 to 1200 above it (shape 3).
TEST_F(EffectChainTest, ABurstFlameSplashesOutInWaterAndStopsUnderACeiling) {
    tools::CollisionShape flat, wall, water, slab;
    flat.ops = {tools::FlatFloor(0)};
    wall.ops = {tools::FlatFloor(0), tools::WallBlock(2048, 0, -4096, 0)};
    water.ops = {tools::FlatFloor(0), tools::Surface(-300)};
    slab.ops = {tools::FlatFloor(0), tools::Slab(-1000, -1200)};
    WriteBytes(COLLISION_PROGRAM, tools::BuildCollisionTable({flat, wall, water, slab}));
    W8(MapCellAddr(TX, TX) + LAYER_SHAPE, 2);
    const uint32_t parent = Live(0, 0x14, 106, CX, FLOOR - 400, CZ);
    W8(parent + EFFECT_STATE, 1);
    W8(parent + EFFECT_WORK_64, 15);
    const uint32_t flame = Live(1, 0x14, 8, CX + 300, FLOOR - 60, CZ, 0, 100, 0);
    W8(flame + EFFECT_WORK_64, 0);
    W16(flame + EFFECT_WORK_66, 0);
    Update(flame);
    EXPECT_TRUE(Free(flame)) << "into the water";
    EXPECT_EQ(R8(parent + EFFECT_WORK_64), 14u);
    EXPECT_EQ(OfType(EFFECT_TYPE_SPLASH).size(), 1u);
    // Under the slab.
    ClearPool();
    W8(MapCellAddr(TX, TX) + LAYER_SHAPE, 3);
    const int32_t y0 = FLOOR - 950;
    const uint32_t f2 = Live(1, 0x14, 8, CX + 300, y0, CZ, 0, -100, 0);
    W8(f2 + EFFECT_WORK_64, 200);
    W16(f2 + EFFECT_WORK_66, 0);
    Update(f2);
    ASSERT_FALSE(Free(f2));
    EXPECT_EQ(R8(f2 + EFFECT_STATE), 0);
    EXPECT_EQ(S16At(f2 + EFFECT_VY), 0) << "it stops rising";
    EXPECT_EQ(S32At(f2 + EFFECT_Y), y0) << "where it was";
}
// A flying head that meets nothing moves its head to the next entry (24
// entries of 24 bytes, wrapping) and writes it from the head's position
// and rotation after its step, with the phase +69 as it was before this
// frame: y + (sin(phase x 16) >> 3), rotation x + (cos(phase x 16) >> 4),
// rotation y and z as they are; then the phase goes up by 8 (a byte).
TEST_F(EffectChainTest, AFlyingTrailHeadWritesAWavyPathFromItsPhase) {
    struct Case {
        uint8_t head, phase;
        int16_t pitch;
    };
    // Phases 8 and 200 give sines of opposite sign; 250 wraps past 255.
    for (const Case c : {Case{5, 8, 0}, Case{23, 200, 300}, Case{11, 250, -700}}) {
        ClearPool();
        Position(POSITION, CX, FLOOR - 600, CZ);
        Vector(VELOCITY, 40, 0, 0);
        Vector(ROTATION, c.pitch, 3072, 0);
        const uint32_t trail = Spawn({10, 0x12, 6, POSITION, VELOCITY, ROTATION});
        ASSERT_NE(trail, 0u);
        W8(trail + EFFECT_STATE, 1);
        W8(trail + EFFECT_DELAY, 0);
        W16(trail + EFFECT_LIFE, 100);
        W16(trail + EFFECT_ROLL, 55);
        W8(trail + EFFECT_WORK_68, c.head);
        W8(trail + EFFECT_WORK_69, c.phase);
        Update(trail);
        ASSERT_EQ(R8(trail + EFFECT_STATE), 1) << "still flying";
        const uint32_t k = (c.head + 1u) % 24u;
        EXPECT_EQ(R8(trail + EFFECT_WORK_68), k);
        EXPECT_EQ(R8(trail + EFFECT_WORK_69), uint8_t(c.phase + 8)) << int(c.phase);
        const uint32_t entry = R32(trail + EFFECT_WORK_64) + 24 * k;
        const int32_t wave = c.phase * 16;
        EXPECT_EQ(S32At(entry), S32At(trail + EFFECT_X));
        EXPECT_EQ(S32At(entry + 4), S32At(trail + EFFECT_Y) + (Sin(wave) >> 3)) << int(c.phase);
        EXPECT_EQ(S32At(entry + 8), S32At(trail + EFFECT_Z));
        EXPECT_EQ(S16At(entry + 16), int16_t(S16At(trail + EFFECT_PITCH) + (Cos(wave) >> 4))) << int(c.phase);
        EXPECT_EQ(S16At(entry + 18), S16At(trail + EFFECT_HEADING));
        EXPECT_EQ(S16At(entry + 20), S16At(trail + EFFECT_ROLL));
    }
}

// A thrown flame tests its next point with radius 140: a wall block of
// reach w in its cell is met when the point's u across it is at most w +
// 140 (the shape's scale 4096 keeps the radius as it is). Met (and the
// flame's own point clear of it) it counts as a wall: vx and vz := 0. One
// unit further off it flies on.
TEST_F(EffectChainTest, AThrownBurstFlameMeetsAWallWithinItsRadius140) {
    tools::CollisionShape flat, near;
    flat.ops = {tools::FlatFloor(0)};
    near.ops = {tools::FlatFloor(0), tools::WallBlock(500, 0, -4096, 0)};
    WriteBytes(COLLISION_PROGRAM, tools::BuildCollisionTable({flat, near}));
    W8(MapCellAddr(TX, TX) + LAYER_SHAPE, 1);
    for (const int32_t u : {640, 641}) {
        ClearPool();
        const int32_t x0 = TX * 2048 + u + 100;
        const uint32_t flame = Live(1, 0x14, 8, x0, FLOOR - 1500, CZ, -100, 0, 30);
        W8(flame + EFFECT_WORK_64, 200);
        W16(flame + EFFECT_WORK_66, 0);
        Update(flame);
        ASSERT_EQ(R8(flame + EFFECT_STATE), 0) << u;
        EXPECT_EQ(S32At(flame + EFFECT_X), x0 - 100) << u;
        EXPECT_EQ(S16At(flame + EFFECT_VX), u <= 500 + 140 ? 0 : -100) << u;
        EXPECT_EQ(S16At(flame + EFFECT_VZ), u <= 500 + 140 ? 0 : 30) << u;
    }
}
}  // namespace
