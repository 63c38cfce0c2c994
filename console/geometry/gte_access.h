// The geometry library's register access and vector commands: thin routines
// that move their arguments into the coprocessor registers of CpuState, run
// one or a few commands and store the results.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

// Command routines.
void MatrixApplyVector(uint8_t* ram, CpuState& cpu);
// Arguments do not appear as parameters: a C++ caller sets A0 and up in cpu itself before the
// call, as Orthonormalise in matrix.cpp does.
void MatrixApplyLongVector(uint8_t* ram, CpuState& cpu);
void RotateShortVector(uint8_t* ram, CpuState& cpu);
void ApplyLightMatrix(uint8_t* ram, CpuState& cpu);
void ApplyColourMatrix(uint8_t* ram, CpuState& cpu);
void NormalClip(uint8_t* ram, CpuState& cpu);
void NormalClipLoaded(uint8_t* ram, CpuState& cpu);
void AverageZ3(uint8_t* ram, CpuState& cpu);
void AverageZ4(uint8_t* ram, CpuState& cpu);
void AverageZ3Of(uint8_t* ram, CpuState& cpu);
void AverageZ4Of(uint8_t* ram, CpuState& cpu);
void ShadeNormal(uint8_t* ram, CpuState& cpu);
void ShadeNormals3(uint8_t* ram, CpuState& cpu);
void ShadeNormalCol(uint8_t* ram, CpuState& cpu);
void ShadeNormals3Col(uint8_t* ram, CpuState& cpu);
void ShadeNormalFog(uint8_t* ram, CpuState& cpu);
void ShadeNormals3Fog(uint8_t* ram, CpuState& cpu);
void ShadeColourCol(uint8_t* ram, CpuState& cpu);
void ShadeColourFog(uint8_t* ram, CpuState& cpu);
void FogColour(uint8_t* ram, CpuState& cpu);
void FogColours3(uint8_t* ram, CpuState& cpu);
void FogLitColour(uint8_t* ram, CpuState& cpu);
void InterpolateToFar(uint8_t* ram, CpuState& cpu);
void SquareVector(uint8_t* ram, CpuState& cpu);
void SquareVector12(uint8_t* ram, CpuState& cpu);
void OuterProduct(uint8_t* ram, CpuState& cpu);
// Orthonormalise in matrix.cpp passes two vectors of three 32-bit words in A0 and A1 and the
// address for the result in A2. The order of the sources matters: r0 x r1 gives the third row, r1
// x r0 gives its opposite.
void OuterProduct12(uint8_t* ram, CpuState& cpu);
void WeightedSumLong(uint8_t* ram, CpuState& cpu);
void WeightedSumLong12(uint8_t* ram, CpuState& cpu);
void WeightedSumBytes2(uint8_t* ram, CpuState& cpu);
void WeightedSumBytes3(uint8_t* ram, CpuState& cpu);
void WeightedSumShort(uint8_t* ram, CpuState& cpu);
void WeightedSumShort12(uint8_t* ram, CpuState& cpu);

// Register access.
void LoadGteV0(uint8_t* ram, CpuState& cpu);
void LoadGteV1(uint8_t* ram, CpuState& cpu);
void LoadGteV2(uint8_t* ram, CpuState& cpu);
// The matrix products in matrix.cpp pass their columns through GTE_VXY0 and GTE_VZ0, so what those
// registers held before is gone afterwards.
void LoadGteV012(uint8_t* ram, CpuState& cpu);
// MatrixProduct, MatrixProductToSecond, RotationTimesMatrix and ComposeMatrix leave their first
// matrix in the RT registers, and SetRotationProduct leaves the product there. A rotation needed
// after one of them must be loaded again; BasisFromVectors restores the RT words it borrows.
void SetGteRotation(uint8_t* ram, CpuState& cpu);
void SetGteTranslation(uint8_t* ram, CpuState& cpu);
void SetGteLightMatrix(uint8_t* ram, CpuState& cpu);
void SetGteColorMatrix(uint8_t* ram, CpuState& cpu);
void SetGteBackColor(uint8_t* ram, CpuState& cpu);
void SetGteFarColor(uint8_t* ram, CpuState& cpu);
void SetGteScreenOffset(uint8_t* ram, CpuState& cpu);
void SetGteProjection(uint8_t* ram, CpuState& cpu);
void SetGteDepthA(uint8_t* ram, CpuState& cpu);
void SetGteDepthB(uint8_t* ram, CpuState& cpu);
void GetGteColourMatrix(uint8_t* ram, CpuState& cpu);
void PatchGteExceptionHandler(uint8_t* ram, CpuState& cpu);
