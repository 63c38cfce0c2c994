// The demo disc's sounds, all synthesised here: the common bank (sound
// effects), the banks of maps 0 and 1 (the instruments of their music and a
// map effect), the two looping music scores, and the game database's sound
// effect table.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/lib/demo_disc.h"
#include "tools/lib/vab_writer.h"

namespace tools {

// Archive 4: bank n in files 2n (header) and 2n + 1 (body), score m in
// file 320 + m.
constexpr int DEMO_SOUND_ARCHIVE = 4;
constexpr uint32_t DEMO_MUSIC_FILE_BASE = 320;
constexpr uint32_t DEMO_COMMON_BANK = 0;
// A map's bank number is its bank id + 1.
inline uint32_t DemoMapBankNumber(int map) { return uint32_t(map) + 1; }

// Effect ids of the demo's sound effect table.
enum : uint32_t {
    DEMO_EFFECT_CHIME = 1,        // common bank: the map module keys it now and then
    DEMO_EFFECT_MAP = 2,          // the current map's bank
    DEMO_EFFECT_MENU_BACK = 13,   // common bank: the menu's sounds
    DEMO_EFFECT_MENU_MOVE = 16,
    DEMO_EFFECT_MENU_CHOOSE = 17,
    DEMO_EFFECT_MENU_OPEN = 18,
};

// The enemies' sound banks: bank table entry 2 + n is bank n, in archive 4
// files 2 (32 + n) and 2 (32 + n) + 1. Enemy sounds are the effect ids 96
// and up.
constexpr uint32_t DEMO_ENEMY_BANK_FIRST = 32;
constexpr uint32_t DEMO_ENEMY_EFFECT_FIRST = 96;
enum : uint32_t {
    DEMO_EFFECT_ENEMY_GROWL = 96,   // the demo enemy's bank 0: idle and wander
    DEMO_EFFECT_ENEMY_STRIKE = 97,
    DEMO_EFFECT_ENEMY_HURT = 98,
    DEMO_EFFECT_ENEMY_DEATH = 99,
};

VabBankDef DemoCommonBank();
VabBankDef DemoEnemyBank();  // enemy bank 0
VabBankDef DemoMapBank(int map);   // map 0 or 1
std::vector<uint8_t> DemoMusic(int map);  // map 0 or 1: a SEQ score that loops when played endlessly

// The SoundEffectTable section of the game database: 256 records of 10
// bytes (s16 bank table index or -1, s16 program, s16 tone, s16 base note,
// u16 priority), without the section's length word.
std::vector<uint8_t> DemoSoundEffectTable();

// The sound libraries' words of the executable's data: the transfer unit
// (8 bytes), the sound processor's register block, and NotePitchTable (12
// semitones x 16 fine steps, 4096 = the sample's own rate, equal temperament).
constexpr uint32_t SOUND_REGISTER_BLOCK = 0x1F801C00;
std::vector<uint16_t> NotePitchTableEntries();  // 192
struct SoundTableWord {
    uint32_t address, value;
};
std::vector<SoundTableWord> SoundLibraryWords();
void PlaceSoundTables(PsxExe& exe);
// The same into a console RAM image (2 MB, addresses masked), for tests.
void WriteSoundTables(uint8_t* ram);

// Archive 4's banks and scores, and the sound libraries' tables in the
// executable.
void DemoAddSound(DemoDisc& disc);

}  // namespace tools
