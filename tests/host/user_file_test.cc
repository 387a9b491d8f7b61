/*
 * Exercises opening and closing the user file, and the exit step that closes it when the run ends.
 * Tests write a host setup, load it, then open the file; three of them halt inside RunEnd and
 * check what the exit chain left behind.
 */
#include "host/user_file.h"

#include <gtest/gtest.h>

#include "host_test_fixture.h"
#include "platform/runtime.h"

namespace {

using host_test::HostTest;

int unlocks = 0;
bool earlierStepRan = false;

class UserFileTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    rt::ResetExitChain();  // no step but this module's and the one before it
    unlocks = 0;
    earlierStepRan = false;
    // Counts unlocks but still passes every call on, so real locking takes place.
    dos::calls.lock = [](dos::Handle h, dos::LockMode mode, int64_t pos, int64_t len) {
      if (mode == dos::LockMode::kUnlock) ++unlocks;
      return dos::NativeCalls().lock(h, mode, pos, len);
    };
    // Registered ahead of UserFileStartup, so the flag shows that the module's exit step lets
    // earlier ones run.
    rt::AddExitStep([] { earlierStepRan = true; });
    UserFileStartup();
  }
};

TEST_F(UserFileTest, OpensInTheDataDirectory) {
  bbs_.config.DataDir = "DATA\\";
  bbs_.dataDir = dir_ / "DATA";
  WriteHost(bbs_);
  ASSERT_TRUE(Load());
  EXPECT_TRUE(OpenUserFile());
  EXPECT_EQ(UserFile().file.path, "DATA\\USER.SL2");
  CloseUserFile();
  EXPECT_FALSE(UserFile().isOpen);
}

TEST_F(UserFileTest, MissingUserFileIsAQuietFailure) {
  bbs_.writeUser = false;
  WriteHost(bbs_);
  ASSERT_TRUE(Load());
  EXPECT_FALSE(OpenUserFile());
  EXPECT_EQ(console_, "");
}

TEST_F(UserFileTest, EndOfTheRunClosesTheFileReleasesItsLockAndRunsTheEarlierStep) {
  WriteHost(bbs_);
  ASSERT_TRUE(Load());
  ASSERT_TRUE(OpenUserFile());
  SetSharingEnabled(true);
  ASSERT_TRUE(LockShared(UserFile()));
  // Taken twice on purpose: the end of the run must still issue one unlock, not two.
  ASSERT_TRUE(LockShared(UserFile()));
  // Drops closes counted during setup, leaving only those made at the end.
  calls_.closes = 0;
  auto end = RunEnd([] { rt::Halt(2); });
  EXPECT_EQ(end.code, 2);
  EXPECT_FALSE(UserFile().isOpen);
  EXPECT_EQ(unlocks, 1);
  EXPECT_EQ(calls_.closes, 1);
  EXPECT_TRUE(earlierStepRan);
}

TEST_F(UserFileTest, StartingTwiceRegistersOneExitStep) {
  // SetUp has already made the first call.
  UserFileStartup();
  WriteHost(bbs_);
  ASSERT_TRUE(Load());
  ASSERT_TRUE(OpenUserFile());
  auto end = RunEnd([] { rt::Halt(2); });
  EXPECT_EQ(end.code, 2);
  EXPECT_FALSE(UserFile().isOpen);
  EXPECT_TRUE(earlierStepRan);
}

TEST_F(UserFileTest, ClosingAClosedUserFileDoesNothingAtTheEndEither) {
  WriteHost(bbs_);
  ASSERT_TRUE(Load());
  ASSERT_TRUE(OpenUserFile());
  CloseUserFile();
  // Zeroed after the real close, so both the repeated close and the exit step must add nothing.
  calls_.closes = 0;
  CloseUserFile();
  RunEnd([] { rt::Halt(0); });
  EXPECT_EQ(calls_.closes, 0);
  EXPECT_TRUE(earlierStepRan);
}

}  // namespace
