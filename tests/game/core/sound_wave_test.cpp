// Map 0's music and a sound effect from the demo disc, loaded through the
// disc queue and played through the whole chain into OpenAL Soft's wave
// writer in a child process: the music sounds from its first notes on and
// falls silent when stopped; the effect sounds at its key-on, at the bell's
// pitch, and not before.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "tests/game/core/sound_fixture.h"
#include "tests/support/wave_capture.h"

namespace {

using Clock = std::chrono::steady_clock;
Clock::time_point g_open;
double Ms() { return std::chrono::duration<double, std::milli>(Clock::now() - g_open).count(); }
uint64_t RealNow() {
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count());
}
void RealDelay(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
void NoTickWait() {}

struct SoundWaveChild : SoundFixture {
    TempDir dir{"dm_sound_wave"};
    std::string why;
    bool booted = false;
    void PrepareRam() override {
        if (!std::getenv("DM_SOUND_WAVE_CHILD")) return;
        booted = BootSoundDisc(DemoContent(), dir.path, why);
    }
    void TearDown() override {
        Disc_Close();
        VSync_UseHostTiming();
        SoundFixture::TearDown();
    }
    // Frames of the game's pace until `untilMs` after the device opened.
    void FramesUntil(double untilMs) {
        while (Ms() < untilMs) {
            cpu[A0] = 0;
            Call(WaitVBlank);
        }
    }
};

// Runs only as the child of SoundWave.MusicAndAnEffectAreHeard.
TEST_F(SoundWaveChild, PlayMusicThenAnEffect) {
    const char* timesFile = std::getenv("DM_SOUND_WAVE_CHILD");
    if (!timesFile) GTEST_SKIP() << "runs as a child of the wave capture test";
    ASSERT_TRUE(booted) << why;
    // The device opened when the sound system started (in SetUp).
    g_open = Clock::now();
    Voice_ResetPlatformOps();
    VSync_SetTiming({RealNow, RealDelay, NoTickWait});
    VSync_ResetClocks();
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
    FramesUntil(300);
    const double musicOn = Ms();
    Run(Music_Play);
    ASSERT_EQ(R32(MUSIC_PLAYING), 1u);
    FramesUntil(musicOn + 2000);
    const double musicOff = Ms();
    Run(Music_Stop);
    FramesUntil(musicOff + 600);
    const double effectOn = Ms();
    Run(PlaySoundEffect, {tools::DEMO_EFFECT_CHIME, 110, 110, 0});
    FramesUntil(effectOn + 900);
    std::ofstream(timesFile) << musicOn << " " << musicOff << " " << effectOn << "\n";
    CloseOpenAlDevice();
}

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

TEST(SoundWave, MusicAndAnEffectAreHeard) {
    const std::string times = testing::TempDir() + "/dm_sound_wave_" + std::to_string(::getpid()) + ".txt";
    WaveCapture w;
    ASSERT_TRUE(RunChildIntoWaveWriter("SoundWaveChild.PlayMusicThenAnEffect", "DM_SOUND_WAVE_CHILD='" + times + "'", w));
    double musicOn = 0, musicOff = 0, effectOn = 0;
    {
        std::ifstream in(times);
        in >> musicOn >> musicOff >> effectOn;
    }
    std::remove(times.c_str());
    ASSERT_EQ(w.bits, 16);
    ASSERT_GT(effectOn, musicOff);
    ASSERT_GT(w.samples.size(), size_t((effectOn + 700) * w.rate / 1000)) << "the capture covers the run";
    // The writer's clock and ours agree only to a mixing period or two.
    EXPECT_LT(WaveRms(w, musicOn - 250, musicOn - 30), 50.0) << "silent before the music";
    // The score starts with notes at once: heard from its onset, and all
    // through its two seconds (silence here is below 1, the music some
    // hundreds to a thousand).
    double loudest = 0;
    for (double a = musicOn - 20; a < musicOn + 200; a += 20) loudest = std::max(loudest, WaveRms(w, a, a + 20));
    EXPECT_GT(loudest, 400.0) << "the music's first notes";

    for (double a = musicOn + 200; a < musicOff - 100; a += 200)
        EXPECT_GT(WaveRms(w, a, a + 200), 400.0) << "the music at " << a - musicOn << " ms";
    // Stopped, then silent until the effect.
    EXPECT_LT(WaveRms(w, musicOff + 250, effectOn - 30), 50.0) << "silent after the music stopped";
    double effect = 0;
    double at = 0;
    for (double a = effectOn - 20; a < effectOn + 150; a += 20) {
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
