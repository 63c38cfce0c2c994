/*
 * Sets up renderer state in emulated RAM, reads back what a draw linked, and predicts the colour
 * it should have. FrameTables stores the ordering table address that PacketsAt and AllLinked later
 * read, so it has to run before drawing and before either reader. PlaceTmd supplies the model
 * through CURRENT_TMD. SetView and ExpectedColour take the same Lighting, one loading it into the
 * coprocessor and the other evaluating it in doubles, so a test must pass both the same values.
 */
#include "tests/game/render/tile_support.h"

#include <algorithm>
#include <cmath>

#include "console/geometry/gte_access.h"
#include "console/gpu/ordering_table.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "game/render/graphics.h"
#include "game/render/model_draw.h"
#include "game/render/scroll_textures.h"

namespace tiletest {

void FrameTables(uint8_t* ram, CpuState& cpu) {
    // The clearing runs first so that it cannot undo the buffer pointers written below.
    Core_Call(ram, cpu, ClearRendererTables);
    const uint32_t buffer = PACKET_BUFFERS;
    Ram_Write8(ram, FRAME_BUFFER_INDEX, 0);
    Ram_Write32(ram, CURRENT_PACKET_BUFFER, buffer);
    Ram_Write32(ram, CURRENT_ORDERING_TABLE, FRAME_ORDERING_TABLES);
    Core_Call(ram, cpu, InitOrderingTableReverse, {FRAME_ORDERING_TABLES, FRAME_OT_ENTRIES});
    Ram_Write32(ram, buffer + PB_CURRENT, Ram_Read32(ram, buffer + PB_START));
}

uint32_t PlaceTmd(uint8_t* ram, CpuState& cpu, const std::vector<tools::TmdObject>& objects, uint32_t at) {
    const std::vector<uint8_t> bytes = tools::BuildTmd(objects);
    Ram_CopyIn(ram, at, bytes.data(), bytes.size());
    Core_Call(ram, cpu, DM_TMDIndicesToOffsets, {at});
    Ram_Write32(ram, CURRENT_TMD, at);
    return uint32_t(bytes.size());
}

std::vector<uint32_t> PacketsAt(const uint8_t* ram, uint32_t index) {
    const uint32_t table = Ram_Read32(ram, CURRENT_ORDERING_TABLE);
    // A reverse-cleared table links each entry to the one below it, so entry 5's packets end where
    // the chain reaches the address of entry 4. Links hold 24 address bits, hence the mask here
    // and the 0x80000000 put back on each packet.
    const uint32_t end = index == 0 ? (Ram_Read32(ram, table) & 0xFFFFFF) : ((table + 4 * (index - 1)) & 0xFFFFFF);
    std::vector<uint32_t> out;
    uint32_t link = Ram_Read32(ram, table + 4 * index) & 0xFFFFFF;
    if (index == 0) {
        // Entry 0 leads to the terminator: everything in front of it.
        const uint32_t terminator = Ram_Read32(ram, GPU_OT_TERMINATOR_ADDRESS) & 0xFFFFFF;
        while (link != terminator && out.size() < 100000) {
            out.push_back(0x80000000u | link);
            link = Ram_Read32(ram, 0x80000000u | link) & 0xFFFFFF;
        }
        return out;
    }
    // An empty entry already links to `end` and gives an empty list. The 100000 cap keeps a looped
    // or broken chain from hanging the test.
    while (link != end && out.size() < 100000) {
        out.push_back(0x80000000u | link);
        link = Ram_Read32(ram, 0x80000000u | link) & 0xFFFFFF;
    }
    return out;
}

std::vector<Linked> AllLinked(const uint8_t* ram) {
    std::vector<Linked> out;
    // Testing before the decrement lets the unsigned index reach 0 without wrapping.
    for (uint32_t i = FRAME_OT_ENTRIES; i-- > 0;)
        for (uint32_t p : PacketsAt(ram, i)) out.push_back(Linked{i, p});
    return out;
}

void SetView(uint8_t* ram, CpuState& cpu, int32_t tz, uint32_t h, const Lighting& l) {
    // One 32-byte scratch matrix serves all the loads: nine halfwords, then translation words from
    // offset 20, with z at 28. Anything a test keeps at this address is overwritten.
    const uint32_t m = 0x80100000;
    Ram_Fill(ram, m, 0, 32);
    Ram_Write16(ram, m + 0, 4096);
    Ram_Write16(ram, m + 8, 4096);
    Ram_Write16(ram, m + 16, 4096);
    Ram_Write32(ram, m + 28, uint32_t(tz));
    Core_Call(ram, cpu, SetGteRotation, {m});
    Core_Call(ram, cpu, SetGteTranslation, {m});
    // Rotation and translation are already in the coprocessor, so the nine halfwords can be
    // reused.
    for (int i = 0; i < 9; ++i) Ram_Write16(ram, m + 2 * uint32_t(i), uint16_t(l.light[size_t(i)]));
    Core_Call(ram, cpu, SetGteLightMatrix, {m});
    for (int i = 0; i < 9; ++i) Ram_Write16(ram, m + 2 * uint32_t(i), uint16_t(l.colour[size_t(i)]));
    Core_Call(ram, cpu, SetGteColorMatrix, {m});
    Core_Call(ram, cpu, SetGteBackColor, {uint32_t(l.back[0]), uint32_t(l.back[1]), uint32_t(l.back[2])});
    Core_Call(ram, cpu, SetGteFarColor, {0, 0, 0});
    Core_Call(ram, cpu, SetGteScreenOffset, {160, 120});
    Core_Call(ram, cpu, SetGteProjection, {h});
    Ram_Write32(ram, BASE_COLOUR, 0x00808080);
}

// With no lights, a back colour of 255 gives v = 4080 and lit = floor(127.5) = 127; a factor of
// 2048 then halves it to 63.5.
std::array<double, 3> ExpectedColour(const Lighting& l, const std::array<int, 3>& n, int32_t factor) {
    // Light intensities: the light matrix times the normal, never below 0.
    double li[3];
    for (int j = 0; j < 3; ++j) {
        double s = 0;
        for (int k = 0; k < 3; ++k) s += double(l.light[size_t(3 * j + k)]) * n[size_t(k)] / 4096.0;
        li[j] = std::max(0.0, s);
    }
    std::array<double, 3> out{};
    for (int c = 0; c < 3; ++c) {
        // Back colour (a byte, 16 to one in the coprocessor) plus the lights'
        // colour, then the base colour's byte (128 = half) times it.
        double v = 16.0 * l.back[size_t(c)];
        for (int j = 0; j < 3; ++j) v += double(l.colour[size_t(3 * c + j)]) * li[j] / 4096.0;
        v = std::max(0.0, v);
        const double lit = std::min(255.0, std::floor(128.0 * v / 4096.0));
        // Towards black by factor / 4096.
        out[size_t(c)] = std::clamp(lit * (4096.0 - factor) / 4096.0, 0.0, 255.0);
    }
    return out;
}

}  // namespace tiletest
