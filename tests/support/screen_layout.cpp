/*
 * Measures what is on the screen for layout tests: it reads sprite records and text codes from
 * RAM, compares rectangles, and checks drawn pixels against the colours the palette should give.
 * ReadWindow fetches the window's picture at the size the X server reports, and WindowPixel reads
 * from it. ScreenMode is driven by frame number and swaps the pads' keyboard for a scripted one
 * until its last step.
 */
#include "tests/support/screen_layout.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/console_ram.h"
#include "platform/geometry/gte.h"
#include "platform/input/pad.h"
#include "platform/render/gl_api.h"
#include "platform/render/render_context.h"

std::vector<std::string> Overlapping(const std::vector<ScreenRect>& rects) {
    std::vector<std::string> out;
    for (size_t i = 0; i < rects.size(); ++i)
        for (size_t j = i + 1; j < rects.size(); ++j) {
            const ScreenRect &a = rects[i], &b = rects[j];
            // Owner -1 means no owner, so two such rectangles are still compared.
            if (a.owner >= 0 && a.owner == b.owner) continue;
            // The ends are exclusive, hence the strict comparisons: 0 to 10 and 10 to 20 touch
            // without overlapping.
            if (a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1) out.push_back(a.what + " / " + b.what);
        }
    return out;
}

MenuSprite ReadMenuSprite(const uint8_t* ram, uint32_t record) {
    // Only the low bytes of u and v are kept, which holds them to 0..255.
    return MenuSprite{Ram_Read16(ram, record), Ram_Read16(ram, record + 2), Ram_Read16(ram, record + 4) & 0xFF,
                      Ram_Read16(ram, record + 6) & 0xFF, int(Ram_Read16(ram, record + 8)),
                      int(Ram_Read16(ram, record + 10))};
}

std::vector<uint8_t> TextCodes(const uint8_t* ram, uint32_t codes) {
    std::vector<uint8_t> out;
    for (uint32_t i = 0; i < 24; ++i) {
        const uint8_t c = Ram_Read8(ram, codes + i);
        if (c == 255) break;
        out.push_back(c);
    }
    return out;
}

std::array<int, 3> ShadeOf(uint16_t texel, int colour) {
    std::array<int, 3> out{};
    // The lowest five bits are the first component. A component of 31 gives 248 at colour 128, and
    // at 255 it would give 494, which is held at 255.
    for (int k = 0; k < 3; ++k)
        out[size_t(k)] = std::min(255, int(double((texel >> (5 * k)) & 31) / 32.0 * colour * 2.0 + 0.5));
    return out;
}

double SpriteShows(const GameHarness::Picture& p, int x, int y, int w, int h, const std::vector<uint8_t>& texels,
                   const std::array<uint16_t, 16>& palette, int colour) {
    int total = 0, shown = 0;
    for (int ty = 0; ty < h; ++ty)
        for (int tx = 0; tx < w; ++tx) {
            const uint16_t c = palette[texels[size_t(ty * w + tx)] & 15];
            // Palette entry 0 is transparent, so the background shows there and the texel says
            // nothing about the sprite.
            if (c == 0) continue;
            ++total;
            const int px = x + tx, py = y + ty;
            // A texel off the picture stays in the total but not among the shown: an opaque sprite
            // with a quarter of its columns cut off reaches 0.75 at best.
            if (px < 0 || py < 0 || px >= p.w || py >= p.h) continue;
            const size_t at = (size_t(py) * size_t(p.w) + size_t(px)) * 4;
            const std::array<int, 3> want = ShadeOf(c, colour);
            bool ok = true;
            for (int k = 0; k < 3; ++k) ok = ok && std::abs(int(p.rgba[at + size_t(k)]) - want[size_t(k)]) <= 10;
            shown += ok;
        }
    // A wholly transparent sprite answers 0 rather than dividing by zero.
    return total ? double(shown) / total : 0.0;
}

void ScreenMode::Frame(GameHarness&, uint32_t frame) {
    if (!wide) return;
    // Static, as the pads are handed this array once and its key is changed a frame later, after
    // this call has returned.
    static uint8_t keys[SDL_NUM_SCANCODES];
    // A window of 16:9, then F3 pressed for one poll of the pads and let go.
    if (frame == 0) SDL_SetWindowSize(GR_Window, 854, 480);
    if (frame == 1) {
        std::memset(keys, 0, sizeof keys);
        keys[SDL_SCANCODE_F3] = 1;
        ZerI_Pad_SetKeyboardState(keys);
        keysTaken_ = true;
    }
    if (frame == 2) keys[SDL_SCANCODE_F3] = 0;
    // The real keyboard comes back a frame after F3 was let go, so the release is seen from the
    // scripted keys first.
    if (frame == READY_FRAME) Restore();
}

ScreenMode::~ScreenMode() {
    Restore();
    // The flag is checked, so a run in which the switch never happened leaves the geometry alone.
    if (wide && WidescreenEnabled) {
        WidescreenEnabled = 0;
        GTE_SetWidescreen(false, AspectFactor);
    }
}

void ScreenMode::Restore() {
    // The flag makes a second call do nothing, as when the destructor follows READY_FRAME.
    if (keysTaken_) {
        ZerI_Pad_SetKeyboardState(SDL_GetKeyboardState(nullptr));
        keysTaken_ = false;
    }
}

bool XWindowSize(int* w, int* h) {
    int x = 0, y = 0;
    return XWindowGeometry(&x, &y, w, h);
}

bool XWindowGeometry(int* x, int* y, int* w, int* h) {
    if (!GR_Window) return false;
    SDL_SysWMinfo info;
    // SDL wants the caller's version filled in before it will write the structure.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(GR_Window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    // Xlib through the loader, so that no test program links it.
    static void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;
    using GetGeometry = int (*)(Display*, unsigned long, unsigned long*, int*, int*, unsigned*, unsigned*, unsigned*,
                                unsigned*);
    static const auto getGeometry = reinterpret_cast<GetGeometry>(dlsym(lib, "XGetGeometry"));
    using Sync = int (*)(Display*, int);
    static const auto sync = reinterpret_cast<Sync>(dlsym(lib, "XSync"));
    if (!getGeometry || !sync) return false;
    // Requests still queued, such as a change of size, are carried out by the server before the
    // geometry is asked for.
    sync(info.info.x11.display, 0);
    unsigned long root = 0;
    unsigned gw = 0, gh = 0, border = 0, depth = 0;
    if (!getGeometry(info.info.x11.display, info.info.x11.window, &root, x, y, &gw, &gh, &border, &depth))
        return false;
    *w = int(gw);
    *h = int(gh);
    return true;
}

GameHarness::Picture ReadWindow() {
    GameHarness::Picture p;
    // Without an X window the picture comes back with no pixels.
    if (!XWindowSize(&p.w, &p.h)) return p;
    std::vector<uint8_t> rows(size_t(p.w) * size_t(p.h) * 4);
    using ReadBufferFn = void (*)(unsigned int);
    static const auto readBuffer = reinterpret_cast<ReadBufferFn>(SDL_GL_GetProcAddress("glReadBuffer"));
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    if (readBuffer) readBuffer(GL_BACK);
    gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl::ReadPixels(0, 0, p.w, p.h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    p.rgba.resize(rows.size());
    const size_t stride = size_t(p.w) * 4;
    // OpenGL hands over the bottom row first, so the rows are copied in reverse: row 0 of the
    // picture is the last one read.
    for (int y = 0; y < p.h; ++y)
        std::memcpy(&p.rgba[size_t(y) * stride], &rows[size_t(p.h - 1 - y) * stride], stride);
    return p;
}

std::array<int, 3> WindowPixel(const GameHarness::Picture& p, int x, int y) {
    // No real pixel can be -1, so a place outside the picture matches no colour.
    if (x < 0 || y < 0 || x >= p.w || y >= p.h) return {-1, -1, -1};
    const size_t at = (size_t(y) * size_t(p.w) + size_t(x)) * 4;
    return {p.rgba[at], p.rgba[at + 1], p.rgba[at + 2]};
}
