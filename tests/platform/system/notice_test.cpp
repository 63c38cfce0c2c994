// The notice encoder and the game font's character map.
#include <cstring>
#include <string>
#include <vector>

#include "platform/system/notice.h"
#include "tests/support/guest_fixture.h"

namespace {

// Encodes into a buffer filled with 0xAA so that a stray write past the end marker shows. The
// result includes the marker at index n: "A-1" gives n = 3 and four values, the last of them 255.
std::vector<int> Encode(const std::string& text, int* count = nullptr) {
    uint8_t codes[NOTICE_CODE_COUNT];
    std::memset(codes, 0xAA, sizeof codes);
    int n = Notice_EncodeText(text.c_str(), codes);
    if (count) *count = n;
    std::vector<int> out;
    for (int i = 0; i <= n; ++i) out.push_back(codes[i]);
    // Nothing is written past the end marker.
    for (int i = n + 1; i < NOTICE_CODE_COUNT; ++i) EXPECT_EQ(codes[i], 0xAA) << i;
    return out;
}

// The codes run up to a closing 255, and a space is 254, not an end. In the "A\xC0" "BC" row the
// literal is split because a hex escape would otherwise swallow the B and C as further digits. The
// "AB\xE9" row puts a high byte last, where the string's terminator is what follows it: the codes
// must still end properly.
TEST(Notice, EncodesTheTextsInUse) {
    struct {
        const char* text;
        std::vector<int> codes;
    } rows[] = {
        {"WIDESCREEN", {22, 8, 3, 4, 18, 2, 17, 4, 4, 13, 255}},
        {"ORIGINAL", {14, 17, 8, 6, 8, 13, 0, 11, 255}},
        {"Mouse Captured", {12, 14, 20, 18, 4, 254, 2, 0, 15, 19, 20, 17, 4, 3, 255}},
        {"Mouse Released", {12, 14, 20, 18, 4, 254, 17, 4, 11, 4, 0, 18, 4, 3, 255}},
        {"A-1", {0, 51, 33, 255}},
        {"", {255}},
        {"0123456789", {32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 255}},
        {".,-=/*#!?", {48, 49, 51, 52, 53, 55, 56, 57, 65, 255}},
        // No glyph: dropped.
        {"a+b_c", {0, 1, 2, 255}},
        // A byte above 0x7F takes the next byte with it and never matches.
        {"A\xC0" "BC", {0, 2, 255}},
        {"AB\xE9", {0, 1, 255}},
    };
    for (auto& r : rows) EXPECT_EQ(Encode(r.text), r.codes) << r.text;
}

TEST(Notice, ALongTextStopsAtTwentyThreeCodes) {
    int n = 0;
    std::vector<int> codes = Encode(std::string(30, 'B'), &n);
    EXPECT_EQ(n, 23);
    // An ASSERT, since the loop and the check below index up to 23: 23 codes and the end marker.
    ASSERT_EQ(codes.size(), 24u);
    for (int i = 0; i < 23; ++i) EXPECT_EQ(codes[i], 1);
    EXPECT_EQ(codes[23], 255);
}

// Reads the map directly, because Notice_EncodeText cannot show its entries above 0x7F: the map
// has \xC0 as 0, yet the encoder drops that byte together with the one after it.
TEST(Notice, TheWholeCharacterMap) {
    // Every letter, both cases, and each glyph number of the font.
    for (int i = 0; i < 26; ++i) {
        char upper[2] = {char('A' + i), 0}, lower[2] = {char('a' + i), 0};
        // at() throws on a missing key, so the count is asserted first to give a readable failure.
        ASSERT_EQ(NoticeCharMap.count(upper), 1u) << upper;
        EXPECT_EQ(NoticeCharMap.at(upper), i) << upper;
        EXPECT_EQ(NoticeCharMap.at(lower), i) << lower;
    }
    for (int d = 0; d < 10; ++d) EXPECT_EQ(NoticeCharMap.at(std::string(1, char('0' + d))), 32 + d);
    // With the 52 letters and 10 digits above, these 68 rows make 130 distinct keys. That is the
    // size expected below, so an extra entry in the map would fail the test.
    struct {
        const char* key;
        int code;
    } rows[] = {
        {".", 48}, {",", 49}, {"-", 51}, {"=", 52}, {"/", 53}, {"*", 55}, {"#", 56}, {"!", 57}, {"?", 65},
        {" ", 254},
        // The first pair of a key counts: "-" stays 51, Ä and ä stay 3.
        {"\xC4", 3}, {"\xE4", 3},
        {"\xC0", 0}, {"\xE0", 0}, {"\xC2", 1}, {"\xE2", 1}, {"\xD1", 2}, {"\xF1", 2}, {"\xC5", 4}, {"\xE5", 4},
        {"\xD6", 5}, {"\xF6", 5}, {"\xDD", 6}, {"\xFD", 6}, {"\xCD", 7}, {"\xED", 7}, {"\xC3", 9}, {"\xE3", 9},
        {"\xCA", 10}, {"\xEA", 10}, {"\xCB", 11}, {"\xEB", 11}, {"\xCC", 12}, {"\xEC", 12}, {"\xC8", 13},
        {"\xE8", 13}, {"\xD8", 14}, {"\xF8", 14}, {"\xD0", 15}, {"\xF0", 15}, {"\xD4", 16}, {"\xF4", 16},
        {"\xDF", 17}, {"\xFF", 17}, {"\xDC", 18}, {"\xFC", 18}, {"\xD2", 19}, {"\xF2", 19}, {"\xDE", 21},
        {"\xFE", 21}, {"\xC6", 22}, {"\xE6", 22}, {"\xD5", 23}, {"\xF5", 23}, {"\xD3", 24}, {"\xF3", 24},
        {"\xCF", 25}, {"\xEF", 25}, {"\xC1", 83}, {"\xE1", 83}, {"\xC7", 84}, {"\xE7", 84}, {"\xCE", 85},
        {"\xEE", 85}, {"\xD7", 87}, {"\xF7", 87}, {"\xDB", 88}, {"\xFB", 88},
    };
    for (auto& r : rows) {
        // The key is printed as a number since a lone high byte is not readable text: \xC4 shows
        // as 196. The unsigned cast keeps it from coming out negative.
        ASSERT_EQ(NoticeCharMap.count(r.key), 1u) << int((unsigned char)r.key[0]);
        EXPECT_EQ(NoticeCharMap.at(r.key), r.code) << int((unsigned char)r.key[0]);
    }
    // 133 pairs, of which "-", Ä and ä come twice.
    EXPECT_EQ(NoticeCharMap.size(), NOTICE_CHAR_TABLE_COUNT - 3);
    // Keys are single bytes, never multi-byte sequences.
    for (const auto& [key, code] : NoticeCharMap) EXPECT_EQ(key.size(), 1u);
}

TEST(Notice, StartingANoticeFillsTheRecord) {
    // The 0x55 fill makes a field that Notice_Start leaves alone differ from the values expected
    // below, zero included.
    std::memset(&NoticeState, 0x55, sizeof NoticeState);
    Notice_Start("OK", 100, 200, 3.0f);
    EXPECT_EQ(NoticeState.active, 1);
    EXPECT_EQ(NoticeState.codes[0], 14);
    EXPECT_EQ(NoticeState.codes[1], 10);
    // The rest of the code array is filled with 255, not just the one place after the K. This
    // differs from Notice_EncodeText, which leaves the bytes behind its end marker untouched.
    for (int i = 2; i < NOTICE_CODE_COUNT; ++i) EXPECT_EQ(NoticeState.codes[i], 255);
    EXPECT_EQ(NoticeState.state, NOTICE_FADE_IN);
    EXPECT_EQ(NoticeState.alpha, 0);
}

}  // namespace
