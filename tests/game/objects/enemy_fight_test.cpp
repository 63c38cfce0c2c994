// The demo disc's golem fighting in the running game, the player moved by
// the scripted pad: once the player has walked into its ring it wanders
// (turning and stepping from home), then, with the player within its strike
// range, takes its strike; the blow lands as the strike's animation passes
// its key frame 2048, and only then: the player's HP falls and the player
// recoils. The weapon table the database loaded is still in place after
// map 0's tile file went through the load buffer. Three attack presses
// facing the golem play its reaction twice and kill it: its death drops one
// coin object and its item, fades it out, tells the map module once, gives
// the player its experience and a level with the level-up message; after
// map 1 and back it stays dead.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/call.h"
#include "core/function_map.h"
#include "game/core/map_load.h"
#include "game/objects/enemy.h"
#include "game/objects/object_spawn.h"
#include "game/objects/world_object.h"
#include "game/player/controller.h"
#include "game/player/player_record.h"
#include "game/player/player_stats.h"
#include "game/player/weapon.h"
#include "game/render/hud.h"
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
    GameDatabaseSections db;
    DemoAddPlayerTables(db);
    ASSERT_GE(db.weapons.size(), ::WEAPON_RECORD_SIZE);
    std::vector<uint8_t> want(db.weapons.size());
    h.Run(3, [&](GameHarness& g, uint32_t frame) {
        if (frame == 2)
            for (uint32_t i = 0; i < want.size(); ++i) want[i] = Ram_Read8(g.ram, WeaponRecordAddr(0) + i);
    });
    EXPECT_EQ(want, db.weapons) << "the weapon records (weapon 0 and the bow) after map 0 was taken in";
}

namespace {

constexpr uint32_t DEATH_HOOK = 0x80101040;  // the test's wrapper of map 0's OnEnemyDeath

std::vector<uint32_t> g_deaths;
uint32_t g_moduleDeathHook = 0;

void DeathHook(uint8_t* ram, CpuState& cpu) {
    g_deaths.push_back(cpu[A0]);
    Core_CallAddressWith(ram, cpu, g_moduleDeathHook, {cpu[A0]});
}
// The module's death hook replaced by the wrapper, once per map taken in.
void WrapDeathHook(uint8_t* ram) {
    const uint32_t entry = Ram_Read32(ram, MAP_HOOK_TABLE_PTR) + MAP_HOOK_ON_ENEMY_DEATH;
    if (Ram_Read32(ram, entry) == DEATH_HOOK) return;
    g_moduleDeathHook = Ram_Read32(ram, entry);
    Ram_Write32(ram, entry, DEATH_HOOK);
}

struct Objects {
    size_t coins = 0, items = 0;
};
Objects Dropped(const uint8_t* ram) {
    Objects d;
    for (uint32_t n = OBJECT_POOL_EFFECT; n < OBJECT_POOL_LINKED; ++n) {
        const uint16_t type = Ram_Read16(ram, WorldObjectAddr(n) + OBJECT_TYPE_ID);
        if (type == OBJECT_TYPE_COIN_DROP) ++d.coins;
        if (type == DEMO_ENEMY_DROP_ITEM) ++d.items;
    }
    return d;
}

}  // namespace

TEST(EnemyFight, ThreeAttackPressesFacingTheGolemKillItForGood) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    Core_MapFunction(DEATH_HOOK, DeathHook);
    g_deaths.clear();
    struct Sample {
        uint8_t activity, action, drawMode;
        uint16_t hp;
        int16_t drawLevel, swing;
        Objects dropped;
    };
    std::vector<Sample> s;
    uint32_t presses = 0, deadAt = 0, leftAt = 0, backAt = 0;
    // The HUD messages posted, with their frames: the queue's entries from
    // its write index on.
    struct Post {
        size_t frame;
        uint8_t id;
    };
    std::vector<Post> posts;
    uint8_t written = 0;
    h.Run(700, [&](GameHarness& g, uint32_t frame) {
        uint8_t* ram = g.ram;
        WrapDeathHook(ram);
        for (uint32_t k = 0; k < HUD_MESSAGE_SLOTS && written != Ram_Read8(ram, HUD_MESSAGE_WRITE); ++k) {
            posts.push_back({frame, Ram_Read8(ram, HUD_MESSAGE_IDS + written)});
            written = uint8_t((written + 1) % HUD_MESSAGE_SLOTS);
        }
        const uint32_t slot = SLOT;
        s.push_back({Ram_Read8(ram, slot + ENEMY_ACTIVITY), Ram_Read8(ram, slot + ENEMY_ACTION),
                     Ram_Read8(ram, slot + ENEMY_DRAW_MODE), Ram_Read16(ram, slot + ENEMY_HP),
                     int16_t(Ram_Read16(ram, slot + ENEMY_DRAW_LEVEL)),
                     int16_t(Ram_Read16(ram, P + PLAYER_SWING_FRAME)), Dropped(ram)});
        // Walk up to the golem (22 frames at the walking speed: running
        // is not asked for), then press attack three times, a press
        // once the last swing and its recovery are over.
        if (frame == 4) g.SetButtons({PAD_UP});
        if (frame == 26) g.SetButtons({});
        if (frame >= 40 && presses < 3 && frame % 40 == 0) {
            g.SetButtons({PAD_CROSS});
            ++presses;
        } else if (frame % 40 == 2) {
            g.SetButtons({});
        }
        // Dead: off to map 1 and back to map 0.
        if (deadAt == 0 && s.back().activity == ENEMY_ACTIVITY_DEAD) deadAt = frame;
        if (deadAt != 0 && leftAt == 0 && frame == deadAt + 5) {
            Core_Call(ram, g.cpu, Map_RequestChange, {1, 1, 1, 1, 1, 127, 127, 127});
            leftAt = frame;
        }
        if (leftAt != 0 && backAt == 0 && frame > leftAt + 5 && Ram_Read16(ram, MAP_LOAD_BLOCK + MLB_LOADING) == 0 &&
            Ram_Read8(ram, MAP_IDS) == 1) {
            Core_Call(ram, g.cpu, Map_RequestChange, {0, 0, 0, 0, 0, 127, 127, 127});
            backAt = frame;
        }
    });
    ASSERT_EQ(presses, 3u);
    // The hits: each swing's hit took HP; the first two a reaction, the
    // third the death.
    std::vector<size_t> hits;
    for (size_t i = 1; i < s.size(); ++i)
        if (s[i].hp < s[i - 1].hp) hits.push_back(i);
    ASSERT_EQ(hits.size(), 3u) << "one hit a swing";
    for (size_t k = 0; k < 2; ++k) {
        EXPECT_GT(s[hits[k]].hp, 0) << "hit " << k;
        bool reacted = false;
        for (size_t i = hits[k]; i < hits[k] + 5 && i < s.size(); ++i) reacted |= s[i].action == ENEMY_ACT_REACTION;
        EXPECT_TRUE(reacted) << "hit " << k << " plays the reaction";
    }
    EXPECT_EQ(s[hits[2]].hp, 0);
    EXPECT_EQ(s[hits[2]].action, ENEMY_ACT_DEATH);
    // The death: one coin object and its item at the animation's middle, the
    // fade from 1024 up to 4096, the module's hook once, dead for good.
    ASSERT_NE(deadAt, 0u) << "the death ran its course";
    const Sample& end = s[deadAt];
    EXPECT_EQ(end.dropped.coins, 1u);
    EXPECT_EQ(end.dropped.items, 1u);
    std::vector<int16_t> fade;
    for (size_t i = hits[2]; i <= deadAt; ++i)
        if (s[i].drawMode == 1 && (fade.empty() || fade.back() != s[i].drawLevel)) fade.push_back(s[i].drawLevel);
    ASSERT_FALSE(fade.empty());
    EXPECT_EQ(fade.front(), 1024);
    EXPECT_EQ(fade.back(), 4096);
    for (size_t i = 1; i < fade.size(); ++i) EXPECT_EQ(fade[i], std::min(1024 + 192 * int(i), 4096)) << i;
    EXPECT_EQ(g_deaths, (std::vector<uint32_t>{SLOT})) << "OnEnemyDeath once, with the golem";
    // The kill's experience, and the level it reached with its message.
    EXPECT_EQ(int32_t(Ram_Read32(h.ram, P + PLAYER_EXP)), DEMO_ENEMY_EXP);
    EXPECT_EQ(Ram_Read8(h.ram, P + PLAYER_LEVEL), 2);
    // The message posted the frame the kill landed (samples follow the
    // frame before theirs).
    size_t levelUps = 0;
    for (const Post& p : posts)
        if (p.id == HUD_LEVEL_UP && p.frame >= hits[2] && p.frame <= hits[2] + 1) ++levelUps;
    EXPECT_EQ(levelUps, 1u);
    // Map 1 and back: map 0's golem stays dead with the player in its ring.
    ASSERT_NE(backAt, 0u) << "map 1 was taken in";
    EXPECT_EQ(Ram_Read8(h.ram, MAP_IDS), 0u) << "map 0 again";
    for (size_t i = backAt + 1; i < s.size(); ++i) ASSERT_NE(s[i].activity, ENEMY_ACTIVITY_ACTIVE) << "frame " << i;
    EXPECT_EQ(s.back().activity, ENEMY_ACTIVITY_DEAD);
    if (::testing::Test::HasFailure()) {
        for (size_t i = 30; i < s.size() && i < 400; ++i)
            ADD_FAILURE() << i << " act" << int(s[i].activity) << " id" << int(s[i].action) << " hp" << s[i].hp
                          << " sw" << s[i].swing << " dm" << int(s[i].drawMode) << " lv" << s[i].drawLevel << " c"
                          << s[i].dropped.coins << " i" << s[i].dropped.items;
    }
}
