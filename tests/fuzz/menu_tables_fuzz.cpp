// The menus over hostile tables of the executable and records of the
// screens: a sprite table, a menu string group, a language index (from a
// save), a list with its columns, a window, a number and a pad. One menu
// frame's drawers and the list input must end, keep every quad inside the
// menu's packet buffer (the next buffer and the saved picture after it are
// not touched), and write nothing outside the frame's table, the list, the
// menu words, the number's places and the stack.
//
// Input: [240 sprite table][308 string group][u16 language][52 list]
//        [512 names][64 counts][256 values][controls: mode, count, cursor,
//        u16 pad, 6 x s16 window, s32 number, width, format, entry]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "console/gpu/ordering_table.h"
#include "console/sound/voice_manager.h"
#include "console/system/vsync.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/function_map.h"
#include "game/menus/menu_frame.h"
#include "game/menus/menu_mode.h"
#include "game/menus/menu_window.h"
#include "game/player/player_record.h"
#include "game/render/graphics.h"
#include "platform/input/pad.h"
#include "tests/fuzz/ram_guard.h"
#include "tools/lib/demo_disc.h"
#include "tools/lib/demo_menus.h"

namespace {

constexpr uint32_t LIST = 0x80141000, NAMES = 0x80141100, COUNTS = 0x80141300, VALUES = 0x80141340;
constexpr uint32_t ITEMS = 0x80141440, WORDS = 0x80141500, DEST = 0x80141600;
constexpr uint32_t BUFFER = 0x800FEA80, BUFFER_END = BUFFER + 25600;
constexpr uint32_t STACK_TOP = 0x801F0000;

constexpr size_t SPRITES = 240, GROUP = 308, LIST_BYTES = 52, NAME_BYTES = 512, COUNT_BYTES = 64,
                 VALUE_BYTES = 256, CONTROLS = 26;
constexpr size_t INPUT = SPRITES + GROUP + 2 + LIST_BYTES + NAME_BYTES + COUNT_BYTES + VALUE_BYTES + CONTROLS;

void CheckAt(bool ok, int line) {
    if (ok) return;
    std::fprintf(stderr, "menu_tables_fuzz: check at line %d failed\n", line);
    std::abort();
}
#define Check(ok) CheckAt((ok), __LINE__)

void NoItemModel(uint8_t*, CpuState&) {}

uint64_t g_now = 0;
uint64_t Now() { return g_now += 50000000ull; }
void NoDelay(uint32_t) {}
void NoTick() {}

void SetPad(uint32_t mask) {
    const uint32_t swapped = ~mask & 0xFFFF;
    const uint32_t word = ((swapped >> 8) | (swapped << 8)) & 0xFFFF;
    PadBuffer1[2] = uint8_t(word);
    PadBuffer1[3] = uint8_t(word >> 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = false;
    static RamGuard guard(0x3B);
    static CpuState cpu;
    uint8_t* ram = ConsoleRAM;
    if (!ready) {
        // The dispatcher's lines of the routines not built yet would fill
        // the log of every run.
        std::fflush(stdout);
        if (FILE* devnull = std::fopen("/dev/null", "w")) dup2(fileno(devnull), 1);
        Core_InitFunctionMap();
        VSync_SetTiming({Now, NoDelay, NoTick});
        Core_MapFunction(0x80024CAC, NoItemModel);  // LoadMenuItemModel
        Core_MapFunction(0x80023388, NoItemModel);  // DrawMenuItemModel
        guard.Allow(BUFFER, BUFFER_END - BUFFER);
        guard.Allow(FRAME_ORDERING_TABLES, FRAME_OT_ENTRIES * 4);
        guard.Allow(0x80076328, 0x800763D8 - 0x80076328);  // the menu words of the small-data area
        guard.Allow(LIST, LIST_BYTES);
        guard.Allow(WORDS, 16);
        guard.Allow(DEST, 32);
        guard.Allow(STACK_TOP - 0x1000, 0x1000);
        guard.Allow(CURRENT_PACKET_BUFFER, 4);
        guard.Allow(PACKET_BUFFERS, 12);
        ready = true;
    }
    if (size < INPUT) return 0;
    guard.Reset(ram);
    std::memset(&cpu, 0, sizeof(cpu));
    cpu[SP] = STACK_TOP;
    g_CpuState = &cpu;
    PadsInitialised = 0;
    // The sound stays out of it: no effect plays, the sequencer is busy.
    Ram_Write8(ram, PLAYER_RECORD + PLAYER_OPTION_SOUND, 0);
    Ram_Write32(ram, SOUND_BUSY_FLAG_ADDR, 1);

    const uint8_t* p = data;
    Ram_CopyIn(ram, MENU_SPRITE_TABLE, p, SPRITES);
    p += SPRITES;
    const uint16_t language = Buf_Read16(p + GROUP);
    Ram_Write16(ram, PLAYER_RECORD + PLAYER_LANGUAGE, language);
    Ram_CopyIn(ram, MenuStringRecord(ram, 0, 0), p, GROUP);
    p += GROUP + 2;
    Ram_CopyIn(ram, LIST, p, LIST_BYTES);
    Ram_Write32(ram, LIST + MLS_NAMES, NAMES);
    Ram_Write32(ram, LIST + MLS_SECOND_NAMES, NAMES);
    Ram_Write32(ram, LIST + MLS_COUNTS, COUNTS);
    Ram_Write32(ram, LIST + MLS_VALUES, VALUES);
    p += LIST_BYTES;
    Ram_CopyIn(ram, NAMES, p, NAME_BYTES);
    p += NAME_BYTES;
    Ram_CopyIn(ram, COUNTS, p, COUNT_BYTES);
    Ram_CopyIn(ram, ITEMS, p, COUNT_BYTES);
    p += COUNT_BYTES;
    Ram_CopyIn(ram, VALUES, p, VALUE_BYTES);
    p += VALUE_BYTES;
    const uint8_t mode = p[0], count = p[1] % 11, cursor = p[2];
    const uint32_t pad = Buf_Read16(p + 3);
    int16_t window[6];
    for (int i = 0; i < 6; ++i) window[i] = int16_t(Buf_Read16(p + 5 + 2 * i));
    const int32_t number = int32_t(Buf_Read32(p + 17));
    const int32_t width = int8_t(p[21]) % 25;
    const uint32_t format = p[22] % 8, entry = p[23];

    // Menu mode's first buffer, its table cleared.
    Ram_Write32(ram, PACKET_BUFFERS + PB_START, BUFFER);
    Ram_Write32(ram, PACKET_BUFFERS + PB_END, BUFFER_END);
    Ram_Write32(ram, PACKET_BUFFERS + PB_CURRENT, BUFFER);
    Ram_Write32(ram, CURRENT_PACKET_BUFFER, PACKET_BUFFERS);
    Ram_Write32(ram, CURRENT_ORDERING_TABLE, FRAME_ORDERING_TABLES);
    Core_Call(ram, cpu, InitOrderingTableReverse, {FRAME_ORDERING_TABLES, FRAME_OT_ENTRIES});
    Ram_Write32(ram, MENU_PRIM_POINTER, BUFFER);
    guard.Snapshot(ram);

    Core_Call(ram, cpu, DrawMenuTitleLabels, {0, count, cursor, uint32_t(mode & 1)});
    Core_Call(ram, cpu, DrawMenuList, {LIST, uint32_t(mode % 20)});
    Core_Call(ram, cpu, DrawMenuWindow,
              {uint32_t(int32_t(window[0])), uint32_t(int32_t(window[1])), uint32_t(int32_t(window[2])),
               uint32_t(int32_t(window[3])), uint32_t(int32_t(window[4] % 8)), uint32_t(int32_t(window[5] % 8))});
    Core_Call(ram, cpu, DrawMoneyPanel, {uint32_t(mode % 4)});
    Core_Call(ram, cpu, FormatNumberGlyphs, {uint32_t(number), uint32_t(width), uint32_t(mode & 2), format, DEST});
    Core_Call(ram, cpu, SetListCursor, {LIST, entry});
    SetPad(pad);
    Ram_Write32(ram, MENU_BUTTON_PRESSED, 0);
    Core_Call(ram, cpu, MenuListInput, {LIST, (mode & 4) ? ITEMS : 0, WORDS, WORDS + 4});
    Ram_Write32(ram, MENU_BUTTON_PRESSED, 0);
    Core_Call(ram, cpu, MenuChoiceInput, {cursor, count, WORDS + 8, WORDS + 12, WORDS});

    const uint32_t prim = Ram_Read32(ram, MENU_PRIM_POINTER);
    Check(prim >= BUFFER && prim <= BUFFER_END);
    Check(Ram_Read32(ram, PACKET_BUFFERS + PB_CURRENT) == prim);
    Check(cpu[SP] == STACK_TOP);
    Check(guard.OnlyAllowedWrites(ram));
    SetPad(0);
    return 0;
}

// Seeds: the demo's own tables and groups, lists of each mode.
std::vector<std::vector<uint8_t>> DM_FuzzSeeds() {
    const std::vector<uint8_t>& text = tools::BuildDemoDiscContent().exe.text;
    auto exe = [&](uint32_t address, size_t n) {
        const size_t at = address - 0x80010000;
        return std::vector<uint8_t>(text.begin() + long(at), text.begin() + long(at + n));
    };
    std::vector<std::vector<uint8_t>> seeds;
    for (uint32_t g = 0; g < 8; ++g) {
        std::vector<uint8_t> s = exe(MENU_SPRITE_TABLE, SPRITES);
        const auto group = exe(MENU_STRING_TABLE + 308 * g, GROUP);
        s.insert(s.end(), group.begin(), group.end());
        s.push_back(uint8_t(g % 3));
        s.push_back(0);
        std::vector<uint8_t> list(LIST_BYTES, 255);
        const uint8_t layout[8] = {42, 131, uint8_t(4 + g), 6, 0, 0, 0, 20};
        std::memcpy(list.data() + 28, layout, 8);
        s.insert(s.end(), list.begin(), list.end());
        const auto names = exe(0x8006AC28, NAME_BYTES);  // item names
        s.insert(s.end(), names.begin(), names.end());
        for (size_t i = 0; i < COUNT_BYTES; ++i) s.push_back(uint8_t(i * 7 % 100));
        for (size_t i = 0; i < VALUE_BYTES / 4; ++i)
            for (int b = 0; b < 4; ++b) s.push_back(uint8_t((i % 3 == 0 ? 0xFFFFFFFFu : i * 1234) >> (8 * b)));
        const uint8_t controls[CONTROLS] = {uint8_t(g * 2 + 1), uint8_t(g), 1, 0x00, 0x40, 56, 0, 87, 0, 206, 0,
                                            66, 0, 2, 0, 0, 0, 0x39, 0x30, 0, 0, 5, uint8_t(g), 3, 0, 0};
        s.insert(s.end(), controls, controls + CONTROLS);
        seeds.push_back(s);
    }
    return seeds;
}
