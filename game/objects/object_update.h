// The map objects' behaviour, once per frame: UpdateObjects walks the 396
// objects and runs the machine of each active one's class on its state
// member. Doors swing or slide and rewrite the grid under them, levers send
// their switch, floor panels open and shut, hidden and tilting objects show
// what they hid; item stands and sockets slide their item into place, items
// bob, fall and bounce, traps strike, and area triggers teleport the player,
// change the map or raise an event. Classes without a behaviour of their own
// go to the map module's OnObjectUpdate hook.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

void UpdateObjects(uint8_t* ram, CpuState& cpu);      // no arguments
void SlideLinkedObject(uint8_t* ram, CpuState& cpu);  // a0 stand, a1 linked object, a2 start, a3 end; sp+16 grow, +20 frames; v0 1 on the last frame

// Behaviour classes of UpdateObjects.
enum ObjectBehaviourClass : uint8_t {
    OBJECT_CLASS_DOOR = 2,             // a door with a footprint table
    OBJECT_CLASS_BLOCK_DOOR = 3,       // a door of template blocks
    OBJECT_CLASS_DOUBLE_DOOR = 4,      // two leaves
    OBJECT_CLASS_HIDDEN = 5,           // shows its linked object when opened
    OBJECT_CLASS_TILTING = 8,
    OBJECT_CLASS_HIDER = 9,            // hides one object, once
    OBJECT_CLASS_STAND = 15,           // an item stand
    OBJECT_CLASS_BOBBING_ITEM = 16,
    OBJECT_CLASS_SOCKET = 17,
    OBJECT_CLASS_AMBIENT_SOUND = 18,   // also the healing spots' class
    OBJECT_CLASS_GROWER = 19,
    OBJECT_CLASS_SLIDING = 22,
    OBJECT_CLASS_TELEPORT = 34,
    OBJECT_CLASS_TRAP = 81,
    OBJECT_CLASS_LEVER = 83,
    OBJECT_CLASS_AREA_PANEL = 84,
    OBJECT_CLASS_TWO_POSITION = 88,
    OBJECT_CLASS_TIMED_PANEL = 89,
    OBJECT_CLASS_MAP_EXIT = 224,
    OBJECT_CLASS_EVENT_AREA = 225,
};

// Door timing: the opening and closing step of +10 (4096 a full swing), the
// step at which a class-2 door frees its doorway (variant 1) and a class-3
// door copies its open block, and the states it waits open.
constexpr int32_t DOOR_SWING_STEP = 72;
constexpr int32_t DOOR_OPEN_AT = 3096;
constexpr int16_t DOOR_STATE_OPEN = 2;
constexpr int16_t DOOR_STATE_CLOSING_CHECK = 20;
constexpr int16_t DOOR_STATE_CLOSING = 21;
// The body tests a shutting door makes before it closes: enemies and the
// player in its doorway.
constexpr int32_t DOOR_CLEAR_RADIUS = 1792;
constexpr int32_t BLOCK_DOOR_CLEAR_RADIUS = 4400;
constexpr int32_t DOUBLE_DOOR_CLEAR_RADIUS = 3000;
constexpr int32_t DOOR_CLEAR_HEIGHT = 3200;
constexpr uint32_t DOOR_CLEAR_MASK = 0xC0;

// Lever states: raising, lowering, springing back, the start state the
// placement leaves; the end state of the one-way and springing levers.
constexpr int16_t LEVER_RAISING = 2, LEVER_LOWERING = 3, LEVER_SPRINGING_BACK = 4, LEVER_START = 9;
constexpr int32_t LEVER_STEP = 256;

// Item stands and sockets: their slide vectors in the executable's data
// (two short vectors each, in the stand's own space), and the pool their
// items come from.
constexpr uint32_t STAND_SLIDE_START = 0x80076380, STAND_SLIDE_END = 0x80076388;
constexpr uint32_t SOCKET_SLIDE_START = 0x80076390, SOCKET_SLIDE_END = 0x80076398;
constexpr uint32_t STAND_SLIDE_FRAMES = 32, SOCKET_SLIDE_FRAMES = 20;
constexpr uint32_t SLIDE_END_SOUND = 66;
// The stand codes of items tied to a warp destination (EventFlags +44, +40,
// +48), cleared when the item is taken.
constexpr uint8_t STAND_WARP_ITEM_A = 114, STAND_WARP_ITEM_B = 115, STAND_WARP_ITEM_C = 116;

// The grower's item and the count of it the player carries from which it
// no longer grows.
constexpr uint16_t GROWER_ITEM = 76;
constexpr uint32_t GROWER_ATTACH_VERTEX = 2;

// Teleport pads: the sound and the fades round the move.
constexpr uint32_t TELEPORT_SOUND = 20, TELEPORT_VOLUME = 110;

// Event areas: the action in bits 0-3 of +58, bit 7 fires every frame.
constexpr uint8_t EVENT_AREA_HOOK = 0, EVENT_AREA_SWITCH = 1, EVENT_AREA_FLAG = 2;
constexpr uint8_t EVENT_AREA_REPEAT = 0x80;
// The event flags the areas set start at EventFlags + 64; the block ends
// 192 flags on.
constexpr uint32_t EVENT_AREA_FLAGS_FIRST = 64;
