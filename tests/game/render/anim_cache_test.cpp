// The vertex animation cache: key frames found by their durations, decoded
// and blended vertices against a double-precision interpolation, the cache's
// slots over frames, an exhausted heap, and packs whose animation data lies
// or runs outside them.
#include "game/render/anim_cache.h"

#include <cmath>

#include "console/system/heap.h"
#include "core/call.h"
#include "game/core/game_heap.h"
#include "game/render/model_draw.h"
#include "game/render/model_packs.h"
#include "game/render/vertex_cache.h"
#include "tests/game/render/model_pack_support.h"
#include "tests/support/guest_fixture.h"

namespace {

using namespace model_support;
using tools::TmdVector;

constexpr uint32_t SLOT = 42;
constexpr uint32_t OWNERS = 0x80150000;  // owner words of the test's models
constexpr uint32_t N = 10;               // vertices of the test model

// Three poses of ten vertices, far apart (up to 24000 units between two
// poses, still inside 16 bits).
std::vector<TmdVector> Pose(int k) {
    std::vector<TmdVector> v;
    for (int i = 0; i < int(N); ++i) {
        const int s = (i % 2 ? -1 : 1);
        v.push_back(TmdVector{int16_t(s * (1000 * i + 37) + 4000 * k), int16_t(-500 * i - 1200 * k * k + 11),
                              int16_t(12000 - 2400 * i * k)});
    }
    return v;
}

// Vertices 1-3 and 5-8 of the third pose: runs of one (vertex 0), one
// (vertex 4) and one (vertex 9), so groups of three are cut by runs.
const std::vector<bool> LISTED = {false, true, true, true, false, true, true, true, true, false};

tools::ModelPack TwoKeyPack() {
    tools::ModelPack p;
    p.objects = {QuadObject(Pose(0))};
    p.animated = true;
    p.streams = {tools::FullStream(Pose(0)), tools::FullStream(Pose(1)), tools::SparseStream(Pose(2), LISTED)};
    tools::KeyFrame k0;
    k0.duration = 10;
    k0.target = 1;
    k0.build = {0};
    tools::KeyFrame k1;
    k1.duration = 6;
    k1.backward = true;
    k1.target = 2;
    k1.build = {1};
    p.animations = {tools::Animation{{k0, k1}}};
    return p;
}

struct AnimCacheTest : GuestFixture {
    uint32_t pack = 0;
    void SetUp() override {
        GuestFixture::SetUp();
        InitGameHeap(*this);
        pack = PlacePack(*this, SLOT, PACK_AREA, tools::BuildModelPack(TwoKeyPack()));
    }

    // AnimCacheGetVertices as a drawer calls it: the pack's TMD current.
    uint32_t Get(uint32_t owner, uint32_t slot, uint32_t animation, uint32_t frame, uint32_t count = N) {
        W32(CURRENT_TMD, ModelPack_At(ram, slot) + R32(ModelPack_At(ram, slot) + PACK_TMD));
        return Core_Call(ram, cpu, AnimCacheGetVertices, {owner, slot, animation, frame, count});
    }
    int Work(uint32_t v, uint32_t axis) const { return int16_t(R16(ANIM_WORK_VERTICES + 8 * v + 2 * axis)); }
    static int Axis(const TmdVector& p, uint32_t axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }
    uint16_t State(uint32_t i) const { return R16(AnimCacheSlotAddr(i) + ACS_STATE); }
};

// The double-precision model of the two-key animation at frame f: key frame,
// base pose, target pose and the blend weight as the rules define them.
struct Expected {
    int key;
    double weight;  // factor / 4096
    std::vector<TmdVector> base, target;
    std::vector<bool> listed;
};
Expected Model(int f) {
    if (f < 10) return {0, double((f << 12) / 10) / 4096.0, Pose(0), Pose(1), std::vector<bool>(N, true)};
    const int factor = f >= 16 ? 4096 : 4096 - (((f - 10) << 12) / 6);
    return {1, factor / 4096.0, Pose(1), Pose(2), LISTED};
}

TEST_F(AnimCacheTest, KeyFramesFollowTheDurationsAndDirections) {
    // Key frames of 10 and 6 frames: frame f of the first blends
    // f x 4096 / 10 of the way (819 at 2, 3686 at 9), and run backward
    // (10 - f) x 4096 / 10 (3277 at 2, 4096 at 0); frames 10-15 fall in the
    // second (3413 at 15), and from 16 on its end stands, as frame 0 does
    // before the start.
    struct Case {
        bool backward;
        int frame, index, factor;
    } cases[] = {{false, 0, 0, 0}, {false, 2, 0, 819}, {true, 2, 0, 3277}, {false, 9, 0, 3686},
                 {false, 10, 1, 0},  {false, 15, 1, 3413}, {false, 16, 1, 4096}, {false, 1000, 1, 4096},
                 {true, 0, 0, 4096}, {false, -5, 0, 0}};
    for (const Case& c : cases) {
        tools::ModelPack p = TwoKeyPack();
        p.animations[0].keys[0].backward = c.backward;
        p.animations[0].keys[1].backward = false;
        const uint32_t at = PlacePack(*this, 43, PACK_AREA + PACK_STRIDE, tools::BuildModelPack(p));
        const KeyFrameFound k = Anim_FindKeyFrame(ram, at, 0, c.frame);
        EXPECT_EQ(k.index, c.index) << c.frame;
        EXPECT_EQ(k.factor, c.factor) << c.frame << (c.backward ? " backward" : "");
        // The routine stores the same through its two pointers.
        const uint32_t index = 0x80151000, factor = 0x80151004;
        Args(at, 0, uint32_t(c.frame), index);
        StackArg(0, factor);
        Call(FindKeyFrame);
        EXPECT_EQ(int32_t(R32(index)), c.index);
        EXPECT_EQ(int32_t(R32(factor)), c.factor);
        EXPECT_EQ(Result(), at + tools::ModelPackLayoutOf(p).keys[0][size_t(c.index)]);
    }

    // No key frames; a first key frame of no duration is passed over, and
    // a negative frame divides nothing.
    tools::ModelPack p = TwoKeyPack();
    p.animations.push_back(tools::Animation{});
    p.animations[0].keys[0].duration = 0;
    const uint32_t at = PlacePack(*this, 43, PACK_AREA + PACK_STRIDE, tools::BuildModelPack(p));
    KeyFrameFound none = Anim_FindKeyFrame(ram, at, 1, 3);
    EXPECT_EQ(none.index, -1);
    EXPECT_EQ(none.factor, 4096);
    for (int f : {-1, 0, 3}) {
        const KeyFrameFound k = Anim_FindKeyFrame(ram, at, 0, f);
        EXPECT_EQ(k.index, 1) << f;
        EXPECT_EQ(k.factor, 4096 - ((std::max(f, 0) << 12) / 6)) << f;
    }
    // An animation the table does not hold.
    EXPECT_EQ(Anim_FindKeyFrame(ram, at, 2000000, 0).index, -1);
}

TEST_F(AnimCacheTest, ATwoKeyAnimationEqualsTheHostInterpolation) {
    const uint32_t owner = OWNERS;
    for (int f = 0; f <= 20; ++f) {
        const uint32_t s = Get(owner, SLOT, 0, uint32_t(f));
        ASSERT_NE(s, 0u) << f;
        EXPECT_EQ(R32(owner), s);
        EXPECT_EQ(R32(CURRENT_VERTEX_ARRAY), ANIM_WORK_VERTICES);
        const Expected e = Model(f);
        EXPECT_EQ(R16(s + ACS_KEY_FRAME), uint32_t(e.key));
        for (uint32_t v = 0; v < N; ++v)
            for (uint32_t a = 0; a < 3; ++a) {
                const double base = Axis(e.base[v], a);
                const double want = e.listed[v] ? base + (Axis(e.target[v], a) - base) * e.weight : base;
                EXPECT_NEAR(Work(v, a), want, 1.0) << "frame " << f << " vertex " << v << " axis " << a;
                // The single-vertex routine gives the same point.
                const uint32_t out = 0x80151100;
                Args(SLOT, 0, uint32_t(f), v);
                StackArg(0, out);
                Call(GetAnimatedVertex);
                EXPECT_EQ(Result(), 0u);
                EXPECT_NEAR(int16_t(R16(out + 2 * a)), want, 1.0) << "frame " << f << " vertex " << v;
            }
    }
}

TEST_F(AnimCacheTest, ASlotIsDecodedOncePerKeyFrameAndFreedWhenAFrameDoesNotUseIt) {
    const uint32_t owner = OWNERS;
    const uint32_t s = Get(owner, SLOT, 0, 0);
    ASSERT_EQ(s, AnimCacheSlotAddr(0));
    EXPECT_EQ(State(0), ANIM_SLOT_USED);
    EXPECT_EQ(R16(s + ACS_PACK_SLOT), SLOT);
    EXPECT_EQ(R32(s + ACS_OWNER), owner);
    const uint32_t block = R32(s + ACS_BLOCK);
    ASSERT_NE(block, 0u);

    // Change the base pose in the pack: the same key frame is not decoded
    // again, a new one is.
    const tools::ModelPackLayout l = tools::ModelPackLayoutOf(TwoKeyPack());
    W16(pack + l.streams[0] + 2, 777);
    Get(owner, SLOT, 0, 5);
    EXPECT_NEAR(Work(0, 0), Pose(0)[0].x + (Pose(1)[0].x - Pose(0)[0].x) * (2048 / 4096.0), 1.0);
    EXPECT_EQ(R32(s + ACS_BLOCK), block);
    Get(owner, SLOT, 0, 12);
    Get(owner, SLOT, 0, 3);
    EXPECT_NEAR(Work(0, 0), 777 + (Pose(1)[0].x - 777) * (1228 / 4096.0), 1.0);

    // Frame ageing: used in one frame, not in the next: freed at the end of
    // the second, its owner told, its block back in the heap.
    Call(AnimCacheAge);
    EXPECT_EQ(State(0), ANIM_SLOT_UNUSED);
    Get(owner, SLOT, 0, 3);
    Call(AnimCacheFreeUnused);
    EXPECT_EQ(State(0), ANIM_SLOT_USED);
    Call(AnimCacheAge);
    Call(AnimCacheFreeUnused);
    EXPECT_EQ(State(0), ANIM_SLOT_FREE);
    EXPECT_EQ(R32(owner), 0u);
    EXPECT_EQ(R32(s + ACS_BLOCK), 0u);
    EXPECT_EQ(R32(block - 4) & 1, 1u) << "the heap block's free bit";
}

TEST_F(AnimCacheTest, TwelveModelsTakeTheSlotsAndAThirteenthIsDrawnUnanimated) {
    for (uint32_t i = 0; i < ANIM_CACHE_SLOT_COUNT; ++i)
        EXPECT_EQ(Get(OWNERS + 4 * i, SLOT, 0, i), AnimCacheSlotAddr(i)) << i;
    EXPECT_EQ(Get(OWNERS + 48, SLOT, 0, 0), 0u);
    EXPECT_EQ(R32(OWNERS + 48), 0u);
    // A model that moves to another pack keeps its slot and is decoded anew.
    tools::ModelPack other = TwoKeyPack();
    other.streams[0] = tools::FullStream(Pose(2));
    PlacePack(*this, 43, PACK_AREA + PACK_STRIDE, tools::BuildModelPack(other));
    EXPECT_EQ(Get(OWNERS + 4, 43, 0, 0), AnimCacheSlotAddr(1));
    EXPECT_EQ(R16(AnimCacheSlotAddr(1) + ACS_PACK_SLOT), 43u);
    EXPECT_EQ(Work(3, 1), Pose(2)[3].y);
    // Emptying the cache tells every owner.
    Call(AnimCacheFreeAll);
    for (uint32_t i = 0; i < ANIM_CACHE_SLOT_COUNT; ++i) {
        EXPECT_EQ(State(i), ANIM_SLOT_FREE);
        EXPECT_EQ(R32(OWNERS + 4 * i), 0u);
    }
    // A cleared cache keeps no blocks and hands out slot 0 again; an owner
    // word left pointing at a cleared slot is no claim on it.
    Get(OWNERS, SLOT, 0, 0);
    Call(AnimCacheClear);
    EXPECT_EQ(Result(), 0u);
    EXPECT_EQ(R32(AnimCacheSlotAddr(0) + ACS_BLOCK), 0u);
    EXPECT_EQ(R32(OWNERS), AnimCacheSlotAddr(0));
    EXPECT_EQ(Get(OWNERS + 4, SLOT, 0, 0), AnimCacheSlotAddr(0));
    EXPECT_EQ(Get(OWNERS, SLOT, 0, 0), AnimCacheSlotAddr(1)) << "not the other owner's slot";
    EXPECT_NE(R32(AnimCacheSlotAddr(1) + ACS_BLOCK), R32(AnimCacheSlotAddr(0) + ACS_BLOCK));
}

TEST_F(AnimCacheTest, AStaticPackGivesItsObjectZeroAndFreesTheOwnersSlot) {
    const uint32_t s = Get(OWNERS, SLOT, 0, 0);
    ASSERT_NE(s, 0u);
    const uint32_t still = PlacePack(*this, 50, PACK_AREA + PACK_STRIDE, tools::BuildStaticPack({QuadObject(Pose(1))}));
    EXPECT_EQ(Get(OWNERS, 50, 0, 0), 1u);
    const uint32_t tmd = still + R32(still + PACK_TMD);
    EXPECT_EQ(R32(CURRENT_TMD), tmd);
    EXPECT_EQ(R32(CURRENT_VERTEX_ARRAY), tmd + 12 + R32(tmd + 12));
    EXPECT_EQ(R32(OWNERS), 0u);
    EXPECT_EQ(State(0), ANIM_SLOT_FREE);
    // An empty slot animates nothing.
    EXPECT_EQ(Get(OWNERS, 51, 0, 0), 0u);

    // Vertex counts by selector, and single vertices of static objects.
    tools::TmdObject five = QuadObject(Pose(0));
    five.vertices.push_back({1, 2, 3});
    PlacePack(*this, 52, PACK_AREA + 2 * PACK_STRIDE, tools::BuildStaticPack({QuadObject(Pose(0)), five}));
    for (auto [selector, count] : {std::pair{0u, N}, {5u, N}, {128u, N}, {129u, N + 1}, {130u, 0u}}) {
        Args(52, selector);
        Call(GetModelVertexCount);
        EXPECT_EQ(Result(), count) << selector;
    }
    Args(51, 0);
    Call(GetModelVertexCount);
    EXPECT_EQ(Result(), 0u);
    const uint32_t out = 0x80151100;
    for (auto [selector, vertex, x, found] : {std::tuple{129u, 10u, 1, true}, {129u, 11u, 0, false}, {7u, 2u, int(Pose(0)[2].x), true},
                                               {131u, 0u, 0, false}}) {
        W16(out, 0x5555);
        Args(52, selector, 0, vertex);
        StackArg(0, out);
        Call(GetAnimatedVertex);
        EXPECT_EQ(Result(), found ? 0u : 1u) << selector << " " << vertex;
        EXPECT_EQ(int16_t(R16(out)), x) << selector << " " << vertex;
    }
}

TEST_F(AnimCacheTest, AnExhaustedHeapDrawsTheModelUnanimatedAfterOneRelease) {
    // A small heap: a 2-vertex model fits, a 900-vertex one never does.
    InitGameHeap(*this, 2048);
    tools::ModelPack big = TwoKeyPack();
    std::vector<TmdVector> many(900, TmdVector{5, 6, 7});
    big.objects = {QuadObject(many)};
    big.streams = {tools::FullStream(many)};
    big.animations[0].keys[0].target = 0;
    big.animations[0].keys[1].build = {0};
    big.animations[0].keys[1].target = 0;
    PlacePack(*this, 44, PACK_AREA + PACK_STRIDE, tools::BuildModelPack(big));

    ASSERT_NE(Get(OWNERS, SLOT, 0, 0, 2), 0u);
    EXPECT_EQ(Get(OWNERS + 4, 44, 0, 0, 900), 0u);
    // The cache was given back once for it (the first model lost its slot)
    // and nothing is held for the one that did not fit.
    EXPECT_EQ(R32(OWNERS), 0u);
    EXPECT_EQ(R32(OWNERS + 4), 0u);
    for (uint32_t i = 0; i < ANIM_CACHE_SLOT_COUNT; ++i) EXPECT_EQ(State(i), ANIM_SLOT_FREE) << i;
    // Emptying the cache is enough for a model that fits the whole heap.
    ASSERT_NE(Get(OWNERS, SLOT, 0, 0, 100), 0u);
    EXPECT_EQ(Get(OWNERS + 8, SLOT, 0, 1, 200), AnimCacheSlotAddr(1));
    EXPECT_EQ(R32(OWNERS), 0u) << "released to make room";
    EXPECT_EQ(R32(OWNERS + 8), AnimCacheSlotAddr(1));
}

TEST_F(AnimCacheTest, StreamsWriteNoFurtherThanTheBlockAndTheWorkArray) {
    // A base stream listing 40 vertices for a model of 10, and a target
    // stream listing 2000: the block (10 x 8 bytes) and the work array end
    // where they end.
    tools::ModelPack p = TwoKeyPack();
    std::vector<TmdVector> longer(40, TmdVector{-3, -4, -5});
    p.streams[0] = tools::FullStream(longer);
    std::vector<TmdVector> longest(2000, TmdVector{9, 9, 9});
    p.streams[1] = tools::FullStream(longest);
    PlacePack(*this, 45, PACK_AREA + PACK_STRIDE, tools::BuildModelPack(p));
    const uint32_t workEnd = ANIM_WORK_VERTICES + 8 * ANIM_WORK_VERTEX_COUNT;
    W32(workEnd, 0xA5A5A5A5);
    W32(ANIM_WORK_VERTICES + 8 * N, 0x5A5A5A5A);
    const uint32_t s = Get(OWNERS, 45, 0, 5);
    ASSERT_NE(s, 0u);
    const uint32_t block = R32(s + ACS_BLOCK);
    EXPECT_EQ(int16_t(R16(block + 8 * (N - 1))), -3);
    EXPECT_EQ(R32(ANIM_WORK_VERTICES + 8 * N), 0x5A5A5A5Au);
    EXPECT_EQ(R32(workEnd), 0xA5A5A5A5u);
    // The heap's chain past the block is intact: the next block is carved
    // right after it.
    const uint32_t second = Core_Call(ram, cpu, Mem_Alloc, {64});
    EXPECT_EQ(second, block + 8 * N + 4);

    // More vertices than the work array holds: drawn unanimated, nothing
    // written.
    EXPECT_EQ(Get(OWNERS + 4, 45, 0, 5, ANIM_WORK_VERTEX_COUNT + 1), 0u);
    EXPECT_EQ(R32(workEnd), 0xA5A5A5A5u);
    // As many as it holds: animated, up to its last word.
    EXPECT_NE(Get(OWNERS + 8, 45, 0, 5, ANIM_WORK_VERTEX_COUNT), 0u);
    EXPECT_EQ(R32(workEnd), 0xA5A5A5A5u);

    // The table routines on a loose stream stop at the work array's size.
    const uint32_t stream = PACK_AREA + 3 * PACK_STRIDE;
    WriteBytes(stream, tools::EncodeVertexStream(tools::FullStream(std::vector<TmdVector>(1200, TmdVector{1, 1, 1}))));
    Args(ANIM_WORK_VERTICES, stream);
    Call(ApplyVertexStream);
    EXPECT_EQ(R32(workEnd), 0xA5A5A5A5u);
    Args(ANIM_WORK_VERTICES, stream, 4096);
    Call(BlendTowardStream);
    EXPECT_EQ(R32(workEnd), 0xA5A5A5A5u);
}

TEST_F(AnimCacheTest, RunsAndDamagedAnimationData) {
    // A run of 0 moves nothing: the vertex after it is vertex 0.
    const uint32_t stream = PACK_AREA + 3 * PACK_STRIDE;
    tools::VertexStream s;
    s.entries = {tools::StreamRun(0), tools::StreamVertex(10, 20, 30), tools::StreamRun(2), tools::StreamVertex(1, 2, 3)};
    WriteBytes(stream, tools::EncodeVertexStream(s));
    for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t a = 0; a < 3; ++a) W16(ANIM_WORK_VERTICES + 8 * i + 2 * a, 100);
    Args(ANIM_WORK_VERTICES, stream);
    Call(ApplyVertexStream);
    EXPECT_EQ(Work(0, 0), 10);
    EXPECT_EQ(Work(1, 0), 100);
    EXPECT_EQ(Work(3, 2), 3);
    for (auto [n, entry] : {std::pair{0u, 6u}, {1u, 0u}, {2u, 0u}, {3u, 16u}, {4u, 0u}}) {
        Args(stream, n);
        Call(FindStreamVertex);
        EXPECT_EQ(Result(), entry ? stream + entry : 0u) << n;
    }
    // Blending halfway toward (10, 20, 30) from 100 and toward (1, 2, 3).
    for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t a = 0; a < 3; ++a) W16(ANIM_WORK_VERTICES + 8 * i + 2 * a, 100);
    Args(ANIM_WORK_VERTICES, stream, 2048);
    Call(BlendTowardStream);
    EXPECT_EQ(Work(0, 1), 60);
    EXPECT_EQ(Work(3, 2), 51);

    // Offsets outside the pack: each is found as nothing, and the model is
    // drawn unanimated or left unblended.
    const tools::ModelPackLayout l = tools::ModelPackLayoutOf(TwoKeyPack());
    const uint32_t length = R32(pack);
    struct Damage {
        uint32_t at, value;
        uint32_t want;  // 0 unanimated, 1 animated
    } damages[] = {
        {PACK_ANIMATIONS, length - 2, 0},          // the animation table
        {l.animationTable, length, 0},             // animation 0's record
        {l.animations[0] + 4, length + 64, 0},     // its first key frame
        {l.animations[0], 0xFFFF, 0},              // a key count past the pack
        {l.keys[0][0] + 6, 0x7FFF, 0},             // build streams past the pack
        {l.streamTable + 4, 0x10000000, 1},        // the target stream: not blended
        {PACK_STREAMS, 0xFFFFFFF0, 1},             // the stream table: nothing decoded, nothing blended
    };
    for (const Damage& d : damages) {
        PlacePack(*this, SLOT, PACK_AREA, tools::BuildModelPack(TwoKeyPack()));
        Call(AnimCacheFreeAll);
        if (d.at == l.animations[0] || d.at == l.keys[0][0] + 6)
            W16(pack + d.at, uint16_t(d.value));
        else
            W32(pack + d.at, d.value);
        const uint32_t got = Get(OWNERS, SLOT, 0, 5);
        EXPECT_EQ(got != 0, d.want == 1) << std::hex << d.at;
        if (got == 0) continue;
        // Decoded from what the pack still holds: without its target the
        // key frame is its base pose; without streams the model itself.
        for (uint32_t v = 0; v < N; ++v) EXPECT_EQ(Work(v, 0), Pose(0)[v].x) << std::hex << d.at << " vertex " << v;
    }
}

TEST_F(AnimCacheTest, BuildStreamsApplyInOrderAndAKeyFrameWithoutThemCopiesTheModel) {
    // Model: Pose(0). Stream 1, the base, lists vertex 3 between runs of 3
    // and 6 (its last run reaches the model's last vertex); stream 2 lists
    // vertices 5 and 7; stream 3 lists nothing (no blend). Animation 0's key
    // frame builds 1 then 2; animation 1's has no build stream at all.
    const std::vector<TmdVector> model = Pose(0);
    const TmdVector v3{-111, 222, -333}, v5{444, -555, 666}, v7{-777, 888, -999};
    tools::ModelPack p;
    p.objects = {QuadObject(model)};
    p.animated = true;
    tools::VertexStream base, over, none;
    base.entries = {tools::StreamRun(3), tools::StreamVertex(v3.x, v3.y, v3.z), tools::StreamRun(6)};
    over.entries = {tools::StreamRun(5), tools::StreamVertex(v5.x, v5.y, v5.z), tools::StreamRun(1),
                    tools::StreamVertex(v7.x, v7.y, v7.z)};
    p.streams = {tools::FullStream(Pose(2)), base, over, none};
    tools::KeyFrame built;
    built.duration = 10;
    built.target = 3;
    built.build = {1, 2};
    tools::KeyFrame bare;
    bare.duration = 10;
    bare.target = 3;
    p.animations = {tools::Animation{{built}}, tools::Animation{{bare}}};
    const uint32_t at = PlacePack(*this, 46, PACK_AREA + PACK_STRIDE, tools::BuildModelPack(p));
    // The halfword after the bare key frame's count names stream 0, which
    // must not be taken for a base stream.
    W16(at + tools::ModelPackLayoutOf(p).keys[1][0] + 8, 0);

    for (uint32_t animation : {0u, 1u}) {
        Call(AnimCacheFreeAll);
        InitGameHeap(*this);
        W16(0x80151106, 0x5555);
        const uint32_t s = Get(OWNERS, 46, animation, 0);
        ASSERT_NE(s, 0u) << animation;
        for (uint32_t v = 0; v < N; ++v) {
            TmdVector want = model[v];
            if (animation == 0 && v == 3) want = v3;
            if (animation == 0 && v == 5) want = v5;
            if (animation == 0 && v == 7) want = v7;
            for (uint32_t a = 0; a < 3; ++a) EXPECT_EQ(Work(v, a), Axis(want, a)) << animation << " vertex " << v;
            // The single-vertex routine finds the same point, in three
            // halfwords and no more.
            Args(46, animation, 0, v);
            StackArg(0, 0x80151100);
            Call(GetAnimatedVertex);
            EXPECT_EQ(int16_t(R16(0x80151100 + 2 * (v % 3))), Axis(want, v % 3)) << animation << " vertex " << v;
            EXPECT_EQ(R16(0x80151106), 0x5555u);
        }
        // Nothing was written past the slot's block of 10 vertices: the
        // next block is carved right after it.
        const uint32_t block = R32(s + ACS_BLOCK);
        EXPECT_EQ(Core_Call(ram, cpu, Mem_Alloc, {64}), block + 8 * N + 4) << animation;
    }

    // The table's decoder on its own: runs take the model's vertices and
    // move the destination on.
    const uint32_t stream = PACK_AREA + 3 * PACK_STRIDE, from = 0x80151200, to = 0x80151300;
    tools::VertexStream s;
    s.entries = {tools::StreamRun(2), tools::StreamVertex(7, 8, 9), tools::StreamRun(1), tools::StreamVertex(4, 5, 6)};
    WriteBytes(stream, tools::EncodeVertexStream(s));
    for (uint32_t i = 0; i < 5 * 4; ++i) W16(from + 2 * i, uint16_t(100 + i));
    for (uint32_t i = 0; i < 5 * 4; ++i) W16(to + 2 * i, 0);
    Args(to, from, stream);
    Call(BuildKeyFrame);
    const int want[5][3] = {{100, 101, 102}, {104, 105, 106}, {7, 8, 9}, {112, 113, 114}, {4, 5, 6}};
    for (uint32_t v = 0; v < 5; ++v)
        for (uint32_t a = 0; a < 3; ++a) EXPECT_EQ(int16_t(R16(to + 8 * v + 2 * a)), want[v][a]) << v << " " << a;
}

TEST_F(AnimCacheTest, TheCacheRoutinesTouchTwelveSlotsAndNoMore) {
    // The 20 bytes after the twelfth slot look like a taken slot.
    const uint32_t past = AnimCacheSlotAddr(0) + 12 * 20;
    EXPECT_EQ(past, 0x80190B58u + 240);
    W16(past + ACS_STATE, ANIM_SLOT_USED);
    W32(past + ACS_BLOCK, 0x80123450);
    Call(AnimCacheAge);
    EXPECT_EQ(R16(past + ACS_STATE), ANIM_SLOT_USED);
    Call(AnimCacheClear);
    EXPECT_EQ(R16(past + ACS_STATE), ANIM_SLOT_USED);
    EXPECT_EQ(R32(past + ACS_BLOCK), 0x80123450u);
    Call(AnimCacheFreeAll);
    Call(AnimCacheFreeUnused);
    EXPECT_EQ(R16(past + ACS_STATE), ANIM_SLOT_USED);
    EXPECT_EQ(R32(past + ACS_BLOCK), 0x80123450u);
}

// A stream that ends at the pack's last byte is read to its end: a base
// stream closing with a run (vertex 0 at (7, 8, 9), then the model's other
// nine) and, in a second pack, a target stream closing with a vertex entry
// (vertex 0 toward (107, 108, 109)).
TEST_F(AnimCacheTest, AStreamEndingAtThePacksLastByteIsReadToItsEnd) {
    const tools::ModelPackLayout l = tools::ModelPackLayoutOf(TwoKeyPack());
    auto withLastStream = [&](uint32_t stream, const std::vector<uint16_t>& halves) {
        std::vector<uint8_t> b = tools::BuildModelPack(TwoKeyPack());
        const uint32_t at = uint32_t(b.size());
        for (uint16_t h : halves) {
            b.push_back(uint8_t(h));
            b.push_back(uint8_t(h >> 8));
        }
        for (int i = 0; i < 4; ++i) {
            b[size_t(i)] = uint8_t(b.size() >> (8 * i));
            b[l.streamTable + 4 * stream + size_t(i)] = uint8_t(at >> (8 * i));
        }
        return b;
    };
    PlacePack(*this, 47, PACK_AREA + PACK_STRIDE, withLastStream(0, {2, 7, 8, 9, 0x8000, 9}));
    ASSERT_NE(Get(OWNERS, 47, 0, 0), 0u);
    EXPECT_EQ(Work(0, 0), 7);
    EXPECT_EQ(Work(0, 2), 9);
    for (uint32_t v = 1; v < N; ++v) EXPECT_EQ(Work(v, 1), Pose(0)[v].y) << "vertex " << v << " from the run";

    Call(AnimCacheFreeAll);
    PlacePack(*this, 48, PACK_AREA + 2 * PACK_STRIDE, withLastStream(1, {1, 107, 108, 109}));
    ASSERT_NE(Get(OWNERS + 4, 48, 0, 5), 0u);
    EXPECT_NEAR(Work(0, 0), Pose(0)[0].x + (107 - Pose(0)[0].x) * 0.5, 1.0);
    EXPECT_NEAR(Work(0, 2), Pose(0)[0].z + (109 - Pose(0)[0].z) * 0.5, 1.0);
}

}  // namespace
