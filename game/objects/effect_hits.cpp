/*
 * Turns contacts and area tests into damage on the player or on enemies, using the current effect
 * for position, flags and power and the current spell for damage words and status. A single
 * contact runs from EffectContactHit through EffectHitFrom to DeliverHit, which picks the victim;
 * an expanding ring goes through AreaHit instead, which can strike both sides. CURRENT_EFFECT and
 * CURRENT_SPELL must be set before the effect routines run. DeliverHit also relies on the enemy
 * index left by the last collision test, so a contact has to be delivered before another test
 * replaces it.
 */
#include "game/objects/effect_hits.h"

#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/routine_list.h"
#include "game/core/body_collision.h"
#include "game/core/game_math.h"
#include "game/core/map_grid.h"
#include "game/objects/effect.h"
#include "game/objects/enemy.h"
#include "game/objects/enemy_damage.h"
#include "game/player/player_damage.h"
#include "game/player/player_record.h"

namespace {

int32_t S16At(const uint8_t* ram, uint32_t a) { return S16(Ram_Read16(ram, a)); }
int32_t S32At(const uint8_t* ram, uint32_t a) { return S32(Ram_Read32(ram, a)); }

constexpr uint32_t FULL_MULTIPLIER = 4096;

// EffectHitPower takes no arguments, only CURRENT_EFFECT, and its v0 comes back as the call's
// result.
uint32_t Power(uint8_t* ram, CpuState& cpu) { return Core_Call(ram, cpu, EffectHitPower); }

}  // namespace

// Takes four register and eleven stack arguments: the multiplier, three damage words, the status,
// five more damage words and the source position's address. A source of 0 means the hit has no
// direction, so the enemy's arc is not tested.
void DeliverHit(uint8_t* ram, CpuState& cpu) {
    const uint32_t contact = cpu[A0], flags = cpu[A1], scale = cpu[A2], power = cpu[A3];
    uint32_t s[11];
    for (uint32_t i = 0; i < 11; ++i) s[i] = Core_StackArg(ram, cpu, i);
    const uint32_t multiplier = s[0], d0 = s[1], d1 = s[2], d2 = s[3], status = s[4];
    const uint32_t d3 = s[5], d4 = s[6], d5 = s[7], d6 = s[8], d7 = s[9], from = s[10];
    // 1.
    const uint32_t marks = contact & HIT_MARKS_MASK, who = contact & ~HIT_MARKS_MASK;
    // 2.
    if (who == CONTACT_PLAYER) {
        // The order differs from the incoming one: status sits between the third and fourth damage
        // words, and scale and multiplier follow the last. Flags and power play no part in a hit
        // on the player.
        Core_Call(ram, cpu, ApplyStatusEffect, {d0, d1, d2, status, d3, d4, d5, d6, d7, scale, multiplier, from});
        return;
    }
    // 4. Anything else, both bodies at once among it, hurts nobody.
    if (who != CONTACT_ENEMY) return;
    // 3. The enemy the last collision test met. The test leaves -1 there
    // when it met a dying enemy, and a contact word from elsewhere (traps)
    // may come with any index: only a slot of the table is hit, and only an
    // enemy of a type of the table has an arc to test.
    const int32_t e = S32At(ram, COLLISION_ENEMY);
    if (e < 0 || e >= int32_t(ENEMY_SLOT_COUNT)) return;
    const uint32_t slot = EnemySlotAddr(uint32_t(e));
    const uint32_t type = Ram_Read8(ram, slot + ENEMY_TYPE);
    if (type >= ENEMY_TYPE_COUNT) return;
    // 3.1. The hit counts when the source lies within the half-arc of the
    // enemy's heading.
    if (from != 0) {
        const int32_t a = Math_Atan2Angle(ram, cpu, SubWrap(S32At(ram, slot + ENEMY_X), S32At(ram, from)),
                                          SubWrap(S32At(ram, slot + ENEMY_Z), S32At(ram, from + 8)));
        // The angle runs from source to enemy, so adding 2048, half of a 4096-step turn, points it
        // back at the source. The mask keeps the difference from the heading within 0 to 4095.
        const int32_t d = SubWrap(S16At(ram, slot + ENEMY_HEADING), S16(U32(a + 2048))) & 0xFFF;
        const int32_t half = S16At(ram, EnemyTypeAddr(type) + ENEMY_TYPE_HIT_ARC);
        // Differences just below 4096 are small turns the other way, hence the two bounds. With a
        // half-arc of 512, 300 and 3900 both count as hits while 1000 is turned away; from 2048 up
        // no direction is refused.
        if (half < d && d < 4096 - half) return;
    }
    // 3.2.
    const uint32_t mode = (flags & EFFECT_SOURCE_MASK) | ((marks & HIT_WEAPON) ? HIT_KIND_WEAPON : HIT_KIND_MAGIC);
    // 3.3.
    Core_Call(ram, cpu, DamageEnemy,
              {uint32_t(e) & 0xFFFF, power, d0, d1, d2, d3, d4, d5, d6, d7, scale, mode, from});
    // 3.4.
    if (marks & HIT_MARK_ENEMY)
        Ram_Write32(ram, slot + ENEMY_FLAGS, Ram_Read32(ram, slot + ENEMY_FLAGS) | ENEMY_FLAG_HIT_HOLD);
}

// A player's effect hits with the player's current PLAYER_MAG, read at the moment of the hit
// rather than when the effect was spawned.
void EffectHitPower(uint8_t* ram, CpuState& cpu) {
    const uint32_t e = Ram_Read32(ram, CURRENT_EFFECT);
    cpu[V0] = (Ram_Read8(ram, e + EFFECT_KIND) & EFFECT_SOURCE_PLAYER) ? Ram_Read16(ram, PLAYER_RECORD + PLAYER_MAG)
                                                                       : EFFECT_PLAIN_POWER;
}

void EffectHitFrom(uint8_t* ram, CpuState& cpu) {
    const uint32_t contact = cpu[A0], scale = cpu[A1], from = cpu[A2];
    const uint32_t e = Ram_Read32(ram, CURRENT_EFFECT), r = Ram_Read32(ram, CURRENT_SPELL);
    const uint32_t power = Power(ram, cpu);
    auto d = [&](uint32_t off) { return uint32_t(Ram_Read16(ram, r + off)); };
    // The effect's parameter byte travels as the multiplier, which DeliverHit hands on only for
    // the player.
    Core_Call(ram, cpu, DeliverHit,
              {contact, Ram_Read8(ram, e + EFFECT_KIND), scale, power, Ram_Read8(ram, e + EFFECT_PARAM),
               d(SPELL_DAMAGE_0), d(SPELL_DAMAGE_0 + 2), d(SPELL_DAMAGE_0 + 4), Ram_Read8(ram, r + SPELL_STATUS),
               d(SPELL_DAMAGE_3), d(SPELL_DAMAGE_3 + 2), d(SPELL_DAMAGE_3 + 4), d(SPELL_DAMAGE_3 + 6),
               d(SPELL_DAMAGE_3 + 8), from});
}

void EffectContactHit(uint8_t* ram, CpuState& cpu) {
    const uint32_t contact = cpu[A0];
    const uint32_t e = Ram_Read32(ram, CURRENT_EFFECT);
    Core_StackFrame frame(cpu, 16);
    const uint32_t from = frame.Base();
    for (uint32_t i = 0; i < 3; ++i) {
        // The source is set back along the path travelled, so the arc test judges the side the
        // effect came from rather than where it now overlaps the body. An effect at rest uses its
        // own position.
        const int32_t back = MulWrap(EFFECT_HIT_LOOKBACK, S16At(ram, e + EFFECT_VELOCITY + 2 * i));
        Ram_Write32(ram, from + 4 * i, U32(SubWrap(S32At(ram, e + EFFECT_X + 4 * i), back)));
    }
    Core_Call(ram, cpu, EffectHitFrom, {contact, EFFECT_CONTACT_SCALE, from});
}

// The two sides are tested independently, so an effect with both flags can hurt the player and
// enemies in one call; with neither flag nothing happens.
void AreaHit(uint8_t* ram, CpuState& cpu) {
    const uint32_t centre = cpu[A0], gap = cpu[A1], radius = cpu[A2], shape = cpu[A3];
    const uint32_t edge = Core_StackArg(ram, cpu, 0), multiplier = Core_StackArg(ram, cpu, 1);
    const uint32_t e = Ram_Read32(ram, CURRENT_EFFECT), r = Ram_Read32(ram, CURRENT_SPELL);
    auto u16 = [&](uint32_t off) { return uint32_t(Ram_Read16(ram, r + off)); };
    // Sign-extends where u16 zero-extends: a stored 0xFFFF is passed as -1 here but as 65535
    // there. Two of the words go to enemies signed, though the player's call gets the same words
    // unsigned.
    auto s16 = [&](uint32_t off) { return U32(S16At(ram, r + off)); };
    // 1.
    if (Ram_Read8(ram, e + EFFECT_KIND) & EFFECT_HITS_PLAYER) {
        Core_Call(ram, cpu, HitPlayerInArea,
                  {centre, gap, radius, shape, edge & 0xFFFF, u16(SPELL_DAMAGE_0), u16(SPELL_DAMAGE_0 + 2),
                   u16(SPELL_DAMAGE_0 + 4), Ram_Read8(ram, r + SPELL_STATUS), u16(SPELL_DAMAGE_3),
                   u16(SPELL_DAMAGE_3 + 2), u16(SPELL_DAMAGE_3 + 4), u16(SPELL_DAMAGE_3 + 6),
                   u16(SPELL_DAMAGE_3 + 8), multiplier & 0xFFFF, Ram_Read8(ram, e + EFFECT_PARAM)});
    }
    // 2. Always magic, and without the status word.
    const uint32_t flags = Ram_Read8(ram, e + EFFECT_KIND);
    if (flags & EFFECT_HITS_ENEMIES) {
        const uint32_t power = Power(ram, cpu) & 0xFFFF;
        Core_Call(ram, cpu, DamageEnemiesInArea,
                  {centre, gap, radius, shape, edge, power, u16(SPELL_DAMAGE_0), u16(SPELL_DAMAGE_0 + 2),
                   u16(SPELL_DAMAGE_0 + 4), u16(SPELL_DAMAGE_3), u16(SPELL_DAMAGE_3 + 2),
                   s16(SPELL_DAMAGE_3 + 4), s16(SPELL_DAMAGE_3 + 6), u16(SPELL_DAMAGE_3 + 8), multiplier,
                   (flags & EFFECT_SOURCE_MASK) | HIT_KIND_MAGIC});
    }
}

// Meant to run once per frame of the ring's life, since each call grows the ring by one step and
// hits only the band that step covers.
void ExpandEffectRing(uint8_t* ram, CpuState& cpu) {
    const int32_t k = S32(cpu[A0]), end = S32(cpu[A1]), growth = S32(cpu[A2]);
    const uint32_t edge = cpu[A3], shape = Core_StackArg(ram, cpu, 0);
    const uint32_t e = Ram_Read32(ram, CURRENT_EFFECT);
    // 1.
    const uint16_t grown = uint16_t(AddWrap(S16At(ram, e + EFFECT_SCALE_X), growth));
    // All three axes take the value grown from X, so any earlier difference between them is lost.
    // The sum is cut to 16 bits, and the end test below uses it as signed.
    for (uint32_t i = 0; i < 3; ++i) Ram_Write16(ram, e + EFFECT_SCALE_X + 2 * i, grown);
    const int32_t scale = S16(grown);
    // 2. The band between last frame's edge and this frame's: a body is hit
    // once as the edge passes over it.
    const int32_t outer = Sra(MulWrap(scale, k), 12);
    // With k 8192, growth 256 and a new scale of 1280, the outer edge is 2560 and the band 2048 to
    // 2559; the next frame's starts at 2560, so the two don't overlap. The hit comes before the
    // slot is freed because AreaHit and EffectHitPower read their flags from the kind byte that
    // freeing overwrites.
    Core_Call(ram, cpu, AreaHit,
              {e + EFFECT_X, U32(SubWrap(outer, Sra(MulWrap(k, growth), 12))), U32(SubWrap(outer, 1)), shape, edge,
               FULL_MULTIPLIER});
    // 3.
    if (end <= scale) Ram_Write8(ram, e + EFFECT_KIND, EFFECT_FREE);
}

DM_ROUTINES(DM_ROUTINE(0x800425A0, DeliverHit), DM_ROUTINE(0x800427C8, EffectHitPower),
            DM_ROUTINE(0x800427EC, EffectHitFrom), DM_ROUTINE(0x800428D0, EffectContactHit),
            DM_ROUTINE(0x80042938, AreaHit), DM_ROUTINE(0x800446E0, ExpandEffectRing));
