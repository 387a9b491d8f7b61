// Two runs on one Korridan.DAT: the second waits for the first's lock and
// then goes on, so the first run's files are "Allready hatched!" to it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "support/announce_tree.h"
#include "support/held_lock.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace {

using namespace testing_support;

// Holds the run lock the way a run does: one byte far beyond the data, on
// this process's own open file description.
int HoldRunLock(const std::string& path) {
  return testing_support::HoldLock(path, int64_t{1} << 62, 1);
}

TEST(IndexLockEndToEnd, ASecondRunWaitsForTheLockAndThenGoesOn) {
  ScratchDir dir;
  WriteFile(dir / "KORRIDAN.CFG", "TIC tic\\\r\nOUTBOUND out\\\r\n");
  WriteFile(dir / "tic/A.TIC", TicText("AREA", "NEW.ZIP", "A new file"));
  WriteFile(dir / "out/NEW.ZIP", "new");
  ASSERT_EQ(RunProgram(KORRIDAN_BIN, dir.path()).exitCode, 0);
  const std::string index = ReadFile(dir / "Korridan.DAT");
  ASSERT_EQ(index.size(), 12u + 49);
  ASSERT_EQ(unlink((dir / "korridan.$$$").c_str()), 0);

  int fd = HoldRunLock(dir / "Korridan.DAT");
  ASSERT_GE(fd, 0);
  // While the lock is held, the run has not begun its announcement.
  std::atomic<bool> waiting{false};
  std::thread holder([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    waiting = !FileExistsOnHost(dir / "korridan.$$$");
    close(fd);
  });
  RunResult r = RunProgram(KORRIDAN_BIN, dir.path());
  holder.join();
  EXPECT_TRUE(waiting);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("NEW.ZIP  -- Allready hatched!\n"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("korridan:"), std::string::npos) << r.output;
  EXPECT_TRUE(ReadFile(dir / "Korridan.DAT") == index);
}

}  // namespace
