// The graphics set-up, the double-buffered frame, and whole frames through
// the console route (BeginFrame, the camera, the vertex cache with fog,
// DrawLitModel of the writer's lit cube, EndFrame) read back from Mesa and
// compared with an independent perspective and fog model in doubles.
#include "game/render/graphics.h"

#include <cmath>

#include "console/geometry/clip.h"
#include "console/gpu/gpu_library.h"
#include "console/gpu/ordering_table.h"
#include "core/call.h"
#include "game/render/model_draw.h"
#include "game/render/scroll_textures.h"
#include "game/render/vertex_cache.h"
#include "platform/geometry/gte.h"
#include "platform/gpu/gpu_state.h"
#include "platform/gpu/vram.h"
#include "platform/render/frame.h"
#include "tests/game/render/world_render_fixture.h"
#include "tools/lib/math_tables.h"
#include "tools/lib/tmd_writer.h"

namespace {

constexpr uint32_t MODEL = 0x80140000;  // clear of the two packet buffers
constexpr uint32_t EYE = 0x80160000, ANGLES = 0x80160010;
// A white 16 x 16 direct-colour texture at (640, 0): page 10, format 2.
constexpr uint16_t TEXTURE_PAGE = 10 | (2 << 7);

struct GraphicsTest : WorldRenderFixture {
    void SetUp() override {
        WorldRenderFixture::SetUp();
        tools::WriteMathTables(ram);
    }
    uint32_t Gte(size_t reg) const { return cpu.r[GTE_DATA + reg]; }
};

TEST_F(GraphicsTest, SetUpGivesTheTwoBuffersTheirEnvironmentsAndTheCoprocessorItsConstants) {
    // What the set-up must overwrite.
    Ram_Fill(ram, 0x80190B58, 0x77, 12 * 20);
    Ram_Fill(ram, 0x80194DDC, 0x77, 0x80194E0C + 8 * 24 - 0x80194DDC);
    W32(0x80197224, 99);
    // ... and what it must not: the bytes after the twelve cache slots and
    // after the eight scrolling-texture slots.
    Ram_Fill(ram, 0x80190B58 + 12 * 20, 0x77, 20);
    W8(0x80194E0C + 8 * 24, 0x77);
    // A display left from before, on the other area.
    PendingDispEnv.dispY = 0;
    StartCapture();
    Call(InitGraphics);
    const std::string out = EndCapture();
    EXPECT_NE(out.find("DM_InitGeom\n"), std::string::npos) << out;

    EXPECT_EQ(Gte(GTE_H) & 0xFFFF, 200u);
    EXPECT_EQ(Gte(GTE_OFX), 160u << 16);
    EXPECT_EQ(Gte(GTE_OFY), 120u << 16);
    EXPECT_EQ(Gte(GTE_ZSF3), 341u);
    EXPECT_EQ(Gte(GTE_ZSF4), 256u);
    EXPECT_EQ(int32_t(Gte(GTE_DQA)), -18400) << "fog distance 23000";
    EXPECT_EQ(Gte(GTE_DQB), 0x1400000u);
    for (size_t r : {GTE_RBK, GTE_GBK, GTE_BBK, GTE_RFC, GTE_GFC, GTE_BFC}) EXPECT_EQ(Gte(r), 0u) << r;
    EXPECT_EQ(GteRegisterFile[GTE_H] & 0xFFFF, 200u) << "the host file holds the same";
    EXPECT_EQ(R32(FOG_DISTANCE), 23000u);
    EXPECT_EQ(R32(CLIP_WORK_AREA), CLIP_WORK_AREA_RECORDS);
    EXPECT_EQ(R32(CLIP_NEAR), 0u);
    EXPECT_EQ(R32(CLIP_FAR), 0x10000u);
    // The frustum of a 320 x 240 screen at distance 100: (160 << 12) / 100,
    // (100 << 12) / 160, (120 << 12) / 100, (100 << 12) / 120.
    EXPECT_EQ(R32(0x80076448), 6553u);
    EXPECT_EQ(R32(0x8007644C), 2560u);
    EXPECT_EQ(R32(0x80076450), 4915u);
    EXPECT_EQ(R32(0x80076454), 3413u);

    struct Env {
        uint32_t at;
        int16_t x, y;
    };
    for (const Env e : {Env{FRAME_DRAW_ENV, 0, 0}, Env{FRAME_DRAW_ENV + 92, 0, 240}}) {
        DrawEnv d;
        Ram_CopyOut(ram, e.at, &d, sizeof d);
        EXPECT_EQ(d.clipX, e.x);
        EXPECT_EQ(d.clipY, e.y);
        EXPECT_EQ(d.clipW, 320);
        EXPECT_EQ(d.clipH, 240);
        EXPECT_EQ(d.offsetY, e.y);
        EXPECT_EQ(d.dither, 1);
        EXPECT_EQ(d.isbg, 1);
        EXPECT_EQ(d.bgR | d.bgG | d.bgB, 0);
        EXPECT_EQ(d.texPage, 10) << "the default page is left";
    }
    // Each display shows what the other buffer draws.
    for (const Env e : {Env{FRAME_DISP_ENV, 0, 240}, Env{FRAME_DISP_ENV + 20, 0, 0}}) {
        DispEnv d;
        Ram_CopyOut(ram, e.at, &d, sizeof d);
        EXPECT_EQ(d.dispX, 0);
        EXPECT_EQ(d.dispY, e.y);
        EXPECT_EQ(d.dispW, 320);
        EXPECT_EQ(d.dispH, 240);
        EXPECT_EQ(d.screenX, 0);
        EXPECT_EQ(d.screenY, 28);
    }
    // The set-up puts display 0 into effect: the area at y 240.
    EXPECT_EQ(PendingDispEnv.dispY, 240);
    EXPECT_EQ(Ram_Read8(ram, KEEP_PICTURE_SWITCH_ADDRESS), 1u) << "the platform's keep-picture switch is env 0's clear";

    EXPECT_EQ(R8(FRAME_BUFFER_INDEX), 255u);
    EXPECT_EQ(R32(PACKET_AREA_BASE), 0x800FEA80u);
    EXPECT_EQ(R32(PACKET_BUFFERS + PB_START), 0x800FEA80u);
    EXPECT_EQ(R32(PACKET_BUFFERS + PB_END), 0x800FEA80u + 102400);
    EXPECT_EQ(R32(PACKET_BUFFERS + 12 + PB_START), 0x800FEA80u + 102400);
    EXPECT_EQ(R32(PACKET_BUFFERS + 12 + PB_END), 0x800FEA80u + 204800);
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(R8(0x80194DDC + i), 255u) << "HUD message " << i;
        EXPECT_EQ(R8(SCROLLING_TEXTURES + 24 * i), 255u) << "scrolling texture " << i;
    }
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(R8(0x80194DF4 + i), 0u);
    EXPECT_EQ(R8(0x80194DF9), 255u);
    EXPECT_EQ(R32(0x80197224), 0u);
    for (uint32_t i = 0; i < 12; ++i) {
        EXPECT_EQ(R16(0x80190B58 + 20 * i), 0u);
        EXPECT_EQ(R32(0x80190B58 + 20 * i + 12), 0u);
        EXPECT_EQ(R16(0x80190B58 + 20 * i + 2), 0x7777u) << "the rest of the slot is left";
    }
    EXPECT_EQ(R16(0x80190B58 + 12 * 20), 0x7777u) << "no thirteenth cache slot";
    EXPECT_EQ(R32(0x80190B58 + 12 * 20 + 12), 0x77777777u) << "no thirteenth cache slot";
    EXPECT_EQ(R8(0x80194E0C + 8 * 24), 0x77u) << "no ninth scrolling texture";
}

TEST_F(GraphicsTest, FramesAlternateTheBuffersAndShowTheOneJustDrawn) {
    Call(InitGraphics);
    for (int frame = 0; frame < 4; ++frame) {
        const uint32_t index = uint32_t(frame & 1);
        for (uint32_t w : {0x80076470u, 0x80076474u, 0x80076478u, 0x80194E00u, 0x80194E04u, 0x80194E08u})
            W32(w, 0x12345678);
        W32(PACKET_BUFFERS + 12 * index + PB_CURRENT, 0x80100000);
        W32(FRAME_ORDERING_TABLES + 0x8000 * index + 4 * 100, 0xDEAD);
        Call(::BeginFrame);
        EXPECT_EQ(R8(FRAME_BUFFER_INDEX), index) << "the first frame after the set-up draws buffer 0";
        EXPECT_EQ(R32(CURRENT_PACKET_BUFFER), PACKET_BUFFERS + 12 * index);
        const uint32_t table = FRAME_ORDERING_TABLES + 0x8000 * index;
        EXPECT_EQ(R32(CURRENT_ORDERING_TABLE), table);
        EXPECT_EQ(R32(table + 4 * 100), (table + 4 * 99) & 0xFFFFFF) << "the table is cleared";
        EXPECT_EQ(R32(table + 4 * 8191), (table + 4 * 8190) & 0xFFFFFF);
        EXPECT_EQ(R32(PACKET_BUFFERS + 12 * index + PB_CURRENT), R32(PACKET_BUFFERS + 12 * index + PB_START));
        for (uint32_t w : {0x80076474u, 0x80194E04u, 0x80194E08u}) EXPECT_EQ(R32(w), 0u);
        for (uint32_t w : {0x80076470u, 0x80076478u, 0x80194E00u}) EXPECT_EQ(R32(w), 0x12345678u) << "a word beside them";
        EXPECT_TRUE(FrameOpen);
        Call(EndFrame);
        EXPECT_FALSE(FrameOpen);
        // Drawn with the environment of its buffer, displayed with its own
        // display (the one showing the other area).
        EXPECT_EQ(CurrentDrawEnv.clipY, index ? 240 : 0) << frame;
        EXPECT_EQ(PendingDispEnv.dispY, index ? 0 : 240) << frame;
        EXPECT_EQ(LastOtWalkEnd, OT_WALK_END_OK);
        EXPECT_EQ(LastOtWalkPackets, 0u);
        EXPECT_EQ(cpu[SP], TEST_STACK);
    }
}

// ---------------------------------------------------------------------------
// The independent model: the view of a camera at E with angles (ax, ay, az)
// is RotX(ax) RotZ(az) RotY(-ay) applied to (P - E), with the game's
// rotation conventions; the screen is (160, 120) + 200 (x, y) / z; the fog
// of a vertex follows the depth-cue factor 5120 - 5120 a / z (a = half the
// fog distance) through the near curve.
using V3 = std::array<double, 3>;
V3 View(const V3& p, const V3& eye, int ax, int ay, int az) {
    auto rad = [](int a) { return a * 2 * M_PI / 4096; };
    V3 d{p[0] - eye[0], p[1] - eye[1], p[2] - eye[2]};
    const double cy = std::cos(rad(-ay)), sy = std::sin(rad(-ay));
    d = {cy * d[0] - sy * d[2], d[1], sy * d[0] + cy * d[2]};
    const double cz = std::cos(rad(az)), sz = std::sin(rad(az));
    d = {cz * d[0] - sz * d[1], sz * d[0] + cz * d[1], d[2]};
    const double cx = std::cos(rad(ax)), sx = std::sin(rad(ax));
    return {d[0], cx * d[1] - sx * d[2], sx * d[1] + cx * d[2]};
}
double FogOf(double z, double a) {
    double ir0 = 5120 - 5120 * a / z;
    ir0 = std::clamp(ir0, 0.0, 4096.0);
    return ir0 < 2800 ? ir0 : 3 * ir0 - 5600;
}

struct CubeFrame : GraphicsTest {
    static constexpr int16_t HALF = 200;
    V3 eye{1000, -500, -2000};
    int ax = 0, ay = 40, az = 0;

    void SetUp() override {
        GraphicsTest::SetUp();
        Call(InitGraphics);
        W32(BASE_COLOUR, 0x00808080);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) VRAM[y * VRAM_WIDTH + 640 + x] = 0x7FFF;
        VramDirty = true;
        WriteBytes(MODEL, tools::BuildTmd({tools::LitCube(HALF, TEXTURE_PAGE, 0, 15)}));
        Args(1, MODEL);
        Call(RegisterTmd);
        // Light from the viewer's side of the model's -z face: light matrix
        // row 0 = (0, 0, -4096), white light colour, no ambient.
        cpu.r[GTE_DATA + GTE_L11L12] = 0;
        cpu.r[GTE_DATA + GTE_L13L21] = 0xF000;
        cpu.r[GTE_DATA + GTE_L22L23] = 0;
        cpu.r[GTE_DATA + GTE_L31L32] = 0;
        cpu.r[GTE_DATA + GTE_L33] = 0;
        cpu.r[GTE_DATA + GTE_LR1LR2] = 0x1000;
        cpu.r[GTE_DATA + GTE_LR3LG1] = 0x1000u << 16;
        cpu.r[GTE_DATA + GTE_LG2LG3] = 0;
        cpu.r[GTE_DATA + GTE_LB1LB2] = 0x1000;
        cpu.r[GTE_DATA + GTE_LB3] = 0;
        Core_Call(ram, cpu, SetFogDistance, {4000});
        // The set-up hands the platform display 0 and so does the first
        // frame end, which the platform's display switch takes as the same
        // area: the first frame after the set-up shows the other area. The
        // frames under test come after it.
        Frame({});
    }

    // One frame with the cube at each of the positions.
    void Frame(const std::vector<V3>& cubes) {
        for (int i = 0; i < 3; ++i) W32(EYE + 4 * uint32_t(i), uint32_t(int32_t(eye[size_t(i)])));
        W16(ANGLES, uint16_t(ax));
        W16(ANGLES + 2, uint16_t(ay));
        W16(ANGLES + 4, uint16_t(az));
        Call(::BeginFrame);
        Args(EYE, ANGLES);
        Call(UpdateCamera);
        for (const V3& p : cubes) {
            // The model's transform as the scene code sets it: the view
            // rotation, and the view rotation of the camera-relative position.
            int32_t m[3][3];
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) m[i][j] = int16_t(R16(VIEW_MATRIX + 6 * uint32_t(i) + 2 * uint32_t(j)));
            const int64_t d[3] = {int64_t(p[0] - eye[0]), int64_t(p[1] - eye[1]), int64_t(p[2] - eye[2])};
            for (int i = 0; i < 3; ++i)
                cpu.r[GTE_DATA + GTE_TRX + size_t(i)] = uint32_t((m[i][0] * d[0] + m[i][1] * d[1] + m[i][2] * d[2]) >> 12);
            for (int i = 0; i < 5; ++i) cpu.r[GTE_DATA + GTE_RT11RT12 + size_t(i)] = R32(VIEW_MATRIX + 4 * uint32_t(i));
            cpu.r[GTE_DATA + GTE_RT33] = uint32_t(int16_t(R16(VIEW_MATRIX + 16)));
            Args(0);
            Call(SelectTmdObject);
            Args(8);
            Call(CalcVertexDepthFog);
            Args(0, 0);
            Call(DrawLitModel);
        }
        Call(EndFrame);
    }

    struct Expected {
        double cx, cy;            // centre of the near face on the screen
        double x0, y0, x1, y1;    // the whole cube's screen box
        double brightness;        // lit colour of the near face (of 128)
    };
    Expected Expect(const V3& p) const {
        Expected e{0, 0, 1e9, 1e9, -1e9, -1e9, 0};
        double fog = 0;
        for (int i = 0; i < 8; ++i) {
            const V3 w{p[0] + (i & 1 ? HALF : -HALF), p[1] + (i & 2 ? HALF : -HALF), p[2] + (i & 4 ? HALF : -HALF)};
            const V3 v = View(w, eye, ax, ay, az);
            const double sx = 160 + 200 * v[0] / v[2], sy = 120 + 200 * v[1] / v[2];
            e.x0 = std::min(e.x0, sx);
            e.y0 = std::min(e.y0, sy);
            e.x1 = std::max(e.x1, sx);
            e.y1 = std::max(e.y1, sy);
            if (!(i & 4)) {  // the -z face
                e.cx += sx / 4;
                e.cy += sy / 4;
                fog += FogOf(v[2], 2000) / 4;
            }
        }
        e.brightness = std::max(0.0, 128 * (1 - fog / 4096));
        return e;
    }
    // Mean of a 4 x 4 block (the dither pattern's period) around (x, y).
    static Rgb Block(const Picture& pic, int x, int y) {
        int r = 0, g = 0, b = 0;
        for (int dy = -2; dy < 2; ++dy)
            for (int dx = -2; dx < 2; ++dx) {
                const Rgb c = pic.At(x + dx, y + dy);
                r += c.r;
                g += c.g;
                b += c.b;
            }
        return Rgb{r / 16, g / 16, b / 16};
    }
};

TEST_F(CubeFrame, LitCubesLieWhereTheHostProjectionPutsThemAndDarkenWithTheFogCurve) {
    // Near: no fog; middle: the rising part of the curve; far: its steep
    // second part (3 IR0 - 5600).
    const std::vector<V3> cubes = {{500, -500, 0}, {1300, -500, 1600}, {2400, -800, 3000}};
    Frame(cubes);
    EXPECT_EQ(LastOtWalkEnd, OT_WALK_END_OK);
    EXPECT_GE(LastOtWalkPackets, 3u);
    const Picture pic = ReadPicture();
    ASSERT_EQ(pic.w, 320);
    ASSERT_EQ(pic.h, 240);
    double last = 1e9;
    for (size_t k = 0; k < cubes.size(); ++k) {
        const Expected e = Expect(cubes[k]);
        ASSERT_GT(e.x0, 3);
        ASSERT_LT(e.x1, 316);
        // The near face's centre: the white texture (31 of 32) modulated by
        // the lit colour, times two for textured polygons.
        const int want = ToByte(Modulate(31, int(std::lround(e.brightness)), 2));
        const Rgb c = Block(pic, int(std::lround(e.cx)), int(std::lround(e.cy)));
        EXPECT_NEAR(c.r, want, 9) << "cube " << k;
        EXPECT_NEAR(c.g, want, 9) << "cube " << k;
        EXPECT_NEAR(c.b, want, 9) << "cube " << k;
        EXPECT_LT(e.brightness, last) << "farther is darker";
        last = e.brightness;
        // Just outside the projected cube: background.
        const int mx = int(std::lround((e.x0 + e.x1) / 2)), my = int(std::lround((e.y0 + e.y1) / 2));
        for (const auto& [x, y] : {std::pair{int(e.x0) - 3, my}, std::pair{int(e.x1) + 4, my},
                                   std::pair{mx, int(e.y0) - 3}, std::pair{mx, int(e.y1) + 4}}) {
            const Rgb o = pic.At(x, y);
            EXPECT_EQ(o.r + o.g + o.b, 0) << "cube " << k << " outside at " << x << "," << y;
        }
        // And the face's edges sit where the model puts them: 2 pixels inside
        // the near face's corners is lit.
        const Rgb in = pic.At(int(std::lround(e.cx)), int(std::lround(e.cy)));
        EXPECT_GT(in.r, 0) << "cube " << k;
    }
    EXPECT_GT(Expect(cubes[0]).brightness, 127) << "the near cube is unfogged";
    EXPECT_LT(Expect(cubes[2]).brightness, 40) << "the far one is on the curve's second part";
}

TEST_F(CubeFrame, EachFrameEndTakesThePictureDrawnBackIntoVideoMemory) {
    // A capture (a move out of the display area) reads video memory, so the
    // frame end must copy the window's picture back there. Both display
    // areas start marked; after frames that alternate the areas each holds
    // the picture drawn: the lit cube on the cleared black background.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 320; ++x) VRAM[y * VRAM_WIDTH + x] = 0x1234;
    VramDirty = true;
    const V3 cube{500, -500, 0};
    for (int i = 0; i < 6; ++i) Frame({cube});
    const Expected e = Expect(cube);
    for (int area : {0, 240}) {
        const uint16_t face = VRAM[(area + int(std::lround(e.cy))) * VRAM_WIDTH + int(std::lround(e.cx))];
        EXPECT_NE(face, 0x1234) << "area " << area;
        EXPECT_GT(face & 0x1F, 16) << "the near face is lit, area " << area;
        EXPECT_EQ(VRAM[(area + 4) * VRAM_WIDTH + 4], 0) << "background, area " << area;
    }
}

TEST_F(CubeFrame, FogOffAtTheFarDistanceLeavesEveryCubeFullyLit) {
    Core_Call(ram, cpu, SetFogDistance, {32000});
    const std::vector<V3> cubes = {{500, -500, 0}, {2400, -800, 3000}};
    Frame(cubes);
    const Picture pic = ReadPicture();
    for (const V3& p : cubes) {
        const Expected e = Expect(p);
        const Rgb c = Block(pic, int(std::lround(e.cx)), int(std::lround(e.cy)));
        EXPECT_NEAR(c.r, ToByte(Modulate(31, 128, 2)), 9);
    }
}

TEST_F(CubeFrame, OverflowingThePacketBufferDropsTheRestOfTheFrameAndTheNextStartsAgain) {
    // Buffer ends right behind the first cube's packets leave every later
    // cube out.
    const std::vector<V3> cubes = {{500, -500, 0}, {1300, -500, 1600}};
    Frame({cubes[0]});
    const uint32_t first = R32(R32(CURRENT_PACKET_BUFFER) + PB_CURRENT) - R32(R32(CURRENT_PACKET_BUFFER) + PB_START);
    EXPECT_GE(first, 40u);
    uint32_t ends[2];
    for (uint32_t i = 0; i < 2; ++i) {
        const uint32_t b = PACKET_BUFFERS + PACKET_BUFFER_RECORD_SIZE * i;
        ends[i] = R32(b + PB_END);
        W32(b + PB_END, R32(b + PB_START) + first);
    }
    Frame(cubes);
    const uint32_t used = R32(CURRENT_PACKET_BUFFER);
    EXPECT_GT(R32(used + PB_CURRENT), R32(used + PB_END));
    EXPECT_EQ(LastOtWalkPackets, first / 40);
    Picture pic = ReadPicture();
    const Expected near = Expect(cubes[0]), far = Expect(cubes[1]);
    EXPECT_GT(Block(pic, int(near.cx), int(near.cy)).r, 200) << "drawn before the buffer ran out";
    EXPECT_EQ(Block(pic, int(far.cx), int(far.cy)).r, 0) << "dropped";
    for (uint32_t i = 0; i < 2; ++i) W32(PACKET_BUFFERS + PACKET_BUFFER_RECORD_SIZE * i + PB_END, ends[i]);
    Frame(cubes);
    const uint32_t next = R32(CURRENT_PACKET_BUFFER);
    EXPECT_EQ(R32(next + PB_CURRENT), R32(next + PB_START) + LastOtWalkPackets * 40) << "started again from the start";
    pic = ReadPicture();
    EXPECT_GT(Block(pic, int(far.cx), int(far.cy)).r, 60) << "both cubes drawn again";
    EXPECT_GT(Block(pic, int(near.cx), int(near.cy)).r, 200);
}

}  // namespace
