// Effect hits: a contact on the player is exactly the status effect of the
// hit's values, one on an enemy reaches its damage after the arc test with
// the hit's mode and marks (the same as DamageEnemy given them directly),
// other contacts hurt nobody; the power, the spell
// record's values and the point eight steps back; area hits on the player
// and the enemies in that order; and the bands of a growing ring.
#include "game/objects/effect_hits.h"

#include <cstring>
#include <functional>
#include <sstream>
#include <string>

#include "core/bios.h"
#include "game/objects/enemy_damage.h"
#include "game/core/map_grid.h"
#include "game/player/player_damage.h"
#include "tests/game/objects/effect_fixture.h"

using namespace effect_test;

namespace {

constexpr uint32_t STACK_LOW = 0x801E0000;  // the test calls' stack lies above this, up to 0x801F0000
constexpr int32_t EX = 30 * 2048, EY = -128, EZ = 30 * 2048;
constexpr uint32_t FROM = 0x80110080;  // a source position written for the direct calls

struct EffectHitsTest : EffectFixture {
    uint32_t enemy = 0;
    void SetUp() override {
        EffectFixture::SetUp();
        Type(0);
        W16(EnemyTypeAddr(0) + ENEMY_TYPE_HIT_ARC, 2048);
        enemy = Enemy(7, 0, EX, EY, EZ);
        W16(PLAYER_RECORD + PLAYER_MAX_HP, 900);
        W16(PLAYER_RECORD + PLAYER_HP, 900);
        W16(PLAYER_RECORD + PLAYER_STR, 20);
        W16(PLAYER_RECORD + PLAYER_MAG, 77);
        W16(PLAYER_RECORD + PLAYER_STRENGTH_WEIGHT, 4096);
    }
    std::vector<uint8_t> Snapshot() const { return std::vector<uint8_t>(ram, ram + RAM_SIZE); }
    void Restore(const std::vector<uint8_t>& s) { std::memcpy(ram, s.data(), RAM_SIZE); }
    // RAM outside the stack the calls used.
    std::vector<uint8_t> Outside() const {
        std::vector<uint8_t> r(ram, ram + RAM_SIZE);
        std::fill(r.begin() + (STACK_LOW & RAM_MASK), r.begin() + (TEST_STACK & RAM_MASK), 0);
        return r;
    }
    uint32_t CallWithArgs(HostFunction fn, std::initializer_list<uint32_t> args) { return Core_Call(ram, cpu, fn, args); }
    // From the same start and the same random numbers, `viaEffect` leaves
    // the RAM outside the stack that `direct` leaves, and meets the damage
    // hook `hits` times (so that the two cannot agree by doing nothing).
    void ExpectSame(const std::function<void()>& viaEffect, const std::function<void()>& direct, size_t hits,
                    const std::string& what) {
        const std::vector<uint8_t> start = Snapshot();
        Bios_SetRandSeed(21);
        direct();
        const std::vector<uint8_t> want = Outside();
        Restore(start);
        g_enemyHits.clear();
        Bios_SetRandSeed(21);
        viaEffect();
        EXPECT_EQ(g_enemyHits.size(), hits) << what;
        EXPECT_TRUE(Outside() == want) << what;
    }
    // DeliverHit with contact and flags; the rest fixed.
    void Deliver(uint32_t contact, uint32_t flags, uint32_t from = POINT) {
        CallWithArgs(DeliverHit, {contact, flags, 4000, 33, 12, 100, 0, 50, 3, 0, 25, 0, 0, 7, from});
    }
};

TEST_F(EffectHitsTest, APlayerContactIsTheStatusEffectOfTheHitsValues) {
    Position(POINT, EX + 500, EY, EZ - 2000);
    PlacePlayer(EX, EY, EZ);
    for (uint32_t contact : {0x80u, 0x80u | HIT_WEAPON | HIT_MARK_ENEMY}) {
        W16(PLAYER_RECORD + PLAYER_HP, 900);
        const std::vector<uint8_t> start = Snapshot();
        Bios_SetRandSeed(9);
        CallWithArgs(DeliverHit,
                     {contact, 0x13, 4000, 33, 12, 100, 0, 50, 3, 0, 25, 0, 0, 7, POINT});
        const std::vector<uint8_t> viaHit = Outside();
        EXPECT_LT(R16(PLAYER_RECORD + PLAYER_HP), 900) << "the hit hurt";
        Restore(start);
        Bios_SetRandSeed(9);
        CallWithArgs(ApplyStatusEffect, {100, 0, 50, 3, 0, 25, 0, 0, 7, 4000, 12, POINT});
        EXPECT_TRUE(Outside() == viaHit) << "contact " << std::hex << contact;
        EXPECT_TRUE(g_enemyHits.empty());
    }
}

TEST_F(EffectHitsTest, AnEnemyContactReachesItsDamageWithTheModeAndTheMark) {
    W32(COLLISION_ENEMY, 7);
    Position(POINT, EX, EY, EZ + 1000);
    struct Case {
        uint32_t contact, flags, mode;
        bool marked;
    };
    const Case cases[] = {
        {0x10, 0x13, 0x12, false},
        {0x10 | HIT_WEAPON, 0x13, 0x11, false},
        {0x10 | HIT_MARK_ENEMY, 0x02, 0x02, true},
        {0x10 | HIT_MARK_ENEMY | HIT_WEAPON | 0x80000, 0x22, 0x21, true},
        {0x10 | 0x40000, 0x3B, 0x32, false},
    };
    for (const Case& c : cases) {
        enemy = Enemy(7, 0, EX, EY, EZ);
        W16(enemy + ENEMY_HP, 30000);
        W32(enemy + ENEMY_FLAGS, 0x4000);
        std::ostringstream what;
        what << std::hex << c.contact;
        ExpectSame([&] { Deliver(c.contact, c.flags); },
                   [&] {
                       CallWithArgs(DamageEnemy, {7, 33, 100, 0, 50, 0, 25, 0, 0, 7, 4000, c.mode, POINT});
                       if (c.marked) W32(enemy + ENEMY_FLAGS, R32(enemy + ENEMY_FLAGS) | ENEMY_FLAG_HIT_HOLD);
                   },
                   1, what.str());
        EXPECT_LT(R16(enemy + ENEMY_HP), 30000) << what.str();
        EXPECT_EQ(R32(enemy + ENEMY_FLAGS) & 0xFFFFu, c.marked ? 0x4800u : 0x4000u) << what.str();
    }
    EXPECT_EQ(R16(PLAYER_RECORD + PLAYER_HP), 900);
}

TEST_F(EffectHitsTest, AnEnemyTakesHitsOnlyFromWithinItsHalfArc) {
    // The source straight south of the enemy (+z): the hit comes from the
    // enemy's heading 0 exactly; turning the enemy by h puts it h off.
    W32(COLLISION_ENEMY, 7);
    Position(POINT, EX, EY, EZ + 3000);
    struct Case {
        int16_t halfArc, heading;
        bool hit;
    };
    const Case cases[] = {
        {2048, 2048, true}, {2048, 1000, true}, {4000, 2048, true}, {0, 0, true},   {0, 1, false},
        {0, 4095, false},   {512, 512, true},   {512, 513, false},  {512, 3584, true}, {512, 3583, false},
        {512, -512, true},  {1024, 2048, false}, {-1, 0, false},
    };
    for (const Case& c : cases) {
        g_enemyHits.clear();
        W16(EnemyTypeAddr(0) + ENEMY_TYPE_HIT_ARC, uint16_t(c.halfArc));
        W16(enemy + ENEMY_HEADING, uint16_t(c.heading));
        W32(enemy + ENEMY_FLAGS, 0);
        Deliver(0x10 | HIT_MARK_ENEMY, 0x12);
        EXPECT_EQ(g_enemyHits.size(), c.hit ? 1u : 0u) << c.halfArc << " " << c.heading;
        EXPECT_EQ(R32(enemy + ENEMY_FLAGS), c.hit ? ENEMY_FLAG_HIT_HOLD : 0u) << "no mark without the hit";
    }
    // Without a source there is no arc to test, and none reaches the
    // damage.
    W16(EnemyTypeAddr(0) + ENEMY_TYPE_HIT_ARC, 0);
    W16(enemy + ENEMY_HEADING, 2048);
    ExpectSame([&] { Deliver(0x10, 0x12, 0); },
               [&] { CallWithArgs(DamageEnemy, {7, 33, 100, 0, 50, 0, 25, 0, 0, 7, 4000, 0x12, 0}); }, 1,
               "no source");
}

TEST_F(EffectHitsTest, ContactsOfBothOrNeitherHurtNobodyAndStrayEnemyIndicesAreNoHit) {
    W32(COLLISION_ENEMY, 7);
    PlacePlayer(EX, EY, EZ);
    for (uint32_t contact : {0x90u, 0x00u, 0x20u, 0x01u, 0x11u, 0x81u, 0x100u, 0x90u | HIT_WEAPON}) {
        Deliver(contact, 0x13);
        EXPECT_TRUE(g_enemyHits.empty()) << std::hex << contact;
        EXPECT_EQ(R16(PLAYER_RECORD + PLAYER_HP), 900) << std::hex << contact;
    }
    // The collision test leaves -1 for a dying enemy; other contact words
    // come with any index. Only slots of the table, of types of the table.
    const std::vector<uint8_t> slots = ReadBytes(ENEMY_SLOTS, ENEMY_SLOT_COUNT * ENEMY_SLOT_SIZE);
    for (uint32_t index : {uint32_t(-1), 200u, 0x7FFFFFFFu, 0x80000007u}) {
        W32(COLLISION_ENEMY, index);
        Deliver(0x10 | HIT_MARK_ENEMY, 0x12);
        EXPECT_TRUE(g_enemyHits.empty()) << index;
    }
    W32(COLLISION_ENEMY, 7);
    for (uint8_t type : {40, 255}) {
        W8(enemy + ENEMY_TYPE, type);
        Deliver(0x10 | HIT_MARK_ENEMY, 0x12);
        EXPECT_TRUE(g_enemyHits.empty()) << int(type);
    }
    W8(enemy + ENEMY_TYPE, 0);
    EXPECT_EQ(ReadBytes(ENEMY_SLOTS, ENEMY_SLOT_COUNT * ENEMY_SLOT_SIZE), slots);
}

TEST_F(EffectHitsTest, AContactHitCarriesTheSpellsValuesAndComesFromEightStepsBack) {
    Spell(1, 0x23, {-100, 200, 300, 400, 500, -600, 700, 800});
    W32(COLLISION_ENEMY, 7);
    // The enemy lies off the effect's line, so that the push of the hit
    // shows which point it came from.
    enemy = Enemy(7, 0, 3000, -1000, 4000);
    W16(EnemyTypeAddr(0) + ENEMY_TYPE_DEFENCE, 30000);
    for (uint8_t flags : {0x12, 0x02}) {
        W16(enemy + ENEMY_HP, 30000);
        const uint32_t e = Live(4, flags, 1, 1000, -2000, 3000, 50, -60, 70);
        W8(e + EFFECT_PARAM, 9);
        MakeCurrent(e);
        Call(EffectHitPower);
        const uint32_t power = flags & 0x10 ? 77 : 5;
        EXPECT_EQ(Result(), power);
        Position(FROM, 1000 - 400, -2000 + 480, 3000 - 560);
        ExpectSame([&] { CallWithArgs(EffectContactHit, {0x10}); },
                   [&] {
                       CallWithArgs(DamageEnemy, {7, power, 0xFF9C, 200, 300, 400, 500, 0xFDA8, 700, 800, 5000,
                                                  (flags & 0x30u) | 2u, FROM});
                   },
                   1, "flags " + std::to_string(flags));
        ASSERT_EQ(g_enemyHits.size(), 1u);
        EXPECT_EQ(g_enemyHits[0].args[0], enemy);
        EXPECT_EQ(std::vector<uint32_t>(g_enemyHits[0].args.begin() + 2, g_enemyHits[0].args.end()),
                  (std::vector<uint32_t>{0xFF9C, 200, 300, 400, 500, 0xFDA8, 700, 800}));
        EXPECT_NE(R32(enemy + ENEMY_VELOCITY), 0u) << "pushed away from the source";
    }
    // On the player: the status byte and the effect's param as its second
    // multiplier, with the scale given.
    const uint32_t e = Live(4, 0x01, 1, EX, EY, EZ + 900, 0, 0, 0);
    W8(e + EFFECT_PARAM, 9);
    MakeCurrent(e);
    PlacePlayer(EX, EY, EZ);
    Spell(1, 0x02, {300, 0, 0, 0, 0, 0, 0, 40});
    const std::vector<uint8_t> start = Snapshot();
    Bios_SetRandSeed(3);
    CallWithArgs(EffectHitFrom, {0x80, 3000, 0});
    const std::vector<uint8_t> viaEffect = Outside();
    EXPECT_LT(R16(PLAYER_RECORD + PLAYER_HP), 900);
    Restore(start);
    Bios_SetRandSeed(3);
    CallWithArgs(ApplyStatusEffect, {300, 0, 0, 2, 0, 0, 0, 0, 40, 3000, 9, 0});
    EXPECT_TRUE(Outside() == viaEffect);
}

TEST_F(EffectHitsTest, AreaHitsReachThePlayerFirstThenTheEnemies) {
    Spell(2, 0x03, {-100, 200, 300, 400, 500, -600, -700, 800});
    PlacePlayer(EX + 1000, EY + 850, EZ);
    Position(POINT, EX, EY, EZ);
    // Enemies around the centre, near and far.
    for (uint32_t n = 0; n < 4; ++n) W16(Enemy(8 + n, 0, EX + 1200 * int32_t(n), EY, EZ - 900) + ENEMY_HP, 30000);
    // Enemies only: every value as the area routine takes it.
    uint32_t e = Live(3, 0x22, 2, EX, EY, EZ);
    W8(e + EFFECT_PARAM, 6);
    MakeCurrent(e);
    size_t reached = 0;
    {
        const std::vector<uint8_t> start = Snapshot();
        g_enemyHits.clear();
        CallWithArgs(DamageEnemiesInArea, {POINT, 100, 3000, 0x8000, 2048, 5, 0xFF9C, 200, 300, 400, 500,
                                           uint32_t(-600), uint32_t(-700), 800, 0x8123, 0x22});
        reached = g_enemyHits.size();
        Restore(start);
    }
    ASSERT_GT(reached, 0u);
    ASSERT_LT(reached, 5u) << "the far ones are out of reach";
    ExpectSame([&] { CallWithArgs(AreaHit, {POINT, 100, 3000, 0x8000, 2048, 0x8123}); },
               [&] {
                   CallWithArgs(DamageEnemiesInArea, {POINT, 100, 3000, 0x8000, 2048, 5, 0xFF9C, 200, 300, 400, 500,
                                                      uint32_t(-600), uint32_t(-700), 800, 0x8123, 0x22});
               },
               reached, "enemies only");
    EXPECT_EQ(R16(PLAYER_RECORD + PLAYER_HP), 900) << "flags without bit 0 spare the player";
    // The player only: the same as the player's area routine with the
    // spell's values, the edge and multiplier cut to 16 bits.
    e = Live(3, 0x01, 2, EX, EY, EZ);
    W8(e + EFFECT_PARAM, 6);
    MakeCurrent(e);
    const std::vector<uint8_t> start = Snapshot();
    ExpectSame([&] { CallWithArgs(AreaHit, {POINT, 0, 3000, 0x8000, 0x10000 + 4096, 0x70000 + 2000}); },
               [&] {
                   CallWithArgs(HitPlayerInArea, {POINT, 0, 3000, 0x8000, 4096, 0xFF9C, 200, 300, 3, 400, 500,
                                                  0xFDA8, 0xFD44, 800, 2000, 6});
               },
               0, "the player only");
    EXPECT_LT(R16(PLAYER_RECORD + PLAYER_HP), 900);
    // Both: the enemies' hits come after the player's, with the player's
    // magic as their power and the player as their source.
    Restore(start);
    W8(e + EFFECT_KIND, 0x13);
    ExpectSame([&] { CallWithArgs(AreaHit, {POINT, 0, 3000, 0x8000, 4096, 2000}); },
               [&] {
                   CallWithArgs(HitPlayerInArea, {POINT, 0, 3000, 0x8000, 4096, 0xFF9C, 200, 300, 3, 400, 500,
                                                  0xFDA8, 0xFD44, 800, 2000, 6});
                   CallWithArgs(DamageEnemiesInArea, {POINT, 0, 3000, 0x8000, 4096, 77, 0xFF9C, 200, 300, 400, 500,
                                                      uint32_t(-600), uint32_t(-700), 800, 2000, 0x12});
               },
               reached, "both");
    ASSERT_FALSE(g_enemyHits.empty());
    EXPECT_LT(g_enemyHits[0].playerHp, 900) << "the player was hit first";
}

TEST_F(EffectHitsTest, AGrowingRingHitsTheBandItsEdgeSweptOver) {
    // Eight enemies east of the centre, the middles of their bodies level
    // with it, the near side of each body in the middle of one band the
    // ring's edge sweeps over in a frame (256 wide at 64 a frame and k 4):
    // each is hit once, in its band's frame.
    Spell(45, 0, {400});
    W8(enemy + ENEMY_KIND, ENEMY_KIND_FREE);
    W8(enemy + ENEMY_ACTIVITY, 0);
    constexpr uint32_t FIRST = 10;
    for (uint32_t i = 0; i < 8; ++i) {
        const uint32_t s = Enemy(FIRST + i, 0, EX + 400 + 256 * int32_t(i) + 128, EY + 600, EZ);
        W16(s + ENEMY_HP, 30000);
    }
    const uint32_t e = Live(0, 0x02, 45, EX, EY, EZ);
    MakeCurrent(e);
    W16(e + EFFECT_SCALE_X, 0);
    for (uint32_t frame = 1; frame <= 8; ++frame) {
        ASSERT_EQ(R8(e + EFFECT_KIND), 0x02) << "alive before frame " << frame;
        g_enemyHits.clear();
        CallWithArgs(ExpandEffectRing, {4 * 4096, 512, 64, 1024, 0x8001});
        for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(S16At(e + EFFECT_SCALE_X + 2 * i), 64 * int32_t(frame));
        ASSERT_EQ(g_enemyHits.size(), 1u) << "frame " << frame;
        EXPECT_EQ(g_enemyHits[0].args[0], EnemySlotAddr(FIRST + frame - 1)) << "frame " << frame;
    }
    EXPECT_EQ(R8(e + EFFECT_KIND), EFFECT_FREE) << "freed in the frame it reached 512";
}

TEST_F(EffectHitsTest, ARingsBandsHitThePlayerOnce) {
    // The player 3000 away, level with the centre: the ring's sphere reaches
    // the body's middle (gap D - 800 = 2200) in one band only, the one of
    // outer edge 2304 (frame 9 at 64 a frame and k 4).
    Spell(45, 0, {400});
    const uint32_t e = Live(0, 0x01, 45, EX, EY, EZ);
    W8(e + EFFECT_PARAM, 10);
    W16(e + EFFECT_SCALE_X, 0);
    MakeCurrent(e);
    PlacePlayer(EX + 3000, EY + 850, EZ);
    std::vector<int> hitFrames;
    int frame = 0;
    while (R8(e + EFFECT_KIND) != EFFECT_FREE && frame < 100) {
        ++frame;
        W16(PLAYER_RECORD + PLAYER_HP, 900);
        W8(PLAYER_RECORD + PLAYER_MOVE_STATE, MOVE_NORMAL);
        CallWithArgs(ExpandEffectRing, {4 * 4096, 1024, 64, 4096, 0x8000});
        if (R16(PLAYER_RECORD + PLAYER_HP) < 900) hitFrames.push_back(frame);
    }
    EXPECT_EQ(frame, 16);
    EXPECT_EQ(hitFrames, (std::vector<int>{9}));
}


// The player's area hit takes the edge factor's low 16 bits and the
// spell's fifth value from its +14: with a fall-off of 1024 and a player
// off the centre, and a strong fifth element, the hit through AreaHit is
// the one HitPlayerInArea deals with those values (each of which changes
// the HP lost).
TEST_F(EffectHitsTest, ThePlayersAreaHitTakesTheEdgeInSixteenBitsAndTheFifthValueFromItsPlace) {
    Spell(2, 0, {5, 6, 7, 8, 200, 9, 10, 11});
    PlacePlayer(EX + 1800, EY + 850, EZ);
    Position(POINT, EX, EY, EZ);
    const uint32_t e = Live(3, 0x01, 2, EX, EY, EZ);
    W8(e + EFFECT_PARAM, 6);
    MakeCurrent(e);
    auto direct = [&](uint32_t edge, uint32_t fifth) {
        CallWithArgs(HitPlayerInArea, {POINT, 0, 3000, 0x8000, edge, 5, 6, 7, 0, 8, fifth, 9, 10, 11, 2000, 6});
    };
    auto hpAfter = [&](const std::function<void()>& hit) {
        const std::vector<uint8_t> start = Snapshot();
        Bios_SetRandSeed(21);
        hit();
        const uint16_t hp = R16(PLAYER_RECORD + PLAYER_HP);
        Restore(start);
        return hp;
    };
    const uint16_t want = hpAfter([&] { direct(1024, 200); });
    EXPECT_LT(want, 900);
    EXPECT_NE(hpAfter([&] { direct(4096, 200); }), want) << "the fall-off tells";
    EXPECT_NE(hpAfter([&] { direct(1024, 0); }), want) << "the fifth value tells";
    ExpectSame([&] { CallWithArgs(AreaHit, {POINT, 0, 3000, 0x8000, 0x10000 + 1024, 2000}); },
               [&] { direct(1024, 200); }, 0, "edge 0x10400, fifth value 200");
}
}  // namespace
