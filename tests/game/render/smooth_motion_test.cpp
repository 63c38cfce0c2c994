// Smooth motion on the demo disc, booted in the game harness: the pictures
// between the game's frames while the player turns and walks on map 0.
//
// The pacing runs on a clock that only its sleeps move: every game frame
// takes its 50 ms of sleep, and the pictures between go up at the refresh
// instants inside it, whatever the machine's load.
//
// Expected positions come from the rules: the map's cells and tile models
// (the demo disc's data), the camera of the two game frames (its angles and
// eye from RAM), the camera between them (each angle by the shorter way
// round, the eye along the line), the view matrix RotX(pitch) x RotZ(roll)
// x RotY(-yaw) of the camera set-up, and the projection with distance 200
// about the screen centre (160, 120).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "console/system/vsync.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "game/core/body_collision.h"
#include "game/objects/effect_pool.h"
#include "game/player/player_record.h"
#include "game/player/player_stats.h"
#include "game/player/weapon.h"
#include "platform/gpu/draw_splits.h"
#include "platform/gpu/kept_frame.h"
#include "platform/gpu/vram.h"
#include "platform/input/pad.h"
#include "platform/render/frame.h"
#include "platform/render/gl_api.h"
#include "platform/render/render_context.h"
#include "platform/render/renderer.h"
#include "platform/render/smooth_motion.h"
#include "platform/system/settings.h"
#include "platform/system/zeri_system.h"
#include "tests/support/game_harness.h"
#include "tests/support/loopback_sound.h"
#include "tests/support/wave_capture.h"
#include "tools/lib/demo_hud.h"
#include "tools/lib/demo_enemies.h"
#include "tools/lib/demo_objects.h"
#include "tools/lib/demo_player.h"
#include "tools/lib/demo_render.h"

namespace {

// Console addresses from the game's own layout: the camera block's view
// position (three s32) and view angles (three s16: about X, Y, Z), the
// map's current ids, the map-loading flag, the tint mode byte (255: no
// fade), the live map grid (80 x 80 cells of 10 bytes, layer 2 at +5).
constexpr uint32_t VIEW_POSITION_ADDR = 0x80194F2C;
constexpr uint32_t VIEW_ANGLES_ADDR = 0x80194F3C;
constexpr uint32_t MAP_ID_ADDR = 0x801779D8;
constexpr uint32_t MAP_LOADING_ADDR = 0x801779D4;
constexpr uint32_t TINT_MODE_ADDR = 0x80194DF9;
constexpr uint32_t MAP_GRID_ADDR = 0x801CBD74;

// The pacing's clock: only its sleeps move it. The tick thread is held off
// its hook meanwhile and each frame's tick wait counts one tick instead, so
// the tick count and the game's vertical-blank callback go once a frame,
// not as often as the host's clock happens to tick during a run.
struct SleepClock {
    static inline SleepClock* current = nullptr;
    GameHarness* h = nullptr;
    uint64_t now = 0;
    bool locked = false;
    void Install(GameHarness& harness) {
        h = &harness;
        current = this;
        ZerI_Sys_LockIntr();
        locked = true;
        // The tick count the game reads back from the wait starts where the
        // boot left it: from 0 in every run, one a frame.
        VSyncCounter.store(0);
        // The sound is mixed in game time from here on: the voices the game
        // finds still playing are those game time leaves playing, whatever a
        // frame cost in wall time.
        LoopbackSound_MixTicks();
        VSync_SetTiming({[] { return current->now; }, [](uint32_t ms) { current->now += uint64_t(ms) * 1000000u; },
                         [] {
                             if (VSyncHook.load() == VSync_CountGuestTick) VSync_CountGuestTick();
                             VSyncCounter.fetch_add(1);
                             LoopbackSound_MixTicks();
                             current->h->NotifyPresent();
                         }});
    }
    ~SleepClock() {
        if (locked) ZerI_Sys_UnlockIntr();
        if (current == this) current = nullptr;
    }
};

uint64_t Hash(const void* data, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint64_t h = 1469598103934665603ull;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * 1099511628211ull;
        h ^= h >> 29;
    }
    for (; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// The window's back buffer, rows from the top.
std::vector<uint8_t> ReadWindow() {
    const int w = RenderWidth, h = RenderHeight;
    std::vector<uint8_t> up(size_t(w) * size_t(h) * 4), out(up.size());
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl::ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, up.data());
    for (int y = 0; y < h; ++y)
        std::memcpy(&out[size_t(y) * size_t(w) * 4], &up[size_t(h - 1 - y) * size_t(w) * 4], size_t(w) * 4);
    return out;
}

// The camera of a game frame, as the camera block holds it.
struct Camera {
    double angle[3];  // about X, Y, Z, in 4096ths of a turn
    double eye[3];
};
Camera ReadCamera(const uint8_t* ram) {
    Camera c{};
    for (uint32_t i = 0; i < 3; ++i) {
        c.angle[i] = double(int16_t(Ram_Read16(ram, VIEW_ANGLES_ADDR + 2 * i)));
        c.eye[i] = double(int32_t(Ram_Read32(ram, VIEW_POSITION_ADDR + 4 * i)));
    }
    return c;
}
// The camera part of the way from a to b: angles the shorter way round.
Camera Between(const Camera& a, const Camera& b, double alpha) {
    Camera c{};
    for (int i = 0; i < 3; ++i) {
        double d = std::fmod(b.angle[i] - a.angle[i], 4096.0);
        if (d > 2048) d -= 4096;
        if (d < -2048) d += 4096;
        c.angle[i] = a.angle[i] + alpha * d;
        c.eye[i] = a.eye[i] + alpha * (b.eye[i] - a.eye[i]);
    }
    return c;
}

struct Mat {
    double m[9];
};
Mat Mul(const Mat& a, const Mat& b) {
    Mat r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) r.m[3 * i + j] += a.m[3 * i + k] * b.m[3 * k + j];
    return r;
}
double Radians(double a) { return a * 2.0 * 3.14159265358979323846 / 4096.0; }
// RotX: rows (1, 0, 0), (0, c, -s), (0, s, c); RotY: (c, 0, -s), (0, 1, 0),
// (s, 0, c); RotZ: (c, -s, 0), (s, c, 0), (0, 0, 1).
Mat RotX(double a) {
    const double c = std::cos(Radians(a)), s = std::sin(Radians(a));
    return Mat{{1, 0, 0, 0, c, -s, 0, s, c}};
}
Mat RotY(double a) {
    const double c = std::cos(Radians(a)), s = std::sin(Radians(a));
    return Mat{{c, 0, -s, 0, 1, 0, s, 0, c}};
}
Mat RotZ(double a) {
    const double c = std::cos(Radians(a)), s = std::sin(Radians(a));
    return Mat{{c, -s, 0, s, c, 0, 0, 0, 1}};
}
Mat ViewOf(const Camera& c) { return Mul(Mul(RotX(c.angle[0]), RotZ(c.angle[2])), RotY(-c.angle[1])); }

struct Screen {
    double x, y;
    bool valid;
};
// A world point on the screen of camera c: projection distance 200 about
// (160, 120); not valid at or behind half the distance.
Screen Project(const Camera& c, const double w[3]) {
    const Mat v = ViewOf(c);
    const double d[3] = {w[0] - c.eye[0], w[1] - c.eye[1], w[2] - c.eye[2]};
    double p[3];
    for (int i = 0; i < 3; ++i) p[i] = v.m[3 * i] * d[0] + v.m[3 * i + 1] * d[1] + v.m[3 * i + 2] * d[2];
    if (p[2] < 150) return {0, 0, false};
    return {160 + 200 * p[0] / p[2], 120 + 200 * p[1] / p[2], true};
}

// The tile models' vertices, from the TMD's published layout: a 12-byte
// header (id, flags, object count), 28-byte object records (vertex
// offset, count, normal offset, count, primitive offset, count, scale),
// offsets from the start of the object table; vertices of four s16 (x, y,
// z, pad).
std::vector<std::vector<std::array<double, 3>>> TileVertices() {
    const std::vector<uint8_t> tmd = tools::DemoTileModels();
    auto u32 = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, &tmd[at], 4);
        return v;
    };
    std::vector<std::vector<std::array<double, 3>>> out;
    const uint32_t objects = u32(8);
    for (uint32_t o = 0; o < objects; ++o) {
        const size_t rec = 12 + 28 * size_t(o);
        const uint32_t top = u32(rec), n = u32(rec + 4);
        std::vector<std::array<double, 3>> v;
        for (uint32_t i = 0; i < n; ++i) {
            int16_t xyz[3];
            std::memcpy(xyz, &tmd[12 + top + 8 * i], 6);
            v.push_back({double(xyz[0]), double(xyz[1]), double(xyz[2])});
        }
        out.push_back(v);
    }
    return out;
}

// The world points of the map's tiles within `radius` cells of the eye:
// each layer's model at its cell's centre and floor (y = -height x 128),
// turned by its quarter turns (a model point (x, y, z) becomes (x, y, z),
// (z, y, -x), (-x, y, -z), (-z, y, x)).
std::vector<std::array<double, 3>> TilePoints(const uint8_t* ram, const Camera& c, int radius) {
    static const auto models = TileVertices();
    std::vector<std::array<double, 3>> out;
    const int cx = int(std::floor(c.eye[0] / 2048)), cz = int(std::floor(c.eye[2] / 2048));
    for (int z = std::max(0, cz - radius); z <= std::min(79, cz + radius); ++z)
        for (int x = std::max(0, cx - radius); x <= std::min(79, cx + radius); ++x)
            for (uint32_t layer : {0u, 5u}) {
                const uint32_t at = MAP_GRID_ADDR + 800 * uint32_t(z) + 10 * uint32_t(x) + layer;
                const uint8_t model = Ram_Read8(ram, at);
                if (model >= 240 || model >= models.size()) continue;
                const double height = Ram_Read8(ram, at + 1);
                const int turns = Ram_Read8(ram, at + 2) & 3;
                for (const auto& v : models[model]) {
                    double t[3];
                    switch (turns) {
                    case 0: t[0] = v[0], t[1] = v[1], t[2] = v[2]; break;
                    case 1: t[0] = v[2], t[1] = v[1], t[2] = -v[0]; break;
                    case 2: t[0] = -v[0], t[1] = v[1], t[2] = -v[2]; break;
                    default: t[0] = -v[2], t[1] = v[1], t[2] = v[0]; break;
                    }
                    out.push_back({x * 2048.0 + 1024 + t[0], -height * 128 + t[1], z * 2048.0 + 1024 + t[2]});
                }
            }
    return out;
}

// Every picture the window shows, as the presentation hands it over.
// What a game frame drew with, read when its picture is handed over.
struct FrameFact {
    Camera camera;
    uint8_t map, tint;
    bool loading;
};
FrameFact ReadFacts(const uint8_t* ram) {
    return {ReadCamera(ram), Ram_Read8(ram, MAP_ID_ADDR), Ram_Read8(ram, TINT_MODE_ADDR),
            Ram_Read16(ram, MAP_LOADING_ADDR) != 0};
}

struct Shown {
    uint32_t frame;   // the loop frame it went up in
    int kind;
    double alpha;
    std::vector<BatchVertex> vertices;  // pictures between
    std::vector<uint8_t> window;        // when the test asks for the pixels
    FrameFact facts;                    // game pictures: the frame just drawn
};
struct PictureLog {
    static inline PictureLog* current = nullptr;
    uint32_t frame = 0;
    bool keepVertices = false;
    uint32_t windowFrom = UINT32_MAX, windowTo = 0;  // frames whose pixels are read
    std::vector<Shown> shown;
    void Install() {
        current = this;
        SmoothPictureHook = [](int kind, const void* vertices, uint32_t count, double alpha) {
            PictureLog& l = *current;
            Shown s{l.frame, kind, alpha, {}, {}, {}};
            if (kind != SMOOTH_PICTURE_BETWEEN) s.facts = ReadFacts(ConsoleRAM);
            if (l.keepVertices && vertices) {
                const auto* v = static_cast<const BatchVertex*>(vertices);
                s.vertices.assign(v, v + count);
            }
            if (l.frame >= l.windowFrom && l.frame <= l.windowTo) s.window = ReadWindow();
            l.shown.push_back(std::move(s));
        };
    }
    ~PictureLog() {
        if (current == this) {
            SmoothPictureHook = nullptr;
            current = nullptr;
        }
    }
    size_t Count(uint32_t frame, int kind) const {
        size_t n = 0;
        for (const Shown& s : shown) n += s.frame == frame && s.kind == kind;
        return n;
    }
};

constexpr uint32_t P = PLAYER_RECORD;
int32_t Centre(int cell) { return cell * 2048 + 1024; }

// Moves the player between two frames (the footprint with it), standing on
// map 0's floor on the upper layer, facing yaw, at rest.
void PlacePlayer(GameHarness& g, int32_t x, int32_t z, int32_t yaw) {
    uint8_t* ram = g.ram;
    Core_Call(ram, g.cpu, MarkFootprint,
              {Ram_Read32(ram, P + PLAYER_X), Ram_Read32(ram, P + PLAYER_Z), 800, uint32_t(-1)});
    Ram_Write32(ram, P + PLAYER_X, uint32_t(x));
    Ram_Write32(ram, P + PLAYER_Y, uint32_t(tools::DEMO_MAP0_FLOOR_Y));
    Ram_Write32(ram, P + PLAYER_Z, uint32_t(z));
    Ram_Write16(ram, P + PLAYER_YAW, uint16_t(yaw));
    Ram_Write16(ram, P + PLAYER_LAYER_OFFSET, 5);
    for (uint32_t m : {PLAYER_STRAFE_VELOCITY, PLAYER_FORWARD_VELOCITY, PLAYER_TURN_VELOCITY}) Ram_Write16(ram, P + m, 0);
    Core_Call(ram, g.cpu, MarkFootprint, {uint32_t(x), uint32_t(z), 800, 1});
}

// ---------------------------------------------------------------------------
// One scripted run of the game three times: with smooth motion on and off
// in the 640 x 480 window, and on in a 1280 x 960 window drawing at the
// internal resolution 2x (640 x 480 as well) with the rate capped at 40
// pictures a second (one between each two game frames): the player runs
// up to the golem, which wakes, walks up and strikes the player; swings the
// weapon at it; looses an arrow from the bow; turns and walks; takes the key
// (its close-up confirmed); opens the in-game menu and leaves it, and walks
// on.
// At the start of every loop frame RAM, video memory and the last frame's
// picture (the frame end's copy of it) are the same in all runs.
struct Trace {
    std::vector<uint64_t> ram, vram, picture;
    uint64_t between = 0, late = 0;
    uint32_t menuFrames = 0;
    // What the script made happen: frames the golem walked in (its slot
    // active, its position changed), arrows loosed, the key taken (its
    // lock's count in the inventory), models moved in pictures between,
    // the golem's strike.
    uint32_t golemSteps = 0, arrowsLoosed = 0, keys = 0, modelsMoved = 0;
    // Frames of the golem's strike, and the HP its blow took.
    uint32_t strikeFrames = 0, struck = 0;
};

Trace RunScript(const std::string& mode) {
    Trace t;
    GameHarness h;
    h.smoothMotion = true;
    const bool smooth = mode != "off";
    // The player's setting, in the folder the game runs in.
    if (mode != "on") {
        FILE* f = std::fopen(h.Folder().File(SETTINGS_FILE_NAME).c_str(), "w");
        std::fputs(smooth ? "[window]\nwidth = 1280\nheight = 960\nsmooth_motion_rate = 40\n"
                            "[graphics]\ninternal_resolution = \"2x\"\n"
                          : "[window]\nsmooth_motion = false\n",
                   f);
        std::fclose(f);
    }
    if (!h.Boot()) {
        ADD_FAILURE() << h.Failure();
        return t;
    }
    EXPECT_EQ(ZerI_Smooth_Enabled(), smooth);
    SleepClock clock;
    clock.Install(h);
    bool inLoop = false;
    uint32_t menuStart = 0;
    h.menuHook = [&](GameHarness& g, uint32_t frame) {
        if (!inLoop) return g.PlayMenus(frame);
        // The in-game menu: left with its button once it is up.
        if (menuStart == 0) menuStart = frame;
        ++t.menuFrames;
        const uint32_t rel = frame - menuStart;
        if (rel == 3 || rel == 4) g.SetButtons({PAD_TRIANGLE});
        else g.SetButtons({});
    };
    // The key's close-up (a loop of its own, from the press that takes it):
    // the press let go, then confirmed after the lift and some spin.
    uint32_t presents = 0, closeUp = 0;
    h.presentHook = [&](GameHarness& g, uint32_t) {
        ++presents;
        if (closeUp == 0) return;
        if (presents == closeUp + 2) g.SetButtons({});
        if (presents == closeUp + 16) g.SetButtons({PAD_CIRCLE});
        if (presents == closeUp + 18) g.SetButtons({});
    };
    const uint64_t between = SmoothCounters.between, late = SmoothCounters.late;
    const uint64_t moved = SmoothCounters.modelsMoved;
    uint32_t golemAt = 0;
    uint8_t arrows = 0;
    uint16_t hpBefore = 0;
    // The swing at the golem, after its blow has landed; the rest of the
    // script follows it.
    constexpr uint32_t SWING_AT = 36;
    // The enemy actions' id of the standing strike.
    constexpr uint8_t STANDING_STRIKE = 4;
    h.Run(150, [&](GameHarness& g, uint32_t frame) {
        inLoop = true;
        uint8_t* ram = g.ram;
        if (frame == 0) {
            EXPECT_TRUE(LoopbackSound_Ready()) << "the sound mixed in game time";
        }
        t.ram.push_back(Hash(g.ram, RAM_SIZE));
        t.vram.push_back(Hash(VRAM, sizeof(VRAM)));
        const GameHarness::Picture p = g.ReadFramebuffer();
        t.picture.push_back(Hash(p.rgba.data(), p.rgba.size()));
        // From the start toward the golem, which wakes as the player comes
        // into its ring and walks up (enemy slot 0 at 0x8016E608: activity
        // +9, 1 active; position x +44).
        const uint32_t x = Ram_Read32(ram, 0x8016E608 + 44);
        if (Ram_Read8(ram, 0x8016E608 + 9) == 1 && frame > 0 && x != golemAt) ++t.golemSteps;
        golemAt = x;
        // A run up (the action button held) into its strike's range while
        // it wanders: it chooses its standing strike (action 4), whose blow
        // lands at the key frame of the strike's animation; then a swing at it.
        if (frame == 4) g.SetButtons({PAD_UP, PAD_CIRCLE});
        if (frame == 20) g.SetButtons({});
        // The strike's frames (the golem's action +14), and the HP its blow
        // took (the player's HP at +0x14 of the player record) before the
        // swing.
        const bool striking = Ram_Read8(ram, 0x8016E608 + 14) == STANDING_STRIKE;
        t.strikeFrames += striking;
        const uint16_t hp = Ram_Read16(ram, P + PLAYER_HP);
        if (frame > 0 && frame <= SWING_AT && striking && hp < hpBefore) t.struck += uint32_t(hpBefore - hp);
        hpBefore = hp;
        if (frame == SWING_AT) g.SetButtons({PAD_CROSS});
        if (frame == SWING_AT + 2) g.SetButtons({});
        // The bow with three arrows, drawn for twelve frames, let go.
        if (frame == SWING_AT + 4) {
            Ram_Write8(ram, INVENTORY + ITEM_BOW_ARROW, 3);
            Core_Call(ram, g.cpu, EquipWeapon, {tools::DEMO_WEAPON_BOW});
        }
        if (frame == SWING_AT + 6) {
            g.SetButtons({PAD_CROSS});
            Core_Call(ram, g.cpu, StartWeaponSwing, {SWING_NORMAL});
        }
        if (frame == SWING_AT + 18) g.SetButtons({});
        if (frame == SWING_AT + 20) g.SetButtons({PAD_R1, PAD_UP});
        if (frame == SWING_AT + 28) {
            g.SetButtons({PAD_L1, PAD_UP});
            arrows = uint8_t(3 - Ram_Read8(ram, INVENTORY + ITEM_BOW_ARROW));
        }
        // The key, a thousand units north of it, facing it (south).
        if (frame == SWING_AT + 34) {
            g.SetButtons({});
            PlacePlayer(g, Centre(tools::DEMO_KEY_CELL.x), Centre(tools::DEMO_KEY_CELL.z) - 1000, 0);
        }
        if (frame == SWING_AT + 37) {
            g.SetButtons({PAD_CIRCLE});
            closeUp = presents;
        }
        if (frame == SWING_AT + 53) g.SetButtons({PAD_TRIANGLE});
        if (frame == SWING_AT + 55) g.SetButtons({});
        if (frame == SWING_AT + 73) g.SetButtons({PAD_L1, PAD_DOWN});
        if (frame == 149) t.keys = Ram_Read8(ram, INVENTORY + tools::DEMO_KEY_LOCK);
    });
    t.between = SmoothCounters.between - between;
    t.late = SmoothCounters.late - late;
    t.arrowsLoosed = arrows;
    t.modelsMoved = uint32_t(SmoothCounters.modelsMoved - moved);
    return t;
}

// Each run in a process of its own (this program run again for one child
// test): a boot starts from the program's fresh state, as the program does.
TEST(SmoothMotionChild, OneRun) {
    const char* out = std::getenv("DM_SMOOTH_RUN_OUT");
    const char* mode = std::getenv("DM_SMOOTH_MOTION");
    if (!out || !mode) GTEST_SKIP() << "runs as a child of SmoothMotion.TheGameComputesTheSameWithItOnAndOff";
    const Trace t = RunScript(mode);
    FILE* f = std::fopen(out, "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "%llu %llu %u %u %u %u %u %u %u\n", (unsigned long long)t.between, (unsigned long long)t.late,
                 t.menuFrames, t.golemSteps, t.arrowsLoosed, t.keys, t.modelsMoved, t.strikeFrames, t.struck);
    for (size_t i = 0; i < t.ram.size(); ++i)
        std::fprintf(f, "%016llx %016llx %016llx\n", (unsigned long long)t.ram[i], (unsigned long long)t.vram[i],
                     (unsigned long long)t.picture[i]);
    std::fclose(f);
}

Trace RunChild(const std::string& mode, const std::string& path) {
    Trace t;
    const std::string cmd = "DM_SMOOTH_RUN_OUT='" + path + "' DM_SMOOTH_MOTION=" + mode + " '" + SelfExecutable() +
                            "' --gtest_filter=SmoothMotionChild.OneRun >'" + path + ".log' 2>&1";
    if (std::system(cmd.c_str()) != 0) {
        ADD_FAILURE() << "the child run failed: " << path << ".log";
        return t;
    }
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return t;
    unsigned long long between = 0, late = 0, a, b, c;
    unsigned menu = 0;
    if (std::fscanf(f, "%llu %llu %u %u %u %u %u %u %u", &between, &late, &menu, &t.golemSteps, &t.arrowsLoosed, &t.keys,
                    &t.modelsMoved, &t.strikeFrames, &t.struck) == 9) {
        t.between = between, t.late = late, t.menuFrames = menu;
        while (std::fscanf(f, "%llx %llx %llx", &a, &b, &c) == 3) {
            t.ram.push_back(a);
            t.vram.push_back(b);
            t.picture.push_back(c);
        }
    }
    std::fclose(f);
    return t;
}

TEST(SmoothMotion, TheGameComputesTheSameWithItOnAndOff) {
    TempDir dir("dm_smooth_runs");
    // The three runs side by side: each is a process of its own.
    Trace on, off, scaled;
    std::thread runs[3] = {std::thread([&] { on = RunChild("on", dir.File("on")); }),
                           std::thread([&] { off = RunChild("off", dir.File("off")); }),
                           std::thread([&] { scaled = RunChild("scaled", dir.File("scaled")); })};
    for (std::thread& r : runs) r.join();
    ASSERT_EQ(on.ram.size(), 150u);
    ASSERT_EQ(off.ram.size(), 150u);
    ASSERT_EQ(scaled.ram.size(), 150u);
    EXPECT_GT(on.menuFrames, 0u) << "the script opened the menu";
    EXPECT_EQ(on.menuFrames, off.menuFrames);
    EXPECT_EQ(scaled.menuFrames, off.menuFrames);
    EXPECT_GT(off.golemSteps, 5u) << "the golem walked";
    EXPECT_GT(off.strikeFrames, 10u) << "the golem's strike ran";
    EXPECT_GT(off.struck, 0u) << "the golem's blow took the player's HP";
    EXPECT_EQ(off.arrowsLoosed, 1u) << "an arrow loosed";
    EXPECT_EQ(off.keys, 1u) << "the key taken";
    EXPECT_GT(on.modelsMoved, 60u) << "the golem (its strike too), the weapon, the arrow moved in the pictures between";
    EXPECT_EQ(off.modelsMoved, 0u);
    // On, the turns and walks had their pictures between; off, none.
    EXPECT_GE(on.between, 2u * 60) << "two a game frame while the camera moves";
    EXPECT_GT(on.late, 60u);
    EXPECT_EQ(2 * scaled.between, on.between) << "one picture between a pair at 40 a second, two at 60";
    EXPECT_EQ(off.between, 0u);
    EXPECT_EQ(off.late, 0u);
    for (const Trace* other : {&on, &scaled}) {
        SCOPED_TRACE(other == &on ? "smooth motion on" : "at 2x in a 1280 x 960 window");
        for (size_t f = 0; f < off.ram.size(); ++f) {
            EXPECT_EQ(other->ram[f], off.ram[f]) << "RAM at loop frame " << f;
            EXPECT_EQ(other->vram[f], off.vram[f]) << "video memory at loop frame " << f;
            EXPECT_EQ(other->picture[f], off.picture[f]) << "the picture of the frame before loop frame " << f;
            if (other->ram[f] != off.ram[f] || other->vram[f] != off.vram[f] || other->picture[f] != off.picture[f])
                break;
        }
    }
}

}  // namespace
namespace {

// A run of the demo's map 0 with the player turning and walking from loop
// frame 5 on, the picture log and the cameras of every frame.
struct Walk {
    GameHarness h;
    SleepClock clock;
    PictureLog log;
    std::vector<Camera> camera;        // camera[n]: the camera of loop frame n (read at frame n + 1)
    std::vector<uint64_t> presents;    // presents[n]: pictures put up before loop frame n began
    bool Boot() {
        h.smoothMotion = true;
        if (!h.Boot()) return false;
        clock.Install(h);
        log.Install();
        return true;
    }
    void Run(uint32_t frames, const std::function<void(GameHarness&, uint32_t)>& script = {}) {
        h.Run(frames, [&](GameHarness& g, uint32_t frame) {
            log.frame = frame;
            if (frame > 0) camera.push_back(ReadCamera(g.ram));
            presents.push_back(SmoothCounters.presents);
            if (frame == 5) g.SetButtons({PAD_R1, PAD_UP});
            if (script) script(g, frame);
        });
    }
};

// While the player turns and walks, each game frame brings the pictures of
// the refresh instants that fall in its 50 ms: three at 60 Hz (two between
// and the frame's own), 3.75 at 75 Hz, 7.2 at 144 Hz, and the display's
// own rate (60 when it does not say) by default. At 60 Hz the two between
// show the camera a third and two thirds of the way. The player's cap on
// the rate below the display's gives that many pictures a second, evenly
// between the game's: 40 one halfway, 60 of a 144 Hz display two.
TEST(SmoothMotion, PicturesPerGameFrameFollowTheRefreshRate) {
    Walk w;
    ASSERT_TRUE(w.Boot()) << w.h.Failure();
    struct Stretch {
        double rate;  // 0: the display's
        int cap;      // the setting: 0 the display's rate
        uint32_t from, to;  // loop frames
    };
    const Stretch stretches[] = {{60, 0, 10, 30},  {75, 0, 30, 50},  {144, 0, 50, 70}, {0, 0, 70, 90},
                                 {50, 0, 90, 110}, {60, 40, 110, 120}, {144, 60, 120, 130}, {60, 1000, 130, 140}};
    double displayRate = 0;
    std::vector<uint32_t> kept;  // kept[n]: frames kept for pictures between before loop frame n
    // Camera-only pictures before the turn: standing, nothing of the game
    // moves them.
    ZerI_Settings.smoothMotionCameraOnly = true;
    w.Run(141, [&](GameHarness&, uint32_t frame) {
        kept.push_back(KeptFrame.serial);
        if (frame == 10) ZerI_Settings.smoothMotionCameraOnly = false;
        for (const Stretch& s : stretches)
            if (frame == s.from) {
                ZerI_Smooth_SetRefreshRate(s.rate);
                ZerI_Settings.smoothMotionRate = s.cap;
            }
        if (frame == 70) displayRate = ZerI_Smooth_RefreshRate();
    });
    ZerI_Smooth_SetRefreshRate(0);
    ZerI_Settings.smoothMotionRate = SETTINGS_RATE_DISPLAY;
    ASSERT_EQ(w.presents.size(), 141u);
    for (const Stretch& s : stretches) {
        const double display = s.rate > 0 ? s.rate : displayRate;
        const double rate = s.cap > 0 && s.cap < display ? s.cap : display;
        SCOPED_TRACE("rate " + std::to_string(rate));
        // Pictures put up in frames from .. to - 1 (from one frame's start to
        // the next one's).
        const double shown = double(w.presents[s.to] - w.presents[s.from]);
        const double frames = double(s.to - s.from);
        EXPECT_NEAR(shown, rate * 0.05 * frames, 1.0);
        for (uint32_t f = s.from; f < s.to; ++f) {
            EXPECT_EQ(w.log.Count(f, SMOOTH_PICTURE_LATE), 1u) << "the game's own picture, frame " << f;
            if (rate == 60) {
                EXPECT_EQ(w.presents[f + 1] - w.presents[f], 3u) << "frame " << f;
            }
        }
    }
    // The two pictures between of a 60 Hz frame: a third and two thirds;
    // capped at 40, one halfway; at 60 on a 144 Hz display, again a third
    // and two thirds.
    auto alphas = [&](uint32_t frame) {
        std::vector<double> a;
        for (const Shown& s : w.log.shown)
            if (s.frame == frame && s.kind == SMOOTH_PICTURE_BETWEEN) a.push_back(s.alpha);
        return a;
    };
    for (uint32_t frame : {20u, 125u}) {
        const std::vector<double> a = alphas(frame);
        ASSERT_EQ(a.size(), 2u) << "frame " << frame;
        EXPECT_NEAR(a[0], 1.0 / 3, 1e-6);
        EXPECT_NEAR(a[1], 2.0 / 3, 1e-6);
    }
    const std::vector<double> halfway = alphas(115);
    ASSERT_EQ(halfway.size(), 1u);
    EXPECT_NEAR(halfway[0], 0.5, 1e-6);
    // Camera-only and standing still, the pictures between would be the
    // frame's own: none, and nothing is kept for them. The first frame whose camera moved is
    // kept, and its two pictures between follow it.
    EXPECT_EQ(w.log.Count(3, SMOOTH_PICTURE_BETWEEN), 0u);
    auto same = [](const Camera& a, const Camera& b) {
        return std::memcmp(a.angle, b.angle, sizeof a.angle) == 0 && std::memcmp(a.eye, b.eye, sizeof a.eye) == 0;
    };
    uint32_t moved = 0;
    for (uint32_t n = 2; n < 20 && moved == 0; ++n)
        if (!same(w.camera[n], w.camera[n - 1])) moved = n;
    ASSERT_GT(moved, 2u) << "the camera stood still before the turn";
    EXPECT_EQ(kept[moved], kept[1]) << "no frame kept while the camera stood still";
    EXPECT_EQ(kept[moved + 1], kept[moved] + 1) << "the frame whose camera moved";
    EXPECT_EQ(w.log.Count(moved + 1, SMOOTH_PICTURE_BETWEEN), 2u);
}

// A picture between that takes the machine longer to draw than the
// display's period: those it can draw go up at their instants, evenly
// spaced between the game's own pictures, which keep their 50 ms. Each
// picture between takes `draw` ms of the pacing's clock; the display
// refreshes at 60 Hz. 0 ms and 10 ms: both instants of a game frame, at the
// display's instants (10 ms: each begun 10 ms early). 14 ms and
// 18 ms: a picture expected to take a quarter longer than the last ones
// (17.5 ms, 22.5 ms: more than the 16.7 ms period) leaves time for 40
// pictures a second, the game's 20 and one between, halfway. One picture
// of 30 ms among those of 10 ms goes up late, and the next instant of its
// frame is passed over rather than drawn right after it. The game's own
// picture goes up at the end of the pacing sleep, before the next frame is
// drawn: it neither waits for that drawing nor breaks the spacing, and
// when it takes 4 ms to put up they come out of the sleep.
TEST(SmoothMotion, PicturesThatTakeTooLongAreLeftOutEvenly) {
    Walk w;
    ASSERT_TRUE(w.Boot()) << w.h.Failure();
    struct Stretch {
        double drawMs;
        uint32_t from, to;  // loop frames
        int between;        // pictures between a game frame
    };
    const Stretch stretches[] = {{0, 10, 30, 2}, {10, 30, 50, 2}, {14, 50, 70, 1}, {18, 70, 90, 1}, {0, 90, 110, 2}};
    struct Up {
        uint32_t frame;
        int kind;
        uint64_t at;  // when it went up: the pacing clock once it was drawn
        bool beforeDrawing;  // the open frame had drawn no batch yet
    };
    static std::vector<Up>* ups = nullptr;
    static uint32_t frame = 0;
    static uint64_t drawNs = 0;
    std::vector<Up> seen;
    ups = &seen;
    constexpr uint32_t SPIKE_FRAME = 31;
    // From this frame on, putting the game's own picture up takes time too.
    constexpr uint32_t PRESENT_COST_FROM = 110;
    SmoothPictureHook = [](int kind, const void*, uint32_t, double) {
        if (kind == SMOOTH_PICTURE_BETWEEN) {
            const bool spike = frame == SPIKE_FRAME && (ups->empty() || ups->back().kind != SMOOTH_PICTURE_BETWEEN);
            SleepClock::current->now += spike ? 30000000u : drawNs;
        } else if (frame >= PRESENT_COST_FROM) {
            // Putting the game's own picture up takes 4 ms.
            SleepClock::current->now += 4000000u;
        }
        ups->push_back({frame, kind, SleepClock::current->now, FrameOpen && GR_Stats.batches == 0});
    };
    ZerI_Smooth_SetRefreshRate(60);
    w.Run(131, [&](GameHarness&, uint32_t f) {
        frame = f;
        for (const Stretch& s : stretches)
            if (f == s.from) drawNs = uint64_t(s.drawMs * 1e6);
    });
    SmoothPictureHook = nullptr;
    ZerI_Smooth_SetRefreshRate(0);
    size_t spikeFrame = 0;
    for (size_t i = 0; i < seen.size(); ++i) {
        if (seen[i].frame != SPIKE_FRAME) continue;
        if (seen[i].kind == SMOOTH_PICTURE_BETWEEN) {
            ++spikeFrame;
        } else {
            ASSERT_GT(i, spikeFrame);
            EXPECT_EQ(seen[i].at - seen[i - spikeFrame - 1].at, 50000000u) << "the game's picture after the late one";
        }
    }
    EXPECT_EQ(spikeFrame, 1u) << "the instant after the late picture is passed over";
    for (const Stretch& s : stretches) {
        SCOPED_TRACE("pictures between of " + std::to_string(s.drawMs) + " ms");
        // The stretch's last ten frames, once the cost is known.
        uint64_t lastGame = 0;
        uint32_t checked = 0;
        std::vector<uint64_t> offsets, times;
        for (const Up& u : seen) {
            if (u.kind != SMOOTH_PICTURE_BETWEEN) {
                if (u.frame >= s.to - 10 && u.frame < s.to && lastGame != 0) {
                    EXPECT_EQ(u.at - lastGame, 50000000u) << "the game's picture of frame " << u.frame;
                    EXPECT_EQ(u.kind, SMOOTH_PICTURE_LATE);
                    EXPECT_TRUE(u.beforeDrawing) << "frame " << u.frame;
                    ++checked;
                }
                lastGame = u.at;
                continue;
            }
            if (u.frame >= s.to - 10 && u.frame < s.to) {
                offsets.push_back(u.at - lastGame);
                times.push_back(u.at);
            }
        }
        EXPECT_EQ(checked, 10u);
        ASSERT_EQ(offsets.size(), size_t(10 * s.between));
        for (size_t i = 0; i < offsets.size(); ++i) {
            if (s.between == 1) {
                // Halfway between the game's pictures.
                EXPECT_NEAR(double(offsets[i]) / 1e6, 25.0, 1.0) << "picture between " << i;
                continue;
            }
            // At the display's instants, a 60th of a second apart.
            const double period = 1000.0 / 60;
            const double phase = std::fmod(double(times[i]) / 1e6, period);
            EXPECT_LE(std::min(phase, period - phase), 1.0) << "picture between " << i;
        }
    }
    // The 4 ms the game's picture takes to put up come out of the sleep.
    uint64_t lastGame = 0;
    uint32_t paced = 0;
    for (const Up& u : seen) {
        if (u.kind == SMOOTH_PICTURE_BETWEEN) continue;
        if (u.frame >= 120 && lastGame != 0) {
            EXPECT_EQ(u.at - lastGame, 50000000u) << "the game's picture of frame " << u.frame;
            ++paced;
        }
        lastGame = u.at;
    }
    EXPECT_EQ(paced, 11u);
}

}  // namespace
namespace {

// What a picture between was made from: the kept frame's vertices, which of
// them belong to polygons placed in the world, and the drawing offset its
// vertices carry (the environment's offset less the display position, when
// drawing into the display area is allowed).
struct KeptCopy {
    uint32_t frame;
    double alpha;
    std::vector<BatchVertex> before, after;
    std::vector<bool> world;
    // The camera-space position the coprocessor projected each world
    // vertex from (the log's sums / 4096), to tell a tile's corner from a
    // point of another model that the kept frame's camera saw in line with it.
    std::vector<std::array<double, 3>> space;
    int offsetX, offsetY;
};

// The static world of a picture between lies where the camera between the
// two game frames puts it: every vertex of the kept frame that is a corner
// of a map tile (found at its place for the kept frame's camera) is, in
// the picture between, within a pixel of the same corner projected for the
// camera part of the way back to the previous frame's.
TEST(SmoothMotion, TheWorldOfAPictureBetweenLiesWhereTheCameraBetweenPutsIt) {
    Walk w;
    ASSERT_TRUE(w.Boot()) << w.h.Failure();
    static std::vector<KeptCopy>* copies = nullptr;
    std::vector<KeptCopy> kept;
    copies = &kept;
    static uint32_t currentFrame = 0;
    SmoothPictureHook = [](int kind, const void* vertices, uint32_t count, double alpha) {
        if (kind != SMOOTH_PICTURE_BETWEEN || currentFrame < 12 || currentFrame > 40 || currentFrame % 4 != 0) return;
        KeptCopy c{currentFrame, alpha, {}, {}, {}, {}, 0, 0};
        c.before.assign(KeptFrame.vertices, KeptFrame.vertices + KeptFrame.vertexCount);
        const auto* v = static_cast<const BatchVertex*>(vertices);
        c.after.assign(v, v + count);
        c.world.assign(count, false);
        c.space.assign(count, {0, 0, 0});
        static constexpr uint32_t QUAD[6] = {0, 1, 2, 1, 2, 3};
        for (uint32_t i = 0; i < KeptFrame.polygonCount; ++i) {
            const KeptPolygon& p = KeptFrame.polygons[i];
            if (!p.world) continue;
            for (uint32_t k = 0; k < (p.corners == 4 ? 6u : 3u); ++k) {
                c.world[p.firstVertex + k] = true;
                const ProjectionRecord& r = KeptFrame.projections->records[p.record[p.corners == 4 ? QUAD[k] : k]];
                c.space[p.firstVertex + k] = {r.sum[0] / 4096.0, r.sum[1] / 4096.0, r.sum[2] / 4096.0};
            }
        }
        const RenderSplit& s = KeptFrame.splits[0];
        if (s.drawEnv.dfe) {
            c.offsetX = s.drawEnv.offsetX - s.dispEnv.dispX;
            c.offsetY = s.drawEnv.offsetY - s.dispEnv.dispY;
        }
        copies->push_back(std::move(c));
    };
    w.Run(42, [&](GameHarness&, uint32_t frame) { currentFrame = frame; });
    SmoothPictureHook = nullptr;
    ASSERT_GE(kept.size(), 10u);
    ASSERT_GE(w.camera.size(), 41u);
    for (const KeptCopy& c : kept) {
        SCOPED_TRACE("frame " + std::to_string(c.frame) + " alpha " + std::to_string(c.alpha));
        // The kept frame is frame - 1, the one before it frame - 2.
        const Camera& b = w.camera[c.frame - 1];
        const Camera& a = w.camera[c.frame - 2];
        const Camera mid = Between(a, b, c.alpha);
        const std::vector<std::array<double, 3>> points = TilePoints(w.h.ram, b, 9);
        std::vector<Screen> atB, atMid;
        for (const auto& p : points) {
            atB.push_back(Project(b, p.data()));
            atMid.push_back(Project(mid, p.data()));
        }
        const Mat vb = ViewOf(b);
        std::vector<std::array<double, 3>> spaceB;
        for (const auto& p : points) {
            const double d[3] = {p[0] - b.eye[0], p[1] - b.eye[1], p[2] - b.eye[2]};
            spaceB.push_back({vb.m[0] * d[0] + vb.m[1] * d[1] + vb.m[2] * d[2], vb.m[3] * d[0] + vb.m[4] * d[1] + vb.m[5] * d[2],
                              vb.m[6] * d[0] + vb.m[7] * d[1] + vb.m[8] * d[2]});
        }
        uint32_t corners = 0, worldCorners = 0, onScreen = 0, moved = 0;
        double worst = 0;
        for (size_t i = 0; i < c.before.size(); ++i) {
            const double x = c.before[i].x - c.offsetX, y = c.before[i].y - c.offsetY;
            // A vertex on the screen at a tile corner seen by the kept
            // frame's camera.
            bool onCorner = false;
            for (size_t k = 0; k < points.size() && !onCorner; ++k)
                onCorner = atB[k].valid && std::fabs(atB[k].x - x) <= 1.0 && std::fabs(atB[k].y - y) <= 1.0;
            if (!onCorner) continue;
            ++corners;
            if (!c.world[i]) continue;
            ++worldCorners;
            // The tile corner it is: the one the kept frame's camera has where
            // the coprocessor projected the vertex from (a unit or two apart
            // for the Fixed12 matrices and the whole units of a translation).
            int n = 0;
            double ex = 0, ey = 0;
            for (size_t k = 0; k < points.size(); ++k) {
                const auto& s3 = spaceB[k];
                if (std::fabs(s3[0] - c.space[i][0]) > 8 || std::fabs(s3[1] - c.space[i][1]) > 8 ||
                    std::fabs(s3[2] - c.space[i][2]) > 8 || !atMid[k].valid)
                    continue;
                ex = atMid[k].x, ey = atMid[k].y;
                ++n;
            }
            // On the screen (320 x 240): a corner far outside it, near the
            // camera, carries the matrices' last bit many pixels.
            if (n == 0 || ex < 0 || ex >= 320 || ey < 0 || ey >= 240) continue;
            ++onScreen;
            // The coprocessor's screen units are whole: a vertex at x covers
            // the pixel from x to x + 1.
            const double gx = c.after[i].x - c.offsetX + 0.5, gy = c.after[i].y - c.offsetY + 0.5;
            worst = std::max({worst, std::fabs(gx - ex), std::fabs(gy - ey)});
            if (std::fabs(gx - 0.5 - x) > 2 || std::fabs(gy - 0.5 - y) > 2) ++moved;
        }
        // Nearly every vertex found at a tile corner belongs to the world's
        // polygons (the rest: HUD vertices that happen to lie on one).
        EXPECT_GE(worldCorners, 100u);
        EXPECT_GE(double(worldCorners), 0.9 * corners);
        EXPECT_GE(onScreen, 50u);
        EXPECT_GE(moved, onScreen / 4) << "the camera between is not the kept frame's";
        // The camera's Fixed12 matrices differ from exact trigonometry in
        // their last bit and the coprocessor's divide rounds: within one
        // pixel.
        EXPECT_LE(worst, 1.0);
    }
}

}  // namespace
namespace {

// The HUD of a picture between is the game frame's: in the HUD's places
// (where the demo's HudModel records put its pieces: HP and MP with their
// frames and caps at the top left, the gauges' frame along the bottom, the
// compass needle's reach at the top right) every pixel that the game's own
// pictures show the same, and not black, in all of eleven frames of
// turning and walking (the HUD itself, not the world moving behind its gaps
// nor the cleared background) is, in every picture between them, that very
// pixel. The window is 640 x 480: two window pixels to a console pixel.
TEST(SmoothMotion, TheHudOfAPictureBetweenIsTheGameFramesHud) {
    Walk w;
    ASSERT_TRUE(w.Boot()) << w.h.Failure();
    w.log.windowFrom = 20;
    w.log.windowTo = 30;
    w.Run(31);
    ASSERT_EQ(RenderWidth, 640);
    ASSERT_EQ(RenderHeight, 480);
    struct Box {
        int x0, y0, x1, y1;
    };
    // The pieces' places in console pixels: the frames round the numbers 28
    // x 20 from 2 up and left, three digits 8 apart, the caps beside them;
    // the gauges' frame; the needle's reach of 20 round the compass.
    const tools::DemoHudPlace hp = tools::DEMO_HP_PLACE, mp = tools::DEMO_MP_PLACE, g = tools::DEMO_GAUGE_PLACE,
                              c = tools::DEMO_COMPASS_PLACE;
    const Box pieces[] = {
        {hp.x - 8, hp.y - 2, hp.x + 26, hp.y + 18},
        {mp.x - 2, mp.y - 2, mp.x + 38, mp.y + 18},
        {g.x - 4, g.y - 3, g.x - 4 + tools::DEMO_GAUGE_FRAME_W, g.y - 3 + tools::DEMO_GAUGE_FRAME_H},
        {c.x - 20, c.y - 24, c.x + 20, c.y + 24},
    };
    std::vector<Box> hud;
    size_t area = 0;
    for (const Box& b : pieces) {
        hud.push_back({2 * b.x0, 2 * b.y0, 2 * b.x1, 2 * b.y1});
        area += size_t(4 * (b.x1 - b.x0) * (b.y1 - b.y0));
    }
    std::vector<const std::vector<uint8_t>*> own;  // the game's pictures, shown late
    std::vector<const Shown*> between;
    for (const Shown& s : w.log.shown) {
        if (s.window.empty()) continue;
        if (s.kind == SMOOTH_PICTURE_LATE) own.push_back(&s.window);
        if (s.kind == SMOOTH_PICTURE_BETWEEN) between.push_back(&s);
    }
    ASSERT_EQ(own.size(), 11u);
    ASSERT_EQ(between.size(), 22u);
    size_t steady = 0;
    std::vector<size_t> differing(between.size(), 0);
    for (const Box& b : hud)
        for (int y = b.y0; y < b.y1; ++y)
            for (int x = b.x0; x < b.x1; ++x) {
                const size_t i = (size_t(y) * 640 + size_t(x)) * 4;
                // Black is the background cleared behind the world: the sky
                // and the holes of the scene, not the HUD.
                bool still = (*own[0])[i] | (*own[0])[i + 1] | (*own[0])[i + 2];
                for (const auto* p : own) still &= std::memcmp(&(*p)[i], &(*own[0])[i], 3) == 0;
                if (!still) continue;
                ++steady;
                for (size_t k = 0; k < between.size(); ++k)
                    differing[k] += std::memcmp(&(*own[0])[i], &between[k]->window[i], 3) != 0;
            }
    // The frames, the digits and the gauges fill most of their places; the
    // compass needle turns within its reach.
    EXPECT_GT(steady, area / 2) << "most of the HUD's places hold still (of " << area << ")";
    for (size_t k = 0; k < between.size(); ++k) {
        EXPECT_EQ(differing[k], 0u) << "picture between " << k << " of frame " << between[k]->frame;
        // The world outside the HUD did move in it.
        size_t moved = 0;
        const std::vector<uint8_t>& p = between[k]->window;
        for (int y = 2 * 20; y < 2 * 190; y += 2)
            for (int x = 0; x < 640; x += 2) {
                const size_t i = (size_t(y) * 640 + size_t(x)) * 4;
                moved += std::memcmp(&(*own[0])[i], &p[i], 3) != 0;
            }
        EXPECT_GT(moved, 2000u);
    }
}

}  // namespace
namespace {

// The game's frames as the window got them, each with the pictures
// between that followed it: those are made from that frame, with the
// camera coming from the frame before's.
struct GameFrame {
    FrameFact facts;
    size_t between;
};
std::vector<GameFrame> GameFrames(const PictureLog& log) {
    std::vector<GameFrame> out;
    for (const Shown& s : log.shown) {
        if (s.kind != SMOOTH_PICTURE_BETWEEN) out.push_back({s.facts, 0});
        else if (!out.empty()) ++out.back().between;
    }
    return out;
}
double Jump(const FrameFact& a, const FrameFact& b) {
    const double d[3] = {b.camera.eye[0] - a.camera.eye[0], b.camera.eye[1] - a.camera.eye[1],
                         b.camera.eye[2] - a.camera.eye[2]};
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// Jumps of the camera: the test's own (the player put nine cells away
// between two frames, facing the same way; then turned by more than a
// quarter turn between two frames; then put next to the pad facing south),
// and the teleport pad's
// (walking onto it fades out, puts the player five cells on and fades in).
// No picture between follows a frame whose camera jumped (it would show
// the new place, or the new view, through a camera sliding from the old
// one) nor comes in the pad's fades; the walks before and after each of the
// test's jumps have theirs.
int16_t Yaw(const uint8_t* ram) { return int16_t(Ram_Read16(ram, P + PLAYER_YAW)); }

TEST(SmoothMotion, ATeleportGivesNoPictureBetweenThePlaces) {
    Walk w;
    ASSERT_TRUE(w.Boot()) << w.h.Failure();
    w.h.Run(110, [&](GameHarness& g, uint32_t frame) {
        w.log.frame = frame;
        if (frame == 5) g.SetButtons({PAD_R1, PAD_UP});
        if (frame == 30) PlacePlayer(g, Centre(37), Centre(55), Yaw(g.ram));
        if (frame == 36) Ram_Write16(g.ram, P + PLAYER_YAW, uint16_t((Yaw(g.ram) + 1200) & 0xFFF));
        if (frame == 42) {
            PlacePlayer(g, Centre(tools::DEMO_TELEPORT_PAD_CELL.x), Centre(tools::DEMO_TELEPORT_PAD_CELL.z) - 2048, 0);
            g.SetButtons({PAD_UP});
        }
    });
    const std::vector<GameFrame> frames = GameFrames(w.log);
    std::vector<size_t> moves, turns;
    size_t fading = 0, padMoves = 0;
    for (size_t k = 1; k < frames.size(); ++k) {
        const FrameFact& a = frames[k - 1].facts;
        const FrameFact& b = frames[k].facts;
        const bool fade = a.tint != 255 || b.tint != 255;
        fading += b.tint != 255;
        if (fade) {
            EXPECT_EQ(frames[k].between, 0u) << "game frame " << k << " of a fade";
        }
        double turn = std::fabs(std::fmod(b.camera.angle[1] - a.camera.angle[1] + 8192 + 2048, 4096.0) - 2048);
        const bool moved = Jump(a, b) > 4 * 2048, turned = turn > 1024;
        if (!moved && !turned) continue;
        EXPECT_EQ(frames[k].between, 0u) << "game frame " << k << ": no picture between the views before and after";
        // (The title's frames before the loop have no camera yet: the first
        // frame of the map jumps too.)
        if (frames[k - 1].between == 0) {
            padMoves += moved && b.tint != 255;
            continue;
        }
        if (moved) moves.push_back(k);
        if (turned) turns.push_back(k);
    }
    ASSERT_EQ(moves.size(), 1u) << "the test's placing of the player nine cells away, from a walk";
    ASSERT_EQ(turns.size(), 2u) << "the test's turn, and its placing next to the pad facing south";
    EXPECT_GT(fading, 0u) << "the pad's fades";
    EXPECT_GE(padMoves, 1u) << "the pad moves the player inside its fade";
    // The walks go on after each of the test's jumps.
    for (size_t k : {moves[0], turns[0]}) {
        size_t before = 0, after = 0;
        for (size_t f = k - 4; f < k; ++f) before += frames[f].between;
        for (size_t f = k + 1; f < k + 5; ++f) after += frames[f].between;
        EXPECT_GE(before, 6u) << "before game frame " << k;
        EXPECT_GE(after, 6u) << "after game frame " << k;
    }
}

// The exit to map 1: the fades and the map's loading get no picture
// between, nor does a pair of frames of two maps; walking on map 0 before
// it and on map 1 after it does.
TEST(SmoothMotion, AMapChangeGivesNoPictureBetweenTheMaps) {
    Walk w;
    ASSERT_TRUE(w.Boot()) << w.h.Failure();
    uint32_t entered = 0;
    w.h.Run(600, [&](GameHarness& g, uint32_t frame) {
        w.log.frame = frame;
        if (frame == 1) PlacePlayer(g, Centre(tools::DEMO_MAP_EXIT_CELL.x + 1), Centre(tools::DEMO_MAP_EXIT_CELL.z - 4), 0);
        if (frame == 2) g.SetButtons({PAD_UP});
        if (entered == 0 && Ram_Read8(g.ram, MAP_ID_ADDR) == tools::DEMO_MAP_EXIT_TARGET) entered = frame;
        if (entered != 0 && frame == entered + 20) g.SetButtons({PAD_R1, PAD_UP});
        if (entered != 0 && frame == entered + 50) g.RequestStop();
    });
    ASSERT_NE(entered, 0u) << "map 1 was never entered";
    const std::vector<GameFrame> frames = GameFrames(w.log);
    size_t changes = 0, loading = 0, fading = 0, onMap0 = 0, onMap1 = 0;
    for (size_t k = 1; k < frames.size(); ++k) {
        const FrameFact& a = frames[k - 1].facts;
        const FrameFact& b = frames[k].facts;
        changes += a.map != b.map;
        loading += b.loading;
        fading += b.tint != 255;
        if (a.map != b.map || a.loading || b.loading || a.tint != 255 || b.tint != 255) {
            EXPECT_EQ(frames[k].between, 0u) << "game frame " << k << ": maps " << int(a.map) << " " << int(b.map)
                                             << ", loading " << a.loading << b.loading << ", tints " << int(a.tint)
                                             << " " << int(b.tint);
        } else if (b.map == 0) {
            onMap0 += frames[k].between;
        } else {
            onMap1 += frames[k].between;
        }
    }
    EXPECT_EQ(changes, 1u);
    EXPECT_GT(loading, 0u);
    EXPECT_GT(fading, 0u);
    EXPECT_GE(onMap0, 10u) << "walking toward the exit";
    EXPECT_GE(onMap1, 10u) << "turning and walking on map 1";
}

}  // namespace
namespace {

// A model as its record in console RAM places it for the frame the game
// draws next: the enemy slot's and world object's layouts (position three
// s32, rotation three s16 drawn as (a, b + 2048, c), scale three s16 of
// 4096ths, the model number) and the drawer's identity of it (the entity
// drawer's address, the record's animation-cache owner word, the pack slot).
constexpr uint32_t ENTITY_DRAWER = 0x80034304;
constexpr uint32_t GOLEM_SLOT_ADDR = 0x8016E608;  // enemy slot 0, 124 bytes
constexpr uint32_t KEY_OBJECT_ADDR = 0x801797F0 + 5 * 68;  // world object 5, 68 bytes
struct Placed {
    bool active;
    double position[3], angle[3], scale[3];
    uint32_t model;
};
Placed ReadPlaced(const uint8_t* ram, uint32_t record, uint32_t position, uint32_t rotation, uint32_t scale,
                  uint32_t model) {
    Placed p{};
    for (uint32_t i = 0; i < 3; ++i) {
        p.position[i] = double(int32_t(Ram_Read32(ram, record + position + 4 * i)));
        p.angle[i] = double(int16_t(Ram_Read16(ram, record + rotation + 2 * i))) + (i == 1 ? 2048 : 0);
        p.scale[i] = double(int16_t(Ram_Read16(ram, record + scale + 2 * i))) / 4096.0;
    }
    p.model = Ram_Read8(ram, record + model);
    return p;
}
// The golem: position +44, rotation +64, scale +72, animation +12, owner
// word +92, pack slot 128 + model (+1); active when +9 is 1, drawn through
// the camera (flags +40 & 0x20 clear) at its position, plus with flags & 3
// = 1 its type's hit-centre offset (the 120-byte EnemyType records from
// 0x801746E8 by the slot's type +2: s16 +12, +14, +16).
Placed Golem(const uint8_t* ram) {
    Placed p = ReadPlaced(ram, GOLEM_SLOT_ADDR, 44, 64, 72, 12);
    const uint32_t flags = Ram_Read32(ram, GOLEM_SLOT_ADDR + 40);
    p.active = Ram_Read8(ram, GOLEM_SLOT_ADDR + 9) == 1 && (flags & 3) < 2 && (flags & 0x20) == 0;
    if ((flags & 3) == 1) {
        const uint32_t type = 0x801746E8 + 120 * Ram_Read8(ram, GOLEM_SLOT_ADDR + 2);
        for (uint32_t i = 0; i < 3; ++i) p.position[i] += double(int16_t(Ram_Read16(ram, type + 12 + 2 * i)));
    }
    return p;
}
ProjectionModelId GolemId(const uint8_t* ram) {
    return {ENTITY_DRAWER, GOLEM_SLOT_ADDR + 92, 128u + Ram_Read8(ram, GOLEM_SLOT_ADDR + 1)};
}
// The key: position +20, rotation +36, scale +44, model number +1, owner
// word +52, pack slot 256 + its type (15); there while its type is 15.
Placed Key(const uint8_t* ram) {
    Placed p = ReadPlaced(ram, KEY_OBJECT_ADDR, 20, 36, 44, 1);
    p.active = Ram_Read16(ram, KEY_OBJECT_ADDR + 6) == 15;
    return p;
}
const ProjectionModelId KEY_ID = {ENTITY_DRAWER, KEY_OBJECT_ADDR + 52, 256 + 15};
// The weapon: its drawer, the player's animation-cache owner word
// 0x8019B54C, the weapons' pack slot 32; placed in view space by the weapon
// record (its address at 0x8019B544: offset three s16 at +52, angles three
// s16 at +60), posed by the swing kind (u8 0x8019B55E) and frame.
const ProjectionModelId WEAPON_ID = {0x8003417C, 0x8019B54C, 32};
struct WeaponPlace {
    int16_t words[6];
    uint8_t kind;
    bool operator==(const WeaponPlace&) const = default;
};
WeaponPlace ReadWeaponPlace(const uint8_t* ram) {
    WeaponPlace p{};
    const uint32_t w = Ram_Read32(ram, 0x8019B544);
    for (uint32_t i = 0; i < 3; ++i) {
        p.words[i] = int16_t(Ram_Read16(ram, w + 52 + 2 * i));
        p.words[3 + i] = int16_t(Ram_Read16(ram, w + 60 + 2 * i));
    }
    p.kind = Ram_Read8(ram, 0x8019B55E);
    return p;
}

// The model matrix of a placement: Y(b) x X(a) x Z(c), its columns scaled.
Mat ModelMatrix(const double angle[3], const double scale[3]) {
    Mat m = Mul(RotY(angle[1]), Mul(RotX(angle[0]), RotZ(angle[2])));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m.m[3 * i + j] *= scale[j];
    return m;
}
Mat Inverse(const Mat& a) {
    const double* m = a.m;
    const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                       m[2] * (m[3] * m[7] - m[4] * m[6]);
    return Mat{{(m[4] * m[8] - m[5] * m[7]) / det, (m[2] * m[7] - m[1] * m[8]) / det, (m[1] * m[5] - m[2] * m[4]) / det,
                (m[5] * m[6] - m[3] * m[8]) / det, (m[0] * m[8] - m[2] * m[6]) / det, (m[2] * m[3] - m[0] * m[5]) / det,
                (m[3] * m[7] - m[4] * m[6]) / det, (m[1] * m[6] - m[0] * m[7]) / det, (m[0] * m[4] - m[1] * m[3]) / det}};
}
std::array<double, 3> Apply(const Mat& m, const double v[3]) {
    return {m.m[0] * v[0] + m.m[1] * v[1] + m.m[2] * v[2], m.m[3] * v[0] + m.m[4] * v[1] + m.m[5] * v[2],
            m.m[6] * v[0] + m.m[7] * v[1] + m.m[8] * v[2]};
}
// A vertex of the model in its own space: the camera-space point the
// coprocessor projected (its log's sums / 4096) taken back into the world
// through the frame's camera, then through the placement's inverse.
std::array<double, 3> ModelPoint(const int64_t sum[3], const Camera& c, const Placed& p) {
    const double s[3] = {sum[0] / 4096.0, sum[1] / 4096.0, sum[2] / 4096.0};
    Mat vt = ViewOf(c);
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j) std::swap(vt.m[3 * i + j], vt.m[3 * j + i]);
    const std::array<double, 3> w = Apply(vt, s);
    const double rel[3] = {w[0] + c.eye[0] - p.position[0], w[1] + c.eye[1] - p.position[1], w[2] + c.eye[2] - p.position[2]};
    return Apply(Inverse(ModelMatrix(p.angle, p.scale)), rel);
}

// One model's vertices in a picture between: where the picture put each,
// and the sums the two frames' coprocessor logs hold for it.
struct ModelVertex {
    double x, y;
    int64_t kept[3], before[3];
    bool posed;  // both frames drew one animation with as many vertices
};
struct ModelPicture {
    uint32_t frame;
    double alpha;
    int state;
    std::vector<ModelVertex> vertices;
    double keptMove;  // the farthest a vertex lies from where the kept frame drew it (pixels)
};

const ProjectionModel* FindModel(const ProjectionFrame& f, const ProjectionModelId& id, uint32_t* index = nullptr) {
    for (uint32_t i = 0; i < f.modelCount; ++i)
        if (f.models[i].id == id && f.models[i].placed) {
            if (index) *index = i;
            return &f.models[i];
        }
    return nullptr;
}

// The picture between's vertices of the model `id` (none when the kept
// frame did not draw it).
ModelPicture TakeModel(const ProjectionModelId& id, uint32_t frame, double alpha, const BatchVertex* picture) {
    ModelPicture m{frame, alpha, -1, {}, 0};
    uint32_t index = 0;
    const ProjectionModel* b = KeptFrame.projections ? FindModel(*KeptFrame.projections, id, &index) : nullptr;
    if (!b) return m;
    m.state = ZerI_Smooth_ModelState(index);
    const ProjectionModel* a = KeptFrame.before ? FindModel(*KeptFrame.before, id) : nullptr;
    const bool posed = a && a->model == b->model && a->recordCount == b->recordCount;
    int offsetX = 0, offsetY = 0;
    const RenderSplit& s = KeptFrame.splits[0];
    if (s.drawEnv.dfe) offsetX = s.drawEnv.offsetX - s.dispEnv.dispX, offsetY = s.drawEnv.offsetY - s.dispEnv.dispY;
    static constexpr uint32_t QUAD[6] = {0, 1, 2, 1, 2, 3};
    const ProjectionFrame& f = *KeptFrame.projections;
    for (uint32_t i = 0; i < KeptFrame.polygonCount; ++i) {
        const KeptPolygon& p = KeptFrame.polygons[i];
        if (f.setups[f.records[p.record[0]].setup].model != index + 1) continue;
        for (uint32_t k = 0; k < (p.corners == 4 ? 6u : 3u); ++k) {
            const uint32_t r = p.record[p.corners == 4 ? QUAD[k] : k];
            ModelVertex v{};
            v.x = picture[p.firstVertex + k].x - offsetX + 0.5;
            v.y = picture[p.firstVertex + k].y - offsetY + 0.5;
            std::memcpy(v.kept, f.records[r].sum, sizeof v.kept);
            v.posed = posed;
            const uint32_t n = r - b->firstRecord;
            if (a) std::memcpy(v.before, KeptFrame.before->records[a->firstRecord + (n < a->recordCount ? n : 0)].sum, sizeof v.before);
            m.keptMove = std::max({m.keptMove, std::fabs(picture[p.firstVertex + k].x - KeptFrame.vertices[p.firstVertex + k].x),
                                   std::fabs(picture[p.firstVertex + k].y - KeptFrame.vertices[p.firstVertex + k].y)});
            m.vertices.push_back(v);
        }
    }
    return m;
}

// Angles part of the way from a to b, the shorter way round.
void AnglesBetween(const double a[3], const double b[3], double alpha, double out[3]) {
    for (int i = 0; i < 3; ++i) {
        double d = std::fmod(b[i] - a[i], 4096.0);
        if (d > 2048) d -= 4096;
        if (d < -2048) d += 4096;
        out[i] = a[i] + alpha * d;
    }
}

// The farthest any on-screen vertex of a picture between lies from where
// the rules put it: the model placed (1 - alpha) of the way back from the
// kept frame's record to the frame before's (the rotation by the shorter
// way round, position and scale along the line), its pose between the two
// frames' when both drew one animation (else the kept frame's), seen by
// the camera between.
double WorstModelError(const ModelPicture& m, const Placed& a, const Placed& b, const Camera& ca, const Camera& cb,
                       uint32_t* onScreen) {
    Placed mid{};
    AnglesBetween(a.angle, b.angle, m.alpha, mid.angle);
    for (int i = 0; i < 3; ++i) {
        mid.position[i] = a.position[i] + m.alpha * (b.position[i] - a.position[i]);
        mid.scale[i] = a.scale[i] + m.alpha * (b.scale[i] - a.scale[i]);
    }
    const Camera camera = Between(ca, cb, m.alpha);
    const Mat model = ModelMatrix(mid.angle, mid.scale);
    double worst = 0;
    for (const ModelVertex& v : m.vertices) {
        std::array<double, 3> point = ModelPoint(v.kept, cb, b);
        if (v.posed) {
            const std::array<double, 3> before = ModelPoint(v.before, ca, a);
            for (int i = 0; i < 3; ++i) point[i] = before[i] + m.alpha * (point[i] - before[i]);
        }
        const std::array<double, 3> w = Apply(model, point.data());
        const double world[3] = {w[0] + mid.position[0], w[1] + mid.position[1], w[2] + mid.position[2]};
        const Screen s = Project(camera, world);
        if (!s.valid || s.x < 0 || s.x >= 320 || s.y < 0 || s.y >= 240) continue;
        ++*onScreen;
        worst = std::max({worst, std::fabs(v.x - s.x), std::fabs(v.y - s.y)});
    }
    return worst;
}

// The farthest any on-screen vertex of a model in a picture between lies
// from where the kept frame (camera cb) drew it, seen by the camera between
// ca and cb: a model drawn as its frame drew it.
double AsTheKeptFrameDrewIt(const ModelPicture& m, const Camera& ca, const Camera& cb, uint32_t* onScreen) {
    const Camera camera = Between(ca, cb, m.alpha);
    Mat vt = ViewOf(cb);
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j) std::swap(vt.m[3 * i + j], vt.m[3 * j + i]);
    double worst = 0;
    for (const ModelVertex& v : m.vertices) {
        const double s[3] = {v.kept[0] / 4096.0, v.kept[1] / 4096.0, v.kept[2] / 4096.0};
        const std::array<double, 3> d = Apply(vt, s);
        const double world[3] = {d[0] + cb.eye[0], d[1] + cb.eye[1], d[2] + cb.eye[2]};
        const Screen e = Project(camera, world);
        if (!e.valid || e.x < 0 || e.x >= 320 || e.y < 0 || e.y >= 240) continue;
        ++*onScreen;
        worst = std::max({worst, std::fabs(v.x - e.x), std::fabs(v.y - e.y)});
    }
    return worst;
}

// Everything in motion: the golem walking up to the player and striking
// while the player walks toward it and stands, then the key beside its
// cell while the player turns. In each picture between, each corner of the
// golem and of the key lies within a pixel of where their two records put
// it between the frames; while the player stands and the golem walks the
// pictures between come all the same, the golem moving in them.
TEST(SmoothMotion, TheModelsOfAPictureBetweenLieBetweenTheirTwoPlaces) {
    Walk w;
    ASSERT_TRUE(w.Boot()) << w.h.Failure();
    static std::vector<ModelPicture>* golem = nullptr;
    static std::vector<ModelPicture>* key = nullptr;
    static std::vector<ModelPicture>* weapon = nullptr;
    static ProjectionModelId golemId{};
    static uint32_t currentFrame = 0;
    std::vector<ModelPicture> golemPictures, keyPictures, weaponPictures;
    golem = &golemPictures, key = &keyPictures, weapon = &weaponPictures;
    SmoothPictureHook = [](int kind, const void* vertices, uint32_t, double alpha) {
        if (kind != SMOOTH_PICTURE_BETWEEN) return;
        const auto* v = static_cast<const BatchVertex*>(vertices);
        ModelPicture g = TakeModel(golemId, currentFrame, alpha, v);
        if (!g.vertices.empty()) golem->push_back(std::move(g));
        ModelPicture k = TakeModel(KEY_ID, currentFrame, alpha, v);
        if (!k.vertices.empty()) key->push_back(std::move(k));
        ModelPicture s = TakeModel(WEAPON_ID, currentFrame, alpha, v);
        if (!s.vertices.empty()) weapon->push_back(std::move(s));
    };
    std::vector<Placed> golemAt, keyAt;  // [n]: as loop frame n drew it
    std::vector<WeaponPlace> weaponAt;
    w.Run(72, [&](GameHarness& g, uint32_t frame) {
        currentFrame = frame;
        golemId = GolemId(g.ram);
        if (frame > 0) {
            golemAt.push_back(Golem(g.ram));
            keyAt.push_back(Key(g.ram));
            weaponAt.push_back(ReadWeaponPlace(g.ram));
        }
        if (frame == 5) g.SetButtons({PAD_UP});
        if (frame == 28) g.SetButtons({});
        // A cell north of the key's cell, facing it (yaw 0 faces +z), then
        // turning.
        if (frame == 42) PlacePlayer(g, Centre(tools::DEMO_KEY_CELL.x), Centre(tools::DEMO_KEY_CELL.z - 1), 0);
        if (frame == 45) g.SetButtons({PAD_R1});
        if (frame == 49) g.SetButtons({PAD_L1});
        if (frame == 55) g.SetButtons({});
        // Standing, a swing.
        if (frame == 58) g.SetButtons({PAD_CROSS});
        if (frame == 60) g.SetButtons({});
    });
    SmoothPictureHook = nullptr;
    uint32_t golemChecked = 0, golemStanding = 0, keyChecked = 0;
    for (const std::vector<ModelPicture>* list : {&golemPictures, &keyPictures}) {
        for (const ModelPicture& m : *list) {
            // The kept frame is frame - 1, the one before it frame - 2.
            const std::vector<Placed>& at = list == &golemPictures ? golemAt : keyAt;
            if (m.frame < 2 || m.frame - 1 >= at.size()) continue;
            const Placed& a = at[m.frame - 2];
            const Placed& b = at[m.frame - 1];
            if (!a.active || !b.active || m.state != SMOOTH_MODEL_MOVED) continue;
            SCOPED_TRACE(std::string(list == &golemPictures ? "the golem" : "the key") + ", frame " + std::to_string(m.frame) +
                         " alpha " + std::to_string(m.alpha));
            uint32_t onScreen = 0;
            const double worst = WorstModelError(m, a, b, w.camera[m.frame - 2], w.camera[m.frame - 1], &onScreen);
            if (onScreen < 4) continue;
            EXPECT_LE(worst, 1.0);
            if (list == &golemPictures) {
                ++golemChecked;
                const bool standing = m.frame > 31 && m.frame < 42;
                if (standing && m.keptMove > 1) ++golemStanding;
            } else {
                ++keyChecked;
            }
        }
    }
    EXPECT_GE(golemChecked, 20u);
    EXPECT_GE(golemStanding, 6u) << "the golem walks in the pictures between while the player stands";
    EXPECT_GE(keyChecked, 6u);
    // The swinging weapon stands in view space where its record puts it in
    // both frames: a picture between shows each vertex of its pose (1 -
    // alpha) of the way back to the frame before's, the camera-space point
    // along the line, projected (distance 200 about (160, 120)) in whole
    // units, as the coprocessor takes the point and its depth into the
    // divide (the weapon is near enough for a unit to move its corners half
    // a pixel).
    uint32_t weaponChecked = 0, weaponPosed = 0;
    for (const ModelPicture& m : weaponPictures) {
        if (m.frame < 2 || m.frame - 1 >= weaponAt.size() || m.state != SMOOTH_MODEL_MOVED) continue;
        if (!(weaponAt[m.frame - 2] == weaponAt[m.frame - 1])) continue;
        SCOPED_TRACE("the weapon, frame " + std::to_string(m.frame) + " alpha " + std::to_string(m.alpha));
        double worst = 0, posed = 0;
        for (const ModelVertex& v : m.vertices) {
            if (!v.posed) continue;
            double c[3], kept[3];
            for (int i = 0; i < 3; ++i) {
                kept[i] = v.kept[i] / 4096.0;
                c[i] = v.before[i] / 4096.0 + m.alpha * (kept[i] - v.before[i] / 4096.0);
            }
            if (c[2] < 150 || kept[2] < 150) continue;
            // The coprocessor's sums are whole 4096ths, its point and depth
            // whole units.
            auto whole = [](double u) { return std::floor(std::round(u * 4096) / 4096); };
            const double z = whole(c[2]);
            const double x = 160 + 200 * whole(c[0]) / z, y = 120 + 200 * whole(c[1]) / z;
            if (x < 0 || x >= 320 || y < 0 || y >= 240) continue;
            worst = std::max({worst, std::fabs(v.x - x), std::fabs(v.y - y)});
            posed = std::max({posed, std::fabs(x - (160 + 200 * kept[0] / kept[2])), std::fabs(y - (120 + 200 * kept[1] / kept[2]))});
        }
        EXPECT_LE(worst, 1.0);
        ++weaponChecked;
        if (posed > 2) ++weaponPosed;
    }
    EXPECT_GE(weaponChecked, 4u);
    EXPECT_GE(weaponPosed, 2u) << "the swing's poses between are not the kept frame's";
}

}  // namespace
namespace {

// A model that cannot be moved between its two frames' places is drawn in
// the pictures between as the kept frame drew it, standing where that frame
// put it while the camera moves between: the golem put 4000 units on
// between two frames (farther than a cut in one frame), the golem gone (its
// slot no longer active) and back (drawn again in a frame whose frame
// before did not draw it). The weapon swinging meanwhile moves in the same
// pictures.
TEST(SmoothMotion, ASpawnADeathAndATeleportAreDrawnAsTheNewerFrameAndTheRestMoves) {
    Walk w;
    ASSERT_TRUE(w.Boot()) << w.h.Failure();
    struct Taken {
        ModelPicture golem, weapon;
        bool golemKept;  // the kept frame drew the golem
    };
    static std::vector<Taken>* taken = nullptr;
    static ProjectionModelId golemId{};
    static uint32_t currentFrame = 0;
    std::vector<Taken> pictures;
    taken = &pictures;
    SmoothPictureHook = [](int kind, const void* vertices, uint32_t, double alpha) {
        if (kind != SMOOTH_PICTURE_BETWEEN) return;
        const auto* v = static_cast<const BatchVertex*>(vertices);
        Taken t{TakeModel(golemId, currentFrame, alpha, v), TakeModel(WEAPON_ID, currentFrame, alpha, v), false};
        t.golemKept = KeptFrame.projections && FindModel(*KeptFrame.projections, golemId);
        taken->push_back(std::move(t));
    };
    constexpr uint32_t TELEPORT = 25, DEATH = 30, SPAWN = 33;
    w.Run(36, [&](GameHarness& g, uint32_t frame) {
        currentFrame = frame;
        golemId = GolemId(g.ram);
        // Up to the golem's ring, then standing while it comes.
        if (frame == 5) g.SetButtons({PAD_UP});
        if (frame == 20) g.SetButtons({});
        if (frame == 24 || frame == 31) g.SetButtons({PAD_CROSS});
        if (frame == 25 || frame == 32) g.SetButtons({});
        if (frame == TELEPORT) {
            ASSERT_EQ(Ram_Read8(g.ram, GOLEM_SLOT_ADDR + 9), 1) << "the golem is up";
            Ram_Write32(g.ram, GOLEM_SLOT_ADDR + 44, Ram_Read32(g.ram, GOLEM_SLOT_ADDR + 44) + 4000);
        }
        if (frame == DEATH) Ram_Write8(g.ram, GOLEM_SLOT_ADDR + 9, 0);
        if (frame == SPAWN) Ram_Write8(g.ram, GOLEM_SLOT_ADDR + 9, 1);
    });
    SmoothPictureHook = nullptr;
    // The pictures between in loop frame n come from frame n - 1 (kept) and
    // n - 2.
    std::map<uint32_t, int> golemState;
    std::map<uint32_t, bool> weaponMoved, golemDrawn;
    for (const Taken& t : pictures) {
        const uint32_t f = t.golem.frame;
        golemDrawn[f] = t.golemKept;
        if (t.weapon.state == SMOOTH_MODEL_MOVED && t.weapon.keptMove > 1) weaponMoved[f] = true;
        if (!t.golemKept) continue;
        golemState[f] = t.golem.state;
        if ((t.golem.state == SMOOTH_MODEL_MOVED && f != TELEPORT + 1 && f != SPAWN + 1) || f < 2) continue;
        SCOPED_TRACE("frame " + std::to_string(f) + " alpha " + std::to_string(t.golem.alpha));
        uint32_t onScreen = 0;
        const double worst = AsTheKeptFrameDrewIt(t.golem, w.camera[f - 2], w.camera[f - 1], &onScreen);
        EXPECT_LE(worst, 1.0);
        EXPECT_GT(onScreen, 0u);
    }
    EXPECT_EQ(golemState[TELEPORT - 1], SMOOTH_MODEL_MOVED) << "the golem walking before the teleport";
    EXPECT_EQ(golemState[TELEPORT + 1], SMOOTH_MODEL_CUT) << "the teleport";
    EXPECT_EQ(golemState[TELEPORT + 2], SMOOTH_MODEL_MOVED) << "the golem after the teleport";
    EXPECT_TRUE(golemDrawn[DEATH]);
    EXPECT_FALSE(golemDrawn[DEATH + 1]) << "the death";
    EXPECT_EQ(golemState[SPAWN + 1], SMOOTH_MODEL_NEW) << "the spawn";
    for (uint32_t f : {TELEPORT + 1, DEATH + 1, SPAWN + 1})
        EXPECT_TRUE(weaponMoved[f]) << "the swing moves in the pictures between of frame " << f;
}

}  // namespace
namespace {

// A map decoration is drawn facing the view: its model turned by the
// camera's pitch alone (the pitch matrix, RotX of the first view angle) and
// placed at its point seen by the camera, P - eye through the view matrix.
// In a picture between, each corner of the crystal that stands in the new
// game's view (decoration record 2 of the 24-byte MapDecoration records from
// 0x80197228, its point the three s32 at +8; drawn by the entity drawer from
// pack slot 40 + its id 0, the record named by its point) lies within a
// pixel of where the camera between puts it: the pitch and the view between
// the two frames' (angles the shorter way round, the eye along the line),
// the model's own corner taken from the kept frame's projection. The
// player turns, walks and looks down and up meanwhile, so the crystal moves
// across the picture and the pitch changes.
TEST(SmoothMotion, ADecorationOfAPictureBetweenStandsWhereItsPointProjectsBetween) {
    Walk w;
    ASSERT_TRUE(w.Boot()) << w.h.Failure();
    constexpr uint32_t RECORD = 0x80197228 + 24 * 2;
    const ProjectionModelId id = {ENTITY_DRAWER, RECORD + 8, 40};
    static std::vector<ModelPicture>* taken = nullptr;
    static const ProjectionModelId* takenId = nullptr;
    static uint32_t currentFrame = 0;
    std::vector<ModelPicture> pictures;
    taken = &pictures;
    takenId = &id;
    SmoothPictureHook = [](int kind, const void* vertices, uint32_t, double alpha) {
        if (kind != SMOOTH_PICTURE_BETWEEN) return;
        ModelPicture m = TakeModel(*takenId, currentFrame, alpha, static_cast<const BatchVertex*>(vertices));
        if (!m.vertices.empty()) taken->push_back(std::move(m));
    };
    double point[3] = {};
    w.Run(40, [&](GameHarness& g, uint32_t frame) {
        currentFrame = frame;
        if (frame == 1)
            for (uint32_t i = 0; i < 3; ++i) point[i] = double(int32_t(Ram_Read32(g.ram, RECORD + 8 + 4 * i)));
        // Walking toward it looking down, then turning away looking up.
        if (frame == 5) g.SetButtons({PAD_UP, PAD_L3});
        if (frame == 16) g.SetButtons({PAD_R1, PAD_R3});
        if (frame == 30) g.SetButtons({PAD_R1, PAD_UP});
    });
    SmoothPictureHook = nullptr;
    ASSERT_NE(Ram_Read16(w.h.ram, RECORD), 0xFFFF) << "the decoration is in use";
    uint32_t checked = 0, moved = 0, pitched = 0;
    for (const ModelPicture& m : pictures) {
        if (m.frame < 2 || m.frame - 1 >= w.camera.size()) continue;
        const Camera& ca = w.camera[m.frame - 2];
        const Camera& cb = w.camera[m.frame - 1];
        const Camera c = Between(ca, cb, m.alpha);
        SCOPED_TRACE("frame " + std::to_string(m.frame) + " alpha " + std::to_string(m.alpha));
        // Its point in the kept frame's and the between camera's space.
        const double db[3] = {point[0] - cb.eye[0], point[1] - cb.eye[1], point[2] - cb.eye[2]};
        const double dc[3] = {point[0] - c.eye[0], point[1] - c.eye[1], point[2] - c.eye[2]};
        const std::array<double, 3> tb = Apply(ViewOf(cb), db), tc = Apply(ViewOf(c), dc);
        Mat back = RotX(cb.angle[0]);
        for (int i = 0; i < 3; ++i)
            for (int j = i + 1; j < 3; ++j) std::swap(back.m[3 * i + j], back.m[3 * j + i]);
        const Mat pitch = RotX(c.angle[0]);
        double worst = 0;
        uint32_t onScreen = 0;
        for (const ModelVertex& v : m.vertices) {
            const double s[3] = {v.kept[0] / 4096.0 - tb[0], v.kept[1] / 4096.0 - tb[1], v.kept[2] / 4096.0 - tb[2]};
            const std::array<double, 3> corner = Apply(back, s);  // the model's own corner
            const std::array<double, 3> r = Apply(pitch, corner.data());
            const double p[3] = {r[0] + tc[0], r[1] + tc[1], r[2] + tc[2]};
            if (p[2] < 150) continue;
            const double x = 160 + 200 * p[0] / p[2], y = 120 + 200 * p[1] / p[2];
            if (x < 0 || x >= 320 || y < 0 || y >= 240) continue;
            ++onScreen;
            worst = std::max({worst, std::fabs(v.x - x), std::fabs(v.y - y)});
        }
        if (onScreen < 3) continue;
        EXPECT_LE(worst, 1.0);
        ++checked;
        if (m.keptMove > 1) ++moved;
        if (ca.angle[0] != cb.angle[0]) ++pitched;
    }
    EXPECT_GE(checked, 10u);
    EXPECT_GE(moved, 6u) << "the crystal moves in the pictures between, not where its game frame put it";
    EXPECT_GE(pitched, 2u) << "pictures between two frames of another pitch";
}

}  // namespace
namespace {

// An effect whose pool slot the game gives to a new effect between two
// frames (one ending and the next spawn taking its slot, as sparks and
// trails do in one frame) is another thing: the pictures between draw the
// new one as its frame drew it, never on its way from the old one's place,
// while the same effect flying on is drawn between its two places. Two
// magic balls (effect type 1, model 32 of the effects' packs: pack slot 40
// + 32; the effect pool's 72-byte slots from 0x8019ED80, +0 255 free, the
// position three s32 at +20; the draw pass names an effect by its owner
// word +60) ahead of the player as the player walks on: the first flies
// sideways; between loop frames 13 and 14 its slot is freed and a second
// ball, 600 units from it, takes it.
TEST(SmoothMotion, AnEffectSpawnedIntoTheSlotOfOneGoneIsDrawnAsTheNewerFrame) {
    Walk w;
    ASSERT_TRUE(w.Boot()) << w.h.Failure();
    static std::vector<ModelPicture>* taken = nullptr;
    static ProjectionModelId ballId{};
    static uint32_t currentFrame = 0;
    std::vector<ModelPicture> pictures;
    taken = &pictures;
    SmoothPictureHook = [](int kind, const void* vertices, uint32_t, double alpha) {
        if (kind != SMOOTH_PICTURE_BETWEEN || ballId.record == 0) return;
        ModelPicture m = TakeModel(ballId, currentFrame, alpha, static_cast<const BatchVertex*>(vertices));
        if (!m.vertices.empty()) taken->push_back(std::move(m));
    };
    constexpr uint32_t RENEWED = 14;
    uint32_t first = 0, second = 0;
    w.Run(20, [&](GameHarness& g, uint32_t frame) {
        uint8_t* ram = g.ram;
        currentFrame = frame;
        // Walking on, not turning: the balls stay in view.
        if (frame == 5) g.SetButtons({PAD_UP});
        if (frame != 8 && frame != RENEWED) return;
        // Above the crystal ahead (the decoration point at +8 of record 2
        // of the 24-byte records from 0x80197228), 800 up.
        const uint32_t crystal = 0x80197228 + 24 * 2 + 8;
        Core_StackFrame f(g.cpu, 32);
        const uint32_t pos = f.Base(), vel = f.Base() + 16;
        Ram_Write32(ram, pos, Ram_Read32(ram, crystal));
        Ram_Write32(ram, pos + 4, Ram_Read32(ram, crystal + 4) - 800);
        Ram_Write32(ram, pos + 8, Ram_Read32(ram, crystal + 8) + (frame == RENEWED ? 600 : 0));
        Ram_Write32(ram, pos + 12, 0);
        for (uint32_t i = 0; i < 4; ++i) Ram_Write16(ram, vel + 2 * i, i == 0 ? 60 : 0);
        if (frame == RENEWED) {
            ASSERT_NE(Ram_Read8(ram, first), 255) << "the first ball flies still";
            Ram_Write8(ram, first, 255);
        }
        const uint32_t slot = Core_Call(ram, g.cpu, SpawnParticleEntity, {10, 0x12, 1, pos, vel});
        (frame == RENEWED ? second : first) = slot;
        ballId = {ENTITY_DRAWER, slot + 60, 40 + uint32_t(Ram_Read8(ram, slot + 3))};
    });
    SmoothPictureHook = nullptr;
    ASSERT_NE(first, 0u);
    ASSERT_EQ(second, first) << "the second ball took the first one's slot";
    ASSERT_EQ(ballId.slot, 40u + 32) << "the ball's model";
    // The pictures between in loop frame n come from frames n - 1 (kept)
    // and n - 2: the renewal falls between those of loop frame RENEWED + 1.
    std::map<uint32_t, int> state;
    uint32_t checked = 0;
    for (const ModelPicture& m : pictures) {
        state[m.frame] = m.state;
        if (m.frame != RENEWED + 1) continue;
        SCOPED_TRACE("alpha " + std::to_string(m.alpha));
        uint32_t onScreen = 0;
        const double worst = AsTheKeptFrameDrewIt(m, w.camera[m.frame - 2], w.camera[m.frame - 1], &onScreen);
        EXPECT_LE(worst, 1.0);
        EXPECT_GT(onScreen, 0u);
        ++checked;
    }
    EXPECT_GT(checked, 0u) << "pictures between the frames of the two balls";
    EXPECT_EQ(state[RENEWED], SMOOTH_MODEL_MOVED) << "the first ball flying";
    EXPECT_EQ(state[RENEWED + 1], SMOOTH_MODEL_NEW) << "the second ball in the first one's slot";
    EXPECT_EQ(state[RENEWED + 2], SMOOTH_MODEL_MOVED) << "the second ball flying";
}

}  // namespace
