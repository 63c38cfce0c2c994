#include "tools/lib/demo_models.h"

#include <algorithm>
#include <cmath>

#include "tools/lib/database_writer.h"

namespace tools {

namespace {

// ---- the texture page ----

uint16_t Rgb15(int r, int g, int b, bool glow = false) {
    auto c = [](int v) { return uint16_t(std::max(1, std::min(255, v)) >> 3); };
    return uint16_t(c(r) | c(g) << 5 | c(b) << 10 | (glow ? 0x8000 : 0));
}

struct PatchColour {
    int r, g, b;
    bool glow;
};
// Patch k of the page (16 x 16 at (16 (k % 4), 16 (k / 4))).
enum Patch : int {
    PATCH_COMPASS,
    PATCH_FRAME,
    PATCH_BAR,
    PATCH_CRYSTAL_A,
    PATCH_CRYSTAL_B,
    PATCH_FLAME_A,
    PATCH_FLAME_B,
    PATCH_ORB,
    PATCH_MOSS,
    PATCH_WOOD,
    PATCH_STONE,
    PATCH_RUNE,
    PATCH_COUNT
};
static_assert(PATCH_CRYSTAL_A == DEMO_PATCH_CRYSTAL && PATCH_FLAME_B == DEMO_PATCH_FLAME && PATCH_RUNE == DEMO_PATCH_RUNE &&
              PATCH_WOOD == DEMO_PATCH_WOOD);
const PatchColour PATCH_COLOURS[PATCH_COUNT] = {
    {230, 60, 50, false},  {40, 50, 110, false}, {240, 190, 60, false}, {80, 220, 240, true},
    {170, 90, 240, true},  {250, 140, 40, true}, {255, 230, 90, true},  {90, 230, 120, false},
    {80, 130, 60, false},  {150, 100, 50, false}, {130, 130, 140, false}, {70, 120, 230, false},
};

// The digits, 5 x 7, one row per byte (bit 4 the leftmost column).
const uint8_t DIGIT_FONT[10][7] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
};
constexpr int DIGIT_ROW = 48, DIGIT_WIDTH = 6;

struct Uv {
    uint8_t u, v, w, h;
};
Uv PatchUv(int k) { return Uv{uint8_t(16 * (k % 4)), uint8_t(16 * (k / 4)), 15, 15}; }
Uv DigitUv(int d) { return Uv{uint8_t(DIGIT_WIDTH * d), uint8_t(DIGIT_ROW), DIGIT_WIDTH - 1, 15}; }

// ---- meshes ----

struct Vec {
    double x, y, z;
};
Vec Sub(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec Cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec Of(TmdVector v) { return {double(v.x), double(v.y), double(v.z)}; }

// Flat textured, lit primitives (modes 0x24 and 0x2C), one normal each.
constexpr uint32_t FT3 = 0x24000507u, FT4 = 0x2C000709u;

struct Mesh {
    TmdObject o;

    uint16_t Vertex(TmdVector v) {
        for (size_t i = 0; i < o.vertices.size(); ++i)
            if (o.vertices[i].x == v.x && o.vertices[i].y == v.y && o.vertices[i].z == v.z) return uint16_t(i);
        o.vertices.push_back(v);
        return uint16_t(o.vertices.size() - 1);
    }
    uint16_t Normal(Vec n) {
        const double len = std::sqrt(Dot(n, n));
        const TmdVector t{int16_t(std::lround(4096 * n.x / len)), int16_t(std::lround(4096 * n.y / len)),
                          int16_t(std::lround(4096 * n.z / len))};
        o.normals.push_back(t);
        return uint16_t(o.normals.size() - 1);
    }
    // A polygon of a closed solid, seen from outside (away from `inside`).
    void Face(const std::vector<TmdVector>& c, Vec inside, Uv t) {
        Vec centre{0, 0, 0};
        for (const TmdVector& v : c) {
            centre.x += v.x / double(c.size());
            centre.y += v.y / double(c.size());
            centre.z += v.z / double(c.size());
        }
        Toward(c, Sub(centre, inside), t);
    }
    // A polygon seen from the side `outward` points to: corners 0, 1, 2
    // turned to run clockwise on the screen, which the drawers take as the
    // front (their cross product then points away from the viewer).
    void Toward(std::vector<TmdVector> c, Vec outward, Uv t) {
        Vec e = Cross(Sub(Of(c[1]), Of(c[0])), Sub(Of(c[2]), Of(c[0])));
        if (Dot(e, outward) > 0) {
            std::swap(c[1], c[2]);
            e = Cross(Sub(Of(c[1]), Of(c[0])), Sub(Of(c[2]), Of(c[0])));
        }
        Emit(c, Vec{-e.x, -e.y, -e.z}, t);
    }
    // A flat polygon facing the viewer of view space (towards -z), corners
    // given top-left, top-right, bottom-left (, bottom-right).
    void Facing(const std::vector<TmdVector>& c, Uv t) { Emit(c, Vec{0, 0, -1}, t); }

    void Emit(const std::vector<TmdVector>& c, Vec normal, Uv t) {
        TmdPolygon p;
        p.header = c.size() == 4 ? FT4 : FT3;
        const uint16_t n = Normal(normal);
        for (size_t i = 0; i < c.size(); ++i) {
            p.vertex[i] = Vertex(c[i]);
            p.normal[i] = n;
        }
        const uint8_t us[4] = {t.u, uint8_t(t.u + t.w), t.u, uint8_t(t.u + t.w)};
        const uint8_t vs[4] = {t.v, t.v, uint8_t(t.v + t.h), uint8_t(t.v + t.h)};
        for (int i = 0; i < 4; ++i) {
            p.u[size_t(i)] = us[i];
            p.v[size_t(i)] = vs[i];
        }
        p.tpage = DEMO_MODEL_TPAGE;
        p.clut = 0;
        o.polygons.push_back(p);
    }

    // A box of the given half width and half thickness along the segment
    // from a to b, its width across the segment and the view's z axis (so
    // that a blade held in view shows its flat), or across the segment and
    // `across` when that is given.
    void Beam(Vec a, Vec b, double halfWidth, double halfThickness, Uv t, Vec across = {0, 0, 1}) {
        const Vec axis = Sub(b, a);
        Vec w = Cross(axis, across);
        if (Dot(w, w) < 1e-9) w = Cross(axis, Vec{1, 0, 0});
        Vec h = Cross(axis, w);
        const double lw = std::sqrt(Dot(w, w)), lh = std::sqrt(Dot(h, h));
        w = {w.x * halfWidth / lw, w.y * halfWidth / lw, w.z * halfWidth / lw};
        h = {h.x * halfThickness / lh, h.y * halfThickness / lh, h.z * halfThickness / lh};
        auto at = [&](int i) {
            const Vec e = (i & 4) ? b : a;
            const double sw = (i & 1) ? 1 : -1, sh = (i & 2) ? 1 : -1;
            return TmdVector{int16_t(std::lround(e.x + sw * w.x + sh * h.x)), int16_t(std::lround(e.y + sw * w.y + sh * h.y)),
                             int16_t(std::lround(e.z + sw * w.z + sh * h.z))};
        };
        const Vec inside{(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
        const int faces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 2, 4, 6}, {1, 3, 5, 7}, {0, 1, 4, 5}, {2, 3, 6, 7}};
        for (const auto& f : faces) Face({at(f[0]), at(f[1]), at(f[2]), at(f[3])}, inside, t);
    }

    // An axis-aligned box.
    void Box(TmdVector lo, TmdVector hi, Uv t) {
        const Vec inside{(lo.x + hi.x) / 2.0, (lo.y + hi.y) / 2.0, (lo.z + hi.z) / 2.0};
        auto at = [&](int i) {
            return TmdVector{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
        };
        // Each face's corners in quad order (0 and 3 opposite).
        const int faces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 2, 4, 6}, {1, 3, 5, 7}, {0, 1, 4, 5}, {2, 3, 6, 7}};
        for (const auto& f : faces) Face({at(f[0]), at(f[1]), at(f[2]), at(f[3])}, inside, t);
    }
    // A four-sided pyramid (or a double one: an octahedron when `below`)
    // over the square of half side `half` at height y.
    void Spire(int16_t y, int16_t half, int16_t apex, Uv t, bool below = false, int16_t bottom = 0) {
        const TmdVector ring[4] = {{int16_t(-half), y, int16_t(-half)},
                                   {half, y, int16_t(-half)},
                                   {half, y, half},
                                   {int16_t(-half), y, half}};
        const Vec centre{0, below ? (apex + bottom) / 2.0 : (y * 3.0 + apex) / 4.0, 0};
        for (int i = 0; i < 4; ++i) {
            Face({ring[i], ring[(i + 1) % 4], TmdVector{0, apex, 0}}, centre, t);
            if (below) Face({ring[(i + 1) % 4], ring[i], TmdVector{0, bottom, 0}}, centre, t);
        }
        if (!below) Face({ring[0], ring[1], ring[3], ring[2]}, centre, t);
    }
};

TmdObject Crystal(int16_t half, int16_t top, int patch) {
    Mesh m;
    m.Spire(-400, half, top, PatchUv(patch), true, 0);
    return m.o;
}

TmdObject Brazier(int16_t flameHalf, int16_t flameTop, int patch) {
    Mesh m;
    m.Box({-150, -200, -150}, {150, 0, 150}, PatchUv(PATCH_STONE));
    m.Spire(-200, flameHalf, flameTop, PatchUv(patch));
    return m.o;
}

std::vector<TmdVector> Scaled(const std::vector<TmdVector>& v, TmdVector about, double s) {
    std::vector<TmdVector> out;
    for (const TmdVector& p : v)
        out.push_back({int16_t(std::lround(about.x + (p.x - about.x) * s)), int16_t(std::lround(about.y + (p.y - about.y) * s)),
                       int16_t(std::lround(about.z + (p.z - about.z) * s))});
    return out;
}

KeyFrame Key(uint16_t duration, uint16_t target, std::vector<uint16_t> build) {
    KeyFrame k;
    k.duration = duration;
    k.target = target;
    k.build = std::move(build);
    return k;
}

// A flat HUD quad of w x h pixels from (x, y).
TmdObject HudQuad(int16_t x, int16_t y, int16_t w, int16_t h, Uv t) {
    Mesh m;
    m.Facing({{x, y, 0}, {int16_t(x + w), y, 0}, {x, int16_t(y + h), 0}, {int16_t(x + w), int16_t(y + h), 0}}, t);
    return m.o;
}

}  // namespace

ImageStreamBlock DemoModelTexture() {
    ImageStreamBlock b{uint16_t(DEMO_MODEL_TEXTURE_X), uint16_t(DEMO_MODEL_TEXTURE_Y), uint16_t(DEMO_MODEL_TEXTURE_SIZE),
                       uint16_t(DEMO_MODEL_TEXTURE_SIZE), {}};
    const int n = DEMO_MODEL_TEXTURE_SIZE;
    b.pixels.assign(size_t(n) * size_t(n), Rgb15(16, 16, 24));
    for (int k = 0; k < PATCH_COUNT; ++k) {
        const PatchColour& c = PATCH_COLOURS[k];
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // A soft rim and a diagonal grain, so a face shows its shape.
                const int rim = (x == 0 || y == 0 || x == 15 || y == 15) ? -40 : 0;
                const int grain = ((x + 2 * y) % 5) * 6;
                b.pixels[size_t((16 * (k / 4) + y) * n + 16 * (k % 4) + x)] =
                    Rgb15(c.r + rim + grain, c.g + rim + grain, c.b + rim + grain, c.glow);
            }
    }
    for (int d = 0; d < 10; ++d)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < DIGIT_WIDTH; ++x) {
                const int row = (y - 1) / 2;
                const bool on = y >= 1 && y <= 14 && x < 5 && (DIGIT_FONT[d][row] >> (4 - x)) & 1;
                b.pixels[size_t((DIGIT_ROW + y) * n + DIGIT_WIDTH * d + x)] = on ? Rgb15(250, 250, 240) : Rgb15(24, 24, 40);
            }
    return b;
}

std::vector<std::vector<uint8_t>> DemoHudPacks() {
    std::vector<std::vector<uint8_t>> packs;
    // The compass needle: a diamond lying in the x-z plane (turned by the
    // camera's yaw, tilted by its pitch), raised to a ridge above and below
    // so that it shows edge-on too (the camera's pitch is 0 at rest); its
    // north half red.
    {
        Mesh m;
        const TmdVector n{0, 0, 20}, s{0, 0, -20}, e{6, 0, 0}, w{-6, 0, 0}, top{0, -5, 0}, bottom{0, 5, 0};
        const Vec inside{0, 0, 0};
        for (TmdVector tip : {top, bottom}) {
            m.Face({n, e, tip}, inside, PatchUv(PATCH_COMPASS));
            m.Face({w, n, tip}, inside, PatchUv(PATCH_COMPASS));
            m.Face({e, s, tip}, inside, PatchUv(PATCH_FRAME));
            m.Face({s, w, tip}, inside, PatchUv(PATCH_FRAME));
        }
        packs.push_back(BuildStaticPack({m.o}));
    }
    // The two frames behind the numbers.
    packs.push_back(BuildStaticPack({HudQuad(-2, -2, 28, 20, PatchUv(PATCH_FRAME))}));
    packs.push_back(BuildStaticPack({HudQuad(-2, -2, 28, 20, PatchUv(PATCH_FRAME))}));
    // The digits: 8 x 16 pixels each.
    for (int d = 0; d < 10; ++d) packs.push_back(BuildStaticPack({HudQuad(0, 0, 8, 16, DigitUv(d))}));
    // The gauge bar.
    packs.push_back(BuildStaticPack({HudQuad(0, 0, 4096, 6, PatchUv(PATCH_BAR))}));
    return packs;
}

std::vector<uint8_t> DemoModelFile1() { return BuildModelFile(DemoHudPacks()); }

ModelPack DemoCrystalPack() {
    ModelPack p;
    p.objects = {Crystal(220, -800, PATCH_CRYSTAL_A), Crystal(240, -880, PATCH_CRYSTAL_B)};
    return p;
}

ModelPack DemoBrazierPack() {
    ModelPack p;
    p.objects = {Brazier(120, -700, PATCH_FLAME_A), Brazier(140, -600, PATCH_FLAME_B)};
    return p;
}

ModelPack DemoOrbPack() {
    Mesh m;
    m.Box({-200, -600, -200}, {200, -200, 200}, PatchUv(PATCH_ORB));
    ModelPack p;
    p.objects = {m.o};
    p.animated = true;
    const std::vector<TmdVector>& base = m.o.vertices;
    p.streams = {FullStream(base), FullStream(Scaled(base, {0, -400, 0}, 1.5))};
    p.animations = {Animation{{Key(12, 1, {0}), Key(12, 0, {1})}}};
    return p;
}

std::vector<std::vector<uint8_t>> DemoModelFile2Packs() {
    return {BuildModelPack(DemoCrystalPack()), BuildModelPack(DemoBrazierPack()), BuildModelPack(DemoOrbPack())};
}

std::vector<uint8_t> DemoModelFile2() { return BuildModelFile(DemoModelFile2Packs()); }

DemoUv DemoPatchUv(int patch) {
    const Uv t = PatchUv(patch);
    return DemoUv{t.u, t.v, t.w, t.h};
}

std::array<DecorationRecord, MAP_DECORATION_COUNT> DemoMap0Decorations() {
    std::array<DecorationRecord, MAP_DECORATION_COUNT> d{};
    struct Place {
        uint16_t id;
        uint8_t x, z;
    };
    // Two crystals and a brazier between the pillars of the hall round the
    // start cell (35, 48); the second crystal stands in the new game's view
    // (north-east, yaw 2500).
    const Place places[] = {{DEMO_DECORATION_CRYSTAL, 34, 46}, {DEMO_DECORATION_BRAZIER, 36, 50},
                            {DEMO_DECORATION_CRYSTAL, 37, 46}};
    for (size_t i = 0; i < sizeof(places) / sizeof(places[0]); ++i) {
        d[i].slot = places[i].id;
        d[i].phases = 2;
        d[i].framesPerPhase = 8;
        d[i].layerMask = 2;
        d[i].tileX = places[i].x;
        d[i].tileZ = places[i].z;
        d[i].xOffset = 1024;
        d[i].zOffset = 1024;
        d[i].height = -64;
    }
    return d;
}

ModelPack DemoEnemyPack() {
    // A moss golem: body, head and legs, its feet DEMO_GOLEM_FEET_Y below
    // the model's origin.
    constexpr int16_t F = DEMO_GOLEM_FEET_Y, S = F - DEMO_GOLEM_SHOULDERS, TOP = F - DEMO_GOLEM_HEIGHT;
    Mesh m;
    m.Box({-450, S, -300}, {450, F - 200, 300}, PatchUv(PATCH_MOSS));
    m.Box({-250, TOP, -250}, {250, S, 250}, PatchUv(PATCH_STONE));
    m.Box({-380, F - 200, -220}, {-120, F, 220}, PatchUv(PATCH_MOSS));  // the legs
    m.Box({120, F - 200, -220}, {380, F, 220}, PatchUv(PATCH_MOSS));
    const std::vector<TmdVector> base = m.o.vertices;
    // Idle: the head lifts; attack: the upper body and head lean forward.
    // An enemy's animation frame runs from 0 to 4095, by its action's step
    // each game frame: each key frame takes half of it.
    std::vector<TmdVector> lifted = base, leaning = base;
    std::vector<bool> head(base.size()), upper(base.size());
    for (size_t i = 0; i < base.size(); ++i) {
        head[i] = base[i].y <= TOP || (base[i].y == S && std::abs(base[i].x) == 250);
        upper[i] = base[i].y <= S;
        if (head[i]) lifted[i].y = int16_t(base[i].y - 80);
        if (upper[i]) leaning[i].z = int16_t(base[i].z + 350);
    }
    ModelPack p;
    p.objects = {m.o};
    p.animated = true;
    p.streams = {FullStream(base), SparseStream(lifted, head), SparseStream(leaning, upper)};
    p.animations = {Animation{{Key(2048, 1, {0}), Key(2048, 0, {0, 1})}},
                    Animation{{Key(2048, 2, {0}), Key(2048, 0, {0, 2})}}};
    return p;
}

ModelPack DemoCratePack() {
    Mesh m;
    m.Box({-400, -800, -400}, {400, 0, 400}, PatchUv(PATCH_WOOD));
    ModelPack p;
    p.objects = {m.o};
    return p;
}

ModelPack DemoWaystonePack() {
    Mesh m;
    m.Box({-200, -1600, -200}, {200, 0, 200}, PatchUv(PATCH_STONE));
    m.Spire(-1600, 200, -1900, PatchUv(PATCH_RUNE));
    ModelPack p;
    p.objects = {m.o};
    return p;
}

// ---- map objects ----

namespace {

// A standing disc of `sides` sides in the y-z plane (its faces toward -x
// and +x), its lowest point at y 0.
TmdObject Disc(double radius, double halfThickness, int sides, Uv t) {
    Mesh m;
    std::vector<TmdVector> front, back;
    for (int k = 0; k < sides; ++k) {
        const double a = 2 * M_PI * (k + 0.5) / sides;
        const int16_t y = int16_t(std::lround(-radius - radius * std::cos(a))), z = int16_t(std::lround(radius * std::sin(a)));
        front.push_back({int16_t(-halfThickness), y, z});
        back.push_back({int16_t(halfThickness), y, z});
    }
    const Vec inside{0, -radius, 0};
    for (int k = 1; k + 1 < sides; ++k) {
        m.Face({front[0], front[size_t(k)], front[size_t(k + 1)]}, inside, t);
        m.Face({back[0], back[size_t(k)], back[size_t(k + 1)]}, inside, t);
    }
    for (int k = 0; k < sides; ++k) {
        const size_t n = size_t((k + 1) % sides);
        m.Face({front[size_t(k)], front[n], back[size_t(k)], back[n]}, inside, t);
    }
    return m.o;
}

// The vertices of `base` turned by `angle` (radians) about the vertical
// line through (x, z): a door leaf on its hinge.
std::vector<TmdVector> TurnedAbout(const std::vector<TmdVector>& base, double x, double z, double angle) {
    std::vector<TmdVector> out;
    const double c = std::cos(angle), s = std::sin(angle);
    for (const TmdVector& v : base) {
        const double dx = v.x - x, dz = v.z - z;
        out.push_back({int16_t(std::lround(x + dx * c - dz * s)), v.y, int16_t(std::lround(z + dx * s + dz * c))});
    }
    return out;
}

}  // namespace

ModelPack DemoCoinPack() {
    ModelPack p;
    p.objects = {Disc(220, 50, 8, PatchUv(PATCH_BAR))};
    return p;
}

ModelPack DemoKeyPack() {
    Mesh m;
    const Uv t = PatchUv(PATCH_ORB);
    m.Box({-200, -330, -40}, {300, -270, 40}, t);   // the shaft
    m.Box({-440, -460, -40}, {-200, -400, 40}, t);  // the bow: a square ring
    m.Box({-440, -200, -40}, {-200, -140, 40}, t);
    m.Box({-440, -400, -40}, {-380, -200, 40}, t);
    m.Box({-260, -400, -40}, {-200, -200, 40}, t);
    m.Box({180, -270, -40}, {230, -170, 40}, t);    // the bit's two teeth
    m.Box({250, -270, -40}, {300, -200, 40}, t);
    ModelPack p;
    p.objects = {m.o};
    return p;
}

ModelPack DemoDoorPack(bool alongZ) {
    // A leaf across the cell, as high as the door's body, that swings on
    // its hinge at one end through a quarter turn: shut at animation time
    // 0, half open at 2048, open at 4095.
    Mesh m;
    const int16_t half = DEMO_DOOR_HALF_WIDTH, thick = 80;
    if (alongZ)
        m.Box({int16_t(-thick), int16_t(-DEMO_DOOR_HEIGHT), int16_t(-half)}, {thick, 0, half}, PatchUv(PATCH_WOOD));
    else
        m.Box({int16_t(-half), int16_t(-DEMO_DOOR_HEIGHT), int16_t(-thick)}, {half, 0, thick}, PatchUv(PATCH_WOOD));
    ModelPack p;
    p.objects = {m.o};
    p.animated = true;
    const std::vector<TmdVector>& shut = m.o.vertices;
    const double hx = alongZ ? 0 : -half, hz = alongZ ? -half : 0;
    p.streams = {FullStream(shut), FullStream(TurnedAbout(shut, hx, hz, M_PI / 4)),
                 FullStream(TurnedAbout(shut, hx, hz, M_PI / 2))};
    p.animations = {Animation{{Key(2048, 1, {0}), Key(2048, 2, {1})}}};
    return p;
}

ModelPack DemoLeverPack() {
    // A stone post as high as a player's shoulder and its handle on the
    // post's side (+x, a little to the front, +z), down at animation time 0
    // and up at 4095.
    auto pose = [](double endY) {
        Mesh m;
        m.Box({-120, -1600, -120}, {120, 0, 120}, PatchUv(PATCH_STONE));
        m.Beam({150, -1400, 60}, {520, endY, 160}, 60, 60, PatchUv(PATCH_ORB));
        return m.o;
    };
    const TmdObject down = pose(-1000), up = pose(-1800);
    ModelPack p;
    p.objects = {down};
    p.animated = true;
    p.streams = {FullStream(down.vertices), FullStream(up.vertices)};
    p.animations = {Animation{{Key(4096, 1, {0})}}};
    return p;
}

ModelPack DemoSavePointPack() {
    // A green orb over a stone pedestal.
    Mesh m;
    m.Box({-250, -1000, -250}, {250, 0, 250}, PatchUv(PATCH_STONE));
    m.Spire(-1300, 260, -1600, PatchUv(PATCH_ORB), true, -1050);
    ModelPack p;
    p.objects = {m.o};
    return p;
}

ModelPack DemoHealingSpotPack() {
    Mesh m;
    m.Box({-600, -40, -600}, {600, 0, 600}, PatchUv(PATCH_STONE));
    m.Spire(-40, 200, -700, PatchUv(PATCH_FLAME_B));
    ModelPack p;
    p.objects = {m.o};
    return p;
}

ModelPack DemoTeleportPadPack() {
    Mesh m;
    m.Box({-700, -40, -700}, {700, 0, 700}, PatchUv(PATCH_CRYSTAL_A));
    m.Spire(-40, 160, -500, PatchUv(PATCH_CRYSTAL_B));
    ModelPack p;
    p.objects = {m.o};
    return p;
}

ModelPack DemoBladePack(const std::array<int16_t, 3>& viewOffset, int16_t viewPitch) {
    // The poses in view space (x right, y down, z ahead), each a hilt and a
    // tip: raised on the right at the swing's start, across the middle at
    // its hit, low on the left at its end; then turned into the model's own
    // space by the weapon record's view offset and pitch (the drawer places
    // the model at Rx(pitch) v + offset).
    struct Pose {
        Vec hilt, tip;
    };
    const Pose poses[] = {{{144, 48, 320}, {422, -357, 650}}, {{45, 75, 300}, {-140, -280, 700}},
                          {{-80, 104, 320}, {-434, 93, 620}}};
    const double a = viewPitch * 2 * M_PI / 4096, c = std::cos(a), s = std::sin(a);
    auto model = [&](Vec v) {
        const Vec d{v.x - viewOffset[0], v.y - viewOffset[1], v.z - viewOffset[2]};
        // The inverse of Rx (rows (1, 0, 0), (0, c, -s), (0, s, c)).
        return Vec{d.x, c * d.y + s * d.z, -s * d.y + c * d.z};
    };
    auto pose = [&](const Pose& q) {
        const Vec hilt = model(q.hilt), tip = model(q.tip);
        const Vec axis = Sub(tip, hilt);
        const double len = std::sqrt(Dot(axis, axis));
        const Vec u{axis.x / len, axis.y / len, axis.z / len};
        auto along = [&](double d) { return Vec{hilt.x + u.x * d, hilt.y + u.y * d, hilt.z + u.z * d}; };
        Mesh m;
        m.Beam(along(90), tip, 36, 10, PatchUv(PATCH_RUNE));           // the blade
        m.Beam(along(-40), along(90), 14, 14, PatchUv(PATCH_WOOD));    // the grip
        m.Beam(along(75), along(95), 80, 18, PatchUv(PATCH_WOOD));     // the guard
        return m.o;
    };
    ModelPack p;
    std::vector<TmdObject> objects;
    for (const Pose& q : poses) objects.push_back(pose(q));
    p.objects = {objects[0]};
    p.animated = true;
    for (const TmdObject& o : objects) p.streams.push_back(FullStream(o.vertices));
    // Animation 0 the swing, 1 the special move (the same sweep): to the
    // middle by frame 1024 (the blow), on to the end by 3072, held there.
    const Animation sweep{{Key(1024, 1, {0}), Key(2048, 2, {1}), Key(1024, 2, {2})}};
    p.animations = {sweep, sweep};
    return p;
}

void DemoAddModels(DemoDisc& disc) {
    disc.database.modelFile1 = DemoModelFile1();
    disc.database.modelFile2 = DemoModelFile2();
    disc.startupBlocks.push_back(DemoModelTexture());
    disc.SetMember(0, DEMO_ENEMY_PACK_FILE, BuildModelPack(DemoEnemyPack()));
    disc.SetMember(0, DEMO_CRATE_PACK_FILE, BuildModelPack(DemoCratePack()));
    disc.SetMember(0, DEMO_WAYSTONE_PACK_FILE, BuildModelPack(DemoWaystonePack()));
}

}  // namespace tools
