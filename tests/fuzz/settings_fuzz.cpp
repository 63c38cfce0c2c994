// The player's settings file: the input is the whole of Duskmoor.toml, read
// as the start-up reads it, then changed as F3 changes it. Every value that
// comes out lies in its range; a file that was not read is never written;
// one that was written still reads, with the change in it.
#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <toml++/toml.h>

#include "platform/input/pad.h"
#include "platform/system/settings.h"

namespace {

std::string ReadAll(const char* path) {
    // Binary mode keeps line endings as they are on disk, so the result can be compared byte for
    // byte with the input. A file that can't be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "settings fuzz: %s\n", what);
    std::abort();
}

// The low 15 bits hold the code and the invert bit sits apart. Codes from PAD_BIND_AXIS up are
// axes, in either direction: PAD_BIND_AXIS + 1 gives axis 1, below SDL's limit. Lower codes are
// buttons, refused when inverted or when only an axis will do.
bool BindingValid(uint16_t b, bool axisOnly) {
    if (b == PAD_BIND_NONE) return true;
    const uint16_t code = b & 0x7FFF;
    if (code >= PAD_BIND_AXIS) return code - PAD_BIND_AXIS < SDL_CONTROLLER_AXIS_MAX;
    return !axisOnly && !(b & PAD_BIND_INVERT) && code < SDL_CONTROLLER_BUTTON_MAX;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Static, so the exit handler can use it without a capture; mkdtemp writes the chosen name
    // over the X's in place.
    static std::string dir = (std::filesystem::temp_directory_path() / "dm_settings_fuzz_XXXXXX").string();
    if (!mkdtemp(dir.data())) return 0;
    std::filesystem::current_path(dir);
    // The handler steps out of the directory before removing it. The error_code overloads report
    // failure without throwing, since an exception leaving an exit handler would end the process.
    std::atexit([] {
        std::error_code ec;
        std::filesystem::current_path(std::filesystem::temp_directory_path(), ec);
        std::filesystem::remove_all(dir, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        // The inner block closes the stream, so the bytes are on disk before the load opens the
        // file.
        std::ofstream out(SETTINGS_FILE_NAME, std::ios::binary | std::ios::trunc);
        out << text;
    }
    const bool read = ZerI_Settings_Load(SETTINGS_FILE_NAME);
    // The range checks run whatever the load returned: a refused file must leave valid values too.
    const ZerI_SettingsRecord& s = ZerI_Settings;
    Check(s.windowWidth >= 160 && s.windowWidth <= 16384, "window width out of range");
    Check(s.windowHeight >= 160 && s.windowHeight <= 16384, "window height out of range");
    for (int p : {s.windowX, s.windowY})
        Check(p == SETTINGS_CENTRED || (p >= -32767 && p <= 32767), "window position out of range");
    // A NaN fails both comparisons, so it is caught here as well.
    Check(ZerI_Settings.mouseSensitivity >= 0.05f && ZerI_Settings.mouseSensitivity <= 20.0f, "sensitivity out of range");
    Check(s.smoothMotionRate == SETTINGS_RATE_DISPLAY ||
              (s.smoothMotionRate >= SETTINGS_MIN_RATE && s.smoothMotionRate <= SETTINGS_MAX_RATE),
          "smooth motion's rate out of range");
    Check(s.internalResolution >= SETTINGS_RESOLUTION_WINDOW && s.internalResolution <= SETTINGS_MAX_RESOLUTION,
          "internal resolution out of range");
    Check(ZerI_Settings.playerOne >= -1 && ZerI_Settings.playerOne <= 15, "player one out of range");
    for (int8_t m : ZerI_Settings.mouseButtons) Check(m >= -1 && m < PAD_BUTTON_COUNT, "mouse button out of range");
    for (int b = 0; b < PAD_BUTTON_COUNT; ++b) {
        // Scancodes are unsigned, so the upper bound is enough.
        for (uint16_t k : ZerI_Settings.keys[b]) Check(k < SDL_NUM_SCANCODES, "key out of range");
        Check(BindingValid(ZerI_Settings.buttons[b], false), "controller binding out of range");
        Check(BindingValid(ZerI_Settings.second[b], false), "second binding out of range");
    }
    for (uint16_t a : ZerI_Settings.analog) Check(BindingValid(a, true), "analog binding not an axis");

    // F3 in play: a file that was not read stays as it was; a rewritten one
    // reads back with the change.
    ZerI_Settings_Change("window.widescreen", s.widescreen ? "false" : "true");
    // Taken from the record after the change, so the check below compares the file with what the
    // program now holds.
    const bool wanted = ZerI_Settings.widescreen;
    const std::string after = ReadAll(SETTINGS_FILE_NAME);
    if (!read) Check(after == text, "a file that could not be read was written");
    // Unchanged text means there is no rewritten file to parse.
    if (after != text) {
        try {
            toml::table t = toml::parse(after);
            // value_exact gives an empty optional when the key is missing or not a boolean, and
            // that equals neither true nor false, so both cases fail.
            Check(t["window"]["widescreen"].value_exact<bool>() == wanted, "the change is not in the file");
        } catch (const toml::parse_error&) {
            Check(false, "the rewritten file does not read");
        }
    }
    ZerI_Settings_Forget();
    return 0;
}

// The seeds: the default file, a player's edited one, and damaged ones.
std::vector<std::vector<uint8_t>> DM_FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    auto seed = [&](const std::string& t) { seeds.emplace_back(t.begin(), t.end()); };
    ZerI_Settings_SetDefaults();
    seed(ZerI_Settings_DefaultText());
    seed("# mine\n[window]\nwidth = 1280 # wide\nheight = 720\nx = 10\ny = \"centred\"\nwidescreen = true\n"
         "[keyboard]\nup = [\"I\", \"Keypad 8\"]\n[controller.second]\nup = \"-lefty\"\n");
    // An inline table in place of a section header, and an integer for a fractional setting.
    seed("window = { width = 800 }\n[mouse]\nsensitivity = 2\n");
    seed("[graphics]\ninternal_resolution = \"3x\"\nscale_filter = \"nearest\"\n[window]\nsmooth_motion_rate = 45\n");
    // Not valid TOML: an unclosed header and a doubled equals sign.
    seed("[window\nwidth = = 3\n");
    // Valid TOML with unfit values: 99 is above the limit of 15, and an analog direction names a
    // button.
    seed("[controller]\nplayer_one = 99\n[controller.buttons]\ncross = \"z\"\n[controller.analog]\nleft_x = \"a\"\n");
    return seeds;
}
