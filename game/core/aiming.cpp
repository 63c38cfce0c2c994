#include "game/core/aiming.h"

#include "console/geometry/fixed_math.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/routine_list.h"
#include "game/core/game_math.h"

namespace {

// The BREAKs of the compiler's zero-divisor checks: the two root divisions
// by g^2 and the four of the speed terms.
constexpr uint32_t ROOT_DIVIDE_BREAK = 0x80015EC0;
constexpr uint32_t SPEED_DIVIDE_BREAK = 0x80015FA8;

int32_t Arg(const CpuState& cpu, size_t reg) { return S32(cpu[reg]); }
int32_t StackS32(const uint8_t* ram, const CpuState& cpu, unsigned i) { return S32(Core_StackArg(ram, cpu, i)); }

}  // namespace

void SolveBallistic(uint8_t* ram, CpuState& cpu) {
    const uint32_t choice = cpu[A0];
    const int32_t d = Arg(cpu, A1), h = Arg(cpu, A2), g = Arg(cpu, A3);
    const int32_t v = StackS32(ram, cpu, 0);
    const uint32_t timeWord = Core_StackArg(ram, cpu, 1), angleWord = Core_StackArg(ram, cpu, 2);

    // All of it in the console's 32 bits: fast speeds wrap A x A.
    const int32_t vv = MulWrap(v, v), a = Sra(vv, 6), gg = MulWrap(g, g);
    const int32_t q = SubWrap(SubWrap(MulWrap(a, a), MulWrap(Sra(d, 2), Sra(MulWrap(d, gg), 10))),
                              MulWrap(Sra(MulWrap(a, g), 3), Sra(h, 2)));
    if (q < 0) {
        cpu[V0] = U32(-1);
        return;
    }
    const int32_t s = MulWrap(4, Geo_SqrtInt(Sll(q, 4)));
    const int32_t e = SubWrap(Sra(vv, 2), Sra(MulWrap(h, g), 2));
    // Squared flight times of the two roots (t1 >= t2).
    const int32_t t1 = Core_DivS32(MulWrap(AddWrap(s, e), 2), gg, ROOT_DIVIDE_BREAK);
    const int32_t t2 = Core_DivS32(MulWrap(SubWrap(e, s), 2), gg, ROOT_DIVIDE_BREAK);
    if (t1 <= 0 && t2 <= 0) {
        cpu[V0] = U32(-1);
        return;
    }
    int32_t t;
    if (choice == 0) {
        // The shorter, flatter flight. The console kept t2 also when only t1
        // was positive, took the root of a value of zero or below and divided
        // by a flight time of 0; the one positive root is the flight there.
        t = t2;
        if (t1 > 0 && (t1 <= t2 || t2 <= 0)) t = t1;
    } else {
        t = t1 >= t2 ? t1 : t2;
    }
    const int32_t time = Geo_SqrtInt(Sll(t, 14));
    const int32_t across = Core_DivS32(Core_DivS32(Sll(d, 14), v, SPEED_DIVIDE_BREAK), time, SPEED_DIVIDE_BREAK);
    const int32_t up = Core_DivS32(
        Core_DivS32(MulWrap(AddWrap(h, MulWrap(MulWrap(g, t), 2)), 4096), Sra(v, 1), SPEED_DIVIDE_BREAK),
        Sra(time, 1), SPEED_DIVIDE_BREAK);
    Ram_Write32(ram, timeWord, U32(time));
    Ram_Write32(ram, angleWord, U32(Math_Atan2Angle(ram, cpu, up, across)));
    cpu[V0] = 0;
}

void AimProjectile(uint8_t* ram, CpuState& cpu) {
    const uint32_t choice = cpu[A0];
    const int32_t sx = Arg(cpu, A1), sy = Arg(cpu, A2), sz = Arg(cpu, A3);
    const int32_t tx = StackS32(ram, cpu, 0), ty = StackS32(ram, cpu, 1), tz = StackS32(ram, cpu, 2);
    const int32_t g = StackS32(ram, cpu, 3), v = StackS32(ram, cpu, 4);
    const uint32_t timeOut = Core_StackArg(ram, cpu, 5), acrossOut = Core_StackArg(ram, cpu, 6),
                   upOut = Core_StackArg(ram, cpu, 7);

    const int32_t d = Math_Distance2D(SubWrap(tx, sx), SubWrap(tz, sz));
    // Up is negative y: a higher target gives a positive height.
    const int32_t h = SubWrap(sy, ty);
    // The flight time and angle words on the console stack.
    Core_StackFrame frame(cpu, 8);
    const uint32_t timeWord = frame.Base(), angleWord = frame.Base() + 4;
    const int32_t r = S32(Core_Call(ram, cpu, SolveBallistic,
                                    {choice, U32(d), U32(h), U32(g), U32(v), timeWord, angleWord}));
    if (r == 0) {
        const int32_t angle = S32(Ram_Read32(ram, angleWord));
        Ram_Write16(ram, acrossOut, uint16_t(Sra(MulWrap(v, Geo_CosFixed(ram, angle)), 12)));
        Ram_Write16(ram, upOut, uint16_t(Sra(NegWrap(MulWrap(Geo_SinFixed(ram, angle), v)), 12)));
        Ram_Write16(ram, timeOut, uint16_t(Ram_Read32(ram, timeWord)));
    }
    cpu[V0] = U32(r);
}

DM_ROUTINES(
    DM_ROUTINE(0x80015DD0, SolveBallistic),
    DM_ROUTINE(0x8001605C, AimProjectile));
