// The demo disc's player: the button assignments in GAME.EXE, the game
// database's weapon 0, item and level records, weapon 0's first-person model
// (archive 5 file 49), and the course of map 0 the player walks, turns,
// climbs and falls on: steps of 100, 200 and 400, a 600 ledge, an 800 drop,
// a pit with stairs out of it, a bottomless pit and a spring-water pool, in
// the hall round the start.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "tools/lib/collision_writer.h"
#include "tools/lib/database_writer.h"
#include "tools/lib/demo_disc.h"
#include "tools/lib/map_grid_writer.h"
#include "tools/lib/model_pack_writer.h"
#include "tools/lib/tmd_writer.h"

namespace tools {

// ButtonConfig (GAME.EXE 0x800762CC, 14 words): the held-word masks (bit set
// = held: the pad's button word inverted with its bytes exchanged) of each
// role, in the table's order.
constexpr uint32_t DEMO_BUTTON_CONFIG_ADDRESS = 0x800762CC;
enum DemoButtonMask : uint16_t {
    DEMO_MASK_L2 = 0x0001, DEMO_MASK_R2 = 0x0002, DEMO_MASK_L1 = 0x0004, DEMO_MASK_R1 = 0x0008,
    DEMO_MASK_TRIANGLE = 0x0010, DEMO_MASK_CIRCLE = 0x0020, DEMO_MASK_CROSS = 0x0040, DEMO_MASK_SQUARE = 0x0080,
    DEMO_MASK_SELECT = 0x0100, DEMO_MASK_L3 = 0x0200, DEMO_MASK_R3 = 0x0400, DEMO_MASK_START = 0x0800,
    DEMO_MASK_UP = 0x1000, DEMO_MASK_RIGHT = 0x2000, DEMO_MASK_DOWN = 0x4000, DEMO_MASK_LEFT = 0x8000,
};
// The keyboard turns with A and D (or the arrows) as the pad does with its
// d-pad and shoulder buttons; the triggers step sideways, the stick buttons
// look up and down (the captured mouse turns and looks as well).
struct DemoButtonConfig {
    uint16_t action = DEMO_MASK_CIRCLE;        // space, E, F, shift
    uint16_t menu = DEMO_MASK_TRIANGLE;        // Q, Escape
    uint16_t attack = DEMO_MASK_CROSS;         // left mouse button
    uint16_t magic = DEMO_MASK_SQUARE;         // right mouse button
    uint16_t quick = DEMO_MASK_SELECT;         // Tab
    uint16_t remap = DEMO_MASK_START;          // Return: the menu from the pad's start button
    uint16_t sidewaysUp = DEMO_MASK_R2;        // a step to the right (yaw - 1024)
    uint16_t lookUp = DEMO_MASK_R3;            // pitch up
    uint16_t sidewaysDown = DEMO_MASK_L2;      // a step to the left (yaw + 1024)
    uint16_t lookDown = DEMO_MASK_L3;          // pitch down
    uint16_t forward = DEMO_MASK_UP;           // W, up arrow
    uint16_t back = DEMO_MASK_DOWN;            // S, down arrow
    uint16_t turnDown = DEMO_MASK_RIGHT | DEMO_MASK_R1;  // yaw down, turning right: D, right arrow
    uint16_t turnUp = DEMO_MASK_LEFT | DEMO_MASK_L1;     // yaw up, turning left: A, left arrow
};
std::vector<uint16_t> DemoButtonConfigWords(const DemoButtonConfig& config = {});

// The level table's row 0: level 1 of a new game.
constexpr uint16_t DEMO_LEVEL1_HP = 120, DEMO_LEVEL1_MP = 30, DEMO_LEVEL1_STR = 12, DEMO_LEVEL1_MAG = 10;
constexpr uint32_t DEMO_LEVEL1_EXP = 100;

// Weapon 0's first-person model: its record's view offset and pitch, and
// its animated pack (tools/lib/demo_models' blade; a TMD whose indices are
// still indices, which the game turns into byte offsets when it equips the
// weapon).
constexpr uint32_t DEMO_WEAPON_MODEL_FILE = 49;
constexpr std::array<int16_t, 3> DEMO_WEAPON_VIEW_OFFSET = {200, -300, 600};
constexpr int16_t DEMO_WEAPON_VIEW_PITCH = 64;
ModelPack DemoWeaponPack();
std::vector<uint8_t> DemoWeaponModelPack();

// The bow (weapon 16, which looses arrows of item 117 as effects of type
// 31): a rod along the view, drawn to full strength in eight frames from
// the first. Its arrow lies from the rod's back corner (aim vertex 0) to
// its front one (point vertex 4), so it flies where the player looks.
constexpr uint32_t DEMO_WEAPON_BOW = 16;
constexpr uint32_t DEMO_BOW_MODEL_FILE = 49 + DEMO_WEAPON_BOW;  // archive 5, after weapon 0's file 49
constexpr uint16_t DEMO_BOW_STEP = 512;
constexpr uint16_t DEMO_BOW_POINT_VERTEX = 4, DEMO_BOW_AIM_VERTEX = 0;
std::vector<uint8_t> DemoBowRecord();  // 68 bytes
std::vector<uint8_t> DemoBowModelPack();

// The player's sound effects in the game database's effect table.
constexpr uint32_t DEMO_EFFECT_PLAYER_DEATH = 11;
constexpr uint32_t DEMO_EFFECT_LANDING = 12;

// The course's collision shapes, after map 0's flat floor (0) and wall (1).
enum DemoCourseShape : uint8_t {
    DEMO_SHAPE_STEP_100 = 2,   // floors by their height above the map's floor (y -12800)
    DEMO_SHAPE_STEP_300 = 3,
    DEMO_SHAPE_STEP_700 = 4,
    DEMO_SHAPE_LEDGE_1300 = 5,
    DEMO_SHAPE_LEDGE_500 = 6,
    DEMO_SHAPE_NO_FLOOR = 7,   // nothing under it: a bottomless pit
    DEMO_SHAPE_WATER = 8,      // the water's surface at the map's floor, its bed 600 below
};
std::vector<CollisionShape> DemoCourseShapes();

// The course's place on map 0 (tiles), in the north part of the hall round
// the start: along row DEMO_COURSE_Z eastward from a flat start, the steps,
// the ledge and the drop, then the pit (three by three) with its stairs out
// southward. Walking ahead from the start leads onto the drop's floor and
// into the pit.
constexpr int DEMO_COURSE_Z = 44;
constexpr int DEMO_COURSE_START_X = 30;     // the map's floor
constexpr int DEMO_COURSE_STEP_100_X = 31;  // 100 above the floor
constexpr int DEMO_COURSE_STEP_300_X = 32;  // a step of 200
constexpr int DEMO_COURSE_STEP_700_X = 33;  // a step of 400
constexpr int DEMO_COURSE_LEDGE_X = 34;     // 1300: a ledge of 600, two cells long
constexpr int DEMO_COURSE_DROP_X = 36;      // 500: a drop of 800, two cells long
constexpr int DEMO_COURSE_PIT_X = 38;       // the pit: columns 38-40, rows 43-45
constexpr int DEMO_COURSE_PIT_SIZE = 3;
constexpr uint8_t DEMO_PIT_HEIGHT = 65;     // its floor at y -8320, 4480 below the map's floor
// The stairs out of the pit: rows 46-48 of column 39, each 1152 higher,
// then the map's floor.
constexpr int DEMO_PIT_STAIRS_X = 39, DEMO_PIT_STAIRS_Z = 46;
constexpr uint8_t DEMO_PIT_STAIRS[3] = {74, 83, 92};
// The wall the course's tests slide along: the hall's west wall (the world
// renderer's cells), rows 42-54.
constexpr int DEMO_WALL_X = 29, DEMO_WALL_FIRST_Z = 42, DEMO_WALL_LAST_Z = 54;
// The bottomless pit: columns 30-31 of row 53, in the hall's south-west
// corner.
constexpr int DEMO_VOID_X = 30, DEMO_VOID_Z = 53;
// The spring-water pool: columns 39-40 of rows 50-51, tile model 32.
constexpr int DEMO_POOL_X = 39, DEMO_POOL_Z = 50;
constexpr uint8_t DEMO_SPRING_WATER_MODEL = 0x20;
constexpr int32_t DEMO_MAP0_FLOOR_Y = -12800;

// The course's cells, written over map 0's upper layer.
void DemoAddCourse(MapGridImage& grid);

// Weapon 0, the item records (21-84) and the level table.
void DemoAddPlayerTables(GameDatabaseSections& db);

// The area's content: the button assignments into the executable, weapon 0's
// model pack, the player's sound effects (after the sound area's table).
// (The database tables and the course come in through map 0's writers.)
void DemoAddPlayer(DemoDisc& disc);

}  // namespace tools
