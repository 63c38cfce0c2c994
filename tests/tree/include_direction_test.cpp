// The layers stand one way up: every #include of the tree is read, and one
// that points up a layer (or from the core and the console libraries to the
// windowing, OpenGL or OpenAL headers) fails with the file and line.
#include <algorithm>
#include <filesystem>
#include <functional>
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

// The folders of a layer (platform/'s gpu, input, render, system, ui...),
// each with the folders its files include and one such include to show:
// "platform/input" -> {"platform/system" -> "platform/input/pad.cpp:11"}.
using FolderGraph = std::map<std::string, std::map<std::string, std::string>>;

std::string FolderOf(const std::string& relative) {
    const size_t slash = relative.rfind('/');
    return slash == std::string::npos ? "" : relative.substr(0, slash);
}

FolderGraph FoldersOf(const fs::path& root, const std::vector<Include>& includes, const std::string& layer) {
    FolderGraph graph;
    for (const Include& inc : includes) {
        if (inc.system || TopFolder(inc.file) != layer) continue;
        fs::path beside = (root / inc.file).parent_path() / inc.target;
        const std::string target =
            fs::exists(beside) ? fs::relative(beside, root).lexically_normal().generic_string() : inc.target;
        const std::string from = FolderOf(inc.file), to = FolderOf(target);
        if (TopFolder(target) != layer || from == to) continue;
        graph[from].emplace(to, inc.file + ":" + std::to_string(inc.line));
    }
    return graph;
}

// A circle of folders each including the next, as "a -> b -> a" with the
// includes that close it; "" when there is none.
std::string FindCircle(const FolderGraph& graph) {
    std::map<std::string, int> state;  // 1: on the walk's path, 2: done
    std::vector<std::string> path;
    std::string found;
    std::function<bool(const std::string&)> walk = [&](const std::string& folder) {
        state[folder] = 1;
        path.push_back(folder);
        const auto edges = graph.find(folder);
        if (edges != graph.end())
            for (const auto& [to, where] : edges->second) {
                if (state[to] == 1) {
                    auto start = std::find(path.begin(), path.end(), to);
                    std::string text, lines;
                    for (auto it = start; it != path.end(); ++it) {
                        const std::string& next = (it + 1 == path.end()) ? to : *(it + 1);
                        text += *it + " -> ";
                        lines += "\n  " + graph.at(*it).at(next);
                    }
                    found = text + to + lines;
                    return true;
                }
                if (state[to] == 0 && walk(to)) return true;
            }
        path.pop_back();
        state[folder] = 2;
        return false;
    };
    for (const auto& [folder, _] : graph)
        if (state[folder] == 0 && walk(folder)) break;
    return found;
}

// The platform's parts stand one over another as the layers do: no folder
// of platform/ includes, through others, a folder that includes it (the
// settings and the window's state at the bottom, the settings menu over the
// renderer, the start and the event pump over everything).
TEST(IncludeDirection, PlatformFoldersIncludeOneAnotherWithoutACircle) {
    const fs::path root = SourcePath("");
    const FolderGraph graph = FoldersOf(root, ReadIncludes(root), "platform");
    ASSERT_GT(graph.size(), 4u);
    EXPECT_EQ(FindCircle(graph), "") << "platform/'s folders include one another in a circle";
}

// A circle is found whatever its length and wherever the walk begins; a
// diamond (two ways down to one folder) is none.
TEST(IncludeDirection, TheCircleFinderFindsCirclesAndOnlyThem) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> edges;
        std::string circle;
    };
    const Case cases[] = {
        {{{"a", "b"}, {"b", "a"}}, "a -> b -> a"},
        {{{"a", "b"}, {"b", "c"}, {"c", "a"}}, "a -> b -> c -> a"},
        {{{"a", "b"}, {"b", "c"}, {"c", "b"}}, "b -> c -> b"},
        {{{"a", "b"}, {"a", "c"}, {"b", "d"}, {"c", "d"}}, ""},
        {{{"a", "b"}, {"b", "c"}}, ""},
    };
    for (const Case& c : cases) {
        FolderGraph graph;
        for (const auto& [from, to] : c.edges) graph[from][to] = from + ".cpp:1";
        const std::string got = FindCircle(graph);
        EXPECT_EQ(got.substr(0, got.find('\n')), c.circle);
    }
    // The folders come from the includes' files and targets, a folder's
    // includes of itself left out.
    TempDir dir("dm_include_circle");
    for (const char* d : {"platform/a", "platform/b"}) fs::create_directories(fs::path(dir.path) / d);
    {
        std::ofstream f(fs::path(dir.path) / "platform" / "a" / "x.cpp");
        f << "#include \"platform/a/x.h\"\n#include \"platform/b/y.h\"\n";
    }
    {
        std::ofstream f(fs::path(dir.path) / "platform" / "b" / "y.cpp");
        f << "#include \"core/z.h\"\n#include \"platform/a/x.h\"\n";
    }
    const FolderGraph graph = FoldersOf(dir.path, ReadIncludes(dir.path), "platform");
    ASSERT_EQ(graph.size(), 2u);
    EXPECT_EQ(graph.at("platform/a").size(), 1u);
    EXPECT_EQ(FindCircle(graph),
              "platform/a -> platform/b -> platform/a\n  platform/a/x.cpp:2\n  platform/b/y.cpp:2");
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
