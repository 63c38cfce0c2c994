// The game's main and life cycle on the demo disc, booted in-process
// through the game harness: the start-up in its order, the first map's
// load, the map module's hooks in the interpreter, the frame loop and its
// ending, and the program as a whole process on a disc whose map quits.
#include <string>
#include <vector>

#include "core/call.h"
#include "core/function_map.h"
#include "game/core/game_globals.h"
#include "game/core/map_load.h"
#include "game/render/model_draw.h"
#include "game/player/player_record.h"
#include "tests/support/game_harness.h"
#include "tools/lib/demo_maps.h"
#include "tools/lib/disc_writer.h"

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

std::string Fatal(uint32_t address) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "[FATAL] JUMP TO NULL OR UNKNOWN: 0x%08X (Phys: 0x%08X)\n", address,
                  address & 0x1FFFFFFF);
    return buf;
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
                                 Fatal(0x8001CD28),  // the title menu, not built yet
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
    EXPECT_EQ(Count(log, "Map_Load state LoadingScript\n"), 1u);
    // The entry set the executable's gp before the game's main ran.
    EXPECT_EQ(h.cpu[GP], 0x800762C0u);

    // Map 0 is in: its ids, its hook table, its grid and collision table as
    // the tile file holds them, its code as the module file holds it.
    const uint8_t* ram = h.ram;
    for (uint32_t i = 0; i < MAP_ID_COUNT; ++i) EXPECT_EQ(Ram_Read8(ram, MAP_IDS + i), 0u) << "id " << i;
    EXPECT_EQ(Ram_Read16(ram, MAP_LOAD_BLOCK + MLB_LOADING), 0u);
    EXPECT_EQ(Ram_Read32(ram, MAP_HOOK_TABLE_PTR), MAP_CODE_MODULE);
    const std::vector<uint8_t> grid = tools::BuildMapGrid(tools::DemoMap0Grid());
    EXPECT_EQ(0, std::memcmp(Ram_Ptr(ram, MAP_GRID), grid.data(), grid.size()));
    std::vector<uint8_t> shapes = tools::DemoCollisionTable();
    EXPECT_EQ(0, std::memcmp(Ram_Ptr(ram, COLLISION_PROGRAM), shapes.data(), shapes.size()));
    // The module's code as its file holds it (its data words have counted
    // since).
    const std::vector<uint8_t> module = tools::DemoMapModule(tools::DemoModuleOptions{});
    const uint32_t code = tools::DemoMapModuleLayout(tools::DemoModuleOptions{}).frameCounter - MAP_CODE_MODULE;
    ASSERT_LT(code, module.size());
    EXPECT_EQ(0, std::memcmp(Ram_Ptr(ram, MAP_CODE_MODULE), module.data(), code));
    EXPECT_EQ(Ram_Read32(ram, TMD_SLOT_TABLE), MAP_TILE_MODEL);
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
    EXPECT_EQ(Count(log, Fatal(0x80035CC4)), 1u) << "OnInit's message, posted once";
    EXPECT_EQ(log.find("[INTERP]"), std::string::npos) << log;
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
                            Ram_Write16(g.ram, PLAYER_RECORD + PR_LANGUAGE, c.language);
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
    tools::DemoModuleOptions o;
    o.quitAtFrame = 30;
    disc.SetMember(5, 2, tools::DemoMapModule(o));
    ASSERT_TRUE(tools::WriteFileBytes(dir.File("Duskmoor.bin"), tools::BuildDemoDisc(disc)));
    ProcessResult r = RunProcess(DuskmoorBinary(), dir.path, 240);
    EXPECT_EQ(r.signal, 0) << r.output;
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(InOrder(r.output, {"[CORE] Function table initialized: ", "DM_CdLastCom\n", "InitTileMap\n",
                                   "Map_Load callback state Ready\n", "---- LOG CLOSED ----\n"}))
        << r.output;
}

}  // namespace
