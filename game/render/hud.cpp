/*
 * Draws the head-up display in two layers, lit 3D models and flat blended sprites. Hud_WriteValues
 * turns the player's record and the camera angles into model records, which DrawHudModels then
 * walks. PostHudMessage queues message ids, and UpdateHudMessages moves the front one through a
 * fade in, a hold and a fade out by writing the sprite records and HUD_SPRITE_LEVEL.
 * ShowMouseNotice draws those sprites and, while a notice runs, first borrows the same records and
 * level for its own glyphs.
 */
#include "game/render/hud.h"

#include <cstring>

#include "console/geometry/gte_access.h"
#include "console/geometry/matrix.h"
#include "console/gpu/tmd_reader.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/routine_list.h"
#include "game/menus/menu_frame.h"
#include "game/player/player_record.h"
#include "game/render/anim_cache.h"
#include "game/render/graphics.h"
#include "game/render/map_lighting.h"
#include "game/render/model_draw.h"
#include "game/render/model_packs.h"
#include "game/render/scroll_textures.h"
#include "game/render/vertex_cache.h"
#include "platform/input/pad.h"
#include "platform/render/smooth_motion.h"
#include "platform/system/notice.h"

namespace {

// A textured four-point polygon, semi-transparent and colour-modulated.
constexpr uint32_t QUAD_BYTES = 40;
// The length in a packet's tag leaves out the tag itself: 40 bytes are ten words, so nine follow
// it.
constexpr uint32_t QUAD_WORDS = 9;
constexpr uint8_t CODE_SPRITE_QUAD = 0x2E;

// GeoMatrix: 3 x 3 s16, then the s32 translation at +20.
constexpr uint32_t GEO_TRANSLATION = 20;
// Eighteen bytes of rotation, two of padding and twelve of translation.
constexpr uint32_t GEO_MATRIX_BYTES = 32;

// The notice: each step of its hold takes a 24th of a second off its time.
constexpr float NOTICE_HOLD_STEP = 1.0f / 24.0f;
constexpr int32_t NOTICE_ALPHA_STEP = 20;
constexpr int32_t NOTICE_ALPHA_FULL = 100;

// ShowMouseNotice's own flag: F1 was down when it last looked.
bool g_f1Seen = false;

// Masking x keeps the sign bits of a negative one out of y: XY(-1, 5) is 0x0005FFFF.
uint32_t XY(int32_t x, int32_t y) { return (U32(x) & 0xFFFF) | (U32(y) << 16); }
// The upper half depends on the corner: the first carries the palette, the second the texture
// page, and the last two leave it 0.
uint32_t UV(uint32_t u, uint32_t v, uint32_t high) { return (u & 0xFF) | ((v & 0xFF) << 8) | (high << 16); }

void SpriteOff(uint8_t* ram, uint32_t i) { Ram_Write8(ram, HudSpriteAddr(i) + HS_ON, 0); }
void SpriteOn(uint8_t* ram, uint32_t i) { Ram_Write8(ram, HudSpriteAddr(i) + HS_ON, 1); }

// Starts the mouse notice: the capture's new state in the game's font.
void StartMouseNotice() {
    NoticeStateRecord& n = NoticeState;
    // Filling with the end code first means that any place the encoder leaves unwritten ends the
    // text for DrawNoticeGlyphs.
    std::memset(n.codes, NOTICE_END, sizeof(n.codes));
    Notice_EncodeText(MouseCaptured ? "Mouse Captured" : "Mouse Released", n.codes);
    n.x = NOTICE_MOUSE_X;
    n.y = NOTICE_MOUSE_Y;
    n.timeLeft = 1.0f;
    n.duration = 1.0f;
    // A press during a running notice starts over from dark, as the alpha and the state are both
    // reset.
    n.alpha = 0;
    n.state = NOTICE_FADE_IN;
    n.active = 1;
}

// One step of the notice's fade, in the float the record holds: a hold of
// 1.0 takes 24 steps.
void StepNotice() {
    NoticeStateRecord& n = NoticeState;
    switch (n.state) {
        case NOTICE_FADE_IN:
            n.alpha += NOTICE_ALPHA_STEP;
            // From 0 the alpha runs 20, 40, 60, 80, 100, so the fade in takes five steps.
            if (n.alpha >= NOTICE_ALPHA_FULL) {
                n.alpha = NOTICE_ALPHA_FULL;
                n.state = NOTICE_HOLD;
            }
            break;
        case NOTICE_HOLD:
            n.timeLeft -= NOTICE_HOLD_STEP;
            if (n.timeLeft <= 0.0f) n.state = NOTICE_FADE_OUT;
            break;
        case NOTICE_FADE_OUT: {
            const int32_t before = n.alpha;
            n.alpha -= NOTICE_ALPHA_STEP;
            // Tests the alpha from before the subtraction, so a value of 20 ends the notice in
            // this step and the alpha never goes negative: 100, 80, 60, 40, 20, 0.
            if (before <= NOTICE_ALPHA_STEP) {
                n.alpha = 0;
                n.state = NOTICE_OFF;
                n.active = 0;
            }
            break;
        }
        default:
            break;
    }
}

// The notice's glyphs over the sprite records, seven at a time.
void DrawNoticeGlyphs(uint8_t* ram, CpuState& cpu) {
    const NoticeStateRecord& n = NoticeState;
    uint32_t count = 0;
    while (count < uint32_t(NOTICE_CODE_COUNT) && n.codes[count] != NOTICE_END) ++count;
    // The same records can be refilled for each batch because DrawHudSprites copies their values
    // into packets before it returns. Fourteen codes take two passes.
    for (uint32_t first = 0; first < count; first += HUD_SPRITE_COUNT) {
        uint32_t k = 0;
        for (; k < HUD_SPRITE_COUNT && first + k < count; ++k) {
            const uint32_t code = n.codes[first + k];
            const uint32_t r = HudSpriteAddr(k);
            Ram_Write8(ram, r + HS_ON, 1);
            // The low four bits of a code choose the column of the font and the next three the
            // row: code 0x25 is column 5, row 2.
            Ram_Write8(ram, r + HS_U, uint8_t((code & 15) * NOTICE_GLYPH_W));
            Ram_Write8(ram, r + HS_V, uint8_t(((code >> 4) & 7) * NOTICE_GLYPH_H));
            Ram_Write8(ram, r + HS_TW, NOTICE_GLYPH_W);
            Ram_Write8(ram, r + HS_TH, NOTICE_GLYPH_H);
            Ram_Write8(ram, r + HS_SPARE, 0);
            // The place counts from the start of the text, not of the batch, so the second batch
            // carries on where the first stopped.
            Ram_Write16(ram, r + HS_X, uint16_t(n.x + int32_t(NOTICE_GLYPH_ADVANCE * (first + k))));
            Ram_Write16(ram, r + HS_Y, uint16_t(n.y));
            Ram_Write16(ram, r + HS_W, NOTICE_GLYPH_W);
            Ram_Write16(ram, r + HS_H, NOTICE_GLYPH_H);
            Ram_Write16(ram, r + HS_CLUT, NOTICE_FONT_CLUT);
            Ram_Write16(ram, r + HS_PAGE, NOTICE_FONT_PAGE);
        }
        // A short last batch has to switch off the records it doesn't fill, or they would repeat
        // glyphs of the batch before.
        for (; k < HUD_SPRITE_COUNT; ++k) SpriteOff(ram, k);
        Ram_Write8(ram, HUD_SPRITE_END, HUD_LIST_END);
        DrawHudSprites(ram, cpu);
    }
}

uint32_t VertexCountOfObject0(const uint8_t* ram, uint32_t tmd) {
    return Ram_Read32(ram, tmd + TMD_HEAD_SIZE + TMD_OBJ_VERTEX_COUNT);
}

// Draws one model record. m, light and scale are console RAM addresses of scratch space in the
// caller's stack frame, overwritten for each model.
void DrawHudModel(uint8_t* ram, CpuState& cpu, uint32_t rec, uint32_t m, uint32_t light, uint32_t scale) {
    // An empty slot has no model: the console took its TMD from address 0.
    const uint32_t slot = Ram_Read16(ram, rec + HM_SLOT);
    const uint32_t pack = ModelPack_At(ram, slot);
    if (pack == 0) return;
    const uint32_t lightIndex = Ram_Read8(ram, rec + HM_LIGHT);
    // A record naming a light past the table draws nothing, as its lighting would be read from
    // whatever follows the table.
    if (lightIndex >= LIGHT_RECORD_COUNT) return;
    const uint32_t r = LightRecordAddress(lightIndex);

    // 1. The model's rotation with its place in view space. Named for the
    // pictures between game frames by its record (DrawHudModels' address).
    const ZerI_SmoothModelNote note(0x80033AE8, rec, slot, Ram_Read8(ram, rec + HM_MODEL), Ram_Read16(ram, rec + HM_FRAME));
    Core_Call(ram, cpu, RotationFromAngles, {rec + HM_ANGLES, m});
    // The s16 position is widened with its sign into the s32 translation: 0xFF9C becomes -100. No
    // camera matrix takes part, so the model keeps its place on the screen when the view moves.
    for (uint32_t k = 0; k < 3; ++k)
        Ram_Write32(ram, m + GEO_TRANSLATION + 4 * k, U32(S16(Ram_Read16(ram, rec + HM_POSITION + 2 * k))));
    // 2. The light of its record, the light matrix turned with the model
    // before it is scaled.
    Core_Call(ram, cpu, SetFogDistance, {U32(S16(Ram_Read16(ram, r + LR_FOG)))});
    Core_Call(ram, cpu, SetGteBackColor,
              {Ram_Read8(ram, r + LR_BACK_COLOUR), Ram_Read8(ram, r + LR_BACK_COLOUR + 1),
               Ram_Read8(ram, r + LR_BACK_COLOUR + 2)});
    Core_Call(ram, cpu, SetGteColorMatrix, {r + LR_COLOUR_MATRIX});
    // The order matters: with the scale already in m, a bar would change shade as its gauge
    // changes its length.
    Core_Call(ram, cpu, RotationTimesMatrix, {r + LR_LIGHT_MATRIX, m, light});
    Core_Call(ram, cpu, SetGteLightMatrix, {light});
    // 3.
    for (uint32_t k = 0; k < 3; ++k) Ram_Write32(ram, scale + 4 * k, U32(S16(Ram_Read16(ram, rec + HM_SCALE + 2 * k))));
    // Scales m in place, so the pure rotation is gone from here on. The translation is not
    // affected and is loaded from the same matrix below.
    Core_Call(ram, cpu, MatrixScaleColumns, {m, scale});
    Core_Call(ram, cpu, SetGteRotation, {m});
    Core_Call(ram, cpu, SetGteTranslation, {m});
    // 4. Object 0, decoded at the record's frame when the model is animated.
    const uint32_t tmd = ModelPack_Tmd(pack, Ram_Read32(ram, pack + PACK_TMD));
    Ram_Write32(ram, CURRENT_TMD, tmd);
    // This test has to come before the vertex count is read, since without objects there is no
    // object header to read it from.
    if (Ram_Read32(ram, tmd + TMD_OBJECT_COUNT) == 0) return;
    const uint32_t count = VertexCountOfObject0(ram, tmd);
    // A zero result means the cache supplied no decoded vertices, and object 0 is then selected as
    // it stands in the TMD. Either way the same vertex count drives the pass below.
    if (Core_Call(ram, cpu, AnimCacheGetVertices,
                  {rec + HM_OWNER, slot, Ram_Read8(ram, rec + HM_MODEL), Ram_Read16(ram, rec + HM_FRAME), count}) == 0)
        Core_Call(ram, cpu, SelectTmdObject, {0});
    // 5.
    Core_Call(ram, cpu, CalcVertexViewSpace, {count});
    Core_Call(ram, cpu, DrawLitModel, {0, 0});
}

// The three digits of value mod 1000 into the pack slots of three records.
void WriteDigits(uint8_t* ram, uint32_t first, uint32_t value) {
    // Each digit is a model of its own, picked by its pack slot. 1207 is cut to 207 and gives 2,
    // 0, 7; 45 gives 0, 4, 5, so leading zeros are shown.
    const uint32_t h = value % 1000;
    const uint32_t digits[3] = {h / 100, (h % 100) / 10, h % 10};
    for (uint32_t i = 0; i < 3; ++i)
        Ram_Write16(ram, HudModelAddr(first + i) + HM_SLOT, uint16_t(digits[i] + HUD_DIGIT_PACK_SLOT));
}

}  // namespace

// With the flag cleared, a key still held down counts as a new press at the next ShowMouseNotice.
void Hud_ResetNoticeTrigger() { g_f1Seen = false; }

void Hud_WriteValues(uint8_t* ram) {
    // 1. The display switches.
    Ram_Write8(ram, HudModelAddr(HUD_COMPASS) + HM_DRAW, Ram_Read8(ram, PLAYER_RECORD + PLAYER_OPTION_HUD_COMPASS));
    const uint8_t bars = Ram_Read8(ram, PLAYER_RECORD + PLAYER_OPTION_HUD_BARS);
    // The option byte is copied as it is, and DrawHudModels draws a record only when the byte
    // equals HUD_MODEL_DRAW.
    for (uint32_t i = 1; i < HUD_MODEL_COUNT; ++i) Ram_Write8(ram, HudModelAddr(i) + HM_DRAW, bars);

    // 2. The compass: the needle's error toward the camera's yaw, the short
    // way round, added to its velocity, which loses an eighth every frame.
    const uint32_t compass = HudModelAddr(HUD_COMPASS);
    const int32_t yaw = S16(Ram_Read16(ram, VIEW_ANGLES + 2));
    // A full turn is 4096 units. Yaw 100 with the needle at 4000 gives -3900 & 0xFFF = 196, a
    // short turn forward; the opposite case gives 3900, which the next line makes -196.
    int32_t d = (yaw - S16(Ram_Read16(ram, compass + HM_ANGLES + 2))) & 0xFFF;
    if (d > 2048) d -= 4096;
    int32_t v = AddWrap(S32(Ram_Read32(ram, COMPASS_VELOCITY)), d);
    // The added 7 rounds the loss up, so that small velocities die out instead of lingering: 20
    // loses 3 and 1 drops to 0. The result can't fall below zero, so the negative branch doesn't
    // run after this one.
    if (v > 0) v = SubWrap(v, Sra(AddWrap(v, 7), 3));
    // The arithmetic shift rounds down, so the negative side loses slightly more: -20 becomes -16,
    // where 20 becomes 17.
    if (v < 0) v = SubWrap(v, Sra(SubWrap(v, 7), 3));
    Ram_Write32(ram, COMPASS_VELOCITY, U32(v));

    // 3. HP and MP.
    WriteDigits(ram, HUD_HP_DIGITS, Ram_Read16(ram, PLAYER_RECORD + PLAYER_HP));
    WriteDigits(ram, HUD_MP_DIGITS, Ram_Read16(ram, PLAYER_RECORD + PLAYER_MP));

    // 4. The compass's tilt with the camera, its turn by the velocity.
    Ram_Write16(ram, compass + HM_ANGLES, Ram_Read16(ram, VIEW_ANGLES));
    // The velocity is in 64ths of an angle unit: 640 turns the needle by 10. The angle may run
    // past a full turn, because the error above is masked to 4096.
    Ram_Write16(ram, compass + HM_ANGLES + 2,
                uint16_t(Ram_Read16(ram, compass + HM_ANGLES + 2) + uint32_t(Sra(v, 6))));

    // 5. The bars: 0..204 for 0..5000.
    const uint32_t gauge = Ram_Read16(ram, PLAYER_RECORD + PLAYER_WEAPON_GAUGE);
    const uint32_t limit = Ram_Read16(ram, PLAYER_RECORD + PLAYER_MAGIC_GAUGE);
    // Multiplying before dividing keeps the precision: a gauge of 2500 gives 2500 * 204 / 5000 =
    // 102. The division rounds down, so the bar stays at 0 up to a gauge of 24 and reaches 1 at
    // 25. Only the first scale component changes, so the bar grows along one axis.
    Ram_Write16(ram, HudModelAddr(HUD_GAUGE_BAR) + HM_SCALE, uint16_t(gauge * HUD_BAR_LENGTH / HUD_GAUGE_FULL));
    Ram_Write16(ram, HudModelAddr(HUD_LIMIT_BAR) + HM_SCALE, uint16_t(limit * HUD_BAR_LENGTH / HUD_GAUGE_FULL));
}

void DrawHudModels(uint8_t* ram, CpuState& cpu) {
    // Two matrices of 32 bytes and 16 bytes for the scale, in console RAM because the matrix
    // routines take addresses there.
    Core_StackFrame frame(cpu, 2 * GEO_MATRIX_BYTES + 16);
    const uint32_t m = frame.Base(), light = m + GEO_MATRIX_BYTES, scale = light + GEO_MATRIX_BYTES;
    for (uint32_t i = 0; i < HUD_MODEL_ROOM; ++i) {
        const uint32_t rec = HudModelAddr(i);
        const uint8_t draw = Ram_Read8(ram, rec + HM_DRAW);
        // The end byte stops the walk, while any other value that isn't HUD_MODEL_DRAW only skips
        // its record.
        if (draw == HUD_LIST_END) break;
        if (draw != HUD_MODEL_DRAW) continue;
        DrawHudModel(ram, cpu, rec, m, light, scale);
    }
}

// Builds one quad packet: a0 is the sprite record, a1 the blend bits to add to its texture page,
// a2 the address of three colour bytes. When the packet buffer is used up the quad is left out.
void DrawHudSpriteQuad(uint8_t* ram, CpuState& cpu) {
    const uint32_t rec = cpu[A0], pageBits = cpu[A1], colour = cpu[A2];
    const uint32_t p = Gfx_AllocPacket(ram, QUAD_BYTES);
    if (p == 0) return;
    const uint32_t u = Ram_Read8(ram, rec + HS_U), v = Ram_Read8(ram, rec + HS_V);
    const uint32_t tw = Ram_Read8(ram, rec + HS_TW), th = Ram_Read8(ram, rec + HS_TH);
    const int32_t x = S16(Ram_Read16(ram, rec + HS_X)), y = S16(Ram_Read16(ram, rec + HS_Y));
    const int32_t w = S16(Ram_Read16(ram, rec + HS_W)), h = S16(Ram_Read16(ram, rec + HS_H));
    // The OR can only set bits, so the record's page word has to leave the blend bits clear for
    // the caller's choice to hold.
    const uint32_t clut = Ram_Read16(ram, rec + HS_CLUT), page = (Ram_Read16(ram, rec + HS_PAGE) | pageBits) & 0xFFFF;
    // The length must be in the tag before Gfx_LinkPacket runs, which keeps that byte and fills in
    // the rest.
    Ram_Write32(ram, p, QUAD_WORDS << 24);
    Ram_Write32(ram, p + 4,
                Ram_Read8(ram, colour) | (Ram_Read8(ram, colour + 1) << 8) | (Ram_Read8(ram, colour + 2) << 16) |
                    (uint32_t(CODE_SPRITE_QUAD) << 24));
    // The corners go top left, top right, bottom left, bottom right. The GPU splits a quad into
    // corners 1-2-3 and 2-3-4, so listing them around the edge would fold it.
    Ram_Write32(ram, p + 8, XY(x, y));
    Ram_Write32(ram, p + 12, UV(u, v, clut));
    Ram_Write32(ram, p + 16, XY(x + w, y));
    Ram_Write32(ram, p + 20, UV(u + tw, v, page));
    Ram_Write32(ram, p + 24, XY(x, y + h));
    Ram_Write32(ram, p + 28, UV(u, v + th, 0));
    Ram_Write32(ram, p + 32, XY(x + w, y + h));
    Ram_Write32(ram, p + 36, UV(u + tw, v + th, 0));
    Gfx_LinkPacket(ram, p, HUD_SPRITE_OT_INDEX);
}

void DrawHudSprites(uint8_t* ram, CpuState& cpu) {
    Core_StackFrame frame(cpu, 4);
    const uint32_t colour = frame.Base();
    const uint8_t level = Ram_Read8(ram, HUD_SPRITE_LEVEL);
    // The same level in all three channels dims the texture without tinting it; the GPU shows
    // texture colours unchanged at 128.
    for (uint32_t k = 0; k < 3; ++k) Ram_Write8(ram, colour + k, level);
    // The list ends at its end byte; the walk stops there in any case, at
    // the last record the list has room for.
    for (uint32_t i = 0; i < HUD_SPRITE_COUNT; ++i) {
        const uint32_t rec = HudSpriteAddr(i);
        const uint8_t on = Ram_Read8(ram, rec + HS_ON);
        if (on == HUD_LIST_END) break;
        if (on == 0) continue;
        // Both quads go into the same ordering table entry, where the later packet is drawn first.
        // So the subtracting quad darkens the picture before the adding quad puts the sprite's
        // colours on top; swapping the calls would swap that.
        Core_Call(ram, cpu, DrawHudSpriteQuad, {rec, HUD_PAGE_ADD, colour});
        Core_Call(ram, cpu, DrawHudSpriteQuad, {rec, HUD_PAGE_SUBTRACT, colour});
    }
}

void ShowMouseNotice(uint8_t* ram, CpuState& cpu) {
    // 1. F1 (which has toggled the capture already) starts a notice once
    // per press.
    const bool f1 = ZerI_Pad_MouseCaptureKeyDown();
    if (f1 && !g_f1Seen) {
        g_f1Seen = true;
        StartMouseNotice();
    } else if (!f1) {
        g_f1Seen = false;
    }

    // 2. Any active notice borrows the sprite records and their level.
    if (NoticeState.active && NoticeState.state > 0) {
        // The records may hold a game message in mid-display, so they are saved whole and put back
        // after the notice is drawn.
        uint8_t saved[HUD_SPRITE_COUNT * HUD_SPRITE_SIZE];
        Ram_CopyOut(ram, HUD_SPRITES, saved, sizeof(saved));
        // UpdateHudMessages keeps the progress of its fade in this byte, so a notice that left its
        // alpha here would make a message jump in brightness.
        const uint8_t level = Ram_Read8(ram, HUD_SPRITE_LEVEL);
        StepNotice();
        // The step has already run, so a new notice is first drawn at level 20.
        Ram_Write8(ram, HUD_SPRITE_LEVEL, uint8_t(NoticeState.alpha));
        // These quads are linked before the game's own sprites and share their table entry, so the
        // notice is drawn after them and lies on top.
        DrawNoticeGlyphs(ram, cpu);
        Ram_CopyIn(ram, HUD_SPRITES, saved, sizeof(saved));
        Ram_Write8(ram, HUD_SPRITE_LEVEL, level);
    }

    // 3. The game's own sprites.
    DrawHudSprites(ram, cpu);
}

// Chooses the sprite's texture row: a1 times HUD_GLYPH_ROW goes into the V byte of the record at
// address a0. The brightness itself is HUD_SPRITE_LEVEL, which this leaves alone.
void SetHudSpriteBrightness(uint8_t* ram, CpuState& cpu) {
    Ram_Write8(ram, cpu[A0] + HS_V, uint8_t(cpu[A1] * HUD_GLYPH_ROW));
}

void PostHudMessage(uint8_t* ram, CpuState& cpu) {
    const uint32_t id = cpu[A0];
    if (S32(id) >= HUD_MESSAGE_ID_LIMIT) return;
    // The mask wraps the index only while HUD_MESSAGE_SLOTS is a power of two; the same holds for
    // each index step in UpdateHudMessages.
    const uint32_t w = Ram_Read8(ram, HUD_MESSAGE_WRITE) & (HUD_MESSAGE_SLOTS - 1);
    // A full queue drops the message.
    if (Ram_Read8(ram, HUD_MESSAGE_IDS + w) != HUD_MESSAGE_NONE) return;
    Ram_Write8(ram, HUD_MESSAGE_IDS + w, uint8_t(id));
    // The value sits in a table parallel to the ids. Other messages leave their place there
    // unwritten, so it is meaningful only for HUD_MESSAGE_AMOUNT.
    if (id == HUD_MESSAGE_AMOUNT) Ram_Write16(ram, HUD_MESSAGE_VALUES + 2 * w, uint16_t(cpu[A1]));
    Ram_Write8(ram, HUD_MESSAGE_WRITE, uint8_t((w + 1) & (HUD_MESSAGE_SLOTS - 1)));
}

void UpdateHudMessages(uint8_t* ram, CpuState& cpu) {
    const uint32_t read = Ram_Read8(ram, HUD_MESSAGE_READ) & (HUD_MESSAGE_SLOTS - 1);
    // The message on display stays in its slot until its fade out ends, and PostHudMessage doesn't
    // overwrite a taken slot, so this is the same id through all the states.
    const uint32_t id = Ram_Read8(ram, HUD_MESSAGE_IDS + read);
    switch (Ram_Read8(ram, HUD_MESSAGE_STATE)) {
        case HUD_MSG_IDLE: {
            if (id == HUD_MESSAGE_NONE) return;
            Ram_Write8(ram, HUD_MESSAGE_STATE, HUD_MSG_FADE_IN);
            Ram_Write8(ram, HUD_MESSAGE_HOLD, HUD_MESSAGE_HOLD_FRAMES);
            Ram_Write8(ram, HUD_SPRITE_LEVEL, 0);
            if (id == HUD_MESSAGE_AMOUNT) {
                // An amount uses sprite 1 for its fixed picture and 2 to 5 for the digits; a plain
                // message uses sprite 0 alone. Each branch switches off what the other may have
                // left on.
                SpriteOff(ram, 0);
                SpriteOn(ram, 1);
                Ram_Write8(ram, HudSpriteAddr(1) + HS_U, 128);
                Ram_Write8(ram, HudSpriteAddr(1) + HS_V, 42);
                // The amount's glyphs, right-aligned behind blanks.
                Core_StackFrame frame(cpu, 8);
                const uint32_t glyphs = frame.Base();
                Core_Call(ram, cpu, FormatNumberGlyphs,
                          {Ram_Read16(ram, HUD_MESSAGE_VALUES + 2 * read), 4, 0, 0, glyphs});
                // The glyph buffer is read backwards: sprite 2 takes byte 3 and sprite 5 takes
                // byte 0.
                for (uint32_t i = 0; i < 4; ++i) {
                    SpriteOn(ram, 2 + i);
                    Ram_Write8(ram, HudSpriteAddr(2 + i) + HS_V,
                               uint8_t(Ram_Read8(ram, glyphs + 3 - i) * HUD_GLYPH_ROW));
                }
            } else {
                SpriteOn(ram, 0);
                // Message pictures stand in two columns 128 texels apart. Id HUD_MESSAGE_ROWS + 1
                // gives U 128 and the second row; a third column would wrap to U 0 in the byte.
                Ram_Write8(ram, HudSpriteAddr(0) + HS_U, uint8_t((id / HUD_MESSAGE_ROWS) << 7));
                Ram_Write8(ram, HudSpriteAddr(0) + HS_V, uint8_t((id % HUD_MESSAGE_ROWS) * HUD_MESSAGE_HEIGHT));
                for (uint32_t i = 1; i <= 5; ++i) SpriteOff(ram, i);
            }
            return;
        }
        case HUD_MSG_FADE_IN: {
            const uint32_t level = Ram_Read8(ram, HUD_SPRITE_LEVEL) + HUD_MESSAGE_LEVEL_STEP;
            Ram_Write8(ram, HUD_SPRITE_LEVEL, uint8_t(level));
            // The test uses the full sum, not the stored byte. The level isn't clamped, so the
            // hold keeps whatever value the last step reached.
            if (level >= HUD_MESSAGE_LEVEL_FULL) Ram_Write8(ram, HUD_MESSAGE_STATE, HUD_MSG_HOLD);
            return;
        }
        case HUD_MSG_HOLD: {
            // Counts down before testing, so a hold of 3 lasts three calls: 2, 1, 0.
            const uint8_t hold = uint8_t(Ram_Read8(ram, HUD_MESSAGE_HOLD) - 1);
            Ram_Write8(ram, HUD_MESSAGE_HOLD, hold);
            if (hold == 0) Ram_Write8(ram, HUD_MESSAGE_STATE, HUD_MSG_FADE_OUT);
            return;
        }
        case HUD_MSG_FADE_OUT: {
            // Signed, so that a level smaller than the step comes out negative and ends the fade
            // instead of wrapping to a bright value.
            const int32_t level = int32_t(Ram_Read8(ram, HUD_SPRITE_LEVEL)) - int32_t(HUD_MESSAGE_LEVEL_STEP);
            if (level > 0) {
                Ram_Write8(ram, HUD_SPRITE_LEVEL, uint8_t(level));
                return;
            }
            Ram_Write8(ram, HUD_SPRITE_LEVEL, 0);
            for (uint32_t i = 0; i <= 5; ++i) SpriteOff(ram, i);
            // The entry shown is freed, and with it the repeats of the same
            // message that wait right behind it (an amount is shown each
            // time).
            uint32_t r = read;
            // With ids 4, 4, 7 from the read slot on, the first two slots are freed and the walk
            // stops at the 7. If the whole queue holds one message, it stops on coming back to the
            // first slot, which is already free.
            for (uint32_t n = 0; n < HUD_MESSAGE_SLOTS; ++n) {
                Ram_Write8(ram, HUD_MESSAGE_IDS + r, HUD_MESSAGE_NONE);
                r = (r + 1) & (HUD_MESSAGE_SLOTS - 1);
                if (Ram_Read8(ram, HUD_MESSAGE_IDS + r) != id || id == HUD_MESSAGE_AMOUNT) break;
            }
            // After the last message this lands on the slot PostHudMessage fills next, so the two
            // indexes stay in step. The next message, if there is one, starts on the following
            // call.
            Ram_Write8(ram, HUD_MESSAGE_READ, uint8_t(r));
            Ram_Write8(ram, HUD_MESSAGE_STATE, HUD_MSG_IDLE);
            return;
        }
        default:
            return;
    }
}

DM_ROUTINES(DM_ROUTINE(0x80033AE8, DrawHudModels), DM_ROUTINE(0x80035ADC, DrawHudSpriteQuad),
            DM_ROUTINE(0x80035C30, ShowMouseNotice), DM_ROUTINE(0x80035CC4, PostHudMessage),
            DM_ROUTINE(0x80035D64, SetHudSpriteBrightness), DM_ROUTINE(0x80035D74, UpdateHudMessages));
