// The GPU library: graphics reset, the drawing and display environments,
// their command-word builders and the small status and query routines. The
// environments are not sent to a GPU: ApplyDrawEnv and ApplyDispEnv copy them
// into the platform's CurrentDrawEnv and CurrentDispEnv.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"
#include "platform/gpu/gpu_state.h"

constexpr uint32_t GPU_TYPE_ADDRESS = 0x800761A0;
constexpr uint32_t GPU_RESET_DONE_ADDRESS = 0x800761A1;
constexpr uint32_t GPU_MIRROR_FLAG_ADDRESS = 0x800761A3;
constexpr uint32_t GPU_WIDTH_LIMIT_ADDRESS = 0x800761A4;
constexpr uint32_t GPU_HEIGHT_LIMIT_ADDRESS = 0x800761A6;
constexpr uint32_t GPU_DRAWENV_COPY_ADDRESS = 0x800761B0;
constexpr uint32_t GPU_DISPENV_COPY_ADDRESS = 0x8007620C;
constexpr uint32_t GPU_WIDTH_TABLE_ADDRESS = 0x80076120;
constexpr uint32_t GPU_HEIGHT_TABLE_ADDRESS = 0x80076134;
constexpr uint32_t GPU_LAST_CONTROL_ADDRESS = 0x8007904C;
constexpr uint32_t GPU_DATA_WORD_OFFSET = 0x1810;
constexpr uint32_t DRAWENV_SIZE = 92;
constexpr uint32_t DISPENV_SIZE = 20;

void ResetGraph(uint8_t* ram, CpuState& cpu);
void ResetGraphHost(uint8_t* ram, CpuState& cpu);
void SetDefDrawEnv(uint8_t* ram, CpuState& cpu);
void SetDefDispEnv(uint8_t* ram, CpuState& cpu);
void ApplyDrawEnv(uint8_t* ram, CpuState& cpu);
void ApplyDispEnv(uint8_t* ram, CpuState& cpu);
void BuildDrawEnvPacket(uint8_t* ram, CpuState& cpu);
void BuildTexPageWord(uint8_t* ram, CpuState& cpu);
void BuildTexWindowWord(uint8_t* ram, CpuState& cpu);
void BuildClipStartWord(uint8_t* ram, CpuState& cpu);
void BuildClipEndWord(uint8_t* ram, CpuState& cpu);
void BuildOffsetWord(uint8_t* ram, CpuState& cpu);
void SetDrawModePrim(uint8_t* ram, CpuState& cpu);
void SetTexPagePrim(uint8_t* ram, CpuState& cpu);
void GetTexPage(uint8_t* ram, CpuState& cpu);
void GetClutId(uint8_t* ram, CpuState& cpu);
void GetGpuType(uint8_t* ram, CpuState& cpu);
void GetGpuDebugLevel(uint8_t* ram, CpuState& cpu);
void GetDisplayX(uint8_t* ram, CpuState& cpu);
void ReadGpuStatus(uint8_t* ram, CpuState& cpu);
void WriteGpuControl(uint8_t* ram, CpuState& cpu);
void LastGpuControl(uint8_t* ram, CpuState& cpu);
void SendGpuWords(uint8_t* ram, CpuState& cpu);
void ReadGpuInfo(uint8_t* ram, CpuState& cpu);
void DetectGpuType(uint8_t* ram, CpuState& cpu);
void DM_DumpClut(uint8_t* ram, CpuState& cpu);
void DM_DumpDispEnv(uint8_t* ram, CpuState& cpu);
void DM_DumpTPage(uint8_t* ram, CpuState& cpu);

// The last display environment handed in (ApplyDispEnv keeps the frame on
// the area being drawn).
extern DispEnv PendingDispEnv;

// The word builders on plain values (GPU type 0), shared with the packet
// builder.
uint32_t Gpu_TexPageWord(uint32_t dfe, uint32_t dither, uint32_t page);
uint32_t Gpu_TexWindowWord(int x, int y, int w, int h);
uint32_t Gpu_ClipWord(uint32_t code, int x, int y, int widthLimit, int heightLimit);
uint32_t Gpu_OffsetWord(int x, int y);
