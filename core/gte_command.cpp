// The coprocessor command entry of translated and interpreted code.
//
// The command runs directly on CpuState words 35..98: the file there has the
// coprocessor's hardware order, so the result is the one a copy into the
// host file, the command and a copy back would give, without moving 512
// bytes around every command of every frame.
#include "core/gte_command.h"

#include "platform/geometry/gte.h"

void Core_GteCommand(CpuState& cpu, uint32_t command) { GTE_ExecuteOn(&cpu.r[GTE_DATA], command); }
