#include "game/player/take_object.h"

#include <cstdlib>

#include "console/system/bios_stubs.h"
#include "console/system/pad_card.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/routine_list.h"
#include "game/core/disc_queue.h"
#include "game/core/game_math.h"
#include "game/core/sound_effects.h"
#include "game/core/sound_system.h"
#include "game/objects/object_pool.h"
#include "game/objects/world_object.h"
#include "game/player/controller.h"
#include "game/player/player_record.h"
#include "game/render/hud.h"
#include "game/render/scene_pass.h"
#include "platform/input/pad.h"

namespace {

constexpr uint32_t P = PLAYER_RECORD;
constexpr uint32_t DRAWN_PITCH = P + PLAYER_DRAWN_ANGLES, DRAWN_YAW = P + PLAYER_DRAWN_ANGLES + 2;
constexpr uint8_t CLOSE_UP_LAYER = 3;  // drawn on both layers
constexpr uint16_t GUARD_CLASS = OBJECT_CLASS_LINKED;
constexpr uint8_t GUARD_DOOR_CLASS = 3;

int16_t I16(const uint8_t* ram, uint32_t a) { return S16(Ram_Read16(ram, a)); }
int32_t I32(const uint8_t* ram, uint32_t a) { return S32(Ram_Read32(ram, a)); }

// The shortest signed turn from a to b, -2047..2048.
int32_t Shortest(int32_t a, int32_t b) {
    const int32_t d = (b - a) & 0xFFF;
    return d > 2048 ? d - 4096 : d;
}
// value moved toward target by at most limit.
int32_t Toward(int32_t value, int32_t target, int32_t limit) {
    int32_t d = target - value;
    if (d > limit) d = limit;
    if (d < -limit) d = -limit;
    return value + d;
}

// The buttons held on port 1 (1 = held), read from the pad at once: the
// close-up runs its own frames, without the controller's read.
uint16_t ReadPad() {
    ZerI_Pad_Update();
    return Pad_ButtonMask(uint16_t(PadBuffer1[2] | (PadBuffer1[3] << 8)));
}

void DrawFrame(uint8_t* ram, CpuState& cpu) {
    Core_Call(ram, cpu, RenderGameFrame, {0, 0});
}
// A frame of the close-up: the disc and the sound banks go on as in the
// game's frames, then the world is drawn.
void Frame(uint8_t* ram, CpuState& cpu) {
    Core_Call(ram, cpu, TransferSoundBank);
    Core_Call(ram, cpu, CdQueue_Service);
    DrawFrame(ram, cpu);
}

void Place(uint8_t* ram, CpuState& cpu, int32_t x, int32_t y, int32_t z, int32_t pitch, int32_t yaw, int32_t e,
           int32_t f, uint32_t out) {
    Core_Call(ram, cpu, PlaceInView, {U32(x), U32(y), U32(z), U32(pitch), U32(yaw), U32(e), U32(f), out});
}

void SetPitch(uint8_t* ram, int32_t from, int32_t to, int32_t t) {
    Ram_Write16(ram, DRAWN_PITCH, uint16_t((from + Sra(Shortest(from, to) * t, 12)) & 0xFFF));
}

// The last glide of the close-up, from the pose the object has now toward
// a position and the x and z rotation of `angles`, the depth bias toward
// its target; the drawn pitch eases from p1 back to p0.
void FinalGlide(uint8_t* ram, CpuState& cpu, uint32_t o, uint32_t scratch, uint32_t target, uint32_t angles,
                int32_t bias, int32_t p1, int32_t p0) {
    const uint32_t startPos = scratch, startRot = scratch + 12;
    for (uint32_t k = 0; k < 3; ++k) Ram_Write32(ram, startPos + 4 * k, Ram_Read32(ram, o + OBJECT_X + 4 * k));
    for (uint32_t k = 0; k < 3; ++k) Ram_Write16(ram, startRot + 2 * k, Ram_Read16(ram, o + OBJECT_ROT_X + 2 * k));
    const int32_t startBias = I16(ram, o + OBJECT_DEPTH_BIAS);
    for (int32_t t = 0; t <= 4096; t += CLOSE_UP_STEP) {
        Core_Call(ram, cpu, LerpObjectPose, {o, startPos, target, startRot, angles, U32(t)});
        SetPitch(ram, p1, p0, t);
        Ram_Write16(ram, o + OBJECT_DEPTH_BIAS, uint16_t(Toward(startBias, bias, t)));
        DrawFrame(ram, cpu);
    }
}

}  // namespace

void TakeObjectItem(uint8_t* ram, CpuState& cpu) {
    uint32_t o = cpu[A0];
    const uint32_t given = cpu[A1];
    const bool created = o == 0;
    // 1. An item handed over without an object: a temporary one of the
    // close-up pool, the oldest given up when the pool is full.
    if (created) {
        o = Core_Call(ram, cpu, TakeObjectSlot,
                      {OBJECT_POOL_EFFECT, OBJECT_POOL_SIZE, Ram_Read16(ram, OBJECT_SERIAL_POOL_EFFECT)});
        if (o == 0) return;
        Core_Call(ram, cpu, ResetObject, {o});
        Ram_Write16(ram, o + OBJECT_TYPE_ID, uint16_t(given));
        Ram_Write8(ram, o + OBJECT_LAYER, CLOSE_UP_LAYER);
        Ram_Write8(ram, o + OBJECT_CLASS, OBJECT_CLASS_NONE);
        Ram_Write16(ram, o + OBJECT_ROT_X, 0);
        Ram_Write16(ram, o + OBJECT_HEADING, 0);
        Ram_Write16(ram, o + OBJECT_ROT_Z, 0);
        Ram_Write8(ram, o + OBJECT_PARAM0, OBJECT_LOCK_NONE);
    }
    // 2. Only an object on offer (a stand's item while not offered is not).
    if (Ram_Read8(ram, o + OBJECT_PARAM0) != OBJECT_LOCK_NONE) return;
    uint32_t type = Ram_Read16(ram, o + OBJECT_TYPE_ID);
    // 3. Gold is counted at once.
    if (Ram_Read8(ram, ObjectTypeAddr(type) + OBJECT_TYPE_CATEGORY) == OBJECT_CATEGORY_COINS) {
        const uint32_t amount = Ram_Read16(ram, o + OBJECT_PARAM_WORD);
        Core_Call(ram, cpu, PostHudMessage, {HUD_GOLD, amount});
        Ram_Write16(ram, o + OBJECT_TYPE_ID, OBJECT_TYPE_NONE);
        Ram_Write32(ram, P + PLAYER_GOLD, U32(AddWrap(I32(ram, P + PLAYER_GOLD), int32_t(amount))));
        return;
    }
    // 4. The guarded item stays while the door of its socket moves. Both
    // links are indices from the map; one past the table names nothing.
    if (Ram_Read8(ram, o + OBJECT_CLASS) == GUARD_CLASS && type == GUARDED_ITEM) {
        const uint32_t l = Ram_Read16(ram, o + OBJECT_SCRATCH);
        if (l < WORLD_OBJECT_COUNT) {
            const uint32_t n = Ram_Read8(ram, WorldObjectAddr(l) + OBJECT_PARAM3);
            if (n < WORLD_OBJECT_COUNT && Ram_Read8(ram, WorldObjectAddr(n) + OBJECT_CLASS) == GUARD_DOOR_CLASS &&
                Ram_Read16(ram, WorldObjectAddr(n) + OBJECT_STATE) != 0)
                return;
        }
    }

    // 5. The close-up.
    const bool substituted = type == SHOWN_AS_OTHER;
    if (substituted) {
        type = SHOWN_AS;
        Ram_Write16(ram, o + OBJECT_TYPE_ID, uint16_t(type));
    }
    const uint32_t t = ObjectTypeAddr(type);
    const int32_t p0 = Ram_Read16(ram, DRAWN_PITCH) & 0xFFF;
    int32_t p1 = p0;
    if (p0 < 2048 && p1 > CLOSE_UP_PITCH_LIMIT) p1 = CLOSE_UP_PITCH_LIMIT;
    if (p0 >= 2048 && p1 < 4096 - CLOSE_UP_PITCH_LIMIT) p1 = 4096 - CLOSE_UP_PITCH_LIMIT;
    const int32_t depth = -I16(ram, t + OBJECT_TYPE_CLOSE_UP_Z) / 4 + CLOSE_UP_DEPTH_BIAS;
    uint16_t previous = ReadPad();
    const int32_t yaw = Ram_Read16(ram, DRAWN_YAW);

    Core_StackFrame frame(cpu, 96);
    const uint32_t savedPos = frame.Base(), savedRot = savedPos + 12, view = savedPos + 20, level = savedPos + 32,
                   away = savedPos + 40, scratch = savedPos + 56;
    // A map object waits for the disc first; the pose it is put back to is
    // the one it has once the reads are in, whatever their routines did.
    if (!created) Core_Call(ram, cpu, CdQueue_WaitIdle);
    for (uint32_t k = 0; k < 3; ++k) Ram_Write32(ram, savedPos + 4 * k, Ram_Read32(ram, o + OBJECT_X + 4 * k));
    for (uint32_t k = 0; k < 3; ++k) Ram_Write16(ram, savedRot + 2 * k, Ram_Read16(ram, o + OBJECT_ROT_X + 2 * k));
    const int16_t savedBias = I16(ram, o + OBJECT_DEPTH_BIAS);
    // Shown level: rotation x and z at 0.
    Ram_Write16(ram, level, 0);
    Ram_Write16(ram, level + 2, 0);
    Ram_Write16(ram, level + 4, 0);
    if (!created) {
        Place(ram, cpu, 0, CLOSE_UP_Y, CLOSE_UP_Z, p1, yaw, I16(ram, t + OBJECT_TYPE_CLOSE_UP_Y),
              I16(ram, t + OBJECT_TYPE_CLOSE_UP_Z), view);
        for (int32_t s = 0; s <= 4096; s += CLOSE_UP_STEP) {
            Core_Call(ram, cpu, LerpObjectPose, {o, savedPos, view, savedRot, level, U32(s)});
            Ram_Write16(ram, o + OBJECT_DEPTH_BIAS, uint16_t(Toward(savedBias, depth, s)));
            SetPitch(ram, p0, p1, s);
            Frame(ram, cpu);
        }
    } else {
        Place(ram, cpu, 0, CLOSE_UP_Y, CLOSE_UP_Z, p1, yaw, I16(ram, t + OBJECT_TYPE_CLOSE_UP_Y),
              I16(ram, t + OBJECT_TYPE_CLOSE_UP_Z), view);
        for (uint32_t k = 0; k < 3; ++k) Ram_Write32(ram, o + OBJECT_X + 4 * k, Ram_Read32(ram, view + 4 * k));
    }
    Ram_Write16(ram, o + OBJECT_DEPTH_BIAS, uint16_t(depth));

    // 6. The spin, until a fresh press after the first few frames.
    uint16_t ending = 0;
    for (uint32_t spins = 0;; ++spins) {
        const uint16_t now = ReadPad();
        if (previous == 0 && now != 0 && spins >= CLOSE_UP_MIN_SPIN_FRAMES) {
            ending = now;
            break;
        }
        previous = now;
        Ram_Write16(ram, o + OBJECT_HEADING, uint16_t(I16(ram, o + OBJECT_HEADING) + CLOSE_UP_SPIN));
        Frame(ram, cpu);
    }

    // 7. Taken, or put back.
    bool putBack = !created;
    if ((ending & uint16_t(Ram_Read32(ram, BUTTON_ACTION))) != 0 || created) {
        if (Core_Call(ram, cpu, AddItem, {type}) == 0) {
            putBack = false;
            const uint32_t count = Ram_Read8(ram, INVENTORY + type);
            if (type == ITEM_ARROWS) {
                const uint32_t n = (MulWrap(S32(Core_Call(ram, cpu, BiosStub_Rand, {})), 6) >> 15) + 4;
                Ram_Write8(ram, INVENTORY + type, uint8_t(count >= INVENTORY_COUNT_MAX - n ? INVENTORY_COUNT_MAX : count + n));
            } else if (type == ITEM_BOLTS) {
                Ram_Write8(ram, INVENTORY + type,
                           uint8_t(count >= INVENTORY_COUNT_MAX - BOLTS_EXTRA ? INVENTORY_COUNT_MAX : count + BOLTS_EXTRA));
            }
            // 8. Off to the side and gone.
            Place(ram, cpu, TAKE_AWAY_X, TAKE_AWAY_Y, 0, p1, yaw, 0, 0, away);
            FinalGlide(ram, cpu, o, scratch, away, savedRot, 0, p1, p0);
            Ram_Write16(ram, o + OBJECT_TYPE_ID, OBJECT_TYPE_NONE);
        } else if (created) {
            // The inventory is full (AddItem said so): the shown item is gone.
            Ram_Write16(ram, o + OBJECT_TYPE_ID, OBJECT_TYPE_NONE);
        }
    }
    if (putBack) {
        const int32_t heading = I16(ram, savedRot + 2);
        while (std::abs(Shortest(I16(ram, o + OBJECT_HEADING), heading)) > PUT_BACK_WINDOW) {
            Ram_Write16(ram, o + OBJECT_HEADING, uint16_t(I16(ram, o + OBJECT_HEADING) + PUT_BACK_TURN));
            DrawFrame(ram, cpu);
        }
        Ram_Write16(ram, o + OBJECT_HEADING, uint16_t(heading));
        FinalGlide(ram, cpu, o, scratch, savedPos, savedRot, savedBias, p1, p0);
        if (substituted) Ram_Write16(ram, o + OBJECT_TYPE_ID, SHOWN_AS_OTHER);
    }
    // 9. The steps of HaltPlayerInput.
    Player_HaltInput(ram);
}

void PlaceInView(uint8_t* ram, CpuState& cpu) {
    const int32_t x = S32(cpu[A0]), y = S32(cpu[A1]), z = S32(cpu[A2]), pitch = S32(cpu[A3]);
    const int32_t yaw = S32(Core_StackArg(ram, cpu, 0)), e = S32(Core_StackArg(ram, cpu, 1)),
                  f = S32(Core_StackArg(ram, cpu, 2));
    const uint32_t out = Core_StackArg(ram, cpu, 3);
    Core_StackFrame frame(cpu, 16);
    const uint32_t angles = frame.Base(), vector = angles + 8;
    Ram_Write16(ram, angles, uint16_t(-pitch));
    Ram_Write16(ram, angles + 2, uint16_t(yaw));
    Ram_Write16(ram, angles + 4, 0);
    Ram_Write16(ram, vector, uint16_t(x));
    Ram_Write16(ram, vector + 2, uint16_t(y + e));
    Ram_Write16(ram, vector + 4, uint16_t(z + f));
    Core_Call(ram, cpu, RotateVectorByAngles, {angles, vector, out});
    Ram_Write32(ram, out, U32(AddWrap(I32(ram, out), I32(ram, P + PLAYER_X))));
    Ram_Write32(ram, out + 4,
                U32(AddWrap(I32(ram, out + 4), AddWrap(I32(ram, P + PLAYER_Y), SubWrap(e, EYE_HEIGHT)))));
    Ram_Write32(ram, out + 8, U32(AddWrap(I32(ram, out + 8), I32(ram, P + PLAYER_Z))));
}

void LerpObjectPose(uint8_t* ram, CpuState& cpu) {
    const uint32_t o = cpu[A0], startPos = cpu[A1], endPos = cpu[A2], startRot = cpu[A3];
    const uint32_t endRot = Core_StackArg(ram, cpu, 0);
    const int32_t t = S32(Core_StackArg(ram, cpu, 1));
    if (startPos != 0) {
        for (uint32_t k = 0; k < 3; ++k) {
            const int64_t a = I32(ram, startPos + 4 * k), b = I32(ram, endPos + 4 * k);
            Ram_Write32(ram, o + OBJECT_X + 4 * k, U32(int32_t(a + Sra64((b - a) * t, 12))));
        }
    }
    if (startRot != 0) {
        // Rotation x and z; the heading is the caller's.
        for (uint32_t k : {0u, 2u}) {
            const int32_t a = I16(ram, startRot + 2 * k), b = I16(ram, endRot + 2 * k);
            Ram_Write16(ram, o + OBJECT_ROT_X + 2 * k, uint16_t((a + Sra(Shortest(a, b) * t, 12)) & 0xFFF));
        }
    }
}

void CreateLinkedObject(uint8_t* ram, CpuState& cpu) {
    const uint32_t source = cpu[A0], type = cpu[A1];
    const uint32_t slot = Core_Call(ram, cpu, TakeObjectSlot, {OBJECT_POOL_LINKED, OBJECT_POOL_LINKED_SIZE,
                                                               OBJECT_SERIAL_NONE});
    // A full pool gives no slot: nothing is created, the source keeps its
    // link, and the caller gets 0.
    if (slot == 0) {
        cpu[V0] = 0;
        return;
    }
    Ram_Write8(ram, source + OBJECT_PARAM1, uint8_t((slot - WORLD_OBJECTS) / WORLD_OBJECT_SIZE - OBJECT_POOL_LINKED));
    Ram_Write16(ram, slot + OBJECT_TYPE_ID, uint16_t(type));
    Ram_Write8(ram, slot + OBJECT_PARAM0, 0);
    cpu[V0] = slot;
}

void PlayFixedSoundEffect(uint8_t* ram, CpuState& cpu) {
    Core_Call(ram, cpu, PlaySoundEffect, {FIXED_SOUND_EFFECT, SOUND_WRAPPER_VOLUME, SOUND_WRAPPER_VOLUME, 0});
}

void PlaySoundEffectFull(uint8_t* ram, CpuState& cpu) {
    Core_Call(ram, cpu, PlaySoundEffect, {cpu[A0], SOUND_WRAPPER_VOLUME, SOUND_WRAPPER_VOLUME, 0});
}

DM_ROUTINES(DM_ROUTINE(0x80048768, PlayFixedSoundEffect), DM_ROUTINE(0x8004878C, PlaySoundEffectFull),
            DM_ROUTINE(0x80048874, PlaceInView), DM_ROUTINE(0x8004892C, LerpObjectPose),
            DM_ROUTINE(0x8004908C, CreateLinkedObject), DM_ROUTINE(0x80049EFC, TakeObjectItem));
