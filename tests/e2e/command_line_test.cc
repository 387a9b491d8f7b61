// The program's options, run as a sysop runs them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace {

using testing_support::RunProgramSplit;
using testing_support::ScratchDir;

// Nothing of a run may happen for these: no files, no run's lines.
TEST(CommandLineEndToEnd, HelpVersionAndUsageErrorsRunNothing) {
  struct Case {
    std::vector<std::string> args;
    int exit;
    bool usageOnStdout;
    bool usageOnStderr;
    std::string out;  // exact standard output when not the usage
  };
  const Case cases[] = {
      {{"-h"}, 0, true, false, ""},
      {{"--help"}, 0, true, false, ""},
      {{"-V"}, 0, false, false, "korridan 1.03\n"},
      {{"--version"}, 0, false, false, "korridan 1.03\n"},
      {{"--bogus"}, 64, false, true, ""},
      {{"-C"}, 64, false, true, ""},
      {{"-x"}, 64, false, true, ""},
      {{"-q", "--bogus"}, 64, false, true, ""},
      {{"-qn"}, 64, false, true, ""},
      // Wherever it stands, a wrong argument is a usage error.
      {{"-V", "-x"}, 64, false, true, ""},
      {{"-h", "--bogus"}, 64, false, true, ""},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    // A configuration is there: a run would write korridan.$$$.
    testing_support::WriteFile(dir / "KORRIDAN.CFG", "TIC tic\\\r\n");
    auto r = RunProgramSplit(KORRIDAN_BIN, dir.path(), {}, c.args);
    const std::string shown = c.args.front();
    EXPECT_EQ(r.exitCode, c.exit) << shown;
    if (c.usageOnStdout) {
      EXPECT_EQ(r.out.rfind("Usage: korridan", 0), 0u) << shown << "\n" << r.out;
      EXPECT_EQ(r.err, "") << shown;
    } else {
      EXPECT_EQ(r.out, c.out) << shown;
    }
    if (c.usageOnStderr) {
      EXPECT_NE(r.err.find("Usage: korridan"), std::string::npos) << shown << "\n" << r.err;
      EXPECT_EQ(r.err.rfind("korridan: ", 0), 0u) << shown << "\n" << r.err;
    }
    EXPECT_FALSE(testing_support::FileExistsOnHost(dir / "korridan.$$$")) << shown;
    EXPECT_FALSE(testing_support::FileExistsOnHost(dir / "Korridan.DAT")) << shown;
  }
}

TEST(CommandLineEndToEnd, WorkDirectoryIsEnteredFirst) {
  ScratchDir start;
  ScratchDir work;
  // Started elsewhere, the run finds its configuration in the -C directory
  // and leaves its files there.
  testing_support::WriteFile(work / "KORRIDAN.CFG", "TIC tic\\\r\n");
  std::filesystem::create_directories(work / "tic");
  auto missing = RunProgramSplit(KORRIDAN_BIN, start.path(), {}, {"-C", work / "nowhere"});
  EXPECT_EQ(missing.exitCode, 66);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("nowhere"), std::string::npos) << missing.err;

  auto run = RunProgramSplit(KORRIDAN_BIN, start.path(), {}, {"-C", work.path()});
  auto plain = RunProgramSplit(KORRIDAN_BIN, work.path());
  EXPECT_EQ(run.exitCode, plain.exitCode);
  EXPECT_EQ(run.out, plain.out);
  EXPECT_TRUE(testing_support::FileExistsOnHost(work / "korridan.$$$"));
  EXPECT_FALSE(testing_support::FileExistsOnHost(start / "korridan.$$$"));
  EXPECT_FALSE(testing_support::FileExistsOnHost(start / "Korridan.DAT"));
}

}  // namespace
