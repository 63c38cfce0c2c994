// Memory-card names and files: the input is a console file name, open flags
// and the bytes of a save; the name is mapped into the card folder, the file
// created or updated, written, read back, listed and deleted, in a folder of
// the fuzz run's own.
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "core/memcard.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static char folder[] = "/tmp/dm_fuzz_memcard_XXXXXX";
    if (mkdtemp(folder) == nullptr || chdir(folder) != 0) std::abort();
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
    return 0;
}
