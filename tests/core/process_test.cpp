// The program and the crash handler as whole processes.
#include <dirent.h>
#include <filesystem>

#include "tests/support/guest_fixture.h"
#include "tests/support/x_keys.h"
#include "tools/lib/demo_disc.h"
#include "tools/lib/demo_maps.h"
#include "tools/lib/disc_writer.h"

namespace {

std::vector<std::string> DumpFiles(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        std::string n = e.path().filename().string();
        if (n.rfind("crash_", 0) == 0 && n.size() == 25 && n.substr(21) == ".dmp") out.push_back(n);
    }
    return out;
}

// Standard output alone, without a display (no error box can wait for a
// click); standard error, where the report for a person goes, in err.
ProcessResult RunWithoutDisplay(const TempDir& dir, std::string& err) {
    ProcessResult r = RunProcess("env -u DISPLAY -u WAYLAND_DISPLAY " + DuskmoorBinary() + " 2>err.txt", dir.path);
    std::vector<uint8_t> bytes;
    tools::ReadFileBytes(dir.File("err.txt"), bytes);
    err.assign(bytes.begin(), bytes.end());
    return r;
}

TEST(Program, WithoutADiscItFailsWithOneLineAndExitCodeOne) {
    TempDir dir("dm_main");
    std::string err;
    ProcessResult r = RunWithoutDisplay(dir, err);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.output, "[ERROR] Failed to load GAME.EXE from CD\n");
    EXPECT_NE(err.find("\"Duskmoor.bin\" is missing"), std::string::npos) << err;
    EXPECT_NE(err.find("Folder: " + std::filesystem::canonical(dir.path).string() + "\n"), std::string::npos) << err;
}

TEST(Program, ADiscThatIsNotIso9660SaysSoFirst) {
    TempDir dir("dm_main");
    ASSERT_TRUE(tools::WriteFileBytes(dir.File("Duskmoor.bin"), std::vector<uint8_t>(20 * 2352, 0)));
    std::string err;
    ProcessResult r = RunWithoutDisplay(dir, err);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.output, "[CD] Not a valid ISO9660 image\n[ERROR] Failed to load GAME.EXE from CD\n");
    EXPECT_NE(err.find("\"Duskmoor.bin\" is not a disc image: its 47040 bytes"), std::string::npos) << err;
}

// On the generated demo disc (its map quitting after a few frames) the
// start-up runs in its order: the loader's lines, then the function table,
// before anything of the platform layer; every routine the game calls is
// built, so the dispatcher never prints its "[FATAL]" line.
TEST(Program, StartsUpOnTheDemoDisc) {
    TempDir dir("dm_main");
    tools::DemoDisc disc = tools::BuildDemoDiscContent();
    tools::DemoQuitAfter(disc, 5);
    ASSERT_TRUE(tools::WriteFileBytes(dir.File("Duskmoor.bin"), tools::BuildDemoDisc(disc)));
    // Someone at the keyboard takes the title menu's first choices.
    XKeyPresser player(dir.path, "space");
    ASSERT_TRUE(player.Ready());
    ProcessResult r = RunProcess(DuskmoorBinary(), dir.path, 120);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    const char* expected =
        "[CD] Found 'GAME.EXE' at LBA=";
    ASSERT_EQ(r.output.rfind(expected, 0), 0u) << r.output;
    size_t loader = r.output.find("[LOADER] EXE from CD:\n  PC: 0x8004C254\n  GP: 0x800762C0\n"
                                  "  Load Addr: 0x80010000\n  Text Size: ");
    size_t loaded = r.output.find("[LOADER] Game loaded from CD: ");
    size_t table = r.output.find("[CORE] Function table initialized: ");
    size_t platform = r.output.find("[Zer-I]");
    size_t fatal = r.output.find("[FATAL] JUMP TO NULL OR UNKNOWN: 0x");
    ASSERT_NE(loader, std::string::npos) << r.output;
    ASSERT_NE(loaded, std::string::npos) << r.output;
    ASSERT_NE(table, std::string::npos) << r.output;
    EXPECT_LT(loader, loaded);
    EXPECT_LT(loaded, table);
    if (platform != std::string::npos) {
        EXPECT_LT(table, platform);
    }
    EXPECT_EQ(fatal, std::string::npos) << r.output;
}

struct CrashCase {
    const char* arg;
    int signal;
};

TEST(Crash, AFaultingProcessLeavesItsDumpAndTheCrashLine) {
    for (CrashCase c : {CrashCase{"", SIGSEGV}, CrashCase{"abort", SIGABRT}}) {
        SCOPED_TRACE(c.signal);
        TempDir dir("dm_crash");
        // No display: the message goes to standard error, no box waits.
        ProcessResult r = RunProcess(std::string("env -u DISPLAY -u WAYLAND_DISPLAY ") + DM_CRASH_CHILD + " " + c.arg,
                                     dir.path);
        EXPECT_EQ(r.signal, c.signal) << r.output;
        std::vector<std::string> dumps = DumpFiles(dir.path);
        ASSERT_EQ(dumps.size(), 1u) << r.output;
        EXPECT_NE(r.output.find("\n=== CRASH ===\nDump saved: " + dumps[0] + "\n"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("The game has crashed!\n\nException: 0x"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("Crash dump saved to:\n" + dumps[0] + "\n\nPlease send this file to the developer."),
                  std::string::npos);
        std::vector<uint8_t> dump;
        ASSERT_TRUE(tools::ReadFileBytes(dir.File(dumps[0]), dump));
        std::string text(dump.begin(), dump.end());
        EXPECT_NE(text.find("Signal: " + std::to_string(c.signal)), std::string::npos) << text;
        EXPECT_NE(text.find("Backtrace:"), std::string::npos);
        EXPECT_NE(text.find("[31]=CAFEF00D"), std::string::npos) << "the console registers are in the dump";
        EXPECT_NE(text.find("[34]=8004C254"), std::string::npos);
        if (c.signal == SIGSEGV) {
            EXPECT_NE(text.find("Fault address: 0x0000000000000010"), std::string::npos) << text;
        }
    }
}

}  // namespace
