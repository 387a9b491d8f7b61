// A run killed at the Nth OS call, for N drawn from a seed (half of them
// while the announcement is being posted): no lock left behind, every
// earlier message whole, and at most two fault-free runs after it leave
// every base and the index sound, nothing pending, and every new file in
// every subboard exactly once.
// Then the inspection tool's repair and check find everything sound.
//
// `make test` kills 40 runs; KORRIDAN_TORTURE=full 200;
// KORRIDAN_TORTURE_ONLY=N kills at call N only; KORRIDAN_TORTURE_SEED=S
// draws other calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/scratch_dir.h"
#include "torture/torture_case.h"

namespace {

using namespace torture;

class KillSweep : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_ = ReadSettings();
    if (settings_.off) GTEST_SKIP() << "KORRIDAN_TORTURE=off";
    BuildSetup();
    GatePlan counting;
    counting.keepLog = true;
    CaseResult clean = RunCase(setup_.path(), counting);
    ASSERT_TRUE(clean.disturbed.exited && clean.disturbed.exitCode == 0)
        << clean.disturbed.console << clean.disturbed.errors;
    ASSERT_TRUE(clean.problems.empty()) << JoinProblems(clean.problems, 20);
    ASSERT_EQ(clean.reached.size(), BaseNames().size());
    // Two parts into each subboard.
    for (const std::string& b : BaseNames()) ASSERT_EQ(clean.messages[b], 2) << b;
    calls_ = static_cast<int64_t>(clean.disturbed.log.size());
    log_ = clean.disturbed.log;
    ASSERT_GT(calls_, 100);
    postingFrom_ = calls_;
    for (const CallRecord& c : clean.disturbed.log) {
      if (c.target.find(".SL2") != std::string::npos) {
        postingFrom_ = c.n;
        break;
      }
    }
  }

  // The calls to kill at: half anywhere in the run, half in the posting.
  std::vector<int64_t> Chosen() const {
    if (settings_.only != 0) return {settings_.only};
    size_t count = settings_.full ? 200 : 40;
    std::mt19937 rng(settings_.seed);
    std::uniform_int_distribution<int64_t> anywhere(1, calls_);
    std::uniform_int_distribution<int64_t> posting(postingFrom_, calls_);
    // Distinct calls, in the order drawn.
    std::vector<int64_t> ns;
    std::set<int64_t> seen;
    for (size_t i = 0; ns.size() < count && i < 100 * count; ++i) {
      int64_t n = ns.size() % 2 ? posting(rng) : anywhere(rng);
      if (seen.insert(n).second) ns.push_back(n);
    }
    return ns;
  }

  // The kill sweep with `more` run in each case's directory after the
  // common checks; prints the counts under `title`.
  void Sweep(const char* title, const std::function<void(std::vector<std::string>&)>& more = {}) {
    FailureBook book;
    Soundness tolerated;
    std::map<std::string, int> endings;
    int secondRuns = 0;
    size_t shown = 0;
    std::vector<int64_t> ns = Chosen();
    for (int64_t n : ns) {
      GatePlan plan;
      plan.action = GateAction::kKill;
      plan.at = n;
      std::vector<std::string> extra;
      CaseResult r = RunCase(setup_.path(), plan, [&] {
        if (more) more(extra);
      });
      std::vector<std::string> problems;
      if (r.disturbed.exited) {
        problems.push_back("the run ended (" + r.disturbed.Ending() + ") before call " +
                           std::to_string(n));
      }
      problems.insert(problems.end(), r.problems.begin(), r.problems.end());
      problems.insert(problems.end(), extra.begin(), extra.end());
      ++endings[r.disturbed.Ending()];
      tolerated += r.tolerated;
    if (r.fixingRuns > 1) ++secondRuns;
      book.Add(n, "killed at call " + std::to_string(n), problems);
      if (!problems.empty() && shown++ < kShownFailures) {
        ADD_FAILURE() << "KORRIDAN_TORTURE_SEED=" << settings_.seed
                      << " KORRIDAN_TORTURE_ONLY=" << n << ": killed at call " << n << " of "
                      << calls_ << (n >= postingFrom_ ? " (posting)" : "") << "\n  "
                      << JoinProblems(problems);
      }
    }
    PrintSweep(std::string(title) + ": " + std::to_string(ns.size()) + " runs killed (seed " +
                   std::to_string(settings_.seed) + ", " + std::to_string(calls_) +
                   " calls, posting from call " + std::to_string(postingFrom_) + "), " +
                   std::to_string(ns.size() - book.cases()) + " survived, " +
                   std::to_string(book.cases()) + " did not, " + std::to_string(secondRuns) +
                   " needed a second fault-free run",
               endings, book, settings_.full, tolerated);
    if (shown > kShownFailures)
      ADD_FAILURE() << shown - kShownFailures << " more failed kills; see the summary above";
  }

  // The first call after `from` that writes to a file whose path holds
  // `target`; 0 for none.
  int64_t FirstWriteAfter(int64_t from, const std::string& target) const {
    for (const CallRecord& c : log_) {
      if (c.n > from && c.kind == CallKind::kWrite && c.target.find(target) != std::string::npos) {
        return c.n;
      }
    }
    return 0;
  }

  testing_support::ScratchDir setup_;
  std::vector<CallRecord> log_;
  Settings settings_;
  int64_t calls_ = 0;
  int64_t postingFrom_ = 0;
};

// Killed when each part's save is done and its journal record is not yet
// written: the next run finds the message in the base and posts it no
// second time.
TEST_F(KillSweep, AKillBetweenASaveAndItsJournalRecordPostsNothingTwice) {
  int64_t from = postingFrom_;
  int cases = 0;
  for (const char* base : {"GENERAL.HDR", "FILES.HDR"}) {
    for (int part = 0; part < 2; ++part) {
      int64_t saved = FirstWriteAfter(from, base);
      ASSERT_NE(saved, 0) << base;
      int64_t journal = FirstWriteAfter(saved, "Korridan.PND");
      ASSERT_NE(journal, 0) << base;
      from = journal;
      GatePlan plan;
      plan.action = GateAction::kKill;
      plan.at = journal;
      CaseResult r = RunCase(setup_.path(), plan);
      SCOPED_TRACE(std::string(base) + " part " + std::to_string(part + 1));
      EXPECT_FALSE(r.disturbed.exited);
      EXPECT_TRUE(r.problems.empty()) << JoinProblems(r.problems);
      EXPECT_NE(r.after.errors.find(" was found posted to subboard "), std::string::npos)
          << r.after.errors;
      ++cases;
    }
  }
  EXPECT_EQ(cases, 4);
}

TEST_F(KillSweep, KilledRunsLeaveNothingBroken) { Sweep("kills"); }

// The inspection tool's repair, where the tool has one.
bool InspectCanRepair() {
  testing_support::ScratchDir empty;
  auto r = testing_support::RunProgramWithArgs(INSPECT_BIN, {"repair"}, empty.path());
  return r.output.find("unknown command repair") == std::string::npos;
}

TEST_F(KillSweep, RepairThenCheckFindEverythingSound) {
  if (!InspectCanRepair()) {
    GTEST_SKIP() << "korridan-inspect has no `repair` command in this build; the repair step "
                    "of the kill sweep runs once it has";
  }
  Sweep("kills then repair", [](std::vector<std::string>& problems) {
    std::string here = std::filesystem::current_path().string();
    auto repair = testing_support::RunProgramWithArgs(INSPECT_BIN, {"repair"}, here);
    if (repair.exitCode != 0) {
      problems.push_back("repair ended with " + std::to_string(repair.exitCode) + ": " +
                         repair.output);
    }
    auto check = testing_support::RunProgramWithArgs(INSPECT_BIN, {"check"}, here);
    if (check.exitCode != 0) {
      problems.push_back("check after repair ended with " + std::to_string(check.exitCode) + ": " +
                         check.output);
    }
    for (std::string& p : IndexProblems()) problems.push_back("after repair " + p);
  });
}

}  // namespace
