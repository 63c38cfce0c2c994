/*
 * Sets up a fixture's RAM and function map from the demo executable and the program's function
 * table.
 */
#include "tests/support/program_ram.h"

#include <gtest/gtest.h>

#include "core/console_ram.h"
#include "core/function_map.h"
#include "tools/lib/demo_disc.h"

namespace {

void CallThroughNull(uint8_t*, CpuState& cpu) {
    ADD_FAILURE() << "a call through a null routine address (ra 0x" << std::hex << cpu[RA] << ")";
    // V0 carries a routine's result, so the caller goes on with a plain 0 after the failure is
    // recorded.
    cpu[V0] = 0;
}

}  // namespace

void LoadDemoExeData(uint8_t* ram) {
    const tools::PsxExe exe = tools::BuildDemoExe();
    Ram_CopyIn(ram, exe.loadAddress, exe.text.data(), exe.text.size());
}

void MapProgramRoutines() {
    Core_FillFunctionMap(Core_FunctionTable(), Core_FunctionTableCount());
    Core_MapFunction(0, CallThroughNull);
}
