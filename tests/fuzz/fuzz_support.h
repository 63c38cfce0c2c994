// What the fuzz targets share: the console RAM and one register file made
// fresh for every input, the program's routines mapped, bounded placement of
// input bytes in RAM, helpers for the seeds, and a disc image the core reads
// from an in-memory file.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/console_ram.h"
#include "core/cpu_state.h"
#include "core/function_map.h"

namespace fuzz {

// The stack the targets' calls run on (the game's own stack top).
constexpr uint32_t STACK_TOP = 0x801F0000;

// The target's registers zeroed with the game's stack and made the current
// ones, for one input.
inline CpuState& FreshRegisters() {
    static CpuState cpu;
    std::memset(&cpu, 0, sizeof cpu);
    cpu[SP] = STACK_TOP;
    g_CpuState = &cpu;
    return cpu;
}

// RAM cleared and registers zeroed with the game's stack, for one input.
inline CpuState& FreshState() {
    std::memset(ConsoleRAM, 0, RAM_SIZE);
    return FreshRegisters();
}

// The program's routines in the function map, then the target's stand-ins
// over them. A target calls it once, for a static.
inline bool MapProgram(std::initializer_list<std::pair<uint32_t, HostFunction>> standIns = {}) {
    Core_FillFunctionMap(Core_FunctionTable(), Core_FunctionTableCount());
    for (const auto& [address, fn] : standIns) Core_MapFunction(address, fn);
    return true;
}

// Copies at most max bytes of the input to RAM at address; returns the count.
inline uint32_t Place(uint32_t address, const uint8_t* data, size_t size, size_t max) {
    if (size > max) size = max;
    return uint32_t(Ram_CopyIn(ConsoleRAM, address, data, size));
}

// Reads fixed-size fields from the front of the input, zeros once it ends.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    uint8_t U8() { return pos < size ? data[pos++] : 0; }
    uint16_t U16() { return uint16_t(U8() | (U8() << 8)); }
    uint32_t U32() { return uint32_t(U16()) | (uint32_t(U16()) << 16); }
    bool Done() const { return pos >= size; }
    const uint8_t* Rest() const { return data + (pos < size ? pos : size); }
    size_t RestSize() const { return pos < size ? size - pos : 0; }
    // The next n bytes of the input copied to RAM at address (as many as
    // there are), the cursor moved past all n.
    void Take(uint8_t* ram, uint32_t address, size_t n) {
        const size_t k = std::min(n, RestSize());
        if (k) std::memcpy(ram + (address & RAM_MASK), data + pos, k);
        pos += n;
    }
};

// Seed building: a text's bytes, a little-endian word appended.
inline std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }
inline void AppendWord(std::vector<uint8_t>& out, uint32_t w) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(w >> (8 * i)));
}

// Serves bytes as the disc image the core opens by path: an in-memory file
// rewritten for every input, so no input ever touches the real disk.
bool OpenDiscImage(const std::vector<uint8_t>& image);
bool OpenDiscImage(const uint8_t* data, size_t size);
// The in-memory file behind the disc image, for targets that rewrite
// sectors of it in place between inputs.
int DiscImageFd();

}  // namespace fuzz
