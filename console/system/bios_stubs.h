// The console C library's BIOS call stubs: t2 := the vector, t1 := the
// function number, then the vector through the dispatcher; the handler's v0
// is the stub's result.
#pragma once
#include "core/cpu_state.h"

void BiosStub_FlushCache(uint8_t* ram, CpuState& cpu);    // 0x80062B50 A(44h)
void BiosStub_Bcopy(uint8_t* ram, CpuState& cpu);         // 0x80062B60 A(27h)
void BiosStub_Bzero(uint8_t* ram, CpuState& cpu);         // 0x80062B70 A(28h)
void BiosStub_Memset(uint8_t* ram, CpuState& cpu);        // 0x80062B80 A(2Bh)
void BiosStub_Strcmp(uint8_t* ram, CpuState& cpu);        // 0x80062BC0 A(17h)
void BiosStub_Rand(uint8_t* ram, CpuState& cpu);          // 0x80062BF0 A(2Fh)
void BiosStub_A72(uint8_t* ram, CpuState& cpu);           // 0x80062B20 A(72h)
void BiosStub_B14Frame(uint8_t* ram, CpuState& cpu);      // 0x80061B0C B(14h) in a stack frame
void BiosStub_B14(uint8_t* ram, CpuState& cpu);           // 0x80062890 B(14h)
void BiosStub_B16(uint8_t* ram, CpuState& cpu);           // 0x80062830 B(16h)
void BiosStub_B18(uint8_t* ram, CpuState& cpu);           // 0x80062A80 B(18h)
void BiosStub_B19(uint8_t* ram, CpuState& cpu);           // 0x80062A50 B(19h)
void BiosStub_Open(uint8_t* ram, CpuState& cpu);          // 0x80062B10 B(32h)
void BiosStub_Read(uint8_t* ram, CpuState& cpu);          // 0x80062AC0 B(34h)
void BiosStub_Write(uint8_t* ram, CpuState& cpu);         // 0x80062860 B(35h)
void BiosStub_Close(uint8_t* ram, CpuState& cpu);         // 0x80062850 B(36h)
void BiosStub_Exit(uint8_t* ram, CpuState& cpu);          // 0x80062C10 B(38h)
void BiosStub_CdControl(uint8_t* ram, CpuState& cpu);     // 0x80062C20 B(3Fh)
void BiosStub_Delete(uint8_t* ram, CpuState& cpu);        // 0x800628A0 B(41h)
void BiosStub_FirstFile(uint8_t* ram, CpuState& cpu);     // 0x80062B30 B(42h)
void BiosStub_NextFile(uint8_t* ram, CpuState& cpu);      // 0x80062AA0 B(43h)
void BiosStub_B45(uint8_t* ram, CpuState& cpu);           // 0x80062880 B(45h)
void BiosStub_Puts(uint8_t* ram, CpuState& cpu);          // 0x8004C8D4 B(4Ch)
void BiosStub_C0A(uint8_t* ram, CpuState& cpu);           // 0x80062B00 C(0Ah)

// The stub shape for other callers: t2 := vector, t1 := function, call.
void Bios_CallVector(uint8_t* ram, CpuState& cpu, uint32_t vector, uint32_t function);
