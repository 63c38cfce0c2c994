// The VAB sound-bank reader: the input is a bank header in RAM (its first
// part) and a body (the rest), opened, transferred to sound memory, its
// programs selected and closed as the game's bank loads do.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "console/sound/spu_library.h"
#include "console/sound/vab.h"
#include "platform/sound/spu_platform.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/lib/adpcm_writer.h"
#include "tools/lib/vab_writer.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("ALSOFT_DRIVERS", "null", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CpuState& cpu = fuzz::FreshState();
    constexpr uint32_t HEADER = 0x80100000, BODY = 0x80140000, TABLE = 0x80078F80;
    fuzz::Reader in{data, size};
    const uint32_t headerSize = in.U16() % 0x9000u;
    const uint32_t chunk = (in.U16() % 0x8000u) + 16;
    const size_t headerBytes = std::min<size_t>(headerSize, in.RestSize());
    fuzz::Place(HEADER, in.Rest(), headerBytes, headerBytes);
    const uint32_t bodySize = fuzz::Place(BODY, in.Rest() + headerBytes, in.RestSize() - headerBytes, 0x30000);
    Ram_Write32(ConsoleRAM, SPU_UNIT_SHIFT_ADDR, 3);
    Ram_Write32(ConsoleRAM, SPU_UNIT_MASK_ADDR, 7);
    Ram_Write32(ConsoleRAM, SPU_REGISTER_BLOCK_ADDR, 0x1F801C00);
    SpuTransferBusy = 0;
    VabTransferState = {0, 0, 0};
    cpu[A0] = 32;
    cpu[A1] = TABLE;
    SpuInitMalloc(ConsoleRAM, cpu);

    cpu[A0] = HEADER;
    cpu[A1] = uint32_t(-1);
    cpu[A2] = 0;
    cpu[A3] = 0;
    Vab_OpenHeaderCore(ConsoleRAM, cpu);
    const int32_t id = int32_t(cpu[V0]);
    if (id < 0) return 0;
    for (uint32_t done = 0, i = 0; done < bodySize && i < 64; ++i) {
        const uint32_t n = std::min(chunk, bodySize - done);
        cpu[A0] = BODY + done;
        cpu[A1] = n;
        cpu[A2] = uint32_t(id);
        Vab_TransferBodyChunk(ConsoleRAM, cpu);
        done += n;
    }
    for (uint32_t program = 0; program < 130; program += 7) {
        cpu[A0] = uint32_t(id);
        cpu[A1] = program;
        Vab_SelectProgram(ConsoleRAM, cpu);
    }
    cpu[A0] = uint32_t(id);
    Vab_Close(ConsoleRAM, cpu);
    return 0;
}

namespace {
std::vector<uint8_t> Framed(const tools::VabBankDef& bank, uint16_t chunk) {
    std::vector<uint8_t> header = tools::BuildVabHeader(bank), body = tools::BuildVabBody(bank);
    std::vector<uint8_t> out = {uint8_t(header.size()), uint8_t(header.size() >> 8), uint8_t(chunk),
                                uint8_t(chunk >> 8)};
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}
}  // namespace

// The seeds: banks from our VAB and ADPCM writers, framed as the
// target reads them (header size, chunk size, header, body).
std::vector<std::vector<uint8_t>> DM_FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    auto seed = [&](const char*, std::vector<uint8_t> bytes) { seeds.push_back(std::move(bytes)); };
    tools::VabBankDef bank;
    bank.programs.resize(3);
    tools::VabToneDef a, b;
    a.vag = 1;
    b.vag = 2;
    b.minNote = 40;
    bank.programs[0].tones = {a, b};
    bank.programs[2].tones = {b};
    bank.vags = {tools::EncodeAdpcm(tools::SinePcm(40, 9000, 28 * 3)),
                 tools::EncodeAdpcm(tools::SinePcm(25, 9000, 28 * 2))};
    seed("two_vags", Framed(bank, 0x40));
    bank.version = 4;
    seed("version4_one_chunk", Framed(bank, 0x7FF0));
    return seeds;
}
