// The demo disc's maps and game database: maps 0 and 1 (tile file with grid
// and collision table, contents, code module) in archive 5, the default hook
// table in GAME.EXE, and the database (archive 5 file 48) assembled from the
// sections the areas fill.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/lib/demo_disc.h"
#include "tools/lib/map_contents_writer.h"
#include "tools/lib/map_grid_writer.h"
#include "tools/lib/map_module_writer.h"

namespace tools {

// What a demo map brings besides its files: the texture, image, bank and
// music ids a request for it names.
struct DemoMapIds {
    uint8_t texture, image, bank, music;
};
constexpr int DEMO_MAP_COUNT = 2;
extern const DemoMapIds DEMO_MAP_IDS[DEMO_MAP_COUNT];

// The hooks whose calls the module records: each has a record of six words
// in module data, the number of calls, then a0-a3 and the CurrentObject word
// (0x80180128) of the last call.
constexpr int DEMO_RECORDED_HOOKS[] = {HOOK_ACTION_BUTTON, HOOK_USE_ITEM,   HOOK_AREA_EVENT,
                                       HOOK_TALK_COMMAND,  HOOK_ITEM_ADDED, HOOK_OBJECT_UPDATE};
constexpr uint32_t DEMO_HOOK_CALLS = 0;
constexpr uint32_t DEMO_HOOK_A0 = 4;  // a1-a3 follow
constexpr uint32_t DEMO_HOOK_CURRENT_OBJECT = 20;
constexpr uint32_t DEMO_HOOK_RECORD_SIZE = 24;

// The module's data words, at fixed offsets behind its code (the tests read
// them).
struct DemoModuleLayout {
    uint32_t frameCounter;  // console address of the word OnFrame counts in
    uint32_t initCount;     // console address of the word OnInit counts its first run in (0 or 1)
    // Console address of a recorded hook's record (DEMO_RECORDED_HOOKS), 0
    // for the others, by hook slot.
    uint32_t hookRecord[MAP_HOOK_COUNT];
};

struct DemoModuleOptions {
    uint8_t effect = 1;             // sound effect OnFrame keys
    uint32_t firstEffectFrame = 20; // frame (counted from 1) of the first effect
    uint32_t effectPeriod = 100;    // frames between effects
    uint8_t hudMessage = 0;         // message OnInit posts, once
    // Non-zero: on that frame OnFrame writes 9 (quit) into the exit code.
    uint32_t quitAtFrame = 0;
};

// A demo map's code module: the hook table, OnFrame (a0 = 0) counting the
// frames in module data and keying the sound effect on the first effect
// frame and every period after it, OnInit posting the HUD message on its
// first run only (the game runs it twice when a map is entered at start-up),
// the hooks of DEMO_RECORDED_HOOKS recording their calls and answering 1,
// every other hook a stub answering 1.
std::vector<uint8_t> DemoMapModule(const DemoModuleOptions& options = {});
DemoModuleLayout DemoMapModuleLayout(const DemoModuleOptions& options = {});

// A demo disc for runs that must end: map 0's module sets the quit exit
// code on the given frame.
void DemoQuitAfter(DemoDisc& disc, uint32_t frames);

// Map 0's grid and collision table: the world renderer's cells (the floor
// on the upper layer at height 100, y -12800, the lower layer empty at
// height 0 so the upper one is always chosen; a hall of walls round the
// start cell (35, 48); a ring of model 255 round the edge), the ring also
// solid to bodies, and the cells of map 0's objects (DemoMap0ObjectCells,
// tools/lib/demo_objects.h), and the sided tiles of the cells that stand
// over a neighbour (DemoGiveTilesSides, tools/lib/demo_render.h).
MapGridImage DemoMap0Grid();
// The same before the sides are given: the tile models as the hall, the
// course and the objects lay them out.
MapGridImage DemoMap0Layout();
MapGridImage DemoMap1Grid();
// Shape 0: a flat floor; shape 1: a wall block the height of two tiles;
// then the player's course shapes (demo_player.h).
std::vector<uint8_t> DemoCollisionTable();
MapContents DemoMapContents(int map);

// The database sections that are this area's own (spells), the player's
// (weapons, items, levels), and those of the other areas not filled yet
// (the world renderer's light defaults, the sound effect table).
void DemoAddDatabaseTables(GameDatabaseSections& db);

// Maps 0 and 1, the default hook table, and this area's database sections.
void DemoAddMaps(DemoDisc& disc);

}  // namespace tools
