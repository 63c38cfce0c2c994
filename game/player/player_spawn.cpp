/*
 * Places the player in the world and rebuilds the state that hangs on it, reading and writing one
 * player record in console memory. On a map change, EnterMap empties the disc queue, forgets the
 * loaded ids and steps the load until its flag clears; only then does it spawn the player, because
 * the spawn asks the new map for its floor height. A new game fills the record, then ends in the
 * full restore, which in turn resets the motion members. Loading a save keeps the stored values
 * and rebuilds equipment, weapon, motion and auras from them.
 */
#include "game/player/player_spawn.h"

#include "console/gpu/ordering_table.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/core_log.h"
#include "core/routine_list.h"
#include "game/core/body_collision.h"
#include "game/core/disc_queue.h"
#include "game/core/game_globals.h"
#include "game/core/game_math.h"
#include "game/core/map_grid.h"
#include "game/core/map_load.h"
#include "game/objects/effect.h"
#include "game/objects/effect_pool.h"
#include "game/player/controller.h"
#include "game/player/player_record.h"
#include "game/player/player_stats.h"
#include "game/render/map_lighting.h"
#include "game/render/model_packs.h"
#include "game/render/overlays.h"

namespace {

// The R and W helpers below add this base and take a bare member offset. The Ram_ functions take a
// full address, so P has to be added by hand there.
constexpr uint32_t P = PLAYER_RECORD;

constexpr uint32_t MAP_LOADING_FLAG = MAP_LOAD_BLOCK + MLB_LOADING;

// The map entry's fades: the screen held under the full tint for a frame,
// then faded in over 33 frames.
constexpr uint32_t FADE_TINT_MODE = 0x82;
constexpr int32_t FADE_FULL = 4096;
// 4096 / 128 is 32 steps, or 33 values with both ends counted.
constexpr int32_t FADE_IN_STEP = -128;

// The auras of the two defence buffs after a load.
constexpr uint32_t AURA_PARAM = 10;
constexpr uint32_t AURA_FLAGS = 0x10;
constexpr uint32_t AURA_GUARD_TYPE = 15;
constexpr uint32_t AURA_ARMOUR_TYPE = 17;

constexpr uint32_t LAYER_UPPER_QUERY = 2, LAYER_LOWER_QUERY = 1;

int32_t RS32(const uint8_t* ram, uint32_t member) { return S32(Ram_Read32(ram, P + member)); }
int16_t RS16(const uint8_t* ram, uint32_t member) { return S16(Ram_Read16(ram, P + member)); }
void W8(uint8_t* ram, uint32_t member, uint32_t v) { Ram_Write8(ram, P + member, uint8_t(v)); }
void W16(uint8_t* ram, uint32_t member, uint32_t v) { Ram_Write16(ram, P + member, uint16_t(v)); }
void W32(uint8_t* ram, uint32_t member, uint32_t v) { Ram_Write32(ram, P + member, v); }

// The eye's height offset: eye drop plus squash (y + this - 1600 is the eye).
int32_t EyeOffset(const uint8_t* ram) { return int32_t(RS16(ram, PLAYER_EYE_DROP)) + RS16(ram, PLAYER_SQUASH); }

uint32_t LoadingFlag(const uint8_t* ram) { return Ram_Read16(ram, MAP_LOADING_FLAG); }

void Fade(uint8_t* ram, CpuState& cpu, int32_t from, int32_t to, int32_t step) {
    Core_Call(ram, cpu, FadeScreen, {FADE_TINT_MODE, U32(from), U32(to), U32(step)});
}

// The loading loop of a map change, then the two display refreshes the
// console made before it placed anyone. A change that never ends is given
// up after ENTER_MAP_STEP_LIMIT steps, with the map as it stands.
void LoadRequestedMap(uint8_t* ram, CpuState& cpu, uint32_t map) {
    uint32_t steps = 0;
    while (LoadingFlag(ram) != 0) {
        // The count is compared before it is raised, so 65536 full passes run, and the next check
        // with the flag still set gives up.
        if (steps++ == ENTER_MAP_STEP_LIMIT) {
            Core_Log("[ERROR] EnterMap: map %u is still loading after %u steps; going on without it\n", map,
                     ENTER_MAP_STEP_LIMIT);
            break;
        }
        Core_Call(ram, cpu, PumpIO);
        Core_Call(ram, cpu, Map_Load);
    }
    // Reached after a give-up too, so the caller goes on in the same way whether or not the load
    // ended.
    Core_Call(ram, cpu, CdQueue_WaitIdle);
    for (int i = 0; i < 2; ++i) Core_Call(ram, cpu, RefreshDisplay);
}

void RequestChange(uint8_t* ram, CpuState& cpu, uint32_t map, uint32_t texture, uint32_t image, uint32_t bank,
                   uint32_t music) {
    // Narrowing to a byte first stops a negative constant from being sign-extended: -1 would go
    // out as 255, not 0xFFFFFFFF.
    const uint32_t none = uint32_t(uint8_t(MAP_SHIFT_NONE));
    Core_Call(ram, cpu, Map_RequestChange, {map, texture, image, bank, music, none, none, none});
}

}  // namespace

// Works on the collision results as they stand in memory and makes no query of its own, so the
// margins are only as fresh as those results.
void CheckPlayerHeadroom(uint8_t* ram, CpuState& cpu) {
    const int32_t feet = AddWrap(RS32(ram, PLAYER_Y), EyeOffset(ram));
    // Surface minus feet plus the eye height is surface minus eye. With y -12800 and no eye offset
    // the eye is at -14400; a surface at -16000 gives -1600, which is below -1000 and kills.
    const int32_t a = AddWrap(SubWrap(S32(Ram_Read32(ram, COLLISION_SURFACE)), feet), PLAYER_EYE_HEIGHT);
    const int32_t b = AddWrap(SubWrap(S32(Ram_Read32(ram, COLLISION_MARK)), feet), PLAYER_EYE_HEIGHT);
    W32(ram, PLAYER_HEADROOM_A, U32(a));
    W32(ram, PLAYER_HEADROOM_B, U32(b));
    if (a < HEADROOM_A_LIMIT) Core_Call(ram, cpu, KillPlayer, {0});
    if (b <= 0) Core_Call(ram, cpu, KillPlayer, {0});
}

void IsPointNearPlayer(uint8_t* ram, CpuState& cpu) {
    const int32_t x = S32(cpu[A0]), y = S32(cpu[A1]), z = S32(cpu[A2]);
    // The caller's radius is widened by the body's, so the test succeeds when the two circles
    // touch, not only when the player's centre is within reach.
    const int32_t radius = AddWrap(S32(cpu[A3]), PLAYER_BODY_RADIUS);
    const int32_t above = S32(Core_StackArg(ram, cpu, 0));
    cpu[V0] = U32(Math_DistanceInCylinder(ram, P + PLAYER_X, x, y, z, radius, PLAYER_BODY_HEIGHT, above));
}

// Leaves position and view angles as they are. The drawn angles are copied from the view angles,
// so the two agree again and GetPlayerView hands out no leftover offset.
void ResetPlayerMotion(uint8_t* ram, CpuState&) {
    // 1.
    for (uint32_t m : {PLAYER_EYE_DROP, PLAYER_BOB_PHASE, PLAYER_SQUASH, PLAYER_VERTICAL_SPEED}) W16(ram, m, 0);
    W8(ram, PLAYER_VERTICAL_STATE, VERTICAL_ON_FLOOR);
    W8(ram, PLAYER_MOVE_STATE, MOVE_NORMAL);
    // 2. The dying count between offsets A and B is left alone.
    for (uint32_t set : {PLAYER_OFFSETS_A, PLAYER_OFFSETS_B, PLAYER_OFFSETS_C})
        for (uint32_t i = 0; i < 3; ++i) W16(ram, set + 2 * i, 0);
    // 3.
    for (uint32_t i = 0; i < 3; ++i) W16(ram, PLAYER_DRAWN_ANGLES + 2 * i, Ram_Read16(ram, P + PLAYER_VIEW_ANGLES + 2 * i));
    // 4.
    W16(ram, PLAYER_STRENGTH_WEIGHT, 4096);
    // Spell numbers start at 0, so an idle state needs this separate value.
    W8(ram, PLAYER_SPELL_FIRING, PLAYER_NONE);
    W16(ram, PLAYER_SPEED_FACTOR, 0);
    W8(ram, PLAYER_RUN_FLAG, 0);
    // 10000 is far above both kill limits (-1000 and 0), so the stored margins read as free until
    // CheckPlayerHeadroom measures them again.
    W32(ram, PLAYER_HEADROOM_A, U32(HEADROOM_AFTER_RESET));
    W32(ram, PLAYER_HEADROOM_B, U32(HEADROOM_AFTER_RESET));
}

// The saved ids are taken as the source; the record pointers, the weapon model and the derived
// stats are made again from them.
void LoadSave(uint8_t* ram, CpuState& cpu) {
    Core_Log("LoadSave\n");
    Core_Call(ram, cpu, EquipItem, {PLAYER_NONE, PLAYER_NONE});
    // Passing the stored id back in reloads its record pointer and model, and turns an id past the
    // weapons into none.
    Core_Call(ram, cpu, EquipWeapon, {Ram_Read8(ram, P + PLAYER_WEAPON)});
    Core_Call(ram, cpu, ResetPlayerMotion);
    // The effects get the address of the position inside the player record, not a copy of the
    // coordinates.
    const uint32_t position = P + PLAYER_X;
    if (RS16(ram, PLAYER_GUARD_BUFF) != 0)
        Core_Call(ram, cpu, SpawnParticleEntity, {AURA_PARAM, AURA_FLAGS, AURA_GUARD_TYPE, position, 0});
    if (RS16(ram, PLAYER_ARMOUR_BUFF) != 0)
        Core_Call(ram, cpu, SpawnParticleEntity, {AURA_PARAM, AURA_FLAGS, AURA_ARMOUR_TYPE, position, 0});
    Core_Call(ram, cpu, RecalcPlayerStats);
}

void EnterMap(uint8_t* ram, CpuState& cpu) {
    // All six arguments are copied out before the first call, since the called routines take their
    // own arguments through the same registers.
    const uint32_t map = cpu[A0], texture = cpu[A1], image = cpu[A2], bank = cpu[A3];
    const uint32_t music = Core_StackArg(ram, cpu, 0), image2 = Core_StackArg(ram, cpu, 1);
    const uint32_t keep = MAP_ID_KEEP;
    // 1-2. Every resource is loaded again.
    Core_Call(ram, cpu, CdQueue_WaitIdle);
    for (uint32_t i = 0; i < MAP_ID_COUNT; ++i) Ram_Write8(ram, MAP_IDS + i, MAP_ID_UNKNOWN);
    // 3-4.
    RequestChange(ram, cpu, map, texture, image, keep, keep);
    // The number serves only the log message; what is loaded was settled by the request.
    LoadRequestedMap(ram, cpu, map & 0xFF);
    // 5. A second image file.
    if (image2 != keep) {
        // A request carries one image, so the second needs its own, made after the first change
        // has ended. The keep values leave the map and texture just loaded in place.
        RequestChange(ram, cpu, keep, keep, image2 & 0xFF, keep, keep);
        LoadRequestedMap(ram, cpu, map & 0xFF);
    }
    // 6-7.
    Core_Call(ram, cpu, Player_Spawn);
    Core_Call(ram, cpu, ResetMapLighting);
    // Equal ends and a zero step keep the tint at 4096, the value the later fade starts from, so
    // the picture does not jump between the two.
    Fade(ram, cpu, FADE_FULL, FADE_FULL, 0);
    // 8.
    if (Ram_Read32(ram, ModelPackEntry(ENTRY_PACK_SLOT)) == 0)
        Core_Call(ram, cpu, RequestModelPack, {ENTRY_PACK_ARCHIVE, ENTRY_PACK_FILE, ENTRY_PACK_SLOT});
    // Waits for the model pack too, if one was requested, so the fade in starts with the disc
    // queue empty.
    Core_Call(ram, cpu, CdQueue_WaitIdle);
    // 9-10. The picture first, then the sound bank and the music.
    Fade(ram, cpu, FADE_FULL, 0, FADE_IN_STEP);
    // No loading loop follows, so EnterMap can return while this change is still under way.
    RequestChange(ram, cpu, keep, keep, keep, bank & 0xFF, music & 0xFF);
}

void GetPlayerView(uint8_t* ram, CpuState& cpu) {
    const uint32_t eye = cpu[A0], angles = cpu[A1];
    Ram_Write32(ram, eye, Ram_Read32(ram, P + PLAYER_X));
    // Smaller y is higher up: y -12800 with no offset puts the eye at -14400, and a drop of 300
    // lowers it to -14100.
    Ram_Write32(ram, eye + 4, U32(SubWrap(AddWrap(RS32(ram, PLAYER_Y), EyeOffset(ram)), PLAYER_EYE_HEIGHT)));
    Ram_Write32(ram, eye + 8, Ram_Read32(ram, P + PLAYER_Z));
    for (uint32_t i = 0; i < 3; ++i) Ram_Write16(ram, angles + 2 * i, Ram_Read16(ram, P + PLAYER_DRAWN_ANGLES + 2 * i));
}

// Copies the maxima, so they must be set beforehand; NewGamePlayer therefore calls this last.
void RestorePlayer(uint8_t* ram, CpuState& cpu) {
    W16(ram, PLAYER_HP, Ram_Read16(ram, P + PLAYER_MAX_HP));
    W16(ram, PLAYER_MP, Ram_Read16(ram, P + PLAYER_MAX_MP));
    for (uint32_t i = 0; i < PLAYER_TIMER_COUNT; ++i) W16(ram, PLAYER_TIMERS + 2 * i, 0);
    W8(ram, PLAYER_FELL_TO_DEATH, 0);
    Core_Call(ram, cpu, ResetPlayerMotion);
}

void NewGamePlayer(uint8_t* ram, CpuState& cpu) {
    // 1.
    W8(ram, PLAYER_LEVEL, 1);
    W32(ram, PLAYER_EXP, 0);
    W32(ram, PLAYER_GOLD, 0);
    W32(ram, PLAYER_HIT_FLASH, 0);  // the flash and its decrement
    // 2. Level 1 is row 0 of the table.
    for (uint32_t b = 0; b < PLAYER_EQUIPMENT_COUNT; ++b) W8(ram, PLAYER_EQUIPMENT + b, PLAYER_NONE);
    // Row n describes level n + 1, so GainExperience takes row 1 when it goes from level 1 to 2.
    const uint32_t row = LevelRowAddr(0);
    W16(ram, PLAYER_MAX_HP, Ram_Read16(ram, row + LEVEL_MAX_HP));
    W16(ram, PLAYER_MAX_MP, Ram_Read16(ram, row + LEVEL_MAX_MP));
    // The step columns are added at later levels, and row 0 holds the starting amount: with 5 in
    // row 0 and 2 in row 1, level 2 has a base of 7.
    W16(ram, PLAYER_BASE_STR, Ram_Read16(ram, row + LEVEL_STR_STEP));
    W16(ram, PLAYER_BASE_MAG, Ram_Read16(ram, row + LEVEL_MAG_STEP));
    W32(ram, PLAYER_EXP_NEXT, Ram_Read32(ram, row + LEVEL_EXP));
    // 3-4.
    Core_Call(ram, cpu, EquipItem, {PLAYER_NONE, PLAYER_NONE});
    W32(ram, PLAYER_LAST_SPELL, 0);
    W8(ram, PLAYER_MAGIC_SPELL, PLAYER_NONE);
    // Id 0 is a real weapon, not an empty hand, so a new game starts armed.
    Core_Call(ram, cpu, EquipWeapon, {0});
    W8(ram, PLAYER_QUICK_SPELL, PLAYER_NONE);
    W8(ram, PLAYER_QUICK_ITEM, PLAYER_NONE);
    // 5.
    W32(ram, PLAYER_X, U32(NEW_GAME_X));
    // Only provisional: Player_Spawn puts the floor's height here, found from x, z and the layer.
    W32(ram, PLAYER_Y, U32(NEW_GAME_Y));
    // A cell is 2048 units wide: x 71680 / 2048 is cell 35, z 98304 / 2048 is cell 48.
    W32(ram, PLAYER_Z, U32(NEW_GAME_Z));
    W16(ram, PLAYER_PITCH, 0);
    W16(ram, PLAYER_YAW, uint16_t(NEW_GAME_YAW));
    W16(ram, PLAYER_ROLL, 0);
    // Player_Spawn tests this for non-zero only, so 5 selects the upper layer.
    W16(ram, PLAYER_LAYER_OFFSET, uint16_t(NEW_GAME_LAYER_OFFSET));
    // 6.
    for (uint32_t s = 0; s < SPELL_COUNT; ++s) Ram_Write8(ram, SpellRecordAddr(s) + SPELL_LEARNED, 0);
    // 7.
    Core_Call(ram, cpu, RestorePlayer);
}

void NewGamePlayerDefaults(uint8_t* ram, CpuState& cpu) {
    // Has to come before NewGamePlayer, whose EquipWeapon call reads this pointer to know where
    // the model goes.
    W32(ram, PLAYER_WEAPON_MODEL, WEAPON_MODEL_BUFFER);
    Core_Call(ram, cpu, NewGamePlayer);
    for (uint32_t i = 0; i < PLAYER_OPTION_COUNT; ++i) W8(ram, PLAYER_OPTION_SOUND + i, 1);
    // Stays 0 until Player_Spawn sets it to 1 on entering a map.
    W8(ram, PLAYER_ALL_AI, 0);
}

// Gives the plain function the ram and cpu signature that the routine table needs.
void HaltPlayerInput(uint8_t* ram, CpuState&) { Player_HaltInput(ram); }

void Player_Spawn(uint8_t* ram, CpuState& cpu) {
    Core_Log("Player_Spawn\n");
    // 1.
    W32(ram, PLAYER_FRAME_COUNTER, 0);
    // 2. On the floor of the player's layer.
    const uint32_t layer = RS16(ram, PLAYER_LAYER_OFFSET) != 0 ? LAYER_UPPER_QUERY : LAYER_LOWER_QUERY;
    const uint32_t x = Ram_Read32(ram, P + PLAYER_X), z = Ram_Read32(ram, P + PLAYER_Z);
    // Must precede the headroom check, which measures from y. The old height is not used, so a
    // stale one does no harm.
    W32(ram, PLAYER_Y, Core_Call(ram, cpu, MapFloorHeightOnLayer,
                                 {layer, x, z, U32(PLAYER_BODY_RADIUS), U32(PLAYER_BODY_HEIGHT)}));
    // 3.
    Core_Call(ram, cpu, CheckPlayerHeadroom);
    // 4.
    W8(ram, PLAYER_ALL_AI, 1);
    // The player was just put on the floor, so a fall or speed left over from the previous map
    // must not carry on.
    W8(ram, PLAYER_VERTICAL_STATE, VERTICAL_ON_FLOOR);
    W16(ram, PLAYER_VERTICAL_SPEED, 0);
    W8(ram, PLAYER_MOVE_STATE, MOVE_NORMAL);
    // 5.
    Player_HaltInput(ram);
    // 6.
    Core_Call(ram, cpu, MarkFootprint, {x, z, U32(PLAYER_BODY_RADIUS), 1});
}

DM_ROUTINES(DM_ROUTINE(0x80025E30, CheckPlayerHeadroom), DM_ROUTINE(0x80025EDC, IsPointNearPlayer),
            DM_ROUTINE(0x80025F30, ResetPlayerMotion), DM_ROUTINE(0x8002601C, LoadSave),
            DM_ROUTINE(0x800260BC, EnterMap), DM_ROUTINE(0x8002791C, GetPlayerView),
            DM_ROUTINE(0x80027994, RestorePlayer), DM_ROUTINE(0x80027A4C, NewGamePlayer),
            DM_ROUTINE(0x80027BCC, NewGamePlayerDefaults), DM_ROUTINE(0x80027C38, HaltPlayerInput),
            DM_ROUTINE(0x80027CA8, Player_Spawn));
