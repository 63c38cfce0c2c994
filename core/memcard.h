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
// outside the folder ('/', '\\', "..", a NUL inside it, or nothing left) maps
// to "" and cannot be opened.
std::string MC_MapPath(std::string_view name);

// Creates "memcard/" (and missing parents) when it is not there.
void MC_EnsureFolder();

constexpr int MC_DESCRIPTOR_COUNT = 16;   // slot 0 is never handed out
constexpr uint32_t MC_OPEN_READ_WRITE = 0x002;
constexpr uint32_t MC_OPEN_CREATE = 0x200;

// One open card file. A file opened for writing is written to a temporary
// file beside it ("memcard/.TEMP-<name>", never listed), which takes the
// real file's place when it is closed: a crash in the middle of a save
// leaves the old save whole. Reads through the same descriptor see what was
// written.
struct McDescriptor {
    FILE* file;
    std::string path;       // the real file
    std::string tempPath;   // "" when opened for reading only
};
extern McDescriptor MC_Descriptors[MC_DESCRIPTOR_COUNT];
extern int NextDescriptor;

// The BIOS file calls. Open prints "[MC] open FAIL '%s'" with the console
// name and gives -1 on failure; the others give -1 for a descriptor that is
// not open (close gives 0 anyway). Reads and writes are cut at the end of
// console RAM.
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

// Drops every descriptor as a process end would (unfinished saves are not
// committed; their temporary files are removed) and resets the table and
// the listing: a fresh run, for tests.
void MC_Reset();
