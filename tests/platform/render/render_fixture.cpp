/*
 * Brings up one SDL window with its GL renderer and shares it between the test suites of the
 * process, while each test starts from zeroed VRAM, empty draw lists and a 640 x 480 drawing area.
 * A test opens a frame, parses packets into batches, then calls Draw, which renders them and
 * copies the picture into memory. Pixel reads that copy, so it shows the state at the last Draw.
 */
#include "tests/platform/render/render_fixture.h"

#include <SDL.h>

#include <cstring>

#include "platform/gpu/draw_splits.h"
#include "platform/gpu/gpu_state.h"
#include "platform/gpu/packet_parser.h"
#include "platform/gpu/vram.h"
#include "platform/gpu/render_calls.h"
#include "platform/host/zeri_host.h"
#include "platform/render/frame.h"
#include "platform/render/gl_api.h"
#include "platform/render/render_context.h"
#include "platform/render/render_target.h"
#include "platform/render/renderer.h"
#include "platform/system/zeri_system.h"

namespace {
bool g_haveContext = false;
}

int DitherOffset(int x, int y) {
    // The first index is x and the second y. DitherOffset(40, 439) reads table[0][3], which is 1.
    static const int table[4][4] = {{-4, 0, -3, 1}, {2, -2, 3, -1}, {-3, 1, -4, 0}, {3, -1, 2, -2}};
    return table[x & 3][y & 3];
}

void RenderFixture::SetUpTestSuite() {
    if (g_haveContext) return;
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ASSERT_EQ(GR_InitialiseRender("Duskmoor render test"), 1);
    ASSERT_EQ(RenderWidth, W);
    ASSERT_EQ(RenderHeight, H);
    ASSERT_EQ(GR_InitialiseResources(), 1);
    // The program's event pump, as the platform's start sets it.
    ZerI_Sys_SetEventPump(ZerI_Host_PumpEvents);
    // Set last, so that a failed step above leaves it false and the next suite tries again.
    g_haveContext = true;
}

void RenderFixture::TearDownTestSuite() {}

void RenderFixture::SetUp() {
    GuestFixture::SetUp();
    ASSERT_TRUE(GR_ResourcesReady());
    std::memset(VRAM, 0, sizeof(VRAM));
    VramDirty = true;
    GR_ResetDrawLists();
    GR_ResetEnvironments();
    SinglePrimitiveMode = 0;
    // Has to follow GR_ResetEnvironments, which would otherwise undo the clip set here.
    OneToOneDisplay();
    // The game clears its background: no saved picture is put back.
    Ram_Write8(ram, KEEP_PICTURE_SWITCH_ADDRESS, 1);
}

void RenderFixture::TearDown() {
    // Closes a frame left open by a test that didn't end it or stopped early.
    if (FrameOpen) GR_FrameEnd();
    GuestFixture::TearDown();
}

void RenderFixture::OneToOneDisplay() {
    CurrentDispEnv = DispEnv{};
    CurrentDispEnv.dispW = W;
    CurrentDispEnv.dispH = H;
    CurrentDrawEnv.clipX = 0;
    CurrentDrawEnv.clipY = 0;
    CurrentDrawEnv.clipW = W;
    CurrentDrawEnv.clipH = H;
}

void RenderFixture::GameDisplay() {
    CurrentDispEnv = DispEnv{};
    CurrentDispEnv.dispW = 320;
    CurrentDispEnv.dispH = 240;
    CurrentDrawEnv.clipW = 320;
    CurrentDrawEnv.clipH = 240;
}

void RenderFixture::BeginFrame(uint8_t r, uint8_t g, uint8_t b) {
    ASSERT_TRUE(GR_FrameBegin());
    GR_ClearWindow(r, g, b);
}

void RenderFixture::Packet(std::vector<uint32_t> words) {
    // Replaces the caller's first word, so there must be one. The length leaves the tag out: four
    // words give 0x03FFFFFF.
    words[0] = (uint32_t(words.size() - 1) << 24) | 0xFFFFFF;
    ParsePrimitive(words.data(), uint32_t(words.size()));
}

void RenderFixture::Draw() {
    GR_VramUpload();
    GR_UpdateVertexBuffer();
    // The frame's picture as its target holds it (the window's size).
    pixels.assign(size_t(W) * H * 4, 0);
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, FrameSurface.framebuffer);
    gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl::ReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    GR_BindFrameSurface();
    ASSERT_EQ(gl::GetError(), GLenum(GL_NO_ERROR));
}

RenderFixture::Rgb RenderFixture::Pixel(int x, int y) const {
    // Rows are stored bottom first, so y 0 is row 479. Nothing is range-checked, and Draw must
    // have filled the buffer.
    size_t at = (size_t(H - 1 - y) * W + size_t(x)) * 4;
    return Rgb{pixels[at], pixels[at + 1], pixels[at + 2]};
}
