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

namespace {

// The key-on volume of a sound effect: master x 0x3FFF x key-on volume /
// 16129, then x tone volume x program volume / 16129, the tone pan, the
// program pan and the key-on pan in that order (Pan63), the mono rule, and
// each side squared over 0x3FFF. Program 1: volume 100, pan 40; its tone:
// volume 110, pan 80.
TEST_F(VoiceManager, KeyOnVolumeTakesTheThreePansTheMonoRuleAndTheSquare) {
    W8(Programs() + 16 * 1 + 1, 100);
    W8(Programs() + 16 * 1 + 4, 40);
    W8(Tone(1, 0) + 2, 110);
    W8(Tone(1, 0) + 3, 80);
    struct {
        const char* name;
        uint8_t master;
        int32_t left, right;
        int16_t mono;
        uint16_t imageLeft, imageRight;
    } cases[] = {
        // d = 12900 x 110 x 100 / 16129 = 8797; tone pan 80: left 6562;
        // program pan 40: right 5585; key-on pan 32: right 2836.
        {"left louder", 127, 100, 50, 0, 2628, 490},
        {"left louder, mono", 127, 100, 50, 1, 2628, 2628},
        // Key-on pan 95: left 6562 x 32 / 63 = 3333, right 5585.
        {"right louder", 127, 50, 100, 0, 678, 1903},
        // Master 64: c = 8256, d = 5630; left 4200, right 3574, pan 64
        // keeps both.
        {"master 64", 64, 127, 127, 0, 1076, 779},
    };
    int voice = 0;
    for (auto& c : cases) {
        W8(BANK_HEADER + 24, c.master);
        W16(SOUND_MONO_FLAG_ADDR, uint16_t(c.mono));
        ASSERT_EQ(KeyOnTone(0, 1, 0, 60, 0, c.left, c.right), voice) << c.name;
        EXPECT_EQ(Img(voice, VI_LEFT), c.imageLeft) << c.name;
        EXPECT_EQ(Img(voice, VI_RIGHT), c.imageRight) << c.name;
        ++voice;
    }
}

// A sequence's voices: the sep the id names (sequence | sep << 8) gives
// the volume left and right (+116, +118) and the current channel's volume.
struct SepVolumeFixture : MusicFixture {
    static constexpr uint32_t PLAYERS = 0x80120000;
    static constexpr uint32_t SEP1 = PLAYERS + 172;
    void SetUp() override {
        MusicFixture::SetUp();
        W32(0x801DDDB8, PLAYERS);  // sequence 0's players
        for (uint32_t sep = 0; sep < 3; ++sep) {
            uint32_t p = PLAYERS + 172 * sep;
            W8(p + 18, 0);
            W16(p + 78, 127);
            W16(p + 116, 30);
            W16(p + 118, 30);
        }
        W16(SEP1 + 116, 100);
        W16(SEP1 + 118, 60);
    }
};

TEST_F(SepVolumeFixture, SeqKeyOnScalesBySepVolumeAndGetVolumeReadsIt) {
    // d = 16383; left 16383 x 100 / 127 = 12900, right x 60 / 127 = 7740,
    // all pans 64.
    ASSERT_EQ(CallArgs(Voice_SeqNoteOn, {0x0100, 0, 1, 60, 127, 64}), 1);
    EXPECT_EQ(Img(0, VI_LEFT), 10157);
    EXPECT_EQ(Img(0, VI_RIGHT), 3656);
    EXPECT_EQ(Rec16(0, VR_OWNER), 0x0100);
    W16(0x80130000, 0xAAAA);
    W16(0x80130002, 0xBBBB);
    W16(KEY_ON_PARAMS_ADDR + KP_OWNER, 0);
    EXPECT_EQ(CallArgs(Seq_GetVolume, {0x0100, 0x80130000, 0x80130002}), 0x0100);
    EXPECT_EQ(R16(0x80130000), 100);
    EXPECT_EQ(R16(0x80130002), 60);
    EXPECT_EQ(R16(KEY_ON_PARAMS_ADDR + 22), 0x0100);
    W16(KEY_ON_PARAMS_ADDR + KP_OWNER, 0);
    cpu[V0] = 0;
    EXPECT_EQ(CallArgs(Voice_UpdateSeqVolume, {0x0100, 90, 80, 0}), 0x0100);
    EXPECT_EQ(R16(KEY_ON_PARAMS_ADDR + 22), 0x0100);
    EXPECT_EQ(R16(SEP1 + 116), 90);
    EXPECT_EQ(R16(SEP1 + 118), 80);
}

// The channel volume update: velocity x volume / 127, then the master,
// program and tone volumes, the sep's sides, the tone pan, the pan of the
// voice's program record, the pan argument, the mono rule, the square. A
// silent channel of a non-zero update becomes 1.
TEST_F(SepVolumeFixture, ChannelVolumeRecomputesTheSequencesVoices) {
    ASSERT_EQ(CallArgs(Voice_SeqNoteOn, {0x0100, 0, 1, 60, 127, 64}), 1);
    ASSERT_EQ(CallArgs(Voice_SeqNoteOn, {0x0100, 0, 2, 60, 127, 64}), 2) << "another program";
    W8(Tone(1, 0) + 3, 80);
    W8(Programs() + 16 * 1 + 4, 40);
    struct {
        int16_t mono;
        uint16_t left, right;
    } cases[] = {
        // z = 100, g = 12900, t = 12900; left 10157 -> tone pan 80: 7577;
        // right 6094 -> program pan 40: 3869 -> pan 32: 1965.
        {0, 3504, 235},
        {1, 3504, 3504},
    };
    for (auto& c : cases) {
        W16(SOUND_MONO_FLAG_ADDR, uint16_t(c.mono));
        W16(SEP1 + 78, 0);
        W8(VOICE_DIRTY_FLAGS_ADDR, 0);
        W16(VoiceImageAddr(1) + VI_LEFT, 0x1111);
        W16(KEY_ON_PARAMS_ADDR + KP_OWNER, 0);
        EXPECT_EQ(CallArgs(Voice_UpdateChannelVolume, {0x0100, 0, 1, 100, 32}), 1);
        EXPECT_EQ(R16(KEY_ON_PARAMS_ADDR + 22), 0x0100) << "the owner in the key-on parameters";
        EXPECT_EQ(Img(0, VI_LEFT), c.left) << c.mono;
        EXPECT_EQ(Img(0, VI_RIGHT), c.right) << c.mono;
        EXPECT_EQ(DirtyOf(0), 0x03);
        EXPECT_EQ(R16(SEP1 + 78), 1) << "a silent channel becomes 1";
        EXPECT_EQ(Img(1, VI_LEFT), 0x1111) << "program 2's voice is left alone";
    }
}

// Pitch bend of a voice on note 60, tone ranges 2 down and 2 up, tone fine
// 0: down, w = d x 2, note + w / 64 - 1 with fine 2w - 128 (w / 64) + 127;
// up, w = d x 2, note + w / 63 with fine 2 (w - 63 (w / 63)).
TEST_F(SepVolumeFixture, PitchBendStepsBelowAndAboveTheCentre) {
    ASSERT_EQ(CallArgs(Voice_SeqNoteOn, {0x0100, 0, 1, 60, 127, 64}), 1);
    struct {
        uint32_t bend;
        uint16_t pitch;
    } cases[] = {
        {0, uint16_t(TestPitch(9, 15) >> 1)},    // note 57, fine 127
        {32, uint16_t(TestPitch(10, 15) >> 1)},  // note 58, fine 127
        {48, uint16_t(TestPitch(11, 7) >> 1)},   // note 59, fine 63
        {64, TestPitch(0, 0)},
        {80, TestPitch(0, 8)},                   // note 60, fine 64
        {96, TestPitch(1, 0)},                   // note 61, fine 2
        {100, TestPitch(1, 2)},                  // note 61, fine 18
    };
    for (auto& c : cases) {
        W8(VOICE_DIRTY_FLAGS_ADDR, 0);
        W16(KEY_ON_PARAMS_ADDR + KP_VOICE, 9);
        W8(KEY_ON_PARAMS_ADDR + KP_TONE, 9);
        W16(KEY_ON_PARAMS_ADDR + KP_OWNER, 0);
        EXPECT_EQ(CallArgs(Voice_PitchBendChannel, {0x0100, 0, 1, c.bend}), 1) << c.bend;
        EXPECT_EQ(R16(KEY_ON_PARAMS_ADDR + 22), 0x0100) << "the owner";
        EXPECT_EQ(R8(KEY_ON_PARAMS_ADDR + 12), 0) << "the voice's tone";
        EXPECT_EQ(Img(0, VI_PITCH), c.pitch) << "bend " << c.bend;
        EXPECT_EQ(DirtyOf(0), 0x04) << c.bend;
        EXPECT_EQ(R16(KEY_ON_PARAMS_ADDR + 26), 0) << "the current voice";
    }
    EXPECT_EQ(CallArgs(Voice_PitchBendOne, {24, 0, 0, 0, 96}), 0) << "no voice 24";
}

// Volume set and read of one voice: voices 0-23, -1 from 24 on.
TEST_F(VoiceManager, SetAndGetVolumeTakeVoicesUpTo23) {
    W32(0x80070044, 0x80140000);  // the console's voice register block
    for (uint32_t voice : {0u, 23u}) {
        W8(VOICE_DIRTY_FLAGS_ADDR + voice, 0);
        cpu[V0] = 0xDEAD;
        EXPECT_EQ(CallArgs(Voice_SetVolume, {voice, 1000, 2000}), 0) << voice;
        EXPECT_EQ(Img(int(voice), VI_LEFT), 1000);
        EXPECT_EQ(Img(int(voice), VI_RIGHT), 2000);
        EXPECT_EQ(DirtyOf(int(voice)), 0x03);
        W16(0x80140000 + 16 * voice, uint16_t(300 + voice));
        W16(0x80140000 + 16 * voice + 2, uint16_t(400 + voice));
        W16(0x80130000, 0);
        W16(0x80130002, 0);
        cpu[V0] = 0xDEAD;
        EXPECT_EQ(CallArgs(Voice_GetVolume, {voice, 0x80130000, 0x80130002}), 0) << voice;
        EXPECT_EQ(R16(0x80130000), 300 + voice);
        EXPECT_EQ(R16(0x80130002), 400 + voice);
    }
    W16(0x80130000, 0x5555);
    cpu[V0] = 0;
    EXPECT_EQ(CallArgs(Voice_SetVolume, {24, 1, 2}), -1);
    cpu[V0] = 0;
    EXPECT_EQ(CallArgs(Voice_GetVolume, {24, 0x80130000, 0x80130002}), -1);
    EXPECT_EQ(R16(0x80130000), 0x5555);
}

// The noise key-on of one voice: volumes as given, pitch member 10, state
// 2 (every other voice's state keeps only bit 0), age 0, key-on set and
// key-off cleared, and the voice's bit in noise register 202 (voices 0-15)
// or 203 (16-23).
TEST_F(VoiceManager, NoiseKeyOnWithVolumeSetsTheNoiseRegisterOfItsHalf) {
    W32(0x80070044, 0x80140000);
    struct {
        uint32_t voice, reg;
        uint16_t bit;
    } cases[] = {{15, 202, 1u << 15}, {16, 203, 1u << 0}, {23, 203, 1u << 7}};
    for (auto& c : cases) {
        W16(0x80140000 + 2 * 202, 0);
        W16(0x80140000 + 2 * 203, 0);
        W8(VoiceRecordAddr(2) + VR_STATE, 3);
        W16(VoiceRecordAddr(int(c.voice)) + VR_AGE, 9);
        W8(VOICE_DIRTY_FLAGS_ADDR + c.voice, 0);
        W32(KEY_OFF_MASK_ADDR + (c.voice >= 16 ? 8 : 0), 0xFFFF);
        Args(c.voice, 300, 400);
        Call(Voice_KeyOnWithVolume);
        int v = int(c.voice);
        EXPECT_EQ(Img(v, VI_LEFT), 300);
        EXPECT_EQ(Img(v, VI_RIGHT), 400);
        EXPECT_EQ(DirtyOf(v), 0x03) << v;
        EXPECT_EQ(Rec16(v, VR_PITCH), 10);
        EXPECT_EQ(R8(VoiceRecordAddr(v) + VR_STATE), 2);
        EXPECT_EQ(R8(VoiceRecordAddr(2) + VR_STATE), 1);
        EXPECT_EQ(Rec16(v, VR_AGE), 0) << v;
        EXPECT_TRUE(KeyOnMask() & (1u << v)) << v;
        EXPECT_FALSE(KeyOffMask() & (1u << v)) << v;
        EXPECT_EQ(R16(0x80140000 + 2 * c.reg), c.bit) << v;
        EXPECT_EQ(R16(0x80140000 + 2 * (c.reg == 202 ? 203 : 202)), 0) << v;
    }
}

}  // namespace

namespace {

// The manager's start writes every voice's console registers (the block
// whose address is the word at 0x80070044): left 0, right 0, pitch 4096,
// start 0x200, ADSR1 0x80FF, ADSR2 0x4000.
TEST_F(VoiceManagerStart, InitWritesEachVoicesConsoleRegisters) {
    W32(0x80070044, 0x80140000);
    for (uint32_t i = 0; i < 24 * 8; ++i) W16(0x80140000 + 2 * i, 0x5555);
    StartCapture();
    Args(24);
    Call(Voice_InitManager);
    EndCapture();
    for (uint32_t v : {0u, 11u, 23u}) {
        uint32_t r = 0x80140000 + 16 * v;
        EXPECT_EQ(R16(r + 0), 0) << v;
        EXPECT_EQ(R16(r + 2), 0) << v;
        EXPECT_EQ(R16(r + 4), 0x1000) << v;
        EXPECT_EQ(R16(r + 6), 0x200) << v;
        EXPECT_EQ(R16(r + 8), 0x80FF) << v;
        EXPECT_EQ(R16(r + 10), 0x4000) << v;
    }
}

// A sequence note-on takes the tone's members into the key-on parameters
// (+15 to +20), and the tone's reverb mode bit (bit 2) into the reverb
// voice mask; the key-off bit of the voice is cleared.
TEST_F(SeqVolumeFixture, SeqNoteOnTakesTheTonesMembers) {
    uint32_t t = Tone(1, 0);
    W8(t + 0, 6);
    W8(t + 1, 4);
    W8(t + 4, 61);
    W8(t + 5, 3);
    W8(t + 6, 10);
    W8(t + 7, 100);
    W32(KEY_OFF_MASK_ADDR, 1u);
    W32(0x80079170, 0);
    ASSERT_EQ(NoteOn(0, 1, 60, 100), 1);
    EXPECT_EQ(R8(0x8019E6D0 + 15), 6);
    EXPECT_EQ(R8(0x8019E6D0 + 16), 61);
    EXPECT_EQ(R8(0x8019E6D0 + 17), 3);
    EXPECT_EQ(R8(0x8019E6D0 + 18), 10);
    EXPECT_EQ(R8(0x8019E6D0 + 19), 100);
    EXPECT_EQ(R8(0x8019E6D0 + 20), 4);
    EXPECT_EQ(R32(0x80079170) & 1u, 1u) << "reverb voice mask";
    EXPECT_EQ(KeyOffMask() & 1u, 0u);
    EXPECT_EQ(R8(VoiceRecordAddr(0) + VR_STATE), 1);
}

// Automatic volume: the set-up of a ramp that steps every few ticks, and
// one step that lands on the target: the key-on volume becomes the value
// and the voice's volume is recomputed with Pan64 and not squared.
// Program 1: volume 100, pan 40; its tone: volume 110, pan 80.
TEST_F(VoiceManager, AutoVolumeStepUsesPan64WithoutTheSquare) {
    // |0 - 2| < 10: step 1, interval and countdown 10 / (0 - 2) = -5.
    Args(4, 0, 2, 10);
    Call(Voice_StartAutoVolume);
    EXPECT_EQ(Rec16(4, VR_AUTOVOL), 1);
    EXPECT_EQ(Rec16(4, VR_AUTOVOL + 2), 1);
    EXPECT_EQ(int16_t(Rec16(4, VR_AUTOVOL + 4)), -5);
    EXPECT_EQ(int16_t(Rec16(4, VR_AUTOVOL + 6)), -5);
    EXPECT_EQ(Rec16(4, VR_AUTOVOL + 8), 0);
    EXPECT_EQ(Rec16(4, VR_AUTOVOL + 10), 2);

    W8(Programs() + 16 * 1 + 1, 100);
    W8(Programs() + 16 * 1 + 4, 40);
    W8(Tone(1, 0) + 2, 110);
    W8(Tone(1, 0) + 3, 80);
    ASSERT_EQ(KeyOnTone(0, 1, 0, 60, 0, 127, 127), 0);  // key-on pan 64
    Args(0, 100, 50, 5);  // step (100 - 50) / 5 = 10, which passes the target at once
    Call(Voice_StartAutoVolume);
    W8(VOICE_DIRTY_FLAGS_ADDR, 0);
    Args(0);
    Call(Voice_StepAutoVolumeRamp);
    EXPECT_EQ(Rec16(0, VR_AUTOVOL + 8), 50);
    EXPECT_EQ(Rec16(0, VR_AUTOVOL), 0) << "the ramp has ended";
    EXPECT_EQ(R8(KEY_ON_PARAMS_ADDR + KP_VOLUME), 50);
    // c = 6450, d = 4398; tone pan 80: left 4398 x 47 >> 6 = 3229; program
    // pan 40: right 4398 x 40 >> 6 = 2748; key-on pan 64: left 3229 x 63
    // >> 6 = 3178.
    EXPECT_EQ(Img(0, VI_LEFT), 3178);
    EXPECT_EQ(Img(0, VI_RIGHT), 2748);
    EXPECT_EQ(DirtyOf(0), 0x03);
}

}  // namespace

namespace {

// The steal of Voice_Allocate with every voice taken (state 1, marker
// 0x7FFF, priority 127 above the new tone's 5, unless a case says
// otherwise): the lowest priority, then the lowest marker, then the
// greatest age, the first of equals; the ages of all voices go up by one
// and the chosen one starts at 0 with the new priority.
TEST_F(VoiceManager, StealByPriorityThenMarkerThenAge) {
    struct Voice {
        int v;
        int16_t priority;
        uint16_t marker;
        int16_t age;
    };
    struct {
        const char* name;
        std::vector<Voice> voices;
        int32_t chosen;
    } cases[] = {
        {"the only lower priority", {{5, 3, 0x7FFF, 0}}, 5},
        {"the lowest of two lower priorities", {{5, 3, 0x7FFF, 0}, {9, 4, 0x7FFF, 0}}, 5},
        {"the lowest marker at that priority", {{5, 3, 0x100, 0}, {8, 3, 0x7FFF, 0}}, 5},
        {"a lower marker later", {{5, 3, 0x7FFF, 0}, {8, 3, 0x100, 0}}, 8},
        {"the oldest at that marker", {{5, 3, 0x7FFF, 10}, {8, 3, 0x7FFF, 5}}, 5},
        {"an older one later", {{5, 3, 0x7FFF, 5}, {8, 3, 0x7FFF, 10}}, 8},
        {"the first of equals", {{5, 3, 0x7FFF, 7}, {8, 3, 0x7FFF, 7}}, 5},
        {"only higher priorities", {}, 24},
    };
    for (auto& c : cases) {
        for (int v = 0; v < 24; ++v) {
            W8(VoiceRecordAddr(v) + VR_STATE, 1);
            W16(VoiceRecordAddr(v) + VR_USED, 0x7FFF);
            W16(VoiceRecordAddr(v) + VR_PRIORITY, 127);
            W16(VoiceRecordAddr(v) + VR_AGE, 1);
        }
        for (auto& o : c.voices) {
            W16(VoiceRecordAddr(o.v) + VR_PRIORITY, uint16_t(o.priority));
            W16(VoiceRecordAddr(o.v) + VR_USED, o.marker);
            W16(VoiceRecordAddr(o.v) + VR_AGE, uint16_t(o.age));
        }
        W8(0x8019E6DF, 5);
        Call(Voice_Allocate);
        ASSERT_EQ(int32_t(Result()), c.chosen) << c.name;
        if (c.chosen == 24) {
            EXPECT_EQ(Rec16(0, VR_AGE), 1) << "no ages change without a voice";
            continue;
        }
        EXPECT_EQ(Rec16(c.chosen, VR_AGE), 0) << c.name;
        EXPECT_EQ(Rec16(c.chosen, VR_PRIORITY), 5) << c.name;
        int other = c.chosen == 0 ? 1 : 0;
        EXPECT_EQ(Rec16(other, VR_AGE), 2) << c.name;
    }
}

}  // namespace

namespace {

// What a sequence note-on writes: the key-on parameters and the voice
// record of the voice it takes; its failures answer -1.
TEST_F(SeqVolumeFixture, SeqNoteOnFillsTheParametersAndTheRecord) {
    W8(KEY_ON_PARAMS_ADDR + KP_FINE, 9);
    ASSERT_EQ(CallArgs(Voice_SeqNoteOn, {0x0100, 0, 1, 60, 100, 30}), 1);
    EXPECT_EQ(R16(0x8019E6D0 + 22), 0x0100) << "owner";
    EXPECT_EQ(R8(0x8019E6D0 + 3), 0) << "fine";
    EXPECT_EQ(R8(0x8019E6D0 + 5), 30) << "pan";
    EXPECT_EQ(R8(0x8019E6D0 + 12), 0) << "tone";
    EXPECT_EQ(R16(0x8019E6D0 + 26), 0) << "voice";
    EXPECT_EQ(R16(0x8019E6D0 + 28), 0) << "voice x 8";
    EXPECT_EQ(R16(0x8019E6D0 + 30), 1 * 16 + 0) << "tone number";
    uint32_t r = VoiceRecordAddr(0);
    EXPECT_EQ(R8(r + 27), 1);
    EXPECT_EQ(R16(r + 2), 0);
    EXPECT_EQ(R16(r + 14), 0x0100);
    EXPECT_EQ(R16(r + 22), 0) << "vab";
    EXPECT_EQ(R16(r + 16), 1) << "tone block";
    EXPECT_EQ(R16(r + 18), 1) << "program";
    EXPECT_EQ(R16(r + 8), 100) << "velocity";
    EXPECT_EQ(R8(r + 10), 30) << "pan";
    EXPECT_EQ(R16(r + 20), 0) << "tone";
    EXPECT_EQ(R16(r + 12), 60) << "note";
    EXPECT_EQ(R16(r + 24), 5) << "priority";
    EXPECT_EQ(R16(r + 0), 2) << "VAG";

    cpu[V0] = 0;
    EXPECT_EQ(CallArgs(Voice_SeqNoteOn, {0x0100, 0, 200, 60, 100, 64}), -1) << "no such program";
    W8(Programs() + 16 * 1 + 8, 4);  // a tone block equal to the program count
    cpu[V0] = 0;
    EXPECT_EQ(CallArgs(Voice_SeqNoteOn, {0x0100, 0, 1, 60, 100, 64}), -1) << "tone block past the bank";
    W8(Programs() + 16 * 1 + 8, 1);
    // Every voice busy at a higher priority: -1 even when a second tone
    // is listed after the first.
    for (int v = 0; v < 24; ++v) {
        W8(VoiceRecordAddr(v) + VR_STATE, 1);
        W16(VoiceRecordAddr(v) + VR_USED, 0x7FFF);
        W16(VoiceRecordAddr(v) + VR_PRIORITY, 100);
    }
    W8(Programs() + 16 * 1, 2);
    for (uint32_t i = 0; i < 32; ++i) W8(Tone(1, 1) + i, R8(Tone(1, 0) + i));
    EXPECT_EQ(CallArgs(Voice_SeqNoteOn, {0x0100, 0, 1, 60, 100, 64}), -1);
}

// A tone of VAG number 0 played by a sequence starts at the second slot of
// program record 0 (+14); the VAG list of the tone search holds the low
// byte of each tone's VAG number.
TEST_F(SeqVolumeFixture, VagZeroAndTheVagList) {
    W16(Tone(1, 0) + 22, 0);
    ASSERT_EQ(NoteOn(0, 1, 60, 100), 1);
    EXPECT_EQ(Img(0, VI_START), R16(Programs() + 14));
    W16(Tone(2, 0) + 22, 0x1234);
    W8(Tone(2, 1) + 7, 127);  // a record past the tone count that would cover the note
    W32(VAB_CUR_TONES_ADDR, Tones());
    W8(KEY_ON_PARAMS_ADDR + KP_TONE_COUNT, 1);
    W8(KEY_ON_PARAMS_ADDR + KP_TONE_BLOCK, 2);
    W8(KEY_ON_PARAMS_ADDR + KP_NOTE, 60);
    W8(0x80130100, 0);
    Args(0x80130000, 0x80130100);
    Call(Voice_FindTonesForNote);
    EXPECT_EQ(Result(), 1u);
    EXPECT_EQ(R8(0x80130000), 0);
    EXPECT_EQ(R8(0x80130100), 0x34);
}

// A sound-effect key-on: note, fine and tone into the key-on parameters,
// voice x 8 and the tone number, the record's tone block, the voice's bit
// cleared in all 16 channel voice masks (and nothing past them); a key-off
// clears the pitch member; a busy key-off answers -1.
TEST_F(VoiceManager, KeyOnToneFillsTheParametersAndClearsTheChannelMasks) {
    for (uint32_t c = 0; c < 17; ++c) W32(0x80078F38 + 4 * c, 0xFFFFFFFF);
    UseVoices(*this, 3, false);
    for (uint32_t c = 0; c < 17; ++c) W32(0x80078F38 + 4 * c, 0xFFFFFFFF);
    ASSERT_EQ(KeyOnTone(0, 2, 0, 64, 5, 127, 127), 3);
    EXPECT_EQ(R8(0x8019E6D0 + 2), 64);
    EXPECT_EQ(R8(0x8019E6D0 + 3), 5);
    EXPECT_EQ(R8(0x8019E6D0 + 12), 0);
    EXPECT_EQ(R16(0x8019E6D0 + 28), 3 * 8);
    EXPECT_EQ(R16(0x8019E6D0 + 30), 2 * 16 + 0);
    EXPECT_EQ(Rec16(3, VR_TONE_BLOCK), 2);
    for (uint32_t c = 0; c < 16; ++c) EXPECT_EQ(R32(0x80078F38 + 4 * c), ~(1u << 3)) << "mask " << c;
    EXPECT_EQ(R32(0x80078F38 + 64), 0xFFFFFFFFu) << "past the 16 masks";
    W16(VoiceRecordAddr(3) + VR_PITCH, 0x1000);
    W16(KEY_ON_PARAMS_ADDR + KP_VOICE, 3);
    Call(Voice_KeyOff);
    EXPECT_EQ(Rec16(3, VR_PITCH), 0);
    EXPECT_EQ(R8(VoiceRecordAddr(3) + VR_STATE), 0);
    W32(SOUND_BUSY_FLAG_ADDR, 1);
    cpu[V0] = 0;
    EXPECT_EQ(CallArgs(Voice_KeyOffTone, {0, 0, 0, 0, 60}), -1);
    W32(SOUND_BUSY_FLAG_ADDR, 0);
}

}  // namespace

namespace {

// A fine tune that carries (tone fine + key-on fine of 128 or more) moves
// the note up by one: from the last semitone of an octave into the next
// octave's first.
TEST_F(VoiceManager, FineCarryFromTheLastSemitoneIntoTheNextOctave) {
    W8(Tone(0, 0) + 5, 100);
    W8(KEY_ON_PARAMS_ADDR + KP_TONE_BLOCK, 0);
    W8(KEY_ON_PARAMS_ADDR + KP_TONE, 0);
    W32(VAB_CUR_TONES_ADDR, Tones());
    struct {
        uint32_t note, fine;
        uint16_t pitch;
    } cases[] = {
        {71, 27, TestPitch(11, 15)},               // 127: step 15 of note 71
        {71, 28, uint16_t(TestPitch(0, 0) << 1)},  // 128: note 72, step 0
        {71, 36, uint16_t(TestPitch(0, 1) << 1)},  // 136: note 72, step 1
    };
    for (auto& c : cases) {
        Args(c.note, c.fine);
        Call(Voice_ToneNoteToPitch);
        EXPECT_EQ(Result(), c.pitch) << "note " << c.note << " fine " << c.fine;
    }
}

}  // namespace

namespace {

// A tone of VAG 255 in a bank with fewer VAGs is keyed at once, so the
// record's state comes from the key-on itself: a sequence note on tone 1
// of bank 3 and a sound effect on it; the volume routine sets the state
// of the voice it computes as well.
TEST_F(SeqVolumeFixture, ImmediateTonesTakeTheirStateFromTheKeyOn) {
    const uint32_t h = 0x80110000;
    MakeBank(3, h, 2, 0x800, 0x10000);
    W8(Programs(h) + 16 * 1, 2);
    for (uint32_t i = 0; i < 32; ++i) W8(Tone(1, 1, h) + i, R8(Tone(1, 0, h) + i));
    W8(Tone(1, 0, h) + 7, 10);  // tone 0 covers 0-10
    W8(Tone(1, 1, h) + 6, 50);
    W8(Tone(1, 1, h) + 7, 70);
    W16(Tone(1, 1, h) + 22, 255);
    W8(KEY_ON_PARAMS_ADDR + KP_TONE, 9);
    ASSERT_EQ(CallArgs(Voice_SeqNoteOn, {0, 3, 1, 60, 100, 64}), 1);
    EXPECT_EQ(R8(VoiceRecordAddr(0) + VR_STATE), 1);
    EXPECT_EQ(Rec16(0, VR_VAB), 3);
    EXPECT_EQ(Rec16(0, VR_TONE), 1);
    EXPECT_EQ(R8(KEY_ON_PARAMS_ADDR + KP_TONE), 1);
    EXPECT_EQ(g_Rec.keys.size(), 1u) << "keyed at once";

    W8(KEY_ON_PARAMS_ADDR + KP_TONE, 9);
    ASSERT_EQ(KeyOnTone(3, 1, 1, 60, 0, 127, 127), 1);
    EXPECT_EQ(R8(VoiceRecordAddr(1) + VR_STATE), 1);
    EXPECT_EQ(R8(KEY_ON_PARAMS_ADDR + KP_TONE), 1);

    W8(VoiceRecordAddr(7) + VR_STATE, 0);
    W16(KEY_ON_PARAMS_ADDR + KP_VOICE, 7);
    W16(KEY_ON_PARAMS_ADDR + KP_OWNER, 33);
    Args(0, 0x1234);
    Call(Voice_ComputeKeyOnVolume);
    EXPECT_EQ(R8(VoiceRecordAddr(7) + VR_STATE), 1);
    EXPECT_EQ(Rec16(7, VR_PITCH), 0x1234);
    EXPECT_EQ(Img(7, VI_PITCH), 0x1234);
}

}  // namespace

namespace {

// The automatic pan's guarded entry: voice 23 is set up, 24 answers -1.
TEST_F(VoiceManager, StartAutoPanTakesVoicesUpTo23) {
    cpu[V0] = 0xDEAD;
    Args(23, 10, 100, 5);
    Call(Voice_StartAutoPan);
    EXPECT_EQ(Result(), 0u);
    EXPECT_EQ(Rec16(23, VR_AUTOPAN), 1);
    EXPECT_EQ(Rec16(23, VR_AUTOPAN + 8), 10);
    EXPECT_EQ(Rec16(23, VR_AUTOPAN + 10), 100);
    EXPECT_EQ(int16_t(Rec16(23, VR_AUTOPAN + 2)), (10 - 100) / 5);
    cpu[V0] = 0;
    Args(24, 10, 100, 5);
    Call(Voice_StartAutoPan);
    EXPECT_EQ(int32_t(Result()), -1);
}

}  // namespace
