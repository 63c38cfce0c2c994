/*
 * Sets up the geometry registers and the renderer's tables once, then runs the frame in pairs of
 * calls. BeginFrame flips the buffer index and makes that index's packet buffer and ordering table
 * current; drawers then reserve packets with Gfx_AllocPacket and hook them in with Gfx_LinkPacket.
 * EndFrame waits for the blank, shows the picture finished a frame earlier and starts drawing the
 * new table. InitGraphics must come before the first frame, because BeginFrame relies on the
 * buffer bounds that ClearRendererTables writes.
 */
#include "game/render/graphics.h"

#include "console/geometry/clip.h"
#include "console/geometry/gte_access.h"
#include "console/gpu/gpu_library.h"
#include "console/gpu/ordering_table.h"
#include "console/system/vsync.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/routine_list.h"
#include "game/render/anim_cache.h"
#include "game/render/hud.h"
#include "game/render/model_packs.h"
#include "game/render/overlays.h"
#include "game/render/scroll_textures.h"
#include "platform/gpu/vram.h"
#include "platform/input/pad.h"
#include "platform/render/frame.h"

namespace {

// Per-frame words the frame start clears.
constexpr uint32_t FRAME_CLEARED_WORDS[] = {0x80076474, 0x80194E04, 0x80194E08};

// Draw environment bytes the set-up fixes.
constexpr uint32_t DRAWENV_DITHER = 22, DRAWENV_ISBG = 24, DRAWENV_BG_RGB = 25;
constexpr uint32_t DISPENV_SCREEN_X = 8, DISPENV_SCREEN_Y = 10;

uint32_t DrawEnvAt(uint32_t i) { return FRAME_DRAW_ENV + DRAWENV_SIZE * i; }
uint32_t DispEnvAt(uint32_t i) { return FRAME_DISP_ENV + DISPENV_SIZE * i; }

}  // namespace

uint32_t Gfx_AllocPacket(uint8_t* ram, uint32_t size) {
    const uint32_t buffer = Ram_Read32(ram, CURRENT_PACKET_BUFFER);
    const uint32_t packet = Ram_Read32(ram, buffer + PB_CURRENT);
    const uint32_t next = packet + size;
    Ram_Write32(ram, buffer + PB_CURRENT, next);
    // The end is the first byte past the buffer, so a packet that ends exactly there still fits.
    // For the first buffer, 0x800FEA80 + 102400 = 0x80117A80 passes and anything beyond it returns
    // 0.
    if (Ram_Read32(ram, buffer + PB_END) < next) return 0;
    return packet;
}

void Gfx_LinkPacket(uint8_t* ram, uint32_t packet, uint32_t index) {
    const uint32_t entry = Ram_Read32(ram, CURRENT_ORDERING_TABLE) + 4 * index;
    const uint32_t old = Ram_Read32(ram, entry);
    // The packet goes in at the head of the entry's list, so within one entry the packet linked
    // last is drawn first. Links hold only the low 24 address bits (0x800FEA80 becomes 0x0FEA80).
    // The packet's length byte must already be in its tag, since it is kept from there.
    Ram_Write32(ram, packet, (Ram_Read32(ram, packet) & 0xFF000000u) | (old & 0x00FFFFFFu));
    Ram_Write32(ram, entry, (old & 0xFF000000u) | (packet & 0x00FFFFFFu));
}

void InitGraphics(uint8_t* ram, CpuState& cpu) {
    Core_Call(ram, cpu, ResetGraph, {0});
    // The game's own copy of the geometry start-up: the same registers and
    // trace as the library's.
    DM_InitGeom(ram, cpu);
    // The projection centre is the middle of the 320 x 240 picture. With a projection distance of
    // 200, a point at view x 100 and depth 200 lands at screen x 160 + 100 * 200 / 200 = 260.
    Core_Call(ram, cpu, SetGteScreenOffset, {160, 120});
    Core_Call(ram, cpu, SetGteProjection, {200});
    Core_Call(ram, cpu, InitClip, {CLIP_WORK_AREA_RECORDS, 320, 240, 100, 0, 0x10000});

    // The areas are crossed on purpose: index 0 draws at y 0 and displays y 240, index 1 the
    // reverse. Changing one record's y without its partner would show the area being drawn.
    Core_Call(ram, cpu, SetDefDrawEnv, {DrawEnvAt(0), 0, 0, 320, 240});
    Core_Call(ram, cpu, SetDefDispEnv, {DispEnvAt(0), 0, 240, 320, 240});
    Core_Call(ram, cpu, SetDefDrawEnv, {DrawEnvAt(1), 0, 240, 320, 240});
    Core_Call(ram, cpu, SetDefDispEnv, {DispEnvAt(1), 0, 0, 320, 240});
    // These bytes come after the SetDef calls, which fill the whole records with defaults. The
    // background flag makes ApplyDrawEnv clear the draw area to black, so no drawer has to erase
    // the previous picture.
    for (uint32_t i = 0; i < 2; ++i) {
        Ram_Write8(ram, DrawEnvAt(i) + DRAWENV_DITHER, 1);
        Ram_Write8(ram, DrawEnvAt(i) + DRAWENV_ISBG, 1);
        for (uint32_t c = 0; c < 3; ++c) Ram_Write8(ram, DrawEnvAt(i) + DRAWENV_BG_RGB + c, 0);
        Ram_Write16(ram, DispEnvAt(i) + DISPENV_SCREEN_X, 0);
        Ram_Write16(ram, DispEnvAt(i) + DISPENV_SCREEN_Y, 28);
    }
    Core_Call(ram, cpu, ApplyDispEnv, {DispEnvAt(0)});

    Core_Call(ram, cpu, SetGteProjection, {200});
    Core_Call(ram, cpu, SetGteBackColor, {0, 0, 0});
    Core_Call(ram, cpu, SetGteFarColor, {0, 0, 0});
    Core_Call(ram, cpu, SetFogDistance, {23000});
    ClearRendererTables(ram, cpu);
}

void ClearRendererTables(uint8_t* ram, CpuState&) {
    Ram_Write8(ram, FRAME_BUFFER_INDEX, 255);
    Ram_Write32(ram, PACKET_AREA_BASE, PACKET_AREA_START);
    const uint32_t b0 = PACKET_BUFFERS, b1 = PACKET_BUFFERS + PACKET_BUFFER_RECORD_SIZE;
    // The two buffers lie back to back: the first one's end is the second one's start. PB_CURRENT
    // is left alone here because BeginFrame rewinds it.
    Ram_Write32(ram, b0 + PB_START, PACKET_AREA_START);
    Ram_Write32(ram, b0 + PB_END, PACKET_AREA_START + PACKET_BUFFER_SIZE);
    Ram_Write32(ram, b1 + PB_START, PACKET_AREA_START + PACKET_BUFFER_SIZE);
    Ram_Write32(ram, b1 + PB_END, PACKET_AREA_START + 2 * PACKET_BUFFER_SIZE);

    // The other renderer modules' start values: HUD messages, tint,
    // decorations, vertex-animation cache.
    Ram_Write8(ram, HUD_MESSAGE_READ, 0);
    Ram_Write8(ram, HUD_MESSAGE_WRITE, 0);
    Ram_Write8(ram, HUD_MESSAGE_STATE, HUD_MSG_IDLE);
    // The read and write indexes are equal both when the queue is empty and when it is full, so
    // the ids themselves mark which slots are taken.
    Ram_Fill(ram, HUD_MESSAGE_IDS, HUD_MESSAGE_NONE, HUD_MESSAGE_SLOTS);
    for (uint32_t i = 0; i < SCROLLING_TEXTURE_COUNT; ++i)
        Ram_Write8(ram, SCROLLING_TEXTURES + SCROLLING_TEXTURE_SIZE * i + ST_MODE, ST_MODE_FREE);
    Ram_Write8(ram, TINT_MODE, TINT_OFF);
    Ram_Write32(ram, DECORATION_FRAME_COUNTER, 0);
    for (uint32_t i = 0; i < ANIM_CACHE_SLOT_COUNT; ++i) {
        Ram_Write16(ram, AnimCacheSlotAddr(i) + ACS_STATE, ANIM_SLOT_FREE);
        Ram_Write32(ram, AnimCacheSlotAddr(i) + ACS_BLOCK, 0);
    }
}

void BeginFrame(uint8_t* ram, CpuState& cpu) {
    GR_FrameBegin();
    const uint32_t index = Ram_Read8(ram, FRAME_BUFFER_INDEX) == 0 ? 1 : 0;
    Ram_Write8(ram, FRAME_BUFFER_INDEX, uint8_t(index));
    const uint32_t buffer = PACKET_BUFFERS + PACKET_BUFFER_RECORD_SIZE * index;
    const uint32_t table = FRAME_ORDERING_TABLES + FRAME_ORDERING_TABLE_STRIDE * index;
    Ram_Write32(ram, CURRENT_PACKET_BUFFER, buffer);
    Ram_Write32(ram, CURRENT_ORDERING_TABLE, table);
    // The reversed table chains each entry to the one below it, so high indexes are drawn first
    // and low ones end up on top.
    Core_Call(ram, cpu, InitOrderingTableReverse, {table, FRAME_OT_ENTRIES});
    // Rewinds this index's packets only; those of the frame before sit in the other buffer and
    // stay whole.
    Ram_Write32(ram, buffer + PB_CURRENT, Ram_Read32(ram, buffer + PB_START));
    for (uint32_t w : FRAME_CLEARED_WORDS) Ram_Write32(ram, w, 0);
}

void EndFrame(uint8_t* ram, CpuState& cpu) {
    GR_VramUpload();
    GR_VramReadback();
    ZerI_Pad_Refresh();
    Core_Call(ram, cpu, WaitVBlank, {0});
    const uint32_t index = Ram_Read8(ram, FRAME_BUFFER_INDEX);
    // The display switch follows the wait, so it falls in the vertical blank. The draw environment
    // must be set before the table is started, as it decides where the packets land and clears
    // that area.
    Core_Call(ram, cpu, ApplyDispEnv, {DispEnvAt(index)});
    Core_Call(ram, cpu, ApplyDrawEnv, {DrawEnvAt(index)});
    // Drawing starts at the last entry, byte offset 4 * 8191 = 32764, because the reversed chain
    // runs down from there.
    Core_Call(ram, cpu, DrawOrderingTable, {Ram_Read32(ram, CURRENT_ORDERING_TABLE) + 4 * (FRAME_OT_ENTRIES - 1)});
    GR_FrameEnd();
}

bool Gfx_LookAtPad(bool down, int updates) {
    for (int i = 0; i < updates; ++i) ZerI_Pad_Update();
    // Port 1's button word is 0xFFFF while no button is down.
    const bool held = (PadBuffer1[2] & PadBuffer1[3]) != 0xFF;
    // The two button bytes are ANDed, so a zero bit in either counts as held: 0xFF & 0xEF = 0xEF.
    // Asking for !down therefore succeeds only when both bytes are 0xFF.
    return held == down;
}

DM_ROUTINES(DM_ROUTINE(0x8002FBF0, InitGraphics), DM_ROUTINE(0x8002FD90, ClearRendererTables),
            DM_ROUTINE(0x8002FE74, BeginFrame), DM_ROUTINE(0x8002FF0C, EndFrame));
