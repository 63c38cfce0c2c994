// The set-up of every effect type: its model and how it is drawn, scale,
// life, delay and midpoint flag, the sound it starts (heard as the sound
// system's tracked effect), the values it takes from the spawner, the trail
// buffers of type 6, the rumble gate of type 102 and the fall of type 114.
#include "game/objects/effect_spawn.h"

#include <array>

#include "console/system/bios_stubs.h"
#include "core/bios.h"
#include "game/core/disc_queue.h"
#include "game/core/map_grid.h"
#include "game/objects/effect.h"
#include "game/objects/effect_pool.h"
#include "tests/game/core/sound_fixture.h"
#include "tests/game/objects/effect_fixture.h"
#include "tools/lib/collision_writer.h"
#include "tools/lib/map_grid_writer.h"

namespace {

// The position block takes 16 bytes and the velocity and rotation blocks 8 each, so the three
// never overlap and a test can rewrite one without disturbing the others.
constexpr uint32_t BANK_HEADER = 0x80100000;
constexpr uint32_t POSITION = 0x80110000;
constexpr uint32_t VELOCITY = 0x80110021;
constexpr uint32_t ROTATION = 0x80110043;
// A map tile is 2048 units wide, so this point lies inside tile 20 on x and tile 30 on z, off the
// tile edges. Y grows downwards: -2000 is above the floor at 0.
constexpr int32_t X = 20 * 2048 + 1000, Y = -2000, Z = 30 * 2048 + 700;
// As an unsigned byte this reads 195, a value no row of the set-up table expects, so a member the
// set-up leaves alone cannot pass for a written one.
constexpr uint8_t KEPT = 0xC3;  // every byte of the slot's previous occupant
constexpr uint8_t SHAPE_WALL = 1;

// The expected drawing members of a freshly spawned slot. A -1 for model or object is compared
// with KEPT, which proves that the set-up did not write that byte.
struct Look {
    int model;  // -1: kept
    int object; // -1: kept
    uint8_t draw, drawByte, light;
    int16_t blend;
};
// The four helpers cover the recurring combinations of draw control, draw byte and light. Rows
// that differ in one member spell the Look out instead, such as type 12 with light record 73.
Look M(int n) { return {n, 128, 5, 1, 67, 4096}; }
Look V(int n) { return {n, 128, 14, 1, 68, 4096}; }
Look P(int n) { return {n, 128, 1, 1, 68, 4096}; }
// Draw byte 255, light record 255 and blend 0 are the values the common set-up gives every slot,
// so these types add only a model and a draw control.
Look B(int n) { return {n, 128, 1, 255, 255, 0}; }
// Draw control 0 means the effect is not drawn. Its model and object bytes still hold the previous
// occupant's values.
const Look ND{-1, -1, 0, 255, 255, 0};

// One expected outcome, shared by all the types listed in it. Delay and substep default to the
// common set-up's 1 and 0, so only rows that differ name them.
struct Row {
    std::vector<uint32_t> types;
    Look look;
    int16_t sx, sy, sz;
    int16_t life;
    int sound;  // -1 none
    uint8_t delay = 1, substep = 0;
};

// Runs each spawn against a working sound system, a small collision map and a known random seed.
// Most tests call Fresh, write the input blocks with At, Vel and Rot, then Spawn, and read slot 0
// back.
struct EffectSpawnTest : SoundFixture {
    void SetUp() override {
        SoundFixture::SetUp();
        const tools::VabBankDef bank = ToneBank(1);
        const int32_t vab = OpenBank(bank, BANK_HEADER);
        ASSERT_EQ(vab, 0);
        SetEntry(0, int16_t(vab));
        // All ids from 0 to 254 use bank entry 0, the one just opened. Whatever sound a set-up
        // asks for can therefore start and be recognised by its id.
        for (uint32_t id = 0; id < 255; ++id) SetEffect(id, 0, 0, 0, 60, 5);
        // A flat floor at y 0 everywhere, shape 1 a wall block.
        tools::MapGridImage grid;
        tools::MapLayerRecord lower;
        lower.model = 0;
        lower.height = 0;
        lower.shape = 0;
        // Both layers use shape 0, the flat floor. The wall shape is compiled in but met only
        // where a test writes SHAPE_WALL into a cell.
        grid.Fill(0, lower);
        tools::MapLayerRecord upper;
        upper.height = 0;
        upper.shape = 0;
        grid.Fill(1, upper);
        WriteBytes(MAP_GRID, tools::BuildMapGrid(grid));
        tools::CollisionShape flat, wall;
        flat.ops = {tools::FlatFloor(0)};
        wall.ops = {tools::FlatFloor(0), tools::WallBlock(2048, 0, -4096, 0)};
        // The order matters: a shape's place in this list is its number, so the wall has to come
        // second to match SHAPE_WALL.
        WriteBytes(COLLISION_PROGRAM, tools::BuildCollisionTable({flat, wall}));
        // The listener where the effects start, so every sound is loud.
        W32(LISTENER_X, uint32_t(X));
        W32(LISTENER_Y, uint32_t(Y));
        W32(LISTENER_Z, uint32_t(Z));
        W16(LISTENER_LAYER, 0);
        // Spawn passes flags with bit 0x10, which marks a player's effect. While riding, such an
        // effect would wait 8 instead of 1, and the delays in the table would not hold.
        W8(PLAYER_RECORD + PLAYER_MOVE_STATE, 0);
        W32(CD_TOTAL_TICKS, 1000);
        // The rumble's gate opens when the next tick minus the clock is negative. Here 0 - 1000
        // is, so a first rumble can sound.
        W32(EFFECT_SOUND_NEXT_TICK, 0);
        effect_test::ClearEffectPool(ram);
        Bios_SetRandSeed(777);
    }
    // The fourth word is cleared as well. A test that needs a value there must write it after this
    // call.
    void At(int32_t x, int32_t y, int32_t z) {
        W32(POSITION, uint32_t(x));
        W32(POSITION + 4, uint32_t(y));
        W32(POSITION + 8, uint32_t(z));
        W32(POSITION + 12, 0);
    }
    void Vel(int16_t x, int16_t y, int16_t z) {
        W16(VELOCITY, uint16_t(x));
        W16(VELOCITY + 2, uint16_t(y));
        W16(VELOCITY + 4, uint16_t(z));
        W16(VELOCITY + 6, 0);
    }
    // The fourth halfword is a parameter because some set-ups copy all four halfwords and the
    // tests check that it arrives.
    void Rot(int16_t x, int16_t y, int16_t z, int16_t w) {
        W16(ROTATION, uint16_t(x));
        W16(ROTATION + 2, uint16_t(y));
        W16(ROTATION + 4, uint16_t(z));
        W16(ROTATION + 6, uint16_t(w));
    }
    // Slot 0 as a previous occupant left it, the tracked sound slots empty.
    void Fresh() {
        // The fill has to come before the free mark. The other way round, the kind byte would hold
        // KEPT, the slot would count as taken and the spawn would land in another one.
        Ram_Fill(ram, EffectSlotAddr(0), KEPT, EFFECT_SLOT_SIZE);
        W8(EffectSlotAddr(0) + EFFECT_KIND, EFFECT_FREE);
        // Emptying the tracked slots drops the sound of the previous spawn, so Heard reports only
        // what the next one starts.
        for (uint32_t s = 0; s < SOUND_EFFECT_SLOTS; ++s) {
            W16(SoundEffectSlotAddr(s) + SEV_VOICE, 0xFFFF);
            W16(SoundEffectSlotAddr(s) + SEV_EFFECT, 0xFFFF);
        }
    }
    // The effect the spawn started in the sound system, or -1.
    int Heard() const {
        int id = -1, n = 0;
        for (uint32_t s = 0; s < SOUND_EFFECT_SLOTS; ++s) {
            const int16_t e = SlotEffect(s);
            if (e != -1) {
                id = e;
                ++n;
            }
        }
        // Two or more tracked effects give -2, which matches no expected id and is not the -1 of
        // silence. A set-up that starts a second sound therefore fails.
        return n > 1 ? -2 : id;
    }
    uint32_t Spawn(uint32_t type, std::initializer_list<uint32_t> extra = {}) {
        // The first five arguments are the same for all types: parameter 10, flags 0x11, the type,
        // and the position and velocity blocks. The extras start at the sixth argument, and
        // missing ones are passed as 0, up to eleven in all.
        std::vector<uint32_t> a = {10, 0x11, type, POSITION, VELOCITY};
        a.insert(a.end(), extra.begin(), extra.end());
        while (a.size() < 11) a.push_back(0);
        return Run(SpawnParticleEntity, {a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10]});
    }
    // Widens with the sign, so a halfword of 0xFFFF compares as -1 and not as 65535.
    int32_t S16At(uint32_t a) const { return int16_t(R16(a)); }
    int32_t S32At(uint32_t a) const { return int32_t(R32(a)); }
    // Draws from the same BIOS generator the set-ups use. Seeding, drawing and seeding again tells
    // a test which numbers the spawn will get.
    int32_t Rand() { return int32_t(Core_Call(ram, cpu, BiosStub_Rand)); }
};

// Spawns each type over a slot full of KEPT bytes and compares the result with its row. All types
// get the same arguments, so some expected values come from the arguments and not from the type.
TEST_F(EffectSpawnTest, EveryTypesSetUp) {
    // The scale 0x43 of types 101, 102, 104 and 122 is the low halfword of the sixth argument, the
    // address 0x80110043. Life 33 and model 32 of type 101 are the eighth and ninth arguments, and
    // life 77 of type 12 is the eleventh. The substep 1 of types 4, 7 and 49 is their own: the
    // speed used here, 10, -20, 30, has a square of only 1400, far below the 810000 that sets the
    // flag otherwise.
    const Row rows[] = {
        {{0}, M(14), 512, 512, 512, 50, -1},
        {{1}, B(32), 4096, 4096, 4096, 70, 27},
        {{2}, {9, 128, 1, 255, 68, 4096}, 0, 4096, 0, -1, 30},
        {{3}, P(11), 0, 0, 0, -1, 31},
        {{4}, P(31), 13000, 13000, 13000, 45, 32, 1, 1},
        {{5}, ND, 4096, 4096, 4096, 70, 33},
        {{6}, {0, 128, 0, 1, 68, 4096}, 4096, 4096, 4096, 150, 34},
        {{7, 49}, M(45), 6144, 6144, 6144, 50, 35, 1, 1},
        {{8}, M(8), 4096, 4096, 4096, 50, -1},
        {{9}, M(8), 4096, 4096, 4096, 100, 38, 3},
        {{10}, {21, 0, 1, 1, 68, 4096}, 3000, 3000, 3000, 150, 39},
        {{11, 42}, P(17), 0, 0, 0, -1, -1},
        {{12}, {34, 128, 1, 1, 73, 4096}, 30000, 30000, 30000, 77, -1},
        {{13}, M(33), 4096, 4096, 4096, 50, 42},
        {{14, 19}, ND, 4096, 4096, 4096, 16, 43},
        {{16}, ND, 4096, 4096, 4096, 8, 43},
        {{15}, V(25), 256, 256, 256, -1, -1},
        {{17}, V(26), 256, 256, 256, -1, -1},
        {{20}, P(11), 0, 0, 0, -1, -1},
        {{22}, M(30), 4096, 4096, 4096, 30, -1, 3},
        {{23}, M(8), 1024, 1024, 1024, -1, 38},
        {{24}, ND, 4096, 4096, 4096, 70, -1},
        {{25}, P(13), 4096, 4096, 4096, 45, -1},
        {{26}, B(36), 600, 600, 600, 70, -1},
        {{27}, B(37), 0, 0, 0, 70, -1},
        {{28}, B(32), 2048, 2048, 2048, 70, 27},
        {{29, 31}, B(28), 4096, 4096, 4096, -1, -1},
        {{30}, B(29), 4096, 4096, 4096, -1, -1},
        {{32}, M(33), 6144, 6144, 6144, 50, -1},
        {{33}, M(33), 4096, 4096, 4096, 100, 33, 3},
        {{34}, P(40), 4096, 4096, 4096, 45, 32},
        {{35}, P(41), 4096, 4096, 4096, 45, 32},
        {{38, 39}, B(44), 8192, 8192, 8192, 50, 32},
        {{40}, P(10), 4096, 4096, 4096, 50, 50},
        {{45}, P(48), 0, 0, 0, -1, 23},
        {{46}, M(16), 4096, 0, 4096, -1, -1},
        {{47}, B(43), 4096, 4096, 4096, -1, -1},
        {{48}, B(42), 4096, 4096, 4096, -1, -1},
        {{50}, P(11), 0, 0, 0, -1, 24},
        {{51, 52}, B(37), 0, 0, 0, -1, -1},
        {{53}, M(33), 8192, 8192, 8192, 100, 33, 3},
        {{54}, P(48), 0, 0, 0, -1, -1},
        {{100}, {34, 128, 1, 255, 68, 4096}, 4096, 4096, 4096, -1, 41},
        {{101}, M(32), 0x43, 0x43, 0x43, 33, -1},
        {{102}, B(12), 0x43, 0, 0x43, -1, 236},
        {{103}, M(15), 4096, 4096, 4096, 100, 40},
        {{104}, M(16), 4096, 0x43, 4096, 15, -1},
        {{105}, M(14), 4096, 4096, 4096, 70, -1},
        {{106}, M(8), 8192, 8192, 8192, 100, 36},
        {{107}, P(35), 4096, 4096, 4096, -1, -1},
        {{109}, M(14), 1024, 1024, 1024, 20, -1},
        {{111}, ND, 4096, 4096, 4096, 50, 33},
        {{113, 115}, P(13), 5000, 5000, 5000, 45, 41},
        {{114}, B(38), 16384, 16384, 16384, 45, -1},
        {{116}, ND, 4096, 4096, 4096, 20, -1},
        {{117}, P(49), 4096, 4096, 4096, 50, 32},
        {{118, 119}, B(19), 4096, 4096, 4096, 35, 32},
        {{120}, M(50), 0, 0, 0, 100, 33},
        {{121}, M(46), 4096, 4096, 4096, 100, 40},
        {{122}, M(47), 4096, 0x43, 4096, 15, -1},
    };
    Rot(100, 200, 300, 400);
    uint32_t covered = 0;
    for (const Row& r : rows) {
        for (uint32_t type : r.types) {
            SCOPED_TRACE("type " + std::to_string(type));
            ++covered;
            ASSERT_TRUE(Effect_TypeCanSpawn(type));
            Fresh();
            At(X, Y, Z);
            Vel(10, -20, 30);
            // Type 120 sounds when its one random number is below 4096:
            // the BIOS generator's next number says which.
            Bios_SetRandSeed(1000 + type);
            const bool loud120 = Rand() < 4096;
            // Seeded again because the line above used up the first number. The spawn then draws
            // the very number that decided loud120.
            Bios_SetRandSeed(1000 + type);
            // Closes no door on type 102: the gate is put back for each type, so the outcome does
            // not depend on which types were spawned earlier.
            W32(EFFECT_SOUND_NEXT_TICK, 0);
            const uint32_t e = Spawn(type, {ROTATION, 9000, 33, 32, 5, 77});
            ASSERT_EQ(e, EffectSlotAddr(0));
            EXPECT_EQ(R8(e + EFFECT_KIND), 0x11);
            EXPECT_EQ(R8(e + EFFECT_TYPE), type);
            // A kept model must read 195, not merely differ from some model number.
            const int model = r.look.model < 0 ? KEPT : r.look.model;
            // The model is stored twice, as spawned and as current, and the two agree right after
            // the set-up.
            EXPECT_EQ(R8(e + EFFECT_SPAWN_MODEL), model);
            EXPECT_EQ(R8(e + EFFECT_MODEL), model);
            EXPECT_EQ(R8(e + EFFECT_MODEL_OBJECT), r.look.object < 0 ? KEPT : r.look.object);
            EXPECT_EQ(R8(e + EFFECT_DRAW_CONTROL), r.look.draw);
            EXPECT_EQ(R8(e + EFFECT_DRAW_BYTE), r.look.drawByte);
            EXPECT_EQ(R8(e + EFFECT_LIGHT_RECORD), r.look.light);
            EXPECT_EQ(S16At(e + EFFECT_LIGHT_BLEND), r.look.blend);
            EXPECT_EQ(S16At(e + EFFECT_SCALE_X), r.sx);
            EXPECT_EQ(S16At(e + EFFECT_SCALE_Y), r.sy);
            EXPECT_EQ(S16At(e + EFFECT_SCALE_Z), r.sz);
            EXPECT_EQ(S16At(e + EFFECT_LIFE), r.life);
            EXPECT_EQ(R8(e + EFFECT_DELAY), r.delay);
            EXPECT_EQ(R8(e + EFFECT_SUBSTEP), r.substep);
            EXPECT_EQ(R8(e + EFFECT_PARAM), 10);
            EXPECT_EQ(R8(e + EFFECT_SPARE_5), 0);
            // The table can hold only one sound per row, so the random case of type 120 is decided
            // here from the number drawn beforehand.
            const int sound = type == 120 ? (loud120 ? 33 : -1) : r.sound;
            EXPECT_EQ(Heard(), sound);
            // Draw control 14 belongs to types 15 and 17, which ignore the position passed in.
            // Type 114 is left out below because it starts away from its point, by a random
            // amount; the falling test covers it.
            if (r.look.draw == 14) {
                EXPECT_EQ(S32At(e + EFFECT_X), 160) << "view models sit in the middle of the screen";
                EXPECT_EQ(S32At(e + EFFECT_Y), 120);
                EXPECT_EQ(S32At(e + EFFECT_Z), 0);
            } else if (type != 114) {
                EXPECT_EQ(S32At(e + EFFECT_X), X);
                EXPECT_EQ(S32At(e + EFFECT_Y), Y);
                EXPECT_EQ(S32At(e + EFFECT_Z), Z);
            }
        }
    }
    // Types 0 to 54 are 55 and types 100 to 122 are 23. Less the ten refused types in those
    // ranges, that leaves 68, so a type dropped from the table shows up here.
    EXPECT_EQ(covered, 68u) << "every type that can be spawned";
}

// The types whose set-up clears the byte +64 clear it over the previous
// occupant's value (the slot's bytes all KEPT): 0, 1, 4, 25, 26, 27, 28,
// 34, 38, 39, 46, 50, 51, 52 and 117.
TEST_F(EffectSpawnTest, TheTypesThatClearTheirFirstWorkByteClearIt) {
    for (uint32_t type : {0u, 1u, 4u, 25u, 26u, 27u, 28u, 34u, 38u, 39u, 46u, 50u, 51u, 52u, 117u}) {
        SCOPED_TRACE("type " + std::to_string(type));
        Fresh();
        At(X, Y, Z);
        Vel(10, -20, 30);
        Rot(100, 200, 300, 400);
        W32(EFFECT_SOUND_NEXT_TICK, 0);
        // The low byte of the first extra is 0x43, so a set-up that stored its argument in this
        // byte instead of clearing it would fail too.
        const uint32_t e = Spawn(type, {ROTATION, 9000, 33, 32, 5, 77});
        ASSERT_EQ(e, EffectSlotAddr(0));
        EXPECT_EQ(R8(e + 64), 0);
    }
}

// Checks which argument lands in which work member and at what width. Many arguments carry extra
// high bits that must be cut off: 0x10003E8 stored as a halfword leaves 0x03E8, which is 1000.
TEST_F(EffectSpawnTest, TheTypesTakeTheirValuesFromTheSpawner) {
    Rot(int16_t(0x1234), int16_t(-300), 700, int16_t(0xBEEF));
    auto fresh = [&](uint32_t type, std::initializer_list<uint32_t> extra, int16_t vx = 10, int16_t vy = -20,
                     int16_t vz = 30) {
        Fresh();
        At(X, Y, Z);
        Vel(vx, vy, vz);
        return Spawn(type, extra);
    };
    // Compares 8 bytes, so pitch, heading, roll and the fourth halfword all have to match.
    auto rotationCopied = [&](uint32_t e) { return ReadBytes(e + EFFECT_ROTATION, 8) == ReadBytes(ROTATION, 8); };
    uint32_t e = fresh(2, {0x10003E8, 0x20040, 0x31234});
    EXPECT_EQ(R16(e + EFFECT_WORK_64), 1000);
    EXPECT_EQ(R16(e + EFFECT_WORK_66), 64);
    EXPECT_EQ(R16(e + EFFECT_WORK_68), 0x1234);
    e = fresh(5, {0x1A7});
    EXPECT_EQ(R8(e + EFFECT_WORK_65), 0xA7) << "the target enemy slot";
    // The byte before the target must stay untouched, which shows that the store is one byte wide
    // and not a halfword.
    EXPECT_EQ(R8(e + EFFECT_WORK_64), KEPT);
    e = fresh(8, {0x1FF, 0x10123});
    EXPECT_EQ(R8(e + EFFECT_WORK_64), 0xFF);
    EXPECT_EQ(R16(e + EFFECT_WORK_66), 0x0123);
    e = fresh(10, {ROTATION});
    EXPECT_TRUE(rotationCopied(e)) << "the fourth halfword too";
    EXPECT_EQ(R8(e + EFFECT_WORK_65), 0);
    e = fresh(11, {uint32_t(-7)});
    // -7 / 4 truncates to -1. An arithmetic shift by two would round down and give -2.
    EXPECT_EQ(S16At(e + EFFECT_WORK_64), -1) << "a quarter, toward zero";
    e = fresh(54, {4003});
    EXPECT_EQ(S16At(e + EFFECT_WORK_64), 1000);
    e = fresh(12, {ROTATION, 0x10700, 0x10060, 0x10020, 0x10090, 0x10000 + 120});
    EXPECT_TRUE(rotationCopied(e));
    EXPECT_EQ(R16(e + EFFECT_WORK_64), 0x700);
    EXPECT_EQ(R16(e + EFFECT_WORK_66), 0x60);
    EXPECT_EQ(R16(e + EFFECT_WORK_68), 0x20);
    EXPECT_EQ(R16(e + EFFECT_WORK_70), 0x90);
    EXPECT_EQ(S16At(e + EFFECT_LIFE), 120);
    // The velocity passed here is not zero, so the zeros below show that type 23 discards it.
    e = fresh(23, {5, 6, 1548}, 300, 400, 500);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(R16(e + EFFECT_VELOCITY + 2 * i), 0);
    EXPECT_EQ(R8(e + EFFECT_STATE), 9);
    EXPECT_EQ(R16(e + EFFECT_WORK_64), 5);
    EXPECT_EQ(R16(e + EFFECT_WORK_66), 6);
    EXPECT_EQ(R16(e + EFFECT_WORK_68), 1548);
    for (uint32_t type : {29u, 30u, 31u, 47u, 48u}) {
        e = fresh(type, {ROTATION});
        EXPECT_EQ(R16(e + EFFECT_PITCH), 0x1234);
        EXPECT_EQ(S16At(e + EFFECT_HEADING), -300);
        // These types take pitch, heading and the fourth halfword but force the roll to 0,
        // although the block holds 700 there.
        EXPECT_EQ(R16(e + EFFECT_ROLL), 0);
        EXPECT_EQ(R16(e + EFFECT_ROTATION_W), 0xBEEF);
        EXPECT_EQ(R16(e + EFFECT_WORK_66), 0) << "the ballistic step counter";
    }
    e = fresh(42, {0x2C1});
    EXPECT_EQ(R8(e + EFFECT_WORK_64), 0xC1) << "the ring's start delay";
    e = fresh(45, {0x18000});
    EXPECT_EQ(R16(e + EFFECT_WORK_64), 0x8000);
    // Only the vertical speed is dropped: vy goes from -20 to 0 while vx keeps its 10.
    e = fresh(46, {0x305}, 10, -20, 30);
    EXPECT_EQ(R16(e + EFFECT_VY), 0);
    EXPECT_EQ(R16(e + EFFECT_VX), 10);
    EXPECT_EQ(R8(e + EFFECT_WORK_64), 0);
    EXPECT_EQ(R8(e + EFFECT_WORK_65), 5);
    // The arguments are the scale for x and z, the growth, the life, the model and the gravity.
    // The model is stored as a byte, so 0x105 becomes 5.
    e = fresh(101, {0x12000, 0x40, 25, 0x105, 0x10003});
    EXPECT_EQ(R8(e + EFFECT_MODEL), 5);
    EXPECT_EQ(R16(e + EFFECT_SCALE_X), 0x2000);
    EXPECT_EQ(R16(e + EFFECT_SCALE_Z), 0x2000);
    EXPECT_EQ(S16At(e + EFFECT_LIFE), 25);
    EXPECT_EQ(R16(e + EFFECT_WORK_64), 0x40) << "the growth per frame";
    EXPECT_EQ(R16(e + EFFECT_WORK_66), 3) << "the gravity";
    e = fresh(103, {0x10050});
    EXPECT_EQ(R16(e + EFFECT_WORK_64), 0x50) << "the fuse";
    e = fresh(106, {}, 10, -20, 30);
    // Type 106 takes 100 off the given vertical speed: -20 - 100 = -120, a push upwards.
    EXPECT_EQ(S16At(e + EFFECT_VY), -120);
    e = fresh(107, {ROTATION});
    EXPECT_TRUE(rotationCopied(e));
    e = fresh(111, {0x100FF});
    EXPECT_EQ(R16(e + EFFECT_WORK_64), 255);
    for (uint32_t type : {34u, 35u, 40u, 113u, 117u, 118u}) {
        e = fresh(type, {ROTATION});
        EXPECT_TRUE(rotationCopied(e)) << type;
    }
}

// Predicts each spread from the generator's own numbers. Swapping two draws in a set-up, or adding
// one before them, changes the results and fails here.
TEST_F(EffectSpawnTest, RandomSpreadsComeFromTheGeneratorInTheirOrder) {
    Rot(1000, 2000, 3000, 4);
    // Each case: the draws the BIOS generator gives from the same seed.
    auto draws = [&](uint32_t seed, int n) {
        Bios_SetRandSeed(seed);
        std::vector<int32_t> r;
        for (int i = 0; i < n; ++i) r.push_back(Rand());
        // Rewinds the generator, so the spawn that follows sees the numbers just recorded.
        Bios_SetRandSeed(seed);
        return r;
    };
    auto spawn = [&](uint32_t type, std::initializer_list<uint32_t> extra) {
        Fresh();
        At(X, Y, Z);
        Vel(100, -200, 300);
        return Spawn(type, extra);
    };
    // Velocity jitter 64 (types 9, 33, 53, 109) and 32 (22, 105): x, y, z.
    for (uint32_t type : {9u, 22u, 33u, 53u, 105u, 109u}) {
        const bool wide = type != 22 && type != 105;
        // Four numbers are enough for the longest case, type 105, which draws its roll and then
        // three jitters.
        const std::vector<int32_t> r = draws(50 + type, 4);
        const uint32_t e = spawn(type, {7, 8, 9});
        // Type 105 draws its roll first.
        const size_t k = type == 105 ? 1 : 0;
        // The generator gives 0 to 32767. Shifted by 8 and less 64 this is -64 to 63; shifted by 9
        // and less 32 it is -32 to 31. A draw of 16384 gives 0 in both.
        auto j = [&](int32_t v) { return wide ? (v >> 8) - 64 : (v >> 9) - 32; };
        EXPECT_EQ(S16At(e + EFFECT_VX), 100 + j(r[k])) << type;
        EXPECT_EQ(S16At(e + EFFECT_VY), -200 + j(r[k + 1])) << type;
        EXPECT_EQ(S16At(e + EFFECT_VZ), 300 + j(r[k + 2])) << type;
        if (type == 105) {
            // The roll is stored as drawn, without scaling.
            EXPECT_EQ(R16(e + EFFECT_ROLL), r[0]);
            EXPECT_EQ(R8(e + EFFECT_WORK_64), 7);
            EXPECT_EQ(R8(e + EFFECT_WORK_65), 8);
            EXPECT_EQ(R16(e + EFFECT_WORK_66), 9);
        }
        if (type == 9 || type == 109) {
            EXPECT_EQ(R8(e + EFFECT_WORK_64), 7);
        }
    }
    // Rotation spreads: heading first, then pitch; roll 0.
    for (uint32_t type : {38u, 39u, 100u}) {
        const std::vector<int32_t> r = draws(80 + type, 2);
        const uint32_t e = spawn(type, {ROTATION});
        // For type 100 the shift by 7 gives 0 to 255 and, less 128, a spread of -128 to 127. The
        // shift by 6 for types 38 and 39 doubles that to -256 to 255.
        const unsigned k = type == 100 ? 7 : 6;
        const int32_t half = type == 100 ? 128 : 256;
        EXPECT_EQ(S16At(e + EFFECT_HEADING), 2000 + (r[0] >> k) - half) << type;
        EXPECT_EQ(S16At(e + EFFECT_PITCH), 1000 + (r[1] >> k) - half) << type;
        EXPECT_EQ(S16At(e + EFFECT_ROLL), 0) << type;
        EXPECT_EQ(R16(e + EFFECT_ROTATION_W), 4) << type;
    }
    const std::vector<int32_t> r = draws(99, 1);
    const uint32_t e = spawn(25, {ROTATION});
    // The shift by 3 brings the draw into 0 to 4095. The roll of 3000 in the block is replaced,
    // while the heading is kept.
    EXPECT_EQ(S16At(e + EFFECT_ROLL), r[0] >> 3);
    EXPECT_EQ(S16At(e + EFFECT_HEADING), 2000);
    EXPECT_EQ(R8(e + EFFECT_WORK_64), 0);
}

// The slots are not freed between spawns, so five trails are live together and the fifth has to
// reuse the first one's buffer.
TEST_F(EffectSpawnTest, FiveTrailsShareFourBuffers) {
    W32(TRAIL_BUFFER_INDEX, 0);
    Rot(11, 22, 33, 44);
    std::vector<uint32_t> buffers;
    for (int i = 0; i < 5; ++i) {
        At(X + 100 * i, Y, Z);
        // Written after At, which clears this word. The changing value shows that each buffer was
        // filled from its own spawn.
        W32(POSITION + 12, uint32_t(0x77000000 + i));
        const uint32_t e = Spawn(6, {ROTATION});
        ASSERT_NE(e, 0u);
        buffers.push_back(R32(e + EFFECT_WORK_64));
        EXPECT_EQ(R8(e + EFFECT_WORK_68), 0);
        EXPECT_EQ(R8(e + EFFECT_WORK_69), 0);
        const uint32_t b = R32(e + EFFECT_WORK_64);
        // All the entries start at the spawn point with the spawn rotation, so no entry holds a
        // place left by the buffer's last user.
        for (uint32_t k = 0; k < TRAIL_BUFFER_ENTRIES; ++k) {
            const uint32_t entry = b + TRAIL_ENTRY_SIZE * k;
            EXPECT_EQ(S32At(entry), X + 100 * i);
            EXPECT_EQ(S32At(entry + 4), Y);
            EXPECT_EQ(S32At(entry + 8), Z);
            EXPECT_EQ(R32(entry + 12), uint32_t(0x77000000 + i));
            EXPECT_EQ(ReadBytes(entry + 16, 8), ReadBytes(ROTATION, 8));
        }
    }
    EXPECT_EQ(buffers, (std::vector<uint32_t>{TRAIL_BUFFERS, TRAIL_BUFFERS + 576, TRAIL_BUFFERS + 1152,
                                              TRAIL_BUFFERS + 1728, TRAIL_BUFFERS}));
    // Five spawns advance the index from 0 through 3 and back round to 1.
    EXPECT_EQ(R32(TRAIL_BUFFER_INDEX), 1u);
    // A stray index names a buffer by its two low bits only.
    W32(TRAIL_BUFFER_INDEX, 0x12345677);
    const uint32_t e = Spawn(6, {ROTATION});
    // 0x12345677 ends in binary 11, so buffer 3 is used. The index then wraps to 0, and the stray
    // high bits are gone from the stored value.
    EXPECT_EQ(R32(e + EFFECT_WORK_64), TRAIL_BUFFERS + 3 * 576);
    EXPECT_EQ(R32(TRAIL_BUFFER_INDEX), 0u);
}

// The clock and the gate are set by hand, so each step tests one side of a limit. The gate moves
// to the clock plus 30 when it lets a rumble through.
TEST_F(EffectSpawnTest, TheRumbleSoundsAtMostEveryThirtyTicksFromTheFirstBankThatIsIn) {
    auto rumble = [&](uint32_t height) {
        Fresh();
        At(X, Y, Z);
        Spawn(102, {0x800, height});
        return Heard();
    };
    W32(CD_TOTAL_TICKS, 1000);
    // 999 - 1000 = -1 is the smallest gap that still opens the gate.
    W32(EFFECT_SOUND_NEXT_TICK, 999);
    EXPECT_EQ(rumble(9000), 236);
    EXPECT_EQ(S32At(EFFECT_SOUND_NEXT_TICK), 1030);
    W32(CD_TOTAL_TICKS, 1029);
    EXPECT_EQ(rumble(9000), -1) << "within 30 ticks";
    EXPECT_EQ(S32At(EFFECT_SOUND_NEXT_TICK), 1030);
    W32(CD_TOTAL_TICKS, 1030);
    EXPECT_EQ(rumble(9000), -1) << "the gap must be negative";
    // 1030 - 1031 = -1, so the gate is open again and the choice of sound can be tested.
    W32(CD_TOTAL_TICKS, 1031);
    // Effect 236's bank slot missing: the next one.
    SetEffect(236, -1, 0, 0, 60, 5);
    EXPECT_EQ(rumble(9000), 239);
    // 239's bank still loading, 236's slot past the bank table: none, the
    // gate advanced all the same.
    SetEffect(236, 5000, 0, 0, 60, 5);
    // Bank entry 1 is marked as loading on the next line, so this sound has a valid bank slot but
    // no bank ready to play it.
    SetEffect(239, 1, 0, 0, 60, 5);
    SetEntry(1, SOUND_BANK_LOADING);
    W32(CD_TOTAL_TICKS, 2000);
    EXPECT_EQ(rumble(9000), -1);
    EXPECT_EQ(S32At(EFFECT_SOUND_NEXT_TICK), 2030);
    // Its loudness grows with the height, up to 127.
    SetEffect(236, 0, 0, 0, 60, 5);
    W32(CD_TOTAL_TICKS, 3000);
    // 3600 / 90 gives loudness 40 and, below, 11430 / 90 gives exactly 127. The height 0x7FFF
    // would give 364, so it must sound just as loud as 127.
    EXPECT_EQ(rumble(90 * 40), 236);
    // The volume has to be read before the next rumble overwrites the key-on parameters.
    const uint8_t quiet = R8(KEY_ON_PARAMS_ADDR + KP_VOLUME);
    W32(CD_TOTAL_TICKS, 4000);
    EXPECT_EQ(rumble(90 * 127), 236);
    const uint8_t loud = R8(KEY_ON_PARAMS_ADDR + KP_VOLUME);
    W32(CD_TOTAL_TICKS, 5000);
    EXPECT_EQ(rumble(0x7FFF), 236);
    EXPECT_EQ(R8(KEY_ON_PARAMS_ADDR + KP_VOLUME), loud) << "capped at 127";
    EXPECT_LT(quiet, loud);
}

TEST_F(EffectSpawnTest, AFallingEffectLandsNearItsPointOrOnItWhenTheSpotTouchesTheMap) {
    // The point is the centre of tile 40 on both axes. The random offset of at most 512 units
    // keeps the landing spot on that tile.
    const int32_t x = 40 * 2048 + 1024, z = 40 * 2048 + 1024, y = -100;
    auto fall = [&](uint32_t seed) {
        // The x offset uses the first number and the z offset the second. The seed is then
        // restored for the spawn.
        Bios_SetRandSeed(seed);
        const int32_t r1 = Rand(), r2 = Rand();
        Bios_SetRandSeed(seed);
        Fresh();
        At(x, y, z);
        const uint32_t e = Spawn(114);
        // The height of the target point is kept in the work word, because the slot's own y starts
        // 16384 units above it.
        EXPECT_EQ(S32At(e + EFFECT_WORK_68), y);
        EXPECT_EQ(S16At(e + EFFECT_VX), 100);
        EXPECT_EQ(S16At(e + EFFECT_VY), 600);
        EXPECT_EQ(S16At(e + EFFECT_VZ), 100);
        EXPECT_EQ(S32At(e + EFFECT_Y), y - 16384);
        // Falling 16384 units at 600 a frame while drifting 100 a frame on x and z covers 16384 *
        // 100 / 600 = 2730 units sideways. The effect starts that far back, so adding 2730 gives
        // the spot where it lands. The last two values are the offsets expected from the draws,
        // -512 to 511.
        return std::array<int32_t, 4>{S32At(e + EFFECT_X) + 2730, S32At(e + EFFECT_Z) + 2730, (r1 >> 5) - 512,
                                      (r2 >> 5) - 512};
    };
    // On open floor: the random spot.
    auto open = fall(5);
    EXPECT_EQ(open[0], x + open[2]);
    EXPECT_EQ(open[1], z + open[3]);
    // If the x offset were 0, the random spot and the point would share their x and the walled
    // case below would prove nothing on that axis.
    EXPECT_NE(open[2], 0);
    // Walls on every tile round the point: the spot touches the map, the
    // point itself is taken.
    for (uint32_t tx = 38; tx <= 42; ++tx)
        for (uint32_t tz = 38; tz <= 42; ++tz)
            for (uint32_t layer : {MAP_LOWER_LAYER, MAP_UPPER_LAYER})
                W8(MapCellAddr(tx, tz) + layer + LAYER_SHAPE, SHAPE_WALL);
    // The same seed gives the same random spot as before, so the walls alone account for the
    // different landing place.
    auto walled = fall(5);
    EXPECT_EQ(walled[0], x);
    EXPECT_EQ(walled[1], z);
}


// A trail's set-up over a used slot starts its head (+68) and its phase
// (+69) at 0.
TEST_F(EffectSpawnTest, ATrailStartsItsHeadAndPhaseAt0OverAUsedSlot) {
    Fresh();
    At(X, Y, Z);
    Rot(1, 2, 3, 4);
    const uint32_t e = Spawn(6, {ROTATION});
    ASSERT_EQ(e, EffectSlotAddr(0));
    // Fresh filled both bytes with KEPT, so a 0 here can only come from the set-up. The test with
    // five trails spawns without that fill.
    EXPECT_EQ(R8(e + EFFECT_WORK_68), 0);
    EXPECT_EQ(R8(e + EFFECT_WORK_69), 0);
}

// The rumble's loudness is the height over 90 (truncating): 8999 gives 99,
// 9000 and 9089 give 100 (the key-on volume tells 99 from 100).
TEST_F(EffectSpawnTest, TheRumblesLoudnessIsTheHeightOver90) {
    auto loudness = [&](uint32_t height, uint32_t tick) {
        Fresh();
        At(X, Y, Z);
        // The callers pass ticks 1000 apart, well beyond the gap of 30, so none of the three
        // rumbles is held back.
        W32(CD_TOTAL_TICKS, tick);
        Spawn(102, {0x800, height});
        EXPECT_EQ(Heard(), 236) << height;
        return R8(KEY_ON_PARAMS_ADDR + KP_VOLUME);
    };
    const uint8_t v8999 = loudness(8999, 1000), v9000 = loudness(9000, 2000), v9089 = loudness(9089, 3000);
    EXPECT_LT(v8999, v9000);
    EXPECT_EQ(v9000, v9089);
}

// Type 120 plays its sound 33 when its random number is below 4096: 4095
// plays, 4096 does not.
TEST_F(EffectSpawnTest, Type120SoundsOnlyBelow4096) {
    for (const int32_t want : {4095, 4096}) {
        // Looks for a seed whose first number is exactly the wanted one, so both sides of the
        // limit are tested without relying on chance.
        uint32_t seed = 0;
        for (;; ++seed) {
            Bios_SetRandSeed(seed);
            if (Rand() == want) break;
            // Ends the search with a failure if no such seed turns up, where the loop would
            // otherwise run on.
            ASSERT_LT(seed, 1u << 24);
        }
        Fresh();
        At(X, Y, Z);
        // The search has already drawn the wanted number. Seeding again makes it the first one the
        // spawn draws.
        Bios_SetRandSeed(seed);
        ASSERT_NE(Spawn(120), 0u);
        EXPECT_EQ(Heard(), want < 4096 ? 33 : -1) << want;
    }
}
}  // namespace
