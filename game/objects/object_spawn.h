// Objects made while the game runs, both when an enemy dies: the item it
// drops (type id = item id; it falls and settles as a pick-up) and a coin
// drop (type 70 carrying the amount). Each takes a slot of its pool of ten,
// the oldest drop giving way when the pool is full.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

void SpawnProjectile(uint8_t* ram, CpuState& cpu);    // a0 pool (low byte: not 0 drops, 0 the other pool), a1 item id, a2 position, a3 height offset
void SpawnEffectObject(uint8_t* ram, CpuState& cpu);  // a0 amount, a1 position, a2 height offset

constexpr uint16_t OBJECT_TYPE_COIN_DROP = 70;
constexpr uint16_t ITEM_RESTS_ON_SIDE = 103;  // a bouncing item that comes to rest at angle 1024
constexpr int32_t COIN_DROP_DISTANCE = 600;   // coins land this far from the given point
constexpr int16_t COIN_THROW_SPEED = -120;    // upward
