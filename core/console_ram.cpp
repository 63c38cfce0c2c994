/*
 * Holds the storage for console RAM and the register-file pointer, initially null.
 */
#include "core/console_ram.h"

#include "core/cpu_state.h"

alignas(16) uint8_t ConsoleRAM[RAM_SIZE];

CpuState* g_CpuState = nullptr;
