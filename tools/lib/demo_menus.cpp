#include "tools/lib/demo_menus.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <utility>

namespace tools {

namespace {

// ---- Addresses of the executable's tables ----------------------------------
constexpr uint32_t SPRITE_TABLE_ADDRESS = 0x80067AA8;
constexpr uint32_t MENU_STRINGS_ADDRESS = 0x80067B98;
constexpr uint32_t SCREEN_TEXTS_ADDRESS = 0x80069878;
constexpr uint32_t GLYPH_TEXT_BYTES = 28, GLYPH_CODES = 24;
constexpr uint32_t GROUPS = 8, RECORDS = 11;
constexpr uint32_t SCREEN_TEXTS = 70;
constexpr uint8_t END = 255;

// ---- The font ------------------------------------------------------------
// Glyphs of 5 x 9 pixels (rows 0-6 above the baseline, 7-8 the
// descenders), rows separated by '|'.
const std::map<char, const char*>& BaseGlyphs() {
    static const std::map<char, const char*> glyphs = {
        {' ', "....."},
        {'!', "..#..|..#..|..#..|..#..|..#..|.....|..#.."},
        {'"', ".#.#.|.#.#."},
        {'#', ".#.#.|#####|.#.#.|.#.#.|.#.#.|#####|.#.#."},
        {'$', "..#..|.####|#.#..|.###.|..#.#|####.|..#.."},
        {'%', "##..#|##.#.|...#.|..#..|.#...|.#.##|#..##"},
        {'&', ".##..|#..#.|.##..|.#...|#.#.#|#..#.|.##.#"},
        {'\'', "..#..|..#.."},
        {'(', "...#.|..#..|.#...|.#...|.#...|..#..|...#."},
        {')', ".#...|..#..|...#.|...#.|...#.|..#..|.#..."},
        {'*', ".....|..#..|#.#.#|.###.|#.#.#|..#.."},
        {'+', ".....|..#..|..#..|#####|..#..|..#.."},
        {',', ".....|.....|.....|.....|.....|..#..|..#..|.#..."},
        {'-', ".....|.....|.....|#####"},
        {'.', ".....|.....|.....|.....|.....|.....|..#.."},
        {'/', "....#|....#|...#.|..#..|.#...|#....|#...."},
        {'0', ".###.|#...#|#..##|#.#.#|##..#|#...#|.###."},
        {'1', "..#..|.##..|..#..|..#..|..#..|..#..|.###."},
        {'2', ".###.|#...#|....#|...#.|..#..|.#...|#####"},
        {'3', "#####|...#.|..#..|...#.|....#|#...#|.###."},
        {'4', "...#.|..##.|.#.#.|#..#.|#####|...#.|...#."},
        {'5', "#####|#....|####.|....#|....#|#...#|.###."},
        {'6', "..##.|.#...|#....|####.|#...#|#...#|.###."},
        {'7', "#####|....#|...#.|..#..|.#...|.#...|.#..."},
        {'8', ".###.|#...#|#...#|.###.|#...#|#...#|.###."},
        {'9', ".###.|#...#|#...#|.####|....#|...#.|.##.."},
        {':', ".....|..#..|.....|.....|.....|..#.."},
        {';', ".....|..#..|.....|.....|.....|..#..|..#..|.#..."},
        {'<', "...#.|..#..|.#...|#....|.#...|..#..|...#."},
        {'=', ".....|.....|#####|.....|#####"},
        {'>', ".#...|..#..|...#.|....#|...#.|..#..|.#..."},
        {'?', ".###.|#...#|....#|...#.|..#..|.....|..#.."},
        {'@', ".###.|#...#|#.###|#.#.#|#.###|#....|.###."},
        {'A', ".###.|#...#|#...#|#####|#...#|#...#|#...#"},
        {'B', "####.|#...#|#...#|####.|#...#|#...#|####."},
        {'C', ".###.|#...#|#....|#....|#....|#...#|.###."},
        {'D', "###..|#..#.|#...#|#...#|#...#|#..#.|###.."},
        {'E', "#####|#....|#....|####.|#....|#....|#####"},
        {'F', "#####|#....|#....|####.|#....|#....|#...."},
        {'G', ".###.|#...#|#....|#.###|#...#|#...#|.####"},
        {'H', "#...#|#...#|#...#|#####|#...#|#...#|#...#"},
        {'I', ".###.|..#..|..#..|..#..|..#..|..#..|.###."},
        {'J', "..###|...#.|...#.|...#.|...#.|#..#.|.##.."},
        {'K', "#...#|#..#.|#.#..|##...|#.#..|#..#.|#...#"},
        {'L', "#....|#....|#....|#....|#....|#....|#####"},
        {'M', "#...#|##.##|#.#.#|#.#.#|#...#|#...#|#...#"},
        {'N', "#...#|#...#|##..#|#.#.#|#..##|#...#|#...#"},
        {'O', ".###.|#...#|#...#|#...#|#...#|#...#|.###."},
        {'P', "####.|#...#|#...#|####.|#....|#....|#...."},
        {'Q', ".###.|#...#|#...#|#...#|#.#.#|#..#.|.##.#"},
        {'R', "####.|#...#|#...#|####.|#.#..|#..#.|#...#"},
        {'S', ".####|#....|#....|.###.|....#|....#|####."},
        {'T', "#####|..#..|..#..|..#..|..#..|..#..|..#.."},
        {'U', "#...#|#...#|#...#|#...#|#...#|#...#|.###."},
        {'V', "#...#|#...#|#...#|#...#|#...#|.#.#.|..#.."},
        {'W', "#...#|#...#|#...#|#.#.#|#.#.#|#.#.#|.#.#."},
        {'X', "#...#|#...#|.#.#.|..#..|.#.#.|#...#|#...#"},
        {'Y', "#...#|#...#|#...#|.#.#.|..#..|..#..|..#.."},
        {'Z', "#####|....#|...#.|..#..|.#...|#....|#####"},
        {'[', ".###.|.#...|.#...|.#...|.#...|.#...|.###."},
        {'\\', "#....|#....|.#...|..#..|...#.|....#|....#"},
        {']', ".###.|...#.|...#.|...#.|...#.|...#.|.###."},
        {'^', "..#..|.#.#.|#...#"},
        {'_', ".....|.....|.....|.....|.....|.....|#####"},
        {'`', ".#...|..#.."},
        {'a', ".....|.....|.###.|....#|.####|#...#|.####"},
        {'b', "#....|#....|#.##.|##..#|#...#|#...#|####."},
        {'c', ".....|.....|.###.|#....|#....|#...#|.###."},
        {'d', "....#|....#|.##.#|#..##|#...#|#...#|.####"},
        {'e', ".....|.....|.###.|#...#|#####|#....|.###."},
        {'f', "..##.|.#..#|.#...|###..|.#...|.#...|.#..."},
        {'g', ".....|.....|.####|#...#|#...#|#...#|.####|....#|.###."},
        {'h', "#....|#....|#.##.|##..#|#...#|#...#|#...#"},
        {'i', "..#..|.....|.##..|..#..|..#..|..#..|.###."},
        {'j', "...#.|.....|..##.|...#.|...#.|...#.|...#.|#..#.|.##.."},
        {'k', "#....|#....|#..#.|#.#..|##...|#.#..|#..#."},
        {'l', ".##..|..#..|..#..|..#..|..#..|..#..|.###."},
        {'m', ".....|.....|##.#.|#.#.#|#.#.#|#.#.#|#.#.#"},
        {'n', ".....|.....|#.##.|##..#|#...#|#...#|#...#"},
        {'o', ".....|.....|.###.|#...#|#...#|#...#|.###."},
        {'p', ".....|.....|####.|#...#|#...#|#...#|####.|#....|#...."},
        {'q', ".....|.....|.####|#...#|#...#|#...#|.####|....#|....#"},
        {'r', ".....|.....|#.##.|##..#|#....|#....|#...."},
        {'s', ".....|.....|.####|#....|.###.|....#|####."},
        {'t', ".#...|.#...|###..|.#...|.#...|.#..#|..##."},
        {'u', ".....|.....|#...#|#...#|#...#|#..##|.##.#"},
        {'v', ".....|.....|#...#|#...#|#...#|.#.#.|..#.."},
        {'w', ".....|.....|#...#|#...#|#.#.#|#.#.#|.#.#."},
        {'x', ".....|.....|#...#|.#.#.|..#..|.#.#.|#...#"},
        {'y', ".....|.....|#...#|#...#|#...#|#...#|.####|....#|.###."},
        {'z', ".....|.....|#####|...#.|..#..|.#...|#####"},
        {'{', "...#.|..#..|..#..|.#...|..#..|..#..|...#."},
        {'|', "..#..|..#..|..#..|..#..|..#..|..#..|..#.."},
        {'}', ".#...|..#..|..#..|...#.|..#..|..#..|.#..."},
        {'~', ".....|.....|.#...|#.#.#|...#."},
    };
    return glyphs;
}

// The text font's codes follow the game's own layout, which the game writes
// into texts itself (the save list's names, the status panel's HP and MP):
// the capitals A-Z at 0-25 and the digits 0-9 at 32-41. The rest is ours:
// space and five punctuation marks at 26-31, the other marks at 42-63 and
// 116-120, the small letters at 64-89, the accented letters at 90-109.
constexpr const char* CODES_26 = " .,!?-";
constexpr const char* CODES_42 = "\"#$%&'()*+/:;<=>@[\\]^_";
constexpr const char* CODES_116 = "`{|}~";
constexpr uint8_t NO_CODE = 255;

uint8_t CodeOfChar(char c) {
    auto in = [&](const char* set, uint8_t first) -> int {
        for (int i = 0; set[i]; ++i)
            if (set[i] == c) return first + i;
        return -1;
    };
    if (c >= 'A' && c <= 'Z') return uint8_t(c - 'A');
    if (c >= '0' && c <= '9') return uint8_t(32 + (c - '0'));
    if (c >= 'a' && c <= 'z') return uint8_t(64 + (c - 'a'));
    for (auto [set, first] : {std::pair{CODES_26, 26}, std::pair{CODES_42, 42}, std::pair{CODES_116, 116}}) {
        const int code = in(set, uint8_t(first));
        if (code >= 0) return uint8_t(code);
    }
    return NO_CODE;
}

// The character of a code of the plain letters, digits and marks (0 for
// none).
char CharOfCode(uint8_t code) {
    static const std::array<char, 128> chars = [] {
        std::array<char, 128> t{};
        for (int c = 32; c < 127; ++c) {
            const uint8_t k = CodeOfChar(char(c));
            if (k != NO_CODE) t[k] = char(c);
        }
        return t;
    }();
    return chars[code & 127];
}

// The accented letters: a base letter (a dotless i for i), a mark of two
// rows above it (rows 0-1 over a small letter, rows -2 and -1 over a
// capital) and, for the cedilla, below it.
struct Accented {
    const char* utf8;
    uint8_t code;
    char base;
    const char* mark;  // two rows, or "" for none
    bool below;
};
const Accented ACCENTED[] = {
    {"é", 90, 'e', "...#.|..#..", false}, {"è", 91, 'e', ".#...|..#..", false},
    {"ê", 92, 'e', "..#..|.#.#.", false}, {"à", 93, 'a', ".#...|..#..", false},
    {"â", 94, 'a', "..#..|.#.#.", false}, {"ç", 95, 'c', "..#..|.##..", true},
    {"ô", 96, 'o', "..#..|.#.#.", false}, {"û", 97, 'u', "..#..|.#.#.", false},
    {"ù", 98, 'u', ".#...|..#..", false}, {"î", 99, 'i', "..#..|.#.#.", false},
    {"ë", 100, 'e', ".....|.#.#.", false}, {"ï", 101, 'i', ".....|.#.#.", false},
    {"ä", 102, 'a', ".....|.#.#.", false}, {"ö", 103, 'o', ".....|.#.#.", false},
    {"ü", 104, 'u', ".....|.#.#.", false}, {"ß", 105, 0, "", false},
    {"Ä", 106, 'A', ".#.#.|.....", false}, {"Ö", 107, 'O', ".#.#.|.....", false},
    {"Ü", 108, 'U', ".#.#.|.....", false}, {"É", 109, 'E', "...#.|..#..", false},
};
const char* SHARP_S = ".##..|#..#.|#.#..|#..#.|#...#|#...#|#.##.";
const char* DOTLESS_I = ".....|.....|.##..|..#..|..#..|..#..|.###.";

// A glyph's ink as rows -2..8 (11 rows of 5 columns).
using Ink = std::array<std::array<bool, 5>, 11>;

void AddRows(Ink& ink, const char* rows, int firstRow) {
    int r = firstRow, c = 0;
    for (const char* p = rows; *p; ++p) {
        if (*p == '|') {
            ++r;
            c = 0;
            continue;
        }
        if (r + 2 >= 0 && r + 2 < 11 && c < 5 && *p == '#') ink[size_t(r + 2)][size_t(c)] = true;
        ++c;
    }
}

Ink GlyphInk(uint8_t code) {
    Ink ink{};
    code &= 127;
    for (const Accented& a : ACCENTED) {
        if (a.code != code) continue;
        if (a.base == 0) {
            AddRows(ink, SHARP_S, 0);
            return ink;
        }
        AddRows(ink, a.base == 'i' ? DOTLESS_I : BaseGlyphs().at(a.base), 0);
        const bool capital = a.base >= 'A' && a.base <= 'Z';
        AddRows(ink, a.mark, a.below ? 7 : capital ? -2 : 0);
        return ink;
    }
    const char c = CharOfCode(code);
    auto it = c != 0 ? BaseGlyphs().find(c) : BaseGlyphs().end();
    if (it != BaseGlyphs().end()) AddRows(ink, it->second, 0);
    return ink;
}

// Ink at (1, 3) of an 8-wide cell with its shadow one pixel right and down.
template <size_t W>
std::array<uint8_t, W * 15> CellOf(const Ink& ink, int top) {
    std::array<uint8_t, W * 15> cell{};
    for (int r = 0; r < 11; ++r) {
        for (int c = 0; c < 5; ++c) {
            if (!ink[size_t(r)][size_t(c)]) continue;
            const int y = top + r, x = 1 + c;
            if (y + 1 < 15 && x + 1 < int(W) && cell[size_t(y + 1) * W + size_t(x + 1)] == 0)
                cell[size_t(y + 1) * W + size_t(x + 1)] = 2;
            if (y >= 0 && y < 15) cell[size_t(y) * W + size_t(x)] = 1;
        }
    }
    return cell;
}

uint16_t Rgb(int r, int g, int b, bool stp = false) {
    auto c = [](int v) { return std::clamp(v, 0, 31); };
    return uint16_t(c(r) | c(g) << 5 | c(b) << 10 | (stp ? 0x8000 : 0));
}

// ---- The 4-bit canvas of a texture page -----------------------------------
struct Canvas4 {
    int w, h;
    std::vector<uint8_t> index;
    Canvas4(int w_, int h_) : w(w_), h(h_), index(size_t(w_) * size_t(h_), 0) {}
    void Set(int u, int v, uint8_t i) {
        if (u >= 0 && v >= 0 && u < w && v < h) index[size_t(v) * size_t(w) + size_t(u)] = i;
    }
    ImageStreamBlock Block(uint16_t x, uint16_t y) const {
        ImageStreamBlock b{x, y, uint16_t(w / 4), uint16_t(h), {}};
        b.pixels.assign(size_t(b.w) * b.h, 0);
        for (int v = 0; v < h; ++v)
            for (int u = 0; u < w; ++u)
                b.pixels[size_t(v) * b.w + size_t(u / 4)] |=
                    uint16_t((index[size_t(v) * size_t(w) + size_t(u)] & 15) << (4 * (u % 4)));
        return b;
    }
};

// Frame palette indices (row 498).
enum : uint8_t {
    FRAME_BORDER = 1, FRAME_BODY = 2, FRAME_BORDER_LIT = 3, FRAME_BODY_LIT = 4, PANEL_CURSOR = 5, PANEL_LINE = 6,
    WINDOW_BODY = 7,
};

// A rounded rectangle: a border of `thick` pixels round a body.
void RoundedBox(Canvas4& c, int u0, int v0, int w, int h, int radius, int thick, uint8_t border, uint8_t body) {
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Distance inside the rounded outline.
            const int cx = x < radius ? radius - x : x > w - 1 - radius ? x - (w - 1 - radius) : 0;
            const int cy = y < radius ? radius - y : y > h - 1 - radius ? y - (h - 1 - radius) : 0;
            const double d = radius - std::sqrt(double(cx * cx + cy * cy));
            const int edge = std::min({x, y, w - 1 - x, h - 1 - y});
            const double inside = (cx > 0 && cy > 0) ? d : double(edge);
            if (inside < 0) continue;
            c.Set(u0 + x, v0 + y, inside < thick ? border : body);
        }
    }
}

// ---- The sprite table -------------------------------------------------------
struct SpriteRect {
    uint16_t tpage, clut, u, v, w, h;
};
std::vector<SpriteRect> SpriteTable() {
    const uint16_t text = ClutWord(DEMO_MENU_CLUT_X, DEMO_TEXT_CLUT_ROW);
    const uint16_t digits = ClutWord(DEMO_MENU_CLUT_X, DEMO_DIGIT_CLUT_ROW);
    const uint16_t frames = ClutWord(DEMO_MENU_CLUT_X, DEMO_FRAME_CLUT_ROW);
    const uint16_t cursor = ClutWord(DEMO_MENU_CLUT_X, DEMO_CURSOR_CLUT_ROW);
    std::vector<SpriteRect> t = {
        {DEMO_FONT_TPAGE, digits, 128, 0, 7, 15},      // digit font
        {DEMO_FONT_TPAGE, text, 0, 0, 8, 15},          // text font
        {DEMO_SPRITE_TPAGE, cursor, 0, 0, DEMO_CURSOR_W, DEMO_CURSOR_H},  // cursor
        // The label frames of the two-choice prompts and the option
        // switches: 60 wide, so that the marker left of an option's second
        // choice (x 254 - 19) stays clear of the first choice's frame
        // (x 180 - 6 on).
        {DEMO_SPRITE_TPAGE, frames, 0, 16, 60, 26},    // label frame
        {DEMO_SPRITE_TPAGE, frames, 80, 16, 60, 26},   // chosen label frame
        {DEMO_SPRITE_TPAGE, frames, 0, 48, 124, 25},   // title and entry frame
        {DEMO_SPRITE_TPAGE, frames, 128, 48, 124, 25}, // chosen entry frame
        {DEMO_SPRITE_TPAGE, frames, 0, 80, 240, 5},    // list panel top
        {DEMO_SPRITE_TPAGE, frames, 0, 88, 240, 14},   // list row
        {DEMO_SPRITE_TPAGE, frames, 0, 104, 240, 5},   // list panel bottom
        {DEMO_SPRITE_TPAGE, frames, 0, 112, 240, 14},  // list row under the cursor
    };
    // The nine window pieces of a 94 x 94 window at (0, 160), row by row.
    const uint16_t xs[3] = {0, 33, 61}, ws[3] = {33, 28, 33};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            t.push_back({DEMO_SPRITE_TPAGE, frames, xs[k], uint16_t(160 + xs[r]), ws[k], ws[r]});
    return t;
}

// ---- Texts ------------------------------------------------------------------
struct Rec {
    int16_t x, y;
    const char* text[DEMO_LANGUAGES];
};
using Group = std::vector<Rec>;  // record 0 the title, then the entries

const std::array<Group, GROUPS>& Groups() {
    static const std::array<Group, GROUPS> groups = {{
        // 0: the in-game menu's pages. Each entry also titles its page's
        // list, and the title is all a list's yes/no prompt shows above its
        // two choices: a page whose confirm asks something is named by what
        // its yes does (use the item, cast the spell, equip, throw one
        // away), as the save and shop lists are.
        {{36, 12, {"Menu", "Menu", "Menü"}},
         {36, 38, {"Use an item", "Utiliser", "Benutzen"}},
         {36, 63, {"Cast a spell", "Lancer un sort", "Zaubern"}},
         {36, 88, {"Equip", "Équiper", "Ausrüsten"}},
         {36, 113, {"Status", "État", "Status"}},
         {36, 138, {"Throw away", "Jeter", "Wegwerfen"}},
         {36, 163, {"System", "Système", "System"}},
         {36, 188, {"Options", "Options", "Optionen"}},
         {36, 213, {"Return", "Retour", "Zurück"}}},
        // 1: the system page and the memory-card screens. The page's
        // entries stand in a column, as the up and down buttons move
        // through them, above the quit question the program puts at
        // (101, 123) and (101, 149). Records 1 and 2 also place the two
        // choices of every yes/no prompt: over the lists (from y 131 on)
        // and left of the money panel (x 183 on), under the list's title.
        {{24, 18, {"System", "Système", "System"}},
         {40, 44, {"Load game", "Charger", "Laden"}},
         {40, 70, {"Quit game", "Quitter", "Beenden"}},
         {40, 96, {"Back", "Retour", "Zurück"}},
         {24, 18, {"Save game", "Sauvegarder", "Speichern"}},
         {24, 18, {"Load game", "Charger", "Laden"}}},
        // 2: the options page.
        {{24, 18, {"Options", "Options", "Optionen"}},
         {40, 44, {"Sound effects", "Effets sonores", "Geräusche"}},
         {40, 70, {"Music", "Musique", "Musik"}},
         {40, 96, {"Status bars", "Barres d'état", "Statusleisten"}},
         {40, 122, {"Compass", "Boussole", "Kompass"}},
         {40, 148, {"Item view", "Vue des objets", "Gegenstandsbild"}},
         {40, 174, {"View sway", "Balancement", "Blickschwanken"}},
         {40, 200, {"Back", "Retour", "Zurück"}}},
        // 3: the shop.
        {{24, 18, {"Shop", "Boutique", "Laden"}},
         {40, 60, {"Buy", "Acheter", "Kaufen"}},
         {40, 86, {"Sell", "Vendre", "Verkaufen"}},
         {40, 112, {"Leave", "Partir", "Gehen"}}},
        // 4: the buy-only merchant.
        {{24, 18, {"Merchant", "Marchand", "Händler"}},
         {40, 60, {"From the catalogue", "Sur catalogue", "Aus dem Katalog"}},
         {40, 86, {"From the list", "Sur la liste", "Aus der Liste"}},
         {40, 112, {"Leave", "Partir", "Gehen"}}},
        // 5: item exchange and item choice.
        {{24, 18, {"Trade", "Échange", "Tausch"}},
         {40, 60, {"Give which item?", "Quel objet donner ?", "Was geben?"}},
         {40, 86, {"Exchange", "Échanger", "Tauschen"}}},
        // 6: the title menu. Its boxes (the entry frame, 6 pixels left of
        // the text and 124 wide) centred on the 320-pixel screen: the text
        // at 160 - 62 + 6.
        {{104, 64, {"DUSKMOOR", "DUSKMOOR", "DUSKMOOR"}},
         {104, 130, {"New game", "Nouvelle partie", "Neues Spiel"}},
         {104, 156, {"Load game", "Charger", "Laden"}}},
        // 7: the language choice: each language by its own name, centred
        // as the title menu.
        {{104, 64, {"Language", "Langue", "Sprache"}},
         {104, 120, {"English", "English", "English"}},
         {104, 146, {"Français", "Français", "Français"}},
         {104, 172, {"Deutsch", "Deutsch", "Deutsch"}}},
    }};
    return groups;
}

const std::map<int, std::array<const char*, DEMO_LANGUAGES>>& ScreenTexts() {
    static const std::map<int, std::array<const char*, DEMO_LANGUAGES>> texts = {
        {0, {"Weapon", "Arme", "Waffe"}},
        {1, {"Magic button", "Touche magie", "Magietaste"}},
        {2, {"Helmet", "Casque", "Helm"}},
        {3, {"Armour", "Armure", "Rüstung"}},
        {4, {"Shield", "Bouclier", "Schild"}},
        {5, {"Gloves", "Gants", "Handschuhe"}},
        {6, {"Boots", "Bottes", "Stiefel"}},
        {7, {"Ring", "Anneau", "Ring"}},
        {8, {"Ring", "Anneau", "Ring"}},
        {9, {"Quick button", "Touche rapide", "Schnelltaste"}},
        {10, {"and try again.", "puis réessayez.", "erneut versuchen."}},
        {11, {"(none)", "(aucun)", "(nichts)"}},
        {12, {"Experience", "Expérience", "Erfahrung"}},
        {13, {"Level", "Niveau", "Stufe"}},
        {14, {"Attack", "Attaque", "Angriff"}},
        {15, {"Defence", "Défense", "Abwehr"}},
        // The status panel puts the word at x 224, 56 pixels after its
        // label at 168: a label of at most 7 glyphs.
        {16, {"Health", "État", "Zustand"}},
        {17, {"Paralysed", "Paralysé", "Gelähmt"}},
        {18, {"Weakened", "Affaibli", "Geschwächt"}},
        // At most 10 glyphs from x 224 inside the panel's window.
        {19, {"Slowed", "Ralenti", "Langsam"}},
        {20, {"Poisoned", "Empoisonné", "Vergiftet"}},
        {21, {"Blinded", "Aveuglé", "Geblendet"}},
        {22, {"Well", "En forme", "Gesund"}},
        {23, {"Gold", "Or", "Gold"}},
        {24, {"Checking the", "Lecture de la", "Die Speicherkarte"}},
        {25, {"memory card...", "carte mémoire...", "wird gelesen..."}},
        {26, {"The game was not saved.", "Partie non sauvegardée.", "Nicht gespeichert."}},
        {27, {"Check the memory card", "Vérifiez la carte", "Karte prüfen und"}},
        {28, {"Save over this file?", "Écraser ce fichier ?", "Datei überschreiben?"}},
        {29, {"It will be replaced.", "Il sera remplacé.", "Sie wird ersetzt."}},
        {30, {"Insert a memory card", "Insérez une carte", "Bitte eine Karte mit"}},
        {31, {"with free space", "avec de la place", "freiem Platz"}},
        {32, {"A new game will", "Une nouvelle partie", "Ein neues Spiel"}},
        {33, {"begin now.", "va commencer.", "beginnt jetzt."}},
        {34, {"The file is unreadable.", "Fichier illisible.", "Datei nicht lesbar."}},
        {35, {"Saving...", "Sauvegarde...", "Speichern..."}},
        {36, {"No saved game found.", "Aucune sauvegarde.", "Kein Spielstand."}},
        {37, {"Loading...", "Chargement...", "Laden..."}},
        {38, {"to save the game.", "pour sauvegarder.", "zum Speichern."}},
        {40, {"The save is damaged.", "Sauvegarde abîmée.", "Spielstand beschädigt."}},
        {41, {"Memory card error.", "Erreur de carte.", "Kartenfehler."}},
        {42, {"Check the card.", "Vérifiez la carte.", "Karte prüfen."}},
        {43, {"The card is full.", "La carte est pleine.", "Die Karte ist voll."}},
        {44, {"Delete a file", "Effacez un fichier", "Eine Datei löschen,"}},
        {45, {"to make room.", "pour faire de la place.", "um Platz zu schaffen."}},
        {48, {"Slash", "Taille", "Hieb"}},
        {49, {"Pierce", "Estoc", "Stich"}},
        {50, {"Blunt", "Choc", "Schlag"}},
        {51, {"Strength", "Force", "Stärke"}},
        {52, {"Magic power", "Magie", "Magie"}},
        {53, {"Yes", "Oui", "Ja"}},
        {54, {"No", "Non", "Nein"}},
        {55, {"New file", "Nouveau fichier", "Neue Datei"}},
        {56, {"On", "Oui", "An"}},
        {57, {"Off", "Non", "Aus"}},
        // The quit question's two choices, under the system page's quit
        // entry, which the question shows lit: it asks them. A choice
        // stands in a label frame of 60 pixels, from 6 left of its text:
        // at most 6 glyphs keep clear of the frame's right edge.
        {58, {"Yes", "Oui", "Ja"}},
        {59, {"No", "Non", "Nein"}},
        {60, {"Magic", "Magie", "Magie"}},
        {61, {"Fire", "Feu", "Feuer"}},
        {62, {"Ice", "Glace", "Eis"}},
        {63, {"Thunder", "Foudre", "Blitz"}},
        {64, {"Holy", "Sacré", "Heilig"}},
        {65, {"Poison", "Poison", "Gift"}},
        {66, {"Dark", "Ténèbres", "Dunkel"}},
        {67, {"Tokens", "Jetons", "Marken"}},
        {68, {"Quantity", "Quantité", "Anzahl"}},
    };
    return texts;
}

const std::map<int, std::array<const char*, DEMO_LANGUAGES>>& ItemNames() {
    static const std::map<int, std::array<const char*, DEMO_LANGUAGES>> names = {
        {0, {"Short sword", "Épée courte", "Kurzschwert"}},
        {1, {"Long sword", "Épée longue", "Langschwert"}},
        {2, {"Broad sword", "Glaive", "Breitschwert"}},
        {3, {"Rapier", "Rapière", "Rapier"}},
        {4, {"Axe", "Hache", "Axt"}},
        {5, {"War axe", "Hache de guerre", "Streitaxt"}},
        {6, {"Mace", "Masse", "Streitkolben"}},
        {7, {"Flail", "Fléau", "Flegel"}},
        {8, {"Spear", "Lance", "Speer"}},
        {9, {"Halberd", "Hallebarde", "Hellebarde"}},
        {10, {"Dagger", "Dague", "Dolch"}},
        {11, {"Staff", "Bâton", "Stab"}},
        {12, {"Rune staff", "Bâton runique", "Runenstab"}},
        {13, {"Moon blade", "Lame de lune", "Mondklinge"}},
        {14, {"Great sword", "Espadon", "Zweihänder"}},
        // The key of lock 15: the action button opens such a door while one
        // is carried. Only the throwing-away page lists it (the items page
        // lists ids 67 on), and the weapons' list, as an id below 21.
        {15, {"Key", "Clé", "Schlüssel"}},
        {16, {"Short bow", "Arc court", "Kurzbogen"}},
        {17, {"Long bow", "Arc long", "Langbogen"}},
        {18, {"Crossbow", "Arbalète", "Armbrust"}},
        {19, {"Sling", "Fronde", "Schleuder"}},
        {20, {"Whip", "Fouet", "Peitsche"}},
        {21, {"Leather vest", "Veste de cuir", "Lederweste"}},
        {22, {"Chain mail", "Cotte de mailles", "Kettenhemd"}},
        {23, {"Scale mail", "Armure d'écailles", "Schuppenpanzer"}},
        {24, {"Plate mail", "Armure de plates", "Plattenpanzer"}},
        {25, {"Robe", "Robe", "Robe"}},
        {26, {"Mage robe", "Robe de mage", "Magierrobe"}},
        {27, {"Knight plate", "Plates du chevalier", "Ritterpanzer"}},
        {28, {"Buckler", "Rondache", "Faustschild"}},
        {29, {"Round shield", "Écu rond", "Rundschild"}},
        {30, {"Kite shield", "Écu normand", "Drachenschild"}},
        {31, {"Tower shield", "Pavois", "Turmschild"}},
        {32, {"Iron shield", "Bouclier de fer", "Eisenschild"}},
        {33, {"Mirror shield", "Bouclier miroir", "Spiegelschild"}},
        {34, {"Cap", "Bonnet", "Kappe"}},
        {35, {"Leather helm", "Casque de cuir", "Lederhelm"}},
        {36, {"Iron helm", "Casque de fer", "Eisenhelm"}},
        {37, {"Great helm", "Heaume", "Topfhelm"}},
        {38, {"Circlet", "Diadème", "Stirnreif"}},
        {39, {"Hood", "Capuche", "Kapuze"}},
        {40, {"Crown", "Couronne", "Krone"}},
        {41, {"Gloves", "Gants", "Handschuhe"}},
        {42, {"Gauntlets", "Gantelets", "Stulpen"}},
        {43, {"Iron gauntlets", "Gantelets de fer", "Eisenstulpen"}},
        {44, {"Silk gloves", "Gants de soie", "Seidenhandschuhe"}},
        {45, {"Bracers", "Brassards", "Armschienen"}},
        {46, {"Claws", "Griffes", "Klauen"}},
        {47, {"Sandals", "Sandales", "Sandalen"}},
        {48, {"Boots", "Bottes", "Stiefel"}},
        {49, {"Iron boots", "Bottes de fer", "Eisenstiefel"}},
        {50, {"Swift boots", "Bottes agiles", "Flinke Stiefel"}},
        {51, {"Heavy boots", "Bottes lourdes", "Schwere Stiefel"}},
        {52, {"Fur boots", "Bottes fourrées", "Fellstiefel"}},
        {53, {"Ring of might", "Anneau de force", "Ring der Kraft"}},
        {54, {"Ring of wisdom", "Anneau de sagesse", "Ring der Weisheit"}},
        {55, {"Ring of guard", "Anneau de garde", "Ring des Schutzes"}},
        {56, {"Ring of speed", "Anneau de vitesse", "Ring der Eile"}},
        {57, {"Ring of life", "Anneau de vie", "Ring des Lebens"}},
        {58, {"Ring of fire", "Anneau de feu", "Ring des Feuers"}},
        {59, {"Ring of frost", "Anneau de givre", "Ring des Frostes"}},
        {67, {"Old map", "Vieille carte", "Alte Karte"}},
        {68, {"Letter", "Lettre", "Brief"}},
        {69, {"Journal", "Journal", "Tagebuch"}},
        {70, {"Gold coins", "Pièces d'or", "Goldmünzen"}},
        {71, {"Healing herb", "Herbe de soin", "Heilkraut"}},
        {72, {"Potion", "Potion", "Trank"}},
        {73, {"Elixir", "Élixir", "Elixier"}},
        {74, {"Healing draught", "Breuvage de soin", "Heiltrunk"}},
        // 71-80 are the restoratives, named by what they do: 75 ends the
        // poison, 76 restores everything (and spares a dying player), 77-80
        // are what a flask holds (82 the empty one, filled at a spring).
        {75, {"Antidote", "Antidote", "Gegengift"}},
        {76, {"Angel feather", "Plume d'ange", "Engelsfeder"}},
        {77, {"Spring water", "Eau de source", "Quellwasser"}},
        {78, {"Moon water", "Eau de lune", "Mondwasser"}},
        {79, {"Holy water", "Eau bénite", "Weihwasser"}},
        {80, {"Sacred water", "Eau sacrée", "Heiliges Wasser"}},
        {82, {"Empty flask", "Flacon vide", "Leere Flasche"}},
        // The teaching items, each by the spell its list teaches first.
        {90, {"Tome of fire", "Grimoire du feu", "Buch des Feuers"}},
        {91, {"Tome of healing", "Grimoire de soin", "Buch der Heilung"}},
        // The keys that item use tries on the locks in reach.
        {99, {"Iron key", "Clé de fer", "Eisenschlüssel"}},
        {100, {"Bronze key", "Clé de bronze", "Bronzeschlüssel"}},
        {101, {"Silver key", "Clé d'argent", "Silberschlüssel"}},
        {102, {"Gold key", "Clé d'or", "Goldschlüssel"}},
        {96, {"Token", "Jeton", "Marke"}},
        {117, {"Arrows", "Flèches", "Pfeile"}},
    };
    return names;
}

const std::array<std::array<const char*, DEMO_LANGUAGES>, DEMO_SPELL_NAMES>& SpellNames() {
    static const std::array<std::array<const char*, DEMO_LANGUAGES>, DEMO_SPELL_NAMES> names = {{
        {"Ice shard", "Éclat de glace", "Eissplitter"}, {"Fire bolt", "Trait de feu", "Feuerpfeil"},
        {"Thunder", "Tonnerre", "Donner"},           {"Meteor", "Météore", "Meteor"},
        {"Frost", "Givre", "Frost"},                 {"Drain", "Drain", "Entzug"},
        {"Poison cloud", "Nuage toxique", "Giftwolke"}, {"Stone skin", "Peau de pierre", "Steinhaut"},
        {"Wind blade", "Lame de vent", "Windklinge"},   {"Vortex", "Vortex", "Wirbel"},
        {"Binding", "Entrave", "Fessel"},               {"Flame burst", "Gerbe de feu", "Flammenstoß"},
        {"Spirit orb", "Orbe spirituel", "Geisterkugel"}, {"Beam", "Rayon", "Strahl"},
        // 14-19, the magic page's: what each does when cast.
        {"Purify", "Purifier", "Läutern"},              {"Ward", "Égide", "Schutz"},
        {"Heal", "Soin", "Heilung"},                    {"Barrier", "Barrière", "Barriere"},
        {"Light", "Lumière", "Licht"},                  {"Cure", "Guérison", "Kur"},
    }};
    return names;
}

// A text in a field of codes: the codes, the end code, the rest 255.
std::vector<uint8_t> Field(const std::string& text, size_t codes) {
    std::vector<uint8_t> out = MenuText(text);
    if (out.size() + 1 > codes) throw std::length_error("demo menus: '" + text + "' does not fit its field");
    out.resize(codes, END);
    return out;
}

void PlaceGlyphText(PsxExe& exe, uint32_t at, int16_t x, int16_t y, const std::string& text) {
    exe.PlaceHalf(at, uint16_t(x));
    exe.PlaceHalf(at + 2, uint16_t(y));
    const std::vector<uint8_t> codes = Field(text, GLYPH_CODES);
    exe.Place(at + 4, codes.data(), codes.size());
}

// The cursor's frame k. Frame 0 is the cursor at rest and also the marker
// the option switches put before each switch's chosen value (drawn dimmer,
// without the pulse), and the still cursor the quit question leaves on the
// system page's quit entry: a small diamond. Frames 1-7 are the pulse after
// a move: an arrow pointing right whose tip comes closer to the text as the
// pulse rises. The drawing rules take the resting cursor, the markers and
// the still cursor from the same texels through the same palette row (at
// colour 64, 56 and 64): once the pulse has run down (14 frames after a
// move) no picture here can tell them apart; only the pulse's arrow does.
void DrawCursorFrame(Canvas4& c, int k) {
    if (k == 0) {
        for (int r = 3; r <= 9; ++r) {
            const int half = 3 - std::abs(r - 6);
            for (int x = 7 - half; x <= 7 + half; ++x) c.Set(x, r, (std::abs(x - 7) == half) ? 2 : 1);
        }
        return;
    }
    const int shift = k / 3;
    for (int r = 0; r < 13; ++r) {
        const int half = 6 - std::abs(r - 6);
        const int len = half + half / 2;
        for (int x = 0; x <= len; ++x) c.Set(16 * k + shift + x, r, (x == len || r == 0 || r == 12) ? 2 : 1);
    }
}

}  // namespace

std::vector<uint8_t> MenuText(const std::string& utf8) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char ch = static_cast<unsigned char>(utf8[i]);
        if (ch < 0x80) {
            const uint8_t code = CodeOfChar(char(ch));
            if (code == NO_CODE) throw std::invalid_argument("demo menus: no glyph for a character of '" + utf8 + "'");
            out.push_back(code);
            ++i;
            continue;
        }
        bool found = false;
        for (const Accented& a : ACCENTED) {
            const std::string s = a.utf8;
            if (utf8.compare(i, s.size(), s) == 0) {
                out.push_back(a.code);
                i += s.size();
                found = true;
                break;
            }
        }
        if (!found) throw std::invalid_argument("demo menus: no glyph for a letter of '" + utf8 + "'");
    }
    return out;
}

std::array<uint8_t, 8 * 15> DemoTextGlyph(uint8_t code) { return CellOf<8>(GlyphInk(code), 3); }

std::array<uint8_t, 7 * 15> DemoDigitGlyph(uint8_t code) {
    // Digits, a blank, then the markers: a token, E, G, L, M, P, v, X, x,
    // and the separator.
    static const char MARKERS[] = {'*', 'E', 'G', 'L', 'M', 'P', 'v', 'X', 'x'};
    const char* coin = ".###.|#...#|#.#.#|#.#.#|#.#.#|#...#|.###.";
    Ink ink{};
    if (code <= 9) ink = GlyphInk(CodeOfChar(char('0' + code)));
    else if (code == 11) AddRows(ink, coin, 0);
    else if (code >= 12 && code <= 19) ink = GlyphInk(CodeOfChar(MARKERS[code - 11]));
    else if (code == 20) ink = GlyphInk(CodeOfChar('/'));  // between a figure and its maximum
    return CellOf<7>(ink, 4);
}

std::array<uint16_t, 16> DemoMenuPalette(int row) {
    std::array<uint16_t, 16> p{};
    switch (row) {
        case DEMO_TEXT_CLUT_ROW:
            p[1] = Rgb(31, 30, 25);
            p[2] = Rgb(2, 2, 5);
            break;
        case DEMO_DIGIT_CLUT_ROW:
            p[1] = Rgb(31, 26, 10);
            p[2] = Rgb(4, 3, 1);
            break;
        case DEMO_FRAME_CLUT_ROW:
            // Drawn at colour 255 (about twice the texel): half the colours
            // shown; the bodies are blended with what lies under them.
            p[FRAME_BORDER] = Rgb(13, 10, 4);
            p[FRAME_BODY] = Rgb(2, 3, 9, true);
            p[FRAME_BORDER_LIT] = Rgb(16, 15, 8);
            p[FRAME_BODY_LIT] = Rgb(7, 5, 12, true);
            p[PANEL_CURSOR] = Rgb(9, 7, 3, true);
            p[PANEL_LINE] = Rgb(6, 5, 3);
            // The windows' body is opaque: a window is nine quads whose
            // middle column and row reach a few pixels (the extra width
            // and height) into their neighbours, and a semi-transparent
            // body blended twice there would show as a line.
            p[WINDOW_BODY] = Rgb(2, 3, 9);
            break;
        default:
            if (row >= DEMO_CURSOR_CLUT_ROW && row < DEMO_CURSOR_CLUT_ROW + 8) {
                // Drawn at colour 64 (half the texel): brighter at each step.
                // Row 0 (the resting cursor and the switches' markers) is a
                // pale grey, the pulse's rows gold.
                const int k = row - DEMO_CURSOR_CLUT_ROW;
                p[1] = k == 0 ? Rgb(24, 24, 26) : Rgb(17 + 2 * k, 14 + 2 * k, 4 + k);
                p[2] = Rgb(3, 2, 1);
            }
            break;
    }
    return p;
}

std::array<uint8_t, DEMO_CURSOR_W * DEMO_CURSOR_H> DemoCursorTexels(int frame) {
    Canvas4 c(16 * 8, DEMO_CURSOR_H);
    DrawCursorFrame(c, frame);
    std::array<uint8_t, DEMO_CURSOR_W * DEMO_CURSOR_H> out{};
    for (int y = 0; y < DEMO_CURSOR_H; ++y)
        for (int x = 0; x < DEMO_CURSOR_W; ++x)
            out[size_t(y * DEMO_CURSOR_W + x)] = c.index[size_t(y * c.w + 16 * frame + x)];
    return out;
}

std::vector<ImageStreamBlock> DemoMenuPictures() {
    std::vector<ImageStreamBlock> blocks;
    // Page 5: the text font's cells from the page's origin, the digit font
    // at u 128 (codes 0-10, then 11-20 seven texels to the right).
    Canvas4 font(144, 165);
    for (int code = 0; code < 128; ++code) {
        const auto cell = DemoTextGlyph(uint8_t(code));
        for (int y = 0; y < 15; ++y)
            for (int x = 0; x < 8; ++x)
                font.Set((code & 15) * 8 + x, ((code >> 4) & 7) * 15 + y, cell[size_t(y * 8 + x)]);
    }
    for (int code = 0; code <= 20; ++code) {
        const auto cell = DemoDigitGlyph(uint8_t(code));
        const int u = code < 11 ? 128 : 135, v = (code < 11 ? code : code - 11) * 15;
        for (int y = 0; y < 15; ++y)
            for (int x = 0; x < 7; ++x)
                if (cell[size_t(y * 7 + x)]) font.Set(u + x, v + y, cell[size_t(y * 7 + x)]);
    }
    blocks.push_back(font.Block(320, 0));

    // Page 6: cursor frames, frames, panel parts and the window.
    Canvas4 sprites(256, 256);
    for (int k = 0; k < 8; ++k) DrawCursorFrame(sprites, k);
    RoundedBox(sprites, 0, 16, 60, 26, 6, 1, FRAME_BORDER, FRAME_BODY);
    RoundedBox(sprites, 80, 16, 60, 26, 6, 2, FRAME_BORDER_LIT, FRAME_BODY_LIT);
    RoundedBox(sprites, 0, 48, 124, 25, 6, 1, FRAME_BORDER, FRAME_BODY);
    RoundedBox(sprites, 128, 48, 124, 25, 6, 2, FRAME_BORDER_LIT, FRAME_BODY_LIT);
    for (int x = 0; x < 240; ++x) {
        for (int y = 0; y < 5; ++y) {
            sprites.Set(x, 80 + y, y == 1 ? FRAME_BORDER : y > 1 ? FRAME_BODY : 0);   // top
            sprites.Set(x, 104 + y, y == 3 ? FRAME_BORDER : y < 3 ? FRAME_BODY : 0);  // bottom
        }
        for (int y = 0; y < 14; ++y) {
            sprites.Set(x, 88 + y, y == 13 ? PANEL_LINE : FRAME_BODY);
            sprites.Set(x, 112 + y, y == 13 ? PANEL_LINE : PANEL_CURSOR);
        }
    }
    RoundedBox(sprites, 0, 160, 94, 94, 10, 2, FRAME_BORDER, WINDOW_BODY);
    blocks.push_back(sprites.Block(384, 0));

    // The palettes, rows 496-507 at x 576.
    ImageStreamBlock cluts{uint16_t(DEMO_MENU_CLUT_X), uint16_t(DEMO_TEXT_CLUT_ROW), 16, 12, {}};
    for (int row = DEMO_TEXT_CLUT_ROW; row < DEMO_TEXT_CLUT_ROW + 12; ++row)
        for (uint16_t c : DemoMenuPalette(row)) cluts.pixels.push_back(c);
    blocks.push_back(std::move(cluts));
    return blocks;
}

DemoMenuString DemoMenuStringAt(int language, int group, int record) {
    const Group& g = Groups().at(size_t(group));
    if (record < 0 || size_t(record) >= g.size()) return DemoMenuString{0, 0, ""};
    const Rec& r = g[size_t(record)];
    return DemoMenuString{r.x, r.y, r.text[language]};
}

std::string DemoScreenText(int language, int k) {
    auto it = ScreenTexts().find(k);
    return it == ScreenTexts().end() ? std::string() : std::string(it->second[size_t(language)]);
}

std::string DemoItemName(int language, int item) {
    auto it = ItemNames().find(item);
    if (it != ItemNames().end()) return it->second[size_t(language)];
    static const char* CURIO[DEMO_LANGUAGES] = {"Curio ", "Curiosité ", "Kuriosum "};
    return CURIO[language] + std::to_string(item);
}

std::string DemoSpellName(int language, int spell) { return SpellNames().at(size_t(spell))[size_t(language)]; }

void DemoAddMenus(DemoDisc& disc) {
    PsxExe& exe = disc.exe;
    // The button words themselves are the player area's (demo_player).

    const auto sprites = SpriteTable();
    for (size_t i = 0; i < sprites.size(); ++i) {
        const uint32_t at = SPRITE_TABLE_ADDRESS + 12 * uint32_t(i);
        const SpriteRect& s = sprites[i];
        const uint16_t words[6] = {s.tpage, s.clut, s.u, s.v, s.w, s.h};
        for (uint32_t w = 0; w < 6; ++w) exe.PlaceHalf(at + 2 * w, words[w]);
    }

    for (int l = 0; l < DEMO_LANGUAGES; ++l) {
        for (uint32_t g = 0; g < GROUPS; ++g) {
            for (uint32_t r = 0; r < RECORDS; ++r) {
                const uint32_t at =
                    MENU_STRINGS_ADDRESS + 2464 * uint32_t(l) + 308 * g + GLYPH_TEXT_BYTES * r;
                const DemoMenuString s = DemoMenuStringAt(l, int(g), int(r));
                PlaceGlyphText(exe, at, s.x, s.y, s.text);
            }
        }
        for (uint32_t k = 0; k < SCREEN_TEXTS; ++k) {
            const std::vector<uint8_t> codes = Field(DemoScreenText(l, int(k)), GLYPH_CODES);
            exe.Place(SCREEN_TEXTS_ADDRESS + 1680 * uint32_t(l) + GLYPH_CODES * k, codes.data(), codes.size());
        }
        for (uint32_t i = 0; i < DEMO_ITEM_NAMES; ++i) {
            const std::vector<uint8_t> codes = Field(DemoItemName(l, int(i)), DEMO_NAME_CODES);
            exe.Place(DEMO_ITEM_NAME_TABLE + DEMO_ITEM_NAMES * DEMO_NAME_CODES * uint32_t(l) + DEMO_NAME_CODES * i,
                      codes.data(), codes.size());
        }
        for (uint32_t i = 0; i < DEMO_SPELL_NAMES; ++i) {
            const std::vector<uint8_t> codes = Field(DemoSpellName(l, int(i)), DEMO_NAME_CODES);
            exe.Place(DEMO_SPELL_NAME_TABLE + DEMO_SPELL_NAMES * DEMO_NAME_CODES * uint32_t(l) + DEMO_NAME_CODES * i,
                      codes.data(), codes.size());
        }
    }

    for (ImageStreamBlock& b : DemoMenuPictures()) disc.startupBlocks.push_back(std::move(b));
}

}  // namespace tools
