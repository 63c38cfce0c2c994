#include "platform/gpu/kept_frame.h"

#include <cmath>
#include <cstring>

#include "platform/geometry/gte.h"

KeptFrameRecord KeptFrame = {};
KeptFrameTagStats KeptFrameTags = {};
KeptFrameTagStats KeptFrameLastTags = {};

namespace {

// The polygons tagged since the vertex list was last emptied.
KeptPolygon g_building[MAX_KEPT_POLYGONS];
uint32_t g_buildingCount = 0;
bool g_buildingOverflow = false;

// The records of one picture already projected again: a record is shared
// by every polygon at that corner.
struct Projected {
    uint32_t stamp;
    uint32_t sxy;
    bool unstable;
};
Projected g_projected[PROJECTION_LOG_RECORDS];
uint32_t g_stamp = 0;

// The coprocessor's flags of a projection whose divide overflowed: the
// vertex came to half the projection distance from the camera's plane, or
// behind it, where the frame's own clipping would have cut the polygon.
constexpr uint32_t DIVIDE_OVERFLOW = 1u << 17;
// A screen coordinate saturated (x, y).
constexpr uint32_t SX_SATURATED = 1u << 14, SY_SATURATED = 1u << 13;

// The record of corner k under `setup` in the chain from `head`: when the
// set-up gave the word for more than one point, the one nearest in depth
// to `depth` (the polygon's other corners).
uint32_t PickInSetup(const ProjectionFrame& f, uint32_t head, uint32_t setup, int64_t depth, bool useDepth) {
    uint32_t best = 0;
    int64_t bestGap = 0;
    for (uint32_t k = head; k != 0; k = f.records[k - 1].next) {
        const ProjectionRecord& r = f.records[k - 1];
        if (r.setup != setup) continue;
        if (!useDepth) return k;
        const int64_t gap = r.sum[2] > depth ? r.sum[2] - depth : depth - r.sum[2];
        if (best == 0 || gap < bestGap) {
            best = k;
            bestGap = gap;
        }
    }
    return best;
}

bool Differs(const ProjectionRecord& a, const ProjectionRecord& b) {
    constexpr int64_t SAME = 2 * 4096;  // a unit or two: neighbours' rounding of one point
    for (int i = 0; i < 3; ++i)
        if (a.sum[i] - b.sum[i] > SAME || b.sum[i] - a.sum[i] > SAME) return true;
    return false;
}

}  // namespace

void KeptFrame_TagPolygon(uint32_t firstVertex, const uint32_t* words, uint32_t stride, int corners, SplitPoint offset) {
    ++KeptFrameTags.polygons;
    uint32_t heads[4];
    int found = 0;
    for (int k = 0; k < corners; ++k) {
        heads[k] = ProjectionLog_Find(words[uint32_t(k) * stride]);
        found += heads[k] != 0;
    }
    // Drawn without the coprocessor (or not by this frame's); with some
    // corners found, the coprocessor's polygon whose others are missing.
    if (found < corners) {
        if (found > 0) ++KeptFrameTags.partial;
        return;
    }
    const ProjectionFrame& f = ProjectionLog_Current();
    for (int k = 0; k < corners; ++k) {
        const ProjectionRecord& first = f.records[heads[k] - 1];
        for (uint32_t n = first.next; n != 0; n = f.records[n - 1].next)
            if (Differs(first, f.records[n - 1])) {
                ++KeptFrameTags.sharedCorners;
                break;
            }
    }
    // The set-up every corner has a record under: the polygon's corners came
    // out of one model's vertex pass. The newest such set-up is taken (the
    // chains run from the newest record); another that fits is counted.
    uint32_t setup = UINT32_MAX, fitting = 0;
    uint32_t tried[8];
    uint32_t triedCount = 0;
    for (uint32_t a = heads[0]; a != 0; a = f.records[a - 1].next) {
        const uint32_t s = f.records[a - 1].setup;
        bool seen = false;
        for (uint32_t i = 0; i < triedCount; ++i) seen |= tried[i] == s;
        if (seen) continue;
        if (triedCount < 8) tried[triedCount++] = s;
        bool all = true;
        for (int k = 1; k < corners && all; ++k) all = PickInSetup(f, heads[k], s, 0, false) != 0;
        if (!all) continue;
        ++fitting;
        if (setup == UINT32_MAX) setup = s;
    }
    if (setup == UINT32_MAX) {
        ++KeptFrameTags.partial;
        return;
    }
    if (fitting > 1) ++KeptFrameTags.setupChoices;
    if (g_buildingCount >= MAX_KEPT_POLYGONS) {
        ++KeptFrameTags.partial;
        g_buildingOverflow = true;
        return;
    }
    KeptPolygon& p = g_building[g_buildingCount];
    uint32_t picked[4];
    for (int k = 0; k < corners; ++k) picked[k] = PickInSetup(f, heads[k], setup, 0, false);
    // A corner the set-up gave for two points takes the one nearest in
    // depth to the others.
    for (int k = 0; k < corners; ++k) {
        int64_t depth = 0;
        for (int j = 0; j < corners; ++j)
            if (j != k) depth += f.records[picked[j] - 1].sum[2];
        depth /= corners - 1;
        picked[k] = PickInSetup(f, heads[k], setup, depth, true);
    }
    p.firstVertex = firstVertex;
    for (int k = 0; k < corners; ++k) p.record[k] = picked[k] - 1;
    p.offsetX = int16_t(offset.x);
    p.offsetY = int16_t(offset.y);
    p.corners = uint8_t(corners);
    p.world = f.setups[setup].world;
    ++g_buildingCount;
    ++KeptFrameTags.tagged;
}

void KeptFrame_ForgetBuilding() {
    g_buildingCount = 0;
    g_buildingOverflow = false;
}

void KeptFrame_Capture(uint32_t n) {
    KeptFrameRecord& k = KeptFrame;
    if (n > MAX_VERTEX_BUFFER_SIZE) n = MAX_VERTEX_BUFFER_SIZE;
    std::memcpy(k.vertices, VertexBuffer, size_t(n) * sizeof(BatchVertex));
    k.vertexCount = n;
    k.splitCount = SplitCount < MAX_DRAW_SPLITS ? SplitCount : MAX_DRAW_SPLITS - 1;
    std::memcpy(k.splits, RenderSplits + 1, size_t(k.splitCount) * sizeof(RenderSplit));
    uint32_t worldCount = 0, kept = 0;
    for (uint32_t i = 0; i < g_buildingCount; ++i) {
        const KeptPolygon& p = g_building[i];
        // A polygon cut off by the vertex list's end has no vertices to move.
        if (p.firstVertex + (p.corners == 4 ? 6u : 3u) > n) continue;
        k.polygons[kept++] = p;
        worldCount += p.world;
    }
    k.polygonCount = kept;
    k.worldPolygons = worldCount;
    k.dispEnv = CurrentDispEnv;
    k.overflow = g_buildingOverflow || ProjectionLog_Current().overflow;
    ProjectionLog_NextFrame();
    k.projections = &ProjectionLog_Closed();
    k.before = &ProjectionLog_ClosedBefore();
    ++k.serial;
    KeptFrameLastTags = KeptFrameTags;
    KeptFrameTags = KeptFrameTagStats{};
    KeptFrame_ForgetBuilding();
}

ReprojectStats KeptFrame_Reproject(const CameraMove& m, BatchVertex* out, const ModelMove* models, const double* pose,
                                   bool cameraMoves) {
    const KeptFrameRecord& k = KeptFrame;
    ReprojectStats st{};
    std::memcpy(out, k.vertices, size_t(k.vertexCount) * sizeof(BatchVertex));
    if (!k.projections) return st;
    const ProjectionFrame& f = *k.projections;
    if (++g_stamp == 0) {
        std::memset(g_projected, 0, sizeof(g_projected));
        g_stamp = 1;
    }
    const double t[3] = {m.t[0] * 4096.0, m.t[1] * 4096.0, m.t[2] * 4096.0};
    auto project = [&](uint32_t index) -> const Projected& {
        Projected& p = g_projected[index];
        if (p.stamp == g_stamp) return p;
        p.stamp = g_stamp;
        const ProjectionRecord& r = f.records[index];
        const ProjectionSetup& s = f.setups[r.setup];
        double c[3] = {double(r.sum[0]), double(r.sum[1]), double(r.sum[2])};
        const ModelMove* own = models && s.model != 0 && models[s.model - 1].moves ? &models[s.model - 1] : nullptr;
        if (own) {
            // The model at its place between its two frames' (and its pose
            // between theirs), in the kept frame's camera space.
            double o[3] = {0, 0, 0};
            if (own->posed && pose) o[0] = pose[3 * index], o[1] = pose[3 * index + 1], o[2] = pose[3 * index + 2];
            double e[3];
            for (int i = 0; i < 3; ++i)
                e[i] = own->a[3 * i] * c[0] + own->a[3 * i + 1] * c[1] + own->a[3 * i + 2] * c[2] + own->b[i] +
                       own->p[3 * i] * o[0] + own->p[3 * i + 1] * o[1] + own->p[3 * i + 2] * o[2];
            c[0] = e[0], c[1] = e[1], c[2] = e[2];
        }
        int64_t moved[3];
        if (s.world && cameraMoves) {
            for (int i = 0; i < 3; ++i) c[i] += t[i];
            for (int i = 0; i < 3; ++i)
                moved[i] = int64_t(std::llround(m.d[3 * i] * c[0] + m.d[3 * i + 1] * c[1] + m.d[3 * i + 2] * c[2]));
        } else {
            for (int i = 0; i < 3; ++i) moved[i] = int64_t(std::llround(c[i]));
        }
        uint32_t before = 0, after = 0;
        int64_t wide[2];
        GTE_ProjectSums(r.sum, s.h, s.hx, s.ofx, s.ofy, s.lm != 0, &before);
        uint32_t sxy = GTE_ProjectSums(moved, s.h, s.hx, s.ofx, s.ofy, s.lm != 0, &after, wide);
        // The frame clipped its polygons for its own camera: a coordinate
        // that saturates only because the camera stands elsewhere takes its
        // place before the saturation, or the visible part of the polygon
        // would bend toward the saturated corner.
        auto clampShort = [](int64_t v) { return uint32_t(uint16_t(int16_t(v < -32768 ? -32768 : (v > 32767 ? 32767 : v)))); };
        if (after & ~before & SX_SATURATED) sxy = (sxy & 0xFFFF0000u) | clampShort(wide[0]);
        if (after & ~before & SY_SATURATED) sxy = (sxy & 0x0000FFFFu) | (clampShort(wide[1]) << 16);
        p.unstable = false;
        if (after & ~before & DIVIDE_OVERFLOW) {
            // The vertex came nearer than half the projection distance: the
            // coprocessor's divide saturates there (the frame's clipping kept
            // it out of that range). In front of the camera it takes its
            // plain perspective place; on or behind the camera's plane it has
            // none, and the polygon is left out of this picture.
            const double z = double(moved[2]) / 4096.0;
            if (z < 1.0) {
                p.unstable = true;
            } else {
                const double x = double(s.ofx) / 65536.0 + double(s.hx) * (double(moved[0]) / 4096.0) / z;
                const double y = double(s.ofy) / 65536.0 + double(s.h) * (double(moved[1]) / 4096.0) / z;
                sxy = clampShort(int64_t(std::floor(x))) | (clampShort(int64_t(std::floor(y))) << 16);
            }
        }
        p.sxy = sxy;
        return p;
    };
    static constexpr uint32_t QUAD_CORNER[6] = {0, 1, 2, 1, 2, 3};
    for (uint32_t i = 0; i < k.polygonCount; ++i) {
        const KeptPolygon& poly = k.polygons[i];
        // Its corners share one set-up (the tagging found them under one).
        const uint32_t model = f.setups[f.records[poly.record[0]].setup].model;
        const bool own = models && model != 0 && models[model - 1].moves;
        if (!own && !(poly.world && cameraMoves)) continue;
        uint32_t sxy[4];
        bool hidden = false;
        for (int c = 0; c < poly.corners; ++c) {
            const Projected& p = project(poly.record[c]);
            sxy[c] = p.sxy;
            hidden |= p.unstable;
        }
        const uint32_t vertices = poly.corners == 4 ? 6 : 3;
        BatchVertex* v = out + poly.firstVertex;
        ++st.polygonsMoved;
        if (hidden) {
            // Its corners would spike across the picture: this picture
            // leaves it out (all vertices on one point draw nothing).
            ++st.polygonsHidden;
            for (uint32_t j = 1; j < vertices; ++j) v[j].x = v[0].x, v[j].y = v[0].y;
            continue;
        }
        for (uint32_t j = 0; j < vertices; ++j) {
            const uint32_t w = sxy[poly.corners == 4 ? QUAD_CORNER[j] : j];
            v[j].x = int16_t(uint16_t(uint32_t(int16_t(w & 0xFFFF)) + uint32_t(poly.offsetX)));
            v[j].y = int16_t(uint16_t(uint32_t(int16_t(w >> 16)) + uint32_t(poly.offsetY)));
        }
    }
    return st;
}
