#include "platform/system/settings.h"

#include <SDL.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

#include "platform/input/pad.h"
#include "platform/system/zeri_log.h"

ZerI_SettingsRecord ZerI_Settings;

namespace {

constexpr const char* WHERE = "ZerI_Settings_Load";
constexpr int MIN_WINDOW_SIZE = 160;
constexpr int MAX_WINDOW_SIZE = 16384;
constexpr int MAX_WINDOW_POSITION = 32767;
constexpr double MIN_SENSITIVITY = 0.05;
constexpr double MAX_SENSITIVITY = 20.0;

// The file this run read or wrote, and its text as it stands on the disk;
// empty when there is none this run may write.
std::string g_path;
std::string g_text;
std::string g_chosen;
bool g_windowChanged = false;

// The console's buttons by their names in the file, in the order the file
// lists them.
struct ButtonName {
    int bit;
    const char* name;
};
constexpr ButtonName BUTTONS[] = {
    {PAD_UP, "up"},           {PAD_DOWN, "down"},         {PAD_LEFT, "left"},     {PAD_RIGHT, "right"},
    {PAD_TRIANGLE, "triangle"}, {PAD_CIRCLE, "circle"},   {PAD_CROSS, "cross"},   {PAD_SQUARE, "square"},
    {PAD_L1, "l1"},           {PAD_R1, "r1"},             {PAD_L2, "l2"},         {PAD_R2, "r2"},
    {PAD_L3, "l3"},           {PAD_R3, "r3"},             {PAD_START, "start"},   {PAD_SELECT, "select"},
};
constexpr const char* ANALOG_NAMES[4] = {"right_x", "right_y", "left_x", "left_y"};

const char* ButtonNameOf(int bit) {
    for (const ButtonName& b : BUTTONS)
        if (b.bit == bit) return b.name;
    return "none";
}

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
    if (binding == PAD_BIND_NONE) return "none";
    const uint16_t code = binding & 0x7FFF;
    if (code < PAD_BIND_AXIS) {
        const char* s = SDL_GameControllerGetStringForButton(SDL_GameControllerButton(code));
        return s ? s : "none";
    }
    const char* s = SDL_GameControllerGetStringForAxis(SDL_GameControllerAxis(code - PAD_BIND_AXIS));
    if (!s) return "none";
    if (binding & PAD_BIND_INVERT) return std::string("-") + s;
    return side ? std::string("+") + s : std::string(s);
}

bool BindingFromText(std::string_view text, uint16_t& out) {
    if (text == "none" || text.empty()) {
        out = PAD_BIND_NONE;
        return true;
    }
    bool invert = false, axisOnly = false;
    if (text[0] == '-' || text[0] == '+') {
        invert = text[0] == '-';
        axisOnly = true;
        text.remove_prefix(1);
    }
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

std::string KeyListText(const uint16_t* keys) {
    std::string out = "[";
    bool first = true;
    for (int i = 0; i < PAD_KEYS_PER_BUTTON; ++i) {
        if (keys[i] == SDL_SCANCODE_UNKNOWN) continue;
        if (!first) out += ", ";
        out += Quoted(SDL_GetScancodeName(SDL_Scancode(keys[i])));
        first = false;
    }
    return out + "]";
}

std::string PositionText(int v) { return v == SETTINGS_CENTRED ? "\"centred\"" : std::to_string(v); }
std::string RateText(int v) { return v == SETTINGS_RATE_DISPLAY ? "\"display\"" : std::to_string(v); }
std::string ResolutionText(int v) {
    return v == SETTINGS_RESOLUTION_WINDOW ? "\"window\"" : "\"" + std::to_string(v) + "x\"";
}
const char* FilterText(bool linear) { return linear ? "\"linear\"" : "\"nearest\""; }
const char* BoolText(bool b) { return b ? "true" : "false"; }

std::string SensitivityText(float s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", double(s));
    std::string t = buf;
    if (t.find_first_of(".e") == std::string::npos) t += ".0";
    return t;
}

// A value as the player wrote it, on one line.
std::string NodeText(const toml::node& n) {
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
        n.visit([&](const auto& v) { s << v; });
    }
    std::string out = s.str();
    for (char& c : out)
        if (c == '\n') c = ' ';
    return out;
}

void Bad(const std::string& key, const toml::node& value, const std::string& why, const std::string& fallback) {
    ZerI_Log_Error(WHERE, "%s: %s = %s %s; the default %s is used\n", SETTINGS_FILE_NAME, key.c_str(),
                   NodeText(value).c_str(), why.c_str(), fallback.c_str());
}

// --- Reading ---------------------------------------------------------------

void ReadInt(const toml::table& t, const char* table, const char* key, int lo, int hi, int& out) {
    const toml::node* n = t.get(key);
    if (!n) return;
    const std::string name = std::string(table) + "." + key;
    std::optional<int64_t> v = n->value_exact<int64_t>();
    if (!v) return Bad(name, *n, "is not a whole number", std::to_string(out));
    if (*v < lo || *v > hi)
        return Bad(name, *n, "is out of range (" + std::to_string(lo) + " to " + std::to_string(hi) + ")",
                   std::to_string(out));
    out = int(*v);
}

void ReadPosition(const toml::table& t, const char* key, int& out) {
    const toml::node* n = t.get(key);
    if (!n) return;
    const std::string name = std::string("window.") + key;
    if (std::optional<std::string_view> s = n->value_exact<std::string_view>()) {
        if (*s == "centred" || *s == "centered") {
            out = SETTINGS_CENTRED;
            return;
        }
        return Bad(name, *n, "is neither a position nor \"centred\"", PositionText(out));
    }
    std::optional<int64_t> v = n->value_exact<int64_t>();
    if (!v || *v < -MAX_WINDOW_POSITION || *v > MAX_WINDOW_POSITION)
        return Bad(name, *n, "is neither a position nor \"centred\"", PositionText(out));
    out = int(*v);
}

void ReadRate(const toml::table& t, int& out) {
    const toml::node* n = t.get("smooth_motion_rate");
    if (!n) return;
    if (std::optional<std::string_view> s = n->value_exact<std::string_view>(); s && *s == "display") {
        out = SETTINGS_RATE_DISPLAY;
        return;
    }
    std::optional<int64_t> v = n->value_exact<int64_t>();
    if (!v || *v < SETTINGS_MIN_RATE || *v > SETTINGS_MAX_RATE)
        return Bad("window.smooth_motion_rate", *n,
                   "is neither \"display\" nor a whole number from " + std::to_string(SETTINGS_MIN_RATE) + " to " +
                       std::to_string(SETTINGS_MAX_RATE),
                   RateText(out));
    out = int(*v);
}

// "window", or "1x" to "8x".
void ReadResolution(const toml::table& t, int& out) {
    const toml::node* n = t.get("internal_resolution");
    if (!n) return;
    std::optional<std::string_view> s = n->value_exact<std::string_view>();
    if (s && *s == "window") {
        out = SETTINGS_RESOLUTION_WINDOW;
        return;
    }
    if (s && s->size() == 2 && (*s)[1] == 'x' && (*s)[0] >= '1' && (*s)[0] <= char('0' + SETTINGS_MAX_RESOLUTION)) {
        out = (*s)[0] - '0';
        return;
    }
    Bad("graphics.internal_resolution", *n, "is neither \"window\" nor \"1x\" to \"8x\"", ResolutionText(out));
}

void ReadFilter(const toml::table& t, bool& out) {
    const toml::node* n = t.get("scale_filter");
    if (!n) return;
    std::optional<std::string_view> s = n->value_exact<std::string_view>();
    if (s && (*s == "linear" || *s == "nearest")) {
        out = *s == "linear";
        return;
    }
    Bad("graphics.scale_filter", *n, "is neither \"linear\" nor \"nearest\"", FilterText(out));
}

void ReadBool(const toml::table& t, const char* table, const char* key, bool& out) {
    const toml::node* n = t.get(key);
    if (!n) return;
    std::optional<bool> v = n->value_exact<bool>();
    if (!v) return Bad(std::string(table) + "." + key, *n, "is neither true nor false", BoolText(out));
    out = *v;
}

void ReadSensitivity(const toml::table& t, float& out) {
    const toml::node* n = t.get("sensitivity");
    if (!n) return;
    std::optional<double> v = n->value<double>();  // a whole number is taken as well
    if (!v || !(*v >= MIN_SENSITIVITY && *v <= MAX_SENSITIVITY))
        return Bad("mouse.sensitivity", *n, "is not a number from 0.05 to 20", SensitivityText(out));
    out = float(*v);
}

void ReadMouseButton(const toml::table& t, const char* key, int8_t& out) {
    const toml::node* n = t.get(key);
    if (!n) return;
    std::optional<std::string_view> s = n->value_exact<std::string_view>();
    const int bit = s ? ButtonFromName(*s) : -2;
    if (bit == -2)
        return Bad(std::string("mouse.") + key, *n, "is not a console button", Quoted(ButtonNameOf(out)));
    out = int8_t(bit);
}

void ReadKeys(const toml::table& t) {
    for (const ButtonName& b : BUTTONS) {
        const toml::node* n = t.get(b.name);
        if (!n) continue;
        uint16_t keys[PAD_KEYS_PER_BUTTON] = {};
        int count = 0;
        std::string why;
        auto take = [&](const toml::node& e) {
            std::optional<std::string_view> s = e.value_exact<std::string_view>();
            if (!s) {
                why = "is not a list of key names";
                return;
            }
            const std::string name(*s);
            SDL_Scancode code = SDL_GetScancodeFromName(name.c_str());
            if (code == SDL_SCANCODE_UNKNOWN) {
                why = "names a key SDL does not know (" + Quoted(name) + ")";
                return;
            }
            if (count == PAD_KEYS_PER_BUTTON) {
                why = "has more than four keys";
                return;
            }
            keys[count++] = uint16_t(code);
        };
        if (const toml::array* a = n->as_array()) {
            for (const toml::node& e : *a)
                if (why.empty()) take(e);
        } else {
            take(*n);
        }
        if (!why.empty()) {
            Bad(std::string("keyboard.") + b.name, *n, why, KeyListText(KeyBindings[b.bit]));
            continue;
        }
        for (int i = 0; i < PAD_KEYS_PER_BUTTON; ++i) KeyBindings[b.bit][i] = keys[i];
    }
}

void ReadBindings(const toml::table& t, const char* table, uint16_t* bindings) {
    for (const ButtonName& b : BUTTONS) {
        const toml::node* n = t.get(b.name);
        if (!n) continue;
        std::optional<std::string_view> s = n->value_exact<std::string_view>();
        uint16_t code = 0;
        if (!s || !BindingFromText(*s, code)) {
            Bad(std::string(table) + "." + b.name, *n, "is not an SDL controller button or axis",
                Quoted(BindingText(bindings[b.bit], true)));
            continue;
        }
        bindings[b.bit] = code;
    }
}

void ReadAnalog(const toml::table& t) {
    for (int i = 0; i < 4; ++i) {
        const toml::node* n = t.get(ANALOG_NAMES[i]);
        if (!n) continue;
        std::optional<std::string_view> s = n->value_exact<std::string_view>();
        uint16_t code = 0;
        if (!s || !BindingFromText(*s, code) || (code != PAD_BIND_NONE && (code & 0x7FFF) < PAD_BIND_AXIS)) {
            Bad(std::string("controller.analog.") + ANALOG_NAMES[i], *n, "is not an SDL controller axis",
                Quoted(BindingText(AnalogBindings[i], false)));
            continue;
        }
        AnalogBindings[i] = code;
    }
}

// Keys the program does not know are named once each, so a misspelt key is
// found.
void NameUnknown(const toml::table& t, const std::string& prefix, const std::set<std::string>& known) {
    for (const auto& [k, v] : t) {
        const std::string key(k.str());
        if (known.count(key)) continue;
        ZerI_Log_Error(WHERE, "%s: %s%s is not a setting; it is ignored\n", SETTINGS_FILE_NAME, prefix.c_str(),
                       key.c_str());
    }
}

const toml::table* Table(const toml::table& t, const char* key, const std::string& name) {
    const toml::node* n = t.get(key);
    if (!n) return nullptr;
    if (const toml::table* sub = n->as_table()) return sub;
    ZerI_Log_Error(WHERE, "%s: %s = %s is not a table; its settings take their defaults\n", SETTINGS_FILE_NAME,
                   name.c_str(), NodeText(*n).c_str());
    return nullptr;
}

std::set<std::string> ButtonKeys() {
    std::set<std::string> s;
    for (const ButtonName& b : BUTTONS) s.insert(b.name);
    return s;
}

void Apply(const toml::table& root) {
    NameUnknown(root, "", {"window", "graphics", "mouse", "keyboard", "controller"});
    if (const toml::table* w = Table(root, "window", "window")) {
        NameUnknown(*w, "window.",
                    {"width", "height", "x", "y", "fullscreen", "widescreen", "smooth_motion", "smooth_motion_rate"});
        ReadInt(*w, "window", "width", MIN_WINDOW_SIZE, MAX_WINDOW_SIZE, ZerI_Settings.windowWidth);
        ReadInt(*w, "window", "height", MIN_WINDOW_SIZE, MAX_WINDOW_SIZE, ZerI_Settings.windowHeight);
        ReadPosition(*w, "x", ZerI_Settings.windowX);
        ReadPosition(*w, "y", ZerI_Settings.windowY);
        ReadBool(*w, "window", "fullscreen", ZerI_Settings.fullscreen);
        ReadBool(*w, "window", "widescreen", ZerI_Settings.widescreen);
        ReadBool(*w, "window", "smooth_motion", ZerI_Settings.smoothMotion);
        ReadRate(*w, ZerI_Settings.smoothMotionRate);
    }
    if (const toml::table* g = Table(root, "graphics", "graphics")) {
        NameUnknown(*g, "graphics.", {"internal_resolution", "scale_filter"});
        ReadResolution(*g, ZerI_Settings.internalResolution);
        ReadFilter(*g, ZerI_Settings.scaleLinear);
    }
    if (const toml::table* m = Table(root, "mouse", "mouse")) {
        NameUnknown(*m, "mouse.", {"capture_at_start", "sensitivity", "left_button", "right_button"});
        ReadBool(*m, "mouse", "capture_at_start", ZerI_Settings.mouseCaptureAtStart);
        ReadSensitivity(*m, MouseSensitivity);
        ReadMouseButton(*m, "left_button", MouseButtonBindings[0]);
        ReadMouseButton(*m, "right_button", MouseButtonBindings[1]);
    }
    if (const toml::table* k = Table(root, "keyboard", "keyboard")) {
        NameUnknown(*k, "keyboard.", ButtonKeys());
        ReadKeys(*k);
    }
    if (const toml::table* c = Table(root, "controller", "controller")) {
        NameUnknown(*c, "controller.", {"player_one", "buttons", "second", "analog"});
        ReadInt(*c, "controller", "player_one", -1, 15, PlayerOneController);
        if (const toml::table* b = Table(*c, "buttons", "controller.buttons")) {
            NameUnknown(*b, "controller.buttons.", ButtonKeys());
            ReadBindings(*b, "controller.buttons", ControllerBindings);
        }
        if (const toml::table* b = Table(*c, "second", "controller.second")) {
            NameUnknown(*b, "controller.second.", ButtonKeys());
            ReadBindings(*b, "controller.second", ControllerBindings2);
        }
        if (const toml::table* a = Table(*c, "analog", "controller.analog")) {
            NameUnknown(*a, "controller.analog.", {"right_x", "right_y", "left_x", "left_y"});
            ReadAnalog(*a);
        }
    }
}

// --- Writing ---------------------------------------------------------------

// Written beside the file and renamed over it, so a failed write never
// leaves half a file.
bool WriteWhole(const std::string& path, const std::string& text) {
    const std::string temp = path + ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << text;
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
    auto trim = [](std::string_view s) {
        size_t a = s.find_first_not_of(" \t\r");
        if (a == std::string_view::npos) return std::string_view();
        size_t b = s.find_last_not_of(" \t\r");
        return s.substr(a, b - a + 1);
    };
    auto headerOf = [&](const std::string& line, std::string& name) {
        std::string_view t = trim(line);
        if (t.size() < 3 || t[0] != '[' || t[1] == '[') return false;
        size_t close = t.find(']');
        if (close == std::string_view::npos) return false;
        name = std::string(trim(t.substr(1, close - 1)));
        return true;
    };
    std::string current;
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
        if (!t.empty() && t[0] != '#') lastInTable = long(i);
        if (t.substr(0, key.size()) != key) continue;
        std::string_view rest = trim(t.substr(key.size()));
        if (rest.empty() || rest[0] != '=') continue;
        // Keep a comment after the old value.
        std::string_view old = trim(rest.substr(1));
        size_t end = 0;
        if (!old.empty() && old[0] == '"') {
            end = old.find('"', 1);
            end = end == std::string_view::npos ? old.size() : end + 1;
        } else {
            end = old.find('#');
            if (end == std::string_view::npos) end = old.size();
            while (end > 0 && (old[end - 1] == ' ' || old[end - 1] == '\t')) --end;
        }
        const size_t indent = lines[i].find_first_not_of(" \t");
        lines[i] = lines[i].substr(0, indent) + key + " = " + value + std::string(old.substr(end));
        current.clear();
        std::string out;
        for (const std::string& l : lines) out += l + "\n";
        return out;
    }
    if (lastInTable >= 0) {
        lines.insert(lines.begin() + lastInTable + 1, key + " = " + value);
    } else {
        if (!lines.empty() && !trim(lines.back()).empty()) lines.push_back("");
        lines.push_back("[" + table + "]");
        lines.push_back(key + " = " + value);
    }
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

// The window's settings into the file's text, checked by reading the new
// text back before it replaces the old: a file of a shape the line edit
// does not understand is left alone.
void WriteWindowSettings() {
    if (g_path.empty()) return;
    std::string text = g_text;
    const ZerI_SettingsRecord& s = ZerI_Settings;
    text = SetKey(text, "window", "width", std::to_string(s.windowWidth));
    text = SetKey(text, "window", "height", std::to_string(s.windowHeight));
    text = SetKey(text, "window", "x", PositionText(s.windowX));
    text = SetKey(text, "window", "y", PositionText(s.windowY));
    text = SetKey(text, "window", "fullscreen", BoolText(s.fullscreen));
    text = SetKey(text, "window", "widescreen", BoolText(s.widescreen));
    if (text == g_text) return;
    bool same = false;
    try {
        toml::table t = toml::parse(text, g_path);
        auto pos = [](const toml::node_view<toml::node>& n) {
            if (n.value_exact<std::string_view>()) return SETTINGS_CENTRED;
            return int(n.value_exact<int64_t>().value_or(INT64_MIN));
        };
        same = t["window"]["width"].value_exact<int64_t>() == s.windowWidth &&
               t["window"]["height"].value_exact<int64_t>() == s.windowHeight &&
               pos(t["window"]["x"]) == s.windowX && pos(t["window"]["y"]) == s.windowY &&
               t["window"]["fullscreen"].value_exact<bool>() == s.fullscreen &&
               t["window"]["widescreen"].value_exact<bool>() == s.widescreen;
    } catch (const toml::parse_error&) {
        same = false;
    }
    if (!same) {
        ZerI_Log_Error("ZerI_Settings_Save", "%s: the window's settings cannot be written into this file's shape; "
                       "it is left as it is\n", SETTINGS_FILE_NAME);
        g_path.clear();
        return;
    }
    if (!WriteWhole(g_path, text)) {
        ZerI_Log_Error("ZerI_Settings_Save", "cannot write '%s'\n", g_path.c_str());
        return;
    }
    g_text = text;
}

}  // namespace

void ZerI_Settings_UseFile(const std::string& path) { g_chosen = path; }

void ZerI_Settings_LoadChosen() {
    if (!g_chosen.empty()) ZerI_Settings_Load(g_chosen);
}

void ZerI_Settings_SetDefaults() {
    ZerI_Settings = ZerI_SettingsRecord{};
    ZerI_Pad_SetDefaultBindings();
    PadBindingsFromSettings = false;
}

std::string ZerI_Settings_DefaultText() {
    const ZerI_SettingsRecord& s = ZerI_Settings;
    std::string t;
    t += "# Duskmoor's settings, read at every start. A key left out, or given a value\n";
    t += "# the program cannot use, takes its default; the log (Duskmoor.log) names it.\n";
    t += "\n[window]\n";
    t += "width = " + std::to_string(s.windowWidth) + "            # the window's size in pixels\n";
    t += "height = " + std::to_string(s.windowHeight) + "\n";
    t += "x = " + PositionText(s.windowX) + "          # its place on the desktop, or \"centred\"\n";
    t += "y = " + PositionText(s.windowY) + "\n";
    t += std::string("fullscreen = ") + BoolText(s.fullscreen) + "     # Right Alt + Return changes it in play\n";
    t += std::string("widescreen = ") + BoolText(s.widescreen) + "     # F3 changes it in play\n";
    t += std::string("smooth_motion = ") + BoolText(s.smoothMotion) +
         "   # pictures at the display's rate between the game's 20 a second\n";
    t += "smooth_motion_rate = " + RateText(s.smoothMotionRate) +
         "  # at most this many pictures a second (30 to 1000, e.g. 40 or 60), or \"display\"\n";
    t += "\n[graphics]\n";
    t += "internal_resolution = " + ResolutionText(s.internalResolution) +
         "  # the size pictures are drawn at: \"window\", or \"1x\" to \"8x\" the console's 320 x 240\n";
    t += std::string("scale_filter = ") + FilterText(s.scaleLinear) +
         "        # a picture of another size scaled to the window: \"linear\" or \"nearest\"\n";
    t += "\n[mouse]\n";
    t += std::string("capture_at_start = ") + BoolText(s.mouseCaptureAtStart) +
         "  # mouse look from the start (F1 in play)\n";
    t += "sensitivity = " + SensitivityText(MouseSensitivity) + "          # mouse look's speed (0.05 to 20)\n";
    t += "left_button = " + Quoted(ButtonNameOf(MouseButtonBindings[0])) +
         "      # the console button of each mouse button, or \"none\"\n";
    t += "right_button = " + Quoted(ButtonNameOf(MouseButtonBindings[1])) + "\n";
    t += "\n[keyboard]\n";
    t += "# The keys that press each console button (at most four), by SDL's key names.\n";
    for (const ButtonName& b : BUTTONS) t += std::string(b.name) + " = " + KeyListText(KeyBindings[b.bit]) + "\n";
    t += "\n[controller]\n";
    t += "player_one = " + std::to_string(PlayerOneController) +
         "  # the controller of port 1: -1 the first plugged in, else its place in SDL's list from 0\n";
    t += "\n[controller.buttons]\n";
    t += "# Each console button's input on a game controller, by SDL's names: a button\n";
    t += "# (a b x y back start leftstick rightstick leftshoulder rightshoulder dpup dpdown\n";
    t += "# dpleft dpright) or the side of an axis (+leftx -leftx +lefty -lefty +rightx -rightx\n";
    t += "# +righty -righty +lefttrigger +righttrigger), or \"none\". A stick or a trigger\n";
    t += "# presses its button past half way.\n";
    for (const ButtonName& b : BUTTONS)
        t += std::string(b.name) + " = " + Quoted(BindingText(ControllerBindings[b.bit], true)) + "\n";
    t += "\n[controller.second]\n";
    t += "# A second input for each button, read beside the first.\n";
    for (const ButtonName& b : BUTTONS)
        t += std::string(b.name) + " = " + Quoted(BindingText(ControllerBindings2[b.bit], true)) + "\n";
    t += "\n[controller.analog]\n";
    t += "# The axes behind the console's four analog bytes.\n";
    for (int i = 0; i < 4; ++i)
        t += std::string(ANALOG_NAMES[i]) + " = " + Quoted(BindingText(AnalogBindings[i], false)) + "\n";
    return t;
}

bool ZerI_Settings_Load(const std::string& path) {
    ZerI_Settings_SetDefaults();
    g_path.clear();
    g_text.clear();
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
        PadBindingsFromSettings = true;
        return true;
    }
    std::ifstream in(path, std::ios::binary);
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
    g_path = path;
    g_text = text;
    PadBindingsFromSettings = true;
    return true;
}

void ZerI_Settings_NoteWidescreen(bool on) {
    ZerI_Settings.widescreen = on;
    WriteWindowSettings();
}

void ZerI_Settings_NoteFullscreen(bool on) {
    ZerI_Settings.fullscreen = on;
    WriteWindowSettings();
}

void ZerI_Settings_NoteWindowSize(int width, int height) {
    if (ZerI_Settings.fullscreen || width < MIN_WINDOW_SIZE || height < MIN_WINDOW_SIZE ||
        width > MAX_WINDOW_SIZE || height > MAX_WINDOW_SIZE)
        return;
    if (width == ZerI_Settings.windowWidth && height == ZerI_Settings.windowHeight) return;
    ZerI_Settings.windowWidth = width;
    ZerI_Settings.windowHeight = height;
    g_windowChanged = true;
}

void ZerI_Settings_Flush() {
    if (!g_windowChanged) return;
    g_windowChanged = false;
    WriteWindowSettings();
}

void ZerI_Settings_Forget() {
    g_chosen.clear();
    g_path.clear();
    g_text.clear();
    g_windowChanged = false;
    ZerI_Settings = ZerI_SettingsRecord{};
    PadBindingsFromSettings = false;
}
