#include "tools/lib/demo_render.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tools/lib/demo_maps.h"
#include "tools/lib/demo_player.h"
#include "tools/lib/tmd_writer.h"

namespace tools {

namespace {

constexpr uint32_t FT3 = 0x24000507;  // flat textured triangle, lit
constexpr uint32_t FT4 = 0x2C000709;  // flat textured quad, lit

// A 15-bit colour from 8-bit channels.
uint16_t Rgb15(int r, int g, int b) { return uint16_t((r >> 3) | ((g >> 3) << 5) | ((b >> 3) << 10)); }

struct Mesh {
    TmdObject object;
    uint16_t Vertex(int16_t x, int16_t y, int16_t z) {
        object.vertices.push_back({x, y, z});
        return uint16_t(object.vertices.size() - 1);
    }
    uint16_t Normal(double x, double y, double z) {
        const double len = std::sqrt(x * x + y * y + z * z);
        object.normals.push_back({int16_t(std::lround(4096 * x / len)), int16_t(std::lround(4096 * y / len)),
                                  int16_t(std::lround(4096 * z / len))});
        return uint16_t(object.normals.size() - 1);
    }
    const TmdVector& V(uint16_t i) const { return object.vertices[i]; }

    // The console draws a polygon whose corners 0, 1, 2 turn clockwise on
    // the screen; seen from outside (against the normal) that is corners
    // whose (c1 - c0) x (c2 - c0) points into the surface. Corners given in
    // the other turn are swapped (1 with 2 keeps a quad's GPU order valid).
    bool FacesOut(uint16_t a, uint16_t b, uint16_t c, const TmdVector& n) const {
        const double ux = V(b).x - V(a).x, uy = V(b).y - V(a).y, uz = V(b).z - V(a).z;
        const double vx = V(c).x - V(a).x, vy = V(c).y - V(a).y, vz = V(c).z - V(a).z;
        const double cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
        return cx * n.x + cy * n.y + cz * n.z < 0;
    }

    // A quad in GPU order (0-1 and 2-3 opposite edges) with its texture
    // square (u0, v0)-(u0 + 63, v0 + 63).
    void Quad(std::array<uint16_t, 4> c, uint16_t normal, uint8_t u0, uint8_t v0) {
        QuadUv(c, normal, u0, v0, uint8_t(u0 + 63), uint8_t(v0 + 63));
    }
    // The same with the texture rectangle (u0, v0)-(u1, v1): u along the
    // 0-1 edge, v along the 0-2 edge.
    void QuadUv(std::array<uint16_t, 4> c, uint16_t normal, uint8_t u0, uint8_t v0, uint8_t u1, uint8_t v1,
                uint16_t tpage = DEMO_TILE_TPAGE) {
        std::array<uint8_t, 4> u = {u0, u1, u0, u1};
        std::array<uint8_t, 4> v = {v0, v0, v1, v1};
        if (!FacesOut(c[0], c[1], c[2], object.normals[normal])) {
            std::swap(c[1], c[2]);
            std::swap(u[1], u[2]);
            std::swap(v[1], v[2]);
        }
        Add(FT4, {c[0], c[1], c[2], c[3]}, normal, u, v, tpage);
    }
    void Triangle(std::array<uint16_t, 3> c, uint16_t normal, std::array<uint8_t, 3> u, std::array<uint8_t, 3> v) {
        if (!FacesOut(c[0], c[1], c[2], object.normals[normal])) {
            std::swap(c[1], c[2]);
            std::swap(u[1], u[2]);
            std::swap(v[1], v[2]);
        }
        Add(FT3, {c[0], c[1], c[2], 0}, normal, {u[0], u[1], u[2], 0}, {v[0], v[1], v[2], 0});
    }
    void Add(uint32_t header, std::array<uint16_t, 4> c, uint16_t normal, std::array<uint8_t, 4> u,
             std::array<uint8_t, 4> v, uint16_t tpage = DEMO_TILE_TPAGE) {
        TmdPolygon p;
        p.header = header;
        p.vertex = c;
        p.normal = {normal, normal, normal, normal};
        p.u = u;
        p.v = v;
        p.tpage = tpage;
        p.clut = 0;
        object.polygons.push_back(p);
    }
};

constexpr int16_t HALF = 1024;  // half a tile
constexpr uint8_t FLOOR_U = 0, WALL_U = 64, PYRAMID_U = 128;

// The floor square of a tile at height 0, its texture's first square.
void AddFloor(Mesh& m) {
    const uint16_t n = m.Normal(0, -1, 0);
    const uint16_t a = m.Vertex(-HALF, 0, HALF), b = m.Vertex(HALF, 0, HALF), c = m.Vertex(-HALF, 0, -HALF),
                   d = m.Vertex(HALF, 0, -HALF);
    m.Quad({a, b, c, d}, n, FLOOR_U, 0);
}

TmdObject FloorTile() {
    Mesh m;
    AddFloor(m);
    return m.object;
}

// A block filling the tile, 4096 high (two tiles; y is negative upward):
// four sides and the top.
TmdObject WallTile() {
    Mesh m;
    constexpr int16_t H = -4096;
    const uint16_t b00 = m.Vertex(-HALF, 0, -HALF), b10 = m.Vertex(HALF, 0, -HALF), b01 = m.Vertex(-HALF, 0, HALF),
                   b11 = m.Vertex(HALF, 0, HALF);
    const uint16_t t00 = m.Vertex(-HALF, H, -HALF), t10 = m.Vertex(HALF, H, -HALF), t01 = m.Vertex(-HALF, H, HALF),
                   t11 = m.Vertex(HALF, H, HALF);
    m.Quad({t00, t10, b00, b10}, m.Normal(0, 0, -1), WALL_U, 0);
    m.Quad({t11, t01, b11, b01}, m.Normal(0, 0, 1), WALL_U, 0);
    m.Quad({t01, t00, b01, b00}, m.Normal(-1, 0, 0), WALL_U, 0);
    m.Quad({t10, t11, b10, b11}, m.Normal(1, 0, 0), WALL_U, 0);
    m.Quad({t01, t11, t00, t10}, m.Normal(0, -1, 0), WALL_U, 0);
    return m.object;
}

// The floor with a pyramid on it: 1024 at the base, 1536 high.
TmdObject PyramidTile() {
    Mesh m;
    AddFloor(m);
    constexpr int16_t B = 512, H = -1536;
    const uint16_t apex = m.Vertex(0, H, 0);
    const uint16_t c[4] = {m.Vertex(-B, 0, -B), m.Vertex(B, 0, -B), m.Vertex(B, 0, B), m.Vertex(-B, 0, B)};
    // Each side's outward normal: out along the side's axis and up.
    const double out[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
    for (int i = 0; i < 4; ++i) {
        const uint16_t n = m.Normal(out[i][0] * 1536, -512, out[i][1] * 1536);
        m.Triangle({apex, c[i], c[(i + 1) % 4]}, n, {uint8_t(PYRAMID_U + 32), PYRAMID_U, uint8_t(PYRAMID_U + 63)},
                   {0, 63, 63});
    }
    return m.object;
}

// The spring water: its surface level with the floor round it, the water
// picture the map's scrolling textures turn (VRAM (320, 256), 16 x 64 texels)
// laid four times across the tile, a texel 32 units each way as on the
// other tiles.
constexpr uint16_t SPRING_WATER_TPAGE = 5 | (1 << 4) | (2 << 7);
TmdObject SpringWaterTile() {
    Mesh m;
    const uint16_t n = m.Normal(0, -1, 0);
    for (int k = 0; k < 4; ++k) {
        const int16_t x0 = int16_t(-HALF + 512 * k), x1 = int16_t(x0 + 512);
        const uint16_t a = m.Vertex(x0, 0, -HALF), b = m.Vertex(x1, 0, -HALF), c = m.Vertex(x0, 0, HALF),
                       d = m.Vertex(x1, 0, HALF);
        m.QuadUv({a, b, c, d}, n, 0, 0, 15, 63, SPRING_WATER_TPAGE);
    }
    return m.object;
}

// The drawer turns a tile model r quarter turns: its (x, y, z) stands in the
// world at (x, y, z), (z, y, -x), (-x, y, -z) or (-z, y, x). A point given in
// the world's axes, in the model's own.
std::array<double, 3> IntoModel(double x, double y, double z, uint8_t r) {
    switch (r & 3) {
        case 1: return {-z, y, x};
        case 2: return {-x, y, -z};
        case 3: return {z, y, -x};
        default: return {x, y, z};
    }
}

// The sides in world directions: north (-z), east (+x), south (+z), west (-x).
constexpr int SIDE_DX[4] = {0, 1, 0, -1}, SIDE_DZ[4] = {-1, 0, 1, 0};
// A side is made of pieces no higher than one texture square (2048 units).
constexpr int32_t SIDE_PIECE = 2048;
// How deep the walls of a cell without a tile (the bottomless pit) go.
constexpr int32_t VOID_SIDE_DEPTH = 6144;

// A tile of the base model with the sides that drop from its edges: brick
// faces standing on the lower neighbours' floors, facing them.
TmdObject SidedTile(const DemoTileSides& sides) {
    Mesh m;
    m.object = sides.base == DEMO_TILE_WALL      ? WallTile()
               : sides.base == DEMO_TILE_PYRAMID ? PyramidTile()
                                                 : FloorTile();
    auto vertex = [&](double x, double y, double z) {
        const std::array<double, 3> v = IntoModel(x, y, z, sides.rotation);
        return m.Vertex(int16_t(std::lround(v[0])), int16_t(std::lround(v[1])), int16_t(std::lround(v[2])));
    };
    for (int d = 0; d < 4; ++d) {
        const int32_t drop = sides.drop[size_t(d)];
        if (drop <= 0) continue;
        const std::array<double, 3> out = IntoModel(SIDE_DX[d], 0, SIDE_DZ[d], sides.rotation);
        const uint16_t n = m.Normal(out[0], out[1], out[2]);
        // The edge's two ends, left and right as seen from outside.
        const double ex = SIDE_DX[d] * HALF, ez = SIDE_DZ[d] * HALF, tx = SIDE_DZ[d] * HALF, tz = -SIDE_DX[d] * HALF;
        for (int32_t top = 0; top < drop; top += SIDE_PIECE) {
            const int32_t bottom = std::min(drop, top + SIDE_PIECE);
            const uint8_t v1 = uint8_t(std::lround(63.0 * (bottom - top) / SIDE_PIECE));
            m.QuadUv({vertex(ex - tx, top, ez - tz), vertex(ex + tx, top, ez + tz), vertex(ex - tx, bottom, ez - tz),
                      vertex(ex + tx, bottom, ez + tz)},
                     n, WALL_U, 0, uint8_t(WALL_U + 63), v1);
        }
    }
    return m.object;
}

}  // namespace

std::vector<DemoTileSides> DemoGiveTilesSides(MapGridImage& grid) {
    const MapGridImage before = grid;
    std::vector<DemoTileSides> made;
    for (int z = 0; z < MAP_GRID_WIDTH; ++z) {
        for (int x = 0; x < MAP_GRID_WIDTH; ++x) {
            const MapLayerRecord& c = before.At(x, z, 1);
            if (c.model > DEMO_TILE_PYRAMID) continue;
            DemoTileSides s{c.model, c.rotation, {}};
            bool any = false;
            for (int d = 0; d < 4; ++d) {
                const int nx = x + SIDE_DX[d], nz = z + SIDE_DZ[d];
                if (nx < 0 || nz < 0 || nx >= MAP_GRID_WIDTH || nz >= MAP_GRID_WIDTH) continue;
                const MapLayerRecord& n = before.At(nx, nz, 1);
                int32_t drop = 0;
                // A cell without a tile shows what lies under its rim; a
                // solid one (255) is never seen.
                if (n.model == 254) drop = VOID_SIDE_DEPTH;
                else if (n.model < 240 && n.height < c.height) drop = (c.height - n.height) * 128;
                s.drop[size_t(d)] = drop;
                any = any || drop > 0;
            }
            if (!any) continue;
            auto same = [&](const DemoTileSides& o) {
                return o.base == s.base && o.rotation == s.rotation && o.drop == s.drop;
            };
            size_t k = 0;
            while (k < made.size() && !same(made[k])) ++k;
            if (k == made.size()) made.push_back(s);
            grid.At(x, z, 1).model = DemoTileSidesModel(k);
        }
    }
    return made;
}

uint8_t DemoTileSidesModel(size_t k) {
    const size_t m = DEMO_TILE_FIRST_SIDES + k;
    return uint8_t(m >= DEMO_SPRING_WATER_MODEL ? m + 1 : m);
}

std::array<std::array<int16_t, 2>, 7> DemoViewFootprint() {
    return {{{2048, 0}, {-512, -1024}, {512, 1024}, {-256, -1024}, {-1792, -1024}, {1792, 1024}, {3072, 1024}}};
}

std::vector<uint8_t> DemoTileModels() { return BuildTmd(DemoTileObjects(), 0, TmdIndexForm::ByteOffsets); }

std::vector<TmdObject> DemoTileObjects() {
    MapGridImage map0 = DemoMap0Layout();
    const std::vector<DemoTileSides> sides = DemoGiveTilesSides(map0);
    std::vector<TmdObject> objects = {FloorTile(), WallTile(), PyramidTile()};
    // The sided tiles by their numbers, the spring water at its own; a
    // number between them that no cell names is a plain floor.
    const size_t last = sides.empty() ? 0 : DemoTileSidesModel(sides.size() - 1);
    while (objects.size() <= std::max<size_t>(last, DEMO_SPRING_WATER_MODEL)) {
        const size_t m = objects.size();
        size_t k = 0;
        while (k < sides.size() && DemoTileSidesModel(k) != m) ++k;
        objects.push_back(m == DEMO_SPRING_WATER_MODEL ? SpringWaterTile()
                          : k < sides.size()           ? SidedTile(sides[k])
                                                       : FloorTile());
    }
    return objects;
}

std::vector<ImageStreamBlock> DemoTileTextures() {
    constexpr int S = DEMO_TILE_TEXTURE_SIZE;
    ImageStreamBlock b;
    b.x = DEMO_TILE_TEXTURE_X;
    b.y = DEMO_TILE_TEXTURE_Y;
    b.w = 3 * S;
    b.h = S;
    b.pixels.assign(size_t(3 * S * S), 0);
    auto put = [&](int tex, int x, int y, uint16_t c) { b.pixels[size_t(y * 3 * S + tex * S + x)] = c; };
    for (int y = 0; y < S; ++y) {
        for (int x = 0; x < S; ++x) {
            // Floor: grey flagstones, four to a tile, with dark joints.
            const bool joint = (x % 32) < 2 || (y % 32) < 2;
            const int shade = 150 + ((x * 7 + y * 13) % 23) - ((x / 32 + y / 32) % 2) * 30;
            put(0, x, y, joint ? Rgb15(60, 56, 52) : Rgb15(shade, shade - 6, shade - 14));
            // Wall: red bricks in courses of 8, offset every other course.
            const int course = y / 8;
            const bool mortar = (y % 8) == 0 || ((x + (course % 2) * 8) % 16) == 0;
            put(1, x, y, mortar ? Rgb15(170, 165, 150) : Rgb15(150 + (x * 5 + course * 11) % 30, 60, 45));
            // Pyramid: sand with darker bands.
            const int band = (y / 6) % 2;
            put(2, x, y, Rgb15(210 - band * 40, 180 - band * 40, 110 - band * 30));
        }
    }
    return {b};
}

std::vector<ImageStreamBlock> DemoScrollingPictures() {
    struct Rect {
        uint16_t x, y, w, h;
        bool lava;
    };
    const Rect rects[] = {{320, 256, 16, 64, false}, {408, 448, 8, 32, true}, {416, 448, 8, 32, true},
                          {336, 320, 16, 64, false}, {336, 256, 16, 64, false}};
    std::vector<ImageStreamBlock> out;
    for (const Rect& r : rects) {
        ImageStreamBlock b;
        b.x = r.x, b.y = r.y, b.w = r.w, b.h = r.h;
        for (int y = 0; y < r.h; ++y) {
            for (int x = 0; x < r.w; ++x) {
                // Ripples periodic in the rectangle's height, so that the
                // rotated picture flows without a seam.
                const double phase = 2 * M_PI * (double(y) / r.h * 2 + double(x) / r.w);
                const int wave = int(std::lround(20 * std::sin(phase)));
                b.pixels.push_back(r.lava ? Rgb15(200 + wave, 70 + wave, 20) : Rgb15(30, 90 + wave, 170 + wave));
            }
        }
        out.push_back(std::move(b));
    }
    return out;
}

std::vector<uint8_t> DemoLightDefaults() {
    std::vector<uint8_t> out(DEMO_LIGHT_RECORDS * DEMO_LIGHT_RECORD_SIZE, 0);
    auto put16 = [&](size_t at, int16_t v) {
        out[at] = uint8_t(v);
        out[at + 1] = uint8_t(uint16_t(v) >> 8);
    };
    // One light: its direction (towards the light) in light matrix row 1,
    // its colour in column 1 of the colour matrix.
    auto record = [&](uint32_t i, double dx, double dy, double dz, int16_t r, int16_t g, int16_t b,
                      std::array<uint8_t, 3> back, int16_t fog) {
        const size_t at = size_t(i) * DEMO_LIGHT_RECORD_SIZE;
        const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
        put16(at + 0, int16_t(std::lround(4096 * dx / len)));
        put16(at + 2, int16_t(std::lround(4096 * dy / len)));
        put16(at + 4, int16_t(std::lround(4096 * dz / len)));
        put16(at + 20 + 0, r);
        put16(at + 20 + 6, g);
        put16(at + 20 + 12, b);
        out[at + 38] = back[0];
        out[at + 39] = back[1];
        out[at + 40] = back[2];
        put16(at + 42, fog);
    };
    for (uint32_t i = 0; i < DEMO_LIGHT_RECORDS; ++i) record(i, 0.3, -0.9, -0.3, 3000, 3000, 3000, {80, 80, 80}, 23000);
    // Map 0 outside: warm daylight from above and the south-east.
    record(0, 0.3, -0.9, -0.3, 3000, 2900, 2600, {72, 76, 88}, 20000);
    // Inside the hall: dimmer, cooler.
    record(1, -0.2, -0.95, 0.2, 2200, 2300, 2600, {56, 56, 64}, 20000);
    return out;
}

void DemoMap0Cells(MapGridImage& grid) {
    MapLayerRecord none;
    none.model = 250;
    MapLayerRecord floor;
    floor.model = DEMO_TILE_FLOOR;
    floor.height = DEMO_MAP0_FLOOR_HEIGHT;
    floor.shape = 0;
    grid.Fill(0, none);
    grid.Fill(1, floor);
    auto upper = [&](int x, int z) -> MapLayerRecord& { return grid.At(x, z, 1); };
    auto wall = [&](int x, int z) {
        upper(x, z).model = DEMO_TILE_WALL;
        upper(x, z).shape = 1;
    };
    // The hall round the start: walls on rows 42 and 54 and columns 29 and
    // 41, doors in the south and east walls, light record 1 inside.
    for (int z = 42; z <= 54; ++z) {
        for (int x = 29; x <= 41; ++x) {
            if (z == 42 || z == 54 || x == 29 || x == 41) wall(x, z);
            else upper(x, z).light = 1;
        }
    }
    upper(35, 54) = floor;
    upper(41, 48) = floor;
    for (auto [x, z] : {std::pair{32, 45}, {38, 45}, {32, 51}, {38, 51}}) upper(x, z).model = DEMO_TILE_PYRAMID;
    for (auto& [x, z] : std::vector<std::pair<int, int>>{{35, 60}, {44, 48}, {47, 44}, {30, 62}}) {
        upper(x, z).model = DEMO_TILE_PYRAMID;
        upper(x, z).rotation = uint8_t((x + z) & 3);
    }
    // A free-standing wall south of the hall.
    for (int x = 31; x <= 39; ++x) wall(x, 66);
    // The outer ring: solid on both layers, never drawn.
    for (int i = 0; i < MAP_GRID_WIDTH; ++i) {
        for (auto [x, z] : {std::pair{i, 0}, {i, MAP_GRID_WIDTH - 1}, {0, i}, {MAP_GRID_WIDTH - 1, i}}) {
            grid.At(x, z, 0).model = 255;
            upper(x, z).model = 255;
        }
    }
}

void DemoAddRender(DemoDisc& disc) {
    // The base colour of textured polygons (r, g, b, code): mid grey, so a
    // fully lit texel shows at its own brightness.
    disc.exe.PlaceWord(0x8007636C, 0x00808080);
    const auto table = DemoViewFootprint();
    for (size_t k = 0; k < table.size(); ++k) {
        disc.exe.PlaceHalf(DEMO_VIEW_FOOTPRINT_ADDRESS + 4 * uint32_t(k), uint16_t(table[k][0]));
        disc.exe.PlaceHalf(DEMO_VIEW_FOOTPRINT_ADDRESS + 4 * uint32_t(k) + 2, uint16_t(table[k][1]));
    }
    // Maps 0 and 1 name texture and image ids 0 and 1: the same tile models
    // and pictures.
    std::vector<ImageStreamBlock> pictures = DemoTileTextures();
    for (auto& b : DemoScrollingPictures()) pictures.push_back(std::move(b));
    for (uint32_t map = 0; map < 2; ++map) {
        disc.SetMember(1, map, DemoTileModels());
        disc.SetMember(2, map, BuildImageStream(pictures));
    }
}

}  // namespace tools
