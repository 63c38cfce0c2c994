// Scores from our SEQ writer played by the sequencer, with the voice
// manager's sequence calls recorded with the tick they came in.
#pragma once
#include "tests/console/sound/music_fixture.h"
#include "tools/lib/seq_writer.h"

struct VmCall {
    int tick;
    std::string what;  // "on", "off", "chvol", "bend", "keyoffseq"
    uint32_t id, vab, program, a3, a4, a5;
};
extern std::vector<VmCall> g_VmCalls;
extern int g_TickNow;
// When set, the recorder takes the tick from it instead of g_TickNow.
extern int (*g_TickClock)();

struct SeqFixture : MusicFixture {
    static constexpr uint32_t PLAYERS = 0x80120000;
    static constexpr uint32_t SCORE = 0x80150000;
    void SetUp() override;
    // Table of two sequences with one sep each, 50 ticks per second.
    void RecordVoiceCalls();
    int32_t Open(const std::vector<uint8_t>& score, uint32_t at = SCORE);
    void Play(int seq, int count);
    void Ticks(int n);  // runs n sequencer ticks, advancing g_TickNow
    uint32_t Player(int seq) const { return PLAYERS + uint32_t(seq) * SEQ_PLAYER_SIZE; }
    uint32_t Flags(int seq) const { return R32(Player(seq) + SP_FLAGS); }
    std::vector<VmCall> Calls(const std::string& what) const;
};

// The tick in which an event at score time t (ticks of the score) runs,
// with a step of `step` tenths per tick.
inline int TickOf(uint32_t scoreTicks, int step) {
    uint32_t t = scoreTicks * 10;
    if (t == 0) return 0;
    return int((t + uint32_t(step) - 1) / uint32_t(step)) - 1;
}
