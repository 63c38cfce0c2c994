/*
 * Gives each BIOS call its own routine, so console code that calls a stub's address ends up in the
 * dispatcher with the right vector and function number. The stubs themselves hold no state and
 * load only t1 and t2, so the caller's arguments in a0 to a3 reach the handler as they were set.
 * The routine table at the end ties console addresses to these stubs, and some addresses in the
 * same range to ReturnZero or DoNothing instead of a BIOS call.
 */
#include "console/system/bios_stubs.h"

#include "core/call.h"
#include "core/console_ram.h"
#include "core/core_log.h"
#include "core/function_map.h"
#include "core/routine_list.h"

// One vector serves many functions, so the handler can tell them apart only by t1, which must be
// loaded before the dispatch. Whatever the caller held in t1 and t2 is lost. The interrupt manager
// calls this directly too, after loading a0 itself.
void Bios_CallVector(uint8_t* ram, CpuState& cpu, uint32_t vector, uint32_t function) {
    cpu[T2] = vector;
    cpu[T1] = function;
    Core_CallAddress(ram, cpu, vector);
}

namespace {
// The three BIOS entry addresses. A function number means something only together with its vector.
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
    Core_StackFrame frame(cpu, 24);
    // The first 16 bytes of a MIPS frame belong to the called routine, as the home of a0 to a3, so
    // ra is kept just above them.
    Ram_Write32(ram, frame.Base() + 16, cpu[RA]);
    Bios_CallVector(ram, cpu, B, 0x14);
    // Read back while the frame still exists, so the caller gets its own return address whatever
    // the handler did to ra.
    cpu[RA] = Ram_Read32(ram, frame.Base() + 16);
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
    // Logged before the call, so the line appears even if the handler does not come back.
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

// B(14h) has two entries: 0x80061B0C goes to the framed form and 0x80062890 to the plain one.
DM_ROUTINES(
    DM_ROUTINE(0x8004C8D4, BiosStub_Puts),
    DM_ROUTINE(0x80061B0C, BiosStub_B14Frame),
    DM_ROUTINE(0x80062820, ReturnZero),
    DM_ROUTINE(0x80062830, BiosStub_B16),
    DM_ROUTINE(0x80062850, BiosStub_Close),
    DM_ROUTINE(0x80062860, BiosStub_Write),
    DM_ROUTINE(0x80062870, ReturnZero),
    DM_ROUTINE(0x80062880, BiosStub_B45),
    DM_ROUTINE(0x80062890, BiosStub_B14),
    DM_ROUTINE(0x800628A0, BiosStub_Delete),
    DM_ROUTINE(0x80062A30, ReturnZero),
    DM_ROUTINE(0x80062A40, DoNothing),
    DM_ROUTINE(0x80062A50, BiosStub_B19),
    DM_ROUTINE(0x80062A70, DoNothing),
    DM_ROUTINE(0x80062A80, BiosStub_B18),
    DM_ROUTINE(0x80062A90, DoNothing),
    DM_ROUTINE(0x80062AA0, BiosStub_NextFile),
    DM_ROUTINE(0x80062AB0, ReturnZero),
    DM_ROUTINE(0x80062AC0, BiosStub_Read),
    DM_ROUTINE(0x80062AD0, ReturnZero),
    DM_ROUTINE(0x80062AE0, ReturnZero),
    DM_ROUTINE(0x80062B00, BiosStub_C0A),
    DM_ROUTINE(0x80062B10, BiosStub_Open),
    DM_ROUTINE(0x80062B20, BiosStub_A72),
    DM_ROUTINE(0x80062B30, BiosStub_FirstFile),
    DM_ROUTINE(0x80062B40, DoNothing),
    DM_ROUTINE(0x80062B50, BiosStub_FlushCache),
    DM_ROUTINE(0x80062B60, BiosStub_Bcopy),
    DM_ROUTINE(0x80062B70, BiosStub_Bzero),
    DM_ROUTINE(0x80062B80, BiosStub_Memset),
    DM_ROUTINE(0x80062BC0, BiosStub_Strcmp),
    DM_ROUTINE(0x80062BF0, BiosStub_Rand),
    DM_ROUTINE(0x80062C10, BiosStub_Exit),
    DM_ROUTINE(0x80062C20, BiosStub_CdControl));
