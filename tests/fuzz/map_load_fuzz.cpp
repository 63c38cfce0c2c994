// The whole map load from a damaged demo disc: the start-up data
// (LoadStartupData: the seven archives, the game database spread over its
// tables, the start-up image stream, the common bank), the first map taken
// in through the loading machine (Map_Load and its disc callbacks, each file
// queued by its size against its area, the contents built), the map's init
// hook, and a map change played out frame by frame as the game loop runs it
// (the music fade, the new bank and score). Whatever the damaged members
// hold, every load ends and the current ids become the requested ones.
//
// What loading may write is worked out per input from the files as the disc
// then holds them: each file read goes to its destination with its own size
// (nothing when it is larger than its room), each staged file a chunk of it;
// the archives' offset tables are the game-heap blocks their indexes size,
// not the heap; the records loading builds have their fixed places. A byte
// written anywhere else fails the run. Inside those areas the records are
// checked against the files' bytes, as the formats lay them out: each
// archive's table against its index, each database table against its
// section, the grid and collision programs (when the map's code arrives,
// before anything marks the grid) against the tile file, and the enemy
// types, enemy slots, map objects and decorations against the contents
// file, or, for a file not used, against what they held before the load.
//
// Input: u8 flags (bit 0: the first map is map 1; bit 1: then change to the
// other map; bits 2-4: its shift x, z, height of +1 tile or 127; bit 5: the
// music option off), then
// member edits (demo_disc_fuzz_support.h), whole map files among the seeds.
// The map modules keep their own code (it is the map's program, free to
// write anywhere): an edit may only grow them. The fuzz run takes
// map_load.dict, and map_load.options keeps the seeds whole in the corpus
// and lets inputs reach the largest file a map load reads.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <iterator>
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
#include "tools/lib/database_writer.h"
#include "tools/lib/demo_maps.h"

namespace {

#define Check(ok) fuzzdemo::CheckAt((ok), "map_load_fuzz", __LINE__)

constexpr uint32_t STACK = fuzz::STACK_TOP;
// The return address of GameLoop's hook calls.
constexpr uint32_t GAME_LOOP_ADDRESS = 0x80013ACC;
// Frames of a map change: the 30 of the music fade and a few per file.
constexpr int FRAME_BOUND = 400;

// The places loading writes, as the game's memory map has them: each file
// it reads goes to one destination with room up to the next table; each
// record it builds has its fixed place and size.
constexpr uint32_t LOAD_BUFFER_AT = 0x801BA8AC;     // staging buffer of map files, image streams, bank bodies
constexpr uint32_t MAP_GRID_AT = 0x801CBD74;        // 80 x 80 cells of 10 bytes
constexpr uint32_t MAP_GRID_BYTES = 80 * 80 * 10;
constexpr uint32_t SHAPE_TABLE_AT = 0x801DBD74;     // the collision programs
constexpr uint32_t SHAPE_TABLE_BYTES = 1536 * 4;
constexpr uint32_t CODE_MODULE_AT = 0x801A1190;
constexpr uint32_t ACTION_FLAG_AT = 0x801B5198;     // the word after the module's room
constexpr uint32_t TILE_MODEL_AT = 0x80130A90;
constexpr uint32_t COMMON_HEADER_AT = 0x80167A90;   // header buffer of bank slot 6, 4096 before slot 0's
constexpr uint32_t MAP_HEADER_AT = 0x80197E28;      // header buffer of bank slot 5, up to the sound state
constexpr uint32_t SOUND_STATE_AT = 0x8019A628;
constexpr uint32_t MUSIC_AT = 0x8019B630, MUSIC_ROOM = 12288;
constexpr uint32_t DATABASE_AT = 0x8009E11C, DATABASE_ROOM = 0x5F000;
constexpr uint32_t WEAPON_MODEL_AT = 0x80079644, WEAPON_MODEL_END = 0x80088E44;
constexpr uint32_t IMAGE_CHUNK = 0x8000;  // an image stream is staged 16 sectors at a time
constexpr uint32_t BODY_CHUNK = 0x9000;   // a bank body 18 sectors at a time
constexpr uint32_t GAME_HEAP_AT = 0x801DF038;
constexpr uint32_t ARCHIVE_TABLE_AT = 0x801BA84C;   // 7 entries of 12 bytes: +0 the offset table's block
constexpr uint32_t ENEMY_SLOTS_AT = 0x8016E608, ENEMY_SLOT_BYTES = 124, ENEMY_SLOTS_N = 200;
constexpr uint32_t ENEMY_TYPES_AT = 0x801746E8, ENEMY_TYPE_BYTES = 120, ENEMY_TYPES_N = 40;
constexpr uint32_t ENEMY_DATA_AT = 0x801759A8, ENEMY_DATA_BYTES = 8192;
constexpr uint32_t ENEMY_TYPE_SECTION = ENEMY_TYPES_N * ENEMY_TYPE_BYTES + ENEMY_DATA_BYTES;  // 3248 words
constexpr uint32_t OBJECT_TYPES_AT = 0x801779F0, OBJECT_TYPE_BYTES = 24;
constexpr uint32_t OBJECTS_AT = 0x801797F0, OBJECT_BYTES = 68, OBJECTS_N = 396, OBJECTS_PLACED = 350;
constexpr uint32_t DECORATIONS_AT = 0x80197228, DECORATION_BYTES = 24, DECORATIONS_N = 128;
constexpr uint32_t ENEMY_PLACEMENT_BYTES = 16, OBJECT_PLACEMENT_BYTES = 24, DECORATION_SOURCE_BYTES = 16;
constexpr uint32_t MODEL_PACK_TABLE_AT = 0x80190254;
constexpr uint32_t SPELL_TABLE_AT = 0x8019E700;

// The game database's sections in file order: where each is copied and its
// room up to the next table.
struct Section {
    uint32_t at, room;
    bool copy;  // false for the model files, whose models are converted in place once registered
    bool cut = false;  // a section longer than its room gives the bytes that fit, not none
};
constexpr Section DATABASE_SECTIONS[] = {
    {OBJECT_TYPES_AT, OBJECTS_AT - OBJECT_TYPES_AT, true},  // ObjectType, up to the world objects
    {0x801CB8AC, 21 * 68, true, true},  // WeaponRecord: weapons 0-20, the last three on the grid's first cells
    {0x801DD5B8, 2048, true},                               // ItemRecord from item 21
    {0x80079194, WEAPON_MODEL_AT - 0x80079194, true},       // LevelTable, up to the weapon model buffer
    {SPELL_TABLE_AT, 0x8019ED80 - SPELL_TABLE_AT, true},    // SpellTable, up to the effect pool
    {0x8006E4E4, 3520, true},                               // LightDefaults
    {0x8019AA8C, 0x8019B48C - 0x8019AA8C, true},            // SoundEffectTable, up to the bank header slots
    {0x800FD11C, 6500, false},                              // model file 1, up to the packet area
    {WEAPON_MODEL_END, 0x8009DE70 - WEAPON_MODEL_END, false},  // model file 2, up to the inventory
};

// What loading writes besides its files and the records checked below: the
// console libraries' and the game's state words. Past them lie the
// executable's code and tables, the packet buffers and ordering tables
// (nothing is drawn), the scene state, the talk-file table, the game heap
// beyond its blocks: loading never writes there.
constexpr RamRange STATE[] = {
    {0x8006F754, 0x8006F7BC},  // the CD library's interrupt and read words, the ISO lookup's cached directory
    {0x8006F858, 0x8006F8B0},  // the voice manager's and the sound library's words
    {0x80070020, 0x80070048},  // the sound-memory allocator's words, the sequencer's tick words
    {0x80076404, 0x80076420},  // the game heap's cursor, growth size, end and first-use flag
    {0x80076498, 0x800788B4},  // the CD library's results, the ISO lookup's file and directory tables and sector buffer
    {0x800788B8, 0x80079180},  // the voice registers' image, voice records and masks, the sound-memory allocation table
    {0x8009DE68, 0x8009DE6C},  // the game heap's rover
    {0x8009DE70, 0x8009E118},  // the inventory, the VAB and sequence tables, the heap's first-block word
    {0x8016DA90, 0x8016DAB4},  // the sound libraries' busy flag, VAB limit and current bank
    {0x8016E5F8, 0x8016E5FC},  // the current bank's tone table
    {ENEMY_SLOTS_AT, ENEMY_SLOTS_AT + ENEMY_SLOTS_N * ENEMY_SLOT_BYTES},
    {ENEMY_TYPES_AT, ENEMY_DATA_AT + ENEMY_DATA_BYTES},
    {0x801779D4, OBJECT_TYPES_AT},  // the map load block
    {OBJECTS_AT, OBJECTS_AT + OBJECTS_N * OBJECT_BYTES},
    {0x80190250, MODEL_PACK_TABLE_AT + 576 * 4},  // the current model and the model-pack table
    {0x80194DDC, 0x80194DF8},  // the HUD's message queue (a map's init hook may show one)
    {DECORATIONS_AT, DECORATIONS_AT + DECORATIONS_N * DECORATION_BYTES},
    {SOUND_STATE_AT, 0x8019AA8C},  // the music words, the listener, the sound-bank table, the effects' voices
    {0x8019B48C, 0x8019B630},  // the bank header slots, the player record, the voice count
    {0x8019E6C0, 0x8019E700},  // the voice manager's and sequencer's words, the key-on block, the VAB states
    {0x801B519C, 0x801B8AB0},  // the event flags, the map-state heap and its offsets
    {0x801BA5A8, 0x801BA8A0},  // the disc queue's counters, requests, tail and head, the archive table
    {MAP_GRID_AT, MAP_GRID_AT + MAP_GRID_BYTES},
    {SHAPE_TABLE_AT, SHAPE_TABLE_AT + SHAPE_TABLE_BYTES},
    {0x801DD574, 0x801DD5B8},  // the collision result
    {0x801DEF5C, 0x801DF038},  // the VAB sizes and sound-memory places, the key-off masks
    {STACK - 0x4000, STACK},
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

uint32_t U32At(const std::vector<uint8_t>& f, uint64_t at) { return at + 4 <= f.size() ? Buf_Read32(f.data() + at) : 0; }
int32_t S16Of(uint16_t v) { return int16_t(v); }
bool Same(const uint8_t* ram, uint32_t at, const uint8_t* bytes, uint32_t n) {
    return std::memcmp(ram + (at & RAM_MASK), bytes, n) == 0;
}

// The areas this input's loads may write, built as they run.
struct Areas {
    std::vector<RamRange> ranges;
    void Add(uint32_t at, uint32_t bytes) {
        if (bytes) ranges.push_back({at, at + bytes});
    }
    // A file read whole into its destination: nothing when it is larger
    // than its room (it is not read then).
    void File(const fuzzdemo::DemoImage& d, int a, uint32_t m, uint32_t at, uint32_t room) {
        const uint32_t size = fuzzdemo::SizeOnDisc(d, a, m);
        if (size <= room) Add(at, size);
    }
    // A file staged a chunk at a time.
    void Staged(const fuzzdemo::DemoImage& d, int a, uint32_t m, uint32_t chunk) {
        Add(LOAD_BUFFER_AT, std::min(fuzzdemo::SizeOnDisc(d, a, m), chunk));
    }
};

// The archives' offset tables: one game-heap block each, laid end to end
// from the heap's start in registration order, each a header word and the
// index's n + 1 offsets rounded up to a word, then the chain's end word.
uint32_t ArchiveTablesEnd(const fuzzdemo::DemoImage& d) {
    uint32_t at = GAME_HEAP_AT + 4;
    for (int a = 0; a < tools::DEMO_ARCHIVE_COUNT; ++a)
        at += 4 + ((uint32_t(fuzzdemo::IndexOnDisc(d, a).size()) * 2 + 3) & ~3u);
    return at;
}

// Each archive's table holds the index its first sector gives.
void CheckArchiveTables(const fuzzdemo::DemoImage& d, const uint8_t* ram) {
    const uint32_t end = ArchiveTablesEnd(d);
    for (int a = 0; a < tools::DEMO_ARCHIVE_COUNT; ++a) {
        const std::vector<uint16_t> index = fuzzdemo::IndexOnDisc(d, a);
        const uint32_t table = Ram_Read32(ram, ARCHIVE_TABLE_AT + 12 * uint32_t(a));
        Check(table >= GAME_HEAP_AT + 4 && table + 2 * index.size() <= end);
        for (size_t i = 0; i < index.size(); ++i) Check(Ram_Read16(ram, table + 2 * uint32_t(i)) == index[i]);
    }
}

// The database's sections as its length words lay them out: each inside the
// file is copied to its table when it fits the table's room (the weapons'
// as much as fits), one that runs past the file ends the walk.
template <typename Fn>
void WalkDatabase(const std::vector<uint8_t>& db, Fn fn) {
    uint64_t at = 0;
    for (const Section& s : DATABASE_SECTIONS) {
        if (at + 4 > db.size()) return;
        const uint32_t len = U32At(db, at);
        if (at + 4 + len > db.size()) return;
        if (len <= s.room) fn(s, db.data() + at + 4, len & ~3u);
        else if (s.cut) fn(s, db.data() + at + 4, s.room);
        at += 4 + uint64_t(len);
    }
}

// The start-up data's files: the archives' tables, the database and its
// sections, the start-up image stream, the common bank, the new game's
// weapon model.
void AddStartupAreas(const fuzzdemo::DemoImage& d, const uint8_t* ram, Areas& areas, std::vector<uint8_t>& db) {
    areas.Add(GAME_HEAP_AT, ArchiveTablesEnd(d) - GAME_HEAP_AT);
    areas.File(d, 5, GAME_DATABASE_FILE, DATABASE_AT, DATABASE_ROOM);
    db.clear();
    if (fuzzdemo::SizeOnDisc(d, 5, GAME_DATABASE_FILE) <= DATABASE_ROOM &&
        fuzzdemo::MemberOnDisc(d, 5, GAME_DATABASE_FILE, db))
        WalkDatabase(db, [&](const Section& s, const uint8_t*, uint32_t bytes) { areas.Add(s.at, bytes); });
    areas.Staged(d, 5, STARTUP_IMAGE_STREAM_FILE, IMAGE_CHUNK);
    areas.File(d, 4, 0, COMMON_HEADER_AT, 4096);
    areas.Staged(d, 4, 1, BODY_CHUNK);
    const uint8_t weapon = Ram_Read8(ram, 0x8019B55F);
    if (weapon != 255) areas.File(d, 5, 49 + weapon, WEAPON_MODEL_AT, WEAPON_MODEL_END - WEAPON_MODEL_AT);
}

// Every table the database fills holds its section's bytes, or what it held
// before when its section was not copied; the new game then unlearns every
// spell (byte +0 of the 64 records of 26 bytes).
void CheckDatabaseTables(const uint8_t* ram, const std::vector<uint8_t>& base, const std::vector<uint8_t>& db) {
    std::vector<uint8_t> expect[std::size(DATABASE_SECTIONS)];
    for (size_t k = 0; k < std::size(DATABASE_SECTIONS); ++k) {
        const Section& s = DATABASE_SECTIONS[k];
        expect[k].assign(base.begin() + (s.at & RAM_MASK), base.begin() + (s.at & RAM_MASK) + s.room);
    }
    size_t k = 0;
    WalkDatabase(db, [&](const Section& s, const uint8_t* data, uint32_t bytes) {
        k = size_t(&s - DATABASE_SECTIONS);
        std::memcpy(expect[k].data(), data, bytes);
    });
    for (k = 0; k < std::size(DATABASE_SECTIONS); ++k) {
        const Section& s = DATABASE_SECTIONS[k];
        if (s.at == SPELL_TABLE_AT)
            for (uint32_t n = 0; n < 64; ++n) expect[k][26 * n] = 0;
        if (s.copy) Check(Same(ram, s.at, expect[k].data(), s.room));
    }
}

// A map's files: its tile file, code and contents, its tile models and
// image stream, its bank and music.
void AddMapAreas(const fuzzdemo::DemoImage& d, uint8_t map, Areas& areas) {
    const tools::DemoMapIds& ids = tools::DEMO_MAP_IDS[map];
    areas.File(d, 5, 3u * map, LOAD_BUFFER_AT, SHAPE_TABLE_AT - LOAD_BUFFER_AT);
    areas.File(d, 5, 3u * map + 2, CODE_MODULE_AT, ACTION_FLAG_AT - CODE_MODULE_AT);
    areas.File(d, 5, 3u * map + 1, LOAD_BUFFER_AT, MAP_GRID_AT - LOAD_BUFFER_AT);
    areas.File(d, 1, ids.texture, TILE_MODEL_AT, COMMON_HEADER_AT - TILE_MODEL_AT);
    areas.Staged(d, 2, ids.image, IMAGE_CHUNK);
    const uint32_t bank = ids.bank + 1u;
    areas.File(d, 4, 2 * bank, MAP_HEADER_AT, SOUND_STATE_AT - MAP_HEADER_AT);
    areas.Staged(d, 4, 2 * bank + 1, BODY_CHUNK);
    areas.File(d, 4, ids.music % 100u + 320, MUSIC_AT, MUSIC_ROOM);
}

// The grid and the collision programs at the moment the map's code arrives
// (state 1 took the tile file in; nothing has marked the grid since): the
// tile file's two sections, [u32 length][the grid], [u32 length][the
// programs], when the file fits the staging buffer's room up to the
// programs, holds both, and its programs lie inside the staging buffer (the
// file's bytes past it are the grid's place, which the grid's copy fills
// first); else what they were before the load, though the file's read ran
// over the grid.
struct TileCheck {
    const fuzzdemo::DemoImage* disc = nullptr;
    std::vector<uint8_t> before;  // the grid and the programs before the load
    int seen = 0;                 // the checks made, one per map whose code came in
};
TileCheck g_tile;

void SnapshotTiles(const uint8_t* ram) {
    g_tile.before.assign(ram + (MAP_GRID_AT & RAM_MASK), ram + (SHAPE_TABLE_AT & RAM_MASK) + SHAPE_TABLE_BYTES);
}

// A map whose code fits its area had its grid checked when the code came
// in.
void CheckTilesSeen(const fuzzdemo::DemoImage& d, uint8_t map, int seenBefore) {
    const bool codeRead = fuzzdemo::SizeOnDisc(d, 5, 3u * map + 2) <= ACTION_FLAG_AT - CODE_MODULE_AT;
    Check(g_tile.seen == seenBefore + (codeRead ? 1 : 0));
}

void OnMapCodeIn(uint8_t* ram, CpuState& cpu) {
    ++g_tile.seen;
    const uint8_t map = Ram_Read8(ram, MAP_LOAD_BLOCK + 16);
    std::vector<uint8_t> file;
    const uint32_t size = fuzzdemo::SizeOnDisc(*g_tile.disc, 5, 3u * map);
    const uint8_t* grid = g_tile.before.data();
    const uint8_t* shapes = g_tile.before.data() + (SHAPE_TABLE_AT - MAP_GRID_AT);
    if (size <= SHAPE_TABLE_AT - LOAD_BUFFER_AT && fuzzdemo::MemberOnDisc(*g_tile.disc, 5, 3u * map, file)) {
        const uint64_t second = 4 + uint64_t(U32At(file, 0)) + 4;
        if (4 + MAP_GRID_BYTES <= file.size() && second + SHAPE_TABLE_BYTES <= file.size() &&
            second + SHAPE_TABLE_BYTES <= MAP_GRID_AT - LOAD_BUFFER_AT) {
            grid = file.data() + 4;
            shapes = file.data() + second;
        }
    }
    Check(Same(ram, MAP_GRID_AT, grid, MAP_GRID_BYTES));
    Check(Same(ram, SHAPE_TABLE_AT, shapes, SHAPE_TABLE_BYTES));
    Map_OnLoadingDatabase(ram, cpu);
}

// The contents file's records as the load built them. The file is four
// sections [u32 byte length][data]: the enemy types (40 records of 120
// bytes, then the 8192 bytes of type data), 200 enemy placements of 16
// bytes, 350 object placements of 24 bytes, 128 decoration records of 16
// bytes. It is used when it fits the staging buffer, its four sections lie
// inside it and the first holds the types; otherwise the tables keep what
// they had (the slots freed). The placements are read at their fixed counts
// from their section's start, on into the sections after it, a record past
// the file's end none; a decoration record past its own section is none.
struct Before {
    std::vector<uint8_t> types, decorations;
    void Take(const uint8_t* ram) {
        types.assign(ram + (ENEMY_TYPES_AT & RAM_MASK), ram + (ENEMY_TYPES_AT & RAM_MASK) + ENEMY_TYPE_SECTION);
        decorations.assign(ram + (DECORATIONS_AT & RAM_MASK),
                           ram + (DECORATIONS_AT & RAM_MASK) + DECORATIONS_N * DECORATION_BYTES);
    }
};

void CheckEnemies(const uint8_t* ram, const uint8_t* placements, uint64_t bytes) {
    // A type is loaded when it and every type before it are not the list's
    // end (byte +0 of 255).
    uint32_t loaded = 0;
    while (loaded < ENEMY_TYPES_N && Ram_Read8(ram, ENEMY_TYPES_AT + ENEMY_TYPE_BYTES * loaded) != 255) ++loaded;
    for (uint32_t n = 0; n < ENEMY_SLOTS_N; ++n) {
        const uint8_t* p = placements + ENEMY_PLACEMENT_BYTES * n;
        const uint32_t s = ENEMY_SLOTS_AT + ENEMY_SLOT_BYTES * n;
        if (ENEMY_PLACEMENT_BYTES * (n + 1) > bytes || p[0] == 255 || p[1] >= loaded) {
            Check(Ram_Read8(ram, s + 0) == 255 && Ram_Read8(ram, s + 9) == 0);
            continue;
        }
        const uint32_t t = ENEMY_TYPES_AT + ENEMY_TYPE_BYTES * p[1];
        const uint32_t flags = Ram_Read32(ram, t + 52);
        const bool child = (flags & 0x10) != 0;
        // An attached child placed with a kind other than 3 becomes kind 4
        // with no height offset; a kind-3 one's -1 offsets take the type's.
        uint8_t kind = p[0];
        uint16_t joint = Buf_Read16(p + 12), height = Buf_Read16(p + 14);
        if (child && kind != 3) kind = 4, height = 0;
        if (child && kind == 3 && joint == 0xFFFF) joint = Ram_Read16(ram, t + 26);
        if (child && kind == 3 && height == 0xFFFF) height = Ram_Read16(ram, t + 28);
        Check(Ram_Read8(ram, s + 0) == kind);
        Check(Ram_Read8(ram, s + 1) == Ram_Read8(ram, t + 0));
        Check(Ram_Read8(ram, s + 2) == p[1] && Ram_Read8(ram, s + 4) == 0 && Ram_Read8(ram, s + 5) == p[2]);
        Check(Ram_Read8(ram, s + 6) == p[7] && Ram_Read8(ram, s + 7) == p[3] && Ram_Read8(ram, s + 8) == p[4]);
        Check(Ram_Read8(ram, s + 9) == 0 && Ram_Read8(ram, s + 10) == p[5] && Ram_Read8(ram, s + 11) == p[6]);
        Check(Ram_Read8(ram, s + 14) == 0 && Ram_Read8(ram, s + 15) == 255 && Ram_Read32(ram, s + 96) == 0);
        Check(Ram_Read8(ram, s + 21) == Ram_Read8(ram, t + 9));
        Check(Ram_Read16(ram, s + 26) == Ram_Read16(ram, t + 26) && Ram_Read16(ram, s + 28) == Ram_Read16(ram, t + 18) &&
              Ram_Read16(ram, s + 30) == Ram_Read16(ram, t + 20));
        Check(Ram_Read16(ram, s + 32) == Buf_Read16(p + 8) && Ram_Read16(ram, s + 34) == Buf_Read16(p + 10));
        Check(Ram_Read16(ram, s + 36) == joint && Ram_Read16(ram, s + 38) == height);
        Check(Ram_Read32(ram, s + 40) == flags);
        for (uint32_t k = 0; k < 3; ++k) Check(Ram_Read16(ram, s + 72 + 2 * k) == Ram_Read16(ram, t + 50));
        // At home: the cell's corner plus the offsets.
        Check(Ram_Read32(ram, s + 44) == uint32_t(p[4] * 2048 + S16Of(Buf_Read16(p + 12))));
        Check(Ram_Read32(ram, s + 52) == uint32_t(p[3] * 2048 + S16Of(Buf_Read16(p + 10))));
    }
}

void CheckObjects(const uint8_t* ram, const uint8_t* placements, uint64_t bytes, uint32_t typeCount) {
    for (uint32_t i = 0; i < OBJECTS_N; ++i) {
        const uint32_t o = OBJECTS_AT + OBJECT_BYTES * i;
        if (i >= OBJECTS_PLACED) {
            Check(Ram_Read16(ram, o + 6) == 255);
            continue;
        }
        const uint8_t* p = placements + OBJECT_PLACEMENT_BYTES * i;
        const bool inside = OBJECT_PLACEMENT_BYTES * (i + 1) <= bytes;
        const uint16_t type = !inside || Buf_Read16(p + 4) == 0xFFFF ? 255 : Buf_Read16(p + 4);
        Check(Ram_Read16(ram, o + 6) == type);
        if (type == 255) continue;
        Check(Same(ram, o + 56, p + 16, 8));
        // The type's members, for a type inside the table the database
        // filled.
        if (type >= typeCount) continue;
        const uint32_t t = OBJECT_TYPES_AT + OBJECT_TYPE_BYTES * type;
        // The heading is the angle negated; kinds 13 and 64 (but coins, item
        // category 32) take it from parameter 3 in steps of 64 when that is
        // not 255.
        const uint8_t kind = Ram_Read8(ram, t + 0);
        const bool turned = (kind == 13 || (kind == 64 && Ram_Read8(ram, t + 1) != 32)) && p[19] != 255;
        Check(Ram_Read16(ram, o + 38) == (turned ? p[19] * 64u : (0u - Buf_Read16(p + 6)) & 0xFFF));
        Check(Ram_Read8(ram, o + 3) == Ram_Read8(ram, t + 3));
        Check(Ram_Read16(ram, o + 12) == Ram_Read16(ram, t + 8) && Ram_Read16(ram, o + 14) == Ram_Read16(ram, t + 10));
        // The cell's corner plus the offsets; an area trigger (kind 224)
        // stands on the corner itself.
        const bool corner = kind == 224;
        Check(Ram_Read32(ram, o + 20) == uint32_t(p[2] * 2048 + (corner ? 0 : S16Of(Buf_Read16(p + 10)))));
        Check(Ram_Read32(ram, o + 28) == uint32_t(p[1] * 2048 + (corner ? 0 : S16Of(Buf_Read16(p + 8)))));
    }
}

void CheckDecorations(const uint8_t* ram, const uint8_t* records, uint32_t bytes) {
    for (uint32_t i = 0; i < DECORATIONS_N; ++i) {
        const uint32_t m = DECORATIONS_AT + DECORATION_BYTES * i;
        // A record past the end of its section is none.
        const uint8_t* r = records + DECORATION_SOURCE_BYTES * i;
        const uint16_t id = DECORATION_SOURCE_BYTES * (i + 1) <= bytes ? Buf_Read16(r) : 0xFFFF;
        Check(Ram_Read16(ram, m) == id);
        if (id == 0xFFFF) continue;
        Check(Ram_Read8(ram, m + 2) == r[4] && Ram_Read8(ram, m + 3) == r[2] && Ram_Read8(ram, m + 4) == r[3]);
        Check(r[2] == 0 ? Ram_Read8(ram, m + 5) == 0 : Ram_Read8(ram, m + 5) < r[2]);
        Check(Ram_Read32(ram, m + 8) == uint32_t(r[6] * 2048 + S16Of(Buf_Read16(r + 12))));
        Check(Ram_Read32(ram, m + 16) == uint32_t(r[5] * 2048 + S16Of(Buf_Read16(r + 10))));
    }
}

void CheckContents(const fuzzdemo::DemoImage& d, const uint8_t* ram, uint8_t map, const Before& before,
                   uint32_t objectTypeCount) {
    std::vector<uint8_t> f;
    const uint32_t size = fuzzdemo::SizeOnDisc(d, 5, 3u * map + 1);
    if (size > MAP_GRID_AT - LOAD_BUFFER_AT || !fuzzdemo::MemberOnDisc(d, 5, 3u * map + 1, f)) f.clear();
    uint64_t data[4] = {}, len[4] = {};
    bool used = !f.empty();
    uint64_t at = 0;
    for (int k = 0; k < 4 && used; ++k) {
        len[k] = U32At(f, at);
        data[k] = at + 4;
        used = at + 4 <= f.size() && data[k] + len[k] <= f.size();
        at = data[k] + len[k];
    }
    used = used && len[0] >= ENEMY_TYPE_SECTION;
    if (!used) {
        Check(Same(ram, ENEMY_TYPES_AT, before.types.data(), ENEMY_TYPE_SECTION));
        Check(Same(ram, DECORATIONS_AT, before.decorations.data(), DECORATIONS_N * DECORATION_BYTES));
        for (uint32_t n = 0; n < ENEMY_SLOTS_N; ++n) Check(Ram_Read8(ram, ENEMY_SLOTS_AT + ENEMY_SLOT_BYTES * n) == 255);
        for (uint32_t i = 0; i < OBJECTS_N; ++i) Check(Ram_Read16(ram, OBJECTS_AT + OBJECT_BYTES * i + 6) == 255);
        return;
    }
    // The types as the file has them, each listed type's sixteen action
    // words (+56) made addresses in the type data: an offset inside it
    // becomes its address, any other value 0. The list ends at the first
    // type whose byte +0 is 255.
    std::vector<uint8_t> types(f.begin() + long(data[0]), f.begin() + long(data[0] + ENEMY_TYPE_SECTION));
    for (uint32_t n = 0; n < ENEMY_TYPES_N && types[ENEMY_TYPE_BYTES * n] != 255; ++n)
        for (uint32_t k = 0; k < 16; ++k) {
            uint8_t* w = types.data() + ENEMY_TYPE_BYTES * n + 56 + 4 * k;
            const uint32_t v = Buf_Read32(w);
            const uint32_t a = v < ENEMY_DATA_BYTES ? ENEMY_DATA_AT + v : 0;
            for (int b = 0; b < 4; ++b) w[b] = uint8_t(a >> (8 * b));
        }
    Check(Same(ram, ENEMY_TYPES_AT, types.data(), ENEMY_TYPE_SECTION));
    CheckEnemies(ram, f.data() + data[1], f.size() - data[1]);
    CheckObjects(ram, f.data() + data[2], f.size() - data[2], objectTypeCount);
    CheckDecorations(ram, f.data() + data[3], uint32_t(len[3]));
}

// The number of object types the database's first section brought.
uint32_t ObjectTypeCount(const std::vector<uint8_t>& db) {
    uint32_t count = 0;
    bool first = true;
    WalkDatabase(db, [&](const Section& s, const uint8_t*, uint32_t bytes) {
        if (first && s.at == OBJECT_TYPES_AT) count = bytes / OBJECT_TYPE_BYTES;
        first = false;
    });
    return count;
}

// Registered packs lie in the model files' areas or the model-pack heap.
void CheckPacks(const uint8_t* ram) {
    for (uint32_t s = 0; s < MODEL_PACK_SLOTS; ++s) {
        const uint32_t pack = Ram_Read32(ram, ModelPackEntry(s));
        if (pack == 0) continue;
        const bool file1 = pack >= 0x800FD11C && pack < 0x800FD11C + 6500;
        const bool file2 = pack >= WEAPON_MODEL_END && pack < 0x8009DE70;
        const bool weapon = pack >= WEAPON_MODEL_AT && pack < WEAPON_MODEL_END;
        const bool heap = pack >= DATABASE_AT && pack < DATABASE_AT + DATABASE_ROOM;
        Check(file1 || file2 || weapon || heap);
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
    // The map's code arrives just after state 1 took the tile file in: the
    // grid and the programs are checked there.
    g_tile.disc = &d;
    g_tile.seen = 0;
    Core_MapFunction(0x80016C94, OnMapCodeIn);

    fuzz::Reader in{data, size};
    const uint8_t flags = in.U8();
    fuzzdemo::ApplyEdits(d, in, 6, [&](int a, uint32_t member, uint32_t bytes) -> int64_t {
        if (!IsModule(a, member)) return 0;
        const uint32_t code = fuzzdemo::MemberSize(d, a, member);
        return bytes >= code ? int64_t(code) : -1;
    });
    const uint8_t first = flags & 1;
    Areas areas;
    areas.ranges.assign(std::begin(STATE), std::end(STATE));
    std::vector<uint8_t> db;

    Core_Call(ram, cpu, LoadStartupData);
    AddStartupAreas(d, ram, areas, db);
    CheckArchiveTables(d, ram);
    CheckDatabaseTables(ram, base.ram, db);
    const uint32_t objectTypes = ObjectTypeCount(db);
    Core_Call(ram, cpu, NewGameReset);
    SetIds(ram, MAP_IDS, first);
    // Bit 5: the music option off.
    if (flags & 32) Ram_Write8(ram, PLAYER_RECORD + PLAYER_OPTION_MUSIC, 0);
    Before before;
    before.Take(ram);
    SnapshotTiles(ram);
    Map_LoadCurrentMapNow(ram, cpu);
    CheckLoaded(ram);
    CheckTilesSeen(d, first, 0);
    AddMapAreas(d, first, areas);
    CheckContents(d, ram, first, before, objectTypes);
    Map_CallHook(ram, cpu, MAP_HOOK_ON_INIT, GAME_LOOP_ADDRESS);
    Check(cpu[SP] == STACK);

    if (flags & 2) {
        const uint8_t other = uint8_t(first ^ 1);
        uint8_t ids[MAP_ID_COUNT];
        SetIds(ram, MAP_LOAD_BLOCK + 16, other);
        for (uint32_t i = 0; i < MAP_ID_COUNT; ++i) ids[i] = Ram_Read8(ram, MAP_LOAD_BLOCK + 16 + i);
        auto shift = [&](int bit) { return (flags >> bit) & 1 ? 1u : 127u; };
        before.Take(ram);
        SnapshotTiles(ram);
        const int seen = g_tile.seen;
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
        CheckTilesSeen(d, other, seen);
        AddMapAreas(d, other, areas);
        CheckContents(d, ram, other, before, objectTypes);
    }

    CheckPacks(ram);
    Check(OnlyRangesWritten(ram, base.ram, InAddressOrder(areas.ranges)));
    return 0;
}

// Seeds: the clean loads, each map file and the database damaged where its
// lengths stand, cut short, grown past its area; a map change with a shift;
// and each map's tile and contents files, its tile models and the database
// carried whole, as they are, for the fuzzer to change field by field.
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
    // The database with a weapon table past the room up to the grid, and
    // past its whole room (the weapons that fit are taken).
    for (uint32_t weapons : {20u, 22u}) {
        tools::GameDatabaseSections sections = content.database;
        sections.weapons.resize(weapons * tools::WEAPON_RECORD_SIZE, 0x5A);
        const std::vector<uint8_t> db = tools::BuildGameDatabase(sections);
        edited(0, 5, GAME_DATABASE_FILE, uint32_t(db.size()), 0, db);
    }
    edited(2, 1, 1, MAP_TILE_MODEL_ROOM + 1, 0, {});
    edited(2, 4, MUSIC_FIRST_FILE + 1, MUSIC_BUFFER_ROOM + 2048, 0, {});
    edited(2, 4, 4, size(4, 4), 0, {0x70, 0x42, 0x41, 0x56, 0x07});
    edited(0, 5, 47, size(5, 47), 0, {0xFF, 0xFF, 0xFF, 0x7F});
    // Files whose records would come from past their bytes: a contents file
    // of its types alone (the placements lie past its end, over what the
    // tile file left in the staging buffer); map 1's tile file grown past
    // the staging buffer, its read run over map 0's grid, then refused for
    // a first length past its end, or for a collision table past the
    // staging buffer (where the grid's copy has written).
    edited(2, 5, 1, ENEMY_TYPE_SECTION + 16, 12996, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    edited(2, 5, 3, 82 * 1024, 0, {0xFF, 0xFF, 0xFF, 0x7F});
    edited(2, 5, 3, 80 * 1024, 0, {0x70, 0x11, 0x01, 0x00});
    auto whole = [&](int a, uint32_t m) { edited(2, a, m, size(a, m), 0, content.archives[size_t(a)].at(m)); };
    for (int map = 0; map < tools::DEMO_MAP_COUNT; ++map) {
        whole(5, MapTileFileIndex(uint32_t(map)));
        whole(5, MapContentsFileIndex(uint32_t(map)));
        whole(1, tools::DEMO_MAP_IDS[map].texture);
    }
    whole(5, GAME_DATABASE_FILE);
    return seeds;
}

// The driver run takes fewer mutations: each input loads the start-up data
// and one or two maps.
extern "C" const long DM_FuzzRounds = 400;
