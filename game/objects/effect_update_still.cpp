// The rows of the effects that stay where they are: growing rings, the
// cures and the heal with their light, the buff auras, splashes and fire
// rain. Host helpers of UpdateParticleEffect's type switch.
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "game/core/game_math.h"
#include "game/objects/effect.h"
#include "game/objects/effect_hits.h"
#include "game/objects/effect_update_parts.h"
#include "game/objects/enemy.h"
#include "game/player/player_damage.h"
#include "game/player/player_record.h"
#include "game/render/map_lighting.h"

using namespace fx;

namespace {

// HP += n, never above the maximum.
void HealPlayer(uint8_t* ram, int32_t n) {
    const int32_t max = Ram_Read16(ram, PLAYER_RECORD + PLAYER_MAX_HP);
    int32_t hp = int32_t(Ram_Read16(ram, PLAYER_RECORD + PLAYER_HP)) + n;
    if (hp > max) hp = max;
    Ram_Write16(ram, PLAYER_RECORD + PLAYER_HP, uint16_t(hp));
}

void FadeLighting(uint8_t* ram, CpuState& cpu, uint32_t r, uint32_t g, uint32_t b, int32_t fog, int32_t factor) {
    Core_Call(ram, cpu, FadeMapLighting, {r, g, b, U32(fog), U32(factor)});
}

// The draw flags of a particle drawn in view space without the visibility
// test.
constexpr uint8_t VIEW_SPACE_PARTICLE = 14;

}  // namespace

void EffectUpdate_GroundRing(uint8_t* ram, CpuState& cpu, uint32_t e) {
    const int32_t growth = S16At(ram, e + EFFECT_WORK_66);
    AddS16(ram, e + EFFECT_SCALE_X, growth);
    const int32_t s = S16At(ram, e + EFFECT_SCALE_X);
    PutS16(ram, e + EFFECT_SCALE_Z, s);
    // Small rings hurt nobody; then the band its edge swept, in a
    // cylinder 2000 high from 1000 below it.
    if (s >= 768) {
        Core_StackFrame frame(cpu, 16);
        const uint32_t centre = frame.Base();
        PutS32(ram, centre, S32At(ram, e + EFFECT_X));
        PutS32(ram, centre + 4, AddWrap(S32At(ram, e + EFFECT_Y), 1000));
        PutS32(ram, centre + 8, S32At(ram, e + EFFECT_Z));
        PutS32(ram, centre + 12, 0);
        Core_Call(ram, cpu, AreaHit,
                  {centre, U32(SubWrap(MulWrap(4, s), MulWrap(4, growth))), U32(SubWrap(MulWrap(4, s), 1)), 2000, 4096,
                   U32(S16At(ram, e + EFFECT_WORK_68))});
    }
    if (s > S16At(ram, e + EFFECT_WORK_64)) Free(ram, e);
}

void EffectUpdate_SmokeRing(uint8_t* ram, CpuState& cpu, uint32_t e) {
    Ring(ram, cpu, e, 0x3800, S16At(ram, e + EFFECT_WORK_64), 128, 1024, true);
    // A puff of smoke rising off it.
    const int32_t r1 = Rand(ram, cpu), r2 = Rand(ram, cpu), r3 = Rand(ram, cpu);
    Core_StackFrame frame(cpu, 8);
    const uint32_t v = frame.Base();
    PutS16(ram, v, Sra(r1, 6) - 256);
    PutS16(ram, v + 2, -128 - Sra(r3, 7));
    PutS16(ram, v + 4, Sra(r2, 6) - 256);
    PutS16(ram, v + 6, 0);
    Spawn(ram, cpu, {10, 0, 101, e + EFFECT_X, v, 3072, U32(-128), 15, 18, 10});
}

void EffectUpdate_Cure(uint8_t* ram, CpuState& cpu, uint32_t e, bool heal) {
    const int32_t life = S16At(ram, e + EFFECT_LIFE);
    if (life == 12) {
        if (heal) {
            HealPlayer(ram, 150);
            Core_Call(ram, cpu, CurePlayerStatus, {STATUS_CURE_POISON});
        } else {
            Ram_Write16(ram, PLAYER_RECORD + PLAYER_POISON, 0);
        }
    }
    // Particles in view space, in front of the eye.
    Core_StackFrame frame(cpu, 16);
    const uint32_t p = frame.Base();
    for (int i = 0; i < (heal ? 3 : 1); ++i) {
        const int32_t r1 = Rand(ram, cpu), r2 = Rand(ram, cpu);
        PutS32(ram, p, Sra(r1, 5) - 512);
        PutS32(ram, p + 4, Sra(r2, 8) + 200);
        PutS32(ram, p + 8, 1024);
        PutS32(ram, p + 12, 0);
        const uint32_t child = Spawn(ram, cpu, {10, 0, 101, p, 0, 700, U32(-30), 10, heal ? 18u : 14u, U32(-10)});
        if (child != 0) {
            Put8(ram, child + EFFECT_DRAW_CONTROL, VIEW_SPACE_PARTICLE);
            Put8(ram, child + EFFECT_LAYER_MASK, 3);
        }
    }
    if (heal)
        FadeLighting(ram, cpu, 240, 240, 160, 18000, Sin(ram, life * 128));
    else
        FadeLighting(ram, cpu, 160, 180, 220, 18000, Sin(ram, life * 128));
}

void EffectUpdate_Aura(uint8_t* ram, uint32_t e, int32_t turn, uint32_t timer) {
    AddS16(ram, e + EFFECT_HEADING, turn);
    if (S16At(ram, PLAYER_RECORD + timer) == 0) Free(ram, e);
}

void EffectUpdate_Heal(uint8_t* ram, CpuState& cpu, uint32_t e) {
    const int32_t life = S16At(ram, e + EFFECT_LIFE);
    if (life == 4) HealPlayer(ram, 60);
    FadeLighting(ram, cpu, 230, 200, 160, 23000, Sin(ram, life * 256));
}

void EffectUpdate_DelayedRing(uint8_t* ram, CpuState& cpu, uint32_t e) {
    const uint32_t delay = Ram_Read8(ram, e + EFFECT_WORK_64);
    if (delay != 0) {
        Put8(ram, e + EFFECT_WORK_64, delay - 1);
        return;
    }
    Ring(ram, cpu, e, 0x3800, 504, 70, 2048);
}

void EffectUpdate_Splash(uint8_t* ram, uint32_t e) {
    const uint32_t frame = Ram_Read8(ram, e + EFFECT_STATE) + 1u;
    Put8(ram, e + EFFECT_STATE, frame);
    // It rises and falls back over eight frames.
    PutS16(ram, e + EFFECT_SCALE_Y, Sra(MulWrap(Sin(ram, int32_t(frame & 0xFF) * 256), S16At(ram, e + EFFECT_WORK_64)), 12));
    if ((frame & 0xFF) >= 8) Free(ram, e);
}

void EffectUpdate_FireRain(uint8_t* ram, CpuState& cpu, uint32_t e) {
    const int32_t who = S16At(ram, e + EFFECT_WORK_64);
    // Over the enemy in the slot it names, else (255, or an index past the
    // enemy table) round the effect itself.
    const uint32_t enemy = who == 255 ? 0 : EnemySlotOf(who);
    const uint32_t centre = enemy != 0 ? enemy + ENEMY_X : e + EFFECT_X;
    const int32_t s = enemy != 0 ? int32_t(Ram_Read16(ram, enemy + ENEMY_RADIUS)) : 1000;
    const uint32_t velocity = enemy != 0 ? enemy + ENEMY_VELOCITY : 0;
    const int64_t r1 = Rand(ram, cpu), r2 = Rand(ram, cpu);
    Core_StackFrame frame(cpu, 16);
    const uint32_t p = frame.Base();
    PutS32(ram, p, AddWrap(S32At(ram, centre), int32_t((s * r1) >> 14) - s));
    PutS32(ram, p + 4, SubWrap(S32At(ram, centre + 4), 2000));
    PutS32(ram, p + 8, AddWrap(S32At(ram, centre + 8), int32_t((r2 * s) >> 14) - s));
    PutS32(ram, p + 12, 0);
    Spawn(ram, cpu, {10, BothSides(ram, e), 0, p, velocity});
}
