// Our writer of the game's collision-shape table: u16 offsets by shape code,
// relative to the table's start, each to a program of 16-bit words
// {s16 scale (4096 = 1.0 on the body radius), s16 count, then count
// operations of a u16 opcode and its s16 operands}.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tools {

struct CollisionOp {
    uint16_t opcode = 0;
    std::vector<int16_t> operands;
};

struct CollisionShape {
    int16_t scale = 4096;
    std::vector<CollisionOp> ops;
    // The count word; -1 writes ops.size() (another value writes a program
    // whose count disagrees with its operations, as hostile data may).
    int32_t count = -1;
};

// The operations, by the collision interpreter's opcodes.
CollisionOp FlatFloor(int16_t d);                                   // 16
CollisionOp Slab(int16_t under, int16_t over);                      // 17
CollisionOp Surface(int16_t level);                                 // 24
CollisionOp Mark(int16_t level);                                    // 25
CollisionOp WallBlock(int16_t w, int16_t lo, int16_t hi, int16_t rotation);        // 32
CollisionOp InnerCorner(int16_t w, int16_t lo, int16_t hi, int16_t rotation);      // 33
CollisionOp OuterCorner(int16_t w, int16_t lo, int16_t hi, int16_t rotation);      // 34
CollisionOp DiagonalCorner(int16_t w, int16_t lo, int16_t hi, int16_t rotation);   // 35
CollisionOp Stairs(int16_t top, int16_t u1, int16_t u2, int16_t rotation, int16_t step, int16_t depth);  // 48
CollisionOp Opening(int16_t b1, int16_t b2, int16_t floor, int16_t lintel, int16_t rotation);          // 49
CollisionOp DiagonalStairs(int16_t top, int16_t d1, int16_t d2, int16_t rotation, int16_t step,
                           int16_t depth);                                                           // 50
CollisionOp SwitchLayer();                                                                           // 64
CollisionOp RawOp(uint16_t opcode, std::vector<int16_t> operands = {});

// The table for shape codes 0..shapes.size()-1: the offsets, then the
// programs in order. The game's room is 6144 bytes; the caller checks.
std::vector<uint8_t> BuildCollisionTable(const std::vector<CollisionShape>& shapes);

}  // namespace tools
