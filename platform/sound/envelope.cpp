#include "platform/sound/envelope.h"

#include <AL/al.h>

#include <SDL2/SDL_mutex.h>

#include <algorithm>
#include <cmath>

#include "platform/sound/spu_platform.h"

uint32_t EnvelopeRateTable[160];

namespace {

bool g_rateTableBuilt = false;

// Offsets into the rate table by the top three bits of the counter: the
// hardware slows its exponential fall as the level drops.
constexpr int DecayStepOffset[8] = {-24, -20, -18, -16, -15, -14, -13, -12};

constexpr double STEPS_PER_SECOND = 44100.0;

inline uint32_t Rate(int i) {
    int idx = 32 + std::max(i, 0);
    if (idx > 159) idx = 159;
    return EnvelopeRateTable[idx];
}

void EnsureRateTable() {
    if (!g_rateTableBuilt) ZerI_SPUAL_BuildEnvelopeRateTable();
}

uint64_t CeilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

uint64_t AttackSteps(uint16_t adsr1) {
    int ar = (adsr1 >> 8) & 0x7F;
    // Rates 0x70-0x7F would index past the table's useful range; the
    // hardware treats them as the fastest rate.
    if (ar > 0x6F) ar = 0;
    int x = ar ^ 0x7F;
    if (adsr1 & 0x8000) {
        uint32_t r1 = Rate(x - 16);
        uint32_t q = 0x60000000u / r1;
        uint32_t rem = 0x60000000u % r1;
        int64_t left = int64_t(0x1FFFFFFF) - int64_t(rem);
        if (left < 0) left = 0;
        return q + CeilDiv(uint64_t(left), Rate(x - 24));
    }
    return CeilDiv(2147483647u, Rate(x - 16));
}

// Falling-sustain rule: a voice set to fall away during sustain, with a
// short decay (or a fast one to a high level), falls silent at the end of
// its attack.
bool SustainZeroed(uint16_t adsr1, uint16_t adsr2, float decayTime) {
    int dr = (adsr1 >> 4) & 0xF;
    int sl = adsr1 & 0xF;
    int sr = (adsr2 >> 6) & 0x7F;
    bool falling = (adsr2 & 0x4000) != 0;
    return falling && sr < 0x7E && (decayTime < 2.0f || (dr >= 14 && sl >= 12));
}

// The exponential fall from full level to zero, region by region: within
// one region of the counter's top three bits the step size is constant, so
// the passes of the hardware loop in a region are one division. Returns the
// step count; with sustainOut it also finds the first value whose top
// nibble is at most sl (the sustain point), as the loop does.
uint64_t ExponentialFall(int base, int sl, int32_t* sustainOut, bool* foundOut) {
    int64_t v = 0x7FFFFFFF;
    uint64_t count = 0;
    bool found = false;
    int32_t sustain = 0;
    const int64_t threshold = int64_t(sl + 1) << 27;  // top nibble <= sl
    while (v > 0) {
        int k = int(v >> 28);
        int64_t step = Rate(base + DecayStepOffset[k]);
        int64_t floorK = int64_t(k) << 28;
        // Passes that stay in this region, plus the one that leaves it (for
        // region 0: the passes until the counter reaches zero or below).
        int64_t n = (k > 0) ? (v - floorK) / step + 1 : (v + step - 1) / step;
        if (sustainOut && !found) {
            // First pass j (1..n) whose result lies below the threshold.
            int64_t j = (v >= threshold) ? (v - threshold) / step + 1 : 1;
            if (j <= n) {
                int64_t vj = v - j * step;
                if (vj >= 0) {
                    found = true;
                    sustain = int32_t(vj);
                } else {
                    // Only the last pass can go negative; the hardware
                    // test then looks at the low bits of a negative value.
                    int32_t last = int32_t(v - n * step);
                    if (((last >> 27) & 0xF) <= sl) {
                        found = true;
                        sustain = last;
                    }
                }
            }
        }
        v -= n * step;
        count += uint64_t(n);
    }
    if (sustainOut) *sustainOut = sustain;
    if (foundOut) *foundOut = found;
    return count;
}

EnvelopeTimes ToTimes(const EnvelopeSteps& s) {
    EnvelopeTimes t;
    t.attackTime = float(double(s.attack) / STEPS_PER_SECOND);
    t.decayTime = s.sustainZeroed ? 0.0f : float(double(s.decay) / STEPS_PER_SECOND);
    t.sustainLevel = s.sustainZeroed ? 0.0f : float(double(s.sustainValue) / 2147483647.0);
    t.releaseTime = float(double(s.release) / STEPS_PER_SECOND);
    return t;
}

}  // namespace

void ZerI_SPUAL_BuildEnvelopeRateTable() {
    for (auto& e : EnvelopeRateTable) e = 0;
    uint32_t r = 3, step = 1, n = 0;
    for (int i = 32; i < 160; ++i) {
        if (r < 0x3FFFFFFF) {
            r += step;
            if (++n == 5) {
                n = 1;
                step *= 2;
            }
        }
        r = std::min<uint32_t>(r, 0x3FFFFFFF);
        EnvelopeRateTable[i] = r;
    }
    g_rateTableBuilt = true;
}

EnvelopeSteps ZerI_SPUAL_EnvelopeSteps(uint16_t adsr1, uint16_t adsr2) {
    EnsureRateTable();
    EnvelopeSteps s{};
    s.attack = AttackSteps(adsr1);

    int dr = (adsr1 >> 4) & 0xF;
    int sl = adsr1 & 0xF;
    int32_t sustain = 0;
    bool found = false;
    s.decay = ExponentialFall(4 * (dr ^ 0x1F), sl, &sustain, &found);
    (void)found;  // not found: the value stays 0
    if (sl == 0) sustain = 0x07FFFFFF;
    s.sustainValue = sustain;
    s.sustainZeroed = SustainZeroed(adsr1, adsr2, float(double(s.decay) / STEPS_PER_SECOND));

    int rr = adsr2 & 0x1F;
    if (adsr2 & 0x20) {
        if (rr > 25) rr = 0;
        s.release = ExponentialFall(4 * (rr ^ 0x1F), 0, nullptr, nullptr);
    } else {
        s.release = CeilDiv(2147483647u, Rate(4 * (rr ^ 0x1F) - 12));
    }
    return s;
}

EnvelopeSteps ZerI_SPUAL_SimulateEnvelopeSteps(uint16_t adsr1, uint16_t adsr2) {
    EnsureRateTable();
    EnvelopeSteps s{};
    s.attack = AttackSteps(adsr1);

    int dr = (adsr1 >> 4) & 0xF;
    int sl = adsr1 & 0xF;
    int32_t v = 0x7FFFFFFF;
    uint64_t count = 0;
    int32_t sustain = 0;
    bool found = false;
    do {
        v -= int32_t(Rate(4 * (dr ^ 0x1F) + DecayStepOffset[v >> 28]));
        if (!found && ((v >> 27) & 0xF) <= sl) {
            sustain = v;
            found = true;
        }
        ++count;
    } while (v > 0);
    s.decay = count;
    if (sl == 0) sustain = 0x07FFFFFF;
    s.sustainValue = sustain;
    s.sustainZeroed = SustainZeroed(adsr1, adsr2, float(double(count) / STEPS_PER_SECOND));

    int rr = adsr2 & 0x1F;
    if (adsr2 & 0x20) {
        if (rr > 25) rr = 0;
        v = 0x7FFFFFFF;
        count = 0;
        do {
            v -= int32_t(Rate(4 * (rr ^ 0x1F) + DecayStepOffset[v >> 28]));
            ++count;
        } while (v > 0);
        s.release = count;
    } else {
        s.release = CeilDiv(2147483647u, Rate(4 * (rr ^ 0x1F) - 12));
    }
    return s;
}

EnvelopeTimes ZerI_SPUAL_ComputeEnvelope(uint16_t adsr1, uint16_t adsr2) {
    return ToTimes(ZerI_SPUAL_EnvelopeSteps(adsr1, adsr2));
}

EnvelopeTimes ZerI_SPUAL_SimulateEnvelope(uint16_t adsr1, uint16_t adsr2) {
    return ToTimes(ZerI_SPUAL_SimulateEnvelopeSteps(adsr1, adsr2));
}

void ZerI_SPUAL_UpdateEnvelope(PlatformVoice& voice, float dt) {
    VoiceEnvelope& e = voice.envelope;
    if (voice.source == 0 || e.phase == ENV_PHASE_IDLE) return;
    e.phaseTime += dt;
    float t = e.phaseTime;
    switch (e.phase) {
        case ENV_PHASE_ATTACK:
            if (e.attackTime > 0.0f) {
                e.level = t / e.attackTime;
                if (t < e.attackTime) return;
            }
            e.level = 1.0f;
            e.phase = ENV_PHASE_DECAY;
            e.phaseTime = 0.0f;
            break;
        case ENV_PHASE_DECAY:
            if (e.decayTime <= 0.0f) {
                e.level = e.sustainLevel;
                e.phase = ENV_PHASE_SUSTAIN;
                e.phaseTime = 0.0f;
            } else {
                e.level = 1.0f - (t / e.decayTime) * (1.0f - e.sustainLevel);
                if (t >= e.decayTime) {
                    e.level = e.sustainLevel;
                    e.phase = ENV_PHASE_SUSTAIN;
                    e.phaseTime = 0.0f;
                }
            }
            break;
        case ENV_PHASE_SUSTAIN:
            e.level = e.sustainLevel;
            break;
        case ENV_PHASE_RELEASE:
            if (e.releaseTime > 0.0f) {
                e.level = (1.0f - t / e.releaseTime) * e.sustainLevel;
                if (t < e.releaseTime) return;
            }
            e.level = 0.0f;
            e.phase = ENV_PHASE_IDLE;
            alSourceStop(voice.source);
            break;
        default:
            break;
    }
}

void ZerI_SPUAL_StartEnvelope(PlatformVoice& voice) {
    VoiceEnvelope& e = voice.envelope;
    e.phase = ENV_PHASE_ATTACK;
    e.phaseTime = 0.0f;
    e.level = 0.0f;
    for (int i = 0; i < 20 && e.level < 0.9f; ++i) ZerI_SPUAL_UpdateEnvelope(voice, 0.001f);
}
