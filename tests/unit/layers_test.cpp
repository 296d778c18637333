// The source tree's layers: every include points down, and the libraries of
// the window system stay in the folders that wrap them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace tarvox {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = fs::path(TT_SOURCE_DIR) / "src";

// Bottom first. A folder may include its own files and those of lower ranks.
const std::map<std::string, int> kLayers = {
    {"platform/files", 0}, {"platform/text", 0}, {"platform/x11", 0},
    {"platform/runtime", 1}, {"platform/hotkeys", 1},
    {"logging", 2},
    {"platform/ui", 3},
    {"events", 4},
    {"app", 5},
    {"system", 6},
    {"models", 7},
    {"observers", 8},
    {"views", 9},
    {"main.cpp", 10},
};

// Names that stand in a higher folder than some of their users: the
// configuration everyone reads, and the title and tab-order rules that the
// bus, the backend and the focus cycling apply.
const std::set<std::string> kPlacedHigh = {"models/config.hpp", "observers/utils.hpp"};

// The layer of a path relative to src/ ("platform/ui/x.cpp" → "platform/ui").
std::string layer_of(const fs::path& relative) {
  auto it = relative.begin();
  std::string first = it->string();
  if (first != "platform") return first;
  ++it;
  return it == relative.end() ? first : first + "/" + it->string();
}

struct Include {
  fs::path file;  // relative to src/
  std::string target;
  bool system = false;  // <...> rather than "..."
};

std::vector<Include> all_includes() {
  static const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
  std::vector<Include> found;
  for (const auto& entry : fs::recursive_directory_iterator(kSource)) {
    if (!entry.is_regular_file()) continue;
    const auto ext = entry.path().extension();
    if (ext != ".cpp" && ext != ".hpp") continue;
    std::ifstream in(entry.path());
    std::string line;
    std::smatch m;
    while (std::getline(in, line))
      if (std::regex_search(line, m, include))
        found.push_back({fs::relative(entry.path(), kSource), m[2].str(), m[1].str() == "<"});
  }
  return found;
}

TEST(Layers, EveryFolderHasALayer) {
  std::set<std::string> missing;
  for (const auto& entry : fs::recursive_directory_iterator(kSource))
    if (entry.is_regular_file() && !kLayers.contains(layer_of(fs::relative(entry.path(), kSource))))
      missing.insert(layer_of(fs::relative(entry.path(), kSource)));
  EXPECT_TRUE(missing.empty()) << "add to kLayers: " << *missing.begin();
}

TEST(Layers, NoIncludeReachesUp) {
  const auto includes = all_includes();
  ASSERT_FALSE(includes.empty()) << "no sources under " << kSource;
  std::vector<std::string> upward;
  for (const auto& inc : includes) {
    if (inc.system || kPlacedHigh.contains(inc.target)) continue;
    const auto from = kLayers.find(layer_of(inc.file));
    const auto to = kLayers.find(layer_of(fs::path(inc.target)));
    if (from == kLayers.end() || to == kLayers.end()) continue;
    if (to->second > from->second) upward.push_back(inc.file.string() + " includes " + inc.target);
  }
  std::string text;
  for (const auto& u : upward) text += "\n  " + u;
  EXPECT_TRUE(upward.empty()) << "includes that reach up a layer:" << text;
}

// SDL and ImGui stay in the GUI; xcb and Xlib in the folders that wrap the
// X server for the rest.
TEST(Layers, WindowSystemLibrariesStayInTheirFolders) {
  struct Rule {
    std::vector<std::string> prefixes;
    std::set<std::string> allowed;
  };
  const std::vector<Rule> rules = {
      {{"SDL", "imgui", "backends/"}, {"views", "platform/ui"}},
      {{"xcb/", "X11/"}, {"platform/x11", "platform/hotkeys", "platform/ui", "system", "observers"}},
  };
  std::vector<std::string> outside;
  for (const auto& inc : all_includes()) {
    if (!inc.system) continue;
    for (const auto& rule : rules) {
      const bool matches = std::ranges::any_of(rule.prefixes, [&](const auto& p) { return inc.target.starts_with(p); });
      if (matches && !rule.allowed.contains(layer_of(inc.file))) outside.push_back(inc.file.string() + " includes <" + inc.target + ">");
    }
  }
  std::string text;
  for (const auto& o : outside) text += "\n  " + o;
  EXPECT_TRUE(outside.empty()) << "window-system libraries outside their folders:" << text;
}

}  // namespace
}  // namespace tarvox
