#include "game/objects/effect_pool.h"

#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/routine_list.h"
#include "game/objects/effect.h"
#include "game/objects/effect_spawn.h"
#include "game/objects/effect_update.h"
#include "game/player/player_record.h"
#include "platform/render/smooth_motion.h"

namespace {

constexpr uint32_t POOL_END = EFFECT_POOL + EFFECT_SLOT_COUNT * EFFECT_SLOT_SIZE;

void W8(uint8_t* ram, uint32_t a, uint32_t v) { Ram_Write8(ram, a, uint8_t(v)); }
void W16(uint8_t* ram, uint32_t a, uint32_t v) { Ram_Write16(ram, a, uint16_t(v)); }
int32_t S16At(const uint8_t* ram, uint32_t a) { return S16(Ram_Read16(ram, a)); }

}  // namespace

bool Effect_TypeCanSpawn(uint32_t type) {
    switch (type) {
        case 18: case 21: case 36: case 37: case 41: case 43: case 44: case 108: case 110: case 112:
            return false;
        default:
            return type <= 54 || (type >= 100 && type <= 122);
    }
}

void FindFreeEffectSlot(uint8_t* ram, CpuState& cpu) {
    cpu[V0] = 0;
    for (uint32_t n = 0; n < EFFECT_SLOT_COUNT; ++n) {
        if (Ram_Read8(ram, EffectSlotAddr(n) + EFFECT_KIND) == EFFECT_FREE) {
            cpu[V0] = EffectSlotAddr(n);
            return;
        }
    }
}

void ClearEffects(uint8_t* ram, CpuState&) {
    for (uint32_t n = 0; n < EFFECT_SLOT_COUNT; ++n) W8(ram, EffectSlotAddr(n) + EFFECT_KIND, EFFECT_FREE);
}

void UpdateEffects(uint8_t* ram, CpuState& cpu) {
    Ram_Write32(ram, CURRENT_EFFECT_INDEX, 0);
    // The index is read back from RAM each time, as the console did (an
    // update may look at it); the slot pointer walks on its own, and the
    // walk ends at the pool's end whatever the index says, so an index an
    // update left out of range cannot lead the count-down outside the pool.
    for (uint32_t e = EFFECT_POOL; e < POOL_END && S32(Ram_Read32(ram, CURRENT_EFFECT_INDEX)) < int32_t(EFFECT_SLOT_COUNT);
         e += EFFECT_SLOT_SIZE) {
        if (Ram_Read8(ram, e + EFFECT_KIND) != EFFECT_FREE) {
            Ram_Write32(ram, CURRENT_EFFECT, e);
            Ram_Write32(ram, CURRENT_SPELL, SPELL_TABLE + SPELL_RECORD_SIZE * Ram_Read8(ram, e + EFFECT_TYPE));
            const int32_t life = S16At(ram, e + EFFECT_LIFE);
            bool update = true;
            if (life != EFFECT_ENDLESS) {
                W16(ram, e + EFFECT_LIFE, U32(life - 1));
                if (S16At(ram, e + EFFECT_LIFE) == EFFECT_ENDLESS) {
                    W8(ram, e + EFFECT_KIND, EFFECT_FREE);
                    update = false;
                }
            }
            if (update) UpdateParticleEffect(ram, cpu);
        }
        Ram_Write32(ram, CURRENT_EFFECT_INDEX, Ram_Read32(ram, CURRENT_EFFECT_INDEX) + 1);
    }
}

void SpawnParticleEntity(uint8_t* ram, CpuState& cpu) {
    const uint32_t param = cpu[A0] & 0xFF, flags = cpu[A1] & 0xFF, type = cpu[A2] & 0xFF, position = cpu[A3];
    const uint32_t velocity = Core_StackArg(ram, cpu, 0);
    EffectExtraArgs extra;
    for (uint32_t i = 0; i < EFFECT_EXTRA_ARGS; ++i) extra.a[i] = Core_StackArg(ram, cpu, 1 + i);
    // 1.
    const uint32_t e = Core_Call(ram, cpu, FindFreeEffectSlot);
    if (e == 0) {
        cpu[V0] = 0;
        return;
    }
    // The slot holds another effect from here on, though the one before
    // may have left it in this very frame: smooth motion's pictures between
    // must not draw the new one on its way from the old one's place. (The
    // draw pass names an effect's model by its animation-cache owner word.)
    ZerI_Smooth_RecordRenewed(e + EFFECT_ANIM_OWNER);
    // 2.
    W8(ram, e + EFFECT_KIND, flags);
    W8(ram, e + EFFECT_TYPE, type);
    // 3. Without a position the slot keeps its last one.
    if (position != 0)
        for (uint32_t i = 0; i < 4; ++i) Ram_Write32(ram, e + EFFECT_X + 4 * i, Ram_Read32(ram, position + 4 * i));
    // 4.
    W8(ram, e + EFFECT_LAYER_MASK, 3);
    // 5. The velocity need not be aligned; without one the fourth halfword
    // stays.
    if (velocity != 0) {
        for (uint32_t i = 0; i < 8; ++i) W8(ram, e + EFFECT_VELOCITY + i, Ram_Read8(ram, velocity + i));
    } else {
        for (uint32_t i = 0; i < 3; ++i) W16(ram, e + EFFECT_VELOCITY + 2 * i, 0);
    }
    // 6.
    for (uint32_t i = 0; i < 3; ++i) W16(ram, e + EFFECT_SCALE_X + 2 * i, 4096);
    // 7.
    W8(ram, e + EFFECT_STATE, 0);
    W8(ram, e + EFFECT_PARAM, param);
    for (uint32_t i = 0; i < 3; ++i) W16(ram, e + EFFECT_ROTATION + 2 * i, 0);
    W16(ram, e + EFFECT_FRAME, 0);
    W8(ram, e + EFFECT_SPARE_5, 0);
    W8(ram, e + EFFECT_DRAW_CONTROL, EFFECT_DRAWN);
    // 8. A player's effect cast while riding starts later, clear of what
    // the player rides.
    const bool riding = Ram_Read8(ram, PLAYER_RECORD + PLAYER_MOVE_STATE) == MOVE_RIDING;
    W8(ram, e + EFFECT_DELAY, (flags & EFFECT_SOURCE_PLAYER) && riding ? EFFECT_RIDING_DELAY : 1);
    // 9.
    W16(ram, e + EFFECT_LIGHT_BLEND, 0);
    W8(ram, e + EFFECT_LIGHT_RECORD, 255);
    W8(ram, e + EFFECT_DRAW_BYTE, 255);
    W16(ram, e + EFFECT_LIFE, U32(EFFECT_ENDLESS));
    // 10. Three squares of s16 reach 3 x 2^30: summed in 64 bits, where the
    // console's 32-bit sum wrapped and took the fastest effects for slow.
    int64_t speed2 = 0;
    for (uint32_t i = 0; i < 3; ++i) {
        const int64_t v = S16At(ram, e + EFFECT_VELOCITY + 2 * i);
        speed2 += v * v;
    }
    W8(ram, e + EFFECT_SUBSTEP, speed2 > EFFECT_FAST_SQUARED ? 1 : 0);
    // 11. A type without a set-up gives its slot back at once, with the
    // common members written (a later spawn without a position starts from
    // this one's). Its caller still gets the slot's address, not 0: what it
    // writes there lands in a free slot, which the next spawn sets up again,
    // where 0 would have its writes go to the bottom of RAM.
    if (Effect_TypeCanSpawn(type))
        Effect_SetUpType(ram, cpu, e, type, extra);
    else
        W8(ram, e + EFFECT_KIND, EFFECT_FREE);
    // 12.
    cpu[V0] = e;
}

DM_ROUTINES(DM_ROUTINE(0x80042C44, FindFreeEffectSlot), DM_ROUTINE(0x80042D2C, SpawnParticleEntity),
            DM_ROUTINE(0x8004860C, ClearEffects), DM_ROUTINE(0x80048668, UpdateEffects));
