// The GPU library's primitive initialisers and packet bit helpers: they give
// a packet in RAM its length and code bytes before the game fills in
// coordinates and colours, plus the library's byte fill and two BIOS stubs.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

// a0 = packet: length byte (byte 3) and code byte (byte 7); polylines also get
// their terminator word. v0 is left as it was.
void PrimInitF3(uint8_t* ram, CpuState& cpu);
void PrimInitFT3(uint8_t* ram, CpuState& cpu);
void PrimInitG3(uint8_t* ram, CpuState& cpu);
void PrimInitGT3(uint8_t* ram, CpuState& cpu);
void PrimInitF4(uint8_t* ram, CpuState& cpu);
void PrimInitFT4(uint8_t* ram, CpuState& cpu);
void PrimInitG4(uint8_t* ram, CpuState& cpu);
void PrimInitGT4(uint8_t* ram, CpuState& cpu);
void PrimInitSprite8(uint8_t* ram, CpuState& cpu);
void PrimInitSprite16(uint8_t* ram, CpuState& cpu);
void PrimInitSprite(uint8_t* ram, CpuState& cpu);
void PrimInitTile1(uint8_t* ram, CpuState& cpu);
void PrimInitTile8(uint8_t* ram, CpuState& cpu);
void PrimInitTile16(uint8_t* ram, CpuState& cpu);
void PrimInitTile(uint8_t* ram, CpuState& cpu);
void PrimInitLineF2(uint8_t* ram, CpuState& cpu);
void PrimInitLineG2(uint8_t* ram, CpuState& cpu);
void PrimInitLineF3(uint8_t* ram, CpuState& cpu);
void PrimInitLineG3(uint8_t* ram, CpuState& cpu);
void PrimInitLineF4(uint8_t* ram, CpuState& cpu);
void PrimInitLineG4(uint8_t* ram, CpuState& cpu);

// Code byte of the packet at a0: bit 1 (semi-transparent) set when a1 is
// non-zero, else cleared; v0 = the new code byte.
void SetSemiTransBit(uint8_t* ram, CpuState& cpu);
// Code byte of the packet at a0: bit 0 (raw texture) from a1.
void SetRawTextureBit(uint8_t* ram, CpuState& cpu);
// Fill a2 bytes from a0 with the low byte of a1; v0 = -1.
void ByteFill(uint8_t* ram, CpuState& cpu);
// BIOS call stubs A(49h) and A(2Ah).
void BiosStub_A49(uint8_t* ram, CpuState& cpu);
void BiosStub_A2A(uint8_t* ram, CpuState& cpu);
