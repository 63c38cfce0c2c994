/*
 * Fills and reads a table of model packs by slot, from two sources. A model file already in RAM is
 * walked record by record, and each pack that passes its check is entered in the table, made
 * current and converted. A single pack can instead be requested from an archive: a heap block is
 * taken, the disc queue fills it, and the completion routine checks, converts and releases it for
 * use. In both paths the check comes before the index conversion, which rewrites the TMD in place.
 * Separate routines set up map decorations, upload TIM chains and draw one fixed model.
 */
#include "game/render/model_packs.h"

#include "console/geometry/gte_access.h"
#include "console/gpu/image_transfer.h"
#include "console/gpu/tim_reader.h"
#include "console/gpu/tmd_reader.h"
#include "console/system/bios_stubs.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/core_log.h"
#include "core/routine_list.h"
#include "game/core/archive.h"
#include "game/core/game_heap.h"
#include "game/core/map_grid.h"
#include "game/core/map_load.h"
#include "game/render/model_draw.h"
#include "game/render/scroll_textures.h"
#include "game/render/vertex_cache.h"

namespace {

// This module's completion routine as the disc queue calls it back.
constexpr uint32_t ON_MODEL_PACK_LOADED_ADDRESS = 0x80034A98;

// DrawFixedModel's set-up.
constexpr uint32_t FIXED_MODEL_TMD_SLOT = 3;
// Passed for all three channels, so the back colour is a neutral grey.
constexpr uint32_t FIXED_MODEL_BACK_COLOUR = 60;
constexpr uint32_t FIXED_MODEL_SCREEN_DISTANCE = 200;
constexpr uint32_t FIXED_MODEL_FOG = 23000;

constexpr uint32_t TIM_HAS_PALETTE = 8;

uint32_t TmdOfPack(const uint8_t* ram, uint32_t pack) { return pack + Ram_Read32(ram, pack + PACK_TMD); }

// Makes the pack's TMD current and turns its indices into byte offsets.
void TakeTmd(uint8_t* ram, CpuState& cpu, uint32_t pack) {
    // CURRENT_TMD changes as a side effect, so after a whole file is registered it points at the
    // last pack that was accepted.
    const uint32_t tmd = TmdOfPack(ram, pack);
    Ram_Write32(ram, CURRENT_TMD, tmd);
    Core_Call(ram, cpu, DM_TMDIndicesToOffsets, {tmd});
}

// The bytes a model file at this address may span: the room of the
// database area it was copied to, else the rest of RAM.
uint32_t ModelFileRoom(uint32_t file) {
    // Only an exact start address matches; a file placed anywhere else is bounded by the end of
    // RAM alone.
    for (const DatabaseSectionPlace& place : DATABASE_SECTION_PLACES)
        if (place.address == file) return place.room;
    return Ram_Available(file);
}

// The data bytes of the ModelPackHeap block a loaded pack lies in, or the
// rest of RAM for a pack elsewhere.
uint32_t LoadedPackRoom(const uint8_t* ram, uint32_t pack) {
    // The block header sits directly before the data, so the lowest possible pack address is one
    // header above the heap's start.
    if (pack >= MODEL_PACK_HEAP + BLOCK_HEADER_SIZE && pack < MODEL_PACK_HEAP + MODEL_PACK_HEAP_SIZE) {
        const uint32_t size = Ram_Read32(ram, pack - BLOCK_HEADER_SIZE + BLOCK_SIZE);
        // The size word is capped by what is left of the heap, so a wrong size can't carry the
        // check past the heap's end.
        const uint32_t left = MODEL_PACK_HEAP + MODEL_PACK_HEAP_SIZE - pack;
        return size < left ? size : left;
    }
    return Ram_Available(pack);
}

int32_t S16At(const uint8_t* ram, uint32_t a) { return S16(Ram_Read16(ram, a)); }

}  // namespace

uint32_t ModelPack_At(const uint8_t* ram, uint32_t slot) {
    // The bound matters because the word after the last entry, where slot 576 would fall, is the
    // current vertex array.
    return slot < MODEL_PACK_SLOTS ? Ram_Read32(ram, ModelPackEntry(slot)) : 0;
}

uint32_t ModelPack_Loaded(const uint8_t* ram, uint32_t slot) {
    const uint32_t pack = ModelPack_At(ram, slot);
    // Resident packs lie inside a model file and have no block header, so the bytes before them
    // must not be read as a state.
    if (slot < MODEL_PACK_RESIDENT_SLOTS || pack == 0) return pack;
    const uint8_t state = Ram_Read8(ram, pack - BLOCK_HEADER_SIZE + BLOCK_STATE);
    // A block that is still loading gives 0, so callers don't see a half-read or unconverted pack.
    return state == BLOCK_CACHED || state == BLOCK_USED ? pack : 0;
}

// Not a pure test: Tmd_Validate may cut counts in the pack's TMD. Each test also protects the
// next, as the room is checked before the length word is read and the length before anything is
// subtracted from it.
bool ModelPack_Check(uint8_t* ram, uint32_t pack, uint32_t room) {
    if (room < PACK_STATIC_HEAD) return false;
    const uint32_t length = Ram_Read32(ram, pack + PACK_LENGTH);
    if (length > room || length < PACK_STATIC_HEAD) return false;
    const bool animated = Ram_Read32(ram, pack + PACK_ANIMATED) != 0;
    if (animated && length < PACK_ANIMATED_HEAD) return false;
    const uint32_t tmd = Ram_Read32(ram, pack + PACK_TMD);
    // The TMD's 12-byte head must fit: in a pack of 100 bytes the offset may be at most 88. The
    // length is at least 12 here, so the subtraction can't wrap.
    if (tmd > length - TMD_HEAD_SIZE) return false;
    // The drawers use object 0 of every pack.
    if (Tmd_Validate(ram, pack + tmd, length - tmd) == 0) return false;
    if (animated) {
        const uint32_t streams = Ram_Read32(ram, pack + PACK_STREAMS);
        const uint32_t animations = Ram_Read32(ram, pack + PACK_ANIMATIONS);
        // Room for the first u32 of each table is all that is asked for.
        if (streams > length - 4 || animations > length - 4) return false;
    }
    return true;
}

// Slots follow record order, and empty or damaged records still use up their slot number. With
// firstSlot 32 and an empty second record, the third record goes to slot 34.
void ModelPacks_RegisterFile(uint8_t* ram, CpuState& cpu, uint32_t firstSlot, uint32_t file, uint32_t size) {
    if (size < MODEL_FILE_RECORDS) {
        Core_Log("[ERROR] Model file 0x%08X: %u bytes hold no record count\n", file, size);
        return;
    }
    const uint32_t records = Ram_Read16(ram, file + MODEL_FILE_COUNT);
    uint32_t at = MODEL_FILE_RECORDS;
    uint32_t slot = firstSlot;
    for (uint32_t r = 0; r < records; ++r, ++slot) {
        // The console went on past the table into the words after it.
        if (slot >= MODEL_PACK_SLOTS) {
            Core_Log("[ERROR] Model file 0x%08X: records from %u on would pass the last model-pack slot\n", file, r);
            return;
        }
        // Both subtractions are free of wrap: size is at least 4, and at never passes size because
        // each length added was first held against size - at.
        if (at > size - 4) {
            Core_Log("[ERROR] Model file 0x%08X: record %u lies past the file's %u bytes\n", file, r, size);
            return;
        }
        const uint32_t record = file + at;
        const uint32_t length = Ram_Read32(ram, record + PACK_LENGTH);
        if (length > size - at) {
            Core_Log("[ERROR] Model file 0x%08X: record %u of %u bytes runs past the file\n", file, r, length);
            return;
        }
        if (length > PACK_EMPTY_RECORD) {
            // The record's own length serves as the room, so a pack can't reach into the next
            // record.
            if (ModelPack_Check(ram, record, length)) {
                Ram_Write32(ram, ModelPackEntry(slot), record);
                TakeTmd(ram, cpu, record);
            } else {
                Core_Log("[ERROR] Model file 0x%08X: the pack of slot %u is damaged: not registered\n", file, slot);
            }
        }
        at += length;
    }
}

void RegisterModelPacks(uint8_t* ram, CpuState& cpu) {
    const uint32_t file = cpu[A1];
    ModelPacks_RegisterFile(ram, cpu, cpu[A0] & 0xFFFF, file, ModelFileRoom(file));
}

void RegisterModelPack(uint8_t* ram, CpuState& cpu) {
    const uint32_t slot = cpu[A0] & 0xFFFF, pack = cpu[A1];
    if (slot >= MODEL_PACK_SLOTS) return;
    if (!ModelPack_Check(ram, pack, Ram_Available(pack))) {
        Core_Log("[ERROR] RegisterModelPack: the pack at 0x%08X for slot %u is damaged: not registered\n", pack, slot);
        return;
    }
    Ram_Write32(ram, ModelPackEntry(slot), pack);
    TakeTmd(ram, cpu, pack);
}

void SelectModelPack(uint8_t* ram, CpuState& cpu) {
    // Uses the plain table lookup, so a block's load state is not tested here. For an empty slot
    // v0 is 0 and CURRENT_TMD keeps its old value.
    const uint32_t pack = ModelPack_At(ram, cpu[A0] & 0xFFFF);
    cpu[V0] = 0;
    if (pack == 0) return;
    const uint32_t tmd = TmdOfPack(ram, pack);
    Ram_Write32(ram, CURRENT_TMD, tmd);
    cpu[V0] = tmd;
}

void DrawFixedModel(uint8_t* ram, CpuState& cpu) {
    Core_Call(ram, cpu, SetGteBackColor, {FIXED_MODEL_BACK_COLOUR, FIXED_MODEL_BACK_COLOUR, FIXED_MODEL_BACK_COLOUR});
    Core_Call(ram, cpu, SetGteProjection, {FIXED_MODEL_SCREEN_DISTANCE});
    Core_Call(ram, cpu, SelectTmdSlot, {FIXED_MODEL_TMD_SLOT});
    // SelectTmdSlot's result is picked up through CURRENT_TMD. Without a model or an object the
    // routine stops here, with the back colour and projection already changed.
    const uint32_t tmd = Ram_Read32(ram, CURRENT_TMD);
    if (tmd == 0 || Ram_Read32(ram, tmd + TMD_OBJECT_COUNT) == 0) return;
    Core_Call(ram, cpu, SelectTmdObject, {0});
    Core_Call(ram, cpu, SetFogDistance, {FIXED_MODEL_FOG});
    // The vertex count comes from object 0's record, right after the TMD head. This call must
    // precede DrawLitModel, which lights polygons from the screen-vertex cache.
    Core_Call(ram, cpu, CalcVertexDepthFog, {Ram_Read32(ram, tmd + TMD_HEAD_SIZE + TMD_OBJ_VERTEX_COUNT)});
    Core_Call(ram, cpu, DrawLitModel, {0, 0});
}

void Decorations_Setup(uint8_t* ram, CpuState& cpu, uint32_t source, uint32_t size) {
    for (uint32_t i = 0; i < MAP_DECORATION_COUNT; ++i) {
        const uint32_t src = source + DECORATION_SOURCE_SIZE * i;
        const uint32_t dst = MapDecorationAddr(i);
        // Records past the end of the map's section are none.
        const bool inside = uint64_t(DECORATION_SOURCE_SIZE) * (i + 1) <= size;
        const uint16_t id = inside ? Ram_Read16(ram, src + DS_SLOT) : MAP_DECORATION_EMPTY;
        Ram_Write16(ram, dst + MD_SLOT, id);
        // Only the slot word is written for an empty record; its other fields keep what they held.
        if (id == MAP_DECORATION_EMPTY) continue;
        const uint8_t layer = Ram_Read8(ram, src + DS_LAYER), phases = Ram_Read8(ram, src + DS_PHASES);
        Ram_Write8(ram, dst + MD_LAYER_MASK, layer);
        Ram_Write8(ram, dst + MD_PHASES, phases);
        Ram_Write8(ram, dst + MD_PERIOD, Ram_Read8(ram, src + DS_PERIOD));
        // Tile number times tile size, plus a signed offset that may move the point into a
        // neighbouring tile.
        const int32_t x = AddWrap(int32_t(Ram_Read8(ram, src + DS_TILE_X)) << MAP_TILE_SHIFT, S16At(ram, src + DS_X_OFFSET));
        const int32_t z = AddWrap(int32_t(Ram_Read8(ram, src + DS_TILE_Z)) << MAP_TILE_SHIFT, S16At(ram, src + DS_Z_OFFSET));
        // A point on the floor: no radius, no height.
        const int32_t floor = S32(Core_Call(ram, cpu, MapFloorHeightOnLayer, {layer, U32(x), U32(z), 0, 0}));
        Ram_Write32(ram, dst + MD_X, U32(x));
        Ram_Write32(ram, dst + MD_Y, U32(AddWrap(floor, S16At(ram, src + DS_HEIGHT))));
        Ram_Write32(ram, dst + MD_Z, U32(z));
        // rand() is 0..32767: a phase below the count.
        Bios_CallVector(ram, cpu, 0xA0, 0x2F);
        // With 4 phases, a random value of 16384 gives 65536 >> 15 = 2, and 32767 gives 131068 >>
        // 15 = 3, so the result stays below 4. Zero phases give phase 0.
        Ram_Write8(ram, dst + MD_PHASE, uint8_t(Sra(MulWrap(phases, S32(cpu[V0])), 15)));
    }
}

void SetupMapDecorations(uint8_t* ram, CpuState& cpu) {
    // Passes the size of all 128 records, so none is treated as lying past the end.
    Decorations_Setup(ram, cpu, cpu[A0], MAP_DECORATION_COUNT * DECORATION_SOURCE_SIZE);
}

void UploadTimChain(uint8_t* ram, CpuState& cpu) {
    // Stack room for the five info words that TimReader_Next fills and the uploads read.
    Core_StackFrame frame(cpu, 20);
    const uint32_t info = frame.Base();
    Core_Call(ram, cpu, TimReader_Open, {cpu[A0]});
    for (;;) {
        // Kept from before the read, to measure how far TimReader_Next moved the chain pointer.
        const uint32_t at = Ram_Read32(ram, TIM_CHAIN_POINTER);
        if (Core_Call(ram, cpu, TimReader_Next, {info}) == 0) return;
        if (Ram_Read32(ram, info + TIM_INFO_FLAG) & TIM_HAS_PALETTE)
            Core_Call(ram, cpu, LoadImage,
                      {Ram_Read32(ram, info + TIM_INFO_PALETTE_RECT), Ram_Read32(ram, info + TIM_INFO_PALETTE_PIXELS)});
        Core_Call(ram, cpu, LoadImage,
                  {Ram_Read32(ram, info + TIM_INFO_IMAGE_RECT), Ram_Read32(ram, info + TIM_INFO_IMAGE_PIXELS)});
        // A chain that reaches the end of RAM ends there (the next read
        // would wrap to its start).
        const uint32_t next = Ram_Read32(ram, TIM_CHAIN_POINTER);
        // A pointer that did not move forward also ends the loop, which could otherwise repeat the
        // same image forever.
        if (next <= at || next - at >= Ram_Available(at)) return;
    }
}

void GetLoadedModelPack(uint8_t* ram, CpuState& cpu) { cpu[V0] = ModelPack_Loaded(ram, cpu[A0] & 0xFFFF); }

void RequestModelPack(uint8_t* ram, CpuState& cpu) {
    const uint32_t archive = cpu[A0] & 0xFFFF, index = cpu[A1] & 0xFFFF, slot = cpu[A2] & 0xFFFF;
    if (slot >= MODEL_PACK_SLOTS) return;
    // The member's sectors from the archive's offset table; a member the
    // table does not hold, or an empty one, has nothing to load.
    const uint32_t size = Core_Call(ram, cpu, Archive_FileSize, {archive, index});
    if (size == 0) return;
    // The heap is given the address of the slot's table entry along with the size.
    const uint32_t block = Core_Call(ram, cpu, BlockHeap_Alloc, {MODEL_PACK_HEAP, size, ModelPackEntry(slot)});
    if (block == 0) return;
    // The loading state is set before the read is queued, so ModelPack_Loaded answers 0 for this
    // slot until OnModelPackLoaded has run.
    Core_Call(ram, cpu, BlockHeap_SetState, {block, BLOCK_LOADING});
    // The tag lets the completion routine, which receives only the pack address, name the slot.
    Core_Call(ram, cpu, BlockHeap_SetTag, {block, slot});
    Core_Call(ram, cpu, Archive_QueueLoad, {archive, index, block, ON_MODEL_PACK_LOADED_ADDRESS});
}

void OnModelPackLoaded(uint8_t* ram, CpuState& cpu) {
    const uint32_t pack = cpu[A0];
    if (!ModelPack_Check(ram, pack, LoadedPackRoom(ram, pack))) {
        // The block goes back to the heap and the slot becomes empty again.
        Core_Log("[ERROR] OnModelPackLoaded: the pack of slot %d is damaged: not used\n",
                 int(S16(Ram_Read16(ram, pack - BLOCK_HEADER_SIZE + BLOCK_TAG))));
        Core_Call(ram, cpu, BlockHeap_Free, {pack});
        return;
    }
    // Converts without touching CURRENT_TMD, so a load that finishes between other work doesn't
    // switch the current model. BLOCK_USED follows last, as it is what lets ModelPack_Loaded hand
    // the pack out.
    Core_Call(ram, cpu, DM_TMDIndicesToOffsets, {TmdOfPack(ram, pack)});
    Core_Call(ram, cpu, BlockHeap_SetState, {pack, BLOCK_USED});
}

// OnModelPackLoaded's address here must equal ON_MODEL_PACK_LOADED_ADDRESS, which RequestModelPack
// gives to the disc queue as its callback.
DM_ROUTINES(DM_ROUTINE(0x80034A2C, GetLoadedModelPack), DM_ROUTINE(0x80034A98, OnModelPackLoaded),
            DM_ROUTINE(0x80034C68, RequestModelPack), DM_ROUTINE(0x80036428, DrawFixedModel),
            DM_ROUTINE(0x80036490, RegisterModelPacks), DM_ROUTINE(0x8003654C, RegisterModelPack),
            DM_ROUTINE(0x80036594, SelectModelPack), DM_ROUTINE(0x800372AC, SetupMapDecorations),
            DM_ROUTINE(0x800373DC, UploadTimChain));
