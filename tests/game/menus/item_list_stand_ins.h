// Stand-ins for the item pages' routines the shop screens call, which are
// not in the program yet: the three list builders, built from the counts as
// the item pages give them, and the 3D item view, recorded. Each build and
// each model load is kept for the tests to read.
#pragma once
#include <cstdint>
#include <vector>

namespace shop_test {

constexpr uint32_t BUILD_ITEM_LIST = 0x80019CD0, BUILD_SELL_LIST = 0x80019DD4, BUILD_SERVICE_LIST = 0x80019F94;
constexpr uint32_t LOAD_ITEM_MODEL = 0x80024CAC, DRAW_ITEM_MODEL = 0x80023388, FREE_ITEM_MODEL = 0x80024D70;

struct Build {
    uint32_t builder, source, first, last, entries;
};
extern std::vector<Build> builds;
extern std::vector<uint32_t> loads;  // item ids whose models were loaded
extern int frees;

// Maps the stand-ins and clears the records.
void MapItemListStandIns();

}  // namespace shop_test
