/*
 * Provides the game's fixed-point math: angles, distances, random numbers, interpolation and
 * rotation matrices. Routines taking a CpuState read arguments from A0 to A3 and then the console
 * stack, and leave results in V0 or at RAM addresses they were given; several are thin wrappers
 * over the Math_ host forms. A full turn is 4096 and so is 1.0 in sines and matrix elements. Angle
 * 0 faces +z and 1024 faces -x, a convention that the arctangent, direction and Y-rotation code
 * share and must keep in common. Sums and products wrap at 32 bits as on the console.
 */
#include "game/core/game_math.h"

#include "console/geometry/fixed_math.h"
#include "console/geometry/gte_access.h"
#include "console/geometry/matrix.h"
#include "console/system/bios_stubs.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/routine_list.h"

namespace {

// The BREAKs of the compiler's zero-divisor checks in these routines.
constexpr uint32_t DIRECTION_WITH_LENGTH_BREAK = 0x80014E70;
// Handed to Core_DivS32 with the divisor. Math_Atan2Angle itself never passes zero, because it
// divides by the larger component and returns early when both are zero.
constexpr uint32_t ATAN2_ANGLE_BREAK = 0x80015874;

int32_t S16At(const uint8_t* ram, uint32_t a) { return int16_t(Ram_Read16(ram, a)); }
int32_t S32At(const uint8_t* ram, uint32_t a) { return S32(Ram_Read32(ram, a)); }
void PutS16(uint8_t* ram, uint32_t a, int32_t v) { Ram_Write16(ram, a, uint16_t(U32(v))); }
void PutS32(uint8_t* ram, uint32_t a, int32_t v) { Ram_Write32(ram, a, U32(v)); }

int32_t Arg(const CpuState& cpu, size_t reg) { return S32(cpu[reg]); }
int32_t ArgS16(const CpuState& cpu, size_t reg) { return S16(cpu[reg]); }
int32_t StackS32(const uint8_t* ram, const CpuState& cpu, unsigned i) { return S32(Core_StackArg(ram, cpu, i)); }

// |v| as the processor's negate gives it (INT_MIN stays INT_MIN).
int32_t Abs32(int32_t v) { return v < 0 ? NegWrap(v) : v; }

// Sum of squares of the components prescaled by >> 3, so squared map
// distances fit the console's 32-bit products.
int32_t Prescaled(int32_t v) {
    // The arithmetic shift rounds down, so 1 to 7 become 0 while -1 to -8 become -1. Two squares
    // fit a signed word while each component stays within 262143 either way: 32767 squared, twice,
    // is 2,147,352,578. Larger components wrap.
    const int32_t s = Sra(v, 3);
    return MulWrap(s, s);
}

int32_t Sin(const uint8_t* ram, int32_t a) { return Geo_SinFixed(ram, a); }
int32_t Cos(const uint8_t* ram, int32_t a) { return Geo_CosFixed(ram, a); }

// Writes nine halfwords row by row, 18 bytes, and leaves the rest of the matrix record alone. The
// values are taken from a finished array, so the source of e may be the same matrix.
void WriteElements(uint8_t* ram, uint32_t m, const int32_t e[9]) {
    for (uint32_t k = 0; k < 9; ++k) PutS16(ram, m + 2 * k, e[k]);
}

// With angle 1024 the sine is 4096 and the cosine 0, so the rows become (4096, 0, 0), (0, 0,
// -4096), (0, 4096, 0).
void WriteRotationX(uint8_t* ram, uint32_t m, int32_t angle) {
    const int32_t c = Cos(ram, angle), s = Sin(ram, angle);
    const int32_t e[9] = {4096, 0, 0, 0, c, NegWrap(s), 0, s, c};
    WriteElements(ram, m, e);
}

// Turns the other way from the library's Ry: the sine stands at row 3,
// column 1.
void WriteRotationY(uint8_t* ram, uint32_t m, int32_t angle) {
    const int32_t c = Cos(ram, angle), s = Sin(ram, angle);
    const int32_t e[9] = {c, 0, NegWrap(s), 0, 4096, 0, s, 0, c};
    WriteElements(ram, m, e);
}

void WriteRotationZ(uint8_t* ram, uint32_t m, int32_t angle) {
    const int32_t c = Cos(ram, angle), s = Sin(ram, angle);
    const int32_t e[9] = {c, NegWrap(s), 0, s, c, 0, 0, 0, 4096};
    WriteElements(ram, m, e);
}

using MatrixWriter = void (*)(uint8_t*, uint32_t, int32_t);

// out := Outer(a) x (First(b) x Second(c)) through the geometry library's
// products, a scratch matrix on the console stack, as the console did.
void ComposeThree(uint8_t* ram, CpuState& cpu, uint32_t out, MatrixWriter first, int32_t firstAngle,
                  MatrixWriter second, int32_t secondAngle, MatrixWriter outer, int32_t outerAngle) {
    // The first product lands in out, which frees the scratch matrix for the outer rotation. The
    // second product must therefore go to its second operand, so that the result ends in out
    // again.
    Core_StackFrame frame(cpu, 32);
    const uint32_t tmp = frame.Base();
    first(ram, out, firstAngle);
    second(ram, tmp, secondAngle);
    Core_Call(ram, cpu, MatrixProduct, {out, tmp});
    outer(ram, tmp, outerAngle);
    Core_Call(ram, cpu, MatrixProductToSecond, {tmp, out});
}

// Gives Ry x (Rx x Rz), so a vector is turned about z first, then x, then y. The angles are read
// before out is written, so the two may overlap.
void ZxyInto(uint8_t* ram, CpuState& cpu, uint32_t angles, uint32_t out) {
    const int32_t x = S16At(ram, angles), y = S16At(ram, angles + 2), z = S16At(ram, angles + 4);
    ComposeThree(ram, cpu, out, WriteRotationX, x, WriteRotationZ, z, WriteRotationY, y);
}

// BIOS table A0, function 0x2F, is the C library's rand, which returns 0 to 32767. The call can
// change registers, so callers must read their arguments first.
int32_t Random(uint8_t* ram, CpuState& cpu) {
    Bios_CallVector(ram, cpu, 0xA0, 0x2F);
    return S32(cpu[V0]);
}

}  // namespace

// ---- host forms ----

int32_t Math_AngleDelta(int32_t from, int32_t to) {
    // The mask brings the difference into 0 to 4095, and the next line turns values above 2048
    // negative, giving the shorter way round in -2047 to 2048. From 4000 to 100 is 196, and from
    // 100 to 4000 is -196. An exact half turn is +2048.
    const int32_t d = SubWrap(to, from) & 0xFFF;
    return d > 2048 ? d - 4096 : d;
}

// Dividing the smaller component by the larger keeps the ratio within 4096 either way, so the
// arctangent stays within an eighth of a turn, and each branch adds the quarter it belongs to. (0,
// 100) gives 0, (-100, 0) gives 1024, (0, -100) gives 2048, (100, 0) gives 3072, and (100, 100)
// gives -512 & 0xFFF = 3584. A zero vector gives 0. The shift by 12 wraps once the smaller
// component passes about 524287.
int32_t Math_Atan2Angle(uint8_t* ram, CpuState& cpu, int32_t x, int32_t z) {
    const int32_t ax = Abs32(x), az = Abs32(z);
    if (az >= ax) {
        if (z == 0) return 0;
        const int32_t t = S32(Core_Call(ram, cpu, ArcTanFixed, {U32(Core_DivS32(Sll(x, 12), z, ATAN2_ANGLE_BREAK))}));
        return z > 0 ? NegWrap(t) & 0xFFF : SubWrap(2048, t);
    }
    const int32_t t = S32(Core_Call(ram, cpu, ArcTanFixed, {U32(Core_DivS32(Sll(z, 12), x, ATAN2_ANGLE_BREAK))}));
    return x > 0 ? AddWrap(3072, t) : AddWrap(1024, t);
}

// The shift back by 3 undoes Prescaled, so results are multiples of 8: for (240, 320), 30 and 40
// square to 2500 in sum, the root is 50 and the distance 400.
int32_t Math_Distance2D(int32_t dx, int32_t dz) {
    return Sll(Geo_SqrtInt(AddWrap(Prescaled(dx), Prescaled(dz))), 3);
}

int32_t Math_Distance3D(int32_t dx, int32_t dy, int32_t dz) {
    return Sll(Geo_SqrtInt(AddWrap(AddWrap(Prescaled(dx), Prescaled(dy)), Prescaled(dz))), 3);
}

int32_t Math_DistanceInCylinder(const uint8_t* ram, uint32_t position, int32_t x, int32_t y, int32_t z,
                                int32_t radius, int32_t heightAbove, int32_t depthBelow) {
    // The square test on dx and dz is a cheap rejection that also keeps far points away from the
    // wrapping squares. Its corners still need the final test: with radius 800, dx = dz = 800
    // passes here but measures about 1128 and returns -1.
    const int32_t dx = SubWrap(S32At(ram, position), x);
    if (dx < NegWrap(radius) || dx > radius) return -1;
    const int32_t dz = SubWrap(S32At(ram, position + 8), z);
    if (dz < NegWrap(radius) || dz > radius) return -1;
    // A y of 0xFFFF switches the height test off. Otherwise both ends count as inside: y 1000,
    // heightAbove 200 and depthBelow 100 accept 900 to 1200.
    if (U32(y) != 0xFFFFu) {
        const int32_t py = S32At(ram, position + 4);
        if (py < y && py < SubWrap(y, depthBelow)) return -1;
        if (py >= y && SubWrap(py, heightAbove) > y) return -1;
    }
    const int32_t dist = MulWrap(Geo_SqrtInt(AddWrap(Prescaled(dx), Prescaled(dz))), 8);
    // Zero is a valid distance at the axis, so callers must test for -1 and not for zero.
    return dist > radius ? -1 : dist;
}

// ---- angles ----

void TurnAngleToward(uint8_t*, CpuState& cpu) {
    // Both angles are reduced to 0 to 4095, then the step is taken the shorter way and stopped at
    // the target. The stopping tests assume a step that is not negative. Angles exactly 2048 apart
    // take the direct way, without crossing 0.
    const int32_t c = Arg(cpu, A0) & 0xFFF, t = Arg(cpu, A1) & 0xFFF, d = Arg(cpu, A2);
    int32_t r;
    if (t == c) {
        r = t;
    } else if (c < t) {
        if (t - c > 2048) {
            // Down through 0.
            const int32_t e = SubWrap(c, d) & 0xFFF;
            // After crossing 0 the stepped angle is large, so below 2048 means not crossed yet and
            // above t means not there yet. From 100 to 4000, step 150 gives 4046, while step 300
            // gives 3896, past the target, and returns 4000.
            r = (e < 2048 || t < e) ? e : t;
        } else {
            const int32_t e = AddWrap(c, d);
            r = e > t ? t : e;
        }
    } else {
        if (c - t > 2048) {
            // Up through 4096.
            const int32_t f = AddWrap(c, d) & 0xFFF;
            // The mirror case: from 4000 to 100, step 150 wraps to 54 and is kept, while step 300
            // wraps to 204 and is cut to 100.
            r = (f > 2048 || f < t) ? f : t;
        } else {
            const int32_t f = SubWrap(c, d);
            r = f < t ? t : f;
        }
    }
    cpu[V0] = U32(r);
}

void TurnVelocityToward(uint8_t* ram, CpuState& cpu) {
    // A0 is the target angle, A1 the current one, and the result is the velocity to add to A1. A3
    // is the acceleration, and the damping comes from the stack.
    const int32_t a0 = ArgS16(cpu, A0), a1 = ArgS16(cpu, A1), vel = Arg(cpu, A2), w = Arg(cpu, A3);
    const int32_t damping = StackS32(ram, cpu, 0);
    const int32_t half = Sra(Sll(w, 15), 16);
    const int32_t m = (a0 - a1) & 0xFFF;
    // When the gap is at most half the acceleration and the velocity no greater than it, the exact
    // gap is returned so the next addition lands on the target. It is not wrapped: target 10 and
    // current 4090 return -4080.
    if ((m <= half || m >= 4096 - half) && NegWrap(w) <= vel && vel <= w) {
        cpu[V0] = U32(a0 - a1);
        return;
    }
    int32_t v = vel;
    // Accelerates the shorter way, then damping works against the new velocity. Target 1000,
    // current 0, velocity 0, acceleration 64 and damping 8 give 56.
    if (a0 != a1) v = ((a1 - a0) & 0xFFF) <= 2048 ? SubWrap(v, w) : AddWrap(v, w);
    if (v > 0) v = SubWrap(v, damping);
    else if (v < 0) v = AddWrap(v, damping);
    cpu[V0] = U32(v);
}

void AngleWithin(uint8_t*, CpuState& cpu) {
    // The second comparison catches differences just below zero: with range 20, both 10 against
    // 4090 (16) and 4090 against 10 (4080) are within. The limits are included.
    const int32_t m = SubWrap(Arg(cpu, A0), Arg(cpu, A1)) & 0xFFF, r = ArgS16(cpu, A2);
    cpu[V0] = (m <= r || m >= 4096 - r) ? 1 : 0;
}

void AngleInFrontHalf(uint8_t*, CpuState& cpu) {
    // True for A0 from 0 to 2048 ahead of A1, both ends included, so the half turn starts at A1
    // and is not centred on it.
    cpu[V0] = (SubWrap(Arg(cpu, A0), Arg(cpu, A1)) & 0xFFF) <= 2048 ? 1 : 0;
}

void AngleDelta(uint8_t*, CpuState& cpu) { cpu[V0] = U32(Math_AngleDelta(Arg(cpu, A0), Arg(cpu, A1))); }

void LerpAngle(uint8_t*, CpuState& cpu) {
    const int32_t a = Arg(cpu, A0), d = Math_AngleDelta(a, ArgS16(cpu, A1));
    // Goes the shorter way and wraps the result: from 4000 to 100 at weight 2048, half of 196 is
    // added, and 4098 becomes 2.
    cpu[V0] = U32(AddWrap(a, Sra(MulWrap(Arg(cpu, A2), d), 12)) & 0xFFF);
}

void Atan2Angle(uint8_t* ram, CpuState& cpu) {
    const int32_t x = Arg(cpu, A0), z = Arg(cpu, A1);
    cpu[V0] = U32(Math_Atan2Angle(ram, cpu, x, z));
}

void AnglesFromVector(uint8_t* ram, CpuState& cpu) {
    const int32_t dx = Arg(cpu, A0), dy = Arg(cpu, A1), dz = Arg(cpu, A2);
    const uint32_t out = cpu[A3];
    // Writes yaw at offset 2, pitch at 0 and a zero third angle at 4. Pitch is the angle of dy
    // against the horizontal distance, negated so that a positive dy gives a positive pitch: dy
    // 400 over 400 gives 512.
    const int32_t yaw = Math_Atan2Angle(ram, cpu, dx, dz);
    PutS16(ram, out + 2, yaw);
    const int32_t pitch = NegWrap(Math_Atan2Angle(ram, cpu, dy, Math_Distance2D(dx, dz))) & 0xFFF;
    PutS16(ram, out, pitch);
    PutS16(ram, out + 4, 0);
}

// The inverse of Atan2Angle for a direction of length 4096: angle 0 writes (0, 4096) and 1024
// writes (-4096, 0), as two 32-bit words. V0 also receives the cosine.
void DirectionFromAngle(uint8_t* ram, CpuState& cpu) {
    const int32_t a = ArgS16(cpu, A0);
    const uint32_t out = cpu[A1];
    const int32_t c = Cos(ram, a);
    PutS32(ram, out, NegWrap(Sin(ram, a)));
    PutS32(ram, out + 4, c);
    cpu[V0] = U32(c);
}

void BuildObjectTransform(uint8_t* ram, CpuState& cpu) {
    // Writes a direction of three halfwords, not a matrix: the forward vector (0, 0, 4096) turned
    // by minus pitch about x, then by yaw about y. The result is (-sin yaw cos pitch, sin pitch,
    // cos yaw cos pitch), which matches the signs AnglesFromVector uses.
    const uint32_t angles = cpu[A0], out = cpu[A1];
    const int32_t pitch = S16At(ram, angles), yaw = S16At(ram, angles + 2);
    // Matrix, a ShortVector and the LongVector the product lands in.
    Core_StackFrame frame(cpu, 32 + 8 + 12);
    const uint32_t m = frame.Base(), sv = m + 32, lv = sv + 8;
    PutS16(ram, sv, 0);
    PutS16(ram, sv + 2, 0);
    PutS16(ram, sv + 4, 4096);
    PutS16(ram, sv + 6, 0);
    WriteRotationX(ram, m, S16(U32(NegWrap(pitch))));
    Core_Call(ram, cpu, MatrixApplyVector, {m, sv, lv});
    // The product is three 32-bit words but the next one takes halfwords, so the result is
    // narrowed. Components of a 4096-long vector fit.
    for (uint32_t i = 0; i < 3; ++i) Ram_Write16(ram, sv + 2 * i, uint16_t(Ram_Read32(ram, lv + 4 * i)));
    WriteRotationY(ram, m, yaw);
    Core_Call(ram, cpu, MatrixApplyVector, {m, sv, lv});
    for (uint32_t i = 0; i < 3; ++i) Ram_Write16(ram, out + 2 * i, uint16_t(Ram_Read32(ram, lv + 4 * i)));
}

// ---- distances and ranges ----

void Distance2D(uint8_t*, CpuState& cpu) { cpu[V0] = U32(Math_Distance2D(Arg(cpu, A0), Arg(cpu, A1))); }

void Distance3D(uint8_t*, CpuState& cpu) {
    cpu[V0] = U32(Math_Distance3D(Arg(cpu, A0), Arg(cpu, A1), Arg(cpu, A2)));
}

void DistanceInCylinder(uint8_t* ram, CpuState& cpu) {
    cpu[V0] = U32(Math_DistanceInCylinder(ram, cpu[A0], Arg(cpu, A1), Arg(cpu, A2), Arg(cpu, A3),
                                          StackS32(ram, cpu, 0), StackS32(ram, cpu, 1), StackS32(ram, cpu, 2)));
}

void InHeightWindow(uint8_t*, CpuState& cpu) {
    const int32_t value = Arg(cpu, A0), above = Arg(cpu, A1), ref = Arg(cpu, A2), below = Arg(cpu, A3);
    // Both ends count: reference 1000, above 200 and below 100 accept 900 to 1200.
    cpu[V0] = (SubWrap(ref, below) <= value && value <= AddWrap(ref, above)) ? 1 : 0;
}

void SphereGap(uint8_t* ram, CpuState& cpu) {
    constexpr int32_t APART = -9999999;
    const uint32_t a = cpu[A0], b = cpu[A2];
    const int32_t radiusB = Arg(cpu, A3);
    const int32_t reach = AddWrap(Arg(cpu, A1), radiusB);
    const int32_t height = StackS32(ram, cpu, 0);
    const int32_t dx = SubWrap(S32At(ram, b), S32At(ram, a));
    const int32_t dz = SubWrap(S32At(ram, b + 8), S32At(ram, a + 8));
    // The first sphere's centre is lifted by half the height on the stack. The second position is
    // used as it stands.
    const int32_t dy = SubWrap(S32At(ram, b + 4), AddWrap(Sra(height, 1), S32At(ram, a + 4)));
    const int32_t low = NegWrap(reach);
    if (dx < low || dx > reach || dz < low || dz > reach || dy < low || dy > reach) {
        cpu[V0] = U32(APART);
        return;
    }
    const int32_t dist =
        MulWrap(Geo_SqrtInt(AddWrap(AddWrap(Prescaled(dz), Prescaled(dx)), Prescaled(dy))), 8);
    // Only the second radius is subtracted, so a touching pair gives 0 up to the first radius, and
    // the negative APART cannot be mistaken for a gap. Radii 80 and 160 at distance 200 give 40.
    if (dist > reach) cpu[V0] = U32(APART);
    else cpu[V0] = U32(dist > radiusB ? dist - radiusB : 0);
}

// ---- random numbers ----

void RandomBelow(uint8_t* ram, CpuState& cpu) {
    const int32_t n = Arg(cpu, A0);
    const int32_t r1 = Random(ram, cpu);
    const int32_t r2 = Random(ram, cpu);
    // Two draws sum to 0 to 65534, so the result reaches almost twice n and clusters near n: for
    // 100 it runs from 0 to 199. The product can wrap for n above 32769.
    cpu[V0] = U32(Sra(MulWrap(AddWrap(r1, r2), n), 15));
}

void RandomCentered(uint8_t* ram, CpuState& cpu) {
    const int32_t n = Arg(cpu, A0);
    const int32_t r1 = Random(ram, cpu);
    const int32_t r2 = Random(ram, cpu);
    // Taking 0x8000 off centres the sum on zero, with small results the likeliest: for 100 it runs
    // from -100 to 99.
    cpu[V0] = U32(Sra(MulWrap(SubWrap(AddWrap(r1, r2), 0x8000), n), 15));
}

// ---- interpolation and vectors ----

void Lerp12(uint8_t*, CpuState& cpu) {
    const int32_t a = Arg(cpu, A0), d = SubWrap(Arg(cpu, A1), a);
    // A1 is overwritten with the difference, so a caller cannot expect the end value there
    // afterwards.
    cpu[A1] = U32(d);
    cpu[V0] = U32(AddWrap(a, Sra(MulWrap(d, Arg(cpu, A2)), 12)));
}

void LerpPose9(uint8_t* ram, CpuState& cpu) {
    const uint32_t from = cpu[A0], to = cpu[A1], out = cpu[A2];
    const int32_t t = ArgS16(cpu, A3);
    // Plain linear blending of nine halfwords, with no wrap for angles: 4000 to 100 at weight 2048
    // gives 2050, where LerpAngle gives 2. The output may be either input, as each pair is read
    // before its slot is written.
    for (uint32_t i = 0; i < 9; ++i) {
        const int32_t a = S16At(ram, from + 2 * i), b = S16At(ram, to + 2 * i);
        PutS16(ram, out + 2 * i, a + Sra(MulWrap(b - a, t), 12));
    }
}

void ApproachValue(uint8_t*, CpuState& cpu) {
    // The sign of the step is dropped, since the direction comes from comparing value and target.
    // From 90 to 100 with step 30 or -30 the result is 100.
    const int32_t value = Arg(cpu, A0), target = Arg(cpu, A1), step = Abs32(Arg(cpu, A2));
    int32_t r = value;
    if (value < target) {
        r = AddWrap(value, step);
        if (r > target) r = target;
    } else if (value > target) {
        r = SubWrap(value, step);
        if (r < target) r = target;
    }
    cpu[V0] = U32(r);
}

void ScaleVector2(uint8_t* ram, CpuState& cpu) {
    const int32_t f = ArgS16(cpu, A0);
    const uint32_t v = cpu[A1];
    // Here 2048 is a factor of 1.0, unlike ScaleVector3's 4096, and the components are 32-bit
    // words. A component of 4096 with factor 100 becomes 200.
    for (uint32_t i = 0; i < 2; ++i) PutS32(ram, v + 4 * i, Sra(MulWrap(S32At(ram, v + 4 * i), f), 11));
}

void ScaleVector3(uint8_t* ram, CpuState& cpu) {
    const int32_t f = ArgS16(cpu, A0);
    const uint32_t v = cpu[A1];
    for (uint32_t i = 0; i < 3; ++i) PutS16(ram, v + 2 * i, Sra(MulWrap(f, S16At(ram, v + 2 * i)), 12));
}

void AddScaledDirection(uint8_t* ram, CpuState& cpu) {
    const uint32_t pos = cpu[A0], dir = cpu[A1], out = cpu[A3];
    const int32_t scale = Arg(cpu, A2);
    // The product is not shifted back, so a direction component of 4096 with scale 10 adds 40960.
    for (uint32_t i = 0; i < 3; ++i)
        PutS32(ram, out + 4 * i, AddWrap(S32At(ram, pos + 4 * i), MulWrap(S16At(ram, dir + 2 * i), scale)));
}

void DirectionWithLength(uint8_t* ram, CpuState& cpu) {
    const uint32_t a = cpu[A0], b = cpu[A1], out = cpu[A3];
    const int32_t n = Arg(cpu, A2);
    int32_t d[3];
    for (uint32_t i = 0; i < 3; ++i) d[i] = SubWrap(S32At(ram, b + 4 * i), S32At(ram, a + 4 * i));
    // The points must be far enough apart for a nonzero length, because it is the divisor below.
    // Differences (240, 0, 320) with n 4096 give length 400 and the halfwords 2457, 0, 3276. V0
    // returns the distance, not n.
    const int32_t len = Math_Distance3D(d[0], d[1], d[2]);
    for (uint32_t i = 0; i < 3; ++i)
        PutS16(ram, out + 2 * i, Core_DivS32(MulWrap(d[i], n), len, DIRECTION_WITH_LENGTH_BREAK));
    cpu[V0] = U32(len);
}

void RotateQuarterTurns(uint8_t* ram, CpuState& cpu) {
    const uint32_t in = cpu[A0], out = cpu[A1], turns = cpu[A2];
    // Larger counts leave the output untouched. Valid ones give what WriteRotationY would for
    // turns x 1024, without a matrix, and reading all three components first lets input and output
    // be the same vector.
    if (turns > 3) return;
    const int32_t x = S16At(ram, in), y = S16At(ram, in + 2), z = S16At(ram, in + 4);
    int32_t nx = x, nz = z;
    switch (turns) {
        case 1: nx = -z, nz = x; break;
        case 2: nx = -x, nz = -z; break;
        case 3: nx = z, nz = -x; break;
        default: break;
    }
    PutS16(ram, out, nx);
    PutS16(ram, out + 2, y);
    PutS16(ram, out + 4, nz);
}

// ---- matrices ----

void RotationMatrixX(uint8_t* ram, CpuState& cpu) { WriteRotationX(ram, cpu[A1], ArgS16(cpu, A0)); }
void RotationMatrixY(uint8_t* ram, CpuState& cpu) { WriteRotationY(ram, cpu[A1], ArgS16(cpu, A0)); }
void RotationMatrixZ(uint8_t* ram, CpuState& cpu) { WriteRotationZ(ram, cpu[A1], ArgS16(cpu, A0)); }

void RotationMatrixZXY(uint8_t* ram, CpuState& cpu) {
    const uint32_t angles = cpu[A0], out = cpu[A1];
    ZxyInto(ram, cpu, angles, out);
}

void RotationMatrixYZX(uint8_t* ram, CpuState& cpu) {
    const uint32_t angles = cpu[A0], out = cpu[A1];
    const int32_t x = S16At(ram, angles), y = S16At(ram, angles + 2), z = S16At(ram, angles + 4);
    // Gives Rx x (Rz x Ry), so a vector is turned about y first, then z, then x.
    ComposeThree(ram, cpu, out, WriteRotationZ, z, WriteRotationY, y, WriteRotationX, x);
}

void RotateVectorByAngles(uint8_t* ram, CpuState& cpu) {
    const uint32_t angles = cpu[A0], vec = cpu[A1], out = cpu[A2];
    Core_StackFrame frame(cpu, 32);
    const uint32_t m = frame.Base();
    ZxyInto(ram, cpu, angles, m);
    Core_Call(ram, cpu, MatrixApplyVector, {m, vec, out});
}

void PermuteMatrixAxes(uint8_t* ram, CpuState& cpu) {
    const uint32_t src = cpu[A0], dst = cpu[A1], mode = cpu[A2];
    if (mode > 3) return;
    // Rows are gathered here before anything is written, so source and destination may be the same
    // matrix. Each mode equals multiplying on the right by a Y rotation of minus mode x 1024, done
    // exactly by swaps and sign changes.
    int32_t e[9];
    for (uint32_t row = 0; row < 3; ++row) {
        const int32_t p = S16At(ram, src + 6 * row), q = S16At(ram, src + 6 * row + 2), r = S16At(ram, src + 6 * row + 4);
        int32_t* o = e + 3 * row;
        switch (mode) {
            case 0: o[0] = p, o[1] = q, o[2] = r; break;
            case 1: o[0] = -r, o[1] = q, o[2] = p; break;
            case 2: o[0] = -p, o[1] = q, o[2] = -r; break;
            default: o[0] = r, o[1] = q, o[2] = -p; break;
        }
    }
    WriteElements(ram, dst, e);
}

DM_ROUTINES(
    DM_ROUTINE(0x80014C84, TurnAngleToward),
    DM_ROUTINE(0x80014D48, ApproachValue),
    DM_ROUTINE(0x80014DB0, DirectionWithLength),
    DM_ROUTINE(0x80014ED4, TurnVelocityToward),
    DM_ROUTINE(0x80014FAC, DirectionFromAngle),
    DM_ROUTINE(0x80014FFC, PermuteMatrixAxes),
    DM_ROUTINE(0x80015220, RotateQuarterTurns),
    DM_ROUTINE(0x80015304, RotationMatrixX),
    DM_ROUTINE(0x80015378, RotationMatrixY),
    DM_ROUTINE(0x800153EC, RotationMatrixZ),
    DM_ROUTINE(0x80015460, RotationMatrixZXY),
    DM_ROUTINE(0x800154CC, RotationMatrixYZX),
    DM_ROUTINE(0x80015538, BuildObjectTransform),
    DM_ROUTINE(0x80015614, RotateVectorByAngles),
    DM_ROUTINE(0x8001565C, ScaleVector2),
    DM_ROUTINE(0x80015694, ScaleVector3),
    DM_ROUTINE(0x80015798, AngleWithin),
    DM_ROUTINE(0x800157D4, AngleInFrontHalf),
    DM_ROUTINE(0x800157E4, AngleDelta),
    DM_ROUTINE(0x80015804, Atan2Angle),
    DM_ROUTINE(0x80015954, Distance2D),
    DM_ROUTINE(0x80015990, Distance3D),
    DM_ROUTINE(0x800159DC, AnglesFromVector),
    DM_ROUTINE(0x80015A58, InHeightWindow),
    DM_ROUTINE(0x80015A88, DistanceInCylinder),
    DM_ROUTINE(0x80015B74, SphereGap),
    DM_ROUTINE(0x80015C80, RandomBelow),
    DM_ROUTINE(0x80015CC8, RandomCentered),
    DM_ROUTINE(0x80015D18, Lerp12),
    DM_ROUTINE(0x80015D30, LerpAngle),
    DM_ROUTINE(0x80015D70, LerpPose9),
    DM_ROUTINE(0x80016168, AddScaledDirection));
