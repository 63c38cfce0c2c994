#include <set>

#include "core/function_map.h"
#include "tests/support/guest_fixture.h"

namespace {

TEST(FunctionTable, SortedUniqueAndInsideTheExecutable) {
    ASSERT_GT(FunctionTableCount, 0u);
    std::set<uint32_t> seen;
    for (size_t i = 0; i < FunctionTableCount; ++i) {
        uint32_t address = FunctionTable[i].offset + FUNCTION_TABLE_BASE;
        SCOPED_TRACE(testing::Message() << "entry " << i << " at 0x" << std::hex << address);
        EXPECT_NE(FunctionTable[i].fn, nullptr);
        EXPECT_EQ(FunctionTable[i].zero, 0u);
        EXPECT_GE(address, 0x80013A5Cu);
        EXPECT_LE(address, 0x800679B8u);
        EXPECT_EQ(address & 3, 0u);
        EXPECT_TRUE(seen.insert(address).second) << "address twice";
        if (i > 0) {
            EXPECT_LT(FunctionTable[i - 1].offset, FunctionTable[i].offset) << "not sorted";
        }
    }
}

TEST_F(GuestFixture, InitPrintsTheTableCount) {
    StartCapture();
    Core_InitFunctionMap();
    std::string out = EndCapture();
    EXPECT_EQ(out, "[CORE] Function table initialized: " + std::to_string(FunctionTableCount) + " functions mapped.\n");
    // The shared entries the console's disabled functions stand on.
    EXPECT_EQ(Core_LookupFunction(0x80013E68), DoNothing);
    EXPECT_EQ(Core_LookupFunction(0x800182A0), ReturnZero);
    EXPECT_EQ(Core_LookupFunction(0x8005C564), ReturnOne);
}

}  // namespace
