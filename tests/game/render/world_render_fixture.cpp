/*
 * Extends the base render fixture with an emulated executable around the renderer. SetUp fills the
 * function map, then plants the two GPU table entries in RAM and swaps the frame clock; TearDown
 * restores timing, clears the map and leaves the base for last. Between them a test prepares the
 * frame tables and reads back the finished framebuffer.
 */
#include "tests/game/render/world_render_fixture.h"

#include "console/gpu/gpu_library.h"
#include "console/gpu/ordering_table.h"
#include "console/system/vsync.h"
#include "core/function_map.h"
#include "game/render/graphics.h"
#include "platform/render/gl_api.h"
#include "platform/render/renderer.h"

namespace {
// (clear of the math tables the executable brings at 0x800701CC-0x80074D24)
constexpr uint32_t GPU_ROUTINES = 0x80077F00;
// Not reset by SetUp, so time keeps rising from one test to the next.
uint64_t g_clock = 0;
uint64_t Now() { return g_clock += 50000000ull; }  // every look is a frame later
void NoDelay(uint32_t) {}
void NoTick() {}
}  // namespace

void WorldRenderFixture::SetUp() {
    RenderFixture::SetUp();
    Core_InitFunctionMap();
    W32(GPU_FUNCTION_TABLE_ADDRESS, GPU_ROUTINES);
    W32(GPU_ROUTINES + 8, 0x80064CF8);   // the queue add: GPU_SafeExecute
    W32(GPU_ROUTINES + 24, 0x80064C7C);  // the table routine: the walk
    VSync_SetTiming({Now, NoDelay, NoTick});
    VSync_ResetClocks();
    PendingDispEnv = DispEnv{};
}

void WorldRenderFixture::TearDown() {
    VSync_UseHostTiming();
    Core_ClearFunctionMap();
    RenderFixture::TearDown();
}

WorldRenderFixture::Picture WorldRenderFixture::ReadPicture() const {
    Picture p;
    p.w = FramebufferTextureWidth;
    p.h = FramebufferTextureHeight;
    // Sized before the read, because GL writes w * h * 4 bytes through the raw pointer.
    p.rgba.assign(size_t(p.w) * size_t(p.h) * 4, 0);
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, FramebufferObject);
    gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl::ReadPixels(0, 0, p.w, p.h, GL_RGBA, GL_UNSIGNED_BYTE, p.rgba.data());
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return p;
}

void WorldRenderFixture::FrameTablesOnly() {
    Call(ClearRendererTables);
    W8(FRAME_BUFFER_INDEX, 0);
    W32(CURRENT_PACKET_BUFFER, PACKET_BUFFERS);
    W32(CURRENT_ORDERING_TABLE, FRAME_ORDERING_TABLES);
    // Rewinds the buffer: its current pointer takes its start pointer.
    W32(PACKET_BUFFERS + PB_CURRENT, R32(PACKET_BUFFERS + PB_START));
    Args(FRAME_ORDERING_TABLES, FRAME_OT_ENTRIES);
    Call(InitOrderingTableReverse);
}
