// The player's per-frame update on any player record: the input is the
// record as a save or map code may leave it (356 bytes), then the ride
// record an object names and one pad word per frame. After the load's
// rebuild, six frames of _ControllerInput run on map 0's course. Every
// frame must end, the stack must be put back, and nothing outside the
// tables the player's frame touches may change.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console/system/vsync.h"
#include "core/console_ram.h"
#include "core/cpu_state.h"
#include "game/core/map_grid.h"
#include "game/objects/world_object.h"
#include "game/player/controller.h"
#include "game/player/player_record.h"
#include "game/player/player_spawn.h"
#include "platform/input/pad.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/ram_guard.h"
#include "tests/fuzz/world_fuzz_support.h"
#include "tools/lib/demo_maps.h"
#include "tools/lib/demo_player.h"

namespace {

constexpr uint32_t STACK = fuzz::STACK_TOP;
constexpr uint32_t RIDE_RECORD = 0x80100000;
constexpr uint32_t RIDE_RECORD_SIZE = 64;
constexpr int FRAMES = 6;

// What the player's frame may write, in address order.
constexpr RamRange ALLOWED[] = {
    {0x80001814, 0x80001818},  // the GPU status word the frame's vertical-blank wait marks ready
    {0x8006E238, 0x8006E2B6},  // the HUD's sprite records, set up by the frame's HUD
    {0x8006E2B8, 0x8006E2B8 + 36 * 15},  // the HUD's model records (the compass, the gauges' models)
    {0x80076370, 0x80076374},  // the compass's velocity, stepped by the frame's HUD
    {0x800763FC, 0x80076404},  // the special-move sequence, rebuilt every frame
    {0x800FEA80, 0x800FEA80},  // (nothing of the packet area)
    {RIDE_RECORD, RIDE_RECORD + RIDE_RECORD_SIZE},
    {0x801779A8, 0x801779A9},  // the enemy ignore mask
    {0x801797F0, 0x80180120},  // world objects (the ridden one's word +64 is input)
    {0x80180138, 0x80190160},  // the frame's buffer index, packet buffers and ordering tables
    {0x80190250, 0x80190254},  // the current TMD
    {0x80194DDC, 0x80194DF9},  // the HUD's message queue, shown and read by the frame
    {0x80194DF9, 0x80194E04},  // screen tint and flash
    {0x80194ECC, 0x80194F5C},  // the frame's view: matrices, position, angles, camera cell, tile window
    {0x80194F60, 0x80194F60 + 24 * 24},  // the visible tile grid
    {0x801951A0, 0x801951A4 + 80 * 104},  // light records and their dirty flag
    {0x80197224, 0x80197228},  // the decorations' frame counter
    {0x8019AA64, 0x8019AA8C},  // the sound effects' voice slots (the death's and the landing's sounds)
    {0x8019B4C4, 0x8019B628},  // player record
    {0x801B5198, 0x801B519C},  // the action button's flag
    {0x801B8AB0, 0x801B8AD0},  // the visible tiles' ring walk state
    {0x801CBD74, 0x801CBD74 + 64000},  // the map grid's footprints (checked apart: nothing else of it)
    {0x801DD574, 0x801DD5B8},  // collision result
    {STACK - 0x4000, STACK},
};

std::vector<uint8_t> g_baseline;

void SetUpOnce() {
    if (!g_baseline.empty()) return;
    // The routines' traces and the calls to parts not built yet would drown
    // the fuzzer's own output.
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    // The frames the triggers draw are paced by a clock of our own that
    // moves a frame's worth a call: no real waits between inputs.
    static uint64_t clock = 0;
    VSync_SetTiming({[] { return clock += 50000000ull; }, [](uint32_t) {}, [] {}});
    uint8_t* ram = ConsoleRAM;
    std::memset(ram, 0, RAM_SIZE);
    fuzzworld::WriteMap0(ram);
    const std::vector<uint16_t> buttons = tools::DemoButtonConfigWords();
    for (size_t i = 0; i < buttons.size(); ++i) Ram_Write32(ram, BUTTON_CONFIG + 4 * uint32_t(i), buttons[i]);
    // Every object rides on the one record.
    for (uint32_t o = 0; o < WORLD_OBJECT_COUNT; ++o) Ram_Write32(ram, WorldObjectAddr(o) + 64, RIDE_RECORD);
    PadsInitialised = 0;
    g_baseline.assign(ram, ram + RAM_SIZE);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetUpOnce();
    uint8_t* ram = ConsoleRAM;
    RestoreRanges(ram, g_baseline, ALLOWED);

    fuzz::Reader in{data, size};
    in.Take(ram, PLAYER_RECORD, PLAYER_RECORD_SIZE);
    in.Take(ram, RIDE_RECORD, RIDE_RECORD_SIZE);
    // The death's last frame starts a new game through the map entry, which
    // needs the disc: the dying count stays short of it here.
    if (Ram_Read8(ram, PLAYER_RECORD + PLAYER_MOVE_STATE) == MOVE_DYING &&
        int16_t(Ram_Read16(ram, PLAYER_RECORD + PLAYER_DYING_COUNT)) > 40)
        Ram_Write16(ram, PLAYER_RECORD + PLAYER_DYING_COUNT, 0);

    CpuState& cpu = fuzz::FreshRegisters();
    LoadSave(ram, cpu);
    for (int f = 0; f < FRAMES; ++f) {
        // A pad word for each frame while the input lasts, then none held.
        const uint16_t word = in.RestSize() >= 2 ? in.U16() : 0xFFFF;
        // The menu button (and the remap button, which stands for it) opens
        // the in-game menu, a screen of its own that waits for the pad: both
        // stay released here.
        const uint16_t modal = uint16_t(Ram_Read32(ram, BUTTON_MENU) | Ram_Read32(ram, BUTTON_REMAP));
        const uint16_t pad = uint16_t(word | uint16_t((modal << 8) | (modal >> 8)));
        PadBuffer1[2] = uint8_t(pad);
        PadBuffer1[3] = uint8_t(pad >> 8);
        _ControllerInput(ram, cpu);
        if (cpu[SP] != STACK) std::abort();
    }

    if (!OnlyRangesWritten(ram, g_baseline, ALLOWED)) std::abort();
    // Of the grid only the footprints the player's body lays and lifts.
    if (!fuzzworld::OnlyFootprintsChanged(ram)) std::abort();
    return 0;
}

namespace {

// Player records as a new game, a walk on the course and the special states
// leave them, with a ride record and a few frames of buttons.
std::vector<std::vector<uint8_t>> PlayerSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    auto base = [] {
        std::vector<uint8_t> r(PLAYER_RECORD_SIZE + RIDE_RECORD_SIZE + 2 * FRAMES, 0);
        auto put16 = [&](uint32_t m, int32_t v) {
            r[m] = uint8_t(v);
            r[m + 1] = uint8_t(v >> 8);
        };
        auto put32 = [&](uint32_t m, int32_t v) {
            for (int b = 0; b < 4; ++b) r[m + uint32_t(b)] = uint8_t(uint32_t(v) >> (8 * b));
        };
        r[PLAYER_LEVEL] = 1;
        put16(PLAYER_MAX_HP, 120);
        put16(PLAYER_HP, 120);
        r[PLAYER_WEAPON] = 0;
        for (uint32_t b = 0; b < 7; ++b) r[PLAYER_EQUIPMENT + b] = 255;
        put32(PLAYER_X, tools::DEMO_COURSE_START_X * 2048 + 1024);
        put32(PLAYER_Y, -12800);
        put32(PLAYER_Z, tools::DEMO_COURSE_Z * 2048 + 1024);
        put16(PLAYER_LAYER_OFFSET, 5);
        r[PLAYER_OPTION_VIEW_BOB] = 1;
        // A ride record: push off by (100, 0, 200) at full scale.
        const size_t ride = PLAYER_RECORD_SIZE;
        r[ride + 12] = 100;
        r[ride + 16] = 200;
        r[ride + 57] = 0x7F;
        // Forward held (the pad word is active low, its bytes exchanged).
        for (int f = 0; f < FRAMES; ++f) {
            r[PLAYER_RECORD_SIZE + RIDE_RECORD_SIZE + 2 * size_t(f)] = 0xEF;
            r[PLAYER_RECORD_SIZE + RIDE_RECORD_SIZE + 2 * size_t(f) + 1] = 0xFF;
        }
        return r;
    };
    seeds.push_back(base());
    for (uint8_t state : {1, 2, 3, 4, 5, 16, 17, 18}) {
        std::vector<uint8_t> s = base();
        s[PLAYER_MOVE_STATE] = state;
        s[PLAYER_STATE_PARAMS] = 3;
        seeds.push_back(s);
    }
    for (uint8_t vertical : {16, 32, 64, 80}) {
        std::vector<uint8_t> s = base();
        s[PLAYER_VERTICAL_STATE] = vertical;
        s[PLAYER_VERTICAL_SPEED] = 200;
        seeds.push_back(s);
    }
    std::vector<uint8_t> timers = base();
    for (uint32_t i = 0; i < PLAYER_TIMER_COUNT; ++i) timers[PLAYER_TIMERS + 2 * i] = uint8_t(40 + i);
    seeds.push_back(timers);
    return seeds;
}

}  // namespace

std::vector<std::vector<uint8_t>> DM_FuzzSeeds() { return PlayerSeeds(); }
