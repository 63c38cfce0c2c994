#include "console/geometry/matrix.h"

#include "console/geometry/fixed_math.h"
#include "console/geometry/geo_util.h"
#include "console/geometry/gte_access.h"
#include "core/call.h"
#include "core/function_map.h"
#include "core/routine_list.h"

using namespace geo;

namespace {

int32_t Element(const uint8_t* ram, uint32_t m, int i, int j) { return ReadS16(ram, m + 6 * uint32_t(i) + 2 * uint32_t(j)); }
void SetElement(uint8_t* ram, uint32_t m, int i, int j, int32_t v) {
    Ram_Write16(ram, m + 6 * uint32_t(i) + 2 * uint32_t(j), uint16_t(U32(v)));
}

// Sine and cosine from the paired table; a negative angle reads the entry
// of its magnitude and negates the sine.
void SinCosOf(const uint8_t* ram, int32_t a, int32_t& s, int32_t& c) {
    const bool negative = a < 0;
    const uint32_t w = Ram_Read32(ram, SIN_COS_TABLE + 4 * uint32_t((negative ? NegWrap(a) : a) & 0xFFF));
    s = int16_t(w & 0xFFFF);
    c = int16_t(w >> 16);
    if (negative) s = -s;
}

// 3x3 product on the coprocessor: RT = first, one MVMVA per column of the
// second; each element saturated to 16 bits after the shift. All columns are
// read before anything is written, so the result may overwrite a source.
void CoprocessorProduct(uint8_t* ram, CpuState& cpu, uint32_t first, uint32_t second, int32_t out[9]) {
    for (uint32_t i = 0; i < 5; ++i) Reg(cpu, GTE_RT11RT12 + i) = Ram_Read32(ram, first + 4 * i);
    for (int j = 0; j < 3; ++j) {
        Reg(cpu, GTE_VXY0) = (U32(Element(ram, second, 0, j)) & 0xFFFF) | (U32(Element(ram, second, 1, j)) << 16);
        Reg(cpu, GTE_VZ0) = U32(Element(ram, second, 2, j));
        Core_GteCommand(cpu, 0x4A486012);
        for (int i = 0; i < 3; ++i) out[3 * i + j] = S32(Reg(cpu, GTE_IR1 + size_t(i)));
    }
}

void WriteMatrix(uint8_t* ram, uint32_t m, const int32_t e[9]) {
    for (int k = 0; k < 9; ++k) SetElement(ram, m, k / 3, k % 3, e[k]);
}

// Rotation of two rows (p, q) of the 3x3 part about one axis:
// new p = (c p + sp q) >> 12, new q = (sq p + c q) >> 12.
void RotateRows(uint8_t* ram, CpuState& cpu, int p, int q, bool minusOnP) {
    const uint32_t m = cpu[A1];
    const int32_t c = Geo_CosFixed(ram, S32(cpu[A0]));
    const int32_t s = Geo_SinFixed(ram, S32(cpu[A0]));
    for (int j = 0; j < 3; ++j) {
        const int32_t mp = Element(ram, m, p, j), mq = Element(ram, m, q, j);
        const int32_t np = minusOnP ? Sra(SubWrap(MulWrap(c, mp), MulWrap(s, mq)), 12)
                                    : Sra(AddWrap(MulWrap(c, mp), MulWrap(s, mq)), 12);
        const int32_t nq = minusOnP ? Sra(AddWrap(MulWrap(s, mp), MulWrap(c, mq)), 12)
                                    : Sra(AddWrap(MulWrap(NegWrap(s), mp), MulWrap(c, mq)), 12);
        SetElement(ram, m, p, j, np);
        SetElement(ram, m, q, j, nq);
    }
    cpu[V0] = m;
}

void ScaleMatrix(uint8_t* ram, CpuState& cpu, bool rows) {
    const uint32_t m = cpu[A0], v = cpu[A1];
    int32_t e[9];
    for (int k = 0; k < 9; ++k) {
        const int32_t f = ReadS32(ram, v + 4 * uint32_t(rows ? k / 3 : k % 3));
        e[k] = Mul12(Element(ram, m, k / 3, k % 3), f);
    }
    for (uint32_t w = 0; w < 4; ++w)
        Ram_Write32(ram, m + 4 * w, (U32(e[2 * w]) & 0xFFFF) | (U32(e[2 * w + 1]) << 16));
    // The ninth element goes out as a whole word: the pad takes its top half.
    Ram_Write32(ram, m + 16, U32(e[8]));
    cpu[V0] = m;
}

// The two cross products of an orthonormalisation through OuterProduct12 on
// an 80-byte console stack frame, then NormaliseLong of all three rows.
// keep, use: the row kept and the row used; the third row is their product.
void Orthonormalise(uint8_t* ram, CpuState& cpu, int keep, int use) {
    const uint32_t src = cpu[A0], dst = cpu[A1];
    const uint32_t ra = cpu[RA];
    Core_StackFrame frame(cpu, 80);
    const uint32_t row[3] = {frame.Base() + 16, frame.Base() + 28, frame.Base() + 40};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) Ram_Write32(ram, row[i] + 4 * uint32_t(j), U32(Element(ram, src, i, j)));
    // Rows in cyclic order: r_{k+1} = r_{k+2} x r_k for the kept row k,
    // r_{k+2} = r_k x r_{k+1} for the row built from it.
    const int other = 3 - keep - use;
    auto cross = [&](uint32_t a, uint32_t b, uint32_t out) {
        cpu[A0] = a;
        cpu[A1] = b;
        cpu[A2] = out;
        OuterProduct12(ram, cpu);
    };
    // First product: the row neither kept nor used, from the kept and used
    // rows in cyclic order; second: the used row again from the new one.
    if ((keep + 1) % 3 == other) {
        cross(row[use], row[keep], row[other]);  // r_other = r_use x r_keep
        cross(row[keep], row[other], row[use]);  // r_use = r_keep x r_other
    } else {
        cross(row[keep], row[use], row[other]);  // r_other = r_keep x r_use
        cross(row[other], row[keep], row[use]);  // r_use = r_other x r_keep
    }
    for (int i = 0; i < 3; ++i) {
        cpu[A0] = row[i];
        cpu[A1] = row[i];
        NormaliseLong(ram, cpu);
    }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            Ram_Write16(ram, dst + 6 * uint32_t(i) + 2 * uint32_t(j), uint16_t(Ram_Read32(ram, row[i] + 4 * uint32_t(j))));
    cpu[RA] = ra;
}

}  // namespace

void RotationFromAngles(uint8_t* ram, CpuState& cpu) {
    const uint32_t v = cpu[A0], m = cpu[A1];
    int32_t sx, cx, sy, cy, sz, cz;
    SinCosOf(ram, ReadS16(ram, v), sx, cx);
    SinCosOf(ram, ReadS16(ram, v + 2), sy, cy);
    SinCosOf(ram, ReadS16(ram, v + 4), sz, cz);
    SetElement(ram, m, 0, 2, sy);
    SetElement(ram, m, 1, 2, Mul12(NegWrap(MulWrap(cy, sx)), 1));
    SetElement(ram, m, 2, 2, Mul12(cy, cx));
    SetElement(ram, m, 0, 0, Mul12(cz, cy));
    SetElement(ram, m, 0, 1, Mul12(NegWrap(MulWrap(cy, sz)), 1));
    const int32_t d = Mul12(NegWrap(sy), cz);
    SetElement(ram, m, 1, 0, SubWrap(Mul12(cx, sz), Mul12(d, sx)));
    SetElement(ram, m, 2, 0, AddWrap(Mul12(sz, sx), Mul12(cx, d)));
    const int32_t f = Mul12(sz, NegWrap(sy));
    SetElement(ram, m, 1, 1, AddWrap(Mul12(f, sx), Mul12(cx, cz)));
    SetElement(ram, m, 2, 1, SubWrap(Mul12(sx, cz), Mul12(cx, f)));
    cpu[V0] = m;
}

void RotationFromAnglesYXZ(uint8_t* ram, CpuState& cpu) {
    const uint32_t v = cpu[A0], m = cpu[A1];
    const int32_t ax = ReadS16(ram, v), ay = ReadS16(ram, v + 2), az = ReadS16(ram, v + 4);
    const int32_t sx = Geo_SinFixed(ram, ax), cx = Geo_CosFixed(ram, ax);
    const int32_t sy = Geo_SinFixed(ram, ay), cy = Geo_CosFixed(ram, ay);
    const int32_t sz = Geo_SinFixed(ram, az), cz = Geo_CosFixed(ram, az);
    const int32_t sxsy = Mul12(sx, sy), sxcy = Mul12(sx, cy);
    SetElement(ram, m, 0, 0, AddWrap(Mul12(sz, sxsy), Mul12(cz, cy)));
    SetElement(ram, m, 0, 1, SubWrap(Mul12(cz, sxsy), Mul12(sz, cy)));
    SetElement(ram, m, 0, 2, Mul12(sy, cx));
    SetElement(ram, m, 1, 0, Mul12(sz, cx));
    SetElement(ram, m, 1, 1, Mul12(cz, cx));
    SetElement(ram, m, 1, 2, NegWrap(sx));
    SetElement(ram, m, 2, 0, SubWrap(Mul12(sz, sxcy), Mul12(cz, sy)));
    SetElement(ram, m, 2, 1, AddWrap(Mul12(cz, sxcy), Mul12(sz, sy)));
    SetElement(ram, m, 2, 2, Mul12(cx, cy));
    cpu[V0] = m;
}

void RotateMatrixX(uint8_t* ram, CpuState& cpu) { RotateRows(ram, cpu, 1, 2, true); }
void RotateMatrixY(uint8_t* ram, CpuState& cpu) { RotateRows(ram, cpu, 0, 2, false); }
void RotateMatrixZ(uint8_t* ram, CpuState& cpu) { RotateRows(ram, cpu, 0, 1, true); }

void MatrixScaleColumns(uint8_t* ram, CpuState& cpu) { ScaleMatrix(ram, cpu, false); }
void MatrixScaleRows(uint8_t* ram, CpuState& cpu) { ScaleMatrix(ram, cpu, true); }

void MatrixProduct(uint8_t* ram, CpuState& cpu) {
    int32_t e[9];
    CoprocessorProduct(ram, cpu, cpu[A0], cpu[A1], e);
    WriteMatrix(ram, cpu[A0], e);
    cpu[V0] = cpu[A0];
}

void MatrixProductToSecond(uint8_t* ram, CpuState& cpu) {
    int32_t e[9];
    CoprocessorProduct(ram, cpu, cpu[A0], cpu[A1], e);
    WriteMatrix(ram, cpu[A1], e);
    cpu[V0] = cpu[A1];
}

void RotationTimesMatrix(uint8_t* ram, CpuState& cpu) {
    int32_t e[9];
    CoprocessorProduct(ram, cpu, cpu[A0], cpu[A1], e);
    WriteMatrix(ram, cpu[A2], e);
    cpu[V0] = cpu[A2];
}

void SetRotationProduct(uint8_t* ram, CpuState& cpu) {
    int32_t e[9];
    CoprocessorProduct(ram, cpu, cpu[A0], cpu[A1], e);
    for (uint32_t w = 0; w < 4; ++w)
        Reg(cpu, GTE_RT11RT12 + w) = (U32(e[2 * w]) & 0xFFFF) | (U32(e[2 * w + 1]) << 16);
    Reg(cpu, GTE_RT33) = U32(e[8]);
    cpu[V0] = cpu[A0];
}

void ComposeMatrix(uint8_t* ram, CpuState& cpu) {
    const uint32_t a = cpu[A0], b = cpu[A1], out = cpu[A2];
    int32_t ta[3], tb[3];
    for (uint32_t i = 0; i < 3; ++i) {
        ta[i] = ReadS32(ram, a + 20 + 4 * i);
        tb[i] = ReadS32(ram, b + 20 + 4 * i);
    }
    int32_t e[9];
    CoprocessorProduct(ram, cpu, a, b, e);
    WriteMatrix(ram, out, e);
    // The translation of B goes through V0, so only its low 16 bits count.
    Reg(cpu, GTE_VXY0) = (U32(tb[0]) & 0xFFFF) | (U32(tb[1]) << 16);
    Reg(cpu, GTE_VZ0) = U32(int16_t(tb[2] & 0xFFFF));
    Core_GteCommand(cpu, 0x4A486012);
    for (uint32_t i = 0; i < 3; ++i) Ram_Write32(ram, out + 20 + 4 * i, U32(AddWrap(S32(Reg(cpu, GTE_MAC1 + i)), ta[i])));
    cpu[V0] = out;
}

void BasisFromVectors(uint8_t* ram, CpuState& cpu) {
    const uint32_t in = cpu[A0], out = cpu[A1];
    int32_t u[3], v[3];
    for (uint32_t i = 0; i < 3; ++i) {
        u[i] = ReadS16(ram, in + 2 * i);
        v[i] = ReadS16(ram, in + 6 + 2 * i);
    }
    const uint32_t saved0 = Reg(cpu, GTE_RT11RT12), saved2 = Reg(cpu, GTE_RT22RT23), saved4 = Reg(cpu, GTE_RT33);
    auto diagonal = [&](const int32_t d[3]) {
        Reg(cpu, GTE_RT11RT12) = U32(d[0]);
        Reg(cpu, GTE_RT22RT23) = U32(d[1]);
        Reg(cpu, GTE_RT33) = U32(d[2]);
    };
    diagonal(u);
    for (size_t i = 0; i < 3; ++i) Reg(cpu, GTE_IR1 + i) = U32(v[i]);
    Core_GteCommand(cpu, 0x4B78000C);  // w = u x v
    uint32_t w[3], vw[3];
    for (size_t i = 0; i < 3; ++i) w[i] = Reg(cpu, GTE_MAC1 + i);
    diagonal(v);
    Core_GteCommand(cpu, 0x4B78000C);  // v x w, from the w left in IR
    for (size_t i = 0; i < 3; ++i) vw[i] = Reg(cpu, GTE_MAC1 + i);
    Reg(cpu, GTE_RT11RT12) = saved0;
    Reg(cpu, GTE_RT22RT23) = saved2;
    Reg(cpu, GTE_RT33) = saved4;
    const uint32_t* rows[3] = {vw, nullptr, w};
    uint32_t vv[3] = {U32(v[0]), U32(v[1]), U32(v[2])};
    rows[1] = vv;
    for (uint32_t r = 0; r < 3; ++r) {
        cpu[T0] = rows[r][0];
        cpu[T1] = rows[r][1];
        cpu[T2] = rows[r][2];
        NormaliseCore(ram, cpu);
        for (uint32_t j = 0; j < 3; ++j) Ram_Write16(ram, out + 6 * r + 2 * j, uint16_t(cpu[T0 + j]));
    }
}

void OrthonormaliseRows01(uint8_t* ram, CpuState& cpu) { Orthonormalise(ram, cpu, 1, 0); }
void OrthonormaliseRows12(uint8_t* ram, CpuState& cpu) { Orthonormalise(ram, cpu, 1, 2); }
void OrthonormaliseRows20(uint8_t* ram, CpuState& cpu) { Orthonormalise(ram, cpu, 2, 0); }

DM_ROUTINES(
    DM_ROUTINE(0x8005DCEC, MatrixProduct),
    DM_ROUTINE(0x8005DDF8, MatrixProductToSecond),
    DM_ROUTINE(0x8005DFD4, MatrixScaleColumns),
    DM_ROUTINE(0x8005F698, RotationFromAngles),
    DM_ROUTINE(0x8005FC20, RotationFromAnglesYXZ),
    DM_ROUTINE(0x8005FD98, RotateMatrixX),
    DM_ROUTINE(0x8005FF0C, RotateMatrixY),
    DM_ROUTINE(0x80060080, RotateMatrixZ),
    DM_ROUTINE(0x800607F8, OrthonormaliseRows01),
    DM_ROUTINE(0x80060918, OrthonormaliseRows12),
    DM_ROUTINE(0x80060A30, DoNothing),
    DM_ROUTINE(0x80060A38, OrthonormaliseRows20),
    DM_ROUTINE(0x80060D10, BasisFromVectors),
    DM_ROUTINE(0x8006106C, ComposeMatrix),
    DM_ROUTINE(0x800611CC, RotationTimesMatrix),
    DM_ROUTINE(0x800614A4, SetRotationProduct),
    DM_ROUTINE(0x80061744, MatrixScaleRows));
