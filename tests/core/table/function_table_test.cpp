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

namespace fs = std::filesystem;

// Every .h and .cpp of the program's own layers, with its text.
template <typename Visit>
size_t ForEachProgramSource(Visit visit) {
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
            visit(entry.path(), text.str());
        }
    }
    return files;
}

// The text without its // and /* */ comments (string literals kept as they
// are: no source here puts a comment marker inside one).
std::string WithoutComments(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        if (s.compare(i, 2, "//") == 0) {
            while (i < s.size() && s[i] != '\n') ++i;
        } else if (s.compare(i, 2, "/*") == 0) {
            size_t end = s.find("*/", i + 2);
            i = end == std::string::npos ? s.size() : end + 2;
        } else {
            out += s[i++];
        }
    }
    return out;
}

// A routine's address is written once, in its module's list: a header that
// names it again (a constant beside the declaration) is a second home that
// drifts apart from the list.
TEST(FunctionTable, NoHeaderRepeatsAListedAddress) {
    const std::regex hex(R"(\b0[xX]([0-9A-Fa-f]{8})\b)");
    size_t files = ForEachProgramSource([&](const fs::path& path, const std::string& text) {
        if (path.extension() != ".h") return;
        std::string code = WithoutComments(text);
        for (std::sregex_iterator it(code.begin(), code.end(), hex), end; it != end; ++it) {
            uint32_t value = uint32_t(std::stoul((*it)[1].str(), nullptr, 16));
            const RoutineEntry* listed = Core_FindRoutine(value);
            EXPECT_EQ(listed, nullptr) << path.string() << " writes " << (*it)[0].str() << ", the address of "
                                       << (listed ? listed->name : "") << " in " << (listed ? "its module's list" : "");
        }
    });
    EXPECT_GT(files, 0u);
}

// A routine called "pending" (not built yet) that the table now has is a
// detour left behind: its callers must call it directly.
TEST(FunctionTable, NoPendingCallToABuiltRoutine) {
    const std::regex call(R"(Core_CallPending\(\s*[^,()]+,\s*[^,()]+,\s*(0x[0-9A-Fa-f]{8}))");
    size_t files = ForEachProgramSource([&](const fs::path& path, const std::string& s) {
        for (std::sregex_iterator it(s.begin(), s.end(), call), end; it != end; ++it) {
            uint32_t address = uint32_t(std::stoul((*it)[1].str(), nullptr, 16));
            const RoutineEntry* built = Core_FindRoutine(address);
            EXPECT_EQ(built, nullptr) << path.string() << " calls " << (*it)[1].str()
                                      << " as pending, but the table has it as " << (built ? built->name : "");
        }
    });
    EXPECT_GT(files, 0u);
}

}  // namespace
