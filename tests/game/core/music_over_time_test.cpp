// Ten minutes of map 0 in one run of the demo disc, as a player who stands
// at the spawn hears them: the game loop, its map module keying its effect
// now and then, the sequencer's ticks, the voice manager and its flush, the
// platform voices and their envelopes, and OpenAL Soft's own mixer.
//
// Minutes of game time take seconds here: the pacing's clock moves only
// when the game sleeps (the 50 ms of each frame), and the program's sound
// device is OpenAL Soft's loopback device, which mixes only when asked: the
// test asks for 20 ms of sound after each sound tick, so the voices play out
// in game time, sample for sample as a player's device would mix them.
//
// The music must keep sounding: every loop of the score reaches the platform
// whole, the music keeps voices to itself in every window, the voice count
// and the score's and banks' volumes stay as set, and the mixed output
// carries the music's signal between the effects in every window of the ten
// minutes, with the effects' peaks steady.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "console/sound/voice_flush.h"
#include "console/system/vsync.h"
#include "core/console_ram.h"
#include "tests/support/game_harness.h"
#include "tests/support/loopback_sound.h"
#include "tests/support/wave_capture.h"
#include "tools/lib/demo_sound.h"
#include "tools/lib/disc_writer.h"

namespace {

// ---- The rules' facts ------------------------------------------------------
// The sound ticks run 50 times a second; 44100 samples a second.
constexpr uint32_t RATE = 44100;
constexpr uint32_t SAMPLES_PER_TICK = RATE / 50;
constexpr double TICK_MS = 20.0;
// A game frame lasts at least 50 ms: ten minutes are 12000 frames.
constexpr uint32_t FRAMES = 12000;
// The voice manager's records: 24 of 52 bytes, +14 s16 owner id (33 for
// sound effects, sequence | sep << 8 for music), +18 program, +22 vab id,
// +27 state (0 off).
constexpr uint32_t VOICE_RECORDS = 0x80078A50, VOICE_RECORD_BYTES = 52;
constexpr uint32_t VOICE_OWNER = 14, VOICE_PROGRAM = 18, VOICE_VAB = 22, VOICE_STATE = 27;
constexpr int16_t EFFECT_OWNER = 33;
constexpr uint32_t VOICE_COUNT = 0x8019B628;  // byte
// The game's sound globals: the music's sequence access id (s16) and its
// playing word; the bank table (8-byte entries, +0 s16 vab id; entry 0 the
// common bank, 1 the map's, which the music plays).
constexpr uint32_t MUSIC_SEQ_ID = 0x8019A62C, MUSIC_PLAYING_WORD = 0x8019A630;
constexpr uint32_t BANK_TABLE = 0x8019A654;
// The sequencer's table of players (word per sequence); a player's +116/+118
// s16 volume left and right, +144 flags (1 playing).
constexpr uint32_t SEQ_TABLE = 0x801DDDB8;
constexpr uint32_t SEQ_VOLUME_LEFT = 116, SEQ_VOLUME_RIGHT = 118, SEQ_FLAGS = 144;
// The VAB header addresses by vab id; a header's master volume at +24.
constexpr uint32_t VAB_HEADERS = 0x8009E08C, VAB_MASTER_VOLUME = 24;
// Music_Play sets the score's volume to 60 on both sides.
constexpr int16_t MUSIC_VOLUME = 60;

int16_t VoiceWord(const uint8_t* ram, int v, uint32_t member) {
    return int16_t(Ram_Read16(ram, VOICE_RECORDS + VOICE_RECORD_BYTES * uint32_t(v) + member));
}
int16_t Owner(const uint8_t* ram, int v) { return VoiceWord(ram, v, VOICE_OWNER); }
uint8_t State(const uint8_t* ram, int v) {
    return Ram_Read8(ram, VOICE_RECORDS + VOICE_RECORD_BYTES * uint32_t(v) + VOICE_STATE);
}
int16_t BankVab(const uint8_t* ram, uint32_t entry) { return int16_t(Ram_Read16(ram, BANK_TABLE + 8 * entry)); }
int MasterVolume(const uint8_t* ram, uint32_t entry) {
    const int16_t vab = BankVab(ram, entry);
    if (vab < 0 || vab > 15) return -1;
    return Ram_Read8(ram, Ram_Read32(ram, VAB_HEADERS + 4 * uint32_t(vab)) + VAB_MASTER_VOLUME);
}

// ---- The score, read from the demo disc's data -----------------------------
// A SEQ score: a 15-byte header (resolution at 8, big-endian), then delta
// times (MIDI variable-length) and events with running status. The demo's
// scores hold notes (0x9n) and the end (0xFF 0x2F) only.
struct ScoreFacts {
    uint32_t noteOns = 0;   // notes with a velocity above 0, one loop
    uint32_t length = 0;    // score ticks of one loop
    uint32_t resolution = 0;
    uint32_t tempoUs = 0;
    bool understood = false;
};
ScoreFacts ReadScore(const std::vector<uint8_t>& s) {
    ScoreFacts f;
    if (s.size() < 15) return f;
    f.resolution = uint32_t(s[8] << 8 | s[9]);
    f.tempoUs = uint32_t(s[10] << 16 | s[11] << 8 | s[12]);
    size_t at = 15;
    uint8_t running = 0;
    while (at < s.size()) {
        uint32_t delta = 0;
        for (int n = 0; n < 4 && at < s.size(); ++n) {
            const uint8_t b = s[at++];
            delta = delta << 7 | (b & 0x7F);
            if (!(b & 0x80)) break;
        }
        f.length += delta;
        if (at >= s.size()) return f;
        uint8_t status = s[at];
        if (status & 0x80) ++at;
        else status = running;
        if (status == 0xFF) {
            f.understood = at < s.size() && s[at] == 0x2F;
            return f;
        }
        if ((status & 0xF0) != 0x90 || at + 2 > s.size()) return f;
        running = status;
        if (s[at + 1] != 0) ++f.noteOns;
        at += 2;
    }
    return f;
}

// ---- The run ---------------------------------------------------------------
struct KeyOn {
    uint64_t tick;
    int16_t owner, vab, program;
};

struct Listening {
    GameHarness* h = nullptr;
    uint64_t ns = 0;             // the pacing's clock
    uint64_t renderedTicks = 0;  // sound ticks mixed so far
    uint64_t firstTick = 0;      // the tick before the first mixed stretch
    bool mixing = false;
    std::vector<int16_t> wave;
    std::vector<KeyOn> keyOns;
    VoicePlatformOps platform{};
};
Listening g_listen;

uint64_t ClockNow() { return g_listen.ns; }
void ClockSleep(uint32_t ms) { g_listen.ns += uint64_t(ms) * 1000000u; }
// After the sound ticks of a frame: 20 ms of mixed sound for each.
void MixTicks() {
    Listening& l = g_listen;
    const uint64_t ticks = VSync_SoundTickCount();
    if (!l.mixing && LoopbackSound_Ready()) {
        l.mixing = true;
        l.firstTick = l.renderedTicks = ticks;
    }
    if (!l.mixing) return;
    for (; l.renderedTicks < ticks; ++l.renderedTicks) {
        const size_t at = l.wave.size();
        l.wave.resize(at + SAMPLES_PER_TICK);
        LoopbackSound_Render(&l.wave[at], SAMPLES_PER_TICK);
    }
}
void TickWait() {
    MixTicks();
    if (g_listen.h) g_listen.h->NotifyPresent();
}
// Every key-on the flush hands to the platform, with the owner of the
// voice's record at that moment.
void RecordKey(int on, uint32_t mask) {
    if (on)
        for (int v = 0; v < 24; ++v)
            if (mask & (1u << v))
                g_listen.keyOns.push_back({VSync_SoundTickCount(), Owner(ConsoleRAM, v),
                                           VoiceWord(ConsoleRAM, v, VOICE_VAB), VoiceWord(ConsoleRAM, v, VOICE_PROGRAM)});
    g_listen.platform.setKey(on, mask);
}

// The sample where the sound of a flush at `tick` begins.
size_t SampleOfTick(uint64_t tick) {
    return tick > g_listen.firstTick ? size_t(tick - g_listen.firstTick - 1) * SAMPLES_PER_TICK : 0;
}
double MsOfTick(uint64_t tick) { return double(SampleOfTick(tick)) * 1000.0 / RATE; }
double Db(double level) { return 20.0 * std::log10(std::max(level, 0.5) / 32768.0); }
int16_t PeakAfter(const WaveCapture& w, size_t from, size_t samples) {
    int peak = 0;
    for (size_t i = from; i < std::min(w.samples.size(), from + samples); ++i) peak = std::max(peak, std::abs(int(w.samples[i])));
    return int16_t(std::min(peak, 32767));
}

struct FrameFigures {
    int voiceCountMin = 255, voiceCountMax = -1;
    int volumeMin = 1 << 16, volumeMax = -(1 << 16);
    int masterMin[2] = {256, 256}, masterMax[2] = {-1, -1};
    bool stoppedPlaying = false;
    // Per second of the run: voices in use, voices the music holds.
    std::vector<int> used, music;
};

TEST(MusicOverTime, TenMinutesOnMapZeroKeepTheMusic) {
    const ScoreFacts score = ReadScore(tools::DemoMusic(0));
    ASSERT_TRUE(score.understood) << "the demo's score: notes and its end";
    ASSERT_GT(score.noteOns, 0u);
    // One loop in sound ticks: score ticks / resolution quarters of tempoUs.
    const double loopMs = double(score.length) / score.resolution * score.tempoUs / 1000.0;
    const uint64_t loopTicks = uint64_t(std::llround(loopMs / TICK_MS));
    ASSERT_GT(loopTicks, 0u);

    GameHarness h;
    // Ten minutes of pictures nobody looks at: the smallest window the
    // settings allow, and no pictures between the game's own, keep the
    // software renderer's share of the run small.
    {
        const std::string small = "[window]\nwidth = 160\nheight = 160\nsmooth_motion = false\n";
        ASSERT_TRUE(tools::WriteFileBytes(h.Folder().File("Duskmoor.toml"),
                                          std::vector<uint8_t>(small.begin(), small.end())));
    }
    ASSERT_TRUE(h.Boot()) << h.Failure();
    g_listen = Listening{};
    g_listen.h = &h;
    VSync_SetTiming({ClockNow, ClockSleep, TickWait});
    VSync_ResetClocks();
    g_listen.platform = g_VoicePlatform;
    g_VoicePlatform.setKey = RecordKey;

    // The map module's effect: its bank table entry and program, from the
    // demo's sound effect table (10-byte records: +0 s16 bank table index,
    // +2 s16 program).
    const std::vector<uint8_t> table = tools::DemoSoundEffectTable();
    const uint32_t chime = tools::DEMO_EFFECT_CHIME * 10;
    const uint32_t chimeEntry = uint32_t(table[chime] | table[chime + 1] << 8);
    const int16_t chimeProgram = int16_t(table[chime + 2] | table[chime + 3] << 8);
    int16_t chimeVab = -1;

    FrameFigures fig;
    int16_t musicId = -1;
    h.Run(FRAMES, [&](GameHarness& g, uint32_t frame) {
        const uint8_t* ram = g.ram;
        if (Ram_Read32(ram, MUSIC_PLAYING_WORD) != 1) {
            if (musicId >= 0) fig.stoppedPlaying = true;
            return;
        }
        musicId = int16_t(Ram_Read16(ram, MUSIC_SEQ_ID));
        chimeVab = BankVab(ram, chimeEntry);
        const uint32_t player = Ram_Read32(ram, SEQ_TABLE + 4 * uint32_t(musicId & 31));
        if (!(Ram_Read32(ram, player + SEQ_FLAGS) & 1)) fig.stoppedPlaying = true;
        for (uint32_t side : {SEQ_VOLUME_LEFT, SEQ_VOLUME_RIGHT}) {
            const int v = int16_t(Ram_Read16(ram, player + side));
            fig.volumeMin = std::min(fig.volumeMin, v);
            fig.volumeMax = std::max(fig.volumeMax, v);
        }
        const int count = Ram_Read8(ram, VOICE_COUNT);
        fig.voiceCountMin = std::min(fig.voiceCountMin, count);
        fig.voiceCountMax = std::max(fig.voiceCountMax, count);
        for (uint32_t e = 0; e < 2; ++e) {
            fig.masterMin[e] = std::min(fig.masterMin[e], MasterVolume(ram, e));
            fig.masterMax[e] = std::max(fig.masterMax[e], MasterVolume(ram, e));
        }
        if (frame % 20 == 0) {
            int used = 0, music = 0;
            for (int v = 0; v < 24; ++v) {
                if (State(ram, v) == 0) continue;
                ++used;
                if (Owner(ram, v) == musicId) ++music;
            }
            fig.used.push_back(used);
            fig.music.push_back(music);
        }
    });
    MixTicks();
    g_VoicePlatform = g_listen.platform;
    VSync_UseHostTiming();
    ASSERT_EQ(h.FramesRun(), FRAMES);
    ASSERT_TRUE(g_listen.mixing) << "the sound device opened as the loopback device";
    ASSERT_GE(musicId, 0) << "map 0's music played";

    // The score, the voice count and the volumes as the game set them.
    EXPECT_FALSE(fig.stoppedPlaying) << "the music's sequence kept playing";
    EXPECT_EQ(fig.voiceCountMin, 24);
    EXPECT_EQ(fig.voiceCountMax, 24);
    EXPECT_EQ(fig.volumeMin, MUSIC_VOLUME);
    EXPECT_EQ(fig.volumeMax, MUSIC_VOLUME);
    // The master volumes of the common bank (entry 0) and map 0's (entry 1),
    // as the demo's banks give them.
    const int master[2] = {tools::DemoCommonBank().masterVolume, tools::DemoMapBank(0).masterVolume};
    for (int e = 0; e < 2; ++e) {
        EXPECT_EQ(fig.masterMin[e], master[e]) << "bank entry " << e << "'s master volume";
        EXPECT_EQ(fig.masterMax[e], master[e]) << "bank entry " << e << "'s master volume";
    }

    // Every loop of the score reaches the platform whole: as many of the
    // music's key-ons in each loop as the score has notes.
    // (The loops are counted from the middle of the first: where one ends
    // and the next begins, the notes of both meet within a tick.)
    std::vector<uint64_t> music, chimes;
    for (const KeyOn& k : g_listen.keyOns)
        if (k.owner == musicId) music.push_back(k.tick);
    ASSERT_FALSE(music.empty());
    const uint64_t start = music.front();
    for (const KeyOn& k : g_listen.keyOns)
        if (k.owner == EFFECT_OWNER && k.tick >= start && k.vab == chimeVab && k.program == chimeProgram)
            chimes.push_back(k.tick);
    const uint64_t end = g_listen.renderedTicks;
    std::vector<uint32_t> perLoop;
    for (uint64_t a = start + loopTicks / 2; a + loopTicks <= end; a += loopTicks)
        perLoop.push_back(uint32_t(std::count_if(music.begin(), music.end(), [&](uint64_t t) { return t >= a && t < a + loopTicks; })));
    ASSERT_GE(perLoop.size(), 30u) << "ten minutes hold over thirty loops of the score";
    for (size_t i = 0; i < perLoop.size(); ++i) {
        EXPECT_EQ(perLoop[i], score.noteOns) << "loop " << i << " of the score, from " << (i + 0.5) * loopMs / 1000.0
                                             << " s of the music";
        if (perLoop[i] != score.noteOns) break;
    }

    // The music holds voices in every second of the map.
    for (size_t s = 0; s < fig.music.size(); ++s) {
        EXPECT_GT(fig.music[s], 0) << "voices the music holds at " << s << " s of the map";
        if (fig.music[s] == 0) break;
    }

    // Heard: the music's signal between the effects in every 10 s of the
    // mix (the quietest half second of each), and the effects' peaks steady.
    WaveCapture w;
    w.channels = 1;
    w.rate = int(RATE);
    w.bits = 16;
    w.samples = g_listen.wave;
    if (const char* keep = std::getenv("DM_MUSIC_OVER_TIME_WAVE")) {
        std::ofstream f(keep, std::ios::binary);
        auto put32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
        auto put16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
        const uint32_t bytes = uint32_t(w.samples.size() * 2);
        f.write("RIFF", 4), put32(36 + bytes), f.write("WAVEfmt ", 8), put32(16), put16(1), put16(1), put32(RATE),
            put32(RATE * 2), put16(2), put16(16), f.write("data", 4), put32(bytes);
        f.write(reinterpret_cast<const char*>(w.samples.data()), std::streamsize(bytes));
    }
    const double fromMs = MsOfTick(start) + 1000.0, toMs = 1000.0 * double(w.samples.size()) / RATE;
    std::vector<double> quietest;
    for (double a = fromMs; a + 10000.0 <= toMs; a += 10000.0) {
        double q = 1e9;
        for (double b = a; b + 500.0 <= a + 10000.0; b += 250.0) q = std::min(q, WaveRms(w, b, b + 500.0));
        quietest.push_back(q);
    }
    ASSERT_GE(quietest.size(), 55u);
    for (size_t i = 0; i < quietest.size(); ++i) {
        // Silence mixes to below 1; the music alone lies some hundreds up.
        EXPECT_GT(quietest[i], 100.0) << "the music between the effects, " << (i * 10) << "-" << (i * 10 + 10)
                                      << " s after its start";
        EXPECT_GT(quietest[i], quietest[0] / 4) << "within 12 dB of its first 10 s, at " << i * 10 << " s";
        if (quietest[i] <= 100.0 || quietest[i] <= quietest[0] / 4) break;
    }
    std::vector<int16_t> peaks;
    for (uint64_t t : chimes) peaks.push_back(PeakAfter(w, SampleOfTick(t), RATE / 2));
    ASSERT_GE(peaks.size(), 100u) << "the map module's effect, every 5 s";
    std::vector<int16_t> sorted = peaks;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    for (size_t i = 0; i < peaks.size(); ++i) {
        EXPECT_NEAR(Db(peaks[i]), Db(median), 3.0) << "the effect keyed at " << MsOfTick(chimes[i]) / 1000.0 << " s";
        if (std::fabs(Db(peaks[i]) - Db(median)) > 3.0) break;
    }

    // The figures, per minute.
    for (size_t m = 0; m * 60 < fig.used.size(); ++m) {
        int usedMax = 0, musicMin = 99, musicMax = 0;
        for (size_t s = m * 60; s < std::min(fig.used.size(), m * 60 + 60); ++s) {
            usedMax = std::max(usedMax, fig.used[s]);
            musicMin = std::min(musicMin, fig.music[s]);
            musicMax = std::max(musicMax, fig.music[s]);
        }
        double q = 1e9;
        for (size_t i = m * 6; i < std::min(quietest.size(), m * 6 + 6); ++i) q = std::min(q, quietest[i]);
        int peakMin = 32767, peakMax = 0;
        for (size_t i = 0; i < peaks.size(); ++i) {
            const double s = (MsOfTick(chimes[i]) - MsOfTick(start)) / 1000.0;
            if (s >= m * 60.0 && s < m * 60.0 + 60.0) peakMin = std::min<int>(peakMin, peaks[i]), peakMax = std::max<int>(peakMax, peaks[i]);
        }
        std::printf("minute %zu: voices in use <= %d, music's voices %d-%d, quietest 0.5 s %.1f dB, effect peaks %.1f to %.1f dB\n",
                    m, usedMax, musicMin, musicMax, Db(q), Db(peakMin), Db(peakMax));
    }
    std::printf("music key-ons per loop of %u notes:", score.noteOns);
    for (uint32_t n : perLoop) std::printf(" %u", n);
    std::printf("\n");
}

}  // namespace
