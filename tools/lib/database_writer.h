// The game database (archive 5 file 48): nine sections, each
// [u32 byte length][data], that the start-up data loader copies to the
// game's tables. Each area of the demo disc fills the sections it owns.
#pragma once
#include <cstdint>
#include <vector>

namespace tools {

constexpr uint32_t OBJECT_TYPE_RECORD_SIZE = 24;
constexpr uint32_t WEAPON_RECORD_SIZE = 68;
constexpr uint32_t ITEM_RECORD_SIZE = 32;
constexpr uint32_t FIRST_DATABASE_ITEM = 21;  // the item section starts at this id
constexpr uint32_t LEVEL_ROW_SIZE = 12;
constexpr uint32_t LEVEL_ROW_COUNT = 100;
constexpr uint32_t SPELL_RECORD_BYTES = 26;
constexpr uint32_t SPELL_RECORD_COUNT = 64;
constexpr uint32_t SOUND_EFFECT_DEF_SIZE = 10;
constexpr uint32_t SOUND_EFFECT_DEF_COUNT = 256;

// The sections in file order.
struct GameDatabaseSections {
    std::vector<uint8_t> objectTypes;    // ObjectType records, from type 0
    std::vector<uint8_t> weapons;        // WeaponRecord table, from weapon 0
    std::vector<uint8_t> items;          // ItemRecord entries from item 21 on
    std::vector<uint8_t> levels;         // LevelTable rows
    std::vector<uint8_t> spells;         // SpellTable
    std::vector<uint8_t> lightDefaults;  // LightDefaults records
    std::vector<uint8_t> soundEffects;   // SoundEffectTable
    std::vector<uint8_t> modelFile1;     // model packs registered from slot 0
    std::vector<uint8_t> modelFile2;     // model packs registered from slot 40
};

constexpr int GAME_DATABASE_SECTION_COUNT = 9;

// The sections as a list, in file order.
std::vector<std::vector<uint8_t>> GameDatabaseSectionList(const GameDatabaseSections& db);
// The file: the nine sections chained.
std::vector<uint8_t> BuildGameDatabase(const GameDatabaseSections& db);

// A model file as the start-up data registers it: u16 record count at +0,
// the records from +4 on, each a model pack beginning with its u32 length
// (4 or less: an empty record, its slot left alone).
std::vector<uint8_t> BuildModelFile(const std::vector<std::vector<uint8_t>>& packs);

}  // namespace tools
