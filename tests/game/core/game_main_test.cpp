// The game's main and life cycle on the demo disc, booted in-process
// through the game harness: the start-up in its order, the first map's
// load, the map module's hooks in the interpreter, the frame loop and its
// ending, and the program as a whole process on a disc whose map quits.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/sound/seq_tick.h"
#include "console/sound/sequencer.h"
#include "console/sound/vab.h"
#include "console/system/pad_card.h"
#include "console/system/vsync.h"
#include "core/call.h"
#include "core/function_map.h"
#include "game/core/archive.h"
#include "game/core/game_globals.h"
#include "game/core/map_load.h"
#include "game/core/sound_system.h"
#include "game/render/hud.h"
#include "game/render/model_draw.h"
#include "game/player/player_record.h"
#include "game/player/player_spawn.h"
#include "platform/gpu/gpu_state.h"
#include "platform/gpu/vram.h"
#include "platform/render/frame.h"
#include "platform/input/pad.h"
#include "tests/support/demo_map0.h"
#include "tests/support/game_harness.h"
#include "tests/support/loopback_sound.h"
#include "tests/support/wave_capture.h"
#include "tests/support/x_keys.h"
#include "tools/lib/demo_hud.h"
#include "tools/lib/demo_maps.h"
#include "tools/lib/disc_writer.h"
#include "tools/lib/save_writer.h"

namespace {

// Each text in turn, each found after the one before; the first one
// missing is named.
::testing::AssertionResult InOrder(const std::string& log, const std::vector<std::string>& texts) {
    size_t at = 0;
    for (const std::string& t : texts) {
        size_t found = log.find(t, at);
        if (found == std::string::npos)
            return ::testing::AssertionFailure() << "missing, or out of order: \"" << t << "\" (searched from "
                                                 << at << ")";
        at = found + t.size();
    }
    return ::testing::AssertionSuccess();
}

size_t Count(const std::string& log, const std::string& text) {
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
}

TEST(LifeCycle, StartsUpInItsOrderAndLoadsTheFirstMap) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    h.cpu[GP] = 0;
    EXPECT_EQ(h.Run(3), 3u);
    EXPECT_FALSE(h.EndedByTheGame());
    const std::string log = h.Log();
    EXPECT_TRUE(InOrder(log, {
                                 "DM_CdLastCom\n",
                                 "DMCD_CdSyncCallback r4 : <0x8004F3C8>\n",
                                 "DMCD_CdReadyCallback r4 : <0x8004F3F0>\n",
                                 "\nInitCARD\n",
                                 "InitSoundSystem\n",
                                 "DM_SsStart2\n",
                                 "LoadFileByIndex <",
                                 "LoadFileByIndex <",
                                 "LoadFileByIndex <",
                                 "LoadFileByIndex <",
                                 "LoadFileByIndex <",
                                 "LoadFileByIndex <",
                                 "LoadFileByIndex <",
                                 "ShowLoadOrNewGameMenu\n",  // an empty card: straight to the language
                                 "Menu_SelectLanguage\n",
                                 "LoadTalkFiles\n",
                                 "InitTileMap\n",
                                 "Map_Load state LoadingScript\n",
                                 "Map_Load state LoadingDatabase\n",
                                 "Map_Load state LoadingTileset\n",
                                 "Map_Load state LoadingTextures\n",
                                 "Map_Load callback state Ready\n",
                             }))
        << log;
    EXPECT_EQ(Count(log, "LoadFileByIndex <"), 7u);
    EXPECT_EQ(Count(log, "InitTileMap\n"), 1u);
    // Every routine the start-up reaches through a table of the executable's
    // data is there: no call through an empty entry.
    EXPECT_EQ(log.find("[FATAL]"), std::string::npos) << log;
    // The sound's tick set-up found the 50 Hz video mode in the executable's
    // data: tick mode 4 became the hook tick (word 5) at 50 ticks a second,
    // and with no hook routine in the data no hook is installed.
    EXPECT_EQ(Ram_Read32(h.ram, SEQ_TICK_WORD_ADDR), 5u);
    EXPECT_EQ(Ram_Read32(h.ram, SEQ_TICKS_PER_SECOND_ADDR), 50u);
    EXPECT_EQ(Ram_Read8(h.ram, SEQ_HOOK_TICK_ADDR), 1u);
    EXPECT_EQ(Count(log, "Map_Load state LoadingScript\n"), 1u);
    // The entry set the executable's gp before the game's main ran.
    EXPECT_EQ(h.cpu[GP], 0x800762C0u);

    // Map 0 is in: its ids, its hook table, its grid and collision table as
    // the tile file holds them (the grid with the map's objects placed on
    // it), its code as the module file holds it.
    const uint8_t* ram = h.ram;
    for (uint32_t i = 0; i < MAP_ID_COUNT; ++i) EXPECT_EQ(Ram_Read8(ram, MAP_IDS + i), 0u) << "id " << i;
    EXPECT_EQ(Ram_Read16(ram, MAP_LOAD_BLOCK + MLB_LOADING), 0u);
    EXPECT_EQ(Ram_Read32(ram, MAP_HOOK_TABLE_PTR), MAP_CODE_MODULE);
    const std::vector<uint8_t> grid = WithoutFootprints(DemoMap0GridWithObjects());
    EXPECT_EQ(MapGridWithoutFootprints(ram), grid) << "the bodies' footprints aside";
    std::vector<uint8_t> shapes = tools::DemoCollisionTable();
    EXPECT_EQ(0, std::memcmp(Ram_Ptr(ram, COLLISION_PROGRAM), shapes.data(), shapes.size()));
    // The module's code as its file holds it (its data words have counted
    // since).
    tools::DemoModuleOptions map0;
    map0.hudMessage = tools::DEMO_MAP_MESSAGE_FIRST;
    const std::vector<uint8_t> module = tools::DemoMapModule(map0);
    const uint32_t code = tools::DemoMapModuleLayout(map0).frameCounter - MAP_CODE_MODULE;
    ASSERT_LT(code, module.size());
    EXPECT_EQ(0, std::memcmp(Ram_Ptr(ram, MAP_CODE_MODULE), module.data(), code));
    EXPECT_EQ(Ram_Read32(ram, TMD_SLOT_TABLE), MAP_TILE_MODEL);

    // The five scrolling textures of the map, registered in their order in
    // the first five slots (24 bytes from 0x80194E0C): x, y, delay, step,
    // mode 1, width (the argument >> 2) and height.
    struct Scroll {
        int16_t x, y;
        uint8_t delay, step;
        int16_t width, height;
    };
    const Scroll scrolls[] = {{320, 256, 0, 1, 16, 64}, {408, 448, 0, 1, 8, 32}, {416, 448, 0, 4, 8, 32},
                              {336, 320, 0, 2, 16, 64}, {336, 256, 0, 4, 16, 64}};
    for (uint32_t i = 0; i < 5; ++i) {
        const uint32_t slot = 0x80194E0C + 24 * i;
        const Scroll& w = scrolls[i];
        EXPECT_EQ(Ram_Read8(ram, slot), 1u) << "slot " << i;
        EXPECT_EQ(Ram_Read8(ram, slot + 1), w.delay) << "slot " << i;
        EXPECT_EQ(Ram_Read8(ram, slot + 3), w.step) << "slot " << i;
        EXPECT_EQ(int16_t(Ram_Read16(ram, slot + 8)), w.x) << "slot " << i;
        EXPECT_EQ(int16_t(Ram_Read16(ram, slot + 10)), w.y) << "slot " << i;
        EXPECT_EQ(int16_t(Ram_Read16(ram, slot + 12)), w.width) << "slot " << i;
        EXPECT_EQ(int16_t(Ram_Read16(ram, slot + 14)), w.height) << "slot " << i;
    }
    EXPECT_EQ(Ram_Read8(ram, 0x80194E0C + 24 * 5), 255u) << "the sixth slot stays free";
}

// The module's own count of its OnFrame calls is the number of frames the
// loop ran; OnInit ran (twice: in the load and after it) and posted its
// message once; the effect the module keys on its 20th frame is started.
TEST(LifeCycle, TheMapModulesHooksRunInTheInterpreterEveryFrame) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    const tools::DemoModuleLayout layout = tools::DemoMapModuleLayout(tools::DemoModuleOptions{});
    std::vector<uint32_t> counter;
    EXPECT_EQ(h.Run(45, [&](GameHarness& g, uint32_t) { counter.push_back(Ram_Read32(g.ram, layout.frameCounter)); }),
              45u);
    ASSERT_EQ(counter.size(), 45u);
    for (uint32_t f = 0; f < 45; ++f) EXPECT_EQ(counter[f], f) << "before frame " << f;
    EXPECT_EQ(Ram_Read32(h.ram, layout.frameCounter), 45u);
    EXPECT_EQ(Ram_Read32(h.ram, layout.initCount), 1u);
    const std::string log = h.Log();
    // OnInit's message, posted once and shown (26 frames) by the HUD: the
    // queue's write and read indices have each moved on by one.
    EXPECT_EQ(Ram_Read8(h.ram, HUD_MESSAGE_WRITE), 1u);
    EXPECT_EQ(Ram_Read8(h.ram, HUD_MESSAGE_READ), 1u);
    EXPECT_EQ(Ram_Read8(h.ram, HUD_MESSAGE_IDS), HUD_MESSAGE_NONE);
    EXPECT_EQ(log.find("[INTERP]"), std::string::npos) << log;
}

// A bank load while the game runs (the common bank again into table entry
// 0): the frame's own pump reads it and the frame's transfer copies its
// body, so within a few frames its header slot (slot 6 at 0x8019B4BC) is
// loaded and wanted and the bank is complete.
TEST(LifeCycle, EachFrameCopiesTheArrivedChunkOfABankLoad) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    uint32_t request = 0;
    std::vector<uint16_t> states;
    EXPECT_EQ(h.Run(22,
                    [&](GameHarness& g, uint32_t f) {
                        if (f == 2) request = Core_Call(g.ram, g.cpu, LoadSoundBank, {4, 0, 0});
                        if (f >= 2) states.push_back(Ram_Read16(g.ram, 0x8019B4BC));
                    }),
              22u);
    ASSERT_NE(request, 254u) << "queued";
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.front(), 3u) << "loading";
    EXPECT_EQ(Ram_Read16(h.ram, 0x8019B4BC), 1u) << "loaded and wanted";
    const int16_t vab = int16_t(Ram_Read16(h.ram, 0x8019A654));
    ASSERT_GE(vab, 0);
    ASSERT_LT(vab, 16);
    EXPECT_EQ(Ram_Read8(h.ram, VAB_STATE_ADDR + uint32_t(vab)), 1u) << "the body is in sound memory";
}

// The exit code ends the loop after the frame that set it, and the exit
// record tells which ending it was: quit (9) gives 0 and 1, the other
// ending (1) gives 2 and the language, one halfword read once and bounded
// to the three languages.
TEST(LifeCycle, TheExitCodeEndsTheLoopAndWritesTheExitRecord) {
    {
        GameHarness h;
        tools::DemoModuleOptions o;
        o.quitAtFrame = 12;
        h.disc.SetMember(5, 2, tools::DemoMapModule(o));
        ASSERT_TRUE(h.Boot()) << h.Failure();
        EXPECT_EQ(h.Run(100), 12u);
        EXPECT_TRUE(h.EndedByTheGame());
        EXPECT_EQ(Ram_Read8(h.ram, EXIT_RECORD_KIND), 0u);
        EXPECT_EQ(Ram_Read8(h.ram, EXIT_RECORD_PARAMETER), 1u);
    }
    struct Case {
        uint16_t language;
        uint8_t parameter;
    };
    for (Case c : {Case{2, 2}, Case{0x0101, 2}, Case{0, 0}}) {
        GameHarness h;
        ASSERT_TRUE(h.Boot()) << h.Failure();
        EXPECT_EQ(h.Run(100,
                        [&](GameHarness& g, uint32_t frame) {
                            if (frame != 5) return;
                            Ram_Write16(g.ram, PLAYER_RECORD + PLAYER_LANGUAGE, c.language);
                            Ram_Write32(g.ram, EXIT_CODE, uint32_t(EXIT_CODE_END));
                        }),
                  6u);  // the frame the hook began still runs
        EXPECT_TRUE(h.EndedByTheGame());
        EXPECT_EQ(Ram_Read8(h.ram, EXIT_RECORD_KIND), 2u) << c.language;
        EXPECT_EQ(Ram_Read8(h.ram, EXIT_RECORD_PARAMETER), c.parameter) << c.language;
    }
}

// The program as a whole process: on a disc whose map code quits at its
// 30th frame, build/duskmoor runs the life cycle into the frame loop and
// ends cleanly with exit code 0 and the platform's shutdown.
TEST(LifeCycle, TheProgramQuitsCleanlyWhenTheMapCodeSetsTheExitCode) {
    TempDir dir("dm_quit");
    tools::DemoDisc disc = tools::BuildDemoDiscContent();
    tools::DemoQuitAfter(disc, 30);
    ASSERT_TRUE(tools::WriteFileBytes(dir.File("Duskmoor.bin"), tools::BuildDemoDisc(disc)));
    // Someone at the keyboard takes the title menu's first choices.
    XKeyPresser player(dir.path, "space");
    ASSERT_TRUE(player.Ready());
    ProcessResult r = RunProcess(DuskmoorBinary(), dir.path, 240);
    EXPECT_EQ(r.signal, 0) << r.output;
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(InOrder(r.output, {"[CORE] Function table initialized: ", "DM_CdLastCom\n", "InitTileMap\n",
                                   "Map_Load callback state Ready\n", "---- LOG CLOSED ----\n"}))
        << r.output;
}

}  // namespace

// ---- Heard on OpenAL Soft's loopback device -------------------------------

namespace {

// The demo disc for 60 frames in game time, its sound mixed by OpenAL
// Soft's loopback device (tests/support/loopback_sound.h) from frame 0 on;
// with the music option switched off while the title menu is up, when
// asked. Keeps where in the recording the frame begins whose map module
// keys its effect (the module's counter reaches 20 in frame 19).
struct HeardRun {
    WaveCapture wave;
    double effectMs = 0;
    bool loopback = false;  // the sound device was the loopback device at frame 0
};

HeardRun PlayMap0(bool musicOff) {
    HeardRun r;
    GameHarness h;
    EXPECT_TRUE(h.Boot()) << h.Failure();
    if (musicOff)
        h.menuHook = [](GameHarness& g, uint32_t frame) {
            Ram_Write8(g.ram, PLAYER_RECORD + PLAYER_OPTION_MUSIC, 0);
            g.PlayMenus(frame);
        };
    h.Run(60, [&](GameHarness&, uint32_t frame) {
        if (frame == 0) {
            r.loopback = LoopbackSound_Ready();
            LoopbackSound_StartRecording();
        }
        if (frame == 19) r.effectMs = LoopbackSound_RecordingMsNow();
    });
    r.wave = LoopbackSound_Recording();
    return r;
}

double Loudest(const WaveCapture& w, double from, double to) {
    double loudest = 0;
    for (double a = from; a < to; a += 20) loudest = std::max(loudest, WaveRms(w, a, a + 20));
    return loudest;
}

// Where the sound first reaches `level` from `from` on, in ms (-1: never).
double OnsetMs(const WaveCapture& w, double from, int level) {
    for (size_t i = size_t(std::max(0.0, from) * w.rate / 1000.0); i < w.samples.size(); ++i)
        if (std::abs(int(w.samples[i])) >= level) return 1000.0 * double(i) / w.rate;
    return -1;
}

}  // namespace

// Map 0's score plays from the map's start; with the music option off the
// map is silent until the effect the module keys on its 20th frame, which
// sounds from that frame's sound ticks on.
TEST(LifeCycle, MapMusicAndTheModulesEffectAreHeard) {
    const HeardRun music = PlayMap0(false);
    ASSERT_TRUE(music.loopback) << "the sound device opened as the loopback device";
    ASSERT_GE(music.wave.samples.size(), size_t(44100 * 2.5)) << "60 frames of 50 ms";
    EXPECT_GT(WaveRms(music.wave, 0, 900), 300.0) << "map 0's music";

    const HeardRun effect = PlayMap0(true);
    ASSERT_GE(effect.wave.samples.size(), size_t(44100 * 2.5));
    ASSERT_GT(effect.effectMs, 500.0);
    EXPECT_LT(WaveRms(effect.wave, 0, effect.effectMs), 50.0) << "silent before the effect";
    const double onset = OnsetMs(effect.wave, 0, 1000);
    EXPECT_GE(onset, effect.effectMs) << "the effect's first sound, not before its frame";
    EXPECT_LT(onset, effect.effectMs + 100) << "and within the frame's sound ticks";
    EXPECT_GT(Loudest(effect.wave, effect.effectMs, effect.effectMs + 250), 1000.0)
        << "the effect at " << effect.effectMs << " ms";
}

// The harness itself: the scripted pad reaches the game's pad read, and the
// framebuffer it reads back is what the window holds.
TEST(GameHarness, ThePadReachesTheGameAndTheFramebufferReadsBack) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    std::vector<uint32_t> masks;
    h.Run(9, [&](GameHarness& g, uint32_t frame) {
        if (frame < 8) masks.push_back(Core_Call(g.ram, g.cpu, ReadPadButtons));
        if (frame == 3) g.SetButtons({PAD_CROSS, PAD_UP});
        if (frame == 5) g.SetButtons({});
        if (frame == 8) {
            // A frame of one colour, begun and ended as the scene pass does,
            // with the display area its display environment gives; the game
            // draws no frame after it.
            g.RequestStop();
            CurrentDispEnv.dispX = 0;
            CurrentDispEnv.dispY = 0;
            CurrentDispEnv.dispW = 320;
            CurrentDispEnv.dispH = 240;
            GR_FrameBegin();
            GR_VramClear(VramRect{0, 0, 320, 240}, 200, 40, 90);
            GR_FrameEnd();
        }
    });
    ASSERT_EQ(masks.size(), 8u);
    const uint32_t held = Pad_ButtonMask(uint16_t(0xFFFF & ~(1u << PAD_CROSS) & ~(1u << PAD_UP)));
    EXPECT_EQ(masks[3], 0u);
    EXPECT_EQ(masks[4], held);
    EXPECT_EQ(masks[5], held);
    EXPECT_EQ(masks[6], 0u);
    const GameHarness::Picture p = h.ReadFramebuffer();
    ASSERT_EQ(p.w, 320);
    ASSERT_EQ(p.h, 240);
    const size_t mid = (size_t(p.h / 2) * size_t(p.w) + size_t(p.w / 2)) * 4;
    EXPECT_EQ(p.rgba[mid], 200);
    EXPECT_EQ(p.rgba[mid + 1], 40);
    EXPECT_EQ(p.rgba[mid + 2], 90);
}

// The language is one halfword: 1 or 2 loads that language's data (its
// talk archive in place of language 0's), 0 none. The halfword comes with a
// save loaded from the title's load screen (a halfword whose low byte alone
// reads 1, 0x0101, is no language: the load refuses such a save, which the
// save files' tests show).
std::vector<uint8_t> Map0SaveWithLanguage(uint16_t language) {
    tools::SaveStateDef s;
    s.mapIds = {0, 0, 0, 0, 0};
    s.position = {35 * 2048 + 1024, -12800, 48 * 2048 + 1024};
    s.layerOffset = 5;
    s.hpMp = {100, 100, 40, 40};
    s.options = {1, 1, 1, 1, 1, 1};
    s.language = language;
    return tools::BuildSaveFile(s, 1);
}

TEST(LifeCycle, TheLanguageHalfwordAloneChoosesTheLanguageData) {
    struct Case {
        uint16_t language;
        uint32_t talkRecord;  // the talk-file record archive 3 stands on
    };
    for (Case c : {Case{1, 2}, Case{2, 4}, Case{0, 0}}) {
        GameHarness h;
        ASSERT_TRUE(h.Boot()) << h.Failure();
        std::filesystem::create_directories(h.Folder().File("memcard"));
        ASSERT_TRUE(tools::WriteFileBytes(h.Folder().File("memcard/" + tools::SaveFileName(1)),
                                          Map0SaveWithLanguage(c.language)));
        // Down to load, then confirm the list's entry and the prompt's yes.
        h.menuHook = [](GameHarness& g, uint32_t frame) { g.PlayMenus(frame, {PAD_DOWN}); };
        h.Run(1);
        EXPECT_EQ(Ram_Read16(h.ram, PLAYER_RECORD + PLAYER_LANGUAGE), c.language) << "the save's language";
        EXPECT_EQ(Ram_Read32(h.ram, ArchiveEntry(3) + ARCHIVE_POSITION),
                  Ram_Read32(h.ram, TALK_FILE_TABLE + 24 * c.talkRecord))
            << "language " << c.language;
    }
}
