// Shared set-up of the music and voice tests: the function map from the
// real table, the voice manager started on 24 voices, a sound bank laid out
// in RAM as the bank open leaves it, and a recorder in place of the
// platform sound processor.
#pragma once
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "console/sound/seq_score.h"
#include "console/sound/seq_tick.h"
#include "console/sound/sequencer.h"
#include "console/sound/voice_flush.h"
#include "console/sound/voice_manager.h"
#include "core/function_map.h"
#include "tests/support/guest_fixture.h"

struct PlatformRecorder {
    std::vector<VoiceAttr> attrs;
    struct Key {
        int on;
        uint32_t mask;
    };
    std::vector<Key> keys;
    std::vector<std::string> order;  // "attr v", "len v n", "key on/off mask"
    int32_t maxLength[VOICE_MAX];
    // Envelope read-back: a key-on raises it to full, a key-off leaves it
    // (the release runs) until a test ends the release by setting 0.
    uint16_t envelope[VOICE_MAX];
    uint32_t playing = 0;
    void Reset() {
        attrs.clear();
        keys.clear();
        order.clear();
        for (int v = 0; v < VOICE_MAX; ++v) {
            maxLength[v] = -12345;
            envelope[v] = 0;
        }
        playing = 0;
    }
};
extern PlatformRecorder g_Rec;
void UseRecorderPlatform();

struct MusicFixture : GuestFixture {
    static constexpr uint32_t BANK_HEADER = 0x80100000;
    static constexpr uint32_t BANK_SPU_START = 0x2000;
    static constexpr uint32_t PROGRAM_LIMIT = 128;

    void SetUp() override;
    void TearDown() override;

    uint32_t Programs(uint32_t header = BANK_HEADER) const { return header + 32; }
    uint32_t Tones(uint32_t header = BANK_HEADER) const { return header + 32 + 16 * PROGRAM_LIMIT; }
    // Tone t of the program whose tone block is block.
    uint32_t Tone(uint32_t block, uint32_t t, uint32_t header = BANK_HEADER) const {
        return Tones(header) + block * 512 + t * 32;
    }

    // A bank with `programs` programs of one tone each (tone 0 plays VAG
    // p + 1, keys 0-127, priority 5, centre note 60), VAG sizes of
    // vagSize bytes. Opened as vab id `vab` at SPU address spuStart.
    void MakeBank(int vab, uint32_t header, int programs, uint32_t vagSize, uint32_t spuStart);

    // Calls a routine with a0-a3 and stack arguments; returns v0 as signed.
    int32_t CallArgs(HostFunction fn, std::vector<uint32_t> args);

    int32_t KeyOnTone(uint32_t bank, uint32_t program, uint32_t tone, uint32_t note, uint32_t fine, int32_t left,
                      int32_t right) {
        return CallArgs(Voice_KeyOnTone, {bank, program, tone, note, fine, uint32_t(left), uint32_t(right)});
    }

    uint16_t Img(int v, uint32_t off) const { return R16(VoiceImageAddr(v) + off); }
    uint16_t Rec16(int v, uint32_t off) const { return R16(VoiceRecordAddr(v) + off); }
    uint8_t DirtyOf(int v) const { return R8(VOICE_DIRTY_FLAGS_ADDR + uint32_t(v)); }
    uint32_t KeyOnMask() const { return (R32(KEY_ON_MASK_ADDR + 8) & 0xFFFF) << 16 | (R32(KEY_ON_MASK_ADDR) & 0xFFFF); }
    uint32_t KeyOffMask() const {
        return (R32(KEY_OFF_MASK_ADDR + 8) & 0xFFFF) << 16 | (R32(KEY_OFF_MASK_ADDR) & 0xFFFF);
    }
    void Flush() { Call(Voice_FlushToPlatform); }
};

// NotePitchTable entry for semitone s and fine step f, as the test writes it.
inline uint16_t TestPitch(int s, int f) { return uint16_t(std::lround(4096.0 * std::pow(2.0, (s * 16 + f) / 192.0))); }
