#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "console/system/bios_stubs.h"
#include "console/system/c_library.h"
#include "console/cd/stream_ring.h"
#include "core/function_map.h"
#include "tests/support/guest_fixture.h"

namespace {

constexpr uint32_t FMT = 0x80100000;
constexpr uint32_t STR = 0x80100400;
constexpr uint32_t STR2 = 0x80100800;

struct CLibraryTest : GuestFixture {
    void TearDown() override {
        Core_ClearFunctionMap();
        GuestFixture::TearDown();
    }
};

struct PrintfCase {
    const char* format;
    std::vector<uint32_t> args;  // a1, a2, a3, sp + 16
    const char* expected;        // the whole output
};

TEST_F(CLibraryTest, GamePrintfFollowsTheGamesOwnRules) {
    WriteString(STR, "Duskmoor");
    const std::vector<PrintfCase> cases = {
        {"HP %d/%d", {30, 45}, "[GAME] HP 30/45\n"},
        {"%08x", {255}, "[GAME] FF\n"},                      // width skipped, upper case, unpadded
        {"%x %X", {0xABCDEF, 0x12}, "[GAME] ABCDEF 12\n"},
        {"100%%", {7}, "[GAME] 100\n"},                      // %% prints nothing, uses an argument
        {"%%%d", {7, 8}, "[GAME] 8\n"},
        {"%s!", {STR}, "[GAME] Duskmoor!\n"},
        {"%s", {0}, "[GAME] null_ptr\n"},
        {"%s", {0x00100400}, "[GAME] null_ptr\n"},          // a physical address is not a console pointer
        {"%c%c", {'o', 0x16B}, "[GAME] ok\n"},              // the low byte
        {"%d", {0xFFFFFFFF}, "[GAME] -1\n"},
        {"%ld %i", {5, 0x80000000u}, "[GAME] 5 -2147483648\n"},
        {"%d %d %d %d %d", {1, 2, 3, 4, 5}, "[GAME] 1 2 3 4 0\n"},  // four argument words, then 0
        {"%-5d|%.2d|% d", {1, 2, 3}, "[GAME] 5d|2d|d\n"},  // '-', '.' and ' ' are conversions
        {"end%", {}, "[GAME] end%\n"},                       // a last '%' is printed
        {"line\n", {}, "[GAME] line\n"},                      // no second newline
        {"", {}, "[GAME] "},
    };
    for (const PrintfCase& c : cases) {
        SCOPED_TRACE(c.format);
        WriteString(FMT, c.format);
        std::vector<uint32_t> a = c.args;
        a.resize(4, 0);
        Args(FMT, a[0], a[1], a[2]);
        StackArg(0, a[3]);
        cpu[V0] = 0xDEAD;
        EXPECT_EQ(CallCapture(GamePrintf), c.expected);
        EXPECT_EQ(Result(), 0u);
    }
}

// Width digits at their ends: 0 and 9 are both skipped as widths, as are
// several; the characters just before 0 and after 9 are conversions.
TEST_F(CLibraryTest, GamePrintfSkipsEveryWidthDigitFrom0To9) {
    const std::vector<PrintfCase> cases = {
        {"%0d|%9d|%90d", {1, 2, 3}, "[GAME] 1|2|3\n"},
        {"%9x", {0xAB}, "[GAME] AB\n"},
        {"%:d", {1}, "[GAME] d\n"},  // ':' follows '9': an unknown conversion
        {"%/d", {1}, "[GAME] d\n"},  // '/' precedes '0'
    };
    for (const PrintfCase& c : cases) {
        SCOPED_TRACE(c.format);
        WriteString(FMT, c.format);
        std::vector<uint32_t> a = c.args;
        a.resize(4, 0);
        Args(FMT, a[0], a[1], a[2]);
        StackArg(0, a[3]);
        EXPECT_EQ(CallCapture(GamePrintf), c.expected);
    }
}

TEST_F(CLibraryTest, GamePrintfIgnoresAFormatOutsideRamAndStaysInsideIt) {
    for (uint32_t bad : {0u, 0x00100000u, 0x80200000u, 0xA0000000u}) {
        Args(bad);
        cpu[V0] = 0x1234;
        EXPECT_EQ(CallCapture(GamePrintf), "");
        EXPECT_EQ(Result(), 0x1234u) << "v0 is not written";
    }
    // A format and a %s string running into the end of RAM stop there.
    W8(0x801FFFFE, '%');
    W8(0x801FFFFF, 's');
    W32(0x801FFF00, 0);
    Args(0x801FFFFE, 0x801FFFFC);
    W8(0x801FFFFC, 'a');
    W8(0x801FFFFD, 'b');
    EXPECT_EQ(CallCapture(GamePrintf), "[GAME] ab%s\n");
    // A guest format is never a host format: %n and %p print nothing.
    WriteString(FMT, "%n%p%f");
    Args(FMT, 1, 2, 3);
    EXPECT_EQ(CallCapture(GamePrintf), "[GAME] \n");
}

TEST_F(CLibraryTest, StringRoutines) {
    WriteString(STR, "Dusk");
    WriteString(STR2, "moor");
    Args(STR, STR2);
    Call(Lib_Strcat);
    EXPECT_EQ(Result(), STR);
    EXPECT_EQ(ReadString(STR), "Duskmoor");

    Args(STR2, STR);
    Call(Lib_Strcpy);
    EXPECT_EQ(Result(), STR2);
    EXPECT_EQ(ReadString(STR2), "Duskmoor");

    struct Cmp {
        const char* a;
        const char* b;
        uint32_t n;
        int sign;
    };
    for (const Cmp& c : std::vector<Cmp>{{"abc", "abd", 3, -1}, {"abc", "abd", 2, 0}, {"b", "a", 5, 1},
                                         {"same", "same", 100, 0}, {"x", "y", 0, 0}, {"\xFF", "a", 1, 1}}) {
        WriteString(STR, c.a);
        WriteString(STR2, c.b);
        Args(STR, STR2, c.n);
        Call(Lib_Strncmp);
        int32_t r = int32_t(Result());
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b << " n=" << c.n;
    }

    for (auto [text, value] : std::vector<std::pair<const char*, int32_t>>{
             {"42", 42}, {"  -17x", -17}, {"abc", 0}, {"+7", 7}}) {
        WriteString(STR, text);
        Args(STR);
        Call(Lib_Atoi);
        EXPECT_EQ(int32_t(Result()), value) << text;
    }
}

TEST_F(CLibraryTest, StringCopiesNeverLeaveRam) {
    // A source without an end: the copy stops at the end of RAM.
    Ram_Fill(ram, 0x801FFFF0, 'z', 16);
    Args(0x801FFF00, 0x801FFFF0);
    Call(Lib_Strcpy);
    EXPECT_EQ(ReadString(0x801FFF00), std::string(16, 'z'));
    // A destination at the very end gets what fits.
    Ram_Fill(ram, 0x801FFFF8, 'y', 8);
    WriteString(STR, "abcdef");
    Args(0x801FFFFC, STR);
    Call(Lib_Strcpy);
    EXPECT_EQ(R8(0x801FFFFF), 'd');
    // strcat onto a string that fills RAM's end has no room and writes nothing.
    Args(0x801FFFF8, STR);
    Call(Lib_Strcat);
    EXPECT_EQ(R8(0x801FFFFF), 'd');
}

TEST_F(CLibraryTest, CriticalSectionsAndTheSystemWord) {
    Call(Lib_EnterCritical);
    EXPECT_EQ(cpu[A0], 1u);
    Call(Lib_ExitCritical);
    EXPECT_EQ(cpu[A0], 2u);
    W32(LIBRARY_VIDEO_MODE_WORD, 1);
    Call(GetSystemWord);
    EXPECT_EQ(Result(), 1u);
}

int g_streamCallbacks = 0;
void StreamCallback(uint8_t*, CpuState&) { ++g_streamCallbacks; }

TEST_F(CLibraryTest, DmaCallbackSetterCompletesOneStreamSector) {
    W32(STREAM_RING_BASE_WORD, 0x80120000);
    W32(STREAM_READ_INDEX, 2);
    W32(STREAM_WRITE_INDEX, 5);
    W32(STREAM_BUSY_WORD, 1);
    W32(STREAM_CALLBACK_WORD, 0x80120400);
    Core_MapFunction(0x80120400, StreamCallback);
    g_streamCallbacks = 0;
    cpu[V0] = 9;
    Call(DmaCallbackSetter);
    EXPECT_EQ(Result(), 0u);
    EXPECT_EQ(R16(0x80120000 + 2 * 32), 2u);
    EXPECT_EQ(R32(STREAM_READ_INDEX), 5u);
    EXPECT_EQ(R32(STREAM_BUSY_WORD), 0u);
    EXPECT_EQ(g_streamCallbacks, 1);
    Core_ClearFunctionMap();

    // Base 0 and both indices 0: the u16 at console address 0 gets the 2.
    Ram_Fill(ram, 0x80000000, 0, 0x200000);
    W32(0x80000000, 0xFFFFFFFF);
    Call(CompleteStreamSector);
    EXPECT_EQ(R32(0x80000000), 0xFFFF0002u);
    EXPECT_EQ(R32(STREAM_READ_INDEX), 0u);
}

TEST_F(CLibraryTest, BiosStubsLoadTheVectorAndNumberAndPrintTheirTraces) {
    struct Stub {
        HostFunction fn;
        uint32_t vector, number;
        const char* trace;
    };
    const std::vector<Stub> stubs = {
        {BiosStub_Bcopy, 0xA0, 0x27, "bcopy_recomp\n"}, {BiosStub_Bzero, 0xA0, 0x28, ""},
        {BiosStub_FlushCache, 0xA0, 0x44, ""},          {BiosStub_A72, 0xA0, 0x72, ""},
        {BiosStub_B14, 0xB0, 0x14, ""},
        {BiosStub_B16, 0xB0, 0x16, ""},                 {BiosStub_B18, 0xB0, 0x18, ""},
        {BiosStub_B19, 0xB0, 0x19, ""},                 {BiosStub_B45, 0xB0, 0x45, ""},
        {BiosStub_C0A, 0xC0, 0x0A, ""},
    };
    for (const Stub& s : stubs) {
        SCOPED_TRACE(testing::Message() << std::hex << s.vector << ":" << s.number);
        std::string out = CallCapture(s.fn);
        EXPECT_EQ(cpu[T2], s.vector);
        EXPECT_EQ(cpu[T1], s.number);
        EXPECT_EQ(out.substr(0, std::string(s.trace).size()), s.trace);
        EXPECT_GT(out.size(), std::string(s.trace).size()) << "the BIOS handler's own line follows";
    }
    // Block copy: nothing in the game calls it; the BIOS answers it as an
    // unhandled function and copies nothing.
    WriteString(STR, "source");
    Args(STR, STR2, 7);
    EXPECT_EQ(CallCapture(BiosStub_Bcopy), "bcopy_recomp\n[BIOS] WARNING: Unhandled A-function: 0x27\n");
    EXPECT_EQ(Result(), 1u);
    EXPECT_EQ(R8(STR2), 0u);
    // The framed B(14h) keeps ra and sp.
    cpu[RA] = 0x80011234;
    uint32_t sp = cpu[SP];
    CallCapture(BiosStub_B14Frame);
    EXPECT_EQ(cpu[RA], 0x80011234u);
    EXPECT_EQ(cpu[SP], sp);
    EXPECT_EQ(cpu[T1], 0x14u);
}

// The exit stub ends the program with the game's code: nothing after it
// runs (a child process, whose output goes to its standard error here).
TEST_F(CLibraryTest, ExitStubEndsTheProgramWithItsCode) {
    EXPECT_EXIT(
        {
            dup2(2, 1);
            Args(1);
            Call(BiosStub_Exit);
            std::puts("still running");
            std::exit(99);
        },
        testing::ExitedWithCode(1), "^DM_exit\n\\[BIOS\\] B-Call: 0x38 \\(a0=0x00000001\\)\n$");
}


// The host side's game messages take the same form: "[GAME] ", the text and
// a newline the format lacks.
TEST_F(CLibraryTest, HostGameMessagesPrintLikeTheGames) {
    StartCapture();
    GamePrintf_Host(ram, "HP %d/%d", 30, 45);
    GamePrintf_Host(ram, "line\n");
    EXPECT_EQ(EndCapture(), "[GAME] HP 30/45\n[GAME] line\n");
}
}  // namespace
