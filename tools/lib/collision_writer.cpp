/*
 * Serialises collision shapes into an offset table followed by their programs, all in
 * little-endian 16-bit words. The small builders pair an opcode with its operands in the order the
 * words are written, and BuildCollisionTable flattens the resulting lists without checking them
 * against the opcodes.
 */
#include "tools/lib/collision_writer.h"

namespace tools {

namespace {
void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
CollisionOp Op(uint16_t opcode, std::vector<int16_t> operands) { return CollisionOp{opcode, std::move(operands)}; }
}  // namespace

CollisionOp FlatFloor(int16_t d) { return Op(16, {d}); }
CollisionOp Slab(int16_t under, int16_t over) { return Op(17, {under, over}); }
CollisionOp Surface(int16_t level) { return Op(24, {level}); }
CollisionOp Mark(int16_t level) { return Op(25, {level}); }
CollisionOp WallBlock(int16_t w, int16_t lo, int16_t hi, int16_t r) { return Op(32, {w, lo, hi, r}); }
CollisionOp InnerCorner(int16_t w, int16_t lo, int16_t hi, int16_t r) { return Op(33, {w, lo, hi, r}); }
CollisionOp OuterCorner(int16_t w, int16_t lo, int16_t hi, int16_t r) { return Op(34, {w, lo, hi, r}); }
CollisionOp DiagonalCorner(int16_t w, int16_t lo, int16_t hi, int16_t r) { return Op(35, {w, lo, hi, r}); }
// Here the rotation is the fourth operand, ahead of step and depth, not the last as in the wall
// and corner operations.
CollisionOp Stairs(int16_t top, int16_t u1, int16_t u2, int16_t r, int16_t step, int16_t depth) {
    return Op(48, {top, u1, u2, r, step, depth});
}
CollisionOp Opening(int16_t b1, int16_t b2, int16_t floor, int16_t lintel, int16_t r) {
    return Op(49, {b1, b2, floor, lintel, r});
}
CollisionOp DiagonalStairs(int16_t top, int16_t d1, int16_t d2, int16_t r, int16_t step, int16_t depth) {
    return Op(50, {top, d1, d2, r, step, depth});
}
CollisionOp SwitchLayer() { return Op(64, {}); }
// The operand list may be of any length, even one that does not suit the opcode.
CollisionOp RawOp(uint16_t opcode, std::vector<int16_t> operands) { return Op(opcode, std::move(operands)); }

std::vector<uint8_t> BuildCollisionTable(const std::vector<CollisionShape>& shapes) {
    std::vector<uint8_t> programs;
    std::vector<uint16_t> offsets;
    const size_t head = 2 * shapes.size();
    for (const CollisionShape& s : shapes) {
        // Programs are gathered apart from the offsets, so the size of the offset table is added
        // in advance. With two shapes the head is 4 bytes; a first program of one FlatFloor takes
        // 8 (scale, count, opcode, operand), so the offsets are 4 and 12.
        offsets.push_back(uint16_t(head + programs.size()));
        Put16(programs, uint16_t(s.scale));
        // Any negative count selects the real number of operations, not just -1.
        Put16(programs, uint16_t(s.count < 0 ? int32_t(s.ops.size()) : s.count));
        for (const CollisionOp& op : s.ops) {
            Put16(programs, op.opcode);
            for (int16_t v : op.operands) Put16(programs, uint16_t(v));
        }
    }
    std::vector<uint8_t> out;
    for (uint16_t o : offsets) Put16(out, o);
    out.insert(out.end(), programs.begin(), programs.end());
    return out;
}

}  // namespace tools
