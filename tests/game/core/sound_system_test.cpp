// Sound start-up, the bank table and its header slots, the music sequence,
// and bank loads through the disc request queue into sound memory.
#include "console/sound/seq_tick.h"
#include "console/sound/sequencer.h"
#include "console/system/vsync.h"
#include "core/cd_emulation.h"
#include "console/system/heap.h"
#include "core/disc_image.h"
#include "core/loader.h"
#include "game/core/archive.h"
#include "game/core/disc_queue.h"
#include "tests/game/core/sound_fixture.h"
#include "tools/lib/adpcm_writer.h"
#include "tools/lib/archive_writer.h"
#include "tools/lib/demo_core.h"
#include "tools/lib/disc_writer.h"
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
    // Seven slots and no more: the player record right after them
    // (0x8019B4C4) is not touched.
    EXPECT_EQ(ReadBytes(0x8019B4C4, 8), std::vector<uint8_t>(8, 0));
    // The sound state ends where the player record begins.
    EXPECT_EQ(SOUND_STATE + 4 * SOUND_STATE_WORDS, PLAYER_RECORD);
    EXPECT_EQ(BankHeaderSlotAddr(BANK_HEADER_SLOT_COUNT), PLAYER_RECORD);
    EXPECT_EQ(MUSIC_BUFFER + MUSIC_BUFFER_ROOM, 0x8019E630u);
}

// A body chunk's arrival (stage 1) marks the request as waiting for its
// transfer (stage 2) and answers 2; a second call changes nothing.
TEST_F(SoundSystemTest, AnArrivedChunkWaitsForItsTransfer) {
    constexpr uint32_t REQUEST = 0x80120000;
    W8(REQUEST + 24, 1);
    cpu[V0] = 0x1234;
    EXPECT_EQ(Run(OnSoundBankLoaded, {REQUEST}), 2u);
    EXPECT_EQ(R8(REQUEST + 24), 2);
    cpu[V0] = 0x1234;
    EXPECT_EQ(Run(OnSoundBankLoaded, {REQUEST}), 2u);
    EXPECT_EQ(R8(REQUEST + 24), 2);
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
        W8(PLAYER_RECORD + PLAYER_OPTION_MUSIC, c.option);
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

// ---- bank loads through the disc queue -------------------------------------

// The sound archive of these tests, bank n in members 2n and 2n + 1.
enum : uint32_t {
    BANK_COMMON = 0,      // the demo's common bank: one chunk
    BANK_MAP = 1,         // map 0's bank: two chunks
    BANK_EXACT = 2,       // a body of exactly two chunks
    BANK_BAD_MAGIC = 3,   // a header the bank library refuses
    BANK_OVERSIZE = 4,    // a header of three sectors: more than a 4096-byte buffer
    BANK_HUGE = 5,        // a header of six sectors: more than the map bank's 10240 bytes
    BANK_EMPTY = 6,       // no header file at all
    BANK_COUNT = 7,
};

tools::VabBankDef BankOf(int programs, uint32_t vagBytes, uint32_t version = 5) {
    tools::VabBankDef b;
    b.version = version;
    for (int p = 0; p < programs; ++p) {
        const size_t samples = vagBytes / 16 * 28;
        b.vags.push_back(tools::EncodeAdpcm(tools::SinePcm(40 + 7 * p, 9000, samples)));
        b.vags.back().resize(vagBytes);
        tools::VabProgramDef prog;
        tools::VabToneDef tone;
        tone.vag = int16_t(p + 1);
        prog.tones.push_back(tone);
        b.programs.push_back(prog);
    }
    return b;
}

uint64_t g_now = 0;

struct BankLoadTest : SoundFixture {
    TempDir dir{"dm_sound_banks"};
    tools::ArchiveMembers members;
    std::vector<tools::VabBankDef> banks;

    // The demo disc with this test's own sound archive, its executable
    // loaded, the game heap and the disc queue started and archive 4
    // registered by name, as the start-up data loader does.
    void PrepareRam() override {
        banks = {tools::DemoCommonBank(), tools::DemoMapBank(0), BankOf(2, BANK_CHUNK_BYTES),
                 tools::DemoCommonBank(),  BankOf(3, 256),         BankOf(16, 256), BankOf(1, 256)};
        members.resize(2 * BANK_COUNT);
        for (uint32_t n = 0; n < BANK_COUNT; ++n) {
            members[2 * n] = tools::BuildVabHeader(banks[n]);
            members[2 * n + 1] = tools::BuildVabBody(banks[n]);
        }
        members[2 * BANK_BAD_MAGIC][1] = 'X';
        members[2 * BANK_EMPTY].clear();
        tools::DemoDisc content = DemoContent();
        content.archives[4] = members;
        VSync_SetTiming({[] { return g_now; }, [](uint32_t ms) { g_now += uint64_t(ms) * 1000000; }, [] {}});
        std::string why;
        ASSERT_TRUE(BootSoundDisc(content, dir.path, why)) << why;
        ASSERT_EQ(Archive_MemberCount(4), 2 * BANK_COUNT) << why;
    }
    void TearDown() override {
        Disc_Close();
        FileSizeByLba.clear();
        VSync_UseHostTiming();
        SoundFixture::TearDown();
    }

    uint32_t Load(uint32_t bank, uint32_t index) { return Run(LoadSoundBank, {4, bank, index}); }
    // Pumps the queue until it is idle; the bytes of bank body copied by
    // each pump into the bank of table entry `index`, in order.
    std::vector<uint32_t> PumpUntilIdle(uint32_t index) {
        std::vector<uint32_t> copies;
        for (int i = 0; i < 200 && !CdQueue_IsIdle(ram); ++i) {
            const uint32_t before = VabTransferState.done;
            const int16_t vab = EntryVab(index);
            const bool waiting = vab >= 0 && vab < VAB_MAX_BANKS && R8(VAB_STATE_ADDR + uint32_t(vab)) == 2;
            const auto spuBefore = std::vector<uint8_t>(SpuRAM, SpuRAM + SPU_REALMEMSIZE);
            Run(PumpIO);
            const bool completed = waiting && R8(VAB_STATE_ADDR + uint32_t(vab)) == 1;
            const uint32_t copied = completed ? VabTransferState.bodySize - before : VabTransferState.done - before;
            uint32_t changed = 0;
            for (uint32_t a = 0; a < SPU_REALMEMSIZE; ++a) changed += SpuRAM[a] != spuBefore[a];
            EXPECT_LE(changed, copied) << "sound memory written outside the chunk";
            if (copied != 0) copies.push_back(copied);
        }
        return copies;
    }
    std::vector<uint8_t> SpuBytes(uint32_t at, size_t n) const { return std::vector<uint8_t>(SpuRAM + at, SpuRAM + at + n); }
    std::vector<uint8_t> Body(uint32_t n) const { return tools::BuildVabBody(banks[n]); }
    void ExpectLoaded(uint32_t n, uint32_t index, uint32_t slot) {
        SCOPED_TRACE(testing::Message() << "bank " << n << " in entry " << index);
        const int16_t vab = EntryVab(index);
        ASSERT_GE(vab, 0);
        ASSERT_LT(vab, VAB_MAX_BANKS);
        EXPECT_EQ(R8(VAB_STATE_ADDR + uint32_t(vab)), 1) << "open and complete";
        EXPECT_EQ(EntrySlot(index), BankHeaderSlotAddr(slot));
        EXPECT_EQ(SlotState(slot), BANK_SLOT_WANTED);
        const uint32_t buffer = BankHeaderBuffer(slot);
        EXPECT_EQ(R32(VAB_HEADER_ADDR + 4 * uint32_t(vab)), buffer) << "the bank reads its header in its slot";
        const auto& header = members[2 * n];
        EXPECT_EQ(ReadBytes(buffer, 16), std::vector<uint8_t>(header.begin(), header.begin() + 16));
        const auto body = Body(n);
        EXPECT_EQ(R32(VAB_SIZE_ADDR + 4 * uint32_t(vab)), body.size());
        EXPECT_EQ(SpuBytes(R32(VAB_SPU_ADDR + 4 * uint32_t(vab)), body.size()), body) << "the body in sound memory";
    }
};

TEST_F(BankLoadTest, BodiesLandByteEqualInSoundMemoryAChunkAPump) {
    struct Case {
        uint32_t bank, index, slot;
    } cases[] = {{BANK_COMMON, COMMON_BANK_ENTRY, COMMON_BANK_HEADER_SLOT},
                 {BANK_MAP, MAP_BANK_ENTRY, MAP_BANK_HEADER_SLOT},
                 {BANK_EXACT, 5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bank " << c.bank);
        const uint32_t req = Load(c.bank, c.index);
        EXPECT_GE(req, CD_QUEUE_SLOTS);
        EXPECT_LT(req, CD_QUEUE_TAIL);
        EXPECT_EQ(SlotState(c.slot), BANK_SLOT_LOADING);
        const std::vector<uint32_t> copies = PumpUntilIdle(c.index);
        const uint32_t body = uint32_t(Body(c.bank).size());
        // One chunk of at most 36864 bytes per pump, the last one short, and
        // no empty chunk after a body of whole chunks.
        ASSERT_EQ(copies.size(), (body + BANK_CHUNK_BYTES - 1) / BANK_CHUNK_BYTES) << body;
        for (size_t i = 0; i < copies.size(); ++i)
            EXPECT_EQ(copies[i], i + 1 < copies.size() ? BANK_CHUNK_BYTES : body - BANK_CHUNK_BYTES * i) << i;
        EXPECT_TRUE(CdQueue_IsIdle(ram));
        ExpectLoaded(c.bank, c.index, c.slot);
        EXPECT_EQ(VabTransferState.done, 0u);
        EXPECT_EQ(VabTransferState.offset, 0u);
    }
    EXPECT_EQ(Body(BANK_EXACT).size(), 2 * BANK_CHUNK_BYTES);
    EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
}

// Each read the bank loader asks for (the body after the header, each next
// chunk) is a new read: the loader clears the request's started byte (+1),
// so a start of the head issues it rather than handing the request to the
// loader as arrived. Stage +24: 1 a chunk expected, 2 arrived.
TEST_F(BankLoadTest, EachChunkTheLoaderAsksForIsStartedAsANewRead) {
    const uint32_t req = Load(BANK_EXACT, 5);
    // Each start reads from where the drive was set: the request's position.
    Run(DM_CdControl, {0x02, req + 6, 0});
    Run(CdQueue_StartHead);  // the header's read issued
    ASSERT_EQ(R8(req + 1), 1u);
    int starts = 0;
    for (int i = 0; i < 200 && !CdQueue_IsIdle(ram); ++i) {
        Run(PumpIO);
        if (R32(CD_QUEUE_HEAD) != req || R8(req + 0) != 48 || R8(req + 24) != 1) continue;
        if (R8(req + 1) == 1) continue;  // this chunk's read already issued
        Run(DM_CdControl, {0x02, req + 2, 0});
        Run(CdQueue_StartHead);
        ++starts;
        EXPECT_EQ(R8(req + 24), 1u) << "start " << starts << ": the chunk was taken as arrived";
        EXPECT_EQ(R8(req + 1), 1u);
    }
    EXPECT_EQ(starts, 2) << "the body's two chunks";
    ExpectLoaded(BANK_EXACT, 5, 0);
}

TEST_F(BankLoadTest, ANewMapBankReplacesTheOldOneWhenItsHeaderArrives) {
    Load(BANK_MAP, MAP_BANK_ENTRY);
    PumpUntilIdle(MAP_BANK_ENTRY);
    const int16_t old = EntryVab(MAP_BANK_ENTRY);
    ASSERT_GE(old, 0);
    // The map loader lets go of the old header slot, then asks for the new.
    W32(SoundBankEntryAddr(MAP_BANK_ENTRY) + SBE_SLOT, 0);
    Load(BANK_EXACT, MAP_BANK_ENTRY);
    EXPECT_EQ(EntryVab(MAP_BANK_ENTRY), old) << "the old bank still plays its effects";
    EXPECT_EQ(R8(VAB_STATE_ADDR + uint32_t(old)), 1);
    Run(PumpIO);  // the header's completion
    const int16_t now = EntryVab(MAP_BANK_ENTRY);
    EXPECT_EQ(R8(VAB_STATE_ADDR + uint32_t(now)), 2) << "the new bank waits for its body";
    EXPECT_EQ(R16(VAB_COUNT_ADDR), 1) << "the old bank was closed";
    PumpUntilIdle(MAP_BANK_ENTRY);
    ExpectLoaded(BANK_EXACT, MAP_BANK_ENTRY, MAP_BANK_HEADER_SLOT);
}

TEST_F(BankLoadTest, ASecondMapBankLoadReusesItsSlotAtOnce) {
    Load(BANK_MAP, MAP_BANK_ENTRY);
    Load(BANK_COMMON, MAP_BANK_ENTRY);
    EXPECT_EQ(EntrySlot(MAP_BANK_ENTRY), BankHeaderSlotAddr(MAP_BANK_HEADER_SLOT));
    PumpUntilIdle(MAP_BANK_ENTRY);
    ExpectLoaded(BANK_COMMON, MAP_BANK_ENTRY, MAP_BANK_HEADER_SLOT);
    EXPECT_EQ(R16(VAB_COUNT_ADDR), 1) << "the first of the two was closed";
}

TEST_F(BankLoadTest, ARefusedHeaderFreesItsSlot) {
    // Five refused headers in the five shared slots, and a sixth load: the
    // console kept each slot loading for ever, so that no further bank could
    // be had.
    for (uint32_t i = 0; i < 5; ++i) {
        log.clear();
        EXPECT_NE(Load(BANK_BAD_MAGIC, 10 + i), 254u);
        PumpUntilIdle(10 + i);
        EXPECT_EQ(EntryVab(10 + i), -1);
        EXPECT_EQ(EntrySlot(10 + i), 0u);
        EXPECT_NE(log.find("[ERROR] Sound bank for table entry " + std::to_string(10 + i) + ": header refused\n"),
                  std::string::npos)
            << log;
    }
    for (uint32_t s = 0; s < 5; ++s) EXPECT_EQ(SlotState(s), BANK_SLOT_FREE) << s;
    EXPECT_TRUE(CdQueue_IsIdle(ram));
    EXPECT_NE(Load(BANK_COMMON, 20), 254u);
    PumpUntilIdle(20);
    ExpectLoaded(BANK_COMMON, 20, 0);
    // The map bank refused: its old bank is closed, the slot free.
    Load(BANK_MAP, MAP_BANK_ENTRY);
    PumpUntilIdle(MAP_BANK_ENTRY);
    Load(BANK_BAD_MAGIC, MAP_BANK_ENTRY);
    PumpUntilIdle(MAP_BANK_ENTRY);
    EXPECT_EQ(EntryVab(MAP_BANK_ENTRY), -1);
    EXPECT_EQ(SlotState(MAP_BANK_HEADER_SLOT), BANK_SLOT_FREE);
    EXPECT_EQ(R16(VAB_COUNT_ADDR), 1) << "only the bank of entry 20 is open";
}

TEST_F(BankLoadTest, HeaderFilesLargerThanTheirBufferOrEmptyAreRefused) {
    struct Case {
        const char* what;
        uint32_t bank, index, slot, room;
        const char* line;
    } cases[] = {
        {"three sectors, a shared buffer", BANK_OVERSIZE, 12, 0, 4096,
         "[ERROR] Sound bank 4: header file of 6144 bytes does not fit its 4096-byte buffer, not loaded\n"},
        {"three sectors, the common buffer", BANK_OVERSIZE, COMMON_BANK_ENTRY, COMMON_BANK_HEADER_SLOT, 4096,
         "[ERROR] Sound bank 4: header file of 6144 bytes does not fit its 4096-byte buffer, not loaded\n"},
        {"six sectors, the map buffer", BANK_HUGE, MAP_BANK_ENTRY, MAP_BANK_HEADER_SLOT, 10240,
         "[ERROR] Sound bank 5: header file of 12288 bytes does not fit its 10240-byte buffer, not loaded\n"},
        {"no header", BANK_EMPTY, 13, 0, 4096,
         "[ERROR] Sound bank 6: header file of 0 bytes does not fit its 4096-byte buffer, not loaded\n"},
    };
    EXPECT_EQ(members[2 * BANK_OVERSIZE].size(), 4128u) << "three programs of 128 records";
    // The map bank is open: a refused new map bank leaves none.
    Load(BANK_MAP, MAP_BANK_ENTRY);
    PumpUntilIdle(MAP_BANK_ENTRY);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t buffer = BankHeaderBuffer(c.slot);
        // Sentinels in the buffer; what follows it (the next buffer, or the
        // music words of the sound state) as it is.
        Ram_Fill(ram, buffer, 0xEE, c.room);
        const uint32_t after = c.slot == MAP_BANK_HEADER_SLOT ? 16 : 4096;
        const auto around = ReadBytes(buffer, c.room + after);
        const uint32_t tail = R32(CD_QUEUE_TAIL);
        log.clear();
        EXPECT_EQ(Load(c.bank, c.index), 254u);
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        EXPECT_TRUE(CdQueue_IsIdle(ram)) << "nothing queued";
        EXPECT_EQ(R32(CD_QUEUE_TAIL), tail);
        PumpUntilIdle(c.index);
        EXPECT_EQ(ReadBytes(buffer, c.room + after), around) << "nothing read into or past the buffer";
        EXPECT_EQ(EntryVab(c.index), -1);
        EXPECT_EQ(EntrySlot(c.index), 0u);
        EXPECT_EQ(SlotState(c.slot), BANK_SLOT_FREE);
    }
    EXPECT_EQ(R16(VAB_COUNT_ADDR), 0) << "the old map bank was closed with the refusal";
}

TEST_F(BankLoadTest, AChunkForABankNoLongerWaitingEndsTheLoad) {
    Load(BANK_MAP, 3);
    Run(PumpIO);  // the header opens; the first chunk is read
    const int16_t vab = EntryVab(3);
    ASSERT_GE(vab, 0);
    ASSERT_EQ(R8(VAB_STATE_ADDR + uint32_t(vab)), 2);
    const auto spu = std::vector<uint8_t>(SpuRAM, SpuRAM + SPU_REALMEMSIZE);
    // Something else took the bank's id away meanwhile.
    W8(VAB_STATE_ADDR + uint32_t(vab), 0);
    log.clear();
    Run(PumpIO);
    EXPECT_EQ(std::vector<uint8_t>(SpuRAM, SpuRAM + SPU_REALMEMSIZE), spu) << "nothing copied";
    EXPECT_TRUE(CdQueue_IsIdle(ram));
    EXPECT_EQ(EntryVab(3), -1);
    EXPECT_EQ(EntrySlot(3), 0u);
    EXPECT_EQ(SlotState(0), BANK_SLOT_FREE);
    EXPECT_NE(log.find("[ERROR] Sound bank for table entry 3: body chunk without a bank waiting for it\n"),
              std::string::npos)
        << log;
}

}  // namespace
