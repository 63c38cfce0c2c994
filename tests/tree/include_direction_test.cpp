// The layers stand one way up: every #include of the tree is read, and one
// that points up a layer (or from the core and the console libraries to the
// windowing, OpenGL or OpenAL headers) fails with the file and line.
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/guest_fixture.h"

namespace {

namespace fs = std::filesystem;

// What each folder at the top may include, by the top folder of the target.
// The program's entry (app/) sits above every layer; tests and benchmarks
// include what they exercise; the generators in tools/ are their own.
const std::map<std::string, std::set<std::string>> ALLOWED = {
    {"core", {"core"}},
    {"platform", {"core", "platform"}},
    {"console", {"core", "platform", "console"}},
    {"game", {"core", "platform", "console", "game"}},
    {"app", {"core", "platform", "console", "game", "app"}},
    {"tools", {"tools"}},
    {"tests", {"core", "platform", "console", "game", "app", "tools", "tests"}},
    {"bench", {"core", "platform", "console", "game", "app", "tools", "tests", "bench"}},
};

// System headers of the platform's libraries: only the platform layer talks
// to the window, the keyboard, OpenGL and OpenAL; the layers above it reach
// them through its routines. (Tests and benchmarks drive the libraries
// themselves: a virtual pad, a read-back of the window.)
const std::regex PLATFORM_LIBRARY(R"(^(SDL[^/]*|SDL2/.*|GL/.*|AL/.*|EGL/.*|GLES[^/]*/.*)$)");
const std::set<std::string> NO_PLATFORM_LIBRARIES = {"core", "console", "game", "app", "tools"};

struct Include {
    std::string file;  // relative to the source root
    int line;
    std::string target;
    bool system;  // <...>
};

std::vector<Include> ReadIncludes(const fs::path& root) {
    static const std::regex include(R"(^\s*#\s*include\s*([<"])([^">]+)[">])");
    std::vector<Include> out;
    for (const auto& [top, _] : ALLOWED) {
        fs::path dir = root / top;
        if (!fs::exists(dir)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            if (!entry.is_regular_file()) continue;
            auto ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h" && ext != ".c") continue;
            std::ifstream in(entry.path());
            std::string text;
            int n = 0;
            while (std::getline(in, text)) {
                ++n;
                std::smatch m;
                if (std::regex_search(text, m, include))
                    out.push_back({fs::relative(entry.path(), root).generic_string(), n, m[2].str(), m[1].str() == "<"});
            }
        }
    }
    return out;
}

std::string TopFolder(const std::string& relative) { return relative.substr(0, relative.find('/')); }

// The top folder a quoted include lands in: beside the including file when
// such a file exists there, else from the source root (the include path).
std::string TargetFolder(const fs::path& root, const Include& inc) {
    fs::path beside = (root / inc.file).parent_path() / inc.target;
    if (fs::exists(beside)) return TopFolder(fs::relative(beside, root).generic_string());
    return TopFolder(inc.target);
}

TEST(IncludeDirection, EveryIncludePointsDownOrAcross) {
    const fs::path root = SourcePath("");
    std::vector<Include> includes = ReadIncludes(root);
    ASSERT_GT(includes.size(), 100u);
    for (const Include& inc : includes) {
        const std::string from = TopFolder(inc.file);
        if (inc.system) {
            if (NO_PLATFORM_LIBRARIES.count(from)) {
                EXPECT_FALSE(std::regex_match(inc.target, PLATFORM_LIBRARY))
                    << inc.file << ":" << inc.line << " includes <" << inc.target
                    << ">: only the platform layer talks to the window, OpenGL and OpenAL";
            }
            continue;
        }
        const std::string to = TargetFolder(root, inc);
        EXPECT_TRUE(ALLOWED.at(from).count(to))
            << inc.file << ":" << inc.line << " includes \"" << inc.target << "\": " << from << "/ may not include "
            << to << "/";
    }
}

// The rules above are only as good as the reading of the includes: a file
// written with each kind of line is read back as the test expects.
TEST(IncludeDirection, TheReaderFindsEveryFormOfInclude) {
    TempDir dir("dm_include_direction");
    fs::create_directories(fs::path(dir.path) / "core" / "sub");
    {
        std::ofstream f(fs::path(dir.path) / "core" / "sub" / "a.cpp");
        f << "#include \"core/sub/a.h\"\n"
             "  #  include <SDL.h>\n"
             "#include \"platform/x.h\"  // up a layer\n"
             "#include \"b.h\"\n"
             "// #include \"game/x.h\" in a comment is no include\n";
    }
    { std::ofstream f(fs::path(dir.path) / "core" / "sub" / "b.h"); }
    std::vector<Include> got = ReadIncludes(dir.path);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].target, "core/sub/a.h");
    EXPECT_FALSE(got[0].system);
    EXPECT_EQ(got[1].target, "SDL.h");
    EXPECT_TRUE(got[1].system);
    EXPECT_TRUE(std::regex_match(got[1].target, PLATFORM_LIBRARY));
    EXPECT_EQ(TargetFolder(dir.path, got[2]), "platform");
    EXPECT_EQ(got[2].line, 3);
    EXPECT_EQ(TargetFolder(dir.path, got[3]), "core") << "a file beside the includer is of its folder";
    EXPECT_FALSE(ALLOWED.at("core").count(TargetFolder(dir.path, got[2])));
}

}  // namespace
