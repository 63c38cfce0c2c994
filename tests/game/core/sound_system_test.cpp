// Sound start-up, the bank table and its header slots, the music sequence,
// and bank loads through the disc request queue into sound memory.
#include "console/sound/seq_tick.h"
#include "console/sound/sequencer.h"
#include "tests/game/core/sound_fixture.h"
#include "tools/lib/seq_writer.h"

namespace {

using SoundSystemTest = SoundFixture;

// The lines of `log` that mark each step, in order.
bool InOrder(const std::string& log, const std::vector<std::string>& lines) {
    size_t at = 0;
    for (const std::string& l : lines) {
        at = log.find(l, at);
        if (at == std::string::npos) return false;
        at += l.size();
    }
    return true;
}

TEST_F(SoundSystemTest, StartUpRunsTheLibrariesInOrderAndResetsTheTables) {
    EXPECT_EQ(initLog.rfind("InitSoundSystem\n", 0), 0u) << initLog;
    EXPECT_TRUE(InOrder(initLog, {"InitSoundSystem\n", "_SpuInit\n", "DM_SsSetTableSize\n", "DM_SsSetTickMode <4>\n",
                                  "DM_SsStart2\n", "SpuSetReverbModeParam bypass\n"}))
        << initLog;
    // Two sequences of one sep each, in the game's table area.
    EXPECT_EQ(R16(SEQ_COUNT_ADDR), 2);
    EXPECT_EQ(R16(SEQ_SEPS_ADDR), 1);
    EXPECT_EQ(R32(SEQ_TABLE_ADDR), 0x8009DF30u);
    EXPECT_EQ(R32(SEQ_TABLE_ADDR + 4), 0x8009DF30u + SEQ_PLAYER_SIZE);
    EXPECT_EQ(R32(SEQ_TICK_WORD_ADDR), 5u) << "tick mode 4 at 50 Hz";
    // Reverb type 4 at depth 40 on both sides.
    EXPECT_EQ(R32(REVERB_ATTR_ADDR + 4), 4u);
    EXPECT_EQ(R16(REVERB_ATTR_ADDR + 8), 40 * 0x7FFF / 127);
    EXPECT_EQ(R16(REVERB_ATTR_ADDR + 10), 40 * 0x7FFF / 127);
    for (uint32_t i = 0; i < SOUND_BANK_ENTRIES; ++i) {
        EXPECT_EQ(EntryVab(i), -1) << i;
        EXPECT_EQ(EntrySlot(i), 0u) << i;
    }
    EXPECT_EQ(R32(MUSIC_BUFFER_WORD), MUSIC_BUFFER);
    EXPECT_EQ(R32(MUSIC_PLAYING), 0u);
    EXPECT_EQ(R32(MUSIC_REQUESTED), 0u);
    for (uint32_t s = 0; s < SOUND_EFFECT_SLOTS; ++s) EXPECT_EQ(SlotVoice(s), -1);
    const uint32_t buffers[7] = {0x80168A90, 0x80169A90, 0x8016AA90, 0x8016BA90, 0x8016CA90, 0x80197E28, 0x80167A90};
    for (uint32_t s = 0; s < BANK_HEADER_SLOT_COUNT; ++s) {
        EXPECT_EQ(SlotState(s), BANK_SLOT_FREE);
        EXPECT_EQ(R32(BankHeaderSlotAddr(s) + BHS_BUFFER), buffers[s]) << s;
    }
    // The sound state ends where the player record begins.
    EXPECT_EQ(SOUND_STATE + 4 * SOUND_STATE_WORDS, PLAYER_RECORD);
    EXPECT_EQ(BankHeaderSlotAddr(BANK_HEADER_SLOT_COUNT), PLAYER_RECORD);
    EXPECT_EQ(MUSIC_BUFFER + MUSIC_BUFFER_ROOM, 0x8019E630u);
}

TEST_F(SoundSystemTest, FreeHeaderSlotsAndEviction) {
    const tools::VabBankDef bank = tools::DemoCommonBank();
    struct Case {
        const char* what;
        int16_t states[5];
        int32_t expected;  // slot returned, -1 none
        bool evicts;
    } cases[] = {
        {"first free", {1, 3, 0, 0, 2}, 2, false},
        {"first not wanted", {1, 3, 2, 1, 2}, 2, true},
        {"all wanted or loading", {1, 3, 1, 3, 1}, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (uint32_t s = 0; s < 5; ++s) SetSlotState(s, c.states[s]);
        // Entries 7 and 9 both name slot 2; entry 7 is the first.
        const int32_t a = OpenBank(bank, 0x80100000), b = OpenBank(bank, 0x80102000);
        ASSERT_GE(a, 0);
        ASSERT_GE(b, 0);
        SetEntry(7, int16_t(a), BankHeaderSlotAddr(2));
        SetEntry(9, int16_t(b), BankHeaderSlotAddr(2));
        const uint32_t got = Run(FreeSoundBanks);
        EXPECT_EQ(got, c.expected < 0 ? 0u : BankHeaderSlotAddr(uint32_t(c.expected)));
        if (c.evicts) {
            EXPECT_EQ(SlotState(2), BANK_SLOT_FREE);
            EXPECT_EQ(EntryVab(7), -1);
            EXPECT_EQ(EntrySlot(7), 0u);
            EXPECT_EQ(R8(VAB_STATE_ADDR + uint32_t(a)), 0) << "its bank is closed";
            EXPECT_EQ(EntryVab(9), int16_t(b)) << "only the first holder is closed";
        } else {
            EXPECT_EQ(EntryVab(7), int16_t(a));
            EXPECT_EQ(R8(VAB_STATE_ADDR + uint32_t(a)), 1);
        }
        for (uint32_t s = 0; s < 5; ++s) {
            if (!(c.evicts && s == 2)) {
                EXPECT_EQ(SlotState(s), c.states[s]) << s;
            }
        }
        Run(Vab_Close, {uint32_t(a)});
        Run(Vab_Close, {uint32_t(b)});
        SetEntry(7, -1);
        SetEntry(9, -1);
    }
    // A slot not wanted that no entry names is freed all the same.
    for (uint32_t s = 0; s < 5; ++s) SetSlotState(s, s == 4 ? 2 : 1);
    EXPECT_EQ(Run(FreeSoundBanks), BankHeaderSlotAddr(4));
    EXPECT_EQ(SlotState(4), BANK_SLOT_FREE);
}

TEST_F(SoundSystemTest, NoHeaderSlotQueuesNothing) {
    for (uint32_t s = 0; s < 5; ++s) SetSlotState(s, s % 2 ? BANK_SLOT_LOADING : BANK_SLOT_WANTED);
    const auto queue = ReadBytes(0x801BA5C4, 16 * 40 + 8);
    EXPECT_EQ(Run(LoadSoundBank, {4, 40, 10}), 254u);
    EXPECT_EQ(EntryVab(10), -1);
    EXPECT_EQ(EntrySlot(10), 0u);
    EXPECT_EQ(ReadBytes(0x801BA5C4, 16 * 40 + 8), queue);
    for (uint32_t s = 0; s < 5; ++s) EXPECT_EQ(SlotState(s), s % 2 ? BANK_SLOT_LOADING : BANK_SLOT_WANTED);
    // A table index past the table is refused the same way.
    EXPECT_EQ(Run(LoadSoundBank, {4, 40, 130}), 254u);
    EXPECT_EQ(ReadBytes(0x801BA5C4, 16 * 40 + 8), queue);
}

// ---- music -------------------------------------------------------------------

struct MusicTest : SoundFixture {
    int32_t mapVab = -1;
    void SetUp() override {
        SoundFixture::SetUp();
        mapVab = OpenBank(tools::DemoMapBank(0), 0x80100000);
        ASSERT_GE(mapVab, 0);
        SetEntry(MAP_BANK_ENTRY, int16_t(mapVab));
        WriteBytes(MUSIC_BUFFER, tools::DemoMusic(0));
    }
    uint32_t Player() const { return Seq_PlayerAddr(ram, 0, 0); }
};

TEST_F(MusicTest, PlaysOnlyWithTheOptionAndTheMusicIn) {
    struct Case {
        uint8_t option;
        uint32_t requested;
        bool plays;
    } cases[] = {{0, 1, false}, {1, 0, false}, {1, 1, true}};
    for (const Case& c : cases) {
        W8(PLAYER_RECORD + PR_OPTION_MUSIC, c.option);
        W32(MUSIC_REQUESTED, c.requested);
        log.clear();
        Run(Music_Play);
        EXPECT_EQ(R32(MUSIC_PLAYING), c.plays ? 1u : 0u);
        EXPECT_EQ(R32(SEQ_OPEN_MASK_ADDR), c.plays ? 1u : 0u) << "opened only when it plays";
    }
    // Sequence 0, opened with the map bank, at volume 60, sep 0 endlessly.
    EXPECT_EQ(int16_t(R16(MUSIC_SEQ)), 0);
    EXPECT_EQ(R16(Player() + SP_VAB), uint16_t(mapVab));
    EXPECT_EQ(R16(Player() + SP_VOL_L), 60);
    EXPECT_EQ(R16(Player() + SP_VOL_R), 60);
    EXPECT_EQ(R16(Player() + SP_PLAY_COUNT), 0);
    EXPECT_TRUE(R32(Player() + SP_FLAGS) & SEQ_FLAG_PLAYING);
    EXPECT_EQ(SoundPausedFlag, 0);
    EXPECT_NE(log.find("DM_SsSeqPlay\n"), std::string::npos) << log;
}

TEST_F(MusicTest, ARefusedScoreLeavesTheMusicStopped) {
    W32(MUSIC_BUFFER, 0x12345678);  // not a score
    W32(MUSIC_REQUESTED, 1);
    Run(Music_Play);
    EXPECT_EQ(int16_t(R16(MUSIC_SEQ)), -1);
    EXPECT_EQ(R32(MUSIC_PLAYING), 0u);
    EXPECT_EQ(log.find("DM_SsSeqPlay"), std::string::npos);
}

TEST_F(MusicTest, StopClosesThePlayingSequenceOnce) {
    W32(MUSIC_REQUESTED, 1);
    Run(Music_Play);
    log.clear();
    Run(Music_Stop);
    EXPECT_EQ(log, "Music_Stop\nDM_SsSeqStop\nDM_SsSeqClose\n");
    EXPECT_EQ(R32(MUSIC_PLAYING), 0u);
    EXPECT_EQ(R32(SEQ_OPEN_MASK_ADDR), 0u);
    log.clear();
    Run(Music_Stop);
    EXPECT_EQ(log, "Music_Stop\n");
}

TEST_F(MusicTest, ShutdownStopsTheMusicClosesEveryBankAndEndsTheTick) {
    W32(MUSIC_REQUESTED, 1);
    Run(Music_Play);
    const int32_t other = OpenBank(tools::DemoCommonBank(), 0x80104000);
    SetEntry(COMMON_BANK_ENTRY, int16_t(other), BankHeaderSlotAddr(COMMON_BANK_HEADER_SLOT));
    log.clear();
    Run(ShutdownSoundSystem);
    EXPECT_TRUE(InOrder(log, {"sub_800140B4\n", "DM_SsSeqStop\n", "DM_SsSeqClose\n", "DM_SsEnd\n"})) << log;
    EXPECT_EQ(R32(SEQ_OPEN_MASK_ADDR), 0u);
    EXPECT_EQ(R32(MUSIC_PLAYING), 1u) << "the playing word keeps its value";
    EXPECT_EQ(R8(VAB_STATE_ADDR + uint32_t(mapVab)), 0);
    EXPECT_EQ(R8(VAB_STATE_ADDR + uint32_t(other)), 0);
    EXPECT_EQ(EntryVab(MAP_BANK_ENTRY), int16_t(mapVab)) << "the entries keep their values";
    EXPECT_EQ(EntryVab(COMMON_BANK_ENTRY), int16_t(other));
    EXPECT_EQ(R8(SEQ_INTR_KIND_ADDR), 255);
}

TEST_F(SoundSystemTest, MasterVolumeChangesNothing) {
    const auto before = ReadBytes(0x80000000, RAM_SIZE);
    const CpuState regs = cpu;
    Run(Sound_SetMasterVolume, {127, 127});
    EXPECT_EQ(ReadBytes(0x80000000, RAM_SIZE), before);
    for (int r = 0; r < 32; ++r) {
        if (r != A0 && r != A1) {
            EXPECT_EQ(cpu[r], regs[r]) << r;
        }
    }
}

}  // namespace
