/*
 * Opens sound banks from a header in console RAM, moves their bodies into sound memory, and reads
 * or edits their program and tone records. OpenCore claims a bank id, lays out the tables behind
 * the header and finds sound memory, which leaves the bank in state 2; a body transfer, whole or
 * in chunks, takes it to state 1, and closing returns it to 0. The attribute calls accept only
 * state 1 and go through SelectProgram, which also sets the shared current selection. Arguments
 * arrive in cpu[A0] to cpu[A3] and results leave in cpu[V0].
 */
#include "console/sound/vab.h"

#include <algorithm>

#include "console/sound/spu_library.h"
#include "core/arith.h"
#include "core/console_ram.h"
#include "core/core_log.h"
#include "core/routine_list.h"
#include "platform/sound/spu_platform.h"

VabTransferCounters VabTransferState = {0, 0, 0};

namespace {

inline uint8_t State(const uint8_t* ram, uint32_t id) { return Ram_Read8(ram, VAB_STATE_ADDR + id); }
inline void SetState(uint8_t* ram, uint32_t id, uint8_t s) { Ram_Write8(ram, VAB_STATE_ADDR + id, s); }
inline uint32_t Slot(const uint8_t* ram, uint32_t table, uint32_t id) { return Ram_Read32(ram, table + 4 * id); }
inline void SetSlot(uint8_t* ram, uint32_t table, uint32_t id, uint32_t v) { Ram_Write32(ram, table + 4 * id, v); }
inline void SetDoneFlag(uint8_t* ram, int32_t v) { Ram_Write32(ram, SPU_TRANSFER_DONE_ADDR, uint32_t(v)); }
inline void AddOpenCount(uint8_t* ram, int d) {
    Ram_Write16(ram, VAB_COUNT_ADDR, uint16_t(Ram_Read16(ram, VAB_COUNT_ADDR) + d));
}

// The number of program records a header carries: 128 for the newer
// format ("pBAV" with a version above 4), else 64.
uint32_t HeaderProgramLimit(const uint8_t* ram, uint32_t header) {
    // The word is little-endian, so its low byte is the first byte of the file, 'p'. A header with
    // another first byte still passes in OpenCore, which compares just the upper three bytes, but
    // it gets 64 records here.
    uint32_t magic = Ram_Read32(ram, header);
    uint32_t version = Ram_Read32(ram, header + 4);
    return ((magic & 0xFF) == 0x70 && version > 4) ? 128 : 64;
}

// Releases a bank's block in the allocation table, as the console's free
// routine does (first used record before the tail with that address).
void FreeBankMemory(uint8_t* ram, uint32_t start) {
    uint32_t count = Ram_Read32(ram, SPU_ALLOC_COUNT_ADDR);
    uint32_t table = Ram_Read32(ram, SPU_ALLOC_TABLE_PTR_ADDR);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t w = Ram_Read32(ram, table + 8 * i);
        if (w & SPU_ALLOC_TAIL) break;
        // A released record carries bit 31, so it can't equal a plain start address and is passed
        // over. If no record matches, nothing is released, as for a bank opened at an address the
        // table doesn't hold.
        if (w == start) {
            Ram_Write32(ram, table + 8 * i, w | SPU_ALLOC_RELEASED);
            break;
        }
    }
    CpuState scratch{};
    Spu_CompactAllocTable(ram, scratch);
}

// The bank behind (vab, program) for the attribute calls, or false. The
// program is bounded by the bank's own record table as well as by the
// shared limit (which the last opened header set and may be larger).
bool ProgramOf(const uint8_t* ram, uint32_t vab, uint32_t program) {
    if (vab >= VAB_MAX_BANKS || State(ram, vab) != 1) return false;
    int32_t limit = S16(Ram_Read16(ram, VAB_LIMIT_ADDR));
    // A program number with bit 31 set turns negative and passes this signed test; the unsigned
    // comparison below rejects it.
    if (int32_t(program) >= limit) return false;
    return program < HeaderProgramLimit(ram, Slot(ram, VAB_HEADER_ADDR, vab));
}

// Checks first and writes after, so a refused call leaves the earlier selection as it was.
bool SelectProgram(uint8_t* ram, uint32_t vab, uint32_t program) {
    if (!ProgramOf(ram, vab, program)) return false;
    uint32_t programs = Slot(ram, VAB_PROGRAMS_ADDR, vab);
    Ram_Write32(ram, VAB_CUR_HEADER_ADDR, Slot(ram, VAB_HEADER_ADDR, vab));
    Ram_Write32(ram, VAB_CUR_PROGRAMS_ADDR, programs);
    Ram_Write32(ram, VAB_CUR_TONES_ADDR, Slot(ram, VAB_TONES_ADDR, vab));
    Ram_Write8(ram, VAB_KP_VAB_ADDR, uint8_t(vab));
    Ram_Write8(ram, VAB_KP_PROGRAM_ADDR, uint8_t(program));
    Ram_Write8(ram, VAB_KP_TONE_BLOCK_ADDR, Ram_Read8(ram, programs + 16 * program + 8));
    return true;
}

// Address of tone `tone` of the selected program, or 0 when the tone lies
// outside the bank's tone records (16 per program with tones, program count
// blocks in all).
uint32_t ToneRecord(const uint8_t* ram, uint32_t vab, uint32_t program, uint32_t tone) {
    if (tone >= 16) return 0;
    uint32_t programs = Slot(ram, VAB_PROGRAMS_ADDR, vab);
    uint32_t block = Ram_Read32(ram, programs + 16 * program + 8);
    uint32_t programCount = Ram_Read16(ram, Slot(ram, VAB_HEADER_ADDR, vab) + 18);
    if (block >= programCount) return 0;
    return Slot(ram, VAB_TONES_ADDR, vab) + (block * 16 + tone) * 32;
}

// Returns the bank id or -1. The done flag is 0 from the moment the open begins and stays 0 on
// success, while each failure sets it back to 1. With useAddress 0 the sound memory comes from the
// allocator; otherwise the bank goes to the given address.
int32_t OpenCore(uint8_t* ram, uint32_t header, int32_t id, uint32_t useAddress, uint32_t address) {
    if (SpuTransferBusy == 1) {
        SetDoneFlag(ram, 1);
        return -1;
    }
    SetDoneFlag(ram, 0);
    // An id of -1 takes the lowest free bank; a given id must be in range and free, or the open
    // fails without touching the bank that holds it.
    if (id == -1) {
        id = 0;
        while (id < VAB_MAX_BANKS && State(ram, uint32_t(id)) != 0) ++id;
        if (id == VAB_MAX_BANKS) {
            SetDoneFlag(ram, 1);
            return -1;
        }
    } else if (id < 0 || id >= VAB_MAX_BANKS || State(ram, uint32_t(id)) != 0) {
        SetDoneFlag(ram, 1);
        return -1;
    }
    const uint32_t vab = uint32_t(id);
    // The id is claimed and counted before the header is examined, so from here on a failure has
    // to leave through fail(), which undoes both. An address given by the caller never sets
    // allocated and so isn't freed there.
    SetState(ram, vab, 1);
    AddOpenCount(ram, 1);

    bool allocated = false;
    uint32_t start = 0;
    auto fail = [&]() {
        // A block this open took is given back with the id.
        if (allocated) FreeBankMemory(ram, start);
        SetState(ram, vab, 0);
        SetDoneFlag(ram, 1);
        AddOpenCount(ram, -1);
        return -1;
    };

    SetSlot(ram, VAB_HEADER_ADDR, vab, header);
    uint32_t magic = Ram_Read32(ram, header);
    if ((magic >> 8) != VAB_MAGIC_TOP) return fail();
    const uint32_t version = Ram_Read32(ram, header + 4);
    const bool newer = version > 4;
    const uint32_t limit = HeaderProgramLimit(ram, header);
    Ram_Write16(ram, VAB_LIMIT_ADDR, uint16_t(limit));
    const uint32_t programCount = Ram_Read16(ram, header + 18);
    if (programCount > limit) return fail();
    const uint32_t programs = header + 32;
    SetSlot(ram, VAB_PROGRAMS_ADDR, vab, programs);
    uint32_t blocks = 0;
    for (uint32_t r = 0; r < limit; ++r) {
        // Record r gets the number of earlier programs that have tones, which is the index of its
        // own 16-tone block. Tone counts 3, 0, 2 give blocks 0, 1, 1, and the next record gets 2.
        Ram_Write32(ram, programs + 16 * r + 8, blocks);
        if (Ram_Read8(ram, programs + 16 * r) != 0) ++blocks;
    }
    const uint32_t tones = programs + 16 * limit;
    SetSlot(ram, VAB_TONES_ADDR, vab, tones);

    const uint32_t sizes = tones + 512 * programCount;
    const uint32_t vagCount = Ram_Read8(ram, header + 22);
    uint64_t body = 0;
    // Entry 0 is counted too, so vagCount + 1 sizes are added. A stored size of 0x100 means 2048
    // bytes in the newer format and 1024 in the older. The largest possible sum, 256 entries of
    // 0xFFFF times 8, still fits 32 bits.
    for (uint32_t k = 0; k <= vagCount; ++k) body += uint64_t(Ram_Read16(ram, sizes + 2 * k)) * (newer ? 8 : 4);
    SetSlot(ram, VAB_AFTER_SIZES_ADDR, vab, sizes + 512);

    if (useAddress == 0) {
        CpuState scratch{};
        scratch[A0] = uint32_t(body);
        Spu_AllocBlockSearch(ram, scratch);
        VabTransferState = {uint32_t(body), 0, 0};
        // start and allocated are set only after this test; otherwise fail() would try to free
        // address -1.
        if (S32(scratch[V0]) == -1) return fail();
        start = scratch[V0];
        allocated = true;
    } else {
        start = address;
    }
    // Signed: a start "below zero" is as wrong as one past the end.
    if (S32(start) < 0 || int64_t(S32(start)) + int64_t(body) > int64_t(SPU_REALMEMSIZE)) return fail();

    SetSlot(ram, VAB_SPU_ADDR, vab, start);
    // VAG address slots live in the program records' spare halfwords: slot
    // k in record k / 2. Only the records this header really has are
    // written; a VAG count beyond them would run into the tone records.
    uint64_t end = start;
    for (uint32_t k = 0; k <= vagCount && k / 2 < limit; ++k) {
        end += uint64_t(Ram_Read16(ram, sizes + 2 * k)) * (newer ? 8 : 4);
        // Slot k holds the end of entries 0 to k, which is where VAG k + 1 begins, in units of 8
        // bytes. With a start of 0x1010 and newer-format sizes 0 and 0x100, slot 0 gets 0x202 and
        // slot 1 gets 0x302. Voice_SetupFromTone relies on this layout.
        Ram_Write16(ram, programs + 16 * (k / 2) + ((k & 1) ? 14 : 12), uint16_t(end >> 3));
    }
    SetSlot(ram, VAB_SIZE_ADDR, vab, uint32_t(body));
    SetState(ram, vab, 2);
    return id;
}

}  // namespace

void Vab_OpenHeaderCore(uint8_t* ram, CpuState& cpu) {
    cpu[V0] = uint32_t(OpenCore(ram, cpu[A0], S16(cpu[A1]), cpu[A2], cpu[A3]));
}

void Vab_OpenHeader(uint8_t* ram, CpuState& cpu) {
    int32_t r = OpenCore(ram, cpu[A0], S16(cpu[A1]), 0, 0);
    cpu[V0] = uint32_t(int32_t(S16(uint32_t(r))));
}

void Vab_OpenHeaderAt(uint8_t* ram, CpuState& cpu) {
    int32_t r = OpenCore(ram, cpu[A0], S16(cpu[A1]), 1, cpu[A2]);
    cpu[V0] = uint32_t(int32_t(S16(uint32_t(r))));
}

// Returns the bank id once the body is complete, -2 while more chunks are due, and -1 on failure.
// The caller passes successive source addresses; the place in sound memory is kept in
// VabTransferState.
void Vab_TransferBodyChunk(uint8_t* ram, CpuState& cpu) {
    uint32_t source = cpu[A0];
    uint32_t size = cpu[A1];
    uint32_t vab = cpu[A2];
    if (vab >= VAB_MAX_BANKS || State(ram, vab) != 2) {
        cpu[V0] = uint32_t(-1);
        return;
    }
    const uint32_t start = Slot(ram, VAB_SPU_ADDR, vab);
    const uint32_t bankSize = Slot(ram, VAB_SIZE_ADDR, vab);
    VabTransferCounters& st = VabTransferState;
    // The last chunk is cut to what remains: a body of 5000 bytes sent in chunks of 2048 takes
    // 2048, 2048 and 904.
    uint32_t n = st.done < st.bodySize ? std::min(size, st.bodySize - st.done) : 0;
    // The counters are shared with the allocator and the game's own copy;
    // a chunk that would land outside this bank's block, or that reads past
    // the end of RAM, fails the transfer, and the bank is closed so its id
    // and sound memory come back.
    if (uint64_t(st.offset) + n > bankSize || n > Ram_Available(source)) {
        Core_Log("[SPU] Vab_TransferBodyChunk: chunk of %u bytes at offset %u does not fit bank %u; bank closed\n", n,
                 st.offset, vab);
        FreeBankMemory(ram, start);
        SetState(ram, vab, 0);
        AddOpenCount(ram, -1);
        SetDoneFlag(ram, 1);
        st = {0, 0, 0};
        cpu[V0] = uint32_t(-1);
        return;
    }
    Spu_SetTransferAddress(start + st.offset);
    SpuWrite(Ram_Ptr(ram, source), n);
    st.offset += n;
    st.done += n;
    if (st.done >= st.bodySize) {
        // Leaving state 2 stops further chunks for this bank, and clearing the busy flag lets
        // OpenCore accept the next one.
        SetState(ram, vab, 1);
        st.done = 0;
        st.offset = 0;
        SpuTransferBusy = 0;
        cpu[V0] = vab;
    } else {
        cpu[V0] = uint32_t(-2);
    }
}

void DM_SsVabTransBody(uint8_t* ram, CpuState& cpu) {
    Core_Log("DM_SsVabTransBody\n");
    uint32_t body = cpu[A0];
    uint32_t vab = cpu[A1];
    if (vab >= VAB_MAX_BANKS || State(ram, vab) != 2) {
        SetDoneFlag(ram, 1);
        cpu[V0] = uint32_t(-1);
        return;
    }
    Core_Log("DM_SpuSetTransferMode\n");
    uint32_t a = Slot(ram, VAB_SPU_ADDR, vab);
    // Rounds up to a multiple of 8, so 0x1014 becomes 0x1018 and an aligned address stays.
    uint32_t rounded = (a & 7) ? ((a + 8) & ~7u) : a;
    SpuTransferAddr = rounded;
    Spu_SetTransferAddress(rounded);
    Core_Log("[SpuSetTransferStartAddr] SetTransferAddr=%08X\n", rounded);
    cpu[A0] = body;
    cpu[A1] = Slot(ram, VAB_SIZE_ADDR, vab);
    DM_SpuRead(ram, cpu);
    SetState(ram, vab, 1);
    cpu[V0] = vab;
}

// A bank still waiting for its body is left alone, and V0 isn't set either way. The slot tables
// keep their old values; state 0 is what marks them stale.
void Vab_Close(uint8_t* ram, CpuState& cpu) {
    uint32_t vab = cpu[A0];
    if (vab >= VAB_MAX_BANKS || State(ram, vab) != 1) return;
    FreeBankMemory(ram, Slot(ram, VAB_SPU_ADDR, vab));
    SetState(ram, vab, 0);
    AddOpenCount(ram, -1);
}

void Vab_SelectProgram(uint8_t* ram, CpuState& cpu) {
    cpu[V0] = SelectProgram(ram, cpu[A0], cpu[A1]) ? 0 : uint32_t(-1);
}

void Vab_SetProgramVolume(uint8_t* ram, CpuState& cpu) {
    uint32_t vab = cpu[A0], program = cpu[A1];
    if (!SelectProgram(ram, vab, program)) {
        cpu[V0] = uint32_t(-1);
        return;
    }
    uint32_t rec = Slot(ram, VAB_PROGRAMS_ADDR, vab) + 16 * program;
    Ram_Write8(ram, rec + 1, uint8_t(cpu[A2]));
    cpu[V0] = Ram_Read8(ram, rec + 1);
}

void SsUtGetProgAtr(uint8_t* ram, CpuState& cpu) {
    Core_Log("SsUtGetProgAtr\n");
    uint32_t vab = cpu[A0], program = cpu[A1], buf = cpu[A2];
    if (!SelectProgram(ram, vab, program)) {
        cpu[V0] = uint32_t(-1);
        return;
    }
    uint32_t rec = Slot(ram, VAB_PROGRAMS_ADDR, vab) + 16 * program;
    // Byte 5 of the buffer is left alone, and the tone block at +8 and the VAG slots at +12 and
    // +14 aren't handed out, since OpenCore filled those itself.
    for (uint32_t i = 0; i <= 4; ++i) Ram_Write8(ram, buf + i, Ram_Read8(ram, rec + i));
    Ram_Write16(ram, buf + 6, Ram_Read16(ram, rec + 6));
    cpu[V0] = 0;
}

namespace {
void CopyVagAtr(uint8_t* ram, CpuState& cpu, bool get) {
    uint32_t vab = cpu[A0], program = cpu[A1], tone = cpu[A2], buf = cpu[A3];
    uint32_t rec = 0;
    if (SelectProgram(ram, vab, program)) rec = ToneRecord(ram, vab, program, tone);
    if (rec == 0) {
        cpu[V0] = uint32_t(-1);
        return;
    }
    // Record and buffer share one layout, so a single copy serves both directions. Bytes 14 and 15
    // are skipped. A set changes the bank in RAM, and later key-ons read the new values.
    uint32_t from = get ? rec : buf, to = get ? buf : rec;
    for (uint32_t i = 0; i <= 13; ++i) Ram_Write8(ram, to + i, Ram_Read8(ram, from + i));
    for (uint32_t o : {16u, 18u, 20u, 22u}) Ram_Write16(ram, to + o, Ram_Read16(ram, from + o));
    cpu[V0] = 0;
}
}  // namespace

void DM_SsUtGetVagAtr(uint8_t* ram, CpuState& cpu) {
    Core_Log("DM_SsUtGetVagAtr\n");
    CopyVagAtr(ram, cpu, true);
}

void DM_SsUtSetVagAtr(uint8_t* ram, CpuState& cpu) {
    Core_Log("DM_SsUtSetVagAtr\n");
    CopyVagAtr(ram, cpu, false);
}

void _SsUtResolveADSR(uint8_t* ram, CpuState& cpu) {
    Core_Log("_SsUtResolveADSR\n");
    uint32_t a1 = cpu[A0] & 0xFFFF, a2 = cpu[A1] & 0xFFFF, rec = cpu[A2];
    // Rates come out shifted down, but the flags keep their place in the word, 0x8000, 0x4000 or
    // 0x20. A first word of 0x80FF gives 0, 15, 15 for the first three and 0x8000 for the sixth.
    // Bit 13 of the second word isn't kept.
    const uint16_t members[9] = {
        uint16_t((a1 >> 8) & 0x7F), uint16_t((a1 >> 4) & 0xF), uint16_t(a1 & 0xF),
        uint16_t((a2 >> 6) & 0x7F), uint16_t(a2 & 0x1F),      uint16_t(a1 & 0x8000),
        uint16_t(a2 & 0x8000),      uint16_t(a2 & 0x20),      uint16_t(a2 & 0x4000),
    };
    for (uint32_t i = 0; i < 9; ++i) Ram_Write16(ram, rec + 2 * i, members[i]);
}

void _SsUtBuildADSR(uint8_t* ram, CpuState& cpu) {
    Core_Log("_SsUtBuildADSR\n");
    uint32_t rec = cpu[A0];
    auto m = [&](uint32_t i) { return uint32_t(Ram_Read16(ram, rec + 2 * i)); };
    // The member order is that of _SsUtResolveADSR. A flag counts as set when nonzero, and a rate
    // too large for its field loses its upper bits, so 0x85 in member 3 is stored as 5.
    uint32_t adsr1 = (m(5) ? 0x8000 : 0) | ((m(0) & 0x7F) << 8) | ((m(1) & 0xF) << 4) | (m(2) & 0xF);
    uint32_t adsr2 = (m(6) ? 0x8000 : 0) | (m(8) ? 0x4000 : 0) | ((m(3) << 6) & 0x1FC0) | (m(7) ? 0x20 : 0) |
                     (m(4) & 0x1F);
    Ram_Write16(ram, cpu[A1], uint16_t(adsr1));
    Ram_Write16(ram, cpu[A2], uint16_t(adsr2));
}

DM_ROUTINES(
    DM_ROUTINE(0x80051EB0, Vab_TransferBodyChunk),
    DM_ROUTINE(0x80053434, Vab_OpenHeader),
    DM_ROUTINE(0x80053464, Vab_OpenHeaderAt),
    DM_ROUTINE(0x80053494, Vab_OpenHeaderAt),
    DM_ROUTINE(0x800534C4, Vab_OpenHeaderCore),
    DM_ROUTINE(0x80057FA0, Vab_SetProgramVolume),
    DM_ROUTINE(0x8005984C, Vab_SelectProgram),
    DM_ROUTINE(0x8005BC0C, _SsUtResolveADSR),
    DM_ROUTINE(0x8005BC68, _SsUtBuildADSR),
    DM_ROUTINE(0x8005BCF4, DM_SsUtGetVagAtr),
    DM_ROUTINE(0x8005BF30, DM_SsUtSetVagAtr),
    DM_ROUTINE(0x8005C214, SsUtGetProgAtr),
    DM_ROUTINE(0x8005D010, Vab_Close),
    DM_ROUTINE(0x8005D174, DM_SsVabTransBody));
