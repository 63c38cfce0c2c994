// The game's disc request queue: one ring of 16 CdRequest records in console
// RAM. Every disc file after start-up is read through it; the request at the
// head is the one the execution core's CD emulation serves.
#pragma once
#include <cstdint>

#include "core/cd_emulation.h"
#include "core/console_ram.h"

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

// True when the queue has nothing to read: head and tail meet and the head
// slot is empty.
inline bool CdQueue_IsIdle(const uint8_t* ram) {
    uint32_t head = Ram_Read32(ram, CD_QUEUE_HEAD);
    return head == Ram_Read32(ram, CD_QUEUE_TAIL) && Ram_Read8(ram, head + CDREQ_COMMAND) == CD_CMD_NONE;
}
