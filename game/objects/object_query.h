// What objects do to the map grid and what other code asks about objects.
// Footprint tables (rows of cell offsets turned by an object's heading, each
// with new collision codes and tile models for the two layers) and map
// blocks (a rectangle of template cells copied onto a destination in
// quarter turns) let doors and mechanisms change their cells; the queries
// find the object in the player's reach, the solid object a moving body
// touches, whether the player stands in a cell rectangle, and where a vertex
// of an object's animated model lies in the world.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

void ApplyFootprintTable(uint8_t* ram, CpuState& cpu);  // a0 layer byte, a1 x, a2 z, a3 heading; sp+16 table, +20 variant, +24 light
void CopyMapBlock(uint8_t* ram, CpuState& cpu);         // a0 layer mask, a1 source x, a2 source z, a3 destination x; sp+16 destination z, +20 width, +24 depth, +28 heading, +32 copy mask
void FindObjectInReach(uint8_t* ram, CpuState& cpu);    // a0 first index, a1 point, a2 radius, a3 height; sp+16 facing, +20 tolerance; v0 index or -1
void FindCollidingObject(uint8_t* ram, CpuState& cpu);  // a0 x, a1 y, a2 z, a3 radius; sp+16 height; v0 index or -1
void IsPlayerInArea(uint8_t* ram, CpuState& cpu);       // a0 cell x, a1 cell z, a2 width, a3 depth; sp+16 height or 0x8000; v0 1 or 0
void GetObjectAttachPoint(uint8_t* ram, CpuState& cpu); // a0 object address, a1 vertex, a2 result (3 x s32)

// Footprint tables: rows of 10 bytes, the variant's four bytes at
// 4 x variant (own and other layer's collision code, 254 = leave; own and
// other layer's tile model, 255 = leave), the signed cell offsets dx, dz at
// +8 and +9; a row whose first byte is 255 ends the table. They are data of
// the executable: the class-2 doors' table and the class-84 panels' rows.
constexpr uint32_t FOOTPRINT_ROW_SIZE = 10;
constexpr uint32_t FOOTPRINT_ROW_DX = 8;
constexpr uint32_t FOOTPRINT_ROW_DZ = 9;
constexpr uint8_t FOOTPRINT_END = 255;
constexpr uint8_t FOOTPRINT_KEEP_SHAPE = 254;
constexpr uint8_t FOOTPRINT_KEEP_MODEL = 255;
constexpr uint8_t FOOTPRINT_KEEP_LIGHT = 255;
constexpr uint32_t DOOR_FOOTPRINT_TABLE = 0x8006F3B0;
constexpr uint32_t PANEL_FOOTPRINT_TABLES = 0x8006F2C0;  // + 30 x row
constexpr uint32_t PANEL_FOOTPRINT_TABLE_SIZE = 30;

// Bits of CopyMapBlock's copy mask (the bytes of a layer it copies).
constexpr uint32_t BLOCK_COPY_MODEL = 0x01;
constexpr uint32_t BLOCK_COPY_HEIGHT = 0x02;
constexpr uint32_t BLOCK_COPY_ROTATION = 0x04;  // the turn added, the footprint count kept
constexpr uint32_t BLOCK_COPY_SHAPE = 0x08;
constexpr uint32_t BLOCK_COPY_LIGHT = 0x10;     // bits 0-5 of the light byte
constexpr uint32_t BLOCK_COPY_BIT6 = 0x20;
constexpr uint32_t BLOCK_COPY_BIT7 = 0x40;
constexpr uint32_t BLOCK_COPY_DOOR = 45;        // model, rotation, shape, bit 6: what every caller copies
constexpr uint32_t BLOCK_WIDTH_NONE = 255;

// IsPlayerInArea's reference height that leaves the height out.
constexpr uint32_t AREA_ANY_HEIGHT = 0x8000;

// Host helpers for the grid writes of the object routines: a cell of the
// 80 x 80 grid, or none. Map data and positions may name cells off the
// grid; such cells read 0 and take no writes.
bool Object_GridCellInside(int64_t tx, int64_t tz);
// The address of the layer half (0 lower, 5 upper) of cell (tx, tz), or 0
// when the cell lies off the grid.
uint32_t Object_GridLayer(int64_t tx, int64_t tz, uint32_t layerOffset);
// The layer half the object's layer byte names: the lower one for 1, the
// upper one for every other value.
uint32_t Object_LayerOffset(uint8_t layerByte);
