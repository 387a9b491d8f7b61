// The setup every torture case starts from, and the checks made after a run
// that was disturbed (a failed call, a kill, a damaged file).
//
// The setup: a host of two nodes (real region locks) whose subboards GENERAL
// (encoded text, a member named ALL, so that the announcement is linked
// into a member's mail) and FILES (plain text) each hold messages of
// earlier runs; an index that knows those runs' files; a template whose
// entries are so long that each subboard gets two messages; and a TIC tree
// with four new files in two outbound directories, one file that is missing
// and one that was announced before.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "check/msgbase_check.h"
#include "torture/call_gate.h"

namespace torture {

// The subboards, as SUB lines name them and as their files are called.
const std::vector<std::string>& BaseNames();
// The files of the TIC tree that a run from the setup announces.
const std::vector<std::string>& NewNames();

// Builds the setup in the current directory (the earlier runs run in
// children of this process).
void BuildSetup();

// Host paths (relative to the current directory) of the files a run shares
// or keeps: the .SL2 files, the message bases, Korridan.DAT.
std::vector<std::string> HostAndIndexFiles();

// The message base of a subboard in the current directory.
msgbase_check::BaseContents ReadBase(const std::string& name);

// Which of NewNames() an announcement text or a message lists.
std::set<std::string> NamesIn(const std::string& text);
std::set<std::string> NamesIn(const std::vector<std::string>& lines);

// Locks some other process still holds on the host files of the current
// directory; one line per file, empty when every byte can be locked.
std::vector<std::string> HeldLocks();

// Every message of `before` is still in `after`, in both indexes, with a
// whole text and the same lines. One problem per message that is not.
std::vector<std::string> LostMessages(const std::string& base,
                                      const msgbase_check::BaseContents& before,
                                      const msgbase_check::BaseContents& after);

// The base's problems once records that nothing reaches any more (text
// blocks, header records in neither index) count as free, and a record
// still on the free list but already marked taken counts as free: what an
// allocation or a save that stopped half-way leaves, and what no node ever
// trips over (an allocation reads only the record's link to the next).
struct Soundness {
  std::vector<std::string> problems;
  int leakedBlocks = 0;
  int leakedHeaders = 0;
  int halfTaken = 0;

  Soundness& operator+=(const Soundness& other);
  // "3 text blocks, 1 header record, 2 half-taken free records"; empty for none.
  std::string Leaks() const;
};
Soundness SoundExceptLeaks(const std::string& name);

// Problems of Korridan.DAT in the current directory, empty when sound.
std::vector<std::string> IndexProblems();

// One disturbed run and the fault-free run after it, with the checks that
// hold whatever the disturbance was.
struct CaseResult {
  ChildRun disturbed;
  ChildRun after;  // the last fault-free run
  int fixingRuns = 0;
  std::vector<std::string> problems;
  // Names of NewNames() in the disturbed run's announcement file, and per
  // subboard the names its new messages list.
  std::set<std::string> announced;
  std::map<std::string, std::set<std::string>> posted;
  // Per subboard, the new messages the disturbed run left in its NumberIndex.
  std::map<std::string, int> messages;
  // Subboards whose new messages after the disturbed run list every name
  // of that run's announcement.
  std::set<std::string> reached;
  // What the bases were let off with after the fault-free run.
  Soundness tolerated;
};

// Copies the setup in `setupDir` into a new scratch directory, runs it under
// `plan`, then checks: no lock left behind at the end of the run; every
// earlier message whole; a fault-free run (a second one when the first ends
// with 69) that ends with 0 and leaves every base sound except for leaks,
// the index sound and no Korridan.PND; and every new file in exactly one
// message of each subboard that readers see.
// `last`, when given, runs in the case's directory after all that.
CaseResult RunCase(const std::string& setupDir, const GatePlan& plan,
                   const std::function<void()>& last = {});

// Settings from the environment:
//   KORRIDAN_TORTURE=full       every call, 200 kills, 500 damaged host
//                               files and 2000 damaged base files
//   KORRIDAN_TORTURE_DAMAGE=N   N damaged copies in each damage sweep
//   KORRIDAN_TORTURE=off        the sweeps are skipped
//   KORRIDAN_TORTURE_ONLY=N     only case N (a call number, or a damage case)
//   KORRIDAN_TORTURE_SEED=S     the seed of the kill and damage choices
//   KORRIDAN_TORTURE_KEEP=DIR   the last case's directory is copied to DIR
struct Settings {
  bool full = false;
  bool off = false;
  int64_t only = 0;  // 0: all
  uint32_t seed = 20260517;
};
Settings ReadSettings();

// The last `count` lines of a program's output, each indented, for a
// failure message.
std::string LastLines(const std::string& text, size_t count = 4);

// A problem with every number in it replaced by "#".
std::string ProblemShape(const std::string& problem);

// The invariant of the base checker (those its header lists) that a
// problem it reports breaks: a file's header, a free list or the use of
// records (each named with its file), the indexes, the counters, the
// message chain, the threads, the text chains, the members (their tree
// and mail). A problem of no known form is a kind of its own: its shape.
std::string FaultKind(const std::string& problem);

// Failures a sweep reports one by one; the rest are in its summary.
inline constexpr size_t kShownFailures = 10;

// "a; b; c", at most `limit` items and a count of the rest.
std::string JoinProblems(const std::vector<std::string>& problems, size_t limit = 6);

// The failed cases of a sweep, for its closing summary: every kind of
// problem with the cases that showed it, and one line per case.
class FailureBook {
 public:
  // `what` names the case ("write MSG\FILES.HDR, DOS error 29").
  void Add(int64_t n, const std::string& what, const std::vector<std::string>& problems);
  size_t cases() const { return lines_.size(); }
  std::string Summary() const;
  std::string CaseLines() const;

 private:
  std::map<std::string, std::vector<int64_t>> groups_;
  std::vector<std::string> lines_;
};

// Prints a sweep's closing lines: `counts`, the endings of its runs
// ("exit 0 x12, exit 2 x3"), the leaks let off, the problems with their
// cases and, when there are few cases or `everyCase`, one line per failed
// case.
void PrintSweep(const std::string& counts, const std::map<std::string, int>& endings,
                const FailureBook& book, bool everyCase, const Soundness& tolerated = {});

}  // namespace torture
