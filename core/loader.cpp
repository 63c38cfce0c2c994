/*
 * Turns the executable on the disc into a ready memory image and start registers. One header
 * sector supplies every address and size; the registers are set from it first, then the text is
 * copied sector by sector and the BSS is cleared. A failure while reading text therefore leaves
 * registers and part of the text already written, so the caller must act on the result.
 */
#include "core/loader.h"

#include <cstring>

#include "core/console_ram.h"
#include "core/core_log.h"
#include "core/disc_image.h"

namespace {
constexpr uint32_t DEFAULT_STACK_TOP = 0x801FFFF0;
}  // namespace

bool Loader_LoadExe(CpuState& cpu) {
    Ram_Fill(ConsoleRAM, 0, 0, RAM_SIZE);

    DiscFileInfo exe = Disc_FindGameExe();
    if (!exe.found) return false;

    uint8_t header[SECTOR_DATA_SIZE];
    if (!Disc_ReadSector(exe.lba, header)) {
        Core_Log("[ERROR] GAME.EXE header sector %u is past the end of the disc image\n", exe.lba);
        return false;
    }
    if (std::memcmp(header, "PS-X EXE", 8) != 0) {
        Core_Log("[ERROR] Not a valid PS-X EXE!\n");
        return false;
    }
    uint32_t pc = Buf_Read32(header + 0x10);
    uint32_t gp = Buf_Read32(header + 0x14);
    uint32_t loadAddr = Buf_Read32(header + 0x18);
    uint32_t textSize = Buf_Read32(header + 0x1C);
    uint32_t bssStart = Buf_Read32(header + 0x28);
    uint32_t bssSize = Buf_Read32(header + 0x2C);
    uint32_t stackBase = Buf_Read32(header + 0x30);
    uint32_t stackSize = Buf_Read32(header + 0x34);

    Core_Log("[LOADER] EXE from CD:\n");
    Core_Log("  PC: 0x%08X\n", pc);
    Core_Log("  GP: 0x%08X\n", gp);
    Core_Log("  Load Addr: 0x%08X\n", loadAddr);
    Core_Log("  Text Size: %d bytes\n", int(textSize));

    cpu[PC] = pc;
    cpu[GP] = gp;
    // A zero stack base selects the default top and leaves FP untouched. Otherwise SP starts at
    // the high end, since the stack grows down: base 0x801F0000 with size 0x8000 gives 0x801F8000.
    // main sets SP and GP again after a successful load.
    if (stackBase != 0) {
        cpu[FP] = stackBase;
        cpu[SP] = stackBase + stackSize;
    } else {
        cpu[SP] = DEFAULT_STACK_TOP;
    }

    // The text is cut at the end of RAM (a size from the header may be
    // anything).
    uint32_t copySize = textSize;
    if (copySize > Ram_Available(loadAddr)) {
        copySize = Ram_Available(loadAddr);
        Core_Log("[LOADER] Text of %u bytes at 0x%08X passes the end of RAM; cut to %u bytes\n", textSize, loadAddr,
                 copySize);
    }
    uint8_t sector[SECTOR_DATA_SIZE];
    uint32_t copied = 0;
    // The text starts in the sector after the header. With 2048-byte sectors, 5000 bytes take
    // three reads, the last copying only 904.
    for (uint32_t lba = exe.lba + 1; copied < copySize; ++lba) {
        if (!Disc_ReadSector(lba, sector)) {
            Core_Log("[ERROR] GAME.EXE text ends at sector %u, %u of %u bytes read\n", lba, copied, copySize);
            return false;
        }
        uint32_t n = copySize - copied;
        if (n > SECTOR_DATA_SIZE) n = SECTOR_DATA_SIZE;
        copied += uint32_t(Ram_CopyIn(ConsoleRAM, loadAddr + copied, sector, n));
    }

    // This must follow the text copy: RAM was zeroed at the start, so only bytes the text has
    // overwritten can change here.
    if (bssSize != 0) {
        size_t n = Ram_Fill(ConsoleRAM, bssStart, 0, bssSize);
        if (n < bssSize)
            Core_Log("[LOADER] BSS of %u bytes at 0x%08X passes the end of RAM; cut to %u bytes\n", bssSize, bssStart,
                     uint32_t(n));
    }

    Core_Log("[LOADER] Game loaded from CD: %d bytes\n", int(textSize));
    return true;
}
