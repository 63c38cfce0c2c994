#include "tests/support/game_harness.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "app/startup.h"
#include "console/system/exe_entry.h"
#include "console/system/vsync.h"
#include "core/bios.h"
#include "core/console_ram.h"
#include "core/memcard.h"
#include "game/core/game_main.h"
#include "game/menus/menu_frame.h"
#include "game/core/map_grid.h"
#include "platform/input/pad.h"
#include "platform/render/gl_api.h"
#include "platform/render/render_context.h"
#include "platform/render/renderer.h"
#include "platform/render/smooth_motion.h"
#include "platform/system/zeri_system.h"
#include "tools/lib/disc_writer.h"

void (*GameHarness_MixSound)() = nullptr;

namespace {

// A clock that moves only when the program sleeps, by what it sleeps: the
// pacing sleeps the whole 50 ms of every frame at once, so every frame runs
// the sound ticks of one frame (two and a half), as on a real machine, and
// no time passes while the game computes.
uint64_t g_virtualNs = 0;
uint64_t VirtualNow() { return g_virtualNs; }
// The tick wait of every presented frame: the booted harness's present hook.
GameHarness* g_presenting = nullptr;
// The booted harness, which records the error boxes the program asks for.
GameHarness* g_reporting = nullptr;
void RecordErrorBox(const char* title, const char* text) {
    if (g_reporting) g_reporting->errorBoxes.push_back({title ? title : "", text ? text : ""});
}
// A wait that polls the pad between sleeps without drawing a frame never
// sees the scripted pad change (the scripts run at frames), so it would
// spin for ever: past this many sleeps without a frame the test fails, and
// the pad then flips between the confirm button and none so that the wait
// ends whatever it waits for.
constexpr uint32_t SLEEPS_WITHOUT_A_FRAME = 20000;
uint32_t g_sleepsSincePresent = 0;
void NoDelay(uint32_t ms) {
    g_virtualNs += uint64_t(ms) * 1000000ull;
    if (++g_sleepsSincePresent < SLEEPS_WITHOUT_A_FRAME || g_presenting == nullptr) return;
    if (g_sleepsSincePresent == SLEEPS_WITHOUT_A_FRAME)
        ADD_FAILURE() << "a wait polled the pad " << SLEEPS_WITHOUT_A_FRAME << " times without drawing a frame";
    if (g_sleepsSincePresent & 1)
        g_presenting->SetButtons({PAD_CIRCLE});
    else
        g_presenting->SetButtons({});
}
void PresentTick() {
    g_sleepsSincePresent = 0;
    if (GameHarness_MixSound) GameHarness_MixSound();
    if (g_presenting) g_presenting->NotifyPresent();
}

std::string ReadWhole(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

}  // namespace

GameHarness::GameHarness(const std::string& tag) : disc(tools::BuildDemoDiscContent()), ram(ConsoleRAM), dir_(tag) {}

GameHarness::~GameHarness() { Shutdown(); }

bool GameHarness::Boot() {
    dir_.Enter();
    if (writeImage) {
        std::vector<uint8_t> image = tools::BuildDemoDisc(disc);
        if (editImage) editImage(image);
        if (!tools::WriteFileBytes(dir_.File("Duskmoor.bin"), image)) {
            failure_ = "cannot write the disc image";
            return false;
        }
    }
    // Standard output into a file of the folder, read back by Log().
    std::fflush(stdout);
    logPath_ = dir_.File("stdout.txt");
    int fd = ::open(logPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        failure_ = "cannot open the log capture";
        return false;
    }
    savedStdout_ = ::dup(STDOUT_FILENO);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
    booted_ = true;

    Bios_SetRandSeed(randSeed);
    if (realTime) {
        VSync_UseHostTiming();
    } else {
        g_virtualNs = 0;
        g_sleepsSincePresent = 0;
        g_presenting = this;
        VSync_SetTiming({VirtualNow, NoDelay, PresentTick});
    }

    // Tests share one virtual display: the window of another test may have
    // the focus, and SDL drops controller presses of a window without it.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // A failure report's box is recorded, not shown: none waits for a click.
    g_reporting = this;
    ZerI_Sys_SetErrorBox(RecordErrorBox);

    // A run of its own for the card layer too, as a new process has: no
    // descriptor open, and the card folder settled at its first use.
    MC_Reset();
    // Without pictures between unless asked for (see smoothMotion): the
    // software renderer would otherwise draw two or three pictures for every
    // game frame of every test.
    const bool ownSettings = ::access(dir_.File("Duskmoor.toml").c_str(), F_OK) == 0;
    // The program's own start-up.
    if (!Program_Start(cpu)) {
        failure_ = errorBoxes.empty() ? std::string("the start-up failed without a report")
                                      : errorBoxes.back().title + ": " + errorBoxes.back().text;
        RestoreStdout();
        return false;
    }

    if (!ownSettings && !smoothMotion) ZerI_Smooth_SetEnabled(false);

    // The scripted pad: a virtual game controller, plugged in through the
    // event pump like any other.
    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                          SDL_CONTROLLER_BUTTON_MAX, 0);
    if (index >= 0) pad_ = SDL_JoystickOpen(index);
    ZerI_Sys_PumpEvents();
    return true;
}

bool GameHarness::OnFrame(uint8_t*, CpuState&, uint32_t frame, void* self) {
    GameHarness& h = *static_cast<GameHarness*>(self);
    h.frames_ = frame;
    if (frame >= h.limit_) {
        h.stop_ = true;
        return false;
    }
    if (h.hook_) h.hook_(h, frame);
    if (h.stop_) return false;
    h.frames_ = frame + 1;
    return true;
}

void GameHarness::OnMenuFrame(uint8_t*, CpuState&, uint32_t frame, void* self) {
    GameHarness& h = *static_cast<GameHarness*>(self);
    h.menuFrames_ = frame + 1;
    if (h.menuHook) h.menuHook(h, frame);
    else h.PlayMenus(frame);
}

void GameHarness::PlayMenus(uint32_t menuFrame, const std::vector<int>& presses) {
    if (menuFrame < 2) return;
    const uint32_t step = (menuFrame - 2) / 4, phase = (menuFrame - 2) % 4;
    if (phase == 0) SetButtons({step < presses.size() ? presses[step] : PAD_CIRCLE});
    else if (phase == 2) SetButtons({});
}

uint32_t GameHarness::Run(uint32_t frames, const FrameHook& hook) {
    if (!booted_ || ran_ || !failure_.empty()) return 0;
    ran_ = true;
    limit_ = frames;
    hook_ = hook;
    stop_ = false;
    GameLoop_SetFrameHook(OnFrame, this);
    MenuFrame_SetHook(OnMenuFrame, this);
    ExeEntry(ram, cpu);
    MenuFrame_SetHook(nullptr, nullptr);
    GameLoop_SetFrameHook(nullptr, nullptr);
    endedByGame_ = !stop_;
    hook_ = {};
    // The test's own output (its assertions' reports) goes to the real
    // standard output again; the game's lines stay in the log.
    RestoreStdout();
    return frames_;
}

void GameHarness::NotifyPresent() {
    ++presents_;
    if (presentHook) presentHook(*this, presents_);
}

void GameHarness::SetButtons(std::initializer_list<int> buttons) { SetButtons(std::vector<int>(buttons)); }

void GameHarness::SetButtons(const std::vector<int>& buttons) {
    if (!pad_) return;
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) SDL_JoystickSetVirtualButton(pad_, b, 0);
    for (int a = SDL_CONTROLLER_AXIS_TRIGGERLEFT; a <= SDL_CONTROLLER_AXIS_TRIGGERRIGHT; ++a)
        SDL_JoystickSetVirtualAxis(pad_, a, -32768);
    for (int bit : buttons) {
        if (bit < 0 || bit >= PAD_BUTTON_COUNT) continue;
        const uint16_t bind = ZerI_Settings.buttons[bit];
        if (bind & PAD_BIND_AXIS) {
            SDL_JoystickSetVirtualAxis(pad_, bind & 0xFF, (bind & PAD_BIND_INVERT) ? -32768 : 32767);
        } else {
            SDL_JoystickSetVirtualButton(pad_, bind, 1);
        }
    }
    // Polled at once, so the game's next pad read sees it.
    ZerI_Pad_Update();
}

void GameHarness::SetSticks(std::initializer_list<std::pair<int, int>> axes) {
    if (!pad_) return;
    for (int a = SDL_CONTROLLER_AXIS_LEFTX; a <= SDL_CONTROLLER_AXIS_RIGHTY; ++a) SDL_JoystickSetVirtualAxis(pad_, a, 0);
    for (auto [axis, value] : axes) SDL_JoystickSetVirtualAxis(pad_, axis, int16_t(value));
    ZerI_Pad_Update();
}

void GameHarness::TapKey(int scancode) {
    for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
        SDL_Event e{};
        e.type = type;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = SDL_Scancode(scancode);
        e.key.keysym.sym = SDL_GetKeyFromScancode(SDL_Scancode(scancode));
        e.key.windowID = GR_Window ? SDL_GetWindowID(GR_Window) : 0;
        SDL_PushEvent(&e);
    }
}

std::string GameHarness::Log() const {
    std::fflush(stdout);
    return ReadWhole(logPath_);
}

std::string GameHarness::PlatformLog() const { return ReadWhole(dir_.File("Duskmoor.log")); }

GameHarness::Picture GameHarness::ReadFramebuffer() const {
    Picture p;
    if (!GR_ResourcesReady()) return p;
    p.w = FramebufferTextureWidth;
    p.h = FramebufferTextureHeight;
    p.rgba.assign(size_t(p.w) * size_t(p.h) * 4, 0);
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, FramebufferObject);
    gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl::ReadPixels(0, 0, p.w, p.h, GL_RGBA, GL_UNSIGNED_BYTE, p.rgba.data());
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return p;
}

void GameHarness::Shutdown() {
    if (!booted_) return;
    booted_ = false;
    if (pad_) {
        SDL_JoystickClose(pad_);
        pad_ = nullptr;
        while (SDL_NumJoysticks() > 0) SDL_JoystickDetachVirtual(0);
    }
    Program_Shutdown();
    if (g_reporting == this) {
        ZerI_Sys_SetErrorBox(nullptr);
        g_reporting = nullptr;
    }
    VSync_UseHostTiming();
    if (g_presenting == this) g_presenting = nullptr;
    GameLoop_SetFrameHook(nullptr, nullptr);
    MenuFrame_SetHook(nullptr, nullptr);
    g_CpuState = nullptr;
    RestoreStdout();
}

void GameHarness::RestoreStdout() {
    std::fflush(stdout);
    if (savedStdout_ >= 0) {
        ::dup2(savedStdout_, STDOUT_FILENO);
        ::close(savedStdout_);
        savedStdout_ = -1;
    }
}

std::vector<uint8_t> WithoutFootprints(std::vector<uint8_t> grid) {
    for (size_t cell = 0; cell + MAP_CELL_SIZE <= grid.size(); cell += MAP_CELL_SIZE)
        for (uint32_t layer : {MAP_LOWER_LAYER, MAP_UPPER_LAYER})
            grid[cell + layer + LAYER_FLAGS] &= LAYER_ROTATION_MASK;
    return grid;
}

std::vector<uint8_t> MapGridWithoutFootprints(const uint8_t* ram) {
    std::vector<uint8_t> grid(MAP_GRID_SIZE);
    Ram_CopyOut(ram, MAP_GRID, grid.data(), grid.size());
    return WithoutFootprints(std::move(grid));
}
