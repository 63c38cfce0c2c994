#include "core/sector_check.h"

#include <cstring>

namespace {

// ---- EDC -------------------------------------------------------------------

constexpr uint32_t EDC_POLY = 0xD8018001;  // reflected

// Sixteen tables, so that the whole data track can be checked sixteen bytes
// a step (the check of a 650 MB image must stay well under a second).
constexpr size_t EDC_SLICES = 16;
struct EdcTables {
    uint32_t t[EDC_SLICES][256];
};
constexpr EdcTables MakeEdcTables() {
    EdcTables e{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ EDC_POLY : c >> 1;
        e.t[0][i] = c;
    }
    for (size_t s = 1; s < EDC_SLICES; ++s)
        for (uint32_t i = 0; i < 256; ++i) e.t[s][i] = (e.t[s - 1][i] >> 8) ^ e.t[0][e.t[s - 1][i] & 0xFF];
    return e;
}
constexpr EdcTables EDC_TABLES = MakeEdcTables();

uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// ---- ECC -------------------------------------------------------------------

constexpr uint32_t GF_POLY = 0x11D;
// The logarithms of GF(2^8) of x^8 + x^4 + x^3 + x^2 + 1 to the base
// alpha = 2: a single damaged byte's place is log S1 - log S0.
struct GfLog {
    uint8_t of[256];
};
constexpr GfLog MakeGfLog() {
    GfLog g{};
    uint32_t v = 1;
    for (uint32_t i = 0; i < 255; ++i) {
        g.of[v] = uint8_t(i);
        v <<= 1;
        if (v & 0x100) v ^= GF_POLY;
    }
    return g;
}
constexpr GfLog GF_LOG = MakeGfLog();

uint8_t TimesAlpha(uint8_t v) { return uint8_t((v << 1) ^ ((v & 0x80) ? (GF_POLY & 0xFF) : 0)); }

// The parity covers bytes 12-2351 as 1170 16-bit words, each word's two
// bytes (its planes) coded apart. Words 0-1031 are the header to the EDC
// area's end, 1032-1117 the P parity, 1118-1169 the Q parity.
constexpr uint32_t ECC_START = 12;
constexpr uint32_t P_COLUMNS = 43, P_LENGTH = 26;    // 43 codewords of 24 words + 2 parity
constexpr uint32_t Q_DIAGONALS = 26, Q_LENGTH = 45;  // 26 codewords of 43 words + 2 parity
constexpr uint32_t Q_COVERED = 1118;                 // the words the Q codewords run over

uint32_t PWord(uint32_t column, uint32_t i) { return column + P_COLUMNS * i; }
uint32_t QWord(uint32_t diagonal, uint32_t i) {
    if (i < Q_LENGTH - 2) return (44 * i + 43 * diagonal) % Q_COVERED;
    return Q_COVERED + (i - (Q_LENGTH - 2)) * Q_DIAGONALS + diagonal;
}

enum Fix { CLEAN, FIXED, BEYOND };

// One codeword: syndromes S0 = sum v(i) and S1 = sum alpha^(n-1-i) v(i) are
// both zero when it is whole; a single damaged byte e at i gives S0 = e and
// S1 = alpha^(n-1-i) e, which tells both where and what.
template <uint32_t (*Word)(uint32_t, uint32_t)>
Fix FixCodeword(uint8_t* s, uint32_t which, uint32_t plane, uint32_t n) {
    uint8_t s0 = 0, s1 = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t v = s[ECC_START + 2 * Word(which, i) + plane];
        s0 ^= v;
        s1 = uint8_t(TimesAlpha(s1) ^ v);
    }
    if (s0 == 0 && s1 == 0) return CLEAN;
    if (s0 == 0 || s1 == 0) return BEYOND;
    const uint32_t k = (uint32_t(GF_LOG.of[s1]) + 255 - GF_LOG.of[s0]) % 255;
    if (k >= n) return BEYOND;
    s[ECC_START + 2 * Word(which, n - 1 - k) + plane] ^= s0;
    return FIXED;
}

// Q codewords, then P codewords, a few rounds: a byte one code cannot place
// (two damaged bytes in it) is often mended by the other. Ends when a round
// mends nothing more.
constexpr int ECC_ROUNDS = 4;
void CorrectByEcc(uint8_t* s) {
    for (int round = 0; round < ECC_ROUNDS; ++round) {
        int fixed = 0;
        for (uint32_t plane = 0; plane < 2; ++plane)
            for (uint32_t d = 0; d < Q_DIAGONALS; ++d) fixed += FixCodeword<QWord>(s, d, plane, Q_LENGTH) == FIXED;
        for (uint32_t plane = 0; plane < 2; ++plane)
            for (uint32_t c = 0; c < P_COLUMNS; ++c) fixed += FixCodeword<PWord>(s, c, plane, P_LENGTH) == FIXED;
        if (fixed == 0) return;
    }
}

struct Layout {
    uint32_t edcFrom, edcAt;  // the EDC covers [edcFrom, edcAt) and is stored at edcAt
    bool parity;
    bool headerAsZero;        // Mode 2: the parity is worked with the header zero
};

Layout LayoutOf(const uint8_t* raw) {
    if (raw[15] == 1) return {0, 2064, true, false};
    const bool form2 = (raw[18] & 0x20) && (raw[22] & 0x20);
    if (form2) return {16, 2348, false, true};
    return {16, 2072, true, true};
}

bool EdcAgrees(const uint8_t* raw, const Layout& l) {
    return Sector_Edc(raw + l.edcFrom, l.edcAt - l.edcFrom) == Le32(raw + l.edcAt);
}

}  // namespace

uint32_t Sector_Edc(const uint8_t* p, size_t n) {
    const auto& t = EDC_TABLES.t;
    uint32_t crc = 0;
    // Each of the 16 bytes goes through the table of the steps left after it.
    for (; n >= EDC_SLICES; n -= EDC_SLICES, p += EDC_SLICES) {
        const uint32_t a = Le32(p) ^ crc, b = Le32(p + 4), c = Le32(p + 8), d = Le32(p + 12);
        crc = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^
              t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^
              t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF] ^ t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24] ^
              t[3][d & 0xFF] ^ t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF] ^ t[0][d >> 24];
    }
    for (; n > 0; --n, ++p) crc = t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
    return crc;
}

SectorVerdict Sector_Check(uint8_t* raw) {
    const Layout l = LayoutOf(raw);
    if (Le32(raw + l.edcAt) == 0) return SECTOR_NO_EDC;
    if (EdcAgrees(raw, l)) return SECTOR_GOOD;
    if (!l.parity) return SECTOR_DAMAGED;
    uint8_t work[RAW_SECTOR_BYTES];
    std::memcpy(work, raw, RAW_SECTOR_BYTES);
    if (l.headerAsZero) std::memset(work + 12, 0, 4);
    CorrectByEcc(work);
    // The EDC has the last word: a mend it does not agree with is no mend.
    if (!EdcAgrees(work, l)) return SECTOR_DAMAGED;
    const uint32_t keep = l.headerAsZero ? 16 : ECC_START;
    std::memcpy(raw + keep, work + keep, RAW_SECTOR_BYTES - keep);
    return SECTOR_CORRECTED;
}
