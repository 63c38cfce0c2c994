// Spells: the cast (its refusals, the MP, the emptied magic gauge and the
// shot sequencer it arms), the effects each spell id creates in the effect
// pool, and the aim from the player's eye at the enemy in front. The magic
// and quick buttons and the menu's magic page cast; the weapon magics and
// the equipment item that throws a spell call the spawn directly.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

void TryCastMagic(uint8_t* ram, CpuState& cpu);          // a0 spell id; a refusal changes nothing
void SpawnMagicProjectile(uint8_t* ram, CpuState& cpu);  // a0 spell id, a1 launch position (spells 39, 49, 50)
// a0 speed, a1 output position (three s32) or 0, a2 output velocity (three
// s16) or 0, a3 word that receives the target's distance. v0 the targeted
// EnemySlot or 0.
void AimPlayerSpell(uint8_t* ram, CpuState& cpu);

// SpellTarget: the EnemySlot the last aimed spell picked, 0 none.
constexpr uint32_t SPELL_TARGET = 0x801779D0;

// Tables of the game executable: the four launch offsets of spell 13's
// shots (three s16 and a spare halfword each), and the five of spells 42
// and 43 (three s16, then the effect type byte of the satellites).
constexpr uint32_t SPELL13_LAUNCH_TABLE = 0x8006E200;
constexpr uint32_t SPELL13_LAUNCH_COUNT = 4;
constexpr uint32_t SPELL42_LAUNCH_TABLE = 0x8006E1D8;
constexpr uint32_t SPELL42_LAUNCH_COUNT = 5;
constexpr uint32_t SPELL_LAUNCH_ENTRY_SIZE = 8;
constexpr uint32_t SPELL42_ENTRY_TYPE = 6;

// The magic gauge a cast needs, the launch offset every cast starts from and
// the frames the light and the defence buffs run.
constexpr uint16_t SPELL_GAUGE_FULL = 5000;
constexpr int16_t SPELL_LAUNCH_X = -200, SPELL_LAUNCH_Y = 200, SPELL_LAUNCH_Z = 400;
constexpr int16_t SPELL_BUFF_FRAMES = 900;
constexpr uint8_t SPELL_NOT_FIRING = 255;
// Every effect a spell makes is spawned with this parameter.
constexpr uint32_t SPELL_EFFECT_PARAM = 10;
// Effect flags: hurts enemies, comes from the player; 0x13 also hurts the
// player; 0x10 only marks the player's own.
constexpr uint32_t SPELL_EFFECT_FLAGS = 0x12;
constexpr uint32_t SPELL_EFFECT_FLAGS_SELF = 0x13;
constexpr uint32_t SPELL_EFFECT_FLAGS_AURA = 0x10;
// The enemy action an aimed-at enemy starts.
constexpr uint8_t ENEMY_ACT_AIMED_AT = 130;
// The aim's search for a target.
constexpr int32_t SPELL_TARGET_RANGE = 22000;
constexpr int32_t SPELL_TARGET_YAW_DEVIATION = 512;
constexpr int32_t SPELL_TARGET_PITCH_DEVIATION = 512;
