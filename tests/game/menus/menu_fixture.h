// The menus' tests: a real GL context (Mesa) and the function map as the
// world renderer's tests have them, the demo executable's data in RAM (the
// menu tables, button assignments and math tables), the graphics set-up
// done, the demo's menu pictures and palettes in video memory, and port 1
// driven by the test (the platform's pad update leaves it alone). Helpers
// read back the quads a frame linked, in the order they are drawn.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/cpu_state.h"
#include "tests/game/render/world_render_fixture.h"

struct MenuQuadSeen {
    uint32_t address = 0, depth = 0;
    uint8_t code = 0, r = 0, g = 0, b = 0;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the four points' rectangle (checked to be one)
    int u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    uint16_t tpage = 0, clut = 0;
    bool rectangle = true;  // the points and texture coordinates form an axis-aligned rectangle
    bool Semi() const { return (code & 2) != 0; }
};

struct MenuFixture : WorldRenderFixture {
    void SetUp() override;
    void TearDown() override;

    // The current ordering table's packets from entry 8191 down to 0: the
    // order the GPU draws them.
    std::vector<MenuQuadSeen> Quads() const;
    // The frame state BeginMenuFrame leaves, without a platform frame:
    // buffer 0's packet buffer, its ordering table cleared, MenuPrimPointer
    // at its start.
    void MenuTablesOnly();

    // Port 1 as the menus read it: the pressed-button mask (ButtonConfig
    // bits; 0 = nothing pressed).
    void SetPad(uint32_t mask);
    // The demo's ButtonConfig word of a menu role.
    uint32_t Button(uint32_t config) const { return R32(config); }

    // A GlyphText at addr: position and codes (then 255s).
    void PutText(uint32_t addr, int16_t x, int16_t y, const std::vector<uint8_t>& codes);

    // The menu string record (group, record) of the current language.
    uint32_t Record(uint32_t group, uint32_t record) const;

    // ---- A menu routine run on a scripted pad, in game time.
    // The script: menu frame (counted from 0 at the run's start) -> the
    // buttons held from that frame on (0 lets go).
    std::map<uint32_t, uint32_t> presses;
    // Run at the start of each menu frame, after the script's press: a
    // watcher of the frames, or a pad of its own.
    std::function<void(uint32_t frame)> onFrame;
    // Run at each poll of a wait that draws no frame (a wait for no
    // button), with the polls since the last frame: a script that lets go
    // while the menu waits.
    std::function<void(uint32_t polls)> onPoll;
    // Calls fn (its arguments set before) with the script. The clock moves
    // 1 ms at every read and the polls do not sleep. A wait for no button
    // lets go of the pad after a thousand polls without a frame, so that a
    // menu drawing other frames than its rules give still ends, and fails
    // by what it drew. A run that would never end is stopped: a hundred
    // thousand clock reads or polls without a menu frame (a menu that stops
    // drawing), or a menu frame past the 300th (one that never ends); it
    // then fails the test and answers false. The frames drawn, and the
    // polls since the last one when fn returned, are kept.
    bool RunMenu(HostFunction fn);
    uint32_t framesRun = 0;
    uint32_t pollsAtEnd = 0;
};

// The demo executable's text, built once.
const std::vector<uint8_t>& DemoExeText();
