/*
 * Each renderer call here only notes its arguments in the shared Recorded, which tests read back
 * after driving the GPU code. GpuFixture::SetUp empties that record and resets the GPU globals
 * before each test, so a test sets its own presets afterwards.
 */
#include "tests/platform/gpu/render_stand_ins.h"

#include <cstring>

#include "platform/gpu/render_calls.h"

RenderRecord Recorded;
uint32_t CurrentVramTexture = STANDIN_VRAM_TEXTURE_A;
uint32_t WhiteTexture = STANDIN_WHITE_TEXTURE;

void GR_SubmitSplit(const RenderSplit& split) { Recorded.splits.push_back(split); }

void GR_UploadVertices(const void* vertices, uint32_t count) {
    Recorded.vertexUploads.push_back(count);
    const auto* v = static_cast<const BatchVertex*>(vertices);
    // Replaces the previous batch, while vertexUploads keeps every count.
    Recorded.uploaded.assign(v, v + count);
}

void GR_UploadVramTexture(const uint16_t* vram) {
    ++Recorded.vramUploads;
    // The source must hold at least 16 pixels.
    Recorded.lastVramUpload.assign(vram, vram + 16);
    // The name changes on every upload, 101 to 102 and back, so a stale one shows.
    CurrentVramTexture = CurrentVramTexture == STANDIN_VRAM_TEXTURE_A ? STANDIN_VRAM_TEXTURE_B : STANDIN_VRAM_TEXTURE_A;
}

void GR_VramSampling(uint16_t page, uint16_t clut) { Recorded.samplings.push_back({page, clut}); }

const uint8_t* GR_FetchFramebuffer() {
    ++Recorded.fetches;
    return Recorded.framebuffer;
}

void GR_ClearWindow(uint8_t r, uint8_t g, uint8_t b) {
    ++Recorded.clears;
    Recorded.clearColour[0] = r;
    Recorded.clearColour[1] = g;
    Recorded.clearColour[2] = b;
}

void GR_FrameEnd() { ++Recorded.frameEnds; }

void ResetRecord() {
    // Also nulls framebuffer, so fetches return null until a test supplies a picture.
    Recorded = RenderRecord{};
    CurrentVramTexture = STANDIN_VRAM_TEXTURE_A;
}

void GpuFixture::SetUp() {
    GuestFixture::SetUp();
    ResetRecord();
    GR_ResetDrawLists();
    GR_ResetEnvironments();
    std::memset(VRAM, 0, sizeof(VRAM));
    VramDirty = false;
    FramebufferDirty = false;
    FramebufferRect = {0, 0, 0, 0};
    CustomTexture = {0, 0, 0};
    SinglePrimitiveMode = 0;
}
