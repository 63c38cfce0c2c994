// The head-up display. Two layers, both drawn by the scene pass every frame:
// small lit 3D models in view space (a compass that turns with the camera
// like a damped spring, HP and MP as three digit models each, two gauge bars
// and the frame pieces round them), and seven 2D sprites that show one game
// message at a time (a picture by message id, id 21 with a four-digit
// amount) with a fade in, a hold and a fade out, messages waiting in an
// eight-entry queue. The platform's on-screen notices borrow the sprites for
// their glyphs.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

// HudSprite: seven records of 18 bytes in the executable's data, then the
// end byte 255.
constexpr uint32_t HUD_SPRITES = 0x8006E238;
constexpr uint32_t HUD_SPRITE_SIZE = 18;
constexpr uint32_t HUD_SPRITE_COUNT = 7;
constexpr uint32_t HUD_SPRITE_END = HUD_SPRITES + HUD_SPRITE_SIZE * HUD_SPRITE_COUNT;  // 0x8006E2B6
constexpr uint32_t HS_ON = 0;     // u8: 0 off, 255 ends the list, else on
constexpr uint32_t HS_U = 1, HS_V = 2, HS_TW = 3, HS_TH = 4;  // u8 texture window
constexpr uint32_t HS_SPARE = 5;  // u8, not read by the drawer
constexpr uint32_t HS_X = 6, HS_Y = 8, HS_W = 10, HS_H = 12;  // s16 screen rectangle
constexpr uint32_t HS_CLUT = 14, HS_PAGE = 16;                // u16
constexpr uint8_t HUD_LIST_END = 255;
inline constexpr uint32_t HudSpriteAddr(uint32_t i) { return HUD_SPRITES + HUD_SPRITE_SIZE * i; }
// The two semi-transparency modes OR-ed into a sprite's page word: each
// sprite first darkens the background by its texture, then adds it.
constexpr uint32_t HUD_PAGE_ADD = 32, HUD_PAGE_SUBTRACT = 64;
constexpr uint32_t HUD_SPRITE_OT_INDEX = 1;

// HudMessageQueue.
constexpr uint32_t HUD_MESSAGE_IDS = 0x80194DDC;     // 8 x u8, 255 empty
constexpr uint32_t HUD_MESSAGE_VALUES = 0x80194DE4;  // 8 x u16 (kept for id 21 only)
constexpr uint32_t HUD_MESSAGE_READ = 0x80194DF4;    // u8 0-7
constexpr uint32_t HUD_MESSAGE_WRITE = 0x80194DF5;   // u8 0-7
constexpr uint32_t HUD_MESSAGE_STATE = 0x80194DF6;   // u8, a HudMessageState
constexpr uint32_t HUD_MESSAGE_HOLD = 0x80194DF7;    // u8 frames left in the hold
constexpr uint32_t HUD_SPRITE_LEVEL = 0x80194DF8;    // u8 grey level of every sprite, 0-100
constexpr uint32_t HUD_MESSAGE_SLOTS = 8;
constexpr uint8_t HUD_MESSAGE_NONE = 255;
enum HudMessageState : uint8_t { HUD_MSG_IDLE = 0, HUD_MSG_FADE_IN = 1, HUD_MSG_HOLD = 2, HUD_MSG_FADE_OUT = 3 };
// The message that shows an amount; ids from HUD_MESSAGE_ID_LIMIT up are not
// messages.
constexpr uint32_t HUD_MESSAGE_AMOUNT = 21;
constexpr int32_t HUD_MESSAGE_ID_LIMIT = 240;
constexpr uint32_t HUD_MESSAGE_LEVEL_STEP = 20;
constexpr uint32_t HUD_MESSAGE_LEVEL_FULL = 100;
constexpr uint32_t HUD_MESSAGE_HOLD_FRAMES = 15;
// Message pictures: 128 texels wide and 14 high, 18 to a column.
constexpr uint32_t HUD_MESSAGE_ROWS = 18, HUD_MESSAGE_HEIGHT = 14;
// Glyph rows of a font texture are 15 texels high; glyph 10 is the blank.
constexpr uint32_t HUD_GLYPH_ROW = 15;
constexpr uint8_t HUD_GLYPH_BLANK = 10;

// HudModel: 36-byte records in the executable's data, walked until +0 is
// 255. Records 0 compass, 3-5 the HP digits, 6-8 the MP digits, 9 the gauge
// bar, 10 the gauge-limit bar; 1-13 share one display switch.
constexpr uint32_t HUD_MODELS = 0x8006E2B8;
constexpr uint32_t HUD_MODEL_SIZE = 36;
constexpr uint32_t HUD_MODEL_COUNT = 14;
// Records that fit before the light defaults: the walk's bound.
constexpr uint32_t HUD_MODEL_ROOM = 15;
constexpr uint32_t HM_DRAW = 0;      // u8: 1 draw, 255 end, else skip
constexpr uint32_t HM_MODEL = 1;     // u8 model number in the pack
constexpr uint32_t HM_LIGHT = 2;     // u8 light record
constexpr uint32_t HM_SLOT = 4;      // u16 model-pack slot
constexpr uint32_t HM_FRAME = 6;     // u16
constexpr uint32_t HM_SCALE = 8;     // 3 x s16, 4096 = 1.0
constexpr uint32_t HM_POSITION = 16; // 3 x s16 in view space
constexpr uint32_t HM_ANGLES = 24;   // 3 x s16
constexpr uint32_t HM_OWNER = 32;    // u32 animation-cache owner word
constexpr uint8_t HUD_MODEL_DRAW = 1;
inline constexpr uint32_t HudModelAddr(uint32_t i) { return HUD_MODELS + HUD_MODEL_SIZE * i; }
constexpr uint32_t HUD_COMPASS = 0;
constexpr uint32_t HUD_HP_DIGITS = 3, HUD_MP_DIGITS = 6;
constexpr uint32_t HUD_GAUGE_BAR = 9, HUD_LIMIT_BAR = 10;
constexpr uint32_t HUD_BAR_LENGTH = 204;  // for a full gauge
constexpr uint32_t HUD_GAUGE_FULL = 5000;

// The compass needle's velocity, kept between frames.
constexpr uint32_t COMPASS_VELOCITY = 0x80076370;  // s32

// The notice glyphs: the font's page, CLUT and 8 x 15 cells, 16 to a row;
// seven glyphs are drawn at a time, one per sprite record, 7 pixels apart.
constexpr uint32_t NOTICE_FONT_PAGE = 29;
constexpr uint32_t NOTICE_FONT_CLUT = 32612;
constexpr uint32_t NOTICE_GLYPH_W = 8, NOTICE_GLYPH_H = 15, NOTICE_GLYPH_ADVANCE = 7;
constexpr int32_t NOTICE_MOUSE_X = 100, NOTICE_MOUSE_Y = 200;

// Translated routines.
void DrawHudModels(uint8_t* ram, CpuState& cpu);
// Stands in the table entry of the sprite drawer's console address: the
// mouse notice's trigger, an active notice's fade and glyphs, then the game's
// own sprites.
void ShowMouseNotice(uint8_t* ram, CpuState& cpu);
// The sprite drawer's own body (no table entry: ShowMouseNotice is there).
void DrawHudSprites(uint8_t* ram, CpuState& cpu);
// a0 record, a1 value OR-ed into its page word, a2 address of r, g, b.
void DrawHudSpriteQuad(uint8_t* ram, CpuState& cpu);
// a0 record, a1 n: the record's v := n x 15 (glyph row n).
void SetHudSpriteBrightness(uint8_t* ram, CpuState& cpu);
// a0 id, a1 value.
void PostHudMessage(uint8_t* ram, CpuState& cpu);
void UpdateHudMessages(uint8_t* ram, CpuState& cpu);

// The scene pass's HUD values, written into the HudModel records before
// they are drawn: the two display switches, the compass, the HP and MP
// digits, the two bars.
void Hud_WriteValues(uint8_t* ram);
// The F1 edge ShowMouseNotice has seen (start-up: clear).
void Hud_ResetNoticeTrigger();
