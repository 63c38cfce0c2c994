// SEQ scores written by our own writer, read and played by the sequencer,
// with the voice manager's calls recorded with their tick.
#include "tests/console/sound/seq_support.h"

namespace {

using tools::SeqScore;
using tools::SeqVarLen;

// 480 ticks a quarter at 120 bpm and 50 sequencer ticks a second: 192
// tenths of a score tick per sequencer tick.
constexpr int STEP = 192;

TEST(SeqWriter, VariableLengthQuantities) {
    // The published MIDI examples.
    struct {
        uint32_t v;
        std::vector<uint8_t> bytes;
    } cases[] = {{0, {0x00}},
                 {0x40, {0x40}},
                 {0x7F, {0x7F}},
                 {0x80, {0x81, 0x00}},
                 {0x2000, {0xC0, 0x00}},
                 {0x3FFF, {0xFF, 0x7F}},
                 {0x4000, {0x81, 0x80, 0x00}},
                 {0x1FFFFF, {0xFF, 0xFF, 0x7F}},
                 {0x200000, {0x81, 0x80, 0x80, 0x00}},
                 {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}}};
    for (auto& c : cases) EXPECT_EQ(SeqVarLen(c.v), c.bytes) << c.v;
}

using SeqScoreTest = SeqFixture;

TEST_F(SeqScoreTest, HeaderIsReadIntoThePlayer) {
    SeqScore s;
    s.NoteOn(7, 0, 60, 100);
    s.End(0);
    auto bytes = s.Build();
    ASSERT_EQ(bytes[0], 'p');
    ASSERT_EQ(Open(bytes), 0);
    uint32_t p = Player(0);
    EXPECT_EQ(R16(p + SP_RESOLUTION), 480);
    EXPECT_EQ(R32(p + SP_TEMPO_OWN), 120u);
    EXPECT_EQ(R32(p + SP_TEMPO), 120u);
    EXPECT_EQ(R32(p + SP_FIRST_DELTA), 70u);
    EXPECT_EQ(R32(p + SP_NEXT_TIME), 70u);
    EXPECT_EQ(R32(p + SP_FIRST_EVENT), SCORE + 16);
    EXPECT_EQ(int16_t(R16(p + SP_SLOW_COUNT)), -1);
    EXPECT_EQ(R16(p + SP_STEP), STEP);
    EXPECT_EQ(R16(p + SP_STEP_OWN), STEP);
    EXPECT_EQ(R32(SEQ_OPEN_MASK_ADDR), 1u);
    SeqScore t;
    t.tempoUs = 461540;  // 129.9995 bpm: remainder above half, rounded up
    t.End(0);
    ASSERT_EQ(Open(t.Build(), SCORE + 0x1000), 1);
    EXPECT_EQ(R32(Player(1) + SP_TEMPO_OWN), 130u);
}

TEST_F(SeqScoreTest, DeltasOfOneToFourBytesAndRunningStatus) {
    RecordVoiceCalls();
    SeqScore s;
    struct Note {
        uint32_t delta;
        uint8_t note, velocity;
    } notes[] = {{0, 60, 100}, {100, 62, 90}, {480, 64, 80}, {20000, 65, 70}, {3, 67, 60}, {0, 69, 50}};
    for (auto& n : notes) s.NoteOn(n.delta, 0, n.note, n.velocity);
    s.End(0);
    auto bytes = s.Build();
    // Status once, then two data bytes per note plus its delta.
    size_t expected = 15;
    for (auto& n : notes) expected += SeqVarLen(n.delta).size() + 2;
    EXPECT_EQ(bytes.size(), expected + 1 + 3);
    ASSERT_EQ(Open(bytes), 0);
    Play(0, 1);
    Ticks(1200);
    auto on = Calls("on");
    ASSERT_EQ(on.size(), 6u);
    uint32_t t = 0;
    for (size_t i = 0; i < on.size(); ++i) {
        t += notes[i].delta;
        EXPECT_EQ(on[i].a3, notes[i].note);
        EXPECT_EQ(on[i].a4, notes[i].velocity);
        EXPECT_EQ(on[i].a5, 64u) << "channel pan";
        EXPECT_EQ(on[i].id, 0u);
        EXPECT_EQ(on[i].program, 0u);
        EXPECT_EQ(on[i].tick, TickOf(t, STEP)) << "note " << i << " at " << t;
    }
}

TEST_F(SeqScoreTest, LoopPlaysItsBodyThreeTimes) {
    RecordVoiceCalls();
    SeqScore s;
    s.NoteOn(0, 0, 50, 100);
    s.LoopStart(10, 0, 3);
    s.NoteOn(0, 0, 62, 100);
    s.NoteOff(240, 0, 62);
    s.LoopEnd(240, 0);
    s.NoteOn(0, 0, 70, 100);
    s.End(480);
    ASSERT_EQ(Open(s.Build()), 0);
    Play(0, 1);
    Ticks(300);
    std::vector<uint32_t> order;
    for (auto& c : Calls("on")) order.push_back(c.a3);
    EXPECT_EQ(order, (std::vector<uint32_t>{50, 62, 62, 62, 70}));
    auto on = Calls("on");
    ASSERT_EQ(on.size(), 5u);
    // Each pass of the body takes 480 ticks.
    EXPECT_EQ(on[1].tick, TickOf(10, STEP));
    EXPECT_EQ(on[2].tick, TickOf(10 + 480, STEP));
    EXPECT_EQ(on[3].tick, TickOf(10 + 960, STEP));
    EXPECT_EQ(on[4].tick, TickOf(10 + 1440, STEP));
    EXPECT_EQ(Calls("off").size(), 3u);
}

TEST_F(SeqScoreTest, EndOfScoreWithPlayCountTwoThenStops) {
    RecordVoiceCalls();
    SeqScore s;
    s.NoteOn(0, 0, 60, 100);
    s.End(480);
    ASSERT_EQ(Open(s.Build()), 0);
    Play(0, 2);
    Ticks(200);
    auto on = Calls("on");
    ASSERT_EQ(on.size(), 2u);
    EXPECT_EQ(on[0].tick, 0);
    EXPECT_EQ(on[1].tick, TickOf(480, STEP)) << "the restart runs the first event in the tick of the end";
    EXPECT_EQ(R16(Player(0) + SP_PLAYS_DONE), 0) << "the stop rewinds";
    EXPECT_EQ(Flags(0), 0u) << "the tick after the end ran the stop";
    EXPECT_GE(Calls("keyoffseq").size(), 1u);
    EXPECT_EQ(R8(Player(0) + SP_SOUNDING), 0);
}

TEST_F(SeqScoreTest, EndOfScoreWithPlayCountZeroRestartsForEver) {
    RecordVoiceCalls();
    SeqScore s;
    s.NoteOn(0, 0, 60, 100);
    s.End(480);
    ASSERT_EQ(Open(s.Build()), 0);
    Play(0, 0);
    Ticks(200);
    // 480 ticks = 25 sequencer ticks: after the first pass (whose first
    // event ran in tick 0) a note every 25 ticks, without end.
    auto on = Calls("on");
    ASSERT_EQ(on.size(), 9u);
    EXPECT_EQ(on[1].tick, TickOf(480, STEP));
    for (size_t i = 2; i < on.size(); ++i) EXPECT_EQ(on[i].tick - on[i - 1].tick, 25) << i;
    EXPECT_EQ(Flags(0) & SEQ_FLAG_PLAYING, SEQ_FLAG_PLAYING);
    EXPECT_EQ(R16(Player(0) + SP_PLAYS_DONE), 8);
}

TEST_F(SeqScoreTest, TempoChangeDoublesTheStepForTheRest) {
    RecordVoiceCalls();
    SeqScore s;
    s.NoteOn(0, 0, 60, 100);
    s.Tempo(480, 250000);  // 240 bpm
    s.NoteOn(0, 0, 61, 100);
    s.NoteOn(480, 0, 62, 100);
    s.NoteOn(480, 0, 63, 100);
    s.End(0);
    ASSERT_EQ(Open(s.Build()), 0);
    Play(0, 1);
    Ticks(30);
    EXPECT_EQ(R32(Player(0) + SP_TEMPO), 240u);
    EXPECT_EQ(R16(Player(0) + SP_STEP), 2 * STEP);
    EXPECT_EQ(R16(Player(0) + SP_STEP_OWN), STEP) << "the score's own step is kept";
    Ticks(70);
    auto on = Calls("on");
    ASSERT_EQ(on.size(), 4u);
    EXPECT_EQ(R32(Player(0) + SP_TEMPO), 120u) << "the stop at the end goes back to the score's tempo";
    EXPECT_EQ(on[1].tick, TickOf(480, STEP));
    // After the change a quarter takes 12.5 ticks instead of 25.
    int d1 = on[2].tick - on[1].tick, d2 = on[3].tick - on[2].tick;
    EXPECT_GE(d1, 12);
    EXPECT_LE(d1, 13);
    EXPECT_EQ(d1 + d2, 25);
}

TEST_F(SeqScoreTest, NrpnEditsTheToneRecord) {
    SeqScore s;
    s.Program(0, 0, 2);
    s.Nrpn(0, 0, 0, 0, 9);   // tone 0: priority 9
    s.Nrpn(0, 0, 0, 7, 3);   // tone 0: sustain level 3
    s.Nrpn(0, 0, 0, 2, 20);  // tone 0: lowest note 20
    s.Nrpn(0, 0, 40, 0, 1);  // tone number 40 lies beyond the program: refused
    s.End(10);
    ASSERT_EQ(Open(s.Build()), 0);
    Play(0, 1);
    StartCapture();
    Ticks(3);
    std::string out = EndCapture();
    uint32_t t = Tone(2, 0);
    EXPECT_EQ(R8(t + 0), 9);
    EXPECT_EQ(R16(t + 16), (0x80FF & ~0xF) | 3);
    EXPECT_EQ(R16(t + 18), 0x5FC0);
    EXPECT_EQ(R8(t + 6), 20);
    EXPECT_EQ(R8(Tone(1, 0) + 0), 5) << "another program's tone is untouched";
    EXPECT_EQ(R8(Tone(2, 40) + 0), 0) << "tone number 40 is not one of the program's records";
    EXPECT_NE(out.find("_SsUtResolveADSR\n"), std::string::npos);
    EXPECT_EQ(R8(Player(0) + SP_NRPN_BYTES), 0);
}

TEST_F(SeqScoreTest, ControllersProgramPitchBendAndMute) {
    RecordVoiceCalls();
    SeqScore s;
    s.Program(0, 3, 2);
    s.Control(0, 3, 7, 90);
    s.Control(0, 3, 10, 30);
    s.PitchBend(0, 3, 100);
    s.NoteOn(0, 3, 60, 100);
    s.Control(0, 3, 7, 40);
    s.NoteOn(0, 3, 61, 100);
    s.End(4800);
    ASSERT_EQ(Open(s.Build()), 0);
    Play(0, 1);
    Ticks(1);
    auto chvol = Calls("chvol");
    ASSERT_GE(chvol.size(), 2u);
    EXPECT_EQ(chvol[0].program, 2u);
    EXPECT_EQ(chvol[0].a3, 90u);
    EXPECT_EQ(chvol[1].a4, 30u) << "pan as the fifth argument";
    auto bend = Calls("bend");
    ASSERT_EQ(bend.size(), 1u);
    EXPECT_EQ(bend[0].a3, 100u) << "the second data byte";
    EXPECT_EQ(R16(Player(0) + SP_CH_VOLUME + 2 * 3), 40);
    EXPECT_EQ(R8(Player(0) + SP_CH_PAN + 3), 30);
    EXPECT_EQ(R8(Player(0) + SP_CH_PROGRAM + 3), 2);
    EXPECT_EQ(Calls("on").size(), 2u);
    EXPECT_EQ(Calls("on")[0].a5, 30u);
}

TEST_F(SeqScoreTest, MutedChannelPlaysNoNoteButTakesItsVolume) {
    RecordVoiceCalls();
    SeqScore s;
    s.NoteOn(0, 3, 60, 100);
    s.Control(0, 3, 7, 40);
    s.End(4800);
    ASSERT_EQ(Open(s.Build()), 0);
    W16(Player(0) + SP_MUTE, 1u << 3);
    Play(0, 1);
    Ticks(2);
    EXPECT_TRUE(Calls("on").empty());
    EXPECT_EQ(R16(Player(0) + SP_CH_VOLUME + 2 * 3), 40);
}

TEST_F(SeqScoreTest, NoteOffStatusReadsItsDataAndNeverPlaysANote) {
    RecordVoiceCalls();
    SeqScore s;
    s.NoteOn(0, 1, 60, 100);
    s.Raw({0x00, 0x81, 60, 64});  // delta 0, note off channel 1 note 60
    s.Raw({0x60, 62, 64});        // delta 96, running note off
    s.NoteOn(0, 1, 64, 100);      // status again (the writer's last status was 0x91)
    s.End(0);
    auto bytes = s.Build();
    ASSERT_EQ(Open(bytes), 0);
    Play(0, 1);
    Ticks(20);
    auto on = Calls("on");
    auto off = Calls("off");
    ASSERT_EQ(on.size(), 1u) << "the 0x91 after the note offs is left out by running status";
    EXPECT_EQ(on[0].a3, 60u);
    ASSERT_EQ(off.size(), 3u);
    EXPECT_EQ(off[0].a3, 60u);
    EXPECT_EQ(off[1].a3, 62u);
    EXPECT_EQ(off[2].a3, 64u) << "running status 0x80 turns the next data pair into a note off as well";
}

TEST_F(SeqScoreTest, BadHeadersAreRefusedAndGiveTheirNumberBack) {
    SeqScore good;
    good.NoteOn(0, 0, 60, 100);
    good.End(10);
    SeqScore badMagic = good;
    badMagic.magic0 = 'X';
    SeqScore badVersion = good;
    badVersion.version = 2;
    for (auto* bad : {&badMagic, &badVersion}) {
        int32_t r = Open(bad->Build());
        EXPECT_EQ(r, -1);
        EXPECT_EQ(R32(SEQ_OPEN_MASK_ADDR), 0u) << "the number is given back";
    }
    EXPECT_EQ(Open(good.Build()), 0);
    EXPECT_EQ(Open(good.Build(), SCORE + 0x1000), 1);
    EXPECT_EQ(Open(good.Build(), SCORE + 0x2000), -1) << "a third score in a table of two";
    EXPECT_EQ(R32(SEQ_OPEN_MASK_ADDR), 3u);
}

TEST_F(SeqScoreTest, TempoZeroAndResolutionZeroEndCleanly) {
    RecordVoiceCalls();
    SeqScore zeroTempo;
    zeroTempo.tempoUs = 0;
    zeroTempo.NoteOn(5, 0, 60, 100);
    zeroTempo.Tempo(0, 0);
    zeroTempo.End(5);
    SeqScore zeroRes;
    zeroRes.resolution = 0;
    zeroRes.NoteOn(5, 0, 60, 100);
    zeroRes.End(5);
    StartCapture();
    ASSERT_EQ(Open(zeroTempo.Build()), 0);
    ASSERT_EQ(Open(zeroRes.Build(), SCORE + 0x1000), 1);
    Play(0, 1);
    Play(1, 1);
    Ticks(500);
    std::string out = EndCapture();
    EXPECT_NE(out.find("[PS1] BREAK instruction hit!"), std::string::npos) << "the divisions are reported";
    EXPECT_EQ(R32(Player(0) + SP_TEMPO), 0u);
    // Both play their note within the 500 ticks (one tenth of a tick per
    // sequencer tick) and reach their end.
    EXPECT_EQ(Calls("on").size(), 2u);
}

TEST_F(SeqScoreTest, ZeroTimeEndlessLoopIsBoundedPerTick) {
    RecordVoiceCalls();
    SeqScore s;
    s.LoopStart(0, 0, 127);  // endless
    s.NoteOn(0, 0, 60, 100);
    s.LoopEnd(0, 0);
    s.End(0);
    ASSERT_EQ(Open(s.Build()), 0);
    Play(0, 1);
    Ticks(3);
    auto on = Calls("on");
    ASSERT_FALSE(on.empty());
    for (int t = 0; t < 3; ++t) {
        size_t n = 0;
        for (auto& c : on) n += c.tick == t;
        EXPECT_GT(n, 0u) << "tick " << t << " plays on";
        EXPECT_LE(n, size_t(SEQ_MAX_EVENTS_PER_TICK)) << "tick " << t;
    }
    EXPECT_EQ(R32(SOUND_BUSY_FLAG_ADDR), 0u);
    // A score of nothing but its end, played endlessly, takes no time.
    SeqScore empty;
    empty.End(0);
    ASSERT_EQ(Open(empty.Build(), SCORE + 0x1000), 1);
    CallArgs(DM_SsSeqPlay, {1, 1, 0});
    Ticks(3);
    EXPECT_EQ(Flags(1) & SEQ_FLAG_PLAYING, SEQ_FLAG_PLAYING);
}

}  // namespace
