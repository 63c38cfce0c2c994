// The game's disc request queue: one ring of 16 CdRequest records in console
// RAM. Every disc file after start-up is read through it; the request at the
// head is the one the execution core's CD emulation serves.
#pragma once
#include <cstdint>

#include "core/cd_emulation.h"
#include "core/console_ram.h"
#include "core/cpu_state.h"

// CdRequest (40 bytes). The execution core's read service names the members
// it touches (command, positions, destination, sector count, the further
// sectors of a stream and the done byte: CDREQ_* in core/cd_emulation.h);
// the others are named here.
constexpr uint32_t CD_REQUEST_SIZE = 40;
constexpr uint32_t CDREQ_STARTED = 1;    // byte: the read was issued
constexpr uint32_t CDREQ_CALLBACK = 20;  // u32 completion routine, 0 none
// Command 64: the image block being uploaded (s16 x, y, w, h; h = rows left).
constexpr uint32_t CDREQ_RECT_X = 24;
constexpr uint32_t CDREQ_RECT_Y = 26;
constexpr uint32_t CDREQ_RECT_W = 28;
constexpr uint32_t CDREQ_RECT_H = 30;
// Command 48: the sound-bank loader's stage byte and its two other values.
constexpr uint32_t CDREQ_BANK_STAGE = 24;
constexpr uint32_t CDREQ_BANK_INDEX = 26;
constexpr uint32_t CDREQ_BANK_SLOT = 28;
constexpr uint32_t CDREQ_TOTAL = 32;     // s16 sectors of the whole file (command 64)

// Request commands.
constexpr uint8_t CD_CMD_NONE = 0;
constexpr uint8_t CD_CMD_READ = 16;
constexpr uint8_t CD_CMD_SECTOR_STREAM = 32;
constexpr uint8_t CD_CMD_CALLBACK = 48;
constexpr uint8_t CD_CMD_IMAGE_STREAM = 64;

// CdRequestQueue: the ring, then the tail word (next free slot) right after
// the last slot, then the head word (the request being served), which the CD
// emulation reads as CD_CURRENT_REQUEST_WORD.
constexpr uint32_t CD_QUEUE_SLOTS = 0x801BA5C4;
constexpr uint32_t CD_QUEUE_LENGTH = 16;
constexpr uint32_t CD_QUEUE_LAST_SLOT = CD_QUEUE_SLOTS + (CD_QUEUE_LENGTH - 1) * CD_REQUEST_SIZE;
constexpr uint32_t CD_QUEUE_TAIL = 0x801BA844;
constexpr uint32_t CD_QUEUE_HEAD = CD_CURRENT_REQUEST_WORD;
static_assert(CD_QUEUE_TAIL == CD_QUEUE_SLOTS + CD_QUEUE_LENGTH * CD_REQUEST_SIZE);

// Counter words cleared by CdQueue_Init; the frame and total tick words are
// what CountFrameTicks adds to.
constexpr uint32_t CD_QUEUE_COUNTERS[] = {0x801BA5A8, 0x801BA5AC, 0x801BA5B0, 0x801BA5B4, 0x801BA5B8, 0x801BA5C0};
constexpr uint32_t CD_FRAME_TICKS = 0x801BA5AC;
constexpr uint32_t CD_TOTAL_TICKS = 0x801BA5B0;

// The loading animation (words in the executable's data): frame count,
// phase, and the screen place of the 32 x 32 icon.
constexpr uint32_t LOADING_ANIM_FRAME = 0x80076308;
constexpr uint32_t LOADING_ANIM_PHASE = 0x8007630C;
constexpr uint32_t LOADING_ANIM_X = 0x80076310;
constexpr uint32_t LOADING_ANIM_Y = 0x80076314;

// One image-stream chunk: 16 sectors, the most one service uploads.
constexpr uint32_t IMAGE_STREAM_CHUNK = 0x8000;
constexpr uint32_t IMAGE_STREAM_CHUNK_SECTORS = 16;

// A stream whose block headers are bad restarts from its first sector; after
// this many restarts it is given up (the console restarted it for ever).
constexpr int IMAGE_STREAM_RESTART_LIMIT = 3;
// Pumps a wait of the queue makes at most. A full queue drains within far
// fewer: 16 requests of the longest stream (2048 chunks, each read up to
// four times) take 131072 services.
constexpr uint32_t CD_QUEUE_PUMP_LIMIT = 1u << 18;

// True when the queue has nothing to read: head and tail meet and the head
// slot is empty.
inline bool CdQueue_IsIdle(const uint8_t* ram) {
    uint32_t head = Ram_Read32(ram, CD_QUEUE_HEAD);
    return head == Ram_Read32(ram, CD_QUEUE_TAIL) && Ram_Read8(ram, head + CDREQ_COMMAND) == CD_CMD_NONE;
}

// Translated routines.
void CdQueue_Init(uint8_t* ram, CpuState& cpu);           // empty the ring and its counters
void CdQueue_Add(uint8_t* ram, CpuState& cpu);            // a0 command, a1 CdPos*, a2 bytes, a3 destination, [sp+16] routine; v0 slot
void CdQueue_NextChunk(uint8_t* ram, CpuState& cpu);      // a0 request
void CdQueue_Retire(uint8_t* ram, CpuState& cpu);         // a0 request (the head)
void CdQueue_MarkDone(uint8_t* ram, CpuState& cpu);       // a0 request; v0 1
void CdQueue_StartHead(uint8_t* ram, CpuState& cpu);      // issue the head's read, or complete it
void CdQueue_OnSectorReady(uint8_t* ram, CpuState& cpu);  // per-sector step of command 32
void CdQueue_Service(uint8_t* ram, CpuState& cpu);        // per-frame service
void CdQueue_ServeHead(uint8_t* ram, CpuState& cpu);      // host: serve a pending 16 or 48 at once
void CdQueue_WaitIdle(uint8_t* ram, CpuState& cpu);       // pump until the queue is empty
void PumpIO(uint8_t* ram, CpuState& cpu);                 // one I/O step of every wait loop; v0 0
void DrawLoadingFrame(uint8_t* ram, CpuState& cpu);       // one frame of the loading animation
void CountFrameTicks(uint8_t* ram, CpuState& cpu);
void ResetFrameTicks(uint8_t* ram, CpuState& cpu);
void StubReturnZero(uint8_t* ram, CpuState& cpu);
void BcdToInt(uint8_t* ram, CpuState& cpu);               // a0 BCD byte; v0 value
void IntToBcd(uint8_t* ram, CpuState& cpu);               // a0 value; v0 BCD byte
void CdPosToSector(uint8_t* ram, CpuState& cpu);          // a0 CdPos*; v0 frame count
void SectorToCdPos(uint8_t* ram, CpuState& cpu);          // a0 CdPos* out, a1 frame count
void CdPosAddSectors(uint8_t* ram, CpuState& cpu);        // a0 CdPos*, a1 sectors, a2 CdPos* out

// Host steps shared with the callers that fill the tail request before
// CdQueue_Add (image streams, sound banks): waits, pumping the queue, until
// the tail slot is free, and returns it. A full ring would otherwise have the
// 17th request written over the one being served, whose owner then waits for
// ever.
uint32_t CdQueue_WaitForFreeTail(uint8_t* ram, CpuState& cpu);
