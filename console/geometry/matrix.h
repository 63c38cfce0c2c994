// The geometry library's rotation matrices, matrix products, composition and
// orthonormal bases on GeoMatrix records in console RAM.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

void RotationFromAngles(uint8_t* ram, CpuState& cpu);     // 0x8005F698
void RotationFromAnglesYXZ(uint8_t* ram, CpuState& cpu);  // 0x8005FC20
void RotateMatrixX(uint8_t* ram, CpuState& cpu);          // 0x8005FD98
void RotateMatrixY(uint8_t* ram, CpuState& cpu);          // 0x8005FF0C
void RotateMatrixZ(uint8_t* ram, CpuState& cpu);          // 0x80060080
void MatrixScaleColumns(uint8_t* ram, CpuState& cpu);     // 0x8005DFD4
void MatrixScaleRows(uint8_t* ram, CpuState& cpu);        // 0x80061744
void MatrixProduct(uint8_t* ram, CpuState& cpu);          // 0x8005DCEC
void MatrixProductToSecond(uint8_t* ram, CpuState& cpu);  // 0x8005DDF8
void RotationTimesMatrix(uint8_t* ram, CpuState& cpu);    // 0x800611CC
void SetRotationProduct(uint8_t* ram, CpuState& cpu);     // 0x800614A4
void ComposeMatrix(uint8_t* ram, CpuState& cpu);          // 0x8006106C
void BasisFromVectors(uint8_t* ram, CpuState& cpu);       // 0x80060D10
void OrthonormaliseRows01(uint8_t* ram, CpuState& cpu);   // 0x800607F8
void OrthonormaliseRows12(uint8_t* ram, CpuState& cpu);   // 0x80060918
void OrthonormaliseRows20(uint8_t* ram, CpuState& cpu);   // 0x80060A38
