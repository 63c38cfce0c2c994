/*
 * Turns 16-bit PCM into 16-byte ADPCM blocks by exhaustive search: EncodeAdpcm has TryBlock
 * simulate the decoder for each filter and shift, then packs the nibbles of the closest result
 * with AdpcmBlock. Every 28-sample block is predicted from the two decoded samples before it, so
 * blocks must be encoded in order with the winner's history carried on. WriteVag only wraps
 * finished blocks in a file header and does not look inside them.
 */
#include "tools/lib/adpcm_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace tools {

namespace {

constexpr double kFilters[5][2] = {
    {0.0, 0.0}, {0.9375, 0.0}, {1.796875, -0.8125}, {1.53125, -0.859375}, {1.90625, -0.9375},
};

void PutBE32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    v[at] = uint8_t(x >> 24);
    v[at + 1] = uint8_t(x >> 16);
    v[at + 2] = uint8_t(x >> 8);
    v[at + 3] = uint8_t(x);
}

struct Trial {
    double error;
    int8_t nibbles[28];
    double h1, h2;
};

// Encodes one block with a given filter and shift, tracking the decoder's
// own (unclamped, double-precision) history.
Trial TryBlock(const int16_t* pcm, int filter, int shift, double h1, double h2) {
    Trial t{};
    // One nibble step is worth 2^(12 - shift): shift 0 gives steps of 4096, so 7 reaches 28672,
    // while shift 12 gives steps of 1 for quiet blocks.
    const double scale = std::ldexp(1.0, 12 - shift);
    const double f1 = kFilters[filter][0], f2 = kFilters[filter][1];
    for (int i = 0; i < 28; ++i) {
        double predicted = f1 * h1 + f2 * h2;
        int d = int(std::lround((pcm[i] - predicted) / scale));
        // A residual too large for the shift saturates here, and the miss shows up in the error,
        // which steers the search to a coarser step.
        d = std::clamp(d, -8, 7);
        double s = d * scale + predicted;
        // The error is judged on the truncated and clamped output, but the history below keeps s
        // itself.
        double out = std::clamp(std::trunc(s), -32768.0, 32767.0);
        t.error += (out - pcm[i]) * (out - pcm[i]);
        t.nibbles[i] = int8_t(d);
        h2 = h1;
        h1 = s;
    }
    t.h1 = h1;
    t.h2 = h2;
    return t;
}

}  // namespace

std::vector<uint8_t> AdpcmBlock(int filter, int shift, uint8_t flags, const int8_t (&nibbles)[28]) {
    std::vector<uint8_t> b(16, 0);
    b[0] = uint8_t(((filter & 0xF) << 4) | (shift & 0xF));
    b[1] = flags;
    for (int i = 0; i < 28; ++i) {
        // The mask turns -1 into 0xF; without it the sign bits of an even sample would fill its
        // neighbour's half of the byte.
        uint8_t n = uint8_t(nibbles[i]) & 0xF;
        // The earlier sample takes the low half: samples 0 and 1 share byte 2, samples 26 and 27
        // share byte 15.
        b[2 + i / 2] |= (i & 1) ? uint8_t(n << 4) : n;
    }
    return b;
}

std::vector<uint8_t> AdpcmBlock(int filter, int shift, uint8_t flags, int8_t allNibbles) {
    int8_t n[28];
    std::fill(std::begin(n), std::end(n), allNibbles);
    return AdpcmBlock(filter, shift, flags, n);
}

std::vector<uint8_t> EncodeAdpcm(const std::vector<int16_t>& pcmIn, int loopStartSample) {
    std::vector<int16_t> pcm = pcmIn;
    // Empty input still yields one silent block, so there is a last block to carry the end flag.
    if (pcm.empty()) pcm.resize(28, 0);
    // Rounds up to whole blocks: 28 samples stay 28, 29 become 56.
    pcm.resize((pcm.size() + 27) / 28 * 28, 0);
    const size_t blocks = pcm.size() / 28;
    std::vector<uint8_t> out;
    out.reserve(blocks * 16);
    double h1 = 0, h2 = 0;
    for (size_t k = 0; k < blocks; ++k) {
        Trial best{};
        best.error = std::numeric_limits<double>::infinity();
        int bestFilter = 0, bestShift = 0;
        for (int f = 0; f < 5; ++f) {
            for (int s = 0; s <= 12; ++s) {
                Trial t = TryBlock(&pcm[k * 28], f, s, h1, h2);
                // Strictly less, so the first of equal trials stays: a silent block gets filter 0,
                // shift 0.
                if (t.error < best.error) {
                    best = t;
                    bestFilter = f;
                    bestShift = s;
                }
            }
        }
        uint8_t flags = 0;
        // The sign is tested before the cast, which would turn -1 into a huge index. Sample 30
        // falls in block 1.
        if (loopStartSample >= 0 && size_t(loopStartSample) / 28 == k) flags |= ADPCM_FLAG_LOOP_START;
        if (k + 1 == blocks) flags |= loopStartSample >= 0 ? (ADPCM_FLAG_END | ADPCM_FLAG_REPEAT) : ADPCM_FLAG_END;
        std::vector<uint8_t> b = AdpcmBlock(bestFilter, bestShift, flags, best.nibbles);
        out.insert(out.end(), b.begin(), b.end());
        h1 = best.h1;
        h2 = best.h2;
    }
    return out;
}

std::vector<uint8_t> WriteVag(const std::vector<uint8_t>& blocks, uint32_t sampleRate, const std::string& name) {
    std::vector<uint8_t> v(48 + blocks.size(), 0);
    std::memcpy(v.data(), "VAGp", 4);
    PutBE32(v, 4, 0x20);
    PutBE32(v, 12, uint32_t(blocks.size()));
    PutBE32(v, 16, sampleRate);
    // A longer name is cut to 16 bytes and then has no zero byte after it; a shorter one is padded
    // by the zero fill.
    std::memcpy(v.data() + 32, name.data(), std::min<size_t>(name.size(), 16));
    if (!blocks.empty()) std::memcpy(v.data() + 48, blocks.data(), blocks.size());
    return v;
}

std::vector<int16_t> SinePcm(double periodSamples, double amplitude, size_t count) {
    std::vector<int16_t> pcm(count);
    // The amplitude must stay within 32767 for the rounded value to fit a sample.
    for (size_t i = 0; i < count; ++i)
        pcm[i] = int16_t(std::lround(amplitude * std::sin(2.0 * M_PI * double(i) / periodSamples)));
    return pcm;
}

}  // namespace tools
