#include "index/hatch_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "index/index_test_util.h"
#include "platform/dos.h"
#include "support/run_end.h"

namespace {

using index_test::Header;
using index_test::IndexTest;
using index_test::kFile;
using index_test::Node;
using index_test::OpenKept;

TEST_P(IndexTest, FirstOpenCreatesEmptyFile) {
  HatchIndex ix = OpenKept(kFile, 0);
  EXPECT_EQ(Bytes(), Header(0, 0, 0));
  EXPECT_EQ(FindKey(ix, "A.ZIP"), 0);
  CloseIndex(ix);
  EXPECT_EQ(Bytes(), Header(0, 0, 0));
}

TEST_P(IndexTest, TwoInsertionsGiveTheDocumentedBytes) {
  HatchIndex ix = OpenKept(kFile, 0);
  EXPECT_TRUE(InsertKey(ix, "B.ZIP", "\x05" "b.zip"));
  EXPECT_EQ(Bytes(), Header(0, 1, 0) + Node(0, 0, 0, "B.ZIP"));
  EXPECT_TRUE(InsertKey(ix, "A.ZIP", "\x05" "a.zip"));
  std::string expected = Header(0, 1, 0) + Node(0, 2, 0, "B.ZIP") + Node(1, 0, 0, "A.ZIP");
  ASSERT_EQ(expected.size(), 110u);
  EXPECT_EQ(Bytes(), expected);

  EXPECT_FALSE(InsertKey(ix, "A.ZIP", ""));
  EXPECT_EQ(Bytes(), expected);
  CloseIndex(ix);

  HatchIndex again = OpenKept(kFile, 0);
  EXPECT_EQ(FindKey(again, "B.ZIP"), 1);
  EXPECT_EQ(FindKey(again, "A.ZIP"), 2);
  EXPECT_EQ(FindKey(again, "a.zip"), 0);  // case matters
  EXPECT_EQ(FindKey(again, "C.ZIP"), 0);
  CloseIndex(again);
}

// A sequence of lookups and insertions on a new file, and the nodes that
// result.
struct Step {
  char op;  // 'F' find (want = node number), 'I' insert (want = 1 added, 0 refused)
  std::string key;
  int32_t want;
};
struct ShapeCase {
  const char* name;
  std::vector<Step> steps;
  std::string nodes;  // every node, back to back
};

const std::string k35(35, 'K');

TEST_P(IndexTest, TreeShapes) {
  const std::vector<ShapeCase> cases = {
      {"ascending names make a chain",
       {{'I', "A", 1}, {'I', "B", 1}, {'I', "C", 1}, {'F', "C", 3}},
       Node(0, 0, 2, "A") + Node(1, 0, 3, "B") + Node(2, 0, 0, "C")},
      {"descending names make a chain of lesser links",
       {{'I', "C", 1}, {'I', "B", 1}, {'I', "A", 1}, {'F', "A", 3}},
       Node(0, 2, 0, "C") + Node(1, 3, 0, "B") + Node(2, 0, 0, "A")},
      {"a proper beginning is lower and is not found",
       {{'I', "ABC", 1}, {'F', "AB", 0}, {'F', "ABCD", 0}, {'I', "AB", 1}, {'F', "AB", 2}},
       Node(0, 2, 0, "ABC") + Node(1, 0, 0, "AB")},
      {"keys are cut to 35 characters",
       {{'I', k35 + "12345", 1}, {'F', k35, 1}, {'F', k35 + "X", 1}, {'I', k35 + "Y", 0},
        {'F', k35.substr(0, 34), 0}},
       Node(0, 0, 0, k35)},
      {"bytes compare unsigned",
       {{'I', "\x7F", 1}, {'I', "\x80", 1}, {'I', "\x01", 1}},
       Node(0, 3, 2, "\x7F") + Node(1, 0, 0, "\x80") + Node(1, 0, 0, "\x01")},
      {"new keys hang below the node the descent ends at",
       {{'I', "M", 1}, {'I', "D", 1}, {'I', "T", 1}, {'I', "F", 1}, {'I', "E", 1}, {'I', "A", 1},
        {'I', "G", 1}, {'I', "Z", 1}, {'I', "P", 1}, {'I', "D", 0}, {'F', "G", 7}, {'F', "H", 0}},
       Node(0, 2, 3, "M") + Node(1, 6, 4, "D") + Node(1, 9, 8, "T") + Node(2, 5, 7, "F") +
           Node(4, 0, 0, "E") + Node(2, 0, 0, "A") + Node(4, 0, 0, "G") + Node(3, 0, 0, "Z") +
           Node(3, 0, 0, "P")},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Put(Header(0, 0, 0));
    HatchIndex ix = OpenKept(kFile, 0);
    for (const Step& s : c.steps) {
      SCOPED_TRACE(std::string(1, s.op) + " " + s.key);
      if (s.op == 'I') {
        EXPECT_EQ(InsertKey(ix, s.key, ""), s.want != 0);
      } else {
        EXPECT_EQ(FindKey(ix, s.key), s.want);
      }
    }
    CloseIndex(ix);
    EXPECT_EQ(Bytes(), Header(0, 1, 0) + c.nodes);
  }
}

// A file written elsewhere, with payload blocks after its nodes: the
// header's size counts, not the argument; the parent's own payload is left
// alone; a payload size beyond the 256-byte block is filled with zeros.
TEST_P(IndexTest, PayloadSizeComesFromTheHeader) {
  const std::string block = std::string("\x05") + "a.zip";
  for (int32_t size : {3, 10, 300}) {
    SCOPED_TRACE(size);
    std::string parentPayload(static_cast<size_t>(size), '\xEE');
    Put(Header(size, 1, 0) + Node(0, 0, 0, "M", parentPayload));
    HatchIndex ix = OpenKept(kFile, 0);
    EXPECT_EQ(ix.payloadSize, size);
    EXPECT_TRUE(InsertKey(ix, "A.ZIP", block));
    EXPECT_EQ(FindKey(ix, "A.ZIP"), 2);
    CloseIndex(ix);

    std::string stored = block.substr(0, static_cast<size_t>(size));
    stored.resize(static_cast<size_t>(size), '\0');
    EXPECT_EQ(Bytes(), Header(size, 1, 0) + Node(0, 2, 0, "M", parentPayload) +
                           Node(1, 0, 0, "A.ZIP", stored));
  }
}

TEST_P(IndexTest, NewFileTakesTheArgumentsPayloadSize) {
  HatchIndex ix = OpenKept(kFile, 10);
  EXPECT_EQ(ix.payloadSize, 10);
  EXPECT_TRUE(InsertKey(ix, "A", "\x01" "a"));
  CloseIndex(ix);
  EXPECT_EQ(Bytes(), Header(10, 1, 0) + Node(0, 0, 0, "A", std::string("\x01" "a", 2) +
                                                              std::string(8, '\0')));
}

// Nodes 2 and 3 form the reusable chain; node 2's parent field is the
// chain's next link. Their old bytes must not survive.
TEST_P(IndexTest, InsertionsReuseTheChainOfFreeNodes) {
  Put(Header(0, 1, 2) + Node(0, 0, 0, "M") + Node(3, 7, 7, "OLD2") + Node(0, 9, 9, "OLD3"));
  HatchIndex ix = OpenKept(kFile, 0);
  EXPECT_TRUE(InsertKey(ix, "A", ""));
  EXPECT_EQ(Bytes(), Header(0, 1, 3) + Node(0, 2, 0, "M") + Node(1, 0, 0, "A") +
                         Node(0, 9, 9, "OLD3"));
  EXPECT_TRUE(InsertKey(ix, "Z", ""));
  EXPECT_TRUE(InsertKey(ix, "B", ""));
  EXPECT_EQ(FindKey(ix, "OLD2"), 0);
  CloseIndex(ix);
  EXPECT_EQ(Bytes(), Header(0, 1, 0) + Node(0, 2, 3, "M") + Node(1, 0, 4, "A") +
                         Node(1, 0, 0, "Z") + Node(2, 0, 0, "B"));
}

// An empty tree starts again at node 1, whatever the file held before.
TEST_P(IndexTest, EmptyTreeStartsAtNodeOne) {
  Put(Header(0, 0, 2) + Node(0, 0, 0, "OLD1") + Node(0, 0, 0, "OLD2"));
  HatchIndex ix = OpenKept(kFile, 0);
  EXPECT_EQ(FindKey(ix, "OLD1"), 0);
  EXPECT_TRUE(InsertKey(ix, "N", ""));
  CloseIndex(ix);
  EXPECT_EQ(Bytes(), Header(0, 1, 0) + Node(0, 0, 0, "N") + Node(0, 0, 0, "OLD2"));
}

// A partial node at the end is not counted and the next node covers it.
TEST_P(IndexTest, RemainderAfterTheLastNodeIsOverwritten) {
  Put(Header(0, 1, 0) + Node(0, 0, 0, "M") + std::string(20, '\x55'));
  HatchIndex ix = OpenKept(kFile, 0);
  EXPECT_TRUE(InsertKey(ix, "A", ""));
  CloseIndex(ix);
  EXPECT_EQ(Bytes(), Header(0, 1, 0) + Node(0, 2, 0, "M") + Node(1, 0, 0, "A"));
}

// Insertions of a run that is not kept (its announcement reached nobody)
// are seen by its own lookups but never reach the file. Kept, they give the
// file the bytes of write-through insertions, and later ones go at once.
TEST_P(IndexTest, InsertionsWaitUntilTheRunKeepsThem) {
  const std::string start =
      Header(0, 1, 2) + Node(0, 0, 0, "M") + Node(3, 7, 7, "OLD2") + Node(0, 9, 9, "OLD3");
  const std::vector<std::string> keys = {"A", "Z", "B", "C"};
  Put(start);
  {
    HatchIndex ix = OpenKept(kFile, 0);
    for (const std::string& k : keys) EXPECT_TRUE(InsertKey(ix, k, ""));
    CloseIndex(ix);
  }
  const std::string written = Bytes();

  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "kept" : "not kept");
    Put(start);
    HatchIndex ix = OpenIndex(kFile, 0);
    for (const std::string& k : keys) EXPECT_TRUE(InsertKey(ix, k, ""));
    EXPECT_FALSE(InsertKey(ix, "A", ""));
    EXPECT_EQ(FindKey(ix, "A"), 2);
    EXPECT_EQ(FindKey(ix, "C"), 5);
    EXPECT_TRUE(Bytes() == start);
    if (keep) {
      KeepIndexChanges(ix);
      EXPECT_TRUE(Bytes() == written);
      KeepIndexChanges(ix);
      EXPECT_TRUE(InsertKey(ix, "D", ""));
      EXPECT_EQ(Bytes().size(), written.size() + 49);
    }
    CloseIndex(ix);
    if (!keep) {
      EXPECT_TRUE(Bytes() == start);
      HatchIndex again = OpenIndex(kFile, 0);
      EXPECT_EQ(FindKey(again, "A"), 0);
      CloseIndex(again);
    }
  }
}

// The run takes its names from the insertions held back, in their order,
// as the index keys them: reused slots first, cut to 35 characters.
TEST_P(IndexTest, HeldBackInsertionsGiveTheirKeysInOrder) {
  Put(Header(0, 1, 3) + Node(0, 2, 0, "M") + Node(1, 0, 0, "D") + Node(0, 7, 7, "OLD3"));
  const std::string longName(40, 'L');
  const std::vector<std::string> keys = {"A", longName, "Z", "C"};
  HatchIndex ix = OpenIndex(kFile, 0);
  EXPECT_EQ(HeldBackInsertions(ix), 0u);
  for (const std::string& k : keys) EXPECT_TRUE(InsertKey(ix, k, ""));
  EXPECT_FALSE(InsertKey(ix, "D", ""));
  ASSERT_EQ(HeldBackInsertions(ix), keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(HeldBackKey(ix, i), keys[i].substr(0, 35));
  }
  KeepIndexChanges(ix);
  EXPECT_EQ(HeldBackInsertions(ix), 0u);
  CloseIndex(ix);
}

int writeCountdown = 0;
int CountdownWrite(dos::Handle h, int64_t pos, const void* buf, size_t count, size_t* done) {
  if (--writeCountdown == 0) {
    *done = 0;
    return 29;  // write fault
  }
  return dos::NativeCalls().write(h, pos, buf, count, done);
}

// Whichever write of the held-back insertions fails, the file is left
// sound with the old names (at worst a node that nothing reaches), and a
// second call, as the exit step makes it, completes the same bytes.
TEST_P(IndexTest, FailedKeepLeavesASoundFileAndASecondCallCompletesIt) {
  const std::string start = Header(0, 1, 2) + Node(0, 0, 0, "M") + Node(0, 0, 0, "FREE");
  const std::vector<std::string> keys = {"A", "Z", "B"};
  Put(start);
  {
    HatchIndex ix = OpenKept(kFile, 0);
    for (const std::string& k : keys) InsertKey(ix, k, "");
    CloseIndex(ix);
  }
  const std::string written = Bytes();
  // Every write of the keep fails in turn, until one past the last.
  int failures = 0;
  for (int failAt = 1;; ++failAt) {
    SCOPED_TRACE(failAt);
    Put(start);
    HatchIndex ix = OpenIndex(kFile, 0);
    for (const std::string& k : keys) InsertKey(ix, k, "");
    writeCountdown = failAt;
    dos::calls.write = CountdownWrite;
    int ended = 0;
    {
      testing_support::CatchRunEnd catcher;
      try {
        KeepIndexChanges(ix);
      } catch (const testing_support::RunEnded& e) {
        ended = e.code;
      }
    }
    dos::calls.write = dos::NativeCalls().write;
    if (ended == 0) {
      CloseIndex(ix);
      EXPECT_TRUE(Bytes() == written);
      break;
    }
    ++failures;
    EXPECT_EQ(ended, 29);
    std::vector<std::string> found;
    EXPECT_EQ(index_test::Soundness(Bytes(), &found), "");
    EXPECT_NE(std::find(found.begin(), found.end(), "M"), found.end());
    KeepIndexChanges(ix);
    CloseIndex(ix);
    EXPECT_TRUE(Bytes() == written);
  }
  // The reused node, the new nodes, their parents, the header.
  EXPECT_GE(failures, 3);
}

INSTANTIATE_TEST_SUITE_P(Modes, IndexTest, ::testing::Bool(), index_test::ModeName);

}  // namespace
