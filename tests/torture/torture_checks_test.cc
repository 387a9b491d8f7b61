// The sweeps' own checks must see what they are there to see: a lock of
// another process, a lost or changed message, damage that is more than a
// leak. A sweep whose checks saw nothing would pass for any program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "support/bbs_build.h"
#include "support/held_lock.h"
#include "support/scratch_dir.h"
#include "torture/call_gate.h"
#include "torture/torture_case.h"

namespace {

using namespace torture;
using testing_support::ParseRecordFile;
using testing_support::ReadFile;
using testing_support::WriteFile;

class TortureChecks : public ::testing::Test {
 protected:
  void SetUp() override { BuildSetup(); }
  testing_support::ScratchDir dir_;
};

TEST_F(TortureChecks, HeldLocksNamesTheLockOfAnotherProcess) {
  ASSERT_TRUE(HeldLocks().empty());
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t pid = fork();
  if (pid == 0) {
    char c = testing_support::HoldLock("MSG/GENERAL.HDR", 0, 12) >= 0 ? 'y' : 'n';
    (void)!write(ready[1], &c, 1);
    (void)!read(done[0], &c, 1);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  std::vector<std::string> held = HeldLocks();
  (void)!write(done[1], &c, 1);
  waitpid(pid, nullptr, 0);
  ASSERT_EQ(held.size(), 1u);
  EXPECT_NE(held[0].find("MSG/GENERAL.HDR: bytes from 0 (12 long)"), std::string::npos) << held[0];
  EXPECT_TRUE(HeldLocks().empty());
}

TEST_F(TortureChecks, LostMessagesSeesEveryWayOfLosingOne) {
  const auto before = ReadBase("FILES");
  ASSERT_TRUE(before.whole()) << before.Report();
  ASSERT_EQ(before.messages.size(), 2u);
  EXPECT_TRUE(LostMessages("FILES", before, before).empty());

  struct Case {
    const char* name;
    std::function<void(msgbase_check::BaseContents&)> change;
    const char* expected;
  };
  const Case cases[] = {
      {"gone", [](auto& b) { b.messages.erase(b.messages.begin()); }, "FILES message 1 is gone"},
      {"out of an index", [](auto& b) { b.messages[1].inStampIndex = false; },
       "FILES message 2 dropped out of an index"},
      {"text cut", [](auto& b) { b.messages[0].lines.pop_back(); },
       "FILES message 1 lost its text"},
      {"chain broken", [](auto& b) { b.messages[0].textWhole = false; },
       "FILES message 1 lost its text"},
      {"restamped", [](auto& b) { b.messages[1].header.stamp += 1; },
       "FILES message 2 has another header"},
  };
  for (const Case& c : cases) {
    auto after = before;
    c.change(after);
    std::vector<std::string> lost = LostMessages("FILES", before, after);
    ASSERT_EQ(lost.size(), 1u) << c.name;
    EXPECT_EQ(lost[0], c.expected) << c.name;
  }
}

// Takes the first record of a shared record file's free list out of it,
// marked as taken, and used by nothing: what an allocation leaves when the
// save after it stops.
void LeakFirstFree(const std::string& path) {
  auto image = ParseRecordFile(ReadFile(path));
  ASSERT_NE(image.firstFree, 0) << path;
  std::string& record = image.Record(image.firstFree);
  image.firstFree = testing_support::GetInt32(record, 2);
  record[0] = 0;
  WriteFile(path, image.Bytes());
}

// Marks the first record of the free list with `status` and leaves it on
// the list: 0 is what an allocation that stopped after its first write
// leaves.
void MarkFirstFree(const std::string& path, char status) {
  auto image = ParseRecordFile(ReadFile(path));
  ASSERT_NE(image.firstFree, 0) << path;
  image.Record(image.firstFree)[0] = status;
  WriteFile(path, image.Bytes());
}

TEST_F(TortureChecks, LeaksAreToleratedAndDamageIsNot) {
  struct Case {
    const char* name;
    std::function<void()> damage;
    bool sound;
    int leakedBlocks;
    int leakedHeaders;
    int halfTaken;
  };
  const Case cases[] = {
      {"a text block", [] { LeakFirstFree("MSG/FILES.MSG"); }, true, 1, 0, 0},
      {"a header record", [] { LeakFirstFree("MSG/FILES.HDR"); }, true, 0, 1, 0},
      {"both",
       [] {
         LeakFirstFree("MSG/FILES.MSG");
         LeakFirstFree("MSG/FILES.MSG");
         LeakFirstFree("MSG/FILES.HDR");
       },
       true, 2, 1, 0},
      {"a half-taken free record", [] { MarkFirstFree("MSG/FILES.MSG", 0); }, true, 0, 0, 1},
      {"a free record marked otherwise", [] { MarkFirstFree("MSG/FILES.HDR", 7); }, false, 0, 0, 0},
      {"a counter",
       [] {
         std::string hdr = ReadFile("MSG/FILES.HDR");
         hdr[12 + 83] = static_cast<char>(hdr[12 + 83] + 1);  // BaseInfo messageCount
         WriteFile("MSG/FILES.HDR", hdr);
       },
       false, 0, 0, 0},
  };
  const std::string pristine[] = {ReadFile("MSG/FILES.HDR"), ReadFile("MSG/FILES.MSG")};
  for (const Case& c : cases) {
    WriteFile("MSG/FILES.HDR", pristine[0]);
    WriteFile("MSG/FILES.MSG", pristine[1]);
    ASSERT_TRUE(SoundExceptLeaks("FILES").problems.empty()) << c.name;
    c.damage();
    EXPECT_FALSE(ReadBase("FILES").whole()) << c.name;
    Soundness s = SoundExceptLeaks("FILES");
    EXPECT_EQ(s.problems.empty(), c.sound) << c.name << ": " << JoinProblems(s.problems);
    EXPECT_EQ(s.leakedBlocks, c.leakedBlocks) << c.name;
    EXPECT_EQ(s.leakedHeaders, c.leakedHeaders) << c.name;
    EXPECT_EQ(s.halfTaken, c.halfTaken) << c.name;
  }
}

// Every entry of the call table is counted by the gate or named with the
// reason it is not; an entry added to the table and forgotten here would
// never be failed by the sweep.
TEST(CallGate, EveryEntryIsCountedOrNamedAsNotCounted) {
  EXPECT_EQ(UnaccountedCalls(GateTable()), std::vector<std::string>{});
  // The check itself: an entry put back to native is named.
  dos::Calls table = GateTable();
  table.rename = dos::NativeCalls().rename;
  EXPECT_EQ(UnaccountedCalls(table), std::vector<std::string>{"rename"});
}

}  // namespace
