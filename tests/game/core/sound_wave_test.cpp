// Map 0's music and a sound effect from the demo disc, loaded through the
// disc queue and played through the whole chain into OpenAL Soft's own
// mixer: the music sounds from its first notes on and falls silent when
// stopped; the effect sounds at its key-on, at the bell's pitch, and not
// before. The program's sound device is OpenAL Soft's loopback device
// (tests/support/loopback_sound.h), which mixes 20 ms of sound after each
// sound tick: the sound is heard in game time, whatever the machine's load.
#include <cmath>

#include "platform/system/settings.h"
#include "tests/game/core/sound_fixture.h"
#include "tests/support/loopback_sound.h"
#include "tests/support/wave_capture.h"

namespace {

// The pacing's clock moves only when the game sleeps: a frame is 50 ms of
// game time, and the tick wait mixes the sound of the frame's ticks.
uint64_t g_gameNs = 0;
uint64_t GameNow() { return g_gameNs; }
void GameSleep(uint32_t ms) { g_gameNs += uint64_t(ms) * 1000000ull; }
void MixTheTicks() { LoopbackSound_MixTicks(); }

struct SoundWaveTest : SoundFixture {
    TempDir dir{"dm_sound_wave"};
    std::string why;
    bool booted = false;
    void PrepareRam() override { booted = BootSoundDisc(DemoContent(), dir.path, why); }
    void TearDown() override {
        Disc_Close();
        VSync_UseHostTiming();
        SoundFixture::TearDown();
    }
    // Frames of the game's pace: 50 ms of game time each.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            cpu[A0] = 0;
            Call(WaitVBlank);
        }
    }
};

// Energy of a frequency in a stretch of the capture (Goertzel), per sample.
double Tone(const WaveCapture& w, double fromMs, double toMs, double hz) {
    const size_t a = size_t(std::max(0.0, fromMs) * w.rate / 1000.0);
    const size_t b = std::min(w.samples.size(), size_t(toMs * w.rate / 1000.0));
    if (b <= a) return 0;
    const double k = 2 * std::cos(2 * M_PI * hz / w.rate);
    double s1 = 0, s2 = 0;
    for (size_t i = a; i < b; ++i) {
        const double s = w.samples[i] + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return std::sqrt(s1 * s1 + s2 * s2 - k * s1 * s2) / double(b - a);
}

// The sound's three volumes of the settings, on the same chain: the music
// volume silences the music as it plays (its notes go on) and leaves the
// effects alone; the effects volume scales the effect and not the music;
// the master volume the whole output. OpenAL Soft's gains are linear, so a
// volume of a half or a quarter gives that share of the effect's RMS.
TEST_F(SoundWaveTest, TheMusicAndTheEffectsVolumesSetThemApart) {
    ASSERT_TRUE(booted) << why;
    ASSERT_TRUE(LoopbackSound_Ready());
    Voice_ResetPlatformOps();
    g_gameNs = 0;
    VSync_SetTiming({GameNow, GameSleep, MixTheTicks});
    VSync_ResetClocks();
    ZerI_Settings_SetDefaults();
    LoopbackSound_StartRecording();
    Run(LoadSoundBank, {4, tools::DEMO_COMMON_BANK, COMMON_BANK_ENTRY});
    Run(LoadSoundBank, {4, tools::DemoMapBankNumber(0), MAP_BANK_ENTRY});
    for (int i = 0; i < 100 && !CdQueue_IsIdle(ram); ++i) Run(PumpIO);
    ASSERT_TRUE(CdQueue_IsIdle(ram));
    WriteBytes(SOUND_EFFECT_TABLE, tools::DemoSoundEffectTable());
    Run(Archive_ReadSync, {4, tools::DEMO_MUSIC_FILE_BASE + 0, R32(MUSIC_BUFFER_WORD)});
    W32(MUSIC_REQUESTED, 1);
    Frames(6);
    auto volumes = [](int master, int music, int effects) {
        ZerI_Settings.masterVolume = master;
        ZerI_Settings.musicVolume = music;
        ZerI_Settings.effectsVolume = effects;
        ZerI_SPUAL_ApplyVolumes();
    };
    // The music, heard, then silenced by its volume while it plays on.
    Run(Music_Play);
    const double loud = LoopbackSound_RecordingMsNow();
    Frames(20);
    volumes(100, 0, 100);
    const double quiet = LoopbackSound_RecordingMsNow();
    Frames(20);
    EXPECT_EQ(R32(MUSIC_PLAYING), 1u) << "the music plays on";
    EXPECT_NE(ZerI_SPUAL_PlayingMask(), 0u) << "its notes sound";
    // An effect over the silenced music, at full effects volume.
    const double withoutMusic = LoopbackSound_RecordingMsNow();
    Run(PlaySoundEffect, {tools::DEMO_EFFECT_CHIME, 110, 110, 0});
    Frames(16);
    Run(Music_Stop);
    Frames(12);
    // The same effect alone at each volume.
    struct Take {
        int master, music, effects;
        double share;  // of the effect at full volume
    };
    const Take takes[] = {{100, 100, 100, 1.0}, {100, 100, 25, 0.25}, {50, 100, 100, 0.5}, {100, 0, 100, 1.0},
                          {0, 100, 100, 0.0}};
    std::vector<double> at;
    for (const Take& t : takes) {
        volumes(t.master, t.music, t.effects);
        at.push_back(LoopbackSound_RecordingMsNow());
        Run(PlaySoundEffect, {tools::DEMO_EFFECT_CHIME, 110, 110, 0});
        Frames(16);
    }
    const WaveCapture w = LoopbackSound_Recording();
    ZerI_Settings_SetDefaults();
    ZerI_SPUAL_ApplyVolumes();
    EXPECT_GT(WaveRms(w, loud + 200, loud + 1000), 400.0) << "the music at full volume";
    EXPECT_LT(WaveRms(w, quiet + 250, quiet + 1000), 50.0) << "the music at volume 0";
    const double full = WaveRms(w, at[0], at[0] + 700);
    ASSERT_GT(full, 300.0) << "the effect";
    EXPECT_NEAR(WaveRms(w, withoutMusic, withoutMusic + 700), full, 0.05 * full)
        << "the effect over the silenced music, whole";
    for (size_t i = 0; i < std::size(takes); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(WaveRms(w, at[i], at[i] + 700), full * takes[i].share, 0.05 * full + 20.0);
    }
}

TEST_F(SoundWaveTest, MusicAndAnEffectAreHeard) {
    ASSERT_TRUE(booted) << why;
    ASSERT_TRUE(LoopbackSound_Ready()) << "the sound device opened as the loopback device";
    // The platform's own voices in place of the fixture's recorder.
    Voice_ResetPlatformOps();
    g_gameNs = 0;
    VSync_SetTiming({GameNow, GameSleep, MixTheTicks});
    VSync_ResetClocks();
    LoopbackSound_StartRecording();
    // The common bank and map 0's bank, as start-up and the map loader ask.
    Run(LoadSoundBank, {4, tools::DEMO_COMMON_BANK, COMMON_BANK_ENTRY});
    Run(LoadSoundBank, {4, tools::DemoMapBankNumber(0), MAP_BANK_ENTRY});
    for (int i = 0; i < 100 && !CdQueue_IsIdle(ram); ++i) Run(PumpIO);
    ASSERT_TRUE(CdQueue_IsIdle(ram));
    ASSERT_GE(EntryVab(COMMON_BANK_ENTRY), 0);
    ASSERT_GE(EntryVab(MAP_BANK_ENTRY), 0);
    // The database's effect table, and map 0's score in the music buffer.
    const auto effects = tools::DemoSoundEffectTable();
    WriteBytes(SOUND_EFFECT_TABLE, effects);
    Run(Archive_ReadSync, {4, tools::DEMO_MUSIC_FILE_BASE + 0, R32(MUSIC_BUFFER_WORD)});
    W32(MUSIC_REQUESTED, 1);
    Frames(6);
    const double musicOn = LoopbackSound_RecordingMsNow();
    Run(Music_Play);
    ASSERT_EQ(R32(MUSIC_PLAYING), 1u);
    Frames(40);  // two seconds
    const double musicOff = LoopbackSound_RecordingMsNow();
    Run(Music_Stop);
    Frames(12);
    const double effectOn = LoopbackSound_RecordingMsNow();
    Run(PlaySoundEffect, {tools::DEMO_EFFECT_CHIME, 110, 110, 0});
    Frames(18);
    const WaveCapture w = LoopbackSound_Recording();
    ASSERT_EQ(w.bits, 16);
    ASSERT_GT(effectOn, musicOff);
    ASSERT_GE(w.samples.size(), size_t((effectOn + 850) * w.rate / 1000)) << "the recording covers the run";
    EXPECT_LT(WaveRms(w, 0, musicOn), 50.0) << "silent before the music";
    // The score starts with notes at once: heard from its onset, and all
    // through its two seconds (silence here is below 1, the music some
    // hundreds to a thousand).
    double loudest = 0;
    for (double a = musicOn; a < musicOn + 200; a += 20) loudest = std::max(loudest, WaveRms(w, a, a + 20));
    EXPECT_GT(loudest, 400.0) << "the music's first notes";

    for (double a = musicOn + 200; a + 200 <= musicOff; a += 200)
        EXPECT_GT(WaveRms(w, a, a + 200), 400.0) << "the music at " << a - musicOn << " ms";
    // Stopped (its notes released within a quarter of a second), then
    // silent until the effect.
    EXPECT_LT(WaveRms(w, musicOff + 250, effectOn), 50.0) << "silent after the music stopped";
    double effect = 0;
    double at = 0;
    for (double a = effectOn; a < effectOn + 150; a += 20) {
        const double r = WaveRms(w, a, a + 20);
        if (r > effect) effect = r, at = a;
    }
    EXPECT_GT(effect, 1000.0) << "the effect at its key-on";
    // The bell's fundamental (880 Hz at its centre note) stands well above
    // the frequencies around it.
    const double bell = Tone(w, at, at + 200, 880), off = Tone(w, at, at + 200, 620);
    EXPECT_GT(bell, 8 * off) << bell << " against " << off;
}

}  // namespace
