// The 24 voices on OpenAL Soft's null output: start-up, sound-memory writes,
// attributes (position, gain, pitch), key-on with a decoded looping sample,
// key-off and the end of the release; and a capture through OpenAL Soft's
// wave writer, in a child process, that must sound at the keyed pitch.
#include <gtest/gtest.h>

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/sound/envelope.h"
#include "platform/sound/spu_platform.h"
#include "tests/support/guest_fixture.h"
#include "tests/support/wave_capture.h"
#include "tools/lib/adpcm_writer.h"

namespace {

constexpr uint32_t SAMPLE_ADDR = 0x1010;

struct Voices : ::testing::Test {
    static void SetUpTestSuite() {
        setenv("ALSOFT_DRIVERS", "null", 1);
        unsetenv("ALSOFT_CONF");
        ASSERT_EQ(ZerI_SPUAL_InitSound(), 1) << "OpenAL Soft's null output did not open";
    }
    void SetUp() override {
        ZerI_SPUAL_SetKey(1, 0);
        for (int v = 0; v < SPU_VOICE_COUNT; ++v) {
            alSourceStop(PlatformVoices[v].source);
            PlatformVoices[v].envelope.phase = ENV_PHASE_IDLE;
        }
    }

    static VoiceAttr Attr(int voice, uint32_t mask) {
        VoiceAttr a{};
        a.voiceMask = 1u << voice;
        a.attrMask = mask;
        return a;
    }
    static void SetVolumes(int voice, int16_t l, int16_t r) {
        VoiceAttr a = Attr(voice, SPU_ATTR_VOLL | SPU_ATTR_VOLR);
        a.volumeLeft = l;
        a.volumeRight = r;
        ZerI_SPUAL_SetVoiceAttr(a);
    }
    static ALint SourceInt(int voice, ALenum p) {
        ALint v = 0;
        alGetSourcei(PlatformVoices[voice].source, p, &v);
        return v;
    }
    static float SourceFloat(int voice, ALenum p) {
        ALfloat v = 0;
        alGetSourcef(PlatformVoices[voice].source, p, &v);
        return v;
    }
    // Writes a looping sine into sound memory and sets voice v up to play it.
    static size_t PrepareSine(int voice, uint32_t addr, double period, uint16_t pitch) {
        auto blocks = tools::EncodeAdpcm(tools::SinePcm(period, 12000.0, 2800), 0);
        Spu_SetTransferAddress(addr);
        SpuWrite(blocks.data(), uint32_t(blocks.size()));
        VoiceAttr a = Attr(voice, 0xFF93);
        a.volumeLeft = a.volumeRight = 0x3FFF;
        a.pitch = pitch;
        a.startAddress = addr;
        a.adsr1 = 0x00FF;  // instant attack, long decay to a high sustain
        a.adsr2 = 0x0000;  // fast linear release
        ZerI_SPUAL_SetVoiceAttr(a);
        ZerI_SPUAL_SetMaxLength(voice, int32_t(blocks.size()));
        return blocks.size();
    }
};

}  // namespace

TEST_F(Voices, StartUpMakesASourceAndBufferPerVoice) {
    for (int v = 0; v < SPU_VOICE_COUNT; ++v) {
        EXPECT_NE(PlatformVoices[v].source, 0u);
        EXPECT_TRUE(alIsSource(PlatformVoices[v].source));
        EXPECT_TRUE(alIsBuffer(PlatformVoices[v].buffer));
        EXPECT_EQ(SourceInt(v, AL_SOURCE_RELATIVE), AL_TRUE);
    }
    EXPECT_EQ(SpuReady, 1u);
    // A second start finds the device open and keeps sound memory.
    SpuRAM[0x2000] = 0x5A;
    EXPECT_EQ(ZerI_SPUAL_InitSound(), 1);
    EXPECT_EQ(SpuRAM[0x2000], 0x5A);
    EXPECT_EQ(EnvelopeRateTable[143], 939524096u);
    EXPECT_STREQ(ZerI_SPUAL_GetErrorName(0), "AL_NO_ERROR");
    EXPECT_STREQ(ZerI_SPUAL_GetErrorName(0xA001), "ALC_INVALID_DEVICE");
    EXPECT_STREQ(ZerI_SPUAL_GetErrorName(0xA005), "ALC_OUT_OF_MEMORY");
    EXPECT_STREQ(ZerI_SPUAL_GetErrorName(0xA006), "AL_UNKNOWN");
}

TEST_F(Voices, SpuWriteIsCutAtTheEndOfSoundMemory) {
    std::vector<uint8_t> src(0x1000, 0xAB);
    std::memset(SpuRAM + 0x7F000, 0, 0x1000);
    Spu_SetTransferAddress(0x7F800);
    SpuTransferBusy = 1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(SpuWrite(src.data(), 0x1000), 0x1000u);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[Zer-I] SPU WARNING: SpuWrite exceeded SPU_REALMEMSIZE by 2048 bytes!\n"), std::string::npos)
        << out;
    EXPECT_EQ(SpuRAM[0x7F7FF], 0);
    EXPECT_EQ(SpuRAM[0x7F800], 0xAB);
    EXPECT_EQ(SpuRAM[0x7FFFF], 0xAB);
    EXPECT_EQ(Spu_TransferOffset(), 0x7F800) << "the write does not move the pointer";
    EXPECT_EQ(SpuTransferBusy, 0u);
    // Pointers wholly outside sound memory store nothing (and do not crash).
    for (uint32_t bad : {0x80000u, 0x90000u, 0xFFFFFFF0u}) {
        Spu_SetTransferAddress(bad);
        testing::internal::CaptureStdout();
        SpuWrite(src.data(), 16);
        testing::internal::GetCapturedStdout();
    }
    Spu_SetTransferAddress(0x100);
    EXPECT_EQ(SpuWrite(src.data(), 16), 16u);
    EXPECT_EQ(SpuRAM[0x10F], 0xAB);
}

TEST_F(Voices, VolumesBecomePositionAndGain) {
    struct Case {
        int16_t l, r;
        float x, z, gain;
    } cases[] = {
        {0x3FFF, 0x3FFF, 0.0f, -1.0f, 0.99994f},
        {0x4000, 0, -1.5f, -0.8660254f, 0.5f},
        {0, 0x4000, 1.5f, -0.8660254f, 0.5f},
        {0x7FFF, 0x7FFF, 0.0f, -1.0f, 1.0f},            // above full counts as full
        {-0x8000, 0x4000, 1.5f, -0.8660254f, 0.5f},     // negative counts as silent
        {-100, -100, 0.0f, -1.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SetVolumes(3, c.l, c.r);
        ALfloat p[3];
        alGetSourcefv(PlatformVoices[3].source, AL_POSITION, p);
        EXPECT_NEAR(p[0], c.x, 1e-4) << c.l << "," << c.r;
        EXPECT_FLOAT_EQ(p[1], 0.0f);
        EXPECT_NEAR(p[2], c.z, 1e-4) << c.l << "," << c.r;
        EXPECT_NEAR(SourceFloat(3, AL_GAIN), c.gain, 1e-4) << c.l << "," << c.r;
        EXPECT_FALSE(std::isnan(p[0]) || std::isnan(p[2]));
    }
    // One side alone keeps the other's stored value.
    SetVolumes(3, 0x4000, 0x4000);
    VoiceAttr a = Attr(3, SPU_ATTR_VOLR);
    a.volumeRight = 0;
    a.volumeLeft = 0x1234;  // not in the mask
    ZerI_SPUAL_SetVoiceAttr(a);
    EXPECT_EQ(PlatformVoices[3].attributes.volumeLeft, 0x4000);
    EXPECT_EQ(PlatformVoices[3].attributes.volumeRight, 0);
}

TEST_F(Voices, KeyOnPlaysTheDecodedLoopingSample) {
    size_t bytes = PrepareSine(0, SAMPLE_ADDR, 100.0, 0x1000);
    ASSERT_EQ(PlatformVoices[0].sampleChanged, 1u);
    ZerI_SPUAL_SetKey(1, 1u << 0);
    const int samples = int(bytes / 16 * 28);
    EXPECT_EQ(PlatformVoices[0].sampleChanged, 0u);
    EXPECT_EQ(SourceInt(0, AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_EQ(ALuint(SourceInt(0, AL_BUFFER)), PlatformVoices[0].buffer);
    EXPECT_EQ(SourceInt(0, AL_LOOPING), AL_TRUE);
    ALint size = 0, freq = 0, bits = 0, channels = 0;
    alGetBufferi(PlatformVoices[0].buffer, AL_SIZE, &size);
    alGetBufferi(PlatformVoices[0].buffer, AL_FREQUENCY, &freq);
    alGetBufferi(PlatformVoices[0].buffer, AL_BITS, &bits);
    alGetBufferi(PlatformVoices[0].buffer, AL_CHANNELS, &channels);
    EXPECT_EQ(size, samples * 2);
    EXPECT_EQ(freq, 44100);
    EXPECT_EQ(bits, 16);
    EXPECT_EQ(channels, 1);
    ALint points[2] = {-1, -1};
    alGetBufferiv(PlatformVoices[0].buffer, AL_LOOP_POINTS_SOFT, points);
    EXPECT_EQ(points[0], 0);
    EXPECT_EQ(points[1], samples);
    EXPECT_FLOAT_EQ(SourceFloat(0, AL_PITCH), 1.0f);
    // The attack is instant: the first pre-step ends it at full level.
    EXPECT_EQ(PlatformVoices[0].envelope.level, 1.0f);
    EXPECT_NEAR(SourceFloat(0, AL_GAIN), 0x3FFF / 16384.0f, 1e-4);
    EXPECT_NE(ZerI_SPUAL_PlayingMask() & 1u, 0u);
    EXPECT_GT(ZerI_SPUAL_GetEnvelopeValue(0), 0x7F00);

    // Pitch 0 pauses, a non-zero pitch resumes at its rate.
    VoiceAttr p = Attr(0, SPU_ATTR_PITCH);
    p.pitch = 0;
    ZerI_SPUAL_SetVoiceAttr(p);
    EXPECT_EQ(SourceInt(0, AL_SOURCE_STATE), AL_PAUSED);
    p.pitch = 0x2000;
    ZerI_SPUAL_SetVoiceAttr(p);
    EXPECT_EQ(SourceInt(0, AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_FLOAT_EQ(SourceFloat(0, AL_PITCH), 2.0f);

    // Key-off: the loop is let go and the release runs to its end.
    ZerI_SPUAL_SetKey(0, 1u << 0);
    EXPECT_EQ(PlatformVoices[0].envelope.phase, ENV_PHASE_RELEASE);
    EXPECT_EQ(SourceInt(0, AL_LOOPING), AL_FALSE);
    ZerI_SPUAL_StepEnvelopes(0.02f);  // the release (3 steps) ends within one step
    EXPECT_EQ(PlatformVoices[0].envelope.phase, ENV_PHASE_IDLE);
    EXPECT_EQ(SourceInt(0, AL_SOURCE_STATE), AL_STOPPED);
    EXPECT_EQ(ZerI_SPUAL_PlayingMask() & 1u, 0u);
    EXPECT_EQ(ZerI_SPUAL_GetEnvelopeValue(0), 0);

    // A key-on of the same, unchanged sample loops it again.
    ZerI_SPUAL_SetKey(1, 1u << 0);
    EXPECT_EQ(SourceInt(0, AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_EQ(SourceInt(0, AL_LOOPING), AL_TRUE);
    ZerI_SPUAL_SetKey(0, 1u << 0);
    ZerI_SPUAL_StepEnvelopes(0.02f);

    // Key-off of an idle voice changes nothing, looping included.
    alSourcei(PlatformVoices[0].source, AL_LOOPING, AL_TRUE);
    ZerI_SPUAL_SetKey(0, 1u << 0);
    EXPECT_EQ(SourceInt(0, AL_LOOPING), AL_TRUE);
    EXPECT_EQ(PlatformVoices[0].envelope.phase, ENV_PHASE_IDLE);
}

TEST_F(Voices, SameStartAddressKeepsTheDecodedBuffer) {
    size_t bytes = PrepareSine(1, SAMPLE_ADDR, 100.0, 0x1000);
    ZerI_SPUAL_SetKey(1, 1u << 1);
    ALint before = 0;
    alGetBufferi(PlatformVoices[1].buffer, AL_SIZE, &before);
    // Another sample at the same address: with the same start address set
    // again, the key-on plays the existing buffer without decoding.
    auto shortSample = tools::EncodeAdpcm(tools::SinePcm(50.0, 8000.0, 56));
    Spu_SetTransferAddress(SAMPLE_ADDR);
    SpuWrite(shortSample.data(), uint32_t(shortSample.size()));
    VoiceAttr a = Attr(1, SPU_ATTR_WDSA);
    a.startAddress = SAMPLE_ADDR;
    ZerI_SPUAL_SetVoiceAttr(a);
    EXPECT_EQ(PlatformVoices[1].sampleChanged, 0u);
    ZerI_SPUAL_SetKey(1, 1u << 1);
    ALint after = 0;
    alGetBufferi(PlatformVoices[1].buffer, AL_SIZE, &after);
    EXPECT_EQ(after, before);
    EXPECT_EQ(before, int(bytes / 16 * 28 * 2));
    // A new loop address marks the sample changed: the next key-on decodes
    // the short sample (end flag after 2 blocks, no loop).
    a = Attr(1, SPU_ATTR_LSAX);
    a.loopAddress = SAMPLE_ADDR + 16;
    ZerI_SPUAL_SetVoiceAttr(a);
    EXPECT_EQ(PlatformVoices[1].sampleChanged, 1u);
    ZerI_SPUAL_SetKey(1, 1u << 1);
    alGetBufferi(PlatformVoices[1].buffer, AL_SIZE, &after);
    EXPECT_EQ(after, 56 * 2);
    EXPECT_EQ(SourceInt(1, AL_LOOPING), AL_FALSE);
}

TEST_F(Voices, DecodeLengthIsBoundedBySoundMemory) {
    // No end flag anywhere from 0x7FF00: the decode runs to the end of
    // sound memory, not past it, whatever the max length says.
    std::memset(SpuRAM + 0x7FF00, 0, 0x100);
    for (int32_t maxLength : {0, 0x40, 0x100000, -5}) {
        VoiceAttr a = Attr(2, SPU_ATTR_WDSA);
        a.startAddress = 0x7FF10;  // a change each time, so each key-on decodes
        ZerI_SPUAL_SetVoiceAttr(a);
        a.startAddress = 0x7FF00;
        ZerI_SPUAL_SetVoiceAttr(a);
        ZerI_SPUAL_SetMaxLength(2, maxLength);
        ZerI_SPUAL_SetKey(1, 1u << 2);
        ALint size = 0;
        alGetBufferi(PlatformVoices[2].buffer, AL_SIZE, &size);
        int blocks = (maxLength == 0x40) ? 4 : 16;
        EXPECT_EQ(size, blocks * 28 * 2) << "max length " << maxLength;
    }
    // Start addresses at or past the end of sound memory decode nothing
    // and keep the buffer the voice had.
    ALint before = 0;
    alGetBufferi(PlatformVoices[2].buffer, AL_SIZE, &before);
    for (uint32_t start : {0x80000u, 0x7FFFFFFFu, 0xFFFFFFF0u}) {
        VoiceAttr a = Attr(2, SPU_ATTR_WDSA);
        a.startAddress = start;
        ZerI_SPUAL_SetVoiceAttr(a);
        ZerI_SPUAL_SetMaxLength(2, 0x100);
        ZerI_SPUAL_SetKey(1, 1u << 2);
        ALint size = 0;
        alGetBufferi(PlatformVoices[2].buffer, AL_SIZE, &size);
        EXPECT_EQ(size, before) << std::hex << start;
    }
}

TEST_F(Voices, EnvelopeStepSetsTheGainOfPlayingVoices) {
    PrepareSine(4, 0x4000, 100.0, 0x1000);
    VoiceAttr a = Attr(4, SPU_ATTR_ADSR_ADSR1 | SPU_ATTR_ADSR_ADSR2);
    a.adsr1 = 0x38FF;  // a linear attack of most of a second
    a.adsr2 = 0x0000;
    ZerI_SPUAL_SetVoiceAttr(a);
    const float attack = PlatformVoices[4].envelope.attackTime;
    ASSERT_GT(attack, 0.1f);
    ZerI_SPUAL_SetKey(1, 1u << 4);
    float start = SourceFloat(4, AL_GAIN);
    EXPECT_NEAR(start, 0x3FFF / 16384.0f * (0.02f / attack), 1e-3);
    ZerI_SPUAL_StepEnvelopes(0.02f);
    float next = SourceFloat(4, AL_GAIN);
    EXPECT_NEAR(next, 0x3FFF / 16384.0f * PlatformVoices[4].envelope.level, 1e-5);
    EXPECT_GT(next, start);
}

// ---- listening through the wave writer -----------------------------------
// The sound is made by the helper program dm_sound_child (a looping sine on
// voice 5, an octave up), played into the wave writer.
TEST(WaveCapture, KeyedVoiceSoundsAtItsPitch) {
    WaveCapture w;
    ASSERT_TRUE(
        RunChildIntoWaveWriter(std::string(DM_SOUND_CHILD) + " --gtest_filter=SoundChild.PlayLoopingSine", "", w));
    ASSERT_EQ(w.bits, 16);
    ASSERT_GT(w.rate, 0);
    // Skip the start (device warm-up), look at a tenth of a second.
    ASSERT_GT(w.samples.size(), size_t(w.rate) * 2 / 5) << "the capture is too short";
    size_t from = w.samples.size() / 3, len = size_t(w.rate) / 10;
    double energy = 0;
    int rising = 0;
    size_t firstCross = 0, lastCross = 0;
    for (size_t i = from; i < from + len; ++i) {
        energy += double(w.samples[i]) * w.samples[i];
        if (w.samples[i - 1] < 0 && w.samples[i] >= 0) {
            if (rising == 0) firstCross = i;
            lastCross = i;
            ++rising;
        }
    }
    double rms = std::sqrt(energy / double(len));
    EXPECT_GT(rms, 2000.0) << "the capture is silent";
    ASSERT_GT(rising, 2);
    double period = double(lastCross - firstCross) / double(rising - 1);
    double expected = 50.0 * double(w.rate) / 44100.0;
    EXPECT_NEAR(period, expected, expected * 0.02) << "measured period in output samples";
}

// ---- no usable sound device --------------------------------------------------------
// The helper program dm_sound_child starts the sound where no device opens
// and drives the voices regardless: a backend that does not exist, and ALSA
// on a machine without a sound card (ALSA's library and OpenAL Soft then
// report the failed search on standard error unless told not to). The
// player reads one plain line in Duskmoor.log, and nothing of the libraries
// reaches standard error, unless the player asked OpenAL Soft for its log.
TEST(NoDevice, TheGameRunsOnWithoutSoundAndSaysSoOnce) {
    struct Case {
        const char* drivers;
        bool needsNoCard;   // a real card would open
        const char* level;  // ALSOFT_LOGLEVEL as the player set it, or none
    };
    const Case cases[] = {{"no_such_backend", false, nullptr}, {"alsa", true, nullptr}, {"alsa", true, "3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.drivers) + (c.level ? " with ALSOFT_LOGLEVEL" : ""));
        if (c.needsNoCard && access("/dev/snd", F_OK) == 0) continue;
        TempDir dir("dm_no_sound");
        const std::string err = dir.File("stderr.txt");
        // The player's own environment, without a level of OpenAL Soft's log.
        const std::string cmd = "env -u ALSOFT_LOGLEVEL -u ALSOFT_LOGFILE " +
                                (c.level ? "ALSOFT_LOGLEVEL=" + std::string(c.level) + " " : std::string()) +
                                "ALSOFT_DRIVERS=" + std::string(c.drivers) +
                                " '" + std::string(DM_SOUND_CHILD) +
                                "' --gtest_filter=SoundChild.VoicesArePassedBy 2>'" + err + "'";
        const ProcessResult r = RunProcess(cmd, dir.path, 60);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find("[  PASSED  ] 1 test"), std::string::npos) << r.output;
        std::ifstream ef(err);
        const std::string errText((std::istreambuf_iterator<char>(ef)), std::istreambuf_iterator<char>());
        if (c.level)
            EXPECT_NE(errText.find("ALSA lib "), std::string::npos) << "the libraries' own words: " << errText;
        else
            EXPECT_EQ(errText, "") << "standard error";
        std::ifstream lf(dir.File("Duskmoor.log"));
        const std::string log((std::istreambuf_iterator<char>(lf)), std::istreambuf_iterator<char>());
        const std::string line = "[Zer-I] No sound device was found: the game plays without sound.\n";
        const size_t at = log.find(line);
        EXPECT_NE(at, std::string::npos) << log;
        EXPECT_EQ(log.find(line, at + 1), std::string::npos) << "said once: " << log;
        EXPECT_EQ(log.find("alcOpenDevice"), std::string::npos) << log;
        EXPECT_EQ(log.find("found sound device"), std::string::npos) << log;
    }
}
