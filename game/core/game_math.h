// The game's own small math on angles (4096 per turn), distances, random
// numbers, interpolation, vectors and rotation matrices. Positions are three
// s32 words (y grows downward), directions three s16, matrices GeoMatrix
// records of which only the nine elements are written.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

// Angles.
void TurnAngleToward(uint8_t* ram, CpuState& cpu);
void TurnVelocityToward(uint8_t* ram, CpuState& cpu);
void AngleWithin(uint8_t* ram, CpuState& cpu);
void AngleInFrontHalf(uint8_t* ram, CpuState& cpu);
void AngleDelta(uint8_t* ram, CpuState& cpu);
void LerpAngle(uint8_t* ram, CpuState& cpu);
void Atan2Angle(uint8_t* ram, CpuState& cpu);
void AnglesFromVector(uint8_t* ram, CpuState& cpu);
void DirectionFromAngle(uint8_t* ram, CpuState& cpu);
void BuildObjectTransform(uint8_t* ram, CpuState& cpu);

// Distances and ranges.
void Distance2D(uint8_t* ram, CpuState& cpu);
void Distance3D(uint8_t* ram, CpuState& cpu);
void DistanceInCylinder(uint8_t* ram, CpuState& cpu);
void InHeightWindow(uint8_t* ram, CpuState& cpu);
void SphereGap(uint8_t* ram, CpuState& cpu);

// Random numbers (two BIOS rand calls, a triangular spread).
void RandomBelow(uint8_t* ram, CpuState& cpu);
void RandomCentered(uint8_t* ram, CpuState& cpu);

// Interpolation and vectors.
void Lerp12(uint8_t* ram, CpuState& cpu);
void LerpPose9(uint8_t* ram, CpuState& cpu);
void ApproachValue(uint8_t* ram, CpuState& cpu);
void ScaleVector2(uint8_t* ram, CpuState& cpu);
void ScaleVector3(uint8_t* ram, CpuState& cpu);
void AddScaledDirection(uint8_t* ram, CpuState& cpu);
void DirectionWithLength(uint8_t* ram, CpuState& cpu);
void RotateQuarterTurns(uint8_t* ram, CpuState& cpu);

// Matrices.
void RotationMatrixX(uint8_t* ram, CpuState& cpu);
void RotationMatrixY(uint8_t* ram, CpuState& cpu);
void RotationMatrixZ(uint8_t* ram, CpuState& cpu);
void RotationMatrixZXY(uint8_t* ram, CpuState& cpu);
void RotationMatrixYZX(uint8_t* ram, CpuState& cpu);
void RotateVectorByAngles(uint8_t* ram, CpuState& cpu);
void PermuteMatrixAxes(uint8_t* ram, CpuState& cpu);

// Host forms of the value routines, for host code that wants the result
// without going through registers. Each gives exactly what its routine
// leaves in v0.
int32_t Math_AngleDelta(int32_t from, int32_t to);
int32_t Math_Atan2Angle(uint8_t* ram, CpuState& cpu, int32_t x, int32_t z);
int32_t Math_Distance2D(int32_t dx, int32_t dz);
int32_t Math_Distance3D(int32_t dx, int32_t dy, int32_t dz);
// Position: console address of three s32. y = 0xFFFF skips the height test.
int32_t Math_DistanceInCylinder(const uint8_t* ram, uint32_t position, int32_t x, int32_t y, int32_t z,
                                int32_t radius, int32_t heightAbove, int32_t depthBelow);
