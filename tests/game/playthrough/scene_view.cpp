#include "tests/game/playthrough/scene_view.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "core/console_ram.h"
#include "tools/lib/demo_hud.h"
#include "tools/lib/demo_models.h"
#include "tools/lib/demo_render.h"

namespace {

// The projection: distance 200, screen centre (160, 120), a 320 x 240
// picture.
constexpr double H = 200, OFX = 160, OFY = 120, SCREEN_W = 320, SCREEN_H = 240;

double Radians(int32_t angle) { return double(angle) * 2 * M_PI / 4096; }

Mat3 Mul(const Mat3& a, const Mat3& b) {
    Mat3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            r.m[i][j] = 0;
            for (int k = 0; k < 3; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
        }
    return r;
}
Vec3 Apply(const Mat3& a, const Vec3& v) {
    return {a.m[0][0] * v.x + a.m[0][1] * v.y + a.m[0][2] * v.z, a.m[1][0] * v.x + a.m[1][1] * v.y + a.m[1][2] * v.z,
            a.m[2][0] * v.x + a.m[2][1] * v.y + a.m[2][2] * v.z};
}
Mat3 Rows(double a, double b, double c, double d, double e, double f, double g, double h, double i) {
    Mat3 r;
    const double v[9] = {a, b, c, d, e, f, g, h, i};
    for (int k = 0; k < 9; ++k) r.m[k / 3][k % 3] = v[k];
    return r;
}
// The game's rotation matrices (its Y turns the other way from the
// geometry library's).
Mat3 GameX(int32_t a) {
    const double c = std::cos(Radians(a)), s = std::sin(Radians(a));
    return Rows(1, 0, 0, 0, c, -s, 0, s, c);
}
Mat3 GameY(int32_t a) {
    const double c = std::cos(Radians(a)), s = std::sin(Radians(a));
    return Rows(c, 0, -s, 0, 1, 0, s, 0, c);
}
Mat3 GameZ(int32_t a) {
    const double c = std::cos(Radians(a)), s = std::sin(Radians(a));
    return Rows(c, -s, 0, s, c, 0, 0, 0, 1);
}
// The geometry library's Ry.
Mat3 LibraryY(int32_t a) {
    const double c = std::cos(Radians(a)), s = std::sin(Radians(a));
    return Rows(c, 0, s, 0, 1, 0, -s, 0, c);
}

Vec3 Of(const tools::TmdVector& v) { return {double(v.x), double(v.y), double(v.z)}; }

// A stream's entries over an array: runs keep (or skip) vertices, entries
// give the next vertex's position.
template <typename F>
void WalkStream(const tools::VertexStream& s, size_t count, F listed) {
    size_t at = 0;
    for (const tools::StreamEntry& e : s.entries) {
        if (e.run) {
            at += e.length;
            continue;
        }
        if (at < count) listed(at, Vec3{double(e.x), double(e.y), double(e.z)});
        ++at;
    }
}

// The texel colours (8 bits a channel) of the models' page under one
// polygon's texture square.
std::array<double, 3> PatchColour(const tools::ImageStreamBlock& page, const tools::TmdPolygon& p, bool quad) {
    const int n = quad ? 4 : 3;
    int u0 = 255, v0 = 255, u1 = 0, v1 = 0;
    for (int k = 0; k < n; ++k) {
        u0 = std::min<int>(u0, p.u[size_t(k)]), u1 = std::max<int>(u1, p.u[size_t(k)]);
        v0 = std::min<int>(v0, p.v[size_t(k)]), v1 = std::max<int>(v1, p.v[size_t(k)]);
    }
    std::array<double, 3> sum{};
    int texels = 0;
    for (int v = v0; v <= v1 && v < page.h; ++v)
        for (int u = u0; u <= u1 && u < page.w; ++u) {
            const uint16_t t = page.pixels[size_t(v) * page.w + size_t(u)];
            for (int c = 0; c < 3; ++c) sum[size_t(c)] += double((t >> (5 * c)) & 31) * 255.0 / 31.0;
            ++texels;
        }
    for (double& c : sum) c /= std::max(texels, 1);
    return sum;
}

bool IsQuad(const tools::TmdPolygon& p) { return ((p.header >> 24) & 0x08) != 0; }

// Chromaticity less the grey axis's.
std::array<double, 3> Hue(double r, double g, double b) {
    const double sum = r + g + b;
    return {r / sum - 1.0 / 3, g / sum - 1.0 / 3, b / sum - 1.0 / 3};
}

// The HUD's rectangles in screen pixels (the demo's HUD models): the HP and
// MP digits at the top left (three digits each, 8 pixels apart), the bars
// and their frame along the bottom, and the compass (its needle reaches 20
// pixels round it).
bool UnderHud(double sx, double sy) {
    const double digitsTop = tools::DEMO_HP_PLACE.y - 12, digitsBottom = tools::DEMO_HP_PLACE.y + 12;
    const double digitsLeft = tools::DEMO_HP_PLACE.x - 12,
                 digitsRight = tools::DEMO_MP_PLACE.x + 2 * tools::DEMO_DIGIT_ADVANCE + 12;
    if (sy >= digitsTop && sy <= digitsBottom && sx >= digitsLeft && sx <= digitsRight) return true;
    if (sy >= tools::DEMO_GAUGE_PLACE.y - tools::DEMO_GAUGE_FRAME_H / 2 - 4) return true;
    return std::abs(sx - tools::DEMO_COMPASS_PLACE.x) <= 24 && std::abs(sy - tools::DEMO_COMPASS_PLACE.y) <= 24;
}

}  // namespace

SceneCamera CameraOf(const uint8_t* ram) {
    SceneCamera c;
    c.x = int32_t(Ram_Read32(ram, 0x80194F2C));
    c.y = int32_t(Ram_Read32(ram, 0x80194F30));
    c.z = int32_t(Ram_Read32(ram, 0x80194F34));
    const int16_t ax = int16_t(Ram_Read16(ram, 0x80194F3C)), ay = int16_t(Ram_Read16(ram, 0x80194F3E)),
                  az = int16_t(Ram_Read16(ram, 0x80194F40));
    c.view = Mul(Mul(GameX(ax), GameZ(az)), GameY(-ay));
    return c;
}

const tools::TmdObject& ModelObject(const tools::ModelPack& pack, uint32_t model) {
    const size_t obj = model < 128 ? 0 : std::min<size_t>(model & 0x7F, pack.objects.size() - 1);
    return pack.objects[obj];
}

std::vector<Vec3> ModelVertices(const tools::ModelPack& pack, uint32_t model, uint32_t frame) {
    const tools::TmdObject& o = ModelObject(pack, model);
    std::vector<Vec3> v;
    for (const tools::TmdVector& p : o.vertices) v.push_back(Of(p));
    if (model >= 128 || !pack.animated || model >= pack.animations.size()) return v;
    const std::vector<tools::KeyFrame>& keys = pack.animations[model].keys;
    if (keys.empty()) return v;
    // The key frame the frame falls in, and how far through it.
    size_t k = 0;
    uint32_t start = 0;
    double factor = 4096;
    for (;; ++k) {
        if (k == keys.size()) {
            k = keys.size() - 1;
            factor = 4096;
            break;
        }
        if (frame < start + keys[k].duration) {
            factor = double(((frame - start) << 12) / keys[k].duration);
            if (keys[k].backward) factor = 4096 - factor;
            break;
        }
        start += keys[k].duration;
    }
    const tools::KeyFrame& key = keys[k];
    for (size_t b = 0; b < key.build.size(); ++b)
        WalkStream(pack.streams[key.build[b]], v.size(), [&](size_t i, Vec3 p) { v[i] = p; });
    WalkStream(pack.streams[key.target], v.size(), [&](size_t i, Vec3 t) {
        v[i] = {v[i].x + (t.x - v[i].x) * factor / 4096, v[i].y + (t.y - v[i].y) * factor / 4096,
                v[i].z + (t.z - v[i].z) * factor / 4096};
    });
    return v;
}

PlacedModel PlaceEntity(const SceneCamera& camera, const tools::ModelPack& pack, uint32_t model, uint32_t frame,
                        const std::array<int32_t, 3>& position, const std::array<int16_t, 3>& angles,
                        const std::array<int16_t, 3>& scale) {
    PlacedModel p;
    p.object = &ModelObject(pack, model);
    p.vertices = ModelVertices(pack, model, frame);
    // The position relative to the camera in 16 bits, turned into view
    // space; the model turned Y(y) X(x) Z(z), its columns scaled, then
    // turned by the view.
    const Vec3 relative{double(int16_t(position[0] - camera.x)), double(int16_t(position[1] - camera.y)),
                        double(int16_t(position[2] - camera.z))};
    p.translation = Apply(camera.view, relative);
    Mat3 m = Mul(GameY(angles[1]), Mul(GameX(angles[0]), GameZ(angles[2])));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m.m[i][j] *= double(scale[size_t(j)]) / 4096;
    p.rotation = Mul(camera.view, m);
    return p;
}

PlacedModel PlaceInView(const tools::ModelPack& pack, uint32_t model, uint32_t frame,
                        const std::array<int16_t, 3>& angles, const std::array<int16_t, 3>& offset) {
    PlacedModel p;
    p.object = &ModelObject(pack, model);
    p.vertices = ModelVertices(pack, model, frame);
    p.rotation = Mul(Mul(GameX(angles[0]), LibraryY(angles[1])), GameZ(angles[2]));
    p.translation = {double(offset[0]), double(offset[1]), double(offset[2])};
    return p;
}

std::string ModelSeen::Describe() const {
    std::ostringstream s;
    s << "share " << share << " of " << pixels << " pixels in (" << x0 << ", " << y0 << ")-(" << x1 << ", " << y1 << ")";
    return s.str();
}

ModelSeen SeenInPicture(const GameHarness::Picture& picture, const PlacedModel& model, Blend blend,
                        const tools::ImageStreamBlock* texturePage, double hueSpread) {
    ModelSeen seen;
    const int w = picture.w, h = picture.h;
    const double kx = w / SCREEN_W, ky = h / SCREEN_H;
    // The screen places of the vertices (picture pixels); a vertex at or
    // behind the eye has none.
    struct Point {
        double x, y;
        bool ok;
    };
    std::vector<Point> screen;
    for (const Vec3& v : model.vertices) {
        const Vec3 e = Apply(model.rotation, v);
        const double X = e.x + model.translation.x, Y = e.y + model.translation.y, Z = e.z + model.translation.z;
        screen.push_back(Z < 1 ? Point{0, 0, false} : Point{(OFX + H * X / Z) * kx, (OFY + H * Y / Z) * ky, true});
    }
    // The model's patches: their hues (a grey patch, any floor's colour,
    // has none).
    const tools::ImageStreamBlock page = texturePage ? *texturePage : tools::DemoModelTexture();
    std::vector<std::array<double, 3>> colours;
    std::vector<int> patchOf;  // by polygon: the index in colours, or -1 for grey
    for (const tools::TmdPolygon& p : model.object->polygons) {
        const std::array<double, 3> c = PatchColour(page, p, IsQuad(p));
        const std::array<double, 3> hue = Hue(c[0], c[1], c[2]);
        if (std::sqrt(hue[0] * hue[0] + hue[1] * hue[1] + hue[2] * hue[2]) < 0.06) {
            patchOf.push_back(-1);
            continue;
        }
        size_t k = 0;
        while (k < colours.size() && colours[k] != c) ++k;
        if (k == colours.size()) colours.push_back(c);
        patchOf.push_back(int(k));
    }
    // The front faces, filled: per pixel the coloured patches that cover it,
    // and whether a grey one does.
    constexpr uint32_t GREY = 1u << 31;
    std::vector<uint32_t> cover(size_t(w) * size_t(h), 0);
    auto fill = [&](const Point& a, const Point& b, const Point& c, uint32_t bits) {
        const int x0 = std::max(0, int(std::floor(std::min({a.x, b.x, c.x})))),
                  x1 = std::min(w - 1, int(std::ceil(std::max({a.x, b.x, c.x}))));
        const int y0 = std::max(0, int(std::floor(std::min({a.y, b.y, c.y})))),
                  y1 = std::min(h - 1, int(std::ceil(std::max({a.y, b.y, c.y}))));
        const double area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
        if (area == 0) return;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const double px = x + 0.5, py = y + 0.5;
                const double wa = ((b.x - px) * (c.y - py) - (c.x - px) * (b.y - py)) / area;
                const double wb = ((c.x - px) * (a.y - py) - (a.x - px) * (c.y - py)) / area;
                const double wc = 1 - wa - wb;
                if (wa >= 0 && wb >= 0 && wc >= 0) cover[size_t(y) * size_t(w) + size_t(x)] |= bits;
            }
    };
    for (size_t n = 0; n < model.object->polygons.size(); ++n) {
        const tools::TmdPolygon& p = model.object->polygons[n];
        const bool quad = IsQuad(p);
        const Point& a = screen[p.vertex[0]];
        const Point& b = screen[p.vertex[1]];
        const Point& c = screen[p.vertex[2]];
        if (!a.ok || !b.ok || !c.ok || (quad && !screen[p.vertex[3]].ok)) continue;
        if ((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y) <= 0) continue;  // a back face
        const uint32_t bits = patchOf[n] < 0 ? GREY : 1u << std::min(patchOf[n], 30);
        fill(a, b, c, bits);
        if (quad) fill(b, screen[p.vertex[3]], c, bits);
    }
    // A pixel that shows a patch drawn opaque has its hue: seen from the
    // grey axis it points the patch's way, at least half as far as the
    // patch (a lit texel keeps most of its saturation), and little aside.
    // One of a patch added to the scene holds more of the patch's colour
    // than any texel of the map's tiles: its colour less its own mean, along
    // the patch's colour less its mean, beyond the tiles' most.
    const std::vector<tools::ImageStreamBlock> tiles = tools::DemoTileTextures();
    std::vector<std::array<double, 3>> hues, ways;
    std::vector<double> sceneMost;
    for (const std::array<double, 3>& c : colours) {
        hues.push_back(Hue(c[0], c[1], c[2]));
        const double mean = (c[0] + c[1] + c[2]) / 3;
        std::array<double, 3> u = {c[0] - mean, c[1] - mean, c[2] - mean};
        const double len = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
        for (double& e : u) e /= len;
        ways.push_back(u);
        double most = 0;
        for (const tools::ImageStreamBlock& b : tiles)
            for (uint16_t t : b.pixels) {
                const double r = ((t >> 0) & 31) * 255.0 / 31, g = ((t >> 5) & 31) * 255.0 / 31, bl = ((t >> 10) & 31) * 255.0 / 31;
                const double m = (r + g + bl) / 3;
                most = std::max(most, (r - m) * u[0] + (g - m) * u[1] + (bl - m) * u[2]);
            }
        sceneMost.push_back(most);
    }
    auto shows = [&](double r, double g, double b, uint32_t bits) {
        for (size_t k = 0; k < hues.size(); ++k) {
            if (!(bits & (1u << std::min<size_t>(k, 30)))) continue;
            if (blend == Blend::Adding) {
                const double m = (r + g + b) / 3;
                if ((r - m) * ways[k][0] + (g - m) * ways[k][1] + (b - m) * ways[k][2] > sceneMost[k] + 12) return true;
                continue;
            }
            if (r + g + b < 24) continue;  // black: no hue
            const std::array<double, 3> v = Hue(r, g, b), &u = hues[k];
            const double t = (v[0] * u[0] + v[1] * u[1] + v[2] * u[2]) / (u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
            const double ax = v[0] - t * u[0], ay = v[1] - t * u[1], az = v[2] - t * u[2];
            if (t >= 0.5 && std::sqrt(ax * ax + ay * ay + az * az) <= hueSpread) return true;
        }
        return false;
    };
    // Inner pixels (their four neighbours covered too), of coloured patches
    // alone, clear of the HUD.
    seen.x0 = w, seen.y0 = h, seen.x1 = -1, seen.y1 = -1;
    int shown = 0;
    for (int y = 1; y + 1 < h; ++y)
        for (int x = 1; x + 1 < w; ++x) {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            const uint32_t bits = cover[i];
            if (!bits) continue;
            seen.x0 = std::min(seen.x0, x), seen.x1 = std::max(seen.x1, x);
            seen.y0 = std::min(seen.y0, y), seen.y1 = std::max(seen.y1, y);
            if (bits & GREY) continue;
            if (!cover[i - 1] || !cover[i + 1] || !cover[i - size_t(w)] || !cover[i + size_t(w)]) continue;
            if (UnderHud((x + 0.5) / kx, (y + 0.5) / ky)) continue;
            ++seen.pixels;
            if (shows(picture.rgba[i * 4], picture.rgba[i * 4 + 1], picture.rgba[i * 4 + 2], bits)) ++shown;
        }
    seen.share = seen.pixels ? double(shown) / seen.pixels : 0;
    return seen;
}
