// The CD-ROM controller stands in for by the host: the controller commands
// the game and its CD library issue, one current disc position, and the
// whole read of the game's current CdRequest served at once from the disc
// image into console RAM.
#pragma once
#include <cstdint>
#include <unordered_map>

#include "core/cpu_state.h"

// The current disc sector (image sector number): set by the set-position
// command and by a command-16 read; the CD library's sector reader and the
// game's disc code read and advance it.
extern int32_t CurrentLba;

// The streaming read the 0x1B command leaves for the BIOS stream completion.
struct PendingStream {
    uint32_t flag;
    int32_t start;
    uint32_t count;
};
extern PendingStream PendingStreamRead;

// File sizes in bytes by start sector, entered by the game's file lookup
// each time it locates a file; a command-16 read that finds its sector here
// is widened to the whole file and the entry is dropped.
extern std::unordered_map<uint32_t, uint32_t> FileSizeByLba;

// Console addresses given to the CD library's sync and ready callback
// setters (0 = none). The BIOS stream completion calls the sync one.
extern uint32_t CdSyncCallbackAddress;
extern uint32_t CdReadyCallbackAddress;

// The console address of the word holding the current CdRequest's address.
constexpr uint32_t CD_CURRENT_REQUEST_WORD = 0x801BA848;

// CdRequest fields the read service uses.
constexpr uint32_t CDREQ_COMMAND = 0;
constexpr uint32_t CDREQ_CURRENT_POS = 2;
constexpr uint32_t CDREQ_START_POS = 6;
constexpr uint32_t CDREQ_DEST = 12;
constexpr uint32_t CDREQ_COUNT = 16;
constexpr uint32_t CDREQ_FURTHER = 34;
constexpr uint32_t CDREQ_DONE = 36;

// Disc positions: 3 BCD bytes {minute, second, frame} after a 150-frame
// lead-in. Cd_BcdToLba is false for a byte that is not two BCD digits or a
// position inside the lead-in.
bool Cd_BcdToLba(uint8_t minute, uint8_t second, uint8_t frame, int32_t& lba);
void Cd_LbaToBcd(int32_t lba, uint8_t out[3]);

// a0 = command byte, a1 = parameter pointer, a2 = result pointer; v0 := 1.
void DM_CdControl(uint8_t* ram, CpuState& cpu);

// Serves the CdRequest whose address stands at 0x801BA848; v0 := 1.
void DM_CdServeRequest(uint8_t* ram, CpuState& cpu);
