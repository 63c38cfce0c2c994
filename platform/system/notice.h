// Short texts over the game in its own font ("WIDESCREEN", "ORIGINAL",
// "Mouse Captured"): the notice record and the encoder from text to the game
// font's glyph codes. The HUD fades and draws an active notice.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

constexpr int NOTICE_CODE_COUNT = 24;
constexpr uint8_t NOTICE_END = 255;
constexpr uint8_t NOTICE_BLANK = 254;

enum NoticePhase : int32_t { NOTICE_OFF = 0, NOTICE_FADE_IN = 1, NOTICE_HOLD = 2, NOTICE_FADE_OUT = 3 };

struct NoticeStateRecord {
    uint8_t active;
    uint8_t codes[NOTICE_CODE_COUNT];  // 255 ends the text
    int32_t x;
    int32_t y;
    float timeLeft;  // seconds
    float duration;  // seconds
    int32_t alpha;   // 0..100
    int32_t state;   // NoticePhase
};
extern NoticeStateRecord NoticeState;

struct NoticeCharPair {
    const char* key;  // one character (bytes above 0x7F are Windows-1252)
    uint8_t code;
};
constexpr size_t NOTICE_CHAR_TABLE_COUNT = 133;
extern const NoticeCharPair Notice_CharTable[NOTICE_CHAR_TABLE_COUNT];

using NoticeCharMapType = std::unordered_map<std::string, uint8_t>;
// Built before main from Notice_CharTable; the first pair of a key counts.
extern const NoticeCharMapType NoticeCharMap;
NoticeCharMapType Notice_BuildCharMap(const NoticeCharPair* table, size_t count);

// Writes at most 23 glyph codes and a 255 into codes[24]; returns the number
// of codes. Characters without a glyph are dropped.
int Notice_EncodeText(const char* text, uint8_t* codes);

// Starts a notice at (x, y) for the given seconds, fading in.
void Notice_Start(const char* text, int32_t x, int32_t y, float seconds);
