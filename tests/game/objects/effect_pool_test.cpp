// The effect pool: the lowest free slot, a full pool, the set-up common to
// every spawn (what it writes and what it leaves of the slot's previous
// occupant), the midpoint flag from the squared speed, the delay of a
// rider's effects, refused types, and the per-frame count-down with the
// current-effect words.
#include "game/objects/effect_pool.h"

#include <cstring>

#include "console/system/bios_stubs.h"
#include "core/bios.h"
#include "game/player/player_spawn.h"
#include "tests/game/objects/effect_fixture.h"

using namespace effect_test;

namespace {

constexpr uint32_t POOL_BYTES = EFFECT_SLOT_COUNT * EFFECT_SLOT_SIZE;

struct EffectPoolTest : EffectFixture {
    std::vector<uint8_t> Pool() const { return ReadBytes(EFFECT_POOL, POOL_BYTES); }
    // Slot n as a previous occupant left it: every byte `fill`, free.
    void Leftover(uint32_t n, uint8_t fill) {
        Ram_Fill(ram, EffectSlotAddr(n), fill, EFFECT_SLOT_SIZE);
        W8(EffectSlotAddr(n) + EFFECT_KIND, EFFECT_FREE);
    }
};

TEST_F(EffectPoolTest, TheLowestFreeSlotIsTakenAndAFullPoolChangesNothing) {
    for (uint32_t n = 0; n < EFFECT_SLOT_COUNT; ++n) W8(EffectSlotAddr(n) + EFFECT_KIND, 3);
    Call(FindFreeEffectSlot);
    EXPECT_EQ(Result(), 0u);
    W8(EffectSlotAddr(90) + EFFECT_KIND, EFFECT_FREE);
    W8(EffectSlotAddr(17) + EFFECT_KIND, EFFECT_FREE);
    Call(FindFreeEffectSlot);
    EXPECT_EQ(Result(), EffectSlotAddr(17));
    EXPECT_EQ(Spawn({0, 1, 24, 0, 0}), EffectSlotAddr(17));
    EXPECT_EQ(Spawn({0, 1, 24, 0, 0}), EffectSlotAddr(90));
    // 128 live effects: the next spawn gets nothing and touches nothing.
    for (uint32_t n = 0; n < POOL_BYTES; ++n)
        if (n % EFFECT_SLOT_SIZE != 0) W8(EFFECT_POOL + n, uint8_t(n * 7));
    const std::vector<uint8_t> before = Pool();
    Position(POSITION, 1, 2, 3);
    EXPECT_EQ(Spawn({0, 1, 1, POSITION, 0}), 0u);
    EXPECT_EQ(Pool(), before);
    // Clearing frees every slot and nothing else.
    Call(ClearEffects);
    for (uint32_t n = 0; n < EFFECT_SLOT_COUNT; ++n) {
        EXPECT_EQ(R8(EffectSlotAddr(n) + EFFECT_KIND), EFFECT_FREE);
        EXPECT_EQ(R8(EffectSlotAddr(n) + EFFECT_TYPE), before[n * EFFECT_SLOT_SIZE + 1]);
    }
}

TEST_F(EffectPoolTest, TheCommonSetUpAndWhatItLeavesOfThePreviousOccupant) {
    Leftover(0, 0xC3);
    Position(POSITION, 0x12345, -7000, 0x23456, 0x5A5A5A5A);
    Vector(VELOCITY, 30, -40, 50, 0x1111);
    W8(PLAYER_RECORD + PLAYER_MOVE_STATE, MOVE_RIDING);
    // Type 24 sets only its life and its draw flags.
    const uint32_t e = Spawn({0x1FE, 0x123, 24 + 0x300, POSITION, VELOCITY});
    ASSERT_EQ(e, EffectSlotAddr(0));
    EXPECT_EQ(R8(e + EFFECT_KIND), 0x23) << "the low byte of the flags";
    EXPECT_EQ(R8(e + EFFECT_TYPE), 24);
    EXPECT_EQ(R8(e + EFFECT_PARAM), 0xFE);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(R32(e + EFFECT_X + 4 * i), R32(POSITION + 4 * i));
    EXPECT_EQ(ReadBytes(e + EFFECT_VELOCITY, 8), ReadBytes(VELOCITY, 8));
    EXPECT_EQ(R8(e + EFFECT_LAYER_MASK), 3);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(R16(e + EFFECT_SCALE_X + 2 * i), 4096);
        EXPECT_EQ(R16(e + EFFECT_ROTATION + 2 * i), 0);
    }
    EXPECT_EQ(R8(e + EFFECT_STATE), 0);
    EXPECT_EQ(R16(e + EFFECT_FRAME), 0);
    EXPECT_EQ(R8(e + EFFECT_SPARE_5), 0);
    EXPECT_EQ(R8(e + EFFECT_DELAY), 1) << "a rider's effect waits only when it is the player's";
    EXPECT_EQ(S16At(e + EFFECT_LIGHT_BLEND), 0);
    EXPECT_EQ(R8(e + EFFECT_LIGHT_RECORD), 255);
    EXPECT_EQ(R8(e + EFFECT_DRAW_BYTE), 255);
    EXPECT_EQ(R8(e + EFFECT_SUBSTEP), 0);
    EXPECT_EQ(R8(e + EFFECT_DRAW_CONTROL), 0) << "type 24 is not drawn";
    EXPECT_EQ(S16At(e + EFFECT_LIFE), 70);
    // Never written: the previous occupant's bytes.
    for (uint32_t off : {2u, 3u, 4u, 42u, 43u, 50u, 51u, 60u, 61u, 62u, 63u, 64u, 65u, 66u, 67u, 68u, 69u, 70u, 71u})
        EXPECT_EQ(R8(e + off), 0xC3) << "offset " << off;

    // Without a position the slot keeps the last one; without a velocity
    // vx, vy, vz are 0 and the fourth halfword stays.
    W8(e + EFFECT_KIND, EFFECT_FREE);
    Vector(e + EFFECT_VELOCITY, 9, 9, 9, 0x2222);
    ASSERT_EQ(Spawn({0, 0, 24, 0, 0}), e);
    EXPECT_EQ(S32At(e + EFFECT_X), 0x12345);
    EXPECT_EQ(S32At(e + EFFECT_Y), -7000);
    EXPECT_EQ(S32At(e + EFFECT_Z), 0x23456);
    EXPECT_EQ(R32(e + EFFECT_W), 0x5A5A5A5Au);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(R16(e + EFFECT_VELOCITY + 2 * i), 0);
    EXPECT_EQ(R16(e + EFFECT_VW), 0x2222);
}

TEST_F(EffectPoolTest, TheMidpointFlagFollowsTheSquaredSpeed) {
    struct Case {
        int16_t vx, vy, vz;
        uint8_t substep;
    };
    const Case cases[] = {
        {900, 0, 0, 0},
        {901, 0, 0, 1},
        {0, -901, 0, 1},
        {519, 519, 519, 0},  // 808083
        {520, -520, 520, 1}, // 811200
        // The squares' sum passes 2^31: 32 bits took these for slow.
        {30000, 30000, 30000, 1},
        {-32768, -32768, -32768, 1},
        {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        ClearPool();
        Vector(VELOCITY, c.vx, c.vy, c.vz);
        const uint32_t e = Spawn({0, 1, 24, 0, VELOCITY});
        ASSERT_NE(e, 0u);
        EXPECT_EQ(R8(e + EFFECT_SUBSTEP), c.substep) << c.vx << " " << c.vy << " " << c.vz;
    }
}

TEST_F(EffectPoolTest, APlayersEffectSpawnedWhileRidingWaitsEightTests) {
    struct Case {
        uint8_t flags, moveState, delay;
    };
    const Case cases[] = {{0x10, MOVE_RIDING, 8}, {0x13, MOVE_RIDING, 8}, {0x30, MOVE_RIDING, 8},
                          {0x10, MOVE_NORMAL, 1}, {0x10, MOVE_BOARDING, 1}, {0x00, MOVE_RIDING, 1},
                          {0x20, MOVE_RIDING, 1}};
    for (const Case& c : cases) {
        W8(EffectSlotAddr(0) + EFFECT_KIND, EFFECT_FREE);
        W8(PLAYER_RECORD + PLAYER_MOVE_STATE, c.moveState);
        ASSERT_EQ(Spawn({0, c.flags, 24, 0, 0}), EffectSlotAddr(0));
        EXPECT_EQ(R8(EffectSlotAddr(0) + EFFECT_DELAY), c.delay) << int(c.flags) << " " << int(c.moveState);
    }
}

// A type that cannot be spawned (18, 21, 36, 37, 41, 43, 44, 55-99, 108,
// 110, 112 and above 122) takes the lowest free slot, writes the members
// every spawn writes, gives the slot back (byte 0 = 255) and answers with
// its address; its own set-up never runs, and the rest of the pool is as it
// was. A later spawn without a position starts from the refused one's.
TEST_F(EffectPoolTest, RefusedTypesGiveTheirSlotBackWithTheCommonMembersWritten) {
    for (uint32_t n = 10; n < EFFECT_SLOT_COUNT; ++n) W8(EffectSlotAddr(n) + EFFECT_KIND, 1);
    Position(POSITION, 5000, -6000, 7000, 0x0BADF00D);
    Vector(VELOCITY, 1000, 1000, 1000, 0x0777);
    Vector(ROTATION, 1, 2, 3, 4);
    W8(PLAYER_RECORD + PLAYER_MOVE_STATE, MOVE_NORMAL);
    const std::vector<uint8_t> trails = ReadBytes(TRAIL_BUFFERS, TRAIL_BUFFER_COUNT * TRAIL_BUFFER_SIZE);
    W32(TRAIL_BUFFER_INDEX, 2);
    // Slot 0 as the refused spawn leaves it, from the rules: a previous
    // occupant of bytes 0x40.
    auto expected = [](uint8_t type) {
        std::vector<uint8_t> e(EFFECT_SLOT_SIZE, 0x40);
        auto put16 = [&](size_t at, uint16_t v) {
            e[at] = uint8_t(v);
            e[at + 1] = uint8_t(v >> 8);
        };
        auto put32 = [&](size_t at, uint32_t v) {
            put16(at, uint16_t(v));
            put16(at + 2, uint16_t(v >> 16));
        };
        e[0] = 255;  // given back
        e[1] = type;
        put32(20, 5000);
        put32(24, uint32_t(-6000));
        put32(28, 7000);
        put32(32, 0x0BADF00D);
        e[10] = 3;
        for (size_t k = 0; k < 3; ++k) put16(52 + 2 * k, 1000);
        put16(58, 0x0777);
        for (size_t k = 0; k < 3; ++k) put16(44 + 2 * k, 4096);
        e[7] = 0;
        e[6] = 10;
        for (size_t k = 0; k < 3; ++k) put16(36 + 2 * k, 0);
        put16(18, 0);
        e[5] = 0;
        e[8] = 1;
        e[11] = 1;  // the player's effect, the player not riding
        put16(16, 0);
        e[12] = 255;
        e[9] = 255;
        put16(14, 0xFFFF);
        e[13] = 1;  // 3 x 1000^2 is above 810000
        return e;
    };
    uint32_t refused = 0;
    for (uint32_t type = 0; type < 256; ++type) {
        const bool can = (type <= 54 || (type >= 100 && type <= 122)) && type != 18 && type != 21 && type != 36 &&
                         type != 37 && type != 41 && type != 43 && type != 44 && type != 108 && type != 110 &&
                         type != 112;
        EXPECT_EQ(Effect_TypeCanSpawn(type), can) << type;
        if (can) continue;
        ++refused;
        for (uint32_t n = 0; n < 10; ++n) Leftover(n, 0x40);
        std::vector<uint8_t> before = Pool();
        EXPECT_EQ(Spawn({10, 0x13, type, POSITION, VELOCITY, ROTATION, 1, 2, 3, 4, 5}), EffectSlotAddr(0)) << type;
        EXPECT_EQ(ReadBytes(EffectSlotAddr(0), EFFECT_SLOT_SIZE), expected(uint8_t(type))) << "type " << type;
        std::vector<uint8_t> after = Pool();
        std::copy(before.begin(), before.begin() + EFFECT_SLOT_SIZE, after.begin());
        EXPECT_EQ(after, before) << "only slot 0, type " << type;
    }
    EXPECT_EQ(refused, 256u - 55u - 23u + 10u);
    EXPECT_EQ(ReadBytes(TRAIL_BUFFERS, TRAIL_BUFFER_COUNT * TRAIL_BUFFER_SIZE), trails);
    EXPECT_EQ(R32(TRAIL_BUFFER_INDEX), 2u);
    // Type 24 without a position in the same slot: the refused spawn's.
    ASSERT_EQ(Spawn({0, 0, 24, 0, 0}), EffectSlotAddr(0));
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(R32(EffectSlotAddr(0) + EFFECT_X + 4 * i), R32(POSITION + 4 * i));
}

TEST_F(EffectPoolTest, LivesCountDownAndTheUpdateSeesTheCurrentEffect) {
    // Particles (type 101, whose update only moves them by their velocity),
    // each slot n moving n + 1 a frame on x: a slot that moved by its own
    // step was updated, once, as the current effect. Slot 2 with life 0,
    // slot 5 with life 1, slot 9 endless, slot 12 with life 3, slot 20
    // endless (the spell record of type 101 lies past the table).
    auto live = [&](uint32_t n, int16_t life) {
        const uint32_t e = Live(n, 1, 101, 0, 0, 0, int16_t(n + 1));
        W16(e + EFFECT_LIFE, uint16_t(life));
    };
    live(2, 0);
    live(5, 1);
    live(9, -1);
    live(12, 3);
    live(20, -1);
    const uint32_t slots[] = {2, 5, 9, 12, 20};
    auto frame = [&] {
        int32_t before[EFFECT_SLOT_COUNT];
        for (uint32_t n : slots) before[n] = S32At(EffectSlotAddr(n) + EFFECT_X);
        Call(UpdateEffects);
        std::vector<uint32_t> moved;
        for (uint32_t n : slots) {
            const int32_t step = S32At(EffectSlotAddr(n) + EFFECT_X) - before[n];
            if (step != 0) {
                EXPECT_EQ(step, int32_t(n + 1)) << "slot " << n << " moved by its own velocity, once";
                moved.push_back(n);
            }
        }
        EXPECT_EQ(int32_t(R32(CURRENT_EFFECT_INDEX)), 128);
        return moved;
    };
    EXPECT_EQ(frame(), (std::vector<uint32_t>{5, 9, 12, 20})) << "life 0 is freed without an update";
    EXPECT_EQ(R8(EffectSlotAddr(2) + EFFECT_KIND), EFFECT_FREE);
    EXPECT_EQ(S16At(EffectSlotAddr(2) + EFFECT_LIFE), -1);
    EXPECT_EQ(S16At(EffectSlotAddr(5) + EFFECT_LIFE), 0);
    EXPECT_EQ(S16At(EffectSlotAddr(12) + EFFECT_LIFE), 2);
    EXPECT_EQ(R32(CURRENT_EFFECT), EffectSlotAddr(20)) << "the last live slot stays current";
    EXPECT_EQ(R32(CURRENT_SPELL), SPELL_TABLE + SPELL_RECORD_SIZE * 101);
    EXPECT_EQ(frame(), (std::vector<uint32_t>{9, 12, 20})) << "life 1: one update, freed on the next frame";
    EXPECT_EQ(R8(EffectSlotAddr(5) + EFFECT_KIND), EFFECT_FREE);
    EXPECT_EQ(frame(), (std::vector<uint32_t>{9, 12, 20}));
    EXPECT_EQ(frame(), (std::vector<uint32_t>{9, 20})) << "life 3: three updates";
    for (int i = 0; i < 5; ++i) EXPECT_EQ(frame(), (std::vector<uint32_t>{9, 20}));
    EXPECT_EQ(S16At(EffectSlotAddr(9) + EFFECT_LIFE), -1) << "endless never counts";
}

TEST_F(EffectPoolTest, SpawnsDuringTheLoopAreUpdatedWhenTheirSlotComesLater) {
    // Slots 0-3 live: particles in 0 and 2, one of life 0 in 1 (freed on
    // its visit), and in 3 a smoke ring (type 11, harmless with flags 0,
    // its end far off), whose every update puts a smoke particle of life 15
    // into the lowest free slot. On the first frame that is slot 1, before
    // the ring: not updated until the next frame. On the second, slot 4,
    // after it: updated in the frame that spawned it.
    Live(0, 1, 101, 0, 0, 0);
    Live(1, 1, 101, 0, 0, 0);
    W16(EffectSlotAddr(1) + EFFECT_LIFE, 0);
    Live(2, 1, 101, 0, 0, 0);
    const uint32_t ring = Live(3, 0, 11, 0, 0, 0);
    W16(ring + EFFECT_WORK_64, 30000);
    for (uint32_t i = 0; i < 3; ++i) W16(ring + EFFECT_SCALE_X + 2 * i, 0);
    Call(UpdateEffects);
    EXPECT_EQ(R8(EffectSlotAddr(1) + EFFECT_TYPE), 101);
    EXPECT_EQ(S16At(EffectSlotAddr(1) + EFFECT_LIFE), 15) << "spawned behind the walk: not updated yet";
    EXPECT_EQ(R8(EffectSlotAddr(4) + EFFECT_KIND), EFFECT_FREE);
    Call(UpdateEffects);
    EXPECT_EQ(S16At(EffectSlotAddr(1) + EFFECT_LIFE), 14);
    ASSERT_NE(R8(EffectSlotAddr(4) + EFFECT_KIND), EFFECT_FREE);
    EXPECT_EQ(R8(EffectSlotAddr(4) + EFFECT_TYPE), 101);
    EXPECT_EQ(S16At(EffectSlotAddr(4) + EFFECT_LIFE), 14) << "spawned ahead of the walk: updated in the same frame";
}

// The map's damage hook, met inside an update (the ring's area hit on an
// enemy): a place where code the game does not control may leave the
// loop's index as it likes.
int g_spoiled = 0;
void SpoilIndexHook(uint8_t* ram, CpuState&) {
    if (Ram_Read32(ram, CURRENT_EFFECT) != EffectSlotAddr(0)) return;
    Ram_Write32(ram, CURRENT_EFFECT_INDEX, uint32_t(-1000));
    ++g_spoiled;
}

TEST_F(EffectPoolTest, AnIndexAnUpdateLeavesOutOfRangeCannotLeadTheWalkPastThePool) {
    // The loop reads its index back from RAM. An update that leaves it
    // negative made the console walk on past the pool, counting down and
    // updating whatever lay behind it. Slot 0 is a ring that hurts enemies
    // (the damage hook its area hit on an enemy meets leaves the index at
    // -1000), the rest particles.
    const uint32_t ring = Live(0, 0x02, 3, 0, 0, 0);
    W16(ring + EFFECT_LIFE, 500);
    for (uint32_t i = 0; i < 3; ++i) W16(ring + EFFECT_SCALE_X + 2 * i, 0);
    for (uint32_t n = 1; n < EFFECT_SLOT_COUNT; ++n) {
        const uint32_t e = Live(n, 1, 101, 0, 0, 0, 1);
        W16(e + EFFECT_LIFE, 500);
    }
    // An enemy at the ring's centre, inside its first band.
    Type(0);
    W16(Enemy(3, 0, 0, 0, 0) + ENEMY_HP, 30000);
    Core_MapFunction(DAMAGE_HOOK, SpoilIndexHook);
    g_spoiled = 0;
    const uint32_t after = EFFECT_POOL + POOL_BYTES + 16;  // past the three globals
    Ram_Fill(ram, after, 0x11, 4096);
    Call(UpdateEffects);
    EXPECT_EQ(g_spoiled, 1) << "the ring's hit met the hook";
    EXPECT_EQ(S16At(ring + EFFECT_SCALE_X), 64) << "the ring grew once";
    for (uint32_t n = 1; n < EFFECT_SLOT_COUNT; ++n) EXPECT_EQ(S32At(EffectSlotAddr(n) + EFFECT_X), 1) << n;
    EXPECT_EQ(ReadBytes(after, 4096), std::vector<uint8_t>(4096, 0x11));
    for (uint32_t n = 0; n < EFFECT_SLOT_COUNT; ++n) EXPECT_EQ(S16At(EffectSlotAddr(n) + EFFECT_LIFE), 499);
}

}  // namespace

namespace {

struct AuraTest : EffectPoolTest {};

TEST_F(AuraTest, ALoadedSaveBringsBackTheAurasOfItsBuffs) {
    struct Case {
        int16_t guard, armour;
        std::vector<uint8_t> types;
    };
    const Case cases[] = {{300, 120, {15, 17}}, {1, 0, {15}}, {0, 45, {17}}, {0, 0, {}}};
    for (const Case& c : cases) {
        ClearPool();
        W8(PLAYER_RECORD + PLAYER_WEAPON, 0);
        W16(PLAYER_RECORD + PLAYER_GUARD_BUFF, uint16_t(c.guard));
        W16(PLAYER_RECORD + PLAYER_ARMOUR_BUFF, uint16_t(c.armour));
        PlacePlayer(5000, -300, 7000);
        StartCapture();
        Call(LoadSave);
        EndCapture();
        for (uint32_t n = 0; n < 4; ++n) {
            const uint32_t e = EffectSlotAddr(n);
            if (n >= c.types.size()) {
                EXPECT_EQ(R8(e + EFFECT_KIND), EFFECT_FREE) << n;
                continue;
            }
            SCOPED_TRACE("aura " + std::to_string(c.types[n]));
            // The player's view model, in the middle of the screen, endless.
            EXPECT_EQ(R8(e + EFFECT_KIND), 0x10);
            EXPECT_EQ(R8(e + EFFECT_TYPE), c.types[n]);
            EXPECT_EQ(R8(e + EFFECT_PARAM), 10);
            EXPECT_EQ(R8(e + EFFECT_MODEL), c.types[n] == 15 ? 25 : 26);
            EXPECT_EQ(R8(e + EFFECT_DRAW_CONTROL), 14);
            EXPECT_EQ(S16At(e + EFFECT_LIFE), -1);
            EXPECT_EQ(S32At(e + EFFECT_X), 160);
            EXPECT_EQ(S32At(e + EFFECT_Y), 120);
            EXPECT_EQ(S16At(e + EFFECT_SCALE_X), 256);
            EXPECT_EQ(R32(e + EFFECT_W), R32(PLAYER_RECORD + PLAYER_W)) << "the fourth word of the player's position";
        }
    }
}

}  // namespace
