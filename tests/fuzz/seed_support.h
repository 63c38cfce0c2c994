// The seed makers' one helper: writes a seed file into the corpus folder
// named on the command line.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace fuzz {

inline bool WriteSeed(const char* folder, const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = std::string(folder) + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

inline std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

inline void AppendWord(std::vector<uint8_t>& out, uint32_t w) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(w >> (8 * i)));
}

}  // namespace fuzz

// A seed maker's main: takes the folder from the command line and runs the
// body, in which seed(name, bytes) writes one seed file.
#define DM_SEED_MAIN(...)                                                      \
    int main(int argc, char** argv) {                                           \
        if (argc < 2) {                                                         \
            std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);       \
            return 2;                                                           \
        }                                                                       \
        const char* folder = argv[1];                                           \
        bool ok = true;                                                         \
        auto seed = [&](const std::string& name, const std::vector<uint8_t>& b) { \
            ok = fuzz::WriteSeed(folder, name, b) && ok;                        \
        };                                                                      \
        __VA_ARGS__;                                                            \
        return ok ? 0 : 1;                                                      \
    }
