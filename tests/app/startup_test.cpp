// The program's start-up and shutdown as a person meets them: a disc image
// it cannot use is reported by name with its folder and what is wrong (an
// error box, recorded here, and the same words on standard error); a disc
// image that fails the game in play gets the same report and ends the
// program; and every way out (the game's quit, the window's close button,
// SIGTERM, SIGINT, a failure) closes the sound device, so that OpenAL Soft's
// wave writer finishes its file.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/cd/cd_library.h"
#include "core/cd_emulation.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/disc_image.h"
#include "game/core/archive.h"
#include "game/core/game_globals.h"
#include "platform/host/zeri_host.h"
#include "platform/input/pad.h"
#include "platform/render/render_context.h"
#include "platform/system/zeri_system.h"
#include "tests/support/game_harness.h"
#include "tests/support/guest_fixture.h"
#include "tests/support/text_lines.h"
#include "tests/support/wave_capture.h"
#include "tests/support/x_keys.h"
#include "tools/lib/demo_disc.h"
#include "tools/lib/demo_maps.h"
#include "tools/lib/disc_writer.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t RAW = 2352;  // a raw CD sector

std::string ReadText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::string Canonical(const std::string& path) { return fs::canonical(path).string(); }

// "N sectors (B bytes)" of a whole number of raw sectors.
std::string Sectors(uint64_t n) { return std::to_string(n) + " sectors (" + std::to_string(n * RAW) + " bytes)"; }

// The 2048-byte sectors of a raw image, as an ISO file of them would hold.
std::vector<uint8_t> Cooked(const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> out;
    for (size_t at = 0; at + RAW <= raw.size(); at += RAW) out.insert(out.end(), &raw[at + 24], &raw[at + 24 + 2048]);
    return out;
}

std::vector<uint8_t> RawIso(const std::vector<tools::IsoFile>& files) {
    return tools::WrapIsoToRaw(tools::BuildIso(files).sectors);
}

struct DiscCase {
    const char* name;
    bool write;                                          // false: no Duskmoor.bin
    std::vector<uint8_t> (*image)(std::vector<uint8_t>); // from the demo disc's image
    // What the report says is wrong (after the file's name), and the log line
    // of the step that failed.
    std::string (*what)(const std::vector<uint8_t>& demo, const std::vector<uint8_t>& written);
    const char* logLine;
};

const char* const LOAD_FAILED = "[ERROR] Failed to load GAME.EXE from CD\n";

std::vector<DiscCase> DiscCases() {
    return {
        {"no Duskmoor.bin", false, [](std::vector<uint8_t> d) { return d; },
         [](const auto&, const auto&) { return std::string(" is missing: there is no file of that name"); },
         LOAD_FAILED},
        {"an empty file", true, [](std::vector<uint8_t>) { return std::vector<uint8_t>(); },
         [](const auto&, const auto&) { return std::string(" is not a disc image: the file is empty (0 bytes)."); },
         LOAD_FAILED},
        {"1000 bytes", true,
         [](std::vector<uint8_t> d) {
             d.resize(1000);
             return d;
         },
         [](const auto&, const auto&) {
             return std::string(" is not a disc image: its 1000 bytes hold no CD file system");
         },
         LOAD_FAILED},
        {"random bytes", true,
         [](std::vector<uint8_t>) {
             std::mt19937 rng(42);
             std::vector<uint8_t> d(300000);
             for (uint8_t& b : d) b = uint8_t(rng());
             return d;
         },
         [](const auto&, const auto&) {
             return std::string(" is not a disc image: its 300000 bytes hold no CD file system");
         },
         LOAD_FAILED},
        {"an ISO file of 2048-byte sectors", true, [](std::vector<uint8_t> d) { return Cooked(d); },
         [](const auto&, const auto&) {
             return std::string(" is an ISO image of 2048-byte sectors, not the raw image");
         },
         LOAD_FAILED},
        {"another disc", true,
         [](std::vector<uint8_t>) {
             return RawIso({{"SYSTEM.CNF", std::vector<uint8_t>(65, 'x'), 0},
                            {"SLUS_000.01", std::vector<uint8_t>(9000, 1), 0}});
         },
         [](const auto&, const auto&) { return std::string(" is not the Duskmoor disc: there is no GAME.EXE"); },
         LOAD_FAILED},
        {"a GAME.EXE that is no executable", true,
         [](std::vector<uint8_t>) { return RawIso({{"GAME.EXE", std::vector<uint8_t>(4096, 0x11), 0}}); },
         [](const auto&, const auto&) {
             return std::string(" is not the Duskmoor disc: its GAME.EXE is not a console executable");
         },
         LOAD_FAILED},
        {"cut to half its size", true,
         [](std::vector<uint8_t> d) {
             d.resize(d.size() / 2);
             return d;
         },
         // Its size against what its directory says: the demo disc's last
         // file ends with the whole image.
         [](const auto& demo, const auto& written) {
             return " is cut short: the file holds " + Sectors(written.size() / RAW) +
                    ", but its own directory gives files up to " + Sectors(demo.size() / RAW) + ".";
         },
         "[ERROR] Disc image cut short: "},
    };
}

// The width in pixels of SDL's error box (X11, which never wraps) for these
// lines, by the box measured on a player's desktop: its longest line of 159
// characters made it 1317 px wide, margins and all.
int BoxWidth(const std::vector<std::string>& lines) {
    size_t longest = 0;
    for (const std::string& l : lines) {
        size_t chars = 0;
        for (unsigned char ch : l) chars += (ch & 0xC0) != 0x80 ? 1 : 0;
        longest = std::max(longest, chars);
    }
    return int((longest * 1317 + 158) / 159);
}

// In this process, through the program's own start-up: the box it asks for
// (recorded by the harness) and standard error carry the same words, which
// name the file, its folder and what is wrong; the log keeps the step's
// line; nothing is left running.
TEST(ProgramStart, ADiscImageItCannotUseIsReportedWithItsFolderAndWhatIsWrong) {
    const std::vector<uint8_t> demo = tools::BuildDemoDisc();
    for (const DiscCase& c : DiscCases()) {
        SCOPED_TRACE(c.name);
        GameHarness h("dm_startup");
        h.writeImage = c.write;
        std::vector<uint8_t> written;
        h.editImage = [&](std::vector<uint8_t>& image) {
            image = c.image(image);
            written = image;
        };
        testing::internal::CaptureStderr();
        const bool booted = h.Boot();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(booted);
        ASSERT_EQ(h.errorBoxes.size(), 1u) << err;
        const GameHarness::ErrorBox& box = h.errorBoxes[0];
        EXPECT_EQ(box.title, "Duskmoor - Disc image");
        // Standard error: the title and the words as they are.
        const std::string folder = Canonical(h.Folder().path);
        ASSERT_EQ(err.rfind(box.title + "\n\n\"Duskmoor.bin\"" + c.what(demo, written), 0), 0u) << err;
        EXPECT_NE(err.find("\n\nFolder: " + folder + "\n\n"), std::string::npos) << err;
        // The box: the same words, in lines that fit a 1024 px screen, the
        // folder on a line of its own.
        EXPECT_EQ(Words(box.text), Words(err.substr(box.title.size()))) << box.text;
        const std::vector<std::string> lines = Lines(box.text);
        const auto label = std::find(lines.begin(), lines.end(), "Folder:");
        ASSERT_NE(label, lines.end()) << box.text;
        ASSERT_NE(label + 1, lines.end());
        EXPECT_EQ(label[1], folder);
        EXPECT_LE(BoxWidth(lines), 1024) << box.text;
        EXPECT_NE(h.Log().find(c.logLine), std::string::npos) << h.Log();
        EXPECT_EQ(h.Log().find("[Zer-I]"), std::string::npos) << "the platform is not started";
        EXPECT_FALSE(ZerI_IsRunning());
        EXPECT_EQ(GR_Window, nullptr);
    }
}

// A damaged copy of the demo disc through the program's own start: a byte of
// GAME.EXE's text that the sector's parity places is mended before the game
// sees it (the text in RAM as written), with one line and no box; a sector
// beyond correction (its EDC and parity spoiled, its data whole) is told in
// the start-up's error box, once however many such sectors the reads and the
// whole-image check meet, and the game plays on.
TEST(ProgramStart, ADamagedSectorIsMendedOrToldOnceAndTheGamePlaysOn) {
    const tools::IsoImage iso = tools::BuildIso(tools::DemoDiscFiles());
    const uint32_t exe = iso.entries.at("GAME.EXE").lba;
    uint32_t other = 0;
    for (const auto& [path, e] : iso.entries)
        if (!e.isDirectory && path != "GAME.EXE" && e.size > 0) other = e.lba;
    const uint8_t* header = &iso.sectors[size_t(exe) * 2048];
    const uint32_t loadAddress = uint32_t(header[0x18]) | uint32_t(header[0x19]) << 8 |
                                 uint32_t(header[0x1A]) << 16 | uint32_t(header[0x1B]) << 24;
    const std::string exeSector = std::to_string(exe + 1);
    {
        SCOPED_TRACE("mended");
        GameHarness h("dm_damaged_disc");
        h.editImage = [&](std::vector<uint8_t>& image) { image[size_t(exe + 1) * RAW + 24 + 100] ^= 0x5A; };
        ASSERT_TRUE(h.Boot()) << h.Failure();
        EXPECT_EQ(Ram_Read8(h.ram, loadAddress + 100), iso.sectors[size_t(exe + 1) * 2048 + 100]);
        Disc_WaitFullCheck();
        const std::string line = "[CD] Sector " + exeSector + " of \\GAME.EXE;1 is damaged: corrected by its ECC\n";
        const std::string log = h.Log();
        ASSERT_NE(log.find(line), std::string::npos) << log;
        EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << "one line: " << log;
        EXPECT_TRUE(h.errorBoxes.empty());
    }
    SCOPED_TRACE("beyond correction");
    GameHarness h("dm_damaged_disc");
    h.editImage = [&](std::vector<uint8_t>& image) {
        for (uint32_t lba : {exe + 1, other})
            for (size_t i = 2072; i < RAW; ++i) image[size_t(lba) * RAW + i] ^= 0x3C;
    };
    ASSERT_TRUE(h.Boot()) << h.Failure();
    EXPECT_EQ(h.Run(40), 40u) << "the game plays on";
    Disc_WaitFullCheck();
    ASSERT_EQ(h.errorBoxes.size(), 1u);
    EXPECT_EQ(h.errorBoxes[0].title, "Duskmoor - Disc image");
    EXPECT_EQ(h.errorBoxes[0].text.rfind("Sector " + exeSector +
                                             " of \\GAME.EXE;1 in \"Duskmoor.bin\" is damaged: copy the disc image "
                                             "again.\n\nFolder:\n" +
                                             Canonical(h.Folder().path) + "\n\n",
                                         0),
              0u)
        << h.errorBoxes[0].text;
    const std::string log = h.Log();
    for (uint32_t lba : {exe + 1, other})
        EXPECT_NE(log.find("[CD] Sector " + std::to_string(lba) + " of "), std::string::npos) << log;
    EXPECT_NE(log.find(" is damaged beyond correction: read as it is\n"), std::string::npos) << log;
}

// The demo disc passes the look, and the start leaves what the game's start
// routine begins from: the start registers whatever the executable's header
// says (sp 0x801F0000, gp 0x800762C0; fp from the header's stack), the GPU
// ready, the function table's 967 entries, both pads digital with nothing
// pressed and the sticks centred (port 1 on the second buffer until the
// console's pad start-up swaps them), and a black window; no box. (The
// harness's own virtual pad is plugged in after the start.)
TEST(ProgramStart, TheDemoDiscStartsAndLeavesTheRegistersPadsAndScreenAsTheEntryDoes) {
    GameHarness h("dm_startup");
    h.disc.exe.gp = 0x80012345;
    h.disc.exe.stackBase = 0x80100000;
    h.disc.exe.stackSize = 0x800;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    const std::string log = h.Log();
    EXPECT_TRUE(h.errorBoxes.empty());
    EXPECT_TRUE(ZerI_IsRunning());
    EXPECT_EQ(g_CpuState, &h.cpu);
    EXPECT_EQ(h.cpu[SP], 0x801F0000u);
    EXPECT_EQ(h.cpu[GP], 0x800762C0u);
    EXPECT_EQ(h.cpu[FP], 0x80100000u);
    EXPECT_EQ(h.cpu[PC], 0x8004C254u);
    EXPECT_NE(log.find("  GP: 0x80012345\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[CORE] Function table initialized: 967 functions mapped.\n"), std::string::npos) << log;
    EXPECT_LT(log.find("[CORE] Function table"), log.find("[Zer-I] Initialising"));
    EXPECT_EQ(Ram_Read32(h.ram, 0x1814), 0x1C000000u) << "the GPU status word";
    ASSERT_EQ(PadSlot[0].buffer, PadBuffer2);
    ASSERT_EQ(PadSlot[1].buffer, PadBuffer1);
    for (const uint8_t* pad : {PadBuffer1, PadBuffer2}) {
        EXPECT_EQ(pad[1], 0x41);
        EXPECT_EQ(pad[2] | pad[3] << 8, 0xFFFF);
        for (int i = 4; i < 8; ++i) EXPECT_EQ(pad[i], 0x80);
        for (int i = 8; i < 34; ++i) EXPECT_EQ(pad[i], 0xFF);
    }
    EXPECT_EQ(PadBuffer1[0], 0x00);
    EXPECT_EQ(PadBuffer2[0], 0xFF);
    const GameHarness::Picture p = h.ReadFramebuffer();
    ASSERT_FALSE(p.rgba.empty());
    size_t black = 0;
    for (size_t i = 0; i + 3 < p.rgba.size(); i += 4)
        black += p.rgba[i] == 0 && p.rgba[i + 1] == 0 && p.rgba[i + 2] == 0 ? 1 : 0;
    EXPECT_EQ(black, p.rgba.size() / 4);
}

// ---- Ways out, heard in OpenAL Soft's wave output ---------------------------

// A program started in a folder with the wave writer's output, standard
// output and standard error in files there.
struct Child {
    pid_t pid = -1;
    int status = 0;
    bool ended = false;

    bool Start(const std::string& folder, const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::string>& environment) {
        // The process's environment with the given assignments in place of
        // its own of the same names.
        std::vector<std::string> env = environment;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e, name = entry.substr(0, entry.find('=') + 1);
            bool replaced = false;
            for (const std::string& mine : environment) replaced = replaced || mine.rfind(name, 0) == 0;
            if (!replaced) env.push_back(entry);
        }
        std::vector<char*> envp, argv;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string prog = program;
        argv.push_back(prog.data());
        std::vector<std::string> a = args;
        for (std::string& s : a) argv.push_back(s.data());
        argv.push_back(nullptr);
        const std::string out = folder + "/stdout.txt", err = folder + "/stderr.txt";
        pid = fork();
        if (pid < 0) return false;
        if (pid == 0) {
            // Only what is safe between fork and exec.
            if (chdir(folder.c_str()) != 0) _exit(126);
            int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int in = ::open("/dev/null", O_RDONLY);
            if (o < 0 || e < 0 || in < 0) _exit(126);
            dup2(in, 0);
            dup2(o, 1);
            dup2(e, 2);
            signal(SIGINT, SIG_DFL);
            signal(SIGTERM, SIG_DFL);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        return true;
    }
    // Waits at most the given seconds; false (the child killed) when it did
    // not end.
    bool Wait(int seconds) {
        for (int i = 0; i < seconds * 20 && !ended; ++i) {
            if (waitpid(pid, &status, WNOHANG) == pid) ended = true;
            else std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        return ended;
    }
    ~Child() {
        if (pid > 0 && !ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
    }
};

// The sound device is open and playing: its wave file has a second of
// output (44100 two-byte samples).
bool WaitForSound(const std::string& wav, int seconds) {
    for (int i = 0; i < seconds * 20; ++i) {
        struct stat st {};
        if (stat(wav.c_str(), &st) == 0 && st.st_size > 44 + 2 * 44100) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

enum class Way { GameQuits, CloseButton, Term, Interrupt };

// The program on the demo disc, ended one way: after each the wave file is
// finished (the device was closed), the log closed, and no device was left
// for OpenAL Soft's own clean-up to find.
TEST(ProgramProcess, EveryWayOutClosesTheSoundDeviceAndFinishesItsWaveFile) {
    struct Case {
        const char* name;
        Way way;
        int exitCode;  // -1: ended by the signal
        int signal;
    };
    const Case cases[] = {
        {"the game quits (its exit word set, as the menu's quit does)", Way::GameQuits, 0, 0},
        {"the window's close button", Way::CloseButton, 0, 0},
        {"SIGTERM", Way::Term, -1, SIGTERM},
        {"SIGINT", Way::Interrupt, -1, SIGINT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("dm_way_out");
        tools::DemoDisc disc = tools::BuildDemoDiscContent();
        if (c.way == Way::GameQuits) tools::DemoQuitAfter(disc, 60);
        ASSERT_TRUE(tools::WriteFileBytes(dir.File("Duskmoor.bin"), tools::BuildDemoDisc(disc)));
        const std::string wav = dir.File("out.wav");
        WaveWriterEnvironment(wav, dir.File("alsoft.conf"));
        // Someone at the keyboard takes the title menu's first choices.
        XKeyPresser player(dir.path, "space");
        ASSERT_TRUE(player.Ready());
        Child child;
        ASSERT_TRUE(child.Start(dir.path, DuskmoorBinary(), {},
                                {"ALSOFT_DRIVERS=wave", "ALSOFT_CONF=" + dir.File("alsoft.conf")}));
        if (c.way != Way::GameQuits) {
            ASSERT_TRUE(WaitForSound(wav, 60)) << ReadText(dir.File("stdout.txt"));
            if (c.way == Way::CloseButton) {
                bool sent = false;
                for (int i = 0; i < 100 && !sent; ++i) {
                    sent = XCloseWindowOf(dir.path);
                    if (!sent) std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
                ASSERT_TRUE(sent);
            } else {
                kill(child.pid, c.signal);
            }
        }
        ASSERT_TRUE(child.Wait(120)) << ReadText(dir.File("stdout.txt"));
        const std::string err = ReadText(dir.File("stderr.txt"));
        if (c.exitCode >= 0) {
            ASSERT_TRUE(WIFEXITED(child.status)) << err;
            EXPECT_EQ(WEXITSTATUS(child.status), c.exitCode) << err;
        } else {
            ASSERT_TRUE(WIFSIGNALED(child.status)) << err;
            EXPECT_EQ(WTERMSIG(child.status), c.signal);
        }
        std::string why;
        EXPECT_TRUE(WaveFileFinished(wav, &why)) << why;
        EXPECT_GT(ReadWaveFile(wav).samples.size(), 44100u);
        const std::string log = ReadText(dir.File("Duskmoor.log"));
        EXPECT_GE(log.size(), 21u);
        EXPECT_EQ(log.substr(log.size() - 21), "---- LOG CLOSED ----\n") << log;
        EXPECT_EQ(err.find("device not closed"), std::string::npos) << err;
        // Standard output is flushed before the end: the game's lines are in.
        EXPECT_NE(ReadText(dir.File("stdout.txt")).find("InitSoundSystem\n"), std::string::npos);
    }
}

// A start-up that fails has opened no sound device: there is no wave file to
// finish, and nothing of the platform was started.
TEST(ProgramProcess, AFailedStartOpensNoSoundDevice) {
    TempDir dir("dm_way_out");
    std::vector<uint8_t> image = tools::BuildDemoDisc();
    image.resize(image.size() / 2);
    ASSERT_TRUE(tools::WriteFileBytes(dir.File("Duskmoor.bin"), image));
    WaveWriterEnvironment(dir.File("out.wav"), dir.File("alsoft.conf"));
    Child child;
    // No display: no box can wait for a click.
    std::vector<std::string> env = {"ALSOFT_DRIVERS=wave", "ALSOFT_CONF=" + dir.File("alsoft.conf"), "DISPLAY=",
                                    "WAYLAND_DISPLAY="};
    ASSERT_TRUE(child.Start(dir.path, DuskmoorBinary(), {}, env));
    ASSERT_TRUE(child.Wait(60));
    ASSERT_TRUE(WIFEXITED(child.status));
    EXPECT_EQ(WEXITSTATUS(child.status), 1);
    EXPECT_FALSE(fs::exists(dir.File("out.wav")));
    EXPECT_FALSE(fs::exists(dir.File("Duskmoor.log")));
    EXPECT_NE(ReadText(dir.File("stderr.txt")).find("\"Duskmoor.bin\" is cut short"), std::string::npos);
}

// ---- A disc image that fails the game in play ---------------------------------

// Runs only as a child of the tests below (the failure ends the process).
// The demo disc plays; then, as DM_STARTUP_CHILD_CASE says, the image is cut
// to half its size under the running game and the game reads a sector near
// its end, or the game meets a talk file the image does not have. The box
// the program asks for is written to box.txt in DM_STARTUP_CHILD, with the
// game's standard output.
std::string g_childOut, g_childFolder;

void SaveChildOutput() {
    std::fflush(stdout);
    std::error_code ec;
    fs::copy_file(g_childFolder + "/stdout.txt", g_childOut + "/stdout.txt", fs::copy_options::overwrite_existing, ec);
    fs::remove_all(g_childFolder, ec);
}

TEST(StartupChild, PlayOnADamagedImage) {
    const char* out = std::getenv("DM_STARTUP_CHILD");
    const char* which = std::getenv("DM_STARTUP_CHILD_CASE");
    if (!out || !which) GTEST_SKIP() << "runs as a child of the damaged-image tests";
    g_childOut = out;
    const std::string mode = which;
    GameHarness h("dm_startup_child");
    if (mode == "missing") {
        // The second language's talk file renamed in its directory record,
        // the sector's EDC and parity written anew (a copy of another disc,
        // not a damaged one).
        h.editImage = [](std::vector<uint8_t>& image) {
            const std::string name = "TALK1.BIN;1";
            auto at = std::search(image.begin(), image.end(), name.begin(), name.end());
            ASSERT_NE(at, image.end());
            at[4] = 'X';
            const size_t sector = size_t(at - image.begin()) / RAW;
            std::vector<uint8_t> data(&image[sector * RAW + 24], &image[sector * RAW + 24 + 2048]);
            tools::WriteRawSector(&image[sector * RAW], uint32_t(sector), data.data());
        };
    }
    ASSERT_TRUE(h.Boot()) << h.Failure();
    g_childFolder = h.Folder().path;
    std::atexit(SaveChildOutput);
    ZerI_Sys_SetErrorBox([](const char* title, const char* text) {
        std::ofstream(g_childOut + "/box.txt") << title << "\n\n" << text;
    });
    const uint64_t bytes = fs::file_size(h.Folder().File("Duskmoor.bin"));
    h.Run(300, [&](GameHarness& g, uint32_t frame) {
        if (mode != "cut" || frame != 10) return;
        ASSERT_EQ(truncate("Duskmoor.bin", off_t(bytes / 2)), 0);
        // The image's last sector, through the game's synchronous read (as
        // its language data is read).
        const uint32_t pos = 0x801F8000;
        uint8_t bcd[3];
        Cd_LbaToBcd(int32_t(bytes / RAW - 1), bcd);
        for (uint32_t i = 0; i < 3; ++i) Ram_Write8(g.ram, pos + i, bcd[i]);
        Core_Call(g.ram, g.cpu, Cd_ReadSectorsSync, {pos, LOAD_BUFFER, 1});
    });
    FAIL() << "the game went on: " << h.Log();
}

struct DamagedRun {
    int exitCode = -1;
    bool waveFinished = false;
    std::string why, box, err, log;
};

DamagedRun RunDamaged(const std::string& mode) {
    DamagedRun r;
    TempDir dir("dm_startup_damaged");
    const std::string wav = dir.File("out.wav");
    const std::string cmd = "DM_STARTUP_CHILD='" + dir.path + "' DM_STARTUP_CHILD_CASE=" + mode + " " +
                            WaveWriterEnvironment(wav, dir.File("alsoft.conf")) + " '" + SelfExecutable() +
                            "' --gtest_filter=StartupChild.PlayOnADamagedImage 2>'" + dir.File("stderr.txt") +
                            "' >/dev/null";
    const int status = std::system(cmd.c_str());
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.waveFinished = WaveFileFinished(wav, &r.why);
    r.box = ReadText(dir.File("box.txt"));
    r.err = ReadText(dir.File("stderr.txt"));
    r.log = ReadText(dir.File("stdout.txt"));
    return r;
}

// The box of a report in play: the words of standard error (title and
// text), in lines that fit a 1024 px screen, the folder's path on a line of
// its own after "Folder:".
void ExpectTheBoxFitsWithTheWordsOfStandardError(const DamagedRun& r) {
    EXPECT_EQ(Words(r.box), Words(r.err)) << r.box << "\n----\n" << r.err;
    const std::vector<std::string> lines = Lines(r.box);
    EXPECT_LE(BoxWidth(lines), 1024) << r.box;
    const auto label = std::find(lines.begin(), lines.end(), "Folder:");
    ASSERT_NE(label, lines.end()) << r.box;
    ASSERT_NE(label + 1, lines.end());
    EXPECT_EQ(label[1].rfind("/", 0), 0u) << r.box;
}

// The image cut under the running game: the sector the game reads is one
// its own directory places in the image, so the image is damaged, not the
// request. The player gets the report, with the file's size now against
// what its directory says, and the program ends with exit code 1 through
// the platform's shutdown (the wave file finished), not a black window.
TEST(ProgramInPlay, AnImageCutUnderTheGameEndsItWithTheReport) {
    const std::vector<uint8_t> demo = tools::BuildDemoDisc();
    const uint64_t sectors = demo.size() / RAW, cut = demo.size() / 2 / RAW;
    DamagedRun r = RunDamaged("cut");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const std::string title = "Duskmoor - Disc image\n\n";
    ASSERT_EQ(r.box.rfind(title, 0), 0u) << r.box << r.err;
    ExpectTheBoxFitsWithTheWordsOfStandardError(r);
    ASSERT_EQ(r.err.rfind(title, 0), 0u) << r.err;
    const std::string text = r.err.substr(title.size());
    EXPECT_EQ(text.rfind("\"Duskmoor.bin\" could not be read at sector " + std::to_string(sectors - 1) +
                             ", which its own directory places in the image: the file now holds " + Sectors(cut) +
                             " of the " + std::to_string(sectors) + " sectors its directory gives.",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("\n\nFolder: /"), std::string::npos) << text;
    EXPECT_NE(r.log.find("[ERROR] The disc image cannot be read at sector " + std::to_string(sectors - 1) + "\n"),
              std::string::npos)
        << r.log;
    EXPECT_TRUE(r.waveFinished) << r.why;
}

// A talk file the game needs is not on the image: after the game's own
// bounded search, the same report naming the missing file, and the end.
TEST(ProgramInPlay, ARequiredFileTheImageLacksEndsTheGameWithTheReport) {
    DamagedRun r = RunDamaged("missing");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("Duskmoor - Disc image\n\n\"Duskmoor.bin\" is not a complete Duskmoor disc: the file "),
              std::string::npos)
        << r.box << r.err;
    EXPECT_NE(r.err.find("TALK1.BIN"), std::string::npos) << r.err;
    ExpectTheBoxFitsWithTheWordsOfStandardError(r);
    EXPECT_NE(r.log.find("[ERROR] Required file "), std::string::npos) << r.log;
    EXPECT_TRUE(r.waveFinished) << r.why;
}

}  // namespace
