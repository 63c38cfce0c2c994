/*
 * Fills a ring of 32-byte slots with sector headers and reports finished frames.
 * Stream_SectorHandler works on the slot at the write index, advances that index round the ring
 * and runs the stream callback on a frame's last sector; CompleteStreamSector marks the slot at
 * the read index and runs the same callback. The busy word is 1 while the handler works and makes
 * a nested handler call return at once. A slot's first halfword is its state, and the handler uses
 * a slot only when that is 0.
 */
#include "console/cd/stream_ring.h"

#include "console/cd/cd_library.h"
#include "console/cd/cd_registers.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/core_log.h"
#include "core/function_map.h"
#include "core/routine_list.h"

namespace {

// The drive and DMA registers are plain RAM words here and the polling loop changes nothing, so
// without this bound a set busy bit would hang the wait.
constexpr uint32_t DMA_POLL_LIMIT = 65536;

// Words of the streaming layer (all in the library's data).
constexpr uint32_t STREAM_SECOND_BUFFER = 0x801BA2E0;  // header copy source when set
constexpr uint32_t STREAM_CHANNEL_FILTER = 0x801BA2E4;
constexpr uint32_t STREAM_RING_SLOTS = 0x801BA2E8;
constexpr uint32_t STREAM_DMA_COUNTER = 0x801BA2EC;
constexpr uint16_t STREAM_SECTOR_TYPE = 352;

void CopyWords(uint8_t* ram, uint32_t dst, uint32_t src, uint32_t count) {
    if (count > RAM_SIZE / 4) count = RAM_SIZE / 4;
    for (uint32_t i = 0; i < count; ++i) Ram_Write32(ram, dst + 4 * i, Ram_Read32(ram, src + 4 * i));
}

}  // namespace

void Cd_CopyWords(uint8_t* ram, CpuState& cpu) { CopyWords(ram, cpu[A0], cpu[A1], cpu[A2]); }

// Frees slots by zeroing just the first word of each, which holds the state; the other 28 bytes
// keep their old header.
void StreamRing_Clear(uint8_t* ram, CpuState& cpu) {
    uint32_t count = cpu[A1];
    if (count > RAM_SIZE / STREAM_SLOT_SIZE) count = RAM_SIZE / STREAM_SLOT_SIZE;
    for (uint32_t i = 0; i < count; ++i) Ram_Write32(ram, cpu[A0] + STREAM_SLOT_SIZE * i, 0);
}

void CompleteStreamSector(uint8_t* ram, CpuState& cpu) {
    uint32_t base = Ram_Read32(ram, STREAM_RING_BASE_WORD);
    uint32_t read = Ram_Read32(ram, STREAM_READ_INDEX);
    Ram_Write16(ram, base + read * STREAM_SLOT_SIZE, STREAM_SLOT_COMPLETE);
    // The read index jumps to the write index rather than forward by one, and it does so before
    // the callback, which therefore finds the new position.
    Ram_Write32(ram, STREAM_READ_INDEX, Ram_Read32(ram, STREAM_WRITE_INDEX));
    uint32_t callback = Ram_Read32(ram, STREAM_CALLBACK_WORD);
    if (callback != 0) Core_CallAddress(ram, cpu, callback);
    Ram_Write32(ram, STREAM_BUSY_WORD, 0);
}

void Cd_StartDma(uint8_t* ram, CpuState& cpu) {
    uint32_t channel = cpu[A0] & 7;
    uint32_t regs = DMA_CHANNEL_BASE + 16 * channel;
    uint32_t control = Core_StackArg(ram, cpu, 0);
    uint32_t polls = 0;
    while ((Ram_Read32(ram, regs + 8) & DMA_BUSY_BIT) && polls < DMA_POLL_LIMIT) ++polls;
    if (polls >= DMA_POLL_LIMIT) Core_Log("DMA channel %u stays busy\n", channel);
    // For channel 3 this sets bit 15, its enable bit. Address and block size are written before
    // the control word because on the hardware that last write starts the transfer.
    Ram_Write32(ram, DMA_CONTROL, Ram_Read32(ram, DMA_CONTROL) | (8u << (4 * channel)));
    Ram_Write32(ram, regs + 0, cpu[A1]);
    Ram_Write32(ram, regs + 4, (cpu[A3] << 16) | (cpu[A2] & 0xFFFF));
    Ram_Write32(ram, regs + 8, control);
    cpu[V0] = 0;
}

void Stream_SectorHandler(uint8_t* ram, CpuState& cpu) {
    if (Ram_Read32(ram, STREAM_BUSY_WORD) == 1) return;
    // A stream buffer whose DMA is still running only counts the sector.
    if (Ram_Read32(ram, STREAM_SECOND_BUFFER) != 0 && (Ram_Read32(ram, DMA_CHANNEL_BASE + 0x38) & DMA_BUSY_BIT)) {
        Ram_Write32(ram, STREAM_DMA_COUNTER, Ram_Read32(ram, STREAM_DMA_COUNTER) + 1);
        return;
    }
    Ram_Write32(ram, STREAM_BUSY_WORD, 1);
    cpu[A0] = 1;
    cpu[A1] = CD_RESULT_AREA;
    Cd_WaitCommandDone(ram, cpu);
    uint32_t base = Ram_Read32(ram, STREAM_RING_BASE_WORD);
    uint32_t slots = Ram_Read32(ram, STREAM_RING_SLOTS);
    uint32_t write = Ram_Read32(ram, STREAM_WRITE_INDEX);
    uint32_t slot = base + write * STREAM_SLOT_SIZE;
    // An occupied slot drops the sector: the write index stays put until the slot is freed.
    if (Ram_Read16(ram, slot) == 0) {
        Ram_Write8(ram, CD_INDEX_REGISTER, 0);
        Ram_Write8(ram, CD_REQUEST_REGISTER, 0x80);
        uint32_t second = Ram_Read32(ram, STREAM_SECOND_BUFFER);
        if (second != 0) {
            CopyWords(ram, slot, second, STREAM_SLOT_SIZE / 4);
        } else {
            cpu[A0] = 3;
            cpu[A1] = slot;
            cpu[A2] = STREAM_SLOT_SIZE / 4;
            cpu[A3] = 1;
            Cd_StartDma(ram, cpu);
        }
        uint16_t type = Ram_Read16(ram, slot + 4);
        uint16_t channel = Ram_Read16(ram, slot + 6);
        if (type == STREAM_SECTOR_TYPE && channel == Ram_Read16(ram, STREAM_CHANNEL_FILTER)) {
            uint16_t sector = Ram_Read16(ram, slot + 8);
            uint16_t frameSectors = Ram_Read16(ram, slot + 10);
            if (sector == 0 && slots != 0) {
                // The slots the new frame will fill, from this one on and
                // round to the ring's first slot: never past the ring's end
                // (the header's frame size comes from the disc).
                const uint32_t count = frameSectors < slots ? frameSectors : slots;
                // With 32 slots, write index 30 and a 10-sector frame, count is 10 and before is
                // 2: two slots are cleared from slot 30 on, then eight from the ring's start.
                const uint32_t before = write < slots ? slots - write : 0;
                cpu[A0] = slot;
                cpu[A1] = count < before ? count : before;
                StreamRing_Clear(ram, cpu);
                cpu[A0] = base;
                // This relies on StreamRing_Clear leaving A1 unchanged, as it still holds the
                // first share.
                cpu[A1] = count - cpu[A1];
                StreamRing_Clear(ram, cpu);
            }
            Ram_Write32(ram, STREAM_WRITE_INDEX, slots ? (write + 1) % slots : 0);
            uint32_t callback = Ram_Read32(ram, STREAM_CALLBACK_WORD);
            // Sectors count from 0, so sector 9 of 10 completes a frame. The callback runs with
            // the write index already advanced and the busy word still 1.
            if (frameSectors != 0 && sector + 1u == frameSectors && callback != 0) Core_CallAddress(ram, cpu, callback);
        }
    }
    Ram_Write32(ram, STREAM_BUSY_WORD, 0);
}

DM_ROUTINES(
    DM_ROUTINE(0x8004FEB4, Stream_SectorHandler),
    DM_ROUTINE(0x8005082C, Cd_CopyWords),
    DM_ROUTINE(0x80050860, Cd_StartDma),
    DM_ROUTINE(0x800509EC, StreamRing_Clear),
    DM_ROUTINE(0x80050A2C, CompleteStreamSector));
