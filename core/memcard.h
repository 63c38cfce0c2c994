// The console's memory card as host files in the folder "memcard/" under
// the working directory: name mapping, the descriptor table behind the BIOS
// file calls, and the directory listing.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

// Host path of a console card name: a leading "bu00:" or "bu10:" dropped,
// trailing blanks removed, "memcard/" put in front. A name that could reach
// outside the folder ('/', '\\', "..", a NUL inside it, or nothing left), or
// one beginning ".TEMP" (the temporary files of saves), maps to "" and
// cannot be opened.
std::string MC_MapPath(std::string_view name);

// Creates "memcard/" (and missing parents) when it is not there. The first
// call of a run also settles the saves an earlier run left unfinished (see
// MC_SettleUnfinishedSaves).
void MC_EnsureFolder();

// Every card name of this game begins with its 12-character code
// "BEDUSK-04417"; the character after it is the slot.
constexpr size_t MC_GAME_CODE_LENGTH = 12;
// An unfinished save kept from an earlier run: the game code, this mark,
// then the rest of the name it was written for ("BEDUSK-04417-UNF3"), and a
// letter B-Z when that name was taken. The mark puts no digit where the
// slot stands, so no slot is taken by it and no slot's file is ever named so.
constexpr const char* MC_UNFINISHED_MARK = "-UNF";
constexpr int MC_UNFINISHED_NAMES = 26;
// The unfinished name of the save of card name `name`, choice 0-25.
std::string MC_UnfinishedName(std::string_view name, int choice);
bool MC_IsUnfinishedName(std::string_view name);

// What a process killed in the middle of a save leaves behind, settled at
// the start of the next run: a temporary file beside a non-empty file of its
// name is the copy of a save that never took the old one's place, and the
// old one is the last whole save, so the copy goes; one with no such file
// beside it is the only trace of that save and is kept under its unfinished
// name, which the listing shows. Each gets one line in the log.
void MC_SettleUnfinishedSaves();

constexpr int MC_DESCRIPTOR_COUNT = 16;   // slot 0 is never handed out
constexpr uint32_t MC_OPEN_READ_WRITE = 0x002;
constexpr uint32_t MC_OPEN_CREATE = 0x200;

// One open card file. A file opened for writing is written to a temporary
// file beside it ("memcard/.TEMP-<name>", never listed), which takes the
// real file's place when it is closed (its bytes and then the folder synced
// to the disk): a crash in the middle of a save leaves the old save whole,
// and the next run settles the temporary file. Reads through the same
// descriptor see what was written.
struct McDescriptor {
    FILE* file;
    std::string path;       // the real file
    std::string tempPath;   // "" when opened for reading only
};
extern McDescriptor MC_Descriptors[MC_DESCRIPTOR_COUNT];
extern int NextDescriptor;

// The BIOS file calls. Open prints "[MC] open FAIL '%s'" with the console
// name and gives -1 on failure; the others give -1 for a descriptor that is
// not open (close gives 0 anyway), and a read gives -1 when the host cannot
// read the file (a count short of the asked one is the file's end). Reads
// and writes are cut at the end of console RAM.
int32_t MC_Open(const std::string& consoleName, uint32_t flags);
int32_t MC_Seek(int32_t fd, int32_t offset, int32_t origin);
int32_t MC_Read(int32_t fd, uint8_t* ram, uint32_t addr, uint32_t bytes);
int32_t MC_Write(int32_t fd, const uint8_t* ram, uint32_t addr, uint32_t bytes);
int32_t MC_Close(int32_t fd);
bool MC_DescriptorValid(int32_t fd);
// Removes the file of a console name; errors are swallowed.
void MC_Delete(const std::string& consoleName);

// The first-file / next-file listing: 40-byte console entries (+0 name cut
// to 20 characters, +24 u32 size). Both give the entry's address, or 0 when
// there is no (further) file.
uint32_t MC_FirstFile(uint8_t* ram, uint32_t entry);
uint32_t MC_NextFile(uint8_t* ram, uint32_t entry);

// The steps of a save on its way to the disk, for the tests that stop a
// process at each: the temporary file opened, each block of it written,
// its bytes synced, closed, renamed into the save's place, the folder
// synced. The hook is null in the program.
constexpr uint32_t MC_BLOCK_SIZE = 8192;  // a write reaches the file a card block at a time
enum class McSaveStep { TempOpened, BlockWritten, TempSynced, TempClosed, Renamed, FolderSynced };
using McSaveStepHook = void (*)(McSaveStep step);
extern McSaveStepHook MC_SaveStepHook;

// Drops every descriptor as a process end would (unfinished saves are not
// committed; their temporary files are removed) and resets the table, the
// listing and the start-up settling: a fresh run, for tests.
void MC_Reset();
