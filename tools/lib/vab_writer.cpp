/*
 * Turns one VabBankDef into two little-endian byte vectors, a header and a body. Both must come
 * from the same bank, because the header's total size and its size table describe the VAGs that
 * the body joins in order. The header is allocated once, zero-filled, and then patched at computed
 * offsets, so skipped fields read as zero. Programs are counted before that, since the number with
 * tones fixes where the size table starts.
 */
#include "tools/lib/vab_writer.h"

#include <algorithm>
#include <cstring>

namespace tools {

namespace {
void Put16(std::vector<uint8_t>& v, size_t at, uint16_t x) {
    v[at] = uint8_t(x);
    v[at + 1] = uint8_t(x >> 8);
}
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = uint8_t(x >> (8 * i));
}
}  // namespace

std::vector<uint8_t> BuildVabHeader(const VabBankDef& bank) {
    const uint32_t limit = VabRecordLimit(bank.version);
    uint32_t withTones = 0, toneTotal = 0;
    for (const auto& p : bank.programs) {
        if (!p.tones.empty()) ++withTones;
        toneTotal += uint32_t(p.tones.size());
    }
    std::vector<uint8_t> h(32 + 16 * limit + 512 * withTones + 512, 0);
    std::memcpy(h.data(), "pBAV", 4);
    Put32(h, 4, bank.version);
    Put32(h, 8, bank.id);
    uint32_t bodySize = 0;
    for (const auto& v : bank.vags) bodySize += uint32_t(v.size());
    Put32(h, 12, uint32_t(h.size()) + bodySize);
    Put16(h, 18, uint16_t(withTones));
    Put16(h, 20, uint16_t(toneTotal));
    Put16(h, 22, uint16_t(bank.vags.size()));
    h[24] = bank.masterVolume;
    h[25] = bank.masterPan;

    // Tone blocks are packed, so this advances only past programs with tones and can lag behind r.
    // With tones in programs 0 and 2 only, version 5 puts program 2's block at 32 + 2048 + 512 =
    // 2592.
    uint32_t block = 0;
    for (size_t r = 0; r < bank.programs.size() && r < limit; ++r) {
        const auto& p = bank.programs[r];
        size_t at = 32 + 16 * r;
        h[at + 0] = uint8_t(p.tones.size());
        h[at + 1] = p.volume;
        h[at + 2] = p.priority;
        h[at + 3] = p.mode;
        h[at + 4] = p.pan;
        Put16(h, at + 6, uint16_t(p.attribute));
        if (p.tones.empty()) continue;
        for (size_t t = 0; t < p.tones.size() && t < 16; ++t) {
            const auto& d = p.tones[t];
            size_t ta = 32 + 16 * limit + 512 * block + 32 * t;
            const uint8_t bytes[14] = {d.priority, d.mode,   d.volume,  d.pan, d.centerNote, d.centerFine, d.minNote,
                                       d.maxNote,  0,        0,         0,     0,            d.bendDown,   d.bendUp};
            std::memcpy(&h[ta], bytes, 14);
            Put16(h, ta + 16, d.adsr1);
            Put16(h, ta + 18, d.adsr2);
            Put16(h, ta + 20, uint16_t(r));
            Put16(h, ta + 22, uint16_t(d.vag));
        }
        ++block;
    }
    const size_t sizes = 32 + 16 * limit + 512 * withTones;
    const uint32_t unit = bank.version > 4 ? 8 : 4;
    // Entry 0 stays zero because VAG numbers start at 1. A 4096-byte VAG is stored as 512 in
    // version 5 and as 1024 in version 4.
    for (size_t k = 0; k < bank.vags.size() && k < 255; ++k)
        Put16(h, sizes + 2 * (k + 1), uint16_t(bank.vags[k].size() / unit));
    return h;
}

std::vector<uint8_t> BuildVabBody(const VabBankDef& bank) {
    std::vector<uint8_t> body;
    for (const auto& v : bank.vags) body.insert(body.end(), v.begin(), v.end());
    return body;
}

}  // namespace tools
