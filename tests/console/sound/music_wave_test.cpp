// A score played through the whole chain (score reader, voice manager,
// flush, platform voices, WaitVBlank's ticks and envelopes) into OpenAL
// Soft's wave writer, in a helper program; the captured audio must sound at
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

// The score is played by the helper program dm_music_wave_child, which
// writes the moments its key-ons reached the platform to the file it is
// given.
TEST(MusicWave, NotesSoundAtTheirOnsets) {
    std::string onsets = testing::TempDir() + "/dm_music_" + std::to_string(::getpid()) + ".txt";
    WaveCapture w;
    ASSERT_TRUE(RunChildIntoWaveWriter(DM_MUSIC_WAVE_CHILD, "DM_MUSIC_WAVE_ONSETS='" + onsets + "'", w));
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
