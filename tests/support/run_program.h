// Runs a program in a directory and collects what it prints.
//
// The end-to-end tests run the build's own programs unless the environment
// names others: KORRIDAN_E2E_PROGRAM for korridan, KORRIDAN_E2E_INSPECT for
// korridan-inspect, started through the words of KORRIDAN_E2E_LAUNCHER
// ("wine") when that is set. A program named *.exe is a Windows build: its
// console ends lines with CR LF, which the results turn into LF so that the
// same expectations hold for both builds, and it sees the host's file tree
// as Wine's drive Z:.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

struct RunResult {
  int exitCode = -1;    // -1 when the program did not exit normally
  std::string output;   // standard output and standard error, interleaved
};

// A run whose two output streams are kept apart.
struct SplitRunResult {
  int exitCode = -1;  // -1 when the program did not exit normally
  std::string out;    // standard output
  std::string err;    // standard error
};

// Runs `child` in a forked process whose standard output and error go to
// the result; the child ends with exit code 99 if `child` returns.
RunResult RunInChild(const std::function<void()>& child);

// Runs `program` with no arguments in `directory`. `env` entries of the form
// NAME=VALUE are added to the environment; NAME alone removes it. A
// `program` whose file name is korridan or korridan-inspect is replaced by
// the program under test named in the environment (see above).
RunResult RunProgram(const std::string& program, const std::string& directory,
                     const std::vector<std::string>& env = {});

// The same with command-line arguments.
RunResult RunProgramWithArgs(const std::string& program, const std::vector<std::string>& args,
                             const std::string& directory,
                             const std::vector<std::string>& env = {});

// Runs `program` with no arguments in `directory`, `env` as above, keeping
// standard output and standard error apart.
SplitRunResult RunProgramSplit(const std::string& program, const std::string& directory,
                               const std::vector<std::string>& env = {},
                               const std::vector<std::string>& args = {});

// The command line that starts `program` with `args`: the launcher's words,
// the program under test in place of a build's own program, then `args`.
std::vector<std::string> ProgramCommand(const std::string& program,
                                        const std::vector<std::string>& args = {});

// True when the programs under test are a Windows build.
bool WindowsTarget();

// How the program under test names the host path `hostPath` (absolute): the
// path itself, or under Wine Z: followed by the path with backslashes.
std::string ProgramPath(const std::string& hostPath);

// `text` with every CR LF turned into LF.
std::string WithLfLineEnds(std::string text);

}  // namespace testing_support
