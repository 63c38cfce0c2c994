/*
 * Prepares GPU packets in console RAM by writing their length and command bytes, and by closing
 * polylines with a terminator word. The caller passes the packet address in A0 and fills in
 * colours, positions and links itself. SetSemiTransBit and SetRawTextureBit then adjust the
 * command byte, so they must run after the PrimInit function, which overwrites it. Also here are a
 * bounded byte fill and two stubs that forward to the BIOS.
 */
#include "console/gpu/prim_setup.h"

#include "core/console_ram.h"
#include "core/function_map.h"
#include "core/routine_list.h"

namespace {
// Byte 3 of a packet is its length in command words, byte 7 the command code
// of its first command word.
inline void SetLengthAndCode(uint8_t* ram, uint32_t packet, uint8_t length, uint8_t code) {
    // The link in bytes 0 to 2 and the colour in bytes 4 to 6 are left alone. Storing a whole
    // colour word at packet + 4 afterwards would wipe out the code.
    Ram_Write8(ram, packet + 3, length);
    Ram_Write8(ram, packet + 7, code);
}
constexpr uint32_t POLYLINE_TERMINATOR = 0x55555555;
}  // namespace

// The generated functions do not touch V0.
#define DM_PRIM_INIT(name, length, code) \
    void name(uint8_t* ram, CpuState& cpu) { SetLengthAndCode(ram, cpu[A0], length, code); }

// Lengths leave out the tag word. PrimInitFT4 has one colour word and four pairs of position and
// texture words, 1 + 4 * 2 = 9; PrimInitGT4 has a colour for each corner, 4 * 3 = 12.
DM_PRIM_INIT(PrimInitF3, 4, 0x20)
DM_PRIM_INIT(PrimInitFT3, 7, 0x24)
DM_PRIM_INIT(PrimInitG3, 6, 0x30)
DM_PRIM_INIT(PrimInitGT3, 9, 0x34)
DM_PRIM_INIT(PrimInitF4, 5, 0x28)
DM_PRIM_INIT(PrimInitFT4, 9, 0x2C)
DM_PRIM_INIT(PrimInitG4, 8, 0x38)
DM_PRIM_INIT(PrimInitGT4, 12, 0x3C)
DM_PRIM_INIT(PrimInitSprite8, 3, 0x74)
DM_PRIM_INIT(PrimInitSprite16, 3, 0x7C)
DM_PRIM_INIT(PrimInitSprite, 4, 0x64)
DM_PRIM_INIT(PrimInitTile1, 2, 0x68)
DM_PRIM_INIT(PrimInitTile8, 2, 0x70)
DM_PRIM_INIT(PrimInitTile16, 2, 0x78)
DM_PRIM_INIT(PrimInitTile, 3, 0x60)
DM_PRIM_INIT(PrimInitLineF2, 3, 0x40)
DM_PRIM_INIT(PrimInitLineG2, 4, 0x50)
#undef DM_PRIM_INIT

// Polylines end in the console GPU's terminator word; the gouraud forms also
// zero the command byte of their second and third colour words.
void PrimInitLineF3(uint8_t* ram, CpuState& cpu) {
    uint32_t p = cpu[A0];
    SetLengthAndCode(ram, p, 5, 0x48);
    // Colour, three positions and terminator make 5 words after the tag, so the fifth starts at
    // byte 20.
    Ram_Write32(ram, p + 20, POLYLINE_TERMINATOR);
}

void PrimInitLineG3(uint8_t* ram, CpuState& cpu) {
    uint32_t p = cpu[A0];
    SetLengthAndCode(ram, p, 7, 0x58);
    // Byte 23 tops the third colour word, at p + 20; the second one's top byte, p + 15, is left as
    // it was.
    Ram_Write8(ram, p + 23, 0);
    Ram_Write32(ram, p + 28, POLYLINE_TERMINATOR);
}

void PrimInitLineF4(uint8_t* ram, CpuState& cpu) {
    uint32_t p = cpu[A0];
    SetLengthAndCode(ram, p, 6, 0x4C);
    Ram_Write32(ram, p + 24, POLYLINE_TERMINATOR);
}

void PrimInitLineG4(uint8_t* ram, CpuState& cpu) {
    uint32_t p = cpu[A0];
    SetLengthAndCode(ram, p, 9, 0x5C);
    Ram_Write8(ram, p + 23, 0);
    // Bytes 23 and 31 top the third and fourth colour words, at p + 20 and p + 28.
    Ram_Write8(ram, p + 31, 0);
    Ram_Write32(ram, p + 36, POLYLINE_TERMINATOR);
}

void SetSemiTransBit(uint8_t* ram, CpuState& cpu) {
    uint32_t at = cpu[A0] + 7;
    uint8_t code = Ram_Read8(ram, at);
    // Bit 1 of the command code turns on semi-transparency: 0x2C becomes 0x2E. The new code is
    // also returned in V0.
    code = cpu[A1] != 0 ? uint8_t(code | 2) : uint8_t(code & ~2);
    Ram_Write8(ram, at, code);
    cpu[V0] = code;
}

void SetRawTextureBit(uint8_t* ram, CpuState& cpu) {
    uint32_t at = cpu[A0] + 7;
    uint8_t code = Ram_Read8(ram, at);
    // Bit 0 makes the GPU draw the texture without blending in the colour: 0x2C becomes 0x2D.
    // Unlike SetSemiTransBit, V0 is not set.
    code = cpu[A1] != 0 ? uint8_t(code | 1) : uint8_t(code & ~1);
    Ram_Write8(ram, at, code);
}

void ByteFill(uint8_t* ram, CpuState& cpu) {
    // The count is the console's signed loop counter: a negative one fills
    // nothing; the fill stops at the end of RAM.
    int32_t n = int32_t(cpu[A2]);
    // The sign is tested before the cast, since a negative count would become a huge size_t.
    if (n > 0) Ram_Fill(ram, cpu[A0], uint8_t(cpu[A1]), size_t(n));
    cpu[V0] = 0xFFFFFFFFu;
}

// BIOS calls of this group enter at 0xA0 with the function number in T1. A0 to A3 are left alone,
// so the caller's arguments reach the BIOS, and V0 is whatever the call leaves.
void BiosStub_A49(uint8_t* ram, CpuState& cpu) {
    cpu[T2] = 0xA0;
    cpu[T1] = 0x49;
    Core_CallAddress(ram, cpu, 0xA0);
}

void BiosStub_A2A(uint8_t* ram, CpuState& cpu) {
    cpu[T2] = 0xA0;
    cpu[T1] = 0x2A;
    Core_CallAddress(ram, cpu, 0xA0);
}

DM_ROUTINES(
    DM_ROUTINE(0x80065828, ByteFill),
    DM_ROUTINE(0x80065854, BiosStub_A49),
    DM_ROUTINE(0x80065864, BiosStub_A2A),
    DM_ROUTINE(0x800672EC, SetSemiTransBit),
    DM_ROUTINE(0x8006731C, SetRawTextureBit),
    DM_ROUTINE(0x80067344, PrimInitF3),
    DM_ROUTINE(0x80067358, PrimInitFT3),
    DM_ROUTINE(0x8006736C, PrimInitG3),
    DM_ROUTINE(0x80067380, PrimInitGT3),
    DM_ROUTINE(0x80067394, PrimInitF4),
    DM_ROUTINE(0x800673A0, PrimInitFT4),
    DM_ROUTINE(0x800673BC, PrimInitG4),
    DM_ROUTINE(0x800673D0, PrimInitGT4),
    DM_ROUTINE(0x800673E4, PrimInitSprite8),
    DM_ROUTINE(0x800673F8, PrimInitSprite16),
    DM_ROUTINE(0x8006740C, PrimInitSprite),
    DM_ROUTINE(0x80067420, PrimInitTile1),
    DM_ROUTINE(0x80067434, PrimInitTile8),
    DM_ROUTINE(0x80067448, PrimInitTile16),
    DM_ROUTINE(0x8006745C, PrimInitTile),
    DM_ROUTINE(0x80067470, PrimInitLineF2),
    DM_ROUTINE(0x80067484, PrimInitLineG2),
    DM_ROUTINE(0x80067498, PrimInitLineF3),
    DM_ROUTINE(0x800674B8, PrimInitLineG3),
    DM_ROUTINE(0x800674D8, PrimInitLineF4),
    DM_ROUTINE(0x800674F8, PrimInitLineG4));
