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

// The start-up of either mode clears the library's words; the first
// DM_SpuStart clears two more and answers 0.
TEST_F(Spu, BothInitModesClearTheLibraryWords) {
    for (HostFunction init : {Spu_Init, Spu_InitMode1}) {
        for (uint32_t a : {0x8006F894u, 0x8006F898u, 0x8006F8A0u, 0x8006F8A4u, 0x8006F8A8u, 0x8006F8ACu, 0x8006F890u,
                           0x8006F84Cu, 0x8006F8E4u, 0x8006F88Cu, 0x8006F8E8u})
            W32(a, 0x55);
        W32(0x8006FCEC, 0);  // not started
        W32(0x8006FCF0, 0xF000);
        std::string out = CallCapture(init), traces;
        for (size_t at = 0, nl; at < out.size(); at = nl + 1) {
            nl = out.find('\n', at);
            if (nl == std::string::npos) nl = out.size();
            if (out.compare(at, 8, "[Zer-I] ") != 0) traces += out.substr(at, nl - at) + "\n";
        }
        EXPECT_EQ(traces, "_SpuInit\n_spu_init\nDM_SpuStart\n_spu_FsetRXX\n");
        for (uint32_t a : {0x8006F894u, 0x8006F898u, 0x8006F8A0u, 0x8006F8A4u, 0x8006F8A8u, 0x8006F8ACu,
                           0x8006F890u, 0x8006F84Cu, 0x8006F8E4u, 0x8006F88Cu, 0x8006F8E8u})
            EXPECT_EQ(R32(a), 0u) << std::hex << a;
        EXPECT_EQ(R32(0x8006F8B0), 0xF000u);
        EXPECT_EQ(R32(0x8006FCEC), 1u);
    }
    W32(0x8006FCEC, 0);
    cpu[V0] = 0xDEAD;
    CallCapture(DM_SpuStart);
    EXPECT_EQ(Result(), 0u) << "the first start";
    W32(0x8006F88C, 7);
    CallCapture(DM_SpuStart);
    EXPECT_EQ(Result(), 1u);
    EXPECT_EQ(R32(0x8006F88C), 7u) << "a later start changes nothing";
}

// The transfer calls' results and traces, and the size cut from 0x7F001 on.
TEST_F(Spu, TransferCallsAnswerAndCutAt0x7F001) {
    Args(0x1011);
    CallCapture(SpuSetTransferStartAddr);
    EXPECT_EQ(SpuTransferPointer, SpuRAM + 0x1018);
    struct {
        uint32_t size, written;
    } cuts[] = {{0x7F000, 0x7F000}, {0x7F001, 0x7F000}, {0x7F002, 0x7F000}};
    for (auto& c : cuts) {
        SpuTransferAddr = 0;
        Args(0x80000000, c.size);
        CallCapture(DM_SpuWritePartly);
        EXPECT_EQ(Result(), c.written) << std::hex << c.size;
        EXPECT_EQ(SpuTransferAddr, c.written) << std::hex << c.size;
    }
    cpu[V0] = 0xDEAD;
    Args(2);
    EXPECT_EQ(CallCapture(DM_SpuSetTransferMode), "DM_SpuSetTransferMode\n");
    EXPECT_EQ(Result(), 0u);
    for (uint32_t a0 : {0u, 1u, 2u}) {
        cpu[V0] = 0xDEAD;
        Args(a0);
        Call(Spu_SetTransferDoneFlag);
        EXPECT_EQ(Result(), 1u);
        EXPECT_EQ(R32(0x8006F864), a0 != 1 ? 1u : 0u) << a0;
    }
}

// SpuInitMalloc of a count of 0 or less leaves the table alone; a count
// from 1 on starts it with the tail at index 0.
TEST_F(Spu, InitMallocCountBoundAndTheTailIndex) {
    for (int32_t count : {0, -1}) {
        W32(TABLE, 0x1234);
        W32(0x80070028, 0x80100000);
        W32(0x80070020, 9);
        Args(uint32_t(count), TABLE);
        CallCapture(SpuInitMalloc);
        EXPECT_EQ(Result(), 0u);
        EXPECT_EQ(R32(TABLE), 0x1234u) << count;
        EXPECT_EQ(R32(0x80070028), 0x80100000u) << count;
        EXPECT_EQ(R32(0x80070020), 9u) << count;
    }
    W32(0x80070024, 5);
    Args(1, TABLE);
    CallCapture(SpuInitMalloc);
    EXPECT_EQ(Result(), 1u);
    EXPECT_EQ(R32(0x80070024), 0u);
    EXPECT_EQ(R32(0x80070028), TABLE);
    EXPECT_EQ(R32(TABLE), 0x40001010u);
}

// A full table (the tail at index count): a larger released block is
// taken whole-address with the remainder lost, not split.
TEST_F(Spu, AFullTableLosesTheRemainderOfASplitBlock) {
    InitMalloc(3);
    EXPECT_EQ(Alloc(0x100), 0x1010);
    EXPECT_EQ(Alloc(0x100), 0x1110);
    EXPECT_EQ(Alloc(0x100), 0x1210);
    EXPECT_EQ(R32(0x80070024), 3u) << "the tail at index count";
    Free(0x1010);
    EXPECT_EQ(Alloc(0x80), 0x1010);
    EXPECT_EQ(Table(), (std::vector<Rec>{{0x1010, 0x80}, {0x1110, 0x100}, {0x1210, 0x100}, {0x40001310, 0x7ECF0}}));
    EXPECT_EQ(Alloc(0x100), -1) << "no room for a new record";
}

// Compaction of hand-made tables: merge released neighbours (looking again
// from the same record after each merge), delete empty records, sort by
// address, let the first deleted record take the tail, and let the tail
// absorb released records before it.
TEST_F(Spu, CompactionMergesAgainSortsTrimsAndAbsorbs) {
    struct Case {
        const char* name;
        std::vector<Rec> before;
        std::vector<Rec> after;
    };
    const Case cases[] = {
        {"three released neighbours merge into one",
         {{0x80001010, 0x100}, {0x80001110, 0x100}, {0x80001210, 0x100}, {0x1310, 0x100}, {0x40001410, 0x7EBF0}},
         {{0x80001010, 0x300}, {0x1310, 0x100}, {0x40001410, 0x7EBF0}}},
        {"released blocks apart stay apart",
         {{0x80001010, 0x100}, {0x1110, 0x100}, {0x80001210, 0x100}, {0x1310, 0x100}, {0x40001410, 0x7EBF0}},
         {{0x80001010, 0x100}, {0x1110, 0x100}, {0x80001210, 0x100}, {0x1310, 0x100}, {0x40001410, 0x7EBF0}}},
        {"out of order, sorted",
         {{0x1210, 0x100}, {0x1010, 0x100}, {0x1110, 0x100}, {0x40001310, 0x7ECF0}},
         {{0x1010, 0x100}, {0x1110, 0x100}, {0x1210, 0x100}, {0x40001310, 0x7ECF0}}},
        {"an empty record is deleted and the tail moves down",
         {{0x1010, 0x100}, {0x1110, 0}, {0x1110, 0x100}, {0x40001210, 0x7EDF0}},
         {{0x1010, 0x100}, {0x1110, 0x100}, {0x40001210, 0x7EDF0}}},
        {"released records before the tail are absorbed",
         {{0x1010, 0x100}, {0x80001110, 0x100}, {0x80001210, 0x100}, {0x40001310, 0x7ECF0}},
         {{0x1010, 0x100}, {0x40001110, 0x7EEF0}}},
    };
    for (const Case& c : cases) {
        InitMalloc(8);
        for (size_t i = 0; i < c.before.size(); ++i) {
            W32(TABLE + 8 * uint32_t(i), c.before[i].word);
            W32(TABLE + 8 * uint32_t(i) + 4, c.before[i].size);
        }
        W32(0x80070024, uint32_t(c.before.size() - 1));
        Call(Spu_CompactAllocTable);
        EXPECT_EQ(Table(), c.after) << c.name;
    }
}

// _SpuIsInAllocateArea_ with an address in units: a used block that starts
// at or above the address, or reaches past it, answers 1.
TEST_F(Spu, AllocateAreaAtTheBlocksStart) {
    InitMalloc();
    ASSERT_EQ(Alloc(0x100), 0x1010);
    struct {
        uint32_t units;
        uint32_t inside;
    } cases[] = {{0x1010 >> 3, 1}, {(0x1010 >> 3) + 1, 1}, {(0x1110 >> 3) - 1, 1}};
    for (auto& c : cases) {
        Args(c.units);
        EXPECT_EQ(CallCapture(_SpuIsInAllocateArea_), "_SpuIsInAllocateArea_\n");
        EXPECT_EQ(Result(), c.inside) << std::hex << c.units;
    }
}

// The reverb stores: type 0 is not negative, each setter's mask, result
// and trace.
TEST_F(Spu, ReverbSettersMasksResultsAndTraces) {
    W32(0x8009DE44, 0x55);
    Args(0);
    CallCapture(Sound_SetReverbType);
    EXPECT_EQ(R32(0x8009DE48), 0u) << "type 0 is stored as 0";
    EXPECT_EQ(R32(0x8009DE44), 1u);
    EXPECT_EQ(Result(), 0u);
    W32(0x8009DE44, 0x55);
    Args(4);
    CallCapture(Sound_SetReverbType);
    EXPECT_EQ(R32(0x8009DE44), 1u);
    struct {
        HostFunction fn;
        const char* trace;
        uint32_t mask;
    } setters[] = {
        {Sound_SetReverbDepth, "SpuSetReverbModeParam bypass\n", 6},
        {DM_SsUtSetReverbFeedback, "DM_SsUtSetReverbFeedback\nSpuSetReverbModeParam bypass\n", 16},
        {DM_SsUtSetReverbDelay, "DM_SsUtSetReverbDelay\nSpuSetReverbModeParam bypass\n", 8},
        {SpuSetReverbModeParam, "SpuSetReverbModeParam bypass\n", 0x55},
    };
    for (auto& s : setters) {
        W32(0x8009DE44, 0x55);
        cpu[V0] = 0xDEAD;
        Args(10, 20);
        EXPECT_EQ(CallCapture(s.fn), s.trace);
        EXPECT_EQ(Result(), 0u) << s.trace;
        EXPECT_EQ(R32(0x8009DE44), s.mask) << s.trace;
    }
    EXPECT_EQ(R32(0x8009DE54), 10u) << "feedback";
    EXPECT_EQ(R32(0x8009DE50), 10u) << "delay";
    // A mask of 0 writes all 32 parameters, registers 224 to 255, no more.
    W32(0x80100000, 0);
    for (uint32_t k = 0; k < 33; ++k) W16(0x80100004 + 2 * k, uint16_t(0x200 + k));
    W16(0x1F801C00 + 2 * 256, 0x7777);
    Args(0x80100000);
    Call(Spu_WriteReverbRegisters);
    EXPECT_EQ(Reg(224), 0x200);
    EXPECT_EQ(Reg(255), 0x21F);
    EXPECT_EQ(Reg(256), 0x7777);
    // _SpuSetAnyVoice on a register pair of its own.
    W16(0x1F801C00 + 2 * 100, 0x0001);
    W16(0x1F801C00 + 2 * 101, 0x0002);
    cpu[V0] = 0xDEAD;
    Args(1, 0x030010, 100, 101);
    EXPECT_EQ(CallCapture(_SpuSetAnyVoice), "_SpuSetAnyVoice\n");
    EXPECT_EQ(Result(), 0x030011u);
    EXPECT_EQ(Reg(100), 0x0011);
    EXPECT_EQ(Reg(101), 0x03);
}

// The register-level transfer path: command 2 stores the address in units
// (word 0x8006F830 and register 211), 1 and 0 set the write and read modes
// in the control register (213), 3 programs the DMA channel in blocks of
// 64 bytes; Spu_WriteByMode runs 2, 1 and 3 in DMA mode and the data port
// otherwise.
TEST_F(Spu, RegisterLevelTransferCommands) {
    cpu[V0] = 0xDEAD;
    Args(2, 0x2000);
    EXPECT_EQ(CallCapture(_spu_t), "[_spu_t] -> SPU DMA");
    EXPECT_EQ(Result(), 0u);
    EXPECT_EQ(R16(0x8006F830), 0x400);
    EXPECT_EQ(Reg(211), 0x400);
    W16(0x1F801C00 + 2 * 213, 0xC00F);
    Args(1);
    CallCapture(_spu_t);
    EXPECT_EQ(Reg(213), 0xC02F) << "write mode";
    Args(3, 0x80100000, 256);
    CallCapture(_spu_t);
    EXPECT_EQ(Result(), 0u);
    EXPECT_EQ(R32(0x1F8010C0), 0x100000u);
    EXPECT_EQ(R32(0x1F8010C4), (4u << 16) | 16u);
    EXPECT_EQ(R32(0x1F8010C8), 0x01000201u);
    Args(0);
    CallCapture(_spu_t);
    EXPECT_EQ(Reg(213), 0xC03F) << "read mode";
    Args(3, 0x80100000, 100);
    CallCapture(_spu_t);
    EXPECT_EQ(R32(0x1F8010C4), (2u << 16) | 16u);
    EXPECT_EQ(R32(0x1F8010C8), 0x01000200u);
    EXPECT_EQ(CallCapture(_spu_FiDMA), "_spu_FiDMA\n");
    EXPECT_EQ(Reg(213), 0xC00F) << "the transfer mode cleared";

    // DMA mode: the last transfer address again, write mode, the channel.
    W32(0x8006F84C, 0);
    W16(0x8006F830, 0x300);
    W16(0x1F801C00 + 2 * 211, 0);
    W32(0x1F8010C0, 0);
    cpu[V0] = 0xDEAD;
    Args(0x80104000, 128);
    CallCapture(Spu_WriteByMode);
    EXPECT_EQ(Result(), 128u);
    EXPECT_EQ(Reg(211), 0x300);
    EXPECT_EQ(Reg(213) & 0x30, 0x20);
    EXPECT_EQ(R32(0x1F8010C0), 0x104000u);
    EXPECT_EQ(R32(0x1F8010C4), (2u << 16) | 16u);
    // Data-port mode: every halfword through register 212, the write mode.
    W32(0x8006F84C, 1);
    W16(0x1F801C00 + 2 * 215, 0);
    W16(0x1F801C00 + 2 * 213, 0);
    for (uint32_t k = 0; k < 100; k += 2) W16(0x80104000 + k, uint16_t(0x1000 + k));
    Args(0x80104000, 100);
    EXPECT_EQ(CallCapture(Spu_WriteByMode), "_spu_writeByIO\n");
    EXPECT_EQ(Reg(212), 0x1000 + 98) << "the last halfword";
    EXPECT_EQ(Reg(213) & 0x30, 0x10);
    Args(0x80104000, 10);
    EXPECT_EQ(CallCapture(DM_SpuRead), "DM_SpuRead\n_spu_writeByIO\n");
    EXPECT_EQ(Reg(212), 0x1000 + 8);
}

// _spu_FsetRXXa with a register number writes the address in units and
// answers the (aligned) address.
TEST_F(Spu, FsetRXXaAnswersTheAddressItWrites) {
    W32(0x8006F854, 1);
    W32(0x8006F85C, 8);
    cpu[V0] = 0xDEAD;
    Args(211, 0x1011);
    EXPECT_EQ(CallCapture(_spu_FsetRXXa), "_spu_FsetRXXa\n");
    EXPECT_EQ(Result(), 0x1018u);
    EXPECT_EQ(Reg(211), 0x1018 >> 3);
}

// The completion query answers 1 from the no-wait switch or the done word,
// for either mode.
TEST_F(Spu, TransferCompletedFromTheSwitchOrTheDoneWord) {
    struct {
        uint32_t noWait, done, mode;
    } cases[] = {{1, 0, 0}, {0, 1, 0}, {1, 0, 1}, {0, 1, 1}};
    for (auto& c : cases) {
        W32(0x8006F890, c.noWait);
        W32(0x8006F864, c.done);
        cpu[V0] = 0;
        Args(c.mode);
        EXPECT_EQ(CallCapture(DM_SpuIsTransferCompleted), "DM_SpuIsTransferCompleted\n");
        EXPECT_EQ(Result(), 1u) << c.noWait << c.done << c.mode;
    }
}
