// What the player has done: the story flags, and for each of the ten maps a
// compact record of how the player left it (dead remembered enemies, talk
// progress, object states), kept in a movable-block heap that the save file
// carries as plain bytes.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/cpu_state.h"

// The first word of the progress block, saved with it: the action button,
// talks and item use write 1 when they did something and 0 at their start;
// no routine of the game reads it.
constexpr uint32_t ACTION_FLAG = 0x801B5198;

// 256 bytes of story flags. Byte 0 is the highest map entered; the u16 at
// +40, +44 and +48 are the warp items' destinations (0xFFFF unset).
constexpr uint32_t EVENT_FLAGS = 0x801B519C;
constexpr uint32_t EVENT_FLAGS_SIZE = 256;
constexpr uint32_t EVENT_FLAG_WARPS[3] = {40, 44, 48};

// The movable-block heap of the map records: at most one block per map.
constexpr uint32_t MAP_STATE_HEAP = 0x801B529C;
constexpr uint32_t MAP_STATE_HEAP_SIZE = 14336;
// Where the heap's end header stands (its state byte 255).
constexpr uint32_t MAP_STATE_HEAP_END = MAP_STATE_HEAP + MAP_STATE_HEAP_SIZE - 4;
// Ten u16, one per map: offset of the map's block data from MAP_STATE_HEAP,
// 0xFFFF = no record.
constexpr uint32_t MAP_STATE_OFFSETS = 0x801B8A9C;
constexpr uint16_t MAP_STATE_NO_RECORD = 0xFFFF;

// The heap's blocks have the BlockHeader of game/core/game_heap.h. At rest
// (between this module's routines, and in a save file) the owner word of a
// used block holds map x 4, the offset of the map's entry in a ten-word
// array, not an address: the routines add the address of their own array
// before the heap may move blocks, and take it off again afterwards, so the
// heap can be saved and loaded as plain bytes.

// Map record: enemies {slot, activity}.. 255; talk {type, +16, +19}.. 255;
// then one code per map object (with data for some codes).
constexpr uint8_t MS_SECTION_END = 255;
constexpr uint8_t MS_CODE_EMPTY = 255;      // type id 255
constexpr uint8_t MS_CODE_NOTHING = 254;
constexpr uint8_t MS_CODE_PARAM0 = 253;     // + parameter 0
constexpr uint8_t MS_CODE_PARAMS01 = 244;   // + parameters 0 and 1
constexpr uint8_t MS_CODE_LINKED = 243;     // + type, parameter 0
constexpr uint8_t MS_CODE_ITEM_96 = 240;    // + type, x/4, z/4, y, heading >> 4
constexpr uint8_t MS_CODE_ITEM_97 = 241;    // + type, x/4, z/4, y
constexpr uint8_t MS_CODE_ITEM_98 = 242;    // + type, x/4, z/4, y, word >> 2
// The longest record: every enemy remembered (401 bytes), every type with a
// talk script (121) and every object a moved item (396 x 9). The console's
// 3072-byte area could not hold it; 4096 always does.
constexpr uint32_t MAP_RECORD_MAX = 401 + 121 + 396 * 9;
constexpr uint32_t MAP_RECORD_AREA = 4096;
static_assert(MAP_RECORD_MAX <= MAP_RECORD_AREA);

// The new-game progress state: no flags, no map records, item 0 once.
void NewGameReset(uint8_t* ram, CpuState& cpu);
// Calls the map module's per-frame hook (+4 of the hook table) with a0 = 0.
void Map_CallFrameHook(uint8_t* ram, CpuState& cpu);
// a0 = address of ten words: each map's block address (0 for no record).
void MapState_OffsetsToPointers(uint8_t* ram, CpuState& cpu);
// a0 = address of ten words: back to MapStateOffsets.
void MapState_PointersToOffsets(uint8_t* ram, CpuState& cpu);
// a0 = delta added to (subtracted from) the owner word of every used block.
void MapState_RelocateOwners(uint8_t* ram, CpuState& cpu);
void MapState_UnrelocateOwners(uint8_t* ram, CpuState& cpu);
// a0 = map 0-9: build the map's record from the live tables and store it.
void StoreMapState(uint8_t* ram, CpuState& cpu);
// a0 = map 0-9: re-apply the map's record to the freshly placed tables.
void RestoreMapState(uint8_t* ram, CpuState& cpu);

// Host checks of a map-state heap image and its ten offsets (as a save file
// carries them, little-endian): the chain runs block by block to the end
// header at +14332, every block free, cached or used with a size that is a
// multiple of 4; every offset is 0xFFFF or the data of a used block owned by
// that map (owner word map x 4); every used block is the record of the map
// its owner names. Only such a heap is safe to hand to the walks.
bool MapState_HeapImageSound(const uint8_t* heap, const uint8_t* offsets);
