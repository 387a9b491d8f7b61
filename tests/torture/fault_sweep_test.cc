// Every OS call of a whole run that posts two parts into each of two
// subboards fails once, in turn: the run must end with a code that this
// failure may give, leave no lock behind and no earlier message damaged, and
// at most two fault-free runs after it must leave every base and the index
// sound, nothing pending, and every new file in every subboard exactly once.
//
// `make test` fails every 7th call; KORRIDAN_TORTURE=full fails every one,
// KORRIDAN_TORTURE_ONLY=N only call N; KORRIDAN_TORTURE_CALLS=1 lists the
// calls of the undisturbed run by number.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/scratch_dir.h"
#include "torture/torture_case.h"

namespace {

using namespace torture;

bool OnHostFile(const std::string& target) {
  std::string t = target;
  std::transform(t.begin(), t.end(), t.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  for (const char* ext : {".SL2", ".HDR", ".MSG", ".MBR"}) {
    if (t.find(ext) != std::string::npos) return true;
  }
  return false;
}

// Host files that the shared-file layer reads and writes: all but the
// configuration record, which is read once like a file of the program's own.
bool InSharedLayer(const std::string& target) {
  return OnHostFile(target) && target.find("CONFIG.SL2") == std::string::npos;
}

// A refused lock and a busy shared file are waited out, and a short read
// of a shared file is answered by catching up with the file's size: the
// run goes on as if nothing had happened.
bool WaitedOut(const Fault& f) {
  bool host = InSharedLayer(f.call.target);
  switch (f.call.kind) {
    case CallKind::kLock:
      return f.code == 33;
    case CallKind::kRead:
      return host && (f.code == 5 || f.code == 33 || f.shortTransfer());
    case CallKind::kWrite:
      return host && (f.code == 5 || f.code == 33);
    default:
      return false;
  }
}

// Listings and the status calls under path resolution: a failure there may
// hide a file, which the next run must then find.
bool IsListing(CallKind kind) {
  return kind == CallKind::kFindFirst || kind == CallKind::kFindNext ||
         kind == CallKind::kStatus || kind == CallKind::kList || kind == CallKind::kCurrentDir ||
         kind == CallKind::kFileId;
}

// The endings a failure may give: normal, a stop of the shared-file layer
// for a host file, a subboard not reached once the posting has begun, the
// index held by another run when the index or a lock of the program's own
// is refused, the configuration not found when looking for it failed, the
// configuration refused when asking after one of its directories failed, a
// listing that failed part-way (its files come with a later run), or the
// run-time error of the failure itself (or of the short transfer, or
// of a later read that finds what the failure left out).
std::set<int> AllowedEndings(const Fault& f, bool posting) {
  std::set<int> allowed = {0};
  if (WaitedOut(f)) return allowed;
  const std::string& t = f.call.target;
  // The log is a record, never a cause: a run whose log fails ends as well.
  if (t.find("korridan.log") != std::string::npos) return allowed;
  if (OnHostFile(t)) allowed.insert(2);
  if (posting) allowed.insert(69);
  if (!OnHostFile(t) && (f.call.kind == CallKind::kOpen || f.call.kind == CallKind::kCreate ||
                         f.call.kind == CallKind::kCreateNew || f.call.kind == CallKind::kLock)) {
    allowed.insert(75);
  }
  if (t.find("KORRIDAN.CFG") != std::string::npos) allowed.insert(66);
  // A template that cannot be read is refused as one that is wrong.
  if (t.find(".tpl") != std::string::npos) allowed.insert(78);
  if (IsListing(f.call.kind) && !posting) allowed.insert({74, 78});
  if (f.code != 0) allowed.insert(f.code);
  allowed.insert({100, 101});
  return allowed;
}

// The ending against what the run did: a success did all of the work (a
// failed listing may hide files, which the next run must then find); a
// subboard not reached was not reached.
std::vector<std::string> JudgeEnding(const CaseResult& r, const Fault& f, bool posting) {
  const ChildRun& d = r.disturbed;
  std::vector<std::string> problems;
  if (!d.exited) {
    problems.push_back("the run ended with " + d.Ending());
    return problems;
  }
  std::set<int> allowed = AllowedEndings(f, posting);
  if (!allowed.count(d.exitCode)) {
    std::string list;
    for (int a : allowed) list += (list.empty() ? "" : ", ") + std::to_string(a);
    problems.push_back("exit " + std::to_string(d.exitCode) + " is not an ending this failure " +
                       "may give (" + list + ")");
  }
  if (d.exitCode == 0) {
    if (!IsListing(f.call.kind)) {
      for (const std::string& name : NewNames()) {
        if (!r.announced.count(name)) {
          problems.push_back("exit 0 (success), but " + name + " is not in the announcement");
        }
      }
    }
    for (const std::string& b : BaseNames()) {
      if (!r.announced.empty() && !r.reached.count(b)) {
        problems.push_back("exit 0 (success), but the announcement did not reach " + b);
      }
    }
  }
  if (d.exitCode == 69 && r.reached.size() == BaseNames().size()) {
    problems.push_back("exit 69, but every subboard got the announcement");
  }
  return problems;
}

TEST(FaultSweep, EveryCallOfARunFailsOnce) {
  Settings settings = ReadSettings();
  if (settings.off) GTEST_SKIP() << "KORRIDAN_TORTURE=off";
  testing_support::ScratchDir setup;
  BuildSetup();

  // The calls of the undisturbed run, to number the faults by.
  GatePlan counting;
  counting.keepLog = true;
  CaseResult clean = RunCase(setup.path(), counting);
  ASSERT_TRUE(clean.disturbed.exited && clean.disturbed.exitCode == 0)
      << clean.disturbed.console << clean.disturbed.errors;
  ASSERT_TRUE(clean.problems.empty()) << JoinProblems(clean.problems, 20);
  ASSERT_EQ(clean.reached.size(), BaseNames().size());
  // Two parts into each subboard.
  for (const std::string& b : BaseNames()) ASSERT_EQ(clean.messages[b], 2) << b;
  const std::vector<CallRecord>& log = clean.disturbed.log;
  const int64_t calls = static_cast<int64_t>(log.size());
  ASSERT_GT(calls, 100);
  int64_t postingFrom = calls + 1;
  for (const CallRecord& c : log) {
    if (OnHostFile(c.target)) {
      postingFrom = c.n;
      break;
    }
  }
  ASSERT_LE(postingFrom, calls) << "the run touched no host file";
  if (std::getenv("KORRIDAN_TORTURE_CALLS") != nullptr) {
    for (const CallRecord& c : log) {
      std::printf("%5lld %-9s %s\n", static_cast<long long>(c.n), KindName(c.kind),
                  c.target.c_str());
    }
  }

  std::vector<int64_t> chosen;
  for (int64_t n = 1; n <= calls; n += settings.full ? 1 : 7) chosen.push_back(n);
  if (settings.only != 0) chosen = {settings.only};

  FailureBook book;
  Soundness tolerated;
  std::map<std::string, int> endings;
  int secondRuns = 0;
  size_t shown = 0;
  for (int64_t n : chosen) {
    GatePlan plan;
    plan.action = GateAction::kFail;
    plan.at = n;
    CaseResult r = RunCase(setup.path(), plan);
    std::vector<std::string> problems;
    std::string what;
    if (!r.disturbed.fault) {
      problems.push_back("the run ended (" + r.disturbed.Ending() + ") before call " +
                         std::to_string(n));
      what = "call " + std::to_string(n);
    } else {
      const Fault& f = *r.disturbed.fault;
      what = f.Describe();
      const CallRecord& counted = log[static_cast<size_t>(std::min(n, calls) - 1)];
      if (n > calls || counted.kind != f.call.kind || counted.target != f.call.target) {
        problems.push_back("the run went another way than the counting run: call " +
                           std::to_string(n) + " was " + KindName(counted.kind) + " " +
                           counted.target);
      }
      for (std::string& p : JudgeEnding(r, f, n >= postingFrom)) problems.push_back(std::move(p));
    }
    problems.insert(problems.end(), r.problems.begin(), r.problems.end());
    ++endings[r.disturbed.Ending()];
    tolerated += r.tolerated;
    if (r.fixingRuns > 1) ++secondRuns;
    book.Add(n, what + ", " + r.disturbed.Ending(), problems);
    if (!problems.empty() && shown++ < kShownFailures) {
      ADD_FAILURE() << "KORRIDAN_TORTURE_ONLY=" << n << ": " << what << "; the run ended with "
                    << r.disturbed.Ending() << "\n  " << JoinProblems(problems);
    }
  }
  PrintSweep("faults: " + std::to_string(chosen.size()) + " of " + std::to_string(calls) +
                 " calls failed once (posting from call " + std::to_string(postingFrom) + "), " +
                 std::to_string(chosen.size() - book.cases()) + " survived, " +
                 std::to_string(book.cases()) + " did not, " + std::to_string(secondRuns) +
                 " needed a second fault-free run",
             endings, book, settings.full, tolerated);
  if (shown > kShownFailures)
    ADD_FAILURE() << shown - kShownFailures << " more failed calls; see the summary above";
}

}  // namespace
