#include "game/core/save_data.h"

#include "core/console_ram.h"
#include "core/routine_list.h"
#include "game/core/game_globals.h"
#include "game/core/progress.h"
#include "game/objects/effect.h"
#include "game/player/player_record.h"

namespace {

// One RAM range and where it lies in the image.
struct SaveRange {
    uint32_t offset;
    uint32_t address;
    uint32_t size;
};

constexpr uint32_t P = PLAYER_RECORD;

// Every range of the image but the learned-spell bytes, which are spread
// over the spell records. Multi-byte values keep the console's byte order,
// so the copies are plain byte copies.
constexpr SaveRange SAVE_RANGES[] = {
    {SD_MAP_IDS, MAP_IDS, MAP_ID_COUNT},
    {SD_EVENT_FLAGS, EVENT_FLAGS, EVENT_FLAGS_SIZE},
    {SD_MAP_STATE_HEAP, MAP_STATE_HEAP, MAP_STATE_HEAP_SIZE},
    {SD_MAP_STATE_OFFSETS, MAP_STATE_OFFSETS, 2 * MAP_COUNT},
    {SD_INVENTORY, INVENTORY, INVENTORY_ITEMS},
    {SD_POSITION, P + PLAYER_X, 12},
    {SD_SAVED_WORD, P + PLAYER_W, 4},
    {SD_VIEW_ANGLES, P + PLAYER_VIEW_ANGLES, 8},
    {SD_EXP, P + PLAYER_EXP, 4},
    {SD_EXP_NEXT, P + PLAYER_EXP_NEXT, 4},
    {SD_GOLD, P + PLAYER_GOLD, 4},
    {SD_LAYER_OFFSET, P + PLAYER_LAYER_OFFSET, 2},
    {SD_HP_MP, P + PLAYER_MAX_HP, 8},
    {SD_BASE_STR, P + PLAYER_BASE_STR, 2},
    {SD_BASE_MAG, P + PLAYER_BASE_MAG, 2},
    {SD_STR_USES, P + PLAYER_STR_USES, 2},
    {SD_MAG_USES, P + PLAYER_MAG_USES, 2},
    {SD_TIMERS, P + PLAYER_TIMERS, 2 * PLAYER_TIMER_COUNT},
    {SD_LEVEL, P + PLAYER_LEVEL, 1},
    {SD_SAVED_BYTE, P + PLAYER_SAVED_BYTE_09, 1},
    {SD_EQUIPMENT, P + PLAYER_EQUIPMENT, PLAYER_EQUIPMENT_COUNT},
    {SD_SELECTIONS, P + PLAYER_MAGIC_SPELL, 3},
    {SD_WEAPON, P + PLAYER_WEAPON, 1},
    {SD_OPTIONS, P + PLAYER_OPTION_SOUND, 4},
    {SD_OPTION_ITEM_VIEW, P + PLAYER_OPTION_ITEM_VIEW, 1},
    {SD_OPTION_VIEW_BOB, P + PLAYER_OPTION_VIEW_BOB, 1},
    {SD_LANGUAGE, P + PLAYER_LANGUAGE, 2},
};

static_assert(SD_LANGUAGE + 2 == SAVE_DATA_SIZE);
static_assert(SD_MAP_STATE_HEAP + MAP_STATE_HEAP_SIZE == 14597);
static_assert(SD_TIMERS + 2 * PLAYER_TIMER_COUNT == 14886);
static_assert(SD_LEARNED + SPELL_COUNT == 14802);

void CopyRam(uint8_t* ram, uint32_t dst, uint32_t src, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) Ram_Write8(ram, dst + i, Ram_Read8(ram, src + i));
}

}  // namespace

void PackSaveData(uint8_t* ram, CpuState& cpu) {
    uint32_t image = cpu[A0];
    for (const SaveRange& r : SAVE_RANGES) CopyRam(ram, image + r.offset, r.address, r.size);
    for (uint32_t i = 0; i < SPELL_COUNT; ++i) Ram_Write8(ram, image + SD_LEARNED + i, Ram_Read8(ram, SpellRecordAddr(i)));
}

void UnpackSaveData(uint8_t* ram, CpuState& cpu) {
    uint32_t image = cpu[A0];
    for (const SaveRange& r : SAVE_RANGES) CopyRam(ram, r.address, image + r.offset, r.size);
    // The map's own texture, image, bank and music are the ones it is
    // loaded with: all four follow the map id.
    uint8_t map = Ram_Read8(ram, MAP_IDS);
    for (uint32_t i = 1; i < MAP_ID_COUNT; ++i) Ram_Write8(ram, MAP_IDS + i, map);
    for (uint32_t i = 0; i < SPELL_COUNT; ++i) Ram_Write8(ram, SpellRecordAddr(i), Ram_Read8(ram, image + SD_LEARNED + i));
}

bool SaveData_Sound(const uint8_t* image) {
    if (image[SD_MAP_IDS] >= MAP_COUNT) return false;
    if (Buf_Read16(image + SD_LANGUAGE) >= LANGUAGE_COUNT) return false;
    return MapState_HeapImageSound(image + SD_MAP_STATE_HEAP, image + SD_MAP_STATE_OFFSETS);
}

DM_ROUTINES(DM_ROUTINE(0x8004B694, PackSaveData), DM_ROUTINE(0x8004BC5C, UnpackSaveData));
