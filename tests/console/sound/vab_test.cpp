// VAB banks from our own writer (versions 4 and 5): open, chunked body
// transfer landing byte for byte in sound memory, close, the per-bank
// tables, the attribute calls and the bounds on disc data.
#include <gtest/gtest.h>

#include <cstdio>

#include "console/sound/vab.h"
#include "tests/console/sound/spu_test_fixture.h"
#include "tools/lib/adpcm_writer.h"
#include "tools/lib/vab_writer.h"

namespace {

constexpr uint32_t HEADER = 0x80100000;
constexpr uint32_t BODY = 0x80140000;

tools::VabBankDef SampleBank(uint32_t version) {
    tools::VabBankDef bank;
    bank.version = version;
    bank.programs.resize(5);
    tools::VabToneDef t1, t2, t255, t0;
    t1.vag = 1;
    t1.adsr1 = 0x8F8A;
    t1.adsr2 = 0x5FC4;
    t1.minNote = 10;
    t1.maxNote = 90;
    t2.vag = 2;
    t255.vag = 255;
    t0.vag = 0;
    bank.programs[0].tones = {t1, t2};
    bank.programs[0].volume = 100;
    // program 1 has no tones
    bank.programs[2].tones = {t255};
    bank.programs[3].tones = {t0, t1};
    bank.programs[4].pan = 20;
    auto vag = [](double period, size_t n) { return tools::EncodeAdpcm(tools::SinePcm(period, 9000, n)); };
    bank.vags = {vag(40, 28 * 3), vag(60, 28 * 5), vag(25, 28 * 2)};
    return bank;
}

struct Vab : SpuFixture {
    std::vector<uint8_t> header, body;
    void SetUp() override {
        SpuFixture::SetUp();
        InitMalloc();
        VabTransferState = {0, 0, 0};
    }
    void Place(const tools::VabBankDef& bank, uint32_t at = HEADER) {
        header = tools::BuildVabHeader(bank);
        body = tools::BuildVabBody(bank);
        WriteBytes(at, header);
        WriteBytes(BODY, body);
    }
    int32_t Open(uint32_t at = HEADER, int32_t id = -1) {
        Args(at, uint32_t(id), 0, 0);
        Call(Vab_OpenHeaderCore);
        return int32_t(Result());
    }
    int32_t Chunk(uint32_t src, uint32_t size, uint32_t id) {
        Args(src, size, id);
        Call(Vab_TransferBodyChunk);
        return int32_t(Result());
    }
    void Close(uint32_t id) {
        Args(id);
        Call(Vab_Close);
    }
    uint8_t State(uint32_t id) { return R8(VAB_STATE_ADDR + id); }
};

}  // namespace

TEST_F(Vab, BothVersionsOpenTransferInTwoChunksAndClose) {
    for (uint32_t version : {4u, 5u}) {
        SCOPED_TRACE(version);
        InitMalloc();
        W8(VAB_STATE_ADDR, 0);
        W16(VAB_COUNT_ADDR, 0);
        auto bank = SampleBank(version);
        Place(bank);
        const uint32_t limit = version > 4 ? 128 : 64;
        std::memset(SpuRAM + 0x1000, 0xEE, 0x1000);

        ASSERT_EQ(Open(), 0);
        EXPECT_EQ(State(0), 2);
        EXPECT_EQ(R16(VAB_COUNT_ADDR), 1);
        EXPECT_EQ(R32(SPU_TRANSFER_DONE_ADDR), 0u);
        EXPECT_EQ(R16(VAB_LIMIT_ADDR), limit);
        EXPECT_EQ(R32(VAB_HEADER_ADDR), HEADER);
        EXPECT_EQ(R32(VAB_PROGRAMS_ADDR), HEADER + 32);
        EXPECT_EQ(R32(VAB_TONES_ADDR), HEADER + 32 + 16 * limit);
        EXPECT_EQ(R32(VAB_AFTER_SIZES_ADDR), HEADER + 32 + 16 * limit + 512 * 3 + 512);
        EXPECT_EQ(R32(VAB_SPU_ADDR), 0x1010u);
        EXPECT_EQ(R32(VAB_SIZE_ADDR), body.size());
        // Tone blocks: programs without tones take none.
        const uint32_t blocks[] = {0, 1, 1, 2, 3};
        for (uint32_t p = 0; p < 5; ++p) EXPECT_EQ(R32(HEADER + 32 + 16 * p + 8), blocks[p]) << "program " << p;
        // VAG address slots: slot k = start of VAG k + 1, in record k / 2.
        uint32_t addr = 0x1010;
        for (uint32_t k = 0; k <= 3; ++k) {
            if (k > 0) addr += uint32_t(bank.vags[k - 1].size());
            EXPECT_EQ(R16(HEADER + 32 + 16 * (k / 2) + ((k & 1) ? 14 : 12)), addr >> 3) << "slot " << k;
        }
        // The sound memory is allocated.
        EXPECT_EQ(Table(), (std::vector<Rec>{{0x1010, uint32_t(body.size())},
                                             {0x40001010 + uint32_t(body.size()), 0x7EFF0 - uint32_t(body.size())}}));

        // Two chunks; the second asks for more than remains.
        EXPECT_EQ(Chunk(BODY, 50, 0), -2);
        EXPECT_EQ(State(0), 2);
        EXPECT_EQ(Chunk(BODY + 50, 0x10000, 0), 0);
        EXPECT_EQ(State(0), 1);
        EXPECT_EQ(std::vector<uint8_t>(SpuRAM + 0x1010, SpuRAM + 0x1010 + body.size()), body);
        EXPECT_EQ(SpuRAM[0x100F], 0xEE);
        EXPECT_EQ(SpuRAM[0x1010 + body.size()], 0xEE) << "nothing written past the body";
        EXPECT_EQ(Chunk(BODY, 16, 0), -1) << "not waiting for a body any more";

        // Selecting a program fills the current bank words.
        Args(0, 3);
        Call(Vab_SelectProgram);
        EXPECT_EQ(Result(), 0u);
        EXPECT_EQ(R32(VAB_CUR_HEADER_ADDR), HEADER);
        EXPECT_EQ(R32(VAB_CUR_TONES_ADDR), HEADER + 32 + 16 * limit);
        EXPECT_EQ(R8(VAB_KP_PROGRAM_ADDR), 3);
        EXPECT_EQ(R8(VAB_KP_TONE_BLOCK_ADDR), 2);

        Close(0);
        EXPECT_EQ(State(0), 0);
        EXPECT_EQ(R16(VAB_COUNT_ADDR), 0);
        EXPECT_EQ(Table(), (std::vector<Rec>{{0x40001010, 0x7EFF0}}));
    }
}

TEST_F(Vab, OpenFailures) {
    auto bank = SampleBank(5);
    Place(bank);
    // Wrong magic.
    W8(HEADER + 3, 'X');
    EXPECT_EQ(Open(), -1);
    EXPECT_EQ(R32(SPU_TRANSFER_DONE_ADDR), 1u);
    EXPECT_EQ(State(0), 0);
    EXPECT_EQ(R16(VAB_COUNT_ADDR), 0);
    W8(HEADER + 3, 'V');
    // More programs than records.
    W16(HEADER + 18, 129);
    EXPECT_EQ(Open(), -1);
    W16(HEADER + 18, 3);
    // A transfer under way.
    SpuTransferBusy = 1;
    EXPECT_EQ(Open(), -1);
    SpuTransferBusy = 0;
    // At a given address: negative, or a body that would pass the end.
    for (uint32_t at : {0xFFFFFFF0u, 0x80000000u, 0x7FFF0u}) {
        Args(HEADER, 0xFFFF, at);
        Call(Vab_OpenHeaderAt);
        EXPECT_EQ(Result(), 0xFFFFFFFFu) << std::hex << at;
        EXPECT_EQ(State(0), 0);
    }
    Args(HEADER, 0xFFFF, 0x20000);
    Call(Vab_OpenHeaderAt);
    EXPECT_EQ(Result(), 0u);
    EXPECT_EQ(R32(VAB_SPU_ADDR), 0x20000u);
    EXPECT_EQ(Table(), (std::vector<Rec>{{0x40001010, 0x7EFF0}})) << "no sound memory taken";
}

TEST_F(Vab, SixteenBanksAtMostAndIdsComeBack) {
    tools::VabBankDef small;
    small.programs.resize(1);
    small.programs[0].tones.resize(1);
    small.vags = {std::vector<uint8_t>(32, 0)};
    Place(small);
    for (int i = 0; i < 16; ++i) {
        ASSERT_EQ(Open(), i);
        ASSERT_EQ(Chunk(BODY, 32, uint32_t(i)), i);
    }
    EXPECT_EQ(Open(), -1);
    EXPECT_EQ(R32(SPU_TRANSFER_DONE_ADDR), 1u);
    EXPECT_EQ(R16(VAB_COUNT_ADDR), 16);
    Close(7);
    EXPECT_EQ(Open(), 7);
    EXPECT_EQ(Open(HEADER, 7), -1) << "a taken id";
    // A bank waiting for its body is not closed.
    Close(7);
    EXPECT_EQ(State(7), 2);
}

TEST_F(Vab, AFailedTransferClosesTheBank) {
    auto bank = SampleBank(5);
    Place(bank);
    ASSERT_EQ(Open(), 0);
    EXPECT_EQ(Chunk(BODY, 32, 0), -2);
    // Another allocation resets the shared counters for a larger body:
    // the next chunk would land past this bank's block.
    Args(0x4000);
    Call(Spu_AllocBlock);
    const uint32_t other = Result();
    std::memset(SpuRAM + other, 0x11, 0x4000);
    VabTransferState.offset = uint32_t(body.size());
    EXPECT_EQ(Chunk(BODY, 0x1000, 0), -1);
    EXPECT_EQ(State(0), 0);
    EXPECT_EQ(R16(VAB_COUNT_ADDR), 0);
    EXPECT_EQ(R32(SPU_TRANSFER_DONE_ADDR), 1u);
    EXPECT_EQ(SpuRAM[other], 0x11) << "the other block is untouched";
    EXPECT_EQ(Table(), (std::vector<Rec>{{0x80001010, uint32_t(body.size())}, {other, 0x4000},
                                         {0x40000000 | (other + 0x4000), 0x80000 - other - 0x4000}}))
        << "the bank's block is released";
    EXPECT_EQ(Open(), 0) << "its id can be had again";
}

TEST_F(Vab, VagSlotsStayInsideTheProgramRecords) {
    // A version-4 header (64 records) that claims 200 VAGs: the slots for
    // VAGs past record 63 would fall on the tone records.
    auto bank = SampleBank(4);
    Place(bank);
    W8(HEADER + 22, 200);
    const uint32_t tones = HEADER + 32 + 16 * 64;
    auto before = ReadBytes(tones, 512 * 3);
    ASSERT_EQ(Open(), 0);
    EXPECT_EQ(ReadBytes(tones, 512 * 3), before);
    EXPECT_NE(R16(HEADER + 32 + 16 * 63 + 14), 0) << "slot 127, the last one there is room for";
}

TEST_F(Vab, ProgramAndToneAttributes) {
    auto bank = SampleBank(4);
    Place(bank);
    ASSERT_EQ(Open(), 0);
    ASSERT_EQ(Chunk(BODY, uint32_t(body.size()), 0), 0);

    Args(0, 4, 0x80180000);
    EXPECT_EQ(CallCapture(SsUtGetProgAtr), "SsUtGetProgAtr\n");
    EXPECT_EQ(Result(), 0u);
    EXPECT_EQ(R8(0x80180004), 20);

    Args(0, 0, 0, 0x80180100);
    EXPECT_EQ(CallCapture(DM_SsUtGetVagAtr), "DM_SsUtGetVagAtr\n");
    EXPECT_EQ(Result(), 0u);
    EXPECT_EQ(R8(0x80180100 + 6), 10);
    EXPECT_EQ(R8(0x80180100 + 7), 90);
    EXPECT_EQ(R16(0x80180100 + 16), 0x8F8A);
    EXPECT_EQ(R16(0x80180100 + 18), 0x5FC4);
    EXPECT_EQ(R16(0x80180100 + 22), 1);
    // Program 2's only tone is VAG 255, program 3's first is VAG 0.
    Args(0, 2, 0, 0x80180200);
    CallCapture(DM_SsUtGetVagAtr);
    EXPECT_EQ(R16(0x80180200 + 22), 255);
    Args(0, 3, 0, 0x80180200);
    CallCapture(DM_SsUtGetVagAtr);
    EXPECT_EQ(R16(0x80180200 + 22), 0);

    // Set: copies in all but the reserved bytes.
    W16(0x80180100 + 16, 0x1234);
    W8(0x80180100 + 14, 0x99);
    Args(0, 0, 0, 0x80180100);
    EXPECT_EQ(CallCapture(DM_SsUtSetVagAtr), "DM_SsUtSetVagAtr\n");
    const uint32_t tone0 = HEADER + 32 + 16 * 64;
    EXPECT_EQ(R16(tone0 + 16), 0x1234);
    EXPECT_EQ(R8(tone0 + 14), 0);

    // Bounds: tone 16, a program with no tone block, a program past this
    // bank's 64 records although the shared limit allows 128.
    W16(VAB_LIMIT_ADDR, 128);
    struct {
        uint32_t program, tone;
    } bad[] = {{0, 16}, {4, 0}, {100, 0}};
    for (auto b : bad) {
        Args(0, b.program, b.tone, 0x80180300);
        CallCapture(DM_SsUtGetVagAtr);
        EXPECT_EQ(Result(), 0xFFFFFFFFu) << b.program << "/" << b.tone;
    }
    Args(0, 100);
    Call(Vab_SelectProgram);
    EXPECT_EQ(Result(), 0xFFFFFFFFu);
    Args(1, 0);
    Call(Vab_SelectProgram);
    EXPECT_EQ(Result(), 0xFFFFFFFFu) << "a bank that is not open";

    Args(0, 0, 77);
    Call(Vab_SetProgramVolume);
    EXPECT_EQ(Result(), 77u);
    EXPECT_EQ(R8(HEADER + 32 + 1), 77);
}

TEST_F(Vab, WholeBodyTransferThroughTheRegisterPath) {
    auto bank = SampleBank(5);
    Place(bank);
    ASSERT_EQ(Open(), 0);
    Args(BODY, 0);
    std::string out = CallCapture(DM_SsVabTransBody);
    EXPECT_EQ(out.rfind("DM_SsVabTransBody\nDM_SpuSetTransferMode\n[SpuSetTransferStartAddr] SetTransferAddr=00001010\n"
                        "DM_SpuRead\n",
                        0),
              0u)
        << out;
    EXPECT_EQ(Result(), 0u);
    EXPECT_EQ(State(0), 1);
    Args(BODY, 0);
    CallCapture(DM_SsVabTransBody);
    EXPECT_EQ(Result(), 0xFFFFFFFFu);
}

TEST_F(Vab, AdsrResolveAndBuild) {
    Args(0x8F8A, 0x5FC4, 0x80180000);
    EXPECT_EQ(CallCapture(_SsUtResolveADSR), "_SsUtResolveADSR\n");
    const uint16_t members[9] = {0x0F, 0x8, 0xA, 0x7F, 0x4, 0x8000, 0, 0, 0x4000};
    for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(R16(0x80180000 + 2 * i), members[i]) << i;
    // Round trip whenever ADSR2 bit 13 is clear.
    StartCapture();
    bool allSame = true;
    for (uint32_t a1 = 0; a1 < 0x10000 && allSame; a1 += 0x0137) {
        for (uint32_t a2 = 0; a2 < 0x10000 && allSame; a2 += 0x0259) {
            uint32_t clear = a2 & ~0x2000u;
            Args(a1, clear, 0x80180000);
            Call(_SsUtResolveADSR);
            Args(0x80180000, 0x80180100, 0x80180102);
            Call(_SsUtBuildADSR);
            allSame = R16(0x80180100) == a1 && R16(0x80180102) == clear;
            EXPECT_TRUE(allSame) << std::hex << a1 << "/" << clear;
        }
    }
    EndCapture();
}

// The open's ids 0 to 15 asked for by number, the transfer-done flag it
// leaves, and a program count equal to the header's record count.
TEST_F(Vab, OpenIdsAtTheirBoundsAndTheDoneFlag) {
    Place(SampleBank(5));
    W32(0x8006F864, 1);
    EXPECT_EQ(Open(HEADER, 0), 0) << "id 0 by number";
    EXPECT_EQ(R32(0x8006F864), 0u) << "a successful open clears the flag";
    EXPECT_EQ(Open(HEADER, 15), 15);
    W32(0x8006F864, 0);
    EXPECT_EQ(Open(HEADER, 16), -1);
    EXPECT_EQ(R32(0x8006F864), 1u);
    W32(0x8006F864, 0);
    EXPECT_EQ(Open(HEADER, 0), -1) << "taken";
    EXPECT_EQ(R32(0x8006F864), 1u);
    W32(0x8006F864, 0);
    SpuTransferBusy = 1;
    EXPECT_EQ(Open(), -1);
    EXPECT_EQ(R32(0x8006F864), 1u) << "busy";
    SpuTransferBusy = 0;
    // 128 programs in a header with 128 records: not more than the limit.
    W16(HEADER + 18, 128);
    W16(HEADER + 32 + 16 * 128 + 512 * 128, 4);  // a body of 32 bytes
    EXPECT_EQ(Open(), 1);
}

// Sound memory: an allocation that fails fails the open; a body that ends
// exactly at 0x80000, or starts at 0, fits.
TEST_F(Vab, OpenAgainstTheEndsOfSoundMemory) {
    Place(SampleBank(5));
    const uint32_t bodySize = uint32_t(body.size());
    for (uint32_t at : {0x80000u - bodySize, 0u}) {
        W8(VAB_STATE_ADDR, 0);
        Args(HEADER, 0xFFFF, at);
        Call(Vab_OpenHeaderAt);
        EXPECT_EQ(Result(), 0u) << std::hex << at;
        EXPECT_EQ(R32(0x801DEFA4), at);
    }
    // Version 5 sizes are x 8: 0xFFFF x 8 is more than the free sound memory.
    W8(VAB_STATE_ADDR, 0);
    W16(VAB_COUNT_ADDR, 0);
    const uint32_t sizes = HEADER + 32 + 16 * 128 + 512 * R16(HEADER + 18);
    W16(sizes + 2, 0xFFFF);
    EXPECT_EQ(Open(), -1);
    EXPECT_EQ(State(0), 0);
    EXPECT_EQ(R16(VAB_COUNT_ADDR), 0);
    EXPECT_EQ(R32(0x8006F864), 1u);
}

// The last chunk: state 1, the counters back to 0, the transfer no longer
// busy. The whole-body path: the bank's start as the transfer address, the
// register-level write of the body, the done flag on a bad id.
TEST_F(Vab, TheLastChunkAndTheWholeBodyPath) {
    Place(SampleBank(5));
    ASSERT_EQ(Open(), 0);
    SpuTransferBusy = 1;
    EXPECT_EQ(Chunk(BODY, uint32_t(body.size()), 0), 0);
    EXPECT_EQ(State(0), 1);
    EXPECT_EQ(VabTransferState.done, 0u);
    EXPECT_EQ(VabTransferState.offset, 0u);
    EXPECT_EQ(SpuTransferBusy, 0u);

    W32(0x8006F864, 0);
    Args(BODY, 0);
    cpu[V0] = 0;
    CallCapture(DM_SsVabTransBody);
    EXPECT_EQ(int32_t(Result()), -1) << "bank 0 is not waiting for a body";
    EXPECT_EQ(R32(0x8006F864), 1u);
    ASSERT_EQ(Open(), 1);
    const uint32_t start = R32(0x801DEFA4 + 4);
    W32(0x8006F84C, 0);  // DMA mode
    W32(0x1F8010C0, 0);
    W32(0x1F8010C4, 0);
    Args(BODY, 1);
    std::string out = CallCapture(DM_SsVabTransBody);
    EXPECT_EQ(Result(), 1u);
    char line[64];
    std::snprintf(line, sizeof line, "[SpuSetTransferStartAddr] SetTransferAddr=%08X\n", (start + 7) & ~7u);
    EXPECT_NE(out.find(line), std::string::npos) << out;
    EXPECT_EQ(SpuTransferPointer, SpuRAM + ((start + 7) & ~7u));
    EXPECT_EQ(R32(0x1F8010C0), BODY & 0xFFFFFF) << "the body's address";
    EXPECT_EQ(R32(0x1F8010C4) >> 16, (uint32_t(body.size()) + 63) / 64) << "the body's size in blocks of 64";
    EXPECT_EQ(State(1), 1);
}

// Program selection: the shared limit bounds the program; the vab id, the
// program and its tone block go into the key-on parameters. The program
// attribute copy includes the halfword at +6.
TEST_F(Vab, SelectProgramLimitAndTheKeyOnParameters) {
    Place(SampleBank(5));
    ASSERT_EQ(Open(HEADER, 2), 2);
    ASSERT_EQ(Chunk(BODY, uint32_t(body.size()), 2), 2);
    W16(0x8016DA98, 64);  // the last header opened had 64 records
    for (uint32_t program : {63u, 64u}) {
        Args(2, program);
        Call(Vab_SelectProgram);
        EXPECT_EQ(int32_t(Result()), program < 64 ? 0 : -1) << program;
    }
    W16(0x8016DA98, 128);
    Args(2, 3);
    Call(Vab_SelectProgram);
    EXPECT_EQ(Result(), 0u);
    EXPECT_EQ(R8(0x8019E6D1), 2);
    EXPECT_EQ(R8(0x8019E6D6), 3);
    EXPECT_EQ(R8(0x8019E6D7), 2);
    W16(HEADER + 32 + 16 * 4 + 6, 0x1234);
    cpu[V0] = 0xDEAD;
    Args(2, 4, 0x80130000);
    CallCapture(SsUtGetProgAtr);
    EXPECT_EQ(Result(), 0u);
    EXPECT_EQ(R16(0x80130000 + 6), 0x1234);
    EXPECT_EQ(R8(0x80130000 + 4), 20) << "the pan";
    Args(0x80130100, 0x80130200, 0x80130202);
    EXPECT_EQ(CallCapture(_SsUtBuildADSR), "_SsUtBuildADSR\n");
}
