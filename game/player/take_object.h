// Taking things: the close-up view lifts a map object in front of the eye,
// spins it until a button is pressed and then pockets it (the item added,
// the object gliding off to the side and gone) or puts it back exactly where
// it was; gold is counted at once. An item the game hands over without an
// object in the map gets a temporary object of the close-up pool. With the
// placement of a point in front of the eye, the blend of an object's pose,
// the linked-object pool's slots for item use, and two sound wrappers the
// map code calls.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

void TakeObjectItem(uint8_t* ram, CpuState& cpu);      // a0 WorldObject or 0; a1 the item id when a0 is 0
void PlaceInView(uint8_t* ram, CpuState& cpu);         // a0-a2 view offset, a3 pitch; sp+16 yaw, +20 e, +24 f, +28 result (3 x s32)
void LerpObjectPose(uint8_t* ram, CpuState& cpu);      // a0 object, a1 start position or 0, a2 end, a3 start angles or 0; sp+16 end angles, +20 t
void CreateLinkedObject(uint8_t* ram, CpuState& cpu);  // a0 source object, a1 type id; v0 slot address, 0 when the pool is full
void PlayFixedSoundEffect(uint8_t* ram, CpuState& cpu);
void PlaySoundEffectFull(uint8_t* ram, CpuState& cpu);  // a0 sound effect id

// The close-up: the lift and the glides run t from 0 to 4096 in steps of
// 512 (nine frames); the spin turns the object 64 a frame and ends on a
// fresh press after at least four spin frames.
constexpr int32_t CLOSE_UP_STEP = 512;
constexpr int32_t CLOSE_UP_SPIN = 64;
constexpr uint32_t CLOSE_UP_MIN_SPIN_FRAMES = 4;
constexpr int32_t CLOSE_UP_PITCH_LIMIT = 256;  // above or below the horizon
constexpr int32_t CLOSE_UP_DEPTH_BIAS = -200;
constexpr int32_t PUT_BACK_TURN = 256, PUT_BACK_WINDOW = 128;
constexpr int32_t EYE_HEIGHT = 1600;
// Where the object is shown and where it leaves to, in view space.
constexpr int32_t CLOSE_UP_Y = 500, CLOSE_UP_Z = 1500;
constexpr int32_t TAKE_AWAY_X = -500, TAKE_AWAY_Y = 500;

// ObjectType members of item objects: the close-up's offsets.
constexpr uint32_t OBJECT_TYPE_CLOSE_UP_Y = 12;  // s16, added to the view offset's height
constexpr uint32_t OBJECT_TYPE_CLOSE_UP_Z = 14;  // s16, added to its depth

// Items with rules of their own: type 18 is shown and taken as item 13;
// arrows (117) and bolts (118) come several at a time; a stand (class 112)
// of type 103 refuses while the door its socket names is moving.
constexpr uint16_t SHOWN_AS_OTHER = 18, SHOWN_AS = 13;
constexpr uint32_t ITEM_ARROWS = 117, ITEM_BOLTS = 118;
constexpr uint32_t BOLTS_EXTRA = 4;
constexpr uint16_t GUARDED_ITEM = 103;
constexpr uint32_t HUD_GOLD = 21;

// The sound of PlayFixedSoundEffect, and the volume of both wrappers.
constexpr uint32_t FIXED_SOUND_EFFECT = 64;
constexpr uint32_t SOUND_WRAPPER_VOLUME = 100;
