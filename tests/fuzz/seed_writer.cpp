// Writes a fuzz target's seeds (its DM_FuzzSeeds) into the folder given on
// the command line, one file each, as the corpus libFuzzer starts from.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

std::vector<std::vector<uint8_t>> DM_FuzzSeeds();

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const auto seeds = DM_FuzzSeeds();
    for (size_t i = 0; i < seeds.size(); ++i) {
        const std::string path = std::string(argv[1]) + "/seed_" + std::to_string(i);
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return 1;
        const bool ok = std::fwrite(seeds[i].data(), 1, seeds[i].size(), f) == seeds[i].size();
        if (std::fclose(f) != 0 || !ok) return 1;
    }
    return 0;
}
