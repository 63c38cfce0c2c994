// The CD-ROM's own check of a raw 2352-byte sector: the EDC (a CRC-32 over
// the sector's header or subheader and data) tells a sector read as the disc
// was mastered from one damaged since, and the ECC (P and Q parity, two
// Reed-Solomon product codes over GF(2^8)) mends what it can.
//
// Layouts (bytes of the raw sector):
//   Mode 1:        0 sync, 12 header, 16 data (2048), 2064 EDC, 2068 eight
//                  zeros, 2076 P parity (172), 2248 Q parity (104)
//   Mode 2 Form 1: 0 sync, 12 header, 16 subheader twice, 24 data (2048),
//                  2072 EDC, 2076 P parity, 2248 Q parity; the parity is
//                  worked with the header taken as zero
//   Mode 2 Form 2: 0 sync, 12 header, 16 subheader twice, 24 data (2324),
//                  2348 EDC (zero when the disc carries none), no parity
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t RAW_SECTOR_BYTES = 2352;

// The sector's EDC over n bytes: the CRC-32 of polynomial 0xD8018001
// (reflected), start 0, no final inversion; stored little-endian after them.
uint32_t Sector_Edc(const uint8_t* bytes, size_t n);

enum SectorVerdict {
    SECTOR_GOOD,      // its EDC agrees
    SECTOR_NO_EDC,    // written without an EDC (zero): taken as it is
    SECTOR_CORRECTED, // damaged, and mended by its ECC (its EDC agrees after)
    SECTOR_DAMAGED,   // damaged beyond its ECC (or a Form 2 sector, which has none)
};

// Checks one raw sector (RAW_SECTOR_BYTES at raw) and mends it in place
// where its ECC can; a sector damaged beyond that is left as it was read.
// The mode is the header's byte 15 (1: Mode 1; any other: Mode 2, the layout
// this system reads, whose header nothing protects); Form 2 when both
// copies of the subheader's submode say so.
SectorVerdict Sector_Check(uint8_t* raw);
