// Interim: the interpreter is being written.
#include "core/interpreter.h"

#include "core/core_log.h"

void Interp_Run(uint8_t*, CpuState&, uint32_t start) { Core_Log("[INTERP] not available, skipping %08X\n", start); }
