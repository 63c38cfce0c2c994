// Effects on the demo disc: the bolt's spell record and the effect models
// as the game loads them from the database; a bolt (type 1) flown straight
// by the game's effect loop stops at map 0's wall; its contact hit on an
// enemy carries the bolt's record.
#include <algorithm>
#include <functional>

#include "core/call.h"
#include "core/function_map.h"
#include "game/core/body_collision.h"
#include "game/core/map_grid.h"
#include "game/objects/effect.h"
#include "game/objects/effect_hits.h"
#include "game/objects/effect_motion.h"
#include "game/objects/effect_pool.h"
#include "game/render/anim_cache.h"
#include "game/render/model_packs.h"
#include "tests/game/objects/effect_fixture.h"
#include "tests/support/game_harness.h"
#include "tools/lib/database_writer.h"
#include "tools/lib/demo_effects.h"
#include "tools/lib/demo_enemies.h"
#include "tools/lib/demo_maps.h"
#include "tools/lib/demo_player.h"

using namespace tools;

namespace {

constexpr int32_t FLOOR_Y = DEMO_MAP0_FLOOR_Y;
int32_t Centre(int cell) { return cell * 2048 + 1024; }

// The vertex count of object 0 of a model-file record (the pack's TMD at
// its word +8, the object's count at +4 of its record after the 12-byte
// head).
uint32_t RecordVertices(const std::vector<uint8_t>& pack) {
    auto u32 = [&](size_t at) { return uint32_t(pack[at] | pack[at + 1] << 8 | pack[at + 2] << 16 | pack[at + 3] << 24); };
    return u32(u32(8) + 12 + 4);
}

// Where a bolt is after each frame of the game's loop.
struct Flight {
    std::vector<int32_t> xs;
    std::vector<uint8_t> phases;  // its work byte +64: 0 flying, 1 thrown back, 2 spent
};

}  // namespace

TEST(DemoEffects, TheBoltsRecordAndTheEffectModelsComeFromTheDatabase) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    bool ran = false;
    h.Run(1, [&](GameHarness& g, uint32_t) {
        ran = true;
        const std::vector<uint8_t> table = DemoSpellTable();
        std::vector<uint8_t> inRam(table.size());
        Ram_CopyOut(g.ram, SPELL_TABLE, inRam.data(), inRam.size());
        EXPECT_EQ(inRam, table);
        const DemoSpellRecord bolt = DemoBoltSpell();
        EXPECT_EQ(int16_t(Ram_Read16(g.ram, SpellRecordAddr(DEMO_SPELL_BOLT) + SPELL_DAMAGE_0)), bolt.damage[0]);
        const std::vector<std::vector<uint8_t>> records = DemoModelFile2Records();
        for (uint32_t model : {DEMO_EFFECT_BALL, DEMO_EFFECT_GUARD_AURA, DEMO_EFFECT_ARMOUR_AURA}) {
            const uint32_t slot = EFFECT_MODEL_PACK_BASE + model;
            EXPECT_NE(Ram_Read32(g.ram, ModelPackEntry(slot)), 0u) << model;
            const uint32_t n = Core_Call(g.ram, g.cpu, GetModelVertexCount, {slot, 128});
            EXPECT_EQ(n, RecordVertices(records[model])) << model;
            EXPECT_GT(n, 0u);
        }
        // The records between hold nothing; the decorations keep theirs.
        EXPECT_EQ(Ram_Read32(g.ram, ModelPackEntry(EFFECT_MODEL_PACK_BASE + 10)), 0u);
        EXPECT_NE(Ram_Read32(g.ram, ModelPackEntry(EFFECT_MODEL_PACK_BASE + 0)), 0u);
    });
    EXPECT_TRUE(ran);
    if (::testing::Test::HasFailure()) ADD_FAILURE() << h.Log();
}

TEST(DemoEffects, ABoltFlownStraightByTheEffectLoopStopsAtMap0sWall) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    // From two tiles west of the wall's column, a metre above the floor,
    // eastward at 300 a frame; the player's bolt (flags 0x12). Its update
    // (type 1) steps it straight with the ball's radius until the map
    // stops it, and throws it back out of the wall.
    const int32_t wallX = DEMO_WALL_X * 2048;
    const int z = (DEMO_WALL_FIRST_Z + DEMO_WALL_LAST_Z) / 2;
    uint32_t slot = 0;
    Flight flight;
    h.Run(40, [&](GameHarness& g, uint32_t frame) {
        if (slot != 0 && Ram_Read8(g.ram, slot + EFFECT_KIND) != EFFECT_FREE) {
            flight.xs.push_back(int32_t(Ram_Read32(g.ram, slot + EFFECT_X)));
            flight.phases.push_back(Ram_Read8(g.ram, slot + EFFECT_WORK_64));
        }
        if (frame != 0) return;
        Core_StackFrame f(g.cpu, 32);
        const uint32_t pos = f.Base(), vel = f.Base() + 16;
        Ram_Write32(g.ram, pos, uint32_t(Centre(DEMO_WALL_X - 2)));
        Ram_Write32(g.ram, pos + 4, uint32_t(FLOOR_Y - 1000));
        Ram_Write32(g.ram, pos + 8, uint32_t(Centre(z)));
        Ram_Write32(g.ram, pos + 12, 0);
        Ram_Write16(g.ram, vel, 300);
        Ram_Write16(g.ram, vel + 2, 0);
        Ram_Write16(g.ram, vel + 4, 0);
        Ram_Write16(g.ram, vel + 6, 0);
        slot = Core_Call(g.ram, g.cpu, SpawnParticleEntity, {10, 0x12, 1, pos, vel});
    });
    ASSERT_NE(slot, 0u);
    ASSERT_FALSE(flight.xs.empty()) << h.Log();
    // The frames it flew: one step of 300 each.
    size_t hit = 0;
    while (hit < flight.phases.size() && flight.phases[hit] == 0) ++hit;
    ASSERT_LT(hit, flight.phases.size()) << "the wall stopped it";
    ASSERT_GE(hit, 2u);
    for (size_t i = 0; i < hit; ++i)
        EXPECT_EQ(flight.xs[i], Centre(DEMO_WALL_X - 2) + 300 * int32_t(i + 1)) << "straight, one step a frame";
    EXPECT_LT(flight.xs[hit - 1], wallX) << "the steps before it were clear";
    // The step that met the wall, then taken back twice over.
    const int32_t met = flight.xs[hit - 1] + 300;
    EXPECT_GE(met, wallX) << "the step that met the wall";
    EXPECT_EQ(flight.xs[hit], met - 600) << "stepped back out of it";
    EXPECT_LT(flight.xs[hit], wallX);
    for (size_t i = hit; i < flight.xs.size(); ++i) EXPECT_EQ(flight.xs[i], flight.xs[hit]) << "no more x motion";
    if (::testing::Test::HasFailure()) ADD_FAILURE() << h.Log();
}

namespace {

// The contact word of the test behind each enemy hit, seen by the map's
// damage hook.
std::vector<uint32_t> g_contacts;

// The hit points a hit takes, worked out here from the damage rules: per
// element s = 16 x (power + attack), d = 16 x defence, a share of
// max(0, s - d) + s^2 / (32 x defence, or 32 without one) where the attack
// is not 0; the sum capped at 429495, scaled by multiplier / 5000, then
// (x + 128) / 16.
int64_t RuleDamage(uint32_t power, const std::vector<uint32_t>& attack, const std::vector<uint32_t>& defence,
                   uint32_t multiplier) {
    int64_t sum = 0;
    for (size_t i = 0; i < 8; ++i) {
        if (attack[i] == 0) continue;
        const int64_t sv = 16 * int64_t(power + attack[i]), d = 16 * int64_t(defence[i]);
        sum += std::max<int64_t>(0, sv - d) + sv * sv / (defence[i] == 0 ? 32 : 32 * int64_t(defence[i]));
    }
    sum = std::min<int64_t>(sum, 429495);
    return (sum * multiplier / 5000 + 128) >> 4;
}
std::vector<uint32_t> BoltAttack() {
    std::vector<uint32_t> a;
    for (int16_t d : DemoBoltSpell().damage) a.push_back(uint16_t(d));
    return a;
}
std::vector<uint32_t> TypeDefence(const uint8_t* ram, uint32_t type) {
    std::vector<uint32_t> d;
    for (uint32_t i = 0; i < 8; ++i) d.push_back(Ram_Read16(ram, EnemyTypeAddr(type) + ENEMY_TYPE_DEFENCE + 2 * i));
    return d;
}
void RecordHitContact(uint8_t* ram, CpuState& cpu) {
    g_contacts.push_back(Ram_Read32(ram, COLLISION_CONTACT_FLAGS));
    effect_test::DamageHook(ram, cpu);
}

}  // namespace

TEST(DemoEffects, ABoltsContactHitOnMap0sEnemyCarriesTheBoltsRecord) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    effect_test::g_enemyHits.clear();
    g_contacts.clear();
    // The player stands a tile and a half south of the golem, which wakes
    // within its ring of two tiles; then the bolt flies north at it from
    // the player's chest.
    const int32_t ex = DEMO_ENEMY_HOME_X, ez = DEMO_ENEMY_HOME_Z;
    const uint32_t golem = EnemySlotAddr(DEMO_ENEMY_SLOT);
    uint32_t bolt = 0, wokeAt = 0;
    uint16_t magic = 0, hpBefore = 0;
    h.Run(120, [&](GameHarness& g, uint32_t frame) {
        uint8_t* ram = g.ram;
        if (frame == 0) {
            Ram_Write32(ram, PLAYER_RECORD + PLAYER_X, uint32_t(ex));
            Ram_Write32(ram, PLAYER_RECORD + PLAYER_Z, uint32_t(ez + 3072));
            effect_test::RecordEnemyDamage(ram);
            Core_MapFunction(effect_test::DAMAGE_HOOK, RecordHitContact);
        }
        if (bolt == 0 && frame > 0 && Ram_Read8(ram, golem + ENEMY_ACTIVITY) == ENEMY_ACTIVITY_ACTIVE) {
            hpBefore = Ram_Read16(ram, golem + ENEMY_HP);
            magic = Ram_Read16(ram, PLAYER_RECORD + PLAYER_MAG);
            wokeAt = frame;
            Core_StackFrame f(g.cpu, 32);
            const uint32_t pos = f.Base(), vel = f.Base() + 16;
            Ram_Write32(ram, pos, uint32_t(ex));
            Ram_Write32(ram, pos + 4, Ram_Read32(ram, golem + ENEMY_Y) - 1000);
            Ram_Write32(ram, pos + 8, uint32_t(ez + 2500));
            Ram_Write32(ram, pos + 12, 0);
            for (uint32_t i = 0; i < 4; ++i) Ram_Write16(ram, vel + 2 * i, 0);
            Ram_Write16(ram, vel + 4, uint16_t(-250));
            bolt = Core_Call(ram, g.cpu, SpawnParticleEntity, {10, 0x12, 1, pos, vel});
        }
        if (!effect_test::g_enemyHits.empty()) g.RequestStop();
    });
    ASSERT_NE(wokeAt, 0u) << "the golem woke";
    ASSERT_NE(bolt, 0u);
    ASSERT_EQ(effect_test::g_enemyHits.size(), 1u) << h.Log();
    ASSERT_EQ(g_contacts.size(), 1u);
    EXPECT_EQ(g_contacts[0], 0x10u) << "the golem and nothing else";
    const effect_test::StandInCall& hit = effect_test::g_enemyHits[0];
    // The golem, the damage of the player's magic and the bolt's eight
    // values, the bolt's eight values.
    std::vector<uint32_t> want = {golem, uint32_t(RuleDamage(magic, BoltAttack(),
                                                             TypeDefence(h.ram, Ram_Read8(h.ram, golem + ENEMY_TYPE)),
                                                             5000))};
    for (uint32_t a : BoltAttack()) want.push_back(a);
    EXPECT_EQ(hit.args, want);
    const int32_t damage = int32_t(hit.args[1]);
    EXPECT_GT(damage, 0);
    EXPECT_EQ(hit.spell, SpellRecordAddr(DEMO_SPELL_BOLT));
    EXPECT_EQ(Ram_Read16(h.ram, golem + ENEMY_HP), uint16_t(std::max(0, int32_t(hpBefore) - damage)));
    if (::testing::Test::HasFailure()) ADD_FAILURE() << h.Log();
}

namespace {

struct DemoBoltHit : effect_test::EffectFixture {};

}  // namespace

TEST_F(DemoBoltHit, ItsContactHitOnAnEnemyCarriesTheBoltsRecord) {
    // The disc's spell table; an enemy 3000 east of the bolt, facing it.
    const std::vector<uint8_t> table = DemoSpellTable();
    WriteBytes(SPELL_TABLE, table);
    Type(0);
    W16(EnemyTypeAddr(0) + ENEMY_TYPE_HIT_ARC, 1024);
    const int32_t x = 30 * 2048, y = -128, z = 30 * 2048;
    const uint32_t enemy = Enemy(12, 0, x + 3000, y, z);
    W16(enemy + ENEMY_HEADING, 1024);  // facing -x, toward the bolt
    W16(enemy + ENEMY_HP, 30000);
    Core_Call(ram, cpu, MarkFootprint, {uint32_t(x + 3000), uint32_t(z), 400, 1});
    W16(PLAYER_RECORD + PLAYER_MAG, 31);
    Position(effect_test::POSITION, x, y - 1000, z);
    Vector(effect_test::VELOCITY, 250, 0, 0);
    const uint32_t e = Spawn({10, 0x12, 1, effect_test::POSITION, effect_test::VELOCITY});
    ASSERT_NE(e, 0u);
    // Its update (type 1): a straight step, the contact hit, and the
    // throw back (two steps) that keeps it from hitting again.
    int frames = 0;
    while (effect_test::g_enemyHits.empty() && frames < 30) {
        Call(UpdateEffects);
        ++frames;
    }
    for (int i = 0; i < 5; ++i) Call(UpdateEffects);
    ASSERT_EQ(effect_test::g_enemyHits.size(), 1u) << "one hit, thrown back from the enemy";
    const effect_test::StandInCall& hit = effect_test::g_enemyHits[0];
    std::vector<uint32_t> want = {enemy, uint32_t(RuleDamage(31, BoltAttack(), TypeDefence(ram, 0), 5000))};
    for (uint32_t a : BoltAttack()) want.push_back(a);
    EXPECT_EQ(hit.args, want) << "the enemy, the damage of the player's magic and the record's eight values";
    EXPECT_GT(int32_t(hit.args[1]), 0);
    EXPECT_EQ(int32_t(R16(enemy + ENEMY_HP)), 30000 - int32_t(hit.args[1]));
    EXPECT_EQ(hit.effect, e);
    EXPECT_EQ(hit.spell, SpellRecordAddr(DEMO_SPELL_BOLT));
    // The hit came from eight steps back along its flight, west of the
    // enemy: the push sends it east.
    EXPECT_GT(int16_t(R16(enemy + ENEMY_VELOCITY)), 0) << "pushed away from the bolt's side";
    const int32_t stopX = hit.effectX;
    EXPECT_LT(stopX, x + 3000);
    EXPECT_GE(stopX + 500 + 400 + 250, x + 3000) << "the ball's radius and the enemy's";
}
