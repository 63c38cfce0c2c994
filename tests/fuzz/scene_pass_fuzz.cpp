// The scene pass and the HUD over hostile records: enemy slots, map objects,
// effects and decorations as map contents and saves leave them, the
// visible-tile grid and its window, the enemy and object types of the
// database, the HUD lists of the executable and the message queue. The
// pass must end, keep its packets inside the packet buffer, write nothing
// outside what a frame's drawing owns, and of the map objects change only
// their drawn flags.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console/gpu/ordering_table.h"
#include "console/system/heap.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/cpu_state.h"
#include "core/function_map.h"
#include "game/core/disc_queue.h"
#include "game/core/game_heap.h"
#include "game/core/sound_system.h"
#include "game/objects/effect.h"
#include "game/objects/enemy.h"
#include "game/objects/world_object.h"
#include "game/render/graphics.h"
#include "game/render/hud.h"
#include "game/render/model_packs.h"
#include "game/render/overlays.h"
#include "game/render/scene_pass.h"
#include "game/render/visible_tiles.h"
#include "tests/fuzz/ram_guard.h"

namespace {

constexpr uint32_t GUARD = 256;
constexpr uint32_t PACKETS = PACKET_AREA_START + GUARD, PACKET_ROOM = 8192;
// Areas no part of the pass writes: the map's tile models and code module.
constexpr uint32_t TILE_MODELS = 0x80130A90, CODE_MODULE = 0x801A1190;

void CheckAt(bool ok, int line) {
    if (ok) return;
    std::fprintf(stderr, "scene_pass_fuzz: check at line %d failed\n", line);
    std::abort();
}
#define Check(ok) CheckAt((ok), __LINE__)

bool Guarded(uint32_t at, uint32_t n, uint8_t value) {
    for (uint32_t i = 0; i < n; ++i)
        if (Ram_Read8(ConsoleRAM, at + i) != value) return false;
    return true;
}

// What the frames may write, in address order.
const RamRange ALLOWED[] = {
    {HUD_SPRITES, HUD_MODELS + HUD_MODEL_SIZE * HUD_MODEL_ROOM},  // the HUD's sprite and model records
    {0x80076370, 0x80076374},                    // the compass's velocity
    {PACKETS, PACKETS + PACKET_ROOM},            // the frame's packets
    {WORLD_OBJECTS, WORLD_OBJECTS + WORLD_OBJECT_SIZE * WORLD_OBJECT_COUNT},  // their drawn flags (checked apart)
    {0x80180124, 0x80190160},  // the current object and its type, the frame's buffer index, packet buffers, ordering tables
    {HUD_MESSAGE_IDS, 0x80194E04},               // the HUD's message queue, the screen tint and flash
    {0x80197224, MAP_DECORATIONS + MAP_DECORATION_SIZE * MAP_DECORATION_COUNT},  // the decorations' frame counter and phases
    {SOUND_BANK_TABLE, SOUND_BANK_TABLE + 130 * 8},  // the banks the entities in view want
    {0x801BA5A8, 0x801BA848 + 4},                // the disc queue the wanted banks are queued on
    {0x801F0000 - 0x4000, 0x801F0000},           // the stack
};

// The regions the input fills, in order; the input is read round again
// when it is shorter than them.
struct Region {
    uint32_t at, size;
};
const Region REGIONS[] = {
    {VT_COLUMN_OFFSET, 8},
    {VISIBLE_TILE_GRID, VISIBLE_GRID_BYTES},
    {ENEMY_SLOTS, ENEMY_SLOT_SIZE * ENEMY_SLOT_COUNT},
    {WORLD_OBJECTS, WORLD_OBJECT_SIZE * WORLD_OBJECT_COUNT},
    {EFFECT_POOL, EFFECT_SLOT_SIZE * EFFECT_SLOT_COUNT},
    {MAP_DECORATIONS, MAP_DECORATION_SIZE * MAP_DECORATION_COUNT},
    {ENEMY_TYPES, ENEMY_TYPE_SIZE * ENEMY_TYPE_COUNT},
    {OBJECT_TYPES, OBJECT_TYPE_SIZE * OBJECT_TYPE_COUNT},
    {HUD_SPRITES, HUD_SPRITE_SIZE * HUD_SPRITE_COUNT + 1},
    {HUD_MODELS, HUD_MODEL_SIZE * HUD_MODEL_ROOM},
    {HUD_MESSAGE_IDS, 32},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t* ram = ConsoleRAM;
    static bool mapped = false;
    if (!mapped) {
        Core_InitFunctionMap();
        mapped = true;
    }
    CpuState cpu{};
    cpu[SP] = 0x801F0000;
    std::memset(ram, 0, RAM_SIZE);
    Core_Call(ram, cpu, Heap_Init, {GAME_HEAP_START, GAME_HEAP_SIZE});
    Core_Call(ram, cpu, BlockHeap_Init, {MODEL_PACK_HEAP, MODEL_PACK_HEAP_SIZE});
    Core_Call(ram, cpu, ClearRendererTables);
    // The disc queue as the life cycle leaves it: a bank wanted in view is
    // queued on it.
    Core_Call(ram, cpu, CdQueue_Init);
    size_t k = 0;
    for (const Region& r : REGIONS)
        for (uint32_t i = 0; i < r.size && size > 0; ++i, ++k) Ram_Write8(ram, r.at + i, data[k % size]);
    Ram_Fill(ram, PACKETS - GUARD, 0xC3, PACKET_ROOM + 2 * GUARD);
    Ram_Fill(ram, TILE_MODELS, 0x5A, GUARD);
    Ram_Fill(ram, CODE_MODULE, 0x5A, GUARD);
    Ram_Write32(ram, CURRENT_PACKET_BUFFER, PACKET_BUFFERS);
    Ram_Write32(ram, PACKET_BUFFERS + PB_START, PACKETS);
    Ram_Write32(ram, PACKET_BUFFERS + PB_END, PACKETS + PACKET_ROOM);
    Ram_Write32(ram, PACKET_BUFFERS + PB_CURRENT, PACKETS);
    Ram_Write32(ram, CURRENT_ORDERING_TABLE, FRAME_ORDERING_TABLES);
    Core_Call(ram, cpu, InitOrderingTableReverse, {FRAME_ORDERING_TABLES, FRAME_OT_ENTRIES});

    static std::vector<uint8_t> before;
    before.assign(ram, ram + RAM_SIZE);
    for (int frame = 0; frame < 3; ++frame) {
        Core_Call(ram, cpu, UpdateHudMessages);
        Hud_WriteValues(ram);
        Core_Call(ram, cpu, DrawHudModels);
        Core_Call(ram, cpu, ShowMouseNotice);
        Core_Call(ram, cpu, DrawWorldEntities);
        Core_Call(ram, cpu, DrawBandOverlay1);
        Core_Call(ram, cpu, DrawScreenTint);
        Core_Call(ram, cpu, DrawScreenFlash);
        Check(cpu[SP] == 0x801F0000);
    }
    Check(OnlyRangesWritten(ram, before, ALLOWED));
    // Of the objects the pass changes bit 7 of the flags (+3: drawn in the
    // last frame), the animation-cache word (+52) of a drawn model, and an
    // ambient sound's next play time (+64, class 31); nothing else.
    for (uint32_t i = 0; i < WORLD_OBJECT_COUNT; ++i) {
        const uint32_t o = WorldObjectAddr(i) & RAM_MASK;
        const bool ambient = before[o + OBJECT_CLASS] == OBJECT_CLASS_AMBIENT;
        for (uint32_t b = 0; b < WORLD_OBJECT_SIZE; ++b) {
            uint8_t kept = b == OBJECT_FLAGS ? 0x7F : 0xFF;
            if ((b >= OBJECT_ANIM_OWNER && b < OBJECT_ANIM_OWNER + 4) || (ambient && b >= AMBIENT_NEXT)) kept = 0;
            Check(((ram[o + b] ^ before[o + b]) & kept) == 0);
        }
    }
    Check(Guarded(PACKETS - GUARD, GUARD, 0xC3));
    Check(Guarded(PACKETS + PACKET_ROOM, GUARD, 0xC3));
    Check(Guarded(TILE_MODELS, GUARD, 0x5A));
    Check(Guarded(CODE_MODULE, GUARD, 0x5A));
    for (uint32_t s = 0; s < MODEL_PACK_SLOTS; ++s) {
        // Packs asked for lie in the model-pack heap, by slot.
        const uint32_t pack = Ram_Read32(ram, ModelPackEntry(s));
        if (pack == 0) continue;
        Check(pack > MODEL_PACK_HEAP && pack < MODEL_PACK_HEAP + MODEL_PACK_HEAP_SIZE);
    }
    return 0;
}

// Seeds: record images with active enemies, objects of the plain, ambient
// and camera-centred classes, effects of each draw control and
// decorations, over a grid visible on both layers.
std::vector<std::vector<uint8_t>> DM_FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    size_t total = 0;
    for (const Region& r : REGIONS) total += r.size;
    for (int variant = 0; variant < 3; ++variant) {
        std::vector<uint8_t> s(total, 0);
        size_t at = 0;
        auto put32 = [&](size_t o, uint32_t v) {
            for (int b = 0; b < 4; ++b) s[o + size_t(b)] = uint8_t(v >> (8 * b));
        };
        put32(at, uint32_t(-10));
        put32(at + 4, uint32_t(-20));
        at += 8;
        for (uint32_t i = 0; i < VISIBLE_GRID_BYTES; ++i) s[at + i] = uint8_t(variant == 2 ? 0xE3 : 0x03);
        at += VISIBLE_GRID_BYTES;
        for (uint32_t i = 0; i < ENEMY_SLOT_COUNT; ++i) {
            const size_t e = at + ENEMY_SLOT_SIZE * i;
            s[e + ENEMY_ACTIVITY] = i % 3 == 0 ? 1 : 0;
            s[e + ENEMY_MODEL] = uint8_t(i * 7 + variant * 100);
            s[e + ENEMY_TYPE] = uint8_t(i % 50);
            s[e + ENEMY_LAYER] = 2;
            put32(e + ENEMY_FLAGS, (i % 4 == 0 ? ENEMY_FLAG_SECOND_VISIBILITY : 0) | (i % 5 == 0 ? ENEMY_FLAG_NO_ANGLES : 0));
            put32(e + ENEMY_X, uint32_t((10 + i % 24) * 2048));
            put32(e + ENEMY_Z, uint32_t((20 + i % 24) * 2048));
        }
        at += ENEMY_SLOT_SIZE * ENEMY_SLOT_COUNT;
        for (uint32_t i = 0; i < WORLD_OBJECT_COUNT; ++i) {
            const size_t o = at + WORLD_OBJECT_SIZE * i;
            s[o + OBJECT_LAYER] = 2;
            s[o + OBJECT_CLASS] = i % 7 == 0 ? OBJECT_CLASS_AMBIENT : i % 11 == 0 ? OBJECT_CLASS_CAMERA_CENTRED : 0;
            s[o + OBJECT_TYPE_ID] = uint8_t(i % 3 == 0 ? 255 : i);
            s[o + OBJECT_TYPE_ID + 1] = uint8_t(variant == 1 ? i & 3 : 0);
            s[o + OBJECT_FLAGS] = uint8_t(i & 3);
            s[o + AMBIENT_WIDTH] = uint8_t(i);
            s[o + AMBIENT_FADE] = uint8_t(i % 4);
            put32(o + OBJECT_X, uint32_t((10 + i % 24) * 2048));
            put32(o + OBJECT_Z, uint32_t((20 + i % 24) * 2048));
        }
        at += WORLD_OBJECT_SIZE * WORLD_OBJECT_COUNT;
        for (uint32_t i = 0; i < EFFECT_SLOT_COUNT; ++i) {
            const size_t e = at + EFFECT_SLOT_SIZE * i;
            s[e + EFFECT_KIND] = i % 2 ? 1 : 255;
            s[e + EFFECT_DRAW_CONTROL] = uint8_t(i & 15);
            s[e + EFFECT_MODEL] = uint8_t(i);
        }
        at += EFFECT_SLOT_SIZE * EFFECT_SLOT_COUNT;
        for (uint32_t i = 0; i < MAP_DECORATION_COUNT; ++i) {
            const size_t d = at + MAP_DECORATION_SIZE * i;
            s[d + MD_SLOT] = uint8_t(i % 5 == 0 ? i : 255);
            s[d + MD_SLOT + 1] = uint8_t(i % 5 == 0 ? 0 : 255);
            s[d + MD_LAYER_MASK] = 2;
            s[d + MD_PHASES] = uint8_t(i % 4);
            s[d + MD_PERIOD] = uint8_t(i % 3);
        }
        at += MAP_DECORATION_SIZE * MAP_DECORATION_COUNT;
        for (uint32_t i = 0; i < ENEMY_TYPE_SIZE * ENEMY_TYPE_COUNT; ++i) s[at + i] = uint8_t(i * 13);
        at += ENEMY_TYPE_SIZE * ENEMY_TYPE_COUNT;
        for (uint32_t i = 0; i < OBJECT_TYPE_SIZE * OBJECT_TYPE_COUNT; ++i) s[at + i] = uint8_t(i * 29);
        at += OBJECT_TYPE_SIZE * OBJECT_TYPE_COUNT;
        for (uint32_t i = 0; i < HUD_SPRITE_COUNT; ++i) s[at + HUD_SPRITE_SIZE * i] = uint8_t(i & 1);
        s[at + HUD_SPRITE_SIZE * HUD_SPRITE_COUNT] = 255;
        at += HUD_SPRITE_SIZE * HUD_SPRITE_COUNT + 1;
        for (uint32_t i = 0; i < HUD_MODEL_ROOM; ++i) {
            s[at + HUD_MODEL_SIZE * i] = uint8_t(i == 14 ? 255 : 1);
            s[at + HUD_MODEL_SIZE * i + HM_SLOT] = uint8_t(i);
        }
        at += HUD_MODEL_SIZE * HUD_MODEL_ROOM;
        for (uint32_t i = 0; i < 8; ++i) s[at + i] = uint8_t(variant == 0 ? 255 : i * 3);
        seeds.push_back(std::move(s));
    }
    return seeds;
}
