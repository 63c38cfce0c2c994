// Menu mode: the halved packet buffers and the saved picture, the drawing
// environments, the music's pause, replay and stop by case; the pad reads,
// the release wait and its repeat; the choice and list inputs with their
// wraps, the quantity's bounds and the item view's controls.
#include "game/menus/menu_mode.h"

#include "console/sound/sequencer.h"
#include "console/sound/voice_manager.h"
#include "console/system/vsync.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/function_map.h"
#include "game/core/sound_system.h"
#include "game/menus/menu_frame.h"
#include "game/player/player_record.h"
#include "game/render/graphics.h"
#include "platform/gpu/vram.h"
#include "platform/render/frame.h"
#include "tests/game/menus/menu_fixture.h"

namespace {

constexpr uint32_t LIST = 0x80141000, ITEMS = 0x80141100;
constexpr uint32_t CHOSEN = 0x80142000, CONFIRMED = 0x80142004, CANCEL = 0x80142008, RESULT = 0x8014200C;
constexpr uint32_t SEQ_PLAYER = 0x80150000;  // the music's sep record in these tests
constexpr int16_t MUSIC_ID = 3;

// A pacing clock that never waits, counting the vertical-blank waits.
uint64_t g_now = 0;
int g_waits = 0;
uint64_t Now() { return g_now += 50000000ull; }
void NoDelay(uint32_t) {}
void CountWait() { ++g_waits; }


struct MenuModeTest : MenuFixture {
    void SetUp() override {
        MenuFixture::SetUp();
        VSync_SetTiming({Now, NoDelay, CountWait});
        g_waits = 0;
    }

    // The music playing: sequence MUSIC_ID with its sep 0 record at
    // SEQ_PLAYER, flags as given.
    void Music(uint32_t flags, uint8_t option = 1) {
        W8(PLAYER_RECORD + PLAYER_OPTION_MUSIC, option);
        W32(MUSIC_PLAYING, 1);
        W16(MUSIC_SEQ, uint16_t(MUSIC_ID));
        W32(SEQ_TABLE_ADDR + 4 * uint32_t(MUSIC_ID), SEQ_PLAYER);
        Ram_Fill(ram, SEQ_PLAYER, 0, SEQ_PLAYER_SIZE);
        W32(SEQ_PLAYER + SP_FLAGS, flags);
    }
    std::string Enter() { return CallCapture(EnterMenuMode); }
    std::string Leave(uint32_t mode) {
        Args(mode);
        return CallCapture(LeaveMenuMode);
    }

    uint32_t Choice(uint32_t choice, uint32_t n, uint32_t mask) {
        SetPad(mask);
        W32(MENU_BUTTON_PRESSED, 0);
        W32(CHOSEN, 0x1234);
        W32(CONFIRMED, 0x1234);
        W32(CANCEL, 7);
        Args(choice, n, CHOSEN, CONFIRMED);
        StackArg(0, CANCEL);
        Call(MenuChoiceInput);
        return Result();
    }

    void List(uint8_t n, uint8_t rows, uint8_t cursor, uint8_t first, uint8_t row) {
        Ram_Fill(ram, LIST, 0, 52);
        W8(LIST + ML_ENTRIES, n);
        W8(LIST + ML_ROWS, rows);
        W8(LIST + ML_CURSOR, cursor);
        W8(LIST + ML_FIRST, first);
        W8(LIST + ML_CURSOR_ROW, row);
    }
    uint32_t ListInput(uint32_t mask, uint32_t items = 0) {
        SetPad(mask);
        W32(MENU_BUTTON_PRESSED, 0);
        W32(CONFIRMED, 0x1234);
        W32(RESULT, 5);
        Args(LIST, items, CONFIRMED, RESULT);
        Call(MenuListInput);
        return Result();
    }
    std::array<int, 3> Cursor() const {
        return {R8(LIST + ML_CURSOR), R8(LIST + ML_FIRST), R8(LIST + ML_CURSOR_ROW)};
    }
};

TEST_F(MenuModeTest, EnteringHalvesThePacketBuffersAndSavesTheLastPictureLeavingPutsThemBack) {
    for (uint8_t index : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(int(index));
        Call(ClearRendererTables);
        W8(FRAME_BUFFER_INDEX, index);
        W32(PACKET_BUFFERS + PB_CURRENT, 0x80101234);
        W32(PACKET_BUFFERS + 12 + PB_CURRENT, 0x80125678);
        const std::vector<uint8_t> records = ReadBytes(PACKET_BUFFERS, 24);
        // The picture last drawn: the area of the buffer index.
        const int top = index ? 240 : 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 320; ++x) VRAM[y * VRAM_WIDTH + x] = uint16_t((x * 7 + y * 13 + (y >= 240) * 5) & 0x7FFF);
        Enter();
        const uint32_t s = 0x800FEA80;
        EXPECT_EQ(R32(PACKET_BUFFERS + PB_START), s);
        EXPECT_EQ(R32(PACKET_BUFFERS + PB_END), s + 25600);
        EXPECT_EQ(R32(PACKET_BUFFERS + 12 + PB_START), s + 25600);
        EXPECT_EQ(R32(PACKET_BUFFERS + 12 + PB_END), s + 51200);
        EXPECT_EQ(R32(MENU_BACKGROUND_PIXELS), s + 51200);
        EXPECT_EQ(ReadBytes(SAVED_PACKET_BUFFERS, 24), records);
        EXPECT_EQ(R16(MENU_BACKGROUND_RECT), 0u);
        EXPECT_EQ(R16(MENU_BACKGROUND_RECT + 2), uint32_t(top));
        EXPECT_EQ(R16(MENU_BACKGROUND_RECT + 4), 320u);
        EXPECT_EQ(R16(MENU_BACKGROUND_RECT + 6), 240u);
        for (auto [x, y] : {std::pair{0, 0}, {319, 0}, {17, 100}, {319, 239}}) {
            EXPECT_EQ(R16(s + 51200 + 2 * uint32_t(y * 320 + x)), VRAM[(top + y) * VRAM_WIDTH + x]) << x << "," << y;
        }
        EXPECT_EQ(s + 51200 + 153600, s + 204800) << "the picture fills the buffers exactly";
        for (uint32_t env : {FRAME_DRAW_ENV, FRAME_DRAW_ENV + 92}) {
            EXPECT_EQ(R8(env + 23), 0u);
            EXPECT_EQ(R8(env + 24), 0u);
        }
        Leave(0);
        EXPECT_EQ(ReadBytes(PACKET_BUFFERS, 24), records);
        for (uint32_t env : {FRAME_DRAW_ENV, FRAME_DRAW_ENV + 92}) {
            EXPECT_EQ(R8(env + 23), 1u);
            EXPECT_EQ(R8(env + 24), 1u);
        }
    }
}

// Entering refreshes the display as the GPU library's RefreshDisplay does,
// once the picture is saved: video memory up, the framebuffer read back,
// then the platform's frame callback, once.
struct PresentSeen {
    int calls = 0;
    bool refreshed = false, pictureSaved = false;
};
PresentSeen g_present;
void RecordPresent() {
    ++g_present.calls;
    g_present.refreshed = !VramDirty && !FramebufferDirty;
    const uint32_t picture = Ram_Read32(ConsoleRAM, MENU_BACKGROUND_PIXELS);
    g_present.pictureSaved = Ram_Read16(ConsoleRAM, picture) == VRAM[0];
}

TEST_F(MenuModeTest, EnteringCallsThePlatformsFrameCallbackOnceAfterTheRefresh) {
    Call(ClearRendererTables);
    W8(FRAME_BUFFER_INDEX, 0);
    VRAM[0] = 0x1234;
    VramDirty = true;
    FramebufferDirty = true;
    g_present = {};
    PresentHook = RecordPresent;
    Enter();
    PresentHook = nullptr;
    EXPECT_EQ(g_present.calls, 1);
    EXPECT_TRUE(g_present.refreshed) << "after the upload and the read-back";
    EXPECT_TRUE(g_present.pictureSaved) << "after the picture is saved";
    Leave(0);
}

// Menu mode writes its own words and nothing next to them: the 24 bytes
// after the two PacketBuffer records (0x80180140, 12 bytes each) and after
// their saved copies (0x80076478), and the bytes after the two DrawEnv
// records at 0x80190160 and 0x801901BC (the DispEnv records), are left as
// they were by entering and by leaving; the background rectangle's x is written 0 whatever it held.
TEST_F(MenuModeTest, EnteringAndLeavingWriteNothingBesideTheirRecords) {
    Call(ClearRendererTables);
    W8(FRAME_BUFFER_INDEX, 0);
    // Each area its own marker, so that a copy from one to the other shows.
    const std::pair<uint32_t, uint8_t> around[] = {{0x80180140 + 24, 0x5A}, {0x80076478 + 24, 0xA5},
                                                   {0x80190160 + 2 * 92, 0x3C}};
    for (auto [a, m] : around) Ram_Fill(ram, a, m, 28);
    W16(0x800763BC, 0x1234);
    Enter();
    EXPECT_EQ(R16(0x800763BC), 0u) << "the rectangle's x";
    for (auto [a, m] : around) EXPECT_EQ(ReadBytes(a, 28), std::vector<uint8_t>(28, m)) << std::hex << a << " entering";
    Leave(0);
    for (auto [a, m] : around) EXPECT_EQ(ReadBytes(a, 28), std::vector<uint8_t>(28, m)) << std::hex << a << " leaving";
}

// WaitNoButton answers the empty mask of its last poll in v0.
TEST_F(MenuModeTest, WaitNoButtonAnswersTheEmptyMask) {
    SetPad(0);
    cpu[V0] = 0x1234;
    Call(WaitNoButton);
    EXPECT_EQ(Result(), 0u);
}

TEST_F(MenuModeTest, TheMusicPausesInTheMenuAndIsReplayedAfter) {
    Music(SEQ_FLAG_PLAYING);
    std::string out = Enter();
    EXPECT_NE(out.find("DM_SsSeqPause\n\n"), std::string::npos) << out;
    EXPECT_EQ(SoundPausedFlag, 1);
    EXPECT_EQ(R8(MENU_MUSIC_OPTION), 1u);
    EXPECT_EQ(R32(SEQ_PLAYER + SP_FLAGS), SEQ_FLAG_PAUSE) << "playing cleared, pause set";
    out = Leave(0);
    EXPECT_NE(out.find("DM_SsSeqReplay\n"), std::string::npos) << out;
    EXPECT_EQ(SoundPausedFlag, 0);
    EXPECT_EQ(R32(SEQ_PLAYER + SP_FLAGS), SEQ_FLAG_PLAYING | SEQ_FLAG_RESUME);
    EXPECT_EQ(R32(MUSIC_PLAYING), 1u);

    // A stopped, finished or refused sequence is not replayed.
    for (uint32_t guard : {SEQ_FLAG_STOP, SEQ_FLAG_COUNT_DONE, SEQ_FLAG_REFUSE}) {
        Music(SEQ_FLAG_PLAYING);
        Enter();
        W32(SEQ_PLAYER + SP_FLAGS, SEQ_FLAG_PAUSE | guard);
        Leave(0);
        EXPECT_EQ(R32(SEQ_PLAYER + SP_FLAGS), SEQ_FLAG_PAUSE | guard) << guard;
        EXPECT_EQ(SoundPausedFlag, 0);
    }
}

TEST_F(MenuModeTest, LeavingStopsTheMusicForAQuitOrAnOptionSwitchedOff) {
    // Mode 1 (quit, a loaded game) stops whatever the option.
    Music(SEQ_FLAG_PLAYING);
    Enter();
    std::string out = Leave(1);
    EXPECT_NE(out.find("Music_Stop\n"), std::string::npos) << out;
    EXPECT_EQ(R32(MUSIC_PLAYING), 0u);
    EXPECT_EQ(R32(SEQ_PLAYER + SP_FLAGS) & SEQ_FLAG_STOP, SEQ_FLAG_STOP);

    // The option switched off in the menu.
    Music(SEQ_FLAG_PLAYING);
    Enter();
    W8(PLAYER_RECORD + PLAYER_OPTION_MUSIC, 0);
    out = Leave(0);
    EXPECT_NE(out.find("Music_Stop\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("DM_SsSeqReplay"), std::string::npos) << out;
    EXPECT_EQ(R32(MUSIC_PLAYING), 0u);

    // Music off on entering: no pause; switched on in the menu: the music
    // is started (here its score is missing: the open fails and the word
    // of the sequence says so).
    Music(SEQ_FLAG_PLAYING, 0);
    W32(MUSIC_PLAYING, 0);
    SoundPausedFlag = 0;  // (a stop leaves it to the next play)
    out = Enter();
    EXPECT_EQ(out.find("DM_SsSeqPause"), std::string::npos) << out;
    EXPECT_EQ(SoundPausedFlag, 0);
    W8(PLAYER_RECORD + PLAYER_OPTION_MUSIC, 1);
    W32(MUSIC_REQUESTED, 1);
    W32(MUSIC_BUFFER_WORD, MUSIC_BUFFER);
    Ram_Fill(ram, MUSIC_BUFFER, 0, 64);
    out = Leave(0);
    EXPECT_EQ(R16(MUSIC_SEQ), 0xFFFFu) << "Music_Play tried to open the score";
    EXPECT_EQ(out.find("Music_Stop"), std::string::npos) << out;
}

TEST_F(MenuModeTest, ThePadReadsPressedButtonsAndARepeatWaitsSixFrames) {
    SetPad(0x1020);
    W32(MENU_BUTTON_PRESSED, 0);
    Call(ReadMenuPad);
    EXPECT_EQ(Result(), 0x1020u);
    EXPECT_EQ(R32(MENU_BUTTON_PRESSED), 1u);
    SetPad(0);
    W32(MENU_BUTTON_PRESSED, 5);
    Call(ReadMenuPad);
    EXPECT_EQ(Result(), 0u);
    EXPECT_EQ(R32(MENU_BUTTON_PRESSED), 5u) << "only a button down sets it";

    // No read before: no wait. A button still down after a read: six
    // frames, then the pulse restarts and the button acts again.
    SetPad(0x0020);
    W32(MENU_BUTTON_PRESSED, 0);
    Call(WaitMenuPadRelease);
    EXPECT_EQ(g_waits, 0);
    W32(MENU_BUTTON_PRESSED, 1);
    W32(MENU_PULSE, 6);
    Call(WaitMenuPadRelease);
    EXPECT_EQ(g_waits, 6);
    EXPECT_EQ(R32(MENU_PULSE), 0u);
    EXPECT_EQ(R32(MENU_BUTTON_PRESSED), 0u);
    // Let go: no wait at all.
    g_waits = 0;
    SetPad(0);
    W32(MENU_BUTTON_PRESSED, 1);
    W32(MENU_PULSE, 6);
    Call(WaitMenuPadRelease);
    EXPECT_EQ(g_waits, 0);
    EXPECT_EQ(R32(MENU_PULSE), 6u);

    W32(MENU_BUTTON_PRESSED, 1);
    Call(WaitNoButton);
    EXPECT_EQ(Result(), 0u);
    EXPECT_EQ(R32(MENU_BUTTON_PRESSED), 0u);

    // The two-step sound waits two frames between its halves; an unknown
    // id plays nothing and waits for nothing.
    g_waits = 0;
    Args(MENU_SOUND_TWO_STEP);
    Call(PlayMenuSound);
    EXPECT_EQ(g_waits, 2);
    g_waits = 0;
    for (uint32_t id : {0u, 14u, 99u}) {
        Args(id);
        Call(PlayMenuSound);
    }
    EXPECT_EQ(g_waits, 0);
}

TEST_F(MenuModeTest, ChoicesWrapAndTheLastOneIsTheWayOut) {
    const uint32_t up = Button(MENU_BUTTON_UP), down = Button(MENU_BUTTON_DOWN), confirm = Button(MENU_BUTTON_CONFIRM),
                   cancel = Button(MENU_BUTTON_CANCEL), cancel2 = Button(MENU_BUTTON_CANCEL2);
    W32(MENU_PULSE_DIRECTION, U32(-1));
    EXPECT_EQ(Choice(0, 3, up), 3u);
    EXPECT_EQ(R32(MENU_PULSE_DIRECTION), 0u) << "a move restarts the pulse";
    EXPECT_EQ(Choice(2, 3, up), 1u);
    W32(MENU_PULSE_DIRECTION, U32(-1));
    EXPECT_EQ(Choice(3, 3, down), 0u);
    EXPECT_EQ(R32(MENU_PULSE_DIRECTION), 0u) << "so does a move down";
    EXPECT_EQ(Choice(1, 3, down), 2u);
    EXPECT_EQ(S32(R32(CHOSEN)), -1);
    EXPECT_EQ(R32(CONFIRMED), 0u);
    EXPECT_EQ(R32(CANCEL), 7u) << "untouched unless cancelled";

    EXPECT_EQ(Choice(1, 3, confirm), 1u);
    EXPECT_EQ(R32(CHOSEN), 1u);
    EXPECT_EQ(R32(CONFIRMED), 1u);
    EXPECT_EQ(R32(CANCEL), 7u);
    EXPECT_EQ(Choice(3, 3, confirm), 3u);
    EXPECT_EQ(S32(R32(CHOSEN)), -1);
    EXPECT_EQ(R32(CONFIRMED), 1u);
    EXPECT_EQ(S32(R32(CANCEL)), -1);
    for (uint32_t c : {cancel, cancel2}) {
        EXPECT_EQ(Choice(2, 3, c), 2u);
        EXPECT_EQ(S32(R32(CANCEL)), -1);
        EXPECT_EQ(R32(CONFIRMED), 0u);
    }
    // Up wins over confirm pressed with it; nothing pressed changes nothing.
    EXPECT_EQ(Choice(2, 3, up | confirm), 1u);
    EXPECT_EQ(R32(CONFIRMED), 0u);
    EXPECT_EQ(Choice(2, 3, 0), 2u);
    EXPECT_EQ(R32(CANCEL), 7u);
}

TEST_F(MenuModeTest, ListInputMovesTheCursorPageAndWrapsAtBothEnds) {
    const uint32_t up = Button(MENU_BUTTON_UP), down = Button(MENU_BUTTON_DOWN);
    struct Case {
        uint8_t n, rows, cursor, first, row;
        bool down;
        std::array<int, 3> after;
    };
    const Case cases[] = {
        {10, 4, 9, 6, 3, true, {0, 0, 0}},   // wrap to the first
        {10, 4, 0, 0, 0, false, {9, 6, 3}},  // wrap to the last page
        {3, 4, 0, 0, 0, false, {2, 0, 2}},   // fewer entries than rows
        {10, 4, 2, 0, 2, true, {3, 0, 3}},
        {10, 4, 3, 0, 3, true, {4, 1, 3}},   // the page scrolls
        {10, 4, 4, 1, 3, false, {3, 1, 2}},
        {10, 4, 1, 1, 0, false, {0, 0, 0}},  // the page scrolls back
    };
    // A move loads the new entry's model: LoadMenuItemModel sets the
    // quantity to 1 whatever the view option.
    for (uint32_t k = 0; k < 10; ++k) W8(ITEMS + k, uint8_t(100 + k));
    for (const Case& c : cases) {
        List(c.n, c.rows, c.cursor, c.first, c.row);
        W32(MENU_QUANTITY, 7);
        ListInput(c.down ? down : up, ITEMS);
        EXPECT_EQ(Cursor(), c.after) << int(c.cursor) << (c.down ? " down" : " up");
        EXPECT_EQ(R32(MENU_QUANTITY), 1u) << "the new entry's model";
        EXPECT_EQ(R32(RESULT), 5u);
    }
    // Without item ids no model is loaded.
    List(10, 4, 0, 0, 0);
    W32(MENU_QUANTITY, 7);
    ListInput(down, 0);
    EXPECT_EQ(R32(MENU_QUANTITY), 7u);
}

TEST_F(MenuModeTest, ListInputConfirmsCancelsAndKeepsTheQuantityWithinOneToNinetyNine) {
    const uint32_t more = Button(MENU_BUTTON_MORE), less = Button(MENU_BUTTON_LESS),
                   confirm = Button(MENU_BUTTON_CONFIRM), cancel = Button(MENU_BUTTON_CANCEL);
    List(5, 4, 0, 0, 0);
    struct Case {
        int32_t before;
        uint32_t button;
        int32_t after;
    };
    for (Case c : {Case{5, more, 6}, Case{99, more, 99}, Case{5, less, 4}, Case{1, less, 1}, Case{2, less, 1}}) {
        W32(MENU_QUANTITY, U32(c.before));
        ListInput(c.button);
        EXPECT_EQ(S32(R32(MENU_QUANTITY)), c.after) << c.before;
        EXPECT_EQ(Cursor(), (std::array<int, 3>{0, 0, 0}));
    }
    EXPECT_EQ(ListInput(confirm), confirm) << "the mask comes back";
    EXPECT_EQ(R32(CONFIRMED), 1u);
    EXPECT_EQ(R32(RESULT), 5u);
    ListInput(cancel);
    EXPECT_EQ(S32(R32(RESULT)), -1);
    EXPECT_EQ(R32(CONFIRMED), 0u);

    // A list without entries takes any button as a cancel.
    List(0, 4, 0, 0, 0);
    ListInput(Button(MENU_BUTTON_DOWN));
    EXPECT_EQ(S32(R32(RESULT)), -1);
    ListInput(0);
    EXPECT_EQ(R32(RESULT), 5u);
}

TEST_F(MenuModeTest, HeldModifiersTurnAndMoveTheItemViewOnEveryPass) {
    const uint32_t first = Button(MENU_BUTTON_CANCEL2), second = Button(MENU_BUTTON_MODIFIER2);
    const uint32_t a = Button(MENU_BUTTON_VIEW_A), b = Button(MENU_BUTTON_VIEW_B), c = Button(MENU_BUTTON_VIEW_C),
                   d = Button(MENU_BUTTON_VIEW_D), e = Button(MENU_BUTTON_VIEW_E), f = Button(MENU_BUTTON_VIEW_F);
    List(5, 4, 0, 0, 0);
    auto reset = [&] {
        for (uint32_t w : {ITEM_VIEW_X, ITEM_VIEW_Y, ITEM_VIEW_DISTANCE, ITEM_VIEW_ANGLE_X, ITEM_VIEW_ANGLE_Z})
            W16(w, 1000);
        W32(ITEM_VIEW_SPIN, 10);
    };
    reset();
    ListInput(first | a | c | e);
    EXPECT_EQ(R16(ITEM_VIEW_ANGLE_X), 1016u);
    EXPECT_EQ(R16(ITEM_VIEW_ANGLE_Z), 1016u);
    EXPECT_EQ(R32(ITEM_VIEW_SPIN), 11u);
    EXPECT_EQ(R32(MENU_BUTTON_PRESSED), 0u) << "no release wait for a held control";
    EXPECT_EQ(R16(ITEM_VIEW_X), 1000u);
    reset();
    ListInput(first | b | d | f);
    EXPECT_EQ(R16(ITEM_VIEW_ANGLE_X), 984u);
    EXPECT_EQ(R16(ITEM_VIEW_ANGLE_Z), 984u);
    EXPECT_EQ(R32(ITEM_VIEW_SPIN), 9u);
    reset();
    ListInput(second | a | d | e);
    EXPECT_EQ(R16(ITEM_VIEW_X), 1016u);
    EXPECT_EQ(R16(ITEM_VIEW_Y), 984u);
    EXPECT_EQ(R16(ITEM_VIEW_DISTANCE), 1016u);
    EXPECT_EQ(R16(ITEM_VIEW_ANGLE_X), 1000u);
    // The distance comes no nearer than 500; the press still counts.
    W16(ITEM_VIEW_DISTANCE, 516);
    ListInput(second | f);
    EXPECT_EQ(R16(ITEM_VIEW_DISTANCE), 500u);
    ListInput(second | f);
    EXPECT_EQ(R16(ITEM_VIEW_DISTANCE), 500u);
    EXPECT_EQ(R32(MENU_BUTTON_PRESSED), 0u);
    // A control without its modifier does nothing to the view.
    reset();
    ListInput(a);
    EXPECT_EQ(R16(ITEM_VIEW_ANGLE_X), 1000u);
    EXPECT_EQ(R16(ITEM_VIEW_X), 1000u);
    EXPECT_EQ(R32(MENU_BUTTON_PRESSED), 1u);
}

}  // namespace
