#include "platform/input/pad.h"

#include <SDL.h>
#include <cstdio>
#include <cstring>

#include "core/console_ram.h"
#include "platform/system/notice.h"
#include "platform/system/settings.h"
#include "platform/system/zeri_log.h"
#include "platform/system/zeri_system.h"

uint8_t PadBuffer1[PAD_BUFFER_SIZE];
uint8_t PadBuffer2[PAD_BUFFER_SIZE];
PadSlotRecord PadSlot[2] = {{-1, nullptr, nullptr, 0, -1}, {-1, nullptr, nullptr, 0, -1}};
uint8_t PadsInitialised = 0;
uint8_t MouseCaptured = 0;
int16_t MouseLookYaw = 0;
int16_t MouseLookPitch = 0;
uint8_t MouseLookSeeded = 0;
const uint8_t* PadKeyboardState = nullptr;

namespace {
// Presses seen in the event queue since the last read, as console button
// bits (set = pressed): the keyboard's and the mouse's for port 1, and each
// port's controller's. A key tapped faster than a frame is down and up
// again before the next read looks at the devices' state; the read counts
// it as held all the same, once.
uint16_t g_keyMouseTaps = 0;
uint16_t g_controllerTaps[2] = {0, 0};
// Buttons each port reads as let go until its devices let go of them
// (ZerI_Pad_HoldBack), and what the ports held when the settings menu
// opened.
uint16_t g_heldBack[2] = {0, 0};
uint16_t g_heldAtSuspend[2] = {0, 0};
bool g_suspendedCapture = false;
// Between Suspend and Resume the ports are not filled: nothing pressed then
// is the game's.
bool g_suspended = false;

uint64_t SdlClockMs() { return SDL_GetTicks64(); }
PadClockFn g_clock = SdlClockMs;
// When the mouse last moved over the window (on g_clock).
uint64_t g_lastMotionMs = 0;

bool g_f1WasDown = false;
bool g_f3WasDown = false;
bool g_controllerSubsystem = false;

uint32_t SdlMouseReader(int* dx, int* dy) { return SDL_GetRelativeMouseState(dx, dy); }
PadMouseReaderFn g_mouseReader = SdlMouseReader;

// A bound console button counts as pressed past half deflection.
constexpr int PRESS_THRESHOLD = 16385;
// Inverted axes keep their sign inside this dead zone.
constexpr int INVERT_DEAD_ZONE = 500;

// An axis value as a binding reads it.
int AxisReading(uint16_t binding, int v) {
    if ((binding & PAD_BIND_INVERT) && (v > INVERT_DEAD_ZONE || v < -INVERT_DEAD_ZONE)) v = -v;
    return v;
}

int ReadBinding(SDL_GameController* c, uint16_t binding) {
    if (binding == PAD_BIND_NONE) return 0;
    uint16_t code = binding & 0x7FFF;
    if (code < PAD_BIND_AXIS) {
        return SDL_GameControllerGetButton(c, SDL_GameControllerButton(code)) ? 32767 : 0;
    }
    return AxisReading(binding, SDL_GameControllerGetAxis(c, SDL_GameControllerAxis(code - PAD_BIND_AXIS)));
}

// The console buttons a controller event presses: a button bound to them
// went down, or an axis bound to them moved past the press point.
uint16_t ControllerPresses(bool axis, int control, int value) {
    uint16_t bits = 0;
    for (int bit = 0; bit < PAD_BUTTON_COUNT; ++bit) {
        for (uint16_t binding : {ZerI_Settings.buttons[bit], ZerI_Settings.second[bit]}) {
            if (binding == PAD_BIND_NONE) continue;
            const uint16_t code = binding & 0x7FFF;
            // (A button's number is below every axis code.)
            const bool pressed = axis ? code == PAD_BIND_AXIS + control &&
                                            AxisReading(binding, value) >= PRESS_THRESHOLD
                                      : code == control;
            if (pressed) bits = uint16_t(bits | (1u << bit));
        }
    }
    return bits;
}

// The port whose open controller has this joystick instance id (-1: none).
int PortOfInstance(SDL_JoystickID id) {
    for (int port = 0; port < 2; ++port)
        if (PadSlot[port].controller && PadSlot[port].instanceId == id) return port;
    return -1;
}

void SetPointerShown(bool shown) {
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

// Hidden while the mouse is captured and once it has rested; shown for the
// moment after a motion.
void UpdatePointer() { SetPointerShown(!MouseCaptured && g_clock() < g_lastMotionMs + POINTER_IDLE_MS); }

// The mouse let go: the pointer shows where it is for a moment.
void NoteMouseReleased() { g_lastMotionMs = g_clock(); }

uint16_t ButtonWord(const uint8_t* buf) { return uint16_t(buf[2] | (buf[3] << 8)); }
void SetButtonWord(uint8_t* buf, uint16_t w) {
    buf[2] = uint8_t(w);
    buf[3] = uint8_t(w >> 8);
}

bool KeyDown(SDL_Scancode s) { return PadKeyboardState && PadKeyboardState[s] != 0; }

bool InstanceOpen(SDL_JoystickID id) {
    for (const PadSlotRecord& s : PadSlot)
        if (s.controller && s.instanceId == id) return true;
    return false;
}
}  // namespace

void ZerI_Pad_SetKeyboardState(const uint8_t* keys) { PadKeyboardState = keys; }
void ZerI_Pad_SetMouseReader(PadMouseReaderFn reader) { g_mouseReader = reader ? reader : SdlMouseReader; }
void ZerI_Pad_SetClock(PadClockFn clock) {
    g_clock = clock ? clock : SdlClockMs;
    g_lastMotionMs = g_clock();
}

void ZerI_Pad_NoteEvent(const SDL_Event& e) {
    if (e.type == SDL_MOUSEMOTION) {
        // Shown again by the pad update the pump is part of.
        g_lastMotionMs = g_clock();
        return;
    }
    // Before the pads start nothing reads the presses; while Right Alt is
    // held the buttons are not read (Right Alt + Return is the full-screen
    // switch, not a press of START).
    if (!PadsInitialised || RightAltHeld) return;
    switch (e.type) {
        case SDL_KEYDOWN:
            for (int bit = 0; bit < PAD_BUTTON_COUNT; ++bit)
                for (uint16_t key : ZerI_Settings.keys[bit])
                    if (key != SDL_SCANCODE_UNKNOWN && key == e.key.keysym.scancode)
                        g_keyMouseTaps = uint16_t(g_keyMouseTaps | (1u << bit));
            break;
        case SDL_MOUSEBUTTONDOWN: {
            const int which = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1 : -1;
            if (which >= 0 && ZerI_Settings.mouseButtons[which] >= 0 && ZerI_Settings.mouseButtons[which] < PAD_BUTTON_COUNT)
                g_keyMouseTaps = uint16_t(g_keyMouseTaps | (1u << ZerI_Settings.mouseButtons[which]));
            break;
        }
        case SDL_CONTROLLERBUTTONDOWN: {
            const int port = PortOfInstance(e.cbutton.which);
            if (port >= 0) g_controllerTaps[port] |= ControllerPresses(false, e.cbutton.button, 0);
            break;
        }
        case SDL_CONTROLLERAXISMOTION: {
            const int port = PortOfInstance(e.caxis.which);
            if (port >= 0) g_controllerTaps[port] |= ControllerPresses(true, e.caxis.axis, e.caxis.value);
            break;
        }
        default:
            break;
    }
}

void ZerI_Pad_InitSystem() {
    // The pointer shows for a moment at start, then rests hidden.
    g_lastMotionMs = g_clock();
    if (PadKeyboardState) return;
    for (PadSlotRecord& s : PadSlot) s = PadSlotRecord{-1, nullptr, nullptr, 0, -1};
    PadKeyboardState = SDL_GetKeyboardState(nullptr);
    // Controllers on their own: a machine without haptics still gets its
    // pads.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        ZerI_Log_Error("ZerI_Pad_InitSystem", "Failed to initialise SDL GameController subsystem!\n");
        g_controllerSubsystem = false;
        return;
    }
    g_controllerSubsystem = true;
    SDL_InitSubSystem(SDL_INIT_HAPTIC);
    // A missing file adds no mappings and says nothing.
    SDL_RWops* rw = SDL_RWFromFile("gamecontrollerdb.txt", "rb");
    if (rw) SDL_GameControllerAddMappingsFromRW(rw, 1);
}

void ZerI_Pad_ReadController(SDL_GameController* c, uint8_t* buffer) {
    if (!c) {
        // Nothing pressed, sticks at rest.
        SetButtonWord(buffer, 0xFFFF);
        for (int i = 4; i < 8; ++i) buffer[i] = 0x80;
        return;
    }
    uint16_t word = 0xFFFF;
    for (int bit = 0; bit < PAD_BUTTON_COUNT; ++bit) {
        if (ReadBinding(c, ZerI_Settings.buttons[bit]) >= PRESS_THRESHOLD ||
            ReadBinding(c, ZerI_Settings.second[bit]) >= PRESS_THRESHOLD)
            word = uint16_t(word & ~(1u << bit));
    }
    SetButtonWord(buffer, word);
    for (int i = 0; i < 4; ++i) buffer[4 + i] = uint8_t(ReadBinding(c, ZerI_Settings.analog[i]) / 256 + 128);
}

bool ZerI_Pad_MouseCaptureKeyDown() { return KeyDown(SDL_SCANCODE_F1); }

uint16_t ZerI_Pad_ReadKeyboardMouse() {
    if (!PadKeyboardState) return 0xFFFF;
    if (SDL_WasInit(SDL_INIT_EVENTS)) SDL_PumpEvents();
    uint16_t w = 0xFFFF;
    auto press = [&](int bit) { w = uint16_t(w & ~(1u << bit)); };
    for (int bit = 0; bit < PAD_BUTTON_COUNT; ++bit) {
        for (uint16_t key : ZerI_Settings.keys[bit]) {
            if (key != SDL_SCANCODE_UNKNOWN && key < SDL_NUM_SCANCODES && KeyDown(SDL_Scancode(key))) {
                press(bit);
                break;
            }
        }
    }

    // F1: mouse capture with mouse look.
    bool f1 = ZerI_Pad_MouseCaptureKeyDown();
    if (f1 && !g_f1WasDown) {
        bool wasOn = MouseCaptured != 0;
        if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_SetRelativeMouseMode(wasOn ? SDL_FALSE : SDL_TRUE);
        std::printf("Mouse %s\n", wasOn ? "Released" : "Captured");
        std::fflush(stdout);
        MouseCaptured = wasOn ? 0 : 1;
        if (wasOn) NoteMouseReleased();
    }
    g_f1WasDown = f1;

    int dx = 0, dy = 0;
    uint32_t buttons = g_mouseReader(&dx, &dy);
    if ((buttons & SDL_BUTTON(SDL_BUTTON_LEFT)) && ZerI_Settings.mouseButtons[0] >= 0) press(ZerI_Settings.mouseButtons[0]);
    if ((buttons & SDL_BUTTON(SDL_BUTTON_RIGHT)) && ZerI_Settings.mouseButtons[1] >= 0) press(ZerI_Settings.mouseButtons[1]);

    if (MouseCaptured) {
        uint8_t* ram = g_ZerI_Memory ? g_ZerI_Memory : ConsoleRAM;
        // The motion is added to the angles the game holds now, not to a
        // copy kept here: the game writes them itself (spawn, map entry,
        // warps, respawn, a loaded save), and a kept copy would undo each
        // of those writes on the next poll.
        MouseLookYaw = int16_t(Ram_Read16(ram, PLAYER_YAW_ADDRESS));
        MouseLookPitch = int16_t(Ram_Read16(ram, PLAYER_PITCH_ADDRESS));
        MouseLookSeeded = 1;
        // Yaw wraps like the game's 16-bit angle; pitch stops at the limits.
        MouseLookYaw = int16_t(uint16_t(MouseLookYaw) + uint16_t(int(float(dx) * (-1.5f * ZerI_Settings.mouseSensitivity))));
        int pitch = MouseLookPitch + int(float(dy) * (1.5f * ZerI_Settings.mouseSensitivity));
        if (pitch < -800) pitch = -800;
        if (pitch > 800) pitch = 800;
        MouseLookPitch = int16_t(pitch);
        Ram_Write16(ram, PLAYER_YAW_ADDRESS, uint16_t(MouseLookYaw));
        Ram_Write16(ram, PLAYER_PITCH_ADDRESS, uint16_t(MouseLookPitch));
    }

    // F3: widescreen.
    bool f3 = KeyDown(SDL_SCANCODE_F3);
    if (f3 && !g_f3WasDown) {
        ZerI_Pad_SetWidescreen(!WidescreenEnabled, true);
    }
    g_f3WasDown = f3;
    return w;
}

void ZerI_Pad_SetWidescreen(bool on, bool notice) {
    // In force and kept for the next start, through the settings' one call.
    ZerI_Settings_Change("window.widescreen", on ? "true" : "false");
    if (notice) Notice_Start(WidescreenEnabled ? "WIDESCREEN" : "ORIGINAL", 100, 200, 3.0f);
}

namespace {
// Both ports from the devices, with the presses seen in the event queue
// since the last read; a read (`read`) then lets go of those presses.
void FillPorts(bool read) {
    uint16_t keys = uint16_t(ZerI_Pad_ReadKeyboardMouse() & ~g_keyMouseTaps);
    for (int port = 0; port < 2; ++port) {
        PadSlotRecord& slot = PadSlot[port];
        uint8_t* buf = slot.buffer;
        if (!buf) continue;
        ZerI_Pad_ReadController(slot.controller, buf);
        SetButtonWord(buf, uint16_t(ButtonWord(buf) & ~g_controllerTaps[port]));
        // A button held back stays so until no device of the port presses
        // it any more.
        const uint16_t pressed = uint16_t(~ButtonWord(buf) | (port == 0 ? ~keys : 0));
        g_heldBack[port] &= pressed;
        SetButtonWord(buf, uint16_t(ButtonWord(buf) | g_heldBack[port]));
        if (port == 0) keys = uint16_t(keys | g_heldBack[0]);
        if ((buf[2] & 0x09) == 0) {
            // SELECT + START switches analog mode once per hold; the game
            // sees nothing pressed meanwhile.
            SetButtonWord(buf, 0xFFFF);
            if (!slot.selectStartLatch) {
                if (buf[1] == PAD_TYPE_DIGITAL) {
                    buf[1] = PAD_TYPE_ANALOG;
                    ZerI_Log_Plain("[Zer-I] Port %d ANALOG: ON\n", port + 1);
                } else {
                    buf[1] = PAD_TYPE_DIGITAL;
                    ZerI_Log_Plain("[Zer-I] Port %d ANALOG: OFF\n", port + 1);
                }
            }
            slot.selectStartLatch = 1;
        } else {
            slot.selectStartLatch = 0;
        }
        if (port == 0 && keys != 0xFFFF) {
            buf[0] = 0;
            if (buf[1] != PAD_TYPE_DIGITAL) {
                if (buf[1] != PAD_TYPE_ANALOG) ZerI_Log_Plain("[Zer-I] Port %d ANALOG: OFF\n", port + 1);
                buf[1] = PAD_TYPE_DIGITAL;
            }
            SetButtonWord(buf, uint16_t(ButtonWord(buf) & keys));
        }
    }
    if (read) g_keyMouseTaps = g_controllerTaps[0] = g_controllerTaps[1] = 0;
}

void UpdatePads(bool read) {
    ZerI_Sys_PumpEvents();
    // While Right Alt is held the ports keep their last values, and presses
    // waiting for a read keep waiting.
    if (!RightAltHeld && PadsInitialised && !g_suspended) FillPorts(read);
    UpdatePointer();
}
}  // namespace

void ZerI_Pad_Update() { UpdatePads(true); }
void ZerI_Pad_Refresh() { UpdatePads(false); }

void ZerI_Pad_SetMouseCapture(bool captured) {
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_SetRelativeMouseMode(captured ? SDL_TRUE : SDL_FALSE);
    if (MouseCaptured && !captured) NoteMouseReleased();
    MouseCaptured = captured ? 1 : 0;
    UpdatePointer();
}

namespace {
// The keyboard's and the mouse's console buttons now, set = pressed, without
// the reading's own steps (the hotkeys, the mouse's motion).
uint16_t KeysHeld() {
    uint16_t bits = 0;
    for (int bit = 0; bit < PAD_BUTTON_COUNT; ++bit)
        for (uint16_t key : ZerI_Settings.keys[bit])
            if (key != SDL_SCANCODE_UNKNOWN && key < SDL_NUM_SCANCODES && KeyDown(SDL_Scancode(key)))
                bits = uint16_t(bits | (1u << bit));
    const uint32_t buttons = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetMouseState(nullptr, nullptr) : 0;
    for (int which = 0; which < 2; ++which) {
        const int8_t bit = ZerI_Settings.mouseButtons[which];
        if (bit >= 0 && bit < PAD_BUTTON_COUNT && (buttons & SDL_BUTTON(which == 0 ? SDL_BUTTON_LEFT : SDL_BUTTON_RIGHT)))
            bits = uint16_t(bits | (1u << bit));
    }
    return bits;
}
}  // namespace

uint16_t ZerI_Pad_HeldButtons(int port) {
    if (port < 0 || port > 1) return 0;
    uint8_t buf[PAD_BUFFER_SIZE] = {};
    ZerI_Pad_ReadController(PadSlot[port].controller, buf);
    uint16_t bits = uint16_t(~ButtonWord(buf));
    if (port == 0) bits = uint16_t(bits | KeysHeld());
    return bits;
}

uint16_t ZerI_Pad_ButtonsOf(int controllerButton) {
    uint16_t bits = 0;
    for (int bit = 0; bit < PAD_BUTTON_COUNT; ++bit)
        if (ZerI_Settings.buttons[bit] == controllerButton || ZerI_Settings.second[bit] == controllerButton)
            bits = uint16_t(bits | (1u << bit));
    return bits;
}

void ZerI_Pad_HoldBack(int port, uint16_t buttons) {
    if (port < 0 || port > 1) return;
    g_heldBack[port] = uint16_t(g_heldBack[port] | buttons);
    g_controllerTaps[port] = uint16_t(g_controllerTaps[port] & ~buttons);
    if (port == 0) g_keyMouseTaps = uint16_t(g_keyMouseTaps & ~buttons);
}

void ZerI_Pad_Suspend() {
    g_suspended = true;
    for (int port = 0; port < 2; ++port) g_heldAtSuspend[port] = ZerI_Pad_HeldButtons(port);
    g_suspendedCapture = MouseCaptured != 0;
    if (g_suspendedCapture && SDL_WasInit(SDL_INIT_VIDEO)) SDL_SetRelativeMouseMode(SDL_FALSE);
}

void ZerI_Pad_Resume() {
    g_suspended = false;
    for (int port = 0; port < 2; ++port)
        ZerI_Pad_HoldBack(port, uint16_t(ZerI_Pad_HeldButtons(port) & ~g_heldAtSuspend[port]));
    g_f1WasDown = ZerI_Pad_MouseCaptureKeyDown();
    g_f3WasDown = KeyDown(SDL_SCANCODE_F3);
    if (g_suspendedCapture && SDL_WasInit(SDL_INIT_VIDEO)) SDL_SetRelativeMouseMode(SDL_TRUE);
    g_suspendedCapture = false;
    // The mouse moved over the menu, not through the game's view.
    int dx = 0, dy = 0;
    g_mouseReader(&dx, &dy);
    g_lastMotionMs = g_clock();
    UpdatePointer();
}

void ZerI_Pad_ListDevices() {
    int joysticks = SDL_NumJoysticks();
    if (joysticks > 0) {
        ZerI_Log_Plain("[Zer-I] SDL GameController list:\n");
        for (int i = 0; i < joysticks; ++i) {
            if (!SDL_IsGameController(i)) continue;
            const char* name = SDL_GameControllerNameForIndex(i);
            ZerI_Log_Notice("[Zer-I]   %d '%s'\n", i, name ? name : "");
        }
    } else {
        ZerI_Log_Warn("[Zer-I] No SDL GameControllers found!\n");
    }
    int haptics = SDL_WasInit(SDL_INIT_HAPTIC) ? SDL_NumHaptics() : 0;
    if (haptics > 0) {
        ZerI_Log_Plain("[Zer-I] SDL haptic list:\n");
        for (int i = 0; i < haptics; ++i) {
            const char* name = SDL_HapticName(i);
            ZerI_Log_Notice("[Zer-I]   %d '%s'\n", i, name ? name : "");
        }
    } else {
        ZerI_Log_Warn("[Zer-I] No SDL haptics found!\n");
    }
}

namespace {
// A plugged-in controller onto a port, if one is free for it.
void BindController(int deviceIndex) {
    SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    if (id >= 0 && InstanceOpen(id)) return;  // already bound (start-up sends one event per device)
    PadSlotRecord* slot = nullptr;
    // The player's choice of the port-1 controller: it takes port 1 (the
    // first slot), and while it is plugged in the others leave that port
    // to it.
    const bool chosenHere = ZerI_Settings.playerOne >= 0 && ZerI_Settings.playerOne < SDL_NumJoysticks() &&
                            SDL_IsGameController(ZerI_Settings.playerOne);
    if (ZerI_Settings.playerOne == deviceIndex && !PadSlot[0].controller) {
        slot = &PadSlot[0];
    } else if (chosenHere && ZerI_Settings.playerOne != deviceIndex && !PadSlot[1].controller) {
        slot = &PadSlot[1];
    }
    for (PadSlotRecord& s : PadSlot) {
        if (slot) break;
        if (s.deviceIndex == -1 || s.deviceIndex == deviceIndex) {
            slot = &s;
            break;
        }
    }
    // Device indices shift when a device goes away: a slot left empty by a
    // removal takes the new controller rather than dropping it.
    if (slot && slot->controller) {
        slot = nullptr;
        for (PadSlotRecord& s : PadSlot)
            if (!s.controller) {
                slot = &s;
                break;
            }
    }
    if (!slot || slot->controller) return;
    SDL_GameController* c = SDL_GameControllerOpen(deviceIndex);
    slot->selectStartLatch = 0;
    if (!c) return;
    slot->controller = c;
    slot->instanceId = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
    if (slot->deviceIndex == -1) slot->deviceIndex = deviceIndex;
}
}  // namespace

void ZerI_Pad_ControllerAdded(int deviceIndex) {
    // The controllers already open stay open: the subsystem is not
    // restarted for a new one.
    ZerI_Pad_ListDevices();
    BindController(deviceIndex);
}

void ZerI_Pad_ChoosePortOne() {
    for (int port = 0; port < 2; ++port) {
        PadSlotRecord& s = PadSlot[port];
        if (s.controller) SDL_GameControllerClose(s.controller);
        s.controller = nullptr;
        s.instanceId = -1;
        s.deviceIndex = -1;
        g_controllerTaps[port] = 0;
        g_heldBack[port] = 0;
    }
    const int n = SDL_WasInit(SDL_INIT_GAMECONTROLLER) ? SDL_NumJoysticks() : 0;
    const int chosen = ZerI_Settings.playerOne;
    if (chosen >= 0 && chosen < n && SDL_IsGameController(chosen)) BindController(chosen);
    for (int i = 0; i < n; ++i)
        if (SDL_IsGameController(i)) BindController(i);
}

void ZerI_Pad_ControllerRemoved(int instanceId) {
    ZerI_Pad_ListDevices();
    for (int port = 0; port < 2; ++port) {
        PadSlotRecord& s = PadSlot[port];
        if (s.controller && s.instanceId == instanceId) {
            SDL_GameControllerClose(s.controller);
            s.controller = nullptr;
            s.instanceId = -1;
            g_controllerTaps[port] = 0;
            g_heldBack[port] = 0;
        }
    }
}

void ZerI_Pad_CloseAll() {
    for (PadSlotRecord& s : PadSlot) {
        if (s.controller) SDL_GameControllerClose(s.controller);
        s.controller = nullptr;
        s.instanceId = -1;
    }
    g_f1WasDown = g_f3WasDown = false;
    g_keyMouseTaps = g_controllerTaps[0] = g_controllerTaps[1] = 0;
    g_heldBack[0] = g_heldBack[1] = 0;
    g_suspended = g_suspendedCapture = false;
    g_controllerSubsystem = false;
}
