// The demo disc's golem fighting in the running game, the player moved by
// the scripted pad: once the player has walked into its ring it wanders
// (turning and stepping from home), then, with the player within its strike
// range, takes its strike; the blow lands as the strike's animation passes
// its key frame 2048, and only then: the player's HP falls and the player
// recoils. The weapon table the database loaded is still in place after
// map 0's tile file went through the load buffer.
#include <algorithm>
#include <cmath>
#include <vector>

#include "game/objects/enemy.h"
#include "game/player/player_record.h"
#include "platform/input/pad.h"
#include "tests/support/game_harness.h"
#include "tools/lib/demo_enemies.h"
#include "tools/lib/demo_player.h"

using namespace tools;

namespace {

constexpr uint32_t P = PLAYER_RECORD;
const uint32_t SLOT = EnemySlotAddr(DEMO_ENEMY_SLOT);

struct Sample {
    uint8_t activity, action;
    uint16_t animFrame, playerHp;
    uint8_t playerState;
    int32_t ex, ez;
    uint16_t heading;
    double distance;
};

Sample Take(const uint8_t* ram) {
    const int32_t px = int32_t(Ram_Read32(ram, P + PLAYER_X)), pz = int32_t(Ram_Read32(ram, P + PLAYER_Z));
    const int32_t ex = int32_t(Ram_Read32(ram, SLOT + ENEMY_X)), ez = int32_t(Ram_Read32(ram, SLOT + ENEMY_Z));
    return {Ram_Read8(ram, SLOT + ENEMY_ACTIVITY),
            Ram_Read8(ram, SLOT + ENEMY_ACTION),
            Ram_Read16(ram, SLOT + ENEMY_FRAME),
            Ram_Read16(ram, P + PLAYER_HP),
            Ram_Read8(ram, P + PLAYER_MOVE_STATE),
            ex,
            ez,
            Ram_Read16(ram, SLOT + ENEMY_HEADING),
            std::hypot(double(px - ex), double(pz - ez))};
}

}  // namespace

TEST(EnemyFight, TheGolemWandersApproachesAndStrikesAtItsKeyFrame) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    std::vector<Sample> s;
    h.Run(200, [&](GameHarness& g, uint32_t frame) {
        // Forward for 16 frames: into the golem's ring, short of its body.
        if (frame == 4) g.SetButtons({PAD_UP});
        if (frame == 20) g.SetButtons({});
        s.push_back(Take(g.ram));
    });
    ASSERT_EQ(s.size(), 200u);
    // It woke and wandered: the wander action moved it off its home and
    // turned it.
    size_t wandered = 0;
    for (size_t i = 1; i < s.size(); ++i)
        if (s[i].action == ENEMY_ACT_WANDER && (s[i].ex != s[i - 1].ex || s[i].ez != s[i - 1].ez)) ++wandered;
    EXPECT_GT(wandered, 0u) << "steps taken while wandering";
    const auto moved = std::find_if(s.begin(), s.end(), [](const Sample& x) {
        return x.ex != DEMO_ENEMY_HOME_X || x.ez != DEMO_ENEMY_HOME_Z;
    });
    ASSERT_NE(moved, s.end());
    EXPECT_NE(moved->heading, DEMO_ENEMY_HEADING);
    // Every fall of the player's HP is a strike's blow: in the strike
    // action, in the frame its animation passed 2048, within the strike's
    // range, and the player recoils from it.
    size_t blows = 0;
    for (size_t i = 1; i < s.size(); ++i) {
        if (s[i].playerHp >= s[i - 1].playerHp) continue;
        ++blows;
        EXPECT_EQ(s[i].action, ENEMY_ACT_APPROACH) << "frame " << i;
        EXPECT_LT(s[i - 1].animFrame, 2048) << "frame " << i;
        EXPECT_GE(s[i].animFrame, 2048) << "frame " << i;
        EXPECT_LE(s[i - 1].distance, DEMO_STRIKE_RANGE) << "frame " << i;
        EXPECT_EQ(s[i].playerState, MOVE_RECOIL) << "frame " << i;
    }
    EXPECT_GT(blows, 0u) << "the golem struck the player";
    EXPECT_LT(s.back().playerHp, DEMO_LEVEL1_HP);
    // The strike animation passes 2048 without a blow once the player is
    // out of reach: every pass within reach was a blow.
    size_t passesInReach = 0;
    for (size_t i = 1; i < s.size(); ++i)
        if (s[i].action == ENEMY_ACT_APPROACH && s[i - 1].action == ENEMY_ACT_APPROACH && s[i - 1].animFrame < 2048 &&
            s[i].animFrame >= 2048 && s[i - 1].distance < DEMO_STRIKE_REACH * 64 - 400)
            ++passesInReach;
    EXPECT_LE(passesInReach, blows);
}

TEST(EnemyFight, MapZerosTileFileLeavesTheWeaponTableAsTheDatabaseMadeIt) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    std::vector<uint8_t> want(::WEAPON_RECORD_SIZE);
    GameDatabaseSections db;
    DemoAddPlayerTables(db);
    ASSERT_EQ(db.weapons.size(), ::WEAPON_RECORD_SIZE);
    h.Run(3, [&](GameHarness& g, uint32_t frame) {
        if (frame == 2)
            for (uint32_t i = 0; i < ::WEAPON_RECORD_SIZE; ++i) want[i] = Ram_Read8(g.ram, WeaponRecordAddr(0) + i);
    });
    EXPECT_EQ(want, db.weapons) << "weapon 0's record after map 0 was taken in";
}
