#include "game/objects/object_spawn.h"

#include "console/geometry/fixed_math.h"
#include "console/system/bios_stubs.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/routine_list.h"
#include "game/objects/object_pool.h"
#include "game/objects/world_object.h"

namespace {

int32_t S32At(const uint8_t* ram, uint32_t a) { return S32(Ram_Read32(ram, a)); }

int32_t Random(uint8_t* ram, CpuState& cpu) { return S32(Core_Call(ram, cpu, BiosStub_Rand)); }

// A slot of the pool, stamped with the pool's serial, which then counts on
// (16 bits). 0 when the pool yields none: every slot stamped with the
// counter's own value (ages of 0), which only a counter run round 65536
// times or a foreign stamp gives. The console went on with address 0 and
// wrote the new object over low RAM; no object is made then.
uint32_t TakeSlot(uint8_t* ram, CpuState& cpu, uint32_t first, uint32_t serialWord) {
    const uint16_t serial = Ram_Read16(ram, serialWord);
    const uint32_t o = Core_Call(ram, cpu, TakeObjectSlot, {first, OBJECT_POOL_SIZE, serial});
    if (o == 0) return 0;
    Ram_Write16(ram, serialWord, uint16_t(serial + 1));
    Ram_Write16(ram, o + OBJECT_SERIAL, serial);
    return o;
}

}  // namespace

void SpawnProjectile(uint8_t* ram, CpuState& cpu) {
    const bool drop = (cpu[A0] & 0xFF) != 0;
    const uint8_t item = uint8_t(cpu[A1]);
    const uint32_t position = cpu[A2];
    const int32_t lift = S32(cpu[A3]);
    const uint32_t o = drop ? TakeSlot(ram, cpu, OBJECT_POOL_DROP, OBJECT_SERIAL_POOL_DROP)
                            : TakeSlot(ram, cpu, OBJECT_POOL_PROJECTILE, OBJECT_SERIAL_POOL_PROJECTILE);
    if (o == 0) return;
    Ram_Write16(ram, o + OBJECT_TYPE_ID, item);
    Core_Call(ram, cpu, ResetObject, {o});
    Ram_Write32(ram, o + OBJECT_X, Ram_Read32(ram, position));
    Ram_Write32(ram, o + OBJECT_Y, U32(AddWrap(S32At(ram, position + 4), lift)));
    Ram_Write32(ram, o + OBJECT_Z, Ram_Read32(ram, position + 8));
    Ram_Write16(ram, o + OBJECT_HEADING, uint16_t(Sra(Random(ram, cpu), 3)));
    // The way the item comes to rest, by its category.
    const uint8_t category = Ram_Read8(ram, ObjectTypeAddr(item) + OBJECT_TYPE_CATEGORY);
    switch (category) {
        case 16:
        case 19:
        case 22: Core_Call(ram, cpu, SetObjectClassIfNone, {o, OBJECT_CLASS_ITEM_96}); break;  // falls, tips over
        case 23: Core_Call(ram, cpu, SetObjectClassIfNone, {o, OBJECT_CLASS_ITEM_97}); break;  // falls spinning
        case 17:
        case 18:
        case 20:
        case 21:
        case 24:
        case 25:
        case 32:
            Core_Call(ram, cpu, SetObjectClassIfNone, {o, OBJECT_CLASS_ITEM_98});  // bounces
            Ram_Write16(ram, o + OBJECT_REST_ANGLE, item == ITEM_RESTS_ON_SIDE ? 1024 : 0);
            break;
        default: break;  // 26-31 and the others lie where they were made
    }
    Ram_Write16(ram, o + OBJECT_FALL_SPEED, 0);
    Ram_Write8(ram, o + OBJECT_PARAM0, OBJECT_LOCK_NONE);
}

void SpawnEffectObject(uint8_t* ram, CpuState& cpu) {
    const uint16_t amount = uint16_t(cpu[A0]);
    const uint32_t position = cpu[A1];
    const int32_t lift = S32(cpu[A2]);
    // The console reset the slot before it stamped the serial; neither
    // touches what the other writes.
    const uint32_t o = TakeSlot(ram, cpu, OBJECT_POOL_EFFECT, OBJECT_SERIAL_POOL_EFFECT);
    if (o == 0) return;
    Core_Call(ram, cpu, ResetObject, {o});
    Ram_Write16(ram, o + OBJECT_TYPE_ID, OBJECT_TYPE_COIN_DROP);
    Ram_Write16(ram, o + OBJECT_PARAM_WORD, amount);
    // A point COIN_DROP_DISTANCE from the given one in a random direction.
    const int32_t a = Random(ram, cpu) / 8;
    const int32_t s = Geo_SinFixed(ram, a), c = Geo_CosFixed(ram, a);
    Ram_Write32(ram, o + OBJECT_X, U32(AddWrap(S32At(ram, position), Sra(s * COIN_DROP_DISTANCE, 12))));
    Ram_Write32(ram, o + OBJECT_Y, U32(AddWrap(S32At(ram, position + 4), lift)));
    Ram_Write32(ram, o + OBJECT_Z, U32(AddWrap(S32At(ram, position + 8), Sra(c * COIN_DROP_DISTANCE, 12))));
    Ram_Write16(ram, o + OBJECT_HEADING, uint16_t(Sra(Random(ram, cpu), 3)));
    Core_Call(ram, cpu, SetObjectClassIfNone, {o, OBJECT_CLASS_ITEM_98});
    Ram_Write8(ram, o + OBJECT_PARAM0, OBJECT_LOCK_NONE);
    Ram_Write16(ram, o + OBJECT_FALL_SPEED, uint16_t(COIN_THROW_SPEED));
}

DM_ROUTINES(
    DM_ROUTINE(0x80038EF4, SpawnProjectile),
    DM_ROUTINE(0x80039068, SpawnEffectObject));
