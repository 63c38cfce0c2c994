// The flush of the voice manager's register image to the platform sound
// processor, the immediate key-on and key-off of tones with VAG 255, and the
// voices-playing query.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"
#include "platform/sound/spu_platform.h"

// Bank tables the flush and the immediate key-on read (per vab id 0-15).
constexpr uint32_t SPU_MEMORY_END = 0x80000;

void Voice_FlushToPlatform(uint8_t* ram, CpuState& cpu);
void Voice_KeyOnNow(uint8_t* ram, CpuState& cpu);
void Voice_KeyOffNow(uint8_t* ram, CpuState& cpu);
void Spu_QueryVoicesPlaying(uint8_t* ram, CpuState& cpu);

// The end of the sample that starts at SPU address start: the next VAG of
// the open bank whose body holds it, else the end of sound memory.
uint32_t Voice_FindSampleEnd(const uint8_t* ram, uint32_t start);

// The platform operations the flush uses. They point at the platform sound
// processor; a test may point them at a recorder of its own.
struct VoicePlatformOps {
    void (*setVoiceAttr)(const VoiceAttr& attr);
    void (*setKey)(int on, uint32_t mask);
    void (*setMaxLength)(int voice, int32_t bytes);
    // The voice's envelope level now, 0 (silent, release over) to 0x7FFF.
    // The console library read the sound processor's envelope register back
    // into the voice record's +6 marker on every flush; a marker of 0 is what
    // makes a keyed-off voice free again.
    uint16_t (*envelopeValue)(int voice);
    // Bit v set when platform voice v is playing (Spu_QueryVoicesPlaying).
    uint32_t (*playingMask)();
};
extern VoicePlatformOps g_VoicePlatform;
void Voice_ResetPlatformOps();
