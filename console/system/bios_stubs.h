// The console C library's BIOS call stubs: t2 := the vector, t1 := the
// function number, then the vector through the dispatcher; the handler's v0
// is the stub's result.
#pragma once
#include "core/cpu_state.h"

void BiosStub_FlushCache(uint8_t* ram, CpuState& cpu);    // A(44h)
void BiosStub_Bcopy(uint8_t* ram, CpuState& cpu);         // A(27h)
void BiosStub_Bzero(uint8_t* ram, CpuState& cpu);         // A(28h)
void BiosStub_Memset(uint8_t* ram, CpuState& cpu);        // A(2Bh)
void BiosStub_Strcmp(uint8_t* ram, CpuState& cpu);        // A(17h)
void BiosStub_Rand(uint8_t* ram, CpuState& cpu);          // A(2Fh)
void BiosStub_A72(uint8_t* ram, CpuState& cpu);           // A(72h)
void BiosStub_B14Frame(uint8_t* ram, CpuState& cpu);      // B(14h) in a stack frame
void BiosStub_B14(uint8_t* ram, CpuState& cpu);           // B(14h)
void BiosStub_B16(uint8_t* ram, CpuState& cpu);           // B(16h)
void BiosStub_B18(uint8_t* ram, CpuState& cpu);           // B(18h)
void BiosStub_B19(uint8_t* ram, CpuState& cpu);           // B(19h)
void BiosStub_Open(uint8_t* ram, CpuState& cpu);          // B(32h)
void BiosStub_Read(uint8_t* ram, CpuState& cpu);          // B(34h)
void BiosStub_Write(uint8_t* ram, CpuState& cpu);         // B(35h)
void BiosStub_Close(uint8_t* ram, CpuState& cpu);         // B(36h)
void BiosStub_Exit(uint8_t* ram, CpuState& cpu);          // B(38h)
void BiosStub_CdControl(uint8_t* ram, CpuState& cpu);     // B(3Fh)
void BiosStub_Delete(uint8_t* ram, CpuState& cpu);        // B(41h)
void BiosStub_FirstFile(uint8_t* ram, CpuState& cpu);     // B(42h)
void BiosStub_NextFile(uint8_t* ram, CpuState& cpu);      // B(43h)
void BiosStub_B45(uint8_t* ram, CpuState& cpu);           // B(45h)
void BiosStub_Puts(uint8_t* ram, CpuState& cpu);          // B(4Ch)
void BiosStub_C0A(uint8_t* ram, CpuState& cpu);           // C(0Ah)

// The stub shape for other callers: t2 := vector, t1 := function, call.
void Bios_CallVector(uint8_t* ram, CpuState& cpu, uint32_t vector, uint32_t function);
