// The VAB sound-bank reader and the voices of its tones: the input is a bank
// header in RAM (its first part) and a body (the rest), opened, transferred
// to sound memory in chunks, its programs selected, then tones of its
// programs keyed on as sound effects are and flushed to the platform's sound
// processor, which decodes their ADPCM samples from sound memory into its
// voices' buffers (OpenAL Soft's null output), their envelopes stepped, the
// voices keyed off, and the bank closed. Whatever the bank holds, sound
// memory changes only inside the bank's own block, RAM only in the header
// (the open writes its tables there) and the sound library's records, every
// voice decodes inside sound memory, and every call returns.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console/sound/spu_library.h"
#include "console/sound/vab.h"
#include "console/sound/voice_flush.h"
#include "console/sound/voice_manager.h"
#include "core/call.h"
#include "core/function_map.h"
#include "platform/sound/envelope.h"
#include "platform/sound/spu_platform.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/ram_guard.h"
#include "tools/lib/adpcm_writer.h"
#include "tools/lib/vab_writer.h"

namespace {

constexpr uint32_t HEADER = 0x80100000, BODY = 0x80140000, TABLE = 0x80078F80;
constexpr uint32_t BODY_ROOM = 0x30000;

// What the bank's open, transfer, key-ons and close may write: the sound
// processor's registers (low RAM through the address mask), the sound
// library's state in the executable's data and BSS (the allocator, the
// voice records, the register image and masks), the bank tables, the
// current selection, the key-on parameters and bank states, the key-off
// masks and the stack. The header is added for each input.
constexpr RamRange LIBRARY[] = {
    {0x80001000, 0x80002000},
    {0x8006F000, 0x8007A000},
    {REVERB_ATTR_ADDR, REVERB_ATTR_ADDR + 20},  // the reverb's attributes (a score's reverb depth)
    {0x8009DEF0, 0x8009E11C},
    {0x8016DA90, 0x8016DAB4},
    {0x8016E5F8, 0x8016E5FC},
    {0x8019B628, 0x8019B629},
    {0x8019E6C0, 0x8019E700},
    {0x801DEF5C, 0x801DF038},
    {fuzz::STACK_TOP - 0x400, fuzz::STACK_TOP},
};

void CheckAt(bool ok, int line) {
    if (ok) return;
    std::fprintf(stderr, "vab_fuzz: check at line %d failed\n", line);
    std::abort();
}
#define Check(ok) CheckAt((ok), __LINE__)

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("ALSOFT_DRIVERS", "null", 1);
    ZerI_SPUAL_InitSound();
    Core_FillFunctionMap(Core_FunctionTable(), Core_FunctionTableCount());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CpuState& cpu = fuzz::FreshState();
    uint8_t* ram = ConsoleRAM;
    fuzz::Reader in{data, size};
    const uint32_t headerSize = in.U16() % 0x9000u;
    const uint32_t chunk = (in.U16() % 0x8000u) + 16;
    const uint8_t note = in.U8();
    const size_t headerBytes = std::min<size_t>(headerSize, in.RestSize());
    fuzz::Place(HEADER, in.Rest(), headerBytes, headerBytes);
    const uint32_t bodySize = fuzz::Place(BODY, in.Rest() + headerBytes, in.RestSize() - headerBytes, BODY_ROOM);
    Ram_Write32(ram, SPU_UNIT_SHIFT_ADDR, 3);
    Ram_Write32(ram, SPU_UNIT_MASK_ADDR, 7);
    Ram_Write32(ram, SPU_REGISTER_BLOCK_ADDR, 0x1F801C00);
    SpuTransferBusy = 0;
    VabTransferState = {0, 0, 0};
    static std::vector<uint8_t> spu(SPU_REALMEMSIZE);
    for (uint32_t i = 0; i < SPU_REALMEMSIZE; ++i) spu[i] = uint8_t(i * 13 + 5);
    std::memcpy(SpuRAM, spu.data(), SPU_REALMEMSIZE);
    Core_Call(ram, cpu, Voice_InitManager, {24});
    cpu[A0] = 32;
    cpu[A1] = TABLE;
    SpuInitMalloc(ram, cpu);
    const std::vector<uint8_t> before(ram, ram + RAM_SIZE);
    std::vector<RamRange> allowed(std::begin(LIBRARY), std::end(LIBRARY));
    allowed.push_back({HEADER, HEADER + 0x9000});
    std::sort(allowed.begin(), allowed.end(), [](const RamRange& a, const RamRange& b) { return a.start < b.start; });

    cpu[A0] = HEADER;
    cpu[A1] = uint32_t(-1);
    cpu[A2] = 0;
    cpu[A3] = 0;
    Vab_OpenHeaderCore(ram, cpu);
    const int32_t id = int32_t(cpu[V0]);
    if (id < 0) {
        Check(std::memcmp(SpuRAM, spu.data(), SPU_REALMEMSIZE) == 0);
        Check(OnlyRangesWritten(ram, before, allowed));
        return 0;
    }
    Check(id < VAB_MAX_BANKS);
    const uint32_t start = Ram_Read32(ram, VAB_SPU_ADDR + 4 * uint32_t(id));
    const uint32_t length = Ram_Read32(ram, VAB_SIZE_ADDR + 4 * uint32_t(id));
    Check(uint64_t(start) + length <= SPU_REALMEMSIZE);
    for (uint32_t done = 0, i = 0; done < bodySize && i < 64; ++i) {
        const uint32_t n = std::min(chunk, bodySize - done);
        cpu[A0] = BODY + done;
        cpu[A1] = n;
        cpu[A2] = uint32_t(id);
        Vab_TransferBodyChunk(ram, cpu);
        done += n;
    }
    // Sound memory: the bank's block only.
    Check(std::memcmp(SpuRAM, spu.data(), start) == 0);
    Check(std::memcmp(SpuRAM + start + length, spu.data() + start + length, SPU_REALMEMSIZE - start - length) == 0);
    for (uint32_t program = 0; program < 130; program += 7) {
        cpu[A0] = uint32_t(id);
        cpu[A1] = program;
        Vab_SelectProgram(ram, cpu);
    }

    // Tones of the first programs keyed on, flushed: the platform decodes
    // their samples. Then the envelopes run for a few ticks and the voices
    // are keyed off.
    struct Keyed {
        uint32_t voice, program, tone;
    };
    std::vector<Keyed> keyed;
    for (uint32_t program = 0; program < 8; ++program)
        for (uint32_t tone = 0; tone < 3; ++tone) {
            const int32_t voice = int32_t(Core_Call(
                ram, cpu, Voice_KeyOnTone, {uint32_t(id), program, tone, uint32_t(note) % 128, 0, 100, 60}));
            Check(voice >= -1 && voice < VOICE_MAX);
            if (voice >= 0) keyed.push_back({uint32_t(voice), program, tone});
        }
    Core_Call(ram, cpu, Voice_FlushToPlatform);
    for (const PlatformVoice& v : PlatformVoices) {
        Check(v.attributes.startAddress < SPU_REALMEMSIZE);
        Check(v.maxLength <= 0 || uint64_t(v.attributes.startAddress) + uint32_t(v.maxLength) <= SPU_REALMEMSIZE);
    }
    for (int t = 0; t < 5; ++t) ZerI_SPUAL_StepEnvelopes(0.02f);
    for (const Keyed& k : keyed)
        Core_Call(ram, cpu, Voice_KeyOffTone, {k.voice, uint32_t(id), k.program, k.tone, uint32_t(note) % 128});
    Core_Call(ram, cpu, Voice_FlushToPlatform);
    ZerI_SPUAL_StopAllVoices();

    cpu[A0] = uint32_t(id);
    Vab_Close(ram, cpu);
    Check(cpu[SP] == fuzz::STACK_TOP);
    Check(OnlyRangesWritten(ram, before, allowed));
    return 0;
}

namespace {
std::vector<uint8_t> Framed(const tools::VabBankDef& bank, uint16_t chunk, uint8_t note) {
    std::vector<uint8_t> header = tools::BuildVabHeader(bank), body = tools::BuildVabBody(bank);
    std::vector<uint8_t> out = {uint8_t(header.size()), uint8_t(header.size() >> 8), uint8_t(chunk),
                                uint8_t(chunk >> 8), note};
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}
}  // namespace

// The seeds: banks from our VAB and ADPCM writers, framed as the target
// reads them (header size, chunk size, note, header, body): tones over
// note ranges, a looping sample, a version-4 bank in one chunk.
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
    seed("two_vags", Framed(bank, 0x40, 60));
    bank.version = 4;
    seed("version4_one_chunk", Framed(bank, 0x7FF0, 45));
    tools::VabBankDef loop;
    loop.programs.resize(1);
    tools::VabToneDef l;
    l.vag = 1;
    loop.programs[0].tones = {l};
    loop.vags = {tools::EncodeAdpcm(tools::SinePcm(30, 12000, 28 * 8), 28 * 2)};
    seed("looped", Framed(loop, 0x800, 72));
    return seeds;
}

// The driver run takes fewer mutations: each input decodes its voices.
extern "C" const long DM_FuzzRounds = 5000;
