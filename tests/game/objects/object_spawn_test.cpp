// Object spawning: dropped items by category into their pools, coin drops
// thrown round their point, the oldest drop reused when a pool is full.
#include <vector>

#include "console/geometry/fixed_math.h"
#include "console/system/bios_stubs.h"
#include "core/bios.h"
#include "game/objects/object_spawn.h"
#include "tests/game/objects/object_fixture.h"

namespace {

constexpr uint32_t POSITION = 0x80100000;

struct SpawnTest : ObjectFixture {
    void SetUp() override {
        ObjectFixture::SetUp();
        Bios_SetRandSeed(77);
        W32(POSITION, 1000);
        W32(POSITION + 4, uint32_t(-500));
        W32(POSITION + 8, 2000);
    }
    void Drop(uint32_t pool, uint8_t item) { V(SpawnProjectile, {pool, item, POSITION, 0}); }
    std::vector<uint16_t> Types(uint32_t first, uint32_t n) const {
        std::vector<uint16_t> t;
        for (uint32_t k = 0; k < n; ++k) t.push_back(R16(Obj(first + k) + OBJECT_TYPE_ID));
        return t;
    }
};

}  // namespace

// Ten drops fill 360-369 in order, each stamped with the counter; the
// eleventh takes the slot of the oldest (the first), unless a slot was
// freed, which is taken first. The other pool and the coins count apart.
TEST_F(SpawnTest, DropsFillTheirPoolThenReuseTheOldest) {
    W16(OBJECT_SERIAL_POOL_DROP, 500);
    for (uint8_t k = 0; k < 10; ++k) Drop(1, uint8_t(30 + k));
    EXPECT_EQ(Types(360, 10), (std::vector<uint16_t>{30, 31, 32, 33, 34, 35, 36, 37, 38, 39}));
    for (uint32_t k = 0; k < 10; ++k) EXPECT_EQ(R16(Obj(360 + k) + OBJECT_SERIAL), 500 + k);
    EXPECT_EQ(R16(OBJECT_SERIAL_POOL_DROP), 510);
    Drop(0x100, 40);  // only the low byte chooses the pool: 0, the other one
    EXPECT_EQ(R16(Obj(370) + OBJECT_TYPE_ID), 40);
    EXPECT_EQ(R16(OBJECT_SERIAL_POOL_PROJECTILE), 1);
    EXPECT_EQ(R16(OBJECT_SERIAL_POOL_DROP), 510);
    Drop(2, 41);
    EXPECT_EQ(Types(360, 10), (std::vector<uint16_t>{41, 31, 32, 33, 34, 35, 36, 37, 38, 39}));
    EXPECT_EQ(R16(Obj(360) + OBJECT_SERIAL), 510);
    Drop(3, 42);
    EXPECT_EQ(R16(Obj(361) + OBJECT_TYPE_ID), 42) << "then the second oldest";
    W16(Obj(366) + OBJECT_TYPE_ID, OBJECT_TYPE_NONE);  // taken by the player
    Drop(4, 43);
    EXPECT_EQ(R16(Obj(366) + OBJECT_TYPE_ID), 43) << "a freed slot first";
    // Across the counter's wrap the oldest stays the oldest.
    FreeAll();
    W16(OBJECT_SERIAL_POOL_PROJECTILE, 65530);
    for (uint8_t k = 0; k < 10; ++k) Drop(0, uint8_t(50 + k));
    EXPECT_EQ(R16(OBJECT_SERIAL_POOL_PROJECTILE), 4);
    Drop(0, 60);
    EXPECT_EQ(R16(Obj(370) + OBJECT_TYPE_ID), 60);
    EXPECT_EQ(R16(Obj(370) + OBJECT_SERIAL), 4);
    Drop(0, 61);
    EXPECT_EQ(R16(Obj(371) + OBJECT_TYPE_ID), 61);
    // Coins: pool 350-359 and its own counter.
    for (uint32_t k = 0; k < 11; ++k) V(SpawnEffectObject, {k, POSITION, 0});
    EXPECT_EQ(R16(OBJECT_SERIAL_POOL_EFFECT), 11);
    EXPECT_EQ(R16(Obj(350) + OBJECT_PARAM_WORD), 10) << "the eleventh coin in the first coin's slot";
    for (uint32_t k = 1; k < 10; ++k) EXPECT_EQ(R16(Obj(350 + k) + OBJECT_PARAM_WORD), k);
}

// A pool whose every slot carries the counter's own stamp (ages 0) gives
// no slot: no object is made and nothing is written (the console wrote the
// object over address 0).
TEST_F(SpawnTest, APoolWithoutASlotMakesNothing) {
    for (uint32_t k = 0; k < 10; ++k) {
        W16(Obj(360 + k) + OBJECT_TYPE_ID, 20);
        W16(Obj(360 + k) + OBJECT_SERIAL, 9);
        W16(Obj(350 + k) + OBJECT_TYPE_ID, 70);
        W16(Obj(350 + k) + OBJECT_SERIAL, 3);
    }
    W16(OBJECT_SERIAL_POOL_DROP, 9);
    W16(OBJECT_SERIAL_POOL_EFFECT, 3);
    Ram_Fill(ram, 0x80000000, 0x5C, 128);
    const std::vector<uint8_t> low = ReadBytes(0x80000000, 128);
    const std::vector<uint8_t> objects = ReadBytes(WORLD_OBJECTS, WORLD_OBJECT_COUNT * WORLD_OBJECT_SIZE);
    Drop(1, 33);
    V(SpawnEffectObject, {5, POSITION, 0});
    EXPECT_EQ(ReadBytes(0x80000000, 128), low);
    EXPECT_EQ(ReadBytes(WORLD_OBJECTS, WORLD_OBJECT_COUNT * WORLD_OBJECT_SIZE), objects);
    EXPECT_EQ(R16(OBJECT_SERIAL_POOL_DROP), 9);
    EXPECT_EQ(R16(OBJECT_SERIAL_POOL_EFFECT), 3);
}

// How a dropped item comes to rest, by the category of its type.
TEST_F(SpawnTest, TheItemsCategoryPicksItsClass) {
    struct Case {
        uint8_t category, item;
        uint8_t cls;
        int16_t restAngle;  // -1: not written
    };
    const Case cases[] = {
        {16, 20, 96, -1},  {19, 20, 96, -1},  {22, 20, 96, -1},  {23, 20, 97, -1},  {26, 20, 255, -1},
        {28, 20, 255, -1}, {31, 20, 255, -1}, {17, 20, 98, 0},   {18, 103, 98, 1024}, {20, 20, 98, 0},
        {21, 20, 98, 0},   {24, 103, 98, 1024}, {25, 20, 98, 0}, {32, 20, 98, 0},   {15, 20, 255, -1},
        {33, 20, 255, -1}, {0, 20, 255, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "category " << int(c.category) << " item " << int(c.item));
        FreeAll();
        SetType(c.item, {.category = c.category});
        const uint32_t o = Obj(360);
        Ram_Fill(ram, o, 0x3C, WORLD_OBJECT_SIZE);
        W16(o + OBJECT_TYPE_ID, OBJECT_TYPE_NONE);
        W16(o + OBJECT_REST_ANGLE, 0x3C3C);
        Bios_SetRandSeed(500 + c.category);
        const uint32_t r = V(BiosStub_Rand, {});
        Bios_SetRandSeed(500 + c.category);
        V(SpawnProjectile, {1, uint32_t(c.item) | 0x300, POSITION, uint32_t(-300)});
        EXPECT_EQ(R16(o + OBJECT_TYPE_ID), c.item) << "the item id's low byte";
        EXPECT_EQ(R8(o + OBJECT_CLASS), c.cls);
        EXPECT_EQ(R16(o + OBJECT_STATE), c.cls == 255 ? 0x3C3C : 0);
        EXPECT_EQ(int16_t(R16(o + OBJECT_REST_ANGLE)), c.restAngle < 0 ? 0x3C3C : c.restAngle);
        // The reset and the position: the point, lifted.
        EXPECT_EQ(R8(o + OBJECT_LAYER), 0);
        EXPECT_EQ(R16(o + OBJECT_SCALE_Y), 4096);
        EXPECT_EQ(int32_t(R32(o + OBJECT_X)), 1000);
        EXPECT_EQ(int32_t(R32(o + OBJECT_Y)), -800);
        EXPECT_EQ(int32_t(R32(o + OBJECT_Z)), 2000);
        EXPECT_LT(R16(o + OBJECT_HEADING), 4096);
        EXPECT_EQ(R16(o + OBJECT_HEADING), r >> 3) << "the random number over 8";
        EXPECT_EQ(R16(o + OBJECT_FALL_SPEED), 0);
        EXPECT_EQ(R8(o + OBJECT_PARAM0), 255);
    }
}

// A coin drop 600 from its point in the direction of its first random
// number, the second its heading; class 98 thrown upward with its amount.
TEST_F(SpawnTest, CoinDropsLieRoundTheirPoint) {
    for (uint32_t seed : {1u, 2u, 99u, 12345u}) {
        SCOPED_TRACE(seed);
        FreeAll();
        W16(OBJECT_SERIAL_POOL_EFFECT, 40);
        Bios_SetRandSeed(seed);
        const int32_t r1 = int32_t(Core_Call(ram, cpu, BiosStub_Rand));
        const int32_t r2 = int32_t(Core_Call(ram, cpu, BiosStub_Rand));
        Bios_SetRandSeed(seed);
        V(SpawnEffectObject, {0x10000 + 250, POSITION, uint32_t(-300)});
        const uint32_t o = Obj(350);
        const int a = r1 / 8;
        EXPECT_EQ(R16(o + OBJECT_TYPE_ID), 70);
        EXPECT_EQ(R16(o + OBJECT_PARAM_WORD), 250) << "the amount's 16 bits";
        EXPECT_EQ(int32_t(R32(o + OBJECT_X)), 1000 + ((tools::MathSin(a) * 600) >> 12));
        EXPECT_EQ(int32_t(R32(o + OBJECT_Y)), -800);
        EXPECT_EQ(int32_t(R32(o + OBJECT_Z)), 2000 + ((tools::MathCos(a) * 600) >> 12));
        EXPECT_EQ(R16(o + OBJECT_HEADING), r2 >> 3);
        EXPECT_EQ(R8(o + OBJECT_CLASS), 98);
        EXPECT_EQ(R16(o + OBJECT_STATE), 0);
        EXPECT_EQ(int16_t(R16(o + OBJECT_FALL_SPEED)), -120);
        EXPECT_EQ(R8(o + OBJECT_PARAM0), 255);
        EXPECT_EQ(R8(o + OBJECT_SECOND_LIGHT), 255) << "reset";
        EXPECT_EQ(R16(o + OBJECT_SERIAL), 40);
        EXPECT_EQ(R16(OBJECT_SERIAL_POOL_EFFECT), 41);
    }
}
