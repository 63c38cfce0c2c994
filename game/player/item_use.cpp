/*
 * Applies items to the player and the world through two separate entries. ApplyConsumableItem
 * changes HP, MP, status values or base magic, takes one piece and gives an emptied flask back.
 * UseItems_80049108 clears ACTION_FLAG, lets Use::Effect choose an effect by item number, calls
 * the map's own hook, and posts the no-effect message if the flag is still 0. The effects report
 * through that flag: one that found its use calls Used, one that was refused simply returns. The
 * teaching show and the warp run loops of their own, so the call comes back only when they are
 * over.
 */
#include "game/player/item_use.h"

#include <algorithm>

#include "console/geometry/fixed_math.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/core_log.h"
#include "core/routine_list.h"
#include "game/core/archive.h"
#include "game/core/disc_queue.h"
#include "game/core/game_globals.h"
#include "game/core/game_math.h"
#include "game/core/map_load.h"
#include "game/core/progress.h"
#include "game/core/sound_effects.h"
#include "game/core/sound_system.h"
#include "game/menus/menu_mode.h"
#include "game/objects/effect.h"
#include "game/objects/enemy.h"
#include "game/objects/enemy_query.h"
#include "game/objects/enemy_spawn.h"
#include "game/objects/object_command.h"
#include "game/objects/object_pool.h"
#include "game/objects/object_query.h"
#include "game/objects/world_object.h"
#include "game/player/action_button.h"
#include "game/player/controller.h"
#include "game/player/player_damage.h"
#include "game/player/player_record.h"
#include "game/player/player_spawn.h"
#include "game/player/player_stats.h"
#include "game/player/take_object.h"
#include "game/render/hud.h"
#include "game/render/model_packs.h"
#include "game/render/overlays.h"
#include "game/render/scene_pass.h"
#include "game/render/still_screen.h"

namespace {

constexpr uint32_t P = PLAYER_RECORD;
// The return address the map's item hook sees: inside UseItems_80049108.
constexpr uint32_t USE_ITEMS_HOOK_RETURN = 0x80049108 + 0x7A4;

// The reach of item use: the first map object in front of the player.
constexpr int32_t USE_REACH_RADIUS = 800, USE_REACH_HEIGHT = 1700, USE_REACH_ARC = 512;

// The enemy page: the target search and the still pages of archive 6.
constexpr int32_t PAGE_RANGE = 8000, PAGE_DEVIATION = 500;
constexpr uint32_t STILL_GROUP = 6;
// A model byte adds at most 255, so the enemy pages end at 495 and stay clear of the area pages.
constexpr uint32_t ENEMY_PAGE_FIRST = 240, AREA_PAGE_FIRST = 510;

// The beacon: the nearest marked object within this distance sings.
constexpr int32_t BEACON_RANGE = 25000, BEACON_FADE = 29000;
constexpr uint32_t BEACON_SOUND = 9 | 0x8000, BEACON_VOLUME = 110;
constexpr uint16_t BEACON_TYPES[] = {82, 83, 90, 91, 92, 93, 94, 95, 96};

// Sounds of item use, played centred at (100, 100) (a key that opens its
// lock plays the object sound PlayFixedSoundEffect plays, 64).
constexpr uint32_t WAND_SOUND = 8, PLAIN_VOLUME = 100;
constexpr uint32_t CONSUMABLE_SOUND = MENU_SOUND_TWO_STEP;

// The teaching show: the item floats from 1500 to 1000 in front of the eye,
// spinning ever faster, and flashes.
constexpr int32_t SHOW_Y = 200, SHOW_FAR = 1500, SHOW_NEAR = 1000;
constexpr int32_t SHOW_STEP = 64;
constexpr uint8_t SHOW_LAYER = 3, SHOW_DRAW = 1, SHOW_LIGHT = 66;

// The warp: fades of tint mode 1, the pack the map entry needs, half a tile
// in front of the mark.
constexpr uint32_t WARP_TINT_MODE = 1;
constexpr int32_t WARP_FADE_STEP = 256;
constexpr uint32_t WARP_PACK_SLOT = 385, WARP_PACK_FILE = 257;
constexpr int32_t WARP_STAND_OFF = 2048;

int32_t I32(const uint8_t* ram, uint32_t a) { return S32(Ram_Read32(ram, a)); }
int16_t I16(const uint8_t* ram, uint32_t a) { return S16(Ram_Read16(ram, a)); }

void Message(uint8_t* ram, CpuState& cpu, uint32_t id) {
    Core_Call(ram, cpu, PostHudMessage, {id, 0});
}
// Any effect that should keep the no-effect message away has to call this before it returns.
void Used(uint8_t* ram) { Ram_Write32(ram, ACTION_FLAG, 1); }
void Consume(uint8_t* ram, uint32_t item) {
    // The count is a single byte, so taking one from 0 would wrap to 255.
    const uint8_t n = Ram_Read8(ram, INVENTORY + item);
    if (n != 0) Ram_Write8(ram, INVENTORY + item, uint8_t(n - 1));
}
void PlainSound(uint8_t* ram, CpuState& cpu, uint32_t id) {
    Core_Call(ram, cpu, PlaySoundEffect, {id, PLAIN_VOLUME, PLAIN_VOLUME, 0});
}
uint16_t TypeOf(const uint8_t* ram, uint32_t o) { return Ram_Read16(ram, o + OBJECT_TYPE_ID); }

// The still page of archive 6 at index, when the archive holds it. The
// indices come from map data (an enemy's model byte, an area's word), so one
// past the archive shows nothing instead of asking the disc for a file that
// is not there.
bool ShowPage(uint8_t* ram, CpuState& cpu, uint32_t index) {
    // EnemyPage marks the item as used only when this returns true, so an index outside the
    // archive counts as no effect.
    if (index >= Archive_MemberCount(STILL_GROUP)) return false;
    Core_Call(ram, cpu, ShowStillScreen, {STILL_GROUP, index});
    return true;
}

// One use of one item. The position and angles are addresses in ram, the angles being 16-bit
// values with the pitch first and the yaw second. They are read again at each call, so they must
// stay valid for the whole use.
struct Use {
    uint8_t* ram;
    CpuState& cpu;
    uint32_t position, angles, item;

    int32_t Yaw() const { return I16(ram, angles + 2); }
    int32_t Pitch() const { return I16(ram, angles); }

    // The index of the next map object in reach from `first` on, or -1.
    int32_t Reach(uint32_t first) {
        const int32_t i = S32(Core_Call(ram, cpu, FindObjectInReach,
                                        {first, position, U32(USE_REACH_RADIUS), U32(USE_REACH_HEIGHT), U32(Yaw()),
                                         U32(USE_REACH_ARC)}));
        // An index outside the object table becomes -1 as well, so callers may hand any result of
        // 0 or more straight to WorldObjectAddr.
        return i >= 0 && uint32_t(i) < WORLD_OBJECT_COUNT ? i : -1;
    }

    // The key on every object in reach, one after the other.
    void KeyTry() {
        // The search resumes just past the object found last, so one use of a key can open or
        // question several objects, each with its own sound or message. Nothing here takes the key
        // from the inventory.
        for (uint32_t n = 0; n < WORLD_OBJECT_COUNT;) {
            const int32_t i = Reach(n);
            if (i < 0) break;
            const uint32_t o = WorldObjectAddr(uint32_t(i));
            switch (Core_Call(ram, cpu, ObjectTryKey, {o, item})) {
                case KEY_UNLOCKED:
                    Core_Call(ram, cpu, PlayFixedSoundEffect, {});
                    Used(ram);
                    break;
                case KEY_WRONG:
                    Message(ram, cpu, Ram_Read8(ram, o + OBJECT_PARAM6));
                    Used(ram);
                    break;
                case KEY_STAND:
                    Message(ram, cpu, HUD_KEY_STAND);
                    Used(ram);
                    break;
                // Any other answer leaves the flag alone, and the search goes on to the next
                // object.
                default: break;
            }
            n = uint32_t(i) + 1;
        }
    }

    // An object that is not the socket or stand the item belongs in: only a
    // lock that names its own message answers.
    void OtherObject(uint32_t o) {
        // The other answers of ObjectTryKey are ignored here, so the flag stays 0 and the item is
        // kept.
        if (Core_Call(ram, cpu, ObjectTryKey, {o, item}) == KEY_WRONG) {
            Message(ram, cpu, Ram_Read8(ram, o + OBJECT_PARAM6));
            Used(ram);
        }
    }

    void Fill() {
        const int32_t i = Reach(0);
        // Only an answer of exactly 1 counts as water. The well is the second way to fill the
        // flask, and its type is read only when an object was found.
        const bool water = Core_Call(ram, cpu, TestWaterAhead, {position, angles}) == 1;
        if (!water && !(i >= 0 && TypeOf(ram, WorldObjectAddr(uint32_t(i))) == OBJECT_TYPE_WELL)) return;
        // An answer of 0 is taken as success, and only then is the empty flask given up, so a
        // refused full flask costs nothing. The use counts either way, which keeps the no-effect
        // message away at the water.
        if (Core_Call(ram, cpu, AddItem, {ITEM_FULL_FLASK}) == 0) {
            Message(ram, cpu, HUD_FLASK_FILLED);
            Consume(ram, ITEM_EMPTY_FLASK);
        }
        Used(ram);
    }

    void EnemyPage() {
        Core_StackFrame frame(cpu, 8);
        const uint32_t distance = frame.Base();
        const uint32_t slot =
            Core_Call(ram, cpu, FindEnemyTarget,
                      {position, U32(Yaw()), U32(Pitch()), U32(PAGE_RANGE), U32(PAGE_DEVIATION), U32(PAGE_DEVIATION),
                       distance, U32(-1)});
        // The player's layer becomes 1 or 2 here, the numbering that the enemy's layer byte and
        // the area's scratch byte are compared in.
        const uint8_t layer = I16(ram, P + PLAYER_LAYER_OFFSET) != 0 ? 2 : 1;
        // An enemy on the player's layer settles the search, even when its page cannot be shown.
        // With no target, or one on the other layer, the areas are tried instead. Model 12 asks
        // for page 240 + 12 = 252.
        if (slot != 0 && Ram_Read8(ram, slot + ENEMY_LAYER) == layer) {
            if (ShowPage(ram, cpu, ENEMY_PAGE_FIRST + Ram_Read8(ram, slot + ENEMY_MODEL))) Used(ram);
            return;
        }
        for (uint32_t i = 0; i < WORLD_OBJECT_COUNT; ++i) {
            const uint32_t o = WorldObjectAddr(i);
            const uint16_t type = TypeOf(ram, o);
            if (type == OBJECT_TYPE_NONE || type >= OBJECT_TYPE_COUNT) continue;  // free, or past the table
            if (Ram_Read8(ram, ObjectTypeAddr(type) + OBJECT_TYPE_KIND) != OBJECT_KIND_PAGE_AREA) continue;
            if (Ram_Read8(ram, o + OBJECT_SCRATCH) != layer) continue;
            // The shift by 11 turns a position into a tile number, a tile being 2048 units wide: x
            // = 0x1E000 becomes tile 60.
            const uint32_t inside = Core_Call(ram, cpu, IsPlayerInArea,
                                              {U32(Sra(I32(ram, o + OBJECT_X), 11)), U32(Sra(I32(ram, o + OBJECT_Z), 11)),
                                               Ram_Read8(ram, o + OBJECT_PARAM0), Ram_Read8(ram, o + OBJECT_PARAM1),
                                               AREA_ANY_HEIGHT});
            if (inside == 0) continue;
            // The first area in table order that holds the player decides; overlapping areas
            // further on are not looked at.
            if (ShowPage(ram, cpu, AREA_PAGE_FIRST + Ram_Read16(ram, o + OBJECT_PARAM_WORD))) Used(ram);
            return;
        }
    }

    void Wand() {
        // The sound plays with or without a target. Any object in reach counts as a use, but only
        // a switch sets something off, through the number in its first parameter.
        const int32_t i = Reach(0);
        if (i >= 0) {
            const uint32_t o = WorldObjectAddr(uint32_t(i));
            if (TypeOf(ram, o) == OBJECT_TYPE_SWITCH)
                Core_Call(ram, cpu, TriggerObjectsBySwitch, {Ram_Read8(ram, o + OBJECT_PARAM0)});
            Used(ram);
        }
        PlainSound(ram, cpu, WAND_SOUND);
    }

    void Beacon() {
        // While best is -1 the first gap that is not negative is taken without a comparison, so
        // bestGap needs no large starting value. The strict comparison below keeps the lower index
        // when two gaps are equal.
        int32_t best = -1, bestGap = 0;
        for (uint32_t i = 0; i < WORLD_OBJECT_COUNT; ++i) {
            const uint32_t o = WorldObjectAddr(i);
            const uint16_t type = TypeOf(ram, o);
            if (std::find(std::begin(BEACON_TYPES), std::end(BEACON_TYPES), type) == std::end(BEACON_TYPES)) continue;
            const int32_t gap =
                S32(Core_Call(ram, cpu, SphereGap, {o + OBJECT_X, U32(BEACON_RANGE), position, 0, 0}));
            if (gap < 0) continue;
            if (best < 0 || gap < bestGap) {
                best = int32_t(i);
                bestGap = gap;
            }
        }
        if (best < 0) return;
        // The sound gets the address of the object's position, not the player's, so it is heard
        // from where the object stands.
        Core_Call(ram, cpu, PlaySoundEffectAt,
                  {BEACON_SOUND, WorldObjectAddr(uint32_t(best)) + OBJECT_X, BEACON_VOLUME, U32(BEACON_RANGE),
                   U32(BEACON_FADE), 0});
        Used(ram);
    }

    // The loops of TeachShow do not return to the caller between frames, so the sound transfer,
    // the disc queue and the drawing have to be run from here, once for each frame of the show.
    void Frame() {
        Core_Call(ram, cpu, TransferSoundBank);
        Core_Call(ram, cpu, CdQueue_Service);
        Core_Call(ram, cpu, RenderGameFrame, {0, 0});
    }

    // The learned item floats in front of the eye while it turns and flashes.
    void TeachShow() {
        // Without a free slot the show is left out. Learn has stored the spell by then, so only
        // the picture is missing.
        const uint32_t o = Core_Call(ram, cpu, TakeObjectSlot,
                                     {OBJECT_POOL_EFFECT, OBJECT_POOL_SIZE, Ram_Read16(ram, OBJECT_SERIAL_POOL_EFFECT)});
        if (o == 0) return;
        Core_Call(ram, cpu, ResetObject, {o});
        Ram_Write8(ram, o + OBJECT_LAYER, SHOW_LAYER);
        Ram_Write8(ram, o + OBJECT_DRAW, SHOW_DRAW);
        Ram_Write8(ram, o + OBJECT_CLASS, OBJECT_CLASS_NONE);
        Ram_Write8(ram, o + OBJECT_SECOND_LIGHT, SHOW_LIGHT);
        Ram_Write16(ram, o + OBJECT_TYPE_ID, uint16_t(item));
        for (uint32_t k = 0; k < 3; ++k) Ram_Write16(ram, o + OBJECT_ROT_X + 2 * k, 0);

        Core_StackFrame frame(cpu, 24);
        // Two points of three words each fill the 24 bytes. Both are worked out once, from the
        // angles last drawn, so the path stays fixed while the show runs.
        const uint32_t from = frame.Base(), to = from + 12;
        const int32_t pitch = I16(ram, P + PLAYER_DRAWN_ANGLES), yaw = I16(ram, P + PLAYER_DRAWN_ANGLES + 2);
        Core_Call(ram, cpu, PlaceInView, {0, U32(SHOW_Y), U32(SHOW_FAR), U32(pitch), U32(yaw), 0, 0, from});
        Core_Call(ram, cpu, PlaceInView, {0, U32(SHOW_Y), U32(SHOW_NEAR), U32(pitch), U32(yaw), 0, 0, to});
        for (uint32_t k = 0; k < 3; ++k) Ram_Write32(ram, o + OBJECT_X + 4 * k, Ram_Read32(ram, from + 4 * k));

        int32_t spin = 0;
        // Each call raises the turning speed and then turns by it, 4096 being a full circle. With
        // a step of 4 the 64 frames of the approach add up to 4 x (1 + 2 + ... + 64) = 8320, a
        // little over two turns.
        auto turn = [&](int32_t step) {
            spin += step;
            Ram_Write16(ram, o + OBJECT_HEADING, uint16_t((I16(ram, o + OBJECT_HEADING) + spin) & 0xFFF));
        };
        // The weight t reaches 4096, the near point, after 64 frames. It starts at one step rather
        // than 0, so the first frame drawn has already moved.
        for (int32_t t = SHOW_STEP; t <= 4096; t += SHOW_STEP) {
            Core_Call(ram, cpu, LerpObjectPose, {o, from, to, 0, 0, U32(t)});
            turn(4);
            Ram_Write16(ram, o + OBJECT_LIGHT_BLEND, uint16_t(1024 + Geo_SinFixed(ram, (t * 64) & 0xFFF) / 4));
            Frame();
        }
        // Whatever blend the approach left runs down by 64 a frame and stops at exactly 0; from
        // 1024 that takes 16 frames.
        for (int32_t blend = I16(ram, o + OBJECT_LIGHT_BLEND); blend > 0;) {
            blend = std::max(0, blend - 64);
            Ram_Write16(ram, o + OBJECT_LIGHT_BLEND, uint16_t(blend));
            turn(8);
            Frame();
        }
        // The blend then rises to 4096 in 32 frames, the turning still gaining 8 a frame.
        for (int32_t blend = 0; blend < 4096;) {
            blend = std::min(4096, blend + 128);
            Ram_Write16(ram, o + OBJECT_LIGHT_BLEND, uint16_t(blend));
            turn(8);
            Frame();
        }
        // A type of none marks the slot as free; without this the item would stay in the effect
        // pool after the show.
        Ram_Write16(ram, o + OBJECT_TYPE_ID, OBJECT_TYPE_NONE);
    }

    void Learn() {
        // The lists lie one stride apart, one for each teaching item. The subtraction is unsigned,
        // so the item must not be below FIRST_TEACHING_ITEM.
        const uint32_t list = TEACH_LISTS + TEACH_LIST_STRIDE * (item - FIRST_TEACHING_ITEM);
        // A list runs to its end mark, and at most to the next list.
        for (uint32_t k = 0; k < TEACH_LIST_STRIDE; ++k) {
            const uint8_t spell = Ram_Read8(ram, list + k);
            if (spell == TEACH_LIST_END) return;
            // A number past the spell table is skipped before it can be turned into a record
            // address.
            if (spell >= SPELL_COUNT) continue;
            // A known spell is passed over, so the item teaches the next one in its list, one
            // spell for each use. When the whole list is known, the item is kept and the flag
            // stays 0.
            if (Ram_Read8(ram, SpellRecordAddr(spell) + SPELL_LEARNED) != 0) continue;
            // The spell and the inventory are settled before TeachShow, which can return early and
            // draws whole frames. The message is posted after it, so it does not appear during the
            // show.
            Ram_Write8(ram, SpellRecordAddr(spell) + SPELL_LEARNED, 1);
            Consume(ram, item);
            TeachShow();
            Message(ram, cpu, HUD_SPELL_LEARNED);
            Used(ram);
            return;
        }
    }

    void Jewel() {
        const int32_t i = Reach(0);
        if (i < 0) return;
        const uint32_t o = WorldObjectAddr(uint32_t(i));
        if (TypeOf(ram, o) != OBJECT_TYPE_SOCKET) {
            OtherObject(o);
            return;
        }
        // The first parameter tells what the socket holds. Once the jewel's number is written
        // there, a further jewel is refused here and stays in the inventory.
        if (Ram_Read8(ram, o + OBJECT_PARAM0) != OBJECT_LOCK_NONE) return;  // already filled
        Ram_Write8(ram, o + OBJECT_PARAM0, uint8_t(ITEM_JEWEL));
        Ram_Write16(ram, o + OBJECT_STATE, 0);
        Used(ram);
        Consume(ram, item);
        Core_Call(ram, cpu, CreateLinkedObject, {o, ITEM_JEWEL});
    }

    void SetMark(uint32_t k) {
        const int32_t i = Reach(0);
        if (i < 0) return;
        const uint32_t o = WorldObjectAddr(uint32_t(i));
        // A stand that already holds something is treated like an unrelated object: its lock may
        // answer with a message, but no mark is set and the item is kept.
        if (TypeOf(ram, o) != OBJECT_TYPE_WARP_STAND || Ram_Read8(ram, o + OBJECT_PARAM0) != OBJECT_LOCK_NONE) {
            OtherObject(o);
            return;
        }
        // A mark takes three bytes, a 16-bit object index and then the map number. Warp reads the
        // same layout, so the two must change together. Setting mark k again replaces the older
        // place.
        const uint32_t mark = EVENT_FLAGS + EVENT_FLAG_WARPS[k];
        Ram_Write16(ram, mark, uint16_t(i));
        Ram_Write8(ram, mark + 2, Ram_Read8(ram, MAP_IDS + MAP_ID_MAP));
        Ram_Write16(ram, o + OBJECT_STATE, 0);
        Ram_Write8(ram, o + OBJECT_SCRATCH, 0);
        Used(ram);
        Consume(ram, item);
        Core_Call(ram, cpu, CreateLinkedObject, {o, item});
    }

    void Fade(int32_t from, int32_t to, int32_t step) {
        Core_Call(ram, cpu, FadeScreen, {WARP_TINT_MODE, U32(from), U32(to), U32(step)});
    }
    // The map change's loading loop, given up (with a line) when it never
    // ends, like the map entry's.
    void WaitMapLoaded(uint32_t map) {
        // The loading word is tested before the first step, so nothing is run when no load is
        // under way. After the limit the caller carries on as if the load had ended.
        for (uint32_t steps = 0; Ram_Read16(ram, MAP_LOAD_BLOCK + MLB_LOADING) != 0; ++steps) {
            if (steps == ENTER_MAP_STEP_LIMIT) {
                Core_Log("[ERROR] UseItems_80049108: map %u is still loading after %u steps; going on without it\n",
                         map, ENTER_MAP_STEP_LIMIT);
                return;
            }
            Core_Call(ram, cpu, PumpIO);
            Core_Call(ram, cpu, Map_Load);
        }
    }

    // The order matters. The checks come first, so a refused warp costs no MP and leaves the flag
    // at 0. The map is changed at full tint, and the player is moved only after the loading,
    // because the target position is read from the object table as the new map has filled it.
    void Warp(uint32_t k) {
        const uint32_t current = Ram_Read8(ram, MAP_IDS + MAP_ID_MAP);
        if (current == NO_WARP_MAP) return;
        const uint32_t mark = EVENT_FLAGS + EVENT_FLAG_WARPS[k];
        const uint16_t index = Ram_Read16(ram, mark);
        const uint8_t map = Ram_Read8(ram, mark + 2);
        // The whole word says "unset" (placed object 255 is a mark like any
        // other), and a mark from a damaged save names a placed object of
        // one of the ten maps or nothing.
        if (index == WARP_UNSET || index >= OBJECT_PLACED_COUNT || map >= MAP_COUNT) return;
        const uint16_t mp = Ram_Read16(ram, P + PLAYER_MP);
        // Having exactly the cost is enough, and the subtraction after this test cannot go below
        // 0.
        if (mp < WARP_MP_COST) return;
        Ram_Write16(ram, P + PLAYER_MP, uint16_t(mp - WARP_MP_COST));
        Fade(0, 4096, WARP_FADE_STEP);
        Core_Call(ram, cpu, FinishDyingEnemies);

        // A load already under way is finished before the new request is made. The argument serves
        // only the log line.
        WaitMapLoaded(map);
        // For a mark on the current map the first two places of the request say keep, while the
        // third names the map in both cases.
        const uint32_t m = map == current ? MAP_ID_KEEP : map;
        const uint32_t none = uint32_t(uint8_t(MAP_SHIFT_NONE));
        Core_Call(ram, cpu, Map_RequestChange, {m, m, map, MAP_ID_KEEP, MAP_ID_KEEP, none, none, none});
        WaitMapLoaded(map);
        Core_Call(ram, cpu, CdQueue_WaitIdle);

        const uint32_t o = WorldObjectAddr(index);
        const int32_t heading = I16(ram, o + OBJECT_HEADING);
        Core_StackFrame frame(cpu, 8);
        const uint32_t dir = frame.Base();
        Core_Call(ram, cpu, DirectionFromAngle, {U32(heading), dir});
        // The direction is scaled with 4096 as one, so a part of 4096 gives 4096 x 2048 >> 12 =
        // 2048 units in front of the object. The 64-bit type keeps the product from overflowing.
        const int64_t dx = I32(ram, dir), dz = I32(ram, dir + 4);
        Ram_Write32(ram, P + PLAYER_X, U32(int32_t(I32(ram, o + OBJECT_X) + ((dx * WARP_STAND_OFF) >> 12))));
        Ram_Write32(ram, P + PLAYER_Y, Ram_Read32(ram, o + OBJECT_Y));
        Ram_Write32(ram, P + PLAYER_Z, U32(int32_t(I32(ram, o + OBJECT_Z) + ((dz * WARP_STAND_OFF) >> 12))));
        // Half a turn away from the object's heading, so the player stands facing it.
        const uint16_t yaw = uint16_t(heading + 2048);
        Ram_Write16(ram, P + PLAYER_YAW, yaw);
        Ram_Write8(ram, P + PLAYER_MOVE_STATE, MOVE_NORMAL);
        for (uint32_t a = 0; a < 3; ++a) Ram_Write16(ram, P + PLAYER_OFFSETS_B + 2 * a, 0);
        // The drawn angles take over the view angles in one go, so that the next picture does not
        // start from the angles held before the warp.
        for (uint32_t a = 0; a < 3; ++a)
            Ram_Write16(ram, P + PLAYER_DRAWN_ANGLES + 2 * a, Ram_Read16(ram, P + PLAYER_VIEW_ANGLES + 2 * a));
        Used(ram);

        // A fade from full to full with step 0 holds the tint while the pack is looked up and
        // requested.
        Fade(4096, 4096, 0);
        // A pack whose entry is already filled is not requested a second time.
        if (Ram_Read32(ram, ModelPackEntry(WARP_PACK_SLOT)) == 0)
            Core_Call(ram, cpu, RequestModelPack, {MODEL_PACK_ARCHIVE, WARP_PACK_FILE, WARP_PACK_SLOT});
        Fade(4096, 0, -WARP_FADE_STEP);
        Core_Call(ram, cpu, SetScreenTint, {255, 0, 0, 0});  // off
        // The first request left the last two map places at keep. This one sets them and keeps the
        // other three, after the screen is visible again.
        Core_Call(ram, cpu, Map_RequestChange,
                  {MAP_ID_KEEP, MAP_ID_KEEP, MAP_ID_KEEP, map, map, none, none, none});
    }

    void Effect() {
        switch (item) {
            case 82: Fill(); break;
            case 84:
                // The clock is set, not added to, so a second use while it runs starts it over
                // instead of lengthening it. Items 86 and 87 work the same way.
                Ram_Write16(ram, P + PLAYER_REVEAL, uint16_t(REVEAL_FRAMES));
                Consume(ram, item);
                Used(ram);
                break;
            case 85: EnemyPage(); break;
            case 86:
                Consume(ram, item);
                Ram_Write16(ram, P + PLAYER_MP_FULL, uint16_t(BUFF_FRAMES));
                Used(ram);
                break;
            case 87:
                Consume(ram, item);
                Ram_Write16(ram, P + PLAYER_MAGIC_BUFF, uint16_t(BUFF_FRAMES));
                Used(ram);
                // This comes after the clock is written, so the recalculation already meets the
                // new value.
                Core_Call(ram, cpu, RecalcPlayerStats);
                break;
            case 88: Wand(); break;
            case 89: Beacon(); break;
            case 90: case 91: case 92: case 93: case 94: Learn(); break;
            case 99: case 100: case 101: case 102: case 104:
            case 106: case 107: case 108: case 109: KeyTry(); break;
            case 103: Jewel(); break;
            case 111: case 112: case 113: Warp(item - FIRST_WARP_ITEM); break;
            case 114: case 115: case 116: SetMark(item - FIRST_WARP_MARK_ITEM); break;
            default: break;  // 83, 95-98, 105, 110: their use is elsewhere or the map's
        }
    }
};

}  // namespace

// HP and MP are worked on in 32-bit locals and capped once at the end: HP 250 of 300 with item 77
// makes 350 and is stored as 300. An item that is not held changes nothing. One that is held but
// has no case below is still taken, so callers should pass consumables only.
void ApplyConsumableItem(uint8_t* ram, CpuState& cpu) {
    const uint32_t item = cpu[A0];
    if (item >= INVENTORY_ITEMS || Ram_Read8(ram, INVENTORY + item) == 0) return;
    int32_t hp = Ram_Read16(ram, P + PLAYER_HP), mp = Ram_Read16(ram, P + PLAYER_MP);
    // ClearPlayerStatus works on the player record, so the locals are written out before it and
    // read back afterwards. Without the reading back, the final write would undo any change it
    // made to HP or MP.
    auto cure = [&] {
        Ram_Write16(ram, P + PLAYER_HP, uint16_t(hp));
        Ram_Write16(ram, P + PLAYER_MP, uint16_t(mp));
        Core_Call(ram, cpu, ClearPlayerStatus);
        hp = Ram_Read16(ram, P + PLAYER_HP);
        mp = Ram_Read16(ram, P + PLAYER_MP);
    };
    switch (item) {
        case 71: {
            // Paralysis ends at once. Slow, weakness and darkness are only cut down to 64, and
            // values already at or below 64 stay as they are.
            if (I16(ram, P + PLAYER_PARALYSIS) > 0) Ram_Write16(ram, P + PLAYER_PARALYSIS, 0);
            if (I16(ram, P + PLAYER_SLOW) > 64) Ram_Write16(ram, P + PLAYER_SLOW, 64);
            for (uint32_t level : {PLAYER_WEAKNESS, PLAYER_DARKNESS}) {
                if (I16(ram, P + level) > 64) {
                    Ram_Write16(ram, P + level, 64);
                    Ram_Write16(ram, P + level + 2, 0);  // its target
                }
            }
            break;
        }
        case 72: mp += 40; break;
        case 73:
            // The base value itself grows, so the gain is not tied to a clock; the recalculation
            // has to follow it.
            Ram_Write16(ram, P + PLAYER_BASE_MAG, uint16_t(Ram_Read16(ram, P + PLAYER_BASE_MAG) + 1));
            Core_Call(ram, cpu, RecalcPlayerStats);
            break;
        case 74: hp += 40; break;
        case 75:
            Ram_Write16(ram, P + PLAYER_POISON, 0);
            hp += 15;
            break;
        case 76:
            hp = Ram_Read16(ram, P + PLAYER_MAX_HP);
            mp = Ram_Read16(ram, P + PLAYER_MAX_MP);
            cure();
            break;
        case 77: hp += 100; break;
        case 78: mp += 50; break;
        case 79: cure(); break;
        case 80:
            // The sums may pass the maxima for a moment while the cure runs; the cap after the
            // switch brings them back.
            hp += 100;
            mp += 50;
            cure();
            break;
        default: break;
    }
    // The maxima are read only now, so a change made to them by a routine called in the switch
    // already counts.
    hp = std::min<int32_t>(hp, Ram_Read16(ram, P + PLAYER_MAX_HP));
    mp = std::min<int32_t>(mp, Ram_Read16(ram, P + PLAYER_MAX_MP));
    Ram_Write16(ram, P + PLAYER_HP, uint16_t(hp));
    Ram_Write16(ram, P + PLAYER_MP, uint16_t(mp));
    Consume(ram, item);
    // The emptied flask comes back. The console added it without a limit,
    // and its count byte wrapped to 0 after 255; no count goes past the
    // inventory's limit.
    if (item >= ITEM_FULL_FLASK && item <= LAST_CONSUMABLE_ITEM) {
        const uint8_t n = Ram_Read8(ram, INVENTORY + ITEM_EMPTY_FLASK);
        if (n < INVENTORY_COUNT_MAX) Ram_Write8(ram, INVENTORY + ITEM_EMPTY_FLASK, uint8_t(n + 1));
    }
    Core_Call(ram, cpu, PlayMenuSound, {CONSUMABLE_SOUND});
}

void UseItems_80049108(uint8_t* ram, CpuState& cpu) {
    const uint32_t position = cpu[A0], angles = cpu[A1], item = cpu[A2];
    // Cleared first, so the result of an earlier action cannot pass for the result of this one.
    Ram_Write32(ram, ACTION_FLAG, 0);
    Use use{ram, cpu, position, angles, item};
    // An item outside this range has no built-in effect, but the map's hook is still asked about
    // it.
    if (item >= FIRST_WORLD_ITEM && item <= LAST_WORLD_ITEM) use.Effect();

    // The map's own meaning of the item, after the built-in one.
    const uint32_t ra = cpu[RA];
    // The register is shared by the routines, so the caller's own return address is kept aside and
    // put back after the hook.
    cpu[RA] = USE_ITEMS_HOOK_RETURN;
    Core_CallAddressWith(ram, cpu, Map_HookAddress(ram, MAP_HOOK_ON_USE_ITEM), {position, angles, item});
    cpu[RA] = ra;
    if (Ram_Read32(ram, ACTION_FLAG) == 0) Message(ram, cpu, HUD_ITEM_NO_EFFECT);
    // Done whatever the outcome, so walking or turning from before the use does not carry on after
    // it.
    Player_HaltInput(ram);
}

DM_ROUTINES(DM_ROUTINE(0x8001A0BC, ApplyConsumableItem), DM_ROUTINE(0x80049108, UseItems_80049108));
