// Enemy records: the current-enemy context the per-frame code works through,
// the relocation of the loaded types' action offsets, the clear of all slots
// and the search of the dynamic pool. The record layouts are in enemy.h.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

void SetCurrentEnemy(uint8_t* ram, CpuState& cpu);     // a0 slot address or 0
void RelocateEnemyTypes(uint8_t* ram, CpuState& cpu);  // no arguments
void ClearEnemies(uint8_t* ram, CpuState& cpu);        // no arguments
void FindFreeEnemySlot(uint8_t* ram, CpuState& cpu);   // v0 slot of 190-199 with kind 255, or 0

// Host helpers shared by the enemy modules and map loading.
// The relocation itself: the action words of the types up to the end of the
// list become console addresses inside EnemyTypeData (-1, and offsets that
// do not lie inside it, become 0, which ends the action list).
void Enemy_RelocateTypes(uint8_t* ram);
// True when type t is one of the loaded list (below 40 and not at or past
// the record whose byte +0 ends it): only those have relocated actions.
bool Enemy_TypeIsLoaded(const uint8_t* ram, uint32_t t);
// The parent slot of an attached enemy by its link word, 0 when the link
// names no slot.
uint32_t Enemy_LinkedSlot(const uint8_t* ram, uint32_t slot);
