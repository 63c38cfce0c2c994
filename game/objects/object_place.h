// Building a map's objects 0-349 from its placement records: the common
// set-up from the record and the object's type, the solid objects'
// footprints, and the set-up of the type's kind (a behaviour class, a door's
// shut shape in the grid, a hidden object's stand-in tile) or, for kinds
// without one, the map module's OnObjectPlaced hook.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

void Map_InitializeObjects(uint8_t* ram, CpuState& cpu);  // a0 address of the first ObjectPlacement
// Map_InitializeObjects over placements of which `size` bytes are the map's:
// a record past them leaves its object free. The map loader gives the bytes
// up to its contents file's end.
void Objects_PlaceRecords(uint8_t* ram, CpuState& cpu, uint32_t placements, uint32_t size);

// ObjectPlacement: 24-byte records, one per object 0-349.
constexpr uint32_t OBJECT_PLACEMENT_SIZE = 24;
constexpr uint32_t PLACEMENT_LAYER = 0;    // u8
constexpr uint32_t PLACEMENT_CELL_Z = 1;   // u8
constexpr uint32_t PLACEMENT_CELL_X = 2;   // u8
constexpr uint32_t PLACEMENT_TYPE = 4;     // u16, 0xFFFF none
constexpr uint32_t PLACEMENT_ANGLE = 6;    // u16; the heading is its negation
constexpr uint32_t PLACEMENT_Z_OFFSET = 8; // s16 within the cell (kind 224: target cell z)
constexpr uint32_t PLACEMENT_X_OFFSET = 10;  // s16 (kind 224: target cell x, 255 none)
constexpr uint32_t PLACEMENT_HEIGHT = 12;  // s16 above the floor (kind 224: target floor height)
constexpr uint32_t PLACEMENT_PARAMS = 16;  // 8 bytes: the object's parameters 0-7
constexpr uint16_t PLACEMENT_TYPE_NONE = 0xFFFF;
