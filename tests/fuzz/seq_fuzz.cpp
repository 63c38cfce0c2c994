// The SEQ score reader and event interpreter: the input is a score (header
// and event stream), opened, played and ticked as the game's music is, on
// the voice manager with the sound processor's side left out.
#include "console/sound/seq_tick.h"
#include "console/sound/sequencer.h"
#include "console/sound/voice_flush.h"
#include "console/sound/voice_manager.h"
#include "core/function_map.h"
#include "tests/fuzz/fuzz_support.h"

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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CpuState& cpu = fuzz::FreshState();
    constexpr uint32_t PLAYERS = 0x80120000, SCORE = 0x80150000;
    fuzz::Reader in{data, size};
    const uint32_t ticks = in.U16() % 2000u;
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
