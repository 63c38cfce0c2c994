/*
 * Checks how a guest address becomes a host routine: the lookup's answer, its log line and the
 * interpreter start address it leaves, then calls made through that lookup. Most tests start from
 * the two-entry table that SetUp installs over the base fixture, so an address outside it, the
 * BIOS vectors and the interpreter range counts as unknown. The last test drives two fixtures by
 * hand to show that mappings and core globals don't leak from one to the next.
 */
#include <set>

#include "core/bios.h"
#include "core/cd_emulation.h"
#include "core/function_map.h"
#include "tests/support/guest_fixture.h"

namespace {

void MarkerRoutine(uint8_t*, CpuState& cpu) { cpu[V0] = 0x1234; }

// Table entries hold offsets from FUNCTION_TABLE_BASE, not full addresses: 0x3A5C is the routine
// the tests reach at 0x80013A5C. The base SetUp runs first, so its reset can't wipe this table.
struct FunctionMapTest : GuestFixture {
    void SetUp() override {
        GuestFixture::SetUp();
            const FunctionTableEntry table[] = {
            {MarkerRoutine, 0x3A5C, 0},
            {ReturnOne, 0x8004E0D0 - FUNCTION_TABLE_BASE, 0},
        };
        Core_FillFunctionMap(table, 2);
    }
};

struct LookupCase {
    const char* name;
    uint32_t address;
    HostFunction expected;
    bool fatal;
};

TEST_F(FunctionMapTest, DispatcherRules) {
    const LookupCase cases[] = {
        {"A vector, cached", 0x800000A0, Bios_CallA, false},
        {"A vector, physical", 0x000000A0, Bios_CallA, false},
        {"A vector, uncached", 0xA00000A0, Bios_CallA, false},
        {"B vector", 0x800000B0, Bios_CallB, false},
        {"B vector, physical", 0x000000B0, Bios_CallB, false},
        {"C vector", 0x800000C0, Bios_CallC, false},
        {"C vector, uncached", 0xA00000C0, Bios_CallC, false},
        {"mapped routine", 0x80013A5C, MarkerRoutine, false},
        {"mapped routine, uncached alias", 0xA0013A5C, MarkerRoutine, false},
        {"shared ReturnOne entry", 0x8004E0D0, ReturnOne, false},
        {"inside a function is no match", 0x80013A60, DoNothing, true},
        {"interpreter range, first byte", 0x80180000, Core_RunInterpreterAt, false},
        {"map module start", 0x801A1190, Core_RunInterpreterAt, false},
        {"interpreter range, last byte", 0x801FFFFF, Core_RunInterpreterAt, false},
        {"just below the interpreter range", 0x8017FFFC, DoNothing, true},
        {"past RAM", 0x80200000, DoNothing, true},
        {"null", 0x00000000, DoNothing, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A sentinel no case uses as its address, so a lookup that wrongly writes the start
        // address shows up below.
        InterpreterStartAddress = 0xDEADBEEF;
        StartCapture();
        HostFunction fn = Core_LookupFunction(c.address);
        std::string out = EndCapture();
        EXPECT_EQ(fn, c.expected);
        // An unknown address still yields a callable routine, DoNothing, and logs exactly one
        // line: 0x80013A60 prints with Phys 0x00013A60, the top three bits masked off.
        if (c.fatal) {
            char line[96];
            std::snprintf(line, sizeof line, "[FATAL] JUMP TO NULL OR UNKNOWN: 0x%08X (Phys: 0x%08X)\n", c.address,
                          c.address & 0x1FFFFFFF);
            EXPECT_EQ(out, line);
        } else {
            EXPECT_EQ(out, "");
        }
        // Only an interpreter match records a start, and it keeps the full address, 0x801A1190
        // rather than 0x001A1190.
        uint32_t expectedStart = c.expected == Core_RunInterpreterAt ? c.address : 0xDEADBEEFu;
        EXPECT_EQ(InterpreterStartAddress, expectedStart);
    }
}

TEST_F(FunctionMapTest, CallAddressRunsTheRoutineOnTheSameRegisters) {
    cpu[V0] = 0;
    Core_CallAddress(ram, cpu, 0x80013A5C);
    EXPECT_EQ(Result(), 0x1234u);
}

TEST_F(FunctionMapTest, UnknownTargetLeavesRegistersAlone) {
    // Every word gets a different nonzero value, so a cleared or swapped register can't pass
    // unnoticed.
    for (size_t i = 0; i < CPU_STATE_WORDS; ++i) cpu[i] = uint32_t(i * 7 + 1);
    CpuState before = cpu;
    StartCapture();
    Core_CallAddress(ram, cpu, 0x80012344);
    EndCapture();
    EXPECT_EQ(0, std::memcmp(&before, &cpu, sizeof cpu));
}

TEST_F(FunctionMapTest, LaterDuplicateReplacesEarlier) {
    const FunctionTableEntry table[] = {
        {ReturnZero, 0x3A5C, 0},
        {ReturnOne, 0x3A5C, 0},
        {DoNothing, 0x4000, 0},
    };
    Core_FillFunctionMap(table, 3);
    // Three entries at two addresses give 2; SetUp's entry at 0x8004E0D0 would make it 3 if
    // filling added to the old map.
    EXPECT_EQ(Core_FunctionMapSize(), 2u);
    EXPECT_EQ(Core_LookupFunction(0x80013A5C), ReturnOne);
    EXPECT_EQ(Core_LookupFunction(0x80014000), DoNothing);
}

TEST_F(FunctionMapTest, GuestCallbackRunsThroughTheDispatcher) {
    // Zero means no callback: nothing is called and V0 keeps its 7.
    GuestVSyncCallback = 0;
    cpu[V0] = 7;
    Core_CallGuestCallback();
    EXPECT_EQ(Result(), 7u);
    GuestVSyncCallback = 0x80013A5C;
    Core_CallGuestCallback();
    EXPECT_EQ(Result(), 0x1234u);
    GuestVSyncCallback = 0;
}

}  // namespace

namespace {

// Two tests in one program, one after the other: what the first mapped and
// left in the core's words is gone when the second starts.
TEST(GuestFixtureReset, AStandInMappedInOneTestIsGoneInTheNext) {
    struct OneTest : GuestFixture {
        // TestBody is pure virtual in testing::Test, so it needs a body before the fixture can be
        // created by hand.
        void TestBody() override {}
    };
    {
        OneTest first;
        first.SetUp();
        Core_MapFunction(0x80030000, ReturnOne);
        CurrentLba = 1234;
        CdSyncCallbackAddress = 0x80040000;
        GuestVSyncCallback = 0x80050000;
        first.TearDown();
    }
    OneTest second;
    second.SetUp();
    EXPECT_EQ(Core_FunctionMapSize(), 0u);
    EXPECT_NE(Core_LookupFunction(0x80030000), ReturnOne);
    EXPECT_EQ(CurrentLba, 0);
    EXPECT_EQ(CdSyncCallbackAddress, 0u);
    EXPECT_EQ(GuestVSyncCallback, 0u);
    second.TearDown();
}

}  // namespace
