#include "tools/lib/demo_talk.h"

#include <algorithm>

#include "tools/lib/demo_enemies.h"
#include "tools/lib/tim_writer.h"

namespace tools {

namespace {

void Put16(std::vector<uint8_t>& d, uint32_t at, uint16_t v) {
    d[at] = uint8_t(v);
    d[at + 1] = uint8_t(v >> 8);
}

constexpr uint32_t STOCK_ROW = 120, PRICE_ROW = 240;
constexpr uint32_t ROW_EXCHANGE = 4, ROW_CATALOGUE = 5, ROW_SELL = 6, ROW_SERVICE = 10, PRICE_ROWS = 11;
constexpr uint16_t NOT_SERVICED = 50000;
constexpr uint32_t ITEMS = 120;

}  // namespace

uint16_t DemoTalkPageColour(uint32_t page) {
    // Pale parchment, pale moss, pale sky (15-bit BGR). Every channel at 24
    // or more: the still screen leaves the brighter of page and scene, and
    // at its last level the page (108/128 of the texel) stays above the
    // scene (74/128 of it) wherever the scene is, the HUD included.
    static const uint16_t colours[DEMO_TALK_PAGES] = {uint16_t(31 | 28 << 5 | 24 << 10),
                                                      uint16_t(24 | 30 << 5 | 25 << 10),
                                                      uint16_t(25 | 27 << 5 | 31 << 10)};
    return colours[page % DEMO_TALK_PAGES];
}

// White: brighter than every page, and bright enough to hide the scene
// under it as the pages do.
uint16_t DemoTalkFrameColour() { return uint16_t(31 | 31 << 5 | 31 << 10); }

std::vector<uint8_t> DemoTalkScript() {
    std::vector<uint8_t> d(20, 0);
    d[0] = 112;  // a talk script
    d[1] = 255;  // no talk animation
    Put16(d, 12, DEMO_TALK_FIRST_PAGE);
    d[16] = 0;    // not started
    d[17] = 255;  // no closing animation
    d[18] = DEMO_TALK_END_CODE;
    d[19] = 0;
    const std::vector<uint8_t> script = {
        // The header: once the story has set the flag to 1, resume at label 1.
        0xF1, DEMO_TALK_FLAG, 1, 1, 0xFE,
        // 5: the greeting, said again until the story moves on.
        0, 0xF0, 1,
        // 8: label 1; 10: two talk-ending steps in this talk: page 1, then
        // the flag set to 2 so the header no longer resumes here.
        0xF2, 1, 0xF5, 2, 1, 0xF7, DEMO_TALK_FLAG, 2,
        // 16: what it says from then on.
        2, 0xF8, 1,
        0xFF};
    d.insert(d.end(), script.begin(), script.end());
    return d;
}

EnemyTypeRecord DemoTalkerType() {
    // The golem's body, standing still: it talks, then idles.
    EnemyTypeRecord t = DemoEnemyType();
    for (int i = 0; i < 16; ++i) t.SetActionOffset(i, -1);
    t.SetActionOffset(0, int32_t(DEMO_TALK_DATA_OFFSET));
    t.SetActionOffset(1, int32_t(DEMO_ACTION_STILL));
    t.bytes[2] = 240;  // never pushed
    return t;
}

EnemyPlacementRecord DemoTalkerPlacement() {
    EnemyPlacementRecord p = DemoEnemyPlacement();
    p.kind = 2;       // starts again whenever the player comes near
    p.chance = 255;   // always
    p.type = DEMO_TALKER_TYPE;
    p.cellX = DEMO_TALKER_CELL_X;
    p.cellZ = DEMO_TALKER_CELL_Z;
    p.link = 1024;    // the cell's middle
    p.xOffset = 1024;
    p.heading = 1024;
    p.byte11 = 255;
    return p;
}

void DemoMap0Talker(MapContents& c) {
    c.enemyTypes[DEMO_TALKER_TYPE] = DemoTalkerType();
    const std::vector<uint8_t> script = DemoTalkScript();
    for (size_t i = 0; i < script.size(); ++i) c.enemyTypeData[DEMO_TALK_DATA_OFFSET + i] = script[i];
    c.enemies[DEMO_TALKER_SLOT] = DemoTalkerPlacement();
}

void DemoAddTalk(DemoDisc& disc) {
    // The pages: one colour each inside a white frame. The still screen
    // draws the 256 x 256 picture from screen (32, 10), so only its first
    // DEMO_TALK_PAGE_ROWS rows are on the screen: the page and its frame
    // lie there, the rows below are transparent.
    for (uint32_t b = 0; b < DEMO_TALK_PAGES; ++b) {
        TimImage page = MakeTim4(960, 256, 256, 256, 576, 511);
        page.palette.assign(16, 0);
        page.palette[1] = DemoTalkPageColour(b);
        page.palette[2] = DemoTalkFrameColour();
        page.pixels.assign(page.pixels.size(), 0);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                uint16_t index = 0;
                if (y < int(DEMO_TALK_PAGE_ROWS)) {
                    const int fromEdge = std::min({x, y, 255 - x, int(DEMO_TALK_PAGE_ROWS) - 1 - y});
                    index = fromEdge < int(DEMO_TALK_FRAME_WIDTH) ? 2 : 1;
                }
                page.pixels[size_t(y) * 64 + size_t(x / 4)] |= uint16_t(index << (4 * (x % 4)));
            }
        disc.SetMember(DEMO_TALK_ARCHIVE, DEMO_TALK_FIRST_PAGE + b, BuildTimChain({page}));
    }

    // The shop tables, all rows: nothing offered, prices 0, no service.
    std::vector<uint8_t> stock(6 * STOCK_ROW, 0), prices(PRICE_ROWS * PRICE_ROW, 0);
    for (uint32_t i = 0; i < ITEMS; ++i) Put16(prices, ROW_SERVICE * PRICE_ROW + 2 * i, NOT_SERVICED);
    auto price = [&](uint32_t row, uint32_t item, uint16_t v) { Put16(prices, row * PRICE_ROW + 2 * item, v); };
    stock[DEMO_SHOP_ITEM] = stock[DEMO_SHOP_ITEM_2] = stock[DEMO_SHOP_TOME] = 1;
    price(0, DEMO_SHOP_ITEM, DEMO_SHOP_PRICE);
    price(0, DEMO_SHOP_ITEM_2, DEMO_SHOP_PRICE_2);
    price(0, DEMO_SHOP_TOME, DEMO_SHOP_TOME_PRICE);
    price(ROW_SELL, DEMO_SHOP_ITEM, DEMO_SHOP_SELL_PRICE);
    price(ROW_SELL, DEMO_SHOP_ITEM_2, DEMO_SHOP_SELL_PRICE_2);
    price(ROW_SELL, DEMO_SHOP_TOME, DEMO_SHOP_TOME_SELL_PRICE);
    stock[ROW_EXCHANGE * STOCK_ROW + DEMO_EXCHANGE_ITEM] = 1;
    price(ROW_EXCHANGE, DEMO_EXCHANGE_ITEM, DEMO_EXCHANGE_PRICE);
    stock[ROW_CATALOGUE * STOCK_ROW + DEMO_CATALOGUE_ITEM] = 1;
    price(ROW_CATALOGUE, DEMO_CATALOGUE_ITEM, DEMO_CATALOGUE_PRICE);
    price(ROW_SERVICE, DEMO_SERVICE_ITEM, DEMO_SERVICE_PRICE);
    disc.exe.Place(DEMO_SHOP_STOCK_LISTS, stock.data(), stock.size());
    disc.exe.Place(DEMO_PRICE_TABLE, prices.data(), prices.size());
}

}  // namespace tools
