// The geometry library's register access and vector commands: thin routines
// that move their arguments into the coprocessor registers of CpuState, run
// one or a few commands and store the results.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

// Command routines.
void MatrixApplyVector(uint8_t* ram, CpuState& cpu);      // 0x8005DF04
void MatrixApplyLongVector(uint8_t* ram, CpuState& cpu);  // 0x800615B4
void RotateShortVector(uint8_t* ram, CpuState& cpu);      // 0x80061714
void ApplyLightMatrix(uint8_t* ram, CpuState& cpu);       // 0x8005F370
void ApplyColourMatrix(uint8_t* ram, CpuState& cpu);      // 0x80060DF8
void NormalClip(uint8_t* ram, CpuState& cpu);             // 0x8005F524
void NormalClipLoaded(uint8_t* ram, CpuState& cpu);       // 0x8005F548
void AverageZ3(uint8_t* ram, CpuState& cpu);              // 0x8005F558
void AverageZ4(uint8_t* ram, CpuState& cpu);              // 0x8005F568
void AverageZ3Of(uint8_t* ram, CpuState& cpu);            // 0x80060EF8
void AverageZ4Of(uint8_t* ram, CpuState& cpu);            // 0x80060F18
void ShadeNormal(uint8_t* ram, CpuState& cpu);            // 0x8005F3B0
void ShadeNormals3(uint8_t* ram, CpuState& cpu);          // 0x8005F3CC
void ShadeNormalCol(uint8_t* ram, CpuState& cpu);         // 0x8005F474
void ShadeNormals3Col(uint8_t* ram, CpuState& cpu);       // 0x8005F494
void ShadeNormalFog(uint8_t* ram, CpuState& cpu);         // 0x8005F408
void ShadeNormals3Fog(uint8_t* ram, CpuState& cpu);       // 0x8005F42C
void ShadeColourCol(uint8_t* ram, CpuState& cpu);         // 0x8005F500
void ShadeColourFog(uint8_t* ram, CpuState& cpu);         // 0x8005F4D8
void FogColour(uint8_t* ram, CpuState& cpu);              // 0x8005F394
void FogColours3(uint8_t* ram, CpuState& cpu);            // 0x80060E48
void FogLitColour(uint8_t* ram, CpuState& cpu);           // 0x80060E20
void InterpolateToFar(uint8_t* ram, CpuState& cpu);       // 0x80060E84
void SquareVector(uint8_t* ram, CpuState& cpu);           // 0x80060ED0
void SquareVector12(uint8_t* ram, CpuState& cpu);         // 0x80060EA8
void OuterProduct(uint8_t* ram, CpuState& cpu);           // 0x80060F94
void OuterProduct12(uint8_t* ram, CpuState& cpu);         // 0x80060F3C
void WeightedSumLong(uint8_t* ram, CpuState& cpu);        // 0x8005F088
void WeightedSumLong12(uint8_t* ram, CpuState& cpu);      // 0x8005F038
void WeightedSumBytes2(uint8_t* ram, CpuState& cpu);      // 0x8005F1E8
void WeightedSumBytes3(uint8_t* ram, CpuState& cpu);      // 0x8005F248
void WeightedSumShort(uint8_t* ram, CpuState& cpu);       // 0x8005F160
void WeightedSumShort12(uint8_t* ram, CpuState& cpu);     // 0x8005F0D8

// Register access.
void LoadGteV0(uint8_t* ram, CpuState& cpu);                 // 0x8005DA4C
void LoadGteV1(uint8_t* ram, CpuState& cpu);                 // 0x8005DA5C
void LoadGteV2(uint8_t* ram, CpuState& cpu);                 // 0x8005DA6C
void LoadGteV012(uint8_t* ram, CpuState& cpu);               // 0x8005DA7C
void SetGteRotation(uint8_t* ram, CpuState& cpu);            // 0x8005E0F8
void SetGteTranslation(uint8_t* ram, CpuState& cpu);         // 0x8005E188
void SetGteLightMatrix(uint8_t* ram, CpuState& cpu);         // 0x8005E128
void SetGteColorMatrix(uint8_t* ram, CpuState& cpu);         // 0x8005E158
void SetGteBackColor(uint8_t* ram, CpuState& cpu);           // 0x8005DAD0
void SetGteFarColor(uint8_t* ram, CpuState& cpu);            // 0x8005DAF0
void SetGteScreenOffset(uint8_t* ram, CpuState& cpu);        // 0x8005DB84
void SetGteProjection(uint8_t* ram, CpuState& cpu);          // 0x8005DB9C
void SetGteDepthA(uint8_t* ram, CpuState& cpu);              // 0x8005DBA8
void SetGteDepthB(uint8_t* ram, CpuState& cpu);              // 0x8005DBB4
void GetGteColourMatrix(uint8_t* ram, CpuState& cpu);        // 0x80061A38
void PatchGteExceptionHandler(uint8_t* ram, CpuState& cpu);  // 0x8005F5F8
