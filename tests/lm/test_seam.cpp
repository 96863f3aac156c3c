// The seam between the module, its platform and the simulation, as the source tree keeps
// it: every quoted include of every source is checked against the folders it may reach.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Include {
    std::string file;   // relative to the tree
    unsigned line;
    std::string target;
    bool quoted;
};

bool startsWith(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

std::vector<Include> includesUnder(const fs::path& root, const std::string& folder) {
    static const std::regex directive(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<Include> out;
    if (!fs::exists(root / folder)) return out;
    for (const auto& e : fs::recursive_directory_iterator(root / folder)) {
        const std::string ext = e.path().extension().string();
        if (!e.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
        std::ifstream in(e.path());
        std::string text;
        unsigned n = 0;
        const std::string rel = fs::relative(e.path(), root).generic_string();
        while (std::getline(in, text)) {
            ++n;
            std::smatch m;
            if (std::regex_search(text, m, directive)) out.push_back({rel, n, m[2].str(), m[1].str() == "\""});
        }
    }
    return out;
}

// What one folder of the tree may include: quoted paths by their first folder (and single
// headers named in full); angle includes without a folder (the standard library) unless the
// folder may use libraries of its own.
struct Rule {
    std::string folder;
    std::vector<std::string> mayInclude;  // "platform/" for a folder, "lm/lmcon.h" for one header
    const char* why;
    bool libraries = false;
};

const Rule kRules[] = {
    {"lm", {"lm/", "nand/", "bbm/", "include/", "platform/"}, "the module reaches only itself and its platform"},
    {"nand", {"lm/", "nand/", "bbm/", "include/", "platform/"}, "the module reaches only itself and its platform"},
    {"bbm", {"lm/", "bbm/", "include/", "platform/"}, "a scheme reaches the core only through the scheme interface"},
    {"include", {"include/", "platform/"}, "the class frame and the tools' door are headers of their own"},
    {"platform", {"platform/"}, "the platform's declarations stand alone"},
    {"sim", {"sim/", "platform/", "include/", "lm/lmcon.h"},
     "the simulation reaches the module as a loader and a host do, or through the tools' door", true},
    {"tools", {"tools/", "sim/", "platform/", "include/", "lm/lmcon.h"},
     "the command line reaches the module as a loader and a host do, or through the tools' door", true},
};

bool allowed(const Rule& r, const Include& inc) {
    if (!inc.quoted) return r.libraries || inc.target.find('/') == std::string::npos;
    for (const auto& a : r.mayInclude)
        if (a.back() == '/' ? startsWith(inc.target, a) : inc.target == a) return true;
    return false;
}

TEST(Seam, EverySourceIncludesOnlyWhatItsFolderMayReach) {
    const fs::path root = NAND_SOURCE_DIR;
    ASSERT_TRUE(fs::exists(root / "nand" / "StdNand.h")) << "source tree not found at " << root;
    std::size_t checked = 0;
    for (const Rule& r : kRules) {
        for (const Include& inc : includesUnder(root, r.folder)) {
            ++checked;
            EXPECT_TRUE(allowed(r, inc)) << inc.file << ":" << inc.line << " includes " << (inc.quoted ? "\"" : "<")
                                         << inc.target << (inc.quoted ? "\"" : ">") << ": " << r.why;
        }
    }
    EXPECT_GT(checked, 100u);
}

// The door for tools and tests is one header of the module.
TEST(Seam, TheToolsReachTheModulesInsidesOnlyThroughOneDoor) {
    const fs::path root = NAND_SOURCE_DIR;
    std::size_t doorUsers = 0;
    for (const char* folder : {"sim", "tools"})
        for (const Include& inc : includesUnder(root, folder))
            if (inc.target == "include/ToolDoor.h") ++doorUsers;
    EXPECT_GT(doorUsers, 0u);
    for (const Include& inc : includesUnder(root, "include"))
        EXPECT_FALSE(inc.file == "include/ToolDoor.h" && startsWith(inc.target, "sim/")) << inc.target;
}

}  // namespace
