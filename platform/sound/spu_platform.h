// The console's sound processor on the desktop: 512 KB of sound memory, the
// 24 voices as OpenAL Soft sources with one buffer each, the console's 4-bit
// ADPCM decoded into 16-bit mono PCM at 44100 Hz when a voice is keyed on.
#pragma once
#include <cstdint>

#include "platform/sound/envelope.h"

struct SDL_mutex;

// Sound memory size; SPU addresses are byte offsets 0..0x7FFFF.
constexpr uint32_t SPU_REALMEMSIZE = 0x80000;
constexpr int SPU_VOICE_COUNT = 24;
// Samples the shared decode buffer holds (1 MB of 16-bit PCM).
constexpr uint32_t SPU_DECODE_BUFFER_SAMPLES = 524288;
constexpr int SPU_OUTPUT_RATE = 44100;

// The emulated sound memory and the host pointer the next SpuWrite copies
// to. Transfer routines set the pointer with Spu_SetTransferAddress (or to
// SpuRAM + address); SpuWrite never moves it and bounds every copy to
// SpuRAM, whatever the pointer holds.
extern uint8_t SpuRAM[SPU_REALMEMSIZE];
extern uint8_t* SpuTransferPointer;
// Transfer-busy word; cleared by every SpuWrite (every transfer here is done
// when its call returns).
extern uint32_t SpuTransferBusy;
// 1 once ZerI_SPUAL_InitSound has run (also without a device).
extern uint32_t SpuReady;
// 1 when the device offered ALC_EXT_EFX and the reverb slot is set up.
extern uint32_t EfxAvailable;
// Last value given to the reverb switch.
extern uint32_t ReverbEnabled;
// Guards PlatformVoices and their sources.
extern SDL_mutex* SpuMutex;

// The console's voice-attribute record, member for member.
struct VoiceAttr {
    uint32_t voiceMask;   // bit v = voice v
    uint32_t attrMask;    // SPU_ATTR_* bits
    int16_t volumeLeft;
    int16_t volumeRight;
    int16_t volumeModeLeft;
    int16_t volumeModeRight;
    int16_t currentVolumeLeft;
    int16_t currentVolumeRight;
    uint16_t pitch;       // 4096 = the sample's own rate
    uint16_t note;
    uint16_t sampleNote;
    int16_t envelopeValue;
    uint32_t startAddress;  // SPU address
    uint32_t loopAddress;   // SPU address
    int32_t attackMode;
    int32_t sustainMode;
    int32_t releaseMode;
    uint16_t attackRate;
    uint16_t decayRate;
    uint16_t sustainRate;
    uint16_t releaseRate;
    uint16_t sustainLevel;
    uint16_t adsr1;
    uint16_t adsr2;
};

// Attribute-mask bits of VoiceAttr.
enum : uint32_t {
    SPU_ATTR_VOLL = 0x1,
    SPU_ATTR_VOLR = 0x2,
    SPU_ATTR_VOLMODEL = 0x4,
    SPU_ATTR_VOLMODER = 0x8,
    SPU_ATTR_PITCH = 0x10,
    SPU_ATTR_NOTE = 0x20,
    SPU_ATTR_SAMPLE_NOTE = 0x40,
    SPU_ATTR_WDSA = 0x80,  // start address
    SPU_ATTR_ADSR_AMODE = 0x100,
    SPU_ATTR_ADSR_SMODE = 0x200,
    SPU_ATTR_ADSR_RMODE = 0x400,
    SPU_ATTR_ADSR_AR = 0x800,
    SPU_ATTR_ADSR_DR = 0x1000,
    SPU_ATTR_ADSR_SR = 0x2000,
    SPU_ATTR_ADSR_RR = 0x4000,
    SPU_ATTR_ADSR_SL = 0x8000,
    SPU_ATTR_LSAX = 0x10000,  // loop address
    SPU_ATTR_ADSR_ADSR1 = 0x20000,
    SPU_ATTR_ADSR_ADSR2 = 0x40000,
    // Any of these recomputes the envelope from ADSR1 and ADSR2.
    SPU_ATTR_ANY_ADSR = 0x100 | 0x800 | 0x1000 | 0x2000 | 0x4000 | 0x8000 | 0x20000 | 0x40000,
};

// The voices' two volumes: the music's (the sequencer's notes) and the
// sound effects'. The console's sound processor mixed all 24 voices alike;
// which is which is known to the console sound library that keys them
// (its voice records name the owner), and it tells the platform at each
// key-on.
enum : uint8_t { SPU_GROUP_MUSIC = 0, SPU_GROUP_EFFECTS = 1 };

// One platform voice.
struct PlatformVoice {
    VoiceAttr attributes;   // last values applied (volumes, pitch, addresses, ADSR)
    uint32_t buffer;        // OpenAL buffer name
    uint32_t source;        // OpenAL source name; 0 = no source, the voice is passed by
    uint16_t sampleChanged; // raised when the start or loop address changes
    int32_t maxLength;      // bound in bytes for the next decode; <= 0 = none
    uint8_t sampleLoops;    // the decoded sample has loop points: every key-on loops it
    uint8_t group;          // SPU_GROUP_MUSIC or SPU_GROUP_EFFECTS: whose volume scales it
    VoiceEnvelope envelope;
};
extern PlatformVoice PlatformVoices[SPU_VOICE_COUNT];

// The shared decode buffer.
extern int16_t DecodeBuffer[SPU_DECODE_BUFFER_SAMPLES];

// The five (f1, f2) predictor pairs of the console's ADPCM format.
extern const float AdpcmFilterTable[5][2];

// 1 when the sound processor is up (or was already), 0 when no device could
// be used. Safe to call more than once.
int ZerI_SPUAL_InitSound();
// The sound processor's shutdown, part of the platform layer's: every voice
// stopped, the sources, buffers and the reverb deleted, the context and the
// device closed (a device left open is never finished: OpenAL Soft's wave
// writer completes its file only at the close). Nothing when none is open;
// InitSound opens them anew.
void ZerI_SPUAL_Finalise();
// Copies length bytes into SpuRAM at SpuTransferPointer; the part that would
// pass the end of sound memory is dropped with the SPU warning. Returns
// length.
uint32_t SpuWrite(const void* source, uint32_t length);
// SpuTransferPointer := SpuRAM + spuAddress (an address past the end is kept
// as it is and refused by SpuWrite).
void Spu_SetTransferAddress(uint32_t spuAddress);
// The SPU address SpuTransferPointer stands at (may lie outside 0..0x80000).
int64_t Spu_TransferOffset();

void ZerI_SPUAL_SetVoiceAttr(const VoiceAttr& attributes);
// on != 0: key the voices of mask on; on == 0: key them off.
void ZerI_SPUAL_SetKey(int on, uint32_t voiceMask);
const char* ZerI_SPUAL_GetErrorName(int code);
// Decodes length bytes of ADPCM blocks from source (a pointer into SpuRAM;
// the decode never reads past the end of SpuRAM nor writes past
// DecodeBuffer). Returns the samples written; loopStart and loopLength are
// written only when an end block with the repeat flag is met.
int ZerI_SPUAL_DecodeADPCM(const uint8_t* source, int length, int* loopStart, int* loopLength);
// The same decode of any host buffer into out (capacity samples). Used by
// tests and benchmarks; ZerI_SPUAL_DecodeADPCM calls it.
int ZerI_SPUAL_DecodeADPCMInto(const uint8_t* source, int length, int16_t* out, int capacity,
                               int* loopStart, int* loopLength);

// The reverb switch: loads the reverb effect into the effect slot (on != 0)
// or empties it. Does nothing without EFX or before start-up. Does not take
// SpuMutex. Returns the previous ReverbEnabled.
uint32_t ZerI_SPUAL_SetReverb(uint32_t on);
// Stops all 24 sources at once (the sequencer pause, the still-screen wait).
// Does not take SpuMutex.
void ZerI_SPUAL_StopAllSources();
// The same under SpuMutex, for callers on the main thread while the tick
// thread's envelope steps and key changes may touch the same sources (the
// menus' music pause).
void ZerI_SPUAL_StopAllVoices();

// The group of a voice's next notes (kept until it is told another).
void ZerI_SPUAL_SetVoiceGroup(int voice, int group);
// The volumes of the settings in force (platform/system/settings.h): the
// master volume as the listener's gain, the music and effects volumes as
// a factor on the gain of each voice of their group, the playing ones at
// once. Start-up applies them too.
void ZerI_SPUAL_ApplyVolumes();
// The settings menu's pause of the sound: every playing voice paused where
// it is, then played on from there (voices the game itself paused stay
// paused). Both take SpuMutex.
void ZerI_SPUAL_PauseAll();
void ZerI_SPUAL_ResumeAll();

// Queries for the voice flush (each takes SpuMutex).
void ZerI_SPUAL_SetMaxLength(int voice, int32_t bytes);
// Bit v set when voice v has a source that is AL_PLAYING.
uint32_t ZerI_SPUAL_PlayingMask();
// The envelope level of voice v as the console register reads it: 0..0x7FFF.
uint16_t ZerI_SPUAL_GetEnvelopeValue(int voice);
