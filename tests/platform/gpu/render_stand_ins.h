// Recording stand-ins of the renderer calls the GPU emulation makes, so its
// tests run on the CPU alone; and the fixture that resets the GPU state.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/gpu/draw_splits.h"
#include "platform/gpu/gpu_state.h"
#include "platform/gpu/vram.h"
#include "tests/support/guest_fixture.h"

struct RenderRecord {
    std::vector<RenderSplit> splits;       // GR_SubmitSplit, in order
    std::vector<uint32_t> vertexUploads;   // counts given to GR_UploadVertices
    std::vector<BatchVertex> uploaded;     // the last upload's vertices
    int vramUploads = 0;
    std::vector<uint16_t> lastVramUpload;  // first 16 pixels of the last upload
    int clears = 0;
    uint8_t clearColour[3] = {0, 0, 0};
    int frameEnds = 0;
    int fetches = 0;
    const uint8_t* framebuffer = nullptr;  // what GR_FetchFramebuffer hands back
    std::vector<std::pair<uint16_t, uint16_t>> samplings;  // GR_VramSampling's page and palette, in order
};
extern RenderRecord Recorded;

// The two names the stand-in upload alternates between, and the white one.
constexpr uint32_t STANDIN_VRAM_TEXTURE_A = 101;
constexpr uint32_t STANDIN_VRAM_TEXTURE_B = 102;
constexpr uint32_t STANDIN_WHITE_TEXTURE = 7;

void ResetRecord();

struct GpuFixture : GuestFixture {
    void SetUp() override;
};
