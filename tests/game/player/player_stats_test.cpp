// The player record's inventory routines and button assignments, the
// derived statistics, equipment and levelling, on RAM of our own: every
// expected value is worked from the rules by hand.
#include <vector>

#include "core/call.h"
#include "core/function_map.h"
#include "game/core/map_load.h"
#include "game/player/player_record.h"
#include "game/render/hud.h"
#include "game/player/player_stats.h"
#include "tests/support/guest_fixture.h"

namespace {

constexpr uint32_t P = PLAYER_RECORD;
constexpr uint32_t HOOK_TABLE = 0x80100000;
constexpr uint32_t ITEM_ADDED_HOOK = 0x80100100;

std::vector<uint32_t> g_itemHook;
// The HUD's message queue, emptied: PostHudMessage fills it from entry 0.
void ClearHud() {
    Ram_Fill(ConsoleRAM, HUD_MESSAGE_IDS, HUD_MESSAGE_NONE, HUD_MESSAGE_SLOTS);
    Ram_Write8(ConsoleRAM, HUD_MESSAGE_READ, 0);
    Ram_Write8(ConsoleRAM, HUD_MESSAGE_WRITE, 0);
}
// The messages posted since, in order (the queue keeps eight).
std::vector<uint32_t> Hud() {
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < HUD_MESSAGE_SLOTS; ++i) {
        const uint8_t id = Ram_Read8(ConsoleRAM, HUD_MESSAGE_IDS + i);
        if (id != HUD_MESSAGE_NONE) ids.push_back(id);
    }
    return ids;
}
void ItemHookStandIn(uint8_t*, CpuState& cpu) {
    g_itemHook.push_back(cpu[A0]);
    cpu[V0] = 77;  // the hook's own answer, which AddItem replaces
}

struct StatsTest : GuestFixture {
    void SetUp() override {
        GuestFixture::SetUp();
        ClearHud();
        g_itemHook.clear();
        Core_MapFunction(ITEM_ADDED_HOOK, ItemHookStandIn);
        W32(MAP_HOOK_TABLE_PTR, HOOK_TABLE);
        W32(HOOK_TABLE + MAP_HOOK_ON_ITEM_ADDED, ITEM_ADDED_HOOK);
        for (uint32_t b = 0; b < PLAYER_EQUIPMENT_COUNT; ++b) W8(P + PLAYER_EQUIPMENT + b, PLAYER_NONE);
        W8(P + PLAYER_WEAPON, PLAYER_NONE);
    }
    void TearDown() override {
        Core_ClearFunctionMap();
        GuestFixture::TearDown();
    }
    int16_t Attack(uint32_t i) const { return int16_t(R16(P + PLAYER_ATTACK + 2 * i)); }
    int16_t Defence(uint32_t i) const { return int16_t(R16(P + PLAYER_DEFENCE + 2 * i)); }
    void ItemDefences(uint32_t id, std::vector<int16_t> d) {
        for (uint32_t i = 0; i < d.size(); ++i) W16(ItemRecordAddr(id) + ITEM_DEFENCE + 2 * i, uint16_t(d[i]));
    }
    void WeaponAttacks(uint32_t id, std::vector<uint16_t> a) {
        for (uint32_t i = 0; i < a.size(); ++i) W16(WeaponRecordAddr(id) + WEAPON_ATTACK + 2 * i, a[i]);
    }
    void Recalc() { Core_Call(ram, cpu, RecalcPlayerStats); }
    void LevelRow(uint32_t row, uint16_t hp, uint16_t mp, uint16_t str, uint16_t mag, uint32_t exp) {
        const uint32_t r = LevelRowAddr(row);
        W16(r + LEVEL_MAX_HP, hp);
        W16(r + LEVEL_MAX_MP, mp);
        W16(r + LEVEL_STR_STEP, str);
        W16(r + LEVEL_MAG_STEP, mag);
        W32(r + LEVEL_EXP, exp);
    }
};

}  // namespace

TEST_F(StatsTest, AddAndRemoveItems) {
    // 98 becomes 99: the map's hook hears of it and its answer is not ours.
    W8(INVENTORY + 74, 98);
    EXPECT_EQ(Core_Call(ram, cpu, AddItem, {74}), 0u);
    EXPECT_EQ(R8(INVENTORY + 74), 99);
    EXPECT_EQ(g_itemHook, std::vector<uint32_t>{74});
    EXPECT_TRUE(Hud().empty());
    // 99 is full: message 18, no hook, refused.
    EXPECT_EQ(Core_Call(ram, cpu, AddItem, {74}), 1u);
    EXPECT_EQ(R8(INVENTORY + 74), 99);
    EXPECT_EQ(Hud(), std::vector<uint32_t>{18});
    EXPECT_EQ(g_itemHook.size(), 1u);
    // Taking: one off, or refused at 0.
    EXPECT_EQ(Core_Call(ram, cpu, RemoveItem, {74}), 0u);
    EXPECT_EQ(R8(INVENTORY + 74), 98);
    W8(INVENTORY + 5, 0);
    EXPECT_EQ(Core_Call(ram, cpu, RemoveItem, {5}), 1u);
    EXPECT_EQ(R8(INVENTORY + 5), 0);
    // Ids past the inventory touch nothing beyond it.
    W8(INVENTORY + INVENTORY_ITEMS, 0x5A);
    EXPECT_EQ(Core_Call(ram, cpu, AddItem, {INVENTORY_ITEMS}), 1u);
    EXPECT_EQ(Core_Call(ram, cpu, RemoveItem, {INVENTORY_ITEMS}), 1u);
    EXPECT_EQ(R8(INVENTORY + INVENTORY_ITEMS), 0x5A);
    EXPECT_EQ(g_itemHook.size(), 1u);
}

TEST_F(StatsTest, QuickAssignmentsClearEachOther) {
    Core_Call(ram, cpu, SelectSpell, {9});
    EXPECT_EQ(R8(P + PLAYER_MAGIC_SPELL), 9);
    EXPECT_EQ(Core_Call(ram, cpu, AssignQuickSpell, {3}), 3u);
    EXPECT_EQ(Core_Call(ram, cpu, AssignQuickItem, {7}), 7u);
    EXPECT_EQ(R8(P + PLAYER_QUICK_SPELL), 255);
    EXPECT_EQ(R8(P + PLAYER_QUICK_ITEM), 7);
    // 255 clears only its own.
    EXPECT_EQ(Core_Call(ram, cpu, AssignQuickSpell, {255}), 255u);
    EXPECT_EQ(R8(P + PLAYER_QUICK_ITEM), 7);
    Core_Call(ram, cpu, AssignQuickSpell, {4});
    Core_Call(ram, cpu, AssignQuickItem, {255});
    EXPECT_EQ(R8(P + PLAYER_QUICK_SPELL), 4);
    EXPECT_EQ(R8(P + PLAYER_MAGIC_SPELL), 9);
}

// The recalculation from scratch, one case per rule.
TEST_F(StatsTest, RecalculationCases) {
    struct Case {
        const char* name;
        uint16_t str, mag;
        uint8_t weapon;
        std::vector<uint8_t> equipment;  // bytes 0..6
        int16_t weakness, guardBuff, armourBuff, magicBuff;
        uint16_t effStr, effMag;
        std::vector<int16_t> attack, defence;
    };
    // Weapon 3 adds 1..8 to the attack values; item 21 adds 5 to each
    // defence, item 22 -40 to defence 0.
    WeaponAttacks(3, {1, 2, 3, 4, 5, 6, 7, 8});
    WeaponAttacks(10, {0, 0, 0, 0, 0, 0, 0, 0});
    WeaponAttacks(11, {0, 0, 0, 0, 0, 0, 0, 0});
    ItemDefences(21, {5, 5, 5, 5, 5, 5, 5, 5, 5});
    ItemDefences(22, {-40});
    const uint8_t N = PLAYER_NONE;
    const std::vector<uint8_t> none(7, N);
    const std::vector<int16_t> z8(8, 0), z9(9, 0);
    const Case cases[] = {
        {"bare", 100, 90, N, none, 0, 0, 0, 0, 100, 90, z8, z9},
        {"weakness floors STR at 0", 15, 0, N, none, 5, 0, 0, 0, 0, 0, z8, z9},
        {"weakness takes 20", 50, 0, N, none, 5, 0, 0, 0, 30, 0, z8, z9},
        {"weapon 3", 10, 10, 3, none, 0, 0, 0, 0, 10, 10, {1, 2, 3, 4, 5, 6, 7, 8}, z9},
        {"armour", 10, 10, N, {21, N, N, N, N, N, N}, 0, 0, 0, 0, 10, 10, z8, {5, 5, 5, 5, 5, 5, 5, 5, 5}},
        {"a defence below 0 is 0", 10, 10, N, {22, N, N, N, N, N, N}, 0, 0, 0, 0, 10, 10, z8, z9},
        {"buffs", 10, 10, N, none, 0, 1, 1, 1, 10, 40, z8, {30, 30, 30, 0, 0, 50, 0, 0, 0}},
        {"weapon 10 takes from 1 and 2", 10, 10, 10, {21, N, N, N, N, N, N}, 0, 0, 0, 0, 10, 10, z8,
         {5, 0, 0, 5, 5, 5, 5, 5, 5}},
        {"weapon 11 with no armour leaves 0", 10, 10, 11, none, 0, 0, 0, 0, 10, 10, z8, z9},
        {"ring 55", 10, 10, N, {N, N, N, N, N, 55, N}, 0, 0, 0, 0, 10, 10, {0, 5, 5, 22, 0, 0, 0, 12}, z9},
        {"ring 57 twice counts once", 10, 10, N, {N, N, N, N, N, 57, 57}, 0, 0, 0, 0, 18, 10, z8, z9},
        {"rings 56 and 57", 10, 10, N, {N, N, N, N, N, 57, 56}, 0, 0, 0, 0, 18, 18, z8, z9},
        {"STR capped at 999", 995, 999, N, {N, N, N, N, N, 57, 56}, 0, 0, 0, 0, 999, 999, z8, z9},
        {"a 16-bit sum past 32767 reads as negative", 32765, 10, N, {N, N, N, N, N, 57, N}, 0, 0, 0, 0, 0, 10, z8,
         z9},
        {"an id below the equipment records adds nothing", 10, 10, N, {5, N, N, N, N, N, N}, 0, 0, 0, 0, 10, 10, z8,
         z9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        W16(P + PLAYER_BASE_STR, c.str);
        W16(P + PLAYER_BASE_MAG, c.mag);
        W8(P + PLAYER_WEAPON, c.weapon);
        for (uint32_t b = 0; b < 7; ++b) W8(P + PLAYER_EQUIPMENT + b, c.equipment[b]);
        W16(P + PLAYER_WEAKNESS, uint16_t(c.weakness));
        W16(P + PLAYER_GUARD_BUFF, uint16_t(c.guardBuff));
        W16(P + PLAYER_ARMOUR_BUFF, uint16_t(c.armourBuff));
        W16(P + PLAYER_MAGIC_BUFF, uint16_t(c.magicBuff));
        // Left-overs of an earlier calculation are rebuilt, not added to.
        for (uint32_t i = 0; i < 8; ++i) W16(P + PLAYER_ATTACK + 2 * i, 333);
        for (uint32_t i = 0; i < 9; ++i) W16(P + PLAYER_DEFENCE + 2 * i, 333);
        Recalc();
        EXPECT_EQ(R16(P + PLAYER_STR), c.effStr);
        EXPECT_EQ(R16(P + PLAYER_MAG), c.effMag);
        for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(Attack(i), c.attack[i]) << "attack " << i;
        for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(Defence(i), c.defence[i]) << "defence " << i;
    }
}

TEST_F(StatsTest, EquipItemSlotsAndRecordAddresses) {
    ItemDefences(41, {0, 7});
    // Slot 2 is byte 3; slot 4 is byte 2; slot 3 is byte 4.
    Core_Call(ram, cpu, EquipItem, {41, 2});
    EXPECT_EQ(R8(P + PLAYER_EQUIPMENT + 3), 41);
    EXPECT_EQ(R32(P + PLAYER_ITEM_RECORDS + 12), 0x801DD318u + 32 * 41) << "the record address at 0x8019B574";
    EXPECT_EQ(Defence(1), 7) << "recalculated";
    Core_Call(ram, cpu, EquipItem, {47, 4});
    EXPECT_EQ(R8(P + PLAYER_EQUIPMENT + 2), 47);
    Core_Call(ram, cpu, EquipItem, {50, 3});
    EXPECT_EQ(R8(P + PLAYER_EQUIPMENT + 4), 50);
    for (uint32_t n : {0u, 1u, 5u, 6u}) EXPECT_EQ(R32(P + PLAYER_ITEM_RECORDS + 4 * n), 0u) << n;
    // Slot 7 stores nothing but still rebuilds and recalculates.
    W32(P + PLAYER_ITEM_RECORDS, 0x12345678);
    W16(P + PLAYER_DEFENCE + 2, 0);
    Core_Call(ram, cpu, EquipItem, {30, 7});
    for (uint32_t b : {0u, 1u, 5u, 6u}) EXPECT_EQ(R8(P + PLAYER_EQUIPMENT + b), PLAYER_NONE);
    EXPECT_EQ(R32(P + PLAYER_ITEM_RECORDS), 0u);
    EXPECT_EQ(Defence(1), 7);
    // Emptying a slot.
    Core_Call(ram, cpu, EquipItem, {255, 2});
    EXPECT_EQ(R8(P + PLAYER_EQUIPMENT + 3), PLAYER_NONE);
    EXPECT_EQ(R32(P + PLAYER_ITEM_RECORDS + 12), 0u);
    EXPECT_EQ(Defence(1), 0);
}

// Weapons are the items 0-20: each of them is equipped with its record at
// 0x801CB8AC + 68 x id, whose attack values the statistics take; any other
// id but 255 (from a save or map code) is no weapon.
TEST_F(StatsTest, WeaponsAreTheItemsZeroToTwenty) {
    struct Case {
        uint32_t id;
        uint8_t equipped;
    };
    const Case cases[] = {{0, 0}, {1, 1}, {17, 17}, {18, 18}, {19, 19}, {20, 20},
                          {21, 255}, {59, 255}, {254, 255}, {255, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        W8(P + PLAYER_WEAPON, 3);
        W32(P + PLAYER_WEAPON_RECORD_PTR, 0x12345678);
        const uint32_t record = 0x801CB8AC + 68 * c.id;
        if (c.id <= 20)
            for (uint32_t i = 0; i < 8; ++i) W16(record + 6 + 2 * i, uint16_t(c.id * 10 + i + 1));
        StartCapture();
        Core_Call(ram, cpu, EquipWeapon, {c.id});
        EndCapture();  // no model files here: each real weapon logs its missing model
        EXPECT_EQ(R8(P + PLAYER_WEAPON), c.equipped);
        EXPECT_EQ(R32(P + PLAYER_WEAPON_RECORD_PTR), c.equipped == 255 ? 0x12345678u : record);
        for (uint32_t i = 0; i < 8; ++i)
            EXPECT_EQ(Attack(i), c.equipped == 255 ? 0 : int16_t(c.id * 10 + i + 1)) << "attack " << i;
        // The statistics alone, with the id stored as a save leaves it.
        W8(P + PLAYER_WEAPON, uint8_t(c.id));
        Recalc();
        for (uint32_t i = 0; i < 8; ++i)
            EXPECT_EQ(Attack(i), c.id > 20 ? 0 : int16_t(c.id * 10 + i + 1)) << "recalculated, attack " << i;
    }
}

TEST_F(StatsTest, GrowthByUse) {
    struct Case {
        uint16_t uses, base;
        uint16_t usesAfter, baseAfter;
        std::vector<uint32_t> hud;
    };
    const Case cases[] = {
        {0, 50, 1, 50, {}},
        {98, 50, 99, 50, {}},
        {99, 50, 0, 51, {31}},
        {99, 998, 0, 999, {31}},
        {99, 999, 0, 999, {}},  // no message past the limit
    };
    for (const Case& c : cases) {
        ClearHud();
        W16(P + PLAYER_STR_USES, c.uses);
        W16(P + PLAYER_BASE_STR, c.base);
        Core_Call(ram, cpu, GrowStrength);
        EXPECT_EQ(R16(P + PLAYER_STR_USES), c.usesAfter) << c.uses << "/" << c.base;
        EXPECT_EQ(R16(P + PLAYER_BASE_STR), c.baseAfter) << c.uses << "/" << c.base;
        EXPECT_EQ(Hud(), c.hud) << c.uses << "/" << c.base;
        // Magic alike, with message 32.
        ClearHud();
        W16(P + PLAYER_MAG_USES, c.uses);
        W16(P + PLAYER_BASE_MAG, c.base);
        Core_Call(ram, cpu, GrowMagic);
        EXPECT_EQ(R16(P + PLAYER_BASE_MAG), c.baseAfter);
        EXPECT_EQ(Hud().size(), c.hud.size());
        if (!Hud().empty()) {
            EXPECT_EQ(Hud()[0], 32u);
        }
    }
    EXPECT_EQ(R16(P + PLAYER_STR), 999) << "a growth recalculates";
    W16(P + PLAYER_STR, 60);
    W16(P + PLAYER_MAG, 60);
    EXPECT_EQ(Core_Call(ram, cpu, HasSpecialMoveStats), 1u);
    W16(P + PLAYER_MAG, 59);
    EXPECT_EQ(Core_Call(ram, cpu, HasSpecialMoveStats), 0u);
}

TEST_F(StatsTest, Levelling) {
    for (uint32_t r = 0; r < 100; ++r) LevelRow(r, uint16_t(100 + 10 * r), uint16_t(20 + r), 2, 3, 100 * (r + 1));
    LevelRow(98, 900, 300, 4, 5, 50000);
    LevelRow(99, 930, 310, 6, 7, 60000);
    auto start = [&](uint8_t level, int32_t exp, int32_t next) {
        W8(P + PLAYER_LEVEL, level);
        W32(P + PLAYER_EXP, uint32_t(exp));
        W32(P + PLAYER_EXP_NEXT, uint32_t(next));
        W16(P + PLAYER_MAX_HP, 100);
        W16(P + PLAYER_MAX_MP, 20);
        W16(P + PLAYER_BASE_STR, 10);
        W16(P + PLAYER_BASE_MAG, 10);
        W16(P + PLAYER_HP, 55);
        W16(P + PLAYER_MP, 5);
        ClearHud();
    };
    // Two levels at once from level 1: rows 1 and 2, one message each; HP
    // and MP stay.
    start(1, 0, 100);
    Core_Call(ram, cpu, GainExperience, {250});
    EXPECT_EQ(R8(P + PLAYER_LEVEL), 3);
    EXPECT_EQ(R32(P + PLAYER_EXP), 250u);
    EXPECT_EQ(R32(P + PLAYER_EXP_NEXT), 300u);
    EXPECT_EQ(R16(P + PLAYER_MAX_HP), 120);
    EXPECT_EQ(R16(P + PLAYER_MAX_MP), 22);
    EXPECT_EQ(R16(P + PLAYER_BASE_STR), 14);
    EXPECT_EQ(R16(P + PLAYER_BASE_MAG), 16);
    EXPECT_EQ(R16(P + PLAYER_STR), 14) << "recalculated";
    EXPECT_EQ(R16(P + PLAYER_HP), 55);
    EXPECT_EQ(R16(P + PLAYER_MP), 5);
    EXPECT_EQ(Hud(), (std::vector<uint32_t>{0, 0}));
    // The amount is the low 16 bits, signed: 0x18000 adds -32768.
    start(3, 40000, 999999);
    Core_Call(ram, cpu, GainExperience, {0x18000});
    EXPECT_EQ(int32_t(R32(P + PLAYER_EXP)), 40000 - 32768);
    start(3, 100, 999999);
    Core_Call(ram, cpu, GainExperience, {0x8000});
    EXPECT_EQ(int32_t(R32(P + PLAYER_EXP)), 100 - 32768) << "no lower limit";
    // Capped at 999999; a requirement above it never levels again.
    start(7, 999990, 1000000);
    Core_Call(ram, cpu, GainExperience, {500});
    EXPECT_EQ(R32(P + PLAYER_EXP), 999999u);
    EXPECT_EQ(R8(P + PLAYER_LEVEL), 7);
    EXPECT_TRUE(Hud().empty());
    // From 100 to 101: row 99 minus row 98, not a row.
    start(100, 10, 10);
    W16(P + PLAYER_MAX_HP, 950);
    Core_Call(ram, cpu, GainExperience, {0});
    EXPECT_EQ(R8(P + PLAYER_LEVEL), 101);
    EXPECT_EQ(R16(P + PLAYER_MAX_HP), 980);
    EXPECT_EQ(R16(P + PLAYER_MAX_MP), 30);
    EXPECT_EQ(R16(P + PLAYER_BASE_STR), 16);
    EXPECT_EQ(R16(P + PLAYER_BASE_MAG), 17);
    EXPECT_EQ(R32(P + PLAYER_EXP_NEXT), 10u + 10000u);
    // The maxima and base values stop at 999; the level at 255.
    start(100, 999999, 0);
    LevelRow(98, 0, 0, 0, 0, 0);
    LevelRow(99, 100, 0, 0, 0, 0);
    Core_Call(ram, cpu, GainExperience, {0});
    EXPECT_EQ(R8(P + PLAYER_LEVEL), 255);
    EXPECT_EQ(R16(P + PLAYER_MAX_HP), 999);
    EXPECT_EQ(Hud(), std::vector<uint32_t>(HUD_MESSAGE_SLOTS, 0)) << "a message a level, as many as the queue holds";
}

// A level-up's maximum HP and MP (from the row) and base STR and MAG (plus
// the row's steps): each value of 1000 or more becomes 999; 999 and below
// stay as they land. One level from 10 takes row 10.
TEST_F(StatsTest, ALevelUpHoldsEachStatisticTo999) {
    struct Case {
        uint16_t value, kept;
    };
    const Case cases[] = {{998, 998}, {999, 999}, {1000, 999}, {1001, 999}, {4000, 999}};
    // 0 max HP, 1 max MP, 2 base STR, 3 base MAG.
    for (int stat = 0; stat < 4; ++stat) {
        for (const Case& c : cases) {
            W8(P + PLAYER_LEVEL, 10);
            W32(P + PLAYER_EXP, 0);
            W32(P + PLAYER_EXP_NEXT, 50);
            W16(P + PLAYER_MAX_HP, 100);
            W16(P + PLAYER_MAX_MP, 20);
            W16(P + PLAYER_BASE_STR, 10);
            W16(P + PLAYER_BASE_MAG, 10);
            // The row lands the one statistic on the case's value, the
            // others on 500.
            LevelRow(10, stat == 0 ? c.value : 500, stat == 1 ? c.value : 500, uint16_t(stat == 2 ? c.value - 10 : 490),
                     uint16_t(stat == 3 ? c.value - 10 : 490), 1000000);
            Core_Call(ram, cpu, GainExperience, {60});
            ASSERT_EQ(R8(P + PLAYER_LEVEL), 11);
            const uint16_t got[4] = {uint16_t(R16(P + PLAYER_MAX_HP)), uint16_t(R16(P + PLAYER_MAX_MP)),
                                     uint16_t(R16(P + PLAYER_BASE_STR)), uint16_t(R16(P + PLAYER_BASE_MAG))};
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(got[k], k == stat ? c.kept : 500) << "statistic " << stat << " landing on " << c.value;
        }
    }
}

// EquipWeapon's resets, for a weapon and for none: recovery count 10, both
// gauge words 0, the swing idle, the word at 0x8019B54C, the special-move
// window and the guard 0; the statistics rebuilt.
TEST_F(StatsTest, EquipWeaponResetsTheSwing) {
    for (uint32_t id : {2u, 255u}) {
        SCOPED_TRACE(id);
        W8(0x8019B4CF, 0);
        W16(0x8019B4DE, 4000);
        W16(0x8019B4E0, 3000);
        W16(0x8019B554, 700);
        W32(0x8019B54C, 0x11223344);
        W8(0x8019B55A, 9);
        W8(0x8019B564, 1);
        W16(P + PLAYER_ATTACK, 55);
        if (id != 255) W16(WeaponRecordAddr(id) + WEAPON_ATTACK, 21);
        StartCapture();
        Core_Call(ram, cpu, EquipWeapon, {id});
        EndCapture();  // no model files here
        EXPECT_EQ(R8(0x8019B4CF), 10);
        EXPECT_EQ(R16(0x8019B4DE), 0);
        EXPECT_EQ(R16(0x8019B4E0), 0);
        EXPECT_EQ(int16_t(R16(0x8019B554)), -1);
        EXPECT_EQ(R32(0x8019B54C), 0u);
        EXPECT_EQ(R8(0x8019B55A), 0);
        EXPECT_EQ(R8(0x8019B564), 0);
        EXPECT_EQ(Attack(0), id == 255 ? 0 : 21) << "rebuilt";
    }
}
