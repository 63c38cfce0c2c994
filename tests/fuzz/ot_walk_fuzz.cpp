// The ordering-table walk: the input is RAM from 0x80100000 on (tables and
// packets), walked from its first word as the frame's draw does.
#include "console/gpu/ordering_table.h"
#include "platform/gpu/draw_splits.h"
#include "platform/gpu/gpu_state.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CpuState& cpu = fuzz::FreshState();
    constexpr uint32_t BASE = 0x80100000;
    fuzz::Place(BASE, data, size, 0x40000);
    GR_ResetEnvironments();
    GR_ResetDrawLists();
    cpu[A0] = BASE;
    ParsePrimitivesLinkedList(ConsoleRAM, cpu);
    return 0;
}
