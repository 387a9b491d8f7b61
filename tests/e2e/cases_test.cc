// Whole runs described by files: every directory below tests/e2e/cases
// holds an input tree, and for each run the exit code, the console and the
// files it must leave (layout in tests/e2e/cases/README.md).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/announce_tree.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"
#include "support/split_lines.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

const fs::path kCasesDir = fs::path(KORRIDAN_SOURCE_DIR) / "tests" / "e2e" / "cases";

std::vector<std::string> CaseNames() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(kCasesDir, ec)) {
    if (e.is_directory()) names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// run1, run2, ... up to the first number that is missing.
std::vector<fs::path> RunDirs(const fs::path& caseDir) {
  std::vector<fs::path> runs;
  for (int n = 1; fs::is_directory(caseDir / ("run" + std::to_string(n))); ++n) {
    runs.push_back(caseDir / ("run" + std::to_string(n)));
  }
  return runs;
}

std::string Fill(std::string text, const DateWords& d, const std::string& dir) {
  const std::pair<std::string, std::string> words[] = {{"{{WEEKDAY}}", d.weekday},
                                                       {"{{MONTH}}", d.month},
                                                       {"{{DAY}}", d.day},
                                                       {"{{YEAR}}", d.year},
                                                       {"{{DIR}}", dir}};
  for (const auto& [mark, word] : words) {
    for (size_t at = text.find(mark); at != std::string::npos;
         at = text.find(mark, at + word.size())) {
      text.replace(at, mark.size(), word);
    }
  }
  return text;
}

// Copies the tree below `from` over the scratch directory.
void CopyTree(const fs::path& from, const std::string& to) {
  if (!fs::is_directory(from)) return;
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

// Paths of the regular files below `root`, relative to it.
std::vector<std::string> FilesBelow(const fs::path& root) {
  std::vector<std::string> files;
  if (!fs::is_directory(root)) return files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) files.push_back(fs::relative(e.path(), root).generic_string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// What one run did, taken right after it, before the next run changes it.
struct RunSeen {
  SplitRunResult result;
  DateWords date;
  std::string dir;  // the scratch directory the run worked in, as the program names it
  std::map<std::string, std::optional<std::string>> files;  // expected ones
  std::map<std::string, bool> present;                     // of the "absent" list
};

// All runs of a case in a fresh scratch directory; nothing when a run
// straddled midnight, so that the whole case is run again.
std::optional<std::vector<RunSeen>> RunCase(const fs::path& caseDir) {
  ScratchDir dir;
  CopyTree(caseDir / "input", dir.path());
  std::vector<RunSeen> seen;
  for (const fs::path& run : RunDirs(caseDir)) {
    CopyTree(run / "add", dir.path());
    RunSeen s;
    s.date = TodayWords();
    s.dir = ProgramPath(dir.path());
    // The host BBS of the machine the tests run on must not be found.
    std::vector<std::string> args;
    if (fs::exists(run / "args")) {
      for (const std::string& a : SplitLf(ReadFile((run / "args").string()))) {
        if (!a.empty()) args.push_back(a);
      }
    }
    s.result = RunProgramSplit(KORRIDAN_BIN, dir.path(), {"SLBBS"}, args);
    if (!(TodayWords() == s.date)) return std::nullopt;
    for (const std::string& rel : FilesBelow(run / "files")) {
      if (FileExistsOnHost(dir / rel)) {
        s.files[rel] = ReadFile(dir / rel);
      } else {
        s.files[rel] = std::nullopt;
      }
    }
    if (fs::exists(run / "absent")) {
      for (const std::string& rel : SplitLf(ReadFile((run / "absent").string()))) {
        if (!rel.empty()) s.present[rel] = fs::exists(fs::path(dir.path()) / rel);
      }
    }
    seen.push_back(std::move(s));
  }
  return seen;
}

class Case : public ::testing::TestWithParam<std::string> {};

TEST_P(Case, RunsAsDescribed) {
  const fs::path caseDir = kCasesDir / GetParam();
  const std::vector<fs::path> runs = RunDirs(caseDir);
  ASSERT_FALSE(runs.empty()) << caseDir << " has no run1 directory";
  std::optional<std::vector<RunSeen>> seen = RunCase(caseDir);
  if (!seen) seen = RunCase(caseDir);
  ASSERT_TRUE(seen) << "the date changed during two attempts";

  for (size_t i = 0; i < runs.size(); ++i) {
    const fs::path& run = runs[i];
    const RunSeen& s = (*seen)[i];
    SCOPED_TRACE(run.filename().string());
    auto expected = [&](const std::string& name) {
      return Fill(ReadFile((run / name).string()), s.date, s.dir);
    };

    ASSERT_TRUE(fs::exists(run / "exit")) << run << " has no exit file";
    EXPECT_EQ(s.result.exitCode, std::stoi(ReadFile((run / "exit").string())));

    ASSERT_TRUE(fs::exists(run / "stdout")) << run << " has no stdout file";
    EXPECT_EQ(s.result.out, expected("stdout"));

    if (fs::exists(run / "stderr")) {
      EXPECT_EQ(s.result.err, expected("stderr"));
    } else if (fs::exists(run / "stderr-lines")) {
      const std::vector<std::string> got = SplitLf(s.result.err);
      for (const std::string& want : SplitLf(expected("stderr-lines"))) {
        if (want.empty()) continue;
        EXPECT_TRUE(std::find(got.begin(), got.end(), want) != got.end())
            << "standard error lacks the line: " << want << "\nit holds:\n" << s.result.err;
      }
    } else {
      EXPECT_EQ(s.result.err, "");
    }

    for (const auto& [rel, got] : s.files) {
      ASSERT_TRUE(got.has_value()) << rel << " was not left by the run";
      EXPECT_EQ(*got, expected("files/" + rel)) << rel;
    }
    for (const auto& [rel, present] : s.present) {
      EXPECT_FALSE(present) << rel << " exists after the run";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, Case, ::testing::ValuesIn(CaseNames()),
                         [](const ::testing::TestParamInfo<std::string>& p) {
                           std::string name = p.param;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

// Without the directory every case would silently be missing.
TEST(Cases, TheCasesDirectoryIsFound) {
  EXPECT_TRUE(fs::is_directory(kCasesDir)) << kCasesDir;
  EXPECT_FALSE(CaseNames().empty()) << kCasesDir;
}

}  // namespace
