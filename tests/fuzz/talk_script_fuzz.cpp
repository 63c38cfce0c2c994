// Talk scripts from map data: a character's script (its head and the 256
// bytes of resume header and body) anywhere in the enemy type data, a few
// story flags, and several talks in a row with another character talked to
// between some of them. Whatever the bytes, every talk ends within the step
// budget with its pages drawn from the script's own bytes, and nothing is
// written outside the script's position and repeat flag, the story flags,
// the action flag, the player record's halt, the talker's animation and
// frame, and the stack. The talk's pages and frames are counted instead of
// drawn.
//
// Input: u16 where the script lies in the type data, u8 talks, u8 bits
// (talk k follows a talk with another character when bit k is set), u8
// flag index and value pairs x 4, then the script record from its id byte
// (20 head bytes, 256 script bytes); short input read as zeros.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/call.h"
#include "core/console_ram.h"
#include "core/cpu_state.h"
#include "game/core/game_globals.h"
#include "game/core/map_load.h"
#include "game/core/progress.h"
#include "game/objects/enemy.h"
#include "game/player/player_record.h"
#include "game/player/talk_script.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/ram_guard.h"
#include "tests/fuzz/world_fuzz_support.h"
#include "tools/lib/demo_talk.h"

namespace {
constexpr uint32_t HOOK_TABLE = 0x80100000, HOOK = 0x80100800;
constexpr uint32_t TYPE = 1, SLOT = 7, MODEL = 3, OTHER_MODEL = 200;
constexpr uint32_t RECORD_BYTES = TALK_BODY + TALK_WINDOW;
constexpr RamArea WRITABLE[] = {
    {ACTION_FLAG, 4 + EVENT_FLAGS_SIZE},
    {PLAYER_RECORD, PLAYER_RECORD_SIZE},
    {fuzz::STACK_TOP - 0x1000, 0x1000},
};

uint32_t g_pages = 0, g_frames = 0;
uint32_t g_low = 0, g_high = 0;  // the script bytes a page may come from
void Still(uint8_t*, CpuState&, uint32_t group, uint32_t index, void*) {
    ++g_pages;
    if (group != STILL_GROUP_TALK) std::abort();
    const uint32_t b = (index - g_low) & 0xFFFF;
    if (b > g_high) std::abort();
}
void Frame(uint8_t*, CpuState&, void*) {
    // An animation renders at most 4096 / 2 frames; a talk has two.
    if (++g_frames > 3 * 2048 + 2) std::abort();
}
void Hook(uint8_t*, CpuState&) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool mapped = fuzz::MapProgram({{HOOK, Hook}});
    (void)mapped;
    static RamGuard guard(37, WRITABLE);
    CpuState& cpu = fuzz::FreshRegisters();
    uint8_t* ram = ConsoleRAM;
    guard.Reset(ram);
    fuzz::Reader in{data, size};

    const uint32_t at = ENEMY_TYPE_DATA + in.U16() % ENEMY_TYPE_DATA_SIZE;
    const uint32_t talks = 1 + in.U8() % 6;
    const uint8_t others = in.U8();
    for (int k = 0; k < 4; ++k) {
        const uint8_t f = in.U8(), v = in.U8();
        Ram_Write8(ram, EVENT_FLAGS + f, v);
    }
    const uint32_t slot = EnemySlotAddr(SLOT);
    Ram_Write8(ram, slot + ENEMY_TYPE, TYPE);
    Ram_Write8(ram, slot + ENEMY_MODEL, MODEL);
    Ram_Write32(ram, EnemyTypeAddr(TYPE) + ENEMY_TYPE_FIRST_ACTION, at);
    fuzzworld::SetHookTable(ram, HOOK_TABLE, HOOK);
    const uint32_t end = ENEMY_TYPE_DATA + ENEMY_TYPE_DATA_SIZE;
    for (uint32_t i = 0; i < RECORD_BYTES && at + i < end; ++i) Ram_Write8(ram, at + i, in.U8());
    // The talk's screens need the menus: this target keeps to the talk.
    Ram_Write8(ram, at + TALK_END_CODE, uint8_t(Ram_Read8(ram, at + TALK_END_CODE) | 0x40));
    Ram_Write8(ram, at + TALK_ID, ENEMY_ACTION_ID_TALK);

    g_low = Ram_Read16(ram, at + TALK_FIRST_PAGE);
    g_high = 0xFF;
    // Of the script only its position and repeat flag are the talk's to
    // change.
    static const auto shared = guard.writable;
    guard.writable = shared;
    guard.Allow(at + TALK_POSITION, 1);
    guard.Allow(at + TALK_REPEAT, 1);
    // The talker's animation and frame, which the talk animations step.
    guard.Allow(EnemySlotAddr(SLOT) + ENEMY_ANIMATION, 1);
    guard.Allow(EnemySlotAddr(SLOT) + ENEMY_FRAME, 2);
    for (uint32_t t = 0; t < talks; ++t) {
        if (others & (1u << t)) Ram_Write8(ram, LAST_TALKER, OTHER_MODEL);
        guard.Snapshot(ram);
        g_pages = 0;
        g_frames = 0;
        Talk_Interact(ram, cpu, slot, TalkDisplay{Still, Frame, nullptr});
        if (g_pages > TALK_STEP_BUDGET) std::abort();
        if (cpu[SP] != fuzz::STACK_TOP) std::abort();
        if (!guard.OnlyAllowedWrites(ram)) std::abort();
    }
    return 0;
}

// Each input copies and compares the whole RAM for every talk.
extern "C" const long DM_FuzzRounds = 5000;

// The demo talker's script as the map holds it, at the start of the type
// data and at its very end, with the flags its header and tests look at.
std::vector<std::vector<uint8_t>> DM_FuzzSeeds() {
    const std::vector<uint8_t> script = tools::DemoTalkScript();
    auto seed = [&](uint16_t offset, uint8_t talks, uint8_t others, std::vector<uint8_t> flags) {
        std::vector<uint8_t> d = {uint8_t(offset), uint8_t(offset >> 8), talks, others};
        flags.resize(8, 0);
        d.insert(d.end(), flags.begin(), flags.end());
        d.insert(d.end(), script.begin(), script.end());
        return d;
    };
    std::vector<std::vector<uint8_t>> seeds;
    seeds.push_back(seed(0x200, 5, 0x04, {}));
    seeds.push_back(seed(0x200, 5, 0x0A, {tools::DEMO_TALK_FLAG, 1}));
    seeds.push_back(seed(uint16_t(ENEMY_TYPE_DATA_SIZE - script.size() + 8), 3, 0x01, {tools::DEMO_TALK_FLAG, 1}));
    return seeds;
}
