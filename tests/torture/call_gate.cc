/*
 * Runs the program in a forked child whose DOS calls are counted and can be made to fail, or to
 * kill the child, at a chosen number. The child resets `gate`, installs GateTable and enters
 * RunAnnouncer; the counting wrappers ask Gate first and then go on to the native table. It
 * reports in text lines over one pipe, which RunGated parses into a ChildRun, and at its end waits
 * on a second pipe until the parent lets it go. Clock and fault codes depend on the plan and on
 * counts, not on the host, so that runs can be repeated.
 */
#include "torture/call_gate.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <stdexcept>

#include "app/run.h"
#include "platform/dos.h"
#include "platform/runtime.h"

namespace torture {

// These words travel in the report lines and KindFromName turns them back, so they must differ
// from one another and hold no space.
const char* KindName(CallKind kind) {
  switch (kind) {
    case CallKind::kOpen:
      return "open";
    case CallKind::kCreate:
      return "create";
    case CallKind::kRead:
      return "read";
    case CallKind::kWrite:
      return "write";
    case CallKind::kSize:
      return "size";
    case CallKind::kClose:
      return "close";
    case CallKind::kLock:
      return "lock";
    case CallKind::kCommit:
      return "commit";
    case CallKind::kDup:
      return "dup";
    case CallKind::kFindFirst:
      return "findfirst";
    case CallKind::kFindNext:
      return "findnext";
    case CallKind::kStatus:
      return "status";
    case CallKind::kList:
      return "list";
    case CallKind::kCurrentDir:
      return "cwd";
    case CallKind::kFileId:
      return "fileid";
    case CallKind::kCreateNew:
      return "createnew";
    case CallKind::kRename:
      return "rename";
    case CallKind::kSameFile:
      return "samefile";
    case CallKind::kRemove:
      return "remove";
  }
  return "?";
}

namespace {

std::optional<CallKind> KindFromName(const std::string& name) {
  // Relies on kRemove being the last kind: one placed after it would not be found, and the parent
  // would take its calls for kOpen.
  for (int k = 0; k <= static_cast<int>(CallKind::kRemove); ++k) {
    auto kind = static_cast<CallKind>(k);
    if (name == KindName(kind)) return kind;
  }
  return std::nullopt;
}

}  // namespace

std::string Fault::Describe() const {
  std::ostringstream s;
  s << "call " << call.n << " (" << KindName(call.kind) << " " << call.target << ") ";
  if (shortTransfer()) {
    s << "moved half its bytes";
  } else {
    s << "failed with DOS error " << code;
  }
  return s.str();
}

Fault FaultFor(CallKind kind, int64_t n) {
  // Errors a DOS machine gives for each kind of call: a full or failing
  // disk, a handle gone bad, SHARE refusing a region, a directory gone.
  static const std::map<CallKind, std::vector<int>> kCodes = {
      {CallKind::kOpen, {5, 4}},      {CallKind::kCreate, {5, 4}}, {CallKind::kRead, {30, 5, 0}},
      {CallKind::kWrite, {29, 0, 5}}, {CallKind::kSize, {6}},      {CallKind::kClose, {6}},
      {CallKind::kLock, {33}},        {CallKind::kCommit, {6}},    {CallKind::kDup, {4}},
      {CallKind::kFindFirst, {3}},    {CallKind::kFindNext, {3}},
      {CallKind::kStatus, {5, 3}},    {CallKind::kList, {5}},      {CallKind::kCurrentDir, {5}},
      {CallKind::kFileId, {5}},       {CallKind::kCreateNew, {5, 4}}, {CallKind::kRename, {5}},
      {CallKind::kSameFile, {6}},     {CallKind::kRemove, {5}},
  };
  // A kind without a row in the table makes at() throw out_of_range, so a new kind needs its codes
  // here.
  const std::vector<int>& codes = kCodes.at(kind);
  Fault f;
  f.call.n = n;
  f.call.kind = kind;
  // The call number picks the code, so the same call gets the same fault in each run while a sweep
  // meets them all. For writes, call 9 gives 29, call 10 gives 0 (a short transfer) and call 11
  // gives 5.
  f.code = codes[static_cast<size_t>(n) % codes.size()];
  return f;
}

// At most one of the two is set by RunGated, from the child's wait status.
std::string ChildRun::Ending() const {
  if (exited) return "exit " + std::to_string(exitCode);
  if (signal != 0) return "signal " + std::to_string(signal);
  return "no end";
}

// ---------------------------------------------------------------------------
// The child's side: the wrapper table over the native one.

namespace {

// The child's whole state, global because the call table holds plain function pointers that can
// carry none of their own.
struct GateState {
  GatePlan plan;
  int64_t calls = 0;
  int reportFd = -1;
  int goFd = -1;
  // Names for open handles, so that a report on a read or a close can give the file and not just a
  // number.
  std::map<dos::Handle, std::string> paths;
  // How far the test clock has moved on from plan.clockStart; ClockTime and ClockTicks both
  // advance it.
  int64_t hundredths = 0;
};

GateState gate;

// Written with plain write(2): the report must not go through the table
// it reports on, nor through stdio buffers a kill would lose.
void Report(const std::string& line) {
  std::string s = line + "\n";
  const char* p = s.data();
  size_t left = s.size();
  // write may take only part of the line or be interrupted by a signal; the loop sends the rest,
  // so the parent gets whole lines. Any other error drops the line.
  while (left > 0) {
    ssize_t n = ::write(gate.reportFd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
}

// A handle not opened through the wrappers shows as, say, "handle 7".
std::string PathOf(dos::Handle h) {
  auto it = gate.paths.find(h);
  return it == gate.paths.end() ? "handle " + std::to_string(h) : it->second;
}

// Counts a call; answers the fault to inject, if this is the call.
std::optional<Fault> Gate(CallKind kind, const std::string& target) {
  // Numbers start at 1, so a plan with `at` 0 hits no call and only counts.
  int64_t n = ++gate.calls;
  // Logged before the fault is decided, so the failed or killed call is in the log as well.
  if (gate.plan.keepLog) {
    Report("CALL " + std::to_string(n) + " " + KindName(kind) + " " + target);
  }
  if (n != gate.plan.at) return std::nullopt;
  if (gate.plan.action == GateAction::kKill) {
    // Sent before the signal, after which nothing more can be written. The parent has no case for
    // this word and learns of the kill from the wait status.
    Report("KILL " + std::to_string(n) + " " + KindName(kind) + " " + target);
    ::kill(::getpid(), SIGKILL);
    // Keeps the killed call from reaching the native table, whatever happens before the signal
    // takes effect.
    for (;;) ::pause();
  }
  if (gate.plan.action != GateAction::kFail) return std::nullopt;
  Fault f = FaultFor(kind, n);
  f.call.target = target;
  Report("FAULT " + std::to_string(n) + " " + KindName(kind) + " " + std::to_string(f.code) + " " +
         target);
  return f;
}

int GateOpen(const std::string& path, dos::Access access, dos::Handle* out) {
  // Code 0 stands for a short transfer, which an open cannot have; the fallback to 5 keeps an
  // injected fault from looking like success. The other wrappers with such a fallback do so for
  // the same reason.
  if (auto f = Gate(CallKind::kOpen, path)) return f->code != 0 ? f->code : 5;
  int e = dos::NativeCalls().open(path, access, out);
  // Only a successful open has set *out. The assignment also replaces a name left from an earlier
  // use of the same number.
  if (e == 0) gate.paths[*out] = path;
  return e;
}

int GateCreate(const std::string& path, dos::Handle* out) {
  if (auto f = Gate(CallKind::kCreate, path)) return f->code != 0 ? f->code : 5;
  int e = dos::NativeCalls().create(path, out);
  if (e == 0) gate.paths[*out] = path;
  return e;
}

int GateRead(dos::Handle h, int64_t pos, void* buf, size_t count, size_t* done) {
  if (auto f = Gate(CallKind::kRead, PathOf(h))) {
    if (f->code != 0) {
      *done = 0;
      return f->code;
    }
    // Success with half the bytes: a read of 12 asks the host for 6, and a read of 1 asks for 0.
    return dos::NativeCalls().read(h, pos, buf, count / 2, done);
  }
  return dos::NativeCalls().read(h, pos, buf, count, done);
}

int GateWrite(dos::Handle h, int64_t pos, const void* buf, size_t count, size_t* done) {
  if (auto f = Gate(CallKind::kWrite, PathOf(h))) {
    if (f->code != 0) {
      *done = 0;
      return f->code;
    }
    // A disk that fills up in the middle of a transfer: the first half lands.
    return dos::NativeCalls().write(h, pos, buf, count / 2, done);
  }
  return dos::NativeCalls().write(h, pos, buf, count, done);
}

int GateSize(dos::Handle h, int64_t* out) {
  if (auto f = Gate(CallKind::kSize, PathOf(h))) return f->code != 0 ? f->code : 6;
  return dos::NativeCalls().size(h, out);
}

int GateClose(dos::Handle h) {
  // A close DOS refuses leaves the handle open, locks and all.
  if (auto f = Gate(CallKind::kClose, PathOf(h))) return f->code != 0 ? f->code : 6;
  // Reached only when no fault was injected, so a handle whose close was refused keeps its name
  // for later reports.
  gate.paths.erase(h);
  return dos::NativeCalls().close(h);
}

int GateLock(dos::Handle h, dos::LockMode mode, int64_t pos, int64_t len) {
  // Locking and unlocking share one kind and one count; the word added to the target tells them
  // apart in the log. An unlock can therefore be the call that fails with 33.
  std::string target = PathOf(h) + (mode == dos::LockMode::kLock ? " lock" : " unlock");
  if (auto f = Gate(CallKind::kLock, target)) return f->code != 0 ? f->code : 33;
  return dos::NativeCalls().lock(h, mode, pos, len);
}

int GateCommit(dos::Handle h) {
  if (auto f = Gate(CallKind::kCommit, PathOf(h))) return f->code != 0 ? f->code : 6;
  return dos::NativeCalls().commit(h);
}

int GateDup(dos::Handle h, dos::Handle* out) {
  if (auto f = Gate(CallKind::kDup, PathOf(h))) return f->code != 0 ? f->code : 4;
  int e = dos::NativeCalls().dup(h, out);
  // The duplicate stands for the same file, so it gets the same name.
  if (e == 0) gate.paths[*out] = PathOf(h);
  return e;
}

int GateFindFirst(const std::string& pattern, uint8_t attr, dos::FindState* state,
                  dos::DirEntry* out) {
  if (auto f = Gate(CallKind::kFindFirst, pattern)) return f->code != 0 ? f->code : 3;
  return dos::NativeCalls().findFirst(pattern, attr, state, out);
}

int GateFindNext(dos::FindState* state, dos::DirEntry* out) {
  // The pattern is not at hand in this call, so the target is a fixed word.
  if (auto f = Gate(CallKind::kFindNext, "listing")) return f->code != 0 ? f->code : 3;
  return dos::NativeCalls().findNext(state, out);
}

int GateStatus(const std::string& hostPath, dos::HostStatus* out) {
  // The code goes back as it is, so the table in FaultFor must not hold a 0 for this kind or for
  // the others returned without a fallback.
  if (auto f = Gate(CallKind::kStatus, hostPath)) return f->code;
  return dos::NativeCalls().hostStatus(hostPath, out);
}

int GateList(const std::string& hostDir, std::vector<std::string>* names) {
  if (auto f = Gate(CallKind::kList, hostDir)) return f->code;
  return dos::NativeCalls().hostList(hostDir, names);
}

// A view refused makes the index read its nodes instead, so a failed map
// counts as a failed read.
int GateMap(dos::Handle h, int64_t length, const uint8_t** out) {
  if (auto f = Gate(CallKind::kRead, PathOf(h))) {
    *out = nullptr;
    // A view cannot be half given, so the short transfer among the read codes turns into error 5.
    return f->code != 0 ? f->code : 5;
  }
  return dos::NativeCalls().map(h, length, out);
}

int GateListKinds(const std::string& hostDir, std::vector<dos::HostEntry>* entries) {
  // Counted under the same kind as GateList, so both listings draw on the same fault codes.
  if (auto f = Gate(CallKind::kList, hostDir)) return f->code;
  return dos::NativeCalls().hostListKinds(hostDir, entries);
}

int GateCurrentDir(std::string* out) {
  if (auto f = Gate(CallKind::kCurrentDir, "current directory")) return f->code;
  return dos::NativeCalls().hostCurrentDir(out);
}

int GateFileId(const std::string& dosPath, dos::FileId* out) {
  if (auto f = Gate(CallKind::kFileId, dosPath)) return f->code;
  return dos::NativeCalls().fileId(dosPath, out);
}

int GateCreateNew(const std::string& path, dos::Handle* out) {
  if (auto f = Gate(CallKind::kCreateNew, path)) return f->code != 0 ? f->code : 5;
  int e = dos::NativeCalls().createNew(path, out);
  if (e == 0) gate.paths[*out] = path;
  return e;
}

int GateRename(const std::string& from, const std::string& to) {
  if (auto f = Gate(CallKind::kRename, from)) return f->code;
  return dos::NativeCalls().rename(from, to);
}

int GateSameFile(dos::Handle h, const std::string& path, bool* same) {
  if (auto f = Gate(CallKind::kSameFile, path)) return f->code;
  return dos::NativeCalls().sameFile(h, path, same);
}

int GateRemove(const std::string& path) {
  if (auto f = Gate(CallKind::kRemove, path)) return f->code;
  return dos::NativeCalls().remove(path);
}

// The test clock: 15 June 1995, from plan.clockStart on, a few hundredths
// further at every reading, so that stamps and the random seed come out the
// same in every run of one plan.
void ClockDate(dos::Date* out) { *out = dos::Date{1995, 6, 15, 4}; }

void ClockTime(dos::Time* out) {
  // clockStart is in seconds, the sum in hundredths. With clockStart 52620 the first reading is
  // 5262000, which the divisions below turn into 14:37:00.00; if no other reading comes between,
  // the next is 14:37:00.03.
  int64_t t = static_cast<int64_t>(gate.plan.clockStart) * 100 + gate.hundredths;
  gate.hundredths += 3;
  // Past midnight the time starts again at 0 while ClockDate stays on the same day.
  t %= 24 * 3600 * 100;
  out->hour = static_cast<int>(t / 360000);
  out->minute = static_cast<int>(t / 6000 % 60);
  out->second = static_cast<int>(t / 100 % 60);
  out->hundredths = static_cast<int>(t % 100);
}

uint32_t ClockTicks() {
  int64_t t = static_cast<int64_t>(gate.plan.clockStart) * 100 + gate.hundredths;
  gate.hundredths += 1;
  // 18.2 ticks to the second, in whole numbers: 1000 hundredths give 182 ticks. Unlike ClockTime
  // this does not start again at midnight.
  return static_cast<uint32_t>(t * 182 / 1000);
}

// The run finds its host files in the current directory, never elsewhere.
bool NoEnvironment(const std::string&, std::string*) { return false; }

// The end hook of the run. It reports and then holds the child alive, with whatever files and
// locks it still has, until the parent has looked at that state.
void ChildEnd(int code, bool runtimeError) {
  // _exit below does not flush stdio, so text still in the buffers would be missing from the
  // captured console.
  std::fflush(stdout);
  std::fflush(stderr);
  Report("END " + std::to_string(code) + " " + (runtimeError ? "1" : "0") + " " +
         std::to_string(gate.calls));
  char go;
  // Only an interrupted read is repeated. End of file also lets the child go, so it does not wait
  // for a parent that has died.
  while (::read(gate.goFd, &go, 1) < 0 && errno == EINTR) {
  }
  ::_exit(code & 0xFF);
}

}  // namespace

// The entries that may stay native, each with its reason. UnaccountedCalls holds this list against
// the table in both directions.
const std::map<std::string, std::string>& UncountedCalls() {
  static const std::map<std::string, std::string> kUncounted = {
      {"setDate", "the run never sets the date; only the multitasker's tests do"},
      {"version", "a constant of the host, not an operation that can fail"},
      {"currentDrive", "worked out from the drive map, without a call of the host"},
      {"idle", "a pause, which has no failure to give"},
      {"unmap", "the run ignores its answer; the view's fault is counted at map"},
      {"mapCuts", "a counter the view's fault handler keeps, not a call of the host"},
  };
  return kUncounted;
}

dos::Calls GateTable() {
  // Starting from the native table means that an entry not replaced below stays equal to the
  // native one, which is how UnaccountedCalls finds it.
  dos::Calls c = dos::NativeCalls();
  c.open = &GateOpen;
  c.create = &GateCreate;
  c.read = &GateRead;
  c.write = &GateWrite;
  c.size = &GateSize;
  c.close = &GateClose;
  c.lock = &GateLock;
  c.commit = &GateCommit;
  c.dup = &GateDup;
  c.findFirst = &GateFindFirst;
  c.findNext = &GateFindNext;
  c.hostStatus = &GateStatus;
  c.hostList = &GateList;
  c.hostListKinds = &GateListKinds;
  c.map = &GateMap;
  c.hostCurrentDir = &GateCurrentDir;
  c.fileId = &GateFileId;
  c.createNew = &GateCreateNew;
  c.rename = &GateRename;
  c.sameFile = &GateSameFile;
  c.remove = &GateRemove;
  c.getDate = &ClockDate;
  c.getTime = &ClockTime;
  c.ticks = &ClockTicks;
  c.getEnv = &NoEnvironment;
  // The tools' own calls (and -C's change of directory, an option these
  // runs never give): one the program made would escape the count, so it
  // ends the child at once.
  c.hostChangeDir = [](const std::string&) -> int { std::abort(); };
  c.isTerminal = [](int) -> bool { std::abort(); };
  c.hostReadFile = [](const std::string&, size_t, std::string*, bool*) -> int { std::abort(); };
  c.hostWriteFile = [](const std::string&, const std::string&) -> int { std::abort(); };
  c.hostMakeDirs = [](const std::string&) -> int { std::abort(); };
  c.unixSeconds = []() -> int64_t { std::abort(); };
  return c;
}

std::vector<std::string> UnaccountedCalls(const dos::Calls& table) {
  const std::vector<std::string> same = dos::SameEntries(table, dos::NativeCalls());
  std::vector<std::string> stray;
  for (const std::string& name : same) {
    if (!UncountedCalls().count(name)) stray.push_back(name);
  }
  // The other direction: an entry excused here but replaced in the table is reported too, so the
  // list of reasons cannot go stale.
  for (const auto& [name, why] : UncountedCalls()) {
    if (std::find(same.begin(), same.end(), name) == same.end()) stray.push_back(name);
  }
  return stray;
}

namespace {

[[noreturn]] void ChildMain(const GatePlan& plan, int reportFd, int goFd) {
  // The fork copies the parent's memory, so the state is set afresh before the first call can be
  // counted. The report descriptor must be in place before anything calls Report.
  gate = GateState();
  gate.plan = plan;
  gate.reportFd = reportFd;
  gate.goFd = goFd;
  ::alarm(plan.watchdogSeconds);

  dos::Calls c = GateTable();
  // A sweep over a table with an entry nobody accounted for would pass
  // while that call was never failed.
  if (!UnaccountedCalls(c).empty()) {
    // The parent does not parse this word; the abort reaches it as a signal in the wait status.
    Report("UNACCOUNTED " + UnaccountedCalls(c).front());
    std::abort();
  }
  // Installed only after the check; from here on the program's calls pass through the wrappers.
  dos::calls = c;
  rt::SetEndHook(&ChildEnd);
  RunAnnouncer();
  // The run is expected to end through ChildEnd. If it returns instead, no END line is sent and
  // exit code 98 tells this ending apart.
  Report("RETURNED");
  ::_exit(98);
}

// ---------------------------------------------------------------------------
// The parent's side.

std::string ReadAll(FILE* f) {
  std::string s;
  std::fflush(f);
  // The child wrote through a duplicate of this descriptor, which shares its file position, so the
  // position stands at the end until it is set back.
  std::rewind(f);
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  return s;
}

CallRecord ParseCall(std::istringstream& in) {
  CallRecord c;
  std::string kind;
  in >> c.n >> kind;
  c.kind = KindFromName(kind).value_or(CallKind::kOpen);
  // The target is the rest of the line, since it may hold spaces: "12 lock A.HDR lock" gives call
  // 12, kind kLock and target "A.HDR lock". The space before it is taken off below.
  std::getline(in, c.target);
  if (!c.target.empty() && c.target[0] == ' ') c.target.erase(0, 1);
  return c;
}

}  // namespace

ChildRun RunGated(const GatePlan& plan, const std::function<void()>& atEnd) {
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  int report[2], go[2];
  if (out == nullptr || err == nullptr || ::pipe(report) != 0 || ::pipe(go) != 0) {
    throw std::runtime_error("cannot set up a child run");
  }
  // Text still buffered at the fork would be copied into the child and come out twice.
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  // Each side closes the pipe ends it does not use. Without that the parent's read would not see
  // end of file when the child ends, nor the child's read when the parent does.
  if (pid == 0) {
    ::close(report[0]);
    ::close(go[1]);
    ::dup2(::fileno(out), 1);
    ::dup2(::fileno(err), 2);
    ChildMain(plan, report[1], go[0]);
  }
  ::close(report[1]);
  ::close(go[0]);

  ChildRun run;
  std::string pending;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(report[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // 0 means that the last writing end is closed, which is how a killed child ends the loop
    // without an END line.
    if (n <= 0) break;
    pending.append(buf, static_cast<size_t>(n));
    size_t eol;
    // A read may end in the middle of a line; the piece stays in `pending` until the rest arrives.
    while ((eol = pending.find('\n')) != std::string::npos) {
      std::istringstream line(pending.substr(0, eol));
      pending.erase(0, eol + 1);
      std::string word;
      line >> word;
      if (word == "CALL") {
        run.log.push_back(ParseCall(line));
      } else if (word == "FAULT") {
        Fault f;
        std::string kind;
        line >> f.call.n >> kind >> f.code;
        f.call.kind = KindFromName(kind).value_or(CallKind::kOpen);
        std::getline(line, f.call.target);
        if (!f.call.target.empty()) f.call.target.erase(0, 1);
        run.fault = f;
      } else if (word == "END") {
        int code = 0, rte = 0;
        line >> code >> rte >> run.calls;
        run.reachedEnd = true;
        run.runtimeError = rte != 0;
        // The child is blocked in ChildEnd at this point, so the callback sees the files as the
        // run left them, before the process goes.
        if (atEnd) atEnd();
        char g = 'g';
        // This byte lets the child go on to _exit; the loop then runs on to the end of file.
        while (::write(go[1], &g, 1) < 0 && errno == EINTR) {
        }
      }
    }
  }
  ::close(report[0]);
  ::close(go[1]);
  int status = 0;
  // Waits only after the pipe has been read to its end, so the child cannot be stuck on a full
  // pipe while the parent waits for it.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    run.exited = true;
    run.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    run.signal = WTERMSIG(status);
  }
  run.console = ReadAll(out);
  run.errors = ReadAll(err);
  std::fclose(out);
  std::fclose(err);
  return run;
}

}  // namespace torture
