// Shared set-up of the game's sound tests: the function map from the real
// table, the executable's math and sound-library tables in RAM, the sound
// system started, and a recorder in place of the platform sound processor
// whose voices play while a test says so.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "console/sound/seq_tick.h"
#include "console/system/c_library.h"
#include "console/system/heap.h"
#include "console/system/vsync.h"
#include "console/sound/vab.h"
#include "console/sound/voice_flush.h"
#include "console/sound/voice_manager.h"
#include "core/call.h"
#include "core/cd_emulation.h"
#include "core/disc_image.h"
#include "core/loader.h"
#include "core/function_map.h"
#include "game/core/archive.h"
#include "game/core/disc_queue.h"
#include "game/core/sound_effects.h"
#include "game/core/sound_system.h"
#include "game/player/player_record.h"
#include "platform/sound/spu_platform.h"
#include "tests/game/core/startup_archives.h"
#include "tests/support/guest_fixture.h"
#include "tools/lib/adpcm_writer.h"
#include "tools/lib/demo_core.h"
#include "tools/lib/demo_sound.h"
#include "tools/lib/disc_writer.h"
#include "tools/lib/math_tables.h"
#include "tools/lib/vab_writer.h"

struct SoundRecorder {
    struct Key {
        int on;
        uint32_t mask;
    };
    std::vector<Key> keys;
    uint32_t playing = 0;  // what the platform answers for "is voice v playing"
    int playingQueries = 0;
};
inline SoundRecorder g_SoundRec;

inline void UseSoundRecorder() {
    g_SoundRec = SoundRecorder{};
    g_VoicePlatform = {[](const VoiceAttr&) {},
                       [](int on, uint32_t mask) { g_SoundRec.keys.push_back({on, mask}); },
                       [](int, int32_t) {},
                       [](int v) -> uint16_t { return (g_SoundRec.playing >> v) & 1 ? 0x7FFF : 0; },
                       []() -> uint32_t {
                           ++g_SoundRec.playingQueries;
                           return g_SoundRec.playing;
                       }};
}

struct SoundFixture : GuestFixture {
    // Runs before the tables go into RAM and the sound system starts: a
    // fixture that loads an executable does it here.
    virtual void PrepareRam() {}

    void SetUp() override {
        GuestFixture::SetUp();
        Core_FillFunctionMap(Core_FunctionTable(), Core_FunctionTableCount());
        PrepareRam();
        tools::WriteMathTables(ram);
        tools::WriteSoundTables(ram);
        SpuTransferBusy = 0;
        VabTransferState = {0, 0, 0};
        UseSoundRecorder();
        W32(LIBRARY_VIDEO_MODE_WORD, 1);  // the game's 50 Hz mode, set before the sound starts
        StartCapture();
        Call(InitSoundSystem);
        initLog = EndCapture();
        W8(PLAYER_RECORD + PLAYER_OPTION_SOUND, 1);
        W8(PLAYER_RECORD + PLAYER_OPTION_MUSIC, 1);
    }
    void TearDown() override {
        Voice_ResetPlatformOps();
        GuestFixture::TearDown();
    }

    // Calls a routine with its arguments (the fifth on at sp + 16), output
    // captured into `log`; returns v0.
    uint32_t Run(HostFunction fn, std::initializer_list<uint32_t> args = {}) {
        StartCapture();
        uint32_t v = Core_Call(ram, cpu, fn, args);
        log += EndCapture();
        return v;
    }

    // A bank of `programs` programs of one tone each, program p playing
    // sample p + 1 (a short sine), centre note 60, keys 0-127.
    static tools::VabBankDef ToneBank(int programs) {
        tools::VabBankDef bank;
        bank.version = 4;
        for (int p = 0; p < programs; ++p) {
            bank.vags.push_back(tools::EncodeAdpcm(tools::SinePcm(100, 8000, 280)));
            tools::VabProgramDef prog;
            tools::VabToneDef tone;
            tone.vag = int16_t(p + 1);
            prog.tones.push_back(tone);
            bank.programs.push_back(prog);
        }
        return bank;
    }

    // Opens a bank's header at `header` in RAM and puts its body into sound
    // memory as a finished load leaves it; returns the vab id.
    int32_t OpenBank(const tools::VabBankDef& bank, uint32_t header) {
        const auto h = tools::BuildVabHeader(bank);
        const auto body = tools::BuildVabBody(bank);
        WriteBytes(header, h);
        const int32_t vab = int32_t(Run(Vab_OpenHeaderCore, {header, uint32_t(-1), 0, 0}));
        if (vab < 0) return vab;
        Spu_SetTransferAddress(R32(VAB_SPU_ADDR + 4 * uint32_t(vab)));
        SpuWrite(body.data(), uint32_t(body.size()));
        W8(VAB_STATE_ADDR + uint32_t(vab), 1);
        VabTransferState = {0, 0, 0};
        return vab;
    }

    void SetEntry(uint32_t index, int16_t vab, uint32_t slot = 0) {
        W16(SoundBankEntryAddr(index) + SBE_VAB, uint16_t(vab));
        W32(SoundBankEntryAddr(index) + SBE_SLOT, slot);
    }
    int16_t EntryVab(uint32_t index) const { return int16_t(R16(SoundBankEntryAddr(index) + SBE_VAB)); }
    uint32_t EntrySlot(uint32_t index) const { return R32(SoundBankEntryAddr(index) + SBE_SLOT); }
    int16_t SlotState(uint32_t slot) const { return int16_t(R16(BankHeaderSlotAddr(slot) + BHS_STATE)); }
    void SetSlotState(uint32_t slot, int16_t state) { W16(BankHeaderSlotAddr(slot) + BHS_STATE, uint16_t(state)); }

    void SetEffect(uint32_t id, int16_t bank, int16_t program, int16_t tone, int16_t note, uint16_t priority) {
        const uint32_t d = SoundEffectDefAddr(id);
        W16(d + SED_BANK, uint16_t(bank));
        W16(d + SED_PROGRAM, uint16_t(program));
        W16(d + SED_TONE, uint16_t(tone));
        W16(d + SED_NOTE, uint16_t(note));
        W16(d + SED_PRIORITY, priority);
    }
    int16_t SlotVoice(uint32_t s) const { return int16_t(R16(SoundEffectSlotAddr(s) + SEV_VOICE)); }
    int16_t SlotEffect(uint32_t s) const { return int16_t(R16(SoundEffectSlotAddr(s) + SEV_EFFECT)); }

    // Voices whose key-off the voice manager has marked for the next flush.
    uint32_t KeyOffMask() const {
        return (R32(KEY_OFF_MASK_ADDR + 8) & 0xFFFF) << 16 | (R32(KEY_OFF_MASK_ADDR) & 0xFFFF);
    }
    uint32_t KeyOnMask() const {
        return (R32(KEY_ON_MASK_ADDR + 8) & 0xFFFF) << 16 | (R32(KEY_ON_MASK_ADDR) & 0xFFFF);
    }

    // A game disc of this content as the program's start-up has it: the
    // image written and opened, GAME.EXE loaded (RAM cleared first), the
    // game heap and the disc queue started, and the sound archive (4)
    // registered by name. For PrepareRam; false with the reason in `why`.
    bool BootSoundDisc(tools::DemoDisc content, const std::string& folder, std::string& why) {
        tools::DemoFinishCore(content);
        std::vector<tools::IsoFile> files{{"GAME.EXE", content.exe.Build(), 0}};
        files.insert(files.end(), content.files.begin(), content.files.end());
        const tools::IsoImage iso = tools::BuildIso(files);
        const std::string path = folder + "/disc.bin";
        if (!tools::WriteFileBytes(path, tools::WrapIsoToRaw(iso.sectors)) || !Disc_Open(path.c_str())) {
            why = "cannot write or open " + path;
            return false;
        }
        FileSizeByLba.clear();
        StartCapture();
        const bool loaded = Loader_LoadExe(cpu);
        cpu[SP] = TEST_STACK;
        Core_Call(ram, cpu, Heap_Init, {GAME_HEAP_START, GAME_HEAP_SIZE});
        Core_Call(ram, cpu, CdQueue_Init);
        Core_Call(ram, cpu, LoadFileByIndex, {4, StartupArchiveName(4)});
        why = EndCapture();
        return loaded;
    }
    // The demo disc's content before its finishing step, every area in.
    static tools::DemoDisc DemoContent() {
        tools::DemoDisc content;
        content.exe = tools::BuildDemoExe();
        tools::DemoAddCore(content);
        tools::DemoAddSound(content);
        return content;
    }

    std::string initLog;
    std::string log;
};
