/*
 * Keeps each map's changes as a compact byte record in a heap of movable blocks and puts them back
 * later. StoreMapState has BuildRecord turn the live enemy, type and object tables into bytes,
 * then swaps them in for the map's old block; RestoreMapState feeds that block through a
 * RecordReader to ApplyRecord, which must read the sections in the order BuildRecord wrote them.
 * Between calls, block offsets and owner words are relative numbers. StoreMapState makes both
 * absolute before it frees or allocates, and relative again before it returns.
 */
#include "game/core/progress.h"

#include "console/system/bios_stubs.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/routine_list.h"
#include "game/core/archive.h"
#include "game/core/game_globals.h"
#include "game/core/game_heap.h"
#include "game/core/map_grid.h"
#include "game/objects/enemy.h"
#include "game/objects/object_pool.h"
#include "game/objects/world_object.h"
#include "game/player/player_record.h"

namespace {

// Interaction kinds whose objects keep only their parameter 0.
constexpr uint8_t KINDS_PARAM0[] = {0, 2, 3, 4, 5, 8, 22, 80, 81, 84, 88, 95, 160, 161, 163, 164};
constexpr uint8_t KIND_MAX_RECORDED = 164;
constexpr uint8_t KIND_TWO_PARAMS_A = 15;
constexpr uint8_t KIND_TWO_PARAMS_B = 17;
constexpr uint8_t KIND_PARAM0_FROM_2 = 83;  // remembered once parameter 0 reaches 2
constexpr uint8_t KIND_ITEM = 64;
constexpr uint16_t TYPE_ROLLING_ITEM = 103;  // lies on its side: rotation x 1024
constexpr int16_t ANGLE_QUARTER = 1024;

// Every block of the arena, in chain order, for as long as the chain stays
// inside it. A block whose header or data would reach the end header ends
// the walk: a size from a damaged heap can never send it round RAM or past
// the arena (the console walked until it met a state byte of 255).
template <typename Visit>
void WalkBlocks(const uint8_t* ram, Visit visit) {
    // h is the address of a block's header, not of its data. Even a block of size 0 moves it on by
    // the header size, so the walk ends.
    uint32_t h = MAP_STATE_HEAP;
    while (h + BLOCK_HEADER_SIZE <= MAP_STATE_HEAP_END) {
        if (Ram_Read8(ram, h + BLOCK_STATE) == BLOCK_END) return;
        uint32_t size = Ram_Read32(ram, h + BLOCK_SIZE);
        // Compared by subtraction because h + header + size could wrap past 32 bits for a huge
        // size. The loop condition keeps the right side from going below zero.
        if (size > MAP_STATE_HEAP_END - h - BLOCK_HEADER_SIZE) return;
        visit(h);
        h += BLOCK_HEADER_SIZE + size;
    }
}

// Adds modulo 2^32, so a caller subtracts by passing the negated delta. With an array at
// 0x801FF000, map 3's owner word 12 becomes 0x801FF00C, the address of entry 3, and the negated
// delta brings it back to 12.
void AddToOwners(uint8_t* ram, uint32_t delta) {
    WalkBlocks(ram, [&](uint32_t h) {
        uint8_t state = Ram_Read8(ram, h + BLOCK_STATE);
        // The range test depends on the numeric order of the block states; free blocks lie outside
        // it and keep their owner word as it is.
        if (state >= BLOCK_CACHED && state <= BLOCK_LOADING)
            Ram_Write32(ram, h + BLOCK_OWNER, Ram_Read32(ram, h + BLOCK_OWNER) + delta);
    });
}

void OffsetsToPointers(uint8_t* ram, uint32_t array) {
    for (uint32_t i = 0; i < MAP_COUNT; ++i) {
        uint16_t off = Ram_Read16(ram, MAP_STATE_OFFSETS + 2 * i);
        Ram_Write32(ram, array + 4 * i, off == MAP_STATE_NO_RECORD ? 0 : MAP_STATE_HEAP + off);
    }
}

void PointersToOffsets(uint8_t* ram, uint32_t array) {
    for (uint32_t i = 0; i < MAP_COUNT; ++i) {
        uint32_t p = Ram_Read32(ram, array + 4 * i);
        // The cast loses nothing for a pointer into the arena: offsets stay below 14336, so none
        // can be mistaken for 0xFFFF.
        Ram_Write16(ram, MAP_STATE_OFFSETS + 2 * i, p == 0 ? MAP_STATE_NO_RECORD : uint16_t(p - MAP_STATE_HEAP));
    }
}

// The record of the live tables, built into out (MAP_RECORD_AREA bytes).
// Returns its length.
uint32_t BuildRecord(const uint8_t* ram, uint8_t* out) {
    // Nothing below checks n against the size of out. MAP_RECORD_MAX is the guarantee, so a longer
    // code or a bigger table must be counted there too.
    uint32_t n = 0;
    for (uint32_t i = 0; i < ENEMY_SLOT_COUNT; ++i) {
        uint32_t slot = EnemySlotAddr(i);
        if (Ram_Read8(ram, slot + ENEMY_KIND) != ENEMY_KIND_REMEMBERED) continue;
        out[n++] = uint8_t(i);
        // Any activity but dead is stored as 0, so a living enemy comes back with activity 0 and
        // not with what it was doing.
        out[n++] = Ram_Read8(ram, slot + ENEMY_ACTIVITY) == ENEMY_ACTIVITY_DEAD ? ENEMY_ACTIVITY_DEAD : 0;
    }
    // Slot numbers stop at 199, so 255 cannot be taken for one.
    out[n++] = MS_SECTION_END;

    for (uint32_t t = 0; t < ENEMY_TYPE_COUNT; ++t) {
        uint32_t type = EnemyTypeAddr(t);
        if (Ram_Read8(ram, type + ENEMY_TYPE_END) == 255) break;
        uint32_t action = Ram_Read32(ram, type + ENEMY_TYPE_FIRST_ACTION);
        // The null test must come first, since the id is read through the pointer.
        if (action == 0 || Ram_Read8(ram, action + ENEMY_ACTION_ID) != ENEMY_ACTION_ID_TALK) continue;
        out[n++] = uint8_t(t);
        out[n++] = Ram_Read8(ram, action + ENEMY_ACTION_TALK_STEP);
        out[n++] = Ram_Read8(ram, action + ENEMY_ACTION_TALK_FLAG);
    }
    out[n++] = MS_SECTION_END;

    auto put16 = [&](uint32_t v) {
        out[n++] = uint8_t(v);
        out[n++] = uint8_t(v >> 8);
    };
    // No object number is stored: the position of a code in this section tells its object. Each
    // pass must therefore write exactly one code with its data, even for an empty object, or all
    // later objects would shift.
    for (uint32_t o = 0; o < WORLD_OBJECT_COUNT; ++o) {
        uint32_t obj = WorldObjectAddr(o);
        uint16_t type = Ram_Read16(ram, obj + OBJECT_TYPE_ID);
        if (type == OBJECT_TYPE_NONE) {
            out[n++] = MS_CODE_EMPTY;
            continue;
        }
        // A type id past the type table names no type: nothing to remember.
        int kind = type < OBJECT_TYPE_COUNT ? Ram_Read8(ram, ObjectTypeAddr(type) + OBJECT_TYPE_KIND) : -1;
        uint8_t p0 = Ram_Read8(ram, obj + OBJECT_PARAM0);
        bool param0Kind = false;
        for (uint8_t k : KINDS_PARAM0) param0Kind |= kind == k;
        if (kind < 0 || kind > KIND_MAX_RECORDED) {
            out[n++] = MS_CODE_NOTHING;
        } else if (param0Kind || (kind == KIND_PARAM0_FROM_2 && p0 >= 2)) {
            // Kind 83 with parameter 0 at 0 or 1 does not come here; it falls through to
            // MS_CODE_NOTHING.
            out[n++] = MS_CODE_PARAM0;
            out[n++] = p0;
        } else if (kind == KIND_TWO_PARAMS_A || kind == KIND_TWO_PARAMS_B) {
            out[n++] = MS_CODE_PARAMS01;
            out[n++] = p0;
            out[n++] = Ram_Read8(ram, obj + OBJECT_PARAM1);
        } else if (kind == KIND_ITEM) {
            uint8_t cls = Ram_Read8(ram, obj + OBJECT_CLASS);
            if (cls == OBJECT_CLASS_ITEM_96 || cls == OBJECT_CLASS_ITEM_97 || cls == OBJECT_CLASS_ITEM_98) {
                out[n++] = cls == OBJECT_CLASS_ITEM_96   ? MS_CODE_ITEM_96
                           : cls == OBJECT_CLASS_ITEM_97 ? MS_CODE_ITEM_97
                                                         : MS_CODE_ITEM_98;
                out[n++] = uint8_t(type);
                // Position loses its two low bits to fit 16: x = 10007 is stored as 2501 and comes
                // back as 10004. RestoreItem reads the value as unsigned, so this holds for 0 to
                // 262143.
                put16(uint32_t(Sra(S32(Ram_Read32(ram, obj + OBJECT_X)), 2)));
                put16(uint32_t(Sra(S32(Ram_Read32(ram, obj + OBJECT_Z)), 2)));
                // Height keeps its low 16 bits unscaled, and RestoreItem sign-extends them, so
                // -32768 to 32767 survive.
                put16(Ram_Read32(ram, obj + OBJECT_Y));
                // One byte holds a turn of 4096 units in steps of 16: heading 1000 is stored as 62
                // and comes back as 992.
                if (cls == OBJECT_CLASS_ITEM_96) out[n++] = uint8_t(Sra(S16(Ram_Read16(ram, obj + OBJECT_HEADING)), 4));
                if (cls == OBJECT_CLASS_ITEM_98) out[n++] = uint8_t(Ram_Read16(ram, obj + OBJECT_PARAM_WORD) >> 2);
            } else if (cls == OBJECT_CLASS_LINKED) {
                out[n++] = MS_CODE_LINKED;
                out[n++] = uint8_t(type);
                out[n++] = p0;
            } else {
                out[n++] = MS_CODE_PARAM0;
                out[n++] = p0;
            }
        } else {
            out[n++] = MS_CODE_NOTHING;
        }
    }
    return n;
}

// Reads a stored record no further than its block: a record that ends
// early ends the restore there.
struct RecordReader {
    const uint8_t* ram;
    uint32_t at, end;
    // Callers ask this before each read, because U8 and U16 do not check. That also keeps at from
    // passing end, which would make the unsigned difference huge.
    bool Has(uint32_t n) const { return end - at >= n; }
    uint8_t U8() { return Ram_Read8(ram, at++); }
    uint16_t U16() {
        // Read byte by byte, low byte first as put16 writes it, because a value in a record may
        // start at an odd address.
        uint16_t v = uint16_t(Ram_Read8(ram, at) | Ram_Read8(ram, at + 1) << 8);
        at += 2;
        return v;
    }
};

// The caller must have checked for the data after the code: type and three 16-bit values make 7
// bytes, and codes 96 and 98 add one more.
void RestoreItem(uint8_t* ram, CpuState& cpu, uint32_t obj, uint8_t code, RecordReader& r) {
    uint8_t type = r.U8();
    int32_t x = int32_t(r.U16()) * 4;
    int32_t z = int32_t(r.U16()) * 4;
    int32_t y = S16(r.U16());
    uint8_t extra = (code == MS_CODE_ITEM_97) ? 0 : r.U8();
    // Comes before the field writes so that the reset cannot undo them.
    Core_Call(ram, cpu, ResetObject, {obj});
    uint8_t cls = code == MS_CODE_ITEM_96 ? OBJECT_CLASS_ITEM_96
                  : code == MS_CODE_ITEM_97 ? OBJECT_CLASS_ITEM_97
                                            : OBJECT_CLASS_ITEM_98;
    Ram_Write8(ram, obj + OBJECT_CLASS, cls);
    Ram_Write16(ram, obj + OBJECT_TYPE_ID, type);
    Ram_Write32(ram, obj + OBJECT_X, U32(x));
    Ram_Write32(ram, obj + OBJECT_Z, U32(z));
    Ram_Write32(ram, obj + OBJECT_Y, U32(y));
    if (code == MS_CODE_ITEM_96) {
        Ram_Write16(ram, obj + OBJECT_ROT_Z, ANGLE_QUARTER);
        Ram_Write16(ram, obj + OBJECT_HEADING, uint16_t(extra << 4));
    } else if (code == MS_CODE_ITEM_98) {
        // The stored byte lacks the word's two low bits. The BIOS random number runs to 32767, so
        // the shift gives 0 to 3 to fill them: 503 is stored as 125 and returns as 500 to 503.
        uint32_t spread = Core_Call(ram, cpu, BiosStub_Rand) >> 13;
        Ram_Write16(ram, obj + OBJECT_PARAM_WORD, uint16_t(extra * 4 + spread));
        if (type == TYPE_ROLLING_ITEM) Ram_Write16(ram, obj + OBJECT_ROT_X, ANGLE_QUARTER);
    }
    Ram_Write16(ram, obj + OBJECT_STATE, uint16_t(OBJECT_STATE_FINISHED));
    // The floor under the new place picks the layer: the upper one when the
    // look-up chose it.
    Core_Call(ram, cpu, MapFloorHeight, {U32(x), U32(y), U32(z)});
    // Reads what the floor look-up just left in RAM, so no other look-up may come between the two.
    Ram_Write8(ram, obj + OBJECT_LAYER, Ram_Read16(ram, COLLISION_LAYER_OFFSET) != 0 ? 2 : 1);
    Ram_Write8(ram, obj + OBJECT_PARAM0, 255);
}

// A record that ends early keeps what was applied so far and leaves the remaining objects as they
// were placed.
void ApplyRecord(uint8_t* ram, CpuState& cpu, RecordReader& r) {
    for (;;) {
        if (!r.Has(1)) return;
        uint8_t i = r.U8();
        if (i == MS_SECTION_END) break;
        if (!r.Has(1)) return;
        uint8_t v = r.U8();
        // Slot numbers run to 254 in a byte; only 200 slots exist.
        if (i < ENEMY_SLOT_COUNT) Ram_Write8(ram, EnemySlotAddr(i) + ENEMY_ACTIVITY, v);
    }
    for (;;) {
        if (!r.Has(1)) return;
        uint8_t t = r.U8();
        if (t == MS_SECTION_END) break;
        if (!r.Has(2)) return;
        // Both bytes are taken before the type is tested, so a skipped type still leaves the
        // reader at the next entry. Declarators run left to right, which fixes a as the step and b
        // as the flag.
        uint8_t a = r.U8(), b = r.U8();
        // Only a type that exists and still starts with a talk script takes
        // the progress; anything else would write through a null or foreign
        // pointer.
        if (t >= ENEMY_TYPE_COUNT) continue;
        uint32_t action = Ram_Read32(ram, EnemyTypeAddr(t) + ENEMY_TYPE_FIRST_ACTION);
        if (action == 0 || Ram_Read8(ram, action + ENEMY_ACTION_ID) != ENEMY_ACTION_ID_TALK) continue;
        Ram_Write8(ram, action + ENEMY_ACTION_TALK_STEP, a);
        Ram_Write8(ram, action + ENEMY_ACTION_TALK_FLAG, b);
    }
    for (uint32_t o = 0; o < WORLD_OBJECT_COUNT; ++o) {
        if (!r.Has(1)) return;
        uint32_t obj = WorldObjectAddr(o);
        uint8_t c = r.U8();
        switch (c) {
            case MS_CODE_ITEM_96:
            case MS_CODE_ITEM_98:
                if (!r.Has(8)) return;
                RestoreItem(ram, cpu, obj, c, r);
                break;
            case MS_CODE_ITEM_97:
                if (!r.Has(7)) return;
                RestoreItem(ram, cpu, obj, c, r);
                break;
            case MS_CODE_LINKED: {
                if (!r.Has(2)) return;
                uint8_t type = r.U8(), p0 = r.U8();
                Core_Call(ram, cpu, ResetObject, {obj});
                Ram_Write8(ram, obj + OBJECT_CLASS, OBJECT_CLASS_LINKED);
                Ram_Write16(ram, obj + OBJECT_TYPE_ID, type);
                Ram_Write8(ram, obj + OBJECT_PARAM0, p0);
                break;
            }
            case MS_CODE_PARAM0:
                if (!r.Has(1)) return;
                Ram_Write8(ram, obj + OBJECT_PARAM0, r.U8());
                break;
            case MS_CODE_PARAMS01:
                if (!r.Has(2)) return;
                Ram_Write8(ram, obj + OBJECT_PARAM0, r.U8());
                Ram_Write8(ram, obj + OBJECT_PARAM1, r.U8());
                break;
            case MS_CODE_EMPTY:
                // Removes an object that the fresh placement put back but that was gone when the
                // record was made.
                Ram_Write16(ram, obj + OBJECT_TYPE_ID, OBJECT_TYPE_NONE);
                break;
            // MS_CODE_NOTHING lands here and leaves the object as placed. A new code that carries
            // data needs its own case, or its data would be read as the codes of the next objects.
            default:
                break;
        }
    }
}

}  // namespace

void NewGameReset(uint8_t* ram, CpuState& cpu) {
    Ram_Fill(ram, EVENT_FLAGS, 0, EVENT_FLAGS_SIZE);
    // Must follow the fill, which would otherwise leave the destinations at 0 instead of unset.
    for (uint32_t off : EVENT_FLAG_WARPS) Ram_Write16(ram, EVENT_FLAGS + off, 0xFFFF);
    Ram_Fill(ram, MAP_STATE_HEAP, 0, MAP_STATE_HEAP_SIZE);
    Core_Call(ram, cpu, BlockHeap_Init, {MAP_STATE_HEAP, MAP_STATE_HEAP_SIZE});
    // Zeroing would not do here: offset 0 would turn into a pointer to the start of the heap and
    // count as a record.
    for (uint32_t i = 0; i < MAP_COUNT; ++i) Ram_Write16(ram, MAP_STATE_OFFSETS + 2 * i, MAP_STATE_NO_RECORD);
    Ram_Fill(ram, INVENTORY, 0, INVENTORY_ITEMS);
    Ram_Write8(ram, INVENTORY, 1);
}

void Map_CallFrameHook(uint8_t* ram, CpuState& cpu) {
    // The table pointer is read afresh on each call, so a change of table takes effect with the
    // next call.
    uint32_t table = Ram_Read32(ram, MAP_HOOK_TABLE_PTR);
    Core_CallAddressWith(ram, cpu, Ram_Read32(ram, table + 4), {0});
}

void MapState_OffsetsToPointers(uint8_t* ram, CpuState& cpu) { OffsetsToPointers(ram, cpu[A0]); }
void MapState_PointersToOffsets(uint8_t* ram, CpuState& cpu) { PointersToOffsets(ram, cpu[A0]); }
void MapState_RelocateOwners(uint8_t* ram, CpuState& cpu) { AddToOwners(ram, cpu[A0]); }
void MapState_UnrelocateOwners(uint8_t* ram, CpuState& cpu) { AddToOwners(ram, 0u - cpu[A0]); }

void StoreMapState(uint8_t* ram, CpuState& cpu) {
    uint32_t map = cpu[A0];
    // Map loading can name a map past the ten; such a map has no record.
    if (map >= MAP_COUNT) return;
    // The record is built on the console stack beside the ten block
    // addresses, whose entries the heap updates while it compacts. The
    // lowest 16 bytes stay free for the callees' argument homes.
    Core_StackFrame frame(cpu, 16 + MAP_RECORD_AREA + 4 * MAP_COUNT);
    // The frame holds, from the bottom, 16 spare bytes, the record area and the ten block
    // addresses.
    uint32_t work = frame.Base() + 16;
    uint32_t local = work + MAP_RECORD_AREA;

    uint8_t record[MAP_RECORD_AREA];
    uint32_t length = BuildRecord(ram, record);
    Ram_CopyIn(ram, work, record, length);

    // From here until the addresses are turned back, the heap may move blocks: each owner word
    // points at the entry to update. Both conversions must be done before the first heap call.
    OffsetsToPointers(ram, local);
    AddToOwners(ram, local);
    uint32_t entry = local + 4 * map;
    uint32_t old = Ram_Read32(ram, entry);
    // Freed before the allocation so that the old record's room can serve the new one.
    if (old != 0) Core_Call(ram, cpu, BlockHeap_Free, {old});
    // Rounds up to whole words: the shortest record, two end marks and 396 one-byte codes, is 398
    // bytes and takes 400. The padding is copied too, but ApplyRecord stops after the last object
    // and does not read it.
    uint32_t size = (length + 3) & ~3u;
    uint32_t block = Core_Call(ram, cpu, BlockHeap_Alloc, {MAP_STATE_HEAP, size, entry});
    if (block != 0) Core_Call(ram, cpu, CopyWords, {block, work, size / 4});
    // Also after a failed allocation: the compaction may have moved the
    // other maps' blocks.
    PointersToOffsets(ram, local);
    // Must take off the same address that was added. The new block, owned by its entry, comes to
    // map x 4 this way as well.
    AddToOwners(ram, 0u - local);
}

void RestoreMapState(uint8_t* ram, CpuState& cpu) {
    uint32_t map = cpu[A0];
    if (map >= MAP_COUNT) return;
    Core_StackFrame frame(cpu, 16 + 4 * MAP_COUNT);
    uint32_t local = frame.Base() + 16;
    // Owner words stay relative, since this routine makes no heap call itself.
    OffsetsToPointers(ram, local);
    uint32_t addr = Ram_Read32(ram, local + 4 * map);
    if (addr == 0) return;
    // The record is read no further than its block and never past the
    // arena.
    if (addr < MAP_STATE_HEAP + BLOCK_HEADER_SIZE || addr > MAP_STATE_HEAP_END) return;
    // addr points at the block's data; the header lies directly before it.
    uint32_t size = Ram_Read32(ram, addr - BLOCK_HEADER_SIZE + BLOCK_SIZE);
    uint32_t room = MAP_STATE_HEAP_END - addr;
    RecordReader r{ram, addr, addr + (size < room ? size : room)};
    ApplyRecord(ram, cpu, r);
}

bool MapState_HeapImageSound(const uint8_t* heap, const uint8_t* offsets) {
    constexpr uint32_t END = MAP_STATE_HEAP_SIZE - 4;
    constexpr uint32_t NONE = 0xFFFFFFFFu;
    uint32_t blockOf[MAP_COUNT];
    for (uint32_t& b : blockOf) b = NONE;
    uint32_t h = 0;
    // The chain has to land exactly on the end header; a block that would overshoot it fails the
    // size test below.
    while (h != END) {
        if (h + BLOCK_HEADER_SIZE > END) return false;
        uint8_t state = heap[h + BLOCK_STATE];
        if (state > BLOCK_USED) return false;  // the end header, or a load that no save can finish
        uint32_t size = Buf_Read32(heap + h + BLOCK_SIZE);
        if (size % 4 != 0 || size > END - h - BLOCK_HEADER_SIZE) return false;
        if (state != BLOCK_FREE) {
            uint32_t owner = Buf_Read32(heap + h + BLOCK_OWNER);
            // Owner 12 names map 3. A value between entries, a map past the ten, or a second block
            // for the same map fails.
            if (owner % 4 != 0 || owner / 4 >= MAP_COUNT || blockOf[owner / 4] != NONE) return false;
            blockOf[owner / 4] = h;
        }
        h += BLOCK_HEADER_SIZE + size;
    }
    if (heap[END] != BLOCK_END) return false;
    for (uint32_t m = 0; m < MAP_COUNT; ++m) {
        uint16_t off = Buf_Read16(offsets + 2 * m);
        // Checks both directions: a map without an offset must own no block, and a map with one
        // must own the block whose data starts exactly there.
        if (off == MAP_STATE_NO_RECORD ? blockOf[m] != NONE : blockOf[m] == NONE || blockOf[m] + BLOCK_HEADER_SIZE != off)
            return false;
    }
    return true;
}

// MapState_HeapImageSound has no entry here: it works on host buffers and takes neither ram nor
// cpu.
DM_ROUTINES(DM_ROUTINE(0x8004AC5C, NewGameReset), DM_ROUTINE(0x8004AD18, Map_CallFrameHook),
            DM_ROUTINE(0x8004AD48, MapState_OffsetsToPointers), DM_ROUTINE(0x8004AD98, MapState_RelocateOwners),
            DM_ROUTINE(0x8004AE08, MapState_PointersToOffsets), DM_ROUTINE(0x8004AE54, MapState_UnrelocateOwners),
            DM_ROUTINE(0x8004AEC4, StoreMapState), DM_ROUTINE(0x8004B31C, RestoreMapState));
