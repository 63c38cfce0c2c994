#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "core/routine_list.h"

#include "core/function_map.h"
#include "tests/support/guest_fixture.h"

namespace {

TEST(FunctionTable, SortedUniqueAndInsideTheExecutable) {
    const FunctionTableEntry* FunctionTable = Core_FunctionTable();
    const size_t FunctionTableCount = Core_FunctionTableCount();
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
    EXPECT_EQ(out, "[CORE] Function table initialized: " + std::to_string(Core_FunctionTableCount()) + " functions mapped.\n");
    // The shared entries the console's disabled functions stand on.
    EXPECT_EQ(Core_LookupFunction(0x80013E68), DoNothing);
    EXPECT_EQ(Core_LookupFunction(0x800182A0), ReturnZero);
    EXPECT_EQ(Core_LookupFunction(0x8005C564), ReturnOne);
}

// A routine called "pending" (not built yet) that the table now has is a
// detour left behind: its callers must call it directly.
TEST(FunctionTable, NoPendingCallToABuiltRoutine) {
    namespace fs = std::filesystem;
    const std::regex call(R"(Core_CallPending\(\s*[^,()]+,\s*[^,()]+,\s*(0x[0-9A-Fa-f]{8}))");
    size_t files = 0;
    for (const char* dir : {"core", "console", "platform", "game", "app"}) {
        fs::path root = fs::path(SourcePath(dir));
        if (!fs::exists(root)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file()) continue;
            auto ext = entry.path().extension();
            if (ext != ".cpp" && ext != ".h") continue;
            ++files;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            std::string s = text.str();
            for (std::sregex_iterator it(s.begin(), s.end(), call), end; it != end; ++it) {
                uint32_t address = uint32_t(std::stoul((*it)[1].str(), nullptr, 16));
                const RoutineEntry* built = Core_FindRoutine(address);
                EXPECT_EQ(built, nullptr) << entry.path().string() << " calls " << (*it)[1].str()
                                          << " as pending, but the table has it as "
                                          << (built ? built->name : "");
            }
        }
    }
    EXPECT_GT(files, 0u);
}

}  // namespace
