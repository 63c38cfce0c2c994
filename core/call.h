// Calling console routines from translated code, as the console's calling
// convention has it: a0-a3 in registers, further arguments on the stack from
// sp + 16 on, the result in v0.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "core/console_ram.h"
#include "core/cpu_state.h"
#include "core/function_map.h"

// The index-th stack argument of the routine running now (the fifth argument
// is index 0, at sp + 16).
inline uint32_t Core_StackArg(const uint8_t* ram, const CpuState& cpu, unsigned index) {
    return Ram_Read32(ram, cpu[SP] + 16u + 4u * index);
}

// A stack frame of its own on the console stack for the lifetime of the
// object: sp is lowered by size (rounded up to 8) and always put back, also
// when the routine returns early. Console code kept local arrays and outgoing
// stack arguments in such a frame; Base() is its lowest address.
class Core_StackFrame {
   public:
    Core_StackFrame(CpuState& cpu, uint32_t size) : cpu_(cpu), saved_(cpu[SP]) {
        cpu_[SP] = saved_ - ((size + 7u) & ~7u);
    }
    ~Core_StackFrame() { cpu_[SP] = saved_; }
    Core_StackFrame(const Core_StackFrame&) = delete;
    Core_StackFrame& operator=(const Core_StackFrame&) = delete;
    uint32_t Base() const { return cpu_[SP]; }

   private:
    CpuState& cpu_;
    uint32_t saved_;
};

// Calls fn with the given arguments: the first four in a0-a3 (registers not
// given are left as they are), the rest at sp + 16 on in a frame of their
// own that is put back afterwards. Returns v0.
inline uint32_t Core_Call(uint8_t* ram, CpuState& cpu, HostFunction fn, std::initializer_list<uint32_t> args = {}) {
    size_t i = 0;
    for (uint32_t a : args) {
        if (i == 4) break;
        cpu[A0 + i++] = a;
    }
    if (args.size() <= 4) {
        fn(ram, cpu);
        return cpu[V0];
    }
    Core_StackFrame frame(cpu, uint32_t(16 + 4 * (args.size() - 4)));
    i = 0;
    for (uint32_t a : args) {
        if (i >= 4) Ram_Write32(ram, frame.Base() + 16u + 4u * uint32_t(i - 4), a);
        ++i;
    }
    fn(ram, cpu);
    return cpu[V0];
}

// The same through the dispatcher, for an address held in RAM (hooks,
// callbacks, function pointers of the game's data).
inline uint32_t Core_CallAddressWith(uint8_t* ram, CpuState& cpu, uint32_t address,
                                     std::initializer_list<uint32_t> args) {
    return Core_Call(ram, cpu, Core_LookupFunction(address), args);
}

// A call to a console routine that this program does not have yet. It goes
// through the dispatcher by its console address (the "[FATAL]" line and no
// effect until the routine exists), with v0 preset to the neutral answer the
// caller reads when nothing ran. Once the routine lands, its callers call it
// directly; a test fails for every address here that the table already has.
inline uint32_t Core_CallPending(uint8_t* ram, CpuState& cpu, uint32_t address,
                                 std::initializer_list<uint32_t> args = {}, uint32_t neutralV0 = 0) {
    cpu[V0] = neutralV0;
    return Core_Call(ram, cpu, Core_LookupFunction(address), args);
}
