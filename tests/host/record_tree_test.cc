/*
 * Checks SearchTree on a small file of linked records: where the descent ends, which records it
 * reports, how many it reads, and that damaged links stop the run. Write builds the file, links it
 * by name, applies optional damage and opens it as file_. Search then puts a name into an
 * otherwise blank record and descends with ByName as the ordering. A read hook counts reads from
 * the data start on, so header reads do not blur the count of levels visited.
 */
#include "host/record_tree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host_test_fixture.h"
#include "support/bbs_build.h"
#include "util/keys.h"

namespace {

using host_test::HostTest;
using testing_support::RecordFileImage;

constexpr uint16_t kLength = 40;
constexpr size_t kName = 17;
constexpr size_t kNameCapacity = 8;

// Key and node are both whole record images, so the name sits at the same offset in each. Before
// means that the key sorts before the node and the search goes left.
TreeOrder ByName(const uint8_t* key, const uint8_t* node) {
  std::string a = coding::DecodeCounted(key + kName, kNameCapacity);
  std::string b = coding::DecodeCounted(node + kName, kNameCapacity);
  int c = CompareKeys(a, b);
  return c < 0 ? TreeOrder::Before : c == 0 ? TreeOrder::Found : TreeOrder::After;
}

int recordReads = 0;

class RecordTreeTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    recordReads = 0;
    dos::calls.read = [](dos::Handle h, int64_t pos, void* buf, size_t count, size_t* done) {
      if (pos >= 24) ++recordReads;
      return dos::NativeCalls().read(h, pos, buf, count, done);
    };
  }
  void TearDown() override {
    // Closed before the base teardown, while the close hook can still reach the test's counters.
    CloseShared(file_);
    HostTest::TearDown();
  }

  // Three levels: M; F, T; B, H, R, W (records 1..7 in this order).
  void Write(const std::vector<std::string>& names, void (*damage)(RecordFileImage&) = nullptr) {
    RecordFileImage image(kLength, 24);
    // Root 0 stands for an empty tree; with names present, linking sets the real root.
    image.SetRoot(0);
    for (const std::string& n : names) {
      std::string rec(kLength, '\0');
      testing_support::PutCounted(rec, kName, kNameCapacity, n);
      // The record's own number as a digit, which later shows which record was copied.
      rec[30] = static_cast<char>('0' + image.Count() + 1);  // owner's data
      image.Add(rec);
    }
    if (!names.empty()) testing_support::LinkTree(image, kName, kNameCapacity);
    // Applied after linking, which would otherwise overwrite the damaged links.
    if (damage != nullptr) damage(image);
    testing_support::WriteFile("T.MBR", image.Bytes());
    file_.file.path = "T.MBR";
    ASSERT_TRUE(OpenShared(file_));
  }

  struct Result {
    TreeOrder order;
    int32_t last, parent;
    std::vector<uint8_t> key;
  };
  Result Search(const std::string& name) {
    // Starting values that no expected miss has: -1 for both numbers and Found for the order, so
    // the search has to set all three.
    Result r{TreeOrder::Found, -1, -1, std::vector<uint8_t>(kLength, 0)};
    coding::EncodeCounted(r.key.data() + kName, kNameCapacity, name);
    SearchTree(file_, r.key.data(), &ByName, &r.last, &r.parent, &r.order);
    return r;
  }

  SharedFile file_;
};

const std::vector<std::string> kThreeLevels = {"M", "F", "T", "B", "H", "R", "W"};

TEST_F(RecordTreeTest, EmptyTreeReadsNoRecord) {
  Write({});
  Result r = Search("M");
  EXPECT_EQ(r.order, TreeOrder::Before);
  EXPECT_EQ(r.last, 0);
  EXPECT_EQ(r.parent, 0);
  EXPECT_EQ(recordReads, 0);
}

TEST_F(RecordTreeTest, SearchEndsWhereTheKeyIsOrWouldBeLinked) {
  Write(kThreeLevels);
  EXPECT_EQ(TreeRoot(file_), 1);
  // On a hit, parent is the record above the one found, or 0 for the root. On a miss, last and
  // parent both name the record under which the key would be linked: G goes left at M, right at F
  // and left at H, finds no link and ends at record 5 with Before.
  struct Case {
    const char* key;
    TreeOrder order;
    int32_t last, parent;
  } cases[] = {
      {"M", TreeOrder::Found, 1, 0},   // the root
      {"H", TreeOrder::Found, 5, 2},   // M, F, H
      {"A", TreeOrder::Before, 4, 4},  // before every key: the leftmost record
      {"Z", TreeOrder::After, 7, 7},
      {"G", TreeOrder::Before, 5, 5},
      {"MA", TreeOrder::Before, 6, 6},  // M < MA < R
  };
  for (const Case& c : cases) {
    recordReads = 0;
    Result r = Search(c.key);
    EXPECT_EQ(r.order, c.order) << c.key;
    EXPECT_EQ(r.last, c.last) << c.key;
    EXPECT_EQ(r.parent, c.parent) << c.key;
    // The root is found with one read; the other keys go down all three levels.
    EXPECT_EQ(recordReads, 3 - (c.last == 1 ? 2 : 0)) << c.key << ": one read per level";
  }
}

TEST_F(RecordTreeTest, FoundRecordIsCopiedIntoTheKeyBuffer) {
  Write(kThreeLevels);
  Result r = Search("R");
  ASSERT_EQ(r.order, TreeOrder::Found);
  // R is the sixth record written, so its digit is 6.
  EXPECT_EQ(r.key[30], '6');
  Result miss = Search("Q");
  EXPECT_EQ(miss.key[30], 0) << "a miss leaves the key as it was";
}

TEST_F(RecordTreeTest, DamagedLinksEndTheRunInsteadOfLooping) {
  // G is searched because its path, records 1, 2 and 5, ends by following the left link of record
  // 5, which the first four cases damage. The last case sets root 8 in a file of seven records.
  struct Case {
    const char* what;
    void (*damage)(RecordFileImage&);
  } cases[] = {
      {"link back to the root", [](RecordFileImage& i) { testing_support::SetLinks(i, 5, 1, 0); }},
      {"link to itself", [](RecordFileImage& i) { testing_support::SetLinks(i, 5, 5, 0); }},
      {"link beyond the records", [](RecordFileImage& i) { testing_support::SetLinks(i, 5, 99, 0); }},
      {"negative link", [](RecordFileImage& i) { testing_support::SetLinks(i, 5, -4, 0); }},
      {"root beyond the records", [](RecordFileImage& i) { i.SetRoot(8); }},
  };
  for (const Case& c : cases) {
    Write(kThreeLevels, c.damage);
    console_.clear();
    auto end = RunEnd([&] { Search("G"); });
    EXPECT_EQ(end.code, 2) << c.what;
    EXPECT_EQ(console_, "READ Error 100 on file T.MBR\n") << c.what;
    // The next round writes T.MBR and opens it through the same file_ again.
    CloseShared(file_);
  }
}

}  // namespace
