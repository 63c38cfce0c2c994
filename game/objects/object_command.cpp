/*
 * Changes the records of world objects on request: by a command number, a switch number, a key, or
 * an effect that shows hidden things. RevealHiddenObjects walks the object table and uses
 * ApplyObjectCommand for a linked object and SetObjectRevealed for the hiding one, while the
 * switch and key routines write the records directly. They share OBJECT_PARAM0, which holds the
 * lock for doors and keyed objects but an on/off value for some other classes.
 */
#include "game/objects/object_command.h"

#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/routine_list.h"
#include "game/core/map_grid.h"
#include "game/objects/object_query.h"
#include "game/objects/world_object.h"
#include "game/player/player_record.h"

namespace {

constexpr uint8_t CATEGORY_TIPPED = 16;  // hidden items of this category lie on their side
constexpr int16_t TIPPED_ROT_Z = 1024;

// Classes as the switches and keys know them.
bool IsDoorClass(uint8_t c) { return c == 2 || c == 3 || c == 4; }
constexpr uint8_t CLASS_HIDDEN = 5;
constexpr uint8_t CLASS_TILTING = 8;
constexpr uint8_t CLASS_SLIDING = 22;
constexpr uint8_t CLASS_STAND = 15;
constexpr uint8_t CLASS_SOCKET = 17;
constexpr uint8_t CLASS_TRAP = 81;
constexpr uint8_t CLASS_TWO_POSITION = 88;
constexpr uint8_t CLASS_TIMED_PANEL = 89;
// For these classes a matching switch clears the lock and leaves OBJECT_STATE alone.
bool IsUnlockedBySwitch(uint8_t c) { return c == 80 || c == 84 || c == 95 || c == 162 || c == 163; }

// One factor for the three axes; SetObjectRevealed passes 0 to make the model vanish.
void SetScale(uint8_t* ram, uint32_t o, int16_t scale) {
    Ram_Write16(ram, o + OBJECT_SCALE_Z, uint16_t(scale));
    Ram_Write16(ram, o + OBJECT_SCALE_Y, uint16_t(scale));
    Ram_Write16(ram, o + OBJECT_SCALE_X, uint16_t(scale));
}

}  // namespace

// An unknown command changes nothing. The value matters to two commands: it is the layer for SHOW
// and the bias for DEPTH_BIAS.
void ApplyObjectCommand(uint8_t* ram, CpuState& cpu) {
    const uint32_t index = cpu[A0], command = cpu[A1], value = cpu[A2];
    // 0xFFFF is the callers' "none"; any other index past the table (a
    // linked index from map data) is none as well instead of a write past
    // the objects.
    if (index >= WORLD_OBJECT_COUNT) return;
    const uint32_t o = WorldObjectAddr(index);
    switch (command) {
        case OBJECT_COMMAND_HIDE_AND_LOCK: {
            Ram_Write8(ram, o + OBJECT_LAYER, 0);
            Ram_Write8(ram, o + OBJECT_PARAM0, 0);
            const uint32_t t = ObjectTypeAddr(Ram_Read16(ram, o + OBJECT_TYPE_ID));
            if (Ram_Read8(ram, t + OBJECT_TYPE_CATEGORY) == CATEGORY_TIPPED)
                Ram_Write16(ram, o + OBJECT_ROT_Z, uint16_t(TIPPED_ROT_Z));
            break;
        }
        case OBJECT_COMMAND_SHOW: Ram_Write8(ram, o + OBJECT_LAYER, uint8_t(value)); break;
        case OBJECT_COMMAND_UNLOCK: Ram_Write8(ram, o + OBJECT_PARAM0, OBJECT_LOCK_NONE); break;
        case OBJECT_COMMAND_DEPTH_BIAS: Ram_Write16(ram, o + OBJECT_DEPTH_BIAS, uint16_t(value)); break;
        default: break;
    }
}

// The walk does not stop at a match, so one switch can work several objects. The field compared
// depends on the class: PARAM0 for doors, plain locks and timed panels, PARAM5 for traps and
// PARAM1 for two-position objects.
void TriggerObjectsBySwitch(uint8_t* ram, CpuState& cpu) {
    const uint8_t s = uint8_t(cpu[A0]);
    if (s == SWITCH_NONE) return;
    const bool toggle = s >= LOCK_TOGGLE_FIRST && s <= LOCK_TOGGLE_LAST;
    for (uint32_t i = 0; i < WORLD_OBJECT_COUNT; ++i) {
        const uint32_t o = WorldObjectAddr(i);
        const uint8_t cls = Ram_Read8(ram, o + OBJECT_CLASS);
        const uint8_t lock = Ram_Read8(ram, o + OBJECT_PARAM0);
        if (IsDoorClass(cls)) {
            // Toggle locks come in pairs that differ in bit 0. An even s matches locks s and s + 1
            // and swaps one for the other, so a second use restores the first; the door itself
            // does not move.
            if (toggle) {
                if ((lock & 0xFE) == s) Ram_Write8(ram, o + OBJECT_PARAM0, uint8_t(lock ^ 1));
            } else if (lock == s) {
                // From LOCK_UNLOCK_ONLY_FIRST up the lock is just removed. Below that the door is
                // set going, and from LOCK_UNLOCKING_FIRST up it loses its lock as well; a lower
                // lock stays, so the same switch can work the door again.
                if (lock >= LOCK_UNLOCK_ONLY_FIRST) {
                    Ram_Write8(ram, o + OBJECT_PARAM0, OBJECT_LOCK_NONE);
                } else if (Ram_Read16(ram, o + OBJECT_STATE) == 0) {
                    // A door already moving ignores the switch.
                    Ram_Write16(ram, o + OBJECT_STATE, 1);
                    if (lock >= LOCK_UNLOCKING_FIRST) Ram_Write8(ram, o + OBJECT_PARAM0, OBJECT_LOCK_NONE);
                }
            }
        } else if (IsUnlockedBySwitch(cls)) {
            if (lock == s) Ram_Write8(ram, o + OBJECT_PARAM0, OBJECT_LOCK_NONE);
        } else if (cls == CLASS_TRAP) {
            // Flips PARAM0 between 0 and 255; another nonzero value goes to 0.
            if (Ram_Read8(ram, o + OBJECT_PARAM5) == s) Ram_Write8(ram, o + OBJECT_PARAM0, lock == 0 ? 255 : 0);
        } else if (cls == CLASS_TWO_POSITION) {
            if (Ram_Read8(ram, o + OBJECT_PARAM1) == s) {
                // Set whatever the present state is, unlike a door, which must be at state 0.
                Ram_Write16(ram, o + OBJECT_STATE, 1);
                Ram_Write8(ram, o + OBJECT_PARAM0, lock == 0 ? 1 : 0);
            }
        } else if (cls == CLASS_TIMED_PANEL) {
            if (lock == s) Ram_Write16(ram, o + OBJECT_STATE, 1);
        }
    }
}

// The answer goes to v0, and the object is written only when the key matches. KEY_NOT_A_LOCK is
// set first and stands for a moving door as well as for classes that take no key.
void ObjectTryKey(uint8_t* ram, CpuState& cpu) {
    const uint32_t o = cpu[A0], key = cpu[A1];
    const uint8_t cls = Ram_Read8(ram, o + OBJECT_CLASS);
    cpu[V0] = KEY_NOT_A_LOCK;
    if (IsDoorClass(cls)) {
        if (Ram_Read16(ram, o + OBJECT_STATE) != 0) return;  // moving
    } else if (cls == CLASS_STAND || cls == CLASS_SOCKET) {
        cpu[V0] = KEY_STAND;
        return;
    } else if (cls != CLASS_HIDDEN && cls != CLASS_TILTING && cls != CLASS_SLIDING) {
        return;
    }
    const uint8_t lock = Ram_Read8(ram, o + OBJECT_PARAM0);
    // Tested before the key, so a key number equal to one of these two marks does not count as a
    // match.
    if (lock == OBJECT_LOCK_OPENED || lock == OBJECT_LOCK_NONE) {
        cpu[V0] = KEY_NOTHING_LOCKED;
    } else if (lock == key) {
        Ram_Write8(ram, o + OBJECT_PARAM0, OBJECT_LOCK_NONE);
        cpu[V0] = KEY_UNLOCKED;
    } else {
        cpu[V0] = KEY_WRONG;
    }
}

// Swaps the object between two pictures: hidden, its model is scaled to 0 and the grid cell gets
// the tile; revealed, the cell's tile model is removed and the object has its full size.
void SetObjectRevealed(uint8_t* ram, CpuState& cpu) {
    const uint32_t o = cpu[A0], reveal = cpu[A1], tile = cpu[A2];
    const int32_t x = S32(Ram_Read32(ram, o + OBJECT_X)), z = S32(Ram_Read32(ram, o + OBJECT_Z));
    // An object standing off the grid has no cell to hide in: its model is
    // still scaled, the grid is left alone.
    const uint32_t cell = Object_GridLayer(Sra(x, MAP_TILE_SHIFT), Sra(z, MAP_TILE_SHIFT),
                                           Object_LayerOffset(Ram_Read8(ram, o + OBJECT_LAYER)));
    // While the reveal effect runs nothing can hide.
    const bool hide = reveal == 0 && Ram_Read16(ram, PLAYER_RECORD + PLAYER_REVEAL) == 0;
    if (cell != 0) Ram_Write8(ram, cell + LAYER_MODEL, hide ? uint8_t(tile) : TILE_MODEL_NONE);
    SetScale(ram, o, hide ? 0 : OBJECT_SCALE_ONE);
}

// The argument serves twice: as the command for the linked object and as the reveal flag for the
// object itself, where 0 hides. The command numbers and that flag must therefore stay in step.
void RevealHiddenObjects(uint8_t* ram, CpuState& cpu) {
    const uint32_t r = cpu[A0];
    for (uint32_t i = 0; i < WORLD_OBJECT_COUNT; ++i) {
        const uint32_t o = WorldObjectAddr(i);
        const uint8_t cls = Ram_Read8(ram, o + OBJECT_CLASS);
        const uint32_t t = ObjectTypeAddr(Ram_Read16(ram, o + OBJECT_TYPE_ID));
        // A hidden object already opened is passed over, so a later hide does not cover it again.
        if (cls == CLASS_HIDDEN && Ram_Read8(ram, o + OBJECT_PARAM0) != OBJECT_LOCK_OPENED) {
            // The linked object is given the layer of the one that hides it, and a link of 0xFFFF
            // changes nothing.
            Core_Call(ram, cpu, ApplyObjectCommand,
                      {Ram_Read16(ram, o + OBJECT_PARAM_WORD), r, Ram_Read8(ram, o + OBJECT_LAYER)});
            Core_Call(ram, cpu, SetObjectRevealed, {o, r, Ram_Read8(ram, t + OBJECT_TYPE_HIDDEN_TILE)});
        } else if (cls == CLASS_TRAP && Ram_Read8(ram, o + OBJECT_PARAM3) != 255) {
            Core_Call(ram, cpu, SetObjectRevealed, {o, r, Ram_Read8(ram, t + OBJECT_TYPE_TRAP_TILE)});
        }
    }
}

DM_ROUTINES(
    DM_ROUTINE(0x8003804C, ApplyObjectCommand),
    DM_ROUTINE(0x80038120, SetObjectRevealed),
    DM_ROUTINE(0x80038214, RevealHiddenObjects),
    DM_ROUTINE(0x80039190, TriggerObjectsBySwitch),
    DM_ROUTINE(0x80039348, ObjectTryKey));
