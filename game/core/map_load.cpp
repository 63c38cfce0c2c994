#include "game/core/map_load.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "console/gpu/tmd_reader.h"
#include "console/sound/sequencer.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/core_log.h"
#include "core/function_map.h"
#include "core/routine_list.h"
#include "game/core/archive.h"
#include "game/core/body_collision.h"
#include "game/core/disc_queue.h"
#include "game/core/progress.h"
#include "game/render/anim_cache.h"
#include "game/render/model_draw.h"
#include "game/render/model_packs.h"
#include "game/core/sound_system.h"
#include "game/objects/effect.h"
#include "game/objects/enemy.h"
#include "game/objects/enemy_slots.h"
#include "game/objects/enemy_spawn.h"
#include "game/objects/object_place.h"
#include "game/objects/world_object.h"
#include "game/player/player_record.h"
#include "game/player/player_spawn.h"
#include "game/player/player_stats.h"

const DatabaseSectionPlace DATABASE_SECTION_PLACES[GAME_DATABASE_SECTIONS] = {
    {"ObjectType", 0x801779F0, 7680},       // 320 types, up to the world objects
    // 21 weapons. The last three lie on the map grid's first cells: the grid
    // is zeroed before the database is read and written whole by the first
    // map before anything reads it, so the database may put them there.
    {"WeaponRecord", 0x801CB8AC, 1428},
    {"ItemRecord", 0x801DD5B8, 2048},       // items 21-84, up to the sequencer's table
    {"LevelTable", 0x80079194, 1200},       // 100 rows of 12 bytes
    {"SpellTable", 0x8019E700, 1664},       // 64 spells of 26 bytes, up to the effect pool
    {"LightDefaults", 0x8006E4E4, 3520},    // up to the view footprint table
    {"SoundEffectTable", 0x8019AA8C, 2560}, // 256 effects of 10 bytes
    {"model file 1", 0x800FD11C, 6500},     // up to the packet area
    {"model file 2", 0x80088E44, 86060},    // up to the inventory
};

namespace {

// Console addresses of the five disc callbacks, as the disc queue is given
// them.
constexpr uint32_t MAP_ON_LOADING_SCRIPT = 0x80016C6C;
constexpr uint32_t MAP_ON_LOADING_TILESET = 0x80016C80;
constexpr uint32_t MAP_ON_LOADING_DATABASE = 0x80016C94;
constexpr uint32_t MAP_ON_LOADING_TEXTURES = 0x80016CA8;
constexpr uint32_t MAP_ON_READY = 0x80016CBC;
// The disc queue's completion routine that only marks a request done.
constexpr uint32_t CD_QUEUE_MARK_DONE = 0x80017370;

constexpr uint32_t MAP_CELL_COUNT = MAP_GRID_TILES * MAP_GRID_TILES;

constexpr int16_t MUSIC_FADE_START = 60;
constexpr int16_t MUSIC_FADE_STEP = 2;

// The weapons: a longer table than its room still gives the weapons that
// fit, never none.
constexpr uint32_t WEAPON_SECTION = 1;
// The model files of the database and the pack slots they start at.
constexpr uint32_t MODEL_FILE_1_SECTION = 7;
constexpr uint32_t MODEL_FILE_2_SECTION = 8;
constexpr uint32_t MODEL_FILE_1_FIRST_SLOT = 0;
constexpr uint32_t MODEL_FILE_2_FIRST_SLOT = 40;

// The seven archives in the order the start-up registers them; the
// executable keeps their names in the same order.
constexpr uint32_t ARCHIVE_REGISTRATION_ORDER[7] = {0, 3, 4, 5, 2, 1, 6};

constexpr uint32_t MLB = MAP_LOAD_BLOCK;
// Return addresses of the hook calls: inside the calling routines.
constexpr uint32_t MAP_LOAD_ADDRESS = 0x80016CD0;
constexpr uint32_t INIT_TILE_MAP_ADDRESS = 0x8001646C;

// Map files this load did not take because they would not fit their areas.
// A load starts afresh in state 0 (or at InitTileMap / a request).
enum RefusedFile : uint32_t {
    REFUSED_TILE_FILE = 1,
    REFUSED_MODULE = 2,
    REFUSED_CONTENTS = 4,
};
uint32_t g_refused = 0;
// Bytes of the tile and contents files read into the staging buffer.
uint32_t g_tileFileSize = 0;
// The grid bytes the tile file's read runs over (its sectors past the
// staging buffer), kept from before the read until state 1 takes the file:
// a file refused there gives them back, so the map keeps the grid it had.
std::vector<uint8_t> g_gridUnderTileFile;
uint32_t g_contentsSize = 0;
// The tile-model file this load queued (its archive 1 index and bytes, 0
// when none is on its way): checked once when it is in.
uint32_t g_tileModelFile = 0;
uint32_t g_tileModelBytes = 0;

// The tile drawers walk the map's tile model by its own counts: a damaged
// file (a primitive count of 0xFFFFFFFF) would have them walk megabytes
// each cell, seconds a frame. Its counts are made safe once, against the
// file's size, as a model pack's are when it is registered; a model whose
// head does not fit is refused (no tiles are drawn).
void CheckTileModel(uint8_t* ram) {
    const uint32_t bytes = g_tileModelBytes;
    g_tileModelBytes = 0;
    if (bytes < TMD_HEAD_SIZE) return;  // nothing was read
    const uint64_t objects = Ram_Read32(ram, MAP_TILE_MODEL + TMD_OBJECT_COUNT);
    const size_t table = size_t(std::min<uint64_t>(bytes, TMD_HEAD_SIZE + TMD_OBJECT_SIZE * objects));
    const std::vector<uint8_t> before(Ram_Ptr(ram, MAP_TILE_MODEL), Ram_Ptr(ram, MAP_TILE_MODEL) + table);
    Tmd_Validate(ram, MAP_TILE_MODEL, bytes);
    if (std::memcmp(before.data(), Ram_Ptr(ram, MAP_TILE_MODEL), table) != 0)
        Core_Log("[ERROR] Map_Load: the tile-model file (archive 1 file %u) is damaged: only what lies inside its "
                 "%u bytes is drawn\n",
                 g_tileModelFile, bytes);
}

uint8_t Current(const uint8_t* ram, uint32_t i) { return Ram_Read8(ram, MAP_IDS + i); }
uint8_t Requested(const uint8_t* ram, uint32_t i) { return Ram_Read8(ram, MLB + MLB_REQUESTED + i); }
int8_t ShiftByte(const uint8_t* ram, uint32_t offset) { return int8_t(Ram_Read8(ram, MLB + offset)); }
void SetState(uint8_t* ram, uint16_t state) { Ram_Write16(ram, MLB + MLB_STATE, state); }
int16_t LoadingFlag(const uint8_t* ram) { return int16_t(Ram_Read16(ram, MLB + MLB_LOADING)); }
uint16_t State(const uint8_t* ram) { return Ram_Read16(ram, MLB + MLB_STATE); }

void CopyRamWords(uint8_t* ram, uint32_t dst, uint32_t src, uint32_t words) {
    for (uint32_t i = 0; i < words; ++i) Ram_Write32(ram, dst + 4 * i, Ram_Read32(ram, src + 4 * i));
}


// Queues a map file as a plain read with a completion callback, unless the
// file is larger than the area it is read into: then it is refused with a
// line, nothing is queued, and the machine moves on to the state the
// callback would have set. True when the file was queued; its size in
// *size.
bool QueueMapFile(uint8_t* ram, CpuState& cpu, uint32_t archive, uint32_t index, uint32_t dest, uint32_t room,
                  uint32_t callback, uint16_t nextState, const char* what, uint32_t* size = nullptr) {
    const uint32_t bytes = Core_Call(ram, cpu, Archive_FileSize, {archive, index});
    if (size) *size = bytes;
    if (bytes > room) {
        Core_Log("[ERROR] Map_Load: %s (archive %u file %u) is %u bytes, larger than its %u-byte area: not loaded\n",
                 what, archive, index, bytes, room);
        SetState(ram, nextState);
        return false;
    }
    Core_Call(ram, cpu, Archive_QueueLoad, {archive, index, dest, callback});
    SetState(ram, MAP_STATE_WAITING);
    return true;
}

void Finish(uint8_t* ram) {
    for (uint32_t i = 0; i < MAP_ID_COUNT; ++i) {
        const uint8_t r = Requested(ram, i);
        if (r != MAP_ID_KEEP) Ram_Write8(ram, MAP_IDS + i, r);
    }
    Ram_Write16(ram, MLB + MLB_LOADING, 0);
}

// Frees the animation-cache slot an owner word names.
void FreeAnimSlot(uint8_t* ram, CpuState& cpu, uint32_t ownerWordAddress) {
    const uint32_t slot = Ram_Read32(ram, ownerWordAddress);
    if (slot != 0) Core_Call(ram, cpu, AnimCacheFreeSlot, {slot});
}

// The contents file must hold its four sections: a chain that runs past
// the bytes read would hand the placement routines whatever the staging
// buffer held before.
bool ContentsChainFits(const uint8_t* ram, uint32_t fileSize) {
    uint32_t at = 0;
    for (int s = 0; s < 4; ++s) {
        if (fileSize < 4 || at > fileSize - 4) return false;
        const uint32_t len = Ram_Read32(ram, LOAD_BUFFER + at);
        if (len > fileSize - 4 - at) return false;
        at += 4 + len;
    }
    return true;
}

}  // namespace

bool Map_TakeContents(uint8_t* ram, CpuState& cpu, uint32_t fileSize) {
    if (!ContentsChainFits(ram, fileSize)) {
        Core_Log("[ERROR] Map_Load: the contents file of map %u ends inside its sections: not used\n",
                 Requested(ram, MAP_ID_MAP));
        return false;
    }
    // The enemy types are copied at their fixed size: a shorter section
    // would hand the placements' bytes (or whatever lies past the file) to
    // the types.
    const uint32_t typeBytes = Ram_Read32(ram, LOAD_BUFFER);
    if (typeBytes < MAP_ENEMY_TYPE_WORDS * 4) {
        Core_Log("[ERROR] Map_Load: the contents file of map %u has %u bytes of enemy types, fewer than their %u: "
                 "not used\n",
                 Requested(ram, MAP_ID_MAP), typeBytes, MAP_ENEMY_TYPE_WORDS * 4);
        return false;
    }
    CopyRamWords(ram, ENEMY_TYPES, LOAD_BUFFER + 4, MAP_ENEMY_TYPE_WORDS);
    // The action offsets become addresses, as RelocateEnemyTypes makes them.
    Enemy_RelocateTypes(ram);
    // The sections in order by their length words. The placements are read
    // from their section's start at their fixed counts, on into the next
    // sections as the console read them, but never past the file: a record
    // there would come from whatever the staging buffer held before.
    const uint32_t enemies = LOAD_BUFFER + 4 + Ram_Read32(ram, LOAD_BUFFER) + 4;
    const uint32_t objects = enemies + Ram_Read32(ram, enemies - 4) + 4;
    const uint32_t decorations = objects + Ram_Read32(ram, objects - 4) + 4;
    const uint32_t end = LOAD_BUFFER + fileSize;
    Enemies_SpawnPlacements(ram, cpu, enemies, end - enemies);
    Objects_PlaceRecords(ram, cpu, objects, end - objects);
    Decorations_Setup(ram, cpu, decorations, Ram_Read32(ram, decorations - 4));
    return true;
}

namespace {
void PutBackGridUnderTileFile(uint8_t* ram) {
    if (!g_gridUnderTileFile.empty())
        Ram_CopyIn(ram, MAP_GRID, g_gridUnderTileFile.data(), g_gridUnderTileFile.size());
}
}  // namespace

bool Map_TakeTileFile(uint8_t* ram, uint32_t fileSize) {
    // The grid follows the first length word; the collision table follows
    // the second, which lies where the first length says. Both are copied
    // at their fixed sizes, so both must lie inside the file: a length word
    // that points past it would copy whatever the staging buffer and the
    // RAM after it hold. The table must lie inside the staging buffer too:
    // the file's bytes past it are the grid's place, which the grid's copy
    // fills first.
    const uint64_t second = 4 + uint64_t(Ram_Read32(ram, LOAD_BUFFER)) + 4;
    if (4 + uint64_t(MAP_GRID_SIZE) > fileSize || second + COLLISION_PROGRAM_SIZE > fileSize) {
        Core_Log("[ERROR] Map_Load: the tile file of map %u ends inside its sections: not used\n",
                 Requested(ram, MAP_ID_MAP));
        PutBackGridUnderTileFile(ram);
        return false;
    }
    if (second + COLLISION_PROGRAM_SIZE > LOAD_BUFFER_SIZE) {
        Core_Log("[ERROR] Map_Load: the tile file of map %u has its collision table past the staging buffer: "
                 "not used\n",
                 Requested(ram, MAP_ID_MAP));
        PutBackGridUnderTileFile(ram);
        return false;
    }
    CopyRamWords(ram, MAP_GRID, LOAD_BUFFER + 4, MAP_GRID_SIZE / 4);
    CopyRamWords(ram, COLLISION_PROGRAM, LOAD_BUFFER + uint32_t(second), COLLISION_PROGRAM_SIZE / 4);
    return true;
}

namespace {

// State 3's build of the map's contents from the contents file in the
// staging buffer.
void BuildMapContents(uint8_t* ram, CpuState& cpu) {
    const uint8_t map = Requested(ram, MAP_ID_MAP);
    for (uint32_t i = 0; i < ENEMY_SLOT_COUNT; ++i) {
        const uint32_t e = EnemySlotAddr(i);
        FreeAnimSlot(ram, cpu, e + ENEMY_ANIM_OWNER);
        Ram_Write8(ram, e + ENEMY_KIND, ENEMY_KIND_FREE);
    }
    for (uint32_t i = 0; i < WORLD_OBJECT_COUNT; ++i) {
        const uint32_t o = WorldObjectAddr(i);
        FreeAnimSlot(ram, cpu, o + OBJECT_ANIM_OWNER);
        if (Ram_Read8(ram, o + OBJECT_CLASS) == OBJECT_CLASS_HEAP_OWNER) {
            // The game heap's free bit in the header word before the block.
            const uint32_t block = Ram_Read32(ram, o + OBJECT_HEAP_BLOCK);
            if (Ram_IsConsolePointer(block - 4)) Ram_Write32(ram, block - 4, Ram_Read32(ram, block - 4) | 1u);
            Ram_Write8(ram, o + OBJECT_CLASS, OBJECT_CLASS_NONE);
        }
        Ram_Write16(ram, o + OBJECT_TYPE_ID, OBJECT_TYPE_NONE);
    }
    if (ShiftByte(ram, MLB_SHIFT_X) != MAP_SHIFT_NONE) {
        // The world moved: every footprint count goes, the rotation bits
        // stay, and the player's own footprint is put back.
        for (uint32_t c = 0; c < MAP_CELL_COUNT; ++c) {
            const uint32_t cell = MAP_GRID + c * MAP_CELL_SIZE;
            for (uint32_t layer : {MAP_LOWER_LAYER, MAP_UPPER_LAYER}) {
                const uint32_t flags = cell + layer + LAYER_FLAGS;
                Ram_Write8(ram, flags, Ram_Read8(ram, flags) & LAYER_ROTATION_MASK);
            }
        }
        Core_Call(ram, cpu, MarkFootprint,
                  {Ram_Read32(ram, PLAYER_RECORD + PLAYER_X), Ram_Read32(ram, PLAYER_RECORD + PLAYER_X + 8),
                          uint32_t(PLAYER_BODY_RADIUS), 1});
    }
    if ((g_refused & REFUSED_CONTENTS) == 0) Map_TakeContents(ram, cpu, g_contentsSize);
    Core_Call(ram, cpu, RestoreMapState, {map});
    Map_CallHook(ram, cpu, MAP_HOOK_ON_INIT, MAP_LOAD_ADDRESS);
}

}  // namespace

void Map_CallHook(uint8_t* ram, CpuState& cpu, uint32_t hookOffset, uint32_t caller, uint32_t a0) {
    const uint32_t ra = cpu[RA];
    cpu[RA] = caller;
    Core_CallAddressWith(ram, cpu, Map_HookAddress(ram, hookOffset), {a0});
    cpu[RA] = ra;
}

void Map_OnLoadingScript(uint8_t* ram, CpuState&) {
    Core_Log("Map_Load state LoadingScript\n");
    SetState(ram, MAP_STATE_LOADING_SCRIPT);
}

void Map_OnLoadingDatabase(uint8_t* ram, CpuState&) {
    Core_Log("Map_Load state LoadingDatabase\n");
    SetState(ram, MAP_STATE_LOADING_DATABASE);
}

void Map_OnLoadingTileset(uint8_t* ram, CpuState&) {
    Core_Log("Map_Load state LoadingTileset\n");
    SetState(ram, MAP_STATE_LOADING_TILESET);
}

void Map_OnLoadingTextures(uint8_t* ram, CpuState&) {
    Core_Log("Map_Load state LoadingTextures\n");
    CheckTileModel(ram);
    SetState(ram, MAP_STATE_LOADING_TEXTURES);
}

void Map_OnReady(uint8_t* ram, CpuState&) {
    Core_Log("Map_Load callback state Ready\n");
    SetState(ram, MAP_STATE_READY);
}

void Map_ShiftWorld(uint8_t* ram, CpuState& cpu) {
    const uint32_t d[3] = {cpu[A0], cpu[A1], cpu[A2]};
    auto add3 = [&](uint32_t at) {
        for (uint32_t k = 0; k < 3; ++k) Ram_Write32(ram, at + 4 * k, AddWrap(Ram_Read32(ram, at + 4 * k), d[k]));
    };
    add3(PLAYER_RECORD + PLAYER_X);
    for (uint32_t i = 0; i < EFFECT_SLOT_COUNT; ++i) {
        const uint32_t e = EffectSlotAddr(i);
        if (Ram_Read8(ram, e + EFFECT_KIND) == EFFECT_FREE) continue;
        if ((Ram_Read8(ram, e + EFFECT_DRAW_CONTROL) & 0x0C) == 0x0C) continue;
        add3(e + EFFECT_X);
    }
    for (uint32_t i = 0; i < WORLD_OBJECT_COUNT; ++i) {
        const uint32_t o = WorldObjectAddr(i);
        if (Ram_Read16(ram, o + OBJECT_TYPE_ID) != OBJECT_TYPE_NONE) add3(o + OBJECT_X);
    }
    for (uint32_t i = 0; i < ENEMY_SLOT_COUNT; ++i) {
        const uint32_t e = EnemySlotAddr(i);
        if (Ram_Read8(ram, e + ENEMY_KIND) != ENEMY_KIND_FREE) add3(e + ENEMY_X);
    }
}

void Map_Load(uint8_t* ram, CpuState& cpu) {
    if (LoadingFlag(ram) != 1 || State(ram) >= 7) return;
    switch (State(ram)) {
        case MAP_STATE_IDLE: {
            g_refused = 0;
            uint8_t map = Requested(ram, MAP_ID_MAP);
            if (map != MAP_ID_KEEP && !Map_IsValidId(map)) {
                // A map id from a save or a request that names no map on
                // the disc: its files are not picked.
                Core_Log("[ERROR] Map_Load: map %u is not on the disc: its files are not loaded\n", map);
                Ram_Write8(ram, MLB + MLB_REQUESTED + MAP_ID_MAP, MAP_ID_KEEP);
                map = MAP_ID_KEEP;
            }
            if (map == MAP_ID_KEEP) goto loading_tileset;
            SetState(ram, MAP_STATE_WAITING);
            for (uint32_t i = 0; i < WORLD_OBJECT_COUNT; ++i)
                Ram_Write8(ram, WorldObjectAddr(i) + OBJECT_CLASS, OBJECT_CLASS_NONE);
            const uint32_t tileBytes = Core_Call(ram, cpu, Archive_FileSize, {MAP_ARCHIVE, MapTileFileIndex(map)});
            g_gridUnderTileFile.clear();
            if (tileBytes > LOAD_BUFFER_SIZE && tileBytes <= MAP_TILE_FILE_ROOM)
                g_gridUnderTileFile.assign(Ram_Ptr(ram, MAP_GRID), Ram_Ptr(ram, MAP_GRID) + (tileBytes - LOAD_BUFFER_SIZE));
            if (!QueueMapFile(ram, cpu, MAP_ARCHIVE, MapTileFileIndex(map), LOAD_BUFFER, MAP_TILE_FILE_ROOM,
                              MAP_ON_LOADING_SCRIPT, MAP_STATE_LOADING_SCRIPT, "the tile file", &g_tileFileSize))
                g_refused |= REFUSED_TILE_FILE;
            return;
        }
        case MAP_STATE_LOADING_SCRIPT: {
            const uint8_t map = Requested(ram, MAP_ID_MAP);
            if (!QueueMapFile(ram, cpu, MAP_ARCHIVE, MapModuleFileIndex(map), MAP_CODE_MODULE, MAP_CODE_MODULE_ROOM,
                              MAP_ON_LOADING_DATABASE, MAP_STATE_LOADING_DATABASE, "the map code"))
                g_refused |= REFUSED_MODULE;
            Ram_Write32(ram, MAP_HOOK_TABLE_PTR, DEFAULT_MAP_HOOK_TABLE);
            if ((g_refused & REFUSED_TILE_FILE) == 0) Map_TakeTileFile(ram, g_tileFileSize);
            g_gridUnderTileFile.clear();
            if (ShiftByte(ram, MLB_SHIFT_X) != MAP_SHIFT_NONE) {
                Ram_Write8(ram, MLB + MLB_SHIFT_APPLIED, 1);
                const int32_t x = ShiftByte(ram, MLB_SHIFT_X), z = ShiftByte(ram, MLB_SHIFT_Z),
                              h = ShiftByte(ram, MLB_SHIFT_HEIGHT);
                Core_Call(ram, cpu, Map_ShiftWorld, {uint32_t(x * 2048), uint32_t(-h * 128), uint32_t(z * 2048)});
            }
            Ram_Write8(ram, MLB + MLB_LAST_TILE_MAP, map);
            return;
        }
        case MAP_STATE_LOADING_DATABASE:
            if (!QueueMapFile(ram, cpu, MAP_ARCHIVE, MapContentsFileIndex(Requested(ram, MAP_ID_MAP)),
                              LOAD_BUFFER, LOAD_BUFFER_SIZE, MAP_ON_LOADING_TILESET, MAP_STATE_LOADING_TILESET,
                              "the contents file", &g_contentsSize))
                g_refused |= REFUSED_CONTENTS;
            // A map whose code was refused keeps the executable's table.
            if ((g_refused & REFUSED_MODULE) == 0) Ram_Write32(ram, MAP_HOOK_TABLE_PTR, MAP_CODE_MODULE);
            return;
        case MAP_STATE_LOADING_TILESET:
        loading_tileset: {
            const uint8_t texture = Requested(ram, MAP_ID_TEXTURE);
            bool waitForTexture = false;
            if (texture != MAP_ID_KEEP) {
                uint32_t bytes = 0;
                waitForTexture = QueueMapFile(ram, cpu, TEXTURE_ARCHIVE, texture, MAP_TILE_MODEL, MAP_TILE_MODEL_ROOM,
                                              MAP_ON_LOADING_TEXTURES, MAP_STATE_LOADING_TEXTURES,
                                              "the tile-model file", &bytes);
                g_tileModelFile = texture;
                g_tileModelBytes = waitForTexture ? bytes : 0;
            }
            if (Requested(ram, MAP_ID_MAP) != MAP_ID_KEEP) BuildMapContents(ram, cpu);
            if (waitForTexture) return;
            [[fallthrough]];
        }
        case MAP_STATE_LOADING_TEXTURES: {
            const uint8_t image = Requested(ram, MAP_ID_IMAGE);
            if (image != MAP_ID_KEEP)
                Core_Call(ram, cpu, Archive_QueueImageStream, {IMAGE_ARCHIVE, image, LOAD_BUFFER, CD_QUEUE_MARK_DONE});
            Ram_Write8(ram, MLB + MLB_TEXTURE_PENDING, 0);
            if (Requested(ram, MAP_ID_BANK) == MAP_ID_KEEP && Requested(ram, MAP_ID_MUSIC) == MAP_ID_KEEP) {
                Finish(ram);
                return;
            }
            SetState(ram, MAP_STATE_FADING_MUSIC);
            Ram_Write16(ram, MLB + MLB_FADE_VOLUME, uint16_t(MUSIC_FADE_START));
            Ram_Write32(ram, MUSIC_REQUESTED, 0);
            [[fallthrough]];
        }
        case MAP_STATE_FADING_MUSIC: {
            if (Ram_Read32(ram, MUSIC_PLAYING) != 0) {
                int16_t v = int16_t(Ram_Read16(ram, MLB + MLB_FADE_VOLUME) - MUSIC_FADE_STEP);
                if (v <= 0) v = 0;
                Ram_Write16(ram, MLB + MLB_FADE_VOLUME, uint16_t(v));
                const uint32_t seq = uint32_t(int32_t(int16_t(Ram_Read16(ram, MUSIC_SEQ))));
                Core_Call(ram, cpu, Seq_SetVolume, {seq, uint32_t(v), uint32_t(v)});
                if (v > 0) return;
                Core_Call(ram, cpu, DM_SsSeqStop, {seq});
                Core_Call(ram, cpu, DM_SsSeqClose, {seq});
                Ram_Write32(ram, MUSIC_PLAYING, 0);
            }
            const uint32_t mapBank = SoundBankEntryAddr(MAP_BANK_ENTRY);
            if (int16_t(Ram_Read16(ram, mapBank + SBE_VAB)) != SOUND_BANK_NONE) Ram_Write32(ram, mapBank + SBE_SLOT, 0);
            const uint8_t bank = Requested(ram, MAP_ID_BANK);
            if (bank != MAP_ID_KEEP) Core_Call(ram, cpu, LoadSoundBank, {SOUND_ARCHIVE, uint32_t(bank) + 1u, MAP_BANK_ENTRY});
            const uint8_t music = Requested(ram, MAP_ID_MUSIC);
            if (music == MAP_ID_KEEP) {
                Finish(ram);
                return;
            }
            // A score too large for the music buffer is refused: then there
            // is nothing new to start.
            if (!QueueMapFile(ram, cpu, SOUND_ARCHIVE, music % 100u + MUSIC_FIRST_FILE,
                              Ram_Read32(ram, MUSIC_BUFFER_WORD), MUSIC_BUFFER_ROOM, MAP_ON_READY, MAP_STATE_READY,
                              "the music"))
                Finish(ram);
            return;
        }
        case MAP_STATE_READY:
            if (Requested(ram, MAP_ID_MUSIC) < MAP_MUSIC_NOT_STARTED) {
                Ram_Write32(ram, MUSIC_REQUESTED, 1);
                Core_Call(ram, cpu, Music_Play);
            }
            Finish(ram);
            return;
        default:
            return;
    }
}

void Map_RequestChange(uint8_t* ram, CpuState& cpu) {
    const uint8_t arg[MAP_ID_COUNT] = {uint8_t(cpu[A0]), uint8_t(cpu[A1]), uint8_t(cpu[A2]), uint8_t(cpu[A3]),
                                       uint8_t(Core_StackArg(ram, cpu, 0))};
    int8_t shift[3] = {int8_t(Core_StackArg(ram, cpu, 1)), int8_t(Core_StackArg(ram, cpu, 2)),
                       int8_t(Core_StackArg(ram, cpu, 3))};
    const uint8_t map = arg[MAP_ID_MAP];

    // 1. Music 200: only resume the music.
    if (arg[MAP_ID_MUSIC] == MAP_MUSIC_RESUME) {
        if (Ram_Read32(ram, MUSIC_PLAYING) == 0) Core_Call(ram, cpu, Music_Play);
        return;
    }
    if (map != MAP_ID_KEEP && !Map_IsValidId(map)) {
        Core_Log("[ERROR] Map_RequestChange: map %u is not on the disc: request ignored\n", map);
        return;
    }

    // 2. The values the request would leave, and those a pending request is
    // compared with.
    uint8_t now[MAP_ID_COUNT], pending[MAP_ID_COUNT], target[MAP_ID_COUNT], test[MAP_ID_COUNT];
    for (uint32_t i = 0; i < MAP_ID_COUNT; ++i) {
        now[i] = Current(ram, i);
        pending[i] = Requested(ram, i);
    }
    if (map == MAP_ID_KEEP) {
        target[MAP_ID_MAP] = now[MAP_ID_MAP];
        test[MAP_ID_MAP] = pending[MAP_ID_MAP];
        for (uint32_t i = 1; i < MAP_ID_COUNT; ++i) {
            target[i] = arg[i] == MAP_ID_KEEP ? now[i] : arg[i];
            test[i] = arg[i] == MAP_ID_KEEP ? pending[i] : arg[i];
        }
    } else {
        target[MAP_ID_MAP] = map;
        for (uint32_t i = 1; i < MAP_ID_COUNT; ++i) target[i] = now[i];
        for (uint32_t i = 0; i < MAP_ID_COUNT; ++i) test[i] = map;
    }

    const int16_t flag = LoadingFlag(ram);
    if (flag == 0) {
        // 3. Nothing loading: a request for what is there already is done.
        bool same = true;
        for (uint32_t i = 0; i < MAP_ID_COUNT; ++i) same = same && now[i] == target[i];
        if (same) return;
    } else {
        // 4. A load is in progress: the same request again is done, and so
        // is one for what the pending load keeps and is there already.
        bool same = flag != 1 || pending[MAP_ID_MAP] == test[MAP_ID_MAP];
        for (uint32_t i = 1; i < MAP_ID_COUNT; ++i) same = same && pending[i] == test[i];
        if (same) return;
        if (pending[MAP_ID_MAP] == MAP_ID_KEEP && now[MAP_ID_MAP] == target[MAP_ID_MAP]) return;
        for (uint32_t i = 1; i < MAP_ID_COUNT; ++i)
            if (pending[i] == MAP_ID_KEEP && now[i] == arg[i]) return;

        // 5. Let the pending load end, or at least its disc read, before it
        // is replaced.
        bool runToEnd = pending[MAP_ID_MUSIC] != MAP_ID_KEEP && arg[MAP_ID_MUSIC] == MAP_ID_KEEP;
        for (uint32_t i = 0; i < MAP_ID_BANK + 1; ++i)
            runToEnd = runToEnd || (pending[i] != MAP_ID_KEEP && arg[i] == MAP_ID_KEEP);
        if (runToEnd) {
            while (LoadingFlag(ram) != 0) {
                Core_Call(ram, cpu, PumpIO);
                Map_Load(ram, cpu);
            }
        } else {
            while (State(ram) == MAP_STATE_WAITING) Core_Call(ram, cpu, PumpIO, {2});
        }
        if (Ram_Read8(ram, MLB + MLB_SHIFT_APPLIED) != 0 && map != MAP_ID_KEEP && map != pending[MAP_ID_MAP] &&
            shift[0] == MAP_SHIFT_NONE) {
            // Leaving the map the pending load entered at an offset: move
            // the world back.
            shift[0] = int8_t(-ShiftByte(ram, MLB_SHIFT_X));
            shift[1] = int8_t(-ShiftByte(ram, MLB_SHIFT_Z));
            shift[2] = int8_t(-ShiftByte(ram, MLB_SHIFT_HEIGHT));
        }
    }

    // 6. Commit.
    const uint8_t current = Current(ram, MAP_ID_MAP);
    if (current != MAP_ID_UNKNOWN && current != target[MAP_ID_MAP]) Core_Call(ram, cpu, StoreMapState, {current});
    if (Ram_Read8(ram, EVENT_FLAGS) < target[MAP_ID_MAP])
        Ram_Write8(ram, EVENT_FLAGS, target[MAP_ID_MAP]);
    Ram_Write16(ram, MLB + MLB_LOADING, 1);
    SetState(ram, MAP_STATE_IDLE);
    for (uint32_t i = 0; i < MAP_ID_COUNT; ++i) Ram_Write8(ram, MLB + MLB_REQUESTED + i, arg[i]);
    Ram_Write8(ram, MLB + MLB_SHIFT_X, uint8_t(shift[0]));
    Ram_Write8(ram, MLB + MLB_SHIFT_Z, uint8_t(shift[1]));
    Ram_Write8(ram, MLB + MLB_SHIFT_HEIGHT, uint8_t(shift[2]));
    Ram_Write8(ram, MLB + MLB_SHIFT_APPLIED, 0);
    Ram_Write8(ram, MLB + MLB_TEXTURE_PENDING, arg[MAP_ID_TEXTURE] != MAP_ID_KEEP ? 1 : 0);
}

void Map_LoadCurrentMapNow(uint8_t* ram, CpuState& cpu) {
    for (uint32_t i = 0; i < MAP_ID_COUNT; ++i) {
        Ram_Write8(ram, MLB + MLB_REQUESTED + i, Current(ram, i));
        Ram_Write8(ram, MAP_IDS + i, MAP_ID_UNKNOWN);
    }
    Ram_Write16(ram, MLB + MLB_LOADING, 1);
    SetState(ram, MAP_STATE_IDLE);
    Ram_Write8(ram, MLB + MLB_SHIFT_X, uint8_t(MAP_SHIFT_NONE));
    Ram_Write8(ram, MLB + MLB_SHIFT_Z, uint8_t(MAP_SHIFT_NONE));
    Ram_Write8(ram, MLB + MLB_SHIFT_HEIGHT, uint8_t(MAP_SHIFT_NONE));
    while (LoadingFlag(ram) != 0) {
        Core_Call(ram, cpu, PumpIO);
        Map_Load(ram, cpu);
    }
}

void InitTileMap(uint8_t* ram, CpuState& cpu) {
    Core_Log("InitTileMap\n");
    Map_LoadCurrentMapNow(ram, cpu);
    Ram_Write32(ram, TMD_SLOT_TABLE, MAP_TILE_MODEL);
    Map_CallHook(ram, cpu, MAP_HOOK_ON_INIT, INIT_TILE_MAP_ADDRESS);
}

void Map_SpreadDatabase(uint8_t* ram, CpuState& cpu, uint32_t fileSize) {
    uint32_t at = 0;
    for (uint32_t k = 0; k < GAME_DATABASE_SECTIONS; ++k) {
        const DatabaseSectionPlace& place = DATABASE_SECTION_PLACES[k];
        if (fileSize < 4 || at > fileSize - 4) {
            Core_Log("[ERROR] Game database: the file ends before section %u (%s)\n", k, place.name);
            return;
        }
        const uint32_t len = Ram_Read32(ram, MODEL_PACK_HEAP + at);
        const uint32_t data = MODEL_PACK_HEAP + at + 4;
        if (len > fileSize - 4 - at) {
            Core_Log("[ERROR] Game database: section %u (%s) of %u bytes runs past the end of the file\n", k,
                     place.name, len);
            return;
        }
        if (len > place.room && k == WEAPON_SECTION) {
            Core_Log("[ERROR] Game database: section %u (%s) is %u bytes, larger than its %u-byte area: its first %u "
                     "bytes loaded\n",
                     k, place.name, len, place.room, place.room);
            CopyRamWords(ram, place.address, data, place.room / 4);
        } else if (len > place.room) {
            Core_Log("[ERROR] Game database: section %u (%s) is %u bytes, larger than its %u-byte area: not loaded\n",
                     k, place.name, len, place.room);
        } else {
            CopyRamWords(ram, place.address, data, len / 4);
            if (k == MODEL_FILE_1_SECTION) ModelPacks_RegisterFile(ram, cpu, MODEL_FILE_1_FIRST_SLOT, place.address, len);
            if (k == MODEL_FILE_2_SECTION) ModelPacks_RegisterFile(ram, cpu, MODEL_FILE_2_FIRST_SLOT, place.address, len);
        }
        at += 4 + len;
    }
}

void LoadStartupData(uint8_t* ram, CpuState& cpu) {
    // 1. No map yet.
    Ram_Write16(ram, MLB + MLB_LOADING, 0);
    SetState(ram, MAP_STATE_IDLE);
    for (uint32_t i = 0; i < MAP_ID_COUNT; ++i) Ram_Write8(ram, MAP_IDS + i, 0);
    Ram_Write8(ram, MLB + MLB_LAST_TILE_MAP, 0);

    // 2. The seven archives.
    for (uint32_t k = 0; k < ARCHIVE_COUNT; ++k)
        Core_Call(ram, cpu, LoadFileByIndex, {ARCHIVE_REGISTRATION_ORDER[k], ARCHIVE_NAMES + ARCHIVE_NAME_ROOM * k, 1});

    // 3. The game database, unless it would run past its area.
    const uint32_t dbSize = Core_Call(ram, cpu, Archive_FileSize, {MAP_ARCHIVE, GAME_DATABASE_FILE});
    const bool dbFits = dbSize <= MODEL_PACK_HEAP_SIZE;
    if (dbFits) {
        Core_Call(ram, cpu, Archive_ReadSync, {MAP_ARCHIVE, GAME_DATABASE_FILE, MODEL_PACK_HEAP});
    } else {
        Core_Log("[ERROR] Game database (archive 5 file 48) is %u bytes, larger than its %u-byte area: not loaded\n",
                 dbSize, MODEL_PACK_HEAP_SIZE);
    }

    // 4. The start-up image stream; 5. the common sound bank.
    Core_Call(ram, cpu, Archive_QueueImageStream, {MAP_ARCHIVE, STARTUP_IMAGE_STREAM_FILE, LOAD_BUFFER, CD_QUEUE_MARK_DONE});
    Core_Call(ram, cpu, LoadSoundBank, {SOUND_ARCHIVE, 0, COMMON_BANK_ENTRY});

    // 6. The database's sections.
    if (dbFits) Map_SpreadDatabase(ram, cpu, dbSize);

    // 7. The new-game player and the options.
    Ram_Write32(ram, PLAYER_RECORD + PLAYER_WEAPON_MODEL, WEAPON_MODEL_BUFFER);
    Core_Call(ram, cpu, NewGamePlayer);
    for (uint32_t i = 0; i < PLAYER_OPTION_COUNT; ++i) Ram_Write8(ram, PLAYER_RECORD + PLAYER_OPTION_SOUND + i, 1);
    Ram_Write8(ram, PLAYER_RECORD + PLAYER_ALL_AI, 0);
}

DM_ROUTINES(DM_ROUTINE(0x800161C8, LoadStartupData), DM_ROUTINE(0x8001646C, InitTileMap),
            DM_ROUTINE(0x80016580, Map_ShiftWorld), DM_ROUTINE(0x800166F8, Map_RequestChange),
            DM_ROUTINE(0x80016C6C, Map_OnLoadingScript), DM_ROUTINE(0x80016C80, Map_OnLoadingTileset),
            DM_ROUTINE(0x80016C94, Map_OnLoadingDatabase), DM_ROUTINE(0x80016CA8, Map_OnLoadingTextures),
            DM_ROUTINE(0x80016CBC, Map_OnReady), DM_ROUTINE(0x80016CD0, Map_Load));
