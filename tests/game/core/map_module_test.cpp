// Map code modules: our assembler against GNU as, and the demo maps' module
// run by the interpreter through the hook table as the game calls it.
#include <cstdio>
#include <fstream>
#include <vector>

#include "core/function_map.h"
#include "game/core/game_globals.h"
#include "game/core/map_load.h"
#include "tests/support/guest_fixture.h"
#include "tools/lib/demo_maps.h"
#include "tools/lib/disc_writer.h"
#include "tools/lib/map_module_writer.h"

namespace {

using namespace enc;

// The same code through our assembler and through GNU as and ld linked at
// the module address: every branch offset, jump target, address load (with
// the carry of a negative low half into the high one) and address word must
// come out as binutils makes them.
TEST(MipsAssembler, MatchesGnuAsForLabelsBranchesJumpsAndAddressLoads) {
    // No instruction here is ever run: the words are only compared, so the order below serves
    // coverage of encodings, not sense.
    tools::MipsAssembler a(tools::MAP_MODULE_ADDRESS);
    a.Label("start");
    a.Branch(beq(a0, zero, 0), "ahead");
    // The assembler adds no delay slot of its own, so each nop is emitted by hand, matching the
    // listing's .set noreorder.
    a.Emit(nop);
    // far_data lands 0x804C bytes in, at 0x801A91DC. Its low half is negative as a signed 16-bit
    // value, so lui must load 0x801B and addiu subtract 0x6E24.
    a.LoadAddress(t0, "far_data");
    // The four constants take the four shapes in the listing: lui with ori, a sign-extended addiu,
    // lui alone when the low half is zero, and a small addiu. A longer form than needed would
    // shift every later label.
    a.LoadImmediate(t1, 0x12345678);
    a.LoadImmediate(t2, 0xFFFF8000);
    a.LoadImmediate(t3, 0x00050000);
    a.LoadImmediate(t4, 100);
    a.CallTo("ahead");
    a.Emit(nop);
    a.Label("back");
    a.Branch(bgtz(t2, 0), "back");
    a.Emit(addiu(t2, t2, -1));
    a.Label("ahead");
    a.JumpTo("start");
    a.Call(0x80014710);
    a.Emit(nop);
    a.Branch(bne(t1, t2, 0), "start");
    a.Emit(nop);
    a.WordOf("back");
    // Data far enough that its low half is 0x8000 or more.
    for (int i = 0; i < 0x2000; ++i) a.Emit(0);
    a.Label("far_data");
    a.Emit(0xDEADBEEF);
    std::vector<uint8_t> ours = a.Finish();
    // Keeps the carry case covered: if the code or filler shrinks until far_data is less than
    // 0x8000 past the module's start, this stops the test.
    ASSERT_GE(tools::MAP_MODULE_ADDRESS + (ours.size() - 4), 0x801A9190u);

    TempDir dir("dm_as");
    std::ofstream(dir.File("m.s")) << R"(
        .set noreorder
        .set noat
        .text
        .globl start
start:  beq $a0, $zero, ahead
        nop
        lui $t0, %hi(far_data)
        addiu $t0, $t0, %lo(far_data)
        lui $t1, 0x1234
        ori $t1, $t1, 0x5678
        addiu $t2, $zero, -32768
        lui $t3, 5
        addiu $t4, $zero, 100
        jal ahead
        nop
back:   bgtz $t2, back
        addiu $t2, $t2, -1
ahead:  j start
        jal 0x80014710
        nop
        bne $t1, $t2, start
        nop
        .word back
        .space 0x8000
far_data:
        .word 0xDEADBEEF
)";
    // The -Ttext address has to equal MAP_MODULE_ADDRESS, since the j and jal targets, the %hi/%lo
    // pair and the .word hold absolute addresses.
    ProcessResult r = RunProcess(
        "mipsel-linux-gnu-as -march=r3000 -mno-pdr -o m.o m.s && "
        "mipsel-linux-gnu-ld -Ttext=0x801A1190 -e start -o m.elf m.o && "
        "mipsel-linux-gnu-objcopy -O binary -j .text m.elf m.bin",
        dir.path);
    ASSERT_EQ(r.exitCode, 0) << "binutils-mipsel-linux-gnu is needed: " << r.output;
    std::vector<uint8_t> theirs;
    ASSERT_TRUE(tools::ReadFileBytes(dir.File("m.bin"), theirs));
    ASSERT_EQ(ours.size(), theirs.size());
    for (size_t i = 0; i < ours.size(); i += 4) {
        // Little-endian words. The top byte is widened to unsigned first, because shifting a byte
        // of 0x80 or more by 24 would overflow int.
        uint32_t o = ours[i] | ours[i + 1] << 8 | ours[i + 2] << 16 | uint32_t(ours[i + 3]) << 24;
        uint32_t t = theirs[i] | theirs[i + 1] << 8 | theirs[i + 2] << 16 | uint32_t(theirs[i + 3]) << 24;
        ASSERT_EQ(o, t) << "word " << i / 4;
    }
}

TEST(MipsAssembler, RefusesUndefinedLabelsAndOversizeModules) {
    tools::MipsAssembler a(tools::MAP_MODULE_ADDRESS);
    // A branch may name a label defined later, so the missing one can only be reported by Finish.
    a.Branch(beq(zero, zero, 0), "nowhere");
    EXPECT_THROW(a.Finish(), std::runtime_error);
    tools::MapModuleWriter m;
    // Emit accepts the words without complaint; the size is judged in Finish.
    for (uint32_t i = 0; i < tools::MAP_MODULE_ROOM / 4; ++i) m.as.Emit(0);
    EXPECT_THROW(m.Finish(), std::runtime_error);
}

// Calls the module's hooks recorded here.
struct HookCall {
    // The value of g_frame at the call, which the test sets, not the module's own counter.
    uint32_t frame;
    uint32_t a[4];
};
// Global because the function map takes plain functions, which carry no test state; SetUp empties
// them for each test.
std::vector<HookCall> g_effects, g_messages;
uint32_t g_frame = 0;
void EffectStandIn(uint8_t*, CpuState& cpu) { g_effects.push_back({g_frame, {cpu[A0], cpu[A1], cpu[A2], cpu[A3]}}); }
void MessageStandIn(uint8_t*, CpuState& cpu) { g_messages.push_back({g_frame, {cpu[A0], cpu[A1], cpu[A2], cpu[A3]}}); }

// Runs the module in guest memory while its calls to two game addresses land in the recorders
// above.
struct DemoModule : GuestFixture {
    void SetUp() override {
        GuestFixture::SetUp();
        Core_ClearFunctionMap();
        Core_MapFunction(0x80014710, EffectStandIn);
        Core_MapFunction(0x80035CC4, MessageStandIn);
        g_effects.clear();
        g_messages.clear();
        g_frame = 0;
    }
    void TearDown() override {
        // Drops the recorders so that later tests do not inherit them.
        Core_ClearFunctionMap();
        GuestFixture::TearDown();
    }
    void Load(const tools::DemoModuleOptions& o) {
        WriteBytes(MAP_CODE_MODULE, tools::DemoMapModule(o));
        // The module begins with its hook table, so the table pointer is simply the module's
        // address.
        W32(MAP_HOOK_TABLE_PTR, MAP_CODE_MODULE);
    }
    // One hook call as the game makes it; the run must come back with the
    // stack as it was and print nothing.
    void Hook(uint32_t offset) {
        StartCapture();
        Map_CallHook(ram, cpu, offset, 0x80013ACC, 0);
        EXPECT_EQ(EndCapture(), "");
        EXPECT_EQ(cpu[SP], TEST_STACK);
    }
};

TEST_F(DemoModule, OnFrameCountsEveryFrameAndKeysItsEffectOnSchedule) {
    tools::DemoModuleOptions o;
    Load(o);
    // The layout must come from the same options as the loaded module for its addresses to fit.
    const tools::DemoModuleLayout layout = tools::DemoMapModuleLayout(o);
    for (g_frame = 1; g_frame <= 250; ++g_frame) Hook(MAP_HOOK_ON_FRAME);
    EXPECT_EQ(R32(layout.frameCounter), 250u);
    // Keyed at 20 and then every 100 frames; the next would be 320, past the run.
    ASSERT_EQ(g_effects.size(), 3u);
    const uint32_t frames[3] = {20, 120, 220};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(g_effects[size_t(i)].frame, frames[i]);
        EXPECT_EQ(g_effects[size_t(i)].a[0], 1u);
        EXPECT_EQ(g_effects[size_t(i)].a[1], 100u);
        EXPECT_EQ(g_effects[size_t(i)].a[2], 100u);
        EXPECT_EQ(g_effects[size_t(i)].a[3], 0u);
    }
    EXPECT_EQ(R32(EXIT_CODE), 0u);
}

TEST_F(DemoModule, OnInitPostsItsMessageOnceHoweverOftenItRuns) {
    tools::DemoModuleOptions o;
    o.hudMessage = 7;
    Load(o);
    Hook(MAP_HOOK_ON_INIT);
    Hook(MAP_HOOK_ON_INIT);
    Hook(MAP_HOOK_ON_INIT);
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0].a[0], 7u);
    EXPECT_EQ(g_messages[0].a[1], 0u);
    // Three calls leave 1, not 3.
    EXPECT_EQ(R32(tools::DemoMapModuleLayout(o).initCount), 1u);
    EXPECT_TRUE(g_effects.empty());
}

TEST_F(DemoModule, TheOtherHooksAnswerOneAndTheQuitBuildSetsTheExitCodeOnItsFrame) {
    tools::DemoModuleOptions o;
    o.quitAtFrame = 7;
    Load(o);
    for (uint32_t slot = 0; slot < MAP_HOOK_TABLE_WORDS; ++slot) {
        // Calling the frame hook here would advance its count and bring the quit forward.
        if (slot * 4 == MAP_HOOK_ON_FRAME || slot * 4 == MAP_HOOK_ON_INIT) continue;
        // Cleared so that a 1 left by the previous slot cannot pass as this one's answer.
        cpu[V0] = 0;
        Hook(slot * 4);
        EXPECT_EQ(cpu[V0], 1u) << "slot " << slot;
    }
    for (g_frame = 1; g_frame <= 6; ++g_frame) Hook(MAP_HOOK_ON_FRAME);
    EXPECT_EQ(R32(EXIT_CODE), 0u);
    // The seventh frame call; g_frame is already 7 when the loop ends.
    Hook(MAP_HOOK_ON_FRAME);
    EXPECT_EQ(int32_t(R32(EXIT_CODE)), EXIT_CODE_QUIT);
}

}  // namespace
