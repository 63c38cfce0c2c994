// Map lighting records: the per-frame reset from the defaults, the derived
// light matrices of the three other tile rotations, and the blends of status
// effects, against a host model of the records in plain integers.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "game/render/map_lighting.h"
#include "tests/support/guest_fixture.h"

namespace {

// Guest addresses of the flash and tint state that sits outside the light records. The reset puts
// 255 in the tint byte and zero in the flash count and the accumulators, which are three 16-bit
// values starting one byte after the count.
constexpr uint32_t TINT_MODE = 0x80194DF9;
constexpr uint32_t FLASH_COUNT = 0x80194DFD;
constexpr uint32_t FLASH_ACCUMULATORS = 0x80194DFE;
// One past the last record: the end of the whole-block snapshots, and the place of the guard byte
// that shows a reset writing too far.
constexpr uint32_t RECORDS_END = LIGHT_RECORDS + LIGHT_RECORD_SIZE * LIGHT_RECORD_COUNT;

using Matrix = std::array<int16_t, 9>;

// One quarter turn of the tile about the vertical axis, applied to each row
// (p, q, r) of a light matrix.
Matrix Turned(const Matrix& m, int k) {
    // Built straight from m for the given k, not by repeated turns. The row (1, 2, 3) becomes (-3,
    // 2, 1) for k = 1, (-1, 2, -3) for k = 2 and (3, 2, -1) for k = 3; any other k gives a copy.
    // The middle element stays because the turn is about the vertical axis.
    Matrix out{};
    for (int row = 0; row < 3; ++row) {
        const int p = m[3 * row], q = m[3 * row + 1], r = m[3 * row + 2];
        int a = p, c = r;
        switch (k) {
        case 1: a = -r, c = p; break;
        case 2: a = -p, c = -r; break;
        case 3: a = r, c = -p; break;
        default: break;
        }
        // The negation is done in int and cut back to 16 bits here. The random matrices can hold
        // -32768, whose negation 32768 does not fit and wraps to -32768 again.
        out[3 * row] = int16_t(a);
        out[3 * row + 1] = int16_t(q);
        out[3 * row + 2] = int16_t(c);
    }
    return out;
}

// The blend step of a value towards a target: a + floor((t - a) f / 4096).
int Blend(int a, int t, int f) { return a + int(std::floor(double(t - a) * f / 4096.0)); }

// Tests put defaults and live records into guest memory, call the guest routines, and compare the
// memory with Turned and Blend. GoogleTest builds a new fixture for each test, so the fixed seed
// gives a test the same values whatever ran before it.
struct MapLightingTest : GuestFixture {
    std::mt19937 rng{1234};

    int16_t RandS16(int lo, int hi) { return int16_t(std::uniform_int_distribution<int>(lo, hi)(rng)); }
    uint8_t RandByte() { return uint8_t(std::uniform_int_distribution<int>(0, 255)(rng)); }

    uint32_t Default(uint32_t i) const { return LIGHT_DEFAULTS + LIGHT_DEFAULT_SIZE * i; }

    // Defaults of every kind of value, and live records full of other bytes.
    void FillDefaultsAndGarbage() {
        // The random bytes cover the whole default first, then the fog is overwritten. The order
        // matters: it keeps the fog within 0 to 32000, so it is not negative when read back as an
        // s16.
        for (uint32_t i = 0; i < LIGHT_RECORD_COUNT; ++i) {
            for (uint32_t b = 0; b < LIGHT_DEFAULT_SIZE; ++b) W8(Default(i) + b, RandByte());
            W16(Default(i) + LD_FOG, uint16_t(RandS16(0, 32000)));
        }
        // Unrelated bytes in the live records make a field that the reset leaves unwritten show up
        // as a mismatch with its default.
        for (uint32_t a = LIGHT_RECORDS; a < RECORDS_END; ++a) W8(a, RandByte());
    }

    // Nine consecutive halfwords, row by row. The cast restores the sign that the unsigned read
    // loses.
    Matrix ReadMatrix(uint32_t a) const {
        Matrix m{};
        for (int i = 0; i < 9; ++i) m[size_t(i)] = int16_t(R16(a + 2 * uint32_t(i)));
        return m;
    }
    void WriteMatrix(uint32_t a, const Matrix& m) {
        for (int i = 0; i < 9; ++i) W16(a + 2 * uint32_t(i), uint16_t(m[size_t(i)]));
    }

    // The fifth argument, the factor, goes on the stack. A colour of 255, 255, 255 means no colour
    // blend and a fog of 0xFFFFFFFF means no fog blend, so callers can fade one without the other.
    void Fade(uint32_t r, uint32_t g, uint32_t b, uint32_t fog, int32_t factor) {
        Args(r, g, b, fog);
        StackArg(0, uint32_t(factor));
        Call(FadeMapLighting);
    }
};

TEST_F(MapLightingTest, ResetExpandsTheDefaultsAndClearsFlashAndTint) {
    FillDefaultsAndGarbage();
    // The 60 bytes from LR_MATRIX_STRIDE on hold the three derived matrices of a record, so the
    // copy for record i begins at 60 * i.
    std::vector<uint8_t> rotated;
    for (uint32_t i = 0; i < LIGHT_RECORD_COUNT; ++i) {
        auto bytes = ReadBytes(LightRecordAddress(i) + LR_MATRIX_STRIDE, 60);
        rotated.insert(rotated.end(), bytes.begin(), bytes.end());
    }
    // The flag, flash and tint values start out different from what the reset must leave, so the
    // checks below cannot pass on untouched memory.
    W32(LIGHT_DIRTY_FLAG, 1);
    W8(FLASH_COUNT, 7);
    for (uint32_t i = 0; i < 3; ++i) W16(FLASH_ACCUMULATORS + 2 * i, 0x1234);
    W8(TINT_MODE, 3);
    // Guard bytes just after the last record and just before the first default must survive the
    // copy.
    W8(RECORDS_END, 0x5A);
    W8(LIGHT_DEFAULTS - 1, 0x5A);

    Call(ResetMapLighting);

    for (uint32_t i = 0; i < LIGHT_RECORD_COUNT; ++i) {
        const uint32_t r = LightRecordAddress(i), d = Default(i);
        // 20 bytes are two more than the nine elements take, so the halfword after the light
        // matrix must be copied too.
        EXPECT_EQ(ReadBytes(r + LR_LIGHT_MATRIX, 20), ReadBytes(d + LD_LIGHT_MATRIX, 20)) << "record " << i;
        EXPECT_EQ(ReadBytes(r + LR_COLOUR_MATRIX, 18), ReadBytes(d + LD_COLOUR_MATRIX, 18)) << "record " << i;
        EXPECT_EQ(ReadBytes(r + LR_BACK_COLOUR, 4), ReadBytes(d + LD_BACK_COLOUR, 4)) << "record " << i;
        EXPECT_EQ(R16(r + LR_FOG), R16(d + LD_FOG)) << "record " << i;
        // The derived matrices of rotations 1-3 are kept.
        auto bytes = ReadBytes(r + LR_MATRIX_STRIDE, 60);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), rotated.begin() + 60 * i)) << "record " << i;
    }
    EXPECT_EQ(R32(LIGHT_DIRTY_FLAG), 0u);
    EXPECT_EQ(R8(FLASH_COUNT), 0);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(R16(FLASH_ACCUMULATORS + 2 * i), 0);
    EXPECT_EQ(R8(TINT_MODE), 255);
    EXPECT_EQ(R8(RECORDS_END), 0x5A);
    EXPECT_EQ(R8(LIGHT_DEFAULTS - 1), 0x5A);
}

TEST_F(MapLightingTest, RotationsAreDerivedOnlyWhenTheFlagIsSet) {
    FillDefaultsAndGarbage();
    Call(ResetMapLighting);
    // Taken after the reset, this serves twice: nothing may change while the flag is 0, and later
    // the colour part must still match it.
    const auto before = ReadBytes(LIGHT_RECORDS, RECORDS_END - LIGHT_RECORDS);
    Call(RotateLightMatrices);  // flag 0 after the reset
    EXPECT_EQ(ReadBytes(LIGHT_RECORDS, RECORDS_END - LIGHT_RECORDS), before);

    W32(LIGHT_DIRTY_FLAG, 1);
    Call(RotateLightMatrices);
    for (uint32_t i = 0; i < LIGHT_RECORD_COUNT; ++i) {
        const uint32_t r = LightRecordAddress(i);
        // Rotation 0 is the light matrix at the start of the record; rotation k lies k strides
        // further on.
        const Matrix m0 = ReadMatrix(r);
        for (int k = 1; k <= 3; ++k)
            EXPECT_EQ(ReadMatrix(r + LR_MATRIX_STRIDE * uint32_t(k)), Turned(m0, k)) << "record " << i << " rotation " << k;
        // Subtracting LIGHT_RECORDS turns the guest address into an index into the snapshot. The
        // 24 bytes from the colour matrix on must come through the derivation unchanged.
        EXPECT_EQ(ReadBytes(r + LR_COLOUR_MATRIX, 24), std::vector<uint8_t>(before.begin() + (r + LR_COLOUR_MATRIX - LIGHT_RECORDS),
                                                                          before.begin() + (r + LR_COLOUR_MATRIX - LIGHT_RECORDS) + 24));
    }
    // The flag is left for the next reset to clear.
    EXPECT_EQ(R32(LIGHT_DIRTY_FLAG), 1u);
}

TEST_F(MapLightingTest, AMatrixBlendMarksTheRotationsDirtyAndTheyFollowTheBlend) {
    FillDefaultsAndGarbage();
    Call(ResetMapLighting);
    // A scratch target in guest memory laid out like a default, hence the LD_ offsets rather than
    // the LR_ ones used for live records.
    const uint32_t target = 0x80100000;
    Matrix light{}, colour{};
    for (auto& v : light) v = RandS16(-4096, 4096);
    for (auto& v : colour) v = RandS16(-4096, 4096);
    WriteMatrix(target + LD_LIGHT_MATRIX, light);
    WriteMatrix(target + LD_COLOUR_MATRIX, colour);
    // The blend overwrites the records in place, so the starting matrices are saved for working
    // out the expected values.
    std::vector<Matrix> light0, colour0;
    for (uint32_t i = 0; i < LIGHT_RECORD_COUNT; ++i) {
        light0.push_back(ReadMatrix(LightRecordAddress(i) + LR_LIGHT_MATRIX));
        colour0.push_back(ReadMatrix(LightRecordAddress(i) + LR_COLOUR_MATRIX));
    }
    const int factor = 1500;
    // No record is passed here: this call goes over the records itself, while BlendLightRecord
    // takes a single one.
    Args(LIGHT_PART_MATRIX | LIGHT_PART_COLOUR_MATRIX, target, uint32_t(factor));
    Call(BlendLightRecords);
    EXPECT_EQ(R32(LIGHT_DIRTY_FLAG), 1u);
    Call(RotateLightMatrices);
    for (uint32_t i = 0; i < LIGHT_RECORD_COUNT; ++i) {
        const uint32_t r = LightRecordAddress(i);
        // Records from LIGHT_RECORDS_BLENDED on, and the one at LIGHT_RECORD_UNBLENDED, must keep
        // their reset values.
        const bool blended = i < LIGHT_RECORDS_BLENDED && i != LIGHT_RECORD_UNBLENDED;
        Matrix wantLight = light0[i], wantColour = colour0[i];
        if (blended) {
            for (size_t e = 0; e < 9; ++e) {
                // At factor 1500 an element going from 0 to 4096 becomes 1500, and one going from
                // 100 to 0 becomes 63, since -36.6 is floored to -37.
                wantLight[e] = int16_t(Blend(light0[i][e], light[e], factor));
                wantColour[e] = int16_t(Blend(colour0[i][e], colour[e], factor));
            }
        }
        EXPECT_EQ(ReadMatrix(r + LR_LIGHT_MATRIX), wantLight) << "record " << i;
        EXPECT_EQ(ReadMatrix(r + LR_COLOUR_MATRIX), wantColour) << "record " << i;
        // Turning the blended matrix, not the starting one, shows that the derivation ran on the
        // blend's result. Unblended records get their rotations derived as well.
        for (int k = 1; k <= 3; ++k)
            EXPECT_EQ(ReadMatrix(r + LR_MATRIX_STRIDE * uint32_t(k)), Turned(wantLight, k)) << "record " << i;
    }
}

TEST_F(MapLightingTest, ColourAndFogBlendStepsAsTheFactorSays) {
    // Back colour 100 towards 200 and towards 0 at half the way; fog both
    // ways at a quarter.
    const uint32_t target = 0x80100000;
    const uint32_t record = LightRecordAddress(5);
    struct Case {
        // Rounding is towards minus infinity, so small steps are uneven: 7 towards 9 at factor 1
        // stays 7, while 9 towards 7 drops to 8. At 4095, 0 towards 255 reaches 254.94 and gives
        // 254; only 4096 lands exactly on the target.
        int from, to, factor, want;
    } colours[] = {{100, 200, 2048, 150}, {100, 0, 2048, 50}, {255, 0, 4096, 0}, {0, 255, 4095, 254},
                   {7, 9, 1, 7}, {9, 7, 1, 8}};
    for (const auto& c : colours) {
        for (uint32_t i = 0; i < 3; ++i) {
            W8(record + LR_BACK_COLOUR + i, uint8_t(c.from));
            W8(target + LD_BACK_COLOUR + i, uint8_t(c.to));
        }
        // Only the back colour part is selected below, so the fourth byte and the fog must keep
        // these marker values.
        W8(record + LR_BACK_COLOUR + 3, 0x77);
        W16(record + LR_FOG, 1000);
        Args(LIGHT_PART_BACK_COLOUR, target, record, uint32_t(c.factor));
        Call(BlendLightRecord);
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_EQ(R8(record + LR_BACK_COLOUR + i), c.want) << c.from << " -> " << c.to << " at " << c.factor;
        EXPECT_EQ(R8(record + LR_BACK_COLOUR + 3), 0x77);
        EXPECT_EQ(R16(record + LR_FOG), 1000);
    }
    struct FogCase {
        // The four cases should give 19250, 11750, 6153 and 100. Here -1 is an ordinary target,
        // unlike the fog argument of a fade.
        int from, to, factor;
    } fogs[] = {{23000, 8000, 1024}, {8000, 23000, 1024}, {23000, -1, 3000}, {100, 101, 4095}};
    for (const auto& c : fogs) {
        W16(record + LR_FOG, uint16_t(c.from));
        W16(target + LD_FOG, uint16_t(c.to));
        Args(LIGHT_PART_FOG, target, record, uint32_t(c.factor));
        Call(BlendLightRecord);
        EXPECT_EQ(int16_t(R16(record + LR_FOG)), Blend(c.from, c.to, c.factor)) << c.from << " -> " << c.to;
    }
    // The factor is an s16: its upper half is ignored.
    W16(record + LR_FOG, 1000);
    W16(target + LD_FOG, 3000);
    // The low half 0x0400 is 1024, a quarter of the way: 1000 + 2000 / 4 = 1500.
    Args(LIGHT_PART_FOG, target, record, 0xABCD0400);
    Call(BlendLightRecord);
    EXPECT_EQ(R16(record + LR_FOG), 1500);
}

TEST_F(MapLightingTest, FadeLeavesOutWhatItIsNotGivenAndSparesTheFixedRecords) {
    FillDefaultsAndGarbage();
    Call(ResetMapLighting);
    const auto reset = ReadBytes(LIGHT_RECORDS, RECORDS_END - LIGHT_RECORDS);

    // The full factor makes this strict: a blend that did run would set the blended records to the
    // target outright.
    Fade(255, 255, 255, 0xFFFFFFFF, 4096);
    EXPECT_EQ(ReadBytes(LIGHT_RECORDS, RECORDS_END - LIGHT_RECORDS), reset);
    // Only the low bytes of the colour count: 0x1FF is 255.
    Fade(0x1FF, 0x2FF, 0xFF, 0xFFFFFFFF, 4096);
    EXPECT_EQ(ReadBytes(LIGHT_RECORDS, RECORDS_END - LIGHT_RECORDS), reset);

    // Zero is a real target, so black is blended in while the fog is still left out.
    Fade(0, 0, 0, 0xFFFFFFFF, 4096);
    for (uint32_t i = 0; i < LIGHT_RECORD_COUNT; ++i) {
        const uint32_t r = LightRecordAddress(i);
        const bool blended = i < LIGHT_RECORDS_BLENDED && i != LIGHT_RECORD_UNBLENDED;
        for (uint32_t c = 0; c < 3; ++c) {
            const uint8_t was = reset[r + LR_BACK_COLOUR + c - LIGHT_RECORDS];
            EXPECT_EQ(R8(r + LR_BACK_COLOUR + c), blended ? 0 : was) << "record " << i;
        }
        EXPECT_EQ(R16(r + LR_FOG), R16(Default(i) + LD_FOG)) << "record " << i;
    }
    // A colour fade never touches the matrices, so nothing is re-derived.
    EXPECT_EQ(R32(LIGHT_DIRTY_FLAG), 0u);

    // The next frame starts again from the defaults.
    Call(ResetMapLighting);
    // The whole block can match because the reset rewrites the faded colours, and the derived
    // matrices it keeps were not touched by the fades.
    EXPECT_EQ(ReadBytes(LIGHT_RECORDS, RECORDS_END - LIGHT_RECORDS), reset);
}

TEST_F(MapLightingTest, AFadeOverFramesReachesItsTarget) {
    // A status effect's fade: every frame starts from the defaults and blends
    // with a factor that grows to 4096; the last frame stands at the target.
    FillDefaultsAndGarbage();
    const int tr = 40, tg = 0, tb = 200, tfog = 6000;
    for (int factor = 0; factor <= 4096; factor += 256) {
        // The blend works in place, so without this reset the steps would pile up. From 100
        // towards 40 a factor of 2048 gives 70, but a second such blend on top would give 55.
        Call(ResetMapLighting);
        Fade(uint32_t(tr), uint32_t(tg), uint32_t(tb), uint32_t(tfog), factor);
        for (uint32_t i = 0; i < LIGHT_RECORD_COUNT; ++i) {
            const uint32_t r = LightRecordAddress(i), d = Default(i);
            const bool blended = i < LIGHT_RECORDS_BLENDED && i != LIGHT_RECORD_UNBLENDED;
            const int target[3] = {tr, tg, tb};
            for (uint32_t c = 0; c < 3; ++c) {
                const int from = R8(d + LD_BACK_COLOUR + c);
                const int want = blended ? Blend(from, target[c], factor) : from;
                ASSERT_EQ(R8(r + LR_BACK_COLOUR + c), want) << "record " << i << " factor " << factor;
            }
            const int fog = int16_t(R16(d + LD_FOG));
            ASSERT_EQ(int16_t(R16(r + LR_FOG)), blended ? Blend(fog, tfog, factor) : fog)
                << "record " << i << " factor " << factor;
            // At 4096 the step is the whole difference, so the result no longer depends on the
            // random default.
            if (factor == 4096 && blended) {
                EXPECT_EQ(R8(r + LR_BACK_COLOUR + 0), tr);
                EXPECT_EQ(R8(r + LR_BACK_COLOUR + 1), tg);
                EXPECT_EQ(R8(r + LR_BACK_COLOUR + 2), tb);
                EXPECT_EQ(int16_t(R16(r + LR_FOG)), tfog);
            }
        }
    }
}

// Each component of a colour fade's target is its own argument: with the
// stack below the caller full of another value, a full fade puts red, green
// and blue exactly where the arguments say.
TEST_F(MapLightingTest, EveryColourComponentOfAFadeIsItsOwnArgument) {
    FillDefaultsAndGarbage();
    Call(ResetMapLighting);
    // The 512 bytes below the stack pointer are where the callee builds its target. A component
    // left unset there would read 0x77, or 119, which is none of the three colours asked for.
    Ram_Fill(ram, cpu[SP] - 512, 0x77, 512);
    Fade(10, 130, 250, 0xFFFFFFFF, 4096);
    for (uint32_t i = 0; i < LIGHT_RECORD_COUNT; ++i) {
        if (i >= LIGHT_RECORDS_BLENDED || i == LIGHT_RECORD_UNBLENDED) continue;
        const uint32_t r = LightRecordAddress(i);
        EXPECT_EQ(R8(r + LR_BACK_COLOUR + 0), 10) << "record " << i;
        EXPECT_EQ(R8(r + LR_BACK_COLOUR + 1), 130) << "record " << i;
        EXPECT_EQ(R8(r + LR_BACK_COLOUR + 2), 250) << "record " << i;
    }
}

TEST_F(MapLightingTest, TheFadeTargetStaysOnTheStackFrame) {
    // The target record is built below the caller's stack pointer and the
    // stack pointer comes back.
    FillDefaultsAndGarbage();
    Call(ResetMapLighting);
    const uint32_t sp = cpu[SP];
    // The factor is written by hand at sp + 16, the slot of the fifth argument after the 16 bytes
    // that the MIPS calling convention reserves for the first four. The word at sp + 20 is a guard
    // in the caller's frame.
    W32(sp + 16, 2048);
    W32(sp + 20, 0xDEADBEEF);
    Args(10, 20, 30, 500);
    Call(FadeMapLighting);
    EXPECT_EQ(cpu[SP], sp);
    EXPECT_EQ(R32(sp + 20), 0xDEADBEEFu);
    // Shows that the factor was really read from sp + 16: at 2048 the fog goes half the way, for
    // example from 1000 to 750.
    EXPECT_EQ(int16_t(R16(LightRecordAddress(0) + LR_FOG)),
              Blend(int16_t(R16(Default(0) + LD_FOG)), 500, 2048));
}

}  // namespace
