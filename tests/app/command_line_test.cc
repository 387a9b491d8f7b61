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
  };
  const Case cases[] = {
      {{}, Action::kRun, {}},
      {{"-h"}, Action::kHelp, {}},
      {{"--help"}, Action::kHelp, {}},
      {{"-V"}, Action::kVersion, {}},
      {{"--version"}, Action::kVersion, {}},
      {{"-C", "/srv/bbs"}, Action::kRun, {"/srv/bbs"}},
      {{"-C", "a", "-C", "b"}, Action::kRun, {"a", "b"}},
      // Help asked anywhere wins over what comes after it.
      {{"-C", "a", "--help", "--bogus"}, Action::kHelp, {"a"}},
      {{"-C"}, Action::kUsageError, {}},
      {{"-C", ""}, Action::kUsageError, {}},
      {{"--bogus"}, Action::kUsageError, {}},
      {{"-q"}, Action::kUsageError, {}},  // not offered yet: never a silent full run
      {{"-n"}, Action::kUsageError, {}},
      {{"run"}, Action::kUsageError, {}},
      {{"-C", "a", "-x"}, Action::kUsageError, {"a"}},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += "[" + a + "]";
    CommandLine cl = ParseCommandLine(c.args);
    EXPECT_EQ(cl.action, c.action) << shown;
    EXPECT_EQ(cl.directories, c.directories) << shown;
    EXPECT_EQ(cl.action == Action::kUsageError, !cl.error.empty()) << shown;
  }
}

}  // namespace
