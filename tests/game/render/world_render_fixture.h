// A world-renderer test: RAM, registers and a real GL context (Mesa), the
// function map filled from the table, the GPU library's routine table in
// RAM as the executable holds it, frame pacing on a clock that does not
// wait, and the read-back of the finished picture.
#pragma once
#include <cstdint>
#include <vector>

#include "tests/platform/render/render_fixture.h"

struct WorldRenderFixture : RenderFixture {
    void SetUp() override;
    void TearDown() override;

    // The last finished picture (what the frame end copied out of the
    // window), at the display size; pixel (x, y) counted from the top.
    struct Picture {
        int w = 0, h = 0;
        std::vector<uint8_t> rgba;
        Rgb At(int x, int y) const {
            const size_t i = (size_t(y) * size_t(w) + size_t(x)) * 4;
            return Rgb{rgba[i], rgba[i + 1], rgba[i + 2]};
        }
    };
    Picture ReadPicture() const;

    // The frame state BeginFrame leaves, without the platform frame: buffer
    // 0's packet buffer from its start and its ordering table cleared.
    void FrameTablesOnly();
};
