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

namespace {

// Events fed straight to the interpreter's routines from a byte stream of
// our own, on sequence 0's sep 0 (offsets of the SeqPlayer record).
struct SeqDirect : SeqFixture {
    static constexpr uint32_t STREAM = 0x80160000;
    uint32_t P() const { return Player(0); }
    void SetUp() override {
        SeqFixture::SetUp();
        SeqScore s;
        s.End(0);
        ASSERT_EQ(Open(s.Build()), 0);
        RecordVoiceCalls();
    }
    void Feed(const std::vector<uint8_t>& bytes) {
        WriteBytes(STREAM, bytes);
        W32(P() + 4, STREAM);
    }
    uint32_t Read() const { return R32(P() + 4) - STREAM; }  // bytes consumed
};

// Delta times: a 0 byte is 0, a byte below 0x80 is its value, 0x80 and
// above start a longer quantity; the result is x 10 and adds to +128.
TEST_F(SeqDirect, DeltaTimesFromTheirFirstByte) {
    struct {
        std::vector<uint8_t> bytes;
        uint32_t value;
    } cases[] = {{{0x00}, 0},          {{0x7F}, 0x7F},         {{0x80, 0x05}, 5},
                 {{0x81, 0x00}, 0x80}, {{0xFF, 0x7F}, 0x3FFF}, {{0x81, 0x80, 0x80, 0x00}, 0x200000}};
    for (auto& c : cases) {
        Feed(c.bytes);
        W32(P() + 128, 1000);
        EXPECT_EQ(CallArgs(Seq_ReadDeltaTime, {0, 0}), int32_t(c.value * 10)) << c.value;
        EXPECT_EQ(R32(P() + 128), 1000 + c.value * 10) << c.value;
        EXPECT_EQ(Read(), c.bytes.size()) << c.value;
    }
}

// The open's reset, seen on a score whose first byte is wrong (the player
// keeps the reset values).
TEST_F(SeqDirect, OpenResetsThePlayerBeforeReadingTheHeader) {
    uint32_t p = P();
    for (uint32_t o = 0; o < 172; ++o) W8(p + o, 0x5A);
    W8(SCORE + 0x2000, 0x00);
    StartCapture();
    Args(0, 3, SCORE + 0x2000);
    Call(Seq_InitFromData);
    EndCapture();
    EXPECT_EQ(R16(p + 76), 3);
    EXPECT_EQ(R16(p + 74), 0);
    for (uint32_t o : {16u, 17u, 18u, 19u, 20u, 21u, 22u, 39u, 40u, 41u, 42u, 43u}) EXPECT_EQ(R8(p + o), 0) << "+" << o;
    for (uint32_t o : {124u, 128u, 132u, 136u}) EXPECT_EQ(R32(p + o), 0u) << "+" << o;
    EXPECT_EQ(R16(p + 114), 0);
    EXPECT_EQ(R16(p + 72), 0);
    EXPECT_EQ(R16(p + 168), 127);
    EXPECT_EQ(R16(p + 170), 0);
    EXPECT_EQ(R16(p + 110), 1);
    EXPECT_EQ(R32(p + 4), SCORE + 0x2000);
    for (uint32_t ch = 0; ch < 16; ++ch) {
        EXPECT_EQ(R8(p + 44 + ch), ch) << "program of channel " << ch;
        EXPECT_EQ(R8(p + 23 + ch), 64) << "pan of channel " << ch;
        EXPECT_EQ(R16(p + 78 + 2 * ch), 127) << "volume of channel " << ch;
    }
}

// The header's tempo in beats per minute, rounded up only when the
// remainder of 60000000 / t passes t / 2; the loop start is the first
// event.
TEST_F(SeqDirect, HeaderTempoRoundsAboveHalfTheDivisor) {
    struct {
        uint32_t tempo, bpm;
    } cases[] = {
        {461540, 130},  // remainder 461340 > 230770
        {7000000, 9},   // remainder 4000000 > 3500000
        {9000000, 7},   // remainder 6000000 > 4500000
        {700000, 86},   // remainder 500000 > 350000
        {1100000, 55},  // remainder 600000 > 550000
        {1300000, 46},  // remainder 200000, neither half nor third
        {1600000, 37},  // remainder 800000 = t / 2: not above
        {2500000, 24},  // remainder 0
        {1700000, 35},  // remainder 500000 between t / 3 and t / 2
    };
    for (auto& c : cases) {
        SeqScore s;
        s.tempoUs = c.tempo;
        s.End(0);
        auto bytes = s.Build();
        WriteBytes(SCORE + 0x2000, bytes);
        StartCapture();
        Args(0, 0, SCORE + 0x2000);
        Call(Seq_InitFromData);
        EndCapture();
        EXPECT_EQ(R32(P() + 132), c.bpm) << c.tempo;
        EXPECT_EQ(R32(P() + 140), c.bpm) << c.tempo;
        EXPECT_EQ(R32(P() + 12), SCORE + 0x2000 + 16) << "loop start at the first event";
    }
}

// Controllers straight to the handler: value, then the next delta.
TEST_F(SeqDirect, ControllersAtTheirValueBounds) {
    uint32_t p = P();
    struct {
        uint32_t controller, value;
        uint16_t adsr2Offset;
    } damper[] = {{64, 0, 0}, {64, 63, 0}, {64, 64, 2}, {64, 127, 2}};
    for (auto& c : damper) {
        Feed({uint8_t(c.value), 0x00});
        CallArgs(Seq_OnControlChange, {0, 0, c.controller});
        EXPECT_EQ(R16(0x8009E0CC), c.adsr2Offset) << c.value;
        EXPECT_EQ(Read(), 2u);
    }
    // RPN LSB and MSB: the byte and one more received.
    W8(p + 41, 0);
    Feed({9, 0x00});
    CallArgs(Seq_OnControlChange, {0, 0, 100});
    Feed({7, 0x00});
    CallArgs(Seq_OnControlChange, {0, 0, 101});
    EXPECT_EQ(R8(p + 19), 9);
    EXPECT_EQ(R8(p + 20), 7);
    EXPECT_EQ(R8(p + 41), 2);
    for (HostFunction fn : {Seq_OnRpnLsb, Seq_OnRpnMsb}) {
        Feed({0x00});
        CallArgs(fn, {0, 0, 33});
        EXPECT_EQ(Read(), 1u);
    }
    EXPECT_EQ(R8(p + 19), 33);
    EXPECT_EQ(R8(p + 20), 33);
    EXPECT_EQ(R8(p + 41), 4);
    // Expression: the volume byte of the channel's program in the bank.
    W8(p + 18, 2);
    W8(p + 44 + 2, 1);
    Feed({77, 0x00});
    CallArgs(Seq_OnControlChange, {0, 0, 11});
    EXPECT_EQ(R8(Programs() + 16 * 1 + 1), 77);
    // Reset: reverb off, the offset 0, the channel's defaults.
    W16(0x8009E0CC, 2);
    W8(p + 44 + 2, 9);
    W16(p + 78 + 4, 20);
    W8(p + 23 + 2, 10);
    Feed({0, 0x00});
    StartCapture();
    Args(0, 0, 121);
    Call(Seq_OnControlChange);
    std::string out = EndCapture();
    EXPECT_EQ(out.rfind("DM_SsUtReverbOff\n", 0), 0u) << out;
    EXPECT_EQ(R16(0x8009E0CC), 0);
    EXPECT_EQ(R8(p + 44 + 2), 2) << "the channel's own number";
    EXPECT_EQ(R8(p + 19), 0);
    EXPECT_EQ(R8(p + 20), 0);
    EXPECT_EQ(R16(p + 78 + 4), 127);
    EXPECT_EQ(R8(p + 23 + 2), 64);
    EXPECT_EQ(Read(), 2u);
    // Tone mode: 2 below 64, 0 for 64-127, unchanged above.
    struct {
        uint32_t value;
        uint8_t before, mode;
    } modes[] = {{0, 9, 2}, {63, 9, 2}, {64, 9, 0}, {127, 9, 0}, {128, 9, 9}};
    W8(p + 44 + 2, 1);           // channel 2 plays program 1
    W8(Programs() + 16 * 1, 2);  // two tones
    for (auto& m : modes) {
        W8(Tone(1, 0) + 1, m.before);
        W8(Tone(1, 1) + 1, m.before);
        Feed({uint8_t(m.value), 0x00});
        CallArgs(Seq_OnControlChange, {0, 0, 65});
        EXPECT_EQ(R8(Tone(1, 0) + 1), m.mode) << m.value;
        EXPECT_EQ(R8(Tone(1, 1) + 1), m.mode) << m.value;
        EXPECT_EQ(R8(Tone(1, 2) + 1), 0) << "only the program's two tones";
        EXPECT_EQ(Read(), 2u);
    }
}

// NRPN parameters on one tone record (program 1, tone 0).
TEST_F(SeqDirect, NrpnParametersEditTheToneRecord) {
    auto param = [&](uint32_t n, uint32_t value) {
        cpu[SP] = TEST_STACK - 0x100;
        Args(0, 1, 0, 0);
        StackArg(12, n);
        StackArg(13, value);
        StartCapture();
        Call(Seq_OnNrpnParam);
        return EndCapture();
    };
    uint32_t t = Tone(1, 0);
    param(1, 3);
    EXPECT_EQ(R8(t + 1), 3);
    ReverbEnabled = 1;
    std::string out = param(1, 0);
    EXPECT_EQ(R8(t + 1), 0);
    EXPECT_NE(out.find("DM_SsUtReverbOff\n"), std::string::npos) << out;
    param(2, 21);
    EXPECT_EQ(R8(t + 6), 21);
    param(3, 99);
    EXPECT_EQ(R8(t + 7), 99);
    param(13, 44);
    EXPECT_EQ(R8(t + 9), 44);
    param(14, 55);
    EXPECT_EQ(R8(t + 10), 55);
    // Sustain level changed: the other members of ADSR1 (attack mode 1,
    // attack rate 0x0A, decay rate 5) are kept.
    W16(t + 16, 0x8A5C);
    param(7, 3);
    EXPECT_EQ(R16(t + 16), 0x8A53);
    // Sustain direction (ADSR2 bit 14): 0 for 1-63, 1 for 64-127, kept for 0.
    struct {
        uint32_t value;
        uint16_t before, after;
    } dir[] = {{0, 0x5FC0, 0x5FC0}, {1, 0x5FC0, 0x1FC0}, {63, 0x5FC0, 0x1FC0},
               {64, 0x1FC0, 0x5FC0}, {127, 0x1FC0, 0x5FC0}, {128, 0x1FC0, 0x1FC0}};
    for (auto& d : dir) {
        W16(t + 18, d.before);
        param(12, d.value);
        EXPECT_EQ(R16(t + 18) & 0x4000, d.after & 0x4000) << d.value;
    }
}

// Status bytes: the channel from the low nibble, 0x80 begins an event,
// the running status of each kind, the last velocity, the sep's id.
TEST_F(SeqDirect, StatusBytesRunningStatusAndTheNotesId) {
    uint32_t p = P();
    W16(p + 116, 100);
    struct {
        std::vector<uint8_t> bytes;
        uint8_t running;
        uint32_t read;
    } cases[] = {
        {{0xC3, 5, 0x00}, 0xC0, 3},
        {{0xE3, 1, 70, 0x00}, 0xE0, 4},
        {{0xB3, 7, 90, 0x00}, 0xB0, 4},
        {{0x93, 60, 80, 0x00}, 0x90, 4},
    };
    for (auto& c : cases) {
        W8(p + 17, 0);
        Feed(c.bytes);
        CallArgs(Seq_InterpretEvent, {0, 0});
        EXPECT_EQ(R8(p + 17), c.running) << std::hex << int(c.bytes[0]);
        EXPECT_EQ(R8(p + 18), 3) << std::hex << int(c.bytes[0]);
        EXPECT_EQ(Read(), c.read) << std::hex << int(c.bytes[0]);
    }
    EXPECT_EQ(R8(p + 44 + 3), 5) << "program change";
    EXPECT_EQ(R16(p + 168), 80) << "the last velocity";
    // Status 0x80 is a status byte, not a running-status data byte.
    g_VmCalls.clear();
    W8(p + 17, 0x90);
    Feed({0x80, 62, 64, 0x00});
    CallArgs(Seq_InterpretEvent, {0, 0});
    EXPECT_EQ(R8(p + 18), 0);
    EXPECT_TRUE(Calls("on").empty());
    // The voice calls carry seq | sep << 8.
    uint32_t p1 = Player(0) + 172;  // sequence 0's sep 1 record
    W16(p1 + 116, 100);
    W16(p1 + 170, 0);
    W8(p1 + 18, 0);
    g_VmCalls.clear();
    CallArgs(Seq_OnNoteEvent, {0, 1, 64, 90});
    auto on = Calls("on");
    ASSERT_EQ(on.size(), 1u);
    EXPECT_EQ(on[0].id, 0x0100u);
    EXPECT_EQ(R16(p1 + 168), 90);
}

}  // namespace

namespace {

// Loop marks straight to the controller handler: the start (99 = 20), the
// count from the first 98 or 6 that follows, the end (99 = 30) counting
// down, an endless count, and another NRPN MSB.
TEST_F(SeqDirect, LoopMarksStepByStep) {
    uint32_t p = P();
    auto cc = [&](uint32_t controller, std::vector<uint8_t> bytes) {
        Feed(bytes);
        CallArgs(Seq_OnControlChange, {0, 0, controller});
    };
    W8(p + 42, 0);
    cc(99, {20, 0x05});
    EXPECT_EQ(R8(p + 22), 20);
    EXPECT_EQ(R8(p + 39), 1);
    EXPECT_EQ(R32(p + 136), 50u);
    EXPECT_EQ(R32(p + 12), STREAM + 2) << "the loop starts after the mark's delta";
    EXPECT_EQ(R8(p + 42), 0) << "the loop start is no NRPN byte";
    W8(p + 21, 0x77);
    cc(98, {3, 0x00});
    EXPECT_EQ(R8(p + 40), 3);
    EXPECT_EQ(R8(p + 16), 1);
    EXPECT_EQ(R8(p + 21), 0x77) << "the count is not an NRPN LSB";
    EXPECT_EQ(R8(p + 42), 0);
    EXPECT_EQ(Read(), 2u);
    // End with count 3: 2 left, back to the loop start after the delta.
    W32(p + 12, 0x80161000);
    cc(99, {30, 0x02});
    EXPECT_EQ(R8(p + 22), 30);
    EXPECT_EQ(R8(p + 40), 2);
    EXPECT_EQ(R32(p + 136), 20u);
    EXPECT_EQ(R32(p + 4), 0x80161000u);
    // Count 1 runs out: the count is free again, no jump.
    W8(p + 40, 1);
    cc(99, {30, 0x03});
    EXPECT_EQ(R8(p + 40), 0);
    EXPECT_EQ(R8(p + 16), 0);
    EXPECT_EQ(R32(p + 136), 30u);
    EXPECT_EQ(Read(), 2u);
    // Count 0 at an end: no jump, the delta read, the count free.
    W8(p + 16, 1);
    cc(99, {30, 0x04});
    EXPECT_EQ(R8(p + 16), 0);
    EXPECT_EQ(R32(p + 136), 40u);
    EXPECT_EQ(Read(), 2u);
    // Count 127: the delta dropped, the next event at once, back to the start.
    W8(p + 40, 127);
    W32(p + 128, 1000);
    cc(99, {30, 0x09});
    EXPECT_EQ(R32(p + 128), 1000u + 90u) << "the dropped delta still counts as time played";
    EXPECT_EQ(R8(p + 40), 127);
    EXPECT_EQ(R32(p + 136), 0u);
    EXPECT_EQ(R32(p + 4), 0x80161000u);
    // Data entry (6) takes the count while one is pending.
    W8(p + 39, 1);
    W8(p + 16, 0);
    cc(6, {5, 0x01});
    EXPECT_EQ(R8(p + 40), 5);
    EXPECT_EQ(R8(p + 16), 1);
    EXPECT_EQ(R32(p + 136), 10u);
    // Another NRPN MSB counts as a received byte.
    W8(p + 42, 0);
    cc(99, {40, 0x00});
    EXPECT_EQ(R8(p + 22), 40);
    EXPECT_EQ(R8(p + 42), 1);
    EXPECT_EQ(Read(), 2u);
    // A count that arrives after another MSB is still only the count.
    W8(p + 16, 0);
    W8(p + 21, 0x77);
    cc(98, {6, 0x00});
    EXPECT_EQ(R8(p + 40), 6);
    EXPECT_EQ(R8(p + 21), 0x77);
    EXPECT_EQ(R8(p + 42), 1);
}

// Key pressure (0xAn) and channel pressure (0xDn) take their data bytes
// and the delta, so the stream stays in step with the next event.
TEST_F(SeqDirect, PressureEventsKeepTheStreamInStep) {
    uint32_t p = P();
    W16(p + 116, 100);
    Feed({0xA0, 60, 10, 0x00, 0xD0, 5, 0x00, 0x90, 62, 80, 0x00});
    for (int i = 0; i < 3; ++i) CallArgs(Seq_InterpretEvent, {0, 0});
    EXPECT_EQ(Read(), 11u);
    auto on = Calls("on");
    ASSERT_EQ(on.size(), 1u);
    EXPECT_EQ(on[0].a3, 62u);
    // Running status after key pressure: two data bytes and the delta.
    g_VmCalls.clear();
    Feed({0xA0, 60, 10, 0x00, 61, 11, 0x00});
    CallArgs(Seq_InterpretEvent, {0, 0});
    CallArgs(Seq_InterpretEvent, {0, 0});
    EXPECT_EQ(Read(), 7u);
    EXPECT_TRUE(Calls("on").empty());
}

}  // namespace

namespace {

// Data entry (6) after two RPN bytes: RPN (0, 0) sets the pitch-bend
// ranges of every tone of the program; after fewer than two NRPN bytes
// only the delta is read; NRPN MSB 16 applies the parameter to every tone.
// Program 1 has two tones here.
TEST_F(SeqDirect, DataEntryForRpnAndNrpn) {
    uint32_t p = P();
    W8(p + 18, 0);
    W8(p + 44, 1);
    W8(Programs() + 16 * 1, 2);
    for (uint32_t t = 0; t < 3; ++t) {
        W8(Tone(1, t) + 0, 1);
        W8(Tone(1, t) + 12, 1);
        W8(Tone(1, t) + 13, 1);
    }
    auto cc = [&](uint32_t controller, std::vector<uint8_t> bytes) {
        Feed(bytes);
        CallArgs(Seq_OnControlChange, {0, 0, controller});
    };
    W8(p + 39, 0);
    W8(p + 19, 0);
    W8(p + 20, 0);
    W8(p + 41, 2);
    cc(6, {0x85, 0x02});
    for (uint32_t t = 0; t < 2; ++t) {
        EXPECT_EQ(R8(Tone(1, t) + 12), 5) << t;
        EXPECT_EQ(R8(Tone(1, t) + 13), 5) << t;
    }
    EXPECT_EQ(R8(Tone(1, 2) + 12), 1) << "only the program's tones";
    EXPECT_EQ(R8(p + 41), 0);
    EXPECT_EQ(R32(p + 136), 20u);
    // One NRPN byte: the delta only.
    W8(p + 42, 1);
    cc(6, {7, 0x03});
    EXPECT_EQ(R32(p + 136), 30u);
    EXPECT_EQ(Read(), 2u);
    EXPECT_EQ(R8(Tone(1, 0) + 0), 1);
    // MSB 16, parameter 0 (priority), on every tone.
    W8(p + 22, 16);
    W8(p + 21, 0);
    W8(p + 42, 2);
    cc(6, {9, 0x04});
    EXPECT_EQ(R8(Tone(1, 0) + 0), 9);
    EXPECT_EQ(R8(Tone(1, 1) + 0), 9);
    EXPECT_EQ(R8(Tone(1, 2) + 0), 1) << "only the program's tones";
    EXPECT_EQ(R8(p + 42), 0);
    EXPECT_EQ(R32(p + 136), 40u);
}

// End of score: with plays left (or endless) back to the first event with
// the time, the loop and the wait cleared (the loop start too when
// counted); the last play stops the sep, keys its voices off and rewinds
// the loop start.
TEST_F(SeqDirect, EndOfScoreRestartsOrFinishes) {
    uint32_t p = P();
    const uint32_t first = R32(p + 8);
    struct {
        int16_t count, done;
        bool finishes;
        bool loopStartMoves;
    } cases[] = {{0, 0, false, false}, {3, 0, false, true}, {1, 0, true, true}};
    for (auto& c : cases) {
        g_VmCalls.clear();
        W16(p + 70, uint16_t(c.count));
        W16(p + 72, uint16_t(c.done));
        W32(p + 4, 0x80161000);
        W32(p + 12, 0x80162000);
        W32(p + 128, 500);
        W8(p + 39, 1);
        W32(p + 136, 7);
        W8(p + 43, 1);
        W8(p + 60, 255);
        W16(p + 112, 192);
        W32(p + 144, 0x1 | 0x2 | 0x8 | 0x40);
        CallArgs(Seq_OnMetaEvent, {0, 0, 0x2F});
        EXPECT_EQ(R16(p + 72), uint16_t(c.done + 1));
        EXPECT_EQ(R32(p + 12), c.loopStartMoves ? first : 0x80162000u) << c.count;
        if (!c.finishes) {
            EXPECT_EQ(R32(p + 4), first) << c.count;
            EXPECT_EQ(R32(p + 128), 0u) << c.count;
            EXPECT_EQ(R8(p + 39), 0) << c.count;
            EXPECT_EQ(R32(p + 136), 0u) << c.count;
            continue;
        }
        EXPECT_EQ(R32(p + 144), 0x40u | 0x200u | 0x4u);
        EXPECT_EQ(R8(p + 43), 0);
        EXPECT_EQ(R32(p + 136), 192u);
        EXPECT_EQ(Calls("keyoffseq").size(), 1u);
    }
}

}  // namespace
