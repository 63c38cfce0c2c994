// Layout checks of what a player sees: the rectangles the drawing rules
// give texts, frames, cursors and windows (laid out from the game data in
// RAM), whether any two of them overlap, the pictures of sprites as the
// rules draw their texels, and the switch into widescreen in a wider window
// (F3 as the keyboard gives it) for a harness run.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/game_harness.h"

// A screen rectangle, x1 and y1 past its last pixel. Rectangles of one
// `owner` (a text and the frame drawn round it) may overlap.
struct ScreenRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::string what;
    int owner = -1;
    bool Contains(const ScreenRect& r) const { return r.x0 >= x0 && r.y0 >= y0 && r.x1 <= x1 && r.y1 <= y1; }
};
// "a / b" for every pair of rectangles that overlap (and do not share an
// owner); empty when none does.
std::vector<std::string> Overlapping(const std::vector<ScreenRect>& rects);

// The menus' sprite records (12 bytes: page, CLUT, u, v, w, h).
struct MenuSprite {
    uint16_t tpage, clut;
    int u, v, w, h;
};
MenuSprite ReadMenuSprite(const uint8_t* ram, uint32_t record);

// The glyph codes of a text in RAM up to its end code (at most 24).
std::vector<uint8_t> TextCodes(const uint8_t* ram, uint32_t codes);

// The 8-bit colour a textured menu quad of colour `colour` (128 = the
// texel's own) gives a 15-bit texel, per component.
std::array<int, 3> ShadeOf(uint16_t texel, int colour);
// How well a sprite shows at (x, y) of a read-back: the share of its
// non-transparent texels (palette entry not 0) whose pixel shows the
// texel through the palette at the quad's colour, within 10 per component.
double SpriteShows(const GameHarness::Picture& p, int x, int y, int w, int h, const std::vector<uint8_t>& texels,
                   const std::array<uint16_t, 16>& palette, int colour);

// The size of the window's drawable as the X server has it (XGetGeometry of
// the window SDL made): false when the window does not run on X. After a
// fullscreen request without a window manager SDL already reports the size
// asked for, while the window keeps its own.
bool XWindowSize(int* w, int* h);
// The same with the window's place in its parent: on the screen where no
// window manager has put a frame round it.
bool XWindowGeometry(int* x, int* y, int* w, int* h);
// The window's pixels (the back buffer, which holds the frame last drawn)
// at the X server's size, rows from the top.
GameHarness::Picture ReadWindow();
// A window pixel of such a picture, RGB.
std::array<int, 3> WindowPixel(const GameHarness::Picture& p, int x, int y);

// A run in a 854 x 480 window with widescreen switched on by F3 (when
// `wide`), or in the harness's 640 x 480 window at 4:3. Frame hooks call
// Frame at the start of every game frame; the switch is done by frame 3.
// Restore (also run by the destructor) gives the pads their keyboard back
// and switches widescreen off again for the next harness of the process.
struct ScreenMode {
    bool wide = false;
    explicit ScreenMode(bool w) : wide(w) {}
    ~ScreenMode();
    ScreenMode(const ScreenMode&) = delete;
    ScreenMode& operator=(const ScreenMode&) = delete;
    void Frame(GameHarness& g, uint32_t frame);
    void Restore();
    static constexpr uint32_t READY_FRAME = 3;
    const char* Name() const { return wide ? "widescreen" : "4:3"; }

   private:
    bool keysTaken_ = false;
};
