#include "game/render/anim_cache.h"

#include <algorithm>

#include "console/geometry/matrix.h"
#include "console/gpu/tmd_reader.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/routine_list.h"
#include "game/core/game_heap.h"
#include "game/render/model_draw.h"
#include "game/render/model_packs.h"
#include "game/render/vertex_cache.h"

namespace {

uint32_t PackLength(const uint8_t* ram, uint32_t pack) { return Ram_Read32(ram, pack + PACK_LENGTH); }

// True when bytes [offset, offset + bytes) of a pack of `length` bytes lie
// inside it.
bool Inside(uint64_t offset, uint64_t bytes, uint32_t length) { return offset + bytes <= length; }

// One vertex stream: its entries from `at`, `count` of them, none read at or
// past `end`.
struct Stream {
    uint32_t at = 0;
    uint32_t count = 0;
    uint64_t end = 0;
};

Stream OpenStream(const uint8_t* ram, uint32_t stream, uint64_t end) {
    if (stream == 0 || uint64_t(stream) + STREAM_ENTRIES > end) return Stream{};
    return Stream{stream + STREAM_ENTRIES, Ram_Read16(ram, stream + STREAM_COUNT), end};
}

// A stream handed to a routine of the table by address alone: it may reach
// up to the end of RAM.
Stream OpenLooseStream(const uint8_t* ram, uint32_t stream) {
    return OpenStream(ram, stream, uint64_t(stream) + Ram_Available(stream));
}

// Walks a stream's entries: run(r) for a run of r vertices, vertex(entry)
// for the address of a vertex entry's x, y, z. Either returns false to stop.
// An entry that would be read past the stream's end ends the walk.
template <typename Run, typename Vertex>
void WalkStream(const uint8_t* ram, const Stream& s, Run run, Vertex vertex) {
    uint64_t at = s.at;
    for (uint32_t i = 0; i < s.count; ++i) {
        if (at + 2 > s.end) return;
        if (Ram_Read16(ram, uint32_t(at)) == STREAM_RUN) {
            if (at + 4 > s.end) return;
            if (!run(uint32_t(Ram_Read16(ram, uint32_t(at) + 2)))) return;
            at += 4;
        } else {
            if (at + 6 > s.end) return;
            if (!vertex(uint32_t(at))) return;
            at += 6;
        }
    }
}

void CopyXyz(uint8_t* ram, uint32_t to, uint32_t from) {
    for (uint32_t k = 0; k < 6; k += 2) Ram_Write16(ram, to + k, Ram_Read16(ram, from + k));
}

// The decoders, writing at most `capacity` vertices of the array: the
// console wrote as far as the stream said, past the heap block or the work
// array.
void Build(uint8_t* ram, uint32_t dest, uint32_t model, const Stream& s, uint32_t capacity) {
    if (capacity == 0) return;
    uint32_t index = 0;
    WalkStream(
        ram, s,
        [&](uint32_t r) {
            const uint32_t n = std::min(r, capacity - index);
            for (uint32_t j = 0; j < n; ++j)
                CopyXyz(ram, dest + ANIM_VERTEX_SIZE * (index + j), model + ANIM_VERTEX_SIZE * (index + j));
            index += n;
            return index < capacity;
        },
        [&](uint32_t entry) {
            CopyXyz(ram, dest + ANIM_VERTEX_SIZE * index, entry);
            ++index;
            return index < capacity;
        });
}

void Apply(uint8_t* ram, uint32_t array, const Stream& s, uint32_t capacity) {
    if (capacity == 0) return;
    uint32_t index = 0;
    WalkStream(
        ram, s,
        [&](uint32_t r) {
            index += std::min(r, capacity - index);
            return index < capacity;
        },
        [&](uint32_t entry) {
            CopyXyz(ram, array + ANIM_VERTEX_SIZE * index, entry);
            ++index;
            return index < capacity;
        });
}

// The blend: differences of up to three consecutive listed vertices form a
// matrix that the geometry library scales by factor / 4096 in one go; the
// scaled differences are added back in 16 bits.
void Blend(uint8_t* ram, CpuState& cpu, uint32_t array, const Stream& s, int32_t factor, uint32_t capacity) {
    if (capacity == 0) return;
    Core_StackFrame frame(cpu, 48);
    const uint32_t matrix = frame.Base(), vector = frame.Base() + 32;
    for (uint32_t k = 0; k < 3; ++k) Ram_Write32(ram, vector + 4 * k, U32(factor));
    uint32_t group[3] = {};
    uint32_t grouped = 0;
    auto flush = [&] {
        if (grouped == 0) return;
        Core_Call(ram, cpu, MatrixScaleColumns, {matrix, vector});
        for (uint32_t v = 0; v < grouped; ++v)
            for (uint32_t k = 0; k < 3; ++k) {
                const uint32_t at = group[v] + 2 * k;
                Ram_Write16(ram, at, uint16_t(Ram_Read16(ram, at) + Ram_Read16(ram, matrix + 6 * v + 2 * k)));
            }
        grouped = 0;
    };
    uint32_t index = 0;
    WalkStream(
        ram, s,
        [&](uint32_t r) {
            flush();
            index += std::min(r, capacity - index);
            return index < capacity;
        },
        [&](uint32_t entry) {
            const uint32_t vertex = array + ANIM_VERTEX_SIZE * index;
            if (grouped == 0) Ram_Fill(ram, matrix, 0, 20);
            for (uint32_t k = 0; k < 3; ++k)
                Ram_Write16(ram, matrix + 6 * grouped + 2 * k,
                            uint16_t(Ram_Read16(ram, entry + 2 * k) - Ram_Read16(ram, vertex + 2 * k)));
            group[grouped++] = vertex;
            if (grouped == 3) flush();
            ++index;
            return index < capacity;
        });
    flush();
}

uint32_t FindVertex(const uint8_t* ram, const Stream& s, uint32_t n) {
    uint32_t count = 0, found = 0;
    WalkStream(
        ram, s,
        [&](uint32_t r) {
            count += r;
            return count <= n;
        },
        [&](uint32_t entry) {
            if (count == n) {
                found = entry;
                return false;
            }
            ++count;
            return true;
        });
    return found;
}

bool IsSlotAddress(uint32_t a) {
    return a >= ANIM_CACHE_SLOTS && a < AnimCacheSlotAddr(ANIM_CACHE_SLOT_COUNT) &&
           (a - ANIM_CACHE_SLOTS) % ANIM_CACHE_SLOT_SIZE == 0;
}

uint16_t SlotState(const uint8_t* ram, uint32_t s) { return Ram_Read16(ram, s + ACS_STATE); }

// The slot an owner word names, 0 when it names none: a word that is not a
// slot's address, or names a slot that is free or held for another owner
// (a cleared cache keeps the words; using such a slot would decode into
// block 0 or share one block between two models).
uint32_t OwnersSlot(const uint8_t* ram, uint32_t owner) {
    const uint32_t s = Ram_Read32(ram, owner);
    if (!IsSlotAddress(s) || SlotState(ram, s) == ANIM_SLOT_FREE || Ram_Read32(ram, s + ACS_OWNER) != owner) return 0;
    return s;
}

uint32_t TakeFreeSlot(uint8_t* ram) {
    for (uint32_t i = 0; i < ANIM_CACHE_SLOT_COUNT; ++i) {
        const uint32_t s = AnimCacheSlotAddr(i);
        if (SlotState(ram, s) == ANIM_SLOT_FREE) {
            Ram_Write16(ram, s + ACS_ANIMATION, ANIM_NONE);
            return s;
        }
    }
    return 0;
}

void FreeSlot(uint8_t* ram, CpuState& cpu, uint32_t s) {
    // An owner word holds whatever a record or a save left there; only a
    // slot's own address is a slot.
    if (!IsSlotAddress(s)) return;
    Ram_Write16(ram, s + ACS_STATE, ANIM_SLOT_FREE);
    // The owner learns that its slot is gone, unless its word has been
    // pointed elsewhere since (the frame loop zeroes the words of records
    // it reuses).
    const uint32_t owner = Ram_Read32(ram, s + ACS_OWNER);
    if (owner != 0 && Ram_Read32(ram, owner) == s) Ram_Write32(ram, owner, 0);
    Core_Call(ram, cpu, Mem_Free, {Ram_Read32(ram, s + ACS_BLOCK)});
    Ram_Write32(ram, s + ACS_BLOCK, 0);
}

void FreeSlotsWhere(uint8_t* ram, CpuState& cpu, bool (*which)(uint16_t)) {
    for (uint32_t i = 0; i < ANIM_CACHE_SLOT_COUNT; ++i) {
        const uint32_t s = AnimCacheSlotAddr(i);
        if (which(SlotState(ram, s))) FreeSlot(ram, cpu, s);
    }
}

uint32_t TmdOf(const uint8_t* ram, uint32_t pack) { return pack + Ram_Read32(ram, pack + PACK_TMD); }
uint32_t ObjectRecord(uint32_t tmd, uint32_t obj) { return tmd + TMD_HEAD_SIZE + TMD_OBJECT_SIZE * obj; }

// A vertex of a TMD object, false when the object or the vertex is not in
// the model.
bool ModelVertex(const uint8_t* ram, uint32_t tmd, uint32_t obj, uint32_t n, int32_t out[3]) {
    if (obj >= Ram_Read32(ram, tmd + TMD_OBJECT_COUNT)) return false;
    const uint32_t record = ObjectRecord(tmd, obj);
    if (n >= Ram_Read32(ram, record + TMD_OBJ_VERTEX_COUNT)) return false;
    const uint32_t v = tmd + TMD_HEAD_SIZE + Ram_Read32(ram, record + TMD_OBJ_VERTEX_OFFSET) + ANIM_VERTEX_SIZE * n;
    for (uint32_t k = 0; k < 3; ++k) out[k] = S16(Ram_Read16(ram, v + 2 * k));
    return true;
}

Stream PackStream(const uint8_t* ram, uint32_t pack, uint32_t n) {
    return OpenStream(ram, Anim_StreamAt(ram, pack, n), uint64_t(pack) + PackLength(ram, pack));
}

}  // namespace

uint32_t Anim_StreamAt(const uint8_t* ram, uint32_t pack, uint32_t stream) {
    const uint32_t length = PackLength(ram, pack);
    const uint64_t entry = uint64_t(Ram_Read32(ram, pack + PACK_STREAMS)) + 4ull * stream;
    if (!Inside(entry, 4, length)) return 0;
    const uint32_t offset = Ram_Read32(ram, pack + uint32_t(entry));
    if (!Inside(offset, STREAM_ENTRIES, length)) return 0;
    return pack + offset;
}

KeyFrameFound Anim_FindKeyFrame(const uint8_t* ram, uint32_t pack, uint32_t animation, int32_t frame) {
    const uint32_t length = PackLength(ram, pack);
    const uint64_t entry = uint64_t(Ram_Read32(ram, pack + PACK_ANIMATIONS)) + 4ull * animation;
    if (!Inside(entry, 4, length)) return {};
    const uint32_t record = Ram_Read32(ram, pack + uint32_t(entry));
    if (!Inside(record, ANIM_KEYS, length)) return {};
    const uint32_t keys = Ram_Read16(ram, pack + record + ANIM_KEY_COUNT);
    if (keys == 0 || !Inside(uint64_t(record) + ANIM_KEYS, 4ull * keys, length)) return {};
    // No caller passes a negative frame; taken as frame 0, so that a first
    // key frame of no duration divides nothing.
    const uint64_t f = frame < 0 ? 0 : uint64_t(frame);
    uint64_t start = 0;
    for (uint32_t k = 0; k < keys; ++k) {
        const uint32_t key = Ram_Read32(ram, pack + record + ANIM_KEYS + 4 * k);
        if (!Inside(key, KEY_BUILD, length)) return {};
        const uint32_t builds = Ram_Read16(ram, pack + key + KEY_BUILD_COUNT);
        if (!Inside(uint64_t(key) + KEY_BUILD, 2ull * builds, length)) return {};
        const uint32_t duration = Ram_Read16(ram, pack + key + KEY_DURATION);
        const bool last = k + 1 == keys;
        if (f >= start + duration) {
            if (last) return KeyFrameFound{int32_t(k), 4096, pack + key};
            start += duration;
            continue;
        }
        // f < start + duration, so the duration is not 0.
        int32_t factor = int32_t(((f - start) << 12) / duration);
        if (Ram_Read16(ram, pack + key + KEY_BACKWARD) != 0) factor = 4096 - factor;
        return KeyFrameFound{int32_t(k), factor, pack + key};
    }
    return {};
}

void FindKeyFrame(uint8_t* ram, CpuState& cpu) {
    const KeyFrameFound key = Anim_FindKeyFrame(ram, cpu[A0], cpu[A1] & 0xFFFF, S32(cpu[A2]));
    Ram_Write32(ram, cpu[A3], U32(key.index));
    Ram_Write32(ram, Core_StackArg(ram, cpu, 0), U32(key.factor));
    cpu[V0] = key.record;
}

// The table's decoders have no count of their own: the work array's size
// bounds them.
void BuildKeyFrame(uint8_t* ram, CpuState& cpu) {
    Build(ram, cpu[A0], cpu[A1], OpenLooseStream(ram, cpu[A2]), ANIM_WORK_VERTEX_COUNT);
}

void ApplyVertexStream(uint8_t* ram, CpuState& cpu) {
    Apply(ram, cpu[A0], OpenLooseStream(ram, cpu[A1]), ANIM_WORK_VERTEX_COUNT);
}

void BlendTowardStream(uint8_t* ram, CpuState& cpu) {
    const uint32_t array = cpu[A0], stream = cpu[A1];
    Blend(ram, cpu, array, OpenLooseStream(ram, stream), S32(cpu[A2]), ANIM_WORK_VERTEX_COUNT);
}

void FindStreamVertex(uint8_t* ram, CpuState& cpu) { cpu[V0] = FindVertex(ram, OpenLooseStream(ram, cpu[A0]), cpu[A1]); }

void AnimCacheGetVertices(uint8_t* ram, CpuState& cpu) {
    const uint32_t owner = cpu[A0], packSlot = cpu[A1] & 0xFFFF, animation = cpu[A2] & 0xFFFF;
    const int32_t frame = S32(cpu[A3]);
    const uint32_t count = Core_StackArg(ram, cpu, 0);
    cpu[V0] = 0;
    // An empty slot has no model to animate (the console read the pack at
    // address 0).
    const uint32_t pack = ModelPack_At(ram, packSlot);
    if (pack == 0) return;

    // 1. A pack without animation: its object 0 as it stands.
    if (Ram_Read32(ram, pack + PACK_ANIMATED) == 0) {
        FreeSlot(ram, cpu, OwnersSlot(ram, owner));
        Ram_Write32(ram, CURRENT_TMD, TmdOf(ram, pack));
        Core_Call(ram, cpu, SelectTmdObject, {0});
        cpu[V0] = 1;
        return;
    }
    // The decoded vertices pass through the 1000-vertex work array: a longer
    // model is drawn unanimated. An animation the pack does not hold (or
    // holds damaged) likewise.
    if (count > ANIM_WORK_VERTEX_COUNT) return;
    const KeyFrameFound key = Anim_FindKeyFrame(ram, pack, animation, frame);
    if (key.index < 0) return;

    // 2. The owner's slot.
    uint32_t s = OwnersSlot(ram, owner);
    bool fresh = true;
    if (s != 0) {
        if (Ram_Read16(ram, s + ACS_PACK_SLOT) == packSlot) {
            fresh = false;
        } else {
            FreeSlot(ram, cpu, s);
            Ram_Write16(ram, s + ACS_ANIMATION, ANIM_NONE);
        }
    } else {
        s = TakeFreeSlot(ram);
        if (s == 0) return;
    }

    // 3. A new slot's block. When the heap has no room, the whole cache is
    // given back once; if that is still not enough (one model larger than
    // the free heap) the model is drawn unanimated this frame, where the
    // console freed and asked again for ever.
    if (fresh) {
        Ram_Write16(ram, s + ACS_PACK_SLOT, uint16_t(packSlot));
        Ram_Write32(ram, s + ACS_OWNER, owner);
        const uint32_t bytes = count * ANIM_VERTEX_SIZE;
        uint32_t block = Core_Call(ram, cpu, Mem_Alloc, {bytes});
        if (block == 0) {
            Core_Call(ram, cpu, AnimCacheFreeAll);
            block = Core_Call(ram, cpu, Mem_Alloc, {bytes});
            if (block == 0) {
                cpu[V0] = 0;
                return;
            }
        }
        Ram_Write32(ram, s + ACS_BLOCK, block);
        Ram_Write32(ram, owner, s);
    }
    const uint32_t block = Ram_Read32(ram, s + ACS_BLOCK);
    const uint64_t packEnd = uint64_t(pack) + PackLength(ram, pack);

    // 5. Decode the key frame when it is not the one the slot holds.
    if (Ram_Read16(ram, s + ACS_ANIMATION) != animation || Ram_Read16(ram, s + ACS_KEY_FRAME) != uint32_t(key.index)) {
        Core_Call(ram, cpu, SelectTmdObject, {0});
        const uint32_t model = Ram_Read32(ram, CURRENT_VERTEX_ARRAY);
        const uint32_t builds = Ram_Read16(ram, key.record + KEY_BUILD_COUNT);
        const uint32_t base = builds > 0 ? Anim_StreamAt(ram, pack, Ram_Read16(ram, key.record + KEY_BUILD)) : 0;
        if (base != 0) {
            Build(ram, block, model, OpenStream(ram, base, packEnd), count);
            for (uint32_t b = 1; b < builds; ++b)
                Apply(ram, block, PackStream(ram, pack, Ram_Read16(ram, key.record + KEY_BUILD + 2 * b)), count);
        } else {
            // No base stream (or one outside the pack): the model's own
            // vertices.
            for (uint32_t w = 0; w < 2 * count; ++w) Ram_Write32(ram, block + 4 * w, Ram_Read32(ram, model + 4 * w));
        }
        const uint32_t target = Anim_StreamAt(ram, pack, Ram_Read16(ram, key.record + KEY_TARGET));
        Ram_Write32(ram, s + ACS_TARGET_STREAM, target == 0 ? 0 : target - pack);
    }

    // 6. Blend a copy toward the target and make it current.
    Ram_Write16(ram, s + ACS_ANIMATION, uint16_t(animation));
    Ram_Write16(ram, s + ACS_KEY_FRAME, uint16_t(key.index));
    for (uint32_t w = 0; w < 2 * count; ++w) Ram_Write32(ram, ANIM_WORK_VERTICES + 4 * w, Ram_Read32(ram, block + 4 * w));
    const uint32_t target = Ram_Read32(ram, s + ACS_TARGET_STREAM);
    if (target != 0) Blend(ram, cpu, ANIM_WORK_VERTICES, OpenStream(ram, pack + target, packEnd), key.factor, count);
    Ram_Write32(ram, CURRENT_VERTEX_ARRAY, ANIM_WORK_VERTICES);
    Ram_Write16(ram, s + ACS_STATE, ANIM_SLOT_USED);
    cpu[V0] = s;
}

void GetAnimatedVertex(uint8_t* ram, CpuState& cpu) {
    const uint32_t packSlot = cpu[A0] & 0xFFFF, animation = cpu[A1] & 0xFFFF, n = cpu[A3];
    const int32_t frame = S32(cpu[A2]);
    const uint32_t out = Core_StackArg(ram, cpu, 0);
    int32_t p[3] = {0, 0, 0};
    bool found = false;
    const uint32_t pack = ModelPack_Loaded(ram, packSlot);
    if (pack != 0) {
        const uint32_t tmd = TmdOf(ram, pack);
        const bool animated = Ram_Read32(ram, pack + PACK_ANIMATED) != 0;
        if (animation >= MODEL_STATIC || !animated) {
            found = ModelVertex(ram, tmd, animation >= MODEL_STATIC ? animation & 0x7F : 0, n, p);
        } else if ((found = ModelVertex(ram, tmd, 0, n, p))) {
            const KeyFrameFound key = Anim_FindKeyFrame(ram, pack, animation, frame);
            if (key.index >= 0) {
                const uint64_t end = uint64_t(pack) + PackLength(ram, pack);
                const uint32_t builds = Ram_Read16(ram, key.record + KEY_BUILD_COUNT);
                for (uint32_t b = 0; b < builds; ++b) {
                    const Stream s = PackStream(ram, pack, Ram_Read16(ram, key.record + KEY_BUILD + 2 * b));
                    if (const uint32_t e = FindVertex(ram, s, n))
                        for (uint32_t k = 0; k < 3; ++k) p[k] = S16(Ram_Read16(ram, e + 2 * k));
                }
                const uint32_t target = Anim_StreamAt(ram, pack, Ram_Read16(ram, key.record + KEY_TARGET));
                if (const uint32_t e = FindVertex(ram, OpenStream(ram, target, end), n))
                    for (uint32_t k = 0; k < 3; ++k) {
                        const int32_t t = S16(Ram_Read16(ram, e + 2 * k));
                        p[k] = AddWrap(p[k], Sra(MulWrap(SubWrap(t, p[k]), key.factor), 12));
                    }
            }
        }
    }
    if (!found) p[0] = p[1] = p[2] = 0;
    for (uint32_t k = 0; k < 3; ++k) Ram_Write16(ram, out + 2 * k, uint16_t(p[k]));
    cpu[V0] = found ? 0 : 1;
}

void GetModelVertexCount(uint8_t* ram, CpuState& cpu) {
    const uint32_t pack = ModelPack_Loaded(ram, cpu[A0] & 0xFFFF);
    const uint32_t selector = cpu[A1] & 0xFFFF;
    cpu[V0] = 0;
    if (pack == 0) return;
    const uint32_t tmd = TmdOf(ram, pack);
    const uint32_t obj = selector >= MODEL_STATIC ? selector & 0x7F : 0;
    if (obj >= Ram_Read32(ram, tmd + TMD_OBJECT_COUNT)) return;
    cpu[V0] = Ram_Read32(ram, ObjectRecord(tmd, obj) + TMD_OBJ_VERTEX_COUNT);
}

void AnimCacheClear(uint8_t* ram, CpuState& cpu) {
    for (uint32_t i = 0; i < ANIM_CACHE_SLOT_COUNT; ++i) {
        Ram_Write16(ram, AnimCacheSlotAddr(i) + ACS_STATE, ANIM_SLOT_FREE);
        Ram_Write32(ram, AnimCacheSlotAddr(i) + ACS_BLOCK, 0);
    }
    cpu[V0] = 0;
}

void AnimCacheAge(uint8_t* ram, CpuState&) {
    for (uint32_t i = 0; i < ANIM_CACHE_SLOT_COUNT; ++i) {
        const uint32_t s = AnimCacheSlotAddr(i);
        const uint16_t state = SlotState(ram, s);
        if (state == ANIM_SLOT_UNUSED || state == ANIM_SLOT_USED) Ram_Write16(ram, s + ACS_STATE, ANIM_SLOT_UNUSED);
    }
}

void AnimCacheFreeSlot(uint8_t* ram, CpuState& cpu) { FreeSlot(ram, cpu, cpu[A0]); }

void AnimCacheFreeAll(uint8_t* ram, CpuState& cpu) {
    FreeSlotsWhere(ram, cpu, [](uint16_t state) { return state != ANIM_SLOT_FREE; });
}

void AnimCacheFreeUnused(uint8_t* ram, CpuState& cpu) {
    FreeSlotsWhere(ram, cpu, [](uint16_t state) { return state == ANIM_SLOT_UNUSED; });
}

void AnimCacheTakeFreeSlot(uint8_t* ram, CpuState& cpu) { cpu[V0] = TakeFreeSlot(ram); }

DM_ROUTINES(DM_ROUTINE(0x800365CC, FindKeyFrame), DM_ROUTINE(0x80036690, BuildKeyFrame),
            DM_ROUTINE(0x80036754, ApplyVertexStream), DM_ROUTINE(0x800367D0, BlendTowardStream),
            DM_ROUTINE(0x80036A8C, FindStreamVertex), DM_ROUTINE(0x80036B08, AnimCacheGetVertices),
            DM_ROUTINE(0x80036DD8, GetAnimatedVertex), DM_ROUTINE(0x8003706C, GetModelVertexCount),
            DM_ROUTINE(0x800370CC, AnimCacheClear), DM_ROUTINE(0x800370FC, AnimCacheAge),
            DM_ROUTINE(0x80037138, AnimCacheFreeSlot), DM_ROUTINE(0x80037184, AnimCacheFreeAll),
            DM_ROUTINE(0x800371F4, AnimCacheFreeUnused), DM_ROUTINE(0x80037264, AnimCacheTakeFreeSlot));
