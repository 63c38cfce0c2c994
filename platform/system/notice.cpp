#include "platform/system/notice.h"

#include <cstring>

NoticeStateRecord NoticeState{};

// Text to glyph codes of the game font. Accented capitals and small letters
// share the glyph of their base letter or of a letter the font reuses for
// them; keys above 0x7F are single Windows-1252 bytes.
const NoticeCharPair Notice_CharTable[NOTICE_CHAR_TABLE_COUNT] = {
    {"A", 0}, {"\xC0", 0}, {"a", 0}, {"\xE0", 0},
    {"B", 1}, {"\xC2", 1}, {"b", 1}, {"\xE2", 1},
    {"C", 2}, {"\xD1", 2}, {"c", 2}, {"\xF1", 2},
    {"\xC4", 3}, {"\xE4", 3}, {"D", 3}, {"d", 3},
    {"E", 4}, {"\xC5", 4}, {"e", 4}, {"\xE5", 4},
    {"\xD6", 5}, {"\xF6", 5}, {"F", 5}, {"f", 5},
    {"\xDD", 6}, {"\xFD", 6}, {"G", 6}, {"g", 6},
    {"H", 7}, {"\xCD", 7}, {"h", 7}, {"\xED", 7},
    {"I", 8}, {"i", 8},
    {"\xC3", 9}, {"\xE3", 9}, {"J", 9}, {"j", 9},
    {"K", 10}, {"\xCA", 10}, {"k", 10}, {"\xEA", 10},
    {"L", 11}, {"l", 11}, {"\xCB", 11}, {"\xEB", 11},
    {"M", 12}, {"\xCC", 12}, {"m", 12}, {"\xEC", 12},
    {"N", 13}, {"\xC8", 13}, {"n", 13}, {"\xE8", 13},
    {"\xD8", 14}, {"\xF8", 14}, {"O", 14}, {"o", 14},
    {"P", 15}, {"\xD0", 15}, {"p", 15}, {"\xF0", 15},
    {"\xD4", 16}, {"\xF4", 16}, {"Q", 16}, {"q", 16},
    {"\xDF", 17}, {"\xFF", 17}, {"R", 17}, {"r", 17},
    {"\xDC", 18}, {"\xFC", 18}, {"S", 18}, {"s", 18},
    {"T", 19}, {"\xD2", 19}, {"t", 19}, {"\xF2", 19},
    {"U", 20}, {"u", 20},
    {"\xDE", 21}, {"\xFE", 21}, {"V", 21}, {"v", 21},
    {"\xC6", 22}, {"\xE6", 22}, {"W", 22}, {"w", 22},
    {"\xD5", 23}, {"\xF5", 23}, {"X", 23}, {"x", 23},
    {"\xD3", 24}, {"\xF3", 24}, {"Y", 24}, {"y", 24},
    {"\xCF", 25}, {"\xEF", 25}, {"Z", 25}, {"z", 25},
    {"0", 32}, {"1", 33}, {"2", 34}, {"3", 35}, {"4", 36},
    {"5", 37}, {"6", 38}, {"7", 39}, {"8", 40}, {"9", 41},
    {".", 48}, {",", 49}, {"-", 51}, {"=", 52}, {"/", 53},
    {"*", 55}, {"#", 56}, {"!", 57}, {"-", 64}, {"?", 65},
    {"\xC1", 83}, {"\xE1", 83},
    {"\xC7", 84}, {"\xE7", 84},
    {"\xCE", 85}, {"\xEE", 85},
    {"\xC4", 86}, {"\xE4", 86},
    {"\xD7", 87}, {"\xF7", 87},
    {"\xDB", 88}, {"\xFB", 88},
    {" ", 254},
};

NoticeCharMapType Notice_BuildCharMap(const NoticeCharPair* table, size_t count) {
    NoticeCharMapType map;
    // emplace keeps the first pair of a key.
    for (size_t i = 0; i < count; ++i) map.emplace(std::string(table[i].key), table[i].code);
    return map;
}

const NoticeCharMapType NoticeCharMap = Notice_BuildCharMap(Notice_CharTable, NOTICE_CHAR_TABLE_COUNT);

int Notice_EncodeText(const char* text, uint8_t* codes) {
    size_t len = text ? std::strlen(text) : 0;
    size_t pos = 0;
    int n = 0;
    while (pos < len && n <= NOTICE_CODE_COUNT - 2) {
        std::string key;
        if (static_cast<unsigned char>(text[pos]) >= 0x80) {
            // A byte above 0x7F starts a two-byte key (one if only one is
            // left); the map holds only one-byte keys, so it never matches.
            size_t take = (len - pos >= 2) ? 2 : 1;
            key.assign(text + pos, take);
            pos += 2;
        } else {
            key.assign(text + pos, 1);
            pos += 1;
        }
        auto it = NoticeCharMap.find(key);
        if (it != NoticeCharMap.end()) {
            codes[n++] = it->second;
        } else if (key == " ") {
            codes[n++] = NOTICE_BLANK;
        }
    }
    codes[n] = NOTICE_END;
    return n;
}

void Notice_Start(const char* text, int32_t x, int32_t y, float seconds) {
    std::memset(NoticeState.codes, NOTICE_END, sizeof NoticeState.codes);
    Notice_EncodeText(text, NoticeState.codes);
    NoticeState.x = x;
    NoticeState.y = y;
    NoticeState.timeLeft = seconds;
    NoticeState.duration = seconds;
    NoticeState.alpha = 0;
    NoticeState.state = NOTICE_FADE_IN;
    NoticeState.active = 1;
}
