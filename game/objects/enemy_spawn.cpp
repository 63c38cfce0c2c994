/*
 * Fills the enemy slots from a map's placements and then moves each used slot between dormant,
 * active, held and dead as the player comes and goes. UpdateEnemies is the per-frame entry: it
 * makes a slot the current enemy, lets UpdateEnemyActivation start it or put it away, and hands an
 * active one to the AI. The activation code reads slot, type and parent from the shared
 * CURRENT_ENEMY, CURRENT_ENEMY_TYPE and PARENT_ENEMY words, so SetCurrentEnemy has to run first.
 * Sleep and death both move the enemy home, where its next start is tested.
 */
#include "game/objects/enemy_spawn.h"

#include "console/system/bios_stubs.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/routine_list.h"
#include "game/core/body_collision.h"
#include "game/core/game_math.h"
#include "game/core/map_grid.h"
#include "game/core/map_load.h"
#include "game/objects/enemy.h"
#include "game/objects/enemy_actions.h"
#include "game/objects/enemy_ai.h"
#include "game/objects/enemy_query.h"
#include "game/objects/enemy_slots.h"
#include "game/objects/world_object.h"
#include "game/player/player_record.h"
#include "platform/render/smooth_motion.h"

namespace {

// The return addresses map hooks see: inside the calling routines.
constexpr uint32_t FINISH_DYING_ADDRESS = 0x8003B9A8;

// Start values of a started enemy's draw members.
constexpr uint8_t START_DRAW_VALUE = 71;
constexpr int16_t START_DRAW_LEVEL = 2048;
constexpr uint8_t DRAW_MODE_LIT = 255;

int32_t S32At(const uint8_t* ram, uint32_t a) { return S32(Ram_Read32(ram, a)); }
int32_t S16At(const uint8_t* ram, uint32_t a) { return S16(Ram_Read16(ram, a)); }
uint32_t TypeOf(const uint8_t* ram, uint32_t slot) { return EnemyTypeAddr(Ram_Read8(ram, slot + ENEMY_TYPE)); }
int32_t Rand(uint8_t* ram, CpuState& cpu) { return S32(Core_Call(ram, cpu, BiosStub_Rand)); }

// Called with +1 when an enemy starts and -1 when it leaves the player's range. The area comes
// from the slot's present position and radius, so the -1 call has to come before the enemy is
// moved.
void Footprint(uint8_t* ram, CpuState& cpu, uint32_t slot, int32_t sign) {
    Core_Call(ram, cpu, MarkFootprint,
              {Ram_Read32(ram, slot + ENEMY_X), Ram_Read32(ram, slot + ENEMY_Z), Ram_Read16(ram, slot + ENEMY_RADIUS),
               U32(sign)});
}

// The horizontal distance from the enemy to the player when it is at most r,
// else -1 (y 0xFFFF: no height test).
int32_t PlayerWithin(const uint8_t* ram, uint32_t slot, int32_t r) {
    return Math_DistanceInCylinder(ram, slot + ENEMY_X, S32At(ram, PLAYER_RECORD + PLAYER_X), 0xFFFF,
                                   S32At(ram, PLAYER_RECORD + PLAYER_Z), r, 0, 0);
}

// There is no slot argument: the parent comes from PARENT_ENEMY, so the answer goes with the
// current enemy. A parent word of 0 counts as not active.
bool ParentActive(const uint8_t* ram) {
    const uint32_t parent = Ram_Read32(ram, PARENT_ENEMY);
    return parent != 0 && Ram_Read8(ram, parent + ENEMY_ACTIVITY) == ENEMY_ACTIVITY_ACTIVE;
}

void Place(uint8_t* ram, CpuState& cpu, uint32_t slot) { Core_Call(ram, cpu, PlaceEnemyAtHome, {slot}); }

// WakeDormant measures the player's distance from the slot's position, so without the move home
// the spawn ring would lie round the spot where the enemy was left.
void Sleep(uint8_t* ram, CpuState& cpu, uint32_t slot) {
    Ram_Write8(ram, slot + ENEMY_ACTIVITY, ENEMY_ACTIVITY_DORMANT);
    Place(ram, cpu, slot);
}

// A summoned enemy has no home to sleep at: the console put it to sleep at
// the home its slot's stale placement bytes named and never freed it, so
// every summon that wandered out of range took one of the ten pool slots
// for the rest of the map. It leaves its slot free, as its death does.
void FreeSummoned(uint8_t* ram, uint32_t slot) {
    // The free kind makes UpdateEnemies skip the slot from the next frame on; the dormant activity
    // keeps the rest of the present pass from running the AI on it.
    Ram_Write8(ram, slot + ENEMY_KIND, ENEMY_KIND_FREE);
    Ram_Write8(ram, slot + ENEMY_ACTIVITY, ENEMY_ACTIVITY_DORMANT);
}

void StartAttempt(uint8_t* ram, CpuState& cpu, uint32_t slot, uint32_t type, int32_t d) {
    // The test takes the slot's position but the type's radius and height, the sizes
    // InitEnemyFromType gives the enemy when it starts. A result of -1 means the spot is free.
    const int32_t found = S32(Core_Call(
        ram, cpu, FindEnemyAt,
        {Ram_Read32(ram, slot + ENEMY_X), Ram_Read32(ram, slot + ENEMY_Y), Ram_Read32(ram, slot + ENEMY_Z),
         Ram_Read16(ram, type + ENEMY_TYPE_RADIUS), Ram_Read16(ram, type + ENEMY_TYPE_HEIGHT)}));
    const uint8_t kind = Ram_Read8(ram, slot + ENEMY_KIND);
    if (found != -1) {
        // The spot is taken: a respawning enemy tries again at its next
        // check, any other waits until the player has left.
        if (kind != ENEMY_KIND_RESPAWNING) Ram_Write8(ram, slot + ENEMY_ACTIVITY, ENEMY_ACTIVITY_HELD);
        return;
    }
    // RespawnEnemy comes before the action is picked because StartEnemy clears the action, phase
    // and action record; the other way round the chosen action would be lost.
    Core_Call(ram, cpu, RespawnEnemy, {slot});
    // A start action of the type is preferred, 21 before 26; a type with neither gets an ordinary
    // choice by the player's distance.
    uint32_t first = Core_Call(ram, cpu, FindEnemyAction, {type, ENEMY_ACT_START_21});
    if (first == 0) first = Core_Call(ram, cpu, FindEnemyAction, {type, ENEMY_ACT_START_26});
    if (first != 0)
        Core_Call(ram, cpu, SetEnemyActionRecord, {slot, first});
    else
        Core_Call(ram, cpu, ChooseEnemyAction, {U32(d)});
}

// Decides whether a dormant enemy starts, stays dormant or becomes held. Attached kinds follow
// their parent, respawning ones roll at each check, and remembered and once kinds start in the
// outermost tile of the range, away from the player.
void WakeDormant(uint8_t* ram, CpuState& cpu, uint32_t slot, uint32_t type) {
    // With a spawn radius byte of 5, spawn is 10240 and the outer limit 12288. A player at 13000
    // gives -1 and nothing changes, at 11000 he is in the ring, and at 9000 he is inside it.
    const int32_t spawn = Ram_Read8(ram, type + ENEMY_TYPE_SPAWN_RADIUS) * ENEMY_RADIUS_TILE;
    const int32_t d = PlayerWithin(ram, slot, spawn + ENEMY_RADIUS_TILE);
    if (d == -1) return;
    const uint8_t kind = Ram_Read8(ram, slot + ENEMY_KIND);
    const uint8_t chance = Ram_Read8(ram, slot + ENEMY_SPAWN_CHANCE);
    // An attached enemy needs neither the chance roll nor the test for a taken spot. While its
    // parent is inactive it stays dormant and is asked again at its next check.
    if (kind == ENEMY_KIND_HIT_ZONE || kind == ENEMY_KIND_CHILD) {
        if (!ParentActive(ram)) return;
        Core_Call(ram, cpu, RespawnEnemy, {slot});
        Core_Call(ram, cpu, ChooseEnemyAction, {U32(d)});
        return;
    }
    if (kind == ENEMY_KIND_RESPAWNING) {
        // A chance of 255 passes without drawing a random number. Otherwise the shifted draw must
        // not exceed the chance: with 100, draws up to 1615 pass. A failed roll leaves the enemy
        // dormant, so it rolls again at its next check.
        if (chance != 255 && chance < Sra(Rand(ram, cpu), 4)) return;
        StartAttempt(ram, cpu, slot, type, d);
        return;
    }
    // The player is already too near for a start: the enemy is held until he has passed the
    // despawn radius. PLAYER_ALL_AI lifts this limit.
    if (d < spawn && Ram_Read8(ram, PLAYER_RECORD + PLAYER_ALL_AI) == 0) {
        Ram_Write8(ram, slot + ENEMY_ACTIVITY, ENEMY_ACTIVITY_HELD);
        return;
    }
    bool start;
    // The once kind gets one roll per approach, as a failed one becomes held. With a chance of
    // 100, draws up to 12927 pass; a chance of 0 never starts it and draws no number. Kinds not
    // named here are held.
    if (kind == ENEMY_KIND_REMEMBERED)
        start = true;
    else if (kind == ENEMY_KIND_ONCE)
        start = !(chance == 0 || chance < Sra(Rand(ram, cpu), 7));
    else
        start = false;
    if (start)
        StartAttempt(ram, cpu, slot, type, d);
    else
        Ram_Write8(ram, slot + ENEMY_ACTIVITY, ENEMY_ACTIVITY_HELD);
}

}  // namespace

// Passes the size of a full set of records, so none is treated as lying past the map's data.
void SpawnMapEnemies(uint8_t* ram, CpuState& cpu) {
    Enemies_SpawnPlacements(ram, cpu, cpu[A0], ENEMY_SLOT_COUNT * ENEMY_PLACEMENT_SIZE);
}

// Each placement record fills the slot of the same number, and a slot without a usable record is
// marked free. No enemy is started here: the slots are left dormant at home for the activation
// rules to wake.
void Enemies_SpawnPlacements(uint8_t* ram, CpuState& cpu, uint32_t placements, uint32_t size) {
    for (uint32_t n = 0; n < ENEMY_SLOT_COUNT; ++n) {
        const uint32_t p = placements + ENEMY_PLACEMENT_SIZE * n, slot = EnemySlotAddr(n);
        // A record past the map's bytes would be whatever the staging buffer
        // held before: no enemy.
        const bool inside = uint64_t(ENEMY_PLACEMENT_SIZE) * (n + 1) <= size;
        const uint8_t kind = inside ? Ram_Read8(ram, p + EP_KIND) : uint8_t(ENEMY_KIND_FREE);
        const uint8_t t = Ram_Read8(ram, p + EP_TYPE);
        Ram_Write8(ram, slot + ENEMY_KIND, kind);
        // A placement naming a type the map did not load (past the 40, or at
        // or after the end of its list, whose action words were never made
        // addresses) has no enemy to fill the slot with.
        if (kind == ENEMY_KIND_FREE || !Enemy_TypeIsLoaded(ram, t)) {
            Ram_Write8(ram, slot + ENEMY_KIND, ENEMY_KIND_FREE);
            Ram_Write8(ram, slot + ENEMY_ACTIVITY, ENEMY_ACTIVITY_DORMANT);
            continue;
        }
        Ram_Write8(ram, slot + ENEMY_PLACED_BYTE, 0);
        Ram_Write8(ram, slot + ENEMY_TYPE, t);
        Ram_Write8(ram, slot + ENEMY_OPTIONS, Ram_Read8(ram, p + EP_OPTIONS));
        Ram_Write8(ram, slot + ENEMY_HOME_LAYER, Ram_Read8(ram, p + EP_LAYER));
        Ram_Write8(ram, slot + ENEMY_HOME_CELL_Z, Ram_Read8(ram, p + EP_CELL_Z));
        Ram_Write8(ram, slot + ENEMY_HOME_CELL_X, Ram_Read8(ram, p + EP_CELL_X));
        Ram_Write8(ram, slot + ENEMY_SPAWN_CHANCE, Ram_Read8(ram, p + EP_CHANCE));
        Ram_Write8(ram, slot + ENEMY_DROP_ITEM, Ram_Read8(ram, p + EP_DROP_ITEM));
        Ram_Write16(ram, slot + ENEMY_HOME_HEADING, Ram_Read16(ram, p + EP_HEADING));
        // The link and the x offset have more than one use. PlaceEnemyAtHome adds them to the home
        // cell as z and x offsets, while UpdateEnemies reads the link of a riding enemy as an
        // object index.
        Ram_Write16(ram, slot + ENEMY_LINK, Ram_Read16(ram, p + EP_LINK));
        Ram_Write16(ram, slot + ENEMY_X_OFFSET, Ram_Read16(ram, p + EP_X_OFFSET));
        Ram_Write8(ram, slot + ENEMY_ACTIVITY, ENEMY_ACTIVITY_DORMANT);
        Ram_Write8(ram, slot + ENEMY_ACTION, 0);
        Ram_Write8(ram, slot + ENEMY_PHASE, ENEMY_PHASE_NONE);
        Ram_Write32(ram, slot + ENEMY_ACTION_RECORD, 0);
        Ram_Write16(ram, slot + ENEMY_HEIGHT_OFFSET, Ram_Read16(ram, p + EP_HEIGHT_OFFSET));
        // PlaceEnemyAtHome reads the radius, height and flags that InitEnemyFromType copies into
        // the slot, so the two calls cannot change places. The flags are tested again below.
        Core_Call(ram, cpu, InitEnemyFromType, {slot});
        Place(ram, cpu, slot);
        const uint32_t type = EnemyTypeAddr(t);
        Ram_Write8(ram, slot + ENEMY_DRAW_VALUE2, Ram_Read8(ram, type + ENEMY_TYPE_DRAW_VALUE2));
        // Attached types are adjusted after the placing, so the position just computed used the
        // record's own offsets. A hit zone takes the type's value wherever its record holds -1
        // (0xFFFF read as signed); the other attached ones become children, whose waking and
        // holding depend on the parent.
        if (Ram_Read32(ram, slot + ENEMY_FLAGS) & ENEMY_FLAG_ATTACHED) {
            if (kind == ENEMY_KIND_HIT_ZONE) {
                if (S16At(ram, slot + ENEMY_X_OFFSET) == -1)
                    Ram_Write16(ram, slot + ENEMY_X_OFFSET, Ram_Read16(ram, type + ENEMY_TYPE_HP));
                if (S16At(ram, slot + ENEMY_HEIGHT_OFFSET) == -1)
                    Ram_Write16(ram, slot + ENEMY_HEIGHT_OFFSET, Ram_Read16(ram, type + ENEMY_TYPE_CHILD_OFFSET));
            } else {
                Ram_Write8(ram, slot + ENEMY_KIND, ENEMY_KIND_CHILD);
                Ram_Write16(ram, slot + ENEMY_HEIGHT_OFFSET, 0);
            }
        }
    }
}

// Copies the type's values over the slot's, so each start brings back the full hit points and the
// normal size. ENEMY_TYPE must be set before, as it selects the type record.
void InitEnemyFromType(uint8_t* ram, CpuState& cpu) {
    const uint32_t slot = cpu[A0], type = TypeOf(ram, slot);
    Ram_Write8(ram, slot + ENEMY_MODEL, Ram_Read8(ram, type + ENEMY_TYPE_MODEL));
    Ram_Write16(ram, slot + ENEMY_HP, Ram_Read16(ram, type + ENEMY_TYPE_HP));
    Ram_Write16(ram, slot + ENEMY_RADIUS, Ram_Read16(ram, type + ENEMY_TYPE_RADIUS));
    Ram_Write16(ram, slot + ENEMY_HEIGHT, Ram_Read16(ram, type + ENEMY_TYPE_HEIGHT));
    Ram_Write32(ram, slot + ENEMY_FLAGS, Ram_Read32(ram, type + ENEMY_TYPE_FLAGS));
    const uint16_t scale = Ram_Read16(ram, type + ENEMY_TYPE_SCALE);
    Ram_Write16(ram, slot + ENEMY_SCALE_X, scale);
    Ram_Write16(ram, slot + ENEMY_SCALE_Y, scale);
    Ram_Write16(ram, slot + ENEMY_SCALE_Z, scale);
}

// Works from the placement bytes kept in the slot, whatever the enemy's present position. Activity
// and footprint are not touched; the callers see to them.
void PlaceEnemyAtHome(uint8_t* ram, CpuState& cpu) {
    const uint32_t slot = cpu[A0];
    // A cell is 2048 units wide: cell 10 with an offset of 1024 gives 21504.
    const int32_t x = AddWrap(Ram_Read8(ram, slot + ENEMY_HOME_CELL_X) * 2048, S16At(ram, slot + ENEMY_X_OFFSET));
    const int32_t z = AddWrap(Ram_Read8(ram, slot + ENEMY_HOME_CELL_Z) * 2048, S16At(ram, slot + ENEMY_LINK));
    Ram_Write32(ram, slot + ENEMY_X, U32(x));
    Ram_Write32(ram, slot + ENEMY_Z, U32(z));
    int32_t y = S32(Core_Call(ram, cpu, MapFloorHeightOnLayer,
                              {Ram_Read8(ram, slot + ENEMY_HOME_LAYER), U32(x), U32(z),
                               Ram_Read16(ram, slot + ENEMY_RADIUS), Ram_Read16(ram, slot + ENEMY_HEIGHT)}));
    // Y grows downward, so a floor found below level 0 is raised to 0. The base floor replaces the
    // result after this limit and is not held to it.
    if (y >= 0) y = 0;
    const uint32_t flags = Ram_Read32(ram, slot + ENEMY_FLAGS);
    if (flags & ENEMY_FLAG_BASE_FLOOR) y = S32At(ram, COLLISION_BASE_FLOOR);
    // Added last, so the offset counts from either floor: -1500 with an offset of -500 gives
    // -2000. Attached enemies are left out, as their field may hold a value taken from the type.
    if (!(flags & ENEMY_FLAG_ATTACHED)) y = AddWrap(y, S16At(ram, slot + ENEMY_HEIGHT_OFFSET));
    Ram_Write32(ram, slot + ENEMY_Y, U32(y));
}

// Makes the slot active with fresh type values, a cleared action and no speed. Position and layer
// are not set here, so the caller must have done it.
void StartEnemy(uint8_t* ram, CpuState& cpu) {
    const uint32_t slot = cpu[A0];
    // A new enemy in the slot (respawned at home, or summoned where another
    // has just gone): smooth motion's pictures between draw it where it
    // starts, not on its way from the last one's place. (The draw pass
    // names an enemy's model by its animation-cache owner word.)
    ZerI_Smooth_RecordRenewed(slot + ENEMY_ANIM_OWNER);
    Core_Call(ram, cpu, InitEnemyFromType, {slot});
    Ram_Write8(ram, slot + ENEMY_ACTIVITY, ENEMY_ACTIVITY_ACTIVE);
    Ram_Write8(ram, slot + ENEMY_ANIMATION, 0);
    Ram_Write16(ram, slot + ENEMY_FRAME, 0);
    Ram_Write8(ram, slot + ENEMY_START_BYTE, 0);
    Ram_Write8(ram, slot + ENEMY_VERTICAL_STATE, ENEMY_ON_FLOOR);
    Ram_Write8(ram, slot + ENEMY_ACTION, 0);
    Ram_Write8(ram, slot + ENEMY_PHASE, ENEMY_PHASE_NONE);
    Ram_Write32(ram, slot + ENEMY_ACTION_RECORD, 0);
    // With option bit 0 set, the heading given by the caller stays. Otherwise it is random: a
    // 15-bit draw shifted by 3 gives 0 to 4095, one full turn.
    if (!(Ram_Read8(ram, slot + ENEMY_OPTIONS) & 1))
        Ram_Write16(ram, slot + ENEMY_HEADING, uint16_t(Sra(Rand(ram, cpu), 3)));
    Ram_Write8(ram, slot + ENEMY_DRAW_VALUE, START_DRAW_VALUE);
    Ram_Write16(ram, slot + ENEMY_VX, 0);
    Ram_Write16(ram, slot + ENEMY_VY, 0);
    Ram_Write16(ram, slot + ENEMY_VZ, 0);
    Ram_Write16(ram, slot + ENEMY_TURN_SPEED, 0);
    Ram_Write16(ram, slot + ENEMY_DRAW_LEVEL, uint16_t(START_DRAW_LEVEL));
    Ram_Write8(ram, slot + ENEMY_DRAW_MODE,
               (Ram_Read32(ram, slot + ENEMY_FLAGS) & ENEMY_FLAG_DRAW_MODE_1) ? 1 : DRAW_MODE_LIT);
    // Needs the radius from InitEnemyFromType and the final start position, so it follows both.
    Footprint(ram, cpu, slot, +1);
}

// The home heading and position go in before StartEnemy, which may replace the heading with a
// random one and marks the footprint where the enemy then stands.
void RespawnEnemy(uint8_t* ram, CpuState& cpu) {
    const uint32_t slot = cpu[A0];
    Ram_Write16(ram, slot + ENEMY_ROLL, 0);
    Ram_Write16(ram, slot + ENEMY_PITCH, 0);
    Ram_Write8(ram, slot + ENEMY_LAYER, Ram_Read8(ram, slot + ENEMY_HOME_LAYER));
    Ram_Write16(ram, slot + ENEMY_HEADING, Ram_Read16(ram, slot + ENEMY_HOME_HEADING));
    Place(ram, cpu, slot);
    Core_Call(ram, cpu, StartEnemy, {slot});
    // A hit zone ends on layer 0 whatever its home layer; the home byte is kept, since
    // PlaceEnemyAtHome finds the floor by it.
    if (Ram_Read8(ram, slot + ENEMY_KIND) == ENEMY_KIND_HIT_ZONE) Ram_Write8(ram, slot + ENEMY_LAYER, 0);
}

// UpdateEnemyActivation has no case for the dead state, so it does not wake the enemy again. The
// kind is kept, so the slot does not become free.
void MarkEnemyDead(uint8_t* ram, CpuState& cpu) {
    const uint32_t slot = cpu[A0];
    Ram_Write8(ram, slot + ENEMY_ACTIVITY, ENEMY_ACTIVITY_DEAD);
    Place(ram, cpu, slot);
}

// Completes deaths in progress at once instead of leaving them to run out. It concerns remembered
// enemies whose death action is running.
void FinishDyingEnemies(uint8_t* ram, CpuState& cpu) {
    for (uint32_t n = 0; n < ENEMY_SLOT_COUNT; ++n) {
        const uint32_t slot = EnemySlotAddr(n);
        if (Ram_Read8(ram, slot + ENEMY_KIND) != ENEMY_KIND_REMEMBERED ||
            Ram_Read8(ram, slot + ENEMY_ACTIVITY) != ENEMY_ACTIVITY_ACTIVE ||
            Ram_Read8(ram, slot + ENEMY_ACTION) != ENEMY_ACT_DEATH ||
            Ram_Read8(ram, slot + ENEMY_PHASE) != ENEMY_PHASE_RUNNING)
            continue;
        // The enemy is passed over while ENEMY_WORK is 0 and the frame is at most 2048; frame
        // 2049, or a nonzero ENEMY_WORK, is enough to finish the death.
        if (S16At(ram, slot + ENEMY_WORK) == 0 && Ram_Read16(ram, slot + ENEMY_FRAME) <= 2048) continue;
        // The hook runs while the slot is still active and the enemy has not yet been moved home.
        Map_CallHook(ram, cpu, MAP_HOOK_ON_ENEMY_DEATH, FINISH_DYING_ADDRESS, slot);
        Ram_Write8(ram, slot + ENEMY_ACTIVITY, ENEMY_ACTIVITY_DEAD);
        Place(ram, cpu, slot);
    }
}

// Takes at most one step between the activity states per call. An active enemy leaves by distance
// whatever its kind; a held one waits for the player to go, or for its parent to stop, before it
// is dormant and can try again.
void UpdateEnemyActivation(uint8_t* ram, CpuState& cpu) {
    const uint32_t slot = Ram_Read32(ram, CURRENT_ENEMY), type = Ram_Read32(ram, CURRENT_ENEMY_TYPE);
    const uint8_t kind = Ram_Read8(ram, slot + ENEMY_KIND);
    const int32_t despawn = Ram_Read8(ram, type + ENEMY_TYPE_DESPAWN_RADIUS) * ENEMY_RADIUS_TILE;
    switch (Ram_Read8(ram, slot + ENEMY_ACTIVITY)) {
        case ENEMY_ACTIVITY_ACTIVE:
            if (PlayerWithin(ram, slot, despawn) == -1) {
                // The footprint has to go before Sleep moves the enemy home, or it would be taken
                // off the wrong place.
                Footprint(ram, cpu, slot, -1);
                if (kind == ENEMY_KIND_SUMMONED)
                    FreeSummoned(ram, slot);
                else
                    Sleep(ram, cpu, slot);
            }
            return;
        case ENEMY_ACTIVITY_HELD:
            if (kind == ENEMY_KIND_SUMMONED) {
                FreeSummoned(ram, slot);
            } else if (kind == ENEMY_KIND_HIT_ZONE || kind == ENEMY_KIND_CHILD) {
                if (!ParentActive(ram)) Sleep(ram, cpu, slot);
            } else if (PlayerWithin(ram, slot, despawn) == -1) {
                Sleep(ram, cpu, slot);
            }
            return;
        case ENEMY_ACTIVITY_DORMANT:
            if (kind == ENEMY_KIND_SUMMONED) {
                FreeSummoned(ram, slot);
                return;
            }
            WakeDormant(ram, cpu, slot, type);
            return;
        default:
            return;
    }
}

// Unlike PlayerWithin, this measures without a range limit, so the choice gets the plain
// horizontal distance however far the player is.
void ReconsiderEnemyAction(uint8_t* ram, CpuState& cpu) {
    const uint32_t slot = Ram_Read32(ram, CURRENT_ENEMY);
    const int32_t d = Math_Distance2D(SubWrap(S32At(ram, slot + ENEMY_X), S32At(ram, PLAYER_RECORD + PLAYER_X)),
                                      SubWrap(S32At(ram, slot + ENEMY_Z), S32At(ram, PLAYER_RECORD + PLAYER_Z)));
    Core_Call(ram, cpu, ChooseEnemyAction, {U32(d)});
}

// Each slot goes through activation, action choice, AI and riding in that order, so each step sees
// what the one before it left.
void UpdateEnemies(uint8_t* ram, CpuState& cpu) {
    Ram_Write32(ram, ACTIVE_ENEMY_COUNT, 0);
    Ram_Write32(ram, ENEMY_LOOP_INDEX, 0);
    for (uint32_t n = 0; n < ENEMY_SLOT_COUNT; ++n) {
        Ram_Write32(ram, ENEMY_LOOP_INDEX, n);
        const uint32_t slot = EnemySlotAddr(n);
        if (Ram_Read8(ram, slot + ENEMY_KIND) == ENEMY_KIND_FREE) continue;
        Core_Call(ram, cpu, SetCurrentEnemy, {slot});
        const uint32_t counter = Ram_Read32(ram, ENEMY_FRAME_COUNTER);
        // With the counter at 5, slots 1, 5, 9 and so on are checked, so a slot has its turn every
        // fourth frame. PLAYER_ALL_AI or a riding player brings the check every frame.
        if ((counter & 3) == (n & 3) || Ram_Read8(ram, PLAYER_RECORD + PLAYER_ALL_AI) != 0 ||
            Ram_Read8(ram, PLAYER_RECORD + PLAYER_MOVE_STATE) == MOVE_RIDING)
            Core_Call(ram, cpu, UpdateEnemyActivation);
        // Read after the check, so an enemy that has just started gets its AI in the same frame
        // and one just put away does not.
        if (Ram_Read8(ram, slot + ENEMY_ACTIVITY) == ENEMY_ACTIVITY_ACTIVE) {
            // The turn goes by the active enemies counted so far, not by slot number, which
            // spreads the choices evenly however the active slots lie. At counter 5 the second,
            // sixth and tenth active enemies choose.
            if ((counter & 3) == (Ram_Read32(ram, ACTIVE_ENEMY_COUNT) & 3)) Core_Call(ram, cpu, ReconsiderEnemyAction);
            Core_Call(ram, cpu, UpdateEnemyAI);
            Ram_Write32(ram, ACTIVE_ENEMY_COUNT, Ram_Read32(ram, ACTIVE_ENEMY_COUNT) + 1);
        }
        const uint32_t type = Ram_Read32(ram, CURRENT_ENEMY_TYPE);
        // Inactive riders are moved too, so their next distance test is made from the object and
        // not from their home.
        if (Ram_Read32(ram, type + ENEMY_TYPE_FLAGS) & ENEMY_FLAG_RIDES_OBJECT) {
            // The link names the ridden object; one outside the object table
            // (the console read past it) leaves the enemy where it is.
            const int32_t o = S16At(ram, slot + ENEMY_LINK);
            if (o >= 0 && o < int32_t(WORLD_OBJECT_COUNT)) {
                const uint32_t obj = WorldObjectAddr(uint32_t(o));
                const int32_t x = S32At(ram, obj + OBJECT_X), z = S32At(ram, obj + OBJECT_Z);
                Ram_Write32(ram, slot + ENEMY_X, U32(x));
                // Y grows downward, so the lift is subtracted: an object at -1000 carries its
                // rider at -1500.
                Ram_Write32(ram, slot + ENEMY_Y, U32(SubWrap(S32At(ram, obj + OBJECT_Y), ENEMY_RIDE_LIFT)));
                Ram_Write32(ram, slot + ENEMY_Z, U32(z));
                // An active rider is turned to face the player; an inactive one keeps its heading.
                if (Ram_Read8(ram, slot + ENEMY_ACTIVITY) == ENEMY_ACTIVITY_ACTIVE)
                    Ram_Write16(ram, slot + ENEMY_HEADING,
                                uint16_t(Math_Atan2Angle(ram, cpu, SubWrap(S32At(ram, PLAYER_RECORD + PLAYER_X), x),
                                                         SubWrap(S32At(ram, PLAYER_RECORD + PLAYER_Z), z))));
            }
        }
    }
    Ram_Write32(ram, ENEMY_LOOP_INDEX, ENEMY_SLOT_COUNT);
    Ram_Write32(ram, ENEMY_FRAME_COUNTER, Ram_Read32(ram, ENEMY_FRAME_COUNTER) + 1);
    Core_Call(ram, cpu, SetCurrentEnemy, {0});
}

// Ties the routines to their console addresses. Enemies_SpawnPlacements has no entry and is called
// directly.
DM_ROUTINES(
    DM_ROUTINE(0x8003B784, PlaceEnemyAtHome),
    DM_ROUTINE(0x8003B848, InitEnemyFromType),
    DM_ROUTINE(0x8003B8BC, StartEnemy),
    DM_ROUTINE(0x8003B984, MarkEnemyDead),
    DM_ROUTINE(0x8003B9A8, FinishDyingEnemies),
    DM_ROUTINE(0x8003BA7C, RespawnEnemy),
    DM_ROUTINE(0x8003C138, ReconsiderEnemyAction),
    DM_ROUTINE(0x8003C2B4, UpdateEnemyActivation),
    DM_ROUTINE(0x80042064, UpdateEnemies),
    DM_ROUTINE(0x800422B8, SpawnMapEnemies));
