// The CD library's streaming ring: sectors arriving one after another, each
// handled by the ring's sector handler (Stream_SectorHandler: its 32-byte
// header copied into the slot at the write index from the second buffer, or
// a DMA set up for it; a frame's first sector clears the frame's slots; the
// last one calls the stream callback), with the interrupt side's sector
// completion (CompleteStreamSector, which the DMA-callback registration
// runs) between them, and the BIOS's end of a streaming read. The input is
// the sectors' headers and the ring's words: the game never streams, so
// those words are whatever RAM holds. For a ring that lies inside RAM with
// its indices inside it, nothing is written outside the ring's slots, its
// words, the CD library's words and the hardware registers; the write index
// stays below the slot count; the callback runs only for a frame's last
// sector. Any ring (base 0, indices anywhere) must end and keep the host
// whole.
//
// Input: u8 flags (bit 0: a consistent ring; bit 1: headers through the
// second buffer, else DMA; bit 2: the DMA channel busy; bit 3: a stream read
// pending for the BIOS completion), u32 base, u32 slots, u32 write index,
// u32 read index, u16 channel filter, then 32-byte sector headers.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console/cd/cd_library.h"
#include "console/cd/cd_registers.h"
#include "console/cd/stream_ring.h"
#include "core/call.h"
#include "core/bios.h"
#include "core/cd_emulation.h"
#include "core/function_map.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/ram_guard.h"

namespace {

constexpr uint32_t SECOND_BUFFER_WORD = 0x801BA2E0, CHANNEL_FILTER = 0x801BA2E4, RING_SLOTS = 0x801BA2E8;
constexpr uint32_t DMA_COUNTER = 0x801BA2EC;
constexpr uint32_t HEADERS = 0x80120000;            // the second buffer's sector headers
constexpr uint32_t RING_AREA = 0x80130000, RING_AREA_SLOTS = 256;
constexpr uint32_t CALLBACK = 0x80140000;           // a recording stand-in
constexpr uint32_t MAX_SECTORS = 64;

uint32_t g_callbacks = 0;
void Callback(uint8_t*, CpuState&) { ++g_callbacks; }

void CheckAt(bool ok, int line) {
    if (ok) return;
    std::fprintf(stderr, "stream_ring_fuzz: check at line %d failed\n", line);
    std::abort();
}
#define Check(ok) CheckAt((ok), __LINE__)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool mapped = fuzz::MapProgram({{CALLBACK, Callback}});
    (void)mapped;
    static RamGuard guard(41);
    CpuState& cpu = fuzz::FreshRegisters();
    uint8_t* ram = ConsoleRAM;
    guard.Reset(ram);
    fuzz::Reader in{data, size};
    const uint8_t flags = in.U8();
    uint32_t base = in.U32(), slots = in.U32(), write = in.U32(), read = in.U32();
    const uint16_t filter = in.U16();
    const bool consistent = flags & 1;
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
    Ram_Write32(ram, STREAM_CALLBACK_WORD, CALLBACK);
    Ram_Write32(ram, STREAM_BUSY_WORD, 0);
    Ram_Write32(ram, SECOND_BUFFER_WORD, (flags & 2) ? HEADERS : 0);
    Ram_Write32(ram, DMA_CHANNEL_BASE + 0x38, (flags & 4) ? DMA_BUSY_BIT : 0);
    Ram_Write32(ram, DMA_CHANNEL_BASE + 16 * 3 + 8, 0);
    // Free slots, so that headers are taken.
    if (consistent)
        for (uint32_t s = 0; s < slots; ++s) Ram_Write16(ram, base + 32 * s, 0);
    const uint32_t sectors = uint32_t(in.RestSize() / 32) < MAX_SECTORS ? uint32_t(in.RestSize() / 32) : MAX_SECTORS;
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
    for (uint32_t k = 0; k < sectors; ++k) {
        // The sector's header in the second buffer (the DMA moves nothing
        // here: its slot keeps what it held).
        for (uint32_t b = 0; b < 32; ++b) Ram_Write8(ram, HEADERS + b, in.U8());
        std::memcpy(guard.before.data() + (HEADERS & RAM_MASK), ram + (HEADERS & RAM_MASK), 32);
        // Every other sector the drive has a result ready.
        Ram_Write8(ram, CD_INTR_BYTES + 1, uint8_t(k & 1));
        guard.before[(CD_INTR_BYTES + 1) & RAM_MASK] = uint8_t(k & 1);
        const uint32_t before = g_callbacks;
        Core_Call(ram, cpu, Stream_SectorHandler);
        if (consistent) {
            Check(Ram_Read32(ram, STREAM_WRITE_INDEX) < slots);
            // The callback only for a frame's last sector of the filtered
            // channel (the header's sector + 1 = its frame's sector count).
            Check(g_callbacks - before <= 1);
            if (g_callbacks != before) {
                Check((flags & 2) != 0);
                Check(Ram_Read16(ram, HEADERS + 4) == 352 && Ram_Read16(ram, HEADERS + 6) == filter);
                const uint16_t sector = Ram_Read16(ram, HEADERS + 8), count = Ram_Read16(ram, HEADERS + 10);
                Check(count != 0 && sector + 1u == count);
            }
        }
        Core_Call(ram, cpu, CompleteStreamSector);
        Check(Ram_Read32(ram, STREAM_BUSY_WORD) == 0);
        Check(cpu[SP] == fuzz::STACK_TOP);
    }
    if (flags & 8) {
        PendingStreamRead = {1, 0, 1};
        cpu[T1] = 0x7B;
        Bios_CallB(ram, cpu);
        Check(PendingStreamRead.flag == 0);
        guard.Allow(0x80010000, 8);  // the completion's record for the sync callback
    }
    Check(cpu[SP] == fuzz::STACK_TOP);
    if (consistent) Check(guard.OnlyAllowedWrites(ram));
    return 0;
}

// Seeds: a ring of eight slots taking a frame of three sectors through the
// second buffer, the same through the DMA, a busy channel, a ring at base 0
// with indices far off, and a pending stream read.
std::vector<std::vector<uint8_t>> DM_FuzzSeeds() {
    auto header = [](std::vector<uint8_t>& out, uint16_t type, uint16_t channel, uint16_t sector, uint16_t count) {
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
        for (uint16_t k = 0; k < 3; ++k) header(s, 352, 1, k, 3);
        header(s, 352, 2, 0, 3);
        header(s, 351, 1, 0, 1);
        return s;
    };
    return {ring(1 | 2, 0, 7, 0, 0), ring(1, 3, 7, 6, 2), ring(1 | 2 | 4, 0, 7, 0, 0), ring(2, 0, 0, 1000000, 7777777),
            ring(1 | 2 | 8, 10, 1, 0, 0)};
}
