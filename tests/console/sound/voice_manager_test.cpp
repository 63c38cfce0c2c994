// The voice manager on a bank laid out in RAM: key-ons as one table of
// cases (register image, dirty bits, masks, the voice chosen or stolen),
// note to pitch, sequence volumes and note-offs.
#include <functional>

#include "tests/console/sound/music_fixture.h"

namespace {

struct KeyOnCase {
    const char* name;
    std::function<void(MusicFixture&)> before;
    uint32_t program, tone, note;
    int32_t left, right;
    int32_t voice;      // expected result
    uint8_t pan;        // expected KeyOnParams pan (when voice >= 0)
    uint8_t volume;     // expected KeyOnParams volume
};

// Plays `n` sound effects on program 0 so that voices 0..n-1 have all been
// used once, then keys them off.
// The key-ons reach the (recording) platform, whose envelopes read full.
void UseVoices(MusicFixture& f, int n, bool keyOff) {
    for (int i = 0; i < n; ++i) ASSERT_EQ(f.KeyOnTone(0, 0, 0, 60, 0, 127, 127), i);
    f.Flush();
    if (keyOff) {
        for (int i = 0; i < n; ++i) ASSERT_EQ(f.CallArgs(Voice_KeyOffTone, {uint32_t(i), 0, 0, 0, 60}), 0);
        f.Flush();
    }
}

class KeyOnTable : public MusicFixture, public ::testing::WithParamInterface<KeyOnCase> {};

TEST_P(KeyOnTable, RegisterImageMasksAndVoice) {
    const KeyOnCase& c = GetParam();
    if (c.before) c.before(*this);
    std::vector<uint16_t> agesBefore;
    for (int v = 0; v < VOICE_MAX; ++v) agesBefore.push_back(Rec16(v, VR_AGE));
    uint32_t onBefore = KeyOnMask();
    int32_t voice = KeyOnTone(0, c.program, c.tone, c.note, 0, c.left, c.right);
    ASSERT_EQ(voice, c.voice) << c.name;
    EXPECT_EQ(R32(SOUND_BUSY_FLAG_ADDR), c.voice == -1 && std::string(c.name) == "busy" ? 1u : 0u);
    if (voice < 0) {
        EXPECT_EQ(KeyOnMask(), onBefore) << "a failed key-on sets no key-on bit";
        return;
    }
    int v = voice;
    EXPECT_EQ(R8(KEY_ON_PARAMS_ADDR + KP_VOLUME), c.volume);
    EXPECT_EQ(R8(KEY_ON_PARAMS_ADDR + KP_PAN), c.pan);
    // Record.
    EXPECT_EQ(int16_t(Rec16(v, VR_OWNER)), VOICE_OWNER_SFX);
    EXPECT_EQ(Rec16(v, VR_PROGRAM), c.program);
    EXPECT_EQ(Rec16(v, VR_VAG), c.program + 1);
    EXPECT_EQ(Rec16(v, VR_NOTE), c.note);
    EXPECT_EQ(Rec16(v, VR_USED), 0x7FFF);
    EXPECT_EQ(R8(VoiceRecordAddr(v) + VR_STATE), 1);
    EXPECT_EQ(Rec16(v, VR_AGE), 0);
    EXPECT_EQ(Rec16(v, VR_PRIORITY), 5);
    for (int o = 0; o < VOICE_MAX; ++o)
        if (o != v) {
            EXPECT_EQ(Rec16(o, VR_AGE), uint16_t(agesBefore[size_t(o)] + 1)) << "voice " << o;
        }
    // Image: start of VAG program + 1, the tone's ADSR, pitch for the note.
    uint32_t g = c.program + 1;
    uint32_t slot = Programs() + 16 * ((g - 1) / 2) + ((g & 1) ? 12 : 14);
    EXPECT_EQ(Img(v, VI_START), R16(slot));
    EXPECT_EQ(Img(v, VI_START), (BANK_SPU_START + c.program * 0x800) >> 3);
    EXPECT_EQ(Img(v, VI_ADSR1), 0x80FF);
    EXPECT_EQ(Img(v, VI_ADSR2), 0x5FC0);
    int octave = (int(c.note) - 60) / 12;
    uint16_t pitch = octave >= 0 ? uint16_t(TestPitch(0, 0) << octave) : uint16_t(TestPitch(0, 0) >> -octave);
    EXPECT_EQ(Img(v, VI_PITCH), pitch);
    EXPECT_EQ(Rec16(v, VR_PITCH), pitch);
    EXPECT_EQ(DirtyOf(v), 0x3F);
    EXPECT_TRUE(KeyOnMask() & (1u << v));
    EXPECT_FALSE(KeyOffMask() & (1u << v));
    // Volumes: equal sides give equal image volumes; the louder side keeps
    // the full level.
    int16_t l = int16_t(Img(v, VI_LEFT)), r = int16_t(Img(v, VI_RIGHT));
    if (c.left == c.right) {
        EXPECT_EQ(l, r);
        EXPECT_EQ(l, c.left == 127 ? 16383 : l);
    } else if (c.left > c.right) {
        EXPECT_GT(l, r);
    } else {
        EXPECT_LT(l, r);
    }
}

const KeyOnCase kKeyOnCases[] = {
    {"fresh", nullptr, 1, 0, 60, 127, 127, 0, 64, 127},
    {"octave up", nullptr, 2, 0, 72, 127, 127, 0, 64, 127},
    {"octave down", nullptr, 3, 0, 48, 127, 127, 0, 64, 127},
    {"left louder", nullptr, 1, 0, 60, 100, 50, 0, 32, 100},
    {"right louder", nullptr, 1, 0, 60, 50, 100, 0, 95, 100},
    {"next free voice", [](MusicFixture& f) { UseVoices(f, 3, false); }, 1, 0, 60, 127, 127, 3, 64, 127},
    // All 24 voices sounding at priority 5: the oldest is stolen.
    {"steal oldest", [](MusicFixture& f) { UseVoices(f, 24, false); }, 1, 0, 60, 127, 127, 0, 64, 127},
    {"steal oldest after one re-keyed",
     [](MusicFixture& f) {
         UseVoices(f, 24, false);
         ASSERT_EQ(f.KeyOnTone(0, 0, 0, 60, 0, 127, 127), 0);  // voice 0 stolen, now youngest
     },
     1, 0, 60, 127, 127, 1, 64, 127},
    // Keyed off but the release still sounds: not free, so the steal rule
    // (lowest marker, then oldest) decides.
    {"keyed off, release running",
     [](MusicFixture& f) {
         UseVoices(f, 24, true);
         g_Rec.envelope[7] = 100;  // voice 7 is the quietest
         f.Flush();
     },
     1, 0, 60, 127, 127, 7, 64, 127},
    // The release of voice 9 has ended: the envelope reads 0 and the voice
    // is free again (first free voice wins over any steal).
    {"release ended frees the voice",
     [](MusicFixture& f) {
         UseVoices(f, 24, true);
         g_Rec.envelope[9] = 0;
         g_Rec.envelope[4] = 0;
         f.Flush();
     },
     1, 0, 60, 127, 127, 4, 64, 127},
    {"higher priority never stolen",
     [](MusicFixture& f) {
         UseVoices(f, 24, false);
         f.W8(f.Tone(1, 0) + 0, 4);  // the new tone has priority 4
     },
     1, 0, 60, 127, 127, -1, 0, 0},
    {"VAG 0", [](MusicFixture& f) { f.W16(f.Tone(1, 0) + 22, 0); }, 1, 0, 60, 127, 127, -1, 0, 0},
    {"tone beyond the program's 16", nullptr, 1, 16, 60, 127, 127, -1, 0, 0},
    {"program not in the bank", nullptr, 200, 0, 60, 127, 127, -1, 0, 0},
    {"busy", [](MusicFixture& f) { f.W32(SOUND_BUSY_FLAG_ADDR, 1); }, 1, 0, 60, 127, 127, -1, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Voice, KeyOnTable, ::testing::ValuesIn(kKeyOnCases),
                         [](const ::testing::TestParamInfo<KeyOnCase>& i) {
                             std::string n = i.param.name;
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

using VoiceManager = MusicFixture;

TEST_F(VoiceManager, PriorityRuleTakesVoiceOnlyAtOrBelowNewPriority) {
    UseVoices(*this, 24, false);
    // Voice 5 at priority 3: a priority-5 tone steals it first, being lower.
    W16(VoiceRecordAddr(5) + VR_PRIORITY, 3);
    EXPECT_EQ(KeyOnTone(0, 1, 0, 60, 0, 127, 127), 5);
    EXPECT_EQ(Rec16(5, VR_PRIORITY), 5);
}

TEST_F(VoiceManager, KeyOffToneMarksKeyOffAndNeedsTheSameTone) {
    ASSERT_EQ(KeyOnTone(0, 1, 0, 64, 0, 127, 127), 0);
    EXPECT_EQ(CallArgs(Voice_KeyOffTone, {0, 0, 1, 0, 65}), -1) << "other note";
    EXPECT_EQ(CallArgs(Voice_KeyOffTone, {24, 0, 1, 0, 64}), -1) << "voice 24";
    EXPECT_EQ(CallArgs(Voice_KeyOffTone, {0, 0, 1, 0, 64}), 0);
    EXPECT_TRUE(KeyOffMask() & 1u);
    EXPECT_FALSE(KeyOnMask() & 1u);
    EXPECT_EQ(R8(VoiceRecordAddr(0) + VR_STATE), 0);
    EXPECT_EQ(Rec16(0, VR_VAG), 0);
}

TEST_F(VoiceManager, NoteToPitchOctavesAndFineTune) {
    W8(KEY_ON_PARAMS_ADDR + KP_CENTER, 60);
    W8(KEY_ON_PARAMS_ADDR + KP_CENTER_FINE, 0);
    struct {
        uint8_t note, fine;
        uint16_t pitch;
    } cases[] = {
        {60, 0, TestPitch(0, 0)},
        {72, 0, uint16_t(TestPitch(0, 0) << 1)},
        {48, 0, uint16_t(TestPitch(0, 0) >> 1)},
        {67, 0, TestPitch(7, 0)},
        {60, 200, TestPitch(0, 15)},  // a centre fine of 128 and above takes step 15
        {60, 64, TestPitch(0, 8)},
    };
    for (auto& c : cases) {
        W8(KEY_ON_PARAMS_ADDR + KP_NOTE, c.note);
        W8(KEY_ON_PARAMS_ADDR + KP_CENTER_FINE, c.fine);
        Call(Voice_NoteToPitch);
        EXPECT_EQ(Result(), c.pitch) << int(c.note) << " fine " << int(c.fine);
    }
}

TEST_F(VoiceManager, ToneFineTuneCarriesIntoTheNextSemitone) {
    // Tone 0 of program 0: centre 60, fine 100; a key-on fine of 40 gives
    // 140: step (140 >> 3) - 16 = 1 of the next semitone.
    W8(Tone(0, 0) + 5, 100);
    W8(KEY_ON_PARAMS_ADDR + KP_TONE_BLOCK, 0);
    W8(KEY_ON_PARAMS_ADDR + KP_TONE, 0);
    W32(VAB_CUR_TONES_ADDR, Tones());
    Args(60, 40);
    Call(Voice_ToneNoteToPitch);
    EXPECT_EQ(Result(), TestPitch(1, 1));
}

// The fine tune at its bounds: a centre fine from 120 up takes step 15 (128
// and above by the cut, 120-127 by the shift); a tone fine plus key-on fine
// of exactly 128 is step 0 of the next semitone, 127 still step 15 of this.
TEST_F(VoiceManager, FineTuneAtItsBounds) {
    W8(KEY_ON_PARAMS_ADDR + KP_CENTER, 60);
    W8(KEY_ON_PARAMS_ADDR + KP_NOTE, 60);
    struct {
        uint8_t fine, step;
    } centre[] = {{119, 14}, {120, 15}, {127, 15}, {128, 15}, {129, 15}, {255, 15}};
    for (auto& c : centre) {
        W8(KEY_ON_PARAMS_ADDR + KP_CENTER_FINE, c.fine);
        Call(Voice_NoteToPitch);
        EXPECT_EQ(Result(), TestPitch(0, c.step)) << "centre fine " << int(c.fine);
    }
    W8(Tone(0, 0) + 5, 100);
    W8(KEY_ON_PARAMS_ADDR + KP_TONE_BLOCK, 0);
    W8(KEY_ON_PARAMS_ADDR + KP_TONE, 0);
    W32(VAB_CUR_TONES_ADDR, Tones());
    struct {
        uint8_t fine;
        uint16_t pitch;
    } tone[] = {{27, TestPitch(0, 15)}, {28, TestPitch(1, 0)}, {36, TestPitch(1, 1)}};
    for (auto& c : tone) {
        Args(60, c.fine);
        Call(Voice_ToneNoteToPitch);
        EXPECT_EQ(Result(), c.pitch) << "key-on fine " << int(c.fine);
    }
}

struct SeqVolumeFixture : MusicFixture {
    static constexpr uint32_t PLAYERS = 0x80120000;
    void SetUp() override {
        MusicFixture::SetUp();
        StartCapture();
        Args(PLAYERS, 2, 1);
        Call(DM_SsSetTableSize);
        EndCapture();
    }
    int32_t NoteOn(uint32_t id, uint32_t program, uint32_t note, uint32_t velocity, uint32_t pan = 64) {
        return CallArgs(Voice_SeqNoteOn, {id, 0, program, note, velocity, pan});
    }
};

TEST_F(SeqVolumeFixture, UpdateSeqVolumeCutsTheSepButNotTheSoundingVoices) {
    ASSERT_EQ(NoteOn(0, 1, 60, 100), 1);
    W8(VOICE_DIRTY_FLAGS_ADDR, 0);
    Args(0, 200, 50, 1);
    Call(Voice_UpdateSeqVolume);
    EXPECT_EQ(R16(PLAYERS + SP_VOL_L), 127);
    EXPECT_EQ(R16(PLAYERS + SP_VOL_R), 50);
    EXPECT_EQ(Img(0, VI_LEFT), 25800);
    EXPECT_EQ(Img(0, VI_RIGHT), 6450);
    EXPECT_EQ(DirtyOf(0), 0x03);
    // Mode 0 leaves the sounding voice alone.
    Args(0, 10, 10, 0);
    Call(Voice_UpdateSeqVolume);
    EXPECT_EQ(Img(0, VI_LEFT), 25800);
}

TEST_F(SeqVolumeFixture, SeqNoteOnKeysEveryCoveringToneAndVelocityZeroKeysOff) {
    // Program 2 gets a second tone covering 50-70 on VAG 1.
    W8(Programs() + 16 * 2, 2);
    uint32_t t1 = Tone(2, 1);
    for (uint32_t i = 0; i < 32; ++i) W8(t1 + i, R8(Tone(2, 0) + i));
    W8(t1 + 6, 50);
    W8(t1 + 7, 70);
    W16(t1 + 22, 1);
    EXPECT_EQ(NoteOn(0x0100, 2, 60, 90), 0x3) << "two tones, voices 0 and 1";
    EXPECT_EQ(Rec16(1, VR_TONE), 1);
    EXPECT_EQ(Rec16(0, VR_VELOCITY), 90);
    EXPECT_EQ(NoteOn(0x0100, 2, 80, 90), 0x4) << "only tone 0 covers note 80";
    EXPECT_EQ(NoteOn(0x0100, 2, 60, 0), 2) << "velocity 0 keys off both voices of note 60";
    EXPECT_EQ(KeyOffMask() & 0x7u, 0x3u);
    EXPECT_EQ(CallArgs(Voice_SeqNoteOff, {0x0100, 0, 2, 80}), 1);
}

// A tone covers the notes from its minimum (+6) to its maximum (+7), both
// included; a sequence volume is cut to 127 from 128 on.
TEST_F(SeqVolumeFixture, AToneCoversItsKeyRangeEndsAndASeqVolumeStopsAt127) {
    W8(Programs() + 16 * 2, 2);
    uint32_t t1 = Tone(2, 1);
    for (uint32_t i = 0; i < 32; ++i) W8(t1 + i, R8(Tone(2, 0) + i));
    W8(t1 + 6, 50);
    W8(t1 + 7, 70);
    W8(Tone(2, 0) + 6, 0);
    W8(Tone(2, 0) + 7, 127);
    W32(VAB_CUR_TONES_ADDR, Tones());
    W8(KEY_ON_PARAMS_ADDR + KP_TONE_COUNT, 2);
    W8(KEY_ON_PARAMS_ADDR + KP_TONE_BLOCK, 2);
    struct {
        uint8_t note;
        uint32_t tones;
    } cases[] = {{49, 1}, {50, 2}, {60, 2}, {70, 2}, {71, 1}};
    for (auto& c : cases) {
        W8(KEY_ON_PARAMS_ADDR + KP_NOTE, c.note);
        Args(0x80130000, 0x80130100);
        Call(Voice_FindTonesForNote);
        EXPECT_EQ(Result(), c.tones) << "note " << int(c.note);
    }
    struct {
        int32_t in, kept;
    } volumes[] = {{126, 126}, {127, 127}, {128, 127}, {129, 127}};
    for (auto& v : volumes) {
        Args(0, uint32_t(v.in), uint32_t(v.in), 0);
        Call(Voice_UpdateSeqVolume);
        EXPECT_EQ(R16(PLAYERS + SP_VOL_L), v.kept) << v.in;
        EXPECT_EQ(R16(PLAYERS + SP_VOL_R), v.kept) << v.in;
    }
}

TEST_F(SeqVolumeFixture, ToneCountAboveSixteenReadsOnlyTheProgramsTones) {
    W8(Programs() + 16 * 1, 200);  // a damaged tone count
    Args(0x80130000, 0x80130100);
    W8(KEY_ON_PARAMS_ADDR + KP_TONE_COUNT, 200);
    W8(KEY_ON_PARAMS_ADDR + KP_TONE_BLOCK, 1);
    W8(KEY_ON_PARAMS_ADDR + KP_NOTE, 60);
    W32(VAB_CUR_TONES_ADDR, Tones());
    Call(Voice_FindTonesForNote);
    EXPECT_EQ(Result(), 1u) << "only the program's own 16 tone records are searched";
}

TEST_F(SeqVolumeFixture, PitchBendMovesThePitchByTheBendRange) {
    ASSERT_EQ(NoteOn(0, 1, 60, 100), 1);
    // Range 2 semitones up: bend 127 gives d = 63, w = 126, two semitones.
    EXPECT_EQ(CallArgs(Voice_PitchBendChannel, {0, 0, 1, 127}), 1);
    EXPECT_EQ(Img(0, VI_PITCH), TestPitch(2, 0));
    EXPECT_EQ(CallArgs(Voice_PitchBendChannel, {0, 0, 1, 64}), 1);
    EXPECT_EQ(Img(0, VI_PITCH), TestPitch(0, 0));
    EXPECT_EQ(CallArgs(Voice_PitchBendChannel, {5, 0, 1, 64}), 0) << "another sequence's voices";
}

TEST_F(VoiceManager, AutoVolumeRampDividesGuarded) {
    // ticks 0 with from != to: the step division reports the break and
    // gives 0 instead of trapping the host.
    StartCapture();
    Args(3, 10, 100, 0);
    Call(Voice_StartAutoVolume);
    std::string out = EndCapture();
    EXPECT_EQ(Result(), 0u);
    EXPECT_NE(out.find("BREAK"), std::string::npos);
    Args(24, 0, 10, 5);
    Call(Voice_StartAutoVolume);
    EXPECT_EQ(int32_t(Result()), -1);
    // A ramp from 0 to 10 over 5 ticks steps by 2 (negative difference /
    // ticks), reaching the target and ending.
    Args(3, 0, 10, 5);
    Call(Voice_StartAutoVolume);
    EXPECT_EQ(R16(VoiceRecordAddr(3) + VR_AUTOVOL), 1);
    EXPECT_EQ(int16_t(R16(VoiceRecordAddr(3) + VR_AUTOVOL + 2)), -2);
}

}  // namespace

namespace {

using VoiceManagerStart = MusicFixture;

TEST_F(VoiceManagerStart, InitResetsTheVoicesAndFlushesTheirKeyOff) {
    W32(SPU_REGISTER_BLOCK_PTR_ADDR, 0x80160000);
    W16(VoiceRecordAddr(3) + VR_USED, 0x7FFF);
    W16(VoiceRecordAddr(3) + VR_AUTOVOL + 10, 77);  // the ramp target is kept
    g_Rec.Reset();
    StartCapture();
    Args(30);
    Call(Voice_InitManager);
    std::string out = EndCapture();
    EXPECT_EQ(out, "[SpuInitMalloc] num=32 table_ps1=80078F80\n[SpuInitMalloc] result=32\n");
    EXPECT_EQ(R8(VOICE_COUNT_ADDR), 24);
    EXPECT_EQ(R32(SPU_ALLOC_TABLE_ADDR), 0x40001010u);
    EXPECT_EQ(R32(SPU_ALLOC_TABLE_ADDR + 4), 0x7EFF0u);
    EXPECT_EQ(R32(0x80070020), 32u);
    for (int v : {0, 3, 23}) {
        EXPECT_EQ(Rec16(v, VR_VAG), 0) << "keyed off";
        EXPECT_EQ(Rec16(v, VR_AGE), 24);
        EXPECT_EQ(int16_t(Rec16(v, VR_OWNER)), -1);
        EXPECT_EQ(Rec16(v, VR_TONE), 255);
        EXPECT_EQ(R8(VoiceRecordAddr(v) + VR_PAN), 64);
        EXPECT_EQ(R16(0x80160000 + 16 * uint32_t(v) + 4), 0x1000);
        EXPECT_EQ(R16(0x80160000 + 16 * uint32_t(v) + 8), 0x80FF);
    }
    EXPECT_EQ(Rec16(3, VR_USED), 0) << "the envelope of a silent voice reads 0";
    EXPECT_EQ(Rec16(3, VR_AUTOVOL + 10), 77);
    EXPECT_EQ(R16(VAB_LIMIT_ADDR), 128);
    // The first key-off word was cleared before the flush; voices 16-23
    // reach the platform as a key-off.
    ASSERT_EQ(g_Rec.keys.size(), 1u);
    EXPECT_EQ(g_Rec.keys[0].on, 0);
    EXPECT_EQ(g_Rec.keys[0].mask, 0xFF0000u);
    EXPECT_EQ(KeyOffMask(), 0u);
}

TEST_F(VoiceManagerStart, CodeFragmentsEnteredInTheMiddle) {
    // Voice_KeyOffAll: s0 = first voice, s1 = the tone index to store, a
    // 32-byte frame holding s0, s1 and ra.
    uint32_t sp = 0x801EFF00;
    cpu[SP] = sp;
    W32(sp + 16, 0x11111111);
    W32(sp + 20, 0x22222222);
    W32(sp + 24, 0x80012345);
    cpu[S0] = 20;
    cpu[S1] = 255;
    W8(VoiceRecordAddr(19) + VR_STATE, 1);
    W8(VoiceRecordAddr(21) + VR_STATE, 1);
    Call(Voice_KeyOffAll);
    EXPECT_EQ(cpu[S0], 0x11111111u);
    EXPECT_EQ(cpu[S1], 0x22222222u);
    EXPECT_EQ(cpu[RA], 0x80012345u);
    EXPECT_EQ(cpu[SP], sp + 32);
    EXPECT_EQ(R8(VoiceRecordAddr(19) + VR_STATE), 1) << "below s0: untouched";
    EXPECT_EQ(R8(VoiceRecordAddr(21) + VR_STATE), 0);
    EXPECT_EQ(KeyOffMask(), 0xF00000u);
    // Voice_PopFrame releases 24 bytes.
    cpu[SP] = sp;
    Call(Voice_PopFrame);
    EXPECT_EQ(cpu[SP], sp + 24);
    // Voice_StoreResultPair: the halfword of a1 at a3, 0 at a2.
    cpu[AT] = 5;
    Args(7, 0x12345678, 0x80140000, 0x80140010);
    W16(0x80140000, 0xFFFF);
    Call(Voice_StoreResultPair);
    EXPECT_EQ(R16(0x80140010), 0x5678);
    EXPECT_EQ(R16(0x80140000), 0);
    EXPECT_EQ(cpu[AT], 0x80000000u);
    EXPECT_EQ(Result(), 0u);
    // Adsr2Offset on and off, and its use in the next set-up.
    Call(Voice_SetAdsr2OffsetOn);
    EXPECT_EQ(Result(), 2u);
    ASSERT_EQ(KeyOnTone(0, 1, 0, 60, 0, 127, 127), 0);
    EXPECT_EQ(Img(0, VI_ADSR2), 0x5FC2);
    Call(Voice_ClearAdsr2Offset);
    EXPECT_EQ(R16(ADSR2_OFFSET_ADDR), 0);
}

TEST_F(VoiceManagerStart, NoiseKeyOnMarksTheVoiceAndTheNextAllocationClearsIt) {
    Args(100, 200);
    StartCapture();
    Call(Voice_AllocateAndKeyOn);
    EndCapture();
    EXPECT_EQ(R8(VoiceRecordAddr(0) + VR_STATE), 2);
    EXPECT_EQ(Rec16(0, VR_PITCH), 10);
    EXPECT_EQ(Img(0, VI_LEFT), 100);
    EXPECT_EQ(Img(0, VI_RIGHT), 200);
    EXPECT_TRUE(KeyOnMask() & 1u);
    // Stealing the noise voice prints the noise-off trace.
    for (int v = 1; v < 24; ++v) {
        W8(VoiceRecordAddr(v) + VR_STATE, 1);
        W16(VoiceRecordAddr(v) + VR_PRIORITY, 127);
        W16(VoiceRecordAddr(v) + VR_USED, 0x7FFF);
    }
    W16(VoiceRecordAddr(0) + VR_USED, 0x100);  // the quietest
    W8(Tone(1, 0), 127);
    StartCapture();
    int32_t voice = -2;
    cpu[SP] = TEST_STACK - 0x100;
    Args(0, 1, 0, 60);
    StackArg(0, 0);
    StackArg(1, 127);
    StackArg(2, 127);
    Call(Voice_KeyOnTone);
    voice = int32_t(Result());
    std::string out = EndCapture();
    EXPECT_EQ(voice, 0);
    EXPECT_NE(out.find("DM_SpuSetNoiseVoice\n"), std::string::npos);
}

}  // namespace
