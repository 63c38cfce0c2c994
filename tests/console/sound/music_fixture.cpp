/*
 * Builds the state a music or voice test starts from, and logs what the voice code sends to the
 * platform. The Rec functions are installed as g_VoicePlatform and work on the one global g_Rec,
 * which tests read afterwards. SetUp depends on its order: the recorder is in place before the
 * voice manager starts, so no start-up call reaches the real platform, and what that start logged
 * is then thrown away.
 */
#include "tests/console/sound/music_fixture.h"

PlatformRecorder g_Rec;

namespace {
void RecAttr(const VoiceAttr& a) {
    g_Rec.attrs.push_back(a);
    // One entry per voice in the mask, lowest first: mask 5 logs attr 0 and attr 2.
    for (int v = 0; v < VOICE_MAX; ++v)
        if (a.voiceMask & (1u << v)) g_Rec.order.push_back("attr " + std::to_string(v));
}
void RecKey(int on, uint32_t mask) {
    g_Rec.keys.push_back({on, mask});
    if (on)
        for (int v = 0; v < VOICE_MAX; ++v)
            if (mask & (1u << v)) g_Rec.envelope[v] = 0x7FFF;
    g_Rec.order.push_back(std::string(on ? "key on " : "key off ") + std::to_string(mask));
}
void RecLen(int v, int32_t n) {
    if (v >= 0 && v < VOICE_MAX) g_Rec.maxLength[v] = n;
    // A voice out of range is still logged, though its length is not stored.
    g_Rec.order.push_back("len " + std::to_string(v) + " " + std::to_string(n));
}
uint16_t RecEnv(int v) { return (v >= 0 && v < VOICE_MAX) ? g_Rec.envelope[v] : 0; }
uint32_t RecPlaying() { return g_Rec.playing; }
}  // namespace

void UseRecorderPlatform() {
    g_Rec.Reset();
    g_VoicePlatform = {RecAttr, RecKey, RecLen, RecEnv, RecPlaying};
}

void MusicFixture::SetUp() {
    GuestFixture::SetUp();
    Core_FillFunctionMap(Core_FunctionTable(), Core_FunctionTableCount());
    UseRecorderPlatform();
    W32(0x8006F858, 3);  // transfer unit shift: 8 bytes
    for (int s = 0; s < 12; ++s)
        for (int f = 0; f < 16; ++f) W16(NOTE_PITCH_TABLE_ADDR + 2 * uint32_t(s * 16 + f), TestPitch(s, f));
    StartCapture();
    Args(24);
    Call(Voice_InitManager);
    EndCapture();
    g_Rec.Reset();
    MakeBank(0, BANK_HEADER, 4, 0x800, BANK_SPU_START);
}

void MusicFixture::TearDown() {
    Voice_ResetPlatformOps();
    Seq_ResetVoiceCalls();
    GuestFixture::TearDown();
}

void MusicFixture::MakeBank(int vab, uint32_t header, int programs, uint32_t vagSize, uint32_t spuStart) {
    W32(header + 0, 0x56414270);
    W32(header + 4, 5);
    W16(header + 18, uint16_t(programs));
    W8(header + 22, uint8_t(programs));  // VAG count
    W8(header + 24, 127);                // master volume
    for (int p = 0; p < programs; ++p) {
        uint32_t pr = Programs(header) + 16 * uint32_t(p);
        W8(pr + 0, 1);
        W8(pr + 1, 127);
        W8(pr + 4, 64);
        W32(pr + 8, uint32_t(p));
        uint32_t t = Tone(uint32_t(p), 0, header);
        W8(t + 0, 5);
        W8(t + 1, 0);
        W8(t + 2, 127);
        W8(t + 3, 64);
        W8(t + 4, 60);
        W8(t + 5, 0);
        W8(t + 6, 0);
        W8(t + 7, 127);
        W8(t + 12, 2);
        W8(t + 13, 2);
        W16(t + 16, 0x80FF);
        W16(t + 18, 0x5FC0);
        W16(t + 22, uint16_t(p + 1));
    }
    // VAG address slots: slot k holds the start of VAG k + 1 (slot 0 the
    // bank start, the slot after the last VAG the end of the body).
    for (int k = 0; k <= programs; ++k) {
        // Addresses are stored in 8-byte units, two slots to a 16-byte program record, at +12 and
        // +14. In the bank SetUp makes, slot 3 goes to record 1 at +14 as (0x2000 + 3 * 0x800) >>
        // 3 = 0x700, and the closing slot 4 to record 2 at +12 as 0x800.
        uint32_t a = (spuStart + uint32_t(k) * vagSize) >> 3;
        W16(Programs(header) + 16 * uint32_t(k / 2) + (k % 2 == 0 ? 12 : 14), uint16_t(a));
    }
    W8(VAB_STATE_ADDR + uint32_t(vab), 1);
    W32(VAB_HEADER_ADDR + 4 * uint32_t(vab), header);
    W32(VAB_PROGRAMS_ADDR + 4 * uint32_t(vab), Programs(header));
    W32(VAB_TONES_ADDR + 4 * uint32_t(vab), Tones(header));
    W32(VAB_SPU_ADDR + 4 * uint32_t(vab), spuStart);
    W32(VAB_SIZE_ADDR + 4 * uint32_t(vab), uint32_t(programs) * vagSize);
}

int32_t MusicFixture::CallArgs(HostFunction fn, std::vector<uint32_t> args) {
    cpu[SP] = TEST_STACK - 0x100;
    // Arguments past the fourth go to stack slots counted from 0, so the fine, left and right of
    // KeyOnTone take slots 0 to 2. Text printed by the routine is captured and dropped.
    for (size_t i = 0; i < args.size(); ++i) {
        if (i < 4)
            cpu[A0 + i] = args[i];
        else
            StackArg(int(i - 4), args[i]);
    }
    StartCapture();
    Call(fn);
    EndCapture();
    return int32_t(cpu[V0]);
}
