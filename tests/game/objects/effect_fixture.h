// The effect tests' world: the enemy tests' flat map, hooks, player and
// enemies (enemy_fixture.h), a free effect pool, and the map's damage hook
// recording every hit DamageEnemy takes.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "core/call.h"
#include "core/function_map.h"
#include "game/objects/effect.h"
#include "game/objects/effect_pool.h"
#include "tests/game/objects/enemy_fixture.h"
#include "tools/lib/tmd_writer.h"

namespace effect_test {

constexpr uint32_t DAMAGE_HOOK = 0x80101030;  // the map module's OnEnemyDamaged

// An effect's model: one static object over the given vertices, lit from
// the viewer's side, with one flat triangle over its first three vertices.
inline tools::TmdObject TriangleModel(std::vector<tools::TmdVector> vertices) {
    tools::TmdObject o;
    o.vertices = std::move(vertices);
    o.normals = {{0, 0, -4096}};
    tools::TmdPolygon poly;
    poly.header = 0x24000507u;  // flat, lit, three corners
    poly.vertex[0] = 0;
    poly.vertex[1] = 1;
    poly.vertex[2] = 2;
    o.polygons = {poly};
    return o;
}

// Scratch records of the tests, clear of the pool and the game's tables.
constexpr uint32_t POSITION = 0x80110000;
constexpr uint32_t VELOCITY = 0x80110021;  // odd on purpose: velocities need no alignment
constexpr uint32_t ROTATION = 0x80110043;
constexpr uint32_t POINT = 0x80110060;

// A call of the damage hook: its words, and what the test wanted to see at
// that moment.
struct StandInCall {
    std::vector<uint32_t> args;
    uint32_t effect = 0;  // CurrentEffect
    uint32_t spell = 0;   // CurrentSpell
    uint16_t playerHp = 0;
    int32_t effectX = 0;  // the current effect's x
};
// The damage hook's calls: the enemy slot, the damage, the eight attack
// values, once for every hit DamageEnemy takes.
inline std::vector<StandInCall> g_enemyHits;

inline std::vector<uint32_t> ArgsOf(const uint8_t* ram, const CpuState& cpu, uint32_t count) {
    std::vector<uint32_t> a = {cpu[A0], cpu[A1], cpu[A2], cpu[A3]};
    for (uint32_t i = 4; i < count; ++i) a.push_back(Core_StackArg(ram, cpu, i - 4));
    return a;
}
inline StandInCall Record(const uint8_t* ram, const CpuState& cpu, uint32_t count) {
    StandInCall c;
    c.args = ArgsOf(ram, cpu, count);
    c.effect = Ram_Read32(ram, CURRENT_EFFECT);
    c.spell = Ram_Read32(ram, CURRENT_SPELL);
    c.playerHp = Ram_Read16(ram, PLAYER_RECORD + PLAYER_HP);
    if (c.effect != 0) c.effectX = int32_t(Ram_Read32(ram, c.effect + EFFECT_X));
    return c;
}
inline void DamageHook(uint8_t* ram, CpuState& cpu) { g_enemyHits.push_back(Record(ram, cpu, 10)); }
// The damage hook of the map module in the table the game reads.
inline void RecordEnemyDamage(uint8_t* ram) {
    Ram_Write32(ram, Ram_Read32(ram, MAP_HOOK_TABLE_PTR) + MAP_HOOK_ON_ENEMY_DAMAGED, DAMAGE_HOOK);
    Core_MapFunction(DAMAGE_HOOK, DamageHook);
}

// Every slot of the effect pool free (its kind byte 255).
inline void ClearEffectPool(uint8_t* ram) {
    for (uint32_t n = 0; n < EFFECT_SLOT_COUNT; ++n) Ram_Write8(ram, EffectSlotAddr(n) + EFFECT_KIND, EFFECT_FREE);
}
// The live slots of one effect type, in pool order.
inline std::vector<uint32_t> EffectsOfType(const uint8_t* ram, uint32_t type) {
    std::vector<uint32_t> v;
    for (uint32_t n = 0; n < EFFECT_SLOT_COUNT; ++n) {
        const uint32_t e = EffectSlotAddr(n);
        if (Ram_Read8(ram, e + EFFECT_KIND) != EFFECT_FREE && Ram_Read8(ram, e + EFFECT_TYPE) == type) v.push_back(e);
    }
    return v;
}

struct EffectFixture : enemy_test::EnemyFixture {
    void SetUp() override {
        EnemyFixture::SetUp();
        g_enemyHits.clear();
        RecordEnemyDamage(ram);
        ClearPool();
        W8(PLAYER_RECORD + PLAYER_MOVE_STATE, MOVE_NORMAL);
    }

    void ClearPool() { ClearEffectPool(ram); }
    bool Free(uint32_t e) const { return R8(e + EFFECT_KIND) == EFFECT_FREE; }
    std::vector<uint32_t> OfType(uint32_t type) const { return EffectsOfType(ram, type); }

    void Position(uint32_t at, int32_t x, int32_t y, int32_t z, int32_t w = 0) {
        W32(at, uint32_t(x));
        W32(at + 4, uint32_t(y));
        W32(at + 8, uint32_t(z));
        W32(at + 12, uint32_t(w));
    }
    void Vector(uint32_t at, int16_t x, int16_t y, int16_t z, int16_t w = 0) {
        W16(at, uint16_t(x));
        W16(at + 2, uint16_t(y));
        W16(at + 4, uint16_t(z));
        W16(at + 6, uint16_t(w));
    }
    // SpawnParticleEntity with its arguments in order (param, flags, type,
    // position, velocity, then the type's values); v0.
    uint32_t Spawn(std::initializer_list<uint32_t> args) { return Core_Call(ram, cpu, SpawnParticleEntity, args); }

    // The effect whose routines run (as UpdateEffects leaves it).
    void MakeCurrent(uint32_t slot) {
        W32(CURRENT_EFFECT, slot);
        W32(CURRENT_SPELL, SpellRecordAddr(R8(slot + EFFECT_TYPE)));
    }
    // A live effect written by hand: flags, type, position, velocity.
    uint32_t Live(uint32_t n, uint8_t flags, uint8_t type, int32_t x, int32_t y, int32_t z, int16_t vx = 0,
                  int16_t vy = 0, int16_t vz = 0) {
        const uint32_t e = EffectSlotAddr(n);
        Ram_Fill(ram, e, 0, EFFECT_SLOT_SIZE);
        W8(e + EFFECT_KIND, flags);
        W8(e + EFFECT_TYPE, type);
        W16(e + EFFECT_LIFE, uint16_t(EFFECT_ENDLESS));
        Position(e + EFFECT_X, x, y, z);
        Vector(e + EFFECT_VELOCITY, vx, vy, vz);
        for (uint32_t i = 0; i < 3; ++i) W16(e + EFFECT_SCALE_X + 2 * i, 4096);
        return e;
    }
    void Spell(uint32_t type, uint8_t status, std::initializer_list<int16_t> damage) {
        const uint32_t r = SpellRecordAddr(type);
        Ram_Fill(ram, r, 0, SPELL_RECORD_SIZE);
        W8(r + SPELL_STATUS, status);
        uint32_t i = 0;
        for (int16_t d : damage) {
            const uint32_t off = i < 3 ? SPELL_DAMAGE_0 + 2 * i : SPELL_DAMAGE_3 + 2 * (i - 3);
            W16(r + off, uint16_t(d));
            ++i;
        }
    }
    int32_t S32At(uint32_t a) const { return int32_t(R32(a)); }
    int32_t S16At(uint32_t a) const { return int16_t(R16(a)); }
};

}  // namespace effect_test
