#include "core/bios.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/call.h"
#include "core/cd_emulation.h"
#include "core/console_ram.h"
#include "core/core_log.h"
#include "core/function_map.h"
#include "core/memcard.h"

namespace {

// The BIOS's own rand: the classic 32-bit congruential generator, of which
// the high half gives 15 bits (0..32767) as the console's C library does.
uint32_t g_randState = 1;

uint32_t NextRand() {
    g_randState = g_randState * 1103515245u + 12345u;
    return (g_randState >> 16) & 0x7FFF;
}

// Byte at a console address, or 0 from the end of RAM on: a string that runs
// into the end of RAM ends there.
inline uint8_t StrByte(const uint8_t* ram, uint32_t addr, uint32_t i) {
    return i < Ram_Available(addr) ? Ram_Read8(ram, addr + i) : 0;
}

// Byte-wise forward copy as the BIOS does it (an overlapping copy upward
// repeats its source, as on the console), cut where either range leaves RAM.
void ForwardCopy(uint8_t* ram, uint32_t dst, uint32_t src, uint32_t n) {
    uint32_t room = Ram_Available(dst) < Ram_Available(src) ? Ram_Available(dst) : Ram_Available(src);
    if (n > room) n = room;
    uint8_t* d = Ram_Ptr(ram, dst);
    const uint8_t* s = Ram_Ptr(ram, src);
    for (uint32_t i = 0; i < n; ++i) d[i] = s[i];
}

// Copies the string at src (with its zero byte, when RAM holds it) to dst.
void CopyString(uint8_t* ram, uint32_t dst, uint32_t src) {
    uint32_t len = uint32_t(Ram_StrLen(ram, src));
    uint32_t n = len < Ram_Available(src) ? len + 1 : len;
    ForwardCopy(ram, dst, src, n);
}

// The console printf's arguments: a1, a2, a3, then the words of the console
// stack from sp + 16 on.
struct ConsoleArgs {
    const uint8_t* ram;
    const CpuState& cpu;
    uint32_t index = 0;
    uint32_t Next() {
        uint32_t i = index++;
        if (i < 3) return cpu[A1 + i];
        return Core_StackArg(ram, cpu, i - 3);
    }
};

constexpr uint32_t FORMAT_FIELD_MAX = 1024;  // a bound on widths and precisions from guest data

void Pad(std::string& out, size_t n, char c) { out.append(n, c); }

void EmitField(std::string& out, const std::string& prefix, const std::string& body, uint32_t width, bool left,
               bool zero) {
    size_t len = prefix.size() + body.size();
    size_t fill = width > len ? width - len : 0;
    if (left) {
        out += prefix;
        out += body;
        Pad(out, fill, ' ');
    } else if (zero) {
        out += prefix;
        Pad(out, fill, '0');
        out += body;
    } else {
        Pad(out, fill, ' ');
        out += prefix;
        out += body;
    }
}

std::string Digits(uint32_t v, uint32_t base, bool upper) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string s;
    do {
        s.insert(s.begin(), set[v % base]);
        v /= base;
    } while (v != 0);
    return s;
}

// printf over console values: %d %i %u %x %X %o %c %s %p %% with the flags
// - + space 0 #, widths and precisions (also as *), and the length letters
// (h and hh cut the value; l, ll, z, j, t change nothing on a 32-bit
// console). %s reads only inside console RAM; %n writes nothing.
std::string FormatConsole(const uint8_t* ram, const std::string& fmt, ConsoleArgs& args) {
    std::string out;
    for (size_t i = 0; i < fmt.size(); ++i) {
        char c = fmt[i];
        if (c != '%') {
            out += c;
            continue;
        }
        size_t start = i++;
        bool left = false, plus = false, space = false, zero = false, alt = false;
        for (; i < fmt.size(); ++i) {
            char f = fmt[i];
            if (f == '-') left = true;
            else if (f == '+') plus = true;
            else if (f == ' ') space = true;
            else if (f == '0') zero = true;
            else if (f == '#') alt = true;
            else break;
        }
        uint32_t width = 0;
        if (i < fmt.size() && fmt[i] == '*') {
            int32_t w = int32_t(args.Next());
            if (w < 0) left = true, w = w == INT32_MIN ? 0 : -w;
            width = uint32_t(w);
            ++i;
        } else {
            while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
                width = width * 10 + uint32_t(fmt[i] - '0');
                if (width > FORMAT_FIELD_MAX) width = FORMAT_FIELD_MAX;
                ++i;
            }
        }
        bool hasPrecision = false;
        uint32_t precision = 0;
        if (i < fmt.size() && fmt[i] == '.') {
            hasPrecision = true;
            ++i;
            if (i < fmt.size() && fmt[i] == '*') {
                int32_t p = int32_t(args.Next());
                if (p < 0) hasPrecision = false;
                else precision = uint32_t(p);
                ++i;
            } else {
                while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
                    precision = precision * 10 + uint32_t(fmt[i] - '0');
                    if (precision > FORMAT_FIELD_MAX) precision = FORMAT_FIELD_MAX;
                    ++i;
                }
            }
        }
        if (width > FORMAT_FIELD_MAX) width = FORMAT_FIELD_MAX;
        if (precision > FORMAT_FIELD_MAX) precision = FORMAT_FIELD_MAX;
        int lengthH = 0;
        while (i < fmt.size() && (fmt[i] == 'h' || fmt[i] == 'l' || fmt[i] == 'z' || fmt[i] == 'j' || fmt[i] == 't')) {
            if (fmt[i] == 'h') ++lengthH;
            ++i;
        }
        if (i >= fmt.size()) {
            out.append(fmt, start, std::string::npos);
            break;
        }
        char conv = fmt[i];
        switch (conv) {
            case '%':
                out += '%';
                break;
            case 'd':
            case 'i': {
                uint32_t raw = args.Next();
                int32_t v = lengthH == 1 ? int16_t(raw) : lengthH >= 2 ? int8_t(raw) : int32_t(raw);
                uint32_t mag = v < 0 ? 0u - uint32_t(v) : uint32_t(v);
                std::string body = (hasPrecision && precision == 0 && mag == 0) ? "" : Digits(mag, 10, false);
                if (hasPrecision && body.size() < precision) body.insert(0, precision - body.size(), '0');
                std::string prefix = v < 0 ? "-" : plus ? "+" : space ? " " : "";
                EmitField(out, prefix, body, width, left, zero && !hasPrecision);
                break;
            }
            case 'u':
            case 'x':
            case 'X':
            case 'o': {
                uint32_t v = args.Next();
                if (lengthH == 1) v &= 0xFFFF;
                else if (lengthH >= 2) v &= 0xFF;
                uint32_t base = conv == 'u' ? 10 : conv == 'o' ? 8 : 16;
                std::string body = (hasPrecision && precision == 0 && v == 0) ? "" : Digits(v, base, conv == 'X');
                if (hasPrecision && body.size() < precision) body.insert(0, precision - body.size(), '0');
                std::string prefix;
                if (alt && conv == 'o' && (body.empty() || body[0] != '0')) body.insert(0, "0");
                if (alt && v != 0 && conv == 'x') prefix = "0x";
                if (alt && v != 0 && conv == 'X') prefix = "0X";
                EmitField(out, prefix, body, width, left, zero && !hasPrecision);
                break;
            }
            case 'c':
                EmitField(out, "", std::string(1, char(args.Next())), width, left, false);
                break;
            case 's': {
                uint32_t p = args.Next();
                std::string s = "(null)";
                if (Ram_IsConsolePointer(p)) s = Ram_ReadString(ram, p, hasPrecision ? precision : RAM_SIZE);
                else if (hasPrecision && s.size() > precision) s.resize(precision);
                EmitField(out, "", s, width, left, false);
                break;
            }
            case 'p': {
                std::string body = Digits(args.Next(), 16, false);
                body.insert(0, 8 - body.size(), '0');
                EmitField(out, "0x", body, width, left, false);
                break;
            }
            case 'n':
                args.Next();  // a pointer to write the count to: never written
                break;
            default:
                // Not a conversion: printed as it stands.
                out.append(fmt, start, i - start + 1);
                break;
        }
    }
    return out;
}

void BiosPrintf(uint8_t* ram, CpuState& cpu) {
    uint32_t fmtAddr = cpu[A0];
    if (!Ram_IsConsolePointer(fmtAddr)) return;
    std::string fmt = Ram_ReadString(ram, fmtAddr);
    ConsoleArgs args{ram, cpu};
    std::string line = "[GAME] " + FormatConsole(ram, fmt, args);
    if (!fmt.empty() && fmt.back() != '\n') line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    cpu[V0] = 0;
}

int32_t CompareStrings(const uint8_t* ram, uint32_t a, uint32_t b, uint32_t limit) {
    for (uint32_t i = 0; i < limit; ++i) {
        uint8_t x = StrByte(ram, a, i), y = StrByte(ram, b, i);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) break;
    }
    return 0;
}

// 0x7B: the end of a streaming read. The sectors themselves have no host
// destination (the game issues no streaming read); the CD library's sync
// callback still hears of it, with the record it expects.
void StreamCompletion(uint8_t* ram, CpuState& cpu) {
    if (!PendingStreamRead.flag) {
        cpu[V0] = uint32_t(-1);
        return;
    }
    PendingStreamRead.flag = 0;
    if (CdSyncCallbackAddress != 0) {
        CpuState& state = g_CpuState ? *g_CpuState : cpu;
        uint32_t a0 = state[A0], a1 = state[A1], v0 = state[V0], ra = state[RA];
        static const uint8_t record[8] = {2, 0, 0, 0, 0, 0, 0, 0};
        Ram_CopyIn(ram, 0x80010000, record, sizeof record);
        state[A0] = 2;
        state[A1] = 0x80010000;
        Core_CallAddress(ram, state, CdSyncCallbackAddress);
        state[A0] = a0;
        state[A1] = a1;
        state[V0] = v0;
        state[RA] = ra;
    }
    cpu[V0] = 0;
}

}  // namespace

void Bios_SetRandSeed(uint32_t seed) { g_randState = seed; }

void Bios_CallA(uint8_t* ram, CpuState& cpu) {
    switch (cpu[T1]) {
        case 0x10:
            cpu[V0] = 0;
            break;
        case 0x15:
            cpu[V0] = uint32_t(Ram_StrLen(ram, cpu[A0]));
            break;
        case 0x16:
            CopyString(ram, cpu[A0], cpu[A1]);
            cpu[V0] = cpu[A0];
            break;
        case 0x17:
            cpu[V0] = uint32_t(CompareStrings(ram, cpu[A0], cpu[A1], RAM_SIZE));
            break;
        case 0x18:
        case 0x19:
            cpu[V0] = uint32_t(CompareStrings(ram, cpu[A0], cpu[A1], cpu[A2]));
            break;
        case 0x1A: {
            uint32_t end = cpu[A0] + uint32_t(Ram_StrLen(ram, cpu[A0]));
            if (Ram_Available(cpu[A0]) > end - cpu[A0]) CopyString(ram, end, cpu[A1]);
            cpu[V0] = cpu[A0];
            break;
        }
        case 0x2A:
            if (int32_t(cpu[A2]) > 0) ForwardCopy(ram, cpu[A0], cpu[A1], cpu[A2]);
            cpu[V0] = cpu[A0];
            break;
        case 0x2B:
            if (int32_t(cpu[A2]) > 0) Ram_Fill(ram, cpu[A0], uint8_t(cpu[A1]), cpu[A2]);
            cpu[V0] = cpu[A0];
            break;
        case 0x2F:
            cpu[V0] = NextRand();
            break;
        case 0x3C:
            Core_Log("[BIOS] Game called Exit!\n");
            break;
        case 0x3F:
            BiosPrintf(ram, cpu);
            break;
        default:
            Core_Log("[BIOS] WARNING: Unhandled A-function: 0x%02X\n", cpu[T1]);
            cpu[V0] = 1;
            break;
    }
}

void Bios_CallB(uint8_t* ram, CpuState& cpu) {
    switch (cpu[T1]) {
        case 0x32:
            cpu[V0] = uint32_t(MC_Open(Ram_ReadString(ram, cpu[A0]), cpu[A1]));
            break;
        case 0x33:
            cpu[V0] = uint32_t(MC_Seek(int32_t(cpu[A0]), int32_t(cpu[A1]), int32_t(cpu[A2])));
            break;
        case 0x34:
            cpu[V0] = uint32_t(MC_Read(int32_t(cpu[A0]), ram, cpu[A1], cpu[A2]));
            break;
        case 0x35:
        case 0x37:
            if (!MC_DescriptorValid(int32_t(cpu[A0]))) {
                if (cpu[T1] == 0x35) Core_Log("[MC] write FAIL fd=%d\n", int32_t(cpu[A0]));
                cpu[V0] = uint32_t(-1);
                break;
            }
            cpu[V0] = uint32_t(MC_Write(int32_t(cpu[A0]), ram, cpu[A1], cpu[A2]));
            break;
        case 0x36:
            cpu[V0] = uint32_t(MC_Close(int32_t(cpu[A0])));
            break;
        case 0x3F:
        case 0x78: {
            Core_Log("[BIOS] B-Call : CdControl\n");
            uint32_t a0 = cpu[A0];
            if (a0 == 0x3F || a0 == 0x78) {
                cpu[A0] = cpu[A1];
                cpu[A1] = cpu[A2];
            }
            DM_CdControl(ram, cpu);
            cpu[A0] = a0;
            break;
        }
        case 0x41:
            MC_Delete(Ram_ReadString(ram, cpu[A0]));
            cpu[V0] = 0;
            break;
        case 0x42:
            cpu[V0] = MC_FirstFile(ram, cpu[A1]);
            break;
        case 0x43:
            cpu[V0] = MC_NextFile(ram, cpu[A0]);
            break;
        case 0x47:
            Core_Log("[MC] card_info port=%d\n", int32_t(cpu[A0]));
            cpu[V0] = 2;
            break;
        case 0x4A:
        case 0x4B:
            cpu[V0] = 1;
            break;
        case 0x4C:
            Core_Log("[BIOS puts] %s\n", Ram_ReadString(ram, cpu[A0]).c_str());
            cpu[V0] = 0;
            break;
        case 0x56:
            break;
        case 0x38:
            // The console's exit: the game asks for it when it cannot go on
            // (no save buffer). Running on would let the card code write
            // through a null buffer, so the program ends here with the
            // game's code, through the process exit that also shuts the
            // platform layer down.
            Core_Log("[BIOS] B-Call: 0x%02X (a0=0x%08X)\n", cpu[T1], cpu[A0]);
            std::fflush(nullptr);
            std::exit(int(cpu[A0]));
        case 0x7B:
            StreamCompletion(ram, cpu);
            break;
        default:
            Core_Log("[BIOS] B-Call: 0x%02X (a0=0x%08X)\n", cpu[T1], cpu[A0]);
            cpu[V0] = 0;
            break;
    }
}

void Bios_CallC(uint8_t*, CpuState& cpu) {
    switch (cpu[T1]) {
        case 0x02:
            Core_Log("[BIOS] CdInit called -> Forcing Success!\n");
            cpu[V0] = 1;
            break;
        case 0x0A:
            Core_Log("[BIOS] 0x0A  -> Forcing r2 = 1!\n");
            cpu[V0] = 1;
            break;
        default:
            Core_Log("[BIOS] C-Call: 0x%02X (a0=0x%08X)\n", cpu[T1], cpu[A0]);
            break;
    }
}
