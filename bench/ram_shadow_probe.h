// A measurement probe, never part of the program: the other way smooth
// motion could carry a projected screen word's camera-space position from
// the coprocessor to the GPU, a shadow of console RAM kept by the RAM
// accessors. Built only by the measurement build
// (-DDUSKMOOR_RAM_SHADOW_PROBE=ON, which forces this header into every
// file), it puts the least such a shadow needs into the 32-bit accessors:
//   - a load notes the word it read and that word's tag;
//   - a store of the word last loaded copies the tag to where it goes (the
//     vertex caches and packets are filled by such load / store pairs);
//   - a store of a word the coprocessor holds in SXY0..2 gets a fresh tag
//     (the game's store of a projection's result);
//   - any other store, and every 8- and 16-bit store, clears the tag.
// It keeps no positions (a tag stands for the projection record), so what
// it costs is a lower bound of a real shadow's cost. Copies through host
// pointers (Ram_Ptr, Ram_CopyIn, memcpy) pass it by, as they would a real
// one. bench_smooth_motion reports its counters and the CPU a game frame
// costs with it, smooth motion off: the shadow's cost falls on every
// access of every frame whether pictures between are drawn or not.
#pragma once
#include "core/console_ram.h"

#define DUSKMOOR_RAM_SHADOW_PROBE_BUILT 1

struct RamShadowProbeCounters {
    uint64_t loads, stores, narrowStores;  // 32-bit loads and stores, 8- and 16-bit stores
    uint64_t carried;                      // stores that carried a tag from a load
    uint64_t tagged;                       // stores of a coprocessor's screen word
};
inline RamShadowProbeCounters RamShadowProbe = {};
inline uint32_t RamShadowTags[RAM_SIZE / 4] = {};
inline uint32_t RamShadowLastValue = 0, RamShadowLastTag = 0, RamShadowNextTag = 0;
// The coprocessor's SXY0..SXY2 (set by the bench; null: no tagging).
inline const uint32_t* RamShadowSxy = nullptr;

inline uint32_t RamShadow_Read32(const uint8_t* ram, uint32_t addr) {
    const uint32_t v = Ram_Read32(ram, addr);
    ++RamShadowProbe.loads;
    RamShadowLastValue = v;
    RamShadowLastTag = RamShadowTags[(addr & RAM_MASK) >> 2];
    return v;
}

inline void RamShadow_Write32(uint8_t* ram, uint32_t addr, uint32_t v) {
    Ram_Write32(ram, addr, v);
    ++RamShadowProbe.stores;
    uint32_t tag = 0;
    if (v == RamShadowLastValue && RamShadowLastTag != 0) {
        tag = RamShadowLastTag;
        ++RamShadowProbe.carried;
    } else if (RamShadowSxy && (v == RamShadowSxy[0] || v == RamShadowSxy[1] || v == RamShadowSxy[2])) {
        tag = ++RamShadowNextTag;
        ++RamShadowProbe.tagged;
    }
    RamShadowTags[(addr & RAM_MASK) >> 2] = tag;
}

inline void RamShadow_Write16(uint8_t* ram, uint32_t addr, uint16_t v) {
    Ram_Write16(ram, addr, v);
    ++RamShadowProbe.narrowStores;
    RamShadowTags[(addr & RAM_MASK) >> 2] = 0;
}

inline void RamShadow_Write8(uint8_t* ram, uint32_t addr, uint8_t v) {
    Ram_Write8(ram, addr, v);
    ++RamShadowProbe.narrowStores;
    RamShadowTags[(addr & RAM_MASK) >> 2] = 0;
}

#define Ram_Read32 RamShadow_Read32
#define Ram_Write32 RamShadow_Write32
#define Ram_Write16 RamShadow_Write16
#define Ram_Write8 RamShadow_Write8
