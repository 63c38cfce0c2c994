/*
 * Carries out the console graphics library's calls on the host: routines take arguments from the
 * CpuState registers and the console stack and work on records in console RAM. The Gpu_ helpers
 * pack the command words 0xE1 to 0xE5, and the Build routines and packet writers share them. A
 * full ResetGraph sets the GPU type and the clamp limits that the clip words depend on.
 * ApplyDrawEnv and ApplyDispEnv copy environments out of RAM into host state, where PendingDispEnv
 * carries a display environment over to the next call. The closing table ties the routines to
 * console addresses.
 */
#include "console/gpu/gpu_library.h"

#include <algorithm>

#include "console/gpu/ordering_table.h"
#include "console/gpu/prim_setup.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/core_log.h"
#include "core/function_map.h"
#include "core/routine_list.h"
#include "platform/gpu/draw_splits.h"
#include "platform/gpu/gpu_state.h"
#include "platform/input/pad.h"
#include "platform/system/zeri_system.h"

namespace {
// Address of a RAM word that itself holds the register's address, so users read the pointer first
// and then write through it.
constexpr uint32_t GPU_STATUS_REGISTER_POINTER = 0x80076274;

// Sign-extends the halfword: 0xFFF0 reads as -16, so negative coordinates survive the int
// arithmetic that follows.
int16_t R16s(const uint8_t* ram, uint32_t a) { return int16_t(Ram_Read16(ram, a)); }

// The clamp limits of the word builders. ResetGraph copies them from the
// executable's tables; before that (or with tables that hold 0) the whole
// of video memory is the limit.
int WidthLimit(const uint8_t* ram) {
    // Read as unsigned, so only a stored 0 falls through to the default.
    int v = Ram_Read16(ram, GPU_WIDTH_LIMIT_ADDRESS);
    return v > 0 ? v : 1024;
}
int HeightLimit(const uint8_t* ram) {
    int v = Ram_Read16(ram, GPU_HEIGHT_LIMIT_ADDRESS);
    return v > 0 ? v : 512;
}
}  // namespace

// The mask 0x9FF clears bits 9 and 10 of the page, so those two come from the flags alone. Page 10
// with both flags set gives 0xE100060A.
uint32_t Gpu_TexPageWord(uint32_t dfe, uint32_t dither, uint32_t page) {
    return 0xE1000000u | (page & 0x9FF) | (dither ? 0x200u : 0u) | (dfe ? 0x400u : 0u);
}

// Sizes and offsets count in steps of 8 pixels. The negated size becomes the mask: w 64 gives -64
// >> 3 = -8, and -8 & 31 = 24. A size of 0 or 256 gives mask 0, which means no wrapping.
uint32_t Gpu_TexWindowWord(int x, int y, int w, int h) {
    uint32_t maskX = uint32_t(Sra(NegWrap(w), 3)) & 31;
    uint32_t maskY = uint32_t(Sra(NegWrap(h), 3)) & 31;
    uint32_t offX = uint32_t(Sra(x, 3)) & 31;
    uint32_t offY = uint32_t(Sra(y, 3)) & 31;
    return 0xE2000000u | maskX | (maskY << 5) | (offX << 10) | (offY << 15);
}

// The inner max keeps the upper bound from falling below 0, since std::clamp needs ordered bounds.
// Code 0xE4000000 with x 319 and y 239 gives 0xE403BD3F.
uint32_t Gpu_ClipWord(uint32_t code, int x, int y, int widthLimit, int heightLimit) {
    x = std::clamp(x, 0, std::max(widthLimit - 1, 0));
    y = std::clamp(y, 0, std::max(heightLimit - 1, 0));
    return code | ((uint32_t(y) & 0x3FF) << 10) | (uint32_t(x) & 0x3FF);
}

// Offsets are not clamped; each is cut to 11 bits of two's complement, so -1 becomes 0x7FF. x 0
// and y 240 give 0xE5078000.
uint32_t Gpu_OffsetWord(int x, int y) { return 0xE5000000u | ((uint32_t(y) & 0x7FF) << 11) | (uint32_t(x) & 0x7FF); }

// ---------------------------------------------------------------------------
// Reset

void ResetGraphHost(uint8_t*, CpuState& cpu) {
    int mode = int32_t(cpu[A0]);
    Core_Log("[HLE GPU] ResetGraph(%d) called\n", mode);
    // ResetGraph uses the low byte of this result as the GPU type.
    cpu[V0] = uint32_t(GR_ResetGPU(mode));
}

// A mode with any of its low three bits set only calls an entry of the console's function table
// and returns. Other modes, such as 0 or 8, do the full set-up below.
void ResetGraph(uint8_t* ram, CpuState& cpu) {
    // Kept in a local because A0 is reused for another call before the host reset needs the mode.
    uint32_t mode = cpu[A0];
    if ((mode & 7) != 0) {
        if (Ram_Read8(ram, GPU_DEBUG_LEVEL_ADDRESS) > 1) Core_Log("[HLE GPU] ResetGraph(%d)\n", int32_t(mode));
        uint32_t functions = Ram_Read32(ram, GPU_FUNCTION_TABLE_ADDRESS);
        cpu[A0] = 1;
        Core_CallAddress(ram, cpu, Ram_Read32(ram, functions + 52));
        return;
    }
    // (The console library also printed its reset banner here through the
    // game's printf; its text lives in the executable's data.)
    Ram_Fill(ram, GPU_TYPE_ADDRESS, 0, 128);
    VSyncHook.store(nullptr);
    // The mask drops the top byte of the address, so 0x80012340 would be passed as 0x00012340.
    cpu[A0] = Ram_Read32(ram, GPU_FUNCTION_TABLE_ADDRESS) & 0x00FFFFFF;
    BiosStub_A49(ram, cpu);
    cpu[A0] = mode;
    ResetGraphHost(ram, cpu);
    uint32_t type = cpu[V0] & 0xFF;
    // Must follow the 128-byte fill, which starts at this very address and would wipe the type.
    Ram_Write8(ram, GPU_TYPE_ADDRESS, uint8_t(type));
    Ram_Write8(ram, GPU_RESET_DONE_ADDRESS, 1);
    // Table entries are 4 bytes apart and only the low halfword is used: type 2 reads at offset 8.
    Ram_Write16(ram, GPU_WIDTH_LIMIT_ADDRESS, Ram_Read16(ram, GPU_WIDTH_TABLE_ADDRESS + 4 * type));
    Ram_Write16(ram, GPU_HEIGHT_LIMIT_ADDRESS, Ram_Read16(ram, GPU_HEIGHT_TABLE_ADDRESS + 4 * type));
    // With all bytes 0xFF, each 16-bit field of the saved copies reads as -1 until an environment
    // is stored there.
    Ram_Fill(ram, GPU_DRAWENV_COPY_ADDRESS, 0xFF, DRAWENV_SIZE);
    Ram_Fill(ram, GPU_DISPENV_COPY_ADDRESS, 0xFF, DISPENV_SIZE);
    cpu[V0] = type;
}

// ---------------------------------------------------------------------------
// Default environments

void SetDefDrawEnv(uint8_t* ram, CpuState& cpu) {
    uint32_t env = cpu[A0];
    int x = int32_t(cpu[A1]), y = int32_t(cpu[A2]), w = int32_t(cpu[A3]);
    // The first four arguments fill A0 to A3, so the height is the first one on the stack.
    int h = int32_t(Core_StackArg(ram, cpu, 0));
    Core_Log("[HLE GPU] SetDefDrawEnv(env=0x%08X, x=%d, y=%d, w=%d, h=%d)\n", env, x, y, w, h);
    Ram_Write16(ram, env + 0, uint16_t(x));
    Ram_Write16(ram, env + 2, uint16_t(y));
    Ram_Write16(ram, env + 4, uint16_t(w));
    Ram_Write16(ram, env + 6, uint16_t(h));
    // The drawing offset equals the clip origin, so primitives are placed relative to the
    // rectangle's top left corner.
    Ram_Write16(ram, env + 8, uint16_t(x));
    Ram_Write16(ram, env + 10, uint16_t(y));
    // Zeroes the texture window, which Gpu_TexWindowWord turns into 0xE2000000.
    for (uint32_t i = 12; i < 20; i += 2) Ram_Write16(ram, env + i, 0);
    // Texture page 10 is x 640, y 0 in the layout that GetTexPage packs (10 * 64 = 640).
    Ram_Write16(ram, env + 20, 10);
    Ram_Write8(ram, env + 22, 1);
    // This byte becomes the dfe flag in BuildDrawEnvPacket. A height of 240 sets it in either
    // video mode, 512 in neither, and 272 only while VideoMode is 0.
    Ram_Write8(ram, env + 23, VideoMode.load() != 0 ? (h <= 256) : (h <= 288));
    // Byte 24 at 0 means BuildDrawEnvPacket adds no clear; bytes 25 to 27 are the clear colour.
    for (uint32_t i = 24; i < 28; ++i) Ram_Write8(ram, env + i, 0);
    cpu[V0] = env;
}

void SetDefDispEnv(uint8_t* ram, CpuState& cpu) {
    uint32_t env = cpu[A0];
    int x = int32_t(cpu[A1]), y = int32_t(cpu[A2]), w = int32_t(cpu[A3]);
    int h = int32_t(Core_StackArg(ram, cpu, 0));
    Core_Log("[HLE GPU] SetDefDispEnv(env=0x%08X, x=%d, y=%d, w=%d, h=%d)\n", env, x, y, w, h);
    Ram_Write16(ram, env + 0, uint16_t(x));
    Ram_Write16(ram, env + 2, uint16_t(y));
    Ram_Write16(ram, env + 4, uint16_t(w));
    Ram_Write16(ram, env + 6, uint16_t(h));
    for (uint32_t i = 8; i < DISPENV_SIZE; ++i) Ram_Write8(ram, env + i, 0);
    cpu[V0] = env;
}

// ---------------------------------------------------------------------------
// Environment command words

void BuildTexPageWord(uint8_t*, CpuState& cpu) { cpu[V0] = Gpu_TexPageWord(cpu[A0], cpu[A1], cpu[A2]); }

void BuildTexWindowWord(uint8_t* ram, CpuState& cpu) {
    // A null rectangle yields 0 instead of an 0xE2 command word.
    uint32_t r = cpu[A0];
    if (r == 0) {
        cpu[V0] = 0;
        return;
    }
    cpu[V0] = Gpu_TexWindowWord(R16s(ram, r), R16s(ram, r + 2), R16s(ram, r + 4), R16s(ram, r + 6));
}

void BuildClipStartWord(uint8_t* ram, CpuState& cpu) {
    cpu[V0] = Gpu_ClipWord(0xE3000000u, int32_t(cpu[A0]), int32_t(cpu[A1]), WidthLimit(ram), HeightLimit(ram));
}

void BuildClipEndWord(uint8_t* ram, CpuState& cpu) {
    cpu[V0] = Gpu_ClipWord(0xE4000000u, int32_t(cpu[A0]), int32_t(cpu[A1]), WidthLimit(ram), HeightLimit(ram));
}

void BuildOffsetWord(uint8_t*, CpuState& cpu) { cpu[V0] = Gpu_OffsetWord(int32_t(cpu[A0]), int32_t(cpu[A1])); }

void BuildDrawEnvPacket(uint8_t* ram, CpuState& cpu) {
    uint32_t packet = cpu[A0], env = cpu[A1];
    int cx = R16s(ram, env), cy = R16s(ram, env + 2), cw = R16s(ram, env + 4), ch = R16s(ram, env + 6);
    int ox = R16s(ram, env + 8), oy = R16s(ram, env + 10);
    int wl = WidthLimit(ram), hl = HeightLimit(ram);
    // Six words go out in any case and three more when the area is cleared, so the packet needs up
    // to 40 bytes with its tag.
    uint32_t words[9];
    uint32_t n = 0;
    words[n++] = Gpu_ClipWord(0xE3000000u, cx, cy, wl, hl);
    // The end corner is inclusive: x 0 and width 320 end at 319.
    words[n++] = Gpu_ClipWord(0xE4000000u, cx + cw - 1, cy + ch - 1, wl, hl);
    words[n++] = Gpu_OffsetWord(ox, oy);
    words[n++] = Gpu_TexPageWord(Ram_Read8(ram, env + 23), Ram_Read8(ram, env + 22), Ram_Read16(ram, env + 20));
    words[n++] = Gpu_TexWindowWord(R16s(ram, env + 12), R16s(ram, env + 14), R16s(ram, env + 16), R16s(ram, env + 18));
    words[n++] = 0xE6000000u;
    if (Ram_Read8(ram, env + 24) != 0) {
        // The corner is clamped first because the size limit depends on it: with a limit of 1024,
        // x 1000 and width 100 leave a width of 24.
        int x = std::clamp(cx, 0, wl - 1), y = std::clamp(cy, 0, hl - 1);
        int w = std::clamp(cw, 0, wl - x), h = std::clamp(ch, 0, hl - y);
        uint32_t colour = Ram_Read8(ram, env + 25) | (Ram_Read8(ram, env + 26) << 8) | (Ram_Read8(ram, env + 27) << 16);
        // The fill command 0x02 cannot start or end at any pixel column, so it is used only when x
        // and w are both multiples of 64. Width 320 takes the fill; width 368 leaves 48 over and
        // takes the flat rectangle 0x60.
        if ((x & 63) != 0 || (w & 63) != 0) {
            words[n++] = 0x60000000u | colour;
            // The GPU adds the drawing offset to a rectangle but not to a fill, so it is
            // subtracted here. The 16-bit casts stop a negative x from spilling into the y half.
            words[n++] = (uint32_t(uint16_t(y - oy)) << 16) | uint16_t(x - ox);
        } else {
            words[n++] = 0x02000000u | colour;
            words[n++] = (uint32_t(uint16_t(y)) << 16) | uint16_t(x);
        }
        words[n++] = (uint32_t(uint16_t(h)) << 16) | uint16_t(w);
    }
    for (uint32_t i = 0; i < n; ++i) Ram_Write32(ram, packet + 4 + 4 * i, words[i]);
    // Only the tag's length byte is written; the three bytes below it, which hold the link, keep
    // their value.
    Ram_Write8(ram, packet + 3, uint8_t(n));
}

void SetDrawModePrim(uint8_t* ram, CpuState& cpu) {
    uint32_t packet = cpu[A0];
    uint32_t rect = Core_StackArg(ram, cpu, 0);
    Ram_Write8(ram, packet + 3, 3);
    Ram_Write32(ram, packet + 4, Gpu_TexPageWord(cpu[A1], cpu[A2], cpu[A3]));
    // Without a rectangle the second word stays 0, as in BuildTexWindowWord.
    uint32_t window = 0;
    if (rect != 0) window = Gpu_TexWindowWord(R16s(ram, rect), R16s(ram, rect + 2), R16s(ram, rect + 4), R16s(ram, rect + 6));
    Ram_Write32(ram, packet + 8, window);
}

void SetTexPagePrim(uint8_t* ram, CpuState& cpu) {
    uint32_t packet = cpu[A0];
    Ram_Write8(ram, packet + 3, 1);
    Ram_Write32(ram, packet + 4, Gpu_TexPageWord(cpu[A1], cpu[A2], cpu[A3]));
}

void GetTexPage(uint8_t*, CpuState& cpu) {
    // Packs x / 64 into bits 0 to 3, bit 8 of y into bit 4, blend into bits 5 and 6, mode into
    // bits 7 and 8, and bit 9 of y into bit 11. Mode 1, blend 0, x 640, y 256 gives 0x9A.
    int32_t mode = int32_t(cpu[A0]), blend = int32_t(cpu[A1]), x = int32_t(cpu[A2]), y = int32_t(cpu[A3]);
    uint32_t v = (uint32_t(mode & 3) << 7) | (uint32_t(blend & 3) << 5) | (uint32_t(Sra(x, 6)) & 15) |
                 (uint32_t(Sra(y, 4)) & 0x10) | ((uint32_t(Sll(Sra(y, 9), 11))) & 0xFFF);
    cpu[V0] = v & 0xFFFF;
}

void GetClutId(uint8_t*, CpuState& cpu) {
    // x counts in steps of 16 pixels and y in lines: x 320, y 480 gives 20 | 0x7800 = 0x7814.
    // Lower bits of x are lost.
    int32_t x = int32_t(cpu[A0]), y = int32_t(cpu[A1]);
    cpu[V0] = ((uint32_t(Sra(x, 4)) & 0x3F) | uint32_t(Sll(y, 6))) & 0xFFFF;
}

void GetGpuType(uint8_t* ram, CpuState& cpu) { cpu[V0] = Ram_Read8(ram, GPU_TYPE_ADDRESS); }

void GetGpuDebugLevel(uint8_t* ram, CpuState& cpu) { cpu[V0] = Ram_Read8(ram, GPU_DEBUG_LEVEL_ADDRESS); }

void GetDisplayX(uint8_t* ram, CpuState& cpu) {
    // Mirroring measures from the right edge of the 1024-wide video memory. For x 0 and width 320,
    // type 1 gives 704 and type 2 gives 864; type 2 without mirroring halves x, and the remaining
    // cases return it unchanged.
    int x = R16s(ram, cpu[A0]), w = R16s(ram, cpu[A0] + 4);
    uint8_t type = Ram_Read8(ram, GPU_TYPE_ADDRESS);
    bool mirror = Ram_Read8(ram, GPU_MIRROR_FLAG_ADDRESS) != 0;
    int r = x;
    if (type == 1 && mirror)
        r = 1024 - x - w;
    else if (type == 2 && mirror)
        r = 1024 - x - w / 2;
    else if (type == 2)
        r = x / 2;
    cpu[V0] = uint32_t(r);
}

// ---------------------------------------------------------------------------
// Status and register images

void ReadGpuStatus(uint8_t*, CpuState& cpu) {
    Core_Log("sub_800643D8\n");
    ZerI_Pad_Refresh();
    // The shift leaves only the counter's lowest bit, as bit 31, so code polling the status sees
    // that bit flip with each count.
    cpu[V0] = (VSyncCounter.load() << 31) | GPU_STATUS_READY;
}

void WriteGpuControl(uint8_t* ram, CpuState& cpu) {
    // The top byte is the command number and picks the slot that remembers the low byte:
    // 0x03000001 stores 1 in slot 3. Parameter bits above the low byte are not remembered.
    uint32_t v = cpu[A0];
    Ram_Write32(ram, Ram_Read32(ram, GPU_STATUS_REGISTER_POINTER), v);
    Ram_Write8(ram, GPU_LAST_CONTROL_ADDRESS + (v >> 24), uint8_t(v));
    cpu[V0] = v >> 24;
}

void LastGpuControl(uint8_t* ram, CpuState& cpu) { cpu[V0] = Ram_Read8(ram, GPU_LAST_CONTROL_ADDRESS + cpu[A0]); }

void SendGpuWords(uint8_t* ram, CpuState& cpu) {
    uint32_t src = cpu[A0];
    int32_t count = int32_t(cpu[A1]);
    // Command 4 with parameter 0 turns the DMA direction off. It is written directly, so
    // LastGpuControl does not see it.
    Ram_Write32(ram, Ram_Read32(ram, GPU_STATUS_REGISTER_POINTER), 0x04000000u);
    // Every word lands on the same data-register image: only the last one
    // stays, so a count past RAM's words changes nothing more.
    if (count > int32_t(RAM_SIZE / 4)) count = RAM_SIZE / 4;
    // A count of zero or less sends nothing.
    for (int32_t i = 0; i < count; ++i) Ram_Write32(ram, GPU_DATA_WORD_OFFSET, Ram_Read32(ram, src + 4 * uint32_t(i)));
}

void ReadGpuInfo(uint8_t* ram, CpuState& cpu) {
    Ram_Write32(ram, Ram_Read32(ram, GPU_STATUS_REGISTER_POINTER), cpu[A0] | 0x10000000u);
    // The answer is the low 24 bits of whatever the data word holds at this moment.
    cpu[V0] = Ram_Read32(ram, GPU_DATA_WORD_OFFSET) & 0x00FFFFFF;
}

void DetectGpuType(uint8_t*, CpuState& cpu) {
    // The probe reads the status image, which is always the ready word here:
    // the plain GPU, type 0.
    cpu[V0] = 0;
}

// The three dump routines only log their names and leave V0 as it was.
void DM_DumpClut(uint8_t*, CpuState&) { Core_Log("DM_DumpClut\n"); }
void DM_DumpDispEnv(uint8_t*, CpuState&) { Core_Log("DM_DumpDispEnv\n"); }
void DM_DumpTPage(uint8_t*, CpuState&) { Core_Log("DM_DumpTPage\n"); }

// ---------------------------------------------------------------------------
// Putting environments into effect

DispEnv PendingDispEnv = {};

void ApplyDrawEnv(uint8_t* ram, CpuState& cpu) {
    DrawEnv env;
    // Copies the record byte for byte, so DrawEnv must keep the console record's layout.
    Ram_CopyOut(ram, cpu[A0], &env, sizeof(env));
    CurrentDrawEnv = env;
    // The host shows the area being drawn (see ApplyDispEnv). Until the
    // game's double buffer has alternated once, the display in effect is the
    // one handed in last, which for the first frame after the set-up is the
    // area that frame does not draw: the first picture came out shifted by
    // a buffer. While no alternation is in effect (the display in effect is
    // the one handed in last) and the drawing area lies outside it, the
    // drawing area's place decides.
    DispEnv& d = CurrentDispEnv;
    // Tests only the top left corner of the drawing area, with exclusive far edges: for a display
    // at y 0 with height 240, a clip at y 240 lies outside.
    const bool inside = env.clipX >= d.dispX && env.clipY >= d.dispY && env.clipX < d.dispX + d.dispW &&
                        env.clipY < d.dispY + d.dispH;
    if (d.dispW > 0 && d.dispH > 0 && env.clipW > 0 && env.clipH > 0 && !inside && d.dispX == PendingDispEnv.dispX &&
        d.dispY == PendingDispEnv.dispY) {
        // Only the position moves; the display size stays. The current position then differs from
        // the pending one, so this branch stays off until ApplyDispEnv makes them equal again.
        d.dispX = env.clipX;
        d.dispY = env.clipY;
    }
    cpu[V0] = cpu[A0];
}

void ApplyDispEnv(uint8_t* ram, CpuState& cpu) {
    DispEnv next;
    Ram_CopyOut(ram, cpu[A0], &next, sizeof(next));
    // With the game's double buffer the display area alternates between y 0
    // and y 240 and the game draws into the other one: the host frame shows
    // the area being drawn in this frame, which is the one handed in last
    // time.
    if (next.interlace == PendingDispEnv.interlace && next.dispY != PendingDispEnv.dispY) {
        // The old pending value must be taken before it is replaced. Handing in y 0, 240, 0 shows
        // 0, then 0, then 240.
        CurrentDispEnv = PendingDispEnv;
        PendingDispEnv = next;
    } else {
        // With the same y or a changed interlace setting there is no alternation to follow, so the
        // new area takes effect at once.
        PendingDispEnv = next;
        CurrentDispEnv = next;
    }
    cpu[V0] = 0;
}

// ResetGraphHost has an entry of its own besides being called by ResetGraph, so it must keep
// working with just a mode in A0.
DM_ROUTINES(
    DM_ROUTINE(0x80062C30, ResetGraph),
    DM_ROUTINE(0x80062FB8, GetGpuType),
    DM_ROUTINE(0x80062FC8, GetGpuDebugLevel),
    DM_ROUTINE(0x80063034, DoNothing),
    DM_ROUTINE(0x800636A8, ApplyDrawEnv),
    DM_ROUTINE(0x800637A4, ApplyDispEnv),
    DM_ROUTINE(0x80063DB8, BuildDrawEnvPacket),
    DM_ROUTINE(0x8006405C, BuildTexPageWord),
    DM_ROUTINE(0x800640B8, BuildClipStartWord),
    DM_ROUTINE(0x80064184, BuildClipEndWord),
    DM_ROUTINE(0x80064250, BuildOffsetWord),
    DM_ROUTINE(0x80064298, BuildTexWindowWord),
    DM_ROUTINE(0x8006431C, GetDisplayX),
    DM_ROUTINE(0x800643D8, ReadGpuStatus),
    DM_ROUTINE(0x80064BE8, WriteGpuControl),
    DM_ROUTINE(0x80064C14, LastGpuControl),
    DM_ROUTINE(0x80064C2C, SendGpuWords),
    DM_ROUTINE(0x80064CC8, ReadGpuInfo),
    DM_ROUTINE(0x80065324, ResetGraphHost),
    DM_ROUTINE(0x80065748, DetectGpuType),
    DM_ROUTINE(0x80067010, GetTexPage),
    DM_ROUTINE(0x800670D8, GetClutId),
    DM_ROUTINE(0x800670F8, DM_DumpTPage),
    DM_ROUTINE(0x800671C0, DM_DumpClut),
    DM_ROUTINE(0x80067518, SetTexPagePrim),
    DM_ROUTINE(0x800675CC, SetDrawModePrim),
    DM_ROUTINE(0x80067850, DM_DumpDispEnv),
    DM_ROUTINE(0x800678F8, SetDefDrawEnv),
    DM_ROUTINE(0x800679B8, SetDefDispEnv));
