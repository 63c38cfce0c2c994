// The demo disc's effects: the spell records whose values the effect hits
// deal (the game database's SpellTable, read for an effect of type n from
// record n), and the effect models (model file 2, registered from slot 40:
// effect model n in model-pack slot 40 + n, after the decorations' packs).
#pragma once
#include <cstdint>
#include <vector>

#include "tools/lib/demo_disc.h"

namespace tools {

// Spell 1, the magic bolt: the hits of effect type 1 (the ball the magic
// button casts, and enemy attack 1).
constexpr uint32_t DEMO_SPELL_BOLT = 1;
struct DemoSpellRecord {
    uint8_t learned = 0;
    uint8_t gaugeDivisor = 0;  // the magic gauge refills slower after this spell
    uint8_t status = 0;        // status word of a hit on the player
    int16_t damage[8] = {};    // per element, in the damage routines' order
    uint16_t mpCost = 0;
};
DemoSpellRecord DemoBoltSpell();
// The hits of the bow's arrow (effect type 31), of the drain (type 5, its
// damage when every particle holds on) and of the binding trail's head
// (type 6).
constexpr uint32_t DEMO_SPELL_ARROW = 31, DEMO_SPELL_DRAIN = 5, DEMO_SPELL_BINDING = 6;
DemoSpellRecord DemoArrowSpell();
DemoSpellRecord DemoDrainSpell();
DemoSpellRecord DemoBindingSpell();
// Spell 16, the magic page's heal (its effect gives 60 HP): what teaching
// item 91 teaches, the demo's first spell of the magic page.
constexpr uint32_t DEMO_SPELL_HEAL = 16;
DemoSpellRecord DemoHealSpell();
// The 64 records of 26 bytes.
std::vector<uint8_t> DemoSpellTable();

// The game executable's spell data: the teaching items' spell lists (item
// 90 teaches the bolt, 91 the heal; 92-94 nothing yet), spell 13's four
// launch offsets
// and the five of spells 42 and 43 with their satellites' effect types.
constexpr uint32_t DEMO_TEACH_LISTS_ADDRESS = 0x8006F3D0;
constexpr uint32_t DEMO_TEACH_LIST_SIZE = 8, DEMO_TEACH_LIST_COUNT = 5;
constexpr uint32_t DEMO_SPELL13_OFFSETS_ADDRESS = 0x8006E200;
constexpr uint32_t DEMO_SPELL42_OFFSETS_ADDRESS = 0x8006E1D8;
std::vector<std::vector<uint8_t>> DemoTeachLists();
void DemoAddSpellTables(DemoDisc& disc);

// The effect models: 32 the magic ball (type 1; 1000 across, as its
// contact radius of 500), 25 and 26 the guard and armour auras drawn in
// view space (types 15 and 17, which a loaded save with those buffs
// brings back).
constexpr uint32_t DEMO_EFFECT_BALL = 32, DEMO_EFFECT_GUARD_AURA = 25, DEMO_EFFECT_ARMOUR_AURA = 26;
constexpr uint32_t DEMO_EFFECT_MODEL_COUNT = 33;  // records 0-32 of the effect models
// Model file 2's records: the models area's packs, then empty records up
// to the effect models above.
std::vector<std::vector<uint8_t>> DemoModelFile2Records();

// The area's content: the spell table and model file 2 into the database.
void DemoAddEffects(DemoDisc& disc);

}  // namespace tools
