// Spells and enemy attacks on the demo disc, through the game's frames:
// the player's bolt (spell 1) cast at map 0's golem hurts it and counts a
// use of magic; the golem's attack script fires enemy attack 1 at the
// player, whose hit costs the HP the damage rule gives for the bolt's spell
// record. The balls fly by their own update; the bolt is cast by the magic
// button on the scripted pad, through the real buttons and their shot
// sequencer.
#include <gtest/gtest.h>

#include <vector>

#include "core/call.h"
#include "core/function_map.h"
#include "game/objects/effect.h"
#include "game/objects/enemy.h"
#include "game/objects/enemy_actions.h"
#include "game/objects/enemy_attack.h"
#include "game/player/player_record.h"
#include "game/player/spells.h"
#include "platform/input/pad.h"
#include "tests/support/game_harness.h"
#include "tools/lib/demo_effects.h"
#include "tools/lib/demo_enemies.h"

using namespace tools;

namespace {

// The first live effect of a type and flags, 0 none.
uint32_t FindEffect(const uint8_t* ram, uint8_t type, uint8_t flags) {
    for (uint32_t n = 0; n < EFFECT_SLOT_COUNT; ++n) {
        const uint32_t e = EffectSlotAddr(n);
        if (Ram_Read8(ram, e + EFFECT_KIND) == flags && Ram_Read8(ram, e + EFFECT_TYPE) == type) return e;
    }
    return 0;
}

}  // namespace

TEST(DemoSpells, TheBoltCastAtTheGolemHurtsItAndCountsAUseOfMagic) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    const int32_t ex = DEMO_ENEMY_HOME_X, ez = DEMO_ENEMY_HOME_Z;
    const uint32_t golem = EnemySlotAddr(DEMO_ENEMY_SLOT);
    const uint32_t p = PLAYER_RECORD;
    const uint16_t cost = DemoBoltSpell().mpCost;
    uint32_t castAt = 0, ball = 0, hurtAt = 0, firedAt = 0, balls = 0;
    uint16_t hpBefore = 0, usesBefore = 0, mpBefore = 0;
    h.Run(150, [&](GameHarness& g, uint32_t frame) {
        uint8_t* ram = g.ram;
        if (frame == 0) {
            // A tile and a half south of the golem, facing north at it,
            // with the bolt learned and MP for it.
            Ram_Write32(ram, p + PLAYER_X, uint32_t(ex));
            Ram_Write32(ram, p + PLAYER_Z, uint32_t(ez + 3072));
            Ram_Write16(ram, p + PLAYER_YAW, 2048);
            Ram_Write16(ram, p + PLAYER_PITCH, 0);
            Ram_Write8(ram, SpellRecordAddr(DEMO_SPELL_BOLT) + SPELL_LEARNED, 1);
            Ram_Write16(ram, p + PLAYER_MP, 20);
            Ram_Write8(ram, p + PLAYER_MAGIC_SPELL, DEMO_SPELL_BOLT);
        }
        if (castAt == 0 && frame > 2 && Ram_Read8(ram, golem + ENEMY_ACTIVITY) == ENEMY_ACTIVITY_ACTIVE) {
            // Every refusal first: an empty gauge, then too little MP.
            Ram_Write16(ram, p + PLAYER_MAGIC_GAUGE, 0);
            Core_Call(ram, g.cpu, TryCastMagic, {DEMO_SPELL_BOLT});
            EXPECT_EQ(Ram_Read8(ram, p + PLAYER_SPELL_FIRING), SPELL_NOT_FIRING);
            Ram_Write16(ram, p + PLAYER_MAGIC_GAUGE, SPELL_GAUGE_FULL);
            Ram_Write16(ram, p + PLAYER_MP, uint16_t(cost - 1));
            Core_Call(ram, g.cpu, TryCastMagic, {DEMO_SPELL_BOLT});
            EXPECT_EQ(Ram_Read8(ram, p + PLAYER_SPELL_FIRING), SPELL_NOT_FIRING);
            EXPECT_EQ(Ram_Read16(ram, p + PLAYER_MAGIC_GAUGE), SPELL_GAUGE_FULL);
            Ram_Write16(ram, p + PLAYER_MP, 20);
            hpBefore = Ram_Read16(ram, golem + ENEMY_HP);
            usesBefore = Ram_Read16(ram, p + PLAYER_MAG_USES);
            mpBefore = Ram_Read16(ram, p + PLAYER_MP);
            // The cast itself: the magic button pressed on the pad.
            g.SetButtons({PAD_SQUARE});
            castAt = frame;
        }
        if (castAt != 0 && frame == castAt + 3) {
            g.SetButtons({});
            // The button's one cast: the gauge emptied, the MP paid once.
            EXPECT_EQ(Ram_Read16(ram, p + PLAYER_MP), uint16_t(mpBefore - cost));
            EXPECT_LT(Ram_Read16(ram, p + PLAYER_MAGIC_GAUGE), SPELL_GAUGE_FULL);
        }
        if (castAt != 0 && firedAt == 0 && Ram_Read32(ram, p + PLAYER_LAST_SPELL) == SpellRecordAddr(DEMO_SPELL_BOLT) &&
            Ram_Read8(ram, p + PLAYER_SPELL_FIRING) == SPELL_NOT_FIRING)
            firedAt = frame;
        if (castAt != 0) {
            const uint32_t now = FindEffect(ram, 1, SPELL_EFFECT_FLAGS);
            if (now != 0 && now != ball) ++balls;
            if (now != 0) ball = now;
        }
        if (castAt != 0 && Ram_Read16(ram, golem + ENEMY_HP) < hpBefore) {
            hurtAt = frame;
            g.RequestStop();
        }
    });
    ASSERT_NE(castAt, 0u) << "the golem woke";
    ASSERT_NE(firedAt, 0u) << "the button cast the bolt and its sequencer fired it";
    EXPECT_EQ(balls, 1u) << "one shot";
    ASSERT_NE(ball, 0u) << "the player's ball flew";
    ASSERT_NE(hurtAt, 0u) << "the bolt hurt the golem" << h.Log();
    EXPECT_EQ(Ram_Read32(h.ram, SPELL_TARGET), golem) << "the aim picked the golem";
    EXPECT_EQ(Ram_Read16(h.ram, p + PLAYER_MAG_USES), usesBefore + 1u) << "one use of magic";
    EXPECT_EQ(Ram_Read32(h.ram, p + PLAYER_LAST_SPELL), SpellRecordAddr(DEMO_SPELL_BOLT));
    if (::testing::Test::HasFailure()) ADD_FAILURE() << h.Log();
}

TEST(DemoSpells, TheGolemsScriptFiresItsBoltWhichHitsThePlayer) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    const int32_t ex = DEMO_ENEMY_HOME_X, ez = DEMO_ENEMY_HOME_Z;
    const uint32_t golem = EnemySlotAddr(DEMO_ENEMY_SLOT);
    const uint32_t p = PLAYER_RECORD;
    uint32_t setAt = 0, firstBolt = 0, hurtAt = 0;
    uint16_t hpBefore = 0, hpAfter = 0;
    uint8_t boltParam = 0;
    int64_t expectedLoss = -1;
    h.Run(200, [&](GameHarness& g, uint32_t frame) {
        uint8_t* ram = g.ram;
        if (frame == 0) {
            Ram_Write32(ram, p + PLAYER_X, uint32_t(ex));
            Ram_Write32(ram, p + PLAYER_Z, uint32_t(ez + 3500));
            // A player without defence against the bolt's element and
            // without the strength that counts as defence: the rule's bonus
            // term grows large, so the loss shows the scales and not only
            // their rounding.
            Ram_Write16(ram, p + PLAYER_DEFENCE, 0);
            Ram_Write16(ram, p + PLAYER_STR, 0);
        }
        if (setAt == 0 && frame > 2 && Ram_Read8(ram, golem + ENEMY_ACTIVITY) == ENEMY_ACTIVITY_ACTIVE) {
            // The golem turns to the player (south, +z) and starts its bolt.
            Ram_Write16(ram, golem + ENEMY_HEADING, 0);
            Ram_Write32(ram, CURRENT_ENEMY, golem);
            Core_Call(ram, g.cpu, SetEnemyAction, {golem, ENEMY_ACT_25});
            Ram_Write32(ram, CURRENT_ENEMY, 0);
            setAt = frame;
        }
        for (uint32_t n = 0; n < EFFECT_SLOT_COUNT && firstBolt == 0; ++n) {
            const uint32_t e = EffectSlotAddr(n);
            if (Ram_Read8(ram, e + EFFECT_KIND) == ENEMY_ATTACK_EFFECT_FLAGS && Ram_Read8(ram, e + EFFECT_TYPE) == 1 &&
                setAt != 0) {
                firstBolt = frame;
                boltParam = Ram_Read8(ram, e + EFFECT_PARAM);
                // From its chest, 1200 ahead toward the player.
                EXPECT_NEAR(int32_t(Ram_Read32(ram, e + EFFECT_Z)), int32_t(Ram_Read32(ram, golem + ENEMY_Z)) + 1200, 600);
                EXPECT_GT(int16_t(Ram_Read16(ram, e + EFFECT_VZ)), 400) << "aimed at the player";
            }
        }
        const uint16_t hp = Ram_Read16(ram, p + PLAYER_HP);
        if (firstBolt != 0 && hp < hpBefore) {
            hurtAt = frame;
            hpAfter = hp;
            g.RequestStop();
            return;
        }
        // The loss the next hit should bring, from the player as it stands
        // before it: the damage rule's term per element (the attack times
        // 16 against defence times 16 plus the weighted strength), summed,
        // scaled by the contact hit's 5000/65536 and the ball's factor in
        // tenths.
        hpBefore = hp;
        if (firstBolt != 0) {
            const DemoSpellRecord bolt = DemoBoltSpell();
            static constexpr uint32_t DEFENCE_OF[8] = {0, 1, 2, 4, 5, 6, 7, 8};
            const int64_t str = Ram_Read16(ram, p + PLAYER_STR);
            const int64_t weight = int16_t(Ram_Read16(ram, p + PLAYER_STRENGTH_WEIGHT));
            int64_t sum = 0;
            for (uint32_t i = 0; i < 8; ++i) {
                const int64_t a = int64_t(bolt.damage[i]) * 16;
                if (a == 0) continue;
                const int64_t d = int64_t(int16_t(Ram_Read16(ram, p + PLAYER_DEFENCE + 2 * DEFENCE_OF[i]))) * 16 +
                                  ((weight * str) >> 8);
                sum += ((a > d ? a - d : 0) + (d == 0 ? a * a / 32 : a * a / (2 * d))) / 5;
            }
            expectedLoss = ((sum * 5000 + 0x8000) >> 16) * int64_t(boltParam) / 10;
        }
    });
    ASSERT_NE(setAt, 0u) << "the golem woke";
    ASSERT_NE(firstBolt, 0u) << "the script fired" << h.Log();
    EXPECT_EQ(boltParam, DEMO_BOLT_POWER) << "the script's factor rides on the ball";
    ASSERT_NE(hurtAt, 0u) << "the bolt cost HP" << h.Log();
    ASSERT_GT(expectedLoss, 0) << "the demo's bolt is strong enough to show through the scales";
    EXPECT_EQ(int64_t(hpBefore) - int64_t(hpAfter), expectedLoss) << "the loss the bolt's spell record gives";
    EXPECT_EQ(Ram_Read8(h.ram, golem + ENEMY_ACTION), ENEMY_ACT_25) << "the golem's own blow did not do it";
    // The bolt's record carries no status: none started.
    EXPECT_EQ(DemoBoltSpell().status, 0);
    EXPECT_EQ(Ram_Read16(h.ram, p + PLAYER_POISON), 0);
    if (::testing::Test::HasFailure()) ADD_FAILURE() << h.Log();
}
