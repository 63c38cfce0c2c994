// Start-up and shutdown of the platform layer, its event pump and its crash
// handler, in this process and in child processes.
#include <SDL.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "core/crash.h"
#include "platform/gpu/render_calls.h"
#include "platform/host/zeri_host.h"
#include "platform/input/pad.h"
#include "platform/render/gl_api.h"
#include "platform/render/render_context.h"
#include "platform/render/renderer.h"
#include "platform/system/zeri_log.h"
#include "platform/system/zeri_system.h"
#include "tests/support/guest_fixture.h"
#include "tests/support/text_lines.h"
#include "tests/support/x_keys.h"
#include "tools/lib/demo_disc.h"
#include "tools/lib/demo_maps.h"
#include "tools/lib/disc_writer.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

struct LayerTest : ::testing::Test {
    TempDir dir{"dm_zeri"};
    void SetUp() override { dir.Enter(); }
    void TearDown() override { ZerI_Finalise(); }
};

void SendKey(SDL_EventType type, SDL_Scancode sc) {
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
    e.key.windowID = SDL_GetWindowID(GR_Window);
    SDL_PushEvent(&e);
    ZerI_Sys_PumpEvents();
}

// Desktop full screen: SDL's, or the window laid over the display where no
// window manager took the request.
bool Fullscreen() {
    const Uint32 f = SDL_GetWindowFlags(GR_Window);
    return GR_IsFullscreen() && ((f & SDL_WINDOW_FULLSCREEN) == 0 || (f & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP);
}

TEST_F(LayerTest, StartUpAndShutdownWriteTheLogInOrder) {
    ASSERT_TRUE(ZerI_Initialise("Duskmoor")) << ZerI_StartupFailure();
    EXPECT_EQ(ZerI_StartupFailure(), nullptr);
    ASSERT_NE(GR_Window, nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(GR_Window), "Duskmoor");
    int w = 0, h = 0;
    SDL_GetWindowSize(GR_Window, &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_TRUE(SDL_GetWindowFlags(GR_Window) & SDL_WINDOW_RESIZABLE);
    EXPECT_EQ(RenderWidth, 640);
    EXPECT_EQ(RenderHeight, 480);
    // A core context of 3.0-3.3 is current, with its entry points from SDL.
    EXPECT_EQ(GR_GLMajor, 3);
    EXPECT_NE(SDL_GL_GetCurrentContext(), nullptr);
    int profile = 0;
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &profile);
    EXPECT_EQ(profile, SDL_GL_CONTEXT_PROFILE_CORE);
    EXPECT_EQ(SDL_GL_GetSwapInterval(), 0);
    EXPECT_NE(GR_GetGLProc("glGetString"), nullptr);
    void* clear = nullptr;
    void* blend = nullptr;
    GR_GLEntryPoint list[] = {{"glClear", &clear, true}, {"glBlendEquationSeparate", &blend, true}};
    EXPECT_TRUE(GR_LoadGLEntryPoints(list, 2));
    EXPECT_NE(clear, nullptr);
    EXPECT_NE(blend, nullptr);
    EXPECT_NE(IntrMutex, nullptr);
    EXPECT_NE(PadKeyboardState, nullptr);

    ZerI_Finalise();
    EXPECT_EQ(GR_Window, nullptr);
    EXPECT_EQ(IntrMutex, nullptr);
    EXPECT_FALSE(ZerI_Log_IsOpen());
    std::string log = ReadFile(dir.File("Duskmoor.log"));
    std::vector<std::string> lines = Lines(log);
    ASSERT_EQ(lines.size(), 6u) << log;
    EXPECT_EQ(lines[0], "[Zer-I] Initialising Zer-I 2.8");
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(\[Zer-I\] Build date: [A-Z][a-z]{2} [ 0-9]\d \d{4}:\d\d:\d\d:\d\d)")))
        << lines[1];
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(\[Zer-I\] \*Video adapter: .+ by .+)"))) << lines[2];
    EXPECT_TRUE(std::regex_match(lines[3], std::regex(R"(\[Zer-I\] \*OpenGL version: \d\.\d.*)"))) << lines[3];
    EXPECT_TRUE(std::regex_match(lines[4], std::regex(R"(\[Zer-I\] \*GLSL version: \d\.\d+.*)"))) << lines[4];
    EXPECT_EQ(lines[5], "---- LOG CLOSED ----");
    EXPECT_EQ(log.back(), '\n');

    // The second shutdown (the atexit one) does nothing.
    ZerI_Finalise();
    EXPECT_EQ(ReadFile(dir.File("Duskmoor.log")), log);
}

TEST_F(LayerTest, ShutdownPutsTheEarlierCrashHandlerBack) {
    struct sigaction mine {};
    mine.sa_sigaction = Crash_WriteDump;
    mine.sa_flags = SA_SIGINFO;
    sigemptyset(&mine.sa_mask);
    struct sigaction saved[CRASH_SIGNAL_COUNT];
    for (int i = 0; i < CRASH_SIGNAL_COUNT; ++i) sigaction(CRASH_SIGNALS[i], &mine, &saved[i]);

    ASSERT_TRUE(ZerI_Initialise("Duskmoor"));
    for (int sig : CRASH_SIGNALS) {
        struct sigaction now {};
        sigaction(sig, nullptr, &now);
        EXPECT_NE(reinterpret_cast<void*>(now.sa_sigaction), reinterpret_cast<void*>(Crash_WriteDump)) << sig;
        EXPECT_TRUE(now.sa_flags & SA_SIGINFO);
    }
    ZerI_Finalise();
    for (int sig : CRASH_SIGNALS) {
        struct sigaction now {};
        sigaction(sig, nullptr, &now);
        EXPECT_EQ(reinterpret_cast<void*>(now.sa_sigaction), reinterpret_cast<void*>(Crash_WriteDump)) << sig;
    }
    for (int i = 0; i < CRASH_SIGNAL_COUNT; ++i) sigaction(CRASH_SIGNALS[i], &saved[i], nullptr);
}

TEST_F(LayerTest, RightAltReturnTogglesDesktopFullscreenAndReturnAloneDoesNot) {
    ASSERT_TRUE(ZerI_Initialise("Duskmoor"));
    SendKey(SDL_KEYDOWN, SDL_SCANCODE_RETURN);
    SendKey(SDL_KEYUP, SDL_SCANCODE_RETURN);
    EXPECT_FALSE(Fullscreen());
    SendKey(SDL_KEYDOWN, SDL_SCANCODE_RALT);
    EXPECT_TRUE(RightAltHeld);
    SendKey(SDL_KEYDOWN, SDL_SCANCODE_RETURN);
    EXPECT_TRUE(Fullscreen());
    SendKey(SDL_KEYUP, SDL_SCANCODE_RETURN);
    SendKey(SDL_KEYDOWN, SDL_SCANCODE_RETURN);
    EXPECT_FALSE(Fullscreen());
    SendKey(SDL_KEYUP, SDL_SCANCODE_RALT);
    EXPECT_FALSE(RightAltHeld);
    SendKey(SDL_KEYDOWN, SDL_SCANCODE_RETURN);
    EXPECT_FALSE(Fullscreen());
}

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The error box's text as the box shows it: lines of at most 100 characters
// (a box of about 830 px at the 8.3 px a character SDL's X11 box took on a
// player's desktop), broken at blanks, a path after a '/'.
TEST(ErrorBox, LinesAreBrokenAtBlanksToTheBoxWidth) {
    const std::string hundred = std::string(60, 'a') + " " + std::string(39, 'b');  // 100 characters
    const std::string path = "/home/player/" + std::string(70, 'g') + "/" + std::string(60, 'd');
    struct Case {
        const char* what;
        std::string text, box;
    };
    const Case cases[] = {
        {"a short text as it is", "a b\n\nc", "a b\n\nc"},
        {"100 characters stay one line", hundred, hundred},
        {"the 101st a blank: the line ends before it", hundred + " c", hundred + "\nc"},
        {"a word past the width goes to the next line", hundred + "c d", std::string(60, 'a') + "\n" +
                                                                           std::string(39, 'b') + "c d"},
        {"blanks at the break are dropped", std::string(99, 'a') + "   b", std::string(99, 'a') + "\nb"},
        {"a path after its last '/' within the width", path,
         "/home/player/" + std::string(70, 'g') + "/\n" + std::string(60, 'd')},
        {"a word without a '/' at the width", std::string(150, 'x'), std::string(100, 'x') + "\n" + std::string(50, 'x')},
        {"characters, not bytes: 100 of two bytes stay one line", Repeat("\xC3\xA9", 100), Repeat("\xC3\xA9", 100)},
        {"a break between characters, not inside one", Repeat("\xC3\xA9", 101),
         Repeat("\xC3\xA9", 100) + "\n\xC3\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char out[1024];
        const size_t n = ZerI_Sys_WrapBoxText(c.text.c_str(), out, sizeof out);
        EXPECT_EQ(std::string(out, n), c.box);
    }
    // A long paragraph: every line full as far as the next word allows.
    std::string para;
    for (int i = 0; i < 80; ++i) para += (i ? " " : "") + std::string(size_t(1 + i % 9), char('a' + i % 26));
    char out[2048];
    ZerI_Sys_WrapBoxText(para.c_str(), out, sizeof out);
    const std::vector<std::string> lines = Lines(out);
    ASSERT_GT(lines.size(), 2u);
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), 100u) << lines[i];
        if (i + 1 < lines.size()) {
            const std::string next = lines[i + 1].substr(0, lines[i + 1].find(' '));
            EXPECT_GT(lines[i].size() + 1 + next.size(), 100u) << "the next word would have fitted: " << lines[i];
        }
        joined += (i ? " " : "") + lines[i];
    }
    EXPECT_EQ(joined, para);
    // Cut to the space given, and ended.
    char small[8];
    EXPECT_EQ(ZerI_Sys_WrapBoxText(para.c_str(), small, sizeof small), 7u);
    EXPECT_EQ(std::string(small), para.substr(0, 7));
}

TEST_F(LayerTest, AResizeUpdatesTheRenderSize) {
    ASSERT_TRUE(ZerI_Initialise("Duskmoor"));
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_RESIZED;
    e.window.windowID = SDL_GetWindowID(GR_Window);
    e.window.data1 = 1024;
    e.window.data2 = 576;
    SDL_PushEvent(&e);
    ZerI_Sys_PumpEvents();
    EXPECT_EQ(RenderWidth, 1024);
    EXPECT_EQ(RenderHeight, 576);
}

TEST_F(LayerTest, WithoutADisplayStartUpFailsAndShutsDownCleanly) {
    // An X display that does not exist: the window cannot be made.
    std::string old = getenv("DISPLAY") ? getenv("DISPLAY") : "";
    setenv("DISPLAY", ":4242", 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    testing::internal::CaptureStdout();
    bool ok = ZerI_Initialise("Duskmoor");
    std::string out = testing::internal::GetCapturedStdout();
    if (old.empty()) unsetenv("DISPLAY"); else setenv("DISPLAY", old.c_str(), 1);
    unsetenv("SDL_VIDEODRIVER");
    EXPECT_FALSE(ok);
    ASSERT_NE(ZerI_StartupFailure(), nullptr);
    EXPECT_NE(out.find("[Zer-I] [ZerI_Initialise] - Failed to initialise SDL\n"), std::string::npos) << out;
    EXPECT_EQ(GR_Window, nullptr);
    EXPECT_FALSE(ZerI_Log_IsOpen());
    std::string log = ReadFile(dir.File("Duskmoor.log"));
    EXPECT_NE(log.find("Failed to initialise SDL"), std::string::npos);
    EXPECT_EQ(Lines(log).back(), "---- LOG CLOSED ----");
}

// Starts in one process, each after the last one's shutdown: with no display
// at all (SDL may find an off-screen driver whose context comes from another
// GL library, or no video device; either way nothing crashes and a failure
// says why), and on the test's display, where the renderer draws with the
// entry points of its own context. After each shutdown no GL entry point is
// left to be called.
TEST_F(LayerTest, StartsAgainInTheSameProcessAfterAFailureOrAnotherContext) {
    const std::string display = getenv("DISPLAY") ? getenv("DISPLAY") : "";
    ASSERT_FALSE(display.empty());
    auto onDisplay = [&](bool on) {
        if (on) {
            setenv("DISPLAY", display.c_str(), 1);
        } else {
            unsetenv("DISPLAY");
        }
        unsetenv("WAYLAND_DISPLAY");
    };
    struct Step {
        const char* what;
        bool display;
        const char* driver;  // SDL_VIDEODRIVER, null for SDL's choice
    };
    const Step steps[] = {
        {"no display", false, nullptr},         {"the display", true, nullptr},
        {"an X display that is not there", false, "x11"}, {"the display again", true, nullptr},
        {"off-screen", false, "offscreen"},     {"the display once more", true, nullptr},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        onDisplay(st.display);
        if (st.driver) setenv("SDL_VIDEODRIVER", st.driver, 1);
        else unsetenv("SDL_VIDEODRIVER");
        if (!st.display && st.driver && std::string(st.driver) == "x11") setenv("DISPLAY", ":4242", 1);
        testing::internal::CaptureStdout();
        const bool ok = ZerI_Initialise("Duskmoor");
        testing::internal::GetCapturedStdout();
        onDisplay(true);
        unsetenv("SDL_VIDEODRIVER");
        if (ok) {
            EXPECT_EQ(ZerI_StartupFailure(), nullptr);
            EXPECT_NE(gl::Clear, nullptr);
            // The renderer works in this context: a cleared window reads back.
            GR_ClearWindow(0, 255, 0);
            uint8_t px[4] = {};
            gl::ReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
            EXPECT_EQ(px[1], 255);
        } else {
            EXPECT_FALSE(st.display) << ZerI_StartupFailure();
            ASSERT_NE(ZerI_StartupFailure(), nullptr);
            // The step and SDL's reason, as "SDL video (No available video device)".
            EXPECT_NE(std::string(ZerI_StartupFailure()).find(" ("), std::string::npos) << ZerI_StartupFailure();
            EXPECT_EQ(GR_Window, nullptr);
        }
        ZerI_Finalise();
        EXPECT_EQ(gl::Clear, nullptr);
        EXPECT_EQ(gl::TexImage2D, nullptr);
        EXPECT_FALSE(GR_ResourcesReady());
    }
}

TEST(LayerProcess, APushedQuitEventEndsTheProcessWithACleanLog) {
    for (const char* mode : {"quit", "close"}) {
        SCOPED_TRACE(mode);
        TempDir dir("dm_zeri_quit");
        ProcessResult r = RunProcess(std::string(DM_ZERI_CHILD) + " " + mode, dir.path);
        EXPECT_EQ(r.signal, 0) << r.output;
        EXPECT_EQ(r.exitCode, 0) << r.output;
        std::vector<std::string> lines = Lines(ReadFile(dir.File("Duskmoor.log")));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), "[Zer-I] Initialising Zer-I 2.8");
        EXPECT_EQ(lines.back(), "---- LOG CLOSED ----");
    }
}

TEST(LayerProcess, ACrashWhileTheLayerRunsWritesItsDumpAndKeepsTheLogTail) {
    TempDir dir("dm_zeri_crash");
    ProcessResult r = RunProcess(std::string(DM_ZERI_CHILD) + " crash", dir.path);
    EXPECT_EQ(r.signal, SIGSEGV) << r.output;
    EXPECT_TRUE(std::filesystem::exists(dir.File("Duskmoor.dmp"))) << r.output;
    std::string dump = ReadFile(dir.File("Duskmoor.dmp"));
    EXPECT_NE(dump.find("Signal: 11"), std::string::npos) << dump;
    EXPECT_NE(r.output.find("ACCESS VIOLATION"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("The thread attempted to write to an inaccessible address 0x20\n"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("Minidump 'Duskmoor.dmp' will be saved."), std::string::npos) << r.output;
    // The first handler's dump is not written meanwhile.
    for (const auto& e : std::filesystem::directory_iterator(dir.path))
        EXPECT_NE(e.path().filename().string().rfind("crash_", 0), 0u);
    // The log is not flushed per message; the handler wrote its tail.
    std::string log = ReadFile(dir.File("Duskmoor.log"));
    EXPECT_NE(log.find("[Zer-I] last line before the crash\n"), std::string::npos) << log;
}

TEST(LayerProcess, ACrashAfterTheShutdownGoesToTheFirstHandler) {
    TempDir dir("dm_zeri_crash");
    ProcessResult r = RunProcess(std::string(DM_ZERI_CHILD) + " crash-after", dir.path);
    EXPECT_EQ(r.signal, SIGSEGV) << r.output;
    EXPECT_FALSE(std::filesystem::exists(dir.File("Duskmoor.dmp")));
    EXPECT_NE(r.output.find("=== CRASH ==="), std::string::npos) << r.output;
}

// The program on the generated demo disc (its map quitting after a few
// frames): the start-up order, the game run with no call the dispatcher
// cannot serve, then the one shutdown.
TEST(LayerProcess, MainOnTheDemoDiscStartsTheLayerAndShutsDownCleanly) {
    TempDir dir("dm_zeri_main");
    tools::DemoDisc disc = tools::BuildDemoDiscContent();
    tools::DemoQuitAfter(disc, 5);
    ASSERT_TRUE(tools::WriteFileBytes(dir.File("Duskmoor.bin"), tools::BuildDemoDisc(disc)));
    // Someone at the keyboard takes the title menu's first choices.
    XKeyPresser player(dir.path, "space");
    ASSERT_TRUE(player.Ready());
    ProcessResult r = RunProcess(DuskmoorBinary(), dir.path, 120);
    EXPECT_EQ(r.signal, 0) << r.output;
    EXPECT_EQ(r.exitCode, 0) << r.output;
    size_t table = r.output.find("[CORE] Function table initialized: ");
    size_t layer = r.output.find("[Zer-I] Initialising Zer-I 2.8\n");
    size_t adapter = r.output.find("[Zer-I] *Video adapter: ");
    // The start routine runs the game's main to its quit, then main's
    // shutdown.
    size_t fatal = r.output.find("[FATAL] ");
    size_t game = r.output.find("Map_Load callback state Ready\n");
    size_t closed = r.output.find("---- LOG CLOSED ----\n");
    ASSERT_NE(table, std::string::npos) << r.output;
    ASSERT_NE(layer, std::string::npos) << r.output;
    ASSERT_NE(adapter, std::string::npos) << r.output;
    ASSERT_NE(closed, std::string::npos) << r.output;
    EXPECT_LT(table, layer);
    EXPECT_LT(layer, adapter);
    EXPECT_EQ(fatal, std::string::npos) << r.output;
    ASSERT_NE(game, std::string::npos) << r.output;
    EXPECT_LT(adapter, game);
    EXPECT_LT(game, closed);
    // Exactly one shutdown: main's; the atexit one finds nothing to do.
    EXPECT_EQ(r.output.find("---- LOG CLOSED ----", closed + 1), std::string::npos);
    std::vector<std::string> log = Lines(ReadFile(dir.File("Duskmoor.log")));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "[Zer-I] Initialising Zer-I 2.8");
    EXPECT_EQ(log.back(), "---- LOG CLOSED ----");
}

// Without a display the layer cannot start: main says what failed and stops
// with exit code 1 instead of running the game without a GL context.
TEST(LayerProcess, MainWithoutADisplayStopsWithAnError) {
    TempDir dir("dm_zeri_main");
    ASSERT_TRUE(tools::WriteFileBytes(dir.File("Duskmoor.bin"), tools::BuildDemoDisc()));
    ProcessResult r = RunProcess("env -u WAYLAND_DISPLAY DISPLAY=:4242 SDL_VIDEODRIVER=x11 " + DuskmoorBinary(),
                                 dir.path, 120);
    EXPECT_EQ(r.signal, 0) << r.output;
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("[Zer-I] [ZerI_Initialise] - Failed to initialise SDL\n"), std::string::npos) << r.output;
    size_t closed = r.output.find("---- LOG CLOSED ----\n");
    size_t error = r.output.find("[ERROR] Platform start-up failed: SDL video (");
    ASSERT_NE(error, std::string::npos) << r.output;
    EXPECT_LT(closed, error);  // the layer was shut down first
    EXPECT_EQ(r.output.find("[FATAL]"), std::string::npos) << "the game must not start";
    std::vector<std::string> log = Lines(ReadFile(dir.File("Duskmoor.log")));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "---- LOG CLOSED ----");
}

}  // namespace
