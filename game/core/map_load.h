// Map loading: the control block naming the current and the requested map,
// the per-frame loading state machine and its disc callbacks, map-change
// requests, the synchronous first load, the world shift, and the start-up
// data (archives, game database) the loader spreads over the game's tables.
#pragma once
#include <cstdint>

#include "core/console_ram.h"
#include "core/cpu_state.h"
#include "game/core/game_globals.h"
#include "game/core/game_heap.h"
#include "game/core/map_grid.h"

// MapLoadBlock (MAP_LOAD_BLOCK, game_globals.h): 7 words. The current ids
// are at MAP_IDS (+4), the hook table pointer at MAP_HOOK_TABLE_PTR (+12).
constexpr uint32_t MAP_LOAD_BLOCK_WORDS = 7;
constexpr uint32_t MLB_LOADING = 0;          // s16: 1 while a map change is in progress
constexpr uint32_t MLB_STATE = 2;            // s16: MapLoadState
constexpr uint32_t MLB_LAST_TILE_MAP = 9;    // byte: map whose tile file was last taken in
constexpr uint32_t MLB_REQUESTED = 16;       // 5 bytes: map, texture, image, bank, music (255 = keep)
constexpr uint32_t MLB_SHIFT_APPLIED = 21;   // byte: the load in progress moved the world
constexpr uint32_t MLB_TEXTURE_PENDING = 22; // byte: the request names a texture, until state 4
constexpr uint32_t MLB_SHIFT_X = 23;         // s8 tiles; 127 = no shift
constexpr uint32_t MLB_SHIFT_Z = 24;         // s8 tiles
constexpr uint32_t MLB_SHIFT_HEIGHT = 25;    // s8 units of 128, applied negated
constexpr uint32_t MLB_FADE_VOLUME = 26;     // s16: music fade volume, 60 down to 0

// Index of an id within the current and requested five.
enum MapIdIndex : uint32_t { MAP_ID_MAP = 0, MAP_ID_TEXTURE = 1, MAP_ID_IMAGE = 2, MAP_ID_BANK = 3, MAP_ID_MUSIC = 4 };

enum MapLoadState : uint16_t {
    MAP_STATE_IDLE = 0,
    MAP_STATE_LOADING_SCRIPT = 1,
    MAP_STATE_LOADING_DATABASE = 2,
    MAP_STATE_LOADING_TILESET = 3,
    MAP_STATE_LOADING_TEXTURES = 4,
    MAP_STATE_FADING_MUSIC = 5,
    MAP_STATE_READY = 6,
    MAP_STATE_WAITING = 240,
};

constexpr uint8_t MAP_ID_KEEP = 255;       // a requested id that keeps the current one
constexpr uint8_t MAP_ID_UNKNOWN = 99;     // no map taken in yet: forces a reload
constexpr uint8_t MAP_MUSIC_RESUME = 200;  // a request that only resumes the music
constexpr uint8_t MAP_MUSIC_NOT_STARTED = 100;  // music ids from here on are loaded, not started
constexpr int8_t MAP_SHIFT_NONE = 127;

// Map files are 3m, 3m + 1 and 3m + 2 of archive 5 for the MAP_COUNT maps.
constexpr uint32_t MAP_ARCHIVE = 5;
constexpr uint32_t TEXTURE_ARCHIVE = 1;
constexpr uint32_t IMAGE_ARCHIVE = 2;
constexpr uint32_t SOUND_ARCHIVE = 4;
constexpr uint32_t MUSIC_FIRST_FILE = 320;  // archive 4 index of music 0
inline uint32_t MapTileFileIndex(uint32_t map) { return 3 * map; }
inline uint32_t MapContentsFileIndex(uint32_t map) { return 3 * map + 1; }
inline uint32_t MapModuleFileIndex(uint32_t map) { return 3 * map + 2; }

// MapHookTable: console code addresses the game calls through the
// dispatcher (byte offsets).
constexpr uint32_t MAP_HOOK_ON_ACTION_BUTTON = 0;
constexpr uint32_t MAP_HOOK_ON_FRAME = 4;
constexpr uint32_t MAP_HOOK_ON_USE_ITEM = 8;
constexpr uint32_t MAP_HOOK_ON_AREA_EVENT = 12;
constexpr uint32_t MAP_HOOK_ON_TALK_COMMAND = 16;
constexpr uint32_t MAP_HOOK_ON_INIT = 20;
constexpr uint32_t MAP_HOOK_ON_ITEM_ADDED = 24;
constexpr uint32_t MAP_HOOK_ON_OBJECT_PLACED = 32;
constexpr uint32_t MAP_HOOK_ON_OBJECT_UPDATE = 36;
constexpr uint32_t MAP_HOOK_ON_ENEMY_MOVE_TARGET = 64;
constexpr uint32_t MAP_HOOK_ON_ENEMY_ACTION = 68;
constexpr uint32_t MAP_HOOK_ON_ENEMY_DAMAGED = 72;
constexpr uint32_t MAP_HOOK_ON_ENEMY_DEATH = 76;
constexpr uint32_t MAP_HOOK_TABLE_WORDS = 20;
// The executable's own table, in force while a map's code is on its way.
constexpr uint32_t DEFAULT_MAP_HOOK_TABLE = 0x80067A28;

// Fixed places of the loaded map files and their room. The tile and
// contents files come through LOAD_BUFFER (its room LOAD_BUFFER_SIZE, up to
// the live map grid).
constexpr uint32_t MAP_CODE_MODULE = 0x801A1190;
constexpr uint32_t MAP_CODE_MODULE_ROOM = 0x801B5198 - MAP_CODE_MODULE;  // up to the progress block
// The tile file's last sector may run into the grid it is about to replace;
// it must end before the collision table.
constexpr uint32_t MAP_TILE_FILE_ROOM = COLLISION_PROGRAM - LOAD_BUFFER;
constexpr uint32_t MAP_TILE_MODEL = 0x80130A90;  // the texture id's tile-model file
constexpr uint32_t MAP_TILE_MODEL_ROOM = 0x80167A90 - MAP_TILE_MODEL;  // up to the common bank's header buffer
constexpr uint32_t MAP_ENEMY_TYPE_WORDS = 3248;  // 40 EnemyType records, then EnemyTypeData

// The game database: read whole at start-up into the model-pack heap's
// arena (MODEL_PACK_HEAP), then its sections are copied out.
constexpr uint32_t GAME_DATABASE_FILE = 48;
constexpr uint32_t STARTUP_IMAGE_STREAM_FILE = 47;
constexpr uint32_t GAME_DATABASE_SECTIONS = 9;
struct DatabaseSectionPlace {
    const char* name;
    uint32_t address;
    uint32_t room;  // bytes up to the next table in RAM
};
// In file order: ObjectType, WeaponRecord, ItemRecord (from item 21),
// LevelTable, SpellTable, LightDefaults, SoundEffectTable, model file 1
// (packs from slot 0), model file 2 (packs from slot 40).
extern const DatabaseSectionPlace DATABASE_SECTION_PLACES[GAME_DATABASE_SECTIONS];

// Routines.
void LoadStartupData(uint8_t* ram, CpuState& cpu);
void InitTileMap(uint8_t* ram, CpuState& cpu);
void Map_ShiftWorld(uint8_t* ram, CpuState& cpu);
void Map_RequestChange(uint8_t* ram, CpuState& cpu);
void Map_OnLoadingScript(uint8_t* ram, CpuState& cpu);
void Map_OnLoadingTileset(uint8_t* ram, CpuState& cpu);
void Map_OnLoadingDatabase(uint8_t* ram, CpuState& cpu);
void Map_OnLoadingTextures(uint8_t* ram, CpuState& cpu);
void Map_OnReady(uint8_t* ram, CpuState& cpu);
void Map_Load(uint8_t* ram, CpuState& cpu);

// Host helpers.
// The first map's synchronous load (shared by InitTileMap and the life
// cycle): the current ids become the requested ones, the current ones 99,
// no world shift; the disc queue and the machine are pumped until the map
// is in.
void Map_LoadCurrentMapNow(uint8_t* ram, CpuState& cpu);
// The console address of the current MapHookTable's hook at a byte offset.
inline uint32_t Map_HookAddress(const uint8_t* ram, uint32_t hookOffset) {
    return Ram_Read32(ram, Ram_Read32(ram, MAP_HOOK_TABLE_PTR) + hookOffset);
}
// Calls a hook of the current map through the dispatcher with a0, as the
// console's jalr did: ra holds a return address inside the calling routine
// (its console address), where the interpreted hook's return ends the run.
// ra is put back afterwards.
void Map_CallHook(uint8_t* ram, CpuState& cpu, uint32_t hookOffset, uint32_t caller, uint32_t a0 = 0);
// The start-up data's copy of the game database, read at MODEL_PACK_HEAP
// as fileSize bytes, to its tables. Each section must lie inside the file
// and fit the room its table has before the next one in RAM; one that does
// not is refused with a line (one that runs past the file ends the walk).
void Map_SpreadDatabase(uint8_t* ram, CpuState& cpu, uint32_t fileSize);
// State 1's copies from the tile file (fileSize bytes) in the staging
// buffer: the grid and the collision table, fixed counts, the table's place
// from the grid section's length word. A file that ends before either, or
// whose table lies past the staging buffer (where the grid's copy writes),
// is refused with a line (false): the map keeps the grid and table it had,
// the grid bytes the file's read ran over put back.
bool Map_TakeTileFile(uint8_t* ram, uint32_t fileSize);
// State 3's use of the contents file (fileSize bytes) in the staging
// buffer: the enemy types with their action offsets made pointers, then the
// placements and decorations handed on; a placement past the file's end is
// none. A file whose four sections do not lie inside it, or whose
// enemy-type section is shorter than the types' fixed size, is refused with
// a line (false).
bool Map_TakeContents(uint8_t* ram, CpuState& cpu, uint32_t fileSize);
// True for a map id that names map files on the disc.
inline bool Map_IsValidId(uint32_t map) { return map < MAP_COUNT; }
