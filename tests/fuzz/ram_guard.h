// For the fuzz targets: a patterned console RAM put back before each input,
// and the check that a run wrote nothing outside the areas it may write;
// or, for targets that set RAM up once, the ranges a run may write put back
// from that RAM before each input and the same check against it.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "core/console_ram.h"

// An area a run may write: console address and size.
struct RamArea {
    uint32_t start, size;
};

struct RamGuard {
    std::vector<uint8_t> pattern, before;
    std::vector<std::pair<uint32_t, uint32_t>> writable;  // RAM offsets [start, end)

    explicit RamGuard(uint8_t seed) : pattern(RAM_SIZE), before(RAM_SIZE) {
        for (uint32_t i = 0; i < RAM_SIZE; ++i) pattern[i] = uint8_t(i * seed + 1);
    }
    RamGuard(uint8_t seed, std::span<const RamArea> areas) : RamGuard(seed) {
        for (const RamArea& a : areas) Allow(a.start, a.size);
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

// A range a run may write: console addresses, end exclusive.
struct RamRange {
    uint32_t start, end;
};

// Ranges in address order, the overlapping and touching ones joined, as
// OnlyRangesWritten takes them.
inline std::vector<RamRange> InAddressOrder(std::vector<RamRange> ranges) {
    std::sort(ranges.begin(), ranges.end(), [](const RamRange& x, const RamRange& y) { return x.start < y.start; });
    std::vector<RamRange> out;
    for (const RamRange& r : ranges)
        if (!out.empty() && r.start <= out.back().end) out.back().end = std::max(out.back().end, r.end);
        else out.push_back(r);
    return out;
}

// Puts the ranges back as they are in the baseline.
inline void RestoreRanges(uint8_t* ram, const std::vector<uint8_t>& baseline, std::span<const RamRange> allowed) {
    for (const RamRange& r : allowed)
        std::memcpy(ram + (r.start & RAM_MASK), baseline.data() + (r.start & RAM_MASK), r.end - r.start);
}

// True when every byte outside the ranges (in address order) is as in the
// baseline; each byte that is not is named on standard error.
inline bool OnlyRangesWritten(const uint8_t* ram, const std::vector<uint8_t>& baseline,
                              std::span<const RamRange> allowed) {
    auto same = [&](uint32_t from, uint32_t to) {
        if (std::memcmp(ram + from, baseline.data() + from, to - from) == 0) return true;
        for (uint32_t i = from; i < to; ++i)
            if (ram[i] != baseline[i]) std::fprintf(stderr, "write outside at 0x%08X\n", 0x80000000u | i);
        return false;
    };
    uint32_t from = 0;
    for (const RamRange& r : allowed) {
        if (!same(from, r.start & RAM_MASK)) return false;
        from = r.end & RAM_MASK;
    }
    return same(from, RAM_SIZE);
}
