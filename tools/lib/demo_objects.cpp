#include "tools/lib/demo_objects.h"

#include "tools/lib/database_writer.h"
#include "tools/lib/demo_items.h"
#include "tools/lib/demo_maps.h"
#include "tools/lib/demo_models.h"
#include "tools/lib/model_pack_writer.h"

namespace tools {

namespace {

// ObjectType members the demo sets.
struct TypeDef {
    uint16_t id;
    uint8_t kind, category, flags;
    uint16_t collision, reach, height;
    uint8_t blockWidth = 0, blockDepth = 0, sound = 0;
    int16_t closeUpY = 0, closeUpZ = 0;  // item objects: +12, +14
};

void Put16(std::vector<uint8_t>& v, size_t at, uint16_t x) {
    v[at] = uint8_t(x);
    v[at + 1] = uint8_t(x >> 8);
}

constexpr uint8_t SHAPE_FLOOR = 0, SHAPE_WALL = 1;
constexpr uint8_t TILE_FLOOR = 0, TILE_WALL = 1;
constexpr uint8_t KEEP_SHAPE = 254, KEEP_MODEL = 255;

// The centre of a cell, as placement offsets.
constexpr int16_t CELL_CENTRE = 1024;

ObjectPlacementRecord Place(DemoCell cell, uint16_t type, std::array<uint8_t, 8> params) {
    ObjectPlacementRecord r;
    r.layer = DEMO_OBJECT_LAYER;
    r.cellX = uint8_t(cell.x);
    r.cellZ = uint8_t(cell.z);
    r.type = type;
    r.angle = 0;
    r.xOffset = CELL_CENTRE;
    r.zOffset = CELL_CENTRE;
    r.heightOffset = 0;
    r.params = params;
    return r;
}

}  // namespace

std::vector<uint8_t> DemoDoorFootprintTable() {
    return {
        SHAPE_WALL,  KEEP_SHAPE, KEEP_MODEL, KEEP_MODEL,  // shut: the doorway blocked
        SHAPE_FLOOR, KEEP_SHAPE, KEEP_MODEL, KEEP_MODEL,  // open: a floor again
        0,           0,                                   // the door's own cell
        255,         0,          0,          0,          0, 0, 0, 0, 0, 0,  // the end
    };
}

std::vector<uint8_t> DemoObjectTypes() {
    const TypeDef types[] = {
        {DEMO_TYPE_CRATE, 0, 0, 0, 400, 600, 800},
        {DEMO_TYPE_KEY, 64, 20, 0, 0, 600, 400},
        {DEMO_TYPE_COIN, 64, 32, 0, 0, 600, 300},
        {DEMO_TYPE_ITEM, 64, 17, 0, 0, 600, 400, 0, 0, 0, DEMO_ITEM_CLOSE_UP_Y, DEMO_ITEM_CLOSE_UP_Z},
        // Doors are not solid bodies: their footprint or block shuts the
        // doorway, and it opens with them.
        {DEMO_TYPE_DOOR, 2, 0, 0, 0, 1200, 3200, 0, 0, DEMO_DOOR_SOUND},
        {DEMO_TYPE_LEVER, 83, 0, 0, 0, 800, 1200, 0, 0, DEMO_DOOR_SOUND},
        {DEMO_TYPE_LOCKED_DOOR, 3, 0, 0, 0, 1200, 3200, 1, 1, DEMO_DOOR_SOUND},
        // Area triggers are reached by standing in them, not by the action.
        {DEMO_TYPE_HEALING_SPOT, 18, 0, 0, 0, 600, 1600},
        {DEMO_TYPE_TELEPORT_PAD, 34, 0, 0, 0, 0, 0},
        {DEMO_TYPE_MAP_EXIT, 224, 0, 0, 0, 0, 0},
        // Not a body: the walks of the hall pass it.
        {DEMO_TYPE_SAVE_POINT, 14, 0, 0, 0, DEMO_SAVE_POINT_REACH, 1800},
    };
    std::vector<uint8_t> out(size_t(DEMO_OBJECT_TYPE_COUNT) * OBJECT_TYPE_RECORD_SIZE, 0);
    for (const TypeDef& t : types) {
        const size_t at = size_t(t.id) * OBJECT_TYPE_RECORD_SIZE;
        out[at + 0] = t.kind;
        out[at + 1] = t.category;
        // No object sound bank (archive 4 holds none past the enemies'):
        // bank 0 would have the scene pass ask for file 96 whenever the
        // object is in view.
        out[at + 2] = 255;
        out[at + 3] = t.flags;
        Put16(out, at + 4, t.collision);
        Put16(out, at + 6, t.reach);
        Put16(out, at + 8, t.height);
        out[at + 13] = t.blockWidth;
        out[at + 14] = t.blockDepth;
        out[at + 15] = t.sound;
        if (t.kind == 64) {
            Put16(out, at + 12, uint16_t(t.closeUpY));
            Put16(out, at + 14, uint16_t(t.closeUpZ));
        }
    }
    return out;
}

void DemoMap0ObjectPlacements(MapContents& c) {
    constexpr uint8_t N = 255;  // no lock, no angle, no message
    // The pick-ups float at the height of a player's hands, where the eye
    // sees them from within reach.
    c.objects[DEMO_OBJECT_ITEM] = Place(DEMO_ITEM_CELL, DEMO_TYPE_ITEM, {N, 0, N, N, N, N, N, N});
    c.objects[DEMO_OBJECT_ITEM].heightOffset = DEMO_PICKUP_HEIGHT;
    c.objects[DEMO_OBJECT_COIN] = Place(DEMO_COIN_CELL, DEMO_TYPE_COIN,
                                        {N, 0, uint8_t(DEMO_COIN_AMOUNT), uint8_t(DEMO_COIN_AMOUNT >> 8), N, N, N, N});
    c.objects[DEMO_OBJECT_COIN].heightOffset = DEMO_PICKUP_HEIGHT;
    c.objects[DEMO_OBJECT_DOOR] = Place(DEMO_DOOR_CELL, DEMO_TYPE_DOOR, {DEMO_DOOR_SWITCH, N, N, N, N, N, N, DEMO_DOOR_MESSAGE});
    c.objects[DEMO_OBJECT_LEVER] = Place(DEMO_LEVER_CELL, DEMO_TYPE_LEVER, {DEMO_LEVER_MODE, DEMO_DOOR_SWITCH, N, N, N, N, N, N});
    c.objects[DEMO_OBJECT_LOCKED_DOOR] =
        Place(DEMO_LOCKED_DOOR_CELL, DEMO_TYPE_LOCKED_DOOR,
              {DEMO_KEY_LOCK, uint8_t(DEMO_LOCKED_DOOR_CELL.x), uint8_t(DEMO_LOCKED_DOOR_CELL.z),
               uint8_t(DEMO_TEMPLATE_CELL.x), uint8_t(DEMO_TEMPLATE_CELL.z), N, N, N});
    c.objects[DEMO_OBJECT_KEY] = Place(DEMO_KEY_CELL, DEMO_TYPE_KEY, {N, 0, N, N, N, N, N, N});
    c.objects[DEMO_OBJECT_KEY].heightOffset = DEMO_PICKUP_HEIGHT;
    c.objects[DEMO_OBJECT_CRATE] = Place(DEMO_CRATE_CELL, DEMO_TYPE_CRATE, {N, N, N, N, N, N, N, N});
    c.objects[DEMO_OBJECT_HEALING_SPOT] = Place(DEMO_HEALING_SPOT_CELL, DEMO_TYPE_HEALING_SPOT, {N, N, N, N, N, N, N, N});
    c.objects[DEMO_OBJECT_TELEPORT_PAD] =
        Place(DEMO_TELEPORT_PAD_CELL, DEMO_TYPE_TELEPORT_PAD,
              {uint8_t(DEMO_TELEPORT_PAD_CELL.x), uint8_t(DEMO_TELEPORT_PAD_CELL.z), 1, 1,
               uint8_t(DEMO_TELEPORT_TARGET_CELL.x), uint8_t(DEMO_TELEPORT_TARGET_CELL.z), DEMO_OBJECT_LAYER,
               DEMO_TELEPORT_YAW_PARAM});
    // The exit lies at its cell's corner: placement takes the offsets off
    // again, and an x offset of 255 means no world shift.
    const DemoMapIds& ids = DEMO_MAP_IDS[DEMO_MAP_EXIT_TARGET];
    ObjectPlacementRecord exit = Place(DEMO_MAP_EXIT_CELL, DEMO_TYPE_MAP_EXIT,
                                       {DEMO_MAP_EXIT_WIDTH, DEMO_MAP_EXIT_DEPTH, DEMO_MAP_EXIT_TARGET, ids.texture,
                                        ids.image, ids.bank, ids.music, N});
    exit.xOffset = 255;
    exit.zOffset = 0;
    c.objects[DEMO_OBJECT_MAP_EXIT] = exit;
    c.objects[DEMO_OBJECT_SAVE_POINT] = Place(DEMO_SAVE_POINT_CELL, DEMO_TYPE_SAVE_POINT, {N, N, N, N, N, N, N, N});
}

void DemoMap0ObjectCells(MapGridImage& g) {
    auto wall = [&](int x, int z) {
        MapLayerRecord& r = g.At(x, z, 1);
        r.model = TILE_WALL;
        r.shape = SHAPE_WALL;
    };
    // Walls beside the two doorways, so that a door shuts a passage.
    wall(DEMO_DOOR_CELL.x - 1, DEMO_DOOR_CELL.z);
    wall(DEMO_DOOR_CELL.x + 1, DEMO_DOOR_CELL.z);
    wall(DEMO_LOCKED_DOOR_CELL.x, DEMO_LOCKED_DOOR_CELL.z - 1);
    wall(DEMO_LOCKED_DOOR_CELL.x, DEMO_LOCKED_DOOR_CELL.z + 1);
    // The locked door's template blocks, one cell each: open and half open
    // a floor, shut a wall.
    for (int k = 0; k < 3; ++k) {
        MapLayerRecord& r = g.At(DEMO_TEMPLATE_CELL.x + k, DEMO_TEMPLATE_CELL.z, 1);
        r.model = k == 2 ? TILE_WALL : TILE_FLOOR;
        r.shape = k == 2 ? SHAPE_WALL : SHAPE_FLOOR;
    }
}

std::vector<std::pair<uint16_t, ModelPack>> DemoObjectPacks() {
    return {{DEMO_TYPE_ITEM, DemoItemPack()},
            {DEMO_TYPE_KEY, DemoKeyPack()},
            {DEMO_TYPE_COIN, DemoCoinPack()},
            {DEMO_TYPE_DOOR, DemoDoorPack(false)},
            {DEMO_TYPE_LEVER, DemoLeverPack()},
            {DEMO_TYPE_LOCKED_DOOR, DemoDoorPack(true)},
            {DEMO_TYPE_HEALING_SPOT, DemoHealingSpotPack()},
            {DEMO_TYPE_TELEPORT_PAD, DemoTeleportPadPack()},
            {DEMO_TYPE_SAVE_POINT, DemoSavePointPack()}};
}

void DemoAddObjects(DemoDisc& disc) {
    const std::vector<uint8_t> table = DemoDoorFootprintTable();
    disc.exe.Place(DEMO_DOOR_FOOTPRINT_ADDRESS, table.data(), table.size());
    disc.database.objectTypes = DemoObjectTypes();
    for (const auto& [type, pack] : DemoObjectPacks()) disc.SetMember(0, DemoObjectPackFile(type), BuildModelPack(pack));
}

}  // namespace tools
