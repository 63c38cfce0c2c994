/*
 * Runs the per-update behaviour of the world objects: doors, hidden and linked objects, levers,
 * panels, traps, teleport pads, falling items and area triggers. UpdateObjects walks the record
 * table in index order, publishes the current record and its type in two RAM words, and UpdateOne
 * picks a routine by the record's class byte. Each routine is a small state machine kept wholly in
 * the record itself (state, animation time, parameter bytes, scratch bytes), so nothing survives
 * between calls outside the RAM image. The routines change the map grid through footprint tables,
 * template blocks or a direct shape write, and reach other objects through command calls, switch
 * triggers or direct writes to their records. SlideLinkedObject is the step shared by stands and
 * sockets: it carries a linked item into place and answers 1 on the frame it arrives.
 */
#include "game/objects/object_update.h"

#include "console/geometry/fixed_math.h"
#include "console/geometry/gte_access.h"
#include "console/system/bios_stubs.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/routine_list.h"
#include "game/core/body_collision.h"
#include "game/core/disc_queue.h"
#include "game/core/game_math.h"
#include "game/core/map_grid.h"
#include "game/core/map_load.h"
#include "game/core/progress.h"
#include "game/core/sound_effects.h"
#include "game/objects/effect_emitters.h"
#include "game/objects/effect_hits.h"
#include "game/objects/object_command.h"
#include "game/objects/object_pool.h"
#include "game/objects/object_query.h"
#include "game/objects/world_object.h"
#include "game/player/player_record.h"
#include "game/player/player_spawn.h"
#include "game/render/overlays.h"

namespace {

// The return address the map hooks see: inside UpdateObjects.
constexpr uint32_t UPDATE_OBJECTS_ADDRESS = 0x80039948;

constexpr uint32_t P = PLAYER_RECORD;

// Members of one object, by offset.
struct Obj {
    uint8_t* ram;
    // RAM address of the record, not its index. Obj is a view that owns nothing, so copies of it
    // name the same record and every write shows at once to code that reads the RAM directly.
    uint32_t a;
    uint8_t U8(uint32_t m) const { return Ram_Read8(ram, a + m); }
    uint16_t U16(uint32_t m) const { return Ram_Read16(ram, a + m); }
    // The same half-word may be read signed or unsigned. Speeds, headings and states go through
    // I16 so that negative values survive; the animation time goes through U16 so that adding a
    // step gives a plain positive sum to compare with 4096.
    int16_t I16(uint32_t m) const { return S16(Ram_Read16(ram, a + m)); }
    int32_t I32(uint32_t m) const { return S32(Ram_Read32(ram, a + m)); }
    // The writers cut the value to the member's width, so a sum must be tested before it is stored
    // if its overflow matters.
    void W8(uint32_t m, uint32_t v) const { Ram_Write8(ram, a + m, uint8_t(v)); }
    void W16(uint32_t m, int32_t v) const { Ram_Write16(ram, a + m, uint16_t(v)); }
    void W32(uint32_t m, int32_t v) const { Ram_Write32(ram, a + m, U32(v)); }
    int16_t State() const { return I16(OBJECT_STATE); }
    void SetState(int32_t s) const { W16(OBJECT_STATE, s); }
    // Several classes use a range of state numbers as a frame counter: counting the state on by
    // one each update is their delay, and the state they count up to is the next action. Changing
    // one of those state constants therefore changes a waiting time.
    void CountOn() const { SetState(State() + 1); }
    void SetScale(int32_t s) const {
        W16(OBJECT_SCALE_Z, s);
        W16(OBJECT_SCALE_Y, s);
        W16(OBJECT_SCALE_X, s);
    }
};

// The object a member names by index, or 0: map data may name any index,
// and one past the table (or the "none" word 0xFFFF) names no object.
uint32_t ObjectAt(uint32_t index) { return index < WORLD_OBJECT_COUNT ? WorldObjectAddr(index) : 0; }
// A slot is free when its type id is the "none" id, whatever its class byte says. Stand, Socket
// and Grower take this as the sign that the item has been picked up.
bool IsFree(const uint8_t* ram, uint32_t o) { return Ram_Read16(ram, o + OBJECT_TYPE_ID) == OBJECT_TYPE_NONE; }
// The linked-object pool's slot a stand or socket names, or 0.
uint32_t LinkedObject(const uint8_t* ram, uint32_t o) {
    const uint32_t k = Ram_Read8(ram, o + OBJECT_PARAM1);
    return k < OBJECT_POOL_LINKED_SIZE ? WorldObjectAddr(OBJECT_POOL_LINKED + k) : 0;
}

void Sound(uint8_t* ram, CpuState& cpu, uint32_t o, uint32_t id) { Core_Call(ram, cpu, PlayObjectSound, {o, id}); }
void TypeSound(uint8_t* ram, CpuState& cpu, uint32_t o, uint32_t t) {
    Sound(ram, cpu, o, Ram_Read8(ram, t + OBJECT_TYPE_SOUND));
}

// Result 0 means the body fits at the point. Any other result stands for what it met, which Trap
// hands on to DeliverHit as the target.
uint32_t MoveTest(uint8_t* ram, CpuState& cpu, int32_t x, int32_t y, int32_t z, int32_t radius, uint32_t height,
                  uint32_t mask) {
    return Core_Call(ram, cpu, MoveWithCollision, {U32(x), U32(y), U32(z), U32(radius), height, mask});
}

bool PlayerInArea(uint8_t* ram, CpuState& cpu, int32_t cx, int32_t cz, uint32_t w, uint32_t d, int32_t height) {
    return Core_Call(ram, cpu, IsPlayerInArea, {U32(cx), U32(cz), w, d, U32(height)}) != 0;
}
// An area of cells from the object's own cell.
bool PlayerInOwnArea(uint8_t* ram, CpuState& cpu, const Obj& s, uint32_t w, uint32_t d) {
    // The arithmetic shift rounds down, so a position just below 0 falls in cell -1 and not in
    // cell 0. The object's own cell is the area's first corner, not its centre; AreaPanel works
    // out a centred area itself.
    return PlayerInArea(ram, cpu, Sra(s.I32(OBJECT_X), MAP_TILE_SHIFT), Sra(s.I32(OBJECT_Z), MAP_TILE_SHIFT), w, d,
                        s.I32(OBJECT_Y));
}

// Applies a footprint table at the object's position, turned by its heading. The callers here use
// variant 1 for the open cells and variant 0 for the shut ones.
void Footprint(uint8_t* ram, CpuState& cpu, const Obj& s, uint32_t layer, uint32_t table, uint32_t variant,
               uint32_t light) {
    Core_Call(ram, cpu, ApplyFootprintTable,
              {layer, U32(s.I32(OBJECT_X)), U32(s.I32(OBJECT_Z)), s.U16(OBJECT_HEADING), table, variant, light});
}

void Block(uint8_t* ram, CpuState& cpu, uint32_t layer, uint32_t sx, uint32_t sz, uint32_t dx, uint32_t dz,
           uint32_t w, uint32_t d, uint32_t heading) {
    // The heading turns the block as it is copied. The copy mask is fixed, so heights and light
    // values of the destination cells stay as they were.
    Core_Call(ram, cpu, CopyMapBlock, {layer, sx, sz, dx, dz, w, d, heading, BLOCK_COPY_DOOR});
}

void Command(uint8_t* ram, CpuState& cpu, uint32_t index, uint32_t command, uint32_t value = 0) {
    Core_Call(ram, cpu, ApplyObjectCommand, {index, command, value});
}

void Revealed(uint8_t* ram, CpuState& cpu, uint32_t o, uint32_t reveal, uint32_t tile) {
    Core_Call(ram, cpu, SetObjectRevealed, {o, reveal, tile});
}

// The animation run on by step; true once it passes its end, where it is
// held at 4095.
bool AnimationForward(const Obj& s, int32_t step) {
    // The sum is held in 32 bits and compared before anything wraps. With a step of 64 from 0 the
    // 64th call reaches 4096, stores 4095 and returns true.
    const int32_t v = s.U16(OBJECT_ANIM_TIME) + step;
    s.W16(OBJECT_ANIM_TIME, v);
    if (v < 4096) return false;
    s.W16(OBJECT_ANIM_TIME, 4095);
    return true;
}

// The animation run back by step; true once it reaches its start, where it
// is held at 0.
bool AnimationBack(const Obj& s, int32_t step) {
    // The difference is cut to 16 signed bits so that passing below 0 shows as a negative number.
    // From 4095 with a step of 64, the 64th call gives -1, which is stored as 0 and reported as
    // done.
    const int16_t v = int16_t(s.U16(OBJECT_ANIM_TIME) - step);
    s.W16(OBJECT_ANIM_TIME, v);
    if (v > 0) return false;
    s.W16(OBJECT_ANIM_TIME, 0);
    return true;
}

// --- Doors and mechanisms --------------------------------------------------

void DoorWithFootprint(uint8_t* ram, CpuState& cpu, const Obj& s, uint32_t t) {
    // State 0 is shut and idle. State 1 swings open, the states from DOOR_STATE_OPEN count the
    // frames it stands open, DOOR_STATE_CLOSING_CHECK waits for a clear doorway, and
    // DOOR_STATE_CLOSING swings back to 0.
    const int16_t state = s.State();
    const uint8_t layer = s.U8(OBJECT_LAYER);
    if (state == 1) {
        // The time is 0 only before the first step of the swing, so the sound plays once per
        // opening.
        if (s.U16(OBJECT_ANIM_TIME) == 0) TypeSound(ram, cpu, s.a, t);
        const int32_t v = s.U16(OBJECT_ANIM_TIME) + DOOR_SWING_STEP;
        s.W16(OBJECT_ANIM_TIME, v);
        // The cells open part way through the swing. The test is for equality, so it fires only if
        // the swing starts from 0 and DOOR_OPEN_AT is a multiple of DOOR_SWING_STEP; keep both
        // true when changing either number.
        if (v == DOOR_OPEN_AT) Footprint(ram, cpu, s, layer, DOOR_FOOTPRINT_TABLE, 1, FOOTPRINT_KEEP_LIGHT);
        if (v >= 4096) {
            s.W16(OBJECT_ANIM_TIME, 4095);
            s.SetState(DOOR_STATE_OPEN);
        }
    } else if (state >= DOOR_STATE_OPEN && state < DOOR_STATE_CLOSING_CHECK) {
        s.CountOn();
    } else if (state == DOOR_STATE_CLOSING_CHECK) {
        // While something stands within the radius the state stays here and the test is made again
        // on the next update. Only a clear result lets the cells turn solid, so the door does not
        // shut on a body.
        if (MoveTest(ram, cpu, s.I32(OBJECT_X), s.I32(OBJECT_Y), s.I32(OBJECT_Z), DOOR_CLEAR_RADIUS, DOOR_CLEAR_HEIGHT,
                     DOOR_CLEAR_MASK) == 0) {
            // The shut footprint goes in before the leaf starts to move back, so the cells are
            // changed for the whole closing swing.
            Footprint(ram, cpu, s, layer, DOOR_FOOTPRINT_TABLE, 0, FOOTPRINT_KEEP_LIGHT);
            s.SetState(DOOR_STATE_CLOSING);
            TypeSound(ram, cpu, s.a, t);
        }
    } else if (state == DOOR_STATE_CLOSING) {
        if (AnimationBack(s, DOOR_SWING_STEP)) s.SetState(0);
    } else if (state > DOOR_STATE_CLOSING) {
        s.CountOn();
    }
}

// Only odd lock values inside the toggle range hold a door open. An even value in the range lets
// it shut, and a value outside the range has no say here.
bool HeldOpenByToggle(uint8_t lock) { return lock >= LOCK_TOGGLE_FIRST && lock <= LOCK_TOGGLE_LAST && (lock & 1); }

// The same state cycle as DoorWithFootprint, but the cells come from three template blocks lying
// side by side, and a toggle lock can open the door and keep it open.
void DoorOfBlocks(uint8_t* ram, CpuState& cpu, const Obj& s, uint32_t t) {
    const uint32_t w = Ram_Read8(ram, t + OBJECT_TYPE_BLOCK_WIDTH), d = Ram_Read8(ram, t + OBJECT_TYPE_BLOCK_DEPTH);
    // Block k of the template: 0 open, 1 half open, 2 shut.
    auto block = [&](uint32_t k) {
        // The blocks follow one another in x, each as wide as the type's block width. With a width
        // of 3, block 2 starts 6 cells beyond the source x in OBJECT_PARAM3.
        Block(ram, cpu, s.U8(OBJECT_LAYER), s.U8(OBJECT_PARAM3) + k * w, s.U8(OBJECT_PARAM4), s.U8(OBJECT_PARAM1),
              s.U8(OBJECT_PARAM2), w, d, s.U16(OBJECT_HEADING));
    };
    const int16_t state = s.State();
    const uint8_t lock = s.U8(OBJECT_PARAM0);
    if (state == 0) {
        // A toggle that turns odd starts the opening by itself; the swing then begins on the next
        // update.
        if (HeldOpenByToggle(lock)) s.SetState(1);
    } else if (state == 1) {
        if (s.U16(OBJECT_ANIM_TIME) == 0) {
            // The half-open block goes in on the first frame, before the time leaves 0; the open
            // block replaces it when the time equals DOOR_OPEN_AT.
            block(1);
            TypeSound(ram, cpu, s.a, t);
        }
        const int32_t v = s.U16(OBJECT_ANIM_TIME) + DOOR_SWING_STEP;
        s.W16(OBJECT_ANIM_TIME, v);
        if (v == DOOR_OPEN_AT) block(0);
        if (v >= 4096) {
            s.W16(OBJECT_ANIM_TIME, 4095);
            s.SetState(DOOR_STATE_OPEN);
        }
    } else if (state >= DOOR_STATE_OPEN && state < DOOR_STATE_CLOSING_CHECK) {
        s.CountOn();
    } else if (state == DOOR_STATE_CLOSING_CHECK) {
        // A toggle still odd keeps the door waiting in this state, without even testing the
        // doorway. Once it turns even the door shuts on the first update that finds the way clear.
        if (HeldOpenByToggle(lock)) return;
        if (MoveTest(ram, cpu, s.I32(OBJECT_X), s.I32(OBJECT_Y), s.I32(OBJECT_Z), BLOCK_DOOR_CLEAR_RADIUS,
                     DOOR_CLEAR_HEIGHT, DOOR_CLEAR_MASK) == 0) {
            s.SetState(DOOR_STATE_CLOSING);
            // Closing runs the blocks the other way: half open at the start of the swing, and
            // fully shut only when the animation is back at 0.
            block(1);
            TypeSound(ram, cpu, s.a, t);
        }
    } else if (state == DOOR_STATE_CLOSING) {
        if (AnimationBack(s, DOOR_SWING_STEP)) {
            s.SetState(0);
            block(2);
        }
    } else if (state > DOOR_STATE_CLOSING) {
        s.CountOn();
    }
}

// The double door's counter (+64) and the heading it was placed with (+66).
constexpr uint32_t LEAF_COUNTER = OBJECT_SCRATCH;
// Heading of the shut door. It is the reference both for the side the player stands on and for the
// direction of the clearance test, since the live heading changes while the leaves swing.
constexpr uint32_t LEAF_REST_HEADING = OBJECT_SCRATCH + 2;
constexpr uint8_t LEAF_SWINGING = 129;
// Depth biases for the leaves. While the door works, the two leaves take opposite choices of NEAR
// and FAR; at rest both get the SHUT value.
constexpr int16_t LEAF_BIAS_NEAR = -200, LEAF_BIAS_FAR = 240, LEAF_BIAS_SHUT = -50;
constexpr int32_t LEAF_TURN = 32;
// Marks on the one counter that times the whole cycle. It opens over 0 to 31, jumps to 280, stands
// open over 280 to 299, shuts over 300 to 331 and comes to rest at 332. The standing time is
// LEAF_SHUT_FROM less LEAF_OPEN_FROM, here 20 frames, and the opening and shutting spans must stay
// equal or the leaves end at another heading.
constexpr int16_t LEAF_OPEN_BLOCK_AT = 24, LEAF_SWUNG = 31, LEAF_OPEN_FROM = 280, LEAF_SHUT_FROM = 300,
                  LEAF_SHUT = 332;

// Drives two records from one: this object holds the state, the counter and the block numbers, and
// the second leaf is only turned, animated and given a depth bias. The second leaf's own state is
// neither read nor written here.
void DoubleDoor(uint8_t* ram, CpuState& cpu, const Obj& s, uint32_t t) {
    if (s.State() == 0) return;
    // The second leaf is the object its byte names, 255 too (a door placed
    // with "none" there swings object 255 with it, as the console's did); a
    // byte cannot name anything past the 396 records.
    const Obj leaf{ram, WorldObjectAddr(s.U8(OBJECT_PARAM5))};
    const int32_t px = S32(Ram_Read32(ram, P + PLAYER_X)), pz = S32(Ram_Read32(ram, P + PLAYER_Z));
    const int32_t rest = s.I16(LEAF_REST_HEADING);
    // 1. Each leaf drawn in front of or behind the other, by the player's side.
    if (s.U8(OBJECT_FLAGS) & OBJECT_FLAG_DRAWN) {
        // The angle from the leaf to the player, less the shut heading, is masked to a full turn
        // of 4096 and split in halves. A difference of 1000 gives this leaf -200, one of 3000
        // gives it 240; the other leaf makes the same test with the two values swapped.
        const int32_t a = Math_Atan2Angle(ram, cpu, SubWrap(px, s.I32(OBJECT_X)), SubWrap(pz, s.I32(OBJECT_Z)));
        s.W16(OBJECT_DEPTH_BIAS, ((a - rest) & 0xFFF) < 2049 ? LEAF_BIAS_NEAR : LEAF_BIAS_FAR);
    }
    if (leaf.U8(OBJECT_FLAGS) & OBJECT_FLAG_DRAWN) {
        const int32_t a = Math_Atan2Angle(ram, cpu, SubWrap(px, leaf.I32(OBJECT_X)), SubWrap(pz, leaf.I32(OBJECT_Z)));
        leaf.W16(OBJECT_DEPTH_BIAS, ((a - rest) & 0xFFF) < 2049 ? LEAF_BIAS_FAR : LEAF_BIAS_NEAR);
    }
    // 2.
    if (s.State() == 1) {
        // State 1 is only the request to open. It becomes 2 in the same update and the first turn
        // follows at once below; the state stays 2 until the door is shut again.
        s.SetState(2);
        s.W16(LEAF_COUNTER, 0);
        TypeSound(ram, cpu, s.a, t);
    }
    // 3.
    const int16_t c = s.I16(LEAF_COUNTER);
    // The counter moves on before the branches use its old value, c. The branches that jump or
    // wait must therefore write it again, as the two below do.
    s.W16(LEAF_COUNTER, c + 1);
    auto block = [&](uint32_t k) {
        // Template blocks of 2 by 2 cells, 0 open and 1 shut, side by side in x. They are copied
        // unturned, so the template must already lie as the doorway does.
        Block(ram, cpu, s.U8(OBJECT_LAYER), s.U8(OBJECT_PARAM3) + 2 * k, s.U8(OBJECT_PARAM4), s.U8(OBJECT_PARAM1),
              s.U8(OBJECT_PARAM2), 2, 2, 0);
    };
    if (c < 32) {
        s.W8(OBJECT_ANIMATION, LEAF_SWINGING);
        // The leaves turn opposite ways by 32 a frame, so 32 frames make 1024, a quarter of the
        // 4096 turn.
        s.W16(OBJECT_HEADING, s.I16(OBJECT_HEADING) + LEAF_TURN);
        leaf.W8(OBJECT_ANIMATION, LEAF_SWINGING);
        leaf.W16(OBJECT_HEADING, leaf.I16(OBJECT_HEADING) - LEAF_TURN);
        // The doorway opens to movement on the 25th turn, with the leaves 800 of their 1024 units
        // round.
        if (c == LEAF_OPEN_BLOCK_AT) block(0);
        // Overrides the 32 just stored, so the next update finds 280 and the door stands open for
        // 20 frames before the doorway is tested.
        if (c == LEAF_SWUNG) s.W16(LEAF_COUNTER, LEAF_OPEN_FROM);
    } else if (c < LEAF_SHUT_FROM) {
        // Open.
    } else if (c < LEAF_SHUT) {
        if (c == LEAF_SHUT_FROM) {
            // The doorway in front of the door's hinge must be clear.
            Core_StackFrame frame(cpu, 56);
            // The 56 bytes hold the matrix (32), a vector of four half-words (8) and the result
            // (16), of which the words at 0 and 8 are read as x and z.
            const uint32_t m = frame.Base(), v = m + 32, out = m + 40;
            Core_Call(ram, cpu, RotationMatrixY, {U32(rest), m});
            // A vector of DOOR_CLEAR_RADIUS along negative x, turned by the shut heading, gives
            // the offset from the hinge to the point tested.
            Ram_Write16(ram, v, uint16_t(-DOOR_CLEAR_RADIUS));
            Ram_Write16(ram, v + 2, 0);
            Ram_Write16(ram, v + 4, 0);
            Ram_Write16(ram, v + 6, 0);
            Core_Call(ram, cpu, MatrixApplyVector, {m, v, out});
            const int32_t tx = AddWrap(s.I32(OBJECT_X), S32(Ram_Read32(ram, out)));
            const int32_t tz = AddWrap(s.I32(OBJECT_Z), S32(Ram_Read32(ram, out + 8)));
            if (MoveTest(ram, cpu, tx, s.I32(OBJECT_Y), tz, DOUBLE_DOOR_CLEAR_RADIUS, s.U16(OBJECT_HEIGHT),
                         DOOR_CLEAR_MASK) != 0) {
                // The counter already stands at 301, so it is put back to 300 and the same test
                // runs on the next update. Returning here also leaves the block and both headings
                // as they are while the way is blocked.
                s.W16(LEAF_COUNTER, LEAF_SHUT_FROM);
                return;
            }
            // The cells turn solid before the first turn back, once, because c equals 300 on a
            // single passing frame.
            block(1);
            TypeSound(ram, cpu, s.a, t);
        }
        // The 32 frames from 300 to 331 undo the opening turns exactly, so no heading has to be
        // restored at the end.
        s.W16(OBJECT_HEADING, s.I16(OBJECT_HEADING) - LEAF_TURN);
        leaf.W16(OBJECT_HEADING, leaf.I16(OBJECT_HEADING) + LEAF_TURN);
    } else {
        s.SetState(0);
        s.W8(OBJECT_ANIMATION, OBJECT_ANIMATION_REST);
        s.W16(OBJECT_DEPTH_BIAS, LEAF_BIAS_SHUT);
        leaf.W8(OBJECT_ANIMATION, OBJECT_ANIMATION_REST);
        leaf.W16(OBJECT_DEPTH_BIAS, LEAF_BIAS_SHUT);
    }
}

constexpr int16_t LINKED_DEPTH_BIAS_STEP = 200;

// Holds back the object named by OBJECT_PARAM_WORD until its own lock byte reads opened. State 0
// sets both up, 1 waits, 2 runs the animation, and 3 is the end.
void HiddenObject(uint8_t* ram, CpuState& cpu, const Obj& s, uint32_t t) {
    const uint32_t linked = s.U16(OBJECT_PARAM_WORD);
    const uint8_t tile = Ram_Read8(ram, t + OBJECT_TYPE_HIDDEN_TILE);
    switch (s.State()) {
        case 0: {
            const uint32_t l = ObjectAt(linked);
            // Added once, since both branches below leave state 0. The address is tested because
            // this writes the record directly and the index may name none.
            if (l != 0) Ram_Write16(ram, l + OBJECT_DEPTH_BIAS, uint16_t(S16(Ram_Read16(ram, l + OBJECT_DEPTH_BIAS)) +
                                                                          LINKED_DEPTH_BIAS_STEP));
            if (s.U8(OBJECT_PARAM0) == OBJECT_LOCK_OPENED) {
                // A lock already open when the object first runs skips the wait, the sound and the
                // movement: it is revealed with its animation at the end.
                Revealed(ram, cpu, s.a, 1, tile);
                s.W16(OBJECT_ANIM_TIME, 4095);
                s.SetState(3);
            } else {
                Command(ram, cpu, linked, OBJECT_COMMAND_HIDE_AND_LOCK);
                s.SetState(1);
            }
            break;
        }
        case 1:
            if (s.U8(OBJECT_PARAM0) == OBJECT_LOCK_OPENED) {
                // The linked object is shown at the start of the movement but unlocked only in
                // state 2, when the animation has finished.
                Command(ram, cpu, linked, OBJECT_COMMAND_SHOW, s.U8(OBJECT_LAYER));
                s.SetState(2);
                TypeSound(ram, cpu, s.a, t);
                Revealed(ram, cpu, s.a, 1, tile);
            }
            break;
        case 2: {
            // 128 a frame reaches 4096 on the 32nd update, where the time is held at 4095.
            const int32_t v = s.U16(OBJECT_ANIM_TIME) + 128;
            s.W16(OBJECT_ANIM_TIME, v);
            if (v >= 4095) {
                s.W16(OBJECT_ANIM_TIME, 4095);
                Command(ram, cpu, linked, OBJECT_COMMAND_UNLOCK);
                s.SetState(3);
            }
            break;
        }
        default: break;
    }
}

// Tilting and sliding objects: +64 the turn speed (class 8) or the frames
// of the slide (class 22).
constexpr int32_t TILT_TARGET = 2560, TILT_SHOWN_BELOW = 3072;
constexpr int32_t SLIDE_TIP_TARGET = 3396, SLIDE_TIP_STEP = 50;
// The slide can be played or applied in one go: 16 frames at factor 10 add up to the 160 used when
// the object starts out opened. Change one of the three and the two ways no longer end at the same
// spot.
constexpr int32_t SLIDE_FRAMES = 16, SLIDE_FACTOR_FRAME = 10, SLIDE_FACTOR_AT_ONCE = 160;

// First step of the tilting and sliding classes when their lock is still shut: the linked object
// is hidden and locked, its depth bias set to 0, and the owner waits in state 1.
void HideLinked(uint8_t* ram, CpuState& cpu, const Obj& s) {
    const uint32_t linked = s.U16(OBJECT_PARAM_WORD);
    Command(ram, cpu, linked, OBJECT_COMMAND_HIDE_AND_LOCK);
    Command(ram, cpu, linked, OBJECT_COMMAND_DEPTH_BIAS, 0);
    s.SetState(1);
}

// The lock opened: the move starts with scratch as its first value, and the
// linked object shows on the object's layer.
void ShowLinked(uint8_t* ram, CpuState& cpu, const Obj& s, uint32_t t, int32_t scratch) {
    // The scratch half-word means a turn speed to TiltingObject, which starts it at -16, and a
    // count of frames left to SlidingObject, which starts it at 16.
    s.W16(OBJECT_SCRATCH, scratch);
    s.SetState(2);
    Command(ram, cpu, s.U16(OBJECT_PARAM_WORD), OBJECT_COMMAND_SHOW, s.U8(OBJECT_LAYER));
    TypeSound(ram, cpu, s.a, t);
}

// Turns the object about x to TILT_TARGET once its lock opens. If the lock is open on the first
// update, the final angle is written at once and the linked object gets no commands.
void TiltingObject(uint8_t* ram, CpuState& cpu, const Obj& s, uint32_t t) {
    const uint32_t linked = s.U16(OBJECT_PARAM_WORD);
    switch (s.State()) {
        case 0:
            if (s.U8(OBJECT_PARAM0) == OBJECT_LOCK_OPENED) {
                s.W16(OBJECT_ROT_X, TILT_TARGET);
                s.SetState(3);
            } else {
                HideLinked(ram, cpu, s);
            }
            break;
        case 1:
            if (s.U8(OBJECT_PARAM0) == OBJECT_LOCK_OPENED) ShowLinked(ram, cpu, s, t, -16);
            break;
        case 2: {
            // The new speed is worked out from the target, the present angle and the last speed,
            // and kept in the scratch half-word for the next frame.
            const int32_t v = S32(Core_Call(ram, cpu, TurnVelocityToward,
                                            {U32(TILT_TARGET), U32(int32_t(s.I16(OBJECT_ROT_X))),
                                             U32(int32_t(s.I16(OBJECT_SCRATCH))), 8, 4}));
            s.W16(OBJECT_SCRATCH, v);
            // The mask keeps the angle in 0 to 4095, which the comparisons below rely on: a speed
            // of -16 from angle 0 gives 4080, so the tilt comes down to 2560 from above and not up
            // from 0.
            const int32_t a = (s.I16(OBJECT_ROT_X) + v) & 0xFFF;
            s.W16(OBJECT_ROT_X, a);
            // The linked object unlocks before the tilt is over, as soon as the angle is under
            // 3072. The command is sent again on each later frame of this state.
            if (a < TILT_SHOWN_BELOW) Command(ram, cpu, linked, OBJECT_COMMAND_UNLOCK);
            // Both must hold: an angle that passes through the target while still moving does not
            // end the tilt.
            if (s.I16(OBJECT_SCRATCH) == 0 && a == TILT_TARGET) s.SetState(3);
            break;
        }
        default: break;
    }
}

// position += direction(heading + 2048) x factor >> 11, in x and z.
void SlideAlongHeading(uint8_t* ram, CpuState& cpu, const Obj& s, uint32_t factor) {
    // The 8 bytes hold the x and z words of the direction, which ScaleVector2 scales in place.
    // Adding 2048, half a turn, sends the object opposite to its heading.
    Core_StackFrame frame(cpu, 8);
    const uint32_t d = frame.Base();
    Core_Call(ram, cpu, DirectionFromAngle, {U32(s.I16(OBJECT_HEADING) + 2048), d});
    Core_Call(ram, cpu, ScaleVector2, {factor, d});
    s.W32(OBJECT_X, AddWrap(s.I32(OBJECT_X), S32(Ram_Read32(ram, d))));
    s.W32(OBJECT_Z, AddWrap(s.I32(OBJECT_Z), S32(Ram_Read32(ram, d + 4))));
}

// Slides the object aside once its lock opens, unlocks the linked object, then tips the slid
// object over in a state of its own. The linked object can therefore be used while the tipping
// still runs.
void SlidingObject(uint8_t* ram, CpuState& cpu, const Obj& s, uint32_t t) {
    const uint32_t linked = s.U16(OBJECT_PARAM_WORD);
    switch (s.State()) {
        case 0:
            if (s.U8(OBJECT_PARAM0) == OBJECT_LOCK_OPENED) {
                s.W16(OBJECT_ROT_X, SLIDE_TIP_TARGET);
                // Applied once, because state 0 is left right after; a second pass would move the
                // object a second slide further. State 3 then finds the angle already at its
                // target and goes on to 4.
                SlideAlongHeading(ram, cpu, s, SLIDE_FACTOR_AT_ONCE);
                s.SetState(3);
            } else {
                HideLinked(ram, cpu, s);
            }
            break;
        case 1:
            if (s.U8(OBJECT_PARAM0) == OBJECT_LOCK_OPENED) ShowLinked(ram, cpu, s, t, SLIDE_FRAMES);
            break;
        case 2: {
            SlideAlongHeading(ram, cpu, s, SLIDE_FACTOR_FRAME);
            // The frame is slid before it is counted, so a start value of 16 gives exactly 16
            // slides, the last one in the update that brings the count to 0.
            const int16_t left = int16_t(s.I16(OBJECT_SCRATCH) - 1);
            s.W16(OBJECT_SCRATCH, left);
            if (left == 0) {
                Command(ram, cpu, linked, OBJECT_COMMAND_UNLOCK);
                s.SetState(3);
            }
            break;
        }
        case 3: {
            const int32_t a = S32(Core_Call(ram, cpu, TurnAngleToward,
                                            {U32(int32_t(s.I16(OBJECT_ROT_X))), U32(SLIDE_TIP_TARGET), SLIDE_TIP_STEP}));
            s.W16(OBJECT_ROT_X, a);
            if (s.I16(OBJECT_ROT_X) == SLIDE_TIP_TARGET) s.SetState(4);
            break;
        }
        default: break;
    }
}

void Hider(uint8_t* ram, const Obj& s) {
    // Clears the layer and the first parameter of the object it names. A free slot is left alone,
    // and an index beyond the table gives 0 and does nothing; in both cases the hider still
    // retires.
    const uint32_t o = ObjectAt(s.U16(OBJECT_PARAM_WORD));
    if (o != 0 && !IsFree(ram, o)) {
        Ram_Write8(ram, o + OBJECT_LAYER, 0);
        Ram_Write8(ram, o + OBJECT_PARAM0, 0);
    }
    // It runs once.
    s.W8(OBJECT_CLASS, OBJECT_CLASS_NONE);
}

// Values of the lever's first parameter byte. DOWN and UP change places with each pull, so the
// byte also records the position the lever is in or moving to.
constexpr uint8_t LEVER_ONE_WAY = 0, LEVER_SPRINGS_BACK = 1, LEVER_DOWN = 2, LEVER_UP = 3;

// Runs when a raising or lowering is complete. The switch is triggered before the state changes,
// and not again when a sprung lever returns, since that return does not come through here.
void LeverEnd(uint8_t* ram, CpuState& cpu, const Obj& s, uint32_t t) {
    Core_Call(ram, cpu, TriggerObjectsBySwitch, {s.U8(OBJECT_PARAM1)});
    switch (s.U8(OBJECT_PARAM0)) {
        case LEVER_SPRINGS_BACK:
            TypeSound(ram, cpu, s.a, t);
            s.SetState(LEVER_SPRINGING_BACK);
            break;
        case LEVER_ONE_WAY: s.SetState(OBJECT_STATE_FINISHED); break;
        case LEVER_DOWN:
        // Back to idle, ready for another pull. The mode was already swapped when the pull began,
        // so the next one goes the other way.
        case LEVER_UP: s.SetState(0); break;
        // Other modes leave the state as it is (the map data has none).
        default: break;
    }
}

// State 1 is the request to pull. It picks the direction from the mode, and the animation starts
// on the next update.
void Lever(uint8_t* ram, CpuState& cpu, const Obj& s, uint32_t t) {
    switch (s.State()) {
        case 1:
            TypeSound(ram, cpu, s.a, t);
            switch (s.U8(OBJECT_PARAM0)) {
                case LEVER_ONE_WAY:
                case LEVER_SPRINGS_BACK: s.SetState(LEVER_RAISING); break;
                case LEVER_DOWN:
                    s.SetState(LEVER_RAISING);
                    // The mode is swapped at the start of the movement, not at its end, so during
                    // the swing it names the position being approached.
                    s.W8(OBJECT_PARAM0, LEVER_UP);
                    break;
                case LEVER_UP:
                    s.SetState(LEVER_LOWERING);
                    s.W8(OBJECT_PARAM0, LEVER_DOWN);
                    break;
                default: break;
            }
            break;
        case LEVER_RAISING:
            if (AnimationForward(s, LEVER_STEP)) LeverEnd(ram, cpu, s, t);
            break;
        case LEVER_LOWERING:
            if (AnimationBack(s, LEVER_STEP)) LeverEnd(ram, cpu, s, t);
            break;
        case LEVER_SPRINGING_BACK:
            // Down again at 0: the console stopped with the -1 of the last
            // step, which the drawing takes as a frame past the animation's
            // end, showing the lever up again.
            if (AnimationBack(s, LEVER_STEP)) s.SetState(OBJECT_STATE_FINISHED);
            break;
        // Start state: a lever whose mode says UP is put straight at the end of its animation,
        // without sound or trigger, so that its first lowering starts from 4095.
        case LEVER_START:
            if (s.U8(OBJECT_PARAM0) == LEVER_UP) s.W16(OBJECT_ANIM_TIME, 4095);
            s.SetState(0);
            break;
        default: break;
    }
}

// Area panels: +57/+58 the area's centre cell, +59/+60 its size, +61 the
// height / -128, +62 bit 0 the table row, bit 1 stays open; +64 the layer.
constexpr uint8_t PANEL_STAYS_OPEN = 0x02;
constexpr uint32_t PANEL_OPEN_LIGHT = 128;
// The states from 2 to 31 are the waiting time, 30 updates counted by the state itself; 32 plays
// the closing animation.
constexpr int16_t PANEL_OPEN_STATE = 2, PANEL_CLOSING_STATE = 32;

// Opens when the player enters a centred area or when the lock byte reads OBJECT_LOCK_NONE, then
// closes again unless its flag bit makes it stay. The panel's scale is set to one while it works
// and to 0 once it has closed.
void AreaPanel(uint8_t* ram, CpuState& cpu, const Obj& s, uint32_t t) {
    // Each block depth value of the type has a pair of tables, and bit 0 of the flags picks one of
    // the pair. A depth value of 3 with the bit set gives row 7, which starts 210 bytes into the
    // tables.
    const uint32_t row = 2 * uint32_t(Ram_Read8(ram, t + OBJECT_TYPE_BLOCK_DEPTH)) + (s.U8(OBJECT_PARAM6) & 1);
    const uint32_t table = PANEL_FOOTPRINT_TABLES + PANEL_FOOTPRINT_TABLE_SIZE * row;
    const uint8_t layer = s.U8(OBJECT_SCRATCH);
    const int16_t state = s.State();
    if (state == 0) {
        const int32_t w = s.U8(OBJECT_PARAM3), d = s.U8(OBJECT_PARAM4);
        // Turns the centre cell into the area's first cell. A width of 3 goes back 1 cell and
        // reaches 1 past the centre; a width of 4 also goes back 1 and so reaches 2 past it.
        const int32_t cx = s.U8(OBJECT_PARAM1) - Sra(w - 1, 1), cz = s.U8(OBJECT_PARAM2) - Sra(d - 1, 1);
        // The height byte counts steps of -128, so 10 means -1280. The area is tested first, but
        // the lock byte alone is enough to open the panel.
        if (PlayerInArea(ram, cpu, cx, cz, U32(w), U32(d), -int32_t(s.U8(OBJECT_PARAM5)) * 128) ||
            s.U8(OBJECT_PARAM0) == OBJECT_LOCK_NONE) {
            // The cells open and take their new light at once, before the animation runs.
            Footprint(ram, cpu, s, layer, table, 1, PANEL_OPEN_LIGHT);
            s.SetState(1);
            s.SetScale(OBJECT_SCALE_ONE);
        }
    } else if (state == 1) {
        // 256 a frame makes the opening 16 updates long; the closing below runs at 128 and takes
        // 32.
        const int32_t v = s.U16(OBJECT_ANIM_TIME) + 256;
        s.W16(OBJECT_ANIM_TIME, v);
        if (v >= 4095) {
            s.W8(OBJECT_ANIMATION, 1);
            s.W16(OBJECT_ANIM_TIME, 0);
            if (s.U8(OBJECT_PARAM6) & PANEL_STAYS_OPEN) {
                s.SetState(OBJECT_STATE_FINISHED);
                // State 0 opens the panel without the player when it finds this value, so a panel
                // that stayed open opens again if its state ever starts from 0.
                s.W8(OBJECT_PARAM0, OBJECT_LOCK_NONE);
            } else {
                s.SetState(PANEL_OPEN_STATE);
            }
        }
    } else if (state >= PANEL_OPEN_STATE && state < PANEL_CLOSING_STATE) {
        s.CountOn();
    } else if (state == PANEL_CLOSING_STATE) {
        const int32_t v = s.U16(OBJECT_ANIM_TIME) + 128;
        s.W16(OBJECT_ANIM_TIME, v);
        if (v >= 4095) {
            s.W8(OBJECT_ANIMATION, 0);
            s.W16(OBJECT_ANIM_TIME, 0);
            s.SetState(0);
            // The cells are shut only after the closing animation has ended, so the way stays open
            // for the whole movement.
            Footprint(ram, cpu, s, layer, table, 0, 0);
            s.SetScale(0);
        }
    } else if (state > PANEL_CLOSING_STATE && state < OBJECT_STATE_FINISHED) {
        s.CountOn();
    }
}

constexpr uint32_t TWO_POSITION_SOUND = 68;
constexpr int32_t TWO_POSITION_STEP = 64;

// Moves to the position named by its first parameter byte: 0 runs the animation back, 1 runs it
// forward. State 1 is the request and OBJECT_STATE_FINISHED the rest.
void TwoPosition(uint8_t* ram, CpuState& cpu, const Obj& s) {
    auto block = [&](uint32_t k) {
        const uint32_t w = s.U8(OBJECT_PARAM6);
        // Width in OBJECT_PARAM6 and depth in OBJECT_PARAM7; block 1 lies one width beyond block 0
        // in the template.
        Block(ram, cpu, s.U8(OBJECT_LAYER), s.U8(OBJECT_PARAM4) + k * w, s.U8(OBJECT_PARAM5), s.U8(OBJECT_PARAM2),
              s.U8(OBJECT_PARAM3), w, s.U8(OBJECT_PARAM7), s.U16(OBJECT_HEADING));
    };
    switch (s.State()) {
        case 1: {
            const uint8_t position = s.U8(OBJECT_PARAM0);
            if (position == 0 || position == 1) {
                s.SetState(position == 0 ? 2 : 3);
                Sound(ram, cpu, s.a, TWO_POSITION_SOUND);
            }
            // Block 1 goes in as soon as a movement starts, in either direction. Block 0 replaces
            // it only when the animation is fully back at 0, so position 1 keeps block 1.
            block(1);
            break;
        }
        case 2:
            if (AnimationBack(s, TWO_POSITION_STEP)) {
                s.SetState(OBJECT_STATE_FINISHED);
                block(0);
            }
            break;
        case 3:
            if (AnimationForward(s, TWO_POSITION_STEP)) s.SetState(OBJECT_STATE_FINISHED);
            break;
        default: break;
    }
}

// Timed panels: +64 the timer, +66 the layer they show on; the cell's
// collision shape while sinking and at rest.
constexpr uint32_t PANEL_TIMER = OBJECT_SCRATCH;
constexpr uint32_t PANEL_SHOWN_LAYER = OBJECT_SCRATCH + 2;
constexpr uint8_t PANEL_SINKING_SHAPE = 116, PANEL_REST_SHAPE = 117;
constexpr uint32_t PANEL_SOUND = 227;

// Writes one shape byte into the cell under the panel, in the half named by the panel's layer
// byte. A layer byte of 0 selects the upper half, so the call must come while the byte still names
// the layer the panel shows on.
void SetPanelShape(uint8_t* ram, const Obj& s, uint8_t shape) {
    // A panel off the grid has no cell to change.
    const uint32_t cell = Object_GridLayer(Sra(s.I32(OBJECT_X), MAP_TILE_SHIFT), Sra(s.I32(OBJECT_Z), MAP_TILE_SHIFT),
                                           Object_LayerOffset(s.U8(OBJECT_LAYER)));
    if (cell != 0) Ram_Write8(ram, cell + LAYER_SHAPE, shape);
}

// One cycle after state 1: wait, fade out, stay away, fade in, and back to idle. The layer byte is
// set only for the length of the cycle and is 0 at rest.
void TimedPanel(uint8_t* ram, CpuState& cpu, const Obj& s) {
    switch (s.State()) {
        case 1:
            s.W16(PANEL_TIMER, s.U16(OBJECT_PARAM_WORD));
            s.W8(OBJECT_LAYER, s.U8(PANEL_SHOWN_LAYER));
            s.SetState(2);
            break;
        case 2: {
            // The old value is tested, so a timer of 3 lets three updates pass and acts on the
            // fourth, and a timer of 0 acts on the first.
            const int16_t left = s.I16(PANEL_TIMER);
            s.W16(PANEL_TIMER, left - 1);
            if (left == 0) {
                s.SetState(3);
                SetPanelShape(ram, s, PANEL_SINKING_SHAPE);
                Sound(ram, cpu, s.a, PANEL_SOUND);
            }
            break;
        }
        case 3: {
            // From a full blend of 4096 the fall of 256 a frame takes 16 updates; the signed
            // half-word lets a step below 0 be seen and held at 0.
            const int16_t v = int16_t(s.I16(OBJECT_LIGHT_BLEND) - 256);
            s.W16(OBJECT_LIGHT_BLEND, v);
            if (v <= 0) {
                s.W16(OBJECT_LIGHT_BLEND, 0);
                s.SetState(4);
                // The second wait is a half-word at OBJECT_PARAM4, loaded only now because both
                // waits share one timer.
                s.W16(PANEL_TIMER, s.U16(OBJECT_PARAM4));
            }
            break;
        }
        case 4: {
            const int16_t left = s.I16(PANEL_TIMER);
            s.W16(PANEL_TIMER, left - 1);
            if (left == 0) {
                Sound(ram, cpu, s.a, PANEL_SOUND);
                s.SetState(5);
            }
            break;
        }
        case 5: {
            const int32_t v = s.I16(OBJECT_LIGHT_BLEND) + 256;
            s.W16(OBJECT_LIGHT_BLEND, v);
            if (v >= 4096) {
                s.W16(OBJECT_LIGHT_BLEND, 4096);
                s.SetState(0);
                // The shape must be restored before the layer byte is cleared on the next line,
                // since SetPanelShape picks the cell half from that byte.
                SetPanelShape(ram, s, PANEL_REST_SHAPE);
                s.W8(OBJECT_LAYER, 0);
            }
            break;
        }
        default: break;
    }
}

// --- Items, traps and area triggers -----------------------------------------

constexpr uint32_t SLIDE_STEP = OBJECT_SCRATCH;  // byte: frames of the slide run
// Growth of an item's animation per slide frame: 20 frames bring it to 4080, and the end of the
// slide sets the full 4095.
constexpr int32_t GROW_STEP = 204;

// Keeps an item from the linked pool on display. Each update first looks whether the item was
// taken, then lets SlideLinkedObject start, carry on or ignore the slide according to the stand's
// state.
void Stand(uint8_t* ram, CpuState& cpu, const Obj& s) {
    const uint32_t l = LinkedObject(ram, s.a);
    if (l == 0) return;
    if (s.State() != 0 && IsFree(ram, l)) {
        // The item was taken: its warp destination goes with it.
        const uint8_t code = s.U8(OBJECT_PARAM0);
        // 0 stands for "no warp", so codes other than the three leave the event flags alone.
        uint32_t warp = 0;
        if (code == STAND_WARP_ITEM_B) warp = EVENT_FLAG_WARPS[1];
        else if (code == STAND_WARP_ITEM_A) warp = EVENT_FLAG_WARPS[0];
        else if (code == STAND_WARP_ITEM_C) warp = EVENT_FLAG_WARPS[2];
        // One 16-bit write sets two neighbouring flag bytes to 255.
        if (warp != 0) Ram_Write16(ram, EVENT_FLAGS + warp, 0xFFFF);
        // The code must go together with the state. With the state at 0 and a code still set, the
        // call below would put a new item on the stand in this same update.
        s.W8(OBJECT_PARAM0, OBJECT_LOCK_NONE);
        s.SetState(0);
    }
    Core_Call(ram, cpu, SlideLinkedObject, {s.a, l, STAND_SLIDE_START, STAND_SLIDE_END, 1, STAND_SLIDE_FRAMES});
}

// Like Stand, but the inserted item sets a bit in the lock byte of a target object, and taking the
// item out clears it. Sockets with different bits can share a target: bits 1 and 2 together give
// it 3.
void Socket(uint8_t* ram, CpuState& cpu, const Obj& s) {
    const uint32_t l = LinkedObject(ram, s.a);
    if (l == 0) return;
    const uint32_t d = ObjectAt(s.U8(OBJECT_PARAM3));
    const uint8_t bit = s.U8(OBJECT_PARAM2);
    if (s.State() != 0 && IsFree(ram, l)) {
        s.W8(OBJECT_PARAM0, OBJECT_LOCK_NONE);
        s.SetState(0);
        // Only this socket's bit is removed, so what other sockets have set in the target stays.
        if (d != 0) Ram_Write8(ram, d + OBJECT_PARAM0, uint8_t(Ram_Read8(ram, d + OBJECT_PARAM0) & ~bit));
    }
    // SlideLinkedObject answers 1 only on the frame the item arrives, so the bit is set once and
    // not before the item is in place.
    if (Core_Call(ram, cpu, SlideLinkedObject, {s.a, l, SOCKET_SLIDE_START, SOCKET_SLIDE_END, 0, SOCKET_SLIDE_FRAMES}) ==
            1 &&
        d != 0)
        Ram_Write8(ram, d + OBJECT_PARAM0, uint8_t(Ram_Read8(ram, d + OBJECT_PARAM0) | bit));
}

constexpr uint32_t BOB_REST_Y = OBJECT_SCRATCH;  // s32

void BobbingItem(uint8_t* ram, const Obj& s) {
    // The same angle turns the item and drives its bobbing: 128 a frame is one turn and one bob in
    // 32 updates. It may run through 65536 without a jump, as that is 16 whole turns.
    const int32_t a = s.I16(OBJECT_HEADING) + 128;
    s.W16(OBJECT_HEADING, a);
    // The height is worked out afresh from the resting height, so no error builds up. The sine's
    // peak of 4096 shifted by 6 gives 64 units to either side.
    s.W32(OBJECT_Y, AddWrap(s.I32(BOB_REST_Y), Sra(Geo_SinFixed(ram, int16_t(a)), 6)));
}

constexpr uint32_t AMBIENT_NEXT_TICK = OBJECT_SCRATCH;  // s32 in TotalTicks
constexpr int32_t AMBIENT_PERIOD_TICKS = 30;
constexpr uint32_t AMBIENT_SOUND = 238;

void AmbientSoundClass(uint8_t* ram, CpuState& cpu, const Obj& s) {
    const int32_t now = S32(Ram_Read32(ram, CD_TOTAL_TICKS));
    // Comparing by the sign of the wrapped difference still works when the tick count overflows.
    // With the next tick at 130, tick 131 gives -1, plays the sound and sets the next to 161.
    if (SubWrap(s.I32(AMBIENT_NEXT_TICK), now) < 0) {
        s.W32(AMBIENT_NEXT_TICK, AddWrap(now, AMBIENT_PERIOD_TICKS));
        Sound(ram, cpu, s.a, AMBIENT_SOUND);
    }
}

constexpr uint32_t GROWER_LIFT = 300;
constexpr uint32_t GROWER_SLOWEST_COUNT = 16;
// The console's random number runs from 0 to 32767 and must reach 2048 times the number carried.
// With none carried each update grows the item, with 8 about half of them do, with 15 one in 16,
// and from 16 on none.
constexpr uint32_t GROWER_CHANCE_STEP = 2048;

// Ends the growth: both lock bytes are marked, the item is given the bouncing class so that it
// drops, and the grower watches in state 2 for it to be taken.
void GrowerFinish(uint8_t* ram, CpuState& cpu, const Obj& s, uint32_t g) {
    s.W8(OBJECT_PARAM0, OBJECT_LOCK_NONE);
    Ram_Write8(ram, g + OBJECT_PARAM0, OBJECT_LOCK_NONE);
    Core_Call(ram, cpu, SetObjectClassIfNone, {g, OBJECT_CLASS_ITEM_98});
    s.SetState(2);
}

// Grows an item on a point of its own model. The grower's first parameter byte stores the
// progress, so growth can resume from it when the state starts again at 0.
void Grower(uint8_t* ram, CpuState& cpu, const Obj& s) {
    const uint32_t g = ObjectAt(s.U16(OBJECT_PARAM_WORD));
    if (g == 0) return;
    const Obj grown{ram, g};
    switch (s.State()) {
        case 0:
            // The point is written straight into the grown item's x, y and z. This is repeated on
            // each update until its height differs from the grower's own.
            Core_Call(ram, cpu, GetObjectAttachPoint, {s.a, GROWER_ATTACH_VERTEX, g + OBJECT_X});
            // The attach point lies off the object once its model is in.
            if (grown.I32(OBJECT_Y) == s.I32(OBJECT_Y)) break;
            // Copies four half-words from OBJECT_ROT_X on, so the item hangs turned as the grower
            // is.
            for (uint32_t k = 0; k < 8; k += 2) grown.W16(OBJECT_ROT_X + k, s.U16(OBJECT_ROT_X + k));
            if (s.U8(OBJECT_PARAM0) == OBJECT_LOCK_NONE) {
                GrowerFinish(ram, cpu, s, g);
                break;
            }
            grown.W16(OBJECT_TYPE_ID, GROWER_ITEM);
            grown.W8(OBJECT_CLASS, OBJECT_CLASS_NONE);
            grown.W32(OBJECT_Y, AddWrap(grown.I32(OBJECT_Y), GROWER_LIFT));
            grown.W8(OBJECT_PARAM0, 0);
            grown.W8(OBJECT_LAYER, s.U8(OBJECT_LAYER));
            // The stored progress is the scale divided by 32: a byte of 40 gives a scale of 1280,
            // and a scale of 1280 shifted by 5 below gives 40 again. Up to 31 units of growth are
            // lost in between.
            grown.SetScale(s.U8(OBJECT_PARAM0) * 32);
            s.SetState(1);
            break;
        case 1: {
            const uint32_t n = Ram_Read8(ram, INVENTORY + GROWER_ITEM);
            if (n >= GROWER_SLOWEST_COUNT) break;
            // The more the player carries, the slower it grows.
            const uint32_t r = Core_Call(ram, cpu, BiosStub_Rand, {});
            if (r < n * GROWER_CHANCE_STEP) break;
            const int32_t scale = grown.I16(OBJECT_SCALE_Z) + 1;
            grown.W16(OBJECT_SCALE_Z, scale);
            grown.W16(OBJECT_SCALE_Y, scale);
            grown.W16(OBJECT_SCALE_X, scale);
            s.W8(OBJECT_PARAM0, uint32_t(Sra(int16_t(scale), 5)));
            // At full size the finish replaces the progress byte just stored with
            // OBJECT_LOCK_NONE, which state 0 reads as already grown.
            if (grown.I16(OBJECT_SCALE_X) >= OBJECT_SCALE_ONE) GrowerFinish(ram, cpu, s, g);
            break;
        }
        case 2:
            // The progress is cleared once the item is gone, but the state stays 2, so nothing new
            // grows until the state is set to 0 again.
            if (IsFree(ram, g)) s.W8(OBJECT_PARAM0, 0);
            break;
        default: break;
    }
}

// Teleport pads: +56/+57 the area's cell, +58/+59 its size, +60/+61 the
// target cell, +62 the target layer (1 lower), +63 the yaw / -16; byte +64
// the armed flag.
constexpr uint32_t PAD_ARMED = OBJECT_SCRATCH;
constexpr uint32_t FADE_TINT_MODE = 1;
// The fade runs over 4096 in steps of 256, which makes 16 steps each way.
constexpr int32_t TELEPORT_FADE_STEP = 256;

// Moves the player to another cell of the same map, with a fade out before the move and a fade in
// after it.
void TeleportPad(uint8_t* ram, CpuState& cpu, const Obj& s) {
    const bool inside = PlayerInArea(ram, cpu, s.U8(OBJECT_PARAM0), s.U8(OBJECT_PARAM1), s.U8(OBJECT_PARAM2),
                                     s.U8(OBJECT_PARAM3), s.I32(OBJECT_Y));
    // The pad fires only while this byte is 0. A value of 1 holds it back until an update finds
    // the player outside its area, which is what lets a player arrive on a pad and stay there.
    if (!inside) s.W8(PAD_ARMED, 0);
    if (inside && s.U8(PAD_ARMED) == 0) {
        Core_Call(ram, cpu, PlaySoundEffectVolume, {TELEPORT_SOUND, TELEPORT_VOLUME});
        Core_Call(ram, cpu, FadeScreen, {FADE_TINT_MODE, 0, 4096, U32(TELEPORT_FADE_STEP)});
        // Every pad is disarmed, so the one at the target does not send the
        // player back.
        for (uint32_t i = 0; i < WORLD_OBJECT_COUNT; ++i)
            if (Ram_Read8(ram, WorldObjectAddr(i) + OBJECT_CLASS) == OBJECT_CLASS_TELEPORT)
                Ram_Write8(ram, WorldObjectAddr(i) + PAD_ARMED, 1);
        // This must use the position the player is leaving, so it comes before x and z are
        // overwritten.
        Core_Call(ram, cpu, MarkFootprint,
                  {Ram_Read32(ram, P + PLAYER_X), Ram_Read32(ram, P + PLAYER_Z), U32(PLAYER_BODY_RADIUS), U32(-1)});
        // Cells are 2048 units wide and the extra 1024 puts the player in the middle: cell 5 gives
        // 11264.
        Ram_Write32(ram, P + PLAYER_X, s.U8(OBJECT_PARAM4) * 2048u + 1024u);
        Ram_Write32(ram, P + PLAYER_Z, s.U8(OBJECT_PARAM5) * 2048u + 1024u);
        Ram_Write16(ram, P + PLAYER_LAYER_OFFSET, s.U8(OBJECT_PARAM6) == 1 ? MAP_LOWER_LAYER : MAP_UPPER_LAYER);
        // The byte counts sixteenths of 256 backwards: 64 gives -1024, a quarter turn, stored in
        // 16 bits.
        Ram_Write16(ram, P + PLAYER_YAW, uint16_t(-int32_t(s.U8(OBJECT_PARAM7)) * 16));
        Core_Call(ram, cpu, Player_Spawn);
        // The drawn yaw: the base yaw and the three offset sets' yaws.
        const uint32_t yaw = Ram_Read16(ram, P + PLAYER_YAW) + Ram_Read16(ram, P + PLAYER_OFFSETS_A + 2) +
                             Ram_Read16(ram, P + PLAYER_OFFSETS_B + 2) + Ram_Read16(ram, P + PLAYER_OFFSETS_C + 2);
        Ram_Write16(ram, P + PLAYER_DRAWN_ANGLES + 2, uint16_t(yaw));
        Core_Call(ram, cpu, FadeScreen, {FADE_TINT_MODE, 4096, 0, U32(-TELEPORT_FADE_STEP)});
        Core_Call(ram, cpu, SetScreenTint, {255, 0, 0, 0});  // off
    }
    // The pad's own animation runs whether or not the player is near, and repeats every 64
    // updates.
    s.W16(OBJECT_ANIM_TIME, (s.U16(OBJECT_ANIM_TIME) + 64) & 0xFFF);
}

// Traps: +56 on, +57 hit multiplier, +58 speed / 4, +59/+60 the area (255
// none, 254 disabled), +61 the switch; byte +64 the hit latch. The type
// names the hit point's vertex, the hit test's size, the hit values and the
// strike sound.
constexpr uint32_t TRAP_LATCH = OBJECT_SCRATCH;
constexpr uint32_t TRAP_VERTEX = 12, TRAP_HIT_RADIUS = 14, TRAP_HIT_HEIGHT = 16, TRAP_HIT_VALUES = 18,
                   TRAP_STRIKE_SOUND = 22;
constexpr uint8_t TRAP_NO_AREA = 255, TRAP_DISABLED = 254;
constexpr uint32_t TRAP_RISE_SOUND = 78;
constexpr int32_t TRAP_RISE_AT = 1500;
constexpr uint32_t TRAP_HIT_MASK = 0x90;  // the player and enemies
constexpr uint32_t TRAP_HIT_FLAGS = 32, TRAP_HIT_SCALE = 5000, TRAP_HIT_POWER = 5;

// State 0 waits for its trigger, 1 strikes, 2 retracts and stays down, and 3 rises again. A trap
// with area 255 strikes without a pause, one with 254 never starts, and others wait for the player
// in an area measured from their own cell.
void Trap(uint8_t* ram, CpuState& cpu, const Obj& s, uint32_t t) {
    const int32_t speed = 4 * int32_t(s.U8(OBJECT_PARAM2));
    const uint8_t on = s.U8(OBJECT_PARAM0), area = s.U8(OBJECT_PARAM3);
    const uint8_t tile = Ram_Read8(ram, t + OBJECT_TYPE_TRAP_TILE);
    const uint32_t strike = Ram_Read8(ram, t + TRAP_STRIKE_SOUND);
    switch (s.State()) {
        case 0:
            if (on == 0) {
                // A trap that is off starts out retracted: the animation is put at its end, and
                // state 2 holds it there.
                s.SetState(2);
                s.W8(OBJECT_ANIMATION, 1);
                s.W16(OBJECT_ANIM_TIME, 4095);
            } else if (area != TRAP_DISABLED &&
                       (area == TRAP_NO_AREA || PlayerInOwnArea(ram, cpu, s, area, s.U8(OBJECT_PARAM4)))) {
                s.SetState(1);
                s.W16(OBJECT_ANIM_TIME, 0);
                s.W8(OBJECT_ANIMATION, 0);
                s.W8(TRAP_LATCH, 0);
                Sound(ram, cpu, s.a, strike);
            }
            break;
        case 1: {
            // 1. A hidden trap comes out of the floor.
            int32_t v = s.U16(OBJECT_ANIM_TIME);
            if (area != TRAP_NO_AREA) {
                if (v == 0) {
                    Revealed(ram, cpu, s.a, 1, tile);
                    Sound(ram, cpu, s.a, strike);
                } else if (v >= TRAP_RISE_AT && v < TRAP_RISE_AT + speed) {
                    // The window is as wide as one step, so one frame falls in it whatever the
                    // speed: at 64 a frame the time goes 1472, 1536, 1600 and only 1536 lies
                    // between 1500 and 1563.
                    Sound(ram, cpu, s.a, TRAP_RISE_SOUND);
                }
            }
            // 2. Switched off during the strike: it retracts.
            if (on == 0 && v >= 4096 - speed) {
                // The switch-off is honoured only on the last step of a strike, at a speed of 64
                // from 4032 on, so that the retracting animation follows a finished strike.
                s.SetState(2);
                s.W16(OBJECT_ANIM_TIME, 0);
                s.W8(OBJECT_ANIMATION, 1);
                break;
            }
            v += speed;
            s.W16(OBJECT_ANIM_TIME, v);
            // 3.
            if (int32_t(s.U16(OBJECT_ANIM_TIME)) >= 4095) {
                // A trap set off by its area strikes once, hides again and returns to waiting. It
                // leaves before the hit test, so its last frame cannot hurt.
                if (area != TRAP_NO_AREA) {
                    s.W16(OBJECT_ANIM_TIME, 0);
                    s.SetState(0);
                    Revealed(ram, cpu, s.a, 0, tile);
                    break;
                }
                Sound(ram, cpu, s.a, strike);
                // The trap that runs without a pause starts over but keeps what it ran past the
                // end: 4100 becomes 4, which keeps the rhythm even.
                s.W16(OBJECT_ANIM_TIME, s.U16(OBJECT_ANIM_TIME) & 0xFFF);
            }
            // 4. One contact hurts once; the latch clears when the trap stops
            // touching.
            Core_StackFrame frame(cpu, 16);
            const uint32_t p = frame.Base();
            // The hit point follows a vertex of the animated model, so the place that hurts moves
            // with the strike.
            Core_Call(ram, cpu, GetObjectAttachPoint, {s.a, Ram_Read16(ram, t + TRAP_VERTEX), p});
            const uint32_t r = MoveTest(ram, cpu, S32(Ram_Read32(ram, p)), S32(Ram_Read32(ram, p + 4)),
                                        S32(Ram_Read32(ram, p + 8)), Ram_Read16(ram, t + TRAP_HIT_RADIUS),
                                        Ram_Read16(ram, t + TRAP_HIT_HEIGHT), TRAP_HIT_MASK);
            if (r == 0) {
                s.W8(TRAP_LATCH, 0);
            } else if (s.U8(TRAP_LATCH) == 0) {
                // The latch stays set while the contact lasts. It is also cleared when a waiting
                // trap starts a new strike.
                s.W8(TRAP_LATCH, 1);
                Core_Call(ram, cpu, DeliverHit,
                          {r, TRAP_HIT_FLAGS, TRAP_HIT_SCALE, TRAP_HIT_POWER, s.U8(OBJECT_PARAM1),
                           Ram_Read8(ram, t + TRAP_HIT_VALUES), Ram_Read8(ram, t + TRAP_HIT_VALUES + 1),
                           Ram_Read8(ram, t + TRAP_HIT_VALUES + 2), Ram_Read8(ram, t + TRAP_HIT_VALUES + 3), 0, 0, 0,
                           0, 0, p});
            }
            break;
        }
        case 2: {
            const int32_t v = s.U16(OBJECT_ANIM_TIME) + 64;
            s.W16(OBJECT_ANIM_TIME, v);
            if (v >= 4095) {
                s.W16(OBJECT_ANIM_TIME, 4095);
                // Only OBJECT_LOCK_NONE raises the trap again. Until then the time is held at 4095
                // and this test is repeated on each update.
                if (on == OBJECT_LOCK_NONE) {
                    s.W8(OBJECT_ANIMATION, 2);
                    s.W16(OBJECT_ANIM_TIME, 0);
                    s.SetState(3);
                }
            }
            break;
        }
        case 3: {
            const int32_t v = s.U16(OBJECT_ANIM_TIME) + 64;
            s.W16(OBJECT_ANIM_TIME, v);
            // State 0 sets the time and animation again when it starts a strike, so they are left
            // as they are here.
            if (v >= 4095) s.SetState(0);
            break;
        }
        default: break;
    }
}

// The floor test of the falling items: the floor under the item, and the
// layer byte of the layer it lies on.
int32_t ItemFloor(uint8_t* ram, CpuState& cpu, const Obj& s, uint32_t t) {
    const int32_t f = S32(Core_Call(ram, cpu, MapCollide,
                                    {U32(s.I32(OBJECT_X)), U32(s.I32(OBJECT_Y)), U32(s.I32(OBJECT_Z)),
                                     Ram_Read16(ram, t + OBJECT_TYPE_COLLISION_SIZE),
                                     Ram_Read16(ram, t + OBJECT_TYPE_CONTACT_HEIGHT)}));
    // The layer is read straight after MapCollide because it is a shared RAM word. An offset of 0
    // is the lower layer, written as 1; any other is written as 2.
    s.W8(OBJECT_LAYER, Ram_Read16(ram, COLLISION_LAYER_OFFSET) != 0 ? 2 : 1);
    return f;
}

constexpr int32_t FALL_GRAVITY = 20, TIP_START_SPEED = 16, TIP_GRAVITY = 16, TIPPED = 1024;
constexpr int32_t SPIN_FALL_SPEED = 20, SPIN_STEP = 256;
// A landing slower than 80 ends the bouncing; a faster one sends the item up again at half its
// speed.
constexpr int32_t BOUNCE_GRAVITY = 30, BOUNCE_SPIN = 160, BOUNCE_STOP_SPEED = 80;

// Falls with growing speed, then tips over about z. Heights grow downward, so y at or beyond the
// floor value means it has landed.
void FallingItem(uint8_t* ram, CpuState& cpu, const Obj& s, uint32_t t) {
    if (s.State() == 0) {
        const int32_t f = ItemFloor(ram, cpu, s, t);
        const int32_t y = AddWrap(s.I32(OBJECT_Y), s.I16(OBJECT_FALL_SPEED));
        s.W32(OBJECT_Y, y);
        // The speed is used before gravity is added: from rest the first three updates move the
        // item 0, 20 and 40 units.
        s.W16(OBJECT_FALL_SPEED, s.I16(OBJECT_FALL_SPEED) + FALL_GRAVITY);
        if (y >= f) {
            s.W32(OBJECT_Y, f);
            // The fall speed is used again as the tipping speed. From 16 and growing by 16 it
            // turns the item 1056 units in 11 updates, which is cut back to 1024, a quarter turn.
            s.W16(OBJECT_FALL_SPEED, TIP_START_SPEED);
            s.SetState(1);
        }
    } else if (s.State() == 1) {
        const int32_t r = s.I16(OBJECT_ROT_Z) + s.I16(OBJECT_FALL_SPEED);
        s.W16(OBJECT_ROT_Z, r);
        s.W16(OBJECT_FALL_SPEED, s.I16(OBJECT_FALL_SPEED) + TIP_GRAVITY);
        if (int16_t(r) > TIPPED - 1) {
            s.W16(OBJECT_ROT_Z, TIPPED);
            s.SetState(OBJECT_STATE_FINISHED);
        }
    }
}

// Sinks at a steady 20 units a frame while turning once in 16 updates, and stops in the heading it
// has when it lands. The fall speed member is not used.
void SpinningItem(uint8_t* ram, CpuState& cpu, const Obj& s, uint32_t t) {
    if (s.State() != 0) return;
    const int32_t f = ItemFloor(ram, cpu, s, t);
    const int32_t y = AddWrap(s.I32(OBJECT_Y), SPIN_FALL_SPEED);
    s.W32(OBJECT_Y, y);
    s.W16(OBJECT_HEADING, (s.I16(OBJECT_HEADING) + SPIN_STEP) & 0xFFF);
    if (y >= f) {
        s.W32(OBJECT_Y, f);
        s.SetState(OBJECT_STATE_FINISHED);
    }
}

// States 0 and 1 are the same flight with opposite spin, 2 turns the item to its resting angle,
// and OBJECT_STATE_FINISHED ends it.
void BouncingItem(uint8_t* ram, CpuState& cpu, const Obj& s, uint32_t t) {
    const int16_t state = s.State();
    if (state == 0 || state == 1) {
        const int32_t f = ItemFloor(ram, cpu, s, t);
        const int32_t y = AddWrap(s.I32(OBJECT_Y), s.I16(OBJECT_FALL_SPEED));
        s.W32(OBJECT_Y, y);
        Core_Call(ram, cpu, SpawnImpactEffect, {s.a + OBJECT_X, 4096, 6000, 300});
        s.W16(OBJECT_ROT_X, (s.I16(OBJECT_ROT_X) + (state == 0 ? BOUNCE_SPIN : -BOUNCE_SPIN)) & 0xFFF);
        const int16_t v = int16_t(s.I16(OBJECT_FALL_SPEED) + BOUNCE_GRAVITY);
        s.W16(OBJECT_FALL_SPEED, v);
        // The speed must not be upward: a thrown item starts at -120 near the floor and would
        // otherwise count as landed on its first frame.
        if (v >= 0 && y >= f) {
            if (v < BOUNCE_STOP_SPEED) {
                s.W32(OBJECT_Y, f);
                s.SetState(2);
            } else {
                // A bounce reverses the spin.
                s.W16(OBJECT_FALL_SPEED, -(v >> 1));
                s.SetState(state ^ 1);
            }
        }
    } else if (state == 2) {
        // The angle is turned step by step to the resting angle chosen when the item was made;
        // equality ends it, so both are compared as signed half-words.
        const int32_t a = S32(Core_Call(ram, cpu, TurnAngleToward,
                                        {U32(int32_t(s.I16(OBJECT_ROT_X))), U32(int32_t(s.I16(OBJECT_REST_ANGLE))),
                                         U32(BOUNCE_SPIN)}));
        s.W16(OBJECT_ROT_X, a);
        if (s.I16(OBJECT_ROT_X) == s.I16(OBJECT_REST_ANGLE)) s.SetState(OBJECT_STATE_FINISHED);
    }
}

// Map exits: +56/+57 the area from the object's cell, +58-+62 the ids of
// the request, +64-+66 the world shift (s8 cells, 127 none).
void MapExit(uint8_t* ram, CpuState& cpu, const Obj& s) {
    // There is no latch here: the request is made again on each update that finds the player in
    // the area.
    if (!PlayerInOwnArea(ram, cpu, s, s.U8(OBJECT_PARAM0), s.U8(OBJECT_PARAM1))) return;
    Core_Call(ram, cpu, Map_RequestChange,
              {s.U8(OBJECT_PARAM2), s.U8(OBJECT_PARAM3), s.U8(OBJECT_PARAM4), s.U8(OBJECT_PARAM5), s.U8(OBJECT_PARAM6),
               U32(int32_t(S8(s.U8(OBJECT_SCRATCH)))), U32(int32_t(S8(s.U8(OBJECT_SCRATCH + 1)))),
               U32(int32_t(S8(s.U8(OBJECT_SCRATCH + 2))))});
}

// Event areas: +56/+57 the area, +58 the mode, +59 the switch or flag, +60
// the flag's value; byte +64 the latch.
constexpr uint32_t AREA_LATCH = OBJECT_SCRATCH;

// Fires its action when the player enters the area. The latch stops it from firing again until an
// update finds the player outside.
void EventArea(uint8_t* ram, CpuState& cpu, const Obj& s) {
    if (!PlayerInOwnArea(ram, cpu, s, s.U8(OBJECT_PARAM0), s.U8(OBJECT_PARAM1))) {
        s.W8(AREA_LATCH, 0);
        return;
    }
    if (s.U8(AREA_LATCH) != 0) return;
    const uint8_t mode = s.U8(OBJECT_PARAM2);
    // Set before the action runs. With the repeat bit the latch stays 0, so the action runs on
    // each update the player spends inside.
    if ((mode & EVENT_AREA_REPEAT) == 0) s.W8(AREA_LATCH, 1);
    switch (mode & 15) {
        case EVENT_AREA_HOOK: Map_CallHook(ram, cpu, MAP_HOOK_ON_AREA_EVENT, UPDATE_OBJECTS_ADDRESS, s.a); break;
        case EVENT_AREA_SWITCH: Core_Call(ram, cpu, TriggerObjectsBySwitch, {s.U8(OBJECT_PARAM3)}); break;
        case EVENT_AREA_FLAG: {
            // The areas' flags are EventFlags 64-255. A flag number from the
            // map of 192 or more wrote past the block into the map-state
            // heap that the save carries; such a flag is none.
            const uint32_t n = s.U8(OBJECT_PARAM3);
            if (EVENT_AREA_FLAGS_FIRST + n < EVENT_FLAGS_SIZE)
                Ram_Write8(ram, EVENT_FLAGS + EVENT_AREA_FLAGS_FIRST + n, s.U8(OBJECT_PARAM4));
            break;
        }
        default: break;
    }
}

// The class was read before the call, so a routine may change its own class byte, as Hider does,
// and the new class counts from the next update on.
void UpdateOne(uint8_t* ram, CpuState& cpu, const Obj& s, uint8_t cls, uint32_t t) {
    switch (cls) {
        case OBJECT_CLASS_DOOR: DoorWithFootprint(ram, cpu, s, t); break;
        case OBJECT_CLASS_BLOCK_DOOR: DoorOfBlocks(ram, cpu, s, t); break;
        case OBJECT_CLASS_DOUBLE_DOOR: DoubleDoor(ram, cpu, s, t); break;
        case OBJECT_CLASS_HIDDEN: HiddenObject(ram, cpu, s, t); break;
        case OBJECT_CLASS_TILTING: TiltingObject(ram, cpu, s, t); break;
        case OBJECT_CLASS_HIDER: Hider(ram, s); break;
        case OBJECT_CLASS_STAND: Stand(ram, cpu, s); break;
        case OBJECT_CLASS_BOBBING_ITEM: BobbingItem(ram, s); break;
        case OBJECT_CLASS_SOCKET: Socket(ram, cpu, s); break;
        case OBJECT_CLASS_AMBIENT_SOUND: AmbientSoundClass(ram, cpu, s); break;
        case OBJECT_CLASS_GROWER: Grower(ram, cpu, s); break;
        case OBJECT_CLASS_SLIDING: SlidingObject(ram, cpu, s, t); break;
        case OBJECT_CLASS_TELEPORT: TeleportPad(ram, cpu, s); break;
        case OBJECT_CLASS_TRAP: Trap(ram, cpu, s, t); break;
        case OBJECT_CLASS_LEVER: Lever(ram, cpu, s, t); break;
        case OBJECT_CLASS_AREA_PANEL: AreaPanel(ram, cpu, s, t); break;
        case OBJECT_CLASS_TWO_POSITION: TwoPosition(ram, cpu, s); break;
        case OBJECT_CLASS_TIMED_PANEL: TimedPanel(ram, cpu, s); break;
        case OBJECT_CLASS_ITEM_96: FallingItem(ram, cpu, s, t); break;
        case OBJECT_CLASS_ITEM_97: SpinningItem(ram, cpu, s, t); break;
        case OBJECT_CLASS_ITEM_98: BouncingItem(ram, cpu, s, t); break;
        case OBJECT_CLASS_MAP_EXIT: MapExit(ram, cpu, s); break;
        case OBJECT_CLASS_EVENT_AREA: EventArea(ram, cpu, s); break;
        // Every other class is the map module's: its hook finds the object
        // through CurrentObject.
        default: Map_CallHook(ram, cpu, MAP_HOOK_ON_OBJECT_UPDATE, UPDATE_OBJECTS_ADDRESS); break;
    }
}

}  // namespace

// Objects run in index order within one update, so a change made to a later record is seen in the
// same update and one made to an earlier record only in the next.
void UpdateObjects(uint8_t* ram, CpuState& cpu) {
    for (uint32_t i = 0; i < WORLD_OBJECT_COUNT; ++i) {
        const uint32_t o = WorldObjectAddr(i);
        const uint8_t cls = Ram_Read8(ram, o + OBJECT_CLASS);
        if (cls == OBJECT_CLASS_NONE) continue;
        const uint32_t t = ObjectTypeAddr(Ram_Read16(ram, o + OBJECT_TYPE_ID));
        // Both words are set before the class routine runs, because map hooks find their object
        // through them. The object word is cleared after the loop, so it names an object only
        // during the walk.
        Ram_Write32(ram, CURRENT_OBJECT, o);
        Ram_Write32(ram, CURRENT_OBJECT_TYPE, t);
        UpdateOne(ram, cpu, Obj{ram, o}, cls, t);
    }
    Ram_Write32(ram, CURRENT_OBJECT, 0);
}

// a0 is the stand or socket, a1 the linked item, a2 and a3 the start and end offsets in the
// owner's own axes; the stack holds the growth flag and the frame count. v0 is 1 on the frame the
// slide ends and 0 otherwise.
void SlideLinkedObject(uint8_t* ram, CpuState& cpu) {
    const Obj s{ram, cpu[A0]}, l{ram, cpu[A1]};
    const uint32_t a = cpu[A2], b = cpu[A3];
    const bool grow = Core_StackArg(ram, cpu, 0) != 0;
    const uint32_t n = Core_StackArg(ram, cpu, 1);
    cpu[V0] = 0;
    Core_StackFrame frame(cpu, 32);
    const uint32_t ra = frame.Base(), rb = ra + 16;
    const uint32_t angles = s.a + OBJECT_ROT_X;
    if (s.State() == 0) {
        // 1. The item is placed on the stand.
        if (s.U8(OBJECT_PARAM0) == OBJECT_LOCK_NONE) return;
        // An item already in place ends its slide at once.
        s.W8(SLIDE_STEP, l.U8(OBJECT_PARAM0) != 0 ? n - 1 : 0);
        // The step byte was filled just above, before the reset, from the item's lock byte. An
        // item already in place gets n - 1, which becomes n further down, so the whole slide is
        // over in this call.
        s.SetState(1);
        Core_Call(ram, cpu, ResetObject, {l.a});
        l.W8(OBJECT_CLASS, OBJECT_CLASS_LINKED);
        l.W8(OBJECT_LAYER, s.U8(OBJECT_LAYER));
        l.W8(OBJECT_ANIMATION, grow ? 0 : OBJECT_ANIMATION_REST);
        Core_Call(ram, cpu, RotateVectorByAngles, {angles, a, ra});
        for (uint32_t k = 0; k < 3; ++k)
            l.W32(OBJECT_X + 4 * k, AddWrap(s.I32(OBJECT_X + 4 * k), S32(Ram_Read32(ram, ra + 4 * k))));
        // The item remembers its owner by index, worked out from the record's address.
        l.W16(OBJECT_SCRATCH, int32_t((s.a - WORLD_OBJECTS) / WORLD_OBJECT_SIZE));
        l.W16(OBJECT_HEADING, s.I16(OBJECT_HEADING));
    } else if (s.State() != 1) {
        // A finished slide ends here, so the item is not touched again until its owner returns to
        // state 0.
        return;
    }
    // 3.
    if (grow) {
        int32_t v = l.U16(OBJECT_ANIM_TIME) + GROW_STEP;
        if (v > 4095) v = 4095;
        l.W16(OBJECT_ANIM_TIME, v);
    }
    // 4-5.
    Core_Call(ram, cpu, RotateVectorByAngles, {angles, a, ra});
    Core_Call(ram, cpu, RotateVectorByAngles, {angles, b, rb});
    // The step is kept in a byte, so the frame count must not exceed 255 or the slide would never
    // reach it.
    const uint32_t step = uint8_t(s.U8(SLIDE_STEP) + 1);
    s.W8(SLIDE_STEP, step);
    // The callers' frame counts are 32 and 20; no count takes the whole
    // slide at once.
    const int32_t f = n == 0 ? 4096 : DivS32NoTrap(int32_t(step * 4096), int32_t(n));
    // Each coordinate is owner plus start plus the covered part of the way: at step 5 of 20, f is
    // 1024 and an offset going from 0 to 800 stands at 200. The product is taken in 64 bits, and
    // at step n f is 4096, which lands exactly on the end.
    for (uint32_t k = 0; k < 3; ++k) {
        const int64_t from = S32(Ram_Read32(ram, ra + 4 * k)), to = S32(Ram_Read32(ram, rb + 4 * k));
        l.W32(OBJECT_X + 4 * k,
              AddWrap(AddWrap(s.I32(OBJECT_X + 4 * k), int32_t(from)), int32_t(Sra64((to - from) * f, 12))));
    }
    // 6. The routines called above leave their own v0: the frames before
    // the last answer 0.
    cpu[V0] = 0;
    if (step >= n) {
        if (grow) l.W16(OBJECT_ANIM_TIME, 4095);
        Core_Call(ram, cpu, PlaySoundEffectNear, {SLIDE_END_SOUND, l.a + OBJECT_X, OBJECT_SOUND_VOLUME, 0});
        l.W8(OBJECT_PARAM0, OBJECT_LOCK_NONE);
        // A state other than 0 is also what lets Stand and Socket notice later that the item is
        // gone.
        s.SetState(OBJECT_STATE_FINISHED);
        cpu[V0] = 1;
    }
}

// The number UpdateObjects is entered under must stay equal to UPDATE_OBJECTS_ADDRESS, which is
// what the map hooks are given.
DM_ROUTINES(DM_ROUTINE(0x800395EC, SlideLinkedObject), DM_ROUTINE(0x80039948, UpdateObjects));
