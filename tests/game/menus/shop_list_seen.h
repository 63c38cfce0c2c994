// What the shop screens show, read from console RAM at each menu frame: the
// list a screen keeps in its stack frame (ShopList_At), as the item list
// builders filled it, found on the live stack above the stack pointer by
// its columns' addresses. A visit is a run of frames with the list at one
// address; each keeps its first frame's columns (before any trade) and the
// item under the cursor at its first and last frame.
#pragma once
#include <cstdint>
#include <vector>

#include "core/cpu_state.h"

namespace shop_seen {

struct Visit {
    uint32_t at = 0;         // the MenuList's address
    std::vector<uint8_t> ids, counts;
    uint32_t firstItem = 0;  // the item under the cursor at the first frame (255 none)
    uint32_t lastItem = 0;   // and at the last
    uint32_t quantity = 0;   // MenuQuantity at the first frame
    uint32_t nameCodes = 0;  // the list's codes per entry name (byte +35) at the first frame
};

// The innermost shop list live above sp, or 0.
uint32_t FindShopList(const uint8_t* ram, uint32_t sp);

struct Visits {
    std::vector<Visit> seen;
    // Call at each menu frame.
    void See(const uint8_t* ram, const CpuState& cpu);
    void Clear() {
        seen.clear();
        lastAt = 0;
    }
    uint32_t lastAt = 0;
};

}  // namespace shop_seen
