// The picture at an internal resolution as a player sees it on the demo
// disc: map 0, the player turning, drawn in a 1280 x 960 window at "2x"
// (640 x 480) is the picture of the 640 x 480 window at "window" scaled by
// two. With the nearest filter every window pixel is the 640 x 480
// picture's pixel under it; with the linear filter every window pixel is a
// blend of the 640 x 480 picture's pixels around it, so each of its
// components lies between the least and the greatest of theirs (one step
// either side for the blend's rounding). Smooth motion's pictures between
// are scaled the same way; drawn straight into the 640 x 480 window, they
// may differ from one drawn into a target only where a polygon's edge
// falls on a pixel's centre (the window's buffer is upside down to the
// rasteriser, which gives such a pixel to the other side): a pixel where
// the picture has no edge is the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/input/pad.h"
#include "platform/render/gl_api.h"
#include "platform/render/render_context.h"
#include "platform/render/smooth_motion.h"
#include "platform/system/settings.h"
#include "tests/support/game_harness.h"

namespace {

// The window as it went up at one loop frame: rows from the bottom.
struct Shot {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    const uint8_t* At(int x, int y) const { return &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4]; }
};

// Boots the demo with the settings given, turns right from loop frame 3
// and reads the window as the game's picture of loop frame 12 goes up (and
// with smooth motion, the first picture between of loop frame 13).
Shot PlayAndShoot(int width, const std::string& settings, int kind) {
    Shot shot;
    GameHarness h;
    const std::string text = "[window]\nwidth = " + std::to_string(width) + "\nheight = " + std::to_string(width * 3 / 4) +
                             "\n" + settings;
    FILE* f = std::fopen(h.Folder().File(SETTINGS_FILE_NAME).c_str(), "w");
    std::fputs(text.c_str(), f);
    std::fclose(f);
    if (!h.Boot()) {
        ADD_FAILURE() << h.Failure();
        return shot;
    }
    static Shot* into = nullptr;
    static uint32_t frame = 0;
    static int wanted = 0;
    into = &shot;
    wanted = kind;
    SmoothPictureHook = [](int k, const void*, uint32_t, double) {
        const uint32_t at = wanted == SMOOTH_PICTURE_BETWEEN ? 13 : 12;
        if (frame != at || k != wanted || !into->rgba.empty()) return;
        into->w = RenderWidth;
        into->h = RenderHeight;
        into->rgba.resize(size_t(into->w) * size_t(into->h) * 4);
        gl::BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl::ReadPixels(0, 0, into->w, into->h, GL_RGBA, GL_UNSIGNED_BYTE, into->rgba.data());
    };
    h.Run(14, [&](GameHarness& g, uint32_t f) {
        frame = f;
        if (f == 3) g.SetButtons({PAD_R1});
    });
    SmoothPictureHook = nullptr;
    return shot;
}

// The window pixels of `big` that are not `small` scaled by two: with
// `blend`, a pixel whose components lie between the least and greatest of
// the 3 x 3 pixels of `small` around the one under it (one step either
// side), else the very pixel under it. `offEdges` counts those whose 3 x 3
// pixels of `small` are all one colour (no edge of the picture there).
struct Mismatch {
    int wrong = 0, offEdges = 0;
};
Mismatch NotScaledByTwo(const Shot& small, const Shot& big, bool blend) {
    Mismatch m;
    for (int y = 0; y < big.h; ++y)
        for (int x = 0; x < big.w; ++x) {
            const int sx = x / 2, sy = y / 2;
            const uint8_t* p = big.At(x, y);
            bool bad = false, flat = true;
            for (int c = 0; c < 3; ++c) {
                int lo = 255, hi = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int v = small.At(std::clamp(sx + dx, 0, small.w - 1), std::clamp(sy + dy, 0, small.h - 1))[c];
                        lo = std::min(lo, v);
                        hi = std::max(hi, v);
                    }
                flat = flat && lo == hi;
                bad = bad || (blend ? p[c] + 1 < lo || p[c] > hi + 1 : p[c] != small.At(sx, sy)[c]);
            }
            m.wrong += bad;
            m.offEdges += bad && flat;
        }
    return m;
}

TEST(InternalResolution, TwoXInADoubleWindowIsTheWindowsPictureScaledByTwo) {
    const Shot small = PlayAndShoot(640, "smooth_motion = false\n", SMOOTH_PICTURE_AT_ONCE);
    const Shot nearest = PlayAndShoot(
        1280, "smooth_motion = false\n[graphics]\ninternal_resolution = \"2x\"\nscale_filter = \"nearest\"\n",
        SMOOTH_PICTURE_AT_ONCE);
    const Shot linear = PlayAndShoot(
        1280, "smooth_motion = false\n[graphics]\ninternal_resolution = \"2x\"\nscale_filter = \"linear\"\n",
        SMOOTH_PICTURE_AT_ONCE);
    ASSERT_EQ(small.w, 640);
    ASSERT_EQ(small.h, 480);
    ASSERT_EQ(nearest.w, 1280);
    ASSERT_EQ(nearest.h, 960);
    ASSERT_EQ(linear.w, 1280);
    EXPECT_EQ(NotScaledByTwo(small, nearest, false).wrong, 0);
    EXPECT_EQ(NotScaledByTwo(small, linear, true).wrong, 0);
    // The linear picture is not the nearest one (the filter took effect).
    EXPECT_NE(linear.rgba, nearest.rgba);
}

TEST(InternalResolution, PicturesBetweenAreScaledAsTheGamesPictures) {
    const Shot small = PlayAndShoot(640, "", SMOOTH_PICTURE_BETWEEN);
    const Shot nearest =
        PlayAndShoot(1280, "[graphics]\ninternal_resolution = \"2x\"\nscale_filter = \"nearest\"\n", SMOOTH_PICTURE_BETWEEN);
    ASSERT_EQ(small.w, 640);
    ASSERT_EQ(nearest.w, 1280);
    const Mismatch m = NotScaledByTwo(small, nearest, false);
    EXPECT_EQ(m.offEdges, 0);
    EXPECT_LE(m.wrong, 1280 * 960 / 1000) << "edge pixels, at most one in a thousand";
}

}  // namespace
