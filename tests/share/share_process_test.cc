// Several processes on one shared record file, as several nodes of the host
// BBS would be. The children are forks of this test binary; they leave
// through _exit so that nothing of the test harness runs twice.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "share/shared_file.h"
#include "share_fakes.h"
#include "support/bbs_build.h"
#include "support/node_processes.h"

namespace {

using share_test::ShareTest;
using testing_support::ParseRecordFile;
using testing_support::ReadFile;
using testing_support::RecordFileImage;
using testing_support::WriteFile;

constexpr uint16_t kLength = 16;

class ShareProcessTest : public ShareTest {};

TEST_F(ShareProcessTest, HeaderLockHeldByAnotherProcessIsGivenUpOnAfterFortySixAttempts) {
  WriteFile("T.DAT", RecordFileImage(kLength, 12).Bytes());
  SharedFile f;
  f.file.path = "T.DAT";
  ASSERT_TRUE(OpenShared(f));

  int held[2], release[2];
  ASSERT_EQ(pipe(held), 0);
  ASSERT_EQ(pipe(release), 0);
  std::vector<pid_t> node = testing_support::StartNodes(1, [&](int) {
    ByteFile mine;
    mine.path = "T.DAT";
    if (OpenByteFile(mine) != 0) return 3;
    if (dos::LockRange(mine.handle, dos::LockMode::kLock, 0, 12) != 0) return 4;
    char c = 'L';
    if (write(held[1], &c, 1) != 1) return 5;
    if (read(release[0], &c, 1) < 0) return 6;
    return 0;
  });
  ASSERT_EQ(node.size(), 1u);
  const pid_t pid = node[0];
  close(held[1]);
  close(release[0]);
  char c = 0;
  ASSERT_EQ(read(held[0], &c, 1), 1);

  log_ = {};
  EXPECT_FALSE(LockShared(f));
  EXPECT_EQ(log_.locks, 46);
  EXPECT_EQ(f.lockDepth, 0);
  EXPECT_EQ(console_, "LOCK Error 33 on file T.DAT\n");

  // The run goes on; once the other process lets go the lock is granted.
  ASSERT_EQ(write(release[1], "x", 1), 1);
  EXPECT_EQ(testing_support::NodeExitStatus(pid), 0);
  EXPECT_TRUE(LockShared(f));
  CloseShared(f);
  close(held[0]);
  close(release[1]);
}

TEST_F(ShareProcessTest, ProcessesAllocatingAtOnceGetDistinctRecordsAndLeaveASoundFreeList) {
  constexpr int kChildren = 4;
  constexpr int kEach = 40;
  WriteFile("T.DAT", RecordFileImage(kLength, 12).Bytes());

  int numbers[2];
  ASSERT_EQ(pipe(numbers), 0);
  std::vector<pid_t> pids = testing_support::StartNodes(kChildren, [&](int child) {
    close(numbers[0]);
    // A pause of a few short sleeps instead of half a second, but long
    // enough that a sibling descheduled while it holds the lock on a
    // loaded machine does not use up all the opener's attempts.
    SetWaitMethod(2);
    static uint32_t now;
    now = 0;
    dos::calls.ticks = [] { return ++now / 4; };
    SharedFile f;
    f.file.path = "T.DAT";
    if (!OpenShared(f)) return 3;
    for (int k = 0; k < kEach; ++k) {
      if (!LockShared(f)) return 4;
      int32_t r = AllocateRecord(f);
      if (r == 0) return 5;
      uint8_t rec[kLength] = {};
      rec[6] = static_cast<uint8_t>(child);
      rec[7] = static_cast<uint8_t>(k);
      WriteRecord(f, r, rec);
      UnlockShared(f);
      if (write(numbers[1], &r, sizeof r) != sizeof r) return 6;
      usleep(500);  // a node does other work between two saves
    }
    CloseShared(f);
    return 0;
  });
  ASSERT_EQ(pids.size(), static_cast<size_t>(kChildren));
  close(numbers[1]);
  std::vector<int32_t> got;
  int32_t r;
  while (read(numbers[0], &r, sizeof r) == sizeof r) got.push_back(r);
  close(numbers[0]);
  for (pid_t pid : pids) EXPECT_EQ(testing_support::NodeExitStatus(pid), 0);

  ASSERT_EQ(got.size(), static_cast<size_t>(kChildren * kEach));
  std::set<int32_t> distinct(got.begin(), got.end());
  EXPECT_EQ(distinct.size(), got.size()) << "a record was handed out twice";
  EXPECT_EQ(*distinct.begin(), 1);
  EXPECT_EQ(*distinct.rbegin(), kChildren * kEach);

  RecordFileImage image = ParseRecordFile(ReadFile(dir_ / "T.DAT"));
  std::vector<int> perChild(kChildren, 0);
  for (int32_t n = 1; n <= kChildren * kEach; ++n) {
    const std::string& rec = image.Record(n);
    EXPECT_EQ(rec[0], 0) << "record " << n;
    int owner = static_cast<uint8_t>(rec[6]);
    ASSERT_LT(owner, kChildren) << "record " << n;
    ++perChild[static_cast<size_t>(owner)];
  }
  EXPECT_EQ(perChild, std::vector<int>(kChildren, kEach));
  // The list was refilled when the last allocation emptied it.
  std::vector<int32_t> list;
  for (int32_t n = image.firstFree; n != 0 && list.size() <= image.records.size();
       n = testing_support::GetInt32(image.Record(n), 2)) {
    EXPECT_EQ(static_cast<uint8_t>(image.Record(n)[0]), 255);
    list.push_back(n);
  }
  std::vector<int32_t> expected;
  for (int32_t n = kChildren * kEach + 1; n <= kChildren * kEach + 16; ++n) expected.push_back(n);
  EXPECT_EQ(list, expected);
  EXPECT_EQ(image.Count(), kChildren * kEach + 16);
  EXPECT_EQ(image.tail, "");
}

}  // namespace
