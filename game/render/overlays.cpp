/*
 * Builds screen-wide coloured quads in emulated console memory and links them into the frame's
 * ordering table. The bands, tint and flash each pick a rectangle, colour and table entry and hand
 * them through one helper to DrawOverlayQuad, which writes the packet. Tint and flash state lives
 * in a few bytes of console memory that SetScreenTint and AddScreenFlash write and the draw
 * routines only read, so the writers have to run before the draws of a frame. FadeScreen sets the
 * tint itself and then renders a whole frame for each value.
 */
#include "game/render/overlays.h"

#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/routine_list.h"
#include "game/core/disc_queue.h"
#include "game/core/sound_system.h"
#include "game/player/player_record.h"
#include "game/player/player_spawn.h"
#include "game/render/graphics.h"
#include "game/render/scene_pass.h"

namespace {

// A flat textured four-point polygon: tag, colour and code, then four
// points each followed by its texture word (CLUT in the first, page in the
// second).
constexpr uint32_t QUAD_BYTES = 40;
// The tag's length counts the words after it: 40 bytes are ten words, less the tag.
constexpr uint32_t QUAD_WORDS = 9;
constexpr uint8_t CODE_TEXTURED_QUAD = 0x2C;
constexpr uint8_t CODE_SEMI_TRANSPARENT = 0x02;

constexpr int32_t SCREEN_W = 320, SCREEN_H = 240;

// The band rows: the player code's level, 120 rows above the screen's middle.
constexpr int32_t BAND_ROW_BIAS = 120;

struct OverlayQuad {
    int32_t left, top, right, bottom;
    uint32_t u, v, w, h;
    uint32_t flag, page, clut;
    uint32_t r, g, b;
    uint32_t index;
};

// The first four values arrive in A0 to A3 and the other eleven as stack words 0 to 10.
// OverlayQuad is filled by position, so its field order has to match too.
void Quad(uint8_t* ram, CpuState& cpu, const OverlayQuad& q) {
    Core_Call(ram, cpu, DrawOverlayQuad,
              {U32(q.left), U32(q.top), U32(q.right), U32(q.bottom), q.u, q.v, q.w, q.h, q.flag, q.page, q.clut, q.r,
               q.g, q.b, q.index});
}

// Masking x keeps a negative x out of the y half; (320, 240) packs to 0x00F00140.
uint32_t XY(int32_t x, int32_t y) { return (U32(x) & 0xFFFF) | (U32(y) << 16); }
uint32_t UV(uint32_t u, uint32_t v, uint32_t high) { return (u & 0xFF) | ((v & 0xFF) << 8) | (high << 16); }

void Band(uint8_t* ram, CpuState& cpu, uint32_t levelAddress, uint32_t u) {
    const int32_t level = S32(Ram_Read32(ram, levelAddress));
    if (level >= BAND_HIDDEN_LEVEL) return;
    // A level of -50 gives row 70; -120 and below clamp to row 0, where the band fills the screen.
    const int32_t top = level + BAND_ROW_BIAS < 0 ? 0 : level + BAND_ROW_BIAS;
    Quad(ram, cpu,
         {0, top, SCREEN_W, SCREEN_H, u, BAND_V, OVERLAY_WINDOW, OVERLAY_WINDOW, 1, OVERLAY_PAGE, OVERLAY_CLUT,
          BAND_GREY, BAND_GREY, BAND_GREY, OVERLAY_OT_BEHIND_HUD});
}

}  // namespace

void DrawOverlayQuad(uint8_t* ram, CpuState& cpu) {
    const int32_t left = S32(cpu[A0]), top = S32(cpu[A1]), right = S32(cpu[A2]), bottom = S32(cpu[A3]);
    uint32_t arg[11];
    for (uint32_t i = 0; i < 11; ++i) arg[i] = Core_StackArg(ram, cpu, i);
    const uint32_t u = arg[0], v = arg[1], w = arg[2], h = arg[3], flag = arg[4], page = arg[5], clut = arg[6];
    const uint32_t index = arg[10];

    const uint32_t p = Gfx_AllocPacket(ram, QUAD_BYTES);
    if (p == 0) return;
    uint8_t code = CODE_TEXTURED_QUAD;
    // Only the low byte counts: 0 and 255 keep code 0x2C, other values give 0x2E.
    if ((flag & 0xFF) != 0 && (flag & 0xFF) != 255) code |= CODE_SEMI_TRANSPARENT;
    Ram_Write32(ram, p, QUAD_WORDS << 24);
    Ram_Write32(ram, p + 4, (arg[7] & 0xFF) | ((arg[8] & 0xFF) << 8) | ((arg[9] & 0xFF) << 16) | (uint32_t(code) << 24));
    // Corners go top row first, left to right. The polygon is drawn as two triangles sharing the
    // middle two points, so an order round the rim would fold it.
    Ram_Write32(ram, p + 8, XY(left, top));
    Ram_Write32(ram, p + 12, UV(u, v, clut & 0xFFFF));
    Ram_Write32(ram, p + 16, XY(right, top));
    Ram_Write32(ram, p + 20, UV(u + w, v, page & 0xFFFF));
    Ram_Write32(ram, p + 24, XY(left, bottom));
    Ram_Write32(ram, p + 28, UV(u, v + h, 0));
    Ram_Write32(ram, p + 32, XY(right, bottom));
    Ram_Write32(ram, p + 36, UV(u + w, v + h, 0));
    if (S32(index) > 0 && S32(index) < int32_t(FRAME_OT_ENTRIES)) Gfx_LinkPacket(ram, p, index);
}

void DrawBandOverlay1(uint8_t* ram, CpuState& cpu) { Band(ram, cpu, PLAYER_RECORD + PLAYER_HEADROOM_A, BAND1_U); }

void DrawBandOverlay2(uint8_t* ram, CpuState& cpu) { Band(ram, cpu, PLAYER_RECORD + PLAYER_HEADROOM_B, BAND2_U); }

void DrawScreenTint(uint8_t* ram, CpuState& cpu) {
    const uint32_t mode = Ram_Read8(ram, TINT_MODE);
    // Tested before the bits are read, as 255 would otherwise pass for blend mode 3 in front.
    if (mode == TINT_OFF) return;
    // The blend mode lands in bits 5 and 6 of the page word: mode 0x82 gives 2 * 32 + 23 = 87 and,
    // through bit 7, the front entry.
    Quad(ram, cpu,
         {0, 0, SCREEN_W, SCREEN_H, TINT_U, TINT_V, OVERLAY_WINDOW, OVERLAY_WINDOW, 1,
          (mode & TINT_BLEND_MASK) * 32 + OVERLAY_PAGE_NO_BLEND, OVERLAY_CLUT, Ram_Read8(ram, TINT_COLOUR),
          Ram_Read8(ram, TINT_COLOUR + 1), Ram_Read8(ram, TINT_COLOUR + 2),
          (mode & TINT_IN_FRONT) ? OVERLAY_OT_IN_FRONT : OVERLAY_OT_BEHIND_HUD});
}

void SetScreenTint(uint8_t* ram, CpuState& cpu) {
    Ram_Write8(ram, TINT_MODE, uint8_t(cpu[A0]));
    for (uint32_t k = 0; k < 3; ++k) Ram_Write8(ram, TINT_COLOUR + k, uint8_t(cpu[A1 + k]));
}

void DrawScreenFlash(uint8_t* ram, CpuState& cpu) {
    const int32_t n = Ram_Read8(ram, FLASH_COUNT);
    if (n == 0) return;
    uint32_t c[3];
    // The mean of the signed sums: 300 over 2 contributions gives 150. The count was checked
    // above, so the division never meets zero.
    for (uint32_t k = 0; k < 3; ++k) c[k] = U32(S16(Ram_Read16(ram, FLASH_ACCUMULATORS + 2 * k)) / n) & 0xFF;
    Quad(ram, cpu,
         {0, 0, SCREEN_W, SCREEN_H, TINT_U, TINT_V, OVERLAY_WINDOW, OVERLAY_WINDOW, 1, OVERLAY_PAGE, OVERLAY_CLUT, c[0],
          c[1], c[2], OVERLAY_OT_BEHIND_HUD});
}

// Weights are 4.12 fixed point: colour 200 at weight 2048 adds 200 * 2048 >> 12 = 100. The count
// rises even at weight 0, so a weak contribution pulls the mean down.
void AddScreenFlash(uint8_t* ram, CpuState& cpu) {
    Ram_Write8(ram, FLASH_COUNT, uint8_t(Ram_Read8(ram, FLASH_COUNT) + 1));
    const int32_t weight = S32(cpu[A3]);
    uint32_t last = 0;
    for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t a = FLASH_ACCUMULATORS + 2 * k;
        last = U32(S16(Ram_Read16(ram, a)) + Sra(MulWrap(S32(cpu[A0 + k]), weight), 12)) & 0xFFFF;
        Ram_Write16(ram, a, uint16_t(last));
    }
    cpu[V0] = U32(S16(last));
}

// The 64-bit square cannot overflow and drops the sign: 2048 and -2048 both give 64, while 4096
// gives 256 and is capped.
uint32_t FadeScreen_Level(int32_t v) {
    const int64_t square = int64_t(v) * int64_t(v);
    const int64_t level = square >> 16;
    return level >= 256 ? 255 : uint32_t(level);
}

void FadeScreen(uint8_t* ram, CpuState& cpu) {
    // Copied out first, because the calls in the loop load the argument registers afresh.
    const uint32_t mode = cpu[A0] & 0xFF;
    const int32_t from = S32(cpu[A1]), to = S32(cpu[A2]), step = S32(cpu[A3]);
    // The eye position (four words) and the view angles (four halfwords).
    Core_StackFrame frame(cpu, 24);
    const uint32_t eye = frame.Base(), angles = frame.Base() + 16;
    FadeScreen_Values(from, to, step, [&](int32_t v) {
        const uint32_t level = FadeScreen_Level(v);
        // The tint must be in memory before RenderGameFrame, which draws it. The fade keeps
        // control until its last value, so sound transfer and the disc queue are served here once
        // per frame. The final tint stays set on return.
        Ram_Write8(ram, TINT_MODE, uint8_t(mode));
        for (uint32_t k = 0; k < 3; ++k) Ram_Write8(ram, TINT_COLOUR + k, uint8_t(level));
        Core_Call(ram, cpu, TransferSoundBank);
        Core_Call(ram, cpu, CdQueue_Service);
        Core_Call(ram, cpu, GetPlayerView, {eye, angles});
        Core_Call(ram, cpu, RenderGameFrame, {eye, angles});
    });
}

DM_ROUTINES(DM_ROUTINE(0x80033C78, DrawOverlayQuad), DM_ROUTINE(0x80033DB4, DrawBandOverlay1),
            DM_ROUTINE(0x80033E44, DrawBandOverlay2), DM_ROUTINE(0x80033ED4, DrawScreenTint),
            DM_ROUTINE(0x80033F94, SetScreenTint), DM_ROUTINE(0x80033FBC, DrawScreenFlash),
            DM_ROUTINE(0x80034100, AddScreenFlash), DM_ROUTINE(0x80039898, FadeScreen));
