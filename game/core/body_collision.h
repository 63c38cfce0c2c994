// Footprints and moving-body collision. Each body stamps a footprint on the
// grid cells its circle covers (bits 2-7 of byte +2 of a cell's lower layer,
// 4 per body), so that the body-against-body tests only run on occupied
// cells; MoveWithCollision combines the map query with the enemy, object and
// player tests its mask asks for, and GetContactBody describes what it hit.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

// Collision mask bits of MoveWithCollision.
constexpr uint32_t COLLIDE_MAP = 0x01;
constexpr uint32_t COLLIDE_BLOCKING_LAYER = 0x02;  // with COLLIDE_MAP
constexpr uint32_t COLLIDE_ENEMIES = 0x10;         // active, not dying
constexpr uint32_t COLLIDE_OBJECTS = 0x20;
constexpr uint32_t COLLIDE_ANY_ENEMIES = 0x40;     // dying ones too; only without 0x10
constexpr uint32_t COLLIDE_PLAYER = 0x80;

// Contact flags above the map's bits 0-3.
constexpr uint32_t CONTACT_ENEMY = 0x10;
constexpr uint32_t CONTACT_OBJECT = 0x20;
constexpr uint32_t CONTACT_PLAYER = 0x80;

void MarkFootprint(uint8_t* ram, CpuState& cpu);
void MoveWithCollision(uint8_t* ram, CpuState& cpu);
void GetContactBody(uint8_t* ram, CpuState& cpu);
