/*
 * Host versions of the console's CD library routines, entered through the address table at the
 * end. Each takes its arguments from the A registers, mostly answers in V0, and keeps much of its
 * state in fixed words of console RAM. Disc data goes from the image straight into RAM, starting
 * at the shared CurrentLba, which both sector reads move on. Commands pass by register to
 * DM_CdControl or to a logging routine, while the wait routines poll flag bytes or the DMA control
 * word. Set-up clears the state words, installs the interrupt handler and resets the registers, in
 * that order.
 */
#include "console/cd/cd_library.h"

#include <cstring>

#include "console/cd/cd_registers.h"
#include "console/cd/stream_ring.h"
#include "console/system/c_library.h"
#include "console/system/interrupts.h"
#include "console/system/vsync.h"
#include "core/call.h"
#include "core/cd_emulation.h"
#include "core/console_ram.h"
#include "core/core_log.h"
#include "core/disc_image.h"
#include "core/function_map.h"
#include "core/routine_list.h"
#include "platform/system/zeri_system.h"

namespace {

// Console addresses of the library's own routines that it stores as
// callbacks: the interrupt handler and the three event routines.
constexpr uint32_t CD_INTERRUPT_HANDLER = 0x8004F0C4;
// These addresses must agree with the routine table below. The two done addresses differ there but
// lead to the same host routine.
constexpr uint32_t CD_EVENT_READY = 0x8004F3A0;
constexpr uint32_t CD_EVENT_DONE = 0x8004F3C8;
constexpr uint32_t CD_EVENT_DONE2 = 0x8004F3F0;
constexpr uint32_t CD_RETRY_LIMIT_WORD = 0x8006F494;

constexpr uint32_t WAIT_DEADLINE_TICKS = 480;
// The pass count is what bounds both wait loops, so a flag that never changes cannot hang the
// game.
constexpr uint32_t WAIT_PASSES = 0x1E0000;
constexpr uint32_t REGISTER_POLLS = 0x10000;

// Keeps two decimal digits only: 74 gives 0x74, but 123 gives 0x23.
uint8_t Bcd(uint32_t v) { return uint8_t(((v / 10) % 10) << 4 | (v % 10)); }
uint32_t FromBcd(uint8_t b) { return uint32_t(b >> 4) * 10 + (b & 15); }

// The sector loop of both sector reads: m sectors from CurrentLba to dst.
// Cut where RAM ends; sectors past the image's end leave their bytes as
// they were. Returns the sectors covered.
uint32_t ReadSectorsToRam(uint8_t* ram, uint32_t dst, uint32_t count) {
    // A count of zero still reads one sector.
    uint32_t m = count == 0 ? 1 : count;
    // Rounded up, so a last sector that fits only in part still counts. With no RAM left at dst,
    // room is 0: nothing is read and CurrentLba stays put.
    uint32_t room = (Ram_Available(dst) + SECTOR_DATA_SIZE - 1) / SECTOR_DATA_SIZE;
    if (m > room) m = room;
    uint8_t sector[SECTOR_DATA_SIZE];
    for (uint32_t i = 0; i < m; ++i) {
        uint32_t at = dst + i * SECTOR_DATA_SIZE;
        if (Disc_ReadSector(uint32_t(CurrentLba) + i, sector)) Ram_CopyIn(ram, at, sector, SECTOR_DATA_SIZE);
    }
    // Moves past all sectors covered, also those the image could not supply, so the next read goes
    // on from the right place.
    CurrentLba += int32_t(m);
    return m;
}

// Goes through a host buffer, so the two eight-byte areas may overlap.
void CopyResult(uint8_t* ram, uint32_t from, uint32_t to) {
    uint8_t bytes[8];
    Ram_CopyOut(ram, from, bytes, 8);
    Ram_CopyIn(ram, to, bytes, 8);
}

void ClearStateWords(uint8_t* ram, CpuState& cpu) {
    Ram_Write32(ram, CD_CALLBACK_WORD, 0);
    Ram_Write32(ram, CD_CALLBACK_WORD2, 0);
    Ram_Write32(ram, CD_LAST_STATUS, 0);
    Ram_Write32(ram, CD_LAST_MODE, 0);
    for (uint32_t i = 0; i < 10; ++i) Ram_Write32(ram, CD_INTR_WORDS + 4 * i, 0);
    TakeVSyncCallback(ram, cpu);
}

// The arguments go by register as in a console call, so the caller's A0 and A1 are lost.
void InstallHandler(uint8_t* ram, CpuState& cpu) {
    cpu[A0] = 2;
    cpu[A1] = CD_INTERRUPT_HANDLER;
    SetInterruptCallback(ram, cpu);
}

// Sends the command in A0 with the callback word held at zero, then puts the old callback back. V0
// ends as 1.
void IssueWithSavedCallback(uint8_t* ram, CpuState& cpu) {
    uint32_t saved = Ram_Read32(ram, CD_CALLBACK_WORD);
    Ram_Write32(ram, CD_CALLBACK_WORD, 0);
    uint32_t command = cpu[A0];
    // The command write always succeeds here, so the retry ends at once.
    do {
        // Loaded again on each turn, because a called routine may change the argument registers.
        cpu[A0] = command;
        CD_cw_8004DBE0(ram, cpu);
    } while (cpu[V0] == 0);
    Ram_Write32(ram, CD_CALLBACK_WORD, saved);
    cpu[V0] = 1;
}

}  // namespace

// Takes BCD bytes; 75 frames make a second and sector 0 lies at 00:02:00. For 01:02:03: 62 seconds
// * 75 + 3 = 4653, less 150 = 4503. Positions before two seconds give negative sectors.
int32_t Cd_MsfToSector(uint8_t minute, uint8_t second, uint8_t frame) {
    return int32_t((FromBcd(minute) * 60 + FromBcd(second)) * 75 + FromBcd(frame)) - 150;
}

void Cd_SectorToMsf(int32_t sector, uint8_t out[3]) {
    // The console's add wraps in 32 bits; a position from a damaged
    // directory record may be anything, so the sum is taken unsigned.
    uint32_t f = uint32_t(sector) + 150u;
    // Sector 4503 gives f = 4653, so 1 minute, 62 % 60 = 2 seconds and 3 frames. Minutes above 99
    // lose their hundreds in Bcd.
    out[0] = Bcd(f / (60 * 75));
    out[1] = Bcd((f / 75) % 60);
    out[2] = Bcd(f % 75);
}

void DM_CdMode(uint8_t*, CpuState& cpu) {
    Core_Log("DM_CdMode\n");
    cpu[V0] = 0;
}

void DM_CdLastCom(uint8_t*, CpuState& cpu) {
    Core_Log("DM_CdLastCom\n");
    cpu[V0] = 1;
}

void CdFlush(uint8_t*, CpuState& cpu) {
    Core_Log("CdFlush\n");
    cpu[V0] = 0;
}

void DM_CdIntstr(uint8_t*, CpuState& cpu) {
    Core_Log("DM_CdIntstr\n");
    cpu[V0] = 0;
}

void Cd_WaitWrapper(uint8_t* ram, CpuState& cpu) { Cd_WaitCommandDone(ram, cpu); }

// Swaps in the callback from A0 and returns the old one, so the read must come before the write.
void Cd_SetCallbackWord(uint8_t* ram, CpuState& cpu) {
    cpu[V0] = Ram_Read32(ram, CD_CALLBACK_WORD);
    Ram_Write32(ram, CD_CALLBACK_WORD, cpu[A0]);
}

// Unlike Cd_SetCallbackWord, this keeps the address in a host variable and returns 0, not the
// previous callback.
void DMCD_CdSyncCallback(uint8_t*, CpuState& cpu) {
    CdSyncCallbackAddress = cpu[A0];
    Core_Log("DMCD_CdSyncCallback r4 : <0x%08X>\n", cpu[A0]);
    cpu[V0] = 0;
}

void DMCD_CdReadyCallback(uint8_t*, CpuState& cpu) {
    CdReadyCallbackAddress = cpu[A0];
    Core_Log("DMCD_CdReadyCallback r4 : <0x%08X>\n", cpu[A0]);
    cpu[V0] = 0;
}

void CdControl(uint8_t* ram, CpuState& cpu) { DM_CdControl(ram, cpu); }

void Cd_IssueRetryTail(uint8_t* ram, CpuState& cpu) { IssueWithSavedCallback(ram, cpu); }
void Cd_IssueCommandTail(uint8_t* ram, CpuState& cpu) { IssueWithSavedCallback(ram, cpu); }

// Entered with a 24-byte stack frame still open: RA must be reloaded from it before SP moves up to
// release it.
void Cd_ReturnOneTail(uint8_t* ram, CpuState& cpu) {
    cpu[V0] = 1;
    cpu[RA] = Ram_Read32(ram, cpu[SP] + 16);
    cpu[SP] += 24;
}

void Cd_TraceStubOne(uint8_t*, CpuState& cpu) {
    Core_Log("sub_8004CEBC\n\n");
    Core_Log("sub_8004EFD4\n");
    cpu[V0] = 1;
}

void Cd_DmaCallbackStub(uint8_t* ram, CpuState& cpu) {
    // Must come first, as the next line overwrites A0.
    cpu[A1] = cpu[A0];
    cpu[A0] = 3;
    CompleteStreamSector(ram, cpu);
    cpu[V0] = 0;
}

// Only the first word of the result area is set here; the copy takes eight bytes, so the second
// word goes out as it was. A zero A1 means no copy is wanted.
void Cd_TakeStatus(uint8_t* ram, CpuState& cpu) {
    Ram_Write32(ram, CD_RESULT_AREA, 1);
    if (cpu[A1] != 0) CopyResult(ram, CD_RESULT_AREA, cpu[A1]);
    cpu[V0] = 0;
}

// A0 is the sector count and A1 the destination. V0 is 0 only when there is no image; a read cut
// short by the end of RAM still gives 1.
void ReadDiscSectors(uint8_t* ram, CpuState& cpu) {
    // Without an image nothing can be read: the read fails, and no request
    // is reported done.
    if (!DiscImageFile) {
        cpu[V0] = 0;
        return;
    }
    uint32_t dst = cpu[A1];
    ReadSectorsToRam(ram, dst, cpu[A0]);
    // Only the request whose buffer this read filled is done; a read of the
    // file lookup's own buffer leaves a queued request waiting for its data.
    uint32_t head = Ram_Read32(ram, CD_CURRENT_REQUEST_WORD);
    // The word at offset 12 of a request is its buffer address; a zero head means no request is
    // queued.
    if (head != 0 && Ram_Read32(ram, head + 12) == dst) Ram_Write8(ram, head + CD_REQUEST_DONE_OFFSET, 1);
    cpu[V0] = 1;
}

// Takes its arguments the other way round from ReadDiscSectors: destination in A0, count in A1. It
// leaves the request queue alone and returns 0 with or without an image.
void ReadDiscSectorsPlain(uint8_t* ram, CpuState& cpu) {
    if (DiscImageFile) ReadSectorsToRam(ram, cpu[A0], cpu[A1]);
    cpu[V0] = 0;
}

void LbaToMsf(uint8_t* ram, CpuState& cpu) {
    uint8_t msf[3];
    Cd_SectorToMsf(int32_t(cpu[A0]), msf);
    for (uint32_t i = 0; i < 3; ++i) Ram_Write8(ram, cpu[A1] + i, msf[i]);
}

void MsfToLba(uint8_t* ram, CpuState& cpu) {
    uint32_t p = cpu[A0];
    cpu[V0] = uint32_t(Cd_MsfToSector(Ram_Read8(ram, p), Ram_Read8(ram, p + 1), Ram_Read8(ram, p + 2)));
}

// A0 of zero waits for an event; any other value looks once and returns 0 if none is there.
// Otherwise V0 is the event's flag byte, or -1 after a timeout. A1 receives the eight result
// bytes.
void Cd_WaitCommandDone(uint8_t* ram, CpuState& cpu) {
    uint32_t mode = cpu[A0];
    uint32_t result = cpu[A1];
    Ram_Write32(ram, CD_WAIT_DEADLINE, cpu[V0] + WAIT_DEADLINE_TICKS);
    Ram_Write32(ram, CD_WAIT_COUNTER, 0);
    for (uint32_t pass = 0; pass < WAIT_PASSES; ++pass) {
        uint8_t done = Ram_Read8(ram, CD_INTR_BYTES + 2);
        // Done is tested before ready. If both are set, this call returns done and leaves ready
        // for the next; each flag is cleared when taken, so an event is reported once.
        if (done) {
            Ram_Write8(ram, CD_INTR_BYTES + 2, 0);
            CopyResult(ram, CD_RESULT_AREA2, result);
            cpu[V0] = done;
            return;
        }
        uint8_t ready = Ram_Read8(ram, CD_INTR_BYTES + 1);
        if (ready) {
            Ram_Write8(ram, CD_INTR_BYTES + 1, 0);
            CopyResult(ram, CD_RESULT_AREA, result);
            cpu[V0] = ready;
            return;
        }
        if (mode != 0) {
            cpu[V0] = 0;
            return;
        }
        Ram_Write32(ram, CD_WAIT_COUNTER, pass + 1);
    }
    if (int32_t(Ram_Read32(ram, CD_MESSAGE_LEVEL)) > 0) GamePrintf_Host(ram, "CD timeout: %s", Ram_Read32(ram, CD_WAIT_NAME));
    // Also clears the done and ready flags, so the next wait does not start with old events.
    Cd_HwInitRegisters(ram, cpu);
    cpu[V0] = 0xFFFFFFFFu;
}

// Only logs the low command byte. The fixed 1 in V0 is what ends the loop in
// IssueWithSavedCallback after one turn.
void CD_cw_8004DBE0(uint8_t*, CpuState& cpu) {
    Core_Log("[CD_cw_8004DBE0] cmd=0x%02X\n", cpu[A0] & 0xFF);
    cpu[V0] = 1;
}

// On the console the index selects which register an address reaches, so each index write must
// stay ahead of its request write.
void Cd_HwResetSequence(uint8_t* ram, CpuState&) {
    Ram_Write8(ram, CD_INDEX_REGISTER, 1);
    Ram_Write8(ram, CD_REQUEST_REGISTER, 2);
    Ram_Write8(ram, CD_INDEX_REGISTER, 1);
    Ram_Write8(ram, CD_REQUEST_REGISTER, 3);
    Ram_Write8(ram, CD_INDEX_REGISTER, 0);
    Ram_Write8(ram, CD_REQUEST_REGISTER, 32);
}

void Cd_HwInitRegisters(uint8_t* ram, CpuState& cpu) {
    Cd_HwResetSequence(ram, cpu);
    // Bounded, so set-up goes on even if the low three bits never clear.
    for (uint32_t i = 0; i < REGISTER_POLLS && (Ram_Read8(ram, CD_INDEX_REGISTER) & 7); ++i) {
    }
    Ram_Write8(ram, CD_INTR_BYTES, 0);
    Ram_Write8(ram, CD_INTR_BYTES + 1, 0);
    Ram_Write8(ram, CD_INTR_BYTES + 2, 0);
    Ram_Write8(ram, CD_INTR_BYTES, 2);
    Ram_Write32(ram, CD_DELAY_REGISTER, 4901);
}

void Cd_VolumeInit(uint8_t*, CpuState& cpu) {
    Core_Log("[SPU] HW Init done\n");
    cpu[V0] = 0;
}

void Cd_InstallInterrupt(uint8_t* ram, CpuState& cpu) {
    ClearStateWords(ram, cpu);
    InstallHandler(ram, cpu);
}

void Cd_InitBody(uint8_t* ram, CpuState& cpu) {
    GamePrintf_Host(ram, "CD_init:");
    GamePrintf_Host(ram, "addr=%08x", CD_CALLBACK_WORD);
    ClearStateWords(ram, cpu);
    InstallHandler(ram, cpu);
    Cd_HwInitRegisters(ram, cpu);
    uint32_t limit = Ram_Read32(ram, CD_RETRY_LIMIT_WORD);
    uint32_t retries = 0;
    // Sends command 1 at least once and repeats while bit 0x10 of the result is set. A limit of 5
    // allows five sends, a limit of 0 still one, and anything above 16 is held to 16. V0 is 1
    // however the loop ends.
    do {
        cpu[A0] = 1;
        cpu[A1] = 0;
        cpu[A2] = CD_RESULT_AREA;
        DM_CdControl(ram, cpu);
        ++retries;
    } while ((Ram_Read8(ram, CD_RESULT_AREA) & 0x10) && retries < limit && retries < 16);
    cpu[V0] = 1;
}

// Answers at once without waiting; a nonzero A1 receives the status byte 2.
void CdWaitForCompletion(uint8_t* ram, CpuState& cpu) {
    Core_Log("-->CdWaitForCompletion\n");
    if (cpu[A1] != 0) Ram_Write8(ram, cpu[A1], 2);
    cpu[V0] = 0;
}

// Returns 0 on the first pass that finds the busy bit clear, or -1 when the passes run out.
void Cd_WaitDmaIdle(uint8_t* ram, CpuState& cpu) {
    Ram_Write32(ram, CD_WAIT_DEADLINE, VSyncCounter.load() + WAIT_DEADLINE_TICKS);
    for (uint32_t pass = 0; pass < WAIT_PASSES; ++pass) {
        if ((Ram_Read32(ram, CD_DMA_CONTROL) & DMA_BUSY_BIT) == 0) {
            cpu[V0] = 0;
            return;
        }
    }
    cpu[V0] = 0xFFFFFFFFu;
}

void Cd_TraceStubZero(uint8_t*, CpuState& cpu) {
    Core_Log("sub_8004EFD4\n");
    cpu[V0] = 0;
}

void Cd_InterruptHandler(uint8_t* ram, CpuState&) { Ram_Write8(ram, CD_INDEX_REGISTER, Ram_Read8(ram, CD_INDEX_REGISTER) & 3); }

// Counts down a running read. Kind 1 with sectors left moves the buffer on by one sector (512
// words make 2048 bytes) and returns until the last one. The last sector, or any other kind, falls
// through to end the read.
void Cd_ReadSectorHandler(uint8_t* ram, CpuState& cpu) {
    uint32_t kind = cpu[A0];
    uint32_t left = Ram_Read32(ram, CD_READ_LEFT);
    if (kind == 1 && left > 0) {
        Cd_TraceStub(ram, cpu);
        uint32_t words = Ram_Read32(ram, CD_READ_SECTOR_WORDS);
        Ram_Write32(ram, CD_READ_BUFFER, Ram_Read32(ram, CD_READ_BUFFER) + 4 * words);
        Ram_Write32(ram, CD_READ_LEFT, --left);
        if (left > 0) return;
    }
    // Puts back the callback set aside in the second word before the closing command goes out.
    Ram_Write32(ram, CD_CALLBACK_WORD, Ram_Read32(ram, CD_CALLBACK_WORD2));
    cpu[A0] = 9;
    cpu[A1] = 0;
    cpu[A2] = 0;
    DM_CdControl(ram, cpu);
    uint32_t readEnd = Ram_Read32(ram, CD_READ_END_WORD);
    if (readEnd != 0) {
        // Sectors remain only if the read was broken off: kind 1 with one left reaches 0 and
        // reports 2, while another kind with three left reports 5.
        cpu[A0] = Ram_Read32(ram, CD_READ_LEFT) ? 5 : 2;
        cpu[A1] = CD_RESULT_AREA;
        Core_CallAddress(ram, cpu, readEnd);
    }
}

// The ready event goes into the RAM callback word; the two done events go through A0 into the host
// variables.
void Cd_Start(uint8_t* ram, CpuState& cpu) {
    Core_Log("DM_CdLastCom\n");
    Ram_Write32(ram, CD_CALLBACK_WORD, CD_EVENT_READY);
    cpu[A0] = CD_EVENT_DONE;
    DMCD_CdSyncCallback(ram, cpu);
    cpu[A0] = CD_EVENT_DONE2;
    DMCD_CdReadyCallback(ram, cpu);
    cpu[V0] = 1;
}

// Sets only the two argument registers and leaves V0 alone; Cd_EventDone differs just in its
// second value.
void Cd_EventReady(uint8_t*, CpuState& cpu) {
    cpu[A0] = 0xF0000003;
    cpu[A1] = 32;
}

void Cd_EventDone(uint8_t*, CpuState& cpu) {
    cpu[A0] = 0xF0000003;
    cpu[A1] = 64;
}

void Cd_TraceStub(uint8_t*, CpuState&) { Core_Log("sub_8004F418\n"); }

// Ties each console address to its host routine. Several addresses may share one, as the
// ReturnZero entries do, and routines with a stored callback address need their entry here to
// match it.
DM_ROUTINES(
    DM_ROUTINE(0x8004C8A4, ReturnZero),
    DM_ROUTINE(0x8004C8B4, ReturnZero),
    DM_ROUTINE(0x8004C904, ReturnZero),
    DM_ROUTINE(0x8004C914, DM_CdMode),
    DM_ROUTINE(0x8004C924, DM_CdLastCom),
    DM_ROUTINE(0x8004C9B0, CdFlush),
    DM_ROUTINE(0x8004C9D0, ReturnZero),
    DM_ROUTINE(0x8004CA1C, DM_CdIntstr),
    DM_ROUTINE(0x8004CA58, Cd_WaitWrapper),
    DM_ROUTINE(0x8004CA78, Cd_SetCallbackWord),
    DM_ROUTINE(0x8004CA90, DMCD_CdSyncCallback),
    DM_ROUTINE(0x8004CAA8, DMCD_CdReadyCallback),
    DM_ROUTINE(0x8004CAC0, CdControl),
    DM_ROUTINE(0x8004CCA8, Cd_IssueRetryTail),
    DM_ROUTINE(0x8004CD7C, Cd_IssueCommandTail),
    DM_ROUTINE(0x8004CEA4, Cd_ReturnOneTail),
    DM_ROUTINE(0x8004CEBC, Cd_TraceStubOne),
    DM_ROUTINE(0x8004CEE0, Cd_DmaCallbackStub),
    DM_ROUTINE(0x8004CF24, Cd_TakeStatus),
    DM_ROUTINE(0x8004CF44, ReadDiscSectors),
    DM_ROUTINE(0x8004CFC4, LbaToMsf),
    DM_ROUTINE(0x8004D0C8, MsfToLba),
    DM_ROUTINE(0x8004D148, ReturnZero),
    DM_ROUTINE(0x8004D68C, ReturnZero),
    DM_ROUTINE(0x8004D910, Cd_WaitCommandDone),
    DM_ROUTINE(0x8004DBE0, CD_cw_8004DBE0),
    DM_ROUTINE(0x8004E048, Cd_HwResetSequence),
    DM_ROUTINE(0x8004E0D0, ReturnOne),
    DM_ROUTINE(0x8004E1E0, Cd_HwInitRegisters),
    DM_ROUTINE(0x8004E2C8, Cd_VolumeInit),
    DM_ROUTINE(0x8004E3BC, Cd_InstallInterrupt),
    DM_ROUTINE(0x8004E42C, Cd_InitBody),
    DM_ROUTINE(0x8004E73C, ReturnZero),
    DM_ROUTINE(0x8004EAB8, ReadDiscSectorsPlain),
    DM_ROUTINE(0x8004EBB0, CdWaitForCompletion),
    DM_ROUTINE(0x8004EE68, Cd_WaitDmaIdle),
    DM_ROUTINE(0x8004EFD4, Cd_TraceStubZero),
    DM_ROUTINE(0x8004F0C4, Cd_InterruptHandler),
    DM_ROUTINE(0x8004F1A4, Cd_ReadSectorHandler),
    DM_ROUTINE(0x8004F310, Cd_Start),
    DM_ROUTINE(0x8004F3A0, Cd_EventReady),
    DM_ROUTINE(0x8004F3C8, Cd_EventDone),
    DM_ROUTINE(0x8004F3F0, Cd_EventDone),
    DM_ROUTINE(0x8004F418, Cd_TraceStub));
