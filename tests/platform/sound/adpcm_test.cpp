// The ADPCM decoder: hand-computed blocks for every filter and the shift
// rules, the loop and end flags, the bounds of sound memory and of the
// decode buffer, and a sample-for-sample cross-check with ffmpeg's decoder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/sound/spu_platform.h"
#include "tools/lib/adpcm_writer.h"

namespace {

std::vector<int16_t> Decode(const std::vector<uint8_t>& data, int* loopStart = nullptr, int* loopLength = nullptr) {
    std::vector<int16_t> out(data.size() / 16 * 28 + 28);
    int ls = -1, ll = -1;
    int n = ZerI_SPUAL_DecodeADPCMInto(data.data(), int(data.size()), out.data(), int(out.size()), &ls, &ll);
    out.resize(size_t(n));
    if (loopStart) *loopStart = ls;
    if (loopLength) *loopLength = ll;
    return out;
}

std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> v;
    for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
}

int8_t Impulse[28] = {1};  // 1 then zeros

struct FilterCase {
    int filter;
    int shift;
    std::vector<int> expected;  // the first samples
};

}  // namespace

TEST(Adpcm, EveryFilterFromAnImpulse) {
    // Worked by hand from the predictor pairs: s = x + f1 h1 + f2 h2.
    const FilterCase cases[] = {
        {0, 0, {4096, 0, 0, 0}},
        {1, 0, {4096, 3840, 3600, 3375}},
        {2, 0, {4096, 7360, 9897, 11803}},  // 1.796875 x 9897 - 0.8125 x 7360 = 17783.67 - 5980
        {3, 0, {4096, 6272, 6084, 3926}},   // 1.53125 x 6084 - 0.859375 x 6272 = 9316.1 - 5390
        {4, 0, {4096, 7808, 11044, 13732}}, // 1.90625 x 11044 - 0.9375 x 7808 = 21052.6 - 7320
        {7, 0, {4096, 0, 0, 0}},            // filter indices 5-15 act as filter 0
        {15, 0, {4096, 0, 0, 0}},
        {1, 12, {1, 0, 0, 0}},              // 0.9375 truncates to 0
    };
    for (const auto& c : cases) {
        auto pcm = Decode(tools::AdpcmBlock(c.filter, c.shift, 0, Impulse));
        ASSERT_EQ(pcm.size(), 28u);
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(pcm[i], c.expected[i]) << "filter " << c.filter << " sample " << i;
    }
}

TEST(Adpcm, ShiftsAndClamping) {
    int8_t n[28] = {7, -8, 1, -1, 3, -3, 0};
    struct Case {
        int shift;
        std::vector<int> expected;
    } cases[] = {
        {12, {7, -8, 1, -1, 3, -3, 0}},
        {0, {28672, -32768, 4096, -4096, 12288, -12288, 0}},
        {4, {7 * 256, -8 * 256, 256, -256, 768, -768, 0}},
        {13, {3, -4, 0, 0, 1, -1, 0}},  // d / 2, truncated toward zero
        {15, {0, -1, 0, 0, 0, 0, 0}},   // d / 8
    };
    for (const auto& c : cases) {
        auto pcm = Decode(tools::AdpcmBlock(0, c.shift, 0, n));
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(pcm[i], c.expected[i]) << "shift " << c.shift << " sample " << i;
    }
    // Filter 4 drives the sum far past 16 bits: the output clamps at both
    // ends while the history keeps the unclamped value.
    int8_t up[28] = {7, 7, 7};
    auto high = Decode(tools::AdpcmBlock(4, 0, 0, up));
    EXPECT_EQ(high[1], 32767);
    EXPECT_EQ(high[2], 32767);
    int8_t down[28] = {-8, -8, -8};
    auto low = Decode(tools::AdpcmBlock(4, 0, 0, down));
    EXPECT_EQ(low[1], -32768);
    // Unclamped history: h = -32768, -32768 - 62464 = -95232; the third
    // sample is -32768 + 1.90625 x -95232 + 0.9375 x 32768 = -183616 -> clamp.
    EXPECT_EQ(low[2], -32768);
    // The sample that follows a run of clamped ones shows the history was
    // not clamped: with clamping it would come back toward zero at once.
    int8_t kick[28] = {7, 7, 0, 0, 0, 0, 0, 0};
    auto ring = Decode(tools::AdpcmBlock(4, 0, 0, kick));
    EXPECT_EQ(ring[4], 32767);
}

TEST(Adpcm, LoopAndEndFlags) {
    using namespace tools;
    auto plain = AdpcmBlock(0, 12, 0, int8_t(1));
    auto loopStart = AdpcmBlock(0, 12, ADPCM_FLAG_LOOP_START, int8_t(2));
    auto endRepeat = AdpcmBlock(0, 12, ADPCM_FLAG_END | ADPCM_FLAG_REPEAT, int8_t(3));
    auto endOnly = AdpcmBlock(0, 12, ADPCM_FLAG_END, int8_t(4));

    int ls, ll;
    auto pcm = Decode(Cat({plain, loopStart, endRepeat, plain}), &ls, &ll);
    EXPECT_EQ(pcm.size(), 84u);  // the block after the end is not decoded
    EXPECT_EQ(ls, 28);
    EXPECT_EQ(ll, 56);
    EXPECT_EQ(pcm[27], 1);
    EXPECT_EQ(pcm[28], 2);
    EXPECT_EQ(pcm[83], 3);

    pcm = Decode(Cat({endOnly, plain}), &ls, &ll);
    EXPECT_EQ(pcm.size(), 28u);
    EXPECT_EQ(ls, -1) << "an end without repeat leaves the loop outputs alone";
    EXPECT_EQ(ll, -1);

    // Repeat without a loop-start flag loops the whole sample.
    pcm = Decode(Cat({plain, plain, endRepeat}), &ls, &ll);
    EXPECT_EQ(ls, 0);
    EXPECT_EQ(ll, 84);

    // No end flag: decodes to the last whole block within the length.
    auto two = Cat({plain, plain});
    std::vector<int16_t> out(100);
    EXPECT_EQ(ZerI_SPUAL_DecodeADPCMInto(two.data(), 31, out.data(), 100, &ls, &ll), 28);
    EXPECT_EQ(ZerI_SPUAL_DecodeADPCMInto(two.data(), 15, out.data(), 100, &ls, &ll), 0);
    EXPECT_EQ(ZerI_SPUAL_DecodeADPCMInto(two.data(), 0, out.data(), 100, &ls, &ll), 0);
}

TEST(Adpcm, DecodeIsBoundedBySoundMemoryAndBuffer) {
    std::memset(SpuRAM, 0, sizeof SpuRAM);
    int ls = -1, ll = -1;
    // All of sound memory without an end flag: 32768 blocks would be
    // 917504 samples; the decode stops at the last block that fits.
    int n = ZerI_SPUAL_DecodeADPCM(SpuRAM, int(SPU_REALMEMSIZE), &ls, &ll);
    EXPECT_EQ(n, int(SPU_DECODE_BUFFER_SAMPLES / 28 * 28));
    EXPECT_EQ(n, 18724 * 28);
    // A length that runs past the end is cut there, with the warning.
    testing::internal::CaptureStdout();
    n = ZerI_SPUAL_DecodeADPCM(SpuRAM + SPU_REALMEMSIZE - 16, 0x100, &ls, &ll);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(n, 28);
    EXPECT_NE(out.find("SPU WARNING"), std::string::npos) << out;
    // A pointer outside sound memory decodes nothing.
    EXPECT_EQ(ZerI_SPUAL_DecodeADPCM(SpuRAM + SPU_REALMEMSIZE, 32, &ls, &ll), 0);
    EXPECT_EQ(ZerI_SPUAL_DecodeADPCM(reinterpret_cast<const uint8_t*>(DecodeBuffer), 32, &ls, &ll), 0);
}

TEST(Adpcm, EncoderRoundTripsASine) {
    auto pcm = tools::SinePcm(100.0, 12000.0, 2800);
    auto blocks = tools::EncodeAdpcm(pcm, 0);
    auto back = Decode(blocks);
    ASSERT_EQ(back.size(), pcm.size());
    double err = 0, sig = 0;
    for (size_t i = 0; i < pcm.size(); ++i) {
        err += double(back[i] - pcm[i]) * (back[i] - pcm[i]);
        sig += double(pcm[i]) * pcm[i];
    }
    EXPECT_GT(10 * std::log10(sig / err), 30.0) << "signal-to-noise of the encoded sine";
}

// ---- ffmpeg's decoder as an outside oracle ---------------------------------
//
// ffmpeg ("adpcm_psx" behind the "vag" demuxer) and this decoder agree
// exactly where no prediction is involved: filter 0 with shifts 0-12. With
// filters 1-4 they differ by design: ffmpeg keeps an integer history and
// divides the predictor sum (coefficients in 64ths) by 64 with truncation at
// every sample, where this decoder keeps the unclamped history in double
// precision and truncates only the output. The per-sample difference is
// below 1 before it goes through the filter again, so the gap is bounded by
// the sum of the magnitudes of the filter's impulse response (plus 1 for
// the output truncation). ffmpeg also differs where this data avoids it:
// it refuses filters 5-15 (we decode them as filter 0), outputs silence for
// a block whose flags are 7, ignores the end flag, and rounds shifts 13-15
// down to integers.
namespace {

std::string TempName(const std::string& tag) {
    return testing::TempDir() + "/dm_adpcm_" + tag + "_" + std::to_string(::getpid());
}

std::vector<int16_t> FfmpegDecode(const std::vector<uint8_t>& blocks) {
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) {
        ADD_FAILURE() << "ffmpeg is not installed: the ADPCM cross-check needs it (apt-get install ffmpeg)";
        return {};
    }
    std::string in = TempName("in") + ".vag", out = TempName("out") + ".raw";
    auto vag = tools::WriteVag(blocks, 44100, "dmtest");
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(vag.data()), std::streamsize(vag.size()));
    std::string cmd = "ffmpeg -nostdin -v error -y -f vag -i '" + in + "' -f s16le -acodec pcm_s16le '" + out + "'";
    int rc = std::system(cmd.c_str());
    EXPECT_EQ(rc, 0) << cmd;
    std::ifstream f(out, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::remove(in.c_str());
    std::remove(out.c_str());
    std::vector<int16_t> pcm(bytes.size() / 2);
    std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
    return pcm;
}

double ImpulseResponseL1(int filter) {
    double f1 = AdpcmFilterTable[filter][0], f2 = AdpcmFilterTable[filter][1];
    double h1 = 0, h2 = 0, sum = 0;
    for (int i = 0; i < 100000; ++i) {
        double h = (i == 0 ? 1.0 : 0.0) + f1 * h1 + f2 * h2;
        sum += std::fabs(h);
        h2 = h1;
        h1 = h;
    }
    return sum;
}

std::vector<uint8_t> RandomBlocks(std::mt19937& rng, int blocks, int maxFilter) {
    std::vector<uint8_t> data;
    for (int b = 0; b < blocks; ++b) {
        int8_t n[28];
        for (auto& x : n) x = int8_t(int(rng() % 16) - 8);
        auto blk = tools::AdpcmBlock(int(rng() % uint32_t(maxFilter + 1)), int(rng() % 13), 0, n);
        data.insert(data.end(), blk.begin(), blk.end());
    }
    return data;
}

}  // namespace

TEST(AdpcmFfmpeg, FilterZeroMatchesExactly) {
    std::mt19937 rng(1234);
    auto data = RandomBlocks(rng, 200, 0);
    auto ours = Decode(data);
    auto theirs = FfmpegDecode(data);
    ASSERT_EQ(theirs.size(), ours.size());
    for (size_t i = 0; i < ours.size(); ++i) ASSERT_EQ(ours[i], theirs[i]) << "sample " << i;
}

TEST(AdpcmFfmpeg, PredictedBlocksAgreeWithinTheTruncationBound) {
    std::mt19937 rng(99);
    for (int filter = 1; filter <= 4; ++filter) {
        // One filter throughout, so the bound of that filter holds.
        std::vector<uint8_t> data;
        for (int b = 0; b < 120; ++b) {
            int8_t n[28];
            for (auto& x : n) x = int8_t(int(rng() % 7) - 3);
            auto blk = tools::AdpcmBlock(filter, 4 + int(rng() % 9), 0, n);
            data.insert(data.end(), blk.begin(), blk.end());
        }
        auto ours = Decode(data);
        auto theirs = FfmpegDecode(data);
        ASSERT_EQ(theirs.size(), ours.size());
        const double bound = ImpulseResponseL1(filter) + 1.0;
        int worst = 0;
        for (size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::abs(ours[i] - theirs[i]));
        EXPECT_LE(worst, bound) << "filter " << filter;
    }
    // Encoded music-like data (filters chosen per block by the encoder).
    std::vector<int16_t> pcm = tools::SinePcm(73.0, 9000.0, 28 * 150);
    auto sine2 = tools::SinePcm(31.0, 4000.0, pcm.size());
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(pcm[i] + sine2[i]);
    auto data = tools::EncodeAdpcm(pcm);
    data[data.size() - 15] = 0;  // no end flag: ffmpeg ignores it anyway
    auto ours = Decode(data);
    auto theirs = FfmpegDecode(data);
    ASSERT_EQ(theirs.size(), ours.size());
    double bound = 0;
    for (int f = 1; f <= 4; ++f) bound = std::max(bound, ImpulseResponseL1(f) + 1.0);
    for (size_t i = 0; i < ours.size(); ++i) ASSERT_LE(std::abs(ours[i] - theirs[i]), bound) << "sample " << i;
}
