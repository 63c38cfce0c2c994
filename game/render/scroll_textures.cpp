#include "game/render/scroll_textures.h"

#include <vector>

#include "console/geometry/clip.h"
#include "console/gpu/image_transfer.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/routine_list.h"
#include "game/core/game_heap.h"
#include "platform/gpu/vram.h"
#include "platform/input/pad.h"

namespace {

uint32_t SlotAt(uint32_t i) { return SCROLLING_TEXTURES + SCROLLING_TEXTURE_SIZE * i; }

uint32_t FirstFreeSlot(const uint8_t* ram) {
    for (uint32_t i = 0; i < SCROLLING_TEXTURE_COUNT; ++i)
        if (Ram_Read8(ram, SlotAt(i) + ST_MODE) == ST_MODE_FREE) return SlotAt(i);
    return 0;
}

// One LoadImage of (x, y, w, h) from src, with the rectangle on the stack as
// the game passes it.
void LoadRect(uint8_t* ram, CpuState& cpu, int16_t x, int16_t y, int16_t w, int16_t h, uint32_t src) {
    Core_StackFrame frame(cpu, 24);
    const uint32_t rect = frame.Base() + 16;
    Ram_Write16(ram, rect + 0, uint16_t(x));
    Ram_Write16(ram, rect + 2, uint16_t(y));
    Ram_Write16(ram, rect + 4, uint16_t(w));
    Ram_Write16(ram, rect + 6, uint16_t(h));
    Core_Call(ram, cpu, LoadImage, {rect, src});
}

}  // namespace

void FindFreeScrollingTexture(uint8_t* ram, CpuState& cpu) { cpu[V0] = FirstFreeSlot(ram); }

void AddScrollingTexture(uint8_t* ram, CpuState& cpu) {
    const uint32_t x = cpu[A0], y = cpu[A1], delay = cpu[A2], step = cpu[A3];
    const uint32_t mode = Core_StackArg(ram, cpu, 0);
    const uint32_t widthArg = Core_StackArg(ram, cpu, 1), heightArg = Core_StackArg(ram, cpu, 2);
    const uint32_t slot = FirstFreeSlot(ram);
    cpu[V0] = 0;
    if (slot == 0) return;
    Ram_Write16(ram, slot + ST_OFFSET, 0);
    Ram_Write8(ram, slot + ST_DELAY, uint8_t(delay));
    Ram_Write8(ram, slot + ST_STEP, uint8_t(step));
    Ram_Write8(ram, slot + ST_COUNTDOWN, 0);
    Ram_Write16(ram, slot + ST_X, uint16_t(x));
    Ram_Write16(ram, slot + ST_Y, uint16_t(y));
    Ram_Write8(ram, slot + ST_MODE, uint8_t(mode));
    if (mode != ST_MODE_SCROLLING) return;

    const int16_t width = int16_t(Sra(S32(widthArg), 2));
    const int16_t height = S16(heightArg);
    Ram_Write16(ram, slot + ST_WIDTH, uint16_t(width));
    Ram_Write16(ram, slot + ST_HEIGHT, uint16_t(height));
    // A rectangle with no rows or columns has nothing to scroll, and a failed
    // allocation has nowhere to keep the copy (the console copied it to
    // address 0): either way the slot stays free for the next registration.
    if (width <= 0 || height <= 0) {
        Ram_Write8(ram, slot + ST_MODE, ST_MODE_FREE);
        return;
    }
    const uint32_t bytes = (uint32_t(width) * uint32_t(height) * 2 + 3) & ~3u;
    const uint32_t buffer = Core_Call(ram, cpu, Mem_Alloc, {bytes});
    cpu[V0] = 0;
    if (buffer == 0) {
        Ram_Write8(ram, slot + ST_MODE, ST_MODE_FREE);
        return;
    }
    Ram_Write32(ram, slot + ST_BUFFER, buffer);
    std::vector<uint16_t> copy(size_t(width) * size_t(height));
    GR_VramRead(VramRect{S16(x), S16(y), width, height}, copy.data(), copy.size());
    Ram_CopyIn(ram, buffer, copy.data(), copy.size() * 2);
    GR_VramUpload();
    GR_VramReadback();
    ZerI_Pad_Refresh();
}

void UpdateScrollingTextures(uint8_t* ram, CpuState& cpu) {
    for (uint32_t i = 0; i < SCROLLING_TEXTURE_COUNT; ++i) {
        const uint32_t slot = SlotAt(i);
        const uint8_t countdown = Ram_Read8(ram, slot + ST_COUNTDOWN);
        if (countdown != 0) {
            Ram_Write8(ram, slot + ST_COUNTDOWN, uint8_t(countdown - 1));
            continue;
        }
        Ram_Write8(ram, slot + ST_COUNTDOWN, Ram_Read8(ram, slot + ST_DELAY));
        if (Ram_Read8(ram, slot + ST_MODE) != ST_MODE_SCROLLING) continue;
        const int16_t x = S16(Ram_Read16(ram, slot + ST_X)), y = S16(Ram_Read16(ram, slot + ST_Y));
        const int16_t w = S16(Ram_Read16(ram, slot + ST_WIDTH)), h = S16(Ram_Read16(ram, slot + ST_HEIGHT));
        if (h <= 0) continue;  // no rows: nothing turns (and no division by zero)
        // The console subtracted the height once, which leaves a step larger
        // than the height outside the rectangle; the offset is kept in
        // 0..height-1 whatever the step.
        int32_t offset = int32_t(S16(Ram_Read16(ram, slot + ST_OFFSET))) + Ram_Read8(ram, slot + ST_STEP);
        offset %= h;
        if (offset < 0) offset += h;
        Ram_Write16(ram, slot + ST_OFFSET, uint16_t(offset));
        const uint32_t buffer = Ram_Read32(ram, slot + ST_BUFFER);
        LoadRect(ram, cpu, x, int16_t(y + offset), w, int16_t(h - offset), buffer);
        if (offset != 0) {
            const uint32_t tail = (uint32_t(w) * uint32_t(h - offset) * 2) & ~3u;
            LoadRect(ram, cpu, x, y, w, int16_t(offset), buffer + tail);
        }
    }
}

void SetFogDistance(uint8_t* ram, CpuState& cpu) {
    const uint32_t distance = cpu[A0];
    Ram_Write32(ram, FOG_DISTANCE, distance);
    // The library's near depth-cue set-up with the projection distance 200,
    // as the game wrote it inline.
    Core_Call(ram, cpu, SetDepthCueNear, {(distance & 0x7FFF) >> 1, 200});
}

DM_ROUTINES(DM_ROUTINE(0x8002F948, FindFreeScrollingTexture), DM_ROUTINE(0x8002F984, AddScrollingTexture),
            DM_ROUTINE(0x8002FA5C, UpdateScrollingTextures), DM_ROUTINE(0x8002FBC0, SetFogDistance));
