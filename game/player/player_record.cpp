/*
 * Keeps the inventory's count bytes and the spell and item assignments in the player record.
 * Adding and removing answer in V0, 0 for done and 1 for refused, and a refusal leaves the count
 * unchanged. The quick spell and quick item exclude each other, so setting one empties the other.
 */
#include "game/player/player_record.h"

#include "core/call.h"
#include "core/console_ram.h"
#include "core/routine_list.h"
#include "game/core/map_load.h"
#include "game/render/hud.h"

namespace {

constexpr uint32_t HUD_ITEM_FULL = 18;
// The console address inside AddItem that the map's hook returns to.
constexpr uint32_t ADD_ITEM_ADDRESS = 0x80049D6C;

}  // namespace

void AddItem(uint8_t* ram, CpuState& cpu) {
    const uint32_t id = cpu[A0];
    // An id past the inventory has no count to raise: refused like a full one.
    if (id >= INVENTORY_ITEMS) {
        cpu[V0] = 1;
        return;
    }
    const uint8_t count = Ram_Read8(ram, INVENTORY + id);
    if (count >= INVENTORY_COUNT_MAX) {
        Core_Call(ram, cpu, PostHudMessage, {HUD_ITEM_FULL, 0});
        cpu[V0] = 1;
        return;
    }
    Ram_Write8(ram, INVENTORY + id, uint8_t(count + 1));
    // The count is already raised when the map's hook runs, and V0 is set only afterwards, so
    // nothing the hook leaves there reaches the caller.
    Map_CallHook(ram, cpu, MAP_HOOK_ON_ITEM_ADDED, ADD_ITEM_ADDRESS, id);
    cpu[V0] = 0;
}

void RemoveItem(uint8_t* ram, CpuState& cpu) {
    const uint32_t id = cpu[A0];
    // The id is tested before the read, and an empty count is refused because lowering it would
    // wrap to 255.
    if (id >= INVENTORY_ITEMS || Ram_Read8(ram, INVENTORY + id) == 0) {
        cpu[V0] = 1;
        return;
    }
    Ram_Write8(ram, INVENTORY + id, uint8_t(Ram_Read8(ram, INVENTORY + id) - 1));
    cpu[V0] = 0;
}

void SelectSpell(uint8_t* ram, CpuState& cpu) { Ram_Write8(ram, PlayerAddr(PLAYER_MAGIC_SPELL), uint8_t(cpu[A0])); }

void AssignQuickSpell(uint8_t* ram, CpuState& cpu) {
    const uint8_t spell = uint8_t(cpu[A0]);
    Ram_Write8(ram, PlayerAddr(PLAYER_QUICK_SPELL), spell);
    // Assigning 255 empties only this slot and leaves the quick item in place.
    if (spell != PLAYER_NONE) Ram_Write8(ram, PlayerAddr(PLAYER_QUICK_ITEM), PLAYER_NONE);
    cpu[V0] = cpu[A0];
}

void AssignQuickItem(uint8_t* ram, CpuState& cpu) {
    const uint8_t item = uint8_t(cpu[A0]);
    Ram_Write8(ram, PlayerAddr(PLAYER_QUICK_ITEM), item);
    if (item != PLAYER_NONE) Ram_Write8(ram, PlayerAddr(PLAYER_QUICK_SPELL), PLAYER_NONE);
    cpu[V0] = cpu[A0];
}

DM_ROUTINES(DM_ROUTINE(0x80027E70, SelectSpell), DM_ROUTINE(0x80027E80, AssignQuickSpell),
            DM_ROUTINE(0x80027EA8, AssignQuickItem), DM_ROUTINE(0x80049D2C, RemoveItem),
            DM_ROUTINE(0x80049D6C, AddItem));
