// How objects act on one another: a mechanism's command to the one object
// it controls (hide and lock, show, unlock, set the depth bias), a switch id
// sent to every object, a key tried on a lock, and hidden objects swapped
// with the tile model that stands in for them in the map.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

void ApplyObjectCommand(uint8_t* ram, CpuState& cpu);      // a0 object index (0xFFFF none), a1 command, a2 value
void TriggerObjectsBySwitch(uint8_t* ram, CpuState& cpu);  // a0 switch id (low byte; 255 none)
void ObjectTryKey(uint8_t* ram, CpuState& cpu);            // a0 object address, a1 key item id; v0 outcome
void SetObjectRevealed(uint8_t* ram, CpuState& cpu);       // a0 object address, a1 1 reveal / 0 hide, a2 tile model
void RevealHiddenObjects(uint8_t* ram, CpuState& cpu);     // a0 1 reveal / 0 hide

// ApplyObjectCommand's commands.
enum ObjectCommand : uint32_t {
    OBJECT_COMMAND_HIDE_AND_LOCK = 0,
    OBJECT_COMMAND_SHOW = 1,      // value: the layer byte to show it on
    OBJECT_COMMAND_UNLOCK = 2,
    OBJECT_COMMAND_DEPTH_BIAS = 3,
};
constexpr uint32_t OBJECT_INDEX_NONE = 0xFFFF;

// ObjectTryKey's outcomes.
enum KeyOutcome : uint32_t {
    KEY_NOT_A_LOCK = 0,     // not a lock, or a door that is moving
    KEY_UNLOCKED = 1,       // the key fitted: the lock is open now
    KEY_NOTHING_LOCKED = 2,
    KEY_WRONG = 3,
    KEY_STAND = 4,          // an item stand or socket
};

// Lock and switch ids of the lock byte (+56).
constexpr uint8_t LOCK_UNLOCKING_FIRST = 100;  // 100-149: a switch starts and unlocks for good
constexpr uint8_t LOCK_TOGGLE_FIRST = 150;     // 150-198: toggles bit 0 of the matching locks
constexpr uint8_t LOCK_TOGGLE_LAST = 198;
constexpr uint8_t LOCK_UNLOCK_ONLY_FIRST = 200;  // 200-253: a switch unlocks without starting
constexpr uint8_t SWITCH_NONE = 255;

// The tile model of a map cell with none: what a revealed object leaves.
constexpr uint8_t TILE_MODEL_NONE = 254;
