// The SEQ score reader and event interpreter: the input is a score (header
// and event stream), opened, played and ticked as the game's music is, on
// the voice manager with the sound processor's side left out.
#include <vector>

#include "console/sound/seq_tick.h"
#include "console/sound/sequencer.h"
#include "console/sound/voice_flush.h"
#include "console/sound/voice_manager.h"
#include "core/function_map.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/lib/seq_writer.h"

namespace {
void NoAttr(const VoiceAttr&) {}
void NoKey(int, uint32_t) {}
void NoLength(int, int32_t) {}
uint16_t Silent(int) { return 0; }
uint32_t NonePlaying() { return 0; }
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Core_FillFunctionMap(Core_FunctionTable(), Core_FunctionTableCount());
    g_VoicePlatform = {NoAttr, NoKey, NoLength, Silent, NonePlaying};
    return 0;
}

// The driver run takes fewer mutations: each input plays up to eight seconds of music.
extern "C" const long DM_FuzzRounds = 5000;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CpuState& cpu = fuzz::FreshState();
    constexpr uint32_t PLAYERS = 0x80120000, SCORE = 0x80150000;
    fuzz::Reader in{data, size};
    const uint32_t ticks = in.U16() % 400u;  // eight seconds of music
    const uint32_t plays = in.U8();
    fuzz::Place(SCORE, in.Rest(), in.RestSize(), 0x20000);
    Ram_Write32(ConsoleRAM, 0x8006F858, 3);  // the sound library's transfer unit: 8 bytes
    cpu[A0] = 24;
    Voice_InitManager(ConsoleRAM, cpu);
    cpu[A0] = PLAYERS;
    cpu[A1] = 2;
    cpu[A2] = 1;
    DM_SsSetTableSize(ConsoleRAM, cpu);
    Ram_Write32(ConsoleRAM, SEQ_TICKS_PER_SECOND_ADDR, 50);
    cpu[A0] = SCORE;
    cpu[A1] = 0;
    Seq_Open(ConsoleRAM, cpu);
    const int32_t seq = int32_t(cpu[V0]);
    if (seq < 0) return 0;
    cpu[A0] = uint32_t(seq);
    cpu[A1] = 1;
    cpu[A2] = plays;
    DM_SsSeqPlay(ConsoleRAM, cpu);
    for (uint32_t i = 0; i < ticks; ++i) Seq_Tick(ConsoleRAM, cpu);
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
// them (tick count, play count, score).
std::vector<std::vector<uint8_t>> DM_FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    auto seed = [&](const char*, std::vector<uint8_t> bytes) { seeds.push_back(std::move(bytes)); };
    tools::SeqScore notes;
    notes.Program(0, 0, 1);
    notes.NoteOn(0, 0, 60, 100);
    notes.NoteOff(240, 0, 60);
    notes.Control(0, 1, 7, 90);
    notes.PitchBend(10, 0, 80);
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
    return seeds;
}
