// Encoders for the MIPS I instructions: the interpreter tests write code
// with them by hand or at random, the demo disc assembles its map modules.
#pragma once
#include <cstdint>

namespace enc {

enum Reg : uint32_t {
    zero = 0, at = 1, v0 = 2, v1 = 3, a0 = 4, a1 = 5, a2 = 6, a3 = 7,
    t0 = 8, t1 = 9, t2 = 10, t3 = 11, t4 = 12, t5 = 13, t6 = 14, t7 = 15,
    s0 = 16, s1 = 17, s2 = 18, s3 = 19, s4 = 20, s5 = 21, s6 = 22, s7 = 23,
    t8 = 24, t9 = 25, k0 = 26, k1 = 27, gp = 28, sp = 29, fp = 30, ra = 31
};

constexpr uint32_t Special(uint32_t funct, uint32_t rs, uint32_t rt, uint32_t rd, uint32_t sa = 0) {
    return (rs << 21) | (rt << 16) | (rd << 11) | ((sa & 31) << 6) | funct;
}
constexpr uint32_t Imm(uint32_t op, uint32_t rs, uint32_t rt, uint32_t imm) {
    return (op << 26) | (rs << 21) | (rt << 16) | (imm & 0xFFFF);
}

constexpr uint32_t nop = 0;
constexpr uint32_t sll(uint32_t rd, uint32_t rt, uint32_t sa) { return Special(0x00, 0, rt, rd, sa); }
constexpr uint32_t srl(uint32_t rd, uint32_t rt, uint32_t sa) { return Special(0x02, 0, rt, rd, sa); }
constexpr uint32_t sra(uint32_t rd, uint32_t rt, uint32_t sa) { return Special(0x03, 0, rt, rd, sa); }
constexpr uint32_t sllv(uint32_t rd, uint32_t rt, uint32_t rs) { return Special(0x04, rs, rt, rd); }
constexpr uint32_t srlv(uint32_t rd, uint32_t rt, uint32_t rs) { return Special(0x06, rs, rt, rd); }
constexpr uint32_t srav(uint32_t rd, uint32_t rt, uint32_t rs) { return Special(0x07, rs, rt, rd); }
constexpr uint32_t jr(uint32_t rs) { return Special(0x08, rs, 0, 0); }
constexpr uint32_t jalr(uint32_t rd, uint32_t rs) { return Special(0x09, rs, 0, rd); }
constexpr uint32_t syscall_ = 0x0C;
constexpr uint32_t break_(uint32_t code) { return (code << 6) | 0x0D; }
constexpr uint32_t mfhi(uint32_t rd) { return Special(0x10, 0, 0, rd); }
constexpr uint32_t mthi(uint32_t rs) { return Special(0x11, rs, 0, 0); }
constexpr uint32_t mflo(uint32_t rd) { return Special(0x12, 0, 0, rd); }
constexpr uint32_t mtlo(uint32_t rs) { return Special(0x13, rs, 0, 0); }
constexpr uint32_t mult(uint32_t rs, uint32_t rt) { return Special(0x18, rs, rt, 0); }
constexpr uint32_t multu(uint32_t rs, uint32_t rt) { return Special(0x19, rs, rt, 0); }
constexpr uint32_t div(uint32_t rs, uint32_t rt) { return Special(0x1A, rs, rt, 0); }
constexpr uint32_t divu(uint32_t rs, uint32_t rt) { return Special(0x1B, rs, rt, 0); }
constexpr uint32_t add(uint32_t rd, uint32_t rs, uint32_t rt) { return Special(0x20, rs, rt, rd); }
constexpr uint32_t addu(uint32_t rd, uint32_t rs, uint32_t rt) { return Special(0x21, rs, rt, rd); }
constexpr uint32_t sub(uint32_t rd, uint32_t rs, uint32_t rt) { return Special(0x22, rs, rt, rd); }
constexpr uint32_t subu(uint32_t rd, uint32_t rs, uint32_t rt) { return Special(0x23, rs, rt, rd); }
constexpr uint32_t and_(uint32_t rd, uint32_t rs, uint32_t rt) { return Special(0x24, rs, rt, rd); }
constexpr uint32_t or_(uint32_t rd, uint32_t rs, uint32_t rt) { return Special(0x25, rs, rt, rd); }
constexpr uint32_t xor_(uint32_t rd, uint32_t rs, uint32_t rt) { return Special(0x26, rs, rt, rd); }
constexpr uint32_t nor(uint32_t rd, uint32_t rs, uint32_t rt) { return Special(0x27, rs, rt, rd); }
constexpr uint32_t slt(uint32_t rd, uint32_t rs, uint32_t rt) { return Special(0x2A, rs, rt, rd); }
constexpr uint32_t sltu(uint32_t rd, uint32_t rs, uint32_t rt) { return Special(0x2B, rs, rt, rd); }

// Branch offsets are in instructions, counted from the delay slot.
constexpr uint32_t bltz(uint32_t rs, int32_t off) { return Imm(1, rs, 0, uint32_t(off)); }
constexpr uint32_t bgez(uint32_t rs, int32_t off) { return Imm(1, rs, 1, uint32_t(off)); }
constexpr uint32_t bltzal(uint32_t rs, int32_t off) { return Imm(1, rs, 16, uint32_t(off)); }
constexpr uint32_t bgezal(uint32_t rs, int32_t off) { return Imm(1, rs, 17, uint32_t(off)); }
constexpr uint32_t j(uint32_t target) { return (2u << 26) | ((target >> 2) & 0x03FFFFFF); }
constexpr uint32_t jal(uint32_t target) { return (3u << 26) | ((target >> 2) & 0x03FFFFFF); }
constexpr uint32_t beq(uint32_t rs, uint32_t rt, int32_t off) { return Imm(4, rs, rt, uint32_t(off)); }
constexpr uint32_t bne(uint32_t rs, uint32_t rt, int32_t off) { return Imm(5, rs, rt, uint32_t(off)); }
constexpr uint32_t blez(uint32_t rs, int32_t off) { return Imm(6, rs, 0, uint32_t(off)); }
constexpr uint32_t bgtz(uint32_t rs, int32_t off) { return Imm(7, rs, 0, uint32_t(off)); }
constexpr uint32_t addi(uint32_t rt, uint32_t rs, int32_t imm) { return Imm(8, rs, rt, uint32_t(imm)); }
constexpr uint32_t addiu(uint32_t rt, uint32_t rs, int32_t imm) { return Imm(9, rs, rt, uint32_t(imm)); }
constexpr uint32_t slti(uint32_t rt, uint32_t rs, int32_t imm) { return Imm(10, rs, rt, uint32_t(imm)); }
constexpr uint32_t sltiu(uint32_t rt, uint32_t rs, int32_t imm) { return Imm(11, rs, rt, uint32_t(imm)); }
constexpr uint32_t andi(uint32_t rt, uint32_t rs, uint32_t imm) { return Imm(12, rs, rt, imm); }
constexpr uint32_t ori(uint32_t rt, uint32_t rs, uint32_t imm) { return Imm(13, rs, rt, imm); }
constexpr uint32_t xori(uint32_t rt, uint32_t rs, uint32_t imm) { return Imm(14, rs, rt, imm); }
constexpr uint32_t lui(uint32_t rt, uint32_t imm) { return Imm(15, 0, rt, imm); }
constexpr uint32_t mfc0(uint32_t rt, uint32_t rd) { return (0x10u << 26) | (0u << 21) | (rt << 16) | (rd << 11); }
constexpr uint32_t mtc0(uint32_t rt, uint32_t rd) { return (0x10u << 26) | (4u << 21) | (rt << 16) | (rd << 11); }
constexpr uint32_t mfc2(uint32_t rt, uint32_t rd) { return (0x12u << 26) | (0u << 21) | (rt << 16) | (rd << 11); }
constexpr uint32_t cfc2(uint32_t rt, uint32_t rd) { return (0x12u << 26) | (2u << 21) | (rt << 16) | (rd << 11); }
constexpr uint32_t mtc2(uint32_t rt, uint32_t rd) { return (0x12u << 26) | (4u << 21) | (rt << 16) | (rd << 11); }
constexpr uint32_t ctc2(uint32_t rt, uint32_t rd) { return (0x12u << 26) | (6u << 21) | (rt << 16) | (rd << 11); }
constexpr uint32_t cop2(uint32_t command) { return (0x12u << 26) | (1u << 25) | (command & 0x1FFFFFF); }
constexpr uint32_t lb(uint32_t rt, int32_t off, uint32_t base) { return Imm(0x20, base, rt, uint32_t(off)); }
constexpr uint32_t lh(uint32_t rt, int32_t off, uint32_t base) { return Imm(0x21, base, rt, uint32_t(off)); }
constexpr uint32_t lwl(uint32_t rt, int32_t off, uint32_t base) { return Imm(0x22, base, rt, uint32_t(off)); }
constexpr uint32_t lw(uint32_t rt, int32_t off, uint32_t base) { return Imm(0x23, base, rt, uint32_t(off)); }
constexpr uint32_t lbu(uint32_t rt, int32_t off, uint32_t base) { return Imm(0x24, base, rt, uint32_t(off)); }
constexpr uint32_t lhu(uint32_t rt, int32_t off, uint32_t base) { return Imm(0x25, base, rt, uint32_t(off)); }
constexpr uint32_t lwr(uint32_t rt, int32_t off, uint32_t base) { return Imm(0x26, base, rt, uint32_t(off)); }
constexpr uint32_t sb(uint32_t rt, int32_t off, uint32_t base) { return Imm(0x28, base, rt, uint32_t(off)); }
constexpr uint32_t sh(uint32_t rt, int32_t off, uint32_t base) { return Imm(0x29, base, rt, uint32_t(off)); }
constexpr uint32_t swl(uint32_t rt, int32_t off, uint32_t base) { return Imm(0x2A, base, rt, uint32_t(off)); }
constexpr uint32_t sw(uint32_t rt, int32_t off, uint32_t base) { return Imm(0x2B, base, rt, uint32_t(off)); }
constexpr uint32_t swr(uint32_t rt, int32_t off, uint32_t base) { return Imm(0x2E, base, rt, uint32_t(off)); }
constexpr uint32_t lwc2(uint32_t rt, int32_t off, uint32_t base) { return Imm(0x32, base, rt, uint32_t(off)); }
constexpr uint32_t swc2(uint32_t rt, int32_t off, uint32_t base) { return Imm(0x3A, base, rt, uint32_t(off)); }

}  // namespace enc
