#include "platform/gpu/vram.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/gpu/render_calls.h"

alignas(16) uint16_t VRAM[VRAM_PIXELS];
bool VramDirty = true;
bool FramebufferDirty = false;
VramRect FramebufferRect = {0, 0, 0, 0};
GR_FrameEndTimes FrameEndTimes = {};
uint16_t VramReadbackPixels[VRAM_PIXELS];
VramRowSpan VramReadbackRows[VRAM_HEIGHT];

uint64_t GR_ThreadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return uint64_t(t.tv_sec) * 1000000000u + uint64_t(t.tv_nsec);
}

uint64_t GR_SteadyNs() {
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

namespace {
constexpr int VRAM_X_MASK = VRAM_WIDTH - 1;
constexpr int VRAM_Y_MASK = VRAM_HEIGHT - 1;

inline uint16_t* VramRow(int y) { return VRAM + size_t(y & VRAM_Y_MASK) * VRAM_WIDTH; }

// Writes n (<= 1024) pixels into one VRAM row from column x, wrapping to
// column 0 as the console's memory does.
inline void PutRow(int y, int x, const uint16_t* src, int n) {
    uint16_t* row = VramRow(y);
    x &= VRAM_X_MASK;
    int first = std::min(n, VRAM_WIDTH - x);
    std::memcpy(row + x, src, size_t(first) * 2);
    if (n > first) std::memcpy(row, src + first, size_t(n - first) * 2);
}

// Reads n (<= 1024) pixels of one VRAM row from column x, wrapping.
inline void GetRow(int y, int x, uint16_t* dst, int n) {
    const uint16_t* row = VramRow(y);
    x &= VRAM_X_MASK;
    int first = std::min(n, VRAM_WIDTH - x);
    std::memcpy(dst, row + x, size_t(first) * 2);
    if (n > first) std::memcpy(dst + first, row, size_t(n - first) * 2);
}
}  // namespace

uint16_t GR_PixelFromRGBA(uint32_t rgba) {
    uint32_t r5 = (rgba & 0xFF) >> 3;
    uint32_t g5 = ((rgba >> 8) & 0xFF) >> 3;
    uint32_t b5 = ((rgba >> 16) & 0xFF) >> 3;
    uint32_t pixel = r5 | (g5 << 5) | (b5 << 10);
    if (pixel != 0) pixel |= 0x8000;
    return uint16_t(pixel);
}

void GR_VramFill(int x, int y, int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    VramDirty = true;
    // Cut at every edge: a negative start would otherwise index before the
    // array, a far end past it.
    long long x0 = std::max(x, 0), y0 = std::max(y, 0);
    long long x1 = std::min<long long>((long long)x + w, VRAM_WIDTH);
    long long y1 = std::min<long long>((long long)y + h, VRAM_HEIGHT);
    if (x1 <= x0 || y1 <= y0) return;
    const uint16_t pixel = GR_PackColour(r, g, b);
    for (long long row = y0; row < y1; ++row) {
        uint16_t* p = VRAM + size_t(row) * VRAM_WIDTH;
        std::fill(p + x0, p + x1, pixel);
    }
}

int GR_VramClear(const VramRect& rect, uint8_t r, uint8_t g, uint8_t b) {
    GR_VramFill(rect.x, rect.y, rect.w, rect.h, r, g, b);
    FramebufferDirty = true;
    GR_ClearWindow(r, g, b);
    return 0;
}

void GR_VramWrite(const uint16_t* src, int srcX, int srcY, int w, int h, int dstX, int dstY, size_t srcPixels) {
    if (w <= 0 || h <= 0) return;
    // The console's memory has 1024 x 512 pixels: more columns or rows would
    // only land on the same pixels again.
    const int cw = std::min(w, VRAM_WIDTH);
    const int ch = std::min(h, VRAM_HEIGHT);
    VramDirty = true;
    if (!src) {
        // A move: each source row is taken whole before its destination row
        // is written, so overlapping rectangles copy like one block per row.
        uint16_t row[VRAM_WIDTH];
        for (int i = 0; i < ch; ++i) {
            GetRow(srcY + i, srcX, row, cw);
            PutRow(dstY + i, dstX, row, cw);
        }
        FramebufferDirty = true;
        return;
    }
    for (int i = 0; i < ch; ++i) {
        long long start = ((long long)srcY + i) * w + srcX;
        if (start < 0) continue;
        if ((unsigned long long)start >= srcPixels) break;
        // Only the pixels the source really holds.
        size_t left = srcPixels - size_t(start);
        int n = int(std::min<size_t>(size_t(cw), left));
        PutRow(dstY + i, dstX, src + start, n);
        if (n < cw) break;
    }
}

int GR_VramRead(const VramRect& rect, uint16_t* dst, size_t dstPixels) {
    const int w = rect.w, h = rect.h;
    if (w <= 0 || h <= 0 || !dst) return 0;
    size_t out = 0;
    for (int i = 0; i < h && out < dstPixels; ++i) {
        // A row wider than VRAM repeats its wrapped pixels, in pieces of at
        // most one VRAM row.
        for (int j = 0; j < w && out < dstPixels;) {
            int n = int(std::min<size_t>(size_t(std::min(w - j, VRAM_WIDTH)), dstPixels - out));
            GetRow(rect.y + i, rect.x + j, dst + out, n);
            out += size_t(n);
            j += n;
        }
    }
    return 0;
}

void GR_VramFromRGBA(const uint8_t* rgba, int x, int y, int w, int h, bool flip) {
    if (!rgba || w <= 0 || h <= 0) return;
    // The display copy is cut at the edges of VRAM.
    const int x0 = std::max(x, 0);
    const long long x1 = std::min<long long>((long long)x + w, VRAM_WIDTH);
    if (x1 <= x0) return;
    for (int i = 0; i < h; ++i) {
        long long ty = (long long)y + i;
        if (ty < 0) continue;
        if (ty >= VRAM_HEIGHT) break;
        const int srcRow = flip ? h - 1 - i : i;
        const uint8_t* s = rgba + (size_t(srcRow) * size_t(w) + size_t(x0 - x)) * 4;
        uint16_t* d = VRAM + size_t(ty) * VRAM_WIDTH;
        long long tx = x0;
#if defined(__SSE2__)
        // Eight pixels a step (a frame end converts the whole picture): the
        // top five bits of red, green and blue shifted into place, the
        // semi-transparency bit on every non-black pixel, as below.
        const __m128i red = _mm_set1_epi32(0x001F), green = _mm_set1_epi32(0x03E0), blue = _mm_set1_epi32(0x7C00);
        const __m128i mask = _mm_set1_epi32(0x8000), zero = _mm_setzero_si128();
        auto convert = [&](__m128i v) {
            __m128i p = _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_srli_epi32(v, 3), red),
                                                  _mm_and_si128(_mm_srli_epi32(v, 6), green)),
                                     _mm_and_si128(_mm_srli_epi32(v, 9), blue));
            p = _mm_or_si128(p, _mm_andnot_si128(_mm_cmpeq_epi32(p, zero), mask));
            // Sign-extended halfwords, so the saturating pack keeps them.
            return _mm_srai_epi32(_mm_slli_epi32(p, 16), 16);
        };
        for (; tx + 8 <= x1; tx += 8, s += 32) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + tx), _mm_packs_epi32(convert(a), convert(b)));
        }
#endif
        for (; tx < x1; ++tx, s += 4) {
            uint32_t px = uint32_t(s[0]) | (uint32_t(s[1]) << 8) | (uint32_t(s[2]) << 16);
            d[tx] = GR_PixelFromRGBA(px);
        }
    }
}

void GR_VramUpload() {
    if (!VramDirty) return;
    const uint64_t t0 = GR_SteadyNs(), c0 = GR_ThreadCpuNs();
    VramDirty = false;
    GR_UploadVramTexture(VRAM);
    FrameEndTimes.ns += GR_SteadyNs() - t0;
    FrameEndTimes.cpuNs += GR_ThreadCpuNs() - c0;
}

void GR_VramReadback() {
    if (!FramebufferDirty) return;
    const uint64_t t0 = GR_SteadyNs(), c0 = GR_ThreadCpuNs();
    FramebufferDirty = false;
    GR_VramTakePicture(GR_FetchFramebuffer());
    FrameEndTimes.ns += GR_SteadyNs() - t0;
    FrameEndTimes.cpuNs += GR_ThreadCpuNs() - c0;
}

void GR_VramTakePicture(const uint8_t* pixels) {
    if (!pixels) return;
    const VramRect rect = FramebufferRect;
    int w = rect.w, h = rect.h;
    if (w <= 0 || h <= 0) return;
    // The ring's CPU copy holds 1024 x 512 pixels; a larger display area
    // cannot have come back whole.
    if (size_t(w) * size_t(h) > VRAM_PIXELS) h = int(VRAM_PIXELS / size_t(w));
    GR_VramFromRGBA(pixels, rect.x, rect.y, w, h, false);
    // The pixels it wrote, as GR_VramFromRGBA cut them at the edges.
    const int x0 = std::max<int>(rect.x, 0);
    const int x1 = int(std::min<long long>((long long)rect.x + w, VRAM_WIDTH)) - 1;
    if (x1 < x0) return;
    for (int i = 0; i < h; ++i) {
        const long long y = (long long)rect.y + i;
        if (y < 0) continue;
        if (y >= VRAM_HEIGHT) break;
        const size_t at = size_t(y) * VRAM_WIDTH;
        std::memcpy(VramReadbackPixels + at + x0, VRAM + at + x0, size_t(x1 - x0 + 1) * 2);
        VramRowSpan& r = VramReadbackRows[y];
        if (r.first > r.last) {
            r.first = int16_t(x0);
            r.last = int16_t(x1);
        } else {
            r.first = int16_t(std::min<int>(r.first, x0));
            r.last = int16_t(std::max<int>(r.last, x1));
        }
    }
}
