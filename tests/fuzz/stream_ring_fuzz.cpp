// The CD library's streaming ring: sectors arriving one after another, each
// handled by the ring's sector handler (Stream_SectorHandler: its 32-byte
// header copied into the slot at the write index from the second buffer, or
// a DMA set up for it; a frame's first sector clears the frame's slots; the
// last one calls the stream callback), with the interrupt side's sector
// completion (CompleteStreamSector, which the DMA-callback registration
// runs) between them, and the streaming read's end as the game's code meets
// it: the CD command 0x1B leaves the read pending and the BIOS's completion
// (B 0x7B) tells the CD library's sync callback. The input is the sectors'
// headers, the drive's state at each, and the ring's words: the game never
// streams, so those words are whatever RAM holds. For a ring that lies
// inside RAM with its indices inside it, nothing is written outside the
// ring's slots, its words, the CD library's words and the hardware
// registers; the write index stays below the slot count; the callback runs
// only for a frame's last sector; a callback that comes back into the
// handler finds it busy and changes nothing; the drive's result byte the
// handler waits on is taken. Any ring (base 0, indices anywhere) must end
// and keep the host whole. The sync callback hears of each completion of a
// pending read once, with the record it expects, and the caller's registers
// come back; a completion with nothing pending answers -1 and calls nothing.
//
// Input: u8 flags (bit 0: a consistent ring; bit 1: headers through the
// second buffer, else DMA; bit 2: the DMA channel busy; bit 3: a stream read
// started by the CD command and completed through the BIOS; bit 4: no
// stream callback; bit 5: the stream callback calls the handler again;
// bit 6: a CD sync callback; bit 7: one more completion, with nothing
// pending), u32 base, u32 slots, u32 write index, u32 read index, u16 channel
// filter, then per sector u8 drive state (bit 0: a result ready, bit 1: a
// command done) and its 32-byte header.
//
// What stays out of reach, by design: the handler waits with mode 1, which
// returns at once when the drive has nothing, so the wait's time-out and its
// register set-up (Cd_HwInitRegisters) never run from here; the slot clear's
// cap of 65536 slots is above any count the handler asks for (a 16-bit frame
// size).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console/cd/cd_library.h"
#include "console/cd/cd_registers.h"
#include "console/cd/stream_ring.h"
#include "core/bios.h"
#include "core/call.h"
#include "core/cd_emulation.h"
#include "core/function_map.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/ram_guard.h"

namespace {

constexpr uint32_t SECOND_BUFFER_WORD = 0x801BA2E0, CHANNEL_FILTER = 0x801BA2E4, RING_SLOTS = 0x801BA2E8;
constexpr uint32_t DMA_COUNTER = 0x801BA2EC;
constexpr uint32_t HEADERS = 0x80120000;            // the second buffer's sector headers
constexpr uint32_t RING_AREA = 0x80130000, RING_AREA_SLOTS = 256;
constexpr uint32_t CALLBACK = 0x80140000;           // recording stand-ins
constexpr uint32_t SYNC_CALLBACK = 0x80140100;
constexpr uint32_t SYNC_RECORD = 0x80010000;        // where the BIOS puts the sync callback's record
constexpr uint32_t CHANNEL3_CONTROL = DMA_CHANNEL_BASE + 16 * 3 + 8;
constexpr uint32_t MAX_SECTORS = 64;

constexpr uint8_t CONSISTENT = 1, SECOND_BUFFER = 2, DMA_BUSY = 4, STREAM_READ = 8, NO_CALLBACK = 16,
                  CALLBACK_REENTERS = 32, SYNC = 64, IDLE_COMPLETION = 128;

void CheckAt(bool ok, int line) {
    if (ok) return;
    std::fprintf(stderr, "stream_ring_fuzz: check at line %d failed\n", line);
    std::abort();
}
#define Check(ok) CheckAt((ok), __LINE__)

uint32_t g_callbacks = 0;
bool g_reenter = false;
void Callback(uint8_t* ram, CpuState& cpu) {
    ++g_callbacks;
    // Called from the handler (its busy word is 1, not from the sector
    // completion): a second call of the handler returns at once.
    if (!g_reenter || Ram_Read32(ram, STREAM_BUSY_WORD) != 1) return;
    const uint32_t write = Ram_Read32(ram, STREAM_WRITE_INDEX), counter = Ram_Read32(ram, DMA_COUNTER);
    Stream_SectorHandler(ram, cpu);
    Check(Ram_Read32(ram, STREAM_WRITE_INDEX) == write && Ram_Read32(ram, DMA_COUNTER) == counter);
    Check(Ram_Read32(ram, STREAM_BUSY_WORD) == 1);
}

uint32_t g_syncCalls = 0;
void SyncCallback(uint8_t* ram, CpuState& cpu) {
    ++g_syncCalls;
    static const uint8_t record[8] = {2, 0, 0, 0, 0, 0, 0, 0};
    Check(cpu[A0] == 2 && cpu[A1] == SYNC_RECORD);
    Check(std::memcmp(Ram_Ptr(ram, SYNC_RECORD), record, 8) == 0);
    // The callback's own use of the registers, which its caller gets back.
    cpu[A0] = cpu[A1] = cpu[V0] = cpu[RA] = 0xDEADBEEF;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool mapped = fuzz::MapProgram({{CALLBACK, Callback}, {SYNC_CALLBACK, SyncCallback}});
    (void)mapped;
    static RamGuard guard(41);
    CpuState& cpu = fuzz::FreshRegisters();
    uint8_t* ram = ConsoleRAM;
    guard.Reset(ram);
    fuzz::Reader in{data, size};
    const uint8_t flags = in.U8();
    uint32_t base = in.U32(), slots = in.U32(), write = in.U32(), read = in.U32();
    const uint16_t filter = in.U16();
    const bool consistent = flags & CONSISTENT;
    if (consistent) {
        slots = slots % RING_AREA_SLOTS + 1;
        base = RING_AREA + 32 * (base % (RING_AREA_SLOTS - slots + 1));
        write %= slots;
        read %= slots;
    }
    Ram_Write32(ram, STREAM_RING_BASE_WORD, base);
    Ram_Write32(ram, RING_SLOTS, slots);
    Ram_Write32(ram, STREAM_WRITE_INDEX, write);
    Ram_Write32(ram, STREAM_READ_INDEX, read);
    Ram_Write16(ram, CHANNEL_FILTER, filter);
    Ram_Write32(ram, STREAM_CALLBACK_WORD, (flags & NO_CALLBACK) ? 0 : CALLBACK);
    Ram_Write32(ram, STREAM_BUSY_WORD, 0);
    Ram_Write32(ram, SECOND_BUFFER_WORD, (flags & SECOND_BUFFER) ? HEADERS : 0);
    Ram_Write32(ram, CHANNEL3_CONTROL, (flags & DMA_BUSY) ? DMA_BUSY_BIT : 0);
    Ram_Write8(ram, CD_INTR_BYTES + 1, 0);
    Ram_Write8(ram, CD_INTR_BYTES + 2, 0);
    CdSyncCallbackAddress = (flags & SYNC) ? SYNC_CALLBACK : 0;
    g_reenter = (flags & CALLBACK_REENTERS) != 0;
    // Free slots, so that headers are taken (a ring that points anywhere
    // meets free slots only here).
    for (uint32_t s = 0; s < RING_AREA_SLOTS; ++s) Ram_Write16(ram, RING_AREA + 32 * s, 0);
    const uint32_t sectors = uint32_t(in.RestSize() / 33) < MAX_SECTORS ? uint32_t(in.RestSize() / 33) : MAX_SECTORS;
    guard.Snapshot(ram);

    // What the handler may write: the ring's slots, its words, the CD
    // library's result and wait words and interrupt bytes, the hardware
    // registers, the stack.
    static std::vector<std::pair<uint32_t, uint32_t>> shared;
    if (shared.empty()) {
        guard.Allow(0x80001000, 0x1000);
        guard.Allow(CD_INTR_BYTES, 4);
        guard.Allow(CD_RESULT_AREA, CD_WAIT_COUNTER + 4 - CD_RESULT_AREA);
        guard.Allow(STREAM_WRITE_INDEX, DMA_COUNTER + 4 - STREAM_WRITE_INDEX);
        guard.Allow(STREAM_BUSY_WORD, 4);
        guard.Allow(fuzz::STACK_TOP - 0x400, 0x400);
        shared = guard.writable;
    }
    guard.writable = shared;
    if (consistent) guard.Allow(base, 32 * slots);

    g_callbacks = 0;
    // The handler reaches the drive's result unless a running DMA of the
    // second buffer only has it count the sector.
    const bool waits = !((flags & SECOND_BUFFER) && (flags & DMA_BUSY));
    for (uint32_t k = 0; k < sectors; ++k) {
        const uint8_t drive = in.U8();
        const uint8_t ready = drive & 1, done = (drive >> 1) & 1;
        Ram_Write8(ram, CD_INTR_BYTES + 1, ready);
        Ram_Write8(ram, CD_INTR_BYTES + 2, done);
        guard.before[(CD_INTR_BYTES + 1) & RAM_MASK] = ready;
        guard.before[(CD_INTR_BYTES + 2) & RAM_MASK] = done;
        // The sector's header in the second buffer (the DMA moves nothing
        // here: its slot keeps what it held).
        for (uint32_t b = 0; b < 32; ++b) Ram_Write8(ram, HEADERS + b, in.U8());
        std::memcpy(guard.before.data() + (HEADERS & RAM_MASK), ram + (HEADERS & RAM_MASK), 32);
        const uint32_t before = g_callbacks;
        Core_Call(ram, cpu, Stream_SectorHandler);
        if (consistent) {
            Check(Ram_Read32(ram, STREAM_WRITE_INDEX) < slots);
            // The callback only for a frame's last sector of the filtered
            // channel (the header's sector + 1 = its frame's sector count).
            Check(g_callbacks - before <= 1);
            if (g_callbacks != before) {
                Check((flags & SECOND_BUFFER) != 0 && (flags & NO_CALLBACK) == 0);
                Check(Ram_Read16(ram, HEADERS + 4) == 352 && Ram_Read16(ram, HEADERS + 6) == filter);
                const uint16_t sector = Ram_Read16(ram, HEADERS + 8), count = Ram_Read16(ram, HEADERS + 10);
                Check(count != 0 && sector + 1u == count);
            }
            // The wait takes a done command first, else a ready result.
            if (waits) {
                Check(Ram_Read8(ram, CD_INTR_BYTES + 2) == 0);
                Check(Ram_Read8(ram, CD_INTR_BYTES + 1) == (done ? ready : 0));
            }
        }
        Core_Call(ram, cpu, CompleteStreamSector);
        Check(Ram_Read32(ram, STREAM_BUSY_WORD) == 0);
        Check(cpu[SP] == fuzz::STACK_TOP);
    }
    Check(!consistent || !(flags & NO_CALLBACK) || g_callbacks == 0);

    g_syncCalls = 0;
    auto complete = [&] {
        const uint32_t a0 = cpu[A0] = 0x11, a1 = cpu[A1] = 0x22, ra = cpu[RA] = 0x33;
        cpu[T1] = 0x7B;
        Bios_CallB(ram, cpu);
        Check(cpu[A0] == a0 && cpu[A1] == a1 && cpu[RA] == ra);
        Check(PendingStreamRead.flag == 0);
        return cpu[V0];
    };
    if (flags & STREAM_READ) {
        CurrentLba = int32_t(read);
        cpu[A0] = 0x1B;
        cpu[A1] = cpu[A2] = 0;
        DM_CdControl(ram, cpu);
        Check(PendingStreamRead.flag == 1 && PendingStreamRead.start == int32_t(read) && PendingStreamRead.count == 1);
        Check(complete() == 0);
        Check(g_syncCalls == ((flags & SYNC) ? 1u : 0u));
        guard.Allow(SYNC_RECORD, 8);
    }
    if (flags & IDLE_COMPLETION) {
        const uint32_t calls = g_syncCalls;
        Check(complete() == 0xFFFFFFFFu);
        Check(g_syncCalls == calls);
    }
    Check(cpu[SP] == fuzz::STACK_TOP);
    if (consistent) Check(guard.OnlyAllowedWrites(ram));
    return 0;
}

// Seeds: a ring of eight slots taking a frame of three sectors through the
// second buffer, the same through the DMA, a busy channel with and without
// the second buffer, a ring at base 0 with indices far off, rings pointing
// into the slot area with no slots or past their count, a stream read with
// and without the sync callback, a callback that comes back into the
// handler, none at all, and drives with results and done commands.
std::vector<std::vector<uint8_t>> DM_FuzzSeeds() {
    auto header = [](std::vector<uint8_t>& out, uint8_t drive, uint16_t type, uint16_t channel, uint16_t sector,
                     uint16_t count) {
        out.push_back(drive);
        std::vector<uint8_t> h(32, 0);
        h[4] = uint8_t(type);
        h[5] = uint8_t(type >> 8);
        h[6] = uint8_t(channel);
        h[7] = uint8_t(channel >> 8);
        h[8] = uint8_t(sector);
        h[9] = uint8_t(sector >> 8);
        h[10] = uint8_t(count);
        h[11] = uint8_t(count >> 8);
        out.insert(out.end(), h.begin(), h.end());
    };
    auto ring = [&](uint8_t flags, uint32_t base, uint32_t slots, uint32_t write, uint32_t read) {
        std::vector<uint8_t> s = {flags};
        fuzz::AppendWord(s, base);
        fuzz::AppendWord(s, slots);
        fuzz::AppendWord(s, write);
        fuzz::AppendWord(s, read);
        s.push_back(1);
        s.push_back(0);
        for (uint16_t k = 0; k < 3; ++k) header(s, uint8_t(k % 3), 352, 1, k, 3);
        header(s, 2, 352, 2, 0, 3);
        header(s, 3, 351, 1, 0, 1);
        return s;
    };
    return {ring(CONSISTENT | SECOND_BUFFER, 0, 7, 0, 0),
            ring(CONSISTENT, 3, 7, 6, 2),
            ring(CONSISTENT | SECOND_BUFFER | DMA_BUSY, 0, 7, 0, 0),
            ring(CONSISTENT | DMA_BUSY, 0, 7, 0, 0),
            ring(SECOND_BUFFER, 0, 0, 1000000, 7777777),
            ring(SECOND_BUFFER, RING_AREA, 0, 3, 0),
            ring(SECOND_BUFFER, RING_AREA, 2, 5, 0),
            ring(CONSISTENT | SECOND_BUFFER | STREAM_READ, 10, 1, 0, 0),
            ring(CONSISTENT | SECOND_BUFFER | STREAM_READ | SYNC | IDLE_COMPLETION, 10, 4, 0, 3),
            ring(CONSISTENT | SECOND_BUFFER | CALLBACK_REENTERS, 0, 7, 0, 0),
            ring(CONSISTENT | SECOND_BUFFER | NO_CALLBACK | IDLE_COMPLETION, 0, 7, 0, 0)};
}
