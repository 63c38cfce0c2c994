// Map lighting: 80 live light records, one per 6-bit light index of a map
// cell layer, rebuilt from 80 compact defaults at the start of every frame.
// A record carries what the geometry coprocessor needs to light and fog the
// polygons of its cells: a light matrix for each quarter turn a tile can have,
// a light colour matrix, a back (ambient) colour and a fog distance. Status
// and spell effects blend parts of the records towards a target during a
// frame; the next reset undoes it.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

// LightDefaults: 80 records of 44 bytes in the executable's data, filled from
// the game database at start-up. A blend target has the same layout.
constexpr uint32_t LIGHT_DEFAULTS = 0x8006E4E4;
constexpr uint32_t LIGHT_DEFAULT_SIZE = 44;
constexpr uint32_t LD_LIGHT_MATRIX = 0;    // 3 x 3 s16 and 2 reserved bytes
constexpr uint32_t LD_COLOUR_MATRIX = 20;  // 3 x 3 s16
constexpr uint32_t LD_BACK_COLOUR = 38;    // r, g, b and one more byte
constexpr uint32_t LD_FOG = 42;            // s16 fog distance

// LightRecord: 80 live records of 104 bytes.
constexpr uint32_t LIGHT_RECORDS = 0x801951A4;
constexpr uint32_t LIGHT_RECORD_SIZE = 104;
constexpr uint32_t LIGHT_RECORD_COUNT = 80;
constexpr uint32_t LR_LIGHT_MATRIX = 0;      // + 20 x rotation, rotations 0-3
constexpr uint32_t LR_MATRIX_STRIDE = 20;
constexpr uint32_t LR_COLOUR_MATRIX = 80;
constexpr uint32_t LR_BACK_COLOUR = 98;      // r, g, b, then the byte after them
constexpr uint32_t LR_FOG = 102;             // s16

// The record that status effects never touch, and the first one past the
// blended range (62-79 are never blended either).
constexpr uint32_t LIGHT_RECORD_UNBLENDED = 38;
constexpr uint32_t LIGHT_RECORDS_BLENDED = 62;

// Non-zero when a rotation-0 light matrix changed since the rotated ones
// were derived.
constexpr uint32_t LIGHT_DIRTY_FLAG = 0x801951A0;

// The frame's screen overlays, cleared with the lighting at the start of
// every frame: the tint (mode, 255 = none, and r, g, b) and the flash (a
// count of the flashes added and three s16 colour accumulators).
constexpr uint32_t SCREEN_TINT_MODE = 0x80194DF9;
constexpr uint32_t SCREEN_TINT_RGB = 0x80194DFA;
constexpr uint32_t SCREEN_FLASH_COUNT = 0x80194DFD;
constexpr uint32_t SCREEN_FLASH_ACCUMULATORS = 0x80194DFE;

// Part mask of the blends.
constexpr uint32_t LIGHT_PART_MATRIX = 0x01;
constexpr uint32_t LIGHT_PART_COLOUR_MATRIX = 0x02;
constexpr uint32_t LIGHT_PART_BACK_COLOUR = 0x04;
constexpr uint32_t LIGHT_PART_FOG = 0x08;

inline constexpr uint32_t LightRecordAddress(uint32_t index) { return LIGHT_RECORDS + LIGHT_RECORD_SIZE * index; }

// Defaults into the live records; dirty flag, screen flash and tint cleared.
void ResetMapLighting(uint8_t* ram, CpuState& cpu);
// When the dirty flag is set: light matrices 1-3 of every record from its
// matrix 0.
void RotateLightMatrices(uint8_t* ram, CpuState& cpu);
// a0 part mask, a1 target (44-byte layout), a2 live record, a3 factor (s16,
// 4096 = fully the target).
void BlendLightRecord(uint8_t* ram, CpuState& cpu);
// a0 part mask, a1 target, a2 factor: records 0-61 except 38.
void BlendLightRecords(uint8_t* ram, CpuState& cpu);
// a0 r, a1 g, a2 b (255, 255, 255: colour left out), a3 fog (-1: left
// out), [sp+16] factor.
void FadeMapLighting(uint8_t* ram, CpuState& cpu);
