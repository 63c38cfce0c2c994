/*
 * Emulates the console's sound library over two kinds of state: words and register images in
 * console RAM, and the platform sound layer. Arguments arrive in A0 to A3 and results leave in V0.
 * DM_SpuWritePartly hands its data to the platform, while the register-level routines only read
 * and write the images. The allocator keeps its table in console RAM, so SpuInitMalloc has to run
 * before blocks are requested or freed. Both allocating and freeing pass through CompactTable,
 * which restores address order and a single closing tail record.
 */
#include "console/sound/spu_library.h"

#include <algorithm>

#include "console/sound/vab.h"
#include "console/system/c_library.h"
#include "core/arith.h"
#include "core/console_ram.h"
#include "core/core_log.h"
#include "core/function_map.h"
#include "core/routine_list.h"
#include "platform/sound/spu_platform.h"
#include "platform/system/zeri_system.h"

// Write position in sound memory for the platform path: SpuSetTransferStartAddr sets it and
// DM_SpuWritePartly advances it. The register-level path keeps its own position in console RAM at
// SPU_LAST_TRANSFER_ADDR, so moving one does not move the other.
uint32_t SpuTransferAddr = 0;

namespace {

// Sound-processor registers by number (register n at block + 2n); in this
// system they are plain RAM images.
constexpr uint32_t REG_NOISE_LOW = 202;
constexpr uint32_t REG_NOISE_HIGH = 203;
constexpr uint32_t REG_REVERB_AREA = 209;
constexpr uint32_t REG_TRANSFER_ADDR = 211;
constexpr uint32_t REG_DATA_PORT = 212;
constexpr uint32_t REG_CONTROL = 213;
constexpr uint32_t REG_STATUS = 215;
constexpr uint32_t REG_REVERB_FIRST = 224;

// DMA channel 4 (sound), in low RAM like every hardware register here.
constexpr uint32_t DMA4_MADR = 0x1F8010C0;
constexpr uint32_t DMA4_BCR = 0x1F8010C4;
constexpr uint32_t DMA4_CHCR = 0x1F8010C8;

// Poll limits count failed reads, not time. The registers are RAM images, so a value that is wrong
// on the first read may never change, and the limits are what end such a wait.
constexpr int SPU_T_POLLS = 3840;
constexpr int SPU_IO_POLLS = 5000;
constexpr uint32_t IO_TIMEOUT_FORMAT_ADDR = 0x800131FC;
constexpr uint32_t IO_TIMEOUT_TEXT_ADDR = 0x8001321C;

// The shift turns bytes into sound-memory units and back. It comes from console RAM, and the mask
// with 31 keeps a bad value from causing an undefined 32-bit shift.
inline uint32_t UnitShift(const uint8_t* ram) { return Ram_Read32(ram, SPU_UNIT_SHIFT_ADDR) & 31; }
inline uint32_t UnitMask(const uint8_t* ram) { return Ram_Read32(ram, SPU_UNIT_MASK_ADDR); }

// The block's base is read from RAM at each access, so it must be set before any register is
// touched. Register 213, for instance, lies at base + 426.
inline uint32_t RegAddr(const uint8_t* ram, uint32_t n) { return Ram_Read32(ram, SPU_REGISTER_BLOCK_ADDR) + 2 * n; }
inline uint16_t ReadReg(const uint8_t* ram, uint32_t n) { return Ram_Read16(ram, RegAddr(ram, n)); }
inline void WriteReg(uint8_t* ram, uint32_t n, uint16_t v) { Ram_Write16(ram, RegAddr(ram, n), v); }

// ---- allocation table ------------------------------------------------------
inline uint32_t TableAddr(const uint8_t* ram) { return Ram_Read32(ram, SPU_ALLOC_TABLE_PTR_ADDR); }
inline uint32_t Count(const uint8_t* ram) { return Ram_Read32(ram, SPU_ALLOC_COUNT_ADDR); }
inline uint32_t Tail(const uint8_t* ram) { return Ram_Read32(ram, SPU_ALLOC_TAIL_ADDR); }
inline void SetTail(uint8_t* ram, uint32_t t) { Ram_Write32(ram, SPU_ALLOC_TAIL_ADDR, t); }
// A record is 8 bytes: a word holding the block's address together with its flag bits, then the
// size in bytes. Record i therefore starts at table + 8 * i.
inline uint32_t RecWord(const uint8_t* ram, uint32_t i) { return Ram_Read32(ram, TableAddr(ram) + 8 * i); }
inline uint32_t RecSize(const uint8_t* ram, uint32_t i) { return Ram_Read32(ram, TableAddr(ram) + 8 * i + 4); }
inline void SetRec(uint8_t* ram, uint32_t i, uint32_t word, uint32_t size) {
    Ram_Write32(ram, TableAddr(ram) + 8 * i, word);
    Ram_Write32(ram, TableAddr(ram) + 8 * i + 4, size);
}
inline void SetRecWord(uint8_t* ram, uint32_t i, uint32_t word) { Ram_Write32(ram, TableAddr(ram) + 8 * i, word); }
inline void SetRecSize(uint8_t* ram, uint32_t i, uint32_t size) { Ram_Write32(ram, TableAddr(ram) + 8 * i + 4, size); }
inline bool IsTail(uint32_t w) { return (w & SPU_ALLOC_TAIL) != 0; }
inline bool IsReleased(uint32_t w) { return (w & SPU_ALLOC_RELEASED) != 0; }
// Deleted is one exact word, not a flag, so the test compares the whole word. Adding a flag to a
// deleted record would make it stop counting as deleted.
inline bool IsDeleted(uint32_t w) { return w == SPU_ALLOC_DELETED; }
inline uint32_t AddrOf(uint32_t w) { return w & SPU_ALLOC_ADDR_MASK; }

// The tail index as the loops may use it: never past the table's own
// room (count + 1 records), so a corrupted word cannot run them for ever.
uint32_t BoundedTail(const uint8_t* ram) { return std::min(Tail(ram), Count(ram)); }

// Brings the table back to its normal form: live and released blocks in address order, no two
// touching released blocks, no deleted records, and the tail last. The steps depend on their
// order, since trimming relies on the sort having moved deleted records to the end.
void CompactTable(uint8_t* ram) {
    // 1. Merge neighbouring released blocks.
    for (uint32_t i = 0; i <= BoundedTail(ram);) {
        uint32_t wi = RecWord(ram, i);
        bool merged = false;
        if (IsReleased(wi)) {
            uint32_t t = BoundedTail(ram);
            // Deleted records between two blocks are skipped, so they do not hide that the blocks
            // touch in memory.
            uint32_t j = i + 1;
            while (j <= t && IsDeleted(RecWord(ram, j))) ++j;
            if (j <= t) {
                uint32_t wj = RecWord(ram, j);
                // Only blocks that touch exactly are joined. A released block at 0x2000 of 0x40
                // bytes and one at 0x2040 of 0x80 become one at 0x2000 of 0xC0.
                if (IsReleased(wj) && AddrOf(wi) + RecSize(ram, i) == AddrOf(wj)) {
                    SetRecSize(ram, i, RecSize(ram, i) + RecSize(ram, j));
                    SetRecWord(ram, j, SPU_ALLOC_DELETED);
                    merged = true;
                }
            }
        }
        // After a merge the index stays put, so the grown block can also take in the one after it.
        if (!merged) ++i;
    }
    // 2. Blocks of size 0 are deleted. The tail is kept even when memory is
    //    exactly full: it ends the list, and deleting it would leave a table
    //    without an end.
    uint32_t t = BoundedTail(ram);
    for (uint32_t i = 0; i <= t; ++i)
        if (RecSize(ram, i) == 0 && !IsTail(RecWord(ram, i))) SetRecWord(ram, i, SPU_ALLOC_DELETED);
    // 3. Sort the records before the tail by address (deleted ones last).
    for (uint32_t i = 0; i < t && !IsTail(RecWord(ram, i)); ++i) {
        // Stopping short of the tail keeps it out of the exchange. A tail sorted into the middle
        // would hide the records behind it from the searches, which end at the tail.
        for (uint32_t j = i + 1; j < t && !IsTail(RecWord(ram, j)); ++j) {
            if (AddrOf(RecWord(ram, j)) < AddrOf(RecWord(ram, i))) {
                uint32_t wi = RecWord(ram, i), si = RecSize(ram, i);
                SetRec(ram, i, RecWord(ram, j), RecSize(ram, j));
                SetRec(ram, j, wi, si);
            }
        }
    }
    // 4. Trim: the tail moves down into the first deleted record.
    for (uint32_t i = 0; i < t; ++i) {
        // After the sort, whatever follows the first deleted record up to the tail is deleted too,
        // so moving the tail here drops them all at once.
        if (IsDeleted(RecWord(ram, i))) {
            SetRec(ram, i, RecWord(ram, t), RecSize(ram, t));
            SetTail(ram, i);
            t = i;
            break;
        }
    }
    // 5. A released block just before the tail becomes part of it.
    while (t > 0 && IsReleased(RecWord(ram, t - 1))) {
        uint32_t w = RecWord(ram, t - 1);
        // A released block at 0x3000 of 0x100 bytes before a tail at 0x3100 of 0x1000 gives a tail
        // at 0x3000 of 0x1100. The loop then looks at the record before that one.
        SetRec(ram, t - 1, AddrOf(w) | SPU_ALLOC_TAIL, RecSize(ram, t - 1) + RecSize(ram, t));
        --t;
        SetTail(ram, t);
    }
}

// First-fit search: takes the first released block that is large enough, or else cuts the request
// from the tail. Returns the block's byte address, or -1 when the request is too small or nothing
// fits.
int32_t AllocSearch(uint8_t* ram, uint32_t size) {
    const uint32_t U = UnitShift(ram);
    const uint32_t mask = UnitMask(ram);
    int64_t reserve = 0;
    // While the reserve word is set, the bytes from the start of the reverb area to the end of
    // sound memory are withheld from the tail. The start is held in units, hence the shift.
    if (Ram_Read32(ram, SPU_REVERB_RESERVE_ADDR) != 0)
        reserve = int64_t(0x10000 - int64_t(Ram_Read32(ram, SPU_REVERB_START_ADDR))) << U;
    // Rounds up to whole units: with a shift of 3 and a mask of 7, 20 becomes 27 and then 24. A
    // size below one unit skips the addition and so falls to 0.
    uint32_t s = (size & ~mask) ? size + mask : size;
    s = (s >> U) << U;
    // A request below one unit would give a block of size 0, which the next
    // compaction deletes: its address would name nothing. It fails instead.
    if (s == 0) return -1;

    const uint32_t count = Count(ram);
    uint32_t i = 0;
    bool found = false;
    // A tail in record 0 means nothing is allocated yet, so there is nothing to compact or search.
    if (IsTail(RecWord(ram, 0))) {
        found = true;
    } else {
        CompactTable(ram);
        for (i = 0; i < count; ++i) {
            uint32_t w = RecWord(ram, i);
            if (IsTail(w) || (IsReleased(w) && RecSize(ram, i) >= s)) {
                found = true;
                break;
            }
        }
    }
    if (!found) return -1;

    uint32_t w = RecWord(ram, i);
    uint32_t blockAddr = AddrOf(w);
    uint32_t blockSize = RecSize(ram, i);
    if (IsTail(w)) {
        // Cutting from the tail writes record i + 1, so i must be below count to stay inside the
        // table's count + 1 records. The signed 64-bit subtraction lets a tail smaller than the
        // reserve go negative and fail, where unsigned arithmetic would wrap to a huge size.
        if (!(i < count && int64_t(blockSize) - reserve >= int64_t(s))) return -1;
        SetRec(ram, i + 1, (blockAddr + s) | SPU_ALLOC_TAIL, blockSize - s);
        SetTail(ram, i + 1);
        SetRec(ram, i, blockAddr, s);
    } else {
        uint32_t t = Tail(ram);
        // The remainder needs a record of its own, so the tail moves up one place and the
        // remainder takes its old slot. Asking 0x40 of a released 0x100 at 0x2000 leaves a
        // released 0xC0 at 0x2040, which the compaction below sorts into place.
        if (blockSize > s && t < count) {
            SetRec(ram, t + 1, RecWord(ram, t), RecSize(ram, t));
            SetRec(ram, t, (blockAddr + s) | SPU_ALLOC_RELEASED, blockSize - s);
            SetTail(ram, t + 1);
        }
        SetRec(ram, i, blockAddr, s);
    }
    CompactTable(ram);
    return int32_t(blockAddr);
}

void SetReverb(uint32_t on, CpuState& cpu) {
    Core_Log("DM_SpuSetReverb\n");
    cpu[V0] = ZerI_SPUAL_SetReverb(on);
}

// Treats two registers as one 24-bit voice mask: bits 0 to 15 in the low register, bits 16 to 23
// in the low byte of the high one. An on of 1 adds the given voices and 0 removes them; other
// values write nothing and return the current mask.
uint32_t SetAnyVoice(uint8_t* ram, uint32_t on, uint32_t mask, uint32_t lowReg, uint32_t highReg) {
    Core_Log("_SpuSetAnyVoice\n");
    uint32_t current = (uint32_t(ReadReg(ram, highReg) & 0xFF) << 16) | ReadReg(ram, lowReg);
    uint32_t value;
    if (on == 1)
        value = current | (mask & 0xFFFFFF);
    else if (on == 0)
        value = current & ~mask & 0xFFFFFF;
    else
        return current;
    WriteReg(ram, lowReg, uint16_t(value));
    WriteReg(ram, highReg, uint16_t((value >> 16) & 0xFF));
    return value;
}

// The transfer command of the register-level path.
int32_t SpuTransferCommand(uint8_t* ram, uint32_t command, uint32_t a1, uint32_t a2) {
    Core_Log("[_spu_t] -> SPU DMA");
    const uint32_t U = UnitShift(ram);
    switch (command) {
        // Command 2 sets the sound-memory address in units and also records it in RAM, because
        // commands 0 and 1 compare the register with that copy.
        case 2: {
            uint16_t units = uint16_t(a1 >> U);
            Ram_Write16(ram, SPU_LAST_TRANSFER_ADDR, units);
            WriteReg(ram, REG_TRANSFER_ADDR, units);
            return 0;
        }
        case 0:
        // Command 0 selects reading and 1 writing, through control bits 0x30. The mode changes
        // only once the address register shows the value last set; otherwise the result is -2 and
        // the control register stays as it was.
        case 1: {
            uint16_t want = Ram_Read16(ram, SPU_LAST_TRANSFER_ADDR);
            int polls = 0;
            while (ReadReg(ram, REG_TRANSFER_ADDR) != want)
                if (++polls > SPU_T_POLLS) return -2;
            uint16_t ctrl = ReadReg(ram, REG_CONTROL);
            WriteReg(ram, REG_CONTROL, uint16_t((ctrl & ~0x30) | (command == 0 ? 0x30 : 0x20)));
            return 0;
        }
        // Command 3 starts the DMA and needs a mode chosen earlier by command 0 or 1; with both
        // mode bits clear it gives up with -2. The direction comes from the control register, not
        // from an argument.
        case 3: {
            int polls = 0;
            while ((ReadReg(ram, REG_CONTROL) & 0x30) == 0)
                if (++polls > SPU_T_POLLS) return -2;
            bool read = (ReadReg(ram, REG_CONTROL) & 0x30) == 0x30;
            Ram_Write32(ram, DMA4_MADR, a1 & 0xFFFFFF);
            // The transfer is counted in blocks of 16 words, or 64 bytes, rounded up: 100 bytes
            // give 2 blocks, stored as 0x00020010.
            Ram_Write32(ram, DMA4_BCR, (((a2 + 63) / 64) << 16) | 16);
            Ram_Write32(ram, DMA4_CHCR, read ? 0x01000200 : 0x01000201);
            return 0;
        }
        default:
            return 0;
    }
}

// Feeds the data port 16 bits at a time in bursts of up to 64 bytes, so 150 bytes go as 64, 64 and
// 22. After each burst it selects manual transfer and waits for the busy bit to clear.
void WriteByIO(uint8_t* ram, CpuState& cpu, uint32_t src, uint32_t size) {
    Core_Log("_spu_writeByIO\n");
    uint32_t done = 0;
    while (done < size) {
        uint32_t burst = std::min<uint32_t>(64, size - done);
        for (uint32_t k = 0; k < burst; k += 2)
            WriteReg(ram, REG_DATA_PORT, Ram_Read16(ram, src + done + k));
        uint16_t ctrl = ReadReg(ram, REG_CONTROL);
        WriteReg(ram, REG_CONTROL, uint16_t((ctrl & ~0x30) | 0x10));
        done += burst;
        int polls = 0;
        while (ReadReg(ram, REG_STATUS) & 0x400) {
            if (++polls > SPU_IO_POLLS) {
                // A timeout only prints a message; the break leaves the polling loop and the next
                // burst still goes out. The print overwrites A0 and A1, so a caller must not read
                // its arguments from them afterwards.
                cpu[A0] = IO_TIMEOUT_FORMAT_ADDR;
                cpu[A1] = IO_TIMEOUT_TEXT_ADDR;
                GamePrintf(ram, cpu);
                break;
            }
        }
    }
}

// A nonzero mode word selects the data port, zero selects DMA. The DMA steps must run as address,
// write mode, start, since each later command checks what the one before it set.
void WriteByModeCore(uint8_t* ram, CpuState& cpu, uint32_t src, uint32_t size) {
    if (Ram_Read32(ram, SPU_TRANSFER_MODE_ADDR) != 0) {
        WriteByIO(ram, cpu, src, size);
    } else {
        uint32_t addr = uint32_t(Ram_Read16(ram, SPU_LAST_TRANSFER_ADDR)) << UnitShift(ram);
        SpuTransferCommand(ram, 2, addr, 0);
        SpuTransferCommand(ram, 1, 0, 0);
        SpuTransferCommand(ram, 3, src, size);
    }
}

}  // namespace

uint32_t Spu_AllocRecordAddress(const uint8_t* ram, uint32_t index) { return RecWord(ram, index); }
uint32_t Spu_AllocRecordSize(const uint8_t* ram, uint32_t index) { return RecSize(ram, index); }

// ---- start-up ---------------------------------------------------------------
void _spu_init(uint8_t*, CpuState&) {
    VSyncHook.store(nullptr);
    ZerI_SPUAL_InitSound();
    Core_Log("_spu_init\n");
}

// Starts the platform sound, then resets the library's words and puts the reverb area back at its
// default. V0 is left as DM_SpuStart set it: 0 on the first start, 1 on later ones.
void _SpuInit(uint8_t* ram, CpuState& cpu) {
    Core_Log("_SpuInit\n");
    _spu_init(ram, cpu);
    DM_SpuStart(ram, cpu);
    for (uint32_t a : {0x8006F894u, 0x8006F898u, 0x8006F8A0u, 0x8006F8A4u, 0x8006F8A8u, 0x8006F8ACu})
        Ram_Write32(ram, a, 0);
    uint32_t area = Ram_Read32(ram, SPU_DEFAULT_REVERB_START_ADDR);
    Ram_Write32(ram, SPU_REVERB_START_ADDR, area);
    Core_Log("_spu_FsetRXX\n");
    WriteReg(ram, REG_REVERB_AREA, uint16_t(area));
    for (uint32_t a : {0x8006F890u, 0x8006F84Cu, 0x8006F8E4u}) Ram_Write32(ram, a, 0);
}

void Spu_Init(uint8_t* ram, CpuState& cpu) {
    cpu[A0] = 0;
    _SpuInit(ram, cpu);
}

void Spu_InitMode1(uint8_t* ram, CpuState& cpu) {
    cpu[A0] = 1;
    _SpuInit(ram, cpu);
}

// The started word makes the reset happen once: later calls change nothing and answer 1.
void DM_SpuStart(uint8_t* ram, CpuState& cpu) {
    Core_Log("DM_SpuStart\n");
    if (Ram_Read32(ram, SPU_STARTED_ADDR) == 0) {
        Ram_Write32(ram, SPU_STARTED_ADDR, 1);
        Ram_Write32(ram, 0x8006F88C, 0);
        Ram_Write32(ram, 0x8006F8E8, 0);
        cpu[V0] = 0;
    } else {
        cpu[V0] = 1;
    }
}

// ---- transfers --------------------------------------------------------------
void SpuSetTransferStartAddr(uint8_t*, CpuState& cpu) {
    uint32_t a = cpu[A0];
    // Rounds up to the next multiple of 8, so 0x1011 becomes 0x1018, while V0 still returns the
    // address as the caller gave it.
    uint32_t rounded = (a & 7) ? ((a + 8) & ~7u) : a;
    SpuTransferAddr = rounded;
    Spu_SetTransferAddress(rounded);
    Core_Log("[SpuSetTransferStartAddr] SetTransferAddr=%08X\n", rounded);
    cpu[V0] = a;
}

void DM_SpuWritePartly(uint8_t* ram, CpuState& cpu) {
    uint32_t src = cpu[A0];
    // One call moves at most 0x7F000 bytes. V0 returns the limited count, which tells a caller
    // with more data where to go on.
    uint32_t n = cpu[A1] >= 0x7F001u ? 0x7F000u : cpu[A1];
    Spu_SetTransferAddress(SpuTransferAddr);
    // The source must lie in console RAM: a range that runs past its end is
    // cut there (the sound memory behind the cut keeps what it held).
    uint32_t avail = Ram_Available(src);
    if (n > avail) {
        Core_Log("[SPU] DM_SpuWritePartly: source %08X passes the end of RAM, %u of %u bytes copied\n", src, avail, n);
        SpuWrite(Ram_Ptr(ram, src), avail);
    } else {
        SpuWrite(Ram_Ptr(ram, src), n);
    }
    // The position moves by the full n even when the source was cut, so a following part lands
    // where the caller expects it.
    SpuTransferAddr += n;
    Core_Log("[DM_SpuWritePartly] Write src=%08X size=%d to SPU addr=%08X\n", src, int(n), SpuTransferAddr);
    cpu[V0] = n;
}

void DM_SpuSetTransferMode(uint8_t*, CpuState& cpu) {
    Core_Log("DM_SpuSetTransferMode\n");
    cpu[V0] = 0;
}

void Spu_SetTransferDoneFlag(uint8_t* ram, CpuState& cpu) {
    // The stored word is the inverse of the argument: A0 = 1 stores 0, other values store 1, and
    // DM_SpuIsTransferCompleted reads 1 as finished.
    Ram_Write32(ram, SPU_TRANSFER_DONE_ADDR, cpu[A0] != 1 ? 1 : 0);
    cpu[V0] = 1;
}

void Spu_IsTransferBusy(uint8_t*, CpuState& cpu) { cpu[V0] = SpuTransferBusy; }

// With A0 = 0 this is a plain query and can answer 0; with another value it is the waiting form,
// which answers 1.
void DM_SpuIsTransferCompleted(uint8_t* ram, CpuState& cpu) {
    Core_Log("DM_SpuIsTransferCompleted\n");
    if (Ram_Read32(ram, SPU_NO_WAIT_ADDR) == 1 || Ram_Read32(ram, SPU_TRANSFER_DONE_ADDR) == 1) {
        cpu[V0] = 1;
    } else if (cpu[A0] == 0) {
        cpu[V0] = 0;
    } else {
        // The console waited here for the transfer to end; every transfer in
        // this system has ended when its call returned, and nothing would
        // ever change the words the wait looks at.
        cpu[V0] = 1;
    }
}

// ---- allocator --------------------------------------------------------------
void SpuInitMalloc(uint8_t* ram, CpuState& cpu) {
    int32_t count = S32(cpu[A0]);
    uint32_t table = cpu[A1];
    Core_Log("[SpuInitMalloc] num=%d table_ps1=%08X\n", count, table);
    if (count <= 0) {
        Core_Log("[SpuInitMalloc] result=%d\n", 0);
        cpu[V0] = 0;
        return;
    }
    Ram_Write32(ram, SPU_ALLOC_TABLE_PTR_ADDR, table);
    // The pointer is stored first because SetRec finds the table through it. Free memory begins at
    // 0x1010; with a shift of 3 the size is 0x80000 - 0x1010 = 0x7EFF0.
    SetRec(ram, 0, 0x40001010, (0x10000u << UnitShift(ram)) - 0x1010);
    SetTail(ram, 0);
    Ram_Write32(ram, SPU_ALLOC_COUNT_ADDR, uint32_t(count));
    Core_Log("[SpuInitMalloc] result=%d\n", count);
    cpu[V0] = uint32_t(count);
}

void Spu_AllocBlockSearch(uint8_t* ram, CpuState& cpu) { cpu[V0] = uint32_t(AllocSearch(ram, cpu[A0])); }

void Spu_AllocBlock(uint8_t* ram, CpuState& cpu) {
    uint32_t size = cpu[A0];
    cpu[V0] = uint32_t(AllocSearch(ram, size));
    // The transfer state restarts with the requested size, before rounding, and does so even when
    // the search returned -1.
    VabTransferState = {size, 0, 0};
}

void Spu_FreeBlock(uint8_t* ram, CpuState& cpu) {
    uint32_t address = cpu[A0];
    uint32_t count = Count(ram);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t w = RecWord(ram, i);
        if (IsTail(w)) break;
        // The whole word must match, so only the exact start address of a live block frees it. An
        // address inside a block, or one already carrying the released flag, finds nothing.
        if (w == address) {
            SetRecWord(ram, i, w | SPU_ALLOC_RELEASED);
            break;
        }
    }
    CompactTable(ram);
}

void Spu_CompactAllocTable(uint8_t* ram, CpuState&) { CompactTable(ram); }

void _SpuIsInAllocateArea_(uint8_t* ram, CpuState& cpu) {
    Core_Log("_SpuIsInAllocateArea_\n");
    // The argument is in units while the records hold bytes: with a shift of 3, 0x202 means
    // 0x1010.
    uint32_t a = cpu[A0] << UnitShift(ram);
    uint32_t count = Count(ram);
    cpu[V0] = 0;
    for (uint32_t i = 0; i <= count; ++i) {
        uint32_t w = RecWord(ram, i);
        if (IsTail(w)) break;
        if (IsReleased(w) || IsDeleted(w)) continue;
        uint32_t b = AddrOf(w);
        if (b >= a || a < b + RecSize(ram, i)) {
            cpu[V0] = 1;
            return;
        }
    }
}

// ---- reverb and noise -------------------------------------------------------
void DM_SpuSetReverb(uint8_t*, CpuState& cpu) { SetReverb(cpu[A0], cpu); }
void Sound_ReverbOn(uint8_t*, CpuState& cpu) { SetReverb(1, cpu); }

void DM_SsUtReverbOff(uint8_t*, CpuState& cpu) {
    Core_Log("DM_SsUtReverbOff\n");
    SetReverb(0, cpu);
}

// The sign of the type is kept as a separate 0x100 flag, so -3 is stored as 0x103 and V0 returns
// 3. Magnitudes of 10 and above return -1 before anything is written.
void Sound_SetReverbType(uint8_t* ram, CpuState& cpu) {
    int32_t type = S16(cpu[A0]);
    bool negative = type < 0;
    int32_t magnitude = negative ? -type : type;
    if (magnitude >= 10) {
        cpu[V0] = uint32_t(-1);
        return;
    }
    // The first word of this block is a mask naming the fields just set: 1 for the type, 6 for
    // both depths, 8 for the delay, 16 for the feedback. Each setter replaces the mask, so it
    // describes only the latest change.
    Ram_Write32(ram, REVERB_ATTR_ADDR, 1);
    Ram_Write32(ram, REVERB_ATTR_ADDR + 4, uint32_t(magnitude + (negative ? 0x100 : 0)));
    if (magnitude == 0) SetReverb(0, cpu);
    Core_Log("SpuSetReverbModeParam bypass\n");
    cpu[V0] = uint32_t(magnitude);
}

void Sound_SetReverbDepth(uint8_t* ram, CpuState& cpu) {
    int32_t left = S16(cpu[A0]), right = S16(cpu[A1]);
    Ram_Write32(ram, REVERB_ATTR_ADDR, 6);
    // Scales 0 to 127 onto 0 to 0x7FFF, so 64 becomes 0x4080. Multiplying before dividing keeps
    // the precision, and the product of two 16-bit values still fits 32 bits.
    Ram_Write16(ram, REVERB_ATTR_ADDR + 8, uint16_t(left * 0x7FFF / 127));
    Ram_Write16(ram, REVERB_ATTR_ADDR + 10, uint16_t(right * 0x7FFF / 127));
    Core_Log("SpuSetReverbModeParam bypass\n");
    cpu[V0] = 0;
}

void DM_SsUtSetReverbFeedback(uint8_t* ram, CpuState& cpu) {
    Core_Log("DM_SsUtSetReverbFeedback\n");
    Ram_Write32(ram, REVERB_ATTR_ADDR, 16);
    Ram_Write32(ram, REVERB_ATTR_ADDR + 16, uint32_t(int32_t(S16(cpu[A0]))));
    Core_Log("SpuSetReverbModeParam bypass\n");
    cpu[V0] = 0;
}

void DM_SsUtSetReverbDelay(uint8_t* ram, CpuState& cpu) {
    Core_Log("DM_SsUtSetReverbDelay\n");
    Ram_Write32(ram, REVERB_ATTR_ADDR, 8);
    Ram_Write32(ram, REVERB_ATTR_ADDR + 12, uint32_t(int32_t(S16(cpu[A0]))));
    Core_Log("SpuSetReverbModeParam bypass\n");
    cpu[V0] = 0;
}

void SpuSetReverbModeParam(uint8_t*, CpuState& cpu) {
    Core_Log("SpuSetReverbModeParam bypass\n");
    cpu[V0] = 0;
}

// The block is a mask word followed by 32 halfwords, one for each register from 224 up. A mask of
// 0 means all of them; 0x5 writes registers 224 and 226 from offsets 4 and 8.
void Spu_WriteReverbRegisters(uint8_t* ram, CpuState& cpu) {
    uint32_t block = cpu[A0];
    uint32_t mask = Ram_Read32(ram, block);
    for (uint32_t k = 0; k < 32; ++k)
        if (mask == 0 || (mask & (1u << k))) WriteReg(ram, REG_REVERB_FIRST + k, Ram_Read16(ram, block + 4 + 2 * k));
}

void DM_SpuSetNoiseVoice(uint8_t* ram, CpuState& cpu) {
    Core_Log("DM_SpuSetNoiseVoice\n");
    cpu[V0] = SetAnyVoice(ram, cpu[A0], cpu[A1], REG_NOISE_LOW, REG_NOISE_HIGH);
}

void _SpuSetAnyVoice(uint8_t* ram, CpuState& cpu) {
    cpu[V0] = SetAnyVoice(ram, cpu[A0], cpu[A1], cpu[A2], cpu[A3]);
}

// ---- register level ---------------------------------------------------------
void _spu_FsetRXX(uint8_t* ram, CpuState& cpu) {
    Core_Log("_spu_FsetRXX\n");
    // A nonzero A2 marks the value as a byte address to convert to units; otherwise it goes to the
    // register as given.
    uint32_t value = cpu[A2] ? (cpu[A1] >> UnitShift(ram)) : cpu[A1];
    WriteReg(ram, cpu[A0], uint16_t(value));
}

// Aligns a byte address when the switch is on, then converts it to units. Two values of A0 are
// queries that write no register: -2 returns the aligned address, -1 the address in units. With
// unit 8, mask 7 and shift 3, 0x1011 gives 0x1018 and 0x203.
void _spu_FsetRXXa(uint8_t* ram, CpuState& cpu) {
    Core_Log("_spu_FsetRXXa\n");
    int32_t n = S32(cpu[A0]);
    uint32_t address = cpu[A1];
    uint32_t unit = Ram_Read32(ram, SPU_ALIGN_UNIT_ADDR);
    if (Ram_Read32(ram, SPU_ALIGN_SWITCH_ADDR) != 0 && unit != 0 && address % unit != 0)
        address = (address + unit) & ~UnitMask(ram);
    uint32_t u = address >> UnitShift(ram);
    if (n == -2) {
        cpu[V0] = address;
    } else if (n == -1) {
        cpu[V0] = u;
    } else {
        WriteReg(ram, uint32_t(n), uint16_t(u));
        cpu[V0] = address;
    }
}

void _spu_t(uint8_t* ram, CpuState& cpu) {
    cpu[V0] = uint32_t(SpuTransferCommand(ram, cpu[A0], cpu[A1], cpu[A2]));
}

// Ends a DMA transfer. The mode bits are cleared before the callback runs, so a callback that
// starts another transfer keeps the mode it selects.
void _spu_FiDMA(uint8_t* ram, CpuState& cpu) {
    Core_Log("_spu_FiDMA\n");
    // The console let the DMA settle and waited for the control register's
    // transfer mode to clear; the register image needs neither.
    WriteReg(ram, REG_CONTROL, uint16_t(ReadReg(ram, REG_CONTROL) & ~0x30));
    uint32_t callback = Ram_Read32(ram, SPU_TRANSFER_CALLBACK_ADDR);
    if (callback != 0) Core_CallAddress(ram, cpu, callback);
}

void _spu_writeByIO(uint8_t* ram, CpuState& cpu) { WriteByIO(ram, cpu, cpu[A0], cpu[A1]); }

void Spu_WriteByMode(uint8_t* ram, CpuState& cpu) {
    // The size is saved first because the data-port path can overwrite A1 when it prints a
    // timeout.
    uint32_t size = cpu[A1];
    WriteByModeCore(ram, cpu, cpu[A0], size);
    cpu[V0] = size;
}

void DM_SpuRead(uint8_t* ram, CpuState& cpu) {
    Core_Log("DM_SpuRead\n");
    uint32_t n = std::min<uint32_t>(cpu[A1], 0x7F000);
    WriteByModeCore(ram, cpu, cpu[A0], n);
    if (Ram_Read32(ram, SPU_TRANSFER_CALLBACK_ADDR) == 0) Ram_Write32(ram, SPU_TRANSFER_DONE_ADDR, 0);
    cpu[V0] = n;
}

// Ties console addresses to the functions that carry them out, so a call to one of these addresses
// reaches the C++ code. Two of the addresses share ReturnZero.
DM_ROUTINES(
    DM_ROUTINE(0x80050C7C, _spu_init),
    DM_ROUTINE(0x800511C4, _spu_writeByIO),
    DM_ROUTINE(0x80051508, _spu_FiDMA),
    DM_ROUTINE(0x800518A4, _spu_t),
    DM_ROUTINE(0x80051B4C, Spu_WriteByMode),
    DM_ROUTINE(0x80051C3C, _spu_FsetRXX),
    DM_ROUTINE(0x80051C84, _spu_FsetRXXa),
    DM_ROUTINE(0x80051D64, _SpuInit),
    DM_ROUTINE(0x80051E08, DM_SpuStart),
    DM_ROUTINE(0x80051E8C, ReturnZero),
    DM_ROUTINE(0x8005201C, DM_SpuSetTransferMode),
    DM_ROUTINE(0x80052050, SpuSetTransferStartAddr),
    DM_ROUTINE(0x8005208C, Spu_SetTransferDoneFlag),
    DM_ROUTINE(0x800520B8, Spu_IsTransferBusy),
    DM_ROUTINE(0x800520C8, DM_SpuWritePartly),
    DM_ROUTINE(0x80052398, Spu_InitMode1),
    DM_ROUTINE(0x800523B8, Spu_Init),
    DM_ROUTINE(0x800524D0, Sound_ReverbOn),
    DM_ROUTINE(0x800524F0, DM_SsUtReverbOff),
    DM_ROUTINE(0x80052510, Sound_SetReverbType),
    DM_ROUTINE(0x800525C0, Sound_SetReverbDepth),
    DM_ROUTINE(0x8005267C, DM_SsUtSetReverbFeedback),
    DM_ROUTINE(0x800526BC, DM_SsUtSetReverbDelay),
    DM_ROUTINE(0x800526FC, SpuSetReverbModeParam),
    DM_ROUTINE(0x80052C0C, Spu_WriteReverbRegisters),
    DM_ROUTINE(0x8005314C, _SpuIsInAllocateArea_),
    DM_ROUTINE(0x800531C4, ReturnZero),
    DM_ROUTINE(0x80053364, DM_SpuSetReverb),
    DM_ROUTINE(0x800538F8, Spu_AllocBlock),
    DM_ROUTINE(0x80053BC0, Spu_CompactAllocTable),
    DM_ROUTINE(0x80059720, DM_SpuSetNoiseVoice),
    DM_ROUTINE(0x80059744, SpuInitMalloc),
    DM_ROUTINE(0x80059798, _SpuSetAnyVoice),
    DM_ROUTINE(0x8005C58C, DM_SpuIsTransferCompleted),
    DM_ROUTINE(0x8005D0F8, Spu_FreeBlock),
    DM_ROUTINE(0x8005D23C, DM_SpuRead));
