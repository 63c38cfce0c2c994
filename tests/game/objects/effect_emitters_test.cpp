// The emitters' children as they come out: the glow at a vertex takes the
// effect's pitch, a heading spread by (r >> 7) - 128 (then its own set-up's
// spread), the effect's flags and a frame count of 2; the particles and the
// burst's flames carry the fourth word of their parent's position.
#include "game/objects/effect_emitters.h"

#include <vector>

#include "console/system/bios_stubs.h"
#include "core/bios.h"
#include "tests/game/objects/effect_fixture.h"

using namespace effect_test;

namespace {

struct EffectEmittersTest : EffectFixture {
    int32_t Rand() { return int32_t(Core_Call(ram, cpu, BiosStub_Rand)); }
};

// EmitFromEffectVertex: r := (pitch, heading + (r1 >> 7) - 128, roll); the
// glow (type 100) starts from r and spreads its heading, then its pitch, by
// (r >> 7) - 128 of two more draws, its roll 0.
TEST_F(EffectEmittersTest, AVertexGlowTakesThePitchAndTheSpreadHeadingOfItsEffect) {
    for (const uint32_t seed : {1u, 500u, 77777u}) {
        ClearPool();
        const uint32_t e = Live(9, 0x16, 10, 1000, -2000, 3000);
        W16(e + EFFECT_PITCH, 300);
        W16(e + EFFECT_HEADING, 1500);
        W16(e + EFFECT_ROLL, 700);
        MakeCurrent(e);
        Bios_SetRandSeed(seed);
        const int32_t r1 = Rand(), r2 = Rand(), r3 = Rand();
        Bios_SetRandSeed(seed);
        CallWith(EmitFromEffectVertex, {e, 0});
        const std::vector<uint32_t> glow = OfType(EFFECT_TYPE_VERTEX_GLOW);
        ASSERT_EQ(glow.size(), 1u);
        const uint32_t g = glow[0];
        EXPECT_EQ(S16At(g + EFFECT_HEADING), 1500 + (r1 >> 7) - 128 + (r2 >> 7) - 128) << seed;
        EXPECT_EQ(S16At(g + EFFECT_PITCH), 300 + (r3 >> 7) - 128) << seed;
        EXPECT_EQ(S16At(g + EFFECT_ROLL), 0);
        EXPECT_EQ(R8(g + EFFECT_KIND), 0x16u) << "its parent's flags";
        EXPECT_EQ(R8(g + EFFECT_STATE), 2);
    }
}

// Every copy of a whole position takes its fourth word along: a particle
// from EmitEffectParticle and the flames of SpawnBurstRing have their
// parent's w.
TEST_F(EffectEmittersTest, ParticlesAndFlamesCarryTheFourthWordOfTheirParentsPosition) {
    const uint32_t parent = Live(4, 0x12, 106, 5000, -900, 7000, 10, 20, 30);
    W32(parent + EFFECT_W, 0x13572468);
    MakeCurrent(parent);
    W32(CURRENT_EFFECT_INDEX, 4);
    CallWith(EmitEffectParticle, {parent, uint32_t(-1), uint32_t(-3), 2048, 0, 9, 14, 3, 4096, 0, 0, 0, 0, 0});
    const std::vector<uint32_t> p = OfType(EFFECT_TYPE_PARTICLE);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(R32(p[0] + EFFECT_W), 0x13572468u);
    CallWith(SpawnBurstRing, {3, 500, 0, 10});
    const std::vector<uint32_t> f = OfType(EFFECT_TYPE_BURST_FLAME);
    ASSERT_EQ(f.size(), 3u);
    for (uint32_t e : f) EXPECT_EQ(R32(e + EFFECT_W), 0x13572468u);
}

}  // namespace
