// The music listening test's child program: plays a score through the whole
// chain into the wave writer its parent set up. Started by
// test_music_wave, never run by ctest itself.
#include <AL/al.h>
#include <AL/alc.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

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

// For MusicWave.NotesSoundAtTheirOnsets: four notes into the wave writer the
// parent set up, their key-on moments into the file DM_MUSIC_WAVE_ONSETS.
TEST_F(MusicWaveChild, PlayScore) {
    const char* onsetsFile = std::getenv("DM_MUSIC_WAVE_ONSETS");
    ASSERT_NE(onsetsFile, nullptr) << "started by MusicWave.NotesSoundAtTheirOnsets";
    // VAG 1 of the bank: a looping 441 Hz sine filling its 0x800 bytes.
    // Encoded before the device opens: the wave file and the onsets count
    // from the opening, and the score's first note is due 0.5 s after it
    // however long the encoding takes (a sanitizer build is slow at it).
    auto blocks = tools::EncodeAdpcm(tools::SinePcm(100.0, 12000.0, 3584), 0);
    ASSERT_EQ(blocks.size(), 0x800u);
    ASSERT_EQ(ZerI_SPUAL_InitSound(), 1);
    g_open = Clock::now();
    Voice_ResetPlatformOps();
    g_VoicePlatform.setKey = TimedSetKey;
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

}  // namespace
