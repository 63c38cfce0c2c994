// The map grid (80 x 80 tiles of 2048 units, two floor layers per tile), the
// tiles' collision programs and the result block every collision query
// leaves behind. Coordinates: x and z 0..0x27FFF across the map, y negative
// upward; a height byte h stands for y = -h x 128.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

// MapGrid: 80 x 80 MapCell records of 10 bytes, row-major by z. A cell holds
// two 5-byte layers, the lower at +0 and the upper at +5.
constexpr uint32_t MAP_GRID = 0x801CBD74;
constexpr uint32_t MAP_GRID_TILES = 80;
constexpr uint32_t MAP_CELL_SIZE = 10;
constexpr uint32_t MAP_ROW_SIZE = MAP_GRID_TILES * MAP_CELL_SIZE;  // 800
constexpr uint32_t MAP_GRID_SIZE = MAP_GRID_TILES * MAP_ROW_SIZE;  // 64000
constexpr uint32_t MAP_LOWER_LAYER = 0;
constexpr uint32_t MAP_UPPER_LAYER = 5;
constexpr int32_t MAP_TILE_SHIFT = 11;  // 2048 units per tile
constexpr int32_t MAP_COORD_MAX = 0x27FFF;

// Layer record members.
constexpr uint32_t LAYER_MODEL = 0;   // tile model, drawn when below 240
constexpr uint32_t LAYER_HEIGHT = 1;  // floor height h: base floor y = -h x 128
constexpr uint32_t LAYER_FLAGS = 2;   // bits 0-1 rotation, bits 2-7 footprint count (steps of 4)
constexpr uint32_t LAYER_SHAPE = 3;   // collision-shape code
constexpr uint32_t LAYER_LIGHT = 4;   // bits 0-5 light record; bit 6 blocks under mask 2
constexpr uint8_t LAYER_ROTATION_MASK = 0x03;
constexpr uint8_t LAYER_FOOTPRINT_MASK = 0xFC;
constexpr uint8_t LAYER_BLOCKS_BIT = 0x40;

// The cell that positions off the map use (game data, base floor 0).
constexpr uint32_t MAP_DUMMY_CELL = 0x8006E22C;

// The collision-shape table: u16 offsets by shape code, relative to the
// table, each to a program {s16 scale (4096 = 1.0, on the body radius),
// s16 count, count operations of a u16 opcode and its s16 operands}.
constexpr uint32_t COLLISION_PROGRAM = 0x801DBD74;
constexpr uint32_t COLLISION_PROGRAM_SIZE = 6144;

// Collision program opcodes.
enum CollisionOpcode : uint16_t {
    COP_FLAT_FLOOR = 16,        // d
    COP_SLAB = 17,              // a, b
    COP_SURFACE = 24,           // a
    COP_MARK = 25,              // a
    COP_WALL = 32,              // w, lo, hi, R
    COP_INNER_CORNER = 33,      // w, lo, hi, R
    COP_OUTER_CORNER = 34,      // w, lo, hi, R
    COP_DIAGONAL_CORNER = 35,   // w, lo, hi, R
    COP_STAIRS = 48,            // top, u1, u2, R, step, depth
    COP_OPENING = 49,           // b1, b2, floor, lintel, R
    COP_DIAGONAL_STAIRS = 50,   // top, d1, d2, R, step, depth
    COP_SWITCH_LAYER = 64,      // none
};

// Height word of a body (Map_CalculatePhysics' fifth argument): bits 0-27
// the height, bit 31 surfaces act as a floor, bit 30 as a ceiling.
constexpr uint32_t BODY_HEIGHT_MASK = 0x0FFFFFFF;
constexpr uint32_t BODY_SURFACE_FLOOR = 0x80000000;
constexpr uint32_t BODY_SURFACE_CEILING = 0x40000000;

// Contact flags of a collision program.
constexpr uint32_t CONTACT_WALL = 0x01;
constexpr uint32_t CONTACT_DIAGONAL = 0x02;
constexpr uint32_t CONTACT_CLIMB = 0x04;  // a floor above the feet
constexpr uint32_t CONTACT_HEAD = 0x08;   // the top inside a slab or block, or above a ceiling

// CollisionResult: the last query's words.
constexpr uint32_t COLLISION_CELL = 0x801DD574;          // u32 address of the cell used
constexpr uint32_t COLLISION_LAYER_RECORD = 0x801DD578;  // u32 cell + layer offset
constexpr uint32_t COLLISION_LAYER_OFFSET = 0x801DD57E;  // s16: 0 lower, 5 upper
constexpr uint32_t COLLISION_BASE_FLOOR = 0x801DD580;    // s32 base floor y of the layer
constexpr uint32_t COLLISION_FLOOR = 0x801DD584;         // s32 floor y under the body
constexpr uint32_t COLLISION_CEILING = 0x801DD588;       // s32 ceiling y over the body
constexpr uint32_t COLLISION_SURFACE = 0x801DD58C;       // s32 last surface level
constexpr uint32_t COLLISION_MARK = 0x801DD590;          // s32 last mark level
// The moving-body collision's contact words.
constexpr uint32_t COLLISION_CONTACT_FLAGS = 0x801DD594;  // u32
constexpr uint32_t COLLISION_ENEMY = 0x801DD598;          // s32 enemy index, -1 none
constexpr uint32_t COLLISION_OBJECT = 0x801DD59C;         // s32 object index, -1 none
constexpr uint32_t CONTACT_BODY_X = 0x801DD5A4;
constexpr uint32_t CONTACT_BODY_Y = 0x801DD5A8;
constexpr uint32_t CONTACT_BODY_Z = 0x801DD5AC;
constexpr uint32_t CONTACT_BODY_W = 0x801DD5B0;       // the word after the body's position
constexpr uint32_t CONTACT_BODY_RADIUS = 0x801DD5B4;  // s16
constexpr uint32_t CONTACT_BODY_HEIGHT = 0x801DD5B6;  // s16

constexpr int32_t COLLISION_NO_FLOOR = 100000;
constexpr int32_t COLLISION_CEILING_CLEAR = -40000;  // below the base floor: no ceiling
constexpr int32_t COLLISION_STOOD_ON_SLAB = -100000;

inline uint32_t MapCellAddr(uint32_t tx, uint32_t tz) { return MAP_GRID + tz * MAP_ROW_SIZE + tx * MAP_CELL_SIZE; }
inline bool MapCoordInside(int32_t v) { return v >= 0 && v <= MAP_COORD_MAX; }
// The cell under (x, z), or the dummy cell off the map.
inline uint32_t MapCellAt(int32_t x, int32_t z) {
    if (!MapCoordInside(x) || !MapCoordInside(z)) return MAP_DUMMY_CELL;
    return MapCellAddr(uint32_t(x >> MAP_TILE_SHIFT), uint32_t(z >> MAP_TILE_SHIFT));
}

void MapFloorHeight(uint8_t* ram, CpuState& cpu);
void Map_CalculatePhysics(uint8_t* ram, CpuState& cpu);
void MapCollide(uint8_t* ram, CpuState& cpu);
void MapFloorHeightOnLayer(uint8_t* ram, CpuState& cpu);
void MapCollideBody(uint8_t* ram, CpuState& cpu);
