#include <gtest/gtest.h>

#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace {

using testing_support::RunProgram;
using testing_support::ScratchDir;

TEST(ConfigurationEndToEnd, MissingConfigurationEndsNormallyAndTouchesNothing) {
  ScratchDir dir;
  auto r = RunProgram(KORRIDAN_BIN, dir.path());
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, "Could not locate KORRIDAN.CFG\n");
  EXPECT_FALSE(testing_support::FileExistsOnHost(dir / "Korridan.DAT"));
  EXPECT_FALSE(testing_support::FileExistsOnHost(dir / "korridan.$$$"));
}

}  // namespace
