// The run time: the exit-step chain, explicit stops and run-time errors.
//
// A module that must act at the end of the run adds its exit step to the
// chain once. At every end of the run (normal end, Halt, RunError) the steps
// run from the last added to the first; each is taken off the chain before
// it runs, so a step that ends the run again goes on with the rest.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rt {

using ExitStep = void (*)();
// A step with the state it works on; the state must outlive the chain.
using ContextStep = void (*)(void* context);

// Puts `step` at the head of the chain. A step that is in the chain already
// (a second start-up of its module) is refused: false, nothing changes. A
// step with a context is the same step only with the same context.
bool AddExitStep(ExitStep step);
bool AddExitStep(ContextStep step, void* context);
// Puts `step` at the tail of the chain: it runs after every step there and
// every one added later, for what must be the last word of a run.
bool AddLastExitStep(ExitStep step);
// Takes `step` out of the chain wherever it stands: its work is done before
// the end of the run.
void RemoveExitStep(ExitStep step);
void RemoveExitStep(ContextStep step, void* context);
bool InExitChain(ExitStep step);
bool InExitChain(ContextStep step, void* context);
bool ExitChainEmpty();

// Tests: an empty chain and exit code 0, as at the start of a process.
void ResetExitChain();

// The exit code of the run as the exit steps see it; 0 for a normal end.
int ExitCode();

// Ends the run with an exit code: runs the exit steps, closes the console,
// ends the process with the low 8 bits of the code.
[[noreturn]] void Halt(int code);

// Ends the run with a run-time error: the exit steps run, then the line
// "Runtime error NNN at XXXX:YYYY." names the error and the failing place.
// `where` is a code address of this build; RunError takes its caller's.
[[noreturn]] void RunError(int code);
[[noreturn]] void RunErrorAt(int code, const void* where);

// Automatic I/O checking: a non-zero DOS/I-O code ends the run with that
// run-time error, reported at the place that called IoCheck.
void IoCheck(int code);
// The same for an operation on the file `path`: after the run-time error
// line, standard error names the file.
void IoCheck(int code, std::string_view path);

// While one is alive, a run-time error that names no file of its own was
// about `path` (read when the error happens; the string must outlive the
// scope). The innermost scope wins.
class AboutFile {
 public:
  explicit AboutFile(const std::string& path);
  ~AboutFile();
  AboutFile(const AboutFile&) = delete;
  AboutFile& operator=(const AboutFile&) = delete;

 private:
  const std::string* previous_;
};

// Installs the handler that turns exhausted memory into run-time error 203.
void InstallMemoryHandler();

// Tests run the exit path without ending the process: when a hook is set,
// Halt and RunError run the exit steps and then call it instead of exiting.
// The hook must not return (it throws).
using EndHook = void (*)(int code, bool runtimeError);
void SetEndHook(EndHook hook);

// Replaces the program's arguments with their text in the program's form
// of host paths: as given on POSIX; on Windows taken from the wide command
// line, so that a name beyond ASCII is the name the program's listings
// and paths hold, not the machine's ANSI code page's bytes.
void TakeArguments(int* argc, char*** argv);

// The address text of a code address: the offset of the place in this
// program's image, as two 16-bit hexadecimal halves "XXXX:YYYY".
void FormatAddress(const void* where, char out[10]);

}  // namespace rt
