// The entity, camera-centred and weapon drawers: the packets each draw byte
// gives, the ordering-table index with the raise of models at or above the
// eye, the light of the entity's cell blended toward a second record, the
// camera-centred model's turned-around light, the weapon at its swing frame,
// and the cases where nothing or the unanimated model is drawn. Expected
// words come from the projection and lighting rules worked by hand.
#include "game/render/entity_draw.h"

#include <cmath>

#include "core/arith.h"
#include "core/call.h"
#include "game/core/map_grid.h"
#include "game/player/player_record.h"
#include "game/render/anim_cache.h"
#include "game/render/graphics.h"
#include "game/render/map_lighting.h"
#include "game/render/model_draw.h"
#include "game/render/model_packs.h"
#include "game/render/scroll_textures.h"
#include "game/render/vertex_cache.h"
#include "platform/geometry/gte.h"
#include "tests/game/render/model_pack_support.h"
#include "tests/game/render/world_render_fixture.h"
#include "tools/lib/math_tables.h"

namespace {

using namespace model_support;
using tools::TmdVector;

constexpr uint32_t OT = FRAME_ORDERING_TABLES;
constexpr uint32_t PACKETS = PACKET_AREA_START;
constexpr int32_t CAM_X = 10000, CAM_Y = -2000, CAM_Z = 10000;
constexpr int32_t DEPTH = 4000;  // the entity's distance ahead of the camera
constexpr uint32_t POSITION = 0x80150000, ANGLES = 0x80150010, OWNER = 0x80150020;
constexpr uint32_t SLOT = 300;
// Light records: the entity cell's upper layer names 3, its lower 4; 7 is
// the second record; 5 the camera-centred model's.
constexpr uint32_t UPPER_LIGHT = 3, LOWER_LIGHT = 4, SECOND_LIGHT = 7, CENTRED_LIGHT = 5;

uint32_t Xy(int x, int y) { return (uint32_t(uint16_t(y)) << 16) | uint16_t(x); }
uint32_t Colour(int r, int g, int b, uint32_t code) { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | code << 24; }

std::vector<TmdVector> Square(int16_t half, int16_t z = 0) {
    return {{int16_t(-half), int16_t(-half), z}, {half, int16_t(-half), z}, {int16_t(-half), half, z}, {half, half, z}};
}

// A gouraud textured quad (the camera-centred drawer draws only those).
tools::TmdObject GouraudQuad(const std::vector<TmdVector>& vertices) {
    tools::TmdObject o = QuadObject(vertices);
    o.polygons[0].header = 0x3C00080C;
    return o;
}

struct EntityDrawTest : WorldRenderFixture {
    void SetUp() override {
        WorldRenderFixture::SetUp();
        FrameTablesOnly();
        tools::WriteMathTables(ram);
        InitGameHeap(*this);
        W32(BASE_COLOUR, 0x00808080);
        // The camera: identity view at (CAM_X, CAM_Y, CAM_Z).
        for (uint32_t m : {VIEW_MATRIX, PITCH_MATRIX}) {
            Ram_Fill(ram, m, 0, 32);
            W16(m, 4096);
            W16(m + 8, 4096);
            W16(m + 16, 4096);
        }
        W32(VIEW_POSITION, U32(CAM_X));
        W32(VIEW_POSITION + 4, U32(CAM_Y));
        W32(VIEW_POSITION + 8, U32(CAM_Z));
        W32(CAMERA_CELL_X, U32(CAM_X >> 11));
        W32(CAMERA_CELL_Z, U32(CAM_Z >> 11));
        auto& g = cpu.r;
        g[GTE_DATA + GTE_H] = 200;
        g[GTE_DATA + GTE_OFX] = 160u << 16;
        g[GTE_DATA + GTE_OFY] = 120u << 16;
        // The entity's cell (x >> 11, z >> 11) = (4, 6).
        W8(MapCellAddr(4, 6) + MAP_LOWER_LAYER + LAYER_LIGHT, LOWER_LIGHT);
        W8(MapCellAddr(4, 6) + MAP_UPPER_LAYER + LAYER_LIGHT, UPPER_LIGHT);
        // Record 3: no light, colour column 0 (2048, 1024, 512). Record 4:
        // the light along the view's -z, colour (4096, 2048, 1024). Record
        // 7 lights like 4, with fog 1000 and back colour (40, 50, 60).
        Light(UPPER_LIGHT, 0, {2048, 1024, 512}, {0, 0, 0}, 32000);
        Light(LOWER_LIGHT, -4096, {4096, 2048, 1024}, {0, 0, 0}, 32000);
        Light(SECOND_LIGHT, -4096, {4096, 2048, 1024}, {0, 0, 0}, 32000);
        Light(CENTRED_LIGHT, 4096, {4096, 2048, 1024}, {0, 0, 0}, 32000);
        PlacePack(*this, SLOT, PACK_AREA, tools::BuildStaticPack({QuadObject(Square(100)), QuadObject(Square(40))}));
        Place(0, -500);
        for (uint32_t k = 0; k < 6; ++k) W16(ANGLES + 2 * k, 0);
    }
    // A light record whose light matrix row 0 is (0, 0, lz) and whose colour
    // matrix's first column is `colour`.
    void Light(uint32_t index, int16_t lz, std::array<int16_t, 3> colour, std::array<uint8_t, 3> back, int16_t fog) {
        const uint32_t r = LightRecordAddress(index);
        Ram_Fill(ram, r, 0, LIGHT_RECORD_SIZE);
        W16(r + LR_LIGHT_MATRIX + 4, uint16_t(lz));
        for (uint32_t i = 0; i < 3; ++i) W16(r + LR_COLOUR_MATRIX + 6 * i, uint16_t(colour[i]));
        for (uint32_t i = 0; i < 3; ++i) W8(r + LR_BACK_COLOUR + i, back[i]);
        W16(r + LR_FOG, uint16_t(fog));
    }
    // The entity at (dx, dy, DEPTH) from the camera.
    void Place(int32_t dx, int32_t dy) {
        W32(POSITION, U32(CAM_X + dx));
        W32(POSITION + 4, U32(CAM_Y + dy));
        W32(POSITION + 8, U32(CAM_Z + DEPTH));
    }
    struct Draw {
        uint32_t layer = 2, slot = SLOT, scale = 0, view = VIEW_MATRIX, model = 128, frame = 0;
        uint32_t second = 255, factor = 4096, drawByte = 255;
        int32_t offset = 10;
    };
    void Entity(const Draw& d) {
        Args(d.layer, d.slot, POSITION, ANGLES);
        const uint32_t stack[] = {d.scale, OWNER, d.view, d.model, d.frame, d.second, d.factor, d.drawByte, U32(d.offset)};
        for (int i = 0; i < 9; ++i) StackArg(i, stack[i]);
        Call(DrawEntityModel);
    }
    uint32_t Current() const { return R32(PACKET_BUFFERS + PB_CURRENT); }
    uint32_t Entry(uint32_t index) const { return R32(OT + 4 * index) & 0xFFFFFF; }
};

// The screen point of a view-space position by the projection rule, in
// double precision; the coprocessor's divide may put it one pixel off.
struct Screen {
    double x, y;
    Screen(double vx, double vy, double vz) : x(160 + 200 * vx / vz), y(120 + 200 * vy / vz) {}
};
#define EXPECT_SCREEN(word, s, what)                               \
    do {                                                           \
        const uint32_t w_ = (word);                                \
        EXPECT_NEAR(int16_t(w_ & 0xFFFF), (s).x, 1.0) << what;     \
        EXPECT_NEAR(int16_t(w_ >> 16), (s).y, 1.0) << what;        \
    } while (0)

TEST_F(EntityDrawTest, EachDrawByteHasItsDrawerAndTheModelsAtOrAboveTheEyeAreRaised) {
    // Quad corners 100 units from the centre, 4000 ahead, 500 above the eye
    // (relative y -500): depth 1000 at every corner.
    const Screen p[4] = {Screen(-100, -600, DEPTH), Screen(100, -600, DEPTH), Screen(-100, -400, DEPTH),
                         Screen(100, -400, DEPTH)};
    EXPECT_EQ(p[0].x, 155);
    EXPECT_EQ(p[0].y, 90);
    struct Case {
        uint32_t drawByte;
        int32_t dy;
        uint32_t code, size, index;
    } cases[] = {
        {255, -500, 0x2C, 40, 1000 + 10 + 240},  // lit, raised
        {255, 500, 0x2C, 40, 1000 + 10},         // lit, below the eye
        {255, 0, 0x2C, 40, 1000 + 10 + 240},     // at the eye counts as above
        {128, -500, 0x2C, 40, 1000 + 10},        // lit, never raised
        {1, -500, 0x2E, 40, 1000 + 10 + 240},    // faded, blend mode 1
        {254, -500, 0x3C, 52, 1000 + 10 + 240},  // depth-cued: gouraud
    };
    for (const Case& c : cases) {
        FrameTablesOnly();
        Place(0, c.dy);
        Draw d;
        d.drawByte = c.drawByte;
        Entity(d);
        ASSERT_EQ(Current(), PACKETS + c.size) << c.drawByte;
        EXPECT_EQ(R8(PACKETS + 7), c.code) << c.drawByte;
        EXPECT_EQ(Entry(c.index), PACKETS & 0xFFFFFF) << c.drawByte << " at " << c.dy;
        if (c.dy == -500) {
            const uint32_t xyAt[4] = {8, 16, 24, 32}, gxyAt[4] = {8, 20, 32, 44};
            for (int i = 0; i < 4; ++i)
                EXPECT_SCREEN(R32(PACKETS + (c.size == 52 ? gxyAt : xyAt)[i]), p[i], c.drawByte << " corner " << i);
        }
        if (c.drawByte == 1) {
            EXPECT_EQ((R32(PACKETS + 20) >> 21) & 3, 1u) << "blend bits of the page";
        }
    }
}

TEST_F(EntityDrawTest, TheCellsLightBlendsTowardTheSecondRecord) {
    // The upper layer's record lights nothing; the lower layer's and the
    // second record light the quad's normal fully, its colour column giving
    // 128, 64, 32 of the base colour.
    struct Case {
        uint32_t layer, second, factor;
        int r, g, b;
    } cases[] = {
        {2, 255, 4096, 0, 0, 0},      // the cell's upper record alone
        {1, 255, 4096, 128, 64, 32},  // the lower
        {2, SECOND_LIGHT, 4096, 128, 64, 32},
        {2, SECOND_LIGHT, 2048, 96, 48, 24},  // colour halfway, light matrix the second's
        {2, SECOND_LIGHT, 0, 64, 32, 16},     // colour the base's, light the second's
        {2, 200, 4096, 0, 0, 0},              // a record past the table is none
    };
    for (const Case& c : cases) {
        FrameTablesOnly();
        Draw d;
        d.layer = c.layer;
        d.second = c.second;
        d.factor = c.factor;
        Entity(d);
        ASSERT_EQ(Current(), PACKETS + 40);
        EXPECT_EQ(R32(PACKETS + 4), Colour(c.r, c.g, c.b, 0x2C)) << c.layer << " " << c.second << " " << c.factor;
    }

    // Parts the second record marks as not given are the base's: its light
    // matrix (-1) leaves the quad unlit by record 3; its colour matrix (-1)
    // keeps record 3's colours under record 7's light.
    W16(LightRecordAddress(SECOND_LIGHT) + LR_LIGHT_MATRIX, 0xFFFF);
    FrameTablesOnly();
    Draw d;
    d.second = SECOND_LIGHT;
    Entity(d);
    EXPECT_EQ(R32(PACKETS + 4), Colour(0, 0, 0, 0x2C));
    Light(SECOND_LIGHT, -4096, {4096, 2048, 1024}, {0, 0, 0}, 32000);
    W16(LightRecordAddress(SECOND_LIGHT) + LR_COLOUR_MATRIX, 0xFFFF);
    FrameTablesOnly();
    Entity(d);
    EXPECT_EQ(R32(PACKETS + 4), Colour(64, 32, 16, 0x2C));

    // Fog and back colour: the second's where it gives them, blended.
    Light(SECOND_LIGHT, -4096, {4096, 2048, 1024}, {40, 80, 120}, 1000);
    Light(UPPER_LIGHT, 0, {2048, 1024, 512}, {0, 0, 200}, 9000);
    d.factor = 1024;
    Entity(d);
    EXPECT_EQ(R32(FOG_DISTANCE), uint32_t(9000 + ((1000 - 9000) * 1024 >> 12)));
    EXPECT_EQ(cpu.r[GTE_DATA + GTE_RBK], uint32_t(10 << 4));
    EXPECT_EQ(cpu.r[GTE_DATA + GTE_GBK], uint32_t(20 << 4));
    EXPECT_EQ(cpu.r[GTE_DATA + GTE_BBK], uint32_t((200 + ((120 - 200) * 1024 >> 12)) << 4));
    W8(LightRecordAddress(SECOND_LIGHT) + LR_BACK_COLOUR, 255);
    W16(LightRecordAddress(SECOND_LIGHT) + LR_FOG, 0xFFFF);
    Entity(d);
    EXPECT_EQ(R32(FOG_DISTANCE), 9000u);
    EXPECT_EQ(cpu.r[GTE_DATA + GTE_BBK], uint32_t(200 << 4));
}

TEST_F(EntityDrawTest, WithoutAViewMatrixTheModelSitsInViewSpaceAtItsDepthOffset) {
    // Effects of placement mode 12: the position is the view-space
    // translation, every vertex at the depth offset, lit by the camera
    // cell's record on the player's layer (cell (4, 4) + 5: record 4).
    W8(MapCellAddr(4, 4) + MAP_UPPER_LAYER + LAYER_LIGHT, LOWER_LIGHT);
    W16(PLAYER_RECORD + PLAYER_LAYER_OFFSET, MAP_UPPER_LAYER);
    W32(POSITION, 50);
    W32(POSITION + 4, U32(-60));
    W32(POSITION + 8, 0);
    Draw d;
    d.view = 0;
    d.offset = 20;
    Entity(d);
    ASSERT_EQ(Current(), PACKETS + 40);
    EXPECT_EQ(R32(PACKETS + 8), Xy(50 - 100, -60 - 100));
    EXPECT_EQ(R32(PACKETS + 32), Xy(150, 40));
    EXPECT_EQ(R32(PACKETS + 4), Colour(128, 64, 32, 0x2C));
    EXPECT_EQ(Entry(40), PACKETS & 0xFFFFFF) << "depth 20 plus offset 20, no raise";
}

TEST_F(EntityDrawTest, StaticObjectsByNumberAndNothingForAnEmptySlotOrAMissingObject) {
    // Model numbers from 128 name the pack's objects (a decoration's
    // phases): object 1 is the smaller square.
    Draw d;
    d.model = 129;
    Entity(d);
    ASSERT_EQ(Current(), PACKETS + 40);
    EXPECT_SCREEN(R32(PACKETS + 8), Screen(-40, -540, DEPTH), "");
    // No object 2, no pack in slot 301, no slot past the table: nothing.
    for (auto [model, slot] : {std::pair{130u, SLOT}, {128u, 301u}, {128u, 600u}}) {
        W32(ModelPackEntry(301), 0);
        d.model = model;
        d.slot = slot;
        Entity(d);
        EXPECT_EQ(Current(), PACKETS + 40) << model << " " << slot;
    }
}

TEST_F(EntityDrawTest, AnAnimatedModelIsDrawnAtItsFrameOrUnanimatedWhenTheHeapHasNoRoom) {
    tools::ModelPack p;
    p.objects = {QuadObject(Square(100))};
    p.animated = true;
    p.streams = {tools::FullStream(Square(100)), tools::FullStream(Square(300))};
    tools::KeyFrame k;
    k.duration = 4;
    k.target = 1;
    k.build = {0};
    p.animations = {tools::Animation{{k}}};
    PlacePack(*this, 301, PACK_AREA + PACK_STRIDE, tools::BuildModelPack(p));
    Draw d;
    d.slot = 301;
    d.model = 0;
    d.frame = 2;  // halfway: a square of 200
    Entity(d);
    ASSERT_EQ(Current(), PACKETS + 40);
    EXPECT_SCREEN(R32(PACKETS + 8), Screen(-200, -700, DEPTH), "");
    EXPECT_NE(R32(OWNER), 0u);

    // The same with a game heap too small for the model: the cache is given
    // back once and the static model drawn.
    Call(AnimCacheFreeAll);
    InitGameHeap(*this, 16);
    FrameTablesOnly();
    Entity(d);
    ASSERT_EQ(Current(), PACKETS + 40);
    EXPECT_SCREEN(R32(PACKETS + 8), Screen(-100, -600, DEPTH), "");
    EXPECT_EQ(R32(OWNER), 0u);
}

TEST_F(EntityDrawTest, CameraCentredModelsTakeOneRecordWithItsLightTurnedAroundByBitSeven) {
    PlacePack(*this, 302, PACK_AREA + PACK_STRIDE, tools::BuildStaticPack({GouraudQuad(Square(100, 2000))}));
    struct Case {
        uint32_t light;
        int r, g, b;
    } cases[] = {{0x80 | CENTRED_LIGHT, 128, 64, 32}, {CENTRED_LIGHT, 0, 0, 0}};
    for (const Case& c : cases) {
        FrameTablesOnly();
        Args(302, ANGLES, OWNER, 128);
        const uint32_t stack[] = {0, 0, c.light, 8191 - 10};
        for (int i = 0; i < 4; ++i) StackArg(i, stack[i]);
        Call(DrawEnemyModel);
        ASSERT_EQ(Current(), PACKETS + 52) << c.light;
        EXPECT_EQ(R8(PACKETS + 7), 0x3Cu);
        EXPECT_EQ(R32(PACKETS + 4) & 0xFFFFFF, Colour(c.r, c.g, c.b, 0)) << std::hex << c.light;
        // Centred on the camera: the model's own coordinates are view space.
        EXPECT_SCREEN(R32(PACKETS + 8), Screen(-100, -100, 2000), "");
        EXPECT_EQ(Entry(8181), PACKETS & 0xFFFFFF);
    }
    // A light record past the table draws nothing.
    FrameTablesOnly();
    Args(302, ANGLES, OWNER, 128);
    const uint32_t stack[] = {0, 0, 0x7F, 8000};
    for (int i = 0; i < 4; ++i) StackArg(i, stack[i]);
    Call(DrawEnemyModel);
    EXPECT_EQ(Current(), PACKETS);
}

// The camera-centred model's translation is zero, whatever the stack the
// routine builds its matrix on held before.
TEST_F(EntityDrawTest, ACameraCentredModelSitsAtTheCameraWhateverTheStackHeld) {
    PlacePack(*this, 302, PACK_AREA + PACK_STRIDE, tools::BuildStaticPack({GouraudQuad(Square(100, 2000))}));
    FrameTablesOnly();
    Args(302, ANGLES, OWNER, 128);
    const uint32_t stack[] = {0, 0, CENTRED_LIGHT, 8000};
    for (int i = 0; i < 4; ++i) StackArg(i, stack[i]);
    Ram_Fill(ram, cpu[SP] - 1024, 0x5A, 1024);
    Call(DrawEnemyModel);
    ASSERT_EQ(Current(), PACKETS + 52);
    EXPECT_SCREEN(R32(PACKETS + 8), Screen(-100, -100, 2000), "");
}

TEST_F(EntityDrawTest, TheWeaponIsDrawnAtItsSwingFrameAndNotWithoutASwing) {
    // The weapons' pack: one animation, square of 100 growing to 300 over
    // eight frames; the weapon record puts it 1500 ahead in view space.
    tools::ModelPack p;
    p.objects = {QuadObject(Square(100))};
    p.animated = true;
    p.streams = {tools::FullStream(Square(100)), tools::FullStream(Square(300))};
    tools::KeyFrame k;
    k.duration = 8;
    k.target = 1;
    k.build = {0};
    p.animations = {tools::Animation{{k}}};
    PlacePack(*this, WEAPON_PACK_SLOT, PACK_AREA + PACK_STRIDE, tools::BuildModelPack(p));
    const uint32_t weapon = 0x801CB8AC;
    W16(weapon + WEAPON_VIEW_OFFSET, 0);
    W16(weapon + WEAPON_VIEW_OFFSET + 2, 100);
    W16(weapon + WEAPON_VIEW_OFFSET + 4, 1500);
    for (uint32_t i = 0; i < 3; ++i) W16(weapon + WEAPON_VIEW_ANGLES + 2 * i, 0);
    W32(PLAYER_RECORD + PLAYER_WEAPON_RECORD_PTR, weapon);
    // The player on cell (4, 6), lower layer: record 4 lights the blade.
    W32(PLAYER_RECORD + PLAYER_X, U32(CAM_X));
    W32(PLAYER_RECORD + PLAYER_Z, U32(CAM_Z + DEPTH));
    W16(PLAYER_RECORD + PLAYER_LAYER_OFFSET, 0);
    W8(PLAYER_RECORD + PLAYER_SWING_KIND, 0);

    W16(PLAYER_RECORD + PLAYER_SWING_FRAME, 0xFFFF);
    Call(DrawWeaponModel);
    EXPECT_EQ(Current(), PACKETS);

    W16(PLAYER_RECORD + PLAYER_SWING_FRAME, 4);
    Call(DrawWeaponModel);
    ASSERT_EQ(Current(), PACKETS + 40);
    EXPECT_SCREEN(R32(PACKETS + 8), Screen(-200, -100, 1500), "");
    EXPECT_EQ(R32(PACKETS + 4), Colour(128, 64, 32, 0x2C));
    EXPECT_EQ(Entry(1500 / 4 + WEAPON_OT_OFFSET), PACKETS & 0xFFFFFF);
    EXPECT_NE(R32(PLAYER_RECORD + PLAYER_WEAPON_ANIM_OWNER), 0u);

    // No cache slot free: no weapon this frame.
    FrameTablesOnly();
    for (uint32_t i = 0; i < ANIM_CACHE_SLOT_COUNT; ++i) W16(AnimCacheSlotAddr(i) + ACS_STATE, ANIM_SLOT_USED);
    W32(PLAYER_RECORD + PLAYER_WEAPON_ANIM_OWNER, 0);
    Call(DrawWeaponModel);
    EXPECT_EQ(Current(), PACKETS);
}

}  // namespace
