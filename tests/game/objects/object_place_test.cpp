// Map object placement on RAM of our own: the common set-up from the
// record and the type, each kind's set-up, the hook for the others, and
// cells from the record off the grid.
#include <functional>
#include <vector>

#include "game/core/disc_queue.h"
#include "game/core/map_load.h"
#include "game/objects/object_place.h"
#include "game/objects/object_query.h"
#include "tests/game/objects/object_fixture.h"
#include "tools/lib/map_contents_writer.h"
#include "tools/lib/map_grid_writer.h"

namespace {

// The placement records are written here in emulated RAM, and this address is the one argument
// that Map_InitializeObjects gets.
constexpr uint32_t PLACEMENTS = 0x80120000;
constexpr uint32_t HOOK = 0x8001F000;  // where the test's OnObjectPlaced stands
// Floor heights in steps of 128, with Y falling as things rise: floor 9 lies at Y -1152 and floor
// 4 at -512. The two differ so that a height read from the wrong layer shows.
constexpr uint8_t LOWER_FLOOR = 9, UPPER_FLOOR = 4;

// What one hook call saw. The class and X are copied during the call, so the test can tell what
// was already set up when the hook ran, whatever happens to the object later.
struct HookCall {
    uint32_t object, type;
    uint8_t cls;
    int32_t x;
};
// Global because the hook is a plain function with no access to the fixture; SetUp empties it so
// that calls from an earlier run are not counted.
std::vector<HookCall> g_hooks;
// Stands in for the map module's code: the object comes in A0 and its type in A1, both as emulated
// addresses, so members are read through ram.
void PlacedHook(uint8_t* ram, CpuState& cpu) {
    g_hooks.push_back({cpu[A0], cpu[A1], Ram_Read8(ram, cpu[A0] + OBJECT_CLASS), int32_t(Ram_Read32(ram, cpu[A0] + OBJECT_X))});
    cpu[V0] = 1;
}

// Each test fills in types and contents, then calls Place, which turns the contents into bytes and
// runs the real placement on them. Results are read back from RAM.
struct PlaceTest : ObjectFixture {
    // SetUp leaves this alone, so a test that runs SetUp again has to replace it too, or the old
    // records would be placed once more.
    tools::MapContents contents;
    void SetUp() override {
        ObjectFixture::SetUp();
        g_hooks.clear();
        // Every cell gets the same two layers, so a test can use any cell and still know its
        // floor. Model 51 is also what a tile check finds in the upper layer when a set-up has
        // left the tile alone.
        tools::MapGridImage grid;
        tools::MapLayerRecord lower, upper;
        lower.height = LOWER_FLOOR;
        upper.height = UPPER_FLOOR;
        lower.model = 50;
        upper.model = 51;
        grid.Fill(0, lower);
        grid.Fill(1, upper);
        WriteBytes(MAP_GRID, tools::BuildMapGrid(grid));
        // Every entry first points at a function that returns 0, so a call through some other
        // entry still lands on mapped code. The entry under test has to be written after this
        // loop, which would overwrite it.
        for (uint32_t k = 0; k < MAP_HOOK_TABLE_WORDS; ++k) W32(DEFAULT_MAP_HOOK_TABLE + 4 * k, 0x800182A0);
        W32(DEFAULT_MAP_HOOK_TABLE + MAP_HOOK_ON_OBJECT_PLACED, HOOK);
        W32(MAP_HOOK_TABLE_PTR, DEFAULT_MAP_HOOK_TABLE);
        Core_MapFunction(HOOK, PlacedHook);
        Core_MapFunction(0x800182A0, ReturnZero);
    }
    // Writes out the whole of contents on each call, so a second call places the same records
    // again over objects that already exist.
    void Place() {
        WriteBytes(PLACEMENTS, tools::ObjectPlacementBytes(contents));
        V(Map_InitializeObjects, {PLACEMENTS});
    }
    // Offsets of 1024 put the object in the middle of its 2048-unit cell: cell 40 gives 40 * 2048
    // + 1024 = 82944. Params default to 255, the value the tests use for "not given".
    static tools::ObjectPlacementRecord Record(uint16_t type, uint8_t layer, uint8_t cx, uint8_t cz,
                                               std::array<uint8_t, 8> params = {255, 255, 255, 255, 255, 255, 255, 255}) {
        tools::ObjectPlacementRecord r;
        r.type = type;
        r.layer = layer;
        r.cellX = cx;
        r.cellZ = cz;
        r.xOffset = 1024;
        r.zOffset = 1024;
        r.params = params;
        return r;
    }
    // The fixture reads unsigned values; these two turn the same bits into signed ones, for
    // positions above Y 0 and negative offsets.
    int16_t S16At(uint32_t a) const { return int16_t(R16(a)); }
    int32_t S32At(uint32_t a) const { return int32_t(R32(a)); }
};

}  // namespace

// A record of type 40 in tile (12, 10) of the upper layer, offset (-200,
// 100) and 300 up, angle 1024, is placed at (24376, 20580), 300 over the
// upper floor, heading 3072; and the members every placed object gets.
TEST_F(PlaceTest, CommonSetUpFromTheRecordAndItsType) {
    // Kind 33 leaves the class at 255 and the scratch word at its common value, so what is read
    // back below is the common set-up.
    SetType(40, {.kind = 33, .flags = 0x44, .collision = 0, .height = 1500});
    W16(Type(40) + OBJECT_TYPE_DEPTH_BIAS, uint16_t(-77));
    // Eight different params make their order visible: read as little-endian words they become
    // 0x04030201 and 0x08070605.
    tools::ObjectPlacementRecord r = Record(40, 2, 12, 10, {1, 2, 3, 4, 5, 6, 7, 8});
    r.zOffset = 100;
    r.xOffset = -200;
    r.heightOffset = 300;
    r.angle = 1024;
    contents.objects[5] = r;
    // Object 6: angle 0 on the lower layer.
    contents.objects[6] = Record(40, 1, 3, 4);
    // Stale bytes the placement must overwrite.
    Ram_Fill(ram, Obj(5), 0xEE, WORLD_OBJECT_SIZE);
    Place();
    const uint32_t o = Obj(5);
    // 12 * 2048 - 200 = 24376. The offset counts from the cell's corner, and a negative one moves
    // the object into the cell before it.
    EXPECT_EQ(S32At(o + OBJECT_X), 24376);
    EXPECT_EQ(S32At(o + OBJECT_Z), 20580);
    EXPECT_EQ(S32At(o + OBJECT_Y), -212) << "300 over the upper half's floor 4";
    // The heading runs against the record's angle, with 4096 to the turn: 4096 - 1024 = 3072.
    EXPECT_EQ(R16(o + OBJECT_HEADING), 3072);
    // Angle 0 has to wrap to 0; a plain 4096 - angle would leave 4096 here.
    EXPECT_EQ(R16(Obj(6) + OBJECT_HEADING), 0);
    EXPECT_EQ(S32At(Obj(6) + OBJECT_Y), -int32_t(LOWER_FLOOR) * 128) << "layer 1: the lower half";
    struct Member {
        uint32_t at, width;
        uint32_t value;
    };
    const Member members[] = {
        {OBJECT_LAYER, 1, 2},       {OBJECT_ANIMATION, 1, 128}, {OBJECT_DRAW, 1, 255},
        {OBJECT_FLAGS, 1, 0x44},    {OBJECT_CLASS, 1, 255},     {OBJECT_SECOND_LIGHT, 1, 255},
        {OBJECT_TYPE_ID, 2, 40},    {OBJECT_STATE, 2, 0},       {OBJECT_ANIM_TIME, 2, 0},
        {OBJECT_HEIGHT, 2, 1500},   {OBJECT_DEPTH_BIAS, 2, uint16_t(-77)}, {OBJECT_LIGHT_BLEND, 2, 0},
        {OBJECT_ROT_X, 2, 0},       {OBJECT_ROT_Z, 2, 0},       {OBJECT_SCALE_X, 2, 4096},
        {OBJECT_SCALE_Y, 2, 4096},  {OBJECT_SCALE_Z, 2, 4096},  {OBJECT_PARAM0, 4, 0x04030201},
        {OBJECT_PARAM4, 4, 0x08070605}, {OBJECT_SCRATCH, 4, 0xFFFFFFFF},
    };
    for (const Member& m : members) {
        // Narrow members are read without sign, which is why the expected depth bias is written as
        // uint16_t(-77).
        const uint32_t got = m.width == 1 ? R8(o + m.at) : m.width == 2 ? R16(o + m.at) : R32(o + m.at);
        EXPECT_EQ(got, m.value) << "member +" << m.at;
    }
    // No object in the other records: free and idle, the rest of the slot
    // left as it was.
    for (uint32_t i : {0u, 4u, 7u, 349u}) {
        // The first and last placed slots, and the two next to the filled records 5 and 6.
        EXPECT_EQ(R16(Obj(i) + OBJECT_TYPE_ID), OBJECT_TYPE_NONE) << i;
        EXPECT_EQ(R8(Obj(i) + OBJECT_CLASS), OBJECT_CLASS_NONE) << i;
    }
    // Objects 350-395 are not placed.
    W16(Obj(350) + OBJECT_TYPE_ID, 70);
    // Slots 350 and 395 are the two ends of the range. Both get values unlike those of a free
    // slot, so a placement that ran on too far would wipe them.
    W8(Obj(395) + OBJECT_CLASS, 98);
    Place();
    EXPECT_EQ(R16(Obj(350) + OBJECT_TYPE_ID), 70);
    EXPECT_EQ(R8(Obj(395) + OBJECT_CLASS), 98);
}

TEST_F(PlaceTest, DrawByteAndFootprint) {
    // Types 163 and 164 share flags 0x20, which alone gives draw byte 128. Only 163 ends with 3,
    // so the rule for its id must be applied after the one for the flags.
    SetType(163, {.kind = 33, .flags = 0x20, .collision = 500});
    SetType(164, {.kind = 33, .flags = 0x20});
    contents.objects[0] = Record(163, 2, 20, 20);
    contents.objects[1] = Record(164, 2, 30, 20);
    Place();
    EXPECT_EQ(R8(Obj(0) + OBJECT_DRAW), 3) << "the type-id rule comes last";
    EXPECT_EQ(R8(Obj(1) + OBJECT_DRAW), 128);
    // A solid type leaves its footprint: radius 500 round (20.5, 20.5)
    // cells covers cells 19-21.
    for (uint32_t x = 18; x <= 22; ++x)
        for (uint32_t z = 18; z <= 22; ++z)
            EXPECT_EQ(R8(Cell(x, z) + LAYER_FLAGS) & 0xFC, (x >= 19 && x <= 21 && z >= 19 && z <= 21) ? 4 : 0)
                << x << "," << z;
    // The mask drops the two low bits of the flags byte, so only the bits above them are compared.
    EXPECT_EQ(R8(Cell(30, 20) + LAYER_FLAGS) & 0xFC, 0) << "not solid: no footprint";
}

// A record's cell past the grid (its bytes run to 255) has no floor to
// read: 0, where the console read whatever lay beyond the grid.
TEST_F(PlaceTest, ACellOffTheGridReadsFloor0) {
    SetType(40, {.kind = 33});
    // Memory after the grid is filled with a non-zero byte, so a read past the end would give a
    // floor other than 0 and fail the checks.
    Ram_Fill(ram, MAP_GRID + MAP_GRID_SIZE, 0x77, 0x40000);
    tools::ObjectPlacementRecord r = Record(40, 2, 200, 250);
    r.heightOffset = -50;
    contents.objects[0] = r;
    // One step past the grid in X only. Without a check on each axis, the index would land on a
    // real cell with floor 4 and give Y -512.
    contents.objects[1] = Record(40, 2, 80, 0);
    contents.objects[2] = Record(40, 1, 0, 80);
    Place();
    // Floor 0 plus the record's own offset of -50: only the floor is dropped, while the offset
    // still counts.
    EXPECT_EQ(S32At(Obj(0) + OBJECT_Y), -50);
    // X is not clamped to the grid: 200 * 2048 + 1024 = 410624.
    EXPECT_EQ(S32At(Obj(0) + OBJECT_X), 200 * 2048 + 1024);
    EXPECT_EQ(S32At(Obj(1) + OBJECT_Y), 0) << "not the next row's first cell";
    EXPECT_EQ(S32At(Obj(2) + OBJECT_Y), 0);
}

// Every kind's set-up: the class it gets and the members it writes.
TEST_F(PlaceTest, EachKindsSetUp) {
    const uint8_t N = 255;
    using Check = std::function<void(PlaceTest&, uint32_t o)>;
    // One kind to place and what it must become. The check is optional and runs after the class
    // test; xOffset stands last because a single case changes it.
    struct Case {
        uint8_t kind, category = 0;
        std::array<uint8_t, 8> params = {N, N, N, N, N, N, N, N};
        uint8_t cls;
        Check check = nullptr;
        int16_t xOffset = 1024;
    };
    const uint32_t cx = 40, cz = 40;
    // The Y of an object standing on the upper floor, -512; cases that raise or lower the object
    // are measured from it.
    const int32_t y = -int32_t(UPPER_FLOOR) * 128;
    const Case cases[] = {
        {2, 0, {N, N, N, N, N, N, N, N}, 2,
         [&](PlaceTest& t, uint32_t o) {
             EXPECT_EQ(t.R8(o + OBJECT_ANIMATION), 0);
             // 21 is the first byte of the door row that the loop below writes.
             EXPECT_EQ(t.R8(t.Cell(cx, cz) + 5 + LAYER_SHAPE), 21) << "shut: variant 0";
         }},
        {3, 0, {15, 30, 31, 60, 10, N, N, N}, 3,
         [&](PlaceTest& t, uint32_t o) {
             EXPECT_EQ(t.R8(o + OBJECT_ANIMATION), 0);
             // Block 2 of width 2 (x 64-65) and depth 1 onto (30, 31),
             // turned by the heading 3072 (one turn): along +z, reversed.
             EXPECT_EQ(t.R8(t.Cell(30, 32) + 5 + LAYER_SHAPE), 104);
             // Template shapes are 100 + (x - 60) + 10 * (z - 10), so 105 came from (65, 10). The
             // turn puts the block's second cell before its first along z.
             EXPECT_EQ(t.R8(t.Cell(30, 31) + 5 + LAYER_SHAPE), 105);
             // Unturned, the block would have put 105 here; with a depth of 1, the turned block
             // does not touch this column.
             EXPECT_EQ(t.R8(t.Cell(31, 31) + 5 + LAYER_SHAPE), 0);
             // The doorway's footprint: radius 4400 reaches 3 cells round.
             EXPECT_EQ(t.R8(t.Cell(cx - 3, cz + 3) + LAYER_FLAGS), 4);
             // The reach is in whole cells, rounded up: 4400 / 2048 is a little over 2, so 3 cells
             // are marked and the fourth stays clear.
             EXPECT_EQ(t.R8(t.Cell(cx - 4, cz) + LAYER_FLAGS), 0);
         }},
        {4, 0, {N, 30, 31, 60, 10, 7, N, N}, 4,
         [&](PlaceTest& t, uint32_t o) {
             EXPECT_EQ(t.S16At(o + OBJECT_STATE), 2);
             EXPECT_EQ(t.S16At(o + OBJECT_SCRATCH), 999);
             EXPECT_EQ(t.R16(o + OBJECT_SCRATCH + 2), 3072) << "the heading";
             // The shut block (template x + 2), 2 x 2, unturned.
             EXPECT_EQ(t.R8(t.Cell(30, 31) + 5 + LAYER_SHAPE), 102);
             // 113 is template cell (63, 11), one step along both axes from the block's start at
             // (62, 10). The heading is 3072 here as well, yet this block is laid down unturned.
             EXPECT_EQ(t.R8(t.Cell(31, 32) + 5 + LAYER_SHAPE), 113);
             EXPECT_EQ(t.R8(t.Cell(cx - 2, cz) + LAYER_FLAGS), 4) << "radius 3000";
             EXPECT_EQ(t.R8(t.Cell(cx - 3, cz) + LAYER_FLAGS), 0);
         }},
        {5, 0, {N, N, N, N, N, N, N, N}, 5,
         [&](PlaceTest& t, uint32_t o) {
             EXPECT_EQ(t.R8(o + OBJECT_ANIMATION), 0);
             EXPECT_EQ(t.R8(t.Cell(cx, cz) + 5), 88) << "hidden: the type's tile in its cell";
             // A scale of 0 goes with the hidden state: the tile in the cell shows in place of the
             // model.
             EXPECT_EQ(t.R16(o + OBJECT_SCALE_X), 0);
         }},
        {8, 0, {N, N, N, N, N, N, N, N}, 8},
        {9, 0, {N, N, N, N, N, N, N, N}, 9, [&](PlaceTest& t, uint32_t o) { EXPECT_EQ(t.R8(o + OBJECT_SCRATCH), 2); }},
        {11, 0, {N, N, N, N, N, N, N, N}, 255, [&](PlaceTest& t, uint32_t o) { EXPECT_EQ(t.R8(o + OBJECT_LAYER), 0); }},
        {20, 0, {N, N, N, N, N, N, N, N}, 255, [&](PlaceTest& t, uint32_t o) { EXPECT_EQ(t.R8(o + OBJECT_LAYER), 0); }},
        {13, 0, {N, N, 4, N, 16, N, N, N}, 255,
         [&](PlaceTest& t, uint32_t o) {
             // Params 2, 3 and 4 set the X turn, heading and Z turn in steps of 64: 4 * 64 = 256
             // and 16 * 64 = 1024.
             EXPECT_EQ(t.R16(o + OBJECT_ROT_X), 256);
             EXPECT_EQ(t.R16(o + OBJECT_HEADING), 3072) << "255 keeps the placed heading";
             EXPECT_EQ(t.R16(o + OBJECT_ROT_Z), 1024);
         }},
        {15, 0, {N, N, N, N, N, N, N, N}, 15},
        {17, 0, {N, N, N, N, N, N, N, N}, 17},
        {19, 0, {N, N, N, N, N, N, N, N}, 19},
        {22, 0, {N, N, N, N, N, N, N, N}, 22},
        {240, 0, {N, N, N, N, N, N, N, N}, 240},
        {18, 0, {N, N, N, N, N, N, N, N}, 18, [&](PlaceTest& t, uint32_t o) { EXPECT_EQ(t.S32At(o + OBJECT_SCRATCH), 5030); }},
        {21, 0, {N, N, N, N, N, N, N, N}, 9,
         [&](PlaceTest& t, uint32_t o) {
             // 2 is the layer in the record, which the object's own layer byte, now 0, no longer
             // holds.
             EXPECT_EQ(t.R8(o + OBJECT_SCRATCH), 2);
             EXPECT_EQ(t.R8(o + OBJECT_LAYER), 0);
         }},
        {31, 0, {N, N, N, N, N, N, 10, 1}, 31,
         [&](PlaceTest& t, uint32_t o) {
             EXPECT_EQ(t.R8(o + OBJECT_LAYER), 0);
             // Params 6 and 7 form a 16-bit number, low byte first: 10 + 1 * 256 = 266. Six ticks
             // for each are added to the tick count of 5000, giving 6596.
             EXPECT_EQ(t.S32At(o + OBJECT_SCRATCH), 5000 + 6 * 266);
         }},
        {33, 0, {N, N, N, N, N, N, N, N}, 255, [&](PlaceTest& t, uint32_t o) { EXPECT_EQ(t.R32(o + OBJECT_SCRATCH), 0xFFFFFFFFu); }},
        {255, 0, {N, N, N, N, N, N, N, N}, 255, [&](PlaceTest& t, uint32_t o) { EXPECT_EQ(t.R8(o + OBJECT_LAYER), 2); }},
        {34, 0, {N, N, N, N, N, N, N, N}, 34,
         [&](PlaceTest& t, uint32_t o) {
             EXPECT_EQ(t.R8(o + OBJECT_ANIMATION), 0);
             // Only the low byte is cleared; the other three keep the 0xFF of the common set-up.
             EXPECT_EQ(t.R32(o + OBJECT_SCRATCH), 0xFFFFFF00u);
         }},
        {48, 0, {N, N, N, N, 3, N, N, N}, 48,
         [&](PlaceTest& t, uint32_t o) {
             EXPECT_EQ(t.R8(o + OBJECT_DRAW), 1);
             // Param 4 raises the object in steps of 256: -512 - 768 = -1280.
             EXPECT_EQ(t.S32At(o + OBJECT_Y), y - 3 * 256);
         }},
        {64, 32, {N, 0, 4, 8, 16, N, N, N}, 255,
         [&](PlaceTest& t, uint32_t o) {
             // The same angle params turn the object in the category 17 case that follows, so it
             // is the category that makes them ignored here.
             EXPECT_EQ(t.R16(o + OBJECT_ROT_X), 0) << "coins keep their angles";
             EXPECT_EQ(t.R16(o + OBJECT_HEADING), 3072);
             EXPECT_EQ(t.R16(o + OBJECT_ROT_Z), 0);
         }},
        {64, 17, {N, 0, 4, 8, 16, N, N, N}, 16,
         [&](PlaceTest& t, uint32_t o) {
             EXPECT_EQ(t.R16(o + OBJECT_ROT_X), 256);
             EXPECT_EQ(t.R16(o + OBJECT_HEADING), 512);
             EXPECT_EQ(t.R16(o + OBJECT_ROT_Z), 1024);
             EXPECT_EQ(t.R8(o + OBJECT_SECOND_LIGHT), 68);
             EXPECT_EQ(t.R8(o + OBJECT_DRAW), 1);
             EXPECT_EQ(t.R16(o + OBJECT_LIGHT_BLEND), 4096);
             // The scratch word holds the placed Y, -512, as a full signed 32-bit value.
             EXPECT_EQ(t.S32At(o + OBJECT_SCRATCH), y);
         }},
        {64, 17, {N, 1, N, 8, N, N, N, N}, 255,
         [&](PlaceTest& t, uint32_t o) {
             // Param 1 is 1 here, not 0: the angle still applies, but the class, second light and
             // scratch word stay at their common values.
             EXPECT_EQ(t.R16(o + OBJECT_HEADING), 512);
             EXPECT_EQ(t.R8(o + OBJECT_SECOND_LIGHT), 255);
             EXPECT_EQ(t.R32(o + OBJECT_SCRATCH), 0xFFFFFFFFu);
         }},
        {81, 0, {N, N, N, 0, N, N, N, N}, 81,
         [&](PlaceTest& t, uint32_t o) {
             EXPECT_EQ(t.R8(o + OBJECT_SCRATCH), 0);
             EXPECT_EQ(t.R8(t.Cell(cx, cz) + 5), 89) << "a hidden trap: its tile in the cell";
             EXPECT_EQ(t.R16(o + OBJECT_SCALE_X), 0);
         }},
        {81, 0, {N, N, N, N, N, N, N, N}, 81,
         [&](PlaceTest& t, uint32_t o) {
             // With param 3 at 255 the trap is in the open: the cell keeps the grid's model 51 and
             // the object its full scale.
             EXPECT_EQ(t.R8(t.Cell(cx, cz) + 5), 51);
             EXPECT_EQ(t.R16(o + OBJECT_SCALE_X), 4096);
         }},
        {83, 0, {N, N, N, N, N, N, N, N}, 83,
         [&](PlaceTest& t, uint32_t o) {
             EXPECT_EQ(t.S16At(o + OBJECT_STATE), 9);
             EXPECT_EQ(t.R8(o + OBJECT_ANIMATION), 0);
         }},
        {84, 0, {N, N, N, N, N, N, 1, N}, 84,
         [&](PlaceTest& t, uint32_t o) {
             EXPECT_EQ(t.R8(o + OBJECT_SCRATCH), 2);
             EXPECT_EQ(t.R8(o + OBJECT_LAYER), 3);
             EXPECT_EQ(t.R8(t.Cell(cx, cz) + 5 + LAYER_SHAPE), 23) << "row 2 x 3 + 1, variant 0";
             // Bit 7 of byte 9 in the cell, which is byte 4 of the upper layer's record, since
             // that record starts at byte 5.
             EXPECT_EQ(t.R8(t.Cell(cx, cz) + 9) & 0x80, 0) << "light 0";
             EXPECT_EQ(t.R16(o + OBJECT_SCALE_Y), 0);
         }},
        {88, 0, {N, N, N, N, N, N, N, N}, 88, [&](PlaceTest& t, uint32_t o) { EXPECT_EQ(t.S16At(o + OBJECT_STATE), 1); }},
        {89, 0, {N, N, N, N, N, N, N, N}, 89,
         [&](PlaceTest& t, uint32_t o) {
             EXPECT_EQ(t.R8(o + OBJECT_SECOND_LIGHT), 66);
             EXPECT_EQ(t.R16(o + OBJECT_LIGHT_BLEND), 4096);
             EXPECT_EQ(t.R8(o + OBJECT_DRAW), 1);
             // Y grows downwards, so this object sits 256 below the floor, at -256.
             EXPECT_EQ(t.S32At(o + OBJECT_Y), y + 256);
             EXPECT_EQ(t.R8(t.Cell(cx, cz) + 5 + LAYER_SHAPE), 117);
             EXPECT_EQ(t.R8(o + OBJECT_SCRATCH + 2), 2);
             EXPECT_EQ(t.R8(o + OBJECT_LAYER), 0);
         }},
        {224, 0, {N, N, N, N, N, N, N, N}, 224,
         [&](PlaceTest& t, uint32_t o) {
             EXPECT_EQ(t.R8(o + OBJECT_LAYER), 0);
             // The cell's corner at floor height; offsets 1024 (low byte 0)
             // and 301 mean target cell (0, 0) and height 45 (the whole low
             // byte, its bit 0 too).
             EXPECT_EQ(t.S32At(o + OBJECT_X), 40 * 2048);
             EXPECT_EQ(t.S32At(o + OBJECT_Z), 40 * 2048);
             // The record's height offset of 301 is not added for this kind, as its low byte
             // already serves as the target height.
             EXPECT_EQ(t.S32At(o + OBJECT_Y), y);
             // Targets are stored relative to the object's own cell as signed bytes: 0 - 40 = -40
             // on both axes, and 45 - 4 = 41 for the height.
             EXPECT_EQ(int8_t(t.R8(o + OBJECT_SCRATCH)), 0 - 40);
             EXPECT_EQ(int8_t(t.R8(o + OBJECT_SCRATCH + 1)), 0 - 40);
             EXPECT_EQ(int8_t(t.R8(o + OBJECT_SCRATCH + 2)), 45 - int(UPPER_FLOOR));
         }},
        {224, 0, {N, N, N, N, N, N, N, N}, 224,
         [&](PlaceTest& t, uint32_t o) {
             // An X offset whose low byte is 255 names no target, and all three bytes become 127.
             // The object still goes to the cell's corner, without the 255 added.
             for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(t.R8(o + OBJECT_SCRATCH + k), 127) << k;
             EXPECT_EQ(t.S32At(o + OBJECT_X), 40 * 2048);
         },
         255},
        {225, 0, {N, N, N, N, N, N, N, N}, 225,
         [&](PlaceTest& t, uint32_t o) {
             EXPECT_EQ(t.R8(o + OBJECT_LAYER), 0);
             EXPECT_EQ(t.R8(o + OBJECT_SCRATCH), 0);
         }},
        {226, 0, {N, N, N, N, N, N, N, N}, 255,
         [&](PlaceTest& t, uint32_t o) {
             EXPECT_EQ(t.R8(o + OBJECT_SCRATCH), 2);
             EXPECT_EQ(t.R8(o + OBJECT_LAYER), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << " category " << int(c.category));
        // Earlier cases leave shapes, tiles and footprint flags in the grid, so it is built anew
        // for each one. This has to come before the tables and template below are written.
        SetUp();
        // A known tick count, from which the times stored by kinds 18 and 31 are worked out.
        W32(CD_TOTAL_TICKS, 5000);
        // The footprint tables: the doors' one row, and panel row
        // 2 x 3 + 1 = 7; a template area (60..65, 10..11) of recognisable
        // shapes.
        WriteBytes(DOOR_FOOTPRINT_TABLE, {21, 254, 255, 255, 22, 254, 255, 255, 0, 0, 255});
        // Panel rows are 30 bytes long, so row 7 starts at byte 210.
        WriteBytes(PANEL_FOOTPRINT_TABLES + 30 * 7, {23, 254, 255, 255, 24, 254, 255, 255, 0, 0, 255});
        for (uint32_t tx = 60; tx < 66; ++tx)
            for (uint32_t tz = 10; tz < 12; ++tz)
                W8(Cell(tx, tz) + 5 + LAYER_SHAPE, uint8_t(100 + (tx - 60) + 10 * (tz - 10)));
        SetType(77, {.kind = c.kind, .category = c.category});
        // 88 here and 89 for the trap tile differ from each other and from model 51, so a check
        // can tell which one reached the cell.
        W8(Type(77) + OBJECT_TYPE_HIDDEN_TILE, 88);
        W8(Type(77) + OBJECT_TYPE_BLOCK_WIDTH, 2);
        W8(Type(77) + OBJECT_TYPE_BLOCK_DEPTH, 1);
        W8(Type(77) + 14, c.kind == 84 ? 3 : 1);
        W8(Type(77) + OBJECT_TYPE_TRAP_TILE, 89);
        tools::ObjectPlacementRecord r = Record(77, 2, uint8_t(cx), uint8_t(cz), c.params);
        // Gives a heading of 3072, so a kind that keeps the placed heading can be told from one
        // that clears it.
        r.angle = 1024;
        r.xOffset = c.xOffset;
        r.heightOffset = c.kind == 224 ? 301 : 0;
        contents = tools::MapContents();
        contents.objects[9] = r;
        Place();
        const uint32_t o = Obj(9);
        EXPECT_EQ(R8(o + OBJECT_CLASS), c.cls);
        // Kinds 4, 83 and 88 start in states 2, 9 and 1, which their own checks cover; the others
        // that take a class must start in state 0.
        if (c.cls != 255 && c.kind != 4 && c.kind != 83 && c.kind != 88) {
            EXPECT_EQ(S16At(o + OBJECT_STATE), 0);
        }
        EXPECT_TRUE(g_hooks.empty()) << "a kind with a set-up of its own";
        if (c.check) c.check(*this, o);
    }
}

// Kinds without a set-up of their own reach the map module's hook with the
// object and its type, after the common set-up; the hook decides their
// class.
TEST_F(PlaceTest, OtherKindsGoToTheHook) {
    // Many of these sit right beside a kind with its own set-up, such as 223 and 227 around
    // 224-226, so a range drawn one too wide would show.
    const uint8_t kinds[] = {0, 1, 6, 7, 10, 12, 14, 16, 23, 30, 32, 35, 47, 49, 63, 65, 80, 82, 85, 87, 90, 223, 227, 239, 241, 254};
    // sizeof gives the number of kinds because each is one byte; a wider element type would break
    // this loop and the count below.
    for (uint32_t k = 0; k < sizeof(kinds); ++k) {
        SetType(100 + k, {.kind = kinds[k]});
        contents.objects[k] = Record(uint16_t(100 + k), 2, uint8_t(k), 3);
    }
    // A kind with its own set-up among the others: it must add no call, or the count below would
    // be one too high.
    contents.objects[40] = Record(200, 2, 5, 5);
    SetType(200, {.kind = 2});
    Place();
    // Must stop the test on a mismatch, since the loop below indexes g_hooks by kind.
    ASSERT_EQ(g_hooks.size(), sizeof(kinds));
    for (uint32_t k = 0; k < sizeof(kinds); ++k) {
        SCOPED_TRACE(testing::Message() << "kind " << int(kinds[k]));
        // Calls must come in record order, as entry k is matched with object k.
        EXPECT_EQ(g_hooks[k].object, Obj(k));
        EXPECT_EQ(g_hooks[k].type, Type(100 + k));
        EXPECT_EQ(g_hooks[k].cls, 255);
        EXPECT_EQ(g_hooks[k].x, int32_t(k) * 2048 + 1024) << "placed before the hook";
    }
}
