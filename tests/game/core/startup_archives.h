// The start-up's registration of the seven archives as the game makes it:
// in this order, each with the address of its name in the executable's data.
// The names stand in the order of registration, 12 bytes apart, so an
// archive's name is not at 12 x its number.
#pragma once
#include <cstdint>

struct StartupArchive {
    uint32_t archive;
    uint32_t name;
};

constexpr StartupArchive STARTUP_ARCHIVES[7] = {
    {0, 0x80011000}, {3, 0x8001100C}, {4, 0x80011018}, {5, 0x80011024},
    {2, 0x80011030}, {1, 0x8001103C}, {6, 0x80011048},
};

// The address of archive a's name.
constexpr uint32_t StartupArchiveName(uint32_t archive) {
    for (const StartupArchive& s : STARTUP_ARCHIVES)
        if (s.archive == archive) return s.name;
    return 0;
}
