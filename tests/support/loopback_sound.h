// OpenAL Soft's loopback device in place of the program's default device,
// for tests that want the sound mixed in game time rather than wall time: the
// loopback device mixes only when asked, so the platform's voices play out
// (and their sources stop) at the same game frame however long the machine
// takes over each frame.
//
// A test program that uses it is linked with
// -Wl,--wrap=alcOpenDevice -Wl,--wrap=alcCreateContext (CMake:
// duskmoor_loopback_sound(target)); the program's sound start-up then opens
// the loopback device, rendering mono 16-bit samples at the rate it asks for,
// and the game harness mixes the sound ticks of every frame it presents.
#pragma once
#include <cstdint>

#include "tests/support/wave_capture.h"

// Whether the program's sound start-up got the loopback device.
bool LoopbackSound_Ready();
// Mixes the next `samples` samples into out (mono, 16-bit).
void LoopbackSound_Render(int16_t* out, uint32_t samples);
// Mixes (and drops) 20 ms of sound for each sound tick since the last call:
// the game harness calls it at every frame it presents.
void LoopbackSound_MixTicks();

// Keeps what LoopbackSound_MixTicks mixes from now on instead of dropping
// it, in game time: 882 samples (20 ms at 44100 Hz) for each sound tick
// after this one. What the game keys before the next tick is heard from the
// recording's start.
void LoopbackSound_StartRecording();
// Where in the recording (ms from its start) the sound of what the game
// does now begins: 20 ms for each sound tick run since the recording began.
double LoopbackSound_RecordingMsNow();
// The recording so far (mono, 16-bit, 44100 Hz), after mixing the ticks
// that have run.
WaveCapture LoopbackSound_Recording();
