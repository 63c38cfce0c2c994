#include "platform/render/smooth_motion.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "core/console_ram.h"
#include "platform/geometry/projection_log.h"
#include "platform/gpu/draw_splits.h"
#include "platform/gpu/gpu_state.h"
#include "platform/gpu/kept_frame.h"
#include "platform/render/frame.h"
#include "platform/render/gl_api.h"
#include "platform/render/render_context.h"
#include "platform/render/renderer.h"
#include "platform/render/render_target.h"
#include "platform/render/renderer_internal.h"
#include "platform/system/settings.h"
#include "platform/system/zeri_system.h"

ZerI_SmoothCounters SmoothCounters = {};
ZerI_SmoothPictureFn SmoothPictureHook = nullptr;

namespace {

bool g_enabled = false;
double g_rate = 0;  // 0: the display's

// What the presentation knows of the open frame from its begin.
struct FrameBegin {
    bool open;
    bool keep;          // the game clears its background (the keep-picture switch)
    bool clears;        // the drawing environment's background clear
    uint8_t bg[3];
    bool touched;       // drawn into outside the batches since
    bool recorded;      // its projections are logged for pictures between
    uint32_t keptSerial;
};
FrameBegin g_begin{};

// The camera's words in console RAM: the view matrix's nine s16 and the
// eye's three s32.
struct CameraWords {
    uint16_t view[9];
    uint32_t eye[3];
    bool operator==(const CameraWords&) const = default;
};

// A presented frame, as the next one is compared with it.
struct FrameFacts {
    bool ordinary;
    bool captured;      // kept for pictures between (recorded, and found whole)
    uint64_t serial;    // frame ends so far
    uint32_t keptSerial;  // the kept frame's capture, when captured
    CameraWords camera;
    double view[9];     // the camera's rotation (Fixed12 / 4096), row-major
    double eye[3];
    uint8_t map;
    int width, height;  // the frame surface's
    GR_Viewport viewport;
    int windowWidth, windowHeight;
    uint8_t widescreen;
};
FrameFacts g_last{};
uint64_t g_frameEnds = 0;

// The frame kept for one frame of latency: the last frame's picture, left
// in its frame target and shown at the next frame end.
int g_heldTarget = -1;
bool g_holding = false;
// The held frame went up at the end of this frame's pacing sleep.
bool g_heldShown = false;

// The pair the next pacing sleep draws the pictures between for.
struct Pair {
    bool ready;
    double axis[3], angle;  // the rotation from this frame's camera to the last one's
    double shift[3];        // this frame's camera rotation x (eye now - eye before)
    uint32_t keptSerial;
    int width, height;  // the frame surface's
    GR_Viewport viewport;
    int windowWidth, windowHeight;
    uint32_t textures[4];
    int textureCount;
    bool cameraMoves;   // the camera stood elsewhere in the two frames
    uint32_t models;    // models of the kept frame (g_models), 0 when none is matched
};
Pair g_pair{};

// A model of the kept frame and its place in the frame before, both in the
// kept frame's camera space (for a model placed in the world the frame
// before's place is seen from the kept frame's camera).
struct ModelPair {
    double axis[3], angle;  // the rotation from its kept orientation to the one before, by the shorter arc
    double scale[3];        // its column scales before over the kept ones
    double r[9];            // the kept frame's rotation (RT / 4096)
    double inverse[9];      // and its inverse
    double kept[3], back[3];  // its translations (camera units): kept, and before less kept
    bool posed;             // both frames drew poses of one animation: g_pose holds the offsets
};
ModelPair g_modelPairs[PROJECTION_LOG_MODELS];
ModelMove g_modelMoves[PROJECTION_LOG_MODELS];
uint8_t g_modelStates[PROJECTION_LOG_MODELS];
uint32_t g_stateCount = 0;  // models the last frame end's pair matched (0: none)
// Per record of the kept frame: its vertex's offset toward the frame
// before's pose, in model units.
double g_pose[3 * PROJECTION_LOG_RECORDS];

BatchVertex g_picture[MAX_VERTEX_BUFFER_SIZE];

// The time a picture between takes to draw and put up, and the time the
// held frame takes to put up, as the last ones took (the pacing's clock).
uint64_t g_drawEstimateNs = 0;
uint64_t g_presentEstimateNs = 0;

const uint8_t* Ram() { return g_ZerI_Memory ? g_ZerI_Memory : ConsoleRAM; }

CameraWords ReadCamera() {
    const uint8_t* ram = Ram();
    CameraWords c{};
    for (uint32_t i = 0; i < 9; ++i) c.view[i] = Ram_Read16(ram, SMOOTH_CAMERA_MATRIX + 2 * i);
    for (uint32_t i = 0; i < 3; ++i) c.eye[i] = Ram_Read32(ram, SMOOTH_CAMERA_POSITION + 4 * i);
    return c;
}

// The coprocessor's log and the kept frame, for the frame about to be drawn.
void Arm(bool record) {
    const bool on = record && g_enabled && g_ZerI_Memory != nullptr;
    if (on == ProjectionLogRecording) return;
    ProjectionLog_SetRecording(on, on ? g_ZerI_Memory + Ram_Offset(SMOOTH_CAMERA_MATRIX) : nullptr);
}

// Puts a surface's picture up: into the window's back buffer (a surface
// of the window is there already), the test's look, the swap.
void Show(const GR_Surface& surface, int kind, const void* vertices = nullptr, uint32_t count = 0,
          double alpha = 1.0) {
    GR_PresentSurface(surface);
    if (SmoothPictureHook) SmoothPictureHook(kind, vertices, count, alpha);
    GR_PresentTaken();
    if (GR_Window) SDL_GL_SwapWindow(GR_Window);
    ++SmoothCounters.presents;
}

// The held frame's picture at its instant, the end of the pacing sleep,
// before the next frame is drawn: it neither waits behind that frame's
// drawing nor goes up later than the pictures between before it.
void ShowHeldFrame() {
    if (!g_enabled || !g_holding || g_heldShown || g_heldTarget < 0 || g_heldTarget == FrameTarget || !GR_Window ||
        !GR_ResourcesReady())
        return;
    Show(GR_TargetAt(g_heldTarget), SMOOTH_PICTURE_LATE);
    ++SmoothCounters.late;
    g_heldShown = true;
}

bool SameViewport(const GR_Viewport& a, const GR_Viewport& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

FrameFacts Facts() {
    const uint8_t* ram = Ram();
    FrameFacts f{};
    f.serial = g_frameEnds;
    f.camera = ReadCamera();
    for (int i = 0; i < 9; ++i) f.view[i] = double(int16_t(Ram_Read16(ram, SMOOTH_CAMERA_MATRIX + 2 * uint32_t(i)))) / 4096.0;
    for (int i = 0; i < 3; ++i) f.eye[i] = double(int32_t(Ram_Read32(ram, SMOOTH_CAMERA_POSITION + 4 * uint32_t(i))));
    f.map = Ram_Read8(ram, SMOOTH_MAP_LOAD_BLOCK + 4);
    f.width = FrameSurface.width;
    f.height = FrameSurface.height;
    f.viewport = FrameViewport;
    f.windowWidth = RenderWidth;
    f.windowHeight = RenderHeight;
    f.widescreen = WidescreenEnabled;
    const bool loading = Ram_Read16(ram, SMOOTH_MAP_LOAD_BLOCK) != 0;
    const bool fading = Ram_Read8(ram, SMOOTH_TINT_MODE) != 255;
    const KeptFrameRecord& k = KeptFrame;
    f.captured = g_begin.recorded && k.serial == g_begin.keptSerial + 1 && !k.overflow && k.worldPolygons > 0;
    f.keptSerial = k.serial;
    f.ordinary = g_begin.open && g_begin.keep && g_begin.clears && !g_begin.touched && !FrameSaveRequest && !loading &&
                 !fading && (f.captured || !g_begin.recorded);
    return f;
}

// q (w, x, y, z) of a rotation matrix (row-major), normalised.
void Quaternion(const double m[9], double q[4]) {
    const double tr = m[0] + m[4] + m[8];
    if (tr > 0) {
        const double s = std::sqrt(tr + 1.0) * 2;
        q[0] = s / 4, q[1] = (m[7] - m[5]) / s, q[2] = (m[2] - m[6]) / s, q[3] = (m[3] - m[1]) / s;
    } else if (m[0] > m[4] && m[0] > m[8]) {
        const double s = std::sqrt(1.0 + m[0] - m[4] - m[8]) * 2;
        q[0] = (m[7] - m[5]) / s, q[1] = s / 4, q[2] = (m[1] + m[3]) / s, q[3] = (m[2] + m[6]) / s;
    } else if (m[4] > m[8]) {
        const double s = std::sqrt(1.0 + m[4] - m[0] - m[8]) * 2;
        q[0] = (m[2] - m[6]) / s, q[1] = (m[1] + m[3]) / s, q[2] = s / 4, q[3] = (m[5] + m[7]) / s;
    } else {
        const double s = std::sqrt(1.0 + m[8] - m[0] - m[4]) * 2;
        q[0] = (m[3] - m[1]) / s, q[1] = (m[2] + m[6]) / s, q[2] = (m[5] + m[7]) / s, q[3] = s / 4;
    }
    const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (int i = 0; i < 4; ++i) q[i] /= n;
}

// The axis and angle of a rotation matrix, by the shorter arc (q and -q
// are one rotation): the angle from 0 to pi.
void AxisAngle(const double m[9], double axis[3], double& angle) {
    double q[4];
    Quaternion(m, q);
    if (q[0] < 0)
        for (double& c : q) c = -c;
    const double s = std::sqrt(q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    angle = 2 * std::atan2(s, q[0]);
    for (int i = 0; i < 3; ++i) axis[i] = s > 0 ? q[1 + i] / s : 0;
}

// The pair from the last frame (a) to this one (b): false for a cut.
bool MakePair(const FrameFacts& a, const FrameFacts& b, Pair& p) {
    // The rotation from b's camera space to a's: A x B^T.
    double m[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[3 * i + j] = a.view[3 * i] * b.view[3 * j] + a.view[3 * i + 1] * b.view[3 * j + 1] +
                           a.view[3 * i + 2] * b.view[3 * j + 2];
    AxisAngle(m, p.axis, p.angle);
    const double d[3] = {b.eye[0] - a.eye[0], b.eye[1] - a.eye[1], b.eye[2] - a.eye[2]};
    const double distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int i = 0; i < 3; ++i) p.shift[i] = b.view[3 * i] * d[0] + b.view[3 * i + 1] * d[1] + b.view[3 * i + 2] * d[2];
    return p.angle <= SMOOTH_CUT_ANGLE && distance <= SMOOTH_CUT_DISTANCE;
}

// The rotation by `angle` about a unit axis, row-major.
void RotationAbout(const double axis[3], double angle, double d[9]) {
    const double w = std::cos(angle / 2), sn = std::sin(angle / 2);
    const double x = axis[0] * sn, y = axis[1] * sn, z = axis[2] * sn;
    d[0] = 1 - 2 * (y * y + z * z), d[1] = 2 * (x * y - w * z), d[2] = 2 * (x * z + w * y);
    d[3] = 2 * (x * y + w * z), d[4] = 1 - 2 * (x * x + z * z), d[5] = 2 * (y * z - w * x);
    d[6] = 2 * (x * z - w * y), d[7] = 2 * (y * z + w * x), d[8] = 1 - 2 * (x * x + y * y);
}

// The camera of a picture at alpha (0 the last frame's camera, 1 this
// one's): D = the rotation by (1 - alpha) of the pair's angle, t = (1 -
// alpha) x shift.
CameraMove MoveAt(const Pair& p, double alpha) {
    CameraMove m{};
    const double back = 1.0 - alpha;
    RotationAbout(p.axis, p.angle * back, m.d);
    for (int i = 0; i < 3; ++i) m.t[i] = back * p.shift[i];
    return m;
}

void Multiply(const double a[9], const double b[9], double out[9]) {
    double m[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
    std::memcpy(out, m, sizeof(m));
}

double Determinant(const double m[9]) {
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) + m[2] * (m[3] * m[7] - m[4] * m[6]);
}

bool Invert(const double m[9], double out[9]) {
    const double det = Determinant(m);
    if (std::fabs(det) < 1e-9) return false;
    out[0] = (m[4] * m[8] - m[5] * m[7]) / det, out[1] = (m[2] * m[7] - m[1] * m[8]) / det;
    out[2] = (m[1] * m[5] - m[2] * m[4]) / det, out[3] = (m[5] * m[6] - m[3] * m[8]) / det;
    out[4] = (m[0] * m[8] - m[2] * m[6]) / det, out[5] = (m[2] * m[3] - m[0] * m[5]) / det;
    out[6] = (m[3] * m[7] - m[4] * m[6]) / det, out[7] = (m[1] * m[6] - m[0] * m[7]) / det;
    out[8] = (m[0] * m[4] - m[1] * m[3]) / det;
    return true;
}

void Apply(const double m[9], const double v[3], double out[3]) {
    const double r[3] = {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
                         m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
    out[0] = r[0], out[1] = r[1], out[2] = r[2];
}

// A model's rotation taken apart: the rotation, and the lengths of its
// columns (the drawers scale the model's axes after turning it), with a
// mirroring scale on the first axis. False when an axis is scaled to
// nothing.
bool Decompose(const double m[9], double rotation[9], double scale[3]) {
    for (int j = 0; j < 3; ++j) {
        scale[j] = std::sqrt(m[j] * m[j] + m[3 + j] * m[3 + j] + m[6 + j] * m[6 + j]);
        if (scale[j] < 1e-6) return false;
    }
    if (Determinant(m) < 0) scale[0] = -scale[0];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) rotation[3 * i + j] = m[3 * i + j] / scale[j];
    return true;
}

// Records the game gave to new things, with how often.
constexpr uint32_t RENEWAL_SLOTS = 2048;
struct Renewal {
    uint32_t record;
    uint32_t count;  // 0: a free entry
};
Renewal g_renewals[RENEWAL_SLOTS];

uint32_t RenewalHash(uint32_t record) { return ((record >> 2) * 0x9E3779B1u >> 16) & (RENEWAL_SLOTS - 1); }

uint32_t Renewals(uint32_t record) {
    for (uint32_t n = 0, i = RenewalHash(record); n < RENEWAL_SLOTS; ++n, i = (i + 1) & (RENEWAL_SLOTS - 1)) {
        const Renewal& r = g_renewals[i];
        if (r.count == 0) return 0;
        if (r.record == record) return r.count;
    }
    return 0;
}

uint32_t Hash(const ProjectionModelId& id) {
    uint32_t h = id.drawer * 0x9E3779B1u ^ id.record * 0x85EBCA77u ^ id.slot * 0xC2B2AE3Du;
    return h ^ (h >> 15);
}

// The models of the kept frame (b) matched with those of the frame before
// (a) by their identity, for a camera whose rotation from a's camera space
// to b's is `turn` (row-major) and whose eye moved by `shift` in b's
// camera space. A model drawn in one frame only, whose slot changed hands
// (another model pack), whose set-up went from the world to the camera's
// own space, or that moved farther than a cut in one frame is drawn as the
// kept frame drew it, and so is one whose record the game gave to a new
// thing since (another renewal). Returns how many move between the frames.
uint32_t MatchModels(const ProjectionFrame& a, const ProjectionFrame& b, const double turn[9], const double shift[3]) {
    constexpr uint32_t SLOTS = 2 * PROJECTION_LOG_MODELS;
    static uint32_t table[SLOTS];  // index into a's models + 1
    std::memset(table, 0, sizeof(table));
    for (uint32_t i = 0; i < a.modelCount; ++i) {
        if (!a.models[i].placed) continue;
        for (uint32_t k = Hash(a.models[i].id) & (SLOTS - 1);; k = (k + 1) & (SLOTS - 1)) {
            if (table[k] == 0) {
                table[k] = i + 1;
                break;
            }
            // A second model under one identity (a drawer that draws one
            // record twice): neither can be told from the other.
            if (a.models[table[k] - 1].id == a.models[i].id) break;
        }
    }
    auto find = [&](const ProjectionModelId& id) -> const ProjectionModel* {
        for (uint32_t k = Hash(id) & (SLOTS - 1); table[k] != 0; k = (k + 1) & (SLOTS - 1))
            if (a.models[table[k] - 1].id == id) return &a.models[table[k] - 1];
        return nullptr;
    };
    uint32_t moving = 0;
    for (uint32_t j = 0; j < b.modelCount; ++j) {
        const ProjectionModel& mb = b.models[j];
        g_modelMoves[j].moves = false;
        g_modelStates[j] = SMOOTH_MODEL_NEW;
        const ProjectionModel* ma = mb.placed ? find(mb.id) : nullptr;
        if (!ma || ma->world != mb.world || ma->renewal != mb.renewal) continue;
        double ra[9], rb[9], ta[3], tb[3];
        for (int i = 0; i < 9; ++i) ra[i] = ma->rt[i] / 4096.0, rb[i] = mb.rt[i] / 4096.0;
        for (int i = 0; i < 3; ++i) ta[i] = ma->tr[i], tb[i] = mb.tr[i];
        double raKept[9], taKept[3];
        std::memcpy(raKept, ra, sizeof(ra));
        std::memcpy(taKept, ta, sizeof(ta));
        if (mb.world) {
            // The place before, seen from the kept frame's camera.
            Multiply(turn, ra, raKept);
            Apply(turn, ta, taKept);
            for (int i = 0; i < 3; ++i) taKept[i] -= shift[i];
        }
        ModelPair& p = g_modelPairs[j];
        double distance = 0;
        for (int i = 0; i < 3; ++i) {
            p.kept[i] = tb[i];
            p.back[i] = taKept[i] - tb[i];
            distance += p.back[i] * p.back[i];
        }
        if (std::sqrt(distance) > SMOOTH_CUT_DISTANCE) {
            g_modelStates[j] = SMOOTH_MODEL_CUT;
            continue;
        }
        double rotA[9], rotB[9], sa[3], sb[3], invA[9];
        if (!Decompose(raKept, rotA, sa) || !Decompose(rb, rotB, sb) || (sa[0] < 0) != (sb[0] < 0) ||
            !Invert(rb, p.inverse) || !Invert(ra, invA))
            continue;
        // rotA x rotB^T: from the kept orientation to the one before.
        double m[9];
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k)
                m[3 * i + k] = rotA[3 * i] * rotB[3 * k] + rotA[3 * i + 1] * rotB[3 * k + 1] + rotA[3 * i + 2] * rotB[3 * k + 2];
        AxisAngle(m, p.axis, p.angle);
        for (int i = 0; i < 3; ++i) p.scale[i] = sa[i] / sb[i];
        std::memcpy(p.r, rb, sizeof(rb));
        // The pose between: both frames drew one animation's poses (or one
        // static object) with as many vertices.
        p.posed = false;
        const ProjectionFrame& fa = a;
        if (ma->model == mb.model && ma->recordCount == mb.recordCount && mb.recordCount > 0 &&
            ma->firstRecord + ma->recordCount <= fa.recordCount && mb.firstRecord + mb.recordCount <= b.recordCount) {
            for (uint32_t v = 0; v < mb.recordCount; ++v) {
                const ProjectionRecord& va = fa.records[ma->firstRecord + v];
                const ProjectionRecord& vb = b.records[mb.firstRecord + v];
                double ca[3], cb[3], xa[3], xb[3];
                for (int i = 0; i < 3; ++i) ca[i] = double(va.sum[i]) / 4096.0 - ta[i], cb[i] = double(vb.sum[i]) / 4096.0 - tb[i];
                Apply(invA, ca, xa);
                Apply(p.inverse, cb, xb);
                double* o = &g_pose[3 * size_t(mb.firstRecord + v)];
                for (int i = 0; i < 3; ++i) {
                    o[i] = xa[i] - xb[i];
                    // Less than a 64th of a unit is the rounding of one pose.
                    if (std::fabs(o[i]) > 1.0 / 64) p.posed = true;
                }
            }
        }
        const bool moves = p.angle > 1e-9 || distance > 0 || std::fabs(p.scale[0] - 1) > 1e-9 ||
                           std::fabs(p.scale[1] - 1) > 1e-9 || std::fabs(p.scale[2] - 1) > 1e-9 || p.posed;
        g_modelStates[j] = moves ? SMOOTH_MODEL_MOVED : SMOOTH_MODEL_STILL;
        g_modelMoves[j].moves = moves;
        g_modelMoves[j].posed = p.posed;
        moving += moves;
    }
    return moving;
}

// Each moving model's move for the picture at alpha: the rotation back by
// (1 - alpha) of its arc, the scales and translation (1 - alpha) of the
// way back, the pose (1 - alpha) of the way toward the one before.
void ModelMovesAt(double alpha) {
    const double back = 1.0 - alpha;
    for (uint32_t j = 0; j < g_pair.models; ++j) {
        ModelMove& mv = g_modelMoves[j];
        if (!mv.moves) continue;
        const ModelPair& p = g_modelPairs[j];
        double d[9], r[9];
        RotationAbout(p.axis, p.angle * back, d);
        Multiply(d, p.r, r);
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k) r[3 * i + k] *= 1 + back * (p.scale[k] - 1);
        Multiply(r, p.inverse, mv.a);
        double t[3], at[3];
        for (int i = 0; i < 3; ++i) t[i] = p.kept[i] + back * p.back[i];
        Apply(mv.a, p.kept, at);
        for (int i = 0; i < 3; ++i) mv.b[i] = 4096.0 * (t[i] - at[i]);
        for (int i = 0; i < 9; ++i) mv.p[i] = 4096.0 * back * r[i];
    }
}

uint8_t g_keptBg[3] = {};  // the kept frame's background colour

// One picture between: the kept frame's batches with its world corners
// projected for the camera at alpha, presented; the open frame's own
// target is never touched.
void DrawBetween(double alpha) {
    GR_FlushBatches();
    const GR_FrameStats stats = GR_Stats;
    if (g_pair.models) ModelMovesAt(alpha);
    const ReprojectStats moved = KeptFrame_Reproject(MoveAt(g_pair, alpha), g_picture, g_pair.models ? g_modelMoves : nullptr,
                                                     g_pose, g_pair.cameraMoves);
    SmoothCounters.hiddenPolygons += moved.polygonsHidden;
    // The window itself when the frames' targets have its size and layout
    // (the picture needs no copy to the window: on a software renderer a
    // copy of the window's size costs about as much as a third of a
    // picture); else a target laid out as the frames'.
    GR_Surface surface = GR_WindowSurface();
    if (FrameSurface.width != surface.width || FrameSurface.height != surface.height ||
        !SameViewport(FrameSurface.viewport, surface.viewport)) {
        const GR_Surface* target = GR_Target(GR_BETWEEN_TARGET, FrameSurface);
        if (!target) return;
        surface = *target;
    } else {
        GR_ReadyWindow();
    }
    const KeptFrameRecord& k = KeptFrame;
    // The surface as the kept frame's begin left its own: the background,
    // and a stencil of zeros where its single primitives will write ones.
    // Without single primitives the stencil test stays off (nothing can
    // have written a one), so its stencil needs no clear.
    bool singles = false;
    for (uint32_t i = 0; i < k.splitCount && !singles; ++i) singles = k.splits[i].stencilMode != 0;
    const bool frameStencil = GR_State.stencilMayHoldOnes;
    if (GR_State.scissorOn) {
        gl::Disable(GL_SCISSOR_TEST);
        GR_State.scissorOn = false;
    }
    gl::BindFramebuffer(GL_FRAMEBUFFER, surface.framebuffer);
    // The clear colour the open frame left stays for the next frame's first
    // clear.
    GLfloat colour[4] = {0, 0, 0, 1};
    gl::GetFloatv(GL_COLOR_CLEAR_VALUE, colour);
    gl::ClearColor(g_keptBg[0] / 255.0f, g_keptBg[1] / 255.0f, g_keptBg[2] / 255.0f, 1.0f);
    if (singles) {
        gl::ClearDepth(1.0);
        gl::ClearStencil(0);
    }
    gl::Clear(GL_COLOR_BUFFER_BIT | (singles ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : 0));
    gl::ClearColor(colour[0], colour[1], colour[2], colour[3]);
    GR_State.stencilMayHoldOnes = false;
    // The kept frame's picture area (the surfaces have one layout).
    const GR_Viewport frameViewport = FrameViewport;
    FrameViewport = g_pair.viewport;
    gl::Viewport(FrameViewport.x, FrameViewport.y, FrameViewport.w, FrameViewport.h);
    GR_UploadVertices(g_picture, k.vertexCount);
    const DispEnv display = CurrentDispEnv;
    CurrentDispEnv = k.dispEnv;
    for (uint32_t i = 0; i < k.splitCount; ++i) GR_SubmitSplitOf(k.splits[i], i + 1 < k.splitCount);
    GR_FlushBatches();
    CurrentDispEnv = display;
    gl::BindVertexArray(0);
    FrameViewport = frameViewport;
    Show(surface, SMOOTH_PICTURE_BETWEEN, g_picture, k.vertexCount, alpha);
    ++SmoothCounters.between;
    // The open frame's surface and state back.
    GR_BindFrameSurface();
    GR_State.stencilMayHoldOnes = frameStencil;
    gl::Viewport(FrameViewport.x, FrameViewport.y, FrameViewport.w, FrameViewport.h);
    GR_Stats = stats;
}

bool CanDrawBetween() {
    return g_enabled && g_pair.ready && GR_ResourcesReady() && GR_Window && FrameOpen && g_begin.open &&
           g_begin.keep && g_begin.clears && !g_begin.touched && !FrameSaveRequest &&
           KeptFrame.serial == g_pair.keptSerial && FrameSurface.width == g_pair.width &&
           FrameSurface.height == g_pair.height && SameViewport(FrameViewport, g_pair.viewport) &&
           RenderWidth == g_pair.windowWidth && RenderHeight == g_pair.windowHeight;
}

}  // namespace

void ZerI_Smooth_SetEnabled(bool on) {
    g_enabled = on;
    g_drawEstimateNs = g_presentEstimateNs = 0;
    g_pair.ready = false;
    g_last = FrameFacts{};
    if (!on) g_holding = false;
    Arm(false);
}

bool ZerI_Smooth_Enabled() { return g_enabled; }

int ZerI_Smooth_ModelState(uint32_t model) { return model < g_stateCount ? g_modelStates[model] : -1; }

void ZerI_Smooth_RecordRenewed(uint32_t record) {
    // The renewals of a record found by its address (open addressing); a
    // record never leaves the table, and the game's pools hold far fewer
    // records than it has room for. Full, a record new to it is left out:
    // its things are matched by the draw routine's identity alone.
    for (uint32_t n = 0, i = RenewalHash(record); n < RENEWAL_SLOTS; ++n, i = (i + 1) & (RENEWAL_SLOTS - 1)) {
        Renewal& r = g_renewals[i];
        if (r.count != 0 && r.record != record) continue;
        r.record = record;
        // 0 is "never renewed": the count skips it when it wraps.
        if (++r.count == 0) r.count = 1;
        return;
    }
}

void ZerI_Smooth_BeginModel(uint32_t drawer, uint32_t record, uint32_t slot, uint32_t model, uint32_t frame) {
    if (ProjectionLogRecording) ProjectionLog_BeginModel({drawer, record, slot}, Renewals(record), model, frame);
}

void ZerI_Smooth_EndModel() {
    if (ProjectionLogRecording) ProjectionLog_EndModel();
}

void ZerI_Smooth_SetRefreshRate(double hz) {
    g_rate = hz > 0 ? hz : 0;
    g_drawEstimateNs = g_presentEstimateNs = 0;
}

double ZerI_Smooth_RefreshRate() {
    if (g_rate > 0) return g_rate;
    if (GR_Window) {
        SDL_DisplayMode mode;
        const int display = SDL_GetWindowDisplayIndex(GR_Window);
        if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
            return double(mode.refresh_rate);
    }
    return 60.0;
}

void GR_Smooth_FrameBegun() {
    g_begin.open = true;
    g_begin.keep = Ram_Read8(Ram(), KEEP_PICTURE_SWITCH_ADDRESS) != 0;
    g_begin.clears = CurrentDrawEnv.isbg != 0;
    g_begin.bg[0] = CurrentDrawEnv.bgR;
    g_begin.bg[1] = CurrentDrawEnv.bgG;
    g_begin.bg[2] = CurrentDrawEnv.bgB;
    g_begin.touched = false;
    // Camera-only pictures: only a frame that pictures between can follow
    // is recorded: the last frame was an ordinary one right before it, and
    // the camera the game has set for this one stands elsewhere (standing
    // still there are none, and the coprocessor, the packet parser and the
    // kept frame do nothing for smooth motion).
    // Moving models as well: every frame that can be an ordinary one is
    // recorded, the first of a pair too (its models' places are the ones
    // the next frame's move from), standing still or not.
    const bool models = !ZerI_Settings.smoothMotionCameraOnly;
    g_begin.recorded = g_enabled && g_begin.keep && g_begin.clears &&
                       (models || (g_last.ordinary && g_last.serial == g_frameEnds && !(ReadCamera() == g_last.camera)));
    Arm(g_begin.recorded);
    g_begin.keptSerial = KeptFrame.serial;
}

void GR_Smooth_WindowTouched() { g_begin.touched = true; }

void GR_Smooth_Present() {
    ++g_frameEnds;
    if (!g_enabled || !GR_Window || !GR_ResourcesReady()) {
        g_begin.open = false;
        g_holding = g_heldShown = false;
        g_pair.ready = false;
        Show(FrameSurface, SMOOTH_PICTURE_AT_ONCE);
        return;
    }
    const FrameFacts f = Facts();
    g_begin.open = false;
    g_pair.ready = false;
    g_stateCount = 0;
    if (!f.ordinary) {
        // Shown at once; a frame still held (one whose pacing sleep did not
        // put it up) is passed over.
        g_holding = g_heldShown = false;
        g_last = f;
        Show(FrameSurface, SMOOTH_PICTURE_AT_ONCE);
        return;
    }
    const bool follows = g_last.ordinary && g_last.serial + 1 == f.serial && g_last.width == f.width &&
                         g_last.height == f.height && SameViewport(g_last.viewport, f.viewport) &&
                         g_last.windowWidth == f.windowWidth && g_last.windowHeight == f.windowHeight &&
                         g_last.widescreen == f.widescreen;
    // This frame's picture waits in its target for the next frame end; the
    // last one's goes up now from its own.
    // (It went up at the end of the pacing sleep when the frame had one.)
    const bool late = g_holding && follows && g_heldTarget >= 0 && g_heldTarget != FrameTarget;
    if (late) {
        ShowHeldFrame();
    } else {
        Show(FrameSurface, SMOOTH_PICTURE_AT_ONCE);
    }
    g_heldTarget = FrameTarget;
    g_holding = FrameTarget >= 0;
    g_heldShown = false;

    if (follows && !f.captured) {
        // Not recorded: the camera stood still (or, recorded, its frame was
        // not found whole).
        if (f.camera == g_last.camera) ++SmoothCounters.stills;
    } else if (follows) {
        Pair p{};
        if (g_last.map != f.map || !MakePair(g_last, f, p)) {
            ++SmoothCounters.cuts;
        } else {
            ++SmoothCounters.pairs;
            const double shift = std::sqrt(p.shift[0] * p.shift[0] + p.shift[1] * p.shift[1] + p.shift[2] * p.shift[2]);
            p.cameraMoves = !(p.angle <= 1e-9 && shift == 0);
            // The models both frames drew, when the frame before was kept
            // right before this one (its log is the one closed before).
            uint32_t moving = 0;
            const ProjectionFrame* b = KeptFrame.projections;
            if (!ZerI_Settings.smoothMotionCameraOnly && g_last.captured && g_last.keptSerial + 1 == KeptFrame.serial &&
                b && KeptFrame.before) {
                // The rotation from the frame before's camera space to this
                // one's: B x A^T.
                double turn[9];
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j)
                        turn[3 * i + j] = f.view[3 * i] * g_last.view[3 * j] + f.view[3 * i + 1] * g_last.view[3 * j + 1] +
                                          f.view[3 * i + 2] * g_last.view[3 * j + 2];
                moving = MatchModels(*KeptFrame.before, *b, turn, p.shift);
                for (uint32_t j = 0; j < b->modelCount; ++j) {
                    SmoothCounters.modelsMoved += g_modelStates[j] == SMOOTH_MODEL_MOVED;
                    SmoothCounters.modelsNew += g_modelStates[j] == SMOOTH_MODEL_NEW;
                    SmoothCounters.modelsCut += g_modelStates[j] == SMOOTH_MODEL_CUT;
                }
                p.models = moving ? b->modelCount : 0;
                g_stateCount = b->modelCount;
            }
            // Neither the camera nor a model moved: the pictures between
            // would be this frame's own picture shown early.
            if (!p.cameraMoves && moving == 0) {
                ++SmoothCounters.stills;
            } else {
                p.ready = true;
                p.keptSerial = KeptFrame.serial;
                p.width = f.width;
                p.height = f.height;
                p.viewport = f.viewport;
                p.windowWidth = f.windowWidth;
                p.windowHeight = f.windowHeight;
                for (uint32_t i = 0; i < KeptFrame.splitCount && p.textureCount < 4; ++i) {
                    const uint32_t t = KeptFrame.splits[i].texture;
                    if (t == 0 || t == WhiteTexture || KeptFrame.splits[i].format == SPLIT_FORMAT_HOST) continue;
                    bool seen = false;
                    for (int j = 0; j < p.textureCount; ++j) seen |= p.textures[j] == t;
                    if (!seen) p.textures[p.textureCount++] = t;
                }
                g_pair = p;
                std::memcpy(g_keptBg, g_begin.bg, 3);
            }
        }
    }
    g_last = f;
}

namespace {
void SleepAndDraw(uint64_t startNs, uint64_t t0, uint32_t ms, uint64_t reserveNs, uint64_t (*now)(),
                  void (*delay)(uint32_t));

// Waits for what the GPU has been given to draw (the pacing sleep's thread
// has nothing else to do), so that a picture's time is its own.
void FinishQueued() {
    if (GR_ResourcesReady()) gl::Finish();
}

// A picture's cost as the estimates take it: at most a game frame's time,
// so that one stalled picture (the first of a run, a passing load) does not
// stop the pictures for long.
uint64_t Cost(uint64_t took) { return std::min<uint64_t>(took, uint64_t(1e9 / SMOOTH_GAME_RATE)); }

}  // namespace

void ZerI_Smooth_Sleep(uint64_t startNs, uint32_t ms, uint64_t (*now)(), void (*delay)(uint32_t)) {
    // The held frame goes up at the sleep's end: the sleep leaves it the
    // time the last ones took to put up, so that it goes up at the end and
    // the game's frames keep their pace.
    const bool show = g_enabled && g_holding && !g_heldShown && g_heldTarget >= 0 && g_heldTarget != FrameTarget;
    const uint64_t t0 = now();
    const uint64_t endNs = t0 + uint64_t(ms) * 1000000u;
    const uint64_t reserve = show ? std::min<uint64_t>(g_presentEstimateNs, endNs - t0) : 0;
    SleepAndDraw(startNs, t0, ms, reserve, now, delay);
    if (!show) return;
    FinishQueued();
    const uint64_t at = now();
    ShowHeldFrame();
    const uint64_t done = now();
    g_presentEstimateNs = (3 * g_presentEstimateNs + Cost(done - at)) / 4;
    if (done < endNs) {
        const uint32_t rest = uint32_t((endNs - done) / 1000000u);
        if (rest > 0) delay(rest);
    }
}

namespace {
void SleepAndDraw(uint64_t startNs, uint64_t t0, uint32_t ms, uint64_t reserveNs, uint64_t (*now)(),
                  void (*delay)(uint32_t)) {
    ++SmoothCounters.sleeps;
    SmoothCounters.sleptNs += uint64_t(ms) * 1000000u;
    const uint64_t endNs = t0 + uint64_t(ms) * 1000000u;
    // The pictures between are done by workEnd, where the held frame's turn
    // begins.
    const uint64_t workEnd = endNs - reserveNs;
    const uint32_t budget = uint32_t((workEnd - t0) / 1000000u);
    if (!CanDrawBetween()) {
        if (g_enabled) ++SmoothCounters.unpaired;
        g_pair.ready = false;
        if (budget > 0) delay(budget);
        return;
    }
    g_pair.ready = false;  // one pacing sleep per pair
    // The refresh instants: slot j starts at j x period. The game's pictures
    // take the slots they go up in (the last at startNs, the next at the
    // sleep's end); the pictures between fill the slots in between.
    const double display = ZerI_Smooth_RefreshRate();
    // The player's cap (a weak machine's choice) below the display's rate.
    const int cap = ZerI_Settings.smoothMotionRate;
    const double asked = cap > 0 && cap < display ? double(cap) : display;
    double rate = asked;
    // The instants inside the sleep at the rate asked for: the pictures
    // between that could be shown.
    auto instants = [&](double period, double origin) {
        auto slot = [&](uint64_t t) { return int64_t(std::floor((double(t) - origin) / period + 1e-6)); };
        return std::pair<int64_t, int64_t>(slot(startNs) + 1, slot(endNs));
    };
    const auto shown = instants(1e9 / asked, asked == display ? 0.0 : double(startNs));
    const uint64_t wanted = shown.second > shown.first ? uint64_t(shown.second - shown.first) : 0;
    SmoothCounters.slots += wanted;
    uint64_t drawn = 0;
    // A machine that draws a picture more slowly than the rate asks for
    // gets as many pictures between as it can draw, evenly spaced between
    // the game's own (40 a second: one halfway), instead of late ones
    // bunched together or a game frame kept waiting.
    const double cost = double(g_drawEstimateNs) * SMOOTH_COST_MARGIN;
    if (cost * rate > 1e9) {
        rate = SMOOTH_GAME_RATE * std::floor(1e9 / cost / SMOOTH_GAME_RATE);
        ++SmoothCounters.slowed;
    }
    if (rate <= SMOOTH_GAME_RATE) {
        // Not one fits: the next frames try again with a lower expectation,
        // so a passing load does not stop the pictures for good.
        g_drawEstimateNs -= g_drawEstimateNs / 8;
        SmoothCounters.skipped += wanted;
        if (budget > 0) delay(budget);
        return;
    }
    // The display's own instants, or those of a rate of this program's (the
    // cap, the machine's pace), counted from the last game picture so that
    // they fall evenly between the game's.
    const double origin = rate == display ? 0.0 : double(startNs);
    const double period = 1e9 / rate;
    const auto [first, last] = instants(period, origin);
    const double span = double(endNs - (startNs < endNs ? startNs : endNs));
    uint32_t slept = 0;
    // Each picture is begun as long before its instant as the last ones
    // took to draw, so that it goes up at the instant.
    const uint64_t lead = g_drawEstimateNs;
    for (int64_t j = first; j < last; ++j) {
        const uint64_t t = uint64_t(std::llround(origin + double(j) * period));
        const uint64_t begin = t > lead ? t - lead : 0;
        uint64_t at = now();
        if (at < begin) {
            const uint32_t wait = uint32_t((begin - at) / 1000000u);
            if (slept + wait > budget) break;
            if (wait > 0) {
                delay(wait);
                slept += wait;
            }
            at = now();
        }
        // What the GPU still has to draw (the last game frame's batches) goes
        // before the picture: its cost is the picture's own, and its time
        // the one it can begin at.
        FinishQueued();
        at = now();
        // A picture that cannot go up in time is passed over: more than half
        // a period after its instant it would come nearer the next instant
        // than its own, bunched with the next picture; after the sleep's end
        // it would hold up the game's own picture.
        if (at >= workEnd) break;
        if (double(at + lead) > double(t) + period / 2 || at + lead > workEnd) continue;
        double alpha = span > 0 ? double(t - (startNs < t ? startNs : t)) / span : 1.0;
        if (alpha > 1) alpha = 1;
        DrawBetween(alpha);
        ++drawn;
        const uint64_t took = now() - at;
        SmoothCounters.drawNs += took;
        // What the next picture will take: the last ones' cost, so that one
        // slow picture (a passing load) does not change it at once.
        g_drawEstimateNs = (3 * g_drawEstimateNs + Cost(took)) / 4;
    }
    SmoothCounters.skipped += wanted > drawn ? wanted - drawn : 0;
    const uint64_t at = now();
    uint32_t rest = at < workEnd ? uint32_t((workEnd - at) / 1000000u) : 0;
    if (rest > budget - std::min(slept, budget)) rest = budget - std::min(slept, budget);
    if (rest > 0) delay(rest);
}
}  // namespace

int GR_Smooth_PinnedTextures(uint32_t* names, int max) {
    if (!g_pair.ready) return 0;
    int n = 0;
    for (int i = 0; i < g_pair.textureCount && n < max; ++i) names[n++] = g_pair.textures[i];
    return n;
}

void GR_Smooth_Finalise() {
    g_holding = false;
    g_heldTarget = -1;
    g_pair = Pair{};
    g_begin = FrameBegin{};
    g_last = FrameFacts{};
    g_enabled = false;
    Arm(false);
}
