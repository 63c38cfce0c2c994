// The SEQ score reader and event interpreter: the input is a score (header
// and event stream), opened on a sound bank of our own (opened, its body in
// sound memory, as the game's music opens on the map's bank), played and
// ticked as the game's music is, so its notes reach voice allocation and the
// voice registers, and flushed to a recording platform. Whatever the score
// holds, the score itself is only read, every voice a note keys plays a
// sample of the bank (its start inside the bank's block of sound memory),
// the platform is asked only about its 24 voices, and nothing is written
// outside the sequencer's and the voice manager's records.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console/sound/seq_tick.h"
#include "console/sound/sequencer.h"
#include "console/sound/spu_library.h"
#include "console/sound/vab.h"
#include "console/sound/voice_flush.h"
#include "console/sound/voice_manager.h"
#include "core/call.h"
#include "core/function_map.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/ram_guard.h"
#include "tools/lib/adpcm_writer.h"
#include "tools/lib/seq_writer.h"
#include "tools/lib/vab_writer.h"

namespace {

// A score of up to 64 KB (the game's music buffer holds 12 KB), clear of
// the sound library's words after it.
constexpr uint32_t PLAYERS = 0x80120000, SCORE = 0x80150000, SCORE_ROOM = 0x10000;
constexpr uint32_t HEADER = 0x80100000, BODY = 0x80110000;

void CheckAt(bool ok, int line) {
    if (ok) return;
    std::fprintf(stderr, "seq_fuzz: check at line %d failed\n", line);
    std::abort();
}
#define Check(ok) CheckAt((ok), __LINE__)

// The platform's side, recorded: only the 24 voices are named.
void Attr(const VoiceAttr& a) {
    Check(a.voiceMask < (1u << SPU_VOICE_COUNT));
    Check(a.startAddress < SPU_REALMEMSIZE);
}
void Key(int, uint32_t mask) { Check(mask < (1u << SPU_VOICE_COUNT)); }
void Length(int voice, int32_t) { Check(voice >= 0 && voice < SPU_VOICE_COUNT); }
uint16_t Silent(int voice) {
    Check(voice >= 0 && voice < SPU_VOICE_COUNT);
    return 0;
}
uint32_t NonePlaying() { return 0; }

// Our bank: sixteen programs whose tones split the notes between two
// samples, the second looping.
const tools::VabBankDef& Bank() {
    static const tools::VabBankDef bank = [] {
        tools::VabBankDef b;
        b.programs.resize(16);
        for (uint32_t p = 0; p < 16; ++p) {
            tools::VabToneDef low, high;
            low.vag = 1;
            low.maxNote = 59;
            high.vag = 2;
            high.minNote = 60;
            high.centerNote = uint8_t(48 + p);
            b.programs[p].tones = {low, high};
        }
        b.vags = {tools::EncodeAdpcm(tools::SinePcm(40, 9000, 28 * 4)),
                  tools::EncodeAdpcm(tools::SinePcm(25, 9000, 28 * 6), 28 * 2)};
        return b;
    }();
    return bank;
}
const std::vector<uint8_t>& BankHeader() {
    static const std::vector<uint8_t> h = tools::BuildVabHeader(Bank());
    return h;
}
const std::vector<uint8_t>& BankBody() {
    static const std::vector<uint8_t> b = tools::BuildVabBody(Bank());
    return b;
}

// What a score's play may write: the sound registers (low RAM through the
// mask), the sound library's state in the executable's data and BSS, the
// bank tables, the busy flag and current selection, the sequencer's
// players, the bank header (its tables are written by the open), the
// key-on parameters and masks, the sequencer's tables and the key-off
// masks, and the stack.
constexpr RamRange ALLOWED[] = {
    {0x80001000, 0x80002000},
    {0x8006F000, 0x8007A000},
    {REVERB_ATTR_ADDR, REVERB_ATTR_ADDR + 20},  // the reverb's attributes (a score's reverb depth)
    {0x8009DEF0, 0x8009E11C},
    {HEADER, HEADER + 0x9000},
    {PLAYERS, PLAYERS + 2 * SEQ_PLAYER_SIZE},
    {0x8016DA90, 0x8016DAB4},
    {0x8016E5F8, 0x8016E5FC},
    {0x8019B628, 0x8019B629},
    {0x8019E6C0, 0x8019E700},
    {0x801BA2D0, 0x801BA2D4},
    {0x801DDDB8, 0x801DF038},
    {fuzz::STACK_TOP - 0x400, fuzz::STACK_TOP},
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Core_FillFunctionMap(Core_FunctionTable(), Core_FunctionTableCount());
    g_VoicePlatform = {Attr, Key, Length, Silent, NonePlaying};
    return 0;
}

// The driver run takes fewer mutations: each input plays up to eight seconds
// of music on a bank.
extern "C" const long DM_FuzzRounds = 2000;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CpuState& cpu = fuzz::FreshState();
    uint8_t* ram = ConsoleRAM;
    fuzz::Reader in{data, size};
    const uint32_t ticks = in.U16() % 400u;  // eight seconds of music
    const uint32_t plays = in.U8();
    fuzz::Place(SCORE, in.Rest(), in.RestSize(), SCORE_ROOM);
    Ram_Write32(ram, SPU_UNIT_SHIFT_ADDR, 3);  // the sound library's transfer unit: 8 bytes
    Ram_Write32(ram, SPU_UNIT_MASK_ADDR, 7);
    Ram_Write32(ram, SPU_REGISTER_BLOCK_ADDR, 0x1F801C00);
    SpuTransferBusy = 0;
    VabTransferState = {0, 0, 0};
    Core_Call(ram, cpu, Voice_InitManager, {24});
    Core_Call(ram, cpu, DM_SsSetTableSize, {PLAYERS, 2, 1});
    Ram_Write32(ram, SEQ_TICKS_PER_SECOND_ADDR, 50);
    Ram_CopyIn(ram, HEADER, BankHeader().data(), BankHeader().size());
    Ram_CopyIn(ram, BODY, BankBody().data(), BankBody().size());
    const int32_t vab = int32_t(Core_Call(ram, cpu, Vab_OpenHeaderCore, {HEADER, uint32_t(-1), 0, 0}));
    Check(vab >= 0);
    Core_Call(ram, cpu, Vab_TransferBodyChunk, {BODY, uint32_t(BankBody().size()), uint32_t(vab)});
    Check(Ram_Read8(ram, VAB_STATE_ADDR + uint32_t(vab)) == 1);
    const uint32_t start = Ram_Read32(ram, VAB_SPU_ADDR + 4 * uint32_t(vab));
    const uint32_t length = Ram_Read32(ram, VAB_SIZE_ADDR + 4 * uint32_t(vab));
    const std::vector<uint8_t> before(ram, ram + RAM_SIZE);

    const int32_t seq = int32_t(Core_Call(ram, cpu, Seq_Open, {SCORE, uint32_t(vab)}));
    if (seq >= 0) {
        Core_Call(ram, cpu, DM_SsSeqPlay, {uint32_t(seq), 1, plays});
        for (uint32_t i = 0; i < ticks; ++i) {
            Seq_Tick(ram, cpu);
            // Every voice a note has keyed (a VAG of the bank in its record)
            // plays a sample of the bank.
            for (int v = 0; v < VOICE_MAX; ++v) {
                const uint32_t vag = Ram_Read16(ram, VOICE_RECORD_ADDR + VOICE_RECORD_SIZE * uint32_t(v) + VR_VAG);
                if (vag == 0 || vag == 255) continue;
                Check(vag <= Bank().vags.size());
                const uint32_t at = uint32_t(Ram_Read16(ram, VOICE_REGISTER_IMAGE_ADDR + 16 * uint32_t(v) + VI_START)) << 3;
                Check(at >= start && at < start + length);
            }
        }
        Core_Call(ram, cpu, DM_SsSeqClose, {uint32_t(seq)});
    }
    Check(cpu[SP] == fuzz::STACK_TOP);
    Check(std::memcmp(ram + (SCORE & RAM_MASK), before.data() + (SCORE & RAM_MASK), SCORE_ROOM) == 0);
    Check(OnlyRangesWritten(ram, before, ALLOWED));
    return 0;
}

namespace {
std::vector<uint8_t> Framed(const tools::SeqScore& score, uint16_t ticks, uint8_t plays) {
    std::vector<uint8_t> out = {uint8_t(ticks), uint8_t(ticks >> 8), plays};
    std::vector<uint8_t> bytes = score.Build();
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}
}  // namespace

// The seeds: scores from our SEQ writer, framed as the target reads
// them (tick count, play count, score): notes on several channels and
// programs, held over many ticks; a loop with tempo and NRPN changes.
std::vector<std::vector<uint8_t>> DM_FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    auto seed = [&](const char*, std::vector<uint8_t> bytes) { seeds.push_back(std::move(bytes)); };
    tools::SeqScore notes;
    notes.Program(0, 0, 1);
    notes.NoteOn(0, 0, 60, 100);
    notes.Program(0, 1, 5);
    notes.NoteOn(0, 1, 40, 90);
    notes.NoteOn(10, 1, 72, 90);
    notes.NoteOff(240, 0, 60);
    notes.Control(0, 1, 7, 90);
    notes.PitchBend(10, 0, 80);
    notes.NoteOff(20, 1, 40);
    notes.End(480);
    seed("notes", Framed(notes, 200, 1));
    tools::SeqScore loop;
    loop.LoopStart(0, 0, 3);
    loop.NoteOn(10, 0, 64, 90);
    loop.Tempo(5, 400000);
    loop.Nrpn(5, 0, 16, 4, 40);
    loop.LoopEnd(20, 0);
    loop.End(10);
    seed("loop_tempo_nrpn", Framed(loop, 800, 0));
    tools::SeqScore chord;
    for (uint8_t ch = 0; ch < 16; ++ch) {
        chord.Program(0, ch, ch);
        for (uint8_t n = 0; n < 3; ++n) chord.NoteOn(0, ch, uint8_t(36 + 12 * n + ch), 100);
    }
    chord.End(300);
    seed("chord_of_48", Framed(chord, 120, 1));
    return seeds;
}
