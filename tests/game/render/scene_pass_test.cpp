// The scene pass's world part without a picture: the visible-tile lookups,
// which entities are drawn (seen through the hit-centre and drawn-bit
// traces they leave), the packs and banks their demand keeps or lets go,
// record bytes past their tables, ambient emitters, effects' draw control
// and the decorations' phases. The drawn pictures are the game-frame
// tests'.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "console/sound/voice_flush.h"
#include "core/call.h"
#include "core/function_map.h"
#include "game/core/disc_queue.h"
#include "game/core/game_heap.h"
#include "game/core/sound_effects.h"
#include "game/core/sound_system.h"
#include "game/objects/effect.h"
#include "game/objects/enemy.h"
#include "game/objects/world_object.h"
#include "game/player/player_record.h"
#include "game/render/graphics.h"
#include "game/render/model_draw.h"
#include "game/render/model_packs.h"
#include "game/render/scene_pass.h"
#include "game/render/vertex_cache.h"
#include "game/render/visible_tiles.h"
#include "platform/geometry/gte.h"
#include "tests/game/render/model_pack_support.h"
#include "tests/support/guest_fixture.h"
#include "tools/lib/math_tables.h"

namespace {

constexpr int32_t CELL = 2048;


struct ScenePassTest : GuestFixture {
    static constexpr uint32_t BLOCKS = 0x80120000;  // fake heap blocks of the packs
    static constexpr uint32_t HEADERS = 0x8012F000;

    void SetUp() override {
        GuestFixture::SetUp();
        Core_InitFunctionMap();
        Call(ClearRendererTables);
        W32(CURRENT_PACKET_BUFFER, PACKET_BUFFERS);
        W32(CURRENT_ORDERING_TABLE, FRAME_ORDERING_TABLES);
        W32(PACKET_BUFFERS + PB_CURRENT, R32(PACKET_BUFFERS + PB_START));
        // No enemies, objects, effects or decorations.
        for (uint32_t i = 0; i < ENEMY_SLOT_COUNT; ++i) W8(EnemySlotAddr(i) + ENEMY_ACTIVITY, 0);
        for (uint32_t i = 0; i < WORLD_OBJECT_COUNT; ++i) W16(WorldObjectAddr(i) + OBJECT_TYPE_ID, OBJECT_TYPE_NONE);
        for (uint32_t i = 0; i < EFFECT_SLOT_COUNT; ++i) W8(EffectSlotAddr(i) + EFFECT_KIND, EFFECT_FREE);
        for (uint32_t i = 0; i < MAP_DECORATION_COUNT; ++i) W16(MapDecorationAddr(i) + MD_SLOT, MAP_DECORATION_EMPTY);
        for (uint32_t i = 0; i < ENEMY_TYPE_COUNT; ++i) {
            W8(EnemyTypeAddr(i) + ENEMY_TYPE_SOUND_BANK_A, 255);
            W8(EnemyTypeAddr(i) + ENEMY_TYPE_SOUND_BANK_B, 255);
        }
        for (uint32_t i = 0; i < OBJECT_TYPE_COUNT; ++i) W8(ObjectTypeAddr(i) + OBJECT_TYPE_BANK, 255);
        // The window over map cells (10..33, 20..43): grid (c, r) is map
        // cell (10 + c, 20 + r); every cell visible on the upper layer.
        W32(VT_COLUMN_OFFSET, uint32_t(-10));
        W32(VT_ROW_OFFSET, uint32_t(-20));
        for (uint32_t i = 0; i < VISIBLE_GRID_BYTES; ++i) W8(VISIBLE_TILE_GRID + i, VT_LAYER2);
    }
    void TearDown() override {
        Core_ClearFunctionMap();
        GuestFixture::TearDown();
    }
    // A pack in a slot: a heap block in the given state with an empty TMD
    // (the drawers find no object and draw nothing).
    uint32_t Pack(uint32_t slot, uint8_t state) {
        const uint32_t pack = BLOCKS + 0x40 * (slot - 100) + BLOCK_HEADER_SIZE;
        W8(pack - BLOCK_HEADER_SIZE + BLOCK_STATE, state);
        W16(pack - BLOCK_HEADER_SIZE + BLOCK_TAG, uint16_t(slot));
        W32(pack + PACK_LENGTH, 0x30);
        W32(pack + PACK_TMD, 12);
        W32(ModelPackEntry(slot), pack);
        return pack;
    }
    uint8_t State(uint32_t slot) const {
        const uint32_t pack = R32(ModelPackEntry(slot));
        return pack == 0 ? 0xEE : R8(pack - BLOCK_HEADER_SIZE + BLOCK_STATE);
    }
    // Table entry `entry` with a header slot in the given state.
    void Bank(uint32_t entry, int16_t state) {
        const uint32_t header = HEADERS + 8 * entry;
        W16(header + BHS_STATE, uint16_t(state));
        W32(SoundBankEntryAddr(entry) + SBE_SLOT, header);
    }
    int16_t BankState(uint32_t entry) const { return int16_t(R16(HEADERS + 8 * entry + BHS_STATE)); }
    uint32_t Enemy(uint32_t i, uint8_t model, int32_t cx, int32_t cz) {
        const uint32_t e = EnemySlotAddr(i);
        W8(e + ENEMY_ACTIVITY, ENEMY_ACTIVITY_ACTIVE);
        W8(e + ENEMY_MODEL, model);
        W8(e + ENEMY_TYPE, 0);
        W8(e + ENEMY_LAYER, VT_LAYER2);
        W32(e + ENEMY_FLAGS, 0);
        W32(e + ENEMY_X, uint32_t(cx * CELL + 1024));
        W32(e + ENEMY_Z, uint32_t(cz * CELL + 1024));
        return e;
    }
    uint32_t Object(uint32_t i, uint16_t type, int32_t cx, int32_t cz, uint8_t cls = 0) {
        const uint32_t o = WorldObjectAddr(i);
        W16(o + OBJECT_TYPE_ID, type);
        W8(o + OBJECT_CLASS, cls);
        W8(o + OBJECT_LAYER, VT_LAYER2);
        W8(o + OBJECT_FLAGS, 0);
        W32(o + OBJECT_X, uint32_t(cx * CELL + 1024));
        W32(o + OBJECT_Z, uint32_t(cz * CELL + 1024));
        return o;
    }
    // An ambient emitter of `effect` over cells 20-23, 30-31 (object 0, no
    // fade, a period of 10 ticks) with the player in the middle of its area,
    // sound on, the effect's bank in sound memory, voices that record nothing.
    uint32_t AmbientEmitterAroundThePlayer(uint32_t effect) {
        g_VoicePlatform = {[](const VoiceAttr&) {}, [](int, uint32_t) {}, [](int, int32_t) {},
                           [](int) -> uint16_t { return 0; }, []() -> uint32_t { return 0; }};
        W8(PLAYER_RECORD + PLAYER_OPTION_SOUND, 1);
        W16(SoundEffectDefAddr(effect) + SED_BANK, uint16_t(OBJECT_BANK_ENTRY + 12));
        // The bank in sound memory, its header slot held.
        Bank(OBJECT_BANK_ENTRY + 12, BANK_SLOT_WANTED);
        W16(SoundBankEntryAddr(OBJECT_BANK_ENTRY + 12) + SBE_VAB, 3);
        const uint32_t o = Object(0, 5, 20, 30, OBJECT_CLASS_AMBIENT);
        W8(o + AMBIENT_WIDTH, 4);
        W8(o + AMBIENT_DEPTH, 2);
        W8(o + AMBIENT_EFFECT, uint8_t(effect));
        W8(o + AMBIENT_FADE, 0);
        W16(o + AMBIENT_PERIOD, 10);
        W32(PLAYER_RECORD + PLAYER_X, uint32_t(20 * CELL + 1024 + 4096));
        W32(PLAYER_RECORD + PLAYER_Z, uint32_t(30 * CELL + 1024 + 2048));
        return o;
    }
    uint8_t Visible(int32_t x, int32_t z) { return ScenePass_PositionVisibility(ram, x, z); }
    // A pass with enemy i the only active one: the TMD it left current (0
    // when nothing was drawn).
    uint32_t DrawnAlone(uint32_t i) {
        std::vector<uint8_t> activity;
        for (uint32_t j = 0; j < ENEMY_SLOT_COUNT; ++j) {
            activity.push_back(R8(EnemySlotAddr(j) + ENEMY_ACTIVITY));
            if (j != i) W8(EnemySlotAddr(j) + ENEMY_ACTIVITY, 0);
        }
        W32(CURRENT_TMD, 0);
        Call(DrawWorldEntities);
        for (uint32_t j = 0; j < ENEMY_SLOT_COUNT; ++j) W8(EnemySlotAddr(j) + ENEMY_ACTIVITY, activity[j]);
        return R32(CURRENT_TMD);
    }
};

TEST_F(ScenePassTest, APositionsVisibilityIsItsCellsByteInsideTheWindowOnly) {
    W8(VISIBLE_TILE_GRID + 24 * 3 + 5, 0x83);
    const uint32_t p = 0x80110000;
    W32(p, uint32_t(15 * CELL + 5));
    W32(p + 8, uint32_t(23 * CELL + 2047));
    Core_Call(ram, cpu, IsPositionVisible, {p});
    EXPECT_EQ(Result(), 0x83u);
    struct Case {
        int32_t cx, cz;
        uint8_t v;
    } cases[] = {{10, 20, VT_LAYER2}, {33, 43, VT_LAYER2}, {9, 25, 0}, {34, 25, 0}, {12, 19, 0}, {12, 44, 0},
                 {-100000, 25, 0}};
    for (const Case& c : cases) EXPECT_EQ(Visible(c.cx * CELL, c.cz * CELL), c.v) << c.cx << ", " << c.cz;
}

// The square's bytes OR-ed; cells outside the window add nothing, whatever
// the radius (a radius of 255 walks only the window's 24 x 24).
TEST_F(ScenePassTest, AnAreasVisibilityIsTheOrOfItsSquareCutToTheWindow) {
    for (uint32_t i = 0; i < VISIBLE_GRID_BYTES; ++i) W8(VISIBLE_TILE_GRID + i, 0);
    W8(VISIBLE_TILE_GRID + 24 * 0 + 0, 0x01);
    W8(VISIBLE_TILE_GRID + 24 * 23 + 23, 0x40);
    W8(VISIBLE_TILE_GRID + 24 * 10 + 12, 0x02);
    EXPECT_EQ(ScenePass_AreaVisibility(ram, 22 * CELL, 30 * CELL, 0), 0x02u);
    EXPECT_EQ(ScenePass_AreaVisibility(ram, 22 * CELL, 30 * CELL, 1), 0x02u);
    EXPECT_EQ(ScenePass_AreaVisibility(ram, 21 * CELL, 29 * CELL, 1), 0x02u);
    EXPECT_EQ(ScenePass_AreaVisibility(ram, 20 * CELL, 29 * CELL, 1), 0x00u);
    EXPECT_EQ(ScenePass_AreaVisibility(ram, 22 * CELL, 30 * CELL, 12), 0x03u);
    EXPECT_EQ(ScenePass_AreaVisibility(ram, 22 * CELL, 30 * CELL, 13), 0x43u);
    // Centred 100 cells away, a radius of 255 still reaches into the window.
    EXPECT_EQ(ScenePass_AreaVisibility(ram, 120 * CELL, 30 * CELL, 255), 0x43u);
    EXPECT_EQ(ScenePass_AreaVisibility(ram, 300 * CELL, 30 * CELL, 255), 0x00u);
    EXPECT_EQ(ScenePass_AreaVisibility(ram, 22 * CELL, 30 * CELL, -1), 0x00u);
    const uint32_t p = 0x80110000;
    W32(p, uint32_t(10 * CELL));
    W32(p + 8, uint32_t(20 * CELL));
    Core_Call(ram, cpu, IsAreaVisible, {p, 0});
    EXPECT_EQ(Result(), 0x01u);
}

TEST_F(ScenePassTest, TheCameraIsInAnAreaWithinItsHalfExtentsOfTheCellsOwn) {
    W32(CAMERA_CELL_X, 40);
    W32(CAMERA_CELL_Z, 50);
    const uint32_t p = 0x80110000;
    struct Case {
        int32_t cx, cz;
        uint32_t hw, hd, in;
    } cases[] = {{40, 50, 0, 0, 1}, {38, 50, 2, 0, 1}, {37, 50, 2, 0, 0}, {40, 53, 0, 3, 1}, {40, 54, 9, 3, 0}};
    for (const Case& c : cases) {
        W32(p, uint32_t(c.cx * CELL + 2047));
        W32(p + 8, uint32_t(c.cz * CELL));
        Core_Call(ram, cpu, IsCameraInArea, {p, c.hw, c.hd});
        EXPECT_EQ(Result(), c.in) << c.cx << ", " << c.cz;
    }
}

// Wanted packs not in memory are asked for; in the cache they are wanted
// again; unwanted ones may go, unless they are loading.
TEST_F(ScenePassTest, PackDemandMovesPacksBetweenWantedAndCached) {
    Pack(130, BLOCK_CACHED);
    Pack(131, BLOCK_USED);
    Pack(132, BLOCK_LOADING);
    Pack(133, BLOCK_USED);
    Pack(134, BLOCK_LOADING);
    Pack(135, BLOCK_CACHED);
    const uint32_t wanted = 0x80110000;
    const uint8_t w[6] = {1, 1, 1, 0, 0, 0};
    for (uint32_t k = 0; k < 6; ++k) W8(wanted + k, w[k]);
    Core_Call(ram, cpu, EnsureModelPacks, {0, 2, 130, 6, wanted});
    const uint8_t expected[6] = {BLOCK_USED, BLOCK_USED, BLOCK_LOADING, BLOCK_CACHED, BLOCK_LOADING, BLOCK_CACHED};
    for (uint32_t k = 0; k < 6; ++k) EXPECT_EQ(State(130 + k), expected[k]) << 130 + k;
    // A range past the table's last slot stops there: the word after the
    // table (the current vertex array) is no pack whose state may change.
    const uint32_t notAPack = 0x80115000 + BLOCK_HEADER_SIZE;
    W32(CURRENT_VERTEX_ARRAY, notAPack);
    W8(notAPack - BLOCK_HEADER_SIZE + BLOCK_STATE, BLOCK_USED);
    for (uint32_t k = 0; k < 20; ++k) W8(wanted + k, 0);
    Core_Call(ram, cpu, EnsureModelPacks, {0, 0, 570, 20, wanted});
    EXPECT_EQ(R8(notAPack - BLOCK_HEADER_SIZE + BLOCK_STATE), BLOCK_USED);
}

TEST_F(ScenePassTest, BankDemandMovesHeaderSlotsBetweenWantedAndUnwanted) {
    Bank(10, BANK_SLOT_UNWANTED);
    Bank(11, BANK_SLOT_WANTED);
    Bank(12, BANK_SLOT_LOADING);
    Bank(13, BANK_SLOT_WANTED);
    Bank(14, BANK_SLOT_LOADING);
    const uint32_t wanted = 0x80110000;
    const uint8_t w[5] = {1, 1, 1, 0, 0};
    for (uint32_t k = 0; k < 5; ++k) W8(wanted + k, w[k]);
    Core_Call(ram, cpu, EnsureSoundBanks, {4, 40, 10, 5, wanted});
    const int16_t expected[5] = {BANK_SLOT_WANTED, BANK_SLOT_WANTED, BANK_SLOT_LOADING, BANK_SLOT_UNWANTED,
                                 BANK_SLOT_LOADING};
    for (uint32_t k = 0; k < 5; ++k) EXPECT_EQ(BankState(10 + k), expected[k]) << 10 + k;
}

// Enemies: only active, visible ones mark their model and banks; only
// those whose pack is in memory are drawn; a model byte past the 128
// enemy models names no pack and no demand, a bank byte past 64 no bank.
TEST_F(ScenePassTest, EnemiesAreDrawnAndWantedByActivityVisibilityAndTheirPack) {
    Pack(ENEMY_PACK_SLOTS + 1, BLOCK_CACHED);   // visible, loaded: drawn, wanted
    Pack(ENEMY_PACK_SLOTS + 2, BLOCK_LOADING);  // visible, loading: wanted, not drawn
    Pack(ENEMY_PACK_SLOTS + 3, BLOCK_USED);     // inactive: let go
    Pack(ENEMY_PACK_SLOTS + 4, BLOCK_USED);     // outside the window: let go
    Pack(OBJECT_PACK_SLOTS + 72, BLOCK_USED);   // what model 200 would have named
    const uint32_t e1 = Enemy(0, 1, 15, 25);
    Enemy(1, 2, 16, 25);
    W8(Enemy(2, 3, 17, 25) + ENEMY_ACTIVITY, 3);
    Enemy(3, 4, 50, 25);
    Enemy(4, 200, 18, 25);
    // The banks of type 5: 3 and 70 (past the enemies' 64).
    W8(e1 + ENEMY_TYPE, 5);
    W8(EnemyTypeAddr(5) + ENEMY_TYPE_SOUND_BANK_A, 3);
    W8(EnemyTypeAddr(5) + ENEMY_TYPE_SOUND_BANK_B, 70);
    Bank(ENEMY_BANK_ENTRY + 3, BANK_SLOT_UNWANTED);
    Bank(ENEMY_BANK_ENTRY + 4, BANK_SLOT_WANTED);
    // A type past the 40 types names no banks.
    W8(EnemySlotAddr(1) + ENEMY_TYPE, 45);
    Call(DrawWorldEntities);
    EXPECT_EQ(State(ENEMY_PACK_SLOTS + 1), BLOCK_USED);
    EXPECT_EQ(State(ENEMY_PACK_SLOTS + 2), BLOCK_LOADING);
    EXPECT_EQ(State(ENEMY_PACK_SLOTS + 3), BLOCK_CACHED);
    EXPECT_EQ(State(ENEMY_PACK_SLOTS + 4), BLOCK_CACHED);
    EXPECT_EQ(BankState(ENEMY_BANK_ENTRY + 3), BANK_SLOT_WANTED);
    EXPECT_EQ(BankState(ENEMY_BANK_ENTRY + 4), BANK_SLOT_UNWANTED);
    // Which are drawn, each on its own: drawing makes the pack's TMD the
    // current one. Only the active, visible enemy whose pack is in; model
    // 200 names no pack, though slot 328 holds one.
    EXPECT_EQ(DrawnAlone(0), R32(ModelPackEntry(ENEMY_PACK_SLOTS + 1)) + 12);
    for (uint32_t i = 1; i <= 4; ++i) EXPECT_EQ(DrawnAlone(i), 0u) << "enemy " << i;
    // The area test: an enemy two cells outside the window is seen through
    // its 3-cell square, by its plain layer byte.
    const uint32_t e5 = Enemy(5, 1, 8, 25);
    W32(e5 + ENEMY_FLAGS, ENEMY_FLAG_SECOND_VISIBILITY);
    EXPECT_NE(DrawnAlone(5), 0u);
    W32(e5 + ENEMY_FLAGS, 0);
    EXPECT_EQ(DrawnAlone(5), 0u);
    // The layer flag lets a footprint cell count.
    for (uint32_t i = 0; i < VISIBLE_GRID_BYTES; ++i) W8(VISIBLE_TILE_GRID + i, VT_FOOTPRINT);
    W32(e5 + ENEMY_X, uint32_t(15 * CELL));
    EXPECT_EQ(DrawnAlone(5), 0u);
    W32(e5 + ENEMY_FLAGS, ENEMY_FLAG_LAYER_BIT);
    EXPECT_NE(DrawnAlone(5), 0u);
}

// Objects: visible ones want their type's pack and bank and are marked as
// drawn when the pack is in; a type past the 320 types is left alone; the
// area test reaches as far as the type's radius.
TEST_F(ScenePassTest, ObjectsAreMarkedDrawnAndWantTheirTypesPackAndBank) {
    Pack(OBJECT_PACK_SLOTS + 1, BLOCK_CACHED);
    Pack(OBJECT_PACK_SLOTS + 2, BLOCK_USED);
    const uint32_t a = Object(0, 1, 15, 25);
    const uint32_t b = Object(1, 2, 60, 25);  // outside the window
    const uint32_t c = Object(2, 400, 15, 25);
    W8(a + OBJECT_FLAGS, OBJECT_FLAG_DRAWN);
    W8(b + OBJECT_FLAGS, OBJECT_FLAG_DRAWN);
    W8(c + OBJECT_FLAGS, OBJECT_FLAG_DRAWN);
    W8(ObjectTypeAddr(1) + OBJECT_TYPE_BANK, 7);
    Bank(OBJECT_BANK_ENTRY + 7, BANK_SLOT_UNWANTED);
    Call(DrawWorldEntities);
    EXPECT_EQ(R8(a + OBJECT_FLAGS) & OBJECT_FLAG_DRAWN, OBJECT_FLAG_DRAWN);
    EXPECT_EQ(R8(b + OBJECT_FLAGS) & OBJECT_FLAG_DRAWN, 0u);
    EXPECT_EQ(R8(c + OBJECT_FLAGS) & OBJECT_FLAG_DRAWN, 0u);
    EXPECT_EQ(State(OBJECT_PACK_SLOTS + 1), BLOCK_USED);
    EXPECT_EQ(State(OBJECT_PACK_SLOTS + 2), BLOCK_CACHED);
    EXPECT_EQ(BankState(OBJECT_BANK_ENTRY + 7), BANK_SLOT_WANTED);
    // Type 2's radius of 30 cells reaches the window from cell 60.
    W8(b + OBJECT_FLAGS, OBJECT_FLAG_AREA_TEST);
    W8(ObjectTypeAddr(2) + OBJECT_TYPE_VISIBLE_RADIUS, 30);
    Call(DrawWorldEntities);
    EXPECT_EQ(R8(b + OBJECT_FLAGS), OBJECT_FLAG_AREA_TEST | OBJECT_FLAG_DRAWN);
    EXPECT_EQ(State(OBJECT_PACK_SLOTS + 2), BLOCK_USED);
    // Camera-centred models: by the camera's cell and layer, not by the
    // object's own visibility.
    const uint32_t d = Object(3, 2, 60, 60, OBJECT_CLASS_CAMERA_CENTRED);
    W8(d + CENTRED_HALF_WIDTH, 2);
    W8(d + CENTRED_HALF_DEPTH, 2);
    W32(CAMERA_CELL_X, 61);
    W32(CAMERA_CELL_Z, 59);
    W8(VISIBILITY_WALK_STATE + VW_OWN_BIT, VT_LAYER2);
    Call(DrawWorldEntities);
    EXPECT_EQ(R8(d + OBJECT_FLAGS) & OBJECT_FLAG_DRAWN, OBJECT_FLAG_DRAWN);
    W8(VISIBILITY_WALK_STATE + VW_OWN_BIT, VT_LAYER1);
    Call(DrawWorldEntities);
    EXPECT_EQ(R8(d + OBJECT_FLAGS) & OBJECT_FLAG_DRAWN, 0u);
}

// A camera-centred model (class 240) is drawn while the camera's cell lies
// within its half extents of its own cell, both ends included.
TEST_F(ScenePassTest, ACameraCentredModelIsDrawnToTheEndsOfItsHalfExtents) {
    Pack(OBJECT_PACK_SLOTS + 2, BLOCK_USED);
    const uint32_t d = Object(3, 2, 60, 60, OBJECT_CLASS_CAMERA_CENTRED);
    W8(d + CENTRED_HALF_WIDTH, 2);
    W8(d + CENTRED_HALF_DEPTH, 3);
    W8(VISIBILITY_WALK_STATE + VW_OWN_BIT, VT_LAYER2);
    struct Case {
        int32_t cx, cz;
        bool drawn;
    };
    for (const Case& c : {Case{62, 60, true}, Case{58, 60, true}, Case{60, 63, true}, Case{60, 57, true},
                          Case{63, 60, false}, Case{57, 60, false}, Case{60, 64, false}, Case{60, 56, false}}) {
        W32(CAMERA_CELL_X, uint32_t(c.cx));
        W32(CAMERA_CELL_Z, uint32_t(c.cz));
        Call(DrawWorldEntities);
        EXPECT_EQ((R8(d + OBJECT_FLAGS) & OBJECT_FLAG_DRAWN) != 0, c.drawn) << c.cx << " " << c.cz;
    }
}

// An emitter plays only once its next play time has passed: with the time
// equal to the tick count it waits. The margin is the nearer edge's: near
// the far x edge it is measured from that edge (the area runs 2 x 4 x 1024
// from the object's x).
TEST_F(ScenePassTest, AnEmitterWaitsWhileItsTimeEqualsTheTicksAndMeasuresFromTheFarEdgeToo) {
    constexpr uint32_t EFFECT = 9;
    const uint32_t o = AmbientEmitterAroundThePlayer(EFFECT);
    W8(o + AMBIENT_VOLUME, 100);
    const int32_t ox = 20 * CELL + 1024, oz = 30 * CELL + 1024;  // the area's first cell
    auto played = [&] {
        bool p = false;
        for (uint32_t k = 0; k < SOUND_EFFECT_SLOTS; ++k) p = p || R16(SoundEffectSlotAddr(k) + SEV_EFFECT) == EFFECT;
        return p;
    };
    for (uint32_t k = 0; k < SOUND_EFFECT_SLOTS; ++k) {
        W16(SoundEffectSlotAddr(k) + SEV_VOICE, uint16_t(-1));
        W16(SoundEffectSlotAddr(k) + SEV_EFFECT, 0xFFFF);
    }
    W32(CD_TOTAL_TICKS, 2000);
    W32(o + AMBIENT_NEXT, 2000);
    Call(DrawWorldEntities);
    EXPECT_FALSE(played()) << "its time equals the ticks: not yet";
    EXPECT_EQ(R32(o + AMBIENT_NEXT), 2000u);
    W32(o + AMBIENT_NEXT, 1999);
    Call(DrawWorldEntities);
    EXPECT_TRUE(played());
    Voice_ResetPlatformOps();
    // 1024 in from the far x edge (x + 8192) with a fade of one cell
    // (2048): half the volume; 1024 in from the far z edge likewise.
    W8(o + AMBIENT_FADE, 1);
    W32(PLAYER_RECORD + PLAYER_X, uint32_t(ox + 8192 - 1024));
    EXPECT_EQ(ScenePass_AmbientVolume(ram, o), 50);
    W32(PLAYER_RECORD + PLAYER_X, uint32_t(ox + 4096));
    W32(PLAYER_RECORD + PLAYER_Z, uint32_t(oz + 4096 - 1024));
    EXPECT_EQ(ScenePass_AmbientVolume(ram, o), 50);
}

// Ambient emitters: outside their area only the next play time moves on;
// inside, when it is time, the volume falls off over the fade cells and
// with height.
TEST_F(ScenePassTest, AmbientEmittersPlayFromTheirAreaAndMoveTheirNextTimeOn) {
    W32(CD_TOTAL_TICKS, 1000);
    const uint32_t o = Object(0, 5, 20, 30, OBJECT_CLASS_AMBIENT);
    W8(o + AMBIENT_WIDTH, 4);
    W8(o + AMBIENT_DEPTH, 2);
    W8(o + AMBIENT_EFFECT, 9);
    W8(o + AMBIENT_VOLUME, 100);
    W8(o + AMBIENT_FADE, 1);
    W16(o + AMBIENT_PERIOD, 10);
    W32(o + AMBIENT_NEXT, 500);
    W16(SoundEffectDefAddr(9) + SED_BANK, uint16_t(OBJECT_BANK_ENTRY + 12));
    Bank(OBJECT_BANK_ENTRY + 12, BANK_SLOT_UNWANTED);
    // The player away from the area (cells 20-23, 30-31).
    W32(PLAYER_RECORD + PLAYER_X, uint32_t(5 * CELL));
    W32(PLAYER_RECORD + PLAYER_Z, uint32_t(5 * CELL));
    Call(DrawWorldEntities);
    EXPECT_EQ(R32(o + AMBIENT_NEXT), 1060u) << "ticks + period x 6";
    EXPECT_EQ(BankState(OBJECT_BANK_ENTRY + 12), BANK_SLOT_UNWANTED) << "not wanted from outside";
    // In it.
    W32(PLAYER_RECORD + PLAYER_X, uint32_t(23 * CELL + 2047));
    W32(PLAYER_RECORD + PLAYER_Z, uint32_t(31 * CELL));
    Call(DrawWorldEntities);
    EXPECT_EQ(BankState(OBJECT_BANK_ENTRY + 12), BANK_SLOT_WANTED);
    EXPECT_EQ(R32(o + AMBIENT_NEXT), 1060u) << "not yet time";
    W32(CD_TOTAL_TICKS, 1061);
    Call(DrawWorldEntities);
    EXPECT_EQ(R32(o + AMBIENT_NEXT), 1121u);
    // Banks 66 to 129 are the objects' 64: the first and the last are
    // wanted from the area.
    for (uint32_t bank : {66u, 129u}) {
        W16(SoundEffectDefAddr(9) + SED_BANK, uint16_t(bank));
        Bank(bank, BANK_SLOT_UNWANTED);
        Call(DrawWorldEntities);
        EXPECT_EQ(BankState(bank), BANK_SLOT_WANTED) << bank;
    }
    W16(SoundEffectDefAddr(9) + SED_BANK, uint16_t(OBJECT_BANK_ENTRY + 12));

    // The volume: the area runs from the object's x over 4 x 2048 and from
    // its z over 2 x 2048; the margin is the nearer edge's.
    const int32_t ox = 20 * CELL + 1024, oz = 30 * CELL + 1024;
    struct Case {
        int32_t px, py, pz;
        uint8_t fade, flags;
        int32_t t;
    } cases[] = {
        {ox + 4096, 0, oz + 2048, 1, 0, 100},               // the middle: full volume
        {ox + 1024, 0, oz + 2048, 1, 0, 50},                // 1024 in from the x edge of a 2048 fade
        {ox + 4096, 0, oz + 100, 1, 0, 100 * 100 / 2048},   // near the z edge
        {ox + 4096, 0, oz + 2048, 0, 0, 100},               // no fade, inside
        {ox - 10, 0, oz + 2048, 0, 0, AMBIENT_SKIPPED},     // no fade, outside
        {ox, 0, oz + 2048, 0, 0, 100},                      // no fade, on the edge: a margin of 0 is inside
        {ox - 2048, 0, oz + 2048, 1, 0, -100},              // a negative margin with a fade
        {ox + 4096, 4096, oz + 2048, 1, 1, 100 - (4096 * 100 >> 13)},  // height attenuation
        {ox + 4096, -8192, oz + 2048, 1, 1, 0},
    };
    for (const Case& c : cases) {
        W32(PLAYER_RECORD + PLAYER_X, uint32_t(c.px));
        W32(PLAYER_RECORD + PLAYER_Y, uint32_t(c.py));
        W32(PLAYER_RECORD + PLAYER_Z, uint32_t(c.pz));
        W8(o + AMBIENT_FADE, c.fade);
        W8(o + AMBIENT_FLAGS, c.flags);
        EXPECT_EQ(ScenePass_AmbientVolume(ram, o), c.t) << c.px - ox << ", " << c.py << ", " << c.pz - oz;
    }
}

// An ambient emitter whose time has come plays its effect at the volume t
// worked out for the player's place, but only when t is 20 or more: seen
// in the sound-effect slot the play takes. With no fade distance, inside
// the area t is the emitter's volume; with the height flag, t loses
// (|player y - object y| x volume) >> 13.
TEST_F(ScenePassTest, AnAmbientEmitterPlaysFromAVolumeOf20) {
    constexpr uint32_t EFFECT = 9;
    const uint32_t o = AmbientEmitterAroundThePlayer(EFFECT);
    const int32_t oy = -4096;
    W32(o + OBJECT_Y, uint32_t(oy));
    struct Case {
        uint8_t volume, flags;
        int32_t dy;  // the player's height over the object's
        bool plays;
    };
    const Case cases[] = {
        {19, 0, 0, false}, {20, 0, 0, true}, {21, 0, 0, true}, {255, 0, 0, true}, {0, 0, 0, false},
        // 160 - (2048 x 160 >> 13) = 120; 24 - (5800 x 24 >> 13) = 24 - 16 = 8;
        // 40 - (4096 x 40 >> 13) = 20; 39 - (4096 x 39 >> 13) = 20;
        // 38 - (4096 x 38 >> 13) = 19.
        {160, 1, 2048, true}, {24, 1, -5800, false}, {40, 1, 4096, true}, {39, 1, -4096, true}, {38, 1, 4096, false},
    };
    int32_t ticks = 1000;
    for (const Case& c : cases) {
        for (uint32_t k = 0; k < SOUND_EFFECT_SLOTS; ++k) {
            W16(SoundEffectSlotAddr(k) + SEV_VOICE, uint16_t(-1));
            W16(SoundEffectSlotAddr(k) + SEV_EFFECT, 0xFFFF);
        }
        W8(o + AMBIENT_VOLUME, c.volume);
        W8(o + AMBIENT_FLAGS, c.flags);
        W32(PLAYER_RECORD + PLAYER_Y, uint32_t(oy + c.dy));
        ticks += 100;
        W32(CD_TOTAL_TICKS, uint32_t(ticks));
        W32(o + AMBIENT_NEXT, uint32_t(ticks - 1));  // due
        Call(DrawWorldEntities);
        bool played = false;
        for (uint32_t k = 0; k < SOUND_EFFECT_SLOTS; ++k)
            played = played || R16(SoundEffectSlotAddr(k) + SEV_EFFECT) == EFFECT;
        EXPECT_EQ(played, c.plays) << "volume " << int(c.volume) << " flags " << int(c.flags) << " dy " << c.dy;
        EXPECT_EQ(int32_t(R32(o + AMBIENT_NEXT)), ticks + 60) << "played or not, the next time moves on";
    }
    Voice_ResetPlatformOps();
}

// Effects: draw control 0 never, 2 always (even outside the window), 1
// and 3 by visibility.
TEST_F(ScenePassTest, EffectsAreDrawnByTheirDrawControl) {
    // Effect model m is pack slot 40 + m: a resident pack with one object,
    // whose drawing makes its TMD the current one.
    const uint32_t pack = 0x80118000;
    W32(pack + PACK_LENGTH, 0x100);
    W32(pack + PACK_TMD, 12);
    W32(pack + 12 + 8, 1);  // one object, no vertices or primitives
    W32(ModelPackEntry(EFFECT_PACK_SLOTS + 3), pack);
    struct Case {
        uint8_t control;
        int32_t cx;
        bool drawn;
    } cases[] = {{0, 15, false}, {4, 15, false}, {2, 15, true}, {2, 80, true}, {1, 15, true},
                 {1, 80, false}, {3, 15, true}, {0x0E, 80, true}, {0x0D, 80, false}};
    for (const Case& c : cases) {
        const uint32_t e = EffectSlotAddr(7);
        W8(e + EFFECT_KIND, 1);
        W8(e + EFFECT_DRAW_CONTROL, c.control);
        W8(e + EFFECT_MODEL, 3);
        W8(e + EFFECT_MODEL_OBJECT, 128);
        W8(e + EFFECT_LAYER_MASK, VT_LAYER2);
        W8(e + EFFECT_LIGHT_RECORD, 255);
        W32(e + EFFECT_X, uint32_t(c.cx * CELL));
        W32(e + EFFECT_X + 8, uint32_t(25 * CELL));
        W32(CURRENT_TMD, 0);
        Call(DrawWorldEntities);
        EXPECT_EQ(R32(CURRENT_TMD) == pack + 12, c.drawn) << int(c.control) << " at " << c.cx;
    }
}

// Decorations: with a period of 3 and 4 frames, frames 0, 1, 2, 3, 0 ...
// one step on every third value of the counter, seen or not.
TEST_F(ScenePassTest, DecorationsStepTheirFramesByTheCounterWhetherSeenOrNot) {
    const uint32_t d = MapDecorationAddr(5), hidden = MapDecorationAddr(6);
    for (uint32_t r : {d, hidden}) {
        W16(r + MD_SLOT, 0);
        W8(r + MD_LAYER_MASK, VT_LAYER2);
        W8(r + MD_PHASES, 4);
        W8(r + MD_PERIOD, 3);
        W8(r + MD_PHASE, 0);
        W32(r + MD_Z, uint32_t(25 * CELL));
    }
    W32(d + MD_X, uint32_t(15 * CELL));
    W32(hidden + MD_X, uint32_t(90 * CELL));
    W32(DECORATION_FRAME_COUNTER, 1);
    std::vector<int> phases, hiddenPhases;
    for (int f = 0; f < 13; ++f) {
        Call(DrawWorldEntities);
        phases.push_back(R8(d + MD_PHASE));
        hiddenPhases.push_back(R8(hidden + MD_PHASE));
    }
    // Counter values 1..13: steps at 3, 6, 9, 12.
    EXPECT_EQ(phases, (std::vector<int>{0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 0, 0}));
    EXPECT_EQ(hiddenPhases, phases);
    EXPECT_EQ(R32(DECORATION_FRAME_COUNTER), 14u);
    // A still decoration keeps its frame.
    W8(d + MD_PERIOD, 0);
    W8(d + MD_PHASE, 2);
    for (int f = 0; f < 6; ++f) Call(DrawWorldEntities);
    EXPECT_EQ(R8(d + MD_PHASE), 2u);
}

// How each kind of entity is turned and through which matrix: the rotation
// the geometry unit holds after the pass drew that entity alone. The
// camera matrix is the identity, the fixed matrix at 0x800679F4 and the
// pitch matrix at 0x80194EEC two quarter turns of their own; every record
// holds the angles (0, 0, 0), so a heading kept the other way round (+2048)
// turns the model half way about y. The stack under the pass holds junk.
TEST_F(ScenePassTest, EachKindOfEntityIsTurnedAndViewedThroughItsOwnMatrix) {
    tools::WriteMathTables(ram);  // the sine table the rotations read
    using M = std::array<int16_t, 9>;
    const M identity{4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
    const M halfTurn{-4096, 0, 0, 0, 4096, 0, 0, 0, -4096};
    const M fixed{0, 4096, 0, -4096, 0, 0, 0, 0, 4096};
    const M pitch{4096, 0, 0, 0, 0, -4096, 0, 4096, 0};
    auto put = [&](uint32_t at, const M& m) {
        for (uint32_t k = 0; k < 9; ++k) W16(at + 2 * k, uint16_t(m[k]));
        for (uint32_t k = 0; k < 3; ++k) W32(at + 20 + 4 * k, 0);
    };
    put(0x80194ECC, identity);
    put(0x800679F4, fixed);
    put(0x80194EEC, pitch);
    for (uint32_t k = 0; k < 3; ++k) W32(0x80194F2C + 4 * k, 0);
    auto held = [&] {
        M m{};
        for (uint32_t k = 0; k < 9; ++k) m[k] = int16_t(cpu.r[GTE_DATA + GTE_RT11RT12 + k / 2] >> (16 * (k % 2)));
        return m;
    };
    auto junkUnderTheStack = [&] {
        for (uint32_t k = 1; k <= 2048; ++k) W8(cpu[SP] - k, uint8_t(0x35 + k));
    };
    auto pass = [&] {
        junkUnderTheStack();
        for (uint32_t k = 0; k < 9; ++k) cpu.r[GTE_DATA + GTE_RT11RT12 + k / 2] = 0;
        Call(DrawWorldEntities);
        return held();
    };
    auto unitScale = [&](uint32_t at) {
        for (uint32_t k = 0; k < 3; ++k) W16(at + 2 * k, 4096);
    };

    // A map object: rotation (+36, +38 + 2048, +40) through the camera.
    Pack(OBJECT_PACK_SLOTS + 1, BLOCK_USED);
    const uint32_t o = Object(0, 1, 15, 25);
    for (uint32_t k = 0; k < 4; ++k) W16(o + 36 + 2 * k, 0);
    unitScale(o + 44);
    EXPECT_EQ(pass(), halfTurn) << "object";
    W16(o + 6, OBJECT_TYPE_NONE);

    // An enemy: (+64, +66 + 2048, +68) through the camera; with flag 0x20,
    // no rotation under the fixed matrix.
    Pack(ENEMY_PACK_SLOTS + 1, BLOCK_USED);
    const uint32_t e = Enemy(0, 1, 15, 25);
    for (uint32_t k = 0; k < 4; ++k) W16(e + 64 + 2 * k, 0);
    unitScale(e + 72);
    EXPECT_EQ(pass(), halfTurn) << "enemy";
    // At the hit centre GetEnemyHitCentre gives (mode 1: the type's offset
    // from the position): the translation is that point's, seen from the
    // camera at the origin.
    W32(e + ENEMY_FLAGS, 1);
    W8(e + ENEMY_TYPE, 4);
    for (uint32_t k = 0; k < 3; ++k) W16(EnemyTypeAddr(4) + ENEMY_TYPE_CENTRE + 2 * k, uint16_t(k == 1 ? -500 : 0));
    W32(e + ENEMY_X + 4, 300);
    pass();
    EXPECT_EQ(int32_t(cpu.r[GTE_DATA + GTE_TRY]), -200) << "the hit centre's y";
    W32(e + ENEMY_FLAGS, 0x20);
    EXPECT_EQ(pass(), fixed) << "enemy under the fixed matrix";
    W8(e + ENEMY_ACTIVITY, 0);

    // Effects by their placement (bits 2-3 of the draw control; always
    // drawn): 0 turned through the camera, 4 their own angles under the
    // fixed matrix, 8 under the pitch matrix, 12 no view matrix at all.
    Pack(EFFECT_PACK_SLOTS + 3, BLOCK_USED);
    const uint32_t fx = EffectSlotAddr(7);
    W8(fx + EFFECT_KIND, 1);
    W8(fx + EFFECT_MODEL, 3);
    W8(fx + EFFECT_MODEL_OBJECT, 128);
    W8(fx + EFFECT_LAYER_MASK, VT_LAYER2);
    W8(fx + EFFECT_LIGHT_RECORD, 255);
    W32(fx + EFFECT_X, uint32_t(15 * CELL));
    W32(fx + EFFECT_X + 8, uint32_t(25 * CELL));
    for (uint32_t k = 0; k < 4; ++k) W16(fx + 36 + 2 * k, 0);
    unitScale(fx + 44);
    for (auto [placement, want] : {std::pair{0, halfTurn}, {4, fixed}, {8, pitch}, {12, identity}}) {
        W8(fx + EFFECT_DRAW_CONTROL, uint8_t(2 | placement));
        EXPECT_EQ(pass(), want) << "effect placement " << placement;
    }
    W8(fx + EFFECT_KIND, EFFECT_FREE);

    // A map decoration: no rotation under the pitch matrix.
    Pack(EFFECT_PACK_SLOTS + 0, BLOCK_USED);
    const uint32_t d = MapDecorationAddr(5);
    W16(d + MD_SLOT, 0);
    W8(d + MD_LAYER_MASK, VT_LAYER2);
    W8(d + MD_PHASES, 1);
    W8(d + MD_PERIOD, 0);
    W8(d + MD_PHASE, 0);
    W32(d + MD_X, uint32_t(15 * CELL));
    W32(d + MD_Z, uint32_t(25 * CELL));
    EXPECT_EQ(pass(), pitch) << "decoration";
}

// Each pass starts from cleared demand arrays (the stack holds whatever
// the last caller left), and the object pass's banks are its own: a bank
// number an enemy wanted wants nothing among the objects' banks.
TEST_F(ScenePassTest, EachPassStartsFromClearedDemandArrays) {
    for (uint32_t m = 0; m < 6; ++m) Pack(ENEMY_PACK_SLOTS + m, BLOCK_USED);
    for (uint32_t b = 0; b < 6; ++b) Bank(ENEMY_BANK_ENTRY + b, BANK_SLOT_WANTED);
    // One enemy of type 5, whose second bank (+8) is 3, and no first bank.
    const uint32_t e = Enemy(0, 9, 15, 25);
    W8(e + ENEMY_TYPE, 5);
    W8(EnemyTypeAddr(5) + 7, 255);
    W8(EnemyTypeAddr(5) + 8, 3);
    Bank(ENEMY_BANK_ENTRY + 3, BANK_SLOT_UNWANTED);
    Bank(OBJECT_BANK_ENTRY + 3, BANK_SLOT_WANTED);
    for (uint32_t k = 1; k <= 2048; ++k) W8(cpu[SP] - k, 1);
    Call(DrawWorldEntities);
    for (uint32_t m = 0; m < 6; ++m) EXPECT_EQ(State(ENEMY_PACK_SLOTS + m), BLOCK_CACHED) << "enemy model " << m;
    for (uint32_t b : {0u, 1u, 2u, 4u, 5u}) EXPECT_EQ(BankState(ENEMY_BANK_ENTRY + b), BANK_SLOT_UNWANTED) << "bank " << b;
    EXPECT_EQ(BankState(ENEMY_BANK_ENTRY + 3), BANK_SLOT_WANTED);
    EXPECT_EQ(BankState(OBJECT_BANK_ENTRY + 3), BANK_SLOT_UNWANTED);
}

// The demand routines handle their count of entries and no more.
TEST_F(ScenePassTest, DemandRoutinesStopAtTheirCount) {
    Pack(140, BLOCK_USED);
    Pack(141, BLOCK_USED);
    Bank(20, BANK_SLOT_WANTED);
    Bank(21, BANK_SLOT_WANTED);
    const uint32_t wanted = 0x80110000;
    W8(wanted, 1);
    W8(wanted + 1, 0);
    Core_Call(ram, cpu, EnsureModelPacks, {0, 0, 140, 1, wanted});
    Core_Call(ram, cpu, EnsureSoundBanks, {4, 0, 20, 1, wanted});
    EXPECT_EQ(State(141), BLOCK_USED);
    EXPECT_EQ(BankState(21), BANK_SLOT_WANTED);
    EXPECT_EQ(State(140), BLOCK_USED);
    EXPECT_EQ(BankState(20), BANK_SLOT_WANTED);
}

// An effect placed in view space (placement 12) is drawn with no view
// matrix and its vertices all at depth 20.
TEST_F(ScenePassTest, AnEffectInViewSpaceHasItsVerticesAtDepth20) {
    tools::WriteMathTables(ram);
    model_support::PlacePack(*this, EFFECT_PACK_SLOTS + 3, 0x80118000,
                             tools::BuildStaticPack({model_support::QuadObject(
                                 {{-100, -100, 0}, {100, -100, 0}, {-100, 100, 0}, {100, 100, 0}})}));
    const uint32_t e = EffectSlotAddr(7);
    W8(e + EFFECT_KIND, 1);
    W8(e + EFFECT_DRAW_CONTROL, 2 | 12);
    W8(e + EFFECT_MODEL, 3);
    W8(e + EFFECT_MODEL_OBJECT, 128);
    W8(e + EFFECT_LAYER_MASK, VT_LAYER2);
    W8(e + EFFECT_LIGHT_RECORD, 255);
    W32(e + EFFECT_X, 0);
    W32(e + EFFECT_X + 4, 0);
    W32(e + EFFECT_X + 8, 1000);
    for (uint32_t k = 0; k < 3; ++k) W16(e + 44 + 2 * k, 4096);
    for (uint32_t v = 0; v < 4; ++v) W16(SCREEN_VERTEX_CACHE + 8 * v + 4, 0x5555);
    Call(DrawWorldEntities);
    for (uint32_t v = 0; v < 4; ++v) EXPECT_EQ(int16_t(R16(SCREEN_VERTEX_CACHE + 8 * v + 4)), 20) << "vertex " << v;
}

}  // namespace
