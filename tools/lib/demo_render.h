// The demo disc's world rendering: what a picture of map 0 needs. The base
// colour and the view footprint table in GAME.EXE, the map's tile models (a
// floor, a wall box, a small pyramid on its floor, those with the sides the
// map's drops need, the spring water) stored with byte-offset indices in
// archive 1, their textures, the lighting defaults the game database
// carries, and map 0's visual cells (tile models, floor heights, rotations
// and light records) for the map writer.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/lib/demo_disc.h"
#include "tools/lib/image_stream_writer.h"
#include "tools/lib/map_grid_writer.h"
#include "tools/lib/tmd_writer.h"

namespace tools {

// ViewFootprintTable: 7 pairs {level value, vertical value} (256 to a map
// cell). Level: the window shifted 8 cells along the view, the footprint 2
// cells wide at the eye and 14 wide 12 cells ahead, inside the 14 rings the
// visibility walk checks at every yaw. Vertical: 8 x 8 cells round the eye.
constexpr uint32_t DEMO_VIEW_FOOTPRINT_ADDRESS = 0x8006F2A4;
std::array<std::array<int16_t, 2>, 7> DemoViewFootprint();

// The tile models' textures: 64 x 64 direct-colour pictures side by side
// from VRAM (512, 0), one texture page (8, 15-bit).
constexpr uint16_t DEMO_TILE_TPAGE = 8 | (2 << 7);
constexpr int DEMO_TILE_TEXTURE_X = 512, DEMO_TILE_TEXTURE_Y = 0, DEMO_TILE_TEXTURE_SIZE = 64;
enum DemoTileModel : uint8_t { DEMO_TILE_FLOOR = 0, DEMO_TILE_WALL = 1, DEMO_TILE_PYRAMID = 2 };

// The tile TMD: flags 0, flat textured triangles and quads only, indices
// as byte offsets (the form the map tile files are stored in). Objects 0-2
// the floor, the wall and the pyramid; from DEMO_TILE_FIRST_SIDES the sided
// tiles map 0 needs (DemoGiveTilesSides); object 32 the spring water
// (DEMO_SPRING_WATER_MODEL, the model byte the action button takes for
// spring water), its surface level with the floor; any number between them
// that no cell names is a plain floor.
std::vector<uint8_t> DemoTileModels();
std::vector<TmdObject> DemoTileObjects();  // its objects, by model number

// A tile is drawn at its own cell's floor height: a cell standing over a
// neighbour (the course's steps and ledges, the rim of its pit, of the
// stairs out of it and of the bottomless pit) would show nothing between
// its edge and the lower floor, the void behind the map. Such a cell takes
// a sided tile: its base model (floor, wall or pyramid) with a brick side
// down each edge that drops, to the neighbour's floor (to 6144 below a
// cell that has no tile at all, model 254), made in the cell model's own
// axes for its rotation. The sides are the higher cell's, facing the lower
// one; solid cells (255) and the lower layer take none.
struct DemoTileSides {
    uint8_t base;      // DEMO_TILE_FLOOR, DEMO_TILE_WALL or DEMO_TILE_PYRAMID
    uint8_t rotation;  // the cell's quarter turns
    // World units down from the cell's floor: north (-z), east (+x), south
    // (+z), west (-x).
    std::array<int32_t, 4> drop;
};
constexpr uint8_t DEMO_TILE_FIRST_SIDES = 3;
// Gives every cell of the grid's upper layer that stands over a neighbour
// its sided tile, numbered in the order first met (rows from z 0, cells
// from x 0): the k-th kind is model DemoTileSidesModel(k). Returns the kinds.
std::vector<DemoTileSides> DemoGiveTilesSides(MapGridImage& grid);
uint8_t DemoTileSidesModel(size_t k);

// The tile textures: floor, wall and pyramid, every texel non-zero (0 is
// the console's transparent colour).
std::vector<ImageStreamBlock> DemoTileTextures();
// The pictures the map's scrolling textures turn (water and lava): the five
// rectangles the life cycle registers after a map is in.
std::vector<ImageStreamBlock> DemoScrollingPictures();

// LightDefaults: 80 records of 44 bytes, the game database's lighting
// section (without its length word). Records 0 and 1 light map 0 (outside
// and inside the hall) and fog it out by 13 cells; the others are a plain
// white light with the start-up fog distance.
constexpr uint32_t DEMO_LIGHT_RECORDS = 80, DEMO_LIGHT_RECORD_SIZE = 44;
std::vector<uint8_t> DemoLightDefaults();

// Map 0's cells as the renderer sees them: the lower layer empty (model 250
// at height 0), the upper one a floor at height 100 with a hall of walls
// round the start cell (35, 48), pyramids, and an outer ring of solid cells
// (model 255) that blocks sight. Collision shapes: 0 flat floor, 1 wall
// block.
constexpr int DEMO_MAP0_START_X = 35, DEMO_MAP0_START_Z = 48;
constexpr uint8_t DEMO_MAP0_FLOOR_HEIGHT = 100;
void DemoMap0Cells(MapGridImage& grid);

// The area's content: the base colour and the footprint table into the
// executable, the tile models as archive 1 files 0 and 1 and the image
// streams of the tile textures and scrolling pictures as archive 2 files 0
// and 1 (maps 0 and 1 name texture and image ids 0 and 1).
void DemoAddRender(DemoDisc& disc);

}  // namespace tools
