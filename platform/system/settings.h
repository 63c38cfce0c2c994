// The player's settings file, "Duskmoor.toml" in the folder the game runs
// in: how the window starts, the mouse, which keys and controller inputs
// press the console's buttons, the settings menu's own key and chord, and
// the sound's volumes. Written with its defaults when there is none; a bad
// value or a damaged file costs one log line and that key's default, never
// the start. The program never writes over a file it could not read.
//
// The record below is the one place every part of the layer reads a
// setting from, and a setting changes in play through one call,
// ZerI_Settings_Change, which checks the value as the start reads it, puts
// it in force and writes it into its own line of the file.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

constexpr const char* SETTINGS_FILE_NAME = "Duskmoor.toml";
// A window position that lets the desktop centre the window.
constexpr int SETTINGS_CENTRED = INT32_MIN;
// The window's size the file can hold, on either side.
constexpr int SETTINGS_MIN_WINDOW_SIZE = 160;
constexpr int SETTINGS_MAX_WINDOW_SIZE = 16384;

// The console's buttons, as the settings name them and as bits of the pads'
// button word (cleared = pressed).
enum PadButtonBit : int {
    PAD_SELECT = 0, PAD_L3 = 1, PAD_R3 = 2, PAD_START = 3,
    PAD_UP = 4, PAD_RIGHT = 5, PAD_DOWN = 6, PAD_LEFT = 7,
    PAD_L2 = 8, PAD_R2 = 9, PAD_L1 = 10, PAD_R1 = 11,
    PAD_TRIANGLE = 12, PAD_CIRCLE = 13, PAD_CROSS = 14, PAD_SQUARE = 15,
    PAD_BUTTON_COUNT = 16
};

// Controller bindings: below 0x4000 an SDL game-controller button, 0x4000 +
// n SDL axis n, bit 15 inverts; PAD_BIND_NONE reads nothing.
constexpr uint16_t PAD_BIND_AXIS = 0x4000;
constexpr uint16_t PAD_BIND_INVERT = 0x8000;
constexpr uint16_t PAD_BIND_NONE = 0xFFFF;
// Keys per console button (SDL scancodes, 0 = no key).
constexpr int PAD_KEYS_PER_BUTTON = 4;
// Buttons of the settings menu's controller chord.
constexpr int SETTINGS_CHORD_BUTTONS = 2;
// Smooth motion at the display's own rate.
constexpr int SETTINGS_RATE_DISPLAY = 0;
constexpr int SETTINGS_MIN_RATE = 30;
constexpr int SETTINGS_MAX_RATE = 1000;
// Pictures drawn at the window's size, and the largest internal size.
constexpr int SETTINGS_RESOLUTION_WINDOW = 0;
constexpr int SETTINGS_MAX_RESOLUTION = 8;

struct ZerI_SettingsRecord {
    // [window]
    int windowWidth;
    int windowHeight;
    int windowX;
    int windowY;
    bool fullscreen;
    bool widescreen;
    // Pictures at the display's refresh rate between the game's own frames
    // (platform/render/smooth_motion.h).
    bool smoothMotion;
    // Only the camera moves in those pictures: enemies, objects, effects and
    // the weapon stay where their game frame put them (the cheaper pictures).
    bool smoothMotionCameraOnly;
    // Smooth motion's pictures a second at most, the game's own included;
    // SETTINGS_RATE_DISPLAY: as many as the display shows.
    int smoothMotionRate;
    // The size the pictures are drawn at: SETTINGS_RESOLUTION_WINDOW the
    // window's, 1 to 8 that many times the console's display size, scaled
    // to the window when they are shown.
    int internalResolution;
    // How a picture drawn at another size is scaled to the window: linear
    // (true) or nearest.
    bool scaleLinear;
    // [mouse]
    bool mouseCaptureAtStart;
    // Mouse look's scale over the console port's 1.5 units a pixel.
    float mouseSensitivity;
    // The console buttons of the left and right mouse buttons (-1: none).
    int8_t mouseButtons[2];
    // [keyboard]: the keys that press each console button (by button bit).
    uint16_t keys[PAD_BUTTON_COUNT][PAD_KEYS_PER_BUTTON];
    // [controller]: the SDL device index of the controller of port 1 (-1:
    // the first one plugged in); each console button's input and a second
    // one read beside it; the axes of the four analog bytes (right X, right
    // Y, left X, left Y).
    int playerOne;
    uint16_t buttons[PAD_BUTTON_COUNT];
    uint16_t second[PAD_BUTTON_COUNT];
    uint16_t analog[4];
    // [menu]: the key that opens and closes the settings menu, and the
    // controller buttons that do it held together (PAD_BIND_NONE: none).
    uint16_t menuKey;
    uint16_t menuChord[SETTINGS_CHORD_BUTTONS];
    // [sound]: volumes in percent.
    int masterVolume;
    int musicVolume;
    int effectsVolume;
};
// The settings in force.
extern ZerI_SettingsRecord ZerI_Settings;

// The window's state in play beside the record, read by the frame (where
// the picture lies), the projection and the menus: widescreen in force
// (window.widescreen), and the picture's aspect over the console's 4:3, set
// when widescreen goes on (1.0 until then; going off keeps the last one).
constexpr int WIDESCREEN_ACROSS = 16;
constexpr int WIDESCREEN_DOWN = 9;
extern uint8_t WidescreenEnabled;
extern float AspectFactor;
// Widescreen on or off in force: the aspect, and the projection told. A
// change of window.widescreen does it (F3, the menu); the start does it for
// the file's value.
void ZerI_Settings_SetWidescreen(bool on);
// Every setting's default.
ZerI_SettingsRecord ZerI_Settings_Defaults();

// The file the next platform start reads (right after the log file opens,
// so its complaints are in the log, and before the window is made).
void ZerI_Settings_UseFile(const std::string& path);
// Reads the file chosen by UseFile, if any (the platform start's step).
void ZerI_Settings_LoadChosen();

// Every setting back to its default, widescreen's state with it; no file.
void ZerI_Settings_SetDefaults();
// Reads the file at path into the settings. A missing file is written with
// the defaults; a file that cannot be read or parsed gives the defaults and
// is left alone (nothing is written to it in this run). Returns true when
// the values came from the file or the new file.
bool ZerI_Settings_Load(const std::string& path);
// The file's text with the current values (the defaults after SetDefaults),
// as the first run writes it.
std::string ZerI_Settings_DefaultText();

// A change in play: the setting named as in the file ("window.width",
// "keyboard.up", "controller.buttons.cross", "sound.music"), its value as
// the file writes it (`1280`, `true`, `["W", "Up"]`, `"cross"`). The value
// is checked as the start checks it, and a key or controller input that
// already presses another console button (or opens the menu, or is one of
// the fixed hotkeys) is refused as well. A good value is put in force at
// once (the applier below) and written into the setting's own line of the
// file, the rest of the file as it was. Returns "" for a change kept, else
// the reason, for the player: a refused value leaves the setting as it
// was; a value in force that the file cannot keep (no file was read this
// run, or its shape is one the line edit cannot follow) says so.
std::string ZerI_Settings_Change(std::string_view name, std::string_view value);
// A setting's value in force as the file writes it; "" for no such setting.
std::string ZerI_Settings_Text(std::string_view name);
// Every binding (keys, controller inputs, analog axes, mouse buttons, the
// menu's key and chord) back to its default, in force and written.
// Returns "" or, as Change does, why the file does not keep it.
std::string ZerI_Settings_RestoreBindings();
// What puts a changed setting in force beyond the record (the window's
// size, full screen, widescreen, smooth motion, the volumes, the port-1
// controller): called with the setting's name after every change. The
// platform's start sets it.
using ZerI_SettingAppliedFn = void (*)(std::string_view name);
void ZerI_Settings_SetApplier(ZerI_SettingAppliedFn apply);

// The windowed size as the window reports it after the player resized it
// (ignored while the window is full screen); written at the shutdown.
void ZerI_Settings_NoteWindowSize(int width, int height);
// Writes what changed since the file was read; called by the shutdown.
void ZerI_Settings_Flush();
// No file and the defaults from now on: the shutdown's last step, so a
// second start in one process reads only what it is given.
void ZerI_Settings_Forget();

// Names, as the file writes them: a console button ("cross"), a key (SDL's
// name, "Left Shift"), a controller input ("a", "-lefty", "none").
const char* ZerI_Settings_ButtonName(int bit);
std::string ZerI_Settings_KeyName(uint16_t scancode);
std::string ZerI_Settings_BindingName(uint16_t binding);
// Values as the file writes them: a quoted string, a button's list of keys
// (["Z", "Return"]), the menu's controller chord (["back", "start"]).
std::string ZerI_Settings_Quoted(std::string_view text);
std::string ZerI_Settings_KeyListText(const uint16_t* keys);
std::string ZerI_Settings_ChordText(const uint16_t* chord);
// What else a key does, for the player ("presses triangle", "opens the
// settings menu", "captures the mouse" for F1): "" when nothing but
// `exceptButton` (a button bit, or -1) has it.
std::string ZerI_Settings_KeyUse(uint16_t scancode, int exceptButton);
// The same of a controller input for the console buttons (either input).
std::string ZerI_Settings_BindingUse(uint16_t binding, int exceptButton);
