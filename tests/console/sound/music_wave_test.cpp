// A score played through the whole chain (score reader, voice manager,
// flush, platform voices, WaitVBlank's ticks and envelopes) into OpenAL
// Soft's wave writer, in a child process; the captured audio must sound at
// the note onsets and be silent before the first.
#include <AL/al.h>
#include <AL/alc.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "console/system/vsync.h"
#include "platform/sound/spu_platform.h"
#include "tests/console/sound/seq_support.h"
#include "tests/support/wave_capture.h"
#include "tools/lib/adpcm_writer.h"

namespace {

using Clock = std::chrono::steady_clock;
Clock::time_point g_open;
std::vector<double> g_onsetsMs;

uint64_t RealNow() {
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count());
}
void RealDelay(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
void NoTickWait() {}

// The platform's key call, timing the moments voices are started.
void TimedSetKey(int on, uint32_t mask) {
    ZerI_SPUAL_SetKey(on, mask);
    if (on) g_onsetsMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - g_open).count());
}

using MusicWaveChild = SeqFixture;
using tools::SeqScore;

// Runs only as the child of MusicWave.NotesSoundAtTheirOnsets.
TEST_F(MusicWaveChild, PlayScore) {
    const char* onsetsFile = std::getenv("DM_MUSIC_WAVE_CHILD");
    if (!onsetsFile) GTEST_SKIP() << "runs as a child of the wave capture test";
    ASSERT_EQ(ZerI_SPUAL_InitSound(), 1);
    g_open = Clock::now();
    Voice_ResetPlatformOps();
    g_VoicePlatform.setKey = TimedSetKey;
    // VAG 1 of the bank: a looping 441 Hz sine filling its 0x800 bytes.
    auto blocks = tools::EncodeAdpcm(tools::SinePcm(100.0, 12000.0, 3584), 0);
    ASSERT_EQ(blocks.size(), 0x800u);
    Spu_SetTransferAddress(BANK_SPU_START);
    SpuWrite(blocks.data(), uint32_t(blocks.size()));
    // Four quarter notes from 0.5 s on, each held for an eighth.
    SeqScore s;
    for (int i = 0; i < 4; ++i) {
        s.NoteOn(i == 0 ? 480 : 240, 0, 60, 127);
        s.NoteOff(240, 0, 60);
    }
    s.End(480);
    W16(SEQ_SEPS_ADDR, 1);
    ASSERT_EQ(Open(s.Build()), 0);
    W16(Player(0) + SP_CH_VOLUME, 127);
    VSync_SetTiming({RealNow, RealDelay, NoTickWait});
    VSync_ResetClocks();
    Play(0, 1);
    while (Clock::now() - g_open < std::chrono::milliseconds(2800)) {
        Args(0);
        Call(WaitVBlank);
    }
    VSync_UseHostTiming();
    std::ofstream out(onsetsFile);
    for (double t : g_onsetsMs) out << t << "\n";
    out.close();
    CloseOpenAlDevice();
}

TEST(MusicWave, NotesSoundAtTheirOnsets) {
    std::string onsets = testing::TempDir() + "/dm_music_" + std::to_string(::getpid()) + ".txt";
    WaveCapture w;
    ASSERT_TRUE(RunChildIntoWaveWriter("MusicWaveChild.PlayScore", "DM_MUSIC_WAVE_CHILD='" + onsets + "'", w));
    std::vector<double> t;
    {
        std::ifstream in(onsets);
        double v;
        while (in >> v) t.push_back(v);
    }
    std::remove(onsets.c_str());
    ASSERT_EQ(w.bits, 16);
    ASSERT_EQ(t.size(), 4u) << "four key-ons reached the platform";
    // Half a second of score time between the notes.
    for (size_t i = 1; i < t.size(); ++i) EXPECT_NEAR(t[i] - t[i - 1], 500.0, 60.0) << i;
    EXPECT_NEAR(t[0], 500.0, 80.0);
    // The writer's clock and ours agree only to a mixing period or two, so
    // each onset is looked for in 20 ms pieces around it.
    double before = WaveRms(w, 100, t[0] - 150);
    EXPECT_GE(before, 0.0);
    EXPECT_LT(before, 50.0) << "silent before the first note";
    for (size_t i = 0; i < t.size(); ++i) {
        double loudest = 0;
        for (double a = t[i] - 80; a < t[i] + 150; a += 20) loudest = std::max(loudest, WaveRms(w, a, a + 20));
        EXPECT_GT(loudest, 4000.0) << "note " << i << " at " << t[i] << " ms";
    }
}

}  // namespace
