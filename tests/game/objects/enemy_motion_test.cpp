// Enemy motion: the horizontal move with its slides, climbs and drops,
// bodies in the way, braking and acceleration, turning and steering, the
// velocity move's bounce, flight, the flying animations, the jump, and the
// vertical motion that climbs, falls, lands on the player and flies arcs.
#include "game/objects/enemy_motion.h"

#include <cmath>

#include "console/geometry/fixed_math.h"
#include "game/core/body_collision.h"
#include "game/objects/enemy_actions.h"
#include "tests/game/objects/enemy_fixture.h"

using namespace enemy_test;

namespace {

// The enemy in tile (24, 24), 500 short of its east edge.
constexpr int32_t EX = 25 * 2048 - 500, EZ = 24 * 2048 + 1024;
constexpr uint32_t STEP = 0x80110000;  // a step vector {s16 x, y, z}

struct EnemyMotionTest : EnemyFixture {
    uint32_t s = 0;
    void SetUp() override {
        EnemyFixture::SetUp();
        Type(0);
        W8(EnemyTypeAddr(0) + ENEMY_TYPE_LANDING_DAMAGE, 10);
        s = Enemy(7, 0, EX, FLOOR_Y, EZ);
        SetCurrent(s, 7);
    }
    void Shape(uint32_t tx, uint32_t tz, uint8_t shape) { W8(MapCellAddr(tx, tz) + LAYER_SHAPE, shape); }
    uint32_t Move(int32_t dx, int32_t dz, uint32_t options) {
        W16(STEP, uint16_t(dx));
        W16(STEP + 2, 0x7777);
        W16(STEP + 4, uint16_t(dz));
        return CallWith(MoveEnemyHorizontally, {STEP, options});
    }
    int32_t X() const { return S32Of(s + ENEMY_X); }
    int32_t Y() const { return S32Of(s + ENEMY_Y); }
    int32_t Z() const { return S32Of(s + ENEMY_Z); }
    void At(int32_t x, int32_t y, int32_t z) {
        W32(s + ENEMY_X, U(x));
        W32(s + ENEMY_Y, U(y));
        W32(s + ENEMY_Z, U(z));
    }
    void Footprint(int32_t x, int32_t z) { Core_Call(ram, cpu, MarkFootprint, {U(x), U(z), 800, 1}); }
};

TEST_F(EnemyMotionTest, StepsThatAreFreeBlockedOrSlid) {
    // A zero step does nothing, whatever the options.
    Shape(25, 24, SHAPE_WALL);
    W32(COLLISION_CONTACT_FLAGS, 0xDEAD);
    EXPECT_EQ(Move(0, 0, 0x3F), 0u);
    EXPECT_EQ(R32(COLLISION_CONTACT_FLAGS), 0xDEADu) << "not even tested";
    // A free step.
    EXPECT_EQ(Move(-300, 200, 0), 0u);
    EXPECT_EQ(X(), EX - 300);
    EXPECT_EQ(Z(), EZ + 200);
    At(EX, FLOOR_Y, EZ);
    // Into the wall (a floor 4096 up): without slide options it stays.
    const uint32_t wall = Move(600, 200, 0);
    EXPECT_EQ(wall, CONTACT_WALL | CONTACT_CLIMB);
    EXPECT_EQ(X(), EX);
    EXPECT_EQ(Z(), EZ);
    // Sliding: the x part is dropped, z keeps its own part, or with 0x01
    // the whole length (its sign from z).
    EXPECT_EQ(Move(600, 200, MOVE_SLIDE), wall);
    EXPECT_EQ(X(), EX);
    EXPECT_EQ(Z(), EZ + 200);
    At(EX, FLOOR_Y, EZ);
    EXPECT_EQ(Move(600, -200, MOVE_SLIDE_FULL | MOVE_WRITE_BACK), wall);
    const int32_t whole = Geo_SqrtInt(600 * 600 + 200 * 200);
    EXPECT_EQ(Z(), EZ - whole);
    EXPECT_EQ(int16_t(R16(STEP)), 0) << "the last step tried, written back";
    EXPECT_EQ(int16_t(R16(STEP + 4)), -whole);
    EXPECT_EQ(R16(STEP + 2), 0x7777) << "y is not touched";
    // Blocked on both axes: the split fails and the step ends as (0, 0).
    At(EX, FLOOR_Y, EZ);
    Shape(24, 25, SHAPE_WALL);
    Shape(25, 25, SHAPE_WALL);
    W32(s + ENEMY_Z, U(25 * 2048 - 500));
    EXPECT_NE(Move(600, 600, MOVE_SLIDE | MOVE_WRITE_BACK), 0u);
    EXPECT_EQ(X(), EX);
    EXPECT_EQ(Z(), 25 * 2048 - 500);
    EXPECT_EQ(R16(STEP), 0);
    EXPECT_EQ(R16(STEP + 4), 0);
}

// The axis slides in their order: z first (x dropped), then x (z dropped),
// each with its own part of the step, or with 0x01 the whole length signed
// as that axis's part, negative when the part is 0 or less.
TEST_F(EnemyMotionTest, AxisSlidesTryZThenXWithTheirOwnPartOrTheWholeLength) {
    struct Case {
        int32_t dx, dz;
        uint32_t options;
        bool wallEast;
        int32_t movedX, movedZ;
    };
    const int32_t l600 = Geo_SqrtInt(600 * 600), l200 = Geo_SqrtInt(200 * 200 + 600 * 600);
    const Case cases[] = {
        {600, 0, MOVE_SLIDE_FULL, true, 0, -l600},   // a z part of 0 slides the whole length north
        {600, 0, MOVE_SLIDE, true, 0, 0},             // its own z part: nothing
        {200, 600, MOVE_SLIDE, false, 200, 0},        // z blocked too: x alone, its own part
        {200, 600, MOVE_SLIDE_FULL, false, l200, 0},  // or the whole length
        {-200, 600, MOVE_SLIDE_FULL, false, -l200, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << c.dx << ", " << c.dz << " options " << c.options);
        Shape(25, 24, c.wallEast ? SHAPE_WALL : 0);
        Shape(24, 25, c.wallEast ? 0 : SHAPE_WALL);
        // Beside the east wall, or 500 short of the south one.
        const int32_t z0 = c.wallEast ? EZ : 25 * 2048 - 500;
        At(EX - (c.wallEast ? 0 : 1200), FLOOR_Y, z0);
        const int32_t x0 = X();
        EXPECT_NE(Move(c.dx, c.dz, c.options), 0u);
        EXPECT_EQ(X(), x0 + c.movedX);
        EXPECT_EQ(Z(), z0 + c.movedZ);
    }
}

TEST_F(EnemyMotionTest, ClimbsAndDropsAhead) {
    struct Case {
        uint8_t shape;
        uint32_t options;
        bool moved;
        uint32_t result;
    };
    // With a slide option the next tile's floor 800 above the feet is
    // stepped onto, 801 is not; without one, or with 0x10, nothing is
    // climbed. A drop of 1200 is walked off and reported with 0x20, refused
    // with 0x04; one of 1100 is no drop.
    const Case cases[] = {
        {SHAPE_STEP_800, MOVE_SLIDE, true, CONTACT_CLIMB},
        {SHAPE_STEP_800, 0, false, CONTACT_CLIMB},
        {SHAPE_STEP_801, MOVE_SLIDE, false, CONTACT_CLIMB},
        {SHAPE_STEP_800, MOVE_SLIDE | MOVE_NO_CLIMB, false, CONTACT_CLIMB},
        {SHAPE_DROP_1200, MOVE_REPORT_DROP, true, MOVE_DROP_AHEAD},
        {SHAPE_DROP_1200, MOVE_NO_DROP, false, MOVE_DROP_AHEAD},
        {SHAPE_DROP_1200, 0, true, 0},
        {SHAPE_DROP_1100, MOVE_NO_DROP | MOVE_REPORT_DROP, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.shape) << " options 0x" << std::hex << c.options);
        Shape(25, 24, c.shape);
        At(c.shape == SHAPE_DROP_1200 || c.shape == SHAPE_DROP_1100 ? EX - 300 : EX, FLOOR_Y, EZ);
        const int32_t x0 = X();
        // The drop is seen two radii ahead; the climb is a step into the tile.
        const int32_t dx = (c.shape == SHAPE_DROP_1200 || c.shape == SHAPE_DROP_1100) ? 100 : 600;
        EXPECT_EQ(Move(dx, 0, c.options) & ~CONTACT_WALL, c.result);
        EXPECT_EQ(X(), c.moved ? x0 + dx : x0);
        EXPECT_EQ(Y(), FLOOR_Y) << "the vertical motion lifts it later";
    }
    // In the air no drop is looked for.
    Shape(25, 24, SHAPE_DROP_1200);
    At(EX - 300, FLOOR_Y, EZ);
    W8(s + ENEMY_VERTICAL_STATE, ENEMY_FALLING);
    EXPECT_EQ(Move(100, 0, MOVE_NO_DROP), 0u);
    EXPECT_EQ(X(), EX - 200);
}

TEST_F(EnemyMotionTest, BodiesInTheWay) {
    // The player straight ahead: the step turns along its side, meets it
    // again and ends there.
    PlacePlayer(EX - 1000, FLOOR_Y, EZ);
    Footprint(EX - 1000, EZ);
    EXPECT_EQ(Move(-300, 0, MOVE_SLIDE), CONTACT_PLAYER);
    EXPECT_EQ(X(), EX);
    EXPECT_EQ(Z(), EZ);
    // Passing the player's side: half the step along the side away from it
    // (the body's place looked up afresh: the contact words hold the mirror
    // image of it before).
    PlacePlayer(EX - 1100, FLOOR_Y, EZ - 700);
    W32(CONTACT_BODY_X, U(EX - 1100));
    W32(CONTACT_BODY_Z, U(EZ + 700));
    EXPECT_EQ(Move(-300, 0, MOVE_SLIDE | MOVE_WRITE_BACK), CONTACT_PLAYER);
    const int32_t dx = int16_t(R16(STEP)), dz = int16_t(R16(STEP + 4));
    EXPECT_EQ(X(), EX + dx);
    EXPECT_EQ(Z(), EZ + dz);
    EXPECT_GT(dz, 100) << "away from the body";
    EXPECT_NEAR(std::hypot(dx, dz), 150, 4) << "half the length";
    // Without slide options the first contact ends it.
    At(EX, FLOOR_Y, EZ);
    EXPECT_EQ(Move(-300, 0, 0), CONTACT_PLAYER);
    EXPECT_EQ(X(), EX);
    // A step straight away from a body it still touches: (m - b) & 0xFFF is
    // 2048, which takes the side b + 1024 (here heading 2048, -z): the last
    // step tried is (0, -50), half of 100.
    PlacePlayer(EX - 300, FLOOR_Y, EZ);
    Footprint(EX - 300, EZ);
    EXPECT_NE(Move(100, 0, MOVE_SLIDE | MOVE_WRITE_BACK) & CONTACT_PLAYER, 0u);
    EXPECT_EQ(int16_t(R16(STEP)), 0);
    EXPECT_EQ(int16_t(R16(STEP + 4)), -50);
}

TEST_F(EnemyMotionTest, TurningAndSteering) {
    struct Case {
        int16_t heading, target, speed, max, acc;
        int16_t headingAfter, speedAfter;
    };
    const Case cases[] = {
        {1000, 1000, 55, 100, 30, 1000, 0},
        {1000, 5096, 55, 100, 30, 1000, 0},   // the same heading a turn on
        {0, 1000, 0, 100, 30, 30, 30},
        {0, 1000, 90, 100, 30, 100, 100},
        {990, 1000, 50, 100, 30, 1000, 80},   // no overshoot; the speed stays
        {1000, 900, 0, 100, 30, 970, -30},
        {4090, 10, 0, 100, 30, 10, 30},       // across 0, the short way
        {10, 4090, 0, 100, 30, 4090, -30},    // the other way, ending on it
        {0, 2048, 0, 100, 30, 30, 30},        // half a turn: the positive way
        {0, 1000, -60, 100, 30, -30, -30},    // still swinging the other way
        // Passing the target from exactly half a turn away ends on it, either
        // way; a step that leaves it exactly half a turn behind has not passed.
        {0, 2048, 2080, 2100, 30, 2048, 2100},
        {0, 2048, -2100, 2100, 30, 2048, -2070},
        {0, 100, 2118, 3000, 30, 2148, 2148},
        {0, -100, -2118, 3000, 30, -2148, -2148},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.heading << " -> " << c.target << " at " << c.speed);
        W16(s + ENEMY_HEADING, uint16_t(c.heading));
        W16(s + ENEMY_TURN_SPEED, uint16_t(c.speed));
        CallWith(TurnEnemyToward, {s, U(c.target), U(c.max), U(c.acc)});
        EXPECT_EQ(S16Of(s + ENEMY_HEADING), c.headingAfter);
        EXPECT_EQ(S16Of(s + ENEMY_TURN_SPEED), c.speedAfter);
    }

    // Accelerating along a heading: the target (dx, dz) x v >> 11 and the step
    // (dx, dz) x a >> 11 with (dx, dz) = (-sin h, cos h) x 4096, each part
    // moved toward its target by the size of its step without passing it (a
    // step of 0 leaves it).
    struct Push {
        int16_t heading, vx, vz;
        int16_t vxAfter, vzAfter;
    };
    for (const Push& p : {Push{1024, 0, 0, -40, 0}, Push{3072, 0, 0, 40, 0}, Push{1024, -90, 7, -100, 7},
                          Push{2048, 0, 0, 0, -40}}) {
        At(EX, FLOOR_Y, EZ);
        W16(s + ENEMY_VX, uint16_t(p.vx));
        W16(s + ENEMY_VZ, uint16_t(p.vz));
        CallWith(AccelerateEnemy, {U(p.heading), 50, 20, 0});
        EXPECT_EQ(S16Of(s + ENEMY_VX), p.vxAfter) << "heading " << p.heading;
        EXPECT_EQ(S16Of(s + ENEMY_VZ), p.vzAfter) << "heading " << p.heading;
    }
    At(EX, FLOOR_Y, EZ);
    W16(s + ENEMY_VX, 0);
    W16(s + ENEMY_VZ, 0);

    // Steering toward a point: the heading toward it comes back; with no
    // previous heading there is no arrival, even on the point.
    W16(s + ENEMY_HEADING, 0);
    W16(s + ENEMY_TURN_SPEED, 0);
    auto steer = [&](int32_t x, int32_t z, int32_t previous) {
        return int32_t(CallWith(SteerEnemyToPoint, {U(x), U(z), 50, 100, U(previous), 20, 30, 0}));
    };
    EXPECT_EQ(steer(EX, EZ + 5000, -1), 0);
    EXPECT_EQ(S16Of(s + ENEMY_VX), 0);
    EXPECT_EQ(S16Of(s + ENEMY_VZ), 40) << "accelerated by 2 x 20 toward 2 x 50";
    EXPECT_EQ(Z(), EZ + 40);
    EXPECT_EQ(steer(X() + 100, Z() + 100, -1), 3584);
    // Near the point, a heading that swung by more than 800: arrived, and
    // nothing is steered.
    const int16_t heading = S16Of(s + ENEMY_HEADING);
    const int32_t x0 = X(), z0 = Z();
    EXPECT_EQ(steer(x0 + 100, z0 + 100, 2048), -1);
    EXPECT_EQ(S16Of(s + ENEMY_HEADING), heading);
    EXPECT_EQ(X(), x0);
    EXPECT_EQ(steer(x0 + 100, z0 + 100, 3584 - 800), 3584) << "a swing of 800 is not yet passing";
    const int32_t x1 = X(), z1 = Z();
    EXPECT_EQ(steer(x1 + 300, z1 + 300, 2048), -1);
    EXPECT_NE(steer(x1 + 300, z1 + 301, 2048), -1) << "601 away is not near";
    // The window's ends: the point at 3584, swings of 801 and 3295 from the
    // previous heading have passed it, 3296 has not.
    struct Swing {
        int32_t previous;
        int32_t result;
    };
    for (const Swing& w : {Swing{3584 - 801, -1}, Swing{3584 - 3295, -1}, Swing{3584 - 3296, 3584}}) {
        EXPECT_EQ(steer(X() + 100, Z() + 100, w.previous), w.result) << "swing " << ((3584 - w.previous) & 0xFFF);
    }
}

// Each steering routine turns first (TurnEnemyToward with its limit and
// turn acceleration) and then moves along the new heading: from heading 0
// toward 1024 with a turn acceleration of 30, the heading is 30.
TEST_F(EnemyMotionTest, SteeringTurnsTowardItsTargetFirst) {
    auto fresh = [&] {
        At(EX - 3000, FLOOR_Y - 2000, EZ);
        W16(s + ENEMY_HEADING, 0);
        W16(s + ENEMY_TURN_SPEED, 0);
        W16(s + ENEMY_VX, 0);
        W16(s + ENEMY_VZ, 0);
    };
    fresh();
    CallWith(SteerEnemy, {1024, 50, 100, 20, 30, 0});
    EXPECT_EQ(S16Of(s + ENEMY_HEADING), 30);
    EXPECT_EQ(S16Of(s + ENEMY_TURN_SPEED), 30);
    EXPECT_LT(S16Of(s + ENEMY_VX), 0) << "along heading 30";
    fresh();
    // The point straight along heading 1024 (-x).
    EXPECT_EQ(int32_t(CallWith(SteerEnemyToPoint, {U(EX - 8000), U(EZ), 50, 100, U(-1), 20, 30, 0})), 1024);
    EXPECT_EQ(S16Of(s + ENEMY_HEADING), 30);
    fresh();
    const uint32_t angles = 0x80110050;
    W16(angles, 0);
    W16(angles + 2, 1024);
    W16(angles + 4, 0);
    CallWith(SteerFlyingEnemy, {angles, 50, 100, 20, 30, 0});
    EXPECT_EQ(S16Of(s + ENEMY_HEADING), 30);
}

TEST_F(EnemyMotionTest, AccelerationBrakingAndBounces) {
    // Heading 0 is +z; toward twice the speed by twice the acceleration.
    for (int32_t want : {60, 120, 180, 200, 200}) {
        CallWith(AccelerateEnemy, {0, 100, 30, 0});
        EXPECT_EQ(S16Of(s + ENEMY_VZ), want);
        EXPECT_EQ(S16Of(s + ENEMY_VX), 0);
    }
    EXPECT_EQ(Z(), EZ + 60 + 120 + 180 + 200 + 200);
    // Friction lowers the speed by twice it, along the velocity.
    At(EX - 2000, FLOOR_Y, EZ);
    W16(s + ENEMY_VX, uint16_t(-300));
    W16(s + ENEMY_VZ, 400);
    CallWith(SlideEnemy, {25, 0});
    const int32_t speed = Geo_SqrtInt(300 * 300 + 400 * 400);
    const int32_t vx = -300 + 300 * 25 * 2 / speed, vz = 400 - 400 * 25 * 2 / speed;
    EXPECT_EQ(S16Of(s + ENEMY_VX), vx);
    EXPECT_EQ(S16Of(s + ENEMY_VZ), vz);
    EXPECT_EQ(X(), EX - 2000 + vx);
    // Never past 0.
    W16(s + ENEMY_VX, 3);
    W16(s + ENEMY_VZ, 0);
    CallWith(SlideEnemy, {100, 0});
    EXPECT_EQ(S16Of(s + ENEMY_VX), 0);
    // A standing enemy with no speed is not moved at all.
    W32(COLLISION_CONTACT_FLAGS, 0xBEEF);
    cpu[V0] = 0x1234;
    EXPECT_EQ(CallWith(SlideEnemy, {10, 0x3F}), 0u);
    EXPECT_EQ(R32(COLLISION_CONTACT_FLAGS), 0xBEEFu);
    // In the air there is no friction.
    W8(s + ENEMY_VERTICAL_STATE, ENEMY_FALLING);
    W16(s + ENEMY_VX, 100);
    CallWith(SlideEnemy, {10, 0});
    EXPECT_EQ(S16Of(s + ENEMY_VX), 100);

    // The velocity move: free, or a bounce off the first blocked axis.
    W8(s + ENEMY_VERTICAL_STATE, 0);
    At(EX, FLOOR_Y - 500, EZ);
    const uint32_t v = 0x80110040;
    W16(v, 50);
    W16(v + 2, uint16_t(-20));
    W16(v + 4, 70);
    EXPECT_EQ(CallWith(MoveEnemyByVelocity, {v}), 0u);
    EXPECT_EQ(X(), EX + 50);
    EXPECT_EQ(Y(), FLOOR_Y - 520);
    EXPECT_EQ(Z(), EZ + 70);
    Shape(25, 24, SHAPE_WALL);
    W16(v, 600);
    EXPECT_NE(CallWith(MoveEnemyByVelocity, {v}), 0u);
    EXPECT_EQ(X(), EX + 50);
    EXPECT_EQ(S16Of(v), -600);
    EXPECT_EQ(S16Of(v + 2), -20);
    EXPECT_EQ(S16Of(v + 4), 70);
}

TEST_F(EnemyMotionTest, RisingFallingAndLanding) {
    // A floor 300 above the feet: up by 100, 95, 90, then on the floor.
    Shape(24, 24, SHAPE_RAISED);
    Call(EnemyVerticalMotion);
    EXPECT_EQ(R8(s + ENEMY_VERTICAL_STATE), ENEMY_RISING);
    EXPECT_EQ(S16Of(s + ENEMY_VY), -100);
    EXPECT_EQ(Y(), FLOOR_Y);
    for (int32_t want : {FLOOR_Y - 100, FLOOR_Y - 195, FLOOR_Y - 285, FLOOR_Y - 300}) {
        Call(EnemyVerticalMotion);
        EXPECT_EQ(Y(), want);
    }
    EXPECT_EQ(R8(s + ENEMY_VERTICAL_STATE), ENEMY_ON_FLOOR);
    EXPECT_EQ(R8(s + ENEMY_LAYER), 1);
    Call(EnemyVerticalMotion);
    EXPECT_EQ(R8(s + ENEMY_VERTICAL_STATE), ENEMY_ON_FLOOR);

    // A floor 300 below: a fall by the type's gravity (20) that lands on it.
    Shape(24, 24, SHAPE_SUNK);
    At(EX, FLOOR_Y, EZ);
    Call(EnemyVerticalMotion);
    EXPECT_EQ(R8(s + ENEMY_VERTICAL_STATE), ENEMY_FALLING);
    int32_t y = FLOOR_Y, vy = 0;
    for (int frame = 0; frame < 20 && R8(s + ENEMY_VERTICAL_STATE) == ENEMY_FALLING; ++frame) {
        Call(EnemyVerticalMotion);
        if (y + vy < FLOOR_Y + 300) {
            y += vy;
            vy += 20;
            EXPECT_EQ(Y(), y) << frame;
        }
    }
    EXPECT_EQ(R8(s + ENEMY_VERTICAL_STATE), ENEMY_ON_FLOOR);
    EXPECT_EQ(Y(), FLOOR_Y + 300);
    EXPECT_EQ(S16Of(s + ENEMY_VY), 0);
}

// The landing damage by the formula (component 1 against defence 0,
// strength 0), in double precision.
int32_t ModelLandingDamage(int32_t c) {
    const double a = 16.0 * c;
    const double element = std::trunc((a + a * a / 32.0) / 5.0);
    return int32_t(std::floor((element * 4096.0 + 32768.0) / 65536.0));
}

// Rising ends on the floor when the next place is at it or above (<=), or
// once the upward speed is used up (vy + 5 >= 0); a fall onto a floor lands,
// and with flag 0x400 lands on the base floor only from it or above, and
// falls on from below it and through any other contact.
TEST_F(EnemyMotionTest, RisesAndFallsEndAtTheirBounds) {
    Shape(24, 24, SHAPE_RAISED);
    const int32_t f = FLOOR_Y - 300;
    struct Rise {
        int32_t y;
        int16_t vy;
        int calls;
    };
    for (const Rise& c : {Rise{f + 285, -100, 3}, Rise{f + 100, -10, 2}}) {
        SCOPED_TRACE(testing::Message() << "from " << c.y << " at " << c.vy);
        At(EX, c.y, EZ);
        W8(s + ENEMY_VERTICAL_STATE, ENEMY_RISING);
        W16(s + ENEMY_VY, uint16_t(c.vy));
        for (int k = 1; k < c.calls; ++k) Call(EnemyVerticalMotion);
        EXPECT_EQ(R8(s + ENEMY_VERTICAL_STATE), ENEMY_RISING);
        Call(EnemyVerticalMotion);
        EXPECT_EQ(R8(s + ENEMY_VERTICAL_STATE), ENEMY_ON_FLOOR);
        EXPECT_EQ(Y(), f);
    }
    Shape(24, 24, 0);
    W32(s + ENEMY_FLAGS, R32(s + ENEMY_FLAGS) | ENEMY_FLAG_BASE_FLOOR);
    // The base floor of this flat map is its floor.
    const int32_t base = FLOOR_Y;
    struct Fall {
        int32_t y;
        int32_t yAfter;
        int16_t vyAfter;
        uint8_t state;
    };
    for (const Fall& c : {Fall{base, base, 0, ENEMY_ON_FLOOR}, Fall{base - 10, base + 10, 40, ENEMY_FALLING}}) {
        SCOPED_TRACE(testing::Message() << "falling from " << c.y);
        At(EX, c.y, EZ);
        W8(s + ENEMY_VERTICAL_STATE, ENEMY_FALLING);
        W16(s + ENEMY_VY, 20);
        Call(EnemyVerticalMotion);
        EXPECT_EQ(R32(COLLISION_BASE_FLOOR), U(base));
        EXPECT_EQ(Y(), c.yAfter);
        EXPECT_EQ(S16Of(s + ENEMY_VY), c.vyAfter);
        EXPECT_EQ(R8(s + ENEMY_VERTICAL_STATE), c.state);
    }
    // A fall that meets only a ceiling (a surface overhead, to flag 0x4000):
    // with 0x400 the fall goes on, without it the enemy stops where it is.
    Shape(24, 24, SHAPE_SURFACE);
    for (uint32_t base400 : {ENEMY_FLAG_BASE_FLOOR, 0u}) {
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << (0x4000 | base400));
        W32(s + ENEMY_FLAGS, 0x4000 | base400);
        At(EX, FLOOR_Y - 2000, EZ);
        W8(s + ENEMY_VERTICAL_STATE, ENEMY_FALLING);
        W16(s + ENEMY_VY, 20);
        Call(EnemyVerticalMotion);
        EXPECT_EQ(Y(), base400 ? FLOOR_Y - 1980 : FLOOR_Y - 2000);
        EXPECT_EQ(S16Of(s + ENEMY_VY), base400 ? 40 : 20);
        EXPECT_EQ(R8(s + ENEMY_VERTICAL_STATE), base400 ? ENEMY_FALLING : ENEMY_ON_FLOOR);
    }
}

// The enemy's collision options, flags 0x8000 and 0x4000, are bits 31 and
// 30 of the height word it collides with: with 0x8000 a surface 300 above
// the floor is its floor, and it climbs onto it; with 0x4000 (a ceiling to
// it) or neither it stands on the floor below.
TEST_F(EnemyMotionTest, TheCollisionOptionsMakeASurfaceAFloor) {
    Shape(24, 24, SHAPE_SURFACE);
    const uint32_t flags = R32(s + ENEMY_FLAGS);
    for (uint32_t option : {0x8000u, 0x4000u, 0u}) {
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << option);
        W32(s + ENEMY_FLAGS, flags | option);
        At(EX, FLOOR_Y, EZ);
        W8(s + ENEMY_VERTICAL_STATE, ENEMY_ON_FLOOR);
        Call(EnemyVerticalMotion);
        EXPECT_EQ(R8(s + ENEMY_VERTICAL_STATE), option == 0x8000 ? ENEMY_RISING : ENEMY_ON_FLOOR);
    }
}

TEST_F(EnemyMotionTest, AFallOntoThePlayer) {
    W16(PLAYER_RECORD + PLAYER_MAX_HP, 900);
    for (int16_t speed : {int16_t(41), int16_t(40)}) {
        SCOPED_TRACE(speed);
        PlacePlayer(EX, FLOOR_Y, EZ);
        Footprint(EX, EZ);
        W16(PLAYER_RECORD + PLAYER_HP, 300);
        W8(PLAYER_RECORD + PLAYER_MOVE_STATE, 0);
        At(EX, FLOOR_Y - 1700 - 30, EZ);
        W8(s + ENEMY_VERTICAL_STATE, ENEMY_FALLING);
        W16(s + ENEMY_VY, uint16_t(speed));
        Call(EnemyVerticalMotion);
        EXPECT_EQ(R16(PLAYER_RECORD + PLAYER_HP), speed > 40 ? 300 - ModelLandingDamage(10) : 300);
        EXPECT_EQ(R8(s + ENEMY_VERTICAL_STATE), ENEMY_ON_FLOOR) << "it stays on the player";
        EXPECT_EQ(Y(), FLOOR_Y - 1730);
        Core_Call(ram, cpu, MarkFootprint, {U(EX), U(EZ), 800, U(-1)});
    }
    EXPECT_EQ(ModelLandingDamage(10), 12);
}

TEST_F(EnemyMotionTest, JumpArcs) {
    const int32_t t = int32_t(CallWith(LaunchEnemyJump, {0, U(EX - 3000), U(FLOOR_Y), U(EZ), 10, 200}));
    ASSERT_GT(t, 0);
    EXPECT_EQ(R8(s + ENEMY_VERTICAL_STATE), ENEMY_JUMPING);
    EXPECT_EQ(S16Of(s + ENEMY_VY), 1);
    EXPECT_EQ(S16Of(s + ENEMY_JUMP_GRAVITY), 10);
    EXPECT_EQ(S32Of(s + ENEMY_ARC_BASE), FLOOR_Y);
    const int32_t lift = S16Of(s + ENEMY_JUMP_LIFT), across = S16Of(s + ENEMY_JUMP_SPEED);
    EXPECT_GT(lift, 0);
    EXPECT_GT(across, 0);
    // The launch speed split into its two parts.
    EXPECT_NEAR(std::hypot(lift, across), 200, 3);
    // The arc: base - t x lift + t x g x t / 2 at time steps 1, 2, 3.
    for (int32_t step = 1; step <= 3; ++step) {
        W8(s + ENEMY_LAYER, 7);
        Call(EnemyVerticalMotion);
        EXPECT_EQ(R8(s + ENEMY_LAYER), 1) << "the lower layer, from the collision's layer word";
        EXPECT_EQ(Y(), FLOOR_Y - step * lift + ((step * 10 * step) >> 1));
        EXPECT_EQ(S16Of(s + ENEMY_VY), step + 1);
    }
    // Out of reach: -1 and nothing set.
    W8(s + ENEMY_VERTICAL_STATE, ENEMY_ON_FLOOR);
    EXPECT_EQ(int32_t(CallWith(LaunchEnemyJump, {0, U(EX - 60000), U(FLOOR_Y), U(EZ), 10, 20})), -1);
    EXPECT_EQ(R8(s + ENEMY_VERTICAL_STATE), ENEMY_ON_FLOOR);
    // An arc that meets the wall falls from there.
    W8(s + ENEMY_VERTICAL_STATE, ENEMY_JUMPING);
    W16(s + ENEMY_VY, 1);
    Shape(24, 24, SHAPE_WALL);
    Call(EnemyVerticalMotion);
    EXPECT_EQ(R8(s + ENEMY_VERTICAL_STATE), ENEMY_FALLING);
    EXPECT_EQ(S16Of(s + ENEMY_VY), 0);
}

TEST_F(EnemyMotionTest, FlightAndItsAnimations) {
    // Straight ahead, level: the velocity moves toward the heading's speed.
    At(EX - 4000, FLOOR_Y - 3000, EZ);
    const uint32_t angles = 0x80110050;
    W16(angles, 0);
    W16(angles + 2, 0);
    W16(angles + 4, 0);
    EXPECT_EQ(CallWith(FlyEnemy, {angles, 100, 40, 0}), 0u);
    EXPECT_EQ(S16Of(s + ENEMY_VZ), 40);
    EXPECT_EQ(Z(), EZ + 40);
    // A target nearer than the step: the speed itself, (4096 x 30) >> 12.
    W16(s + ENEMY_VZ, 0);
    CallWith(FlyEnemy, {angles, 30, 40, 0});
    EXPECT_EQ(S16Of(s + ENEMY_VZ), 30);
    At(EX - 4000, FLOOR_Y - 3000, EZ + 40);
    W16(s + ENEMY_VZ, 40);
    EXPECT_EQ(Y(), FLOOR_Y - 3000);
    // Steering: the pitch turns by 8 at most.
    W16(angles, 100);
    CallWith(SteerFlyingEnemy, {angles, 100, 50, 40, 10, 0});
    EXPECT_EQ(S16Of(s + ENEMY_PITCH), 8);
    // Into the ground: the vertical part is blocked.
    At(EX - 4000, FLOOR_Y - 10, EZ);
    W16(s + ENEMY_VY, 200);
    W16(s + ENEMY_VX, 0);
    W16(s + ENEMY_VZ, 0);
    W16(angles, 0);
    EXPECT_EQ(CallWith(FlyEnemy, {angles, 0, 0, 0}) & 2u, 2u);
    EXPECT_EQ(Y(), FLOOR_Y - 10);

    struct Case {
        uint8_t animation;
        uint16_t frame;
        int16_t turn, vy;
        uint8_t animationAfter;
        uint16_t frameAfter;
    };
    // Animations 0 straight, 1 left, 2 right, 3 sink, 4 rise; step 100.
    const Case cases[] = {
        {0, 1000, 20, 0, 0, 1100},  // looping on
        {0, 4050, 20, 0, 2, 0},     // wrapped: the wanted right turn
        {0, 4050, 0, 0, 0, 54},     // wrapped, still straight
        {0, 4050, 0, 11, 3, 0},     // sinking
        {0, 4050, 5, -6, 4, 0},     // rising faster than turning
        {0, 4050, 11, 11, 2, 0},    // sinking only faster than turning
        {0, 4050, 10, 11, 3, 0},
        {0, 4050, -11, -11, 1, 0},  // rising only faster than turning
        {0, 4050, -10, -11, 4, 0},
        {0, 4050, 0, 10, 0, 54},    // 10 neither sinks nor rises
        {0, 0, 20, 0, 2, 0},        // from frame 0: frame - step is 0, the wanted one
        {0, 1, 20, 0, 0, 101},      // from frame 1 not
        {1, 1000, -20, 0, 1, 1100}, // played up to its middle
        {1, 3000, -20, 0, 1, 3000}, // held while still wanted
        {1, 2047, -20, 0, 1, 2147}, // played on below 2048
        {1, 2048, -20, 0, 1, 2048}, // held from 2048 on
        {1, 3000, 0, 0, 1, 3100},   // played out when no longer wanted
        {1, 4050, 0, 0, 0, 0},      // and at its end the wanted one
        {7, 500, 20, 0, 7, 500},    // any other animation is left alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.animation) << " " << c.frame << " " << c.turn << " " << c.vy);
        W8(s + ENEMY_ANIMATION, c.animation);
        W16(s + ENEMY_FRAME, c.frame);
        W16(s + ENEMY_TURN_SPEED, uint16_t(c.turn));
        W16(s + ENEMY_VY, uint16_t(c.vy));
        CallWith(ChooseFlyingAnimation, {0, 1, 2, 3, 4, 100});
        EXPECT_EQ(R8(s + ENEMY_ANIMATION), c.animationAfter);
        EXPECT_EQ(R16(s + ENEMY_FRAME), c.frameAfter);
    }
}

}  // namespace
namespace {

// A diagonal wall (a corner cut of 800, contact bits 0x02 and 0x04, no
// 0x01) slides the step along the diagonal the cell's rotation gives:
// rotation 0 or 2 (dx, dz) = ((ox + oz) >> 1) both, 1 or 3 dx = (ox - oz) >> 1
// and dz = -dx.
TEST_F(EnemyMotionTest, ADiagonalWallSlidesTheStepAlongItsDiagonal) {
    tools::CollisionShape flat, diagonal;
    flat.ops = {tools::FlatFloor(0)};
    diagonal.ops = {tools::FlatFloor(0), tools::DiagonalCorner(800, 0, -4096, 0)};
    WriteBytes(COLLISION_PROGRAM, tools::BuildCollisionTable({flat, diagonal}));
    Shape(25, 24, 1);
    struct Case {
        uint8_t rotation;
        int32_t x, z;  // in tile (25, 24)
        int32_t dx, dz;
        int32_t movedX, movedZ;
    };
    const Case cases[] = {
        {0, 600, 1400, -400, 0, -200, -200}, {0, 200, 1000, 0, 400, 200, 200},
        {0, 600, 1400, -401, 0, -201, -201}, {2, 1400, 600, 400, 0, 200, 200},
        {1, 1400, 1400, 400, 0, 200, -200},  {1, 1400, 1400, 0, 400, -200, 200},
        {1, 1400, 1400, 401, 0, 200, -200},  {3, 600, 1000, -400, 0, -200, 200},
        {3, 600, 1000, -401, 0, -201, 201},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rotation " << int(c.rotation) << " step " << c.dx << ", " << c.dz);
        W8(MapCellAddr(25, 24) + LAYER_FLAGS, c.rotation);
        const int32_t x = 25 * 2048 + c.x, z = 24 * 2048 + c.z;
        At(x, FLOOR_Y, z);
        EXPECT_EQ(Move(c.dx, c.dz, MOVE_SLIDE), CONTACT_DIAGONAL | CONTACT_CLIMB);
        EXPECT_EQ(X() - x, c.movedX);
        EXPECT_EQ(Z() - z, c.movedZ);
    }
}

}  // namespace
