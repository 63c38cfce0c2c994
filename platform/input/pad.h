// The console's two pad ports fed from SDL game controllers and, on port 1,
// from the keyboard and mouse; the F1 mouse look and F3 widescreen hotkeys.
// The bindings (which key or controller input presses which console
// button) are the settings' (platform/system/settings.h), read at every
// update.
#pragma once
#include <cstdint>

#include "platform/system/settings.h"

struct _SDL_GameController;
typedef struct _SDL_GameController SDL_GameController;
union SDL_Event;

// One pad port in the console's format: +0 status (0 = present), +1 type
// (0x41 digital, 0x73 analog, 0xFF none), +2 button word (active low), +4
// right X, +5 right Y, +6 left X, +7 left Y (128 = centre).
constexpr int PAD_BUFFER_SIZE = 34;
extern uint8_t PadBuffer1[PAD_BUFFER_SIZE];
extern uint8_t PadBuffer2[PAD_BUFFER_SIZE];

constexpr uint8_t PAD_TYPE_DIGITAL = 0x41;
constexpr uint8_t PAD_TYPE_ANALOG = 0x73;
constexpr uint8_t PAD_TYPE_NONE = 0xFF;

struct PadSlotRecord {
    int32_t deviceIndex;             // -1 = not yet bound
    SDL_GameController* controller;  // null when none is open
    uint8_t* buffer;                 // the port's PadBuffer
    uint8_t selectStartLatch;
    int32_t instanceId;              // the open controller's joystick instance id, -1 for none
};
extern PadSlotRecord PadSlot[2];

// Set by the console's pad start-up: from then on the update fills the
// buffers.
extern uint8_t PadsInitialised;

extern uint8_t MouseCaptured;
extern int16_t MouseLookYaw;
extern int16_t MouseLookPitch;
extern uint8_t MouseLookSeeded;
// Widescreen on or off (the F3 toggle's work): changed as the settings
// change it (WidescreenEnabled and AspectFactor are the settings' window
// state), kept in the file; with a notice when asked.
void ZerI_Pad_SetWidescreen(bool on, bool notice);

// The game's view angles the mouse look writes.
constexpr uint32_t PLAYER_PITCH_ADDRESS = 0x8019B5BC;
constexpr uint32_t PLAYER_YAW_ADDRESS = 0x8019B5BE;

// Start-up of the pad system: bindings, keyboard state, the controller and
// haptic subsystems, "gamecontrollerdb.txt" mappings.
void ZerI_Pad_InitSystem();
// The pad read: refreshes both ports (pumps the window events first). A
// press seen in the event queue since the last read (a key or mouse button
// of port 1's bindings, a bound controller button, an axis bound to a
// button pushed past its press point) reads as held at this read even when
// it was let go again before it; the read after goes by the devices' state
// again. A tap shorter than a frame is read once instead of being lost.
void ZerI_Pad_Update();
// The display refresh's pad update: the same as the read, but presses
// waiting for the game's next read keep waiting (the refresh comes between
// two of the game's reads, and nothing looks at the ports it fills).
void ZerI_Pad_Refresh();
// From the event pump, every event the pads follow: presses (above) and the
// mouse's motion (the pointer).
void ZerI_Pad_NoteEvent(const SDL_Event& e);
// One controller into one buffer (no controller: nothing pressed, sticks at
// the centre).
void ZerI_Pad_ReadController(SDL_GameController* controller, uint8_t* buffer);
// The keyboard and mouse as a button word (active low), with the F1 and F3
// hotkeys.
uint16_t ZerI_Pad_ReadKeyboardMouse();
// Mouse look on or off from the game (the in-game menu lets go of a captured
// mouse while it is open): SDL's relative mouse mode, the pointer (hidden
// while captured, shown for a moment when let go) and MouseCaptured,
// together.
void ZerI_Pad_SetMouseCapture(bool captured);
void ZerI_Pad_ListDevices();
// The mouse-capture hotkey (F1) is down in the keyboard state: the HUD's
// notice of the capture follows the key as the pads see it.
bool ZerI_Pad_MouseCaptureKeyDown();

// The controllers taken again from the start: port 1 gets the settings'
// controller.player_one when it is plugged in, the rest the ports in SDL's
// order (the settings changed it in play).
void ZerI_Pad_ChoosePortOne();

// The console buttons a port's devices press now (set = pressed; port 1
// with the keyboard and mouse), the presses waiting for a read not
// counted.
uint16_t ZerI_Pad_HeldButtons(int port);
// The console buttons bound to an SDL controller button (either input).
uint16_t ZerI_Pad_ButtonsOf(int controllerButton);
// These buttons of a port read as let go until their devices let go of
// them; their presses waiting for a read are dropped. A press that opened
// or closed the settings menu, or was made while it was open, was the
// menu's, not the game's.
void ZerI_Pad_HoldBack(int port, uint16_t buttons);
// Around the settings menu: Suspend lets go of the captured mouse (the
// pointer is the menu's) and notes what each port holds; Resume holds back
// what was pressed since, drops the mouse's motion meanwhile, takes the
// hotkeys' state as it is (a held F1 or F3 is no new press) and captures
// the mouse again if it was.
void ZerI_Pad_Suspend();
void ZerI_Pad_Resume();

// Hot-plug, from the event pump: a device index that was added, a joystick
// instance id that was removed.
void ZerI_Pad_ControllerAdded(int deviceIndex);
void ZerI_Pad_ControllerRemoved(int instanceId);
// Shutdown: closes the open controllers.
void ZerI_Pad_CloseAll();

// The keyboard-state array (SDL_GetKeyboardState's); null until the pad
// system starts. Tests put an array of their own in.
extern const uint8_t* PadKeyboardState;
void ZerI_Pad_SetKeyboardState(const uint8_t* keys);
// The relative mouse read (SDL_GetRelativeMouseState's shape: motion since
// the last read, the button mask). Tests put a reader of their own in; null
// puts SDL's back.
using PadMouseReaderFn = uint32_t (*)(int* dx, int* dy);
void ZerI_Pad_SetMouseReader(PadMouseReaderFn reader);

// The mouse pointer over the window: hidden while the mouse is captured,
// and once the mouse has not moved for this long; a motion shows it again,
// and so does letting the mouse go (for the same moment).
constexpr uint64_t POINTER_IDLE_MS = 2000;
// The pointer's clock in milliseconds (SDL's ticks). Tests put a clock of
// their own in; null puts SDL's back. The mouse's rest starts anew from it.
using PadClockFn = uint64_t (*)();
void ZerI_Pad_SetClock(PadClockFn clock);
