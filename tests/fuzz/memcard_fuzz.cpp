// Memory-card names and files: the input is a console file name, open flags
// and the bytes of a save; the name is mapped into the card folder, the file
// created or updated, written, read back, listed and deleted, in a folder of
// the fuzz run's own. With flag bit 15 a process is then taken to have been
// killed in the middle of a save of that name (its temporary file left with
// the bytes) and the next run's first use of the card settles it: no
// temporary file is left, none is listed, and nothing leaves the folder.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/console_ram.h"
#include "core/memcard.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // In memory where the machine has it: every save syncs its file and
    // folder, which a disk makes slow.
    static char shm[] = "/dev/shm/dm_fuzz_memcard_XXXXXX";
    static char tmp[] = "/tmp/dm_fuzz_memcard_XXXXXX";
    const char* folder = mkdtemp(shm);
    if (folder == nullptr) folder = mkdtemp(tmp);
    if (folder == nullptr || chdir(folder) != 0) std::abort();
    static std::string made = folder;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(made, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FreshState();
    fuzz::Reader in{data, size};
    std::string name;
    for (int i = 0; i < 40 && !in.Done(); ++i) {
        char c = char(in.U8());
        if (c == 0) break;
        name += c;
    }
    const uint32_t flags = in.U16();
    const int32_t seek = int32_t(in.U16()) - 0x100;
    const uint32_t bytes = fuzz::Place(0x80100000, in.Rest(), in.RestSize(), 0x2000);
    MC_MapPath(name);
    int32_t fd = MC_Open(name, flags);
    if (fd > 0) {
        MC_Write(fd, ConsoleRAM, 0x80100000, bytes);
        MC_Seek(fd, seek, flags & 3);
        MC_Read(fd, ConsoleRAM, 0x80110000, bytes + 16);
        MC_Close(fd);
        fd = MC_Open(name, 1);
        if (fd > 0) {
            MC_Read(fd, ConsoleRAM, 0x801FFFF0, 0xFFFFFFFF);
            MC_Close(fd);
        }
    }
    for (uint32_t e = MC_FirstFile(ConsoleRAM, 0x80120000), n = 0; e != 0 && n < 64; ++n)
        e = MC_NextFile(ConsoleRAM, 0x80120000);
    MC_Delete(name);
    MC_Reset();

    const std::string path = MC_MapPath(name);
    if ((flags & 0x8000) && !path.empty()) {
        const std::string temp = "memcard/.TEMP-" + path.substr(8);
        if (FILE* f = std::fopen(temp.c_str(), "wb")) {
            std::fwrite(ConsoleRAM + 0x100000, 1, bytes, f);
            std::fclose(f);
        }
        for (uint32_t e = MC_FirstFile(ConsoleRAM, 0x80120000), n = 0; e != 0 && n < 64; ++n) {
            if (Ram_ReadString(ConsoleRAM, 0x80120000, 20).find("TEMP") != std::string::npos) std::abort();
            e = MC_NextFile(ConsoleRAM, 0x80120000);
        }
        std::error_code ec;
        for (std::filesystem::directory_iterator it("memcard", ec), end; !ec && it != end; it.increment(ec))
            if (std::error_code fec; it->path().filename().string().rfind(".TEMP-", 0) == 0 && it->is_regular_file(fec))
                std::abort();
        for (std::filesystem::directory_iterator it(".", ec), end; !ec && it != end; it.increment(ec))
            if (it->path().filename() != "memcard") std::abort();
        MC_Reset();
    }
    std::error_code ec;
    std::filesystem::remove_all("memcard", ec);
    return 0;
}

namespace {
std::vector<uint8_t> Framed(const std::string& name, uint16_t flags, uint16_t seek, const std::string& bytes) {
    std::vector<uint8_t> out(name.begin(), name.end());
    out.push_back(0);
    out.insert(out.end(), {uint8_t(flags), uint8_t(flags >> 8), uint8_t(seek), uint8_t(seek >> 8)});
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}
}  // namespace

// The seeds: the game's save names and a save's first bytes,
// framed as the target reads them (name, flags, seek, bytes).
std::vector<std::vector<uint8_t>> DM_FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    auto seed = [&](const char*, std::vector<uint8_t> bytes) { seeds.push_back(std::move(bytes)); };
    seed("create", Framed("bu00:BEDUSK-044171", 0x200, 0x100, "SC\x11\x01" "save data"));
    seed("update", Framed("bu10:BEDUSK-044172   ", 2, 0x104, "OLD"));
    seed("refused", Framed("bu00:../x", 0x200, 0x100, "x"));
    seed("killed", Framed("bu00:BEDUSK-044173", 0x8002, 0x100, "SC\x11\x01" "half a save"));
    return seeds;
}
