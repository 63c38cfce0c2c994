#include "game/objects/missile_aim.h"

#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/routine_list.h"
#include "game/core/game_math.h"
#include "game/objects/enemy.h"
#include "game/player/player_record.h"

namespace {

// The console's divisions trapped on a zero divisor (a cone or a speed of
// 0 from an attack's data); the break is reported and the quotient is 0, so
// a zero cone aims straight at the target and a zero speed leads by no time.
constexpr uint32_t CONE_DIVIDE_BREAK = 0x8003EF9C;
constexpr uint32_t SPEED_DIVIDE_BREAK = 0x8003F0A8;

constexpr int32_t FULL = 4096;  // Fixed12 one
constexpr int32_t HALF_TURN = 2048;

int32_t S32At(const uint8_t* ram, uint32_t a) { return S32(Ram_Read32(ram, a)); }
int32_t S16At(const uint8_t* ram, uint32_t a) { return S16(Ram_Read16(ram, a)); }

// The size of the turn from one angle to another, 0..2048 either way.
int32_t TurnSize(int32_t from, int32_t to) {
    const int32_t delta = SubWrap(to, from) & 0xFFF;
    return delta < HALF_TURN ? delta : FULL - delta;
}

// The signed turn from an angle back to the reference, -2048..2048.
int32_t TurnBack(int32_t angle, int32_t reference) {
    const int32_t back = SubWrap(reference, angle) & 0xFFF;
    return back > HALF_TURN ? back - FULL : back;
}

}  // namespace

void AimMissileAtPlayer(uint8_t* ram, CpuState& cpu) {
    const uint32_t shooter = cpu[A0], target = cpu[A1], launch = cpu[A3];
    const int32_t speedWord = S32(cpu[A2]);
    const int32_t speed16 = S16(cpu[A2]);
    const uint32_t out = Core_StackArg(ram, cpu, 0);
    const int32_t fixedPitch = S16(Core_StackArg(ram, cpu, 1));
    const int32_t cone = S16(Core_StackArg(ram, cpu, 2));
    const int32_t passes = S32(Core_StackArg(ram, cpu, 3));
    const int32_t shooterPitch = S16At(ram, shooter + ENEMY_PITCH);
    const int32_t shooterYaw = S16At(ram, shooter + ENEMY_HEADING);

    // The working point P (a copy of the target with its fourth word), the
    // angles the direction gives and the unit direction, on the stack.
    Core_StackFrame frame(cpu, 32);
    const uint32_t point = frame.Base(), angles = frame.Base() + 16, unit = frame.Base() + 24;
    for (uint32_t k = 0; k < 16; k += 4) Ram_Write32(ram, point + k, Ram_Read32(ram, target + k));

    const int32_t lx = S32At(ram, launch), ly = S32At(ram, launch + 4), lz = S32At(ram, launch + 8);
    int32_t yaw = 0;
    for (int32_t pass = 1;; ++pass) {
        const int32_t px = S32At(ram, point), py = S32At(ram, point + 4), pz = S32At(ram, point + 8);
        Core_Call(ram, cpu, AnglesFromVector,
                  {U32(SubWrap(px, lx)), U32(SubWrap(py, AddWrap(ly, MISSILE_AIM_LIFT))), U32(SubWrap(pz, lz)),
                   angles});
        int32_t pitch = S16At(ram, angles);
        yaw = S16At(ram, angles + 2);

        // The yaw is drawn back toward the shooter's facing, the more the
        // farther it lies from it: beyond the cone it is the facing itself.
        int32_t f = Core_DivS32(MulWrap(TurnSize(shooterYaw, yaw), FULL), cone, CONE_DIVIDE_BREAK);
        if (f > FULL) f = FULL;
        yaw = AddWrap(yaw, Sra(MulWrap(TurnBack(yaw, shooterYaw), f), 12)) & 0xFFF;

        // The pitch likewise, by the size of its own difference as the
        // fraction; or the caller's fixed pitch.
        if (fixedPitch == -1) {
            const int32_t m = TurnSize(shooterPitch, pitch);
            pitch = AddWrap(pitch, Sra(MulWrap(TurnBack(pitch, shooterPitch), m), 12)) & 0xFFF;
        } else {
            pitch = fixedPitch;
        }

        Ram_Write16(ram, angles, uint16_t(pitch));
        Ram_Write16(ram, angles + 2, uint16_t(yaw));
        Core_Call(ram, cpu, BuildObjectTransform, {angles, unit});
        for (uint32_t k = 0; k < 3; ++k)
            Ram_Write16(ram, out + 2 * k, uint16_t(Sra(MulWrap(S16At(ram, unit + 2 * k), speed16), 12)));
        if (pass >= passes) break;

        // Lead: the target moved on by its last frame's movement for every
        // frame of the flight to where it stands now.
        const int32_t dist = Math_Distance3D(SubWrap(lx, px), SubWrap(ly, py), SubWrap(lz, pz));
        const int32_t t = Core_DivS32(dist, speedWord, SPEED_DIVIDE_BREAK);
        for (uint32_t k = 0; k < 3; ++k) {
            const int32_t movement = S16At(ram, PLAYER_RECORD + PLAYER_MOVE_DX + 2 * k);
            Ram_Write32(ram, point + 4 * k, U32(AddWrap(S32At(ram, target + 4 * k), MulWrap(movement, t))));
        }
    }
    cpu[V0] = U32(int32_t(S16(U32(yaw))));
}

DM_ROUTINES(DM_ROUTINE(0x8003EEB0, AimMissileAtPlayer));
