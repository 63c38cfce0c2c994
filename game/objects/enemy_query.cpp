/*
 * Answers spatial questions about the enemy slots held in console RAM. Two searches scan the slot
 * table in index order, one for a body overlapping a given cylinder and one for the best-scored
 * target in view. The other routines place a model vertex or hit centre of one enemy and test the
 * player against a ring and an arc. Arguments arrive in cpu registers and stack words, and results
 * leave through V0 and caller-supplied RAM addresses. The searches and the attack depend on
 * CURRENT_ENEMY being set beforehand, while the joint and centre routines take their slot as an
 * argument.
 */
#include "game/objects/enemy_query.h"

#include "console/system/bios_stubs.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/routine_list.h"
#include "game/core/game_math.h"
#include "game/objects/enemy.h"
#include "game/player/player_damage.h"
#include "game/player/player_record.h"
#include "game/render/anim_cache.h"

namespace {

constexpr uint32_t ENEMY_PACK_BASE = 128;  // model-pack slot of enemy model 0
constexpr int32_t TARGET_BEST = 30000;     // a target must score below this

int32_t S32At(const uint8_t* ram, uint32_t a) { return S32(Ram_Read32(ram, a)); }
int32_t S16At(const uint8_t* ram, uint32_t a) { return S16(Ram_Read16(ram, a)); }
void PutS32(uint8_t* ram, uint32_t a, int32_t v) { Ram_Write32(ram, a, U32(v)); }

// Turns an angle difference into its size, 0 to 2048, with 4096 units to a turn. A difference of
// -100 masks to 3996 and folds to 100, so left and right count alike.
int32_t Fold(int32_t a) {
    a &= 0xFFF;
    return a >= 2048 ? 4096 - a : a;
}

// Returns the first matching index, not the nearest enemy, so slot order decides when several
// bodies overlap.
int32_t Search(uint8_t* ram, CpuState& cpu, bool skipDying) {
    const int32_t x = S32(cpu[A0]), y = S32(cpu[A1]), z = S32(cpu[A2]), r = S32(cpu[A3]);
    const int32_t h = S32(Core_StackArg(ram, cpu, 0));
    // The mask is one byte, so only the low eight flag bits can exclude an enemy.
    const uint8_t ignore = Ram_Read8(ram, ENEMY_COLLISION_MASK);
    const uint32_t current = Ram_Read32(ram, CURRENT_ENEMY);
    const int32_t loop = S32At(ram, ENEMY_LOOP_INDEX);
    Core_StackFrame frame(cpu, 16);
    const uint32_t tested = frame.Base();
    for (uint32_t n = 0; n < ENEMY_SLOT_COUNT; ++n) {
        const uint32_t s = EnemySlotAddr(n);
        if (Ram_Read8(ram, s + ENEMY_ACTIVITY) != ENEMY_ACTIVITY_ACTIVE) continue;
        if (skipDying && Ram_Read8(ram, s + ENEMY_ACTION) == ENEMY_ACT_DEATH) continue;
        const uint32_t flags = Ram_Read32(ram, s + ENEMY_FLAGS);
        if (flags & ignore) continue;
        if (s == current) continue;
        uint32_t position = s + ENEMY_X;
        // An attached enemy is tested at its Y plus a height offset, so its position is built in
        // the stack frame; other enemies are tested at the position in their slot.
        if (flags & ENEMY_FLAG_ATTACHED) {
            // Children of the enemy being updated are part of its body.
            if (S16At(ram, s + ENEMY_LINK) == loop) continue;
            PutS32(ram, tested, S32At(ram, s + ENEMY_X));
            PutS32(ram, tested + 4, AddWrap(S32At(ram, s + ENEMY_Y), S16At(ram, s + ENEMY_HEIGHT_OFFSET)));
            PutS32(ram, tested + 8, S32At(ram, s + ENEMY_Z));
            position = tested;
        }
        // The enemy's own radius is added to the caller's, which makes this a test of body against
        // body; -1 means no overlap.
        if (Math_DistanceInCylinder(ram, position, x, y, z, AddWrap(Ram_Read16(ram, s + ENEMY_RADIUS), r),
                                    Ram_Read16(ram, s + ENEMY_HEIGHT), h) != -1)
            return int32_t(n);
    }
    return -1;
}

}  // namespace

void FindEnemyAt(uint8_t* ram, CpuState& cpu) { cpu[V0] = U32(Search(ram, cpu, true)); }

void FindEnemyCollision(uint8_t* ram, CpuState& cpu) { cpu[V0] = U32(Search(ram, cpu, false)); }

// The lowest score wins, and on a tie the earlier slot stays. With no candidate V0 is 0 and the
// distance written out is -1.
void FindEnemyTarget(uint8_t* ram, CpuState& cpu) {
    const uint32_t from = cpu[A0];
    const int32_t yaw = S32(cpu[A1]), pitch = S32(cpu[A2] & 0xFFFF), range = S32(cpu[A3]);
    const int32_t maxYaw = S32(Core_StackArg(ram, cpu, 0)), maxPitch = S32(Core_StackArg(ram, cpu, 1));
    const uint32_t out = Core_StackArg(ram, cpu, 2);
    const int32_t jitter = S32(Core_StackArg(ram, cpu, 3));
    const uint32_t current = Ram_Read32(ram, CURRENT_ENEMY);
    const int32_t fx = S32At(ram, from), fy = S32At(ram, from + 4), fz = S32At(ram, from + 8);
    int32_t best = TARGET_BEST, chosenDistance = -1;
    uint32_t chosen = 0;
    for (uint32_t n = 0; n < ENEMY_SLOT_COUNT; ++n) {
        const uint32_t s = EnemySlotAddr(n);
        if (Ram_Read8(ram, s + ENEMY_ACTIVITY) != ENEMY_ACTIVITY_ACTIVE ||
            Ram_Read8(ram, s + ENEMY_ACTION) == ENEMY_ACT_DEATH || s == current)
            continue;
        const uint32_t flags = Ram_Read32(ram, s + ENEMY_FLAGS);
        const bool far = (flags & ENEMY_FLAG_FAR_TARGET) != 0;
        // The doubled range applies to a flagged enemy even when a negative jitter holds it to the
        // angle limits below.
        const int32_t r = far ? MulWrap(range, 2) : range;
        int32_t d = Math_DistanceInCylinder(ram, s + ENEMY_X, fx, 0xFFFF, fz, r, 0, 0);
        if (d == -1) continue;
        const int32_t dx = SubWrap(S32At(ram, s + ENEMY_X), fx), dy = SubWrap(S32At(ram, s + ENEMY_Y), fy),
                      dz = SubWrap(S32At(ram, s + ENEMY_Z), fz);
        // AnglesFromVector's yaw and pitch toward the enemy.
        const int32_t w = Math_Atan2Angle(ram, cpu, dx, dz);
        const int32_t p = NegWrap(Math_Atan2Angle(ram, cpu, dy, Math_Distance2D(dx, dz))) & 0xFFF;
        int32_t dw = Fold(SubWrap(w, yaw)), dp = Fold(SubWrap(p, pitch));
        // Flagged enemies skip the angle limits and get a bonus that can make the score negative.
        // With dw 600, dp 100 and d 8000 the parts become 88, -412 and 2000, scoring -309. The
        // quartered distance is also the one reported.
        if (far && jitter >= 0) {
            d = Sra(d, 2);
            dp -= 512;
            dw -= 512;
        } else if (dw > maxYaw || dp > maxPitch) {
            continue;
        }
        // Angle outweighs distance: 128 units of distance cost as much as one angle unit. With dw
        // 100, dp 50 and d 6400 the score is 200.
        int32_t score = AddWrap(AddWrap(dw, dp), Sra(d, 7));
        // Adds 0 to jitter - 1, since the BIOS rand gives 0 to 32767. A number is drawn only for
        // candidates that reach this point, and none when jitter is 0 or less.
        if (jitter > 0)
            score = AddWrap(score, int32_t((int64_t(S32(Core_Call(ram, cpu, BiosStub_Rand))) * jitter) >> 15));
        if (score < best) {
            best = score;
            chosen = s;
            chosenDistance = d;
        }
    }
    Ram_Write32(ram, out, U32(chosenDistance));
    cpu[V0] = chosen;
}

// The arguments are coarse units: inner and reach count 64s, lift 32s and arc 16s.
void EnemyContactAttack(uint8_t* ram, CpuState& cpu) {
    const int32_t inner = S16(cpu[A0]), reach = S16(cpu[A1]), lift = S16(cpu[A2]), arc = S16(cpu[A3]);
    const uint32_t c0 = Core_StackArg(ram, cpu, 0) & 0xFFFF, c1 = Core_StackArg(ram, cpu, 1) & 0xFFFF,
                   c2 = Core_StackArg(ram, cpu, 2) & 0xFFFF, status = Core_StackArg(ram, cpu, 3) & 0xFFFF;
    const uint32_t s = Ram_Read32(ram, CURRENT_ENEMY);
    Core_StackFrame frame(cpu, 16);
    const uint32_t point = frame.Base();
    PutS32(ram, point, S32At(ram, s + ENEMY_X));
    // Y grows downward, so subtracting raises the point.
    PutS32(ram, point + 4, SubWrap(S32At(ram, s + ENEMY_Y), lift * 32));
    PutS32(ram, point + 8, S32At(ram, s + ENEMY_Z));
    cpu[V0] = 0;
    const int32_t px = S32At(ram, PLAYER_RECORD + PLAYER_X), pz = S32At(ram, PLAYER_RECORD + PLAYER_Z);
    const int32_t d = Math_DistanceInCylinder(ram, point, px, S32At(ram, PLAYER_RECORD + PLAYER_Y), pz, reach * 64, 0,
                                              ENEMY_TARGET_BODY_HEIGHT);
    // A player closer than the inner radius is missed too, so the struck area is a ring.
    if (d == -1 || d < inner * 64) {
        cpu[V0] = 0;
        return;
    }
    const int32_t a = Math_Atan2Angle(ram, cpu, SubWrap(px, S32At(ram, point)), SubWrap(pz, S32At(ram, point + 8)));
    // Masking leaves 0 to 4095, so a small deviation to one side shows up near 4096 and needs the
    // second test. With arc 16 the limit is 256: deviations of 100 and 3996 both hit.
    const int32_t dev = SubWrap(S16At(ram, s + ENEMY_HEADING), a) & 0xFFF;
    if (dev <= arc * 16 || dev >= 4096 - arc * 16) {
        Core_Call(ram, cpu, ApplyStatusEffect, {c0, c1, c2, status, 0, 0, 0, 0, 0, 4096, 10, point});
        cpu[V0] = 1;
        return;
    }
    cpu[V0] = 0;
}

// Samples the vertex in the current animation frame, scales it, then rotates it by the enemy's
// angles. The position is not added here, so the result is an offset from the enemy.
void GetEnemyJointPosition(uint8_t* ram, CpuState& cpu) {
    const uint32_t s = cpu[A0], vertex = cpu[A1], out = cpu[A2];
    Core_StackFrame frame(cpu, 16);
    const uint32_t v = frame.Base(), angles = frame.Base() + 8;
    const uint32_t missing =
        Core_Call(ram, cpu, GetAnimatedVertex,
                  {ENEMY_PACK_BASE + Ram_Read8(ram, s + ENEMY_MODEL), Ram_Read8(ram, s + ENEMY_ANIMATION),
                   Ram_Read16(ram, s + ENEMY_FRAME), vertex, v});
    if (missing == 0) {
        for (uint32_t k = 0; k < 3; ++k) {
            const int32_t c = S16At(ram, v + 2 * k), scale = S16At(ram, s + ENEMY_SCALE_X + 2 * k);
            // A scale of 4096 is full size: coordinate 300 at scale 2048 becomes 150.
            Ram_Write16(ram, v + 2 * k, uint16_t(Sra(MulWrap(c, scale), 12)));
        }
    } else {
        // No model to sample: a point half the body up, a radius ahead.
        Ram_Write16(ram, v, 0);
        Ram_Write16(ram, v + 2, uint16_t(-(Ram_Read16(ram, s + ENEMY_HEIGHT) / 2)));
        Ram_Write16(ram, v + 4, uint16_t(-int32_t(Ram_Read16(ram, s + ENEMY_RADIUS))));
    }
    Ram_Write16(ram, angles, Ram_Read16(ram, s + ENEMY_PITCH));
    // The model faces along negative Z, as the fallback point shows, so half a turn is added to
    // the heading.
    Ram_Write16(ram, angles + 2, uint16_t(Ram_Read16(ram, s + ENEMY_HEADING) + 2048));
    Ram_Write16(ram, angles + 4, Ram_Read16(ram, s + ENEMY_ROLL));
    Core_Call(ram, cpu, RotateVectorByAngles, {angles, v, out});
    cpu[V0] = 1;
}

// Callers must read the centre through V0, because modes 0 and 3 return the slot's own position
// and leave the out vector unwritten.
void GetEnemyHitCentre(uint8_t* ram, CpuState& cpu) {
    const uint32_t s = cpu[A0], out = cpu[A1];
    const uint32_t type = EnemyTypeAddr(Ram_Read8(ram, s + ENEMY_TYPE));
    switch (Ram_Read32(ram, s + ENEMY_FLAGS) & ENEMY_FLAG_CENTRE_MODE) {
        case 1:
            // Mode 1 adds the type's offset along the world axes, whatever way the enemy faces.
            for (uint32_t k = 0; k < 3; ++k)
                PutS32(ram, out + 4 * k, AddWrap(S32At(ram, s + ENEMY_X + 4 * k), S16At(ram, type + ENEMY_TYPE_CENTRE + 2 * k)));
            cpu[V0] = out;
            return;
        case 2:
            // Mode 2 turns the offset with the enemy first; out holds the rotated offset until the
            // loop adds the position in place.
            Core_Call(ram, cpu, RotateVectorByAngles, {s + ENEMY_ANGLES, type + ENEMY_TYPE_CENTRE, out});
            for (uint32_t k = 0; k < 3; ++k)
                PutS32(ram, out + 4 * k, AddWrap(S32At(ram, s + ENEMY_X + 4 * k), S32At(ram, out + 4 * k)));
            cpu[V0] = out;
            return;
        default:
            // Mode 3 had no answer of its own (the console handed back the
            // number 2 as an address); it is the position, as mode 0.
            cpu[V0] = s + ENEMY_X;
            return;
    }
}

DM_ROUTINES(
    DM_ROUTINE(0x8003D090, EnemyContactAttack),
    DM_ROUTINE(0x8003D200, FindEnemyTarget),
    DM_ROUTINE(0x8003D480, FindEnemyAt),
    DM_ROUTINE(0x8003D5EC, FindEnemyCollision),
    DM_ROUTINE(0x8003EAC0, GetEnemyJointPosition),
    DM_ROUTINE(0x8003EBC0, GetEnemyHitCentre));
