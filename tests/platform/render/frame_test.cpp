// Whole frames through the console route: an ordering table in RAM walked
// by the library, drawn, and read back into VRAM through the two-buffer
// ring; the walk's bounds; frame begin and end.
#include <cstring>

#include "console/gpu/ordering_table.h"
#include "core/function_map.h"
#include "platform/gpu/draw_splits.h"
#include "platform/gpu/gpu_state.h"
#include "platform/gpu/vram.h"
#include <SDL.h>

#include "platform/gpu/render_calls.h"
#include "platform/render/frame.h"
#include "platform/render/render_context.h"
#include "platform/render/renderer.h"
#include "platform/render/renderer_internal.h"
#include "tests/platform/render/render_fixture.h"

namespace {
constexpr uint32_t OT = 0x80100000;
constexpr uint32_t OT_ENTRIES = 8192;
constexpr uint32_t PACKETS = 0x80120000;
constexpr uint32_t FUNCTIONS = 0x80072000;

struct FrameTest : RenderFixture {
    uint32_t next = PACKETS;

    void SetUp() override {
        RenderFixture::SetUp();
        // The library's routine table as the executable's data holds it:
        // the queue add runs at once and the table routine is the walk.
        Core_MapFunction(0x80064CF8, GPU_SafeExecute);
        Core_MapFunction(0x80064C7C, ParsePrimitivesLinkedList);
        W32(GPU_FUNCTION_TABLE_ADDRESS, FUNCTIONS);
        W32(FUNCTIONS + 8, 0x80064CF8);
        W32(FUNCTIONS + 24, 0x80064C7C);
        // The game's display: 320 x 240 at the top of VRAM, scaled 2x.
        GameDisplay();
        Args(OT, OT_ENTRIES);
        Call(InitOrderingTableReverse);
    }

    // A flat rectangle packet (code 0x60) linked into table entry `entry`.
    void Rect(uint32_t entry, int r, int g, int b, int x, int y, int w, int h) {
        uint32_t p = next;
        next += 16;
        W32(p, 3u << 24);
        W32(p + 4, 0x60000000u | (uint32_t(b) << 16) | (uint32_t(g) << 8) | uint32_t(r));
        W32(p + 8, (uint32_t(y) << 16) | uint32_t(x));
        W32(p + 12, (uint32_t(h) << 16) | uint32_t(w));
        Args(OT + 4 * entry, p);
        Call(LinkPrimToOt);
    }

    void DrawTable() {
        Args(OT + 4 * (OT_ENTRIES - 1));
        Call(DrawOrderingTable);
    }

    void Frame(int r, int g, int b) {
        ASSERT_TRUE(GR_FrameBegin());
        GR_ClearWindow(0, 0, 0);
        Args(OT, OT_ENTRIES);
        Call(InitOrderingTableReverse);
        next = PACKETS;
        Rect(OT_ENTRIES - 1, r, g, b, 0, 0, 320, 240);
        DrawTable();
        GR_FrameEnd();
    }
};

// The console pixel a window pixel of colour c (8-bit components) becomes
// when it is read back: the top five bits, and the semi-transparency bit on
// any non-black pixel.
uint16_t ReadBack(int r, int g, int b) {
    uint16_t v = uint16_t((r >> 3) | ((g >> 3) << 5) | ((b >> 3) << 10));
    return v ? uint16_t(v | 0x8000) : 0;
}
int Shade(int c) { return ToByte(c * 31 / 32.0); }

TEST_F(FrameTest, TableOf8192EntriesIsDrawnFromTheLastEntryAndReadBackTwoFramesLater) {
    ASSERT_TRUE(GR_FrameBegin());
    GR_ClearWindow(0, 0, 0);
    // Entry 8191 is drawn first: its red rectangle lies under the green one
    // of entry 0, which the walk reaches last.
    Rect(OT_ENTRIES - 1, 255, 0, 0, 0, 0, 320, 240);
    Rect(4000, 0, 0, 255, 200, 0, 120, 40);
    Rect(0, 0, 255, 0, 100, 100, 40, 40);
    DrawTable();
    EXPECT_EQ(LastOtWalkEnd, OT_WALK_END_OK);
    EXPECT_EQ(LastOtWalkPackets, 3u);
    EXPECT_EQ(Ram_Read32(ram, GPU_STATUS_WORD_OFFSET), GPU_STATUS_READY);
    pixels.assign(size_t(W) * H * 4, 0);
    Draw();  // reads the window back (no batches are left to draw)
    EXPECT_RGB_NEAR(Pixel(2 * 110, 2 * 110), 0, Shade(255), 0, 1, "entry 0 on top");
    EXPECT_RGB_NEAR(Pixel(2 * 50, 2 * 50), Shade(255), 0, 0, 1, "entry 8191 underneath");
    EXPECT_RGB_NEAR(Pixel(2 * 250, 2 * 20), 0, 0, Shade(255), 1, "entry 4000");
    GR_FrameEnd();

    const uint16_t red = ReadBack(Shade(255), 0, 0), green = ReadBack(0, Shade(255), 0);
    // The first two read-backs of the run deliver the ring's empty copy;
    // frame 1's picture reaches VRAM at the third frame end.
    EXPECT_NE(VRAM[110 * 1024 + 110], green);
    Frame(0, 0, 255);
    EXPECT_NE(VRAM[110 * 1024 + 110], green);
    Frame(255, 255, 255);
    EXPECT_EQ(VRAM[110 * 1024 + 110], green);
    EXPECT_EQ(VRAM[50 * 1024 + 50], red);
    EXPECT_EQ(VRAM[239 * 1024 + 319], red);
    EXPECT_EQ(VRAM[240 * 1024 + 0], 0) << "nothing below the display area";
    Frame(0, 0, 0);
    EXPECT_EQ(VRAM[50 * 1024 + 50], ReadBack(0, 0, Shade(255))) << "then frame 2";
}

// The walk's own bounds are the ordering-table tests'; here, that a walk cut
// short by one still leaves a frame with what came before.
TEST_F(FrameTest, AWalkEndedByADamagedListStillDrawsThePacketsBefore) {
    struct Case {
        const char* what;
        OtWalkEnd end;
    };
    const Case cases[] = {{"loop", OT_WALK_END_LOOP}, {"link outside RAM", OT_WALK_END_BAD_LINK},
                          {"packet longer than its host copy", OT_WALK_END_LONG_PACKET}};
    for (const auto& c : cases) {
        GR_ResetDrawLists();
        Args(OT, OT_ENTRIES);
        Call(InitOrderingTableReverse);
        next = PACKETS;
        ASSERT_TRUE(GR_FrameBegin());
        GR_ClearWindow(0, 0, 0);
        Rect(OT_ENTRIES - 1, 255, 255, 0, 0, 0, 20, 20);
        if (c.end == OT_WALK_END_LOOP) {
            // Entry 10 links back to entry 20.
            W32(OT + 4 * 10, (OT + 4 * 20) & 0xFFFFFF);
        } else if (c.end == OT_WALK_END_BAD_LINK) {
            W32(OT + 4 * 10, 0x00345678);
        } else {
            W32(PACKETS + 0x1000, 0xFF000000u | ((OT + 4 * 9) & 0xFFFFFF));
            W32(OT + 4 * 10, (PACKETS + 0x1000) & 0xFFFFFF);
        }
        StartCapture();
        DrawTable();
        std::string out = EndCapture();
        ASSERT_EQ(LastOtWalkEnd, c.end) << c.what << ": " << out;
        Draw();
        EXPECT_RGB_NEAR(Pixel(10, 10), Shade(255), Shade(255), 0, 1, c.what << ": the packets before are drawn");
        GR_FrameEnd();
    }
}

TEST_F(FrameTest, FrameBeginInsideAnOpenFrameKeepsWhatItDrew) {
    ASSERT_TRUE(GR_FrameBegin());
    GR_ClearWindow(0, 0, 0);
    Rect(OT_ENTRIES - 1, 0, 255, 0, 0, 0, 50, 50);
    DrawTable();
    EXPECT_FALSE(GR_FrameBegin());
    Draw();
    EXPECT_RGB_NEAR(Pixel(20, 20), 0, Shade(255), 0, 1, "not cleared by the second begin");
    GR_FrameEnd();
    EXPECT_FALSE(FrameOpen);
}

TEST_F(FrameTest, SavedPictureComesBackOnceTheGameStopsClearing) {
    GR_FrameFinalise();  // no picture saved yet
    // Switch at 0 and nothing saved: frame begin shows a cleared window.
    Ram_Write8(ram, KEEP_PICTURE_SWITCH_ADDRESS, 0);
    GR_ClearWindow(0, 0, 0);
    ASSERT_TRUE(GR_FrameBegin());
    Draw();
    EXPECT_RGB_NEAR(Pixel(100, 100), 0, 0, 0, 0, "cleared");
    GR_FrameEnd();
    EXPECT_FALSE(SavedFrame.valid);

    // While the game clears its background every frame is kept at its end.
    Ram_Write8(ram, KEEP_PICTURE_SWITCH_ADDRESS, 1);
    ASSERT_TRUE(GR_FrameBegin());
    GR_ClearWindow(0, 0, 0);
    Rect(OT_ENTRIES - 1, 255, 0, 255, 0, 0, 320, 240);
    DrawTable();
    GR_FrameEnd();
    EXPECT_TRUE(SavedFrame.valid);
    EXPECT_EQ(SavedFrame.width, W);

    // Once it stops, each frame starts from that picture.
    Ram_Write8(ram, KEEP_PICTURE_SWITCH_ADDRESS, 0);
    GR_ClearWindow(0, 0, 0);
    ASSERT_TRUE(GR_FrameBegin());
    Draw();
    EXPECT_RGB_NEAR(Pixel(100, 100), Shade(255), 0, Shade(255), 1, "the saved picture");
    EXPECT_RGB_NEAR(Pixel(639, 479), Shade(255), 0, Shade(255), 1, "the saved picture's far corner");
    GR_FrameEnd();
}

TEST_F(FrameTest, SavedPictureOfAWindowSizedDisplayStaysUnderTheFramesDrawnOnIt) {
    // A display the size of the window: the frame end's copy of the picture
    // takes every window pixel one to one.
    OneToOneDisplay();
    GR_FrameFinalise();
    Ram_Write8(ram, KEEP_PICTURE_SWITCH_ADDRESS, 1);
    ASSERT_TRUE(GR_FrameBegin());
    GR_ClearWindow(0, 0, 0);
    Rect(OT_ENTRIES - 1, 255, 0, 255, 0, 0, 640, 480);
    Rect(OT_ENTRIES - 2, 0, 0, 255, 600, 440, 40, 40);  // a corner that shows which way up it comes back
    DrawTable();
    GR_FrameEnd();
    EXPECT_TRUE(SavedFrame.valid);
    EXPECT_EQ(SavedFrame.width, W);

    // Frames that no longer clear each start from that picture, not from
    // what the frame before drew over it.
    Ram_Write8(ram, KEEP_PICTURE_SWITCH_ADDRESS, 0);
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        GR_ClearWindow(0, 0, 0);
        ASSERT_TRUE(GR_FrameBegin());
        Draw();
        EXPECT_RGB_NEAR(Pixel(20, 20), Shade(255), 0, Shade(255), 1, "the saved picture");
        EXPECT_RGB_NEAR(Pixel(620, 460), 0, 0, Shade(255), 1, "the saved picture's corner");
        EXPECT_RGB_NEAR(Pixel(620, 20), Shade(255), 0, Shade(255), 1, "the saved picture's other corner");
        Args(OT, OT_ENTRIES);
        Call(InitOrderingTableReverse);
        next = PACKETS;
        Rect(OT_ENTRIES - 1, 0, 255, 0, 0, 0, 50, 50);
        DrawTable();
        GR_FrameEnd();
    }

    // A frame that clears again is the picture kept from then on.
    Ram_Write8(ram, KEEP_PICTURE_SWITCH_ADDRESS, 1);
    ASSERT_TRUE(GR_FrameBegin());
    GR_ClearWindow(0, 0, 0);
    Args(OT, OT_ENTRIES);
    Call(InitOrderingTableReverse);
    next = PACKETS;
    Rect(OT_ENTRIES - 1, 255, 255, 0, 0, 0, 640, 480);
    DrawTable();
    GR_FrameEnd();
    Ram_Write8(ram, KEEP_PICTURE_SWITCH_ADDRESS, 0);
    GR_ClearWindow(0, 0, 0);
    ASSERT_TRUE(GR_FrameBegin());
    Draw();
    EXPECT_RGB_NEAR(Pixel(20, 20), Shade(255), Shade(255), 0, 1, "the newer picture");
    GR_FrameEnd();
    Ram_Write8(ram, KEEP_PICTURE_SWITCH_ADDRESS, 1);
}

TEST_F(FrameTest, DisplaySizeChangeResizesThePictureCopy) {
    ASSERT_TRUE(GR_FrameBegin());
    GR_FrameEnd();
    EXPECT_EQ(FramebufferTextureWidth, 320);
    EXPECT_EQ(FramebufferRect.w, 320);
    CurrentDispEnv.dispW = 512;
    ASSERT_TRUE(GR_FrameBegin());
    GR_FrameEnd();
    EXPECT_EQ(FramebufferTextureWidth, 512);
    EXPECT_EQ(FramebufferTextureHeight, 240);
    EXPECT_EQ(FramebufferRect.w, 512);
}

TEST_F(FrameTest, FrameEndCopiesTheLetterboxedPictureInAWideWindow) {
    // A 1000 x 600 window: the 4:3 picture is 800 x 600 at x 100. The copy
    // into VRAM must take that area, not the whole window with its bars.
    SDL_SetWindowSize(GR_Window, 1000, 600);
    int dw = 0, dh = 0;
    for (int i = 0; i < 200; ++i) {
        SDL_PumpEvents();
        SDL_GL_SwapWindow(GR_Window);
        SDL_GL_GetDrawableSize(GR_Window, &dw, &dh);
        if (dw == 1000 && dh == 600) break;
        SDL_Delay(10);
    }
    ASSERT_EQ(dw, 1000);
    ASSERT_EQ(dh, 600);
    RenderWidth = 1000;
    RenderHeight = 600;
    ASSERT_TRUE(GR_FrameBegin());
    EXPECT_EQ(FrameViewport.x, 100);
    EXPECT_EQ(FrameViewport.w, 800);
    EXPECT_EQ(FrameViewport.h, 600);
    GR_ClearWindow(0, 0, 0);
    Rect(OT_ENTRIES - 1, 255, 0, 0, 0, 0, 8, 8);
    Rect(OT_ENTRIES - 2, 0, 0, 255, 312, 232, 8, 8);
    DrawTable();
    GR_FrameEnd();
    Frame(0, 0, 0);
    Frame(0, 0, 0);
    SDL_SetWindowSize(GR_Window, W, H);
    for (int i = 0; i < 200; ++i) {
        SDL_PumpEvents();
        SDL_GL_SwapWindow(GR_Window);
        SDL_GL_GetDrawableSize(GR_Window, &dw, &dh);
        if (dw == W && dh == H) break;
        SDL_Delay(10);
    }
    RenderWidth = W;
    RenderHeight = H;
    EXPECT_EQ(VRAM[0 * 1024 + 0], ReadBack(Shade(255), 0, 0)) << "top-left corner of the picture";
    EXPECT_EQ(VRAM[4 * 1024 + 7], ReadBack(Shade(255), 0, 0));
    EXPECT_EQ(VRAM[4 * 1024 + 9], 0);
    EXPECT_EQ(VRAM[239 * 1024 + 319], ReadBack(0, 0, Shade(255))) << "bottom-right corner of the picture";
    EXPECT_EQ(VRAM[239 * 1024 + 310], 0);
}
}  // namespace
