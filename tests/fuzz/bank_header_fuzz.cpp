// Sound bank headers from the disc: a header file lands in its slot's
// buffer, the bank loader's completion opens it (or refuses it), and an
// accepted bank's body is copied chunk by chunk into sound memory. Whatever
// the header holds, the load must end, write no other slot's buffer, write
// sound memory only inside the bank's own block, and leave the table entry
// and its header slot agreeing (a refused bank frees its slot).
//
// Input: [u8 table entry selector][header file bytes...]
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console/sound/vab.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/cpu_state.h"
#include "core/function_map.h"
#include "game/core/disc_queue.h"
#include "game/core/sound_system.h"
#include "platform/sound/spu_platform.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/lib/adpcm_writer.h"
#include "tools/lib/demo_sound.h"
#include "tools/lib/math_tables.h"
#include "tools/lib/vab_writer.h"

namespace {

constexpr uint32_t STACK = fuzz::STACK_TOP;
constexpr uint32_t LOAD_BUFFER = 0x801BA8AC;

struct Snapshot {
    std::vector<uint8_t> ram, spu;
};

const Snapshot& StartedSoundSystem(CpuState& cpu) {
    static const Snapshot snap = [&] {
        std::memset(ConsoleRAM, 0, RAM_SIZE);
        Core_FillFunctionMap(Core_FunctionTable(), Core_FunctionTableCount());
        tools::WriteMathTables(ConsoleRAM);
        tools::WriteSoundTables(ConsoleRAM);
        Ram_Write32(ConsoleRAM, 0x80075040, 1);
        Core_Call(ConsoleRAM, cpu, InitSoundSystem, {});
        Snapshot s;
        s.ram.assign(ConsoleRAM, ConsoleRAM + RAM_SIZE);
        s.spu.assign(SpuRAM, SpuRAM + SPU_REALMEMSIZE);
        return s;
    }();
    return snap;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    CpuState& cpu = fuzz::FreshRegisters();
    uint8_t* ram = ConsoleRAM;
    const Snapshot& snap = StartedSoundSystem(cpu);
    std::memcpy(ram, snap.ram.data(), RAM_SIZE);
    std::memcpy(SpuRAM, snap.spu.data(), SPU_REALMEMSIZE);
    SpuTransferBusy = 0;
    VabTransferState = {0, 0, 0};

    // The table entry and the header slot LoadSoundBank gives it.
    const uint32_t sel = data[0];
    uint32_t index, slot;
    if (sel % 3 == 0) {
        index = COMMON_BANK_ENTRY;
        slot = COMMON_BANK_HEADER_SLOT;
    } else if (sel % 3 == 1) {
        index = MAP_BANK_ENTRY;
        slot = MAP_BANK_HEADER_SLOT;
    } else {
        index = 2 + sel % 128;
        slot = sel % BANK_HEADER_SHARED_SLOTS;
        Ram_Write16(ram, SoundBankEntryAddr(index) + SBE_VAB, uint16_t(SOUND_BANK_LOADING));
    }
    const uint32_t slotAddr = BankHeaderSlotAddr(slot);
    const uint32_t buffer = BankHeaderBuffer(slot), room = BankHeaderBufferRoom(slot);
    Ram_Write32(ram, SoundBankEntryAddr(index) + SBE_SLOT, slotAddr);
    Ram_Write16(ram, slotAddr + BHS_STATE, uint16_t(BANK_SLOT_LOADING));
    // The header file as the queue reads it: whole sectors into the buffer,
    // never more than the buffer holds (a larger file is refused before).
    const size_t file = size - 1 < room ? size - 1 : room;
    Ram_Fill(ram, buffer, 0, room);
    Ram_CopyIn(ram, buffer, data + 1, file);

    // The request at the head of the queue, its header just read.
    const uint32_t req = CD_QUEUE_SLOTS;
    Ram_Write32(ram, CD_QUEUE_HEAD, req);
    Ram_Write32(ram, CD_QUEUE_TAIL, req + CD_REQUEST_SIZE);
    Ram_Write8(ram, req + CDREQ_COMMAND, CD_CMD_CALLBACK);
    for (uint32_t p : {CDREQ_CURRENT_POS, CDREQ_START_POS}) {
        Ram_Write8(ram, req + p, 0x00);
        Ram_Write8(ram, req + p + 1, 0x02);
        Ram_Write8(ram, req + p + 2, 0x16);
    }
    Ram_Write32(ram, req + CDREQ_DEST, buffer);
    Ram_Write32(ram, req + CDREQ_COUNT, uint32_t((file + 2047) / 2048));
    Ram_Write8(ram, req + CDREQ_BANK_STAGE, BANK_STAGE_HEADER);
    Ram_Write16(ram, req + CDREQ_BANK_INDEX, uint16_t(index));
    Ram_Write32(ram, req + CDREQ_BANK_SLOT, slotAddr);

    std::vector<std::vector<uint8_t>> others;
    for (uint32_t s = 0; s < BANK_HEADER_SLOT_COUNT; ++s) {
        const uint32_t b = BankHeaderBuffer(s);
        others.emplace_back(ram + (b & RAM_MASK), ram + (b & RAM_MASK) + BankHeaderBufferRoom(s));
    }

    // Body chunks: the input's bytes over and over.
    static std::vector<uint8_t> chunk(BANK_CHUNK_BYTES);
    for (size_t at = 0; at < chunk.size(); at += size)
        std::memcpy(chunk.data() + at, data, std::min(size, chunk.size() - at));

    Core_Call(ram, cpu, OnSoundBankLoaded, {req});
    // The body, chunk after chunk: each arrives (the completion's second
    // stage) and is copied. No body needs more than 15 chunks of sound
    // memory; 32 rounds end any load.
    for (int round = 0; round < 32; ++round) {
        const int16_t vab = int16_t(Ram_Read16(ram, SoundBankEntryAddr(index) + SBE_VAB));
        if (vab < 0 || vab >= VAB_MAX_BANKS || Ram_Read8(ram, VAB_STATE_ADDR + uint32_t(vab)) != 2) break;
        if (Ram_Read32(ram, CD_QUEUE_HEAD) != req || Ram_Read8(ram, req + CDREQ_COMMAND) != CD_CMD_CALLBACK) break;
        Ram_CopyIn(ram, LOAD_BUFFER, chunk.data(), chunk.size());
        Ram_Write8(ram, LOAD_BUFFER, uint8_t(round));
        Core_Call(ram, cpu, OnSoundBankLoaded, {req});
        Core_Call(ram, cpu, TransferSoundBank, {});
    }

    if (cpu[SP] != STACK) std::abort();
    for (uint32_t s = 0; s < BANK_HEADER_SLOT_COUNT; ++s) {
        if (s == slot) continue;
        const uint32_t b = BankHeaderBuffer(s);
        if (std::memcmp(ram + (b & RAM_MASK), others[s].data(), others[s].size()) != 0) std::abort();
    }
    const int16_t vab = int16_t(Ram_Read16(ram, SoundBankEntryAddr(index) + SBE_VAB));
    const int16_t state = int16_t(Ram_Read16(ram, slotAddr + BHS_STATE));
    uint32_t start = 0, length = 0;
    if (vab == SOUND_BANK_NONE) {
        // Refused: no bank, and the slot is free for the next load.
        if (state != BANK_SLOT_FREE || Ram_Read32(ram, SoundBankEntryAddr(index) + SBE_SLOT) != 0) std::abort();
    } else {
        if (vab < 0 || vab >= VAB_MAX_BANKS) std::abort();
        const uint8_t bankState = Ram_Read8(ram, VAB_STATE_ADDR + uint32_t(vab));
        if (bankState == 1 && state != BANK_SLOT_WANTED) std::abort();
        if (bankState == 2 && state != BANK_SLOT_LOADING) std::abort();
        if (bankState != 1 && bankState != 2) std::abort();
        start = Ram_Read32(ram, VAB_SPU_ADDR + 4 * uint32_t(vab));
        length = Ram_Read32(ram, VAB_SIZE_ADDR + 4 * uint32_t(vab));
        if (uint64_t(start) + length > SPU_REALMEMSIZE) std::abort();
    }
    if (std::memcmp(SpuRAM, snap.spu.data(), start) != 0) std::abort();
    if (std::memcmp(SpuRAM + start + length, snap.spu.data() + start + length, SPU_REALMEMSIZE - start - length) != 0)
        std::abort();
    return 0;
}

namespace {
using namespace tools;

// Bank headers for the three kinds of table entry: the demo's banks, newer
// banks of 128 program records, and one of each cut short.
std::vector<std::vector<uint8_t>> BankHeaderSeeds() {
    std::vector<VabBankDef> banks = {DemoCommonBank(), DemoMapBank(0), DemoMapBank(1)};
    for (int programs = 1; programs <= 3; ++programs) {
        VabBankDef b;
        b.version = 5;
        for (int p = 0; p < programs; ++p) {
            b.vags.push_back(EncodeAdpcm(SinePcm(64, 9000, 28 * 40 * (p + 1))));
            VabProgramDef prog;
            VabToneDef tone;
            tone.vag = int16_t(p + 1);
            prog.tones.push_back(tone);
            b.programs.push_back(prog);
        }
        banks.push_back(b);
    }
    std::vector<std::vector<uint8_t>> seeds;
    for (size_t i = 0; i < banks.size(); ++i) {
        const std::vector<uint8_t> h = BuildVabHeader(banks[i]);
        // Entry 0, 1 or a shared one by turns, so each kind meets each bank.
        std::vector<uint8_t> b{uint8_t(i + 3 * i)};
        b.insert(b.end(), h.begin(), h.end());
        seeds.push_back(b);
        if (i % 2 == 0) {
            std::vector<uint8_t> cut{uint8_t(2 + 3 * i)};
            cut.insert(cut.end(), h.begin(), h.begin() + long(h.size() / 3));
            seeds.push_back(cut);
        }
    }
    return seeds;
}

}  // namespace

std::vector<std::vector<uint8_t>> DM_FuzzSeeds() { return BankHeaderSeeds(); }
