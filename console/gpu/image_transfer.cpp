#include "console/gpu/image_transfer.h"

#include <algorithm>
#include <vector>

#include "console/gpu/gpu_library.h"
#include "console/gpu/ordering_table.h"
#include "core/console_ram.h"
#include "core/core_log.h"
#include "core/function_map.h"
#include "core/routine_list.h"
#include "platform/gpu/vram.h"

namespace {
VramRect ReadRect(const uint8_t* ram, uint32_t at) {
    return VramRect{int16_t(Ram_Read16(ram, at)), int16_t(Ram_Read16(ram, at + 2)), int16_t(Ram_Read16(ram, at + 4)),
                    int16_t(Ram_Read16(ram, at + 6))};
}

// Pixels of a load come out of RAM through the bounded copy: a rectangle
// larger than what RAM holds after the source reads only up to RAM's end
// (the rest of the rectangle keeps what VRAM had).
std::vector<uint16_t> ReadPixels(const uint8_t* ram, uint32_t src, uint64_t pixels) {
    uint64_t bytes = std::min<uint64_t>(pixels * 2, Ram_Available(src));
    std::vector<uint16_t> out(size_t(bytes / 2));
    Ram_CopyOut(ram, src, out.data(), out.size() * 2);
    return out;
}
}  // namespace

void LoadImage(uint8_t* ram, CpuState& cpu) {
    VramRect r = ReadRect(ram, cpu[A0]);
    uint32_t src = cpu[A1];
    if (r.w > 0 && r.h > 0 && r.w <= VRAM_WIDTH) {
        std::vector<uint16_t> pixels = ReadPixels(ram, src, uint64_t(r.w) * uint64_t(r.h));
        if (!pixels.empty()) GR_VramWrite(pixels.data(), 0, 0, r.w, r.h, r.x, r.y, pixels.size());
    } else if (r.w > VRAM_WIDTH && r.h > 0) {
        // A stream the game sends as one long rectangle: one sequence that
        // fills VRAM row by row from (x, y), wrapping to column 0 of the next
        // row at column 1024. Each piece only marks VRAM changed; the next
        // walk or frame begin uploads once.
        std::vector<uint16_t> pixels = ReadPixels(ram, src, uint64_t(r.w) * uint64_t(r.h));
        size_t done = 0;
        int x = r.x & (VRAM_WIDTH - 1), y = r.y;
        while (done < pixels.size()) {
            int n = int(std::min<size_t>(pixels.size() - done, size_t(VRAM_WIDTH - x)));
            if (n <= 0) break;
            GR_VramWrite(pixels.data() + done, 0, 0, n, 1, x, y, size_t(n));
            done += size_t(n);
            x += n;
            if (x >= VRAM_WIDTH) {
                x = 0;
                ++y;
            }
        }
    }
    cpu[V0] = 0;
}

void ReadImage(uint8_t* ram, CpuState& cpu) {
    VramRect r = ReadRect(ram, cpu[A0]);
    uint32_t dst = cpu[A1];
    if (r.w > 0 && r.h > 0) {
        // Only the rows that fit in RAM after the destination are read; the
        // copy into RAM is cut at its end.
        uint64_t bytes = std::min<uint64_t>(uint64_t(r.w) * uint64_t(r.h) * 2, Ram_Available(dst));
        uint64_t rowBytes = uint64_t(r.w) * 2;
        VramRect part = r;
        part.h = int16_t((bytes + rowBytes - 1) / rowBytes);
        std::vector<uint16_t> image(size_t(part.w) * size_t(part.h));
        GR_VramRead(part, image.data());
        Ram_CopyIn(ram, dst, image.data(), size_t(bytes));
    }
    cpu[PC] = cpu[RA];
}

namespace {
void Fill(uint8_t* ram, CpuState& cpu) {
    uint32_t c = cpu[A1];
    GR_VramClear(ReadRect(ram, cpu[A0]), uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16));
    cpu[V0] = 0;
}
}  // namespace

void FillImage(uint8_t* ram, CpuState& cpu) {
    Fill(ram, cpu);
    cpu[PC] = cpu[RA];
}

void FillImage2(uint8_t* ram, CpuState& cpu) { Fill(ram, cpu); }

void CopyImage(uint8_t* ram, CpuState& cpu) {
    VramRect r = ReadRect(ram, cpu[A0]);
    if (r.w == 0 || r.h == 0) {
        cpu[V0] = 0xFFFFFFFFu;
        return;
    }
    GR_VramWrite(nullptr, r.x, r.y, r.w, r.h, int(cpu[A1] & 0xFFFF), int(cpu[A2] & 0xFFFF));
    cpu[V0] = 0;
}

void JustReturn2(uint8_t* ram, CpuState& cpu) {
    Core_Log("JustReturn2\n");
    uint8_t level = Ram_Read8(ram, GPU_DEBUG_LEVEL_ADDRESS);
    if (level == 0) return;
    VramRect r = ReadRect(ram, cpu[A1]);
    int wl = Ram_Read16(ram, GPU_WIDTH_LIMIT_ADDRESS), hl = Ram_Read16(ram, GPU_HEIGHT_LIMIT_ADDRESS);
    bool fits = r.w > 0 && r.h > 0 && r.x >= 0 && r.y >= 0 && r.x + r.w <= wl && r.w <= wl && r.y + r.h <= hl &&
                r.y <= hl;
    // The library's own message texts are in the executable's data; the
    // trace keeps their content: the caller's name and the rectangle.
    if ((level == 1 && !fits) || level >= 2)
        Core_Log("%s%s:(%d,%d)-(%d,%d)\n", level == 1 ? "bad RECT: " : "", Ram_ReadString(ram, cpu[A0], 64).c_str(),
                 r.x, r.y, r.w, r.h);
}

DM_ROUTINES(
    DM_ROUTINE(0x8006313C, JustReturn2),
    DM_ROUTINE(0x80063264, FillImage),
    DM_ROUTINE(0x800632F8, LoadImage),
    DM_ROUTINE(0x8006335C, ReadImage),
    DM_ROUTINE(0x800633C0, CopyImage),
    DM_ROUTINE(0x800644D8, FillImage2),
    DM_ROUTINE(0x800646F8, LoadImage),
    DM_ROUTINE(0x8006494C, ReadImage));
