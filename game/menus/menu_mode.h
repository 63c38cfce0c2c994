// Menu mode: entering it frees the animation cache, halves the two packet
// buffers to make room for a saved copy of the last game picture, stops the
// frames from clearing that picture and pauses the music; leaving it undoes
// all of that and resumes, starts or stops the music. Inside it the screens
// read port 1 with their own small routines, play the menu sounds and move
// choices and list cursors.
#pragma once
#include <cstdint>

#include "core/console_ram.h"
#include "core/cpu_state.h"
#include "game/player/controller.h"
#include "game/render/graphics.h"

// ---- Menu words of the small-data area ------------------------------------
constexpr uint32_t MENU_BUTTON_PRESSED = 0x80076328;  // s32, 1 after a read found a button down
constexpr uint32_t MENU_QUANTITY = 0x8007632C;        // s32, 1..99 on the shop screens
constexpr uint32_t MENU_MUSIC_OPTION = 0x800763B4;    // u8, the music option on entering
constexpr uint32_t SAVED_PACKET_BUFFERS = 0x80076478;  // two copies of a PacketBuffer record
constexpr int32_t MENU_QUANTITY_MAX = 99;

// In menu mode each packet buffer holds 25600 bytes and the 320 x 240
// picture (153600 bytes) follows the second, filling the 204800 bytes of
// the two buffers of play.
constexpr uint32_t MENU_PACKET_BUFFER_SIZE = 25600;
constexpr uint32_t MENU_PICTURE_W = 320, MENU_PICTURE_H = 240;

// The 3D item view's words that the list input turns and moves.
constexpr uint32_t ITEM_VIEW_X = 0x800763C4;         // s16
constexpr uint32_t ITEM_VIEW_Y = 0x800763C6;         // s16
constexpr uint32_t ITEM_VIEW_DISTANCE = 0x800763C8;  // s16
constexpr uint32_t ITEM_VIEW_ANGLE_X = 0x800763CC;   // s16
constexpr uint32_t ITEM_VIEW_ANGLE_Y = 0x800763CE;   // s16
constexpr uint32_t ITEM_VIEW_ANGLE_Z = 0x800763D0;   // s16
constexpr uint32_t ITEM_VIEW_SPIN = 0x800763D4;      // s32
constexpr int32_t ITEM_VIEW_NEAREST = 500;

// The ButtonConfig words (the player's button assignments of the
// executable's data) in their menu roles.
constexpr uint32_t MENU_BUTTON_CONFIRM = BUTTON_CONFIG + 0;    // action in play
constexpr uint32_t MENU_BUTTON_CANCEL = BUTTON_CONFIG + 4;     // the menu button
constexpr uint32_t MENU_BUTTON_CANCEL2 = BUTTON_CONFIG + 20;    // remap; the item view's first modifier
constexpr uint32_t MENU_BUTTON_MODIFIER2 = BUTTON_CONFIG + 16;  // quick; the item view's second modifier
constexpr uint32_t MENU_BUTTON_UP = BUTTON_CONFIG + 40;         // forward
constexpr uint32_t MENU_BUTTON_DOWN = BUTTON_CONFIG + 44;       // back
constexpr uint32_t MENU_BUTTON_MORE = BUTTON_CONFIG + 48;       // quantity up (turn down in play)
constexpr uint32_t MENU_BUTTON_LESS = BUTTON_CONFIG + 52;       // quantity down (turn up in play)
// The item view's controls while a modifier is held.
// (With the first modifier they turn and spin the item, with the second
// they move it.)
constexpr uint32_t MENU_BUTTON_VIEW_A = BUTTON_CONFIG + 24;  // angle x up, or x up
constexpr uint32_t MENU_BUTTON_VIEW_B = BUTTON_CONFIG + 28;  // angle x down, or x down
constexpr uint32_t MENU_BUTTON_VIEW_C = BUTTON_CONFIG + 32;  // angle z up, or y up
constexpr uint32_t MENU_BUTTON_VIEW_D = BUTTON_CONFIG + 36;  // angle z down, or y down
constexpr uint32_t MENU_BUTTON_VIEW_E = BUTTON_CONFIG + 8;  // spin faster, or farther away
constexpr uint32_t MENU_BUTTON_VIEW_F = BUTTON_CONFIG + 12;  // spin slower, or nearer

// Menu sound ids.
enum : uint32_t {
    MENU_SOUND_TWO_STEP = 13,
    MENU_SOUND_MOVE = 16,
    MENU_SOUND_CONFIRM = 17,
    MENU_SOUND_CANCEL = 18,
};

// ---- Routines (HostFunction) -----------------------------------------------
void EnterMenuMode(uint8_t* ram, CpuState& cpu);
void LeaveMenuMode(uint8_t* ram, CpuState& cpu);  // a0 = 1 stops the music
void PlayMenuSound(uint8_t* ram, CpuState& cpu);  // a0 sound id
void ReadMenuPad(uint8_t* ram, CpuState& cpu);    // v0 pressed-button mask
void WaitMenuPadRelease(uint8_t* ram, CpuState& cpu);
void WaitNoButton(uint8_t* ram, CpuState& cpu);   // v0 the (empty) mask
// a0 choice, a1 last choice n, a2 chosen word, a3 confirmed word, sp+16
// cancel word; v0 the new choice.
void MenuChoiceInput(uint8_t* ram, CpuState& cpu);
// a0 MenuList, a1 item-id bytes for the 3D view (0 none), a2 confirmed word,
// a3 result word; v0 the pressed-button mask.
void MenuListInput(uint8_t* ram, CpuState& cpu);

// ---- Host helpers of the menu screens --------------------------------------
// Port 1's pressed buttons as the menus read them: the button word with its
// bytes swapped, inverted (bit set = pressed). Reads the buffer as it is.
uint32_t MenuPadMask();
// A button test against a ButtonConfig word.
bool MenuButton(const uint8_t* ram, uint32_t mask, uint32_t config);
// ReadMenuPad's steps: pad update, the mask, MenuButtonPressed := 1 when a
// button is down.
uint32_t ReadMenuButtons(uint8_t* ram);
// The screens' closing wait: MenuButtonPressed := 0, then two pad updates a
// poll until no button of port 1 is down, about a millisecond apart. It
// follows a press the screen has just acted on, right after the screen's
// frames, and ends when that button is let go.
void WaitMenuButtonsUp(uint8_t* ram);
// A picture that stays until the player has pressed a button and let go (a
// map picture, a failure message): the wait for no button, for a button,
// for no button again, `redraw` drawing the picture's frames again before
// each further look at the pad (see Gfx_HoldPicture).
template <typename Redraw>
void AwaitMenuAcknowledge(uint8_t* ram, Redraw&& redraw) {
    auto noButton = [&] {
        Ram_Write32(ram, MENU_BUTTON_PRESSED, 0);
        Gfx_HoldPicture(false, 2, redraw);
    };
    noButton();
    Gfx_HoldPicture(true, 1, redraw);
    noButton();
}
