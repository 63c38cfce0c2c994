// The game test harness: a test boots the demo disc in-process with the
// program's own start-up (generated image in a folder of its own, the
// loader, the function map, the platform layer under the virtual display), runs the
// game's start routine for a number of frames with a scripted pad, and reads
// RAM, the log, the sound output and the framebuffer.
//
//     GameHarness h;                       // the demo disc's content in h.disc
//     h.disc.SetMember(5, 2, myModule);    // change it before booting
//     ASSERT_TRUE(h.Boot());
//     h.Run(60, [](GameHarness& g, uint32_t frame) {
//         if (frame == 10) g.SetButtons({PAD_CROSS});
//     });
//     EXPECT_NE(h.Log().find("InitTileMap\n"), std::string::npos);
//
// The frame hook runs on the main thread at the start of every frame of the
// game's loop, before the frame's first step; RAM is the game's own there.
// Runs are deterministic: the BIOS random generator is seeded, and unless
// realTime is set the frame pacing reads a clock that moves only by what the
// program sleeps, never really sleeping: 50 ms a frame, the sound ticks of
// one frame in each.
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/cpu_state.h"
#include "tests/support/guest_fixture.h"
#include "tools/lib/demo_disc.h"

struct _SDL_Joystick;

// Called at every frame the booted harness presents, after its sound ticks:
// set by tests/support/loopback_sound when the test program mixes the sound
// in game time (null: the sound device plays in wall time).
extern void (*GameHarness_MixSound)();

struct GameHarness {
    using FrameHook = std::function<void(GameHarness&, uint32_t frame)>;

    explicit GameHarness(const std::string& tag = "dm_game");
    ~GameHarness();
    GameHarness(const GameHarness&) = delete;
    GameHarness& operator=(const GameHarness&) = delete;

    // The disc the harness boots: the demo disc's content, before its
    // finishing steps (database and archives into files). Change it before
    // Boot.
    tools::DemoDisc disc;
    // Options, set before Boot.
    bool realTime = false;     // pace frames by the host clock (listening tests)
    uint32_t randSeed = 12345; // the BIOS random generator's seed
    bool writeImage = true;    // false: no Duskmoor.bin in the folder
    // Smooth motion's pictures between, on by the program's default, are
    // off in a harness run unless this is set or the test brings its own
    // settings file (they are presentation only: the game computes the same).
    bool smoothMotion = false;
    // Changes the image's bytes before they are written (cut it, spoil it).
    std::function<void(std::vector<uint8_t>& image)> editImage;

    // Writes the image and runs the program's own start-up (app/startup):
    // false when the program would not start, with its report (the error
    // box's title and text) in Failure().
    bool Boot();
    const std::string& Failure() const { return failure_; }
    // The error boxes the program asked for since Boot (recorded, not shown).
    struct ErrorBox {
        std::string title, text;
    };
    std::vector<ErrorBox> errorBoxes;

    // Runs the game's start routine until `frames` frames of its loop have
    // run, the hook asks to stop, or the game ends on its own. Returns the
    // number of frames run. The start routine runs once per harness.
    uint32_t Run(uint32_t frames, const FrameHook& hook = {});
    // The menus before the loop (the title menu and the language choice)
    // draw menu frames: this hook runs at the start of each, with the
    // number of menu frames begun so far, on the main thread. Set it before
    // Run. Without one the harness plays the menus with PlayMenus(frame):
    // the first entry of every menu it meets (a new game in language 0).
    using MenuHook = std::function<void(GameHarness&, uint32_t menuFrame)>;
    MenuHook menuHook;
    // A player of the menus, for menu hooks: presses the given console
    // buttons (PadButtonBit values) one after the other, then the confirm
    // button (circle) from then on. Each press is held for two menu frames
    // and let go for two, from menu frame 2 on (the title's card message
    // takes frames 0 and 1): a press outlasts the menu's next read (one a
    // pass of two frames) and is gone before its waits for no button, which
    // draw no frame.
    void PlayMenus(uint32_t menuFrame, const std::vector<int>& presses = {});
    uint32_t MenuFramesRun() const { return menuFrames_; }

    // From the frame hook: end the loop before this frame runs.
    void RequestStop() { stop_ = true; }
    // True when the game's loop ended by its exit code (not the harness).
    bool EndedByTheGame() const { return endedByGame_; }
    uint32_t FramesRun() const { return frames_; }

    // Every frame the game presents, the game loop's and those of its modal
    // loops (close-ups, fades, menus) alike: the hook runs on the main
    // thread at the frame's vertical-blank wait (not with realTime), with
    // the number of frames presented so far. Routines that draw frames but
    // are not in the program yet present nothing; a test may stand in for
    // them and call NotifyPresent itself. Set it before Run. (This is the
    // frame's vertical-blank wait, where the interpreter also counts a frame
    // as presented; the platform's PresentHook is another thing: the display
    // refresh calls it, which the world frame's end does without it and the
    // disc pump does several times a frame, so it counts no frames.)
    using PresentHook = std::function<void(GameHarness&, uint32_t present)>;
    PresentHook presentHook;
    void NotifyPresent();
    uint32_t FramesPresented() const { return presents_; }

    // The pad on port 1 (a virtual game controller): the console buttons
    // held from now on (PadButtonBit values), the rest released; the pads
    // are polled at once.
    void SetButtons(std::initializer_list<int> buttons);
    void SetButtons(const std::vector<int>& buttons);
    // The same controller's sticks: the given SDL axes at their values, the
    // other stick axes centred; the pads are polled at once.
    void SetSticks(std::initializer_list<std::pair<int, int>> axes);
    // A key of the keyboard (an SDL scancode) pressed and let go at once, as
    // a tap faster than a frame reaches the program: the press and the
    // release in SDL's event queue, the keyboard's state never showing it.
    // Nothing is polled.
    void TapKey(int scancode);

    // Standard output from Boot to the end of Run (the core's and the
    // game's lines; a failed assertion inside the frame hook is reported
    // there too).
    std::string Log() const;
    // The platform layer's log file.
    std::string PlatformLog() const;
    // The framebuffer as the window shows it, read back from OpenGL: RGBA
    // rows from the top (the frame end stores the picture upright).
    struct Picture {
        int w = 0, h = 0;
        std::vector<uint8_t> rgba;
    };
    Picture ReadFramebuffer() const;

    // The folder the game runs in (its working directory while booted).
    const TempDir& Folder() const { return dir_; }

    uint8_t* ram;
    CpuState cpu{};

   private:
    void Shutdown();
    void RestoreStdout();
    static bool OnFrame(uint8_t* ram, CpuState& cpu, uint32_t frame, void* self);
    static void OnMenuFrame(uint8_t* ram, CpuState& cpu, uint32_t frame, void* self);

    TempDir dir_;
    std::string failure_;
    bool booted_ = false;
    bool ran_ = false;
    bool stop_ = false;
    bool endedByGame_ = false;
    uint32_t limit_ = 0;
    uint32_t frames_ = 0;
    uint32_t menuFrames_ = 0;
    uint32_t presents_ = 0;
    FrameHook hook_;
    int savedStdout_ = -1;
    std::string logPath_;
    _SDL_Joystick* pad_ = nullptr;
};

// The live map grid as the map's tile file brought it: the footprint counts
// the bodies standing on the map add (bits 2-7 of each layer's byte +2) are
// cleared.
std::vector<uint8_t> MapGridWithoutFootprints(const uint8_t* ram);
// The same of grid bytes of a test's own.
std::vector<uint8_t> WithoutFootprints(std::vector<uint8_t> grid);
