#include "platform/runtime.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "platform/console.h"
#include "platform/dos_errors.h"

namespace rt {

namespace {

ExitStep currentStep = nullptr;
int exitCode = 0;
EndHook endHook = nullptr;

void RunExitSteps() {
  while (currentStep != nullptr) {
    ExitStep step = currentStep;
    currentStep = nullptr;
    step();
  }
}

// A step that ends the run again comes back here and the chain goes on
// with the steps after it: each step has put back the one it displaced,
// and one that fails before doing so leaves no step behind it.
[[noreturn]] void End(int code, const void* where) {
  exitCode = code;
  RunExitSteps();
  if (where != nullptr) {
    char addr[10];
    FormatAddress(where, addr);
    char line[64];
    std::snprintf(line, sizeof line, "Runtime error %03d at %s.", code, addr);
    console::WriteLine(line);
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

ExitStep GetExitStep() { return currentStep; }
void SetExitStep(ExitStep step) { currentStep = step; }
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

void InstallMemoryHandler() { std::set_new_handler(&OutOfMemory); }

void SetEndHook(EndHook hook) { endHook = hook; }

void FormatAddress(const void* where, char out[10]) {
  uintptr_t addr = reinterpret_cast<uintptr_t>(where);
  Dl_info info;
  if (dladdr(where, &info) != 0 && info.dli_fbase != nullptr) {
    addr -= reinterpret_cast<uintptr_t>(info.dli_fbase);
  }
  std::snprintf(out, 10, "%04X:%04X", static_cast<unsigned>((addr >> 16) & 0xFFFF),
                static_cast<unsigned>(addr & 0xFFFF));
}

}  // namespace rt
