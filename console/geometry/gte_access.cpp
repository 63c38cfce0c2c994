/*
 * Runs geometry coprocessor commands on behalf of console routines: arguments from a0..a3, the
 * stack and RAM go into data registers, a command executes, and the results go back to RAM or v0.
 * The matrices, back and far colours, screen offset and depth factors are shared state that the
 * setters leave behind and later commands read, so set-up must come first. Setters change the host
 * register file and copy it back, while the command routines write the CpuState words directly.
 * Some routines also rely on coordinates or depths left by an earlier projection.
 */
#include "console/geometry/gte_access.h"

#include "console/geometry/geo_util.h"
#include "core/function_map.h"
#include "core/routine_list.h"

using namespace geo;

namespace {

// RT from the first five words of a GeoMatrix.
void LoadRotationWords(const uint8_t* ram, CpuState& cpu, uint32_t m) {
    // The fifth word is copied whole, so the halfword after the ninth element comes along;
    // SetMatrixRegisters sign-extends that element instead.
    for (uint32_t i = 0; i < 5; ++i) Reg(cpu, GTE_RT11RT12 + i) = Ram_Read32(ram, m + 4 * i);
}

void StoreColour(uint8_t* ram, const CpuState& cpu, size_t reg, uint32_t addr) {
    // The whole word is stored, so the top byte carries the code byte that the command copied from
    // RGBC.
    Ram_Write32(ram, addr, Reg(cpu, reg));
}

// Signed split of a 32-bit component into (c >> 15, c & 0x7FFF), both with
// the sign of c, worked on the magnitude so INT_MIN stays defined.
void SplitComponent(int32_t c, uint32_t& high, uint32_t& low) {
    // For c = -40000 the magnitude splits into 1 and 7232, giving high = -1 and low = -7232.
    uint32_t mag = c < 0 ? 0u - uint32_t(c) : uint32_t(c);
    uint32_t h = mag >> 15, l = mag & 0x7FFF;
    high = c < 0 ? 0u - h : h;
    low = c < 0 ? 0u - l : l;
}

// Computes a2 * a + a3 * b. The second command adds to what the first left in MAC1..MAC3, so
// nothing may disturb those in between, and gpf and gpl must use the same shift or the two terms
// would differ in scale.
void WeightedSum(uint8_t* ram, CpuState& cpu, uint32_t gpf, uint32_t gpl, uint32_t a, uint32_t b) {
    Reg(cpu, GTE_IR0) = cpu[A2];
    LoadIrFromLong(ram, cpu, a);
    Core_GteCommand(cpu, gpf);
    Reg(cpu, GTE_IR0) = cpu[A3];
    LoadIrFromLong(ram, cpu, b);
    Core_GteCommand(cpu, gpl);
}

void WeightedSumShortBody(uint8_t* ram, CpuState& cpu, uint32_t gpf, uint32_t gpl) {
    for (int pass = 0; pass < 2; ++pass) {
        uint32_t v = pass ? cpu[A1] : cpu[A0];
        Reg(cpu, GTE_IR0) = pass ? cpu[A3] : cpu[A2];
        for (uint32_t i = 0; i < 3; ++i) Reg(cpu, GTE_IR1 + i) = uint32_t(ReadS16(ram, v + 2 * i));
        Core_GteCommand(cpu, pass ? gpl : gpf);
    }
    uint32_t out = Core_StackArg(ram, cpu, 0);
    // IR1 and IR2 share the first word. IR3 is written as a full word, so the halfword after the
    // third component is overwritten with its sign bits.
    Ram_Write32(ram, out, (Reg(cpu, GTE_IR2) << 16) | (Reg(cpu, GTE_IR1) & 0xFFFF));
    Ram_Write32(ram, out + 4, Reg(cpu, GTE_IR3));
    cpu[V0] = Reg(cpu, GTE_LZCR);
}

// Blends unsigned bytes with weights where 4096 is 1.0. The sum is read from MAC because IR would
// saturate at 16 bits: 100 and 200 with weights 1024 and 3072 give 716800, which shifts down to
// 175. The result is cut to its low byte without clamping, so weights adding up to more than 4096
// can wrap.
void WeightedSumBytes(uint8_t* ram, CpuState& cpu, uint32_t count) {
    for (int pass = 0; pass < 2; ++pass) {
        uint32_t v = pass ? cpu[A1] : cpu[A0];
        Reg(cpu, GTE_IR0) = pass ? cpu[A3] : cpu[A2];
        for (uint32_t i = 0; i < count; ++i) Reg(cpu, GTE_IR1 + i) = Ram_Read8(ram, v + i);
        Core_GteCommand(cpu, pass ? 0x4BA0003Eu : 0x4B90003Du);
    }
    uint32_t out = Core_StackArg(ram, cpu, 0);
    for (uint32_t i = 0; i < count; ++i) Ram_Write8(ram, out + i, uint8_t(Sra(S32(Reg(cpu, GTE_MAC1 + i)), 12)));
}

// Forms the cross product a0 x a1. The command takes its first vector from the diagonal of the
// rotation matrix, so those three words are borrowed and put back afterwards. Each word also holds
// an off-diagonal element or padding, which is why whole words are saved.
void OuterProductBody(uint8_t* ram, CpuState& cpu, uint32_t command) {
    const uint32_t saved0 = Reg(cpu, GTE_RT11RT12), saved2 = Reg(cpu, GTE_RT22RT23), saved4 = Reg(cpu, GTE_RT33);
    Reg(cpu, GTE_RT11RT12) = Ram_Read32(ram, cpu[A0]);
    Reg(cpu, GTE_RT22RT23) = Ram_Read32(ram, cpu[A0] + 4);
    Reg(cpu, GTE_RT33) = Ram_Read32(ram, cpu[A0] + 8);
    LoadIrFromLong(ram, cpu, cpu[A1]);
    Core_GteCommand(cpu, command);
    StoreLongFrom(ram, cpu, GTE_MAC1, cpu[A2]);
    Reg(cpu, GTE_RT11RT12) = saved0;
    Reg(cpu, GTE_RT22RT23) = saved2;
    Reg(cpu, GTE_RT33) = saved4;
}

// SetGteRotation and its light / colour matrix kin: four pair words, then
// the ninth element alone, sign-extended.
void SetMatrixRegisters(uint8_t* ram, CpuState& cpu, size_t first) {
    const uint32_t m = cpu[A0];
    // A null matrix pointer leaves the registers as they were.
    if (m == 0) return;
    WithHostFile(cpu, [&](uint32_t* r) {
        for (uint32_t i = 0; i < 4; ++i) r[first + i] = Ram_Read32(ram, m + 4 * i);
        r[first + 4] = uint32_t(ReadS16(ram, m + 16));
    });
}

}  // namespace

// The GTE work of this one routine runs directly on the register words of
// CpuState; RT stays loaded with the matrix at a0.
void MatrixApplyVector(uint8_t* ram, CpuState& cpu) {
    LoadRotationWords(ram, cpu, cpu[A0]);
    LoadShortVector(ram, cpu, 0, cpu[A1]);
    GTE_ExecuteOn(&cpu.r[GTE_DATA], 0x00486012);
    StoreLongFrom(ram, cpu, GTE_MAC1, cpu[A2]);
    cpu[V0] = cpu[A2];
}

// Rotates a vector whose components exceed the 16-bit input registers by doing it in two parts.
// The high part runs without the 12-bit shift and the low part with it, so the high result counts
// 2^15 / 2^12 = 8 times. With a factor of 4096, 40000 splits into 1 and 7232 and returns as 4096 *
// 8 + 7232 = 40000. Magnitudes must stay below 2^30 for the high part to fit.
void MatrixApplyLongVector(uint8_t* ram, CpuState& cpu) {
    LoadRotationWords(ram, cpu, cpu[A0]);
    uint32_t high[3], low[3];
    for (uint32_t i = 0; i < 3; ++i) SplitComponent(ReadS32(ram, cpu[A1] + 4 * i), high[i], low[i]);
    for (size_t i = 0; i < 3; ++i) Reg(cpu, GTE_IR1 + i) = high[i];
    Core_GteCommand(cpu, 0x4A41E012);
    int32_t macHigh[3];
    // The second command overwrites MAC1..MAC3, so the high results are set aside here.
    for (size_t i = 0; i < 3; ++i) macHigh[i] = S32(Reg(cpu, GTE_MAC1 + i));
    for (size_t i = 0; i < 3; ++i) Reg(cpu, GTE_IR1 + i) = low[i];
    Core_GteCommand(cpu, 0x4A49E012);
    for (uint32_t i = 0; i < 3; ++i)
        Ram_Write32(ram, cpu[A2] + 4 * i, U32(AddWrap(MulWrap(macHigh[i], 8), S32(Reg(cpu, GTE_MAC1 + i)))));
    cpu[V0] = cpu[A2];
}

// Uses the rotation matrix already loaded and adds no translation. The output comes from IR, so it
// is saturated to 16 bits, unlike the MAC values of MatrixApplyVector.
void RotateShortVector(uint8_t* ram, CpuState& cpu) {
    LoadShortVector(ram, cpu, 0, cpu[A0]);
    Core_GteCommand(cpu, 0x4A486012);
    StoreLongFrom(ram, cpu, GTE_IR1, cpu[A1]);
    cpu[V0] = cpu[A2];
}

// Multiplies a normal by the light matrix. The command clamps negative results to 0, so a light
// behind the surface contributes nothing.
void ApplyLightMatrix(uint8_t* ram, CpuState& cpu) {
    LoadShortVector(ram, cpu, 0, cpu[A0]);
    Core_GteCommand(cpu, 0x4A4A6412);
    StoreLongFrom(ram, cpu, GTE_IR1, cpu[A1]);
}

// Takes light intensities, such as ApplyLightMatrix stores, through the colour matrix and adds the
// back colour, again clamping negatives to 0.
void ApplyColourMatrix(uint8_t* ram, CpuState& cpu) {
    LoadIrFromLong(ram, cpu, cpu[A0]);
    Core_GteCommand(cpu, 0x4A4DA412);
    StoreLongFrom(ram, cpu, GTE_IR1, cpu[A1]);
}

// Returns twice the signed area of a screen triangle, whose sign tells the winding and whose zero
// means the points lie in line. Each argument packs y above x: (0,0), (10,0), (0,10) gives 100.
void NormalClip(uint8_t*, CpuState& cpu) {
    Reg(cpu, GTE_SXY0) = cpu[A0];
    Reg(cpu, GTE_SXY1) = cpu[A1];
    Reg(cpu, GTE_SXY2) = cpu[A2];
    Core_GteCommand(cpu, 0x4B400006);
    cpu[V0] = Reg(cpu, GTE_MAC0);
}

// Works on the three screen points that an earlier projection left in SXY0..SXY2.
void NormalClipLoaded(uint8_t*, CpuState& cpu) {
    Core_GteCommand(cpu, 0x4B400006);
    cpu[V0] = Reg(cpu, GTE_MAC0);
}

// Scales the sum of SZ1..SZ3 by ZSF3 into an ordering-table depth. SZ0 is left out because the
// depth queue fills from its far end, so the last three vertices sit in SZ1..SZ3.
void AverageZ3(uint8_t*, CpuState& cpu) {
    Core_GteCommand(cpu, 0x4B58002D);
    cpu[V0] = Reg(cpu, GTE_OTZ);
}

void AverageZ4(uint8_t*, CpuState& cpu) {
    Core_GteCommand(cpu, 0x4B68002E);
    cpu[V0] = Reg(cpu, GTE_OTZ);
}

void AverageZ3Of(uint8_t*, CpuState& cpu) {
    Reg(cpu, GTE_SZ1) = cpu[A0];
    Reg(cpu, GTE_SZ2) = cpu[A1];
    Reg(cpu, GTE_SZ3) = cpu[A2];
    Core_GteCommand(cpu, 0x4B58002D);
    cpu[V0] = Reg(cpu, GTE_OTZ);
}

void AverageZ4Of(uint8_t*, CpuState& cpu) {
    Reg(cpu, GTE_SZ0) = cpu[A0];
    Reg(cpu, GTE_SZ1) = cpu[A1];
    Reg(cpu, GTE_SZ2) = cpu[A2];
    Reg(cpu, GTE_SZ3) = cpu[A3];
    Core_GteCommand(cpu, 0x4B68002E);
    cpu[V0] = Reg(cpu, GTE_OTZ);
}

// Lights one normal through the light matrix, colour matrix and back colour, which must be set
// beforehand. A single result is pushed into the colour queue and so is read from RGB2.
void ShadeNormal(uint8_t* ram, CpuState& cpu) {
    LoadShortVector(ram, cpu, 0, cpu[A0]);
    Core_GteCommand(cpu, 0x4AC8041E);
    StoreColour(ram, cpu, GTE_RGB2, cpu[A1]);
}

void ShadeNormals3(uint8_t* ram, CpuState& cpu) {
    LoadShortVector(ram, cpu, 0, cpu[A0]);
    LoadShortVector(ram, cpu, 1, cpu[A1]);
    LoadShortVector(ram, cpu, 2, cpu[A2]);
    // Three results are pushed in turn, so the first vertex's colour ends up in RGB0 and the last
    // in RGB2.
    Core_GteCommand(cpu, 0x4AD80420);
    StoreColour(ram, cpu, GTE_RGB0, cpu[A3]);
    StoreColour(ram, cpu, GTE_RGB1, Core_StackArg(ram, cpu, 0));
    StoreColour(ram, cpu, GTE_RGB2, Core_StackArg(ram, cpu, 1));
}

void ShadeNormalCol(uint8_t* ram, CpuState& cpu) {
    LoadShortVector(ram, cpu, 0, cpu[A0]);
    Reg(cpu, GTE_RGBC) = Ram_Read32(ram, cpu[A1]);
    Core_GteCommand(cpu, 0x4B08041B);
    StoreColour(ram, cpu, GTE_RGB2, cpu[A2]);
}

void ShadeNormals3Col(uint8_t* ram, CpuState& cpu) {
    LoadShortVector(ram, cpu, 0, cpu[A0]);
    LoadShortVector(ram, cpu, 1, cpu[A1]);
    LoadShortVector(ram, cpu, 2, cpu[A2]);
    Reg(cpu, GTE_RGBC) = Ram_Read32(ram, cpu[A3]);
    Core_GteCommand(cpu, 0x4B18043F);
    StoreColour(ram, cpu, GTE_RGB0, Core_StackArg(ram, cpu, 0));
    StoreColour(ram, cpu, GTE_RGB1, Core_StackArg(ram, cpu, 1));
    StoreColour(ram, cpu, GTE_RGB2, Core_StackArg(ram, cpu, 2));
}

// Lights the normal, tints it with the colour at a1 and then blends towards the far colour by a2,
// where 0 keeps the lit colour and 4096 gives the far colour.
void ShadeNormalFog(uint8_t* ram, CpuState& cpu) {
    LoadShortVector(ram, cpu, 0, cpu[A0]);
    Reg(cpu, GTE_RGBC) = Ram_Read32(ram, cpu[A1]);
    Reg(cpu, GTE_IR0) = cpu[A2];
    Core_GteCommand(cpu, 0x4AE80413);
    StoreColour(ram, cpu, GTE_RGB2, cpu[A3]);
}

void ShadeNormals3Fog(uint8_t* ram, CpuState& cpu) {
    LoadShortVector(ram, cpu, 0, cpu[A0]);
    LoadShortVector(ram, cpu, 1, cpu[A1]);
    LoadShortVector(ram, cpu, 2, cpu[A2]);
    Reg(cpu, GTE_RGBC) = Ram_Read32(ram, cpu[A3]);
    // The blend factor takes the first stack word, which moves the three output pointers up by one
    // compared with ShadeNormals3Col.
    Reg(cpu, GTE_IR0) = Core_StackArg(ram, cpu, 0);
    Core_GteCommand(cpu, 0x4AF80416);
    StoreColour(ram, cpu, GTE_RGB0, Core_StackArg(ram, cpu, 1));
    StoreColour(ram, cpu, GTE_RGB1, Core_StackArg(ram, cpu, 2));
    StoreColour(ram, cpu, GTE_RGB2, Core_StackArg(ram, cpu, 3));
}

// Starts from light intensities instead of a normal, so the light matrix step is skipped.
void ShadeColourCol(uint8_t* ram, CpuState& cpu) {
    LoadIrFromLong(ram, cpu, cpu[A0]);
    Reg(cpu, GTE_RGBC) = Ram_Read32(ram, cpu[A1]);
    Core_GteCommand(cpu, 0x4B38041C);
    StoreColour(ram, cpu, GTE_RGB2, cpu[A2]);
}

void ShadeColourFog(uint8_t* ram, CpuState& cpu) {
    LoadIrFromLong(ram, cpu, cpu[A0]);
    Reg(cpu, GTE_RGBC) = Ram_Read32(ram, cpu[A1]);
    Reg(cpu, GTE_IR0) = cpu[A2];
    Core_GteCommand(cpu, 0x4B280414);
    StoreColour(ram, cpu, GTE_RGB2, cpu[A3]);
}

void FogColour(uint8_t* ram, CpuState& cpu) {
    Reg(cpu, GTE_RGBC) = Ram_Read32(ram, cpu[A0]);
    Reg(cpu, GTE_IR0) = cpu[A1];
    Core_GteCommand(cpu, 0x4A780010);
    StoreColour(ram, cpu, GTE_RGB2, cpu[A2]);
}

void FogColours3(uint8_t* ram, CpuState& cpu) {
    Reg(cpu, GTE_RGB0) = Ram_Read32(ram, cpu[A0]);
    Reg(cpu, GTE_RGB1) = Ram_Read32(ram, cpu[A1]);
    Reg(cpu, GTE_RGB2) = Ram_Read32(ram, cpu[A2]);
    // The command consumes the three colours from the queue but takes the code byte from RGBC, so
    // all three outputs carry the third colour's code.
    Reg(cpu, GTE_RGBC) = Ram_Read32(ram, cpu[A2]);
    Reg(cpu, GTE_IR0) = cpu[A3];
    Core_GteCommand(cpu, 0x4AF8002A);
    StoreColour(ram, cpu, GTE_RGB0, Core_StackArg(ram, cpu, 0));
    StoreColour(ram, cpu, GTE_RGB1, Core_StackArg(ram, cpu, 1));
    StoreColour(ram, cpu, GTE_RGB2, Core_StackArg(ram, cpu, 2));
}

void FogLitColour(uint8_t* ram, CpuState& cpu) {
    LoadIrFromLong(ram, cpu, cpu[A0]);
    Reg(cpu, GTE_RGBC) = Ram_Read32(ram, cpu[A1]);
    Reg(cpu, GTE_IR0) = cpu[A2];
    Core_GteCommand(cpu, 0x4A680029);
    StoreColour(ram, cpu, GTE_RGB2, cpu[A3]);
}

// Blends the vector at a0 towards the far colour and stores it as a packed colour. Components are
// divided by 16 on the way, so 2048 becomes 128.
void InterpolateToFar(uint8_t* ram, CpuState& cpu) {
    LoadIrFromLong(ram, cpu, cpu[A0]);
    Reg(cpu, GTE_IR0) = cpu[A1];
    Core_GteCommand(cpu, 0x4A980011);
    StoreColour(ram, cpu, GTE_RGB2, cpu[A2]);
}

void SquareVector(uint8_t* ram, CpuState& cpu) {
    LoadIrFromLong(ram, cpu, cpu[A0]);
    Core_GteCommand(cpu, 0x4AA00428);
    StoreLongFrom(ram, cpu, GTE_MAC1, cpu[A1]);
    cpu[V0] = cpu[A1];
}

// Shifts the squares right by 12, so 4096 as 1.0 squares to 4096; SquareVector keeps the full
// products.
void SquareVector12(uint8_t* ram, CpuState& cpu) {
    LoadIrFromLong(ram, cpu, cpu[A0]);
    Core_GteCommand(cpu, 0x4AA80428);
    StoreLongFrom(ram, cpu, GTE_MAC1, cpu[A1]);
    cpu[V0] = cpu[A1];
}

void OuterProduct(uint8_t* ram, CpuState& cpu) { OuterProductBody(ram, cpu, 0x4B70000C); }

void OuterProduct12(uint8_t* ram, CpuState& cpu) { OuterProductBody(ram, cpu, 0x4B78000C); }

// Stores IR, so sums beyond 16 bits saturate. This form has no 12-bit shift, so weights are plain
// integers; WeightedSumLong12 takes them with 4096 as 1.0.
void WeightedSumLong(uint8_t* ram, CpuState& cpu) {
    WeightedSum(ram, cpu, 0x4B90003D, 0x4BA0003E, cpu[A0], cpu[A1]);
    StoreLongFrom(ram, cpu, GTE_IR1, Core_StackArg(ram, cpu, 0));
    cpu[V0] = Reg(cpu, GTE_LZCR);
}

void WeightedSumLong12(uint8_t* ram, CpuState& cpu) {
    WeightedSum(ram, cpu, 0x4B98003D, 0x4BA8003E, cpu[A0], cpu[A1]);
    StoreLongFrom(ram, cpu, GTE_IR1, Core_StackArg(ram, cpu, 0));
    cpu[V0] = Reg(cpu, GTE_LZCR);
}

void WeightedSumBytes2(uint8_t* ram, CpuState& cpu) {
    WeightedSumBytes(ram, cpu, 2);
    cpu[V0] = Reg(cpu, GTE_LZCR);
}

void WeightedSumBytes3(uint8_t* ram, CpuState& cpu) { WeightedSumBytes(ram, cpu, 3); }

void WeightedSumShort(uint8_t* ram, CpuState& cpu) { WeightedSumShortBody(ram, cpu, 0x4B90003D, 0x4BA0003E); }

void WeightedSumShort12(uint8_t* ram, CpuState& cpu) { WeightedSumShortBody(ram, cpu, 0x4B98003D, 0x4BA8003E); }

void LoadGteV0(uint8_t* ram, CpuState& cpu) { LoadShortVector(ram, cpu, 0, cpu[A0]); }
void LoadGteV1(uint8_t* ram, CpuState& cpu) { LoadShortVector(ram, cpu, 1, cpu[A0]); }
void LoadGteV2(uint8_t* ram, CpuState& cpu) { LoadShortVector(ram, cpu, 2, cpu[A0]); }

void LoadGteV012(uint8_t* ram, CpuState& cpu) {
    LoadShortVector(ram, cpu, 0, cpu[A0]);
    LoadShortVector(ram, cpu, 1, cpu[A1]);
    LoadShortVector(ram, cpu, 2, cpu[A2]);
}

void SetGteRotation(uint8_t* ram, CpuState& cpu) { SetMatrixRegisters(ram, cpu, GTE_RT11RT12); }
void SetGteLightMatrix(uint8_t* ram, CpuState& cpu) { SetMatrixRegisters(ram, cpu, GTE_L11L12); }
void SetGteColorMatrix(uint8_t* ram, CpuState& cpu) { SetMatrixRegisters(ram, cpu, GTE_LR1LR2); }

void SetGteTranslation(uint8_t* ram, CpuState& cpu) {
    const uint32_t m = cpu[A0];
    if (m == 0) return;
    WithHostFile(cpu, [&](uint32_t* r) {
        // The translation starts at byte 20, after nine halfwords of rotation and one of padding.
        for (uint32_t i = 0; i < 3; ++i) r[GTE_TRX + i] = Ram_Read32(ram, m + 20 + 4 * i);
    });
}

void SetGteBackColor(uint8_t*, CpuState& cpu) {
    WithHostFile(cpu, [&](uint32_t* r) {
        // Shifting by 4 brings an 8-bit colour to the scale where 4096 is 1.0, so 255 becomes
        // 4080.
        r[GTE_RBK] = cpu[A0] << 4;
        r[GTE_GBK] = cpu[A1] << 4;
        r[GTE_BBK] = cpu[A2] << 4;
    });
}

void SetGteFarColor(uint8_t*, CpuState& cpu) {
    WithHostFile(cpu, [&](uint32_t* r) {
        r[GTE_RFC] = cpu[A0] << 4;
        r[GTE_GFC] = cpu[A1] << 4;
        r[GTE_BFC] = cpu[A2] << 4;
    });
}

void SetGteScreenOffset(uint8_t*, CpuState& cpu) {
    WithHostFile(cpu, [&](uint32_t* r) {
        // The offsets are 16.16 fixed point, so whole pixels go into the upper half.
        r[GTE_OFX] = cpu[A0] << 16;
        r[GTE_OFY] = cpu[A1] << 16;
    });
    cpu[V0] = 0;
}

void SetGteProjection(uint8_t*, CpuState& cpu) {
    // The projection distance is a 16-bit register, so just the low half of its word is replaced.
    WithHostFile(cpu, [&](uint32_t* r) { r[GTE_H] = (r[GTE_H] & 0xFFFF0000u) | (cpu[A0] & 0xFFFF); });
    cpu[V0] = 0;
}

void SetGteDepthA(uint8_t*, CpuState& cpu) {
    // DQA is a signed 16-bit factor and is sign-extended to fill its word, whereas DQB takes all
    // 32 bits.
    WithHostFile(cpu, [&](uint32_t* r) { r[GTE_DQA] = uint32_t(int32_t(int16_t(cpu[A0] & 0xFFFF))); });
}

void SetGteDepthB(uint8_t*, CpuState& cpu) {
    WithHostFile(cpu, [&](uint32_t* r) { r[GTE_DQB] = cpu[A0]; });
}

// Writes the five colour matrix words and then the far colour at bytes 20..31, where a matrix
// record keeps its translation. The order of the table fixes that layout.
void GetGteColourMatrix(uint8_t* ram, CpuState& cpu) {
    static const size_t regs[8] = {GTE_LR1LR2, GTE_LR3LG1, GTE_LG2LG3, GTE_LB1LB2,
                                   GTE_LB3,    GTE_RFC,    GTE_GFC,    GTE_BFC};
    for (uint32_t i = 0; i < 8; ++i) Ram_Write32(ram, cpu[A0] + 4 * i, Reg(cpu, regs[i]));
}

// Installs the library's coprocessor-unusable handler into the BIOS's
// exception chain. No routine of the game calls it; kept for the table.
void PatchGteExceptionHandler(uint8_t* ram, CpuState& cpu) {
    // The return address is parked in RAM because the BIOS calls below may change ra; it is
    // restored at the end.
    Ram_Write32(ram, 0x80076424, cpu[RA]);
    cpu[A0] = 1;
    cpu[T1] = 0x56;
    Core_CallAddress(ram, cpu, 0xB0);
    // The first BIOS call returns a table address in v0, and the entry at byte 24 points to the
    // code that the 14 copied words replace.
    const uint32_t dest = Ram_Read32(ram, cpu[V0] + 24);
    for (uint32_t i = 0; i < 14; ++i) Ram_Write32(ram, dest + 4 * i, Ram_Read32(ram, 0x8005F660 + 4 * i));
    // Call 0x44 flushes the instruction cache, needed because the copy changed code that may
    // already be cached.
    cpu[T1] = 0x44;
    Core_CallAddress(ram, cpu, 0xA0);
    cpu[RA] = Ram_Read32(ram, 0x80076424);
}

DM_ROUTINES(
    DM_ROUTINE(0x8005DA4C, LoadGteV0),
    DM_ROUTINE(0x8005DA5C, LoadGteV1),
    DM_ROUTINE(0x8005DA6C, LoadGteV2),
    DM_ROUTINE(0x8005DA7C, LoadGteV012),
    DM_ROUTINE(0x8005DAD0, SetGteBackColor),
    DM_ROUTINE(0x8005DAF0, SetGteFarColor),
    DM_ROUTINE(0x8005DB84, SetGteScreenOffset),
    DM_ROUTINE(0x8005DB9C, SetGteProjection),
    DM_ROUTINE(0x8005DBA8, SetGteDepthA),
    DM_ROUTINE(0x8005DBB4, SetGteDepthB),
    DM_ROUTINE(0x8005DF04, MatrixApplyVector),
    DM_ROUTINE(0x8005E0F8, SetGteRotation),
    DM_ROUTINE(0x8005E128, SetGteLightMatrix),
    DM_ROUTINE(0x8005E158, SetGteColorMatrix),
    DM_ROUTINE(0x8005E188, SetGteTranslation),
    DM_ROUTINE(0x8005F038, WeightedSumLong12),
    DM_ROUTINE(0x8005F088, WeightedSumLong),
    DM_ROUTINE(0x8005F0D8, WeightedSumShort12),
    DM_ROUTINE(0x8005F160, WeightedSumShort),
    DM_ROUTINE(0x8005F1E8, WeightedSumBytes2),
    DM_ROUTINE(0x8005F248, WeightedSumBytes3),
    DM_ROUTINE(0x8005F370, ApplyLightMatrix),
    DM_ROUTINE(0x8005F394, FogColour),
    DM_ROUTINE(0x8005F3B0, ShadeNormal),
    DM_ROUTINE(0x8005F3CC, ShadeNormals3),
    DM_ROUTINE(0x8005F408, ShadeNormalFog),
    DM_ROUTINE(0x8005F42C, ShadeNormals3Fog),
    DM_ROUTINE(0x8005F474, ShadeNormalCol),
    DM_ROUTINE(0x8005F494, ShadeNormals3Col),
    DM_ROUTINE(0x8005F4D8, ShadeColourFog),
    DM_ROUTINE(0x8005F500, ShadeColourCol),
    DM_ROUTINE(0x8005F524, NormalClip),
    DM_ROUTINE(0x8005F548, NormalClipLoaded),
    DM_ROUTINE(0x8005F558, AverageZ3),
    DM_ROUTINE(0x8005F568, AverageZ4),
    DM_ROUTINE(0x8005F5F8, PatchGteExceptionHandler),
    DM_ROUTINE(0x80060DF8, ApplyColourMatrix),
    DM_ROUTINE(0x80060E20, FogLitColour),
    DM_ROUTINE(0x80060E48, FogColours3),
    DM_ROUTINE(0x80060E84, InterpolateToFar),
    DM_ROUTINE(0x80060EA8, SquareVector12),
    DM_ROUTINE(0x80060ED0, SquareVector),
    DM_ROUTINE(0x80060EF8, AverageZ3Of),
    DM_ROUTINE(0x80060F18, AverageZ4Of),
    DM_ROUTINE(0x80060F3C, OuterProduct12),
    DM_ROUTINE(0x80060F94, OuterProduct),
    DM_ROUTINE(0x800615B4, MatrixApplyLongVector),
    DM_ROUTINE(0x80061714, RotateShortVector),
    DM_ROUTINE(0x80061A38, GetGteColourMatrix));
