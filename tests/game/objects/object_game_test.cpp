// Map 0's objects in play: the demo disc booted through the game harness,
// the player moved by the scripted pad. One action press opens the door in
// its frames, the doorway lets the player through and the door shuts once
// it is clear; the lever opens its door through its switch; the locked door
// opens only with its key; the item is lifted, spun and taken, or put back
// exactly where it lay; the coin counts its gold and its message; holding
// action runs; the teleport pad moves the player; the exit requests map 1;
// the healing spot heals behind its fades; the menu button calls the menu
// once; and a player who walks by the pad alone takes the item and the
// coin, opens the door and leaves by the exit.
//
// The in-game menu, which the game still calls by address, is a recording
// stand-in here. Every frame is the game's own: the harness's present hook
// sees each one, so the test's pad script runs between the close-up's
// frames, and the HUD's message queue is read as the frames go by.
#include <algorithm>
#include <cstring>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

#include "console/geometry/fixed_math.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/function_map.h"
#include "game/core/body_collision.h"
#include "game/core/game_globals.h"
#include "game/core/map_grid.h"
#include "game/core/sound_system.h"
#include "game/objects/world_object.h"
#include "game/player/player_record.h"
#include "game/render/hud.h"
#include "platform/input/pad.h"
#include "tests/support/game_harness.h"
#include "tests/support/pad_steering.h"
#include "tools/lib/demo_maps.h"
#include "tools/lib/demo_objects.h"
#include "tools/lib/demo_player.h"
#include "tools/lib/demo_sound.h"

using namespace tools;

namespace {

constexpr uint32_t P = PLAYER_RECORD;
constexpr int32_t FLOOR = DEMO_MAP0_FLOOR_Y;
constexpr uint16_t DOOR_OPEN = 2, DOOR_WAITING = 20, DOOR_CLOSING = 21;

uint32_t Obj(uint32_t i) { return WorldObjectAddr(i); }
int16_t State(const uint8_t* ram, uint32_t i) { return int16_t(Ram_Read16(ram, Obj(i) + OBJECT_STATE)); }
uint16_t Type(const uint8_t* ram, uint32_t i) { return Ram_Read16(ram, Obj(i) + OBJECT_TYPE_ID); }
uint8_t Shape(const uint8_t* ram, DemoCell c) {
    return Ram_Read8(ram, MapCellAddr(uint32_t(c.x), uint32_t(c.z)) + MAP_UPPER_LAYER + LAYER_SHAPE);
}
std::vector<uint8_t> Record(const uint8_t* ram, uint32_t i) {
    const uint8_t* p = Ram_Ptr(const_cast<uint8_t*>(ram), Obj(i));
    return std::vector<uint8_t>(p, p + WORLD_OBJECT_SIZE);
}

// The length a straight walk of velocity f moves: f x f / m with m the
// library's root of f x f, which truncates.
int32_t Limited(int32_t f) {
    const int32_t m = Geo_SqrtInt(f * f);
    return m == 0 ? 0 : f * f / m;
}

// One recorded call of a stand-in: a0 and a1.
struct Call {
    uint32_t a0, a1;
};

// The game in play, with the menu's stand-in and a pad script per loop
// frame.
struct Play {
    GameHarness h;
    std::vector<Call> hud, menus;
    // Frames presented outside the loop's own (those of a close-up, a fade,
    // the menu's backdrop), in the current loop frame and in the one before.
    // The loop presents its own frame last, after the controller's.
    uint32_t presents = 0, drawsBefore = 0;
    static constexpr uint32_t MODAL_FRAME_BOUND = 1000;
    bool inLoop = false;
    // Runs at every frame presented, with its number in the loop frame (from
    // 1; the last is the loop's own).
    std::function<void(uint32_t draw)> onDraw;
    // The HUD queue's ids as last seen, slot by slot.
    uint8_t seen[HUD_MESSAGE_SLOTS];
    static inline Play* current = nullptr;

    // The in-game menu, played: each time it opens, counted, and left
    // with a cancel (held two menu frames once its first two are drawn).
    bool inMenu = false;
    uint32_t menuStart = 0;
    void PlayMenu(GameHarness& g, uint32_t frame) {
        if (!inLoop) {
            g.PlayMenus(frame);
            return;
        }
        if (!inMenu) {
            inMenu = true;
            menuStart = frame;
            menus.push_back({0, 0});
        }
        const uint32_t rel = frame - menuStart;
        if (rel == 2 || rel == 3) {
            g.SetButtons({PAD_TRIANGLE});
        } else {
            g.SetButtons({});
        }
    }
    // A message is new when its slot held none or another id when last seen
    // (the queue shows each one for some 25 frames before it frees it).
    void ScanHud() {
        for (uint32_t i = 0; i < HUD_MESSAGE_SLOTS; ++i) {
            const uint8_t id = Ram_Read8(h.ram, HUD_MESSAGE_IDS + i);
            if (id != HUD_MESSAGE_NONE && id != seen[i])
                hud.push_back({id, Ram_Read16(h.ram, HUD_MESSAGE_VALUES + 2 * i)});
            seen[i] = id;
        }
    }

    bool Boot() {
        if (!h.Boot()) return false;
        current = this;
        std::fill(std::begin(seen), std::end(seen), HUD_MESSAGE_NONE);
        h.menuHook = [this](GameHarness& g, uint32_t frame) { PlayMenu(g, frame); };
        h.presentHook = [this](GameHarness& g, uint32_t) {
            // The title menus' frames come before the loop's first: the
            // scripts start with the loop.
            if (!inLoop) return;
            ++presents;
            ScanHud();
            if (onDraw) onDraw(presents);
            // A modal loop that runs on (a close-up never given its press)
            // fails the test, and the pad then flips between the action
            // button and none so that the loop ends.
            if (presents >= MODAL_FRAME_BOUND) {
                if (presents == MODAL_FRAME_BOUND) ADD_FAILURE() << "a loop frame presented " << presents << " frames";
                if (presents & 1) g.SetButtons({PAD_CIRCLE});
                else g.SetButtons({});
            }
        };
        return true;
    }
    ~Play() { current = nullptr; }

    uint32_t Run(uint32_t frames, const std::function<void(GameHarness&, uint32_t)>& script) {
        const uint32_t n = h.Run(frames, [&](GameHarness& g, uint32_t frame) {
            inMenu = false;
            drawsBefore = presents > 0 ? presents - 1 : 0;
            presents = 0;
            inLoop = true;
            ScanHud();
            script(g, frame);
        });
        if (::testing::Test::HasFailure()) ADD_FAILURE() << h.Log().substr(0, 4000);
        return n;
    }
    std::vector<Call> HudMessages(uint32_t id) const {
        std::vector<Call> out;
        for (const Call& c : hud)
            if (c.a0 == id) out.push_back(c);
        return out;
    }
};

// Moves the player between two frames, as a warp does: its footprint goes
// with it, and it stands still on the upper layer facing yaw.
void Teleport(GameHarness& g, int32_t x, int32_t z, int32_t yaw) {
    uint8_t* ram = g.ram;
    Core_Call(ram, g.cpu, MarkFootprint, {uint32_t(PlayerX(ram)), uint32_t(PlayerZ(ram)), 800, uint32_t(-1)});
    Ram_Write32(ram, P + PLAYER_X, uint32_t(x));
    Ram_Write32(ram, P + PLAYER_Y, uint32_t(FLOOR));
    Ram_Write32(ram, P + PLAYER_Z, uint32_t(z));
    Ram_Write16(ram, P + PLAYER_YAW, uint16_t(yaw));
    Ram_Write16(ram, P + PLAYER_LAYER_OFFSET, 5);
    for (uint32_t m : {PLAYER_STRAFE_VELOCITY, PLAYER_FORWARD_VELOCITY, PLAYER_TURN_VELOCITY}) Ram_Write16(ram, P + m, 0);
    Core_Call(ram, g.cpu, MarkFootprint, {uint32_t(x), uint32_t(z), 800, 1});
}

}  // namespace

// The south door, one press from inside the hall once the lever has
// unlocked it (and its first opening is over): its sound once, the doorway
// a floor again after 43 updates and the door open (state 2) after 57; the
// player walks into the doorway and stands there while the door waits,
// walks on, and the door shuts behind it: the doorway a wall again, the
// door at rest.
TEST(ObjectGame, OnePressOpensTheDoorWhichShutsOnceTheDoorwayIsClear) {
    Play play;
    ASSERT_TRUE(play.Boot()) << play.h.Failure();
    struct Sample {
        uint32_t frame;
        int16_t state;
        uint16_t time;
        uint8_t shape;
        int32_t z;
    };
    std::vector<Sample> s;
    uint32_t press = 0, inDoorway = 0, clearFrame = 0;
    bool cycled = false;
    play.Run(800, [&](GameHarness& g, uint32_t frame) {
        uint8_t* ram = g.ram;
        const int16_t state = State(ram, DEMO_OBJECT_DOOR);
        s.push_back({frame, state, Ram_Read16(ram, Obj(DEMO_OBJECT_DOOR) + OBJECT_ANIM_TIME), Shape(ram, DEMO_DOOR_CELL),
                     PlayerZ(ram)});
        // The lever first; then, with the door at rest again, in front of it
        // facing south, and one press.
        if (frame == 1) Teleport(g, CellCentre(DEMO_LEVER_CELL.x), CellCentre(DEMO_LEVER_CELL.z) - 1200, 0);
        if (frame == 3) g.SetButtons({PAD_CIRCLE});
        if (frame == 4) g.SetButtons({});
        if (frame < 5) return;
        if (press == 0) {
            if (state != 0) cycled = true;
            if (cycled && state == 0) {
                Teleport(g, CellCentre(DEMO_DOOR_CELL.x), CellCentre(DEMO_DOOR_CELL.z) - 1800, 0);
                press = frame + 2;
            }
            return;
        }
        if (frame == press) g.SetButtons({PAD_CIRCLE});
        if (frame == press + 1) g.SetButtons({});
        if (frame <= press + 1) return;
        // Into the doorway once it is open, a wait there of 60 frames, then
        // on south until three cells past it.
        if (inDoorway == 0) {
            if (state >= DOOR_OPEN) g.SetButtons({PAD_UP});
            if (PlayerZ(ram) >= CellCentre(DEMO_DOOR_CELL.z) - 400) {
                g.SetButtons({});
                inDoorway = frame;
            }
        } else if (frame == inDoorway + 60) {
            g.SetButtons({PAD_UP});
        } else if (frame > inDoorway + 60 && PlayerZ(ram) > CellCentre(DEMO_DOOR_CELL.z + 3)) {
            g.SetButtons({});
            if (clearFrame == 0) clearFrame = frame;
            if (state == 0 && frame > clearFrame + 80) g.RequestStop();
        }
    });
    ASSERT_NE(press, 0u) << "the lever's opening never ended";
    ASSERT_GT(s.size(), press + 60u);
    EXPECT_EQ(s[press].state, 0);
    EXPECT_EQ(s[press].shape, 1) << "shut: the doorway a wall block";
    // The door's updates after the press: frame f has seen f - press - 1.
    uint32_t openedAt = 0, stateTwoAt = 0;
    for (const Sample& x : s) {
        if (x.frame <= press) continue;
        const uint32_t updates = x.frame - press - 1;
        if (openedAt == 0 && x.shape == 0) openedAt = updates;
        if (stateTwoAt == 0 && x.state == DOOR_OPEN) stateTwoAt = updates;
    }
    EXPECT_EQ(openedAt, 43u) << "the footprint's open variant when the time reaches 3096";
    EXPECT_EQ(stateTwoAt, 57u) << "open once the time reaches 4096 at 72 a frame";
    EXPECT_EQ(s[press + 1].state, 1) << "the press";
    EXPECT_EQ(s[press + 2].time, 72u);

    ASSERT_NE(inDoorway, 0u) << "the player reached the doorway";
    EXPECT_EQ(s[inDoorway].shape, 0);
    // While the player stands in the doorway the door waits in state 20.
    for (uint32_t f = inDoorway + 20; f <= inDoorway + 60 && f < s.size(); ++f)
        ASSERT_EQ(s[f].state, DOOR_WAITING) << "frame " << f;
    ASSERT_NE(clearFrame, 0u) << "the player walked through the doorway";
    // It shuts once the player is clear of it, and only then.
    uint32_t closing = 0;
    for (const Sample& x : s)
        if (x.frame > press && closing == 0 && x.state == DOOR_CLOSING) closing = x.frame;
    ASSERT_NE(closing, 0u);
    EXPECT_GT(closing, inDoorway + 60);
    // The test of the update before that sample saw the player where the
    // sample before it did: clear of the radius 1792 (and the player's 800)
    // then, and not the frame before.
    const int32_t door = CellCentre(DEMO_DOOR_CELL.z);
    EXPECT_GT(s[closing - 1].z - door, 1792 + 800 - 16);
    EXPECT_LE(s[closing - 2].z - door, 1792 + 800 + 16);
    EXPECT_EQ(s[closing].shape, 1) << "the shut variant as the door starts to close";
    EXPECT_EQ(s.back().state, 0);
    EXPECT_EQ(s.back().time, 0u);
    EXPECT_EQ(s.back().shape, 1);
}

// The door named by the lever's switch: a press at the door while its lock
// holds shows its message and leaves it shut; the lever pulled, its end
// sends switch 107, which starts the door and unlocks it for good.
TEST(ObjectGame, TheLeverOpensItsDoorThroughItsSwitch) {
    Play play;
    ASSERT_TRUE(play.Boot()) << play.h.Failure();
    struct Sample {
        int16_t door, lever;
        uint8_t lock;
        uint16_t leverTime;
    };
    std::vector<Sample> s;
    play.Run(120, [&](GameHarness& g, uint32_t frame) {
        uint8_t* ram = g.ram;
        s.push_back({State(ram, DEMO_OBJECT_DOOR), State(ram, DEMO_OBJECT_LEVER),
                     Ram_Read8(ram, Obj(DEMO_OBJECT_DOOR) + OBJECT_PARAM0),
                     Ram_Read16(ram, Obj(DEMO_OBJECT_LEVER) + OBJECT_ANIM_TIME)});
        if (frame == 1) Teleport(g, CellCentre(DEMO_DOOR_CELL.x), CellCentre(DEMO_DOOR_CELL.z) - 1800, 0);
        if (frame == 3 || frame == 13) g.SetButtons({PAD_CIRCLE});
        if (frame == 4 || frame == 14) g.SetButtons({});
        if (frame == 10) Teleport(g, CellCentre(DEMO_LEVER_CELL.x), CellCentre(DEMO_LEVER_CELL.z) - 1200, 0);
    });
    ASSERT_EQ(s.size(), 120u);
    EXPECT_EQ(s[9].door, 0) << "locked by the switch's id: the press shows the message";
    EXPECT_EQ(s[9].lock, DEMO_DOOR_SWITCH);
    EXPECT_EQ(play.HudMessages(DEMO_DOOR_MESSAGE).size(), 1u) << "the door's message";
    EXPECT_EQ(s[14].lever, 1) << "the press starts the lever";
    // Raised by 256 a frame: 16 frames after the sound, then the switch.
    uint32_t sent = 0;
    for (uint32_t f = 14; f < s.size(); ++f)
        if (sent == 0 && s[f].door != 0) sent = f;
    ASSERT_NE(sent, 0u) << "the switch started the door";
    EXPECT_EQ(sent, 14u + 16 + 1) << "the sound in frame 14, 16 raising frames, seen the frame after";
    EXPECT_EQ(s[sent].lever, 99) << "a one-way lever ends";
    EXPECT_EQ(s[sent].leverTime, 4095u);
    EXPECT_EQ(s[sent].lock, 255) << "unlocked for good";
    uint32_t open = 0;
    for (uint32_t f = sent; f < s.size(); ++f)
        if (open == 0 && s[f].door == DOOR_OPEN) open = f;
    EXPECT_EQ(open, sent + 57) << "opening in 57 frames from the switch";
}

// The locked east door (lock 15): without the key a press leaves it shut;
// the key taken from the floor (the close-up confirmed with the action
// button), the same press opens it, the key kept.
TEST(ObjectGame, TheLockedDoorOpensOnlyWithItsKey) {
    Play play;
    ASSERT_TRUE(play.Boot()) << play.h.Failure();
    const int32_t east = 3072;  // facing +x
    std::vector<int16_t> door;
    std::vector<uint8_t> shape;
    uint8_t keysBefore = 0xEE, keysAfter = 0xEE;
    play.onDraw = [&](uint32_t draw) {
        // The key's close-up: let go of the press that started it, confirm
        // after the lift and some spin.
        if (draw == 2) play.h.SetButtons({});
        if (draw == 16) play.h.SetButtons({PAD_CIRCLE});
    };
    play.Run(120, [&](GameHarness& g, uint32_t frame) {
        uint8_t* ram = g.ram;
        door.push_back(State(ram, DEMO_OBJECT_LOCKED_DOOR));
        shape.push_back(Shape(ram, DEMO_LOCKED_DOOR_CELL));
        if (frame == 1) Teleport(g, CellCentre(DEMO_LOCKED_DOOR_CELL.x) - 1800, CellCentre(DEMO_LOCKED_DOOR_CELL.z), east);
        if (frame == 3 || frame == 13 || frame == 23) g.SetButtons({PAD_CIRCLE});
        if (frame == 4 || frame == 14 || frame == 24) g.SetButtons({});
        if (frame == 10) {
            keysBefore = Ram_Read8(ram, INVENTORY + DEMO_KEY_LOCK);
            Teleport(g, CellCentre(DEMO_KEY_CELL.x), CellCentre(DEMO_KEY_CELL.z) - 1000, 0);
        }
        if (frame == 20) {
            keysAfter = Ram_Read8(ram, INVENTORY + DEMO_KEY_LOCK);
            Teleport(g, CellCentre(DEMO_LOCKED_DOOR_CELL.x) - 1800, CellCentre(DEMO_LOCKED_DOOR_CELL.z), east);
        }
    });
    ASSERT_EQ(door.size(), 120u);
    EXPECT_EQ(keysBefore, 0);
    EXPECT_EQ(door[9], 0) << "no key: shut";
    EXPECT_EQ(shape[9], 1);
    EXPECT_EQ(keysAfter, 1) << "the key taken";
    EXPECT_EQ(Type(play.h.ram, DEMO_OBJECT_KEY), OBJECT_TYPE_NONE);
    EXPECT_EQ(door[23], 0);
    EXPECT_EQ(door[24], 1) << "opening";
    EXPECT_EQ(shape[25], 0) << "the half-open block at the first update: a floor";
    uint32_t open = 0;
    for (uint32_t f = 24; f < door.size(); ++f)
        if (open == 0 && door[f] == DOOR_OPEN) open = f;
    EXPECT_EQ(open, 24u + 57) << "open after 57 updates at 72 a frame";
    EXPECT_EQ(door.back(), DOOR_WAITING) << "held open while the player stands within its radius";
    EXPECT_EQ(shape.back(), 0) << "the template's open block on the doorway";
    EXPECT_EQ(Ram_Read8(play.h.ram, INVENTORY + DEMO_KEY_LOCK), 1) << "the key is not used up";
}

// The item in front of the player: nine frames of the lift to the close-up
// point, the spin until a fresh press, then taken with the action button
// (the count up, the object gone after its glide) or declined with another
// (the object back on the floor exactly as it lay when the view began).
TEST(ObjectGame, TheItemIsLiftedSpunAndTakenOrPutBackExactly) {
    for (const bool take : {false, true}) {
        SCOPED_TRACE(take ? "taken" : "declined");
        Play play;
        ASSERT_TRUE(play.Boot()) << play.h.Failure();
        std::vector<uint8_t> atStart;
        std::vector<int16_t> heading, bias;
        uint32_t closeUpFrames = 0;
        bool pressFrame = false;  // the close-up runs inside the press's loop frame
        play.onDraw = [&](uint32_t draw) {
            if (!pressFrame) return;
            const uint8_t* ram = play.h.ram;
            if (draw == 1) atStart = Record(ram, DEMO_OBJECT_ITEM);
            heading.push_back(int16_t(Ram_Read16(ram, Obj(DEMO_OBJECT_ITEM) + OBJECT_HEADING)));
            bias.push_back(int16_t(Ram_Read16(ram, Obj(DEMO_OBJECT_ITEM) + OBJECT_DEPTH_BIAS)));
            if (draw == 2) play.h.SetButtons({});
            if (draw == 9 + 6) play.h.SetButtons({take ? PAD_CIRCLE : PAD_CROSS});
        };
        std::vector<uint8_t> after;
        play.Run(8, [&](GameHarness& g, uint32_t frame) {
            if (frame == 1) Teleport(g, CellCentre(DEMO_ITEM_CELL.x), CellCentre(DEMO_ITEM_CELL.z) - 1000, 0);
            if (frame == 3) {
                g.SetButtons({PAD_CIRCLE});
                pressFrame = true;
            }
            if (frame == 4) {
                pressFrame = false;
                closeUpFrames = play.drawsBefore;
                after = Record(g.ram, DEMO_OBJECT_ITEM);
                g.SetButtons({});
            }
        });
        ASSERT_FALSE(atStart.empty()) << "the close-up drew frames";
        const int16_t start = int16_t(atStart[OBJECT_HEADING] | (atStart[OBJECT_HEADING + 1] << 8));
        // The spin turns the item 64 a frame after the lift.
        ASSERT_GT(heading.size(), 15u);
        for (uint32_t k = 9; k < 14; ++k) EXPECT_EQ(heading[k], int16_t((start + 64 * int32_t(k - 8)) & 0xFFF)) << k;
        const int16_t close = int16_t(-DEMO_ITEM_CLOSE_UP_Z / 4 - 200);
        EXPECT_EQ(bias[9], close) << "held close to the eye";
        if (take) {
            EXPECT_EQ(Ram_Read8(play.h.ram, INVENTORY + DEMO_TYPE_ITEM), 1);
            EXPECT_EQ(Type(play.h.ram, DEMO_OBJECT_ITEM), OBJECT_TYPE_NONE);
            // The lift, the spin to the press, the glide away.
            EXPECT_EQ(closeUpFrames, 9u + 6u + 9u);
        } else {
            EXPECT_EQ(Ram_Read8(play.h.ram, INVENTORY + DEMO_TYPE_ITEM), 0);
            EXPECT_EQ(after, atStart) << "the record as the view found it";
            EXPECT_EQ(Type(play.h.ram, DEMO_OBJECT_ITEM), DEMO_TYPE_ITEM);
        }
    }
}

// The coin: no close-up; its amount onto the gold, message 21 with the
// amount queued, the object gone, in the frame of the press.
TEST(ObjectGame, TheCoinAddsItsAmountAndQueuesItsMessage) {
    Play play;
    ASSERT_TRUE(play.Boot()) << play.h.Failure();
    int32_t goldBefore = -1, goldAfter = -1;
    uint32_t drawsOfThePress = 0;
    play.Run(8, [&](GameHarness& g, uint32_t frame) {
        if (frame == 1) Teleport(g, CellCentre(DEMO_COIN_CELL.x) + 1000, CellCentre(DEMO_COIN_CELL.z), 1024);  // facing -x
        if (frame == 3) {
            goldBefore = int32_t(Ram_Read32(g.ram, P + PLAYER_GOLD));
            g.SetButtons({PAD_CIRCLE});
        }
        if (frame == 4) {
            drawsOfThePress = play.drawsBefore;
            goldAfter = int32_t(Ram_Read32(g.ram, P + PLAYER_GOLD));
            g.SetButtons({});
        }
    });
    EXPECT_EQ(goldAfter, goldBefore + int32_t(DEMO_COIN_AMOUNT));
    EXPECT_EQ(Type(play.h.ram, DEMO_OBJECT_COIN), OBJECT_TYPE_NONE);
    const std::vector<Call> m = play.HudMessages(21);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].a1, DEMO_COIN_AMOUNT);
    EXPECT_EQ(drawsOfThePress, 0u) << "no close-up";
}

// Walking east along the hall with the action button held from the start:
// its first frame acts (nothing in reach), then the run: the speed factor
// climbs by 800 a frame to 2800, the walk speed to 200 + 2800 x 200 / 4096,
// and the gauges drain. Let go, the speed falls back to 200.
TEST(ObjectGame, HoldingActionRuns) {
    Play play;
    ASSERT_TRUE(play.Boot()) << play.h.Failure();
    struct Sample {
        int32_t x;
        int16_t factor;
        int32_t speed;
        uint16_t weaponGauge;
    };
    std::vector<Sample> s;
    play.Run(60, [&](GameHarness& g, uint32_t frame) {
        uint8_t* ram = g.ram;
        s.push_back({PlayerX(ram), int16_t(Ram_Read16(ram, P + PLAYER_SPEED_FACTOR)),
                     int32_t(Ram_Read32(ram, P + PLAYER_WALK_SPEED)), Ram_Read16(ram, P + PLAYER_WEAPON_GAUGE)});
        if (frame == 1) {
            Teleport(g, CellCentre(30), CellCentre(49), 3072);
            Ram_Write16(ram, P + PLAYER_WEAPON_GAUGE, 5000);
        }
        if (frame == 3) g.SetButtons({PAD_UP, PAD_CIRCLE});
        if (frame == 30) g.SetButtons({PAD_UP});
    });
    ASSERT_EQ(s.size(), 60u);
    EXPECT_EQ(s[3].factor, 0);
    EXPECT_EQ(s[20].factor, 2800);
    EXPECT_EQ(s[20].speed, 200 + 2800 * 200 / 4096);
    for (uint32_t f = 22; f < 30; ++f) EXPECT_EQ(s[f].x - s[f - 1].x, Limited(200 + 2800 * 200 / 4096)) << f;
    EXPECT_EQ(s[20].weaponGauge, 0) << "drained by 500 a frame";
    EXPECT_EQ(Ram_Read32(play.h.ram, tools::DemoMapModuleLayout().hookRecord[HOOK_ACTION_BUTTON] + DEMO_HOOK_CALLS),
              1u)
        << "one action: the first frame of the hold";
    EXPECT_EQ(s[59].speed, 200);
    EXPECT_EQ(s[59].x - s[58].x, Limited(200));
}

// Walking south onto the teleport pad: the player stands at the centre of
// the target cell on the upper layer, facing north, in the frame after.
TEST(ObjectGame, TheTeleportPadMovesThePlayer) {
    Play play;
    ASSERT_TRUE(play.Boot()) << play.h.Failure();
    uint32_t moved = 0;
    int32_t x = 0, z = 0, yaw = -1, layer = -1, forward = -1;
    play.Run(200, [&](GameHarness& g, uint32_t frame) {
        uint8_t* ram = g.ram;
        if (frame == 1) Teleport(g, CellCentre(DEMO_TELEPORT_PAD_CELL.x), CellCentre(DEMO_TELEPORT_PAD_CELL.z) - 2048, 0);
        if (frame == 2) g.SetButtons({PAD_UP});
        if (frame > 2 && moved == 0 && PlayerZ(ram) >= CellCentre(DEMO_TELEPORT_TARGET_CELL.z) - 2048) {
            moved = frame;
            x = PlayerX(ram);
            z = PlayerZ(ram);
            yaw = PlayerYaw(ram);
            layer = int16_t(Ram_Read16(ram, P + PLAYER_LAYER_OFFSET));
            forward = int16_t(Ram_Read16(ram, P + PLAYER_FORWARD_VELOCITY));
            g.SetButtons({});
            g.RequestStop();
        }
    });
    ASSERT_NE(moved, 0u) << "the pad never moved the player";
    EXPECT_EQ(x, CellCentre(DEMO_TELEPORT_TARGET_CELL.x));
    // Moved in the objects' step of the frame; the walk of the same frame
    // (from rest: the velocity's first step) then took it north.
    EXPECT_EQ(forward, 200 / 4);
    EXPECT_EQ(z, CellCentre(DEMO_TELEPORT_TARGET_CELL.z) - Limited(forward));
    EXPECT_EQ(yaw, (-(DEMO_TELEPORT_YAW_PARAM * 16)) & 0xFFF);
    EXPECT_EQ(layer, 5) << "the upper layer";
    EXPECT_LT(moved, 40u) << "a walk of one cell onto the pad";
}

// Walking south into the exit's row: the request for map 1 (its ids), the
// map loaded and the game going on in it. With the music switched off (no
// score to fade, so the exit's bank and score are queued in the frame of
// the map's image stream, behind it) the change ends all the same, with
// map 1's score in.
TEST(ObjectGame, TheExitRequestsMap1) {
    for (const bool musicOff : {false, true}) {
        SCOPED_TRACE(musicOff ? "music off" : "music on");
        Play play;
        ASSERT_TRUE(play.Boot()) << play.h.Failure();
        uint32_t entered = 0;
        play.Run(600, [&](GameHarness& g, uint32_t frame) {
            uint8_t* ram = g.ram;
            if (frame == 1 && musicOff) {
                // As the options page leaves it.
                Ram_Write8(ram, PLAYER_RECORD + PLAYER_OPTION_MUSIC, 0);
                Core_Call(ram, g.cpu, Music_Stop, {});
            }
            if (frame == 1) Teleport(g, CellCentre(DEMO_MAP_EXIT_CELL.x + 1), CellCentre(DEMO_MAP_EXIT_CELL.z - 2), 0);
            if (frame == 2) g.SetButtons({PAD_UP});
            if (Ram_Read8(ram, MAP_IDS) == DEMO_MAP_EXIT_TARGET && entered == 0) {
                entered = frame;
                g.SetButtons({});
            }
            if (entered != 0 && frame == entered + 10) g.RequestStop();
        });
        ASSERT_NE(entered, 0u) << "map 1 was never entered";
        const DemoMapIds& ids = DEMO_MAP_IDS[DEMO_MAP_EXIT_TARGET];
        for (uint32_t k = 1; k < 5; ++k)
            EXPECT_EQ(Ram_Read8(play.h.ram, MAP_IDS + k), (&ids.texture)[k - 1]) << "id " << k;
        const std::string log = play.h.Log();
        size_t tileSets = 0;
        const std::string line = "Map_Load state LoadingTileset\n";
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++tileSets;
        EXPECT_GE(tileSets, 2u) << "map 0's tiles, then map 1's";
        // Map 1's grid: a wall where map 0's hall has a floor.
        EXPECT_EQ(Shape(play.h.ram, DemoCell{30, 43}), 1);
        const std::vector<uint8_t> score = tools::DemoMusic(DEMO_MAP_EXIT_TARGET);
        EXPECT_EQ(0, std::memcmp(Ram_Ptr(play.h.ram, MUSIC_BUFFER), score.data(), score.size())) << "map 1's score";
        EXPECT_EQ(Ram_Read32(play.h.ram, MUSIC_PLAYING), musicOff ? 0u : 1u);
    }
}

// The healing spot south of the door: one press, two fades of step 512
// (eight blended frames and a last one each) drawn before the game goes
// on, and the HP full again.
TEST(ObjectGame, TheHealingSpotHealsBehindItsFades) {
    Play play;
    ASSERT_TRUE(play.Boot()) << play.h.Failure();
    uint16_t hpBefore = 0, hpAfter = 0, maxHp = 0;
    uint32_t fadeFrames = 0;
    play.Run(8, [&](GameHarness& g, uint32_t frame) {
        uint8_t* ram = g.ram;
        if (frame == 1) {
            Teleport(g, CellCentre(DEMO_HEALING_SPOT_CELL.x), CellCentre(DEMO_HEALING_SPOT_CELL.z) - 1000, 0);
            Ram_Write16(ram, P + PLAYER_HP, 7);
        }
        if (frame == 3) {
            hpBefore = Ram_Read16(ram, P + PLAYER_HP);
            g.SetButtons({PAD_CIRCLE});
        }
        if (frame == 4) {
            fadeFrames = play.drawsBefore;
            hpAfter = Ram_Read16(ram, P + PLAYER_HP);
            maxHp = Ram_Read16(ram, P + PLAYER_MAX_HP);
            g.SetButtons({});
        }
    });
    EXPECT_EQ(hpBefore, 7);
    EXPECT_GT(maxHp, 7);
    EXPECT_EQ(hpAfter, maxHp);
    EXPECT_EQ(fadeFrames, 2u * (4096 / 512 + 1));
}

// The menu button: one press, one call of the menu; a second press, a
// second call.
TEST(ObjectGame, TheMenuButtonCallsTheMenuOnce) {
    Play play;
    ASSERT_TRUE(play.Boot()) << play.h.Failure();
    std::vector<size_t> menus;
    play.Run(40, [&](GameHarness& g, uint32_t frame) {
        menus.push_back(play.menus.size());
        if (frame == 3 || frame == 30) g.SetButtons({PAD_TRIANGLE});
        if (frame == 4 || frame == 31) g.SetButtons({});
    });
    ASSERT_EQ(menus.size(), 40u);
    EXPECT_EQ(menus[3], 0u);
    EXPECT_EQ(menus[4], 1u);
    EXPECT_EQ(menus[29], 1u);
    EXPECT_EQ(menus[31], 2u);
    EXPECT_EQ(menus.back(), 2u);
}

// A player at the pad alone: from the spawn to the item (taken), the coin,
// the lever (which starts and unlocks the south door), the door (opened by
// a press if it has shut again, walked through), and on south into the exit.
TEST(ObjectGame, APlayerOpensTheDoorTakesTheItemAndTheCoinAndLeaves) {
    Play play;
    ASSERT_TRUE(play.Boot()) << play.h.Failure();
    enum Step {
        TO_ITEM, FACE_ITEM, TAKE_ITEM, TO_COIN, FACE_COIN, TAKE_COIN, TO_LEVER, FACE_LEVER, PULL,
        TO_DOOR, FACE_DOOR, OPEN, THROUGH, DONE
    };
    int step = TO_ITEM;
    uint32_t wait = 0;
    std::vector<int> steps;
    play.onDraw = [&](uint32_t draw) {
        // The item's close-up: let go, then confirm with the action button.
        if (draw == 2) play.h.SetButtons({});
        if (draw == 16) play.h.SetButtons({PAD_CIRCLE});
    };
    auto press = [&](GameHarness& g, int next) {
        if (wait == 0) {
            g.SetButtons({PAD_CIRCLE});
            wait = 1;
        } else {
            g.SetButtons({});
            wait = 0;
            step = next;
        }
    };
    const uint32_t frames = play.Run(3000, [&](GameHarness& g, uint32_t) {
        uint8_t* ram = g.ram;
        steps.push_back(step);
        switch (step) {
            case TO_ITEM:
                if (Steer(g, CellCentre(DEMO_ITEM_CELL.x), CellCentre(DEMO_ITEM_CELL.z) - 1100, 300)) step = FACE_ITEM;
                break;
            case FACE_ITEM:
                if (Face(g, YawToward(CellCentre(DEMO_ITEM_CELL.x) - PlayerX(ram), CellCentre(DEMO_ITEM_CELL.z) - PlayerZ(ram))))
                    step = TAKE_ITEM;
                break;
            case TAKE_ITEM: press(g, TO_COIN); break;
            case TO_COIN:
                if (Steer(g, CellCentre(DEMO_COIN_CELL.x) - 1100, CellCentre(DEMO_COIN_CELL.z), 300)) step = FACE_COIN;
                break;
            case FACE_COIN:
                if (Face(g, YawToward(CellCentre(DEMO_COIN_CELL.x) - PlayerX(ram), CellCentre(DEMO_COIN_CELL.z) - PlayerZ(ram))))
                    step = TAKE_COIN;
                break;
            case TAKE_COIN: press(g, TO_LEVER); break;
            case TO_LEVER:
                if (Steer(g, CellCentre(DEMO_LEVER_CELL.x), CellCentre(DEMO_LEVER_CELL.z) - 1200, 300)) step = FACE_LEVER;
                break;
            case FACE_LEVER:
                if (Face(g, YawToward(CellCentre(DEMO_LEVER_CELL.x) - PlayerX(ram), CellCentre(DEMO_LEVER_CELL.z) - PlayerZ(ram))))
                    step = PULL;
                break;
            case PULL: press(g, TO_DOOR); break;
            case TO_DOOR:
                if (Steer(g, CellCentre(DEMO_DOOR_CELL.x), CellCentre(DEMO_DOOR_CELL.z) - 1800, 300)) step = FACE_DOOR;
                break;
            case FACE_DOOR:
                if (Face(g, 0)) step = OPEN;
                break;
            case OPEN: {
                // The lever has started the door and unlocked it: through
                // while it is open; shut again by now, a press opens it.
                const int16_t door = State(ram, DEMO_OBJECT_DOOR);
                if (wait != 0 || door == 0) {
                    press(g, OPEN);
                } else if (door >= DOOR_OPEN && door <= DOOR_WAITING) {
                    step = THROUGH;
                }
                break;
            }
            case THROUGH:
                Steer(g, CellCentre(DEMO_MAP_EXIT_CELL.x + 1), CellCentre(DEMO_MAP_EXIT_CELL.z) + 4096, 0);
                if (Ram_Read8(ram, MAP_IDS) == DEMO_MAP_EXIT_TARGET) {
                    step = DONE;
                    g.SetButtons({});
                    g.RequestStop();
                }
                break;
            default: break;
        }
    });
    EXPECT_EQ(step, DONE) << "stopped at step " << step << " after " << frames << " frames at (" << PlayerX(play.h.ram)
                          << ", " << PlayerZ(play.h.ram) << ")";
    EXPECT_EQ(Ram_Read8(play.h.ram, INVENTORY + DEMO_TYPE_ITEM), 1) << "the item taken";
    ASSERT_EQ(play.HudMessages(21).size(), 1u) << "the coin counted";
    EXPECT_EQ(play.HudMessages(21)[0].a1, DEMO_COIN_AMOUNT);
    EXPECT_EQ(Ram_Read8(play.h.ram, MAP_IDS), DEMO_MAP_EXIT_TARGET) << "in map 1";
}
