// The BIOS vectors: string and memory functions, printf, rand, the CD
// control forwarding, the stream completion and the forced answers.
#include <vector>

#include "core/bios.h"
#include "core/cd_emulation.h"
#include "core/function_map.h"
#include "tests/support/guest_fixture.h"

namespace {

// Drives the BIOS vector handlers as console code would: a function number goes in T1, arguments
// in the argument registers and stack, and the results are read back from V0, console RAM and
// captured output. The A, B and C vectors share that convention, so the fixture's helpers only
// wrap the A vector and printf. The function map, the pending stream read and the sync callback
// address are global state, which is why the fixture resets them around the tests. The stream test
// depends on order: a CdControl command must queue a read before the completion call can report
// it.
constexpr uint32_t STR_A = 0x80100000;
constexpr uint32_t STR_B = 0x80100100;
constexpr uint32_t BUF = 0x80100200;
constexpr uint32_t TOP = 0x80200000;  // one past the last console RAM byte

struct Bios : GuestFixture {
    void SetUp() override {
        GuestFixture::SetUp();
        Core_ClearFunctionMap();
        PendingStreamRead = {0, 0, 0};
        CdSyncCallbackAddress = 0;
    }
    void TearDown() override {
        // Mappings are global, so RecordSync must not stay reachable at its console address once
        // the stream test ends.
        Core_ClearFunctionMap();
        CdSyncCallbackAddress = 0;
        GuestFixture::TearDown();
    }
    // V0 is not preset here, so for a function that leaves V0 alone this returns whatever the
    // register held before the call.
    uint32_t A(uint32_t fn, uint32_t a0 = 0, uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a3 = 0) {
        cpu[T1] = fn;
        Args(a0, a1, a2, a3);
        Call(Bios_CallA);
        return cpu[V0];
    }
    // The format overwrites STR_A on each call, so a string meant for %s has to live elsewhere;
    // the tests use STR_B. Arguments after the third must already be on the console stack.
    std::string Printf(const std::string& fmt, uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a3 = 0) {
        WriteString(STR_A, fmt);
        cpu[T1] = 0x3F;
        Args(STR_A, a1, a2, a3);
        return CallCapture(Bios_CallA);
    }
};

TEST_F(Bios, StringAndMemoryFunctions) {
    WriteString(STR_A, "dusk");
    WriteString(STR_B, "moor");
    EXPECT_EQ(A(0x15, STR_A), 4u);
    // strcat changes STR_A in place and answers the destination, so the strcpy below copies the
    // joined eight characters.
    EXPECT_EQ(A(0x1A, STR_A, STR_B), STR_A);
    EXPECT_EQ(ReadString(STR_A), "duskmoor");
    EXPECT_EQ(A(0x16, BUF, STR_A), BUF);
    EXPECT_EQ(ReadString(BUF), "duskmoor");

    struct Cmp {
        const char* a;
        const char* b;
        uint32_t fn, n;
        int32_t sign;
    };
    // n matters only to 0x18 and 0x19: "abcX" and "abcY" are equal over 3 bytes and differ over 4,
    // and a count of 0 makes even "b" and "a" equal. Byte 0x80 must rank above 'a' (128 against
    // 97); compared as signed it would be -128 and the sign would flip.
    const Cmp cmps[] = {
        {"abc", "abc", 0x17, 0, 0},   {"abc", "abd", 0x17, 0, -1},      {"abd", "abc", 0x17, 0, 1},
        {"ab", "abc", 0x17, 0, -1},   {"\x80", "a", 0x17, 0, 1},         // unsigned bytes
        {"abcX", "abcY", 0x18, 3, 0}, {"abcX", "abcY", 0x19, 4, -1},    {"b", "a", 0x18, 0, 0},
    };
    for (const Cmp& c : cmps) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        WriteString(STR_A, c.a);
        WriteString(STR_B, c.b);
        int32_t r = int32_t(A(c.fn, STR_A, STR_B, c.n));
        // Reduces the result to -1, 0 or 1, since only 0x17 is held to those exact values.
        EXPECT_EQ((r > 0) - (r < 0), c.sign);
        if (c.fn == 0x17) {
            EXPECT_TRUE(r == -1 || r == 0 || r == 1);
        }
    }

    WriteBytes(STR_A, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(A(0x2A, BUF, STR_A, 6), BUF);
    EXPECT_EQ(ReadBytes(BUF, 6), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    // Only the low byte of the fill value counts, so 0x1AB stores 0xAB, and the bytes 5 and 6
    // beyond the count survive.
    EXPECT_EQ(A(0x2B, BUF, 0x1AB, 4), BUF);
    EXPECT_EQ(ReadBytes(BUF, 6), (std::vector<uint8_t>{0xAB, 0xAB, 0xAB, 0xAB, 5, 6}));
    // A negative count copies nothing, as the BIOS's own check does.
    EXPECT_EQ(A(0x2B, BUF, 0, 0xFFFFFFFF), BUF);
    EXPECT_EQ(R8(BUF), 0xABu);
}

TEST_F(Bios, StringAndMemoryFunctionsStopAtTheEndOfRam) {
    // Runs that would pass the end of RAM are cut there (the sanitizer build
    // would see a host overrun).
    std::vector<uint8_t> fill(32, 'x');
    WriteBytes(TOP - 8, std::vector<uint8_t>(8, 'y'));  // a string with no zero before the end
    EXPECT_EQ(A(0x15, TOP - 8), 8u);
    // A marker on the first RAM byte: an address that ran past TOP and was masked to the RAM size
    // would land here and change it.
    W8(0x80000000, 0x77);
    EXPECT_EQ(A(0x2B, TOP - 4, 0x55, 100), TOP - 4);
    EXPECT_EQ(R32(TOP - 4), 0x55555555u);
    EXPECT_EQ(R8(0x80000000), 0x77u);  // no wrap onto the bottom of RAM
    WriteBytes(STR_A, fill);
    A(0x2A, TOP - 6, STR_A, 32);
    EXPECT_EQ(ReadBytes(TOP - 6, 6), std::vector<uint8_t>(6, 'x'));
    EXPECT_EQ(R8(0x80000000), 0x77u);
    A(0x2A, STR_A, TOP - 3, 64);  // source at the end
    A(0x16, TOP - 2, STR_B);       // strcpy into the last two bytes
    WriteString(STR_B, "abcdef");
    // Only 'a' and 'b' fit before TOP, so the copy ends there without a terminating zero.
    A(0x16, TOP - 2, STR_B);
    EXPECT_EQ(R8(TOP - 2), 'a');
    EXPECT_EQ(R8(TOP - 1), 'b');
    EXPECT_EQ(R8(0x80000000), 0x77u);
    WriteBytes(TOP - 4, {'a', 'b', 'c', 'd'});
    A(0x1A, TOP - 4, STR_B);  // strcat onto a string that fills RAM to the end
    EXPECT_EQ(R8(0x80000000), 0x77u);
    // Neither operand has a zero before TOP, so the comparison has to end at the RAM limit and
    // report equality.
    EXPECT_EQ(A(0x17, TOP - 4, TOP - 4), 0u);
}

TEST_F(Bios, PrintfFormatsConsoleValuesWithItsOwnFormatter) {
    WriteString(STR_B, "moor");
    struct Case {
        const char* fmt;
        uint32_t a1, a2, a3;
        const char* out;
    };
    const Case cases[] = {
        {"hp %d/%i", uint32_t(-5), 30, 0, "[GAME] hp -5/30\n"},
        {"%u %x %X", 0xFFFFFFFF, 0xBEEF, 0xBEEF, "[GAME] 4294967295 beef BEEF\n"},
        {"[%08X] [%5d] [%05d]", 0x1F, 42, 42, "[GAME] [0000001F] [   42] [00042]\n"},
        {"[%-5d] [%-4x] [%3d]", 42, 0xA, 123456, "[GAME] [42   ] [a   ] [123456]\n"},
        {"%-6s|%6s|", STR_B, STR_B, 0, "[GAME] moor  |  moor|\n"},
        {"%c%c%c", 'o', 'k', '!', "[GAME] ok!\n"},
        {"%s and %s", STR_B, 1234, 0, "[GAME] moor and (null)\n"},  // %s of a plain number
        {"100%% %n done", 0, 0, 0, "[GAME] 100%  done\n"},          // %n writes nothing
        {"%p", 0x80012345, 0, 0, "[GAME] 0x80012345\n"},
        {"%+d % d %.3s %#x %hd %hhu", 7, 7, STR_B, "[GAME] +7  7 moo "},  // continued below
        {"line\n", 0, 0, 0, "[GAME] line\n"},
        {"%*d|%.*d", 6, 12, 3, "[GAME]     12|"},
        {"%q%", 0, 0, 0, "[GAME] %q%\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fmt);
        std::string out = Printf(c.fmt, c.a1, c.a2, c.a3);
        // Compares only the start of the output, because two rows use more than three arguments
        // and the console stack is not filled yet. Both formats are checked in full below.
        EXPECT_EQ(out.substr(0, std::string(c.out).size()), c.out);
        EXPECT_EQ(cpu[V0], 0u);
    }
    // Further arguments come from the console stack, from sp + 16 on.
    StackArg(0, 0x1234);
    StackArg(1, uint32_t(-1));
    // %hd keeps the low 16 bits, so 0x10005 prints as 5. In the longer format below the same word
    // meets %hhu, whose low byte is also 5.
    StackArg(2, 0x10005);
    EXPECT_EQ(Printf("%d %d %d %x %d %hd", 1, 2, 3), "[GAME] 1 2 3 1234 -1 5\n");
    EXPECT_EQ(Printf("%+d % d %.3s %#x %hd %hhu", 7, 7, STR_B), "[GAME] +7  7 moo 0x1234 -1 5\n");
    // The 3 is taken as the precision, so the value comes from the first stack word: 0x1234 is
    // 4660, already longer than three digits.
    EXPECT_EQ(Printf("%*d|%.*d", 6, 12, 3), "[GAME]     12|4660\n");
    // An empty text gets the prefix but no added newline, unlike the unterminated texts above.
    EXPECT_EQ(Printf(""), "[GAME] ");
}

TEST_F(Bios, PrintfReadsOnlyInsideConsoleRam) {
    // No format outside RAM: nothing printed, v0 unchanged.
    cpu[T1] = 0x3F;
    // A marker value, so that a handler writing any other answer to V0 would show.
    cpu[V0] = 0x99;
    Args(0);
    EXPECT_EQ(CallCapture(Bios_CallA), "");
    EXPECT_EQ(cpu[V0], 0x99u);
    Args(0x1F800000);
    EXPECT_EQ(CallCapture(Bios_CallA), "");

    // A format and a %s argument that run into the end of RAM stop there; a
    // huge width is bounded.
    WriteBytes(TOP - 4, {'%', 's', '%', 'd'});
    // These twelve bytes sit directly before the format with no zero between, so %s prints them
    // and runs on through "%s%d" up to TOP. The format's own %d then prints 3.
    WriteBytes(TOP - 16, std::vector<uint8_t>(12, 'z'));
    Args(TOP - 4, TOP - 16, 3);
    EXPECT_EQ(CallCapture(Bios_CallA), "[GAME] zzzzzzzzzzzz%s%d3\n");
    std::string wide = Printf("%999999999d", 1);
    EXPECT_LT(wide.size(), 2000u);
    EXPECT_EQ(wide.back(), '\n');
}

TEST_F(Bios, RandIsAFifteenBitGeneratorWithASettableSeed) {
    // The C library's reference generator from seed 1.
    Bios_SetRandSeed(1);
    // The generator carries its state from call to call, so these values hold only in this order,
    // straight after seeding.
    const uint32_t first[] = {16838, 5758, 10113, 17515, 31051};
    for (uint32_t v : first) EXPECT_EQ(A(0x2F), v);
    Bios_SetRandSeed(0x1234);
    uint32_t lo = 0xFFFFFFFF, hi = 0;
    for (int i = 0; i < 20000; ++i) {
        uint32_t v = A(0x2F);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // The bounds are loose, but the fixed seed makes the 20000 draws the same on each run, so the
    // check cannot fail by chance.
    EXPECT_LE(hi, 32767u);
    EXPECT_GT(hi, 32000u);
    EXPECT_LT(lo, 500u);
}

TEST_F(Bios, ForcedAndUnhandledAnswers) {
    struct Case {
        HostFunction vector;
        uint32_t fn, a0, v0Before;
        const char* log;
        uint32_t v0;
    };
    // V0 starts at 7 so that an untouched register can be told from a forced answer. The fallbacks
    // differ by vector: an unhandled A function answers 1, a B function 0, and a C function leaves
    // V0 as it was.
    const Case cases[] = {
        {Bios_CallA, 0x10, 0, 7, "", 0},
        {Bios_CallA, 0x3C, 0, 7, "[BIOS] Game called Exit!\n", 7},
        {Bios_CallA, 0x99, 0, 7, "[BIOS] WARNING: Unhandled A-function: 0x99\n", 1},
        {Bios_CallB, 0x47, 1, 7, "[MC] card_info port=1\n", 2},
        {Bios_CallB, 0x4A, 0, 7, "", 1},
        {Bios_CallB, 0x4B, 0, 7, "", 1},
        {Bios_CallB, 0x4C, STR_B, 7, "[BIOS puts] moor\n", 0},
        {Bios_CallB, 0x56, 0, 7, "", 7},
        {Bios_CallB, 0x20, 0x1234, 7, "[BIOS] B-Call: 0x20 (a0=0x00001234)\n", 0},
        {Bios_CallC, 0x02, 0, 7, "[BIOS] CdInit called -> Forcing Success!\n", 1},
        {Bios_CallC, 0x0A, 0, 7, "[BIOS] 0x0A  -> Forcing r2 = 1!\n", 1},
        {Bios_CallC, 0x13, 0x55, 7, "[BIOS] C-Call: 0x13 (a0=0x00000055)\n", 7},
    };
    WriteString(STR_B, "moor");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.fn);
        cpu[T1] = c.fn;
        cpu[V0] = c.v0Before;
        Args(c.a0);
        EXPECT_EQ(CallCapture(c.vector), c.log);
        EXPECT_EQ(cpu[V0], c.v0);
    }
    // The dispatcher hands the vectors to these handlers.
    EXPECT_EQ(Core_LookupFunction(0xA0), Bios_CallA);
    // No test code mapped these addresses, and the B vector is found through its 0x80000000 alias
    // as well.
    EXPECT_EQ(Core_LookupFunction(0x800000B0), Bios_CallB);
    EXPECT_EQ(Core_LookupFunction(0xC0), Bios_CallC);
}

TEST_F(Bios, CdControlForwardingShiftsTheArgumentsWhenA0IsTheFunction) {
    // Sector 16 plus the disc's 150-frame lead-in is frame 166, which is 2 seconds and 16 frames
    // at 75 a second. In BCD that gives the expected 00 02 16.
    CurrentLba = 16;
    for (uint32_t fn : {0x3Fu, 0x78u}) {
        SCOPED_TRACE(fn);
        // a0 = the function number itself: the command is in a1, the
        // parameter pointer in a2.
        std::memset(ram + (BUF & RAM_MASK), 0, 4);
        cpu[T1] = fn;
        Args(fn, 0x11, BUF);
        EXPECT_EQ(CallCapture(Bios_CallB), "[BIOS] B-Call : CdControl\n");
        EXPECT_EQ(ReadBytes(BUF, 4), (std::vector<uint8_t>{0x00, 0x02, 0x16, 0x01}));
        // The shift must not leak to the caller: A0 still holds the function number afterwards.
        EXPECT_EQ(cpu[A0], fn);
        EXPECT_EQ(cpu[V0], 1u);
    }
    std::memset(ram + (BUF & RAM_MASK), 0, 4);
    cpu[T1] = 0x3F;
    // Here A0 is 0x11, not the function number 0x3F, so the arguments are taken unshifted.
    Args(0x11, BUF);
    CallCapture(Bios_CallB);
    EXPECT_EQ(ReadBytes(BUF, 4), (std::vector<uint8_t>{0x00, 0x02, 0x16, 0x01}));
}

struct SyncCall {
    int calls;
    uint32_t a0, a1;
    std::vector<uint8_t> record;
};
SyncCall g_sync;

// Takes its snapshot first, then spoils the registers, so the test can tell whether the completion
// handler restores them. The record is read at RAM offset 0x10000, which is console address
// 0x80010000.
void RecordSync(uint8_t* ram, CpuState& cpu) {
    ++g_sync.calls;
    g_sync.a0 = cpu[A0];
    g_sync.a1 = cpu[A1];
    g_sync.record.assign(ram + 0x10000, ram + 0x10008);
    cpu[A0] = cpu[A1] = cpu[V0] = cpu[RA] = 0xDEAD;
}

TEST_F(Bios, StreamCompletionCallsTheSyncCallbackWithItsRecord) {
    g_sync = {};
    cpu[T1] = 0x7B;
    Call(Bios_CallB);
    EXPECT_EQ(cpu[V0], uint32_t(-1));  // nothing pending

    Core_MapFunction(0x8004F3C8, RecordSync);
    CdSyncCallbackAddress = 0x8004F3C8;
    CurrentLba = 40;
    cpu[A0] = 0x1B;
    // Command 0x1B queues the read that the completion call later reports, starting at the current
    // sector, 40.
    Call(DM_CdControl);
    EXPECT_EQ(PendingStreamRead.flag, 1u);
    EXPECT_EQ(PendingStreamRead.start, 40);
    EXPECT_EQ(PendingStreamRead.count, 1u);

    // Fills the record's second word with ones, so the zeros expected there must have been written
    // by the handler.
    W32(0x80010004, 0xFFFFFFFF);
    cpu[T1] = 0x7B;
    Args(0x111, 0x222);
    cpu[RA] = 0x80012345;
    Call(Bios_CallB);
    // The callback left 0xDEAD in V0, so this 0 is the handler's own answer, set after the
    // callback returned.
    EXPECT_EQ(cpu[V0], 0u);
    EXPECT_EQ(g_sync.calls, 1);
    EXPECT_EQ(g_sync.a0, 2u);
    EXPECT_EQ(g_sync.a1, 0x80010000u);
    EXPECT_EQ(g_sync.record, (std::vector<uint8_t>{2, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(cpu[A0], 0x111u);  // the callback's changes are undone
    EXPECT_EQ(cpu[A1], 0x222u);
    EXPECT_EQ(cpu[RA], 0x80012345u);
    EXPECT_EQ(PendingStreamRead.flag, 0u);
    // T1 still holds 0x7B. The first completion used up the pending read, so this one answers -1
    // and does not call back again.
    Call(Bios_CallB);
    EXPECT_EQ(cpu[V0], uint32_t(-1));
    EXPECT_EQ(g_sync.calls, 1);
}

}  // namespace
