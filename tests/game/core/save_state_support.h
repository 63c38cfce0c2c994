// The game state of a save, placed into console RAM and read back at the
// addresses the game keeps it (written out here by hand from the records'
// layout, apart from the modules' own constants, so that a slip in either
// shows), and a RAM snapshot that tells which bytes a routine changed.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/console_ram.h"
#include "tools/lib/save_writer.h"

namespace save_support {

// Where each member lives.
constexpr uint32_t MAP_IDS = 0x801779D8;
constexpr uint32_t FLAGS = 0x801B519C;
constexpr uint32_t HEAP = 0x801B529C;
constexpr uint32_t OFFSETS = 0x801B8A9C;
constexpr uint32_t INVENTORY = 0x8009DE70;
constexpr uint32_t SPELLS = 0x8019E700;  // 64 records of 26 bytes, byte 0 learned
constexpr uint32_t POSITION = 0x8019B59C;
constexpr uint32_t SAVED_WORD = 0x8019B5A8;
constexpr uint32_t ANGLES = 0x8019B5BC;
constexpr uint32_t EXP = 0x8019B4C4, EXP_NEXT = 0x8019B4C8, GOLD = 0x8019B4F0;
constexpr uint32_t LAYER = 0x8019B5EC;
constexpr uint32_t HP_MP = 0x8019B4D6;
constexpr uint32_t BASE_STR = 0x8019B4E8, BASE_MAG = 0x8019B4EA, STR_USES = 0x8019B4E4, MAG_USES = 0x8019B4E6;
constexpr uint32_t TIMERS = 0x8019B518;
constexpr uint32_t LEVEL = 0x8019B4CC, SAVED_BYTE = 0x8019B4CD;
constexpr uint32_t EQUIPMENT = 0x8019B584, SELECTIONS = 0x8019B55B, WEAPON = 0x8019B55F;
constexpr uint32_t OPTIONS = 0x8019B58B;  // six bytes
constexpr uint32_t LANGUAGE = 0x8019B59A;

// Every RAM range a save holds: {address, size}. The learned bytes are the
// 64 spell records' first bytes, listed one by one.
inline std::vector<std::pair<uint32_t, uint32_t>> SavedRanges() {
    std::vector<std::pair<uint32_t, uint32_t>> r = {
        {MAP_IDS, 5},       {FLAGS, 256},      {HEAP, 14336},   {OFFSETS, 20},    {INVENTORY, 120},
        {POSITION, 12},     {SAVED_WORD, 4},   {ANGLES, 8},     {EXP, 4},         {EXP_NEXT, 4},
        {GOLD, 4},          {LAYER, 2},        {HP_MP, 8},      {BASE_STR, 2},    {BASE_MAG, 2},
        {STR_USES, 2},      {MAG_USES, 2},     {TIMERS, 28},    {LEVEL, 1},       {SAVED_BYTE, 1},
        {EQUIPMENT, 7},     {SELECTIONS, 3},   {WEAPON, 1},     {OPTIONS, 6},     {LANGUAGE, 2},
    };
    for (uint32_t i = 0; i < 64; ++i) r.push_back({SPELLS + 26 * i, 1});
    return r;
}

inline void PlaceState(uint8_t* ram, const tools::SaveStateDef& s) {
    Ram_CopyIn(ram, MAP_IDS, s.mapIds.data(), 5);
    Ram_CopyIn(ram, FLAGS, s.eventFlags.data(), 256);
    std::vector<uint8_t> heap;
    std::array<uint16_t, 10> offsets;
    tools::BuildMapStateHeap(s, heap, offsets);
    Ram_CopyIn(ram, HEAP, heap.data(), heap.size());
    for (uint32_t m = 0; m < 10; ++m) Ram_Write16(ram, OFFSETS + 2 * m, offsets[m]);
    Ram_CopyIn(ram, INVENTORY, s.inventory.data(), 120);
    for (uint32_t i = 0; i < 64; ++i) Ram_Write8(ram, SPELLS + 26 * i, s.learned[i]);
    for (uint32_t i = 0; i < 3; ++i) Ram_Write32(ram, POSITION + 4 * i, uint32_t(s.position[i]));
    Ram_Write32(ram, SAVED_WORD, uint32_t(s.savedWord));
    for (uint32_t i = 0; i < 4; ++i) Ram_Write16(ram, ANGLES + 2 * i, uint16_t(s.viewAngles[i]));
    Ram_Write32(ram, EXP, uint32_t(s.exp));
    Ram_Write32(ram, EXP_NEXT, uint32_t(s.expNext));
    Ram_Write32(ram, GOLD, uint32_t(s.gold));
    Ram_Write16(ram, LAYER, s.layerOffset);
    for (uint32_t i = 0; i < 4; ++i) Ram_Write16(ram, HP_MP + 2 * i, s.hpMp[i]);
    Ram_Write16(ram, BASE_STR, s.baseStr);
    Ram_Write16(ram, BASE_MAG, s.baseMag);
    Ram_Write16(ram, STR_USES, s.strUses);
    Ram_Write16(ram, MAG_USES, s.magUses);
    for (uint32_t i = 0; i < 14; ++i) Ram_Write16(ram, TIMERS + 2 * i, s.timers[i]);
    Ram_Write8(ram, LEVEL, s.level);
    Ram_Write8(ram, SAVED_BYTE, s.savedByte);
    Ram_CopyIn(ram, EQUIPMENT, s.equipment.data(), 7);
    Ram_CopyIn(ram, SELECTIONS, s.selections.data(), 3);
    Ram_Write8(ram, WEAPON, s.weapon);
    Ram_CopyIn(ram, OPTIONS, s.options.data(), 6);
    Ram_Write16(ram, LANGUAGE, s.language);
}

// The state as RAM should hold it after loading s: the other four ids
// follow the map id.
inline void ExpectState(const uint8_t* ram, const tools::SaveStateDef& s) {
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(Ram_Read8(ram, MAP_IDS + i), s.mapIds[0]) << "map id " << i;
    std::vector<uint8_t> heap;
    std::array<uint16_t, 10> offsets;
    tools::BuildMapStateHeap(s, heap, offsets);
    EXPECT_EQ(0, std::memcmp(Ram_Ptr(ram, FLAGS), s.eventFlags.data(), 256));
    EXPECT_EQ(0, std::memcmp(Ram_Ptr(ram, HEAP), heap.data(), heap.size()));
    for (uint32_t m = 0; m < 10; ++m) EXPECT_EQ(Ram_Read16(ram, OFFSETS + 2 * m), offsets[m]) << "map " << m;
    EXPECT_EQ(0, std::memcmp(Ram_Ptr(ram, INVENTORY), s.inventory.data(), 120));
    for (uint32_t i = 0; i < 64; ++i) EXPECT_EQ(Ram_Read8(ram, SPELLS + 26 * i), s.learned[i]) << "spell " << i;
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(int32_t(Ram_Read32(ram, POSITION + 4 * i)), s.position[i]);
    EXPECT_EQ(int32_t(Ram_Read32(ram, SAVED_WORD)), s.savedWord);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(int16_t(Ram_Read16(ram, ANGLES + 2 * i)), s.viewAngles[i]);
    EXPECT_EQ(int32_t(Ram_Read32(ram, EXP)), s.exp);
    EXPECT_EQ(int32_t(Ram_Read32(ram, EXP_NEXT)), s.expNext);
    EXPECT_EQ(int32_t(Ram_Read32(ram, GOLD)), s.gold);
    EXPECT_EQ(Ram_Read16(ram, LAYER), s.layerOffset);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(Ram_Read16(ram, HP_MP + 2 * i), s.hpMp[i]);
    EXPECT_EQ(Ram_Read16(ram, BASE_STR), s.baseStr);
    EXPECT_EQ(Ram_Read16(ram, BASE_MAG), s.baseMag);
    EXPECT_EQ(Ram_Read16(ram, STR_USES), s.strUses);
    EXPECT_EQ(Ram_Read16(ram, MAG_USES), s.magUses);
    for (uint32_t i = 0; i < 14; ++i) EXPECT_EQ(Ram_Read16(ram, TIMERS + 2 * i), s.timers[i]) << "timer " << i;
    EXPECT_EQ(Ram_Read8(ram, LEVEL), s.level);
    EXPECT_EQ(Ram_Read8(ram, SAVED_BYTE), s.savedByte);
    for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(Ram_Read8(ram, EQUIPMENT + i), s.equipment[i]);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(Ram_Read8(ram, SELECTIONS + i), s.selections[i]);
    EXPECT_EQ(Ram_Read8(ram, WEAPON), s.weapon);
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(Ram_Read8(ram, OPTIONS + i), s.options[i]);
    EXPECT_EQ(Ram_Read16(ram, LANGUAGE), s.language);
}

// A copy of all of RAM, and the first byte that differs from it outside a
// set of ranges the routine may write.
struct RamSnapshot {
    std::vector<uint8_t> bytes;
    explicit RamSnapshot(const uint8_t* ram) : bytes(ram, ram + RAM_SIZE) {}
    // Returns "" when RAM differs only inside the allowed [start, end)
    // console ranges; else a description of the first byte outside them.
    std::string ChangedOutside(const uint8_t* ram, const std::vector<std::pair<uint32_t, uint32_t>>& allowed) const {
        std::vector<bool> ok(RAM_SIZE, false);
        for (auto [start, end] : allowed)
            for (uint32_t a = start; a < end; ++a) ok[a & RAM_MASK] = true;
        for (uint32_t i = 0; i < RAM_SIZE; ++i) {
            if (bytes[i] != ram[i] && !ok[i]) {
                char buf[96];
                std::snprintf(buf, sizeof buf, "byte 0x%08X changed from 0x%02X to 0x%02X", 0x80000000u + i, bytes[i],
                              ram[i]);
                return buf;
            }
        }
        return "";
    }
};

}  // namespace save_support
