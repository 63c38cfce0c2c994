#include "game/core/sound_system.h"

#include <algorithm>

#include "console/sound/seq_tick.h"
#include "console/sound/sequencer.h"
#include "console/sound/spu_library.h"
#include "console/sound/vab.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/cd_emulation.h"
#include "core/console_ram.h"
#include "core/core_log.h"
#include "core/routine_list.h"
#include "game/core/archive.h"
#include "game/core/disc_queue.h"
#include "game/core/game_globals.h"
#include "game/core/sound_effects.h"
#include "game/player/player_record.h"
#include "platform/sound/spu_platform.h"

namespace {

// This module's completion routine as the disc queue calls it back.
constexpr uint32_t ON_SOUND_BANK_LOADED_ADDRESS = 0x80014844;

constexpr uint32_t CD_COMMAND_SEEK = 22;

// The sequencer's table area: room for two sequences of one sep each.
constexpr uint32_t SEQ_TABLE_AREA = 0x8009DF30;

// Returned by LoadSoundBank when nothing was queued.
constexpr uint32_t NO_LOAD_QUEUED = 254;

inline int16_t EntryVab(const uint8_t* ram, uint32_t index) {
    return S16(Ram_Read16(ram, SoundBankEntryAddr(index) + SBE_VAB));
}

// The request's current position moved on by its own sector count.
void AdvancePosition(uint8_t* ram, CpuState& cpu, uint32_t request) {
    const uint32_t pos = request + CDREQ_CURRENT_POS;
    Core_Call(ram, cpu, CdPosAddSectors, {pos, Ram_Read32(ram, request + CDREQ_COUNT), pos});
}

// Seeks to the request's current position; the drive emulation reads the
// head request there at once. The console repeated the command until the
// drive took it.
void SeekTo(uint8_t* ram, CpuState& cpu, uint32_t request) {
    while (Core_Call(ram, cpu, DM_CdControl, {CD_COMMAND_SEEK, request + CDREQ_CURRENT_POS, 0}) == 0) {
    }
}

// A bank load that cannot go on: the entry holds no bank and its header
// slot is free again. The console left the slot in its loading state for
// ever, so that after five such loads no further bank could be had.
void AbandonBankLoad(uint8_t* ram, uint32_t index, uint32_t slot) {
    if (index < SOUND_BANK_ENTRIES) {
        Ram_Write16(ram, SoundBankEntryAddr(index) + SBE_VAB, uint16_t(SOUND_BANK_NONE));
        Ram_Write32(ram, SoundBankEntryAddr(index) + SBE_SLOT, 0);
    }
    for (uint32_t s = 0; s < BANK_HEADER_SLOT_COUNT; ++s)
        if (BankHeaderSlotAddr(s) == slot) Ram_Write16(ram, slot + BHS_STATE, uint16_t(BANK_SLOT_FREE));
}

}  // namespace

uint32_t BankHeaderBuffer(uint32_t slot) {
    if (slot == COMMON_BANK_HEADER_SLOT) return COMMON_BANK_HEADER_BUFFER;
    if (slot == MAP_BANK_HEADER_SLOT) return MAP_BANK_HEADER_BUFFER;
    return SHARED_HEADER_BUFFERS + SHARED_HEADER_BUFFER_ROOM * slot;
}

uint32_t BankHeaderBufferRoom(uint32_t slot) {
    if (slot == COMMON_BANK_HEADER_SLOT) return COMMON_BANK_HEADER_BUFFER_ROOM;
    if (slot == MAP_BANK_HEADER_SLOT) return MAP_BANK_HEADER_BUFFER_ROOM;
    return slot < BANK_HEADER_SHARED_SLOTS ? SHARED_HEADER_BUFFER_ROOM : 0;
}

void InitSoundSystem(uint8_t* ram, CpuState& cpu) {
    Core_Log("InitSoundSystem\n");
    Core_Call(ram, cpu, Sound_Init, {0});
    Core_Call(ram, cpu, DM_SsSetTableSize, {SEQ_TABLE_AREA, 2, 1});
    Core_Call(ram, cpu, DM_SsSetTickMode, {4});
    // DM_SsStart2: its trace and the tick timer started with 0.
    Core_Call(ram, cpu, DM_SsStart2, {});
    Core_Call(ram, cpu, Sound_SetReverbType, {4});
    Core_Call(ram, cpu, DM_SpuSetReverb, {1});
    Core_Call(ram, cpu, Sound_SetReverbDepth, {40, 40});
    for (uint32_t i = 0; i < SOUND_BANK_ENTRIES; ++i) {
        Ram_Write16(ram, SoundBankEntryAddr(i) + SBE_VAB, uint16_t(SOUND_BANK_NONE));
        Ram_Write32(ram, SoundBankEntryAddr(i) + SBE_SLOT, 0);
    }
    Ram_Write32(ram, MUSIC_BUFFER_WORD, MUSIC_BUFFER);
    Ram_Write32(ram, MUSIC_PLAYING, 0);
    Ram_Write32(ram, MUSIC_REQUESTED, 0);
    for (uint32_t s = 0; s < SOUND_EFFECT_SLOTS; ++s)
        Ram_Write16(ram, SoundEffectSlotAddr(s) + SEV_VOICE, uint16_t(int16_t(-1)));
    for (uint32_t s = 0; s < BANK_HEADER_SLOT_COUNT; ++s) {
        Ram_Write16(ram, BankHeaderSlotAddr(s) + BHS_STATE, uint16_t(BANK_SLOT_FREE));
        Ram_Write32(ram, BankHeaderSlotAddr(s) + BHS_BUFFER, BankHeaderBuffer(s));
    }
}

void Music_Play(uint8_t* ram, CpuState& cpu) {
    if (Ram_Read8(ram, PLAYER_RECORD + PLAYER_OPTION_MUSIC) == 0 || Ram_Read32(ram, MUSIC_REQUESTED) == 0) return;
    const uint32_t vab = uint32_t(int32_t(EntryVab(ram, MAP_BANK_ENTRY)));
    const int32_t seq = S32(Core_Call(ram, cpu, Seq_Open, {Ram_Read32(ram, MUSIC_BUFFER_WORD), vab}));
    Ram_Write16(ram, MUSIC_SEQ, uint16_t(seq));
    if (seq == -1) return;
    Core_Call(ram, cpu, Seq_SetVolume, {uint32_t(seq), 60, 60});
    // DM_SsSeqPlay: sep 0 now, endlessly.
    Core_Call(ram, cpu, DM_SsSeqPlay, {uint32_t(seq), 1, 0});
    Ram_Write32(ram, MUSIC_PLAYING, 1);
}

void Music_Stop(uint8_t* ram, CpuState& cpu) {
    Core_Log("Music_Stop\n");
    if (S32(Ram_Read32(ram, MUSIC_PLAYING)) != 1) return;
    const uint32_t seq = uint32_t(int32_t(S16(Ram_Read16(ram, MUSIC_SEQ))));
    Core_Call(ram, cpu, DM_SsSeqStop, {seq});
    Core_Call(ram, cpu, DM_SsSeqClose, {seq});
    Ram_Write32(ram, MUSIC_PLAYING, 0);
}

void ShutdownSoundSystem(uint8_t* ram, CpuState& cpu) {
    Core_Log("sub_800140B4\n");
    if (S32(Ram_Read32(ram, MUSIC_PLAYING)) == 1) {
        const uint32_t seq = uint32_t(int32_t(S16(Ram_Read16(ram, MUSIC_SEQ))));
        Core_Call(ram, cpu, Seq_SetVolume, {seq, 0, 0});
        Core_Call(ram, cpu, DM_SsSeqStop, {seq});
        Core_Call(ram, cpu, DM_SsSeqClose, {seq});
    }
    for (uint32_t i = 0; i < SOUND_BANK_ENTRIES; ++i) {
        const int16_t vab = EntryVab(ram, i);
        if (vab != SOUND_BANK_NONE) Core_Call(ram, cpu, Vab_Close, {uint32_t(int32_t(vab))});
    }
    Core_Call(ram, cpu, DM_SsEnd, {});
}

void FreeSoundBanks(uint8_t* ram, CpuState& cpu) {
    for (uint32_t s = 0; s < BANK_HEADER_SHARED_SLOTS; ++s) {
        const uint32_t slot = BankHeaderSlotAddr(s);
        if (S16(Ram_Read16(ram, slot + BHS_STATE)) == BANK_SLOT_FREE) {
            cpu[V0] = slot;
            return;
        }
    }
    for (uint32_t s = 0; s < BANK_HEADER_SHARED_SLOTS; ++s) {
        const uint32_t slot = BankHeaderSlotAddr(s);
        if (S16(Ram_Read16(ram, slot + BHS_STATE)) != BANK_SLOT_UNWANTED) continue;
        // Evict the first bank held in this slot.
        for (uint32_t i = 0; i < SOUND_BANK_ENTRIES; ++i) {
            const uint32_t entry = SoundBankEntryAddr(i);
            const int16_t vab = S16(Ram_Read16(ram, entry + SBE_VAB));
            if (vab == SOUND_BANK_NONE || Ram_Read32(ram, entry + SBE_SLOT) != slot) continue;
            Core_Call(ram, cpu, Vab_Close, {uint32_t(int32_t(vab))});
            Ram_Write16(ram, entry + SBE_VAB, uint16_t(SOUND_BANK_NONE));
            Ram_Write32(ram, entry + SBE_SLOT, 0);
            break;
        }
        Ram_Write16(ram, slot + BHS_STATE, uint16_t(BANK_SLOT_FREE));
        cpu[V0] = slot;
        return;
    }
    cpu[V0] = 0;
}

void LoadSoundBank(uint8_t* ram, CpuState& cpu) {
    const uint32_t archive = cpu[A0];
    const uint32_t bank = cpu[A1] & 0xFFFF;
    const uint32_t index = cpu[A2] & 0xFFFF;
    // Table indices come from the callers' own ranges; one past the table
    // would write into the effect slots.
    if (index >= SOUND_BANK_ENTRIES) {
        cpu[V0] = NO_LOAD_QUEUED;
        return;
    }
    const uint32_t entry = SoundBankEntryAddr(index);
    uint32_t slotIndex;
    if (index == COMMON_BANK_ENTRY) {
        slotIndex = COMMON_BANK_HEADER_SLOT;
    } else if (index == MAP_BANK_ENTRY) {
        // The entry keeps the old map bank until the new header is open.
        slotIndex = MAP_BANK_HEADER_SLOT;
    } else {
        const uint32_t free = Core_Call(ram, cpu, FreeSoundBanks, {});
        if (free == 0) {
            cpu[V0] = NO_LOAD_QUEUED;
            return;
        }
        slotIndex = (free - BANK_HEADER_SLOTS) / BANK_HEADER_SLOT_SIZE;
        Ram_Write16(ram, entry + SBE_VAB, uint16_t(SOUND_BANK_LOADING));
    }
    const uint32_t slot = BankHeaderSlotAddr(slotIndex);
    Ram_Write32(ram, entry + SBE_SLOT, slot);
    Ram_Write16(ram, slot + BHS_STATE, uint16_t(BANK_SLOT_LOADING));

    // The tail request is filled before the queue takes it: it must be a
    // free slot, not the one being served.
    Core_Call(ram, cpu, CdQueue_ServeHead, {});
    const uint32_t tail = CdQueue_WaitForFreeTail(ram, cpu);
    Ram_Write8(ram, tail + CDREQ_BANK_STAGE, BANK_STAGE_HEADER);
    Ram_Write32(ram, tail + CDREQ_BANK_SLOT, slot);
    Ram_Write16(ram, tail + CDREQ_BANK_INDEX, uint16_t(index));

    Core_StackFrame frame(cpu, 8);  // the header file's disc position
    const uint32_t position = frame.Base();
    const uint32_t size = Core_Call(ram, cpu, Archive_Locate, {archive, bank * 2, position});
    const uint64_t sectorBytes = (uint64_t(size) + 2047) / 2048 * 2048;
    const uint32_t room = BankHeaderBufferRoom(slotIndex);
    if (size == 0 || sectorBytes > room) {
        // The header is read whole into its slot's buffer; a larger one would
        // run over the next buffer (or the voice library's words after the
        // last), and an empty one would leave an old header to be opened.
        Core_Log("[ERROR] Sound bank %u: header file of %u bytes does not fit its %u-byte buffer, not loaded\n", bank,
                 size, room);
        const int16_t old = EntryVab(ram, index);
        if (old != SOUND_BANK_NONE) Core_Call(ram, cpu, Vab_Close, {uint32_t(int32_t(old))});
        AbandonBankLoad(ram, index, slot);
        cpu[V0] = NO_LOAD_QUEUED;
        return;
    }
    cpu[V0] = Core_Call(ram, cpu, CdQueue_Add,
                        {CD_CMD_CALLBACK, position, size, Ram_Read32(ram, slot + BHS_BUFFER), ON_SOUND_BANK_LOADED_ADDRESS});
}

void OnSoundBankLoaded(uint8_t* ram, CpuState& cpu) {
    const uint32_t request = cpu[A0];
    const uint8_t stage = Ram_Read8(ram, request + CDREQ_BANK_STAGE);
    if (stage == BANK_STAGE_CHUNK_EXPECTED) {
        Ram_Write8(ram, request + CDREQ_BANK_STAGE, BANK_STAGE_CHUNK_ARRIVED);
        cpu[V0] = 2;
        return;
    }
    if (stage != BANK_STAGE_HEADER) {
        cpu[V0] = 2;
        return;
    }
    // The header file is in its slot's buffer.
    const uint32_t index = Ram_Read16(ram, request + CDREQ_BANK_INDEX);
    const uint32_t slot = Ram_Read32(ram, request + CDREQ_BANK_SLOT);
    if (index >= SOUND_BANK_ENTRIES) {
        AbandonBankLoad(ram, index, slot);
        Core_Log("[ERROR] Sound bank load for table entry %u: no such entry\n", index);
        Core_Call(ram, cpu, CdQueue_Retire, {request});
        cpu[V0] = 1;
        return;
    }
    const uint32_t entry = SoundBankEntryAddr(index);
    const int16_t old = S16(Ram_Read16(ram, entry + SBE_VAB));
    if (old != SOUND_BANK_NONE) Core_Call(ram, cpu, Vab_Close, {uint32_t(int32_t(old))});
    const uint32_t header = Ram_Read32(ram, slot + BHS_BUFFER);
    const int32_t vab = S32(Core_Call(ram, cpu, Vab_OpenHeaderCore, {header, uint32_t(-1), 0, 0}));
    Ram_Write16(ram, entry + SBE_VAB, uint16_t(vab));
    if (vab == -1) {
        Core_Log("[ERROR] Sound bank for table entry %u: header refused\n", index);
        AbandonBankLoad(ram, index, slot);
        Core_Call(ram, cpu, CdQueue_Retire, {request});
        cpu[V0] = 1;
        return;
    }
    // The body follows the header's last sector; it comes in chunks.
    AdvancePosition(ram, cpu, request);
    Ram_Write8(ram, request + CDREQ_BANK_STAGE, BANK_STAGE_CHUNK_EXPECTED);
    Ram_Write32(ram, request + CDREQ_DEST, LOAD_BUFFER);
    Ram_Write8(ram, request + CDREQ_STARTED, 0);
    Ram_Write32(ram, request + CDREQ_COUNT, BANK_CHUNK_SECTORS);
    SeekTo(ram, cpu, request);
    cpu[V0] = 1;
}

void TransferSoundBank(uint8_t* ram, CpuState& cpu) {
    const uint32_t request = Ram_Read32(ram, CD_QUEUE_HEAD);
    if (Ram_Read8(ram, request + CDREQ_COMMAND) != CD_CMD_CALLBACK ||
        Ram_Read8(ram, request + CDREQ_BANK_STAGE) != BANK_STAGE_CHUNK_ARRIVED)
        return;
    const uint32_t index = Ram_Read16(ram, request + CDREQ_BANK_INDEX);
    const uint32_t slot = Ram_Read32(ram, request + CDREQ_BANK_SLOT);
    const int32_t vab = index < SOUND_BANK_ENTRIES ? EntryVab(ram, index) : SOUND_BANK_NONE;
    if (vab < 0 || vab >= VAB_MAX_BANKS || Ram_Read8(ram, VAB_STATE_ADDR + uint32_t(vab)) != 2) {
        // A chunk for a bank that no longer waits for its body.
        Core_Call(ram, cpu, Vab_Close, {uint32_t(vab)});
        Core_Call(ram, cpu, CdQueue_Retire, {request});
        Core_Log("[ERROR] Sound bank for table entry %u: body chunk without a bank waiting for it\n", index);
        AbandonBankLoad(ram, index, slot);
        return;
    }
    VabTransferCounters& st = VabTransferState;
    const uint32_t chunk = st.done < st.bodySize ? std::min(BANK_CHUNK_BYTES, st.bodySize - st.done) : 0;
    const uint32_t source = Ram_Read32(ram, request + CDREQ_DEST);
    Spu_SetTransferAddress(Ram_Read32(ram, VAB_SPU_ADDR + 4u * uint32_t(vab)) + st.offset);
    SpuWrite(Ram_Ptr(ram, source), std::min<uint32_t>(chunk, Ram_Available(source)));
    st.offset += chunk;
    st.done += chunk;
    if (st.done < st.bodySize) {
        Ram_Write8(ram, request + CDREQ_STARTED, 0);
        Ram_Write8(ram, request + CDREQ_BANK_STAGE, BANK_STAGE_CHUNK_EXPECTED);
        AdvancePosition(ram, cpu, request);
        SeekTo(ram, cpu, request);
        return;
    }
    Ram_Write8(ram, VAB_STATE_ADDR + uint32_t(vab), 1);
    st.done = 0;
    st.offset = 0;
    SpuTransferBusy = 0;
    Core_Call(ram, cpu, CdQueue_Retire, {request});
    Ram_Write16(ram, slot + BHS_STATE, uint16_t(BANK_SLOT_WANTED));
    Ram_Write32(ram, request + CDREQ_COUNT, 0);
}

void Sound_SetMasterVolume(uint8_t*, CpuState&) {
    // The platform has no master volume; the console's call changed nothing
    // that this program hears.
}

DM_ROUTINES(
    DM_ROUTINE(0x80013EA0, InitSoundSystem),
    DM_ROUTINE(0x80013FC0, Music_Play),
    DM_ROUTINE(0x80014058, Music_Stop),
    DM_ROUTINE(0x800140B4, ShutdownSoundSystem),
    DM_ROUTINE(0x80014844, OnSoundBankLoaded),
    DM_ROUTINE(0x80014988, TransferSoundBank),
    DM_ROUTINE(0x80014AD0, FreeSoundBanks),
    DM_ROUTINE(0x80014BB0, LoadSoundBank),
    DM_ROUTINE(0x80054388, Sound_SetMasterVolume));
