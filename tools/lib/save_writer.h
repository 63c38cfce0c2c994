// Our memory-card save files: the console's card file layout (a 16384-byte
// file of two 8192-byte blocks: "SC", icon flag 0x12, block count, a 64-byte
// Shift-JIS title, a 16-colour palette, three 16 x 16 4-bit icon frames),
// then the game's checksum at byte 512 and its state image from byte 1024.
// Used by the tests' fixtures and by the demo disc (the title template,
// palettes and game code it puts in the executable).
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tools {

constexpr const char* SAVE_GAME_CODE_TEXT = "BEDUSK-04417";
constexpr size_t SAVE_FILE_BYTES = 16384;
constexpr size_t SAVE_DATA_BYTES = 14916;
constexpr size_t SAVE_DATA_AT = 1024;
constexpr size_t SAVE_CHECKSUM_AT = 512;
constexpr size_t SAVE_ICON_BYTES = 3 * 128;
constexpr size_t MAP_STATE_HEAP_BYTES = 14336;

// The title template: full-width "DUSKMOOR FILE  n EXP      0 LV  1"-like
// text of 31 characters and its zero byte, with blanks where the save writes
// its digits (character 15 slot, 20-25 EXP, 29-30 level).
std::vector<uint8_t> SaveTitleTemplate();
// The icon palette of a slot 1-9: 16 colours of 16 bits.
std::array<uint16_t, 16> SaveIconPalette(int slot);
// The title of a save: the template with the digits of slot, EXP and level.
std::vector<uint8_t> SaveTitle(int slot, int32_t exp, uint8_t level);
// "BEDUSK-04417" + the slot character.
std::string SaveFileName(int slot);

// One map's stored state, as the progress code records it.
struct MapRecordDef {
    std::vector<std::array<uint8_t, 2>> enemies;  // slot, activity
    std::vector<std::array<uint8_t, 3>> talk;     // type, action +16, action +19
    std::vector<uint8_t> objects;                 // the object codes with their data, in slot order
    // The object codes (one call per object).
    void Empty();
    void Nothing();
    void Param0(uint8_t p0);
    void Params01(uint8_t p0, uint8_t p1);
    void Linked(uint8_t type, uint8_t p0);
    void Item96(uint8_t type, int32_t x, int32_t y, int32_t z, int16_t heading);
    void Item97(uint8_t type, int32_t x, int32_t y, int32_t z);
    void Item98(uint8_t type, int32_t x, int32_t y, int32_t z, uint16_t word);
};
// The record's byte stream (not rounded).
std::vector<uint8_t> EncodeMapRecord(const MapRecordDef& record);

// Everything a save image holds.
struct SaveStateDef {
    std::array<uint8_t, 5> mapIds{};  // map, texture, image, sound bank, music
    std::array<uint8_t, 256> eventFlags{};
    std::array<std::optional<MapRecordDef>, 10> records;
    std::array<uint8_t, 120> inventory{};
    std::array<uint8_t, 64> learned{};
    std::array<int32_t, 3> position{};
    int32_t savedWord = 0;
    std::array<int16_t, 4> viewAngles{};  // pitch, yaw, roll, spare
    int32_t exp = 0, expNext = 0, gold = 0;
    uint16_t layerOffset = 0;
    std::array<uint16_t, 4> hpMp{};  // max HP, HP, max MP, MP
    uint16_t baseStr = 0, baseMag = 0, strUses = 0, magUses = 0;
    std::array<uint16_t, 14> timers{};
    uint8_t level = 1, savedByte = 0;
    std::array<uint8_t, 7> equipment{};
    std::array<uint8_t, 3> selections{};
    uint8_t weapon = 255;
    std::array<uint8_t, 6> options{};  // sound, music, HUD bars, compass, item view, view bob
    uint16_t language = 0;
};

// The map-state heap as the game leaves it after storing these records in
// map order into a fresh heap: used blocks from the start (state 2, size
// rounded up to 4, owner word map x 4), then one free block up to the end
// header at +14332; and the ten offsets (0xFFFF for no record, also for a
// record that no longer fits).
void BuildMapStateHeap(const SaveStateDef& state, std::vector<uint8_t>& heap, std::array<uint16_t, 10>& offsets);
// The 14916-byte image; gap bytes 0.
std::vector<uint8_t> BuildSaveData(const SaveStateDef& state);
// The whole file for a slot; icons = the three frames (384 bytes; missing
// bytes 0).
std::vector<uint8_t> BuildSaveFile(const SaveStateDef& state, int slot, const std::vector<uint8_t>& icons = {});
// The byte sum of bytes 1024-16383, and writing it at 512.
uint32_t SaveFileChecksum(const std::vector<uint8_t>& file);
void FixSaveChecksum(std::vector<uint8_t>& file);

// A state with something in every range, records for maps 0 and 3.
SaveStateDef SampleSaveState();

enum class SaveFixture {
    Good,             // the sample state, slot 1
    ChangedByte,      // one byte of the state changed after the checksum
    AllZero,          // 16384 zero bytes (its checksum of 0 holds)
    BrokenHeapChain,  // a block size that runs the chain past the end header; checksum holds
    MapId200,         // map id 200; checksum holds
    Language7,        // language 7; checksum holds
};
std::vector<uint8_t> BuildSaveFixture(SaveFixture fixture);

}  // namespace tools
