// The two list screens a talk's end code opens with a menu mode of their
// own: the item exchange, a shop whose money is item 96, and the item
// choice, in which the player hands the talker one carried item.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

// The entry under the item choice's cursor, kept from visit to visit.
constexpr uint32_t CHOOSE_ITEM_CURSOR = 0x8007633B;

void ItemExchangeScreen(uint8_t* ram, CpuState& cpu);  // no arguments
void ChooseItemForNpc(uint8_t* ram, CpuState& cpu);    // v0 the chosen item id, -1 cancelled
