#include <gtest/gtest.h>

#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace {

using testing_support::RunProgram;
using testing_support::ScratchDir;

TEST(ConfigurationEndToEnd, MissingConfigurationEndsWith66AndTouchesNothing) {
  ScratchDir dir;
  auto r = RunProgram(KORRIDAN_BIN, dir.path());
  EXPECT_EQ(r.exitCode, 66);  // and no line of the fatal-error reporter
  EXPECT_EQ(r.output, "Could not locate KORRIDAN.CFG\n");
  EXPECT_FALSE(testing_support::FileExistsOnHost(dir / "Korridan.DAT"));
  EXPECT_FALSE(testing_support::FileExistsOnHost(dir / "korridan.$$$"));
}

}  // namespace
