// The interpreter on hand-written instruction sequences: results of single
// instructions, delay slots, calls into the host, the stop rules.
#include <cstring>
#include <vector>

#include "core/function_map.h"
#include "core/gte_command.h"
#include "core/interpreter.h"
#include "tools/lib/mips_encode.h"
#include "tests/support/guest_fixture.h"

using namespace enc;

namespace {

constexpr uint32_t BASE = 0x801A1190;
constexpr uint32_t ENTRY_RA = 0x80012340;  // a translated caller's return address
constexpr uint32_t DATA = 0x80100000;
constexpr uint32_t HOST_ROUTINE = 0x80030000;

struct HostCall {
    int calls;
    uint32_t a0;
    uint32_t ra;
};
HostCall g_host;

void RecordingRoutine(uint8_t*, CpuState& cpu) {
    ++g_host.calls;
    g_host.a0 = cpu[A0];
    g_host.ra = cpu[RA];
    cpu[V0] = 40;
}

struct Interp : GuestFixture {
    void SetUp() override {
        GuestFixture::SetUp();
        Core_ClearFunctionMap();
        g_host = {};
    }
    void TearDown() override {
        Core_ClearFunctionMap();
        GuestFixture::TearDown();
    }
    void Load(const std::vector<uint32_t>& words, uint32_t at = BASE) {
        for (size_t i = 0; i < words.size(); ++i) W32(at + uint32_t(4 * i), words[i]);
    }
    void Run(uint32_t at = BASE) {
        cpu[RA] = ENTRY_RA;
        Interp_Run(ram, cpu, at);
    }
    std::string RunCapture(uint32_t at = BASE) {
        StartCapture();
        Run(at);
        return EndCapture();
    }
};

TEST_F(Interp, ReturnThroughJrRaRestoresTheStackInTheDelaySlot) {
    Load({addiu(sp, sp, -24), sw(ra, 20, sp), addiu(v0, zero, 7), lw(ra, 20, sp), jr(ra), addiu(sp, sp, 24),
          addiu(v0, zero, 99)});
    EXPECT_EQ(RunCapture(), "");
    EXPECT_EQ(cpu[SP], TEST_STACK);
    EXPECT_EQ(cpu[V0], 7u);
    EXPECT_EQ(cpu[RA], ENTRY_RA);
}

// One instruction each, with t0 and t1 preset, LO/HI preset to 0x1111 and
// 0x2222, and a word at DATA.
struct OneInstruction {
    const char* name;
    uint32_t instr;
    uint32_t t0, t1;
    uint32_t reg;  // register word to check (LO = 32, HI = 33)
    uint32_t expect;
};

const OneInstruction kSingle[] = {
    {"mult lo", mult(t0, t1), uint32_t(-2), 3, LO, 0xFFFFFFFA},
    {"mult hi", mult(t0, t1), uint32_t(-2), 3, HI, 0xFFFFFFFF},
    {"multu lo", multu(t0, t1), 0xFFFFFFFF, 2, LO, 0xFFFFFFFE},
    {"multu hi", multu(t0, t1), 0xFFFFFFFF, 2, HI, 1},
    {"div lo", div(t0, t1), 7, uint32_t(-2), LO, uint32_t(-3)},
    {"div hi", div(t0, t1), 7, uint32_t(-2), HI, 1},
    {"div min/-1 lo", div(t0, t1), 0x80000000, 0xFFFFFFFF, LO, 0x80000000},
    {"div min/-1 hi", div(t0, t1), 0x80000000, 0xFFFFFFFF, HI, 0},
    {"div by 0 keeps lo", div(t0, t1), 123, 0, LO, 0x1111},
    {"div by 0 keeps hi", div(t0, t1), 123, 0, HI, 0x2222},
    {"divu by 0 keeps lo", divu(t0, t1), 123, 0, LO, 0x1111},
    {"divu lo", divu(t0, t1), 0xFFFFFFFF, 16, LO, 0x0FFFFFFF},
    {"divu hi", divu(t0, t1), 0xFFFFFFFF, 16, HI, 15},
    {"add wraps without trap", add(t2, t0, t1), 0x7FFFFFFF, 1, t2, 0x80000000},
    {"addi wraps without trap", addi(t2, t0, 1), 0x7FFFFFFF, 0, t2, 0x80000000},
    {"sub wraps without trap", sub(t2, t0, t1), 0x80000000, 1, t2, 0x7FFFFFFF},
    {"sra", sra(t2, t0, 4), 0x80000000, 0, t2, 0xF8000000},
    {"srav uses low 5 bits", srav(t2, t0, t1), 0x80000000, 33, t2, 0xC0000000},
    {"srlv", srlv(t2, t0, t1), 0x80000000, 31, t2, 1},
    {"sllv", sllv(t2, t0, t1), 3, 30, t2, 0xC0000000},
    {"slt signed", slt(t2, t0, t1), uint32_t(-1), 1, t2, 1},
    {"sltu unsigned", sltu(t2, t0, t1), uint32_t(-1), 1, t2, 0},
    {"slti sign-extends", slti(t2, t0, -1), uint32_t(-2), 0, t2, 1},
    {"sltiu sign-extends then compares unsigned", sltiu(t2, t0, -1), 0xFFFFFFF0, 0, t2, 1},
    {"andi zero-extends", andi(t2, t0, 0x8001), 0xFFFFFFFF, 0, t2, 0x8001},
    {"xori zero-extends", xori(t2, t0, 0x8000), 0xFFFF0000, 0, t2, 0xFFFF8000},
    {"ori", ori(t2, t0, 0x00F0), 0x0F000000, 0, t2, 0x0F0000F0},
    {"nor", nor(t2, t0, t1), 0xF0F0F0F0, 0x0000FFFF, t2, 0x0F0F0000},
    {"lui", lui(t2, 0x8001), 0, 0, t2, 0x80010000},
    {"lb sign-extends", lb(t2, 3, t1), 0, DATA, t2, 0xFFFFFF80},
    {"lbu", lbu(t2, 3, t1), 0, DATA, t2, 0x80},
    {"lh sign-extends", lh(t2, 2, t1), 0, DATA, t2, 0xFFFF8081},
    {"lhu", lhu(t2, 2, t1), 0, DATA, t2, 0x8081},
    {"lw", lw(t2, 0, t1), 0, DATA, t2, 0x8081F0FE},
    {"lw negative offset", lw(t2, -4, t1), 0, DATA + 4, t2, 0x8081F0FE},
    {"mfhi", mfhi(t2), 0, 0, t2, 0x2222},
    {"mtlo", mtlo(t0), 0x55, 0, LO, 0x55},
    {"r0 stays zero", addiu(zero, t0, 5), 1, 0, zero, 0},
};

TEST_F(Interp, SingleInstructionResults) {
    for (const OneInstruction& c : kSingle) {
        SCOPED_TRACE(c.name);
        std::memset(&cpu, 0, sizeof(cpu));
        cpu[SP] = TEST_STACK;
        cpu[T0] = c.t0;
        cpu[T1] = c.t1;
        cpu[LO] = 0x1111;
        cpu[HI] = 0x2222;
        W32(DATA, 0x8081F0FE);
        Load({c.instr, jr(ra), nop});
        EXPECT_EQ(RunCapture(), "");
        EXPECT_EQ(cpu[c.reg], c.expect);
    }
}

// Compilers fill delay slots with whatever the block needs. Each of these
// must do in a delay slot exactly what it does in the main stream, after a
// taken branch and after a JR alike.
const uint32_t kSlotInstructions[] = {
    xor_(t2, t0, t1), nor(t2, t0, t1),   sllv(t2, t0, t1), srlv(t2, t0, t1), srav(t2, t0, t1),
    slti(t2, t0, 100), sltiu(t2, t0, -5), xori(t2, t0, 0xABCD), mfhi(t2),     mflo(t2),
    mthi(t0),          mtlo(t1),          mult(t0, t1),     multu(t0, t1),    div(t0, t1),
    divu(t0, t1),      lh(t2, 2, s0),     lhu(t2, 6, s0),   lb(t2, 5, s0),    lbu(t2, 7, s0),
    lw(t2, 4, s0),     lwl(t2, 5, s0),    lwr(t2, 6, s0),   sb(t0, 3, s0),    sh(t1, 6, s0),
    sw(t0, 8, s0),     swl(t0, 9, s0),    swr(t1, 10, s0),  mtc2(t0, 9),      mfc2(t2, 7),
    ctc2(t1, 30),      cfc2(t2, 3),       lwc2(12, 4, s0),  swc2(7, 12, s0),  mtc0(t0, 12),
    mfc0(t2, 12),      slt(t2, t1, t0),   sltu(t2, t1, t0), sra(t2, t0, 7),   subu(t2, t1, t0),
};

TEST_F(Interp, DelaySlotsRunTheFullInstructionSet) {
    struct Snapshot {
        CpuState regs;
        std::vector<uint8_t> data;
    };
    auto prepare = [&] {
        std::memset(&cpu, 0, sizeof(cpu));
        cpu[SP] = TEST_STACK;
        cpu[T0] = 0x9ABCDEF1;
        cpu[T1] = 0x00000013;
        cpu[S0] = DATA;
        cpu[LO] = 0x1111;
        cpu[HI] = 0x2222;
        cpu[GTE_DATA + 7] = 0x7777;
        cpu[GTE_CTRL + 3] = 0x3333;
        cpu[COP0] = 0x99;
        for (uint32_t i = 0; i < 16; ++i) W8(DATA + i, uint8_t(0xA0 + i * 7));
    };
    auto snapshot = [&] { return Snapshot{cpu, ReadBytes(DATA, 16)}; };

    for (uint32_t instr : kSlotInstructions) {
        SCOPED_TRACE(testing::Message() << std::hex << "instr " << instr);
        prepare();
        Snapshot before = snapshot();
        Load({instr, jr(ra), nop});
        EXPECT_EQ(RunCapture(), "");
        Snapshot main = snapshot();
        EXPECT_TRUE(std::memcmp(&main.regs, &before.regs, sizeof(CpuState)) != 0 || main.data != before.data)
            << "the instruction changed nothing";

        prepare();
        Load({beq(zero, zero, 2), instr, addiu(v1, zero, 1), jr(ra), nop});
        EXPECT_EQ(RunCapture(), "");
        Snapshot branch = snapshot();
        EXPECT_EQ(std::memcmp(&branch.regs, &main.regs, sizeof(CpuState)), 0);
        EXPECT_EQ(branch.data, main.data);

        prepare();
        Load({jr(ra), instr});
        EXPECT_EQ(RunCapture(), "");
        Snapshot jump = snapshot();
        EXPECT_EQ(std::memcmp(&jump.regs, &main.regs, sizeof(CpuState)), 0);
        EXPECT_EQ(jump.data, main.data);
    }
}

TEST_F(Interp, StoresAboveRamAreDroppedInDelaySlotsToo) {
    const uint32_t stores[] = {sw(t0, 0, t1), sh(t0, 0, t1), sb(t0, 0, t1), swl(t0, 3, t1), swr(t0, 0, t1),
                               swc2(1, 0, t1)};
    for (uint32_t store : stores) {
        for (bool slot : {false, true}) {
            SCOPED_TRACE(testing::Message() << std::hex << store << (slot ? " in a delay slot" : ""));
            std::memset(ram, 0, 16);
            cpu[T0] = 0xDEADBEEF;
            cpu[GTE_DATA + 1] = 0xDEADBEEF;
            cpu[T1] = 0x80200000;  // physical 0x200000: the first byte past RAM, which masks onto 0
            if (slot) Load({beq(zero, zero, 1), store, nop, jr(ra), nop});
            else Load({store, jr(ra), nop});
            EXPECT_EQ(RunCapture(), "");
            EXPECT_EQ(R32(0x80000000), 0u);
        }
    }
}

TEST_F(Interp, LoadsAtTheTopOfRamWrapInsteadOfLeavingIt) {
    W8(0x801FFFFE, 0x11);
    W8(0x801FFFFF, 0x22);
    W8(0x80000000, 0x33);
    W8(0x80000001, 0x44);
    cpu[T1] = 0x801FFFFE;
    Load({lw(t2, 0, t1), lh(t3, 1, t1), lwl(t4, 1, t1), lwc2(5, 0, t1), jr(ra), nop});
    EXPECT_EQ(RunCapture(), "");
    EXPECT_EQ(cpu[T2], 0x44332211u);
    EXPECT_EQ(cpu[T3], 0x3322u);
    EXPECT_EQ(cpu[GTE_DATA + 5], 0x44332211u);
}

TEST_F(Interp, JalToAHostRoutineCallsItAndGoesOnAfterTheDelaySlot) {
    Core_MapFunction(HOST_ROUTINE, RecordingRoutine);
    Load({addiu(sp, sp, -8), sw(ra, 0, sp), jal(HOST_ROUTINE), addiu(a0, zero, 5), addiu(v1, v0, 1), lw(ra, 0, sp),
          jr(ra), addiu(sp, sp, 8)});
    EXPECT_EQ(RunCapture(), "");
    EXPECT_EQ(g_host.calls, 1);
    EXPECT_EQ(g_host.a0, 5u);             // the delay slot ran before the call
    EXPECT_EQ(g_host.ra, BASE + 16);      // the console return address: after the delay slot
    EXPECT_EQ(cpu[V1], 41u);
    EXPECT_EQ(cpu[SP], TEST_STACK);

    // JALR with a link register of its own.
    g_host = {};
    cpu[T9] = HOST_ROUTINE;
    Load({jalr(s1, t9), addiu(a0, zero, 6), jr(ra), nop});
    EXPECT_EQ(RunCapture(), "");
    EXPECT_EQ(g_host.calls, 1);
    EXPECT_EQ(g_host.a0, 6u);
    EXPECT_EQ(cpu[S1], BASE + 8);
}

TEST_F(Interp, JalIntoHighRamKeepsInterpreting) {
    Load({addiu(v0, a0, 1), jr(ra), nop}, 0x801C0000);
    Load({addiu(sp, sp, -8), sw(ra, 0, sp), jal(0x801C0000), addiu(a0, zero, 9), lw(ra, 0, sp), addiu(v0, v0, 100),
          jr(ra), addiu(sp, sp, 8)});
    EXPECT_EQ(RunCapture(), "");
    EXPECT_EQ(cpu[V0], 110u);
    EXPECT_EQ(cpu[SP], TEST_STACK);
}

// A host routine that calls back into module code through the dispatcher,
// as translated code calling a map hook does: the runs nest.
void CallsBackIntoTheModule(uint8_t* ram, CpuState& cpu) {
    uint32_t ra = cpu[RA];
    cpu[RA] = 0x80023450;  // the translated caller's own return address
    cpu[A0] = cpu[V0];
    Core_CallAddress(ram, cpu, 0x801C0000);
    cpu[RA] = ra;
}

TEST_F(Interp, RunsNestThroughHostRoutines) {
    Core_MapFunction(HOST_ROUTINE, CallsBackIntoTheModule);
    Load({addiu(v0, a0, 1), jr(ra), nop}, 0x801C0000);
    Load({addiu(sp, sp, -8), sw(ra, 0, sp), addiu(v0, zero, 20), jal(HOST_ROUTINE), nop, addiu(v0, v0, 100),
          lw(ra, 0, sp), jr(ra), addiu(sp, sp, 8)});
    EXPECT_EQ(RunCapture(), "");
    EXPECT_EQ(cpu[V0], 121u);
    EXPECT_EQ(cpu[SP], TEST_STACK);
    EXPECT_EQ(InterpreterStartAddress, 0x801C0000u);
}

TEST_F(Interp, CallsToDisabledAndUnknownRoutinesReturnAtOnce) {
    // A console routine the system disables stays disabled when map code calls
    // it: its raw console code is not run.
    Core_MapFunction(0x80013E68, DoNothing);
    W32(0x80013E68, addiu(v0, zero, 66));
    W32(0x80013E6C, jr(ra));
    Load({addiu(sp, sp, -8), sw(ra, 0, sp), jal(0x80013E68), nop, jal(0x80040000), nop, lw(ra, 0, sp), jr(ra),
          addiu(sp, sp, 8)});
    cpu[V0] = 5;
    EXPECT_EQ(RunCapture(), "[FATAL] JUMP TO NULL OR UNKNOWN: 0x80040000 (Phys: 0x00040000)\n");
    EXPECT_EQ(cpu[V0], 5u);
    EXPECT_EQ(cpu[SP], TEST_STACK);
}

TEST_F(Interp, TailCallsOutOfTheModuleReturnToTheCallersRa) {
    Core_MapFunction(HOST_ROUTINE, RecordingRoutine);

    // J straight to a translated routine: it runs, then the run returns to the
    // host caller, as the routine's own return would on the console.
    Load({addiu(a0, zero, 3), j(HOST_ROUTINE), nop, addiu(v0, zero, 99), jr(ra), nop});
    EXPECT_EQ(RunCapture(), "");
    EXPECT_EQ(g_host.calls, 1);
    EXPECT_EQ(g_host.a0, 3u);
    EXPECT_EQ(cpu[V0], 40u);

    // A module routine that ends in a tail call, called from module code: the
    // host routine's return comes back to the module caller.
    g_host = {};
    cpu[T3] = HOST_ROUTINE;
    Load({jr(t3), addiu(a0, zero, 4)}, 0x801C0000);
    Load({addiu(sp, sp, -8), sw(ra, 0, sp), jal(0x801C0000), nop, addiu(v1, v0, 2), lw(ra, 0, sp), jr(ra),
          addiu(sp, sp, 8)});
    EXPECT_EQ(RunCapture(), "");
    EXPECT_EQ(g_host.calls, 1);
    EXPECT_EQ(g_host.a0, 4u);
    EXPECT_EQ(g_host.ra, 0x801A1190u + 16);
    EXPECT_EQ(cpu[V1], 42u);
    EXPECT_EQ(cpu[SP], TEST_STACK);
}

TEST_F(Interp, AJumpToABiosVectorAnswersTheCall) {
    // The console's BIOS stubs: function number in t1, jump to the vector.
    Load({addiu(t2, zero, 0xA0), jr(t2), addiu(t1, zero, 0x10), addiu(v0, zero, 99), jr(ra), nop});
    cpu[V0] = 77;
    Run();
    EXPECT_EQ(cpu[V0], 0u);  // A-function 0x10 answers 0
}

TEST_F(Interp, ARunEndsAfter100000Instructions) {
    // The loop body and the branch with its delay slot count two per round.
    Load({addiu(t0, t0, 1), beq(zero, zero, -2), nop});
    EXPECT_EQ(RunCapture(), "");
    EXPECT_EQ(cpu[T0], 50000u);
}

// The GPU command queue's "run at once" entry: the routine in a0 runs now,
// through the dispatcher, as the console library's queue add does.
void RunsA0AtOnce(uint8_t* ram, CpuState& cpu) {
    const uint32_t ra = cpu[RA];
    Core_CallAddress(ram, cpu, cpu[A0]);
    cpu[RA] = ra;
}

// Module code that hands itself to that entry re-enters itself without end:
// each entry a nested run. The nest stops at its depth bound with one line
// and every run returns to its caller; the host stack survives.
TEST_F(Interp, ARoutineThatQueuesItselfStopsAtTheDepthBound) {
    Core_MapFunction(HOST_ROUTINE, RunsA0AtOnce);
    constexpr uint32_t SELF = 0x801A0000;
    // lui a0, 0x801A; count the entry; jal the queue; nop; return.
    Load({lui(a0, 0x801A), lw(t0, 0, s0), addiu(t0, t0, 1), sw(t0, 0, s0), addiu(sp, sp, -8), sw(ra, 0, sp),
          jal(HOST_ROUTINE), nop, lw(ra, 0, sp), jr(ra), addiu(sp, sp, 8)},
         SELF);
    cpu[S0] = DATA;
    W32(DATA, 0);
    std::string out = RunCapture(SELF);
    EXPECT_EQ(out, "[INTERP] Runs nested 16 deep; run at 801A0000 not made\n");
    EXPECT_EQ(R32(DATA), 16u) << "the outermost run and fifteen nested ones";
    EXPECT_EQ(cpu[SP], TEST_STACK) << "every run returned through its own epilogue";
    EXPECT_EQ(cpu[RA], ENTRY_RA);

    // The bound belongs to one nest: the next run from the host nests anew.
    W32(DATA, 0);
    EXPECT_EQ(RunCapture(SELF), "[INTERP] Runs nested 16 deep; run at 801A0000 not made\n");
    EXPECT_EQ(R32(DATA), 16u);
}

// A host routine that runs the same module loop twice.
void RunsTheLoopTwice(uint8_t* ram, CpuState& cpu) {
    const uint32_t ra = cpu[RA];
    for (int i = 0; i < 2; ++i) {
        cpu[RA] = 0x80023450;
        Core_CallAddress(ram, cpu, 0x801C0000);
    }
    cpu[RA] = ra;
}

// Nested runs draw on the outermost run's bound: two endless loops below one
// run execute 100000 instructions between them, not 100000 each, and the
// nest says once where the bound ran out.
TEST_F(Interp, NestedRunsShareOneInstructionBound) {
    Core_MapFunction(HOST_ROUTINE, RunsTheLoopTwice);
    // Two counted per round: the add, and the branch with its delay slot.
    Load({addiu(t0, t0, 1), beq(zero, zero, -2), nop}, 0x801C0000);
    Load({addiu(t0, zero, 0), jal(HOST_ROUTINE), nop, addiu(v0, zero, 5), jr(ra), nop});
    cpu[V0] = 0;
    std::string out = RunCapture();
    // The outer add came first (the jal counts when it comes back); the loop
    // had the other 99999: 49999 whole rounds and the add of one more. The
    // second loop is not run at all.
    EXPECT_EQ(cpu[T0], 50000u);
    EXPECT_EQ(out, "[INTERP] Nested runs used up the bound of 100000 instructions at 801C0000\n");
    EXPECT_EQ(cpu[V0], 0u) << "the outer run ends with the bound, before its own rest";
}

TEST_F(Interp, LinkingBranchesWriteRaTakenOrNot) {
    cpu[K1] = ENTRY_RA;
    cpu[T0] = 5;
    Load({bltzal(t0, 10), nop, addiu(v0, zero, 1), jr(k1), nop});
    Run();
    EXPECT_EQ(cpu[RA], BASE + 8);
    EXPECT_EQ(cpu[V0], 1u);

    // Taken, into the module: the callee's return lands after the delay slot.
    std::memset(&cpu, 0, sizeof(cpu));
    cpu[K1] = ENTRY_RA;
    cpu[T0] = 5;
    Load({bgezal(t0, 4), addiu(v0, zero, 1), addiu(v0, v0, 10), jr(k1), nop, addiu(v0, v0, 100), jr(ra), nop});
    Run();
    EXPECT_EQ(cpu[V0], 111u);
}

TEST_F(Interp, StopRulesAndUnknownInstructionsAreLogged) {
    struct Case {
        const char* name;
        std::vector<uint32_t> words;
        uint32_t t0;
        const char* log;
    };
    const Case cases[] = {
        {"pc past RAM", {j(0x80200000), nop}, 0, "[INTERP] PC out of range: 80200000, aborting\n"},
        {"jr outside RAM", {jr(t0), nop}, 0x1F800000, "[INTERP] BAD JR target=1F800000 rs=8 at PC=801A1190\n"},
        {"cop1 is skipped", {0x44000000, jr(ra), nop}, 0,
         "[INTERP] Unknown opcode 11 at 801A1190 instr=44000000\n"},
        {"unknown funct is skipped", {0x00000001, jr(ra), nop}, 0, "[INTERP] Unknown SPECIAL funct 01 at 801A1190\n"},
        {"branch in a delay slot", {beq(zero, zero, 2), bne(zero, t0, 5), nop, jr(ra), nop}, 1,
         "[INTERP] Branch in a delay slot at 801A1194 instr=14080005 skipped\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cpu[T0] = c.t0;
        Load(c.words);
        EXPECT_EQ(RunCapture(), c.log);
    }

    // A return to an entry ra outside RAM still runs its delay slot.
    cpu[RA] = 0xBFC00000;
    Load({jr(ra), addiu(v0, zero, 3)});
    StartCapture();
    Interp_Run(ram, cpu, BASE);
    EXPECT_EQ(EndCapture(), "");
    EXPECT_EQ(cpu[V0], 3u);
}

TEST_F(Interp, CoprocessorMovesAreCopiesAndCommandsReachTheGeometryEngine) {
    cpu[T0] = 0x12345678;
    cpu[T1] = 0x00FF00FF;
    cpu[GTE_DATA + 31] = 0xAAAA5555;
    cpu[GTE_CTRL + 31] = 0x80001000;
    Load({mtc0(t0, 12), mfc0(t2, 13), mtc2(t0, 0), ctc2(t1, 5), mfc2(t3, 31), cfc2(t4, 31), jr(ra), nop});
    Run();
    EXPECT_EQ(cpu[COP0], 0x12345678u);
    EXPECT_EQ(cpu[T2], 0x12345678u);
    EXPECT_EQ(cpu[GTE_DATA + 0], 0x12345678u);
    EXPECT_EQ(cpu[GTE_CTRL + 5], 0x00FF00FFu);
    EXPECT_EQ(cpu[T3], 0xAAAA5555u);
    EXPECT_EQ(cpu[T4], 0x80001000u);

    // A perspective transform and a normal clip give what the command entry
    // gives on the same registers.
    for (uint32_t command : {0x0180001u, 0x1400006u}) {
        SCOPED_TRACE(command);
        std::memset(&cpu, 0, sizeof(cpu));
        cpu[GTE_DATA + 0] = 0x00200010;   // VXY0
        cpu[GTE_DATA + 1] = 0x00000400;   // VZ0
        cpu[GTE_DATA + 12] = 0x00100010;  // SXY0..2 for the clip
        cpu[GTE_DATA + 13] = 0x00100040;
        cpu[GTE_DATA + 14] = 0x00400020;
        cpu[GTE_CTRL + 0] = 0x00001000;   // rotation: identity
        cpu[GTE_CTRL + 2] = 0x00001000;
        cpu[GTE_CTRL + 4] = 0x00001000;
        cpu[GTE_CTRL + 7] = 0x00000200;   // TRZ
        cpu[GTE_CTRL + 24] = 160 << 16;   // OFX
        cpu[GTE_CTRL + 25] = 120 << 16;   // OFY
        cpu[GTE_CTRL + 26] = 256;         // H
        CpuState expected = cpu;
        Core_GteCommand(expected, command);
        Load({cop2(command), jr(ra), nop});
        Run();
        for (uint32_t w = GTE_DATA; w < COP0; ++w) EXPECT_EQ(cpu[w], expected[w]) << "word " << w;
    }
}

}  // namespace
