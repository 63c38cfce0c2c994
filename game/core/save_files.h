// Saved games on the memory card: one 16384-byte file per slot in the
// console's two-block card file format (a header the card manager shows,
// with title and icons, a checksum, and the save data image from byte
// 1024), written, verified, read, listed and read back for the load
// screens. The card is the host folder "memcard/".
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

// SaveFile layout.
constexpr uint32_t SAVE_FILE_SIZE = 16384;
constexpr uint32_t SF_MAGIC = 0;           // "SC"
constexpr uint32_t SF_ICON_FLAG = 2;       // 0x12
constexpr uint32_t SF_BLOCKS = 3;          // 2
constexpr uint32_t SF_TITLE = 4;           // 64 bytes of Shift-JIS, character k at 4 + 2k
constexpr uint32_t SF_TITLE_SIZE = 64;
constexpr uint32_t SF_PALETTE = 96;        // 16 colours of 16 bits
constexpr uint32_t SF_PALETTE_SIZE = 32;
constexpr uint32_t SF_ICONS = 128;         // three 16 x 16 frames, 4 bits per pixel
constexpr uint32_t SF_ICON_FRAME_SIZE = 128;
constexpr uint32_t SF_ICON_FRAMES = 3;
constexpr uint32_t SF_CHECKSUM = 512;      // u32 byte sum of bytes 1024-16383
constexpr uint32_t SF_HEADER_SIZE = 640;   // what the header work area supplies
constexpr uint32_t SF_SAVE_DATA = 1024;
constexpr uint32_t SF_CHECKSUM_BYTES = SAVE_FILE_SIZE - SF_SAVE_DATA;
constexpr uint8_t SF_ICON_FLAG_VALUE = 0x12;
constexpr uint8_t SF_BLOCKS_VALUE = 2;

// Title characters the save writes: the slot, six EXP digits (units at 25)
// and two level digits (units at 30). A full-width digit d is 0x82, 0x4F + d;
// a full-width blank is 0x81, 0x40.
constexpr uint32_t TITLE_CHAR_SLOT = 15;
constexpr uint32_t TITLE_CHAR_EXP_FIRST = 20;
constexpr uint32_t TITLE_CHAR_EXP_UNITS = 25;
constexpr uint32_t TITLE_CHAR_LEVEL_TENS = 29;
constexpr uint32_t TITLE_CHAR_LEVEL_UNITS = 30;

// The executable's data the save code reads.
constexpr uint32_t SAVE_GAME_CODE = 0x8006E0A8;       // "BEDUSK-04417", 12 characters
constexpr uint32_t SAVE_GAME_CODE_LENGTH = 12;
constexpr uint32_t SAVE_TITLE_TEMPLATE = 0x8006E0B8;  // 64 bytes with the terminating zero
constexpr uint32_t SAVE_ICON_PALETTES = 0x8006E0D8;   // 32 bytes per slot, from slot 1 at +32
constexpr uint32_t SAVE_SLOT_NAME_TAIL = 0x80076341;  // the byte read after the slot digit (0)

// The save code's RAM words.
constexpr uint32_t SAVE_BUFFER = 0x800763F8;      // u32 console address of the 16384-byte buffer
constexpr uint32_t LAST_SAVE_SLOT = 0x8007633C;   // u8
constexpr uint32_t CARD_EVENT_WORDS = 0x800763D8; // four s32
constexpr uint32_t CARD_EVENT_WORD_COUNT = 4;

// CardDirEntry (as the BIOS listing writes it): name of up to 20 characters
// at +0, u32 size at +24, 40 bytes.
constexpr uint32_t CARD_DIR_ENTRY_SIZE = 40;
constexpr uint32_t CARD_DIR_ENTRY_NAME_MAX = 20;
constexpr uint32_t CARD_DIR_ENTRY_FILE_SIZE = 24;
constexpr uint32_t CARD_DIR_ENTRIES = 15;
// The card's 15 blocks of 8192 bytes less two: more than this in save files
// leaves no room for another.
constexpr uint32_t CARD_ROOM = 0x1A000;

// Slots 1-9: a slot is one name character ('0' + slot), which the listing
// reads back as a digit. 255 asks for the lowest free slot.
constexpr uint32_t SAVE_SLOT_FIRST = 1;
constexpr uint32_t SAVE_SLOT_LAST = 9;
constexpr uint32_t SAVE_SLOT_LOWEST_FREE = 255;

// Icon frames in video memory: 4 x 16 units at x 800, 804, 808, y 240 + 16 x slot.
constexpr int16_t SAVE_ICON_VRAM_X = 800;
constexpr int16_t SAVE_ICON_VRAM_Y = 240;

void Card_InitEvents(uint8_t* ram, CpuState& cpu);
void Card_Start(uint8_t* ram, CpuState& cpu);
void Card_Stop(uint8_t* ram, CpuState& cpu);
void Card_CreateFolder(uint8_t* ram, CpuState& cpu);
// a0 = 15 CardDirEntry records, a1 = s32 count; v0 = 1 when the card is full.
void ListSaveFiles(uint8_t* ram, CpuState& cpu);
// a0 = file name without the device, a1/a2/a3 = s32 EXP, level, slot; v0 =
// what the file is, for its row in the lists: a save whose title gave EXP
// and level; no file of this game (nothing written); a file of this game
// that holds no whole save (its header cannot be read whole or is no card
// file's, or the file is shorter than a save); a save a process left
// unfinished (its name holds MC_UNFINISHED_MARK). For the last two the EXP
// is -1 and the level 255, which the lists do not draw, and the slot is
// read from the name as for a save.
constexpr uint32_t SAVE_HEADER_READ = 0, SAVE_HEADER_NONE = 1, SAVE_HEADER_DAMAGED = 2, SAVE_HEADER_UNFINISHED = 3;
constexpr int32_t SAVE_HEADER_NO_EXP = -1;
constexpr uint32_t SAVE_HEADER_NO_LEVEL = 255;
void ReadSaveHeader(uint8_t* ram, CpuState& cpu);
void FormatCard(uint8_t* ram, CpuState& cpu);
// a0 = slot; v0 = 0, 1 not opened or the card could not read it, 2 damaged
// (shorter than a save, a wrong sum, not a save of this game) or a slot
// outside 1-9.
void LoadGame(uint8_t* ram, CpuState& cpu);
// a0 = slot (255 the lowest free); v0 = 0, 1 failure, 2 no room.
void SaveGame(uint8_t* ram, CpuState& cpu);
// a0 = the 128-byte header, a1 = slot.
void WriteSaveTitleDigits(uint8_t* ram, CpuState& cpu);
// a0 = address; v0 = byte sum of the 15360 bytes there.
void SaveChecksum(uint8_t* ram, CpuState& cpu);
void Card_Bypass(uint8_t* ram, CpuState& cpu);
void Card_WaitEvent(uint8_t* ram, CpuState& cpu);
