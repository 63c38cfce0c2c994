// The GPU library's environments, word builders and queries.
#include "console/gpu/gpu_library.h"

#include <string>
#include <vector>

#include "console/gpu/ordering_table.h"
#include "core/function_map.h"
#include "platform/gpu/gpu_state.h"
#include "platform/input/pad.h"
#include "platform/system/zeri_system.h"
#include "tests/support/guest_fixture.h"

namespace {
struct GpuLibraryTest : GuestFixture {};

std::vector<uint32_t> g_resetCalls;
void ResetRecorder(uint8_t*, CpuState& cpu) { g_resetCalls.push_back(cpu[A0]); }

TEST_F(GpuLibraryTest, DefaultDrawEnvFollowsTheVideoModeAndPrintsItsTrace) {
    VideoMode.store(1);
    const uint32_t env = 0x80190178 - 24;
    Args(env, 0, 240, 320);
    StackArg(0, 240);
    std::string out = CallCapture(SetDefDrawEnv);
    EXPECT_EQ(out, "[HLE GPU] SetDefDrawEnv(env=0x80190160, x=0, y=240, w=320, h=240)\n");
    EXPECT_EQ(Result(), env);
    EXPECT_EQ(R16(env + 0), 0);
    EXPECT_EQ(R16(env + 2), 240);
    EXPECT_EQ(R16(env + 4), 320);
    EXPECT_EQ(R16(env + 6), 240);
    EXPECT_EQ(R16(env + 8), 0);
    EXPECT_EQ(R16(env + 10), 240);
    EXPECT_EQ(R16(env + 20), 10);
    EXPECT_EQ(R8(env + 22), 1);
    EXPECT_EQ(R8(env + 23), 1);
    EXPECT_EQ(R8(env + 24), 0);
    // 60 Hz allows 288 lines; 50 Hz only 256.
    StackArg(0, 280);
    Call(SetDefDrawEnv);
    EXPECT_EQ(R8(env + 23), 0);
    VideoMode.store(0);
    Call(SetDefDrawEnv);
    EXPECT_EQ(R8(env + 23), 1);
    VideoMode.store(1);
}

// The byte that allows drawing into the display area: heights up to 256
// with a video mode other than 0, up to 288 with mode 0.
TEST_F(GpuLibraryTest, DefaultDrawEnvAllowsTheDisplayAreaUpTo256Or288Lines) {
    struct Case {
        uint32_t mode;
        int32_t h;
        uint8_t dfe;
    };
    const Case cases[] = {{1, 240, 1}, {1, 256, 1}, {1, 257, 0}, {1, 288, 0}, {1, 289, 0}, {2, 256, 1}, {2, 257, 0},
                          {0, 240, 1}, {0, 256, 1}, {0, 257, 1}, {0, 288, 1}, {0, 289, 0}, {0, 480, 0}};
    const uint32_t env = 0x80100000;
    for (const Case& c : cases) {
        VideoMode.store(c.mode);
        W8(env + 23, 0xEE);
        Args(env, 0, 0, 320);
        StackArg(0, uint32_t(c.h));
        CallCapture(SetDefDrawEnv);
        EXPECT_EQ(R8(env + 23), c.dfe) << "mode " << c.mode << " height " << c.h;
    }
    VideoMode.store(1);
}

TEST_F(GpuLibraryTest, DefaultDispEnvClearsTheScreenRectangle) {
    for (uint32_t i = 0; i < DISPENV_SIZE; ++i) W8(0x80100000 + i, 0xEE);
    Args(0x80100000, 0, 0, 320);
    StackArg(0, 240);
    std::string out = CallCapture(SetDefDispEnv);
    EXPECT_EQ(out, "[HLE GPU] SetDefDispEnv(env=0x80100000, x=0, y=0, w=320, h=240)\n");
    EXPECT_EQ(R16(0x80100004), 320);
    for (uint32_t i = 8; i < DISPENV_SIZE; ++i) EXPECT_EQ(R8(0x80100000 + i), 0) << i;
}

// Every field of the default environments, from arguments that are all
// different, over records and a v0 that held something else: the draw
// environment's packet area (+28 on) is not written.
TEST_F(GpuLibraryTest, DefaultEnvironmentsFillEveryFieldAndNothingElse) {
    VideoMode.store(1);
    const uint32_t env = 0x80100000;
    Ram_Fill(ram, env, 0xEE, DRAWENV_SIZE);
    cpu[V0] = 0x5A5A5A5A;
    Args(env, 16, 8, 320);
    StackArg(0, 240);
    CallCapture(SetDefDrawEnv);
    EXPECT_EQ(Result(), env);
    const uint16_t halves[10] = {16, 8, 320, 240, 16, 8, 0, 0, 0, 0};
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(R16(env + 2 * i), halves[i]) << "halfword " << i;
    EXPECT_EQ(R16(env + 20), 10);
    EXPECT_EQ(R8(env + 22), 1);
    EXPECT_EQ(R8(env + 23), 1);
    for (uint32_t i = 24; i < 28; ++i) EXPECT_EQ(R8(env + i), 0) << i;
    for (uint32_t i = 28; i < DRAWENV_SIZE; ++i) EXPECT_EQ(R8(env + i), 0xEE) << "packet area byte " << i;

    Ram_Fill(ram, env, 0xEE, DISPENV_SIZE + 4);
    cpu[V0] = 0x5A5A5A5A;
    Args(env, 16, 8, 256);
    StackArg(0, 224);
    CallCapture(SetDefDispEnv);
    EXPECT_EQ(Result(), env);
    EXPECT_EQ(R16(env + 0), 16);
    EXPECT_EQ(R16(env + 2), 8);
    EXPECT_EQ(R16(env + 4), 256);
    EXPECT_EQ(R16(env + 6), 224);
    for (uint32_t i = 8; i < DISPENV_SIZE; ++i) EXPECT_EQ(R8(env + i), 0) << i;
    EXPECT_EQ(R32(env + DISPENV_SIZE), 0xEEEEEEEEu) << "past the record";
}

// GetTexPage ((mode & 3) << 7 | (blend & 3) << 5 | (x >> 6) & 15 |
// (y >> 4) & 0x10 | ((y >> 9) << 11) & 0xFFF) with every field set, the
// texture window word from sizes whose negated eighths are not all ones,
// and the rectangle fill's top-left less a drawing offset on both axes.
TEST_F(GpuLibraryTest, PageWindowAndFillWordsCarryEveryField) {
    struct Page {
        uint32_t mode, blend, x, y, want;
    };
    for (const Page& c : {Page{2, 3, 960, 256, (2u << 7) | (3u << 5) | 15u | 0x10u},
                          Page{0, 1, 0, 512, (1u << 5) | 0x800u},
                          Page{1, 2, 64, 768, (1u << 7) | (2u << 5) | 1u | 0x10u | 0x800u},
                          Page{3, 0, 640, 0, (3u << 7) | 10u}, Page{0, 0, 0, 16, 0u},
                          Page{0, 0, 0, 272, 0x10u}}) {
        Args(c.mode, c.blend, c.x, c.y);
        Call(GetTexPage);
        EXPECT_EQ(Result(), c.want) << c.mode << " " << c.blend << " " << c.x << " " << c.y;
    }
    // x 8, y 16, w 24, h 16: masks (-24 >> 3) & 31 = 29 and (-16 >> 3) & 31
    // = 30, offsets 1 and 2.
    W16(0x80100000, 8);
    W16(0x80100002, 16);
    W16(0x80100004, 24);
    W16(0x80100006, 16);
    Args(0x80100000);
    Call(BuildTexWindowWord);
    EXPECT_EQ(Result(), 0xE2000000u | 29 | (30 << 5) | (1 << 10) | (2 << 15));
    // The fill of a clip rectangle at (72, 248) with the offset (64, 240):
    // the rectangle command at (8, 8).
    W16(GPU_WIDTH_LIMIT_ADDRESS, 1024);
    W16(GPU_HEIGHT_LIMIT_ADDRESS, 512);
    const uint32_t env = 0x80100100, pkt = 0x80100200;
    Ram_Fill(ram, env, 0, DRAWENV_SIZE);
    W16(env + 0, 72);
    W16(env + 2, 248);
    W16(env + 4, 100);
    W16(env + 6, 50);
    W16(env + 8, 64);
    W16(env + 10, 240);
    W8(env + 24, 1);
    Args(pkt, env);
    Call(BuildDrawEnvPacket);
    EXPECT_EQ(R8(pkt + 3), 9);
    EXPECT_EQ(R32(pkt + 28) >> 24, 0x60u);
    EXPECT_EQ(R32(pkt + 32), (8u << 16) | 8u);
    EXPECT_EQ(R32(pkt + 36), (50u << 16) | 100u);
}

TEST_F(GpuLibraryTest, WordBuildersPackTheConsoleFields) {
    struct Case {
        HostFunction fn;
        uint32_t a0, a1, a2, want;
    };
    W16(GPU_WIDTH_LIMIT_ADDRESS, 1024);
    W16(GPU_HEIGHT_LIMIT_ADDRESS, 512);
    const Case cases[] = {
        {BuildTexPageWord, 1, 1, 0x1FF, 0xE10007FF},
        {BuildTexPageWord, 0, 0, 0xFFFF, 0xE10009FF},
        {BuildClipStartWord, 5, 7, 0, 0xE3001C05},
        {BuildClipStartWord, 0xFFFFFFF0, 600, 0, 0xE307FC00},  // x < 0 gives 0, y cut at 511
        {BuildClipEndWord, 319, 239, 0, 0xE403BD3F},
        {BuildOffsetWord, 0, 240, 0, 0xE5078000},
        {BuildOffsetWord, 0xFFFFFFFF, 0, 0, 0xE50007FF},
        {GetTexPage, 1, 0, 320, 0x95},
        {GetClutId, 0, 480, 0, 0x7800},
        {GetClutId, 0x130, 3, 0, 0x00D3},
    };
    for (const auto& c : cases) {
        Args(c.a0, c.a1, c.a2, 0);
        if (c.fn == GetTexPage) cpu[A3] = 256;
        Call(c.fn);
        EXPECT_EQ(Result(), c.want) << std::hex << c.a0 << " " << c.a1;
    }
    // The window word: masks from the negated size, offsets in 8-pixel units.
    W16(0x80100000, 64);
    W16(0x80100002, 32);
    W16(0x80100004, 16);
    W16(0x80100006, 8);
    Args(0x80100000);
    Call(BuildTexWindowWord);
    EXPECT_EQ(Result(), 0xE2000000u | 30 | (31 << 5) | (8 << 10) | (4 << 15));
    Args(0);
    Call(BuildTexWindowWord);
    EXPECT_EQ(Result(), 0u);
}

TEST_F(GpuLibraryTest, DrawEnvPacketHoldsTheSixWordsAndTheBackgroundFill) {
    W16(GPU_WIDTH_LIMIT_ADDRESS, 1024);
    W16(GPU_HEIGHT_LIMIT_ADDRESS, 512);
    const uint32_t env = 0x80100000, pkt = 0x80100100;
    W16(env + 0, 0);
    W16(env + 2, 240);
    W16(env + 4, 320);
    W16(env + 6, 240);
    W16(env + 8, 0);
    W16(env + 10, 240);
    W16(env + 20, 10);
    W8(env + 22, 1);
    W8(env + 23, 1);
    W32(pkt, 0x00123456);
    Args(pkt, env);
    Call(BuildDrawEnvPacket);
    EXPECT_EQ(R8(pkt + 3), 6);
    EXPECT_EQ(R32(pkt) & 0xFFFFFF, 0x123456u) << "the link stays";
    EXPECT_EQ(R32(pkt + 4), 0xE3000000u | (240 << 10));
    EXPECT_EQ(R32(pkt + 8), 0xE4000000u | (479 << 10) | 319);
    EXPECT_EQ(R32(pkt + 12), 0xE5000000u | (240 << 11));
    EXPECT_EQ(R32(pkt + 16), 0xE100060Au);
    EXPECT_EQ(R32(pkt + 24), 0xE6000000u);
    // Background on: 320 is not a multiple of 64 wide... it is (5 x 64), so
    // the fill command; a width of 300 takes the rectangle command instead.
    W8(env + 24, 1);
    W8(env + 25, 0x10);
    W8(env + 26, 0x20);
    W8(env + 27, 0x30);
    Call(BuildDrawEnvPacket);
    EXPECT_EQ(R8(pkt + 3), 9);
    EXPECT_EQ(R32(pkt + 28), 0x02302010u);
    EXPECT_EQ(R32(pkt + 32), (240u << 16) | 0);
    EXPECT_EQ(R32(pkt + 36), (240u << 16) | 320);
    W16(env + 4, 300);
    Call(BuildDrawEnvPacket);
    EXPECT_EQ(R32(pkt + 28), 0x60302010u);
    EXPECT_EQ(R32(pkt + 32), 0u) << "top-left minus the drawing offset";
    EXPECT_EQ(R32(pkt + 36), (240u << 16) | 300);
}

TEST_F(GpuLibraryTest, ModeAndPagePacketsCarryTheirWords) {
    W32(0x80100000, 0x00FFFFFF);
    W16(0x80100100, 0);
    W16(0x80100102, 0);
    W16(0x80100104, 0);
    W16(0x80100106, 0);
    Args(0x80100000, 1, 0, 0x15);
    StackArg(0, 0x80100100);
    Call(SetDrawModePrim);
    EXPECT_EQ(R8(0x80100003), 3);
    EXPECT_EQ(R32(0x80100004), 0xE1000415u);
    EXPECT_EQ(R32(0x80100008), 0xE2000000u);
    Args(0x80100200, 0, 1, 0x95);
    Call(SetTexPagePrim);
    EXPECT_EQ(R8(0x80100203), 1);
    EXPECT_EQ(R32(0x80100204), 0xE1000295u);
}

TEST_F(GpuLibraryTest, StatusAndRegisterImages) {
    W32(0x80076274, 0x1F801814);
    Args(0x05123456);
    Call(WriteGpuControl);
    EXPECT_EQ(Ram_Read32(ram, GPU_STATUS_WORD_OFFSET), 0x05123456u);
    EXPECT_EQ(R8(GPU_LAST_CONTROL_ADDRESS + 5), 0x56);
    EXPECT_EQ(Result(), 5u);
    Args(5);
    Call(LastGpuControl);
    EXPECT_EQ(Result(), 0x56u);
    W32(0x80100000, 0x11111111);
    W32(0x80100004, 0x22345678);
    Args(0x80100000, 2);
    Call(SendGpuWords);
    EXPECT_EQ(Ram_Read32(ram, GPU_DATA_WORD_OFFSET), 0x22345678u);
    Args(7);
    Call(ReadGpuInfo);
    EXPECT_EQ(Ram_Read32(ram, GPU_STATUS_WORD_OFFSET), 0x10000007u);
    EXPECT_EQ(Result(), 0x345678u);
    // The display x of each GPU type.
    W16(0x80100100, 100);
    W16(0x80100104, 320);
    struct { uint8_t type, mirror; uint32_t want; } cases[] = {
        {0, 1, 100}, {1, 1, 1024 - 100 - 320}, {1, 0, 100}, {2, 1, 1024 - 100 - 160}, {2, 0, 50}};
    for (auto c : cases) {
        W8(GPU_TYPE_ADDRESS, c.type);
        W8(GPU_MIRROR_FLAG_ADDRESS, c.mirror);
        Args(0x80100100);
        Call(GetDisplayX);
        EXPECT_EQ(Result(), c.want) << int(c.type) << int(c.mirror);
    }
    std::string out = CallCapture(DM_DumpTPage);
    EXPECT_EQ(out, "DM_DumpTPage\n");
}
void WriteDispEnv(GuestFixture& f, uint32_t at, int y, uint8_t interlace) {
    f.W16(at + 0, 0);
    f.W16(at + 2, uint16_t(y));
    f.W16(at + 4, 320);
    f.W16(at + 6, 240);
    for (uint32_t i = 8; i < DISPENV_SIZE; ++i) f.W8(at + i, 0);
    f.W8(at + 16, interlace);
}

TEST_F(GpuLibraryTest, DisplayEnvironmentStaysOnTheAreaBeingDrawn) {
    PendingDispEnv = DispEnv{};
    CurrentDispEnv = DispEnv{};
    WriteDispEnv(*this, 0x80100000, 240, 0);
    WriteDispEnv(*this, 0x80100020, 0, 0);
    Args(0x80100000);
    Call(ApplyDispEnv);
    EXPECT_EQ(Result(), 0u);
    EXPECT_EQ(CurrentDispEnv.dispY, 0) << "the first call shows the pending (zero) environment";
    Args(0x80100020);
    Call(ApplyDispEnv);
    EXPECT_EQ(CurrentDispEnv.dispY, 240) << "the y-240 environment after the second call";
    EXPECT_EQ(PendingDispEnv.dispY, 0);
    // A changed interlace byte takes effect at once.
    WriteDispEnv(*this, 0x80100040, 240, 1);
    Args(0x80100040);
    Call(ApplyDispEnv);
    EXPECT_EQ(CurrentDispEnv.dispY, 240);
    EXPECT_EQ(CurrentDispEnv.interlace, 1);
    EXPECT_EQ(CurrentDispEnv.dispW, 320);
}

TEST_F(GpuLibraryTest, ApplyDrawEnvCopiesTheRecord) {
    Args(0x80100000, 0, 240, 320);
    StackArg(0, 240);
    VideoMode.store(1);
    CallCapture(SetDefDrawEnv);
    W8(0x80100000 + 24, 1);
    W8(0x80100000 + 26, 0x40);
    Args(0x80100000);
    Call(ApplyDrawEnv);
    EXPECT_EQ(Result(), 0x80100000u);
    EXPECT_EQ(CurrentDrawEnv.clipY, 240);
    EXPECT_EQ(CurrentDrawEnv.offsetY, 240);
    EXPECT_EQ(CurrentDrawEnv.texPage, 10);
    EXPECT_EQ(CurrentDrawEnv.dfe, 1);
    EXPECT_EQ(CurrentDrawEnv.isbg, 1);
    EXPECT_EQ(CurrentDrawEnv.bgG, 0x40);
}

void FakeHook() {}

TEST_F(GpuLibraryTest, ResetGraphModeZeroClearsTheLibraryAndTheHook) {
    VSyncHook.store(FakeHook);
    W8(GPU_TYPE_ADDRESS, 2);
    W8(GPU_DEBUG_LEVEL_ADDRESS, 2);
    W32(GPU_FUNCTION_TABLE_ADDRESS, 0x80071234);
    W16(GPU_WIDTH_TABLE_ADDRESS, 1024);
    W16(GPU_HEIGHT_TABLE_ADDRESS, 512);
    Args(0);
    std::string out = CallCapture(ResetGraph);
    EXPECT_NE(out.find("[HLE GPU] ResetGraph(0) called\n"), std::string::npos) << out;
    EXPECT_EQ(Result(), 0u);
    EXPECT_EQ(R8(GPU_TYPE_ADDRESS), 0);
    EXPECT_EQ(R8(GPU_RESET_DONE_ADDRESS), 1);
    EXPECT_EQ(R8(GPU_DEBUG_LEVEL_ADDRESS), 0);
    EXPECT_EQ(R16(GPU_WIDTH_LIMIT_ADDRESS), 1024);
    EXPECT_EQ(R16(GPU_HEIGHT_LIMIT_ADDRESS), 512);
    EXPECT_EQ(R8(GPU_DRAWENV_COPY_ADDRESS), 0xFF);
    EXPECT_EQ(R8(GPU_DISPENV_COPY_ADDRESS + DISPENV_SIZE - 1), 0xFF);
    EXPECT_EQ(VSyncHook.load(), nullptr);
    // The BIOS call A(49h) goes out through the vector (the host BIOS does
    // not handle it and says so).
    EXPECT_NE(out.find("A-function: 0x49"), std::string::npos) << out;
}

// A non-zero mode (mode & 7) only calls the reset routine at +52 of the
// function table with a0 = 1, printing the mode at a debug level above 1.
TEST_F(GpuLibraryTest, ResetGraphWithAModeCallsTheTablesResetRoutine) {
    constexpr uint32_t TABLE = 0x80071200, RESET = 0x80045500;
    W32(0x80076198, TABLE);
    W32(TABLE + 52, RESET);
    Core_ClearFunctionMap();
    Core_MapFunction(RESET, ResetRecorder);
    struct Case {
        uint32_t mode;
        uint8_t level;
        bool printed;
    };
    const Case cases[] = {{1, 0, false}, {3, 1, false}, {1, 2, true}, {9, 3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " level " << int(c.level));
        g_resetCalls.clear();
        W8(0x800761A2, c.level);
        W8(0x800761A1, 0x33);
        Args(c.mode);
        std::string out = CallCapture(ResetGraph);
        EXPECT_EQ(out.find("[HLE GPU] ResetGraph(" + std::to_string(c.mode) + ")") != std::string::npos, c.printed) << out;
        EXPECT_EQ(out.find("called"), std::string::npos) << "no full reset: " << out;
        ASSERT_EQ(g_resetCalls.size(), 1u);
        EXPECT_EQ(g_resetCalls[0], 1u);
        EXPECT_EQ(R8(0x800761A1), 0x33u) << "the library bytes stay";
    }
    Core_ClearFunctionMap();
}

// The mode packet's texture window comes from the whole rectangle at the
// fifth argument: x at +0, y at +2, w at +4, h at +6.
TEST_F(GpuLibraryTest, ModePacketWindowFromItsRectangle) {
    W16(0x80100100, 8);
    W16(0x80100102, 16);
    W16(0x80100104, 24);
    W16(0x80100106, 16);
    Args(0x80100000, 0, 0, 0);
    StackArg(0, 0x80100100);
    Call(SetDrawModePrim);
    EXPECT_EQ(R32(0x80100008), 0xE2000000u | 29 | (30 << 5) | (1 << 10) | (2 << 15));
}

// The background fill clamps the clip rectangle to the limits: x to
// 0..width limit - 1, so a clip x of 1023 under a limit of 1024 stays.
TEST_F(GpuLibraryTest, BackgroundFillClampsToTheLastColumnAndRow) {
    W16(GPU_WIDTH_LIMIT_ADDRESS, 1024);
    W16(GPU_HEIGHT_LIMIT_ADDRESS, 512);
    const uint32_t env = 0x80100000, pkt = 0x80100100;
    Ram_Fill(ram, env, 0, DRAWENV_SIZE);
    W16(env + 0, 1023);
    W16(env + 2, 511);
    W16(env + 4, 1);
    W16(env + 6, 1);
    W8(env + 24, 1);
    Args(pkt, env);
    Call(BuildDrawEnvPacket);
    EXPECT_EQ(R32(pkt + 28) >> 24, 0x60u);
    EXPECT_EQ(R32(pkt + 32), (511u << 16) | 1023u);
    EXPECT_EQ(R32(pkt + 36), (1u << 16) | 1u);
}

// The status read: (VSyncCounter << 31) | 0x1C000000, the ready bits
// always set and bit 31 the tick count's low bit. The word sender writes
// 0x04000000 to the control image first.
TEST_F(GpuLibraryTest, StatusReadAndTheSendersControlWord) {
    const uint32_t saved = VSyncCounter.load();
    // The status read polls the pads: a port's buffer that says everything
    // is held reads nothing held afterwards (no controller is attached).
    const PadSlotRecord savedSlots[2] = {PadSlot[0], PadSlot[1]};
    const uint8_t savedInitialised = PadsInitialised;
    uint8_t padBuffer[PAD_BUFFER_SIZE] = {};
    PadsInitialised = 1;
    PadSlot[0] = PadSlotRecord{-1, nullptr, padBuffer, 0, -1};
    PadSlot[1] = PadSlotRecord{-1, nullptr, nullptr, 0, -1};
    for (uint32_t ticks : {6u, 7u}) {
        VSyncCounter.store(ticks);
        cpu[V0] = 0;
        padBuffer[2] = padBuffer[3] = 0x00;
        std::string out = CallCapture(ReadGpuStatus);
        EXPECT_EQ(out, "sub_800643D8\n");
        EXPECT_EQ(Result(), (ticks & 1 ? 0x80000000u : 0u) | 0x1C000000u) << ticks;
        EXPECT_EQ(padBuffer[2] | padBuffer[3] << 8, 0xFFFF) << "the pads were read";
    }
    PadSlot[0] = savedSlots[0];
    PadSlot[1] = savedSlots[1];
    PadsInitialised = savedInitialised;
    VSyncCounter.store(saved);
    W32(0x80076274, 0x1F801814);
    Ram_Write32(ram, GPU_STATUS_WORD_OFFSET, 0);
    W32(0x80100000, 0x11111111);
    Args(0x80100000, 1);
    Call(SendGpuWords);
    EXPECT_EQ(Ram_Read32(ram, GPU_STATUS_WORD_OFFSET), 0x04000000u);
}

// The results over a v0 that held something else: the type probe 0, the
// draw environment a0, the display environment 0.
TEST_F(GpuLibraryTest, TheSmallRoutinesLeaveTheirResults) {
    WriteDispEnv(*this, 0x80100040, 0, 0);
    struct Entry {
        HostFunction fn;
        uint32_t v0;
    };
    for (const Entry& e : {Entry{DetectGpuType, 0}, Entry{ApplyDrawEnv, 0x80100040}, Entry{ApplyDispEnv, 0}}) {
        cpu[V0] = 0x5A5A5A5A;
        Args(0x80100040);
        Call(e.fn);
        EXPECT_EQ(Result(), e.v0);
    }
    PendingDispEnv = DispEnv{};
    CurrentDispEnv = DispEnv{};
}
}  // namespace
