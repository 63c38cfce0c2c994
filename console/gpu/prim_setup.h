// The GPU library's primitive initialisers and packet bit helpers: they give
// a packet in RAM its length and code bytes before the game fills in
// coordinates and colours, plus the library's byte fill and two BIOS stubs.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

// a0 = packet: length byte (byte 3) and code byte (byte 7); polylines also get
// their terminator word. v0 is left as it was.
void PrimInitF3(uint8_t* ram, CpuState& cpu);        // 0x80067344
void PrimInitFT3(uint8_t* ram, CpuState& cpu);       // 0x80067358
void PrimInitG3(uint8_t* ram, CpuState& cpu);        // 0x8006736C
void PrimInitGT3(uint8_t* ram, CpuState& cpu);       // 0x80067380
void PrimInitF4(uint8_t* ram, CpuState& cpu);        // 0x80067394
void PrimInitFT4(uint8_t* ram, CpuState& cpu);       // 0x800673A0
void PrimInitG4(uint8_t* ram, CpuState& cpu);        // 0x800673BC
void PrimInitGT4(uint8_t* ram, CpuState& cpu);       // 0x800673D0
void PrimInitSprite8(uint8_t* ram, CpuState& cpu);   // 0x800673E4
void PrimInitSprite16(uint8_t* ram, CpuState& cpu);  // 0x800673F8
void PrimInitSprite(uint8_t* ram, CpuState& cpu);    // 0x8006740C
void PrimInitTile1(uint8_t* ram, CpuState& cpu);     // 0x80067420
void PrimInitTile8(uint8_t* ram, CpuState& cpu);     // 0x80067434
void PrimInitTile16(uint8_t* ram, CpuState& cpu);    // 0x80067448
void PrimInitTile(uint8_t* ram, CpuState& cpu);      // 0x8006745C
void PrimInitLineF2(uint8_t* ram, CpuState& cpu);    // 0x80067470
void PrimInitLineG2(uint8_t* ram, CpuState& cpu);    // 0x80067484
void PrimInitLineF3(uint8_t* ram, CpuState& cpu);    // 0x80067498
void PrimInitLineG3(uint8_t* ram, CpuState& cpu);    // 0x800674B8
void PrimInitLineF4(uint8_t* ram, CpuState& cpu);    // 0x800674D8
void PrimInitLineG4(uint8_t* ram, CpuState& cpu);    // 0x800674F8

// Code byte of the packet at a0: bit 1 (semi-transparent) set when a1 is
// non-zero, else cleared; v0 = the new code byte.
void SetSemiTransBit(uint8_t* ram, CpuState& cpu);   // 0x800672EC
// Code byte of the packet at a0: bit 0 (raw texture) from a1.
void SetRawTextureBit(uint8_t* ram, CpuState& cpu);  // 0x8006731C
// Fill a2 bytes from a0 with the low byte of a1; v0 = -1.
void ByteFill(uint8_t* ram, CpuState& cpu);          // 0x80065828
// BIOS call stubs A(49h) and A(2Ah).
void BiosStub_A49(uint8_t* ram, CpuState& cpu);      // 0x80065854
void BiosStub_A2A(uint8_t* ram, CpuState& cpu);      // 0x80065864
