// Sound-processor speed: ADPCM decode as a multiple of real time, and the
// envelope set-up a key-on costs (register conversion plus the pre-steps).
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/sound/envelope.h"
#include "platform/sound/spu_platform.h"
#include "tools/lib/adpcm_writer.h"

namespace {

void BM_AdpcmDecode(benchmark::State& state) {
    // Ten seconds of encoded music-like sound, decoded from sound memory.
    auto pcm = tools::SinePcm(73.0, 9000.0, 441000);
    auto second = tools::SinePcm(31.0, 4000.0, pcm.size());
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(pcm[i] + second[i]);
    auto blocks = tools::EncodeAdpcm(pcm);
    blocks.resize(std::min<size_t>(blocks.size(), SPU_REALMEMSIZE - 0x1010));
    std::copy(blocks.begin(), blocks.end(), SpuRAM + 0x1010);
    int samples = 0;
    for (auto _ : state) {
        int ls, ll;
        samples = ZerI_SPUAL_DecodeADPCM(SpuRAM + 0x1010, int(blocks.size()), &ls, &ll);
        benchmark::DoNotOptimize(DecodeBuffer[samples - 1]);
    }
    // Seconds of 44100-Hz sound decoded per second: the real-time multiple.
    state.counters["x_realtime"] =
        benchmark::Counter(double(samples) / 44100.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AdpcmDecode);

void KeyOnEnvelope(benchmark::State& state, uint16_t adsr1, uint16_t adsr2) {
    ZerI_SPUAL_BuildEnvelopeRateTable();
    PlatformVoice voice{};
    voice.source = 0xFFFF;  // stepping only, no OpenAL call
    for (auto _ : state) {
        EnvelopeTimes t = ZerI_SPUAL_ComputeEnvelope(adsr1, adsr2);
        voice.envelope.attackTime = t.attackTime;
        voice.envelope.decayTime = t.decayTime;
        voice.envelope.sustainLevel = t.sustainLevel;
        voice.envelope.releaseTime = t.releaseTime;
        ZerI_SPUAL_StartEnvelope(voice);
        benchmark::DoNotOptimize(voice.envelope.level);
    }
}

// The slowest pair: the longest decay (rate 15) and the slowest exponential
// release (rate 25, about 182 million steps of the hardware counter), with a
// slow attack so that all 20 pre-steps run.
void BM_EnvelopeKeyOnWorst(benchmark::State& state) { KeyOnEnvelope(state, 0x7FFF, 0x0039); }
BENCHMARK(BM_EnvelopeKeyOnWorst);

void BM_EnvelopeKeyOnTypical(benchmark::State& state) { KeyOnEnvelope(state, 0x8F8A, 0x5FC4); }
BENCHMARK(BM_EnvelopeKeyOnTypical);

// Every ADSR1 value with the slowest release: the worst case over all pairs.
void BM_EnvelopeAllAdsr1(benchmark::State& state) {
    ZerI_SPUAL_BuildEnvelopeRateTable();
    for (auto _ : state) {
        float sum = 0;
        for (uint32_t a1 = 0; a1 < 0x10000; ++a1) sum += ZerI_SPUAL_ComputeEnvelope(uint16_t(a1), 0x0039).decayTime;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 0x10000);
}
BENCHMARK(BM_EnvelopeAllAdsr1);

// The step-by-step simulation of the same worst pair, for comparison.
void BM_EnvelopeSimulationWorst(benchmark::State& state) {
    ZerI_SPUAL_BuildEnvelopeRateTable();
    for (auto _ : state) benchmark::DoNotOptimize(ZerI_SPUAL_SimulateEnvelope(0x7FFF, 0x0039));
}
BENCHMARK(BM_EnvelopeSimulationWorst)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
