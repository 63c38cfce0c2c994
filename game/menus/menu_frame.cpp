#include "game/menus/menu_frame.h"

#include "console/gpu/gpu_library.h"
#include "console/gpu/image_transfer.h"
#include "console/gpu/ordering_table.h"
#include "console/system/vsync.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/routine_list.h"
#include "game/player/player_record.h"
#include "game/render/graphics.h"
#include "platform/input/pad.h"
#include "platform/render/frame.h"
#include "platform/render/render_context.h"

namespace {

MenuFrameHook g_hook = nullptr;
void* g_hookContext = nullptr;
uint32_t g_framesBegun = 0;

struct Font {
    uint16_t tpage, clut;
    uint32_t u, v, w, h;
};
Font ReadFont(const uint8_t* ram, uint32_t font) {
    return Font{Ram_Read16(ram, font + GF_TPAGE), Ram_Read16(ram, font + GF_CLUT),
                uint32_t(Ram_Read16(ram, font + GF_U) & 0xFF), uint32_t(Ram_Read16(ram, font + GF_V) & 0xFF),
                Ram_Read16(ram, font + GF_W), Ram_Read16(ram, font + GF_H)};
}

int32_t PosX(const uint8_t* ram, uint32_t pos) { return S16(Ram_Read16(ram, pos + GT_X)); }
int32_t PosY(const uint8_t* ram, uint32_t pos) { return S16(Ram_Read16(ram, pos + GT_Y)); }

void PutXY(uint8_t* ram, uint32_t at, int32_t x, int32_t y) {
    Ram_Write16(ram, at, uint16_t(x));
    Ram_Write16(ram, at + 2, uint16_t(y));
}
void PutUV(uint8_t* ram, uint32_t at, uint32_t u, uint32_t v) {
    Ram_Write8(ram, at, uint8_t(u));
    Ram_Write8(ram, at + 1, uint8_t(v));
}

// The glyph loop both text drawers share: at most 24 codes, 7 pixels apart,
// stopping at the first 255; texU/texV give a code's cell.
template <typename Cell>
void DrawCodes(uint8_t* ram, CpuState& cpu, uint32_t fontAddr, uint32_t text, Cell cell) {
    const Font font = ReadFont(ram, fontAddr);
    const int32_t x = PosX(ram, text), y = PosY(ram, text);
    for (uint32_t i = 0; i < GLYPH_TEXT_CODES; ++i) {
        const uint8_t code = Ram_Read8(ram, text + GT_CODES + i);
        if (code == GLYPH_END) break;
        uint32_t u = 0, v = 0;
        cell(font, code, u, v);
        const int32_t gx = x + GLYPH_ADVANCE * int32_t(i);
        PutMenuQuad(ram, cpu,
                    MenuQuad{gx, y, gx + int32_t(font.w), y + int32_t(font.h), u, v, u + font.w, v + font.h,
                             font.tpage, font.clut, MENU_QUAD_SHADE, MENU_QUAD_SHADE, MENU_QUAD_SHADE, false,
                             MENU_DEPTH_TEXT});
    }
}

}  // namespace

uint32_t MenuLanguage(const uint8_t* ram) {
    const int32_t language = S16(Ram_Read16(ram, PLAYER_RECORD + PLAYER_LANGUAGE));
    return language >= 0 && language < int32_t(MENU_LANGUAGES) ? uint32_t(language) : 0;
}

uint32_t MenuStringRecord(const uint8_t* ram, uint32_t group, uint32_t record) {
    return MENU_STRING_TABLE + MENU_STRING_LANGUAGE_SIZE * MenuLanguage(ram) + MENU_STRING_GROUP_SIZE * group +
           GLYPH_TEXT_SIZE * record;
}

void MenuFrame_SetHook(MenuFrameHook hook, void* context) {
    g_hook = hook;
    g_hookContext = context;
    g_framesBegun = 0;
}

bool MenuQuadFits(const uint8_t* ram) {
    const uint32_t buffer = Ram_Read32(ram, CURRENT_PACKET_BUFFER);
    const uint32_t p = Ram_Read32(ram, MENU_PRIM_POINTER);
    const uint32_t start = Ram_Read32(ram, buffer + PB_START), end = Ram_Read32(ram, buffer + PB_END);
    return p >= start && p <= end && end - p >= MENU_QUAD_SIZE;
}

void PutMenuQuad(uint8_t* ram, CpuState& cpu, const MenuQuad& q) {
    if (!MenuQuadFits(ram)) return;
    InitMenuQuad(ram, cpu);
    const uint32_t p = Ram_Read32(ram, MENU_PRIM_POINTER);
    Ram_Write8(ram, p + MQ_RGB, q.r);
    Ram_Write8(ram, p + MQ_RGB + 1, q.g);
    Ram_Write8(ram, p + MQ_RGB + 2, q.b);
    Ram_Write8(ram, p + MQ_CODE, uint8_t(MENU_QUAD_CODE | (q.semiTransparent ? MENU_QUAD_SEMI_TRANSPARENT : 0)));
    PutXY(ram, p + MQ_XY0, q.x0, q.y0);
    PutUV(ram, p + MQ_UV0, q.u0, q.v0);
    Ram_Write16(ram, p + MQ_CLUT, q.clut);
    PutXY(ram, p + MQ_XY1, q.x1, q.y0);
    PutUV(ram, p + MQ_UV1, q.u1, q.v0);
    Ram_Write16(ram, p + MQ_TPAGE, q.tpage);
    PutXY(ram, p + MQ_XY2, q.x0, q.y1);
    PutUV(ram, p + MQ_UV2, q.u0, q.v1);
    PutXY(ram, p + MQ_XY3, q.x1, q.y1);
    PutUV(ram, p + MQ_UV3, q.u1, q.v1);
    Core_Call(ram, cpu, AddMenuQuad, {q.depth});
}

void BeginMenuFrame(uint8_t* ram, CpuState& cpu) {
    if (g_hook) g_hook(ram, cpu, g_framesBegun, g_hookContext);
    ++g_framesBegun;
    GR_FrameBegin();
    // Menus keep the console's 4:3 shape in widescreen: the largest centred
    // 4:3 area of the window (also in a window narrower than 4:3, where a
    // width of h x 4/3 would start left of the window).
    if (WidescreenEnabled) GR_SetViewport(GR_ComputeViewport(RenderWidth, RenderHeight, false), true);

    const uint32_t index = Ram_Read8(ram, FRAME_BUFFER_INDEX) == 0 ? 1 : 0;
    Ram_Write8(ram, FRAME_BUFFER_INDEX, uint8_t(index));
    const uint32_t buffer = PACKET_BUFFERS + PACKET_BUFFER_RECORD_SIZE * index;
    const uint32_t table = FRAME_ORDERING_TABLES + FRAME_ORDERING_TABLE_STRIDE * index;
    Ram_Write32(ram, CURRENT_PACKET_BUFFER, buffer);
    Ram_Write32(ram, CURRENT_ORDERING_TABLE, table);
    Core_Call(ram, cpu, InitOrderingTableReverse, {table, FRAME_OT_ENTRIES});
    const uint32_t start = Ram_Read32(ram, buffer + PB_START);
    Ram_Write32(ram, buffer + PB_CURRENT, start);
    Ram_Write32(ram, MENU_PRIM_POINTER, start);

    Ram_Write16(ram, MENU_BACKGROUND_RECT + 0, 0);
    Ram_Write16(ram, MENU_BACKGROUND_RECT + 2, uint16_t(index == 1 ? 240 : 0));

    int32_t pulse = S32(Ram_Read32(ram, MENU_PULSE));
    int32_t direction = S32(Ram_Read32(ram, MENU_PULSE_DIRECTION));
    if (direction == 0) pulse = AddWrap(pulse, 1);
    else if (direction == 1) pulse = SubWrap(pulse, 1);
    if (pulse >= MENU_PULSE_STEPS) {
        pulse = MENU_PULSE_STEPS - 1;
        direction = 1;
    }
    if (pulse < 0) {
        pulse = 0;
        direction = -1;
    }
    Ram_Write32(ram, MENU_PULSE, U32(pulse));
    Ram_Write32(ram, MENU_PULSE_DIRECTION, U32(direction));
}

void EndMenuFrame(uint8_t* ram, CpuState& cpu) {
    // The display refresh of the GPU library, written out.
    GR_RefreshDisplay();
    Core_Call(ram, cpu, WaitVBlank, {0});
    const uint32_t index = Ram_Read8(ram, FRAME_BUFFER_INDEX);
    Core_Call(ram, cpu, ApplyDispEnv, {FRAME_DISP_ENV + DISPENV_SIZE * index});
    Core_Call(ram, cpu, ApplyDrawEnv, {FRAME_DRAW_ENV + DRAWENV_SIZE * index});
    // The saved picture under everything the frame draws.
    Core_Call(ram, cpu, LoadImage, {MENU_BACKGROUND_RECT, Ram_Read32(ram, MENU_BACKGROUND_PIXELS)});
    Core_Call(ram, cpu, DrawOrderingTable,
              {Ram_Read32(ram, CURRENT_ORDERING_TABLE) + 4 * (FRAME_OT_ENTRIES - 1)});
    if (!WidescreenEnabled) GR_SetViewport(GR_Viewport{0, 0, RenderWidth, RenderHeight}, false);
    GR_FrameEnd();
}

void InitMenuQuad(uint8_t* ram, CpuState&) {
    if (!MenuQuadFits(ram)) return;
    const uint32_t p = Ram_Read32(ram, MENU_PRIM_POINTER);
    Ram_Write8(ram, p + MQ_TAG + 3, MENU_QUAD_WORDS);
    Ram_Write8(ram, p + MQ_CODE, MENU_QUAD_CODE);
    for (uint32_t c = 0; c < 3; ++c) Ram_Write8(ram, p + MQ_RGB + c, MENU_QUAD_SHADE);
}

void AddMenuQuad(uint8_t* ram, CpuState& cpu) {
    // A quad past the end of the buffer is dropped: linking it would hand
    // the walk bytes of the next buffer or of the saved picture.
    if (!MenuQuadFits(ram)) return;
    const uint32_t depth = cpu[A0];
    if (depth >= FRAME_OT_ENTRIES) return;
    const uint32_t p = Ram_Read32(ram, MENU_PRIM_POINTER);
    Gfx_LinkPacket(ram, p, depth);
    const uint32_t next = p + MENU_QUAD_SIZE;
    Ram_Write32(ram, MENU_PRIM_POINTER, next);
    Ram_Write32(ram, Ram_Read32(ram, CURRENT_PACKET_BUFFER) + PB_CURRENT, next);
}

void DrawGlyphString(uint8_t* ram, CpuState& cpu) {
    DrawCodes(ram, cpu, cpu[A0], cpu[A1], [](const Font&, uint8_t code, uint32_t& u, uint32_t& v) {
        u = uint32_t(code & 15) * GLYPH_CELL_W;
        v = uint32_t((code >> 4) & 7) * GLYPH_CELL_H;
    });
}

void DrawDigitString(uint8_t* ram, CpuState& cpu) {
    DrawCodes(ram, cpu, cpu[A0], cpu[A1], [](const Font& font, uint8_t code, uint32_t& u, uint32_t& v) {
        if (code < DIGIT_FIRST_MARKER) {
            u = font.u;
            v = uint32_t(code) * GLYPH_CELL_H;
        } else {
            u = font.u + DIGIT_MARKER_COLUMN;
            v = uint32_t(code - DIGIT_FIRST_MARKER) * GLYPH_CELL_H;
        }
    });
}

void DrawMenuCursor(uint8_t* ram, CpuState& cpu) {
    const Font font = ReadFont(ram, cpu[A0]);
    const uint32_t pos = cpu[A1];
    const int32_t x = PosX(ram, pos), y = PosY(ram, pos);
    const int32_t pulse = S32(Ram_Read32(ram, MENU_PULSE));
    const uint32_t u = font.u + U32(MulWrap(pulse, 16));
    PutMenuQuad(ram, cpu,
                MenuQuad{x - int32_t(font.w) - 8, y, x - 8, y + int32_t(font.h), u, font.v, u + font.w,
                         font.v + font.h, font.tpage,
                         uint16_t(MENU_CURSOR_CLUT + uint32_t(MulWrap(pulse, MENU_CURSOR_CLUT_STEP))), 64, 64, 64,
                         false, MENU_DEPTH_SPRITE});
}

void DrawMenuCursorDim(uint8_t* ram, CpuState& cpu) {
    const Font font = ReadFont(ram, cpu[A0]);
    const uint32_t pos = cpu[A1];
    const int32_t x = PosX(ram, pos), y = PosY(ram, pos);
    PutMenuQuad(ram, cpu,
                MenuQuad{x - int32_t(font.w) - 7, y, x - 7, y + int32_t(font.h), font.u, font.v, font.u + font.w,
                         font.v + font.h, font.tpage, MENU_CURSOR_CLUT, 56, 56, 56, false, MENU_DEPTH_SPRITE});
}

void DrawLabelFrame(uint8_t* ram, CpuState& cpu) {
    const Font font = ReadFont(ram, cpu[A0]);
    const uint32_t pos = cpu[A1];
    const int32_t x = PosX(ram, pos) - 6, y = PosY(ram, pos) - 6;
    PutMenuQuad(ram, cpu,
                MenuQuad{x, y, x + int32_t(font.w), y + int32_t(font.h), font.u, font.v, font.u + font.w,
                         font.v + font.h, font.tpage, font.clut, 255, 255, 255, true, MENU_DEPTH_SPRITE});
}

void FormatNumberGlyphs(uint8_t* ram, CpuState& cpu) {
    int32_t value = S32(cpu[A0]);
    int32_t width = S32(cpu[A1]);
    const bool zero = cpu[A2] != 0;
    const uint32_t format = cpu[A3];
    const uint32_t dest = Core_StackArg(ram, cpu, 0);
    // A place left of dest[0] (a width below the format's markers) is not
    // written: it would be the caller's byte before the array.
    auto put = [&](int32_t i, uint8_t code) {
        if (i >= 0) Ram_Write8(ram, dest + uint32_t(i), code);
    };

    switch (format) {
        case 1: case 2: case 6: width = AddWrap(width, 1); break;
        case 3: case 5: width = AddWrap(width, 2); break;
        case 4: width = AddWrap(width, 3); break;
        default: break;
    }
    const uint8_t fill = zero ? 0 : DIGIT_BLANK;
    for (int32_t i = 0; i < width; ++i) put(i, fill);
    put(width, GLYPH_END);
    switch (format) {
        case 1: put(0, 19); break;
        case 2: put(width - 1, 13); width -= 1; break;
        case 3: put(0, 15); put(1, 16); break;
        case 4: put(0, 12); put(1, 18); put(2, 16); break;
        case 5: put(0, 14); put(1, 17); break;
        case 6: put(width - 1, 11); width -= 1; break;
        default: break;
    }
    int32_t i = width - 1;
    if (i < 0) return;
    for (;;) {
        const int32_t q = value / 10;
        put(i, uint8_t(value - 10 * q));
        value = q;
        if (q == 0 || i == 0) break;
        --i;
    }
}

void BuildTextLabel(uint8_t* ram, CpuState& cpu) {
    const uint32_t label = cpu[A0];
    const uint32_t record = MenuStringRecord(ram, cpu[A1], cpu[A2] + 1);
    Ram_Write16(ram, label + GT_X, 17);
    Ram_Write16(ram, label + GT_Y, 19);
    for (uint32_t i = 0; i < GLYPH_TEXT_CODES; ++i)
        Ram_Write8(ram, label + GT_CODES + i, Ram_Read8(ram, record + GT_CODES + i));
    const uint8_t layout[8] = {42, 159, 0, 4, 0, 0, 0, 20};
    for (uint32_t i = 0; i < 8; ++i) Ram_Write8(ram, label + ML_LIST_X + i, layout[i]);
}

DM_ROUTINES(DM_ROUTINE(0x80023944, DrawLabelFrame), DM_ROUTINE(0x80023AE8, DrawMenuCursor),
            DM_ROUTINE(0x80023C94, DrawMenuCursorDim), DM_ROUTINE(0x80023E20, DrawGlyphString),
            DM_ROUTINE(0x80023FD4, DrawDigitString), DM_ROUTINE(0x800244E0, BeginMenuFrame),
            DM_ROUTINE(0x80024620, EndMenuFrame), DM_ROUTINE(0x8002492C, InitMenuQuad),
            DM_ROUTINE(0x80024974, AddMenuQuad), DM_ROUTINE(0x800249BC, BuildTextLabel),
            DM_ROUTINE(0x80024B24, FormatNumberGlyphs));
