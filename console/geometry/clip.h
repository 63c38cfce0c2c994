// The geometry library's single-vertex projection, the frustum clipper of
// triangles and quads with the projection of the clipped polygon, the
// frustum set-up, the coprocessor set-up replacement and the depth-cue
// set-up.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

// Clip parameters in console RAM (written by InitClip).
constexpr uint32_t CLIP_WORK_AREA = 0x800763AC;   // address of the ClipVertex records
constexpr uint32_t CLIP_SLOPE_X = 0x80076448;
constexpr uint32_t CLIP_INV_SLOPE_X = 0x8007644C;
constexpr uint32_t CLIP_SLOPE_Y = 0x80076450;
constexpr uint32_t CLIP_INV_SLOPE_Y = 0x80076454;
constexpr uint32_t CLIP_FAR = 0x80076458;
constexpr uint32_t CLIP_NEAR = 0x8007645C;

// ClipVertex: 44 bytes in the work area.
constexpr uint32_t CLIP_VERTEX_SIZE = 44;
constexpr uint32_t CV_MODEL_XY = 0, CV_MODEL_Z = 4, CV_VIEW_X = 8, CV_VIEW_Y = 12, CV_VIEW_Z = 16;
constexpr uint32_t CV_DEPTH_CUE = 20, CV_SCREEN_XY = 24, CV_UV = 32, CV_X_LIMIT = 36, CV_Y_LIMIT = 40;

// Bounds of the clipper: each of the two record-pointer lists holds 10
// addresses, and the work area holds 16 records (a quad's 4 plus two new
// vertices per pass). A polygon that would need more (only a self-crossing
// one can) is dropped instead of written past them.
constexpr uint32_t CLIP_LIST_CAPACITY = 10;
constexpr uint32_t CLIP_MAX_RECORDS = 16;

void ProjectVertex(uint8_t* ram, CpuState& cpu);
void RotateTranslate(uint8_t* ram, CpuState& cpu);
void InitClip(uint8_t* ram, CpuState& cpu);
void ClipTriangle(uint8_t* ram, CpuState& cpu);
void ClipQuad(uint8_t* ram, CpuState& cpu);
void ClipPolygon(uint8_t* ram, CpuState& cpu);
void ClipInterpolate(uint8_t* ram, CpuState& cpu);
void ClipProjectTriangle(uint8_t* ram, CpuState& cpu);
void ClipProjectQuad(uint8_t* ram, CpuState& cpu);
void SetDepthCueNear(uint8_t* ram, CpuState& cpu);
void DM_InitGeom(uint8_t* ram, CpuState& cpu);
