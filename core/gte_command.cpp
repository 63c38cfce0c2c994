// Interim: the coprocessor interpreter is being written.
#include "core/gte_command.h"

#include "core/core_log.h"

void Core_GteCommand(CpuState&, uint32_t command) { Core_Log("[CORE] GTE command %08X not available\n", command); }
