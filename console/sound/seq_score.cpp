/*
 * Opens a score and plays it one event at a time out of a player record in RAM. Seq_InitFromData
 * must come first: it fills the record and puts the read position on the first event.
 * Seq_InterpretEvent then reads a status or running-status byte and passes the event to a handler,
 * which changes the channel state or reaches the voices through g_SeqVoiceCalls. The handlers
 * share the read position, the current channel and the RPN, NRPN and loop bytes of the record.
 * After an event's data its delta time has to be read exactly once, or the next byte would be
 * taken for the wrong thing.
 */
#include "console/sound/seq_score.h"

#include <initializer_list>

#include "console/sound/seq_tick.h"
#include "console/sound/sequencer.h"
#include "console/sound/spu_library.h"
#include "console/sound/vab.h"
#include "console/sound/voice_manager.h"
#include "console/system/c_library.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/core_log.h"
#include "core/function_map.h"
#include "core/routine_list.h"

// Note, volume, bend and key-off requests of the handlers go through this table, so replacing an
// entry redirects them without touching the interpreter. Seq_ResetVoiceCalls repeats the same list
// and has to be kept in step with it.
SeqVoiceCalls g_SeqVoiceCalls = {Voice_SeqNoteOn, Voice_SeqNoteOff, Voice_UpdateChannelVolume,
                                 Voice_PitchBendChannel, Voice_KeyOffSeq};

void Seq_ResetVoiceCalls() {
    g_SeqVoiceCalls = {Voice_SeqNoteOn, Voice_SeqNoteOff, Voice_UpdateChannelVolume, Voice_PitchBendChannel,
                       Voice_KeyOffSeq};
}

namespace {

// The console addresses the divide traps of the score code report: the
// header's tempo division of the open, and every division of the event
// interpreter and of the step rule it shares with the open.
constexpr uint32_t OPEN_TEMPO_BREAK = 0x80059AFC;
// This and OPEN_TEMPO_BREAK equal the addresses under which Seq_InterpretEvent and
// Seq_InitFromData stand in the routine list at the end.
constexpr uint32_t INTERPRET_EVENT_BREAK = 0x8005A00C;

inline int16_t RS16(const uint8_t* ram, uint32_t a) { return int16_t(Ram_Read16(ram, a)); }

// The player named by a0 and a1, resolved once. The id packs both numbers for the voice calls: seq
// 3 with sep 2 gives 0x0203.
struct Sep {
    int seq, sep;
    uint32_t p;     // SeqPlayer
    uint32_t id;    // seq | sep << 8
};

// Handlers take this copy before they call anything, because a0 and a1 are reused to pass
// arguments and need not survive a call.
Sep SepOf(const uint8_t* ram, const CpuState& cpu) {
    Sep s;
    s.seq = S16(cpu[A0]);
    s.sep = S16(cpu[A1]);
    s.p = Seq_PlayerAddr(ram, s.seq, s.sep);
    s.id = (uint32_t(s.seq) & 0xFF) | ((uint32_t(s.sep) & 0xFF) << 8);
    return s;
}

// SP_POS holds a RAM address, not an offset, and every read moves it by one. The order of these
// calls is therefore the order of the score's bytes, and two of them must not share an expression
// whose evaluation order is unspecified.
uint8_t ReadByte(uint8_t* ram, uint32_t p) {
    uint32_t pos = Ram_Read32(ram, p + SP_POS);
    uint8_t b = Ram_Read8(ram, pos);
    Ram_Write32(ram, p + SP_POS, pos + 1);
    return b;
}

// A MIDI variable-length quantity has at most four bytes; a longer run of
// continuation bytes is damaged data and ends there.
constexpr int MAX_DELTA_BYTES = 4;

// Seven bits come from each byte, high part first, and the result is scaled by 10 before it is
// added to SP_TIME. The bytes 81 48 give (1 << 7) + 72 = 200, returned as 2000. The fourth byte
// ends the number even if its top bit is set.
int32_t ReadDelta(uint8_t* ram, uint32_t p) {
    uint32_t b = ReadByte(ram, p);
    uint32_t value;
    if (b == 0) {
        value = 0;
    } else if (b < 0x80) {
        value = b;
    } else {
        value = b & 0x7F;
        uint32_t last = b;
        for (int n = 1; (last & 0x80) && n < MAX_DELTA_BYTES; ++n) {
            last = ReadByte(ram, p);
            value = (value << 7) + (last & 0x7F);
        }
    }
    uint32_t result = value * 10u;
    Ram_Write32(ram, p + SP_TIME, Ram_Read32(ram, p + SP_TIME) + result);
    return int32_t(result);
}

// Replaces SP_NEXT_TIME, while ReadDelta adds the same amount to the running SP_TIME.
void NextDelta(uint8_t* ram, uint32_t p) { Ram_Write32(ram, p + SP_NEXT_TIME, uint32_t(ReadDelta(ram, p))); }

// The mask keeps the index inside the 16-entry channel arrays. The helpers below follow the
// channel of the latest status byte, so SP_CHANNEL must be stored before they are used.
inline uint32_t Channel(const uint8_t* ram, uint32_t p) { return Ram_Read8(ram, p + SP_CHANNEL) & 15; }
inline uint32_t ChProgram(const uint8_t* ram, uint32_t p) { return Ram_Read8(ram, p + SP_CH_PROGRAM + Channel(ram, p)); }
inline uint32_t ChPan(const uint8_t* ram, uint32_t p) { return Ram_Read8(ram, p + SP_CH_PAN + Channel(ram, p)); }
inline uint32_t ChVolumeAddr(const uint8_t* ram, uint32_t p) { return p + SP_CH_VOLUME + 2 * Channel(ram, p); }
inline uint32_t Vab(const uint8_t* ram, uint32_t p) { return Ram_Read16(ram, p + SP_VAB); }

// Each channel starts on the program of its own number, with centre pan and full volume.
// Seq_OnResetControllers restores the same three defaults for a single channel and must match.
void ResetChannels(uint8_t* ram, uint32_t p) {
    for (uint32_t c = 0; c < 16; ++c) {
        Ram_Write8(ram, p + SP_CH_PROGRAM + c, uint8_t(c));
        Ram_Write8(ram, p + SP_CH_PAN + c, 64);
        Ram_Write16(ram, p + SP_CH_VOLUME + 2 * c, 127);
    }
}

// A program's tones are its 16 tone records; a larger count from the bank
// would edit the next program's tones.
constexpr uint32_t TONES_PER_PROGRAM = 16;

// Tone count of (vab, program) through SsUtGetProgAtr, into a stack buffer.
uint32_t ProgramToneCount(uint8_t* ram, CpuState& cpu, uint32_t vab, uint32_t program) {
    Core_StackFrame frame(cpu, 96);
    const uint32_t buf = frame.Base();
    // Clearing the buffer gives a count of 0 should the call leave that byte unwritten.
    Ram_Fill(ram, buf, 0, 16);
    // A failed lookup counts as no tones, so the loops of the callers do nothing.
    if (S32(Core_Call(ram, cpu, SsUtGetProgAtr, {vab, program, buf})) != 0) return 0;
    uint32_t n = Ram_Read8(ram, buf);
    return n > TONES_PER_PROGRAM ? TONES_PER_PROGRAM : n;
}

// Reads, edits and writes back one tone record (a 32-byte copy on the
// console stack, as DM_SsUtGetVagAtr lays it out).
template <typename Edit>
void EditTone(uint8_t* ram, CpuState& cpu, uint32_t vab, uint32_t program, uint32_t tone, Edit edit) {
    // The edit receives the RAM address of the copy, not of the bank's own record, and its changes
    // reach the bank through the write-back below. Returning false drops them.
    Core_StackFrame frame(cpu, 160);
    const uint32_t buf = frame.Base();
    Ram_Fill(ram, buf, 0, 32);
    Core_Call(ram, cpu, DM_SsUtGetVagAtr, {vab, program, tone, buf});
    if (edit(buf)) Core_Call(ram, cpu, DM_SsUtSetVagAtr, {vab, program, tone, buf});
}

// Parameters 0 to 14 edit one tone record, 15 to 19 set the reverb for everything, and higher ones
// are ignored. The tone check comes first, so even a reverb parameter needs a tone number below
// 16. For an NRPN addressed to all tones the caller repeats this once per tone.
void NrpnParam(uint8_t* ram, CpuState& cpu, uint32_t vab, uint32_t program, uint32_t tone, uint32_t param,
               uint32_t value) {
    if (tone >= TONES_PER_PROGRAM) return;
    switch (param) {
        case 15: Core_Call(ram, cpu, Sound_SetReverbType, {value}); return;
        case 16: Core_Call(ram, cpu, Sound_SetReverbDepth, {value, value}); return;
        case 17: Core_Call(ram, cpu, DM_SsUtSetReverbFeedback, {value}); return;
        case 18:
        case 19: Core_Call(ram, cpu, DM_SsUtSetReverbDelay, {value}); return;
        default: break;
    }
    if (param > 14) return;
    EditTone(ram, cpu, vab, program, tone, [&](uint32_t buf) {
        if (param == 0) {
            Ram_Write8(ram, buf + 0, uint8_t(value));
        } else if (param == 1) {
            Ram_Write8(ram, buf + 1, uint8_t(value));
            // Besides being stored in the tone, 0 switches the reverb off and 4 switches it on.
            // Other values leave the switch as it is.
            if (value == 0) {
                Core_Log("DM_SsUtReverbOff\n");
                Core_Call(ram, cpu, DM_SpuSetReverb, {0});
            } else if (value == 4) {
                Core_Call(ram, cpu, DM_SpuSetReverb, {1});
            }
        } else if (param == 2) {
            Ram_Write8(ram, buf + 6, uint8_t(value));
        } else if (param == 3) {
            Ram_Write8(ram, buf + 7, uint8_t(value));
        } else {
            // The two ADSR words split into their members (written out in
            // place), one member changed, the words built again.
            Core_Log("_SsUtResolveADSR\n");
            // m[0] to m[4] are the numeric members and m[5] to m[8] the flags. A second word of
            // 0x5FC8 gives m[3] = 127, m[4] = 8, m[6] = 0, m[7] = 0 and m[8] = 0x4000. Flags read
            // here keep their bit in place, while the cases below store 0 or 1, so both forms
            // reach _SsUtBuildADSR.
            uint16_t a1 = Ram_Read16(ram, buf + 16), a2 = Ram_Read16(ram, buf + 18);
            int16_t m[9] = {int16_t((a1 >> 8) & 0x7F), int16_t((a1 >> 4) & 0xF), int16_t(a1 & 0xF),
                            int16_t((a2 >> 6) & 0x7F), int16_t(a2 & 0x1F),     int16_t(a1 & 0x8000),
                            int16_t(a2 & 0x8000),      int16_t(a2 & 0x20),     int16_t(a2 & 0x4000)};
            int16_t v = int16_t(value);
            // The pairs 4/5, 8/9 and 10/11 set the same member and differ in the flag that goes
            // with it: parameter 9 with value 20 gives m[3] = 20 and m[6] = 1. Parameters 6 and 7
            // have no flag.
            switch (param) {
                case 4: m[0] = v; m[5] = 0; break;
                case 5: m[0] = v; m[5] = 1; break;
                case 6: m[1] = v; break;
                case 7: m[2] = v; break;
                case 8: m[3] = v; m[6] = 0; break;
                case 9: m[3] = v; m[6] = 1; break;
                case 10: m[4] = v; m[7] = 0; break;
                case 11: m[4] = v; m[7] = 1; break;
                // Only the flag changes here, chosen by the half of the range the value lies in.
                // With 0 or a value above 127 it stays as read.
                case 12:
                    if (value >= 1 && value <= 63) m[8] = 0;
                    else if (value >= 64 && value <= 127) m[8] = 1;
                    break;
                // Bytes 9 and 10 lie outside the ADSR words, which are then rebuilt from unchanged
                // members.
                case 13: Ram_Write8(ram, buf + 9, uint8_t(value)); break;
                case 14: Ram_Write8(ram, buf + 10, uint8_t(value)); break;
                default: break;
            }
            // The nine halfwords take 18 of the 24 bytes, in the order of m. The outer frame is
            // still open, so buf stays valid and the built words land in the tone copy.
            Core_StackFrame recFrame(cpu, 24);
            const uint32_t rec = recFrame.Base();
            for (uint32_t k = 0; k < 9; ++k) Ram_Write16(ram, rec + 2 * k, uint16_t(m[k]));
            Core_Call(ram, cpu, _SsUtBuildADSR, {rec, buf + 16, buf + 18});
        }
        return true;
    });
}

// Marking the count as taken stops later messages in the loop body from loading it again on each
// pass.
void LoopCountStep(uint8_t* ram, uint32_t p, uint32_t v) {
    Ram_Write8(ram, p + SP_LOOP_COUNT, uint8_t(v));
    Ram_Write8(ram, p + SP_LOOP_TAKEN, 1);
}

// True between a loop start marker and the first value that supplies its repeat count, which may
// arrive by controller 98 or by controller 6.
inline bool LoopCountPending(const uint8_t* ram, uint32_t p) {
    return Ram_Read8(ram, p + SP_LOOP_ACTIVE) != 0 && Ram_Read8(ram, p + SP_LOOP_TAKEN) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------

void Seq_ReadDeltaTime(uint8_t* ram, CpuState& cpu) {
    // Moves the position and SP_TIME but leaves SP_NEXT_TIME alone, unlike NextDelta.
    Sep s = SepOf(ram, cpu);
    cpu[V0] = uint32_t(ReadDelta(ram, s.p));
}

// a0 = seq, a1 = vab, a2 = score address; the player is always sep 0 and v0 is 0 or -1. The record
// is reset before the header is checked, so a refused score still loses the player's earlier
// state. Flags, volume, play count and the follow-on player are not set here.
void Seq_InitFromData(uint8_t* ram, CpuState& cpu) {
    int seq = S16(cpu[A0]);
    uint32_t vab = cpu[A1] & 0xFFFF;
    uint32_t score = cpu[A2];
    uint32_t p = Seq_PlayerAddr(ram, seq, 0);

    Ram_Write16(ram, p + SP_VAB, uint16_t(vab));
    Ram_Write16(ram, p + SP_RESOLUTION, 0);
    for (uint32_t o : {SP_CHANNEL, SP_RPN_LSB, SP_RPN_MSB, SP_NRPN_LSB, SP_NRPN_MSB, SP_RPN_BYTES, SP_NRPN_BYTES,
                       SP_SOUNDING, SP_LOOP_TAKEN, SP_RUNNING, SP_LOOP_ACTIVE, SP_LOOP_COUNT})
        Ram_Write8(ram, p + o, 0);
    for (uint32_t o : {SP_FIRST_DELTA, SP_TIME, SP_TEMPO_OWN, SP_NEXT_TIME}) Ram_Write32(ram, p + o, 0);
    Ram_Write16(ram, p + SP_STEP_OWN, 0);
    Ram_Write16(ram, p + SP_PLAYS_DONE, 0);
    Ram_Write16(ram, p + SP_LAST_VELOCITY, 127);
    Ram_Write16(ram, p + SP_MUTE, 0);
    ResetChannels(ram, p);
    Ram_Write16(ram, p + SP_SLOW_COUNT, 1);
    Ram_Write32(ram, p + SP_POS, score);

    uint8_t magic = Ram_Read8(ram, score);
    // Only the first byte is tested, and it may be ASCII 'p' or 'S'.
    if (magic != 0x70 && magic != 0x53) {
        // Not a score: refused (the console reported success and left an
        // empty player that the tick then read as a score).
        Core_Call(ram, cpu, GamePrintf, {SEQ_MSG_NOT_SCORE_ADDR});
        cpu[V0] = uint32_t(-1);
        return;
    }
    if (Ram_Read8(ram, score + 7) != 1) {
        Core_Call(ram, cpu, GamePrintf, {SEQ_MSG_BAD_VERSION_ADDR});
        cpu[V0] = uint32_t(-1);
        return;
    }
    // The header is big-endian, hence the assembly byte by byte: 01 E0 is a resolution of 480, and
    // 07 A1 20 is a tempo of 500000 microseconds per quarter note.
    uint32_t resolution = (uint32_t(Ram_Read8(ram, score + 8)) << 8) | Ram_Read8(ram, score + 9);
    uint32_t tempo = (uint32_t(Ram_Read8(ram, score + 10)) << 16) | (uint32_t(Ram_Read8(ram, score + 11)) << 8) |
                     Ram_Read8(ram, score + 12);
    Ram_Write16(ram, p + SP_RESOLUTION, uint16_t(resolution));
    uint32_t bpm = Core_DivU32(60000000u, tempo, OPEN_TEMPO_BREAK);
    uint32_t rem = Core_RemU32(60000000u, tempo, OPEN_TEMPO_BREAK);
    // Rounds to the nearest whole beat per minute: 700000 goes 85 times with 500000 left, more
    // than 350000, so the result is 86. A zero tempo skips the rounding.
    if (tempo != 0 && rem > tempo / 2) bpm += 1;
    // SP_TEMPO_OWN keeps the score's opening tempo; a tempo event later changes SP_TEMPO alone.
    Ram_Write32(ram, p + SP_TEMPO_OWN, bpm);
    Ram_Write32(ram, p + SP_TEMPO, bpm);

    // The position has to pass the header before the first delta is read.
    Ram_Write32(ram, p + SP_POS, score + SEQ_HEADER_SIZE);
    int32_t first = ReadDelta(ram, p);
    Ram_Write32(ram, p + SP_FIRST_DELTA, uint32_t(first));
    Ram_Write32(ram, p + SP_NEXT_TIME, uint32_t(first));
    uint32_t pos = Ram_Read32(ram, p + SP_POS);
    // The saved position lies after the first delta, so a replay from here begins directly with an
    // event. SP_LOOP_START gets the same place as its default until a loop marker moves it.
    Ram_Write32(ram, p + SP_FIRST_EVENT, pos);
    Ram_Write32(ram, p + SP_LOOP_START, pos);
    // Runs once resolution and tempo are both in the record. The resulting step is then copied as
    // the score's own.
    Seq_ApplyStepRule(ram, p, INTERPRET_EVENT_BREAK);
    Ram_Write16(ram, p + SP_STEP_OWN, Ram_Read16(ram, p + SP_STEP));
    cpu[V0] = 0;
}

// Handles one event per call. A byte of 0x80 or more is a status and sets both channel and running
// status; a smaller one is already the first data byte of an event that repeats the last status.
// Both paths must hand over with the position at the same point of the event.
void Seq_InterpretEvent(uint8_t* ram, CpuState& cpu) {
    Sep s = SepOf(ram, cpu);
    uint32_t p = s.p;
    uint32_t b = ReadByte(ram, p);
    uint32_t note = 0, velocity = 0;
    bool isNote = false, isNoteOff = false;
    // Handlers take their arguments from the registers as the console routines do, so all four are
    // loaded again for each call. A ReadByte in the argument list has finished before the handler
    // starts.
    auto call = [&](HostFunction fn, uint32_t a2, uint32_t a3 = 0) {
        cpu[A0] = uint32_t(s.seq);
        cpu[A1] = uint32_t(s.sep);
        cpu[A2] = a2;
        cpu[A3] = a3;
        fn(ram, cpu);
    };
    if (b >= 0x80) {
        Ram_Write8(ram, p + SP_CHANNEL, uint8_t(b & 0x0F));
        switch (b & 0xF0) {
            case 0xC0:
                Ram_Write8(ram, p + SP_RUNNING, 0xC0);
                call(Seq_OnProgramChange, ReadByte(ram, p));
                return;
            case 0xE0:
                Ram_Write8(ram, p + SP_RUNNING, 0xE0);
                // The low data byte of the bend is dropped; Seq_OnPitchBend reads the high one.
                // Under running status that low byte is b itself, so nothing is skipped there.
                ReadByte(ram, p);
                call(Seq_OnPitchBend, 0);
                return;
            case 0xF0:
                // Stored as 0xFF whatever the low four bits were, which is the value the
                // running-status switch looks for.
                Ram_Write8(ram, p + SP_RUNNING, 0xFF);
                call(Seq_OnMetaEvent, ReadByte(ram, p));
                return;
            case 0x90:
                Ram_Write8(ram, p + SP_RUNNING, 0x90);
                note = ReadByte(ram, p);
                velocity = ReadByte(ram, p);
                isNote = true;
                break;
            case 0xB0:
                Ram_Write8(ram, p + SP_RUNNING, 0xB0);
                call(Seq_OnControlChange, ReadByte(ram, p));
                return;
            case 0x80:
                // Note off: its two data bytes and the delta are read (the
                // console consumed the status alone and then played the
                // note number and velocity as a running-status note on).
                Ram_Write8(ram, p + SP_RUNNING, 0x80);
                note = ReadByte(ram, p);
                ReadByte(ram, p);
                // Both flags are set so that the note off takes the common exit below, where its
                // velocity becomes 0.
                isNote = isNoteOff = true;
                break;
            case 0xA0:
                // Key pressure and channel pressure: their data bytes are
                // skipped for the same reason; nothing else is done.
                Ram_Write8(ram, p + SP_RUNNING, 0xA0);
                ReadByte(ram, p);
                ReadByte(ram, p);
                NextDelta(ram, p);
                return;
            case 0xD0:
                Ram_Write8(ram, p + SP_RUNNING, 0xD0);
                ReadByte(ram, p);
                NextDelta(ram, p);
                return;
            default:
                return;
        }
    } else {
        switch (Ram_Read8(ram, p + SP_RUNNING)) {
            case 0xC0: call(Seq_OnProgramChange, b); return;
            case 0xE0: call(Seq_OnPitchBend, 0); return;
            case 0xFF: call(Seq_OnMetaEvent, b); return;
            case 0xB0: call(Seq_OnControlChange, b); return;
            case 0x90:
                note = b;
                velocity = ReadByte(ram, p);
                isNote = true;
                break;
            case 0x80:
                note = b;
                ReadByte(ram, p);
                isNote = isNoteOff = true;
                break;
            case 0xA0:
                ReadByte(ram, p);
                NextDelta(ram, p);
                return;
            case 0xD0: NextDelta(ram, p); return;
            // Reached when no status has been seen since the open, which leaves SP_RUNNING at 0.
            // The byte is used up and no delta is read.
            default: return;
        }
    }
    if (isNote) {
        // Read before the note is played because Seq_OnNoteEvent reads no delta itself and may
        // return early for a muted or silent player.
        NextDelta(ram, p);
        call(Seq_OnNoteEvent, note, isNoteOff ? 0 : velocity);
    }
}

void Seq_OnNoteEvent(uint8_t* ram, CpuState& cpu) {
    Sep s = SepOf(ram, cpu);
    uint32_t note = cpu[A2] & 0xFF, velocity = cpu[A3] & 0xFF;
    uint32_t ch = Channel(ram, s.p);
    // One mute bit per channel: 0x0004 silences channel 2. The test precedes the look at the
    // velocity, so it holds for note offs as well.
    if ((Ram_Read16(ram, s.p + SP_MUTE) >> ch) & 1) return;
    if (RS16(ram, s.p + SP_VOL_L) == 0) return;
    uint32_t vab = Vab(ram, s.p), program = ChProgram(ram, s.p);
    // Velocity 0 means note off, as MIDI has it. It does not replace SP_LAST_VELOCITY, which keeps
    // the last real note on.
    if (velocity == 0) {
        Core_Call(ram, cpu, g_SeqVoiceCalls.noteOff, {s.id, vab, program, note});
    } else {
        Core_Call(ram, cpu, g_SeqVoiceCalls.noteOn, {s.id, vab, program, note, velocity, ChPan(ram, s.p)});
        Ram_Write16(ram, s.p + SP_LAST_VELOCITY, uint16_t(velocity));
    }
}

// Changes the channel's table entry and makes no voice call; later events on the channel look the
// program up there.
void Seq_OnProgramChange(uint8_t* ram, CpuState& cpu) {
    Sep s = SepOf(ram, cpu);
    Ram_Write8(ram, s.p + SP_CH_PROGRAM + Channel(ram, s.p), uint8_t(cpu[A2]));
    NextDelta(ram, s.p);
}

// Expects the position on the high data byte, so the bend value passed on has 7 bits.
void Seq_OnPitchBend(uint8_t* ram, CpuState& cpu) {
    Sep s = SepOf(ram, cpu);
    uint32_t value = ReadByte(ram, s.p);
    Core_Call(ram, cpu, g_SeqVoiceCalls.pitchBendChannel, {s.id, Vab(ram, s.p), ChProgram(ram, s.p), value});
    NextDelta(ram, s.p);
}

// a2 is the controller number and its value is read here. A case either breaks, to reach the
// shared NextDelta at the end, or returns after a handler that reads the delta itself. A new case
// must do one of the two: doing both would swallow the next event as a delta.
void Seq_OnControlChange(uint8_t* ram, CpuState& cpu) {
    Sep s = SepOf(ram, cpu);
    uint32_t p = s.p;
    uint32_t controller = cpu[A2] & 0xFF;
    uint32_t v = ReadByte(ram, p);
    auto handler = [&](HostFunction fn) {
        cpu[A0] = uint32_t(s.seq);
        cpu[A1] = uint32_t(s.sep);
        cpu[A2] = v;
        fn(ram, cpu);
    };
    // Taken before the switch, so a bank change by controller 0 takes effect from the next event.
    uint32_t vab = Vab(ram, p), program = ChProgram(ram, p);
    switch (controller) {
        case 0: Ram_Write16(ram, p + SP_VAB, uint16_t(v)); break;
        case 6: handler(Seq_OnNrpnDataEntry); return;
        // Volume and pan travel in one voice call, so this case and case 10 each pass the new
        // value with the stored other one, then store their own.
        case 7:
            Core_Call(ram, cpu, g_SeqVoiceCalls.updateChannelVolume, {s.id, vab, program, v, ChPan(ram, p)});
            Ram_Write16(ram, ChVolumeAddr(ram, p), uint16_t(v));
            break;
        case 10:
            Core_Call(ram, cpu, g_SeqVoiceCalls.updateChannelVolume,
                      {s.id, vab, program, Ram_Read16(ram, ChVolumeAddr(ram, p)), v});
            Ram_Write8(ram, p + SP_CH_PAN + Channel(ram, p), uint8_t(v));
            break;
        case 11:
            // Expression goes into byte 1 of the program's 16-byte record, at offset 81 for
            // program 5, and not into the channel volume. The table pointer is read after the
            // select succeeds, as it belongs to the bank selected. The voice call then repeats the
            // stored volume and pan.
            if (S32(Core_Call(ram, cpu, Vab_SelectProgram, {vab, program})) == 0)
                Ram_Write8(ram, Ram_Read32(ram, VAB_CUR_PROGRAMS_ADDR) + 16 * program + 1, uint8_t(v));
            Core_Call(ram, cpu, g_SeqVoiceCalls.updateChannelVolume,
                      {s.id, vab, program, Ram_Read16(ram, ChVolumeAddr(ram, p)), ChPan(ram, p)});
            break;
        // A single word for the whole sound code, not one per channel; controller 121 on any
        // channel clears it.
        case 64: Ram_Write16(ram, ADSR2_OFFSET_ADDR, v < 64 ? 0 : 2); break;
        case 65: handler(Seq_OnToneModeControl); return;
        case 91: Core_Call(ram, cpu, Sound_SetReverbDepth, {v, v}); break;
        case 98: handler(Seq_CallMarkerCallback); return;
        case 99: handler(Seq_OnNrpnMsb); return;
        case 100:
            Ram_Write8(ram, p + SP_RPN_LSB, uint8_t(v));
            // Counts the halves of the parameter number. Seq_OnNrpnDataEntry acts on an RPN when
            // the count is exactly 2.
            Ram_Write8(ram, p + SP_RPN_BYTES, uint8_t(Ram_Read8(ram, p + SP_RPN_BYTES) + 1));
            break;
        case 101:
            Ram_Write8(ram, p + SP_RPN_MSB, uint8_t(v));
            Ram_Write8(ram, p + SP_RPN_BYTES, uint8_t(Ram_Read8(ram, p + SP_RPN_BYTES) + 1));
            break;
        case 121: handler(Seq_OnResetControllers); return;
        default: break;
    }
    NextDelta(ram, p);
}

// Rewrites byte 1 of each tone of the channel's program: 2 for values below 64, 0 for 64 to 127.
// The change is made in the bank, so it lasts beyond this event.
void Seq_OnToneModeControl(uint8_t* ram, CpuState& cpu) {
    Sep s = SepOf(ram, cpu);
    uint32_t v = cpu[A2] & 0xFF;
    uint32_t vab = Vab(ram, s.p), program = ChProgram(ram, s.p);
    uint32_t n = ProgramToneCount(ram, cpu, vab, program);
    for (uint32_t t = 0; t < n; ++t) {
        EditTone(ram, cpu, vab, program, t, [&](uint32_t buf) {
            if (v < 64)
                Ram_Write8(ram, buf + 1, 2);
            else if (v <= 127)
                Ram_Write8(ram, buf + 1, 0);
            return true;
        });
    }
    NextDelta(ram, s.p);
}

// The reverb switch and the ADSR offset are global, while program, volume and pan are reset for
// the current channel alone. No volume call is made to the voices.
void Seq_OnResetControllers(uint8_t* ram, CpuState& cpu) {
    Sep s = SepOf(ram, cpu);
    Core_Log("DM_SsUtReverbOff\n");
    Core_Call(ram, cpu, DM_SpuSetReverb, {0});
    Ram_Write16(ram, ADSR2_OFFSET_ADDR, 0);
    uint32_t ch = Channel(ram, s.p);
    Ram_Write8(ram, s.p + SP_CH_PROGRAM + ch, uint8_t(ch));
    Ram_Write8(ram, s.p + SP_RPN_LSB, 0);
    Ram_Write8(ram, s.p + SP_RPN_MSB, 0);
    Ram_Write16(ram, s.p + SP_CH_VOLUME + 2 * ch, 127);
    Ram_Write8(ram, s.p + SP_CH_PAN + ch, 64);
    NextDelta(ram, s.p);
}

// Handles controller 98, whose value may be a loop count, the low half of an NRPN number or a
// marker for the callback. A waiting loop count is served first and is then not stored as an NRPN
// byte.
void Seq_CallMarkerCallback(uint8_t* ram, CpuState& cpu) {
    Sep s = SepOf(ram, cpu);
    uint32_t v = cpu[A2] & 0xFF;
    bool applied = false;
    if (LoopCountPending(ram, s.p)) {
        LoopCountStep(ram, s.p, v);
        applied = true;
    }
    uint32_t msb = Ram_Read8(ram, s.p + SP_NRPN_MSB);
    // 20 and 30 are the loop markers, not the high half of a parameter number, so a value after
    // them must not count towards an NRPN pair.
    if (!applied && msb != 20 && msb != 30) {
        Ram_Write8(ram, s.p + SP_NRPN_LSB, uint8_t(v));
        Ram_Write8(ram, s.p + SP_NRPN_BYTES, uint8_t(Ram_Read8(ram, s.p + SP_NRPN_BYTES) + 1));
    }
    if (msb == 40) {
        // The table has 16 four-byte entries per seq: seq 2 with sep 3 is at 2 * 64 + 3 * 4 = 140.
        // The masks keep the index within 32 by 16 entries, and a zero entry means no callback.
        uint32_t callback =
            Ram_Read32(ram, SEQ_CALLBACK_TABLE_ADDR + 64u * (uint32_t(s.seq) & 31) + 4u * (uint32_t(s.sep) & 15));
        if (callback != 0) Core_CallAddressWith(ram, cpu, callback, {uint32_t(s.seq), uint32_t(s.sep), v});
    }
    NextDelta(ram, s.p);
}

// Handles controller 99: 20 opens a loop, 30 closes it, and anything else is the high half of an
// NRPN number.
void Seq_OnNrpnMsb(uint8_t* ram, CpuState& cpu) {
    Sep s = SepOf(ram, cpu);
    uint32_t p = s.p;
    uint32_t v = cpu[A2] & 0xFF;
    if (v == 20) {
        Ram_Write8(ram, p + SP_NRPN_MSB, 20);
        Ram_Write8(ram, p + SP_LOOP_ACTIVE, 1);
        NextDelta(ram, p);
        // Saved after the delta, so a jump back lands on the first event of the body and does not
        // run the start marker again.
        Ram_Write32(ram, p + SP_LOOP_START, Ram_Read32(ram, p + SP_POS));
    } else if (v == 30) {
        Ram_Write8(ram, p + SP_NRPN_MSB, 30);
        uint32_t count = Ram_Read8(ram, p + SP_LOOP_COUNT);
        if (count == 0) {
            Ram_Write8(ram, p + SP_LOOP_TAKEN, 0);
            // Without a count the end marker is passed and play goes on.
            NextDelta(ram, p);
        } else if (count < 127) {
            // The count is the total number of passes. With 3, the marker leaves 2 and jumps,
            // leaves 1 and jumps, then leaves 0 and goes on. The marker's delta is read before the
            // position is replaced, so it becomes the wait before the repeated body.
            count -= 1;
            Ram_Write8(ram, p + SP_LOOP_COUNT, uint8_t(count));
            NextDelta(ram, p);
            if (count == 0)
                Ram_Write8(ram, p + SP_LOOP_TAKEN, 0);
            else
                Ram_Write32(ram, p + SP_POS, Ram_Read32(ram, p + SP_LOOP_START));
        } else {
            // 127 and above repeat without end, as the count is never lowered. The delta still
            // adds to SP_TIME, but the body restarts with no wait.
            ReadDelta(ram, p);
            Ram_Write32(ram, p + SP_NEXT_TIME, 0);
            Ram_Write32(ram, p + SP_POS, Ram_Read32(ram, p + SP_LOOP_START));
        }
    } else {
        Ram_Write8(ram, p + SP_NRPN_MSB, uint8_t(v));
        Ram_Write8(ram, p + SP_NRPN_BYTES, uint8_t(Ram_Read8(ram, p + SP_NRPN_BYTES) + 1));
        NextDelta(ram, p);
    }
}

// Same effect as case 100 of Seq_OnControlChange, which does the work in place; this form is there
// for calls by address, as Seq_OnRpnMsb is for case 101.
void Seq_OnRpnLsb(uint8_t* ram, CpuState& cpu) {
    Sep s = SepOf(ram, cpu);
    Ram_Write8(ram, s.p + SP_RPN_LSB, uint8_t(cpu[A2]));
    Ram_Write8(ram, s.p + SP_RPN_BYTES, uint8_t(Ram_Read8(ram, s.p + SP_RPN_BYTES) + 1));
    NextDelta(ram, s.p);
}

void Seq_OnRpnMsb(uint8_t* ram, CpuState& cpu) {
    Sep s = SepOf(ram, cpu);
    Ram_Write8(ram, s.p + SP_RPN_MSB, uint8_t(cpu[A2]));
    Ram_Write8(ram, s.p + SP_RPN_BYTES, uint8_t(Ram_Read8(ram, s.p + SP_RPN_BYTES) + 1));
    NextDelta(ram, s.p);
}

// Controller 6 carries the value for whatever was announced before it. The tests go in order of
// priority: a waiting loop count, a complete RPN, then a complete NRPN; with none of them the
// value is dropped.
void Seq_OnNrpnDataEntry(uint8_t* ram, CpuState& cpu) {
    Sep s = SepOf(ram, cpu);
    uint32_t p = s.p;
    uint32_t v = cpu[A2] & 0xFF;
    uint32_t vab = Vab(ram, p), program = ChProgram(ram, p);
    if (LoopCountPending(ram, p)) {
        LoopCountStep(ram, p, v);
        NextDelta(ram, p);
    } else if (Ram_Read8(ram, p + SP_RPN_BYTES) == 2) {
        uint32_t msb = Ram_Read8(ram, p + SP_RPN_MSB), lsb = Ram_Read8(ram, p + SP_RPN_LSB);
        if (msb == 0 && lsb <= 2) {
            uint32_t n = ProgramToneCount(ram, cpu, vab, program);
            for (uint32_t t = 0; t < n; ++t) {
                EditTone(ram, cpu, vab, program, t, [&](uint32_t buf) {
                    // RPN 0 is the pitch bend range, set equally in both directions. RPN 1 and 2
                    // write the tones back unchanged.
                    if (lsb == 0) {
                        Ram_Write8(ram, buf + 12, uint8_t(v & 0x7F));
                        Ram_Write8(ram, buf + 13, uint8_t(v & 0x7F));
                    }
                    return true;
                });
            }
        }
        NextDelta(ram, p);
        // Clearing the count means the next value needs a newly sent parameter number; the NRPN
        // branch does likewise.
        Ram_Write8(ram, p + SP_RPN_BYTES, 0);
    } else if (Ram_Read8(ram, p + SP_NRPN_BYTES) != 2) {
        NextDelta(ram, p);
    } else {
        uint32_t msb = Ram_Read8(ram, p + SP_NRPN_MSB), param = Ram_Read8(ram, p + SP_NRPN_LSB);
        // The high half selects the tone and 16 stands for all of them. High half 3, low half 6
        // and value 10 set m[1] of tone 3 to 10.
        if (msb == 16) {
            uint32_t n = ProgramToneCount(ram, cpu, vab, program);
            for (uint32_t t = 0; t < n; ++t) NrpnParam(ram, cpu, vab, program, t, param, v);
        } else {
            // A tone number beyond the program's 16 records is refused by
            // NrpnParam.
            NrpnParam(ram, cpu, vab, program, msb, param, v);
        }
        NextDelta(ram, p);
        Ram_Write8(ram, p + SP_NRPN_BYTES, 0);
    }
}

void Seq_OnNrpnParam(uint8_t* ram, CpuState& cpu) {
    // a3 and the first twelve stack words are not used.
    uint32_t param = Core_StackArg(ram, cpu, 12);
    // The value is cut to a byte but the parameter is not, so a parameter above 19 is ignored
    // rather than wrapped. The score position is not touched.
    uint32_t value = Core_StackArg(ram, cpu, 13) & 0xFF;
    NrpnParam(ram, cpu, cpu[A0] & 0xFFFF, cpu[A1] & 0xFFFF, cpu[A2] & 0xFFFF, param, value);
}

// a2 is the event type: 0x51 changes the tempo and 0x2F ends the track.
void Seq_OnMetaEvent(uint8_t* ram, CpuState& cpu) {
    Sep s = SepOf(ram, cpu);
    uint32_t p = s.p;
    uint32_t type = cpu[A2] & 0xFF;
    if (type == 0x51) {
        // The three tempo bytes follow the type directly, with no length byte. Separate statements
        // fix the order of the reads.
        uint32_t t = uint32_t(ReadByte(ram, p)) << 16;
        t |= uint32_t(ReadByte(ram, p)) << 8;
        t |= ReadByte(ram, p);
        // The quotient is cut, not rounded as in the open: 700000 gives 85 here and 86 there.
        Ram_Write32(ram, p + SP_TEMPO, Core_DivU32(60000000u, t, INTERPRET_EVENT_BREAK));
        Seq_ApplyStepRule(ram, p, INTERPRET_EVENT_BREAK);
        NextDelta(ram, p);
    } else if (type == 0x2F) {
        int32_t done = RS16(ram, p + SP_PLAYS_DONE) + 1;
        Ram_Write16(ram, p + SP_PLAYS_DONE, uint16_t(done));
        int32_t count = RS16(ram, p + SP_PLAY_COUNT);
        uint32_t first = Ram_Read32(ram, p + SP_FIRST_EVENT);
        // A play count of 0 repeats for ever. With 2, the first end makes done 1 and replays, and
        // the second makes it 2 and finishes.
        if (count == 0 || done < count) {
            // The replay starts at the first event with no wait, since SP_FIRST_EVENT lies past
            // the opening delta. The tempo in force is kept.
            Ram_Write32(ram, p + SP_POS, first);
            Ram_Write32(ram, p + SP_TIME, 0);
            Ram_Write8(ram, p + SP_LOOP_ACTIVE, 0);
            Ram_Write32(ram, p + SP_NEXT_TIME, 0);
            if (count != 0) Ram_Write32(ram, p + SP_LOOP_START, first);
        } else {
            uint32_t flags = Ram_Read32(ram, p + SP_FLAGS);
            flags &= ~(SEQ_FLAG_PLAYING | SEQ_FLAG_RESUME | SEQ_FLAG_PAUSE);
            flags |= SEQ_FLAG_COUNT_DONE | SEQ_FLAG_STOP;
            Ram_Write32(ram, p + SP_FLAGS, flags);
            Ram_Write8(ram, p + SP_SOUNDING, 0);
            Ram_Write32(ram, p + SP_LOOP_START, first);
            // 255 means that no other player follows; otherwise that player is restarted before
            // this one's voices are keyed off.
            uint32_t nextSeq = Ram_Read8(ram, p + SP_NEXT_SEQ);
            if (nextSeq != 255) {
                Core_Call(ram, cpu, Seq_RestartSep, {nextSeq, Ram_Read8(ram, p + SP_NEXT_SEP)});
                Core_Call(ram, cpu, g_SeqVoiceCalls.keyOffSeq, {s.id});
            }
            Core_Call(ram, cpu, g_SeqVoiceCalls.keyOffSeq, {s.id});
            // No delta follows the end of the track, so one step is stored as the next time.
            Ram_Write32(ram, p + SP_NEXT_TIME, uint32_t(int32_t(RS16(ram, p + SP_STEP))));
        }
    }
}

DM_ROUTINES(
    DM_ROUTINE(0x80059AFC, Seq_InitFromData),
    DM_ROUTINE(0x8005A00C, Seq_InterpretEvent),
    DM_ROUTINE(0x8005A2A4, Seq_OnNoteEvent),
    DM_ROUTINE(0x8005A388, Seq_OnProgramChange),
    DM_ROUTINE(0x8005A400, Seq_OnControlChange),
    DM_ROUTINE(0x8005A964, Seq_OnToneModeControl),
    DM_ROUTINE(0x8005AAB0, Seq_OnResetControllers),
    DM_ROUTINE(0x8005AB78, Seq_CallMarkerCallback),
    DM_ROUTINE(0x8005ACA4, Seq_OnNrpnMsb),
    DM_ROUTINE(0x8005ADF0, Seq_OnRpnLsb),
    DM_ROUTINE(0x8005AE68, Seq_OnRpnMsb),
    DM_ROUTINE(0x8005AEE0, Seq_OnNrpnDataEntry),
    DM_ROUTINE(0x8005B468, Seq_OnNrpnParam),
    DM_ROUTINE(0x8005B73C, Seq_OnPitchBend),
    DM_ROUTINE(0x8005B7E8, Seq_OnMetaEvent),
    DM_ROUTINE(0x8005BB50, Seq_ReadDeltaTime));
