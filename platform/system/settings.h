// The player's settings file, "Duskmoor.toml" in the folder the game runs
// in: how the window starts, the mouse, and which keys and controller inputs
// press the console's buttons. Written with its defaults when there is none;
// a bad value or a damaged file costs one log line and that key's default,
// never the start. The program never writes over a file it could not read.
#pragma once
#include <cstdint>
#include <string>

constexpr const char* SETTINGS_FILE_NAME = "Duskmoor.toml";
// A window position that lets the desktop centre the window.
constexpr int SETTINGS_CENTRED = INT32_MIN;
// Smooth motion at the display's own rate.
constexpr int SETTINGS_RATE_DISPLAY = 0;
constexpr int SETTINGS_MIN_RATE = 30;
constexpr int SETTINGS_MAX_RATE = 1000;
// Pictures drawn at the window's size, and the largest internal size.
constexpr int SETTINGS_RESOLUTION_WINDOW = 0;
constexpr int SETTINGS_MAX_RESOLUTION = 8;

struct ZerI_SettingsRecord {
    int windowWidth = 640;
    int windowHeight = 480;
    int windowX = SETTINGS_CENTRED;
    int windowY = SETTINGS_CENTRED;
    bool fullscreen = false;
    bool widescreen = false;
    // Pictures at the display's refresh rate between the game's own frames
    // (platform/render/smooth_motion.h).
    bool smoothMotion = true;
    // Smooth motion's pictures a second at most, the game's own included;
    // SETTINGS_RATE_DISPLAY: as many as the display shows.
    int smoothMotionRate = SETTINGS_RATE_DISPLAY;
    bool mouseCaptureAtStart = false;
    // The size the pictures are drawn at: SETTINGS_RESOLUTION_WINDOW the
    // window's, 1 to 8 that many times the console's display size, scaled
    // to the window when they are shown.
    int internalResolution = SETTINGS_RESOLUTION_WINDOW;
    // How a picture drawn at another size is scaled to the window: linear
    // (true) or nearest.
    bool scaleLinear = true;
};
// The window and mouse settings in force (the pad tables live with the pads).
extern ZerI_SettingsRecord ZerI_Settings;

// The file the next platform start reads (right after the log file opens,
// so its complaints are in the log, and before the window is made).
void ZerI_Settings_UseFile(const std::string& path);
// Reads the file chosen by UseFile, if any (the platform start's step).
void ZerI_Settings_LoadChosen();

// Every setting back to its default (the pads' tables too); no file.
void ZerI_Settings_SetDefaults();
// Reads the file at path into the settings and the pad tables. A missing
// file is written with the defaults; a file that cannot be read or parsed
// gives the defaults and is left alone (nothing is written to it in this
// run). Returns true when the values came from the file or the new file.
bool ZerI_Settings_Load(const std::string& path);
// The file's text with the current values (the defaults after SetDefaults),
// as the first run writes it.
std::string ZerI_Settings_DefaultText();

// The presentation the player changed, kept for the next start: written to
// the file at once (only a file that was read or written by this run).
void ZerI_Settings_NoteWidescreen(bool on);
void ZerI_Settings_NoteFullscreen(bool on);
// The windowed size as the window reports it after the player resized it
// (ignored while the window is full screen); written at the shutdown.
void ZerI_Settings_NoteWindowSize(int width, int height);
// Writes what changed since the file was read; called by the shutdown.
void ZerI_Settings_Flush();
// No file and the defaults from now on: the shutdown's last step, so a
// second start in one process reads only what it is given.
void ZerI_Settings_Forget();
