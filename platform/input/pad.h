// The console's two pad ports fed from SDL game controllers and, on port 1,
// from the keyboard and mouse; the F1 mouse look and F3 widescreen hotkeys.
#pragma once
#include <cstdint>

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

// Button bits of the button word (cleared = pressed).
enum PadButtonBit : int {
    PAD_SELECT = 0, PAD_L3 = 1, PAD_R3 = 2, PAD_START = 3,
    PAD_UP = 4, PAD_RIGHT = 5, PAD_DOWN = 6, PAD_LEFT = 7,
    PAD_L2 = 8, PAD_R2 = 9, PAD_L1 = 10, PAD_R1 = 11,
    PAD_TRIANGLE = 12, PAD_CIRCLE = 13, PAD_CROSS = 14, PAD_SQUARE = 15,
    PAD_BUTTON_COUNT = 16
};

struct PadSlotRecord {
    int32_t deviceIndex;             // -1 = not yet bound
    SDL_GameController* controller;  // null when none is open
    uint8_t* buffer;                 // the port's PadBuffer
    uint8_t selectStartLatch;
    int32_t instanceId;              // the open controller's joystick instance id, -1 for none
};
extern PadSlotRecord PadSlot[2];

// Controller bindings per console button (index = button bit): below 0x4000
// an SDL game-controller button, 0x4000 + n SDL axis n, bit 15 inverts.
constexpr uint16_t PAD_BIND_AXIS = 0x4000;
constexpr uint16_t PAD_BIND_INVERT = 0x8000;
// A binding that reads nothing.
constexpr uint16_t PAD_BIND_NONE = 0xFFFF;
extern uint16_t ControllerBindings[PAD_BUTTON_COUNT];
// A second binding per console button, read beside the first (either one
// presses the button): by default the left stick's directions for the d-pad
// and the right stick's horizontal axis for L1 and R1.
extern uint16_t ControllerBindings2[PAD_BUTTON_COUNT];
// The axes of the four analog bytes: right X, right Y, left X, left Y.
extern uint16_t AnalogBindings[4];

// The keys that press each console button (SDL scancodes, 0 = no key).
constexpr int PAD_KEYS_PER_BUTTON = 4;
extern uint16_t KeyBindings[PAD_BUTTON_COUNT][PAD_KEYS_PER_BUTTON];
// The console buttons of the left and right mouse buttons (-1: none).
extern int8_t MouseButtonBindings[2];
// Mouse look's scale over the console port's 1.5 units a pixel.
extern float MouseSensitivity;
// The SDL device index of the controller that plays on port 1 (-1: the
// first one plugged in).
extern int32_t PlayerOneController;
// The defaults of every table above.
void ZerI_Pad_SetDefaultBindings();
// Set when the tables came from the player's settings: the pad start-up then
// keeps them instead of putting the defaults back.
extern bool PadBindingsFromSettings;

// Set by the console's pad start-up: from then on the update fills the
// buffers.
extern uint8_t PadsInitialised;

extern uint8_t MouseCaptured;
extern int16_t MouseLookYaw;
extern int16_t MouseLookPitch;
extern uint8_t MouseLookSeeded;
extern uint8_t WidescreenEnabled;
// The widescreen picture's aspect (16:9) over 4:3, set when widescreen goes
// on; 1.0 at start.
extern float AspectFactor;
// Widescreen on or off (the F3 toggle's work): the aspect set when it goes
// on, the projection told; with a notice when asked.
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
