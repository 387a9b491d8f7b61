// The run driver in this process, where a test can hold the clock.
#include "app/run.h"
#include "index/index_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <regex>
#include <string>

#include "index/index_lock.h"
#include "platform/dos.h"
#include "platform/dos_errors.h"
#include "platform/exit_codes.h"
#include "support/dos_fixture.h"
#include "support/module_state.h"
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

// A run that finds the index held says so on standard error and in the
// log, once after 5 seconds and once at the end of the wait, with the exit
// code a batch file tests.
TEST_F(RunDriver, ALogOfARunThatFoundTheIndexHeld) {
  testing_support::WriteFile(dir_ / "KORRIDAN.CFG", "TIC \r\nLOG korridan.log\r\n");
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
                 "! 22 Dec 14:37:00 \\[korridan\\] another run holds Korridan\\.DAT; waiting up "
                 "to 60 seconds for it to end\n"
                 "! 22 Dec 14:37:00 \\[korridan\\] another run holds Korridan\\.DAT; waited 60 "
                 "seconds, nothing was written\n"
                 "\\* 22 Dec 14:37:00 \\[korridan\\] end: 0 files totalling 0 bytes, exit "
                 "code 75\n")))
      << log;
  EXPECT_EQ(console_, "");
  EXPECT_EQ(notes_,
            "korridan: another run holds Korridan.DAT; waiting up to 60 seconds for it to end\n"
            "korridan: another run holds Korridan.DAT; waited 60 seconds, nothing was written\n");
}

// Under -q the wait is told only at its end.
TEST_F(RunDriver, AQuietRunTellsOfTheWaitOnlyAtItsEnd) {
  testing_support::WriteFile(dir_ / "KORRIDAN.CFG", "TIC \r\n");
  dos::Handle other = dos::kNoHandle;
  ASSERT_EQ(dos::Create(kIndexFileName, &other), dos::kOk);
  ASSERT_EQ(dos::LockRange(other, dos::LockMode::kLock, index_file::kRunLockOffset, 1), dos::kOk);
  console::SetQuiet(true);
  auto end = testing_support::ExpectRunEnd([] { RunAnnouncer(); });
  console::SetQuiet(false);
  dos::Close(other);
  EXPECT_EQ(end.code, rt::kExitIndexBusy);
  EXPECT_EQ(notes_,
            "korridan: another run holds Korridan.DAT; waited 60 seconds, nothing was written\n");
}

// A TIC directory whose listing fails part-way: the run announces what it
// found and ends with 74, a plain code the reporter says nothing for; the
// files left out come with the next run, which ends 0.
TEST_F(RunDriver, AListingThatFailedPartWayEndsWith74) {
  testing_support::WriteFile(dir_ / "KORRIDAN.CFG", "TIC tic\\\r\nOUTBOUND out\\\r\n");
  testing_support::WriteFile(dir_ / "tic/A.TIC", "Area A\r\nFile ONE.ZIP\r\n");
  testing_support::WriteFile(dir_ / "tic/SUB/B.TIC", "Area A\r\nFile TWO.ZIP\r\n");
  testing_support::WriteFile(dir_ / "out/ONE.ZIP", "1");
  testing_support::WriteFile(dir_ / "out/TWO.ZIP", "22");
  dos::calls.hostListKinds = [](const std::string& dir, std::vector<dos::HostEntry>* entries) {
    if (dir.size() >= 7 && dir.compare(dir.size() - 7, 7, "tic/SUB") == 0) {
      return static_cast<int>(dos::kGeneralFailure);
    }
    return dos::NativeCalls().hostListKinds(dir, entries);
  };
  auto failed = testing_support::ExpectRunEnd([] { RunAnnouncer(); });
  EXPECT_EQ(failed.code, rt::kExitListingFailed);
  EXPECT_FALSE(failed.runtimeError);
  EXPECT_NE(console_.find("-- 1 files totalling 1 bytes"), std::string::npos) << console_;
  EXPECT_EQ(console_.find("Runtime error"), std::string::npos) << console_;

  dos::calls.hostListKinds = dos::NativeCalls().hostListKinds;
  console_.clear();
  auto next = testing_support::ExpectRunEnd([] { RunAnnouncer(); });
  EXPECT_EQ(next.code, 0);
  EXPECT_NE(console_.find("-- 1 files totalling 2 bytes"), std::string::npos) << console_;
}

// A quiet run that found nothing new shows its totals when it ends in a
// failure all the same: 74 is one, so cron hears of it.
TEST_F(RunDriver, AQuietRunThatFailsWithNothingNewShowsItsTotals) {
  testing_support::WriteFile(dir_ / "KORRIDAN.CFG", "TIC tic\\\r\n");
  testing_support::WriteFile(dir_ / "tic/SUB/B.TIC", "Area A\r\nFile TWO.ZIP\r\n");
  dos::calls.hostListKinds = [](const std::string& dir, std::vector<dos::HostEntry>* entries) {
    if (dir.size() >= 7 && dir.compare(dir.size() - 7, 7, "tic/SUB") == 0) {
      return static_cast<int>(dos::kGeneralFailure);
    }
    return dos::NativeCalls().hostListKinds(dir, entries);
  };
  console::SetQuiet(true);
  auto failed = testing_support::ExpectRunEnd([] { RunAnnouncer(); });
  console::SetQuiet(false);
  EXPECT_EQ(failed.code, rt::kExitListingFailed);
  EXPECT_EQ(console_, "-- 0 files totalling 0 bytes\n");
}

// Another run's lock on the index: given up within the minute, the run
// goes on and announces; held for the whole minute, the run ends with 75
// and has written nothing, neither the announcement nor the index.
uint32_t releaseAt = 0;
dos::Handle holder = dos::kNoHandle;
uint32_t TicksThatRelease() {
  fakeTicks += 3;
  if (holder != dos::kNoHandle && fakeTicks >= releaseAt) {
    dos::LockRange(holder, dos::LockMode::kUnlock, index_file::kRunLockOffset, 1);
    dos::Close(holder);
    holder = dos::kNoHandle;
  }
  return fakeTicks;
}

TEST_F(RunDriver, AnotherRunsLockIsWaitedForAMinuteAndNoLonger) {
  testing_support::WriteFile(dir_ / "KORRIDAN.CFG", "TIC tic\\\r\nOUTBOUND out\\\r\n");
  testing_support::WriteFile(dir_ / "tic/A.TIC", "Area NEWS\r\nFile NEW.ZIP\r\nDesc new\r\n");
  testing_support::WriteFile(dir_ / "out/NEW.ZIP", "new");
  dos::calls.ticks = &TicksThatRelease;
  struct Wait {
    const char* name;
    uint32_t heldTicks;  // after the run starts; 0: for good
    int code;
  };
  const Wait waits[] = {{"givenUpAfter55Seconds", 1000, -1}, {"heldForGood", 0, rt::kExitIndexBusy}};
  for (const Wait& w : waits) {
    SCOPED_TRACE(w.name);
    std::remove((dir_ / "korridan.$$$").c_str());
    std::remove((dir_ / "Korridan.DAT").c_str());
    ASSERT_EQ(dos::Create(kIndexFileName, &holder), dos::kOk);
    ASSERT_EQ(dos::LockRange(holder, dos::LockMode::kLock, index_file::kRunLockOffset, 1), dos::kOk);
    releaseAt = w.heldTicks == 0 ? UINT32_MAX : fakeTicks + w.heldTicks;
    notes_.clear();
    auto end = testing_support::ExpectRunEnd([] { RunAnnouncer(); });
    if (holder != dos::kNoHandle) {
      dos::Close(holder);
      holder = dos::kNoHandle;
    }
    testing_support::ResetModuleState();
    if (w.code == rt::kExitIndexBusy) {
      EXPECT_EQ(end.code, rt::kExitIndexBusy);
      EXPECT_FALSE(testing_support::FileExistsOnHost(dir_ / "korridan.$$$"));
      EXPECT_EQ(testing_support::ReadFile(dir_ / "Korridan.DAT"), "");
      EXPECT_NE(notes_.find("Korridan.DAT"), std::string::npos) << notes_;
    } else {
      // No SUB line and no host: the announcement file and the index are
      // the whole run.
      EXPECT_TRUE(testing_support::FileExistsOnHost(dir_ / "korridan.$$$"));
      EXPECT_EQ(testing_support::ReadFile(dir_ / "Korridan.DAT").size(), 12u + 49) << notes_;
    }
  }
}

}  // namespace
