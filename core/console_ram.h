// The emulated 2 MB console RAM and the one way to reach it.
//
// Console address A lives at offset A & 0x1FFFFF. Every accessor masks, so
// the console's hardware registers and mirrors fall on low RAM, and a
// multi-byte access at the very top wraps byte by byte instead of leaving the
// buffer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

constexpr uint32_t RAM_SIZE = 0x200000;
constexpr uint32_t RAM_MASK = 0x1FFFFF;

// Offsets of the emulated GPU registers that live in low RAM.
constexpr uint32_t GPU_STATUS_WORD_OFFSET = 0x1814;
constexpr uint32_t GPU_DMA_CONTROL_WORD_OFFSET = 0x10A8;

alignas(16) extern uint8_t ConsoleRAM[RAM_SIZE];

// Little-endian reads from host buffers holding console data (disc sectors,
// file headers).
inline uint16_t Buf_Read16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t Buf_Read32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint32_t Ram_Offset(uint32_t addr) { return addr & RAM_MASK; }

// True for a KSEG0 pointer into RAM (0x80000000..0x801FFFFF), the form
// console code passes pointers in.
inline bool Ram_IsConsolePointer(uint32_t addr) { return addr >= 0x80000000u && addr < 0x80000000u + RAM_SIZE; }

inline uint8_t Ram_Read8(const uint8_t* ram, uint32_t addr) { return ram[addr & RAM_MASK]; }

inline uint16_t Ram_Read16(const uint8_t* ram, uint32_t addr) {
    uint32_t off = addr & RAM_MASK;
    if (off <= RAM_SIZE - 2) {
        uint16_t v;
        std::memcpy(&v, ram + off, 2);
        return v;
    }
    return uint16_t(ram[off] | (ram[(off + 1) & RAM_MASK] << 8));
}

inline uint32_t Ram_Read32(const uint8_t* ram, uint32_t addr) {
    uint32_t off = addr & RAM_MASK;
    if (off <= RAM_SIZE - 4) {
        uint32_t v;
        std::memcpy(&v, ram + off, 4);
        return v;
    }
    uint32_t v = 0;
    for (uint32_t i = 0; i < 4; ++i) v |= uint32_t(ram[(off + i) & RAM_MASK]) << (8 * i);
    return v;
}

inline void Ram_Write8(uint8_t* ram, uint32_t addr, uint8_t v) { ram[addr & RAM_MASK] = v; }

inline void Ram_Write16(uint8_t* ram, uint32_t addr, uint16_t v) {
    uint32_t off = addr & RAM_MASK;
    if (off <= RAM_SIZE - 2) {
        std::memcpy(ram + off, &v, 2);
        return;
    }
    ram[off] = uint8_t(v);
    ram[(off + 1) & RAM_MASK] = uint8_t(v >> 8);
}

inline void Ram_Write32(uint8_t* ram, uint32_t addr, uint32_t v) {
    uint32_t off = addr & RAM_MASK;
    if (off <= RAM_SIZE - 4) {
        std::memcpy(ram + off, &v, 4);
        return;
    }
    for (uint32_t i = 0; i < 4; ++i) ram[(off + i) & RAM_MASK] = uint8_t(v >> (8 * i));
}

// Bytes from addr up to the end of RAM: the longest run a host pointer made
// from addr may cover.
inline uint32_t Ram_Available(uint32_t addr) { return RAM_SIZE - (addr & RAM_MASK); }

// Host pointer to console address addr. Callers bound their access with
// Ram_Available (or use the copies below).
inline uint8_t* Ram_Ptr(uint8_t* ram, uint32_t addr) { return ram + (addr & RAM_MASK); }
inline const uint8_t* Ram_Ptr(const uint8_t* ram, uint32_t addr) { return ram + (addr & RAM_MASK); }

// Bounded copies: a range that would pass the end of RAM is cut there.
// They return the number of bytes copied.
inline size_t Ram_CopyIn(uint8_t* ram, uint32_t addr, const void* src, size_t n) {
    if (n == 0) return 0;  // an empty source may have no buffer at all
    size_t avail = Ram_Available(addr);
    if (n > avail) n = avail;
    std::memcpy(ram + (addr & RAM_MASK), src, n);
    return n;
}

inline size_t Ram_CopyOut(const uint8_t* ram, uint32_t addr, void* dst, size_t n) {
    if (n == 0) return 0;
    size_t avail = Ram_Available(addr);
    if (n > avail) n = avail;
    std::memcpy(dst, ram + (addr & RAM_MASK), n);
    return n;
}

inline size_t Ram_Fill(uint8_t* ram, uint32_t addr, uint8_t value, size_t n) {
    size_t avail = Ram_Available(addr);
    if (n > avail) n = avail;
    std::memset(ram + (addr & RAM_MASK), value, n);
    return n;
}

// Length of the zero-ended string at addr, never reading past the end of
// RAM (a string that runs into the end is cut there) nor past max bytes.
inline size_t Ram_StrLen(const uint8_t* ram, uint32_t addr, size_t max = RAM_SIZE) {
    size_t avail = Ram_Available(addr);
    if (max > avail) max = avail;
    const uint8_t* p = ram + (addr & RAM_MASK);
    const void* z = std::memchr(p, 0, max);
    return z ? size_t(static_cast<const uint8_t*>(z) - p) : max;
}

inline std::string Ram_ReadString(const uint8_t* ram, uint32_t addr, size_t max = RAM_SIZE) {
    size_t n = Ram_StrLen(ram, addr, max);
    return std::string(reinterpret_cast<const char*>(ram + (addr & RAM_MASK)), n);
}
