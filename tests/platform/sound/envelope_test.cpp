// Envelope times from the ADSR registers (worked examples, and the closed
// form against the step-by-step hardware simulation over every field's
// range) and the stepping of the level through the phases.
#include <gtest/gtest.h>

#include "platform/sound/envelope.h"
#include "platform/sound/spu_platform.h"

namespace {

struct Example {
    uint16_t adsr1, adsr2;
    uint64_t attack, decay;
    double sustain;
    uint64_t release;
    bool zeroed;
};

}  // namespace

TEST(EnvelopeRates, TableIsBuiltAsTheHardwareCounts) {
    ZerI_SPUAL_BuildEnvelopeRateTable();
    for (int i = 0; i < 32; ++i) EXPECT_EQ(EnvelopeRateTable[i], 0u);
    const uint32_t first[] = {4, 5, 6, 7, 8, 10, 12, 14, 16, 20, 24, 28, 32};
    for (int i = 0; i < 13; ++i) EXPECT_EQ(EnvelopeRateTable[32 + i], first[i]);
    EXPECT_EQ(EnvelopeRateTable[143], 939524096u);
    for (int i = 144; i < 160; ++i) EXPECT_EQ(EnvelopeRateTable[i], 0x3FFFFFFFu);
}

TEST(EnvelopeTimes, WorkedExamples) {
    const Example cases[] = {
        {0x0000, 0x0000, 3, 4, double(0x07FFFFFF) / 0x7FFFFFFF, 3, false},
        {0x80FF, 0x5FC0, 1, 178117, 0.99998474, 3, false},
        {0x8F8A, 0x5FC4, 56, 1391, 0.68701172, 32, false},
        {0x80F8, 0xC0A5, 1, 178117, 0.56249428, 173, false},  // falling sustain, but decay above 2 s
        {0x80D8, 0xC0A5, 1, 0, 0.0, 173, true},               // decay about 1.01 s: silent sustain
        {0x80FC, 0xC0A5, 1, 0, 0.0, 173, true},               // dr 15 and sl 12
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.adsr1 << "/" << c.adsr2);
        EnvelopeSteps s = ZerI_SPUAL_EnvelopeSteps(c.adsr1, c.adsr2);
        EnvelopeTimes t = ZerI_SPUAL_ComputeEnvelope(c.adsr1, c.adsr2);
        EXPECT_EQ(s.attack, c.attack);
        EXPECT_EQ(s.release, c.release);
        EXPECT_EQ(s.sustainZeroed, c.zeroed);
        EXPECT_FLOAT_EQ(t.attackTime, float(double(c.attack) / 44100.0));
        EXPECT_FLOAT_EQ(t.releaseTime, float(double(c.release) / 44100.0));
        if (!c.zeroed) {
            EXPECT_EQ(s.decay, c.decay);
        }
        EXPECT_FLOAT_EQ(t.decayTime, float(double(c.decay) / 44100.0));
        EXPECT_NEAR(t.sustainLevel, c.sustain, 1e-7);
    }
    // The "slow" ends of the ranges that count as the fastest rate.
    auto fastAttack = ZerI_SPUAL_EnvelopeSteps(0x0000, 0), a70 = ZerI_SPUAL_EnvelopeSteps(0x7000, 0);
    EXPECT_EQ(a70.attack, fastAttack.attack);
    EXPECT_EQ(ZerI_SPUAL_EnvelopeSteps(0x8000, 0).attack, ZerI_SPUAL_EnvelopeSteps(0xF000, 0).attack);
    EXPECT_EQ(ZerI_SPUAL_EnvelopeSteps(0, 0x20 | 31).release, ZerI_SPUAL_EnvelopeSteps(0, 0x20).release);
    EXPECT_EQ(ZerI_SPUAL_EnvelopeSteps(0, 31).release, 536870912u);
}

// The closed form must give the simulation's exact step counts and sustain
// value for every value of every field. Attack depends on ADSR1's top byte,
// decay and sustain on its low byte (and, for the falling-sustain rule, on
// ADSR2's direction and rate), release on ADSR2's low six bits.
TEST(EnvelopeTimes, ClosedFormEqualsSimulationOverEveryRange) {
    auto same = [](uint16_t a1, uint16_t a2) {
        EnvelopeSteps c = ZerI_SPUAL_EnvelopeSteps(a1, a2);
        EnvelopeSteps s = ZerI_SPUAL_SimulateEnvelopeSteps(a1, a2);
        EXPECT_EQ(c.attack, s.attack) << std::hex << a1 << "/" << a2;
        EXPECT_EQ(c.decay, s.decay) << std::hex << a1 << "/" << a2;
        EXPECT_EQ(c.sustainValue, s.sustainValue) << std::hex << a1 << "/" << a2;
        EXPECT_EQ(c.sustainZeroed, s.sustainZeroed) << std::hex << a1 << "/" << a2;
        EXPECT_EQ(c.release, s.release) << std::hex << a1 << "/" << a2;
        EnvelopeTimes tc = ZerI_SPUAL_ComputeEnvelope(a1, a2), ts = ZerI_SPUAL_SimulateEnvelope(a1, a2);
        EXPECT_EQ(tc.attackTime, ts.attackTime);
        EXPECT_EQ(tc.decayTime, ts.decayTime);
        EXPECT_EQ(tc.sustainLevel, ts.sustainLevel);
        EXPECT_EQ(tc.releaseTime, ts.releaseTime);
    };
    // Every decay rate and sustain level, with a rising and with falling
    // sustains of every sustain rate class around the 126 limit.
    for (int low = 0; low < 256; ++low)
        for (uint16_t a2 : {0x0000, 0x4000 | (125 << 6), 0xC000 | (126 << 6)})
            same(uint16_t(0x8000 | low), a2);
    // Every attack rate in both modes (the decay fixed and short).
    for (int top = 0; top < 256; ++top) same(uint16_t(top << 8 | 0x0F), 0);
    // Every release rate in both modes, the slowest exponential ones
    // included (rate 25: about 182 million passes of the simulation).
    for (int rr = 0; rr < 64; ++rr) same(0x00FF, uint16_t(rr));
}

// ---- stepping ---------------------------------------------------------------
namespace {
PlatformVoice VoiceWith(float attack, float decay, float sustain, float release) {
    PlatformVoice v{};
    v.source = 0xFFFF;  // a name no OpenAL source has: stepping only
    v.envelope.attackTime = attack;
    v.envelope.decayTime = decay;
    v.envelope.sustainLevel = sustain;
    v.envelope.releaseTime = release;
    return v;
}
}  // namespace

TEST(EnvelopeStep, KeyOnPreStepsAndPhases) {
    // An attack below 1 ms ends with the first pre-step: full gain at once.
    PlatformVoice fast = VoiceWith(1.0f / 44100, 0.5f, 0.5f, 0.1f);
    ZerI_SPUAL_StartEnvelope(fast);
    EXPECT_EQ(fast.envelope.level, 1.0f);
    EXPECT_EQ(fast.envelope.phase, ENV_PHASE_DECAY);

    // A 0.5 s attack: 20 pre-steps of 1 ms reach 0.04.
    PlatformVoice slow = VoiceWith(0.5f, 0.5f, 0.5f, 0.1f);
    ZerI_SPUAL_StartEnvelope(slow);
    EXPECT_NEAR(slow.envelope.level, 0.04f, 1e-5);
    EXPECT_EQ(slow.envelope.phase, ENV_PHASE_ATTACK);

    // Decay: linear from 1 toward the sustain level, one boundary per call.
    PlatformVoice v = VoiceWith(0.0f, 0.1f, 0.5f, 0.2f);
    v.envelope.phase = ENV_PHASE_ATTACK;
    ZerI_SPUAL_UpdateEnvelope(v, 0.02f);
    EXPECT_EQ(v.envelope.phase, ENV_PHASE_DECAY);
    EXPECT_EQ(v.envelope.level, 1.0f);
    EXPECT_EQ(v.envelope.phaseTime, 0.0f) << "the time past the boundary is dropped";
    ZerI_SPUAL_UpdateEnvelope(v, 0.05f);
    EXPECT_NEAR(v.envelope.level, 0.75f, 1e-6);
    ZerI_SPUAL_UpdateEnvelope(v, 0.05f);
    EXPECT_EQ(v.envelope.phase, ENV_PHASE_SUSTAIN);
    EXPECT_EQ(v.envelope.level, 0.5f);
    ZerI_SPUAL_UpdateEnvelope(v, 10.0f);
    EXPECT_EQ(v.envelope.phase, ENV_PHASE_SUSTAIN);
    EXPECT_EQ(v.envelope.level, 0.5f);
    // Release falls from the sustain level.
    v.envelope.phase = ENV_PHASE_RELEASE;
    v.envelope.phaseTime = 0;
    ZerI_SPUAL_UpdateEnvelope(v, 0.1f);
    EXPECT_NEAR(v.envelope.level, 0.25f, 1e-6);

    // Idle, or no source: nothing moves.
    PlatformVoice idle = VoiceWith(0.1f, 0.1f, 0.5f, 0.1f);
    ZerI_SPUAL_UpdateEnvelope(idle, 0.02f);
    EXPECT_EQ(idle.envelope.phase, ENV_PHASE_IDLE);
    EXPECT_EQ(idle.envelope.phaseTime, 0.0f);
    PlatformVoice none = VoiceWith(0.1f, 0.1f, 0.5f, 0.1f);
    none.source = 0;
    none.envelope.phase = ENV_PHASE_ATTACK;
    ZerI_SPUAL_UpdateEnvelope(none, 0.02f);
    EXPECT_EQ(none.envelope.phaseTime, 0.0f);
    EXPECT_EQ(none.envelope.level, 0.0f);
}

TEST(EnvelopeStep, ZeroedSustainFallsSilentAfterTheAttack) {
    EnvelopeTimes t = ZerI_SPUAL_ComputeEnvelope(0x80D8, 0xC0A5);
    PlatformVoice v = VoiceWith(t.attackTime, t.decayTime, t.sustainLevel, t.releaseTime);
    ZerI_SPUAL_StartEnvelope(v);
    EXPECT_EQ(v.envelope.level, 1.0f);
    ZerI_SPUAL_UpdateEnvelope(v, 0.02f);
    EXPECT_EQ(v.envelope.phase, ENV_PHASE_SUSTAIN);
    EXPECT_EQ(v.envelope.level, 0.0f);
}
