// Runs a program in a directory and collects what it prints. The build's
// own programs are replaced by the programs under test
// (program_under_test.h), and a Windows program's CR LF line ends on the
// console come back as LF, so that the same expectations hold for both
// builds.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/program_under_test.h"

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

}  // namespace testing_support
