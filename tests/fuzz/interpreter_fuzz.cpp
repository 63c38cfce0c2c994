// The interpreter on module code: the input is a map module's code at
// 0x801A0000, run from its first word as a map hook is. Module code may call
// the console libraries' heap, C library and GPU command queue (whose "run
// at once" entry re-enters module code), which are mapped here; calls
// elsewhere reach the dispatcher's unknown-address answer.
#include <set>

#include "console/gpu/ordering_table.h"
#include "console/system/c_library.h"
#include "console/system/heap.h"
#include "core/function_map.h"
#include "core/interpreter.h"
#include "core/routine_list.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::set<HostFunction> wanted = {GPU_SafeExecute, Heap_Init,  Heap_Allocate, Heap_Release,
                                           Heap_Resize,     Heap_Extend, Lib_Strcat,   Lib_Strcpy,
                                           Lib_Strncmp,     Lib_Atoi,    GamePrintf,   DoNothing,
                                           ReturnZero,      ReturnOne};
    Core_ClearFunctionMap();
    const FunctionTableEntry* table = Core_FunctionTable();
    for (size_t i = 0; i < Core_FunctionTableCount(); ++i)
        if (wanted.count(table[i].fn)) Core_MapFunction(table[i].offset + FUNCTION_TABLE_BASE, table[i].fn);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CpuState& cpu = fuzz::FreshState();
    constexpr uint32_t MODULE = 0x801A0000;
    fuzz::Place(MODULE, data, size, 0x10000);
    cpu[RA] = 0x80012340;  // a translated caller's return address
    cpu[GP] = 0x800762C0;
    Interp_Run(ConsoleRAM, cpu, MODULE);
    return 0;
}
