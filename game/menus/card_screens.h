// The memory-card screens: the load screens of the title menu and of the
// system page and the save screen of the save points. Each lists the card's
// saves (its EXP and level read from the file's title), asks yes or no over
// the list, then loads or saves through the card routines, telling the
// player in a message window what happens and what went wrong.
#pragma once
#include <cstdint>
#include <string>

#include "core/cpu_state.h"

// SaveList: four parallel arrays on the calling screen's console stack,
// with room for this many entries. Saves take two of the card's blocks and
// the card is full beyond 0x1A000 bytes, so seven saves fit, which with the
// save screen's new-file entry fill the eight; the card's folder on the host
// may name more files than that.
constexpr uint32_t SAVE_LIST_CAPACITY = 8;
constexpr uint32_t SAVE_LIST_NAME_CODES = 20;
constexpr uint32_t SAVE_LIST_NAMES_SIZE = SAVE_LIST_CAPACITY * SAVE_LIST_NAME_CODES;
constexpr int32_t SAVE_LIST_NO_EXP = -1;
constexpr uint8_t SAVE_LIST_NO_LEVEL = 255;
constexpr int32_t SAVE_LIST_NEW_FILE = 255;  // the slot of the new-file entry

// The list record's changes after BuildTextLabel.
constexpr uint8_t SAVE_LIST_Y = 131, SAVE_LIST_ROWS = 6;
// Title entries (group 1) of the list heads, and the list modes.
constexpr uint32_t LOAD_LIST_TITLE = 0, SAVE_LIST_TITLE = 3;
constexpr uint32_t LOAD_LIST_MODE = 8, SAVE_LIST_MODE = 9;
// The message windows' titles: the load screen's (record 5 of group 1), and
// none on the title menu.
constexpr uint32_t LOAD_MESSAGE_TITLE = 4, NO_MESSAGE_TITLE = 9;
// The new-file entry's name: the first 18 codes of this screen text.
constexpr uint32_t TEXT_NEW_FILE = 55;
constexpr uint32_t NEW_FILE_NAME_CODES = 18;
// The yes/no question over an existing file.
constexpr uint32_t TEXT_OVERWRITE1 = 28, TEXT_OVERWRITE2 = 29;

// The load screen of the system page lists the card up to this often while
// it shows no file.
constexpr int CARD_LISTINGS = 10;
// The map change it lets finish first is given up after this many loading
// steps (a map load takes a few thousand at most).
constexpr uint32_t LOAD_SCREEN_MAP_STEP_LIMIT = 1u << 16;

// The name of a save entry in the text font's glyph codes (A = 0, digit d
// = 32 + d) for the language index: "DATA", "DONNEES" or "DATEN", then the
// slot digit and the end code. Writes at most 9 codes.
uint32_t WriteSaveEntryName(uint8_t* ram, uint32_t name, int32_t language, int32_t slot);
// The name of the entry of a card file that holds no whole save, or of a
// save a process left unfinished: "DAMAGED", "ABIME", "DEFEKT" or
// "UNFINISHED", "INACHEVE", "UNFERTIG" by the language index, then what
// tells the file apart: the characters of its name after the game code
// (after the unfinished mark) that the text font has, letters as capitals
// and digits. At most 19 codes and the end code.
uint32_t WriteNoSaveEntryName(uint8_t* ram, uint32_t name, int32_t language, bool unfinished,
                              const std::string& fileName);

// a0 15 directory entries, a1 names, a2 EXP, a3 levels, sp+16 slots; v0
// the number of entries appended (at most SAVE_LIST_CAPACITY).
void BuildSaveFileList(uint8_t* ram, CpuState& cpu);
void LoadGameFromMenu(uint8_t* ram, CpuState& cpu);   // v0 0 loaded, -1 nothing loaded
void TitleLoadScreen(uint8_t* ram, CpuState& cpu);    // v0 the loaded slot, or -1
void SaveGameScreen(uint8_t* ram, CpuState& cpu);
void WriteSaveSequence(uint8_t* ram, CpuState& cpu);  // a0 slot (255 a new file); v0 1 saved, 0 not
void SaveYesNoScreen(uint8_t* ram, CpuState& cpu);    // a0 1 shows the two-line message; v0 0 yes, -1 no
