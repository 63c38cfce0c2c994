// The player in the game: the demo disc booted in-process, its frames run
// with a scripted pad. A new game's spawn and footprint, walks whose
// distances are the sums of the walking velocities, the wall slide, the
// course's steps, ledge, drop and pit with the landing's sound and damage,
// death and the new game after it, the respawn with the mouse captured,
// weapon 0's model, and the bounds on the weapon model and the map wait.
#include <SDL.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "console/geometry/fixed_math.h"
#include "console/sound/voice_manager.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/function_map.h"
#include "game/core/body_collision.h"
#include "game/core/game_globals.h"
#include "game/core/map_grid.h"
#include "game/core/map_load.h"
#include "game/core/progress.h"
#include "game/core/sound_effects.h"
#include "game/objects/world_object.h"
#include "game/player/controller.h"
#include "game/player/floor.h"
#include "game/player/player_record.h"
#include "game/player/player_spawn.h"
#include "game/player/player_stats.h"
#include "platform/input/pad.h"
#include "tests/support/demo_map0.h"
#include "tests/support/game_harness.h"
#include "tools/lib/demo_sound.h"
#include "tools/lib/demo_player.h"
#include "tools/lib/math_tables.h"
#include "tools/lib/tmd_writer.h"

using namespace tools;

namespace {

constexpr uint32_t P = PLAYER_RECORD;
constexpr int32_t FLOOR = -12800;

int32_t X(const uint8_t* ram) { return int32_t(Ram_Read32(ram, P + PLAYER_X)); }
int32_t Y(const uint8_t* ram) { return int32_t(Ram_Read32(ram, P + PLAYER_Y)); }
int32_t Z(const uint8_t* ram) { return int32_t(Ram_Read32(ram, P + PLAYER_Z)); }
int16_t S16At(const uint8_t* ram, uint32_t m) { return int16_t(Ram_Read16(ram, P + m)); }
uint8_t U8At(const uint8_t* ram, uint32_t m) { return Ram_Read8(ram, P + m); }
int32_t Centre(int tile) { return tile * 2048 + 1024; }

// Moves the player between two frames, as a warp does: its footprint goes
// with it, and it stands still on the upper layer facing yaw.
void Teleport(GameHarness& g, int32_t x, int32_t y, int32_t z, int16_t yaw) {
    uint8_t* ram = g.ram;
    Core_Call(ram, g.cpu, MarkFootprint, {uint32_t(X(ram)), uint32_t(Z(ram)), 800, uint32_t(-1)});
    Ram_Write32(ram, P + PLAYER_X, uint32_t(x));
    Ram_Write32(ram, P + PLAYER_Y, uint32_t(y));
    Ram_Write32(ram, P + PLAYER_Z, uint32_t(z));
    Ram_Write16(ram, P + PLAYER_YAW, uint16_t(yaw));
    Ram_Write16(ram, P + PLAYER_LAYER_OFFSET, 5);
    for (uint32_t m : {PLAYER_STRAFE_VELOCITY, PLAYER_FORWARD_VELOCITY, PLAYER_TURN_VELOCITY}) Ram_Write16(ram, P + m, 0);
    Core_Call(ram, g.cpu, MarkFootprint, {uint32_t(x), uint32_t(z), 800, 1});
}

// The walking speed: without the action button held the run flag is 1
// from the first frame on, and the speed factor stays 0.
constexpr int32_t WALKING = 200;

// The velocities of WalkPlayer, frame by frame, with the button held from
// rest: up by S/4 to S.
std::vector<int32_t> Ramp(int frames, int32_t s) {
    std::vector<int32_t> v;
    int32_t f = 0;
    for (int i = 0; i < frames; ++i) {
        f = std::min(f + s / 4, s);
        v.push_back(f);
    }
    return v;
}

// The length each velocity moves after the diagonal limit: f x f / m with
// m the library's root of the squared sum (it truncates, so a straight move
// may come out a unit longer than its velocity).
int32_t Limited(int32_t f, int32_t other) {
    const int32_t m = Geo_SqrtInt(f * f + other * other);
    return m == 0 ? 0 : f * f / m;
}

int32_t Dz(int a, int32_t d) { return (d * MathCos(a)) >> 12; }

// The sound-effect slots: the voice and the effect of the last effect each
// holds.
bool EffectKeyed(const uint8_t* ram, uint32_t id) {
    for (uint32_t s = 0; s < SOUND_EFFECT_SLOTS; ++s)
        if (Ram_Read16(ram, SoundEffectSlotAddr(s) + SEV_EFFECT) == id &&
            int16_t(Ram_Read16(ram, SoundEffectSlotAddr(s) + SEV_VOICE)) >= 0)
            return true;
    return false;
}

}  // namespace

TEST(PlayerGame, ANewGameStandsThePlayerOnTheSpawnCell) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    std::vector<uint8_t> grid;
    struct Pose {
        int32_t x, y, z;
        int16_t yaw, drawnYaw, layer;
        uint8_t state, vertical, activation;
        uint16_t hp;
    } pose{};
    h.Run(3, [&](GameHarness& g, uint32_t frame) {
        const uint8_t* ram = g.ram;
        if (frame == 0)
            pose = {X(ram), Y(ram), Z(ram), S16At(ram, PLAYER_YAW), S16At(ram, PLAYER_DRAWN_ANGLES + 2),
                    S16At(ram, PLAYER_LAYER_OFFSET), U8At(ram, PLAYER_MOVE_STATE), U8At(ram, PLAYER_VERTICAL_STATE),
                    U8At(ram, PLAYER_ALL_AI), Ram_Read16(ram, P + PLAYER_HP)};
        if (frame == 2) grid.assign(Ram_Ptr(ram, MAP_GRID), Ram_Ptr(ram, MAP_GRID) + MAP_GRID_SIZE);
    });
    EXPECT_EQ(pose.x, 71680);
    EXPECT_EQ(pose.z, 98304);
    EXPECT_EQ(pose.y, FLOOR) << "on the upper floor of cell (35, 48)";
    EXPECT_EQ(pose.yaw, 2500);
    EXPECT_EQ(pose.drawnYaw, 2500);
    EXPECT_EQ(pose.layer, 5);
    EXPECT_EQ(pose.state, MOVE_NORMAL);
    EXPECT_EQ(pose.vertical, VERTICAL_ON_FLOOR);
    EXPECT_EQ(pose.activation, 1) << "set by the spawn for the first frame";
    EXPECT_EQ(pose.hp, DEMO_LEVEL1_HP);
    // The footprint: map 0 with its objects, and one body more on every
    // cell within 800 + 2048 of the spawn on x and z. It stays one across
    // the frames.
    std::vector<uint8_t> expected = DemoMap0GridWithObjects();
    AddBodyFootprint(expected, 71680, 98304, 800);
    ASSERT_EQ(grid.size(), expected.size());
    for (size_t c = 0; c < grid.size(); c += MAP_CELL_SIZE)
        ASSERT_EQ(grid[c + LAYER_FLAGS], expected[c + LAYER_FLAGS]) << "cell " << (c / 10) % 80 << "," << c / 800;
    EXPECT_EQ(grid, expected);
    EXPECT_NE(h.Log().find("Player_Spawn\n"), std::string::npos);
}

// Weapon 0 is equipped by the new game: its model pack in slot 32 with the
// TMD's indices turned into byte offsets, as our TMD writer writes that form.
TEST(PlayerGame, WeaponZerosModelIsInPlace) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    h.Run(1);
    const uint8_t* ram = h.ram;
    EXPECT_EQ(Ram_Read32(ram, 0x80190254 + 4 * 32), WEAPON_MODEL_BUFFER);
    EXPECT_EQ(Ram_Read32(ram, P + PLAYER_WEAPON_RECORD_PTR), WeaponRecordAddr(0));
    const std::vector<uint8_t> converted = BuildTmd(DemoWeaponPack().objects, 0, TmdIndexForm::ByteOffsets);
    const std::vector<uint8_t> pack = DemoWeaponModelPack();
    const uint32_t tmdAt = ModelPackLayoutOf(DemoWeaponPack()).tmd;
    ASSERT_GE(pack.size(), tmdAt + converted.size());
    // The pack as the file holds it but for its TMD, whose indices are now
    // byte offsets.
    EXPECT_EQ(0, std::memcmp(Ram_Ptr(ram, WEAPON_MODEL_BUFFER), pack.data(), tmdAt));
    EXPECT_EQ(0, std::memcmp(Ram_Ptr(ram, WEAPON_MODEL_BUFFER + tmdAt), converted.data(), converted.size()));
    EXPECT_EQ(0, std::memcmp(Ram_Ptr(ram, WEAPON_MODEL_BUFFER + tmdAt + uint32_t(converted.size())),
                             pack.data() + tmdAt + converted.size(), pack.size() - tmdAt - converted.size()));
    EXPECT_EQ(h.Log().find("[ERROR] Weapon"), std::string::npos);
}

// A model file larger than its buffer is refused, nothing read over the
// effect models behind it; a pack whose TMD lies outside it is not
// registered either.
TEST(PlayerGame, AnOversizeOrDamagedWeaponModelIsRefused) {
    std::vector<uint8_t> damaged = DemoWeaponModelPack();
    damaged[8] = 0xF0;  // the TMD's offset, far past the pack
    damaged[10] = 0x7F;
    const struct {
        std::vector<uint8_t> file;
        const char* line;
    } cases[] = {
        {std::vector<uint8_t>(WEAPON_MODEL_BUFFER_SIZE + 2048, 0x77),
         "[ERROR] Weapon 0: its model of 65536 bytes is larger than the 63488-byte buffer; the old model stays\n"},
        {damaged, "[ERROR] Weapon 0: its model file holds no usable model\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        GameHarness h;
        h.disc.SetMember(5, DEMO_WEAPON_MODEL_FILE, c.file);
        ASSERT_TRUE(h.Boot()) << h.Failure();
        h.Run(1);
        const std::string log = h.Log();
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        EXPECT_EQ(Ram_Read32(h.ram, 0x80190254 + 4 * 32), 0u) << "no model registered";
        for (uint32_t a = WEAPON_MODEL_BUFFER; a < WEAPON_MODEL_BUFFER + WEAPON_MODEL_BUFFER_SIZE + 2048; a += 256)
            ASSERT_NE(Ram_Read8(h.ram, a), 0x77) << std::hex << a;
    }
}

// Straight, diagonal and sideways walks at yaw 0 (forward +z, sideways +x),
// where every step is exact: the distance is the sum of the frames'
// velocities after the diagonal limit.
TEST(PlayerGame, WalksMoveByTheSumOfTheirVelocities) {
    struct Walk {
        const char* name;
        std::initializer_list<int> buttons;
        std::initializer_list<std::pair<int, int>> sticks;  // SDL axes of the controller
        bool forward, sideways;
    };
    const Walk walks[] = {
        {"forward", {PAD_UP}, {}, true, false},
        {"diagonal", {PAD_UP, PAD_R2}, {}, true, true},
        {"sideways", {PAD_R2}, {}, false, true},
        // The left stick alone walks as the d-pad does once it is past half
        // way (SDL's up is the negative Y); at half way it does nothing.
        {"left stick forward", {}, {{SDL_CONTROLLER_AXIS_LEFTY, -32768}}, true, false},
        {"left stick past half way", {}, {{SDL_CONTROLLER_AXIS_LEFTY, -16385}}, true, false},
        {"left stick half way", {}, {{SDL_CONTROLLER_AXIS_LEFTY, -16384}}, false, false},
        {"left stick and a trigger", {PAD_R2}, {{SDL_CONTROLLER_AXIS_LEFTY, -32768}}, true, true},
    };
    constexpr int FRAMES = 30;
    for (const Walk& w : walks) {
        SCOPED_TRACE(w.name);
        GameHarness h;
        ASSERT_TRUE(h.Boot()) << h.Failure();
        int32_t x0 = 0, z0 = 0, x1 = 0, z1 = 0;
        std::vector<int32_t> speeds;
        h.Run(8 + FRAMES + 1, [&](GameHarness& g, uint32_t frame) {
            if (frame == 8) {
                Teleport(g, Centre(64), FLOOR, Centre(26), 0);
                x0 = X(g.ram);
                z0 = Z(g.ram);
                g.SetButtons(w.buttons);
                g.SetSticks(w.sticks);
            }
            if (frame > 8) speeds.push_back(int32_t(Ram_Read32(g.ram, P + PLAYER_WALK_SPEED)));
            if (frame == 8 + FRAMES) {
                x1 = X(g.ram);
                z1 = Z(g.ram);
            }
        });
        for (int32_t s : speeds) ASSERT_EQ(s, WALKING) << "walking since the spawn";
        const std::vector<int32_t> v = Ramp(FRAMES, WALKING);
        int32_t along = 0, across = 0, sum = 0;
        for (int32_t f : v) {
            const int32_t fw = w.forward ? f : 0, sw = w.sideways ? f : 0;
            along += Limited(fw, sw);
            across += Limited(sw, fw);
            sum += f;
        }
        EXPECT_EQ(z1 - z0, along);
        EXPECT_EQ(x1 - x0, across);
        // Against the velocities themselves: the root's truncation adds at
        // most one unit a frame to a straight move.
        if (w.forward && !w.sideways) {
            EXPECT_NEAR(double(z1 - z0), double(sum), double(FRAMES));
        }
        if (w.forward && w.sideways) {
            EXPECT_NEAR(std::hypot(double(x1 - x0), double(z1 - z0)), double(sum), FRAMES + 2.0);
        }
    }
}

// Turning right on the spot: the turn velocity falls by T/4 a frame to -T
// (T = 35 with no walk held) and the yaw follows it. The right shoulder,
// the right stick's right side and the left stick's right side (the d-pad's
// right) all turn so.
TEST(PlayerGame, TheSticksTurnAsTheTurnButtonsDo) {
    struct Turn {
        const char* name;
        std::initializer_list<int> buttons;
        std::initializer_list<std::pair<int, int>> sticks;
    };
    const Turn turns[] = {
        {"R1", {PAD_R1}, {}},
        {"right stick", {}, {{SDL_CONTROLLER_AXIS_RIGHTX, 32767}}},
        {"left stick", {}, {{SDL_CONTROLLER_AXIS_LEFTX, 32767}}},
    };
    constexpr int FRAMES = 12;
    constexpr int32_t T = 35;
    std::vector<int32_t> expected;
    int32_t v = 0, yaw = 0;
    for (int i = 0; i < FRAMES; ++i) {
        v = std::max(v - (T >> 2), -T);
        yaw = (yaw + v) & 0xFFF;
        expected.push_back(yaw);
    }
    for (const Turn& t : turns) {
        SCOPED_TRACE(t.name);
        GameHarness h;
        ASSERT_TRUE(h.Boot()) << h.Failure();
        std::vector<int32_t> yaws;
        h.Run(8 + FRAMES + 1, [&](GameHarness& g, uint32_t frame) {
            if (frame == 8) {
                Teleport(g, Centre(64), FLOOR, Centre(26), 0);
                g.SetButtons(t.buttons);
                g.SetSticks(t.sticks);
            }
            if (frame > 8) yaws.push_back(S16At(g.ram, PLAYER_YAW) & 0xFFF);
        });
        EXPECT_EQ(yaws, expected);
    }
}

// Walking at 45 degrees into the course's wall: the centre never enters it,
// the move slides along z.
TEST(PlayerGame, AWallIsSlidAlong) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    const int32_t face = (DEMO_WALL_X + 1) * 2048;
    std::vector<int32_t> xs, zs;
    h.Run(40, [&](GameHarness& g, uint32_t frame) {
        if (frame == 8) {
            Teleport(g, face + 700, FLOOR, Centre(45), 512);
            g.SetButtons({PAD_UP});
        }
        if (frame >= 8) {
            xs.push_back(X(g.ram));
            zs.push_back(Z(g.ram));
        }
    });
    ASSERT_EQ(xs.size(), 32u);
    for (size_t i = 0; i < xs.size(); ++i) ASSERT_GE(xs[i], face) << i;
    EXPECT_LE(xs.back(), face + 22) << "as close as the shortening's steps of 22 allow";
    // After the contact every frame still gains at least the z part of the
    // full move.
    const std::vector<int32_t> v = Ramp(31, WALKING);
    for (size_t i = 10; i + 1 < zs.size(); ++i)
        EXPECT_GE(zs[i + 1] - zs[i], Dz(512, Limited(v[i], 0))) << i;
}

// Along the course from its start: steps of 100, 200 and 400, the 600
// ledge climbed, the 800 drop, then the pit: a fall that lands with sound
// 12 and costs the fall damage of its speed, with the hit flash and no
// recoil (a landing has no attacker to be thrown back from).
TEST(PlayerGame, TheCourseIsClimbedAndThePitFallLands) {
    GameHarness h;
    // No music: the notes of the score, keyed at every frame end now that
    // frames are paced, would stand in the key-on record the landing is
    // read from.
    h.disc.SetMember(4, tools::DEMO_MUSIC_FILE_BASE, {});
    ASSERT_TRUE(h.Boot()) << h.Failure();
    struct Sample {
        int32_t y, x;
        uint8_t vertical;
        bool landingSound;
        uint8_t keyVolume, keyNote;
        uint16_t hp;
        int16_t flash;
        uint8_t state;
    };
    std::vector<Sample> s;
    h.Run(80, [&](GameHarness& g, uint32_t frame) {
        if (frame == 8) {
            Teleport(g, Centre(DEMO_COURSE_START_X), FLOOR, Centre(DEMO_COURSE_Z), 3072);  // facing +x
            g.SetButtons({PAD_UP, PAD_CIRCLE});  // running
        }
        if (frame > 8)
            s.push_back({Y(g.ram), X(g.ram), U8At(g.ram, PLAYER_VERTICAL_STATE), EffectKeyed(g.ram, DEMO_EFFECT_LANDING),
                         Ram_Read8(g.ram, KEY_ON_PARAMS_ADDR + KP_VOLUME), Ram_Read8(g.ram, KEY_ON_PARAMS_ADDR + KP_NOTE),
                         Ram_Read16(g.ram, PLAYER_RECORD + PLAYER_HP),
                         int16_t(Ram_Read16(g.ram, PLAYER_RECORD + PLAYER_HIT_FLASH)),
                         U8At(g.ram, PLAYER_MOVE_STATE)});
    });
    ASSERT_FALSE(s.empty());
    auto column = [](int32_t x) { return x >> 11; };
    // Settled in the middle of each cell: its floor.
    const struct {
        int column;
        int32_t floor;
    } floors[] = {{DEMO_COURSE_START_X, FLOOR},
                  {DEMO_COURSE_STEP_100_X, FLOOR - 100},
                  {DEMO_COURSE_STEP_300_X, FLOOR - 300},
                  {DEMO_COURSE_STEP_700_X, FLOOR - 700},
                  {DEMO_COURSE_LEDGE_X + 1, FLOOR - 1300}};
    for (const auto& f : floors) {
        bool seen = false;
        for (const Sample& x : s) {
            if (column(x.x) == f.column && (x.x & 2047) > 1300 && x.vertical == VERTICAL_ON_FLOOR) {
                EXPECT_EQ(x.y, f.floor) << "column " << f.column;
                seen = true;
            }
        }
        EXPECT_TRUE(seen) << "column " << f.column;
    }
    // The vertical states in their order: climb, drop, fall, landing.
    std::vector<uint8_t> order;
    for (const Sample& x : s)
        if (x.vertical != VERTICAL_ON_FLOOR && (order.empty() || order.back() != x.vertical)) order.push_back(x.vertical);
    EXPECT_EQ(order, (std::vector<uint8_t>{VERTICAL_CLIMB, VERTICAL_DROP, VERTICAL_FALL, VERTICAL_LANDING}));
    // The climb ends on the ledge, the drop on the floor 800 below it.
    for (size_t i = 1; i < s.size(); ++i) {
        if (s[i - 1].vertical == VERTICAL_CLIMB && s[i].vertical != VERTICAL_CLIMB) {
            EXPECT_EQ(s[i].y, FLOOR - 1300);
        }
        if (s[i - 1].vertical == VERTICAL_DROP && s[i].vertical != VERTICAL_DROP) {
            EXPECT_EQ(s[i].y, FLOOR - 500);
        }
    }
    // The fall from the floor at 500 into the pit: y + v, v + 40 from 40
    // until y + v meets the pit's floor; the landing is at that speed.
    const int32_t pit = -int32_t(DEMO_PIT_HEIGHT) * 128;
    int32_t y = FLOOR - 500, v = 40;
    while (y + v <= pit) {
        y += v;
        v += 40;
    }
    ASSERT_GE(v, FALL_DAMAGE_SPEED);
    const double q = std::floor(double(v) * v / 4096.0);
    const int32_t damage = int32_t(std::floor(q * q * q / 118000.0));
    ASSERT_GT(damage, 0);
    ASSERT_LT(damage, int32_t(DEMO_LEVEL1_HP));
    bool landed = false;
    for (size_t i = 1; i < s.size(); ++i) {
        if (s[i - 1].vertical == VERTICAL_FALL && s[i].vertical == VERTICAL_LANDING) {
            landed = true;
            EXPECT_EQ(s[i].y, pit);
            EXPECT_TRUE(s[i].landingSound) << "sound 12 keyed";
            EXPECT_EQ(s[i].keyNote, 48) << "the landing's note";
            EXPECT_EQ(s[i].keyVolume, 32 + (std::min(v - 320, 896) >> 3));
            EXPECT_EQ(s[i - 1].hp, DEMO_LEVEL1_HP) << "nothing lost before the landing";
            EXPECT_EQ(s[i].hp, DEMO_LEVEL1_HP - damage) << "the table's HP";
            EXPECT_GT(s[i].flash, 0) << "the hit flash, from 3500";
            EXPECT_EQ(s[i].state, MOVE_NORMAL) << "no recoil without an attacker";
        }
    }
    EXPECT_TRUE(landed);
    // Earlier samples had no landing sound yet.
    EXPECT_FALSE(s.front().landingSound);
}

// HP 0: the dying state runs its 65 frames (the screen fading to white from
// the 32nd) and a new game enters map 0 with a fresh player.
TEST(PlayerGame, DeathEndsInANewGame) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    constexpr uint32_t KILL = 10;
    std::vector<uint8_t> states;
    std::vector<int16_t> counts;
    uint8_t tintAt64 = 0;
    bool deathSound = false;
    h.Run(KILL + 70, [&](GameHarness& g, uint32_t frame) {
        uint8_t* ram = g.ram;
        if (frame == 8) Teleport(g, Centre(64), FLOOR, Centre(26), 1000);
        if (frame == KILL) {
            Ram_Write32(ram, P + PLAYER_GOLD, 555);
            Ram_Write8(ram, INVENTORY + 74, 3);
            Core_Call(ram, g.cpu, ChangePlayerHp, {uint32_t(-10000)});
            deathSound = EffectKeyed(ram, DEMO_EFFECT_PLAYER_DEATH);
        }
        if (frame > KILL) {
            states.push_back(U8At(ram, PLAYER_MOVE_STATE));
            counts.push_back(S16At(ram, PLAYER_DYING_COUNT));
        }
        if (frame == KILL + 64) tintAt64 = Ram_Read8(ram, 0x80194DFA);
    });
    EXPECT_TRUE(deathSound) << "sound 11 keyed";
    ASSERT_GE(states.size(), 66u);
    // Samples are taken before each frame: after frame KILL + n the count
    // is n + 1.
    for (size_t i = 0; i < 64; ++i) {
        ASSERT_EQ(states[i], MOVE_DYING) << i;
        ASSERT_EQ(counts[i], int16_t(i + 1)) << i;
    }
    EXPECT_EQ(tintAt64, uint8_t((255 * (128 * 64 - 4096)) >> 12)) << "the fade to white";
    EXPECT_EQ(counts[64], 65) << "the 65th frame started the new game";
    EXPECT_EQ(states[64], MOVE_NORMAL);
    // The fresh player of a new game, on map 0's spawn cell.
    const uint8_t* ram = h.ram;
    EXPECT_EQ(X(ram), 71680);
    EXPECT_EQ(Z(ram), 98304);
    EXPECT_EQ(Y(ram), FLOOR);
    EXPECT_EQ(S16At(ram, PLAYER_YAW), 2500);
    EXPECT_EQ(Ram_Read16(ram, P + PLAYER_HP), DEMO_LEVEL1_HP);
    EXPECT_EQ(Ram_Read32(ram, P + PLAYER_GOLD), 0u);
    EXPECT_EQ(Ram_Read8(ram, INVENTORY + 74), 0) << "the inventory of a new game";
    EXPECT_EQ(Ram_Read8(ram, INVENTORY + 0), 1);
    EXPECT_EQ(Ram_Read8(ram, MAP_IDS), 0);
    const std::string log = h.Log();
    size_t spawns = 0;
    for (size_t at = log.find("Player_Spawn\n"); at != std::string::npos; at = log.find("Player_Spawn\n", at + 1))
        ++spawns;
    EXPECT_EQ(spawns, 2u) << "the start, then the map entry";
}

// The respawn stands the player level, facing 3072: a ride left just
// before the death folded its pitch and roll into the player's own, and the
// respawn clears both, so the view of map 1 is not tilted. With the mouse
// captured the platform's look adds its motion to the yaw the game holds:
// the respawn's yaw, written by the death's map entry to map 1, is still
// there after the next pad updates.
namespace {
uint32_t StillMouse(int* dx, int* dy) {
    *dx = 0;
    *dy = 0;
    return 0;
}
}  // namespace

TEST(PlayerGame, TheRespawnStandsLevelAndItsYawSurvivesTheMouseLook) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    ZerI_Pad_SetMouseReader(StillMouse);
    MouseCaptured = 1;
    constexpr uint32_t KILL = 10;
    constexpr int16_t RIDE_PITCH = 300, RIDE_ROLL = -200;
    std::vector<int16_t> yaws;
    std::vector<std::array<int16_t, 3>> level;  // base pitch, base roll, drawn roll
    int16_t pitchAtDeath = 0, rollAtDeath = 0;
    h.Run(KILL + 120, [&](GameHarness& g, uint32_t frame) {
        uint8_t* ram = g.ram;
        if (frame == 3) yaws.push_back(S16At(ram, PLAYER_YAW));
        if (frame == KILL) {
            // A ride on object 0 (no ride record: the ride ends on the spot)
            // tilted by its rotation, left at once.
            // The object's word +64 holds the address of its ride record.
            const uint32_t o = WorldObjectAddr(0), record = Ram_Read32(ram, o + 64);
            Ram_Write32(ram, o + 64, 0xFFFFFFFF);
            Core_Call(ram, g.cpu, SetPlayerRiding, {0});
            Ram_Write16(ram, P + PLAYER_OFFSETS_B, uint16_t(RIDE_PITCH));
            Ram_Write16(ram, P + PLAYER_OFFSETS_B + 4, uint16_t(RIDE_ROLL));
            Core_Call(ram, g.cpu, LeaveRiddenObject, {o});
            Ram_Write32(ram, o + 64, record);
            pitchAtDeath = S16At(ram, PLAYER_PITCH);
            rollAtDeath = S16At(ram, PLAYER_ROLL);
            Ram_Write8(ram, INVENTORY + RESPAWN_ITEM, 1);
            Ram_Write8(ram, EVENT_FLAGS + 1, uint8_t(Ram_Read8(ram, EVENT_FLAGS + 1) | 8));
            Core_Call(ram, g.cpu, KillPlayer, {0});
        }
        if (frame > KILL + 64) {
            yaws.push_back(S16At(ram, PLAYER_YAW));
            level.push_back({S16At(ram, PLAYER_PITCH), S16At(ram, PLAYER_ROLL), S16At(ram, PLAYER_DRAWN_ANGLES + 4)});
        }
    });
    MouseCaptured = 0;
    ZerI_Pad_SetMouseReader(nullptr);
    EXPECT_EQ(pitchAtDeath, RIDE_PITCH) << "the ride's pitch folded into the player's";
    EXPECT_EQ(rollAtDeath, RIDE_ROLL) << "and its roll";
    ASSERT_GE(yaws.size(), 3u);
    EXPECT_EQ(yaws[0], 2500) << "the new game's yaw, kept through the captured polls";
    for (size_t i = 1; i < yaws.size(); ++i) EXPECT_EQ(yaws[i], RESPAWN_YAW) << i;
    for (size_t i = 0; i < level.size(); ++i)
        EXPECT_EQ(level[i], (std::array<int16_t, 3>{0, 0, 0})) << "pitch, roll and drawn roll, frame " << i;
    const uint8_t* ram = h.ram;
    EXPECT_EQ(Ram_Read8(ram, MAP_IDS), 1) << "map 1";
    EXPECT_EQ(Ram_Read8(ram, MAP_IDS + 3), 1) << "map 1's sound bank, requested after the picture";
    EXPECT_EQ(Ram_Read8(ram, MAP_IDS + 4), 1) << "and its music";
    EXPECT_EQ(Ram_Read8(ram, 0x80194DFA), 0) << "the entry's fade in has ended at level 0";
    EXPECT_EQ(Ram_Read16(ram, P + PLAYER_HP), Ram_Read16(ram, P + PLAYER_MAX_HP)) << "restored";
    EXPECT_GT(Ram_Read16(ram, P + PLAYER_HP), 0);
    EXPECT_EQ(X(ram), RESPAWN_X);
    EXPECT_EQ(Z(ram), RESPAWN_Z);
    EXPECT_EQ(Ram_Read8(ram, INVENTORY + RESPAWN_ITEM), 0) << "the respawn item is used";
    EXPECT_NE(Ram_Read16(ram, MAP_STATE_OFFSETS + 0), MAP_STATE_NO_RECORD) << "map 0's state stored";
}

// A map change that never ends (the loading flag stuck at a value the
// loader does not act on) is given up after the bound, with its line.
TEST(PlayerGame, AMapEntryThatNeverEndsIsGivenUp) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    h.Run(6, [&](GameHarness& g, uint32_t frame) {
        if (frame != 4) return;
        uint8_t* ram = g.ram;
        Ram_Write16(ram, MAP_LOAD_BLOCK + MLB_LOADING, 2);
        for (uint32_t i = 0; i < MAP_ID_COUNT; ++i) Ram_Write8(ram, MAP_LOAD_BLOCK + MLB_REQUESTED + i, 0);
        Core_Call(ram, g.cpu, EnterMap, {0, 0, 0, 0, 0, 255});
        Ram_Write16(ram, MAP_LOAD_BLOCK + MLB_LOADING, 0);
    });
    const std::string log = h.Log();
    EXPECT_NE(log.find("[ERROR] EnterMap: map 0 is still loading after 65536 steps; going on without it\n"),
              std::string::npos)
        << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
    EXPECT_EQ(h.FramesRun(), 6u) << "the game went on";
}

// EquipWeapon registers the weapon's model read from the disc as pack slot
// 32 (the slot table at 0x80190254) and makes its TMD (the pack's +8 word
// an offset into it) the current model at 0x80190250.
TEST(PlayerGame, AnEquippedWeaponsModelIsTheCurrentModel) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    uint32_t current = 0, pack = 0, buffer = 1, tmd = 0;
    h.Run(3, [&](GameHarness& g, uint32_t frame) {
        if (frame != 2) return;
        uint8_t* ram = g.ram;
        Ram_Write32(ram, 0x80190250, 0);
        Ram_Write32(ram, 0x80190254 + 4 * 32, 0);
        Core_Call(ram, g.cpu, EquipWeapon, {0});
        current = Ram_Read32(ram, 0x80190250);
        pack = Ram_Read32(ram, 0x80190254 + 4 * 32);
        buffer = Ram_Read32(ram, P + PLAYER_WEAPON_MODEL);
        tmd = pack + Ram_Read32(ram, pack + 8);
    });
    ASSERT_NE(pack, 0u) << "weapon 0's model is on the demo disc";
    EXPECT_EQ(pack, buffer);
    EXPECT_EQ(current, tmd);
}

// The landing sound's volume is 32 + (min(v - 320, 896) >> 3) for a landing
// at speed v: heard from 320, and no louder past 896 over it (144).
TEST(PlayerGame, TheLandingSoundsVolumeByTheLandingSpeed) {
    GameHarness h;
    h.disc.SetMember(4, tools::DEMO_MUSIC_FILE_BASE, {});  // no notes in the key-on record
    ASSERT_TRUE(h.Boot()) << h.Failure();
    const int32_t speeds[] = {320, 400, 1215, 1216, 1300};
    std::vector<int> volumes;
    h.Run(8 + 8 * uint32_t(std::size(speeds)), [&](GameHarness& g, uint32_t frame) {
        uint8_t* ram = g.ram;
        if (frame < 8) return;
        const uint32_t k = (frame - 8) / 8, phase = (frame - 8) % 8;
        if (phase == 0) {
            if (k >= std::size(speeds)) return;
            Teleport(g, Centre(64), FLOOR - 10, Centre(26), 0);
            Ram_Write16(ram, P + PLAYER_MAX_HP, 9999);
            Ram_Write16(ram, P + PLAYER_HP, 9999);
            for (uint32_t s = 0; s < SOUND_EFFECT_SLOTS; ++s) {
                Ram_Write16(ram, SoundEffectSlotAddr(s) + SEV_VOICE, 0xFFFF);
                Ram_Write16(ram, SoundEffectSlotAddr(s) + SEV_EFFECT, 0xFFFF);
            }
            Ram_Write8(ram, KEY_ON_PARAMS_ADDR + KP_VOLUME, 0xEE);
            Ram_Write8(ram, P + PLAYER_VERTICAL_STATE, VERTICAL_FALL);
            Ram_Write16(ram, P + PLAYER_VERTICAL_SPEED, uint16_t(speeds[k]));
        }
        if (phase == 1 && k < std::size(speeds)) {
            volumes.push_back(EffectKeyed(ram, DEMO_EFFECT_LANDING) ? Ram_Read8(ram, KEY_ON_PARAMS_ADDR + KP_VOLUME) : -1);
        }
    });
    // The key-on volume after the frame of each landing (-1: not keyed).
    EXPECT_EQ(volumes, (std::vector<int>{32, 42, 143, 144, 144}));
}
