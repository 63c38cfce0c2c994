// Vertex animation: an animated model pack carries, next to its TMD, streams
// of vertex positions and animations made of key frames. Drawing a model at
// a frame decodes the key frame into a full vertex array and blends it
// toward the next key frame's positions. Decoded key frames are held in 12
// cache slots backed by the game heap, one per drawn model, reused while the
// model stays on the same key frame and released when a frame did not use
// them.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

// AnimCacheSlot: 12 records of 20 bytes.
constexpr uint32_t ANIM_CACHE_SLOTS = 0x80190B58;
constexpr uint32_t ANIM_CACHE_SLOT_SIZE = 20;
constexpr uint32_t ANIM_CACHE_SLOT_COUNT = 12;
constexpr uint32_t ACS_STATE = 0;          // s16, one of the ANIM_SLOT_* states
constexpr uint32_t ACS_PACK_SLOT = 2;      // u16 model-pack slot decoded
constexpr uint32_t ACS_ANIMATION = 4;      // u16 animation decoded, 255 none
constexpr uint32_t ACS_KEY_FRAME = 6;      // u16 key frame decoded
constexpr uint32_t ACS_TARGET_STREAM = 8;  // u32 offset of the key frame's target stream in the pack
constexpr uint32_t ACS_BLOCK = 12;         // u32 game-heap block of the decoded vertices
constexpr uint32_t ACS_OWNER = 16;         // u32 address of the owner's slot word
constexpr uint16_t ANIM_SLOT_FREE = 0;
constexpr uint16_t ANIM_SLOT_UNUSED = 1;   // taken, not used in this frame
constexpr uint16_t ANIM_SLOT_USED = 2;     // taken and used in this frame
constexpr uint16_t ANIM_NONE = 255;
inline constexpr uint32_t AnimCacheSlotAddr(uint32_t i) { return ANIM_CACHE_SLOTS + ANIM_CACHE_SLOT_SIZE * i; }

// The work array of blended vertices, made the current vertex array for the
// model being drawn. 1000 vertices: the clip lists follow it.
constexpr uint32_t ANIM_WORK_VERTICES = 0x80192B8C;
constexpr uint32_t ANIM_WORK_VERTEX_COUNT = 1000;
constexpr uint32_t ANIM_VERTEX_SIZE = 8;  // s16 x, y, z and a pad, as in TMD vertex arrays

// Animation record: u16 key-frame count, u16 reserved, u32 pack offsets of
// the key-frame records.
constexpr uint32_t ANIM_KEY_COUNT = 0;
constexpr uint32_t ANIM_KEYS = 4;
// Key-frame record.
constexpr uint32_t KEY_BACKWARD = 0;     // u16, non-zero: the blend runs backward
constexpr uint32_t KEY_DURATION = 2;     // u16 frames
constexpr uint32_t KEY_TARGET = 4;       // u16 stream the key frame blends toward
constexpr uint32_t KEY_BUILD_COUNT = 6;  // u16
constexpr uint32_t KEY_BUILD = 8;        // u16 stream numbers, the first the base stream
// Vertex stream: u16 entry count, then entries of s16 values from +2: a run
// (STREAM_RUN, r: r vertices unchanged) or the x, y, z of the next vertex.
constexpr uint32_t STREAM_COUNT = 0;
constexpr uint32_t STREAM_ENTRIES = 2;
constexpr uint16_t STREAM_RUN = 0x8000;

// Model numbers from 128 up name a static TMD object (number & 0x7F).
constexpr uint32_t MODEL_STATIC = 128;

// Translated routines.
void FindKeyFrame(uint8_t* ram, CpuState& cpu);          // a0 pack, a1 animation, a2 frame, a3 &index, [sp+16] &factor; v0 key record
void BuildKeyFrame(uint8_t* ram, CpuState& cpu);         // a0 destination, a1 model vertices, a2 stream
void ApplyVertexStream(uint8_t* ram, CpuState& cpu);     // a0 array, a1 stream
void BlendTowardStream(uint8_t* ram, CpuState& cpu);     // a0 array, a1 stream, a2 factor
void FindStreamVertex(uint8_t* ram, CpuState& cpu);      // a0 stream, a1 vertex; v0 entry or 0
void AnimCacheGetVertices(uint8_t* ram, CpuState& cpu);  // a0 owner word, a1 slot, a2 animation, a3 frame, [sp+16] vertex count
void GetAnimatedVertex(uint8_t* ram, CpuState& cpu);     // a0 slot, a1 animation, a2 frame, a3 vertex, [sp+16] &s16 x, y, z
void GetModelVertexCount(uint8_t* ram, CpuState& cpu);   // a0 slot, a1 object selector; v0 count
void AnimCacheClear(uint8_t* ram, CpuState& cpu);
void AnimCacheAge(uint8_t* ram, CpuState& cpu);
void AnimCacheFreeSlot(uint8_t* ram, CpuState& cpu);     // a0 slot address
void AnimCacheFreeAll(uint8_t* ram, CpuState& cpu);
void AnimCacheFreeUnused(uint8_t* ram, CpuState& cpu);
void AnimCacheTakeFreeSlot(uint8_t* ram, CpuState& cpu); // v0 slot address or 0

// Host form of FindKeyFrame: the key frame of `frame` in an animation, and
// the blend factor toward its target (0..4096).
struct KeyFrameFound {
    int32_t index = -1;   // -1: the animation has no key frames
    int32_t factor = 4096;
    uint32_t record = 0;  // console address of the key-frame record, 0 none
};
// Everything it reads is checked against the pack's length: an animation
// the table does not hold, or whose records lie outside the pack, is found
// with no key frames. A negative frame counts as frame 0 and a key frame of
// no duration is passed over, so nothing divides by zero.
KeyFrameFound Anim_FindKeyFrame(const uint8_t* ram, uint32_t pack, uint32_t animation, int32_t frame);
// The console address of stream n of the pack, 0 when the table entry or the
// stream's count lies outside the pack.
uint32_t Anim_StreamAt(const uint8_t* ram, uint32_t pack, uint32_t stream);
