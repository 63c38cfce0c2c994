// Enemy queries: the body searches with their exclusions, the target in
// front of a viewpoint, the contact attack's reach, inner reach, arc and
// damage, the joint of a model (and its stand-in without one), and the hit
// centre's modes.
#include "game/objects/enemy_query.h"

#include <cmath>

#include "console/geometry/fixed_math.h"
#include "console/system/bios_stubs.h"
#include "core/bios.h"
#include "game/core/game_heap.h"
#include "game/render/model_packs.h"
#include "tests/game/objects/enemy_fixture.h"
#include "tools/lib/model_pack_writer.h"
#include "tools/lib/tmd_writer.h"

using namespace enemy_test;

namespace {

constexpr int32_t EX = 50000, EZ = 50000;

struct EnemyQueryTest : EnemyFixture {
    void SetUp() override {
        EnemyFixture::SetUp();
        Type(0);
    }
    int32_t At(HostFunction search, int32_t x, int32_t y, int32_t z, int32_t r, int32_t h) {
        return int32_t(CallWith(search, {U(x), U(y), U(z), U(r), U(h)}));
    }
};

TEST_F(EnemyQueryTest, BodiesFoundAndPassedOver) {
    // Nobody active.
    EXPECT_EQ(At(FindEnemyAt, EX, FLOOR_Y, EZ, 300, 1000), -1);
    const uint32_t a = Enemy(5, 0, EX, FLOOR_Y, EZ);  // radius 400, height 1200
    const uint32_t b = Enemy(9, 0, EX + 100, FLOOR_Y, EZ);
    W8(a + ENEMY_ACTIVITY, 0);
    struct Case {
        int32_t x, y, r, h, index;
    };
    // Radii add up (400 + 300); the spans [y - height, y] must meet.
    const Case cases[] = {
        {EX + 100 - 700, FLOOR_Y, 300, 1000, 9},  {EX + 100 - 701, FLOOR_Y, 300, 1000, -1},
        {EX, FLOOR_Y - 1200, 300, 10, 9},         {EX, FLOOR_Y - 1201, 300, 10, -1},
        {EX, FLOOR_Y + 1000, 300, 1000, 9},       {EX, FLOOR_Y + 1001, 300, 1000, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(At(FindEnemyAt, c.x, c.y, EZ, c.r, c.h), c.index) << c.x << " " << c.y;
    // The first in slot order; a dying one only for movement.
    W8(a + ENEMY_ACTIVITY, ENEMY_ACTIVITY_ACTIVE);
    EXPECT_EQ(At(FindEnemyAt, EX, FLOOR_Y, EZ, 300, 1000), 5);
    W8(a + ENEMY_ACTION, ENEMY_ACT_DEATH);
    EXPECT_EQ(At(FindEnemyAt, EX, FLOOR_Y, EZ, 300, 1000), 9);
    EXPECT_EQ(At(FindEnemyCollision, EX, FLOOR_Y, EZ, 300, 1000), 5);
    W8(b + ENEMY_ACTION, ENEMY_ACT_DEATH);
    EXPECT_EQ(At(FindEnemyAt, EX, FLOOR_Y, EZ, 300, 1000), -1);
    W8(a + ENEMY_ACTION, 0);
    W8(b + ENEMY_ACTION, 0);
    // The ignore mask hides enemies whose flags share a bit with it.
    W32(a + ENEMY_FLAGS, ENEMY_FLAG_MAP_ONLY);
    W8(ENEMY_COLLISION_MASK, 4);
    EXPECT_EQ(At(FindEnemyAt, EX, FLOOR_Y, EZ, 300, 1000), 9);
    EXPECT_EQ(At(FindEnemyCollision, EX, FLOOR_Y, EZ, 300, 1000), 9);
    W8(ENEMY_COLLISION_MASK, 0);
    EXPECT_EQ(At(FindEnemyCollision, EX, FLOOR_Y, EZ, 300, 1000), 5);
    // The enemy being updated is not found.
    SetCurrent(a, 5);
    EXPECT_EQ(At(FindEnemyAt, EX, FLOOR_Y, EZ, 300, 1000), 9);
    // Children of the enemy being updated are passed over; others are
    // tested at their y plus their body offset.
    W32(a + ENEMY_FLAGS, 0);
    SetCurrent(0, 5);
    W8(a + ENEMY_ACTIVITY, 0);
    W32(b + ENEMY_FLAGS, ENEMY_FLAG_ATTACHED);
    W16(b + ENEMY_LINK, 5);
    EXPECT_EQ(At(FindEnemyAt, EX, FLOOR_Y, EZ, 300, 1000), -1);
    W16(b + ENEMY_LINK, 6);
    EXPECT_EQ(At(FindEnemyAt, EX, FLOOR_Y, EZ, 300, 1000), 9);
    W16(b + ENEMY_HEIGHT_OFFSET, uint16_t(-2300));  // its body from -2428 up to -3628
    EXPECT_EQ(At(FindEnemyAt, EX, FLOOR_Y, EZ, 300, 1000), -1);
    EXPECT_EQ(At(FindEnemyAt, EX, FLOOR_Y - 2000, EZ, 300, 1000), 9);
}

TEST_F(EnemyQueryTest, TheTargetInFront) {
    const uint32_t from = 0x80110000;
    W32(from, U(EX));
    W32(from + 4, U(-1000));
    W32(from + 8, U(EZ));
    const uint32_t out = 0x80110010;
    auto target = [&](int32_t range, int32_t jitter) {
        W32(out, 0x5A5A5A5A);
        return CallWith(FindEnemyTarget, {from, 0, 0, U(range), 512, 512, out, U(jitter)});
    };
    // Nobody: 0 and -1.
    EXPECT_EQ(target(10000, 0), 0u);
    EXPECT_EQ(int32_t(R32(out)), -1);
    const uint32_t ahead = Enemy(3, 0, EX, FLOOR_Y, EZ + 5000);
    const uint32_t side = Enemy(4, 0, EX + 5000, FLOOR_Y, EZ);
    (void)side;
    // Distances as the console measures them: the root of the squared
    // eighths, times 8.
    const int32_t d5000 = Geo_SqrtInt(625 * 625) * 8, d12000 = Geo_SqrtInt(1500 * 1500) * 8;
    EXPECT_EQ(target(10000, 0), ahead);
    EXPECT_EQ(int32_t(R32(out)), d5000);
    EXPECT_EQ(target(4999, 0), 0u) << "out of range";
    // Ahead but dying, or the enemy asking: nothing in the arc.
    W8(ahead + ENEMY_ACTION, ENEMY_ACT_DEATH);
    EXPECT_EQ(target(10000, 0), 0u);
    W8(ahead + ENEMY_ACTION, 0);
    W32(CURRENT_ENEMY, ahead);
    EXPECT_EQ(target(10000, 0), 0u);
    W32(CURRENT_ENEMY, 0);
    // An enemy marked far-targeted at the side and past the range: found at
    // twice it, without the arcs, its distance quartered, and it wins on its
    // score (dw 1024 - 512, dp small - 512, 12000 / 4 >> 7).
    const uint32_t far = Enemy(5, 0, EX + 12000, FLOOR_Y, EZ);
    W32(far + ENEMY_FLAGS, ENEMY_FLAG_FAR_TARGET);
    EXPECT_EQ(target(10000, 0), far);
    EXPECT_EQ(int32_t(R32(out)), d12000 >> 2);
    // With a jitter of -1 the arcs apply to it and its distance is whole.
    EXPECT_EQ(target(10000, -1), ahead);
    EXPECT_EQ(int32_t(R32(out)), d5000);
    // Dormant enemies are not targets.
    W8(ahead + ENEMY_ACTIVITY, 0);
    W8(far + ENEMY_ACTIVITY, 0);
    EXPECT_EQ(target(10000, 0), 0u);
    EXPECT_EQ(int32_t(R32(out)), -1);
}

// Of several enemies in the arc the lowest score wins, whichever slot comes
// first; a jitter of 0 adds nothing and draws no random number.
TEST_F(EnemyQueryTest, TheLowestScoreWinsAndAJitterOf0DrawsNoRandomNumber) {
    const uint32_t from = 0x80110000, out = 0x80110010;
    W32(from, U(EX));
    W32(from + 4, U(FLOOR_Y));
    W32(from + 8, U(EZ));
    struct Case {
        int32_t first, second;  // the distances ahead of slots 3 and 4
        uint32_t winner;        // the slot index
    };
    for (const Case& c : {Case{3000, 6000, 3}, Case{6000, 3000, 4}}) {
        const uint32_t a = Enemy(3, 0, EX, FLOOR_Y, EZ + c.first);
        const uint32_t b = Enemy(4, 0, EX, FLOOR_Y, EZ + c.second);
        Bios_SetRandSeed(4321);
        const uint32_t next = CallWith(BiosStub_Rand, {});
        Bios_SetRandSeed(4321);
        const uint32_t chosen = CallWith(FindEnemyTarget, {from, 0, 0, 10000, 512, 512, out, 0});
        EXPECT_EQ(chosen, c.winner == 3 ? a : b) << c.first << " " << c.second;
        EXPECT_EQ(CallWith(BiosStub_Rand, {}), next) << "no random number drawn for a jitter of 0";
    }
}

// The hit of a contact attack by the damage formula, in double precision:
// components (c0, 0, 0) against defence 0 and strength 0.
int32_t ModelContactDamage(int32_t c0) {
    const double a = 16.0 * c0;
    const double element = std::trunc((a + a * a / 32.0) / 5.0);
    return int32_t(std::floor((element * 4096.0 + 32768.0) / 65536.0));
}

TEST_F(EnemyQueryTest, TheContactAttack) {
    const uint32_t s = Enemy(2, 0, EX, FLOOR_Y, EZ);  // heading 0: facing +z
    SetCurrent(s, 2);
    W16(PLAYER_RECORD + PLAYER_MAX_HP, 900);
    W16(PLAYER_RECORD + PLAYER_STRENGTH_WEIGHT, 4096);
    struct Case {
        int32_t dx, dz, y;
        bool hit;
    };
    // Inner reach 4 x 64, reach 40 x 64, half-arc 32 x 16; the striking
    // point 16 x 32 above the feet must lie within the player's 1700.
    const Case cases[] = {
        {0, 1000, FLOOR_Y, true},         {0, 2560, FLOOR_Y, true},        {0, 2568, FLOOR_Y, false},
        {0, 248, FLOOR_Y, false},         {0, 256, FLOOR_Y, true},         {0, -1000, FLOOR_Y, false},
        {1100, 1000, FLOOR_Y, false},     {400, 1000, FLOOR_Y, true},      {0, 1000, FLOOR_Y - 512, true},
        {0, 1000, FLOOR_Y - 513, false},  {0, 1000, FLOOR_Y + 1188, true}, {0, 1000, FLOOR_Y + 1189, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << " " << c.dz << " " << c.y);
        PlacePlayer(EX + c.dx, c.y, EZ + c.dz);
        W16(PLAYER_RECORD + PLAYER_HP, 500);
        W8(PLAYER_RECORD + PLAYER_MOVE_STATE, 0);
        const uint32_t r = CallWith(EnemyContactAttack, {4, 40, 16, 32, 20, 0, 0, 0});
        EXPECT_EQ(r, c.hit ? 1u : 0u);
        EXPECT_EQ(R16(PLAYER_RECORD + PLAYER_HP), c.hit ? 500 - ModelContactDamage(20) : 500);
        if (c.hit) {
            EXPECT_EQ(R8(PLAYER_RECORD + PLAYER_MOVE_STATE), MOVE_RECOIL) << "thrown back from the striking point";
            EXPECT_EQ(int16_t(R16(PLAYER_RECORD + PLAYER_HIT_FLASH)), 3500);
        }
    }
    EXPECT_EQ(ModelContactDamage(20), 44);
}

// The contact attack's arc and the target's arcs include their ends: a
// player exactly half-arc x 16 off the heading is struck (one more is not);
// an enemy exactly the largest yaw or pitch deviation away is a target.
TEST_F(EnemyQueryTest, ArcsIncludeTheirEnds) {
    const uint32_t s = Enemy(2, 0, EX, FLOOR_Y, EZ);
    SetCurrent(s, 2);
    W16(PLAYER_RECORD + PLAYER_MAX_HP, 900);
    W16(PLAYER_RECORD + PLAYER_STRENGTH_WEIGHT, 4096);
    // The player on +x of the enemy lies at 3072: a heading of 3072 + 1024
    // (0) deviates by 1024 = 64 x 16, and 3072 - 1024 the other way.
    PlacePlayer(EX + 1000, FLOOR_Y, EZ);
    struct Arc {
        int32_t heading, arc;
        bool hit;
    };
    for (const Arc& c : {Arc{0, 64, true}, Arc{0, 63, false}, Arc{2048, 64, true}, Arc{2048, 63, false}}) {
        W16(s + ENEMY_HEADING, uint16_t(c.heading));
        W16(PLAYER_RECORD + PLAYER_HP, 500);
        W8(PLAYER_RECORD + PLAYER_MOVE_STATE, 0);
        EXPECT_EQ(CallWith(EnemyContactAttack, {4, 40, 16, uint32_t(c.arc), 20, 0, 0, 0}), c.hit ? 1u : 0u)
            << "heading " << c.heading << " arc " << c.arc;
    }
    SetCurrent(0, 200);
    W8(s + ENEMY_ACTIVITY, 0);
    // The target: an enemy on -x of the viewpoint, on its level, lies at
    // yaw 1024 and pitch 0 from a view of yaw 0.
    const uint32_t from = 0x80110000, out = 0x80110010;
    W32(from, U(EX));
    W32(from + 4, U(FLOOR_Y));
    W32(from + 8, U(EZ));
    const uint32_t e = Enemy(7, 0, EX - 4096, FLOOR_Y, EZ);
    struct Target {
        int32_t maxYaw, pitch, maxPitch;
        bool chosen;
    };
    for (const Target& c : {Target{1024, 0, 0, true}, Target{1023, 0, 0, false}, Target{1024, 100, 100, true},
                            Target{1024, 100, 99, false}}) {
        EXPECT_EQ(CallWith(FindEnemyTarget, {from, 0, U(c.pitch), 10000, U(c.maxYaw), U(c.maxPitch), out, 0}),
                  c.chosen ? e : 0u)
            << "largest yaw " << c.maxYaw << " pitch " << c.pitch << " largest pitch " << c.maxPitch;
    }
}

TEST_F(EnemyQueryTest, JointsWithAndWithoutTheModel) {
    const uint32_t s = Enemy(2, 0, EX, FLOOR_Y, EZ);
    W8(s + ENEMY_MODEL, 3);
    W16(s + ENEMY_HEIGHT, 1200);
    W16(s + ENEMY_RADIUS, 400);
    const uint32_t out = 0x80110020;
    // No pack in slot 131: half the height up and a radius along -z, turned
    // half round with the heading 0 (x and z change sign).
    EXPECT_EQ(CallWith(GetEnemyJointPosition, {s, 2, out}), 1u);
    EXPECT_NEAR(S32Of(out), 0, 1);
    EXPECT_NEAR(S32Of(out + 4), -600, 1);
    EXPECT_NEAR(S32Of(out + 8), 400, 1);

    // A static pack: vertex 2 of object 0, scaled per axis, then turned.
    tools::TmdObject o;
    o.vertices = {{0, 0, 0}, {10, 0, 0}, {100, -200, 300}, {0, 10, 0}};
    o.normals = {{0, 0, -4096}};
    tools::TmdPolygon p;
    p.header = 0x2C000709u;
    p.vertex = {0, 1, 2, 3};
    p.normal = {0, 0, 0, 0};
    p.u = {0, 15, 0, 15};
    p.v = {0, 0, 15, 15};
    p.tpage = 0x011A;
    o.polygons = {p};
    const uint32_t pack = 0x80140010;
    WriteBytes(pack, tools::BuildStaticPack({o}));
    W8(pack - BLOCK_HEADER_SIZE + BLOCK_STATE, BLOCK_USED);
    CallWith(RegisterModelPack, {128 + 3, pack});
    ASSERT_EQ(R32(ModelPackEntry(131)), pack);
    W16(s + ENEMY_SCALE_X, 8192);
    W16(s + ENEMY_SCALE_Y, 4096);
    W16(s + ENEMY_SCALE_Z, 2048);
    EXPECT_EQ(CallWith(GetEnemyJointPosition, {s, 2, out}), 1u);
    EXPECT_NEAR(S32Of(out), -200, 1);
    EXPECT_NEAR(S32Of(out + 4), -200, 1);
    EXPECT_NEAR(S32Of(out + 8), -150, 1);
    // Turned to 2048 the model stands as it is.
    W16(s + ENEMY_HEADING, 2048);
    CallWith(GetEnemyJointPosition, {s, 2, out});
    EXPECT_NEAR(S32Of(out), 200, 1);
    EXPECT_NEAR(S32Of(out + 8), 150, 1);
}

// Without a model the joint's stand-in {0, -height / 2, -radius} is turned
// by the enemy's pitch, heading + 2048 and roll: every part of the vector
// and of the angles is written, whatever the stack held before.
TEST_F(EnemyQueryTest, AJointWithoutTheModelIsWhollyItsStandIn) {
    const uint32_t s = Enemy(2, 0, EX, FLOOR_Y, EZ);
    W8(s + ENEMY_MODEL, 3);
    W16(s + ENEMY_HEIGHT, 1200);
    W16(s + ENEMY_RADIUS, 400);
    const uint32_t out = 0x80110020;
    struct Case {
        int16_t pitch, heading, roll;
        int32_t x, y, z;
    };
    const Case cases[] = {
        {0, 0, 0, 0, -600, 400},
        {0, 2048, 0, 0, -600, -400},
    };
    for (const Case& c : cases) {
        W16(s + ENEMY_PITCH, uint16_t(c.pitch));
        W16(s + ENEMY_HEADING, uint16_t(c.heading));
        W16(s + ENEMY_ROLL, uint16_t(c.roll));
        for (uint32_t b = 4; b <= 512; ++b) W8(cpu[SP] - b, 0x5A);
        EXPECT_EQ(CallWith(GetEnemyJointPosition, {s, 2, out}), 1u);
        EXPECT_NEAR(S32Of(out), c.x, 1) << c.heading;
        EXPECT_NEAR(S32Of(out + 4), c.y, 1) << c.heading;
        EXPECT_NEAR(S32Of(out + 8), c.z, 1) << c.heading;
    }
}

TEST_F(EnemyQueryTest, TheHitCentreByMode) {
    const uint32_t type = EnemyTypeAddr(0);
    W16(type + ENEMY_TYPE_CENTRE, 100);
    W16(type + ENEMY_TYPE_CENTRE + 2, uint16_t(-200));
    W16(type + ENEMY_TYPE_CENTRE + 4, 300);
    const uint32_t s = Enemy(2, 0, EX, FLOOR_Y, EZ);
    const uint32_t out = 0x80110030;
    struct Case {
        uint32_t mode;
        int16_t heading;
        bool toOut;
        int32_t x, y, z;
    };
    const Case cases[] = {
        {0, 0, false, EX, FLOOR_Y, EZ},
        {1, 0, true, EX + 100, FLOOR_Y - 200, EZ + 300},
        {1, 1000, true, EX + 100, FLOOR_Y - 200, EZ + 300},
        {2, 0, true, EX + 100, FLOOR_Y - 200, EZ + 300},
        {2, 2048, true, EX - 100, FLOOR_Y - 200, EZ - 300},
        // The fourth mode has no centre of its own: the position.
        {3, 2048, false, EX, FLOOR_Y, EZ},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.heading);
        W32(s + ENEMY_FLAGS, c.mode | 0x100);
        W16(s + ENEMY_HEADING, uint16_t(c.heading));
        for (uint32_t k = 0; k < 3; ++k) W32(out + 4 * k, 0x77777777);
        const uint32_t centre = CallWith(GetEnemyHitCentre, {s, out});
        EXPECT_EQ(centre, c.toOut ? out : s + ENEMY_X);
        if (!c.toOut) {
            EXPECT_EQ(R32(out), 0x77777777u) << "out is not written";
        }
        EXPECT_NEAR(S32Of(centre), c.x, 1);
        EXPECT_NEAR(S32Of(centre + 4), c.y, 1);
        EXPECT_NEAR(S32Of(centre + 8), c.z, 1);
    }
}

// The target's score must stay below 30000 (the starting best): a jitter
// that lifts the score to exactly 29999 still chooses the enemy, one that
// lifts it to 30000 does not. The enemy straight ahead on the viewpoint's
// level at 4096: yaw and pitch deviations 0 and a distance of
// root((4096 / 8)^2) x 8 = 4096. Marked far-targeted (with a jitter of 0
// or more), its distance is quartered to 1024 and both deviations lose
// 512: a score of -512 - 512 + (1024 >> 7) = -1016 before the jitter;
// unmarked, 0 + 0 + (4096 >> 7) = 32. The jitter adds (random x jitter)
// >> 15, with the random number the BIOS gives next.
TEST_F(EnemyQueryTest, ATargetMustScoreBelow30000) {
    const uint32_t from = 0x80110000, out = 0x80110010;
    W32(from, U(EX));
    W32(from + 4, U(FLOOR_Y));
    W32(from + 8, U(EZ));
    const uint32_t e = Enemy(7, 0, EX, FLOOR_Y, EZ + 4096);
    struct Case {
        bool far;
        int32_t score;
        bool chosen;
    };
    for (const Case& c : {Case{true, 29999, true}, Case{true, 30000, false}, Case{false, 29999, true},
                          Case{false, 30000, false}}) {
        W32(e + ENEMY_FLAGS, c.far ? 0x20000 : 0);
        const int32_t before = c.far ? -512 - 512 + (1024 >> 7) : 4096 >> 7;
        const int64_t lift = c.score - before;
        // The jitter whose (r x jitter) >> 15 is the lift, for the next r.
        Bios_SetRandSeed(4242);
        const int64_t r = int32_t(CallWith(BiosStub_Rand, {}));
        ASSERT_GT(r, 0);
        const int64_t jitter = (lift * 32768 + r - 1) / r;
        ASSERT_EQ((r * jitter) >> 15, lift);
        Bios_SetRandSeed(4242);
        W32(out, 0x5A5A5A5A);
        const uint32_t got = CallWith(FindEnemyTarget, {from, 0, 0, 10000, 512, 512, out, U(int32_t(jitter))});
        EXPECT_EQ(got, c.chosen ? e : 0u) << "far " << c.far << " score " << c.score;
        EXPECT_EQ(int32_t(R32(out)), c.chosen ? (c.far ? 1024 : 4096) : -1) << "far " << c.far << " score " << c.score;
    }
}

}  // namespace
