// The whole map load from a damaged demo disc: the start-up data
// (LoadStartupData: the seven archives, the game database spread over its
// tables, the start-up image stream, the common bank), the first map taken
// in through the loading machine (Map_Load and its disc callbacks, each file
// queued by its size against its area, the contents built), the map's init
// hook, and a map change played out frame by frame as the game loop runs it
// (the music fade, the new bank and score). Whatever the damaged members
// hold, every load ends, the current ids become the requested ones, nothing
// is written outside the areas loading owns, and the records loading builds
// keep their invariants.
//
// Input: u8 flags (bit 0: the first map is map 1; bit 1: then change to the
// other map; bits 2-4: its shift x, z, height of +1 tile or 127; bit 5: the
// music option off), then
// member edits (demo_disc_fuzz_support.h). The map modules keep their own
// code (it is the map's program, free to write anywhere): an edit may only
// grow them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console/cd/cd_library.h"
#include "console/sound/vab.h"
#include "console/system/heap.h"
#include "console/system/pad_card.h"
#include "console/system/vsync.h"
#include "core/call.h"
#include "core/cd_emulation.h"
#include "core/function_map.h"
#include "game/core/archive.h"
#include "game/core/disc_queue.h"
#include "game/core/game_globals.h"
#include "game/core/game_heap.h"
#include "game/core/game_main.h"
#include "game/core/map_load.h"
#include "game/core/progress.h"
#include "game/core/sound_system.h"
#include "game/objects/effect.h"
#include "game/objects/enemy.h"
#include "game/objects/world_object.h"
#include "game/player/player_record.h"
#include "game/player/player_stats.h"
#include "game/render/anim_cache.h"
#include "game/render/graphics.h"
#include "game/render/hud.h"
#include "game/render/model_draw.h"
#include "game/render/model_packs.h"
#include "platform/gpu/vram.h"
#include "platform/sound/spu_platform.h"
#include "tests/fuzz/demo_disc_fuzz_support.h"
#include "tests/fuzz/ram_guard.h"
#include "tools/lib/demo_maps.h"

namespace {

#define Check(ok) fuzzdemo::CheckAt((ok), "map_load_fuzz", __LINE__)

constexpr uint32_t STACK = fuzz::STACK_TOP;
// The return address of GameLoop's hook calls.
constexpr uint32_t GAME_LOOP_ADDRESS = 0x80013ACC;
// Frames of a map change: the 30 of the music fade and a few per file.
constexpr int FRAME_BOUND = 400;

// What loading may write, in address order. Past them lie the executable's
// code and its own tables (the archive and file names, the title template,
// the spell lists), the packet buffers and ordering tables (nothing is
// drawn), the scene state, the talk-file table: loading never writes there.
const RamRange ALLOWED[] = {
    // The light defaults, the libraries' and the game's data words in the
    // executable and its BSS (CD, sound, sequencer, heap state), the level
    // table and the weapon model buffer.
    {0x8006E4E4, WEAPON_MODEL_BUFFER + WEAPON_MODEL_BUFFER_SIZE},
    // Model file 2, the heap's rover, the inventory, the sound banks' and
    // the sequencer's tables.
    {0x80088E44, MODEL_PACK_HEAP},
    // The database's read area and model file 1.
    {MODEL_PACK_HEAP, PACKET_AREA_START},
    // The tile models, the bank header buffers, the enemy tables, the map
    // load block, the object types and world objects.
    {MAP_TILE_MODEL, WORLD_OBJECTS + WORLD_OBJECT_COUNT * WORLD_OBJECT_SIZE},
    // The TMD slots, the model-pack table and the animation cache.
    {TMD_SLOT_TABLE, ANIM_CACHE_SLOTS + ANIM_CACHE_SLOT_SIZE * ANIM_CACHE_SLOT_COUNT},
    // The HUD's message queue (a map's init hook may show one).
    {HUD_MESSAGE_IDS, HUD_MESSAGE_HOLD + 1},
    // The decorations and the map bank's header buffer.
    {MAP_DECORATIONS, MAP_BANK_HEADER_BUFFER + BankHeaderBufferRoom(MAP_BANK_HEADER_SLOT)},
    // The sound state, the sound effects, the bank slots, the player record
    // and the music buffer.
    {SOUND_STATE, MUSIC_BUFFER + MUSIC_BUFFER_ROOM},
    // The sequencer's open mask, the VAB states, the spells and the effects.
    {0x8019E6C8, EFFECT_POOL + EFFECT_SLOT_COUNT * EFFECT_SLOT_SIZE},
    // The map's code, the progress area, the disc queue and archive table,
    // the staging buffer, the weapons, the grid and collision table, the
    // item records, the sequencer's and voices' tables, the game heap and
    // the stack in it.
    {MAP_CODE_MODULE, GAME_HEAP_START + GAME_HEAP_SIZE},
};

// Map files 3m + 2 are the maps' code.
bool IsModule(int archive, uint32_t member) {
    return archive == int(MAP_ARCHIVE) && member % 3 == 2 && member / 3 < uint32_t(tools::DEMO_MAP_COUNT);
}

void SetIds(uint8_t* ram, uint32_t at, uint8_t map) {
    const tools::DemoMapIds& ids = tools::DEMO_MAP_IDS[map];
    const uint8_t v[MAP_ID_COUNT] = {map, ids.texture, ids.image, ids.bank, ids.music};
    for (uint32_t i = 0; i < MAP_ID_COUNT; ++i) Ram_Write8(ram, at + i, v[i]);
}

void CheckLoaded(const uint8_t* ram) {
    Check(Ram_Read16(ram, MAP_LOAD_BLOCK) == 0);
    // Every id the request named is the current one.
    for (uint32_t i = 0; i < MAP_ID_COUNT; ++i) {
        const uint8_t r = Ram_Read8(ram, MAP_LOAD_BLOCK + 16 + i);
        Check(r == MAP_ID_KEEP || Ram_Read8(ram, MAP_IDS + i) == r);
    }
}

// The records loading builds.
void CheckRecords(const uint8_t* ram) {
    // Enemy types up to the list's end: each action word 0 or a pointer
    // into the type data.
    for (uint32_t t = 0; t < ENEMY_TYPE_COUNT; ++t) {
        const uint32_t type = EnemyTypeAddr(t);
        if (Ram_Read8(ram, type + ENEMY_TYPE_END) == 255) break;
        for (uint32_t k = 0; k < ENEMY_TYPE_ACTION_COUNT; ++k) {
            const uint32_t v = Ram_Read32(ram, type + ENEMY_TYPE_FIRST_ACTION + 4 * k);
            Check(v == 0 || (v >= ENEMY_TYPE_DATA && v < ENEMY_TYPE_DATA + ENEMY_TYPE_DATA_SIZE));
        }
    }
    // Decorations: a random phase below the phase count.
    for (uint32_t i = 0; i < MAP_DECORATION_COUNT; ++i) {
        const uint32_t m = MapDecorationAddr(i);
        if (Ram_Read16(ram, m + MD_SLOT) == MAP_DECORATION_EMPTY) continue;
        const uint8_t phases = Ram_Read8(ram, m + MD_PHASES);
        Check(phases == 0 ? Ram_Read8(ram, m + MD_PHASE) == 0 : Ram_Read8(ram, m + MD_PHASE) < phases);
    }
    // Registered packs lie in the model files' areas or the model-pack heap.
    for (uint32_t s = 0; s < MODEL_PACK_SLOTS; ++s) {
        const uint32_t pack = Ram_Read32(ram, ModelPackEntry(s));
        if (pack == 0) continue;
        const bool file1 = pack >= 0x800FD11C && pack < 0x800FD11C + 6500;
        const bool file2 = pack >= 0x80088E44 && pack < 0x80088E44 + 86060;
        const bool weapon = pack >= WEAPON_MODEL_BUFFER && pack < 0x80088E44;
        const bool heap = pack >= MODEL_PACK_HEAP && pack < MODEL_PACK_HEAP + MODEL_PACK_HEAP_SIZE;
        Check(file1 || file2 || weapon || heap);
    }
    // Every archive's index is a game-heap block or none.
    for (uint32_t a = 0; a < ARCHIVE_COUNT; ++a) {
        const uint32_t table = Ram_Read32(ram, ArchiveEntry(a) + ARCHIVE_OFFSETS);
        Check(table == 0 || (table >= GAME_HEAP_START && table < GAME_HEAP_START + GAME_HEAP_SIZE));
        Check(Archive_MemberCount(a) <= ARCHIVE_MAX_MEMBERS);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzdemo::UseNullSound();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzdemo::DemoImage& d = fuzzdemo::Open();
    const fuzzdemo::Baseline& base = fuzzdemo::Started(d);
    uint8_t* ram = ConsoleRAM;
    CpuState& cpu = fuzzdemo::Restore(base);

    fuzz::Reader in{data, size};
    const uint8_t flags = in.U8();
    fuzzdemo::ApplyEdits(d, in, 6, [&](int a, uint32_t member, uint32_t bytes) -> int64_t {
        if (!IsModule(a, member)) return 0;
        const uint32_t code = fuzzdemo::MemberSize(d, a, member);
        return bytes >= code ? int64_t(code) : -1;
    });
    const uint8_t first = flags & 1;

    Core_Call(ram, cpu, LoadStartupData);
    Core_Call(ram, cpu, NewGameReset);
    SetIds(ram, MAP_IDS, first);
    // Bit 5: the music option off.
    if (flags & 32) Ram_Write8(ram, PLAYER_RECORD + PLAYER_OPTION_MUSIC, 0);
    Map_LoadCurrentMapNow(ram, cpu);
    CheckLoaded(ram);
    Map_CallHook(ram, cpu, MAP_HOOK_ON_INIT, GAME_LOOP_ADDRESS);
    Check(cpu[SP] == STACK);

    if (flags & 2) {
        uint8_t ids[MAP_ID_COUNT];
        SetIds(ram, MAP_LOAD_BLOCK + 16, uint8_t(first ^ 1));
        for (uint32_t i = 0; i < MAP_ID_COUNT; ++i) ids[i] = Ram_Read8(ram, MAP_LOAD_BLOCK + 16 + i);
        auto shift = [&](int bit) { return (flags >> bit) & 1 ? 1u : 127u; };
        Core_Call(ram, cpu, Map_RequestChange, {ids[0], ids[1], ids[2], ids[3], ids[4], shift(2), shift(3), shift(4)});
        int frames = 0;
        while (Ram_Read16(ram, MAP_LOAD_BLOCK) != 0 && frames < FRAME_BOUND) {
            Core_Call(ram, cpu, Map_Load);
            Core_Call(ram, cpu, CdQueue_Service);
            Core_Call(ram, cpu, TransferSoundBank);
            ++frames;
        }
        CheckLoaded(ram);
        Check(cpu[SP] == STACK);
    }

    CheckRecords(ram);
    Check(OnlyRangesWritten(ram, base.ram, ALLOWED));
    return 0;
}

// Seeds: the clean loads, each map file and the database damaged where its
// lengths stand, cut short, grown past its area; a map change with a shift.
std::vector<std::vector<uint8_t>> DM_FuzzSeeds() {
    using fuzzdemo::AppendEdit;
    tools::DemoDisc content = tools::BuildDemoDiscContent();
    tools::FinishDemoDisc(content);
    auto size = [&](int a, uint32_t m) { return uint32_t(content.archives[size_t(a)].at(m).size()); };
    std::vector<std::vector<uint8_t>> seeds;
    seeds.push_back({0});
    seeds.push_back({2});
    seeds.push_back({1 | 2 | 4 | 16});
    seeds.push_back({2 | 32});
    auto edited = [&](uint8_t flags, int a, uint32_t m, uint32_t bytes, uint32_t offset, std::vector<uint8_t> put) {
        std::vector<uint8_t> s = {flags};
        AppendEdit(s, a, m, bytes, offset, put);
        seeds.push_back(s);
    };
    for (uint32_t m : {0u, 3u}) {  // the tile files
        edited(2, 5, m, size(5, m), 0, {0x08, 0xFA, 0x00, 0x00});
        edited(2, 5, m, size(5, m) / 2, 0, {});
        edited(2, 5, m, MAP_TILE_FILE_ROOM + 2048, 0, {});
    }
    for (uint32_t m : {1u, 4u}) {  // the contents files
        edited(2, 5, m, size(5, m), 0, {0x00, 0x30, 0x00, 0x00});
        edited(2, 5, m, size(5, m), 12996, {0xFF, 0xFF, 0x00, 0x00});
        edited(2, 5, m, size(5, m) - 2048, 0, {});
        edited(2, 5, m, LOAD_BUFFER_SIZE + 1, 0, {});
    }
    edited(2, 5, 2, MAP_CODE_MODULE_ROOM + 2048, 0, {});
    edited(0, 5, GAME_DATABASE_FILE, size(5, GAME_DATABASE_FILE), 0, {0xFF, 0xFF, 0x00, 0x00});
    edited(0, 5, GAME_DATABASE_FILE, size(5, GAME_DATABASE_FILE) / 2, 0, {});
    edited(2, 1, 1, MAP_TILE_MODEL_ROOM + 1, 0, {});
    edited(2, 4, MUSIC_FIRST_FILE + 1, MUSIC_BUFFER_ROOM + 2048, 0, {});
    edited(2, 4, 4, size(4, 4), 0, {0x70, 0x42, 0x41, 0x56, 0x07});
    edited(0, 5, 47, size(5, 47), 0, {0xFF, 0xFF, 0xFF, 0x7F});
    return seeds;
}

// The driver run takes fewer mutations: each input loads the start-up data
// and one or two maps.
extern "C" const long DM_FuzzRounds = 400;
