/*
 * Plays sound effects through ten shared slots and turns a world position into left and right
 * volumes. The near and explicit-range entries both go through PlaySoundEffect3D, which drops what
 * is too far or too faint and hands the rest to PlaySoundEffect. That one takes a slot, keys the
 * voice on and records voice and effect id in the slot. Slots live in console RAM and are freed
 * lazily: ended voices are noticed when the next allocation refreshes them. Positional calls
 * measure against the listener fields, so UpdateSoundListener has to run before them.
 */
#include "game/core/sound_effects.h"

#include <algorithm>

#include "console/geometry/fixed_math.h"
#include "console/sound/voice_flush.h"
#include "console/sound/voice_manager.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/routine_list.h"
#include "game/core/game_math.h"
#include "game/core/map_grid.h"
#include "game/core/sound_system.h"
#include "game/player/player_record.h"

namespace {

// The console address of PlaySoundEffect3D's divide trap.
constexpr uint32_t PLAY_3D_BREAK = 0x80014170;

inline int16_t RS16(const uint8_t* ram, uint32_t a) { return S16(Ram_Read16(ram, a)); }

// The vab id of the bank an effect plays from, or -1 when the effect has
// no bank or its bank is absent or still loading. A bank index past the
// table (database data) counts as none.
int32_t EffectVab(const uint8_t* ram, uint32_t id) {
    const int32_t bank = RS16(ram, SoundEffectDefAddr(id) + SED_BANK);
    if (bank < 0 || bank >= int32_t(SOUND_BANK_ENTRIES)) return -1;
    const int32_t vab = RS16(ram, SoundBankEntryAddr(uint32_t(bank)) + SBE_VAB);
    return (vab == SOUND_BANK_NONE || vab == SOUND_BANK_LOADING) ? -1 : vab;
}

// The floor layer offset (0 lower, 5 upper) the map reports at a position.
uint16_t FloorLayerAt(uint8_t* ram, CpuState& cpu, uint32_t x, uint32_t y, uint32_t z) {
    // The height returned is ignored; the call is made for the layer offset it leaves in RAM, so
    // the read must follow at once.
    Core_Call(ram, cpu, MapFloorHeight, {x, y, z});
    return Ram_Read16(ram, COLLISION_LAYER_OFFSET);
}

}  // namespace

void PlaySoundEffect(uint8_t* ram, CpuState& cpu) {
    const uint32_t id = cpu[A0] & 0xFFFF;
    const uint32_t left = cpu[A1], right = cpu[A2];
    const int32_t offset = S32(cpu[A3]);
    // The low byte decides, as in the table lookup, so 0x1FF is as silent as 255.
    if ((id & 0xFF) == SOUND_EFFECT_NONE || Ram_Read8(ram, PLAYER_RECORD + PLAYER_OPTION_SOUND) == 0) return;
    const int32_t vab = EffectVab(ram, id);
    // Tested before a slot is taken, because allocation can stop a playing effect and one that
    // cannot sound must not cost another its voice.
    if (vab == -1) return;
    const uint32_t def = SoundEffectDefAddr(id);
    const uint32_t slot = Core_Call(ram, cpu, AllocSoundEffectVoice, {id});
    // The sum is held to 0-127: a base note of 120 with offset 12 plays 127.
    const int32_t note = std::clamp<int32_t>(AddWrap(RS16(ram, def + SED_NOTE), offset), 0, 127);
    const int32_t voice = S32(Core_Call(ram, cpu, Voice_KeyOnTone,
                                        {uint32_t(vab), uint32_t(int32_t(RS16(ram, def + SED_PROGRAM))),
                                         uint32_t(int32_t(RS16(ram, def + SED_TONE))), uint32_t(note), 0, left, right}));
    // The voice number lets a refresh see when the sound has ended; the effect id lets allocation
    // find a repeat and weigh priorities. A voice of -1 leaves the slot free.
    Ram_Write16(ram, slot + SEV_VOICE, uint16_t(voice));
    Ram_Write16(ram, slot + SEV_EFFECT, uint16_t(id));
}

void PlaySoundEffectVolume(uint8_t* ram, CpuState& cpu) {
    Core_Call(ram, cpu, PlaySoundEffect, {cpu[A0], cpu[A1], cpu[A1], 0});
}

// Returns a slot address in v0 and always finds one: a free slot first, otherwise an occupied one
// that is stopped and marked free. The caller fills the slot in.
void AllocSoundEffectVoice(uint8_t* ram, CpuState& cpu) {
    const int16_t id = S16(cpu[A0]);
    // Without this, slots whose sounds have ended would still count as taken and a live effect
    // could be cut off needlessly.
    Core_Call(ram, cpu, RefreshSoundEffectVoices, {});
    for (uint32_t s = 0; s < SOUND_EFFECT_SLOTS; ++s) {
        if (RS16(ram, SoundEffectSlotAddr(s) + SEV_VOICE) == -1) {
            cpu[V0] = SoundEffectSlotAddr(s);
            return;
        }
    }
    // The same effect again takes its own slot; else the lowest priority
    // gives way, the first on a tie.
    uint32_t chosen = SOUND_EFFECT_SLOTS;
    for (uint32_t s = 0; s < SOUND_EFFECT_SLOTS && chosen == SOUND_EFFECT_SLOTS; ++s)
        if (RS16(ram, SoundEffectSlotAddr(s) + SEV_EFFECT) == id) chosen = s;
    if (chosen == SOUND_EFFECT_SLOTS) {
        // One above the largest 16-bit priority, so the first slot always qualifies and chosen is
        // valid afterwards. Priorities 5, 3, 3 pick the second slot.
        uint32_t lowest = 0x10000;
        for (uint32_t s = 0; s < SOUND_EFFECT_SLOTS; ++s) {
            const uint32_t effect = Ram_Read16(ram, SoundEffectSlotAddr(s) + SEV_EFFECT);
            const uint32_t priority = Ram_Read16(ram, SoundEffectDefAddr(effect) + SED_PRIORITY);
            if (priority < lowest) {
                lowest = priority;
                chosen = s;
            }
        }
    }
    const uint32_t slot = SoundEffectSlotAddr(chosen);
    Core_Call(ram, cpu, StopSoundEffectVoice, {slot});
    // Set here because the stop routine leaves the slot's fields alone, and returns early when the
    // bank is gone.
    Ram_Write16(ram, slot + SEV_VOICE, uint16_t(int16_t(-1)));
    cpu[V0] = slot;
}

void StopSoundEffectVoice(uint8_t* ram, CpuState& cpu) {
    const uint32_t slot = cpu[A0];
    const uint32_t id = Ram_Read16(ram, slot + SEV_EFFECT) & 0xFF;
    const int32_t vab = EffectVab(ram, id);
    if (vab == -1) return;
    const uint32_t def = SoundEffectDefAddr(id);
    // Only a voice that still holds exactly this tone and note is keyed off.
    Core_Call(ram, cpu, Voice_KeyOffTone,
              {uint32_t(int32_t(RS16(ram, slot + SEV_VOICE))), uint32_t(vab), uint32_t(int32_t(RS16(ram, def + SED_PROGRAM))),
               uint32_t(int32_t(RS16(ram, def + SED_TONE))), uint32_t(int32_t(RS16(ram, def + SED_NOTE)))});
}

void RefreshSoundEffectVoices(uint8_t* ram, CpuState& cpu) {
    // The platform voices' playing states (the query holds SpuMutex), one
    // byte each on the stack as the console kept them.
    Core_StackFrame frame(cpu, VOICE_MAX);
    const uint32_t mask = g_VoicePlatform.playingMask();
    for (int v = 0; v < VOICE_MAX; ++v) Ram_Write8(ram, frame.Base() + uint32_t(v), uint8_t((mask >> v) & 1));
    for (uint32_t s = 0; s < SOUND_EFFECT_SLOTS; ++s) {
        const uint32_t slot = SoundEffectSlotAddr(s);
        const int32_t voice = RS16(ram, slot + SEV_VOICE);
        if (voice == -1) continue;
        // A voice number outside the 24 has nothing playing.
        const bool playing = voice >= 0 && voice < VOICE_MAX && Ram_Read8(ram, frame.Base() + uint32_t(voice)) != 0;
        // Only the voice is cleared; the old effect id stays but is not consulted while the slot
        // is free.
        if (!playing) Ram_Write16(ram, slot + SEV_VOICE, uint16_t(int16_t(-1)));
    }
}

void PlaySoundEffect3D(uint8_t* ram, CpuState& cpu) {
    const uint32_t idFlags = cpu[A0];
    const uint32_t position = cpu[A1];
    const int32_t base = S32(cpu[A2]);
    const int32_t radius = S32(cpu[A3]);
    const int32_t range = S32(Core_StackArg(ram, cpu, 0));
    const uint32_t offset = Core_StackArg(ram, cpu, 1);
    cpu[V0] = 0;

    const int32_t x = S32(Ram_Read32(ram, position)), y = S32(Ram_Read32(ram, position + 4)),
                  z = S32(Ram_Read32(ram, position + 8));
    const int32_t rx = SubWrap(x, S32(Ram_Read32(ram, LISTENER_X)));
    const int32_t ry = SubWrap(y, S32(Ram_Read32(ram, LISTENER_Y)));
    const int32_t rz = SubWrap(z, S32(Ram_Read32(ram, LISTENER_Z)));
    // The console summed the squares in 32 bits, so positions far apart
    // wrapped round and could sound close. A sum past 32 bits lies beyond
    // 370000 units, farther than any audible radius.
    const int64_t dx = Sra(rx, 3), dy = Sra(ry, 3), dz = Sra(rz, 3);
    if (dx * dx + dy * dy + dz * dz > INT32_MAX) return;
    const int32_t d = Math_Distance3D(rx, ry, rz);
    if (d >= radius) return;

    // A range of 0 gives the divide trap's line and no loudness.
    const int32_t f = Core_DivS32(MulWrap(SubWrap(range, d), 128), range, PLAY_3D_BREAK);
    // f falls from 128 at the listener to 0 at range. With range 24576 and d 12288 f is 64, so a
    // base of 100 gives loudness 50, or 25 across layers.
    const int32_t v = MulWrap(f, base);
    const uint16_t layer = FloorLayerAt(ram, cpu, uint32_t(x), uint32_t(y), uint32_t(z));
    int32_t loud = layer != Ram_Read16(ram, LISTENER_LAYER) ? Sra(v, 8) : Sra(v, 7);
    // Faint sounds end here, before they can take a slot from a louder one.
    if (loud < 20) return;
    loud = std::min(loud, 127);

    const int32_t a = Math_Atan2Angle(ram, cpu, rx, rz);
    const int32_t heading = RS16(ram, LISTENER_HEADING);
    // Turned a quarter circle so that a source straight ahead gives 0x400. Folding the upper half
    // back makes a source behind pan like one in front, and halving leaves p in 0 to 0x400: 0 is
    // fully right, 0x200 the middle, 0x400 fully left.
    int32_t r = SubWrap(a, SubWrap(heading, 0x400)) & 0xFFF;
    if (r > 0x7FF) r = 0x1000 - r;
    int32_t p = r >> 1;
    // Near sounds lean to the middle.
    if (f >= 64 && (idFlags & SOUND_EFFECT_FULL_PAN) == 0) p = Sra(MulWrap(256 - 2 * f, p - 0x200), 7) + 0x200;
    // The lean above scales the distance from the middle by (256 - 2f) / 128: unchanged at f 64,
    // half at 96, none at 128, so there is no jump at the threshold.
    const int32_t left = std::min(MulWrap(loud, Geo_SinFixed(ram, p)) / 3400, 127);
    const int32_t right = std::min(MulWrap(loud, Geo_CosFixed(ram, p)) / 3400, 127);
    // The mask strips the pan flag, which has done its work by now.
    Core_Call(ram, cpu, PlaySoundEffect, {idFlags & 0xFFF, uint32_t(left), uint32_t(right), offset});
    // Tells that the sound was near and loud enough, not that a voice started: PlaySoundEffect may
    // still decline when the sound option is off or the bank is not loaded.
    cpu[V0] = 1;
}

// The volume is taken as a signed 16-bit value, so upper bits in a2 are dropped: 0x1007F counts as
// 127.
void PlaySoundEffectAt(uint8_t* ram, CpuState& cpu) {
    const uint32_t range = Core_StackArg(ram, cpu, 0), offset = Core_StackArg(ram, cpu, 1);
    cpu[V0] = Core_Call(ram, cpu, PlaySoundEffect3D,
                        {cpu[A0], cpu[A1], uint32_t(int32_t(S16(cpu[A2]))), cpu[A3], range, offset});
}

// The radius is smaller than the range, so sounds stop short of fading out: just inside 18432
// units f is still 32, a quarter of full.
void PlaySoundEffectNear(uint8_t* ram, CpuState& cpu) {
    cpu[V0] = Core_Call(ram, cpu, PlaySoundEffect3D,
                        {cpu[A0], cpu[A1], uint32_t(int32_t(S16(cpu[A2]))), uint32_t(SOUND_NEAR_RADIUS),
                         uint32_t(SOUND_NEAR_RANGE), cpu[A3]});
}

// Either address may be 0, which keeps that part of the listener as it was.
void UpdateSoundListener(uint8_t* ram, CpuState& cpu) {
    const uint32_t position = cpu[A0], angles = cpu[A1];
    if (position != 0) {
        for (uint32_t i = 0; i < 4; ++i) Ram_Write32(ram, LISTENER_POSITION + 4 * i, Ram_Read32(ram, position + 4 * i));
        // Looked up from the coordinates just copied, so layer and position agree when later
        // effects are compared with them.
        const uint16_t layer = FloorLayerAt(ram, cpu, Ram_Read32(ram, LISTENER_X), Ram_Read32(ram, LISTENER_Y),
                                            Ram_Read32(ram, LISTENER_Z));
        Ram_Write16(ram, LISTENER_LAYER, layer);
    }
    if (angles != 0)
        for (uint32_t i = 0; i < 4; ++i) Ram_Write16(ram, LISTENER_ANGLES + 2 * i, Ram_Read16(ram, angles + 2 * i));
}

DM_ROUTINES(
    DM_ROUTINE(0x80014170, PlaySoundEffect3D),
    DM_ROUTINE(0x800143E0, PlaySoundEffectNear),
    DM_ROUTINE(0x80014414, PlaySoundEffectAt),
    DM_ROUTINE(0x80014448, StopSoundEffectVoice),
    DM_ROUTINE(0x800144C0, UpdateSoundListener),
    DM_ROUTINE(0x80014570, PlaySoundEffectVolume),
    DM_ROUTINE(0x80014594, RefreshSoundEffectVoices),
    DM_ROUTINE(0x800145F8, AllocSoundEffectVoice),
    DM_ROUTINE(0x80014710, PlaySoundEffect));
