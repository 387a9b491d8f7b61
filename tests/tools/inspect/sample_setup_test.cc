// The sample setup asks the call table about its target directory, so a
// failing host shows in its message and nothing is written.
#include "tools/inspect/sample_setup.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/dos.h"
#include "platform/dos_errors.h"
#include "support/dos_fixture.h"
#include "support/scratch_dir.h"

namespace {

using testing_support::ScratchDir;

// Replaces single entries of the DOS call table to make the setup fail at a chosen step, with a
// scratch directory as the place where nothing may appear.
class SampleSetupTest : public testing_support::DosTest {
 protected:
  // Turns the thrown message into a value to compare. An exception that is no runtime_error passes
  // through and fails the test.
  std::string Failure(const std::string& dir) {
    try {
      sample_setup::WriteSampleSetup(dir);
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "no failure";
  }
  ScratchDir dir_;
};

// The expected text carries the code the replaced entry returns, so the error must come through
// unchanged.
TEST_F(SampleSetupTest, ATargetThatCannotBeMadeIsNamedWithTheDosError) {
  dos::calls.hostMakeDirs = [](const std::string&) { return static_cast<int>(dos::kAccessDenied); };
  std::string target = dir_ / "demo";
  EXPECT_EQ(Failure(target), target + ": cannot be created: DOS error 5");
  EXPECT_FALSE(testing_support::FileExistsOnHost(target));
}

TEST_F(SampleSetupTest, ATargetThatCannotBeListedCountsAsNotEmpty) {
  // The directory exists and is empty, so only the refused listing can bring about the "not empty"
  // answer.
  dos::calls.hostList = [](const std::string&, std::vector<std::string>*) {
    return static_cast<int>(dos::kAccessDenied);
  };
  testing_support::MakeDirs(dir_ / "demo");
  EXPECT_EQ(Failure(dir_ / "demo"),
            dir_ / "demo: not empty; give a new or an empty directory");
  EXPECT_FALSE(testing_support::FileExistsOnHost(dir_ / "demo/KORRIDAN.CFG"));
}

}  // namespace
