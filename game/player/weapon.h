// The first-person weapon: a swing is a frame counter run from 0 to 4095
// over the weapon's animation, with hit windows in which the weapon's reach
// is probed for enemies; its power is the weapon gauge that filled up
// before it began. A swing begun with both gauges full is a power swing,
// which may release the weapon's magic. The bows (weapons 16 and 17) are
// drawn while the attack button is held and loose an arrow when it is
// released. Also the gauge refill while idle and the weapon's point in the
// world.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

void StartWeaponSwing(uint8_t* ram, CpuState& cpu);     // a0 swing kind: 0 normal, 1 special move
void UpdateWeaponAttack(uint8_t* ram, CpuState& cpu);
void GetWeaponPoint(uint8_t* ram, CpuState& cpu);       // a0 model vertex, a1 &s32 x, y, z
void CheckHasWeaponMagic(uint8_t* ram, CpuState& cpu);  // a0 spell, a1 1 when it pays, a2 charges or window
void GaugeRefillRate(uint8_t* ram, CpuState& cpu);      // a0 statistic, a1 divisor; v0 refill

constexpr int32_t GAUGE_FULL = 5000;
constexpr int32_t SWING_LAST_FRAME = 4095;
// A frame past every window and sound.
constexpr int16_t SWING_NONE_LEFT = 5000;
// The swing kinds (the weapon pack's animations).
constexpr uint8_t SWING_NORMAL = 0, SWING_SPECIAL = 1;
// The bows, their arrows and the arrows' effect types (17 more with the
// ring of fire arrows).
constexpr uint8_t WEAPON_BOW = 16, WEAPON_LONGBOW = 17;
constexpr uint8_t ITEM_BOW_ARROW = 117, ITEM_LONGBOW_ARROW = 118;
constexpr uint8_t EFFECT_TYPE_BOW_ARROW = 31, EFFECT_TYPE_LONGBOW_ARROW = 30;
constexpr uint8_t RING_FIRE_ARROWS = 59;
constexpr uint8_t ARROW_TYPE_RING_STEP = 17;
// The weapon whose special move guards, and the ring that doubles its
// refill; the item in equipment byte 3 that halves every refill.
constexpr uint8_t WEAPON_GUARDING = 13;
constexpr uint8_t RING_GUARD_REFILL = 57;
constexpr uint8_t ITEM_SLOW_REFILL = 44;
// An arrow on the string is held by its effect state.
constexpr uint8_t ARROW_HELD = 99, ARROW_LOOSED = 0;
constexpr int32_t ARROW_SPEED_MAX = 900;
constexpr int16_t ARROW_LIFE = 50;
constexpr int32_t BOW_LOOSE_STEP = 400;
// The reach probe: from 800 above the feet, a body of radius 400 and
// height 600; the final window's hit point is 1000 above the feet.
constexpr int32_t PROBE_LIFT = 800, PROBE_RADIUS = 400, PROBE_HEIGHT = 600, HIT_POINT_LIFT = 1000;
constexpr int PROBE_STEPS = 4;
// The recovery after the final window.
constexpr uint8_t SWING_RECOVERY = 10;
