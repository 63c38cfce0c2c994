// The player's settings file: written with its defaults on the first run,
// read at start into the window, mouse and pad tables, a bad value or a
// damaged file answered with a log line and the default, and the window's
// presentation kept for the next start.
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <toml++/toml.h>

#include "console/system/pad_card.h"
#include "platform/geometry/gte.h"
#include "platform/host/zeri_host.h"
#include "platform/input/pad.h"
#include "platform/render/render_context.h"
#include "platform/system/notice.h"
#include "platform/system/settings.h"
#include "platform/system/zeri_log.h"
#include "platform/system/zeri_system.h"
#include "tests/support/guest_fixture.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
}

uint16_t Pressed(std::initializer_list<int> bits) {
    uint16_t w = 0xFFFF;
    for (int b : bits) w = uint16_t(w & ~(1u << b));
    return w;
}

uint8_t g_keys[SDL_NUM_SCANCODES];
uint32_t NoMouse(int* dx, int* dy) {
    *dx = *dy = 0;
    return 0;
}

struct SettingsTest : GuestFixture {
    TempDir dir{"dm_settings"};
    std::string log;
    void SetUp() override {
        GuestFixture::SetUp();
        dir.Enter();
        std::memset(g_keys, 0, sizeof g_keys);
        ZerI_Pad_SetKeyboardState(g_keys);
        ZerI_Pad_SetMouseReader(NoMouse);
    }
    void TearDown() override {
        ZerI_Finalise();
        ZerI_Settings_Forget();
        ZerI_Settings_SetDefaults();
        ZerI_Pad_SetKeyboardState(nullptr);
        ZerI_Pad_SetMouseReader(nullptr);
        PadsInitialised = 0;
        GuestFixture::TearDown();
    }
    std::string File() const { return dir.File("Duskmoor.toml"); }
    // Reads the file as the start-up does; its log lines (the layer's lines
    // go to standard output) are added to `log`.
    bool Load() {
        StartCapture();
        bool ok = ZerI_Settings_Load("Duskmoor.toml");
        log += EndCapture();
        return ok;
    }
    const std::string& Log() const { return log; }

    // The game's read of port 1 for the keys held.
    uint16_t GameWordFor(std::initializer_list<SDL_Scancode> keys) {
        std::memset(g_keys, 0, sizeof g_keys);
        for (SDL_Scancode k : keys) g_keys[k] = 1;
        PadSlot[0] = PadSlotRecord{-1, nullptr, nullptr, 0, -1};
        PadSlot[1] = PadSlotRecord{-1, nullptr, nullptr, 0, -1};
        Call(InitPadBuffers);
        ZerI_Pad_Update();
        Call(ReadPadButtons);
        // The game's mask: pressed bits set, the two bytes exchanged.
        const uint16_t m = uint16_t(Result());
        return uint16_t(~((m << 8) | (m >> 8)));
    }
};

// What the first run writes: the window 640 x 480, the console's key map,
// its controller map and the sticks beside the d-pad and the shoulders.
TEST_F(SettingsTest, TheFirstRunWritesEveryKeyWithItsDefault) {
    ASSERT_FALSE(std::filesystem::exists(File()));
    EXPECT_TRUE(Load());
    ASSERT_TRUE(std::filesystem::exists(File()));
    toml::table t = toml::parse(ReadFile(File()));
    EXPECT_EQ(t["window"]["width"].value<int64_t>(), 640);
    EXPECT_EQ(t["window"]["height"].value<int64_t>(), 480);
    EXPECT_EQ(t["window"]["x"].value<std::string>(), "centred");
    EXPECT_EQ(t["window"]["fullscreen"].value<bool>(), false);
    EXPECT_EQ(t["window"]["widescreen"].value<bool>(), false);
    EXPECT_EQ(t["window"]["smooth_motion"].value<bool>(), true);
    EXPECT_EQ(t["window"]["smooth_motion_rate"].value<std::string>(), "display");
    EXPECT_EQ(t["window"]["smooth_motion_camera_only"].value<bool>(), false);
    EXPECT_EQ(t["graphics"]["internal_resolution"].value<std::string>(), "window");
    EXPECT_EQ(t["graphics"]["scale_filter"].value<std::string>(), "linear");
    EXPECT_EQ(t["mouse"]["capture_at_start"].value<bool>(), false);
    EXPECT_EQ(t["mouse"]["sensitivity"].value<double>(), 1.0);
    EXPECT_EQ(t["mouse"]["left_button"].value<std::string>(), "cross");
    EXPECT_EQ(t["mouse"]["right_button"].value<std::string>(), "square");
    auto keys = [&](const char* b) {
        std::vector<std::string> v;
        if (const toml::array* a = t["keyboard"][b].as_array())
            for (const toml::node& n : *a) v.push_back(n.value<std::string>().value_or("?"));
        return v;
    };
    // W or Up = Up, S or Down = Down, A or Left = L1, D or Right = R1, Space,
    // Left Shift, E or F = Circle, Q or Escape = Triangle, Return = Start,
    // Tab = Select.
    EXPECT_EQ(keys("up"), (std::vector<std::string>{"W", "Up"}));
    EXPECT_EQ(keys("down"), (std::vector<std::string>{"S", "Down"}));
    EXPECT_EQ(keys("l1"), (std::vector<std::string>{"A", "Left"}));
    EXPECT_EQ(keys("r1"), (std::vector<std::string>{"D", "Right"}));
    EXPECT_EQ(keys("circle"), (std::vector<std::string>{"Space", "Left Shift", "E", "F"}));
    EXPECT_EQ(keys("triangle"), (std::vector<std::string>{"Q", "Escape"}));
    EXPECT_EQ(keys("start"), (std::vector<std::string>{"Return"}));
    EXPECT_EQ(keys("select"), (std::vector<std::string>{"Tab"}));
    EXPECT_EQ(keys("cross"), std::vector<std::string>{});
    // SQUARE X, CIRCLE B, TRIANGLE Y, CROSS A, L1 left shoulder, L2 left
    // trigger, L3 left stick, R1 right shoulder, R2 right trigger, R3 right
    // stick, START start, SELECT back, the d-pad.
    const std::pair<const char*, const char*> buttons[] = {
        {"square", "x"},        {"circle", "b"},          {"triangle", "y"},           {"cross", "a"},
        {"l1", "leftshoulder"}, {"l2", "+lefttrigger"},   {"l3", "leftstick"},         {"r1", "rightshoulder"},
        {"r2", "+righttrigger"}, {"r3", "rightstick"},    {"start", "start"},          {"select", "back"},
        {"left", "dpleft"},     {"right", "dpright"},     {"up", "dpup"},              {"down", "dpdown"},
    };
    for (auto [b, v] : buttons) EXPECT_EQ(t["controller"]["buttons"][b].value<std::string>(), v) << b;
    const std::pair<const char*, const char*> second[] = {
        {"up", "-lefty"}, {"down", "+lefty"}, {"left", "-leftx"}, {"right", "+leftx"},
        {"l1", "-rightx"}, {"r1", "+rightx"}, {"cross", "none"},  {"start", "none"},
    };
    for (auto [b, v] : second) EXPECT_EQ(t["controller"]["second"][b].value<std::string>(), v) << b;
    EXPECT_EQ(t["controller"]["analog"]["left_x"].value<std::string>(), "leftx");
    EXPECT_EQ(t["controller"]["analog"]["right_y"].value<std::string>(), "righty");
    EXPECT_EQ(t["controller"]["player_one"].value<int64_t>(), -1);
    // The settings menu: F2 and Back + Start; the volumes full.
    EXPECT_EQ(t["menu"]["key"].value<std::string>(), "F2");
    ASSERT_NE(t["menu"]["controller"].as_array(), nullptr);
    EXPECT_EQ(t["menu"]["controller"][0].value<std::string>(), "back");
    EXPECT_EQ(t["menu"]["controller"][1].value<std::string>(), "start");
    for (const char* v : {"master", "music", "effects"}) EXPECT_EQ(t["sound"][v].value<int64_t>(), 100) << v;

    // Read again, the written file gives the same tables and no complaint.
    const std::string first = ReadFile(File());
    EXPECT_TRUE(Load());
    EXPECT_EQ(Log().find("[ZerI_Settings_Load] -"), std::string::npos) << Log();
    EXPECT_EQ(ReadFile(File()), first);
    EXPECT_EQ(ZerI_Settings_DefaultText(), first);
}

// A key map of the player's: the game's pad word follows it.
TEST_F(SettingsTest, ARebindingOfTheKeysIsWhatTheGameReads) {
    WriteFile(File(),
              "[keyboard]\n"
              "up = [\"I\", \"Keypad 8\"]\n"
              "circle = \"Return\"\n"
              "start = [\"Space\"]\n"
              "cross = [\"J\"]\n"
              "[mouse]\n"
              "left_button = \"circle\"\n"
              "right_button = \"none\"\n");
    ASSERT_TRUE(Load());
    ZerI_Pad_InitSystem();  // the pad start-up keeps the tables it was given
    EXPECT_EQ(GameWordFor({SDL_SCANCODE_I}), Pressed({PAD_UP}));
    EXPECT_EQ(GameWordFor({SDL_SCANCODE_KP_8}), Pressed({PAD_UP}));
    EXPECT_EQ(GameWordFor({SDL_SCANCODE_W}), 0xFFFF) << "W no longer walks";
    EXPECT_EQ(GameWordFor({SDL_SCANCODE_RETURN}), Pressed({PAD_CIRCLE}));
    EXPECT_EQ(GameWordFor({SDL_SCANCODE_SPACE}), Pressed({PAD_START}));
    EXPECT_EQ(GameWordFor({SDL_SCANCODE_J, SDL_SCANCODE_I}), Pressed({PAD_CROSS, PAD_UP}));
    EXPECT_EQ(GameWordFor({SDL_SCANCODE_S}), Pressed({PAD_DOWN})) << "a button the file leaves out keeps its keys";
    EXPECT_EQ(ZerI_Settings.mouseButtons[0], PAD_CIRCLE);
    EXPECT_EQ(ZerI_Settings.mouseButtons[1], -1);
}

// Each bad value: one line naming the key and the value, the default for
// that key, and the file's other keys still taken.
TEST_F(SettingsTest, ABadValueGetsALineAndItsDefaultAndTheRestIsRead) {
    struct Case {
        const char* name;
        const char* text;      // besides window.height = 600
        const char* line;      // in the log line
        bool (*isDefault)();
    };
    const Case cases[] = {
        {"width out of range", "[window]\nwidth = 99999\n", "window.width = 99999 is out of range",
         [] { return ZerI_Settings.windowWidth == 640; }},
        {"width not a number", "[window]\nwidth = \"wide\"\n", "window.width = \"wide\" is not a whole number",
         [] { return ZerI_Settings.windowWidth == 640; }},
        {"position", "[window]\nx = \"left\"\n", "window.x = \"left\" is neither",
         [] { return ZerI_Settings.windowX == SETTINGS_CENTRED; }},
        {"flag", "[window]\nwidescreen = \"yes\"\n", "window.widescreen = \"yes\" is neither true nor false",
         [] { return !ZerI_Settings.widescreen; }},
        {"smooth motion", "[window]\nsmooth_motion = 0\n", "window.smooth_motion = 0 is neither true nor false",
         [] { return ZerI_Settings.smoothMotion; }},
        {"camera-only pictures", "[window]\nsmooth_motion_camera_only = \"yes\"\n",
         "window.smooth_motion_camera_only = \"yes\" is neither true nor false",
         [] { return !ZerI_Settings.smoothMotionCameraOnly; }},
        {"smooth motion's rate below its range", "[window]\nsmooth_motion_rate = 29\n",
         "window.smooth_motion_rate = 29 is neither \"display\" nor a whole number from 30 to 1000",
         [] { return ZerI_Settings.smoothMotionRate == SETTINGS_RATE_DISPLAY; }},
        {"smooth motion's rate above its range", "[window]\nsmooth_motion_rate = 1001\n",
         "window.smooth_motion_rate = 1001 is neither",
         [] { return ZerI_Settings.smoothMotionRate == SETTINGS_RATE_DISPLAY; }},
        {"smooth motion's rate as a word", "[window]\nsmooth_motion_rate = \"fast\"\n",
         "window.smooth_motion_rate = \"fast\" is neither",
         [] { return ZerI_Settings.smoothMotionRate == SETTINGS_RATE_DISPLAY; }},
        {"internal resolution past 8x", "[graphics]\ninternal_resolution = \"9x\"\n",
         "graphics.internal_resolution = \"9x\" is neither \"window\" nor \"1x\" to \"8x\"",
         [] { return ZerI_Settings.internalResolution == SETTINGS_RESOLUTION_WINDOW; }},
        {"internal resolution 0x", "[graphics]\ninternal_resolution = \"0x\"\n",
         "graphics.internal_resolution = \"0x\" is neither",
         [] { return ZerI_Settings.internalResolution == SETTINGS_RESOLUTION_WINDOW; }},
        {"internal resolution as a number", "[graphics]\ninternal_resolution = 2\n",
         "graphics.internal_resolution = 2 is neither",
         [] { return ZerI_Settings.internalResolution == SETTINGS_RESOLUTION_WINDOW; }},
        {"scale filter", "[graphics]\nscale_filter = \"cubic\"\n",
         "graphics.scale_filter = \"cubic\" is neither \"linear\" nor \"nearest\"",
         [] { return ZerI_Settings.scaleLinear; }},
        {"unknown key name", "[keyboard]\nup = [\"W\", \"NotAKey\"]\n",
         "keyboard.up = [\"W\", \"NotAKey\"] names a key SDL does not know (\"NotAKey\")",
         [] { return ZerI_Settings.keys[PAD_UP][0] == SDL_SCANCODE_W && ZerI_Settings.keys[PAD_UP][1] == SDL_SCANCODE_UP; }},
        {"five keys", "[keyboard]\nup = [\"A\", \"B\", \"C\", \"D\", \"E\"]\n", "keyboard.up = [\"A\", \"B\", \"C\", \"D\", \"E\"] has more than four keys",
         [] { return ZerI_Settings.keys[PAD_UP][0] == SDL_SCANCODE_W; }},
        {"controller button", "[controller.buttons]\ncross = \"z\"\n",
         "controller.buttons.cross = \"z\" is not an SDL controller button or axis",
         [] { return ZerI_Settings.buttons[PAD_CROSS] == SDL_CONTROLLER_BUTTON_A; }},
        {"a side of a button", "[controller.second]\nup = \"-dpup\"\n", "controller.second.up = \"-dpup\"",
         [] { return ZerI_Settings.second[PAD_UP] == (PAD_BIND_INVERT | (PAD_BIND_AXIS + SDL_CONTROLLER_AXIS_LEFTY)); }},
        {"analog from a button", "[controller.analog]\nleft_x = \"a\"\n", "controller.analog.left_x = \"a\"",
         [] { return ZerI_Settings.analog[2] == PAD_BIND_AXIS + SDL_CONTROLLER_AXIS_LEFTX; }},
        {"sensitivity", "[mouse]\nsensitivity = 0\n", "mouse.sensitivity = 0 is not a number",
         [] { return ZerI_Settings.mouseSensitivity == 1.0f; }},
        {"mouse button", "[mouse]\nleft_button = \"jump\"\n", "mouse.left_button = \"jump\" is not a console button",
         [] { return ZerI_Settings.mouseButtons[0] == PAD_CROSS; }},
        {"player one", "[controller]\nplayer_one = 99\n", "controller.player_one = 99 is out of range",
         [] { return ZerI_Settings.playerOne == -1; }},
        {"menu key", "[menu]\nkey = \"NoKey\"\n", "menu.key = \"NoKey\" names a key SDL does not know",
         [] { return ZerI_Settings.menuKey == SDL_SCANCODE_F2; }},
        {"menu chord of an axis", "[menu]\ncontroller = [\"+leftx\"]\n",
         "menu.controller = [\"+leftx\"] is not a list of at most two SDL controller buttons",
         [] { return ZerI_Settings.menuChord[0] == SDL_CONTROLLER_BUTTON_BACK; }},
        {"menu chord of three", "[menu]\ncontroller = [\"a\", \"b\", \"x\"]\n",
         "menu.controller = [\"a\", \"b\", \"x\"] is not a list of at most two",
         [] { return ZerI_Settings.menuChord[1] == SDL_CONTROLLER_BUTTON_START; }},
        {"volume", "[sound]\nmusic = 150\n", "sound.music = 150 is out of range (0 to 100)",
         [] { return ZerI_Settings.musicVolume == 100; }},
        {"unknown setting", "[window]\ncolour = 3\n", "window.colour is not a setting", [] { return true; }},
        {"unknown sound setting", "[sound]\nbass = 3\n", "sound.bass is not a setting", [] { return true; }},
        {"a table that is not one", "mouse = 3\n", "mouse = 3 is not a table", [] { return ZerI_Settings.mouseSensitivity == 1.0f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.text;
        // One good key besides the bad one.
        if (text.rfind("[window]\n", 0) == 0) text = "[window]\nheight = 600\n" + text.substr(9);
        else text += "[window]\nheight = 600\n";
        WriteFile(File(), text);
        const size_t before = Log().size();
        EXPECT_TRUE(Load());
        const std::string lines = Log().substr(before);
        EXPECT_NE(lines.find(std::string("Duskmoor.toml: ") + c.line), std::string::npos) << lines;
        size_t count = 0;
        for (size_t p = lines.find("[ZerI_Settings_Load] -"); p != std::string::npos;
             p = lines.find("[ZerI_Settings_Load] -", p + 1))
            ++count;
        EXPECT_EQ(count, 1u) << lines;
        EXPECT_TRUE(c.isDefault());
        EXPECT_EQ(ZerI_Settings.windowHeight, 600) << "the good key is taken";
        EXPECT_EQ(ReadFile(File()), text) << "reading changes nothing in the file";
    }
}

// A key named for two buttons presses both, and the log says so once.
TEST_F(SettingsTest, AKeyOfTwoButtonsPressesBothAndIsNamed) {
    WriteFile(File(), "[keyboard]\nup = [\"W\", \"Q\"]\n");
    EXPECT_TRUE(Load());
    const std::string line =
        "[Zer-I] Duskmoor.toml: keyboard.triangle has \"Q\", which keyboard.up has too: it presses both\n";
    ASSERT_NE(Log().find(line), std::string::npos) << Log();
    EXPECT_EQ(Log().find(line, Log().find(line) + 1), std::string::npos) << "once";
    EXPECT_EQ(GameWordFor({SDL_SCANCODE_Q}), Pressed({PAD_UP, PAD_TRIANGLE}));
}

// A change in play, as the settings menu and the hotkeys make it: checked as
// the start checks the file, plus no key or controller input that presses
// another thing; a good value is in force and written into its own line
// (its comment kept), a refused one leaves the record and the file as they
// were and says why.
TEST_F(SettingsTest, AChangeIsKeptInItsOwnLineOrRefusedWithItsReason) {
    ASSERT_TRUE(Load());  // the first run's file, every key in it
    struct Case {
        const char* name;
        const char* value;
        const char* why;   // "" for a change kept
        const char* line;  // the line it writes
    };
    const Case cases[] = {
        {"window.width", "1024", "", "width = 1024            # the window's size in pixels"},
        {"window.width", "99999", "99999 is out of range (160 to 16384)", nullptr},
        {"window.width", "159", "159 is out of range (160 to 16384)", nullptr},
        {"window.height", "160", "", "height = 160"},
        {"window.width", "\"wide\"", "\"wide\" is not a whole number", nullptr},
        {"window.fullscreen", "1", "1 is neither true nor false", nullptr},
        {"window.widescreen", "true", "", "widescreen = true     # F3 changes it in play"},
        {"mouse.sensitivity", "2.5", "", "sensitivity = 2.5          # mouse look's speed (0.05 to 20)"},
        {"mouse.sensitivity", "0.01", "0.01 is not a number from 0.05 to 20", nullptr},
        {"mouse.left_button", "\"circle\"", "", "left_button = \"circle\"      # the console button of each mouse button, or \"none\""},
        {"keyboard.up", "[\"W\", \"Up\", \"I\"]", "", "up = [\"W\", \"Up\", \"I\"]"},
        {"keyboard.up", "[\"W\", \"Q\"]", "\"Q\" already presses triangle", nullptr},
        {"keyboard.cross", "[\"F2\"]", "\"F2\" already opens the settings menu", nullptr},
        {"keyboard.cross", "[\"F1\"]", "\"F1\" already captures the mouse", nullptr},
        {"keyboard.cross", "[\"F3\"]", "\"F3\" already switches widescreen", nullptr},
        {"keyboard.cross", "[\"Right Alt\"]", "already holds the buttons back", nullptr},
        {"keyboard.cross", "[\"NoKey\"]", "names a key SDL does not know", nullptr},
        {"controller.buttons.cross", "\"b\"", "\"b\" already presses circle", nullptr},
        {"controller.buttons.cross", "\"guide\"", "", "cross = \"guide\""},
        {"controller.second.up", "\"+leftx\"", "\"+leftx\" already presses right", nullptr},
        {"controller.second.cross", "\"+righty\"", "", "cross = \"+righty\""},
        {"controller.player_one", "1", "", "player_one = 1  # the controller of port 1: -1 the first plugged in, else its place in SDL's list from 0"},
        {"menu.key", "\"Q\"", "\"Q\" already presses triangle", nullptr},
        {"menu.key", "\"F1\"", "\"F1\" already captures the mouse", nullptr},
        {"menu.key", "\"F5\"", "", "key = \"F5\"                  # opens and closes the settings menu"},
        {"menu.controller", "[\"back\", \"a\"]", "", "controller = [\"back\", \"a\"]  # controller buttons that do it held together"},
        {"menu.controller", "[\"a\", \"b\", \"x\"]", "is not a list of at most two SDL controller buttons", nullptr},
        {"sound.music", "50", "", "music = 50"},
        {"sound.master", "101", "101 is out of range (0 to 100)", nullptr},
        {"window.colour", "3", "window.colour is not a setting", nullptr},
        {"window.width", "[", "[ is not a value the file can hold", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " = " + c.value);
        const std::string before = ReadFile(File());
        const std::string value = ZerI_Settings_Text(c.name);
        const std::string why = ZerI_Settings_Change(c.name, c.value);
        const std::string after = ReadFile(File());
        if (c.line == nullptr) {
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
            EXPECT_EQ(ZerI_Settings_Text(c.name), value) << "the old value stays";
            EXPECT_EQ(after, before) << "nothing written";
            continue;
        }
        EXPECT_EQ(why, "");
        EXPECT_EQ(ZerI_Settings_Text(c.name), c.value) << "in force";
        // One line changed, and it is the setting's.
        std::istringstream a(before), b(after);
        std::vector<std::string> changed;
        for (std::string la, lb; std::getline(a, la) && std::getline(b, lb);)
            if (la != lb) changed.push_back(lb);
        EXPECT_EQ(changed, std::vector<std::string>{c.line});
        EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), std::count(before.begin(), before.end(), '\n'));
    }
    // The bindings back to their defaults: the file is the first run's but
    // for the changes of other settings.
    EXPECT_EQ(ZerI_Settings_RestoreBindings(), "");
    EXPECT_EQ(ZerI_Settings.buttons[PAD_CROSS], SDL_CONTROLLER_BUTTON_A);
    EXPECT_EQ(ZerI_Settings.menuKey, SDL_SCANCODE_F2);
    EXPECT_EQ(ZerI_Settings.keys[PAD_UP][2], 0);
    const std::pair<const char*, const char*> others[] = {
        {"window.width", "640"},  {"window.height", "480"},         {"window.widescreen", "false"},
        {"mouse.sensitivity", "1.0"}, {"controller.player_one", "-1"}, {"sound.music", "100"},
    };
    for (auto [name, value] : others) EXPECT_EQ(ZerI_Settings_Change(name, value), "") << name;
    EXPECT_EQ(ReadFile(File()), ZerI_Settings_DefaultText());
}

// A file that is no TOML at all: the defaults, a line naming the file, and
// nothing is ever written to it in that run.
TEST_F(SettingsTest, ADamagedFileIsNeitherUsedNorOverwritten) {
    const std::string damaged = "[window\nwidth = 800\n\x01\x02 garbage = = =\n";
    WriteFile(File(), damaged);
    EXPECT_FALSE(Load());
    EXPECT_NE(Log().find("Duskmoor.toml is damaged (line 1"), std::string::npos) << Log();
    EXPECT_NE(Log().find("every setting takes its default and the file is left as it is"), std::string::npos);
    EXPECT_EQ(ZerI_Settings.windowWidth, 640);
    EXPECT_EQ(ZerI_Settings.keys[PAD_UP][0], SDL_SCANCODE_W);
    // In force, not kept, and the change says so.
    EXPECT_NE(ZerI_Settings_Change("window.widescreen", "true").find("could not be read at the start, so it is not written"),
              std::string::npos);
    EXPECT_TRUE(ZerI_Settings.widescreen);
    ZerI_Settings_Change("window.fullscreen", "true");
    ZerI_Settings_NoteWindowSize(1024, 768);
    ZerI_Settings_Flush();
    EXPECT_EQ(ReadFile(File()), damaged);
}

// The picture's settings as a player writes them: every internal size from
// 1x to 8x, the nearest filter, a cap on smooth motion's rate at both ends
// of its range; "window" and "display" as the defaults are.
TEST_F(SettingsTest, ThePicturesSettingsAreRead) {
    struct Case {
        const char* text;
        int resolution, rate;
        bool linear;
        bool cameraOnly = false;
    };
    const Case cases[] = {
        {"[graphics]\ninternal_resolution = \"1x\"\nscale_filter = \"nearest\"\n", 1, SETTINGS_RATE_DISPLAY, false},
        {"[graphics]\ninternal_resolution = \"2x\"\n[window]\nsmooth_motion_rate = 40\n", 2, 40, true},
        {"[graphics]\ninternal_resolution = \"5x\"\nscale_filter = \"linear\"\n", 5, SETTINGS_RATE_DISPLAY, true},
        {"[graphics]\ninternal_resolution = \"8x\"\n[window]\nsmooth_motion_rate = 1000\n", 8, 1000, true},
        {"[graphics]\ninternal_resolution = \"window\"\n[window]\nsmooth_motion_rate = 30\n", SETTINGS_RESOLUTION_WINDOW,
         30, true},
        {"[window]\nsmooth_motion_rate = \"display\"\n", SETTINGS_RESOLUTION_WINDOW, SETTINGS_RATE_DISPLAY, true},
        {"[window]\nsmooth_motion_camera_only = true\n", SETTINGS_RESOLUTION_WINDOW, SETTINGS_RATE_DISPLAY, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WriteFile(File(), c.text);
        EXPECT_TRUE(Load());
        EXPECT_EQ(ZerI_Settings.internalResolution, c.resolution);
        EXPECT_EQ(ZerI_Settings.smoothMotionRate, c.rate);
        EXPECT_EQ(ZerI_Settings.scaleLinear, c.linear);
        EXPECT_EQ(ZerI_Settings.smoothMotionCameraOnly, c.cameraOnly);
    }
    EXPECT_EQ(Log().find("[ZerI_Settings_Load] -"), std::string::npos) << Log();
}

// A change rewrites its own line only: the player's comments, order and
// other keys stay as they were.
TEST_F(SettingsTest, KeptChangesRewriteOnlyTheirLines) {
    const std::string text =
        "# my settings\n"
        "[keyboard]\n"
        "up = [\"I\"]   # walking\n"
        "\n"
        "[window]\n"
        "# the window\n"
        "widescreen = false   # F3\n"
        "height = 600\n"
        "smooth_motion = false\n"
        "\n"
        "[mouse]\n"
        "sensitivity = 2.5\n";
    WriteFile(File(), text);
    ASSERT_TRUE(Load());
    EXPECT_FALSE(ZerI_Settings.smoothMotion) << "the player's choice is read";
    ZerI_Settings_Change("window.widescreen", "true");
    EXPECT_EQ(ReadFile(File()),
              "# my settings\n"
              "[keyboard]\n"
              "up = [\"I\"]   # walking\n"
              "\n"
              "[window]\n"
              "# the window\n"
              "widescreen = true   # F3\n"
              "height = 600\n"
              "smooth_motion = false\n"
              "\n"
              "[mouse]\n"
              "sensitivity = 2.5\n");
    // A file with no window table gets one at its end.
    WriteFile(File(), "[mouse]\nsensitivity = 2.5\n");
    ASSERT_TRUE(Load());
    ZerI_Settings_Change("window.fullscreen", "true");
    toml::table t = toml::parse(ReadFile(File()));
    EXPECT_EQ(t["window"]["fullscreen"].value<bool>(), true);
    EXPECT_EQ(t["mouse"]["sensitivity"].value<double>(), 2.5);
    // A shape the line edit cannot keep (the window as an inline table) is
    // left alone.
    const std::string inlineTable = "window = { width = 800 }\n";
    WriteFile(File(), inlineTable);
    ASSERT_TRUE(Load());
    EXPECT_EQ(ZerI_Settings.windowWidth, 800);
    ZerI_Settings_Change("window.widescreen", "true");
    EXPECT_EQ(ReadFile(File()), inlineTable);
}

// The window's size, full screen and widescreen of one run are the next
// run's start: the platform started, changed and shut down, then started
// again from the file.
TEST_F(SettingsTest, WidescreenAndWindowSizeSurviveARestart) {
    // The program's start: the file chosen, read by the platform's start.
    ZerI_Settings_UseFile("Duskmoor.toml");
    ASSERT_TRUE(ZerI_Initialise("Duskmoor")) << ZerI_StartupFailure();
    ASSERT_TRUE(std::filesystem::exists(File())) << "the first run writes the defaults";
    int w = 0, h = 0;
    SDL_GetWindowSize(GR_Window, &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    // The player presses F3, then makes the window 900 x 500.
    PadsInitialised = 1;
    g_keys[SDL_SCANCODE_F3] = 1;
    ZerI_Pad_ReadKeyboardMouse();
    g_keys[SDL_SCANCODE_F3] = 0;
    ZerI_Pad_ReadKeyboardMouse();
    ASSERT_EQ(WidescreenEnabled, 1);
    SDL_SetWindowSize(GR_Window, 900, 500);
    for (int i = 0; i < 50 && RenderWidth != 900; ++i) {
        SDL_Delay(10);
        ZerI_Sys_PumpEvents();
    }
    ASSERT_EQ(RenderWidth, 900) << "the virtual display resized the window";
    ZerI_Finalise();
    WidescreenEnabled = 0;
    GTE_SetWidescreen(false, 1.0f);
    NoticeState = NoticeStateRecord{};

    toml::table t = toml::parse(ReadFile(File()));
    EXPECT_EQ(t["window"]["width"].value<int64_t>(), 900);
    EXPECT_EQ(t["window"]["height"].value<int64_t>(), 500);
    EXPECT_EQ(t["window"]["widescreen"].value<bool>(), true);

    // The player spoils one value before the next start: it is named in the
    // log and the rest still holds.
    std::string text = ReadFile(File());
    const size_t at = text.find("sensitivity = 1.0");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 17, "sensitivity = 99");
    WriteFile(File(), text);

    ZerI_Settings_UseFile("Duskmoor.toml");
    ASSERT_TRUE(ZerI_Initialise("Duskmoor")) << ZerI_StartupFailure();
    SDL_GetWindowSize(GR_Window, &w, &h);
    EXPECT_EQ(w, 900);
    EXPECT_EQ(h, 500);
    EXPECT_EQ(WidescreenEnabled, 1);
    EXPECT_EQ(GteWidescreenEnabled, 1) << "the projection is told at start";
    EXPECT_NEAR(AspectFactor, (16.0 / 9.0) / (4.0 / 3.0), 1e-5) << "16:9 at start as after F3";
    EXPECT_EQ(NoticeState.active, 0) << "no notice at start";
    ZerI_Finalise();
    EXPECT_NE(ReadFile(dir.File("Duskmoor.log")).find("[Zer-I] [ZerI_Settings_Load] - Duskmoor.toml: "
                                                      "mouse.sensitivity = 99 is not a number"),
              std::string::npos);
    WidescreenEnabled = 0;
    GTE_SetWidescreen(false, 1.0f);
}

// A window is never larger than the desktop it opens on: a size inside the
// settings' range (up to 16384) that the display cannot show opens at the
// display's usable size, with a line in the log; a size that fits is left as
// it is. A 16384 x 16384 window left the game on its first menu, taking no
// input, at 2.26 GB.
TEST_F(SettingsTest, AWindowLargerThanTheDesktopOpensAtTheDisplaysUsableSize) {
    // The display's usable size, as the window system tells it.
    ZerI_Settings_UseFile("Duskmoor.toml");
    ASSERT_TRUE(ZerI_Initialise("Duskmoor")) << ZerI_StartupFailure();
    SDL_Rect usable;
    ASSERT_EQ(SDL_GetDisplayUsableBounds(SDL_GetWindowDisplayIndex(GR_Window), &usable), 0);
    ZerI_Finalise();
    struct Case {
        int w, h;
        int wantW, wantH;
        bool cut;
    };
    const Case cases[] = {
        {16384, 16384, usable.w, usable.h, true},
        {16384, 300, usable.w, 300, true},
        {300, 16384, 300, usable.h, true},
        {usable.w, usable.h, usable.w, usable.h, false},
        {640, 480, 640, 480, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        WriteFile(File(), "[window]\nwidth = " + std::to_string(c.w) + "\nheight = " + std::to_string(c.h) + "\n");
        ZerI_Settings_UseFile("Duskmoor.toml");
        ASSERT_TRUE(ZerI_Initialise("Duskmoor")) << ZerI_StartupFailure();
        int w = 0, h = 0;
        SDL_GetWindowSize(GR_Window, &w, &h);
        EXPECT_EQ(w, c.wantW);
        EXPECT_EQ(h, c.wantH);
        EXPECT_EQ(RenderWidth, c.wantW);
        EXPECT_EQ(RenderHeight, c.wantH);
        ZerI_Finalise();
        const std::string logText = ReadFile(dir.File("Duskmoor.log"));
        const std::string line = "[Zer-I] The window's size " + std::to_string(c.w) + " x " + std::to_string(c.h) +
                                 " is larger than the desktop's usable " + std::to_string(usable.w) + " x " +
                                 std::to_string(usable.h) + ": it opens at " + std::to_string(c.wantW) + " x " +
                                 std::to_string(c.wantH) + "\n";
        EXPECT_EQ(logText.find(line) != std::string::npos, c.cut) << logText;
        EXPECT_EQ(logText.find("is larger than the desktop") != std::string::npos, c.cut) << logText;
    }
}

}  // namespace
