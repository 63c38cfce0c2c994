// The geometry library's rotation matrices, matrix products, composition and
// orthonormal bases on GeoMatrix records in console RAM.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

void RotationFromAngles(uint8_t* ram, CpuState& cpu);
void RotationFromAnglesYXZ(uint8_t* ram, CpuState& cpu);
void RotateMatrixX(uint8_t* ram, CpuState& cpu);
void RotateMatrixY(uint8_t* ram, CpuState& cpu);
void RotateMatrixZ(uint8_t* ram, CpuState& cpu);
void MatrixScaleColumns(uint8_t* ram, CpuState& cpu);
void MatrixScaleRows(uint8_t* ram, CpuState& cpu);
void MatrixProduct(uint8_t* ram, CpuState& cpu);
// The result replaces the second factor at A1, while MatrixProduct replaces the first at A0.
void MatrixProductToSecond(uint8_t* ram, CpuState& cpu);
void RotationTimesMatrix(uint8_t* ram, CpuState& cpu);
// Leaves the product only in the RT registers and returns A0.
void SetRotationProduct(uint8_t* ram, CpuState& cpu);
void ComposeMatrix(uint8_t* ram, CpuState& cpu);
void BasisFromVectors(uint8_t* ram, CpuState& cpu);
// Row 1 keeps its direction and the old row 2 is discarded: row 2 becomes r0 x r1, then row 0
// becomes r1 x r2.
void OrthonormaliseRows01(uint8_t* ram, CpuState& cpu);
void OrthonormaliseRows12(uint8_t* ram, CpuState& cpu);
void OrthonormaliseRows20(uint8_t* ram, CpuState& cpu);
