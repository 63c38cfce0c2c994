// The progress state and the per-map records: the new-game reset, the
// record's bytes against our writer's encoder, store and restore round
// trips, the heap moving records as maps come and go, and records and
// heaps that are damaged.
#include "game/core/progress.h"

#include <array>
#include <random>

#include "core/function_map.h"
#include "game/core/game_heap.h"
#include "tests/game/core/save_state_support.h"
#include "tests/support/guest_fixture.h"
#include "tools/lib/map_grid_writer.h"
#include "tools/lib/save_writer.h"

namespace {

using save_support::RamSnapshot;

// The tables, at the addresses the game keeps them.
constexpr uint32_t SLOTS = 0x8016E608, SLOT_SIZE = 124;
constexpr uint32_t TYPES = 0x801746E8, TYPE_SIZE = 120;
constexpr uint32_t ACTIONS = 0x801759A8;  // EnemyTypeData
constexpr uint32_t OBJECTS = 0x801797F0, OBJECT_SIZE = 68;
constexpr uint32_t OBJECT_TYPES = 0x801779F0, OBJECT_TYPE_SIZE = 24;
constexpr uint32_t HEAP = 0x801B529C, HEAP_SIZE = 14336;
constexpr uint32_t OFFSETS = 0x801B8A9C;
constexpr uint32_t MAP_GRID_AT = 0x801CBD74;
constexpr uint32_t RESULT_BLOCK = 0x801DD574, RESULT_BLOCK_END = 0x801DD5B8;  // the collision result

uint32_t Slot(uint32_t i) { return SLOTS + SLOT_SIZE * i; }
uint32_t Type(uint32_t t) { return TYPES + TYPE_SIZE * t; }
uint32_t Object(uint32_t o) { return OBJECTS + OBJECT_SIZE * o; }

// The objects ResetObject has run on since MarkObjectsUnreset: it clears
// the light blend (+16) the mark sets in every object.
constexpr uint16_t UNRESET_MARK = 0x1234;
void MarkObjectsUnreset(uint8_t* ram) {
    for (uint32_t o = 0; o < 396; ++o) Ram_Write16(ram, Object(o) + 16, UNRESET_MARK);
}
std::vector<uint32_t> ResetObjects(const uint8_t* ram) {
    std::vector<uint32_t> reset;
    for (uint32_t o = 0; o < 396; ++o)
        if (Ram_Read16(ram, Object(o) + 16) != UNRESET_MARK) reset.push_back(Object(o));
    return reset;
}

// Recording stand-ins for the routines other modules will bring.
void CopyWordsStandIn(uint8_t* ram, CpuState& cpu) {
    for (uint32_t i = 0; i < cpu[A2]; ++i) Ram_Write32(ram, cpu[A0] + 4 * i, Ram_Read32(ram, cpu[A1] + 4 * i));
    cpu[V0] = cpu[A1] + 4 * cpu[A2];
}
uint32_t g_hookA0 = 0xFFFFFFFF;
void HookStandIn(uint8_t*, CpuState& cpu) { g_hookA0 = cpu[A0]; }

struct Obj {
    uint16_t type = 255;
    uint8_t kind = 0, cls = 255, p0 = 0, p1 = 0;
    int32_t x = 0, y = 0, z = 0;
    int16_t heading = 0;
    uint16_t word = 0;
};

struct ProgressTest : GuestFixture {
    void SetUp() override {
        GuestFixture::SetUp();
        Core_MapFunction(0x80017684, CopyWordsStandIn);
        // A map whose every cell has a lower floor at height 10 and an upper
        // one at 30: a body at level 30 or above (y <= -3840, or any y of 128
        // and more) stands on the upper layer.
        tools::MapGridImage grid;
        tools::MapLayerRecord lower, upper;
        lower.height = 10;
        upper.height = 30;
        grid.Fill(0, lower);
        grid.Fill(1, upper);
        WriteBytes(MAP_GRID_AT, tools::BuildMapGrid(grid));
        Call(NewGameReset);
        ClearTables();
    }
    void TearDown() override {
        Core_ClearFunctionMap();
        GuestFixture::TearDown();
    }
    // A map with nothing on it: no remembered enemy, no type, no object.
    void ClearTables() {
        for (uint32_t i = 0; i < 200; ++i) W8(Slot(i), 255);
        W8(Type(0), 255);
        for (uint32_t o = 0; o < 396; ++o) {
            W16(Object(o) + 6, 255);
            W8(Object(o) + 4, 255);
        }
    }
    void PlaceObject(uint32_t o, const Obj& d) {
        uint32_t a = Object(o);
        W16(a + 6, d.type);
        if (d.type < 320) W8(OBJECT_TYPES + OBJECT_TYPE_SIZE * d.type, d.kind);
        W8(a + 4, d.cls);
        W8(a + 56, d.p0);
        W8(a + 57, d.p1);
        W32(a + 20, uint32_t(d.x));
        W32(a + 24, uint32_t(d.y));
        W32(a + 28, uint32_t(d.z));
        W16(a + 38, uint16_t(d.heading));
        W16(a + 58, d.word);
    }
    // Type t with its first action at ACTIONS + 32 t.
    void PlaceType(uint32_t t, uint8_t actionId, uint8_t step, uint8_t flag) {
        uint32_t action = ACTIONS + 32 * t;
        W8(Type(t), 0);
        W32(Type(t) + 56, action);
        W8(action, actionId);
        W8(action + 16, step);
        W8(action + 19, flag);
    }
    void Store(uint32_t map) {
        Args(map);
        Call(StoreMapState);
    }
    void Restore(uint32_t map) {
        Args(map);
        Call(RestoreMapState);
    }
    // The stored bytes of a map's record, as long as its block.
    std::vector<uint8_t> Record(uint32_t map) {
        uint16_t off = R16(OFFSETS + 2 * map);
        if (off == 0xFFFF) return {};
        return ReadBytes(HEAP + off, R32(HEAP + off - 8));
    }
    // Blocks of the heap at rest: {state, size, owner} in chain order.
    std::vector<std::array<uint32_t, 3>> Blocks() {
        std::vector<std::array<uint32_t, 3>> out;
        for (uint32_t h = HEAP; R8(h) != 255 && out.size() < 2000; h += 12 + R32(h + 4))
            out.push_back({R8(h), R32(h + 4), R32(h + 8)});
        return out;
    }
};

// A new game: no flags but the unset warps, no records, one free block,
// item 0 once; restoring any map then changes nothing.
TEST_F(ProgressTest, NewGameResetEmptiesTheProgress) {
    std::mt19937 rng(1);
    for (uint32_t a = 0x801B519C; a < OFFSETS + 20; ++a) W8(a, uint8_t(rng()));
    for (uint32_t a = 0x8009DE70; a < 0x8009DE70 + 120; ++a) W8(a, uint8_t(rng()));
    Call(NewGameReset);
    for (uint32_t i = 0; i < 256; ++i) {
        uint8_t want = (i >= 40 && i < 42) || (i >= 44 && i < 46) || (i >= 48 && i < 50) ? 0xFF : 0;
        ASSERT_EQ(R8(0x801B519C + i), want) << "flag byte " << i;
    }
    for (uint32_t m = 0; m < 10; ++m) EXPECT_EQ(R16(OFFSETS + 2 * m), 0xFFFF);
    EXPECT_EQ(R8(HEAP), 0);
    EXPECT_EQ(R32(HEAP + 4), 14320u);
    EXPECT_EQ(R8(HEAP + 14332), 255);
    for (uint32_t i = 12; i < 14332; ++i) ASSERT_EQ(R8(HEAP + i), 0) << "heap byte " << i;
    EXPECT_EQ(R8(0x8009DE70), 1);
    for (uint32_t i = 1; i < 120; ++i) ASSERT_EQ(R8(0x8009DE70 + i), 0);

    PlaceType(0, 112, 1, 2);
    W8(Type(1), 255);
    PlaceObject(3, {.type = 9, .kind = 0, .p0 = 7});
    RamSnapshot before(ram);
    for (uint32_t m = 0; m < 10; ++m) Restore(m);
    EXPECT_EQ(before.ChangedOutside(ram, {{TEST_STACK - 0x2000, TEST_STACK}}), "");
}

// The smallest record: two section ends and 396 empty objects, 398 bytes in
// a block of 400, owned at rest by map x 4.
TEST_F(ProgressTest, AnEmptyMapStoresFourHundredBytes) {
    Store(2);
    ASSERT_NE(R16(OFFSETS + 4), 0xFFFF);
    auto blocks = Blocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0], (std::array<uint32_t, 3>{2, 400, 8}));
    EXPECT_EQ(blocks[1][0], 0u);
    EXPECT_EQ(blocks[1][1], 14320u - 412u);
    EXPECT_EQ(R16(OFFSETS + 4), 12);
    std::vector<uint8_t> want(398, 255);
    std::vector<uint8_t> got = Record(2);
    got.resize(398);
    EXPECT_EQ(got, want);
    for (uint32_t m = 0; m < 10; ++m)
        if (m != 2) {
            EXPECT_EQ(R16(OFFSETS + 2 * m), 0xFFFF);
        }
}

// The live tables of a map with one object of every kind the record tells
// apart, and the record our writer encodes for them.
struct Scene {
    std::vector<std::pair<uint32_t, Obj>> objects;
    tools::MapRecordDef record;
};
Scene EveryKindScene() {
    Scene s;
    s.record.enemies = {{0, 3}, {5, 0}, {199, 3}};
    s.record.talk = {{0, 4, 9}, {3, 1, 0}};
    auto add = [&](uint32_t o, Obj d) { s.objects.push_back({o, d}); };
    for (uint32_t o = 0; o < 396; ++o) {
        switch (o) {
            case 1: add(o, {.type = 10, .kind = 0, .cls = 5, .p0 = 17}); s.record.Param0(17); break;
            case 2: add(o, {.type = 11, .kind = 164, .p0 = 2}); s.record.Param0(2); break;
            case 3: add(o, {.type = 12, .kind = 165, .p0 = 2}); s.record.Nothing(); break;
            case 4: add(o, {.type = 13, .kind = 15, .p0 = 6, .p1 = 7}); s.record.Params01(6, 7); break;
            case 5: add(o, {.type = 14, .kind = 17, .p0 = 8, .p1 = 9}); s.record.Params01(8, 9); break;
            case 6: add(o, {.type = 15, .kind = 83, .p0 = 1}); s.record.Nothing(); break;
            case 7: add(o, {.type = 16, .kind = 83, .p0 = 2}); s.record.Param0(2); break;
            case 8:
                add(o, {.type = 64, .kind = 64, .cls = 96, .x = 40960, .y = -2560, .z = 8192, .heading = 1024});
                s.record.Item96(64, 40960, -2560, 8192, 1024);
                break;
            case 9:
                add(o, {.type = 65, .kind = 64, .cls = 97, .x = 2048, .y = 300, .z = 262140});
                s.record.Item97(65, 2048, 300, 262140);
                break;
            case 10:
                add(o, {.type = 103, .kind = 64, .cls = 98, .x = 6144, .y = -4000, .z = 4, .word = 203});
                s.record.Item98(103, 6144, -4000, 4, 203);
                break;
            case 11: add(o, {.type = 66, .kind = 64, .cls = 112, .p0 = 44}); s.record.Linked(66, 44); break;
            case 12: add(o, {.type = 67, .kind = 64, .cls = 3, .p0 = 45}); s.record.Param0(45); break;
            case 13: add(o, {.type = 18, .kind = 1, .p0 = 1}); s.record.Nothing(); break;
            case 14: add(o, {.type = 400, .kind = 0, .p0 = 1}); s.record.Nothing(); break;
            case 15: add(o, {.type = 19, .kind = 95, .p0 = 0xEE}); s.record.Param0(0xEE); break;
            default:
                if (o < 350) {
                    add(o, {.type = 20, .kind = 200});
                    s.record.Nothing();
                } else {
                    s.record.Empty();
                }
        }
    }
    return s;
}

void PlaceScene(ProgressTest& t, const Scene& s) {
    t.ClearTables();
    // Remembered enemies 0 (dead), 5 (alive), 199 (dead); 7 is not
    // remembered.
    t.W8(Slot(0), 1);
    t.W8(Slot(0) + 9, 3);
    t.W8(Slot(5), 1);
    t.W8(Slot(5) + 9, 1);
    t.W8(Slot(7), 2);
    t.W8(Slot(7) + 9, 3);
    t.W8(Slot(199), 1);
    t.W8(Slot(199) + 9, 3);
    // Talk scripts on types 0 and 3; type 1 has no action, type 2 another
    // one; the list ends at type 4, so type 5's script is not part of it.
    t.PlaceType(0, 112, 4, 9);
    t.W8(Type(1), 0);
    t.W32(Type(1) + 56, 0);
    t.PlaceType(2, 7, 1, 1);
    t.PlaceType(3, 112, 1, 0);
    t.W8(Type(4), 255);
    t.PlaceType(5, 112, 8, 8);
    t.W8(Type(4), 255);
    for (auto& [o, d] : s.objects) t.PlaceObject(o, d);
}

TEST_F(ProgressTest, TheRecordOfEveryKindIsTheWritersEncoding) {
    Scene s = EveryKindScene();
    PlaceScene(*this, s);
    Store(4);
    std::vector<uint8_t> want = tools::EncodeMapRecord(s.record);
    std::vector<uint8_t> got = Record(4);
    ASSERT_GE(got.size(), want.size());
    EXPECT_EQ(got.size(), (want.size() + 3) & ~size_t(3));
    got.resize(want.size());
    EXPECT_EQ(got, want);
    // The moved block of class 96, byte for byte.
    size_t at = (2 * 3 + 1) + (3 * 2 + 1) + 1 + 2 + 2 + 1 + 3 + 3 + 1 + 2;  // sections, objects 0-7
    EXPECT_EQ(std::vector<uint8_t>(got.begin() + long(at), got.begin() + long(at) + 9),
              (std::vector<uint8_t>{240, 64, 0x00, 0x28, 0x00, 0x08, 0x00, 0xF6, 0x40}));
}

// Leaving a map and coming back: the freshly placed map takes the record's
// states.
TEST_F(ProgressTest, StoreAndRestoreRoundTrip) {
    Scene s = EveryKindScene();
    PlaceScene(*this, s);
    // Object 20 was taken away (type 255) before the map was left.
    W16(Object(20) + 6, 255);
    MarkObjectsUnreset(ram);
    Store(4);
    ASSERT_TRUE(ResetObjects(ram).empty());

    // The map is built again from its own data: everything as placed, the
    // dead and the talk progress forgotten, the moved items back home.
    PlaceScene(*this, s);
    W8(Slot(0) + 9, 1);
    W8(Slot(199) + 9, 1);
    W8(Slot(5) + 9, 1);
    W8(ACTIONS + 16, 0);
    W8(ACTIONS + 19, 0);
    W8(ACTIONS + 32 * 3 + 16, 0);
    for (uint32_t o : {8u, 9u, 10u}) {
        W32(Object(o) + 20, 1);
        W32(Object(o) + 24, 1);
        W32(Object(o) + 28, 1);
        W8(Object(o) + 4, 255);
    }
    W16(Object(8) + 6, 1);
    W8(Object(1) + 56, 0);
    W8(Object(4) + 56, 0);
    W8(Object(4) + 57, 0);
    W8(Object(6) + 56, 0);
    W8(Object(11) + 4, 255);
    W16(Object(11) + 6, 30);
    MarkObjectsUnreset(ram);
    Restore(4);

    EXPECT_EQ(R8(Slot(0) + 9), 3);
    EXPECT_EQ(R8(Slot(5) + 9), 0);
    EXPECT_EQ(R8(Slot(199) + 9), 3);
    EXPECT_EQ(R8(ACTIONS + 16), 4);
    EXPECT_EQ(R8(ACTIONS + 19), 9);
    EXPECT_EQ(R8(ACTIONS + 32 * 3 + 16), 1);
    EXPECT_EQ(R8(ACTIONS + 32 * 5 + 16), 8) << "a type past the list end keeps its own";
    EXPECT_EQ(R8(Object(1) + 56), 17);
    EXPECT_EQ(R8(Object(4) + 56), 6);
    EXPECT_EQ(R8(Object(4) + 57), 7);
    EXPECT_EQ(R8(Object(6) + 56), 0) << "kind 83 below 2 keeps its map-placed state";
    EXPECT_EQ(R16(Object(20) + 6), 255) << "taken away stays away";

    // The moved items: reset, class, type, position, rotation, finished
    // state, layer from the floor under their new place, parameter 0
    // cleared. The last floor look-up was under item 10, cell (3, 0).
    EXPECT_EQ(ResetObjects(ram), (std::vector<uint32_t>{Object(8), Object(9), Object(10), Object(11)}));
    EXPECT_EQ(R32(RESULT_BLOCK), MAP_GRID_AT + 3 * 10);
    struct Want {
        uint32_t o;
        uint8_t cls;
        uint16_t type;
        int32_t x, y, z;
        uint8_t layer;
    };
    // Item 9 lies off the map (z past 0x27FFF): the floor look-up stands it
    // on the lower layer.
    for (Want w : {Want{8, 96, 64, 40960, -2560, 8192, 1}, Want{9, 97, 65, 2048, 300, 262140, 1},
                   Want{10, 98, 103, 6144, -4000, 4, 2}}) {
        SCOPED_TRACE(w.o);
        uint32_t a = Object(w.o);
        EXPECT_EQ(R8(a + 4), w.cls);
        EXPECT_EQ(R16(a + 6), w.type);
        EXPECT_EQ(int32_t(R32(a + 20)), w.x);
        EXPECT_EQ(int32_t(R32(a + 24)), w.y);
        EXPECT_EQ(int32_t(R32(a + 28)), w.z);
        EXPECT_EQ(int16_t(R16(a + 8)), 99);
        EXPECT_EQ(R8(a + 0), w.layer);
        EXPECT_EQ(R8(a + 56), 255);
        EXPECT_EQ(R16(a + 44), 4096) << "the reset ran";
    }
    EXPECT_EQ(R16(Object(8) + 38), 1024);
    EXPECT_EQ(R16(Object(8) + 40), 1024);
    EXPECT_EQ(R16(Object(9) + 40), 0);
    uint16_t word = R16(Object(10) + 58);
    EXPECT_GE(word, 200);
    EXPECT_LE(word, 203);
    EXPECT_EQ(R16(Object(10) + 36), 1024) << "item 103 lies on its side";
    EXPECT_EQ(R8(Object(11) + 4), 112);
    EXPECT_EQ(R16(Object(11) + 6), 66);
    EXPECT_EQ(R8(Object(11) + 56), 44);
}

// Maps stored in turn: one block per map, the offsets following every
// block the heap moves, and a record that no longer fits dropped cleanly.
TEST_F(ProgressTest, RecordsMoveWithTheHeapAndAMapWithoutRoomHasNone) {
    // The longest record there is: every enemy remembered, 40 talk types,
    // every object a moved item of class 96.
    auto fillLongest = [&](uint8_t tag) {
        ClearTables();
        for (uint32_t i = 0; i < 200; ++i) {
            W8(Slot(i), 1);
            W8(Slot(i) + 9, 3);
        }
        for (uint32_t t = 0; t < 40; ++t) PlaceType(t, 112, tag, uint8_t(t));
        for (uint32_t o = 0; o < 396; ++o)
            PlaceObject(o, {.type = uint16_t(tag), .kind = 64, .cls = 98, .x = 4 * int32_t(o), .y = -7, .z = 8, .word = 4});
    };
    auto fillSmall = [&](uint8_t p0) {
        ClearTables();
        for (uint32_t o = 0; o < 396; ++o) PlaceObject(o, {.type = 30, .kind = 0, .p0 = p0});
    };
    fillSmall(3);
    Store(3);
    EXPECT_EQ(Record(3).size(), 396u * 2 + 2 + 2);
    std::vector<std::vector<uint8_t>> longest(3);
    for (uint32_t m = 0; m < 3; ++m) {
        fillLongest(uint8_t(50 + m));
        Store(m);
        longest[m] = Record(m);
        ASSERT_GE(longest[m].size(), 4086u) << "map " << m;
        longest[m].resize(4086);
    }
    fillSmall(9);
    Store(3);  // again, now small: replaces the old block in place
    auto blocks = Blocks();
    int used = 0;
    for (auto& b : blocks) used += b[0] == 2;
    EXPECT_EQ(used, 4);
    EXPECT_EQ(Record(3)[2], 253);
    EXPECT_EQ(Record(3)[3], 9);

    // Map 3 grows to the longest record: its small block is freed, the
    // heap compacts, and still there is no room.
    fillLongest(60);
    Store(3);
    EXPECT_EQ(R16(OFFSETS + 6), 0xFFFF);
    for (uint32_t m = 0; m < 3; ++m) {
        std::vector<uint8_t> r = Record(m);
        r.resize(4086);
        EXPECT_EQ(r, longest[m]) << "map " << m << " followed its block";
    }
    // Nothing of the owners is left relative to a stack that is gone.
    for (auto& b : Blocks())
        if (b[0] == 2) {
            EXPECT_LT(b[2], 40u);
        }

    // Coming back to map 1 finds its record.
    ClearTables();
    for (uint32_t t = 0; t < 40; ++t) PlaceType(t, 112, 0, 0);
    Restore(1);
    EXPECT_EQ(R8(ACTIONS + 32 * 39 + 16), 51);
    EXPECT_EQ(int32_t(R32(Object(395) + 20)), 4 * 395);
    // Map 3 has no record: its freshly placed state stays.
    ClearTables();
    PlaceObject(0, {.type = 30, .kind = 0, .p0 = 1});
    Restore(3);
    EXPECT_EQ(R8(Object(0) + 56), 1);

    // Storing map 0 twice leaves one block for it.
    fillSmall(1);
    Store(0);
    Store(0);
    int owned0 = 0;
    for (auto& b : Blocks()) owned0 += b[0] == 2 && b[2] == 0;
    EXPECT_EQ(owned0, 1);
}

// A moved item of class 98 comes back with its stored byte x 4 plus a BIOS
// random number 0-32767 >> 13: 0 to 3, and over forty items all four.
TEST_F(ProgressTest, AMovedItemOfClass98GetsASpreadOf0To3) {
    for (uint32_t o = 0; o < 40; ++o)
        PlaceObject(o, {.type = 30, .kind = 64, .cls = 98, .x = 4 * int32_t(o), .y = -7, .z = 8, .word = 20});
    Store(2);
    for (uint32_t o = 0; o < 40; ++o) W16(Object(o) + 58, 0);
    Restore(2);
    bool seen[4] = {};
    for (uint32_t o = 0; o < 40; ++o) {
        const uint16_t word = R16(Object(o) + 58);
        ASSERT_GE(word, 20) << o;
        ASSERT_LE(word, 23) << o;
        seen[word - 20] = true;
    }
    for (int spread = 0; spread < 4; ++spread) EXPECT_TRUE(seen[spread]) << spread;
}

// The block addresses are rebuilt from the offsets for every store: the
// console stack below sp holds whatever earlier calls left there.
TEST_F(ProgressTest, AStoreFindsTheBlocksWhateverTheStackHeld) {
    for (uint32_t o = 0; o < 396; ++o) PlaceObject(o, {.type = 30, .kind = 0, .p0 = 7});
    Store(1);
    Store(0);
    const std::vector<uint8_t> one = Record(1), zero = Record(0);
    const uint16_t offsetOne = R16(OFFSETS + 2), offsetZero = R16(OFFSETS);
    ASSERT_NE(offsetOne, 0xFFFF);
    for (uint32_t o = 0; o < 396; ++o) W8(Object(o) + 56, 9);
    for (uint32_t a = TEST_STACK - 0x2000; a < TEST_STACK; a += 4) W32(a, 0xA5A5A5A4u);
    Store(2);
    EXPECT_EQ(R16(OFFSETS + 2), offsetOne);
    EXPECT_EQ(R16(OFFSETS), offsetZero);
    EXPECT_EQ(Record(1), one);
    EXPECT_EQ(Record(0), zero);
    ASSERT_EQ(Record(2).size(), one.size());
    EXPECT_EQ(Record(2)[3], 9);
    int used = 0;
    for (auto& b : Blocks()) used += b[0] == 2;
    EXPECT_EQ(used, 3);
}

// Records that name slots and types that do not exist, types without a talk
// script, and records cut short by their block: the restore skips what it
// cannot apply and writes nothing else.
TEST_F(ProgressTest, DamagedRecordsAreSkippedEntryByEntry) {
    // Type 0: a talk script; 1: no action; 2: another action.
    PlaceType(0, 112, 0, 0);
    W8(Type(1), 0);
    W32(Type(1) + 56, 0);
    PlaceType(2, 7, 0, 0);
    W8(Type(3), 255);
    for (uint32_t o = 0; o < 396; ++o) PlaceObject(o, {.type = 30, .kind = 0, .p0 = 0});

    // A hand-laid heap: map 6's record in a block of 24 bytes whose codes
    // would go on past it.
    tools::MapRecordDef rec;
    rec.enemies = {{200, 3}, {254, 3}, {1, 3}};
    rec.talk = {{40, 1, 1}, {200, 1, 1}, {1, 5, 5}, {2, 6, 6}, {0, 7, 8}};
    for (uint32_t o = 0; o < 396; ++o) rec.Param0(uint8_t(o));
    tools::SaveStateDef state;
    state.records[6] = rec;
    std::vector<uint8_t> heap;
    std::array<uint16_t, 10> offsets;
    tools::BuildMapStateHeap(state, heap, offsets);
    WriteBytes(HEAP, heap);
    for (uint32_t m = 0; m < 10; ++m) W16(OFFSETS + 2 * m, offsets[m]);
    const uint32_t cut = 6 + 1 + 15 + 1 + 2 * 3 + 1;  // enemies, talk, three objects and a code alone
    W32(HEAP + offsets[6] - 8, cut);

    RamSnapshot before(ram);
    Restore(6);
    std::vector<std::pair<uint32_t, uint32_t>> allowed = {
        {Slot(1) + 9, Slot(1) + 10},    {ACTIONS + 16, ACTIONS + 17}, {ACTIONS + 19, ACTIONS + 20},
        {Object(0) + 56, Object(0) + 57}, {Object(1) + 56, Object(1) + 57}, {Object(2) + 56, Object(2) + 57},
        {TEST_STACK - 0x2000, TEST_STACK}};
    EXPECT_EQ(before.ChangedOutside(ram, allowed), "");
    EXPECT_EQ(R8(Slot(1) + 9), 3);
    EXPECT_EQ(R8(ACTIONS + 16), 7);
    EXPECT_EQ(R8(ACTIONS + 19), 8);
    EXPECT_EQ(R8(ACTIONS + 32 * 2 + 16), 0) << "an action other than a talk script";
    EXPECT_EQ(R8(Object(2) + 56), 2);
    EXPECT_EQ(R8(Object(3) + 56), 0) << "past the block";
}

// The owner walks end at the arena's end: a heap whose end header is gone
// and whose blocks claim any size.
TEST_F(ProgressTest, OwnerWalksStayInsideTheArena) {
    for (int variant = 0; variant < 3; ++variant) {
        SCOPED_TRACE(variant);
        for (uint32_t h = 0; h < HEAP_SIZE; h += 12) {
            W8(HEAP + h, 2);
            W32(HEAP + h + 4, variant == 0 ? 0 : variant == 1 ? 0xFFFFFFF4u : 14400);
            W32(HEAP + h + 8, 4);
        }
        RamSnapshot before(ram);
        Args(0x1000);
        Call(MapState_RelocateOwners);
        EXPECT_EQ(before.ChangedOutside(ram, {{HEAP, HEAP + HEAP_SIZE - 4}}), "");
        if (variant == 0) {
            EXPECT_EQ(R32(HEAP + 8), 0x1004u);
            EXPECT_EQ(R32(HEAP + 12 * 1193 + 8), 0x1004u) << "the last whole header before the end";
        }
        Args(0x1000);
        Call(MapState_UnrelocateOwners);
        EXPECT_EQ(before.ChangedOutside(ram, {}), "");
    }
}

// The four helpers on their own: offsets and addresses, owners and deltas.
TEST_F(ProgressTest, OffsetAndOwnerHelpers) {
    constexpr uint32_t ARRAY = 0x80100000;
    for (uint32_t m = 0; m < 10; ++m) W16(OFFSETS + 2 * m, m % 3 == 0 ? 0xFFFF : uint16_t(12 + 100 * m));
    // Every word is written, map 0's too, whatever the array held.
    for (uint32_t m = 0; m < 10; ++m) W32(ARRAY + 4 * m, 0xA5A5A5A4u);
    Args(ARRAY);
    Call(MapState_OffsetsToPointers);
    for (uint32_t m = 0; m < 10; ++m) EXPECT_EQ(R32(ARRAY + 4 * m), m % 3 == 0 ? 0 : HEAP + 12 + 100 * m);
    for (uint32_t m = 0; m < 10; ++m) W16(OFFSETS + 2 * m, 0x1234);
    Args(ARRAY);
    Call(MapState_PointersToOffsets);
    for (uint32_t m = 0; m < 10; ++m) EXPECT_EQ(R16(OFFSETS + 2 * m), m % 3 == 0 ? 0xFFFF : 12 + 100 * m);

    // Blocks in each state: free and the end header keep their owner words.
    const uint8_t states[] = {0, 1, 2, 3};
    uint32_t h = HEAP;
    for (uint8_t st : states) {
        W8(h, st);
        W32(h + 4, 8);
        W32(h + 8, 4u * st);
        h += 20;
    }
    W8(h, 0);
    W32(h + 4, HEAP + HEAP_SIZE - 4 - h - 12);
    W32(h + 8, 77);
    W8(HEAP + HEAP_SIZE - 4, 255);
    Args(ARRAY);
    Call(MapState_RelocateOwners);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(R32(HEAP + 20 * i + 8), 4 * i + (i == 0 ? 0 : ARRAY)) << i;
    EXPECT_EQ(R32(h + 8), 77u);
    Args(ARRAY);
    Call(MapState_UnrelocateOwners);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(R32(HEAP + 20 * i + 8), 4 * i) << i;
}

// Maps past the ten name no record: nothing is stored or restored.
TEST_F(ProgressTest, MapsPastTheTenAreIgnored) {
    PlaceObject(0, {.type = 30, .kind = 0, .p0 = 5});
    RamSnapshot before(ram);
    for (uint32_t map : {10u, 200u, 0xFFFFFFFFu}) {
        Store(map);
        Restore(map);
    }
    EXPECT_EQ(before.ChangedOutside(ram, {{TEST_STACK - 0x2000, TEST_STACK}}), "");
}

// Random records in a sound heap, and random chains: every walk ends, and
// the restore writes only the tables a record may touch.
TEST_F(ProgressTest, RandomRecordsNeverWriteOutsideTheTables) {
    std::mt19937 rng(17);
    const std::vector<std::pair<uint32_t, uint32_t>> allowed = {
        {SLOTS, SLOTS + 200 * SLOT_SIZE},  {ACTIONS, ACTIONS + 40 * 32},
        {OBJECTS, OBJECTS + 396 * OBJECT_SIZE}, {RESULT_BLOCK, RESULT_BLOCK_END},
        {TEST_STACK - 0x2000, TEST_STACK}};
    for (int round = 0; round < 200; ++round) {
        for (uint32_t t = 0; t < 40; ++t) PlaceType(t, rng() % 2 ? 112 : 5, 0, 0);
        tools::SaveStateDef state;
        for (auto& r : state.records) {
            if (rng() % 3 == 0) continue;
            r.emplace();
            size_t n = rng() % 1200;
            for (size_t i = 0; i < n; ++i) r->objects.push_back(uint8_t(rng() % 4 == 0 ? 240 + rng() % 16 : rng()));
            if (rng() % 2) r->enemies.push_back({uint8_t(rng()), uint8_t(rng())});
            if (rng() % 2) r->talk.push_back({uint8_t(rng()), uint8_t(rng()), uint8_t(rng())});
        }
        std::vector<uint8_t> heap;
        std::array<uint16_t, 10> offsets;
        tools::BuildMapStateHeap(state, heap, offsets);
        WriteBytes(HEAP, heap);
        for (uint32_t m = 0; m < 10; ++m) W16(OFFSETS + 2 * m, offsets[m]);
        RamSnapshot before(ram);
        for (uint32_t m = 0; m < 10; ++m) Restore(m);
        ASSERT_EQ(before.ChangedOutside(ram, allowed), "") << "round " << round;
    }
}

TEST_F(ProgressTest, FrameHookGetsZero) {
    constexpr uint32_t TABLE = 0x80120000;
    W32(0x801779E0, TABLE);
    W32(TABLE + 4, 0x80130000);
    Core_MapFunction(0x80130000, HookStandIn);
    cpu[A0] = 77;
    Call(Map_CallFrameHook);
    EXPECT_EQ(g_hookA0, 0u);
}

}  // namespace
