// The close-up view and taking objects on RAM of our own: gold, the offer
// test, the lift, spin and take with their frame counts, the exact put-back,
// a full inventory, the item shown as another, arrows and bolts, the pitch
// limits, created objects, the guarded item; the view point, the pose blend
// and the linked-object pool.
#include <tuple>
#include <vector>

#include "console/system/bios_stubs.h"
#include "core/bios.h"
#include "game/core/disc_queue.h"
#include "game/core/game_math.h"
#include "game/objects/object_pool.h"
#include "game/player/take_object.h"
#include "tests/game/core/sound_fixture.h"
#include "tests/game/player/action_fixture.h"

using namespace tools;

namespace {

constexpr uint32_t P = PLAYER_RECORD;
constexpr int32_t FLOOR = -12800;
constexpr uint32_t OBJ = 20;

struct TakeTest : ActionFixture {
    void SetUp() override {
        ActionFixture::SetUp();
        Place(Centre(60), FLOOR, Centre(60), 0);
        W16(P + PLAYER_DRAWN_ANGLES, 100);  // pitch
        W16(P + PLAYER_DRAWN_ANGLES + 2, 0);
    }
    // An item object lying ahead, with a pose of its own.
    uint32_t Item(uint16_t type, uint32_t index = OBJ) {
        const uint32_t o = WorldObjectAddr(index);
        W16(o + OBJECT_TYPE_ID, type);
        W8(o + OBJECT_CLASS, 16);
        W8(o + OBJECT_LAYER, 2);
        W32(o + OBJECT_X, uint32_t(Centre(60) + 37));
        W32(o + OBJECT_Y, uint32_t(FLOOR - 11));
        W32(o + OBJECT_Z, uint32_t(Centre(60) + 900));
        W16(o + OBJECT_ROT_X, 3000);
        W16(o + OBJECT_HEADING, 1234);
        W16(o + OBJECT_ROT_Z, 77);
        W16(o + OBJECT_DEPTH_BIAS, uint16_t(-33));
        W8(o + OBJECT_PARAM0, 255);
        W16(ObjectTypeAddr(type) + OBJECT_TYPE_CLOSE_UP_Y, uint16_t(-100));
        W16(ObjectTypeAddr(type) + OBJECT_TYPE_CLOSE_UP_Z, 400);
        return o;
    }
    // The spin ends on the press of `button` on its `spin`th frame (the pad
    // released before it); `hold` keeps it held from the start instead, to
    // let go at `release`.
    void Script(uint16_t button, uint32_t pressAt, uint16_t hold = 0, uint32_t release = 0) {
        PadHolds(hold);
        frameScript = [=, this](uint32_t frame) {
            uint16_t pad = hold != 0 && frame < release ? hold : 0;
            if (frame >= pressAt) pad = button;
            PadHolds(pad);
        };
    }
    void Take(uint32_t o, uint32_t item = 0) {
        calls.clear();
        drawn.clear();
        ClearHud();
        V(TakeObjectItem, {o, item});
        frameScript = {};
    }
    std::vector<uint8_t> Pose(uint32_t o) const { return ReadBytes(o, WORLD_OBJECT_SIZE); }
};

}  // namespace

// Gold is counted at once: message 21 with the amount, the gold, the object
// gone, no frame and no halt. An object not on offer (parameter 0 not 255)
// is ignored altogether.
TEST_F(TakeTest, GoldAndObjectsNotOnOffer) {
    const uint32_t o = Item(70);
    W8(ObjectTypeAddr(70) + OBJECT_TYPE_CATEGORY, OBJECT_CATEGORY_COINS);
    W16(o + OBJECT_PARAM_WORD, 250);
    W32(P + PLAYER_GOLD, 1000);
    W16(P + PLAYER_FORWARD_VELOCITY, 50);
    Take(o);
    EXPECT_EQ(int32_t(R32(P + PLAYER_GOLD)), 1250);
    EXPECT_EQ(R16(o + OBJECT_TYPE_ID), OBJECT_TYPE_NONE);
    EXPECT_EQ(HudMessages(), (std::vector<HudMessage>{{21, 250}}));
    EXPECT_TRUE(drawn.empty());
    EXPECT_EQ(R16(P + PLAYER_FORWARD_VELOCITY), 50);

    const uint32_t item = Item(74);
    W8(item + OBJECT_PARAM0, 0);
    const std::vector<uint8_t> before = Pose(item);
    Take(item);
    EXPECT_EQ(Pose(item), before);
    EXPECT_TRUE(drawn.empty());
    EXPECT_EQ(R8(INVENTORY + 74), 0);
    EXPECT_EQ(R16(P + PLAYER_FORWARD_VELOCITY), 50) << "the velocities stay";
}

// Taken: nine frames of the lift to the close-up point (rotation x and z
// to 0, the depth bias to -(T+14)/4 - 200), the spin until the action
// button's fresh press after four frames, the count up, nine frames of the
// glide to the side (the depth bias to 0), the object gone, the player's
// input halted.
TEST_F(TakeTest, LiftSpinAndTake) {
    const uint32_t o = Item(74);
    W16(P + PLAYER_FORWARD_VELOCITY, 50);
    W16(P + PLAYER_HELD, DEMO_MASK_UP | DEMO_MASK_CROSS);
    std::vector<int16_t> bias, rotX, rotZ, heading;
    std::vector<int32_t> ys;
    Script(DEMO_MASK_CIRCLE, 9 + 4);
    frameScript = [&, inner = frameScript](uint32_t frame) {
        inner(frame);
        bias.push_back(int16_t(R16(o + OBJECT_DEPTH_BIAS)));
        rotX.push_back(int16_t(R16(o + OBJECT_ROT_X)));
        rotZ.push_back(int16_t(R16(o + OBJECT_ROT_Z)));
        heading.push_back(int16_t(R16(o + OBJECT_HEADING)));
        ys.push_back(int32_t(R32(o + OBJECT_Y)));
    };
    calls.clear();
    drawn.clear();
    for (uint32_t b = 1; b <= 2048; b += 2) W16(cpu[SP] - b - 1, 0x2AAA);  // whatever the stack held
    V(TakeObjectItem, {o, 0});
    frameScript = {};
    ASSERT_EQ(drawn.size(), 9u + 4u + 9u);
    EXPECT_EQ(R8(INVENTORY + 74), 1);
    EXPECT_EQ(R16(o + OBJECT_TYPE_ID), OBJECT_TYPE_NONE);
    const int16_t close = int16_t(-400 / 4 - 200);
    for (uint32_t k = 0; k < 9; ++k) {
        const int32_t t = int32_t(k) * 512;
        EXPECT_EQ(bias[k], std::max<int32_t>(-33 - t, close)) << "toward -300 by at most t, frame " << k;
    }
    EXPECT_EQ(rotX[8], 0) << "level at the end of the lift";
    EXPECT_EQ(rotZ[8], 0) << "level at the end of the lift";
    EXPECT_EQ(heading[8], 1234) << "the lift does not turn it";
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(heading[9 + k], 1234 + 64 * int32_t(k + 1));
        EXPECT_EQ(bias[9 + k], close);
    }
    EXPECT_EQ(bias.back(), 0);
    EXPECT_EQ(R16(P + PLAYER_FORWARD_VELOCITY), 0);
    EXPECT_EQ(R16(P + PLAYER_HELD), DEMO_MASK_CROSS) << "only the action, attack, magic and quick buttons";
    // The close-up point: PlaceInView(0, 500, 1500) at the clamped pitch.
    Core_StackFrame frame(cpu, 16);
    V(PlaceInView, {0, 500, 1500, 100, 0, uint32_t(-100), 400, frame.Base()});
    EXPECT_EQ(ys[8], int32_t(R32(frame.Base() + 4)));
    // Taken, it ends at the take point PlaceInView(-500, 500, 0).
    V(PlaceInView, {uint32_t(-500), 500, 0, 100, 0, 0, 0, frame.Base()});
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(R32(o + OBJECT_X + 4 * k), R32(frame.Base() + 4 * k)) << "axis " << k;
}

// Declined with another button: the heading turns on by 256 a frame until
// it is within 128 of the old one, then the glide back; the object is
// exactly as it was, the drawn pitch back where it started.
TEST_F(TakeTest, DeclinedItReturnsToItsExactPose) {
    const uint32_t o = Item(74);
    const std::vector<uint8_t> before = Pose(o);
    Script(DEMO_MASK_CROSS, 9 + 6);
    Take(o);
    EXPECT_EQ(Pose(o), before);
    EXPECT_EQ(R8(INVENTORY + 74), 0);
    EXPECT_EQ(R16(P + PLAYER_DRAWN_ANGLES), 100);
    // Six spin frames: 1234 + 384; the turn: +256 until within 128 of 1234,
    // 15 frames (16 steps of 256 make a whole turn; the spin made 1.5).
    int32_t h = 1234 + 6 * 64, turns = 0;
    while (std::abs(((h - 1234 + 2048) & 0xFFF) - 2048) > 128) {
        h += 256;
        ++turns;
    }
    EXPECT_EQ(drawn.size(), size_t(9 + 6 + turns + 9));
    // Held from the press that started the view: the spin goes on until it
    // is released and pressed again.
    Script(DEMO_MASK_CROSS, 40, DEMO_MASK_CIRCLE, 30);
    Take(o);
    EXPECT_EQ(Pose(o), before);
    EXPECT_GE(drawn.size(), 40u);
    EXPECT_EQ(R8(INVENTORY + 74), 0) << "ended by the cross: put back";
}

// The view first waits for the disc and then saves the pose it puts the
// object back to: a transfer whose routine moves the object when its read
// is in (and ends itself) runs in that wait, and the declined object goes
// back to where the routine left it.
constexpr uint32_t ADDR_MOVE_ON_ARRIVAL = 0x80100400;
void MoveOnArrival(uint8_t* ram, CpuState& cpu) {
    const uint32_t o = WorldObjectAddr(OBJ);
    Ram_Write32(ram, o + OBJECT_X, Ram_Read32(ram, o + OBJECT_X) + 512);
    Ram_Write16(ram, o + OBJECT_HEADING, 300);
    Core_Call(ram, cpu, CdQueue_Retire, {cpu[A0]});
}

TEST_F(TakeTest, DeclinedItReturnsToThePoseItHasOnceTheDiscIsIdle) {
    const uint32_t o = Item(74);
    Core_MapFunction(ADDR_MOVE_ON_ARRIVAL, MoveOnArrival);
    Call(CdQueue_Init);
    Core_StackFrame frame(cpu, 8);
    W32(frame.Base(), 0x00000200);  // 00:02:00
    StartCapture();
    Core_Call(ram, cpu, CdQueue_Add, {48, frame.Base(), 2048, 0x80110000, ADDR_MOVE_ON_ARRIVAL});
    std::vector<uint8_t> moved = Pose(o);
    const uint32_t x = R32(o + OBJECT_X) + 512;
    for (uint32_t k = 0; k < 4; ++k) moved[OBJECT_X + k] = uint8_t(x >> (8 * k));
    moved[OBJECT_HEADING] = 300 & 0xFF;
    moved[OBJECT_HEADING + 1] = 300 >> 8;
    Script(DEMO_MASK_CROSS, 9 + 6);
    Take(o);
    EndCapture();
    EXPECT_TRUE(CdQueue_IsIdle(ram));
    EXPECT_EQ(Pose(o), moved);
    EXPECT_EQ(R8(INVENTORY + 74), 0);
}

// A full inventory: AddItem's message 18 and the object put back; a created
// object is simply gone.
TEST_F(TakeTest, AFullInventoryPutsItBack) {
    const uint32_t o = Item(74);
    W8(INVENTORY + 74, 99);
    const std::vector<uint8_t> before = Pose(o);
    Script(DEMO_MASK_CIRCLE, 9 + 4);
    Take(o);
    EXPECT_EQ(Pose(o), before);
    EXPECT_EQ(R8(INVENTORY + 74), 99);
    EXPECT_EQ(HudIds(), std::vector<uint32_t>{18});
}

// Type 18 is shown and taken as item 13; declined, it is 18 again.
TEST_F(TakeTest, TheItemShownAsAnother) {
    uint32_t o = Item(18);
    Script(DEMO_MASK_CROSS, 9 + 4);
    Take(o);
    EXPECT_EQ(R16(o + OBJECT_TYPE_ID), 18);
    Script(DEMO_MASK_CIRCLE, 9 + 4);
    Take(o);
    EXPECT_EQ(R8(INVENTORY + 13), 1);
    EXPECT_EQ(R8(INVENTORY + 18), 0);
    EXPECT_EQ(R16(o + OBJECT_TYPE_ID), OBJECT_TYPE_NONE);
}

// While its close-up runs, type 18 is drawn as type 13: the object holds
// type 13 on every frame, and 18 again once declined.
TEST_F(TakeTest, TheItemShownAsAnotherIsDrawnAsItOnEveryFrame) {
    const uint32_t o = Item(18);
    static std::vector<uint16_t> types;
    types.clear();
    PadHolds(0);
    frameScript = [o, this](uint32_t frame) {
        types.push_back(Ram_Read16(ConsoleRAM, o + OBJECT_TYPE_ID));
        PadHolds(frame >= 9 + 4 ? DEMO_MASK_CROSS : 0);
    };
    Take(o);
    ASSERT_GT(types.size(), 9u);
    for (size_t k = 0; k < types.size(); ++k) EXPECT_EQ(types[k], 13) << "frame " << k;
    EXPECT_EQ(R16(o + OBJECT_TYPE_ID), 18);
}

// Arrows come 4-9 at a time and bolts 4 more, both up to 99.
TEST_F(TakeTest, ArrowsAndBolts) {
    struct Case {
        uint16_t item;
        uint8_t count;
        int wantExtra;  // -1: from the random number
        uint8_t cap;
    };
    const Case cases[] = {{117, 10, -1, 0}, {117, 94, 0, 99}, {118, 50, 4, 0}, {118, 94, 0, 99}, {118, 93, 4, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.item << " x " << int(c.count));
        const uint32_t o = Item(c.item);
        W8(INVENTORY + c.item, c.count);
        Bios_SetRandSeed(777);
        const uint32_t r = V(BiosStub_Rand, {});
        Bios_SetRandSeed(777);
        Script(DEMO_MASK_CIRCLE, 9 + 4);
        Take(o);
        const uint32_t n = ((r * 6) >> 15) + 4;
        uint32_t want = c.count + 1u + (c.wantExtra < 0 ? n : uint32_t(c.wantExtra));
        if (c.cap != 0) want = c.cap;
        EXPECT_EQ(R8(INVENTORY + c.item), want);
    }
}

// The close-up looks at most 256 above or below the horizon: a steep pitch
// eases to the limit for the spin and back at the end.
TEST_F(TakeTest, ThePitchLimits) {
    struct Case {
        uint16_t pitch, limited;
    };
    for (const Case& c : {Case{3000, 3840}, Case{500, 256}, Case{100, 100}, Case{4000, 4000}, Case{2047, 256},
                          Case{2048, 3840}}) {
        SCOPED_TRACE(c.pitch);
        const uint32_t o = Item(74);
        W16(P + PLAYER_DRAWN_ANGLES, c.pitch);
        Script(DEMO_MASK_CROSS, 9 + 4);
        Take(o);
        ASSERT_GE(drawn.size(), 13u);
        EXPECT_EQ(drawn[0].pitch, c.pitch) << "t = 0";
        for (uint32_t k = 9; k < 13; ++k) EXPECT_EQ(drawn[k].pitch, c.limited) << "spin frame " << k;
        EXPECT_EQ(drawn.back().pitch, c.pitch);
    }
}

// Without an object: a slot of the close-up pool (its serial not advanced),
// shown at once on both layers and taken whatever button ends the spin; a
// full inventory leaves nothing behind.
TEST_F(TakeTest, CreatedObjects) {
    W16(OBJECT_SERIAL_POOL_EFFECT, 9);
    W16(ObjectTypeAddr(90) + OBJECT_TYPE_CLOSE_UP_Y, 0);
    Script(DEMO_MASK_CROSS, 4);
    Take(0, 90);
    EXPECT_EQ(R8(INVENTORY + 90), 1);
    EXPECT_EQ(drawn.size(), 4u + 9u) << "no lift";
    const uint32_t slot = WorldObjectAddr(OBJECT_POOL_EFFECT);
    EXPECT_EQ(R16(slot + OBJECT_TYPE_ID), OBJECT_TYPE_NONE);
    EXPECT_EQ(R8(slot + OBJECT_LAYER), 3);
    EXPECT_EQ(R16(OBJECT_SERIAL_POOL_EFFECT), 9);
    W8(INVENTORY + 90, 99);
    Script(DEMO_MASK_CIRCLE, 4);
    Take(0, 90);
    EXPECT_EQ(R16(slot + OBJECT_TYPE_ID), OBJECT_TYPE_NONE);
    EXPECT_EQ(drawn.size(), 4u) << "no glide";
    // It was shown at once at the close-up point.
    W16(ObjectTypeAddr(90) + OBJECT_TYPE_CLOSE_UP_Z, 300);
    Script(DEMO_MASK_CIRCLE, 4);
    Take(0, 90);
    Core_StackFrame frame(cpu, 16);
    V(PlaceInView, {0, 500, 1500, 100, 0, 0, 300, frame.Base()});
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(R32(slot + OBJECT_X + 4 * k), R32(frame.Base() + 4 * k)) << "axis " << k;
}

// The guarded item (class 112, type 103) stays while the door its stand's
// socket names moves.
TEST_F(TakeTest, TheGuardedItem) {
    const uint32_t o = Item(103);
    W8(o + OBJECT_CLASS, OBJECT_CLASS_LINKED);
    W16(o + OBJECT_SCRATCH, 30);                   // its stand
    W8(WorldObjectAddr(30) + OBJECT_PARAM3, 31);   // the stand's door
    W8(WorldObjectAddr(31) + OBJECT_CLASS, 3);
    W16(WorldObjectAddr(31) + OBJECT_STATE, 5);
    Take(o);
    EXPECT_TRUE(drawn.empty());
    EXPECT_EQ(R16(o + OBJECT_TYPE_ID), 103);
    W16(WorldObjectAddr(31) + OBJECT_STATE, 0);
    Script(DEMO_MASK_CIRCLE, 9 + 4);
    Take(o);
    EXPECT_EQ(R8(INVENTORY + 103), 1);
    EXPECT_EQ(R16(o + OBJECT_TYPE_ID), OBJECT_TYPE_NONE) << "taken once the door rests";
    // A stand index past the table guards nothing.
    const uint32_t p = Item(103, OBJ + 1);
    W8(p + OBJECT_CLASS, OBJECT_CLASS_LINKED);
    W16(p + OBJECT_SCRATCH, 0xFFFF);
    Script(DEMO_MASK_CROSS, 9 + 4);
    Take(p);
    EXPECT_GE(drawn.size(), 13u);
}

// PlaceInView: the view offset (x, y + e, z + f) turned by (-pitch, yaw, 0),
// the player's position added, y + e - 1600.
TEST_F(TakeTest, PlaceInView) {
    Core_StackFrame frame(cpu, 64);
    const uint32_t out = frame.Base(), angles = out + 16, vec = out + 24, rot = out + 32;
    struct Case {
        int32_t x, y, z, pitch, yaw, e, f;
    };
    for (const Case& c : {Case{0, 500, 1500, 0, 0, 0, 0}, Case{-500, 500, 0, 256, 1024, 0, 0},
                          Case{0, 500, 1500, 3840, 2500, -100, 400}}) {
        V(PlaceInView, {uint32_t(c.x), uint32_t(c.y), uint32_t(c.z), uint32_t(c.pitch), uint32_t(c.yaw),
                        uint32_t(c.e), uint32_t(c.f), out});
        W16(angles, uint16_t(-c.pitch));
        W16(angles + 2, uint16_t(c.yaw));
        W16(angles + 4, 0);
        W16(vec, uint16_t(c.x));
        W16(vec + 2, uint16_t(c.y + c.e));
        W16(vec + 4, uint16_t(c.z + c.f));
        V(RotateVectorByAngles, {angles, vec, rot});
        EXPECT_EQ(int32_t(R32(out)), int32_t(R32(rot)) + Centre(60));
        EXPECT_EQ(int32_t(R32(out + 4)), int32_t(R32(rot + 4)) + FLOOR + c.e - 1600);
        EXPECT_EQ(int32_t(R32(out + 8)), int32_t(R32(rot + 8)) + Centre(60));
    }
    // With no turn the offset is added as it is, whatever an earlier
    // routine left below the stack pointer (no roll is taken from there).
    for (uint32_t k = 4; k <= 256; k += 4) W32(out - k, 0x01230123u);
    V(PlaceInView, {100, 500, 1500, 0, 0, 0, 0, out});
    EXPECT_EQ(int32_t(R32(out)), Centre(60) + 100);
    EXPECT_EQ(int32_t(R32(out + 4)), FLOOR + 500 - 1600);
    EXPECT_EQ(int32_t(R32(out + 8)), Centre(60) + 1500);
}

// LerpObjectPose: the position blended by t; rotation x and z along the
// short way round, the heading left alone; a missing start leaves its part.
TEST_F(TakeTest, LerpObjectPose) {
    Core_StackFrame frame(cpu, 64);
    const uint32_t a = frame.Base(), b = a + 12, ra = a + 24, rb = a + 32;
    const uint32_t o = Item(74);
    const int32_t from[3] = {1000, -2000, 300000}, to[3] = {-1000, 2000, 300100};
    for (uint32_t k = 0; k < 3; ++k) {
        W32(a + 4 * k, uint32_t(from[k]));
        W32(b + 4 * k, uint32_t(to[k]));
    }
    const int16_t fromRot[3] = {4000, 5, 100}, toRot[3] = {100, 9, 4000};
    for (uint32_t k = 0; k < 3; ++k) {
        W16(ra + 2 * k, uint16_t(fromRot[k]));
        W16(rb + 2 * k, uint16_t(toRot[k]));
    }
    V(LerpObjectPose, {o, a, b, ra, rb, 1024});
    EXPECT_EQ(int32_t(R32(o + OBJECT_X)), 1000 - 500);
    EXPECT_EQ(int32_t(R32(o + OBJECT_Y)), -2000 + 1000);
    EXPECT_EQ(int32_t(R32(o + OBJECT_Z)), 300025);
    EXPECT_EQ(R16(o + OBJECT_ROT_X), (4000 + (196 * 1024 >> 12)) & 0xFFF) << "196 the short way over 0";
    EXPECT_EQ(R16(o + OBJECT_ROT_Z), (100 + (-196 * 1024 >> 12)) & 0xFFF);
    EXPECT_EQ(R16(o + OBJECT_HEADING), 1234);
    V(LerpObjectPose, {o, a, b, ra, rb, 4096});
    EXPECT_EQ(int32_t(R32(o + OBJECT_Z)), 300100);
    EXPECT_EQ(R16(o + OBJECT_ROT_X), 100);
    EXPECT_EQ(R16(o + OBJECT_ROT_Z), 4000);
    V(LerpObjectPose, {o, 0, b, 0, rb, 0});
    EXPECT_EQ(int32_t(R32(o + OBJECT_Z)), 300100);
    EXPECT_EQ(R16(o + OBJECT_ROT_X), 100);
    // Half a turn apart the short way is +2048, -2047 one less: a quarter
    // of the way is +512 and -511.
    const struct {
        int16_t from, to, quarter;
    } turns[] = {{0, 2048, 512}, {100, 2148, 612}, {0, 2049, (-2047 * 1024 >> 12) & 0xFFF}};
    for (const auto& c : turns) {
        W16(ra, uint16_t(c.from));
        W16(rb, uint16_t(c.to));
        W16(ra + 4, uint16_t(c.from));
        W16(rb + 4, uint16_t(c.to));
        V(LerpObjectPose, {o, a, b, ra, rb, 1024});
        EXPECT_EQ(R16(o + OBJECT_ROT_X), c.quarter) << c.from << " to " << c.to;
        EXPECT_EQ(R16(o + OBJECT_ROT_Z), c.quarter) << c.from << " to " << c.to;
    }
}

// CreateLinkedObject: the first free slot of 380-395 with the type and
// parameter 0 at 0, its number in the pool in the source's +57; a full
// pool creates nothing, answers 0 and leaves the source alone.
TEST_F(TakeTest, LinkedObjectsAndAFullPool) {
    const uint32_t source = Item(74);
    W8(source + OBJECT_PARAM1, 0xEE);
    W16(WorldObjectAddr(380) + OBJECT_TYPE_ID, 5);
    W16(WorldObjectAddr(382) + OBJECT_TYPE_ID, 5);
    EXPECT_EQ(V(CreateLinkedObject, {source, 88}), WorldObjectAddr(381));
    EXPECT_EQ(R8(source + OBJECT_PARAM1), 1);
    EXPECT_EQ(R16(WorldObjectAddr(381) + OBJECT_TYPE_ID), 88);
    EXPECT_EQ(R8(WorldObjectAddr(381) + OBJECT_PARAM0), 0);
    for (uint32_t i = 380; i < 396; ++i) W16(WorldObjectAddr(i) + OBJECT_TYPE_ID, 5);
    W8(source + OBJECT_PARAM1, 0xEE);
    const std::vector<uint8_t> before = ReadBytes(WORLD_OBJECTS, WORLD_OBJECT_SIZE * WORLD_OBJECT_COUNT);
    EXPECT_EQ(V(CreateLinkedObject, {source, 88}), 0u);
    EXPECT_EQ(ReadBytes(WORLD_OBJECTS, WORLD_OBJECT_SIZE * WORLD_OBJECT_COUNT), before);
}

namespace {

// The sound wrappers on the sound system with a bank open: every effect id
// a tone of it at note 60.
struct WrapperSoundTest : SoundFixture {
    void SetUp() override {
        SoundFixture::SetUp();
        ASSERT_EQ(OpenBank(ToneBank(1), 0x80100000), 0);
        SetEntry(0, 0);
        for (uint32_t id = 0; id < 255; ++id) SetEffect(id, 0, 0, 0, 60, 5);
    }
};

}  // namespace

// PlaySoundEffectFull and PlayFixedSoundEffect key their effect (the given
// one, or 64) at volume 100 on both sides and the effect's own note.
TEST_F(WrapperSoundTest, TheWrappersKeyAtOneHundredOnTheEffectsNote) {
    for (const auto& [fn, arg, id] : {std::tuple{&PlaySoundEffectFull, 7u, 7}, std::tuple{&PlayFixedSoundEffect, 0u, 64}}) {
        SCOPED_TRACE(id);
        for (uint32_t s = 0; s < SOUND_EFFECT_SLOTS; ++s) {
            W16(SoundEffectSlotAddr(s) + SEV_VOICE, 0xFFFF);
            W16(SoundEffectSlotAddr(s) + SEV_EFFECT, 0xFFFF);
        }
        W8(KEY_ON_PARAMS_ADDR + KP_VOLUME, 0xEE);
        W8(KEY_ON_PARAMS_ADDR + KP_NOTE, 0xEE);
        Run(fn, {arg});
        bool keyed = false;
        for (uint32_t s = 0; s < SOUND_EFFECT_SLOTS; ++s) keyed |= SlotEffect(s) == id && SlotVoice(s) >= 0;
        EXPECT_TRUE(keyed);
        EXPECT_EQ(R8(KEY_ON_PARAMS_ADDR + KP_VOLUME), 100);
        EXPECT_EQ(R8(KEY_ON_PARAMS_ADDR + KP_PAN), 64);
        EXPECT_EQ(R8(KEY_ON_PARAMS_ADDR + KP_NOTE), 60);
    }
}
