#include "game/objects/effect_emitters.h"

#include "console/geometry/fixed_math.h"
#include "console/system/bios_stubs.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/routine_list.h"
#include "game/core/game_math.h"
#include "game/core/map_grid.h"
#include "game/objects/effect.h"
#include "game/objects/effect_motion.h"
#include "game/objects/effect_pool.h"

namespace {

int32_t S16At(const uint8_t* ram, uint32_t a) { return S16(Ram_Read16(ram, a)); }
int32_t S32At(const uint8_t* ram, uint32_t a) { return S32(Ram_Read32(ram, a)); }
void PutS16(uint8_t* ram, uint32_t a, int32_t v) { Ram_Write16(ram, a, uint16_t(U32(v))); }
void PutS32(uint8_t* ram, uint32_t a, int32_t v) { Ram_Write32(ram, a, U32(v)); }

// The emitters draw their random numbers from the BIOS call inline, as the
// console code did (the one generator BiosStub_Rand also draws from).
int32_t Random(uint8_t* ram, CpuState& cpu) {
    Bios_CallVector(ram, cpu, 0xA0, 0x2F);
    return S32(cpu[V0]);
}

void Point(uint8_t* ram, uint32_t at, int32_t x, int32_t y, int32_t z) {
    PutS32(ram, at, x);
    PutS32(ram, at + 4, y);
    PutS32(ram, at + 8, z);
    PutS32(ram, at + 12, 0);
}

// A position at the splash level: y in g .. g + depth (y grows downward).
// Summed in 64 bits so that a level near the end of the range cannot wrap
// round and take a point far above it for one below.
bool AtLevel(int32_t y, int32_t g, int32_t depth) { return y >= g && int64_t(y) <= int64_t(g) + depth; }

}  // namespace

void EmitFromEffectVertex(uint8_t* ram, CpuState& cpu) {
    const uint32_t e = cpu[A0], n = cpu[A1];
    Core_StackFrame frame(cpu, 24);
    const uint32_t p = frame.Base(), r = p + 16;
    // 1.
    PutS32(ram, p + 12, 0);
    Core_Call(ram, cpu, GetEffectVertexPosition, {e, n, p, e + EFFECT_SCALE_X});
    // 2. The glow leaves at a heading spread by up to half a sixteenth of a
    // turn either way.
    PutS16(ram, r, S16At(ram, e + EFFECT_PITCH));
    PutS16(ram, r + 2, AddWrap(S16At(ram, e + EFFECT_HEADING), Sra(Random(ram, cpu), 7) - 128));
    PutS16(ram, r + 4, S16At(ram, e + EFFECT_ROLL));
    PutS16(ram, r + 6, 0);
    // 3. It carries its parent's flags.
    const uint32_t child = Core_Call(ram, cpu, SpawnParticleEntity,
                                     {10, Ram_Read8(ram, e + EFFECT_KIND), EFFECT_TYPE_VERTEX_GLOW, p,
                                      EFFECT_VERTEX_GLOW_VELOCITY, r});
    // 4. Its frame count starts at 2 (type 100 homes from its fourth).
    if (child != 0) Ram_Write8(ram, child + EFFECT_STATE, 2);
}

void SpawnImpactEffect(uint8_t* ram, CpuState& cpu) {
    const uint32_t p = cpu[A0], across = cpu[A1], height = cpu[A2];
    const int32_t depth = S32(cpu[A3]);
    // 1.
    const int32_t g = S32At(ram, COLLISION_SURFACE);
    if (!AtLevel(S32At(ram, p + 4), g, depth)) {
        cpu[V0] = 0;
        return;
    }
    // 2. A full pool loses the splash; it was asked for all the same.
    Core_StackFrame frame(cpu, 16);
    const uint32_t at = frame.Base();
    Point(ram, at, S32At(ram, p), g, S32At(ram, p + 8));
    Core_Call(ram, cpu, SpawnParticleEntity, {10, 0, EFFECT_TYPE_SPLASH, at, 0, across, height});
    cpu[V0] = 1;
}

void EmitEffectParticle(uint8_t* ram, CpuState& cpu) {
    const uint32_t e = cpu[A0], scale = cpu[A3];
    const int32_t n = S32(cpu[A1]), mode = S32(cpu[A2]);
    const uint32_t growth = Core_StackArg(ram, cpu, 0), life = Core_StackArg(ram, cpu, 1);
    const uint32_t model = Core_StackArg(ram, cpu, 2), gravity = Core_StackArg(ram, cpu, 3);
    int32_t m[6];
    for (uint32_t i = 0; i < 6; ++i) m[i] = S32(Core_StackArg(ram, cpu, 4 + i));
    Core_StackFrame frame(cpu, 48);
    const uint32_t offset = frame.Base(), at = offset + 16, v = at + 16, d = v + 8;
    // 1.
    Point(ram, offset, 0, 0, 0);
    if (n != PARTICLE_NO_VERTEX) Core_Call(ram, cpu, GetEffectVertexOffset, {e, U32(n), offset, e + EFFECT_SCALE_X});
    // 2.
    PutS16(ram, v + 6, 0);
    if (mode == PARTICLE_RANDOM_BOX) {
        // Three draws, x then y then z; nothing of the effect's own motion.
        for (uint32_t i = 0; i < 3; ++i) {
            const int64_t r = Random(ram, cpu);
            PutS16(ram, v + 2 * i, AddWrap(m[2 * i + 1], int32_t((r * m[2 * i]) >> 15)));
        }
    } else {
        int32_t f;
        if (mode == PARTICLE_WITH_EFFECT) {
            for (uint32_t i = 0; i < 3; ++i) PutS16(ram, d + 2 * i, 0);
            f = m[0];
        } else if (mode == PARTICLE_FROM_VERTEX) {
            Core_StackFrame out(cpu, 16);
            Core_Call(ram, cpu, GetEffectVertexOffset, {e, U32(m[1]), out.Base(), U32(m[2])});
            for (uint32_t i = 0; i < 3; ++i) Ram_Write16(ram, d + 2 * i, uint16_t(Ram_Read32(ram, out.Base() + 4 * i)));
            f = m[0];
        } else {
            // A drift of 30 a frame backward along the effect's facing.
            Core_Call(ram, cpu, BuildObjectTransform, {e + EFFECT_PITCH, d});
            Core_Call(ram, cpu, ScaleVector3, {U32(PARTICLE_DRIFT), d});
            for (uint32_t i = 0; i < 3; ++i) PutS16(ram, d + 2 * i, NegWrap(S16At(ram, d + 2 * i)));
            f = mode;
        }
        for (uint32_t i = 0; i < 3; ++i)
            PutS16(ram, v + 2 * i,
                   AddWrap(S16At(ram, d + 2 * i), Sra(MulWrap(S16At(ram, e + EFFECT_VX + 2 * i), f), 12)));
    }
    // 3.
    for (uint32_t i = 0; i < 3; ++i)
        PutS32(ram, at + 4 * i, AddWrap(S32At(ram, e + EFFECT_X + 4 * i), S32At(ram, offset + 4 * i)));
    PutS32(ram, at + 12, S32At(ram, e + EFFECT_W));
    Core_Call(ram, cpu, SpawnParticleEntity, {10, 0, EFFECT_TYPE_PARTICLE, at, v, scale, growth, life, model, gravity});
}

void SpawnSplashRing(uint8_t* ram, CpuState& cpu) {
    const uint32_t p = cpu[A0];
    const int32_t count = S32(cpu[A1]), spread = S32(cpu[A2]), across = S32(cpu[A3]);
    const int32_t height = S32(Core_StackArg(ram, cpu, 0)), jitter = S32(Core_StackArg(ram, cpu, 1));
    // 1.
    const int32_t g = S32At(ram, COLLISION_SURFACE);
    if (!AtLevel(S32At(ram, p + 4), g, SPLASH_RING_DEPTH)) {
        cpu[V0] = 0;
        return;
    }
    // 2. The first splash at the point itself, every later one up to the
    // spread away on each axis. The size's spread is RandomCentered's own,
    // from -jitter to jitter - 1 (not half that either way).
    Core_StackFrame frame(cpu, 16);
    const uint32_t at = frame.Base();
    const int32_t x = S32At(ram, p), z = S32At(ram, p + 8);
    int32_t dx = 0, dz = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int64_t k = int64_t(S32(Core_Call(ram, cpu, RandomCentered, {U32(jitter)}))) + 4096;
        Point(ram, at, AddWrap(x, dx), g, AddWrap(z, dz));
        Core_Call(ram, cpu, SpawnParticleEntity,
                  {10, 0, EFFECT_TYPE_SPLASH, at, 0, U32(int32_t((int64_t(across) * k) >> 12)),
                   U32(int32_t((int64_t(height) * k) >> 12))});
        dx = int32_t((int64_t(spread) * Random(ram, cpu)) >> 14) - spread;
        dz = int32_t((int64_t(spread) * Random(ram, cpu)) >> 14) - spread;
    }
    // 3.
    cpu[V0] = 1;
}

void SpawnBurstRing(uint8_t* ram, CpuState& cpu) {
    const int32_t n = S32(cpu[A0]), speed = S32(cpu[A1]);
    const uint32_t vy = cpu[A2], gravity = cpu[A3];
    const uint32_t e = Ram_Read32(ram, CURRENT_EFFECT);
    // 1. The console divided before it knew there was a flame to throw: a
    // ring of none traps no more, its step is simply 0.
    int32_t a = Random(ram, cpu);
    const int32_t step = n > 0 ? DivS32NoTrap(4096, n) : 0;
    // 2. From where the effect was a frame ago.
    Core_StackFrame frame(cpu, 24);
    const uint32_t p = frame.Base(), v = p + 16;
    for (uint32_t i = 0; i < 3; ++i)
        PutS32(ram, p + 4 * i, SubWrap(S32At(ram, e + EFFECT_X + 4 * i), S16At(ram, e + EFFECT_VX + 2 * i)));
    PutS32(ram, p + 12, S32At(ram, e + EFFECT_W));
    // 3. Flames that hurt both sides, each knowing its parent.
    const uint32_t flags = Ram_Read8(ram, e + EFFECT_KIND) | EFFECT_HITS_PLAYER | EFFECT_HITS_ENEMIES;
    for (int32_t i = 0; i < n; ++i) {
        PutS16(ram, v, Sra(MulWrap(Geo_CosFixed(ram, a), speed), 12));
        Ram_Write16(ram, v + 2, uint16_t(vy));
        PutS16(ram, v + 4, Sra(MulWrap(Geo_SinFixed(ram, a), speed), 12));
        PutS16(ram, v + 6, 0);
        Core_Call(ram, cpu, SpawnParticleEntity,
                  {10, flags, EFFECT_TYPE_BURST_FLAME, p, v, Ram_Read32(ram, CURRENT_EFFECT_INDEX), gravity});
        a = AddWrap(a, step);
    }
}

DM_ROUTINES(DM_ROUTINE(0x80044784, EmitFromEffectVertex), DM_ROUTINE(0x80044814, SpawnImpactEffect),
            DM_ROUTINE(0x8004489C, EmitEffectParticle), DM_ROUTINE(0x80044B20, SpawnSplashRing),
            DM_ROUTINE(0x80044EC0, SpawnBurstRing));
