// Differential check of the interpreter against a real MIPS: random streams
// of the integer instructions the interpreter supports run under qemu-mipsel
// (wrapped in a tiny static program of raw system calls, no libc) and under
// Interp_Run, and must end with the same registers, HI, LO and memory.
//
// qemu emulates a MIPS32 processor, not the R3000A. The generator leaves out
// exactly what the two really do differently, and what the interpreter
// deliberately does not model:
// - load delay slots: on the R3000 the instruction right after a load still
//   sees the old register, MIPS32 interlocks; so no instruction reads a
//   register loaded by the instruction before it (and no load stands in a
//   branch delay slot, whose successor is the branch target);
// - HI/LO hazards: on the R3000 a MULT, DIV, MTHI or MTLO within two
//   instructions after MFHI/MFLO corrupts the moved value; the generator keeps
//   them apart (and keeps MFHI/MFLO out of delay slots);
// - division by zero and 0x80000000 / -1, whose results MIPS32 leaves
//   unpredictable: every divisor is first made positive and odd;
// - the overflow traps of ADD, ADDI and SUB (both processors trap; the
//   interpreter adds without trapping, and compilers never emit them);
// - branches in delay slots (undefined on both), BLTZAL/BGEZAL with rs = ra
//   (unpredictable on MIPS32), and unaligned LH/LW/SH/SW (address errors);
// - link addresses, which depend on where the code sits: ra is compared
//   relative to the start of its stream.
#include <cstdio>
#include <random>
#include <sstream>
#include <vector>

#include "core/function_map.h"
#include "core/interpreter.h"
#include "tools/lib/mips_encode.h"
#include "tests/support/guest_fixture.h"
#include "tools/lib/disc_writer.h"

using namespace enc;

namespace {

constexpr uint32_t STREAM_BASE = 0x801A1190;
constexpr uint32_t MEM = 0x80100000;
constexpr uint32_t MEM_SIZE = 256;
constexpr uint32_t MEM_BIAS = 128;  // fp points into the middle of the buffer
constexpr int FIRST_FREE = 1, LAST_FREE = 25;  // at .. t9: the registers streams write
constexpr int DUMP_WORDS = 35;                  // base, r1..r31, HI, LO, spare

struct Instr {
    uint32_t word;
    uint32_t reads;      // register mask read
    int writes;          // register written by a load (-1 none), for the load-delay rule
    bool load = false;
    bool hiLoMove = false;   // MFHI / MFLO
    bool hiLoWrite = false;  // MULT, DIV, MTHI, MTLO
    bool branch = false;
    int jumpTo = -1;         // J: target instruction index (encoded per world)
    int branchTo = -1;       // conditional branch target index
};

struct Stream {
    std::vector<Instr> code;
    uint32_t regs[32];
    uint32_t hi, lo;
    uint8_t mem[MEM_SIZE];
};

uint32_t Bit(uint32_t r) { return 1u << r; }

struct Generator {
    std::mt19937 rng;
    explicit Generator(uint32_t seed) : rng(seed) {}

    uint32_t Pick(uint32_t n) { return rng() % n; }
    uint32_t Dest() { return Pick(12) == 0 ? 0 : FIRST_FREE + Pick(LAST_FREE - FIRST_FREE + 1); }
    uint32_t Src() { return Pick(10) == 0 ? 0 : FIRST_FREE + Pick(LAST_FREE - FIRST_FREE + 1); }
    uint32_t Value() {
        static const uint32_t special[] = {0, 1, 2, 0xFFFFFFFF, 0x80000000, 0x7FFFFFFF, 0xFFFF, 0x8000, 31, 32};
        switch (Pick(4)) {
            case 0: return special[Pick(10)];
            case 1: return Pick(200) - 100;
            default: return uint32_t(rng());
        }
    }

    // One plain instruction (no branch). allowLoad / allowHiLo limit what a
    // delay slot may hold.
    std::vector<Instr> Plain(bool inSlot) {
        for (;;) {
            uint32_t kind = Pick(inSlot ? 30 : 36);
            uint32_t d = Dest(), s = Src(), t = Src();
            uint32_t imm = uint32_t(rng());
            auto r3 = [&](uint32_t w) { return std::vector<Instr>{{w, Bit(s) | Bit(t), -1}}; };
            switch (kind) {
                case 0: return r3(addu(d, s, t));
                case 1: return r3(subu(d, s, t));
                case 2: return r3(and_(d, s, t));
                case 3: return r3(or_(d, s, t));
                case 4: return r3(xor_(d, s, t));
                case 5: return r3(nor(d, s, t));
                case 6: return r3(slt(d, s, t));
                case 7: return r3(sltu(d, s, t));
                case 8: return r3(sllv(d, t, s));
                case 9: return r3(srlv(d, t, s));
                case 10: return r3(srav(d, t, s));
                case 11: return {{sll(d, t, imm), Bit(t), -1}};
                case 12: return {{srl(d, t, imm), Bit(t), -1}};
                case 13: return {{sra(d, t, imm), Bit(t), -1}};
                case 14: return {{addiu(d, s, int32_t(int16_t(imm))), Bit(s), -1}};
                case 15: return {{slti(d, s, int32_t(int16_t(imm))), Bit(s), -1}};
                case 16: return {{sltiu(d, s, int32_t(int16_t(imm))), Bit(s), -1}};
                case 17: return {{andi(d, s, imm & 0xFFFF), Bit(s), -1}};
                case 18: return {{ori(d, s, imm & 0xFFFF), Bit(s), -1}};
                case 19: return {{xori(d, s, imm & 0xFFFF), Bit(s), -1}};
                case 20: return {{lui(d, imm & 0xFFFF), 0, -1}};
                case 21: {
                    Instr i{mult(s, t), Bit(s) | Bit(t), -1};
                    i.hiLoWrite = true;
                    return {i};
                }
                case 22: {
                    Instr i{multu(s, t), Bit(s) | Bit(t), -1};
                    i.hiLoWrite = true;
                    return {i};
                }
                case 23: {
                    Instr i{mthi(s), Bit(s), -1};
                    i.hiLoWrite = true;
                    return {i};
                }
                case 24: {
                    Instr i{mtlo(s), Bit(s), -1};
                    i.hiLoWrite = true;
                    return {i};
                }
                case 25: case 26: case 27: {  // stores, aligned to their size
                    int32_t off = int32_t(Pick(MEM_SIZE)) - int32_t(MEM_BIAS);
                    uint32_t w;
                    if (kind == 25) w = Pick(2) ? sw(t, off & ~3, fp) : sh(t, off & ~1, fp);
                    else if (kind == 26) w = sb(t, off, fp);
                    else w = Pick(2) ? swl(t, off, fp) : swr(t, off, fp);
                    return {{w, Bit(t), -1}};
                }
                case 28: case 29: {  // division, its divisor made positive and odd first
                    if (t == 0) continue;
                    if (inSlot) continue;
                    Instr a{srl(t, t, 1), Bit(t), -1}, b{ori(t, t, 1), Bit(t), -1};
                    Instr c{kind == 28 ? div(s, t) : divu(s, t), Bit(s) | Bit(t), -1};
                    c.hiLoWrite = true;
                    return {a, b, c};
                }
                case 30: case 31: {
                    Instr i{kind == 30 ? mfhi(d) : mflo(d), 0, -1};
                    i.hiLoMove = true;
                    return {i};
                }
                default: {  // loads
                    if (d == 0) continue;
                    int32_t off = int32_t(Pick(MEM_SIZE)) - int32_t(MEM_BIAS);
                    uint32_t w;
                    uint32_t reads = Bit(fp);
                    switch (Pick(7)) {
                        case 0: w = lw(d, off & ~3, fp); break;
                        case 1: w = lh(d, off & ~1, fp); break;
                        case 2: w = lhu(d, off & ~1, fp); break;
                        case 3: w = lb(d, off, fp); break;
                        case 4: w = lbu(d, off, fp); break;
                        case 5: w = lwl(d, off, fp), reads |= Bit(d); break;
                        default: w = lwr(d, off, fp), reads |= Bit(d); break;
                    }
                    Instr i{w, reads, int(d)};
                    i.load = true;
                    return {i};
                }
            }
        }
    }

    Stream Make(size_t groups, bool withBranches) {
        Stream st{};
        for (int r = 0; r < 32; ++r) st.regs[r] = 0;
        for (int r = FIRST_FREE; r <= LAST_FREE; ++r) st.regs[r] = Value();
        st.hi = Value();
        st.lo = Value();
        for (auto& b : st.mem) b = uint8_t(rng());

        std::vector<size_t> groupStart;
        std::vector<int> pendingBranch;  // instruction indices of branches to aim
        int loadedReg = -1;              // written by the instruction just before
        int sinceMove = 99;              // instructions since the last MFHI/MFLO
        auto fits = [&](const std::vector<Instr>& g) {
            int loaded = loadedReg, since = sinceMove;
            for (const Instr& i : g) {
                if (loaded > 0 && (i.reads & Bit(uint32_t(loaded)))) return false;
                if (i.hiLoWrite && since < 2) return false;
                loaded = i.load ? i.writes : -1;
                since = i.hiLoMove ? 0 : since + 1;
            }
            return true;
        };
        auto place = [&](const std::vector<Instr>& g) {
            groupStart.push_back(st.code.size());
            for (const Instr& i : g) {
                st.code.push_back(i);
                loadedReg = i.load ? i.writes : -1;
                sinceMove = i.hiLoMove ? 0 : sinceMove + 1;
            }
        };

        for (size_t g = 0; g < groups; ++g) {
            if (withBranches && Pick(4) == 0) {
                Instr br{0, 0, -1};
                br.branch = true;
                uint32_t s = Src(), t = Src();
                switch (Pick(9)) {
                    case 0: br.word = beq(s, t, 0), br.reads = Bit(s) | Bit(t); break;
                    case 1: br.word = bne(s, t, 0), br.reads = Bit(s) | Bit(t); break;
                    case 2: br.word = blez(s, 0), br.reads = Bit(s); break;
                    case 3: br.word = bgtz(s, 0), br.reads = Bit(s); break;
                    case 4: br.word = bltz(s, 0), br.reads = Bit(s); break;
                    case 5: br.word = bgez(s, 0), br.reads = Bit(s); break;
                    case 6: br.word = bltzal(s, 0), br.reads = Bit(s); break;
                    case 7: br.word = bgezal(s, 0), br.reads = Bit(s); break;
                    default: br.word = 0, br.jumpTo = 0; break;  // J
                }
                std::vector<Instr> slot;
                do slot = Plain(true);
                while (slot.size() != 1 || slot[0].load || slot[0].hiLoMove);
                std::vector<Instr> group{br, slot[0]};
                if (!fits(group)) {
                    --g;
                    continue;
                }
                pendingBranch.push_back(int(st.code.size()));
                place(group);
                continue;
            }
            std::vector<Instr> group = Plain(false);
            if (!fits(group)) {
                --g;
                continue;
            }
            place(group);
        }
        // Aim every branch forward at a group start after its delay slot, or at
        // the end of the stream.
        const int end = int(st.code.size());
        for (int at : pendingBranch) {
            std::vector<int> choices;
            for (size_t gs : groupStart)
                if (int(gs) >= at + 2 && int(gs) <= at + 12) choices.push_back(int(gs));
            if (at + 12 >= end) choices.push_back(end);
            int target = choices[Pick(uint32_t(choices.size()))];
            Instr& br = st.code[size_t(at)];
            if (br.jumpTo >= 0) br.jumpTo = target;
            else br.branchTo = target, br.word |= uint32_t(target - (at + 1)) & 0xFFFF;
        }
        return st;
    }
};

std::string Hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%08X", v);
    return b;
}

// The qemu program: for each stream, set the registers, run it, store the
// registers into its dump record; at the end write all records and all
// memory buffers to standard output and exit.
std::string QemuProgram(const std::vector<Stream>& streams) {
    std::ostringstream s;
    s << "\t.set noreorder\n\t.set noat\n\t.text\n\t.globl __start\n__start:\n";
    for (size_t k = 0; k < streams.size(); ++k) {
        const Stream& st = streams[k];
        s << "\tla $30, mem" << k << "+" << MEM_BIAS << "\n";
        s << "\tmove $31, $0\n";
        s << "\tli $1, " << Hex(st.hi) << "\n\tmthi $1\n\tli $1, " << Hex(st.lo) << "\n\tmtlo $1\n";
        s << "\tnop\n\tnop\n";
        for (int r = FIRST_FREE; r <= LAST_FREE; ++r) s << "\tli $" << r << ", " << Hex(st.regs[r]) << "\n";
        s << "s" << k << ":\n";
        for (size_t i = 0; i < st.code.size(); ++i) {
            s << "i" << k << "_" << i << ":\n";
            if (st.code[i].jumpTo >= 0) s << "\tj i" << k << "_" << st.code[i].jumpTo << "\n";
            else s << "\t.word " << Hex(st.code[i].word) << "\n";
        }
        s << "i" << k << "_" << st.code.size() << ":\n";
        s << "\tla $26, dump" << k << "\n";
        s << "\tla $27, s" << k << "\n\tsw $27, 0($26)\n";
        for (int r = 1; r < 32; ++r)
            if (r != 26 && r != 27) s << "\tsw $" << r << ", " << 4 * r << "($26)\n";
        s << "\tmfhi $27\n\tsw $27, 128($26)\n\tmflo $27\n\tsw $27, 132($26)\n";
    }
    s << "\tli $4, 1\n\tla $5, dumps\n\tli $6, " << streams.size() * DUMP_WORDS * 4 << "\n\tli $2, 4004\n\tsyscall\n";
    s << "\tli $4, 1\n\tla $5, mem0\n\tli $6, " << streams.size() * MEM_SIZE << "\n\tli $2, 4004\n\tsyscall\n";
    s << "\tli $4, 0\n\tli $2, 4001\n\tsyscall\n";
    s << "\t.data\n\t.align 4\ndumps:\n";
    for (size_t k = 0; k < streams.size(); ++k) s << "dump" << k << ":\t.space " << DUMP_WORDS * 4 << "\n";
    for (size_t k = 0; k < streams.size(); ++k) {
        s << "mem" << k << ":\n";
        for (uint32_t i = 0; i < MEM_SIZE; ++i) s << (i % 16 == 0 ? "\t.byte " : ",") << unsigned(streams[k].mem[i]) << (i % 16 == 15 ? "\n" : "");
    }
    return s.str();
}

struct QemuDiff : GuestFixture {
    void SetUp() override {
        GuestFixture::SetUp();
        Core_ClearFunctionMap();
    }

    void Check(uint32_t seed, size_t count, size_t groups, bool withBranches) {
        std::string gcc = DM_MIPSEL_GCC;
        ASSERT_FALSE(gcc.empty()) << "mipsel-linux-gnu-gcc is needed (Debian package gcc-mipsel-linux-gnu)";
        ProcessResult probe = RunProcess("qemu-mipsel -version", "/");
        ASSERT_EQ(probe.exitCode, 0) << "qemu-mipsel is needed (Debian package qemu-user): " << probe.output;

        Generator gen(seed);
        std::vector<Stream> streams;
        for (size_t k = 0; k < count; ++k) streams.push_back(gen.Make(groups, withBranches));

        TempDir dir("dm_qemu");
        ASSERT_TRUE(tools::WriteFileBytes(dir.File("streams.S"), [&] {
            std::string text = QemuProgram(streams);
            return std::vector<uint8_t>(text.begin(), text.end());
        }()));
        ProcessResult cc = RunProcess(gcc + " -march=mips32 -mno-abicalls -fno-pic -no-pie -static -nostdlib "
                                            "-Wl,--build-id=none -o streams streams.S",
                                      dir.path);
        ASSERT_EQ(cc.exitCode, 0) << cc.output;
        ProcessResult run = RunProcess("qemu-mipsel ./streams > out.bin", dir.path);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        std::vector<uint8_t> out;
        ASSERT_TRUE(tools::ReadFileBytes(dir.File("out.bin"), out));
        ASSERT_EQ(out.size(), count * (DUMP_WORDS * 4 + MEM_SIZE));

        for (size_t k = 0; k < count; ++k) {
            const Stream& st = streams[k];
            uint32_t real[DUMP_WORDS];
            std::memcpy(real, out.data() + k * DUMP_WORDS * 4, sizeof real);
            const uint8_t* realMem = out.data() + count * DUMP_WORDS * 4 + k * MEM_SIZE;

            // The same stream in console RAM, ending in a return to the entry ra
            // (0: no stream instruction reaches it before the end).
            std::memset(&cpu, 0, sizeof(cpu));
            for (int r = FIRST_FREE; r <= LAST_FREE; ++r) cpu[size_t(r)] = st.regs[r];
            cpu[HI] = st.hi;
            cpu[LO] = st.lo;
            cpu[FP] = MEM + MEM_BIAS;
            cpu[RA] = 0;
            Ram_CopyIn(ram, MEM, st.mem, MEM_SIZE);
            std::vector<uint32_t> words;
            for (const Instr& i : st.code)
                words.push_back(i.jumpTo >= 0 ? j(STREAM_BASE + 4 * uint32_t(i.jumpTo)) : i.word);
            words.push_back(jr(zero));
            words.push_back(nop);
            for (size_t i = 0; i < words.size(); ++i) W32(STREAM_BASE + uint32_t(4 * i), words[i]);
            StartCapture();
            Interp_Run(ram, cpu, STREAM_BASE);
            std::string log = EndCapture();

            std::ostringstream trace;
            trace << "stream " << k << " (seed " << seed << "):";
            for (uint32_t w : words) trace << " " << Hex(w);
            SCOPED_TRACE(trace.str());
            EXPECT_EQ(log, "");
            for (int r = FIRST_FREE; r <= LAST_FREE; ++r) EXPECT_EQ(cpu[size_t(r)], real[r]) << "r" << r;
            uint32_t ourLink = cpu[RA] ? cpu[RA] - STREAM_BASE : 0;
            uint32_t realLink = real[31] ? real[31] - real[0] : 0;
            EXPECT_EQ(ourLink, realLink) << "ra relative to the stream";
            EXPECT_EQ(cpu[HI], real[32]) << "HI";
            EXPECT_EQ(cpu[LO], real[33]) << "LO";
            EXPECT_EQ(ReadBytes(MEM, MEM_SIZE), std::vector<uint8_t>(realMem, realMem + MEM_SIZE)) << "memory";
            if (HasFailure()) return;
        }
    }
};

TEST_F(QemuDiff, StraightLineStreamsMatchARealMips) { Check(1, 150, 40, false); }

TEST_F(QemuDiff, StreamsWithBranchesAndDelaySlotsMatchARealMips) { Check(2, 200, 40, true); }

}  // namespace
