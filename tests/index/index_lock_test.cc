// The run lock: a second holder of Korridan.DAT (another run, the
// inspection tool) is waited for on the tick clock, and a file renamed
// away during the wait is left for the one now at the path.
#include "index/index_lock.h"

#include <gtest/gtest.h>

#include <string>

#include "index/hatch_index.h"
#include "index/index_test_util.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/dos_errors.h"
#include "platform/exit_codes.h"
#include "support/dos_fixture.h"
#include "support/run_end.h"
#include "support/scratch_dir.h"

namespace {

using index_test::Header;
using index_test::kFile;
using index_test::Node;

// A clock that moves one tick per reading, across midnight if it starts
// near it.
uint32_t fakeTicks = 0;
uint32_t FakeTicks() {
  fakeTicks = (fakeTicks + 1) % index_file::kTicksPerDay;
  return fakeTicks;
}
void NoIdle() {}

// Another holder: its own open file description of the index.
dos::Handle other = dos::kNoHandle;
void HoldLock(const std::string& path) {
  ASSERT_EQ(dos::Open(path, dos::Access::kReadWrite, &other), dos::kOk);
  ASSERT_EQ(dos::LockRange(other, dos::LockMode::kLock, index_file::kRunLockOffset, 1), dos::kOk);
}
void Release() {
  if (other == dos::kNoHandle) return;
  dos::Close(other);
  other = dos::kNoHandle;
}

int pauses = 0;
int releaseAfter = 0;
void (*onRelease)() = nullptr;
void CountingPause(int16_t ticks) {
  for (int16_t i = 0; i < ticks; ++i) dos::Ticks();
  if (++pauses == releaseAfter) {
    if (onRelease != nullptr) onRelease();
    Release();
  }
}

class IndexLockTest : public testing_support::DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    console::SetNoteCapture(&sysop_);
    dos::calls.ticks = FakeTicks;
    dos::calls.idle = NoIdle;
    pauses = 0;
    releaseAfter = 0;
    onRelease = nullptr;
  }
  void TearDown() override {
    Release();
    DosTest::TearDown();
  }
  void Put(const std::string& bytes) { testing_support::WriteFile(dir_ / kFile, bytes); }
  std::string Bytes() { return testing_support::ReadFile(dir_ / kFile); }

  testing_support::ScratchDir dir_;
  std::string sysop_;
};

TEST_F(IndexLockTest, AHolderForTheWholeWaitEndsTheRunWith75AndNothingWritten) {
  const std::string file = Header(0, 1, 0) + Node(0, 0, 0, "M");
  // Also across midnight, where the tick count starts again from 0.
  for (uint32_t start : {1000u, index_file::kTicksPerDay - 300}) {
    for (index_file::PauseFn pause :
         {index_file::PauseFn(nullptr), index_file::PauseFn(&CountingPause)}) {
      SCOPED_TRACE(std::to_string(start) + (pause ? " pause" : " idle"));
      Put(file);
      HoldLock(kFile);
      sysop_.clear();
      fakeTicks = start;
      testing_support::RunEnded e =
          testing_support::ExpectRunEnd([&] { OpenIndex(kFile, 0, pause); });
      EXPECT_EQ(e.code, rt::kExitIndexBusy);
      EXPECT_FALSE(e.runtimeError);
      uint32_t waited = (fakeTicks + index_file::kTicksPerDay - start) % index_file::kTicksPerDay;
      EXPECT_GE(waited, index_file::kRunLockWaitTicks);
      EXPECT_LT(waited, index_file::kRunLockWaitTicks + 100);
      EXPECT_EQ(sysop_,
                "korridan: another run holds Korridan.DAT; waited 60 seconds, nothing was "
                "written\n");
      EXPECT_EQ(console_, "");
      EXPECT_TRUE(Bytes() == file);
      Release();
    }
  }
}

// The lock is given up during the wait: the run goes on with the file as
// the other holder left it, and now holds the lock itself.
TEST_F(IndexLockTest, ARunThatGetsTheLockAfterWaitingGoesOn) {
  Put(Header(0, 1, 0) + Node(0, 0, 0, "M"));
  HoldLock(kFile);
  releaseAfter = 3;
  HatchIndex ix = OpenIndex(kFile, 0, &CountingPause);
  EXPECT_EQ(pauses, 3);
  EXPECT_EQ(FindKey(ix, "M"), 1);
  dos::Handle probe = dos::kNoHandle;
  ASSERT_EQ(dos::Open(kFile, dos::Access::kReadWrite, &probe), dos::kOk);
  EXPECT_EQ(dos::LockRange(probe, dos::LockMode::kLock, index_file::kRunLockOffset, 1),
            dos::kLockViolation);
  CloseIndex(ix);
  EXPECT_EQ(dos::LockRange(probe, dos::LockMode::kLock, index_file::kRunLockOffset, 1), dos::kOk);
  dos::Close(probe);
  EXPECT_EQ(sysop_, "");
}

// A repair puts a new file in place of the one a run waits for: the run
// must use the new one, not the old one that no name leads to any more.
TEST_F(IndexLockTest, AFileReplacedDuringTheWaitIsLeftForTheNewOne) {
  Put(Header(0, 1, 0) + Node(0, 0, 0, "OLD"));
  HoldLock(kFile);
  releaseAfter = 2;
  onRelease = [] {
    testing_support::WriteFile("Korridan.NEW", Header(0, 1, 0) + Node(0, 0, 0, "NEW"));
    ASSERT_EQ(dos::Rename("Korridan.NEW", kFile), dos::kOk);
  };
  HatchIndex ix = OpenIndex(kFile, 0, &CountingPause);
  EXPECT_EQ(FindKey(ix, "NEW"), 1);
  EXPECT_EQ(FindKey(ix, "OLD"), 0);
  CloseIndex(ix);
}

// Two runs that find no index both create it: the later one opens what the
// first made instead of truncating it, and an empty file gets its header.
int opensMissing = 0;
int OpenFirstMissing(const std::string& path, dos::Access access, dos::Handle* out) {
  if (opensMissing-- > 0) return dos::kFileNotFound;
  return dos::NativeCalls().open(path, access, out);
}

TEST_F(IndexLockTest, CreatingNeverTruncatesAndAnEmptyFileGetsItsHeader) {
  const std::string made = Header(0, 1, 0) + Node(0, 0, 0, "MADE");
  Put(made);
  opensMissing = 1;
  dos::calls.open = OpenFirstMissing;
  HatchIndex ix = OpenIndex(kFile, 0);
  EXPECT_EQ(FindKey(ix, "MADE"), 1);
  CloseIndex(ix);
  EXPECT_TRUE(Bytes() == made);

  Put("");
  HatchIndex empty = OpenIndex(kFile, 7);
  EXPECT_EQ(empty.payloadSize, 7);
  CloseIndex(empty);
  EXPECT_TRUE(Bytes() == Header(7, 0, 0));
}

}  // namespace
