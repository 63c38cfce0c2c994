/*
 * Plays notes on the console's voices by writing RAM that a later flush sends on. A key-on selects
 * a program, gathers the note in the shared KeyOnParams block, lets Voice_Allocate pick a voice,
 * fills that voice's record and register image, and sets its key-on bit. KeyOnParams works as a
 * set of hidden arguments, so its voice, tone and volume members must be right before the helpers
 * that read them run. Key-off, pitch bend, volume changes and ramps alter the same records and
 * image. Immediate tones go straight to the platform instead.
 */
#include "console/sound/voice_manager.h"

#include "console/sound/spu_library.h"
#include "console/sound/vab.h"
#include "console/sound/voice_flush.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/core_log.h"
#include "core/function_map.h"
#include "core/routine_list.h"
#include "core/unaligned.h"

namespace {

// ---- small accessors -----------------------------------------------------
inline uint32_t Rec(int v, uint32_t off) { return VoiceRecordAddr(v) + off; }
inline uint32_t Kp(uint32_t off) { return KEY_ON_PARAMS_ADDR + off; }
inline int16_t RS16(const uint8_t* ram, uint32_t a) { return int16_t(Ram_Read16(ram, a)); }
inline int VoiceCount(const uint8_t* ram) {
    int n = Ram_Read8(ram, VOICE_COUNT_ADDR);
    return n > VOICE_MAX ? VOICE_MAX : n;
}
inline uint32_t CurrentTones(const uint8_t* ram) { return Ram_Read32(ram, VAB_CUR_TONES_ADDR); }
inline uint32_t CurrentPrograms(const uint8_t* ram) { return Ram_Read32(ram, VAB_CUR_PROGRAMS_ADDR); }
inline uint32_t CurrentHeader(const uint8_t* ram) { return Ram_Read32(ram, VAB_CUR_HEADER_ADDR); }
// Tone record t of the current program (the program's 16 records start at
// its tone block x 512).
inline uint32_t ToneRecord(const uint8_t* ram, uint32_t block, uint32_t t) {
    return CurrentTones(ram) + block * 512u + t * 32u;
}

void SetMaskBit(uint8_t* ram, uint32_t maskAddr, int v, bool on) {
    uint32_t a = maskAddr + (v >= 16 ? 8u : 0u);
    uint32_t bit = 1u << (v & 15);
    uint32_t w = Ram_Read32(ram, a);
    Ram_Write32(ram, a, on ? (w | bit) : (w & ~bit));
}

// Flags are added to those already waiting, so several changes between two flushes are all sent.
inline void Dirty(uint8_t* ram, int v, uint8_t bits) {
    uint32_t a = VOICE_DIRTY_FLAGS_ADDR + uint32_t(v);
    Ram_Write8(ram, a, uint8_t(Ram_Read8(ram, a) | bits));
}

// Pan63: the side away from the pan loses volume in steps of 1/63.
void Pan63(int32_t& left, int32_t& right, int32_t p) {
    // Pan 63 and 64 both leave the two sides alone. With both at 630, pan 21 gives right 210, and
    // pan 127 gives left 0.
    if (p < 64)
        right = MulWrap(right, p) / 63;
    else
        left = MulWrap(left, 127 - p) / 63;
}
// Pan64: the same with a shift by 6 (products rounded toward zero).
void Pan64(int32_t& left, int32_t& right, int32_t p) {
    // Within 0 to 127 no pan leaves both sides whole here: at 64 the left side still drops to
    // 63/64, so 640 becomes 630.
    if (p < 64)
        right = MulWrap(right, p) / 64;
    else
        left = MulWrap(left, 127 - p) / 64;
}

// The SeqPlayer that an access id (seq | sep << 8) names.
uint32_t PlayerOf(const uint8_t* ram, uint32_t id) {
    // Id 0x0203 gives seq 3 and sep 2: the third player record behind table entry 3. The mask of
    // 31 keeps the index inside 32 entries.
    uint32_t seq = id & 0xFF;
    uint32_t sep = (id >> 8) & 0xFF;
    return Ram_Read32(ram, SEQ_TABLE_ADDR + 4u * (seq & 31u)) + sep * SEQ_PLAYER_SIZE;
}

// Volume of the current voice from KeyOnParams, before squaring.
void KeyOnVolume(const uint8_t* ram, int32_t& left, int32_t& right, bool pan64) {
    // 16129 is 127 squared, so volumes of 127 throughout keep the full scale of 0x3FFF, while a
    // tone volume of 64 gives 8256. Dividing between the products keeps them within 32 bits for
    // such values.
    int32_t master = Ram_Read8(ram, CurrentHeader(ram) + 24);
    int32_t c = MulWrap(MulWrap(master, 0x3FFF), Ram_Read8(ram, Kp(KP_VOLUME))) / 16129;
    int32_t d = MulWrap(MulWrap(c, Ram_Read8(ram, Kp(KP_TONE_VOLUME))), Ram_Read8(ram, Kp(KP_PROG_VOLUME))) / 16129;
    uint32_t owner = Ram_Read16(ram, Kp(KP_OWNER));
    // A sound effect belongs to no sequence, so its owner number can't be looked up with PlayerOf.
    // A sequence's notes also take the left and right volumes that Voice_UpdateSeqVolume stores at
    // +116 and +118.
    if (owner == uint32_t(VOICE_OWNER_SFX)) {
        left = right = d;
    } else {
        uint32_t player = PlayerOf(ram, owner);
        left = MulWrap(d, RS16(ram, player + 116)) / 127;
        right = MulWrap(d, RS16(ram, player + 118)) / 127;
    }
    auto pan = pan64 ? Pan64 : Pan63;
    pan(left, right, Ram_Read8(ram, Kp(KP_TONE_PAN)));
    pan(left, right, Ram_Read8(ram, Kp(KP_PROG_PAN)));
    pan(left, right, Ram_Read8(ram, Kp(KP_PAN)));
    // Mono keeps the louder side on both, so a hard-panned sound doesn't lose volume.
    if (RS16(ram, SOUND_MONO_FLAG_ADDR) == 1) {
        int32_t m = left > right ? left : right;
        left = right = m;
    }
}

// Pitch word of note b (relative to the centre, plus 60) and a fine index.
uint32_t PitchFromTable(const uint8_t* ram, int32_t b, int32_t fineIndex) {
    // The table holds one octave, 16 fine steps for each of 12 semitones, and is used unshifted
    // for b from 60 to 71. A b of 72 doubles the word of semitone 0 and 48 halves it.
    int32_t semitone = b % 12;
    uint32_t w = Ram_Read16(ram, NOTE_PITCH_TABLE_ADDR + uint32_t(2 * (semitone * 16 + fineIndex)));
    int32_t o = b / 12 - 5;
    if (o > 0) return (w << (o & 31)) & 0xFFFF;
    if (o < 0) return w >> ((-o) & 31);
    return w;
}

// Copies the members of tone record t into KeyOnParams.
void ToneIntoKeyOnParams(uint8_t* ram, uint32_t tone) {
    // Voice_SetupFromTone, Voice_NoteToPitch and KeyOnVolume read this copy and not the record, so
    // it has to be renewed for each tone of a note.
    Ram_Write8(ram, Kp(KP_PRIORITY), Ram_Read8(ram, tone + 0));
    Ram_Write16(ram, Kp(KP_VAG), Ram_Read16(ram, tone + 22));
    Ram_Write8(ram, Kp(KP_TONE_VOLUME), Ram_Read8(ram, tone + 2));
    Ram_Write8(ram, Kp(KP_TONE_PAN), Ram_Read8(ram, tone + 3));
    Ram_Write8(ram, Kp(KP_CENTER), Ram_Read8(ram, tone + 4));
    Ram_Write8(ram, Kp(KP_CENTER_FINE), Ram_Read8(ram, tone + 5));
    Ram_Write8(ram, Kp(KP_MIN_NOTE), Ram_Read8(ram, tone + 6));
    Ram_Write8(ram, Kp(KP_MAX_NOTE), Ram_Read8(ram, tone + 7));
    Ram_Write8(ram, Kp(KP_MODE), Ram_Read8(ram, tone + 1));
}

// VAG 255 is the immediate key-on only when the bank has no real VAG of that
// number; a bank with 255 VAGs plays it like any other sample.
bool IsImmediateTone(const uint8_t* ram, uint32_t vag) {
    if (vag != 255) return false;
    return Ram_Read8(ram, CurrentHeader(ram) + 22) < 255;
}

// The same test for a sounding voice, on the bank it plays from.
bool IsImmediateVoice(const uint8_t* ram, int v) {
    if (Ram_Read16(ram, Rec(v, VR_VAG)) != 255) return false;
    uint32_t vab = Ram_Read16(ram, Rec(v, VR_VAB));
    if (vab >= 16) return true;
    uint32_t header = Ram_Read32(ram, VAB_HEADER_ADDR + 4 * vab);
    return header == 0 || Ram_Read8(ram, header + 22) < 255;
}

// A program's tones are the 16 records of its tone block; a count from the
// bank above that would read the next program's tones or past the table.
constexpr uint32_t TONES_PER_PROGRAM = 16;

// Uses the current program table, so Vab_SelectProgram has to come first.
void ProgramIntoKeyOnParams(uint8_t* ram) {
    uint32_t prog = CurrentPrograms(ram) + 16u * Ram_Read8(ram, Kp(KP_PROGRAM));
    Ram_Write8(ram, Kp(KP_PROG_VOLUME), Ram_Read8(ram, prog + 1));
    Ram_Write8(ram, Kp(KP_PROG_PAN), Ram_Read8(ram, prog + 4));
    Ram_Write8(ram, Kp(KP_TONE_COUNT), Ram_Read8(ram, prog + 0));
}

// Voice_KeyOff takes its voice from KeyOnParams and not from a register, so this overwrites
// KP_VOICE.
void KeyOffVoice(uint8_t* ram, CpuState& cpu, int v) {
    Ram_Write16(ram, Kp(KP_VOICE), uint16_t(v));
    Voice_KeyOff(ram, cpu);
}

void ResetVoiceRegisters(uint8_t* ram, int v) {
    uint32_t regs = Ram_Read32(ram, SPU_REGISTER_BLOCK_PTR_ADDR) + 16u * uint32_t(v);
    Ram_Write16(ram, regs + 0, 0);
    Ram_Write16(ram, regs + 2, 0);
    Ram_Write16(ram, regs + 4, 0x1000);
    Ram_Write16(ram, regs + 6, 0x200);
    Ram_Write16(ram, regs + 8, 0x80FF);
    Ram_Write16(ram, regs + 10, 0x4000);
}

}  // namespace

// ---------------------------------------------------------------------------

void Voice_Allocate(uint8_t* ram, CpuState& cpu) {
    // Returns the voice number, or the voice count when none may be taken, so callers have to test
    // for that as well as for a negative number. KP_PRIORITY must already hold the new tone's
    // priority.
    int count = VoiceCount(ram);
    int32_t p = Ram_Read8(ram, Kp(KP_PRIORITY));
    int result = -1;
    for (int v = 0; v < count; ++v) {
        // A keyed-off voice isn't free yet while its release sounds; the flush has to read an
        // envelope of 0 into VR_USED first.
        if (Ram_Read8(ram, Rec(v, VR_STATE)) == 0 && Ram_Read16(ram, Rec(v, VR_USED)) == 0) {
            result = v;
            break;
        }
    }
    if (result < 0) {
        // The search for a voice to take over starts at the new tone's own priority, so a voice
        // above it is never taken. Lower priority wins, then the lower envelope level, then the
        // greater age. For a request of 64 and voices at 80, 64 with level 0x3000 and 64 with
        // level 0x1000, the last is taken.
        int32_t bestPriority = p;
        uint32_t bestMarker = 0xFFFF;
        int32_t bestAge = 0;
        int candidates = 0;
        int best = -1;
        for (int v = 0; v < count; ++v) {
            int32_t prio = RS16(ram, Rec(v, VR_PRIORITY));
            uint32_t marker = Ram_Read16(ram, Rec(v, VR_USED));
            int32_t age = RS16(ram, Rec(v, VR_AGE));
            if (prio < bestPriority) {
                bestPriority = prio;
                bestMarker = marker;
                bestAge = age;
                candidates = 1;
                best = v;
            } else if (prio == bestPriority) {
                candidates += 1;
                if (marker < bestMarker) {
                    bestMarker = marker;
                    bestAge = age;
                    best = v;
                } else if (marker == bestMarker && bestAge < age) {
                    bestAge = age;
                    best = v;
                }
            }
        }
        result = (candidates > 0 && best >= 0) ? best : count;
    }
    if (result < count) {
        for (int v = 0; v < count; ++v)
            Ram_Write16(ram, Rec(v, VR_AGE), uint16_t(RS16(ram, Rec(v, VR_AGE)) + 1));
        // All ages went up by one above and the chosen voice starts again at 0, so age measures
        // how many allocations ago a voice was picked.
        Ram_Write16(ram, Rec(result, VR_AGE), 0);
        Ram_Write16(ram, Rec(result, VR_PRIORITY), uint16_t(p));
        if (Ram_Read8(ram, Rec(result, VR_STATE)) == 2) {
            Core_Log("DM_SpuSetNoiseVoice\n");
            Core_Call(ram, cpu, _SpuSetAnyVoice, {0, 0xFFFFFF, 202, 203});
        }
    }
    cpu[V0] = uint32_t(result);
}

// Fills the sample start and envelope of the voice in KP_VOICE; volume and pitch are left to
// Voice_ComputeKeyOnVolume. The members for tone block, tone and VAG must be set, and an
// out-of-range voice changes nothing.
void Voice_SetupFromTone(uint8_t* ram, CpuState&) {
    int v = RS16(ram, Kp(KP_VOICE));
    if (v < 0 || v >= VOICE_MAX) return;
    uint32_t block = Ram_Read8(ram, Kp(KP_TONE_BLOCK));
    uint32_t tone = Ram_Read8(ram, Kp(KP_TONE));
    Ram_Write16(ram, Kp(KP_VOICE_X8), uint16_t(v * 8));
    Ram_Write16(ram, Kp(KP_TONE_NUMBER), uint16_t(block * 16 + tone));
    // Marks the voice as fully sounding until a flush replaces this with the real envelope level,
    // so the next tone doesn't see it as free or quiet.
    Ram_Write16(ram, Rec(v, VR_USED), 0x7FFF);
    for (uint32_t c = 0; c < 16; ++c) {
        uint32_t a = CHANNEL_VOICE_MASKS_ADDR + 4 * c;
        Ram_Write32(ram, a, Ram_Read32(ram, a) & ~(1u << v));
    }
    // VAG numbers start at 1 and two addresses share a program record: VAG 1 is at +12 of record
    // 0, VAG 2 at +14 of record 0 and VAG 3 at +12 of record 1, as OpenCore laid them out. The
    // address stays in units of 8 bytes.
    uint32_t g = Ram_Read16(ram, Kp(KP_VAG));
    uint32_t record = g > 0 ? (g - 1) / 2 : 0;
    uint32_t slot = CurrentPrograms(ram) + 16u * record + ((g & 1) ? 12u : 14u);
    uint32_t img = VoiceImageAddr(v);
    Ram_Write16(ram, img + VI_START, Ram_Read16(ram, slot));
    uint32_t t = ToneRecord(ram, block, tone);
    Ram_Write16(ram, img + VI_ADSR1, Ram_Read16(ram, t + 16));
    // The offset is 0 or 2 and is added at the low five bits, the release rate.
    Ram_Write16(ram, img + VI_ADSR2, uint16_t(Ram_Read16(ram, t + 18) + Ram_Read16(ram, ADSR2_OFFSET_ADDR)));
    Dirty(ram, v, DIRTY_START | DIRTY_ADSR1 | DIRTY_ADSR2);
}

void Voice_NoteToPitch(uint8_t* ram, CpuState& cpu) {
    // The centre note maps to 60, the start of the table's unshifted octave; a note 12 above it
    // gives 72 and twice the pitch.
    int32_t b = int32_t(Ram_Read8(ram, Kp(KP_NOTE))) - int32_t(Ram_Read8(ram, Kp(KP_CENTER))) + 60;
    uint32_t fine = Ram_Read8(ram, Kp(KP_CENTER_FINE));
    int32_t fineIndex = fine >= 128 ? 15 : int32_t(fine >> 3);
    cpu[V0] = PitchFromTable(ram, b, fineIndex);
}

void Voice_ToneNoteToPitch(uint8_t* ram, CpuState& cpu) {
    int32_t note = int32_t(cpu[A0] & 0xFF);
    int32_t fine = int32_t(cpu[A1] & 0xFF);
    uint32_t t = ToneRecord(ram, Ram_Read8(ram, Kp(KP_TONE_BLOCK)), Ram_Read8(ram, Kp(KP_TONE)));
    // Adds the caller's fine part to the tone's own, and a sum of 128 or more carries into the
    // next semitone: 136 gives 17, which becomes note + 1 with index 1.
    int32_t s = int32_t(Ram_Read8(ram, t + 5)) + fine;
    int32_t fineIndex = s >> 3;
    if (s >= 128) {
        fineIndex -= 16;
        note += 1;
    }
    int32_t b = note - int32_t(Ram_Read8(ram, t + 4)) + 60;
    cpu[V0] = PitchFromTable(ram, b, fineIndex);
}

// Takes the pitch in A1 and doesn't read A0. It completes the key-on: the image, the dirty flags
// and the key-on bit are all set, and the sound starts at the next flush.
void Voice_ComputeKeyOnVolume(uint8_t* ram, CpuState& cpu) {
    int v = RS16(ram, Kp(KP_VOICE));
    uint16_t pitch = uint16_t(cpu[A1]);
    if (v < 0 || v >= VOICE_MAX) return;
    int32_t left, right;
    KeyOnVolume(ram, left, right, false);
    uint32_t img = VoiceImageAddr(v);
    // Squaring bends the linear volume into a curve with the same end points: 16383 stays 16383,
    // but 8191 drops to 4095.
    Ram_Write16(ram, img + VI_LEFT, uint16_t(MulWrap(left, left) / 0x3FFF));
    Ram_Write16(ram, img + VI_RIGHT, uint16_t(MulWrap(right, right) / 0x3FFF));
    Ram_Write16(ram, img + VI_PITCH, pitch);
    Dirty(ram, v, DIRTY_VOL_L | DIRTY_VOL_R | DIRTY_PITCH);
    Ram_Write16(ram, Rec(v, VR_PITCH), pitch);
    Ram_Write8(ram, Rec(v, VR_STATE), 1);
    // Bit 2 of the tone's mode byte decides the voice's bit in the reverb mask. It is written both
    // ways, so a reused voice doesn't keep the setting of its last tone.
    SetMaskBit(ram, REVERB_VOICE_MASK_ADDR, v, (Ram_Read8(ram, Kp(KP_MODE)) & 4) != 0);
    SetMaskBit(ram, KEY_ON_MASK_ADDR, v, true);
    // Drops a key-off still waiting for this voice, which the flush would otherwise send right
    // after the key-on.
    SetMaskBit(ram, KEY_OFF_MASK_ADDR, v, false);
}

// The voice record keeps owner, bank, program and note, so a second matching note-off finds the
// voice again. VR_USED stays too, as the release may still sound.
void Voice_KeyOff(uint8_t* ram, CpuState&) {
    int v = RS16(ram, Kp(KP_VOICE));
    if (v < 0 || v >= VOICE_MAX) return;
    Ram_Write8(ram, Rec(v, VR_STATE), 0);
    Ram_Write16(ram, Rec(v, VR_PITCH), 0);
    Ram_Write16(ram, Rec(v, VR_VAG), 0);
    SetMaskBit(ram, KEY_OFF_MASK_ADDR, v, true);
    SetMaskBit(ram, KEY_ON_MASK_ADDR, v, false);
}

// Several tones may cover one note, and each gets an entry; the two lists run in parallel and need
// room for 16 bytes each. Returns the number found.
void Voice_FindTonesForNote(uint8_t* ram, CpuState& cpu) {
    uint32_t toneList = cpu[A0];
    uint32_t vagList = cpu[A1];
    uint32_t count = Ram_Read8(ram, Kp(KP_TONE_COUNT));
    if (count > TONES_PER_PROGRAM) count = TONES_PER_PROGRAM;
    uint32_t block = Ram_Read8(ram, Kp(KP_TONE_BLOCK));
    uint32_t note = Ram_Read8(ram, Kp(KP_NOTE));
    uint32_t n = 0;
    for (uint32_t t = 0; t < count; ++t) {
        uint32_t rec = ToneRecord(ram, block, t);
        if (Ram_Read8(ram, rec + 6) <= note && note <= Ram_Read8(ram, rec + 7)) {
            Ram_Write8(ram, toneList + n, uint8_t(t));
            Ram_Write8(ram, vagList + n, uint8_t(Ram_Read16(ram, rec + 22)));
            ++n;
        }
    }
    cpu[V0] = n;
}

// Starts one given tone as a sound effect and returns its voice, or -1. Fine pitch, left volume
// and right volume come from the stack.
void Voice_KeyOnTone(uint8_t* ram, CpuState& cpu) {
    uint32_t bank = cpu[A0] & 0xFFFF, program = cpu[A1] & 0xFFFF, tone = cpu[A2] & 0xFFFF, note = cpu[A3] & 0xFF;
    uint32_t fine = Core_StackArg(ram, cpu, 0) & 0xFF;
    int32_t left = S16(Core_StackArg(ram, cpu, 1));
    int32_t right = S16(Core_StackArg(ram, cpu, 2));
    // A set flag belongs to another call, so this path leaves it alone. Once it is set below,
    // every return has to clear it, or later Voice_KeyOnTone and Voice_KeyOffTone calls would
    // fail.
    if (S32(Ram_Read32(ram, SOUND_BUSY_FLAG_ADDR)) == 1) {
        cpu[V0] = uint32_t(-1);
        return;
    }
    Ram_Write32(ram, SOUND_BUSY_FLAG_ADDR, 1);
    auto fail = [&] {
        Ram_Write32(ram, SOUND_BUSY_FLAG_ADDR, 0);
        cpu[V0] = uint32_t(-1);
    };
    if (S32(Core_Call(ram, cpu, Vab_SelectProgram, {bank, program})) != 0 || tone >= TONES_PER_PROGRAM) {
        fail();
        return;
    }
    Ram_Write16(ram, Kp(KP_OWNER), uint16_t(VOICE_OWNER_SFX));
    Ram_Write8(ram, Kp(KP_NOTE), uint8_t(note));
    Ram_Write8(ram, Kp(KP_FINE), uint8_t(fine));
    Ram_Write8(ram, Kp(KP_TONE), uint8_t(tone));
    int32_t volume, pan;
    // Turns a left and right volume into one volume and a pan: the louder side is the volume, and
    // the ratio moves the pan. Left 100 and right 50 give volume 100 and pan 32; left 50 and right
    // 100 give 100 and 95.
    if (left == right) {
        volume = left;
        pan = 64;
    } else if (left > right) {
        volume = left;
        pan = left != 0 ? MulWrap(right, 64) / left : 64;
    } else {
        volume = right;
        pan = right != 0 ? 127 - MulWrap(left, 64) / right : 64;
    }
    Ram_Write8(ram, Kp(KP_VOLUME), uint8_t(volume));
    Ram_Write8(ram, Kp(KP_PAN), uint8_t(pan));
    ProgramIntoKeyOnParams(ram);
    uint32_t block = Ram_Read8(ram, Kp(KP_TONE_BLOCK));
    ToneIntoKeyOnParams(ram, ToneRecord(ram, block, tone));
    uint32_t vag = Ram_Read16(ram, Kp(KP_VAG));
    // A tone with VAG 0 is refused before a voice is allocated, so no sounding voice is given up
    // for it.
    if (vag == 0) {
        fail();
        return;
    }
    int voice = int(Core_Call(ram, cpu, Voice_Allocate));
    if (voice >= VoiceCount(ram) || voice < 0) {
        fail();
        return;
    }
    // Voice_SetupFromTone reads the voice from here, so this must come before it. The record
    // filled below is what Voice_KeyOffTone compares later.
    Ram_Write16(ram, Kp(KP_VOICE), uint16_t(voice));
    Ram_Write16(ram, Rec(voice, VR_OWNER), uint16_t(VOICE_OWNER_SFX));
    Ram_Write16(ram, Rec(voice, VR_VAB), uint16_t(bank));
    Ram_Write16(ram, Rec(voice, VR_TONE_BLOCK), uint16_t(block));
    Ram_Write16(ram, Rec(voice, VR_PROGRAM), uint16_t(program));
    Ram_Write16(ram, Rec(voice, VR_VAG), uint16_t(vag));
    Ram_Write16(ram, Rec(voice, VR_NOTE), uint16_t(note));
    Ram_Write16(ram, Rec(voice, VR_TONE), uint16_t(tone));
    Ram_Write8(ram, Rec(voice, VR_STATE), 1);
    Ram_Write16(ram, Rec(voice, VR_AGE), 0);
    Voice_SetupFromTone(ram, cpu);
    // Voice_KeyOnNow finds the bank through VR_VAB, written above, and sounds at once; the other
    // path waits for the flush.
    if (IsImmediateTone(ram, vag)) {
        Core_Call(ram, cpu, Voice_KeyOnNow, {uint32_t(voice)});
    } else {
        uint32_t pitch = Core_Call(ram, cpu, Voice_ToneNoteToPitch, {note, fine});
        Core_Call(ram, cpu, Voice_ComputeKeyOnVolume, {1, pitch});
    }
    Ram_Write32(ram, SOUND_BUSY_FLAG_ADDR, 0);
    cpu[V0] = uint32_t(voice);
}

void Voice_KeyOffTone(uint8_t* ram, CpuState& cpu) {
    uint32_t voice = cpu[A0];
    int16_t bank = S16(cpu[A1]), program = S16(cpu[A2]), tone = S16(cpu[A3]);
    int16_t note = S16(Core_StackArg(ram, cpu, 0));
    if (S32(Ram_Read32(ram, SOUND_BUSY_FLAG_ADDR)) == 1) {
        cpu[V0] = uint32_t(-1);
        return;
    }
    Ram_Write32(ram, SOUND_BUSY_FLAG_ADDR, 1);
    int v = int(voice);
    // The voice number alone isn't enough, because the voice may have been given to another note
    // since. Bank, program, tone and note must all still match. The range test comes first, as it
    // guards the record reads.
    if (voice < uint32_t(VOICE_MAX) && RS16(ram, Rec(v, VR_VAB)) == bank && RS16(ram, Rec(v, VR_PROGRAM)) == program &&
        RS16(ram, Rec(v, VR_TONE)) == tone && RS16(ram, Rec(v, VR_NOTE)) == note) {
        if (IsImmediateVoice(ram, v))
            Core_Call(ram, cpu, Voice_KeyOffNow, {voice});
        else
            KeyOffVoice(ram, cpu, v);
        Ram_Write32(ram, SOUND_BUSY_FLAG_ADDR, 0);
        cpu[V0] = 0;
        return;
    }
    Ram_Write32(ram, SOUND_BUSY_FLAG_ADDR, 0);
    cpu[V0] = uint32_t(-1);
}

// Releases each matching voice, since one note may have started several tones, and returns how
// many matched.
void Voice_SeqNoteOff(uint8_t* ram, CpuState& cpu) {
    int16_t id = S16(cpu[A0]), bank = S16(cpu[A1]), program = S16(cpu[A2]), note = S16(cpu[A3]);
    int count = VoiceCount(ram);
    uint32_t n = 0;
    for (int v = 0; v < count; ++v) {
        if (RS16(ram, Rec(v, VR_NOTE)) == note && RS16(ram, Rec(v, VR_PROGRAM)) == program &&
            RS16(ram, Rec(v, VR_OWNER)) == id && RS16(ram, Rec(v, VR_VAB)) == bank) {
            if (IsImmediateVoice(ram, v))
                Core_Call(ram, cpu, Voice_KeyOffNow, {uint32_t(v)});
            else
                KeyOffVoice(ram, cpu, v);
            ++n;
        }
    }
    cpu[V0] = n;
}

void Voice_SeqNoteOn(uint8_t* ram, CpuState& cpu) {
    uint32_t id = cpu[A0] & 0xFFFF, bank = cpu[A1] & 0xFFFF, program = cpu[A2] & 0xFFFF, note = cpu[A3] & 0xFF;
    uint32_t velocity = Core_StackArg(ram, cpu, 0) & 0xFF;
    uint32_t pan = Core_StackArg(ram, cpu, 1) & 0xFF;
    if (S32(Core_Call(ram, cpu, Vab_SelectProgram, {bank, program})) != 0) {
        cpu[V0] = uint32_t(-1);
        return;
    }
    uint32_t player = PlayerOf(ram, id);
    uint32_t channel = Ram_Read8(ram, player + 18) & 15;
    int32_t chVolume = RS16(ram, player + 78 + 2 * channel);
    Ram_Write16(ram, Kp(KP_OWNER), uint16_t(id));
    Ram_Write8(ram, Kp(KP_NOTE), uint8_t(note));
    Ram_Write8(ram, Kp(KP_FINE), 0);
    Ram_Write8(ram, Kp(KP_VOLUME), uint8_t(MulWrap(chVolume, int32_t(velocity)) / 127));
    Ram_Write8(ram, Kp(KP_PAN), uint8_t(pan));
    ProgramIntoKeyOnParams(ram);
    uint32_t block = Ram_Read8(ram, Kp(KP_TONE_BLOCK));
    // A program after the last one with tones can get a block number equal to the program count,
    // and then has no tone records to read.
    if (block >= Ram_Read16(ram, CurrentHeader(ram) + 18)) {
        cpu[V0] = uint32_t(-1);
        return;
    }
    // A note-on with velocity 0 is a note-off, as in MIDI, and V0 is then the number of voices
    // released.
    if (velocity == 0) {
        Core_Call(ram, cpu, Voice_SeqNoteOff, {id, bank, program, note});
        return;
    }
    // Tone and VAG lists on the console stack, as the library kept them.
    Core_StackFrame frame(cpu, 48);
    // The lists take 16 bytes each within the 48-byte frame, one byte per possible tone of a
    // program.
    uint32_t toneList = frame.Base() + 16, vagList = frame.Base() + 32;
    uint32_t n = Core_Call(ram, cpu, Voice_FindTonesForNote, {toneList, vagList});
    int32_t result = 0;
    for (uint32_t i = 0; i < n && i < TONES_PER_PROGRAM; ++i) {
        uint32_t tone = Ram_Read8(ram, toneList + i);
        Ram_Write8(ram, Kp(KP_TONE), uint8_t(tone));
        ToneIntoKeyOnParams(ram, ToneRecord(ram, block, tone));
        uint32_t vag = Ram_Read16(ram, Kp(KP_VAG));
        int voice = int(Core_Call(ram, cpu, Voice_Allocate));
        Ram_Write16(ram, Kp(KP_VOICE), uint16_t(voice));
        if (voice >= 0 && voice < VoiceCount(ram)) {
            Ram_Write8(ram, Rec(voice, VR_STATE), 1);
            Ram_Write16(ram, Rec(voice, VR_AGE), 0);
            Ram_Write16(ram, Rec(voice, VR_OWNER), uint16_t(id));
            Ram_Write16(ram, Rec(voice, VR_VAB), uint16_t(bank));
            Ram_Write16(ram, Rec(voice, VR_TONE_BLOCK), uint16_t(block));
            Ram_Write16(ram, Rec(voice, VR_PROGRAM), uint16_t(program));
            // Voice_UpdateChannelVolume needs the velocity to work out the volume anew while the
            // note sounds.
            if (id != uint32_t(VOICE_OWNER_SFX)) Ram_Write16(ram, Rec(voice, VR_VELOCITY), uint16_t(velocity));
            Ram_Write8(ram, Rec(voice, VR_PAN), uint8_t(pan));
            Ram_Write16(ram, Rec(voice, VR_TONE), uint16_t(tone));
            Ram_Write16(ram, Rec(voice, VR_NOTE), uint16_t(note));
            Ram_Write16(ram, Rec(voice, VR_PRIORITY), Ram_Read8(ram, Kp(KP_PRIORITY)));
            Ram_Write16(ram, Rec(voice, VR_VAG), uint16_t(vag));
            Voice_SetupFromTone(ram, cpu);
            if (IsImmediateTone(ram, vag)) {
                Core_Call(ram, cpu, Voice_KeyOnNow, {uint32_t(voice)});
            } else {
                uint32_t pitch = Core_Call(ram, cpu, Voice_NoteToPitch);
                Core_Call(ram, cpu, Voice_ComputeKeyOnVolume, {0, pitch});
            }
            // The result is a mask of the voices started, so voices 3 and 5 give 0x28. One tone
            // without a voice turns it into -1 for good, though the tones that did get one still
            // play.
            if (result != -1) result |= int32_t(1u << voice);
        } else {
            result = -1;
        }
    }
    cpu[V0] = uint32_t(result);
}

// Sets the key-off bit for each voice the sequence owns; the flush then sends them together.
void Voice_KeyOffSeq(uint8_t* ram, CpuState& cpu) {
    int16_t id = S16(cpu[A0]);
    int count = VoiceCount(ram);
    for (int v = 0; v < count; ++v)
        if (RS16(ram, Rec(v, VR_OWNER)) == id) KeyOffVoice(ram, cpu, v);
}

void Voice_UpdateSeqVolume(uint8_t* ram, CpuState& cpu) {
    uint32_t id = cpu[A0] & 0xFFFF;
    int32_t left = S16(cpu[A1]), right = S16(cpu[A2]);
    int32_t mode = S16(cpu[A3]);
    Ram_Write16(ram, Kp(KP_OWNER), uint16_t(id));
    uint32_t player = PlayerOf(ram, id);
    // Key-ons and channel updates scale by the stored pair from now on. Mode 1 also changes voices
    // that already sound.
    Ram_Write16(ram, player + 116, uint16_t(left >= 128 ? 127 : left));
    Ram_Write16(ram, player + 118, uint16_t(right >= 128 ? 127 : right));
    if (mode == 1) {
        int count = VoiceCount(ram);
        for (int v = 0; v < count; ++v) {
            if (Ram_Read16(ram, Rec(v, VR_OWNER)) != id) continue;
            // A volume of 127 times 129 is 16383, full scale. This replaces the image volume
            // outright, without the tone, program or pan factors.
            Ram_Write16(ram, VoiceImageAddr(v) + VI_LEFT, uint16_t(left * 129));
            Ram_Write16(ram, VoiceImageAddr(v) + VI_RIGHT, uint16_t(right * 129));
            Dirty(ram, v, DIRTY_VOL_L | DIRTY_VOL_R);
        }
    }
    cpu[V0] = id;
}

void Seq_GetVolume(uint8_t* ram, CpuState& cpu) {
    uint32_t id = cpu[A0] & 0xFFFF;
    uint32_t player = PlayerOf(ram, id);
    Ram_Write16(ram, cpu[A1], Ram_Read16(ram, player + 116));
    Ram_Write16(ram, cpu[A2], Ram_Read16(ram, player + 118));
    Ram_Write16(ram, Kp(KP_OWNER), uint16_t(id));
    cpu[V0] = id;
}

// Works out the volume of sounding notes again for a new channel volume and pan. The chain is like
// that of KeyOnVolume, but the velocity comes from each voice's own record, since KeyOnParams
// describes just one note. Returns the number of voices changed.
void Voice_UpdateChannelVolume(uint8_t* ram, CpuState& cpu) {
    uint32_t id = cpu[A0] & 0xFFFF;
    int16_t bank = S16(cpu[A1]), program = S16(cpu[A2]);
    int32_t volume = S16(cpu[A3]);
    int32_t pan = S16(Core_StackArg(ram, cpu, 0));
    Core_Call(ram, cpu, Vab_SelectProgram, {uint32_t(uint16_t(bank)), uint32_t(uint16_t(program))});
    Ram_Write16(ram, Kp(KP_OWNER), uint16_t(id));
    uint32_t player = PlayerOf(ram, id);
    int count = VoiceCount(ram);
    uint32_t n = 0;
    int32_t master = Ram_Read8(ram, CurrentHeader(ram) + 24);
    for (int v = 0; v < count; ++v) {
        if (Ram_Read16(ram, Rec(v, VR_OWNER)) != id || RS16(ram, Rec(v, VR_PROGRAM)) != program ||
            RS16(ram, Rec(v, VR_VAB)) != bank)
            continue;
        uint32_t chAddr = player + 78 + 2 * (Ram_Read8(ram, player + 18) & 15u);
        if (RS16(ram, chAddr) == 0 && volume != 0) Ram_Write16(ram, chAddr, 1);
        int32_t z = MulWrap(RS16(ram, Rec(v, VR_VELOCITY)), volume) / 127;
        int32_t g = MulWrap(MulWrap(z, master), 0x3FFF) / 16129;
        uint32_t prog = CurrentPrograms(ram) + 16u * uint32_t(uint16_t(program));
        uint32_t tone = CurrentTones(ram) + uint32_t(uint16_t(program)) * 512u + Ram_Read16(ram, Rec(v, VR_TONE)) * 32u;
        int32_t t = MulWrap(MulWrap(Ram_Read8(ram, prog + 1), g), Ram_Read8(ram, tone + 2)) / 16129;
        int32_t left = MulWrap(t, RS16(ram, player + 116)) / 127;
        int32_t right = MulWrap(t, RS16(ram, player + 118)) / 127;
        Pan63(left, right, Ram_Read8(ram, tone + 3));
        uint32_t panProg = CurrentPrograms(ram) + 16u * Ram_Read16(ram, Rec(v, VR_TONE_BLOCK));
        Pan63(left, right, Ram_Read8(ram, panProg + 4));
        Pan63(left, right, pan);
        if (RS16(ram, SOUND_MONO_FLAG_ADDR) == 1) {
            int32_t m = left > right ? left : right;
            left = right = m;
        }
        // Squared as in Voice_ComputeKeyOnVolume, so an update follows the same curve as the
        // key-on.
        Ram_Write16(ram, VoiceImageAddr(v) + VI_LEFT, uint16_t(MulWrap(left, left) / 0x3FFF));
        Ram_Write16(ram, VoiceImageAddr(v) + VI_RIGHT, uint16_t(MulWrap(right, right) / 0x3FFF));
        Dirty(ram, v, DIRTY_VOL_L | DIRTY_VOL_R);
        ++n;
    }
    cpu[V0] = n;
}

// Returns 1 if the voice was bent and 0 if it belongs to something else. The tone block comes from
// KeyOnParams, so the program must be selected, as Voice_PitchBendChannel does.
void Voice_PitchBendOne(uint8_t* ram, CpuState& cpu) {
    uint32_t voice = cpu[A0];
    int16_t id = S16(cpu[A1]), bank = S16(cpu[A2]), program = S16(cpu[A3]);
    int32_t bend = S16(Core_StackArg(ram, cpu, 0));
    int v = int(voice);
    if (voice >= uint32_t(VOICE_MAX) || RS16(ram, Rec(v, VR_OWNER)) != id || RS16(ram, Rec(v, VR_VAB)) != bank ||
        RS16(ram, Rec(v, VR_PROGRAM)) != program) {
        cpu[V0] = 0;
        return;
    }
    // 64 is the middle position, so d runs from -64 to 63 for a bend of 0 to 127.
    int32_t d = S16(uint32_t(bend - 64));
    int32_t n = RS16(ram, Rec(v, VR_NOTE));
    uint32_t toneIndex = Ram_Read16(ram, Rec(v, VR_TONE));
    uint32_t block = Ram_Read8(ram, Kp(KP_TONE_BLOCK));
    uint32_t tone = ToneRecord(ram, block, toneIndex & 0xFF);
    int32_t n2, fine;
    if (d < 0) {
        // Byte 12 of the tone is the downward range in semitones. The note goes one semitone lower
        // than needed and the fine part makes up for it: d = -32 with range 2 gives w = -64, note
        // - 2 and fine 127, close to one semitone down.
        int32_t w = d * int32_t(Ram_Read8(ram, tone + 12));
        n2 = n + w / 64 - 1;
        fine = 2 * w - 128 * (w / 64) + 127;
    } else if (d > 0) {
        // Byte 13 is the upward range, divided by 63 because d ends there: d = 63 with range 2
        // gives exactly two semitones, and d = 32 gives one semitone and fine 2.
        int32_t w = d * int32_t(Ram_Read8(ram, tone + 13));
        n2 = n + w / 63;
        fine = 2 * (w - 63 * (w / 63));
    } else {
        n2 = n;
        fine = 0;
    }
    // Voice_ToneNoteToPitch finds the tone record through KP_TONE. VR_NOTE isn't changed, so each
    // bend counts from the original note and bends don't add up.
    Ram_Write16(ram, Kp(KP_VOICE), uint16_t(v));
    Ram_Write8(ram, Kp(KP_TONE), uint8_t(toneIndex));
    uint32_t pitch = Core_Call(ram, cpu, Voice_ToneNoteToPitch, {uint32_t(n2), uint32_t(fine)});
    Ram_Write16(ram, VoiceImageAddr(v) + VI_PITCH, uint16_t(pitch));
    Dirty(ram, v, DIRTY_PITCH);
    cpu[V0] = 1;
}

void Voice_PitchBendChannel(uint8_t* ram, CpuState& cpu) {
    uint32_t id = cpu[A0], bank = cpu[A1], program = cpu[A2], bend = cpu[A3];
    Core_Call(ram, cpu, Vab_SelectProgram, {bank & 0xFFFF, program & 0xFFFF});
    Ram_Write16(ram, Kp(KP_OWNER), uint16_t(id));
    int count = VoiceCount(ram);
    uint32_t sum = 0;
    // Voices of other owners add 0, so the sum is the number bent.
    for (int v = 0; v < count; ++v)
        sum += Core_Call(ram, cpu, Voice_PitchBendOne, {uint32_t(v), id, bank, program, bend});
    cpu[V0] = sum;
}

void Voice_GetVolume(uint8_t* ram, CpuState& cpu) {
    uint32_t voice = cpu[A0];
    if (voice > 23) {
        cpu[V0] = uint32_t(-1);
        return;
    }
    // Reads through the register block pointer, while Voice_SetVolume writes the image and waits
    // for the flush.
    uint32_t regs = Ram_Read32(ram, SPU_REGISTER_BLOCK_PTR_ADDR) + 16u * voice;
    Ram_Write16(ram, cpu[A1], Ram_Read16(ram, regs + 0));
    Ram_Write16(ram, cpu[A2], Ram_Read16(ram, regs + 2));
    cpu[V0] = 0;
}

void Voice_SetVolume(uint8_t* ram, CpuState& cpu) {
    uint32_t voice = cpu[A0];
    if (voice > 23) {
        cpu[V0] = uint32_t(-1);
        return;
    }
    Ram_Write16(ram, VoiceImageAddr(int(voice)) + VI_LEFT, uint16_t(cpu[A1]));
    Ram_Write16(ram, VoiceImageAddr(int(voice)) + VI_RIGHT, uint16_t(cpu[A2]));
    Dirty(ram, int(voice), DIRTY_VOL_L | DIRTY_VOL_R);
    cpu[V0] = 0;
}

void Voice_KeyOnWithVolume(uint8_t* ram, CpuState& cpu) {
    uint32_t voice = cpu[A0];
    if (voice >= uint32_t(VOICE_MAX)) return;
    int v = int(voice);
    Ram_Write16(ram, VoiceImageAddr(v) + VI_LEFT, uint16_t(cpu[A1]));
    Ram_Write16(ram, VoiceImageAddr(v) + VI_RIGHT, uint16_t(cpu[A2]));
    Dirty(ram, v, DIRTY_VOL_L | DIRTY_VOL_R);
    Ram_Write16(ram, Rec(v, VR_PITCH), 10);
    // Keeps bit 0, so tone voices stay in state 1 and an earlier noise voice drops from 2 to 0. At
    // most one voice is in state 2, which Voice_Allocate checks when it picks that voice.
    for (int i = 0; i < VOICE_MAX; ++i) Ram_Write8(ram, Rec(i, VR_STATE), uint8_t(Ram_Read8(ram, Rec(i, VR_STATE)) & 1));
    Ram_Write8(ram, Rec(v, VR_STATE), 2);
    Ram_Write16(ram, Rec(v, VR_AGE), 0);
    SetMaskBit(ram, KEY_ON_MASK_ADDR, v, true);
    SetMaskBit(ram, KEY_OFF_MASK_ADDR, v, false);
    // The noise-on register pair (202, 203) of the console register block.
    uint32_t regs = Ram_Read32(ram, SPU_REGISTER_BLOCK_PTR_ADDR);
    // Registers are halfwords, hence the factor 2. Voice 18 is bit 2 of register 203.
    if (v < 16)
        Ram_Write16(ram, regs + 2 * 202, uint16_t(1u << v));
    else
        Ram_Write16(ram, regs + 2 * 203, uint16_t(1u << (v - 16)));
}

void Voice_AllocateAndKeyOn(uint8_t* ram, CpuState& cpu) {
    uint32_t left = cpu[A0];
    uint32_t right = cpu[A1];
    // Priority 127 lets it take over any voice whose priority is 127 or less.
    Ram_Write8(ram, Kp(KP_PRIORITY), 127);
    int voice = int(Core_Call(ram, cpu, Voice_Allocate));
    Ram_Write16(ram, Kp(KP_VOICE), uint16_t(voice));
    if (voice >= 0 && voice < VoiceCount(ram))
        Core_Call(ram, cpu, Voice_KeyOnWithVolume, {uint32_t(voice), left, right});
}

// ---- automatic volume and pan ----------------------------------------------

namespace {

// A ramp is six halfwords at base: active mark at +0, step at +2, interval at +4, countdown at +6,
// current value at +8 and target at +10. Equal values return at once and leave an earlier ramp as
// it is.
void SetupRamp(uint8_t* ram, uint32_t base, int32_t from, int32_t to, int32_t ticks, uint32_t breakAddr) {
    if (from == to) return;
    Ram_Write16(ram, base + 0, 1);
    Ram_Write16(ram, base + 8, uint16_t(from));
    Ram_Write16(ram, base + 10, uint16_t(to));
    int32_t diff = from - to;
    int32_t mag = diff < 0 ? -diff : diff;
    if (mag < ticks) {
        int32_t interval = Core_DivS32(ticks, diff, breakAddr);
        Ram_Write16(ram, base + 2, 1);
        Ram_Write16(ram, base + 4, uint16_t(interval));
        Ram_Write16(ram, base + 6, uint16_t(interval));
    } else {
        Ram_Write16(ram, base + 4, 0);
        Ram_Write16(ram, base + 2, uint16_t(Core_DivS32(diff, ticks, breakAddr)));
    }
}

// One step; true when the value moved and the voice's volume is recomputed.
bool StepRamp(uint8_t* ram, uint32_t base) {
    // An interval of 0 moves the value on every call. Otherwise a positive countdown returns
    // without a change, and the countdown is reloaded when the value moves.
    int16_t interval = RS16(ram, base + 4);
    if (interval != 0) {
        int16_t countdown = RS16(ram, base + 6);
        Ram_Write16(ram, base + 6, uint16_t(countdown - 1));
        if (countdown > 0) return false;
        Ram_Write16(ram, base + 6, uint16_t(interval));
    }
    int16_t step = RS16(ram, base + 2);
    int16_t current = int16_t(RS16(ram, base + 8) + step);
    int16_t target = RS16(ram, base + 10);
    if ((step > 0 && current >= target) || (step < 0 && current <= target)) {
        current = target;
        Ram_Write16(ram, base + 0, 0);
    }
    Ram_Write16(ram, base + 8, uint16_t(current));
    return true;
}

void RampVolumeToImage(uint8_t* ram, int v) {
    int32_t left, right;
    // Volume and pan factors come from KeyOnParams, so these must still describe this voice. The
    // result isn't squared, unlike at key-on.
    KeyOnVolume(ram, left, right, true);
    Ram_Write16(ram, VoiceImageAddr(v) + VI_LEFT, uint16_t(left));
    Ram_Write16(ram, VoiceImageAddr(v) + VI_RIGHT, uint16_t(right));
    Dirty(ram, v, DIRTY_VOL_L | DIRTY_VOL_R);
}

}  // namespace

void Voice_SetupAutoVolumeRamp(uint8_t* ram, CpuState& cpu) {
    uint32_t v = cpu[A0];
    if (v >= uint32_t(VOICE_MAX)) return;
    SetupRamp(ram, Rec(int(v), VR_AUTOVOL), S16(cpu[A1]), S16(cpu[A2]), S16(cpu[A3]), 0x80055D90);
}

void Voice_SetupAutoPanRamp(uint8_t* ram, CpuState& cpu) {
    uint32_t v = cpu[A0];
    if (v >= uint32_t(VOICE_MAX)) return;
    SetupRamp(ram, Rec(int(v), VR_AUTOPAN), S16(cpu[A1]), S16(cpu[A2]), S16(cpu[A3]), 0x80056334);
}

void Voice_StepAutoVolumeRamp(uint8_t* ram, CpuState& cpu) {
    uint32_t v = cpu[A0];
    if (v >= uint32_t(VOICE_MAX)) return;
    if (!StepRamp(ram, Rec(int(v), VR_AUTOVOL))) return;
    Ram_Write8(ram, Kp(KP_VOLUME), uint8_t(Ram_Read16(ram, Rec(int(v), VR_AUTOVOL + 8))));
    RampVolumeToImage(ram, int(v));
}

void Voice_StepAutoPanRamp(uint8_t* ram, CpuState& cpu) {
    uint32_t v = cpu[A0];
    if (v >= uint32_t(VOICE_MAX)) return;
    if (!StepRamp(ram, Rec(int(v), VR_AUTOPAN))) return;
    Ram_Write8(ram, Kp(KP_PAN), uint8_t(Ram_Read16(ram, Rec(int(v), VR_AUTOPAN + 8))));
    RampVolumeToImage(ram, int(v));
}

void Voice_StartAutoVolume(uint8_t* ram, CpuState& cpu) {
    if (cpu[A0] >= uint32_t(VOICE_MAX)) {
        cpu[V0] = uint32_t(-1);
        return;
    }
    // The setup routine sets no result, so this adds one: 0 for any voice in range, even if the
    // two values are equal.
    Voice_SetupAutoVolumeRamp(ram, cpu);
    cpu[V0] = 0;
}

void Voice_StartAutoPan(uint8_t* ram, CpuState& cpu) {
    if (cpu[A0] >= uint32_t(VOICE_MAX)) {
        cpu[V0] = uint32_t(-1);
        return;
    }
    Voice_SetupAutoPanRamp(ram, cpu);
    cpu[V0] = 0;
}

// ---- fragments ---------------------------------------------------------------

void Voice_PopFrame(uint8_t*, CpuState& cpu) { cpu[SP] += 24; }

void Voice_StoreResultPair(uint8_t* ram, CpuState& cpu) {
    if (cpu[A0] == cpu[AT] && cpu[V1] == 0x80000000u) Core_ReportBreak(0x8005946C);
    cpu[AT] = 0x80000000u;
    cpu[V0] = 0;
    cpu[V1] = 0;
    Ram_Write16(ram, cpu[A3], uint16_t(cpu[A1]));
    Ram_Write16(ram, cpu[A2], 0);
}

void Voice_KeyOffAll(uint8_t* ram, CpuState& cpu) {
    int count = VoiceCount(ram);
    uint32_t tone = cpu[S1];
    // Takes up the loop of a console routine in mid-run: S0 is the first voice and S1 the tone
    // value. The registers restored below come from the frame that routine opened, so SP must
    // still point at it.
    for (int v = int(cpu[S0] & 0xFF); v < count; ++v) {
        Ram_Write16(ram, Rec(v, VR_TONE_BLOCK), 0);
        Ram_Write16(ram, Rec(v, VR_PROGRAM), 0);
        Ram_Write16(ram, Rec(v, VR_TONE), uint16_t(tone));
        ResetVoiceRegisters(ram, v);
        KeyOffVoice(ram, cpu, v);
    }
    cpu[S0] = Ram_Read32(ram, cpu[SP] + 16);
    cpu[S1] = Ram_Read32(ram, cpu[SP] + 20);
    cpu[RA] = Ram_Read32(ram, cpu[SP] + 24);
    cpu[SP] += 32;
}

void Voice_SetAdsr2OffsetOn(uint8_t* ram, CpuState& cpu) {
    // Affects tones set up from now on, since Voice_SetupFromTone adds the offset; notes already
    // sounding keep their release.
    Ram_Write16(ram, ADSR2_OFFSET_ADDR, 2);
    cpu[V0] = 2;
}

void Voice_ClearAdsr2Offset(uint8_t* ram, CpuState& cpu) {
    Ram_Write16(ram, ADSR2_OFFSET_ADDR, 0);
    cpu[V0] = 0;
}

// ---- start-up ------------------------------------------------------------------

void Voice_InitManager(uint8_t* ram, CpuState& cpu) {
    uint32_t n = cpu[A0] & 0xFF;
    Ram_Write32(ram, 0x8006F864, 1);
    Ram_Write32(ram, 0x8019E6C0, 0);
    Ram_Write16(ram, ADSR2_OFFSET_ADDR, 0);

    // The sound-memory allocator, set up as SpuInitMalloc (32, table) does.
    Core_Log("[SpuInitMalloc] num=%d table_ps1=%08X\n", 32, SPU_ALLOC_TABLE_ADDR);
    uint32_t unitShift = Ram_Read32(ram, 0x8006F858) & 31;
    // The table starts as one tail record, SPU_ALLOC_TAIL with address 0x1010, that covers the
    // rest of sound memory: with a unit shift of 3 its size is 0x80000 - 0x1010 = 0x7EFF0. The
    // three words written after it are the table pointer, the tail index and the record count.
    Ram_Write32(ram, SPU_ALLOC_TABLE_ADDR, 0x40001010);
    Ram_Write32(ram, SPU_ALLOC_TABLE_ADDR + 4, (0x10000u << unitShift) - 0x1010);
    Ram_Write32(ram, 0x80070028, SPU_ALLOC_TABLE_ADDR);
    Ram_Write32(ram, 0x80070024, 0);
    Ram_Write32(ram, 0x80070020, 32);
    Core_Log("[SpuInitMalloc] result=%d\n", 32);

    Ram_Fill(ram, VOICE_REGISTER_IMAGE_ADDR, 0, 192 * 2);
    Ram_Fill(ram, VOICE_DIRTY_FLAGS_ADDR, 0, 24);
    Ram_Write16(ram, VAB_COUNT_ADDR, 0);
    // All banks are marked free, which matches the fresh allocation table above: no bank may keep
    // a block the table no longer lists.
    Ram_Fill(ram, VAB_STATE_ADDR, 0, 16);

    uint32_t count = n < 24 ? n : 24;
    Ram_Write8(ram, VOICE_COUNT_ADDR, uint8_t(count));
    for (int v = 0; v < int(count); ++v) {
        Ram_Write16(ram, Rec(v, VR_VAG), 255);
        Ram_Write16(ram, Rec(v, VR_AGE), 24);
        Ram_Write16(ram, Rec(v, VR_PITCH), 0);
        Ram_Write16(ram, Rec(v, VR_USED), 0);
        Ram_Write16(ram, Rec(v, VR_VELOCITY), 0);
        Ram_Write8(ram, Rec(v, VR_PAN), 64);
        Ram_Write16(ram, Rec(v, VR_OWNER), 0xFFFF);
        Ram_Write16(ram, Rec(v, VR_TONE_BLOCK), 0);
        Ram_Write16(ram, Rec(v, VR_PROGRAM), 0);
        Ram_Write16(ram, Rec(v, VR_TONE), 255);
        // State 0 together with VR_USED 0 is what Voice_Allocate takes as a free voice.
        Ram_Write8(ram, Rec(v, VR_STATE), 0);
        for (uint32_t k = 0; k < 5; ++k) {
            Ram_Write16(ram, Rec(v, VR_AUTOVOL + 2 * k), 0);
            Ram_Write16(ram, Rec(v, VR_AUTOPAN + 2 * k), 0);
        }
        ResetVoiceRegisters(ram, v);
        KeyOffVoice(ram, cpu, v);
    }
    Ram_Write32(ram, KEY_ON_MASK_ADDR, 0);
    Ram_Write32(ram, KEY_ON_MASK_ADDR + 8, 0);
    Ram_Write32(ram, KEY_OFF_MASK_ADDR, 0);
    Ram_Write32(ram, REVERB_VOICE_MASK_ADDR, 0);
    Ram_Write32(ram, REVERB_VOICE_MASK_ADDR + 8, 0);

    // ReverbAttr: mask 0, depth 0x3FFF both sides, type 0.
    Ram_Write32(ram, 0x8009DE44, 0);
    Ram_Write32(ram, 0x8009DE48, 0);
    Ram_Write16(ram, 0x8009DE4C, 0x3FFF);
    Ram_Write16(ram, 0x8009DE4E, 0x3FFF);
    Ram_Write32(ram, 0x801B5190, 0);
    Ram_Write16(ram, SOUND_MONO_FLAG_ADDR, 0);
    Ram_Write16(ram, VAB_LIMIT_ADDR, 128);

    // The flush also reads envelopes back into VR_USED, so a platform voice that still sounds
    // isn't taken for free.
    Core_Call(ram, cpu, Voice_FlushToPlatform);
}

DM_ROUTINES(
    DM_ROUTINE(0x8005476C, Voice_Allocate),
    DM_ROUTINE(0x80054A10, Voice_ComputeKeyOnVolume),
    DM_ROUTINE(0x80054EFC, Voice_KeyOff),
    DM_ROUTINE(0x80054FD8, Voice_FindTonesForNote),
    DM_ROUTINE(0x80055088, Voice_SetupFromTone),
    DM_ROUTINE(0x80055790, Voice_KeyOnWithVolume),
    DM_ROUTINE(0x8005599C, Voice_NoteToPitch),
    DM_ROUTINE(0x80055A58, Voice_ToneNoteToPitch),
    DM_ROUTINE(0x80055D4C, DoNothing),
    DM_ROUTINE(0x80055D54, DoNothing),
    DM_ROUTINE(0x80055D5C, DoNothing),
    DM_ROUTINE(0x80055D64, DoNothing),
    DM_ROUTINE(0x80055D90, Voice_SetupAutoVolumeRamp),
    DM_ROUTINE(0x80055F60, Voice_StepAutoVolumeRamp),
    DM_ROUTINE(0x80056334, Voice_SetupAutoPanRamp),
    DM_ROUTINE(0x80056504, Voice_StepAutoPanRamp),
    DM_ROUTINE(0x800568CC, Voice_InitManager),
    DM_ROUTINE(0x80056C3C, Voice_AllocateAndKeyOn),
    DM_ROUTINE(0x80056D94, Voice_PitchBendOne),
    DM_ROUTINE(0x80056FE4, Voice_PitchBendChannel),
    DM_ROUTINE(0x80057484, Voice_SeqNoteOn),
    DM_ROUTINE(0x800579E4, Voice_SeqNoteOff),
    DM_ROUTINE(0x80057C6C, Voice_UpdateSeqVolume),
    DM_ROUTINE(0x80057DEC, Seq_GetVolume),
    DM_ROUTINE(0x80057F04, Voice_KeyOffSeq),
    DM_ROUTINE(0x80058120, Voice_UpdateChannelVolume),
    DM_ROUTINE(0x80058698, Voice_KeyOnTone),
    DM_ROUTINE(0x80058A90, Voice_KeyOffTone),
    DM_ROUTINE(0x8005930C, Voice_GetVolume),
    DM_ROUTINE(0x80059364, Voice_SetVolume),
    DM_ROUTINE(0x8005945C, Voice_StoreResultPair),
    DM_ROUTINE(0x80059520, Voice_StartAutoVolume),
    DM_ROUTINE(0x80059574, Voice_StartAutoPan),
    DM_ROUTINE(0x800595C0, Voice_PopFrame),
    DM_ROUTINE(0x8005966C, Voice_KeyOffAll),
    DM_ROUTINE(0x8005C0F8, Voice_SetAdsr2OffsetOn),
    DM_ROUTINE(0x8005C31C, Voice_ClearAdsr2Offset));
