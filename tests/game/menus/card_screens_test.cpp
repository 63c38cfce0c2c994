// The card screens and the in-game menu on the demo disc, played on the
// harness's scripted pad: the save point's save screen writes the save file
// (its size, checksum and title by the save writer's layout); a fresh
// program loads it from the title and stands where it was saved; the list
// holds no more than its arrays; the in-game menu shows the player record's
// figures (read back from the framebuffer); music off in the options stops
// the music when the menu is left; a quit ends the game; a load from the
// system page enters the saved map again; the program quits with exit code 0.
// The failure messages (a load that fails its checksum on the title and on
// the system page, a full card and a write that fails at the save point)
// stay on screen, drawn frame after frame, until a press, and lead back to
// the title's choices or the game. The save question's two-line message in
// its place, on the fixture.
#include "game/menus/card_screens.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "console/system/vsync.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/memcard.h"
#include "game/core/game_globals.h"
#include "game/core/map_load.h"
#include "game/core/save_data.h"
#include "game/core/save_files.h"
#include "game/core/sound_effects.h"
#include "game/core/sound_system.h"
#include "game/menus/in_game_menu.h"
#include "game/menus/menu_frame.h"
#include "game/menus/menu_mode.h"
#include "game/menus/screen_text.h"
#include "game/menus/system_page.h"
#include "game/objects/world_object.h"
#include "game/player/player_record.h"
#include "platform/input/pad.h"
#include "platform/sound/spu_platform.h"
#include "tests/game/menus/menu_fixture.h"
#include "tests/support/game_harness.h"
#include "tests/support/menu_ink.h"
#include "tests/support/x_keys.h"
#include "tools/lib/demo_menus.h"
#include "tools/lib/demo_objects.h"
#include "tools/lib/disc_writer.h"
#include "tools/lib/save_writer.h"

namespace {

using Picture = GameHarness::Picture;

// A player of one screen's presses from the menu frame `start` on: each
// press held for two menu frames and let go for two (the timing of
// GameHarness::PlayMenus), nothing after the last.
struct Presses {
    uint32_t start = 0;
    bool started = false;
    std::vector<int> list;
    void Play(GameHarness& g, uint32_t frame) {
        if (!started) {
            started = true;
            start = frame;
        }
        const uint32_t rel = frame - start;
        if (rel < 2) {
            g.SetButtons({});
            return;
        }
        const uint32_t step = (rel - 2) / 4, phase = (rel - 2) % 4;
        if (phase < 2 && step < list.size()) {
            g.SetButtons({list[step]});
        } else {
            g.SetButtons({});
        }
    }
};

// A run: the title played by PlayMenus (a new game in language 0), then in
// the game loop, on `openAt`, the given button pressed once (the menu
// button or the action button), and the screen it opens played by
// `screen`.
struct Script {
    bool inGame = false;
    Presses screen;
    std::map<uint32_t, Picture> pictures;  // menu frames of the screen, by their number from its start
    bool keepPictures = false;
    void Menu(GameHarness& g, uint32_t frame) {
        if (!inGame) {
            g.PlayMenus(frame);
            return;
        }
        screen.Play(g, frame);
        if (keepPictures && frame - screen.start < 40) pictures[frame - screen.start] = g.ReadFramebuffer();
    }
};

size_t Count(const std::string& log, const std::string& what) {
    size_t n = 0;
    for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + what.size())) ++n;
    return n;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::vector<uint8_t> out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.insert(out.end(), buf, buf + n);
        std::fclose(f);
    }
    return out;
}
int32_t FileS32(const std::vector<uint8_t>& f, size_t at) {
    return int32_t(uint32_t(f[at]) | uint32_t(f[at + 1]) << 8 | uint32_t(f[at + 2]) << 16 | uint32_t(f[at + 3]) << 24);
}
uint16_t FileU16(const std::vector<uint8_t>& f, size_t at) { return uint16_t(f[at] | f[at + 1] << 8); }

// A map-0 save of our own: the hall's cell (cx, cz) on the upper layer.
std::vector<uint8_t> Map0Save(int slot, int cx, int cz, uint16_t hp, uint16_t maxHp) {
    tools::SaveStateDef s;
    s.mapIds = {0, 0, 0, 0, 0};
    s.position = {cx * 2048 + 1024, -12800, cz * 2048 + 1024};
    s.layerOffset = 5;
    s.hpMp = {maxHp, hp, 30, 30};
    s.exp = 345;
    s.level = 3;
    s.options = {1, 1, 1, 1, 1, 1};
    return tools::BuildSaveFile(s, slot);
}
void PutFile(GameHarness& h, int slot, const std::vector<uint8_t>& file) {
    std::filesystem::create_directories(h.Folder().File("memcard"));
    ASSERT_TRUE(tools::WriteFileBytes(h.Folder().File("memcard/" + tools::SaveFileName(slot)), file));
}

// The player placed just south of the save point, facing it (north, yaw
// 2048: the view's forward is (-sin, cos)).
void FaceTheSavePoint(GameHarness& g) {
    const uint32_t o = WorldObjectAddr(tools::DEMO_OBJECT_SAVE_POINT);
    Ram_Write32(g.ram, PLAYER_RECORD + PLAYER_X, Ram_Read32(g.ram, o + OBJECT_X));
    Ram_Write32(g.ram, PLAYER_RECORD + PLAYER_Z, Ram_Read32(g.ram, o + OBJECT_X + 8) + 1000);
    Ram_Write16(g.ram, PLAYER_RECORD + PLAYER_YAW, 2048);
}

TEST(SavePoint, TheSaveScreenWritesTheSaveAndAFreshProgramLoadsItFromTheTitle) {
    const std::string name = "memcard/BEDUSK-044171";
    std::vector<uint8_t> file;
    int32_t savedX = 0, savedZ = 0;
    uint16_t savedHp = 0;
    {
        GameHarness h;
        ASSERT_TRUE(h.Boot()) << h.Failure();
        Script s;
        s.screen.list = {PAD_CIRCLE, PAD_CIRCLE};  // the new-file entry, then yes
        h.menuHook = [&](GameHarness& g, uint32_t f) { s.Menu(g, f); };
        h.Run(40, [&](GameHarness& g, uint32_t frame) {
            s.inGame = true;
            if (frame == 2) {
                FaceTheSavePoint(g);
                Ram_Write16(g.ram, PLAYER_RECORD + PLAYER_HP, 73);
            }
            if (frame == 4) {
                savedX = int32_t(Ram_Read32(g.ram, PLAYER_RECORD + PLAYER_X));
                savedZ = int32_t(Ram_Read32(g.ram, PLAYER_RECORD + PLAYER_Z));
                savedHp = Ram_Read16(g.ram, PLAYER_RECORD + PLAYER_HP);
                g.SetButtons({PAD_CIRCLE});  // the action button
            }
            if (frame == 5) g.SetButtons({});
        });
        ASSERT_TRUE(s.screen.started) << "the save screen ran";
        file = ReadAll(h.Folder().File(name));
    }
    // The file by the save writer's layout: its size, its checksum, its
    // title for slot 1 with the saved EXP and level, the state.
    ASSERT_EQ(file.size(), tools::SAVE_FILE_BYTES);
    EXPECT_EQ(uint32_t(FileS32(file, tools::SAVE_CHECKSUM_AT)), tools::SaveFileChecksum(file));
    const int32_t exp = FileS32(file, tools::SAVE_DATA_AT + SD_EXP);
    const uint8_t level = file[tools::SAVE_DATA_AT + SD_LEVEL];
    const std::vector<uint8_t> title = tools::SaveTitle(1, exp, level);
    EXPECT_TRUE(std::equal(title.begin(), title.end(), file.begin() + 4)) << "the title";
    EXPECT_EQ(FileS32(file, tools::SAVE_DATA_AT + SD_POSITION), savedX);
    EXPECT_EQ(FileS32(file, tools::SAVE_DATA_AT + SD_POSITION + 8), savedZ);
    EXPECT_EQ(FileU16(file, tools::SAVE_DATA_AT + SD_HP_MP + 2), savedHp);
    EXPECT_EQ(savedHp, 73u);

    // A fresh program with the file on its card: the title's load entry,
    // the list's one save, yes; its first frame stands where it was saved.
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    PutFile(h, 1, file);
    h.menuHook = [](GameHarness& g, uint32_t f) { g.PlayMenus(f, {PAD_DOWN}); };
    int32_t x = 0, z = 0;
    uint16_t hp = 0;
    EXPECT_EQ(h.Run(1, [&](GameHarness& g, uint32_t) {
        x = int32_t(Ram_Read32(g.ram, PLAYER_RECORD + PLAYER_X));
        z = int32_t(Ram_Read32(g.ram, PLAYER_RECORD + PLAYER_Z));
        hp = Ram_Read16(g.ram, PLAYER_RECORD + PLAYER_HP);
    }),
              1u);
    EXPECT_EQ(x, savedX);
    EXPECT_EQ(z, savedZ);
    EXPECT_EQ(hp, 73u);
    EXPECT_EQ(Ram_Read8(h.ram, LAST_SAVE_SLOT), 1u);
}

// The card's folder names more saves than the list's arrays hold: the list
// takes the first eight, and nothing past the arrays is written. Names by
// language: "DATA", "DONNEES", "DATEN" and the slot's digit.
TEST(SaveList, AFullFolderFillsTheEightEntriesAndNoMore) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    for (int slot = 1; slot <= 9; ++slot) PutFile(h, slot, Map0Save(slot, 35, 48, 50, 100));
    struct Seen {
        uint32_t n = 0;
        std::vector<uint8_t> names, levels, guard;
        std::vector<int32_t> exp, slots;
    };
    std::map<int, Seen> seen;
    h.Run(1, [&](GameHarness& g, uint32_t) {
        constexpr uint32_t base = 0x80100000;  // free RAM above the executable while no module runs there
        const uint32_t entries = base, count = base + 0x400, names = base + 0x500;
        const uint32_t exp = names + SAVE_LIST_NAMES_SIZE, levels = exp + 4 * SAVE_LIST_CAPACITY;
        const uint32_t slots = levels + 16, guard = slots + 4 * SAVE_LIST_CAPACITY;
        Core_Call(g.ram, g.cpu, Card_Start);
        Core_Call(g.ram, g.cpu, ListSaveFiles, {entries, count});
        for (int language : {0, 1, 2}) {
            Ram_Write16(g.ram, PLAYER_RECORD + PLAYER_LANGUAGE, uint16_t(language));
            Ram_Fill(g.ram, names, 0xEE, guard + 64 - names);
            Seen& s = seen[language];
            s.n = Core_Call(g.ram, g.cpu, BuildSaveFileList, {entries, names, exp, levels, slots});
            for (uint32_t i = 0; i < SAVE_LIST_NAMES_SIZE; ++i) s.names.push_back(Ram_Read8(g.ram, names + i));
            for (uint32_t i = 0; i < SAVE_LIST_CAPACITY; ++i) {
                s.levels.push_back(Ram_Read8(g.ram, levels + i));
                s.exp.push_back(int32_t(Ram_Read32(g.ram, exp + 4 * i)));
                s.slots.push_back(int32_t(Ram_Read32(g.ram, slots + 4 * i)));
            }
            for (uint32_t i = levels + SAVE_LIST_CAPACITY; i < slots; ++i) s.guard.push_back(Ram_Read8(g.ram, i));
            for (uint32_t i = guard; i < guard + 64; ++i) s.guard.push_back(Ram_Read8(g.ram, i));
        }
        Core_Call(g.ram, g.cpu, Card_Stop);
        Ram_Write16(g.ram, PLAYER_RECORD + PLAYER_LANGUAGE, 0);
    });
    const std::vector<std::vector<uint8_t>> words = {{3, 0, 19, 0}, {3, 14, 13, 13, 4, 4, 18}, {3, 0, 19, 4, 13}};
    for (int language : {0, 1, 2}) {
        const Seen& s = seen[language];
        SCOPED_TRACE(language);
        ASSERT_EQ(s.n, SAVE_LIST_CAPACITY);
        std::vector<int32_t> slots(s.slots);
        std::sort(slots.begin(), slots.end());
        for (uint32_t i = 0; i < SAVE_LIST_CAPACITY; ++i) {
            EXPECT_EQ(s.levels[i], 3u);
            EXPECT_EQ(s.exp[i], 345);
            EXPECT_GE(slots[i], 1);
            EXPECT_LE(slots[i], 9);
            if (i > 0) {
                EXPECT_NE(slots[i], slots[i - 1]) << "each save once";
            }
            std::vector<uint8_t> want = words[size_t(language)];
            want.push_back(uint8_t(32 + s.slots[i]));
            want.push_back(255);
            const auto at = s.names.begin() + long(SAVE_LIST_NAME_CODES * i);
            EXPECT_TRUE(std::equal(want.begin(), want.end(), at)) << "name " << i;
            EXPECT_EQ(at[long(want.size())], 0xEE) << "the name's other bytes stay";
        }
        for (uint8_t b : s.guard) EXPECT_EQ(b, 0xEE) << "nothing written past the arrays";
    }
}

// The in-game menu over the game: the status panel with the player
// record's figures at their places (EXP, level, HP and its maximum, gold),
// the eight page names, and a cancel closes it; a captured mouse is let go
// while it is open.
TEST(InGameMenu, ShowsThePlayerRecordsFiguresAndCancelLeavesIt) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    Script s;
    s.keepPictures = true;
    s.screen.list = {PAD_TRIANGLE};  // cancel on the page menu
    int32_t menuResultFrames = 0;
    // Mouse look on when the menu opens: let go while it is open, taken
    // again after.
    std::vector<int> capturedInMenu;
    h.menuHook = [&](GameHarness& g, uint32_t f) {
        if (s.inGame) capturedInMenu.push_back(MouseCaptured);
        s.Menu(g, f);
    };
    h.Run(30, [&](GameHarness& g, uint32_t frame) {
        s.inGame = true;
        if (frame == 4) ZerI_Pad_SetMouseCapture(true);
        if (frame == 2) {
            Ram_Write32(g.ram, PLAYER_RECORD + PLAYER_EXP, 4321);
            Ram_Write8(g.ram, PLAYER_RECORD + PLAYER_LEVEL, 7);
            Ram_Write16(g.ram, PLAYER_RECORD + PLAYER_HP, 87);
            Ram_Write16(g.ram, PLAYER_RECORD + PLAYER_MAX_HP, 340);
            Ram_Write32(g.ram, PLAYER_RECORD + PLAYER_GOLD, 5550);
        }
        if (frame == 4) g.SetButtons({PAD_TRIANGLE});  // the menu button
        if (frame == 5) g.SetButtons({});
        if (s.screen.started) ++menuResultFrames;
    });
    ASSERT_TRUE(s.screen.started) << "the menu opened";
    EXPECT_GT(menuResultFrames, 5) << "the game runs on after the menu";
    ASSERT_FALSE(capturedInMenu.empty());
    for (int c : capturedInMenu) EXPECT_EQ(c, 0) << "the mouse let go in the menu";
    EXPECT_EQ(MouseCaptured, 1) << "mouse look again after the menu";
    ZerI_Pad_SetMouseCapture(false);
    ASSERT_TRUE(s.pictures.count(3));
    const Picture& p = s.pictures[3];  // the menu's second frame
    EXPECT_TRUE(Shows(MenuNumberInk(p, 245, 30, 4321, 7))) << "EXP";
    EXPECT_TRUE(Shows(MenuNumberInk(p, 245, 53, 7, 7))) << "level";
    EXPECT_TRUE(Shows(MenuNumberInk(p, 231, 76, 87, 4))) << "HP";
    EXPECT_TRUE(Shows(MenuNumberInk(p, 266, 76, 340, 4))) << "max HP";
    EXPECT_TRUE(Shows(MenuDigitInk(p, 259, 76, {20}))) << "separator";
    EXPECT_TRUE(Shows(MenuNumberInk(p, 245, 191, 5550, 7))) << "gold";
    EXPECT_FALSE(Shows(MenuNumberInk(p, 231, 76, 88, 4))) << "a figure that is not there";
    EXPECT_TRUE(Shows(MenuTextInk(p, 168, 76, {7, 15}))) << "HP in the text font";
    for (int r = 1; r <= 8; ++r) {
        const tools::DemoMenuString e = tools::DemoMenuStringAt(0, 0, r);
        EXPECT_GT(MenuTextInk(p, e.x, e.y, tools::MenuText(e.text)).ink, 0.9) << "page name " << r;
    }
    // After the cancel: no menu frame any more, the game's own frames.
    EXPECT_LT(s.pictures.size(), 40u);
}

// Music off in the options: page 6, down to the music switch, flip it,
// leave the page and the menu; leaving menu mode stops the music. The same
// way out without the flip plays the music on.
TEST(InGameMenu, MusicOffInTheOptionsStopsTheMusicOnLeaving) {
    for (bool flip : {true, false}) {
        SCOPED_TRACE(flip ? "flipped" : "not flipped");
        GameHarness h;
        ASSERT_TRUE(h.Boot()) << h.Failure();
        Script s;
        s.screen.list = {PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_CIRCLE, PAD_DOWN};
        if (flip) s.screen.list.push_back(PAD_CIRCLE);
        s.screen.list.insert(s.screen.list.end(), {PAD_TRIANGLE, PAD_TRIANGLE});
        h.menuHook = [&](GameHarness& g, uint32_t f) { s.Menu(g, f); };
        int playingBefore = -1, playingAfter = -1;
        uint32_t voicesAfter = 0;
        h.Run(80, [&](GameHarness& g, uint32_t frame) {
            s.inGame = true;
            if (frame == 3) playingBefore = int(Ram_Read32(g.ram, MUSIC_PLAYING));
            if (frame == 4) g.SetButtons({PAD_TRIANGLE});
            if (frame == 5) g.SetButtons({});
            if (s.screen.started && playingAfter == -1) {
                playingAfter = int(Ram_Read32(g.ram, MUSIC_PLAYING));
                // A second of blanks: the voices that sound, but the sound
                // effects' own (the menu's cancel).
                for (int i = 0; i < 50; ++i) {
                    Core_Call(g.ram, g.cpu, WaitVBlank, {0});
                    uint32_t effects = 0;
                    for (uint32_t k = 0; k < SOUND_EFFECT_SLOTS; ++k) {
                        const int16_t v = int16_t(Ram_Read16(g.ram, SoundEffectSlotAddr(k) + SEV_VOICE));
                        if (v >= 0 && v < 24) effects |= 1u << v;
                    }
                    voicesAfter |= ZerI_SPUAL_PlayingMask() & ~effects;
                }
            }
        });
        ASSERT_TRUE(s.screen.started);
        EXPECT_EQ(playingBefore, 1) << "map 0's music before the menu";
        EXPECT_EQ(Ram_Read8(h.ram, PLAYER_RECORD + PLAYER_OPTION_MUSIC), flip ? 0u : 1u);
        EXPECT_EQ(Ram_Read8(h.ram, PLAYER_RECORD + PLAYER_OPTION_SOUND), 1u) << "the other switches as they were";
        EXPECT_EQ(playingAfter, flip ? 0 : 1);
        if (flip) {
            EXPECT_EQ(voicesAfter, 0u) << "no note of the score";
        } else {
            EXPECT_NE(voicesAfter, 0u) << "the score sounds";
        }
    }
}

// Quit: page 5, down to quit, yes: the game loop ends with the quit's exit
// code, the quit byte set and the music silenced.
TEST(InGameMenu, AQuitFromTheSystemPageEndsTheGame) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    Script s;
    s.screen.list = {PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_CIRCLE, PAD_DOWN, PAD_CIRCLE, PAD_CIRCLE};
    h.menuHook = [&](GameHarness& g, uint32_t f) { s.Menu(g, f); };
    const uint32_t ran = h.Run(200, [&](GameHarness& g, uint32_t frame) {
        s.inGame = true;
        if (frame == 4) g.SetButtons({PAD_TRIANGLE});
        if (frame == 5) g.SetButtons({});
    });
    EXPECT_TRUE(h.EndedByTheGame());
    EXPECT_LT(ran, 200u);
    EXPECT_EQ(Ram_Read32(h.ram, EXIT_CODE), uint32_t(EXIT_CODE_QUIT));
    EXPECT_EQ(Ram_Read8(h.ram, QUIT_FLAG_BYTE), 1u);
    EXPECT_EQ(Ram_Read8(h.ram, EXIT_RECORD_KIND), 0u);
    EXPECT_EQ(Ram_Read8(h.ram, EXIT_RECORD_PARAMETER), 1u);
}

// A load from the system page: the save's map entered again, the player
// where the save stands, with its HP.
TEST(InGameMenu, ALoadFromTheSystemPageEntersTheSavedMapAgain) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    PutFile(h, 2, Map0Save(2, 36, 50, 61, 90));
    Script s;
    s.keepPictures = true;
    // Page 5, load, the list's save, yes.
    s.screen.list = {PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_CIRCLE, PAD_CIRCLE, PAD_CIRCLE, PAD_CIRCLE};
    h.menuHook = [&](GameHarness& g, uint32_t f) { s.Menu(g, f); };
    size_t entriesBefore = 0;
    uint32_t framesAfter = 0;
    h.Run(120, [&](GameHarness& g, uint32_t frame) {
        s.inGame = true;
        if (frame == 4) {
            entriesBefore = Count(g.Log(), "Map_Load callback state Ready\n");
            g.SetButtons({PAD_TRIANGLE});
        }
        if (frame == 5) g.SetButtons({});
        if (s.screen.started) ++framesAfter;
    });
    ASSERT_TRUE(s.screen.started);
    EXPECT_GT(framesAfter, 10u) << "the game runs on in the loaded map";
    const int32_t x = int32_t(Ram_Read32(h.ram, PLAYER_RECORD + PLAYER_X));
    const int32_t z = int32_t(Ram_Read32(h.ram, PLAYER_RECORD + PLAYER_Z));
    const uint16_t hp = Ram_Read16(h.ram, PLAYER_RECORD + PLAYER_HP), maxHp = Ram_Read16(h.ram, PLAYER_RECORD + PLAYER_MAX_HP);
    EXPECT_EQ(Count(h.Log(), "Map_Load callback state Ready\n"), entriesBefore + 1) << "the map loaded again";
    EXPECT_EQ(Ram_Read8(h.ram, MAP_IDS), 0u);
    EXPECT_EQ(Ram_Read8(h.ram, LAST_SAVE_SLOT), 2u);
    EXPECT_EQ(x, 36 * 2048 + 1024);
    EXPECT_EQ(z, 50 * 2048 + 1024);
    EXPECT_EQ(hp, 61u);
    EXPECT_EQ(maxHp, 90u);
    // On the way: the card check's two lines (screen texts 24 and 25 at
    // (74, 105) and (74, 120)), then the list whose first row (list x 42 + 5,
    // y 131 + 5) names the save: "DATA" and the code of slot 2 + 32.
    bool checked = false, listed = false;
    for (const auto& [frame, p] : s.pictures) {
        checked = checked || (Shows(MenuTextInk(p, 74, 105, tools::MenuText(tools::DemoScreenText(0, 24)))) &&
                              Shows(MenuTextInk(p, 74, 120, tools::MenuText(tools::DemoScreenText(0, 25)))));
        listed = listed || Shows(MenuTextInk(p, 47, 136, {3, 0, 19, 0, 34}));
    }
    EXPECT_TRUE(checked) << "the card check message";
    EXPECT_TRUE(listed) << "the save's name in the list";
}


// The program as a process, played at the keyboard: space takes the
// language choice (a new game), then in the game Q opens the menu, S five
// times down to the system page, space, S to quit, space, and space for
// yes. The keys go round until the program ends; it ends by the quit with
// exit code 0 and the platform's shutdown.
TEST(QuitProcess, AQuitFromTheMenuEndsTheProgramWithExitCodeZero) {
    TempDir dir("dm_menu_quit");
    ASSERT_TRUE(tools::WriteFileBytes(dir.File("Duskmoor.bin"), tools::BuildDemoDisc(tools::BuildDemoDiscContent())));
    XKeyPresser player(dir.path, {"space", "space", "space", "space", "space", "space", "q", "s", "s", "s", "s", "s",
                                  "space", "s", "space", "space"});
    ASSERT_TRUE(player.Ready());
    const ProcessResult r = RunProcess(DuskmoorBinary(), dir.path, 240);
    EXPECT_EQ(r.signal, 0) << r.output.substr(r.output.size() > 4000 ? r.output.size() - 4000 : 0);
    EXPECT_EQ(r.exitCode, 0);
    const size_t map = r.output.find("Map_Load callback state Ready\n");
    EXPECT_NE(map, std::string::npos) << "the game was played";
    EXPECT_NE(r.output.find("---- LOG CLOSED ----\n", map == std::string::npos ? 0 : map), std::string::npos);
}

// ---- The failure messages and the way back from them ----------------------

// A failure message of three lines as the player sees it: the strings of
// the screen-text table at (74, 98), (74, 113), (74, 128).
bool ShowsMessage(const Picture& p, const std::vector<int>& strings) {
    const int ys[3] = {98, 113, 128};
    int line = 0;
    for (int k : strings)
        if (!Shows(MenuTextInk(p, 74, ys[line++], tools::MenuText(tools::DemoScreenText(0, k))))) return false;
    return true;
}
// A save of map 0 whose data no longer sums to its checksum.
std::vector<uint8_t> DamagedSave(int slot) {
    std::vector<uint8_t> f = Map0Save(slot, 35, 48, 50, 100);
    f[tools::SAVE_DATA_AT + 200] ^= 0x5A;
    return f;
}
// A player of a screen with a failure message: the presses `before` until
// the message is on screen, one press of the confirm button while it is,
// the presses `after` once it has gone; and how many menu frames showed it.
struct ThroughTheMessage {
    std::vector<int> strings;
    Presses before, ack, after;
    int phase = 0;  // 0 before the message, 1 while it shows, 2 after it
    uint32_t frames = 0;
    // A screen that never comes would keep the menus waiting for ever: past
    // this many menu frames (the runs take under a hundred) the test fails
    // and cancels, goes up and confirms over and over, which leaves a list
    // or a message for the title and starts a new game from it.
    static constexpr uint32_t BOUND = 600;
    uint32_t first = UINT32_MAX;
    Presses escape;
    void Play(GameHarness& g, uint32_t f) {
        first = std::min(first, f);
        if (f - first >= BOUND) {
            if (f - first == BOUND) ADD_FAILURE() << "the menus still wait after " << BOUND << " menu frames";
            if (escape.list.empty() || f - escape.start >= 2 + 4 * escape.list.size())
                escape = {.start = f, .started = true, .list = {PAD_TRIANGLE, PAD_TRIANGLE, PAD_UP, PAD_CIRCLE, PAD_CIRCLE}};
            escape.Play(g, f);
            return;
        }
        const bool shown = ShowsMessage(g.ReadFramebuffer(), strings);
        frames += shown ? 1 : 0;
        if (phase == 0 && shown) phase = 1;
        if (phase == 1 && !shown) phase = 2;
        if (phase == 1 && ack.list.empty()) ack.list = {PAD_CIRCLE};
        (phase == 0 ? before : phase == 1 ? ack : after).Play(g, f);
    }
};

// A save that fails its checksum, chosen on the title: the load-failed
// message (strings 40, 27 and 10) stays on screen, drawn frame after frame,
// until a press; then the title's two choices are back (with the cursor on
// load): up and confirm start a new game.
TEST(CardMessages, AFailedLoadOnTheTitleWaitsForAPressThenTheTwoChoicesComeBack) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    PutFile(h, 1, DamagedSave(1));
    ThroughTheMessage m;
    m.strings = {40, 27, 10};
    m.before.list = {PAD_DOWN, PAD_CIRCLE, PAD_CIRCLE, PAD_CIRCLE};  // load, the save, yes
    m.after.list = {PAD_UP, PAD_CIRCLE, PAD_CIRCLE};                // the new game, language 0
    uint32_t choicesAfter = 0;
    const tools::DemoMenuString newGame = tools::DemoMenuStringAt(0, 6, 1);
    h.menuHook = [&](GameHarness& g, uint32_t f) {
        if (m.phase == 2 && MenuTextInk(g.ReadFramebuffer(), newGame.x, newGame.y, tools::MenuText(newGame.text)).ink > 0.9)
            ++choicesAfter;
        m.Play(g, f);
    };
    int32_t x = 0, z = 0;
    EXPECT_EQ(h.Run(2, [&](GameHarness& g, uint32_t) {
        x = int32_t(Ram_Read32(g.ram, PLAYER_RECORD + PLAYER_X));
        z = int32_t(Ram_Read32(g.ram, PLAYER_RECORD + PLAYER_Z));
    }),
              2u);
    EXPECT_GE(m.frames, 4u) << "the message's window drawn while it waits";
    EXPECT_GT(choicesAfter, 0u) << "the two choices again after the message";
    EXPECT_EQ(x, 71680) << "a new game";
    EXPECT_EQ(z, 98304);
    EXPECT_NE(h.Log().find("Menu_SelectLanguage\n"), std::string::npos);
}

// A failed load from the system page: the same message under the load
// screen's title; a press closes it, the menu is left with cancels and the
// game goes on where it was.
TEST(CardMessages, AFailedLoadFromTheSystemPageGoesBackToTheGame) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    PutFile(h, 2, DamagedSave(2));
    bool inGame = false, opened = false;
    ThroughTheMessage m;
    m.strings = {40, 27, 10};
    // Page 5, load, the save, yes; after the message, cancels.
    m.before.list = {PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_CIRCLE, PAD_CIRCLE, PAD_CIRCLE, PAD_CIRCLE};
    m.after.list = {PAD_TRIANGLE, PAD_TRIANGLE, PAD_TRIANGLE};
    h.menuHook = [&](GameHarness& g, uint32_t f) {
        if (!inGame) return g.PlayMenus(f);
        opened = true;
        m.Play(g, f);
    };
    int32_t x0 = 0, x = 0;
    uint32_t framesAfter = 0;
    size_t readies = 0;
    h.Run(160, [&](GameHarness& g, uint32_t frame) {
        inGame = true;
        if (frame == 4) {
            x0 = int32_t(Ram_Read32(g.ram, PLAYER_RECORD + PLAYER_X));
            readies = Count(g.Log(), "Map_Load callback state Ready\n");
            g.SetButtons({PAD_TRIANGLE});  // the menu button
        }
        if (frame == 5) g.SetButtons({});
        if (m.phase == 2) ++framesAfter;
        x = int32_t(Ram_Read32(g.ram, PLAYER_RECORD + PLAYER_X));
    });
    ASSERT_TRUE(opened);
    EXPECT_GE(m.frames, 4u) << "the message's window drawn while it waits";
    EXPECT_GT(framesAfter, 10u) << "the game runs on";
    EXPECT_EQ(Count(h.Log(), "Map_Load callback state Ready\n"), readies) << "no map loaded again";
    EXPECT_EQ(x, x0) << "where it was";
    EXPECT_NE(Ram_Read8(h.ram, LAST_SAVE_SLOT), 2u);
}

// The save point's failures: seven saves fill the card, so the new file
// does not fit (card full: 43, 44, 45); a card folder where the save's
// working copy cannot be made fails the write (not saved: 26, 27, 10).
// Each message waits for a press; then the save screen closes and the game
// goes on, and no new file is on the card.
TEST(CardMessages, TheSaveScreensFailuresWaitForAPressThenTheGameGoesOn) {
    struct Case {
        const char* what;
        std::vector<int> strings;
        int saves;
        std::vector<int> presses;
    };
    const Case cases[] = {
        {"card full", {43, 44, 45}, 7, {PAD_UP, PAD_CIRCLE, PAD_CIRCLE}},  // up: the new file, last; yes
        {"not saved", {26, 27, 10}, 0, {PAD_CIRCLE, PAD_CIRCLE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameHarness h;
        ASSERT_TRUE(h.Boot()) << h.Failure();
        for (int slot = 1; slot <= c.saves; ++slot) PutFile(h, slot, Map0Save(slot, 35, 48, 50, 100));
        if (c.saves == 0) {
            // The working copy of a new save of slot 1 cannot be created.
            std::filesystem::create_directories(h.Folder().File("memcard/.TEMP-" + tools::SaveFileName(1)));
        }
        bool inGame = false, opened = false;
        ThroughTheMessage m;
        m.strings = c.strings;
        m.before.list = c.presses;
        h.menuHook = [&](GameHarness& g, uint32_t f) {
            if (!inGame) return g.PlayMenus(f);
            opened = true;
            m.Play(g, f);
        };
        uint32_t framesAfter = 0;
        h.Run(120, [&](GameHarness& g, uint32_t frame) {
            inGame = true;
            if (frame == 2) FaceTheSavePoint(g);
            if (frame == 4) g.SetButtons({PAD_CIRCLE});  // the action button
            if (frame == 5) g.SetButtons({});
            if (m.frames != 0) ++framesAfter;  // the game's frames after the message
        });
        ASSERT_TRUE(opened) << "the save screen ran";
        EXPECT_GE(m.frames, 4u) << "the message's window drawn while it waits";
        EXPECT_GT(framesAfter, 10u) << "the game runs on";
        const int newSlot = c.saves + 1;
        EXPECT_FALSE(std::filesystem::is_regular_file(h.Folder().File("memcard/" + tools::SaveFileName(newSlot))))
            << "no new save";
    }
}

}  // namespace

namespace {

// ---- The two-choice save question ------------------------------------------

// SaveYesNoScreen run on the fixture's scripted pad, its frames' quads kept
// (read at the start of the next frame, before its buffer is cleared); the
// confirm button pressed between two passes, with the cursor still on the
// second choice where the screen starts it.
struct SaveQuestionTest : MenuFixture {
    std::vector<std::vector<MenuQuadSeen>> frames;
    uint32_t confirm = 0;
    void SetUp() override {
        MenuFixture::SetUp();
        confirm = Button(MENU_BUTTON_CONFIRM);
    }
    // The x of each text-font glyph a frame drew on line y, left to right.
    static std::vector<int> GlyphsAt(const std::vector<MenuQuadSeen>& q, int y) {
        std::vector<int> xs;
        for (const MenuQuadSeen& m : q)
            if (m.depth == MENU_DEPTH_TEXT && m.y0 == y) xs.push_back(m.x0);
        std::sort(xs.begin(), xs.end());
        return xs;
    }
    // A line of n glyphs 7 pixels apart from x 74.
    static std::vector<int> LineOf(size_t n) {
        std::vector<int> xs;
        for (size_t i = 0; i < n; ++i) xs.push_back(74 + 7 * int(i));
        return xs;
    }
};

// With the message flag the question shows the screen texts 28 and 29 on
// the lines at y 109 and 124 from x 74, without it neither; confirming the second
// choice (no) answers -1.
TEST_F(SaveQuestionTest, TheMessageStandsOnItsTwoLinesAndNoAnswersMinusOne) {
    for (uint32_t flag : {1u, 0u}) {
        SCOPED_TRACE(flag);
        frames.clear();
        presses = {{3, confirm}, {4, 0}};
        onFrame = [&](uint32_t frame) {
            if (frame > 0) frames.push_back(Quads());
        };
        Args(flag);
        ASSERT_TRUE(RunMenu(SaveYesNoScreen));
        EXPECT_EQ(S32(cpu[V0]), -1);
        ASSERT_GE(frames.size(), 2u);
        const size_t first = tools::MenuText(tools::DemoScreenText(0, 28)).size(),
                     second = tools::MenuText(tools::DemoScreenText(0, 29)).size();
        EXPECT_EQ(GlyphsAt(frames[0], 109), LineOf(flag ? first : 0));
        EXPECT_EQ(GlyphsAt(frames[0], 124), LineOf(flag ? second : 0));
    }
}


// Two frames a pass: a confirm held over frames 1 and 2 is read by the
// second pass, which draws frames 2 and 3, and the question ends after four
// frames.
TEST_F(SaveQuestionTest, TwoFramesAPass) {
    presses = {{1, confirm}, {3, 0}};
    SetPad(0);
    Args(0);
    ASSERT_TRUE(RunMenu(SaveYesNoScreen));
    EXPECT_EQ(framesRun, 4u);
    EXPECT_EQ(S32(cpu[V0]), -1);
}

}  // namespace

namespace {

// ---- Rows of card files that hold no save ---------------------------------

// A text in the text font's codes by the game's own rule: the capitals A-Z
// are the codes 0-25, digit d is 32 + d; then the end code.
std::vector<uint8_t> Codes(const std::string& text) {
    std::vector<uint8_t> codes;
    for (char c : text) codes.push_back(uint8_t(c >= 'A' ? c - 'A' : 32 + (c - '0')));
    codes.push_back(255);
    return codes;
}

struct NoSaveRowsTest : MenuFixture {
    TempDir dir{"dm_save_rows"};
    void SetUp() override {
        MenuFixture::SetUp();
        dir.Enter();
        MC_Reset();
        std::filesystem::create_directory("memcard");
    }
    void TearDown() override {
        MC_Reset();
        MenuFixture::TearDown();
    }
    void Put(const std::string& name, const std::vector<uint8_t>& bytes) {
        ASSERT_TRUE(tools::WriteFileBytes("memcard/" + name, bytes));
    }
};

// Every file of the card the list takes has a row that says what it is: a
// save its slot's "DATA", "DONNEES" or "DATEN" with EXP and level; a file
// that holds no whole save (cut inside its header or after it, empty) the
// language's word for damaged, and a save a process left unfinished the
// word for unfinished, each followed by what tells the file apart (the
// letters and digits of its name after the game code, and after the
// unfinished mark), with no EXP and no level to draw.
TEST_F(NoSaveRowsTest, AFileThatHoldsNoSaveSaysWhatItIsWithItsName) {
    tools::SaveStateDef s;
    s.exp = 345;
    s.level = 3;
    const std::vector<uint8_t> save = tools::BuildSaveFile(s, 1);
    Put("BEDUSK-044171", save);
    Put("BEDUSK-044172", std::vector<uint8_t>(save.begin(), save.begin() + 600));
    Put("BEDUSK-044173", {});
    Put("BEDUSK-044175", std::vector<uint8_t>(save.begin(), save.begin() + 16000));
    Put("BEDUSK-04417-UNF4", tools::BuildSaveFile(s, 4));
    Put("BEDUSK-04417x-y", std::vector<uint8_t>(100, 1));
    const std::vector<std::array<std::string, 3>> rows = {
        {"UNFINISHED4", "INACHEVE4", "UNFERTIG4"}, {"DATA1", "DONNEES1", "DATEN1"},
        {"DAMAGED2", "ABIME2", "DEFEKT2"},         {"DAMAGED3", "ABIME3", "DEFEKT3"},
        {"DAMAGED5", "ABIME5", "DEFEKT5"},         {"DAMAGEDXY", "ABIMEXY", "DEFEKTXY"},
    };
    const std::vector<int32_t> exp = {-1, 345, -1, -1, -1, -1}, slots = {0, 1, 2, 3, 5, 0};
    const std::vector<uint8_t> levels = {255, 3, 255, 255, 255, 255};
    constexpr uint32_t ENTRIES = 0x80100000, COUNT = 0x80100400, NAMES = 0x80100500;
    constexpr uint32_t EXP = NAMES + SAVE_LIST_NAMES_SIZE, LEVELS = EXP + 4 * SAVE_LIST_CAPACITY,
                       SLOTS = LEVELS + 16;
    Args(ENTRIES, COUNT);
    Call(ListSaveFiles);
    ASSERT_EQ(R32(COUNT), rows.size());
    for (int language : {0, 1, 2, 3}) {
        SCOPED_TRACE(language);
        W16(PLAYER_RECORD + PLAYER_LANGUAGE, uint16_t(language));
        Ram_Fill(ram, NAMES, 0xEE, SLOTS + 4 * SAVE_LIST_CAPACITY - NAMES);
        Args(ENTRIES, NAMES, EXP, LEVELS);
        StackArg(0, SLOTS);
        Call(BuildSaveFileList);
        ASSERT_EQ(Result(), rows.size());
        for (uint32_t i = 0; i < rows.size(); ++i) {
            const std::string& row = rows[i][size_t(std::min(language, 2))];  // 2 and any other
            SCOPED_TRACE(row);
            const std::vector<uint8_t> want = Codes(row);
            EXPECT_EQ(ReadBytes(NAMES + SAVE_LIST_NAME_CODES * i, want.size()), want);
            EXPECT_EQ(int32_t(R32(EXP + 4 * i)), exp[i]);
            EXPECT_EQ(R8(LEVELS + i), levels[i]);
            EXPECT_EQ(int32_t(R32(SLOTS + 4 * i)), slots[i]);
        }
    }
    // The name stops at 19 codes and its end, within the entry's 20.
    Ram_Fill(ram, NAMES, 0xEE, 24);
    EXPECT_EQ(WriteNoSaveEntryName(ram, NAMES, 0, false, "BEDUSK-04417ABCDEFGHIJKLMNOP"), 20u);
    std::vector<uint8_t> want = Codes("DAMAGEDABCDEFGHIJKLM");
    want[19] = 255;
    want.resize(20);
    want.push_back(0xEE);
    EXPECT_EQ(ReadBytes(NAMES, 21), want);
    // Of the name's characters only the letters (as capitals) and digits,
    // the bounds of each range taken and their neighbours left out.
    Ram_Fill(ram, NAMES, 0xEE, 24);
    WriteNoSaveEntryName(ram, NAMES, 0, false, "BEDUSK-04417@AZ[/09:`az{");
    EXPECT_EQ(ReadBytes(NAMES, 14), Codes("DAMAGEDAZ09AZ"));
    // No file was changed.
    EXPECT_EQ(ReadAll("memcard/BEDUSK-044173").size(), 0u);
    EXPECT_EQ(ReadAll("memcard/BEDUSK-044172").size(), 600u);
}

// A player meets a damaged card on the title: a save cut to 600 bytes, an
// empty one, and a save a process was killed in the middle of (its
// temporary file alone). The load list shows a row for each that says what
// it is (the unfinished one, the two damaged ones by their slots, in the
// order of their names); choosing the cut save gives the damaged-save
// message (strings 40, 27, 10) until a press, then the title's two choices
// are back; every file stays as it was, the unfinished save kept under its
// name with its line in the log.
TEST(CardMessages, DamagedAndUnfinishedSavesHaveRowsThatSaySoAndLoadAsDamaged) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    const std::vector<uint8_t> whole = Map0Save(1, 35, 48, 50, 100);
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + 600), half(whole.begin(), whole.begin() + 8192);
    PutFile(h, 1, cut);
    PutFile(h, 2, {});
    ASSERT_TRUE(tools::WriteFileBytes(h.Folder().File("memcard/.TEMP-" + tools::SaveFileName(3)), half));
    ThroughTheMessage m;
    m.strings = {40, 27, 10};
    // Load, down to the second row, choose it, yes.
    m.before.list = {PAD_DOWN, PAD_CIRCLE, PAD_DOWN, PAD_CIRCLE, PAD_CIRCLE};
    m.after.list = {PAD_UP, PAD_CIRCLE, PAD_CIRCLE};  // the new game, language 0
    // The list's rows from (42 + 5, 131 + 5), 14 pixels apart.
    const std::vector<std::string> rows = {"UNFINISHED3", "DAMAGED1", "DAMAGED2"};
    std::vector<bool> seen(rows.size());
    uint32_t choicesAfter = 0;
    const tools::DemoMenuString newGame = tools::DemoMenuStringAt(0, 6, 1);
    h.menuHook = [&](GameHarness& g, uint32_t f) {
        const Picture p = g.ReadFramebuffer();
        for (size_t r = 0; r < rows.size(); ++r)
            if (m.phase == 0 && Shows(MenuTextInk(p, 47, 136 + 14 * int(r), Codes(rows[r])))) seen[r] = true;
        if (m.phase == 2 && MenuTextInk(p, newGame.x, newGame.y, tools::MenuText(newGame.text)).ink > 0.9)
            ++choicesAfter;
        m.Play(g, f);
    };
    int32_t x = 0;
    EXPECT_EQ(h.Run(2, [&](GameHarness& g, uint32_t) { x = int32_t(Ram_Read32(g.ram, PLAYER_RECORD + PLAYER_X)); }),
              2u);
    for (size_t r = 0; r < rows.size(); ++r) EXPECT_TRUE(seen[r]) << rows[r] << " in row " << r;
    EXPECT_GE(m.frames, 4u) << "the damaged-save message, drawn while it waits";
    EXPECT_GT(choicesAfter, 0u) << "the two choices again after the message";
    EXPECT_EQ(x, 71680) << "a new game";
    EXPECT_EQ(ReadAll(h.Folder().File("memcard/" + tools::SaveFileName(1))), cut);
    EXPECT_TRUE(std::filesystem::is_regular_file(h.Folder().File("memcard/" + tools::SaveFileName(2))));
    EXPECT_EQ(ReadAll(h.Folder().File("memcard/" + tools::SaveFileName(2))).size(), 0u);
    EXPECT_EQ(ReadAll(h.Folder().File("memcard/BEDUSK-04417-UNF3")), half);
    EXPECT_FALSE(std::filesystem::exists(h.Folder().File("memcard/.TEMP-" + tools::SaveFileName(3))));
    EXPECT_EQ(Count(h.Log(), "[MC] kept the unfinished save '.TEMP-BEDUSK-044173' as 'BEDUSK-04417-UNF3'\n"), 1u);
}

}  // namespace
