// Enemy records: the relocation of the loaded types' action offsets, the
// current-enemy context, the clear and the dynamic pool's search.
#include "game/objects/enemy_slots.h"

#include "tests/game/objects/enemy_fixture.h"

using namespace enemy_test;

namespace {

struct EnemySlotsTest : EnemyFixture {};

TEST_F(EnemySlotsTest, ActionOffsetsBecomeAddressesInsideTheTypeData) {
    struct Case {
        uint32_t stored, relocated;
    };
    // -1 is none; an offset outside the 8192 bytes (which the console added
    // to the base all the same) is none too.
    const Case cases[] = {{0, ENEMY_TYPE_DATA},          {120, ENEMY_TYPE_DATA + 120},
                          {8191, ENEMY_TYPE_DATA + 8191}, {8192, 0},
                          {0xFFFFFFFF, 0},               {0x80001000, 0},
                          {0xFFFFFFFE, 0}};
    for (uint32_t t = 0; t < 3; ++t) W8(EnemyTypeAddr(t), uint8_t(t + 1));
    W8(EnemyTypeAddr(3), 255);  // the end: it and the types after it are left alone
    W8(EnemyTypeAddr(4), 7);
    for (uint32_t t = 0; t < 5; ++t)
        for (uint32_t k = 0; k < ENEMY_TYPE_ACTION_COUNT; ++k)
            W32(EnemyTypeAddr(t) + ENEMY_TYPE_FIRST_ACTION + 4 * k, cases[(t + k) % 7].stored);
    Call(RelocateEnemyTypes);
    for (uint32_t t = 0; t < 5; ++t)
        for (uint32_t k = 0; k < ENEMY_TYPE_ACTION_COUNT; ++k) {
            const Case& c = cases[(t + k) % 7];
            EXPECT_EQ(R32(EnemyTypeAddr(t) + ENEMY_TYPE_FIRST_ACTION + 4 * k), t < 3 ? c.relocated : c.stored)
                << "type " << t << " word " << k;
        }

    // All 40 types listed: the last is relocated, and nothing after it is
    // read as a type (the type data's first bytes stay).
    for (uint32_t t = 0; t < ENEMY_TYPE_COUNT; ++t) {
        W8(EnemyTypeAddr(t), 1);
        W32(EnemyTypeAddr(t) + ENEMY_TYPE_FIRST_ACTION, 16);
    }
    W32(ENEMY_TYPE_DATA + ENEMY_TYPE_FIRST_ACTION, 16);
    Call(RelocateEnemyTypes);
    EXPECT_EQ(R32(EnemyTypeAddr(39) + ENEMY_TYPE_FIRST_ACTION), ENEMY_TYPE_DATA + 16);
    EXPECT_EQ(R32(ENEMY_TYPE_DATA + ENEMY_TYPE_FIRST_ACTION), 16u);
    // A list whose first byte ends it leaves every word as stored.
    W8(EnemyTypeAddr(0), 255);
    W32(EnemyTypeAddr(0) + ENEMY_TYPE_FIRST_ACTION, 5);
    Call(RelocateEnemyTypes);
    EXPECT_EQ(R32(EnemyTypeAddr(0) + ENEMY_TYPE_FIRST_ACTION), 5u);
}

TEST_F(EnemySlotsTest, TheCurrentEnemyAndItsParent) {
    Type(0);
    Type(1);
    W32(EnemyTypeAddr(1) + ENEMY_TYPE_FLAGS, ENEMY_FLAG_ATTACHED);
    const uint32_t parent = Enemy(7, 0, 0, 0, 0);
    const uint32_t child = Enemy(8, 1, 0, 0, 0);
    W16(child + ENEMY_LINK, 7);
    const uint32_t plain = Enemy(9, 0, 0, 0, 0);

    Args(child);
    Call(SetCurrentEnemy);
    EXPECT_EQ(R32(CURRENT_ENEMY), child);
    EXPECT_EQ(R32(CURRENT_ENEMY_TYPE), EnemyTypeAddr(1));
    EXPECT_EQ(R32(CURRENT_ENEMY_TYPE_INDEX), 1u);
    EXPECT_EQ(R32(PARENT_ENEMY), parent);
    EXPECT_EQ(R32(PARENT_ENEMY_TYPE), EnemyTypeAddr(0));
    // A non-child after a child keeps the parent words.
    Args(plain);
    Call(SetCurrentEnemy);
    EXPECT_EQ(R32(CURRENT_ENEMY), plain);
    EXPECT_EQ(R32(CURRENT_ENEMY_TYPE_INDEX), 0u);
    EXPECT_EQ(R32(PARENT_ENEMY), parent);
    EXPECT_EQ(R32(PARENT_ENEMY_TYPE), EnemyTypeAddr(0));
    // It is the type's flag that counts, not the slot's.
    W32(plain + ENEMY_FLAGS, ENEMY_FLAG_ATTACHED);
    W16(plain + ENEMY_LINK, 8);
    Args(plain);
    Call(SetCurrentEnemy);
    EXPECT_EQ(R32(PARENT_ENEMY), parent);
    // A link outside the slots names no parent.
    for (int16_t link : {int16_t(-1), int16_t(200), int16_t(0x7FFF)}) {
        W16(child + ENEMY_LINK, uint16_t(link));
        Args(child);
        Call(SetCurrentEnemy);
        EXPECT_EQ(R32(PARENT_ENEMY), 0u) << link;
        EXPECT_EQ(R32(PARENT_ENEMY_TYPE), 0u) << link;
    }
    // 0 clears all five words.
    W16(child + ENEMY_LINK, 7);
    Args(child);
    Call(SetCurrentEnemy);
    Args(0);
    Call(SetCurrentEnemy);
    for (uint32_t a : {CURRENT_ENEMY, CURRENT_ENEMY_TYPE, CURRENT_ENEMY_TYPE_INDEX, PARENT_ENEMY, PARENT_ENEMY_TYPE})
        EXPECT_EQ(R32(a), 0u) << std::hex << a;
}

TEST_F(EnemySlotsTest, ClearAndThePoolSearch) {
    for (uint32_t i = 0; i < ENEMY_SLOT_COUNT; ++i) {
        W8(EnemySlotAddr(i) + ENEMY_KIND, 1);
        W8(EnemySlotAddr(i) + ENEMY_ACTIVITY, 3);
        W32(EnemySlotAddr(i) + ENEMY_ANIM_OWNER, 0x80123456);
        W8(EnemySlotAddr(i) + ENEMY_TYPE, 9);
    }
    W32(ENEMY_FRAME_COUNTER, 77);
    W8(ENEMY_COLLISION_MASK, 4);
    // Slots 190-199 all taken: none, even with free slots below them.
    W8(EnemySlotAddr(5) + ENEMY_KIND, ENEMY_KIND_FREE);
    Call(FindFreeEnemySlot);
    EXPECT_EQ(Result(), 0u);
    W8(EnemySlotAddr(196) + ENEMY_KIND, ENEMY_KIND_FREE);
    W8(EnemySlotAddr(193) + ENEMY_KIND, ENEMY_KIND_FREE);
    Call(FindFreeEnemySlot);
    EXPECT_EQ(Result(), EnemySlotAddr(193));

    Call(ClearEnemies);
    for (uint32_t i = 0; i < ENEMY_SLOT_COUNT; ++i) {
        EXPECT_EQ(R8(EnemySlotAddr(i) + ENEMY_KIND), ENEMY_KIND_FREE);
        EXPECT_EQ(R8(EnemySlotAddr(i) + ENEMY_ACTIVITY), 0);
        EXPECT_EQ(R32(EnemySlotAddr(i) + ENEMY_ANIM_OWNER), 0u);
        EXPECT_EQ(R8(EnemySlotAddr(i) + ENEMY_TYPE), 9) << "the other members stay";
    }
    EXPECT_EQ(R32(ENEMY_FRAME_COUNTER), 0u);
    EXPECT_EQ(R8(ENEMY_COLLISION_MASK), 0);
    Call(FindFreeEnemySlot);
    EXPECT_EQ(Result(), EnemySlotAddr(190));
}

}  // namespace
