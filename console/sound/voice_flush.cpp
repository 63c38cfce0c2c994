/*
 * Carries the voice manager's state from console RAM to the host sound processor.
 * Voice_FlushToPlatform sends the register image of voices with dirty flags, then the pending
 * key-on and key-off masks, and clears what it sent so nothing goes out twice; last it reads
 * envelope levels back into the voice records, where Voice_Allocate looks for free voices.
 * Voice_KeyOnNow and Voice_KeyOffNow skip the image and the masks and act at once. Platform calls
 * go through the g_VoicePlatform table, except for the volume group.
 */
#include "console/sound/voice_flush.h"

#include <cstring>

#include "console/sound/voice_manager.h"
#include "core/console_ram.h"
#include "core/core_log.h"
#include "core/routine_list.h"
#include "platform/sound/spu_platform.h"

namespace {

void PlatformSetVoiceAttr(const VoiceAttr& attr) { ZerI_SPUAL_SetVoiceAttr(attr); }
void PlatformSetKey(int on, uint32_t mask) { ZerI_SPUAL_SetKey(on, mask); }
void PlatformSetMaxLength(int voice, int32_t bytes) { ZerI_SPUAL_SetMaxLength(voice, bytes); }
uint16_t PlatformEnvelopeValue(int voice) { return ZerI_SPUAL_GetEnvelopeValue(voice); }
uint32_t PlatformPlayingMask() { return ZerI_SPUAL_PlayingMask(); }

constexpr VoicePlatformOps kPlatformOps = {PlatformSetVoiceAttr, PlatformSetKey, PlatformSetMaxLength,
                                           PlatformEnvelopeValue, PlatformPlayingMask};

// Whose volume voice v's note takes, told to the platform before its
// key-on: the voice record's owner is the sound effects' own, else a
// sequence's (the music).
void TellGroup(const uint8_t* ram, int v) {
    const bool effect = int16_t(Ram_Read16(ram, VoiceRecordAddr(v) + VR_OWNER)) == VOICE_OWNER_SFX;
    ZerI_SPUAL_SetVoiceGroup(v, effect ? SPU_GROUP_EFFECTS : SPU_GROUP_MUSIC);
}

// Voices 0 to 15 sit in the low half of the word at addr and voices 16 to 23 in the low half of
// the word at addr + 8, so bit 2 of the second word is voice 18. The upper halves aren't voice
// bits, and the clear below preserves them.
inline uint32_t Mask16Pair(const uint8_t* ram, uint32_t addr) {
    return ((Ram_Read32(ram, addr + 8) & 0xFFFF) << 16) | (Ram_Read32(ram, addr) & 0xFFFF);
}
inline void ClearMask16Pair(uint8_t* ram, uint32_t addr) {
    Ram_Write32(ram, addr, Ram_Read32(ram, addr) & 0xFFFF0000u);
    Ram_Write32(ram, addr + 8, Ram_Read32(ram, addr + 8) & 0xFFFF0000u);
}

// The key-on record of voice v from the register image, with the envelope
// members split out of the two ADSR words.
VoiceAttr KeyOnAttr(const uint8_t* ram, int v) {
    uint32_t img = VoiceImageAddr(v);
    VoiceAttr a;
    std::memset(&a, 0, sizeof a);
    uint16_t adsr1 = Ram_Read16(ram, img + VI_ADSR1);
    uint16_t adsr2 = Ram_Read16(ram, img + VI_ADSR2);
    a.voiceMask = 1u << v;
    // Includes the bits the flush uses for volume (0x3), pitch (0x10) and start (0x80), but not
    // the 0x60000 it sends with the two raw ADSR words.
    a.attrMask = 0xFF93;
    a.volumeLeft = int16_t(Ram_Read16(ram, img + VI_LEFT));
    a.volumeRight = int16_t(Ram_Read16(ram, img + VI_RIGHT));
    a.pitch = Ram_Read16(ram, img + VI_PITCH);
    a.startAddress = uint32_t(Ram_Read16(ram, img + VI_START)) * 8u;
    a.adsr1 = adsr1;
    a.adsr2 = adsr2;
    a.attackMode = adsr1 >> 15;
    a.attackRate = uint16_t((adsr1 >> 8) & 0x7F);
    a.decayRate = uint16_t((adsr1 >> 4) & 0xF);
    a.sustainLevel = uint16_t(adsr1 & 0xF);
    // Takes the top three bits, so 0x4000 gives 2, while attack and release mode are one bit each.
    a.sustainMode = adsr2 >> 13;
    a.releaseMode = (adsr2 >> 5) & 1;
    a.sustainRate = uint16_t((adsr2 >> 6) & 0x7F);
    a.releaseRate = uint16_t(adsr2 & 0x1F);
    return a;
}

}  // namespace

VoicePlatformOps g_VoicePlatform = kPlatformOps;
void Voice_ResetPlatformOps() { g_VoicePlatform = kPlatformOps; }

uint32_t Voice_FindSampleEnd(const uint8_t* ram, uint32_t start) {
    for (uint32_t k = 0; k < 16; ++k) {
        if (Ram_Read8(ram, VAB_STATE_ADDR + k) == 0) continue;
        uint32_t bankStart = Ram_Read32(ram, VAB_SPU_ADDR + 4 * k);
        uint32_t bankSize = Ram_Read32(ram, VAB_SIZE_ADDR + 4 * k);
        // The sum is made in 64 bits so a large size can't wrap it. The first open bank that holds
        // the address decides, and later ones aren't tried.
        if (!(bankStart <= start && uint64_t(start) < uint64_t(bankStart) + bankSize)) continue;
        uint32_t programs = Ram_Read32(ram, VAB_PROGRAMS_ADDR + 4 * k);
        uint32_t header = Ram_Read32(ram, VAB_HEADER_ADDR + 4 * k);
        if (programs == 0 || header == 0) return SPU_MEMORY_END;
        uint32_t n = Ram_Read16(ram, header + 18);
        if (n == 0) return SPU_MEMORY_END;
        if (n > 128) n = 128;
        uint32_t end = SPU_MEMORY_END;
        for (uint32_t r = 0; r < n; ++r) {
            for (uint32_t half : {12u, 14u}) {
                uint32_t a = uint32_t(Ram_Read16(ram, programs + 16 * r + half)) * 8u;
                // Finds the nearest slot above start, in whatever order the slots lie. Of 0x1010,
                // 0x1810 and 0x2810, a start of 0x1010 ends at 0x1810. A slot of 0 never passes;
                // that is also how an end of 0x80000 is stored in 16 bits, and the default already
                // gives that address.
                if (a > start && a < end) end = a;
            }
        }
        return end;
    }
    return SPU_MEMORY_END;
}

void Voice_FlushToPlatform(uint8_t* ram, CpuState& cpu) {
    int count = Ram_Read8(ram, VOICE_COUNT_ADDR);
    if (count > VOICE_MAX) count = VOICE_MAX;

    // 1. Attributes of the dirty voices.
    for (int v = 0; v < count; ++v) {
        uint32_t dirtyAddr = VOICE_DIRTY_FLAGS_ADDR + uint32_t(v);
        uint8_t dirty = Ram_Read8(ram, dirtyAddr);
        if (dirty == 0) continue;
        uint32_t img = VoiceImageAddr(v);
        VoiceAttr a;
        std::memset(&a, 0, sizeof a);
        a.voiceMask = 1u << v;
        // The left flag stands for both sides, since the voice manager raises the two volume flags
        // together. ADSR1 below covers ADSR2 in the same way.
        if (dirty & DIRTY_VOL_L) {
            a.attrMask |= 0x3;
            a.volumeLeft = int16_t(Ram_Read16(ram, img + VI_LEFT));
            a.volumeRight = int16_t(Ram_Read16(ram, img + VI_RIGHT));
        }
        if (dirty & DIRTY_PITCH) {
            a.attrMask |= 0x10;
            a.pitch = Ram_Read16(ram, img + VI_PITCH);
        }
        if (dirty & DIRTY_START) {
            a.attrMask |= 0x80;
            a.startAddress = uint32_t(Ram_Read16(ram, img + VI_START)) * 8u;
        }
        if (dirty & DIRTY_ADSR1) {
            a.attrMask |= 0x60000;
            a.adsr1 = Ram_Read16(ram, img + VI_ADSR1);
            a.adsr2 = Ram_Read16(ram, img + VI_ADSR2);
        }
        if (a.attrMask != 0) g_VoicePlatform.setVoiceAttr(a);
        Ram_Write8(ram, dirtyAddr, 0);
    }

    // 2. Key-on, with the length of each sample from the open banks. All 24
    // voices, whatever the voice count.
    uint32_t on = Mask16Pair(ram, KEY_ON_MASK_ADDR);
    if (on != 0) {
        for (int v = 0; v < VOICE_MAX; ++v) {
            if (!(on & (1u << v))) continue;
            uint32_t start = uint32_t(Ram_Read16(ram, VoiceImageAddr(v) + VI_START)) * 8u;
            uint32_t end = Voice_FindSampleEnd(ram, start);
            // start is at most 0x7FFF8 and the end found is above it, so the length is always
            // positive.
            g_VoicePlatform.setMaxLength(v, int32_t(end) - int32_t(start));
            TellGroup(ram, v);
            g_VoicePlatform.setVoiceAttr(KeyOnAttr(ram, v));
        }
        // One call starts all voices of the mask together, after each has its length, group and
        // attributes; clearing the mask keeps the next flush from starting them again.
        g_VoicePlatform.setKey(1, on);
        ClearMask16Pair(ram, KEY_ON_MASK_ADDR);
    }

    // 3. Key-off.
    uint32_t off = Mask16Pair(ram, KEY_OFF_MASK_ADDR);
    if (off != 0) {
        g_VoicePlatform.setKey(0, off);
        ClearMask16Pair(ram, KEY_OFF_MASK_ADDR);
    }

    // 4. The console read each voice's envelope register back into its
    // record's +6 marker here: a voice whose release has ended reads 0 and
    // is free for the next key-on again.
    for (int v = 0; v < count; ++v)
        Ram_Write16(ram, VoiceRecordAddr(v) + VR_USED, g_VoicePlatform.envelopeValue(v));

    cpu[V0] = 0;
}

void Voice_KeyOnNow(uint8_t* ram, CpuState& cpu) {
    uint32_t voice = cpu[A0];
    cpu[V0] = 0;
    if (voice >= uint32_t(VOICE_MAX)) return;
    int v = int(voice);
    // Reads KeyOnParams and the voice record's bank, so the caller must fill both first.
    int32_t progVolume = Ram_Read8(ram, KEY_ON_PARAMS_ADDR + KP_PROG_VOLUME);
    int32_t toneVolume = Ram_Read8(ram, KEY_ON_PARAMS_ADDR + KP_TONE_VOLUME);
    int32_t pan = Ram_Read8(ram, KEY_ON_PARAMS_ADDR + KP_TONE_PAN);
    // Volumes of 127 and 127 give 16383, the full scale 0x3FFF. The pan then lowers one side only:
    // 63 and 64 leave both at full, 0 silences the right and 127 the left.
    int32_t vol = toneVolume * progVolume * 129 / 127;
    int32_t left, right;
    if (pan < 64) {
        left = vol;
        right = pan * vol / 63;
    } else {
        left = (127 - pan) * vol / 63;
        right = vol;
    }
    // The sample lies in the body of the voice's own bank (the console read
    // this table with the voice number, which for voices 16-23 ran into the
    // next table and handed host RAM addresses to the sound processor).
    uint32_t vab = Ram_Read16(ram, VoiceRecordAddr(v) + VR_VAB);
    if (vab >= 16 || Ram_Read8(ram, VAB_STATE_ADDR + vab) == 0) return;
    uint32_t address = Ram_Read32(ram, VAB_SPU_ADDR + 4 * vab);
    if (address >= SPU_MEMORY_END) return;
    uint16_t vag = Ram_Read16(ram, KEY_ON_PARAMS_ADDR + KP_VAG);
    Core_Log("[SPU KeyOn] voice=%d pitch=%04X vol=%d/%d spu=%08X\n", v, vag, left, right, address);

    VoiceAttr a;
    std::memset(&a, 0, sizeof a);
    a.voiceMask = 1u << v;
    a.attrMask = 0xFF93;
    a.volumeLeft = int16_t(left);
    a.volumeRight = int16_t(right);
    a.pitch = vag;
    a.startAddress = address;
    a.attackMode = 1;
    a.sustainMode = 1;
    a.releaseMode = 3;
    a.attackRate = Ram_Read8(ram, KEY_ON_PARAMS_ADDR + KP_PRIORITY);
    a.decayRate = Ram_Read8(ram, KEY_ON_PARAMS_ADDR + KP_CENTER);
    a.sustainLevel = Ram_Read8(ram, KEY_ON_PARAMS_ADDR + KP_CENTER_FINE);
    a.releaseRate = Ram_Read8(ram, KEY_ON_PARAMS_ADDR + KP_MIN_NOTE);
    a.sustainRate = Ram_Read8(ram, KEY_ON_PARAMS_ADDR + KP_MAX_NOTE);
    // Bound the decode by the sample's end in that bank rather than by
    // whatever length the platform voice had from an earlier sample.
    g_VoicePlatform.setMaxLength(v, int32_t(Voice_FindSampleEnd(ram, address)) - int32_t(address));
    TellGroup(ram, v);
    g_VoicePlatform.setVoiceAttr(a);
    g_VoicePlatform.setKey(1, 1u << v);
}

void Voice_KeyOffNow(uint8_t* ram, CpuState& cpu) {
    uint32_t voice = cpu[A0];
    Core_Log("sub_80055950 call\n");
    if (voice < uint32_t(VOICE_MAX)) {
        g_VoicePlatform.setKey(0, 1u << voice);
        Core_Log("sub_80055950 SPU_OFF\n");
        // VR_USED isn't cleared here. The voice becomes free for Voice_Allocate once a flush reads
        // an envelope of 0.
        Ram_Write8(ram, VoiceRecordAddr(int(voice)) + VR_STATE, 0);
        Ram_Write16(ram, VoiceRecordAddr(int(voice)) + VR_PITCH, 0);
    }
    // V0 is the byte offset of the voice record, given even for a number out of range.
    cpu[V0] = voice * VOICE_RECORD_SIZE;
}

void Spu_QueryVoicesPlaying(uint8_t* ram, CpuState& cpu) {
    uint32_t mask = g_VoicePlatform.playingMask();
    uint8_t bytes[VOICE_MAX];
    // Writes one byte per voice, 0 or 1, to the address in A0: a mask of 0x5 gives 1, 0, 1 and
    // then zeros.
    for (int v = 0; v < VOICE_MAX; ++v) bytes[v] = (mask >> v) & 1;
    Ram_CopyIn(ram, cpu[A0], bytes, sizeof bytes);
    cpu[V0] = 1;
}

DM_ROUTINES(
    DM_ROUTINE(0x80050B64, Spu_QueryVoicesPlaying),
    DM_ROUTINE(0x800552C0, Voice_KeyOnNow),
    DM_ROUTINE(0x80055950, Voice_KeyOffNow),
    DM_ROUTINE(0x800570D0, Voice_FlushToPlatform));
