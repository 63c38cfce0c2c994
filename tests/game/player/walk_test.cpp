// Turning, the walking velocities and their diagonal limit, the moves that
// slide along walls and round bodies, the step up, and the push with its
// friction, on map 0's course in RAM of our own. Expected values are worked
// from the rules with the published sine values of our math tables.
#include <cmath>
#include <vector>

#include "console/geometry/fixed_math.h"
#include "core/call.h"
#include "core/function_map.h"
#include "game/core/body_collision.h"
#include "game/core/game_math.h"
#include "game/core/map_grid.h"
#include "game/objects/world_object.h"
#include "game/player/player_record.h"
#include "game/player/walk.h"
#include "tests/game/player/player_world.h"
#include "tools/lib/collision_writer.h"
#include "tools/lib/math_tables.h"

using namespace tools;

namespace {

// -((d x sin a) >> 12) and (d x cos a) >> 12 with the table's values.
int32_t Dx(int a, int32_t d) { return -((d * MathSin(a & 0xFFF)) >> 12); }
int32_t Dz(int a, int32_t d) { return (d * MathCos(a & 0xFFF)) >> 12; }

// A solid object the player's moves meet: object 7, of type 0 with a
// collision radius of 400 and a height of 800, found by the object search
// when the body's circle reaches it.
constexpr uint32_t OBJECT = 7;
constexpr int32_t OBJECT_RADIUS = 400;

struct WalkTest : PlayerWorld {
    uint32_t Move(int a, int32_t d) { return Core_Call(ram, cpu, MovePlayer, {uint32_t(a), uint32_t(d)}); }
    void PlaceObject(int32_t x, int32_t y, int32_t z) {
        for (uint32_t i = 0; i < WORLD_OBJECT_COUNT; ++i) W16(WorldObjectAddr(i) + OBJECT_TYPE_ID, OBJECT_TYPE_NONE);
        const uint32_t o = WorldObjectAddr(OBJECT);
        W8(o + OBJECT_LAYER, 2);
        W16(o + OBJECT_HEIGHT, 800);
        W32(o + OBJECT_X, uint32_t(x));
        W32(o + OBJECT_Y, uint32_t(y));
        W32(o + OBJECT_Z, uint32_t(z));
        W16(o + OBJECT_TYPE_ID, 0);
        W16(o + OBJECT_HEIGHT, 800);
        W16(ObjectTypeAddr(0) + OBJECT_TYPE_COLLISION_SIZE, OBJECT_RADIUS);
        W16(ObjectTypeAddr(0) + OBJECT_TYPE_CONTACT_HEIGHT, 800);
        Core_Call(ram, cpu, MarkFootprint, {uint32_t(x), uint32_t(z), uint32_t(OBJECT_RADIUS), 1});
    }
};

// Open floor of map 0 (y -12800), away from every wall and from the course.
constexpr int OPEN_X = 64, OPEN_Z = 30;
constexpr int32_t FLOOR = -12800;

}  // namespace

TEST_F(WalkTest, TurnAndLookVelocities) {
    Place(Centre(OPEN_X), FLOOR, Centre(OPEN_Z), 100);
    // Turning up at a rate of 35: steps of 35 >> 2 = 8 up to 35, then back
    // by 8 to rest.
    Hold(DEMO_MASK_L1);  // A
    int yaw = 100;
    for (int v : {8, 16, 24, 32, 35, 35}) {
        Core_Call(ram, cpu, TurnPlayer);
        yaw += v;
        EXPECT_EQ(S16At(PLAYER_TURN_VELOCITY), v);
        EXPECT_EQ(S16At(PLAYER_YAW), yaw);
    }
    Hold(0);
    for (int v : {27, 19, 11, 3, 0}) {
        Core_Call(ram, cpu, TurnPlayer);
        yaw += v;
        EXPECT_EQ(S16At(PLAYER_TURN_VELOCITY), v);
    }
    // The other way round the turn: the yaw wraps within 0..4095.
    Hold(DEMO_MASK_RIGHT);  // the d-pad
    SetS16(PLAYER_YAW, 4);
    Core_Call(ram, cpu, TurnPlayer);
    EXPECT_EQ(S16At(PLAYER_YAW), 4096 - 4);

    // Looking up: 3, 6, ... 30, 32, 32, and the pitch stops at 700.
    SetS16(PLAYER_PITCH, 0);
    Hold(DEMO_MASK_R3);
    int pitch = 0;
    std::vector<int> velocities;
    for (int i = 0; i < 40; ++i) {
        Core_Call(ram, cpu, TurnPlayer);
        velocities.push_back(S16At(PLAYER_PITCH_VELOCITY));
        pitch = std::min(pitch + velocities.back(), 700);
        EXPECT_EQ(S16At(PLAYER_PITCH), pitch) << i;
    }
    EXPECT_EQ(std::vector<int>(velocities.begin(), velocities.begin() + 12),
              (std::vector<int>{3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 32, 32}));
    // Looking down goes round through 4095 and stops at -700.
    Hold(DEMO_MASK_L3);
    for (int i = 0; i < 80; ++i) Core_Call(ram, cpu, TurnPlayer);
    EXPECT_EQ(S16At(PLAYER_PITCH), -700);
    EXPECT_EQ(S16At(PLAYER_PITCH_VELOCITY), -32);
}

TEST_F(WalkTest, WalkingVelocitiesAndTheDiagonalLimit) {
    Place(Centre(OPEN_X), FLOOR, Centre(OPEN_Z), 0);
    // With no button, forward falls by 200 / 8 a frame and sideways by 200 / 4.
    SetS16(PLAYER_FORWARD_VELOCITY, 200);
    SetS16(PLAYER_STRAFE_VELOCITY, 200);
    std::vector<int> f, s;
    for (int i = 0; i < 9; ++i) {
        Core_Call(ram, cpu, WalkPlayer);
        f.push_back(S16At(PLAYER_FORWARD_VELOCITY));
        s.push_back(S16At(PLAYER_STRAFE_VELOCITY));
    }
    EXPECT_EQ(f, (std::vector<int>{175, 150, 125, 100, 75, 50, 25, 0, 0}));
    EXPECT_EQ(s, (std::vector<int>{150, 100, 50, 0, 0, 0, 0, 0, 0}));

    // Forward and sideways both at 200: 40000 / 282 = 141 on each axis, 199
    // for the frame. At yaw 0 forward is +z and the sideways move (yaw -
    // 1024) is +x, each exact.
    Place(Centre(OPEN_X), FLOOR, Centre(OPEN_Z), 0);
    SetS16(PLAYER_FORWARD_VELOCITY, 200);
    SetS16(PLAYER_STRAFE_VELOCITY, 200);
    Hold(DEMO_MASK_UP | DEMO_MASK_R2);
    Core_Call(ram, cpu, WalkPlayer);
    EXPECT_EQ(S16At(PLAYER_FRAME_SPEED), 199);
    EXPECT_EQ(Z(), Centre(OPEN_Z) + 141);
    EXPECT_EQ(X(), Centre(OPEN_X) + 141);
    EXPECT_EQ(S16At(PLAYER_MOVE_DX), 141) << "the frame's movement is the sideways move's";
    EXPECT_EQ(S16At(PLAYER_MOVE_DZ), 0);
    // Back and the other side: both negative.
    Hold(DEMO_MASK_DOWN | DEMO_MASK_L2);
    SetS16(PLAYER_FORWARD_VELOCITY, -200);
    SetS16(PLAYER_STRAFE_VELOCITY, -200);
    Core_Call(ram, cpu, WalkPlayer);
    EXPECT_EQ(Z(), Centre(OPEN_Z));
    EXPECT_EQ(X(), Centre(OPEN_X));
    // A straight move: f x f / SqrtInt(f x f), its length but for the
    // root's truncation (SqrtInt(40000) is 199); with no sideways velocity
    // the frame's movement is 0.
    SetS16(PLAYER_STRAFE_VELOCITY, 0);
    SetS16(PLAYER_FORWARD_VELOCITY, 150);
    Hold(DEMO_MASK_UP);
    Core_Call(ram, cpu, WalkPlayer);
    EXPECT_EQ(S16At(PLAYER_FORWARD_VELOCITY), 200);
    EXPECT_EQ(Z(), Centre(OPEN_Z) + 40000 / Geo_SqrtInt(40000));
    EXPECT_EQ(S16At(PLAYER_MOVE_DZ), 0);
}

TEST_F(WalkTest, AZeroMoveTestsThePlaceAndTakesItsLayer) {
    Place(Centre(OPEN_X), FLOOR, Centre(OPEN_Z), 0);
    SetS16(PLAYER_LAYER_OFFSET, 0);
    EXPECT_EQ(Move(0, 0), 1u);
    EXPECT_EQ(S16At(PLAYER_LAYER_OFFSET), 5) << "map 0's floors are on the upper layer";
    EXPECT_EQ(X(), Centre(OPEN_X));
    EXPECT_EQ(Z(), Centre(OPEN_Z));
}

// The wall of the course is a column of solid tiles at x = 51: a move that
// would put the body's centre into it is shortened along its line in steps
// of 22, then slides along z.
TEST_F(WalkTest, AWallIsSlidAlong) {
    const int32_t face = (DEMO_WALL_X + 1) * 2048;
    const int32_t x0 = face + 50, z0 = Centre(46);
    Place(x0, FLOOR, z0, 512);
    EXPECT_EQ(Move(512, 200), 1u);
    // The longest shorter move that stays out of the wall.
    int32_t s = 200 - 22;
    while (s >= 0 && x0 + Dx(512, s) < face) s -= 22;
    ASSERT_GE(s, 0);
    EXPECT_EQ(X(), x0 + Dx(512, s));
    EXPECT_EQ(Z(), z0 + Dz(512, s) + Dz(512, 200)) << "then the full z of the move";
    EXPECT_EQ(S16At(PLAYER_MOVE_DX), 0);
    EXPECT_EQ(S16At(PLAYER_MOVE_DZ), Dz(512, 200));
    // Straight into the wall: nothing along the line is free, nothing to
    // slide along.
    Place(face, FLOOR, z0, 1024);
    EXPECT_EQ(Move(1024, 200), 1u) << "the axis slide ends on the place itself";
    EXPECT_EQ(X(), face);
    EXPECT_EQ(Z(), z0);
}

TEST_F(WalkTest, AFloorWithinReachIsSteppedOntoOnlyInTheNormalState) {
    // The pit's stairs: each 1152 above the one before it, southward.
    const int32_t lower = -int32_t(DEMO_PIT_STAIRS[0]) * 128;
    const int32_t boundary = (DEMO_PIT_STAIRS_Z + 1) * 2048;
    Place(Centre(DEMO_PIT_STAIRS_X), lower, boundary - 100, 0);  // facing +z
    EXPECT_EQ(Move(0, 200), 1u);
    EXPECT_EQ(Z(), boundary + 100) << "accepted: the vertical motion climbs";
    EXPECT_EQ(Y(), lower) << "the move does not lift";
    // In the recoil state the same move is shortened to the step's edge.
    Place(Centre(DEMO_PIT_STAIRS_X), lower, boundary - 100, 0);
    SetU8(PLAYER_MOVE_STATE, 16);
    EXPECT_EQ(Move(0, 200), 1u);
    int32_t s = 200 - 22;
    while (boundary - 100 + Dz(0, s) >= boundary) s -= 22;
    EXPECT_EQ(Z(), boundary - 100 + Dz(0, s));
    // A floor more than 1280 above (the pit's side) is a wall in any state.
    const int32_t pit = -int32_t(DEMO_PIT_HEIGHT) * 128;
    const int32_t side = DEMO_COURSE_PIT_X * 2048;
    Place(Centre(DEMO_COURSE_PIT_X), pit, Centre(DEMO_COURSE_Z), 1024);  // facing -x
    for (int i = 0; i < 20; ++i) Move(1024, 200);
    EXPECT_GE(X(), side);
    EXPECT_LE(X(), side + 22);
}

// A body met by a move is walked round: with b the direction from the
// player to the body, the new place is at b + 2016 when (a - b) & 0xFFF is
// 2048 or less, else at b + 2080, 880 beyond the body's radius (400 + 880)
// from its centre. Moving straight at the body (a - b = 0) and straight away
// from it with the player already inside its circle (a - b exactly 2048)
// both round it at b + 2016, the left-hand side; a - b of 2049 and of 4000
// (just past the line) at b + 2080, the right.
TEST_F(WalkTest, ABodyIsWalkedRoundOnTheSideOfTheMove) {
    struct Case {
        const char* what;
        int32_t bodyDz;  // the body's centre north of the player (b = 0)
        int angle, distance;
        int rounded;     // the angle from the body's centre to the new place
    };
    const Case cases[] = {{"toward the body", 1500, 0, 400, 2016},
                          {"across the line", 1500, 4000, 400, 2080},
                          {"straight away from it", 500, 2048, 50, 2016},
                          {"just past straight away", 500, 2049, 50, 2080}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t ox = Centre(OPEN_X), oz = Centre(OPEN_Z) + c.bodyDz;
        PlaceObject(ox, FLOOR, oz);
        Place(Centre(OPEN_X), FLOOR, Centre(OPEN_Z), 0);
        EXPECT_EQ(Move(c.angle, c.distance), 1u);
        EXPECT_EQ(X(), ox + Dx(c.rounded, 1280));
        EXPECT_EQ(Z(), oz + Dz(c.rounded, 1280));
        EXPECT_NEAR(std::hypot(double(X() - ox), double(Z() - oz)), 1280.0, 2.0);
        EXPECT_EQ(X() > ox, c.rounded == 2080) << "the right-hand side is +x";
    }
}

// A push up a ramp whose every step meets the map's bits 0x04 only: the push
// keeps to the floor and loses 56 a frame.
TEST_F(WalkTest, APushLosesSpeedToFrictionAndEnds) {
    CollisionShape flat, ramp;
    flat.ops = {FlatFloor(0)};
    // The floor rises 4 units for every 64 along x.
    ramp.ops = {Stairs(0, 0, 2048, 1, 4, 64)};
    const std::vector<uint8_t> table = BuildCollisionTable({flat, ramp});
    Ram_CopyIn(ram, COLLISION_PROGRAM, table.data(), table.size());
    const int tx = OPEN_X, tz = OPEN_Z;
    W8(MapCellAddr(tx, tz) + MAP_UPPER_LAYER + LAYER_SHAPE, 1);
    const int32_t base = FLOOR;
    auto floorAt = [&](int32_t lx) { return base - 4 * (lx / 64 + 1); };
    const int32_t x0 = tx * 2048 + 100, z0 = Centre(tz);
    Place(x0, floorAt(100), z0, 0);
    W16(PLAYER_RECORD + PLAYER_STATE_PARAMS, 400);
    W16(PLAYER_RECORD + PLAYER_STATE_PARAMS + 2, 0);
    W16(PLAYER_RECORD + PLAYER_STATE_PARAMS + 4, 0);
    std::vector<int32_t> steps;
    int32_t x = x0;
    uint32_t over = 0;
    for (int frame = 0; frame < 8; ++frame) {
        over = Core_Call(ram, cpu, MovePlayerPushed);
        steps.push_back(X() - x);
        x = X();
        if (over == 0) {
            EXPECT_EQ(Y(), floorAt(X() - tx * 2048)) << "at the floor, frame " << frame;
        }
    }
    EXPECT_EQ(over, 1u) << "the last length is within the friction";
    // Each frame moves by the push and then takes 56 off its length h =
    // Distance2D(vx, 0): with an exact root 400, 344, 288 ... 64; the
    // library's root truncates (Distance2D(400, 0) is 392), so the steps are
    // a few units shorter.
    std::vector<int32_t> expected;
    for (int32_t v = 400;;) {
        const int32_t h = Math_Distance2D(v, 0);
        if (h <= 56) break;  // nothing moves, the push is over
        expected.push_back(v);
        v = v * (h - 56) / h;
    }
    expected.resize(8, 0);
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(S16At(PLAYER_STATE_PARAMS), 0);

    // A push into a body with its height kept ends at once, nothing moved.
    Place(Centre(OPEN_X + 2), FLOOR, Centre(OPEN_Z), 0);
    PlaceObject(Centre(OPEN_X + 2) + 1000, FLOOR, Centre(OPEN_Z));
    W16(PLAYER_RECORD + PLAYER_STATE_PARAMS, 400);
    EXPECT_EQ(Core_Call(ram, cpu, MovePlayerPushed), 1u);
    EXPECT_EQ(X(), Centre(OPEN_X + 2));
    // Over the bottomless pit a push falling at 160 or more kills and forbids
    // the revival.
    Place(Centre(DEMO_VOID_X), FLOOR, Centre(DEMO_VOID_Z), 0);
    W16(PLAYER_RECORD + PLAYER_STATE_PARAMS, 0);
    W16(PLAYER_RECORD + PLAYER_STATE_PARAMS + 2, 160);
    EXPECT_EQ(Core_Call(ram, cpu, MovePlayerPushed), 0u);
    EXPECT_EQ(U8At(PLAYER_MOVE_STATE), 17);
    EXPECT_EQ(U8At(PLAYER_FELL_TO_DEATH), 1);
    EXPECT_EQ(Y(), FLOOR + 160);
    EXPECT_EQ(S16At(PLAYER_STATE_PARAMS + 2), 192);
}

TEST_F(WalkTest, TheTiltSpringsBackToRest) {
    Place(Centre(OPEN_X), FLOOR, Centre(OPEN_Z), 0);
    SetS16(PLAYER_OFFSETS_A, 300);
    SetS16(PLAYER_OFFSETS_A + 2, -5);
    SetS16(PLAYER_OFFSETS_A + 4, 0);
    for (uint32_t i = 0; i < 3; ++i) SetS16(PLAYER_STATE_PARAMS + 8 + 2 * i, 0);
    int frames = 0;
    while (frames < 200 && (S16At(PLAYER_OFFSETS_A) != 0 || S16At(PLAYER_OFFSETS_A + 2) != 0)) {
        Core_Call(ram, cpu, TurnPlayerToTarget);
        ++frames;
    }
    EXPECT_LT(frames, 200);
    EXPECT_EQ(S16At(PLAYER_OFFSETS_A + 4), 0);
    // The first step pushes by the acceleration 8 toward 0, less the damping 4.
    SetS16(PLAYER_OFFSETS_A, 300);
    SetS16(PLAYER_STATE_PARAMS + 8, 0);
    Core_Call(ram, cpu, TurnPlayerToTarget);
    EXPECT_EQ(S16At(PLAYER_STATE_PARAMS + 8), -4);
    EXPECT_EQ(S16At(PLAYER_OFFSETS_A), 296);
}

// The pitch at its bounds: with no pitch velocity the pitch is not touched
// (a pitch below 0 keeps its 16-bit form); a pitch moved up until it lies
// 2048 or less past 700 is 700, moved down until -pitch lies 2048 or less
// past 700 is -700.
TEST_F(WalkTest, ThePitchAtItsBounds) {
    const struct {
        int16_t pitch;
        uint16_t hold;
        int16_t after;
    } cases[] = {
        {-300, 0, -300},
        {300, 0, 300},
        {2745, DEMO_MASK_R3, 700},      // (2748 - 700) & 0xFFF = 2048
        {2746, DEMO_MASK_R3, 2749},     // 2049: out of reach
        {1351, DEMO_MASK_L3, -700},     // (-1348 - 700) & 0xFFF = 2048
        {1350, DEMO_MASK_L3, 1347},     // 2049
    };
    for (const auto& c : cases) {
        Place(Centre(OPEN_X), FLOOR, Centre(OPEN_Z), 0);
        SetS16(PLAYER_PITCH, c.pitch);
        SetS16(PLAYER_PITCH_VELOCITY, 0);
        Hold(c.hold);
        Core_Call(ram, cpu, TurnPlayer);
        EXPECT_EQ(S16At(PLAYER_PITCH), c.after) << "from " << c.pitch;
    }
}

// A forward walk at yaw 1024 (toward -x) with no sideways velocity: the
// frame's movement is 0 on both axes.
TEST_F(WalkTest, AWalkWithoutSidewaysMovementClearsTheFramesMovement) {
    Place(Centre(OPEN_X), FLOOR, Centre(OPEN_Z), 1024);
    SetS16(PLAYER_STRAFE_VELOCITY, 0);
    SetS16(PLAYER_FORWARD_VELOCITY, 200);
    SetS16(PLAYER_MOVE_DX, 55);
    SetS16(PLAYER_MOVE_DZ, 55);
    Hold(DEMO_MASK_UP);
    Core_Call(ram, cpu, WalkPlayer);
    EXPECT_LT(X(), Centre(OPEN_X)) << "moved toward -x";
    EXPECT_EQ(S16At(PLAYER_MOVE_DX), 0);
    EXPECT_EQ(S16At(PLAYER_MOVE_DZ), 0);
}

// A push blocked at its own height but free at the player's keeps the
// height with a vertical speed of 1 (then 1 + 32) and moves its full length
// once more, the push's length less 32 kept for the next frame; a length at
// most the friction ends the push with nothing moved. The player hangs 3000
// above the floor; the push goes down onto an object standing there.
TEST_F(WalkTest, APushFreedAtItsHeightLosesThirtyTwo) {
    const int32_t x0 = Centre(OPEN_X), z0 = Centre(OPEN_Z), y0 = FLOOR - 3000;
    PlaceObject(x0, FLOOR, z0 + 200);
    auto push = [&](int32_t vz) {
        Place(x0, y0, z0, 0);
        SetS16(PLAYER_STATE_PARAMS, 0);
        SetS16(PLAYER_STATE_PARAMS + 2, 2500);
        SetS16(PLAYER_STATE_PARAMS + 4, vz);
        return Core_Call(ram, cpu, MovePlayerPushed);
    };
    const int32_t h = Math_Distance2D(0, 400);
    const int32_t vz = 400 * (h - 32) / h;
    EXPECT_EQ(push(400), 0u);
    EXPECT_EQ(Z(), z0 + 400);
    EXPECT_EQ(X(), x0);
    EXPECT_EQ(Y(), y0) << "the height kept";
    EXPECT_EQ(S16At(PLAYER_STATE_PARAMS), 0);
    EXPECT_EQ(S16At(PLAYER_STATE_PARAMS + 2), 1 + 32);
    EXPECT_EQ(S16At(PLAYER_STATE_PARAMS + 4), vz);
    // Lengths at the friction and one past it.
    bool at = false, past = false;
    for (int32_t v = 20; v < 60; ++v) {
        const int32_t len = Math_Distance2D(0, v);
        if (len != 32 && len != 40) continue;
        (len == 32 ? at : past) = true;
        const uint32_t over = push(v);
        EXPECT_EQ(over, len == 32 ? 1u : 0u) << "push " << v << " of length " << len;
        EXPECT_EQ(Z(), len == 32 ? z0 : z0 + v) << "push " << v;
        EXPECT_EQ(S16At(PLAYER_STATE_PARAMS + 4), len == 32 ? 0 : v * (len - 32) / len) << "push " << v;
    }
    EXPECT_TRUE(at && past) << "lengths 32 and 40 both met";
}

// The slides in a cell of our own on the open floor (y -12800): a diagonal
// corner (bit 0x02) is slid along diagonally after the shortening, by
// ((dx0 + dz0) >> 1, the same) in a cell of rotation 0 and by ((dx0 - dz0)
// >> 1, its negation) in one of rotation 1; a wall met in z is slid along
// in x only once z alone is blocked too.
TEST_F(WalkTest, TheDiagonalAndTheSecondAxisSlide) {
    CollisionShape flat, corner, wall;
    flat.ops = {FlatFloor(0)};
    corner.ops = {FlatFloor(0), DiagonalCorner(0, 0, -4096, 0)};
    wall.ops = {FlatFloor(0), WallBlock(0, 0, -4096, 1)};
    const std::vector<uint8_t> table = BuildCollisionTable({flat, corner, wall});
    Ram_CopyIn(ram, COLLISION_PROGRAM, table.data(), table.size());
    const int tx = OPEN_X, tz = OPEN_Z;
    const uint32_t layer = MapCellAddr(tx, tz) + MAP_UPPER_LAYER;
    auto cell = [&](uint8_t shape, uint8_t rotation) {
        W8(layer + LAYER_SHAPE, shape);
        W8(layer + LAYER_FLAGS, uint8_t((R8(layer + LAYER_FLAGS) & ~LAYER_ROTATION_MASK) | rotation));
    };
    const int32_t x0 = tx * 2048, z0 = tz * 2048;
    struct Case {
        const char* what;
        uint8_t shape, rotation;
        int32_t lx, lz, angle, d;
        int32_t endX, endZ;  // within the cell
    };
    const Case cases[] = {
        // -x by 400 into the corner (blocked where lz - lx >= 1248): shortened
        // to 334, then (-200, -200).
        {"corner, rotation 0", 1, 0, 1000, 1900, 1024, 400, 1000 - 334 - 200, 1900 - 200},
        // +x by 400 (blocked where lx + lz >= 3296): shortened to 180, then
        // (200, -200).
        {"corner, rotation 1", 1, 1, 1400, 1700, 3072, 400, 1400 + 180 + 200, 1700 - 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cell(c.shape, c.rotation);
        Place(x0 + c.lx, FLOOR, z0 + c.lz, 0);
        EXPECT_EQ(Move(c.angle, c.d), 1u);
        EXPECT_EQ(X() - x0, c.endX);
        EXPECT_EQ(Z() - z0, c.endZ);
    }
    // The wall where lz >= 1248, met moving +x +z at 3584: shortened along the
    // line, then z alone is blocked and x alone goes the full dx0.
    cell(2, 0);
    Place(x0 + 1000, FLOOR, z0 + 1200, 0);
    int32_t s = 400 - 22;
    while (1200 + Dz(3584, s) >= 1248) s -= 22;
    EXPECT_EQ(Move(3584, 400), 1u);
    EXPECT_EQ(X() - x0, 1000 + Dx(3584, s) + Dx(3584, 400));
    EXPECT_EQ(Z() - z0, 1200 + Dz(3584, s));
    cell(0, 0);
}

// The step up at its bounds, in the normal state: a floor 1280 above the
// feet is stepped onto, one 1281 above is not (the move stops short of it);
// and the step needs more than 1700 of room over its floor: a ceiling (a
// slab's underside) exactly 1700 above a floor 1000 up refuses it, 1701 lets
// the player on.
TEST_F(WalkTest, TheStepUpReachesExactly1280AndNeedsMoreThan1700OfRoom) {
    struct Case {
        const char* what;
        int16_t rise;     // the step's floor above the feet
        int16_t ceiling;  // the underside of a slab above the feet, 0 for none
        bool steps;
    };
    const Case cases[] = {{"a floor 1280 up", 1280, 0, true},
                          {"a floor 1281 up", 1281, 0, false},
                          {"1700 of room", 1000, 2700, false},
                          {"1701 of room", 1000, 2701, true}};
    CollisionShape flat;
    flat.ops = {FlatFloor(0)};
    std::vector<CollisionShape> shapes = {flat};
    for (const Case& c : cases) {
        CollisionShape step;
        step.ops = {FlatFloor(int16_t(-c.rise))};
        if (c.ceiling != 0) step.ops.push_back(Slab(int16_t(-c.ceiling), -2800));
        shapes.push_back(step);
    }
    const std::vector<uint8_t> table = BuildCollisionTable(shapes);
    Ram_CopyIn(ram, COLLISION_PROGRAM, table.data(), table.size());
    const uint32_t next = MapCellAddr(OPEN_X + 1, OPEN_Z) + MAP_UPPER_LAYER;
    const int32_t boundary = (OPEN_X + 1) * 2048;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        W8(next + LAYER_SHAPE, uint8_t(i + 1));
        Place(boundary - 100, FLOOR, Centre(OPEN_Z), 3072);  // facing +x
        EXPECT_EQ(FloorAt(boundary + 100, FLOOR, Centre(OPEN_Z)), FLOOR - c.rise);
        Move(3072, 200);
        if (c.steps) {
            EXPECT_EQ(X(), boundary + 100);
        } else {
            EXPECT_LT(X(), boundary);
        }
    }
    W8(next + LAYER_SHAPE, 0);
}

// A push blocked at its height keeps to a floor no more than 256 above the
// feet (and loses 56), and is over, nothing moved, with the feet more than 256
// below it; over the bottomless pit a push dies when the floor lies more than
// 32000 below the feet and it falls at 160 or more.
TEST_F(WalkTest, ThePushAtItsFloorReachAndOverThePit) {
    for (const auto& [sunk, keeps] : {std::pair{256, true}, std::pair{257, false}}) {
        SCOPED_TRACE(sunk);
        const int32_t x0 = Centre(OPEN_X), z0 = Centre(OPEN_Z);
        Place(x0, FLOOR + sunk, z0, 0);
        SetS16(PLAYER_STATE_PARAMS, 400);
        SetS16(PLAYER_STATE_PARAMS + 2, 0);
        SetS16(PLAYER_STATE_PARAMS + 4, 0);
        const uint32_t over = Core_Call(ram, cpu, MovePlayerPushed);
        if (keeps) {
            const int32_t h = Math_Distance2D(400, 0);
            EXPECT_EQ(over, 0u);
            EXPECT_EQ(X(), x0 + 400);
            EXPECT_EQ(Y(), FLOOR) << "set on the floor";
            EXPECT_EQ(S16At(PLAYER_STATE_PARAMS), 400 * (h - 56) / h);
        } else {
            EXPECT_EQ(over, 1u);
            EXPECT_EQ(X(), x0);
            EXPECT_EQ(Y(), FLOOR + sunk);
            EXPECT_EQ(S16At(PLAYER_STATE_PARAMS), 400) << "the push kept as it was";
        }
    }
    Place(Centre(DEMO_VOID_X), FLOOR, Centre(DEMO_VOID_Z), 0);
    SetS16(PLAYER_STATE_PARAMS, 0);
    SetS16(PLAYER_STATE_PARAMS + 2, 0);
    Core_Call(ram, cpu, MovePlayerPushed);
    const int32_t pit = int32_t(R32(COLLISION_FLOOR));
    ASSERT_GT(pit, FLOOR + 32000) << "the pit has no floor within reach";
    const struct {
        int32_t y, vy;
        bool dies;
    } cases[] = {{FLOOR, 160, true}, {FLOOR, 159, false}, {pit - 32001, 160, true}, {pit - 32000, 160, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "y " << c.y << " falling at " << c.vy);
        Place(Centre(DEMO_VOID_X), c.y, Centre(DEMO_VOID_Z), 0);
        SetU8(PLAYER_MOVE_STATE, 0);
        SetU8(PLAYER_FELL_TO_DEATH, 0);
        SetS16(PLAYER_STATE_PARAMS, 0);
        SetS16(PLAYER_STATE_PARAMS + 2, c.vy);
        SetS16(PLAYER_STATE_PARAMS + 4, 0);
        EXPECT_EQ(Core_Call(ram, cpu, MovePlayerPushed), 0u);
        EXPECT_EQ(U8At(PLAYER_MOVE_STATE), c.dies ? 17 : 0);
        EXPECT_EQ(U8At(PLAYER_FELL_TO_DEATH), c.dies ? 1 : 0);
        EXPECT_EQ(Y(), c.y + c.vy) << "the push moves either way";
    }
}
