// Whole runs described by files: every directory below tests/e2e/cases
// holds an input tree, maybe a host BBS to build, and for each run its
// program, arguments and environment, the exit code, the console, the files
// it must leave and the messages each subboard must hold (layout in
// tests/e2e/cases/README.md). A name the driver does not know fails the
// case, so that a misspelt expectation is not passed over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/announce_tree.h"
#include "support/golden_host.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"
#include "support/split_lines.h"
#include "check/msgbase_check.h"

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

// The names a case and its runs may hold; a directory is marked with "/".
const std::set<std::string> kCaseNames = {"about", "input/", "host"};
const std::set<std::string> kRunNames = {
    "remove", "move",         "add/",   "args",   "env",      "program",  "exit",
    "stdout", "stderr",       "stderr-lines",     "files/",   "absent",   "unchanged",
    "messages/"};

// What in a case directory the driver would pass over: unknown names, a
// file where a directory belongs and the other way round, a run after a
// gap, messages of a subboard the host does not have.
std::vector<std::string> UnknownNames(const fs::path& caseDir, const GoldenHost* host) {
  std::vector<std::string> unknown;
  const size_t runs = RunDirs(caseDir).size();
  auto named = [](const fs::directory_entry& e) {
    return e.path().filename().string() + (e.is_directory() ? "/" : "");
  };
  for (const auto& e : fs::directory_iterator(caseDir)) {
    const std::string name = named(e);
    if (kCaseNames.count(name)) continue;
    bool isRun = false;
    for (size_t n = 1; n <= runs; ++n) isRun = isRun || name == "run" + std::to_string(n) + "/";
    if (!isRun) unknown.push_back(name);
  }
  for (const fs::path& run : RunDirs(caseDir)) {
    const std::string runName = run.filename().string() + "/";
    for (const auto& e : fs::directory_iterator(run)) {
      if (!kRunNames.count(named(e))) unknown.push_back(runName + named(e));
    }
    if (fs::exists(run / "stderr") && fs::exists(run / "stderr-lines")) {
      unknown.push_back(runName + "stderr and stderr-lines both");
    }
    if (!fs::is_directory(run / "messages")) continue;
    for (const auto& e : fs::directory_iterator(run / "messages")) {
      const std::string name = e.path().filename().string();
      bool known = false;
      if (host != nullptr) {
        for (const GoldenSubboard& sub : host->subboards) known = known || (sub.base && sub.name == name);
      }
      if (!known || e.is_directory()) unknown.push_back(runName + "messages/" + named(e));
    }
  }
  std::sort(unknown.begin(), unknown.end());
  return unknown;
}

// The items of a file of one a line (args, env, absent, program); empty
// lines are none.
std::vector<std::string> ItemLines(const fs::path& file) {
  std::vector<std::string> items;
  for (std::string line : SplitLf(ReadFile(file.string()))) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) items.push_back(line);
  }
  return items;
}

// The messages of a base as a case's messages/NAME file holds them.
std::string RenderMessages(const msgbase_check::BaseContents& base) {
  std::string out;
  for (const auto& m : base.messages) {
    out += "== message " + std::to_string(m.header.number) + " from " + m.header.fromName +
           " to " + m.header.toName + ": " + m.header.subject + "\n";
    for (const std::string& line : m.lines) out += line + "\n";
  }
  return out;
}

// KORRIDAN_E2E_KEEP set: the scratch trees stay, and each case says where.
bool KeepScratch() {
  const char* keep = std::getenv("KORRIDAN_E2E_KEEP");
  return keep != nullptr && *keep != '\0';
}

std::string Fill(std::string text, const DateWords& d, const std::string& dir) {
  const std::pair<std::string, std::string> words[] = {{"{{WEEKDAY}}", d.weekday},
                                                       {"{{MONTH}}", d.month},
                                                       {"{{DAY}}", d.day},
                                                       {"{{YEAR}}", d.year},
                                                       {"{{DIR}}", dir},
                                                       {"{{SEP}}", WindowsTarget() ? "\\" : "/"}};
  for (const auto& [mark, word] : words) {
    for (size_t at = text.find(mark); at != std::string::npos;
         at = text.find(mark, at + word.size())) {
      text.replace(at, mark.size(), word);
    }
  }
  return text;
}

// What changes from run to run and so cannot be written down: the time of
// a log line and the place a run-time error names. Where the expected text
// has the mark, each such text in what the run got becomes the mark.
struct VaryingMark {
  const char* mark;
  std::regex found;
  size_t varying;  // how many characters at the end of a match vary
};
const VaryingMark kVaryingMarks[] = {
    {"{{TIME}}", std::regex(R"(\d\d [A-Z][a-z][a-z] \d\d:\d\d:\d\d)"), 15},
    {"{{ADDR}}", std::regex(R"(Runtime error \d\d\d at [0-9A-F]{4}:[0-9A-F]{4})"), 9},
};

// `got` with its varying texts turned into the marks that `want` holds.
std::string Marked(const std::string& got, const std::string& want) {
  std::string out = got;
  for (const VaryingMark& m : kVaryingMarks) {
    if (want.find(m.mark) == std::string::npos) continue;
    std::string next;
    auto at = out.cbegin();
    for (std::sregex_iterator it(out.cbegin(), out.cend(), m.found), end; it != end; ++it) {
      next.append(at, (*it)[0].second - static_cast<std::ptrdiff_t>(m.varying));
      next += m.mark;
      at = (*it)[0].second;
    }
    next.append(at, out.cend());
    out = std::move(next);
  }
  return out;
}

// Copies the tree below `from` over the scratch directory, with the marks
// of the date and the directory filled in; a file named .keep stands for
// its directory alone, which git cannot hold empty. A link is copied as
// the file it leads to, at the link's own place (fs::relative would follow
// it out of the tree).
void CopyTree(const fs::path& from, const std::string& to, const DateWords& d,
              const std::string& dir) {
  if (!fs::is_directory(from)) return;
  for (const auto& e : fs::recursive_directory_iterator(from)) {
    const fs::path target = fs::path(to) / e.path().lexically_relative(from);
    if (e.is_directory()) {
      fs::create_directories(target);
    } else if (e.path().filename() == ".keep") {
      fs::create_directories(target.parent_path());
    } else {
      WriteFile(target.string(), Fill(ReadFile(e.path().string()), d, dir));
    }
  }
}

// What a run's remove and move files ask for before it starts; false with
// the reason in *error when a line cannot be done.
bool PrepareRun(const fs::path& run, const std::string& dir, std::string* error) {
  if (fs::exists(run / "remove")) {
    for (const std::string& rel : ItemLines(run / "remove")) {
      if (fs::remove_all(fs::path(dir) / rel) == 0) {
        *error = "remove: " + rel + " is not there";
        return false;
      }
    }
  }
  if (fs::exists(run / "move")) {
    for (const std::string& line : ItemLines(run / "move")) {
      const size_t blank = line.find(' ');
      std::error_code ec;
      if (blank != std::string::npos) {
        fs::rename(fs::path(dir) / line.substr(0, blank), fs::path(dir) / line.substr(blank + 1),
                   ec);
      }
      if (blank == std::string::npos || ec) {
        *error = "move: " + line + " cannot be done";
        return false;
      }
    }
  }
  return true;
}

// The subboards of the host whose bases are whole in `dir` now. A base a
// case damages on purpose before a run (remove, move, add/) is not held to
// be whole after it; every other one is.
std::set<std::string> WholeBases(const GoldenHost& host, const std::string& dir) {
  std::set<std::string> whole;
  for (const GoldenSubboard& sub : host.subboards) {
    if (sub.base && msgbase_check::ReadMessageBaseFiles(GoldenBaseStem(sub, dir)).whole()) {
      whole.insert(sub.name);
    }
  }
  return whole;
}

// What one run did, taken right after it, before the next run changes it.
struct RunSeen {
  SplitRunResult result;
  DateWords date;
  std::string dir;  // the scratch directory the run worked in, as the program names it
  std::map<std::string, std::optional<std::string>> files;  // expected ones
  std::map<std::string, bool> present;                     // of the "absent" list
  bool unchanged = true;  // the tree as the run found it, when it must be
  // Each subboard's base as rendered, or the checker's problems.
  std::map<std::string, std::string> messages;
  std::map<std::string, std::string> baseProblems;
};

// All runs of a case in a fresh scratch directory; nothing when a run
// straddled midnight, so that the whole case is run again.
std::optional<std::vector<RunSeen>> RunCase(const fs::path& caseDir, const GoldenHost* host) {
  ScratchDir dir;
  if (KeepScratch()) {
    dir.Keep();
    std::cerr << caseDir.filename().string() << " runs in " << dir.path() << "\n";
  }
  const DateWords start = TodayWords();
  CopyTree(caseDir / "input", dir.path(), start, ProgramPath(dir.path()));
  if (host != nullptr) WriteGoldenHost(*host, dir.path());
  std::vector<RunSeen> seen;
  for (const fs::path& run : RunDirs(caseDir)) {
    RunSeen s;
    s.date = TodayWords();
    s.dir = ProgramPath(dir.path());
    if (!(s.date == start)) return std::nullopt;
    std::string error;
    if (!PrepareRun(run, dir.path(), &error)) {
      ADD_FAILURE() << run << ": " << error;
      return seen;
    }
    CopyTree(run / "add", dir.path(), s.date, s.dir);
    const std::set<std::string> wholeBefore =
        host != nullptr ? WholeBases(*host, dir.path()) : std::set<std::string>();
    std::map<std::string, std::string> before;
    if (fs::exists(run / "unchanged")) before = TreeBytes(dir.path());
    auto filled = [&](const std::vector<std::string>& items) {
      std::vector<std::string> out;
      for (const std::string& item : items) out.push_back(Fill(item, s.date, s.dir));
      return out;
    };
    // The host BBS of the machine the tests run on must not be found; an
    // env file may name one.
    std::vector<std::string> env = {"SLBBS"};
    if (fs::exists(run / "env")) {
      for (const std::string& e : filled(ItemLines(run / "env"))) env.push_back(e);
    }
    std::vector<std::string> args;
    if (fs::exists(run / "args")) args = filled(ItemLines(run / "args"));
    std::string program = KORRIDAN_BIN;
    if (fs::exists(run / "program")) {
      const std::vector<std::string> named = ItemLines(run / "program");
      if (named == std::vector<std::string>{"korridan-inspect"}) {
        program = INSPECT_BIN;
      } else if (named != std::vector<std::string>{"korridan"}) {
        ADD_FAILURE() << run / "program" << " names neither korridan nor korridan-inspect";
        return seen;
      }
    }
    s.result = RunProgramSplit(program, dir.path(), env, args);
    if (!(TodayWords() == s.date)) return std::nullopt;
    if (fs::exists(run / "unchanged")) s.unchanged = TreeBytes(dir.path()) == before;
    if (host != nullptr) {
      for (const GoldenSubboard& sub : host->subboards) {
        if (!sub.base) continue;
        msgbase_check::BaseContents base =
            msgbase_check::ReadMessageBaseFiles(GoldenBaseStem(sub, dir.path()));
        s.messages[sub.name] = RenderMessages(base);
        if (!base.whole() && wholeBefore.count(sub.name)) s.baseProblems[sub.name] = base.Report();
      }
    }
    for (const std::string& rel : FilesBelow((run / "files").string())) {
      if (FileExistsOnHost(dir / rel)) {
        s.files[rel] = ReadFile(dir / rel);
      } else {
        s.files[rel] = std::nullopt;
      }
    }
    if (fs::exists(run / "absent")) {
      for (const std::string& rel : ItemLines(run / "absent")) {
        if (!rel.empty()) s.present[rel] = fs::exists(fs::path(dir.path()) / rel);
      }
    }
    seen.push_back(std::move(s));
  }
  return seen;
}

// KORRIDAN_E2E_GOT=DIR: what each run got is written below DIR/NAME/runN
// (exit, stdout, stderr, messages/), as it came, for a diff against the
// case's files.
void WriteGot(const std::string& caseName, size_t run, const RunSeen& s) {
  const char* got = std::getenv("KORRIDAN_E2E_GOT");
  if (got == nullptr || *got == '\0') return;
  const std::string dir = std::string(got) + "/" + caseName + "/run" + std::to_string(run);
  WriteFile(dir + "/exit", std::to_string(s.result.exitCode) + "\n");
  WriteFile(dir + "/stdout", s.result.out);
  WriteFile(dir + "/stderr", s.result.err);
  for (const auto& [name, text] : s.messages) {
    if (!text.empty()) WriteFile(dir + "/messages/" + name, text);
  }
}

class Case : public ::testing::TestWithParam<std::string> {};

TEST_P(Case, RunsAsDescribed) {
  const fs::path caseDir = kCasesDir / GetParam();
  const std::vector<fs::path> runs = RunDirs(caseDir);
  ASSERT_FALSE(runs.empty()) << caseDir << " has no run1 directory";
  std::optional<GoldenHost> host;
  if (fs::exists(caseDir / "host")) {
    std::string error;
    host = ParseGoldenHost(ReadFile((caseDir / "host").string()), &error);
    ASSERT_EQ(error, "") << caseDir / "host";
  }
  std::string unknown;
  for (const std::string& name : UnknownNames(caseDir, host ? &*host : nullptr)) unknown += name + "\n";
  ASSERT_EQ(unknown, "") << "names in " << caseDir << " that the driver does not know (README.md)";
  std::optional<std::vector<RunSeen>> seen = RunCase(caseDir, host ? &*host : nullptr);
  if (!seen) seen = RunCase(caseDir, host ? &*host : nullptr);
  ASSERT_TRUE(seen) << "the date changed during two attempts";
  ASSERT_EQ(seen->size(), runs.size());

  for (size_t i = 0; i < runs.size(); ++i) {
    const fs::path& run = runs[i];
    const RunSeen& s = (*seen)[i];
    SCOPED_TRACE(run.filename().string());
    WriteGot(GetParam(), i + 1, s);
    auto expected = [&](const std::string& name) {
      return Fill(ReadFile((run / name).string()), s.date, s.dir);
    };
    // What the run got beside what the file wants, varying texts marked.
    auto same = [&](const std::string& got, const std::string& name) {
      const std::string want = expected(name);
      EXPECT_EQ(Marked(got, want), want) << name;
    };

    ASSERT_TRUE(fs::exists(run / "exit")) << run << " has no exit file";
    EXPECT_EQ(s.result.exitCode, std::stoi(ReadFile((run / "exit").string())));

    ASSERT_TRUE(fs::exists(run / "stdout")) << run << " has no stdout file";
    same(s.result.out, "stdout");

    if (fs::exists(run / "stderr")) {
      same(s.result.err, "stderr");
    } else if (fs::exists(run / "stderr-lines")) {
      const std::string wanted = expected("stderr-lines");
      const std::vector<std::string> got = SplitLf(Marked(s.result.err, wanted));
      for (const std::string& want : SplitLf(wanted)) {
        if (want.empty()) continue;
        EXPECT_TRUE(std::find(got.begin(), got.end(), want) != got.end())
            << "standard error lacks the line: " << want << "\nit holds:\n" << s.result.err;
      }
    } else {
      EXPECT_EQ(s.result.err, "");
    }

    for (const auto& [rel, got] : s.files) {
      ASSERT_TRUE(got.has_value()) << rel << " was not left by the run";
      same(*got, "files/" + rel);
    }
    for (const auto& [rel, present] : s.present) {
      EXPECT_FALSE(present) << rel << " exists after the run";
    }
    EXPECT_TRUE(s.unchanged) << "the run changed, added or removed a file";
    // Every base is whole; one without a messages file holds no message.
    for (const auto& [name, problems] : s.baseProblems) {
      ADD_FAILURE() << "the base of " << name << " is not whole:\n" << problems;
    }
    for (const auto& [name, got] : s.messages) {
      const fs::path want = run / "messages" / name;
      if (fs::exists(want)) {
        same(got, "messages/" + name);
      } else {
        EXPECT_EQ(got, "") << "the messages of " << name;
      }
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

// The refusal itself: a misspelt expectation, a run after a gap, a file
// where a directory belongs, messages of a subboard the host lacks.
TEST(Cases, NamesTheDriverDoesNotKnowAreRefused) {
  ScratchDir dir;
  const std::string root = dir.path() + "/case";
  WriteFile(root + "/about", "");
  WriteFile(root + "/run1/exit", "0\n");
  WriteFile(root + "/run1/absnt", "X\n");
  WriteFile(root + "/run1/files", "");
  WriteFile(root + "/run1/messages/GENERAL", "");
  WriteFile(root + "/run1/messages/FILES", "");
  WriteFile(root + "/run3/exit", "0\n");
  WriteFile(root + "/input", "");
  GoldenHost host;
  host.subboards = {{"GENERAL", "MSG\\", "General"}};
  EXPECT_EQ(UnknownNames(root, &host),
            (std::vector<std::string>{"input", "run1/absnt", "run1/files", "run1/messages/FILES",
                                      "run3/"}));
  EXPECT_EQ(UnknownNames(root, nullptr).size(), 6u) << "no host: no messages to check";
}

// The host description: every word, and a line the driver cannot read is
// named rather than passed over.
TEST(Cases, TheHostDescriptionIsReadOrItsFaultNamed) {
  std::string error;
  GoldenHost host = ParseGoldenHost(
      "# comment\r\nnodes 3\ndir BBS\\\nat node\nsubboard GENERAL MSG\\ encoded General talk\n"
      "subboard GONE MSG\\ nobase Gone\n\n",
      &error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(host.nodes, 3);
  EXPECT_EQ(host.dataDir, "BBS\\");
  EXPECT_EQ(host.at, "node");
  ASSERT_EQ(host.subboards.size(), 2u);
  EXPECT_EQ(host.subboards[0].title, "General talk");
  EXPECT_TRUE(host.subboards[0].encoded && host.subboards[0].base);
  EXPECT_FALSE(host.subboards[1].base);

  ParseGoldenHost("nodes\nsubbord X MSG\\ plain X\nsubboard X MSG\\ packed X\ndir BBS\n", &error);
  EXPECT_EQ(error,
            "host line 1: nodes takes a count\n"
            "host line 2: unknown word subbord\n"
            "host line 3: unknown kind of base packed\n"
            "host line 4: dir takes a DOS directory ending in \\\n");
}

// A base the case broke before the run is told from the whole ones, so
// that only the latter must come out of the run whole.
TEST(Cases, ABaseDamagedBeforeARunIsNotHeldWhole) {
  ScratchDir dir;
  GoldenHost host;
  host.subboards = {{"GENERAL", "MSG\\", "General"}, {"FILES", "MSG\\", "Files"},
                    {"GONE", "MSG\\", "Gone", false, false}};
  WriteGoldenHost(host, dir.path());
  EXPECT_EQ(WholeBases(host, dir.path()), (std::set<std::string>{"FILES", "GENERAL"}));
  fs::remove(dir / "MSG/GENERAL.MBR");
  EXPECT_EQ(WholeBases(host, dir.path()), (std::set<std::string>{"FILES"}));
}

// Only a mark the expected text holds lets the varying text through, and
// only where the text has the mark's form.
TEST(Cases, VaryingTextsAreReadAsTheirMarks) {
  struct Row {
    const char* got;
    const char* want;
    const char* marked;
  };
  const Row rows[] = {
      {"+ 02 Jan 16:38:51 [korridan] x\n", "+ {{TIME}} [korridan] x\n",
       "+ {{TIME}} [korridan] x\n"},
      {"+ 02 Jan 16:38:51 [korridan] x\n", "+ 02 Jan 16:38:51 [korridan] x\n",
       "+ 02 Jan 16:38:51 [korridan] x\n"},
      {"2 Jan 16:38:51 and 02 jan 16:38:51\n", "{{TIME}}", "2 Jan 16:38:51 and 02 jan 16:38:51\n"},
      {"Runtime error 100 at 0001:A2F0.\nat 0001:A2F0\n", "Runtime error 100 at {{ADDR}}.",
       "Runtime error 100 at {{ADDR}}.\nat 0001:A2F0\n"},
  };
  for (const Row& r : rows) EXPECT_EQ(Marked(r.got, r.want), r.marked) << r.got;
}

// A case may link to a shipped file rather than copy it, so that the
// case reads what the sysop gets; the copy lands at the link's place.
TEST(Cases, ALinkedInputFileIsCopiedWhereTheLinkIs) {
  ScratchDir dir;
  WriteFile(dir.path() + "/doc/shipped.txt", "shipped {{YEAR}}\n");
  WriteFile(dir.path() + "/case/input/keep.txt", "own\n");
  std::error_code ec;
  fs::create_symlink("../../doc/shipped.txt", dir.path() + "/case/input/linked.txt", ec);
  if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
  const DateWords d{"Tuesday", "December", "22", "2026"};
  CopyTree(dir.path() + "/case/input", dir.path() + "/to/a", d, "X");
  EXPECT_EQ(ReadFile(dir.path() + "/to/a/linked.txt"), "shipped 2026\n");
  EXPECT_EQ(ReadFile(dir.path() + "/doc/shipped.txt"), "shipped {{YEAR}}\n");
  EXPECT_EQ(FilesBelow(dir.path() + "/to"), (std::vector<std::string>{"a/keep.txt", "a/linked.txt"}));
}

// Without the directory every case would silently be missing.
TEST(Cases, TheCasesDirectoryIsFound) {
  EXPECT_TRUE(fs::is_directory(kCasesDir)) << kCasesDir;
  EXPECT_FALSE(CaseNames().empty()) << kCasesDir;
}

}  // namespace
