// Voice envelopes: the two ADSR registers turned into three durations and a
// sustain level once, and a piecewise-linear level stepped in wall-clock
// time that scales the voice's gain.
#pragma once
#include <cstdint>

struct PlatformVoice;

enum : int32_t {
    ENV_PHASE_IDLE = 0,
    ENV_PHASE_ATTACK = 1,
    ENV_PHASE_DECAY = 2,
    ENV_PHASE_SUSTAIN = 3,
    ENV_PHASE_RELEASE = 4,
};

// Per-voice envelope state (members of PlatformVoice).
struct VoiceEnvelope {
    float attackTime;    // seconds from 0 to 1
    float decayTime;     // seconds of the decay phase
    float sustainLevel;  // 0..1
    float releaseTime;   // seconds of the release phase
    int32_t phase;       // ENV_PHASE_*
    float phaseTime;     // seconds in the current phase
    float level;         // current factor 0..1
};

struct EnvelopeTimes {
    float attackTime;
    float decayTime;
    float sustainLevel;
    float releaseTime;
};

// Step sizes of the hardware envelope counter (entries 32..159 used).
extern uint32_t EnvelopeRateTable[160];
void ZerI_SPUAL_BuildEnvelopeRateTable();

// Durations and sustain level of an ADSR pair, equal to a step-by-step
// simulation of the hardware counter at 44100 steps per second. Builds the
// rate table on first use if start-up has not.
EnvelopeTimes ZerI_SPUAL_ComputeEnvelope(uint16_t adsr1, uint16_t adsr2);
// The step-by-step simulation itself, kept as the reference the closed form
// is checked against (slow: up to ~182 million passes for the slowest
// release).
EnvelopeTimes ZerI_SPUAL_SimulateEnvelope(uint16_t adsr1, uint16_t adsr2);
// The same results as 44100-Hz step counts (tests compare these exactly).
struct EnvelopeSteps {
    uint64_t attack;
    uint64_t decay;
    int32_t sustainValue;  // 0..0x7FFFFFFF; level = value / 0x7FFFFFFF
    bool sustainZeroed;    // the falling-sustain rule cleared decay and sustain
    uint64_t release;
};
EnvelopeSteps ZerI_SPUAL_EnvelopeSteps(uint16_t adsr1, uint16_t adsr2);
EnvelopeSteps ZerI_SPUAL_SimulateEnvelopeSteps(uint16_t adsr1, uint16_t adsr2);

// Advances one voice's envelope by dt seconds; the end of the release stops
// the voice's source. The caller holds SpuMutex.
void ZerI_SPUAL_UpdateEnvelope(PlatformVoice& voice, float dt);
// Key-on start: Attack from level 0, then up to 20 steps of 0.001 s until
// the level reaches 0.9. Caller holds SpuMutex.
void ZerI_SPUAL_StartEnvelope(PlatformVoice& voice);
// The periodic step of the VSync replacement: takes SpuMutex, advances all 24
// voices by dt and sets each playing source's gain to its volume times the
// envelope level. Does nothing before start-up.
void ZerI_SPUAL_StepEnvelopes(float dt);
