/*
 * Clips triangles and quads against the view frustum and projects what remains, with the emulated
 * GTE doing the vector work. InitClip must run first, as it stores the work area, the depth planes
 * and the slopes that the other steps read from RAM. SetUpRecord copies each corner into a vertex
 * record and transforms it; ClipPolygonCore then takes lists of record addresses through six
 * planes, and Interpolate builds a new record where an edge crosses one. The transforms use the
 * rotation and translation already loaded in the GTE.
 */
#include "console/geometry/clip.h"

#include "console/geometry/geo_util.h"
#include "core/core_log.h"
#include "core/routine_list.h"

using namespace geo;

namespace {

// The console compiler's division traps in these two routines; the
// routine's own address stands for the trap's.
constexpr uint32_t INIT_CLIP_BREAK = 0x8005EF38;
constexpr uint32_t DEPTH_CUE_NEAR_BREAK = 0x80061008;

// A word below the stack pointer for the FLAG results nobody reads (the
// console routines keep it in their stack frame).
uint32_t ScratchWord(const CpuState& cpu) { return cpu[SP] - 8; }

void LoadV0Bytes(const uint8_t* ram, CpuState& cpu, uint32_t addr) { LoadShortVector(ram, cpu, 0, addr); }

uint32_t RotateTranslateCore(uint8_t* ram, CpuState& cpu, uint32_t vec, uint32_t out, uint32_t flagOut) {
    LoadV0Bytes(ram, cpu, vec);
    Core_GteCommand(cpu, 0x4A480012);
    StoreLongFrom(ram, cpu, GTE_MAC1, out);
    const uint32_t flag = Reg(cpu, GTE_FLAG);
    Ram_Write32(ram, flagOut, flag);
    return flag;
}

uint32_t ProjectVertexCore(uint8_t* ram, CpuState& cpu, uint32_t vec, uint32_t sxy, uint32_t ir0, uint32_t flagOut) {
    LoadV0Bytes(ram, cpu, vec);
    Core_GteCommand(cpu, 0x4A180001);
    Ram_Write32(ram, sxy, Reg(cpu, GTE_SXY2));
    Ram_Write32(ram, ir0, Reg(cpu, GTE_IR0));
    const uint32_t flag = Reg(cpu, GTE_FLAG);
    Ram_Write32(ram, flagOut, flag);
    cpu[V1] = flag;
    return Reg(cpu, GTE_SZ3) >> 2;
}

int32_t Field(const uint8_t* ram, uint32_t rec, uint32_t off) { return ReadS32(ram, rec + off); }

// The view transform of a record and its two frustum limits.
void TransformRecord(uint8_t* ram, CpuState& cpu, uint32_t rec) {
    RotateTranslateCore(ram, cpu, rec, rec + CV_VIEW_X, ScratchWord(cpu));
    // The limits depend on the new view z, so the transform comes first. With a slope of 2048,
    // where 4096 stands for 1.0, and z = 1000 the limit is 500, and x is inside from -500 to 500.
    const int32_t z = Field(ram, rec, CV_VIEW_Z);
    Ram_Write32(ram, rec + CV_X_LIMIT, U32(Mul12(z, ReadS32(ram, CLIP_SLOPE_X))));
    Ram_Write32(ram, rec + CV_Y_LIMIT, U32(Mul12(z, ReadS32(ram, CLIP_SLOPE_Y))));
}

// Builds the point at num/den of the way from a to b. The fraction t has 12 bits: 40/200 gives
// 819, leaving 3277 as the weight u of a. A den of 0 gives t = 0, which is the position and
// texture pair of a.
void Interpolate(uint8_t* ram, CpuState& cpu, uint32_t a, uint32_t b, uint32_t out, int32_t num, int32_t den) {
    const int32_t t = den == 0 ? 0 : DivS32NoTrap(Sll(num, 12), den);
    const int32_t u = SubWrap(4096, t);
    auto loadModel = [&](uint32_t rec) {
        Reg(cpu, GTE_IR1) = U32(ReadS16(ram, rec + CV_MODEL_XY));
        Reg(cpu, GTE_IR2) = U32(ReadS16(ram, rec + CV_MODEL_XY + 2));
        Reg(cpu, GTE_IR3) = U32(ReadS16(ram, rec + CV_MODEL_Z));
    };
    Reg(cpu, GTE_IR0) = U32(u);
    loadModel(a);
    // This command scales a by u, and the next one adds b scaled by t to that result, so nothing
    // else may use the GTE between them.
    Core_GteCommand(cpu, 0x4B98003D);
    Reg(cpu, GTE_IR0) = U32(t);
    loadModel(b);
    Core_GteCommand(cpu, 0x4BA8003E);
    Ram_Write32(ram, out + CV_MODEL_XY, (Reg(cpu, GTE_IR2) << 16) | (Reg(cpu, GTE_IR1) & 0xFFFF));
    Ram_Write32(ram, out + CV_MODEL_Z, Reg(cpu, GTE_IR3));

    Reg(cpu, GTE_IR0) = U32(u);
    Reg(cpu, GTE_IR1) = Ram_Read8(ram, a + CV_UV);
    Reg(cpu, GTE_IR2) = Ram_Read8(ram, a + CV_UV + 1);
    Core_GteCommand(cpu, 0x4B90003D);
    Reg(cpu, GTE_IR0) = U32(t);
    Reg(cpu, GTE_IR1) = Ram_Read8(ram, b + CV_UV);
    Reg(cpu, GTE_IR2) = Ram_Read8(ram, b + CV_UV + 1);
    Core_GteCommand(cpu, 0x4BA0003E);
    // The texture sums are still scaled by 4096 and are shifted here: the values 10 and 30 at half
    // way give (2048 * 10 + 2048 * 30) >> 12 = 20.
    Ram_Write8(ram, out + CV_UV, uint8_t(Sra(S32(Reg(cpu, GTE_MAC1)), 12)));
    Ram_Write8(ram, out + CV_UV + 1, uint8_t(Sra(S32(Reg(cpu, GTE_MAC2)), 12)));

    // View position and limits are computed afresh from the interpolated model position, because
    // the later passes test them on this record too.
    TransformRecord(ram, cpu, out);
}

// Inside test and the plane's signed distance of one pass.
struct ClipParams {
    int32_t far_, near_, invX, invY;
};

// Points on the near plane and the four sides count as inside, those on the far plane as outside:
// with far at 5000, z = 4999 stays and 5000 is cut. Depth goes first, so with a positive near
// plane and positive slopes the side limits are not negative when they are tested.
bool Inside(const uint8_t* ram, int pass, uint32_t v, const ClipParams& p) {
    switch (pass) {
    case 0: return Field(ram, v, CV_VIEW_Z) < p.far_;
    case 1: return Field(ram, v, CV_VIEW_Z) >= p.near_;
    case 2: return Field(ram, v, CV_VIEW_Y) >= NegWrap(Field(ram, v, CV_Y_LIMIT));
    case 3: return Field(ram, v, CV_VIEW_Y) <= Field(ram, v, CV_Y_LIMIT);
    case 4: return Field(ram, v, CV_VIEW_X) >= NegWrap(Field(ram, v, CV_X_LIMIT));
    default: return Field(ram, v, CV_VIEW_X) <= Field(ram, v, CV_X_LIMIT);
    }
}

// f (passes 2, 4) and g (passes 3, 5): the view z plus or minus the side
// coordinate scaled by the inverse slope; zero on the plane.
int32_t SideDistance(const uint8_t* ram, int pass, uint32_t v, const ClipParams& p) {
    const bool yPlane = pass < 4;
    const int32_t c = Field(ram, v, yPlane ? CV_VIEW_Y : CV_VIEW_X);
    const int32_t scaled = Mul12(yPlane ? p.invY : p.invX, c);
    const int32_t z = Field(ram, v, CV_VIEW_Z);
    return (pass % 2 == 0) ? AddWrap(z, scaled) : SubWrap(z, scaled);
}

// Six Sutherland-Hodgman passes ping-ponging between the two lists; the
// result is in list A. Bounded by the lists' and the work area's sizes.
uint32_t ClipPolygonCore(uint8_t* ram, CpuState& cpu, uint32_t n, uint32_t lists) {
    if (n == 0 || n > CLIP_LIST_CAPACITY) return 0;
    const uint32_t work = Ram_Read32(ram, CLIP_WORK_AREA);
    const ClipParams p{ReadS32(ram, CLIP_FAR), ReadS32(ram, CLIP_NEAR), ReadS32(ram, CLIP_INV_SLOPE_X),
                       ReadS32(ram, CLIP_INV_SLOPE_Y)};
    // Records 0 to n - 1 of the work area hold the incoming corners, so new ones start at n. A
    // caller of ClipPolygon must keep to this layout or its corners are overwritten.
    uint32_t nextRecord = n;
    for (int pass = 0; pass < 6; ++pass) {
        // List B starts 40 bytes after list A, which leaves A room for ten addresses. A plane adds
        // at most one corner to a convex polygon, so six passes take a quad to 10 at most. Pass 5
        // is odd and so writes back to A.
        const uint32_t src = (pass % 2 == 0) ? lists : lists + 40;
        const uint32_t dst = (pass % 2 == 0) ? lists + 40 : lists;
        uint32_t src_list[CLIP_LIST_CAPACITY];
        for (uint32_t i = 0; i < n; ++i) src_list[i] = Ram_Read32(ram, src + 4 * i);
        uint32_t count = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t P = src_list[i], N = src_list[(i + 1) % n];
            const bool pin = Inside(ram, pass, P, p), nin = Inside(ram, pass, N, p);
            if (pin) {
                if (count >= CLIP_LIST_CAPACITY) return 0;
                Ram_Write32(ram, dst + 4 * count++, P);
            }
            if (pin == nin) continue;
            // Running out of records or list room drops the whole polygon with a count of 0
            // instead of returning part of it.
            if (nextRecord >= CLIP_MAX_RECORDS || count >= CLIP_LIST_CAPACITY) return 0;
            // Always going from outside to inside makes an edge shared by two polygons give the
            // same cut, whichever way each of them walks it.
            const uint32_t a = pin ? N : P, b = pin ? P : N;  // a outside, b inside
            int32_t num, den;
            if (pass < 2) {
                const int32_t plane = pass == 0 ? p.far_ : p.near_;
                const int32_t az = Field(ram, a, CV_VIEW_Z);
                num = SubWrap(plane, az);
                den = SubWrap(Field(ram, b, CV_VIEW_Z), az);
            } else {
                // The outside distance is negative as a rule and the inside one is not, so both
                // terms are negative and the fraction positive: -100 and 300 give -100 / -400, a
                // quarter of the way.
                const int32_t fa = SideDistance(ram, pass, a, p);
                num = fa;
                den = SubWrap(fa, SideDistance(ram, pass, b, p));
            }
            const uint32_t rec = work + CLIP_VERTEX_SIZE * nextRecord++;
            Interpolate(ram, cpu, a, b, rec, num, den);
            Ram_Write32(ram, dst + 4 * count++, rec);
        }
        if (count == 0) return 0;
        n = count;
    }
    return n;
}

// Copies vertex k (8 bytes at any alignment) and its texture pair into
// record k, transforms it, and enters it at position slot of list A.
void SetUpRecord(uint8_t* ram, CpuState& cpu, uint32_t k, uint32_t vertex, uint32_t uv, uint32_t lists, uint32_t slot) {
    const uint32_t rec = Ram_Read32(ram, CLIP_WORK_AREA) + CLIP_VERTEX_SIZE * k;
    for (uint32_t i = 0; i < 8; ++i) Ram_Write8(ram, rec + i, Ram_Read8(ram, vertex + i));
    Ram_Write8(ram, rec + CV_UV, Ram_Read8(ram, uv));
    Ram_Write8(ram, rec + CV_UV + 1, Ram_Read8(ram, uv + 1));
    TransformRecord(ram, cpu, rec);
    Ram_Write32(ram, lists + 4 * slot, rec);
}

// Returns the number of corners left in list A, or 0 when nothing is visible or a size limit was
// hit.
uint32_t ClipTriangleCore(uint8_t* ram, CpuState& cpu) {
    const uint32_t v[3] = {cpu[A0], cpu[A1], cpu[A2]};
    const uint32_t uv[3] = {cpu[A3], Core_StackArg(ram, cpu, 0), Core_StackArg(ram, cpu, 1)};
    const uint32_t lists = Core_StackArg(ram, cpu, 2);
    for (uint32_t k = 0; k < 3; ++k) SetUpRecord(ram, cpu, k, v[k], uv[k], lists, k);
    return ClipPolygonCore(ram, cpu, 3, lists);
}

// A quad comes in the GPU's order (0-1 and 2-3 opposite edges, 0-3 a
// diagonal); its outline is 0, 1, 3, 2, which keeps the winding of the
// triangle 0, 1, 2. Walking 0, 1, 2, 3 would clip a bow-tie.
uint32_t ClipQuadCore(uint8_t* ram, CpuState& cpu) {
    const uint32_t v[4] = {cpu[A0], cpu[A1], cpu[A2], cpu[A3]};
    uint32_t uv[4];
    for (int i = 0; i < 4; ++i) uv[i] = Core_StackArg(ram, cpu, i);
    const uint32_t lists = Core_StackArg(ram, cpu, 4);
    // Records keep the vertex number while the list takes the outline order: vertex 3 goes to
    // position 2 and vertex 2 to position 3.
    static const uint32_t slot[4] = {0, 1, 3, 2};
    for (uint32_t k = 0; k < 4; ++k) SetUpRecord(ram, cpu, k, v[k], uv[k], lists, slot[k]);
    return ClipPolygonCore(ram, cpu, 4, lists);
}

void ProjectList(uint8_t* ram, CpuState& cpu, uint32_t lists, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t rec = Ram_Read32(ram, lists + 4 * i);
        ProjectVertexCore(ram, cpu, rec, rec + CV_SCREEN_XY, rec + CV_DEPTH_CUE, ScratchWord(cpu));
    }
}

}  // namespace

void ProjectVertex(uint8_t* ram, CpuState& cpu) {
    cpu[V0] = ProjectVertexCore(ram, cpu, cpu[A0], cpu[A1], cpu[A2], cpu[A3]);
}

void RotateTranslate(uint8_t* ram, CpuState& cpu) { cpu[V0] = RotateTranslateCore(ram, cpu, cpu[A0], cpu[A1], cpu[A2]); }

// A0 is the work area, A1 and A2 are the window's width and height, A3 its distance from the eye;
// near and far are on the stack. Width 320 at distance 320 gives the slope 160 * 4096 / 320 = 2048
// and the inverse slope 8192. A width or height of 0 or 1 halves to 0 and becomes a zero divisor,
// as does a distance of 0.
void InitClip(uint8_t* ram, CpuState& cpu) {
    const int32_t d = S32(cpu[A3]);
    const int32_t hw = DivS32NoTrap(S32(cpu[A1]), 2);
    const int32_t hh = DivS32NoTrap(S32(cpu[A2]), 2);
    const int32_t invX = Core_DivS32(Sll(d, 12), hw, INIT_CLIP_BREAK);
    const int32_t invY = Core_DivS32(Sll(d, 12), hh, INIT_CLIP_BREAK);
    const int32_t slopeX = Core_DivS32(Sll(hw, 12), d, INIT_CLIP_BREAK);
    const int32_t slopeY = Core_DivS32(Sll(hh, 12), d, INIT_CLIP_BREAK);
    const uint32_t nearZ = Core_StackArg(ram, cpu, 0), farZ = Core_StackArg(ram, cpu, 1);
    Ram_Write32(ram, CLIP_INV_SLOPE_X, U32(invX));
    Ram_Write32(ram, CLIP_INV_SLOPE_Y, U32(invY));
    Ram_Write32(ram, CLIP_SLOPE_X, U32(slopeX));
    Ram_Write32(ram, CLIP_SLOPE_Y, U32(slopeY));
    Ram_Write32(ram, CLIP_WORK_AREA, cpu[A0]);
    Ram_Write32(ram, CLIP_NEAR, nearZ);
    Ram_Write32(ram, CLIP_FAR, farZ);
    Core_Log("[InitClip] r4=%d r6=%d r7=%d r8=%d r5=%d r3=%d r2=%d\n", S32(cpu[A0]), S32(nearZ), S32(farZ), invX, invY,
             slopeX, slopeY);
}

void ClipTriangle(uint8_t* ram, CpuState& cpu) { cpu[V0] = ClipTriangleCore(ram, cpu); }

void ClipQuad(uint8_t* ram, CpuState& cpu) { cpu[V0] = ClipQuadCore(ram, cpu); }

void ClipPolygon(uint8_t* ram, CpuState& cpu) { cpu[V0] = ClipPolygonCore(ram, cpu, cpu[A0], cpu[A1]); }

void ClipInterpolate(uint8_t* ram, CpuState& cpu) {
    Interpolate(ram, cpu, cpu[A0], cpu[A1], cpu[A2], S32(cpu[A3]), S32(Core_StackArg(ram, cpu, 0)));
}

void ClipProjectTriangle(uint8_t* ram, CpuState& cpu) {
    const uint32_t lists = Core_StackArg(ram, cpu, 2);
    const uint32_t count = ClipTriangleCore(ram, cpu);
    ProjectList(ram, cpu, lists, count);
    cpu[V0] = count;
}

void ClipProjectQuad(uint8_t* ram, CpuState& cpu) {
    const uint32_t lists = Core_StackArg(ram, cpu, 4);
    const uint32_t count = ClipQuadCore(ram, cpu);
    ProjectList(ram, cpu, lists, count);
    cpu[V0] = count;
}

// DQA keeps the low 16 bits of the quotient, sign-extended: A0 = 1000 and A1 = 320 give -1000,
// while a quotient of -40000 would wrap to 25536.
void SetDepthCueNear(uint8_t*, CpuState& cpu) {
    const int32_t q = Core_DivS32(MulWrap(S32(cpu[A0]), -320), S32(cpu[A1]), DEPTH_CUE_NEAR_BREAK);
    WithHostFile(cpu, [&](uint32_t* r) {
        r[GTE_DQA] = U32(int32_t(int16_t(U32(q) & 0xFFFF)));
        r[GTE_DQB] = 0x1400000;
    });
}

// Centres the projection on (160, 120); the offsets have 16 fraction bits. The ZSF factors yield a
// quarter of the average depth: three depths of 1000 give 3000 * 341 / 4096 = 249, four give 4000
// * 256 / 4096 = 250. The load into the GTE must stay after the register writes it takes over.
void DM_InitGeom(uint8_t*, CpuState& cpu) {
    Core_Log("DM_InitGeom\n");
    Reg(cpu, GTE_ZSF3) = 341;
    Reg(cpu, GTE_ZSF4) = 256;
    Reg(cpu, GTE_H) = 1000;
    Reg(cpu, GTE_DQA) = 0xFFFFEF9E;
    Reg(cpu, GTE_DQB) = 0x140000;
    Reg(cpu, GTE_OFX) = 160u << 16;
    Reg(cpu, GTE_OFY) = 120u << 16;
    GTE_LoadFromCpu(cpu);
    cpu[V0] = 0;
}

DM_ROUTINES(
    DM_ROUTINE(0x8005E1AC, ClipProjectTriangle),
    DM_ROUTINE(0x8005E234, ClipProjectQuad),
    DM_ROUTINE(0x8005E2CC, ClipTriangle),
    DM_ROUTINE(0x8005E43C, ClipQuad),
    DM_ROUTINE(0x8005E5E8, ClipPolygon),
    DM_ROUTINE(0x8005EE1C, ClipInterpolate),
    DM_ROUTINE(0x8005EF38, InitClip),
    DM_ROUTINE(0x8005F2C8, ProjectVertex),
    DM_ROUTINE(0x8005F348, RotateTranslate),
    DM_ROUTINE(0x8005F578, DM_InitGeom),
    DM_ROUTINE(0x80061008, SetDepthCueNear));
