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

std::string SelfExe() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

struct Wav {
    int channels = 0, rate = 0, bits = 0;
    std::vector<int16_t> samples;  // first channel
};

Wav ReadWav(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    Wav w;
    if (d.size() < 12 || std::memcmp(d.data(), "RIFF", 4) != 0) return w;
    size_t pos = 12;
    while (pos + 8 <= d.size()) {
        uint32_t len;
        std::memcpy(&len, &d[pos + 4], 4);
        if (std::memcmp(&d[pos], "fmt ", 4) == 0 && pos + 24 <= d.size()) {
            w.channels = d[pos + 10] | d[pos + 11] << 8;
            std::memcpy(&w.rate, &d[pos + 12], 4);
            w.bits = d[pos + 22] | d[pos + 23] << 8;
        } else if (std::memcmp(&d[pos], "data", 4) == 0) {
            size_t frame = size_t(std::max(1, w.channels)) * 2;
            for (size_t i = pos + 8; i + frame <= d.size() && w.bits == 16; i += frame)
                w.samples.push_back(int16_t(d[i] | d[i + 1] << 8));
            break;
        }
        pos += 8 + len + (len & 1);
    }
    return w;
}

double Rms(const Wav& w, double fromMs, double toMs) {
    size_t a = size_t(std::max(0.0, fromMs) * w.rate / 1000.0), b = size_t(toMs * w.rate / 1000.0);
    b = std::min(b, w.samples.size());
    if (b <= a) return -1;
    double e = 0;
    for (size_t i = a; i < b; ++i) e += double(w.samples[i]) * w.samples[i];
    return std::sqrt(e / double(b - a));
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
    // Close the device so the writer completes its file.
    ALCcontext* ctx = alcGetCurrentContext();
    ALCdevice* dev = alcGetContextsDevice(ctx);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(ctx);
    alcCloseDevice(dev);
}

TEST(MusicWave, NotesSoundAtTheirOnsets) {
    std::string dir = testing::TempDir();
    std::string tag = std::to_string(::getpid());
    std::string wav = dir + "/dm_music_" + tag + ".wav", conf = dir + "/dm_music_" + tag + ".conf";
    std::string onsets = dir + "/dm_music_" + tag + ".txt";
    std::ofstream(conf) << "[general]\nchannels = mono\nsample-type = int16\nfrequency = 44100\n[wave]\nfile = " << wav
                        << "\n";
    std::string cmd = "DM_MUSIC_WAVE_CHILD='" + onsets + "' ALSOFT_DRIVERS=wave ALSOFT_CONF='" + conf + "' '" +
                      SelfExe() + "' --gtest_filter=MusicWaveChild.PlayScore >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    Wav w = ReadWav(wav);
    std::vector<double> t;
    {
        std::ifstream in(onsets);
        double v;
        while (in >> v) t.push_back(v);
    }
    std::remove(wav.c_str());
    std::remove(conf.c_str());
    std::remove(onsets.c_str());
    ASSERT_EQ(w.bits, 16);
    ASSERT_EQ(t.size(), 4u) << "four key-ons reached the platform";
    // Half a second of score time between the notes.
    for (size_t i = 1; i < t.size(); ++i) EXPECT_NEAR(t[i] - t[i - 1], 500.0, 60.0) << i;
    EXPECT_NEAR(t[0], 500.0, 80.0);
    // The writer's clock and ours agree only to a mixing period or two, so
    // each onset is looked for in 20 ms pieces around it.
    double before = Rms(w, 100, t[0] - 150);
    EXPECT_GE(before, 0.0);
    EXPECT_LT(before, 50.0) << "silent before the first note";
    for (size_t i = 0; i < t.size(); ++i) {
        double loudest = 0;
        for (double a = t[i] - 80; a < t[i] + 150; a += 20) loudest = std::max(loudest, Rms(w, a, a + 20));
        EXPECT_GT(loudest, 4000.0) << "note " << i << " at " << t[i] << " ms";
    }
}

}  // namespace
