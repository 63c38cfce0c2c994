// Missile aiming at the player, checked against the geometry in double
// precision: the velocity's direction and length, the cone round the
// shooter's facing, a fixed pitch, the lead of a moving player and the zero
// divisors of bad attack data.
#include <gtest/gtest.h>

#include <cmath>

#include "game/objects/enemy.h"
#include "game/objects/missile_aim.h"
#include "game/player/player_record.h"
#include "tests/game/objects/enemy_fixture.h"

namespace {

using enemy_test::EnemyFixture;

constexpr uint32_t TARGET = 0x80110000;  // four s32
constexpr uint32_t LAUNCH = 0x80110010;  // four s32
constexpr uint32_t VELOCITY = 0x80110020;

struct MissileAimTest : EnemyFixture {
    uint32_t shooter = 0;
    void SetUp() override {
        EnemyFixture::SetUp();
        Type(0);
        shooter = Enemy(4, 0, 0, 0, 0);
    }
    void Point(uint32_t at, double x, double y, double z) {
        W32(at, uint32_t(int32_t(x)));
        W32(at + 4, uint32_t(int32_t(y)));
        W32(at + 8, uint32_t(int32_t(z)));
        W32(at + 12, 0);
    }
    int32_t Aim(int32_t speed, int32_t fixedPitch, int32_t cone, int32_t passes) {
        return int16_t(Core_Call(ram, cpu, AimMissileAtPlayer,
                                 {shooter, TARGET, uint32_t(speed), LAUNCH, VELOCITY, uint32_t(fixedPitch),
                                  uint32_t(cone), uint32_t(passes)}));
    }
    double V(uint32_t k) const { return int16_t(R16(VELOCITY + 2 * k)); }
    double Length() const { return std::sqrt(V(0) * V(0) + V(1) * V(1) + V(2) * V(2)); }
    // Cosine between the velocity and a direction.
    double CosTo(double dx, double dy, double dz) const {
        return (V(0) * dx + V(1) * dy + V(2) * dz) / (Length() * std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    void Facing(int32_t pitch, int32_t yaw) {
        W16(shooter + ENEMY_PITCH, uint16_t(pitch));
        W16(shooter + ENEMY_HEADING, uint16_t(yaw));
    }
};

// The game's pitch of a direction: 4096 a turn, the sign of y (which grows
// downward), so that looking up is a pitch below 0.
int32_t PitchOf(double dx, double dy, double dz) {
    return int32_t(std::lround(std::atan2(dy, std::hypot(dx, dz)) * 4096 / (2 * M_PI))) & 0xFFF;
}

TEST_F(MissileAimTest, OnePassAimsAtTheEyesOfAStandingTarget) {
    // Straight along the facing, at several ranges and heights, the shooter
    // pitched toward the point 1600 above the target: the velocity points
    // there and is as long as the speed.
    Point(LAUNCH, 1000, -500, 2000);
    for (double range : {3000.0, 9000.0, 20000.0}) {
        for (double dy : {0.0, -2500.0, 4000.0}) {
            Point(TARGET, 1000, -500 + dy, 2000 + range);
            Facing(PitchOf(0, dy - 1600, range), 0);
            EXPECT_EQ(Aim(700, -1, MISSILE_CONE, 1), 0);
            EXPECT_NEAR(Length(), 700, 3) << range << " " << dy;
            EXPECT_GT(CosTo(0, dy - 1600, range), 0.99995) << range << " " << dy;
        }
    }
}

TEST_F(MissileAimTest, TheYawBendsBackTowardTheFacingByTheCone) {
    Point(LAUNCH, 0, 0, 0);
    // A target off to one side, level with the launch less the lift.
    Point(TARGET, 6000, 1600, 6000);
    Facing(0, 0);
    // With a cone wide enough to stay exact for a target straight ahead,
    // turn the shooter to face the target: the aim is the target's yaw.
    const int32_t straight = [&] {
        W16(shooter + ENEMY_HEADING, 0);
        int32_t y = Aim(500, 0, 0, 1);  // a zero cone: no bend at all
        return y;
    }();
    EXPECT_GT(CosTo(6000, 0, 6000), 0.9999) << "a zero cone aims straight at the target";
    Facing(0, straight);
    EXPECT_EQ(Aim(500, 0, MISSILE_CONE, 1), straight);
    EXPECT_GT(CosTo(6000, 0, 6000), 0.9999);
    // Facing 256 to one side with a cone of 512: halfway back.
    Facing(0, (straight + 256) & 0xFFF);
    EXPECT_EQ(Aim(500, 0, 512, 1), (straight + 128) & 0xFFF);
    Facing(0, (straight - 256) & 0xFFF);
    EXPECT_EQ(Aim(500, 0, 512, 1), (straight - 128) & 0xFFF);
    // The cone's width or more away: along the facing.
    for (int32_t off : {512, 700, 2048, -1500}) {
        Facing(0, (straight + off) & 0xFFF);
        EXPECT_EQ(Aim(500, 0, 512, 1), (straight + off) & 0xFFF) << off;
    }
}

TEST_F(MissileAimTest, AFixedPitchHoldsWhateverTheTargetsHeight) {
    Point(LAUNCH, 0, 0, 0);
    const double expectedDown = -std::sin(0x100 * 2 * M_PI / 4096);
    double first = 0;
    for (double y : {-8000.0, 1600.0, 9000.0}) {
        Point(TARGET, 0, y, 8000);
        Facing(0, 0);
        Aim(1000, 0x100, MISSILE_CONE, 1);
        EXPECT_NEAR(std::abs(V(1)) / 1000, std::abs(expectedDown), 0.003) << y;
        if (first == 0) first = V(1);
        EXPECT_EQ(V(1), first) << "the same pitch for every height";
    }
}

TEST_F(MissileAimTest, TheAimedPitchIsDrawnBackBySquareOfItsDifference) {
    // The target 45 degrees up from the launch once the lift is taken (a
    // pitch difference m of 512 from the level shooter): the blend takes
    // m x m / 4096 = 64 back toward the shooter.
    Point(LAUNCH, 0, 0, 0);
    Point(TARGET, 0, 1600 - 8000, 8000);
    Facing(0, 0);
    Aim(4000, -1, MISSILE_CONE, 1);
    const double up = std::atan2(-V(1), V(2)) * 4096 / (2 * M_PI);
    EXPECT_NEAR(std::abs(up), 512 - 64, 3);
}

TEST_F(MissileAimTest, LeadingPassesAimWhereThePlayerWillBe) {
    Point(LAUNCH, 0, 0, 0);
    Point(TARGET, 0, 1600, 10000);
    Facing(0, 0);
    // A standing player: every pass gives the one-pass velocity.
    Aim(500, 0, MISSILE_CONE, 1);
    const double one[3] = {V(0), V(1), V(2)};
    Aim(500, 0, MISSILE_CONE, 4);
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(V(k), one[k]);
    // Moving 40 a frame along +x: two passes lead by the flight time of
    // the first (10000 / 500 = 20 frames), 800 to the side.
    W16(PLAYER_RECORD + PLAYER_MOVE_DX, 40);
    // One pass does not lead: straight at where the player stands.
    Aim(500, 0, 4096, 1);
    EXPECT_GT(CosTo(0, 0, 10000), 0.99995);
    Aim(500, 0, 4096, 2);
    EXPECT_GT(CosTo(800, 0, 10000), 0.99995);
    EXPECT_LT(CosTo(0, 0, 10000), 0.9995);
    EXPECT_EQ(R32(TARGET), 0u) << "the target itself is left alone";
}

TEST_F(MissileAimTest, ZeroConeAndZeroSpeedTakeTheSafeQuotient) {
    Point(LAUNCH, 0, 0, 0);
    Point(TARGET, 9000, 1600, 0);
    Facing(0, 0);  // the target a quarter turn off the facing
    W16(PLAYER_RECORD + PLAYER_MOVE_DX, 100);
    StartCapture();
    Aim(0, 0, 0, 3);
    const std::string out = EndCapture();
    EXPECT_NE(out.find("BREAK"), std::string::npos) << out;
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(V(k), 0) << "no speed, no velocity";
    Aim(300, 0, 0, 1);
    EXPECT_GT(CosTo(9000, 0, 0), 0.9999) << "a zero cone bends nothing";
}

}  // namespace
