// The map objects' own small routines: resetting a record to its rest
// values, taking a slot of a spawn pool (the oldest by serial when the pool
// is full), freeing the whole table, giving an idle object a class, and an
// object's positional sound. The records and pools are in world_object.h.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

void ResetObject(uint8_t* ram, CpuState& cpu);           // a0 object address
void TakeObjectSlot(uint8_t* ram, CpuState& cpu);        // a0 first index, a1 count, a2 serial or -1; v0 address or 0
void ClearObjects(uint8_t* ram, CpuState& cpu);          // no arguments
void SetObjectClassIfNone(uint8_t* ram, CpuState& cpu);  // a0 object address, a1 class
void PlayObjectSound(uint8_t* ram, CpuState& cpu);       // a0 object address, a1 sound id; v0 as PlaySoundEffectNear

// The volume objects play their sounds at.
constexpr uint32_t OBJECT_SOUND_VOLUME = 120;
