#include "core/cd_emulation.h"

#include "core/console_ram.h"
#include "core/core_log.h"
#include "core/disc_image.h"

int32_t CurrentLba = 0;
PendingStream PendingStreamRead = {0, 0, 0};
std::unordered_map<uint32_t, uint32_t> FileSizeByLba;
uint32_t CdSyncCallbackAddress = 0;
uint32_t CdReadyCallbackAddress = 0;

namespace {

constexpr int32_t LEAD_IN_FRAMES = 150;
constexpr uint32_t CHUNK_SECTORS = 16;

bool FromBcd(uint8_t b, int32_t& out) {
    if ((b >> 4) > 9 || (b & 15) > 9) return false;
    out = int32_t(b >> 4) * 10 + (b & 15);
    return true;
}

uint8_t ToBcd(int32_t v) { return uint8_t(((v / 10) % 10) << 4 | (v % 10)); }

// The sector of the 3-byte position at addr, or false (with the log line)
// when its bytes are not BCD or it points into the lead-in.
bool PositionAt(const uint8_t* ram, uint32_t addr, int32_t& lba) {
    uint8_t m = Ram_Read8(ram, addr), s = Ram_Read8(ram, addr + 1), f = Ram_Read8(ram, addr + 2);
    if (Cd_BcdToLba(m, s, f, lba)) return true;
    Core_Log("[DM_CD] Bad disc position %02X:%02X:%02X\n", m, s, f);
    return false;
}

// A read must start on a sector the image holds; a tail that runs past the
// image's end leaves the rest of the destination as it was, like a short
// read on the console.
bool SectorOnDisc(int32_t lba) {
    if (lba >= 0 && uint32_t(lba) < Disc_SectorCount()) return true;
    Core_Log("[DM_CD] Sector %d is outside the disc image (%u sectors)\n", lba, Disc_SectorCount());
    return false;
}

// count sectors from lba into consecutive 2048-byte blocks at dst, cut at
// the end of console RAM.
void ReadSectors(uint8_t* ram, int32_t lba, uint32_t count, uint32_t dst) {
    uint32_t room = (Ram_Available(dst) + SECTOR_DATA_SIZE - 1) / SECTOR_DATA_SIZE;
    if (count > room) count = room;
    uint8_t sector[SECTOR_DATA_SIZE];
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at = dst + i * SECTOR_DATA_SIZE;
        uint32_t have = Ram_Available(at) < SECTOR_DATA_SIZE ? Ram_Available(at) : SECTOR_DATA_SIZE;
        // Bytes of a sector past the image's end stay as they were.
        Ram_CopyOut(ram, at, sector, have);
        Disc_ReadSector(uint32_t(lba) + i, sector);
        Ram_CopyIn(ram, at, sector, have);
    }
}

}  // namespace

bool Cd_BcdToLba(uint8_t minute, uint8_t second, uint8_t frame, int32_t& lba) {
    int32_t m, s, f;
    if (!FromBcd(minute, m) || !FromBcd(second, s) || !FromBcd(frame, f)) return false;
    int32_t v = (m * 60 + s) * 75 + f - LEAD_IN_FRAMES;
    if (v < 0) return false;
    lba = v;
    return true;
}

void Cd_LbaToBcd(int32_t lba, uint8_t out[3]) {
    int64_t frames = int64_t(lba) + LEAD_IN_FRAMES;
    if (frames < 0) frames = 0;
    int32_t f = int32_t(frames % 75);
    int32_t s = int32_t((frames / 75) % 60);
    int32_t m = int32_t((frames / 75 / 60) % 100);
    out[0] = ToBcd(m);
    out[1] = ToBcd(s);
    out[2] = ToBcd(f);
}

void DM_CdControl(uint8_t* ram, CpuState& cpu) {
    uint8_t command = uint8_t(cpu[A0]);
    uint32_t param = cpu[A1];
    switch (command) {
        case 0x02: {
            int32_t lba;
            if (PositionAt(ram, param, lba)) CurrentLba = lba;
            break;
        }
        case 0x09:
        case 0x0E:
            break;
        case 0x11: {
            uint8_t pos[3];
            Cd_LbaToBcd(CurrentLba, pos);
            Ram_Write8(ram, param, pos[0]);
            Ram_Write8(ram, param + 1, pos[1]);
            Ram_Write8(ram, param + 2, pos[2]);
            Ram_Write8(ram, param + 3, 1);
            break;
        }
        case 0x15:
        case 0x16:
            DM_CdServeRequest(ram, cpu);
            break;
        case 0x1B:
            PendingStreamRead = {1, CurrentLba, 1};
            break;
        default:
            if (command == 0xA0) Core_Log("0xA0 from <0x%02X>\n", cpu[RA]);
            Core_Log("[DM_CD] Unhandled command 0x%02X\n", command);
            break;
    }
    cpu[V0] = 1;
}

void DM_CdServeRequest(uint8_t* ram, CpuState& cpu) {
    cpu[V0] = 1;
    uint32_t req = Ram_Read32(ram, CD_CURRENT_REQUEST_WORD);
    if (req == 0) return;
    uint8_t command = Ram_Read8(ram, req + CDREQ_COMMAND);
    uint16_t asked = Ram_Read16(ram, req + CDREQ_COUNT);
    if (command == 0 || asked == 0) return;
    uint32_t dst = Ram_Read32(ram, req + CDREQ_DEST);

    // A request that cannot be served (its position is no disc position, or
    // lies past the image) is still completed: nothing is read, its line is
    // logged, and the game's disc code, which waits for the done byte and
    // repeats what is not done, goes on to its own handling of a file that
    // did not come. A read with completion past the image is otherwise
    // finished as any other: its count and the current sector are the ones
    // the queue and the completion routine are handed after a read.
    if (command == 16) {
        int32_t lba;
        if (!PositionAt(ram, req + CDREQ_START_POS, lba)) {
            Ram_Write8(ram, req + CDREQ_DONE, 1);
            return;
        }
        const bool onDisc = SectorOnDisc(lba);
        int32_t further = int16_t(Ram_Read16(ram, req + CDREQ_FURTHER));
        int32_t count = int32_t(asked) + further;
        if (count < 0) count = 0;
        auto it = FileSizeByLba.find(uint32_t(lba));
        if (it != FileSizeByLba.end()) {
            int32_t needed = int32_t((uint64_t(it->second) + SECTOR_DATA_SIZE - 1) / SECTOR_DATA_SIZE);
            if (count < needed) {
                Core_Log("[CdlReadN fix] lba=%d total %d -> %d\n", lba, count, needed);
                count = needed;
            }
            FileSizeByLba.erase(it);
        }
        if (onDisc) ReadSectors(ram, lba, uint32_t(count), dst);
        // The queue expects the size of the last 16-sector chunk.
        uint32_t left = uint32_t(count);
        if (left > CHUNK_SECTORS) left = (left & (CHUNK_SECTORS - 1)) ? (left & (CHUNK_SECTORS - 1)) : CHUNK_SECTORS;
        Ram_Write16(ram, req + CDREQ_COUNT, uint16_t(left));
        Ram_Write16(ram, req + CDREQ_FURTHER, 0);
        CurrentLba = lba;
    } else {
        int32_t lba;
        if (!PositionAt(ram, req + CDREQ_CURRENT_POS, lba) || !SectorOnDisc(lba)) {
            Ram_Write8(ram, req + CDREQ_DONE, 1);
            return;
        }
        ReadSectors(ram, lba, asked, dst);
    }
    Ram_Write8(ram, req + CDREQ_DONE, 1);
}
