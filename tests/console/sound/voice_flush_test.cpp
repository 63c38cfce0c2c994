// The flush of the register image to the platform: against a recorder of
// the platform calls, and once on OpenAL Soft's null backend.
#include <cstdio>
#include <cstdlib>

#include "platform/sound/spu_platform.h"
#include "tests/console/sound/music_fixture.h"

namespace {

using VoiceFlush = MusicFixture;

TEST_F(VoiceFlush, DirtyBitsBecomeAttributeMasks) {
    W16(VoiceImageAddr(2) + VI_LEFT, 1000);
    W16(VoiceImageAddr(2) + VI_RIGHT, 2000);
    W16(VoiceImageAddr(2) + VI_PITCH, 0x1234);
    W16(VoiceImageAddr(2) + VI_START, 0x400);
    W16(VoiceImageAddr(2) + VI_ADSR1, 0x8F8A);
    W16(VoiceImageAddr(2) + VI_ADSR2, 0x5FC4);
    struct {
        uint8_t dirty;
        uint32_t mask;  // 0: no call
    } cases[] = {{0x01, 0x3}, {0x02, 0}, {0x04, 0x10}, {0x08, 0x80}, {0x10, 0x60000}, {0x20, 0}, {0x3F, 0x60093}};
    for (auto& c : cases) {
        g_Rec.Reset();
        W8(VOICE_DIRTY_FLAGS_ADDR + 2, c.dirty);
        Flush();
        EXPECT_EQ(DirtyOf(2), 0) << int(c.dirty);
        if (c.mask == 0) {
            EXPECT_TRUE(g_Rec.attrs.empty()) << int(c.dirty);
            continue;
        }
        ASSERT_EQ(g_Rec.attrs.size(), 1u) << int(c.dirty);
        const VoiceAttr& a = g_Rec.attrs[0];
        EXPECT_EQ(a.voiceMask, 1u << 2);
        EXPECT_EQ(a.attrMask, c.mask) << int(c.dirty);
        if (c.mask & 1) {
            EXPECT_EQ(a.volumeLeft, 1000);
            EXPECT_EQ(a.volumeRight, 2000);
        }
        if (c.mask & 0x10) {
            EXPECT_EQ(a.pitch, 0x1234);
        }
        if (c.mask & 0x80) {
            EXPECT_EQ(a.startAddress, 0x2000u);
        }
        if (c.mask & 0x60000) {
            EXPECT_EQ(a.adsr1, 0x8F8A);
            EXPECT_EQ(a.adsr2, 0x5FC4);
        }
    }
    EXPECT_TRUE(g_Rec.keys.empty());
}

TEST_F(VoiceFlush, DirtyBeyondVoiceCountIsKeptKeyOnIsNot) {
    W8(VOICE_COUNT_ADDR, 4);
    W8(VOICE_DIRTY_FLAGS_ADDR + 6, 0x01);
    W32(KEY_ON_MASK_ADDR, 1u << 6);
    W8(VOICE_DIRTY_FLAGS_ADDR + 4, 0x01);
    W16(VoiceRecordAddr(4) + VR_USED, 0x1234);
    Flush();
    EXPECT_EQ(DirtyOf(6), 0x01);
    EXPECT_EQ(DirtyOf(4), 0x01) << "voice 4 is the first past a count of 4";
    EXPECT_EQ(Rec16(4, VR_USED), 0x1234) << "nor is its envelope read back";
    ASSERT_EQ(g_Rec.keys.size(), 1u);
    EXPECT_EQ(g_Rec.keys[0].on, 1);
    EXPECT_EQ(g_Rec.keys[0].mask, 1u << 6);
}

TEST_F(VoiceFlush, KeyOnCarriesTheWholeVoiceAndTheSampleLength) {
    // Voice 1 plays VAG 2 of bank 0. Bank 2 has one program and three VAGs:
    // the slots of VAGs 3 and 4 and of the body's end lie in program
    // records past the program count, which the search does not read, so
    // voice 17 on its VAG 2 runs to the end of sound memory. Voice 20 lies
    // in no bank.
    MakeBank(2, 0x80110000, 1, 0x800, 0x20000);
    W32(VAB_SIZE_ADDR + 8, 3 * 0x800);
    for (int k = 0; k <= 3; ++k)
        W16(Programs(0x80110000) + 16 * uint32_t(k / 2) + (k % 2 == 0 ? 12 : 14), uint16_t((0x20000 + k * 0x800) >> 3));
    W16(VoiceImageAddr(1) + VI_START, (BANK_SPU_START + 0x800) >> 3);
    W16(VoiceImageAddr(17) + VI_START, (0x20000 + 0x800) >> 3);
    W16(VoiceImageAddr(20) + VI_START, 0x70000 >> 3);
    W16(VoiceImageAddr(1) + VI_ADSR1, 0x8F8A);
    W16(VoiceImageAddr(1) + VI_ADSR2, 0x5FC4);
    W16(VoiceImageAddr(1) + VI_PITCH, 0x0800);
    W16(VoiceImageAddr(1) + VI_LEFT, 0x3FFF);
    W32(KEY_ON_MASK_ADDR, 0xFFFF0000u | (1u << 1));  // the high halfword is not read
    W32(KEY_ON_MASK_ADDR + 8, (1u << (17 - 16)) | (1u << (20 - 16)));
    W32(KEY_OFF_MASK_ADDR + 8, 1u << (20 - 16));
    Flush();
    EXPECT_EQ(g_Rec.maxLength[1], 0x800) << "to the next VAG of the bank";
    EXPECT_EQ(g_Rec.maxLength[17], int32_t(0x80000 - 0x20800))
        << "no later VAG among the searched records: to the end of sound memory, not of the body";
    EXPECT_EQ(g_Rec.maxLength[20], 0x80000 - 0x70000) << "in no bank";
    ASSERT_EQ(g_Rec.attrs.size(), 3u);
    const VoiceAttr& a = g_Rec.attrs[0];
    EXPECT_EQ(a.voiceMask, 1u << 1);
    EXPECT_EQ(a.attrMask, 0xFF93u);
    EXPECT_EQ(a.startAddress, BANK_SPU_START + 0x800);
    EXPECT_EQ(a.pitch, 0x0800);
    EXPECT_EQ(a.volumeLeft, 0x3FFF);
    EXPECT_EQ(a.adsr1, 0x8F8A);
    EXPECT_EQ(a.attackMode, 1);
    EXPECT_EQ(a.attackRate, 0x0F);
    EXPECT_EQ(a.decayRate, 0x8);
    EXPECT_EQ(a.sustainLevel, 0xA);
    EXPECT_EQ(a.sustainMode, 0x5FC4 >> 13);
    EXPECT_EQ(a.releaseMode, 0);
    EXPECT_EQ(a.sustainRate, (0x5FC4 >> 6) & 0x7F);
    EXPECT_EQ(a.releaseRate, 4);
    // Attributes, then one key-on of all three, then the key-off.
    std::vector<std::string> expect = {"len 1 2048", "attr 1", "len 17 " + std::to_string(0x80000 - 0x20800),
                                       "attr 17", "len 20 65536", "attr 20",
                                       "key on " + std::to_string((1u << 1) | (1u << 17) | (1u << 20)),
                                       "key off " + std::to_string(1u << 20)};
    EXPECT_EQ(g_Rec.order, expect);
    EXPECT_EQ(KeyOnMask(), 0u);
    EXPECT_EQ(KeyOffMask(), 0u);
    EXPECT_EQ(R32(KEY_ON_MASK_ADDR), 0xFFFF0000u) << "only the low halfwords are cleared";
}

// The key-on record splits the two ADSR words into the envelope members and
// leaves every member it does not name at 0.
TEST_F(VoiceFlush, KeyOnRecordSplitsBothAdsrWords) {
    struct {
        uint16_t adsr1, adsr2;
        int32_t attackMode, sustainMode, releaseMode;
        uint16_t attackRate, decayRate, sustainLevel, sustainRate, releaseRate;
    } cases[] = {
        {0x8F8A, 0x5FE4, 1, 2, 1, 0x0F, 0x8, 0xA, 0x7F, 0x04},
        {0x7A53, 0xA01F, 0, 5, 0, 0x7A, 0x5, 0x3, 0x00, 0x1F},
    };
    for (auto& c : cases) {
        g_Rec.Reset();
        W16(VoiceImageAddr(3) + VI_LEFT, 0x1234);
        W16(VoiceImageAddr(3) + VI_RIGHT, 0x0567);
        W16(VoiceImageAddr(3) + VI_ADSR1, c.adsr1);
        W16(VoiceImageAddr(3) + VI_ADSR2, c.adsr2);
        W32(KEY_ON_MASK_ADDR, 1u << 3);
        Flush();
        ASSERT_EQ(g_Rec.attrs.size(), 1u) << std::hex << c.adsr1;
        const VoiceAttr& a = g_Rec.attrs[0];
        EXPECT_EQ(a.volumeLeft, 0x1234);
        EXPECT_EQ(a.volumeRight, 0x0567);
        EXPECT_EQ(a.adsr1, c.adsr1);
        EXPECT_EQ(a.adsr2, c.adsr2);
        EXPECT_EQ(a.attackMode, c.attackMode) << std::hex << c.adsr1;
        EXPECT_EQ(a.attackRate, c.attackRate) << std::hex << c.adsr1;
        EXPECT_EQ(a.decayRate, c.decayRate) << std::hex << c.adsr1;
        EXPECT_EQ(a.sustainLevel, c.sustainLevel) << std::hex << c.adsr1;
        EXPECT_EQ(a.sustainMode, c.sustainMode) << std::hex << c.adsr2;
        EXPECT_EQ(a.releaseMode, c.releaseMode) << std::hex << c.adsr2;
        EXPECT_EQ(a.sustainRate, c.sustainRate) << std::hex << c.adsr2;
        EXPECT_EQ(a.releaseRate, c.releaseRate) << std::hex << c.adsr2;
        EXPECT_EQ(a.volumeModeLeft, 0);
        EXPECT_EQ(a.volumeModeRight, 0);
        EXPECT_EQ(a.currentVolumeLeft, 0);
        EXPECT_EQ(a.currentVolumeRight, 0);
        EXPECT_EQ(a.note, 0);
        EXPECT_EQ(a.sampleNote, 0);
        EXPECT_EQ(a.envelopeValue, 0);
        EXPECT_EQ(a.loopAddress, 0u);
    }
}

// Two banks back to back in sound memory: a voice starting where the first
// body ends belongs to the second, and its sample ends at the second's next
// VAG. Key-on bits past voice 23 start no voice record.
TEST_F(VoiceFlush, ABodyEndsBeforeTheNextBanksFirstSample) {
    // Bank 0 holds 4 VAGs of 0x800 from 0x2000: its body ends at 0x4000.
    MakeBank(1, 0x80110000, 2, 0x400, 0x4000);
    W16(VoiceImageAddr(2) + VI_START, 0x4000 >> 3);
    W32(KEY_ON_MASK_ADDR, 1u << 2);
    W32(KEY_ON_MASK_ADDR + 8, 1u << (24 - 16));
    Flush();
    EXPECT_EQ(g_Rec.maxLength[2], 0x400) << "the first VAG of bank 1";
    ASSERT_EQ(g_Rec.attrs.size(), 1u) << "voices 0 to 23 only";
    EXPECT_EQ(g_Rec.attrs[0].voiceMask, 1u << 2);
}

// The immediate key-on of a VAG-255 tone: volume from the tone and program
// volumes, split by the tone pan at 64, the envelope members taken from the
// tone's bytes, the start of the bank's sound memory.
TEST_F(VoiceFlush, ImmediateKeyOnPanAndEnvelopeMembers) {
    MakeBank(15, 0x80110000, 1, 0x1000, 0x10000);
    struct {
        uint8_t toneVolume, progVolume, pan;
        int16_t left, right;
    } cases[] = {
        {127, 127, 64, 16383, 16383},  // 127 x 127 x 129 / 127, centre
        {127, 127, 0, 16383, 0},
        {127, 127, 63, 16383, 16383},  // 63 x vol / 63
        {127, 127, 127, 0, 16383},
        {100, 90, 32, 9141, 4643},     // 100 x 90 x 129 / 127 = 9141; 32 x 9141 / 63
        {100, 90, 96, 4497, 9141},     // (127 - 96) x 9141 / 63
    };
    for (auto& c : cases) {
        g_Rec.Reset();
        W16(VoiceRecordAddr(6) + VR_VAB, 15);
        W8(0x8019E6DA, c.progVolume);
        W8(0x8019E6DD, c.toneVolume);
        W8(0x8019E6DE, c.pan);
        W8(0x8019E6DF, 9);     // priority
        W8(0x8019E6E0, 60);    // centre note
        W8(0x8019E6E1, 17);    // fine tune
        W8(0x8019E6E2, 21);    // lowest note
        W8(0x8019E6E3, 108);   // highest note
        W16(0x8019E6E8, 255);  // VAG number
        cpu[V0] = 0xDEAD;
        StartCapture();
        Args(6);
        Call(Voice_KeyOnNow);
        std::string out = EndCapture();
        EXPECT_EQ(Result(), 0u);
        char line[96];
        std::snprintf(line, sizeof line, "[SPU KeyOn] voice=6 pitch=00FF vol=%d/%d spu=00010000\n", c.left, c.right);
        EXPECT_EQ(out, line);
        ASSERT_EQ(g_Rec.attrs.size(), 1u) << int(c.pan);
        const VoiceAttr& a = g_Rec.attrs[0];
        EXPECT_EQ(a.voiceMask, 1u << 6);
        EXPECT_EQ(a.volumeLeft, c.left) << int(c.pan);
        EXPECT_EQ(a.volumeRight, c.right) << int(c.pan);
        EXPECT_EQ(a.startAddress, 0x10000u);
        EXPECT_EQ(a.attackMode, 1);
        EXPECT_EQ(a.sustainMode, 1);
        EXPECT_EQ(a.releaseMode, 3);
        EXPECT_EQ(a.attackRate, 9);
        EXPECT_EQ(a.decayRate, 60);
        EXPECT_EQ(a.sustainLevel, 17);
        EXPECT_EQ(a.releaseRate, 21);
        EXPECT_EQ(a.sustainRate, 108);
        ASSERT_EQ(g_Rec.keys.size(), 1u);
        EXPECT_EQ(g_Rec.keys[0].on, 1);
        EXPECT_EQ(g_Rec.keys[0].mask, 1u << 6);
    }
    g_Rec.Reset();
    cpu[V0] = 0xDEAD;
    Args(24);
    Call(Voice_KeyOnNow);
    EXPECT_EQ(Result(), 0u);
    EXPECT_TRUE(g_Rec.attrs.empty());
    EXPECT_TRUE(g_Rec.keys.empty());
}

TEST_F(VoiceFlush, ImmediateKeyOnUsesTheVoicesOwnBank) {
    // Bank 3 at SPU 0x10000 with a tone of VAG 255 on program 0.
    MakeBank(3, 0x80110000, 1, 0x1000, 0x10000);
    W16(Tone(0, 0, 0x80110000) + 22, 255);
    W8(Tone(0, 0, 0x80110000) + 2, 127);
    W8(Tone(0, 0, 0x80110000) + 3, 0);
    // Voices 0-19 busy at a higher priority, so the key-on lands on 20: the
    // console read its sample start from the table with the voice number,
    // past the 16 banks.
    for (int v = 0; v < 20; ++v) {
        W8(VoiceRecordAddr(v) + VR_STATE, 1);
        W16(VoiceRecordAddr(v) + VR_PRIORITY, 100);
        W16(VoiceRecordAddr(v) + VR_USED, 0x7FFF);
    }
    int32_t voice = CallArgs(Voice_KeyOnTone, {3, 0, 0, 60, 0, 127, 127});
    ASSERT_EQ(voice, 20);
    ASSERT_EQ(g_Rec.keys.size(), 1u);
    EXPECT_EQ(g_Rec.keys[0].mask, 1u << 20);
    ASSERT_EQ(g_Rec.attrs.size(), 1u);
    const VoiceAttr& a = g_Rec.attrs[0];
    EXPECT_EQ(a.startAddress, 0x10000u);
    EXPECT_EQ(a.attrMask, 0xFF93u);
    EXPECT_EQ(a.pitch, 255);
    EXPECT_EQ(a.volumeLeft, 16383) << "127 x 127 x 129 / 127, pan 0";
    EXPECT_EQ(a.volumeRight, 0);
    EXPECT_EQ(a.adsr1, 0);
    EXPECT_EQ(a.adsr2, 0);
    EXPECT_EQ(a.releaseMode, 3);
    EXPECT_EQ(g_Rec.maxLength[20], 0x1000) << "to the end of the sample in that bank";
    EXPECT_EQ(KeyOnMask() & (1u << 20), 0u) << "not keyed again by the next flush";
}

TEST_F(VoiceFlush, VagNumber255IsAnOrdinarySampleInABankThatHasIt) {
    MakeBank(1, 0x80110000, 1, 0x800, 0x8000);
    W8(0x80110000 + 22, 255);  // the bank claims 255 VAGs
    W16(Tone(0, 0, 0x80110000) + 22, 255);
    int32_t voice = CallArgs(Voice_KeyOnTone, {1, 0, 0, 60, 0, 127, 127});
    ASSERT_EQ(voice, 0);
    EXPECT_TRUE(g_Rec.keys.empty()) << "keyed by the flush, not at once";
    EXPECT_TRUE(KeyOnMask() & 1u);
    Flush();
    g_Rec.Reset();
    ASSERT_EQ(CallArgs(Voice_KeyOffTone, {0, 1, 0, 0, 60}), 0);
    EXPECT_TRUE(g_Rec.keys.empty()) << "and keyed off by the flush";
    EXPECT_TRUE(KeyOffMask() & 1u);
}

TEST_F(VoiceFlush, KeyOffNowStopsAtOnce) {
    W8(VoiceRecordAddr(5) + VR_STATE, 1);
    W16(VoiceRecordAddr(5) + VR_PITCH, 0x1000);
    StartCapture();
    Args(5);
    Call(Voice_KeyOffNow);
    std::string out = EndCapture();
    EXPECT_EQ(out, "sub_80055950 call\nsub_80055950 SPU_OFF\n");
    EXPECT_EQ(Result(), 5u * 52u);
    ASSERT_EQ(g_Rec.keys.size(), 1u);
    EXPECT_EQ(g_Rec.keys[0].on, 0);
    EXPECT_EQ(g_Rec.keys[0].mask, 1u << 5);
    EXPECT_EQ(R8(VoiceRecordAddr(5) + VR_STATE), 0);
    EXPECT_EQ(Rec16(5, VR_PITCH), 0);
    StartCapture();
    Args(30);
    Call(Voice_KeyOffNow);
    EXPECT_EQ(EndCapture(), "sub_80055950 call\n");
    EXPECT_EQ(g_Rec.keys.size(), 1u);
}

TEST_F(VoiceFlush, QueryWritesOneBytePerVoice) {
    g_Rec.playing = (1u << 0) | (1u << 23);
    Args(0x80140000);
    Call(Spu_QueryVoicesPlaying);
    EXPECT_EQ(Result(), 1u);
    auto bytes = ReadBytes(0x80140000, 24);
    for (int v = 0; v < 24; ++v) EXPECT_EQ(bytes[size_t(v)], (v == 0 || v == 23) ? 1 : 0) << v;
}

// One ADPCM block per 28 samples: filter 0, shift 0, a square wave of
// nibbles +7/-8, the last block with end + repeat.
void WriteSquareSample(uint32_t spu, int blocks) {
    for (int b = 0; b < blocks; ++b) {
        uint8_t* blk = SpuRAM + spu + 16 * uint32_t(b);
        blk[0] = 0x00;
        blk[1] = b == 0 ? 0x04 : (b == blocks - 1 ? 0x03 : 0x00);
        for (int i = 2; i < 16; ++i) blk[i] = ((b * 14 + i) / 4) % 2 ? 0x77 : 0x88;
    }
}

TEST_F(VoiceFlush, OnOpenAlNullBackendTheKeyedVoicePlays) {
    setenv("ALSOFT_DRIVERS", "null", 1);
    StartCapture();
    int up = ZerI_SPUAL_InitSound();
    EndCapture();
    ASSERT_EQ(up, 1) << "OpenAL Soft's null backend";
    Voice_ResetPlatformOps();
    WriteSquareSample(BANK_SPU_START + 0x800, 128);  // VAG 2, 0x800 bytes
    ASSERT_EQ(KeyOnTone(0, 1, 0, 60, 0, 127, 127), 0);
    EXPECT_EQ(ZerI_SPUAL_PlayingMask() & 1u, 0u) << "nothing reaches the platform before the flush";
    Flush();
    EXPECT_EQ(PlatformVoices[0].attributes.startAddress, BANK_SPU_START + 0x800);
    EXPECT_EQ(PlatformVoices[0].attributes.pitch, 0x1000);
    EXPECT_EQ(PlatformVoices[0].maxLength, 0x800);
    EXPECT_EQ(ZerI_SPUAL_PlayingMask() & 1u, 1u);
    Args(0x80140000);
    Call(Spu_QueryVoicesPlaying);
    EXPECT_EQ(R8(0x80140000), 1);
    EXPECT_EQ(R8(0x80140001), 0);
    // Key-off: the release of ADSR2 0x5FC0 (3 steps) ends within one
    // envelope step, the source stops, and the voice is free again.
    ASSERT_EQ(CallArgs(Voice_KeyOffTone, {0, 0, 1, 0, 60}), 0);
    Flush();
    ZerI_SPUAL_StepEnvelopes(0.02f);
    EXPECT_EQ(ZerI_SPUAL_PlayingMask() & 1u, 0u);
    Flush();
    EXPECT_EQ(Rec16(0, VR_USED), 0) << "the envelope read back as 0";
    // Voices 1-23 carry the earlier markers; voice 0 is the first free one.
    for (int v = 1; v < 24; ++v) {
        W8(VoiceRecordAddr(v) + VR_STATE, 1);
        W16(VoiceRecordAddr(v) + VR_USED, 0x7FFF);
    }
    EXPECT_EQ(KeyOnTone(0, 1, 0, 60, 0, 127, 127), 0);
}

}  // namespace
