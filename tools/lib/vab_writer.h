// VAB sound banks (header and body), versions 4 (64 program records, VAG
// sizes in units of 4 bytes) and 5 and up (128 records, units of 8 bytes).
#pragma once
#include <cstdint>
#include <vector>

namespace tools {

struct VabToneDef {
    uint8_t priority = 0;
    uint8_t mode = 0;
    uint8_t volume = 127;
    uint8_t pan = 64;
    uint8_t centerNote = 60;
    uint8_t centerFine = 0;
    uint8_t minNote = 0;
    uint8_t maxNote = 127;
    uint8_t bendDown = 0;
    uint8_t bendUp = 0;
    uint16_t adsr1 = 0x80FF;
    uint16_t adsr2 = 0x4000;
    int16_t vag = 1;  // 1-based; 255 = keyed at once by the voice manager
};

// A program record; one with no tones takes no tone block.
struct VabProgramDef {
    uint8_t volume = 127;
    uint8_t priority = 0;
    uint8_t mode = 0;
    uint8_t pan = 64;
    int16_t attribute = 0;
    std::vector<VabToneDef> tones;  // at most 16
};

struct VabBankDef {
    uint32_t version = 5;
    uint32_t id = 0;
    uint8_t masterVolume = 127;
    uint8_t masterPan = 64;
    // Index = program number (at most 64 records for version 4, 128 above).
    std::vector<VabProgramDef> programs;
    // VAG 1, 2, ...: ADPCM blocks, each a multiple of 16 bytes.
    std::vector<std::vector<uint8_t>> vags;
};

inline uint32_t VabRecordLimit(uint32_t version) { return version > 4 ? 128 : 64; }

// The header file: 32-byte header, program records, 16 tone records per
// program with tones, the 256-entry VAG size table.
std::vector<uint8_t> BuildVabHeader(const VabBankDef& bank);
// The body file: the VAGs back to back.
std::vector<uint8_t> BuildVabBody(const VabBankDef& bank);

}  // namespace tools
