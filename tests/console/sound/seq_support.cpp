/*
 * Drives the sequencer on emulated RAM and CPU registers and logs the voice calls it makes. SetUp
 * empties the log and restarts the tick count, RecordVoiceCalls installs the recorders, then Open,
 * Play and Ticks run a score. Calls filters the shared log by kind.
 */
#include "tests/console/sound/seq_support.h"

std::vector<VmCall> g_VmCalls;
int g_TickNow = 0;
int (*g_TickClock)() = nullptr;

namespace {
int Now() { return g_TickClock ? g_TickClock() : g_TickNow; }
// Arguments past the fourth lie on the stack above 16 bytes kept for A0 to A3, so i = 1 reads SP +
// 20.
uint32_t Stack(const uint8_t* ram, const CpuState& cpu, int i) { return Ram_Read32(ram, cpu[SP] + 16 + 4 * uint32_t(i)); }
void RecOn(uint8_t* ram, CpuState& cpu) {
    g_VmCalls.push_back({Now(), "on", cpu[A0], cpu[A1], cpu[A2], cpu[A3], Stack(ram, cpu, 0), Stack(ram, cpu, 1)});
    cpu[V0] = 1;
}
void RecOff(uint8_t*, CpuState& cpu) {
    g_VmCalls.push_back({Now(), "off", cpu[A0], cpu[A1], cpu[A2], cpu[A3], 0, 0});
    cpu[V0] = 1;
}
void RecChVol(uint8_t* ram, CpuState& cpu) {
    g_VmCalls.push_back({Now(), "chvol", cpu[A0], cpu[A1], cpu[A2], cpu[A3], Stack(ram, cpu, 0), 0});
    cpu[V0] = 0;
}
void RecBend(uint8_t*, CpuState& cpu) {
    g_VmCalls.push_back({Now(), "bend", cpu[A0], cpu[A1], cpu[A2], cpu[A3], 0, 0});
    cpu[V0] = 0;
}
// Leaves V0 as it was, unlike the other recorders.
void RecKeyOffSeq(uint8_t*, CpuState& cpu) { g_VmCalls.push_back({Now(), "keyoffseq", cpu[A0], 0, 0, 0, 0, 0}); }
}  // namespace

void SeqFixture::SetUp() {
    MusicFixture::SetUp();
    Seq_ResetVoiceCalls();
    g_VmCalls.clear();
    g_TickNow = 0;
    g_TickClock = nullptr;
    StartCapture();
    Args(PLAYERS, 2, 1);
    Call(DM_SsSetTableSize);
    EndCapture();
    W32(SEQ_TICKS_PER_SECOND_ADDR, 50);
}

// Until a test calls this, g_VmCalls stays empty.
void SeqFixture::RecordVoiceCalls() { g_SeqVoiceCalls = {RecOn, RecOff, RecChVol, RecBend, RecKeyOffSeq}; }

int32_t SeqFixture::Open(const std::vector<uint8_t>& score, uint32_t at) {
    WriteBytes(at, score);
    Args(at, 0);
    Call(Seq_Open);
    return int32_t(Result());
}

void SeqFixture::Play(int seq, int count) {
    Args(uint32_t(seq), 1, uint32_t(count));
    Call(DM_SsSeqPlay);
}

void SeqFixture::Ticks(int n) {
    for (int i = 0; i < n; ++i) {
        Call(Seq_Tick);
        // Advances after the tick, so calls made during the first one are stamped 0.
        ++g_TickNow;
    }
}

std::vector<VmCall> SeqFixture::Calls(const std::string& what) const {
    std::vector<VmCall> out;
    for (auto& c : g_VmCalls)
        if (c.what == what) out.push_back(c);
    return out;
}
