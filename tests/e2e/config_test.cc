#include <gtest/gtest.h>

#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace {

using testing_support::RunProgramSplit;
using testing_support::ScratchDir;

TEST(ConfigurationEndToEnd, MissingConfigurationEndsWith66AndTouchesNothing) {
  ScratchDir dir;
  auto r = RunProgramSplit(KORRIDAN_BIN, dir.path());
  EXPECT_EQ(r.exitCode, 66);  // and no line of the fatal-error reporter
  EXPECT_EQ(r.out, "Could not locate KORRIDAN.CFG\n");
  // The sysop hears where it was looked for.
  EXPECT_EQ(r.err, "korridan: no KORRIDAN.CFG in " + dir.path() +
                       "; start korridan in the directory that holds it, or give -C DIR\n");
  EXPECT_FALSE(testing_support::FileExistsOnHost(dir / "Korridan.DAT"));
  EXPECT_FALSE(testing_support::FileExistsOnHost(dir / "korridan.$$$"));
}

}  // namespace
