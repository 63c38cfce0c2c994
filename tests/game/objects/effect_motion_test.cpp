// Effect motion: the contact test's delay and its masks by hit class, the
// straight mover with the midpoint test that stops a fast effect at a thin
// wall, the step back, steering under the speed cap, homing on the player
// and on an enemy, seeking a point, and the vertices of an effect's model.
#include "game/objects/effect_motion.h"

#include <cmath>

#include "game/core/body_collision.h"
#include "game/core/game_math.h"
#include "game/core/map_grid.h"
#include "game/player/player_damage.h"
#include "game/render/model_packs.h"
#include "tests/game/objects/effect_fixture.h"
#include "tools/lib/model_pack_writer.h"
#include "tools/lib/tmd_writer.h"

using namespace effect_test;

namespace {

constexpr int32_t EX = 30 * 2048 + 1024, EY = -728, EZ = 30 * 2048 + 1024;
constexpr uint32_t DIRECTION = 0x80110080;
constexpr uint32_t PACK = 0x80120000;

struct EffectMotionTest : EffectFixture {
    void Footprint(int32_t x, int32_t z) { Core_Call(ram, cpu, MarkFootprint, {uint32_t(x), uint32_t(z), 800, 1}); }
    uint32_t Test(uint32_t point, uint32_t radius, uint32_t height) {
        return Core_Call(ram, cpu, EffectContactTest, {point, radius, height});
    }
    uint32_t CallWithArgs(HostFunction fn, std::initializer_list<uint32_t> args) { return Core_Call(ram, cpu, fn, args); }
    int32_t Pos(uint32_t e, uint32_t axis) const { return S32At(e + EFFECT_X + 4 * axis); }
    int32_t Vel(uint32_t e, uint32_t axis) const { return S16At(e + EFFECT_VX + 2 * axis); }
};

TEST_F(EffectMotionTest, TheDelayCountsTestsAndTheHitClassChoosesTheBodies) {
    // The player and an enemy stand at the tested point.
    Type(0);
    Enemy(3, 0, EX, EY + 200, EZ);
    Footprint(EX, EZ);
    PlacePlayer(EX, EY + 200, EZ);
    Position(POINT, EX, EY, EZ);
    W32(COLLISION_CONTACT_FLAGS, 0xDEAD);
    const uint32_t e = Live(0, 0x01, 1, EX, EY, EZ);
    MakeCurrent(e);
    W8(e + EFFECT_DELAY, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Test(POINT, 100, 400), 0u) << "test " << i;
        EXPECT_EQ(R8(e + EFFECT_DELAY), 2 - i);
    }
    EXPECT_EQ(R32(COLLISION_CONTACT_FLAGS), 0xDEADu) << "nothing was tested";
    EXPECT_EQ(Test(POINT, 100, 400), CONTACT_PLAYER);
    struct Case {
        uint8_t flags;
        uint32_t contact;
        bool tested;
    };
    const Case cases[] = {
        {0x01, CONTACT_PLAYER, true},
        {0x12, CONTACT_ENEMY, true},
        {0x03, CONTACT_ENEMY | CONTACT_PLAYER, true},
        {0x04, 0, true},
        {0x00, 1, false},
        {0x05, 4, false},
        {0x16, 4, false},
        {0x07, 4, false},
    };
    for (const Case& c : cases) {
        W8(e + EFFECT_KIND, c.flags);
        W32(COLLISION_CONTACT_FLAGS, 0xDEAD);
        EXPECT_EQ(Test(POINT, 100, 400), c.contact) << int(c.flags);
        EXPECT_EQ(R32(COLLISION_CONTACT_FLAGS) != 0xDEADu, c.tested) << int(c.flags);
        if (c.contact & CONTACT_ENEMY) {
            EXPECT_EQ(S32At(COLLISION_ENEMY), 3);
        }
    }
}

TEST_F(EffectMotionTest, AStraightStepMovesSpinsAndTakesTheLayerOfTheTest) {
    // Hit class 0: no test, so the layer word stays as set here.
    const uint32_t e = Live(0, 0x00, 1, EX, EY, EZ, 300, -40, -500);
    MakeCurrent(e);
    W16(e + EFFECT_ROLL, 100);
    W16(COLLISION_LAYER_OFFSET, 5);
    EXPECT_EQ(CallWithArgs(MoveEffectStraight, {200, 400, 250}), 1u);
    EXPECT_EQ(Pos(e, 0), EX + 300);
    EXPECT_EQ(Pos(e, 1), EY - 40);
    EXPECT_EQ(Pos(e, 2), EZ - 500);
    EXPECT_EQ(R16(e + EFFECT_ROLL), (100 - 250) & 0xFFF);
    EXPECT_EQ(R8(e + EFFECT_LAYER_MASK), 2);
    W16(COLLISION_LAYER_OFFSET, 0);
    CallWithArgs(MoveEffectStraight, {200, 400, uint32_t(-4000)});
    EXPECT_EQ(R8(e + EFFECT_LAYER_MASK), 1);
    EXPECT_EQ(R16(e + EFFECT_ROLL), (100 - 250 + 4000) & 0xFFF);
    EXPECT_EQ(Pos(e, 0), EX + 600);
}

TEST_F(EffectMotionTest, AFastEffectIsStoppedAtAThinWallByItsMidpoint) {
    // A wall tile at column 32: x 65536-67583. A step of 3000 from 700
    // before it ends 252 past it.
    Wall(32, 30);
    const int32_t x0 = 32 * 2048 - 700;
    for (uint8_t substep : {0, 1}) {
        const uint32_t e = Live(0, 0x04, 1, x0, EY, EZ, 3000, 2, -3);
        W8(e + EFFECT_SUBSTEP, substep);
        MakeCurrent(e);
        Vector(EFFECT_HALF_STEP, 7, 7, 7);
        const uint32_t r = CallWithArgs(MoveEffectStraight, {100, 400, 0});
        EXPECT_EQ(Pos(e, 0), x0 + 3000);
        if (substep == 0) {
            EXPECT_EQ(r & 15, 0u) << "without the midpoint it flies through";
            EXPECT_EQ(S16At(EFFECT_HALF_STEP), 7) << "only the midpoint movers keep a half step";
            continue;
        }
        EXPECT_NE(r & 15, 0u) << "the midpoint is inside the wall";
        // The half step became the whole step: backing off takes the effect
        // back before the wall.
        EXPECT_EQ(S16At(EFFECT_HALF_STEP), 3000);
        EXPECT_EQ(S16At(EFFECT_HALF_STEP + 2), 2);
        EXPECT_EQ(S16At(EFFECT_HALF_STEP + 4), -3);
        Call(BackOffEffect);
        EXPECT_EQ(Pos(e, 0), x0 - 3000);
        EXPECT_EQ(Pos(e, 1), EY - 2);
        EXPECT_EQ(Pos(e, 2), EZ + 3);
    }
    // Clear of the wall: the half step is half the velocity.
    const uint32_t e = Live(0, 0x04, 1, 20 * 2048, EY, EZ, 1001, -3, 5);
    W8(e + EFFECT_SUBSTEP, 1);
    MakeCurrent(e);
    EXPECT_EQ(CallWithArgs(MoveEffectStraight, {100, 400, 0}) & 15, 0u);
    EXPECT_EQ(S16At(EFFECT_HALF_STEP), 500);
    EXPECT_EQ(S16At(EFFECT_HALF_STEP + 2), -2);
    EXPECT_EQ(S16At(EFFECT_HALF_STEP + 4), 2);
    Call(BackOffEffect);
    EXPECT_EQ(Pos(e, 0), 20 * 2048 + 1001 - 500 - 1001);
    // Without the flag it backs off two steps.
    W8(e + EFFECT_SUBSTEP, 0);
    Call(BackOffEffect);
    EXPECT_EQ(Pos(e, 0), 20 * 2048 - 500 - 2002);
    EXPECT_EQ(Pos(e, 1), EY - 3 + 2 + 3 + 6);
}

TEST_F(EffectMotionTest, SteeringAddsTheThrustAndCapsTheSpeed) {
    Wall(30, 30);
    const uint32_t e = Live(0, 0x04, 1, EX, EY, EZ, 0, 0, 0);
    MakeCurrent(e);
    Vector(DIRECTION, 4096, 0, 0);
    // Inside the wall, but height -1 tests nothing.
    EXPECT_EQ(CallWithArgs(SteerEffect, {2048, 1000, 100, uint32_t(-1), DIRECTION}), 0u);
    EXPECT_EQ(S16At(DIRECTION), 2048) << "the direction is scaled in place";
    EXPECT_EQ(Vel(e, 0), 1000) << "2048 capped at 1000";
    EXPECT_EQ(Pos(e, 0), EX + 1000);
    // Below the cap nothing is cut; a test in the wall gives -1.
    Live(0, 0x04, 1, EX, EY, EZ, 30, 40, 0);
    Vector(DIRECTION, 0, 0, 4096);
    EXPECT_EQ(CallWithArgs(SteerEffect, {100, 1000, 100, 400, DIRECTION}), uint32_t(-1));
    EXPECT_EQ(Vel(e, 2), 100);
    EXPECT_EQ(Vel(e, 0), 30);
    // The cap keeps the direction: (600, 800) at cap 500 is about (300,
    // 400), each component times the cap over the game's distance.
    Live(0, 0x04, 1, 10 * 2048, EY, EZ, 600, 0, 800);
    Vector(DIRECTION, 0, 0, 0);
    EXPECT_EQ(CallWithArgs(SteerEffect, {4096, 500, 100, 400, DIRECTION}), 0u);
    const int32_t s = Math_Distance3D(600, 0, 800);
    EXPECT_EQ(Vel(e, 0), 600 * 500 / s);
    EXPECT_EQ(Vel(e, 2), 800 * 500 / s);
    EXPECT_NEAR(Vel(e, 0), 300, 3);
    EXPECT_EQ(Pos(e, 2), EZ + Vel(e, 2));
}

TEST_F(EffectMotionTest, AnEnemysEffectHomesOnThePlayerInRange) {
    // The player 10000 east (+x), the target 1600 above the feet: level.
    PlacePlayer(EX + 10000, EY + 1600, EZ);
    const uint32_t e = Live(0, 0x01, 12, EX, EY, EZ, 0, 0, 0);
    MakeCurrent(e);
    // Heading 0 faces +z; east is 3072, reached the short way through 4095.
    EXPECT_EQ(CallWithArgs(HomeEffect, {100000, 100, 300, 100, uint32_t(-1), 5000, 700, 2048}), 0u);
    EXPECT_EQ(R16(e + EFFECT_HEADING) & 0xFFF, 4096 - 300);
    EXPECT_EQ(R16(e + EFFECT_PITCH) & 0xFFF, 0);
    // The push along the new heading, thrust 100 (the player is beyond the
    // near range): about 100 units.
    const double speed = std::hypot(Vel(e, 0), Vel(e, 2));
    EXPECT_NEAR(speed, 100, 2);
    EXPECT_GT(Vel(e, 0), 0) << "turned toward the east";
    // Within the near range the near thrust pushes.
    Live(0, 0x01, 12, EX, EY, EZ, 0, 0, 0);
    CallWithArgs(HomeEffect, {100000, 100, 300, 100, uint32_t(-1), 20000, 700, 2048});
    EXPECT_NEAR(std::hypot(Vel(e, 0), Vel(e, 2)), 700, 3);
    // Beyond 24000 nothing is seen: no turn, straight on.
    PlacePlayer(EX + 30000, EY + 1600, EZ);
    Live(0, 0x01, 12, EX, EY, EZ, 0, 0, 0);
    W16(e + EFFECT_HEADING, 1000);
    CallWithArgs(HomeEffect, {100000, 100, 300, 100, uint32_t(-1), 50000, 700, 2048});
    EXPECT_EQ(R16(e + EFFECT_HEADING), 1000);
    // Direction (-sin, cos) of 1000 by 100.
    EXPECT_NEAR(Vel(e, 0), -100 * std::sin(1000 * M_PI / 2048), 2);
    EXPECT_NEAR(Vel(e, 2), 100 * std::cos(1000 * M_PI / 2048), 2);
}

TEST_F(EffectMotionTest, APlayersEffectHomesOnTheEnemyInFront) {
    // The enemy 8000 ahead (+z) and 3000 west of the line, its middle at the
    // effect's height; the player's effect looks along +z.
    Type(0);
    Enemy(5, 0, EX + 3000, EY + 600, EZ + 8000);
    const uint32_t e = Live(0, 0x12, 12, EX, EY, EZ, 0, 0, 0);
    MakeCurrent(e);
    const int32_t yaw = int32_t(std::lround(std::atan2(-3000.0, 8000.0) * 2048 / M_PI)) & 0xFFF;
    ASSERT_GT(yaw, 2048) << "to the east of +z, the yaw runs down from 4096";
    // A deviation of 512 lets it in (the angle is about 250 off).
    CallWithArgs(HomeEffect, {100000, 100, 64, 100, uint32_t(-1), 0, 700, 512});
    EXPECT_EQ(R16(e + EFFECT_HEADING) & 0xFFF, 4096 - 64) << "a step of 64 toward it";
    EXPECT_EQ(R16(e + EFFECT_PITCH) & 0xFFF, 0);
    // A deviation of 100 does not: no target, no turn.
    Live(0, 0x12, 12, EX, EY, EZ, 0, 0, 0);
    CallWithArgs(HomeEffect, {100000, 100, 64, 100, uint32_t(-1), 0, 700, 100});
    EXPECT_EQ(R16(e + EFFECT_HEADING), 0);
    EXPECT_EQ(Vel(e, 2), 100);
}

TEST_F(EffectMotionTest, SeekingAPointBrakesNearItAndStopsOnArrival) {
    Position(POINT, EX + 3000, EY, EZ - 4000);
    const uint32_t e = Live(0, 0x04, 1, EX, EY, EZ, 400, 0, 0);
    MakeCurrent(e);
    // Arrived: nothing moves.
    EXPECT_EQ(CallWithArgs(SeekEffectPoint, {POINT, 1000, 100, 0, 5000, 100, uint32_t(-1)}), uint32_t(-2));
    EXPECT_EQ(Pos(e, 0), EX);
    EXPECT_EQ(Vel(e, 0), 400);
    // Beyond the brake distance: the velocity plus the unit direction (about
    // (0.6, 0, -0.8) of the game's distance) times the thrust.
    const int32_t s = Math_Distance3D(3000, 0, -4000);
    ASSERT_NEAR(s, 5000, 64);
    const int32_t ux = 3000 * 4096 / s, uz = -4000 * 4096 / s;
    EXPECT_EQ(CallWithArgs(SeekEffectPoint, {POINT, 10000, 1000, 4000, 0, 100, uint32_t(-1)}), 0u);
    EXPECT_EQ(Vel(e, 0), 400 + (ux * 1000 >> 12));
    EXPECT_EQ(Vel(e, 2), uz * 1000 >> 12);
    EXPECT_EQ(Pos(e, 0), EX + Vel(e, 0));
    // Within the brake distance the velocity first loses a quarter.
    Live(0, 0x04, 1, EX, EY, EZ, 400, 0, 0);
    CallWithArgs(SeekEffectPoint, {POINT, 10000, 1000, 6000, 0, 100, uint32_t(-1)});
    EXPECT_EQ(Vel(e, 0), 300 + (ux * 1000 >> 12));
    // A point at distance 0 with arrival 0 counts as arrived.
    Live(0, 0x04, 1, EX, EY, EZ, 400, 0, 0);
    Position(POINT, EX, EY, EZ);
    EXPECT_EQ(CallWithArgs(SeekEffectPoint, {POINT, 10000, 1000, 6000, 0, 100, uint32_t(-1)}), uint32_t(-2));
}

TEST_F(EffectMotionTest, TheVerticesOfTheEffectsModelTurnWithItAndSitAtItsPosition) {
    // Model 7 in pack slot 47: one static object whose vertex 1 is (400, 0, 0).
    WriteBytes(PACK, tools::BuildStaticPack({TriangleModel({{0, 0, 0}, {400, 0, 0}, {0, -200, 0}})}));
    W32(ModelPackEntry(EFFECT_MODEL_PACK_BASE + 7), PACK);
    const uint32_t e = Live(0, 0x04, 1, EX, EY, EZ);
    W8(e + EFFECT_MODEL, 7);
    W8(e + EFFECT_MODEL_OBJECT, 128);
    Vector(DIRECTION, 8192, 4096, 4096);  // the scale: x doubled
    const uint32_t out = POINT + 0x40;
    // Heading 1024 (stored; the model turns by 1024 + 2048): the x axis
    // turned a quarter about y twice over; the result checked against a
    // rotation of (800, 0, 0) by 3072 about y.
    W16(e + EFFECT_HEADING, 1024);
    CallWithArgs(GetEffectVertexOffset, {e, 1, out, DIRECTION});
    const double a = 3072 * M_PI / 2048;
    // Rotation about y: x' = x cos a + z sin a, z' = -x sin a + z cos a.
    EXPECT_NEAR(S32At(out), 800 * std::cos(a), 2);
    EXPECT_NEAR(S32At(out + 4), 0, 2);
    EXPECT_NEAR(std::abs(S32At(out + 8)), 800, 2) << "a quarter turn puts it on the z axis";
    const int32_t ox = S32At(out), oz = S32At(out + 8);
    CallWithArgs(GetEffectVertexPosition, {e, 1, out, DIRECTION});
    EXPECT_EQ(S32At(out), EX + ox);
    EXPECT_EQ(S32At(out + 4), EY);
    EXPECT_EQ(S32At(out + 8), EZ + oz);
    // Without the pack the vertex is the origin: the offset 0, the position
    // the effect's.
    W32(ModelPackEntry(EFFECT_MODEL_PACK_BASE + 7), 0);
    CallWithArgs(GetEffectVertexPosition, {e, 1, out, DIRECTION});
    EXPECT_EQ(S32At(out), EX);
    EXPECT_EQ(S32At(out + 4), EY);
    EXPECT_EQ(S32At(out + 8), EZ);
}


// The target of an enemy's effect is the player's x, y - 1600 and z: with a
// turn step of half a turn the heading lands on the angle toward it, the
// player off both axes.
TEST_F(EffectMotionTest, AnEnemysEffectTurnsOntoThePlayersWholePosition) {
    for (const int32_t dz : {7000, -5000}) {
        PlacePlayer(EX + 6000, EY + 1600, EZ + dz);
        const uint32_t e = Live(0, 0x01, 12, EX, EY, EZ, 0, 0, 0);
        MakeCurrent(e);
        CallWithArgs(HomeEffect, {100000, 100, 2048, 100, uint32_t(-1), 0, 700, 2048});
        CallWithArgs(AnglesFromVector, {6000, 0, uint32_t(dz), POINT});
        EXPECT_EQ(R16(e + EFFECT_PITCH) & 0xFFF, R16(POINT) & 0xFFF) << dz;
        EXPECT_EQ(R16(e + EFFECT_HEADING) & 0xFFF, R16(POINT + 2) & 0xFFF) << dz;
    }
}

// The near thrust pushes when the target's distance is from 0 to the near
// range, both ends included; beyond it the thrust.
TEST_F(EffectMotionTest, TheNearThrustPushesFromDistance0ToTheNearRangeInclusive) {
    Position(POINT, EX, EY, EZ);
    for (const int32_t away : {0, 9000}) {
        PlacePlayer(EX + away, EY + 1600, EZ);
        const int32_t d = int32_t(CallWithArgs(TestPlayerInArc, {POINT, 0, 24000, 4096}));
        ASSERT_GE(d, 0) << away;
        for (const int32_t range : {d, d - 1}) {
            const uint32_t e = Live(0, 0x01, 12, EX, EY, EZ, 0, 0, 0);
            MakeCurrent(e);
            CallWithArgs(HomeEffect, {100000, 100, 300, 100, uint32_t(-1), uint32_t(range), 700, 2048});
            const double speed = std::hypot(std::hypot(Vel(e, 0), Vel(e, 1)), Vel(e, 2));
            EXPECT_NEAR(speed, range >= d ? 700 : 100, 4) << "distance " << d << " near range " << range;
        }
    }
}

// Seeking brakes when the point's distance is at most the brake distance
// (exactly at it too).
TEST_F(EffectMotionTest, SeekingBrakesAtExactlyTheBrakeDistance) {
    Position(POINT, EX + 3000, EY, EZ - 4000);
    const int32_t s = Math_Distance3D(3000, 0, -4000);
    const int32_t ux = 3000 * 4096 / s;
    for (const int32_t brake : {s, s - 1}) {
        const uint32_t e = Live(0, 0x04, 1, EX, EY, EZ, 400, 0, 0);
        MakeCurrent(e);
        CallWithArgs(SeekEffectPoint, {POINT, 10000, 1000, uint32_t(brake), 0, 100, uint32_t(-1)});
        EXPECT_EQ(Vel(e, 0), (brake >= s ? 300 : 400) + (ux * 1000 >> 12)) << brake;
    }
}

// The contact test is MoveWithCollision at y + ((height >> 1) & 0x7FF)
// (the shift unsigned): the same answers over heights above and below
// the floor, for heights whose half passes 0x7FF and the flat height word.
TEST_F(EffectMotionTest, TheContactTestLooksHalfTheHeightDown) {
    const uint32_t e = Live(0, 0x04, 1, EX, EY, EZ);
    MakeCurrent(e);
    int changes = 0;
    for (const uint32_t h : {400u, 1000u, 3000u, 4094u, 4096u, 0x80000000u}) {
        uint32_t last = 0;
        for (int32_t y = EY - 2600; y <= EY + 200; y += 5) {
            Position(POINT, EX, y, EZ);
            const uint32_t got = Test(POINT, 100, h);
            const uint32_t want = CallWithArgs(MoveWithCollision, {uint32_t(EX), uint32_t(y + int32_t((h >> 1) & 0x7FF)),
                                                                   uint32_t(EZ), 100, h, 1});
            EXPECT_EQ(got, want) << "height " << h << " y " << y;
            if (y != EY - 2600 && got != last) ++changes;
            last = got;
        }
    }
    EXPECT_GE(changes, 3) << "the sweeps meet the floor";
}
}  // namespace
