// Shared pieces of the map-tile tests: the frame's tables without the
// platform frame, a TMD image placed and converted in RAM, the ordering
// table read back entry by entry, and the lighting of a flat textured
// polygon in the published terms of the coprocessor's NCCS and DPCS.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "core/cpu_state.h"
#include "tools/lib/tmd_writer.h"

namespace tiletest {

// The map's tile-model area, where the loader puts the tile TMD.
constexpr uint32_t TILE_TMD = 0x80130A90;

// The published headers of the kinds the tile drawers meet.
constexpr uint32_t FT3_LIT = 0x24000507;  // flat textured triangle
constexpr uint32_t FT4_LIT = 0x2C000709;  // flat textured quad
constexpr uint32_t GT3_LIT = 0x34000609;  // gouraud textured triangle

// Buffer 0's packet buffer from its start and its ordering table cleared,
// as BeginFrame leaves them (without the platform's frame).
void FrameTables(uint8_t* ram, CpuState& cpu);

// Places the TMD built from objects at `at`, converts its indices to byte
// offsets and makes it the current TMD. Returns its size.
uint32_t PlaceTmd(uint8_t* ram, CpuState& cpu, const std::vector<tools::TmdObject>& objects,
                  uint32_t at = TILE_TMD);

// The packets linked into entry `index` of the current ordering table, in
// walk order.
std::vector<uint32_t> PacketsAt(const uint8_t* ram, uint32_t index);
// Every linked packet with its entry, entries from 8191 down.
struct Linked {
    uint32_t index, packet;
};
std::vector<Linked> AllLinked(const uint8_t* ram);

// The coprocessor's view, projection and lighting for a test: rotation
// identity, translation (0, 0, tz), H, screen offset (160, 120), the light
// and colour matrices and back colour given, far colour black, the base
// colour word 0x00808080.
struct Lighting {
    std::array<int16_t, 9> light{};   // rows: light directions
    std::array<int16_t, 9> colour{};  // rows: red, green, blue responses to lights 1-3
    std::array<int, 3> back{};        // 0..255
};
void SetView(uint8_t* ram, CpuState& cpu, int32_t tz, uint32_t h, const Lighting& l);

// NCCS of a normal with the base colour 0x808080, then DPCS towards black
// by the factor, each channel as a double before the coprocessor truncates.
std::array<double, 3> ExpectedColour(const Lighting& l, const std::array<int, 3>& normal, int32_t factor);

// A colour word's three channels.
inline std::array<int, 3> Channels(uint32_t word) {
    return {int(word & 0xFF), int((word >> 8) & 0xFF), int((word >> 16) & 0xFF)};
}

}  // namespace tiletest
