// The demo disc's models: the two model files fit their database areas and
// register whole, every polygon maps the models' page, and on the booted
// demo disc the packs stand in their slots, the texture in video memory,
// map 0's decorations on the floor, and archive 0's packs load through the
// disc queue into the slots the scene pass and the map entry use.
#include "tools/lib/demo_models.h"

#include <algorithm>
#include <set>

#include "core/call.h"
#include "game/core/archive.h"
#include "game/core/disc_queue.h"
#include "game/core/game_heap.h"
#include "game/core/map_load.h"
#include "game/render/anim_cache.h"
#include "game/render/entity_draw.h"
#include "game/render/model_draw.h"
#include "game/render/model_packs.h"
#include "game/render/vertex_cache.h"
#include "platform/gpu/vram.h"
#include "tests/support/game_harness.h"
#include "tests/support/guest_fixture.h"
#include "tools/lib/demo_enemies.h"
#include "tools/lib/demo_objects.h"
#include "tools/lib/demo_player.h"

namespace {

constexpr uint32_t MODEL_FILE_1_AT = 0x800FD11C, MODEL_FILE_1_ROOM = 6500;
constexpr uint32_t MODEL_FILE_2_AT = 0x80088E44, MODEL_FILE_2_ROOM = 86060;

std::vector<tools::ModelPack> FileTwoPacks() {
    return {tools::DemoCrystalPack(), tools::DemoBrazierPack(), tools::DemoOrbPack()};
}
std::vector<tools::ModelPack> ArchivePacks() {
    return {tools::DemoEnemyPack(), tools::DemoCratePack(), tools::DemoWaystonePack()};
}

TEST(DemoModels, TheModelFilesFitTheirAreasAndEveryPolygonMapsTheModelsPage) {
    EXPECT_LE(tools::DemoModelFile1().size(), MODEL_FILE_1_ROOM);
    EXPECT_LE(tools::DemoModelFile2().size(), MODEL_FILE_2_ROOM);
    EXPECT_EQ(tools::DemoHudPacks().size(), tools::DEMO_HUD_PACKS);
    // Every texel of the page is a colour (0 is the console's transparent
    // one).
    const tools::ImageStreamBlock t = tools::DemoModelTexture();
    ASSERT_EQ(t.pixels.size(), size_t(64 * 64));
    for (uint16_t p : t.pixels) EXPECT_NE(p & 0x7FFF, 0) << "a transparent texel";
    std::vector<tools::ModelPack> all = FileTwoPacks();
    for (const tools::ModelPack& p : ArchivePacks()) all.push_back(p);
    // The map objects' packs and the first-person blade too (a texture page
    // of 0 would sample the framebuffer, whose black is transparent).
    for (const auto& [type, p] : tools::DemoObjectPacks()) all.push_back(p);
    all.push_back(tools::DemoWeaponPack());
    for (const tools::ModelPack& p : all)
        for (const tools::TmdObject& o : p.objects)
            for (const tools::TmdPolygon& poly : o.polygons) {
                EXPECT_EQ(poly.tpage, tools::DEMO_MODEL_TPAGE);
                for (int i = 0; i < 4; ++i) {
                    EXPECT_LT(poly.u[size_t(i)], 64);
                    EXPECT_LT(poly.v[size_t(i)], 48) << "the models keep to the patches";
                }
            }
}

// The convex models face outward: every vertex of the model lies on or
// behind the plane of each polygon, taken along the polygon's normal, and
// the polygon's corners 0, 1, 2 run clockwise for a viewer on that side
// (the drawers' front).
TEST(DemoModels, TheConvexSolidsFaceOutward) {
    std::vector<tools::TmdObject> convex;
    for (const tools::ModelPack& p : {tools::DemoCrystalPack(), tools::DemoOrbPack(), tools::DemoCratePack()})
        for (const tools::TmdObject& o : p.objects) convex.push_back(o);
    for (const tools::TmdObject& o : convex) {
        ASSERT_FALSE(o.polygons.empty());
        for (const tools::TmdPolygon& poly : o.polygons) {
            const tools::TmdVector n = o.normals[poly.normal[0]];
            const tools::TmdVector a = o.vertices[poly.vertex[0]];
            for (const tools::TmdVector& v : o.vertices)
                // (within a unit: the normals are rounded to 1/4096)
                EXPECT_LE(double(v.x - a.x) * n.x + double(v.y - a.y) * n.y + double(v.z - a.z) * n.z, 4096.0);
            // Seen from the normal's side with x right and y down, the
            // corners turn clockwise: their edges' cross product points
            // away from the viewer.
            const tools::TmdVector b = o.vertices[poly.vertex[1]], c = o.vertices[poly.vertex[2]];
            const double e1[3] = {double(b.x - a.x), double(b.y - a.y), double(b.z - a.z)};
            const double e2[3] = {double(c.x - a.x), double(c.y - a.y), double(c.z - a.z)};
            EXPECT_LT((e1[1] * e2[2] - e1[2] * e2[1]) * n.x + (e1[2] * e2[0] - e1[0] * e2[2]) * n.y +
                          (e1[0] * e2[1] - e1[1] * e2[0]) * n.z,
                      0.0);
        }
    }
}

// The animated packs the game plays by a 12-bit frame (an enemy's
// animation frame, the swing frame, an object's animation time, each 0 to
// 4095): every animation's key frames span the frame's 4096, so that its
// poses show across the action, the swing or the door's motion and its
// last pose is reached at the end (a span of a few units is over in the
// first game frame: the model stands in its last key frame's pose).
TEST(DemoModels, AnimationsPlayedByATwelveBitFrameSpanIt) {
    const struct {
        const char* name;
        tools::ModelPack pack;
    } packs[] = {{"the golem", tools::DemoEnemyModelPack()},
                 {"the blade", tools::DemoWeaponPack()},
                 {"the door", tools::DemoDoorPack(false)},
                 {"the locked door", tools::DemoDoorPack(true)},
                 {"the lever", tools::DemoLeverPack()}};
    for (const auto& p : packs) {
        ASSERT_TRUE(p.pack.animated) << p.name;
        ASSERT_FALSE(p.pack.animations.empty()) << p.name;
        for (size_t a = 0; a < p.pack.animations.size(); ++a) {
            uint32_t span = 0;
            for (const tools::KeyFrame& k : p.pack.animations[a].keys) span += k.duration;
            EXPECT_EQ(span, 4096u) << p.name << " animation " << a;
        }
    }
}

// The golem stands on the floor: the scene pass draws an enemy whose type
// gives it a hit centre (the type's flags word +52, bits 0-1: 1 the
// position plus the offset +12, +14, +16) at that centre, and an enemy's
// position lies on its floor, so its model's feet lie the offset's height
// below the model's origin.
TEST(DemoModels, TheGolemsFeetMeetTheFloorWhereItIsDrawn) {
    const tools::EnemyTypeRecord type = tools::DemoEnemyType();
    ASSERT_EQ(type.bytes[52] & 3, 1);
    const int16_t offsetY = int16_t(type.bytes[14] | type.bytes[15] << 8);
    int lowest = -32768;  // y grows downward: the feet are the largest y
    const tools::ModelPack golem = tools::DemoEnemyModelPack();
    for (const tools::TmdVector& v : golem.objects[0].vertices) lowest = std::max<int>(lowest, v.y);
    EXPECT_EQ(offsetY + lowest, 0) << "the feet " << offsetY + lowest << " below the floor";
}

// The booted demo disc.
struct DemoDiscModels : ::testing::Test {
    static uint32_t Tmd(const uint8_t* ram, uint32_t pack) { return pack + Ram_Read32(ram, pack + PACK_TMD); }
    static std::vector<uint8_t> Bytes(const uint8_t* ram, uint32_t at, size_t n) {
        return std::vector<uint8_t>(Ram_Ptr(ram, at), Ram_Ptr(ram, at) + n);
    }
};

TEST_F(DemoDiscModels, PacksDecorationsAndTheArchivePacksOnTheBootedDisc) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    bool checked = false, requested = false;
    uint32_t loadedAt = 0;
    h.Run(40, [&](GameHarness& g, uint32_t frame) {
        uint8_t* ram = g.ram;
        if (frame == 1) {
            // The model files' packs in their slots, inside their areas, their
            // TMDs converted as the writer's byte-offset form has them.
            for (uint32_t s = 0; s < tools::DEMO_HUD_PACKS; ++s) {
                const uint32_t pack = ModelPack_At(ram, s);
                EXPECT_GE(pack, MODEL_FILE_1_AT + 4) << s;
                EXPECT_LT(pack, MODEL_FILE_1_AT + MODEL_FILE_1_ROOM) << s;
            }
            const std::vector<tools::ModelPack> two = FileTwoPacks();
            for (uint32_t k = 0; k < two.size(); ++k) {
                const uint32_t pack = ModelPack_At(ram, EFFECT_PACK_SLOTS + k);
                ASSERT_GE(pack, MODEL_FILE_2_AT + 4) << k;
                const auto tmd = tools::BuildTmd(two[k].objects, 0, tools::TmdIndexForm::ByteOffsets);
                EXPECT_EQ(Bytes(ram, Tmd(ram, pack), tmd.size()), tmd) << k;
                EXPECT_EQ(Ram_Read32(ram, pack + PACK_ANIMATED) != 0, two[k].animated) << k;
            }
            EXPECT_EQ(ModelPack_At(ram, EFFECT_PACK_SLOTS + 3), 0u);
            // The texture page from the start-up stream.
            const tools::ImageStreamBlock t = tools::DemoModelTexture();
            std::vector<uint16_t> px(t.pixels.size());
            GR_VramRead(VramRect{int16_t(t.x), int16_t(t.y), int16_t(t.w), int16_t(t.h)}, px.data());
            EXPECT_EQ(px, t.pixels);
            // Map 0's decorations: on the upper floor (height 100: y
            // -12800) less 64, in the middle of their cells, with a phase.
            const auto placed = tools::DemoMap0Decorations();
            for (uint32_t i = 0; i < MAP_DECORATION_COUNT; ++i) {
                const uint32_t d = MapDecorationAddr(i);
                if (placed[i].slot == 0xFFFF) {
                    EXPECT_EQ(Ram_Read16(ram, d + MD_SLOT), 0xFFFFu) << i;
                    continue;
                }
                EXPECT_EQ(Ram_Read16(ram, d + MD_SLOT), placed[i].slot) << i;
                EXPECT_EQ(int32_t(Ram_Read32(ram, d + MD_X)), placed[i].tileX * 2048 + 1024) << i;
                EXPECT_EQ(int32_t(Ram_Read32(ram, d + MD_Z)), placed[i].tileZ * 2048 + 1024) << i;
                EXPECT_EQ(int32_t(Ram_Read32(ram, d + MD_Y)), -12800 - 64) << i;
                EXPECT_LT(Ram_Read8(ram, d + MD_PHASE), 2u) << i;
                EXPECT_EQ(Ram_Read8(ram, d + MD_PERIOD), 8u) << i;
                // Each phase draws its own TMD object of the pack (slot id +
                // 40), made the current vertex array.
                for (uint32_t phase = 0; phase < 2; ++phase) {
                    const uint32_t pack = ModelPack_At(ram, EFFECT_PACK_SLOTS + placed[i].slot);
                    const uint32_t tmd = Tmd(ram, pack);
                    Core_StackFrame f(g.cpu, 16);
                    Ram_Fill(ram, f.Base(), 0, 16);
                    Core_Call(ram, g.cpu, DrawEntityModel,
                              {2, EFFECT_PACK_SLOTS + placed[i].slot, d + MD_X, f.Base(), 0, 0, PITCH_MATRIX,
                               MODEL_STATIC + phase, 0, 70, 4096, 1, 0});
                    EXPECT_EQ(Ram_Read32(ram, CURRENT_TMD), tmd);
                    EXPECT_EQ(Ram_Read32(ram, CURRENT_VERTEX_ARRAY),
                              tmd + 12 + Ram_Read32(ram, tmd + 12 + 28 * phase + TMD_OBJ_VERTEX_OFFSET))
                        << i << " phase " << phase;
                }
            }
            checked = true;
            // The scene pass's and the map entry's packs from archive 0.
            Core_Call(ram, g.cpu, RequestModelPack, {0, tools::DEMO_ENEMY_PACK_FILE, ENEMY_PACK_SLOTS + 1});
            Core_Call(ram, g.cpu, RequestModelPack, {0, tools::DEMO_CRATE_PACK_FILE, OBJECT_PACK_SLOTS + 1});
            Core_Call(ram, g.cpu, RequestModelPack, {0, tools::DEMO_WAYSTONE_PACK_FILE, OBJECT_PACK_SLOTS + 129});
            for (uint32_t slot : {129u, 257u, 385u}) {
                const uint32_t pack = ModelPack_At(ram, slot);
                ASSERT_NE(pack, 0u) << slot;
                // Loading, or read at once when the queue was idle: usable
                // only once read and converted.
                const uint8_t state = Ram_Read8(ram, pack - BLOCK_HEADER_SIZE + BLOCK_STATE);
                EXPECT_TRUE(state == BLOCK_LOADING || state == BLOCK_USED) << slot << " " << int(state);
                EXPECT_EQ(Ram_Read16(ram, pack - BLOCK_HEADER_SIZE + BLOCK_TAG), slot) << slot;
                EXPECT_EQ(ModelPack_Loaded(ram, slot), state == BLOCK_USED ? pack : 0u) << slot;
            }
            requested = true;
        }
        if (requested && loadedAt == 0 && ModelPack_Loaded(ram, 129) && ModelPack_Loaded(ram, 257) &&
            ModelPack_Loaded(ram, 385))
            loadedAt = frame;
    });
    // Failures inside the hook are in the game's log.
    if (HasFailure()) ADD_FAILURE() << h.Log().substr(0, 20000);
    ASSERT_TRUE(checked);
    ASSERT_NE(loadedAt, 0u) << "the three packs were read within 40 frames";
    const std::vector<tools::ModelPack> packs = ArchivePacks();
    const uint32_t slots[] = {129, 257, 385};
    for (size_t k = 0; k < packs.size(); ++k) {
        const uint32_t pack = ModelPack_Loaded(h.ram, slots[k]);
        ASSERT_NE(pack, 0u);
        // Read and converted; the scene pass marks a pack no visible entity
        // wants as one the heap may reclaim.
        const uint8_t state = Ram_Read8(h.ram, pack - BLOCK_HEADER_SIZE + BLOCK_STATE);
        EXPECT_TRUE(state == BLOCK_USED || state == BLOCK_CACHED) << slots[k] << " " << int(state);
        const auto tmd = tools::BuildTmd(packs[k].objects, 0, tools::TmdIndexForm::ByteOffsets);
        EXPECT_EQ(Bytes(h.ram, Tmd(h.ram, pack), tmd.size()), tmd) << slots[k];
    }
    // The golem's idle animation, frame 1024 of its first key frame of
    // 2048: the head halfway up its 80-unit lift.
    const uint32_t out = 0x80150000;
    const tools::ModelPack golem = tools::DemoEnemyPack();
    size_t headTop = 0;
    for (size_t i = 0; i < golem.objects[0].vertices.size(); ++i)
        if (golem.objects[0].vertices[i].y == tools::DEMO_GOLEM_FEET_Y - tools::DEMO_GOLEM_HEIGHT) headTop = i;
    Core_StackFrame f(h.cpu, 24);
    Ram_Write32(h.ram, f.Base() + 16, out);
    h.cpu[A0] = 129;
    h.cpu[A1] = 0;
    h.cpu[A2] = 1024;
    h.cpu[A3] = uint32_t(headTop);
    GetAnimatedVertex(h.ram, h.cpu);
    EXPECT_EQ(h.cpu[V0], 0u);
    EXPECT_EQ(int16_t(Ram_Read16(h.ram, out + 2)), tools::DEMO_GOLEM_FEET_Y - tools::DEMO_GOLEM_HEIGHT - 40);
}

}  // namespace
