#include "game/render/vertex_cache.h"

#include "console/geometry/clip.h"
#include "console/geometry/matrix.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/core_log.h"
#include "core/routine_list.h"
#include "game/core/game_math.h"
#include "game/render/scroll_textures.h"

namespace {

// The fog value the cache keeps for a projected vertex, by the fog curve
// chosen once per pass from the fog distance.
enum class FogCurve { Off, Far, Near };

FogCurve CurveOf(int32_t distance, bool withFarCurve) {
    if (distance >= FOG_OFF_DISTANCE) return FogCurve::Off;
    if (withFarCurve && (distance & 0x8000) != 0) return FogCurve::Far;
    return FogCurve::Near;
}

int32_t FogValue(FogCurve curve, int32_t ir0) {
    switch (curve) {
    case FogCurve::Off: return 0;
    case FogCurve::Far: {
        int32_t p = SubWrap(ir0, 800);
        if (p < 0) p = 0;
        return MulWrap(p, 2);
    }
    case FogCurve::Near: break;
    }
    return ir0 < 2800 ? ir0 : SubWrap(MulWrap(ir0, 3), 5600);
}

// Every pass writes entries 0..n-1; past the cache's 1000 entries lie other
// modules' arrays, so a longer model is left out whole.
bool CountFits(uint32_t n, const char* pass) {
    if (n <= SCREEN_VERTEX_CACHE_ENTRIES) return true;
    Core_Log("[WARN] %s: vertex count too large, skipping!\n", pass);
    return false;
}

uint32_t EntryAt(uint32_t i) { return SCREEN_VERTEX_CACHE + SVC_ENTRY_SIZE * i; }

// The projecting passes: ProjectVertex per vertex, its depth-cue factor and
// FLAG kept in two words of this routine's stack frame. fill(entry, ir0,
// flag) writes the depth and fog the pass keeps.
template <typename Fill>
void ProjectAll(uint8_t* ram, CpuState& cpu, uint32_t n, Fill fill) {
    Core_StackFrame frame(cpu, 8);
    const uint32_t ir0Word = frame.Base(), flagWord = frame.Base() + 4;
    const uint32_t vertices = Ram_Read32(ram, CURRENT_VERTEX_ARRAY);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t entry = EntryAt(i);
        const uint32_t depth = Core_Call(ram, cpu, ProjectVertex, {vertices + 8 * i, entry + SVC_XY, ir0Word, flagWord});
        Ram_Write16(ram, entry + SVC_DEPTH, uint16_t(depth));
        fill(entry, S32(Ram_Read32(ram, ir0Word)), Ram_Read32(ram, flagWord));
    }
}

// The view-space passes: RotateTranslate per vertex into (X, Y, Z); depth(Z)
// gives the depth the pass keeps.
template <typename Depth>
void RotateAll(uint8_t* ram, CpuState& cpu, uint32_t n, Depth depth) {
    Core_StackFrame frame(cpu, 16);
    const uint32_t out = frame.Base(), flagWord = frame.Base() + 12;
    const uint32_t vertices = Ram_Read32(ram, CURRENT_VERTEX_ARRAY);
    for (uint32_t i = 0; i < n; ++i) {
        Core_Call(ram, cpu, RotateTranslate, {vertices + 8 * i, out, flagWord});
        const uint32_t entry = EntryAt(i);
        const uint32_t x = Ram_Read32(ram, out), y = Ram_Read32(ram, out + 4), z = Ram_Read32(ram, out + 8);
        Ram_Write32(ram, entry + SVC_XY, (y << 16) | (x & 0xFFFF));
        Ram_Write16(ram, entry + SVC_DEPTH, uint16_t(depth(S32(z))));
        Ram_Write16(ram, entry + SVC_FOG, uint16_t(z));
    }
}

}  // namespace

void UpdateCamera(uint8_t* ram, CpuState& cpu) {
    const uint32_t position = cpu[A0], angles = cpu[A1];
    if (position != 0) {
        for (uint32_t i = 0; i < 4; ++i) Ram_Write32(ram, VIEW_POSITION + 4 * i, Ram_Read32(ram, position + 4 * i));
        Ram_Write32(ram, CAMERA_CELL_X, U32(Sra(S32(Ram_Read32(ram, VIEW_POSITION)), 11)));
        Ram_Write32(ram, CAMERA_CELL_Z, U32(Sra(S32(Ram_Read32(ram, VIEW_POSITION + 8)), 11)));
    }
    if (angles != 0) {
        for (uint32_t i = 0; i < 8; ++i) Ram_Write8(ram, VIEW_ANGLES + i, Ram_Read8(ram, angles + i));
    }
    const int32_t ax = S16(Ram_Read16(ram, VIEW_ANGLES));
    const int32_t ay = S16(Ram_Read16(ram, VIEW_ANGLES + 2));
    const int32_t az = S16(Ram_Read16(ram, VIEW_ANGLES + 4));
    // View = RotX(ax) x RotZ(az) x RotY(-ay), built with a scratch matrix on
    // the stack.
    Core_StackFrame frame(cpu, 32);
    const uint32_t t = frame.Base();
    Core_Call(ram, cpu, RotationMatrixY, {U32(NegWrap(ay)), t});
    Core_Call(ram, cpu, RotationMatrixZ, {U32(az), VIEW_MATRIX});
    Core_Call(ram, cpu, MatrixProduct, {VIEW_MATRIX, t});
    Core_Call(ram, cpu, RotationMatrixX, {U32(ax), t});
    Core_Call(ram, cpu, MatrixProductToSecond, {t, VIEW_MATRIX});
    Core_Call(ram, cpu, RotationMatrixX, {U32(ax), PITCH_MATRIX});
}

void CalcVertexDepthFog(uint8_t* ram, CpuState& cpu) {
    const uint32_t n = cpu[A0];
    if (!CountFits(n, "CalcVertexDepthFog")) {
        cpu[V0] = 0xFFFFFFFFu;
        return;
    }
    const FogCurve curve = CurveOf(S32(Ram_Read32(ram, FOG_DISTANCE)), true);
    ProjectAll(ram, cpu, n, [&](uint32_t entry, int32_t ir0, uint32_t) {
        Ram_Write16(ram, entry + SVC_FOG, uint16_t(FogValue(curve, ir0)));
    });
}

void CalcVertexDepthFogClip(uint8_t* ram, CpuState& cpu) {
    const uint32_t n = cpu[A0];
    if (!CountFits(n, "CalcVertexDepthFogClip")) return;
    const FogCurve curve = CurveOf(S32(Ram_Read32(ram, FOG_DISTANCE)), false);
    ProjectAll(ram, cpu, n, [&](uint32_t entry, int32_t ir0, uint32_t flag) {
        // Any FLAG but the depth-cue range bit alone (0 included) sends the
        // vertex's polygons through the clipping path.
        if (flag != 0x1000) Ram_Write16(ram, entry + SVC_DEPTH, 0xFFFF);
        Ram_Write16(ram, entry + SVC_FOG, uint16_t(FogValue(curve, ir0)));
    });
}

void CalcVertexProjected(uint8_t* ram, CpuState& cpu) {
    const uint32_t n = cpu[A0];
    if (!CountFits(n, "CalcVertexProjected")) return;
    ProjectAll(ram, cpu, n, [&](uint32_t entry, int32_t, uint32_t) { Ram_Write16(ram, entry + SVC_FOG, 0); });
}

void CalcVertexViewSpace(uint8_t* ram, CpuState& cpu) {
    const uint32_t n = cpu[A0];
    if (!CountFits(n, "CalcVertexViewSpace")) return;
    RotateAll(ram, cpu, n, [](int32_t z) { return Sra(z, 2); });
}

void CalcVertexViewSpaceFixedDepth(uint8_t* ram, CpuState& cpu) {
    const uint32_t n = cpu[A0], depth = cpu[A1];
    if (!CountFits(n, "CalcVertexViewSpaceFixedDepth")) return;
    RotateAll(ram, cpu, n, [depth](int32_t) { return S32(depth); });
}

DM_ROUTINES(DM_ROUTINE(0x80030044, UpdateCamera), DM_ROUTINE(0x80030474, CalcVertexDepthFog),
            DM_ROUTINE(0x800305F4, CalcVertexDepthFogClip), DM_ROUTINE(0x8003073C, CalcVertexViewSpace),
            DM_ROUTINE(0x800307E8, CalcVertexViewSpaceFixedDepth), DM_ROUTINE(0x80030894, CalcVertexProjected));
