/*
 * Carries the player's weapon from the press of the attack button to the hit, the cast spell or
 * the loosed arrow. StartWeaponSwing arms a swing in the player record and snapshots the gauge;
 * UpdateWeaponAttack then moves it on by one step a call, through MeleeFrame for most weapons and
 * BowFrame for the two bows. The melee path opens hit windows that Probe turns into damage and
 * CheckHasWeaponMagic into spells, while the bow path keeps an arrow on the string until the
 * button is let go. All state between calls lives in the player record in ram, so the order of
 * reads and writes there matters. The public routines take their arguments from the CPU registers
 * and answer in v0.
 */
#include "game/player/weapon.h"

#include <algorithm>

#include "console/geometry/fixed_math.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/routine_list.h"
#include "game/core/game_math.h"
#include "game/core/sound_effects.h"
#include "game/objects/effect.h"
#include "game/objects/effect_pool.h"
#include "game/objects/enemy.h"
#include "game/objects/enemy_damage.h"
#include "game/objects/enemy_query.h"
#include "game/player/controller.h"
#include "game/player/player_damage.h"
#include "game/player/player_record.h"
#include "game/player/spells.h"
#include "game/render/anim_cache.h"
#include "game/render/model_packs.h"

namespace {

constexpr uint32_t P = PLAYER_RECORD;
// The table of weapon-point vertices of spell 39, in the executable's data.
constexpr uint32_t SPELL_39_VERTICES = 0x8006E220;
// The effective STR and MAG a power swing needs to release magic.
constexpr int32_t MAGIC_SWING_STAT = 60;
constexpr uint32_t SWING_SOUND_VOLUME = 80;
constexpr uint32_t BOW_DRAW_SOUND = 3, BOW_DRAW_VOLUME = 110;
// The arrow's spawn: param, flags (the player's source class, hit class 2).
constexpr uint32_t ARROW_PARAM = 10, ARROW_FLAGS = 0x12;

// Accessors by offset from the player record. RS16 and RS32 sign-extend and R8 and R16 do not, so
// a field that can be negative needs the signed one; writes keep only the low 8 or 16 bits.
uint32_t R8(const uint8_t* ram, uint32_t m) { return Ram_Read8(ram, P + m); }
uint32_t R16(const uint8_t* ram, uint32_t m) { return Ram_Read16(ram, P + m); }
int32_t RS16(const uint8_t* ram, uint32_t m) { return S16(Ram_Read16(ram, P + m)); }
int32_t RS32(const uint8_t* ram, uint32_t m) { return S32(Ram_Read32(ram, P + m)); }
void W8(uint8_t* ram, uint32_t m, uint32_t v) { Ram_Write8(ram, P + m, uint8_t(v)); }
void W16(uint8_t* ram, uint32_t m, int32_t v) { Ram_Write16(ram, P + m, uint16_t(v)); }

// The weapon record is reached through a pointer that is read afresh on each access.
// StartWeaponSwing and UpdateWeaponAttack return on PLAYER_NONE before they read through it.
uint32_t Weapon(const uint8_t* ram) { return Ram_Read32(ram, P + PLAYER_WEAPON_RECORD_PTR); }
uint32_t WU8(const uint8_t* ram, uint32_t n) { return Ram_Read8(ram, Weapon(ram) + n); }
int32_t WU16(const uint8_t* ram, uint32_t n) { return int32_t(Ram_Read16(ram, Weapon(ram) + n)); }
int32_t WS16(const uint8_t* ram, uint32_t n) { return S16(Ram_Read16(ram, Weapon(ram) + n)); }

// Angles have 4096 units to a turn, and the mask makes the difference wrap. Angle 10 against
// reference 4090 gives -4080 & 0xFFF = 16, which is inside a range of 50; both ends count as
// inside, and a range of 2048 accepts every direction.
bool Within(int32_t angle, int32_t reference, int32_t range) {
    const int32_t d = SubWrap(angle, reference) & 0xFFF;
    return d <= range || d >= 4096 - range;
}

// The charges go as well, because StartWeaponSwing loads them only for a power swing and would
// otherwise leave the old count in the record.
void EndSwing(uint8_t* ram) {
    W16(ram, PLAYER_SWING_FRAME, PLAYER_NO_SWING);
    W8(ram, PLAYER_WEAPON_MAGIC_CHARGES, 0);
}

// A launch offset on the ring of radius 512 round the view axis, at depth z.
void LaunchOnRing(uint8_t* ram, int32_t angle, int32_t z) {
    // Sine and cosine have 4096 as one, so dividing by 8 gives the radius of 512.
    W16(ram, PLAYER_SPELL_LAUNCH, Geo_CosFixed(ram, angle) / 8);
    W16(ram, PLAYER_SPELL_LAUNCH + 2, Geo_SinFixed(ram, angle) / 8);
    W16(ram, PLAYER_SPELL_LAUNCH + 4, z);
}

// Callers that pass no position write PLAYER_SPELL_LAUNCH first; the one that does passes the
// address of a world point.
void SpawnSpell(uint8_t* ram, CpuState& cpu, uint32_t spell, uint32_t position = 0) {
    Core_Call(ram, cpu, SpawnMagicProjectile, {spell, position});
}

void SpawnFromWeaponPoint(uint8_t* ram, CpuState& cpu, uint32_t spell, uint32_t vertex) {
    Core_StackFrame frame(cpu, 16);
    const uint32_t at = frame.Base();
    // GetWeaponPoint fills only the first three words, so the fourth is cleared here.
    Ram_Write32(ram, at + 12, 0);
    Core_Call(ram, cpu, GetWeaponPoint, {vertex, at});
    SpawnSpell(ram, cpu, spell, at);
}

// The reach probe of a hit window: up to four steps along the base view
// from 800 above the feet; the first enemy that faces the swing and is in
// front of it takes the hit.
void Probe(uint8_t* ram, CpuState& cpu, int32_t power, bool finalWindow) {
    Core_StackFrame frame(cpu, 48);
    const uint32_t angles = frame.Base(), reach = frame.Base() + 8, step = frame.Base() + 16,
                   hitPoint = frame.Base() + 32;
    const int32_t x = RS32(ram, PLAYER_X), y = RS32(ram, PLAYER_Y), z = RS32(ram, PLAYER_Z);
    const int32_t length = WU16(ram, WEAPON_REACH);
    // The reach vector lies along z and is turned by the base pitch, negated, and the base yaw,
    // with no roll.
    Ram_Write16(ram, angles, uint16_t(-RS16(ram, PLAYER_PITCH)));
    Ram_Write16(ram, angles + 2, uint16_t(RS16(ram, PLAYER_YAW)));
    Ram_Write16(ram, angles + 4, 0);
    Ram_Write16(ram, reach, 0);
    Ram_Write16(ram, reach + 2, 0);
    Ram_Write16(ram, reach + 4, uint16_t(length));
    Core_Call(ram, cpu, RotateVectorByAngles, {angles, reach, step});
    // The vertical factor is 1 at a reach of 1800 and 4/3 at 1200, and it falls to 0 at 3600. The
    // product is taken in 64 bits so that it cannot overflow before the division.
    int32_t d[3];
    for (uint32_t c = 0; c < 3; ++c) d[c] = S32(Ram_Read32(ram, step + 4 * c));
    // Steeper aims reach further up and down: the vertical part scaled by
    // (3600 - length) / 1800.
    d[1] = int32_t(int64_t(d[1]) * (3600 - length) / 1800);
    // Until here d spans the whole reach. A quarter of it is added per step, so a level reach of
    // 1800 is tested at about 450, 900, 1350 and 1800.
    for (int32_t& c : d) c /= 4;
    // Only the last window passes a hit point to DamageEnemy; earlier ones pass 0, so these words
    // may stay unwritten. The point stands over the player's own position, not the enemy's.
    if (finalWindow) {
        Ram_Write32(ram, hitPoint, U32(x));
        Ram_Write32(ram, hitPoint + 4, U32(SubWrap(y, HIT_POINT_LIFT)));
        Ram_Write32(ram, hitPoint + 8, U32(z));
    }
    int32_t px = x, py = SubWrap(y, PROBE_LIFT), pz = z;
    // The arc test measures against the drawn yaw, while the steps above follow the base yaw.
    const int32_t yaw = RS16(ram, PLAYER_DRAWN_ANGLES + 2);
    for (int k = 0; k < PROBE_STEPS; ++k) {
        px = AddWrap(px, d[0]);
        py = AddWrap(py, d[1]);
        pz = AddWrap(pz, d[2]);
        const int32_t found = S32(Core_Call(ram, cpu, FindEnemyAt,
                                            {U32(px), U32(py), U32(pz), U32(PROBE_RADIUS), U32(PROBE_HEIGHT)}));
        // A result outside the slot range means nobody stands at this step, and the probe goes on
        // to the next.
        if (found < 0 || found >= int32_t(ENEMY_SLOT_COUNT)) continue;
        const uint32_t e = EnemySlotAddr(uint32_t(found));
        const uint32_t type = EnemyTypeAddr(Ram_Read8(ram, e + ENEMY_TYPE));
        const int32_t ex = S32(Ram_Read32(ram, e + ENEMY_X)), ez = S32(Ram_Read32(ram, e + ENEMY_Z));
        // Both directions are taken between the player and the enemy, not from the probe's place,
        // so an enemy turned down at one step is turned down again if a later step finds it.
        const int32_t toEnemy = Math_Atan2Angle(ram, cpu, SubWrap(ex, x), SubWrap(ez, z));
        const int32_t toPlayer = Math_Atan2Angle(ram, cpu, SubWrap(x, ex), SubWrap(z, ez));
        // The enemy must lie within its type's aim arc of the view, and the player within the hit
        // arc of the enemy's heading. An arc of 512 allows 45 degrees to either side.
        if (!Within(toEnemy, yaw, S16(Ram_Read16(ram, type + ENEMY_TYPE_AIM_ARC)))) continue;
        if (!Within(S16(Ram_Read16(ram, e + ENEMY_HEADING)), toPlayer, S16(Ram_Read16(ram, type + ENEMY_TYPE_HIT_ARC))))
            continue;
        uint32_t attack[8];
        for (uint32_t i = 0; i < 8; ++i) attack[i] = R16(ram, PLAYER_ATTACK + 2 * i);
        Core_Call(ram, cpu, DamageEnemy,
                  {U32(found), R16(ram, PLAYER_STR), attack[0], attack[1], attack[2], attack[3], attack[4], attack[5],
                   attack[6], attack[7], U32(power), HIT_MODE_PLAYER_WEAPON, finalWindow ? hitPoint : 0});
        // A window hits one enemy at most.
        return;
    }
}

void MeleeFrame(uint8_t* ram, CpuState& cpu) {
    int32_t frame = RS16(ram, PLAYER_SWING_FRAME);
    if (frame == PLAYER_NO_SWING) {
        // While attack stays held after a swing, neither the recovery count nor the gauge moves.
        if (Player_Held(ram, BUTTON_ATTACK)) return;
        const uint32_t recovery = R8(ram, PLAYER_WEAPON_RECOVERY);
        // The recovery set by the final window has to run out before the gauge fills again.
        if (recovery != 0) {
            W8(ram, PLAYER_WEAPON_RECOVERY, recovery - 1);
            return;
        }
        // The base rate is doubled before the item halves it, so the halving loses nothing. With a
        // rate r the gauge gains 2r, r with the item, 4r with the guarding weapon and its ring,
        // and 2r with both.
        int32_t refill = 2 * S32(Core_Call(ram, cpu, GaugeRefillRate,
                                           {R16(ram, PLAYER_STR), WU8(ram, WEAPON_GAUGE_DIVISOR)}));
        if (R8(ram, PLAYER_EQUIPMENT + 3) == ITEM_SLOW_REFILL) refill /= 2;
        if (R8(ram, PLAYER_WEAPON) == WEAPON_GUARDING && Player_WearsRing(ram, RING_GUARD_REFILL)) refill *= 2;
        W16(ram, PLAYER_WEAPON_GAUGE, std::min(int32_t(R16(ram, PLAYER_WEAPON_GAUGE)) + refill, GAUGE_FULL));
        return;
    }
    // A normal swing has a single window and a single sound: its last marks equal the ones
    // StartWeaponSwing set, so the first hit is already the final one and the repeats of 0 are
    // never added.
    const bool special = R8(ram, PLAYER_SWING_KIND) != SWING_NORMAL;
    const int32_t step = WU16(ram, special ? WEAPON_SPECIAL_STEP : WEAPON_STEP);
    const int32_t lastWindow = WU16(ram, special ? WEAPON_SPECIAL_LAST_WINDOW : WEAPON_WINDOW);
    const int32_t repeat = special ? WU16(ram, WEAPON_SPECIAL_REPEAT) : 0;
    const int32_t lastSound = WU16(ram, special ? WEAPON_SPECIAL_LAST_SOUND : WEAPON_SOUND_FRAME);
    const int32_t soundRepeat = special ? WU16(ram, WEAPON_SPECIAL_SOUND_REPEAT) : 0;
    // A step of 0 never carried the frame past 4095: the swing ran for
    // ever, and the menu, which waits for it, never opened. It ends at once.
    if (step == 0) {
        EndSwing(ram);
        return;
    }
    // The new frame is stored before any effect runs, because GetWeaponPoint reads it back to pose
    // the weapon for spells.
    frame += step;
    W16(ram, PLAYER_SWING_FRAME, frame);

    // Weapon magic of a power swing, while the magic button is held: one
    // release a frame inside its range, the charges thrown away outside it.
    const uint32_t magic = WU8(ram, WEAPON_MAGIC);
    if (!special && magic != PLAYER_NONE && R8(ram, PLAYER_POWER_SWING) != 0 &&
        R16(ram, PLAYER_STR) >= MAGIC_SWING_STAT && R16(ram, PLAYER_MAG) >= MAGIC_SWING_STAT &&
        Player_Held(ram, BUTTON_MAGIC)) {
        const uint32_t charges = R8(ram, PLAYER_WEAPON_MAGIC_CHARGES);
        if (frame >= WU16(ram, WEAPON_MAGIC_FIRST) && frame <= WU16(ram, WEAPON_MAGIC_LAST)) {
            if (charges != 0) {
                // Only the first release pays, when the count is still full. With 3 charges the
                // calls carry 3, 2 and 1 as parameter and the pay flag is 1, 0 and 0, though each
                // still needs enough MP.
                Core_Call(ram, cpu, CheckHasWeaponMagic,
                          {magic, charges == WU8(ram, WEAPON_MAGIC_CHARGES) ? 1u : 0u, charges});
                // The charge is used up even when CheckHasWeaponMagic returns without casting.
                W8(ram, PLAYER_WEAPON_MAGIC_CHARGES, charges - 1);
            }
        } else {
            W8(ram, PLAYER_WEAPON_MAGIC_CHARGES, 0);
        }
    }

    // SWING_NONE_LEFT marks the last sound and window as spent. A step of
    // 905 or more can carry the ending frame onto the mark itself, where the
    // console played the sound and struck a second time: a spent mark plays
    // and strikes nothing.
    const int32_t sound = RS16(ram, PLAYER_SWING_SOUND_FRAME);
    // The test is a range one step wide because frames rarely land on the mark itself. With a step
    // of 300 and a mark of 1000, frame 900 is too early, 1200 plays and 1500 is past, so the mark
    // fires once.
    if (sound != SWING_NONE_LEFT && sound <= frame && frame < sound + step) {
        Core_Call(ram, cpu, PlaySoundEffect, {WU8(ram, WEAPON_SOUND), SWING_SOUND_VOLUME, SWING_SOUND_VOLUME, 0});
        W16(ram, PLAYER_SWING_SOUND_FRAME, sound < lastSound ? sound + soundRepeat : SWING_NONE_LEFT);
    }

    const int32_t window = RS16(ram, PLAYER_HIT_WINDOW);
    // The same one-step range as for the sound. A repeat at least as long as the step makes sure
    // the next window is not jumped over.
    if (window != SWING_NONE_LEFT && window <= frame && frame < window + step) {
        W8(ram, PLAYER_GUARD, 0);
        // Putting the old frame back and leaving before the window moves on brings the next call
        // to the same frame and window. The guard therefore lasts until the magic button is let
        // go; that call clears it and goes on to the strike.
        if (R8(ram, PLAYER_WEAPON) == WEAPON_GUARDING && special && Player_Held(ram, BUTTON_MAGIC)) {
            // The frame is held and the player guards.
            W16(ram, PLAYER_SWING_FRAME, frame - step);
            W8(ram, PLAYER_GUARD, 1);
            return;
        }
        // Here the last window pays for the spell, unlike the power swing's magic, where the first
        // release does. With a first window of 800 and a repeat of 600, frame 900 gives index 0
        // and frame 1500 index 1.
        const uint32_t spell = WU8(ram, WEAPON_SPECIAL_SPELL);
        if (special && spell != PLAYER_NONE) {
            // The window's index; a weapon with windows 0 frames apart
            // divided by zero on the console: the first window's index.
            const int32_t index = DivS32NoTrap(frame - WU16(ram, WEAPON_SPECIAL_WINDOW), repeat);
            Core_Call(ram, cpu, CheckHasWeaponMagic, {spell, frame >= lastWindow ? 1u : 0u, U32(index)});
        }
        const bool finalWindow = frame >= lastWindow;
        int32_t power;
        // The live gauge was emptied when the swing began, so the power comes from the snapshot. A
        // snapshot of 400 strikes with 100 in each earlier window and with 400 in the final one.
        const int32_t atStart = int32_t(R16(ram, PLAYER_GAUGE_AT_SWING));
        if (!finalWindow) {
            power = atStart / 4;
            W16(ram, PLAYER_HIT_WINDOW, window + repeat);
        } else {
            power = atStart;
            W16(ram, PLAYER_HIT_WINDOW, SWING_NONE_LEFT);
            W8(ram, PLAYER_WEAPON_RECOVERY, SWING_RECOVERY);
            W16(ram, PLAYER_WEAPON_GAUGE, 0);
        }
        Probe(ram, cpu, power, finalWindow);
    }
    // The end is tested last, so a sound or window reached on the ending frame still takes effect.
    if (frame > SWING_LAST_FRAME) EndSwing(ram);
}

// For a bow the swing kind tells the phase: SWING_NORMAL is the draw and anything else the
// release. The weapon gauge holds the draw strength rather than a charge that refills with time,
// which is why it is zeroed whenever no swing runs.
void BowFrame(uint8_t* ram, CpuState& cpu, uint32_t weapon) {
    int32_t frame = RS16(ram, PLAYER_SWING_FRAME);
    if (frame == PLAYER_NO_SWING) {
        W16(ram, PLAYER_WEAPON_GAUGE, 0);
        W8(ram, PLAYER_WEAPON_RECOVERY, 0);
        return;
    }
    if (R8(ram, PLAYER_SWING_KIND) != SWING_NORMAL) {
        // Loosed: the release animation plays out.
        frame += BOW_LOOSE_STEP;
        if (frame > SWING_LAST_FRAME) {
            W16(ram, PLAYER_SWING_FRAME, PLAYER_NO_SWING);
            W16(ram, PLAYER_WEAPON_GAUGE, 0);
        } else {
            W16(ram, PLAYER_SWING_FRAME, frame);
        }
        return;
    }
    // Frame 0 is the first call after StartWeaponSwing, the moment to put an arrow on the string.
    if (frame == 0) {
        uint32_t type = weapon == WEAPON_BOW ? EFFECT_TYPE_BOW_ARROW : EFFECT_TYPE_LONGBOW_ARROW;
        if (Player_WearsRing(ram, RING_FIRE_ARROWS)) type += ARROW_TYPE_RING_STEP;
        const uint32_t item = weapon == WEAPON_BOW ? ITEM_BOW_ARROW : ITEM_LONGBOW_ARROW;
        const uint8_t count = Ram_Read8(ram, INVENTORY + item);
        uint32_t arrow = 0;
        // An empty quiver must not be counted down, since the byte would wrap to 255; the draw
        // then runs without an arrow.
        if (count != 0) {
            Ram_Write8(ram, INVENTORY + item, count - 1);
            // The effect pool answers 0 when it is full: the swing goes on unarmed.
            arrow = Core_Call(ram, cpu, SpawnParticleEntity,
                              {ARROW_PARAM, ARROW_FLAGS, type, P + PLAYER_X, 0, P + PLAYER_DRAWN_ANGLES});
            if (arrow != 0) Ram_Write8(ram, arrow + EFFECT_STATE, ARROW_HELD);
        }
        // Stored even when it is 0, so that a draw without an arrow does not steer the one from an
        // earlier swing.
        Ram_Write32(ram, P + PLAYER_NOCKED_ARROW, arrow);
    }
    // Frames before the window count as no draw. From there the strength rises evenly from 0 to
    // GAUGE_FULL, so a frame halfway to SWING_LAST_FRAME gives half.
    const int32_t from = WU16(ram, WEAPON_WINDOW);
    // The clamp holds the bow at full draw for as long as the button is held.
    frame = std::min(frame + WU16(ram, WEAPON_STEP), SWING_LAST_FRAME);
    W16(ram, PLAYER_SWING_FRAME, frame);
    // Has to be read before the gauge is rewritten below, as the draw sound depends on the old
    // value.
    const bool drawnFromZero = R16(ram, PLAYER_WEAPON_GAUGE) == 0;
    if (frame < from) {
        W16(ram, PLAYER_WEAPON_GAUGE, 0);
    } else {
        if (weapon == WEAPON_BOW && drawnFromZero)
            Core_Call(ram, cpu, PlaySoundEffect, {BOW_DRAW_SOUND, BOW_DRAW_VOLUME, BOW_DRAW_VOLUME, 0});
        // The draw strength; a bow whose draw starts at the last frame
        // divided by zero on the console: no strength.
        W16(ram, PLAYER_WEAPON_GAUGE, DivS32NoTrap((frame - from) * GAUGE_FULL, SWING_LAST_FRAME - from));
    }
    const uint32_t arrow = Ram_Read32(ram, P + PLAYER_NOCKED_ARROW);
    if (arrow != 0) {
        // The arrow lies on the string, pointing from the aim vertex to the
        // point.
        Core_StackFrame f(cpu, 32);
        // Both points are sampled after the new frame was stored, so the arrow follows the pose of
        // this call. It is placed at the first, and its direction is the first minus the second.
        const uint32_t tip = f.Base(), tail = f.Base() + 16;
        Core_Call(ram, cpu, GetWeaponPoint, {U32(WS16(ram, WEAPON_POINT_VERTEX)), tip});
        Core_Call(ram, cpu, GetWeaponPoint, {U32(WS16(ram, WEAPON_AIM_VERTEX)), tail});
        for (uint32_t c = 0; c < 12; c += 4) Ram_Write32(ram, arrow + EFFECT_X + c, Ram_Read32(ram, tip + c));
        Core_Call(ram, cpu, AnglesFromVector,
                  {U32(SubWrap(S32(Ram_Read32(ram, tip)), S32(Ram_Read32(ram, tail)))),
                   U32(SubWrap(S32(Ram_Read32(ram, tip + 4)), S32(Ram_Read32(ram, tail + 4)))),
                   U32(SubWrap(S32(Ram_Read32(ram, tip + 8)), S32(Ram_Read32(ram, tail + 8)))),
                   arrow + EFFECT_ROTATION});
    }
    if (!Player_Held(ram, BUTTON_ATTACK)) {
        if (arrow != 0) {
            Ram_Write8(ram, arrow + EFFECT_STATE, ARROW_LOOSED);
            // The velocity is built from the rotation just set above and then scaled by the draw:
            // half a gauge gives half of ARROW_SPEED_MAX, and letting go before the window gives a
            // speed of 0.
            Core_Call(ram, cpu, BuildObjectTransform, {arrow + EFFECT_ROTATION, arrow + EFFECT_VELOCITY});
            Core_Call(ram, cpu, ScaleVector3,
                      {U32(int32_t(R16(ram, PLAYER_WEAPON_GAUGE)) * ARROW_SPEED_MAX / GAUGE_FULL),
                       arrow + EFFECT_VELOCITY});
            Ram_Write16(ram, arrow + EFFECT_LIFE, uint16_t(ARROW_LIFE));
            Ram_Write16(ram, arrow + EFFECT_WORK, uint16_t(Ram_Read32(ram, arrow + EFFECT_Y)));
        }
        // Changing the kind and restarting at frame 0 sends the next call into the release branch,
        // which no longer touches the arrow.
        W8(ram, PLAYER_SWING_KIND, SWING_SPECIAL);
        W16(ram, PLAYER_SWING_FRAME, 0);
    }
}

}  // namespace

// Takes a strength in a0 and a divisor in a1 and returns a0 x 64 / (a1 + 1) + 1, capped at
// GAUGE_FULL. Strength 60 with divisor 31 gives 3840 / 32 + 1 = 121 before the cap; the added 1
// keeps the gauge rising even when the quotient is 0.
void GaugeRefillRate(uint8_t*, CpuState& cpu) {
    // A divisor of 255 is the last a byte holds: the sum never reaches 0.
    const int32_t rate = AddWrap(DivS32NoTrap(MulWrap(S32(cpu[A0]), 64), AddWrap(S32(cpu[A1]), 1)), 1);
    cpu[V0] = U32(std::min(rate, GAUGE_FULL));
}

// Takes the swing kind in a0. The request is dropped without any change while a swing runs, with
// no weapon in hand or under paralysis.
void StartWeaponSwing(uint8_t* ram, CpuState& cpu) {
    const uint32_t kind = cpu[A0] & 0xFF;
    if (RS16(ram, PLAYER_SWING_FRAME) != PLAYER_NO_SWING || R8(ram, PLAYER_WEAPON) == PLAYER_NONE ||
        RS16(ram, PLAYER_PARALYSIS) != 0)
        return;
    W8(ram, PLAYER_SWING_KIND, kind);
    W16(ram, PLAYER_SWING_FRAME, 0);
    if (kind == SWING_NORMAL) {
        W16(ram, PLAYER_HIT_WINDOW, WU16(ram, WEAPON_WINDOW));
        W16(ram, PLAYER_SWING_SOUND_FRAME, WU16(ram, WEAPON_SOUND_FRAME));
    } else {
        W16(ram, PLAYER_HIT_WINDOW, WU16(ram, WEAPON_SPECIAL_WINDOW));
        W16(ram, PLAYER_SWING_SOUND_FRAME, WU16(ram, WEAPON_SPECIAL_SOUND_FRAME));
    }
    // The gauge must be copied before it is emptied below, since the hit power is worked out from
    // the copy.
    const uint32_t gauge = R16(ram, PLAYER_WEAPON_GAUGE);
    W16(ram, PLAYER_GAUGE_AT_SWING, int32_t(gauge));
    // A power swing needs both gauges full. The magic gauge is left as it is here;
    // CheckHasWeaponMagic empties it once a spell is paid for.
    if (gauge == GAUGE_FULL && R16(ram, PLAYER_MAGIC_GAUGE) == GAUGE_FULL) {
        W8(ram, PLAYER_POWER_SWING, 1);
        W8(ram, PLAYER_WEAPON_MAGIC_CHARGES, WU8(ram, WEAPON_MAGIC_CHARGES));
    } else {
        W8(ram, PLAYER_POWER_SWING, 0);
    }
    W16(ram, PLAYER_WEAPON_GAUGE, 0);
    W8(ram, PLAYER_SWING_START_BYTE, 0);
}

void UpdateWeaponAttack(uint8_t* ram, CpuState& cpu) {
    const uint32_t weapon = R8(ram, PLAYER_WEAPON);
    if (weapon == PLAYER_NONE) return;
    if (weapon == WEAPON_BOW || weapon == WEAPON_LONGBOW)
        BowFrame(ram, cpu, weapon);
    else
        MeleeFrame(ram, cpu);
}

// Takes a vertex number in a0 and an output address in a1, and writes three words of world
// position for that vertex in the current swing pose. Both arguments are copied at once because
// the calls below pass theirs through the same registers.
void GetWeaponPoint(uint8_t* ram, CpuState& cpu) {
    const uint32_t vertex = cpu[A0], out = cpu[A1];
    Core_StackFrame frame(cpu, 32);
    const uint32_t angles = frame.Base(), v = frame.Base() + 8, turned = frame.Base() + 16;
    // The signs differ by axis: the weapon's view angles are subtracted for the first two and
    // added for the third, while its view offset is subtracted in x and z and added in y.
    Ram_Write16(ram, angles, uint16_t(RS16(ram, PLAYER_DRAWN_ANGLES) - WS16(ram, WEAPON_VIEW_ANGLES)));
    Ram_Write16(ram, angles + 2, uint16_t(RS16(ram, PLAYER_DRAWN_ANGLES + 2) - WS16(ram, WEAPON_VIEW_ANGLES + 2)));
    Ram_Write16(ram, angles + 4, uint16_t(RS16(ram, PLAYER_DRAWN_ANGLES + 4) + WS16(ram, WEAPON_VIEW_ANGLES + 4)));
    Core_Call(ram, cpu, GetAnimatedVertex,
              {WEAPON_PACK_SLOT, R8(ram, PLAYER_SWING_KIND), R16(ram, PLAYER_SWING_FRAME), vertex, v});
    Ram_Write16(ram, v, uint16_t(S16(Ram_Read16(ram, v)) - WS16(ram, WEAPON_VIEW_OFFSET)));
    Ram_Write16(ram, v + 2, uint16_t(S16(Ram_Read16(ram, v + 2)) + WS16(ram, WEAPON_VIEW_OFFSET + 2)));
    Ram_Write16(ram, v + 4, uint16_t(S16(Ram_Read16(ram, v + 4)) - WS16(ram, WEAPON_VIEW_OFFSET + 4)));
    Core_Call(ram, cpu, RotateVectorByAngles, {angles, v, turned});
    // Height grows downward, so the eye is PLAYER_EYE_HEIGHT subtracted from the feet, with the
    // drop and the squash bringing it lower.
    const int32_t eye = RS16(ram, PLAYER_EYE_DROP) + RS16(ram, PLAYER_SQUASH) - PLAYER_EYE_HEIGHT;
    const int32_t base[3] = {RS32(ram, PLAYER_X), AddWrap(RS32(ram, PLAYER_Y), eye), RS32(ram, PLAYER_Z)};
    for (uint32_t c = 0; c < 3; ++c)
        Ram_Write32(ram, out + 4 * c, U32(AddWrap(base[c], S32(Ram_Read32(ram, turned + 4 * c)))));
}

// Casts the spell in a0 as well as checking for it. a1 says whether this call pays, and a2 is a
// parameter that only spells 39 and 40 use.
void CheckHasWeaponMagic(uint8_t* ram, CpuState& cpu) {
    const uint32_t spell = cpu[A0] & 0xFF, pays = cpu[A1];
    const int32_t param = S32(cpu[A2]);
    // The console took any id: one past the table read the effect pool as
    // a spell record.
    if (spell >= SPELL_COUNT) return;
    const uint32_t record = SpellRecordAddr(spell);
    const int32_t cost = int32_t(Ram_Read16(ram, record + SPELL_MP_COST));
    // The MP must cover the cost even when this call does not pay, and a failed check leaves the
    // last spell unchanged.
    if (int32_t(R16(ram, PLAYER_MP)) < cost) return;
    Ram_Write32(ram, P + PLAYER_LAST_SPELL, record);
    if (pays != 0) {
        W16(ram, PLAYER_MAGIC_GAUGE, 0);
        W16(ram, PLAYER_MP, int32_t(R16(ram, PLAYER_MP)) - cost);
    }
    switch (spell) {
        case 38:
            // Six at once, on a ring round the view axis.
            for (int32_t angle : {0, 684, 1368, 2052, 2736, 3420}) {
                LaunchOnRing(ram, angle, 400);
                SpawnSpell(ram, cpu, spell);
            }
            break;
        case 39:
            // The parameter picks a byte of the vertex table with no bounds test here, so the
            // caller's window index or charge count has to fit the table.
            SpawnFromWeaponPoint(ram, cpu, spell, Ram_Read8(ram, SPELL_39_VERTICES + U32(param)));
            break;
        case 40:
            // Each count of the parameter turns the launch point by 512, an eighth of a circle, so
            // successive casts walk round the ring.
            LaunchOnRing(ram, MulWrap(param, 512), 600);
            SpawnSpell(ram, cpu, spell);
            break;
        case 49:
        case 50:
            SpawnFromWeaponPoint(ram, cpu, spell, 0);
            break;
        default:
            W16(ram, PLAYER_SPELL_LAUNCH, 200);
            W16(ram, PLAYER_SPELL_LAUNCH + 2, 200);
            W16(ram, PLAYER_SPELL_LAUNCH + 4, 400);
            SpawnSpell(ram, cpu, spell);
            break;
    }
}

// The routines outside the unnamed namespace are bound to console addresses here; the helpers
// above are reached only by direct calls.
DM_ROUTINES(
    DM_ROUTINE(0x800262C0, GaugeRefillRate),
    DM_ROUTINE(0x800281CC, StartWeaponSwing),
    DM_ROUTINE(0x80028D54, GetWeaponPoint),
    DM_ROUTINE(0x80028EC0, CheckHasWeaponMagic),
    DM_ROUTINE(0x80029088, UpdateWeaponAttack));
