/*
 * Walks a guard along lists of record numbers over a real shared file and checks which walks it
 * accepts as links and which it stops as damage. The fixture builds the file and opens it; Visit
 * feeds a walk to the guard and turns a stopped run into its exit code. A guard remembers its walk
 * from one Visit to the next until Restart, so a test may continue a walk in pieces.
 */
#include "share/link_guard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "share_fakes.h"
#include "support/bbs_build.h"

namespace {

using share_test::ShareTest;
using testing_support::RecordFileImage;

constexpr uint16_t kLength = 16;

class LinkGuardTest : public ShareTest {
 protected:
  void SetUp() override {
    ShareTest::SetUp();
    RecordFileImage image(kLength, 12);
    // Records are numbered from 1, so 1 to 100 are valid and both 0 and 101 lie outside the file.
    for (int i = 0; i < 100; ++i) image.Add();
    testing_support::WriteFile("T.DAT", image.Bytes());
    file_.file.path = "T.DAT";
    ASSERT_TRUE(OpenShared(file_));
  }
  void TearDown() override {
    // The file is closed first because the counting close wrapper writes through a pointer that
    // ShareTest::TearDown sets to null.
    CloseShared(file_);
    ShareTest::TearDown();
  }

  // Visits `walk` in order; answers the exit code of the stop, 0 for none.
  int Visit(LinkGuard& guard, const std::vector<int32_t>& walk) {
    testing_support::CatchRunEnd catcher;
    try {
      for (int32_t r : walk) guard.Visit(r);
    } catch (const testing_support::RunEnded& e) {
      return e.code;
    }
    return 0;
  }

  SharedFile file_;
};

std::vector<int32_t> Records(int32_t from, int32_t to) {
  std::vector<int32_t> v;
  for (int32_t r = from; r <= to; ++r) v.push_back(r);
  return v;
}

// The list is taken by value and returned longer: Then(Records(1, 60), 50) is 1 to 60 and then 50
// again, so only the 61st visit is wrong.
std::vector<int32_t> Then(std::vector<int32_t> v, int32_t r) {
  v.push_back(r);
  return v;
}

// Short walks and long ones are checked alike, whatever record comes back.
TEST_F(LinkGuardTest, AWalkThatComesBackOrLeavesTheFileIsDamage) {
  struct Case {
    const char* what;
    std::vector<int32_t> walk;
    bool damaged;
  };
  const Case cases[] = {
      {"a short walk", Records(1, 20), false},
      {"a long walk", Records(1, 100), false},
      {"back to the first of a short walk", Then(Records(1, 20), 1), true},
      {"back to the first of a long walk", Then(Records(1, 60), 1), true},
      {"back to one visited after the walk grew long", Then(Records(1, 60), 50), true},
      {"record 0", {4, 0}, true},
      {"beyond the records", {4, 101}, true},
  };
  for (const Case& c : cases) {
    console_.clear();
    // Each case gets its own guard, since records visited in one case would count as repeats in
    // the next.
    LinkGuard guard(file_);
    EXPECT_EQ(Visit(guard, c.walk), c.damaged ? 2 : 0) << c.what;
    EXPECT_EQ(console_, c.damaged ? "READ Error 100 on file T.DAT\n" : "") << c.what;
  }
}

TEST_F(LinkGuardTest, ARestartedWalkMayVisitTheSameRecordsAgain) {
  LinkGuard guard(file_);
  ASSERT_EQ(Visit(guard, Records(1, 60)), 0);
  // Without the restart, record 1 would be a return to the walk just made and end the run with
  // code 2.
  guard.Restart();
  EXPECT_EQ(Visit(guard, Records(1, 60)), 0);
  guard.Restart();
  EXPECT_EQ(Visit(guard, {7, 8}), 0);
}

// The count is taken once, under the lock, and caught up only when a link
// leads beyond it: a record another node appended since is followed.
TEST_F(LinkGuardTest, RecordsAnotherNodeAppendedAreFollowed) {
  ASSERT_TRUE(LockShared(file_));
  LinkGuard guard(file_);
  ASSERT_EQ(Visit(guard, {5}), 0);
  std::string bytes = testing_support::ReadFile(dir_ / "T.DAT");
  // Two records of 16 bytes make the last valid number 102. They are written past the guard's own
  // handle, as another node would.
  bytes += std::string(2 * kLength, 'n');
  testing_support::WriteFile(dir_ / "T.DAT", bytes);
  EXPECT_EQ(Visit(guard, {6, 102}), 0);
  // The caught-up count is still a limit: 103 is beyond the 102 records now in the file.
  EXPECT_EQ(Visit(guard, {103}), 2);
  UnlockShared(file_);
}

}  // namespace
