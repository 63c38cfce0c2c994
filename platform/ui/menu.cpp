#include "platform/ui/menu.h"

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include "platform/input/pad.h"
#include "platform/render/frame.h"
#include "platform/render/gl_api.h"
#include "platform/render/render_context.h"
#include "platform/render/renderer.h"
#include "platform/sound/spu_platform.h"
#include "platform/system/settings.h"
#include "platform/system/zeri_log.h"
#include "platform/system/zeri_system.h"

namespace {

// The picture under the menu, dimmed to this share of its light.
constexpr int DIM = 102;  // of 255: 0.4
// The menu's own pace: about the display's refresh.
constexpr uint32_t FRAME_MS = 16;
// ImGui's time step a frame, fixed: its key repeat and double clicks then
// count frames, not the machine's load.
constexpr float FRAME_SECONDS = 1.0f / 60.0f;
// A stick pushed past half way moves the focus as the d-pad does, and an
// axis bound by pressing must go as far as the pads' press point.
constexpr int STICK_PRESS = 16385;

const char* const TAB_NAMES[MENU_TAB_COUNT] = {"General", "Controls", "Graphics", "Sound"};
const char* const TAB_ITEMS[MENU_TAB_COUNT] = {"tab.general", "tab.controls", "tab.graphics", "tab.sound"};

// What a binding waits for.
enum CaptureKind { CAPTURE_NONE, CAPTURE_KEY, CAPTURE_BUTTON, CAPTURE_SECOND, CAPTURE_MENU_KEY, CAPTURE_CHORD };

struct MenuState {
    bool ready = false;
    bool asked = false;
    bool open = false;
    bool closing = false;
    int tab = MENU_TAB_GENERAL;
    int selectTab = -1;  // a tab to select at the next frame (the shoulder buttons)
    int frame = 0;
    std::string focused, focusedThisFrame;
    std::string message;
    bool messageIsError = false;
    CaptureKind capture = CAPTURE_NONE;
    int captureBit = 0, captureSlot = 0;
    // The window-size fields being edited.
    int editWidth = 0, editHeight = 0;
    // The slider held (its setting's name), and the value it shows.
    std::string slider;
    float sliderValue = 0;
    // Key-ups of keys that went down in the same pump, given to ImGui one
    // frame later: it reads the keys' state once a frame, and a press
    // shorter than that would be lost.
    std::vector<SDL_Event> lateUps;
    std::vector<int> downThisPump;
    // Controller buttons pressed since the last frame (a flick between two
    // frames still moves the focus).
    uint32_t padPresses = 0;
    ZerI_MenuFrameFn hook = nullptr;
    void* hookContext = nullptr;
    ImGuiStyle baseStyle;
    float scale = 0;
    bool confirmQuit = false;
    bool quitting = false;
    // A chord acts once per hold: again only after one of its buttons was
    // let go.
    bool chordLatched[2] = {false, false};
    // The focus goes to the first item of a tab just shown (the menu's
    // opening, a tab changed): the keyboard and the controller start there.
    bool focusFirst = false;
};
MenuState g;

// The answer to a change, shown at the foot of the menu.
void Tell(const std::string& setting, const std::string& why) {
    g.messageIsError = !why.empty();
    g.message = why.empty() ? "" : setting + ": " + why;
}

void Change(const std::string& name, const std::string& value) { Tell(name, ZerI_Settings_Change(name, value)); }

// The controller of a port whose events these are (-1 none).
int PortOf(SDL_JoystickID id) {
    for (int port = 0; port < 2; ++port)
        if (PadSlot[port].controller && PadSlot[port].instanceId == id) return port;
    return -1;
}

// The chord held on a port's controller, with `button` among its buttons.
bool ChordHeld(int port, int button) {
    SDL_GameController* c = PadSlot[port].controller;
    if (!c) return false;
    bool mine = false, any = false;
    for (uint16_t b : ZerI_Settings.menuChord) {
        if (b == PAD_BIND_NONE) continue;
        any = true;
        if (b == button) mine = true;
        if (!SDL_GameControllerGetButton(c, SDL_GameControllerButton(b))) return false;
    }
    return any && mine;
}

// The console buttons the chord presses, held back from the game: the
// chord was the menu's.
void HoldBackChord(int port) {
    uint16_t bits = 0;
    for (uint16_t b : ZerI_Settings.menuChord)
        if (b != PAD_BIND_NONE) bits = uint16_t(bits | ZerI_Pad_ButtonsOf(b));
    ZerI_Pad_HoldBack(port, bits);
}

void Ask() {
    g.asked = !g.asked;
    GR_KeepPresents(g.asked);
}

// --- Bindings by pressing ---------------------------------------------------

void StartCapture(CaptureKind kind, int bit, int slot) {
    g.capture = kind;
    g.captureBit = bit;
    g.captureSlot = slot;
    Tell("", "");
}

std::string ButtonSetting(CaptureKind kind, int bit) {
    return std::string(kind == CAPTURE_SECOND ? "controller.second." : "controller.buttons.") +
           ZerI_Settings_ButtonName(bit);
}

// A key for the binding that waits (0: Delete, cleared).
void CaptureKey(uint16_t key) {
    if (g.capture == CAPTURE_KEY) {
        uint16_t keys[PAD_KEYS_PER_BUTTON];
        std::memcpy(keys, ZerI_Settings.keys[g.captureBit], sizeof keys);
        keys[g.captureSlot] = key;
        Change(std::string("keyboard.") + ZerI_Settings_ButtonName(g.captureBit), ZerI_Settings_KeyListText(keys));
    } else if (g.capture == CAPTURE_MENU_KEY) {
        if (key == 0)
            Tell("menu.key", "the menu keeps a key (choose another to change it)");
        else
            Change("menu.key", ZerI_Settings_Quoted(ZerI_Settings_KeyName(key)));
    } else if (key == 0) {
        // Delete on a controller binding clears it.
        if (g.capture == CAPTURE_CHORD) {
            uint16_t chord[SETTINGS_CHORD_BUTTONS];
            std::memcpy(chord, ZerI_Settings.menuChord, sizeof chord);
            chord[g.captureSlot] = PAD_BIND_NONE;
            Change("menu.controller", ZerI_Settings_ChordText(chord));
        } else {
            Change(ButtonSetting(g.capture, g.captureBit), "\"none\"");
        }
    } else {
        return;  // a controller binding waits for the controller
    }
    g.capture = CAPTURE_NONE;
}

// A controller input for the binding that waits.
void CaptureInput(uint16_t binding) {
    if (g.capture == CAPTURE_BUTTON || g.capture == CAPTURE_SECOND) {
        Change(ButtonSetting(g.capture, g.captureBit), ZerI_Settings_Quoted(ZerI_Settings_BindingName(binding)));
    } else if (g.capture == CAPTURE_CHORD) {
        if (binding >= PAD_BIND_AXIS) return;  // a chord is of buttons
        uint16_t chord[SETTINGS_CHORD_BUTTONS];
        std::memcpy(chord, ZerI_Settings.menuChord, sizeof chord);
        chord[g.captureSlot] = binding;
        Change("menu.controller", ZerI_Settings_ChordText(chord));
    } else {
        return;
    }
    g.capture = CAPTURE_NONE;
}

bool TakeCaptureEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN:
            if (e.key.repeat) return true;
            if (e.key.keysym.scancode == SDL_SCANCODE_ESCAPE) {
                g.capture = CAPTURE_NONE;
            } else if (e.key.keysym.scancode == SDL_SCANCODE_DELETE) {
                CaptureKey(0);
            } else if (g.capture == CAPTURE_KEY || g.capture == CAPTURE_MENU_KEY) {
                CaptureKey(uint16_t(e.key.keysym.scancode));
            }
            return true;
        case SDL_KEYUP:
            return true;
        case SDL_MOUSEBUTTONDOWN:
            g.capture = CAPTURE_NONE;
            return true;
        case SDL_CONTROLLERBUTTONDOWN:
            if (PortOf(e.cbutton.which) >= 0) CaptureInput(e.cbutton.button);
            return true;
        case SDL_CONTROLLERAXISMOTION:
            if (PortOf(e.caxis.which) >= 0 && (e.caxis.value >= STICK_PRESS || e.caxis.value <= -STICK_PRESS)) {
                const bool trigger = e.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT ||
                                     e.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
                if (trigger && e.caxis.value < 0) return true;
                uint16_t binding = uint16_t(PAD_BIND_AXIS + e.caxis.axis);
                if (e.caxis.value < 0) binding = uint16_t(binding | PAD_BIND_INVERT);
                CaptureInput(binding);
            }
            return true;
        default:
            return true;
    }
}

// --- Frames -----------------------------------------------------------------

// Notes the item just drawn under a name, for the tests.
void Track(const std::string& item) {
    if (g.focusFirst && item.rfind("tab.", 0) != 0) {
        g.focusFirst = false;
        ImGui::SetFocusID(ImGui::GetItemID(), ImGui::GetCurrentWindow());
        GImGui->NavDisableHighlight = false;
    }
    if (ImGui::IsItemFocused()) g.focusedThisFrame = item;
}

// The controller of port 1 (or 2) drives ImGui's navigation: the back end's
// own reading opens SDL's controller 0 every frame, which need not be the
// port's and is never closed again.
void FeedController(ImGuiIO& io) {
    SDL_GameController* c = PadSlot[0].controller ? PadSlot[0].controller : PadSlot[1].controller;
    std::memset(io.NavInputs, 0, sizeof io.NavInputs);
    io.BackendFlags |= ImGuiBackendFlags_HasGamepad;
    auto button = [&](int nav, SDL_GameControllerButton b) {
        const bool down = (c && SDL_GameControllerGetButton(c, b)) || (g.padPresses & (1u << b));
        if (down) io.NavInputs[nav] = 1.0f;
    };
    button(ImGuiNavInput_Activate, SDL_CONTROLLER_BUTTON_A);
    button(ImGuiNavInput_Cancel, SDL_CONTROLLER_BUTTON_B);
    button(ImGuiNavInput_Menu, SDL_CONTROLLER_BUTTON_X);
    button(ImGuiNavInput_Input, SDL_CONTROLLER_BUTTON_Y);
    button(ImGuiNavInput_DpadLeft, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    button(ImGuiNavInput_DpadRight, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    button(ImGuiNavInput_DpadUp, SDL_CONTROLLER_BUTTON_DPAD_UP);
    button(ImGuiNavInput_DpadDown, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    if (c) {
        const int x = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
        const int y = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY);
        if (x <= -STICK_PRESS) io.NavInputs[ImGuiNavInput_DpadLeft] = 1.0f;
        if (x >= STICK_PRESS) io.NavInputs[ImGuiNavInput_DpadRight] = 1.0f;
        if (y <= -STICK_PRESS) io.NavInputs[ImGuiNavInput_DpadUp] = 1.0f;
        if (y >= STICK_PRESS) io.NavInputs[ImGuiNavInput_DpadDown] = 1.0f;
    }
    g.padPresses = 0;
}

// The size of everything with the window: the font at whole steps of 480
// rows, so its pixels stay sharp.
void FollowWindowSize(ImGuiIO& io) {
    float scale = std::floor(io.DisplaySize.y / 480.0f);
    if (scale < 1) scale = 1;
    if (scale > 4) scale = 4;
    if (scale == g.scale) return;
    g.scale = scale;
    ImGui::GetStyle() = g.baseStyle;
    ImGui::GetStyle().ScaleAllSizes(scale);
    io.FontGlobalScale = scale;
}

// Lists wrap: past the last item the focus goes to the first, and back.
void WrapList() { ImGui::NavMoveRequestTryWrapping(ImGui::GetCurrentWindow(), ImGuiNavMoveFlags_LoopY); }

// A slider's setting is changed when the slider is let go: while it is held
// the value it shows is the menu's own (the setting's would put it back at
// every frame, and the controller's steps, each taken from the value shown,
// would never add up); no sound plays in the menu to follow a volume.
float HeldValue(const char* setting, float value) { return g.slider == setting ? g.sliderValue : value; }
void NoteHeld(const char* setting, float value) {
    if (ImGui::IsItemActive()) {
        g.slider = setting;
        g.sliderValue = value;
    } else if (g.slider == setting) {
        g.slider.clear();
    }
}

void Checkbox(const char* label, const char* setting, bool value) {
    bool v = value;
    if (ImGui::Checkbox(label, &v)) Change(setting, v ? "true" : "false");
    Track(setting);
}

// A binding's cell: the name it has, pressed to bind it anew.
void BindingCell(const std::string& text, const std::string& item, CaptureKind kind, int bit, int slot,
                 bool conflict) {
    const bool waiting = g.capture == kind && g.captureBit == bit && g.captureSlot == slot;
    std::string label = waiting ? "press..." : (text.empty() ? "-" : text);
    // "###": the item keeps its name (and the focus) whatever it shows.
    label += "###" + item;
    if (conflict) ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.45f, 0.35f, 1.0f));
    if (ImGui::Button(label.c_str(), ImVec2(-1, 0))) StartCapture(kind, bit, slot);
    if (conflict) ImGui::PopStyleColor();
    Track(item);
}

void GeneralTab() {
    Checkbox("Capture the mouse at start (F1 in play)", "mouse.capture_at_start", ZerI_Settings.mouseCaptureAtStart);
    float sensitivity = HeldValue("mouse.sensitivity", ZerI_Settings.mouseSensitivity);
    ImGui::SliderFloat("Mouse sensitivity", &sensitivity, 0.05f, 20.0f, "%.2f", ImGuiSliderFlags_Logarithmic);
    NoteHeld("mouse.sensitivity", sensitivity);
    if (ImGui::IsItemDeactivatedAfterEdit()) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", double(sensitivity));
        Change("mouse.sensitivity", text);
    }
    Track("mouse.sensitivity");
    ImGui::Spacing();
    if (ImGui::Button("Back to the game")) g.closing = true;
    Track("general.back");
    ImGui::SameLine();
    if (ImGui::Button("Quit the game")) g.confirmQuit = true;
    Track("general.quit");
    if (g.confirmQuit) {
        ImGui::Text("Quit without saving?");
        ImGui::SameLine();
        // The program ends once this frame is over, not inside it.
        if (ImGui::Button("Yes, quit")) g.quitting = g.closing = true;
        Track("general.quit.yes");
        ImGui::SameLine();
        if (ImGui::Button("No")) g.confirmQuit = false;
        Track("general.quit.no");
    }
}

void PortChoice() {
    const int n = SDL_WasInit(SDL_INIT_GAMECONTROLLER) ? SDL_NumJoysticks() : 0;
    auto name = [](int i) -> std::string {
        if (i < 0) return "The first plugged in";
        const char* s = SDL_IsGameController(i) ? SDL_GameControllerNameForIndex(i) : nullptr;
        return std::to_string(i) + ": " + (s ? s : "(not plugged in)");
    };
    const int chosen = ZerI_Settings.playerOne;
    if (ImGui::BeginCombo("Controller of port 1", name(chosen).c_str())) {
        for (int i = -1; i < n; ++i) {
            if (i >= 0 && !SDL_IsGameController(i)) continue;
            if (ImGui::Selectable(name(i).c_str(), i == chosen)) Change("controller.player_one", std::to_string(i));
            if (i == chosen) ImGui::SetItemDefaultFocus();
        }
        WrapList();
        ImGui::EndCombo();
    }
    Track("controller.player_one");
}

// A setting chosen from a list: what the menu shows, and the value as the
// file writes it. A value in force that the list lacks is shown as the
// file has it.
struct Option {
    std::string shown, value;
};
void Choice(const char* label, const char* setting, std::vector<Option> options) {
    const std::string now = ZerI_Settings_Text(setting);
    const Option* current = nullptr;
    for (const Option& o : options)
        if (o.value == now) current = &o;
    if (!current) {
        options.push_back({now, now});
        current = &options.back();
    }
    if (ImGui::BeginCombo(label, current->shown.c_str())) {
        for (const Option& o : options) {
            const bool chosen = &o == current || o.value == now;
            if (ImGui::Selectable(o.shown.c_str(), chosen)) Change(setting, o.value);
            if (chosen) ImGui::SetItemDefaultFocus();
        }
        WrapList();
        ImGui::EndCombo();
    }
    Track(setting);
}

void MouseButtonChoice(const char* label, const char* setting, int which) {
    const int bit = ZerI_Settings.mouseButtons[which];
    if (ImGui::BeginCombo(label, ZerI_Settings_ButtonName(bit))) {
        for (int b = -1; b < PAD_BUTTON_COUNT; ++b) {
            if (ImGui::Selectable(ZerI_Settings_ButtonName(b), b == bit))
                Change(setting, ZerI_Settings_Quoted(ZerI_Settings_ButtonName(b)));
            if (b == bit) ImGui::SetItemDefaultFocus();
        }
        WrapList();
        ImGui::EndCombo();
    }
    Track(setting);
}

// The console buttons in the order the settings file lists them.
constexpr int BUTTON_ORDER[PAD_BUTTON_COUNT] = {PAD_UP, PAD_DOWN, PAD_LEFT, PAD_RIGHT, PAD_TRIANGLE, PAD_CIRCLE,
                                                PAD_CROSS, PAD_SQUARE, PAD_L1, PAD_R1, PAD_L2, PAD_R2,
                                                PAD_L3, PAD_R3, PAD_START, PAD_SELECT};

void ControlsTab() {
    PortChoice();
    if (g.capture != CAPTURE_NONE)
        ImGui::TextColored(ImVec4(1.0f, 0.85f, 0.3f, 1.0f), "Press the key or button (Escape cancels, Delete clears)");
    else
        ImGui::TextDisabled("Choose a binding, then press its key or button.");
    const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV | ImGuiTableFlags_SizingStretchProp;
    std::vector<std::string> conflicts;
    if (ImGui::BeginTable("bindings", 7, flags)) {
        ImGui::TableSetupColumn("Button", ImGuiTableColumnFlags_WidthFixed, 60.0f * g.scale);
        for (const char* c : {"Key 1", "Key 2", "Key 3", "Key 4"}) ImGui::TableSetupColumn(c, 0, 1.0f);
        // The controller's names are the longer ones ("rightshoulder").
        for (const char* c : {"Controller", "Second"}) ImGui::TableSetupColumn(c, 0, 1.35f);
        // The heads as plain text: no item of their own for the focus.
        ImGui::TableNextRow(ImGuiTableRowFlags_Headers);
        for (const char* c : {"Button", "Key 1", "Key 2", "Key 3", "Key 4", "Controller", "Second"}) {
            ImGui::TableNextColumn();
            ImGui::TextDisabled("%s", c);
        }
        for (int bit : BUTTON_ORDER) {
            const std::string name = ZerI_Settings_ButtonName(bit);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(name.c_str());
            for (int slot = 0; slot < PAD_KEYS_PER_BUTTON; ++slot) {
                ImGui::TableNextColumn();
                const uint16_t key = ZerI_Settings.keys[bit][slot];
                const std::string use = ZerI_Settings_KeyUse(key, bit);
                if (!use.empty()) conflicts.push_back(name + ": " + ZerI_Settings_KeyName(key) + " also " + use);
                BindingCell(ZerI_Settings_KeyName(key), "keyboard." + name + "/" + std::to_string(slot), CAPTURE_KEY,
                            bit, slot, !use.empty());
            }
            ImGui::TableNextColumn();
            BindingCell(ZerI_Settings_BindingName(ZerI_Settings.buttons[bit]), "controller.buttons." + name,
                        CAPTURE_BUTTON, bit, 0, false);
            ImGui::TableNextColumn();
            BindingCell(ZerI_Settings_BindingName(ZerI_Settings.second[bit]), "controller.second." + name,
                        CAPTURE_SECOND, bit, 0, false);
        }
        ImGui::EndTable();
    }
    for (const std::string& c : conflicts) ImGui::TextColored(ImVec4(1.0f, 0.45f, 0.35f, 1.0f), "%s", c.c_str());
    MouseButtonChoice("Left mouse button", "mouse.left_button", 0);
    MouseButtonChoice("Right mouse button", "mouse.right_button", 1);
    ImGui::TextUnformatted("Settings menu:");
    ImGui::SameLine();
    ImGui::PushItemWidth(100.0f * g.scale);
    ImGui::BeginGroup();
    {
        const std::string key = ZerI_Settings_KeyName(ZerI_Settings.menuKey);
        const bool waiting = g.capture == CAPTURE_MENU_KEY;
        if (ImGui::Button(((waiting ? std::string("press...") : key) + "###menu.key").c_str()))
            StartCapture(CAPTURE_MENU_KEY, 0, 0);
        Track("menu.key");
        for (int slot = 0; slot < SETTINGS_CHORD_BUTTONS; ++slot) {
            ImGui::SameLine();
            const bool w = g.capture == CAPTURE_CHORD && g.captureSlot == slot;
            const uint16_t b = ZerI_Settings.menuChord[slot];
            const std::string text = w ? "press..." : (b == PAD_BIND_NONE ? "-" : ZerI_Settings_BindingName(b));
            const std::string item = "menu.controller/" + std::to_string(slot);
            if (ImGui::Button((text + "###" + item).c_str())) StartCapture(CAPTURE_CHORD, 0, slot);
            Track(item);
        }
    }
    ImGui::EndGroup();
    ImGui::PopItemWidth();
    if (ImGui::Button("Restore the default bindings")) Tell("the bindings", ZerI_Settings_RestoreBindings());
    Track("controls.restore");
}

void GraphicsTab() {
    ImGui::PushItemWidth(120.0f * g.scale);
    ImGui::InputInt("Width##window.width", &g.editWidth, 0, 0);
    Track("window.width");
    ImGui::SameLine();
    ImGui::InputInt("Height##window.height", &g.editHeight, 0, 0);
    Track("window.height");
    ImGui::PopItemWidth();
    ImGui::SameLine();
    if (ImGui::Button("Set the window's size")) {
        std::string why = ZerI_Settings_Change("window.width", std::to_string(g.editWidth));
        if (why.empty()) {
            why = ZerI_Settings_Change("window.height", std::to_string(g.editHeight));
            Tell("window.height", why);
        } else {
            Tell("window.width", why);
        }
        g.editWidth = ZerI_Settings.windowWidth;
        g.editHeight = ZerI_Settings.windowHeight;
    }
    Track("window.size");
    Checkbox("Full screen (Right Alt + Return in play)", "window.fullscreen", ZerI_Settings.fullscreen);
    Checkbox("Widescreen, 16:9 (F3 in play)", "window.widescreen", ZerI_Settings.widescreen);
    Checkbox("Smooth motion", "window.smooth_motion", ZerI_Settings.smoothMotion);
    // Smooth motion's rate: the display's, or a cap among the usual ones
    // (the file takes any whole number from 30 to 1000; one written there
    // is offered as it is).
    std::vector<Option> rates = {{"As many as the display shows", "\"display\""}};
    for (int r : {30, 40, 60, 75, 120, 144, 240}) rates.push_back({std::to_string(r) + " a second", std::to_string(r)});
    Choice("Smooth motion's rate", "window.smooth_motion_rate", rates);
    std::vector<Option> sizes = {{"The window's own pixels", "\"window\""}};
    for (int n = 1; n <= SETTINGS_MAX_RESOLUTION; ++n)
        sizes.push_back({std::to_string(n) + "x (" + std::to_string(320 * n) + " x " + std::to_string(240 * n) + ")",
                         "\"" + std::to_string(n) + "x\""});
    Choice("Internal resolution", "graphics.internal_resolution", sizes);
    Choice("Its scale filter", "graphics.scale_filter",
           {{"Linear (smooth)", "\"linear\""}, {"Nearest (sharp pixels)", "\"nearest\""}});
    // Last, so the Graphics tab's other items keep their places.
    Checkbox("Smooth motion moves the camera only", "window.smooth_motion_camera_only",
             ZerI_Settings.smoothMotionCameraOnly);
}

void VolumeSlider(const char* label, const char* setting, int value) {
    int v = int(HeldValue(setting, float(value)));
    ImGui::SliderInt(label, &v, 0, 100, "%d%%");
    NoteHeld(setting, float(v));
    if (ImGui::IsItemDeactivatedAfterEdit()) Change(setting, std::to_string(v));
    Track(setting);
}

void SoundTab() {
    VolumeSlider("Master volume", "sound.master", ZerI_Settings.masterVolume);
    VolumeSlider("Music volume", "sound.music", ZerI_Settings.musicVolume);
    VolumeSlider("Sound effects volume", "sound.effects", ZerI_Settings.effectsVolume);
    ImGui::Spacing();
    ImGui::TextWrapped(
        "The master volume is the whole output's. The music and the sound effects are set apart before "
        "the mix: the music volume scales the voices the sequencer plays, the effects volume those the "
        "game's sound effects play.");
}

void DrawMenu() {
    ImGuiIO& io = ImGui::GetIO();
    FollowWindowSize(io);
    const ImVec2 size = io.DisplaySize;
    // The last picture the window showed, dimmed, under the menu.
    const GR_KeptPresent& kept = GR_LastPresent();
    if (kept.texture)
        ImGui::GetBackgroundDrawList()->AddImage(ImTextureID(intptr_t(kept.texture)), ImVec2(0, 0), size,
                                                 ImVec2(0, 1), ImVec2(1, 0), IM_COL32(DIM, DIM, DIM, 255));
    ImGui::SetNextWindowPos(ImVec2(size.x * 0.04f, size.y * 0.04f));
    ImGui::SetNextWindowSize(ImVec2(size.x * 0.92f, size.y * 0.92f));
    if (g.frame == 0) ImGui::SetNextWindowFocus();
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                   ImGuiWindowFlags_NoSavedSettings;
    std::string title = "Settings (" + ZerI_Settings_KeyName(ZerI_Settings.menuKey) + " closes)###settings";
    ImGui::Begin(title.c_str(), nullptr, flags);
    if (ImGui::BeginTabBar("tabs")) {
        for (int t = 0; t < MENU_TAB_COUNT; ++t) {
            const ImGuiTabItemFlags f = g.selectTab == t ? ImGuiTabItemFlags_SetSelected : 0;
            const bool shown = ImGui::BeginTabItem(TAB_NAMES[t], nullptr, f);
            Track(TAB_ITEMS[t]);
            if (!shown) continue;
            if (g.tab != t) {
                g.tab = t;
                g.capture = CAPTURE_NONE;
                g.focusFirst = true;
            }
            switch (t) {
                case MENU_TAB_GENERAL: GeneralTab(); break;
                case MENU_TAB_CONTROLS: ControlsTab(); break;
                case MENU_TAB_GRAPHICS: GraphicsTab(); break;
                default: SoundTab(); break;
            }
            ImGui::EndTabItem();
        }
        ImGui::EndTabBar();
    }
    g.selectTab = -1;
    ImGui::Separator();
    if (!g.message.empty())
        ImGui::TextColored(ImVec4(1.0f, 0.45f, 0.35f, 1.0f), "%s", g.message.c_str());
    else
        ImGui::TextDisabled("Changes take effect at once and are kept in %s.", SETTINGS_FILE_NAME);
    ImGui::TextDisabled("Tabs: L1 and R1, or Page Up and Page Down.");
    WrapList();
    ImGui::End();
}

// The events since the last frame: the menu's (ZerI_Menu_TakeEvent, through
// the layer's pump, which also follows the window).
void TakeEvents() {
    for (const SDL_Event& e : g.lateUps) ImGui_ImplSDL2_ProcessEvent(&e);
    g.lateUps.clear();
    ZerI_Sys_PumpEvents();
    g.downThisPump.clear();
}

void DrawFrame() {
    ImGuiIO& io = ImGui::GetIO();
    ImGui_ImplOpenGL3_NewFrame();
    // The back end would read SDL's controller 0 itself (FeedController).
    io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableGamepad;
    ImGui_ImplSDL2_NewFrame();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
    FeedController(io);
    io.DeltaTime = FRAME_SECONDS;
    ImGui::NewFrame();
    g.focusedThisFrame.clear();
    DrawMenu();
    g.focused = g.focusedThisFrame;
    ImGui::Render();
    int w = RenderWidth, h = RenderHeight;
    GR_DrawableSize(&w, &h);
    gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl::Disable(GL_SCISSOR_TEST);
    gl::Viewport(0, 0, w, h);
    gl::ClearColor(0, 0, 0, 1);
    gl::Clear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

void ResetInputs() {
    ImGuiIO& io = ImGui::GetIO();
    std::memset(io.KeysDown, 0, sizeof io.KeysDown);
    std::memset(io.MouseDown, 0, sizeof io.MouseDown);
    io.KeyCtrl = io.KeyShift = io.KeyAlt = io.KeySuper = false;
    g.lateUps.clear();
    g.downThisPump.clear();
    g.padPresses = 0;
}

void RunMenu() {
    g.asked = false;
    g.open = true;
    g.closing = false;
    g.frame = 0;
    g.capture = CAPTURE_NONE;
    g.confirmQuit = false;
    g.quitting = false;
    g.focusFirst = true;
    g.editWidth = ZerI_Settings.windowWidth;
    g.editHeight = ZerI_Settings.windowHeight;
    g.slider.clear();
    Tell("", "");
    GR_KeepPresents(false);
    GR_FlushBatches();
    ZerI_Sys_SetPaused(true);
    ZerI_SPUAL_PauseAll();
    ZerI_Pad_Suspend();
    ResetInputs();
    ZerI_Log_Plain("[Zer-I] Settings menu opened\n");
    for (;;) {
        TakeEvents();
        if (g.closing) break;
        DrawFrame();
        if (g.hook) g.hook(g.frame, g.hookContext);
        SDL_GL_SwapWindow(GR_Window);
        ++g.frame;
        if (g.quitting) {
            // The program's own way out: the event pump ends it at its next
            // drain (the menu's next frame), as the window's close does.
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
            g.quitting = false;
        }
        if (g.closing) break;
        ZerI_Sys_Delay(FRAME_MS);
    }
    g.capture = CAPTURE_NONE;
    GR_RestoreState();
    ZerI_Pad_Resume();
    ZerI_SPUAL_ResumeAll();
    ZerI_Sys_SetPaused(false);
    g.open = false;
    ZerI_Log_Plain("[Zer-I] Settings menu closed\n");
}

}  // namespace

bool ZerI_Menu_Initialise() {
    if (g.ready) return true;
    if (!GR_Window || !GR_GLContext) return false;
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // nothing of the menu's own is written beside the game
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
    ImGui::StyleColorsDark();
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowRounding = 0;
    style.Colors[ImGuiCol_WindowBg].w = 0.88f;
    g.baseStyle = style;
    g.scale = 0;
    // The context's own GLSL: 1.30 on a GL 3.0 context, else 1.40, as the
    // renderer's programs.
    const char* glsl = (GR_GLMajor == 3 && GR_GLMinor == 0) ? "#version 130" : "#version 140";
    if (!ImGui_ImplSDL2_InitForOpenGL(GR_Window, GR_GLContext)) {
        ImGui::DestroyContext();
        ZerI_Log_Error("ZerI_Menu_Initialise", "The menu's SDL back end did not start; the game runs without it\n");
        return false;
    }
    if (!ImGui_ImplOpenGL3_Init(glsl)) {
        ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext();
        ZerI_Log_Error("ZerI_Menu_Initialise", "The menu's OpenGL back end did not start; the game runs without it\n");
        return false;
    }
    // The back end leaves GL state of its own (the font texture's binding).
    GR_RestoreState();
    g.ready = true;
    return true;
}

void ZerI_Menu_Finalise() {
    if (!g.ready) return;
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    const ZerI_MenuFrameFn hook = g.hook;
    void* context = g.hookContext;
    g = MenuState{};
    g.hook = hook;
    g.hookContext = context;
}

namespace {
bool IsChordButton(int button) {
    for (uint16_t b : ZerI_Settings.menuChord)
        if (b != PAD_BIND_NONE && b == button) return true;
    return false;
}

// The chord's presses and releases on a port's controller: true when this
// press completes it (once per hold); the chord's own events are the
// menu's while it is held.
bool ChordEvent(const SDL_Event& e, bool& chordButton) {
    chordButton = false;
    if (e.type != SDL_CONTROLLERBUTTONDOWN && e.type != SDL_CONTROLLERBUTTONUP) return false;
    const int port = PortOf(e.cbutton.which);
    if (port < 0 || !IsChordButton(e.cbutton.button)) return false;
    chordButton = true;
    if (e.type == SDL_CONTROLLERBUTTONUP) {
        g.chordLatched[port] = false;
        return false;
    }
    if (g.chordLatched[port] || !ChordHeld(port, e.cbutton.button)) return false;
    g.chordLatched[port] = true;
    HoldBackChord(port);
    return true;
}
}  // namespace

bool ZerI_Menu_TakeEvent(const SDL_Event& e) {
    if (!g.ready) return false;
    const uint16_t menuKey = ZerI_Settings.menuKey;
    bool chordButton = false;
    const bool chord = ChordEvent(e, chordButton);
    if (!g.open) {
        if (e.type == SDL_KEYDOWN && !e.key.repeat && e.key.keysym.scancode == menuKey && !RightAltHeld) {
            Ask();
            return true;
        }
        if (chord) {
            Ask();
            return true;
        }
        // The chord's other presses while it is held are no game's either.
        if (chordButton && e.type == SDL_CONTROLLERBUTTONDOWN) {
            const int port = PortOf(e.cbutton.which);
            if (g.chordLatched[port]) return true;
        }
        return false;
    }
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_TEXTINPUT:
        case SDL_TEXTEDITING:
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEWHEEL:
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
        case SDL_CONTROLLERAXISMOTION:
            break;
        case SDL_WINDOWEVENT:
            ImGui_ImplSDL2_ProcessEvent(&e);  // the focus; the pump does the rest
            return false;
        default:
            return false;
    }
    if (chord) {
        g.closing = true;
        return true;
    }
    if (g.capture != CAPTURE_NONE && e.type != SDL_MOUSEMOTION && e.type != SDL_MOUSEBUTTONUP &&
        e.type != SDL_CONTROLLERBUTTONUP)
        return TakeCaptureEvent(e);
    if (e.type == SDL_KEYDOWN && !e.key.repeat) {
        const SDL_Scancode sc = e.key.keysym.scancode;
        if (sc == menuKey) {
            g.closing = true;
            return true;
        }
        if (sc == SDL_SCANCODE_PAGEUP || sc == SDL_SCANCODE_PAGEDOWN) {
            g.selectTab = (g.tab + (sc == SDL_SCANCODE_PAGEUP ? MENU_TAB_COUNT - 1 : 1)) % MENU_TAB_COUNT;
            return true;
        }
        g.downThisPump.push_back(sc);
    }
    if (e.type == SDL_KEYUP) {
        for (int sc : g.downThisPump)
            if (sc == e.key.keysym.scancode) {
                g.lateUps.push_back(e);
                return true;
            }
    }
    if (e.type == SDL_CONTROLLERBUTTONDOWN) {
        const int port = PortOf(e.cbutton.which);
        if (port < 0) return true;
        if (e.cbutton.button == SDL_CONTROLLER_BUTTON_LEFTSHOULDER ||
            e.cbutton.button == SDL_CONTROLLER_BUTTON_RIGHTSHOULDER) {
            const bool left = e.cbutton.button == SDL_CONTROLLER_BUTTON_LEFTSHOULDER;
            g.selectTab = (g.tab + (left ? MENU_TAB_COUNT - 1 : 1)) % MENU_TAB_COUNT;
            return true;
        }
        g.padPresses |= 1u << e.cbutton.button;
        return true;
    }
    ImGui_ImplSDL2_ProcessEvent(&e);
    return true;
}

void ZerI_Menu_RunIfAsked() {
    if (!g.ready || g.open || !g.asked || FrameOpen || GR_LastPresent().count == 0 || !GR_Window) return;
    RunMenu();
}

bool ZerI_Menu_IsOpen() { return g.open; }

void ZerI_Menu_SetFrameHook(ZerI_MenuFrameFn hook, void* context) {
    g.hook = hook;
    g.hookContext = context;
}

int ZerI_Menu_Tab() { return g.tab; }
std::string ZerI_Menu_FocusedItem() { return g.focused; }
bool ZerI_Menu_Capturing() { return g.capture != CAPTURE_NONE; }
const std::string& ZerI_Menu_Message() { return g.message; }
