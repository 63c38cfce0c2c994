// The game's chained file layout: sections of [u32 byte length][data], one
// after the other, each found from the length word of the one before. The
// game database, the map tile file and the map contents file are such
// chains.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tools {

// Appends one section. The data is padded with zeros to whole words (the
// game copies a section as length / 4 words), and the length word gives the
// padded size.
inline void AppendSection(std::vector<uint8_t>& file, const std::vector<uint8_t>& data) {
    const uint32_t len = uint32_t((data.size() + 3) & ~size_t(3));
    for (int b = 0; b < 4; ++b) file.push_back(uint8_t(len >> (8 * b)));
    file.insert(file.end(), data.begin(), data.end());
    file.resize(file.size() + (len - data.size()), 0);
}

inline std::vector<uint8_t> BuildSectionChain(const std::vector<std::vector<uint8_t>>& sections) {
    std::vector<uint8_t> file;
    for (const auto& s : sections) AppendSection(file, s);
    return file;
}

}  // namespace tools
