/*
 * Switches the game between play and its menus, and turns pad reads into choice, list and
 * item-view changes while a menu is open. EnterMenuMode must run before LeaveMenuMode, which
 * restores from the packet buffer records and the music option saved on entry. The two input
 * routines share one order: WaitMenuPadRelease first, then ReadMenuButtons, then at most one
 * action from an if/else chain. MENU_BUTTON_PRESSED links those steps: a read that finds a button
 * sets it, and the next pass waits only if it is 1. Results go back through RAM words whose
 * addresses the caller passes, and through v0.
 */
#include "game/menus/menu_mode.h"

#include "console/gpu/gpu_library.h"
#include "console/sound/seq_tick.h"
#include "console/sound/sequencer.h"
#include "console/system/vsync.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/core_log.h"
#include "core/routine_list.h"
#include "game/core/sound_effects.h"
#include "game/core/sound_system.h"
#include "game/menus/item_view.h"
#include "game/menus/menu_frame.h"
#include "game/player/player_record.h"
#include "game/render/anim_cache.h"
#include "game/render/graphics.h"
#include "platform/gpu/vram.h"
#include "platform/input/pad.h"
#include "platform/render/frame.h"
#include "platform/sound/spu_platform.h"

namespace {

// Draw environment bytes the menus switch: draw on the displayed area, and
// clear the background at each frame.
constexpr uint32_t DRAWENV_DRAW_ON_DISPLAY = 23, DRAWENV_CLEAR_BACKGROUND = 24;

// The button-repeat wait: a held button acts again after this many frames.
constexpr int MENU_REPEAT_FRAMES = 6;
constexpr uint32_t POLL_SLEEP_MS = 1;

// Both bytes of both draw environments change together, so the two frame buffers behave alike: 0
// on entering the menus, 1 on leaving.
void SetDrawEnvBytes(uint8_t* ram, uint8_t value) {
    for (uint32_t i = 0; i < 2; ++i) {
        const uint32_t env = FRAME_DRAW_ENV + DRAWENV_SIZE * i;
        Ram_Write8(ram, env + DRAWENV_DRAW_ON_DISPLAY, value);
        Ram_Write8(ram, env + DRAWENV_CLEAR_BACKGROUND, value);
    }
}

// The 16-bit handle is sign-extended to a full register, so 0xFFFF is passed on as 0xFFFFFFFF.
uint32_t MusicSeq(const uint8_t* ram) { return uint32_t(int32_t(S16(Ram_Read16(ram, MUSIC_SEQ)))); }
bool MusicPlaying(const uint8_t* ram) { return S32(Ram_Read32(ram, MUSIC_PLAYING)) == 1; }

// Music_Stop, written out in the menu code.
void StopMusic(uint8_t* ram, CpuState& cpu) {
    // The log line comes before the test, so it appears even when no music is playing. After the
    // test the sequence is stopped, then closed, and only then is the playing word cleared; a
    // second call therefore does nothing but log.
    Core_Log("Music_Stop\n");
    if (!MusicPlaying(ram)) return;
    const uint32_t seq = MusicSeq(ram);
    Core_Call(ram, cpu, DM_SsSeqStop, {seq});
    Core_Call(ram, cpu, DM_SsSeqClose, {seq});
    Ram_Write32(ram, MUSIC_PLAYING, 0);
}

bool PortOneDown() { return MenuPadMask() != 0; }

int16_t R16s(const uint8_t* ram, uint32_t a) { return S16(Ram_Read16(ram, a)); }
// The sum is cut to 16 bits, so a value wraps rather than stops: 32767 + 16 is stored as -32753.
void Add16(uint8_t* ram, uint32_t a, int32_t d) { Ram_Write16(ram, a, uint16_t(R16s(ram, a) + d)); }

}  // namespace

// Bytes 2 and 3 of the pad buffer are active low, and byte 2 ends up as the high byte. With 0xFF
// and 0xBF the word is 0xBFFF, swapped 0xFFBF, inverted 0x0040: one button down.
uint32_t MenuPadMask() {
    const uint32_t word = uint32_t(PadBuffer1[2]) | uint32_t(PadBuffer1[3]) << 8;
    const uint32_t swapped = ((word >> 8) | (word << 8)) & 0xFFFF;
    return ~swapped & 0xFFFF;
}

// The config argument is the RAM address of an assignment word, not a mask. One shared bit is
// enough for a match.
bool MenuButton(const uint8_t* ram, uint32_t mask, uint32_t config) { return (mask & Ram_Read32(ram, config)) != 0; }

// The pressed word is only ever set here. A read with nothing down leaves it as it was; clearing
// it is left to the waits and the item-view controls.
uint32_t ReadMenuButtons(uint8_t* ram) {
    ZerI_Pad_Update();
    const uint32_t mask = MenuPadMask();
    if (mask != 0) Ram_Write32(ram, MENU_BUTTON_PRESSED, 1);
    return mask;
}

void WaitMenuButtonsUp(uint8_t* ram) {
    Ram_Write32(ram, MENU_BUTTON_PRESSED, 0);
    for (;;) {
        ZerI_Pad_Update();
        ZerI_Pad_Update();
        if (!PortOneDown()) return;
        // No frame is drawn while the player lets go: poll about once a
        // millisecond rather than spin a core.
        VSync_Sleep(POLL_SLEEP_MS);
    }
}

// The order matters: the records are saved before they are overwritten, and the picture's address
// comes from the new layout before the pixels are read into it.
void EnterMenuMode(uint8_t* ram, CpuState& cpu) {
    Core_Call(ram, cpu, AnimCacheFreeAll, {});
    SetDrawEnvBytes(ram, 0);

    // All three words of each record are copied, since LeaveMenuMode puts the whole records back.
    for (uint32_t i = 0; i < 2; ++i)
        for (uint32_t w = 0; w < 3; ++w)
            Ram_Write32(ram, SAVED_PACKET_BUFFERS + PACKET_BUFFER_RECORD_SIZE * i + 4 * w,
                        Ram_Read32(ram, PACKET_BUFFERS + PACKET_BUFFER_RECORD_SIZE * i + 4 * w));
    const uint32_t b0 = PACKET_BUFFERS, b1 = PACKET_BUFFERS + PACKET_BUFFER_RECORD_SIZE;
    // With the first buffer at S, the buffers become S to S+25600 and S+25600 to S+51200, and the
    // picture starts at S+51200. The second buffer's old start is not used, so the space from S on
    // must be one block that holds both buffers and the picture.
    const uint32_t start = Ram_Read32(ram, b0 + PB_START);
    Ram_Write32(ram, b0 + PB_END, start + MENU_PACKET_BUFFER_SIZE);
    Ram_Write32(ram, b1 + PB_START, start + MENU_PACKET_BUFFER_SIZE);
    Ram_Write32(ram, b1 + PB_END, start + 2 * MENU_PACKET_BUFFER_SIZE);
    const uint32_t picture = start + 2 * MENU_PACKET_BUFFER_SIZE;
    Ram_Write32(ram, MENU_BACKGROUND_PIXELS, picture);

    // The buffer drawn last is the picture the menu stands on.
    const uint16_t y = Ram_Read8(ram, FRAME_BUFFER_INDEX) == 1 ? 240 : 0;
    // The rectangle is also kept in RAM, because the menu frames need it to load the picture back
    // to the same place.
    Ram_Write16(ram, MENU_BACKGROUND_RECT + 0, 0);
    Ram_Write16(ram, MENU_BACKGROUND_RECT + 2, y);
    Ram_Write16(ram, MENU_BACKGROUND_RECT + 4, MENU_PICTURE_W);
    Ram_Write16(ram, MENU_BACKGROUND_RECT + 6, MENU_PICTURE_H);
    const VramRect rect{0, int16_t(y), int16_t(MENU_PICTURE_W), int16_t(MENU_PICTURE_H)};
    // The destination is rounded down to an even address for 16-bit pixels, and the room left in
    // RAM is passed in pixels, hence the division by 2.
    GR_VramRead(rect, reinterpret_cast<uint16_t*>(Ram_Ptr(ram, picture & ~1u)), Ram_Available(picture & ~1u) / 2);

    // The display refresh of the GPU library, written out: the platform's
    // frame callback among its steps.
    GR_RefreshDisplay();

    // The option is remembered so that LeaveMenuMode can tell whether the player changed it inside
    // the menu.
    const uint8_t option = Ram_Read8(ram, PLAYER_RECORD + PLAYER_OPTION_MUSIC);
    Ram_Write8(ram, MENU_MUSIC_OPTION, option);
    if (option == 1 && MusicPlaying(ram)) {
        // The sound library's pause, written out.
        Core_Log("DM_SsSeqPause\n\n");
        ZerI_SPUAL_StopAllVoices();
        SoundPausedFlag = 1;
        Core_Call(ram, cpu, Seq_PauseSep, {MusicSeq(ram), 0});
    }
}

// Putting the whole records back discards the menu's buffer layout, so the saved picture's space
// belongs to the packet buffers again.
void LeaveMenuMode(uint8_t* ram, CpuState& cpu) {
    const uint32_t mode = cpu[A0];
    for (uint32_t i = 0; i < 2; ++i)
        for (uint32_t w = 0; w < 3; ++w)
            Ram_Write32(ram, PACKET_BUFFERS + PACKET_BUFFER_RECORD_SIZE * i + 4 * w,
                        Ram_Read32(ram, SAVED_PACKET_BUFFERS + PACKET_BUFFER_RECORD_SIZE * i + 4 * w));
    SetDrawEnvBytes(ram, 1);

    const uint8_t option = Ram_Read8(ram, PLAYER_RECORD + PLAYER_OPTION_MUSIC);
    // The cases go by priority. Mode 1 stops the music whatever the option says. Otherwise a
    // changed option decides: from 0 to 1 starts the music, from 1 to 0 stops it. Only an
    // unchanged option of 1 with music still marked as playing resumes the paused sequence.
    if (mode == 1) {
        StopMusic(ram, cpu);
    } else if (option != Ram_Read8(ram, MENU_MUSIC_OPTION)) {
        if (option != 0) Core_Call(ram, cpu, Music_Play, {});
        else StopMusic(ram, cpu);
    } else if (option == 1 && MusicPlaying(ram)) {
        // The sound library's replay, written out.
        Core_Log("DM_SsSeqReplay\n");
        SoundPausedFlag = 0;
        const uint32_t player = Seq_PlayerAddr(ram, S16(MusicSeq(ram)), 0);
        // A sequence that is stopped, has finished its count or is refused keeps its flags.
        // Otherwise pause is cleared, and resume and playing are set, with the other bits kept.
        const uint32_t flags = Ram_Read32(ram, player + SP_FLAGS);
        if ((flags & (SEQ_FLAG_STOP | SEQ_FLAG_COUNT_DONE | SEQ_FLAG_REFUSE)) == 0)
            Ram_Write32(ram, player + SP_FLAGS, (flags & ~SEQ_FLAG_PAUSE) | SEQ_FLAG_RESUME | SEQ_FLAG_PLAYING);
    }
}

// An id outside the four handled here plays nothing.
void PlayMenuSound(uint8_t* ram, CpuState& cpu) {
    const uint32_t id = cpu[A0];
    if (id == MENU_SOUND_MOVE || id == MENU_SOUND_CONFIRM || id == MENU_SOUND_CANCEL) {
        Core_Call(ram, cpu, PlaySoundEffect, {id, 48, 48, 0});
        // One sequencer tick now, so the sound starts without waiting for
        // the next frame.
        Core_Call(ram, cpu, Seq_Tick, {});
    } else if (id == MENU_SOUND_TWO_STEP) {
        // This sound is started twice with its second and third arguments exchanged, two
        // WaitVBlank calls apart, so the caller is held up for that time.
        Core_Call(ram, cpu, PlaySoundEffect, {id, 0, 58, 0});
        Core_Call(ram, cpu, WaitVBlank, {0});
        Core_Call(ram, cpu, WaitVBlank, {0});
        Core_Call(ram, cpu, PlaySoundEffect, {id, 58, 0, 0});
    }
}

void ReadMenuPad(uint8_t* ram, CpuState& cpu) { cpu[V0] = ReadMenuButtons(ram); }

// Returns at once unless the last read found a button. Any button of port 1 keeps the wait going,
// not just the one that was acted on.
void WaitMenuPadRelease(uint8_t* ram, CpuState& cpu) {
    if (S32(Ram_Read32(ram, MENU_BUTTON_PRESSED)) != 1) return;
    Ram_Write32(ram, MENU_BUTTON_PRESSED, 0);
    ZerI_Pad_Update();
    for (int waits = 0; PortOneDown(); ++waits) {
        // The test comes before the wait, so a held button passes through exactly six WaitVBlank
        // calls (waits 0 to 5) before it may act again. The caller's next read then sets the
        // pressed word, which starts another such wait.
        if (waits == MENU_REPEAT_FRAMES) {
            // Held through the wait: the button acts again.
            Ram_Write32(ram, MENU_PULSE, 0);
            return;
        }
        Core_Call(ram, cpu, WaitVBlank, {0});
        ZerI_Pad_Update();
    }
}

void WaitNoButton(uint8_t* ram, CpuState& cpu) {
    WaitMenuButtonsUp(ram);
    // The mask is taken from the buffer as the wait left it, without another pad update.
    cpu[V0] = MenuPadMask();
}

// The second argument is the last index, not a count: with n = 3 there are four choices, Up from 0
// gives 3 and Down from 3 gives 0.
void MenuChoiceInput(uint8_t* ram, CpuState& cpu) {
    int32_t choice = S32(cpu[A0]);
    const int32_t n = S32(cpu[A1]);
    const uint32_t chosen = cpu[A2], confirmed = cpu[A3];
    const uint32_t cancel = Core_StackArg(ram, cpu, 0);
    // The chosen and confirmed words are reset on each pass, but the cancel word is only written
    // when the player leaves, so the caller must set its starting value.
    Ram_Write32(ram, chosen, U32(-1));
    Ram_Write32(ram, confirmed, 0);
    Core_Call(ram, cpu, WaitMenuPadRelease, {});
    const uint32_t mask = ReadMenuButtons(ram);
    if (MenuButton(ram, mask, MENU_BUTTON_UP)) {
        // Direction 0 makes the cursor animation rise again after a move.
        Ram_Write32(ram, MENU_PULSE_DIRECTION, 0);
        Core_Call(ram, cpu, PlayMenuSound, {MENU_SOUND_MOVE});
        choice = choice == 0 ? n : choice - 1;
    } else if (MenuButton(ram, mask, MENU_BUTTON_DOWN)) {
        Ram_Write32(ram, MENU_PULSE_DIRECTION, 0);
        Core_Call(ram, cpu, PlayMenuSound, {MENU_SOUND_MOVE});
        choice = choice == n ? 0 : choice + 1;
    } else if (MenuButton(ram, mask, MENU_BUTTON_CONFIRM)) {
        // Confirming the last choice sets both confirmed and cancel, and leaves chosen at -1; a
        // caller that tests confirmed alone would take the exit for a selection.
        Core_Call(ram, cpu, PlayMenuSound, {MENU_SOUND_CONFIRM});
        Ram_Write32(ram, confirmed, 1);
        // The last choice is the way out.
        if (choice < n) Ram_Write32(ram, chosen, U32(choice));
        else Ram_Write32(ram, cancel, U32(-1));
    } else if (MenuButton(ram, mask, MENU_BUTTON_CANCEL) || MenuButton(ram, mask, MENU_BUTTON_CANCEL2)) {
        Core_Call(ram, cpu, PlayMenuSound, {MENU_SOUND_CANCEL});
        Ram_Write32(ram, cancel, U32(-1));
    }
    // The new choice is only returned; the caller has to keep it and pass it in again.
    cpu[V0] = U32(choice);
}

// The result word is written only on cancel, so the caller must set it beforehand. The cursor
// fields live in the list record and carry over between passes.
void MenuListInput(uint8_t* ram, CpuState& cpu) {
    const uint32_t list = cpu[A0], items = cpu[A1], confirmed = cpu[A2], result = cpu[A3];
    Ram_Write32(ram, confirmed, 0);
    Core_Call(ram, cpu, WaitMenuPadRelease, {});
    const uint32_t mask = ReadMenuButtons(ram);
    // Here n counts entries and r visible rows. The moves keep c = f + w: cursor entry = first
    // visible entry + cursor's row.
    const int32_t n = Ram_Read8(ram, list + ML_ENTRIES), r = Ram_Read8(ram, list + ML_ROWS);
    int32_t c = Ram_Read8(ram, list + ML_CURSOR), f = Ram_Read8(ram, list + ML_FIRST),
            w = Ram_Read8(ram, list + ML_CURSOR_ROW);
    auto store = [&] {
        Ram_Write8(ram, list + ML_CURSOR, uint8_t(c));
        Ram_Write8(ram, list + ML_FIRST, uint8_t(f));
        Ram_Write8(ram, list + ML_CURSOR_ROW, uint8_t(w));
    };
    // The fields are stored before the model is loaded. The item byte is picked by the entry index
    // c, not by the row on screen.
    auto moved = [&] {
        store();
        if (items != 0)
            Core_Call(ram, cpu, LoadMenuItemModel, {Ram_Read8(ram, items + uint32_t(c))});
    };

    // An empty list is handled first, so any button leaves it and the wrap to n - 1 below never
    // yields -1.
    if (n == 0) {
        if (mask != 0) {
            Core_Call(ram, cpu, PlayMenuSound, {MENU_SOUND_CANCEL});
            Ram_Write32(ram, result, U32(-1));
        }
    } else if (MenuButton(ram, mask, MENU_BUTTON_UP)) {
        Core_Call(ram, cpu, PlayMenuSound, {MENU_SOUND_MOVE});
        if (c > 0) {
            c -= 1;
            // The cursor climbs within the window first; once it is on the top row, the window
            // scrolls instead.
            if (w > 0) w -= 1;
            else f -= 1;
        } else {
            // Up from the first entry goes to the last. With n = 10 and r = 4 this gives c = 9, f
            // = 6, w = 3; with n = 2 and r = 4 the list does not fill the window, so f = 0 and w =
            // 1.
            c = n - 1;
            if (n < r) {
                f = 0;
                w = n - 1;
            } else {
                f = n - r;
                w = r - 1;
            }
        }
        moved();
    } else if (MenuButton(ram, mask, MENU_BUTTON_DOWN)) {
        Core_Call(ram, cpu, PlayMenuSound, {MENU_SOUND_MOVE});
        if (c < n - 1) {
            c += 1;
            // On the bottom row the list scrolls and the row stays. With r = 4 and w = 3, c and f
            // both grow by 1.
            if (w + 1 == r) f += 1;
            else w += 1;
        } else {
            c = f = w = 0;
        }
        moved();
    } else if (MenuButton(ram, mask, MENU_BUTTON_MORE)) {
        // The quantity stops at its ends, 99 here and 1 below, instead of wrapping, and the sound
        // plays only when it changes.
        const int32_t q = S32(Ram_Read32(ram, MENU_QUANTITY));
        if (q < MENU_QUANTITY_MAX) {
            Core_Call(ram, cpu, PlayMenuSound, {MENU_SOUND_MOVE});
            Ram_Write32(ram, MENU_QUANTITY, U32(q + 1));
        }
    } else if (MenuButton(ram, mask, MENU_BUTTON_LESS)) {
        const int32_t q = S32(Ram_Read32(ram, MENU_QUANTITY));
        if (q >= 2) {
            Core_Call(ram, cpu, PlayMenuSound, {MENU_SOUND_MOVE});
            Ram_Write32(ram, MENU_QUANTITY, U32(q - 1));
        }
    } else if (MenuButton(ram, mask, MENU_BUTTON_CONFIRM)) {
        // Unlike in MenuChoiceInput, confirming makes no sound here; only the word is set.
        Ram_Write32(ram, confirmed, 1);
    } else if (MenuButton(ram, mask, MENU_BUTTON_CANCEL) || MenuButton(ram, mask, MENU_BUTTON_CANCEL2)) {
        Core_Call(ram, cpu, PlayMenuSound, {MENU_SOUND_CANCEL});
        Ram_Write32(ram, result, U32(-1));
    }

    // The 3D item view's controls while a modifier is held. A control in
    // use clears the pressed word, so that it acts on every pass without
    // the release wait.
    auto control = [&](uint32_t config) {
        if (!MenuButton(ram, mask, config)) return false;
        Ram_Write32(ram, MENU_BUTTON_PRESSED, 0);
        return true;
    };
    // These blocks stand outside the chain above, so they run even after a list action and for an
    // empty list. With both modifiers held, one control acts in both blocks.
    if (MenuButton(ram, mask, MENU_BUTTON_CANCEL2)) {
        if (control(MENU_BUTTON_VIEW_A)) Add16(ram, ITEM_VIEW_ANGLE_X, 16);
        if (control(MENU_BUTTON_VIEW_B)) Add16(ram, ITEM_VIEW_ANGLE_X, -16);
        if (control(MENU_BUTTON_VIEW_C)) Add16(ram, ITEM_VIEW_ANGLE_Z, 16);
        if (control(MENU_BUTTON_VIEW_D)) Add16(ram, ITEM_VIEW_ANGLE_Z, -16);
        // The spin has no limit and wraps at the ends of the 32-bit range.
        if (control(MENU_BUTTON_VIEW_E)) Ram_Write32(ram, ITEM_VIEW_SPIN, U32(AddWrap(S32(Ram_Read32(ram, ITEM_VIEW_SPIN)), 1)));
        if (control(MENU_BUTTON_VIEW_F)) Ram_Write32(ram, ITEM_VIEW_SPIN, U32(SubWrap(S32(Ram_Read32(ram, ITEM_VIEW_SPIN)), 1)));
    }
    if (MenuButton(ram, mask, MENU_BUTTON_MODIFIER2)) {
        if (control(MENU_BUTTON_VIEW_A)) Add16(ram, ITEM_VIEW_X, 16);
        if (control(MENU_BUTTON_VIEW_B)) Add16(ram, ITEM_VIEW_X, -16);
        if (control(MENU_BUTTON_VIEW_C)) Add16(ram, ITEM_VIEW_Y, 16);
        if (control(MENU_BUTTON_VIEW_D)) Add16(ram, ITEM_VIEW_Y, -16);
        if (control(MENU_BUTTON_VIEW_E)) Add16(ram, ITEM_VIEW_DISTANCE, 16);
        // The control is tested first, so it clears the pressed word even at the limit. The
        // distance is checked before the step: 500 stays, while 501 still goes to 485.
        if (control(MENU_BUTTON_VIEW_F) && R16s(ram, ITEM_VIEW_DISTANCE) > ITEM_VIEW_NEAREST)
            Add16(ram, ITEM_VIEW_DISTANCE, -16);
    }
    cpu[V0] = mask;
}

// Pairs an address with each routine that takes its arguments from CpuState. The plain helpers,
// such as MenuPadMask and ReadMenuButtons, are called directly and have no entry.
DM_ROUTINES(DM_ROUTINE(0x80020420, MenuChoiceInput), DM_ROUTINE(0x80020578, MenuListInput),
            DM_ROUTINE(0x800246CC, EnterMenuMode), DM_ROUTINE(0x80024820, LeaveMenuMode),
            DM_ROUTINE(0x80024DA8, PlayMenuSound), DM_ROUTINE(0x80024E3C, ReadMenuPad),
            DM_ROUTINE(0x80024E70, WaitMenuPadRelease), DM_ROUTINE(0x80024ED4, WaitNoButton));
