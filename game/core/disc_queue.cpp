#include "game/core/disc_queue.h"

#include <array>
#include <cstdio>
#include <string>

#include "console/cd/cd_library.h"
#include "console/gpu/image_transfer.h"
#include "console/gpu/ordering_table.h"
#include "console/system/vsync.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/core_log.h"
#include "core/disc_image.h"
#include "core/routine_list.h"
#include "game/core/game_globals.h"
#include "game/core/sound_system.h"
#include "platform/gpu/vram.h"

namespace {

// Set while the pump runs the service (its own first step has handed a done
// sound-bank read to its routine already).
bool g_pumping = false;

constexpr uint32_t CD_SEEK = 0x16;
constexpr uint32_t CD_PAUSE = 0x09;
// The CD emulation answers every command at once; the console repeated a
// command until the drive took it.
constexpr int CD_COMMAND_TRIES = 16;
constexpr int SERVE_HEAD_PASSES = 30;

uint32_t Head(const uint8_t* ram) { return Ram_Read32(ram, CD_QUEUE_HEAD); }
uint8_t Command(const uint8_t* ram, uint32_t req) { return Ram_Read8(ram, req + CDREQ_COMMAND); }
uint8_t Done(const uint8_t* ram, uint32_t req) { return Ram_Read8(ram, req + CDREQ_DONE); }
bool SameSlot(uint32_t a, uint32_t b) { return (a | 0x80000000u) == (b | 0x80000000u); }

uint32_t NextSlot(uint32_t req) {
    uint32_t k = req | 0x80000000u;
    return k == CD_QUEUE_LAST_SLOT ? CD_QUEUE_SLOTS : k + CD_REQUEST_SIZE;
}

// Restarts of the image stream in each slot (host bookkeeping for the bound
// on restarts; a slot's count starts again when it is filled).
std::array<int, CD_QUEUE_LENGTH> g_restarts{};
int& Restarts(uint32_t req) {
    uint32_t index = ((req | 0x80000000u) - CD_QUEUE_SLOTS) / CD_REQUEST_SIZE;
    return g_restarts[index % CD_QUEUE_LENGTH];
}

void CompleteIfUnservable(uint8_t* ram);

// The seek that has the CD emulation serve the head request at once.
void Seek(uint8_t* ram, CpuState& cpu, uint32_t position) {
    for (int i = 0; i < CD_COMMAND_TRIES; ++i)
        if (Core_Call(ram, cpu, DM_CdControl, {CD_SEEK, position, 0}) != 0) break;
    CompleteIfUnservable(ram);
}

void Pause(uint8_t* ram, CpuState& cpu) { Core_Call(ram, cpu, DM_CdControl, {CD_PAUSE, 0, 0}); }

// The image sector of the position at pos, or false for bytes that are no
// disc position.
bool PositionSector(const uint8_t* ram, uint32_t pos, int32_t& lba) {
    return Cd_BcdToLba(Ram_Read8(ram, pos), Ram_Read8(ram, pos + 1), Ram_Read8(ram, pos + 2), lba);
}

void SetLbaToStart(const uint8_t* ram, uint32_t req) {
    int32_t lba;
    if (PositionSector(ram, req + CDREQ_START_POS, lba)) CurrentLba = lba;
}

// A request the CD emulation can never serve: no sectors to read (an empty
// archive member, a stream that has run out) or a position that is not on
// the disc image. The emulation completes a request whose position it
// cannot read, but leaves one of no sectors alone, and the queue behind it
// would wait for ever.
bool NothingToRead(const uint8_t* ram, uint32_t req) {
    if (Ram_Read16(ram, req + CDREQ_COUNT) == 0) return true;
    uint32_t pos = req + (Command(ram, req) == CD_CMD_READ ? CDREQ_START_POS : CDREQ_CURRENT_POS);
    int32_t lba;
    if (!PositionSector(ram, pos, lba)) return true;
    return uint32_t(lba) >= Disc_SectorCount();
}

// A plain read or a callback-driven transfer at the head that can never be
// served is done at once with nothing read: the read completes with no
// sectors, the transfer's routine is called. (An image stream at the head is
// ended by the service instead.)
void CompleteIfUnservable(uint8_t* ram) {
    uint32_t head = Head(ram);
    uint8_t command = Command(ram, head);
    if (Done(ram, head) == 0 && (command == CD_CMD_READ || command == CD_CMD_CALLBACK) && NothingToRead(ram, head))
        Ram_Write8(ram, head + CDREQ_DONE, 1);
}

// The emulation's read of the head request.
void ServeHeadRequest(uint8_t* ram, CpuState& cpu) {
    Core_Call(ram, cpu, DM_CdServeRequest);
    CompleteIfUnservable(ram);
}

std::string PositionText(const uint8_t* ram, uint32_t pos) {
    char text[16];
    std::snprintf(text, sizeof(text), "%02X:%02X:%02X", Ram_Read8(ram, pos), Ram_Read8(ram, pos + 1),
                  Ram_Read8(ram, pos + 2));
    return text;
}

// --- Image streams -----------------------------------------------------------

void EndStream(uint8_t* ram, CpuState& cpu, uint32_t head) {
    Core_Call(ram, cpu, RefreshDisplay);
    Ram_Write32(ram, head + CDREQ_COUNT, 0);
    Core_Call(ram, cpu, CdQueue_Retire, {head});
}

void NextStreamChunk(uint8_t* ram, CpuState& cpu, uint32_t head) {
    Core_Call(ram, cpu, CdPosAddSectors, {head + CDREQ_CURRENT_POS, Ram_Read32(ram, head + CDREQ_COUNT),
                                          head + CDREQ_CURRENT_POS});
    Core_Call(ram, cpu, CdQueue_NextChunk, {head});
    Ram_Write8(ram, head + CDREQ_STARTED, 0);
    if (Ram_Read32(ram, head + CDREQ_COUNT) == 0) {
        // The sectors ran out before the end block: there is no chunk left
        // to read, and a read of none would never be done.
        Core_Log("[CD] Image stream at %s ran out of sectors before its end block\n",
                 PositionText(ram, head + CDREQ_START_POS).c_str());
        EndStream(ram, cpu, head);
        return;
    }
    Core_Call(ram, cpu, RefreshDisplay);
    Seek(ram, cpu, head + CDREQ_CURRENT_POS);
}

void RestartStream(uint8_t* ram, CpuState& cpu, uint32_t head) {
    if (++Restarts(head) > IMAGE_STREAM_RESTART_LIMIT) {
        Core_Log("[CD] Image stream at %s has a bad block header: given up after %d restarts\n",
                 PositionText(ram, head + CDREQ_START_POS).c_str(), IMAGE_STREAM_RESTART_LIMIT);
        EndStream(ram, cpu, head);
        return;
    }
    Ram_Write16(ram, head + CDREQ_RECT_H, 0);
    Ram_Write8(ram, head + CDREQ_DONE, 0);
    Ram_Write16(ram, head + CDREQ_FURTHER, Ram_Read16(ram, head + CDREQ_TOTAL));
    for (uint32_t i = 0; i < 4; ++i)
        Ram_Write8(ram, head + CDREQ_CURRENT_POS + i, Ram_Read8(ram, head + CDREQ_START_POS + i));
    Core_Call(ram, cpu, CdQueue_NextChunk, {head});
    Ram_Write8(ram, head + CDREQ_STARTED, 0);
    Seek(ram, cpu, head + CDREQ_CURRENT_POS);
}

// One chunk of the stream at the head, from the staging buffer into VRAM.
void UploadChunk(uint8_t* ram, CpuState& cpu, uint32_t head) {
    uint32_t src = Ram_Read32(ram, head + CDREQ_DEST);
    uint32_t used = 0;
    Ram_Write8(ram, head + CDREQ_DONE, 0);
    for (;;) {
        uint32_t budget = IMAGE_STREAM_CHUNK - used;
        int32_t h = S16(Ram_Read16(ram, head + CDREQ_RECT_H));
        if (h != 0) {
            int32_t w = S16(Ram_Read16(ram, head + CDREQ_RECT_W));
            if (w <= 0 || h < 0) return RestartStream(ram, cpu, head);
            uint64_t bytes = uint64_t(w) * uint64_t(h) * 2;
            if (bytes <= budget) {
                Core_Call(ram, cpu, LoadImage, {head + CDREQ_RECT_X, src});
                used += uint32_t(bytes);
                src += uint32_t(bytes);
                Ram_Write16(ram, head + CDREQ_RECT_H, 0);
            } else {
                // The whole rows that fit; the rest of the block starts the
                // next chunk.
                uint32_t rows = budget / uint32_t(w) / 2;
                if (uint16_t(rows) == 0) return NextStreamChunk(ram, cpu, head);
                int16_t y = S16(Ram_Read16(ram, head + CDREQ_RECT_Y));
                Ram_Write16(ram, head + CDREQ_RECT_H, uint16_t(rows));
                Core_Call(ram, cpu, LoadImage, {head + CDREQ_RECT_X, src});
                Ram_Write16(ram, head + CDREQ_RECT_H, uint16_t(h - int32_t(rows)));
                Ram_Write16(ram, head + CDREQ_RECT_Y, uint16_t(y + int32_t(rows)));
                return NextStreamChunk(ram, cpu, head);
            }
        }
        if (IMAGE_STREAM_CHUNK - used < 16) return NextStreamChunk(ram, cpu, head);
        uint16_t hd[8];
        for (uint32_t i = 0; i < 8; ++i) hd[i] = Ram_Read16(ram, src + 2 * i);
        bool copiesAgree = hd[0] == hd[4] && hd[1] == hd[5] && hd[2] == hd[6] && hd[3] == hd[7];
        if (!copiesAgree || hd[2] == 0 || hd[3] == 0) return RestartStream(ram, cpu, head);
        used += 16;
        if (hd[0] == 0xFFFF) return EndStream(ram, cpu, head);
        // A rectangle outside video memory is a damaged header too: its
        // pixels would be written round the edges over textures in use.
        if (uint32_t(hd[0]) + hd[2] > uint32_t(VRAM_WIDTH) || uint32_t(hd[1]) + hd[3] > uint32_t(VRAM_HEIGHT))
            return RestartStream(ram, cpu, head);
        for (uint32_t i = 0; i < 4; ++i) Ram_Write16(ram, head + CDREQ_RECT_X + 2 * i, hd[i]);
        src += 16;
    }
}

// --- Loading animation -------------------------------------------------------

void ClearRect(int32_t x, int32_t y, int32_t w, int32_t h) {
    GR_VramClear(VramRect{int16_t(x), int16_t(y), int16_t(w), int16_t(h)}, 0, 0, 0);
}

// Copies a 32 x 32 icon frame within VRAM, its rectangle on the console
// stack as the console passed it.
void CopyIcon(uint8_t* ram, CpuState& cpu, int32_t sx, int32_t sy, int32_t dx, int32_t dy) {
    Core_StackFrame frame(cpu, 8);
    uint32_t rect = frame.Base();
    Ram_Write16(ram, rect, uint16_t(sx));
    Ram_Write16(ram, rect + 2, uint16_t(sy));
    Ram_Write16(ram, rect + 4, 32);
    Ram_Write16(ram, rect + 6, 32);
    Core_Call(ram, cpu, CopyImage, {rect, uint32_t(dx), uint32_t(dy)});
}

}  // namespace

// --- Disc positions ------------------------------------------------------------

void BcdToInt(uint8_t*, CpuState& cpu) { cpu[V0] = ((cpu[A0] >> 4) & 15) * 10 + (cpu[A0] & 15); }

void IntToBcd(uint8_t*, CpuState& cpu) {
    uint32_t v = cpu[A0] & 0xFF;
    cpu[V0] = (v / 10) << 4 | v % 10;
}

void CdPosToSector(uint8_t* ram, CpuState& cpu) {
    uint32_t pos = cpu[A0];
    uint32_t m = Core_Call(ram, cpu, BcdToInt, {Ram_Read8(ram, pos)});
    uint32_t s = Core_Call(ram, cpu, BcdToInt, {Ram_Read8(ram, pos + 1)});
    uint32_t f = Core_Call(ram, cpu, BcdToInt, {Ram_Read8(ram, pos + 2)});
    cpu[V0] = m * 4500 + s * 75 + f;
}

void SectorToCdPos(uint8_t* ram, CpuState& cpu) {
    uint32_t out = cpu[A0], n = cpu[A1];
    Ram_Write8(ram, out, uint8_t(Core_Call(ram, cpu, IntToBcd, {n / 4500})));
    Ram_Write8(ram, out + 1, uint8_t(Core_Call(ram, cpu, IntToBcd, {(n % 4500) / 75})));
    Ram_Write8(ram, out + 2, uint8_t(Core_Call(ram, cpu, IntToBcd, {n % 75})));
    Ram_Write8(ram, out + 3, 0);
}

void CdPosAddSectors(uint8_t* ram, CpuState& cpu) {
    uint32_t n = cpu[A1], out = cpu[A2];
    uint32_t count = Core_Call(ram, cpu, CdPosToSector, {cpu[A0]});
    Core_Call(ram, cpu, SectorToCdPos, {out, count + n});
}

// --- The queue -------------------------------------------------------------------

void CdQueue_Init(uint8_t* ram, CpuState& cpu) {
    for (uint32_t i = 0; i < CD_QUEUE_LENGTH; ++i) Ram_Write16(ram, CD_QUEUE_SLOTS + CD_REQUEST_SIZE * i, 0);
    Ram_Write32(ram, CD_QUEUE_HEAD, CD_QUEUE_SLOTS);
    Ram_Write32(ram, CD_QUEUE_TAIL, CD_QUEUE_SLOTS);
    for (uint32_t w : CD_QUEUE_COUNTERS) Ram_Write32(ram, w, 0);
    g_restarts.fill(0);
    // The console went on to load the arguments of a sector-ready callback
    // it never registered; nothing registers CdQueue_OnSectorReady.
    cpu[V0] = 0;
}

uint32_t CdQueue_WaitForFreeTail(uint8_t* ram, CpuState& cpu) {
    for (uint32_t pumps = 0; pumps < CD_QUEUE_PUMP_LIMIT; ++pumps) {
        uint32_t tail = Ram_Read32(ram, CD_QUEUE_TAIL);
        if (Command(ram, tail) == CD_CMD_NONE) return tail;
        Core_Call(ram, cpu, PumpIO);
    }
    uint32_t tail = Ram_Read32(ram, CD_QUEUE_TAIL);
    if (Command(ram, tail) == CD_CMD_NONE) return tail;
    // Nothing moves: the request at the head is dropped rather than written
    // over while it is being served.
    uint32_t head = Head(ram);
    Core_Log("[CD] Disc request queue full and stalled: dropping the request at %s\n",
             PositionText(ram, head + CDREQ_START_POS).c_str());
    Core_Call(ram, cpu, CdQueue_Retire, {head});
    return Ram_Read32(ram, CD_QUEUE_TAIL);
}

void CdQueue_Add(uint8_t* ram, CpuState& cpu) {
    uint8_t command = uint8_t(cpu[A0]);
    uint32_t position = cpu[A1], bytes = cpu[A2], dest = cpu[A3];
    uint32_t routine = Core_StackArg(ram, cpu, 0);

    Core_Call(ram, cpu, CdQueue_ServeHead);
    uint32_t slot = CdQueue_WaitForFreeTail(ram, cpu);
    Ram_Write8(ram, slot + CDREQ_COMMAND, command);
    Ram_Write8(ram, slot + CDREQ_STARTED, 0);
    for (uint32_t i = 0; i < 4; ++i) {
        uint8_t b = Ram_Read8(ram, position + i);
        Ram_Write8(ram, slot + CDREQ_CURRENT_POS + i, b);
        Ram_Write8(ram, slot + CDREQ_START_POS + i, b);
    }
    Ram_Write32(ram, slot + CDREQ_DEST, dest);
    Ram_Write32(ram, slot + CDREQ_COUNT, (bytes + 2047) >> 11);
    Ram_Write32(ram, slot + CDREQ_CALLBACK, routine);
    // A slot an image stream used keeps its sector counts; the CD emulation
    // adds the further sectors to a plain read, which would then run past
    // its destination.
    if (command != CD_CMD_IMAGE_STREAM) {
        Ram_Write16(ram, slot + CDREQ_TOTAL, 0);
        Ram_Write16(ram, slot + CDREQ_FURTHER, 0);
    }
    Restarts(slot) = 0;
    Ram_Write32(ram, CD_QUEUE_TAIL, SameSlot(slot, CD_QUEUE_LAST_SLOT) ? CD_QUEUE_SLOTS : slot + CD_REQUEST_SIZE);
    if (SameSlot(slot, Head(ram))) Seek(ram, cpu, position);
    cpu[V0] = slot;
}

void CdQueue_NextChunk(uint8_t* ram, CpuState& cpu) {
    uint32_t req = cpu[A0];
    int32_t left = S16(Ram_Read16(ram, req + CDREQ_FURTHER));
    if (left > int32_t(IMAGE_STREAM_CHUNK_SECTORS)) {
        Ram_Write32(ram, req + CDREQ_COUNT, IMAGE_STREAM_CHUNK_SECTORS);
        Ram_Write16(ram, req + CDREQ_FURTHER, uint16_t(left - int32_t(IMAGE_STREAM_CHUNK_SECTORS)));
    } else {
        // A negative count (a total past what the halfword holds) is no
        // chunk at all rather than four thousand million sectors.
        Ram_Write32(ram, req + CDREQ_COUNT, left > 0 ? uint32_t(left) : 0);
        Ram_Write16(ram, req + CDREQ_FURTHER, 0);
    }
}

void CdQueue_Retire(uint8_t* ram, CpuState& cpu) {
    uint32_t req = cpu[A0];
    Ram_Write16(ram, req + CDREQ_COMMAND, 0);
    uint32_t next = NextSlot(req);
    Ram_Write32(ram, CD_QUEUE_HEAD, next);
    if (Command(ram, next) != CD_CMD_NONE) Seek(ram, cpu, next + CDREQ_CURRENT_POS);
    else Pause(ram, cpu);
}

void CdQueue_MarkDone(uint8_t* ram, CpuState& cpu) {
    Ram_Write8(ram, cpu[A0] + CDREQ_DONE, 1);
    cpu[V0] = 1;
}

void CdQueue_StartHead(uint8_t* ram, CpuState& cpu) {
    uint32_t head = Head(ram);
    uint8_t command = Command(ram, head);
    bool started = Ram_Read8(ram, head + CDREQ_STARTED) != 0;
    if (command == CD_CMD_SECTOR_STREAM) {
        if (!started) {
            Core_Log("sub_8004F418\n");
            Ram_Write8(ram, head + CDREQ_STARTED, 1);
        }
        return;
    }
    if (command != CD_CMD_READ && command != CD_CMD_CALLBACK && command != CD_CMD_IMAGE_STREAM) return;
    if (!started) {
        // A read of no sectors: the library's sector read would fetch one
        // all the same, over whatever the destination holds.
        if (NothingToRead(ram, head)) {
            Ram_Write8(ram, head + CDREQ_STARTED, 1);
        } else if (Core_Call(ram, cpu, ReadDiscSectors,
                             {Ram_Read32(ram, head + CDREQ_COUNT), Ram_Read32(ram, head + CDREQ_DEST), 128}) != 0) {
            Ram_Write8(ram, head + CDREQ_STARTED, 1);
        } else {
            Seek(ram, cpu, head + CDREQ_START_POS);
        }
        return;
    }
    uint32_t routine = Ram_Read32(ram, head + CDREQ_CALLBACK);
    if (command == CD_CMD_READ) {
        if (routine != 0)
            Core_CallAddressWith(ram, cpu, routine,
                                 {Ram_Read32(ram, head + CDREQ_DEST), Ram_Read32(ram, head + CDREQ_COUNT)});
        // The routine may have moved the queue on itself.
        if (SameSlot(Head(ram), head) && Command(ram, head) != CD_CMD_NONE)
            Core_Call(ram, cpu, CdQueue_Retire, {head});
        return;
    }
    if (routine != 0) Core_CallAddressWith(ram, cpu, routine, {head});
}

void CdQueue_OnSectorReady(uint8_t* ram, CpuState& cpu) {
    Core_Log("sub_80017F2C\n");
    uint32_t head = Head(ram);
    if (Command(ram, head) != CD_CMD_SECTOR_STREAM) return;
    // The sector fetch of 512 words into the destination is a traced stub.
    Core_Call(ram, cpu, Cd_TraceStubOne, {Ram_Read32(ram, head + CDREQ_DEST), 512});
    uint32_t left = Ram_Read32(ram, head + CDREQ_COUNT) - 1;
    Ram_Write32(ram, head + CDREQ_COUNT, left);
    uint32_t routine = Ram_Read32(ram, head + CDREQ_CALLBACK);
    if (routine != 0) Core_CallAddressWith(ram, cpu, routine, {head});
    if (Ram_Read32(ram, head + CDREQ_COUNT) == 0) Core_Call(ram, cpu, CdQueue_Retire, {head});
}

void CdQueue_Service(uint8_t* ram, CpuState& cpu) {
    // Host prologue: a plain read at the head is read, issued, completed and
    // retired in one go.
    uint32_t head = Head(ram);
    // A sound bank's read that is done is handed to its routine as the
    // pump's first step hands it. Only the wait loops pump; without this a
    // bank queued behind another request (a map change queues its image
    // stream, then, with no music to fade, the bank and the score in the
    // same frame) reaches the head done after the wait loops are over, and
    // nothing in the frames ever finishes it: the map change waits for its
    // score for ever. Inside the pump the pump's own step did this.
    if (!g_pumping && Command(ram, head) == CD_CMD_CALLBACK && Done(ram, head) == 1) {
        const uint32_t routine = Ram_Read32(ram, head + CDREQ_CALLBACK);
        if (routine != 0) {
            const uint32_t savedA0 = cpu[A0];
            Ram_Write8(ram, head + CDREQ_DONE, 0);
            Core_CallAddressWith(ram, cpu, routine, {head});
            cpu[A0] = savedA0;
        }
        head = Head(ram);
    }
    if (Command(ram, head) == CD_CMD_READ) {
        if (Done(ram, head) == 0) ServeHeadRequest(ram, cpu);
        if (Done(ram, head) == 1) {
            for (int i = 0; i < 2; ++i) {
                Ram_Write8(ram, head + CDREQ_DONE, 1);
                SetLbaToStart(ram, head);
                Core_Call(ram, cpu, CdQueue_StartHead, {head});
            }
        }
    }
    head = Head(ram);
    if (Command(ram, head) != CD_CMD_IMAGE_STREAM) return;
    // A chunk of no sectors, or one the emulation completed without reading
    // (a position off the image): the staging buffer holds nothing of the
    // stream, and the stream can only end.
    if (Done(ram, head) <= 1 && NothingToRead(ram, head)) {
        Core_Log("[CD] Image stream at %s has no sectors to read\n", PositionText(ram, head + CDREQ_START_POS).c_str());
        EndStream(ram, cpu, head);
        return;
    }
    if (Done(ram, head) != 1) return;
    UploadChunk(ram, cpu, head);
}

void CdQueue_ServeHead(uint8_t* ram, CpuState& cpu) {
    for (int pass = 0; pass < SERVE_HEAD_PASSES; ++pass) {
        uint32_t head = Head(ram);
        uint8_t command = Command(ram, head);
        if (command != CD_CMD_READ && command != CD_CMD_CALLBACK) return;
        if (Done(ram, head) == 0) ServeHeadRequest(ram, cpu);
        if (Done(ram, head) != 1) return;
        Core_Call(ram, cpu, PumpIO);
    }
}

void CdQueue_WaitIdle(uint8_t* ram, CpuState& cpu) {
    for (uint32_t pumps = 0; !CdQueue_IsIdle(ram); ++pumps) {
        if (pumps == CD_QUEUE_PUMP_LIMIT) {
            Core_Log("[CD] Disc request queue did not drain: the request at %s is still waiting\n",
                     PositionText(ram, Head(ram) + CDREQ_START_POS).c_str());
            break;
        }
        Core_Call(ram, cpu, PumpIO);
    }
    if (Ram_Read8(ram, LOADING_ANIMATION_ENABLED) != 0)
        for (int i = 0; i < 4; ++i) Core_Call(ram, cpu, DrawLoadingFrame);
}

void PumpIO(uint8_t* ram, CpuState& cpu) {
    // Host prologue.
    uint32_t head = Head(ram);
    if (Done(ram, head) == 1) {
        uint8_t command = Command(ram, head);
        if (command == CD_CMD_NONE) {
            // The done byte of a request long retired.
            cpu[V0] = 0;
            return;
        }
        if (command == CD_CMD_READ) {
            uint32_t savedA0 = cpu[A0], savedRa = cpu[RA];
            Ram_Write8(ram, head + CDREQ_DONE, 1);
            SetLbaToStart(ram, head);
            Core_Call(ram, cpu, CdQueue_StartHead, {head});
            if (Done(ram, head) == 1 && Ram_Read8(ram, head + CDREQ_BANK_STAGE) == 1) {
                SetLbaToStart(ram, head);
                Core_Call(ram, cpu, CdQueue_StartHead, {head});
            }
            cpu[A0] = savedA0;
            cpu[RA] = savedRa;
            cpu[V0] = 0;
            return;
        }
        uint32_t routine = Ram_Read32(ram, head + CDREQ_CALLBACK);
        if (command == CD_CMD_CALLBACK && routine != 0) {
            Ram_Write8(ram, head + CDREQ_DONE, 0);
            Core_CallAddressWith(ram, cpu, routine, {head});
        }
    }
    Core_Call(ram, cpu, TransferSoundBank);
    const bool wasPumping = g_pumping;
    g_pumping = true;
    Core_Call(ram, cpu, CdQueue_Service);
    g_pumping = wasPumping;
    Core_Call(ram, cpu, RefreshDisplay);
    cpu[V0] = 0;
}

void DrawLoadingFrame(uint8_t* ram, CpuState& cpu) {
    int32_t f = S32(Ram_Read32(ram, LOADING_ANIM_FRAME));
    int32_t p = S32(Ram_Read32(ram, LOADING_ANIM_PHASE));
    int32_t x = S32(Ram_Read32(ram, LOADING_ANIM_X));
    int32_t y = S32(Ram_Read32(ram, LOADING_ANIM_Y));

    // The four frames of the walk; each step moves the icon on.
    if (p < 5 || p > 26) {
        int32_t r = f % 32;
        if (r == 0 || r == 8 || r == 16 || r == 24) {
            static const int32_t frames[4][2] = {{960, 256}, {992, 256}, {960, 288}, {992, 288}};
            ClearRect(x, y, 32, 32);
            if (x < 288) x += p < 5 ? 3 : 5;
            CopyIcon(ram, cpu, frames[r / 8][0], frames[r / 8][1], x, y);
            if (r == 24) ++p;
        }
    }
    if (p >= 5 && p <= 14 && f % 8 == 0) {
        int32_t k = p - 5;
        CopyIcon(ram, cpu, 960 + 32 * (k % 2), 320 + 32 * (k / 2), x, y);
        ++p;
    }
    if (p >= 14 && p <= 23 && f % 4 == 0) {
        if (p != 14) ClearRect(x + 20 * (p - 14), y - 10, 64, 52);
        CopyIcon(ram, cpu, 992, 480, x + 32 + 20 * (p - 14), y);
        ++p;
    }
    if (p == 24 && f % 4 == 0) {
        p = 25;
        f = 1;
        ClearRect(256, y, 64, 32);
    }
    if (p == 25 && f % 8 == 0) {
        CopyIcon(ram, cpu, 992, 448, x, y);
        ++p;
        f = AddWrap(f, 1);
    }
    if (p == 26 && f % 8 == 0) {
        CopyIcon(ram, cpu, 960, 480, x, y);
        ++p;
        f = AddWrap(f, 1);
    }
    Ram_Write32(ram, LOADING_ANIM_PHASE, U32(p));
    Ram_Write32(ram, LOADING_ANIM_X, U32(x));
    Core_Call(ram, cpu, RefreshDisplay);
    Core_Call(ram, cpu, WaitVBlank, {0});
    Ram_Write32(ram, LOADING_ANIM_FRAME, U32(AddWrap(f, 1)));
}

void CountFrameTicks(uint8_t* ram, CpuState&) {
    Ram_Write32(ram, CD_FRAME_TICKS, Ram_Read32(ram, CD_FRAME_TICKS) + 1);
    Ram_Write32(ram, CD_TOTAL_TICKS, Ram_Read32(ram, CD_TOTAL_TICKS) + 1);
}

void ResetFrameTicks(uint8_t* ram, CpuState&) { Ram_Write32(ram, CD_FRAME_TICKS, 0); }

void StubReturnZero(uint8_t*, CpuState& cpu) { cpu[V0] = 0; }

DM_ROUTINES(
    DM_ROUTINE(0x80017370, CdQueue_MarkDone),
    DM_ROUTINE(0x800173B0, CdQueue_NextChunk),
    DM_ROUTINE(0x800173EC, CdQueue_Service),
    DM_ROUTINE(0x80017C60, PumpIO),
    DM_ROUTINE(0x80017C98, CountFrameTicks),
    DM_ROUTINE(0x80017CC8, ResetFrameTicks),
    DM_ROUTINE(0x80017D2C, CdQueue_Retire),
    DM_ROUTINE(0x80017DB4, CdQueue_StartHead),
    DM_ROUTINE(0x80017F2C, CdQueue_OnSectorReady),
    DM_ROUTINE(0x80017FB4, BcdToInt),
    DM_ROUTINE(0x80017FD4, IntToBcd),
    DM_ROUTINE(0x80018010, CdPosToSector),
    DM_ROUTINE(0x80018094, SectorToCdPos),
    DM_ROUTINE(0x80018150, CdPosAddSectors),
    DM_ROUTINE(0x80018190, CdQueue_WaitIdle),
    DM_ROUTINE(0x80018244, CdQueue_ServeHead),
    DM_ROUTINE(0x800182F4, CdQueue_Add),
    DM_ROUTINE(0x80018FE8, CdQueue_Init),
    DM_ROUTINE(0x80019128, StubReturnZero),
    DM_ROUTINE(0x80019198, DrawLoadingFrame));
