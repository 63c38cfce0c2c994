// The GPU library's reader of TMD models: an object's vertex, normal and
// primitive arrays, and one primitive at a time decoded into a flat record.
#pragma once
#include "core/cpu_state.h"

constexpr uint32_t TMD_READER_VERTICES = 0x80079150;
constexpr uint32_t TMD_READER_NORMALS = 0x80079154;
constexpr uint32_t TMD_READER_NEXT = 0x80079158;
constexpr uint32_t TMD_READER_COUNT = 0x8007915C;
constexpr uint32_t TMD_HEAD_SIZE = 12;
constexpr uint32_t TMD_OBJECT_SIZE = 28;

// TmdPrimitiveInfo offsets.
constexpr uint32_t TMD_INFO_HEADER = 0;
constexpr uint32_t TMD_INFO_COLOURS = 4;
constexpr uint32_t TMD_INFO_TPAGE = 20;
constexpr uint32_t TMD_INFO_CLUT = 22;
constexpr uint32_t TMD_INFO_UV = 24;
constexpr uint32_t TMD_INFO_VERTICES = 32;
constexpr uint32_t TMD_INFO_NORMALS = 64;
constexpr uint32_t TMD_INFO_VERTEX_ARRAY = 96;
constexpr uint32_t TMD_INFO_NORMAL_ARRAY = 100;
constexpr uint32_t TMD_INFO_VERTEX_INDICES = 104;
constexpr uint32_t TMD_INFO_NORMAL_INDICES = 112;
constexpr uint32_t TMD_INFO_SIZE = 120;

void TmdReader_Open(uint8_t* ram, CpuState& cpu);
void TmdReader_Next(uint8_t* ram, CpuState& cpu);
void TmdParseHeader(uint8_t* ram, CpuState& cpu);
void DecodeTmdPrimitive(uint8_t* ram, CpuState& cpu);
