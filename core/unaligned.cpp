/*
 * Carries out the console's unaligned word accesses and its checked divisions on host values. Each
 * load or store touches one aligned little-endian word, and a left and right pair together moves
 * four bytes that straddle two words. The division helpers report a zero divisor and return 0, so
 * the host never divides by zero.
 */
#include "core/unaligned.h"

#include "core/arith.h"
#include "core/console_ram.h"
#include "core/core_log.h"

namespace {
// The aligned word that holds the byte at address, as the console's bus
// fetches it for the unaligned forms.
inline uint32_t AlignedWordAddress(uint32_t address) { return address & 0x1FFFFC; }
}  // namespace

// Fills rt's upper bytes, up to and including the byte at address, and keeps the rest, so the pair
// works in either order if the second call gets the first's result. For a word at 0x1001, this
// runs on 0x1004 and supplies the top byte; Core_LoadWordRight on 0x1001 supplies the lower three.
uint32_t Core_LoadWordLeft(const uint8_t* ram, uint32_t rt, uint32_t base, int32_t offset) {
    uint32_t address = base + U32(offset);
    uint32_t word = Ram_Read32(ram, AlignedWordAddress(address));
    switch (address & 3) {
        case 0: return (rt & 0x00FFFFFF) | (word << 24);
        case 1: return (rt & 0x0000FFFF) | (word << 16);
        case 2: return (rt & 0x000000FF) | (word << 8);
        default: return word;
    }
}

uint32_t Core_LoadWordRight(const uint8_t* ram, uint32_t rt, uint32_t base, int32_t offset) {
    uint32_t address = base + U32(offset);
    uint32_t word = Ram_Read32(ram, AlignedWordAddress(address));
    switch (address & 3) {
        case 0: return word;
        case 1: return (rt & 0xFF000000) | (word >> 8);
        case 2: return (rt & 0xFFFF0000) | (word >> 16);
        default: return (rt & 0xFFFFFF00) | (word >> 24);
    }
}

// The word is read first so that its bytes above address survive the write. Storing 0x11223344 at
// 0x1001 puts 0x11 at 0x1004 here, and Core_StoreWordRight puts 44 33 22 at 0x1001-0x1003.
void Core_StoreWordLeft(uint8_t* ram, uint32_t base, int32_t offset, uint32_t rt) {
    uint32_t address = base + U32(offset);
    uint32_t at = AlignedWordAddress(address);
    uint32_t word = Ram_Read32(ram, at);
    switch (address & 3) {
        case 0: word = (word & 0xFFFFFF00) | (rt >> 24); break;
        case 1: word = (word & 0xFFFF0000) | (rt >> 16); break;
        case 2: word = (word & 0xFF000000) | (rt >> 8); break;
        default: word = rt; break;
    }
    Ram_Write32(ram, at, word);
}

void Core_StoreWordRight(uint8_t* ram, uint32_t base, int32_t offset, uint32_t rt) {
    uint32_t address = base + U32(offset);
    uint32_t at = AlignedWordAddress(address);
    uint32_t word = Ram_Read32(ram, at);
    switch (address & 3) {
        case 0: word = rt; break;
        case 1: word = (word & 0x000000FF) | (rt << 8); break;
        case 2: word = (word & 0x0000FFFF) | (rt << 16); break;
        default: word = (word & 0x00FFFFFF) | (rt << 24); break;
    }
    Ram_Write32(ram, at, word);
}

void Core_ReportBreak(uint32_t value) { Core_Log("[PS1] BREAK instruction hit! Code: %d\n", S32(value)); }

// With g = 0, both root divisions of SolveBallistic come back as 0 and it returns -1.
int32_t Core_DivS32(int32_t a, int32_t b, uint32_t breakAddress) {
    if (b == 0) {
        Core_ReportBreak(breakAddress);
        return 0;
    }
    return DivS32NoTrap(a, b);
}

uint32_t Core_DivU32(uint32_t a, uint32_t b, uint32_t breakAddress) {
    if (b == 0) {
        Core_ReportBreak(breakAddress);
        return 0;
    }
    return a / b;
}

int32_t Core_RemS32(int32_t a, int32_t b, uint32_t breakAddress) {
    if (b == 0) {
        Core_ReportBreak(breakAddress);
        return 0;
    }
    return RemS32NoTrap(a, b);
}

// A zero divisor gives 0, not the dividend.
uint32_t Core_RemU32(uint32_t a, uint32_t b, uint32_t breakAddress) {
    if (b == 0) {
        Core_ReportBreak(breakAddress);
        return 0;
    }
    return a % b;
}
