// The SPU library: start-up traces, transfers into sound memory, the
// sound-memory allocator's table in RAM, reverb and noise switches.
#include <gtest/gtest.h>

#include "console/sound/vab.h"
#include "tests/console/sound/spu_test_fixture.h"

using Rec = SpuFixture::Rec;
using Spu = SpuFixture;

TEST_F(Spu, InitMallocPutsTheTailAt0x1010) {
    Args(32, TABLE);
    EXPECT_EQ(CallCapture(SpuInitMalloc), "[SpuInitMalloc] num=32 table_ps1=80078F80\n[SpuInitMalloc] result=32\n");
    EXPECT_EQ(Result(), 32u);
    EXPECT_EQ(Table(), (std::vector<Rec>{{0x40001010, 0x7EFF0}}));
    EXPECT_EQ(R32(SPU_ALLOC_COUNT_ADDR), 32u);
    Args(0, TABLE);
    EXPECT_EQ(CallCapture(SpuInitMalloc), "[SpuInitMalloc] num=0 table_ps1=80078F80\n[SpuInitMalloc] result=0\n");
    EXPECT_EQ(Result(), 0u);
}

TEST_F(Spu, AllocatorSequence) {
    InitMalloc();
    // Each step: the call, its result, the table afterwards.
    EXPECT_EQ(Alloc(100), 0x1010);  // rounded to 104
    EXPECT_EQ(Table(), (std::vector<Rec>{{0x1010, 104}, {0x40001078, 0x7EFF0 - 104}}));
    EXPECT_EQ(VabTransferState.bodySize, 100u);
    EXPECT_EQ(VabTransferState.offset, 0u);

    InitMalloc();
    EXPECT_EQ(Alloc(0x1000), 0x1010);  // A
    EXPECT_EQ(Alloc(0x1000), 0x2010);  // B
    Free(0x1010);
    EXPECT_EQ(Table(), (std::vector<Rec>{{0x80001010, 0x1000}, {0x2010, 0x1000}, {0x40003010, 0x7CFF0}}));
    EXPECT_EQ(Alloc(0x800), 0x1010);  // reuses A's start, the rest stays released
    EXPECT_EQ(Table(), (std::vector<Rec>{
                           {0x1010, 0x800}, {0x80001810, 0x800}, {0x2010, 0x1000}, {0x40003010, 0x7CFF0}}));
    Free(0x2010);  // B, the remainder and the tail become one tail
    EXPECT_EQ(Table(), (std::vector<Rec>{{0x1010, 0x800}, {0x40001810, 0x80000 - 0x1810}}));
    Free(0x1010);
    EXPECT_EQ(Table(), (std::vector<Rec>{{0x40001010, 0x7EFF0}}));

    // Released blocks that meet merge before the tail absorbs them.
    EXPECT_EQ(Alloc(0x100), 0x1010);
    EXPECT_EQ(Alloc(0x100), 0x1110);
    EXPECT_EQ(Alloc(0x100), 0x1210);
    Free(0x1010);
    Free(0x1110);
    EXPECT_EQ(Table(), (std::vector<Rec>{{0x80001010, 0x200}, {0x1210, 0x100}, {0x40001310, 0x7ECF0}}));
    EXPECT_EQ(Alloc(0x200), 0x1010) << "the merged block fits exactly";
    EXPECT_EQ(Table(), (std::vector<Rec>{{0x1010, 0x200}, {0x1210, 0x100}, {0x40001310, 0x7ECF0}}));
}

TEST_F(Spu, AllocationFailures) {
    InitMalloc();
    // Below one unit: no block of size 0 is handed out.
    for (uint32_t size = 0; size < 8; ++size) EXPECT_EQ(Alloc(size), -1) << size;
    EXPECT_EQ(Table(), (std::vector<Rec>{{0x40001010, 0x7EFF0}}));
    // Too big.
    EXPECT_EQ(Alloc(0x7EFF1), -1);
    // Exactly all of it: the tail stays, with size 0, and ends the list.
    EXPECT_EQ(Alloc(0x7EFF0), 0x1010);
    EXPECT_EQ(Table(), (std::vector<Rec>{{0x1010, 0x7EFF0}, {0x40080000, 0}}));
    EXPECT_EQ(Alloc(8), -1);
    Free(0x1010);
    EXPECT_EQ(Table(), (std::vector<Rec>{{0x40001010, 0x7EFF0}}));
    // A full table: two records of room.
    InitMalloc(2);
    EXPECT_EQ(Alloc(0x100), 0x1010);
    EXPECT_EQ(Alloc(0x100), 0x1110);
    EXPECT_EQ(Alloc(0x100), -1);
}

TEST_F(Spu, IsInAllocateArea) {
    InitMalloc();
    Alloc(0x1000);  // 0x1010-0x2010
    struct {
        uint32_t units;
        uint32_t expected;
    } cases[] = {{0x1010 / 8, 1}, {0x1800 / 8, 1}, {0x800 / 8, 1}, {0x2010 / 8, 0}, {0x4000 / 8, 0}};
    for (auto c : cases) {
        Args(c.units);
        EXPECT_EQ(CallCapture(_SpuIsInAllocateArea_), "_SpuIsInAllocateArea_\n");
        EXPECT_EQ(Result(), c.expected) << std::hex << c.units;
    }
}

TEST_F(Spu, TransfersCopyFromRamAndAdvance) {
    Args(0x1011);
    EXPECT_EQ(CallCapture(SpuSetTransferStartAddr), "[SpuSetTransferStartAddr] SetTransferAddr=00001018\n");
    EXPECT_EQ(Result(), 0x1011u);
    EXPECT_EQ(SpuTransferAddr, 0x1018u);
    std::vector<uint8_t> data(0x20);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i + 1);
    WriteBytes(0x80100000, data);
    Args(0x80100000, 0x20);
    EXPECT_EQ(CallCapture(DM_SpuWritePartly),
              "[DM_SpuWritePartly] Write src=80100000 size=32 to SPU addr=00001038\n");
    EXPECT_EQ(Result(), 0x20u);
    EXPECT_EQ(std::vector<uint8_t>(SpuRAM + 0x1018, SpuRAM + 0x1038), data);
    // The next write continues where this one ended.
    Args(0x80100000, 4);
    CallCapture(DM_SpuWritePartly);
    EXPECT_EQ(SpuRAM[0x1038], 1);
    EXPECT_EQ(SpuTransferAddr, 0x103Cu);
    // At most 0x7F000 bytes per call.
    SpuTransferAddr = 0;
    Args(0x80000000, 0x80000);
    std::string out = CallCapture(DM_SpuWritePartly);
    EXPECT_EQ(Result(), 0x7F000u);
    EXPECT_EQ(SpuTransferAddr, 0x7F000u);
    // A source running past the end of RAM is cut there.
    SpuTransferAddr = 0x2000;
    Args(0x801FFFF0, 0x100);
    out = CallCapture(DM_SpuWritePartly);
    EXPECT_EQ(Result(), 0x100u);
    EXPECT_NE(out.find("[SPU]"), std::string::npos);
    // A transfer address past the end of sound memory stores nothing.
    Args(0x90000);
    CallCapture(SpuSetTransferStartAddr);
    Args(0x80100000, 0x20);
    out = CallCapture(DM_SpuWritePartly);
    EXPECT_NE(out.find("SPU WARNING: SpuWrite exceeded SPU_REALMEMSIZE by 65568 bytes!"), std::string::npos) << out;
}

TEST_F(Spu, TransferFlags) {
    Args(1);
    Call(Spu_SetTransferDoneFlag);
    EXPECT_EQ(R32(SPU_TRANSFER_DONE_ADDR), 0u);
    EXPECT_EQ(Result(), 1u);
    Args(0);
    EXPECT_EQ(CallCapture(DM_SpuIsTransferCompleted), "DM_SpuIsTransferCompleted\n");
    EXPECT_EQ(Result(), 0u);
    Args(1);
    CallCapture(DM_SpuIsTransferCompleted);
    EXPECT_EQ(Result(), 1u) << "mode 1 does not wait for ever";
    Args(5);
    Call(Spu_SetTransferDoneFlag);
    Args(0);
    CallCapture(DM_SpuIsTransferCompleted);
    EXPECT_EQ(Result(), 1u);
    SpuTransferBusy = 1;
    Call(Spu_IsTransferBusy);
    EXPECT_EQ(Result(), 1u);
    SpuTransferBusy = 0;
}

TEST_F(Spu, StartUpTracesAndWords) {
    W32(SPU_DEFAULT_REVERB_START_ADDR, 0xFA00);
    W32(SPU_NO_WAIT_ADDR, 1);
    Args(0);
    // The platform's own start-up lines ("[Zer-I] ...") come in between.
    std::string out = CallCapture(Spu_Init), traces;
    for (size_t at = 0, nl; at < out.size(); at = nl + 1) {
        nl = out.find('\n', at);
        if (nl == std::string::npos) nl = out.size();
        if (out.compare(at, 8, "[Zer-I] ") != 0) traces += out.substr(at, nl - at) + "\n";
    }
    EXPECT_EQ(traces, "_SpuInit\n_spu_init\nDM_SpuStart\n_spu_FsetRXX\n");
    EXPECT_EQ(SpuReady, 1u);
    EXPECT_EQ(R32(SPU_STARTED_ADDR), 1u);
    EXPECT_EQ(R32(SPU_REVERB_START_ADDR), 0xFA00u);
    EXPECT_EQ(Reg(209), 0xFA00);
    EXPECT_EQ(R32(SPU_NO_WAIT_ADDR), 0u);
    EXPECT_EQ(CallCapture(DM_SpuStart), "DM_SpuStart\n");
    EXPECT_EQ(Result(), 1u) << "already started";
}

TEST_F(Spu, ReverbAndNoise) {
    ReverbEnabled = 0;
    Args(1);
    EXPECT_EQ(CallCapture(DM_SpuSetReverb), "DM_SpuSetReverb\n");
    uint32_t first = Result();
    Args(1);
    CallCapture(DM_SpuSetReverb);
    EXPECT_EQ(Result(), 1u);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(CallCapture(DM_SsUtReverbOff), "DM_SsUtReverbOff\nDM_SpuSetReverb\n");
    EXPECT_EQ(ReverbEnabled, 0u);

    struct {
        int16_t type;
        int32_t result;
        uint32_t stored;
    } types[] = {{-3, 3, 0x103}, {5, 5, 5}, {10, -1, 5}, {-10, -1, 5}};
    for (auto c : types) {
        Args(uint32_t(uint16_t(c.type)));
        CallCapture(Sound_SetReverbType);
        EXPECT_EQ(int32_t(Result()), c.result) << c.type;
        EXPECT_EQ(R32(REVERB_ATTR_ADDR + 4), c.stored) << c.type;
    }
    ReverbEnabled = 1;
    Args(0);
    EXPECT_EQ(CallCapture(Sound_SetReverbType), "DM_SpuSetReverb\nSpuSetReverbModeParam bypass\n");
    EXPECT_EQ(ReverbEnabled, 0u);

    Args(127, 64);
    CallCapture(Sound_SetReverbDepth);
    EXPECT_EQ(R32(REVERB_ATTR_ADDR), 6u);
    EXPECT_EQ(R16(REVERB_ATTR_ADDR + 8), 0x7FFF);
    EXPECT_EQ(R16(REVERB_ATTR_ADDR + 10), 64 * 0x7FFF / 127);
    Args(0xFFFF);  // -1
    EXPECT_EQ(CallCapture(DM_SsUtSetReverbFeedback), "DM_SsUtSetReverbFeedback\nSpuSetReverbModeParam bypass\n");
    EXPECT_EQ(R32(REVERB_ATTR_ADDR + 16), 0xFFFFFFFFu);
    Args(40);
    EXPECT_EQ(CallCapture(DM_SsUtSetReverbDelay), "DM_SsUtSetReverbDelay\nSpuSetReverbModeParam bypass\n");
    EXPECT_EQ(R32(REVERB_ATTR_ADDR + 12), 40u);
    EXPECT_EQ(R32(REVERB_ATTR_ADDR), 8u);

    Args(1, 0x810001);
    EXPECT_EQ(CallCapture(DM_SpuSetNoiseVoice), "DM_SpuSetNoiseVoice\n_SpuSetAnyVoice\n");
    EXPECT_EQ(Result(), 0x810001u);
    EXPECT_EQ(Reg(202), 0x0001);
    EXPECT_EQ(Reg(203), 0x81);
    Args(0, 0x000001);
    CallCapture(DM_SpuSetNoiseVoice);
    EXPECT_EQ(Result(), 0x810000u);
    Args(2, 0xFFFFFF);
    CallCapture(DM_SpuSetNoiseVoice);
    EXPECT_EQ(Result(), 0x810000u) << "any other value changes nothing";

    // The reverb parameter block into registers 224 on, by mask.
    W32(0x80100000, 0x5);
    for (uint32_t k = 0; k < 32; ++k) W16(0x80100004 + 2 * k, uint16_t(0x100 + k));
    Args(0x80100000);
    Call(Spu_WriteReverbRegisters);
    EXPECT_EQ(Reg(224), 0x100);
    EXPECT_EQ(Reg(225), 0);
    EXPECT_EQ(Reg(226), 0x102);
}

TEST_F(Spu, RegisterLevelRoutines) {
    Args(209, 0x1000, 1);
    EXPECT_EQ(CallCapture(_spu_FsetRXX), "_spu_FsetRXX\n");
    EXPECT_EQ(Reg(209), 0x200);
    W32(SPU_ALIGN_SWITCH_ADDR, 1);
    W32(SPU_ALIGN_UNIT_ADDR, 8);
    Args(uint32_t(-2), 0x1011);
    CallCapture(_spu_FsetRXXa);
    EXPECT_EQ(Result(), 0x1018u);
    Args(uint32_t(-1), 0x1011);
    CallCapture(_spu_FsetRXXa);
    EXPECT_EQ(Result(), 0x1018u >> 3);
    Args(211, 0x2000);
    CallCapture(_spu_FsetRXXa);
    EXPECT_EQ(Reg(211), 0x400);
    // DM_SpuRead drives the register images only: sound memory is untouched.
    std::memset(SpuRAM + 0x3000, 0, 64);
    W8(0x80100000, 0x77);
    W32(SPU_TRANSFER_DONE_ADDR, 1);
    Args(0x80100000, 0x80000);
    std::string out = CallCapture(DM_SpuRead);
    EXPECT_EQ(out.rfind("DM_SpuRead\n", 0), 0u);
    EXPECT_EQ(Result(), 0x7F000u);
    EXPECT_EQ(R32(SPU_TRANSFER_DONE_ADDR), 0u);
    EXPECT_EQ(SpuRAM[0x3000], 0);
}
