// Action 3, how every enemy dies: the death animation, a coin drop and the
// item at its middle, a pause, the fade of the model, the map module told,
// and the slot left as the kind asks: dead for good, dormant again, held, or
// freed. A branch of UpdateEnemyAI's switch (enemy_ai.h).
//
// The death counter (s16 +112): 0 while the animation plays; 15-37 the
// pause and the fade; 38 the end; 99 a hit zone that died with its parent.
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "game/core/game_math.h"
#include "game/core/map_load.h"
#include "game/objects/enemy.h"
#include "game/objects/enemy_ai.h"
#include "game/objects/enemy_spawn.h"
#include "game/objects/object_spawn.h"

namespace {

// The return address the interpreted death hook sees: inside UpdateEnemyAI.
constexpr uint32_t UPDATE_ENEMY_AI_ADDRESS = 0x8003FBF8;

constexpr int16_t COUNTER_PAUSE = 15, COUNTER_FADE = 20, COUNTER_FADE_LAST = 37;
constexpr uint8_t FADE_DRAW_MODE = 1, FADE_DRAW_VALUE = 66;
constexpr int16_t FADE_START_LEVEL = 1024, FADE_STEP = 192, FADE_FULL = 4096;
// A held death (flag 0x800) freezes from this frame on.
constexpr uint32_t HOLD_FRAME = 0x400;
constexpr uint32_t DROP_FRAME = 0x800;
// The drop pools of SpawnProjectile: an action's item, a placement's item.
constexpr uint32_t POOL_ACTION_DROP = 1, POOL_PLACED_DROP = 0;

void SlideToStop(const EnemyTick& k) { k.Slide(k.T8(ENEMY_TYPE_ACCELERATION) * 2, 10); }

// At the middle of the animation: a coin drop of about the type's amount,
// and the item by kind, half the body height above the feet.
void Drops(const EnemyTick& k) {
    const uint32_t position = k.e + ENEMY_X;
    const uint32_t lift = U32(NegWrap(int32_t(k.E16(ENEMY_HEIGHT) >> 1)));
    const int32_t amount = int32_t(k.T16(ENEMY_TYPE_DEATH_AMOUNT));
    const uint16_t n = uint16_t(amount + S32(Core_Call(k.ram, k.cpu, RandomCentered, {U32(amount)})));
    if (n != 0) Core_Call(k.ram, k.cpu, SpawnEffectObject, {n, position, lift});
    switch (k.E8(ENEMY_KIND)) {
        case ENEMY_KIND_ONCE:
        case ENEMY_KIND_CHILD: {
            const uint32_t item = k.A8(12);
            if (item != 255 && Sra(k.Rand(), 7) < int32_t(k.A8(13)))
                Core_Call(k.ram, k.cpu, SpawnProjectile, {POOL_ACTION_DROP, item, position, lift});
            break;
        }
        case ENEMY_KIND_REMEMBERED: {
            const uint32_t item = k.E8(ENEMY_DROP_ITEM);
            if (item != 255) Core_Call(k.ram, k.cpu, SpawnProjectile, {POOL_PLACED_DROP, item, position, lift});
            break;
        }
        default:
            break;
    }
}

void Finish(const EnemyTick& k) {
    const uint32_t ra = k.cpu[RA];
    k.cpu[RA] = UPDATE_ENEMY_AI_ADDRESS;
    Core_CallAddressWith(k.ram, k.cpu, Map_HookAddress(k.ram, MAP_HOOK_ON_ENEMY_DEATH), {k.e});
    k.cpu[RA] = ra;
    switch (k.E8(ENEMY_KIND)) {
        case ENEMY_KIND_REMEMBERED:
            Core_Call(k.ram, k.cpu, MarkEnemyDead, {k.e});
            break;
        case ENEMY_KIND_RESPAWNING:
            k.SetE8(ENEMY_ACTIVITY, ENEMY_ACTIVITY_DORMANT);
            Core_Call(k.ram, k.cpu, PlaceEnemyAtHome, {k.e});
            break;
        case ENEMY_KIND_SUMMONED:
            // The dynamic slot is free again.
            k.SetE8(ENEMY_KIND, ENEMY_KIND_FREE);
            k.SetE8(ENEMY_ACTIVITY, ENEMY_ACTIVITY_DORMANT);
            break;
        default:
            k.SetE8(ENEMY_ACTIVITY, ENEMY_ACTIVITY_HELD);
            Core_Call(k.ram, k.cpu, PlaceEnemyAtHome, {k.e});
            break;
    }
}

}  // namespace

void EnemyAI_Death(const EnemyTick& k) {
    if (k.FirstTick()) {
        k.SetPhase(ENEMY_PHASE_RUNNING);
        k.StartAnimation(k.A8(ENEMY_ACTION_ANIMATION));
        k.SetWork(0, 0);
        // A dying enemy no longer rides a map object.
        k.SetE32(ENEMY_FLAGS, int32_t(k.Flags() & ~ENEMY_FLAG_RIDES_OBJECT));
    }
    const int32_t c = k.Work(0);
    if (c == 0) {
        // A held enemy stays frozen in its death from HOLD_FRAME on, with no
        // slide.
        if (k.Frame() < HOLD_FRAME || !(k.Flags() & ENEMY_FLAG_HIT_HOLD)) {
            k.PlayAnimation(k.Step());
            if (k.FramePassed(DROP_FRAME)) Drops(k);
            if (k.AnimationEnded() || k.Step() == 0) k.SetWork(0, COUNTER_PAUSE);
            SlideToStop(k);
        }
        return;
    }
    if (c == ENEMY_DEATH_WITH_PARENT) return;
    k.SetWork(0, c + 1);
    if (c == COUNTER_FADE) {
        k.SetE8(ENEMY_DRAW_MODE, FADE_DRAW_MODE);
        k.SetE8(ENEMY_DRAW_VALUE, FADE_DRAW_VALUE);
        k.SetE16(ENEMY_DRAW_LEVEL, FADE_START_LEVEL);
    } else if (c > COUNTER_FADE && c <= COUNTER_FADE_LAST) {
        const int32_t level = k.ES16(ENEMY_DRAW_LEVEL) + FADE_STEP;
        k.SetE16(ENEMY_DRAW_LEVEL, level > FADE_FULL ? FADE_FULL : level);
    } else if (c > COUNTER_FADE_LAST) {
        Finish(k);
    }
    SlideToStop(k);
}
