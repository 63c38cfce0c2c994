#include "tools/lib/demo_maps.h"
#include "tools/lib/demo_talk.h"

#include <string>

#include "tools/lib/collision_writer.h"
#include "tools/lib/database_writer.h"
#include "tools/lib/demo_enemies.h"
#include "tools/lib/demo_hud.h"
#include "tools/lib/demo_models.h"
#include "tools/lib/demo_objects.h"
#include "tools/lib/demo_player.h"
#include "tools/lib/demo_render.h"
#include "tools/lib/demo_sound.h"
#include "tools/lib/map_module_writer.h"

namespace tools {

using namespace enc;

const DemoMapIds DEMO_MAP_IDS[DEMO_MAP_COUNT] = {
    {0, 0, 0, 0},  // map 0: tile models 0, image stream 0, bank 0 (files 2/3), score 0 (file 320)
    {1, 1, 1, 1},  // map 1: tile models 1, image stream 1, bank 1 (files 4/5), score 1 (file 321)
};

namespace {

// Console routines the demo modules call.
constexpr uint32_t PLAY_SOUND_EFFECT = 0x80014710;
constexpr uint32_t POST_HUD_MESSAGE = 0x80035CC4;
constexpr uint32_t EXIT_CODE_ADDRESS = 0x80076460;
constexpr uint32_t CURRENT_OBJECT_WORD = 0x80180128;
constexpr int32_t EFFECT_VOLUME = 100;

// The module's data block: frame counter, countdown to the next effect,
// OnInit's first-run mark.
constexpr int32_t DATA_FRAMES = 0;
constexpr int32_t DATA_COUNTDOWN = 4;
constexpr int32_t DATA_INIT = 8;

MapModuleWriter BuildModule(const DemoModuleOptions& o) {
    MapModuleWriter m;
    MipsAssembler& a = m.as;

    // OnFrame (a0 = 0): count the frame; key the effect when the countdown
    // runs out; the quit build sets the exit code on its frame.
    a.Label("on_frame");
    a.Emit(addiu(sp, sp, -24));
    a.Emit(sw(ra, 20, sp));
    a.LoadAddress(t0, "data");
    a.Emit(lw(t1, DATA_FRAMES, t0));
    a.Emit(addiu(t1, t1, 1));
    a.Emit(sw(t1, DATA_FRAMES, t0));
    if (o.quitAtFrame != 0) {
        a.LoadImmediate(t2, o.quitAtFrame);
        a.Branch(bne(t1, t2, 0), "no_quit");
        a.Emit(nop);
        a.Emit(lui(t3, EXIT_CODE_ADDRESS >> 16));
        a.Emit(addiu(t4, zero, 9));
        a.Emit(sw(t4, int32_t(EXIT_CODE_ADDRESS & 0xFFFF), t3));
        a.Label("no_quit");
    }
    a.Emit(lw(t2, DATA_COUNTDOWN, t0));
    a.Emit(addiu(t2, t2, -1));
    a.Emit(sw(t2, DATA_COUNTDOWN, t0));
    a.Branch(bgtz(t2, 0), "frame_done");
    a.Emit(nop);
    a.LoadImmediate(t2, o.effectPeriod);
    a.Emit(sw(t2, DATA_COUNTDOWN, t0));
    a.Emit(addiu(a0, zero, o.effect));
    a.Emit(addiu(a1, zero, EFFECT_VOLUME));
    a.Emit(addiu(a2, zero, EFFECT_VOLUME));
    a.Call(PLAY_SOUND_EFFECT);
    a.Emit(addiu(a3, zero, 0));
    a.Label("frame_done");
    a.Emit(lw(ra, 20, sp));
    a.Emit(jr(ra));
    a.Emit(addiu(sp, sp, 24));

    // OnInit: the welcome message on the first run only.
    a.Label("on_init");
    a.LoadAddress(t0, "data");
    a.Emit(lw(t1, DATA_INIT, t0));
    a.Branch(bne(t1, zero, 0), "init_done");
    a.Emit(addiu(t1, zero, 1));
    a.Emit(sw(t1, DATA_INIT, t0));
    a.Emit(addiu(sp, sp, -24));
    a.Emit(sw(ra, 20, sp));
    a.Emit(addiu(a0, zero, o.hudMessage));
    a.Call(POST_HUD_MESSAGE);
    a.Emit(addiu(a1, zero, 0));
    a.Emit(lw(ra, 20, sp));
    a.Emit(addiu(sp, sp, 24));
    a.Label("init_done");
    a.Emit(jr(ra));
    a.Emit(nop);

    // The recording hooks: count the call, keep a0-a3 and the object the
    // object update is on, answer 1.
    for (int slot : DEMO_RECORDED_HOOKS) {
        const std::string name = "hook_" + std::to_string(slot), record = "record_" + std::to_string(slot);
        a.Label(name);
        a.LoadAddress(t0, record);
        a.Emit(lw(t1, int32_t(DEMO_HOOK_CALLS), t0));
        a.Emit(addiu(t1, t1, 1));
        a.Emit(sw(t1, int32_t(DEMO_HOOK_CALLS), t0));
        a.Emit(sw(a0, int32_t(DEMO_HOOK_A0), t0));
        a.Emit(sw(a1, int32_t(DEMO_HOOK_A0 + 4), t0));
        a.Emit(sw(a2, int32_t(DEMO_HOOK_A0 + 8), t0));
        a.Emit(sw(a3, int32_t(DEMO_HOOK_A0 + 12), t0));
        a.Emit(lui(t2, CURRENT_OBJECT_WORD >> 16));
        a.Emit(lw(t2, int32_t(CURRENT_OBJECT_WORD & 0xFFFF), t2));
        a.Emit(sw(t2, int32_t(DEMO_HOOK_CURRENT_OBJECT), t0));
        a.Emit(jr(ra));
        a.Emit(addiu(v0, zero, 1));
        m.SetHook(slot, name);
    }

    a.Label("data");
    a.Emit(0);                       // frames
    a.Emit(o.firstEffectFrame);      // countdown
    a.Emit(0);                       // OnInit has run
    for (int slot : DEMO_RECORDED_HOOKS) {
        a.Label("record_" + std::to_string(slot));
        for (uint32_t k = 0; k < DEMO_HOOK_RECORD_SIZE / 4; ++k) a.Emit(0);
    }

    m.SetHook(HOOK_FRAME, "on_frame");
    m.SetHook(HOOK_INIT, "on_init");
    return m;
}

MapLayerRecord Floor() {
    MapLayerRecord r;
    r.model = 0;
    r.height = 100;
    r.shape = 0;
    return r;
}

MapLayerRecord Wall(uint8_t model) {
    MapLayerRecord r = Floor();
    r.model = model;
    r.shape = 1;
    return r;
}

MapGridImage RingedGrid() {
    MapGridImage g;
    MapLayerRecord empty;  // model 255 at height 0: never chosen, never drawn
    g.Fill(0, empty);
    g.Fill(1, Floor());
    for (int i = 0; i < MAP_GRID_WIDTH; ++i) {
        g.At(i, 0, 1) = Wall(255);
        g.At(i, MAP_GRID_WIDTH - 1, 1) = Wall(255);
        g.At(0, i, 1) = Wall(255);
        g.At(MAP_GRID_WIDTH - 1, i, 1) = Wall(255);
    }
    return g;
}

}  // namespace

std::vector<uint8_t> DemoMapModule(const DemoModuleOptions& options) { return BuildModule(options).Finish(); }

DemoModuleLayout DemoMapModuleLayout(const DemoModuleOptions& options) {
    MapModuleWriter m = BuildModule(options);
    const uint32_t data = m.as.AddressOf("data");
    DemoModuleLayout layout{data + DATA_FRAMES, data + DATA_INIT, {}};
    for (int slot : DEMO_RECORDED_HOOKS) layout.hookRecord[slot] = m.as.AddressOf("record_" + std::to_string(slot));
    return layout;
}

MapGridImage DemoMap0Grid() {
    MapGridImage g = DemoMap0Layout();
    // The cells that stand over a neighbour, with their sides.
    DemoGiveTilesSides(g);
    return g;
}

MapGridImage DemoMap0Layout() {
    // The world renderer's layout of the cells: models, heights, rotations
    // and light records.
    MapGridImage g;
    DemoMap0Cells(g);
    // The ring that blocks sight blocks bodies too.
    for (int i = 0; i < MAP_GRID_WIDTH; ++i)
        for (auto [x, z] : {std::pair{i, 0}, {i, MAP_GRID_WIDTH - 1}, {0, i}, {MAP_GRID_WIDTH - 1, i}})
            g.At(x, z, 1).shape = 1;
    // The player's course in the hall's north part.
    DemoAddCourse(g);
    // The doorways of map 0's doors and the locked door's template.
    DemoMap0ObjectCells(g);
    return g;
}

MapGridImage DemoMap1Grid() {
    MapGridImage g = RingedGrid();
    for (int z = 40; z <= 44; ++z) g.At(30, z, 1) = Wall(1);
    return g;
}

std::vector<uint8_t> DemoCollisionTable() {
    CollisionShape flat;
    flat.ops = {FlatFloor(0)};
    CollisionShape wall;
    wall.ops = {FlatFloor(0), WallBlock(2048, 0, -4096, 0)};
    std::vector<CollisionShape> shapes = {flat, wall};
    for (const CollisionShape& c : DemoCourseShapes()) shapes.push_back(c);
    return BuildCollisionTable(shapes);
}

MapContents DemoMapContents(int map) {
    MapContents c;
    if (map == 0) {
        DemoMap0Enemies(c);
        DemoMap0Talker(c);
        DemoMap0ObjectPlacements(c);
        // Map 0's decorations are the models area's.
        c.decorations = DemoMap0Decorations();
    }
    return c;
}

void DemoAddDatabaseTables(GameDatabaseSections& db) {
    // (The object types are the objects area's, tools/lib/demo_objects.)

    // Weapon 0, the items and the levels: the player's.
    DemoAddPlayerTables(db);

    // Spells: 64 records, none learned.
    db.spells.assign(size_t(SPELL_RECORD_COUNT) * SPELL_RECORD_BYTES, 0);

    // The sections the other areas make.
    if (db.lightDefaults.empty()) db.lightDefaults = DemoLightDefaults();
    if (db.soundEffects.empty()) db.soundEffects = DemoSoundEffectTable();
    if (db.modelFile1.empty()) db.modelFile1 = DemoModelFile1();
    if (db.modelFile2.empty()) db.modelFile2 = DemoModelFile2();
}

void DemoQuitAfter(DemoDisc& disc, uint32_t frames) {
    DemoModuleOptions o;
    o.quitAtFrame = frames;
    disc.SetMember(5, 2, DemoMapModule(o));
}

void DemoAddMaps(DemoDisc& disc) {
    // The executable's default hook table: every hook the stub that
    // answers 0.
    for (uint32_t i = 0; i < MAP_HOOK_COUNT; ++i) disc.exe.PlaceWord(0x80067A28 + 4 * i, 0x800182A0);

    const std::vector<uint8_t> shapes = DemoCollisionTable();
    const MapGridImage grids[DEMO_MAP_COUNT] = {DemoMap0Grid(), DemoMap1Grid()};
    for (int m = 0; m < DEMO_MAP_COUNT; ++m) {
        const uint32_t base = uint32_t(3 * m);
        disc.SetMember(5, base, BuildMapTileFile(grids[m], shapes));
        disc.SetMember(5, base + 1, BuildMapContentsFile(DemoMapContents(m)));
        DemoModuleOptions o;
        o.hudMessage = uint8_t(DEMO_MAP_MESSAGE_FIRST + m);
        disc.SetMember(5, base + 2, DemoMapModule(o));
    }
    DemoAddDatabaseTables(disc.database);
}

}  // namespace tools
