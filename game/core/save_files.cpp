#include "game/core/save_files.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "console/system/bios_stubs.h"
#include "console/system/pad_card.h"
#include "console/system/vsync.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/core_log.h"
#include "core/memcard.h"
#include "core/routine_list.h"
#include "game/core/game_heap.h"
#include "game/core/save_data.h"
#include "game/player/player_record.h"
#include "platform/gpu/vram.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t BIOS_A = 0xA0, BIOS_B = 0xB0;
constexpr uint32_t CARD_OPEN_READ = 1, CARD_OPEN_WRITE = 2, CARD_OPEN_CREATE = 0x20200;
constexpr int SAVE_ATTEMPTS = 4;
constexpr int LOAD_ATTEMPTS = 3;
constexpr uint32_t NAME_ROOM = 64;  // a card name in a console buffer, with its zero byte
constexpr const char* DEVICE = "bu00:";
constexpr uint8_t FULL_WIDTH_LEAD = 0x82, FULL_WIDTH_ZERO = 0x4F;
constexpr uint8_t FULL_WIDTH_BLANK_LEAD = 0x81, FULL_WIDTH_BLANK = 0x40;

uint32_t TitleChar(uint32_t header, uint32_t k) { return header + SF_TITLE + 2 * k; }

void WriteDigit(uint8_t* ram, uint32_t at, int32_t d) {
    Ram_Write8(ram, at, FULL_WIDTH_LEAD);
    Ram_Write8(ram, at + 1, uint8_t(FULL_WIDTH_ZERO + d));
}

std::string GameCode(const uint8_t* ram) { return Ram_ReadString(ram, SAVE_GAME_CODE, SAVE_GAME_CODE_LENGTH); }

// The slot a card name stands for: atoi of its character 12 and the byte
// the executable keeps after it.
int32_t SlotOfName(const uint8_t* ram, char c) {
    char s[3] = {c, char(Ram_Read8(ram, SAVE_SLOT_NAME_TAIL)), 0};
    return int32_t(std::atoi(s));
}

std::string SlotFileName(const uint8_t* ram, uint32_t slot) {
    return std::string(DEVICE) + GameCode(ram) + char('0' + slot);
}

// A zero-ended name in a console buffer, cut to its room.
void PutName(uint8_t* ram, uint32_t at, const std::string& name) {
    size_t n = std::min<size_t>(name.size(), NAME_ROOM - 1);
    Ram_CopyIn(ram, at, name.data(), n);
    Ram_Write8(ram, at + uint32_t(n), 0);
}

// The BIOS file calls, made as the game's inline call sequences make them.
int32_t CardOpen(uint8_t* ram, CpuState& cpu, uint32_t name, uint32_t mode) {
    cpu[A0] = name;
    cpu[A1] = mode;
    Bios_CallVector(ram, cpu, BIOS_B, 0x32);
    return S32(cpu[V0]);
}
int32_t CardTransfer(uint8_t* ram, CpuState& cpu, uint32_t call, int32_t fd, uint32_t buffer, uint32_t bytes) {
    cpu[A0] = U32(fd);
    cpu[A1] = buffer;
    cpu[A2] = bytes;
    Bios_CallVector(ram, cpu, BIOS_B, call);
    return S32(cpu[V0]);
}
int32_t CardRead(uint8_t* ram, CpuState& cpu, int32_t fd, uint32_t buffer, uint32_t bytes) {
    return CardTransfer(ram, cpu, 0x34, fd, buffer, bytes);
}
int32_t CardWrite(uint8_t* ram, CpuState& cpu, int32_t fd, uint32_t buffer, uint32_t bytes) {
    return CardTransfer(ram, cpu, 0x35, fd, buffer, bytes);
}
int32_t CardSeek(uint8_t* ram, CpuState& cpu, int32_t fd, int32_t offset, uint32_t origin) {
    cpu[A0] = U32(fd);
    cpu[A1] = U32(offset);
    cpu[A2] = origin;
    Bios_CallVector(ram, cpu, BIOS_B, 0x33);
    return S32(cpu[V0]);
}
void CardClose(uint8_t* ram, CpuState& cpu, int32_t fd) {
    cpu[A0] = U32(fd);
    Bios_CallVector(ram, cpu, BIOS_B, 0x36);
}

uint32_t ByteSum(const uint8_t* ram, uint32_t at) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < SF_CHECKSUM_BYTES; ++i) sum += Ram_Read8(ram, at + i);
    return sum;
}

// Regular files of "memcard/", name and size; host errors end the listing
// there (an unreadable card holds nothing the game can use).
struct CardFile {
    std::string name;
    uintmax_t size;
};
std::vector<CardFile> CardFiles() {
    std::vector<CardFile> files;
    std::error_code ec;
    for (fs::directory_iterator it("memcard", ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fec;
        if (!it->is_regular_file(fec)) continue;
        uintmax_t size = it->file_size(fec);
        if (fec) size = 0;
        files.push_back({it->path().filename().string(), size});
    }
    return files;
}

bool BeginsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// The lowest slot of 1 or more that no non-empty save file of this game
// holds (the number after the game code), or 0 when slots 1-9 are all held.
uint32_t LowestFreeSlot(const uint8_t* ram) {
    MC_EnsureFolder();
    std::string code = GameCode(ram);
    bool held[SAVE_SLOT_LAST + 1] = {};
    for (const CardFile& f : CardFiles()) {
        if (f.size == 0 || !BeginsWith(f.name, code)) continue;
        int n = std::atoi(f.name.c_str() + code.size());
        if (n >= int(SAVE_SLOT_FIRST) && n <= int(SAVE_SLOT_LAST)) held[n] = true;
    }
    for (uint32_t s = SAVE_SLOT_FIRST; s <= SAVE_SLOT_LAST; ++s)
        if (!held[s]) return s;
    return 0;
}

}  // namespace

void Card_InitEvents(uint8_t* ram, CpuState& cpu) {
    for (uint32_t i = 0; i < CARD_EVENT_WORD_COUNT; ++i) Ram_Write32(ram, CARD_EVENT_WORDS + 4 * i, 0);
    cpu[V0] = 0;
}

void Card_Start(uint8_t* ram, CpuState& cpu) {
    Core_Log("StartCARD\n");
    uint32_t buffer = Core_Call(ram, cpu, Mem_Alloc, {SAVE_FILE_SIZE});
    Ram_Write32(ram, SAVE_BUFFER, buffer);
    if (buffer == 0) {
        // Without a save buffer nothing the card screens do is safe: the
        // BIOS exit ends the program here.
        cpu[A0] = 1;
        BiosStub_Exit(ram, cpu);
    }
}

void Card_Stop(uint8_t* ram, CpuState& cpu) {
    Core_Call(ram, cpu, Mem_Free, {Ram_Read32(ram, SAVE_BUFFER)});
    cpu[A0] = 1;
    Bios_CallVector(ram, cpu, BIOS_B, 0x4C);
    Core_Call(ram, cpu, InitPadPorts, {0});
}

void Card_CreateFolder(uint8_t*, CpuState& cpu) {
    MC_EnsureFolder();
    cpu[V0] = 0;
}

void ListSaveFiles(uint8_t* ram, CpuState& cpu) {
    uint32_t entries = cpu[A0];
    uint32_t countAddr = cpu[A1];
    MC_EnsureFolder();
    Ram_Fill(ram, entries, 0, CARD_DIR_ENTRIES * CARD_DIR_ENTRY_SIZE);
    Ram_Write32(ram, countAddr, 0);
    std::string code = GameCode(ram);
    std::vector<CardFile> taken;
    for (CardFile& f : CardFiles())
        if (f.name.find("TEMP") == std::string::npos && BeginsWith(f.name, code)) taken.push_back(std::move(f));
    std::sort(taken.begin(), taken.end(), [](const CardFile& a, const CardFile& b) { return a.name < b.name; });
    uint32_t count = std::min<uint32_t>(uint32_t(taken.size()), CARD_DIR_ENTRIES);
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t e = entries + i * CARD_DIR_ENTRY_SIZE;
        const std::string& name = taken[i].name;
        Ram_CopyIn(ram, e, name.data(), std::min<size_t>(name.size(), CARD_DIR_ENTRY_NAME_MAX));
        uint32_t size = taken[i].size > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(taken[i].size);
        Ram_Write32(ram, e + CARD_DIR_ENTRY_FILE_SIZE, size);
        total += size;
    }
    Ram_Write32(ram, countAddr, count);
    cpu[V0] = total > CARD_ROOM ? 1 : 0;
}

void ReadSaveHeader(uint8_t* ram, CpuState& cpu) {
    uint32_t nameAddr = cpu[A0], expAddr = cpu[A1], levelAddr = cpu[A2], slotAddr = cpu[A3];
    std::string code = GameCode(ram);
    if (Ram_ReadString(ram, nameAddr, SAVE_GAME_CODE_LENGTH) != code) {
        cpu[V0] = 1;
        return;
    }
    std::string name = Ram_ReadString(ram, nameAddr, NAME_ROOM - 1 - 5);
    const int32_t slot = SlotOfName(ram, char(Ram_Read8(ram, nameAddr + SAVE_GAME_CODE_LENGTH)));
    // A file of this game that shows no save still gets its row, which says
    // what it is, and nothing to show for EXP and level.
    auto noSave = [&](uint32_t result) {
        Ram_Write32(ram, expAddr, U32(SAVE_HEADER_NO_EXP));
        Ram_Write32(ram, levelAddr, SAVE_HEADER_NO_LEVEL);
        Ram_Write32(ram, slotAddr, U32(slot));
        cpu[V0] = result;
    };
    if (MC_IsUnfinishedName(name)) return noSave(SAVE_HEADER_UNFINISHED);
    Core_StackFrame frame(cpu, 16 + NAME_ROOM + SF_HEADER_SIZE);
    uint32_t nameBuf = frame.Base() + 16;
    uint32_t header = nameBuf + NAME_ROOM;
    PutName(ram, nameBuf, DEVICE + name);
    int32_t fd = CardOpen(ram, cpu, nameBuf, CARD_OPEN_READ);
    if (fd == -1) {
        cpu[V0] = SAVE_HEADER_NONE;
        return;
    }
    int32_t got = CardRead(ram, cpu, fd, header, SF_HEADER_SIZE);
    const int32_t size = CardSeek(ram, cpu, fd, 0, 2);
    CardClose(ram, cpu, fd);
    // Cut short (inside the header or after it), or no card file's header:
    // the figures of its title would be whatever bytes stand there.
    if (got != int32_t(SF_HEADER_SIZE) || size < int32_t(SAVE_FILE_SIZE) || Ram_Read8(ram, header + SF_MAGIC) != 'S' ||
        Ram_Read8(ram, header + SF_MAGIC + 1) != 'C')
        return noSave(SAVE_HEADER_DAMAGED);
    auto number = [&](uint32_t first, uint32_t count) {
        int32_t value = 0, mult = 1;
        for (uint32_t i = 1; i < count; ++i) mult *= 10;
        for (uint32_t k = first; k < first + count; ++k, mult /= 10) {
            uint32_t c = TitleChar(header, k);
            if (Ram_Read8(ram, c) == FULL_WIDTH_BLANK_LEAD && Ram_Read8(ram, c + 1) == FULL_WIDTH_BLANK) continue;
            value = AddWrap(value, MulWrap(int32_t(Ram_Read8(ram, c + 1)) - FULL_WIDTH_ZERO, mult));
        }
        return value;
    };
    Ram_Write32(ram, expAddr, U32(number(TITLE_CHAR_EXP_FIRST, 6)));
    Ram_Write32(ram, levelAddr, U32(number(TITLE_CHAR_LEVEL_TENS, 2)));
    Ram_Write32(ram, slotAddr, U32(slot));
    cpu[V0] = SAVE_HEADER_READ;
}

void FormatCard(uint8_t* ram, CpuState& cpu) {
    Core_StackFrame frame(cpu, 16 + 8);
    uint32_t name = frame.Base() + 16;
    PutName(ram, name, DEVICE);
    cpu[A0] = name;
    Bios_CallVector(ram, cpu, BIOS_B, 0x41);
    cpu[V0] = cpu[V0] == 1 ? 0 : 1;
}

void LoadGame(uint8_t* ram, CpuState& cpu) {
    uint32_t slot = cpu[A0];
    // No save this game writes has another slot: the lists give 0 to the
    // damaged and unfinished files whose names hold none, and a load of
    // one of those must not open a file of another name.
    if (slot < SAVE_SLOT_FIRST || slot > SAVE_SLOT_LAST) {
        cpu[V0] = 2;
        return;
    }
    uint32_t buffer = Ram_Read32(ram, SAVE_BUFFER);
    Core_StackFrame frame(cpu, 16 + NAME_ROOM);
    uint32_t name = frame.Base() + 16;
    uint32_t result = 1;
    for (int attempt = 0; attempt < LOAD_ATTEMPTS; ++attempt) {
        PutName(ram, name, SlotFileName(ram, slot));
        int32_t fd = CardOpen(ram, cpu, name, CARD_OPEN_READ);
        if (fd == -1) {
            result = 1;
            continue;
        }
        int32_t got = CardRead(ram, cpu, fd, buffer, SAVE_FILE_SIZE);
        CardClose(ram, cpu, fd);
        // A read the card failed is an I/O failure; a file that ends
        // before a save does is a damaged save.
        if (got != int32_t(SAVE_FILE_SIZE)) {
            result = got < 0 ? 1 : 2;
            continue;
        }
        // Whole is not enough: the image must also name a real map and
        // language and carry a map-state heap the walks can trust. Anything
        // else is as damaged as a wrong sum, and nothing of it is taken.
        uint8_t image[SAVE_DATA_SIZE];
        for (uint32_t i = 0; i < SAVE_DATA_SIZE; ++i) image[i] = Ram_Read8(ram, buffer + SF_SAVE_DATA + i);
        if (ByteSum(ram, buffer + SF_SAVE_DATA) == Ram_Read32(ram, buffer + SF_CHECKSUM) && SaveData_Sound(image)) {
            Core_Call(ram, cpu, UnpackSaveData, {buffer + SF_SAVE_DATA});
            Ram_Write8(ram, LAST_SAVE_SLOT, uint8_t(slot));
            cpu[V0] = 0;
            return;
        }
        result = 2;
    }
    cpu[V0] = result;
}

void SaveGame(uint8_t* ram, CpuState& cpu) {
    uint32_t slot = cpu[A0];
    if (slot == SAVE_SLOT_LOWEST_FREE) {
        slot = LowestFreeSlot(ram);
        // Slots past 9 would get a name character that no listing reads
        // back: with 1-9 all held there is no room for a new save.
        if (slot == 0) {
            cpu[V0] = 2;
            return;
        }
    }
    Core_StackFrame frame(cpu, 16 + SF_HEADER_SIZE + NAME_ROOM + CARD_DIR_ENTRIES * CARD_DIR_ENTRY_SIZE + 8);
    uint32_t header = frame.Base() + 16;
    uint32_t name = header + SF_HEADER_SIZE;
    uint32_t entries = name + NAME_ROOM;
    uint32_t countAddr = entries + CARD_DIR_ENTRIES * CARD_DIR_ENTRY_SIZE;

    bool full = Core_Call(ram, cpu, ListSaveFiles, {entries, countAddr}) != 0;
    std::string code = GameCode(ram);
    bool used[SAVE_SLOT_LAST + 1] = {};
    bool exists = false;
    for (uint32_t i = 0; i < CARD_DIR_ENTRIES; ++i) {
        uint32_t e = entries + i * CARD_DIR_ENTRY_SIZE;
        if (Ram_ReadString(ram, e, SAVE_GAME_CODE_LENGTH) != code) continue;
        int32_t n = SlotOfName(ram, char(Ram_Read8(ram, e + SAVE_GAME_CODE_LENGTH)));
        if (n < int32_t(SAVE_SLOT_FIRST) || n > int32_t(SAVE_SLOT_LAST)) continue;
        used[n] = true;
        if (uint32_t(n) == slot) exists = true;
    }
    if (!exists) {
        if (full) {
            cpu[V0] = 2;
            return;
        }
        uint32_t free = 0;
        for (uint32_t s = SAVE_SLOT_FIRST; s <= SAVE_SLOT_LAST && free == 0; ++s)
            if (!used[s]) free = s;
        // Nine saves and none of them this slot: a tenth would not be
        // listed again.
        if (free == 0) {
            cpu[V0] = 2;
            return;
        }
        slot = free;
    }

    // The header: magic, icon flag, two blocks, title, palette, icons.
    Ram_Fill(ram, header, 0, SF_HEADER_SIZE);
    Ram_Write8(ram, header + SF_MAGIC, 'S');
    Ram_Write8(ram, header + SF_MAGIC + 1, 'C');
    Ram_Write8(ram, header + SF_ICON_FLAG, SF_ICON_FLAG_VALUE);
    Ram_Write8(ram, header + SF_BLOCKS, SF_BLOCKS_VALUE);
    for (uint32_t i = 0; i < SF_TITLE_SIZE; ++i) {
        uint8_t c = Ram_Read8(ram, SAVE_TITLE_TEMPLATE + i);
        Ram_Write8(ram, header + SF_TITLE + i, c);
        if (c == 0) break;
    }
    Core_Call(ram, cpu, WriteSaveTitleDigits, {header, slot});
    for (uint32_t i = 0; i < SF_PALETTE_SIZE; ++i)
        Ram_Write8(ram, header + SF_PALETTE + i, Ram_Read8(ram, SAVE_ICON_PALETTES + SF_PALETTE_SIZE * slot + i));
    for (uint32_t f = 0; f < SF_ICON_FRAMES; ++f) {
        uint16_t pixels[SF_ICON_FRAME_SIZE / 2];
        VramRect rect{int16_t(SAVE_ICON_VRAM_X + 4 * f), int16_t(SAVE_ICON_VRAM_Y + 16 * slot), 4, 16};
        GR_VramRead(rect, pixels, SF_ICON_FRAME_SIZE / 2);
        for (uint32_t i = 0; i < SF_ICON_FRAME_SIZE / 2; ++i)
            Ram_Write16(ram, header + SF_ICONS + f * SF_ICON_FRAME_SIZE + 2 * i, pixels[i]);
    }

    uint32_t buffer = Ram_Read32(ram, SAVE_BUFFER);
    cpu[A0] = buffer;
    cpu[A1] = 0;
    cpu[A2] = SAVE_FILE_SIZE;
    Bios_CallVector(ram, cpu, BIOS_A, 0x2B);
    Core_Call(ram, cpu, PackSaveData, {buffer + SF_SAVE_DATA});
    uint32_t checksum = ByteSum(ram, buffer + SF_SAVE_DATA);
    Ram_Write32(ram, header + SF_CHECKSUM, checksum);

    PutName(ram, name, SlotFileName(ram, slot));
    for (int attempt = 0; attempt < SAVE_ATTEMPTS; ++attempt) {
        for (uint32_t i = 0; i < SF_HEADER_SIZE; ++i) Ram_Write8(ram, buffer + i, Ram_Read8(ram, header + i));
        int32_t fd;
        if (!exists) {
            // A new file is written through the descriptor that creates it:
            // created and closed first, it would stand on the card as an empty
            // save until the write, and stay so after a process that ended
            // in between.
            fd = CardOpen(ram, cpu, name, CARD_OPEN_CREATE);
            if (fd == -1) {
                cpu[V0] = 1;
                return;
            }
            exists = true;
        } else {
            fd = CardOpen(ram, cpu, name, CARD_OPEN_WRITE);
            if (fd == -1) continue;
        }
        int32_t done = CardWrite(ram, cpu, fd, buffer, SAVE_FILE_SIZE);
        CardClose(ram, cpu, fd);
        if (done != int32_t(SAVE_FILE_SIZE)) continue;
        fd = CardOpen(ram, cpu, name, CARD_OPEN_READ);
        if (fd == -1) continue;
        done = CardRead(ram, cpu, fd, buffer, SAVE_FILE_SIZE);
        CardClose(ram, cpu, fd);
        if (done != int32_t(SAVE_FILE_SIZE)) continue;
        if (ByteSum(ram, buffer + SF_SAVE_DATA) == checksum) {
            Ram_Write8(ram, LAST_SAVE_SLOT, uint8_t(slot));
            cpu[V0] = 0;
            return;
        }
    }
    cpu[V0] = 1;
}

void WriteSaveTitleDigits(uint8_t* ram, CpuState& cpu) {
    uint32_t header = cpu[A0];
    WriteDigit(ram, TitleChar(header, TITLE_CHAR_SLOT), S32(cpu[A1]));
    int32_t exp = S32(Ram_Read32(ram, PLAYER_RECORD + PLAYER_EXP));
    uint32_t k = TITLE_CHAR_EXP_UNITS;
    do {
        WriteDigit(ram, TitleChar(header, k), exp % 10);
        exp /= 10;
    } while (exp != 0 && k-- > TITLE_CHAR_EXP_FIRST);
    uint8_t level = Ram_Read8(ram, PLAYER_RECORD + PLAYER_LEVEL);
    WriteDigit(ram, TitleChar(header, TITLE_CHAR_LEVEL_UNITS), level % 10);
    if (level >= 10) WriteDigit(ram, TitleChar(header, TITLE_CHAR_LEVEL_TENS), (level / 10) % 10);
}

void SaveChecksum(uint8_t* ram, CpuState& cpu) { cpu[V0] = ByteSum(ram, cpu[A0]); }

void Card_Bypass(uint8_t*, CpuState&) { Core_Log("sub_80025D64 bypassed\n"); }

void Card_WaitEvent(uint8_t* ram, CpuState& cpu) {
    Core_Call(ram, cpu, WaitVBlank, {0});
    cpu[V0] = 0;
}

DM_ROUTINES(DM_ROUTINE(0x80024F00, Card_InitEvents), DM_ROUTINE(0x80025008, Card_Start),
            DM_ROUTINE(0x80025064, Card_Stop), DM_ROUTINE(0x800250A8, Card_CreateFolder),
            DM_ROUTINE(0x80025198, ListSaveFiles), DM_ROUTINE(0x8002536C, ReadSaveHeader),
            DM_ROUTINE(0x800255B0, FormatCard), DM_ROUTINE(0x800255E0, LoadGame),
            DM_ROUTINE(0x80025700, SaveGame), DM_ROUTINE(0x80025C3C, WriteSaveTitleDigits),
            DM_ROUTINE(0x80025D40, SaveChecksum), DM_ROUTINE(0x80025D64, Card_Bypass),
            DM_ROUTINE(0x80025DE0, Card_WaitEvent));
