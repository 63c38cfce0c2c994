// Object records and pools: the reset, slot reuse by spawn serial, the
// table's clearing and the class given to idle objects.
#include <vector>

#include "game/objects/object_pool.h"
#include "tests/game/objects/object_fixture.h"

namespace {

struct PoolTest : ObjectFixture {
    // The ten slots of the pool from `first`: serials by slot, -1 = free.
    void Fill(uint32_t first, const std::vector<int32_t>& serials) {
        for (uint32_t k = 0; k < serials.size(); ++k) {
            const uint32_t o = Obj(first + k);
            if (serials[k] < 0) {
                W16(o + OBJECT_TYPE_ID, OBJECT_TYPE_NONE);
            } else {
                W16(o + OBJECT_TYPE_ID, 70);
                W16(o + OBJECT_SERIAL, uint16_t(serials[k]));
            }
        }
    }
    int32_t Take(uint32_t first, uint32_t count, uint32_t serial) {
        const uint32_t a = V(TakeObjectSlot, {first, count, serial});
        if (a == 0) return -1;
        EXPECT_EQ((a - WORLD_OBJECTS) % WORLD_OBJECT_SIZE, 0u);
        return int32_t((a - WORLD_OBJECTS) / WORLD_OBJECT_SIZE);
    }
};

}  // namespace

// The slot a pool gives: the first free one from the pool's start, else
// the oldest by serial (age = counter - stamp, 16-bit), the lowest index on
// a tie; with no serial a full pool gives none.
TEST_F(PoolTest, TakeObjectSlotPrefersFreeSlotsThenTheOldest) {
    struct Case {
        const char* what;
        std::vector<int32_t> serials;
        uint32_t counter;
        int32_t slot;  // index within the pool, -1 none
    };
    const Case cases[] = {
        {"all free", {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1}, 10, 0},
        {"a free slot after used ones, older used ones before it", {0, 1, 2, -1, 3, -1, 5, 6, 7, 8}, 10, 3},
        {"the last slot free", {9, 9, 9, 9, 9, 9, 9, 9, 9, -1}, 10, 9},
        {"full: the first of the oldest", {7, 3, 3, 9, 8, 6, 5, 4, 9, 8}, 10, 1},
        {"full after a wrap: 65534 is older (age 4) than 0 (age 2)", {1, 0, 65534, 1, 1, 1, 1, 1, 1, 1}, 2, 2},
        {"full, one stamped with the counter itself (age 0) never wins", {10, 10, 10, 10, 9, 10, 10, 10, 10, 10}, 10, 4},
        {"full and every age 0: none", {10, 10, 10, 10, 10, 10, 10, 10, 10, 10}, 10, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fill(360, c.serials);
        EXPECT_EQ(Take(360, 10, c.counter), c.slot < 0 ? -1 : 360 + c.slot);
    }
    // Without a serial (the linked pool): free slots as before, a full pool
    // gives none.
    Fill(380, std::vector<int32_t>(16, 5));
    EXPECT_EQ(Take(380, 16, OBJECT_SERIAL_NONE), -1);
    W16(Obj(391) + OBJECT_TYPE_ID, OBJECT_TYPE_NONE);
    EXPECT_EQ(Take(380, 16, OBJECT_SERIAL_NONE), 391);
    // A count of one looks at its one slot.
    Fill(370, {4, -1, -1, -1, -1, -1, -1, -1, -1, -1});
    EXPECT_EQ(Take(370, 1, 9), 370);
    EXPECT_EQ(Take(370, 1, OBJECT_SERIAL_NONE), -1);
}

// A pool named from map code past the table's end gives no slot, and a
// count that would run past slot 395 stops there instead of reading the
// words after the table as objects.
TEST_F(PoolTest, TakeObjectSlotStaysInsideTheTable) {
    EXPECT_EQ(Take(396, 10, 5), -1);
    EXPECT_EQ(Take(0xFFFFFFFFu, 10, 5), -1);
    Fill(386, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    // Whatever lies after the table reads as a free slot here.
    Ram_Fill(ram, WORLD_OBJECTS + WORLD_OBJECT_COUNT * WORLD_OBJECT_SIZE, 0xFF, 64);
    EXPECT_EQ(Take(390, 10, 3), 390) << "the oldest of 390-395";
    EXPECT_EQ(Take(390, 0, 3), 390) << "a count of 0 walks to the end of the table";
}

TEST_F(PoolTest, ResetObjectSetsTheRestValuesAndKeepsTheRest) {
    const uint32_t o = Obj(355);
    Ram_Fill(ram, o, 0xA5, WORLD_OBJECT_SIZE);
    W16(o + OBJECT_TYPE_ID, 70);
    W32(o + OBJECT_X, 1000);
    W32(o + OBJECT_Y, uint32_t(-500));
    W32(o + OBJECT_Z, 2000);
    const std::vector<uint8_t> before = ReadBytes(o, WORLD_OBJECT_SIZE);
    V(ResetObject, {o});
    struct Member {
        uint32_t at, width, value;
    };
    const Member reset[] = {
        {OBJECT_LAYER, 1, 0},        {OBJECT_ANIMATION, 1, 128},   {OBJECT_DRAW, 1, 255},
        {OBJECT_CLASS, 1, 255},      {OBJECT_SECOND_LIGHT, 1, 255}, {OBJECT_ANIM_TIME, 2, 0},
        {OBJECT_DEPTH_BIAS, 2, 0},   {OBJECT_LIGHT_BLEND, 2, 0},   {OBJECT_ROT_X, 2, 0},
        {OBJECT_HEADING, 2, 0},      {OBJECT_ROT_Z, 2, 0},         {OBJECT_SCALE_X, 2, 4096},
        {OBJECT_SCALE_Y, 2, 4096},   {OBJECT_SCALE_Z, 2, 4096},
    };
    std::vector<bool> written(WORLD_OBJECT_SIZE, false);
    for (const Member& m : reset) {
        EXPECT_EQ(m.width == 1 ? R8(o + m.at) : R16(o + m.at), m.value) << "member +" << m.at;
        for (uint32_t b = 0; b < m.width; ++b) written[m.at + b] = true;
    }
    const std::vector<uint8_t> after = ReadBytes(o, WORLD_OBJECT_SIZE);
    for (uint32_t b = 0; b < WORLD_OBJECT_SIZE; ++b)
        if (!written[b]) {
            EXPECT_EQ(after[b], before[b]) << "byte +" << b << " kept";
        }
    EXPECT_EQ(R16(o + OBJECT_TYPE_ID), 70);
    EXPECT_EQ(R32(o + OBJECT_X), 1000u);
}

TEST_F(PoolTest, ClearObjectsFreesEverySlotAndZeroesTheSerials) {
    for (uint32_t i = 0; i < WORLD_OBJECT_COUNT; ++i) Ram_Fill(ram, Obj(i), uint8_t(i), WORLD_OBJECT_SIZE);
    W16(OBJECT_SERIAL_POOL_EFFECT, 11);
    W16(OBJECT_SERIAL_POOL_DROP, 12);
    W16(OBJECT_SERIAL_POOL_PROJECTILE, 13);
    V(ClearObjects, {});
    for (uint32_t i = 0; i < WORLD_OBJECT_COUNT; ++i) {
        const uint32_t o = Obj(i);
        ASSERT_EQ(R16(o + OBJECT_TYPE_ID), OBJECT_TYPE_NONE) << i;
        ASSERT_EQ(R8(o + OBJECT_CLASS), OBJECT_CLASS_NONE) << i;
        ASSERT_EQ(R32(o + OBJECT_PARAM0), 0u) << i;
        ASSERT_EQ(R32(o + OBJECT_SERIAL), 0u) << i;
        ASSERT_EQ(R32(o + OBJECT_ANIM_OWNER), 0u) << i;
        ASSERT_EQ(R32(o + OBJECT_SCRATCH), uint32_t(uint8_t(i)) * 0x01010101u) << "scratch kept " << i;
        ASSERT_EQ(R32(o + OBJECT_X), uint32_t(uint8_t(i)) * 0x01010101u) << i;
    }
    EXPECT_EQ(R16(OBJECT_SERIAL_POOL_EFFECT), 0);
    EXPECT_EQ(R16(OBJECT_SERIAL_POOL_DROP), 0);
    EXPECT_EQ(R16(OBJECT_SERIAL_POOL_PROJECTILE), 0);
}

TEST_F(PoolTest, SetObjectClassIfNoneOnlyTouchesIdleObjects) {
    const uint32_t o = Obj(12);
    W8(o + OBJECT_CLASS, 98);
    W16(o + OBJECT_STATE, 7);
    V(SetObjectClassIfNone, {o, 96});
    EXPECT_EQ(R8(o + OBJECT_CLASS), 98);
    EXPECT_EQ(R16(o + OBJECT_STATE), 7);
    W8(o + OBJECT_CLASS, OBJECT_CLASS_NONE);
    V(SetObjectClassIfNone, {o, 96});
    EXPECT_EQ(R8(o + OBJECT_CLASS), 96);
    EXPECT_EQ(R16(o + OBJECT_STATE), 0);
}
