// The disc image and its ISO 9660 walk as the core reads them at start-up:
// the input is a whole raw image (2352-byte sectors), searched for the
// executable and for another root file.
#include "core/disc_image.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!fuzz::OpenDiscImage(data, size)) return 0;
    Disc_FindGameExe();
    Disc_FindRootFile("SYSTEM.CNF");
    uint8_t sector[SECTOR_DATA_SIZE];
    for (uint32_t lba : {0u, 16u, Disc_SectorCount() - 1, Disc_SectorCount(), 0xFFFFFFFFu}) Disc_ReadSector(lba, sector);
    Disc_Close();
    return 0;
}
