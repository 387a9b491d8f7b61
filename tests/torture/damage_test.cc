// The built program on a copy of the setup in which one host file or the
// index was damaged (bytes flipped, cut short, a range zeroed, junk
// appended), seeded: it must end by itself, never crash, leave every
// message base that was sound still sound, and never write into an index
// that the index check calls damaged.
//
// `make test` runs 100 cases, KORRIDAN_TORTURE=full 500;
// KORRIDAN_TORTURE_ONLY=N runs case N; KORRIDAN_TORTURE_SEED=S damages
// other bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "index/index_check.h"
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

TEST(DamageSweep, DamagedHostFilesAndIndex) {
  Settings settings = ReadSettings();
  if (settings.off) GTEST_SKIP() << "KORRIDAN_TORTURE=off";
  testing_support::ScratchDir setup;
  BuildSetup();
  const std::vector<std::string> files = HostAndIndexFiles();
  ASSERT_GE(files.size(), 9u);

  const int64_t cases = settings.full ? 500 : 100;
  std::vector<int64_t> chosen;
  for (int64_t i = 1; i <= cases; ++i) chosen.push_back(i);
  if (settings.only != 0) chosen = {settings.only};

  FailureBook book;
  size_t shown = 0;
  std::map<std::string, int> endings;
  for (int64_t i : chosen) {
    // Each file in turn, each kind of damage in turn for each file.
    const std::string& file = files[static_cast<size_t>(i - 1) % files.size()];
    auto kind = static_cast<Damage>((static_cast<size_t>(i - 1) / files.size()) % 4);
    std::mt19937 rng(settings.seed ^ static_cast<uint32_t>(i * 2654435761u));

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
    bool indexDamaged = !CheckIndexFile(indexBefore).empty();

    LimitedRun run = RunWithLimit(KORRIDAN_BIN, {}, dir.path(), {"SLBBS"}, kTimeLimitMs);
    std::vector<std::string> problems;
    if (!run.exited) problems.push_back("the run ended with " + run.Ending());
    for (const std::string& b : BaseNames()) {
      auto after = ReadBase(b);
      if (before[b].whole()) {
        if (!after.whole()) {
          problems.push_back(b +
                             " was sound and is damaged now: " + JoinProblems(after.problems, 3));
        }
        continue;
      }
      // A base with a damaged file: the files of it that were sound must
      // not be made damaged either, so a run that wrote into it may have
      // added no problem to those it had.
      if (BaseBytes(b) == filesBefore[b]) continue;
      // Numbers in the lines move with every message added; the kinds of
      // problem may not.
      std::set<std::string> had;
      for (const std::string& p : before[b].problems) had.insert(ProblemShape(p));
      std::vector<std::string> added;
      for (const std::string& p : after.problems) {
        // Blocks a stopped save leaves behind are lost room, not damage.
        if (ProblemShape(p) == ".MSG: block # is neither free nor text of a message") continue;
        if (!had.count(ProblemShape(p))) added.push_back(p);
      }
      if (!added.empty()) {
        problems.push_back("the run wrote into " + b + ", whose " + file +
                           " was damaged, and added: " + JoinProblems(added, 3));
      }
    }
    std::string indexAfter = ReadFile("Korridan.DAT");
    if (indexDamaged && indexAfter != indexBefore) {
      problems.push_back("the damaged Korridan.DAT was written into");
    } else if (!indexDamaged) {
      for (std::string& p : IndexProblems()) problems.push_back("the sound index is damaged: " + p);
    }
    ++endings[run.Ending()];
    book.Add(i, what + ", " + run.Ending(), problems);
    if (!problems.empty() && shown++ < kShownFailures) {
      ADD_FAILURE() << "KORRIDAN_TORTURE_SEED=" << settings.seed << " KORRIDAN_TORTURE_ONLY=" << i
                    << ": " << what << "; the run ended with " << run.Ending() << "\n  "
                    << JoinProblems(problems) << LastLines(run.console + run.errors);
    }
  }
  PrintSweep("damage: " + std::to_string(chosen.size()) + " damaged copies (seed " +
                 std::to_string(settings.seed) + ", " + std::to_string(files.size()) +
                 " files in turn), " + std::to_string(chosen.size() - book.cases()) +
                 " survived, " + std::to_string(book.cases()) + " did not",
             endings, book, settings.full);
  if (shown > kShownFailures)
    ADD_FAILURE() << shown - kShownFailures << " more failed cases; see the summary above";
}

}  // namespace
