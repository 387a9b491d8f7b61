// The built program on a copy of the setup in which one host file or the
// index was damaged (bytes flipped, cut short, a range zeroed, junk
// appended), seeded: it must end by itself, never crash, leave every
// message base that was sound still sound, give no damaged base a kind of
// fault it did not have, and never write into an index that the run's
// check at open calls damaged.
//
// `make test` runs 100 cases of every host file and 60 of the base files,
// KORRIDAN_TORTURE=full 500 and 2000, KORRIDAN_TORTURE_DAMAGE=N N of each;
// KORRIDAN_TORTURE_ONLY=N runs case N; KORRIDAN_TORTURE_SEED=S damages
// other bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "index/index_check.h"
#include "index/link_check.h"
#include "support/scratch_dir.h"
#include "torture/limited_run.h"
#include "torture/torture_case.h"

namespace {

using namespace torture;
namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::WriteFile;

constexpr int kTimeLimitMs = 20000;

enum class Damage { kFlip, kTruncate, kZero, kExtend };

// Damages `bytes`; answers what was done.
std::string DamageBytes(std::string& bytes, Damage kind, std::mt19937& rng) {
  auto below = [&rng](size_t n) {
    return n == 0 ? size_t{0} : std::uniform_int_distribution<size_t>(0, n - 1)(rng);
  };
  if (bytes.empty()) kind = Damage::kExtend;
  switch (kind) {
    case Damage::kFlip: {
      size_t flips = 1 + below(8);
      std::string at;
      for (size_t i = 0; i < flips; ++i) {
        size_t p = below(bytes.size());
        bytes[p] = static_cast<char>(bytes[p] ^ static_cast<char>(1 + below(255)));
        at += (i ? "," : "") + std::to_string(p);
      }
      return std::to_string(flips) + " bytes flipped at " + at;
    }
    case Damage::kTruncate: {
      size_t size = below(bytes.size());
      bytes.resize(size);
      return "cut to " + std::to_string(size) + " bytes";
    }
    case Damage::kZero: {
      size_t from = below(bytes.size());
      size_t len = 1 + below(std::min<size_t>(512, bytes.size() - from));
      std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                bytes.begin() + static_cast<std::ptrdiff_t>(from + len), '\0');
      return std::to_string(len) + " bytes zeroed at " + std::to_string(from);
    }
    case Damage::kExtend: {
      size_t len = 1 + below(700);
      bool junk = below(2) == 1;
      for (size_t i = 0; i < len; ++i) bytes += junk ? static_cast<char>(below(256)) : '\0';
      return std::to_string(len) + (junk ? " random" : " zero") + " bytes appended";
    }
  }
  return "";
}

std::string BaseBytes(const std::string& name) {
  std::string all;
  for (const char* ext : {".HDR", ".MSG", ".MBR"}) all += ReadFile("MSG/" + name + ext) + '\0';
  return all;
}

bool IsBaseFile(const std::string& file) {
  for (const char* ext : {".HDR", ".MSG", ".MBR"}) {
    if (file.ends_with(ext)) return true;
  }
  return false;
}

// KORRIDAN_TORTURE_DAMAGE=N runs N cases of each sweep instead of the
// default count (a run of 24,000 takes a few minutes).
int64_t CaseCount(const Settings& settings, int64_t normal, int64_t full) {
  if (const char* v = std::getenv("KORRIDAN_TORTURE_DAMAGE")) return std::max(1LL, std::atoll(v));
  return settings.full ? full : normal;
}

// Damages each of `files` in turn, each kind of damage in turn for each
// file, and runs the program on it. What a base had wrong before and
// after is compared by kind of fault: one per invariant the base checker
// tests, its numbers left out.
void Sweep(const std::string& label, bool baseFilesOnly, int64_t normal, int64_t full) {
  Settings settings = ReadSettings();
  if (settings.off) GTEST_SKIP() << "KORRIDAN_TORTURE=off";
  testing_support::ScratchDir setup;
  BuildSetup();
  std::vector<std::string> files = HostAndIndexFiles();
  ASSERT_GE(files.size(), 9u);
  if (baseFilesOnly) std::erase_if(files, [](const std::string& f) { return !IsBaseFile(f); });
  ASSERT_EQ(files.size() % 3, 0u);

  const int64_t cases = CaseCount(settings, normal, full);
  std::vector<int64_t> chosen;
  for (int64_t i = 1; i <= cases; ++i) chosen.push_back(i);
  if (settings.only != 0) chosen = {settings.only};

  FailureBook book;
  size_t shown = 0;
  std::map<std::string, int> endings;
  // Runs that ended with 0 after writing into a base the checker called
  // damaged, and runs that left some base with a kind of fault it did not
  // have.
  int postedIntoDamaged = 0;
  int addedKinds = 0;
  int newForms = 0;
  for (int64_t i : chosen) {
    const std::string& file = files[static_cast<size_t>(i - 1) % files.size()];
    auto kind = static_cast<Damage>((static_cast<size_t>(i - 1) / files.size()) % 4);
    std::mt19937 rng(settings.seed ^ static_cast<uint32_t>(i * 2654435761u) ^
                     (baseFilesOnly ? 0x5bd1e995u : 0u));

    testing_support::ScratchDir dir;
    fs::copy(setup.path(), dir.path(), fs::copy_options::recursive);
    std::string bytes = ReadFile(file);
    std::string what = file + ": " + DamageBytes(bytes, kind, rng);
    WriteFile(file, bytes);

    std::map<std::string, msgbase_check::BaseContents> before;
    std::map<std::string, std::string> filesBefore;
    for (const std::string& b : BaseNames()) {
      before[b] = ReadBase(b);
      filesBefore[b] = BaseBytes(b);
    }
    std::string indexBefore = ReadFile("Korridan.DAT");
    // Damaged to the run: what its check at open refuses. A file the
    // inspection tool calls damaged but the run may use must still pass
    // that check after the run.
    bool indexDamaged = !index_file::CheckLinksOfFile(indexBefore).empty();
    bool indexWhole = CheckIndexFile(indexBefore).empty();

    LimitedRun run = RunWithLimit(KORRIDAN_BIN, {}, dir.path(), {"SLBBS"}, kTimeLimitMs);
    std::vector<std::string> problems;
    if (!run.exited) problems.push_back("the run ended with " + run.Ending());
    bool posted = false, added = false, reshaped = false;
    for (const std::string& b : BaseNames()) {
      auto after = ReadBase(b);
      if (before[b].whole()) {
        if (!after.whole()) {
          added = true;
          problems.push_back(b +
                             " was sound and is damaged now: " + JoinProblems(after.problems, 3));
        }
        continue;
      }
      // A base with a damaged file: the files of it that were sound must
      // not be made damaged either, so a run that wrote into it may have
      // added no problem to those it had.
      if (BaseBytes(b) == filesBefore[b]) continue;
      posted = posted || (run.exited && run.exitCode == 0);
      // Numbers in the lines move with every message added; the kinds of
      // fault may not. Within a kind the base had, a fault may show in a
      // new form (the message that a stale mail pointer leaves out of the
      // member's mail): counted, not a failure.
      std::set<std::string> hadKinds, hadShapes;
      for (const std::string& p : before[b].problems) {
        hadKinds.insert(FaultKind(p));
        hadShapes.insert(ProblemShape(p));
      }
      std::vector<std::string> newKinds;
      for (const std::string& p : after.problems) {
        // Blocks a stopped save leaves behind are lost room, not damage.
        if (ProblemShape(p) == ".MSG: block # is neither free nor text of a message") continue;
        if (!hadKinds.count(FaultKind(p))) {
          newKinds.push_back(FaultKind(p) + ": " + p);
        } else if (!hadShapes.count(ProblemShape(p))) {
          reshaped = true;
        }
      }
      if (!newKinds.empty()) {
        added = true;
        problems.push_back("the run wrote into " + b + ", whose " + file +
                           " was damaged, and added: " + JoinProblems(newKinds, 3));
      }
    }
    postedIntoDamaged += posted ? 1 : 0;
    addedKinds += added ? 1 : 0;
    newForms += reshaped && !added ? 1 : 0;
    std::string indexAfter = ReadFile("Korridan.DAT");
    if (indexDamaged && indexAfter != indexBefore) {
      problems.push_back("the damaged Korridan.DAT was written into");
    } else if (indexWhole) {
      for (std::string& p : IndexProblems()) problems.push_back("the sound index is damaged: " + p);
    } else if (!indexDamaged) {
      std::string fault = index_file::CheckLinksOfFile(indexAfter);
      if (!fault.empty()) problems.push_back("the index the run could use is damaged: " + fault);
    }
    ++endings[run.Ending()];
    book.Add(i, what + ", " + run.Ending(), problems);
    if (!problems.empty() && shown++ < kShownFailures) {
      ADD_FAILURE() << "KORRIDAN_TORTURE_SEED=" << settings.seed << " KORRIDAN_TORTURE_ONLY=" << i
                    << ": " << what << "; the run ended with " << run.Ending() << "\n  "
                    << JoinProblems(problems) << LastLines(run.console + run.errors);
    }
  }
  PrintSweep(label + ": " + std::to_string(chosen.size()) + " damaged copies (seed " +
                 std::to_string(settings.seed) + ", " + std::to_string(files.size()) +
                 " files in turn), " + std::to_string(chosen.size() - book.cases()) +
                 " survived, " + std::to_string(book.cases()) + " did not; " +
                 std::to_string(postedIntoDamaged) +
                 " wrote into a base the checker called damaged and ended with 0, " +
                 std::to_string(addedKinds) + " gave a base a kind of fault it did not have (" +
                 std::to_string(newForms) + " more a new form of a kind it had)",
             endings, book, settings.full);
  if (shown > kShownFailures)
    ADD_FAILURE() << shown - kShownFailures << " more failed cases; see the summary above";
}

TEST(DamageSweep, DamagedHostFilesAndIndex) { Sweep("damage", false, 100, 500); }

// Only the three files of each message base, damaged in turn.
TEST(DamageSweep, DamagedMessageBaseFiles) { Sweep("base damage", true, 60, 2000); }

}  // namespace
