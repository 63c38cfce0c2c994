#include "core/interpreter.h"

#include <cstring>

#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/core_log.h"
#include "core/function_map.h"
#include "core/gte_command.h"
#include "core/unaligned.h"

// A decode-and-execute loop over the R3000A integer instruction set, the
// geometry coprocessor's moves and commands, and the one coprocessor-0 word.
//
// Branch delay slots go through the same instruction list as every other
// instruction: compilers fill them with whatever the block needs (XOR, LH,
// MFLO, SLTI, MTC2...), so a cut-down slot decoder would compute wrong
// results exactly where compiled code is densest.
//
// The main loop is threaded: every handler ends in its own fetch and
// indirect jump to the next handler (GCC's labels as values), which the
// host's branch predictor follows far better than one shared switch.
namespace {

constexpr uint32_t PHYS_MASK = 0x1FFFFFFF;
constexpr uint32_t RUN_LIMIT = 100000;
// Runs nest when module code calls a host routine that calls module code
// again (a map hook's helper, a routine that queues itself on the GPU
// command queue, which runs it at once). Every nested run draws on the
// budget of the outermost one, so the bound holds for the whole nest: bounds
// of their own would multiply through the nest into a hang. The budget
// counts from the last presented frame: a modal screen (a talk, a menu)
// that module code opens may run the map's hooks in every one of its frames
// for as long as the player stays in it, while code that spins without
// presenting a frame is still stopped. And the nest itself is bounded, so
// module code that re-enters itself without end cannot use up the host
// stack. Real map code nests two or three deep.
constexpr int MAX_RUN_DEPTH = 16;

// Per thread: the depth of the run going on and the instructions the nest
// may still execute (handed to a nested run at its start and back at its
// end), and whether this nest has already said that it hit a bound.
thread_local int t_runDepth = 0;
thread_local uint32_t t_nestBudget = 0;
thread_local bool t_nestBoundLogged = false;
// Physical range the game loads its map code into; taken branches and jumps
// that stay inside it never need the dispatcher.
constexpr uint32_t MODULE_FIRST = 0x180000;

inline bool StoreInRam(uint32_t address) { return (address & PHYS_MASK) < RAM_SIZE; }

// Instructions are whole aligned words (the console faults on a jump to an
// unaligned address), so a fetch never straddles the end of RAM.
inline uint32_t Fetch(const uint8_t* ram, uint32_t pc) {
    uint32_t w;
    std::memcpy(&w, ram + (pc & (RAM_MASK & ~3u)), 4);
    return w;
}

// Decoding index of an instruction: the opcode, or 64 + the function code
// for SPECIAL.
inline uint32_t Index(uint32_t instr) {
    uint32_t op = instr >> 26;
    return op != 0 ? op : 64 + (instr & 63);
}

void LogBranchInDelaySlot(uint32_t pc, uint32_t instr) {
    Core_Log("[INTERP] Branch in a delay slot at %08X instr=%08X skipped\n", pc, instr);
}

void LogUnknown(uint32_t pc, uint32_t instr) {
    if ((instr >> 26) == 0) Core_Log("[INTERP] Unknown SPECIAL funct %02X at %08X\n", instr & 63, pc);
    else Core_Log("[INTERP] Unknown opcode %02X at %08X instr=%08X\n", instr >> 26, pc, instr);
}

}  // namespace

// Instruction fields.
#define RS ((instr >> 21) & 31)
#define RT ((instr >> 16) & 31)
#define RD ((instr >> 11) & 31)
#define SA ((instr >> 6) & 31)
#define IMM (instr & 0xFFFF)
#define SIMM U32(int32_t(int16_t(instr & 0xFFFF)))
#define ADDR (R[RS] + SIMM)

// Every instruction that does not leave the straight line, once: name,
// decoding index, body (over R, ram, cpu and instr).
#define DM_PLAIN_INSTRUCTIONS(X)                                                    \
    X(SLL, 64 + 0x00, R[RD] = R[RT] << SA)                                          \
    X(SRL, 64 + 0x02, R[RD] = R[RT] >> SA)                                          \
    X(SRA, 64 + 0x03, R[RD] = U32(Sra(S32(R[RT]), SA)))                             \
    X(SLLV, 64 + 0x04, R[RD] = R[RT] << (R[RS] & 31))                               \
    X(SRLV, 64 + 0x06, R[RD] = R[RT] >> (R[RS] & 31))                               \
    X(SRAV, 64 + 0x07, R[RD] = U32(Sra(S32(R[RT]), R[RS] & 31)))                    \
    X(SYSCALL, 64 + 0x0C, (void)0)                                                  \
    X(BREAK, 64 + 0x0D, (void)0)                                                    \
    X(MFHI, 64 + 0x10, R[RD] = R[HI])                                               \
    X(MTHI, 64 + 0x11, R[HI] = R[RS])                                               \
    X(MFLO, 64 + 0x12, R[RD] = R[LO])                                               \
    X(MTLO, 64 + 0x13, R[LO] = R[RS])                                               \
    X(MULT, 64 + 0x18, {                                                            \
        uint64_t p = uint64_t(int64_t(S32(R[RS])) * int64_t(S32(R[RT])));           \
        R[LO] = uint32_t(p);                                                        \
        R[HI] = uint32_t(p >> 32);                                                  \
    })                                                                              \
    X(MULTU, 64 + 0x19, {                                                           \
        uint64_t p = uint64_t(R[RS]) * uint64_t(R[RT]);                             \
        R[LO] = uint32_t(p);                                                        \
        R[HI] = uint32_t(p >> 32);                                                  \
    })                                                                              \
    /* A zero divisor leaves LO and HI as they were; INT_MIN / -1 gives the      */ \
    /* processor's INT_MIN remainder 0. Neither traps.                            */ \
    X(DIV, 64 + 0x1A, {                                                             \
        if (R[RT] != 0) {                                                           \
            int32_t a = S32(R[RS]), b = S32(R[RT]);                                 \
            R[LO] = U32(DivS32NoTrap(a, b));                                        \
            R[HI] = U32(RemS32NoTrap(a, b));                                        \
        }                                                                           \
    })                                                                              \
    X(DIVU, 64 + 0x1B, {                                                            \
        if (R[RT] != 0) {                                                           \
            uint32_t a = R[RS], b = R[RT];                                          \
            R[LO] = a / b;                                                          \
            R[HI] = a % b;                                                          \
        }                                                                           \
    })                                                                              \
    /* ADD, ADDI and SUB work without the overflow trap, like ADDU and SUBU.     */ \
    X(ADD, 64 + 0x20, R[RD] = R[RS] + R[RT])                                        \
    X(ADDU, 64 + 0x21, R[RD] = R[RS] + R[RT])                                       \
    X(SUB, 64 + 0x22, R[RD] = R[RS] - R[RT])                                        \
    X(SUBU, 64 + 0x23, R[RD] = R[RS] - R[RT])                                       \
    X(AND, 64 + 0x24, R[RD] = R[RS] & R[RT])                                        \
    X(OR, 64 + 0x25, R[RD] = R[RS] | R[RT])                                         \
    X(XOR, 64 + 0x26, R[RD] = R[RS] ^ R[RT])                                        \
    X(NOR, 64 + 0x27, R[RD] = ~(R[RS] | R[RT]))                                     \
    X(SLT, 64 + 0x2A, R[RD] = S32(R[RS]) < S32(R[RT]) ? 1 : 0)                      \
    X(SLTU, 64 + 0x2B, R[RD] = R[RS] < R[RT] ? 1 : 0)                               \
    X(ADDI, 0x08, R[RT] = R[RS] + SIMM)                                             \
    X(ADDIU, 0x09, R[RT] = R[RS] + SIMM)                                            \
    X(SLTI, 0x0A, R[RT] = S32(R[RS]) < S32(SIMM) ? 1 : 0)                           \
    X(SLTIU, 0x0B, R[RT] = R[RS] < SIMM ? 1 : 0)                                    \
    X(ANDI, 0x0C, R[RT] = R[RS] & IMM)                                              \
    X(ORI, 0x0D, R[RT] = R[RS] | IMM)                                               \
    X(XORI, 0x0E, R[RT] = R[RS] ^ IMM)                                              \
    X(LUI, 0x0F, R[RT] = IMM << 16)                                                 \
    X(COP0, 0x10, {                                                                 \
        if (RS == 0) R[RT] = R[COP0];                                               \
        else if (RS == 4) R[COP0] = R[RT];                                          \
    })                                                                              \
    X(COP2, 0x12, {                                                                 \
        if (RS >= 16) Core_GteCommand(cpu, instr & 0x1FFFFFF);                      \
        else if (RS == 0) R[RT] = R[GTE_DATA + RD];                                 \
        else if (RS == 2) R[RT] = R[GTE_CTRL + RD];                                 \
        else if (RS == 4) R[GTE_DATA + RD] = R[RT];                                 \
        else if (RS == 6) R[GTE_CTRL + RD] = R[RT];                                 \
    })                                                                              \
    X(LB, 0x20, R[RT] = U32(S8(Ram_Read8(ram, ADDR))))                              \
    X(LH, 0x21, R[RT] = U32(S16(Ram_Read16(ram, ADDR))))                            \
    X(LWL, 0x22, R[RT] = Core_LoadWordLeft(ram, R[RT], R[RS], S32(SIMM)))           \
    X(LW, 0x23, R[RT] = Ram_Read32(ram, ADDR))                                      \
    X(LBU, 0x24, R[RT] = Ram_Read8(ram, ADDR))                                      \
    X(LHU, 0x25, R[RT] = Ram_Read16(ram, ADDR))                                     \
    X(LWR, 0x26, R[RT] = Core_LoadWordRight(ram, R[RT], R[RS], S32(SIMM)))          \
    /* Stores outside RAM (hardware registers, the scratchpad, mirrors above     */ \
    /* 2 MB) are dropped.                                                         */ \
    X(SB, 0x28, if (StoreInRam(ADDR)) Ram_Write8(ram, ADDR, uint8_t(R[RT])))        \
    X(SH, 0x29, if (StoreInRam(ADDR)) Ram_Write16(ram, ADDR, uint16_t(R[RT])))      \
    X(SWL, 0x2A, if (StoreInRam(ADDR)) Core_StoreWordLeft(ram, R[RS], S32(SIMM), R[RT])) \
    X(SW, 0x2B, if (StoreInRam(ADDR)) Ram_Write32(ram, ADDR, R[RT]))                \
    X(SWR, 0x2E, if (StoreInRam(ADDR)) Core_StoreWordRight(ram, R[RS], S32(SIMM), R[RT])) \
    X(LWC2, 0x32, R[GTE_DATA + RT] = Ram_Read32(ram, ADDR))                         \
    X(SWC2, 0x3A, if (StoreInRam(ADDR)) Ram_Write32(ram, ADDR, R[GTE_DATA + RT]))

namespace {

bool IsControlTransfer(uint32_t instr) {
    switch (Index(instr)) {
        case 64 + 0x08:
        case 64 + 0x09:
        case 0x02:
        case 0x03:
        case 0x04:
        case 0x05:
        case 0x06:
        case 0x07:
            return true;
        case 0x01: {
            uint32_t rt = RT;
            return rt == 0 || rt == 1 || rt == 16 || rt == 17;
        }
        default:
            return false;
    }
}

// The instruction in the delay slot at pc. A branch or jump there is not
// followed: the processor's behaviour is undefined and compilers never emit
// it.
void RunDelaySlot(uint8_t* ram, CpuState& cpu, uint32_t pc) {
    uint32_t* const R = cpu.r;
    const uint32_t instr = Fetch(ram, pc);
    switch (Index(instr)) {
#define DM_SLOT_CASE(name, index, ...) \
    case index: {                      \
        __VA_ARGS__;                   \
        break;                         \
    }
        DM_PLAIN_INSTRUCTIONS(DM_SLOT_CASE)
#undef DM_SLOT_CASE
        default:
            if (IsControlTransfer(instr)) LogBranchInDelaySlot(pc, instr);
            else if (Index(instr) != 0x01) LogUnknown(pc, instr);
            break;
    }
    R[R0] = 0;
}

}  // namespace

// Cross-jumping would fold the handlers' dispatch tails back into one shared
// jump, which is what the threading avoids. (Clang has no such pass to turn
// off and keeps the tails apart on its own.)
#if defined(__clang__)
#define DM_NO_CROSSJUMPING
#else
#define DM_NO_CROSSJUMPING __attribute__((optimize("no-crossjumping", "no-gcse")))
#endif

namespace {

// Runs from start with left instructions to go; returns how many are left.
DM_NO_CROSSJUMPING uint32_t RunLoop(uint8_t* ram, CpuState& cpu, uint32_t start, uint32_t left) {
    void* handlers[128];
    for (void*& h : handlers) h = &&unknown;
#define DM_SET_HANDLER(name, index, ...) handlers[index] = &&op_##name;
    DM_PLAIN_INSTRUCTIONS(DM_SET_HANDLER)
#undef DM_SET_HANDLER
    handlers[64 + 0x08] = &&op_JR;
    handlers[64 + 0x09] = &&op_JALR;
    handlers[0x01] = &&op_REGIMM;
    handlers[0x02] = &&op_J;
    handlers[0x03] = &&op_JAL;
    handlers[0x04] = &&op_BRANCH;
    handlers[0x05] = &&op_BRANCH;
    handlers[0x06] = &&op_BRANCH;
    handlers[0x07] = &&op_BRANCH;

    // The same instructions in a delay slot, ending in the rest of the jump.
    void* slotHandlers[128];
    for (void*& h : slotHandlers) h = &&slot_unknown;
#define DM_SET_SLOT_HANDLER(name, index, ...) slotHandlers[index] = &&slot_##name;
    DM_PLAIN_INSTRUCTIONS(DM_SET_SLOT_HANDLER)
#undef DM_SET_SLOT_HANDLER
    for (uint32_t index : {64u + 0x08, 64u + 0x09, 0x01u, 0x02u, 0x03u, 0x04u, 0x05u, 0x06u, 0x07u})
        slotHandlers[index] = &&slot_control;

    uint32_t* const R = cpu.r;
    const uint32_t entryRa = cpu[RA];
    uint32_t pc = start;
    uint32_t instr = 0;
    uint32_t target = 0;
    bool call = false;

#define DM_DISPATCH()                                    \
    do {                                                 \
        if ((pc & PHYS_MASK) >= RAM_SIZE) goto pc_range; \
        instr = Fetch(ram, pc);                          \
        goto* handlers[Index(instr)];                    \
    } while (0)
    // r0 is forced to zero after every instruction; a branch and its delay
    // slot count as one instruction of the run's bound.
#define DM_NEXT()                               \
    do {                                        \
        R[R0] = 0;                              \
        pc += 4;                                \
        if (--left == 0) return 0;              \
        DM_DISPATCH();                          \
    } while (0)

    DM_DISPATCH();

#define DM_HANDLER(name, index, ...) \
    op_##name : {                    \
        __VA_ARGS__;                 \
    }                                \
    DM_NEXT();
    DM_PLAIN_INSTRUCTIONS(DM_HANDLER)
#undef DM_HANDLER

unknown:
    LogUnknown(pc, instr);
    DM_NEXT();

op_JR:
    target = R[RS];
    if ((target & PHYS_MASK) >= RAM_SIZE) {
        R[R0] = 0;
        if (target == entryRa) {
            RunDelaySlot(ram, cpu, pc + 4);
            return left;
        }
        Core_Log("[INTERP] BAD JR target=%08X rs=%d at PC=%08X\n", target, int(RS), pc);
        return left;
    }
    call = false;
    goto transfer;

op_JALR:
    target = R[RS];  // read before the link: rd may equal rs
    R[RD != 0 ? RD : uint32_t(RA)] = pc + 8;
    call = true;
    goto transfer;

op_REGIMM: {
    const uint32_t rt = RT;
    if (rt != 0 && rt != 1 && rt != 16 && rt != 17) DM_NEXT();
    const bool negative = S32(R[RS]) < 0;
    const bool taken = (rt & 1) ? !negative : negative;
    // The linking forms write ra whether or not they branch.
    if (rt & 16) R[RA] = pc + 8;
    if (!taken) DM_NEXT();
    target = pc + 4 + (SIMM << 2);
    call = (rt & 16) != 0;
    goto transfer;
}

op_J:
    target = (pc & 0xF0000000) | ((instr & 0x03FFFFFF) << 2);
    call = false;
    goto transfer;

op_JAL:
    target = (pc & 0xF0000000) | ((instr & 0x03FFFFFF) << 2);
    R[RA] = pc + 8;
    call = true;
    goto transfer;

op_BRANCH: {
    bool taken;
    switch (instr >> 26) {
        case 0x04: taken = R[RS] == R[RT]; break;
        case 0x05: taken = R[RS] != R[RT]; break;
        case 0x06: taken = S32(R[RS]) <= 0; break;
        default: taken = S32(R[RS]) > 0; break;
    }
    if (!taken) DM_NEXT();
    target = pc + 4 + (SIMM << 2);
    call = false;
    goto transfer;
}

transfer:
    // A taken branch or jump: its delay slot first, then a return to the
    // host caller, a call on the host, or on in this loop.
    R[R0] = 0;
    instr = Fetch(ram, pc + 4);
    goto* slotHandlers[Index(instr)];

#define DM_SLOT_HANDLER(name, index, ...) \
    slot_##name : {                       \
        __VA_ARGS__;                      \
    }                                     \
    goto after_slot;
    DM_PLAIN_INSTRUCTIONS(DM_SLOT_HANDLER)
#undef DM_SLOT_HANDLER

slot_unknown:
    // REGIMM forms that are no branch do nothing, in a slot as elsewhere.
    if ((instr >> 26) != 0x01) LogUnknown(pc + 4, instr);
    goto after_slot;

slot_control:
    if (IsControlTransfer(instr)) LogBranchInDelaySlot(pc + 4, instr);
    goto after_slot;

after_slot:
    R[R0] = 0;
    if (target == entryRa) return left;
    if (call) {
        // Calls to translated or replacement routines and the BIOS vectors
        // run on the host and come back after the delay slot; a call into the
        // module (or anywhere in high RAM) goes on in this same loop, its
        // return landing on the link the call wrote.
        HostFunction fn = Core_LookupFunction(target);
        if (fn == Core_RunInterpreterAt) {
            pc = target;
        } else {
            cpu[RA] = pc + 8;
            t_nestBudget = left;
            fn(ram, cpu);
            left = t_nestBudget;
            if (left == 0) return 0;
            pc += 8;
        }
    } else if ((target & PHYS_MASK) < MODULE_FIRST) {
        // A jump out of the module that is not a call (a BIOS vector reached
        // through JR, a tail call into a translated routine): the routine runs
        // on the host and then returns where the console's would, to the
        // caller's ra.
        const uint32_t returnTo = cpu[RA];
        t_nestBudget = left;
        Core_CallAddress(ram, cpu, target);
        left = t_nestBudget;
        if (returnTo == entryRa || left == 0) return left;
        pc = returnTo;
    } else {
        pc = target;
    }
    if (--left == 0) return 0;
    DM_DISPATCH();

pc_range:
    Core_Log("[INTERP] PC out of range: %08X, aborting\n", pc);
    return left;

#undef DM_NEXT
#undef DM_DISPATCH
}

}  // namespace

void Interp_FramePresented() {
    // Outside any run there is nothing to refresh: the next run starts with
    // the whole bound.
    if (t_runDepth > 0) t_nestBudget = RUN_LIMIT;
}

void Interp_Run(uint8_t* ram, CpuState& cpu, uint32_t start) {
    const bool outermost = t_runDepth == 0;
    if (outermost) {
        t_nestBudget = RUN_LIMIT;
        t_nestBoundLogged = false;
    }
    if (t_runDepth >= MAX_RUN_DEPTH || t_nestBudget == 0) {
        // The run is not made: for its caller the routine returns at once.
        if (!t_nestBoundLogged) {
            t_nestBoundLogged = true;
            if (t_nestBudget == 0)
                Core_Log("[INTERP] Nested runs used up the bound of %u instructions; run at %08X not made\n",
                         RUN_LIMIT, start);
            else
                Core_Log("[INTERP] Runs nested %d deep; run at %08X not made\n", MAX_RUN_DEPTH, start);
        }
        return;
    }
    ++t_runDepth;
    uint32_t left = RunLoop(ram, cpu, start, t_nestBudget);
    --t_runDepth;
    t_nestBudget = left;
    // A run alone that reaches the bound ends silently; a nest that does so
    // says it once, where the bound was hit.
    if (left == 0 && !outermost && !t_nestBoundLogged) {
        t_nestBoundLogged = true;
        Core_Log("[INTERP] Nested runs used up the bound of %u instructions at %08X\n", RUN_LIMIT, start);
    }
}
