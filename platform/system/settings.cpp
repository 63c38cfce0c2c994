/*
 * Keeps the game's settings in one live record, ZerI_Settings, and in step with a TOML file that
 * the player may also edit by hand. A table of entries ties dotted names to fields and kinds of
 * value; Read turns a TOML node into a field and Text turns it back, so loading, menu changes and
 * saving share one set of rules. ZerI_Settings_Load sets the defaults and lays the file's usable
 * values over them. ZerI_Settings_Change tries a value on a copy, checks it for conflicts, puts it
 * in force and has Keep edit its line. g_path and g_text carry the file between calls, so changes
 * reach the disk only after a load has succeeded.
 */
#include "platform/system/settings.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <vector>

#include <toml++/toml.h>

#include "platform/geometry/gte.h"
#include "platform/system/zeri_log.h"

namespace {

constexpr const char* WHERE = "ZerI_Settings_Load";
// Positions run from -32767 to 32767; they may be negative because a second screen can lie left of
// or above the main one.
constexpr int MAX_WINDOW_POSITION = 32767;
// Both limits are also spelt out in Read's message and in the text of a new file, so a change here
// must be made there too.
constexpr double MIN_SENSITIVITY = 0.05;
constexpr double MAX_SENSITIVITY = 20.0;

// The file this run read or wrote, and its text as it stands on the disk;
// empty when there is none this run may write.
std::string g_path;
// Keep edits this copy, not the file itself, and must store the new text here after a write;
// otherwise the next change would bring back the old lines.
std::string g_text;
// The path set by ZerI_Settings_UseFile for a later ZerI_Settings_LoadChosen. It is separate from
// g_path because choosing a file does not yet mean it could be read.
std::string g_chosen;
// Set when the player resizes the window, so that a drag with many size events ends in one write
// at ZerI_Settings_Flush.
bool g_windowChanged = false;
// Called with the setting's name after a change is in the record; null means nobody is told.
ZerI_SettingAppliedFn g_apply = nullptr;

// The console's buttons by their names in the file, in the order the file
// lists them.
struct ButtonName {
    // Used as an index into the record's keys, buttons and second arrays, not as a mask.
    int bit;
    const char* name;
};
constexpr ButtonName BUTTONS[] = {
    {PAD_UP, "up"},           {PAD_DOWN, "down"},         {PAD_LEFT, "left"},     {PAD_RIGHT, "right"},
    {PAD_TRIANGLE, "triangle"}, {PAD_CIRCLE, "circle"},   {PAD_CROSS, "cross"},   {PAD_SQUARE, "square"},
    {PAD_L1, "l1"},           {PAD_R1, "r1"},             {PAD_L2, "l2"},         {PAD_R2, "r2"},
    {PAD_L3, "l3"},           {PAD_R3, "r3"},             {PAD_START, "start"},   {PAD_SELECT, "select"},
};
// The position in this list is the index into the record's analog array, so the order is part of
// the meaning.
constexpr const char* ANALOG_NAMES[4] = {"right_x", "right_y", "left_x", "left_y"};

// Gives the button's bit, -1 for "none" or -2 for an unknown name. The two negatives must stay
// apart: -1 is a value the mouse buttons may hold, -2 is an error for Read to report.
int ButtonFromName(std::string_view name) {
    if (name == "none") return -1;
    for (const ButtonName& b : BUTTONS)
        if (name == b.name) return b.bit;
    return -2;
}

std::string Quoted(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// A controller input by SDL's names: "a", "dpup", "+leftx", "-lefty",
// "none". Axes pressed by a button carry their side, those of the analog
// bytes only their name.
std::string BindingText(uint16_t binding, bool side) {
    // Tested before the mask below, since "none" is a whole value of its own and not a code with
    // an invert bit.
    if (binding == PAD_BIND_NONE) return "none";
    // Drops the invert bit, leaving a button number below PAD_BIND_AXIS or PAD_BIND_AXIS plus an
    // axis number.
    const uint16_t code = binding & 0x7FFF;
    if (code < PAD_BIND_AXIS) {
        const char* s = SDL_GameControllerGetStringForButton(SDL_GameControllerButton(code));
        return s ? s : "none";
    }
    const char* s = SDL_GameControllerGetStringForAxis(SDL_GameControllerAxis(code - PAD_BIND_AXIS));
    if (!s) return "none";
    // The minus is written whatever side says, because dropping it would lose the direction. Side
    // only decides the plus: the left stick's plain X axis is "+leftx" for a button and "leftx"
    // for an analog byte.
    if (binding & PAD_BIND_INVERT) return std::string("-") + s;
    return side ? std::string("+") + s : std::string(s);
}

// The reverse of BindingText. It gives false and leaves out untouched for a name SDL does not
// know; an empty text counts as "none". "leftx" and "+leftx" give the same code, so a button bound
// to "leftx" is written back as "+leftx".
bool BindingFromText(std::string_view text, uint16_t& out) {
    if (text == "none" || text.empty()) {
        out = PAD_BIND_NONE;
        return true;
    }
    bool invert = false, axisOnly = false;
    if (text[0] == '-' || text[0] == '+') {
        invert = text[0] == '-';
        // A sign makes sense only for an axis, so "+a" is refused below and not taken as the
        // button "a".
        axisOnly = true;
        text.remove_prefix(1);
    }
    // SDL needs a terminated string, which a string_view does not promise, above all after its
    // first character was cut off.
    const std::string name(text);
    SDL_GameControllerAxis axis = SDL_GameControllerGetAxisFromString(name.c_str());
    if (axis != SDL_CONTROLLER_AXIS_INVALID) {
        out = uint16_t((invert ? PAD_BIND_INVERT : 0) | (PAD_BIND_AXIS + axis));
        return true;
    }
    if (axisOnly) return false;
    SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(name.c_str());
    if (button == SDL_CONTROLLER_BUTTON_INVALID) return false;
    out = uint16_t(button);
    return true;
}

bool HasKey(const uint16_t* keys, uint16_t k) {
    for (int i = 0; i < PAD_KEYS_PER_BUTTON; ++i)
        if (keys[i] == k) return true;
    return false;
}

// What a key does besides pressing `except` (a button bit, or -1), in s.
std::string KeyUseIn(const ZerI_SettingsRecord& s, uint16_t key, int except, bool menuKeyToo) {
    // Empty slots of a key list hold this value, so without the test an unset key would match the
    // first button that has a free slot.
    if (key == SDL_SCANCODE_UNKNOWN) return "";
    // The buttons are asked first, so a key with several uses is reported by its first button in
    // the order of BUTTONS.
    for (const ButtonName& b : BUTTONS)
        if (b.bit != except && HasKey(s.keys[b.bit], key)) return std::string("presses ") + b.name;
    if (menuKeyToo && key == s.menuKey) return "opens the settings menu";
    // F1, F3 and Right Alt have fixed uses that are not in the record, so they are named here.
    // This stops ZerI_Settings_Change from giving them away; loading a file does not ask.
    if (key == SDL_SCANCODE_F1) return "captures the mouse";
    if (key == SDL_SCANCODE_F3) return "switches widescreen";
    if (key == SDL_SCANCODE_RALT) return "holds the buttons back (Right Alt + Return is full screen)";
    return "";
}

// Names the first other button that has this input as its first or second one. The menu chord and
// the analog bytes are left out on purpose of sharing: by default the chord is back and start,
// which press select and start too, and the left stick serves both a button and an analog byte.
std::string BindingUseIn(const ZerI_SettingsRecord& s, uint16_t binding, int except) {
    if (binding == PAD_BIND_NONE) return "";
    for (const ButtonName& b : BUTTONS) {
        if (b.bit == except) continue;
        if (s.buttons[b.bit] == binding || s.second[b.bit] == binding) return std::string("presses ") + b.name;
    }
    return "";
}

std::string KeyText(uint16_t key) { return Quoted(SDL_GetScancodeName(SDL_Scancode(key))); }

// Empty slots are skipped, so gaps close up: W, empty, Up becomes ["W", "Up"]. No keys at all
// gives [], which Read accepts as a button without keys.
std::string KeyListText(const uint16_t* keys) {
    std::string out = "[";
    bool first = true;
    for (int i = 0; i < PAD_KEYS_PER_BUTTON; ++i) {
        if (keys[i] == SDL_SCANCODE_UNKNOWN) continue;
        if (!first) out += ", ";
        out += KeyText(keys[i]);
        first = false;
    }
    return out + "]";
}

// Writes the inputs without a plus sign and leaves out free places. Read refuses "none" inside a
// chord, so a free place must be missing from the list and not spelt out.
std::string ChordText(const uint16_t* chord) {
    std::string out = "[";
    bool first = true;
    for (int i = 0; i < SETTINGS_CHORD_BUTTONS; ++i) {
        if (chord[i] == PAD_BIND_NONE) continue;
        if (!first) out += ", ";
        out += Quoted(BindingText(chord[i], false));
        first = false;
    }
    return out + "]";
}

std::string PositionText(int v) { return v == SETTINGS_CENTRED ? "\"centred\"" : std::to_string(v); }
std::string RateText(int v) { return v == SETTINGS_RATE_DISPLAY ? "\"display\"" : std::to_string(v); }
// A scale of 4 is written as "4x" in quotes, the two-character form that Read expects.
std::string ResolutionText(int v) {
    return v == SETTINGS_RESOLUTION_WINDOW ? "\"window\"" : "\"" + std::to_string(v) + "x\"";
}
const char* FilterText(bool linear) { return linear ? "\"linear\"" : "\"nearest\""; }
const char* BoolText(bool b) { return b ? "true" : "false"; }

std::string SensitivityText(float s) {
    char buf[32];
    // Six significant digits hide the float's rounding: 0.3f is 0.300000012 as a double but comes
    // out as 0.3.
    std::snprintf(buf, sizeof buf, "%g", double(s));
    std::string t = buf;
    // Keeps the value a TOML float: 1 becomes 1.0, while 2.5 already has its point.
    if (t.find_first_of(".e") == std::string::npos) t += ".0";
    return t;
}

// A value as the player wrote it, on one line.
std::string NodeText(const toml::node& n) {
    // Strings are quoted again so that the log shows the difference between 640 and "640", which
    // is often the very reason a value was refused.
    if (std::optional<std::string_view> s = n.value_exact<std::string_view>()) return Quoted(*s);
    if (const toml::array* a = n.as_array()) {
        std::string out = "[";
        for (size_t i = 0; i < a->size(); ++i) out += (i ? ", " : "") + NodeText(*a->get(i));
        return out + "]";
    }
    std::ostringstream s;
    if (const toml::table* t = n.as_table()) {
        s << "{ " << *t << " }";
    } else {
        // Visits the node by its real type, so numbers, booleans and dates all print through their
        // own stream operator.
        n.visit([&](const auto& v) { s << v; });
    }
    std::string out = s.str();
    // A nested table may print over several lines; a log entry has to stay on one.
    for (char& c : out)
        if (c == '\n') c = ' ';
    return out;
}

// --- The settings, one entry each ------------------------------------------

enum Kind {
    K_INT,          // a whole number in [lo, hi]
    K_POSITION,     // a window position or "centred"
    K_BOOL,
    K_SENSITIVITY,
    K_MOUSE_BUTTON, // index: left 0, right 1
    K_KEYS,         // index: the button bit
    K_BUTTON,       // index: the button bit (controller.buttons)
    K_SECOND,       // index: the button bit (controller.second)
    K_AXIS,         // index: the analog byte
    K_MENU_KEY,
    K_MENU_CHORD,
    K_RATE,         // smooth motion's rate: 30 to 1000 or "display"
    K_RESOLUTION,   // "window", or "1x" to "8x"
    K_FILTER,       // "linear" or "nearest"
};

// Ties a place in the file to a field of the record. The kind says which of the members below
// count: a value of one of the special kinds goes to a field that Text and Read name themselves.
struct Entry {
    std::string table;  // "window", "controller.buttons"
    std::string key;
    Kind kind;
    // Read only by the kinds that live in arrays; which array it indexes depends on the kind.
    int index = 0;
    // Set for K_INT and K_POSITION; both Text and Read follow it without a null test, so an entry
    // of those kinds must have it.
    int ZerI_SettingsRecord::*intField = nullptr;
    // Set for K_BOOL alone, and followed without a null test as well.
    bool ZerI_SettingsRecord::*boolField = nullptr;
    // Inclusive limits, read for K_INT only.
    int lo = 0, hi = 0;
    // The name the menu and the log use: table "controller.buttons" and key "up" give
    // "controller.buttons.up".
    std::string Name() const { return table + "." + key; }
    // Depends on the order of Kind: everything from K_MOUSE_BUTTON to K_MENU_CHORD is a binding. A
    // new kind placed between them is taken by ZerI_Settings_RestoreBindings, one placed outside
    // is not.
    bool IsBinding() const { return kind >= K_MOUSE_BUTTON && kind <= K_MENU_CHORD; }
};

// Every setting, in the order the file lists them and the start reads them.
const std::vector<Entry>& Entries() {
    // Built once at the first call and not changed afterwards, so pointers to its elements, as
    // FindEntry gives them, stay good for the rest of the run.
    static const std::vector<Entry> entries = [] {
        using R = ZerI_SettingsRecord;
        std::vector<Entry> e;
        auto number = [&](const char* table, const char* key, int R::*field, int lo, int hi) {
            Entry x{table, key, K_INT};
            x.intField = field;
            x.lo = lo;
            x.hi = hi;
            e.push_back(x);
        };
        auto flag = [&](const char* table, const char* key, bool R::*field) {
            Entry x{table, key, K_BOOL};
            x.boolField = field;
            e.push_back(x);
        };
        auto position = [&](const char* key, int R::*field) {
            Entry x{"window", key, K_POSITION};
            x.intField = field;
            e.push_back(x);
        };
        number("window", "width", &R::windowWidth, SETTINGS_MIN_WINDOW_SIZE, SETTINGS_MAX_WINDOW_SIZE);
        number("window", "height", &R::windowHeight, SETTINGS_MIN_WINDOW_SIZE, SETTINGS_MAX_WINDOW_SIZE);
        position("x", &R::windowX);
        position("y", &R::windowY);
        flag("window", "fullscreen", &R::fullscreen);
        flag("window", "widescreen", &R::widescreen);
        flag("window", "smooth_motion", &R::smoothMotion);
        e.push_back(Entry{"window", "smooth_motion_rate", K_RATE});
        flag("window", "smooth_motion_camera_only", &R::smoothMotionCameraOnly);
        e.push_back(Entry{"graphics", "internal_resolution", K_RESOLUTION});
        e.push_back(Entry{"graphics", "scale_filter", K_FILTER});
        flag("mouse", "capture_at_start", &R::mouseCaptureAtStart);
        e.push_back(Entry{"mouse", "sensitivity", K_SENSITIVITY});
        e.push_back(Entry{"mouse", "left_button", K_MOUSE_BUTTON, 0});
        e.push_back(Entry{"mouse", "right_button", K_MOUSE_BUTTON, 1});
        for (const ButtonName& b : BUTTONS) e.push_back(Entry{"keyboard", b.name, K_KEYS, b.bit});
        // -1 means the first controller plugged in; 0 to 15 is a place in SDL's list.
        number("controller", "player_one", &R::playerOne, -1, 15);
        for (const ButtonName& b : BUTTONS) e.push_back(Entry{"controller.buttons", b.name, K_BUTTON, b.bit});
        for (const ButtonName& b : BUTTONS) e.push_back(Entry{"controller.second", b.name, K_SECOND, b.bit});
        for (int i = 0; i < 4; ++i) e.push_back(Entry{"controller.analog", ANALOG_NAMES[i], K_AXIS, i});
        e.push_back(Entry{"menu", "key", K_MENU_KEY});
        e.push_back(Entry{"menu", "controller", K_MENU_CHORD});
        number("sound", "master", &R::masterVolume, 0, 100);
        number("sound", "music", &R::musicVolume, 0, 100);
        number("sound", "effects", &R::effectsVolume, 0, 100);
        return e;
    }();
    return entries;
}

// A plain search by full name, null when there is none. Callers that take a name from outside must
// test for null.
const Entry* FindEntry(std::string_view name) {
    for (const Entry& e : Entries())
        if (e.Name() == name) return &e;
    return nullptr;
}

// The value of an entry as the file writes it.
std::string Text(const Entry& e, const ZerI_SettingsRecord& s) {
    // Must write a form that Read accepts and that gives the same text again, since Keep compares
    // the two after reading its own edit back. A new kind needs a case in both.
    switch (e.kind) {
        case K_INT: return std::to_string(s.*e.intField);
        case K_POSITION: return PositionText(s.*e.intField);
        case K_BOOL: return BoolText(s.*e.boolField);
        case K_SENSITIVITY: return SensitivityText(s.mouseSensitivity);
        // A stored -1 matches no button and comes out as "none", which Read turns into -1 again.
        case K_MOUSE_BUTTON: return Quoted(ZerI_Settings_ButtonName(s.mouseButtons[e.index]));
        case K_KEYS: return KeyListText(s.keys[e.index]);
        case K_BUTTON: return Quoted(BindingText(s.buttons[e.index], true));
        case K_SECOND: return Quoted(BindingText(s.second[e.index], true));
        case K_AXIS: return Quoted(BindingText(s.analog[e.index], false));
        case K_MENU_KEY: return KeyText(s.menuKey);
        case K_MENU_CHORD: return ChordText(s.menuChord);
        case K_RATE: return RateText(s.smoothMotionRate);
        case K_RESOLUTION: return ResolutionText(s.internalResolution);
        case K_FILTER: return FilterText(s.scaleLinear);
    }
    return "";
}

// Reads one value into s; "" when it holds, else why not (the log line and
// the menu say it after the value).
std::string Read(const Entry& e, const toml::node& n, ZerI_SettingsRecord& s) {
    // Each case stores only after its checks have passed, so a refused value leaves the field as
    // it was. Apply depends on this: the field then still holds the default that the log line
    // names.
    switch (e.kind) {
        case K_INT: {
            std::optional<int64_t> v = n.value_exact<int64_t>();
            if (!v) return "is not a whole number";
            // Compared as 64-bit numbers before the cast; a huge number cut down to int first
            // could land inside the range.
            if (*v < e.lo || *v > e.hi)
                return "is out of range (" + std::to_string(e.lo) + " to " + std::to_string(e.hi) + ")";
            s.*e.intField = int(*v);
            return "";
        }
        case K_POSITION: {
            // Both spellings are read, but PositionText writes "centred", so the other one changes
            // when the entry is next saved.
            if (std::optional<std::string_view> t = n.value_exact<std::string_view>()) {
                if (*t != "centred" && *t != "centered") return "is neither a position nor \"centred\"";
                s.*e.intField = SETTINGS_CENTRED;
                return "";
            }
            std::optional<int64_t> v = n.value_exact<int64_t>();
            if (!v || *v < -MAX_WINDOW_POSITION || *v > MAX_WINDOW_POSITION)
                return "is neither a position nor \"centred\"";
            s.*e.intField = int(*v);
            return "";
        }
        case K_BOOL: {
            std::optional<bool> v = n.value_exact<bool>();
            if (!v) return "is neither true nor false";
            s.*e.boolField = *v;
            return "";
        }
        case K_SENSITIVITY: {
            std::optional<double> v = n.value<double>();  // a whole number is taken as well
            // Written as a negated range so that nan is refused: each comparison with it is false,
            // and the plain opposite, below or above, would let it through.
            if (!v || !(*v >= MIN_SENSITIVITY && *v <= MAX_SENSITIVITY)) return "is not a number from 0.05 to 20";
            s.mouseSensitivity = float(*v);
            return "";
        }
        case K_MOUSE_BUTTON: {
            std::optional<std::string_view> t = n.value_exact<std::string_view>();
            const int bit = t ? ButtonFromName(*t) : -2;
            if (bit == -2) return "is not a console button";
            s.mouseButtons[e.index] = int8_t(bit);
            return "";
        }
        case K_KEYS: {
            // Starts with four empty slots and is copied as a whole at the end. A shorter list
            // therefore clears the keys of the old one, and a bad name halfway changes nothing.
            uint16_t keys[PAD_KEYS_PER_BUTTON] = {};
            int count = 0;
            std::string why;
            // Adds one name to keys, or sets why. The loop below stops taking names once why is
            // set, so the first fault is the one reported.
            auto take = [&](const toml::node& x) {
                std::optional<std::string_view> t = x.value_exact<std::string_view>();
                if (!t) {
                    why = "is not a list of key names";
                    return;
                }
                const std::string name(*t);
                SDL_Scancode code = SDL_GetScancodeFromName(name.c_str());
                if (code == SDL_SCANCODE_UNKNOWN) {
                    why = "names a key SDL does not know (" + Quoted(name) + ")";
                    return;
                }
                // Checked before the store, because one more key would be written past the end of
                // the array.
                if (count == PAD_KEYS_PER_BUTTON) {
                    why = "has more than four keys";
                    return;
                }
                keys[count++] = uint16_t(code);
            };
            if (const toml::array* a = n.as_array()) {
                for (const toml::node& x : *a)
                    if (why.empty()) take(x);
            } else {
                // A single name without brackets counts as a list of one: up = "W" is the same as
                // up = ["W"].
                take(n);
            }
            if (!why.empty()) return why;
            for (int i = 0; i < PAD_KEYS_PER_BUTTON; ++i) s.keys[e.index][i] = keys[i];
            return "";
        }
        case K_BUTTON:
        case K_SECOND: {
            std::optional<std::string_view> t = n.value_exact<std::string_view>();
            uint16_t code = 0;
            if (!t || !BindingFromText(*t, code)) return "is not an SDL controller button or axis";
            (e.kind == K_BUTTON ? s.buttons : s.second)[e.index] = code;
            return "";
        }
        case K_AXIS: {
            std::optional<std::string_view> t = n.value_exact<std::string_view>();
            uint16_t code = 0;
            // "none" is allowed. Otherwise the invert bit is masked off first, so "-lefty" passes
            // as an axis, while "a", whose code is 0, is refused as a button.
            if (!t || !BindingFromText(*t, code) || (code != PAD_BIND_NONE && (code & 0x7FFF) < PAD_BIND_AXIS))
                return "is not an SDL controller axis";
            s.analog[e.index] = code;
            return "";
        }
        case K_MENU_KEY: {
            std::optional<std::string_view> t = n.value_exact<std::string_view>();
            if (!t) return "is not a key name";
            const std::string name(*t);
            SDL_Scancode code = SDL_GetScancodeFromName(name.c_str());
            if (code == SDL_SCANCODE_UNKNOWN) return "names a key SDL does not know";
            s.menuKey = uint16_t(code);
            return "";
        }
        case K_MENU_CHORD: {
            // Both places start free, so a list of one leaves the second free and an empty list
            // means no chord at all.
            uint16_t chord[SETTINGS_CHORD_BUTTONS] = {PAD_BIND_NONE, PAD_BIND_NONE};
            const toml::array* a = n.as_array();
            const std::string why = "is not a list of at most two SDL controller buttons";
            if (!a || a->size() > size_t(SETTINGS_CHORD_BUTTONS)) return why;
            for (size_t i = 0; i < a->size(); ++i) {
                std::optional<std::string_view> t = a->get(i)->value_exact<std::string_view>();
                uint16_t code = 0;
                // An axis has a code from PAD_BIND_AXIS up, so the last test keeps the chord to
                // real buttons.
                if (!t || *t == "none" || !BindingFromText(*t, code) || code >= PAD_BIND_AXIS) return why;
                chord[i] = code;
            }
            for (int i = 0; i < SETTINGS_CHORD_BUTTONS; ++i) s.menuChord[i] = chord[i];
            return "";
        }
        case K_RATE: {
            // Any other string falls through to the number test, fails there and gets the message
            // with both allowed forms.
            if (std::optional<std::string_view> t = n.value_exact<std::string_view>(); t && *t == "display") {
                s.smoothMotionRate = SETTINGS_RATE_DISPLAY;
                return "";
            }
            std::optional<int64_t> v = n.value_exact<int64_t>();
            if (!v || *v < SETTINGS_MIN_RATE || *v > SETTINGS_MAX_RATE)
                return "is neither \"display\" nor a whole number from " + std::to_string(SETTINGS_MIN_RATE) + " to " +
                       std::to_string(SETTINGS_MAX_RATE);
            s.smoothMotionRate = int(*v);
            return "";
        }
        case K_RESOLUTION: {
            std::optional<std::string_view> t = n.value_exact<std::string_view>();
            if (t && *t == "window") {
                s.internalResolution = SETTINGS_RESOLUTION_WINDOW;
                return "";
            }
            // Exactly one digit and an x: "4x" gives '4' - '0' = 4, while "0x" fails the lower
            // limit and "10x" the length.
            if (t && t->size() == 2 && (*t)[1] == 'x' && (*t)[0] >= '1' &&
                (*t)[0] <= char('0' + SETTINGS_MAX_RESOLUTION)) {
                s.internalResolution = (*t)[0] - '0';
                return "";
            }
            return "is neither \"window\" nor \"1x\" to \"8x\"";
        }
        case K_FILTER: {
            std::optional<std::string_view> t = n.value_exact<std::string_view>();
            if (!t || (*t != "linear" && *t != "nearest")) return "is neither \"linear\" nor \"nearest\"";
            s.scaleLinear = *t == "linear";
            return "";
        }
    }
    return "is not a setting";
}

// Fallback is the text of the value still in the record, so it must be taken after Read has
// refused the new one.
void Bad(const std::string& key, const toml::node& value, const std::string& why, const std::string& fallback) {
    ZerI_Log_Error(WHERE, "%s: %s = %s %s; the default %s is used\n", SETTINGS_FILE_NAME, key.c_str(),
                   NodeText(value).c_str(), why.c_str(), fallback.c_str());
}

// Keys the program does not know are named once each, so a misspelt key is
// found.
void NameUnknown(const toml::table& t, const std::string& prefix, const std::set<std::string>& known) {
    for (const auto& [k, v] : t) {
        const std::string key(k.str());
        // A known name is passed over even if its value is bad; Read or Table reports that, and
        // the player gets one line, not two.
        if (known.count(key)) continue;
        ZerI_Log_Error(WHERE, "%s: %s%s is not a setting; it is ignored\n", SETTINGS_FILE_NAME, prefix.c_str(),
                       key.c_str());
    }
}

// Key is what is looked up in t, name is what the log prints. For a sub-table they differ:
// "buttons" is looked up, "controller.buttons" is printed. A missing table is no fault and gets no
// line.
const toml::table* Table(const toml::table& t, const std::string& key, const std::string& name) {
    const toml::node* n = t.get(key);
    if (!n) return nullptr;
    if (const toml::table* sub = n->as_table()) return sub;
    ZerI_Log_Error(WHERE, "%s: %s = %s is not a table; its settings take their defaults\n", SETTINGS_FILE_NAME,
                   name.c_str(), NodeText(*n).c_str());
    return nullptr;
}

// The tables of the file in the order they are read; a sub-table's name
// has its parent's before the dot.
constexpr const char* TABLES[] = {"window",     "graphics",           "mouse",             "keyboard",
                                  "controller", "controller.buttons", "controller.second", "controller.analog",
                                  "menu",       "sound"};

// A table of the file by its dotted name, or null (with the line for one
// that is not a table).
const toml::table* FindTable(const toml::table& root, const std::string& name) {
    // Splits at the first dot only, so it serves names of one or two parts, which is what TABLES
    // holds.
    const size_t dot = name.find('.');
    if (dot == std::string::npos) return Table(root, name, name);
    const toml::node* parent = root.get(name.substr(0, dot));
    if (!parent || !parent->as_table()) return nullptr;  // its parent has had its line
    return Table(*parent->as_table(), name.substr(dot + 1), name);
}

// Reads into ZerI_Settings directly, so the defaults must be in it before the call; whatever the
// file leaves out or gets wrong simply stays as it was.
void Apply(const toml::table& root) {
    std::set<std::string> tops;
    // Only names without a dot stand at the top of the file. With "controller.buttons" the
    // player's key there is "controller", and "buttons" is checked one level down.
    for (const char* t : TABLES)
        if (!std::strchr(t, '.')) tops.insert(t);
    NameUnknown(root, "", tops);
    for (const char* name : TABLES) {
        const toml::table* t = FindTable(root, name);
        if (!t) continue;
        std::set<std::string> known;
        for (const Entry& e : Entries())
            if (e.table == name) known.insert(e.key);
        // Its sub-tables are keys of it too.
        const std::string prefix = std::string(name) + ".";
        // For "controller." this adds "buttons", "second" and "analog" to the known keys; without
        // it each of those tables would be logged as an unknown setting.
        for (const char* sub : TABLES) {
            const std::string s(sub);
            if (s.rfind(prefix, 0) == 0) known.insert(s.substr(prefix.size()));
        }
        NameUnknown(*t, std::string(name) + ".", known);
        for (const Entry& e : Entries()) {
            if (e.table != name) continue;
            const toml::node* n = t->get(e.key);
            if (!n) continue;
            const std::string why = Read(e, *n, ZerI_Settings);
            if (!why.empty()) Bad(e.Name(), *n, why, Text(e, ZerI_Settings));
        }
    }
    // A key that presses two buttons presses both: the file may say so, but
    // the player is told, once for each pair.
    for (size_t i = 0; i < std::size(BUTTONS); ++i)
        for (uint16_t k : ZerI_Settings.keys[BUTTONS[i].bit]) {
            if (k == SDL_SCANCODE_UNKNOWN) continue;
            // Looks only at buttons before this one, so a key shared by up and down is reported at
            // down and not a second time at up.
            for (size_t j = 0; j < i; ++j)
                if (HasKey(ZerI_Settings.keys[BUTTONS[j].bit], k))
                    ZerI_Log_Warn("[Zer-I] %s: keyboard.%s has %s, which keyboard.%s has too: it presses both\n",
                                  SETTINGS_FILE_NAME, BUTTONS[i].name, KeyText(k).c_str(), BUTTONS[j].name);
        }
}

// --- Writing ---------------------------------------------------------------

// Written beside the file and renamed over it, so a failed write never
// leaves half a file.
bool WriteWhole(const std::string& path, const std::string& text) {
    const std::string temp = path + ".new";
    {
        // Binary keeps the line ends as they are in text. The block around the stream closes it
        // before the rename, which Windows can refuse for an open file.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << text;
        // The stream buffers, so a full disk may show only when the data is pushed out; the test
        // has to come after this.
        out.flush();
        if (!out) {
            std::error_code ec;
            std::filesystem::remove(temp, ec);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) std::filesystem::remove(temp, ec);
    return !ec;
}

// The text with table.key set to value, everything else (comments, order,
// the other keys) as it was: the key's line is rewritten in place, or added
// at the end of its table, or the table is added at the end of the file.
std::string SetKey(const std::string& text, const std::string& table, const std::string& key,
                   const std::string& value) {
    std::vector<std::string> lines;
    {
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) lines.push_back(line);
    }
    // Also takes off a carriage return, which getline leaves at the end of each line of a file
    // with Windows line ends.
    auto trim = [](std::string_view s) {
        size_t a = s.find_first_not_of(" \t\r");
        if (a == std::string_view::npos) return std::string_view();
        size_t b = s.find_last_not_of(" \t\r");
        return s.substr(a, b - a + 1);
    };
    // Reads a table header: "[ window ] # size" gives "window". A line that starts with [[ is an
    // array of tables and is not counted, nor is a bare "[]".
    auto headerOf = [&](const std::string& line, std::string& name) {
        std::string_view t = trim(line);
        if (t.size() < 3 || t[0] != '[' || t[1] == '[') return false;
        size_t close = t.find(']');
        if (close == std::string_view::npos) return false;
        name = std::string(trim(t.substr(1, close - 1)));
        return true;
    };
    std::string current;
    // The last line of the table that holds something, or -1 when the table is not in the text. A
    // new key goes after it.
    long lastInTable = -1;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string name;
        if (headerOf(lines[i], name)) {
            current = name;
            if (current == table) lastInTable = long(i);
            continue;
        }
        if (current != table) continue;
        std::string_view t = trim(lines[i]);
        // Blank lines and comments do not move the mark: those at a table's end often introduce
        // the next table, and a new key should stand before them.
        if (!t.empty() && t[0] != '#') lastInTable = long(i);
        // A first, rough test. For "smooth_motion" it also lets "smooth_motion_rate = 60" through,
        // but then the rest starts with "_rate" and the test for the equals sign drops it.
        if (t.substr(0, key.size()) != key) continue;
        std::string_view rest = trim(t.substr(key.size()));
        if (rest.empty() || rest[0] != '=') continue;
        // Keep a comment after the old value.
        std::string_view old = trim(rest.substr(1));
        // Becomes the length of the old value within old; what follows it, usually a comment, is
        // kept.
        size_t end = 0;
        if (!old.empty() && old[0] == '"') {
            // The search starts after the opening quote, so a # within the quotes is not mistaken
            // for a comment.
            end = old.find('"', 1);
            end = end == std::string_view::npos ? old.size() : end + 1;
        } else if (!old.empty() && old[0] == '[') {
            // A list: up to its closing bracket, past the quoted names.
            bool quoted = false;
            for (end = 1; end < old.size(); ++end) {
                // Steps over an escaped character, so an escaped quote does not end the name it
                // stands in.
                if (old[end] == '\\' && quoted) {
                    ++end;
                    continue;
                }
                if (old[end] == '"') quoted = !quoted;
                if (old[end] == ']' && !quoted) break;
            }
            // The escape step can carry end beyond the text, so it is cut back here. A list that
            // goes on over more lines has no bracket on this one and is taken to the line's end;
            // Keep then finds that the result does not parse.
            end = end < old.size() ? end + 1 : old.size();
        } else {
            // A bare number or word ends at its comment. The spaces before the # are given back,
            // so "640            # size" set to 800 keeps its gap.
            end = old.find('#');
            if (end == std::string_view::npos) end = old.size();
            while (end > 0 && (old[end - 1] == ' ' || old[end - 1] == '\t')) --end;
        }
        const size_t indent = lines[i].find_first_not_of(" \t");
        // Old is a view into this very line. The whole right side is built as a new string before
        // the assignment replaces what the view points to.
        lines[i] = lines[i].substr(0, indent) + key + " = " + value + std::string(old.substr(end));
        std::string out;
        for (const std::string& l : lines) out += l + "\n";
        return out;
    }
    if (lastInTable >= 0) {
        lines.insert(lines.begin() + lastInTable + 1, key + " = " + value);
    } else {
        // One blank line sets the new table off from what stands before it, unless there is one
        // already.
        if (!lines.empty() && !trim(lines.back()).empty()) lines.push_back("");
        lines.push_back("[" + table + "]");
        lines.push_back(key + " = " + value);
    }
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

// The node at a dotted table's key in a parsed file, or null.
const toml::node* NodeAt(const toml::table& root, const Entry& e) {
    // Goes down one table for each part of the name, so "controller.buttons" takes two steps. A
    // part that is missing or is not a table makes t null, ends the walk and gives null.
    const toml::table* t = &root;
    size_t from = 0;
    while (t) {
        const size_t dot = e.table.find('.', from);
        const std::string part = e.table.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
        const toml::node* n = t->get(part);
        t = n ? n->as_table() : nullptr;
        if (dot == std::string::npos) break;
        from = dot + 1;
    }
    return t ? t->get(e.key) : nullptr;
}

// The values of these entries into their own lines of the file's text,
// checked by reading the new text back before it replaces the old: a file
// of a shape the line edit does not follow is left alone. "" when written,
// else why not.
std::string Keep(const std::vector<const Entry*>& entries) {
    // Empty after a failed load, so a file the player must still repair is not overwritten by a
    // menu change.
    if (g_path.empty())
        return std::string("it is in force for this run, but ") + SETTINGS_FILE_NAME +
               " could not be read at the start, so it is not written";
    std::string text = g_text;
    // The edits build on one another in memory, so several entries cost one check and one write,
    // and either all of them go to the file or none.
    for (const Entry* e : entries) text = SetKey(text, e->table, e->key, Text(*e, ZerI_Settings));
    // The value already stands there in the same form, so the disk is not touched.
    if (text == g_text) return "";
    bool same = true;
    // If the text does not parse at all, no single entry can be blamed and the message names the
    // first.
    const Entry* bad = entries.empty() ? nullptr : entries.front();
    try {
        toml::table t = toml::parse(text, g_path);
        for (const Entry* e : entries) {
            ZerI_SettingsRecord scratch = ZerI_Settings;
            const toml::node* n = NodeAt(t, *e);
            // All three tests count. The scratch record starts with the live values, so with a
            // missing node or a refused value the texts would still be equal. Examples of what
            // fails here are a table written as window = { width = 640 }, or a quoted key, which
            // the line edit does not see and would add a second time.
            if (!n || !Read(*e, *n, scratch).empty() || Text(*e, scratch) != Text(*e, ZerI_Settings)) {
                same = false;
                bad = e;
                break;
            }
        }
    } catch (const toml::parse_error&) {
        same = false;
    }
    if (!same) {
        const std::string name = bad ? bad->Name() : "the setting";
        ZerI_Log_Error("ZerI_Settings_Save", "%s: %s cannot be written into this file's shape; it is left as it is\n",
                       SETTINGS_FILE_NAME, name.c_str());
        // From here on no change is written until another load succeeds; the settings themselves
        // go on working.
        g_path.clear();
        return "it is in force for this run, but " + name + " cannot be written into the shape of " +
               SETTINGS_FILE_NAME + ", which is left as it is";
    }
    if (!WriteWhole(g_path, text)) {
        ZerI_Log_Error("ZerI_Settings_Save", "cannot write '%s'\n", g_path.c_str());
        return "it is in force for this run, but '" + g_path + "' cannot be written";
    }
    // Only after the write, so that a change which did not reach the disk is part of the next
    // attempt's difference.
    g_text = text;
    return "";
}

// Why a change cannot take a key or a controller input another thing has:
// each press does one thing. Only what the change adds is looked at, so a
// pair the file already had does not stop other changes.
std::string Conflict(const Entry& e, const ZerI_SettingsRecord& now, const ZerI_SettingsRecord& next) {
    // Both records are needed: next shows who uses an input once the change is made, now shows
    // whether the input is new to this entry. Kinds not listed cannot conflict, so both mouse
    // buttons may press the same console button.
    switch (e.kind) {
        case K_KEYS:
            for (uint16_t k : next.keys[e.index]) {
                // A key the button already had is passed over, so adding a third key works even if
                // the first is shared with another button.
                if (k == SDL_SCANCODE_UNKNOWN || HasKey(now.keys[e.index], k)) continue;
                const std::string use = KeyUseIn(next, k, e.index, true);
                if (!use.empty()) return KeyText(k) + " already " + use;
            }
            return "";
        case K_MENU_KEY: {
            if (next.menuKey == now.menuKey) return "";
            // -1 excepts no button, and the menu key itself is left out of the search, or the new
            // key would always be found in use by the menu.
            const std::string use = KeyUseIn(next, next.menuKey, -1, false);
            return use.empty() ? "" : KeyText(next.menuKey) + " already " + use;
        }
        case K_BUTTON:
        case K_SECOND: {
            const uint16_t b = (e.kind == K_BUTTON ? next.buttons : next.second)[e.index];
            const uint16_t was = (e.kind == K_BUTTON ? now.buttons : now.second)[e.index];
            if (b == PAD_BIND_NONE || b == was) return "";
            // The button's own two inputs are excepted, so the same input may stand in both of its
            // places.
            const std::string use = BindingUseIn(next, b, e.index);
            return use.empty() ? "" : Quoted(BindingText(b, true)) + " already " + use;
        }
        default:
            return "";
    }
}

}  // namespace

uint8_t WidescreenEnabled = 0;
// Set when widescreen is switched on and left alone when it is switched off, so it means something
// only together with WidescreenEnabled.
float AspectFactor = 1.0f;

ZerI_SettingsRecord ZerI_Settings_Defaults() {
    // Zeroed first: an empty key slot is SDL_SCANCODE_UNKNOWN, which is 0, so buttons not listed
    // below have no keys.
    ZerI_SettingsRecord s{};
    s.windowWidth = 640;
    s.windowHeight = 480;
    s.windowX = SETTINGS_CENTRED;
    s.windowY = SETTINGS_CENTRED;
    s.fullscreen = false;
    s.widescreen = false;
    s.smoothMotion = true;
    s.smoothMotionRate = SETTINGS_RATE_DISPLAY;
    s.smoothMotionCameraOnly = false;
    s.internalResolution = SETTINGS_RESOLUTION_WINDOW;
    s.scaleLinear = true;
    s.mouseCaptureAtStart = false;
    s.mouseSensitivity = 1.0f;
    s.mouseButtons[0] = PAD_CROSS;
    s.mouseButtons[1] = PAD_SQUARE;

    // Fills the slots from the front and does not check the count. A list may have at most
    // PAD_KEYS_PER_BUTTON keys, and circle below already has four.
    auto keys = [&](int bit, std::initializer_list<SDL_Scancode> list) {
        int n = 0;
        for (SDL_Scancode k : list) s.keys[bit][n++] = uint16_t(k);
    };
    keys(PAD_UP, {SDL_SCANCODE_W, SDL_SCANCODE_UP});
    keys(PAD_DOWN, {SDL_SCANCODE_S, SDL_SCANCODE_DOWN});
    keys(PAD_L1, {SDL_SCANCODE_A, SDL_SCANCODE_LEFT});
    keys(PAD_R1, {SDL_SCANCODE_D, SDL_SCANCODE_RIGHT});
    keys(PAD_CIRCLE, {SDL_SCANCODE_SPACE, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_E, SDL_SCANCODE_F});
    keys(PAD_TRIANGLE, {SDL_SCANCODE_Q, SDL_SCANCODE_ESCAPE});
    keys(PAD_START, {SDL_SCANCODE_RETURN});
    keys(PAD_SELECT, {SDL_SCANCODE_TAB});

    s.playerOne = -1;
    s.buttons[PAD_SQUARE] = SDL_CONTROLLER_BUTTON_X;
    s.buttons[PAD_CIRCLE] = SDL_CONTROLLER_BUTTON_B;
    s.buttons[PAD_TRIANGLE] = SDL_CONTROLLER_BUTTON_Y;
    s.buttons[PAD_CROSS] = SDL_CONTROLLER_BUTTON_A;
    s.buttons[PAD_L1] = SDL_CONTROLLER_BUTTON_LEFTSHOULDER;
    s.buttons[PAD_L2] = PAD_BIND_AXIS + SDL_CONTROLLER_AXIS_TRIGGERLEFT;
    s.buttons[PAD_L3] = SDL_CONTROLLER_BUTTON_LEFTSTICK;
    s.buttons[PAD_R1] = SDL_CONTROLLER_BUTTON_RIGHTSHOULDER;
    s.buttons[PAD_R2] = PAD_BIND_AXIS + SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
    s.buttons[PAD_R3] = SDL_CONTROLLER_BUTTON_RIGHTSTICK;
    s.buttons[PAD_START] = SDL_CONTROLLER_BUTTON_START;
    s.buttons[PAD_SELECT] = SDL_CONTROLLER_BUTTON_BACK;
    s.buttons[PAD_LEFT] = SDL_CONTROLLER_BUTTON_DPAD_LEFT;
    s.buttons[PAD_RIGHT] = SDL_CONTROLLER_BUTTON_DPAD_RIGHT;
    s.buttons[PAD_UP] = SDL_CONTROLLER_BUTTON_DPAD_UP;
    s.buttons[PAD_DOWN] = SDL_CONTROLLER_BUTTON_DPAD_DOWN;
    // The sticks beside the buttons: the left stick walks and turns as the
    // d-pad does, the right stick's horizontal axis turns as L1 and R1 do
    // (SDL's Y axis grows downward, so up is the inverted axis).
    for (uint16_t& b : s.second) b = PAD_BIND_NONE;
    s.second[PAD_UP] = PAD_BIND_INVERT | (PAD_BIND_AXIS + SDL_CONTROLLER_AXIS_LEFTY);
    s.second[PAD_DOWN] = PAD_BIND_AXIS + SDL_CONTROLLER_AXIS_LEFTY;
    s.second[PAD_LEFT] = PAD_BIND_INVERT | (PAD_BIND_AXIS + SDL_CONTROLLER_AXIS_LEFTX);
    s.second[PAD_RIGHT] = PAD_BIND_AXIS + SDL_CONTROLLER_AXIS_LEFTX;
    s.second[PAD_L1] = PAD_BIND_INVERT | (PAD_BIND_AXIS + SDL_CONTROLLER_AXIS_RIGHTX);
    s.second[PAD_R1] = PAD_BIND_AXIS + SDL_CONTROLLER_AXIS_RIGHTX;
    s.analog[0] = PAD_BIND_AXIS + SDL_CONTROLLER_AXIS_RIGHTX;
    s.analog[1] = PAD_BIND_AXIS + SDL_CONTROLLER_AXIS_RIGHTY;
    s.analog[2] = PAD_BIND_AXIS + SDL_CONTROLLER_AXIS_LEFTX;
    s.analog[3] = PAD_BIND_AXIS + SDL_CONTROLLER_AXIS_LEFTY;

    // F2 is in the record and not among the fixed keys of KeyUseIn, because the player can change
    // it.
    s.menuKey = SDL_SCANCODE_F2;
    s.menuChord[0] = SDL_CONTROLLER_BUTTON_BACK;
    s.menuChord[1] = SDL_CONTROLLER_BUTTON_START;
    s.masterVolume = 100;
    s.musicVolume = 100;
    s.effectsVolume = 100;
    return s;
}

// Filled before main, so code that runs without a load still finds usable settings.
ZerI_SettingsRecord ZerI_Settings = ZerI_Settings_Defaults();

const char* ZerI_Settings_ButtonName(int bit) {
    for (const ButtonName& b : BUTTONS)
        if (b.bit == bit) return b.name;
    return "none";
}

// An unset key gives an empty text, unlike the bindings, where BindingText says "none".
std::string ZerI_Settings_KeyName(uint16_t scancode) {
    if (scancode == SDL_SCANCODE_UNKNOWN) return "";
    return SDL_GetScancodeName(SDL_Scancode(scancode));
}

std::string ZerI_Settings_BindingName(uint16_t binding) { return BindingText(binding, true); }

std::string ZerI_Settings_Quoted(std::string_view text) { return Quoted(text); }
std::string ZerI_Settings_KeyListText(const uint16_t* keys) { return KeyListText(keys); }
std::string ZerI_Settings_ChordText(const uint16_t* chord) { return ChordText(chord); }

// Asks about the live record, menu key included. Pass -1 to except no button; an empty result
// means the key is free.
std::string ZerI_Settings_KeyUse(uint16_t scancode, int exceptButton) {
    return KeyUseIn(ZerI_Settings, scancode, exceptButton, true);
}

std::string ZerI_Settings_BindingUse(uint16_t binding, int exceptButton) {
    return BindingUseIn(ZerI_Settings, binding, exceptButton);
}

// Only remembers the path; nothing is read until ZerI_Settings_LoadChosen.
void ZerI_Settings_UseFile(const std::string& path) { g_chosen = path; }

void ZerI_Settings_LoadChosen() {
    if (!g_chosen.empty()) ZerI_Settings_Load(g_chosen);
}

void ZerI_Settings_SetDefaults() {
    ZerI_Settings = ZerI_Settings_Defaults();
    // The window's state goes with the record.
    ZerI_Settings_SetWidescreen(ZerI_Settings.widescreen);
}

// Writes the live record, not the defaults, so ZerI_Settings_Load calls it straight after setting
// them. A setting added to Entries needs a line here as well, or new files lack it until Keep adds
// it at its first change.
std::string ZerI_Settings_DefaultText() {
    const ZerI_SettingsRecord& s = ZerI_Settings;
    // The pointer is used untested, so each name passed below must be exactly one that Entries
    // holds.
    auto value = [&](const char* name) { return Text(*FindEntry(name), s); };
    std::string t;
    t += "# Duskmoor's settings, read at every start. A key left out, or given a value\n";
    t += "# the program cannot use, takes its default; the log (Duskmoor.log) names it.\n";
    t += "# The settings menu (F2 in play) changes them and writes them here.\n";
    t += "\n[window]\n";
    t += "width = " + value("window.width") + "            # the window's size in pixels\n";
    t += "height = " + value("window.height") + "\n";
    t += "x = " + value("window.x") + "          # its place on the desktop, or \"centred\"\n";
    t += "y = " + value("window.y") + "\n";
    t += "fullscreen = " + value("window.fullscreen") + "     # Right Alt + Return changes it in play\n";
    t += "widescreen = " + value("window.widescreen") + "     # F3 changes it in play\n";
    t += "smooth_motion = " + value("window.smooth_motion") +
         "   # pictures at the display's rate between the game's 20 a second\n";
    t += "smooth_motion_rate = " + value("window.smooth_motion_rate") +
         "  # at most this many pictures a second (30 to 1000, e.g. 40 or 60), or \"display\"\n";
    t += "smooth_motion_camera_only = " + value("window.smooth_motion_camera_only") +
         "  # true: only the camera moves between the game's frames, not enemies, objects or the weapon\n";
    t += "\n[graphics]\n";
    t += "internal_resolution = " + value("graphics.internal_resolution") +
         "  # the size pictures are drawn at: \"window\", or \"1x\" to \"8x\" the console's 320 x 240\n";
    t += "scale_filter = " + value("graphics.scale_filter") +
         "        # a picture of another size scaled to the window: \"linear\" or \"nearest\"\n";
    t += "\n[mouse]\n";
    t += "capture_at_start = " + value("mouse.capture_at_start") + "  # mouse look from the start (F1 in play)\n";
    t += "sensitivity = " + value("mouse.sensitivity") + "          # mouse look's speed (0.05 to 20)\n";
    t += "left_button = " + value("mouse.left_button") + "      # the console button of each mouse button, or \"none\"\n";
    t += "right_button = " + value("mouse.right_button") + "\n";
    t += "\n[keyboard]\n";
    t += "# The keys that press each console button (at most four), by SDL's key names.\n";
    for (const ButtonName& b : BUTTONS) t += std::string(b.name) + " = " + KeyListText(s.keys[b.bit]) + "\n";
    t += "\n[controller]\n";
    t += "player_one = " + value("controller.player_one") +
         "  # the controller of port 1: -1 the first plugged in, else its place in SDL's list from 0\n";
    t += "\n[controller.buttons]\n";
    t += "# Each console button's input on a game controller, by SDL's names: a button\n";
    t += "# (a b x y back start leftstick rightstick leftshoulder rightshoulder dpup dpdown\n";
    t += "# dpleft dpright) or the side of an axis (+leftx -leftx +lefty -lefty +rightx -rightx\n";
    t += "# +righty -righty +lefttrigger +righttrigger), or \"none\". A stick or a trigger\n";
    t += "# presses its button past half way.\n";
    for (const ButtonName& b : BUTTONS)
        t += std::string(b.name) + " = " + Quoted(BindingText(s.buttons[b.bit], true)) + "\n";
    t += "\n[controller.second]\n";
    t += "# A second input for each button, read beside the first.\n";
    for (const ButtonName& b : BUTTONS)
        t += std::string(b.name) + " = " + Quoted(BindingText(s.second[b.bit], true)) + "\n";
    t += "\n[controller.analog]\n";
    t += "# The axes behind the console's four analog bytes.\n";
    for (int i = 0; i < 4; ++i)
        t += std::string(ANALOG_NAMES[i]) + " = " + Quoted(BindingText(s.analog[i], false)) + "\n";
    t += "\n[menu]\n";
    t += "key = " + value("menu.key") + "                  # opens and closes the settings menu\n";
    t += "controller = " + value("menu.controller") + "  # controller buttons that do it held together\n";
    t += "\n[sound]\n";
    t += "master = " + value("sound.master") + "   # volumes in percent (0 to 100)\n";
    t += "music = " + value("sound.music") + "\n";
    t += "effects = " + value("sound.effects") + "\n";
    return t;
}

// True when the file was read or newly made, even if single values in it were refused; false when
// it could not be used as a whole, and then the defaults are in force.
bool ZerI_Settings_Load(const std::string& path) {
    ZerI_Settings_SetDefaults();
    // Cleared before the first way out, so after a failure nothing is written to this file or to
    // the one loaded before.
    g_path.clear();
    g_text.clear();
    // A size noted for the earlier file must not be flushed into this one.
    g_windowChanged = false;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        const std::string text = ZerI_Settings_DefaultText();
        if (!WriteWhole(path, text)) {
            ZerI_Log_Error(WHERE, "cannot write '%s'; the settings take their defaults\n", path.c_str());
            return false;
        }
        ZerI_Log_Plain("[Zer-I] Settings written with their defaults to '%s'\n", path.c_str());
        g_path = path;
        g_text = text;
        return true;
    }
    std::ifstream in(path, std::ios::binary);
    // These iterators read the buffer directly and leave the stream's flags alone. A file that did
    // not open has its fail flag set without the end flag, which the next test looks for.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        ZerI_Log_Error(WHERE, "cannot read '%s'; the settings take their defaults and the file is left as it is\n",
                       path.c_str());
        return false;
    }
    try {
        toml::table root = toml::parse(text, path);
        Apply(root);
    } catch (const toml::parse_error& e) {
        ZerI_Settings_SetDefaults();
        ZerI_Log_Error(WHERE,
                       "%s is damaged (line %u, column %u: %s); every setting takes its default and the file "
                       "is left as it is\n",
                       path.c_str(), unsigned(e.source().begin.line), unsigned(e.source().begin.column),
                       std::string(e.description()).c_str());
        return false;
    }
    ZerI_Log_Plain("[Zer-I] Settings read from '%s'\n", path.c_str());
    // Set last, since this is what lets Keep write to the file.
    g_path = path;
    g_text = text;
    return true;
}

// Gives "" when the value is in force and saved, else a text for the player. A text does not
// always mean a refusal: if only the write failed, the value holds for this run and the text says
// so.
std::string ZerI_Settings_Change(std::string_view name, std::string_view value) {
    const Entry* e = FindEntry(name);
    if (!e) return std::string(name) + " is not a setting";
    // Everything is tried on this copy, so a refused or conflicting value never shows in the live
    // record.
    ZerI_SettingsRecord next = ZerI_Settings;
    std::string why;
    try {
        // The parser needs a key, so the value gets one: "1.5" is read as v = 1.5, by the same
        // rules as a line in the file. Strings must therefore come with their quotes.
        toml::table t = toml::parse("v = " + std::string(value));
        const toml::node* n = t.get("v");
        why = n ? Read(*e, *n, next) : "is not a value";
    } catch (const toml::parse_error&) {
        why = "is not a value the file can hold";
    }
    if (!why.empty()) return std::string(value) + " " + why;
    why = Conflict(*e, ZerI_Settings, next);
    if (!why.empty()) return why;
    ZerI_Settings = next;
    // Before the callback, so that whoever is told finds the projection already switched.
    if (name == "window.widescreen") ZerI_Settings_SetWidescreen(next.widescreen);
    if (g_apply) g_apply(name);
    // The file gets the text of the stored value, not what the caller passed in: a sensitivity
    // given as 2 is written as 2.0.
    return Keep({e});
}

// The value as the file would show it, strings with their quotes, so the result can be passed back
// to ZerI_Settings_Change.
std::string ZerI_Settings_Text(std::string_view name) {
    const Entry* e = FindEntry(name);
    return e ? Text(*e, ZerI_Settings) : "";
}

std::string ZerI_Settings_RestoreBindings() {
    const ZerI_SettingsRecord d = ZerI_Settings_Defaults();
    ZerI_SettingsRecord& s = ZerI_Settings;
    // The fields copied here must match the kinds that IsBinding accepts. One that is missing here
    // would keep its old value and still be written out below. Sensitivity and the choice of
    // controller are not bindings and stay.
    std::memcpy(s.mouseButtons, d.mouseButtons, sizeof s.mouseButtons);
    std::memcpy(s.keys, d.keys, sizeof s.keys);
    std::memcpy(s.buttons, d.buttons, sizeof s.buttons);
    std::memcpy(s.second, d.second, sizeof s.second);
    std::memcpy(s.analog, d.analog, sizeof s.analog);
    s.menuKey = d.menuKey;
    std::memcpy(s.menuChord, d.menuChord, sizeof s.menuChord);
    std::vector<const Entry*> bindings;
    for (const Entry& e : Entries())
        if (e.IsBinding()) bindings.push_back(&e);
    // One call for all of them, so the file is checked and replaced once.
    return Keep(bindings);
}

// Switches the projection only; the caller sets the record's own widescreen flag.
void ZerI_Settings_SetWidescreen(bool on) {
    WidescreenEnabled = on ? 1 : 0;
    // The picture is 16:9 in any window (the frame letterboxes it): the
    // projection widens by 16:9 over the console's 4:3, whatever the
    // window's own shape and later size.
    if (WidescreenEnabled) AspectFactor = (float(WIDESCREEN_ACROSS) / float(WIDESCREEN_DOWN)) / (4.0f / 3.0f);
    // The projection narrows with the picture.
    GTE_SetWidescreen(WidescreenEnabled != 0, AspectFactor);
}

// There is one place for a callback: a second call replaces the first, and null turns it off.
void ZerI_Settings_SetApplier(ZerI_SettingAppliedFn apply) { g_apply = apply; }

void ZerI_Settings_NoteWindowSize(int width, int height) {
    // A full-screen size is the display's and not one the player chose for the window. Sizes
    // outside the limits are dropped because Read would refuse them at the next start.
    if (ZerI_Settings.fullscreen || width < SETTINGS_MIN_WINDOW_SIZE || height < SETTINGS_MIN_WINDOW_SIZE ||
        width > SETTINGS_MAX_WINDOW_SIZE || height > SETTINGS_MAX_WINDOW_SIZE)
        return;
    // An unchanged size does not set the flag, so a window that was only moved causes no write.
    if (width == ZerI_Settings.windowWidth && height == ZerI_Settings.windowHeight) return;
    ZerI_Settings.windowWidth = width;
    ZerI_Settings.windowHeight = height;
    g_windowChanged = true;
}

void ZerI_Settings_Flush() {
    if (!g_windowChanged) return;
    // Cleared before the write, so a file that cannot be written is tried once for each new size
    // and not at every call.
    g_windowChanged = false;
    Keep({FindEntry("window.width"), FindEntry("window.height")});
}

// Puts the settings back to their state before a file was chosen. The callback of
// ZerI_Settings_SetApplier stays, and a window size not yet flushed is lost.
void ZerI_Settings_Forget() {
    g_chosen.clear();
    g_path.clear();
    g_text.clear();
    g_windowChanged = false;
    ZerI_Settings_SetDefaults();
}
