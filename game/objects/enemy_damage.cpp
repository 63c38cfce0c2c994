#include "game/objects/enemy_damage.h"

#include <algorithm>

#include "console/geometry/fixed_math.h"
#include "console/system/bios_stubs.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/function_map.h"
#include "core/routine_list.h"
#include "game/core/game_math.h"
#include "game/core/map_load.h"
#include "game/objects/enemy.h"
#include "game/objects/enemy_actions.h"
#include "game/objects/enemy_ai.h"
#include "game/objects/enemy_slots.h"
#include "game/player/player_damage.h"
#include "game/player/player_record.h"
#include "game/player/player_stats.h"

namespace {

// The return address the interpreted damage hook sees: inside DamageEnemy.
constexpr uint32_t DAMAGE_ENEMY_ADDRESS = 0x8003C718;

// A hit during a death is ignored from this frame on.
constexpr uint32_t DEATH_IGNORES_HITS_FRAME = 1548;
// A magic hit on an enemy facing its source within this half-arc is
// warded off by the type's action 22.
constexpr int32_t WARD_ARC = 512;
constexpr int32_t KNOCKBACK_MAX = 512;

int32_t S32At(const uint8_t* ram, uint32_t a) { return S32(Ram_Read32(ram, a)); }

// One element's share, in 64 bits: the console's s x s kept only its low
// 32 bits, so that strong attacks wrapped into negative terms, a negative
// sum and a hit that healed.
int64_t Term(uint32_t power, uint32_t attack, uint32_t defence) {
    if (attack == 0) return 0;
    const int64_t s = 16 * int64_t(power) + 16 * int64_t(attack);
    const int64_t d = 16 * int64_t(defence);
    const int64_t divisor = defence == 0 ? 32 : 32 * int64_t(defence);
    return std::max<int64_t>(0, s - d) + s * s / divisor;
}

void CallDamageHook(uint8_t* ram, CpuState& cpu, uint32_t slot, int32_t damage, const uint32_t attack[8]) {
    const uint32_t ra = cpu[RA];
    cpu[RA] = DAMAGE_ENEMY_ADDRESS;
    Core_CallAddressWith(ram, cpu, Map_HookAddress(ram, MAP_HOOK_ON_ENEMY_DAMAGED),
                         {slot, U32(damage), attack[0], attack[1], attack[2], attack[3], attack[4], attack[5],
                          attack[6], attack[7]});
    cpu[RA] = ra;
}

// The slot faces the source: the direction from the slot toward it within
// WARD_ARC of the heading.
bool FacesSource(uint8_t* ram, CpuState& cpu, uint32_t slot, uint32_t source) {
    const int32_t toSource =
        AddWrap(Math_Atan2Angle(ram, cpu, SubWrap(S32At(ram, slot + ENEMY_X), S32At(ram, source)),
                                SubWrap(S32At(ram, slot + ENEMY_Z), S32At(ram, source + 8))),
                2048);
    const int32_t d = SubWrap(toSource, S16(Ram_Read16(ram, slot + ENEMY_HEADING))) & 0xFFF;
    return d <= WARD_ARC || d >= 4096 - WARD_ARC;
}

// The first hit reaction (action 2) of the type's list that this much
// damage selects and whose chance out of 256 comes up.
uint32_t ChooseReaction(uint8_t* ram, CpuState& cpu, uint32_t type, int32_t damage) {
    for (uint32_t k = 0; k < ENEMY_TYPE_ACTION_COUNT; ++k) {
        const uint32_t a = Ram_Read32(ram, type + ENEMY_TYPE_FIRST_ACTION + 4 * k);
        if (a == 0) break;
        if (Ram_Read8(ram, a + ENEMY_ACTION_ID) != ENEMY_ACT_REACTION) continue;
        if (int32_t(Ram_Read16(ram, a + ENEMY_ACTION_PARAMS)) > damage) continue;
        const uint32_t chance = Ram_Read8(ram, a + ENEMY_ACTION_WEIGHT);
        if (chance == 255 || int32_t(chance) > Sra(S32(Core_Call(ram, cpu, BiosStub_Rand)), 7)) return a;
    }
    return 0;
}

void KnockBack(uint8_t* ram, CpuState& cpu, uint32_t slot, uint32_t source, int32_t damage, uint32_t weight) {
    Core_StackFrame frame(cpu, 8);
    const uint32_t angles = frame.Base();
    const int32_t middle = SubWrap(S32At(ram, slot + ENEMY_Y), int32_t(Ram_Read16(ram, slot + ENEMY_HEIGHT) / 2));
    Core_Call(ram, cpu, AnglesFromVector,
              {U32(SubWrap(S32At(ram, slot + ENEMY_X), S32At(ram, source))),
               U32(SubWrap(middle, S32At(ram, source + 4))),
               U32(SubWrap(S32At(ram, slot + ENEMY_Z), S32At(ram, source + 8))), angles});
    const uint32_t velocity = slot + ENEMY_VELOCITY;
    Core_Call(ram, cpu, BuildObjectTransform, {angles, velocity});
    // The push falls with the weight; the console divided by a weight of 0
    // (the lightest body), which pushes it as far as any push goes.
    int32_t k = KNOCKBACK_MAX;
    if (weight != 0) {
        const int32_t root = Geo_SqrtInt(Geo_SqrtInt(MulWrap(damage, 2048)));
        k = DivS32NoTrap(MulWrap(DivS32NoTrap(MulWrap(root, 1024), int32_t(weight)), 32), int32_t(weight));
        k = std::min(k, KNOCKBACK_MAX);
    }
    Core_Call(ram, cpu, ScaleVector3, {U32(k), velocity});
    Ram_Write16(ram, velocity, uint16_t(S16(Ram_Read16(ram, velocity)) >> 3));
    Ram_Write16(ram, velocity + 2, uint16_t(S16(Ram_Read16(ram, velocity + 2)) >> 6));
    Ram_Write16(ram, velocity + 4, uint16_t(S16(Ram_Read16(ram, velocity + 4)) >> 3));
}

int32_t Damage(int64_t sum, uint32_t multiplier) {
    if (sum > DAMAGE_SUM_MAX) sum = DAMAGE_SUM_MAX;
    // In 64 bits: the sum's cap keeps the product inside 32 bits only up to
    // the formula's own multiplier of 5000; a larger one wrapped negative.
    return int32_t((sum * int64_t(multiplier) / DAMAGE_MULTIPLIER_ONE + 128) >> 4);
}

}  // namespace

int32_t Enemy_HitDamage(uint32_t power, const uint32_t attack[8], const uint32_t defence[8], uint32_t multiplier) {
    int64_t sum = 0;
    for (int i = 0; i < 8; ++i) sum += Term(power, attack[i], defence[i]);
    return Damage(sum, multiplier);
}

void ElementDamageTerm(uint8_t*, CpuState& cpu) {
    const int64_t term = Term(cpu[A0] & 0xFFFF, cpu[A1] & 0xFFFF, cpu[A2] & 0xFFFF);
    cpu[V0] = U32(int32_t(std::min<int64_t>(term, INT32_MAX)));
}

void DamageEnemy(uint8_t* ram, CpuState& cpu) {
    const uint32_t index = cpu[A0] & 0xFFFF, power = cpu[A1] & 0xFFFF;
    uint32_t attack[8] = {cpu[A2] & 0xFFFF, cpu[A3] & 0xFFFF};
    for (uint32_t i = 0; i < 6; ++i) attack[2 + i] = Core_StackArg(ram, cpu, i) & 0xFFFF;
    const uint32_t multiplier = Core_StackArg(ram, cpu, 6) & 0xFFFF;
    const uint32_t mode = Core_StackArg(ram, cpu, 7), source = Core_StackArg(ram, cpu, 8);
    // An index past the slots (the console took any) hits nothing.
    if (index >= ENEMY_SLOT_COUNT) return;
    uint32_t s = EnemySlotAddr(index);
    // A hit zone's damage is its parent's.
    if (Ram_Read8(ram, s + ENEMY_KIND) == ENEMY_KIND_HIT_ZONE) {
        s = Enemy_LinkedSlot(ram, s);
        if (s == 0) return;
    }
    const uint32_t type = EnemyTypeAddr(Ram_Read8(ram, s + ENEMY_TYPE));
    const uint32_t action = Ram_Read8(ram, s + ENEMY_ACTION);
    if (action == ENEMY_ACT_DEATH && Ram_Read16(ram, s + ENEMY_FRAME) >= DEATH_IGNORES_HITS_FRAME) return;
    if (action == ENEMY_ACT_START_21) {
        // A buried enemy only notes the hit (and starts to emerge).
        if (S16(Ram_Read16(ram, s + ENEMY_WORK)) == 0) Ram_Write16(ram, s + ENEMY_WORK, 1);
        return;
    }
    if (action == ENEMY_ACT_START_26) return;
    const uint32_t flags = Ram_Read32(ram, s + ENEMY_FLAGS);
    if ((mode & HIT_MODE_SOURCE_MASK) == HIT_MODE_SOURCE_HARMLESS && (flags & ENEMY_FLAG_SOURCE_PROOF)) return;

    uint32_t defence[8];
    for (uint32_t i = 0; i < 8; ++i) defence[i] = Ram_Read16(ram, type + ENEMY_TYPE_DEFENCE + 2 * i);
    const int32_t damage = Enemy_HitDamage(power, attack, defence, multiplier);
    CallDamageHook(ram, cpu, s, damage, attack);
    if (damage == 0) return;

    const uint32_t kind = mode & HIT_MODE_KIND_MASK;
    const bool byPlayer = (mode & HIT_MODE_SOURCE_MASK) == HIT_MODE_SOURCE_PLAYER;
    const uint32_t hp = Ram_Read16(ram, s + ENEMY_HP);
    if (hp != 0 && byPlayer) {
        if (kind == HIT_MODE_MAGIC)
            Core_Call(ram, cpu, GrowMagic);
        else if (kind == HIT_MODE_WEAPON && multiplier >= STRENGTH_GROWTH_MULTIPLIER)
            Core_Call(ram, cpu, GrowStrength);
    }

    bool lowers = true;
    if (kind == HIT_MODE_WEAPON) {
        if (action == ENEMY_ACT_SWING_REACTION_19 && S16(Ram_Read16(ram, s + ENEMY_WORK)) == ENEMY_GUARD_UP)
            lowers = false;
    } else if (kind == HIT_MODE_MAGIC) {
        if (flags & ENEMY_FLAG_MAGIC_PROOF) {
            lowers = false;
        } else {
            // A hit without a source position cannot be faced: not warded.
            const uint32_t ward = Core_Call(ram, cpu, FindEnemyAction, {type, ENEMY_ACT_22});
            if (ward != 0 && source != 0 && FacesSource(ram, cpu, s, source)) {
                Core_Call(ram, cpu, SetEnemyActionRecord, {s, ward});
                lowers = false;
            }
        }
    }
    if (lowers) {
        int32_t left = int32_t(hp) - damage;
        if (left < 1) {
            left = 0;
            if (hp != 0 && byPlayer)
                Core_Call(ram, cpu, GainExperience, {U32(int32_t(S16(Ram_Read16(ram, type + ENEMY_TYPE_EXP))))});
            Core_Call(ram, cpu, SetEnemyAction, {s, ENEMY_ACT_DEATH});
        } else {
            const uint32_t reaction = ChooseReaction(ram, cpu, type, damage);
            if (reaction != 0) Core_Call(ram, cpu, SetEnemyActionRecord, {s, reaction});
        }
        Ram_Write16(ram, s + ENEMY_HP, uint16_t(left));
    }

    // Knock-back: an attached child is pushed by its parent's weight, and
    // pushes the parent with it.
    const uint32_t parent = (flags & ENEMY_FLAG_ATTACHED) ? Enemy_LinkedSlot(ram, s) : 0;
    const uint32_t weightType = parent != 0 ? EnemyTypeAddr(Ram_Read8(ram, parent + ENEMY_TYPE)) : type;
    const uint32_t weight = Ram_Read8(ram, weightType + ENEMY_TYPE_WEIGHT);
    if (source != 0 && weight < KNOCKBACK_WEIGHT_LIMIT) {
        KnockBack(ram, cpu, s, source, damage, weight);
        if (parent != 0) {
            for (uint32_t b = 0; b < 8; b += 4)
                Ram_Write32(ram, parent + ENEMY_VELOCITY + b, Ram_Read32(ram, s + ENEMY_VELOCITY + b));
            if (Ram_Read8(ram, parent + ENEMY_ACTION) != ENEMY_ACT_DEATH)
                Core_Call(ram, cpu, SetEnemyAction, {parent, ENEMY_ACT_REACTION});
        }
    }
    // Falling: the vertical motion carries the push's vertical part and
    // brings the enemy back to the floor.
    Ram_Write8(ram, s + ENEMY_VERTICAL_STATE, ENEMY_FALLING);
}

void DamageEnemiesInArea(uint8_t* ram, CpuState& cpu) {
    const uint32_t centre = cpu[A0];
    const int32_t least = S32(cpu[A1]), radius = S32(cpu[A2]);
    const uint32_t shape = cpu[A3];
    const int32_t edge = S16(Core_StackArg(ram, cpu, 0));
    const uint32_t power = Core_StackArg(ram, cpu, 1);
    uint32_t attack[8];
    for (uint32_t i = 0; i < 8; ++i) attack[i] = Core_StackArg(ram, cpu, 2 + i);
    const uint32_t baseWord = Core_StackArg(ram, cpu, 10), mode = Core_StackArg(ram, cpu, 11);
    const int32_t base = int32_t(baseWord & 0x7FFF);
    const uint32_t source = (baseWord & AREA_NO_SOURCE) ? 0 : centre;
    const uint32_t current = Ram_Read32(ram, CURRENT_ENEMY);
    const int32_t cx = S32At(ram, centre), cy = S32At(ram, centre + 4), cz = S32At(ram, centre + 8);
    for (uint32_t n = 0; n < ENEMY_SLOT_COUNT; ++n) {
        const uint32_t s = EnemySlotAddr(n);
        if (Ram_Read8(ram, s + ENEMY_ACTIVITY) != ENEMY_ACTIVITY_ACTIVE || s == current) continue;
        const uint32_t height = Ram_Read16(ram, s + ENEMY_HEIGHT);
        int32_t gap;
        if (shape == AREA_SPHERE || shape == AREA_SPHERE_BELOW) {
            gap = S32(Core_Call(ram, cpu, SphereGap, {centre, U32(radius), s + ENEMY_X, Ram_Read16(ram, s + ENEMY_RADIUS),
                                                      height}));
            if (shape == AREA_SPHERE_BELOW && SubWrap(S32At(ram, s + ENEMY_Y), int32_t(height)) > cy)
                gap = AREA_OUTSIDE;
        } else {
            gap = S32(Core_Call(ram, cpu, DistanceInCylinder,
                                {s + ENEMY_X, U32(cx), U32(cy), U32(cz), U32(radius), height, shape}));
            if (gap == -1) gap = AREA_OUTSIDE;
        }
        if (gap < least) continue;
        int32_t multiplier = base;
        if (edge != 4096) {
            // The share of the base falls linearly from the centre to the
            // edge factor at a gap of one radius. The console divided by a
            // radius of 0; the safe quotient 0 gives the full base.
            const int16_t f = int16_t(radius == 0 ? 0 : int64_t(gap) * 4096 / radius);
            const int32_t share = (4096 - Sra(MulWrap(4096 - edge, f), 12)) & 0xFFFF;
            multiplier = Sra(MulWrap(base, share), 12);
        }
        Core_Call(ram, cpu, DamageEnemy,
                  {n, power, attack[0], attack[1], attack[2], attack[3], attack[4], attack[5], attack[6], attack[7],
                   U32(multiplier), mode, source});
    }
}

DM_ROUTINES(
    DM_ROUTINE(0x8003C69C, ElementDamageTerm),
    DM_ROUTINE(0x8003C718, DamageEnemy),
    DM_ROUTINE(0x8003CD9C, DamageEnemiesInArea));
