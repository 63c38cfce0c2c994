/*
 * Runs a menu routine on the test's thread with a scripted pad and a fake clock, and reads back
 * what it linked for drawing. RunMenu points the file-level run state at its fixture, then
 * installs the timing functions and the frame hook; the routine calls back into them while it
 * runs. The frame hook zeroes the counters that the clock and polls raise, so progress is measured
 * from the last menu frame. A run past its limits is unwound by an exception that RunMenu catches.
 */
#include "tests/game/menus/menu_fixture.h"

#include <cstring>

#include "console/gpu/ordering_table.h"
#include "console/system/vsync.h"
#include "core/call.h"
#include "game/menus/menu_frame.h"
#include "game/player/player_record.h"
#include "game/render/graphics.h"
#include "platform/gpu/vram.h"
#include "platform/input/pad.h"
#include "tools/lib/demo_disc.h"
#include "tools/lib/demo_menus.h"

const std::vector<uint8_t>& DemoExeText() {
    static const std::vector<uint8_t> text = tools::BuildDemoDiscContent().exe.text;
    return text;
}

namespace {

// What stops a run that would never end: thrown from the pacing and the
// frame hook, it leaves the menu's routines at once, whatever loop they are
// in.
struct MenuRunaway {
    // Points at a string literal, so it is still valid once the throwing frame is unwound.
    const char* why;
};
// The release comes far below the read limit, so a wait for no button sees the pad let go before
// the run is stopped.
constexpr uint32_t RUNAWAY_READS = 100000, RUNAWAY_FRAME = 300, RELEASE_POLLS = 1000;

MenuFixture* g_run = nullptr;  // the fixture whose run is under way
uint32_t g_sinceFrame = 0;     // clock reads and polls since the last menu frame
uint32_t g_polls = 0;          // polls since the last menu frame
// Not reset by RunMenu, so time never steps back from one run to the next.
uint64_t g_runClock = 0;

// Outside a run g_run is null and nothing is counted or thrown.
void CountSinceFrame() {
    if (g_run && ++g_sinceFrame > RUNAWAY_READS) throw MenuRunaway{"it stopped drawing menu frames"};
}
uint64_t RunClock() {
    CountSinceFrame();
    return g_runClock += 1000000ull;
}
void RunPoll(uint32_t) {
    CountSinceFrame();
    if (!g_run) return;
    ++g_polls;
    if (g_run->onPoll) g_run->onPoll(g_polls);
    // Checked after onPoll, so past the limit this release overrides a press the callback has just
    // made.
    if (g_polls > RELEASE_POLLS) g_run->SetPad(0);
}
void RunNoTick() {}

void RunFrame(uint8_t*, CpuState&, uint32_t frame, void* self) {
    auto* t = static_cast<MenuFixture*>(self);
    g_sinceFrame = 0;
    g_polls = 0;
    t->framesRun = frame + 1;
    // Frame 300 still runs; frame 301 throws, with framesRun already at 302.
    if (frame > RUNAWAY_FRAME) throw MenuRunaway{"it drew more than 300 menu frames"};
    // Only an exact frame number changes the pad: with entries at 2 and 5, the press of 2 holds
    // through frames 3 and 4.
    const auto it = t->presses.find(frame);
    if (it != t->presses.end()) t->SetPad(it->second);
    if (t->onFrame) t->onFrame(frame);
}

}  // namespace

bool MenuFixture::RunMenu(HostFunction fn) {
    framesRun = 0;
    pollsAtEnd = 0;
    g_sinceFrame = 0;
    g_polls = 0;
    g_run = this;
    VSync_SetTiming({RunClock, RunPoll, RunNoTick});
    MenuFrame_SetHook(RunFrame, this);
    bool ended = true;
    try {
        fn(ram, cpu);
    } catch (const MenuRunaway& r) {
        ADD_FAILURE() << "the menu never ended: " << r.why << " (" << framesRun << " frames)";
        ended = false;
    }
    pollsAtEnd = g_polls;
    MenuFrame_SetHook(nullptr, nullptr);
    g_run = nullptr;
    return ended;
}

void MenuFixture::SetUp() {
    WorldRenderFixture::SetUp();
    Ram_CopyIn(ram, 0x80010000, DemoExeText().data(), DemoExeText().size());
    Call(InitGraphics);
    for (const tools::ImageStreamBlock& b : tools::DemoMenuPictures())
        GR_VramWrite(b.pixels.data(), 0, 0, b.w, b.h, b.x, b.y, b.pixels.size());
    VramDirty = true;
    W16(PLAYER_RECORD + PLAYER_LANGUAGE, 0);
    PadsInitialised = 0;
    SetPad(0);
}

void MenuFixture::TearDown() {
    MenuFrame_SetHook(nullptr, nullptr);
    // A global that outlives the fixture, so a test that turned it on must not pass it to the
    // next.
    WidescreenEnabled = 0;
    SetPad(0);
    WorldRenderFixture::TearDown();
}

void MenuFixture::MenuTablesOnly() {
    FrameTablesOnly();
    W32(MENU_PRIM_POINTER, R32(PACKET_BUFFERS + PB_START));
}

void MenuFixture::SetPad(uint32_t mask) {
    // The menus read the button word with its bytes swapped and inverted.
    const uint32_t swapped = ~mask & 0xFFFF;
    // Mask 0x0040 inverts to 0xFFBF and swaps to 0xBFFF, so byte 2 gets 0xFF and byte 3 gets 0xBF.
    const uint32_t word = ((swapped >> 8) | (swapped << 8)) & 0xFFFF;
    PadBuffer1[2] = uint8_t(word);
    PadBuffer1[3] = uint8_t(word >> 8);
}

void MenuFixture::PutText(uint32_t addr, int16_t x, int16_t y, const std::vector<uint8_t>& codes) {
    W16(addr, uint16_t(x));
    W16(addr + 2, uint16_t(y));
    // Fills all 24 places: extra codes are dropped, and a full text has no 255 to end it.
    for (uint32_t i = 0; i < 24; ++i) W8(addr + 4 + i, i < codes.size() ? codes[i] : 255);
}

uint32_t MenuFixture::Record(uint32_t group, uint32_t record) const { return MenuStringRecord(ram, group, record); }

std::vector<MenuQuadSeen> MenuFixture::Quads() const {
    std::vector<MenuQuadSeen> out;
    const uint32_t table = R32(CURRENT_ORDERING_TABLE);
    const uint32_t tableEnd = table + 4 * FRAME_OT_ENTRIES;
    uint32_t node = table + 4 * (FRAME_OT_ENTRIES - 1), depth = FRAME_OT_ENTRIES - 1;
    // The bound ends the walk even if the links form a loop.
    for (int guard = 0; guard < 200000; ++guard) {
        const uint32_t link = R32(node) & 0xFFFFFF;
        if (link == 0xFFFFFF) break;
        // Links hold 24 address bits; the top byte is put back to compare with the table and read
        // RAM.
        const uint32_t next = 0x80000000u | link;
        if (next >= table && next < tableEnd) {
            // An entry of the table itself, not a packet: the packets that follow it have this
            // depth.
            depth = (next - table) / 4;
        } else {
            MenuQuadSeen q;
            q.address = next;
            q.depth = depth;
            q.r = R8(next + 4), q.g = R8(next + 5), q.b = R8(next + 6), q.code = R8(next + 7);
            auto sx = [&](uint32_t o) { return int(int16_t(R16(next + o))); };
            q.x0 = sx(8), q.y0 = sx(10), q.x1 = sx(16), q.y1 = sx(26);
            q.u0 = R8(next + 12), q.v0 = R8(next + 13), q.u1 = R8(next + 20), q.v1 = R8(next + 29);
            q.clut = R16(next + 14), q.tpage = R16(next + 22);
            // Points 0 to 3 must be top left, top right, bottom left and bottom right, with
            // matching texture corners and a tag length of 9 words.
            q.rectangle = sx(18) == q.y0 && sx(24) == q.x0 && sx(32) == q.x1 && sx(34) == q.y1 &&
                          R8(next + 21) == q.v0 && R8(next + 28) == q.u0 && R8(next + 36) == q.u1 &&
                          R8(next + 37) == q.v1 && (R32(next) >> 24) == 9;
            out.push_back(q);
        }
        node = next;
    }
    return out;
}
