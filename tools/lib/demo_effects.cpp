/*
 * Builds the demo's spell data and effect models, entered through DemoAddEffects. One part goes
 * straight into the executable at fixed addresses: the teaching lists and the launch offsets. The
 * other part, the spell table and model file 2, is stored in the disc's database sections and
 * reaches an archive only when FinishDemoDisc packs them, so this has to run before that step. For
 * the models, Ball and Frame pass polygon corners to Shape, which gathers vertices, normals and
 * faces into one object that is then wrapped as a static pack.
 */
#include "tools/lib/demo_effects.h"

#include <algorithm>
#include <cmath>

#include "tools/lib/database_writer.h"
#include "tools/lib/demo_models.h"
#include "tools/lib/model_pack_writer.h"
#include "tools/lib/tmd_writer.h"

namespace tools {

namespace {

// SpellRecord members.
constexpr size_t SPELL_LEARNED = 0, SPELL_DIVISOR = 1, SPELL_STATUS = 4, SPELL_DAMAGE_0 = 6, SPELL_DAMAGE_3 = 12,
                 SPELL_MP_COST = 22;

// Low byte first. The buffer must already reach at + 2, as nothing here grows it.
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

// Flat textured lit polygons (modes 0x24 and 0x2C), one normal each, on the
// models' texture page.
constexpr uint32_t FT3 = 0x24000507u, FT4 = 0x2C000709u;

// Doubles leave room for the products: a ball face with r = 500 has a cross product of 250000 on
// each axis and a squared length of 187500000000, past 32 bits.
struct Vec {
    double x, y, z;
};
Vec Of(TmdVector v) { return {double(v.x), double(v.y), double(v.z)}; }
Vec Sub(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec Cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

struct Shape {
    TmdObject o;
    // Returns the index of an equal vertex if there is one, so faces share corners: the ball's 8
    // faces store 6 vertices, not 24.
    uint16_t Vertex(TmdVector v) {
        for (size_t i = 0; i < o.vertices.size(); ++i)
            if (o.vertices[i].x == v.x && o.vertices[i].y == v.y && o.vertices[i].z == v.z) return uint16_t(i);
        o.vertices.push_back(v);
        return uint16_t(o.vertices.size() - 1);
    }
    // A polygon seen from the side `outward` points to: corners 0, 1, 2 run
    // clockwise on the screen from there, as the drawers take the front.
    void Toward(std::vector<TmdVector> c, Vec outward, DemoUv t) {
        // The winding is right when this cross product points away from `outward`. Swapping
        // corners 1 and 2 reverses it, and a quad stays whole because its corners run in strip
        // order (0 and 3 are opposite). The first three corners must not lie on one line, since
        // the length divides below.
        Vec e = Cross(Sub(Of(c[1]), Of(c[0])), Sub(Of(c[2]), Of(c[0])));
        if (Dot(e, outward) > 0) {
            std::swap(c[1], c[2]);
            e = Cross(Sub(Of(c[1]), Of(c[0])), Sub(Of(c[2]), Of(c[0])));
        }
        const double len = std::sqrt(Dot(e, e));
        // The product now points inward, so the minus sign turns the normal outward; 4096 is a
        // length of one. The ball's face with all tips positive gets 2365 on each axis (4096 /
        // sqrt 3).
        o.normals.push_back({int16_t(std::lround(-4096 * e.x / len)), int16_t(std::lround(-4096 * e.y / len)),
                             int16_t(std::lround(-4096 * e.z / len))});
        TmdPolygon p;
        p.header = c.size() == 4 ? FT4 : FT3;
        for (size_t i = 0; i < c.size(); ++i) {
            p.vertex[i] = Vertex(c[i]);
            p.normal[i] = uint16_t(o.normals.size() - 1);
        }
        // Texture corners follow the order after any swap: top left, top right, bottom left,
        // bottom right. A triangle uses the first three, half of the patch.
        const uint8_t us[4] = {t.u, uint8_t(t.u + t.w), t.u, uint8_t(t.u + t.w)};
        const uint8_t vs[4] = {t.v, t.v, uint8_t(t.v + t.h), uint8_t(t.v + t.h)};
        for (size_t i = 0; i < 4; ++i) {
            p.u[i] = us[i];
            p.v[i] = vs[i];
        }
        p.tpage = DEMO_MODEL_TPAGE;
        o.polygons.push_back(p);
    }
};

// The ball: an octahedron round the origin, `r` to each tip.
TmdObject Ball(int16_t r, int patch) {
    Shape s;
    const TmdVector tips[6] = {{r, 0, 0}, {int16_t(-r), 0, 0}, {0, r, 0}, {0, int16_t(-r), 0}, {0, 0, r}, {0, 0, int16_t(-r)}};
    for (int xs = 0; xs < 2; ++xs)
        for (int ys = 2; ys < 4; ++ys)
            for (int zs = 4; zs < 6; ++zs) {
                const TmdVector a = tips[xs], b = tips[ys], c = tips[zs];
                // The face's centre serves as its outward direction, which holds only because the
                // solid is centred on the origin.
                const Vec outward{(a.x + b.x + c.x) / 3.0, (a.y + b.y + c.y) / 3.0, (a.z + b.z + c.z) / 3.0};
                s.Toward({a, b, c}, outward, DemoPatchUv(patch));
            }
    return s.o;
}

// An aura: a square frame in the view plane round the middle of the
// screen, facing the viewer (-z), `half` out from the middle, `width` wide.
TmdObject Frame(int16_t half, int16_t width, int patch) {
    Shape s;
    // The inner edge: half 2048 and width 160 give 1888. The top and bottom bars span the full
    // width and the side bars stop at this edge, so no corner is covered twice.
    const int16_t in = int16_t(half - width);
    auto quad = [&](int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
        s.Toward({{x0, y0, 0}, {x1, y0, 0}, {x0, y1, 0}, {x1, y1, 0}}, Vec{0, 0, -1}, DemoPatchUv(patch));
    };
    quad(int16_t(-half), int16_t(-half), half, int16_t(-in));  // top
    quad(int16_t(-half), in, half, half);                      // bottom
    quad(int16_t(-half), int16_t(-in), int16_t(-in), in);      // left
    quad(in, int16_t(-in), half, in);                          // right
    return s.o;
}

}  // namespace

DemoSpellRecord DemoBoltSpell() {
    DemoSpellRecord r;
    r.gaugeDivisor = 4;
    r.damage[0] = 12;
    r.mpCost = 5;
    return r;
}

DemoSpellRecord DemoArrowSpell() {
    DemoSpellRecord r;
    r.damage[0] = 16;
    return r;
}

DemoSpellRecord DemoDrainSpell() {
    DemoSpellRecord r;
    r.damage[1] = 14;
    return r;
}

DemoSpellRecord DemoBindingSpell() {
    DemoSpellRecord r;
    r.damage[2] = 6;
    return r;
}

DemoSpellRecord DemoHealSpell() {
    DemoSpellRecord r;
    r.mpCost = 8;
    return r;
}

std::vector<uint8_t> DemoSpellTable() {
    std::vector<uint8_t> t(size_t(SPELL_RECORD_COUNT) * SPELL_RECORD_BYTES, 0);
    const struct {
        uint32_t id;
        DemoSpellRecord r;
    } records[] = {{DEMO_SPELL_BOLT, DemoBoltSpell()},
                   {DEMO_SPELL_DRAIN, DemoDrainSpell()},
                   {DEMO_SPELL_BINDING, DemoBindingSpell()},
                   {DEMO_SPELL_ARROW, DemoArrowSpell()},
                   {DEMO_SPELL_HEAL, DemoHealSpell()}};
    // Records not listed stay all zero. With 26 bytes a record, the heal (16) starts at byte 416
    // and its cost lies at 438.
    for (const auto& rec : records) {
        const size_t at = size_t(rec.id) * SPELL_RECORD_BYTES;
        t[at + SPELL_LEARNED] = rec.r.learned;
        t[at + SPELL_DIVISOR] = rec.r.gaugeDivisor;
        t[at + SPELL_STATUS] = rec.r.status;
        // The eight damages lie in one run: 0 to 2 at bytes 6, 8 and 10, then 3 to 7 at 12 to 20,
        // just before the cost at 22.
        for (size_t i = 0; i < 8; ++i)
            Put16(t, at + (i < 3 ? SPELL_DAMAGE_0 + 2 * i : SPELL_DAMAGE_3 + 2 * (i - 3)), uint16_t(rec.r.damage[i]));
        Put16(t, at + SPELL_MP_COST, rec.r.mpCost);
    }
    return t;
}

std::vector<std::vector<uint8_t>> DemoModelFile2Records() {
    std::vector<std::vector<uint8_t>> records = DemoModelFile2Packs();
    // Only grows the list, so further packs from the models area are kept; whatever stood at the
    // three indices set below is replaced.
    if (records.size() < DEMO_EFFECT_MODEL_COUNT) records.resize(DEMO_EFFECT_MODEL_COUNT, EmptyModelPackRecord());
    // Drawn at a scale of 256 (a sixteenth) in view space: half a frame of
    // 2048 is 128 pixels round the screen's middle.
    records[DEMO_EFFECT_GUARD_AURA] = BuildStaticPack({Frame(2048, 160, DEMO_PATCH_FLAME)});
    // Its outer edge at 1792 lies inside the guard aura's inner edge at 1888, so the two frames do
    // not overlap when both are shown.
    records[DEMO_EFFECT_ARMOUR_AURA] = BuildStaticPack({Frame(1792, 160, DEMO_PATCH_RUNE)});
    records[DEMO_EFFECT_BALL] = BuildStaticPack({Ball(500, DEMO_PATCH_CRYSTAL)});
    return records;
}

std::vector<std::vector<uint8_t>> DemoTeachLists() {
    // 255 ends a list, so a list holding only 255 teaches nothing.
    std::vector<std::vector<uint8_t>> lists(DEMO_TEACH_LIST_COUNT, std::vector<uint8_t>{255});
    lists[0] = {uint8_t(DEMO_SPELL_BOLT), 255};
    lists[1] = {uint8_t(DEMO_SPELL_HEAL), 255};
    return lists;
}

void DemoAddSpellTables(DemoDisc& disc) {
    const std::vector<std::vector<uint8_t>> lists = DemoTeachLists();
    for (uint32_t i = 0; i < lists.size(); ++i) {
        // Padding with 255 fills the fixed 8-byte row. A list may have at most 8 entries with its
        // end mark, or the copy would run past the row.
        std::vector<uint8_t> row(DEMO_TEACH_LIST_SIZE, 255);
        std::copy(lists[i].begin(), lists[i].end(), row.begin());
        disc.exe.Place(DEMO_TEACH_LISTS_ADDRESS + DEMO_TEACH_LIST_SIZE * i, row.data(), row.size());
    }
    // Spell 13: four shots round the view's axis, a little ahead.
    const int16_t scatter[4][3] = {{-300, 0, 400}, {300, 0, 400}, {0, -300, 400}, {0, 300, 400}};
    for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t k = 0; k < 3; ++k)
            disc.exe.PlaceHalf(DEMO_SPELL13_OFFSETS_ADDRESS + 8 * i + 2 * k, uint16_t(scatter[i][k]));
    // Spells 42 and 43: the core ahead, four satellites about it (their
    // effect type 114, the core's companion).
    const int16_t ring[5][3] = {{0, 0, 500}, {-400, 0, 500}, {400, 0, 500}, {0, -400, 500}, {0, 400, 500}};
    // Five entries of 8 bytes fill 0x8006E1D8 up to 0x8006E200, where spell 13's offsets begin; a
    // sixth would overwrite them.
    for (uint32_t i = 0; i < 5; ++i) {
        for (uint32_t k = 0; k < 3; ++k)
            disc.exe.PlaceHalf(DEMO_SPELL42_OFFSETS_ADDRESS + 8 * i + 2 * k, uint16_t(ring[i][k]));
        // The type takes the fourth halfword of the entry, after x, y and z; the core's is 0.
        const uint8_t type[2] = {uint8_t(i == 0 ? 0 : 114), 0};
        disc.exe.Place(DEMO_SPELL42_OFFSETS_ADDRESS + 8 * i + 6, type, 2);
    }
}

void DemoAddEffects(DemoDisc& disc) {
    DemoAddSpellTables(disc);
    disc.database.spells = DemoSpellTable();
    disc.database.modelFile2 = BuildModelFile(DemoModelFile2Records());
}

}  // namespace tools
