#include "tools/lib/demo_hud.h"

#include <cmath>
#include <cstring>

#include "tools/lib/demo_objects.h"
#include "tools/lib/tim_writer.h"

namespace tools {

namespace {

// The font, row by row ('#' ink).
struct GlyphRows {
    char c;
    const char* rows[7];
};
const GlyphRows FONT[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
    {',', {".....", ".....", ".....", ".....", ".##..", "..#..", ".#..."}},
    {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
    {'=', {".....", ".....", "#####", ".....", "#####", ".....", "....."}},
    {'/', {".....", "....#", "...#.", "..#..", ".#...", "#....", "....."}},
    {'*', {".....", "..#..", "#.#.#", ".###.", "#.#.#", "..#..", "....."}},
    {'#', {".#.#.", ".#.#.", "#####", ".#.#.", "#####", ".#.#.", ".#.#."}},
    {'!', {"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."}},
    {'?', {".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."}},
    {'\'', {"..#..", "..#..", ".#...", ".....", ".....", ".....", "....."}},
    {':', {".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."}},
};

// The notice font's codes (the platform's text-to-glyph table): letters,
// digits and the punctuation it has a glyph for.
struct NoticeCode {
    uint8_t code;
    char c;
};
std::vector<NoticeCode> NoticeCodes() {
    std::vector<NoticeCode> v;
    for (int i = 0; i < 26; ++i) v.push_back({uint8_t(i), char('A' + i)});
    for (int i = 0; i < 10; ++i) v.push_back({uint8_t(32 + i), char('0' + i)});
    for (auto [code, c] : std::initializer_list<std::pair<uint8_t, char>>{
             {48, '.'}, {49, ','}, {51, '-'}, {52, '='}, {53, '/'}, {55, '*'}, {56, '#'}, {57, '!'}, {64, '-'}, {65, '?'}})
        v.push_back({code, c});
    return v;
}

// The message texts.
struct MessageText {
    uint32_t id;
    const char* text;
    bool large = false;  // in the large letters (DEMO_LARGE_MESSAGE)
};
const MessageText MESSAGES[] = {
    {DEMO_LARGE_MESSAGE, "LEVEL UP!", true},
    {2, "WELCOME TO DUSKMOOR"},
    {3, "THE LOWER HALLS"},
    {18, "YOU CANNOT CARRY MORE"},
    {21, "GOLD"},
    {31, "STRENGTH UP"},
    {32, "MAGIC UP"},
    {34, "THE SPELL FADES"},
    {DEMO_DOOR_MESSAGE, "IT WILL NOT OPEN"},
};

// A 4-bit picture being drawn: w x h texels, packed four to a VRAM word.
struct Picture4 {
    int w, h;
    std::vector<uint8_t> texels;
    Picture4(int width, int height) : w(width), h(height), texels(size_t(width) * size_t(height), 0) {}
    void Set(int x, int y, uint8_t index) {
        if (x >= 0 && y >= 0 && x < w && y < h) texels[size_t(y) * size_t(w) + size_t(x)] = index;
    }
    uint8_t At(int x, int y) const { return texels[size_t(y) * size_t(w) + size_t(x)]; }
    // A glyph scaled sy times vertically, with a shadow one texel down and
    // right, from (x, y).
    void Glyph(char c, int x, int y, int sy) {
        const std::array<uint8_t, 7> g = DemoGlyph(c);
        for (int pass = 0; pass < 2; ++pass) {
            for (int r = 0; r < 7; ++r)
                for (int k = 0; k < sy; ++k)
                    for (int col = 0; col < 5; ++col)
                        if ((g[size_t(r)] >> (4 - col)) & 1) {
                            if (pass == 0) Set(x + col + 1, y + r * sy + k + 1, 2);
                            else Set(x + col, y + r * sy + k, 1);
                        }
        }
    }
    // A glyph with each of the font's pixels a square of `scale` texels of
    // ink, from (x, y), without a shadow.
    void LargeGlyph(char c, int x, int y, int scale) {
        const std::array<uint8_t, 7> g = DemoGlyph(c);
        for (int r = 0; r < 7 * scale; ++r)
            for (int col = 0; col < 5 * scale; ++col)
                if ((g[size_t(r / scale)] >> (4 - col / scale)) & 1) Set(x + col, y + r, 1);
    }
    ImageStreamBlock Block(uint16_t vx, uint16_t vy) const {
        ImageStreamBlock b{vx, vy, uint16_t(w / 4), uint16_t(h), {}};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; x += 4)
                b.pixels.push_back(uint16_t(At(x, y) | (At(x + 1, y) << 4) | (At(x + 2, y) << 8) | (At(x + 3, y) << 12)));
        return b;
    }
};

ImageStreamBlock Palette(uint16_t x, uint16_t y, std::initializer_list<uint16_t> colours) {
    ImageStreamBlock b{x, y, 16, 1, std::vector<uint16_t>(16, 0)};
    size_t i = 0;
    for (uint16_t c : colours) b.pixels[i++] = c;
    return b;
}

uint16_t Rgb15(int r, int g, int b) {
    auto c = [](int v) { return v < 0 ? 0 : v > 255 ? 31 : v >> 3; };
    return uint16_t(c(r) | (c(g) << 5) | (c(b) << 10));
}

uint16_t ClutWord(int x, int y) { return uint16_t((y << 6) | (x >> 4)); }

void Put16(std::vector<uint8_t>& v, size_t at, uint16_t x) {
    v[at] = uint8_t(x);
    v[at + 1] = uint8_t(x >> 8);
}

// HudSprite record fields.
void Sprite(std::vector<uint8_t>& v, size_t record, uint8_t u, uint8_t tv, uint8_t tw, uint8_t th, int16_t x, int16_t y,
            int16_t w, int16_t h, uint16_t page) {
    const size_t at = record * 18;
    v[at + 0] = 0;  // off until a message shows
    v[at + 1] = u;
    v[at + 2] = tv;
    v[at + 3] = tw;
    v[at + 4] = th;
    v[at + 5] = 0;
    Put16(v, at + 6, uint16_t(x));
    Put16(v, at + 8, uint16_t(y));
    Put16(v, at + 10, uint16_t(w));
    Put16(v, at + 12, uint16_t(h));
    Put16(v, at + 14, ClutWord(DEMO_HUD_CLUT_X, DEMO_HUD_CLUT_Y));
    Put16(v, at + 16, page);
}

// A HudModel record: pack slot, place in view space, scale.
void Model(std::vector<uint8_t>& v, size_t record, uint16_t slot, DemoHudPlace p, int16_t sx = 4096,
           int16_t sy = 4096) {
    const size_t at = record * 36;
    v[at + 0] = 1;
    v[at + 1] = 128;  // the pack's static object 0
    v[at + 2] = uint8_t(DEMO_HUD_LIGHT);
    Put16(v, at + 4, slot);
    Put16(v, at + 8, uint16_t(sx));
    Put16(v, at + 10, uint16_t(sy));
    Put16(v, at + 12, 4096);
    Put16(v, at + 16, uint16_t(p.x));
    Put16(v, at + 18, uint16_t(p.y));
    Put16(v, at + 20, uint16_t(p.z));
}

// The still picture: a moonlit moor, sixteen colours.
TimImage StillPicture() {
    constexpr int W = 256, H = 256;
    TimImage t;
    t.mode = TIM_4BIT;
    t.hasPalette = true;
    t.paletteX = 576;
    t.paletteY = 511;
    t.paletteW = 16;
    t.paletteH = 1;
    t.palette.assign(16, 0);
    // 1-6 sky from deep blue to dusk, 7 the moon, 8-11 hills, 12-13 the
    // heather, 14 the frame, 15 the title ink.
    const int sky[6][3] = {{16, 20, 60}, {28, 30, 80}, {44, 40, 100}, {70, 52, 110}, {110, 70, 110}, {150, 90, 100}};
    for (int i = 0; i < 6; ++i) t.palette[size_t(1 + i)] = Rgb15(sky[i][0], sky[i][1], sky[i][2]);
    t.palette[7] = Rgb15(240, 236, 200);
    const int hill[4][3] = {{40, 50, 40}, {30, 40, 32}, {22, 30, 26}, {14, 20, 18}};
    for (int i = 0; i < 4; ++i) t.palette[size_t(8 + i)] = Rgb15(hill[i][0], hill[i][1], hill[i][2]);
    t.palette[12] = Rgb15(90, 50, 90);
    t.palette[13] = Rgb15(120, 70, 110);
    t.palette[14] = Rgb15(160, 140, 90);
    t.palette[15] = Rgb15(250, 240, 210);
    // Semi-transparent texels: the fade's two passes leave the brighter of
    // picture and scene.
    for (size_t i = 1; i < 16; ++i) t.palette[i] = uint16_t(t.palette[i] | 0x8000);
    Picture4 p(W, H);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            uint8_t c = uint8_t(1 + std::min(5, y * 6 / 150));
            const double mx = x - 180.0, my = y - 60.0;
            if (mx * mx + my * my < 24.0 * 24.0) c = 7;
            for (int k = 0; k < 4; ++k) {
                const double ridge = 120 + 26 * k + 14 * std::sin(x * (0.021 + 0.009 * k) + 1.7 * k);
                if (y > ridge) c = uint8_t(8 + k);
            }
            if (y > 215 && ((x * 7 + y * 3) % 11) < 3) c = ((x + y) & 1) ? 12 : 13;
            if (x < 3 || y < 3 || x >= W - 3 || y >= H - 3) c = 14;
            p.Set(x, y, c);
        }
    }
    const char* title = "THE MOOR AT DUSK";
    const int len = int(std::strlen(title));
    const int x0 = (W - len * 6) / 2;
    for (int i = 0; i < len; ++i) {
        const std::array<uint8_t, 7> g = DemoGlyph(title[i]);
        for (int r = 0; r < 7; ++r)
            for (int col = 0; col < 5; ++col)
                if ((g[size_t(r)] >> (4 - col)) & 1) p.Set(x0 + 6 * i + col, 236 + r, 15);
    }
    t.x = 960;
    t.y = 256;
    t.w = W / 4;
    t.h = H;
    const ImageStreamBlock b = p.Block(0, 0);
    t.pixels = b.pixels;
    return t;
}

}  // namespace

std::array<uint8_t, 7> DemoGlyph(char c) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    std::array<uint8_t, 7> g{};
    for (const GlyphRows& f : FONT) {
        if (f.c != c) continue;
        for (int r = 0; r < 7; ++r) {
            uint8_t bits = 0;
            for (int col = 0; col < 5; ++col)
                if (f.rows[r][col] == '#') bits = uint8_t(bits | (1 << (4 - col)));
            g[size_t(r)] = bits;
        }
    }
    return g;
}

std::string DemoHudMessageText(uint32_t id) {
    for (const MessageText& m : MESSAGES)
        if (m.id == id) return m.text;
    return "";
}

std::vector<ImageStreamBlock> DemoHudPictures() {
    std::vector<ImageStreamBlock> out;
    // The overlay windows: u 128-159, v 192-223 of page 55, one colour.
    {
        Picture4 p(32, 32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) p.Set(x, y, 1);
        out.push_back(p.Block(448 + 128 / 4, 256 + 192));
        out.push_back(Palette(DEMO_OVERLAY_CLUT_X, DEMO_OVERLAY_CLUT_Y, {0, DEMO_OVERLAY_TEXEL}));
    }
    // The notice font: 8 x 15 cells, the glyph twice as high as the font.
    {
        Picture4 p(128, 120);
        for (const NoticeCode& n : NoticeCodes()) p.Glyph(n.c, (n.code & 15) * 8 + 1, ((n.code >> 4) & 7) * 15, 2);
        out.push_back(p.Block(832, 256));
        out.push_back(Palette(DEMO_NOTICE_CLUT_X, DEMO_NOTICE_CLUT_Y, {0, DEMO_HUD_INK, DEMO_HUD_SHADOW}));
    }
    // The message pictures, centred in their 128 x 14 boxes.
    {
        Picture4 p(256, 252);
        for (const MessageText& m : MESSAGES) {
            const int u = int(m.id / 18) * 128, v = int(m.id % 18) * 14;
            const int len = int(std::strlen(m.text));
            if (m.large) {
                const int advance = 6 * DEMO_LARGE_LETTER_SCALE;
                const int x0 = u + (128 - (len * advance - DEMO_LARGE_LETTER_SCALE)) / 2;
                for (int i = 0; i < len; ++i) p.LargeGlyph(m.text[i], x0 + advance * i, v, DEMO_LARGE_LETTER_SCALE);
                continue;
            }
            const int x0 = u + (128 - len * 6) / 2;
            for (int i = 0; i < len; ++i) p.Glyph(m.text[i], x0 + 6 * i, v + 3, 1);
        }
        out.push_back(p.Block(640, 256));
    }
    // The sprite digits: 0-9 and the blank, one to a 15-texel row.
    {
        Picture4 p(8, 165);
        for (int d = 0; d < 10; ++d) p.Glyph(char('0' + d), 1, 15 * d, 2);
        out.push_back(p.Block(704, 256));
        out.push_back(Palette(DEMO_HUD_CLUT_X, DEMO_HUD_CLUT_Y, {0, DEMO_HUD_INK, DEMO_HUD_SHADOW}));
    }
    return out;
}

std::vector<uint8_t> DemoHudSprites() {
    std::vector<uint8_t> v(7 * 18 + 1, 0);
    // The message pictures' second column starts at u 128: a quad's far
    // texture edge is u + width in a byte, so a width of 128 there wraps
    // to u 0 and shows the first column's picture mirrored. 127 texels
    // keep it on the page (the pictures' last column is blank).
    Sprite(v, 0, 0, 0, 127, 14, DEMO_MESSAGE_X, DEMO_MESSAGE_Y, 127, 14, DEMO_HUD_MESSAGE_PAGE);
    Sprite(v, 1, 128, 42, 127, 14, DEMO_AMOUNT_LABEL_X, DEMO_MESSAGE_Y, 127, 14, DEMO_HUD_MESSAGE_PAGE);
    for (int i = 0; i < 4; ++i)
        Sprite(v, size_t(2 + i), 0, 150, 8, 15, int16_t(DEMO_AMOUNT_DIGITS_X + 8 * (3 - i)), DEMO_MESSAGE_Y, 8, 15,
               DEMO_HUD_DIGIT_PAGE);
    Sprite(v, 6, 0, 150, 8, 15, 0, 0, 8, 15, DEMO_HUD_DIGIT_PAGE);
    v[7 * 18] = 255;
    return v;
}

std::vector<uint8_t> DemoHudModels() {
    std::vector<uint8_t> v(14 * 36 + 1, 0);
    // Model file 1's packs: 0 the compass, 1 and 2 the frames, 3-12 the
    // digits, 13 the bar (the scene pass writes the digits' slots and the
    // bars' x scales every frame).
    Model(v, 0, 0, DEMO_COMPASS_PLACE);
    Model(v, 1, 1, {DEMO_HP_PLACE.x, DEMO_HP_PLACE.y, 64});
    Model(v, 2, 2, {DEMO_MP_PLACE.x, DEMO_MP_PLACE.y, 64});
    for (int i = 0; i < 3; ++i) {
        Model(v, size_t(3 + i), 3, {int16_t(DEMO_HP_PLACE.x + DEMO_DIGIT_ADVANCE * i), DEMO_HP_PLACE.y, DEMO_HP_PLACE.z});
        Model(v, size_t(6 + i), 3, {int16_t(DEMO_MP_PLACE.x + DEMO_DIGIT_ADVANCE * i), DEMO_MP_PLACE.y, DEMO_MP_PLACE.z});
    }
    Model(v, 9, 13, DEMO_GAUGE_PLACE, 0);
    Model(v, 10, 13, DEMO_LIMIT_PLACE, 0);
    // The frame round the bars (the frame piece stretched to 212 x 20) and
    // the two caps left of HP and right of MP.
    Model(v, 11, 1, {int16_t(DEMO_GAUGE_PLACE.x - 4 + 15), int16_t(DEMO_GAUGE_PLACE.y - 3 + 2), 64}, 31000);
    Model(v, 12, 1, {int16_t(DEMO_HP_PLACE.x - 8), DEMO_HP_PLACE.y, 64}, 878);
    Model(v, 13, 2, {int16_t(DEMO_MP_PLACE.x + 32), DEMO_MP_PLACE.y, 64}, 878);
    v[14 * 36] = 255;
    return v;
}

std::vector<uint8_t> DemoStillScreenFile() { return BuildTimChain({StillPicture()}); }

void DemoAddHud(DemoDisc& disc) {
    // GAME.EXE: the two HUD lists.
    const std::vector<uint8_t> sprites = DemoHudSprites(), models = DemoHudModels();
    disc.exe.Place(0x8006E238, sprites.data(), sprites.size());
    disc.exe.Place(0x8006E2B8, models.data(), models.size());
    // The view-attached matrix: the identity, no translation.
    for (uint32_t k = 0; k < 32; k += 2) disc.exe.PlaceHalf(DEMO_VIEW_ATTACHED_MATRIX + k, 0);
    for (uint32_t k = 0; k < 3; ++k) disc.exe.PlaceHalf(DEMO_VIEW_ATTACHED_MATRIX + 8 * k, 4096);
    // The capture rectangle: the half of video memory right of the frames.
    const uint16_t rect[4] = {320, 0, 320, 240};
    for (uint32_t k = 0; k < 4; ++k) disc.exe.PlaceHalf(DEMO_CAPTURE_RECT + 2 * k, rect[k]);
    // The GPU library's routine table: the queue add runs a command at once,
    // the table routine walks an ordering table, the reset resets the GPU.
    disc.exe.PlaceWord(0x80076198, DEMO_GPU_FUNCTION_TABLE);
    disc.exe.PlaceWord(DEMO_GPU_FUNCTION_TABLE + 8, 0x80064CF8);
    disc.exe.PlaceWord(DEMO_GPU_FUNCTION_TABLE + 24, 0x80064C7C);
    disc.exe.PlaceWord(DEMO_GPU_FUNCTION_TABLE + 52, 0x80065324);

    // The pictures, uploaded at start-up.
    for (ImageStreamBlock& b : DemoHudPictures()) disc.startupBlocks.push_back(std::move(b));
    // The still screen.
    disc.SetMember(6, DEMO_STILL_SCREEN_FILE, DemoStillScreenFile());

    // The HUD models' light: from the eye and a little above, white.
    std::vector<uint8_t>& lights = disc.database.lightDefaults;
    const size_t at = size_t(DEMO_HUD_LIGHT) * 44;
    if (lights.size() >= at + 44) {
        std::fill(lights.begin() + long(at), lights.begin() + long(at + 44), 0);
        Put16(lights, at + 0, 0);
        Put16(lights, at + 2, uint16_t(int16_t(-1448)));  // (0, -0.35, -0.94) toward the light
        Put16(lights, at + 4, uint16_t(int16_t(-3831)));
        Put16(lights, at + 20, 3400);
        Put16(lights, at + 26, 3400);
        Put16(lights, at + 32, 3400);
        lights[at + 38] = 48;
        lights[at + 39] = 48;
        lights[at + 40] = 48;
        Put16(lights, at + 42, 23000);
    }
}

}  // namespace tools
