/*
 * Runs ParseCommandLine over a table of argument lists and compares the resulting action,
 * directories, flags and error text with the expected ones. The cases share nothing, so their
 * order is free.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Action = CommandLine::Action;

TEST(CommandLineTest, ArgumentsGiveTheirAction) {
  struct Case {
    std::vector<std::string> args;
    Action action;
    std::vector<std::string> directories;
    // The defaults let a case leave the flags out; they are compared for kRun alone.
    bool quiet = false;
    bool dryRun = false;
  };
  const Case cases[] = {
      {{}, Action::kRun, {}},
      {{"-h"}, Action::kHelp, {}},
      {{"--help"}, Action::kHelp, {}},
      {{"-V"}, Action::kVersion, {}},
      {{"--version"}, Action::kVersion, {}},
      {{"-C", "/srv/bbs"}, Action::kRun, {"/srv/bbs"}},
      {{"-C", "a", "-C", "b"}, Action::kRun, {"a", "b"}},
      // Help asked anywhere wins over the options, but not over a wrong one.
      {{"-C", "a", "--help", "-q"}, Action::kHelp, {"a"}},
      {{"-C", "a", "--help", "--bogus"}, Action::kUsageError, {"a"}},
      {{"-V", "-x"}, Action::kUsageError, {}},
      {{"-h", "-V"}, Action::kHelp, {}},
      {{"-C"}, Action::kUsageError, {}},
      {{"-C", ""}, Action::kUsageError, {}},
      {{"--bogus"}, Action::kUsageError, {}},
      {{"-q"}, Action::kRun, {}, true, false},
      {{"--quiet"}, Action::kRun, {}, true, false},
      {{"-n"}, Action::kRun, {}, false, true},
      {{"--dry-run"}, Action::kRun, {}, false, true},
      {{"-n", "-C", "a", "-q"}, Action::kRun, {"a"}, true, true},
      // Joined letters are not taken apart: never a run other than asked.
      {{"-qn"}, Action::kUsageError, {}},
      {{"--quiet=yes"}, Action::kUsageError, {}},
      {{"run"}, Action::kUsageError, {}},
      {{"-C", "a", "-x"}, Action::kUsageError, {"a"}},
  };
  for (const Case& c : cases) {
    std::string shown;
    // The brackets keep an empty argument visible in a failure: "-C" with an empty value shows as
    // [-C][].
    for (const std::string& a : c.args) shown += "[" + a + "]";
    CommandLine cl = ParseCommandLine(c.args);
    EXPECT_EQ(cl.action, c.action) << shown;
    // Compared for every action, as directories read before a wrong option are kept: "-C a -x" is
    // a usage error that still holds "a".
    EXPECT_EQ(cl.directories, c.directories) << shown;
    if (cl.action == Action::kRun) {
      EXPECT_EQ(cl.quiet, c.quiet) << shown;
      EXPECT_EQ(cl.dryRun, c.dryRun) << shown;
    }
    // An error text goes with a usage error and with nothing else.
    EXPECT_EQ(cl.action == Action::kUsageError, !cl.error.empty()) << shown;
  }
}

}  // namespace
