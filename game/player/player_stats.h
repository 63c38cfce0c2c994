// The player's derived fighting values (effective STR and MAG, the eight
// attack and nine defence values), rebuilt from scratch from the base values,
// the weapon, the equipment, the rings, the buffs and the weakness; the
// equipment routines; growth of STR and MAG by use; levelling by experience.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

// The first-person weapon model: read from archive 5, file 49 + weapon id,
// into the buffer that lies between the end of the level table and the
// database's effect models.
constexpr uint32_t WEAPON_MODEL_BUFFER = 0x80079644;
constexpr uint32_t WEAPON_MODEL_BUFFER_SIZE = 0x80088E44 - WEAPON_MODEL_BUFFER;  // 63488
constexpr uint32_t WEAPON_MODEL_ARCHIVE = 5;
constexpr uint32_t WEAPON_MODEL_FIRST_FILE = 49;

// Limits of the character values.
constexpr int32_t STAT_MAX = 999;
constexpr int32_t EXP_MAX = 999999;
constexpr uint32_t LEVEL_MAX = 255;
constexpr uint32_t USES_PER_GROWTH = 100;

// HUD messages of this module.
constexpr uint32_t HUD_LEVEL_UP = 0;
constexpr uint32_t HUD_STR_UP = 31;
constexpr uint32_t HUD_MAG_UP = 32;

void AddItemDefence(uint8_t* ram, CpuState& cpu);     // a0 item id
void RecalcPlayerStats(uint8_t* ram, CpuState& cpu);
void GrowStrength(uint8_t* ram, CpuState& cpu);
void GrowMagic(uint8_t* ram, CpuState& cpu);
void GainExperience(uint8_t* ram, CpuState& cpu);     // a0 amount (s16)
void EquipItem(uint8_t* ram, CpuState& cpu);          // a0 item id (255 empty), a1 slot 0..6
void EquipWeapon(uint8_t* ram, CpuState& cpu);        // a0 weapon id (255 none)
void HasSpecialMoveStats(uint8_t* ram, CpuState& cpu);  // v0 1 when STR and MAG are both 60 or more

// The equipment byte (0..6) that an EquipItem slot stores to.
uint32_t Player_EquipmentByteOfSlot(uint32_t slot);
// The ItemRecord address of an equipment id, 0 for an empty byte or an id
// the database has no equipment record for.
uint32_t Player_ItemRecordOf(uint32_t id);
