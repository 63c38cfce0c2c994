// The camera and the screen-vertex cache: every model is transformed vertex
// by vertex into one shared array of screen positions, depths and fog
// values, which the polygon drawers read by vertex byte offset.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

// ScreenVertexCache: entry i = s16 x, s16 y (one screen-xy word), s16
// depth, s16 fog. It holds 1000 entries: what follows it in RAM (the
// vertex-animation work array, the clip lists, the clipper's records and
// the renderer's persistent state) is not the cache's.
constexpr uint32_t SCREEN_VERTEX_CACHE = 0x80190C48;
constexpr uint32_t SCREEN_VERTEX_CACHE_ENTRIES = 1000;
constexpr uint32_t SVC_ENTRY_SIZE = 8;
constexpr uint32_t SVC_XY = 0, SVC_DEPTH = 4, SVC_FOG = 6;

// The current vertex array (8-byte TMD vertices) the passes read.
constexpr uint32_t CURRENT_VERTEX_ARRAY = 0x80190B54;

// Camera block.
constexpr uint32_t VIEW_MATRIX = 0x80194ECC;      // GeoMatrix, translation stays 0
constexpr uint32_t PITCH_MATRIX = 0x80194EEC;     // GeoMatrix: RotX(first view angle)
constexpr uint32_t VIEW_POSITION = 0x80194F2C;    // four s32 (x, y, z, spare)
constexpr uint32_t VIEW_ANGLES = 0x80194F3C;      // four s16 (about X, Y, Z, spare)
constexpr uint32_t CAMERA_CELL_X = 0x80194F44;    // s32: x >> 11
constexpr uint32_t CAMERA_CELL_Z = 0x80194F48;    // s32: z >> 11

// Fog distances at and past which the depth fog is off.
constexpr int32_t FOG_OFF_DISTANCE = 32000;

void UpdateCamera(uint8_t* ram, CpuState& cpu);
void CalcVertexDepthFog(uint8_t* ram, CpuState& cpu);
void CalcVertexDepthFogClip(uint8_t* ram, CpuState& cpu);
void CalcVertexViewSpace(uint8_t* ram, CpuState& cpu);
void CalcVertexViewSpaceFixedDepth(uint8_t* ram, CpuState& cpu);
void CalcVertexProjected(uint8_t* ram, CpuState& cpu);
