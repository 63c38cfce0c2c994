// The player record and the inventory: one global block each in console RAM.
// Field offsets are relative to PLAYER_RECORD; the modules that own a field
// add it here, so every address of the player has one name.
#pragma once
#include <cstdint>

constexpr uint32_t PLAYER_RECORD = 0x8019B4C4;       // 89 words
constexpr uint32_t PLAYER_RECORD_SIZE = 89 * 4;
constexpr uint32_t INVENTORY = 0x8009DE70;           // one count byte per item id
constexpr uint32_t INVENTORY_ITEMS = 120;


// The player's body in the world: position words and the word after them.
constexpr uint32_t PLAYER_X = 0xD8;  // s32 at 0x8019B59C
constexpr uint32_t PLAYER_Y = 0xDC;  // s32 at 0x8019B5A0
constexpr uint32_t PLAYER_Z = 0xE0;  // s32 at 0x8019B5A4
constexpr uint32_t PLAYER_W = 0xE4;  // word at 0x8019B5A8
constexpr int32_t PLAYER_BODY_RADIUS = 800;
constexpr int32_t PLAYER_BODY_HEIGHT = 1700;

// Members the save image carries (offsets from PLAYER_RECORD; the
// position and the word after it are PLAYER_X .. PLAYER_W).
constexpr uint32_t PLAYER_EXP = 0x000;               // s32
constexpr uint32_t PLAYER_EXP_NEXT = 0x004;          // s32, experience for the next level
constexpr uint32_t PLAYER_LEVEL = 0x008;             // u8
constexpr uint32_t PLAYER_SAVED_BYTE_09 = 0x009;     // u8, carried in the save only
constexpr uint32_t PLAYER_MAX_HP = 0x012;            // u16; HP, max MP, MP follow
constexpr uint32_t PLAYER_HP = 0x014;
constexpr uint32_t PLAYER_MAX_MP = 0x016;
constexpr uint32_t PLAYER_MP = 0x018;
constexpr uint32_t PLAYER_STR_USES = 0x020;          // u16
constexpr uint32_t PLAYER_MAG_USES = 0x022;          // u16
constexpr uint32_t PLAYER_BASE_STR = 0x024;          // u16
constexpr uint32_t PLAYER_BASE_MAG = 0x026;          // u16
constexpr uint32_t PLAYER_GOLD = 0x02C;              // s32
constexpr uint32_t PLAYER_TIMERS = 0x054;            // 14 s16 status and buff timers
constexpr uint32_t PLAYER_TIMER_COUNT = 14;
constexpr uint32_t PLAYER_MAGIC_SPELL = 0x097;       // u8; quick spell and quick item follow
constexpr uint32_t PLAYER_WEAPON = 0x09B;            // u8
constexpr uint32_t PLAYER_EQUIPMENT = 0x0C0;         // 7 u8 item ids
constexpr uint32_t PLAYER_EQUIPMENT_COUNT = 7;
constexpr uint32_t PLAYER_OPTION_SOUND = 0x0C7;      // u8; music, the two HUD switches, item view, view bob follow
constexpr uint32_t PLAYER_OPTION_MUSIC = 0x0C8;
constexpr uint32_t PLAYER_OPTION_HUD_BARS = 0x0C9;
constexpr uint32_t PLAYER_OPTION_HUD_COMPASS = 0x0CA;
constexpr uint32_t PLAYER_OPTION_ITEM_VIEW = 0x0CB;
constexpr uint32_t PLAYER_OPTION_VIEW_BOB = 0x0CC;
constexpr uint32_t PLAYER_LANGUAGE = 0x0D6;          // s16, 0-2
constexpr uint32_t PLAYER_VIEW_ANGLES = 0x0F8;       // 3 s16 pitch, yaw, roll and a spare halfword
constexpr uint32_t PLAYER_LAYER_OFFSET = 0x128;      // s16, 0 lower layer, 5 upper

// Members the life cycle and map loading touch.
constexpr uint32_t PLAYER_ALL_AI = 0x00A;        // u8: the all-AI flag, cleared every frame
constexpr uint32_t PLAYER_STARTUP_WORD = 0x084;  // u32 0x8019B548, set at start-up
constexpr uint32_t PLAYER_OPTION_COUNT = 6;      // option bytes 0xC7..0xCC, all set at start-up
constexpr uint32_t PLAYER_LANGUAGE_COUNT = 3;
// The first-person weapon as the weapon drawer reads it.
constexpr uint32_t PLAYER_WEAPON_RECORD_PTR = 0x080;  // u32 console address of the WeaponRecord in use
constexpr uint32_t PLAYER_WEAPON_ANIM_OWNER = 0x088;  // the weapon model's animation-cache owner word
constexpr uint32_t PLAYER_SWING_FRAME = 0x090;        // s16, -1 no swing: no weapon drawn
constexpr uint32_t PLAYER_SWING_KIND = 0x09A;         // u8, the weapon pack's animation
constexpr int16_t PLAYER_NO_SWING = -1;
// WeaponRecord members the weapon drawer reads.
constexpr uint32_t WEAPON_VIEW_OFFSET = 52;  // 3 s16: the model's place in view space
constexpr uint32_t WEAPON_VIEW_ANGLES = 60;  // 3 s16
