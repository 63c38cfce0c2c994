/*
 * Builds and edits linked lists of GPU packets in console RAM, then draws them by following the
 * links. A list word holds a command-word count in its top byte and the address of the next word
 * in its low 24 bits. DrawOrderingTable hands a routine and a table to the queue-add function, and
 * RunAtOnce runs that routine before it returns. ParsePrimitivesLinkedList tells a list from a
 * lone packet, and WalkList copies packets one at a time into g_hostPacket for the parser. That
 * buffer, g_visited and the LastOtWalk results are shared, so one walk must finish before another
 * starts.
 */
#include "console/gpu/ordering_table.h"

#include <cstring>

#include "console/cd/stream_ring.h"
#include "console/system/vsync.h"
#include "core/call.h"
#include "core/cd_emulation.h"
#include "core/console_ram.h"
#include "core/core_log.h"
#include "core/function_map.h"
#include "core/routine_list.h"
#include "platform/gpu/draw_splits.h"
#include "platform/gpu/packet_parser.h"
#include "platform/gpu/vram.h"
#include "platform/render/frame.h"
#include "platform/system/zeri_log.h"
#include "platform/system/zeri_system.h"

OtWalkEnd LastOtWalkEnd = OT_WALK_END_OK;
uint32_t LastOtWalkPackets = 0;

namespace {

// The image load a queued entry may name (the walk treats it apart): the
// second console address of LoadImage.
constexpr uint32_t LOAD_IMAGE_QUEUED = 0x800646F8;
constexpr uint32_t LINK_MASK = 0x00FFFFFF;
// Same bits as LINK_MASK, but used as a value: a link with all 24 bits set ends a list.
constexpr uint32_t LINK_END = 0x00FFFFFF;

inline uint32_t LinkOf(uint32_t word) { return word & LINK_MASK; }
inline uint32_t WithLink(uint32_t word, uint32_t link) { return (word & ~LINK_MASK) | (link & LINK_MASK); }

// Replaces only the low 24 bits, so the packet length in the top byte survives relinking. With
// 0x04123456 in RAM and link 0x80100010, the word becomes 0x04100010.
void SetLink(uint8_t* ram, uint32_t at, uint32_t link) { Ram_Write32(ram, at, WithLink(Ram_Read32(ram, at), link)); }

// The table routines loop over a console count; a count past the words RAM
// holds would only rewrite RAM over and over, so it stops there.
constexpr uint32_t MAX_TABLE_ENTRIES = RAM_SIZE / 4;

// Leaves the DMA and status words as a finished transfer would, so code that polls them stops
// waiting. The status word is overwritten whole, not merged.
void ReadyStatus(uint8_t* ram) {
    Ram_Write32(ram, GPU_DMA_CONTROL_WORD_OFFSET, Ram_Read32(ram, GPU_DMA_CONTROL_WORD_OFFSET) & ~GPU_DMA_BUSY_BIT);
    Ram_Write32(ram, GPU_STATUS_WORD_OFFSET, GPU_STATUS_READY);
}
}  // namespace

// ---------------------------------------------------------------------------
// Tables and links

void InitOrderingTable(uint8_t* ram, CpuState& cpu) {
    uint32_t table = cpu[A0];
    uint32_t count = cpu[A1];
    if (count > MAX_TABLE_ENTRIES) count = MAX_TABLE_ENTRIES;
    if (count > 0) Ram_Write32(ram, table, LINK_END);
    // Entry i links to entry i - 1, so a walk must start at the highest entry to pass through them
    // all. Three entries at 0x80100000 become 0x00FFFFFF, 0x00100000 and 0x00100004. The zero top
    // byte marks an entry that carries no packet of its own.
    for (uint32_t i = 1; i < count; ++i) Ram_Write32(ram, table + 4 * i, (table + 4 * (i - 1)) & LINK_MASK);
    cpu[V0] = 0;
}

void InitOrderingTableReverse(uint8_t* ram, CpuState& cpu) {
    uint32_t table = cpu[A0];
    uint32_t count = cpu[A1];
    if (count > MAX_TABLE_ENTRIES) count = MAX_TABLE_ENTRIES;
    // The test runs before the decrement, so count 3 writes entries 2 and 1, and counts 0 and 1
    // write nothing here. Entry 0 is left to the next line.
    for (uint32_t i = count; i-- > 1;) Ram_Write32(ram, table + 4 * i, (table + 4 * (i - 1)) & LINK_MASK);
    // The last link is taken from a library variable in RAM instead of LINK_END, so where the list
    // leads after entry 0 depends on what that word holds.
    if (count > 0) Ram_Write32(ram, table, Ram_Read32(ram, GPU_OT_TERMINATOR_ADDRESS) & LINK_MASK);
    cpu[V0] = 0;
}

void LinkPrimToOt(uint8_t* ram, CpuState& cpu) {
    uint32_t entry = cpu[A0], packet = cpu[A1];
    // The packet must take over the entry's old link before the entry is pointed at the packet; in
    // the other order the rest of the list would be lost. The newest packet therefore comes first
    // among those linked to the same entry.
    SetLink(ram, packet, LinkOf(Ram_Read32(ram, entry)));
    SetLink(ram, entry, packet);
}

void LinkPrimChainToOt(uint8_t* ram, CpuState& cpu) {
    uint32_t entry = cpu[A0], first = cpu[A1], last = cpu[A2];
    // Only the last packet and the entry change. The links from first to last must already be in
    // place; with first equal to last this does the same as LinkPrimToOt.
    SetLink(ram, last, LinkOf(Ram_Read32(ram, entry)));
    SetLink(ram, entry, first);
}

void SetPrimLink(uint8_t* ram, CpuState& cpu) { SetLink(ram, cpu[A0], cpu[A1]); }

// Only the all-ones link counts as an end here, while WalkList also stops at any link below
// 0x10000.
void IsPrimListEnd(uint8_t* ram, CpuState& cpu) { cpu[V0] = LinkOf(Ram_Read32(ram, cpu[A0])) == LINK_END ? 1 : 0; }

void FollowPrimLink(uint8_t* ram, CpuState& cpu) {
    uint32_t link = LinkOf(Ram_Read32(ram, cpu[A0]));
    // Puts the link back into the 0x80000000 address range: 0x100010 gives 0x80100010. A zero link
    // gives 0xFFFFFFFF, but the end link gives 0x80FFFFFF, so the end has to be tested with
    // IsPrimListEnd.
    cpu[V0] = link == 0 ? 0xFFFFFFFFu : (0x80000000u | link);
}

void MarkPrimListEnd(uint8_t* ram, CpuState& cpu) { SetLink(ram, cpu[A0], LINK_END); }

void DrawOrderingTable(uint8_t* ram, CpuState& cpu) {
    uint32_t table = cpu[A0];
    if (Ram_Read8(ram, GPU_DEBUG_LEVEL_ADDRESS) > 1) Core_Log("[HLE GPU] DrawOrderingTable(0x%08X)\n", table);
    // Both routines are looked up in RAM at each call, so a changed function table takes effect
    // here. The queue-add function receives the table routine in A0 and the table in A1.
    uint32_t functions = Ram_Read32(ram, GPU_FUNCTION_TABLE_ADDRESS);
    uint32_t queueAdd = Ram_Read32(ram, functions + 8);
    cpu[A0] = Ram_Read32(ram, functions + 24);
    cpu[A1] = table;
    // GPU_SafeExecute takes its second argument from A2 and GPU_SafeExecuteSized from A3; with
    // both zero, either one passes the same values on.
    cpu[A2] = 0;
    cpu[A3] = 0;
    Core_CallAddress(ram, cpu, queueAdd);
}

// ---------------------------------------------------------------------------
// The command queue: the replacements run every entry at once.

namespace {
// The arguments come by value because A0 and A1 are overwritten for the call. RA is restored after
// each nested call, so the caller's return address is still there when this returns.
void RunAtOnce(uint8_t* ram, CpuState& cpu, uint32_t routine, uint32_t x, uint32_t y) {
    uint32_t savedRa = cpu[RA];
    cpu[A0] = x;
    cpu[A1] = y;
    Core_CallAddress(ram, cpu, routine);
    cpu[RA] = savedRa;
    Ram_Write32(ram, GPU_STATUS_WORD_OFFSET, GPU_STATUS_READY);

    // The disc queue's image stream learns this way that its block has
    // reached video memory.
    if (routine == LOAD_IMAGE_QUEUED) {
        // A request word of zero means no disc request is current, and a zero at request + 20
        // means it has no callback; either way nothing is called. The callback receives the
        // request address in A0, and runs only after the image load has returned.
        uint32_t request = Ram_Read32(ram, CD_CURRENT_REQUEST_WORD);
        if (request != 0) {
            uint32_t callback = Ram_Read32(ram, request + 20);
            if (callback != 0) {
                Core_Log("[GPU_SafeExecute] CDStream callback_addr  0x%08X\n", callback);
                Core_Log("[GPU_SafeExecute] LoadImage done, calling OnCDReadComplete\n");
                savedRa = cpu[RA];
                cpu[A0] = request;
                Core_CallAddress(ram, cpu, callback);
                cpu[RA] = savedRa;
            }
        }
    }
    // Overwrites whatever the routine or callback left in V0: zero reports that nothing is waiting
    // in the queue.
    cpu[V0] = 0;
}
}  // namespace

void GPU_SafeExecute(uint8_t* ram, CpuState& cpu) {
    // The console routine kept ra in a 24-byte frame of its own.
    Core_StackFrame frame(cpu, 24);
    Ram_Write32(ram, frame.Base() + 16, cpu[RA]);
    RunAtOnce(ram, cpu, cpu[A0], cpu[A1], cpu[A2]);
}

// A2 is ignored: the size it carries would matter only for copying arguments into a queue entry,
// and here they are used directly.
void GPU_SafeExecuteSized(uint8_t* ram, CpuState& cpu) { RunAtOnce(ram, cpu, cpu[A0], cpu[A1], cpu[A3]); }

void GpuQueueService(uint8_t* ram, CpuState& cpu) {
    // While the DMA is marked busy no entry is run, and 1 is returned whatever the queue holds.
    if (Ram_Read32(ram, GPU_DMA_CONTROL_WORD_OFFSET) & GPU_DMA_BUSY_BIT) {
        cpu[V0] = 1;
        return;
    }
    Ram_Write32(ram, GPU_QUEUE_SERVICE_FLAG_ADDRESS, 0);
    auto dmaIdle = [&] { return (Ram_Read32(ram, GPU_DMA_CONTROL_WORD_OFFSET) & GPU_DMA_BUSY_BIT) == 0; };
    // At most one pass over the ring: an entry whose routine queues again
    // cannot keep the service running for ever.
    for (uint32_t guard = 0; guard < GPU_QUEUE_LENGTH && dmaIdle(); ++guard) {
        // The remainder keeps a damaged index inside the 64 entries, so the entry address below
        // cannot leave the ring.
        uint32_t read = Ram_Read32(ram, GPU_QUEUE_READ_ADDRESS) % GPU_QUEUE_LENGTH;
        uint32_t write = Ram_Read32(ram, GPU_QUEUE_WRITE_ADDRESS) % GPU_QUEUE_LENGTH;
        if (read == write) break;
        // True when this is the last waiting entry, for example read 63 and write 0, as (63 + 1) %
        // 64 is 0.
        if (((read + 1) % GPU_QUEUE_LENGTH) == write && Ram_Read32(ram, GPU_DRAWSYNC_CALLBACK_ADDRESS) == 0) {
            cpu[A0] = 2;
            cpu[A1] = 0;
            CompleteStreamSector(ram, cpu);
        }
        // The wait for bit 26 of the status word is gone: the ready status
        // always has it.
        uint32_t entry = GPU_QUEUE_ENTRIES_ADDRESS + read * GPU_QUEUE_ENTRY_SIZE;
        // The entry is read into locals before the call, so the record of the last entry written
        // afterwards holds what was run even if the routine changes the ring.
        uint32_t routine = Ram_Read32(ram, entry), x = Ram_Read32(ram, entry + 4), y = Ram_Read32(ram, entry + 8);
        cpu[A0] = x;
        cpu[A1] = y;
        Core_CallAddress(ram, cpu, routine);
        Ram_Write32(ram, GPU_LAST_QUEUE_ENTRY_ADDRESS, routine);
        Ram_Write32(ram, GPU_LAST_QUEUE_ENTRY_ADDRESS + 4, x);
        Ram_Write32(ram, GPU_LAST_QUEUE_ENTRY_ADDRESS + 8, y);
        // Advances only after the routine has returned, so the entry still counts as queued while
        // it runs.
        Ram_Write32(ram, GPU_QUEUE_READ_ADDRESS, (read + 1) % GPU_QUEUE_LENGTH);
    }
    uint32_t read = Ram_Read32(ram, GPU_QUEUE_READ_ADDRESS) % GPU_QUEUE_LENGTH;
    uint32_t write = Ram_Read32(ram, GPU_QUEUE_WRITE_ADDRESS) % GPU_QUEUE_LENGTH;
    if (read == write && dmaIdle() && Ram_Read8(ram, GPU_DRAWSYNC_PENDING_ADDRESS) != 0) {
        uint32_t callback = Ram_Read32(ram, GPU_DRAWSYNC_CALLBACK_ADDRESS);
        if (callback != 0) {
            // The pending flag is cleared before the call, so a callback that enters this service
            // again is not called a second time, and one that sets the flag anew keeps its
            // request.
            Ram_Write8(ram, GPU_DRAWSYNC_PENDING_ADDRESS, 0);
            Core_CallAddress(ram, cpu, callback);
        }
    }
    // Unsigned wrap gives the right distance because 64 divides 2^32: write 2 and read 62 give 4.
    // The indices were read before the callback, so entries it adds are not counted.
    cpu[V0] = (write - read) % GPU_QUEUE_LENGTH;
}

void WaitGpuIdle(uint8_t* ram, CpuState& cpu) {
    auto queued = [&] {
        return (Ram_Read32(ram, GPU_QUEUE_WRITE_ADDRESS) - Ram_Read32(ram, GPU_QUEUE_READ_ADDRESS)) % GPU_QUEUE_LENGTH;
    };
    auto ready = [&] {
        return (Ram_Read32(ram, GPU_DMA_CONTROL_WORD_OFFSET) & GPU_DMA_BUSY_BIT) == 0 &&
               (Ram_Read32(ram, GPU_STATUS_WORD_OFFSET) & (1u << 26)) != 0;
    };
    // A nonzero A0 asks for one check without waiting. The count is taken before the service runs,
    // so the result can be nonzero although the queue has just been emptied; with an empty queue
    // it is 0 when ready and 1 when not.
    if (cpu[A0] != 0) {
        uint32_t n = queued();
        if (n != 0) GpuQueueService(ram, cpu);
        cpu[V0] = n != 0 ? n : (ready() ? 0 : 1);
        return;
    }
    // Nothing on the host leaves the queue or the DMA busy for long; a bound
    // keeps a corrupted index or status word from hanging the game.
    for (int i = 0; i < 64 && queued() != 0; ++i) {
        GpuQueueService(ram, cpu);
        WaitVBlank(ram, cpu);
    }
    for (int i = 0; i < 64 && !ready(); ++i) WaitVBlank(ram, cpu);
    // Also returned when a bound ran out, so zero does not prove that the GPU became idle.
    cpu[V0] = 0;
}

// Returns a deadline 240 counts ahead but stores nothing; LibraryTimeoutCheck does not look at it.
void LibraryTimeoutStart(uint8_t*, CpuState& cpu) { cpu[V0] = VSyncCounter.load() + 240; }

// Never reports a timeout. It forces the idle state that a polling loop is waiting for, setting
// status bits 26 and 28 and keeping the others, then lets one vertical blank pass.
void LibraryTimeoutCheck(uint8_t* ram, CpuState& cpu) {
    Ram_Write32(ram, GPU_DMA_CONTROL_WORD_OFFSET, Ram_Read32(ram, GPU_DMA_CONTROL_WORD_OFFSET) & ~GPU_DMA_BUSY_BIT);
    Ram_Write32(ram, GPU_STATUS_WORD_OFFSET, Ram_Read32(ram, GPU_STATUS_WORD_OFFSET) | 0x14000000u);
    WaitVBlank(ram, cpu);
    cpu[V0] = 0;
}

void RefreshDisplay(uint8_t*, CpuState& cpu) {
    GR_RefreshDisplay();
    cpu[V0] = 0;
}

// ---------------------------------------------------------------------------
// The walk

namespace {
// The host copy of one packet: the parser never reads RAM itself.
uint32_t g_hostPacket[OT_HOST_PACKET_WORDS];

// One bit per RAM word: set when the walk has visited the word, so a list
// that comes back to itself ends the walk instead of hanging the game.
uint64_t g_visited[RAM_SIZE / 4 / 64];

void ParseHostPacket(uint32_t commandWords) {
    uint32_t pos = 0;
    while (pos < commandWords + 1) {
        uint32_t r = ParsePrimitive(&g_hostPacket[pos], commandWords + 1 - pos);
        // A result of 0 counts as 1, so the position always moves and the loop ends. With 4
        // command words and a result of 4, pos becomes 5 and the packet is done.
        pos += (r == 0 ? 1 : r) + 1;
    }
    ++LastOtWalkPackets;
}

// Needs commandWords of at most OT_HOST_PACKET_WORDS - 1, which WalkList checks first. Clearing
// the buffer keeps words of the previous packet from showing after a shorter one, and the rebuilt
// tag carries the end link instead of the one in RAM.
void CopyPacket(const uint8_t* ram, uint32_t address, uint32_t commandWords) {
    std::memset(g_hostPacket, 0, sizeof(g_hostPacket));
    g_hostPacket[0] = (commandWords << 24) | 0x00FFFFFFu;
    for (uint32_t i = 0; i < commandWords; ++i) g_hostPacket[1 + i] = Ram_Read32(ram, address + 4 + 4 * i);
}

void EndWalk(OtWalkEnd why, uint32_t address, uint32_t word) {
    LastOtWalkEnd = why;
    switch (why) {
        case OT_WALK_END_LONG_PACKET:
            ZerI_Log_Error("ParsePrimitivesLinkedList",
                           "Packet at 0x%06X has %u command words, more than %u; walk ended\n", address, word >> 24,
                           OT_HOST_PACKET_WORDS - 1);
            break;
        case OT_WALK_END_BAD_LINK:
            ZerI_Log_Error("ParsePrimitivesLinkedList", "Link 0x%06X at 0x%06X is outside RAM; walk ended\n",
                           word & LINK_MASK, address);
            break;
        case OT_WALK_END_LOOP:
            ZerI_Log_Error("ParsePrimitivesLinkedList", "The list comes back to 0x%06X; walk ended\n", address);
            break;
        default: break;
    }
}

void WalkList(const uint8_t* ram, uint32_t start) {
    std::memset(g_visited, 0, sizeof(g_visited));
    uint32_t address = start & RAM_MASK;
    for (;;) {
        uint32_t wordIndex = address >> 2;
        // One 64-bit element covers 64 RAM words: address 0x10104 is word 0x4041, so element
        // 0x101, bit 1.
        uint64_t bit = uint64_t(1) << (wordIndex & 63);
        if (g_visited[wordIndex >> 6] & bit) {
            EndWalk(OT_WALK_END_LOOP, address, 0);
            return;
        }
        g_visited[wordIndex >> 6] |= bit;

        uint32_t word = Ram_Read32(ram, address);
        uint32_t n = word >> 24;
        // Length 0 is a bare table entry: nothing is parsed and only its link is followed. A
        // packet is parsed before its link is judged, so it is still handed over when that link is
        // bad.
        if (n != 0) {
            if (n > OT_HOST_PACKET_WORDS - 1) {
                EndWalk(OT_WALK_END_LONG_PACKET, address, word);
                return;
            }
            CopyPacket(ram, address, n);
            SinglePrimitiveMode = 0;
            ParseHostPacket(n);
        }
        uint32_t link = word & LINK_MASK;
        // Must come before the range check, or the end link would be reported as outside RAM.
        // Links below 0x10000, zero included, also end the walk normally and leave LastOtWalkEnd
        // unchanged.
        if (link == LINK_END || link < 0x10000) return;
        if (link >= RAM_SIZE || (link & 3) != 0) {
            EndWalk(OT_WALK_END_BAD_LINK, address, word);
            return;
        }
        address = link;
    }
}
}  // namespace

void ParsePrimitivesLinkedList(uint8_t* ram, CpuState& cpu) {
    uint32_t start = cpu[A0];
    // Unsigned subtraction rejects addresses below 0x80000000 too, as they wrap to large values.
    // This early return leaves V0, the status word and the results of the previous walk untouched.
    if (start - 0x80000000u > RAM_MASK) return;
    if (ram == nullptr) {
        ZerI_Log_Error("ParsePrimitivesLinkedList", "FATAL ERROR: g_ZerI_Memory is NULL!\n");
        return;
    }
    LastOtWalkEnd = OT_WALK_END_OK;
    LastOtWalkPackets = 0;
    uint32_t first = Ram_Read32(ram, start);
    uint32_t link = first & LINK_MASK;
    // A list is recognised by its first word alone: a link from 0x10000 to 0x1FFFFF and a length
    // below 0x20. So 0x00100004 starts a walk, while 0x05FFFFFF is taken as one packet.
    if (link >= 0x010000 && link <= 0x1FFFFF && (first >> 24) < 0x20) {
        // Images loaded since the last upload reach the GPU before the
        // batches that sample them are opened.
        GR_VramUpload();
        WalkList(ram, start);
        // Picks up video memory changes made while packets were parsed, before the vertex buffer
        // is updated.
        GR_VramUpload();
        GR_UpdateVertexBuffer();
    } else {
        // One packet drawn outside any table: its batches join the next walk.
        SinglePrimitiveMode = 1;
        // A first word with length 0 and a low byte of at most 0x20 is stepped over: 0x00000000
        // starts the copy at start + 4, 0x05FFFFFF at start. The copy takes 63 words whatever the
        // packet's length.
        uint32_t at = ((first >> 24) != 0 || (first & 0xFF) > 0x20) ? start : start + 4;
        std::memset(g_hostPacket, 0, sizeof(g_hostPacket));
        for (uint32_t i = 0; i < OT_HOST_PACKET_WORDS; ++i) g_hostPacket[i] = Ram_Read32(ram, at + 4 * i);
        ParsePrimitive(g_hostPacket, OT_HOST_PACKET_WORDS);
        ++LastOtWalkPackets;
    }
    ReadyStatus(ram);
    cpu[V0] = 0;
}

// Each pair ties a function to the console address it answers for, the kind of address that
// Core_CallAddress and the RAM function table use.
DM_ROUTINES(
    DM_ROUTINE(0x800630D0, RefreshDisplay),
    DM_ROUTINE(0x8006353C, InitOrderingTableReverse),
    DM_ROUTINE(0x80063634, DrawOrderingTable),
    DM_ROUTINE(0x800643F0, InitOrderingTable),
    DM_ROUTINE(0x80064C7C, ParsePrimitivesLinkedList),
    DM_ROUTINE(0x80064CF8, GPU_SafeExecute),
    DM_ROUTINE(0x80064D1C, GPU_SafeExecuteSized),
    DM_ROUTINE(0x80065010, GpuQueueService),
    DM_ROUTINE(0x80065460, WaitGpuIdle),
    DM_ROUTINE(0x800655A8, LibraryTimeoutStart),
    DM_ROUTINE(0x800655DC, LibraryTimeoutCheck),
    DM_ROUTINE(0x80067208, FollowPrimLink),
    DM_ROUTINE(0x80067224, IsPrimListEnd),
    DM_ROUTINE(0x80067238, LinkPrimToOt),
    DM_ROUTINE(0x8006727C, LinkPrimChainToOt),
    DM_ROUTINE(0x800672B8, SetPrimLink),
    DM_ROUTINE(0x800672DC, MarkPrimListEnd));
