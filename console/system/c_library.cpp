/*
 * Does the work of the console's printf and string routines on the host: arguments come from the
 * guest registers, text is copied out of console RAM into host strings, and most results go back
 * in v0. Both printing paths share FormatWith, which fetches characters through a callback, so a
 * format may lie in console RAM or in host memory. The remaining routines only set a register,
 * read one library word or finish a stream sector.
 */
#include "console/system/c_library.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/cd/stream_ring.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/core_log.h"
#include "core/routine_list.h"

namespace {

// Formats with the game's own rules from a character source: widths and 'l'
// skipped, hexadecimal upper case and unpadded, %s only from console RAM,
// unknown conversions print nothing but use up an argument.
template <typename CharAt>
std::string FormatWith(const uint8_t* ram, CharAt at, size_t len, const uint32_t args[4]) {
    std::string out;
    int next = 0;
    // A fifth conversion gets 0 instead of reading past the four argument words.
    auto take = [&]() -> uint32_t { return next < 4 ? args[next++] : (next++, 0u); };
    // The longest number is "-2147483648", 11 characters and the terminator, so 16 bytes are
    // enough.
    char buf[16];
    for (size_t i = 0; i < len; ++i) {
        char c = at(i);
        // A '%' that is the format's last character has no conversion after it and is printed as
        // it stands.
        if (c != '%' || i + 1 >= len) {
            out += c;
            continue;
        }
        ++i;
        while (i < len && ((at(i) >= '0' && at(i) <= '9') || at(i) == 'l')) ++i;
        // A format that ends inside a width prints nothing for it: "ab%08" gives "ab".
        if (i >= len) break;
        char conv = at(i);
        // The argument is taken before the conversion is looked at, so "%%" uses one up as well:
        // "%% %d" with 5 and 7 prints " 7".
        uint32_t v = take();
        switch (conv) {
            case 'd':
            case 'i':
                std::snprintf(buf, sizeof(buf), "%d", S32(v));
                out += buf;
                break;
            case 'x':
            case 'X':
                std::snprintf(buf, sizeof(buf), "%X", v);
                out += buf;
                break;
            case 'c':
                out += char(v & 0xFF);
                break;
            case 's':
                // The word comes from the guest, so it is checked before it is used as an address.
                if (Ram_IsConsolePointer(v)) out += Ram_ReadString(ram, v);
                else out += "null_ptr";
                break;
            default:
                break;
        }
    }
    return out;
}

// Judges the newline by the finished text, where GamePrintf judges by the format. Empty text gets
// no newline.
void PrintGameLine(const std::string& text) {
    bool newline = text.empty() || text.back() == '\n';
    Core_Log("[GAME] %s%s", text.c_str(), newline ? "" : "\n");
}

}  // namespace

std::string GamePrintf_Format(const uint8_t* ram, uint32_t format, const uint32_t args[4]) {
    // The format is read only as far as console RAM goes.
    size_t len = Ram_StrLen(ram, format);
    // Indexing this pointer stays in bounds because FormatWith asks for positions below len only.
    const uint8_t* p = Ram_Ptr(ram, format);
    return FormatWith(ram, [p](size_t i) { return char(p[i]); }, len, args);
}

void GamePrintf(uint8_t* ram, CpuState& cpu) {
    uint32_t format = cpu[A0];
    // A format outside console RAM prints nothing and leaves v0 as it was.
    if (!Ram_IsConsolePointer(format)) return;
    uint32_t args[4] = {cpu[A1], cpu[A2], cpu[A3], Core_StackArg(ram, cpu, 0)};
    std::string text = GamePrintf_Format(ram, format, args);
    // The newline rule looks at the format, not at what it printed.
    size_t len = Ram_StrLen(ram, format);
    // A format "%s" given "hi\n" still gets a second newline, because the format ends in 's'. The
    // length test keeps an empty format from reading the byte before it.
    bool addNewline = len > 0 && Ram_Read8(ram, format + uint32_t(len) - 1) != '\n';
    Core_Log("[GAME] %s%s", text.c_str(), addNewline ? "\n" : "");
    cpu[V0] = 0;
}

void GamePrintf_Host(const uint8_t* ram, const char* format, uint32_t a1, uint32_t a2, uint32_t a3, uint32_t a4) {
    uint32_t args[4] = {a1, a2, a3, a4};
    PrintGameLine(FormatWith(ram, [format](size_t i) { return format[i]; }, std::strlen(format), args));
}

void Lib_Atoi(uint8_t* ram, CpuState& cpu) {
    // atoi never reads past the digits of a number; 64 characters hold any
    // the game writes.
    std::string s = Ram_ReadString(ram, cpu[A0], 64);
    cpu[V0] = U32(std::atoi(s.c_str()));
}

void Lib_Strcpy(uint8_t* ram, CpuState& cpu) {
    std::string s = Ram_ReadString(ram, cpu[A1]);
    // The size includes the terminator. The source is already a host copy, so overlapping strings
    // do not disturb each other.
    Ram_CopyIn(ram, cpu[A0], s.c_str(), s.size() + 1);
    cpu[V0] = cpu[A0];
}

void Lib_Strcat(uint8_t* ram, CpuState& cpu) {
    std::string s = Ram_ReadString(ram, cpu[A1]);
    size_t len = Ram_StrLen(ram, cpu[A0]);
    // Appends only if the destination's end lies within the RAM left after its address. Otherwise
    // nothing is written, and v0 is the destination all the same.
    if (len < Ram_Available(cpu[A0])) Ram_CopyIn(ram, cpu[A0] + uint32_t(len), s.c_str(), s.size() + 1);
    cpu[V0] = cpu[A0];
}

void Lib_Strncmp(uint8_t* ram, CpuState& cpu) {
    size_t n = cpu[A2];
    // At most n characters of each string are fetched, the same bound the comparison uses.
    std::string a = Ram_ReadString(ram, cpu[A0], n);
    std::string b = Ram_ReadString(ram, cpu[A1], n);
    cpu[V0] = U32(std::strncmp(a.c_str(), b.c_str(), n));
}

// On the console a0 selects the system call, 1 to enter and 2 to leave. Here the register value is
// the whole effect: no interrupt is masked and v0 is left alone.
void Lib_EnterCritical(uint8_t*, CpuState& cpu) { cpu[A0] = 1; }
void Lib_ExitCritical(uint8_t*, CpuState& cpu) { cpu[A0] = 2; }

void GetSystemWord(uint8_t* ram, CpuState& cpu) { cpu[V0] = Ram_Read32(ram, LIBRARY_VIDEO_MODE_WORD); }

// The routine does not store a callback itself: the sector is completed at once, and v0 is then
// set to 0 whatever that call left in it.
void DmaCallbackSetter(uint8_t* ram, CpuState& cpu) {
    CompleteStreamSector(ram, cpu);
    cpu[V0] = 0;
}

DM_ROUTINES(
    DM_ROUTINE(0x80061B44, GetSystemWord),
    DM_ROUTINE(0x80061BB4, DmaCallbackSetter),
    DM_ROUTINE(0x80062840, Lib_EnterCritical),
    DM_ROUTINE(0x80062AF0, Lib_ExitCritical),
    DM_ROUTINE(0x80062B90, Lib_Strcat),
    DM_ROUTINE(0x80062BA0, GamePrintf),
    DM_ROUTINE(0x80062BD0, Lib_Strcpy),
    DM_ROUTINE(0x80062BE0, Lib_Strncmp),
    DM_ROUTINE(0x80062C00, Lib_Atoi));
