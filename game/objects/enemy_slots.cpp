#include "game/objects/enemy_slots.h"

#include "core/arith.h"
#include "core/console_ram.h"
#include "core/routine_list.h"
#include "game/objects/enemy.h"

bool Enemy_TypeIsLoaded(const uint8_t* ram, uint32_t t) {
    if (t >= ENEMY_TYPE_COUNT) return false;
    for (uint32_t n = 0; n <= t; ++n)
        if (Ram_Read8(ram, EnemyTypeAddr(n) + ENEMY_TYPE_END) == ENEMY_TYPE_LIST_END) return false;
    return true;
}

uint32_t Enemy_LinkedSlot(const uint8_t* ram, uint32_t slot) {
    const int32_t link = S16(Ram_Read16(ram, slot + ENEMY_LINK));
    if (link < 0 || link >= int32_t(ENEMY_SLOT_COUNT)) return 0;
    return EnemySlotAddr(uint32_t(link));
}

void Enemy_RelocateTypes(uint8_t* ram) {
    for (uint32_t n = 0; n < ENEMY_TYPE_COUNT; ++n) {
        const uint32_t type = EnemyTypeAddr(n);
        if (Ram_Read8(ram, type + ENEMY_TYPE_END) == ENEMY_TYPE_LIST_END) break;
        for (uint32_t k = 0; k < ENEMY_TYPE_ACTION_COUNT; ++k) {
            const uint32_t w = type + ENEMY_TYPE_FIRST_ACTION + 4 * k;
            const uint32_t offset = Ram_Read32(ram, w);
            // The console added any offset to the data's base; one from a
            // damaged map file pointed anywhere in RAM, and every reader
            // of the action would have taken that as a record. An action
            // must start inside the type data.
            Ram_Write32(ram, w, offset < ENEMY_TYPE_DATA_SIZE ? ENEMY_TYPE_DATA + offset : 0);
        }
    }
}

void SetCurrentEnemy(uint8_t* ram, CpuState& cpu) {
    const uint32_t slot = cpu[A0];
    if (slot == 0) {
        Ram_Write32(ram, CURRENT_ENEMY, 0);
        Ram_Write32(ram, CURRENT_ENEMY_TYPE, 0);
        Ram_Write32(ram, CURRENT_ENEMY_TYPE_INDEX, 0);
        Ram_Write32(ram, PARENT_ENEMY, 0);
        Ram_Write32(ram, PARENT_ENEMY_TYPE, 0);
        return;
    }
    const uint32_t t = Ram_Read8(ram, slot + ENEMY_TYPE);
    const uint32_t type = EnemyTypeAddr(t);
    Ram_Write32(ram, CURRENT_ENEMY, slot);
    Ram_Write32(ram, CURRENT_ENEMY_TYPE, type);
    Ram_Write32(ram, CURRENT_ENEMY_TYPE_INDEX, t);
    if (Ram_Read32(ram, type + ENEMY_TYPE_FLAGS) & ENEMY_FLAG_ATTACHED) {
        // The console took the link as a slot index whatever it held; a
        // link outside the 200 slots names no parent (readers take 0 as a
        // parent that is not active).
        const uint32_t parent = Enemy_LinkedSlot(ram, slot);
        Ram_Write32(ram, PARENT_ENEMY, parent);
        Ram_Write32(ram, PARENT_ENEMY_TYPE, parent == 0 ? 0 : EnemyTypeAddr(Ram_Read8(ram, parent + ENEMY_TYPE)));
    }
}

void RelocateEnemyTypes(uint8_t* ram, CpuState&) { Enemy_RelocateTypes(ram); }

void ClearEnemies(uint8_t* ram, CpuState&) {
    Ram_Write32(ram, ENEMY_FRAME_COUNTER, 0);
    for (uint32_t i = 0; i < ENEMY_SLOT_COUNT; ++i) {
        const uint32_t slot = EnemySlotAddr(i);
        Ram_Write8(ram, slot + ENEMY_KIND, ENEMY_KIND_FREE);
        Ram_Write8(ram, slot + ENEMY_ACTIVITY, ENEMY_ACTIVITY_DORMANT);
        Ram_Write32(ram, slot + ENEMY_ANIM_OWNER, 0);
    }
    Ram_Write8(ram, ENEMY_COLLISION_MASK, 0);
}

void FindFreeEnemySlot(uint8_t* ram, CpuState& cpu) {
    cpu[V0] = 0;
    for (uint32_t i = ENEMY_POOL_FIRST; i < ENEMY_SLOT_COUNT; ++i) {
        if (Ram_Read8(ram, EnemySlotAddr(i) + ENEMY_KIND) == ENEMY_KIND_FREE) {
            cpu[V0] = EnemySlotAddr(i);
            return;
        }
    }
}

DM_ROUTINES(
    DM_ROUTINE(0x8003B748, FindFreeEnemySlot),
    DM_ROUTINE(0x8003BB10, ClearEnemies),
    DM_ROUTINE(0x8003D748, SetCurrentEnemy),
    DM_ROUTINE(0x80042244, RelocateEnemyTypes));
