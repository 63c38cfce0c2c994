// The demo disc's talker and shop: a second golem in the hall's south-west
// corner (enemy type 1 of map 0, slot 1) whose first action is a talk
// script, its talk pages (archive 3), and the shop its end code opens:
// shop 0's stock and prices, and a little of the other shops' rows, in
// GAME.EXE's ShopStockLists and PriceTable.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/lib/demo_disc.h"
#include "tools/lib/demo_items.h"
#include "tools/lib/map_contents_writer.h"

namespace tools {

constexpr uint32_t DEMO_TALKER_SLOT = 1;
constexpr uint8_t DEMO_TALKER_TYPE = 1;
constexpr int DEMO_TALKER_CELL_X = 30, DEMO_TALKER_CELL_Z = 52;
constexpr int32_t DEMO_TALKER_X = DEMO_TALKER_CELL_X * 2048 + 1024;
constexpr int32_t DEMO_TALKER_Z = DEMO_TALKER_CELL_Z * 2048 + 1024;
// Where the script lies in map 0's type data.
constexpr uint32_t DEMO_TALK_DATA_OFFSET = 1024;
// Its pages are archive 3 files DEMO_TALK_FIRST_PAGE + b.
constexpr uint32_t DEMO_TALK_ARCHIVE = 3;
constexpr uint16_t DEMO_TALK_FIRST_PAGE = 4;
constexpr uint32_t DEMO_TALK_PAGES = 3;
// The story flag the script resumes on (set to 1 by the story, to 2 by the
// talk that follows).
constexpr uint8_t DEMO_TALK_FLAG = 90;
constexpr uint8_t DEMO_TALK_END_CODE = 0x00;  // shop 0
// The script's body offsets the talks reach.
enum : uint8_t {
    DEMO_TALK_AT_GREETING = 5,  // page 0, repeated by the end of part after it
    DEMO_TALK_AT_LABEL = 10,    // after the label the flag resumes at: page 1, flag := 2
    DEMO_TALK_AT_LATER = 16,    // page 2, repeated
};
// The page pictures: 4-bit 256 x 256 at video memory (960, 256), palette at
// (576, 511); page b is filled with colour index 1, whose 15-bit colour is
// DemoTalkPageColour(b), inside a frame of DEMO_TALK_FRAME_WIDTH texels in
// colour index 2 (DemoTalkFrameColour). Only the first DEMO_TALK_PAGE_ROWS
// rows hold the page (the still screen puts row 0 at screen y 10, so row
// 229 is the screen's last); the rows below are index 0, transparent.
constexpr uint32_t DEMO_TALK_PAGE_ROWS = 230;
constexpr uint32_t DEMO_TALK_FRAME_WIDTH = 4;
uint16_t DemoTalkPageColour(uint32_t page);
uint16_t DemoTalkFrameColour();

// Shop 0: two restoratives and the teaching item of the magic page's first
// spell (tools/lib/demo_effects.h), listed in that order (by id). Their gold
// prices (row 0) and what selling pays (row 6): the coin's 150 buys a herb
// and the tome.
constexpr uint8_t DEMO_SHOP_ITEM = 71, DEMO_SHOP_ITEM_2 = 72, DEMO_SHOP_TOME = uint8_t(DEMO_HEALING_TOME);
constexpr uint16_t DEMO_SHOP_PRICE = 50, DEMO_SHOP_PRICE_2 = 120, DEMO_SHOP_TOME_PRICE = 60;
constexpr uint16_t DEMO_SHOP_SELL_PRICE = 20, DEMO_SHOP_SELL_PRICE_2 = 45, DEMO_SHOP_TOME_SELL_PRICE = 25;
// The exchange (row 4, in item 96), the catalogue (row 5) and the service
// (row 10; 50000 elsewhere: not serviced).
constexpr uint8_t DEMO_EXCHANGE_ITEM = 73, DEMO_CATALOGUE_ITEM = 74, DEMO_SERVICE_ITEM = 100;
constexpr uint16_t DEMO_EXCHANGE_PRICE = 3, DEMO_CATALOGUE_PRICE = 80, DEMO_SERVICE_PRICE = 30;
constexpr uint32_t DEMO_SHOP_STOCK_LISTS = 0x8006D388, DEMO_PRICE_TABLE = 0x8006D658;

// The TalkScript record as it lies in the type data: the 20-byte head
// (id 112, no animations, the first page, position 0, the end code) and the
// script.
std::vector<uint8_t> DemoTalkScript();
EnemyTypeRecord DemoTalkerType();
EnemyPlacementRecord DemoTalkerPlacement();
// Map 0's talker type, its script in the type data and its placement.
void DemoMap0Talker(MapContents& contents);

// The area's content: the pages and the shop tables.
void DemoAddTalk(DemoDisc& disc);

}  // namespace tools
