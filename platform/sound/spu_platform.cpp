/*
 * Plays the console's 24 voices through OpenAL: sample bytes land in SpuRAM, are decoded to 16-bit
 * PCM at a key-on that follows an address change, and sound from one source and one buffer per
 * voice. ZerI_SPUAL_InitSound comes first; without a device the voices keep source 0 and are
 * passed over. The usual path is Spu_SetTransferAddress and SpuWrite for the data,
 * ZerI_SPUAL_SetVoiceAttr for address, volume, pitch and envelope, then ZerI_SPUAL_SetKey. From
 * then on ZerI_SPUAL_StepEnvelopes has to run periodically, since it moves the envelope levels on
 * and turns them into gains. Threads share PlatformVoices under SpuMutex, taken through SpuLock.
 */
#include "platform/sound/spu_platform.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include <SDL2/SDL_mutex.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/system/settings.h"
#include "platform/system/zeri_log.h"

uint8_t SpuRAM[SPU_REALMEMSIZE];
uint8_t* SpuTransferPointer = nullptr;
uint32_t SpuTransferBusy = 0;
uint32_t SpuReady = 0;
uint32_t EfxAvailable = 0;
uint32_t ReverbEnabled = 0;
// Created by the first ZerI_SPUAL_InitSound and kept through ZerI_SPUAL_Finalise, so a thread that
// still calls in after the shutdown finds a valid mutex.
SDL_mutex* SpuMutex = nullptr;
PlatformVoice PlatformVoices[SPU_VOICE_COUNT];
// One buffer serves all voices: each decode overwrites the last. That works because alBufferData
// copies the samples before SetKey goes on to the next voice, all under SpuMutex.
int16_t DecodeBuffer[SPU_DECODE_BUFFER_SAMPLES];

// All values are whole 64ths (1.796875 = 115/64), so float holds them exactly and the decoder's
// predictor starts from exact factors.
const float AdpcmFilterTable[5][2] = {
    {0.0f, 0.0f}, {0.9375f, 0.0f}, {1.796875f, -0.8125f}, {1.53125f, -0.859375f}, {1.90625f, -0.9375f},
};

namespace {

ALCdevice* g_device = nullptr;
ALCcontext* g_context = nullptr;
ALuint g_effectSlot = 0;
ALuint g_effect = 0;
LPALAUXILIARYEFFECTSLOTI g_alAuxiliaryEffectSloti = nullptr;

constexpr ALenum RESAMPLER_PROPERTY = 0x1212;  // AL_SOURCE_RESAMPLER_SOFT
constexpr ALenum LOOP_POINTS_PROPERTY = 0x2015;  // AL_LOOP_POINTS_SOFT

// Holds SpuMutex for a scope, early returns included. Before the first InitSound there is no mutex
// and the lock does nothing.
struct SpuLock {
    SpuLock() {
        if (SpuMutex) SDL_LockMutex(SpuMutex);
    }
    ~SpuLock() {
        if (SpuMutex) SDL_UnlockMutex(SpuMutex);
    }
};

// A console volume (0x4000 = full) as a factor 0..1. Negative values (the
// console's inverted phase) and values above full count as the nearest end,
// so no negative gain and no NaN angle reaches OpenAL.
float VolumeFactor(int16_t v) {
    // 0x2000 gives 0.5. The clamp also keeps asin and acos in ApplyVolumes inside their domain.
    float f = float(v) / 16384.0f;
    return std::clamp(f, 0.0f, 1.0f);
}

// The factor of a voice's group volume.
float GroupGain(const PlatformVoice& voice) {
    // Any group other than effects counts as music. The setting is read at each call, so a changed
    // percentage takes hold with the next gain written; 80 gives 0.8.
    const int percent = voice.group == SPU_GROUP_EFFECTS ? ZerI_Settings.effectsVolume : ZerI_Settings.musicVolume;
    return std::clamp(float(percent) / 100.0f, 0.0f, 1.0f);
}

// The voices the menu's pause stopped where they were.
uint32_t g_pausedByMenu = 0;

void ApplyVolumes(PlatformVoice& voice) {
    float l = VolumeFactor(voice.attributes.volumeLeft);
    float r = VolumeFactor(voice.attributes.volumeRight);
    // Both angles together run from 0 to pi, which becomes a pan of -0.5 to 0.5. Left only (l = 1,
    // r = 0) gives 0 + 0, so -0.5; right only gives pi/2 + pi/2, so 0.5; equal volumes, two zeros
    // included, give pi/2 and the centre.
    float pan = ((std::asin(r) + std::acos(l)) / float(M_PI) * 2.0f - 1.0f) * 0.5f;
    // Rounding in asin and acos can pass the ends by a hair.
    pan = std::clamp(pan, -0.5f, 0.5f);
    // Only the direction counts, as InitSound turns distance attenuation off and makes the sources
    // listener-relative. At pan 0.5 the point is (1.5, 0, -0.866), 60 degrees to the right of
    // straight ahead.
    alSource3f(voice.source, AL_POSITION, pan * 3.0f, 0.0f, -std::sqrt(1.0f - pan * pan));
    alSourcef(voice.source, AL_GAIN, (l + r) / 2.0f * GroupGain(voice));
}

// The full gain of a sounding voice: mean of both volumes, times envelope level, times group
// volume. Left at full, right at 0, level 0.5 and a group at 80 percent give 0.5 * 0.5 * 0.8 =
// 0.2. The master volume is not in it, since it sits on the listener.
float VoiceGain(const PlatformVoice& voice) {
    return (VolumeFactor(voice.attributes.volumeRight) + VolumeFactor(voice.attributes.volumeLeft)) / 2.0f *
           std::clamp(voice.envelope.level, 0.0f, 1.0f) * GroupGain(voice);
}

// Needs a current context, because the EFX functions are looked up at run time. EfxAvailable
// becomes 1 only when all five were found; on the early return it stays 0 and the reverb switch
// leaves OpenAL alone.
void SetUpEfx() {
    auto genEffects = reinterpret_cast<LPALGENEFFECTS>(alGetProcAddress("alGenEffects"));
    auto effecti = reinterpret_cast<LPALEFFECTI>(alGetProcAddress("alEffecti"));
    auto effectf = reinterpret_cast<LPALEFFECTF>(alGetProcAddress("alEffectf"));
    auto genSlots = reinterpret_cast<LPALGENAUXILIARYEFFECTSLOTS>(alGetProcAddress("alGenAuxiliaryEffectSlots"));
    g_alAuxiliaryEffectSloti =
        reinterpret_cast<LPALAUXILIARYEFFECTSLOTI>(alGetProcAddress("alAuxiliaryEffectSloti"));
    if (!genEffects || !effecti || !effectf || !genSlots || !g_alAuxiliaryEffectSloti) {
        ZerI_Log_Plain("[Zer-I] PSX SPU effects are NOT supported!\n");
        return;
    }
    genSlots(1, &g_effectSlot);
    genEffects(1, &g_effect);
    effecti(g_effect, AL_EFFECT_TYPE, AL_EFFECT_REVERB);
    effectf(g_effect, AL_REVERB_GAIN, 0.45f);
    effectf(g_effect, AL_REVERB_GAINHF, 0.25f);
    effectf(g_effect, AL_REVERB_DECAY_TIME, 2.0f);
    effectf(g_effect, AL_REVERB_DECAY_HFRATIO, 0.9f);
    effectf(g_effect, AL_REVERB_REFLECTIONS_DELAY, 0.08f);
    effectf(g_effect, AL_REVERB_REFLECTIONS_GAIN, 0.2f);
    effectf(g_effect, AL_REVERB_DIFFUSION, 0.9f);
    effectf(g_effect, AL_REVERB_DENSITY, 0.1f);
    EfxAvailable = 1;
    ZerI_Log_Plain("[Zer-I] PSX SPU effects are supported and initialized\n");
    // The slot takes over the effect's parameters at this call, so it has to follow the settings
    // above; a later change to g_effect is not heard until the effect is loaded again.
    g_alAuxiliaryEffectSloti(g_effectSlot, AL_EFFECTSLOT_EFFECT, ALint(g_effect));
}

// ALSA's library prints every step of a failed search for a sound card on
// standard error (ten lines on a machine without one) through this handler.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// A player without a sound device is told so once, in one line of the log;
// the libraries' own reports of the same search (OpenAL Soft's "(EE)" lines,
// ALSA's parse errors) read like a crash in a terminal and stay out of it.
// A player who sets ALSOFT_LOGLEVEL asked for the libraries' words and
// gets both. Done before the first call into OpenAL, which reads the level
// then.
void QuietSoundLibraries() {
    static bool done = false;
    if (done) return;
    done = true;
    if (std::getenv("ALSOFT_LOGLEVEL")) return;
    setenv("ALSOFT_LOGLEVEL", "0", 0);
    // The library OpenAL Soft's ALSA backend loads, where the system has it;
    // kept loaded, so the handler is the one its backend finds.
    if (void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL)) {
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        using SetHandler = int (*)(Handler);
        if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(QuietAlsa);
    }
}

bool g_toldNoDevice = false;
// InitSound tries the device anew on each call while none is open, so the flag keeps the warning
// to one line. The 0 is InitSound's own result.
int NoDevice() {
    if (!g_toldNoDevice) ZerI_Log_Warn("[Zer-I] No sound device was found: the game plays without sound.\n");
    g_toldNoDevice = true;
    return 0;
}

}  // namespace

// Meant for alcGetError. alGetError uses the same numbers from 0xA001 to 0xA005 under other names,
// so its codes would be misnamed here.
const char* ZerI_SPUAL_GetErrorName(int code) {
    switch (code) {
        case 0: return "AL_NO_ERROR";
        case 0xA001: return "ALC_INVALID_DEVICE";
        case 0xA002: return "ALC_INVALID_CONTEXT";
        case 0xA003: return "ALC_INVALID_ENUM";
        case 0xA004: return "ALC_INVALID_VALUE";
        case 0xA005: return "ALC_OUT_OF_MEMORY";
        default: return "AL_UNKNOWN";
    }
}

int ZerI_SPUAL_InitSound() {
    if (!SpuMutex) SpuMutex = SDL_CreateMutex();
    // A repeated call must not wipe samples already uploaded, so the memory is cleared only while
    // SpuReady is 0.
    if (!SpuReady) {
        std::memset(SpuRAM, 0, sizeof SpuRAM);
        SpuTransferPointer = nullptr;
    }
    // Set before the device is tried: uploads and attribute calls then work the same on a machine
    // without sound, with the voices skipped for want of a source.
    SpuReady = 1;
    if (g_device) return 1;

    QuietSoundLibraries();
    const ALCchar* list = alcGetString(nullptr, ALC_DEVICE_SPECIFIER);
    if (!list || !*list) return NoDevice();
    // OpenAL Soft lists its own name even when none of its backends can
    // play: the default device either opens or there is no sound device.
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device) return NoDevice();
    // The list is a run of zero-terminated names closed by an empty one, so the step is the name's
    // length plus its terminator.
    for (const ALCchar* p = list; *p; p += std::strlen(p) + 1) ZerI_Log_Notice("[Zer-I] found sound device: %s\n", p);
    const ALCint attrs[] = {ALC_FREQUENCY, SPU_OUTPUT_RATE, ALC_MAX_AUXILIARY_SENDS, 2, 0};
    ALCcontext* context = alcCreateContext(device, attrs);
    ALCenum err = alcGetError(device);
    if (err != ALC_NO_ERROR || !context) {
        ZerI_Log_Error("ZerI_SPUAL_InitSound", "alcCreateContext error: %s\n", ZerI_SPUAL_GetErrorName(err));
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        return 0;
    }
    alcMakeContextCurrent(context);
    err = alcGetError(device);
    if (err != ALC_NO_ERROR) {
        ZerI_Log_Error("ZerI_SPUAL_InitSound", "alcMakeContextCurrent error: %s\n", ZerI_SPUAL_GetErrorName(err));
        alcDestroyContext(context);
        alcCloseDevice(device);
        return 0;
    }
    // The globals are set only once the context is current. Every failure above closes what it
    // opened and leaves g_device null, so a later call can try again.
    g_device = device;
    g_context = context;

    alListenerf(AL_GAIN, std::clamp(float(ZerI_Settings.masterVolume) / 100.0f, 0.0f, 1.0f));
    alDistanceModel(AL_NONE);
    {
        // SpuReady is 1 already, so another thread may be stepping envelopes while the voices are
        // reset and get their sources.
        SpuLock lock;
        for (PlatformVoice& v : PlatformVoices) {
            v = PlatformVoice{};
            alGenSources(1, &v.source);
            alGenBuffers(1, &v.buffer);
            alSourcei(v.source, RESAMPLER_PROPERTY, 2);
            // Positions are then measured from the listener, which is what ApplyVolumes counts on
            // when it writes a pan as a position.
            alSourcei(v.source, AL_SOURCE_RELATIVE, AL_TRUE);
        }
    }
    alGetError();  // the resampler property is OpenAL Soft's; elsewhere it may be refused

    EfxAvailable = 0;
    if (alcIsExtensionPresent(device, "ALC_EXT_EFX")) {
        SetUpEfx();
    } else {
        ZerI_Log_Plain("[Zer-I] PSX SPU effects are NOT supported!\n");
    }
    ZerI_SPUAL_BuildEnvelopeRateTable();
    return 1;
}

void ZerI_SPUAL_Finalise() {
    if (!g_device) return;
    {
        // The names are zeroed under the lock, so a thread that waits for it afterwards finds
        // source 0 and passes the voice by.
        SpuLock lock;
        for (PlatformVoice& v : PlatformVoices) {
            if (v.source) {
                alSourceStop(v.source);
                // OpenAL refuses to delete a buffer that a source still holds, so it is detached
                // before the deletions.
                alSourcei(v.source, AL_BUFFER, 0);
                alDeleteSources(1, &v.source);
            }
            if (v.buffer) alDeleteBuffers(1, &v.buffer);
            v.source = 0;
            v.buffer = 0;
        }
    }
    // Must come before the context is released: both the lookups and the deletions need it
    // current. The slot is emptied first so that it no longer holds the effect.
    if (EfxAvailable) {
        auto deleteEffects = reinterpret_cast<LPALDELETEEFFECTS>(alGetProcAddress("alDeleteEffects"));
        auto deleteSlots =
            reinterpret_cast<LPALDELETEAUXILIARYEFFECTSLOTS>(alGetProcAddress("alDeleteAuxiliaryEffectSlots"));
        if (g_alAuxiliaryEffectSloti) g_alAuxiliaryEffectSloti(g_effectSlot, AL_EFFECTSLOT_EFFECT, AL_EFFECT_NULL);
        if (deleteSlots) deleteSlots(1, &g_effectSlot);
        if (deleteEffects) deleteEffects(1, &g_effect);
    }
    g_effectSlot = g_effect = 0;
    g_alAuxiliaryEffectSloti = nullptr;
    EfxAvailable = 0;
    // A context is to be destroyed only when it is not current, and a device closed only after its
    // contexts are gone; hence this order.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(g_context);
    alcCloseDevice(g_device);
    g_context = nullptr;
    g_device = nullptr;
    // A new start is a new sound processor, its memory cleared.
    SpuReady = 0;
}

void Spu_SetTransferAddress(uint32_t spuAddress) {
    // Integer arithmetic, so an address past the end gives no out-of-bounds
    // pointer arithmetic; SpuWrite refuses what lies outside.
    SpuTransferPointer = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(SpuRAM) + spuAddress);
}

int64_t Spu_TransferOffset() {
    // Subtracting integers keeps this defined for pointers outside SpuRAM. A null pointer gives a
    // negative offset, which SpuWrite answers by storing nothing.
    return int64_t(reinterpret_cast<intptr_t>(SpuTransferPointer) - reinterpret_cast<intptr_t>(SpuRAM));
}

uint32_t SpuWrite(const void* source, uint32_t length) {
    int64_t offset = Spu_TransferOffset();
    // 64 bits, so offset plus a length near 4 GB cannot wrap and slip under the limit. With offset
    // 0x7FFF0 and length 0x20 the end is 0x80010: the warning says 16 bytes, 16 are stored and 32
    // is returned.
    int64_t end = offset + int64_t(length);
    if (end > int64_t(SPU_REALMEMSIZE)) {
        ZerI_Log_Plain("[Zer-I] SPU WARNING: SpuWrite exceeded SPU_REALMEMSIZE by %d bytes!\n",
                       int(end - int64_t(SPU_REALMEMSIZE)));
    }
    // Only the bytes that fall inside sound memory are stored; a pointer
    // before its start or past its end stores nothing.
    if (source && offset >= 0 && offset < int64_t(SPU_REALMEMSIZE)) {
        int64_t n = std::min<int64_t>(length, int64_t(SPU_REALMEMSIZE) - offset);
        // memmove, because the source may itself lie in SpuRAM and overlap the target.
        if (n > 0) std::memmove(SpuRAM + offset, source, size_t(n));
    }
    SpuTransferBusy = 0;
    return length;
}

int ZerI_SPUAL_DecodeADPCMInto(const uint8_t* source, int length, int16_t* out, int capacity, int* loopStart,
                               int* loopLength) {
    if (length < 1 || !source || !out) return 0;
    int n = 0;
    // The last two samples, carried from block to block and starting at silence.
    double h1 = 0.0, h2 = 0.0;
    int remembered = 0;
    // Each 16-byte block holds two header bytes and 28 four-bit samples. A last block of fewer
    // than 16 bytes is not decoded.
    for (int64_t k = 0; 16 * k + 16 <= length; ++k) {
        // A sample with no end flag in the first 18724 blocks would run past
        // the buffer: the decode stops at the last whole block that fits.
        if (n + 28 > capacity) break;
        const uint8_t* b = source + 16 * k;
        int filter = b[0] >> 4;
        if (filter > 4) filter = 0;
        int shift = b[0] & 0x0F;
        uint8_t flags = b[1];
        // Marks this block's first sample as the loop start; the last such mark wins. Without one
        // it stays 0 and a repeating sample loops as a whole.
        if (flags & 4) remembered = n;
        const double f1 = AdpcmFilterTable[filter][0];
        const double f2 = AdpcmFilterTable[filter][1];
        // d x 2^(12 - shift): an integer factor up to shift 12, a fraction
        // for the shifts 13-15 that the format leaves undefined.
        const double scale = std::ldexp(1.0, 12 - shift);
        for (int i = 0; i < 28; ++i) {
            // The low half of each byte is the earlier sample. The next line reads the four bits
            // as signed: 0x7 is 7, 0x8 is -8, 0xF is -1.
            int nibble = (b[2 + i / 2] >> ((i & 1) * 4)) & 0xF;
            int d = nibble >= 8 ? nibble - 16 : nibble;
            // With filter 1, shift 12, d = 1 and h1 = 100 this is 1 + 93.75 = 94.75. The history
            // keeps 94.75 while 94 is stored: rounding and clamping touch only the output, so they
            // do not feed back into later samples.
            double s = double(d) * scale + f1 * h1 + f2 * h2;
            h2 = h1;
            h1 = s;
            double t = std::trunc(s);
            out[n++] = int16_t(std::clamp(t, -32768.0, 32767.0));
        }
        // Bit 0 ends the sample; bit 1 beside it makes it repeat. A sample that ends without bit 1
        // leaves the caller's loop values untouched, so they have to be preset.
        if (flags & 1) {
            if (flags & 2) {
                if (loopStart) *loopStart = remembered;
                if (loopLength) *loopLength = n - remembered;
            }
            break;
        }
    }
    return n;
}

int ZerI_SPUAL_DecodeADPCM(const uint8_t* source, int length, int* loopStart, int* loopLength) {
    if (length < 1 || !source) return 0;
    // Turning the pointer into an offset lets one test refuse anything outside SpuRAM, and the
    // length is then cut to what is left of it.
    intptr_t offset = reinterpret_cast<intptr_t>(source) - reinterpret_cast<intptr_t>(SpuRAM);
    if (offset < 0 || offset >= intptr_t(SPU_REALMEMSIZE)) return 0;
    int64_t end = int64_t(offset) + length;
    if (end > int64_t(SPU_REALMEMSIZE)) {
        ZerI_Log_Plain("[Zer-I] SPU WARNING: ZerI_SPUAL_DecodeADPCM exceeded SPU_REALMEMSIZE by %d bytes!\n",
                       int(end - int64_t(SPU_REALMEMSIZE)));
        length = int(int64_t(SPU_REALMEMSIZE) - offset);
    }
    return ZerI_SPUAL_DecodeADPCMInto(SpuRAM + offset, length, DecodeBuffer, int(SPU_DECODE_BUFFER_SAMPLES), loopStart,
                                      loopLength);
}

// Stores the masked attributes in each chosen voice that has a source and passes them to OpenAL.
// Addresses are only noted: SetKey does the decoding at the next key-on.
void ZerI_SPUAL_SetVoiceAttr(const VoiceAttr& a) {
    if (!SpuReady) return;
    SpuLock lock;
    const uint32_t mask = a.attrMask;
    for (int v = 0; v < SPU_VOICE_COUNT; ++v) {
        if (!(a.voiceMask & (1u << v))) continue;
        PlatformVoice& voice = PlatformVoices[v];
        if (voice.source == 0) continue;
        VoiceAttr& stored = voice.attributes;
        if (mask & SPU_ATTR_WDSA) {
            // Only a different address asks for a new decode, so a voice that repeats one sample
            // keeps its filled buffer.
            if (a.startAddress != stored.startAddress) ++voice.sampleChanged;
            stored.startAddress = a.startAddress;
        }
        if (mask & SPU_ATTR_LSAX) {
            // The loop address serves only as a sign of change; the loop points themselves come
            // from the flags in the sample's blocks.
            if (a.loopAddress != stored.loopAddress) ++voice.sampleChanged;
            stored.loopAddress = a.loopAddress;
        }
        if (mask & (SPU_ATTR_VOLL | SPU_ATTR_VOLR)) {
            if (mask & SPU_ATTR_VOLL) stored.volumeLeft = a.volumeLeft;
            if (mask & SPU_ATTR_VOLR) stored.volumeRight = a.volumeRight;
            ApplyVolumes(voice);
        }
        // 4096 is the buffer's own rate, so 2048 plays at half speed, an octave lower.
        if (mask & SPU_ATTR_PITCH) {
            ALint state = 0;
            alGetSourcei(voice.source, AL_SOURCE_STATE, &state);
            if (a.pitch == 0 && state == AL_PLAYING) {
                alSourcePause(voice.source);
            } else if (stored.pitch == 0 && state == AL_PAUSED) {
                alSourcePlay(voice.source);
            }
            stored.pitch = a.pitch;
            // OpenAL refuses a pitch of 0; a paused source keeps its last
            // pitch until a non-zero one comes.
            if (a.pitch != 0) alSourcef(voice.source, AL_PITCH, float(a.pitch) / 4096.0f);
        }
        // Any one of these bits takes both registers, so the caller has to fill adsr1 and adsr2
        // together. Phase, time and level stay as they are: a sounding voice goes on from its
        // present level with the new durations.
        if (mask & SPU_ATTR_ANY_ADSR) {
            stored.adsr1 = a.adsr1;
            stored.adsr2 = a.adsr2;
            EnvelopeTimes t = ZerI_SPUAL_ComputeEnvelope(a.adsr1, a.adsr2);
            voice.envelope.attackTime = t.attackTime;
            voice.envelope.decayTime = t.decayTime;
            voice.envelope.sustainLevel = t.sustainLevel;
            voice.envelope.releaseTime = t.releaseTime;
        }
    }
}

void ZerI_SPUAL_SetKey(int on, uint32_t voiceMask) {
    if (!SpuReady) return;
    SpuLock lock;
    for (int v = 0; v < SPU_VOICE_COUNT; ++v) {
        if (!(voiceMask & (1u << v))) continue;
        PlatformVoice& voice = PlatformVoices[v];
        if (voice.source == 0) continue;
        if (on) {
            // A source must be stopped before its buffer can be changed, and the play below then
            // begins at the first sample.
            alSourceStop(voice.source);
            if (voice.sampleChanged != 0) {
                voice.sampleChanged = 0;
                // Signed: a start address at or past the end of sound
                // memory leaves nothing to decode.
                const int64_t start = int64_t(voice.attributes.startAddress);
                const int64_t rest = int64_t(SPU_REALMEMSIZE) - start;
                // maxLength counts only when it is positive and fits; otherwise the decode may run
                // to the end of sound memory and relies on the end flag.
                int64_t length = (voice.maxLength > 0 && voice.maxLength <= rest) ? voice.maxLength : rest;
                int loopStart = 0, loopLength = 0;
                int n = 0;
                if (start >= 0 && rest > 0 && length > 0)
                    n = ZerI_SPUAL_DecodeADPCM(SpuRAM + start, int(length), &loopStart, &loopLength);
                if (n > 0) {
                    // OpenAL refuses new data or loop points for a buffer that is attached to a
                    // source, so it is taken off here and put back after both are set.
                    alSourcei(voice.source, AL_BUFFER, 0);
                    alBufferData(voice.buffer, AL_FORMAT_MONO16, DecodeBuffer, ALsizei(n * 2), SPU_OUTPUT_RATE);
                    ALint looping = AL_FALSE;
                    // The end point is exclusive. Ten blocks with the loop mark in the fourth give
                    // loopStart 84, loopLength 196 and the points 84 and 280.
                    if (loopLength > 0 && loopStart >= 0 && loopStart + loopLength <= n) {
                        const ALint points[2] = {loopStart, loopStart + loopLength};
                        alBufferiv(voice.buffer, LOOP_POINTS_PROPERTY, points);
                        looping = AL_TRUE;
                    }
                    voice.sampleLoops = looping == AL_TRUE;
                    alSourcei(voice.source, AL_BUFFER, ALint(voice.buffer));
                }
            }
            // Key-off lets the loop go so the release plays out; a later
            // key-on of the same sample must loop it again, as the console's
            // voice did from the sample's own flags.
            alSourcei(voice.source, AL_LOOPING, voice.sampleLoops ? AL_TRUE : AL_FALSE);
            // Envelope, gain, then play: the first samples are heard at the new attack level and
            // not at the gain left from the last note.
            ZerI_SPUAL_StartEnvelope(voice);
            alSourcef(voice.source, AL_GAIN, VoiceGain(voice));
            alSourcePlay(voice.source);
        } else if (voice.envelope.phase != ENV_PHASE_IDLE) {
            voice.envelope.phase = ENV_PHASE_RELEASE;
            voice.envelope.phaseTime = 0.0f;
            alSourcei(voice.source, AL_LOOPING, AL_FALSE);
        }
    }
}

void ZerI_SPUAL_StepEnvelopes(float dt) {
    if (!SpuReady) return;
    SpuLock lock;
    for (PlatformVoice& voice : PlatformVoices) {
        ZerI_SPUAL_UpdateEnvelope(voice, dt);
        if (voice.source == 0) continue;
        ALint state = 0;
        // Asked after the update, which may just have stopped the source at the end of its
        // release.
        alGetSourcei(voice.source, AL_SOURCE_STATE, &state);
        if (state == AL_PLAYING) alSourcef(voice.source, AL_GAIN, VoiceGain(voice));
    }
}

uint32_t ZerI_SPUAL_SetReverb(uint32_t on) {
    uint32_t previous = ReverbEnabled;
    // Recorded even where no effect can be loaded, so a caller can save and restore the switch on
    // any device.
    ReverbEnabled = on;
    if (SpuReady && EfxAvailable && on != previous && g_alAuxiliaryEffectSloti)
        g_alAuxiliaryEffectSloti(g_effectSlot, AL_EFFECTSLOT_EFFECT, on ? ALint(g_effect) : AL_EFFECT_NULL);
    return previous;
}

// Stops the sources only: envelope phases and levels stay as they were, and a voice is heard again
// at its next key-on.
void ZerI_SPUAL_StopAllSources() {
    for (PlatformVoice& voice : PlatformVoices)
        if (voice.source) alSourceStop(voice.source);
}

void ZerI_SPUAL_StopAllVoices() {
    SpuLock lock;
    ZerI_SPUAL_StopAllSources();
}

void ZerI_SPUAL_SetVoiceGroup(int voice, int group) {
    if (voice < 0 || voice >= SPU_VOICE_COUNT) return;
    SpuLock lock;
    PlatformVoices[voice].group = group == SPU_GROUP_EFFECTS ? SPU_GROUP_EFFECTS : SPU_GROUP_MUSIC;
}

void ZerI_SPUAL_ApplyVolumes() {
    if (!g_device) return;
    alListenerf(AL_GAIN, std::clamp(float(ZerI_Settings.masterVolume) / 100.0f, 0.0f, 1.0f));
    SpuLock lock;
    for (PlatformVoice& voice : PlatformVoices) {
        if (voice.source == 0) continue;
        ALint state = 0;
        alGetSourcei(voice.source, AL_SOURCE_STATE, &state);
        // Paused voices are included so that they resume at the new volume. Stopped ones are left
        // out, as SetKey computes their gain at the next key-on.
        if (state == AL_PLAYING || state == AL_PAUSED) alSourcef(voice.source, AL_GAIN, VoiceGain(voice));
    }
}

void ZerI_SPUAL_PauseAll() {
    SpuLock lock;
    // The mask starts afresh, so each pause needs its resume before the next one: sources already
    // paused are not recorded.
    g_pausedByMenu = 0;
    for (int v = 0; v < SPU_VOICE_COUNT; ++v) {
        if (PlatformVoices[v].source == 0) continue;
        ALint state = 0;
        alGetSourcei(PlatformVoices[v].source, AL_SOURCE_STATE, &state);
        if (state != AL_PLAYING) continue;
        alSourcePause(PlatformVoices[v].source);
        g_pausedByMenu |= 1u << v;
    }
}

void ZerI_SPUAL_ResumeAll() {
    SpuLock lock;
    for (int v = 0; v < SPU_VOICE_COUNT; ++v) {
        if (!(g_pausedByMenu & (1u << v)) || PlatformVoices[v].source == 0) continue;
        ALint state = 0;
        alGetSourcei(PlatformVoices[v].source, AL_SOURCE_STATE, &state);
        // A voice may have been stopped or keyed on anew during the pause. Playing it then would
        // start it over, so only a source that is still paused goes on.
        if (state == AL_PAUSED) alSourcePlay(PlatformVoices[v].source);
    }
    g_pausedByMenu = 0;
}

void ZerI_SPUAL_SetMaxLength(int voice, int32_t bytes) {
    if (voice < 0 || voice >= SPU_VOICE_COUNT) return;
    SpuLock lock;
    // Takes effect at the next decode and holds until set again; it does not itself ask for a new
    // decode.
    PlatformVoices[voice].maxLength = bytes;
}

uint32_t ZerI_SPUAL_PlayingMask() {
    uint32_t mask = 0;
    SpuLock lock;
    for (int v = 0; v < SPU_VOICE_COUNT; ++v) {
        if (PlatformVoices[v].source == 0) continue;
        ALint state = 0;
        alGetSourcei(PlatformVoices[v].source, AL_SOURCE_STATE, &state);
        if (state == AL_PLAYING) mask |= 1u << v;
    }
    return mask;
}

uint16_t ZerI_SPUAL_GetEnvelopeValue(int voice) {
    if (voice < 0 || voice >= SPU_VOICE_COUNT) return 0;
    SpuLock lock;
    const VoiceEnvelope& e = PlatformVoices[voice].envelope;
    if (e.phase == ENV_PHASE_IDLE) return 0;
    // A level of 1 reads as 0x7FFF and 0.5 as 16383, the fraction being cut off.
    return uint16_t(std::clamp(e.level, 0.0f, 1.0f) * 32767.0f);
}
