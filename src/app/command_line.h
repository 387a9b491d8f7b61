// The program's command line: with no argument a run as always; options
// for a sysop who starts it from cron or a mailer's batch file.
#pragma once

#include <string>
#include <vector>

struct CommandLine {
  enum class Action { kRun, kHelp, kVersion, kUsageError };
  Action action = Action::kRun;
  // -C DIR, in the order given: each is entered from the one before.
  std::vector<std::string> directories;
  bool quiet = false;   // -q: only failures and the totals on standard output
  bool dryRun = false;  // -n: the console of a run, nothing written
  std::string error;  // what was wrong, for a usage error
};

CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The usage text, each line ended by a line feed.
std::string UsageText();

// Does what the command line asks; the program's exit code. A usage error
// prints the usage on standard error and ends with 64 before any run.
int RunCommandLine(int argc, char** argv);
