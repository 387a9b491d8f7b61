// The run driver in this process, where a test can hold the clock.
#include "app/run.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "index/index_lock.h"
#include "platform/dos.h"
#include "platform/dos_errors.h"
#include "platform/exit_codes.h"
#include "support/dos_fixture.h"
#include "support/run_end.h"
#include "support/scratch_dir.h"

namespace {

uint32_t fakeTicks = 0;
uint32_t FakeTicks() { return fakeTicks += 3; }
void FixedDate(dos::Date* d) { *d = {2026, 12, 22, 2}; }
void FixedTime(dos::Time* t) { *t = {14, 37, 0, 0}; }

class RunDriver : public testing_support::DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    console::SetNoteCapture(&notes_);
    dos::calls.ticks = &FakeTicks;
    dos::calls.idle = [] {};
    dos::calls.getDate = &FixedDate;
    dos::calls.getTime = &FixedTime;
  }
  testing_support::ScratchDir dir_;
  std::string notes_;
};

// A run that finds the index held says so in one line of the log before
// its end line, with the exit code a batch file tests.
TEST_F(RunDriver, ALogOfARunThatFoundTheIndexHeld) {
  testing_support::WriteFile(dir_ / "KORRIDAN.CFG", "TIC tic\\\r\nLOG korridan.log\r\n");
  dos::Handle other = dos::kNoHandle;
  ASSERT_EQ(dos::Create(kIndexFileName, &other), dos::kOk);
  ASSERT_EQ(dos::LockRange(other, dos::LockMode::kLock, index_file::kRunLockOffset, 1), dos::kOk);
  auto end = testing_support::ExpectRunEnd([] { RunAnnouncer(); });
  dos::Close(other);
  EXPECT_EQ(end.code, rt::kExitIndexBusy);
  std::string log = testing_support::ReadFile(dir_ / "korridan.log");
  EXPECT_TRUE(std::regex_match(
      log,
      std::regex("\\* 22 Dec 14:37:00 \\[korridan\\] korridan 1\\.03 started in .*\n"
                 "! 22 Dec 14:37:00 \\[korridan\\] another run holds Korridan\\.DAT; waited 60 "
                 "seconds, nothing was written\n"
                 "\\* 22 Dec 14:37:00 \\[korridan\\] end: 0 files totalling 0 bytes, exit "
                 "code 75\n")))
      << log;
  EXPECT_EQ(console_, "");
}

}  // namespace
