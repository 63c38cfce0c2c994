/*
 * Derives the player's fighting values from base stats, weapon, equipment, buffs and weakness.
 * RecalcPlayerStats is the centre: it rebuilds attack, defence, STR and MAG from the start, so
 * growth, level gain and equipping change only the stored sources and then call it. A source
 * changed elsewhere has no effect on the totals until that call is made. Equipping also keeps the
 * record pointers in step with the id bytes, and for a weapon loads its model into a fixed-size
 * buffer.
 */
#include "game/player/player_stats.h"

#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/core_log.h"
#include "core/routine_list.h"
#include "game/core/archive.h"
#include "game/player/player_record.h"
#include "game/render/hud.h"
#include "game/render/model_draw.h"
#include "game/render/model_packs.h"

namespace {

constexpr uint8_t RECOVERY_AFTER_EQUIP = 10;

// Equipment rules of the recalculation.
constexpr uint8_t WEAPON_HEAVY_BLADE = 10;  // defences 1 and 2 -10
constexpr uint8_t WEAPON_HEAVY_ARMS = 11;   // defences 4, 5, 7 and 8 -10
constexpr uint8_t RING_OF_FORCE = 55;
constexpr uint8_t RING_OF_MIND = 56;
constexpr uint8_t RING_OF_MIGHT = 57;
// Positions among the equipment bytes, not slot numbers, though for the rings both are the same.
constexpr uint32_t RING_BYTE_A = 5, RING_BYTE_B = 6;
constexpr int32_t WEAKNESS_STR_LOSS = 20;

uint8_t R8(const uint8_t* ram, uint32_t member) { return Ram_Read8(ram, PlayerAddr(member)); }
uint16_t R16(const uint8_t* ram, uint32_t member) { return Ram_Read16(ram, PlayerAddr(member)); }
void W8(uint8_t* ram, uint32_t member, uint32_t v) { Ram_Write8(ram, PlayerAddr(member), uint8_t(v)); }
void W16(uint8_t* ram, uint32_t member, uint32_t v) { Ram_Write16(ram, PlayerAddr(member), uint16_t(v)); }

// The console added in 16 bits: a sum past 32767 reads as negative.
void Add16(uint8_t* ram, uint32_t member, int32_t v) { W16(ram, member, uint32_t(R16(ram, member) + v)); }
uint32_t Attack(uint32_t i) { return PLAYER_ATTACK + 2 * i; }
uint32_t Defence(uint32_t i) { return PLAYER_DEFENCE + 2 * i; }

bool RingWorn(const uint8_t* ram, uint8_t ring) {
    return R8(ram, PLAYER_EQUIPMENT + RING_BYTE_A) == ring || R8(ram, PLAYER_EQUIPMENT + RING_BYTE_B) == ring;
}

// A value with bit 15 set becomes 0; optionally a cap above.
void ClampMember(uint8_t* ram, uint32_t member, bool cap) {
    uint16_t v = R16(ram, member);
    // The sign test has to come first: as an unsigned number 0xFFFA is also above the cap and
    // would end up as the maximum instead of 0.
    if (v & 0x8000) W16(ram, member, 0);
    else if (cap && v > STAT_MAX) W16(ram, member, STAT_MAX);
}

void PostHud(uint8_t* ram, CpuState& cpu, uint32_t message) {
    Core_Call(ram, cpu, PostHudMessage, {message, 0});
}

int32_t CapStat(int32_t v) { return v >= STAT_MAX + 1 ? STAT_MAX : v; }

// Counts one use and, when the count is full, raises the base stat by one and starts counting
// again. Until then nothing derived changes, so it returns without a recalculation.
void Grow(uint8_t* ram, CpuState& cpu, uint32_t uses, uint32_t base, uint32_t message) {
    W16(ram, uses, R16(ram, uses) + 1u);
    if (R16(ram, uses) < USES_PER_GROWTH) return;
    int32_t v = R16(ram, base) + 1;
    W16(ram, uses, 0);
    if (v <= STAT_MAX) {
        W16(ram, base, uint32_t(v));
        PostHud(ram, cpu, message);
    } else {
        // At the cap the counter still restarts, but no message is shown because nothing grew.
        W16(ram, base, STAT_MAX);
    }
    Core_Call(ram, cpu, RecalcPlayerStats);
}

}  // namespace

uint32_t Player_EquipmentByteOfSlot(uint32_t slot) {
    // Slots 2, 3 and 4 live in bytes 3, 4 and 2; the others keep their number. A slot outside the
    // table gives the count itself, which callers read as no byte.
    static constexpr uint8_t BYTE_OF_SLOT[PLAYER_EQUIPMENT_COUNT] = {0, 1, 3, 4, 2, 5, 6};
    return slot < PLAYER_EQUIPMENT_COUNT ? BYTE_OF_SLOT[slot] : PLAYER_EQUIPMENT_COUNT;
}

uint32_t Player_ItemRecordOf(uint32_t id) {
    // Below the first equipment id the address would land on the collision
    // result block, which holds no item; past the inventory there are no
    // items at all.
    if (id < FIRST_EQUIPMENT_ITEM || id >= INVENTORY_ITEMS) return 0;
    return ItemRecordAddr(id);
}

void AddItemDefence(uint8_t* ram, CpuState& cpu) {
    // An id without a record adds nothing, so the recalculation can pass empty equipment bytes
    // without testing them.
    uint32_t record = Player_ItemRecordOf(cpu[A0] & 0xFF);
    if (record == 0) return;
    for (uint32_t i = 0; i < PLAYER_DEFENCE_COUNT; ++i)
        Add16(ram, Defence(i), Ram_Read16(ram, record + ITEM_DEFENCE + 2 * i));
}

// Outputs are first cleared or copied from the base members, which are only read, so running it
// twice gives the same result as once.
void RecalcPlayerStats(uint8_t* ram, CpuState& cpu) {
    // 1-2.
    for (uint32_t i = 0; i < PLAYER_ATTACK_COUNT; ++i) W16(ram, Attack(i), 0);
    for (uint32_t i = 0; i < PLAYER_DEFENCE_COUNT; ++i) W16(ram, Defence(i), 0);
    W16(ram, PLAYER_STR, R16(ram, PLAYER_BASE_STR));
    W16(ram, PLAYER_MAG, R16(ram, PLAYER_BASE_MAG));
    // 3. Weakness.
    if (R16(ram, PLAYER_WEAKNESS) != 0) {
        // The floor is applied here, before the bonuses: a base of 15 becomes 0, and a might ring
        // then gives 8. Left at -5, it would give only 3.
        int32_t str = int32_t(R16(ram, PLAYER_STR)) - WEAKNESS_STR_LOSS;
        W16(ram, PLAYER_STR, uint32_t(str < 0 ? 0 : str));
    }
    // 4. The weapon's attack components, by its id (an id past the weapons,
    // which only a save can leave here, names no record).
    const uint8_t weapon = R8(ram, PLAYER_WEAPON);
    if (weapon != PLAYER_NONE && weapon < WEAPON_COUNT) {
        uint32_t record = WeaponRecordAddr(weapon);
        for (uint32_t i = 0; i < PLAYER_ATTACK_COUNT; ++i)
            Add16(ram, Attack(i), Ram_Read16(ram, record + WEAPON_ATTACK + 2 * i));
    }
    // 5. Armour, then the two rings.
    for (uint32_t b = 0; b < PLAYER_EQUIPMENT_COUNT; ++b)
        Core_Call(ram, cpu, AddItemDefence, {R8(ram, PLAYER_EQUIPMENT + b)});
    // 6. Buffs.
    if (R16(ram, PLAYER_GUARD_BUFF) != 0) Add16(ram, Defence(5), 50);
    // Only zero or non-zero matters; the size of the member does not scale the bonus. When a buff
    // runs out, this routine must run again for the bonus to go.
    if (R16(ram, PLAYER_ARMOUR_BUFF) != 0) {
        Add16(ram, Defence(1), 30);
        Add16(ram, Defence(2), 30);
        Add16(ram, Defence(0), 30);
    }
    if (R16(ram, PLAYER_MAGIC_BUFF) != 0) Add16(ram, PLAYER_MAG, 30);
    // 7. Weapon penalties.
    if (weapon == WEAPON_HEAVY_BLADE) {
        // Defences are not floored between steps, so a penalty can be made up by a buff: 4 + 30 -
        // 10 ends at 24 in either order.
        Add16(ram, Defence(1), -10);
        Add16(ram, Defence(2), -10);
    } else if (weapon == WEAPON_HEAVY_ARMS) {
        for (uint32_t i : {4u, 5u, 7u, 8u}) Add16(ram, Defence(i), -10);
    }
    // 8. Rings: two equal rings count once.
    if (RingWorn(ram, RING_OF_FORCE)) {
        // This bonus is given once even with two such rings, but step 5 has already added the
        // defence of both.
        Add16(ram, Attack(1), 5);
        Add16(ram, Attack(2), 5);
        Add16(ram, Attack(3), 22);
        Add16(ram, Attack(7), 12);
    }
    if (RingWorn(ram, RING_OF_MIND)) Add16(ram, PLAYER_MAG, 8);
    if (RingWorn(ram, RING_OF_MIGHT)) Add16(ram, PLAYER_STR, 8);
    // 9-10.
    ClampMember(ram, PLAYER_STR, true);
    ClampMember(ram, PLAYER_MAG, true);
    // Attack and defence get only the lower bound; the upper cap is for STR and MAG.
    for (uint32_t i = 0; i < PLAYER_ATTACK_COUNT; ++i) ClampMember(ram, Attack(i), false);
    for (uint32_t i = 0; i < PLAYER_DEFENCE_COUNT; ++i) ClampMember(ram, Defence(i), false);
}

void GrowStrength(uint8_t* ram, CpuState& cpu) { Grow(ram, cpu, PLAYER_STR_USES, PLAYER_BASE_STR, HUD_STR_UP); }

void GrowMagic(uint8_t* ram, CpuState& cpu) { Grow(ram, cpu, PLAYER_MAG_USES, PLAYER_BASE_MAG, HUD_MAG_UP); }

void GainExperience(uint8_t* ram, CpuState& cpu) {
    const uint32_t P = PLAYER_RECORD;
    // The amount is the signed low half of the register, so one call adds at most 32767, and a
    // negative amount takes experience away.
    int32_t exp = AddWrap(S32(Ram_Read32(ram, P + PLAYER_EXP)), S16(cpu[A0]));
    if (exp > EXP_MAX) exp = EXP_MAX;
    Ram_Write32(ram, P + PLAYER_EXP, U32(exp));
    // The level stops at 255, so the loop takes at most 254 steps.
    while (exp >= S32(Ram_Read32(ram, P + PLAYER_EXP_NEXT)) && R8(ram, PLAYER_LEVEL) < LEVEL_MAX) {
        // L is the level being left, and row L holds the values of the level being reached.
        const uint32_t L = R8(ram, PLAYER_LEVEL);
        W8(ram, PLAYER_LEVEL, L + 1);
        int32_t maxHp, maxMp, str, mag;
        if (L < LEVEL_ROWS) {
            const uint32_t row = LevelRowAddr(L);
            // HP and MP maxima in the table are full values that replace the old ones, while STR
            // and MAG are steps added to the base, so points grown through use are kept.
            maxHp = Ram_Read16(ram, row + LEVEL_MAX_HP);
            maxMp = Ram_Read16(ram, row + LEVEL_MAX_MP);
            str = R16(ram, PLAYER_BASE_STR) + Ram_Read16(ram, row + LEVEL_STR_STEP);
            mag = R16(ram, PLAYER_BASE_MAG) + Ram_Read16(ram, row + LEVEL_MAG_STEP);
            Ram_Write32(ram, P + PLAYER_EXP_NEXT, Ram_Read32(ram, row + LEVEL_EXP));
        } else {
            // Past the table the last step repeats.
            const uint32_t last = LevelRowAddr(LEVEL_ROWS - 1), before = LevelRowAddr(LEVEL_ROWS - 2);
            // The table has no more full values here, so the difference of its last two rows is
            // added: 900 and 880 give 20 more for each further level.
            maxHp = R16(ram, PLAYER_MAX_HP) + Ram_Read16(ram, last + LEVEL_MAX_HP) - Ram_Read16(ram, before + LEVEL_MAX_HP);
            maxMp = R16(ram, PLAYER_MAX_MP) + Ram_Read16(ram, last + LEVEL_MAX_MP) - Ram_Read16(ram, before + LEVEL_MAX_MP);
            str = R16(ram, PLAYER_BASE_STR) + Ram_Read16(ram, last + LEVEL_STR_STEP);
            mag = R16(ram, PLAYER_BASE_MAG) + Ram_Read16(ram, last + LEVEL_MAG_STEP);
            // The next threshold moves by a fixed distance as well: last rows of 50000 and 47000
            // put it 3000 further on each time.
            int32_t step = SubWrap(S32(Ram_Read32(ram, last + LEVEL_EXP)), S32(Ram_Read32(ram, before + LEVEL_EXP)));
            Ram_Write32(ram, P + PLAYER_EXP_NEXT, U32(AddWrap(S32(Ram_Read32(ram, P + PLAYER_EXP_NEXT)), step)));
        }
        W16(ram, PLAYER_MAX_HP, uint32_t(CapStat(maxHp)));
        W16(ram, PLAYER_MAX_MP, uint32_t(CapStat(maxMp)));
        W16(ram, PLAYER_BASE_STR, uint32_t(CapStat(str)));
        W16(ram, PLAYER_BASE_MAG, uint32_t(CapStat(mag)));
        // Inside the loop, so each level gained has its own recalculation and message. Current HP
        // and MP are not refilled; only the maxima change.
        Core_Call(ram, cpu, RecalcPlayerStats);
        PostHud(ram, cpu, HUD_LEVEL_UP);
    }
}

void EquipItem(uint8_t* ram, CpuState& cpu) {
    const uint32_t id = cpu[A0] & 0xFF, slot = cpu[A1];
    const uint32_t byte = Player_EquipmentByteOfSlot(slot);
    // A slot that matches no byte stores nothing, yet the rest still runs. LoadSave uses that to
    // rebuild the pointers from the saved ids.
    if (byte < PLAYER_EQUIPMENT_COUNT) W8(ram, PLAYER_EQUIPMENT + byte, id);
    // All pointers are written again, not just the changed one. Pointer n belongs to equipment
    // byte n, not to slot n, and is 0 where the byte names no equipment record.
    for (uint32_t n = 0; n < PLAYER_EQUIPMENT_COUNT; ++n)
        Ram_Write32(ram, PlayerAddr(PLAYER_ITEM_RECORDS + 4 * n), Player_ItemRecordOf(R8(ram, PLAYER_EQUIPMENT + n)));
    Core_Call(ram, cpu, RecalcPlayerStats);
}

void EquipWeapon(uint8_t* ram, CpuState& cpu) {
    uint32_t id = cpu[A0] & 0xFF;
    // Weapon ids come from saves and map code: an id past the weapons (items
    // 0-20) has no record and no model, and is no weapon.
    if (id >= WEAPON_COUNT) id = PLAYER_NONE;
    // 1.
    W8(ram, PLAYER_WEAPON_RECOVERY, RECOVERY_AFTER_EQUIP);
    W16(ram, PLAYER_WEAPON_GAUGE, 0);
    W16(ram, PLAYER_GAUGE_AT_SWING, 0);
    // Stored before the model is tried, so a failed load still leaves the new weapon equipped with
    // its own record and stats.
    W8(ram, PLAYER_WEAPON, id);
    // 2. The record and the first-person model.
    if (id != PLAYER_NONE) {
        // Skipped for no weapon, which leaves the old record pointer and model in place;
        // PLAYER_WEAPON has to be checked before either is used.
        Ram_Write32(ram, PlayerAddr(PLAYER_WEAPON_RECORD_PTR), WeaponRecordAddr(id));
        const uint32_t buffer = Ram_Read32(ram, PlayerAddr(PLAYER_WEAPON_MODEL));
        const uint32_t file = WEAPON_MODEL_FIRST_FILE + id;
        // The size is asked for first because the read below is given no limit and would run past
        // the buffer.
        const uint32_t size = Core_Call(ram, cpu, Archive_Locate, {WEAPON_MODEL_ARCHIVE, file, 0});
        // The console read the file whatever its size, over the effect
        // models that follow the buffer.
        if (size > WEAPON_MODEL_BUFFER_SIZE || size > Ram_Available(buffer)) {
            Core_Log("[ERROR] Weapon %u: its model of %u bytes is larger than the %u-byte buffer; the old model stays\n",
                     id, size, WEAPON_MODEL_BUFFER_SIZE);
        } else if (size == 0) {
            Core_Log("[ERROR] Weapon %u: its model file holds no usable model\n", id);
        } else {
            Core_Call(ram, cpu, Archive_ReadSync, {WEAPON_MODEL_ARCHIVE, file, buffer});
            // A damaged pack is not registered: its TMD offset or counts
            // would send the index conversion and the drawers out of it.
            if (!ModelPack_Check(ram, buffer, size)) {
                Core_Log("[ERROR] Weapon %u: its model file holds no usable model\n", id);
            } else {
                const uint32_t tmd = ModelPack_Tmd(buffer, Ram_Read32(ram, buffer + PACK_TMD));
                Ram_Write32(ram, ModelPackEntry(WEAPON_PACK_SLOT), buffer);
                Ram_Write32(ram, CURRENT_TMD, tmd);
                // Runs once per file read, on data just brought in, so the same indices are not
                // converted twice here.
                Core_Call(ram, cpu, DM_TMDIndicesToOffsets, {tmd});
            }
        }
    }
    // 3.
    W16(ram, PLAYER_SWING_FRAME, uint16_t(PLAYER_NO_SWING));
    // These resets run on every path, failed loads included, so a swing, special move or guard
    // begun with the old weapon does not continue with the new one.
    Ram_Write32(ram, PlayerAddr(PLAYER_WEAPON_ANIM_OWNER), 0);
    W8(ram, PLAYER_SPECIAL_MOVE_WINDOW, 0);
    W8(ram, PLAYER_GUARD, 0);
    // 4.
    Core_Call(ram, cpu, RecalcPlayerStats);
}

void HasSpecialMoveStats(uint8_t* ram, CpuState& cpu) {
    // Tests the derived values, so rings, buffs and weakness count: a base MAG of 55 passes with a
    // mind ring (63), and a base STR of 70 fails under weakness (50).
    cpu[V0] = R16(ram, PLAYER_STR) >= 60 && R16(ram, PLAYER_MAG) >= 60 ? 1 : 0;
}

DM_ROUTINES(DM_ROUTINE(0x80026314, AddItemDefence), DM_ROUTINE(0x80026430, RecalcPlayerStats),
            DM_ROUTINE(0x80026AE4, GrowStrength), DM_ROUTINE(0x80026B7C, GrowMagic),
            DM_ROUTINE(0x80026C14, GainExperience), DM_ROUTINE(0x80027ED0, EquipItem),
            DM_ROUTINE(0x8002810C, EquipWeapon), DM_ROUTINE(0x80028E8C, HasSpecialMoveStats));
