// Talk scripts: a character of the enemy table whose type's first action is
// a talk script is talked to with the action button. The script, kept in the
// map's enemy type data, holds where the last talk stopped, so a character
// goes on with its story from talk to talk; it shows message pages, tests and
// sets story flags, calls the map code, and its end code opens a shop or a
// service when the talk is over.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"
#include "game/core/progress.h"
#include "game/objects/enemy.h"
#include "game/player/player_record.h"

// TalkScript: the first EnemyAction of the character's type.
enum : uint32_t {
    TALK_ID = 0,               // u8 ENEMY_ACTION_ID_TALK
    TALK_ANIMATION = 1,        // u8 talk animation, 255 none
    TALK_STEP = 8,             // u16 frame step of the talk animation
    TALK_FIRST_PAGE = 12,      // u16 message byte b shows still image (3, first page + b)
    TALK_CLOSE_STEP = 14,      // u16 frame step of the closing animation
    TALK_POSITION = ENEMY_ACTION_TALK_STEP,  // u8 offset from TALK_BODY of the next byte, 0 not started
    TALK_CLOSE_ANIMATION = 17, // u8, 255 none
    TALK_END_CODE = 18,        // u8: high nibble the screen opened after every talk
    TALK_REPEAT = ENEMY_ACTION_TALK_FLAG,    // u8, 1 after an end-of-part marker was passed
    TALK_BODY = 20,            // the resume header, then the body
};
constexpr uint8_t TALK_NO_ANIMATION = 255;

// Script bytes. Below TALK_END_OF_PART a byte is a message page.
enum : uint8_t {
    TALK_END_OF_PART = 0xF0,   // n: repeat flag 1, back n bytes
    TALK_RESUME_ENTRY = 0xF1,  // f v k in the header; a page in the body
    TALK_LABEL = 0xF2,         // k
    TALK_NO_PAGE = 0xF3,
    TALK_MAP_COMMAND = 0xF4,   // n: the map's OnTalkCommand hook
    TALK_PAGES = 0xF5,         // n: the talk goes on through n - 1 more talk-ending bytes
    TALK_REMEMBER = 0xF6,      // this character becomes the last one talked to
    TALK_SET_FLAG = 0xF7,      // f v
    TALK_BACK = 0xF8,          // n
    TALK_IF_FLAG = 0xF9,       // f v k
    TALK_HEADER_END = 0xFE,
    TALK_SCRIPT_END = 0xFF,
};

// End codes by their high nibble.
enum : uint8_t {
    TALK_OPENS_SHOP = 0x0,          // ShopMenu(low nibble)
    TALK_OPENS_SERVICE = 0x1,       // BuyOnlyShopMenu
    TALK_OPENS_EXCHANGE = 0x2,      // ItemExchangeScreen
    TALK_OPENS_ITEM_CHOICE = 0x3,   // ChooseItemForNpc, then the chosen item's picture
};

// EventFlags byte 63: the model number of the last character talked to.
constexpr uint32_t LAST_TALKER = EVENT_FLAGS + 63;
// EventFlags byte 28 := 1 when a talk's end screen took away an item 83.
constexpr uint32_t TALK_ITEM_83_GIVEN = EVENT_FLAGS + 28;
constexpr uint32_t TALK_WATCHED_ITEM = 83;
// Pages of the talks: still-screen group 3; chosen items' pictures: group 6
// from 360 + item.
constexpr uint32_t STILL_GROUP_TALK = 3;
constexpr uint32_t TALK_ITEM_PICTURE_FIRST = 360;

// The script's body can only be addressed up to 255 bytes past TALK_BODY (the
// position is a byte); every scan and move of the interpreter stays in that
// window and inside the enemy type data, where map loading puts the scripts.
constexpr uint32_t TALK_WINDOW = 256;
// Commands interpreted in one talk before it is ended: far above any script
// that ends its talks (at most 255 pages a talk through TALK_PAGES, with a
// few commands between them), so only a script that loops without ending a
// talk (a back move of 0, an end-of-part marker to itself) reaches it.
constexpr uint32_t TALK_STEP_BUDGET = 4096;

// ---- Routines (HostFunction) -----------------------------------------------
// a0 EnemySlot address, a1 animation, a2 start frame, a3 end frame, sp+16
// frame step (u16).
void PlayNpcAnimation(uint8_t* ram, CpuState& cpu);
// a0 TalkScript address, a1 label; v0 the position just past the label (a
// byte), or the script's position when there is none.
void FindTalkLabel(uint8_t* ram, CpuState& cpu);
// a0 EnemySlot address; v0 the console address of the next byte to
// interpret, 0 when its script is none or its resume header is broken.
void FindTalkResume(uint8_t* ram, CpuState& cpu);
// a0 EnemySlot address.
void InteractWithObj(uint8_t* ram, CpuState& cpu);

// ---- Host helpers ------------------------------------------------------------
// What a talk draws while it holds the game loop: its pages (ShowStillScreen
// with group and index) and the game frames of the talk animations and the
// chosen item's picture (RenderGameFrame). The game's is
// TALK_DISPLAY_GAME; tests and the fuzz target give their own, to follow a
// talk without the screens' waits for the player.
struct TalkDisplay {
    void (*showStill)(uint8_t* ram, CpuState& cpu, uint32_t group, uint32_t index, void* context);
    void (*renderFrame)(uint8_t* ram, CpuState& cpu, void* context);
    void* context;
};
extern const TalkDisplay TALK_DISPLAY_GAME;
// InteractWithObj's and PlayNpcAnimation's work with a display.
void Talk_Interact(uint8_t* ram, CpuState& cpu, uint32_t slot, const TalkDisplay& display);
void Talk_PlayAnimation(uint8_t* ram, CpuState& cpu, uint32_t slot, uint32_t animation, uint32_t start, uint32_t end,
                        uint32_t step, const TalkDisplay& display);

// The TalkScript of the character in an EnemySlot, 0 when it
// does not talk (no such type, no first action, another action, or a record
// whose head and first body byte do not lie inside the enemy type data).
uint32_t Talk_ScriptOf(const uint8_t* ram, uint32_t slot);
