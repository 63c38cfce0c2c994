/*
 * Gives a newly spawned effect what its type needs: model, light, life, scale, starting sound and
 * the work members its update will read. SpawnParticleEntity writes the common members first and
 * then calls Effect_SetUpType, so a case changes what differs and relies on the rest, such as
 * scale 4096, rotation 0 and the speed-based substep flag. The cases are built from small helpers
 * that write straight into the slot in emulated RAM; several of them write the same members, so in
 * a case the later call wins. PlayEffectSound, SetEffectModel and SetEffectViewModel take their
 * arguments from the emulated registers, the other functions here as plain parameters.
 */
#include "game/objects/effect_spawn.h"

#include "console/system/bios_stubs.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/routine_list.h"
#include "game/core/disc_queue.h"
#include "game/core/map_grid.h"
#include "game/core/sound_effects.h"
#include "game/core/sound_system.h"
#include "game/objects/effect.h"

namespace {

// The narrowing is relied on: callers pass full 32-bit spawn values, and just the low byte or
// halfword is kept. A value of 300 stored through W8 becomes 44.
void W8(uint8_t* ram, uint32_t a, uint32_t v) { Ram_Write8(ram, a, uint8_t(v)); }
void W16(uint8_t* ram, uint32_t a, uint32_t v) { Ram_Write16(ram, a, uint16_t(v)); }
void W32(uint8_t* ram, uint32_t a, uint32_t v) { Ram_Write32(ram, a, v); }
int32_t S16At(const uint8_t* ram, uint32_t a) { return S16(Ram_Read16(ram, a)); }
int32_t S32At(const uint8_t* ram, uint32_t a) { return S32(Ram_Read32(ram, a)); }

// Sound effects of the type-102 rumble, the first whose bank is in.
constexpr uint32_t RUMBLE_SOUNDS[] = {236, 239};
// The fall of type 114: it starts this far up and back and reaches its
// landing point after about 27 frames of its velocity.
constexpr int32_t FALL_BACK = 2730, FALL_HEIGHT = 16384;

// The BIOS generator gives 0 to 32767, and the shifts in this code are chosen for that range. Each
// draw moves the sequence on, so adding, dropping or reordering draws changes the later ones too.
int32_t Rand(uint8_t* ram, CpuState& cpu) { return S32(Core_Call(ram, cpu, BiosStub_Rand)); }

// A scale of 4096 is the model's own size. The value is stored in 16 bits per axis, so 30000 is
// about 7.3 times and 512 one eighth.
void Scale(uint8_t* ram, uint32_t e, uint32_t s) {
    for (uint32_t i = 0; i < 3; ++i) W16(ram, e + EFFECT_SCALE_X + 2 * i, s);
}
void Life(uint8_t* ram, uint32_t e, uint32_t life) { W16(ram, e + EFFECT_LIFE, life); }
void Sound(uint8_t* ram, CpuState& cpu, uint32_t e, uint32_t id) { Core_Call(ram, cpu, PlayEffectSound, {e, id}); }
void Model(uint8_t* ram, CpuState& cpu, uint32_t e, uint32_t n, uint32_t s) {
    Core_Call(ram, cpu, SetEffectModel, {e, n, s});
}
// Both model bytes start out equal; writing one without the other would leave the earlier effect's
// number in the slot.
void ModelNumber(uint8_t* ram, uint32_t e, uint32_t n) {
    W8(ram, e + EFFECT_SPAWN_MODEL, n);
    W8(ram, e + EFFECT_MODEL, n);
}

// B(n): the model as a static object, drawn; the drawer, light record and
// blend keep the common values.
void Bare(uint8_t* ram, uint32_t e, uint32_t n) {
    ModelNumber(ram, e, n);
    W8(ram, e + EFFECT_MODEL_OBJECT, 128);
    W8(ram, e + EFFECT_DRAW_CONTROL, EFFECT_DRAWN);
}
// The lit look of the plain models: drawer 1, light record 68 fully.
void PlainLight(uint8_t* ram, uint32_t e) {
    W8(ram, e + EFFECT_DRAW_BYTE, 1);
    W8(ram, e + EFFECT_LIGHT_RECORD, EFFECT_VIEW_LIGHT);
    W16(ram, e + EFFECT_LIGHT_BLEND, 4096);
}
// P(n).
void Plain(uint8_t* ram, uint32_t e, uint32_t n) {
    Bare(ram, e, n);
    PlainLight(ram, e);
}
void NotDrawn(uint8_t* ram, uint32_t e) { W8(ram, e + EFFECT_DRAW_CONTROL, EFFECT_NOT_DRAWN); }

// Rotation from an address: four s16 (x, y, z and a fourth), any alignment.
void RotationFrom(uint8_t* ram, uint32_t e, uint32_t source) {
    // A source of 0 is not taken as "none" here, unlike the position and velocity of a spawn: it
    // would copy the bytes at address 0. Types that use this need a real rotation address from
    // their caller.
    for (uint32_t i = 0; i < 8; ++i) W8(ram, e + EFFECT_ROTATION + i, Ram_Read8(ram, source + i));
}
void AddS16(uint8_t* ram, uint32_t a, int32_t v) { W16(ram, a, U32(AddWrap(S16At(ram, a), v))); }

// Velocity jitter j: (rand >> k) - j on vx, vy and vz, drawn in that order.
void Jitter(uint8_t* ram, CpuState& cpu, uint32_t e, int32_t j) {
    // The shift has to match j so that the spread is centred. For 64, rand >> 8 is 0 to 127 and
    // the jitter -64 to 63; for 32, rand >> 9 is 0 to 63 and the jitter -32 to 31. The substep
    // flag was set from the velocity before the jitter and is not worked out again.
    const unsigned k = j == 64 ? 8 : 9;
    for (uint32_t i = 0; i < 3; ++i) AddS16(ram, e + EFFECT_VELOCITY + 2 * i, Sra(Rand(ram, cpu), k) - j);
}

// Rotation from a6, then the heading and pitch spread by rand >> k less
// half its range (two draws, heading first), roll 0.
void SpreadRotation(uint8_t* ram, CpuState& cpu, uint32_t e, uint32_t source, unsigned k, int32_t half) {
    RotationFrom(ram, e, source);
    // With k 6 and half 256 the draw is 0 to 511 and the spread -256 to 255, about a sixteenth of
    // a turn either way; k 7 with half 128 gives half of that.
    AddS16(ram, e + EFFECT_HEADING, Sra(Rand(ram, cpu), k) - half);
    AddS16(ram, e + EFFECT_PITCH, Sra(Rand(ram, cpu), k) - half);
    W16(ram, e + EFFECT_ROLL, 0);
}

// Types 29-31, 47, 48: thrown along the rotation, the step counter from 0.
void Thrown(uint8_t* ram, uint32_t e, uint32_t n, uint32_t rotation) {
    Bare(ram, e, n);
    Life(ram, e, U32(EFFECT_ENDLESS));
    RotationFrom(ram, e, rotation);
    W16(ram, e + EFFECT_ROLL, 0);
    W16(ram, e + EFFECT_WORK_66, 0);
}

// Type 6: the next trail buffer, every entry the effect's position and
// rotation.
void TakeTrailBuffer(uint8_t* ram, uint32_t e) {
    // The index lives in RAM; only its two low bits name a buffer, so a
    // stray value cannot hand out memory past the four buffers.
    const uint32_t index = Ram_Read32(ram, TRAIL_BUFFER_INDEX) & (TRAIL_BUFFER_COUNT - 1);
    const uint32_t buffer = TRAIL_BUFFERS + TRAIL_BUFFER_SIZE * index;
    // The buffer's address fills four bytes, which is why the two byte counters of this type sit
    // at EFFECT_WORK_68 and EFFECT_WORK_69, clear of it.
    W32(ram, e + EFFECT_WORK_64, buffer);
    // The buffers are handed out in turn, so index 3 is followed by 0 and a fifth spawn gets the
    // first buffer again, whether or not its earlier effect still lives. The mask works as a wrap
    // because the count is a power of two.
    W32(ram, TRAIL_BUFFER_INDEX, (index + 1) & (TRAIL_BUFFER_COUNT - 1));
    // Filling the whole buffer keeps points of an earlier trail from showing. Position and
    // rotation must be in the slot by now. An entry takes 16 bytes of position and then 8 of
    // rotation.
    for (uint32_t k = 0; k < TRAIL_BUFFER_ENTRIES; ++k) {
        const uint32_t entry = buffer + TRAIL_ENTRY_SIZE * k;
        for (uint32_t i = 0; i < 4; ++i) W32(ram, entry + 4 * i, Ram_Read32(ram, e + EFFECT_X + 4 * i));
        for (uint32_t i = 0; i < 4; ++i) W16(ram, entry + 16 + 2 * i, Ram_Read16(ram, e + EFFECT_ROTATION + 2 * i));
    }
    W8(ram, e + EFFECT_WORK_68, 0);
    W8(ram, e + EFFECT_WORK_69, 0);
}

// A sound bank slot that holds a usable bank; a slot number past the table
// (from the effect table's data) holds none.
bool BankPresent(const uint8_t* ram, uint32_t sound) {
    // The bank number is checked on both sides before it is used as an index. A bank that is still
    // loading counts as absent, so the caller can try another sound.
    const int32_t bank = S16At(ram, SoundEffectDefAddr(sound) + SED_BANK);
    if (bank < 0 || uint32_t(bank) >= SOUND_BANK_ENTRIES) return false;
    const int32_t entry = S16At(ram, SoundBankEntryAddr(uint32_t(bank)));
    return entry != SOUND_BANK_NONE && entry != SOUND_BANK_LOADING;
}

// Type 102's rumble, at most once every 30 ticks whatever the number of
// effects, louder with its height.
void RumbleSound(uint8_t* ram, CpuState& cpu, uint32_t e) {
    const int32_t now = S32At(ram, CD_TOTAL_TICKS);
    // The difference is tested, not the two ticks, so it still works when the counter wraps. A
    // rumble at tick 100 sets 130; at 130 the difference is 0 and it stays silent, at 131 it may
    // sound.
    if (SubWrap(S32At(ram, EFFECT_SOUND_NEXT_TICK), now) >= 0) return;
    // The gap is taken before the banks are looked at, so it runs even when neither sound can be
    // played.
    W32(ram, EFFECT_SOUND_NEXT_TICK, U32(AddWrap(now, int32_t(EFFECT_SOUND_GAP_TICKS))));
    // The height must already be in EFFECT_WORK_64. A height of 9000 gives volume 100, and from
    // 11430 up it stays at 127.
    int32_t volume = DivS32NoTrap(S16At(ram, e + EFFECT_WORK_64), 90);
    if (volume > 127) volume = 127;
    for (uint32_t id : RUMBLE_SOUNDS) {
        if (!BankPresent(ram, id)) continue;
        Core_Call(ram, cpu, PlaySoundEffectAt,
                  {id, e + EFFECT_X, U32(volume), U32(EFFECT_SOUND_RADIUS), U32(EFFECT_SOUND_RANGE), 0});
        return;
    }
}

// Type 114: it lands near the given point, on the point itself when the
// random spot touches the map, and falls onto it from above.
void FallingSetUp(uint8_t* ram, CpuState& cpu, uint32_t e) {
    const int32_t x = S32At(ram, e + EFFECT_X), y = S32At(ram, e + EFFECT_Y), z = S32At(ram, e + EFFECT_Z);
    // The landing height is kept here because the slot's own y is about to be moved up.
    W32(ram, e + EFFECT_WORK_68, U32(y));
    // The draw >> 5 is 0 to 1023, so the spot lies -512 to 511 from the given point on x, and
    // likewise on z with a second draw.
    int32_t lx = AddWrap(x, Sra(Rand(ram, cpu), 5) - 512);
    int32_t lz = AddWrap(z, Sra(Rand(ram, cpu), 5) - 512);
    if (Core_Call(ram, cpu, MapCollideBody, {U32(lx), U32(y), U32(lz), 10, 10}) != 0) {
        lx = x;
        lz = z;
    }
    // The start is offset against the velocity: 16384 / 600 is about 27.3 frames, and 27.3 x 100
    // is 2730, so x and z arrive together with y. Changing the velocity or one offset alone would
    // move the landing point. The caller's velocity is replaced.
    W32(ram, e + EFFECT_X, U32(SubWrap(lx, FALL_BACK)));
    W32(ram, e + EFFECT_Y, U32(SubWrap(y, FALL_HEIGHT)));
    W32(ram, e + EFFECT_Z, U32(SubWrap(lz, FALL_BACK)));
    W16(ram, e + EFFECT_VX, 100);
    W16(ram, e + EFFECT_VY, 600);
    W16(ram, e + EFFECT_VZ, 100);
    Scale(ram, e, 16384);
}

}  // namespace

// The sound gets the address of the slot's position, with the volume, radius and range shared by
// effect sounds. Slot and id are copied first because the call reuses the registers.
void PlayEffectSound(uint8_t* ram, CpuState& cpu) {
    const uint32_t e = cpu[A0], id = cpu[A1];
    Core_Call(ram, cpu, PlaySoundEffectAt,
              {id, e + EFFECT_X, U32(EFFECT_SOUND_VOLUME), U32(EFFECT_SOUND_RADIUS), U32(EFFECT_SOUND_RANGE), 0});
}

// Differs from Plain in its draw control, its light record and in setting the scale itself. A case
// that wants one axis different has to write it after this call, as types 46, 104 and 122 do.
void SetEffectModel(uint8_t* ram, CpuState& cpu) {
    const uint32_t e = cpu[A0], n = cpu[A1], s = cpu[A2];
    W8(ram, e + EFFECT_DRAW_CONTROL, 5);
    W8(ram, e + EFFECT_MODEL_OBJECT, 128);
    W8(ram, e + EFFECT_DRAW_BYTE, 1);
    W8(ram, e + EFFECT_LIGHT_RECORD, EFFECT_MODEL_LIGHT);
    ModelNumber(ram, e, n);
    W16(ram, e + EFFECT_LIGHT_BLEND, 4096);
    Scale(ram, e, s);
}

// The position and rotation from the spawn are replaced, so what the caller passed for them has no
// effect. The velocity is left alone.
void SetEffectViewModel(uint8_t* ram, CpuState& cpu) {
    const uint32_t e = cpu[A0], n = cpu[A1];
    // Drawn always, its position taken as view-space coordinates: the
    // middle of the screen.
    W8(ram, e + EFFECT_DRAW_CONTROL, 14);
    W8(ram, e + EFFECT_MODEL_OBJECT, 128);
    W8(ram, e + EFFECT_DRAW_BYTE, 1);
    W8(ram, e + EFFECT_LIGHT_RECORD, EFFECT_VIEW_LIGHT);
    W16(ram, e + EFFECT_LIGHT_BLEND, 4096);
    Scale(ram, e, 256);
    W32(ram, e + EFFECT_X, 160);
    W32(ram, e + EFFECT_Y, 120);
    W32(ram, e + EFFECT_Z, 0);
    for (uint32_t i = 0; i < 3; ++i) W16(ram, e + EFFECT_ROTATION + 2 * i, 0);
    ModelNumber(ram, e, n);
}

// The slot must be the one just prepared by SpawnParticleEntity, for a type that
// Effect_TypeCanSpawn accepts. The work members are one area that types divide differently: the
// same offset is a byte for one type, a halfword for another and an address for type 6, so a width
// here has to match what that type's update reads.
void Effect_SetUpType(uint8_t* ram, CpuState& cpu, uint32_t e, uint32_t type, const EffectExtraArgs& x) {
    // What these hold depends on the type: a6 is a rotation address for type 12, a scale for type
    // 101 and a plain byte for type 8.
    const uint32_t a6 = x.a[0], a7 = x.a[1], a8 = x.a[2], a9 = x.a[3], a10 = x.a[4], a11 = x.a[5];
    const uint32_t endless = U32(EFFECT_ENDLESS);
    switch (type) {
        case 0:
            Model(ram, cpu, e, 14, 512);
            Life(ram, e, 50);
            W8(ram, e + EFFECT_WORK_64, 0);
            break;
        case 1:
            Bare(ram, e, 32);
            Life(ram, e, 70);
            W8(ram, e + EFFECT_WORK_64, 0);
            Sound(ram, cpu, e, 27);
            break;
        case 2:
            Bare(ram, e, 9);
            W8(ram, e + EFFECT_LIGHT_RECORD, EFFECT_VIEW_LIGHT);
            W16(ram, e + EFFECT_LIGHT_BLEND, 4096);
            Life(ram, e, endless);
            // With y left at the common 4096, the model starts at full height but without width.
            W16(ram, e + EFFECT_SCALE_X, 0);
            W16(ram, e + EFFECT_SCALE_Z, 0);
            W16(ram, e + EFFECT_WORK_64, a6);
            W16(ram, e + EFFECT_WORK_66, a7);
            W16(ram, e + EFFECT_WORK_68, a8);
            Sound(ram, cpu, e, 30);
            break;
        case 3:
            Plain(ram, e, 11);
            // UpdateEffects does not count an endless life down, so the slot is not freed by
            // running out; something else has to free it.
            Life(ram, e, endless);
            Scale(ram, e, 0);
            Sound(ram, cpu, e, 31);
            break;
        case 4:
            Plain(ram, e, 31);
            Life(ram, e, 45);
            Scale(ram, e, 13000);
            W8(ram, e + EFFECT_WORK_64, 0);
            // This forces the midpoint test whatever speed the spawn measured.
            W8(ram, e + EFFECT_SUBSTEP, 1);
            Sound(ram, cpu, e, 32);
            break;
        case 5:
            NotDrawn(ram, e);
            Life(ram, e, 70);
            W8(ram, e + EFFECT_WORK_65, a6);
            Sound(ram, cpu, e, 33);
            break;
        case 6:
            NotDrawn(ram, e);
            ModelNumber(ram, e, 0);
            W8(ram, e + EFFECT_MODEL_OBJECT, 128);
            PlainLight(ram, e);
            Life(ram, e, 150);
            Scale(ram, e, 4096);
            // The rotation has to come before TakeTrailBuffer, which copies it into the trail
            // entries.
            RotationFrom(ram, e, a6);
            TakeTrailBuffer(ram, e);
            Sound(ram, cpu, e, 34);
            break;
        case 7:
        case 49:
            Model(ram, cpu, e, 45, 6144);
            Life(ram, e, 50);
            W8(ram, e + EFFECT_SUBSTEP, 1);
            Sound(ram, cpu, e, 35);
            break;
        case 8:
            Model(ram, cpu, e, 8, 4096);
            Life(ram, e, 50);
            W8(ram, e + EFFECT_WORK_64, a6);
            W16(ram, e + EFFECT_WORK_66, a7);
            break;
        case 9:
            Model(ram, cpu, e, 8, 4096);
            Life(ram, e, 100);
            Jitter(ram, cpu, e, 64);
            // The first three contact tests just count down. This also replaces the longer delay
            // given to a player's effect cast while riding.
            W8(ram, e + EFFECT_DELAY, 3);
            W8(ram, e + EFFECT_WORK_64, a6);
            Sound(ram, cpu, e, 38);
            break;
        case 10:
            ModelNumber(ram, e, 21);
            W8(ram, e + EFFECT_MODEL_OBJECT, 0);  // animated object 0
            W8(ram, e + EFFECT_DRAW_CONTROL, EFFECT_DRAWN);
            PlainLight(ram, e);
            Life(ram, e, 150);
            Scale(ram, e, 3000);
            RotationFrom(ram, e, a6);
            W8(ram, e + EFFECT_WORK_65, 0);
            Sound(ram, cpu, e, 39);
            break;
        case 11:
        case 54:
            Plain(ram, e, type == 11 ? 17 : 48);
            Life(ram, e, endless);
            Scale(ram, e, 0);
            // The caller's value is divided as a signed number, so 1000 is stored as 250.
            W16(ram, e + EFFECT_WORK_64, U32(DivS32NoTrap(S32(a6), 4)));
            break;
        case 12:
            Plain(ram, e, 34);
            // This has to follow Plain, which writes its own light record.
            W8(ram, e + EFFECT_LIGHT_RECORD, 73);
            // The caller decides the life; passing EFFECT_ENDLESS turns the count-down off.
            Life(ram, e, a11);
            RotationFrom(ram, e, a6);
            Scale(ram, e, 30000);
            W16(ram, e + EFFECT_WORK_64, a7);
            W16(ram, e + EFFECT_WORK_66, a8);
            W16(ram, e + EFFECT_WORK_68, a9);
            W16(ram, e + EFFECT_WORK_70, a10);
            break;
        case 13:
            Model(ram, cpu, e, 33, 4096);
            Life(ram, e, 50);
            Sound(ram, cpu, e, 42);
            break;
        case 14:
        case 16:
        case 19:
            NotDrawn(ram, e);
            Life(ram, e, type == 16 ? 8 : 16);
            // This call gets no position, so unlike the sounds of Sound it is not tied to the
            // effect's place.
            Core_Call(ram, cpu, PlaySoundEffectVolume, {43, 120});
            break;
        case 15:
        case 17:
            Core_Call(ram, cpu, SetEffectViewModel, {e, type == 15 ? 25u : 26u});
            Life(ram, e, endless);
            break;
        case 20:
            Plain(ram, e, 11);
            Life(ram, e, endless);
            Scale(ram, e, 0);
            break;
        case 22:
            Model(ram, cpu, e, 30, 4096);
            Life(ram, e, 30);
            W8(ram, e + EFFECT_DELAY, 3);
            Jitter(ram, cpu, e, 32);
            break;
        case 23:
            Model(ram, cpu, e, 8, 1024);
            Life(ram, e, endless);
            // A velocity given by the caller is dropped, and the state then starts at 9 in place
            // of the common 0.
            for (uint32_t i = 0; i < 3; ++i) W16(ram, e + EFFECT_VELOCITY + 2 * i, 0);
            W8(ram, e + EFFECT_STATE, 9);
            W16(ram, e + EFFECT_WORK_64, a6);
            W16(ram, e + EFFECT_WORK_66, a7);
            W16(ram, e + EFFECT_WORK_68, a8);
            Sound(ram, cpu, e, 38);
            break;
        case 24:
            NotDrawn(ram, e);
            Life(ram, e, 70);
            break;
        case 25:
            Plain(ram, e, 13);
            Life(ram, e, 45);
            RotationFrom(ram, e, a6);
            // The draw >> 3 is 0 to 4095, one whole turn. It must come after RotationFrom, which
            // writes the roll as well.
            W16(ram, e + EFFECT_ROLL, U32(Sra(Rand(ram, cpu), 3)));
            W8(ram, e + EFFECT_WORK_64, 0);
            break;
        case 26:
            Bare(ram, e, 36);
            Life(ram, e, 70);
            Scale(ram, e, 600);
            W8(ram, e + EFFECT_WORK_64, 0);
            break;
        case 27:
            Bare(ram, e, 37);
            Life(ram, e, 70);
            Scale(ram, e, 0);
            W8(ram, e + EFFECT_WORK_64, 0);
            break;
        case 28:
            Bare(ram, e, 32);
            Life(ram, e, 70);
            Scale(ram, e, 2048);
            W8(ram, e + EFFECT_WORK_64, 0);
            Sound(ram, cpu, e, 27);
            break;
        case 29:
        case 31:
            Thrown(ram, e, 28, a6);
            break;
        case 30:
            Thrown(ram, e, 29, a6);
            break;
        case 32:
            Model(ram, cpu, e, 33, 6144);
            Life(ram, e, 50);
            break;
        case 33:
        case 53:
            Model(ram, cpu, e, 33, type == 33 ? 4096 : 8192);
            Life(ram, e, 100);
            Jitter(ram, cpu, e, 64);
            W8(ram, e + EFFECT_DELAY, 3);
            Sound(ram, cpu, e, 33);
            break;
        case 34:
        case 35:
            Plain(ram, e, type == 34 ? 40 : 41);
            Life(ram, e, 45);
            RotationFrom(ram, e, a6);
            W8(ram, e + EFFECT_WORK_64, 0);
            Sound(ram, cpu, e, 32);
            break;
        case 38:
        case 39:
            Bare(ram, e, 44);
            Life(ram, e, 50);
            SpreadRotation(ram, cpu, e, a6, 6, 256);
            Scale(ram, e, 8192);
            W8(ram, e + EFFECT_WORK_64, 0);
            Sound(ram, cpu, e, 32);
            break;
        case 40:
            Plain(ram, e, 10);
            Life(ram, e, 50);
            RotationFrom(ram, e, a6);
            Sound(ram, cpu, e, 50);
            break;
        case 42:
            Plain(ram, e, 17);
            Life(ram, e, endless);
            Scale(ram, e, 0);
            W8(ram, e + EFFECT_WORK_64, a6);
            break;
        case 45:
            Plain(ram, e, 48);
            Life(ram, e, endless);
            Scale(ram, e, 0);
            W16(ram, e + EFFECT_WORK_64, a6);
            Sound(ram, cpu, e, 23);
            break;
        case 46:
            Model(ram, cpu, e, 16, 4096);
            Life(ram, e, endless);
            // Model has just set the three axes to 4096, so flattening y has to follow it.
            // Clearing the vertical velocity leaves the caller's x and z motion.
            W16(ram, e + EFFECT_SCALE_Y, 0);
            W8(ram, e + EFFECT_WORK_64, 0);
            W16(ram, e + EFFECT_VY, 0);
            W8(ram, e + EFFECT_WORK_65, a6);
            break;
        case 47:
            Thrown(ram, e, 43, a6);
            break;
        case 48:
            Thrown(ram, e, 42, a6);
            break;
        case 50:
            Plain(ram, e, 11);
            Life(ram, e, endless);
            Scale(ram, e, 0);
            W8(ram, e + EFFECT_WORK_64, 0);
            Sound(ram, cpu, e, 24);
            break;
        case 51:
        case 52:
            Bare(ram, e, 37);
            Life(ram, e, endless);
            Scale(ram, e, 0);
            W8(ram, e + EFFECT_WORK_64, 0);
            break;
        case 100:
            Bare(ram, e, 34);
            W8(ram, e + EFFECT_LIGHT_RECORD, EFFECT_VIEW_LIGHT);
            W16(ram, e + EFFECT_LIGHT_BLEND, 4096);
            Life(ram, e, endless);
            SpreadRotation(ram, cpu, e, a6, 7, 128);
            Sound(ram, cpu, e, 41);
            break;
        case 101:
            // This type is shaped by its caller: a9 picks the model, a6 the scale and a8 the life.
            Model(ram, cpu, e, a9 & 0xFF, a6 & 0xFFFF);
            Life(ram, e, a8);
            W16(ram, e + EFFECT_WORK_64, a7);   // scale growth per frame
            W16(ram, e + EFFECT_WORK_66, a10);  // gravity
            break;
        case 102:
            Bare(ram, e, 12);
            Life(ram, e, endless);
            W16(ram, e + EFFECT_SCALE_Y, 0);
            W16(ram, e + EFFECT_SCALE_X, a6);
            W16(ram, e + EFFECT_SCALE_Z, a6);
            // The height must be stored before RumbleSound, which derives the volume from it.
            W16(ram, e + EFFECT_WORK_64, a7);  // height
            RumbleSound(ram, cpu, e);
            break;
        case 103:
        case 121:
            Model(ram, cpu, e, type == 103 ? 15 : 46, 4096);
            Life(ram, e, 100);
            W16(ram, e + EFFECT_WORK_64, a6);  // the fuse
            Sound(ram, cpu, e, 40);
            break;
        case 104:
        case 122:
            Model(ram, cpu, e, type == 104 ? 16 : 47, 4096);
            Life(ram, e, 15);
            // Just the y scale comes from the caller; x and z stay at 4096.
            W16(ram, e + EFFECT_SCALE_Y, a6);
            break;
        case 105:
            Model(ram, cpu, e, 14, 4096);
            Life(ram, e, 70);
            // The draw is stored without a shift. Its range of 32768 is eight whole turns of 4096,
            // so no angle is favoured.
            W16(ram, e + EFFECT_ROLL, U32(Rand(ram, cpu)));
            Jitter(ram, cpu, e, 32);
            W8(ram, e + EFFECT_WORK_64, a6);   // the parent drain
            W8(ram, e + EFFECT_WORK_65, a7);   // the enemy
            W16(ram, e + EFFECT_WORK_66, a8);  // the vertex
            break;
        case 106:
            Model(ram, cpu, e, 8, 8192);
            Life(ram, e, 100);
            // Negative y is up, so this adds an upward push to the caller's velocity instead of
            // replacing it.
            AddS16(ram, e + EFFECT_VY, -100);
            Sound(ram, cpu, e, 36);
            break;
        case 107:
            Plain(ram, e, 35);
            Life(ram, e, endless);
            RotationFrom(ram, e, a6);
            break;
        case 109:
            Model(ram, cpu, e, 14, 1024);
            Life(ram, e, 20);
            W8(ram, e + EFFECT_WORK_64, a6);
            Jitter(ram, cpu, e, 64);
            break;
        case 111:
            NotDrawn(ram, e);
            Life(ram, e, 50);
            W16(ram, e + EFFECT_WORK_64, a6);
            Sound(ram, cpu, e, 33);
            break;
        case 113:
        case 115:
            Plain(ram, e, 13);
            Life(ram, e, 45);
            RotationFrom(ram, e, a6);
            Scale(ram, e, 5000);
            Sound(ram, cpu, e, 41);
            break;
        case 114:
            Bare(ram, e, 38);
            // The fall takes about 27 frames, which leaves some 18 of the life after the landing.
            Life(ram, e, 45);
            FallingSetUp(ram, cpu, e);
            break;
        case 116:
            NotDrawn(ram, e);
            Life(ram, e, 20);
            break;
        case 117:
            Plain(ram, e, 49);
            Life(ram, e, 50);
            RotationFrom(ram, e, a6);
            W8(ram, e + EFFECT_WORK_64, 0);
            Sound(ram, cpu, e, 32);
            break;
        case 118:
        case 119:
            Bare(ram, e, 19);
            Life(ram, e, 35);
            RotationFrom(ram, e, a6);
            Sound(ram, cpu, e, 32);
            break;
        case 120:
            Model(ram, cpu, e, 50, 0);
            Life(ram, e, 100);
            // 4096 of the 32768 possible draws pass, so about one spawn in eight makes the sound.
            // The draw is made for each spawn of this type, heard or not.
            if (Rand(ram, cpu) < 4096) Sound(ram, cpu, e, 33);
            break;
        default:
            // The console's jump table covers 0-122; SpawnParticleEntity
            // gives the slot of every other type, and of those without a
            // set-up, back without coming here.
            break;
    }
}

// Effect_SetUpType has no entry here: it takes a host structure by reference, which emulated
// registers cannot carry, and SpawnParticleEntity calls it directly.
DM_ROUTINES(DM_ROUTINE(0x8004248C, PlayEffectSound), DM_ROUTINE(0x80042C88, SetEffectModel),
            DM_ROUTINE(0x80042CC8, SetEffectViewModel));
