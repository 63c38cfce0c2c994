#include "game/player/talk_script.h"

#include <algorithm>

#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/routine_list.h"
#include "game/core/map_load.h"
#include "game/menus/item_exchange.h"
#include "game/menus/shop_menu.h"
#include "game/player/action_button.h"
#include "game/player/action_buttons.h"
#include "game/player/controller.h"
#include "game/render/scene_pass.h"
#include "game/render/still_screen.h"

namespace {

constexpr uint32_t INTERACT_WITH_OBJ_ADDRESS = 0x80048C30;
constexpr uint32_t ENEMY_TYPE_DATA_END = ENEMY_TYPE_DATA + ENEMY_TYPE_DATA_SIZE;

// The part of a script the interpreter may read: body offsets 0..last.
struct Script {
    uint32_t a = 0;     // TalkScript address
    uint32_t last = 0;  // highest body offset inside the window and the type data
};

Script Window(uint32_t a) {
    Script s;
    s.a = a;
    s.last = std::min<uint32_t>(TALK_WINDOW, ENEMY_TYPE_DATA_END - (a + TALK_BODY)) - 1;
    return s;
}

// The byte at body offset off; past the window every byte reads as the end
// of the script.
uint8_t At(const uint8_t* ram, const Script& s, uint32_t off) {
    return off <= s.last ? Ram_Read8(ram, s.a + TALK_BODY + off) : uint8_t(TALK_SCRIPT_END);
}
// The len bytes of a command at off lie in the window.
bool Fits(const Script& s, uint32_t off, uint32_t len) { return off + len - 1 <= s.last; }
// ... and so does the byte after it, where the position moves on to.
bool Room(const Script& s, uint32_t off, uint32_t len) { return off + len <= s.last; }

// Bytes of a body command with its operands.
uint32_t CommandLength(uint8_t b) {
    switch (b) {
        case TALK_END_OF_PART: case TALK_LABEL: case TALK_MAP_COMMAND: case TALK_PAGES: case TALK_BACK: return 2;
        case TALK_SET_FLAG: return 3;
        case TALK_IF_FLAG: return 4;
        default: return 1;
    }
}

uint8_t Position(const uint8_t* ram, uint32_t a) { return Ram_Read8(ram, a + TALK_POSITION); }
void SetPosition(uint8_t* ram, uint32_t a, uint32_t off) { Ram_Write8(ram, a + TALK_POSITION, uint8_t(off)); }
uint8_t Flag(const uint8_t* ram, uint8_t f) { return Ram_Read8(ram, EVENT_FLAGS + f); }
uint8_t Model(const uint8_t* ram, uint32_t slot) { return Ram_Read8(ram, slot + ENEMY_MODEL); }

// FindTalkLabel's scan, bounded by the window: the offset just past 0xF2 k,
// or the script's position when the label is not there.
uint8_t LabelOffset(const uint8_t* ram, const Script& s, uint8_t k) {
    for (uint32_t off = 0; off <= s.last;) {
        const uint8_t b = At(ram, s, off);
        if (b == TALK_SCRIPT_END) break;
        if (b == TALK_LABEL) {
            // A label whose result would not fit the position byte is no label.
            if (off + 2 > s.last) break;
            if (At(ram, s, off + 1) == k) return uint8_t(off + 2);
            off += 2;
        } else {
            off += 1;
        }
    }
    return Position(ram, s.a);
}

// FindTalkResume on a known script; 0 when the header is broken (a byte that
// is neither an entry nor its end, or a header running out of the window).
uint32_t Resume(uint8_t* ram, const Script& s, uint32_t slot) {
    const uint32_t a = s.a;
    for (uint32_t off = 0; off <= s.last;) {
        const uint8_t b = At(ram, s, off);
        if (b == TALK_HEADER_END) {
            if (Position(ram, a) == 0) {
                if (off + 1 > s.last) return 0;  // no body after the header
                SetPosition(ram, a, off + 1);
            }
            return a + TALK_BODY + Position(ram, a);
        }
        if (b != TALK_RESUME_ENTRY || !Fits(s, off, 4)) return 0;
        if (Flag(ram, At(ram, s, off + 1)) == At(ram, s, off + 2)) {
            const uint8_t l = LabelOffset(ram, s, At(ram, s, off + 3));
            if (Position(ram, a) < l) SetPosition(ram, a, l);
            Ram_Write8(ram, LAST_TALKER, Model(ram, slot));
            Ram_Write8(ram, a + TALK_REPEAT, 0);
            return a + TALK_BODY + Position(ram, a);
        }
        off += 4;
    }
    return 0;
}

void GameStill(uint8_t* ram, CpuState& cpu, uint32_t group, uint32_t index, void*) {
    Core_Call(ram, cpu, ShowStillScreen, {group, index & 0xFFFF});
}
void GameFrame(uint8_t* ram, CpuState& cpu, void*) {
    Core_Call(ram, cpu, RenderGameFrame, {0, 0});
}

// The screen the end code names, with the watch on item 83.
void EndCodeAction(uint8_t* ram, CpuState& cpu, uint8_t code, const TalkDisplay& display) {
    const uint8_t watched = Ram_Read8(ram, INVENTORY + TALK_WATCHED_ITEM);
    switch (code >> 4) {
        case TALK_OPENS_SHOP:
            Core_Call(ram, cpu, RenderFrameWithHud);
            Core_Call(ram, cpu, ShopMenu, {uint32_t(code & 0xF)});
            break;
        case TALK_OPENS_SERVICE:
            Core_Call(ram, cpu, RenderFrameWithHud);
            Core_Call(ram, cpu, BuyOnlyShopMenu);
            break;
        case TALK_OPENS_EXCHANGE:
            Core_Call(ram, cpu, RenderFrameWithHud);
            Core_Call(ram, cpu, ItemExchangeScreen);
            break;
        case TALK_OPENS_ITEM_CHOICE: {
            Core_Call(ram, cpu, RenderFrameWithHud);
            const int32_t r = S32(Core_Call(ram, cpu, ChooseItemForNpc));
            if (r != -1) {
                display.renderFrame(ram, cpu, display.context);
                display.showStill(ram, cpu, STILL_GROUP_PICTURES, (uint32_t(r) + TALK_ITEM_PICTURE_FIRST) & 0xFFFF,
                                  display.context);
            }
            break;
        }
        default: break;
    }
    if (Ram_Read8(ram, INVENTORY + TALK_WATCHED_ITEM) < watched) Ram_Write8(ram, TALK_ITEM_83_GIVEN, 1);
}

}  // namespace

const TalkDisplay TALK_DISPLAY_GAME = {GameStill, GameFrame, nullptr};

uint32_t Talk_ScriptOf(const uint8_t* ram, uint32_t slot) {
    const uint32_t type = Ram_Read8(ram, slot + ENEMY_TYPE);
    if (type >= ENEMY_TYPE_COUNT) return 0;
    const uint32_t a = Ram_Read32(ram, EnemyTypeAddr(type) + ENEMY_TYPE_FIRST_ACTION);
    // Scripts are loaded with the map's type data; the interpreter writes the
    // position and the repeat flag into the record, so one anywhere else is
    // not taken.
    if (a < ENEMY_TYPE_DATA || a >= ENEMY_TYPE_DATA_END - TALK_BODY) return 0;
    if (Ram_Read8(ram, a + TALK_ID) != ENEMY_ACTION_ID_TALK) return 0;
    return a;
}

void PlayNpcAnimation(uint8_t* ram, CpuState& cpu) {
    Talk_PlayAnimation(ram, cpu, cpu[A0], cpu[A1], cpu[A2], cpu[A3], Core_StackArg(ram, cpu, 0), TALK_DISPLAY_GAME);
}

void Talk_PlayAnimation(uint8_t* ram, CpuState& cpu, uint32_t e, uint32_t animation, uint32_t start, uint32_t end,
                        uint32_t step, const TalkDisplay& display) {
    step &= 0xFFFF;
    // A step of 1 rounds to 0: the frame could never move toward the end, so
    // it is no animation at all, like a step of 0.
    const uint32_t s = step & ~1u, h = s / 2;
    if (s == 0) return;
    Ram_Write8(ram, e + ENEMY_ANIMATION, uint8_t(animation));
    uint32_t frame = start;
    Ram_Write16(ram, e + ENEMY_FRAME, uint16_t(frame));
    const uint32_t target = (end - h) & 0xFFF;
    // Each step moves by s and the stop window is s + 1 wide, so the loop
    // ends within 4096 / s steps.
    for (;;) {
        const uint32_t d = (Ram_Read16(ram, e + ENEMY_FRAME) - target) & 0xFFF;
        if (!(d > h && d < 4096 - h)) break;
        frame = (Ram_Read16(ram, e + ENEMY_FRAME) + s) & 0xFFF;
        Ram_Write16(ram, e + ENEMY_FRAME, uint16_t(frame));
        display.renderFrame(ram, cpu, display.context);
    }
    Ram_Write16(ram, e + ENEMY_FRAME, uint16_t(target));
    display.renderFrame(ram, cpu, display.context);
}

void FindTalkLabel(uint8_t* ram, CpuState& cpu) {
    const uint32_t a = cpu[A0];
    const uint8_t k = uint8_t(cpu[A1]);
    if (a < ENEMY_TYPE_DATA || a >= ENEMY_TYPE_DATA_END - TALK_BODY) {
        cpu[V0] = 0;
        return;
    }
    cpu[V0] = LabelOffset(ram, Window(a), k);
}

void FindTalkResume(uint8_t* ram, CpuState& cpu) {
    const uint32_t slot = cpu[A0];
    const uint32_t a = Talk_ScriptOf(ram, slot);
    cpu[V0] = a == 0 ? 0 : Resume(ram, Window(a), slot);
}

void InteractWithObj(uint8_t* ram, CpuState& cpu) { Talk_Interact(ram, cpu, cpu[A0], TALK_DISPLAY_GAME); }

void Talk_Interact(uint8_t* ram, CpuState& cpu, uint32_t e, const TalkDisplay& display) {
    // 1. Only characters whose first action is a talk script talk.
    const uint32_t a = Talk_ScriptOf(ram, e);
    if (a == 0) return;
    const Script s = Window(a);

    // 2. A script not yet started makes this character the last one.
    if (Position(ram, a) == 0) Ram_Write8(ram, LAST_TALKER, Model(ram, e));

    // 3. Where this talk starts.
    const uint32_t p = Resume(ram, s, e);
    if (p == 0) return;  // a broken resume header: the character says nothing
    uint32_t off = p - (a + TALK_BODY);

    // 4. After a talk with another character, a part that was passed once is
    // not repeated: the talk goes on past the next end-of-part pair. Without
    // one in the window there is nothing to skip.
    if (Ram_Read8(ram, LAST_TALKER) != Model(ram, e) && Ram_Read8(ram, a + TALK_REPEAT) == 1) {
        uint32_t at = off;
        while (at <= s.last && At(ram, s, at) != TALK_END_OF_PART) ++at;
        if (at + 2 <= s.last) {
            off = at + 2;
            SetPosition(ram, a, off);
        }
        Ram_Write8(ram, a + TALK_REPEAT, 0);
    }

    // 5. Interpret until a talk-ending byte ends the talk.
    uint32_t c = 0;
    bool animated = false;
    uint8_t savedAnimation = 0;
    auto moveTo = [&](uint32_t to) {
        off = to;
        SetPosition(ram, a, off);
    };
    // The talk-ending step: past the command (len bytes), then on while the
    // page counter lasts.
    auto talkEnding = [&](uint32_t len) {
        moveTo(off + len);
        if (c != 0) {
            c -= 1;
            return true;
        }
        return false;
    };
    for (uint32_t steps = 0; steps < TALK_STEP_BUDGET; ++steps) {
        const uint8_t b = At(ram, s, off);
        if (b == TALK_SCRIPT_END) break;  // the position stays on it
        // A command cut off by the end of the window, or one after which the
        // position could not move on inside it, is the end of the script.
        const bool back = b == TALK_END_OF_PART || b == TALK_BACK;
        if (back ? !Fits(s, off, 2) : !Room(s, off, CommandLength(b))) break;
        bool goOn = true;
        switch (b) {
            case TALK_END_OF_PART:
            case TALK_BACK: {
                if (b == TALK_END_OF_PART) Ram_Write8(ram, a + TALK_REPEAT, 1);
                const uint32_t n = At(ram, s, off + 1);
                if (n > off) {  // back out of the script
                    goOn = false;
                    break;
                }
                moveTo(off - n);
                break;
            }
            case TALK_LABEL: moveTo(off + 2); break;
            case TALK_NO_PAGE: goOn = talkEnding(1); break;
            case TALK_MAP_COMMAND: {
                const uint32_t ra = cpu[RA];
                cpu[RA] = INTERACT_WITH_OBJ_ADDRESS;
                Core_CallAddressWith(ram, cpu, Map_HookAddress(ram, MAP_HOOK_ON_TALK_COMMAND),
                                     {e, At(ram, s, off + 1)});
                cpu[RA] = ra;
                goOn = talkEnding(2);
                break;
            }
            case TALK_PAGES:
                c = At(ram, s, off + 1);
                goOn = talkEnding(2);
                break;
            case TALK_REMEMBER:
                Ram_Write8(ram, LAST_TALKER, Model(ram, e));
                Ram_Write8(ram, a + TALK_REPEAT, 0);
                moveTo(off + 1);
                break;
            case TALK_SET_FLAG:
                Ram_Write8(ram, EVENT_FLAGS + At(ram, s, off + 1), At(ram, s, off + 2));
                goOn = talkEnding(3);
                break;
            case TALK_IF_FLAG:
                if (Flag(ram, At(ram, s, off + 1)) == At(ram, s, off + 2))
                    moveTo(LabelOffset(ram, s, At(ram, s, off + 3)));
                else
                    moveTo(off + 4);
                break;
            default: {  // a message page: below 0xF0, 0xF1 and 0xFA-0xFE
                const uint8_t talkAnimation = Ram_Read8(ram, a + TALK_ANIMATION);
                if (!animated && talkAnimation != TALK_NO_ANIMATION) {
                    animated = true;
                    savedAnimation = Ram_Read8(ram, e + ENEMY_ANIMATION);
                    // The run the character was in finishes first.
                    if (Ram_Read16(ram, e + ENEMY_FRAME) != 0)
                        Talk_PlayAnimation(ram, cpu, e, savedAnimation, Ram_Read16(ram, e + ENEMY_FRAME), 0,
                                           Ram_Read16(ram, e + ENEMY_FRAME_STEP), display);
                    Talk_PlayAnimation(ram, cpu, e, talkAnimation, 0, 4095, Ram_Read16(ram, a + TALK_STEP), display);
                }
                display.showStill(ram, cpu, STILL_GROUP_TALK, (Ram_Read16(ram, a + TALK_FIRST_PAGE) + b) & 0xFFFF,
                                  display.context);
                goOn = talkEnding(1);
                break;
            }
        }
        if (!goOn) break;
    }

    // 6. The end of the talk.
    EndCodeAction(ram, cpu, Ram_Read8(ram, a + TALK_END_CODE), display);
    Ram_Write8(ram, LAST_TALKER, Model(ram, e));
    const uint8_t closing = Ram_Read8(ram, a + TALK_CLOSE_ANIMATION);
    if (animated && closing != TALK_NO_ANIMATION) {
        Talk_PlayAnimation(ram, cpu, e, closing, 0, 4095, Ram_Read16(ram, a + TALK_CLOSE_STEP), display);
        Ram_Write8(ram, e + ENEMY_ANIMATION, savedAnimation);
    }
    Ram_Write32(ram, ACTION_FLAG, 1);
    Player_HaltInput(ram);
}

DM_ROUTINES(DM_ROUTINE(0x800489FC, PlayNpcAnimation), DM_ROUTINE(0x80048AB4, FindTalkLabel),
            DM_ROUTINE(0x80048B10, FindTalkResume), DM_ROUTINE(0x80048C30, InteractWithObj));
