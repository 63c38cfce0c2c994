// Runs a fuzz target without libFuzzer: every seed of DM_FuzzSeeds, then a
// fixed series of mutations of them (byte and word overwrites, cuts,
// splices), the same on every run.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Set-up once per process, as libFuzzer runs it, for the targets that have it.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));
std::vector<std::vector<uint8_t>> DM_FuzzSeeds();
// A target whose inputs each run long (a whole instruction bound, seconds of
// music) sets a smaller number of mutations for this run.
extern "C" const long DM_FuzzRounds __attribute__((weak));

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    const long rounds = argc > 1 ? std::atol(argv[1]) : &DM_FuzzRounds ? DM_FuzzRounds : 20000;
    const auto seeds = DM_FuzzSeeds();
    for (const auto& s : seeds) LLVMFuzzerTestOneInput(s.data(), s.size());
    uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (long r = 0; r < rounds && !seeds.empty(); ++r) {
        std::vector<uint8_t> d = seeds[next() % seeds.size()];
        const int edits = 1 + int(next() % 8);
        for (int e = 0; e < edits && !d.empty(); ++e) {
            const size_t at = next() % d.size();
            switch (next() % 5) {
            case 0: d[at] = uint8_t(next()); break;
            case 1:
                for (size_t i = 0; i < 4 && at + i < d.size(); ++i) d[at + i] = uint8_t(next() >> (8 * i));
                break;
            case 2:
                for (size_t i = 0; i < 4 && at + i < d.size(); ++i) d[at + i] = 0xFF;
                break;
            case 3: d.resize(at); break;
            default: {
                const auto& o = seeds[next() % seeds.size()];
                if (!o.empty()) d.insert(d.begin() + long(at), o.begin(), o.begin() + long(next() % o.size()));
            }
            }
        }
        LLVMFuzzerTestOneInput(d.data(), d.size());
    }
    std::printf("%zu seeds and %ld mutations run\n", seeds.size(), rounds);
    return 0;
}
