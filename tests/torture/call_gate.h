// Whole runs of the program inside a forked child of the test, with every
// OS call counted through a wrapper over the DOS call table. The Nth call
// can be made to fail once (with an error DOS gives for that kind of call)
// or to kill the child on the spot; the clock is a test clock, so that two
// runs from the same files make the same calls in the same order.
//
//   torture::GatePlan plan;
//   plan.action = torture::GateAction::kFail;
//   plan.at = 17;
//   torture::ChildRun run = torture::RunGated(plan, [] { /* at the end */ });
//
// The child ends through the program's own exit path; its end hook reports
// to the parent and then waits until the parent has looked at the files
// (the locks still held at that moment are the ones the run left behind).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos.h"

namespace torture {

enum class CallKind {
  kOpen,
  kCreate,
  kRead,
  kWrite,
  kSize,
  kClose,
  kLock,
  kCommit,
  kDup,
  kFindFirst,
  kFindNext,
  kStatus,
  kList,
  kCurrentDir,
  kFileId,
  kCreateNew,
  kRename,
  kSameFile,
  kRemove,
};

const char* KindName(CallKind kind);

// One counted call: its number (from 1), its kind and what it was on (the
// DOS path a handle was opened by, or the search pattern).
struct CallRecord {
  int64_t n = 0;
  CallKind kind = CallKind::kOpen;
  std::string target;
};

// The failure injected at a call: a DOS code, or (code 0) a transfer that
// moves only half of the bytes asked for.
struct Fault {
  CallRecord call;
  int code = 0;
  bool shortTransfer() const { return code == 0; }
  std::string Describe() const;
};

// The fault the sweep injects at call n of a kind; consecutive numbers of
// one kind take turns among that kind's plausible errors.
Fault FaultFor(CallKind kind, int64_t n);

enum class GateAction { kCount, kFail, kKill };

struct GatePlan {
  GateAction action = GateAction::kCount;
  int64_t at = 0;          // the call to fail or to die at (from 1)
  bool keepLog = false;    // report every call
  int clockStart = 52200;  // the test clock's seconds after midnight
  unsigned watchdogSeconds = 60;
};

struct ChildRun {
  bool exited = false;  // false: ended by a signal (or never reported)
  int exitCode = -1;
  int signal = 0;
  bool runtimeError = false;
  bool reachedEnd = false;     // the program's exit path ran to its end hook
  int64_t calls = 0;           // counted calls, when the end was reached
  std::optional<Fault> fault;  // what was injected, if the run got that far
  std::vector<CallRecord> log;
  std::string console;  // standard output
  std::string errors;   // standard error

  std::string Ending() const;  // "exit 2", "signal 9", ...
};

// Runs the program's main sequence in a forked child in the current
// directory under `plan`. `atEnd` runs in the parent while the child waits
// in its end hook.
ChildRun RunGated(const GatePlan& plan, const std::function<void()>& atEnd = {});

// The entries of the call table that the gate leaves native, each with why
// a failure there is not swept.
const std::map<std::string, std::string>& UncountedCalls();

// The table a gated run works through.
dos::Calls GateTable();

// Entries of `table` that are native without being named above, and those
// named above that are not native: both mean the list is out of date.
std::vector<std::string> UnaccountedCalls(const dos::Calls& table);

}  // namespace torture
