/*
 * Answers where a body stands on the map's tiles and what it touches there, in two steps joined by
 * the result block in RAM. The first step picks a cell and one of its two layers and stores them
 * with the layer's base floor. The second reads those words back, runs the layer's shape program
 * against the body, stores floor, ceiling, surface and mark, and returns contact flags. A layer
 * choice must therefore precede the second step, and Map_CalculatePhysics by itself works on
 * whatever choice was left last. Smaller y is higher throughout, so "less than" reads as "above".
 */
#include "game/core/map_grid.h"

#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/routine_list.h"

namespace {

// The BREAK of the zero-divisor check of the two stairs divisions.
constexpr uint32_t STAIRS_DIVIDE_BREAK = 0x8002DC0C;

int32_t S16At(const uint8_t* ram, uint32_t a) { return int16_t(Ram_Read16(ram, a)); }
int32_t Arg(const CpuState& cpu, size_t reg) { return S32(cpu[reg]); }

// Height byte 3 gives -384.
int32_t BaseFloorOf(const uint8_t* ram, uint32_t layer) {
    return MulWrap(int32_t(Ram_Read8(ram, layer + LAYER_HEIGHT)), -128);
}

// The layer of the cell that a body at height y stands in, and its base
// floor, into the result block.
int32_t ChooseLayer(uint8_t* ram, uint32_t cell, int32_t y) {
    // The height level of y: any y of 128 or more wraps above every floor.
    const uint32_t level = uint16_t(U32(NegWrap(Sra(y, 7))));
    // A part level counts as a whole one, because the shift rounds down before the negation: y =
    // -300 becomes -3 and then level 3, which already reaches a floor at -384.
    const uint32_t lower = Ram_Read8(ram, cell + MAP_LOWER_LAYER + LAYER_HEIGHT);
    const uint32_t upper = Ram_Read8(ram, cell + MAP_UPPER_LAYER + LAYER_HEIGHT);
    bool useUpper;
    // The higher layer wins once the level reaches it, and a layer of height 0 gives way to the
    // other whatever the level. With lower 2 and upper 6, y = -300 (level 3) takes the lower layer
    // at -256 and y = -700 (level 6) the upper at -768.
    if (upper >= lower) useUpper = level >= upper || lower == 0;
    else useUpper = !(level >= lower || upper == 0);
    const uint32_t offset = useUpper ? MAP_UPPER_LAYER : MAP_LOWER_LAYER;
    const int32_t base = BaseFloorOf(ram, cell + offset);
    // CalculatePhysics takes its cell, layer and base floor from these three words.
    Ram_Write32(ram, COLLISION_CELL, cell);
    Ram_Write16(ram, COLLISION_LAYER_OFFSET, uint16_t(offset));
    Ram_Write32(ram, COLLISION_BASE_FLOOR, U32(base));
    return base;
}

// Positions off the map stand on the dummy cell's lower layer at base 0.
int32_t UseDummyCell(uint8_t* ram, uint32_t offset) {
    Ram_Write32(ram, COLLISION_CELL, MAP_DUMMY_CELL);
    // The offset is the caller's, and it decides which of the dummy cell's two programs runs.
    Ram_Write16(ram, COLLISION_LAYER_OFFSET, uint16_t(offset));
    Ram_Write32(ram, COLLISION_BASE_FLOOR, 0);
    return 0;
}

int32_t FloorHeight(uint8_t* ram, int32_t x, int32_t y, int32_t z) {
    if (!MapCoordInside(x) || !MapCoordInside(z)) return UseDummyCell(ram, MAP_LOWER_LAYER);
    return ChooseLayer(ram, MapCellAt(x, z), y);
}

// Operand counts by opcode; an opcode outside the table has none.
int OperandCount(uint32_t opcode) {
    // The interpreter steps over operands by these counts, so a wrong one would make it read
    // operands as opcodes for the rest of the program. A new opcode needs its count here as well
    // as its case in RunProgram.
    switch (opcode) {
        case COP_FLAT_FLOOR: case COP_SURFACE: case COP_MARK: return 1;
        case COP_SLAB: return 2;
        case COP_WALL: case COP_INNER_CORNER: case COP_OUTER_CORNER: case COP_DIAGONAL_CORNER: return 4;
        case COP_OPENING: return 5;
        case COP_STAIRS: case COP_DIAGONAL_STAIRS: return 6;
        default: return 0;
    }
}

// Working state of one query. It outlives a layer switch, so the second program adds to the floor,
// ceiling and flags the first one found.
struct Physics {
    int32_t y, top, base, r;
    uint32_t heightWord;
    int32_t floor = COLLISION_NO_FLOOR, ceiling, surface = COLLISION_NO_FLOOR, mark = COLLISION_NO_FLOOR;
    uint32_t flags = 0;
    // Set when a surface above the feet became the floor; later flat floors are then ignored.
    bool floorTaken = false;
    uint32_t rotation;  // bits 0-1 of the layer record's byte +2
    // Tile-local values, worked out once: u and v of each of the 4 frames.
    int32_t u[4], v[4];

    // Keeps the highest floor despite the name: with floor -256, a candidate of -384 replaces it.
    void LowerFloorTo(int32_t c) {
        if (c < floor) floor = c;
    }
    void Candidate(int32_t c) {
        if (c < floor) {
            floor = c;
            if (c < y) flags |= CONTACT_CLIMB;
        }
    }
};

// Program address of a layer's shape; the scale and count words head it.
uint32_t ProgramOf(const uint8_t* ram, uint32_t layer) {
    const uint32_t code = Ram_Read8(ram, layer + LAYER_SHAPE);
    return COLLISION_PROGRAM + Ram_Read16(ram, COLLISION_PROGRAM + 2 * code);
}

// Runs one program from its first operation. Returns true when a layer
// switch asks for the other layer's program to run instead of the rest.
bool RunProgram(uint8_t* ram, Physics& p, uint32_t program, bool switched) {
    // The scale word before the count is the caller's business; a count of zero or less runs
    // nothing.
    const int32_t count = S16At(ram, program + 2);
    uint32_t pc = program + 4;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t opcode = Ram_Read16(ram, pc);
        pc += 2;
        int32_t o[6] = {};
        const int n = OperandCount(opcode);
        for (int k = 0; k < n; ++k, pc += 2) o[k] = S16At(ram, pc);
        const int32_t base = p.base;
        switch (opcode) {
            case COP_FLAT_FLOOR:
                if (p.floorTaken) break;
                p.LowerFloorTo(AddWrap(base, o[0]));
                // Tests the floor kept so far, not just this operand, so a slab accepted earlier
                // can raise the flag here.
                if (p.floor < p.y) p.flags |= CONTACT_CLIMB;
                break;
            case COP_SLAB: {
                const int32_t under = AddWrap(base, o[0]), over = AddWrap(base, o[1]);
                // With faces at -1000 and -1200, a top at -900 is below the slab, one at -1100 is
                // inside it and touches, and one at -1300 is above it, so the slab becomes floor.
                if (p.top >= under) {
                    p.ceiling = under;
                } else if (over < p.top) {
                    p.flags |= CONTACT_HEAD;
                    p.ceiling = under;
                } else {
                    p.LowerFloorTo(over);
                    p.ceiling = COLLISION_STOOD_ON_SLAB;
                }
                break;
            }
            case COP_SURFACE: {
                const int32_t c = AddWrap(base, o[0]);
                p.surface = c;
                if (p.heightWord & BODY_SURFACE_FLOOR) {
                    // Replaces the floor without comparing, even when an earlier operation found a
                    // higher one.
                    p.floor = c;
                    if (c < p.y) {
                        p.flags |= CONTACT_CLIMB;
                        p.floorTaken = true;
                    }
                }
                if (p.heightWord & BODY_SURFACE_CEILING) {
                    p.ceiling = c;
                    if (c >= p.top) p.flags |= CONTACT_HEAD;
                }
                break;
            }
            case COP_MARK:
                p.mark = AddWrap(base, o[0]);
                break;
            case COP_WALL: case COP_INNER_CORNER: case COP_OUTER_CORNER: case COP_DIAGONAL_CORNER: {
                // The tile's rotation and the shape's own add up modulo 4: 3 and 2 select frame 1.
                const uint32_t k = (p.rotation + U32(o[3])) & 3;
                const int32_t u = p.u[k], farV = 2048 - p.v[k], reach = AddWrap(o[0], p.r);
                bool hit;
                // With width 256 and radius 200 the reach is 456. A body at u = 300 and farV = 300
                // hits the wall and both square corners, but not the diagonal one, whose sum is
                // 600.
                if (opcode == COP_WALL) hit = u <= reach;
                else if (opcode == COP_INNER_CORNER) hit = u <= reach || farV <= reach;
                else if (opcode == COP_OUTER_CORNER) hit = u <= reach && farV <= reach;
                else hit = u + farV <= reach;
                if (!hit) break;
                const int32_t low = AddWrap(base, o[1]), high = AddWrap(base, o[2]);
                if (p.top >= low) {
                    // The body passes below the block.
                    p.ceiling = low;
                } else if (high < p.floor) {
                    // A block is reported as a raised floor; contact is flagged only if that floor
                    // is above the feet.
                    p.floor = high;
                    if (high < p.y) p.flags |= opcode == COP_DIAGONAL_CORNER ? (CONTACT_DIAGONAL | CONTACT_CLIMB)
                                                                           : (CONTACT_WALL | CONTACT_CLIMB);
                }
                break;
            }
            case COP_STAIRS: {
                const uint32_t k = (p.rotation + U32(o[3])) & 3;
                const int32_t u = p.u[k];
                // The flight is widened by the radius on both sides, so a body overlapping its
                // edge still counts.
                if (u < SubWrap(o[1], p.r) || u > AddWrap(o[2], p.r)) break;
                // The first tread is already one step up: with depth 256 and step 128, v = 600
                // gives 2, then 3 steps, or 384 above the flight's start.
                const int32_t steps = Core_DivS32(p.v[k], o[5], STAIRS_DIVIDE_BREAK);
                p.Candidate(SubWrap(AddWrap(base, o[0]), MulWrap(o[4], AddWrap(steps, 1))));
                break;
            }
            case COP_OPENING: {
                // An opening only cuts a wall hit earlier, so it must follow its wall in the
                // program. A diagonal corner sets another bit and is not opened.
                if (!(p.flags & CONTACT_WALL)) break;
                const uint32_t k = (p.rotation + U32(o[4])) & 3;
                const int32_t v = p.v[k];
                // The body must fit whole: edges 512 and 1536 with radius 200 admit v from 712 to
                // 1336.
                if (v < AddWrap(o[0], p.r) || v > SubWrap(o[1], p.r)) break;
                p.floor = AddWrap(base, o[2]);
                p.ceiling = AddWrap(base, o[3]);
                if (p.top < p.ceiling) p.flags |= CONTACT_HEAD;
                // A sill above the feet keeps the wall and climb contacts standing.
                if (p.floor >= p.y) p.flags &= ~(CONTACT_WALL | CONTACT_CLIMB);
                break;
            }
            case COP_DIAGONAL_STAIRS: {
                const uint32_t k = (p.rotation + U32(o[3])) & 3;
                int32_t d = p.v[k] + (2048 - p.u[k]);
                // Positions beyond either end are held at the first or last step, unlike on
                // straight stairs, which ignore them.
                if (d < o[1]) d = o[1];
                if (d > o[2]) d = o[2];
                const int32_t steps = Core_DivS32(d - o[1], o[5], STAIRS_DIVIDE_BREAK);
                p.Candidate(SubWrap(AddWrap(base, o[0]), MulWrap(o[4], steps)));
                break;
            }
            case COP_SWITCH_LAYER:
                // Once per query; a second switch ends the run.
                return !switched;
            default:
                break;
        }
    }
    return false;
}

uint32_t CalculatePhysics(uint8_t* ram, int32_t x, int32_t y, int32_t z, int32_t radius, uint32_t heightWord) {
    const uint32_t cell = Ram_Read32(ram, COLLISION_CELL);
    uint32_t offset = Ram_Read16(ram, COLLISION_LAYER_OFFSET);
    const uint32_t layer = cell + offset;
    // Keeps naming the first layer after a switch, while the offset and base floor words move to
    // the other.
    Ram_Write32(ram, COLLISION_LAYER_RECORD, layer);

    Physics p;
    p.y = y;
    p.heightWord = heightWord;
    p.top = SubWrap(y, S32(heightWord & BODY_HEIGHT_MASK));
    p.base = S32(Ram_Read32(ram, COLLISION_BASE_FLOOR));
    p.ceiling = AddWrap(p.base, COLLISION_CEILING_CLEAR);
    p.rotation = Ram_Read8(ram, layer + LAYER_FLAGS) & LAYER_ROTATION_MASK;
    const int32_t lx = x & 2047, lz = z & 2047;
    // Each frame is a quarter turn of the last: local (300, 500) becomes (1548, 300), (1748, 1548)
    // and (500, 1748).
    p.u[0] = lx, p.v[0] = lz;
    p.u[1] = 2048 - lz, p.v[1] = lx;
    p.u[2] = 2048 - lx, p.v[2] = 2048 - lz;
    p.u[3] = lz, p.v[3] = 2048 - lx;

    uint32_t program = ProgramOf(ram, layer);
    // Scale 4096 is 1.0, so 2048 turns a radius of 400 into 200.
    p.r = Sra(MulWrap(S16At(ram, program), radius), 12);
    if (RunProgram(ram, p, program, false)) {
        // The other layer of the same cell, its own program from the start;
        // its scale applies on top of the first one's.
        offset = offset == MAP_LOWER_LAYER ? MAP_UPPER_LAYER : MAP_LOWER_LAYER;
        const uint32_t other = cell + offset;
        // Only base and radius change for the second run; rotation stays the first layer's.
        p.base = BaseFloorOf(ram, other);
        Ram_Write16(ram, COLLISION_LAYER_OFFSET, uint16_t(offset));
        Ram_Write32(ram, COLLISION_BASE_FLOOR, U32(p.base));
        program = ProgramOf(ram, other);
        p.r = Sra(MulWrap(S16At(ram, program), p.r), 12);
        RunProgram(ram, p, program, true);
    }
    Ram_Write32(ram, COLLISION_FLOOR, U32(p.floor));
    Ram_Write32(ram, COLLISION_CEILING, U32(p.ceiling));
    Ram_Write32(ram, COLLISION_SURFACE, U32(p.surface));
    Ram_Write32(ram, COLLISION_MARK, U32(p.mark));
    return p.flags;
}

}  // namespace

// Returns the layer's base floor; the shape program is not run.
void MapFloorHeight(uint8_t* ram, CpuState& cpu) {
    cpu[V0] = U32(FloorHeight(ram, Arg(cpu, A0), Arg(cpu, A1), Arg(cpu, A2)));
}

void Map_CalculatePhysics(uint8_t* ram, CpuState& cpu) {
    cpu[V0] = CalculatePhysics(ram, Arg(cpu, A0), Arg(cpu, A1), Arg(cpu, A2), Arg(cpu, A3), Core_StackArg(ram, cpu, 0));
}

void MapCollide(uint8_t* ram, CpuState& cpu) {
    const int32_t x = Arg(cpu, A0), y = Arg(cpu, A1), z = Arg(cpu, A2), radius = Arg(cpu, A3);
    const uint32_t height = Core_StackArg(ram, cpu, 0);
    // The layer is chosen 1280 units, or ten height levels, above the feet, so an upper floor up
    // to that much higher is taken. The collision itself uses the true y.
    FloorHeight(ram, x, SubWrap(y, 1280), z);
    CalculatePhysics(ram, x, y, z, radius, height);
    cpu[V0] = Ram_Read32(ram, COLLISION_FLOOR);
}

// Picks the layer at the body's middle and returns the contact flags, where MapCollide returns the
// floor.
void MapCollideBody(uint8_t* ram, CpuState& cpu) {
    const int32_t x = Arg(cpu, A0), y = Arg(cpu, A1), z = Arg(cpu, A2), radius = Arg(cpu, A3);
    const uint32_t height = Core_StackArg(ram, cpu, 0);
    // Half the height: the flag bits fall off in the shift.
    FloorHeight(ram, x, SubWrap(y, Sra(Sll(S32(height), 4), 5)), z);
    cpu[V0] = CalculatePhysics(ram, x, y, z, radius, height);
}

void MapFloorHeightOnLayer(uint8_t* ram, CpuState& cpu) {
    // Any selector other than 2 means the lower layer.
    const uint32_t offset = cpu[A0] == 2 ? MAP_UPPER_LAYER : MAP_LOWER_LAYER;
    const int32_t x = Arg(cpu, A1), z = Arg(cpu, A2), radius = Arg(cpu, A3);
    const uint32_t height = Core_StackArg(ram, cpu, 0);
    int32_t base;
    // The console took the cell from x and z unchecked; off the map that
    // read a neighbouring row or memory past the grid. Such positions stand
    // on the dummy cell, as MapFloorHeight has them.
    if (!MapCoordInside(x) || !MapCoordInside(z)) {
        base = UseDummyCell(ram, offset);
    } else {
        const uint32_t cell = MapCellAt(x, z);
        base = BaseFloorOf(ram, cell + offset);
        Ram_Write32(ram, COLLISION_CELL, cell);
        Ram_Write16(ram, COLLISION_LAYER_OFFSET, uint16_t(offset));
        Ram_Write32(ram, COLLISION_BASE_FLOOR, U32(base));
    }
    // The feet are placed on the layer's own base floor, as the caller gives no y.
    CalculatePhysics(ram, x, base, z, radius, height);
    cpu[V0] = Ram_Read32(ram, COLLISION_FLOOR);
}

DM_ROUTINES(
    DM_ROUTINE(0x8002D4A4, MapFloorHeight),
    DM_ROUTINE(0x8002D5C0, Map_CalculatePhysics),
    DM_ROUTINE(0x8002E120, MapCollide),
    DM_ROUTINE(0x8002E19C, MapFloorHeightOnLayer),
    DM_ROUTINE(0x8002E318, MapCollideBody));
