#include "platform/runtime.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "platform/console.h"
#include "platform/dos_errors.h"
#include "platform/run_log.h"

namespace rt {

namespace {

// Few modules register a step; a fixed array keeps the exit path free of
// allocation, which may be what failed.
constexpr size_t kMaxSteps = 16;
struct Step {
  ExitStep plain = nullptr;
  ContextStep withContext = nullptr;
  void* context = nullptr;
  bool operator==(const Step&) const = default;
};
std::array<Step, kMaxSteps> chain{};
size_t chainLength = 0;
int exitCode = 0;
EndHook endHook = nullptr;

// The file of the failing operation, copied when it fails: the exit path
// must not allocate, and the caller's string may be gone by then.
constexpr size_t kAboutCapacity = 256;
char failedFile[kAboutCapacity] = {};
const std::string* aboutScope = nullptr;

void SetFailedFile(std::string_view path) {
  size_t n = std::min(path.size(), kAboutCapacity - 1);
  path.copy(failedFile, n);
  failedFile[n] = '\0';
}

// Takes the file of this end and forgets it, so that an exit step that
// fails in turn does not inherit it.
void TakeFailedFile(char out[kAboutCapacity]) {
  if (failedFile[0] == '\0' && aboutScope != nullptr) SetFailedFile(*aboutScope);
  std::copy(failedFile, failedFile + kAboutCapacity, out);
  failedFile[0] = '\0';
  aboutScope = nullptr;
}

void RunExitSteps() {
  while (chainLength > 0) {
    Step step = chain[--chainLength];
    if (step.plain != nullptr) {
      step.plain();
    } else {
      step.withContext(step.context);
    }
  }
}

// A step that ends the run again comes back here and the chain goes on
// with the steps after it: the step was taken off before it ran.
[[noreturn]] void End(int code, const void* where) {
  exitCode = code;
  char line[64] = "";
  char about[kAboutCapacity] = {};
  if (where != nullptr) {
    TakeFailedFile(about);
    char addr[10];
    FormatAddress(where, addr);
    std::snprintf(line, sizeof line, "Runtime error %03d at %s.", code, addr);
    // Logged where it happened, before the exit steps explain and end it;
    // the file it was about with it, since the log is closed by the time
    // standard error hears of it.
    run_log::Line('!', line);
    if (about[0] != '\0') {
      char aboutLine[kAboutCapacity + 48];
      std::snprintf(aboutLine, sizeof aboutLine, "run-time error %d was about %s", code, about);
      run_log::Line('!', aboutLine);
    }
  }
  RunExitSteps();
  if (where != nullptr) {
    console::WriteKept(line);
    // The reporter's text names no file; the sysop needs it. Not with the
    // heap exhausted: the note allocates.
    if (about[0] != '\0' && code != dos::kHeapOverflow) {
      console::Note("korridan: run-time error " + std::to_string(code) + " was about " + about);
    }
  }
  console::Flush();
  if (endHook != nullptr) {
    EndHook hook = endHook;
    hook(code, where != nullptr);
  }
  std::fflush(stdout);
  std::_Exit(code & 0xFF);
}

void OutOfMemory() { RunErrorAt(dos::kHeapOverflow, __builtin_return_address(0)); }

}  // namespace

namespace {

bool InChain(const Step& step) {
  return std::find(chain.begin(), chain.begin() + chainLength, step) != chain.begin() + chainLength;
}

bool AddStep(const Step& step) {
  if (InChain(step)) return false;
  // More steps than modules is a programming error, not a run's condition.
  if (chainLength == kMaxSteps) std::abort();
  chain[chainLength++] = step;
  return true;
}

void RemoveStep(const Step& step) {
  auto end = chain.begin() + chainLength;
  auto it = std::find(chain.begin(), end, step);
  if (it == end) return;
  std::copy(it + 1, end, it);
  --chainLength;
}

}  // namespace

bool InExitChain(ExitStep step) { return InChain({step, nullptr, nullptr}); }
bool InExitChain(ContextStep step, void* context) { return InChain({nullptr, step, context}); }

bool AddExitStep(ExitStep step) { return step != nullptr && AddStep({step, nullptr, nullptr}); }
bool AddExitStep(ContextStep step, void* context) {
  return step != nullptr && AddStep({nullptr, step, context});
}

void RemoveExitStep(ExitStep step) { RemoveStep({step, nullptr, nullptr}); }
void RemoveExitStep(ContextStep step, void* context) { RemoveStep({nullptr, step, context}); }

bool AddLastExitStep(ExitStep step) {
  const Step last{step, nullptr, nullptr};
  if (step == nullptr || InChain(last)) return false;
  if (chainLength == kMaxSteps) std::abort();
  std::copy_backward(chain.begin(), chain.begin() + chainLength, chain.begin() + chainLength + 1);
  chain[0] = last;
  ++chainLength;
  return true;
}

bool ExitChainEmpty() { return chainLength == 0; }

void ResetExitChain() {
  chainLength = 0;
  exitCode = 0;
  failedFile[0] = '\0';
  aboutScope = nullptr;
}
int ExitCode() { return exitCode; }

void Halt(int code) { End(code, nullptr); }

__attribute__((noinline)) void RunError(int code) {
  RunErrorAt(code, __builtin_return_address(0));
}

void RunErrorAt(int code, const void* where) {
  // A run-time error always carries an address, even an unknown one.
  End(code, where != nullptr ? where : reinterpret_cast<const void*>(1));
}

__attribute__((noinline)) void IoCheck(int code) {
  if (code != 0) RunErrorAt(code, __builtin_return_address(0));
}

__attribute__((noinline)) void IoCheck(int code, std::string_view path) {
  if (code == 0) return;
  SetFailedFile(path);
  RunErrorAt(code, __builtin_return_address(0));
}

AboutFile::AboutFile(const std::string& path) : previous_(aboutScope) { aboutScope = &path; }
AboutFile::~AboutFile() { aboutScope = previous_; }

void InstallMemoryHandler() { std::set_new_handler(&OutOfMemory); }

void SetEndHook(EndHook hook) { endHook = hook; }

}  // namespace rt
