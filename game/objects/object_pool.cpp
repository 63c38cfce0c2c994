#include "game/objects/object_pool.h"

#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/routine_list.h"
#include "game/core/sound_effects.h"
#include "game/objects/world_object.h"
#include "platform/render/smooth_motion.h"

void ResetObject(uint8_t* ram, CpuState& cpu) {
    const uint32_t o = cpu[A0];
    // The order of the console's stores; type id, position, parameters,
    // serial and scratch stay as they are.
    Ram_Write8(ram, o + OBJECT_ANIMATION, OBJECT_ANIMATION_REST);
    Ram_Write16(ram, o + OBJECT_ANIM_TIME, 0);
    Ram_Write8(ram, o + OBJECT_DRAW, OBJECT_DRAW_LIT);
    Ram_Write8(ram, o + OBJECT_LAYER, 0);
    Ram_Write16(ram, o + OBJECT_ROT_Z, 0);
    Ram_Write16(ram, o + OBJECT_ROT_X, 0);
    Ram_Write16(ram, o + OBJECT_HEADING, 0);
    Ram_Write16(ram, o + OBJECT_SCALE_Z, uint16_t(OBJECT_SCALE_ONE));
    Ram_Write16(ram, o + OBJECT_SCALE_Y, uint16_t(OBJECT_SCALE_ONE));
    Ram_Write16(ram, o + OBJECT_SCALE_X, uint16_t(OBJECT_SCALE_ONE));
    Ram_Write8(ram, o + OBJECT_CLASS, OBJECT_CLASS_NONE);
    Ram_Write16(ram, o + OBJECT_DEPTH_BIAS, 0);
    Ram_Write8(ram, o + OBJECT_SECOND_LIGHT, OBJECT_LIGHT_NONE);
    Ram_Write16(ram, o + OBJECT_LIGHT_BLEND, 0);
}

namespace {

void TakeSlot(uint8_t* ram, CpuState& cpu) {
    const uint32_t first = cpu[A0];
    int32_t left = S32(cpu[A1]);
    const int32_t serial = S32(cpu[A2]);
    cpu[V0] = 0;
    // A pool that starts past the table has no slot. The walk stops at the
    // table's end too: a count running past slot 395 would have read the
    // words after the table as objects.
    if (first >= WORLD_OBJECT_COUNT) return;
    uint32_t i = first;
    uint32_t o = WorldObjectAddr(i);
    if (Ram_Read16(ram, o + OBJECT_TYPE_ID) == OBJECT_TYPE_NONE) {
        cpu[V0] = o;
        return;
    }
    int32_t bestAge = 0;
    uint32_t best = 0;
    for (;;) {
        if (U32(serial) != OBJECT_SERIAL_NONE) {
            int32_t age = serial - int32_t(Ram_Read16(ram, o + OBJECT_SERIAL));
            if (age < 0) age += 65536;
            // Strictly older: the lowest index wins a tie.
            if (age > bestAge) {
                bestAge = age;
                best = o;
            }
        }
        --left;
        if (left == 0 || i + 1 >= WORLD_OBJECT_COUNT) break;
        ++i;
        o = WorldObjectAddr(i);
        if (Ram_Read16(ram, o + OBJECT_TYPE_ID) == OBJECT_TYPE_NONE) {
            cpu[V0] = o;
            return;
        }
    }
    cpu[V0] = best;
}

}  // namespace

void TakeObjectSlot(uint8_t* ram, CpuState& cpu) {
    TakeSlot(ram, cpu);
    // The slot given holds a new object (the oldest live one's, when the
    // pool is full): smooth motion's pictures between do not draw it on its
    // way from the old one's place. (The draw pass names an object's model
    // by its animation-cache owner word.)
    if (cpu[V0] != 0) ZerI_Smooth_RecordRenewed(cpu[V0] + OBJECT_ANIM_OWNER);
}

void ClearObjects(uint8_t* ram, CpuState& cpu) {
    (void)cpu;
    for (uint32_t i = 0; i < WORLD_OBJECT_COUNT; ++i) {
        const uint32_t o = WorldObjectAddr(i);
        Ram_Write16(ram, o + OBJECT_TYPE_ID, OBJECT_TYPE_NONE);
        Ram_Write8(ram, o + OBJECT_CLASS, OBJECT_CLASS_NONE);
        Ram_Write32(ram, o + OBJECT_SERIAL, 0);
        Ram_Write32(ram, o + OBJECT_PARAM0, 0);
        Ram_Write32(ram, o + OBJECT_ANIM_OWNER, 0);
    }
    // The drop and projectile serials as one word, then the effect pool's.
    Ram_Write32(ram, OBJECT_SERIAL_POOL_DROP, 0);
    Ram_Write16(ram, OBJECT_SERIAL_POOL_EFFECT, 0);
}

void SetObjectClassIfNone(uint8_t* ram, CpuState& cpu) {
    const uint32_t o = cpu[A0];
    if (Ram_Read8(ram, o + OBJECT_CLASS) != OBJECT_CLASS_NONE) return;
    Ram_Write8(ram, o + OBJECT_CLASS, uint8_t(cpu[A1]));
    Ram_Write16(ram, o + OBJECT_STATE, 0);
}

void PlayObjectSound(uint8_t* ram, CpuState& cpu) {
    const uint32_t o = cpu[A0];
    Core_Call(ram, cpu, PlaySoundEffectNear, {cpu[A1], o + OBJECT_X, OBJECT_SOUND_VOLUME, 0});
}

DM_ROUTINES(
    DM_ROUTINE(0x80037F78, PlayObjectSound),
    DM_ROUTINE(0x80037FA8, ClearObjects),
    DM_ROUTINE(0x80038004, ResetObject),
    DM_ROUTINE(0x80038E4C, SetObjectClassIfNone),
    DM_ROUTINE(0x80038E6C, TakeObjectSlot));
