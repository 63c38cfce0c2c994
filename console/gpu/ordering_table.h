// Ordering tables, the GPU command queue and the ordering-table walk.
//
// The console sent a table to the GPU by DMA; here the walk copies every
// packet out of RAM and hands it to the packet parser, then draws the frame.
// The queue-add entries run their routine at once, so the queue stays empty
// and the draw-sync and timeout routines never wait.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

// GPU library variables in RAM.
constexpr uint32_t GPU_FUNCTION_TABLE_ADDRESS = 0x80076198;  // +8 queue add, +24 table routine, +52 reset
constexpr uint32_t GPU_PRINT_ROUTINE_ADDRESS = 0x8007619C;
constexpr uint32_t GPU_DEBUG_LEVEL_ADDRESS = 0x800761A2;
constexpr uint32_t GPU_DRAWSYNC_PENDING_ADDRESS = 0x800761A8;
constexpr uint32_t GPU_DRAWSYNC_CALLBACK_ADDRESS = 0x800761AC;
constexpr uint32_t GPU_OT_TERMINATOR_ADDRESS = 0x8007625C;
constexpr uint32_t GPU_LAST_QUEUE_ENTRY_ADDRESS = 0x80076294;
constexpr uint32_t GPU_QUEUE_WRITE_ADDRESS = 0x800762A4;
constexpr uint32_t GPU_QUEUE_READ_ADDRESS = 0x800762A8;
constexpr uint32_t GPU_QUEUE_SERVICE_FLAG_ADDRESS = 0x800762B0;
constexpr uint32_t GPU_QUEUE_ENTRIES_ADDRESS = 0x801B98D0;
constexpr uint32_t GPU_QUEUE_ENTRY_SIZE = 96;
constexpr uint32_t GPU_QUEUE_LENGTH = 64;
constexpr uint32_t GPU_STATUS_READY = 0x1C000000;
constexpr uint32_t GPU_DMA_BUSY_BIT = 1u << 24;


// The walk's host copy of one packet: the tag and at most 62 command words.
constexpr uint32_t OT_HOST_PACKET_WORDS = 63;

void InitOrderingTable(uint8_t* ram, CpuState& cpu);
void InitOrderingTableReverse(uint8_t* ram, CpuState& cpu);
void LinkPrimToOt(uint8_t* ram, CpuState& cpu);
void LinkPrimChainToOt(uint8_t* ram, CpuState& cpu);
void SetPrimLink(uint8_t* ram, CpuState& cpu);
void IsPrimListEnd(uint8_t* ram, CpuState& cpu);
void FollowPrimLink(uint8_t* ram, CpuState& cpu);
void MarkPrimListEnd(uint8_t* ram, CpuState& cpu);
void DrawOrderingTable(uint8_t* ram, CpuState& cpu);
void GPU_SafeExecute(uint8_t* ram, CpuState& cpu);
void GPU_SafeExecuteSized(uint8_t* ram, CpuState& cpu);
void GpuQueueService(uint8_t* ram, CpuState& cpu);
void WaitGpuIdle(uint8_t* ram, CpuState& cpu);
void LibraryTimeoutStart(uint8_t* ram, CpuState& cpu);
void LibraryTimeoutCheck(uint8_t* ram, CpuState& cpu);
void ParsePrimitivesLinkedList(uint8_t* ram, CpuState& cpu);
void RefreshDisplay(uint8_t* ram, CpuState& cpu);

// Why the last walk stopped (for tests and the log).
enum OtWalkEnd : int {
    OT_WALK_END_OK = 0,          // reached the end link
    OT_WALK_END_LONG_PACKET,     // a packet longer than the host copy
    OT_WALK_END_BAD_LINK,        // a link outside RAM
    OT_WALK_END_LOOP,            // the list came back to a word it had walked
};
extern OtWalkEnd LastOtWalkEnd;
// Packets handed to the parser by the last walk.
extern uint32_t LastOtWalkPackets;
