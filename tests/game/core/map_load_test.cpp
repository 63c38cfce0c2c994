// Map loading: the world shift, map-change requests, the contents and
// database steps on RAM of our own; and the whole machine on the demo disc
// through the game harness (files in, traces, the music fade, oversize files
// and bad map ids refused).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "console/sound/sequencer.h"
#include "core/call.h"
#include "core/function_map.h"
#include "game/core/disc_queue.h"
#include "game/core/game_globals.h"
#include "game/core/map_load.h"
#include "game/core/progress.h"
#include "game/core/sound_system.h"
#include "game/objects/effect.h"
#include "game/objects/enemy.h"
#include "game/objects/world_object.h"
#include "game/player/player_record.h"
#include "game/player/player_spawn.h"
#include "game/render/anim_cache.h"
#include "game/render/model_packs.h"
#include "tests/support/demo_map0.h"
#include "tests/support/game_harness.h"
#include "tests/support/guest_fixture.h"
#include "tools/lib/database_writer.h"
#include "tools/lib/demo_maps.h"
#include "tools/lib/demo_render.h"
#include "tools/lib/demo_sound.h"
#include "tools/lib/map_contents_writer.h"
#include "tools/lib/map_grid_writer.h"
#include "tools/lib/section_chain.h"

namespace {

constexpr uint32_t MLB = MAP_LOAD_BLOCK;

struct MapLoadRam : GuestFixture {
    void SetUp() override {
        GuestFixture::SetUp();
        Core_InitFunctionMap();
        Call(NewGameReset);
    }
    void TearDown() override {
        Core_ClearFunctionMap();
        GuestFixture::TearDown();
    }
    void SetIds(uint32_t at, std::initializer_list<uint8_t> ids) {
        uint32_t i = 0;
        for (uint8_t v : ids) W8(at + i++, v);
    }
    std::vector<uint8_t> Ids(uint32_t at) { return ReadBytes(at, MAP_ID_COUNT); }
    // Map_RequestChange with its eight byte arguments.
    void Request(uint8_t map, uint8_t texture, uint8_t image, uint8_t bank, uint8_t music, int8_t x = 127,
                 int8_t z = 127, int8_t h = 127) {
        Core_Call(ram, cpu, Map_RequestChange,
                  {map, texture, image, bank, music, uint32_t(uint8_t(x)), uint32_t(uint8_t(z)), uint32_t(uint8_t(h))});
    }
};

// A shift moves the player and every live record; free records and effects
// drawn with both bits 2 and 3 stay where they are.
TEST_F(MapLoadRam, TheWorldShiftMovesEveryLivePositionAndNothingElse) {
    auto put3 = [&](uint32_t at, int32_t x, int32_t y, int32_t z) {
        W32(at, uint32_t(x));
        W32(at + 4, uint32_t(y));
        W32(at + 8, uint32_t(z));
    };
    auto get3 = [&](uint32_t at) {
        return std::vector<int32_t>{int32_t(R32(at)), int32_t(R32(at + 4)), int32_t(R32(at + 8))};
    };
    put3(PLAYER_RECORD + PLAYER_X, 71680, -12800, 98304);
    for (uint32_t i = 0; i < EFFECT_SLOT_COUNT; ++i) W8(EffectSlotAddr(i), EFFECT_FREE);
    for (uint32_t i = 0; i < WORLD_OBJECT_COUNT; ++i) W16(WorldObjectAddr(i) + OBJECT_TYPE_ID, OBJECT_TYPE_NONE);
    for (uint32_t i = 0; i < ENEMY_SLOT_COUNT; ++i) W8(EnemySlotAddr(i), ENEMY_KIND_FREE);
    struct Rec {
        uint32_t position;
        bool moves;
    };
    std::vector<Rec> recs;
    // Effects: live plain, live with bit 2 only, live with bits 2 and 3, free.
    const uint8_t draw[3] = {0x00, 0x04, 0x0C};
    for (uint32_t i = 0; i < 3; ++i) {
        W8(EffectSlotAddr(i), 1);
        W8(EffectSlotAddr(i) + EFFECT_DRAW_CONTROL, draw[i]);
        recs.push_back({EffectSlotAddr(i) + EFFECT_X, i < 2});
    }
    recs.push_back({EffectSlotAddr(3) + EFFECT_X, false});
    W16(WorldObjectAddr(0) + OBJECT_TYPE_ID, 7);
    W8(WorldObjectAddr(0) + OBJECT_CLASS, OBJECT_CLASS_NONE);  // the class does not matter, the type does
    recs.push_back({WorldObjectAddr(0) + OBJECT_X, true});
    recs.push_back({WorldObjectAddr(395) + OBJECT_X, false});
    W8(EnemySlotAddr(199), 1);
    recs.push_back({EnemySlotAddr(199) + ENEMY_X, true});
    recs.push_back({EnemySlotAddr(0) + ENEMY_X, false});
    for (size_t k = 0; k < recs.size(); ++k) put3(recs[k].position, int32_t(1000 * k), -500, 7);

    Core_Call(ram, cpu, Map_ShiftWorld, {2048, uint32_t(-384), uint32_t(-4096)});
    EXPECT_EQ(get3(PLAYER_RECORD + PLAYER_X), (std::vector<int32_t>{71680 + 2048, -12800 - 384, 98304 - 4096}));
    for (size_t k = 0; k < recs.size(); ++k) {
        const int32_t x = int32_t(1000 * k);
        std::vector<int32_t> want = recs[k].moves ? std::vector<int32_t>{x + 2048, -500 - 384, 7 - 4096}
                                                  : std::vector<int32_t>{x, -500, 7};
        EXPECT_EQ(get3(recs[k].position), want) << "record " << k;
    }
}

// The enemy types come over with their action offsets made pointers into
// EnemyTypeData, -1 made 0, and the list ends at the first type whose byte
// 0 is 255; the three sections after the types are found by their length
// words, whatever their lengths.
TEST_F(MapLoadRam, TheContentsFileGivesRelocatedEnemyTypesAndItsSectionsInOrder) {
    tools::MapContents c;
    c.enemyTypes[0].bytes[0] = 1;
    c.enemyTypes[0].SetActionOffset(0, 0);
    c.enemyTypes[0].SetActionOffset(1, 120);
    c.enemyTypes[1].bytes[0] = 2;
    c.enemyTypes[1].SetActionOffset(15, 8188);
    c.enemyTypes[2].bytes[0] = 255;  // the end
    c.enemyTypes[3].bytes[0] = 3;
    c.enemyTypes[3].SetActionOffset(0, 64);
    // Sections of odd sizes: the placements' own lengths say where the next
    // one starts. The enemy section's first placement (kind 1 of type 1) is
    // found in slot 0; the second names type 3, after the list's end, which
    // leaves its slot free; the decorations' first record names pack 0xDEDE,
    // their second reaches past their section.
    std::vector<uint8_t> enemies(48, 0xFF), objects(24, 0x0B), decorations(24, 0xDE);
    enemies[0] = 1;
    enemies[1] = 1;
    enemies[4] = 7;  // home cell x
    enemies[16] = 1;
    enemies[17] = 3;
    std::vector<uint8_t> file =
        tools::BuildSectionChain({tools::EnemyTypeSectionBytes(c), enemies, objects, decorations});
    WriteBytes(LOAD_BUFFER, file);
    // The object placements are built: their kinds' hook answers 0.
    for (uint32_t k = 0; k < MAP_HOOK_TABLE_WORDS; ++k) W32(DEFAULT_MAP_HOOK_TABLE + 4 * k, 0x800182A0);
    W32(MAP_HOOK_TABLE_PTR, DEFAULT_MAP_HOOK_TABLE);
    ASSERT_TRUE(Map_TakeContents(ram, cpu, uint32_t(file.size())));
    auto action = [&](uint32_t type, uint32_t k) { return R32(EnemyTypeAddr(type) + ENEMY_TYPE_FIRST_ACTION + 4 * k); };
    EXPECT_EQ(action(0, 0), ENEMY_TYPE_DATA);
    EXPECT_EQ(action(0, 1), ENEMY_TYPE_DATA + 120);
    EXPECT_EQ(action(0, 2), 0u);
    EXPECT_EQ(action(1, 15), ENEMY_TYPE_DATA + 8188);
    EXPECT_EQ(action(2, 0), 0xFFFFFFFFu) << "the end record is not relocated";
    EXPECT_EQ(action(3, 0), 64u) << "types after the end are not relocated";
    EXPECT_EQ(R8(EnemySlotAddr(0) + ENEMY_KIND), 1);
    EXPECT_EQ(R8(EnemySlotAddr(0) + ENEMY_TYPE), 1);
    EXPECT_EQ(R8(EnemySlotAddr(0) + ENEMY_HOME_CELL_X), 7);
    EXPECT_EQ(R8(EnemySlotAddr(1) + ENEMY_KIND), ENEMY_KIND_FREE);
    EXPECT_EQ(R8(EnemySlotAddr(2) + ENEMY_KIND), ENEMY_KIND_FREE);
    // Object 0 from the placement section's one record, object 1 from the
    // bytes after it (the decorations' length word, then their bytes), the
    // records past the file's end none.
    EXPECT_EQ(R16(WorldObjectAddr(0) + OBJECT_TYPE_ID), 0x0B0B);
    EXPECT_EQ(R32(WorldObjectAddr(0) + OBJECT_X), 0x0Bu * 2048 + 0x0B0B);
    EXPECT_EQ(R16(WorldObjectAddr(1) + OBJECT_TYPE_ID), 0xDEDE);
    EXPECT_EQ(R16(WorldObjectAddr(2) + OBJECT_TYPE_ID), OBJECT_TYPE_NONE);
    // The decorations: the one 16-byte record of the last section, the
    // records past its length none.
    EXPECT_EQ(R16(MapDecorationAddr(0) + MD_SLOT), 0xDEDEu);
    EXPECT_EQ(R16(MapDecorationAddr(1) + MD_SLOT), MAP_DECORATION_EMPTY);
}

TEST_F(MapLoadRam, AContentsFileWhoseSectionsRunPastItsEndIsRefused) {
    const std::vector<uint8_t> good = tools::BuildMapContentsFile(tools::DemoMapContents(0));
    std::vector<uint8_t> bad = good;
    bad[12992 + 4 + 2] = 0xFF;  // the enemy placements' length word, grown past the file
    std::vector<uint8_t> cut(good.begin(), good.end() - 8);
    for (const std::vector<uint8_t>* f : {&bad, &cut}) {
        Ram_Fill(ram, ENEMY_TYPES, 0x5A, 12992);
        WriteBytes(LOAD_BUFFER, *f);
        StartCapture();
        EXPECT_FALSE(Map_TakeContents(ram, cpu, uint32_t(f->size())));
        EXPECT_EQ(EndCapture(), "[ERROR] Map_Load: the contents file of map 0 ends inside its sections: not used\n");
        EXPECT_EQ(R32(ENEMY_TYPES), 0x5A5A5A5Au) << "nothing copied";
    }
}

// The enemy types are copied at their fixed size, 3248 words: a contents
// file whose type section is shorter (its chain whole) is refused with its
// line, nothing copied and no enemy placed.
TEST_F(MapLoadRam, AContentsFileWithAShortEnemyTypeSectionIsRefused) {
    constexpr uint32_t TYPE_BYTES = 3248 * 4;
    const tools::MapContents c = tools::DemoMapContents(0);
    std::vector<uint8_t> types = tools::EnemyTypeSectionBytes(c);
    ASSERT_EQ(types.size(), TYPE_BYTES);
    types.resize(TYPE_BYTES - 120);  // one record short
    const std::vector<uint8_t> file = tools::BuildSectionChain(
        {types, tools::EnemyPlacementBytes(c), tools::ObjectPlacementBytes(c), tools::DecorationBytes(c)});
    Ram_Fill(ram, ENEMY_TYPES, 0x5A, TYPE_BYTES);
    for (uint32_t i = 0; i < ENEMY_SLOT_COUNT; ++i) W8(EnemySlotAddr(i) + ENEMY_KIND, ENEMY_KIND_FREE);
    WriteBytes(LOAD_BUFFER, file);
    StartCapture();
    EXPECT_FALSE(Map_TakeContents(ram, cpu, uint32_t(file.size())));
    EXPECT_EQ(EndCapture(),
              "[ERROR] Map_Load: the contents file of map 0 has 12872 bytes of enemy types, fewer than their 12992: "
              "not used\n");
    EXPECT_EQ(ReadBytes(ENEMY_TYPES, TYPE_BYTES), std::vector<uint8_t>(TYPE_BYTES, 0x5A)) << "nothing copied";
    for (uint32_t i = 0; i < ENEMY_SLOT_COUNT; ++i) EXPECT_EQ(R8(EnemySlotAddr(i) + ENEMY_KIND), ENEMY_KIND_FREE) << i;
}

// The tile file: [u32 length][the grid, 16000 words][u32 length][the
// collision table, 1536 words], the table found 4 bytes past the first
// length's end. Both are copied at their fixed sizes; a file that ends
// before either (a first length that puts the table past the end, one that
// wraps round, a file cut short) is refused with its line and the map keeps
// the grid and table it had.
TEST_F(MapLoadRam, ATileFileWhoseSectionsRunPastItsEndIsRefused) {
    constexpr uint32_t GRID_BYTES = 16000 * 4, TABLE_BYTES = 1536 * 4;
    const std::vector<uint8_t> good = tools::BuildMapTileFile(tools::DemoMap1Grid(), tools::DemoCollisionTable());
    ASSERT_EQ(good.size(), 4 + GRID_BYTES + 4 + TABLE_BYTES);
    auto withFirstLength = [&](uint32_t length) {
        std::vector<uint8_t> f = good;
        for (int i = 0; i < 4; ++i) f[size_t(i)] = uint8_t(length >> (8 * i));
        return f;
    };
    const std::vector<uint8_t> bad[] = {
        withFirstLength(GRID_BYTES + 8),  // the table's last 8 bytes past the end
        withFirstLength(0xFFFFFFF8u),     // 4 + length + 4 wraps to the file's start
        std::vector<uint8_t>(good.begin(), good.end() - 4),
        std::vector<uint8_t>(good.begin(), good.begin() + 4 + GRID_BYTES - 2),
    };
    for (const std::vector<uint8_t>& f : bad) {
        Ram_Fill(ram, MAP_GRID, 0x5A, GRID_BYTES);
        Ram_Fill(ram, COLLISION_PROGRAM, 0x5A, TABLE_BYTES);
        Ram_Fill(ram, LOAD_BUFFER, 0x33, LOAD_BUFFER_SIZE);
        WriteBytes(LOAD_BUFFER, f);
        StartCapture();
        EXPECT_FALSE(Map_TakeTileFile(ram, uint32_t(f.size()))) << f.size();
        EXPECT_EQ(EndCapture(), "[ERROR] Map_Load: the tile file of map 0 ends inside its sections: not used\n");
        EXPECT_EQ(ReadBytes(MAP_GRID, GRID_BYTES), std::vector<uint8_t>(GRID_BYTES, 0x5A)) << "grid kept";
        EXPECT_EQ(ReadBytes(COLLISION_PROGRAM, TABLE_BYTES), std::vector<uint8_t>(TABLE_BYTES, 0x5A)) << "table kept";
    }
    // The whole file is taken, and a first length that moves the table
    // inside the file moves where it is taken from.
    WriteBytes(LOAD_BUFFER, good);
    EXPECT_TRUE(Map_TakeTileFile(ram, uint32_t(good.size())));
    EXPECT_EQ(ReadBytes(MAP_GRID, GRID_BYTES), std::vector<uint8_t>(good.begin() + 4, good.begin() + 4 + GRID_BYTES));
    EXPECT_EQ(ReadBytes(COLLISION_PROGRAM, TABLE_BYTES), std::vector<uint8_t>(good.end() - TABLE_BYTES, good.end()));
    std::vector<uint8_t> longer = withFirstLength(GRID_BYTES + 4);
    longer.insert(longer.end(), {1, 2, 3, 4});
    WriteBytes(LOAD_BUFFER, longer);
    EXPECT_TRUE(Map_TakeTileFile(ram, uint32_t(longer.size())));
    EXPECT_EQ(ReadBytes(COLLISION_PROGRAM, TABLE_BYTES),
              std::vector<uint8_t>(longer.end() - TABLE_BYTES, longer.end()));
    // The staging buffer ends where the grid begins (0x801BA8AC up to
    // 0x801CBD74): a table the first length puts past it lies where the
    // grid's copy has just written, and is refused; one that ends at the
    // buffer's end is taken.
    constexpr uint32_t STAGING = 0x801CBD74 - 0x801BA8AC;
    for (uint32_t past : {4u, 0u}) {
        std::vector<uint8_t> f = withFirstLength(STAGING - 8 - TABLE_BYTES + past);
        f.resize(STAGING + past);
        std::fill(f.end() - TABLE_BYTES, f.end(), 0x77);
        Ram_Fill(ram, COLLISION_PROGRAM, 0x5A, TABLE_BYTES);
        WriteBytes(LOAD_BUFFER, f);
        StartCapture();
        EXPECT_EQ(Map_TakeTileFile(ram, uint32_t(f.size())), past == 0) << past;
        if (past) {
            EXPECT_EQ(EndCapture(),
                      "[ERROR] Map_Load: the tile file of map 0 has its collision table past the staging buffer: not "
                      "used\n");
            EXPECT_EQ(ReadBytes(COLLISION_PROGRAM, TABLE_BYTES), std::vector<uint8_t>(TABLE_BYTES, 0x5A));
        } else {
            EXPECT_EQ(EndCapture(), "");
            EXPECT_EQ(ReadBytes(COLLISION_PROGRAM, TABLE_BYTES), std::vector<uint8_t>(TABLE_BYTES, 0x77));
        }
    }
}

// Each database section goes to its table; one larger than its table's room
// is refused with its line and leaves the table and what follows it alone,
// while the sections after it are still found and copied.
TEST_F(MapLoadRam, DatabaseSectionsGoToTheirTablesAndOversizeOnesAreRefused) {
    tools::GameDatabaseSections db;
    tools::DemoAddDatabaseTables(db);
    db.objectTypes.assign(7680 + 8, 0x11);   // two words more than 320 types
    db.soundEffects.assign(2560, 0x22);
    db.lightDefaults.assign(3520, 0x33);
    const std::vector<uint8_t> file = tools::BuildGameDatabase(db);
    WriteBytes(MODEL_PACK_HEAP, file);
    Ram_Fill(ram, OBJECT_TYPES, 0x77, 7680 + 8);
    StartCapture();
    Map_SpreadDatabase(ram, cpu, uint32_t(file.size()));
    const std::string log = EndCapture();
    EXPECT_NE(log.find("[ERROR] Game database: section 0 (ObjectType) is 7688 bytes, larger than its 7680-byte "
                       "area: not loaded\n"),
              std::string::npos)
        << log;
    // The last section ends where the file ends: it is taken.
    EXPECT_EQ(log.find("runs past the end"), std::string::npos) << log;
    EXPECT_EQ(log.find("the file ends before"), std::string::npos) << log;
    EXPECT_EQ(R32(OBJECT_TYPES), 0x77777777u);
    EXPECT_EQ(R32(WORLD_OBJECTS), 0x77777777u) << "nothing past the object types' room";
    EXPECT_EQ(ReadBytes(0x80079194, db.levels.size()), db.levels);
    EXPECT_EQ(ReadBytes(0x8019AA8C, 2560), db.soundEffects);
    EXPECT_EQ(ReadBytes(0x8006E4E4, 3520), db.lightDefaults);
    EXPECT_EQ(ReadBytes(0x801CB8AC, db.weapons.size()), db.weapons);

    // A section whose length runs past the file ends the walk there.
    std::vector<uint8_t> cut = tools::BuildGameDatabase(db);
    cut.resize(cut.size() - 2);
    WriteBytes(MODEL_PACK_HEAP, cut);
    StartCapture();
    Map_SpreadDatabase(ram, cpu, uint32_t(cut.size()));
    EXPECT_NE(EndCapture().find("[ERROR] Game database: section 8 (model file 2) of " +
                                std::to_string(db.modelFile2.size()) + " bytes runs past the end of the file\n"),
              std::string::npos);
}

// A database cut between its sections ends the walk at the first section
// it does not hold, with its line; a length word with nothing after it is
// an empty section; a section cut a byte short runs past the end.
TEST_F(MapLoadRam, ADatabaseCutShortEndsTheWalkAtTheSectionItLacks) {
    tools::GameDatabaseSections db;
    tools::DemoAddDatabaseTables(db);
    std::vector<uint8_t> file = tools::BuildGameDatabase(db);
    size_t end3 = 0;  // where section 3 (LevelTable) ends
    const auto sections = tools::GameDatabaseSectionList(db);
    for (size_t k = 0; k < 4; ++k) end3 += 4 + sections[k].size();
    struct Case {
        size_t size;
        bool emptyLast;  // the last four bytes a length word of 0
        const char* line;
    };
    const Case cases[] = {
        {end3, false, "[ERROR] Game database: the file ends before section 4 (SpellTable)\n"},
        {end3 + 3, false, "[ERROR] Game database: the file ends before section 4 (SpellTable)\n"},
        {end3 + 4, true, "[ERROR] Game database: the file ends before section 5 (LightDefaults)\n"},
        {end3 - 1, false, "[ERROR] Game database: section 3 (LevelTable) of 1200 bytes runs past the end of the file\n"},
        {4, true, "[ERROR] Game database: the file ends before section 1 (WeaponRecord)\n"},
        {3, false, "[ERROR] Game database: the file ends before section 0 (ObjectType)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::vector<uint8_t> cut(file.begin(), file.begin() + c.size);
        if (c.emptyLast) std::fill(cut.end() - 4, cut.end(), 0);
        Ram_Fill(ram, MODEL_PACK_HEAP, 0x66, 0x10000);
        WriteBytes(MODEL_PACK_HEAP, cut);
        Ram_Fill(ram, 0x80079194, 0, 1200);
        StartCapture();
        Map_SpreadDatabase(ram, cpu, uint32_t(cut.size()));
        const std::string log = EndCapture();
        EXPECT_EQ(log, c.line);
        EXPECT_EQ(ReadBytes(0x80079194, 1200) == db.levels, c.size >= end3) << "the level table";
    }
}

// The weapons are the items 0-20: record id at 0x801CB8AC + 68 x id. A
// section of 21 records is copied whole, its last three on the first cells
// of the map grid (0x801CBD74), which the first map writes whole before
// anything reads it. A longer section gives the 21 records and nothing
// past them, with its line: the weapons are never left at zero.
TEST_F(MapLoadRam, TheWeaponSectionGivesWeapons0To20) {
    struct Case {
        uint32_t records;
        bool cut;
    };
    for (const Case c : {Case{18, false}, Case{21, false}, Case{22, true}, Case{40, true}}) {
        SCOPED_TRACE(c.records);
        tools::GameDatabaseSections db;
        tools::DemoAddDatabaseTables(db);
        db.weapons.assign(68 * c.records, 0);
        for (size_t i = 0; i < db.weapons.size(); ++i) db.weapons[i] = uint8_t(i / 68 * 11 + i % 68 + 1);
        const std::vector<uint8_t> file = tools::BuildGameDatabase(db);
        WriteBytes(MODEL_PACK_HEAP, file);
        Ram_Fill(ram, 0x801CB8AC, 0, 68 * 40);
        StartCapture();
        Map_SpreadDatabase(ram, cpu, uint32_t(file.size()));
        const std::string log = EndCapture();
        const uint32_t kept = c.records < 21 ? c.records : 21;
        for (uint32_t id = 0; id < kept; ++id)
            EXPECT_EQ(ReadBytes(0x801CB8AC + 68 * id, 68),
                      std::vector<uint8_t>(db.weapons.begin() + 68 * id, db.weapons.begin() + 68 * (id + 1)))
                << "weapon " << id;
        EXPECT_EQ(ReadBytes(0x801CB8AC + 68 * kept, 68 * (40 - kept)), std::vector<uint8_t>(68 * (40 - kept), 0))
            << "nothing past the records taken";
        if (c.cut) {
            EXPECT_NE(log.find("[ERROR] Game database: section 1 (WeaponRecord) is " + std::to_string(68 * c.records) +
                               " bytes, larger than its 1428-byte area: its first 1428 bytes loaded\n"),
                      std::string::npos)
                << log;
        } else {
            EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
        }
        EXPECT_EQ(ReadBytes(0x8019AA8C, db.soundEffects.size()), db.soundEffects) << "the sections after it";
    }
}

// The item records are copied from item 21 on to 0x801DD5B8; the
// sequencer's table of its sequences' players follows 2048 bytes later
// (0x801DDDB8), set up by the sound system before the database is read. An
// item section that would reach it is refused with its line, and the table
// keeps the players it names.
TEST_F(MapLoadRam, AnItemSectionReachingTheSequencerTableIsRefused) {
    constexpr uint32_t SEQ_TABLE = 0x801DDDB8;
    for (uint32_t bytes : {2048u + 32u, 2048u}) {
        tools::GameDatabaseSections db;
        tools::DemoAddDatabaseTables(db);
        db.items.assign(bytes, 0x5C);
        const std::vector<uint8_t> file = tools::BuildGameDatabase(db);
        WriteBytes(MODEL_PACK_HEAP, file);
        Ram_Fill(ram, 0x801DD5B8, 0, 2048);
        W32(SEQ_TABLE, 0x8009DF30);
        W32(SEQ_TABLE + 4, 0x8009DF30 + 172);
        StartCapture();
        Map_SpreadDatabase(ram, cpu, uint32_t(file.size()));
        const std::string log = EndCapture();
        EXPECT_EQ(R32(SEQ_TABLE), 0x8009DF30u) << bytes;
        EXPECT_EQ(R32(SEQ_TABLE + 4), 0x8009DF30u + 172) << bytes;
        if (bytes > 2048) {
            EXPECT_NE(log.find("[ERROR] Game database: section 2 (ItemRecord) is 2080 bytes, larger than its "
                               "2048-byte area: not loaded\n"),
                      std::string::npos)
                << log;
            EXPECT_EQ(R32(0x801DD5B8), 0u) << "not copied";
        } else {
            EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
            EXPECT_EQ(ReadBytes(0x801DD5B8, 2048), std::vector<uint8_t>(2048, 0x5C));
        }
    }
}

// A request for what is there already changes nothing; a new one is taken
// with its ids unchanged (255 stays 255), the map left stored and the
// highest map reached raised.
TEST_F(MapLoadRam, ARequestIsTakenOnceAndTheMapLeftIsStored) {
    SetIds(MAP_IDS, {0, 0, 0, 0, 0});
    W8(EVENT_FLAGS, 0);
    Request(0, 255, 255, 255, 255);
    EXPECT_EQ(R16(MLB + MLB_LOADING), 0u) << "already there";
    Request(1, 255, 2, 255, 1);
    EXPECT_EQ(R16(MLB + MLB_LOADING), 1u);
    EXPECT_EQ(R16(MLB + MLB_STATE), 0u);
    EXPECT_EQ(Ids(MLB + MLB_REQUESTED), (std::vector<uint8_t>{1, 255, 2, 255, 1}));
    EXPECT_EQ(R8(MLB + MLB_TEXTURE_PENDING), 0u);
    EXPECT_EQ(R8(MLB + MLB_SHIFT_X), 127u);
    EXPECT_EQ(R8(EVENT_FLAGS), 1u);
    EXPECT_NE(R16(MAP_STATE_OFFSETS + 0), MAP_STATE_NO_RECORD) << "map 0's state stored";
    // While a load is pending, a request is compared with it through the
    // map id alone: one naming map 1 throughout is the same request.
    Request(1, 1, 1, 1, 1);
    EXPECT_EQ(Ids(MLB + MLB_REQUESTED), (std::vector<uint8_t>{1, 1, 1, 1, 1}));
    W8(EVENT_FLAGS, 0);
    Request(1, 1, 1, 1, 1);
    EXPECT_EQ(R8(EVENT_FLAGS), 0u) << "not taken again";
}

// The shift comes in the stack words after the music (+20 x, +24 z, +28
// height) and goes to bytes +23, +24 and +25 of the control block.
TEST_F(MapLoadRam, ARequestTakesItsShiftInXZAndHeight) {
    SetIds(MAP_IDS, {0, 0, 0, 0, 0});
    Request(1, 255, 255, 255, 255, 1, -2, 3);
    EXPECT_EQ(R16(MLB + MLB_LOADING), 1u);
    EXPECT_EQ(int8_t(R8(MLB + 23)), 1);
    EXPECT_EQ(int8_t(R8(MLB + 24)), -2);
    EXPECT_EQ(int8_t(R8(MLB + 25)), 3);
}

TEST_F(MapLoadRam, MusicTwoHundredOnlyResumesTheMusic) {
    SetIds(MAP_IDS, {0, 0, 0, 0, 0});
    W16(MLB + MLB_LOADING, 0);
    W32(MUSIC_PLAYING, 1);
    Request(3, 3, 3, 3, 200);
    EXPECT_EQ(R16(MLB + MLB_LOADING), 0u);
    EXPECT_EQ(Ids(MLB + MLB_REQUESTED), (std::vector<uint8_t>{0, 0, 0, 0, 0}));
}

// A map change away from a map the pending load entered at an offset moves
// the world back: the new shift is the pending one negated.
TEST_F(MapLoadRam, LeavingAShiftedMapBeforeItsLoadEndsShiftsTheWorldBack) {
    SetIds(MAP_IDS, {0, 0, 0, 0, 0});
    W16(MLB + MLB_LOADING, 1);
    W16(MLB + MLB_STATE, MAP_STATE_LOADING_TILESET);
    SetIds(MLB + MLB_REQUESTED, {1, 1, 1, 1, 1});
    W8(MLB + MLB_SHIFT_APPLIED, 1);
    W8(MLB + MLB_SHIFT_X, 1);
    W8(MLB + MLB_SHIFT_Z, uint8_t(-2));
    W8(MLB + MLB_SHIFT_HEIGHT, 3);
    Request(2, 2, 2, 2, 2);
    EXPECT_EQ(Ids(MLB + MLB_REQUESTED), (std::vector<uint8_t>{2, 2, 2, 2, 2}));
    EXPECT_EQ(int8_t(R8(MLB + MLB_SHIFT_X)), -1);
    EXPECT_EQ(int8_t(R8(MLB + MLB_SHIFT_Z)), 2);
    EXPECT_EQ(int8_t(R8(MLB + MLB_SHIFT_HEIGHT)), -3);
    EXPECT_EQ(R8(MLB + MLB_SHIFT_APPLIED), 0u);
    EXPECT_EQ(R8(MLB + MLB_TEXTURE_PENDING), 1u);
}

// A map id no map has is refused before it picks any file.
TEST_F(MapLoadRam, AMapIdOffTheDiscIsRefused) {
    SetIds(MAP_IDS, {0, 0, 0, 0, 0});
    StartCapture();
    Request(12, 255, 255, 255, 255);
    EXPECT_EQ(EndCapture(), "[ERROR] Map_RequestChange: map 12 is not on the disc: request ignored\n");
    EXPECT_EQ(R16(MLB + MLB_LOADING), 0u);
    // One already in the block (a save's) is not used for files.
    Call(CdQueue_Init);
    W16(MLB + MLB_LOADING, 1);
    W16(MLB + MLB_STATE, 0);
    SetIds(MLB + MLB_REQUESTED, {200, 255, 255, 255, 255});
    StartCapture();
    Call(Map_Load);
    EXPECT_EQ(EndCapture(), "[ERROR] Map_Load: map 200 is not on the disc: its files are not loaded\n");
    EXPECT_TRUE(CdQueue_IsIdle(ram)) << "no file queued";
    EXPECT_EQ(R16(MLB + MLB_LOADING), 0u) << "nothing else to load: done";
    EXPECT_EQ(R8(MAP_IDS), 0u) << "the current map stays";
}

// A contents file may end with an empty decoration section: its length word
// of 0 is the file's last four bytes, and the file is taken. The placements
// its sections lack lie past its end, where the staging buffer holds what an
// earlier file left (here records of an enemy and an object of type 0):
// none of them is placed.
TEST_F(MapLoadRam, AContentsFileEndingInAnEmptyLastSectionIsTaken) {
    tools::MapContents c;
    c.enemyTypes[0].bytes[0] = 1;
    c.enemyTypes[1].bytes[0] = 255;
    std::vector<uint8_t> enemies(16, 0xFF), objects;
    enemies[0] = 1;
    enemies[1] = 0;
    const std::vector<uint8_t> file = tools::BuildSectionChain({tools::EnemyTypeSectionBytes(c), enemies, objects, {}});
    Ram_Fill(ram, LOAD_BUFFER, 0, LOAD_BUFFER_SIZE);
    WriteBytes(LOAD_BUFFER, file);
    ASSERT_EQ(R32(LOAD_BUFFER + uint32_t(file.size()) - 4), 0u) << "the last length word ends the file";
    for (uint32_t k = 0; k < MAP_HOOK_TABLE_WORDS; ++k) W32(DEFAULT_MAP_HOOK_TABLE + 4 * k, 0x800182A0);
    W32(MAP_HOOK_TABLE_PTR, DEFAULT_MAP_HOOK_TABLE);
    StartCapture();
    EXPECT_TRUE(Map_TakeContents(ram, cpu, uint32_t(file.size())));
    EXPECT_EQ(EndCapture().find("[ERROR]"), std::string::npos);
    EXPECT_EQ(R8(EnemySlotAddr(0) + ENEMY_KIND), 1u) << "the one enemy placed";
    for (uint32_t n = 1; n < ENEMY_SLOT_COUNT; ++n) EXPECT_EQ(R8(EnemySlotAddr(n) + ENEMY_KIND), ENEMY_KIND_FREE) << n;
    for (uint32_t i = 0; i < 350; ++i) EXPECT_EQ(R16(WorldObjectAddr(i) + OBJECT_TYPE_ID), OBJECT_TYPE_NONE) << i;
}

namespace {
uint32_t g_onInitCalls = 0;
uint32_t g_otherHookCalls = 0;
void RecordOnInit(uint8_t*, CpuState& cpu) {
    ++g_onInitCalls;
    cpu[V0] = 0;
}
void RecordOtherHook(uint8_t*, CpuState& cpu) {
    ++g_otherHookCalls;
    cpu[V0] = 0;
}
}  // namespace

// State 3 of a change to a map: every enemy slot and world object gives its
// animation-cache slot back (the slot free, the owner's word 0), every
// object's type id becomes 255, and the new map's OnInit hook (table +20)
// runs once.
TEST_F(MapLoadRam, BuildingTheMapFreesAnimationSlotsClearsTypesAndRunsOnInit) {
    constexpr uint32_t ON_INIT_AT = 0x8000F000, OTHER_AT = 0x8000F010, TABLE = 0x80100000;
    Core_MapFunction(ON_INIT_AT, RecordOnInit);
    Core_MapFunction(OTHER_AT, RecordOtherHook);
    for (uint32_t k = 0; k < MAP_HOOK_TABLE_WORDS; ++k) W32(TABLE + 4 * k, OTHER_AT);
    W32(TABLE + 20, ON_INIT_AT);
    W32(MAP_HOOK_TABLE_PTR, TABLE);
    // An enemy far down the slots and the last world object each own a
    // taken animation-cache slot; two more objects carry type ids.
    const uint32_t enemyOwner = EnemySlotAddr(199) + 92, objectOwner = WorldObjectAddr(395) + 52;
    const uint32_t enemyCache = ANIM_CACHE_SLOTS + 20 * 3, objectCache = ANIM_CACHE_SLOTS + 20 * 4;
    for (auto [cache, owner] : {std::pair{enemyCache, enemyOwner}, std::pair{objectCache, objectOwner}}) {
        W16(cache + 0, 2);
        W32(cache + 12, 0);
        W32(cache + 16, owner);
        W32(owner, cache);
    }
    W8(EnemySlotAddr(199) + ENEMY_KIND, 1);
    W16(WorldObjectAddr(395) + 6, 7);
    W16(WorldObjectAddr(390) + 6, 0x1234);
    SetIds(MAP_IDS, {0, 0, 0, 0, 0});
    W16(MLB + MLB_LOADING, 1);
    W16(MLB + MLB_STATE, MAP_STATE_LOADING_TILESET);
    SetIds(MLB + MLB_REQUESTED, {1, 255, 255, 255, 255});
    W8(MLB + MLB_SHIFT_X, 127);
    g_onInitCalls = g_otherHookCalls = 0;
    Call(Map_Load);
    EXPECT_EQ(g_onInitCalls, 1u) << "OnInit ran once";
    EXPECT_EQ(R16(enemyCache), 0u) << "the enemy's animation slot is free";
    EXPECT_EQ(R32(enemyOwner), 0u);
    EXPECT_EQ(R16(objectCache), 0u) << "the object's animation slot is free";
    EXPECT_EQ(R32(objectOwner), 0u);
    EXPECT_EQ(R8(EnemySlotAddr(199) + ENEMY_KIND), 255u);
    EXPECT_EQ(R16(WorldObjectAddr(395) + 6), 255u);
    EXPECT_EQ(R16(WorldObjectAddr(390) + 6), 255u);
    EXPECT_EQ(R16(MLB + MLB_LOADING), 0u) << "nothing else was asked for";
    EXPECT_EQ(R8(MAP_IDS), 1u);
}

}  // namespace

// ---- On the demo disc, through the game harness --------------------------

namespace {

struct FrameSample {
    uint16_t state, loading;
    int16_t fade;
    uint32_t playing, requested;
    int16_t seqLeft;
};

FrameSample Sample(const uint8_t* ram) {
    FrameSample s;
    s.state = Ram_Read16(ram, MLB + MLB_STATE);
    s.loading = Ram_Read16(ram, MLB + MLB_LOADING);
    s.fade = int16_t(Ram_Read16(ram, MLB + MLB_FADE_VOLUME));
    s.playing = Ram_Read32(ram, MUSIC_PLAYING);
    s.requested = Ram_Read32(ram, MUSIC_REQUESTED);
    const int seq = int16_t(Ram_Read16(ram, MUSIC_SEQ));
    s.seqLeft = seq >= 0 ? int16_t(Ram_Read16(ram, Seq_PlayerAddr(ram, seq, 0) + SP_VOL_L)) : -1;
    return s;
}

size_t Count(const std::string& log, const std::string& text) {
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
}

void RequestMap1(GameHarness& g) {
    Core_Call(g.ram, g.cpu, Map_RequestChange, {1, 1, 1, 1, 1, 127, 127, 127});
}

}  // namespace

// Map 0's music plays; a change to map 1 fades it from 60 down by 2 a frame
// over 30 frames (the sequence's own volume follows), stops it at 0, then
// loads map 1's files and starts map 1's score from the music buffer.
TEST(MapChange, ToMap1FadesTheMusicOutOverThirtyFramesAndStartsMap1sScore) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    std::vector<FrameSample> s;
    h.Run(200, [&](GameHarness& g, uint32_t frame) {
        s.push_back(Sample(g.ram));
        if (frame == 5) {
            EXPECT_EQ(s.back().playing, 1u) << "map 0's music plays";
            RequestMap1(g);
        }
    });
    ASSERT_EQ(s.size(), 200u);
    // The frames of the fade: state 5 with the music still playing.
    std::vector<int16_t> fades, seqVolumes;
    size_t end = 0;
    for (size_t f = 6; f < s.size(); ++f) {
        if (s[f].state == MAP_STATE_FADING_MUSIC && s[f].playing) {
            fades.push_back(s[f].fade);
            seqVolumes.push_back(s[f].seqLeft);
            end = f;
        }
    }
    ASSERT_EQ(fades.size(), 29u) << "29 frames between the fade's steps, the 30th reaches 0";
    // The sound stage took map 0's music as no longer requested.
    EXPECT_EQ(s[5].requested, 1u);
    for (size_t f = 6; f <= end; ++f) {
        if (s[f].state == MAP_STATE_FADING_MUSIC) {
            EXPECT_EQ(s[f].requested, 0u) << "frame " << f;
        }
    }
    for (size_t i = 0; i < fades.size(); ++i) {
        EXPECT_EQ(fades[i], int16_t(58 - 2 * i)) << i;
        EXPECT_EQ(seqVolumes[i], int16_t(58 - 2 * i)) << i;
    }
    EXPECT_EQ(s[end + 1].fade, 0);
    EXPECT_EQ(s[end + 1].playing, 0u) << "stopped at 0";
    // Map 1 is in and its score plays.
    const FrameSample& last = s.back();
    EXPECT_EQ(last.loading, 0u);
    EXPECT_EQ(last.playing, 1u);
    EXPECT_EQ(last.seqLeft, 60) << "the new score at the full music volume";
    for (uint32_t i = 0; i < MAP_ID_COUNT; ++i) EXPECT_EQ(Ram_Read8(h.ram, MAP_IDS + i), 1u) << "id " << i;
    EXPECT_EQ(Ram_Read8(h.ram, MLB + 9), 1u) << "the map whose tile file was taken";
    const std::vector<uint8_t> score = tools::DemoMusic(1);
    EXPECT_EQ(0, std::memcmp(Ram_Ptr(h.ram, MUSIC_BUFFER), score.data(), score.size()));
    const std::vector<uint8_t> grid = tools::BuildMapGrid(tools::DemoMap1Grid());
    EXPECT_EQ(0, std::memcmp(Ram_Ptr(h.ram, MAP_GRID), grid.data(), grid.size()));
    EXPECT_NE(Ram_Read16(h.ram, MAP_STATE_OFFSETS + 0), MAP_STATE_NO_RECORD) << "map 0 stored when left";
    EXPECT_EQ(Ram_Read8(h.ram, EVENT_FLAGS), 1u);
    const std::string log = h.Log();
    EXPECT_EQ(Count(log, "Map_Load callback state Ready\n"), 2u);
    EXPECT_EQ(Count(log, "DM_SsSeqPlay\n"), 2u);
    EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log.substr(0, 4000);
}

// Files larger than the areas they are read into are refused with their
// lines; the machine goes on without them and nothing past the areas
// changes.
TEST(MapFiles, OversizeFilesAreRefusedAndNothingIsWrittenPastTheirAreas) {
    GameHarness h;
    h.disc.SetMember(5, 2, std::vector<uint8_t>(MAP_CODE_MODULE_ROOM + 2048, 0x4D));  // map 0's code
    h.disc.SetMember(5, 3, std::vector<uint8_t>(MAP_TILE_FILE_ROOM + 1, 0x47));       // map 1's tile file
    h.disc.SetMember(5, 4, std::vector<uint8_t>(LOAD_BUFFER_SIZE + 1, 0x43));         // map 1's contents
    h.disc.SetMember(1, 1, std::vector<uint8_t>(MAP_TILE_MODEL_ROOM + 1, 0x54));      // map 1's tile models
    h.disc.SetMember(4, 321, std::vector<uint8_t>(MUSIC_BUFFER_ROOM + 1, 0x53));      // map 1's score
    ASSERT_TRUE(h.Boot()) << h.Failure();
    std::vector<uint8_t> commonHeader, talkFiles;
    bool map0Checked = false;
    h.Run(150, [&](GameHarness& g, uint32_t frame) {
        if (frame == 0) {
            // Map 0 without its code: the executable's hook table, the
            // module's area untouched, the progress block after it as the
            // new game made it.
            EXPECT_EQ(Ram_Read32(g.ram, MAP_HOOK_TABLE_PTR), DEFAULT_MAP_HOOK_TABLE);
            EXPECT_EQ(Ram_Read8(g.ram, MAP_CODE_MODULE), 0u);
            EXPECT_EQ(Ram_Read8(g.ram, MAP_CODE_MODULE + MAP_CODE_MODULE_ROOM - 1), 0u);
            EXPECT_EQ(Ram_Read32(g.ram, 0x801B5198), 0u);
            // What follows the tile-model and music areas, to compare later.
            commonHeader.assign(Ram_Ptr(g.ram, MAP_TILE_MODEL + MAP_TILE_MODEL_ROOM),
                                Ram_Ptr(g.ram, MAP_TILE_MODEL + MAP_TILE_MODEL_ROOM) + 4096);
            talkFiles.assign(Ram_Ptr(g.ram, MUSIC_BUFFER + MUSIC_BUFFER_ROOM),
                             Ram_Ptr(g.ram, MUSIC_BUFFER + MUSIC_BUFFER_ROOM) + 6 * 24);
            map0Checked = true;
        }
        if (frame == 2) RequestMap1(g);
    });
    ASSERT_TRUE(map0Checked);
    EXPECT_EQ(Ram_Read16(h.ram, MLB + MLB_LOADING), 0u) << "the load went on to its end";
    EXPECT_EQ(0, std::memcmp(Ram_Ptr(h.ram, MAP_TILE_MODEL + MAP_TILE_MODEL_ROOM), commonHeader.data(), 4096))
        << "the common bank's header after the tile models";
    EXPECT_EQ(0, std::memcmp(Ram_Ptr(h.ram, MUSIC_BUFFER + MUSIC_BUFFER_ROOM), talkFiles.data(), talkFiles.size()))
        << "the talk-file table after the music buffer";
    // Map 0's grid and collision table stay: neither map 1's refused tile
    // file nor its contents reached them.
    const std::vector<uint8_t> grid0 = WithoutFootprints(DemoMap0GridWithObjects());
    EXPECT_EQ(MapGridWithoutFootprints(h.ram), grid0) << "the bodies' footprints aside";
    const std::vector<uint8_t> shapes = tools::DemoCollisionTable();
    EXPECT_EQ(0, std::memcmp(Ram_Ptr(h.ram, COLLISION_PROGRAM), shapes.data(), shapes.size()));
    EXPECT_EQ(Ram_Read32(h.ram, MUSIC_PLAYING), 0u) << "no new score to start";
    const tools::MapContents map0 = tools::DemoMapContents(0);
    const auto& type0 = map0.enemyTypes[0].bytes;
    EXPECT_EQ(0, std::memcmp(Ram_Ptr(h.ram, ENEMY_TYPES), type0.data(), 56))
        << "map 1's enemy types not taken (map 0's stay)";
    const std::string log = h.Log();
    // Sizes as the disc gives them: whole sectors.
    auto line = [](const char* what, uint32_t a, uint32_t i, uint32_t bytes, uint32_t room) {
        bytes = (bytes + 2047) & ~2047u;
        char buf[200];
        std::snprintf(buf, sizeof buf,
                      "[ERROR] Map_Load: %s (archive %u file %u) is %u bytes, larger than its %u-byte area: not "
                      "loaded\n",
                      what, a, i, bytes, room);
        return std::string(buf);
    };
    EXPECT_NE(log.find(line("the map code", 5, 2, MAP_CODE_MODULE_ROOM + 2048, MAP_CODE_MODULE_ROOM)), std::string::npos) << log;
    EXPECT_NE(log.find(line("the tile file", 5, 3, MAP_TILE_FILE_ROOM + 1, MAP_TILE_FILE_ROOM)), std::string::npos);
    EXPECT_NE(log.find(line("the contents file", 5, 4, LOAD_BUFFER_SIZE + 1, LOAD_BUFFER_SIZE)), std::string::npos);
    EXPECT_NE(log.find(line("the tile-model file", 1, 1, MAP_TILE_MODEL_ROOM + 1, MAP_TILE_MODEL_ROOM)), std::string::npos);
    EXPECT_NE(log.find(line("the music", 4, 321, MUSIC_BUFFER_ROOM + 1, MUSIC_BUFFER_ROOM)), std::string::npos);
}

// A tile file that fits its area but runs past the staging buffer is read
// over the start of the grid it would replace; refused then (its first
// length runs past its end, or puts the collision table past the staging
// buffer), it leaves the map the grid and table it had.
TEST(MapFiles, ATileFileRefusedAfterItsReadLeavesTheGridItRanOver) {
    constexpr uint32_t STAGING = 0x801CBD74 - 0x801BA8AC, TABLE_BYTES = 1536 * 4;
    for (const uint32_t firstLength : {0x47474747u, STAGING - TABLE_BYTES}) {
        std::vector<uint8_t> tiles(STAGING + 16 * 2048, 0x47);
        for (int i = 0; i < 4; ++i) tiles[size_t(i)] = uint8_t(firstLength >> (8 * i));
        GameHarness h;
        h.disc.SetMember(5, 3, tiles);  // map 1's tile file
        ASSERT_TRUE(h.Boot()) << h.Failure();
        // Stopped once the load is over: the frames after it add nothing.
        h.Run(150, [&](GameHarness& g, uint32_t frame) {
            if (frame == 2) RequestMap1(g);
            if (frame > 2 && Ram_Read16(g.ram, MLB + MLB_LOADING) == 0) g.RequestStop();
        });
        EXPECT_EQ(Ram_Read16(h.ram, MLB + MLB_LOADING), 0u) << "the load went on to its end";
        EXPECT_NE(h.Log().find("[ERROR] Map_Load: the tile file of map 1 "), std::string::npos) << firstLength;
        EXPECT_EQ(MapGridWithoutFootprints(h.ram), WithoutFootprints(DemoMap0GridWithObjects()))
            << "map 0's grid, the bodies' footprints aside: " << firstLength;
        const std::vector<uint8_t> shapes = tools::DemoCollisionTable();
        EXPECT_EQ(0, std::memcmp(Ram_Ptr(h.ram, COLLISION_PROGRAM), shapes.data(), shapes.size())) << firstLength;
    }
}

// A game database that would run past its area is not read at all; the
// game still starts.
// On the demo disc: the sound system sets the sequencer's table up before
// the start-up data reads the database, and the database's item records
// stop short of it, so map 0's score plays from the players the table names
// (two sequences of one sep at 0x8009DF30) and the console's low RAM stays
// as it was.
TEST(MapFiles, TheDatabaseLeavesTheSequencerTableAlone) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    h.Run(10);
    EXPECT_EQ(Ram_Read32(h.ram, 0x801DDDB8), 0x8009DF30u);
    EXPECT_EQ(Ram_Read32(h.ram, 0x801DDDB8 + 4), 0x8009DF30u + 172);
    EXPECT_EQ(Ram_Read32(h.ram, MUSIC_PLAYING), 1u);
    for (uint32_t a = 0; a < 0x200; a += 4) EXPECT_EQ(Ram_Read32(h.ram, a), 0u) << "low RAM at " << a;
}

TEST(MapFiles, AnOversizeDatabaseIsNotRead) {
    GameHarness h;
    tools::DemoAddDatabaseTables(h.disc.database);
    h.disc.database.modelFile2.assign(MODEL_PACK_HEAP_SIZE, 0x44);
    ASSERT_TRUE(h.Boot()) << h.Failure();
    h.Run(2);
    const std::string log = h.Log();
    EXPECT_NE(log.find("[ERROR] Game database (archive 5 file 48) is "), std::string::npos) << log;
    EXPECT_EQ(Ram_Read32(h.ram, MODEL_PACK_HEAP + MODEL_PACK_HEAP_SIZE + 16), 0u) << "nothing read past the area";
    EXPECT_EQ(Ram_Read32(h.ram, 0x80079194), 0u) << "no level table";
    EXPECT_NE(log.find("InitTileMap\n"), std::string::npos);
}

// A database that fills its area to the last byte is still read: the area is
// the model-pack arena, 0x5F000 bytes at 0x8009E11C, and the disc gives the
// file's size in whole sectors (190 sectors are exactly 0x5F000 bytes).
TEST(MapFiles, ADatabaseExactlyAsLargeAsItsAreaIsRead) {
    GameHarness h;
    tools::DemoAddDatabaseTables(h.disc.database);
    size_t total = 0;
    for (const auto& section : tools::GameDatabaseSectionList(h.disc.database)) total += 4 + section.size();
    ASSERT_LT(total, 0x5F000u - 2048u);
    // Padding after the second model file's records: its record count stays.
    h.disc.database.modelFile2.resize(h.disc.database.modelFile2.size() + (0x5F000u - 100u - total), 0);
    ASSERT_TRUE(h.Boot()) << h.Failure();
    h.Run(2);
    const std::string log = h.Log();
    EXPECT_EQ(log.find("[ERROR] Game database (archive 5 file 48) is "), std::string::npos) << log;
    EXPECT_NE(Ram_Read32(h.ram, 0x80079194), 0u) << "the level table was taken";
}

// Each map file may fill its area to the last byte. Map 1's score, 6 whole
// sectors of 12288 bytes, is exactly the music buffer (0x8019B630, up to the
// record at 0x8019E630): it is loaded, and nothing after it is touched.
TEST(MapFiles, AMusicFileExactlyAsLargeAsItsBufferIsLoaded) {
    GameHarness h;
    std::vector<uint8_t> score(12288, 0x53);
    score.back() = 0x5A;
    h.disc.SetMember(4, 321, score);
    ASSERT_TRUE(h.Boot()) << h.Failure();
    std::vector<uint8_t> after;
    h.Run(150, [&](GameHarness& g, uint32_t frame) {
        if (frame == 2) {
            after.assign(Ram_Ptr(g.ram, 0x8019E630), Ram_Ptr(g.ram, 0x8019E630) + 6 * 24);
            RequestMap1(g);
        }
    });
    ASSERT_FALSE(after.empty());
    const std::string log = h.Log();
    EXPECT_EQ(log.find("[ERROR] Map_Load: the music (archive 4 file 321)"), std::string::npos) << log;
    EXPECT_EQ(Ram_Read8(h.ram, 0x8019B630), 0x53u);
    EXPECT_EQ(Ram_Read8(h.ram, 0x8019B630 + 12287), 0x5Au) << "the score's last byte";
    EXPECT_EQ(0, std::memcmp(Ram_Ptr(h.ram, 0x8019E630), after.data(), after.size()));
}

// The map's tile model (archive 1, the texture id's file, at 0x80130A90) is
// checked once when it is in, against its file's size: the tile drawers
// walk only counts that lie inside it. A primitive count of 0xFFFFFFFF is
// cut to the primitives inside the file (whole sectors, as the disc gives
// it); an object table that cannot fit refuses the model (no tiles). Both
// say so, and the game plays on.
TEST(MapFiles, ADamagedTileModelIsCheckedOnceWhenItIsIn) {
    // TMD: head {id, flags, object count}, then 28-byte object records
    // {vertex offset, count, normal offset, count, primitive offset, count,
    // scale}, offsets from the object table; a primitive is a header word
    // {olen, ilen, flag, mode} and ilen words.
    constexpr uint32_t OBJECT_COUNT = 8, OBJECTS = 12, PRIM_OFFSET = 16, PRIM_COUNT = 20, RECORD = 28;
    struct Case {
        const char* what;
        uint32_t at, value;
    };
    const Case cases[] = {{"object 0's primitive count", OBJECTS + PRIM_COUNT, 0xFFFFFFFF},
                          {"the object count", OBJECT_COUNT, 0x00FFFFFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> file = tools::DemoTileModels();
        auto word = [&](uint32_t at) {
            return uint32_t(file[at] | file[at + 1] << 8 | file[at + 2] << 16 | uint32_t(file[at + 3]) << 24);
        };
        const uint32_t objects = word(OBJECT_COUNT);
        ASSERT_GE(objects, 2u);
        for (uint32_t k = 0; k < 4; ++k) file[c.at + k] = uint8_t(c.value >> (8 * k));
        GameHarness h;
        h.disc.SetMember(1, 0, file);  // map 0's tile models
        ASSERT_TRUE(h.Boot()) << h.Failure();
        EXPECT_EQ(h.Run(3), 3u);
        // The file as it was read: whole sectors, zeros after the model.
        file.resize((file.size() + 2047) & ~size_t(2047), 0);
        const uint32_t bytes = uint32_t(file.size());
        const std::string log = h.Log();
        EXPECT_NE(log.find("[ERROR] Map_Load: the tile-model file (archive 1 file 0) is damaged: only what lies inside "
                           "its " + std::to_string(bytes) + " bytes is drawn\n"),
                  std::string::npos)
            << log.substr(0, 4000);
        const uint8_t* model = Ram_Ptr(h.ram, MAP_TILE_MODEL);
        auto ram = [&](uint32_t at) { return Ram_Read32(h.ram, MAP_TILE_MODEL + at); };
        if (c.at == OBJECT_COUNT) {
            EXPECT_EQ(ram(OBJECT_COUNT), 0u) << "the model refused: no tiles are drawn";
            continue;
        }
        // The primitives of object 0 that lie inside the file.
        uint64_t at = OBJECTS + uint64_t(word(OBJECTS + PRIM_OFFSET));
        uint32_t inside = 0;
        while (at + 4 <= bytes) {
            const uint64_t next = at + 4 + 4ull * file[size_t(at) + 1];
            if (next > bytes) break;
            at = next;
            ++inside;
        }
        EXPECT_EQ(ram(OBJECTS + PRIM_COUNT), inside);
        EXPECT_EQ(ram(OBJECT_COUNT), objects);
        for (uint32_t o = 1; o < objects; ++o)
            EXPECT_EQ(0, std::memcmp(model + OBJECTS + RECORD * o, file.data() + OBJECTS + RECORD * o, RECORD))
                << "object " << o << " is sound and stays";
    }
}

// ---- Map loading's rules on the demo disc ----------------------------------

namespace {

// The trace lines of the map files' completion callbacks.
const char* const MAP_FILE_TRACES[] = {"Map_Load state LoadingScript\n", "Map_Load state LoadingDatabase\n",
                                       "Map_Load state LoadingTileset\n", "Map_Load state LoadingTextures\n"};

std::vector<uint8_t> CurrentIds(const uint8_t* ram) {
    return std::vector<uint8_t>(Ram_Ptr(ram, MAP_IDS), Ram_Ptr(ram, MAP_IDS) + MAP_ID_COUNT);
}

void Request(GameHarness& g, uint8_t map, uint8_t texture, uint8_t image, uint8_t bank, uint8_t music) {
    Core_Call(g.ram, g.cpu, Map_RequestChange, {map, texture, image, bank, music, 127, 127, 127});
}

}  // namespace

// A request that names only music (map, texture, image and bank 255) takes
// no map file: state 0 goes on to state 3, which has no map to build, and
// state 4 to the music fade. The score is archive 4 file music % 100 + 320;
// a music id of 100 or more is loaded but not started, one below is started.
TEST(MapRules, ARequestForMusicAloneFadesAndLoadsTheScoreAndStartsItBelowOneHundred) {
    struct Case {
        uint8_t music;
        bool started;
        uint32_t score;  // music % 100: file 320 + score
    };
    for (const Case c : {Case{101, false, 1}, Case{1, true, 1}, Case{100, false, 0}}) {
        SCOPED_TRACE(int(c.music));
        GameHarness h;
        ASSERT_TRUE(h.Boot()) << h.Failure();
        std::vector<FrameSample> s;
        std::vector<uint8_t> grid;
        size_t logAtRequest = 0;
        h.Run(80, [&](GameHarness& g, uint32_t frame) {
            s.push_back(Sample(g.ram));
            if (frame != 5) return;
            ASSERT_EQ(s.back().playing, 1u) << "map 0's music plays";
            ASSERT_EQ(CurrentIds(g.ram), (std::vector<uint8_t>{0, 0, 0, 0, 0}));
            grid.assign(Ram_Ptr(g.ram, MAP_GRID), Ram_Ptr(g.ram, MAP_GRID) + MAP_GRID_SIZE);
            std::fflush(stdout);
            logAtRequest = g.Log().size();
            Request(g, 255, 255, 255, 255, c.music);
        });
        ASSERT_EQ(s.size(), 80u);
        const std::string after = h.Log().substr(logAtRequest);
        for (const char* trace : MAP_FILE_TRACES) EXPECT_EQ(Count(after, trace), 0u) << trace;
        EXPECT_EQ(0, std::memcmp(Ram_Ptr(h.ram, MAP_GRID), grid.data(), grid.size())) << "the map stays";
        // The fade ran: 60 down by 2 a frame while the old score played.
        size_t fadeFrames = 0;
        for (size_t f = 6; f < s.size(); ++f) {
            if (s[f].state == MAP_STATE_FADING_MUSIC && s[f].playing) {
                EXPECT_EQ(s[f].fade, 58 - 2 * int(fadeFrames));
                ++fadeFrames;
            }
        }
        EXPECT_EQ(fadeFrames, 29u);
        EXPECT_EQ(Count(after, "DM_SsSeqStop\n"), 1u);
        // Archive 4 file 320 + music % 100 is in the music buffer, and the
        // load is done.
        const std::vector<uint8_t> score = tools::DemoMusic(c.score);
        EXPECT_EQ(0, std::memcmp(Ram_Ptr(h.ram, MUSIC_BUFFER), score.data(), score.size()));
        EXPECT_EQ(Count(after, "Map_Load callback state Ready\n"), 1u);
        EXPECT_EQ(s.back().loading, 0u);
        EXPECT_EQ(CurrentIds(h.ram), (std::vector<uint8_t>{0, 0, 0, 0, c.music}));
        EXPECT_EQ(s.back().playing, c.started ? 1u : 0u);
        EXPECT_EQ(Ram_Read32(h.ram, MUSIC_REQUESTED), c.started ? 1u : 0u);
        EXPECT_EQ(Count(after, "DM_SsSeqPlay\n"), c.started ? 1u : 0u);
    }
}

// A request whose bank and music are both 255 (a map entry's first request)
// finishes in state 4: the music playing goes on at its volume, with no
// fade, and bank and music stay.
TEST(MapRules, ARequestWithBankAndMusic255FinishesWithoutAMusicFade) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    std::vector<FrameSample> s;
    size_t logAtRequest = 0;
    h.Run(60, [&](GameHarness& g, uint32_t frame) {
        s.push_back(Sample(g.ram));
        if (frame != 5) return;
        ASSERT_EQ(s.back().playing, 1u);
        std::fflush(stdout);
        logAtRequest = g.Log().size();
        Request(g, 1, 1, 1, 255, 255);
    });
    ASSERT_EQ(s.size(), 60u);
    for (size_t f = 5; f < s.size(); ++f) {
        SCOPED_TRACE(f);
        EXPECT_NE(s[f].state, MAP_STATE_FADING_MUSIC);
        EXPECT_EQ(s[f].playing, 1u);
        EXPECT_EQ(s[f].seqLeft, 60) << "the score at its full volume";
    }
    EXPECT_EQ(s.back().loading, 0u) << "map 1 is in";
    EXPECT_EQ(CurrentIds(h.ram), (std::vector<uint8_t>{1, 1, 1, 0, 0}));
    const std::vector<uint8_t> grid = tools::BuildMapGrid(tools::DemoMap1Grid());
    EXPECT_EQ(0, std::memcmp(Ram_Ptr(h.ram, MAP_GRID), grid.data(), grid.size()));
    const std::string after = h.Log().substr(logAtRequest);
    EXPECT_EQ(Count(after, "DM_SsSeqStop\n"), 0u);
    EXPECT_EQ(Count(after, "Map_Load callback state Ready\n"), 0u);
}

// A request that keeps an id the pending load names (here the map, texture,
// image and bank of a change to map 1) first runs the pending load to its
// end, then is taken: map 1 is in when the request returns, and the new
// request's music follows.
TEST(MapRules, ARequestThatKeepsWhatThePendingLoadNamesRunsItToItsEnd) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    bool requested = false;
    h.Run(80, [&](GameHarness& g, uint32_t frame) {
        if (frame != 5) return;
        Request(g, 1, 1, 1, 1, 1);
        ASSERT_EQ(Ram_Read16(g.ram, MLB + MLB_LOADING), 1u);
        Request(g, 255, 255, 255, 255, 0);
        requested = true;
        EXPECT_EQ(CurrentIds(g.ram), (std::vector<uint8_t>{1, 1, 1, 1, 1})) << "map 1's load ran to its end";
        const std::vector<uint8_t> grid = tools::BuildMapGrid(tools::DemoMap1Grid());
        EXPECT_EQ(0, std::memcmp(Ram_Ptr(g.ram, MAP_GRID), grid.data(), grid.size()));
        EXPECT_EQ(Ram_Read16(g.ram, MLB + MLB_LOADING), 1u);
        EXPECT_EQ(Ram_Read16(g.ram, MLB + MLB_STATE), MAP_STATE_IDLE);
        EXPECT_EQ(std::vector<uint8_t>(Ram_Ptr(g.ram, MLB + MLB_REQUESTED), Ram_Ptr(g.ram, MLB + MLB_REQUESTED) + 5),
                  (std::vector<uint8_t>{255, 255, 255, 255, 0}));
    });
    ASSERT_TRUE(requested);
    EXPECT_EQ(Ram_Read16(h.ram, MLB + MLB_LOADING), 0u);
    EXPECT_EQ(CurrentIds(h.ram), (std::vector<uint8_t>{1, 1, 1, 1, 0}));
    const std::vector<uint8_t> score = tools::DemoMusic(0);
    EXPECT_EQ(0, std::memcmp(Ram_Ptr(h.ram, MUSIC_BUFFER), score.data(), score.size()));
    EXPECT_EQ(Ram_Read32(h.ram, MUSIC_PLAYING), 1u);
}

// A change of map while no music plays (stopped, as the options' music
// switch stops it): there is nothing to fade, so the new bank and score are
// queued in the frame that queues the map's image stream, behind it. The
// frames' own disc service finishes the bank's reads when they come to the
// head, and the map is in a few frames later with the new score loaded.
TEST(MapRules, AChangeOfMapWithTheMusicOffEnds) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    uint32_t requestedAt = 0, inAt = 0;
    h.Run(200, [&](GameHarness& g, uint32_t frame) {
        if (frame == 5) {
            Core_Call(g.ram, g.cpu, Music_Stop, {});
            ASSERT_EQ(Ram_Read32(g.ram, MUSIC_PLAYING), 0u);
            Request(g, 1, 1, 1, 1, 1);
            requestedAt = frame;
        }
        if (requestedAt && !inAt && Ram_Read16(g.ram, MLB + MLB_LOADING) == 0) inAt = frame;
    });
    ASSERT_NE(requestedAt, 0u);
    ASSERT_NE(inAt, 0u) << "the load never ended: state " << Ram_Read16(h.ram, MLB + MLB_STATE);
    EXPECT_LT(inAt - requestedAt, 60u);
    EXPECT_EQ(CurrentIds(h.ram), (std::vector<uint8_t>{1, 1, 1, 1, 1}));
    const std::vector<uint8_t> score = tools::DemoMusic(1);
    EXPECT_EQ(0, std::memcmp(Ram_Ptr(h.ram, MUSIC_BUFFER), score.data(), score.size()));
}

// A change that enters map 1 at an offset of (1, -2, 3) moves the world when
// map 1's tile file is taken (x by 2048, z by -2 x 2048, the height by -3 x
// 128) and keeps the shift-applied flag (+21) set after the load.
TEST(MapRules, AShiftedEntryMovesTheWorldAndKeepsTheShiftAppliedFlag) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    int32_t before[3] = {};
    bool requested = false;
    h.Run(120, [&](GameHarness& g, uint32_t frame) {
        if (frame != 5) return;
        for (uint32_t k = 0; k < 3; ++k) before[k] = int32_t(Ram_Read32(g.ram, 0x8019B59C + 4 * k));
        Core_Call(g.ram, g.cpu, Map_RequestChange, {1, 1, 1, 255, 255, 1, uint32_t(uint8_t(-2)), 3});
        ASSERT_EQ(Ram_Read8(g.ram, MLB + 21), 0u);
        requested = true;
    });
    ASSERT_TRUE(requested);
    EXPECT_EQ(Ram_Read16(h.ram, MLB + MLB_LOADING), 0u) << "map 1 is in";
    EXPECT_EQ(CurrentIds(h.ram), (std::vector<uint8_t>{1, 1, 1, 0, 0}));
    EXPECT_EQ(Ram_Read8(h.ram, MLB + 21), 1u) << "the load moved the world";
    EXPECT_EQ(int32_t(Ram_Read32(h.ram, 0x8019B59C)) - before[0], 2048);
    EXPECT_EQ(int32_t(Ram_Read32(h.ram, 0x8019B5A4)) - before[2], -2 * 2048);
}

// InitTileMap loads the current ids again at once: with current map,
// texture and image 1 (bank and music 0) it returns with map 1's grid in,
// the five ids back, no load pending, and tile model slot 0 at 0x80130A90.
TEST(MapRules, InitTileMapLoadsTheCurrentMapAtOnce) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    bool called = false;
    h.Run(8, [&](GameHarness& g, uint32_t frame) {
        if (frame != 5) return;
        for (uint32_t i = 0; i < 3; ++i) Ram_Write8(g.ram, MAP_IDS + i, 1);
        Ram_Write32(g.ram, 0x80190240, 0);
        Core_Call(g.ram, g.cpu, InitTileMap);
        called = true;
        EXPECT_EQ(Ram_Read16(g.ram, MLB + MLB_LOADING), 0u);
        EXPECT_EQ(CurrentIds(g.ram), (std::vector<uint8_t>{1, 1, 1, 0, 0}));
        const std::vector<uint8_t> grid = tools::BuildMapGrid(tools::DemoMap1Grid());
        EXPECT_EQ(0, std::memcmp(Ram_Ptr(g.ram, MAP_GRID), grid.data(), grid.size())) << "map 1's grid";
        EXPECT_EQ(Ram_Read32(g.ram, 0x80190240), 0x80130A90u);
    });
    ASSERT_TRUE(called);
}
