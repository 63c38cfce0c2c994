#include "tools/lib/demo_player.h"

#include <algorithm>

#include "tools/lib/demo_maps.h"
#include "tools/lib/demo_models.h"
#include "tools/lib/model_pack_writer.h"
#include "tools/lib/demo_sound.h"
#include "tools/lib/tmd_writer.h"

namespace tools {

namespace {

void Put16(std::vector<uint8_t>& v, size_t at, uint16_t x) {
    v[at] = uint8_t(x);
    v[at + 1] = uint8_t(x >> 8);
}
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int b = 0; b < 4; ++b) v[at + size_t(b)] = uint8_t(x >> (8 * b));
}

// A floor at `above` units over the map's floor, on a cell of height h: the
// flat floor's operand is what the 128-unit height steps leave over.
CollisionShape FloorAbove(int above, uint8_t h) {
    CollisionShape s;
    s.ops = {FlatFloor(int16_t(h * 128 + DEMO_MAP0_FLOOR_Y - above))};
    return s;
}

// The course cells' heights: the tile models are drawn at the cell height,
// the floor lies within 64 units of it.
constexpr uint8_t HEIGHT_100 = 101, HEIGHT_300 = 102, HEIGHT_700 = 105, HEIGHT_1300 = 110, HEIGHT_500 = 104;
constexpr uint8_t MAP_FLOOR_HEIGHT = 100;
constexpr int32_t POOL_DEPTH = 600;

}  // namespace

std::vector<uint16_t> DemoButtonConfigWords(const DemoButtonConfig& c) {
    return {c.action, c.menu, c.attack, c.magic, c.quick, c.remap, c.sidewaysUp,
            c.lookUp, c.sidewaysDown, c.lookDown, c.forward, c.back, c.turnDown, c.turnUp};
}

ModelPack DemoWeaponPack() { return DemoBladePack(DEMO_WEAPON_VIEW_OFFSET, DEMO_WEAPON_VIEW_PITCH); }

std::vector<uint8_t> DemoWeaponModelPack() { return BuildModelPack(DemoWeaponPack()); }

std::vector<uint8_t> DemoBowRecord() {
    std::vector<uint8_t> w(WEAPON_RECORD_SIZE, 0);
    w[3] = 255;                     // no weapon magic
    w[4] = 255;                     // no special-move spell
    Put16(w, 28, DEMO_BOW_STEP);    // draw step
    Put16(w, 30, 0);                // drawn from the first frame
    Put16(w, 52, 200);              // first-person model origin x, y, z
    Put16(w, 54, uint16_t(-300));
    Put16(w, 56, 600);
    Put16(w, 58, DEMO_BOW_POINT_VERTEX);
    Put16(w, 66, DEMO_BOW_AIM_VERTEX);
    return w;
}

std::vector<uint8_t> DemoBowModelPack() {
    // A wooden rod 96 across and 1024 long along the view (vertex i of the
    // cube lies at +z when its bit 2 is set), on the models' page.
    const DemoUv wood = DemoPatchUv(DEMO_PATCH_WOOD);
    TmdObject rod = LitCube(64, DEMO_MODEL_TPAGE, 0, wood.w);
    for (TmdPolygon& p : rod.polygons)
        for (size_t k = 0; k < 4; ++k) {
            p.u[k] = uint8_t(p.u[k] + wood.u);
            p.v[k] = uint8_t(p.v[k] + wood.v);
        }
    for (TmdVector& v : rod.vertices) {
        v.x = int16_t(v.x * 3 / 4);
        v.y = int16_t(v.y * 3 / 4);
        v.z = int16_t(v.z * 8);
    }
    return BuildStaticPack({rod});
}

std::vector<CollisionShape> DemoCourseShapes() {
    std::vector<CollisionShape> shapes;
    shapes.push_back(FloorAbove(100, HEIGHT_100));
    shapes.push_back(FloorAbove(300, HEIGHT_300));
    shapes.push_back(FloorAbove(700, HEIGHT_700));
    shapes.push_back(FloorAbove(1300, HEIGHT_1300));
    shapes.push_back(FloorAbove(500, HEIGHT_500));
    shapes.push_back(CollisionShape{});  // no operations: no floor at all
    CollisionShape water;
    water.ops = {FlatFloor(int16_t(POOL_DEPTH)), Surface(0)};
    shapes.push_back(water);
    return shapes;
}

void DemoAddCourse(MapGridImage& grid) {
    // The cells keep their tile models and light records; their heights and
    // shapes change.
    auto floor = [&](int x, int z, uint8_t height, uint8_t shape) {
        MapLayerRecord& r = grid.At(x, z, 1);
        r.height = height;
        r.shape = shape;
    };
    // The steps, the ledge, the drop.
    const int z = DEMO_COURSE_Z;
    floor(DEMO_COURSE_STEP_100_X, z, HEIGHT_100, DEMO_SHAPE_STEP_100);
    floor(DEMO_COURSE_STEP_300_X, z, HEIGHT_300, DEMO_SHAPE_STEP_300);
    floor(DEMO_COURSE_STEP_700_X, z, HEIGHT_700, DEMO_SHAPE_STEP_700);
    for (int x = DEMO_COURSE_LEDGE_X; x < DEMO_COURSE_DROP_X; ++x) floor(x, z, HEIGHT_1300, DEMO_SHAPE_LEDGE_1300);
    for (int x = DEMO_COURSE_DROP_X; x < DEMO_COURSE_PIT_X; ++x) floor(x, z, HEIGHT_500, DEMO_SHAPE_LEDGE_500);
    // The pit, and the stairs out of it.
    for (int pz = z - 1; pz <= z + 1; ++pz)
        for (int px = DEMO_COURSE_PIT_X; px < DEMO_COURSE_PIT_X + DEMO_COURSE_PIT_SIZE; ++px)
            floor(px, pz, DEMO_PIT_HEIGHT, 0);
    for (int i = 0; i < 3; ++i) floor(DEMO_PIT_STAIRS_X, DEMO_PIT_STAIRS_Z + i, DEMO_PIT_STAIRS[i], 0);
    // The bottomless pit: no tile drawn, nothing under it.
    for (int vx = DEMO_VOID_X; vx < DEMO_VOID_X + 2; ++vx) {
        MapLayerRecord& r = grid.At(vx, DEMO_VOID_Z, 1);
        r.model = 254;
        r.height = MAP_FLOOR_HEIGHT;
        r.shape = DEMO_SHAPE_NO_FLOOR;
    }
    // The spring-water pool.
    for (int pz = DEMO_POOL_Z; pz < DEMO_POOL_Z + 2; ++pz)
        for (int px = DEMO_POOL_X; px < DEMO_POOL_X + 2; ++px) {
            MapLayerRecord& r = grid.At(px, pz, 1);
            r.model = DEMO_SPRING_WATER_MODEL;
            r.height = MAP_FLOOR_HEIGHT;
            r.shape = DEMO_SHAPE_WATER;
        }
}

void DemoAddPlayerTables(GameDatabaseSections& db) {
    // Weapon 0: a short sword.
    db.weapons.assign(WEAPON_RECORD_SIZE, 0);
    db.weapons[3] = 255;                        // no weapon magic
    db.weapons[4] = 255;                        // no special-move spell
    Put16(db.weapons, 6, 10);                   // first attack component
    Put16(db.weapons, 26, 1600);                // reach: the probe's length, a step of 400 to each of its 4 points
    Put16(db.weapons, 28, 256);                 // swing step
    Put16(db.weapons, 30, 1024);                // hit window
    Put16(db.weapons, 44, 512);                 // sound frame
    for (size_t k = 0; k < 3; ++k)              // first-person model origin x, y, z
        Put16(db.weapons, 52 + 2 * k, uint16_t(DEMO_WEAPON_VIEW_OFFSET[k]));
    Put16(db.weapons, 58, 1);                   // point vertex
    Put16(db.weapons, 60, uint16_t(DEMO_WEAPON_VIEW_PITCH));  // pitch offset
    // Weapons 1-15 empty, then the bow.
    db.weapons.resize(size_t(DEMO_WEAPON_BOW) * WEAPON_RECORD_SIZE, 0);
    const std::vector<uint8_t> bow = DemoBowRecord();
    db.weapons.insert(db.weapons.end(), bow.begin(), bow.end());

    // Items 21-84: the records of later ids would lie over the sequencer's
    // table (0x801DDDB8), which the sound system has set up before the
    // database is read. Armour pieces of the five armour bytes add to the
    // defences (their first three components); the rings' effects are the
    // game's own rules.
    db.items.assign(size_t(85 - FIRST_DATABASE_ITEM) * ITEM_RECORD_SIZE, 0);
    const struct {
        uint32_t item;
        uint16_t defence;
    } armour[] = {{21, 8}, {22, 12}, {28, 5}, {34, 3}, {41, 2}, {47, 2}};
    for (const auto& a : armour)
        for (uint32_t i = 0; i < 3; ++i)
            Put16(db.items, size_t(a.item - FIRST_DATABASE_ITEM) * ITEM_RECORD_SIZE + 2 + 2 * i, a.defence);

    // Levels: row 0 is level 1; row n is applied on reaching level n + 1.
    db.levels.assign(size_t(LEVEL_ROW_COUNT) * LEVEL_ROW_SIZE, 0);
    for (uint32_t r = 0; r < LEVEL_ROW_COUNT; ++r) {
        const size_t at = size_t(r) * LEVEL_ROW_SIZE;
        Put16(db.levels, at + 0, uint16_t(DEMO_LEVEL1_HP + 15 * r));  // maximum HP
        Put16(db.levels, at + 2, uint16_t(DEMO_LEVEL1_MP + 5 * r));   // maximum MP
        Put16(db.levels, at + 4, uint16_t(r == 0 ? DEMO_LEVEL1_STR : 2));  // STR step (row 0: the base)
        Put16(db.levels, at + 6, uint16_t(r == 0 ? DEMO_LEVEL1_MAG : 2));
        Put32(db.levels, at + 8, DEMO_LEVEL1_EXP * (r + 1) * (r + 1));  // experience for the next level
    }
}

void DemoAddPlayer(DemoDisc& disc) {
    // A map's tile file is staged in the load buffer, whose room runs over
    // the weapon table the database left beside the live grid: the shape
    // table's unused tail and the last sector's rest land on the weapons.
    // The demo's tile files carry the weapon table there, so that taking a
    // map in leaves the weapons as the database made them.
    constexpr size_t WEAPONS_IN_TILE_FILE = 0x801CB8AC - 0x801BA8AC;
    for (int m = 0; m < DEMO_MAP_COUNT; ++m) {
        std::vector<uint8_t>& tile = disc.archives[5][size_t(3 * m)];
        const std::vector<uint8_t>& weapons = disc.database.weapons;
        if (tile.size() < WEAPONS_IN_TILE_FILE + weapons.size()) tile.resize(WEAPONS_IN_TILE_FILE + weapons.size(), 0);
        std::copy(weapons.begin(), weapons.end(), tile.begin() + WEAPONS_IN_TILE_FILE);
    }
    const std::vector<uint16_t> words = DemoButtonConfigWords();
    for (size_t i = 0; i < words.size(); ++i) disc.exe.PlaceWord(DEMO_BUTTON_CONFIG_ADDRESS + 4 * uint32_t(i), words[i]);
    disc.SetMember(5, DEMO_WEAPON_MODEL_FILE, DemoWeaponModelPack());
    disc.SetMember(5, DEMO_BOW_MODEL_FILE, DemoBowModelPack());
    // The player's two sounds in the effect table, on the common bank's
    // falling blip: a death and a landing.
    std::vector<uint8_t>& effects = disc.database.soundEffects;
    if (effects.size() < SOUND_EFFECT_DEF_COUNT * SOUND_EFFECT_DEF_SIZE) effects = DemoSoundEffectTable();
    const struct {
        uint32_t id;
        uint16_t note, priority;
    } sounds[] = {{DEMO_EFFECT_PLAYER_DEATH, 36, 40}, {DEMO_EFFECT_LANDING, 48, 30}};
    for (const auto& e : sounds) {
        const size_t at = size_t(e.id) * SOUND_EFFECT_DEF_SIZE;
        Put16(effects, at + 0, 0);  // the common bank
        Put16(effects, at + 2, 2);  // program 2
        Put16(effects, at + 4, 0);
        Put16(effects, at + 6, e.note);
        Put16(effects, at + 8, e.priority);
    }
}

}  // namespace tools
