// Whole game frames of the demo disc, booted in the game harness and read
// back from Mesa: the life cycle's fade in from black, the module's welcome
// message over it, the HUD's digits and compass, the decorations, the
// mouse notice, and model packs that follow records placed in RAM.
//
// Expected pixels come from the rules: a subtractive tint of level L takes
// 31/32 x L x 2 from each colour component of the scene; a sprite's two
// passes leave the brighter of its modulated texel and the scene; digits
// and glyphs sit where their records and the HUD's layout arithmetic put
// them.
#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/system/vsync.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "game/core/disc_queue.h"
#include "game/core/game_heap.h"
#include "game/objects/enemy.h"
#include "game/objects/world_object.h"
#include "game/player/player_record.h"
#include "game/render/anim_cache.h"
#include "game/render/hud.h"
#include "game/render/model_packs.h"
#include "game/render/overlays.h"
#include "game/render/scene_pass.h"
#include "game/render/scroll_textures.h"
#include "game/render/vertex_cache.h"
#include "platform/input/pad.h"
#include "platform/system/notice.h"
#include "tests/support/game_harness.h"
#include "tools/lib/demo_hud.h"
#include "tools/lib/demo_maps.h"
#include "tools/lib/map_contents_writer.h"
#include "tools/lib/demo_models.h"
#include "tools/lib/model_pack_writer.h"

namespace {

using Picture = GameHarness::Picture;

struct Rgb {
    int r, g, b;
};
// Pixel (x, y) of a read-back picture, y from the top.
Rgb At(const Picture& p, int x, int y) {
    const size_t i = (size_t(y) * size_t(p.w) + size_t(x)) * 4;
    return Rgb{p.rgba[i], p.rgba[i + 1], p.rgba[i + 2]};
}
int Brightest(Rgb c) { return std::max({c.r, c.g, c.b}); }

struct Box {
    int x0, y0, x1, y1;  // x1, y1 past the box
    bool Has(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// The pixels of a box, row by row.
std::vector<uint8_t> Cut(const Picture& p, Box b) {
    std::vector<uint8_t> out;
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x) {
            const Rgb c = At(p, x, y);
            out.insert(out.end(), {uint8_t(c.r), uint8_t(c.g), uint8_t(c.b)});
        }
    return out;
}

// Two boxes of the same size show the same glyph: every bright pixel (the
// digits' ink) of one has a bright pixel in the same row of the other at
// most one column away. The digits' six texels are stretched over eight
// pixels, and the read-back takes one of each two window columns, so the
// stretch falls a column differently at different places of the screen.
bool SameGlyph(const Picture& a, Box ba, const Picture& b, Box bb) {
    const auto ink = [](const Picture& p, Box box, int x, int y) {
        if (x < 0 || x >= box.x1 - box.x0) return false;
        const Rgb c = At(p, box.x0 + x, box.y0 + y);
        return std::max({c.r, c.g, c.b}) > 128;
    };
    const auto covered = [&](const Picture& p, Box bp, const Picture& q, Box bq) {
        for (int y = 0; y < bp.y1 - bp.y0; ++y)
            for (int x = 0; x < bp.x1 - bp.x0; ++x)
                if (ink(p, bp, x, y) && !ink(q, bq, x - 1, y) && !ink(q, bq, x, y) && !ink(q, bq, x + 1, y))
                    return false;
        return true;
    };
    return covered(a, ba, b, bb) && covered(b, bb, a, ba);
}

// The HUD compass's box: its spring moves it on in every frame drawn.
constexpr Box COMPASS_BOX{tools::DEMO_COMPASS_PLACE.x - 20, tools::DEMO_COMPASS_PLACE.y - 22,
                          tools::DEMO_COMPASS_PLACE.x + 22, tools::DEMO_COMPASS_PLACE.y + 24};
// The row of the weapon and magic gauge bars: the buttons refill both gauges
// every frame of the loop, so the bars grow from one frame to the next.
constexpr Box GAUGE_BARS_BOX{0, tools::DEMO_GAUGE_PLACE.y - 1, 320, tools::DEMO_LIMIT_PLACE.y + 15};

// The bounding box of the pixels that differ between two pictures, outside
// a box left out.
Box Differences(const Picture& a, const Picture& b, Box leftOut = Box{0, 0, 0, 0}, int tolerance = 12) {
    Box d{a.w, a.h, 0, 0};
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x) {
            if (leftOut.Has(x, y)) continue;
            const Rgb p = At(a, x, y), q = At(b, x, y);
            if (std::abs(p.r - q.r) > tolerance || std::abs(p.g - q.g) > tolerance || std::abs(p.b - q.b) > tolerance) {
                d.x0 = std::min(d.x0, x);
                d.y0 = std::min(d.y0, y);
                d.x1 = std::max(d.x1, x + 1);
                d.y1 = std::max(d.y1, y + 1);
            }
        }
    return d;
}

// Records what each frame end sees: at the pacing's tick wait of frame n the
// picture is that of frame n - 1, and RAM holds what frame n is drawn with.
struct FrameRecorder {
    struct Entry {
        Picture before;  // the frame before this one
        uint8_t tintMode, tintLevel;
    };
    static FrameRecorder* current;
    GameHarness* h = nullptr;
    std::vector<Entry> entries;
    bool recording = true;
    uint64_t now = 0;
    // Optional: called at every pacing sleep (the still screen's polls).
    void (*onSleep)(FrameRecorder&, uint32_t ms) = nullptr;
    uint32_t sleeps = 0;
    // Optional: called at every tick wait, after the picture is taken.
    void (*onTick)(FrameRecorder&) = nullptr;

    void Install(GameHarness& harness) {
        h = &harness;
        current = this;
        VSync_SetTiming({[] { return current->now += 50000000ull; },
                         [](uint32_t ms) {
                             ++current->sleeps;
                             if (current->onSleep) current->onSleep(*current, ms);
                         },
                         [] {
                             FrameRecorder& r = *current;
                             if (r.recording)
                                 r.entries.push_back(
                                     {r.h->ReadFramebuffer(), Ram_Read8(r.h->ram, TINT_MODE), Ram_Read8(r.h->ram, TINT_COLOUR)});
                             if (r.onTick) r.onTick(r);
                         }});
    }
    ~FrameRecorder() {
        if (current == this) current = nullptr;
    }
};
FrameRecorder* FrameRecorder::current = nullptr;

// A frame drawn from the hook with an eye of the test's own: eye (x, y, z),
// yaw and pitch; the picture as the frame end left it.
Picture Render(GameHarness& g, int32_t x, int32_t y, int32_t z, int16_t yaw, int16_t pitch = 0) {
    Core_StackFrame frame(g.cpu, 32);
    const uint32_t eye = frame.Base(), angles = frame.Base() + 16;
    Ram_Write32(g.ram, eye, uint32_t(x));
    Ram_Write32(g.ram, eye + 4, uint32_t(y));
    Ram_Write32(g.ram, eye + 8, uint32_t(z));
    Ram_Write32(g.ram, eye + 12, 0);
    Ram_Write16(g.ram, angles, uint16_t(pitch));
    Ram_Write16(g.ram, angles + 2, uint16_t(yaw));
    Ram_Write16(g.ram, angles + 4, 0);
    Ram_Write16(g.ram, angles + 6, 0);
    Core_Call(g.ram, g.cpu, RenderGameFrame, {eye, angles});
    return g.ReadFramebuffer();
}

// The model packs of the objects a pose of the test's own sees: a frame
// from there asks for them, the disc queue reads them, and the frames after
// draw them all (a pair of frames compared then differs by the test's
// change alone).
void LoadPacksInView(GameHarness& g, int32_t x, int32_t y, int32_t z, int16_t yaw) {
    Render(g, x, y, z, yaw);
    Core_Call(g.ram, g.cpu, CdQueue_WaitIdle);
}

// The eye a new game starts with: the player's eye 1600 above the feet.
constexpr int32_t START_X = 71680, START_Z = 98304, FLOOR_Y = -12800, EYE_Y = FLOOR_Y - 1600;

// Screen place of a world point for an eye looking north along -z (yaw
// 2048, pitch 0: the view turns x and z about): the projection's distance
// 200 and the screen centre (160, 120).
constexpr int16_t FACING_NORTH = 2048;
struct Screen {
    double x, y;
};
Screen Project(double px, double py, double pz, double ex, double ey, double ez) {
    const double depth = ez - pz;
    return Screen{160 + 200 * (ex - px) / depth, 120 + 200 * (py - ey) / depth};
}
// Cell (x, z)'s centre.
constexpr int32_t Centre(int cell) { return cell * 2048 + 1024; }

// ---------------------------------------------------------------------------
// The life cycle's fade in: 33 frames with the tint of v x v >> 16 for v from
// 4096 down to 0 in steps of 128; the first black, the last the scene; the
// welcome message over the fade from its first frame.
TEST(GameFrame, Map0FadesInFromBlackWithTheWelcomeMessageOverIt) {
    GameHarness h;
    // Still decorations: the fade's frames then differ by the tint alone.
    tools::MapContents contents = tools::DemoMapContents(0);
    for (tools::DecorationRecord& d : contents.decorations) d.framesPerPhase = 0;
    h.disc.SetMember(5, 1, tools::BuildMapContentsFile(contents));
    ASSERT_TRUE(h.Boot()) << h.Failure();
    FrameRecorder rec;
    rec.Install(h);
    Picture afterFade;
    h.Run(2, [&](GameHarness& g, uint32_t frame) {
        if (frame == 1) afterFade = g.ReadFramebuffer();
    });
    // The fade's frames: those drawn with its tint.
    std::vector<size_t> fade;
    for (size_t i = 0; i < rec.entries.size(); ++i)
        if (rec.entries[i].tintMode == TINT_FADE_FROM_BLACK) fade.push_back(i);
    ASSERT_EQ(fade.size(), 33u);
    for (size_t k = 0; k < fade.size(); ++k) {
        ASSERT_EQ(fade[k], fade[0] + k) << "one frame after another";
        const int32_t v = 4096 - 128 * int32_t(k);
        EXPECT_EQ(rec.entries[fade[k]].tintLevel, std::min(255, (v * v) >> 16)) << k;
    }
    ASSERT_GT(rec.entries.size(), fade.back() + 1);
    auto frameOf = [&](size_t k) -> const Picture& { return rec.entries[fade[k] + 1].before; };
    const Picture& last = frameOf(32);
    ASSERT_EQ(last.w, 320);
    ASSERT_EQ(last.h, 240);
    // The last fade frame is the scene the first frame of the loop shows
    // without a tint (the compass's spring moves on between them, and the
    // gauges refill by a frame's worth).
    const Box compass = COMPASS_BOX, bars = GAUGE_BARS_BOX;
    int differing = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            if (compass.Has(x, y) || bars.Has(x, y)) continue;
            const Rgb a = At(last, x, y), b = At(afterFade, x, y);
            // (The tint at level 0 still passes every pixel through one more
            // dithered blend.)
            if (std::abs(a.r - b.r) > 10 || std::abs(a.g - b.g) > 10 || std::abs(a.b - b.b) > 10) ++differing;
        }
    EXPECT_EQ(differing, 0);
    int lit = 0;
    for (int y = 0; y < 240; y += 3)
        for (int x = 0; x < 320; x += 3) lit += Brightest(At(last, x, y)) > 60 ? 1 : 0;
    EXPECT_GT(lit, 2000) << "the scene is there: floor, walls, HUD";

    // Every frame is the scene less the tint: max(0, scene - 31/32 x L x 2),
    // outside the message (drawn over the tint) and the compass.
    const Box message{tools::DEMO_MESSAGE_X, tools::DEMO_MESSAGE_Y, tools::DEMO_MESSAGE_X + 128,
                      tools::DEMO_MESSAGE_Y + 14};
    for (size_t k = 0; k < fade.size(); ++k) {
        const Picture& p = frameOf(k);
        const double take = 31.0 / 32.0 * rec.entries[fade[k]].tintLevel * 2.0;
        int worst = 0, wx = 0, wy = 0;
        for (int y = 0; y < 240; y += 2)
            for (int x = 0; x < 320; x += 2) {
                if (compass.Has(x, y) || message.Has(x, y)) continue;
                const Rgb s = At(last, x, y), f = At(p, x, y);
                const int comp[3][2] = {{s.r, f.r}, {s.g, f.g}, {s.b, f.b}};
                for (const auto& c : comp) {
                    const int expected = int(std::lround(std::max(0.0, c[0] - take)));
                    if (std::abs(c[1] - expected) > worst) {
                        worst = std::abs(c[1] - expected);
                        wx = x;
                        wy = y;
                    }
                }
            }
        EXPECT_LE(worst, 10) << "fade frame " << k << " at (" << wx << ", " << wy << ")";
    }
    // The first frame is black all over (the message starts at level 0).
    int brightest = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) brightest = std::max(brightest, Brightest(At(frameOf(0), x, y)));
    EXPECT_LE(brightest, 8);

    // The welcome message: while its sprites are at level 100 (fade frames
    // 5 on) and the tint still takes everything behind it, its ink shows at
    // 30/32 x 100 x 2 and the rest of its box is black. The ink is where the
    // message picture's texels are: the text centred in 128 x 14 from
    // row 3, glyphs 6 texels apart; their shadows show at 2/32 x 100 x 2.
    const std::string text = tools::DemoHudMessageText(tools::DEMO_MAP_MESSAGE_FIRST);
    ASSERT_FALSE(text.empty());
    std::array<std::array<bool, 128>, 14> ink{};
    const int x0 = (128 - int(text.size()) * 6) / 2;
    for (size_t i = 0; i < text.size(); ++i) {
        const std::array<uint8_t, 7> g = tools::DemoGlyph(text[i]);
        for (int r = 0; r < 7; ++r)
            for (int c = 0; c < 5; ++c)
                if ((g[size_t(r)] >> (4 - c)) & 1) ink[size_t(3 + r)][size_t(x0 + 6 * int(i) + c)] = true;
    }
    const double inkLevel = 30.0 / 32.0 * 100 * 2;
    for (size_t k = 5; k <= 9; ++k) {
        const Picture& p = frameOf(k);
        int inkSeen = 0, wrong = 0;
        for (int v = 0; v < 14; ++v)
            for (int u = 0; u < 128; ++u) {
                const int b = Brightest(At(p, message.x0 + u, message.y0 + v));
                if (ink[size_t(v)][size_t(u)]) {
                    if (std::abs(b - inkLevel) <= 12) ++inkSeen;
                    else ++wrong;
                } else if (b > 24) {
                    ++wrong;  // (the glyphs' shadows are 2/32 x 100 x 2)
                }
            }
        EXPECT_GT(inkSeen, 100) << k;
        EXPECT_EQ(wrong, 0) << "fade frame " << k;
    }
}

// The HUD's HP and MP digits are the numbers mod 1000, hundreds first, at
// their records' places; the compass is drawn at its place while its switch
// is on.
TEST(GameFrame, TheHudShowsHpMpAndTheCompassWhereTheirRecordsPutThem) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    std::vector<Picture> pics;
    h.Run(4, [&](GameHarness& g, uint32_t frame) {
        if (frame != 3) return;
        LoadPacksInView(g, START_X, EYE_Y, START_Z, 0);
        auto with = [&](uint16_t hp, uint16_t mp, uint8_t compass) {
            Ram_Write16(g.ram, PLAYER_RECORD + PLAYER_HP, hp);
            Ram_Write16(g.ram, PLAYER_RECORD + PLAYER_MP, mp);
            Ram_Write8(g.ram, PLAYER_RECORD + PLAYER_OPTION_HUD_COMPASS, compass);
            return Render(g, START_X, EYE_Y, START_Z, 0);
        };
        pics.push_back(with(456, 78, 1));
        pics.push_back(with(654, 87, 1));
        pics.push_back(with(1456, 1078, 1));
        pics.push_back(with(456, 78, 0));
    });
    ASSERT_EQ(pics.size(), 4u);
    auto digit = [](tools::DemoHudPlace place, int i) {
        return Box{place.x + tools::DEMO_DIGIT_ADVANCE * i, place.y, place.x + tools::DEMO_DIGIT_ADVANCE * i + 8,
                   place.y + 16};
    };
    const tools::DemoHudPlace hp = tools::DEMO_HP_PLACE, mp = tools::DEMO_MP_PLACE;
    const auto same = SameGlyph;
    // 456 and 654: the 4 and the 6 change places, the 5 stays.
    EXPECT_TRUE(same(pics[0], digit(hp, 0), pics[1], digit(hp, 2)));
    EXPECT_TRUE(same(pics[0], digit(hp, 1), pics[1], digit(hp, 1)));
    EXPECT_TRUE(same(pics[0], digit(hp, 2), pics[1], digit(hp, 0)));
    EXPECT_FALSE(same(pics[0], digit(hp, 0), pics[0], digit(hp, 1)));
    EXPECT_FALSE(same(pics[0], digit(hp, 0), pics[1], digit(hp, 0)));
    // 078 and 087.
    EXPECT_TRUE(same(pics[0], digit(mp, 1), pics[1], digit(mp, 2)));
    EXPECT_TRUE(same(pics[0], digit(mp, 2), pics[1], digit(mp, 1)));
    EXPECT_FALSE(same(pics[0], digit(mp, 0), pics[0], digit(mp, 1)));
    // The thousands are not shown: 1456 is 456, 1078 is 078.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Cut(pics[2], digit(hp, i)), Cut(pics[0], digit(hp, i))) << i;
        EXPECT_EQ(Cut(pics[2], digit(mp, i)), Cut(pics[0], digit(mp, i))) << i;
    }
    // Compass off: only the compass's pixels change, round its place.
    const Box d = Differences(pics[0], pics[3]);
    ASSERT_LT(d.x0, d.x1) << "the compass was drawn";
    const tools::DemoHudPlace c = tools::DEMO_COMPASS_PLACE;
    EXPECT_GE(d.x0, c.x - 22);
    EXPECT_LE(d.x1, c.x + 23);
    EXPECT_GE(d.y0, c.y - 22);
    EXPECT_LE(d.y1, c.y + 23);
    EXPECT_GT(d.x1 - d.x0, 6);
}

// An amount: its label is message 21's picture, in the pictures' second
// column (u 128 on), drawn the right way round at the label's place, the
// text centred in its 128 x 14 box from row 3, glyphs 6 texels apart; the
// mirror image of the first column's picture (message 3) is not there.
TEST(GameFrame, AnAmountsLabelShowsTheSecondColumnsPictureTheRightWayRound) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    std::vector<Picture> pics;
    h.Run(16, [&](GameHarness& g, uint32_t frame) {
        if (frame == 2) Core_Call(g.ram, g.cpu, PostHudMessage, {HUD_MESSAGE_AMOUNT, 42});
        // Full level from the fifth update after the message starts.
        if (frame >= 10 && frame < 14) pics.push_back(g.ReadFramebuffer());
    });
    ASSERT_EQ(pics.size(), 4u);
    auto inkOf = [](const std::string& text, bool mirrored) {
        std::array<std::array<bool, 128>, 14> ink{};
        const int x0 = (128 - int(text.size()) * 6) / 2;
        for (size_t i = 0; i < text.size(); ++i) {
            const std::array<uint8_t, 7> gl = tools::DemoGlyph(text[i]);
            for (int r = 0; r < 7; ++r)
                for (int c = 0; c < 5; ++c)
                    if ((gl[size_t(r)] >> (4 - c)) & 1) {
                        const int u = x0 + 6 * int(i) + c;
                        ink[size_t(3 + r)][size_t(mirrored ? 128 - u : u)] = true;
                    }
        }
        return ink;
    };
    const auto label = inkOf(tools::DemoHudMessageText(HUD_MESSAGE_AMOUNT), false);
    const auto mirror = inkOf(tools::DemoHudMessageText(3), true);
    for (const Picture& p : pics) {
        int labelInk = 0, labelSeen = 0, mirrorInk = 0, mirrorSeen = 0;
        for (int v = 0; v < 14; ++v)
            for (int u = 0; u < 128; ++u) {
                const Rgb c = At(p, tools::DEMO_AMOUNT_LABEL_X + u, tools::DEMO_MESSAGE_Y + v);
                const bool bright = std::min({c.r, c.g, c.b}) > 150;
                if (label[size_t(v)][size_t(u)]) {
                    ++labelInk;
                    labelSeen += bright;
                } else if (mirror[size_t(v)][size_t(u)]) {
                    ++mirrorInk;
                    mirrorSeen += bright;
                }
            }
        ASSERT_GT(labelInk, 0);
        EXPECT_GT(labelSeen, labelInk * 9 / 10) << "the label's text";
        EXPECT_LT(mirrorSeen, mirrorInk / 10) << "no mirrored picture of the first column";
    }
}

// The decorations: drawn at their records' positions as the camera sees
// them, a crystal where the projection puts it.
TEST(GameFrame, DecorationsShowWhereTheCameraSeesTheirPositions) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    Picture with, without;
    double sx = 0, sy = 0;
    h.Run(4, [&](GameHarness& g, uint32_t frame) {
        if (frame != 3) return;
        // The first decoration (a crystal), seen from the hall's south part,
        // a cell west and five south of it, looking north.
        const uint32_t d = MapDecorationAddr(0);
        ASSERT_EQ(Ram_Read16(g.ram, d + MD_SLOT), tools::DEMO_DECORATION_CRYSTAL);
        const int32_t px = int32_t(Ram_Read32(g.ram, d + MD_X)), py = int32_t(Ram_Read32(g.ram, d + MD_Y));
        const int32_t pz = int32_t(Ram_Read32(g.ram, d + MD_Z));
        const int32_t ex = px - 2048, ey = EYE_Y, ez = pz + 5 * 2048;
        // The crystal's middle: half way up its 880 units.
        const Screen s = Project(px, py - 400, pz, ex, ey, ez);
        sx = s.x;
        sy = s.y;
        // The others held at their frames, and a first frame from here that
        // asks for the packs of the objects in view (they are read at once
        // while the disc queue is idle), so that only this one differs.
        for (uint32_t i = 0; i < MAP_DECORATION_COUNT; ++i) Ram_Write8(g.ram, MapDecorationAddr(i) + MD_PERIOD, 0);
        Render(g, ex, ey, ez, FACING_NORTH);
        with = Render(g, ex, ey, ez, FACING_NORTH);
        // The same frame without this one decoration.
        Ram_Write16(g.ram, d + MD_SLOT, MAP_DECORATION_EMPTY);
        without = Render(g, ex, ey, ez, FACING_NORTH);
        Ram_Write16(g.ram, d + MD_SLOT, tools::DEMO_DECORATION_CRYSTAL);
    });
    ASSERT_GT(with.w, 0);
    const Box d = Differences(with, without, COMPASS_BOX);
    ASSERT_LT(d.x0, d.x1) << "the crystal was drawn";
    // The crystal, 5 cells away, is about 20 pixels high and 10 wide.
    EXPECT_LE(d.x0, sx);
    EXPECT_GE(d.x1, sx);
    EXPECT_LE(d.y0, sy);
    EXPECT_GE(d.y1, sy);
    EXPECT_LT(d.x1 - d.x0, 60);
    EXPECT_LT(d.y1 - d.y0, 90);
}

// F1: the notice "Mouse Captured" in the game's font at (100, 200), drawn
// for 34 frames; its glyphs leave the brighter of ink and scene, and the
// game's own sprites are untouched.
TEST(GameFrame, F1ShowsTheMouseNoticeForItsFramesInTheGamesFont) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    std::array<uint8_t, SDL_NUM_SCANCODES> keys{};
    const uint8_t* sdlKeys = PadKeyboardState;
    ZerI_Pad_SetKeyboardState(keys.data());
    const uint8_t startCaptured = MouseCaptured;
    std::vector<int> alphas;
    std::vector<uint8_t> sprites;
    Picture withNotice, withoutNotice;
    bool spritesKept = true;
    h.Run(60, [&](GameHarness& g, uint32_t frame) {
        if (frame == 2) sprites = std::vector<uint8_t>(Ram_Ptr(g.ram, HUD_SPRITES), Ram_Ptr(g.ram, HUD_SPRITES) + 127);
        // The key as the event pump leaves it, then the pad poll that sees
        // it (the platform toggles the capture before the frame runs).
        keys[SDL_SCANCODE_F1] = (frame == 3 || frame == 4 || frame == 41) ? 1 : 0;
        ZerI_Pad_Update();
        if (frame >= 4 && frame <= 40) alphas.push_back(NoticeState.active ? NoticeState.alpha : -1);
        if (frame > 2 && std::memcmp(Ram_Ptr(g.ram, HUD_SPRITES), sprites.data(), sprites.size()) != 0)
            spritesKept = false;
        if (frame == 50) {
            // A second press: in its hold, the same frame with and without it.
            EXPECT_EQ(NoticeState.state, NOTICE_HOLD);
            LoadPacksInView(g, START_X, EYE_Y, START_Z, 0);
            withNotice = Render(g, START_X, EYE_Y, START_Z, 0);
            NoticeState.active = 0;
            withoutNotice = Render(g, START_X, EYE_Y, START_Z, 0);
        }
    });
    ZerI_Pad_SetKeyboardState(sdlKeys);
    if (HasFailure()) ADD_FAILURE() << "in the frame hook: " << h.Log().substr(0, 3000);
    EXPECT_TRUE(spritesKept);
    EXPECT_EQ(MouseCaptured, startCaptured) << "captured and released again";
    // F1 down for two frames starts one notice, stepped in frames 3 to 36.
    std::vector<int> expected = {20, 40, 60, 80, 100};
    for (int i = 0; i < 24; ++i) expected.push_back(100);
    for (int a : {80, 60, 40, 20}) expected.push_back(a);
    for (int i = 0; i < 4; ++i) expected.push_back(-1);
    EXPECT_EQ(alphas, expected);

    // The second notice reads "Mouse Released" (or "Captured", by the state
    // the first press left): its glyphs from (100, 200), 7 apart.
    uint8_t codes[NOTICE_CODE_COUNT];
    std::memset(codes, NOTICE_END, sizeof(codes));
    Notice_EncodeText(startCaptured ? "Mouse Captured" : "Mouse Released", codes);
    // Glyph pixels: the font's 5 x 7 glyph, doubled in height, one texel in
    // from the cell's left; ink at 30/32 x 100 x 2 = 187.5 or the scene where
    // that is brighter. Everything else in the notice's row is unchanged.
    const char* text = startCaptured ? "MOUSE CAPTURED" : "MOUSE RELEASED";
    const int ink = int(30.0 / 32.0 * 100 * 2);
    int inkSeen = 0, wrong = 0;
    for (int k = 0; k < 14; ++k) {
        const std::array<uint8_t, 7> g = tools::DemoGlyph(text[k]);
        for (int y = 0; y < 15; ++y)
            for (int x = 0; x < 8; ++x) {
                const int px = 100 + 7 * k + x, py = 200 + y;
                bool on = false;
                // A later glyph overlaps this cell's last column.
                for (int j = std::max(0, k - 1); j <= std::min(13, k + 1); ++j) {
                    const int cx = px - (100 + 7 * j) - 1;
                    if (cx < 0 || cx >= 5 || y >= 14 || text[j] == ' ') continue;
                    if ((tools::DemoGlyph(text[j])[size_t(y / 2)] >> (4 - cx)) & 1) on = true;
                }
                (void)g;
                const Rgb a = At(withNotice, px, py), b = At(withoutNotice, px, py);
                const int ea = on ? std::max(Brightest(b), ink) : Brightest(b);
                if (std::abs(Brightest(a) - ea) <= 12) inkSeen += on ? 1 : 0;
                else ++wrong;
            }
    }
    EXPECT_GT(inkSeen, 150);
    EXPECT_EQ(wrong, 0);
    // Nothing else changed.
    const Box d = Differences(withNotice, withoutNotice, COMPASS_BOX);
    EXPECT_GE(d.x0, 100);
    EXPECT_LE(d.x1, 100 + 7 * 14 + 8);
    EXPECT_GE(d.y0, 200);
    EXPECT_LE(d.y1, 215);
}

// Records placed in RAM ask for their packs from archive 0 in the frame
// they are first seen and are drawn from the first frame after the pack is
// in: an enemy (model 1, slot 129) and an object (type 1, slot 257).
TEST(GameFrame, PlacedRecordsLoadTheirPacksAndAppearTheFrameAfterTheyArrive) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    constexpr uint32_t ENEMY_SLOT = ENEMY_PACK_SLOTS + 1, OBJECT_SLOT = OBJECT_PACK_SLOTS + 1;
    // Out south of the hall, looking north at its south wall: the enemy
    // three cells ahead and one to the left (west is on the right when
    // facing north), the crate two ahead and one to the right.
    const int32_t ex = Centre(33), ez = Centre(63);
    const int32_t enemyX = Centre(32), enemyZ = Centre(60), crateX = Centre(34), crateZ = Centre(61);
    Picture before, after;
    std::vector<std::string> events;
    uint32_t placedAt = 0, arrivedAt = 0;
    h.Run(40, [&](GameHarness& g, uint32_t frame) {
        uint8_t* ram = g.ram;
        if (frame == 3) {
            // Type 0 and object type 1 name no sound banks.
            const uint32_t e = EnemySlotAddr(0);
            std::memset(Ram_Ptr(ram, e), 0, ENEMY_SLOT_SIZE);
            Ram_Write8(ram, e + ENEMY_KIND, 0);
            Ram_Write8(ram, e + ENEMY_ACTIVITY, ENEMY_ACTIVITY_ACTIVE);
            Ram_Write8(ram, e + ENEMY_MODEL, 1);
            Ram_Write8(ram, e + ENEMY_LAYER, 2);
            Ram_Write8(ram, e + ENEMY_ANIMATION, 128);
            Ram_Write8(ram, e + ENEMY_DRAW_MODE, 255);
            Ram_Write8(ram, e + ENEMY_DRAW_VALUE, 255);
            Ram_Write32(ram, e + ENEMY_X, uint32_t(enemyX));
            Ram_Write32(ram, e + ENEMY_Y, uint32_t(FLOOR_Y));
            Ram_Write32(ram, e + ENEMY_Z, uint32_t(enemyZ));
            for (uint32_t k = 0; k < 3; ++k) Ram_Write16(ram, e + ENEMY_SCALE_X + 2 * k, 4096);
            Ram_Write8(ram, EnemyTypeAddr(0) + ENEMY_TYPE_SOUND_BANK_A, 255);
            Ram_Write8(ram, EnemyTypeAddr(0) + ENEMY_TYPE_SOUND_BANK_B, 255);
            const uint32_t o = WorldObjectAddr(0);
            std::memset(Ram_Ptr(ram, o), 0, WORLD_OBJECT_SIZE);
            Ram_Write8(ram, o + OBJECT_LAYER, 2);
            Ram_Write8(ram, o + OBJECT_ANIMATION, MODEL_STATIC);
            Ram_Write8(ram, o + OBJECT_DRAW, 255);
            Ram_Write8(ram, o + OBJECT_CLASS, 0);
            Ram_Write8(ram, o + OBJECT_SECOND_LIGHT, 255);
            Ram_Write16(ram, o + OBJECT_TYPE_ID, 1);
            Ram_Write32(ram, o + OBJECT_X, uint32_t(crateX));
            Ram_Write32(ram, o + OBJECT_Y, uint32_t(FLOOR_Y));
            Ram_Write32(ram, o + OBJECT_Z, uint32_t(crateZ));
            for (uint32_t k = 0; k < 3; ++k) Ram_Write16(ram, o + OBJECT_SCALE_X + 2 * k, 4096);
            Ram_Write8(ram, ObjectTypeAddr(1) + OBJECT_TYPE_BANK, 255);
            before = Render(g, ex, EYE_Y, ez, FACING_NORTH);
            placedAt = frame;
            // Asked for at once: loading, or read already when the queue was
            // idle; not drawn in the frame that asked.
            for (uint32_t slot : {ENEMY_SLOT, OBJECT_SLOT}) {
                const uint32_t pack = ModelPack_At(ram, slot);
                EXPECT_NE(pack, 0u) << slot;
                if (pack == 0) continue;
                const uint8_t state = Ram_Read8(ram, pack - BLOCK_HEADER_SIZE + BLOCK_STATE);
                EXPECT_TRUE(state == BLOCK_LOADING || state == BLOCK_USED) << slot << " " << int(state);
                EXPECT_EQ(Ram_Read16(ram, pack - BLOCK_HEADER_SIZE + BLOCK_TAG), slot);
            }
            EXPECT_EQ(Ram_Read8(ram, o + OBJECT_FLAGS) & OBJECT_FLAG_DRAWN, 0u);
            return;
        }
        if (placedAt == 0 || arrivedAt != 0) return;
        const bool loaded = ModelPack_Loaded(ram, ENEMY_SLOT) != 0 && ModelPack_Loaded(ram, OBJECT_SLOT) != 0;
        const Picture p = Render(g, ex, EYE_Y, ez, FACING_NORTH);
        const bool drawn = (Ram_Read8(ram, WorldObjectAddr(0) + OBJECT_FLAGS) & OBJECT_FLAG_DRAWN) != 0;
        EXPECT_EQ(drawn, loaded) << "frame " << frame;
        if (loaded) {
            arrivedAt = frame;
            after = p;
        }
    });
    if (HasFailure()) {
        const std::string log = h.Log();
        size_t at = log.find("Failure");
        ADD_FAILURE() << "in the frame hook: " << (at == std::string::npos ? log.substr(0, 2000) : log.substr(at > 200 ? at - 200 : 0, 3000));
    }
    ASSERT_NE(arrivedAt, 0u) << "both packs arrived";
    EXPECT_GT(arrivedAt, placedAt);
    // The packs are archive 0's files 1 and 129: their heads as the files
    // hold them, their TMDs converted.
    const struct {
        uint32_t slot, file;
        tools::ModelPack pack;
    } expected[] = {{ENEMY_SLOT, tools::DEMO_ENEMY_PACK_FILE, tools::DemoEnemyPack()},
                    {OBJECT_SLOT, tools::DEMO_CRATE_PACK_FILE, tools::DemoCratePack()}};
    for (const auto& e : expected) {
        const uint32_t pack = ModelPack_Loaded(h.ram, e.slot);
        ASSERT_NE(pack, 0u);
        const std::vector<uint8_t>& file = h.disc.archives[0][e.file];
        const uint32_t tmdAt = Ram_Read32(h.ram, pack + PACK_TMD);
        ASSERT_LE(tmdAt, file.size());
        EXPECT_EQ(0, std::memcmp(Ram_Ptr(h.ram, pack), file.data(), tmdAt)) << e.slot;
        const std::vector<uint8_t> tmd = tools::BuildTmd(e.pack.objects, 0, tools::TmdIndexForm::ByteOffsets);
        EXPECT_EQ(0, std::memcmp(Ram_Ptr(h.ram, pack + tmdAt), tmd.data(), tmd.size())) << e.slot;
    }
    // And they are in the picture: where the enemy stands and where the
    // crate is, between the eye and the hall's south wall.
    const Box d = Differences(before, after, COMPASS_BOX);
    ASSERT_LT(d.x0, d.x1);
    const Screen enemy = Project(enemyX, FLOOR_Y - 500, enemyZ, ex, EYE_Y, ez);
    const Screen crate = Project(crateX, FLOOR_Y - 200, crateZ, ex, EYE_Y, ez);
    for (const Screen& s : {enemy, crate}) {
        EXPECT_TRUE(d.Has(int(s.x), int(s.y))) << s.x << ", " << s.y;
        const Rgb a = At(after, int(s.x), int(s.y)), b = At(before, int(s.x), int(s.y));
        EXPECT_TRUE(a.r != b.r || a.g != b.g || a.b != b.b) << s.x << ", " << s.y;
    }
}

// A frame steps every scrolling texture once (its countdown or its offset
// moves) and ends with the frame's tick count at 0.
TEST(GameFrame, AFrameStepsTheScrollingTexturesAndEndsWithNoFrameTicks) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    int scrolling = 0, moved = 0;
    uint32_t ticks = 0xEEEEEEEE;
    h.Run(3, [&](GameHarness& g, uint32_t frame) {
        if (frame != 2) return;
        // Each slot's mode (+0), countdown (+2) and offset (+4).
        auto state = [&](uint32_t i) {
            const uint32_t slot = 0x80194E0C + 24 * i;
            return std::array<uint32_t, 3>{Ram_Read8(g.ram, slot), Ram_Read8(g.ram, slot + 2), Ram_Read16(g.ram, slot + 4)};
        };
        std::vector<std::array<uint32_t, 3>> before;
        for (uint32_t i = 0; i < 8; ++i) before.push_back(state(i));
        Ram_Write32(g.ram, CD_FRAME_TICKS, 7);
        Render(g, START_X, EYE_Y, START_Z, FACING_NORTH);
        ticks = Ram_Read32(g.ram, CD_FRAME_TICKS);
        for (uint32_t i = 0; i < 8; ++i) {
            if (before[i][0] != 1) continue;  // mode 1: scrolling
            ++scrolling;
            if (state(i) != before[i]) ++moved;
        }
    });
    EXPECT_EQ(ticks, 0u);
    EXPECT_GT(scrolling, 0);
    EXPECT_EQ(moved, scrolling);
}

// Band overlay 1 lies over the picture from the row its headroom word
// gives (+120): at 0 it covers rows 120-239 and leaves the rows above as
// they were; 240 or more draws none.
TEST(GameFrame, TheFirstBandCoversThePictureFromItsRow) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    Picture before, with, after;
    h.Run(3, [&](GameHarness& g, uint32_t frame) {
        if (frame != 2) return;
        // A few frames in each state: the picture read back is the last.
        auto frames = [&](uint32_t row) {
            Ram_Write32(g.ram, PLAYER_RECORD + 0x120, row);
            Picture p;
            for (int k = 0; k < 3; ++k) p = Render(g, START_X, EYE_Y, START_Z, FACING_NORTH);
            return p;
        };
        Ram_Write32(g.ram, PLAYER_RECORD + 0x124, 1000);
        before = frames(1000);
        with = frames(0);
        after = frames(1000);
    });
    ASSERT_EQ(with.w, 320);
    ASSERT_EQ(before.rgba.size(), with.rgba.size());
    ASSERT_EQ(after.rgba.size(), with.rgba.size());
    // Over the pixels that stay still without the band (the frames before
    // and after agree): rows above 120 as they were, rows from 120 changed.
    size_t aboveChanged = 0, belowChanged = 0, belowStill = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const size_t i = (size_t(y) * 320 + size_t(x)) * 4;
            bool still = true, changed = false;
            for (size_t c = 0; c < 3; ++c) {
                still = still && std::abs(int(before.rgba[i + c]) - int(after.rgba[i + c])) <= 8;
                changed = changed || std::abs(int(with.rgba[i + c]) - int(before.rgba[i + c])) > 8;
            }
            if (!still) continue;
            if (y < 120) aboveChanged += changed;
            else {
                ++belowStill;
                belowChanged += changed;
            }
        }
    EXPECT_EQ(aboveChanged, 0u) << "rows above the band";
    EXPECT_GT(belowChanged, belowStill / 2) << "rows under the band";
}

// The first-person weapon is drawn into the frame while a swing runs (its
// frame word +0x90 not -1), and not in the frames before and after.
TEST(GameFrame, TheWeaponIsDrawnIntoTheFrameDuringASwing) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    Picture still, swinging, again;
    h.Run(3, [&](GameHarness& g, uint32_t frame) {
        if (frame != 2) return;
        const uint16_t kept = Ram_Read16(g.ram, PLAYER_RECORD + 0x90);
        // A few frames in each state: the picture read back is the last.
        auto frames = [&](uint16_t swing) {
            Ram_Write16(g.ram, PLAYER_RECORD + 0x90, swing);
            Picture p;
            for (int k = 0; k < 3; ++k) p = Render(g, START_X, EYE_Y, START_Z, FACING_NORTH);
            return p;
        };
        still = frames(0xFFFF);
        swinging = frames(0);
        again = frames(0xFFFF);
        Ram_Write16(g.ram, PLAYER_RECORD + 0x90, kept);
    });
    ASSERT_EQ(still.rgba.size(), swinging.rgba.size());
    ASSERT_EQ(still.rgba.size(), again.rgba.size());
    // The weapon's pixels: where the swinging frame differs from the frames
    // before and after it, which differ from each other only by what moves
    // on its own (scrolling textures, decorations).
    size_t weapon = 0;
    for (size_t i = 0; i < still.rgba.size(); ++i)
        weapon += std::abs(int(still.rgba[i]) - int(swinging.rgba[i])) > 16 &&
                  std::abs(int(still.rgba[i]) - int(again.rgba[i])) <= 16;
    EXPECT_GT(weapon, 100u) << "the weapon's pixels";
}

}  // namespace
