#include "core/interpreter.h"

#include <cstring>

#include "core/arith.h"
#include "core/console_ram.h"
#include "core/core_log.h"
#include "core/function_map.h"
#include "core/gte_command.h"
#include "core/unaligned.h"

// A plain decode-and-execute loop over the R3000A integer instruction set,
// the geometry coprocessor's moves and commands, and the one coprocessor-0
// word. Branch delay slots go through the same decoder as every other
// instruction: compilers fill them with whatever the block needs (XOR, LH,
// MFLO, SLTI, MTC2...), so a cut-down slot decoder would compute wrong
// results exactly where compiled code is densest.
namespace {

constexpr uint32_t PHYS_MASK = 0x1FFFFFFF;
constexpr uint32_t RUN_LIMIT = 100000;
// Physical range the game loads its map code into; taken branches and jumps
// that stay inside it never need the dispatcher.
constexpr uint32_t MODULE_FIRST = 0x180000;

// How an instruction leaves the straight line.
enum Flow : uint32_t {
    FLOW_NEXT = 0,   // falls through (also an untaken branch)
    FLOW_JUMP,       // taken branch or J: target, no link
    FLOW_JR,         // JR: target from a register, no link
    FLOW_CALL,       // JAL, JALR, a taken BLTZAL/BGEZAL: link already written
};

inline bool StoreInRam(uint32_t address) { return (address & PHYS_MASK) < RAM_SIZE; }

// Instructions are whole aligned words (the console faults on a jump to an
// unaligned address), so a fetch never straddles the end of RAM.
inline uint32_t Fetch(const uint8_t* ram, uint32_t pc) {
    uint32_t w;
    std::memcpy(&w, ram + (pc & (RAM_MASK & ~3u)), 4);
    return w;
}

void LogBranchInDelaySlot(uint32_t pc, uint32_t instr) {
    Core_Log("[INTERP] Branch in a delay slot at %08X instr=%08X skipped\n", pc, instr);
}

// Executes one instruction at pc. In a delay slot (SLOT) a branch or jump is
// not followed: the processor's behaviour there is undefined and compilers
// never emit it.
template <bool SLOT>
__attribute__((always_inline)) inline Flow Execute(uint8_t* ram, CpuState& cpu, uint32_t instr, uint32_t pc, uint32_t& target) {
    uint32_t* R = cpu.r;
    const uint32_t rs = (instr >> 21) & 31;
    const uint32_t rt = (instr >> 16) & 31;
    const uint32_t rd = (instr >> 11) & 31;
    const uint32_t imm = instr & 0xFFFF;
    const uint32_t simm = U32(int32_t(int16_t(imm)));

    // One dispatch for every instruction: SPECIAL functions are cases 64 + funct.
    const uint32_t op = instr >> 26;
    const uint32_t sa = (instr >> 6) & 31;
    switch (op != 0 ? op : 64 + (instr & 63)) {
        case 64 + 0x00: R[rd] = R[rt] << sa; return FLOW_NEXT;
        case 64 + 0x02: R[rd] = R[rt] >> sa; return FLOW_NEXT;
        case 64 + 0x03: R[rd] = U32(Sra(S32(R[rt]), sa)); return FLOW_NEXT;
        case 64 + 0x04: R[rd] = R[rt] << (R[rs] & 31); return FLOW_NEXT;
        case 64 + 0x06: R[rd] = R[rt] >> (R[rs] & 31); return FLOW_NEXT;
        case 64 + 0x07: R[rd] = U32(Sra(S32(R[rt]), R[rs] & 31)); return FLOW_NEXT;
        case 64 + 0x08:
            if constexpr (SLOT) {
                LogBranchInDelaySlot(pc, instr);
                return FLOW_NEXT;
            }
            target = R[rs];
            return FLOW_JR;
        case 64 + 0x09:
            if constexpr (SLOT) {
                LogBranchInDelaySlot(pc, instr);
                return FLOW_NEXT;
            }
            target = R[rs];  // read before the link: rd may equal rs
            R[rd != 0 ? rd : uint32_t(RA)] = pc + 8;
            return FLOW_CALL;
        case 64 + 0x0C:  // SYSCALL
        case 64 + 0x0D:  // BREAK
            return FLOW_NEXT;
        case 64 + 0x10: R[rd] = R[HI]; return FLOW_NEXT;
        case 64 + 0x11: R[HI] = R[rs]; return FLOW_NEXT;
        case 64 + 0x12: R[rd] = R[LO]; return FLOW_NEXT;
        case 64 + 0x13: R[LO] = R[rs]; return FLOW_NEXT;
        case 64 + 0x18: {
            int64_t p = int64_t(S32(R[rs])) * int64_t(S32(R[rt]));
            R[LO] = uint32_t(uint64_t(p));
            R[HI] = uint32_t(uint64_t(p) >> 32);
            return FLOW_NEXT;
        }
        case 64 + 0x19: {
            uint64_t p = uint64_t(R[rs]) * uint64_t(R[rt]);
            R[LO] = uint32_t(p);
            R[HI] = uint32_t(p >> 32);
            return FLOW_NEXT;
        }
        case 64 + 0x1A:
            // A zero divisor leaves LO and HI as they were; INT_MIN / -1
            // gives the processor's INT_MIN remainder 0. Neither traps.
            if (R[rt] != 0) {
                int32_t a = S32(R[rs]), b = S32(R[rt]);
                R[LO] = U32(DivS32NoTrap(a, b));
                R[HI] = U32(RemS32NoTrap(a, b));
            }
            return FLOW_NEXT;
        case 64 + 0x1B:
            if (R[rt] != 0) {
                uint32_t a = R[rs], b = R[rt];
                R[LO] = a / b;
                R[HI] = a % b;
            }
            return FLOW_NEXT;
        // ADD and SUB add without the overflow trap, like ADDU and SUBU.
        case 64 + 0x20:
        case 64 + 0x21: R[rd] = R[rs] + R[rt]; return FLOW_NEXT;
        case 64 + 0x22:
        case 64 + 0x23: R[rd] = R[rs] - R[rt]; return FLOW_NEXT;
        case 64 + 0x24: R[rd] = R[rs] & R[rt]; return FLOW_NEXT;
        case 64 + 0x25: R[rd] = R[rs] | R[rt]; return FLOW_NEXT;
        case 64 + 0x26: R[rd] = R[rs] ^ R[rt]; return FLOW_NEXT;
        case 64 + 0x27: R[rd] = ~(R[rs] | R[rt]); return FLOW_NEXT;
        case 64 + 0x2A: R[rd] = S32(R[rs]) < S32(R[rt]) ? 1 : 0; return FLOW_NEXT;
        case 64 + 0x2B: R[rd] = R[rs] < R[rt] ? 1 : 0; return FLOW_NEXT;
        case 0x01: {
            if (rt != 0 && rt != 1 && rt != 16 && rt != 17) return FLOW_NEXT;
            if constexpr (SLOT) {
                LogBranchInDelaySlot(pc, instr);
                return FLOW_NEXT;
            }
            bool negative = S32(R[rs]) < 0;
            bool taken = (rt & 1) ? !negative : negative;
            // The linking forms write ra whether or not they branch.
            if (rt & 16) R[RA] = pc + 8;
            if (!taken) return FLOW_NEXT;
            target = pc + 4 + (simm << 2);
            return (rt & 16) ? FLOW_CALL : FLOW_JUMP;
        }
        case 0x02:
        case 0x03:
            if constexpr (SLOT) {
                LogBranchInDelaySlot(pc, instr);
                return FLOW_NEXT;
            }
            target = (pc & 0xF0000000) | ((instr & 0x03FFFFFF) << 2);
            if (op == 0x02) return FLOW_JUMP;
            R[RA] = pc + 8;
            return FLOW_CALL;
        case 0x04:
        case 0x05:
        case 0x06:
        case 0x07: {
            if constexpr (SLOT) {
                LogBranchInDelaySlot(pc, instr);
                return FLOW_NEXT;
            }
            bool taken;
            switch (op) {
                case 0x04: taken = R[rs] == R[rt]; break;
                case 0x05: taken = R[rs] != R[rt]; break;
                case 0x06: taken = S32(R[rs]) <= 0; break;
                default: taken = S32(R[rs]) > 0; break;
            }
            if (!taken) return FLOW_NEXT;
            target = pc + 4 + (simm << 2);
            return FLOW_JUMP;
        }
        // ADDI adds without the overflow trap, like ADDIU.
        case 0x08:
        case 0x09: R[rt] = R[rs] + simm; return FLOW_NEXT;
        case 0x0A: R[rt] = S32(R[rs]) < S32(simm) ? 1 : 0; return FLOW_NEXT;
        case 0x0B: R[rt] = R[rs] < simm ? 1 : 0; return FLOW_NEXT;
        case 0x0C: R[rt] = R[rs] & imm; return FLOW_NEXT;
        case 0x0D: R[rt] = R[rs] | imm; return FLOW_NEXT;
        case 0x0E: R[rt] = R[rs] ^ imm; return FLOW_NEXT;
        case 0x0F: R[rt] = imm << 16; return FLOW_NEXT;
        case 0x10:
            if (rs == 0) R[rt] = R[COP0];
            else if (rs == 4) R[COP0] = R[rt];
            return FLOW_NEXT;
        case 0x12:
            if (rs >= 16) Core_GteCommand(cpu, instr & 0x1FFFFFF);
            else if (rs == 0) R[rt] = R[GTE_DATA + rd];
            else if (rs == 2) R[rt] = R[GTE_CTRL + rd];
            else if (rs == 4) R[GTE_DATA + rd] = R[rt];
            else if (rs == 6) R[GTE_CTRL + rd] = R[rt];
            return FLOW_NEXT;
        case 0x20: R[rt] = U32(S8(Ram_Read8(ram, R[rs] + simm))); return FLOW_NEXT;
        case 0x21: R[rt] = U32(S16(Ram_Read16(ram, R[rs] + simm))); return FLOW_NEXT;
        case 0x22: R[rt] = Core_LoadWordLeft(ram, R[rt], R[rs], S32(simm)); return FLOW_NEXT;
        case 0x23: R[rt] = Ram_Read32(ram, R[rs] + simm); return FLOW_NEXT;
        case 0x24: R[rt] = Ram_Read8(ram, R[rs] + simm); return FLOW_NEXT;
        case 0x25: R[rt] = Ram_Read16(ram, R[rs] + simm); return FLOW_NEXT;
        case 0x26: R[rt] = Core_LoadWordRight(ram, R[rt], R[rs], S32(simm)); return FLOW_NEXT;
        // Stores outside RAM (hardware registers, the scratchpad, mirrors
        // above 2 MB) are dropped.
        case 0x28: {
            uint32_t a = R[rs] + simm;
            if (StoreInRam(a)) Ram_Write8(ram, a, uint8_t(R[rt]));
            return FLOW_NEXT;
        }
        case 0x29: {
            uint32_t a = R[rs] + simm;
            if (StoreInRam(a)) Ram_Write16(ram, a, uint16_t(R[rt]));
            return FLOW_NEXT;
        }
        case 0x2A:
            if (StoreInRam(R[rs] + simm)) Core_StoreWordLeft(ram, R[rs], S32(simm), R[rt]);
            return FLOW_NEXT;
        case 0x2B: {
            uint32_t a = R[rs] + simm;
            if (StoreInRam(a)) Ram_Write32(ram, a, R[rt]);
            return FLOW_NEXT;
        }
        case 0x2E:
            if (StoreInRam(R[rs] + simm)) Core_StoreWordRight(ram, R[rs], S32(simm), R[rt]);
            return FLOW_NEXT;
        case 0x32: R[GTE_DATA + rt] = Ram_Read32(ram, R[rs] + simm); return FLOW_NEXT;
        case 0x3A: {
            uint32_t a = R[rs] + simm;
            if (StoreInRam(a)) Ram_Write32(ram, a, R[GTE_DATA + rt]);
            return FLOW_NEXT;
        }
        default:
            if (op == 0) Core_Log("[INTERP] Unknown SPECIAL funct %02X at %08X\n", instr & 63, pc);
            else Core_Log("[INTERP] Unknown opcode %02X at %08X instr=%08X\n", op, pc, instr);
            return FLOW_NEXT;
    }
}

inline void RunDelaySlot(uint8_t* ram, CpuState& cpu, uint32_t pc) {
    uint32_t unused;
    Execute<true>(ram, cpu, Fetch(ram, pc + 4), pc + 4, unused);
    cpu[R0] = 0;
}

}  // namespace

void Interp_Run(uint8_t* ram, CpuState& cpu, uint32_t start) {
    const uint32_t entryRa = cpu[RA];
    uint32_t pc = start;
    for (uint32_t counter = 0;;) {
        if ((pc & PHYS_MASK) >= RAM_SIZE) {
            Core_Log("[INTERP] PC out of range: %08X, aborting\n", pc);
            return;
        }
        const uint32_t instr = Fetch(ram, pc);
        uint32_t target = 0;
        const Flow flow = Execute<false>(ram, cpu, instr, pc, target);
        cpu[R0] = 0;

        if (flow == FLOW_NEXT) {
            pc += 4;
        } else if (flow == FLOW_CALL) {
            RunDelaySlot(ram, cpu, pc);
            if (target == entryRa) return;
            // Calls to translated or replacement routines and the BIOS vectors
            // run on the host and come back after the delay slot; a call into
            // the module (or anywhere in high RAM) goes on in this same loop,
            // its return landing on the link the call wrote.
            HostFunction fn = Core_LookupFunction(target);
            if (fn == Core_RunInterpreterAt) {
                pc = target;
            } else {
                cpu[RA] = pc + 8;
                fn(ram, cpu);
                pc += 8;
            }
        } else {
            const uint32_t phys = target & PHYS_MASK;
            if (flow == FLOW_JR && phys >= RAM_SIZE) {
                if (target == entryRa) {
                    RunDelaySlot(ram, cpu, pc);
                    return;
                }
                Core_Log("[INTERP] BAD JR target=%08X rs=%d at PC=%08X\n", target, int((instr >> 21) & 31), pc);
                return;
            }
            RunDelaySlot(ram, cpu, pc);
            if (target == entryRa) return;
            if (phys < MODULE_FIRST) {
                // A jump out of the module that is not a call (a BIOS vector
                // reached through JR, a tail call into a translated routine):
                // the routine runs on the host and then returns where the
                // console's would, to the caller's ra.
                const uint32_t returnTo = cpu[RA];
                Core_LookupFunction(target)(ram, cpu);
                if (returnTo == entryRa) return;
                pc = returnTo;
            } else {
                pc = target;
            }
        }
        if (++counter == RUN_LIMIT) return;
    }
}
