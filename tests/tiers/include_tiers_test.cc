// The layers include downward only. Every #include "dir/..." of a source
// file under src/ must name its own folder or one the table allows, and so
// must every #include <dir/...> that names one of the program's folders
// (<sys/stat.h> is the system's).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const std::map<std::string, std::set<std::string>>& Allowed() {
  static const std::map<std::string, std::set<std::string>> table = {
      {"platform", {}},
      {"util", {"platform"}},
      {"fatal", {"platform"}},
      {"share", {"util", "fatal", "platform"}},
      {"host", {"share", "util", "fatal", "platform"}},
      {"index", {"util", "platform"}},
      {"msgbase", {"host", "share", "util", "fatal", "platform"}},
      {"check", {"msgbase", "host", "share", "util", "fatal", "platform"}},
      {"app", {"msgbase", "host", "index", "share", "util", "fatal", "platform"}},
      {"tools", {"app", "check", "msgbase", "host", "index", "share", "util", "fatal", "platform"}},
  };
  return table;
}

// Edges outside the table, as "file: includes dir/...".
std::vector<std::string> StrayIncludes(const fs::path& src) {
  static const std::regex kInclude(R"(^\s*#\s*include\s*(["<])([^/">]+)/)");
  std::vector<std::string> stray;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    std::string ext = entry.path().extension().string();
    if (ext != ".h" && ext != ".cc") continue;
    std::string rel = fs::relative(entry.path(), src).generic_string();
    std::string layer = rel.substr(0, rel.find('/'));
    auto allowed = Allowed().find(layer);
    std::ifstream in(entry.path());
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
      ++number;
      std::smatch m;
      if (!std::regex_search(line, m, kInclude)) continue;
      std::string target = m[2].str();
      if (target == layer) continue;
      if (m[1].str() == "<" && !Allowed().count(target)) continue;
      if (allowed == Allowed().end() || !allowed->second.count(target)) {
        stray.push_back(rel + ":" + std::to_string(number) + ": includes " + target + "/");
      }
    }
  }
  return stray;
}

TEST(IncludeTiers, EveryIncludePointsDownward) {
  std::vector<std::string> stray = StrayIncludes(fs::path(KORRIDAN_SOURCE_DIR) / "src");
  std::string list;
  for (const std::string& s : stray) list += s + "\n";
  EXPECT_TRUE(stray.empty()) << list;
}

// The check itself: a folder it does not know, an upward edge in either
// form, and a system header that is no folder of the program's.
TEST(IncludeTiers, NamesAnUpwardEdgeAndAnUnknownFolder) {
  fs::path root = fs::temp_directory_path() / ("korridan-tiers-" + std::to_string(::getpid()));
  fs::create_directories(root / "util");
  fs::create_directories(root / "extra");
  std::ofstream(root / "util" / "a.cc") << "#include \"util/a.h\"\n#include \"app/run.h\"\n"
                                        << "#include <sys/stat.h>\n#include <host/subboards.h>\n"
                                        << "# include <platform/dos.h>\n";
  std::ofstream(root / "extra" / "b.h") << "#include \"platform/dos.h\"\n";
  std::vector<std::string> stray = StrayIncludes(root);
  fs::remove_all(root);
  std::set<std::string> got(stray.begin(), stray.end());
  EXPECT_EQ(got, (std::set<std::string>{"util/a.cc:2: includes app/",
                                        "util/a.cc:4: includes host/",
                                        "extra/b.h:1: includes platform/"}));
}

}  // namespace
