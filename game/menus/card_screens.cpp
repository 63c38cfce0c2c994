/*
 * Runs the memory card screens: list the card's files, let the player confirm one, then load or
 * save with message windows around the work. Each load or save screen reserves a ScreenArea on the
 * console stack and passes its parts on by console address. BuildSaveFileList turns the directory
 * listing into rows, BuildListHead points the list record at them, and RunList loops until an
 * entry is confirmed or the list is cancelled. The load screens then go through LoadWithMessages,
 * the save screen through WriteSaveSequence. SaveYesNoScreen is a separate prompt with its own
 * stack frame and loop.
 */
#include "game/menus/card_screens.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/memcard.h"
#include "core/routine_list.h"
#include "game/core/archive.h"
#include "game/core/disc_queue.h"
#include "game/core/game_globals.h"
#include "game/core/map_load.h"
#include "game/core/save_files.h"
#include "game/menus/menu_frame.h"
#include "game/menus/menu_mode.h"
#include "game/menus/menu_window.h"
#include "game/menus/screen_text.h"
#include "game/player/player_record.h"

namespace {

// The result words hold this until a screen is decided. It shares those words with NONE, slots and
// entry numbers, so a slot of -99 would keep RunList going and a slot of -1 would read as a
// cancel.
constexpr int32_t STILL_RUNNING = -99;
constexpr int32_t NONE = -1;

// The message windows: one or two lines, and three.
constexpr uint32_t SHORT_WINDOW[6] = {56, 87, 206, 66, 2, 0};
constexpr uint32_t LONG_WINDOW[6] = {56, 80, 206, 80, 2, 0};
constexpr uint32_t MESSAGE_LABELS = 3;

// What a screen keeps on the console stack: the card's directory listing,
// the SaveList arrays, the list record, the message labels and the two
// state words.
struct ScreenArea {
    uint32_t entries, count, names, exp, levels, slots, list, labels, chosen, result;
    // Must cover everything the constructor lays out. The term 4 + 1 + 4 is one row's exp word,
    // level byte and slot word, so 8 rows take 72 bytes; the last 8 bytes are chosen and result.
    static constexpr uint32_t SIZE = CARD_DIR_ENTRIES * CARD_DIR_ENTRY_SIZE + 4 + SAVE_LIST_NAMES_SIZE +
                                     SAVE_LIST_CAPACITY * (4 + 1 + 4) + MENU_LIST_SIZE +
                                     MESSAGE_LABELS * GLYPH_TEXT_SIZE + 8;
    // Hands out addresses only and writes nothing, so each screen has to set count, chosen and
    // result before reading them.
    explicit ScreenArea(uint32_t base) {
        entries = base;
        count = entries + CARD_DIR_ENTRIES * CARD_DIR_ENTRY_SIZE;
        names = count + 4;
        exp = names + SAVE_LIST_NAMES_SIZE;
        slots = exp + 4 * SAVE_LIST_CAPACITY;
        list = slots + 4 * SAVE_LIST_CAPACITY;
        labels = list + MENU_LIST_SIZE;
        chosen = labels + MESSAGE_LABELS * GLYPH_TEXT_SIZE;
        result = chosen + 4;
        // The levels are single bytes and come last, behind the words, although the member list
        // names them before slots. Anything added after them would start at levels +
        // SAVE_LIST_CAPACITY.
        levels = result + 4;
    }
};

// Signed access to the state words, so that -1 and -99 compare as such after their trip through
// unsigned console memory.
int32_t Read(const uint8_t* ram, uint32_t word) { return S32(Ram_Read32(ram, word)); }
void Write(uint8_t* ram, uint32_t word, int32_t v) { Ram_Write32(ram, word, U32(v)); }

// The window parameter is a reference to exactly six values, so an array of any other length does
// not compile.
void ShowMessage(uint8_t* ram, CpuState& cpu, uint32_t title, uint32_t labels, uint32_t n, const uint32_t (&w)[6]) {
    Core_Call(ram, cpu, ShowMessageWindow, {title, labels, n, w[0], w[1], w[2], w[3], w[4], w[5]});
}
void ShowSaveMessage(uint8_t* ram, CpuState& cpu, uint32_t labels, uint32_t n, const uint32_t (&w)[6]) {
    Core_Call(ram, cpu, ShowSaveMessageWindow, {labels, n, w[0], w[1], w[2], w[3], w[4], w[5]});
}

uint32_t BuildList(uint8_t* ram, CpuState& cpu, const ScreenArea& s) {
    return Core_Call(ram, cpu, BuildSaveFileList, {s.entries, s.names, s.exp, s.levels, s.slots});
}

// The list record: the title of group 1's entry, then the list's place,
// size and columns.
void BuildListHead(uint8_t* ram, CpuState& cpu, const ScreenArea& s, uint32_t title, uint32_t entries) {
    // The title label is built at the start of the list record itself, and the list's own fields
    // are filled in after it.
    Core_Call(ram, cpu, BuildTextLabel, {s.list, MENU_GROUP_SYSTEM, title});
    Ram_Write8(ram, s.list + ML_LIST_Y, SAVE_LIST_Y);
    Ram_Write8(ram, s.list + ML_ENTRIES, uint8_t(entries));
    Ram_Write8(ram, s.list + ML_ROWS, SAVE_LIST_ROWS);
    // The record takes the addresses of the arrays, not their contents. The ScreenArea must
    // therefore stay on the stack as long as the list is drawn. The levels go into the column
    // named counts, the exp into the one named values.
    Ram_Write32(ram, s.list + MLS_NAMES, s.names);
    Ram_Write32(ram, s.list + MLS_COUNTS, s.levels);
    Ram_Write32(ram, s.list + MLS_VALUES, s.exp);
}

// The list loop of every card screen: the list and its input until an entry
// is confirmed in the yes/no prompt over it (the result: its slot, or for
// the save screen the entry itself) or the list is cancelled (-1).
int32_t RunList(uint8_t* ram, CpuState& cpu, const ScreenArea& s, uint32_t mode, bool resultIsEntry) {
    Write(ram, s.chosen, 0);
    Write(ram, s.result, STILL_RUNNING);
    for (;;) {
        // A confirm or cancel from the previous pass is let go first, so that the same press is
        // not taken again by the prompt or by whatever follows the list.
        if (Read(ram, s.chosen) != 0 || Read(ram, s.result) != STILL_RUNNING) WaitMenuButtonsUp(ram);
        if (Read(ram, s.chosen) == 1) {
            // Only answer 0 settles the result. After any other answer it stays STILL_RUNNING and
            // the pass goes on to the list input.
            const int32_t answer =
                S32(Core_Call(ram, cpu, MenuListScreenFrame, {s.list, resultIsEntry ? 7u : 6u, mode, 255}));
            if (answer == 0) {
                const uint32_t entry = Ram_Read8(ram, s.list + ML_CURSOR);
                // With the cursor on row 2, the save screen gets 2 and the load screens get the
                // word at slots + 8. Rows are not slot numbers, because BuildSaveFileList leaves
                // out files it does not list.
                Write(ram, s.result, resultIsEntry ? int32_t(entry) : Read(ram, s.slots + 4 * entry));
            }
        }
        if (Read(ram, s.result) != STILL_RUNNING) return Read(ram, s.result);
        // Input reports through the two words whose addresses it gets. They are looked at in the
        // next pass, so the list is drawn for two more frames before a prompt opens or the loop
        // returns.
        Core_Call(ram, cpu, MenuListInput, {s.list, 0, s.chosen, s.result});
        if (Read(ram, s.chosen) == 1) Core_Call(ram, cpu, PlayMenuSound, {MENU_SOUND_MOVE});
        for (int f = 0; f < 2; ++f) {
            Core_Call(ram, cpu, BeginMenuFrame);
            Core_Call(ram, cpu, DrawMenuList, {s.list, mode});
            Core_Call(ram, cpu, EndMenuFrame);
        }
    }
}

// Loads a confirmed slot with its messages; true when it was loaded.
bool LoadWithMessages(uint8_t* ram, CpuState& cpu, const ScreenArea& s, uint32_t title, int32_t slot) {
    Core_Call(ram, cpu, InitLoadingLabels, {s.labels});
    ShowMessage(ram, cpu, title, s.labels, 1, SHORT_WINDOW);
    // LoadGame gives 0 for success; any other value is passed on to choose the failure text.
    const uint32_t e = Core_Call(ram, cpu, LoadGame, {U32(slot)});
    if (e == 0) return true;
    Core_Call(ram, cpu, InitLoadFailedLabels, {s.labels, e});
    ShowMessage(ram, cpu, title, s.labels, 3, LONG_WINDOW);
    // Until a press and its release: the console polled the pad without
    // drawing; here the message's window (its two frames) is drawn again
    // before each further look at the pad.
    AwaitMenuAcknowledge(ram, [&] { ShowMessage(ram, cpu, title, s.labels, 3, LONG_WINDOW); });
    return false;
}

}  // namespace

// Writes the word for the language, one code for the slot and the end mark, and returns the number
// of codes written. With language 0 that is 4 + 2 = 6; with language 1, the longest, 7 + 2 = 9,
// which a row of the name array must hold. Languages other than 0 and 1 take the third word.
uint32_t WriteSaveEntryName(uint8_t* ram, uint32_t name, int32_t language, int32_t slot) {
    static constexpr uint8_t DATA[] = {3, 0, 19, 0};
    static constexpr uint8_t DONNEES[] = {3, 14, 13, 13, 4, 4, 18};
    static constexpr uint8_t DATEN[] = {3, 0, 19, 4, 13};
    const uint8_t* word = language == 0 ? DATA : language == 1 ? DONNEES : DATEN;
    const uint32_t length = language == 0 ? sizeof DATA : language == 1 ? sizeof DONNEES : sizeof DATEN;
    for (uint32_t i = 0; i < length; ++i) Ram_Write8(ram, name + i, word[i]);
    // Digits start at code 32, so slot 3 becomes 35. There is room for one digit only: a slot
    // above 9 would run past the digit codes.
    Ram_Write8(ram, name + length, uint8_t(slot + 32));
    Ram_Write8(ram, name + length + 1, GLYPH_END);
    return length + 2;
}

// Builds the row text as a status word followed by what remains of the file name after the game
// code and, for an unfinished file, its mark. The return value counts the end mark too.
uint32_t WriteNoSaveEntryName(uint8_t* ram, uint32_t name, int32_t language, bool unfinished,
                              const std::string& fileName) {
    static const char* const DAMAGED[] = {"DAMAGED", "ABIME", "DEFEKT"};
    static const char* const UNFINISHED[] = {"UNFINISHED", "INACHEVE", "UNFERTIG"};
    const int32_t l = language == 0 || language == 1 ? language : 2;
    std::string text = (unfinished ? UNFINISHED : DAMAGED)[l];
    const size_t mark = unfinished ? std::strlen(MC_UNFINISHED_MARK) : 0;
    // For a name shorter than the prefix this stops at its end, so nothing is appended and the
    // status word stands alone.
    const size_t from = std::min(fileName.size(), MC_GAME_CODE_LENGTH + mark);
    for (size_t i = from; i < fileName.size(); ++i) {
        const char c = fileName[i];
        // Only letters and digits are kept, since the conversion below has codes for nothing else.
        // Lower case is raised and other characters are dropped.
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) text += c;
        else if (c >= 'a' && c <= 'z') text += char(c - 'a' + 'A');
    }
    // One code of the row is kept back for the end mark; a longer text is cut so that it cannot
    // run into the next row.
    const uint32_t length = uint32_t(std::min<size_t>(text.size(), SAVE_LIST_NAME_CODES - 1));
    for (uint32_t i = 0; i < length; ++i) {
        const char c = text[i];
        // In ASCII the digits come before 'A', so one comparison separates the two kinds: 'C'
        // becomes 2 and '7' becomes 39.
        Ram_Write8(ram, name + i, uint8_t(c >= 'A' ? c - 'A' : 32 + (c - '0')));
    }
    Ram_Write8(ram, name + length, GLYPH_END);
    return length + 1;
}

// Takes the listing and the names, exp and levels arrays in a0-a3 and the slots array as the first
// stack argument; v0 is the number of rows filled.
void BuildSaveFileList(uint8_t* ram, CpuState& cpu) {
    const uint32_t entries = cpu[A0], names = cpu[A1], exp = cpu[A2], levels = cpu[A3];
    const uint32_t slots = Core_StackArg(ram, cpu, 0);
    Core_StackFrame frame(cpu, 12);
    const uint32_t outExp = frame.Base(), outLevel = outExp + 4, outSlot = outExp + 8;
    const int32_t language = S16(Ram_Read16(ram, PLAYER_RECORD + PLAYER_LANGUAGE));
    uint32_t count = 0;
    // The listing names up to 15 files but the arrays hold 8 entries: the
    // console went on writing past them over its own stack.
    for (uint32_t i = 0; i < CARD_DIR_ENTRIES && count < SAVE_LIST_CAPACITY; ++i) {
        const uint32_t entry = entries + CARD_DIR_ENTRY_SIZE * i;
        const uint32_t kind = Core_Call(ram, cpu, ReadSaveHeader, {entry, outExp, outLevel, outSlot});
        // Files of any other kind take no row. Only count moves the output on, so the rows stay
        // dense: if directory entry 0 is skipped, entry 1 fills row 0.
        if (kind != SAVE_HEADER_READ && kind != SAVE_HEADER_DAMAGED && kind != SAVE_HEADER_UNFINISHED) continue;
        const int32_t slot = Read(ram, outSlot);
        const uint32_t name = names + SAVE_LIST_NAME_CODES * count;
        // A file that holds no save says so in its row, with its name.
        if (kind == SAVE_HEADER_READ) WriteSaveEntryName(ram, name, language, slot);
        else
            WriteNoSaveEntryName(ram, name, language, kind == SAVE_HEADER_UNFINISHED,
                                 Ram_ReadString(ram, entry, CARD_DIR_ENTRY_NAME_MAX));
        Ram_Write32(ram, exp + 4 * count, Ram_Read32(ram, outExp));
        // The level comes back as a word but is kept as a byte, so only its low 8 bits reach the
        // list.
        Ram_Write8(ram, levels + count, uint8_t(Ram_Read32(ram, outLevel)));
        Write(ram, slots + 4 * count, slot);
        ++count;
    }
    cpu[V0] = count;
}

// Returns 0 in v0 when a game was loaded and -1 when the list was cancelled or the load failed.
void LoadGameFromMenu(uint8_t* ram, CpuState& cpu) {
    Core_StackFrame frame(cpu, ScreenArea::SIZE);
    const ScreenArea s(frame.Base());
    Core_Call(ram, cpu, InitCardCheckLabels, {s.labels});
    ShowMessage(ram, cpu, LOAD_MESSAGE_TITLE, s.labels, 2, SHORT_WINDOW);

    // A map change under way is finished first: the load replaces the map.
    Core_Call(ram, cpu, CdQueue_WaitIdle);
    for (uint32_t steps = 0; S16(Ram_Read16(ram, MAP_LOAD_BLOCK + MLB_LOADING)) != 0; ++steps) {
        // Without this limit, a map load that never clears its loading flag would hold the screen
        // for ever. Once it is reached, the screen goes on to the card regardless.
        if (steps == LOAD_SCREEN_MAP_STEP_LIMIT) break;
        Core_Call(ram, cpu, PumpIO);
        Core_Call(ram, cpu, Map_Load);
    }

    Core_Call(ram, cpu, Card_Start);
    Write(ram, s.count, 0);
    // The listing is repeated while it reports no files, so an empty card uses up every try and
    // then shows an empty list.
    for (int listing = 0; listing < CARD_LISTINGS; ++listing) {
        Core_Call(ram, cpu, ListSaveFiles, {s.entries, s.count});
        if (Read(ram, s.count) != 0) break;
    }
    const uint32_t n = BuildList(ram, cpu, s);
    BuildListHead(ram, cpu, s, LOAD_LIST_TITLE, n);

    int32_t result = RunList(ram, cpu, s, LOAD_LIST_MODE, false);
    if (result != NONE) result = LoadWithMessages(ram, cpu, s, LOAD_MESSAGE_TITLE, result) ? 0 : NONE;
    Core_Call(ram, cpu, Card_Stop);
    // The loaded game's language brings its own pictures and talks.
    if (result == 0) Core_Call(ram, cpu, LoadLanguageData);
    cpu[V0] = U32(result);
}

// Unlike LoadGameFromMenu, this lists the card once, leaves out Card_Start, Card_Stop and
// LoadLanguageData, and returns the loaded slot itself in v0, or -1.
void TitleLoadScreen(uint8_t* ram, CpuState& cpu) {
    Core_StackFrame frame(cpu, ScreenArea::SIZE);
    const ScreenArea s(frame.Base());
    Write(ram, s.count, 0);
    Core_Call(ram, cpu, ListSaveFiles, {s.entries, s.count});
    const uint32_t n = BuildList(ram, cpu, s);
    BuildListHead(ram, cpu, s, LOAD_LIST_TITLE, n);

    int32_t result = RunList(ram, cpu, s, LOAD_LIST_MODE, false);
    if (result != NONE && !LoadWithMessages(ram, cpu, s, NO_MESSAGE_TITLE, result)) result = NONE;
    cpu[V0] = U32(result);
}

// EnterMenuMode and Card_Start are undone at the end in reverse order. A cancel takes the same way
// out, so an early return added here would have to do both.
void SaveGameScreen(uint8_t* ram, CpuState& cpu) {
    Core_Call(ram, cpu, EnterMenuMode);
    Core_StackFrame frame(cpu, ScreenArea::SIZE);
    const ScreenArea s(frame.Base());
    Core_Call(ram, cpu, InitCardCheckLabels, {s.labels});
    ShowSaveMessage(ram, cpu, s.labels, 2, SHORT_WINDOW);

    Core_Call(ram, cpu, CdQueue_WaitIdle);
    Core_Call(ram, cpu, Card_Start);
    MC_EnsureFolder();
    Write(ram, s.count, 0);
    Core_Call(ram, cpu, ListSaveFiles, {s.entries, s.count});

    // The new-file entry always has its place: with eight saves listed the
    // last one gives way to it.
    uint32_t n = BuildList(ram, cpu, s);
    // Three saves put the new-file entry in row 3 of 4. Eight saves cut n to 7, and row 7 is
    // overwritten, which keeps every array within its 8 rows.
    if (n > SAVE_LIST_CAPACITY - 1) n = SAVE_LIST_CAPACITY - 1;
    const uint32_t name = s.names + SAVE_LIST_NAME_CODES * n, text = ScreenTextAddr(ram, TEXT_NEW_FILE);
    for (uint32_t i = 0; i < NEW_FILE_NAME_CODES; ++i) Ram_Write8(ram, name + i, Ram_Read8(ram, text + i));
    Write(ram, s.exp + 4 * n, SAVE_LIST_NO_EXP);
    Ram_Write8(ram, s.levels + n, SAVE_LIST_NO_LEVEL);
    Write(ram, s.slots + 4 * n, SAVE_LIST_NEW_FILE);
    BuildListHead(ram, cpu, s, SAVE_LIST_TITLE, n + 1);

    Core_Call(ram, cpu, PlayMenuSound, {MENU_SOUND_MOVE});
    WaitMenuButtonsUp(ram);
    const int32_t entry = RunList(ram, cpu, s, SAVE_LIST_MODE, true);
    // The entry is checked before it is used as an index, as -1 would read outside the slots. For
    // the last row the value passed on is SAVE_LIST_NEW_FILE.
    if (entry != NONE) Core_Call(ram, cpu, WriteSaveSequence, {Ram_Read32(ram, s.slots + 4 * U32(entry))});

    Core_Call(ram, cpu, Card_Stop);
    Core_Call(ram, cpu, LeaveMenuMode, {0});
}

// Takes the slot in a0 and returns 1 in v0 once the game is saved, or 0 after the player has
// acknowledged the failure message.
void WriteSaveSequence(uint8_t* ram, CpuState& cpu) {
    const uint32_t slot = cpu[A0];
    Core_StackFrame frame(cpu, MESSAGE_LABELS * GLYPH_TEXT_SIZE);
    const uint32_t labels = frame.Base();
    MC_EnsureFolder();
    Core_Call(ram, cpu, InitSavingLabels, {labels});
    ShowSaveMessage(ram, cpu, labels, 1, SHORT_WINDOW);
    const uint32_t e = Core_Call(ram, cpu, SaveGame, {slot});
    if (e == 0) {
        cpu[V0] = 1;
        return;
    }
    // Error 1 has its own text; every other nonzero code is shown as a full card.
    Core_Call(ram, cpu, e == 1 ? InitSaveFailedLabels : InitCardFullLabels, {labels});
    ShowSaveMessage(ram, cpu, labels, 3, LONG_WINDOW);
    // Until a press and its release, the window drawn on meanwhile.
    AwaitMenuAcknowledge(ram, [&] { ShowSaveMessage(ram, cpu, labels, 3, LONG_WINDOW); });
    cpu[V0] = 0;
}

void SaveYesNoScreen(uint8_t* ram, CpuState& cpu) {
    const bool message = cpu[A0] == 1;
    // Four labels and three state words. Labels c and d are filled only when a0 is 1, and drawn
    // under the same condition.
    Core_StackFrame frame(cpu, 4 * GLYPH_TEXT_SIZE + 12);
    const uint32_t a = frame.Base(), b = a + GLYPH_TEXT_SIZE, c = b + GLYPH_TEXT_SIZE, d = c + GLYPH_TEXT_SIZE;
    const uint32_t chosen = d + GLYPH_TEXT_SIZE, confirmed = chosen + 4, result = confirmed + 4;
    // Reads the x or y of a string record, so the two choices stand where the menu's own records 1
    // and 2 place them.
    auto at = [&](uint32_t record, bool y) {
        const uint32_t r = MenuStringRecord(ram, MENU_GROUP_SYSTEM, record);
        return int32_t(S16(Ram_Read16(ram, r + (y ? GT_Y : GT_X))));
    };
    SetScreenTextLabel(ram, a, at(1, false), at(1, true), TEXT_YES);
    SetScreenTextLabel(ram, b, at(2, false), at(2, true), TEXT_NO);
    if (message) {
        SetScreenTextLabel(ram, c, MESSAGE_LABEL_X, 109, TEXT_OVERWRITE1);
        SetScreenTextLabel(ram, d, MESSAGE_LABEL_X, 124, TEXT_OVERWRITE2);
    }
    Write(ram, chosen, NONE);
    Write(ram, confirmed, 0);
    Write(ram, result, STILL_RUNNING);
    int32_t cursor = 1;  // the second choice first: no overwrite by a stray press
    for (;;) {
        if (Read(ram, chosen) != NONE || Read(ram, result) != STILL_RUNNING) WaitMenuButtonsUp(ram);
        // Only choice 0 is turned into a result here; any other ending has to come from
        // MenuChoiceInput through the result word. As this runs one pass later, the confirmed
        // choice is still drawn for two frames.
        if (Read(ram, chosen) == 0) Write(ram, result, 0);
        if (Read(ram, result) != STILL_RUNNING) break;
        cursor = S32(Core_Call(ram, cpu, MenuChoiceInput, {U32(cursor), 1, chosen, confirmed, result}));
        for (int f = 0; f < 2; ++f) {
            Core_Call(ram, cpu, BeginMenuFrame);
            Core_Call(ram, cpu, DrawTwoChoice, {a, b, U32(cursor), Ram_Read32(ram, confirmed)});
            const uint32_t title = MenuStringRecord(ram, MENU_GROUP_SYSTEM, SAVE_LIST_TITLE + 1);
            Core_Call(ram, cpu, DrawLabelFrame, {MENU_FRAME_ENTRY, title});
            Core_Call(ram, cpu, DrawGlyphString, {MENU_FONT_TEXT, title});
            if (message) {
                Core_Call(ram, cpu, DrawGlyphString, {MENU_FONT_TEXT, c});
                Core_Call(ram, cpu, DrawGlyphString, {MENU_FONT_TEXT, d});
                Core_Call(ram, cpu, DrawMenuWindow, {56, 91, 206, 66, 2, 0});
            }
            Core_Call(ram, cpu, EndMenuFrame);
        }
    }
    cpu[V0] = Ram_Read32(ram, result);
}

// Ties the screens to their console addresses. The two entry-name writers take ordinary C++
// arguments and are called directly, so they have no address here.
DM_ROUTINES(DM_ROUTINE(0x8001C068, LoadGameFromMenu), DM_ROUTINE(0x8001C3A0, BuildSaveFileList),
            DM_ROUTINE(0x8001D214, TitleLoadScreen), DM_ROUTINE(0x8001D770, SaveGameScreen),
            DM_ROUTINE(0x8001DAF0, WriteSaveSequence), DM_ROUTINE(0x8001DCD0, SaveYesNoScreen));
