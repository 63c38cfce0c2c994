/*
 * Fills the live light records from the compact defaults, then lets blends pull parts of them
 * towards a target laid out like a default. Resets and blends write the rotation-0 light matrix
 * only; RotateLightMatrices derives the other three from it. LIGHT_DIRTY_FLAG links the steps, so
 * the rotation has to follow the frame's matrix blends and precede drawing that reads the turned
 * matrices.
 */
#include "game/render/map_lighting.h"

#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/routine_list.h"
#include "game/core/game_math.h"
#include "game/render/overlays.h"

namespace {

constexpr uint32_t TARGET_RECORD_BYTES = LIGHT_DEFAULT_SIZE;

void CopyBytes(uint8_t* ram, uint32_t to, uint32_t from, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) Ram_Write8(ram, to + i, Ram_Read8(ram, from + i));
}

// c + ((t - c) x factor >> 12), the step every blended value takes.
int32_t BlendValue(int32_t c, int32_t t, int32_t factor) { return AddWrap(c, Sra(MulWrap(SubWrap(t, c), factor), 12)); }

// Blends in place: a second blend in the same frame starts from the first one's result. Parts
// outside the mask are not read from the target, so they may be left unfilled there.
void BlendLightRecordBody(uint8_t* ram, CpuState& cpu, uint32_t mask, uint32_t target, uint32_t record,
                          int32_t factor) {
    if (mask & LIGHT_PART_COLOUR_MATRIX)
        Core_Call(ram, cpu, LerpPose9,
                  {record + LR_COLOUR_MATRIX, target + LD_COLOUR_MATRIX, record + LR_COLOUR_MATRIX, U32(factor)});
    if (mask & LIGHT_PART_MATRIX)
        Core_Call(ram, cpu, LerpPose9,
                  {record + LR_LIGHT_MATRIX, target + LD_LIGHT_MATRIX, record + LR_LIGHT_MATRIX, U32(factor)});
    if (mask & LIGHT_PART_BACK_COLOUR) {
        for (uint32_t i = 0; i < 3; ++i) {
            const int32_t c = Ram_Read8(ram, record + LR_BACK_COLOUR + i);
            const int32_t t = Ram_Read8(ram, target + LD_BACK_COLOUR + i);
            // With c = 200, t = 100 and factor 1024 the step is -102400 >> 12 = -25, giving 175. A
            // factor from 0 to 4096 keeps the result between c and t; beyond that the byte cast
            // can wrap.
            Ram_Write8(ram, record + LR_BACK_COLOUR + i, uint8_t(BlendValue(c, t, factor)));
        }
    }
    if (mask & LIGHT_PART_FOG) {
        const int32_t f = S16(Ram_Read16(ram, record + LR_FOG));
        const int32_t t = S16(Ram_Read16(ram, target + LD_FOG));
        Ram_Write16(ram, record + LR_FOG, uint16_t(BlendValue(f, t, factor)));
    }
}

void BlendLightRecordsBody(uint8_t* ram, CpuState& cpu, uint32_t mask, uint32_t target, int32_t factor) {
    for (uint32_t i = 0; i < LIGHT_RECORDS_BLENDED; ++i) {
        if (i == LIGHT_RECORD_UNBLENDED) continue;
        BlendLightRecordBody(ram, cpu, mask, target, LightRecordAddress(i), factor);
    }
    // The loop changed rotation 0 alone, so the turned copies no longer match it.
    if (mask & LIGHT_PART_MATRIX) Ram_Write32(ram, LIGHT_DIRTY_FLAG, 1);
}

}  // namespace

void ResetMapLighting(uint8_t* ram, CpuState&) {
    for (uint32_t i = 0; i < LIGHT_RECORD_COUNT; ++i) {
        const uint32_t d = LIGHT_DEFAULTS + LIGHT_DEFAULT_SIZE * i;
        const uint32_t r = LightRecordAddress(i);
        // Nine s16 and the two reserved bytes: 20 in all, ending exactly where the rotation-1
        // matrix begins.
        CopyBytes(ram, r + LR_LIGHT_MATRIX, d + LD_LIGHT_MATRIX, 20);
        CopyBytes(ram, r + LR_COLOUR_MATRIX, d + LD_COLOUR_MATRIX, 18);
        // The fourth byte travels with r, g, b; the copy ends at offset 102, where the fog starts.
        CopyBytes(ram, r + LR_BACK_COLOUR, d + LD_BACK_COLOUR, 4);
        Ram_Write16(ram, r + LR_FOG, Ram_Read16(ram, d + LD_FOG));
    }
    Ram_Write32(ram, LIGHT_DIRTY_FLAG, 0);
    Ram_Write8(ram, FLASH_COUNT, 0);
    for (uint32_t i = 0; i < 3; ++i) Ram_Write16(ram, FLASH_ACCUMULATORS + 2 * i, 0);
    // The screen flash and tint of the overlays last one frame: the reset at
    // the start of each frame clears them with the lighting.
    Ram_Write8(ram, TINT_MODE, TINT_OFF);
}

void RotateLightMatrices(uint8_t* ram, CpuState& cpu) {
    // Without a matrix change this saves 240 matrix calls, three for each of 80 records.
    if (Ram_Read32(ram, LIGHT_DIRTY_FLAG) == 0) return;
    for (uint32_t i = 0; i < LIGHT_RECORD_COUNT; ++i) {
        const uint32_t r = LightRecordAddress(i);
        for (uint32_t k = 1; k <= 3; ++k)
            Core_Call(ram, cpu, PermuteMatrixAxes, {r + LR_LIGHT_MATRIX, r + LR_LIGHT_MATRIX + LR_MATRIX_STRIDE * k, k});
    }
}

// Leaves LIGHT_DIRTY_FLAG alone, unlike BlendLightRecords, so a matrix blend made here reaches the
// turned copies only if the flag is set elsewhere.
void BlendLightRecord(uint8_t* ram, CpuState& cpu) {
    BlendLightRecordBody(ram, cpu, cpu[A0], cpu[A1], cpu[A2], S16(cpu[A3]));
}

void BlendLightRecords(uint8_t* ram, CpuState& cpu) {
    BlendLightRecordsBody(ram, cpu, cpu[A0], cpu[A1], S16(cpu[A2]));
}

void FadeMapLighting(uint8_t* ram, CpuState& cpu) {
    const uint8_t r = uint8_t(cpu[A0]), g = uint8_t(cpu[A1]), b = uint8_t(cpu[A2]);
    const uint32_t fog = cpu[A3];
    const int32_t factor = S16(Core_StackArg(ram, cpu, 0));
    // The target record lives in this routine's stack frame; only the parts
    // named by the mask are filled (and read).
    Core_StackFrame frame(cpu, 16 + TARGET_RECORD_BYTES);
    const uint32_t target = frame.Base() + 16;
    uint32_t mask = 0;
    // One differing channel is enough: 255, 255, 254 is a colour, while pure white cannot be a
    // target.
    if (r != 255 || g != 255 || b != 255) {
        Ram_Write8(ram, target + LD_BACK_COLOUR + 0, r);
        Ram_Write8(ram, target + LD_BACK_COLOUR + 1, g);
        Ram_Write8(ram, target + LD_BACK_COLOUR + 2, b);
        mask |= LIGHT_PART_BACK_COLOUR;
    }
    // Compares the whole word: 0x0000FFFF is not the "left out" value and is stored as fog -1.
    if (fog != 0xFFFFFFFFu) {
        Ram_Write16(ram, target + LD_FOG, uint16_t(fog));
        mask |= LIGHT_PART_FOG;
    }
    // The mask holds no matrix part, so fades never raise the dirty flag; with both parts left out
    // nothing changes.
    BlendLightRecordsBody(ram, cpu, mask, target, factor);
}

DM_ROUTINES(
    DM_ROUTINE(0x8002E73C, ResetMapLighting),
    DM_ROUTINE(0x8002E86C, RotateLightMatrices),
    DM_ROUTINE(0x8002E8F8, BlendLightRecord),
    DM_ROUTINE(0x8002E9E8, BlendLightRecords),
    DM_ROUTINE(0x8002EA88, FadeMapLighting));
