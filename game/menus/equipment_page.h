// The equipment page: ten rows (the weapon, the magic button's spell, the
// seven equipment bytes with two ring hands, the quick button), each with
// what is assigned; confirming a row lists what may go there, ending with an
// entry that clears the row, and equips the choice.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

void EquipmentPage(uint8_t* ram, CpuState& cpu);
void BuildEquipmentNames(uint8_t* ram, CpuState& cpu);    // a0 ten name slots of 24 codes
void ChangeEquipmentScreen(uint8_t* ram, CpuState& cpu);  // a0 row 0 or 2-8
void ChooseMagicSpellScreen(uint8_t* ram, CpuState& cpu);
void ChooseQuickScreen(uint8_t* ram, CpuState& cpu);

constexpr uint32_t EQUIPMENT_ROWS = 10;
enum EquipmentRow : uint32_t {
    EQUIP_ROW_WEAPON = 0,
    EQUIP_ROW_MAGIC = 1,
    EQUIP_ROW_FIRST_RING = 7,
    EQUIP_ROW_SECOND_RING = 8,
    EQUIP_ROW_QUICK = 9,
};
// The quick button's list: carried items 70-116 (the two exchange tokens
// left out) and the learned spells 0-19, in at most 74 entries.
constexpr uint32_t QUICK_FIRST_ITEM = 70, QUICK_LAST_ITEM = 116;
constexpr uint32_t QUICK_HIDDEN_ITEMS[2] = {96, 97};
constexpr uint32_t QUICK_LAST_SPELL = 19, MAGIC_BUTTON_LAST_SPELL = 13;
constexpr uint32_t QUICK_ENTRIES = 74;
