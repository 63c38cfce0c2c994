// For the fuzz targets: a patterned console RAM put back before each input,
// and the check that a run wrote nothing outside the areas it may write.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "core/console_ram.h"

struct RamGuard {
    std::vector<uint8_t> pattern, before;
    std::vector<std::pair<uint32_t, uint32_t>> writable;  // RAM offsets [start, end)

    explicit RamGuard(uint8_t seed) : pattern(RAM_SIZE), before(RAM_SIZE) {
        for (uint32_t i = 0; i < RAM_SIZE; ++i) pattern[i] = uint8_t(i * seed + 1);
    }
    void Allow(uint32_t address, uint32_t size) {
        writable.push_back({address & RAM_MASK, std::min<uint32_t>(RAM_SIZE, (address & RAM_MASK) + size)});
        std::sort(writable.begin(), writable.end());
    }
    void Reset(uint8_t* ram) const { std::memcpy(ram, pattern.data(), RAM_SIZE); }
    void Snapshot(const uint8_t* ram) { std::memcpy(before.data(), ram, RAM_SIZE); }
    bool Changed(const uint8_t* ram, uint32_t from, uint32_t to) const {
        return to > from && std::memcmp(ram + from, before.data() + from, to - from) != 0;
    }
    // True when every byte outside the writable areas is as before.
    bool OnlyAllowedWrites(const uint8_t* ram) const {
        uint32_t at = 0;
        for (const auto& [s, e] : writable) {
            if (s > at && Changed(ram, at, s)) return false;
            at = std::max(at, e);
        }
        return !Changed(ram, at, RAM_SIZE);
    }
};
