// The libraries of the window system stay in the folders that wrap them.
// (That includes point down is the build's to enforce: each layer's library
// sees only the headers of the layers below it.) SDL's and ImGui's headers
// are found only through the UI's library, but xcb's and Xlib's lie on the
// compiler's own path, so this test is what keeps them in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace tarvox {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = fs::path(TT_SOURCE_DIR) / "src";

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

// SDL and ImGui stay in the GUI; xcb and Xlib in the folders that wrap the
// X server for the rest.
TEST(Layers, WindowSystemLibrariesStayInTheirFolders) {
  struct Rule {
    std::vector<std::string> prefixes;
    std::set<std::string> allowed;
  };
  const std::vector<Rule> rules = {
      {{"SDL", "imgui", "backends/"}, {"views", "platform/ui"}},
      {{"xcb/"}, {"platform/x11", "platform/hotkeys", "system", "observers"}},
      {{"X11/"}, {"platform/ui"}},
  };
  std::vector<std::string> outside;
  for (const auto& inc : all_includes()) {
    if (!inc.system) continue;
    for (const auto& rule : rules) {
      const bool matches = std::ranges::any_of(rule.prefixes, [&](const auto& p) { return inc.target.starts_with(p); });
      if (matches && !rule.allowed.contains(layer_of(inc.file)))
        outside.push_back(inc.file.string() + " includes <" + inc.target + ">");
    }
  }
  std::string text;
  for (const auto& o : outside) text += "\n  " + o;
  EXPECT_TRUE(outside.empty()) << "window-system libraries outside their folders:" << text;
}

}  // namespace
}  // namespace tarvox
