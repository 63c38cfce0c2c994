// The SEQ score format: header, variable-length delta times and the event
// interpreter (notes, running status, program, controllers with loops and
// markers, RPN/NRPN tone and reverb edits, pitch bend, tempo, end of score).
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

constexpr uint32_t SEQ_HEADER_SIZE = 15;
constexpr uint32_t SEQ_MSG_NOT_SCORE_ADDR = 0x800132B4;
constexpr uint32_t SEQ_MSG_BAD_VERSION_ADDR = 0x8001329C;

// The voice-manager routines the score drives. The program always points
// them at the voice manager; tests put recorders in their place.
struct SeqVoiceCalls {
    HostFunction noteOn;               // Voice_SeqNoteOn
    HostFunction noteOff;              // Voice_SeqNoteOff
    HostFunction updateChannelVolume;  // Voice_UpdateChannelVolume
    HostFunction pitchBendChannel;     // Voice_PitchBendChannel
    HostFunction keyOffSeq;            // Voice_KeyOffSeq
};
extern SeqVoiceCalls g_SeqVoiceCalls;
void Seq_ResetVoiceCalls();

void Seq_InitFromData(uint8_t* ram, CpuState& cpu);
void Seq_ReadDeltaTime(uint8_t* ram, CpuState& cpu);
void Seq_InterpretEvent(uint8_t* ram, CpuState& cpu);
void Seq_OnNoteEvent(uint8_t* ram, CpuState& cpu);
void Seq_OnProgramChange(uint8_t* ram, CpuState& cpu);
void Seq_OnControlChange(uint8_t* ram, CpuState& cpu);
void Seq_OnToneModeControl(uint8_t* ram, CpuState& cpu);
void Seq_OnResetControllers(uint8_t* ram, CpuState& cpu);
void Seq_CallMarkerCallback(uint8_t* ram, CpuState& cpu);
void Seq_OnNrpnMsb(uint8_t* ram, CpuState& cpu);
void Seq_OnRpnLsb(uint8_t* ram, CpuState& cpu);
void Seq_OnRpnMsb(uint8_t* ram, CpuState& cpu);
void Seq_OnNrpnDataEntry(uint8_t* ram, CpuState& cpu);
void Seq_OnNrpnParam(uint8_t* ram, CpuState& cpu);
void Seq_OnPitchBend(uint8_t* ram, CpuState& cpu);
void Seq_OnMetaEvent(uint8_t* ram, CpuState& cpu);
