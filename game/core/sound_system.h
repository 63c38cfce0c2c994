// The game's sound control above the console sound libraries: start-up and
// shutdown of the sound system, the table of loaded sound banks and their
// header buffers, the two-stage bank load from the disc (header, then the
// body chunk by chunk into sound memory), and the music sequence.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

// ---- SoundState: the game's sound globals --------------------------------
// 935 words from here up to the player record; the life cycle clears them
// before the sound system starts.
constexpr uint32_t SOUND_STATE = 0x8019A628;
constexpr uint32_t SOUND_STATE_WORDS = 935;
constexpr uint32_t MUSIC_BUFFER_WORD = 0x8019A628;  // u32 console address of the music buffer
constexpr uint32_t MUSIC_SEQ = 0x8019A62C;          // s16 access id of the open music sequence
constexpr uint32_t MUSIC_PLAYING = 0x8019A630;      // s32, 1 while the music plays
constexpr uint32_t MUSIC_REQUESTED = 0x8019A634;    // s32, 1 once the map's music has arrived

// The whole music file is read here. TalkFileTable begins right after it,
// so a score holds at most 12288 bytes.
constexpr uint32_t MUSIC_BUFFER = 0x8019B630;
constexpr uint32_t MUSIC_BUFFER_ROOM = 12288;

// ---- SoundBankTable ------------------------------------------------------
// Entry 0 the common bank, 1 the current map's bank, 2-65 and 66-129 the
// banks the world-entity drawing asks for.
constexpr uint32_t SOUND_BANK_TABLE = 0x8019A654;
constexpr uint32_t SOUND_BANK_ENTRY_SIZE = 8;
constexpr uint32_t SOUND_BANK_ENTRIES = 130;
enum : uint32_t {
    SBE_VAB = 0,   // s16 vab id (-1 none, 254 loading)
    SBE_SLOT = 4,  // u32 console address of the header slot (0 none)
};
constexpr int16_t SOUND_BANK_NONE = -1;
constexpr int16_t SOUND_BANK_LOADING = 254;
constexpr uint32_t COMMON_BANK_ENTRY = 0;
constexpr uint32_t MAP_BANK_ENTRY = 1;
inline uint32_t SoundBankEntryAddr(uint32_t index) { return SOUND_BANK_TABLE + SOUND_BANK_ENTRY_SIZE * index; }

// ---- BankHeaderSlots -----------------------------------------------------
// Slots 0-4 are shared by table entries 2-129, slot 5 serves the map bank,
// slot 6 the common bank. A bank's header stays in its slot's buffer while
// the bank is open: the libraries read its program and tone tables there.
constexpr uint32_t BANK_HEADER_SLOTS = 0x8019B48C;
constexpr uint32_t BANK_HEADER_SLOT_SIZE = 8;
constexpr uint32_t BANK_HEADER_SLOT_COUNT = 7;
constexpr uint32_t BANK_HEADER_SHARED_SLOTS = 5;
constexpr uint32_t MAP_BANK_HEADER_SLOT = 5;
constexpr uint32_t COMMON_BANK_HEADER_SLOT = 6;
enum : uint32_t {
    BHS_STATE = 0,   // s16, BankSlotState
    BHS_BUFFER = 4,  // u32 console address of the header buffer
};
enum BankSlotState : int16_t {
    BANK_SLOT_FREE = 0,
    BANK_SLOT_WANTED = 1,    // loaded and wanted
    BANK_SLOT_UNWANTED = 2,  // loaded, may be evicted
    BANK_SLOT_LOADING = 3,   // header or body on its way
};
inline uint32_t BankHeaderSlotAddr(uint32_t slot) { return BANK_HEADER_SLOTS + BANK_HEADER_SLOT_SIZE * slot; }

// Header buffers and their room. The shared buffers lie 4096 bytes apart and
// the voice library's words follow the last one; the common bank's buffer
// ends where shared buffer 0 begins; the map bank's buffer ends where the
// sound state begins.
constexpr uint32_t SHARED_HEADER_BUFFERS = 0x80168A90;
constexpr uint32_t SHARED_HEADER_BUFFER_ROOM = 4096;
constexpr uint32_t MAP_BANK_HEADER_BUFFER = 0x80197E28;
constexpr uint32_t MAP_BANK_HEADER_BUFFER_ROOM = SOUND_STATE - MAP_BANK_HEADER_BUFFER;  // 10240
constexpr uint32_t COMMON_BANK_HEADER_BUFFER = 0x80167A90;
constexpr uint32_t COMMON_BANK_HEADER_BUFFER_ROOM = SHARED_HEADER_BUFFERS - COMMON_BANK_HEADER_BUFFER;  // 4096
// The buffer of header slot `slot` and its room in bytes.
uint32_t BankHeaderBuffer(uint32_t slot);
uint32_t BankHeaderBufferRoom(uint32_t slot);

// ---- Bank loads on the disc ----------------------------------------------
// Bank n is two consecutive files of its archive: 2n the header, 2n + 1 the
// body, which begins at the sector after the header's last.
// Body chunks travel 18 sectors at a time through LoadBuffer.
constexpr uint32_t BANK_CHUNK_SECTORS = 18;
constexpr uint32_t BANK_CHUNK_BYTES = BANK_CHUNK_SECTORS * 2048;  // 0x9000

// The disc request of a bank load (command 48) carries the loader's stage
// (CDREQ_BANK_STAGE), its table index and its header slot (game/core/disc_queue.h).
enum BankLoadStage : uint8_t {
    BANK_STAGE_HEADER = 0,         // the header is on its way
    BANK_STAGE_CHUNK_EXPECTED = 1, // a body chunk is on its way
    BANK_STAGE_CHUNK_ARRIVED = 2,  // a body chunk waits in LoadBuffer for its copy
};

// ---- Routines (HostFunction: a0-a3 in, v0 out) ---------------------------
void InitSoundSystem(uint8_t* ram, CpuState& cpu);
void Music_Play(uint8_t* ram, CpuState& cpu);
void Music_Stop(uint8_t* ram, CpuState& cpu);
void ShutdownSoundSystem(uint8_t* ram, CpuState& cpu);
void OnSoundBankLoaded(uint8_t* ram, CpuState& cpu);  // a0 request; v0 1 after a header, 2 after a chunk
void TransferSoundBank(uint8_t* ram, CpuState& cpu);
void FreeSoundBanks(uint8_t* ram, CpuState& cpu);  // v0 a free shared header slot, or 0
void LoadSoundBank(uint8_t* ram, CpuState& cpu);   // a0 archive, a1 bank, a2 table index; v0 request or 254
void Sound_SetMasterVolume(uint8_t* ram, CpuState& cpu);
