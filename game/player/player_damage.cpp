/*
 * Turns hits on the player into lost HP, status effects and movement of the view, all kept in the
 * player record in console RAM. An area hit runs from HitPlayerInArea, which tests the distance
 * and scales the strength, to ApplyStatusEffect, which starts the status and sums the element
 * damage, and on to PlayerTakeDamage, which lowers HP and starts recoil, stagger or death.
 * Arguments and results travel in the console's registers and stack, so a routine that calls
 * another copies its own arguments out first. The cure routines act on the same timers that
 * ApplyStatusEffect sets.
 */
#include "game/player/player_damage.h"

#include <algorithm>
#include <cstdlib>

#include "console/geometry/fixed_math.h"
#include "console/system/bios_stubs.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/routine_list.h"
#include "core/unaligned.h"
#include "game/core/game_math.h"
#include "game/player/controller.h"
#include "game/player/player_record.h"
#include "game/player/player_stats.h"

namespace {

// Durations in frames of the status kinds 1, 2, 4 and 3/5, and with ring 58.
struct Durations {
    int16_t weakness, darkness, paralysis, other;
};
constexpr Durations NORMAL_DURATIONS = {600, 500, 200, 600};
constexpr Durations SHORT_DURATIONS = {300, 250, 100, 300};

// The eight components meet these defences in order (defence 3 is the
// poison resistance).
constexpr uint32_t COMPONENT_DEFENCE[8] = {0, 1, 2, 4, 5, 6, 7, 8};
constexpr uint32_t POISON_RESISTANCE = 3;

constexpr int32_t KNOCKBACK_MIN = 80, KNOCKBACK_MAX = 300, KNOCKBACK_STRONG_MAX = 600, KNOCKBACK_LIFT_MAX = 200;
constexpr int32_t ATTACKER_MIDDLE = 850;  // the point the push comes from, above the attacker's feet
constexpr int32_t TILT_MIN = 16, TILT_MAX = 42;
constexpr int32_t FLASH_STEP_MIN = 70;
// Has the same value as MOVE_DYING in the player record's movement states; the two must stay
// equal.
constexpr uint32_t PLAYER_DYING = 17;

// The console's divisions trapped on a zero divisor; their break lines
// carry the routine's address.
constexpr uint32_t TAKE_DAMAGE_BREAK = 0x80026F34;
constexpr uint32_t AREA_HIT_BREAK = 0x80027700;

uint32_t P(uint32_t member) { return PLAYER_RECORD + member; }
int32_t S16At(const uint8_t* ram, uint32_t a) { return S16(Ram_Read16(ram, a)); }
int32_t S32At(const uint8_t* ram, uint32_t a) { return S32(Ram_Read32(ram, a)); }
int32_t Rand(uint8_t* ram, CpuState& cpu) { return S32(Core_Call(ram, cpu, BiosStub_Rand)); }

int32_t Saturate(int64_t v) {
    return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : int32_t(v));
}

// A 64-bit quotient toward zero with the console's trap on a zero divisor.
int64_t DivideOrBreak(int64_t a, int64_t b, uint32_t breakAddress) {
    if (b == 0) {
        Core_ReportBreak(breakAddress);
        return 0;
    }
    return a / b;
}

// Attack and defence are scaled by 16, and a strength weight of 4096 gives strength that same
// scale. Attack 40 against defence 20 and strength 50 gives a = 640 and d = 320 + 800 = 1120: no
// excess, a bonus of 409600 / 2240 = 182, and a result of 36. So an attack below the defence still
// hurts a little.
int64_t ElementDamage(int64_t strength, int64_t defence, int64_t attack, int64_t weight) {
    // The console squared A in 32 bits: an attack above 2896 wrapped the
    // product and the bonus turned negative. The sums are taken wide.
    const int64_t a = attack * 16;
    if (a == 0) return 0;
    const int64_t d = defence * 16 + ((weight * strength) >> 8);
    const int64_t excess = a > d ? a - d : 0;
    const int64_t bonus = d == 0 ? a * a / 32 : a * a / (2 * d);
    return (excess + bonus) / 5;
}

// A level of 64 or less is left alone together with its target, whereas the capLevel inside
// CurePlayerStatus clears the target in either case.
void CapLevel(uint8_t* ram, uint32_t level, uint32_t target) {
    if (S16At(ram, P(level)) > STATUS_FADE_LEVEL) {
        Ram_Write16(ram, P(level), uint16_t(STATUS_FADE_LEVEL));
        Ram_Write16(ram, P(target), 0);
    }
}

void Write8Bytes(uint8_t* ram, uint32_t at, int32_t a, int32_t b, int32_t c) {
    Ram_Write16(ram, at, uint16_t(a));
    Ram_Write16(ram, at + 2, uint16_t(b));
    Ram_Write16(ram, at + 4, uint16_t(c));
    Ram_Write16(ram, at + 6, 0);
}

}  // namespace

bool Player_WearsRing(const uint8_t* ram, uint8_t ring) {
    return Ram_Read8(ram, P(PLAYER_EQUIPMENT + PLAYER_RING_BYTE_A)) == ring ||
           Ram_Read8(ram, P(PLAYER_EQUIPMENT + PLAYER_RING_BYTE_B)) == ring;
}

void ComputeElementDamage(uint8_t* ram, CpuState& cpu) {
    cpu[V0] = U32(Saturate(ElementDamage(S32(cpu[A0]), S32(cpu[A1]), S32(cpu[A2]),
                                         S16At(ram, P(PLAYER_STRENGTH_WEIGHT)))));
}

// Starts the status before the damage is worked out, so the strength read further down is the one
// RecalcPlayerStats leaves after a new weakness.
void ApplyStatusEffect(uint8_t* ram, CpuState& cpu) {
    uint32_t components[8] = {cpu[A0], cpu[A1], cpu[A2], 0, 0, 0, 0, 0};
    uint32_t status = cpu[A3];
    for (uint32_t i = 0; i < 5; ++i) components[3 + i] = Core_StackArg(ram, cpu, i);
    const uint32_t multiplier1 = Core_StackArg(ram, cpu, 5), multiplier2 = Core_StackArg(ram, cpu, 6);
    const uint32_t attacker = Core_StackArg(ram, cpu, 7);

    // Guarding drops the whole hit, its status as well as its damage.
    if (Ram_Read8(ram, P(PLAYER_GUARD)) != 0) return;
    // The random number runs from 0 to 32767, so this succeeds half the time; without the ring no
    // number is drawn. The mask clears the low three bits, which removes kinds 1 to 7 but keeps
    // the strong and sideways knockback bits.
    if (Player_WearsRing(ram, RING_HALF_STATUS) && Rand(ram, cpu) < 16384) status &= 0xFFF8;
    const Durations& t = Player_WearsRing(ram, RING_SHORT_STATUS) ? SHORT_DURATIONS : NORMAL_DURATIONS;
    switch (status & STATUS_KIND_MASK) {
        case STATUS_WEAKNESS:
            // Weakness starts at level 1 and has its target set to the duration, while darkness
            // sets only its target and leaves the current level as it is.
            Ram_Write16(ram, P(PLAYER_WEAKNESS), 1);
            Ram_Write16(ram, P(PLAYER_WEAKNESS_TARGET), uint16_t(t.weakness));
            Core_Call(ram, cpu, RecalcPlayerStats);
            break;
        case STATUS_DARKNESS:
            Ram_Write16(ram, P(PLAYER_DARKNESS_TARGET), uint16_t(t.darkness));
            break;
        case STATUS_POISON: {
            if (Player_WearsRing(ram, RING_HALF_POISON) && Rand(ram, cpu) < 16384) break;
            // Scales the random number to 0 to 99, for example 16384 to 50. Poison takes hold only
            // when the resistance is below that, so a resistance of 99 or more keeps it out
            // altogether.
            const int32_t r = Sra(MulWrap(Rand(ram, cpu), 100), 15);
            if (S16At(ram, P(PLAYER_DEFENCE + 2 * POISON_RESISTANCE)) < r)
                Ram_Write16(ram, P(PLAYER_POISON), uint16_t(t.other));
            break;
        }
        case STATUS_PARALYSIS:
            Ram_Write16(ram, P(PLAYER_PARALYSIS), uint16_t(t.paralysis));
            break;
        case STATUS_SLOW:
            Ram_Write16(ram, P(PLAYER_SLOW), uint16_t(t.other));
            break;
        case STATUS_MP_DRAIN: {
            // Takes a sixth of the maximum, not of what is left: with a maximum of 100 the drain
            // is 16, and a player holding 10 MP ends at 0 instead of wrapping.
            const uint32_t drain = Ram_Read16(ram, P(PLAYER_MAX_MP)) / 6u, mp = Ram_Read16(ram, P(PLAYER_MP));
            Ram_Write16(ram, P(PLAYER_MP), uint16_t(mp >= drain ? mp - drain : 0));
            break;
        }
        case STATUS_CURE_POISON:
            Ram_Write16(ram, P(PLAYER_POISON), 0);
            break;
        default:
            break;
    }

    const int64_t strength = Ram_Read16(ram, P(PLAYER_STR)), weight = S16At(ram, P(PLAYER_STRENGTH_WEIGHT));
    int64_t sum = 0;
    for (uint32_t i = 0; i < 8; ++i)
        sum += Saturate(ElementDamage(strength, S16At(ram, P(PLAYER_DEFENCE + 2 * COMPONENT_DEFENCE[i])),
                                      S32(components[i]), weight));
    // In 32 bits the sum times multiplier 1 wrapped for strong hits and
    // came out negative: the hit healed the player. Taken wide, and a loss
    // is never below nothing.
    sum = (sum * int64_t(S32(multiplier1)) + 0x8000) >> 16;
    // Multiplier 1 counts in 65536ths and is rounded, multiplier 2 counts in tenths and is cut
    // toward zero. A sum of 35 with multipliers 32768 and 15 becomes 18, then 27.
    int64_t damage = sum * int64_t(S32(multiplier2)) / 10;
    damage = damage < 0 ? 0 : (damage > INT32_MAX ? INT32_MAX : damage);
    // Called even when the damage is 0. PlayerTakeDamage then returns at once, so such a hit keeps
    // its status effect but brings no knockback or flash.
    Core_Call(ram, cpu, PlayerTakeDamage, {attacker, U32(int32_t(damage)), status});
}

void PlayerTakeDamage(uint8_t* ram, CpuState& cpu) {
    const uint32_t attacker = cpu[A0], status = cpu[A2];
    const int32_t damage = S32(cpu[A1]);
    // A loss of nothing, or a negative one (which would have healed), does
    // nothing, as the console's test for 0 meant.
    if (Ram_Read8(ram, P(PLAYER_MOVE_STATE)) == PLAYER_DYING || damage <= 0) return;
    const int32_t hp = Ram_Read16(ram, P(PLAYER_HP));
    Ram_Write16(ram, P(PLAYER_HP), uint16_t(hp > damage ? hp - damage : 0));
    // A save can carry a maximum HP of 0: the division keeps the console's
    // trap line and gives 0. The product is taken wide.
    const int32_t ratio = Saturate(
        DivideOrBreak(int64_t(damage) * 2048, int64_t(Ram_Read16(ram, P(PLAYER_MAX_HP))), TAKE_DAMAGE_BREAK));

    // Room for four vectors of 8 bytes each. They live in console RAM because the routines called
    // below take them by address.
    Core_StackFrame frame(cpu, 32);
    const uint32_t push = frame.Base(), tilt = frame.Base() + 8, angles = frame.Base() + 16, unit = frame.Base() + 24;
    // Without an attacker the push stays zero, and KillPlayer is still given a valid vector.
    Write8Bytes(ram, push, 0, 0, 0);
    int32_t yaw = 0;
    if (attacker != 0) {
        // The vector runs from the attacker to the player, so the push along it drives the player
        // away.
        const int32_t dx = SubWrap(S32At(ram, P(PLAYER_X)), S32At(ram, attacker));
        const int32_t dy = SubWrap(S32At(ram, P(PLAYER_Y)), AddWrap(S32At(ram, attacker + 4), ATTACKER_MIDDLE));
        const int32_t dz = SubWrap(S32At(ram, P(PLAYER_Z)), S32At(ram, attacker + 8));
        Core_Call(ram, cpu, AnglesFromVector, {U32(dx), U32(dy), U32(dz), angles});
        Core_Call(ram, cpu, BuildObjectTransform, {angles, unit});
        yaw = S16At(ram, angles + 2);
        // The ratio is the damage in 2048ths of maximum HP: 50 of 200 gives 512, and so a length
        // of 128. A strong knockback makes that 640, cut to 600; even the weakest strong one is
        // 400.
        int32_t length = std::max(Sra(ratio, 2), KNOCKBACK_MIN);
        length = std::min(length, KNOCKBACK_MAX);
        if (status & STATUS_STRONG_KNOCKBACK) length = std::min(length * 5, KNOCKBACK_STRONG_MAX);
        int32_t v[3];
        for (uint32_t k = 0; k < 3; ++k) v[k] = Sra(MulWrap(S16At(ram, unit + 2 * k), length), 12);
        // Only the vertical part is limited, after scaling, so a strong hit from above or below
        // cannot throw the player as far as one from the side.
        v[1] = std::clamp(v[1], -KNOCKBACK_LIFT_MAX, KNOCKBACK_LIFT_MAX);
        Write8Bytes(ram, push, v[0], v[1], v[2]);
    }
    // Heavier hits get a smaller step, so the flash fades more slowly: a ratio of 512 gives 261,
    // while 2048 gives 69 and is raised to 70.
    const int32_t step = std::max(FLASH_STEP_MIN, Sra(1300 - Sra(ratio, 1), 2));
    auto flash = [&] {
        Ram_Write16(ram, P(PLAYER_HIT_FLASH), uint16_t(HIT_FLASH_LEVEL));
        Ram_Write16(ram, P(PLAYER_HIT_FLASH_STEP), uint16_t(step));
    };
    // HP was stored above, so this sees the value after the hit. Death takes the push and ends
    // here; neither stagger nor recoil may start after it.
    if (Ram_Read16(ram, P(PLAYER_HP)) == 0) {
        Core_Call(ram, cpu, KillPlayer, {push});
        flash();
        return;
    }
    // Damage without an attacker has no direction, so it only flashes. The stagger and recoil
    // below receive the step as an argument instead.
    if (attacker == 0) {
        flash();
        return;
    }
    // The doubling comes after the clamp, so strong hits tilt by 32 to 84 and others by 16 to 42.
    int32_t t = std::clamp(Geo_SqrtInt(Saturate(int64_t(ratio) * 4)), TILT_MIN, TILT_MAX);
    if (status & STATUS_STRONG_KNOCKBACK) t *= 2;
    if (status & STATUS_SIDEWAYS) {
        const int32_t roll = Rand(ram, cpu) < 16385 ? -t : t;
        Write8Bytes(ram, tilt, 0, 0, roll);
        Core_Call(ram, cpu, StartPlayerStagger, {push, tilt, U32(step)});
        return;
    }
    // Eight sectors of 512 round the view: where the hit comes from tilts
    // the view away from it.
    static constexpr int8_t SECTOR_TILT[8][3] = {{-1, 0, 0}, {-1, 0, 1}, {0, 0, 1},  {1, 0, 1},
                                                 {1, 0, 0},  {1, 0, -1}, {0, 0, -1}, {-1, 0, -1}};
    // Adding 256, half a sector, centres sector 0 on a difference of zero, and the mask wraps
    // negative results. A difference of 1000 gives 1256 >> 9 = 2; one of -300 gives -1, which
    // becomes 7.
    const uint32_t sector = uint32_t(Sra(AddWrap(SubWrap(yaw, S16At(ram, P(PLAYER_DRAWN_ANGLES + 2))), 256), 9)) & 7;
    Write8Bytes(ram, tilt, SECTOR_TILT[sector][0] * t, 0, SECTOR_TILT[sector][2] * t);
    Core_Call(ram, cpu, StartPlayerRecoil, {push, tilt, U32(step)});
}

// Applies the change without testing guard or the dying state. Reaching 0 or less kills with a
// push address of 0, and there is no flash. A caller that heals must keep to the maximum HP
// itself.
void AddPlayerHp(uint8_t* ram, CpuState& cpu) {
    const int32_t hp = AddWrap(Ram_Read16(ram, P(PLAYER_HP)), S32(cpu[A0]));
    if (hp <= 0) {
        Ram_Write16(ram, P(PLAYER_HP), 0);
        Core_Call(ram, cpu, KillPlayer, {0});
        return;
    }
    Ram_Write16(ram, P(PLAYER_HP), uint16_t(hp));
}

// The mask bits overlap: 1 treats weakness, poison and slowness, 2 darkness and poison, 4 slowness
// and paralysis. Poison and paralysis end at once, while the other three are lowered to at most 64
// and fade from there.
void CurePlayerStatus(uint8_t* ram, CpuState& cpu) {
    const uint32_t mask = cpu[A0];
    auto capLevel = [&](uint32_t level, uint32_t target) {
        Ram_Write16(ram, P(level), uint16_t(std::min<int32_t>(S16At(ram, P(level)), STATUS_FADE_LEVEL)));
        Ram_Write16(ram, P(target), 0);
    };
    if (mask & 1) capLevel(PLAYER_WEAKNESS, PLAYER_WEAKNESS_TARGET);
    if (mask & 2) capLevel(PLAYER_DARKNESS, PLAYER_DARKNESS_TARGET);
    if (mask & 3) Ram_Write16(ram, P(PLAYER_POISON), 0);
    if (mask & 5)
        Ram_Write16(ram, P(PLAYER_SLOW), uint16_t(std::min<int32_t>(S16At(ram, P(PLAYER_SLOW)), STATUS_FADE_LEVEL)));
    if (mask & 4) Ram_Write16(ram, P(PLAYER_PARALYSIS), 0);
}

// Treats all five conditions without a mask, again ending poison and paralysis at once and leaving
// the others to fade.
void ClearPlayerStatus(uint8_t* ram, CpuState&) {
    if (S16At(ram, P(PLAYER_PARALYSIS)) > 0) Ram_Write16(ram, P(PLAYER_PARALYSIS), 0);
    if (S16At(ram, P(PLAYER_SLOW)) > STATUS_FADE_LEVEL) Ram_Write16(ram, P(PLAYER_SLOW), uint16_t(STATUS_FADE_LEVEL));
    Ram_Write16(ram, P(PLAYER_POISON), 0);
    CapLevel(ram, PLAYER_WEAKNESS, PLAYER_WEAKNESS_TARGET);
    CapLevel(ram, PLAYER_DARKNESS, PLAYER_DARKNESS_TARGET);
}

void ClearDarkness(uint8_t* ram, CpuState&) { CapLevel(ram, PLAYER_DARKNESS, PLAYER_DARKNESS_TARGET); }

void ClearWeakness(uint8_t* ram, CpuState&) { CapLevel(ram, PLAYER_WEAKNESS, PLAYER_WEAKNESS_TARGET); }

void TestPlayerInRange(uint8_t* ram, CpuState& cpu) {
    cpu[V0] = U32(Math_DistanceInCylinder(ram, P(PLAYER_X), S32(cpu[A0]), S32(cpu[A1]), S32(cpu[A2]), S32(cpu[A3]),
                                          PLAYER_BODY_HEIGHT, S32(Core_StackArg(ram, cpu, 0))));
}

void TestPlayerInArc(uint8_t* ram, CpuState& cpu) {
    const uint32_t point = cpu[A0];
    const int32_t heading = S32(cpu[A1]), radius = S32(cpu[A2]), arc = S32(cpu[A3]);
    const int32_t x = S32At(ram, point), z = S32At(ram, point + 8);
    // The point's own Y is not read, as 0xFFFF is passed in its place. The range test runs first,
    // so the angle is worked out only for a player within the radius.
    const int32_t d = S32(Core_Call(ram, cpu, TestPlayerInRange, {U32(x), 0xFFFF, U32(z), U32(radius), 0}));
    if (d == -1) {
        cpu[V0] = U32(-1);
        return;
    }
    const int32_t a = Math_Atan2Angle(ram, cpu, SubWrap(S32At(ram, P(PLAYER_X)), x), SubWrap(S32At(ram, P(PLAYER_Z)), z));
    // Folds the difference into 0 to 2048, so the arc reaches equally to both sides across the
    // wrap. A heading of 4000 and an angle of 100 give 196, as does the reverse. An arc of 2048 or
    // more accepts every direction.
    int32_t dev = SubWrap(a, heading) & 0xFFF;
    if (dev > 2048) dev = 4096 - dev;
    cpu[V0] = dev > arc ? U32(-1) : U32(d);
}

void HitPlayerInArea(uint8_t* ram, CpuState& cpu) {
    const uint32_t centre = cpu[A0], shape = cpu[A3];
    const int32_t least = S32(cpu[A1]), radius = S32(cpu[A2]);
    uint32_t stack[12];
    for (uint32_t i = 0; i < 12; ++i) stack[i] = Core_StackArg(ram, cpu, i);
    const int32_t falloff = S32(stack[0]);
    const uint32_t flags = stack[10], multiplier2 = stack[11];

    int32_t distance;
    if (shape == AREA_SPHERE || shape == AREA_SPHERE_BELOW) {
        distance = S32(Core_Call(ram, cpu, SphereGap,
                                 {centre, U32(radius), P(PLAYER_X), U32(PLAYER_BODY_RADIUS), U32(PLAYER_BODY_HEIGHT)}));
        // This shape also misses a player whose Y less the body height is greater than the
        // centre's Y, however near.
        if (shape == AREA_SPHERE_BELOW && SubWrap(S32At(ram, P(PLAYER_Y)), PLAYER_BODY_HEIGHT) > S32At(ram, centre + 4))
            distance = AREA_OUTSIDE;
    } else {
        distance = S32(Core_Call(ram, cpu, TestPlayerInRange,
                                 {Ram_Read32(ram, centre), Ram_Read32(ram, centre + 4), Ram_Read32(ram, centre + 8),
                                  U32(radius), shape}));
        // The -1 of a miss is replaced because a least distance of -1 or lower would otherwise let
        // it through as a hit.
        if (distance == -1) distance = AREA_OUTSIDE;
    }
    if (distance < least) return;

    // Fifteen bits reach just under half of the 65536 that stands for a whole, so full damage
    // needs a multiplier 2 of about 20.
    uint32_t multiplier1 = flags & 0x7FFF;
    // A falloff of 4096 means equal strength throughout. Otherwise the strength drops in a
    // straight line from full at distance 0 to falloff / 4096 at the radius. Falloff 1024 at
    // distance 1000 of 2000 gives q = 2048 and a factor of 2560, turning a multiplier of 16384
    // into 10240.
    if (falloff != 4096) {
        // The console shifted the distance in 32 bits and divided by the
        // radius unguarded; a ring's radius can be 0.
        const uint32_t q = U32(Saturate(DivideOrBreak(int64_t(distance) << 12, radius, AREA_HIT_BREAK)));
        const uint32_t factor = 4096u - ((U32(4096 - falloff) * (q & 0xFFFF)) >> 12);
        multiplier1 = (multiplier1 * (factor & 0xFFFF)) >> 12;
    }
    // The order follows ApplyStatusEffect's arguments, with the status word fourth. Bit 15 passes
    // 0 as the attacker, which leaves out knockback and tilt; otherwise the push comes from the
    // area's centre.
    Core_Call(ram, cpu, ApplyStatusEffect,
              {stack[1], stack[2], stack[3], stack[4], stack[5], stack[6], stack[7], stack[8], stack[9], multiplier1,
               multiplier2, (flags & 0x8000) ? 0u : centre});
}

DM_ROUTINES(
    DM_ROUTINE(0x8001A35C, ClearPlayerStatus),
    DM_ROUTINE(0x8001A3C8, ClearDarkness),
    DM_ROUTINE(0x8001A3F8, ClearWeakness),
    DM_ROUTINE(0x80026E38, ComputeElementDamage),
    DM_ROUTINE(0x80026EE0, AddPlayerHp),
    DM_ROUTINE(0x80026F34, PlayerTakeDamage),
    DM_ROUTINE(0x80027280, CurePlayerStatus),
    DM_ROUTINE(0x80027344, ApplyStatusEffect),
    DM_ROUTINE(0x80027700, HitPlayerInArea),
    DM_ROUTINE(0x80027D54, TestPlayerInArc),
    DM_ROUTINE(0x80027E20, TestPlayerInRange));
