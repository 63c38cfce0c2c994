#include "console/system/bios_stubs.h"

#include "core/console_ram.h"
#include "core/core_log.h"
#include "core/function_map.h"

void Bios_CallVector(uint8_t* ram, CpuState& cpu, uint32_t vector, uint32_t function) {
    cpu[T2] = vector;
    cpu[T1] = function;
    Core_LookupFunction(vector)(ram, cpu);
}

namespace {
constexpr uint32_t A = 0xA0, B = 0xB0, C = 0xC0;
}

void BiosStub_FlushCache(uint8_t* ram, CpuState& cpu) { Bios_CallVector(ram, cpu, A, 0x44); }

void BiosStub_Bcopy(uint8_t* ram, CpuState& cpu) {
    Core_Log("bcopy_recomp\n");
    Bios_CallVector(ram, cpu, A, 0x27);
}

void BiosStub_Bzero(uint8_t* ram, CpuState& cpu) { Bios_CallVector(ram, cpu, A, 0x28); }
void BiosStub_Memset(uint8_t* ram, CpuState& cpu) { Bios_CallVector(ram, cpu, A, 0x2B); }
void BiosStub_Strcmp(uint8_t* ram, CpuState& cpu) { Bios_CallVector(ram, cpu, A, 0x17); }
void BiosStub_Rand(uint8_t* ram, CpuState& cpu) { Bios_CallVector(ram, cpu, A, 0x2F); }
void BiosStub_A72(uint8_t* ram, CpuState& cpu) { Bios_CallVector(ram, cpu, A, 0x72); }

void BiosStub_B14Frame(uint8_t* ram, CpuState& cpu) {
    // The console routine keeps ra in a 24-byte frame around the call.
    cpu[SP] -= 24;
    Ram_Write32(ram, cpu[SP] + 16, cpu[RA]);
    Bios_CallVector(ram, cpu, B, 0x14);
    cpu[RA] = Ram_Read32(ram, cpu[SP] + 16);
    cpu[SP] += 24;
}

void BiosStub_B14(uint8_t* ram, CpuState& cpu) { Bios_CallVector(ram, cpu, B, 0x14); }
void BiosStub_B16(uint8_t* ram, CpuState& cpu) { Bios_CallVector(ram, cpu, B, 0x16); }
void BiosStub_B18(uint8_t* ram, CpuState& cpu) { Bios_CallVector(ram, cpu, B, 0x18); }
void BiosStub_B19(uint8_t* ram, CpuState& cpu) { Bios_CallVector(ram, cpu, B, 0x19); }
void BiosStub_Open(uint8_t* ram, CpuState& cpu) { Bios_CallVector(ram, cpu, B, 0x32); }
void BiosStub_Read(uint8_t* ram, CpuState& cpu) { Bios_CallVector(ram, cpu, B, 0x34); }
void BiosStub_Write(uint8_t* ram, CpuState& cpu) { Bios_CallVector(ram, cpu, B, 0x35); }
void BiosStub_Close(uint8_t* ram, CpuState& cpu) { Bios_CallVector(ram, cpu, B, 0x36); }

void BiosStub_Exit(uint8_t* ram, CpuState& cpu) {
    Core_Log("DM_exit\n");
    Bios_CallVector(ram, cpu, B, 0x38);
}

void BiosStub_CdControl(uint8_t* ram, CpuState& cpu) { Bios_CallVector(ram, cpu, B, 0x3F); }
void BiosStub_Delete(uint8_t* ram, CpuState& cpu) { Bios_CallVector(ram, cpu, B, 0x41); }
void BiosStub_FirstFile(uint8_t* ram, CpuState& cpu) { Bios_CallVector(ram, cpu, B, 0x42); }
void BiosStub_NextFile(uint8_t* ram, CpuState& cpu) { Bios_CallVector(ram, cpu, B, 0x43); }
void BiosStub_B45(uint8_t* ram, CpuState& cpu) { Bios_CallVector(ram, cpu, B, 0x45); }
void BiosStub_Puts(uint8_t* ram, CpuState& cpu) { Bios_CallVector(ram, cpu, B, 0x4C); }
void BiosStub_C0A(uint8_t* ram, CpuState& cpu) { Bios_CallVector(ram, cpu, C, 0x0A); }
