#include "tests/support/loopback_sound.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <vector>

#include "console/system/vsync.h"
#include "tests/support/game_harness.h"

namespace {

ALCdevice* g_loopback = nullptr;
LPALCRENDERSAMPLESSOFT g_render = nullptr;
uint64_t g_mixedTicks = 0;
bool g_recording = false;
uint64_t g_recordingFrom = 0;  // the sound tick count when the recording began
std::vector<int16_t> g_recorded;

// The sound ticks run 50 times a second; the program asks for 44100 Hz.
constexpr uint32_t RATE = 44100;
constexpr uint32_t SAMPLES_PER_TICK = RATE / 50;

// Linked into a program only with the wrapped device calls: the harness
// then mixes in game time.
struct HarnessMixing {
    HarnessMixing() { GameHarness_MixSound = LoopbackSound_MixTicks; }
} g_harnessMixing;

}  // namespace

extern "C" {
ALCdevice* __real_alcOpenDevice(const ALCchar* name);
ALCcontext* __real_alcCreateContext(ALCdevice* device, const ALCint* attributes);

// The program's sound start-up opens the default device: it gets the
// loopback device instead.
ALCdevice* __wrap_alcOpenDevice(const ALCchar* name) {
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    if (!open) return __real_alcOpenDevice(name);
    g_loopback = open(nullptr);
    g_render = g_loopback
                   ? reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(g_loopback, "alcRenderSamplesSOFT"))
                   : nullptr;
    return g_loopback;
}

// A loopback context needs the format it renders: mono 16-bit samples, at
// the rate the program asks for.
ALCcontext* __wrap_alcCreateContext(ALCdevice* device, const ALCint* attributes) {
    if (device == nullptr || device != g_loopback) return __real_alcCreateContext(device, attributes);
    std::vector<ALCint> a;
    for (const ALCint* p = attributes; p && p[0] != 0; p += 2) a.insert(a.end(), {p[0], p[1]});
    a.insert(a.end(), {ALC_FORMAT_CHANNELS_SOFT, ALC_MONO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT, 0});
    return __real_alcCreateContext(device, a.data());
}
}

bool LoopbackSound_Ready() { return g_loopback != nullptr && g_render != nullptr; }

void LoopbackSound_Render(int16_t* out, uint32_t samples) {
    if (LoopbackSound_Ready()) g_render(g_loopback, out, ALCsizei(samples));
}

void LoopbackSound_MixTicks() {
    static int16_t scratch[SAMPLES_PER_TICK];
    const uint64_t ticks = VSync_SoundTickCount();
    if (!LoopbackSound_Ready() || g_mixedTicks > ticks) g_mixedTicks = ticks;
    for (; g_mixedTicks < ticks; ++g_mixedTicks) {
        if (!g_recording) {
            LoopbackSound_Render(scratch, SAMPLES_PER_TICK);
            continue;
        }
        const size_t at = g_recorded.size();
        g_recorded.resize(at + SAMPLES_PER_TICK);
        LoopbackSound_Render(&g_recorded[at], SAMPLES_PER_TICK);
    }
}

void LoopbackSound_StartRecording() {
    g_recording = false;
    LoopbackSound_MixTicks();
    g_recorded.clear();
    g_recordingFrom = VSync_SoundTickCount();
    g_mixedTicks = g_recordingFrom;
    g_recording = true;
}

double LoopbackSound_RecordingMsNow() {
    return double(VSync_SoundTickCount() - g_recordingFrom) * 1000.0 * SAMPLES_PER_TICK / RATE;
}

WaveCapture LoopbackSound_Recording() {
    LoopbackSound_MixTicks();
    WaveCapture w;
    w.channels = 1;
    w.rate = int(RATE);
    w.bits = 16;
    w.samples = g_recorded;
    return w;
}
