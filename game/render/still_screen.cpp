#include "game/render/still_screen.h"

#include "console/gpu/gpu_library.h"
#include "console/gpu/image_transfer.h"
#include "console/gpu/ordering_table.h"
#include "console/sound/sequencer.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/core_log.h"
#include "core/routine_list.h"
#include "game/core/archive.h"
#include "game/render/graphics.h"
#include "game/render/model_packs.h"
#include "platform/input/pad.h"
#include "platform/sound/spu_platform.h"

namespace {

constexpr uint32_t QUAD_BYTES = 40;
constexpr uint32_t QUAD_WORDS = 9;
constexpr uint8_t CODE_OPAQUE_QUAD = 0x2C, CODE_BLENDED_QUAD = 0x2E;
constexpr uint16_t NO_BUTTON = 0xFFFF;

// The scene at ordering-table entry 2, the picture subtracted at 1 and
// added back at 0: the table is drawn from its far end.
constexpr uint32_t OT_SCENE = 2, OT_PICTURE_SUBTRACT = 1, OT_PICTURE_ADD = 0;

uint16_t ButtonWord() { return uint16_t(PadBuffer1[2] | (PadBuffer1[3] << 8)); }

struct FadeQuad {
    uint8_t code;
    int32_t x0, y0, x1, y1;
    uint32_t u1, v1;  // the far texture corner (the near one is 0, 0)
    uint32_t page, clut, grey, index;
};

// One quad of the fade from the current packet buffer; false when it does
// not fit (the buffer is left as it was).
bool PutQuad(uint8_t* ram, const FadeQuad& q) {
    const uint32_t buffer = Ram_Read32(ram, CURRENT_PACKET_BUFFER);
    const uint32_t p = Ram_Read32(ram, buffer + PB_CURRENT);
    if (uint64_t(p) + QUAD_BYTES > Ram_Read32(ram, buffer + PB_END)) return false;
    Ram_Write32(ram, buffer + PB_CURRENT, p + QUAD_BYTES);
    const uint32_t g = q.grey & 0xFF;
    auto xy = [](int32_t x, int32_t y) { return (U32(x) & 0xFFFF) | (U32(y) << 16); };
    auto uv = [](uint32_t u, uint32_t v, uint32_t high) { return (u & 0xFF) | ((v & 0xFF) << 8) | (high << 16); };
    Ram_Write32(ram, p, QUAD_WORDS << 24);
    Ram_Write32(ram, p + 4, g | (g << 8) | (g << 16) | (uint32_t(q.code) << 24));
    Ram_Write32(ram, p + 8, xy(q.x0, q.y0));
    Ram_Write32(ram, p + 12, uv(0, 0, q.clut));
    Ram_Write32(ram, p + 16, xy(q.x1, q.y0));
    Ram_Write32(ram, p + 20, uv(q.u1, 0, q.page));
    Ram_Write32(ram, p + 24, xy(q.x0, q.y1));
    Ram_Write32(ram, p + 28, uv(0, q.v1, 0));
    Ram_Write32(ram, p + 32, xy(q.x1, q.y1));
    Ram_Write32(ram, p + 36, uv(q.u1, q.v1, 0));
    Gfx_LinkPacket(ram, p, q.index);
    return true;
}

void SetPacketBuffers(uint8_t* ram, uint32_t start, uint32_t size) {
    const uint32_t b0 = PACKET_BUFFERS, b1 = PACKET_BUFFERS + PACKET_BUFFER_RECORD_SIZE;
    Ram_Write32(ram, b0 + PB_END, start + size);
    Ram_Write32(ram, b1 + PB_START, start + size);
    Ram_Write32(ram, b1 + PB_END, start + 2 * size);
}

// One frame of the fade at a level: the darkened scene, the picture over it
// at that brightness.
void DrawFadeFrame(uint8_t* ram, CpuState& cpu, int32_t level) {
    Core_Call(ram, cpu, BeginFrame);
    const uint32_t scene = U32(128 - level / 2);
    const FadeQuad quads[4] = {
        {CODE_OPAQUE_QUAD, 0, 0, 192, 240, 192, 240, STILL_SCENE_PAGE_LEFT, 0, scene, OT_SCENE},
        {CODE_OPAQUE_QUAD, 192, 0, 320, 240, 128, 240, STILL_SCENE_PAGE_RIGHT, 0, scene, OT_SCENE},
        {CODE_BLENDED_QUAD, 32, 10, 287, 265, 255, 255, STILL_PICTURE_PAGE_ADD, STILL_PICTURE_CLUT, U32(level),
         OT_PICTURE_ADD},
        {CODE_BLENDED_QUAD, 32, 10, 287, 265, 255, 255, STILL_PICTURE_PAGE_SUBTRACT, STILL_PICTURE_CLUT, U32(level),
         OT_PICTURE_SUBTRACT},
    };
    for (const FadeQuad& q : quads)
        if (!PutQuad(ram, q)) break;
    Core_Call(ram, cpu, RefreshDisplay);
    Core_Call(ram, cpu, EndFrame);
}

// The last level the fade in draws (0, 12, ... below 120): the picture that
// stays on screen while the still screen waits for a press.
constexpr int32_t STILL_HELD_LEVEL = STILL_FADE_LAST / STILL_FADE_STEP * STILL_FADE_STEP;

}  // namespace

void FadeCapturedScreen(uint8_t* ram, CpuState& cpu) {
    int32_t level = S32(cpu[A0]);
    const int32_t step = S32(cpu[A1]);
    int32_t wait = FADE_RAN_OUT_HELD;
    for (;;) {
        DrawFadeFrame(ram, cpu, level);

        level = AddWrap(level, step);
        if (level < 1 || level > STILL_FADE_LAST) {
            Core_Call(ram, cpu, RefreshDisplay);
            cpu[V0] = U32(wait);
            return;
        }
        ZerI_Pad_Update();
        const uint16_t word = ButtonWord();
        if (wait == FADE_RAN_OUT_HELD) {
            if (word == NO_BUTTON) wait = FADE_RAN_OUT_RELEASED;
        } else if (word != NO_BUTTON) {
            Core_Call(ram, cpu, RefreshDisplay);
            cpu[V0] = U32(level);
            return;
        }
    }
}

void ShowStillScreen(uint8_t* ram, CpuState& cpu) {
    const uint32_t archive = cpu[A0] & 0xFFFF, index = cpu[A1] & 0xFFFF;
    // 1. The picture's file into the packet area: one larger than the area
    // would run over the map's tile models after it.
    Core_Call(ram, cpu, RefreshDisplay);
    const uint32_t bytes = Core_Call(ram, cpu, Archive_FileSize, {archive, index});
    if (bytes > STILL_SCREEN_FILE_ROOM) {
        Core_Log("[ERROR] ShowStillScreen: file %u of archive %u has %u bytes, more than the %u of the packet area\n",
                 index, archive, bytes, STILL_SCREEN_FILE_ROOM);
        return;
    }
    const uint32_t file = Ram_Read32(ram, PACKET_AREA_BASE);
    Core_Call(ram, cpu, Archive_ReadSync, {archive, index, file});
    Core_Call(ram, cpu, UploadTimChain, {file});
    Core_Call(ram, cpu, RefreshDisplay);

    // 2. Small packet buffers, and the video memory under the capture
    // rectangle kept behind them.
    const uint32_t start = Ram_Read32(ram, PACKET_BUFFERS + PB_START);
    SetPacketBuffers(ram, start, STILL_PACKET_BUFFER_SIZE);
    const uint32_t saved = start + STILL_SAVED_AREA;
    Core_Call(ram, cpu, ReadImage, {CAPTURE_RECT, saved});
    Core_Call(ram, cpu, RefreshDisplay);

    // 3. The scene just drawn goes under the capture rectangle.
    const uint32_t drawEnv = FRAME_DRAW_ENV + DRAWENV_SIZE * (Ram_Read8(ram, FRAME_BUFFER_INDEX) & 1);
    Core_Call(ram, cpu, CopyImage,
              {drawEnv, Ram_Read16(ram, CAPTURE_RECT), Ram_Read16(ram, CAPTURE_RECT + 2)});
    Core_Call(ram, cpu, RefreshDisplay);

    // 4-5. In; when it ran to its end, wait for a press with the voices
    // stopped: first for the buttons held since the start to be let go,
    // then for a press. The console's wait drew nothing and its display
    // kept the fade's last frame; here that frame is drawn again between
    // two looks at the pad, so that the window keeps repainting and the pad
    // is read with the frames (whose pacing also runs the sound ticks of
    // the time that passes, as it does for every frame).
    int32_t r = S32(Core_Call(ram, cpu, FadeCapturedScreen, {0, U32(STILL_FADE_STEP)}));
    if (r < 0) {
        if (SoundPausedFlag == 0) {
            ZerI_SPUAL_StopAllVoices();
            SoundPausedFlag = 1;
        }
        auto held = [&] { DrawFadeFrame(ram, cpu, STILL_HELD_LEVEL); };
        if (r == FADE_RAN_OUT_HELD) Gfx_HoldPicture(false, 1, held);
        Gfx_HoldPicture(true, 1, held);
        r = STILL_FADE_OUT_LEVEL;
    }
    // 6. Out.
    Core_Call(ram, cpu, FadeCapturedScreen, {U32(r), U32(-STILL_FADE_STEP)});

    // 7. The video memory and the buffers back.
    Core_Call(ram, cpu, LoadImage, {CAPTURE_RECT, saved});
    SetPacketBuffers(ram, start, PACKET_BUFFER_SIZE);
    SoundPausedFlag = 0;
}

DM_ROUTINES(DM_ROUTINE(0x8003744C, FadeCapturedScreen), DM_ROUTINE(0x800378A0, ShowStillScreen));
