// The 4:3 and 16:9 viewports and the scissor box inside them.
#include <gtest/gtest.h>

#include "platform/render/frame.h"
#include "platform/render/renderer_internal.h"

namespace {
// The wanted sizes and bars are whole pixels with the fraction dropped. For 900 x 300 wide, 300 x
// 16 / 9 = 533.3 gives a width of 533, and the bar is (900 - 533) / 2 = 183.5, so x is 183. At 641
// x 480 the spare column halves to 0 and the picture stays at the left edge.
TEST(Viewport, FourThreeAndSixteenNineAreCentredWithBars) {
    struct Case {
        int w, h;
        bool wide;
        GR_Viewport want;
    };
    // Widescreen: 16:9 as 4:3 keeps 4:3, never stretched over the window.
    const Case cases[] = {
        {640, 480, false, {0, 0, 640, 480}},     {640, 480, true, {0, 60, 640, 360}},
        {1440, 1080, false, {0, 0, 1440, 1080}}, {1440, 1080, true, {0, 135, 1440, 810}},
        {800, 600, false, {0, 0, 800, 600}},     {800, 600, true, {0, 75, 800, 450}},
        {1920, 1080, false, {240, 0, 1440, 1080}}, {1920, 1080, true, {0, 0, 1920, 1080}},
        {800, 800, false, {0, 100, 800, 600}},   {800, 800, true, {0, 175, 800, 450}},
        {641, 480, false, {0, 0, 640, 480}},     {1000, 480, false, {180, 0, 640, 480}},
        {900, 300, false, {250, 0, 400, 300}},   {900, 300, true, {183, 0, 533, 300}},
        {400, 700, false, {0, 200, 400, 300}},   {400, 700, true, {0, 237, 400, 225}},
        {854, 480, true, {0, 0, 853, 480}},      {1280, 720, true, {0, 0, 1280, 720}},
    };
    for (const auto& c : cases) {
        GR_Viewport v = GR_ComputeViewport(c.w, c.h, c.wide);
        EXPECT_EQ(v.x, c.want.x) << c.w << "x" << c.h << " wide " << c.wide;
        EXPECT_EQ(v.y, c.want.y) << c.w << "x" << c.h << " wide " << c.wide;
        EXPECT_EQ(v.w, c.want.w) << c.w << "x" << c.h << " wide " << c.wide;
        EXPECT_EQ(v.h, c.want.h) << c.w << "x" << c.h << " wide " << c.wide;
    }
}

// Clip and display share one coordinate space, and the display starts at y 240 there, so a clip
// with cy 240 begins at the picture's top line. The other fields stay zero, which leaves interlace
// off unless a test sets it.
GR_BatchState Batch(int cx, int cy, int cw, int ch) {
    GR_BatchState b{};
    b.clipX = cx;
    b.clipY = cy;
    b.clipW = cw;
    b.clipH = ch;
    b.dispX = 0;
    b.dispY = 240;
    b.dispW = 320;
    b.dispH = 240;
    return b;
}

TEST(Viewport, ScissorOnlyWhenTheClipIsSmallerThanTheDisplay) {
    GR_ScissorBox box{};
    EXPECT_FALSE(GR_ComputeScissor(Batch(0, 240, 320, 240), 0, 0, 640, 480, box));
    EXPECT_FALSE(GR_ComputeScissor(Batch(0, 240, 319, 239), 0, 0, 640, 480, box)) << "one less is still the display";
    // Two lines short is past the tolerance of one, so this clip does need a scissor.
    EXPECT_TRUE(GR_ComputeScissor(Batch(0, 240, 320, 238), 0, 0, 640, 480, box));
    GR_BatchState interlaced = Batch(0, 240, 320, 240);
    // Interlace asks for the scissor even though the clip covers the whole display.
    interlaced.interlace = true;
    EXPECT_TRUE(GR_ComputeScissor(interlaced, 0, 0, 640, 480, box));
}

TEST(Viewport, ScissorBoxFollowsTheLetterboxedPicture) {
    // The left half of the display, top 120 lines: in a 640 x 480 window the
    // box is the top-left quarter (GL counts y from the bottom).
    GR_ScissorBox box{};
    ASSERT_TRUE(GR_ComputeScissor(Batch(0, 240, 160, 120), 0, 0, 640, 480, box));
    EXPECT_EQ(box.x, 0);
    EXPECT_EQ(box.y, 240);
    EXPECT_EQ(box.w, 320);
    EXPECT_EQ(box.h, 240);
    // The same clip in a 1920 x 1080 window, picture 1440 x 1080 at x 240.
    GR_Viewport v = GR_ComputeViewport(1920, 1080, false);
    // This clip is the bottom-right quarter: it starts 160 right and 360 - 240 = 120 down. The
    // scale is 1440 / 320 = 4.5, so x is 240 + 160 x 4.5 = 960, and its lower edge meets the
    // picture's, giving y 0.
    ASSERT_TRUE(GR_ComputeScissor(Batch(160, 360, 160, 120), v.x, v.y, v.w, v.h, box));
    EXPECT_EQ(box.x, 240 + 720);
    EXPECT_EQ(box.y, 0);
    EXPECT_EQ(box.w, 720);
    EXPECT_EQ(box.h, 540);
    // 800 x 800: picture 800 x 600 at y 100.
    v = GR_ComputeViewport(800, 800, false);
    // The scale is 800 / 320 = 2.5, so the box is 400 x 300, and its bottom lies 300 above the
    // picture's lower edge at 100.
    ASSERT_TRUE(GR_ComputeScissor(Batch(0, 240, 160, 120), v.x, v.y, v.w, v.h, box));
    EXPECT_EQ(box.x, 0);
    EXPECT_EQ(box.y, 100 + 300);
    EXPECT_EQ(box.w, 400);
    EXPECT_EQ(box.h, 300);
}
}  // namespace
