// The demo disc played as a game, headless, by the scripted pad alone: the
// title's card message and language choice (French), a new game; from the
// spawn the item (its close-up, taken) and the coin (its gold and the HUD's
// amount), the lever, which opens the south door: watched open from the
// lever, walked through, and once it has shut again behind us opened by a
// press from outside; the golem fought and killed, and the level-up notice
// it brings; the key taken; the course's steps and the spring-water pool
// seen from the hall; the talker's page and its shop, where a herb and the
// tome of healing are bought; the taken draught and the tome used from the
// in-game menu; a save at the save point; the magic page (the tome's
// spell), the throw-away page and a quit from the system page. Every menu
// page met says what it asks: a question over every prompt, one cursor on
// it, the saving message. Then the
// program starts again, the save is loaded from the title, and the player
// stands where it saved with its inventory, gold and HP, the golem dead,
// the item and the coin gone, and the south door unlocked for good: one
// press opens it without the lever.
//
// The first half runs as a child of the test, its sound into OpenAL Soft's
// wave writer; it runs twice, the second time up to the golem's death, and
// the two runs' frames must hash alike. The second half runs in the test's
// own process, as a fresh program with the first half's memory card.
//
// Before every interaction the thing met is found on the screen where the
// rules project it (the item, its close-up, the coin, the lever, the door,
// shut and open, the golem, the blade through each swing, the talker, the
// save point; the steps' sides and the pool's water where the tile rules put
// them),
// by the demo disc's models and texture page (tests/game/playthrough/
// scene_view); docs/ takes the door, the item and the blade from these
// pictures.
//
// Nothing here moves the player or changes the game by writing RAM: the
// pad is chosen each frame from what RAM shows.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "console/system/vsync.h"
#include "core/console_ram.h"
#include "core/function_map.h"
#include "game/core/game_globals.h"
#include "game/core/map_grid.h"
#include "game/core/save_files.h"
#include "game/core/sound_effects.h"
#include "game/core/sound_system.h"
#include "game/menus/menu_frame.h"
#include "game/objects/effect.h"
#include "game/objects/enemy.h"
#include "game/objects/world_object.h"
#include "game/player/player_record.h"
#include "game/render/graphics.h"
#include "game/render/hud.h"
#include "game/render/still_screen.h"
#include "platform/input/pad.h"
#include "tests/game/playthrough/scene_view.h"
#include "tests/support/game_harness.h"
#include "tests/support/menu_ink.h"
#include "tests/support/pad_steering.h"
#include "tests/support/png_writer.h"
#include "tests/support/screen_layout.h"
#include "tests/support/wave_capture.h"
#include "tools/lib/demo_effects.h"
#include "tools/lib/demo_enemies.h"
#include "tools/lib/demo_hud.h"
#include "tools/lib/demo_maps.h"
#include "tools/lib/demo_menus.h"
#include "tools/lib/demo_models.h"
#include "tools/lib/demo_objects.h"
#include "tools/lib/demo_player.h"
#include "tools/lib/demo_render.h"
#include "tools/lib/demo_talk.h"
#include "tools/lib/save_writer.h"

using namespace tools;
using Picture = GameHarness::Picture;

namespace {

constexpr uint32_t P = PLAYER_RECORD;
constexpr int LANGUAGE = 1;  // French: the second entry of the language choice
constexpr uint16_t DOOR_OPEN = 2;
constexpr int NO_PRESS = -1;

uint32_t Obj(uint32_t i) { return WorldObjectAddr(i); }
int16_t State(const uint8_t* ram, uint32_t i) { return int16_t(Ram_Read16(ram, Obj(i) + OBJECT_STATE)); }
uint16_t Type(const uint8_t* ram, uint32_t i) { return Ram_Read16(ram, Obj(i) + OBJECT_TYPE_ID); }
uint8_t Shape(const uint8_t* ram, DemoCell c) {
    return Ram_Read8(ram, MapCellAddr(uint32_t(c.x), uint32_t(c.z)) + MAP_UPPER_LAYER + LAYER_SHAPE);
}
const uint32_t GOLEM = EnemySlotAddr(DEMO_ENEMY_SLOT);
const uint32_t TALKER = EnemySlotAddr(DEMO_TALKER_SLOT);

// The frame hashes leave out the sound effects' slots and this much of
// the stack below the loop's stack pointer.
constexpr uint32_t VOICE_SLOTS_BYTES = SOUND_EFFECT_SLOTS * SOUND_EFFECT_SLOT_SIZE;
constexpr uint32_t DEAD_STACK_BYTES = 0x10000;

uint64_t Fnv(const uint8_t* p, size_t n, uint64_t h = 1469598103934665603ull) {
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// ---- What a player sees ------------------------------------------------

int Channel(const Picture& p, int x, int y, int c) { return p.rgba[(size_t(y) * size_t(p.w) + size_t(x)) * 4 + size_t(c)]; }

double RecordInk(const Picture& p, int group, int record) {
    const DemoMenuString s = DemoMenuStringAt(LANGUAGE, group, record);
    return MenuTextInk(p, s.x, s.y, MenuText(s.text)).ink;
}

// The HUD's sprites as the demo's pictures draw them (the demo's 5 x 7
// font, ink palette index 1, its shadow one texel right and down): glyph
// k of `text` at (x + advance k, y), its rows `rowScale` texels high. The
// share of ink texels that show the ink at the message's full level (the
// ink's 247 at 100 / 128: all channels above 150), and of the other
// texels of the glyphs' cells (clear of the shadow) that show it too.
InkSeen HudInk(const Picture& p, int x, int y, const std::string& text, int advance, int rowScale) {
    int inkTotal = 0, inkShown = 0, emptyTotal = 0, emptyShown = 0;
    const int cellH = 7 * rowScale + 1, cellW = 6;
    for (size_t k = 0; k < text.size(); ++k) {
        const std::array<uint8_t, 7> g = DemoGlyph(text[k]);
        std::vector<uint8_t> cell(size_t(cellW * cellH), 0);
        for (int pass = 0; pass < 2; ++pass)
            for (int r = 0; r < 7; ++r)
                for (int s = 0; s < rowScale; ++s)
                    for (int col = 0; col < 5; ++col)
                        if ((g[size_t(r)] >> (4 - col)) & 1) {
                            const int cx = col + (pass == 0), cy = r * rowScale + s + (pass == 0);
                            cell[size_t(cy * cellW + cx)] = pass == 0 ? 2 : 1;
                        }
        const int x0 = x + advance * int(k);
        for (int cy = 0; cy < cellH; ++cy)
            for (int cx = 0; cx < cellW; ++cx) {
                const int px = x0 + cx, py = y + cy;
                if (px < 0 || py < 0 || px >= p.w || py >= p.h) continue;
                const bool bright = Channel(p, px, py, 0) > 150 && Channel(p, px, py, 1) > 150 &&
                                    Channel(p, px, py, 2) > 150;
                const uint8_t t = cell[size_t(cy * cellW + cx)];
                if (t == 1) {
                    ++inkTotal;
                    inkShown += bright;
                } else if (t == 0) {
                    ++emptyTotal;
                    emptyShown += bright;
                }
            }
    }
    return {inkTotal ? double(inkShown) / inkTotal : 0.0, emptyTotal ? double(emptyShown) / emptyTotal : 0.0};
}

// The amount: four digit sprites 8 apart, units at the right, the digit's
// picture one texel in and its rows doubled; the message's label beside
// it, its text centred in the 128-texel picture three rows down.
InkSeen HudAmountInk(const Picture& p, uint32_t amount) {
    const std::string digits = std::to_string(amount);
    return HudInk(p, DEMO_AMOUNT_DIGITS_X + 8 * (4 - int(digits.size())) + 1, DEMO_MESSAGE_Y, digits, 8, 2);
}
InkSeen HudLabelInk(const Picture& p, uint32_t id) {
    const std::string text = DemoHudMessageText(id);
    return HudInk(p, DEMO_AMOUNT_LABEL_X + (128 - 6 * int(text.size())) / 2, DEMO_MESSAGE_Y + 3, text, 6, 1);
}

// The talk page in the middle of its quad, by the still screen's fade
// rule: the scene darkened to (128 - level / 2) / 128 under the page's
// texel at level / 128, the brighter of the two.
double FadeRule(double scene, uint16_t colour, int channel, int32_t level) {
    const double texel = double((colour >> (5 * channel)) & 31) * 255.0 / 31.0;
    return std::max(scene * (128.0 - level / 2) / 128.0, texel * level / 128.0);
}
constexpr uint32_t STILL_PRESS_FRAME = 8;

// ---- The menus: what each page asks and shows ------------------------------

// A text of the playthrough's language at a place, as the menus' font draws
// it; a menu record at its own place.
bool TextShows(const Picture& p, int x, int y, const std::string& text) { return Shows(MenuTextInk(p, x, y, MenuText(text))); }
bool RecordShows(const Picture& p, int group, int record) {
    const DemoMenuString s = DemoMenuStringAt(LANGUAGE, group, record);
    return TextShows(p, s.x, s.y, s.text);
}
// The cursor 8 pixels left of a text: the best of its eight frames, each
// through its pulse's palette row at colour 64.
double CursorAt(const Picture& p, int x, int y) {
    double best = 0;
    for (int k = 0; k < 8; ++k) {
        const auto t = DemoCursorTexels(k);
        best = std::max(best, SpriteShows(p, x - DEMO_CURSOR_W - 8, y, DEMO_CURSOR_W, DEMO_CURSOR_H,
                                          std::vector<uint8_t>(t.begin(), t.end()), DemoMenuPalette(500 + k), 64));
    }
    return best;
}
// Where the rules put a list page's parts: its title at (17, 19), its list
// at (42, y) with rows 14 pixels apart from y + 5, the names 5 in.
constexpr int LIST_TITLE_X = 17, LIST_TITLE_Y = 19, LIST_NAME_X = 42 + 5;
int ListRowY(int listY, int row) { return listY + 5 + 14 * row; }
// A two-choice prompt's question stands above its choices when the text's
// 15 rows end before the first choice's frame (6 above its text) begins.
bool Above(int textY, int choiceY) { return textY + 15 <= choiceY - 6; }

// The box of the entry frame on a title screen (black around it): the lit
// run of the row through its middle, as (first, past the last) pixel.
std::pair<int, int> BoxOnRow(const Picture& p, int y) {
    const auto lit = [&](int x) { return Channel(p, x, y, 0) > 8 || Channel(p, x, y, 1) > 8 || Channel(p, x, y, 2) > 8; };
    int left = 0, right = p.w - 1;
    while (left < p.w && !lit(left)) ++left;
    while (right >= 0 && !lit(right)) --right;
    return {left, right + 1};
}
// The title screens' boxes (entry frames 124 x 25 from 6 pixels left of and
// above their texts) not under the cursor: their middles at the screen's.
void ExpectBoxesCentred(const Picture& p, int language, int group, std::initializer_list<int> records) {
    for (int r : records) {
        const DemoMenuString s = DemoMenuStringAt(language, group, r);
        const auto [left, right] = BoxOnRow(p, s.y - 6 + 25 / 2);
        EXPECT_EQ(left, s.x - 6) << s.text << ": the box's left edge";
        EXPECT_EQ(right, s.x - 6 + 124) << s.text << ": the box's right edge";
        // 160 of the 320-pixel screen, 320 of a 640-pixel window.
        EXPECT_NEAR((left + right) / 2.0, 160.0, 1.0) << s.text << ": the box's middle";
    }
}

bool SmallBuffers(const uint8_t* ram) {
    return Ram_Read32(ram, PACKET_BUFFERS + PB_END) - Ram_Read32(ram, PACKET_BUFFERS + PB_START) ==
           STILL_PACKET_BUFFER_SIZE;
}

void Screenshot(const Picture& p, const std::string& name) {
    EXPECT_TRUE(WriteScreenshot(name, p.w, p.h, p.rgba)) << name;
}

// ---- What the rules draw where -------------------------------------------

// The pack the demo disc gives an object type (archive 0 file 128 + type).
const tools::ModelPack& PackOfType(uint16_t type) {
    static const std::vector<std::pair<uint16_t, tools::ModelPack>> packs = DemoObjectPacks();
    for (const auto& [t, pack] : packs)
        if (t == type) return pack;
    ADD_FAILURE() << "no pack for object type " << type;
    return packs.front().second;
}
const tools::ModelPack& GolemPack() {
    static const tools::ModelPack pack = DemoEnemyModelPack();
    return pack;
}
const tools::ModelPack& WeaponPack() {
    static const tools::ModelPack pack = DemoWeaponPack();
    return pack;
}

int16_t S16At(const uint8_t* ram, uint32_t a) { return int16_t(Ram_Read16(ram, a)); }
int32_t S32At(const uint8_t* ram, uint32_t a) { return int32_t(Ram_Read32(ram, a)); }

// A map object as the scene pass hands it to the entity drawer: position
// +20, rotation (+36, +38 + 2048, +40), scale +44, model number +1 at
// animation time +10.
PlacedModel ObjectModel(const uint8_t* ram, uint32_t index) {
    const uint32_t o = 0x801797F0 + 68 * index;
    return PlaceEntity(CameraOf(ram), PackOfType(Ram_Read16(ram, o + 6)), Ram_Read8(ram, o + 1), Ram_Read16(ram, o + 10),
                       {S32At(ram, o + 20), S32At(ram, o + 24), S32At(ram, o + 28)},
                       {S16At(ram, o + 36), int16_t(S16At(ram, o + 38) + 2048), S16At(ram, o + 40)},
                       {S16At(ram, o + 44), S16At(ram, o + 46), S16At(ram, o + 48)});
}

// An enemy: at its position +44, or where its hit centre's mode (flags +40
// & 3) puts it: 1 the position plus its type's offset (the demo type's
// +12, +14, +16); rotation (+64, +66 + 2048, +68), scale +72, animation +12
// at frame +24.
PlacedModel EnemyModel(const uint8_t* ram, uint32_t slot, const EnemyTypeRecord& type) {
    const uint32_t e = 0x8016E608 + 124 * slot;
    std::array<int32_t, 3> at = {S32At(ram, e + 44), S32At(ram, e + 48), S32At(ram, e + 52)};
    const uint32_t mode = Ram_Read32(ram, e + 40) & 3;
    EXPECT_LE(mode, 1u) << "the demo's enemies are drawn at their position or its offset";
    if (mode == 1)
        for (size_t k = 0; k < 3; ++k) at[k] += int16_t(type.bytes[12 + 2 * k] | type.bytes[13 + 2 * k] << 8);
    return PlaceEntity(CameraOf(ram), GolemPack(), Ram_Read8(ram, e + 12), Ram_Read16(ram, e + 24), at,
                       {S16At(ram, e + 64), int16_t(S16At(ram, e + 66) + 2048), S16At(ram, e + 68)},
                       {S16At(ram, e + 72), S16At(ram, e + 74), S16At(ram, e + 76)});
}

// The weapon while a swing runs: the weapons' pack at the swing's frame
// (s16 0x8019B554, -1 none) of the animation its kind names (u8
// 0x8019B55E), placed by weapon 0's record (the demo's view angles and
// offset).
int16_t SwingFrame(const uint8_t* ram) { return S16At(ram, 0x8019B554); }
PlacedModel WeaponModel(const uint8_t* ram) {
    return PlaceInView(WeaponPack(), Ram_Read8(ram, 0x8019B55E), uint16_t(SwingFrame(ram)),
                       {DEMO_WEAPON_VIEW_PITCH, 0, 0}, DEMO_WEAPON_VIEW_OFFSET);
}

// ---- The world as the data draws it ----------------------------------------

// The south door's leaf where it stands shut: its pack's animation 0 at
// time 0, placed as the scene pass places the door.
PlacedModel ShutDoorModel(const uint8_t* ram) {
    const uint32_t o = 0x801797F0 + 68 * DEMO_OBJECT_DOOR;
    return PlaceEntity(CameraOf(ram), PackOfType(DEMO_TYPE_DOOR), 0, 0,
                       {S32At(ram, o + 20), S32At(ram, o + 24), S32At(ram, o + 28)},
                       {S16At(ram, o + 36), int16_t(S16At(ram, o + 38) + 2048), S16At(ram, o + 40)},
                       {S16At(ram, o + 44), S16At(ram, o + 46), S16At(ram, o + 48)});
}

// The tile textures' picture (floor, wall, pyramid squares side by side).
const tools::ImageStreamBlock& TilePage() {
    static const tools::ImageStreamBlock page = DemoTileTextures().front();
    return page;
}

// A quad placed in the world at `at`: corners 0-1 and 2-3 opposite edges,
// the texture rectangle (u0, v0)-(u1, v1) with u along 0-1 and v along
// 0-2, both ways round (the drawers show the one facing the eye), as the
// static object of a pack.
struct WorldQuad {
    tools::ModelPack pack;
    std::array<int32_t, 3> at{};
};
WorldQuad TwoWayQuad(const std::array<tools::TmdVector, 4>& corners, uint8_t u0, uint8_t v0, uint8_t u1, uint8_t v1,
                     const std::array<int32_t, 3>& at) {
    tools::TmdObject face;
    face.vertices.assign(corners.begin(), corners.end());
    face.normals = {{0, 0, 4096}};
    tools::TmdPolygon q;
    q.header = 0x2C000709;
    q.vertex = {0, 1, 2, 3};
    q.u = {u0, u1, u0, u1};
    q.v = {v0, v0, v1, v1};
    face.polygons.push_back(q);
    q.vertex = {0, 2, 1, 3};
    q.u = {u0, u0, u1, u1};
    q.v = {v0, v1, v0, v1};
    face.polygons.push_back(q);
    WorldQuad w;
    w.pack.objects = {face};
    w.at = at;
    return w;
}
// Quads seen together: of all their pixels, the share that show their
// texture (SeenInPicture's rule, on `page`, with its hue spread).
ModelSeen SeenTogether(const Picture& picture, const uint8_t* ram, const std::vector<WorldQuad>& quads,
                       const tools::ImageStreamBlock& page, double hueSpread = 0.045) {
    ModelSeen all;
    double shown = 0;
    for (const WorldQuad& q : quads) {
        const ModelSeen seen =
            SeenInPicture(picture, PlaceEntity(CameraOf(ram), q.pack, 128, 0, q.at, {0, 0, 0}, {4096, 4096, 4096}),
                          Blend::Opaque, &page, hueSpread);
        shown += seen.share * seen.pixels;
        all.pixels += seen.pixels;
    }
    all.share = all.pixels ? shown / all.pixels : 0;
    return all;
}

// What a tile drawn at its cell's floor height (y = -height x 128) must
// show below the south edge of a cell that stands over its southern
// neighbour: a face across the edge from the cell's floor down to the
// neighbour's, in the demo's sides' bricks (the tile page's wall square).
// Heights from the live grid.
std::optional<WorldQuad> SouthDropFace(const uint8_t* ram, int x, int z) {
    const int32_t top = Ram_Read8(ram, MapCellAddr(uint32_t(x), uint32_t(z)) + MAP_UPPER_LAYER + LAYER_HEIGHT);
    const int32_t below = Ram_Read8(ram, MapCellAddr(uint32_t(x), uint32_t(z + 1)) + MAP_UPPER_LAYER + LAYER_HEIGHT);
    if (below >= top) return std::nullopt;
    const int16_t drop = int16_t((top - below) * 128);
    return TwoWayQuad({{{-1024, 0, 0}, {1024, 0, 0}, {-1024, drop, 0}, {1024, drop, 0}}}, 64, 0, 127,
                      uint8_t(std::min(63, drop * 63 / 2048)), {x * 2048 + 1024, -top * 128, (z + 1) * 2048});
}

// What the spring water's cell (x, z) must show: its surface across the
// cell at its floor height, in the water picture the map's scrolling
// textures turn (the demo's first scrolling rectangle, 16 x 64 texels).
const tools::ImageStreamBlock& WaterPicture() {
    static const tools::ImageStreamBlock picture = DemoScrollingPictures().front();
    return picture;
}
// Its ripples run from (30, 70, 150) to (30, 110, 190): lit, their hues
// spread further from the picture's mean than a flat patch's.
constexpr double WATER_HUE_SPREAD = 0.08;
WorldQuad WaterSurface(const uint8_t* ram, int x, int z) {
    const int32_t height = Ram_Read8(ram, MapCellAddr(uint32_t(x), uint32_t(z)) + MAP_UPPER_LAYER + LAYER_HEIGHT);
    return TwoWayQuad({{{-1024, 0, -1024}, {1024, 0, -1024}, {-1024, 0, 1024}, {1024, 0, 1024}}}, 0, 0, 15, 63,
                      {x * 2048 + 1024, -height * 128, z * 2048 + 1024});
}

// The level-up notice (message 0) as the demo draws it: its text in the
// large letters, each pixel of the font a square of DEMO_LARGE_LETTER_SCALE
// texels, glyphs six pixels of the font apart, centred in its 128-texel
// picture from its top row, one texel to a pixel at the message sprite's
// place. The share of its ink pixels that show the ink at the message's
// full level (all channels above 150), of the other pixels of its box that
// show it too, the box round what shows it, and the narrowest run of it
// along a row: the strokes' width.
struct NoticeSeen {
    InkSeen ink{0, 1};
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;   // what shows the ink, in the picture's texels
    int inkX0 = 0, inkY0 = 0, inkX1 = 0, inkY1 = 0;  // the design's ink
    int thinnest = 0;
};
NoticeSeen LargeNoticeInk(const Picture& p, const std::string& text) {
    const int k = DEMO_LARGE_LETTER_SCALE, advance = 6 * k;
    const int left = (128 - (int(text.size()) * advance - k)) / 2;
    std::array<std::array<bool, 128>, 14> mask{};
    for (size_t i = 0; i < text.size(); ++i) {
        const std::array<uint8_t, 7> g = DemoGlyph(text[i]);
        for (int r = 0; r < 7 * k; ++r)
            for (int c = 0; c < 5 * k; ++c)
                if ((g[size_t(r / k)] >> (4 - c / k)) & 1) mask[size_t(r)][size_t(left + advance * int(i) + c)] = true;
    }
    NoticeSeen seen;
    seen.inkX0 = 128, seen.inkY0 = 14, seen.inkX1 = -1, seen.inkY1 = -1;
    for (int v = 0; v < 14; ++v)
        for (int u = 0; u < 128; ++u)
            if (mask[size_t(v)][size_t(u)]) {
                seen.inkX0 = std::min(seen.inkX0, u), seen.inkX1 = std::max(seen.inkX1, u);
                seen.inkY0 = std::min(seen.inkY0, v), seen.inkY1 = std::max(seen.inkY1, v);
            }
    seen.x0 = 128, seen.y0 = 14;
    int inkTotal = 0, inkShown = 0, emptyTotal = 0, emptyShown = 0;
    seen.thinnest = 128;
    for (int v = 0; v < 14; ++v) {
        int run = 0;
        for (int u = 0; u <= 128; ++u) {
            const int px = DEMO_MESSAGE_X + u, py = DEMO_MESSAGE_Y + v;
            const bool bright = u < 128 && Channel(p, px, py, 0) > 150 && Channel(p, px, py, 1) > 150 &&
                                Channel(p, px, py, 2) > 150;
            if (bright) {
                ++run;
                seen.x0 = std::min(seen.x0, u), seen.x1 = std::max(seen.x1, u);
                seen.y0 = std::min(seen.y0, v), seen.y1 = std::max(seen.y1, v);
            } else if (run > 0) {
                seen.thinnest = std::min(seen.thinnest, run);
                run = 0;
            }
            if (u == 128) break;
            if (mask[size_t(v)][size_t(u)]) {
                ++inkTotal;
                inkShown += bright;
            } else {
                ++emptyTotal;
                emptyShown += bright;
            }
        }
    }
    seen.ink = {double(inkShown) / inkTotal, double(emptyShown) / emptyTotal};
    return seen;
}

// One look at the picture before an interaction: what it should show,
// where, and what share of it the picture shows.
struct Sighting {
    std::string what;
    ModelSeen seen;
};
// The share of a thing's pixels that must show its colours: most of them
// (edges, fog and what stands in front take a few).
constexpr double SHOWN_SHARE = 0.6;
constexpr int SHOWN_PIXELS = 40;

void ExpectSeen(const std::vector<Sighting>& sightings, const std::string& what, size_t atLeast = 1) {
    size_t n = 0;
    for (const Sighting& s : sightings) {
        if (s.what != what) continue;
        ++n;
        EXPECT_GE(s.seen.pixels, SHOWN_PIXELS) << what << " in view: " << s.seen.Describe();
        EXPECT_GE(s.seen.share, SHOWN_SHARE) << what << " on the screen: " << s.seen.Describe();
    }
    EXPECT_GE(n, atLeast) << what << " looked at";
}

// ---- The pad -------------------------------------------------------------

// One screen's presses (menu frames from its first on): each held for two
// menu frames and let go for two, the timing of GameHarness::PlayMenus;
// nothing after the last. A screen that keeps waiting past its bound fails
// the test and gets cancels until it goes.
struct MenuPresses {
    std::vector<int> list;
    bool started = false;
    uint32_t start = 0;
    static constexpr uint32_t BOUND = 600;
    void Play(GameHarness& g, uint32_t frame) {
        if (!started) {
            started = true;
            start = frame;
        }
        const uint32_t rel = frame - start;
        if (rel == BOUND) ADD_FAILURE() << "a menu screen still waits after " << BOUND << " menu frames";
        if (rel >= BOUND) {
            if (rel & 2) g.SetButtons({PAD_TRIANGLE});
            else g.SetButtons({});
            return;
        }
        if (rel < 2) {
            g.SetButtons({});
            return;
        }
        const uint32_t step = (rel - 2) / 4, phase = (rel - 2) % 4;
        if (phase < 2 && step < list.size() && list[step] != NO_PRESS) g.SetButtons({list[step]});
        else g.SetButtons({});
    }
};

// The steps of the first half.
enum Step {
    TO_ITEM, FACE_ITEM, TAKE_ITEM, TO_COIN, FACE_COIN, TAKE_COIN, TO_LEVER, FACE_LEVER, PULL, TO_DOOR, WAIT_DOOR,
    FACE_DOOR, OPEN_DOOR, DOOR_OPENING, TO_HALL, FIGHT, FOUGHT, TO_KEY, FACE_KEY, TAKE_KEY, TO_TALKER_1, TO_TALKER,
    FACE_TALKER, TALK, TALKED, MENU, USED, MENU_TOME, TOME_USED, TO_SAVE_1, TO_SAVE_2, TO_SAVE, FACE_SAVE, SAVE, SAVED,
    QUIT,
    // The world's: the door the lever opened watched and walked through;
    // the course's steps and the pool seen from the hall.
    DOOR_OPENS, THROUGH, COURSE, POOL
};

// What the first half writes for the test that started it.
struct Marks {
    std::map<std::string, double> ms;  // wall-clock ms from boot
    std::vector<std::string> lines;
    void Add(const std::string& line) { lines.push_back(line); }
};

using Clock = std::chrono::steady_clock;

struct FirstHalf {
    GameHarness h;
    bool toFightOnly = false;
    Clock::time_point boot;
    Marks marks;
    // Frame hashes: every presented frame's read-back, and RAM at every
    // loop frame.
    std::vector<uint64_t> presentHashes, ramHashes;
    bool hashing = true;

    int step = TO_ITEM;
    uint32_t stepFrame = 0;  // the step's first loop frame
    uint32_t frame = 0;
    bool inLoop = false;
    uint32_t presentsInFrame = 0;
    MenuPresses menu;
    std::vector<int> nextMenu;  // the presses of the next screen a step opens
    std::map<uint32_t, Picture> titlePictures;
    std::vector<Picture> shopPictures;
    std::vector<std::array<double, 3>> still;  // the talk page's middle, frame by frame
    bool talking = false;

    // Findings.
    uint8_t item0 = 0, item74 = 0;
    int32_t goldBefore = -1, goldAfterCoin = -1;
    double hudAmountBest = 0, hudAmountStray = 1;
    Picture mapShot;
    uint32_t coinFrame = 0;
    int16_t doorStateAtPress = -1;
    uint32_t doorPressFrame = 0, doorOpenFrame = 0;
    uint8_t doorwayWhenOpen = 255, doorwayAtPress = 255;
    bool doorCycled = false;
    std::vector<uint16_t> golemHp;
    uint32_t fightStart = 0, golemDeadFrame = 0, attackPresses = 0, lastAttack = 0;
    int32_t expAfterFight = -1;
    uint8_t levelAfterFight = 0;
    int32_t goldBeforeShop = -1, goldAfterShop = -1;
    uint8_t herbsBefore = 0, herbsAfter = 0;
    uint16_t hpBeforeUse = 0, hpAfterUse = 0, maxHpAtUse = 0;
    uint8_t draughtAfterUse = 99;
    uint32_t saveScreens = 0;
    std::string trace;  // the steps and the player's place every 50 frames
    // The pixel checks, and the pictures docs/ shows: the door, the item,
    // the blade.
    std::vector<Sighting> sightings;
    Picture doorShot, itemShot, bladeShot;
    ModelSeen doorShotSeen;
    // The menus' checks: every menu frame's read-back of the steps that open
    // a menu, and every present of the save up to the world's frames after
    // it; the key and the tome's spell.
    std::map<int, std::vector<Picture>> menuFrames;
    std::vector<Picture> savePresents;
    uint32_t presentsAfterSave = 0;
    uint8_t keyTaken = 0, healLearned = 0;
    double bladeShotShare = 0;
    // The world's findings: the door the lever opened (its leaf's open
    // pose, its shut place in the same picture), where the walk through it
    // got to and the door then; the course's sides and the pool's water;
    // the level-up notice at its best frame.
    uint32_t doorFullyOpen = 0, levelUpFrame = 0;
    ModelSeen doorwayOpen;
    int32_t pastDoorZ = 0;
    int16_t doorWhenPast = -1;
    uint8_t doorwayWhenPast = 255;
    ModelSeen courseSides, poolWater;
    bool poolWay = false;
    NoticeSeen levelUp;
    Picture levelUpShot, courseShot, poolShot, doorwayShot;
    // The picture read back at a present is the one drawn before it (a
    // frame's ordering table is drawn after its tick): what one present's
    // RAM places is looked for at the next.
    PlacedModel pending;
    std::string pendingWhat;
    Blend pendingBlend = Blend::Opaque;

    // Looks for a thing in the last picture drawn.
    const ModelSeen& Look(GameHarness& g, const std::string& what, const PlacedModel& m, Blend blend,
                          Picture* keep = nullptr) {
        const Picture p = g.ReadFramebuffer();
        sightings.push_back({what, SeenInPicture(p, m, blend)});
        if (keep) *keep = p;
        return sightings.back().seen;
    }

    // At a view's place, facing its way; after 400 frames of trying, a
    // failure and on to the talker.
    bool AtView(GameHarness& g, int32_t x, int32_t z, int32_t yaw, const char* what) {
        if (Steer(g, x, z, 150) && Face(g, yaw)) return true;
        if (frame > stepFrame + 400) {
            ADD_FAILURE() << "not at " << what << " after 400 frames";
            Next(TO_TALKER_1);
        }
        return false;
    }

    // The next step, from the next loop frame on.
    void Next(int s) {
        step = s;
        stepFrame = frame + 1;
    }
    double Ms() const { return std::chrono::duration<double, std::milli>(Clock::now() - boot).count(); }

    // A single press of the action or attack button: held one frame.
    bool Press(GameHarness& g, int button) {
        if (frame == stepFrame) {
            g.SetButtons({button});
            return false;
        }
        g.SetButtons({});
        return true;
    }

    void OnMenuFrame(GameHarness& g, uint32_t f) {
        if (!inLoop) {
            if (f <= 12) titlePictures[f] = g.ReadFramebuffer();
            g.PlayMenus(f, {PAD_DOWN});  // the second language
            return;
        }
        talking = false;
        if (!menu.started) {
            menu.list = nextMenu;
            nextMenu.clear();
        }
        menu.Play(g, f);
        if (step == MENU || step == MENU_TOME || step == SAVE || step == QUIT)
            menuFrames[step].push_back(g.ReadFramebuffer());
        const uint32_t rel = f - menu.start;
        if (step == TALK && (rel == 3 || rel == 4)) shopPictures.push_back(g.ReadFramebuffer());
    }

    void OnPresent(GameHarness& g) {
        ++presentsInFrame;
        if (hashing) {
            const Picture p = g.ReadFramebuffer();
            presentHashes.push_back(Fnv(p.rgba.data(), p.rgba.size()));
        }
        if (!inLoop) return;
        // What the last present placed, in the picture drawn since.
        if (!pendingWhat.empty()) {
            Picture p;
            const ModelSeen& seen = Look(g, pendingWhat, pending, pendingBlend, &p);
            if (pendingWhat == "the blade" && seen.share > bladeShotShare && seen.pixels > 400) {
                bladeShotShare = seen.share;
                bladeShot = p;
            }
            pendingWhat.clear();
        }
        // The item's close-up: let go, then take it with the action button;
        // seen while it spins, before the press.
        if (step == TAKE_ITEM) {
            if (presentsInFrame == 2) g.SetButtons({});
            if (presentsInFrame == 12) {
                pending = ObjectModel(g.ram, DEMO_OBJECT_ITEM);
                pendingWhat = "the item's close-up";
                pendingBlend = Blend::Adding;
            }
            if (presentsInFrame == 16) g.SetButtons({PAD_CIRCLE});
        }
        // The key's close-up: let go, then take it.
        if (step == TAKE_KEY) {
            if (presentsInFrame == 2) g.SetButtons({});
            if (presentsInFrame == 16) g.SetButtons({PAD_CIRCLE});
        }
        // The save's presents, and two of the world's after it.
        if (step == SAVE || (step == SAVED && presentsAfterSave < 2)) {
            presentsAfterSave += step == SAVED;
            savePresents.push_back(g.ReadFramebuffer());
        }
        // The blade at every frame of every swing.
        if (step == FIGHT && SwingFrame(g.ram) != -1) {
            pending = WeaponModel(g.ram);
            pendingWhat = "the blade";
            pendingBlend = Blend::Opaque;
        }
        // The talk page: let go at its first frame, a press at its eighth.
        if (step == TALK && talking && SmallBuffers(g.ram)) {
            const Picture p = g.ReadFramebuffer();
            const int x = 160 * p.w / 320, y = 128 * p.h / 240;
            still.push_back({double(Channel(p, x, y, 0)), double(Channel(p, x, y, 1)), double(Channel(p, x, y, 2))});
            if (still.size() == 1) g.SetButtons({});
            if (still.size() == STILL_PRESS_FRAME + 1) g.SetButtons({PAD_CROSS});
        }
    }

    void OnFrame(GameHarness& g, uint32_t f);
    bool Run();
};

void FirstHalf::OnFrame(GameHarness& g, uint32_t f) {
    uint8_t* ram = g.ram;
    frame = f;
    if (!inLoop) {
        inLoop = true;
        marks.ms["frame0"] = Ms();
        item0 = Ram_Read8(ram, INVENTORY + 0);
    }
    presentsInFrame = 0;
    menu.started = false;
    // RAM but what follows the host's sound mixer, which plays on the wall
    // clock while the harness's frames run on a clock of their own: the
    // sound effects' voice slots (a slot is freed when the platform reports
    // its voice done), and the dead stack below the loop's stack pointer,
    // where the slots' refresh left the voices' playing bytes.
    if (hashing) {
        const uint32_t voices = SOUND_EFFECT_VOICES & 0x1FFFFF;
        const uint32_t sp = std::max(g.cpu[SP] & 0x1FFFFF, voices + VOICE_SLOTS_BYTES);
        const uint32_t dead = std::max(sp - std::min(sp, DEAD_STACK_BYTES), voices + VOICE_SLOTS_BYTES);
        uint64_t hash = Fnv(ram, voices);
        hash = Fnv(ram + voices + VOICE_SLOTS_BYTES, dead - voices - VOICE_SLOTS_BYTES, hash);
        ramHashes.push_back(Fnv(ram + sp, 0x200000 - sp, hash));
    }
    if (const char* dump = std::getenv("DM_PLAYTHROUGH_DUMP_FRAME"))
        if (f == uint32_t(std::atoi(dump))) {
            std::ofstream o(std::string(std::getenv("DM_PLAYTHROUGH_OUT")) + "/ram.bin", std::ios::binary);
            o.write(reinterpret_cast<const char*>(ram), 0x200000);
        }
    if (f % 50 == 0)
        trace += "f" + std::to_string(f) + " s" + std::to_string(step) + " (" + std::to_string(PlayerX(ram)) + "," +
                 std::to_string(PlayerZ(ram)) + ") yaw " + std::to_string(Ram_Read16(ram, P + PLAYER_YAW)) + " hp " +
                 std::to_string(Ram_Read16(ram, P + PLAYER_HP)) + "\n";
    const auto facing = [&](int32_t x, int32_t z) { return YawToward(x - PlayerX(ram), z - PlayerZ(ram)); };
    switch (step) {
        case TO_ITEM:
            if (Steer(g, CellCentre(DEMO_ITEM_CELL.x), CellCentre(DEMO_ITEM_CELL.z) - 1100, 300)) Next(FACE_ITEM);
            break;
        case FACE_ITEM:
            if (Face(g, facing(CellCentre(DEMO_ITEM_CELL.x), CellCentre(DEMO_ITEM_CELL.z)))) Next(TAKE_ITEM);
            break;
        case TAKE_ITEM:
            if (frame == stepFrame) Look(g, "the item", ObjectModel(ram, DEMO_OBJECT_ITEM), Blend::Adding, &itemShot);
            // The close-up runs inside the press's frame.
            if (Press(g, PAD_CIRCLE)) {
                item74 = Ram_Read8(ram, INVENTORY + DEMO_TYPE_ITEM);
                Next(TO_COIN);
            }
            break;
        case TO_COIN:
            if (Steer(g, CellCentre(DEMO_COIN_CELL.x) - 1100, CellCentre(DEMO_COIN_CELL.z), 300)) Next(FACE_COIN);
            break;
        case FACE_COIN:
            if (Face(g, facing(CellCentre(DEMO_COIN_CELL.x), CellCentre(DEMO_COIN_CELL.z)))) Next(TAKE_COIN);
            break;
        case TAKE_COIN:
            if (frame == stepFrame) {
                goldBefore = int32_t(Ram_Read32(ram, P + PLAYER_GOLD));
                Look(g, "the coin", ObjectModel(ram, DEMO_OBJECT_COIN), Blend::Opaque);
            }
            if (Press(g, PAD_CIRCLE)) {
                goldAfterCoin = int32_t(Ram_Read32(ram, P + PLAYER_GOLD));
                coinFrame = frame;
                Next(TO_LEVER);
            }
            break;
        case TO_LEVER:
        case FACE_LEVER:
        case PULL:
            if (step == TO_LEVER && Steer(g, CellCentre(DEMO_LEVER_CELL.x), CellCentre(DEMO_LEVER_CELL.z) - 1200, 300))
                Next(FACE_LEVER);
            else if (step == FACE_LEVER && Face(g, facing(CellCentre(DEMO_LEVER_CELL.x), CellCentre(DEMO_LEVER_CELL.z))))
                Next(PULL);
            else if (step == PULL) {
                if (frame == stepFrame) Look(g, "the lever", ObjectModel(ram, DEMO_OBJECT_LEVER), Blend::Opaque);
                if (Press(g, PAD_CIRCLE)) Next(DOOR_OPENS);
            }
            break;
        case DOOR_OPENS: {
            // The lever starts the door: turned to it where we pulled the
            // lever, watched until it stands open; then the leaf where its
            // open pose puts it, and where it stood shut the doorway shows
            // what lies beyond.
            const int16_t door = State(ram, DEMO_OBJECT_DOOR);
            if (door != 0) doorCycled = true;
            const bool open = door >= DOOR_OPEN && Ram_Read16(ram, Obj(DEMO_OBJECT_DOOR) + OBJECT_ANIM_TIME) == 4095;
            if (!open) doorFullyOpen = 0;
            else if (doorFullyOpen == 0) doorFullyOpen = frame;
            if (!Face(g, facing(CellCentre(DEMO_DOOR_CELL.x), CellCentre(DEMO_DOOR_CELL.z)))) {
                if (frame > stepFrame + 300) {
                    ADD_FAILURE() << "not facing the opening door after 300 frames";
                    Next(THROUGH);
                }
                break;
            }
            // (The picture read back is the one drawn the frame before.)
            if (doorFullyOpen != 0 && frame >= doorFullyOpen + 2) {
                Look(g, "the south door open", ObjectModel(ram, DEMO_OBJECT_DOOR), Blend::Opaque, &doorwayShot);
                doorwayOpen = SeenInPicture(doorwayShot, ShutDoorModel(ram), Blend::Opaque);
                sightings.push_back({"the shut leaf's place, open", doorwayOpen});
                Next(THROUGH);
            } else if (frame > stepFrame + 300) {
                ADD_FAILURE() << "the door the lever started is not open after 300 frames";
                Next(THROUGH);
            }
            break;
        }
        case THROUGH:
            // Straight on through the doorway, as soon as it stands open: it
            // waits open 18 frames, and then for as long as we are within
            // its reach; past its cell.
            if (PlayerZ(ram) >= (DEMO_DOOR_CELL.z + 1) * 2048) {
                pastDoorZ = PlayerZ(ram);
                doorWhenPast = State(ram, DEMO_OBJECT_DOOR);
                doorwayWhenPast = Shape(ram, DEMO_DOOR_CELL);
                Next(TO_DOOR);
            } else if (frame > stepFrame + 300) {
                ADD_FAILURE() << "not through the doorway after 300 frames";
                Next(TO_DOOR);
            } else {
                Steer(g, CellCentre(DEMO_DOOR_CELL.x), CellCentre(DEMO_DOOR_CELL.z + 1) + 600, 100);
            }
            break;
        case TO_DOOR:
            // South of the door, clear of its reach until it has shut again
            // behind us, then up to it for a press of our own.
            if (State(ram, DEMO_OBJECT_DOOR) != 0) doorCycled = true;
            if (Steer(g, CellCentre(DEMO_DOOR_CELL.x), CellCentre(DEMO_DOOR_CELL.z) + 4400, 300)) Next(WAIT_DOOR);
            break;
        case WAIT_DOOR: {
            // Turned back to it while it shuts.
            const int16_t door = State(ram, DEMO_OBJECT_DOOR);
            if (door != 0) doorCycled = true;
            const bool facing = Face(g, 2048);
            if (facing && door == 0 && (doorCycled || frame > stepFrame + 400)) Next(FACE_DOOR);
            break;
        }
        case FACE_DOOR:
            if (Steer(g, CellCentre(DEMO_DOOR_CELL.x), CellCentre(DEMO_DOOR_CELL.z) + 1800, 150) && Face(g, 2048))
                Next(OPEN_DOOR);
            break;
        case OPEN_DOOR:
            if (frame == stepFrame) {
                doorStateAtPress = State(ram, DEMO_OBJECT_DOOR);
                doorwayAtPress = Shape(ram, DEMO_DOOR_CELL);
                doorPressFrame = frame;
                marks.ms["door"] = Ms();
                Look(g, "the south door", ObjectModel(ram, DEMO_OBJECT_DOOR), Blend::Opaque);
            }
            if (Press(g, PAD_CIRCLE)) Next(DOOR_OPENING);
            break;
        case DOOR_OPENING:
            if (State(ram, DEMO_OBJECT_DOOR) == DOOR_OPEN) {
                doorOpenFrame = frame;
                doorwayWhenOpen = Shape(ram, DEMO_DOOR_CELL);
                Next(TO_HALL);
            } else if (frame > stepFrame + 200) {
                Next(TO_HALL);
            }
            break;
        case TO_HALL:
            // Back to the spawn's cell, then at the golem.
            if (Steer(g, CellCentre(35), CellCentre(49), 400)) {
                Next(FIGHT);
                fightStart = frame;
                marks.ms["fight"] = Ms();
            }
            break;
        case FIGHT: {
            golemHp.push_back(Ram_Read16(ram, GOLEM + ENEMY_HP));
            if (Ram_Read8(ram, GOLEM + ENEMY_ACTIVITY) == ENEMY_ACTIVITY_DEAD) {
                g.SetButtons({});
                golemDeadFrame = frame;
                expAfterFight = int32_t(Ram_Read32(ram, P + PLAYER_EXP));
                levelAfterFight = Ram_Read8(ram, P + PLAYER_LEVEL);
                Next(FOUGHT);
                if (toFightOnly) g.RequestStop();
                break;
            }
            if (frame > stepFrame + 2000) {
                ADD_FAILURE() << "the golem still stands after 2000 frames";
                Next(FOUGHT);
                break;
            }
            const int32_t ex = int32_t(Ram_Read32(ram, GOLEM + ENEMY_X)), ez = int32_t(Ram_Read32(ram, GOLEM + ENEMY_Z));
            const double d = std::hypot(double(ex - PlayerX(ram)), double(ez - PlayerZ(ram)));
            const int32_t turn = Turn(int16_t(Ram_Read16(ram, P + PLAYER_YAW)), facing(ex, ez));
            if (frame == lastAttack + 1) {
                g.SetButtons({});
            } else if (d > 1450) {
                Steer(g, ex, ez, 1100);
            } else if (std::abs(turn) > 100) {
                Face(g, facing(ex, ez));
            } else if (frame >= lastAttack + 40 && S16At(ram, P + PLAYER_HIT_FLASH) <= 0) {
                // Within the blade's reach and facing it: a swing, once
                // the last one and its recovery are over and no blow's
                // flash tints the picture (it takes the golem's and the
                // blade's colours). (A swing after the last hit meets it
                // collapsing, out of view.)
                if (Ram_Read16(ram, GOLEM + ENEMY_HP) != 0)
                    Look(g, "the golem", EnemyModel(ram, DEMO_ENEMY_SLOT, DemoEnemyType()), Blend::Opaque);
                g.SetButtons({PAD_CROSS});
                lastAttack = frame;
                ++attackPresses;
            } else {
                g.SetButtons({});
            }
            break;
        }
        case FOUGHT:
            if (frame > stepFrame + 30) Next(TO_KEY);
            break;
        case TO_KEY:
            // The key in the hall's south-east, from its west.
            if (Steer(g, CellCentre(DEMO_KEY_CELL.x) - 1100, CellCentre(DEMO_KEY_CELL.z), 300)) Next(FACE_KEY);
            break;
        case FACE_KEY:
            if (Face(g, facing(CellCentre(DEMO_KEY_CELL.x), CellCentre(DEMO_KEY_CELL.z)))) Next(TAKE_KEY);
            break;
        case TAKE_KEY:
            // Its close-up runs inside the press's frame.
            if (Press(g, PAD_CIRCLE)) {
                keyTaken = Ram_Read8(ram, INVENTORY + DEMO_TYPE_KEY);
                Next(COURSE);
            }
            break;
        case COURSE:
            // The course's steps, ledge and drop from the hall's floor south
            // of them, looking north: below each cell that stands over its
            // southern neighbour, its side down to that floor.
            if (AtView(g, CellCentre(35), CellCentre(47), 2048, "the course's view")) {
                std::vector<WorldQuad> sides;
                for (int x = DEMO_COURSE_STEP_100_X; x < DEMO_COURSE_PIT_X; ++x)
                    if (const std::optional<WorldQuad> q = SouthDropFace(ram, x, DEMO_COURSE_Z)) sides.push_back(*q);
                courseShot = g.ReadFramebuffer();
                courseSides = SeenTogether(courseShot, ram, sides, TilePage());
                sightings.push_back({"the course's sides", courseSides});
                Next(POOL);
            }
            break;
        case POOL:
            // The spring-water pool from the hall's south-east corner (by
            // way of (37, 52), round the pit's stairs and the pyramid),
            // looking north: its water on its four cells.
            if (!poolWay) {
                poolWay = Steer(g, CellCentre(37), CellCentre(52), 400);
            } else if (AtView(g, CellCentre(DEMO_POOL_X + 1), CellCentre(DEMO_POOL_Z + 3), 2048, "the pool's view")) {
                std::vector<WorldQuad> water;
                for (int z = DEMO_POOL_Z; z < DEMO_POOL_Z + 2; ++z)
                    for (int x = DEMO_POOL_X; x < DEMO_POOL_X + 2; ++x) water.push_back(WaterSurface(ram, x, z));
                poolShot = g.ReadFramebuffer();
                poolWater = SeenTogether(poolShot, ram, water, WaterPicture(), WATER_HUE_SPREAD);
                sightings.push_back({"the pool's water", poolWater});
                Next(TO_TALKER_1);
            }
            break;
        case TO_TALKER_1:
            if (Steer(g, CellCentre(33), CellCentre(50), 500)) Next(TO_TALKER);
            break;
        case TO_TALKER:
            if (Steer(g, DEMO_TALKER_X + 1300, DEMO_TALKER_Z, 200)) Next(FACE_TALKER);
            break;
        case FACE_TALKER:
            if (Face(g, 1024) && Ram_Read8(ram, TALKER + ENEMY_ACTIVITY) == ENEMY_ACTIVITY_ACTIVE) Next(TALK);
            break;
        case TALK:
            // The talk, its page and its shop run inside the press's frame.
            if (frame == stepFrame) {
                goldBeforeShop = int32_t(Ram_Read32(ram, P + PLAYER_GOLD));
                herbsBefore = Ram_Read8(ram, INVENTORY + DEMO_SHOP_ITEM);
                marks.ms["talk"] = Ms();
                Look(g, "the talker", EnemyModel(ram, DEMO_TALKER_SLOT, DemoTalkerType()), Blend::Opaque);
                // The shop: buy; the list's first entry (the herb) at a
                // quantity of 1; the prompt's yes; buy again, down past the
                // second restorative to the tome, yes; back out of the list
                // and the shop.
                nextMenu = {PAD_CIRCLE, PAD_CIRCLE, NO_PRESS, PAD_CIRCLE, PAD_CIRCLE, PAD_DOWN, PAD_DOWN, PAD_CIRCLE,
                            NO_PRESS, PAD_CIRCLE, PAD_TRIANGLE, PAD_TRIANGLE};
                talking = true;
            }
            if (Press(g, PAD_CIRCLE)) {
                talking = false;
                goldAfterShop = int32_t(Ram_Read32(ram, P + PLAYER_GOLD));
                herbsAfter = Ram_Read8(ram, INVENTORY + DEMO_SHOP_ITEM);
                Next(TALKED);
            }
            break;
        case TALKED:
            if (frame > stepFrame + 10) Next(MENU);
            break;
        case MENU:
            // The menu button; the items page (the menu's first entry),
            // down from the herb to the draught, chosen, used.
            if (frame == stepFrame) {
                hpBeforeUse = Ram_Read16(ram, P + PLAYER_HP);
                maxHpAtUse = Ram_Read16(ram, P + PLAYER_MAX_HP);
                nextMenu = {PAD_CIRCLE, PAD_DOWN, PAD_CIRCLE, PAD_CIRCLE};
            }
            if (Press(g, PAD_TRIANGLE)) Next(USED);
            break;
        case USED:
            // The menu hands the chosen item to the game's trigger code,
            // which uses it in the frames after.
            if (frame > stepFrame + 10) {
                hpAfterUse = Ram_Read16(ram, P + PLAYER_HP);
                draughtAfterUse = Ram_Read8(ram, INVENTORY + DEMO_TYPE_ITEM);
                Next(MENU_TOME);
            }
            break;
        case MENU_TOME:
            // The menu again: the items page, its cursor where the draught
            // was, now on the tome; chosen, used. The game teaches its spell
            // in the frames after.
            if (frame == stepFrame) nextMenu = {PAD_CIRCLE, PAD_CIRCLE, PAD_CIRCLE};
            if (Press(g, PAD_TRIANGLE)) Next(TOME_USED);
            break;
        case TOME_USED:
            if (frame > stepFrame + 10) {
                healLearned = Ram_Read8(ram, SpellRecordAddr(DEMO_SPELL_HEAL) + SPELL_LEARNED);
                Next(TO_SAVE_1);
            }
            break;
        case TO_SAVE_1:
            if (Steer(g, CellCentre(33), CellCentre(50), 500)) Next(TO_SAVE_2);
            break;
        case TO_SAVE_2:
            if (Steer(g, CellCentre(35), CellCentre(49), 500)) Next(TO_SAVE);
            break;
        case TO_SAVE: {
            const uint32_t o = Obj(DEMO_OBJECT_SAVE_POINT);
            const int32_t sx = int32_t(Ram_Read32(ram, o + OBJECT_X)), sz = int32_t(Ram_Read32(ram, o + OBJECT_X + 8));
            if (Steer(g, sx, sz + 1000, 200)) Next(FACE_SAVE);
            break;
        }
        case FACE_SAVE:
            if (Face(g, 2048)) Next(SAVE);
            break;
        case SAVE:
            // The save screen: the new file's entry, yes.
            if (frame == stepFrame) {
                nextMenu = {PAD_CIRCLE, PAD_CIRCLE};
                Look(g, "the save point", ObjectModel(ram, DEMO_OBJECT_SAVE_POINT), Blend::Opaque);
            }
            if (Press(g, PAD_CIRCLE)) {
                std::ostringstream s;
                s << "saved " << PlayerX(ram) << " " << PlayerZ(ram) << " " << Ram_Read16(ram, P + PLAYER_HP) << " "
                  << int32_t(Ram_Read32(ram, P + PLAYER_GOLD)) << " " << int(Ram_Read8(ram, P + PLAYER_LEVEL)) << " "
                  << int32_t(Ram_Read32(ram, P + PLAYER_EXP));
                marks.Add(s.str());
                std::ostringstream inv;
                inv << "inventory";
                for (uint32_t i = 0; i < INVENTORY_ITEMS; ++i) inv << " " << int(Ram_Read8(ram, INVENTORY + i));
                marks.Add(inv.str());
                marks.Add("doorlock " + std::to_string(Ram_Read8(ram, Obj(DEMO_OBJECT_DOOR) + OBJECT_PARAM0)));
                Next(SAVED);
            }
            break;
        case SAVED:
            if (frame > stepFrame + 10) Next(QUIT);
            break;
        case QUIT:
            // The menu button; the magic page (the second entry) and back;
            // the throw-away page (the fifth) and back; the system page (the
            // sixth), quit, yes.
            if (frame == stepFrame) {
                marks.ms["quit"] = Ms();
                nextMenu = {PAD_DOWN,  PAD_CIRCLE, PAD_TRIANGLE, PAD_DOWN,   PAD_DOWN,   PAD_DOWN, PAD_CIRCLE,
                            PAD_TRIANGLE, PAD_DOWN, PAD_CIRCLE, PAD_DOWN, PAD_CIRCLE, PAD_CIRCLE};
            }
            Press(g, PAD_TRIANGLE);  // the game ends inside the press's frame
            break;
        default: break;
    }
    // The south door shut, from outside as we wait for it and come back up
    // to it: the picture docs/ shows holds the whole leaf (seen at an
    // angle, the doorway's side hides some of it: the leaf stands in the
    // middle of the wall's depth), as large and as near the middle as the
    // way shows it.
    if (step == TO_DOOR || step == WAIT_DOOR || step == FACE_DOOR) {
        const Picture p = g.ReadFramebuffer();
        const ModelSeen seen = SeenInPicture(p, ObjectModel(ram, DEMO_OBJECT_DOOR), Blend::Opaque);
        const auto score = [&](const ModelSeen& v) {
            return v.pixels * (1.0 - std::abs((v.x0 + v.x1) / 2.0 - p.w / 2.0) / (p.w / 2.0));
        };
        if (State(ram, DEMO_OBJECT_DOOR) == 0 && seen.share >= SHOWN_SHARE && score(seen) > score(doorShotSeen) &&
            seen.y0 > 2 && seen.x0 > 2 && seen.x1 < p.w - 3) {
            doorShotSeen = seen;
            doorShot = p;
        }
    }
    if (step == OPEN_DOOR && frame == stepFrame && !doorShot.rgba.empty())
        sightings.push_back({"the south door from outside", doorShotSeen});

    // The level-up notice the golem's experience brings (as it falls), at
    // its best frame.
    if (levelUpFrame == 0 && Ram_Read8(ram, P + PLAYER_LEVEL) == 2) levelUpFrame = frame;
    if (levelUpFrame != 0 && frame <= levelUpFrame + 40) {
        const Picture p = g.ReadFramebuffer();
        const NoticeSeen seen = LargeNoticeInk(p, DemoHudMessageText(DEMO_LARGE_MESSAGE));
        if (seen.ink.ink > levelUp.ink.ink || (seen.ink.ink == levelUp.ink.ink && seen.ink.stray < levelUp.ink.stray)) {
            levelUp = seen;
            levelUpShot = p;
        }
    }

    // The HUD's amount after the coin, while the message shows; the map in
    // play for the screenshot at the amount's best frame.
    if (coinFrame != 0 && frame > coinFrame && frame <= coinFrame + 40) {
        const Picture p = g.ReadFramebuffer();
        if (frame == coinFrame + 8 && std::getenv("DM_PLAYTHROUGH_DEBUG")) WritePngRgb("/tmp/pt_coin.png", p.w, p.h, p.rgba);
        const InkSeen s = HudAmountInk(p, DEMO_COIN_AMOUNT), l = HudLabelInk(p, HUD_MESSAGE_AMOUNT);
        const double seen = std::min(s.ink, l.ink), stray = std::max(s.stray, l.stray);
        if (seen > hudAmountBest || (seen == hudAmountBest && stray < hudAmountStray)) {
            hudAmountBest = seen;
            hudAmountStray = stray;
            mapShot = p;
        }
    }
}

bool FirstHalf::Run() {
    if (!h.Boot()) return false;
    boot = Clock::now();
    h.menuHook = [this](GameHarness& g, uint32_t f) { OnMenuFrame(g, f); };
    h.presentHook = [this](GameHarness& g, uint32_t) { OnPresent(g); };
    h.Run(toFightOnly ? 5000 : 9000, [this](GameHarness& g, uint32_t f) { OnFrame(g, f); });
    return true;
}

std::string ReadText(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace

// ---- The first half, as a child of the test -------------------------------

TEST(PlaythroughChild, FirstHalf) {
    const char* outDir = std::getenv("DM_PLAYTHROUGH_OUT");
    if (!outDir) GTEST_SKIP() << "runs as a child of Playthrough.FromTheTitleToASaveAndBack";
    const std::string out = outDir;
    std::filesystem::create_directories(out);
    FirstHalf run;
    run.toFightOnly = std::getenv("DM_PLAYTHROUGH_TO_FIGHT") != nullptr;
    ASSERT_TRUE(run.Run()) << run.h.Failure();
    const uint8_t* ram = run.h.ram;
    const double closeMs = run.Ms();
    const std::string log = run.h.Log();
    {
        std::ofstream hashes(out + "/hashes.txt");
        for (uint64_t v : run.presentHashes) hashes << "P " << v << "\n";
        for (uint64_t v : run.ramHashes) hashes << "R " << v << "\n";
    }
    std::ofstream(out + "/log.txt") << log;
    std::ofstream(out + "/trace.txt") << run.trace;
    {
        std::ofstream seen(out + "/sightings.txt");
        for (const Sighting& v : run.sightings) seen << v.what << ": " << v.seen.Describe() << "\n";
    }
    EXPECT_EQ(log.find("[FATAL]"), std::string::npos) << log.substr(log.find("[FATAL]") == std::string::npos ? 0 : log.find("[FATAL]"), 400);

    // The title: the card message, then the language choice in language
    // 0 (its four records), the choice moved to French.
    ASSERT_TRUE(run.titlePictures.count(3));
    const Picture& title = run.titlePictures[3];
    EXPECT_GT(MenuTextInk(run.titlePictures[1], 74, 105, MenuText(DemoScreenText(0, 24))).ink, 0.9) << "the card message";
    for (int r = 0; r < 4; ++r) {
        const DemoMenuString s = DemoMenuStringAt(0, 7, r);
        EXPECT_GT(MenuTextInk(title, s.x, s.y, MenuText(s.text)).ink, 0.9) << "language choice record " << r;
    }
    Screenshot(title, "title.png");
    EXPECT_EQ(Ram_Read16(ram, P + PLAYER_LANGUAGE), uint16_t(LANGUAGE));

    // What the player met, on the screen where the rules put it before
    // each meeting: the item, in its close-up, the coin, the lever, the
    // door, the golem before each swing and the blade at every frame of
    // the three swings.
    for (const char* what :
         {"the item", "the item's close-up", "the coin", "the lever", "the south door from outside", "the south door"})
        ExpectSeen(run.sightings, what);
    ExpectSeen(run.sightings, "the golem", 3);
    ExpectSeen(run.sightings, "the blade", 3 * 10);
    if (!run.itemShot.rgba.empty()) Screenshot(run.itemShot, "item.png");
    if (!run.doorShot.rgba.empty()) Screenshot(run.doorShot, "door.png");
    if (!run.bladeShot.rgba.empty()) Screenshot(run.bladeShot, "blade.png");

    // The item and the coin.
    EXPECT_EQ(run.item74, 1) << "the item taken after its close-up";
    EXPECT_EQ(Type(ram, DEMO_OBJECT_ITEM), OBJECT_TYPE_NONE);
    EXPECT_EQ(Type(ram, DEMO_OBJECT_COIN), OBJECT_TYPE_NONE);
    EXPECT_EQ(run.goldAfterCoin, run.goldBefore + int32_t(DEMO_COIN_AMOUNT));
    EXPECT_TRUE(run.hudAmountBest > 0.9 && run.hudAmountStray < 0.1)
        << "the HUD shows the coin's amount and its label: ink " << run.hudAmountBest << " stray " << run.hudAmountStray;
    if (!run.mapShot.rgba.empty()) Screenshot(run.mapShot, "map.png");

    // The lever's door: open in front of us, the leaf where its open pose
    // puts it and, where it stood shut, the doorway showing what lies
    // beyond (no wood there); walked through while it waited open, its
    // doorway a floor.
    ExpectSeen(run.sightings, "the south door open");
    EXPECT_GE(run.doorwayOpen.pixels, SHOWN_PIXELS) << "the doorway in view: " << run.doorwayOpen.Describe();
    EXPECT_LE(run.doorwayOpen.share, 0.1) << "the shut leaf's place once open: " << run.doorwayOpen.Describe();
    if (!run.doorwayShot.rgba.empty()) Screenshot(run.doorwayShot, "door_open.png");
    EXPECT_GE(run.pastDoorZ, (DEMO_DOOR_CELL.z + 1) * 2048) << "through the doorway";
    EXPECT_TRUE(run.doorWhenPast >= DOOR_OPEN && run.doorWhenPast <= 20) << "open as we passed: " << run.doorWhenPast;
    EXPECT_EQ(run.doorwayWhenPast, 0) << "the doorway a floor as we passed";

    // The south door, again from outside: shut when pressed, open (its
    // doorway a floor) after.
    EXPECT_TRUE(run.doorCycled) << "the lever started the door";
    EXPECT_EQ(run.doorStateAtPress, 0);
    EXPECT_EQ(run.doorwayAtPress, 1) << "shut: a wall block";
    ASSERT_NE(run.doorOpenFrame, 0u) << "the press opened the door";
    EXPECT_EQ(run.doorwayWhenOpen, 0) << "open: a floor";
    EXPECT_EQ(run.doorOpenFrame - run.doorPressFrame, 1u + 57u) << "open after 57 updates at 72 a frame";

    // The fight: three swings of weapon 0 (86 each at level 1) through the
    // golem's 200 HP; its experience, and level 2.
    ASSERT_NE(run.golemDeadFrame, 0u) << "the golem died";
    std::vector<uint16_t> hps;
    for (uint16_t v : run.golemHp)
        if (hps.empty() || hps.back() != v) hps.push_back(v);
    EXPECT_EQ(hps.front(), DEMO_ENEMY_HP);
    EXPECT_EQ(hps.back(), 0);
    EXPECT_EQ(hps.size(), 4u) << "three hits";
    EXPECT_EQ(run.expAfterFight, DEMO_ENEMY_EXP);
    EXPECT_EQ(run.levelAfterFight, 2);
    if (run.toFightOnly) return;

    // The level-up notice, in its large letters: its ink where the design
    // puts it, 14 pixels high (the font's 7 rows, 2 each) and 102 across
    // (from the L's stem to the !'s), strokes 2 wide, in the game's 320 x
    // 240 picture; twice that, 28 high with strokes of 4, in the 640 x 480
    // window.
    const NoticeSeen& up = run.levelUp;
    EXPECT_TRUE(Shows(up.ink)) << "LEVEL UP!: ink " << up.ink.ink << " stray " << up.ink.stray;
    EXPECT_EQ(up.inkY1 - up.inkY0 + 1, 14);
    EXPECT_EQ(up.inkX1 - up.inkX0 + 1, 102);
    EXPECT_EQ(up.x0, up.inkX0);
    EXPECT_EQ(up.x1, up.inkX1);
    EXPECT_EQ(up.y0, up.inkY0);
    EXPECT_EQ(up.y1, up.inkY1);
    EXPECT_EQ(up.thinnest, 2) << "its strokes";
    if (!run.levelUpShot.rgba.empty()) Screenshot(run.levelUpShot, "level_up.png");

    // The course's steps from the hall: their sides where the drops are.
    EXPECT_GE(run.courseSides.pixels, 400) << run.courseSides.Describe();
    EXPECT_GE(run.courseSides.share, SHOWN_SHARE) << "the steps' sides: " << run.courseSides.Describe();
    if (!run.courseShot.rgba.empty()) Screenshot(run.courseShot, "course.png");
    // The spring water where its cells lie.
    EXPECT_GE(run.poolWater.pixels, 400) << run.poolWater.Describe();
    EXPECT_GE(run.poolWater.share, SHOWN_SHARE) << "the pool: " << run.poolWater.Describe();
    if (!run.poolShot.rgba.empty()) Screenshot(run.poolShot, "pool.png");
    ExpectSeen(run.sightings, "the talker");
    ExpectSeen(run.sightings, "the save point");

    // The talk page: page 0 by the fade's rule, frame by frame up to the
    // press.
    ASSERT_GT(run.still.size(), STILL_PRESS_FRAME + 2) << "the talk's page showed";
    double worst = 0;
    for (uint32_t j = 1; j <= STILL_PRESS_FRAME + 1; ++j)
        for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(run.still[j][size_t(c)] -
                                             FadeRule(run.still[0][size_t(c)], DemoTalkPageColour(0), c,
                                                      int32_t(j - 1) * STILL_FADE_STEP)));
    EXPECT_LE(worst, 8.0) << "the greeting's page fades in";
    // The shop's window: its entries in French, in the menus' font.
    ASSERT_FALSE(run.shopPictures.empty()) << "the shop opened";
    double best = 0;
    for (const Picture& p : run.shopPictures) {
        double least = 1;
        for (int r = 1; r <= 3; ++r) least = std::min(least, RecordInk(p, MENU_GROUP_SHOP, r));
        best = std::max(best, least);
    }
    EXPECT_GT(best, 0.9) << "the shop's three entries";
    EXPECT_EQ(run.goldAfterShop, run.goldBeforeShop - int32_t(DEMO_SHOP_PRICE) - int32_t(DEMO_SHOP_TOME_PRICE))
        << "a herb and the tome at their prices";
    EXPECT_EQ(run.herbsAfter, run.herbsBefore + 1);

    // The draught from the items page: 40 HP, up to the maximum.
    EXPECT_LT(run.hpBeforeUse, run.maxHpAtUse) << "the golem's blows told";
    EXPECT_EQ(run.hpAfterUse, std::min<int>(run.hpBeforeUse + 40, run.maxHpAtUse));
    EXPECT_EQ(run.draughtAfterUse, 0);

    // ---- The menus: every page says what it asks --------------------------
    // The title's language choice: its boxes (not under the cursor) in the
    // middle of the screen.
    ExpectBoxesCentred(title, 0, 7, {0, 2, 3});
    // Using an item, the draught and then the tome: the prompt's two choices
    // (strings 53 and 54 at the places of records 1 and 2 of group 1) under
    // the question, the list's title (the page's name, what yes does), with
    // the cursor at one of them only.
    const DemoMenuString yesAt = DemoMenuStringAt(LANGUAGE, 1, 1), noAt = DemoMenuStringAt(LANGUAGE, 1, 2);
    const DemoMenuString useAnItem = DemoMenuStringAt(LANGUAGE, 0, 1);
    for (int s : {MENU, MENU_TOME}) {
        SCOPED_TRACE(s == MENU ? "using the draught" : "using the tome");
        uint32_t asked = 0;
        for (const Picture& p : run.menuFrames[s]) {
            if (!TextShows(p, yesAt.x, yesAt.y, DemoScreenText(LANGUAGE, 53)) ||
                !TextShows(p, noAt.x, noAt.y, DemoScreenText(LANGUAGE, 54)))
                continue;
            ++asked;
            EXPECT_TRUE(TextShows(p, LIST_TITLE_X, LIST_TITLE_Y, useAnItem.text)) << "the question over the prompt";
            const double atYes = CursorAt(p, yesAt.x, yesAt.y), atNo = CursorAt(p, noAt.x, noAt.y);
            EXPECT_TRUE(std::max(atYes, atNo) > 0.9 && std::min(atYes, atNo) < 0.5)
                << "one cursor, at yes or no: " << atYes << ", " << atNo;
        }
        EXPECT_GE(asked, 2u) << "the prompt's frames";
    }
    EXPECT_TRUE(Above(LIST_TITLE_Y, yesAt.y) && yesAt.y < noAt.y) << "the question, then yes, then no";
    // The magic page: the tome's spell, the heal, with its MP cost (mode 2:
    // the cost 189 pixels right of the name, in five places: the two MP
    // markers, then the number right-aligned in three).
    EXPECT_EQ(run.healLearned, 1) << "the tome taught its spell";
    const std::vector<Picture>& quitting = run.menuFrames[QUIT];
    const DemoMenuString castASpell = DemoMenuStringAt(LANGUAGE, 0, 2), throwAway = DemoMenuStringAt(LANGUAGE, 0, 5);
    uint32_t magic = 0, thrown = 0, quitAsked = 0;
    for (const Picture& p : quitting) {
        if (TextShows(p, LIST_TITLE_X, LIST_TITLE_Y, castASpell.text)) {
            ++magic;
            EXPECT_TRUE(TextShows(p, LIST_NAME_X, ListRowY(131, 0), DemoSpellName(LANGUAGE, DEMO_SPELL_HEAL)))
                << "the heal on the magic page's first row";
            EXPECT_TRUE(Shows(MenuDigitInk(p, LIST_NAME_X + 189, ListRowY(131, 0), {15, 16})));
            EXPECT_TRUE(Shows(MenuNumberInk(p, LIST_NAME_X + 189 + 2 * 7, ListRowY(131, 0), DemoHealSpell().mpCost, 3)))
                << "its MP cost";
        }
        // The throw-away page: what is carried in id order, the sword held
        // back (it is the weapon): the key (15), then the herb (71); the
        // draught and the tome are used.
        if (TextShows(p, LIST_TITLE_X, LIST_TITLE_Y, throwAway.text)) {
            ++thrown;
            EXPECT_TRUE(TextShows(p, LIST_NAME_X, ListRowY(159, 0), DemoItemName(LANGUAGE, DEMO_TYPE_KEY))) << "the key";
            EXPECT_TRUE(TextShows(p, LIST_NAME_X, ListRowY(159, 1), DemoItemName(LANGUAGE, DEMO_SHOP_ITEM)))
                << "the herb after it";
        }
        // The quit question: yes and no at (101, 123) and (101, 149) under
        // the quit entry, which it shows lit: what they answer.
        if (TextShows(p, 101, 123, DemoScreenText(LANGUAGE, 58)) && TextShows(p, 101, 149, DemoScreenText(LANGUAGE, 59))) {
            ++quitAsked;
            EXPECT_TRUE(RecordShows(p, 1, 2)) << "the quit entry over the question";
        }
    }
    EXPECT_EQ(run.keyTaken, 1) << "the key taken";
    EXPECT_GE(magic, 2u) << "the magic page's frames";
    EXPECT_GE(thrown, 2u) << "the throw-away page's frames";
    EXPECT_GE(quitAsked, 2u) << "the quit question's frames";
    EXPECT_TRUE(Above(DemoMenuStringAt(LANGUAGE, 1, 2).y, 123));
    // The save: its message (string 35 at (74, 112)) on the two frames the
    // message window draws, the last pictures of the save, and gone from the
    // world's frame after them.
    std::vector<size_t> saving;
    for (size_t i = 0; i < run.savePresents.size(); ++i)
        if (TextShows(run.savePresents[i], 74, 112, DemoScreenText(LANGUAGE, 35))) saving.push_back(i);
    ASSERT_EQ(saving.size(), 2u) << "the saving message's two frames";
    EXPECT_EQ(saving[1], saving[0] + 1);
    ASSERT_LT(saving[1] + 1, run.savePresents.size());
    EXPECT_LT(MenuTextInk(run.savePresents[saving[1] + 1], 74, 112, MenuText(DemoScreenText(LANGUAGE, 35))).ink, 0.5)
        << "the world's frame after the save";

    // The save and the quit.
    EXPECT_EQ(run.step, QUIT) << "stopped at step " << run.step;
    EXPECT_TRUE(run.h.EndedByTheGame());
    EXPECT_EQ(Ram_Read32(ram, EXIT_CODE), uint32_t(EXIT_CODE_QUIT));
    const std::string save = run.h.Folder().File("memcard/" + SaveFileName(1));
    ASSERT_TRUE(std::filesystem::exists(save)) << "the save file";
    std::filesystem::create_directories(out + "/memcard");
    std::filesystem::copy_file(save, out + "/memcard/" + SaveFileName(1),
                               std::filesystem::copy_options::overwrite_existing);
    std::ofstream m(out + "/marks.txt");
    for (const auto& [k, v] : run.marks.ms) m << "ms " << k << " " << v << "\n";
    m << "ms close " << closeMs << "\n";
    for (const std::string& l : run.marks.lines) m << l << "\n";
    m << "item0 " << int(run.item0) << "\n";
    m.close();
    CloseOpenAlDevice();
}

// ---- The whole playthrough ------------------------------------------------

namespace {

std::vector<std::string> Lines(const std::string& text, const std::string& prefix) {
    std::vector<std::string> out;
    std::istringstream s(text);
    for (std::string l; std::getline(s, l);)
        if (l.rfind(prefix, 0) == 0) out.push_back(l.substr(prefix.size()));
    return out;
}

}  // namespace

TEST(Playthrough, FromTheTitleToASaveAndBack) {
    TempDir out("dm_playthrough");
    // The first half, heard through the wave writer.
    WaveCapture wave;
    const bool ok = RunChildIntoWaveWriter("PlaythroughChild.FirstHalf", "DM_PLAYTHROUGH_OUT='" + out.File("a") + "'",
                                           wave, out.File("a.txt"));
    const std::string childOut = ReadText(out.File("a.txt"));
    ASSERT_TRUE(ok) << childOut.substr(childOut.size() > 20000 ? childOut.size() - 20000 : 0);
    const std::string marks = ReadText(out.File("a/marks.txt"));
    std::map<std::string, double> ms;
    for (const std::string& l : Lines(marks, "ms ")) {
        std::istringstream s(l);
        std::string k;
        double v;
        s >> k >> v;
        ms[k] = v;
    }
    // Heard: the wave file ends at the device's close; the marks count from
    // boot.
    ASSERT_GT(wave.rate, 0);
    const double lengthMs = 1000.0 * double(wave.samples.size()) / wave.rate;
    const double bootMs = lengthMs - ms["close"];
    const auto loudest = [&](double from, double to) {
        double l = 0;
        for (double a = from; a < to; a += 20) l = std::max(l, WaveRms(wave, bootMs + a, bootMs + a + 20));
        return l;
    };
    EXPECT_GT(loudest(ms["frame0"], ms["frame0"] + 1000), 300.0) << "map 0's music from the start";
    EXPECT_GT(loudest(ms["door"], ms["door"] + 1000), 300.0) << "at the door";
    EXPECT_GT(loudest(ms["fight"], ms["fight"] + 1000), 300.0) << "in the fight";
    EXPECT_GT(loudest(ms["talk"], ms["talk"] + 1000), 300.0) << "the talk and its shop";

    // The same run again, up to the golem's death: the same frames.
    WaveCapture again;
    ASSERT_TRUE(RunChildIntoWaveWriter("PlaythroughChild.FirstHalf",
                                       "DM_PLAYTHROUGH_TO_FIGHT=1 DM_PLAYTHROUGH_OUT='" + out.File("b") + "'", again,
                                       out.File("b.txt")))
        << ReadText(out.File("b.txt")).substr(0, 20000);
    const std::string ha = ReadText(out.File("a/hashes.txt")), hb = ReadText(out.File("b/hashes.txt"));
    for (const char* kind : {"P ", "R "}) {
        const std::vector<std::string> a = Lines(ha, kind), b = Lines(hb, kind);
        ASSERT_GT(b.size(), 100u) << kind;
        ASSERT_GE(a.size(), b.size()) << kind;
        size_t first = b.size();
        for (size_t i = 0; i < b.size() && first == b.size(); ++i)
            if (a[i] != b[i]) first = i;
        EXPECT_EQ(first, b.size()) << (kind[0] == 'P' ? "presented frame " : "loop frame ") << first << " of "
                                   << b.size() << " differs between the two runs";
    }

    // The second half: a fresh program with the first half's card.
    const std::vector<std::string> saved = Lines(marks, "saved ");
    ASSERT_EQ(saved.size(), 1u);
    int32_t sx, sz, sgold, sexp;
    int shp, slevel;
    std::istringstream(saved[0]) >> sx >> sz >> shp >> sgold >> slevel >> sexp;
    std::vector<int> inventory;
    {
        std::istringstream s(Lines(marks, "inventory ").at(0));
        for (int v; s >> v;) inventory.push_back(v);
    }
    ASSERT_EQ(inventory.size(), INVENTORY_ITEMS);
    const int item0 = std::stoi(Lines(marks, "item0 ").at(0));
    // What the first half's rules leave: the coin's gold less the herb's and
    // the tome's prices; the herb; the key; the draught taken and used, the
    // tome used; the new game's item 0.
    EXPECT_EQ(sgold, int32_t(DEMO_COIN_AMOUNT) - int32_t(DEMO_SHOP_PRICE) - int32_t(DEMO_SHOP_TOME_PRICE));
    for (uint32_t i = 0; i < INVENTORY_ITEMS; ++i) {
        const int want = i == DEMO_SHOP_ITEM || i == DEMO_TYPE_KEY ? 1 : i == 0 ? item0 : 0;
        EXPECT_EQ(inventory[i], want) << "item " << i;
    }
    EXPECT_EQ(slevel, 2);
    EXPECT_EQ(sexp, DEMO_ENEMY_EXP);

    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    std::filesystem::create_directories(h.Folder().File("memcard"));
    std::filesystem::copy_file(out.File("a/memcard/" + SaveFileName(1)), h.Folder().File("memcard/" + SaveFileName(1)));
    // The title's load entry, the list's one save, yes.
    Picture titleWithSave;
    h.menuHook = [&](GameHarness& g, uint32_t f) {
        if (f == 3) titleWithSave = g.ReadFramebuffer();
        g.PlayMenus(f, {PAD_DOWN});
    };
    struct First {
        int32_t x = 0, z = 0, gold = 0, exp = 0;
        uint16_t hp = 0, language = 9;
        uint8_t level = 0, golem = 0, doorLock = 0;
        uint16_t item = 0, coin = 0;
        std::vector<int> inventory;
    } first;
    enum { TO_DOOR2, FACE_DOOR2, PRESS_DOOR2, WATCH_DOOR2, END2 };
    int step = TO_DOOR2;
    uint32_t stepFrame = 0, pressFrame = 0, openFrame = 0;
    std::string doorTrace;
    ModelSeen doorSeen;
    const uint32_t frames = h.Run(1500, [&](GameHarness& g, uint32_t frame) {
        uint8_t* ram = g.ram;
        if (frame == 0) {
            first.x = PlayerX(ram);
            first.z = PlayerZ(ram);
            first.hp = Ram_Read16(ram, P + PLAYER_HP);
            first.gold = int32_t(Ram_Read32(ram, P + PLAYER_GOLD));
            first.exp = int32_t(Ram_Read32(ram, P + PLAYER_EXP));
            first.level = Ram_Read8(ram, P + PLAYER_LEVEL);
            first.language = Ram_Read16(ram, P + PLAYER_LANGUAGE);
            first.item = Type(ram, DEMO_OBJECT_ITEM);
            first.coin = Type(ram, DEMO_OBJECT_COIN);
            first.doorLock = Ram_Read8(ram, Obj(DEMO_OBJECT_DOOR) + OBJECT_PARAM0);
            for (uint32_t i = 0; i < INVENTORY_ITEMS; ++i) first.inventory.push_back(Ram_Read8(ram, INVENTORY + i));
        }
        // The golem is placed when the player comes near its home: dead
        // by then, it never wakes.
        if (Ram_Read8(ram, GOLEM + ENEMY_ACTIVITY) == ENEMY_ACTIVITY_ACTIVE) first.golem = ENEMY_ACTIVITY_ACTIVE;
        // Down to the south door, which the lever unlocked for good: one
        // press opens it.
        switch (step) {
            case TO_DOOR2:
                if (Steer(g, CellCentre(DEMO_DOOR_CELL.x), CellCentre(DEMO_DOOR_CELL.z) - 1800, 150)) {
                    step = FACE_DOOR2;
                }
                break;
            case FACE_DOOR2:
                if (Face(g, 0)) {
                    step = PRESS_DOOR2;
                    stepFrame = frame + 1;
                }
                break;
            case PRESS_DOOR2:
                if (frame == stepFrame) {
                    doorSeen = SeenInPicture(g.ReadFramebuffer(), ObjectModel(g.ram, DEMO_OBJECT_DOOR), Blend::Opaque);
                    g.SetButtons({PAD_CIRCLE});
                    pressFrame = frame;
                } else {
                    g.SetButtons({});
                    step = WATCH_DOOR2;
                }
                break;
            case WATCH_DOOR2:
                if (frame < pressFrame + 70)
                    doorTrace += std::to_string(State(ram, DEMO_OBJECT_DOOR)) + "@(" + std::to_string(PlayerX(ram)) + "," +
                                 std::to_string(PlayerZ(ram)) + "," + std::to_string(Ram_Read16(ram, P + PLAYER_YAW)) + ") ";
                if (State(ram, DEMO_OBJECT_DOOR) == DOOR_OPEN) {
                    openFrame = frame;
                    step = END2;
                    g.RequestStop();
                } else if (frame > pressFrame + 200) {
                    step = END2;
                    g.RequestStop();
                }
                break;
            default: break;
        }
    });
    EXPECT_GT(frames, 1u);
    // The title with a save: its name's and its load entry's boxes in the
    // middle of the screen.
    ASSERT_FALSE(titleWithSave.rgba.empty());
    ExpectBoxesCentred(titleWithSave, 0, 6, {0, 2});
    EXPECT_EQ(first.x, sx);
    EXPECT_EQ(first.z, sz);
    EXPECT_EQ(first.hp, shp);
    EXPECT_EQ(first.gold, sgold);
    EXPECT_EQ(first.exp, sexp);
    EXPECT_EQ(first.level, slevel);
    EXPECT_EQ(first.language, uint16_t(LANGUAGE));
    EXPECT_EQ(first.inventory, inventory);
    EXPECT_EQ(first.item, OBJECT_TYPE_NONE) << "the item stays taken";
    EXPECT_EQ(first.coin, OBJECT_TYPE_NONE) << "the coin stays taken";
    EXPECT_EQ(first.doorLock, 255) << "the door unlocked for good";
    EXPECT_NE(first.golem, ENEMY_ACTIVITY_ACTIVE) << "the golem stays dead";
    EXPECT_EQ(Ram_Read8(h.ram, GOLEM + ENEMY_ACTIVITY), ENEMY_ACTIVITY_DEAD);
    EXPECT_GE(doorSeen.pixels, SHOWN_PIXELS) << "the door in view: " << doorSeen.Describe();
    EXPECT_GE(doorSeen.share, SHOWN_SHARE) << "the door on the screen before the press: " << doorSeen.Describe();
    ASSERT_NE(openFrame, 0u) << "one press opened the door, stopped at step " << step << ": " << doorTrace;
    EXPECT_EQ(openFrame - pressFrame, 1u + 57u);
    const std::string log = h.Log();
    EXPECT_EQ(log.find("[FATAL]"), std::string::npos);
}
