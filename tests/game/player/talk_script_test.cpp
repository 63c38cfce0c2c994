// Talk scripts: the interpreter over scripts of our own in the enemy type
// data, with the talk's display (its pages and game frames) and the map's
// talk hook recorded. The resume header, repeats after another character, several
// pages in one talk, labels and flag tests, the talk animation and its
// frame stepping, the end of the talk; then hostile scripts (back moves of
// 0, broken headers, scans with nothing to find, scripts cut off by the end
// of the window or of the type data), which must end their talk within the
// step budget, show nothing outside the script, and write nothing but the
// script's position and flag, the story flags and the player's halt.
#include "game/player/talk_script.h"

#include <string>
#include <vector>

#include "core/call.h"
#include "core/function_map.h"
#include "game/core/game_globals.h"
#include "game/core/map_load.h"
#include "game/core/progress.h"
#include "game/objects/enemy.h"
#include "game/player/controller.h"
#include "game/player/player_record.h"
#include "tests/support/guest_fixture.h"

namespace {

constexpr uint32_t HOOK_TABLE = 0x80100000, TALK_HOOK = 0x80100800;
constexpr uint32_t TYPE = 3, SLOT_INDEX = 12, MODEL = 9, OTHER_MODEL = 44;
constexpr uint16_t FIRST_PAGE = 100;
constexpr uint8_t NO_SCREEN = 0x40;  // an end code that opens nothing

struct Page {
    uint32_t group, index;
    bool operator==(const Page& o) const { return group == o.group && index == o.index; }
};
std::vector<Page> g_pages;
std::vector<uint16_t> g_frames;  // the talker's frame at each rendered game frame
std::vector<std::pair<uint32_t, uint32_t>> g_hookCalls;
uint32_t g_slot = 0;

// The talk's display, recorded: the pages and, at each game frame, the
// talker's animation frame.
void RecordStill(uint8_t*, CpuState&, uint32_t group, uint32_t index, void*) { g_pages.push_back({group, index}); }
void RecordFrame(uint8_t* ram, CpuState&, void*) { g_frames.push_back(Ram_Read16(ram, g_slot + ENEMY_FRAME)); }
const TalkDisplay RECORDED = {RecordStill, RecordFrame, nullptr};
void HookStandIn(uint8_t*, CpuState& cpu) { g_hookCalls.push_back({cpu[A0], cpu[A1]}); }

std::vector<Page> Pages(std::initializer_list<uint32_t> bytes) {
    std::vector<Page> out;
    for (uint32_t b : bytes) out.push_back({STILL_GROUP_TALK, FIRST_PAGE + b});
    return out;
}

struct TalkTest : GuestFixture {
    uint32_t slot = EnemySlotAddr(SLOT_INDEX);
    uint32_t script = ENEMY_TYPE_DATA + 0x400;

    void SetUp() override {
        GuestFixture::SetUp();
        Core_FillFunctionMap(Core_FunctionTable(), Core_FunctionTableCount());
        Core_MapFunction(TALK_HOOK, HookStandIn);
        g_pages.clear();
        g_frames.clear();
        g_hookCalls.clear();
        g_slot = slot;
        W32(MAP_HOOK_TABLE_PTR, HOOK_TABLE);
        W32(HOOK_TABLE + MAP_HOOK_ON_TALK_COMMAND, TALK_HOOK);
        W8(slot + ENEMY_TYPE, TYPE);
        W8(slot + ENEMY_MODEL, MODEL);
        Place(script);
    }

    // A talk script at a: no animations, the test's first page, end code.
    void Place(uint32_t a, uint8_t endCode = NO_SCREEN) {
        script = a;
        W32(EnemyTypeAddr(TYPE) + ENEMY_TYPE_FIRST_ACTION, a);
        W8(a + TALK_ID, ENEMY_ACTION_ID_TALK);
        W8(a + TALK_ANIMATION, TALK_NO_ANIMATION);
        W8(a + TALK_CLOSE_ANIMATION, TALK_NO_ANIMATION);
        W16(a + TALK_FIRST_PAGE, FIRST_PAGE);
        W8(a + TALK_END_CODE, endCode);
        W8(a + TALK_POSITION, 0);
        W8(a + TALK_REPEAT, 0);
    }
    void Body(const std::vector<uint8_t>& bytes) { WriteBytes(script + TALK_BODY, bytes); }
    uint8_t Position() const { return R8(script + TALK_POSITION); }
    uint8_t Repeat() const { return R8(script + TALK_REPEAT); }

    // One talk; the pages it showed.
    std::vector<Page> Talk() {
        g_pages.clear();
        Talk_Interact(ram, cpu, slot, RECORDED);
        return g_pages;
    }
    void TalkToAnother() { W8(LAST_TALKER, OTHER_MODEL); }
};

TEST_F(TalkTest, AnEndOfPartRepeatsUntilAnotherCharacterWasTalkedTo) {
    // Header end, message 5, end of part back 1, end of the script.
    Body({0xFE, 5, 0xF0, 1, 0xFF});
    EXPECT_EQ(Talk(), Pages({5}));
    EXPECT_EQ(Position(), 2);
    EXPECT_EQ(R8(LAST_TALKER), MODEL);
    EXPECT_EQ(Talk(), Pages({5})) << "the part repeats";
    EXPECT_EQ(Repeat(), 1);
    EXPECT_EQ(Talk(), Pages({5})) << "still the same character";
    TalkToAnother();
    EXPECT_EQ(Talk(), Pages({})) << "past the 0xF0 pair: the end of the script";
    EXPECT_EQ(Position(), 4);
    EXPECT_EQ(Repeat(), 0);
    EXPECT_EQ(R8(LAST_TALKER), MODEL);
    TalkToAnother();
    EXPECT_EQ(Talk(), Pages({}));
    EXPECT_EQ(Talk(), Pages({}));
    EXPECT_EQ(Position(), 4);
}

TEST_F(TalkTest, SeveralPagesInOneTalkAndTheRestInTheNext) {
    Body({0xFE, 0xF5, 2, 10, 11, 12, 0xF3, 0xFF});
    EXPECT_EQ(Talk(), Pages({10, 11}));
    EXPECT_EQ(Talk(), Pages({12}));
    EXPECT_EQ(Talk(), Pages({})) << "0xF3 ends a talk without a page";
    EXPECT_EQ(Position(), 7);
    EXPECT_EQ(Talk(), Pages({}));
    EXPECT_EQ(Position(), 7) << "the position stays on the end of the script";
    // n = 0 ends the talk at once; page bytes 0xF1 and 0xFA-0xFE are pages.
    Place(script);
    Body({0xFE, 0xF5, 0, 0xF1, 0xFA, 0xFE, 0xFF});
    EXPECT_EQ(Talk(), Pages({}));
    EXPECT_EQ(Talk(), Pages({0xF1}));
    EXPECT_EQ(Talk(), Pages({0xFA}));
    EXPECT_EQ(Talk(), Pages({0xFE}));
}

TEST_F(TalkTest, FlagsLabelsAndTheMapCommand) {
    // 0: FE; 1: F9 40 7 label 3; 5: page 20; 6: F7 41 9 (sets a flag, ends);
    // 9: F2 3; 11: F4 6 (map command, ends); 13: page 21; 14: F8 13 (back to 1).
    Body({0xFE, 0xF9, 40, 7, 3, 20, 0xF7, 41, 9, 0xF2, 3, 0xF4, 6, 21, 0xF8, 13});
    W8(EVENT_FLAGS + 40, 6);
    EXPECT_EQ(Talk(), Pages({20})) << "flag 40 is not 7: on past the four bytes";
    EXPECT_EQ(Talk(), Pages({}));
    EXPECT_EQ(R8(EVENT_FLAGS + 41), 9);
    EXPECT_EQ(Position(), 9);
    EXPECT_TRUE(g_hookCalls.empty());
    EXPECT_EQ(Talk(), Pages({})) << "the label is skipped, the map command ends the talk";
    ASSERT_EQ(g_hookCalls.size(), 1u);
    EXPECT_EQ(g_hookCalls[0], std::make_pair(slot, 6u));
    EXPECT_EQ(Talk(), Pages({21}));
    // Back to the test at 1; now flag 40 is 7: to label 3.
    W8(EVENT_FLAGS + 40, 7);
    EXPECT_EQ(Talk(), Pages({})) << "F9 to the label, then the map command";
    EXPECT_EQ(g_hookCalls.size(), 2u);
    EXPECT_EQ(Position(), 13);
    EXPECT_EQ(R32(ACTION_FLAG), 1u);
}

TEST_F(TalkTest, ResumeEntriesMoveForwardOnlyAndStopTheWalk) {
    // Header: F1 50 1 label 8; F1 51 1 label 9; FE. Body from 9.
    // 9: page 1; 10: F2 8; 12: page 2; 13: F2 9; 15: page 3; 16: FF.
    Body({0xF1, 50, 1, 8, 0xF1, 51, 1, 9, 0xFE, 1, 0xF2, 8, 2, 0xF2, 9, 3, 0xFF});
    EXPECT_EQ(Talk(), Pages({1})) << "no entry matches: the body's start";
    W8(EVENT_FLAGS + 51, 1);
    EXPECT_EQ(Talk(), Pages({3})) << "the second entry resumes at label 9";
    // Now the first entry matches, but its label lies before the position:
    // the position stays, the walk stops there (the second is not looked at).
    Place(script);
    W8(EVENT_FLAGS + 50, 1);
    W8(script + TALK_POSITION, 16);
    W8(script + TALK_REPEAT, 1);
    TalkToAnother();
    EXPECT_EQ(Talk(), Pages({}));
    EXPECT_EQ(Position(), 16);
    EXPECT_EQ(Repeat(), 0) << "the entry cleared the repeat flag before the repeat skip";
    EXPECT_EQ(R8(LAST_TALKER), MODEL);
    // FindTalkResume's answer and FindTalkLabel's, directly.
    W8(script + TALK_POSITION, 10);
    Args(slot);
    Call(FindTalkResume);
    EXPECT_EQ(Result(), script + TALK_BODY + 12) << "label 8 lies ahead: the position moves to it";
    Args(script, 0x109);
    Call(FindTalkLabel);
    EXPECT_EQ(Result(), 15u) << "the label's low 8 bits";
    Args(script, 77);
    Call(FindTalkLabel);
    EXPECT_EQ(Result(), 12u) << "no label 77: the position";
}

TEST_F(TalkTest, TheTalkAnimationPlaysAndTheClosingOneRestoresTheAnimation) {
    Body({0xFE, 5, 6, 0xFF});
    W8(script + TALK_ANIMATION, 4);
    W16(script + TALK_STEP, 64);
    W8(script + TALK_CLOSE_ANIMATION, 2);
    W16(script + TALK_CLOSE_STEP, 1024);
    W8(slot + ENEMY_ANIMATION, 7);
    W16(slot + ENEMY_FRAME, 3000);
    W16(slot + ENEMY_FRAME_STEP, 500);
    EXPECT_EQ(Talk(), Pages({5}));
    // The current run finishes (500 a frame from 3000 to within 250 of 0),
    // then the talk animation (64 a frame to 4063), then the closing one.
    ASSERT_GE(g_frames.size(), 3u);
    std::vector<uint16_t> run(g_frames.begin(), g_frames.begin() + 3);
    EXPECT_EQ(run, (std::vector<uint16_t>{3500, 4000, 4096 - 250})) << "0 - 250, the target";
    ASSERT_EQ(g_frames.size(), 3u + 64u + 4u);
    EXPECT_EQ(g_frames[3], 64);
    EXPECT_EQ(g_frames[3 + 63], 4063);
    EXPECT_EQ(g_frames.back(), 4095 - 512);
    EXPECT_EQ(R8(slot + ENEMY_ANIMATION), 7) << "the saved animation back";
    // The second talk plays the animations again (once per talk).
    g_frames.clear();
    W16(slot + ENEMY_FRAME, 0);
    EXPECT_EQ(Talk(), Pages({6}));
    EXPECT_EQ(g_frames.size(), 64u + 4u);
}

TEST_F(TalkTest, AnAnimationStepsToWithinHalfAStepOfItsEnd) {
    struct Case {
        uint32_t start, end, step;
        std::vector<uint16_t> frames;  // the frames rendered
    };
    const std::vector<Case> cases = {
        {0, 4095, 1024, {1024, 2048, 3072, 3583}},
        {0, 4095, 1025, {1024, 2048, 3072, 3583}},  // odd steps round down
        {3800, 200, 300, {4, 50}},                  // over 4096 to 200 - 150
        {4000, 200, 300, {50}},                     // already within 150 of it
        {10, 10, 64, {4074}},
        {4031, 4095, 64, {4063}},                   // half a step below the stop: stopped
        {4030, 4095, 64, {4094, 4063}},             // one more: a step first
        {0, 100, 1, {}},        // a step of 1 cannot move: no animation, like 0
        {0, 100, 0, {}},
        {0, 100, 0x10001, {}},  // the step is a u16
    };
    for (const Case& c : cases) {
        g_frames.clear();
        W8(slot + ENEMY_ANIMATION, 99);
        W16(slot + ENEMY_FRAME, 1234);
        Talk_PlayAnimation(ram, cpu, slot, 5, c.start, c.end, c.step, RECORDED);
        SCOPED_TRACE(c.step);
        const uint32_t s = (c.step & 0xFFFF) & ~1u;
        if (s == 0) {
            EXPECT_TRUE(g_frames.empty());
            EXPECT_EQ(R8(slot + ENEMY_ANIMATION), 99);
            EXPECT_EQ(R16(slot + ENEMY_FRAME), 1234);
            continue;
        }
        EXPECT_EQ(R8(slot + ENEMY_ANIMATION), 5);
        EXPECT_EQ(R16(slot + ENEMY_FRAME), (c.end - s / 2) & 0xFFF);
        EXPECT_EQ(g_frames, c.frames);
    }
}

// ---- Hostile scripts -------------------------------------------------------

struct Hostile {
    const char* what;
    std::vector<uint8_t> body;
    uint8_t position;   // before the talk
    uint8_t repeat;
    bool otherTalker;   // another character was talked to last
    uint32_t at;        // where the script lies (0: the fixture's place)
};

std::vector<uint8_t> Tile(std::vector<uint8_t> unit, size_t n) {
    std::vector<uint8_t> out;
    while (out.size() < n) out.insert(out.end(), unit.begin(), unit.end());
    out.resize(n);
    return out;
}

// The header's end, then label pairs F2 01 up to the window's end.
std::vector<uint8_t> LabelsAfterHeader() {
    std::vector<uint8_t> b = {0xFE};
    for (uint8_t x : Tile({0xF2, 1}, 255)) b.push_back(x);
    return b;  // labels on the odd offsets 1-255
}

TEST_F(TalkTest, HostileScriptsEndTheirTalkAndWriteOnlyTheirOwnState) {
    const uint32_t nearEnd = ENEMY_TYPE_DATA + ENEMY_TYPE_DATA_SIZE - TALK_BODY - 6;
    const std::vector<Hostile> cases = {
        {"a back move of 0", {0xFE, 0xF8, 0}, 0, 0, false, 0},
        {"an end of part of 0", {0xFE, 0xF0, 0}, 0, 0, false, 0},
        {"a back move before the script", {0xFE, 0xF8, 200}, 0, 0, false, 0},
        {"a flag test to a missing label", {0xFE, 0xF9, 0, 0, 9, 0xFF}, 0, 0, false, 0},
        {"a header byte that is no entry", {0x33, 0xFE, 1, 0xFF}, 0, 0, false, 0},
        {"a header of entries to the window's end", Tile({0xF1, 200, 1, 4}, 256), 0, 0, false, 0},
        {"a body of labels to the window's end", LabelsAfterHeader(), 0, 0, false, 0},
        {"255 pages over a back move", {0xFE, 0xF5, 255, 7, 0xF8, 1}, 0, 0, false, 0},
        {"a repeat skip with no end of part after it", LabelsAfterHeader(), 21, 1, true, 0},
        {"a position on the window's last byte", LabelsAfterHeader(), 255, 0, false, 0},
        {"a flag test cut off by the window", [] {
             auto b = LabelsAfterHeader();
             b[253] = 0xF9;
             return b;
         }(), 253, 0, false, 0},
        {"a script at the end of the type data", {0xFE, 0xF2, 1, 0xF2, 1, 0xF2}, 0, 0, false, nearEnd},
        {"a script outside the type data", {0xFE, 5, 0xFF}, 0, 0, false, 0x80120000},
    };
    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t a = c.at ? c.at : ENEMY_TYPE_DATA + 0x400;
        Place(a);
        if (c.at == 0x80120000) W32(EnemyTypeAddr(TYPE) + ENEMY_TYPE_FIRST_ACTION, a);
        Body(c.body);
        W8(a + TALK_POSITION, c.position);
        W8(a + TALK_REPEAT, c.repeat);
        W8(LAST_TALKER, c.otherTalker ? OTHER_MODEL : MODEL);
        // What lies after the type data (the enemy context block) reads as a
        // page if the window ran past it.
        W8(ENEMY_TYPE_DATA + ENEMY_TYPE_DATA_SIZE, 0x10);
        const std::vector<uint8_t> before = ReadBytes(0x80000000, RAM_SIZE);
        g_pages.clear();
        Talk_Interact(ram, cpu, slot, RECORDED);
        EXPECT_LE(g_pages.size(), TALK_STEP_BUDGET);
        for (const Page& p : g_pages) {
            EXPECT_EQ(p.group, STILL_GROUP_TALK);
            ASSERT_LT(p.index - FIRST_PAGE, 0xF0u + 0x10u);
            EXPECT_NE(p.index, FIRST_PAGE + 0x10u) << "a byte beyond the type data shown";
        }
        const std::vector<uint8_t> after = ReadBytes(0x80000000, RAM_SIZE);
        auto allowed = [&](uint32_t addr) {
            const uint32_t stack = cpu[SP];
            return addr == a + TALK_POSITION || addr == a + TALK_REPEAT || addr == LAST_TALKER ||
                   (addr >= EVENT_FLAGS - 4 && addr < EVENT_FLAGS + EVENT_FLAGS_SIZE) ||
                   (addr >= PLAYER_RECORD && addr < PLAYER_RECORD + 0x200) ||
                   (addr >= stack - 0x1000 && addr < stack);
        };
        for (uint32_t i = 0; i < RAM_SIZE; ++i)
            if (before[i] != after[i]) {
                ASSERT_TRUE(allowed(0x80000000 + i)) << std::hex << (0x80000000 + i);
            }
        if (c.at == nearEnd) {
            EXPECT_TRUE(g_pages.empty()) << "only labels lie inside the type data";
        }
        if (c.at == 0x80120000) {
            EXPECT_TRUE(g_pages.empty()) << "a script outside the type data is none";
            EXPECT_EQ(R8(a + TALK_POSITION), 0);
        }
    }
}

TEST_F(TalkTest, OnlyTalkScriptsOfKnownTypesTalk) {
    Body({0xFE, 5, 0xFF});
    W8(script + TALK_ID, 0);
    EXPECT_EQ(Talk(), Pages({}));
    EXPECT_EQ(R32(ACTION_FLAG), 0u) << "a character that does not talk leaves the action flag";
    W8(script + TALK_ID, ENEMY_ACTION_ID_TALK);
    W8(slot + ENEMY_TYPE, ENEMY_TYPE_COUNT);
    EXPECT_EQ(Talk(), Pages({})) << "a type past the table";
    W8(slot + ENEMY_TYPE, TYPE);
    W32(EnemyTypeAddr(TYPE) + ENEMY_TYPE_FIRST_ACTION, 0);
    EXPECT_EQ(Talk(), Pages({}));
    W32(EnemyTypeAddr(TYPE) + ENEMY_TYPE_FIRST_ACTION, script);
    EXPECT_EQ(Talk(), Pages({5}));
}

}  // namespace

// 0xF6: this character becomes the last one talked to and the repeat flag
// is cleared, at once: the map command after it sees both.
namespace {
std::vector<std::pair<uint8_t, uint8_t>> g_seenAtHook;
uint32_t g_seenScript = 0;
void HookSeesTalker(uint8_t* ram, CpuState&) {
    g_seenAtHook.push_back({Ram_Read8(ram, LAST_TALKER), Ram_Read8(ram, g_seenScript + TALK_REPEAT)});
}
}  // namespace

TEST_F(TalkTest, RememberMakesTheLastTalkerAndClearsTheRepeatAtOnce) {
    Core_MapFunction(TALK_HOOK, HookSeesTalker);
    g_seenAtHook.clear();
    g_seenScript = script;
    Body({0xFE, 0xF4, 1, 0xF6, 0xF4, 2, 0xFF});
    // The first talk: the map command before 0xF6 sees the state as it was.
    W8(script + TALK_POSITION, 1);
    W8(script + TALK_REPEAT, 1);
    W8(LAST_TALKER, MODEL);
    Talk();
    // From 0xF6 on, after another character was talked to: this one is the
    // last one at the command after it.
    W8(LAST_TALKER, OTHER_MODEL);
    W8(script + TALK_REPEAT, 0);
    Talk();
    // From 0xF6 again with the repeat flag set: cleared at the command after it.
    W8(script + TALK_POSITION, 3);
    W8(script + TALK_REPEAT, 1);
    W8(LAST_TALKER, MODEL);
    Talk();
    ASSERT_EQ(g_seenAtHook.size(), 3u);
    EXPECT_EQ(g_seenAtHook[0], std::make_pair(uint8_t(MODEL), uint8_t(1)));
    EXPECT_EQ(g_seenAtHook[1].first, MODEL) << "after 0xF6";
    EXPECT_EQ(g_seenAtHook[2], std::make_pair(uint8_t(MODEL), uint8_t(0))) << "after 0xF6";
}

// The end of every talk halts the player: the walking and turning
// velocities 0, the held word kept only on the action, attack, magic and
// quick masks.
TEST_F(TalkTest, TheTalkHaltsThePlayer) {
    W32(BUTTON_ACTION, 0x0020);
    W32(BUTTON_ATTACK, 0x0040);
    W32(BUTTON_FORWARD, 0x1000);
    W16(PLAYER_RECORD + PLAYER_STRAFE_VELOCITY, 77);
    for (uint32_t k = 0; k < 8; ++k) W8(PLAYER_RECORD + PLAYER_FORWARD_VELOCITY + k, 0x11);
    W16(PLAYER_RECORD + PLAYER_HELD, 0x1060);
    Body({0xFE, 5, 0xFF});
    EXPECT_EQ(Talk(), Pages({5}));
    EXPECT_EQ(R16(PLAYER_RECORD + PLAYER_STRAFE_VELOCITY), 0);
    for (uint32_t k = 0; k < 8; ++k) EXPECT_EQ(R8(PLAYER_RECORD + PLAYER_FORWARD_VELOCITY + k), 0) << k;
    EXPECT_EQ(R16(PLAYER_RECORD + PLAYER_HELD), 0x0060);
}

// PlayNpcAnimation, the routine: its fifth argument the step; the talker's
// animation and its frame half a step short of the end.
TEST_F(TalkTest, PlayNpcAnimationTakesItsStepFromTheStack) {
    W8(slot + ENEMY_ANIMATION, 99);
    W16(slot + ENEMY_FRAME, 1234);
    Core_Call(ram, cpu, PlayNpcAnimation, {slot, 5, 0, 4095, 2048});
    EXPECT_EQ(R8(slot + ENEMY_ANIMATION), 5);
    EXPECT_EQ(R16(slot + ENEMY_FRAME), 4095 - 1024);
}
