// Interim: the BIOS functions are being written; every call is answered as an
// unhandled one.
#include "core/bios.h"

#include "core/core_log.h"

void Bios_CallA(uint8_t*, CpuState& cpu) {
    Core_Log("[BIOS] WARNING: Unhandled A-function: 0x%02X\n", cpu[T1]);
    cpu[V0] = 1;
}
void Bios_CallB(uint8_t*, CpuState& cpu) {
    Core_Log("[BIOS] B-Call: 0x%02X (a0=0x%08X)\n", cpu[T1], cpu[A0]);
    cpu[V0] = 0;
}
void Bios_CallC(uint8_t*, CpuState& cpu) { Core_Log("[BIOS] C-Call: 0x%02X (a0=0x%08X)\n", cpu[T1], cpu[A0]); }
