// The sound tests' child program: each test here runs alone, started by a
// test of test_platform_sound with its own environment (the wave writer, a
// missing backend), and is never run by ctest itself.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/sound/envelope.h"
#include "platform/sound/spu_platform.h"
#include "platform/system/zeri_log.h"
#include "tests/support/wave_capture.h"
#include "tools/lib/adpcm_writer.h"

namespace {

constexpr uint32_t SAMPLE_ADDR = 0x1010;

// For WaveCapture.KeyedVoiceSoundsAtItsPitch: a looping sine on voice 5, an
// octave up, into the wave writer the parent set up.
TEST(SoundChild, PlayLoopingSine) {
    ASSERT_EQ(ZerI_SPUAL_InitSound(), 1);
    auto blocks = tools::EncodeAdpcm(tools::SinePcm(100.0, 12000.0, 2800), 0);
    Spu_SetTransferAddress(SAMPLE_ADDR);
    SpuWrite(blocks.data(), uint32_t(blocks.size()));
    VoiceAttr a{};
    a.voiceMask = 1u << 5;
    a.attrMask = 0xFF93;
    a.volumeLeft = a.volumeRight = 0x3FFF;
    a.pitch = 0x2000;  // one octave up: a period of 50 output samples
    a.startAddress = SAMPLE_ADDR;
    a.adsr1 = 0x00FF;
    a.adsr2 = 0x0000;
    ZerI_SPUAL_SetVoiceAttr(a);
    ZerI_SPUAL_SetMaxLength(5, int32_t(blocks.size()));
    ZerI_SPUAL_SetKey(1, 1u << 5);
    // The writer mixes in real time; well over the 0.4 s the parent needs.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    CloseOpenAlDevice();
}

// For NoDevice.TheGameRunsOnWithoutSound, run in a folder of its own with
// backends that open no device: the player is told once, in the log, and
// the voices are passed by.
TEST(SoundChild, VoicesArePassedBy) {
    ASSERT_TRUE(ZerI_Log_Initialise("Duskmoor"));
    testing::internal::CaptureStdout();
    const int up = ZerI_SPUAL_InitSound();
    // The sound library's start-up runs again (the game's sound start-up
    // after the console's): nothing more is said.
    const int again = ZerI_SPUAL_InitSound();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(up, 0);
    EXPECT_EQ(again, 0);
    EXPECT_EQ(out, "[Zer-I] No sound device was found: the game plays without sound.\n");
    EXPECT_EQ(SpuReady, 1u);
    for (const PlatformVoice& v : PlatformVoices) EXPECT_EQ(v.source, 0u);
    VoiceAttr a{};
    a.voiceMask = 0xFFFFFF;
    a.attrMask = 0xFF93;
    a.pitch = 0x1000;
    a.startAddress = 0x1010;
    ZerI_SPUAL_SetVoiceAttr(a);
    ZerI_SPUAL_SetKey(1, 0xFFFFFF);
    ZerI_SPUAL_StepEnvelopes(0.02f);
    ZerI_SPUAL_SetKey(0, 0xFFFFFF);
    EXPECT_EQ(ZerI_SPUAL_SetReverb(1), 0u);
    EXPECT_EQ(ZerI_SPUAL_PlayingMask(), 0u);
    EXPECT_EQ(PlatformVoices[0].envelope.phase, ENV_PHASE_IDLE);
    EXPECT_EQ(PlatformVoices[0].attributes.pitch, 0) << "a voice without a source is passed by";
    // Sound memory still takes writes.
    Spu_SetTransferAddress(0x1000);
    uint8_t b = 0x42;
    SpuWrite(&b, 1);
    EXPECT_EQ(SpuRAM[0x1000], 0x42);
    ZerI_Log_Close();
}

}  // namespace
