/*
 * Loads subboard and file directory trees into the linked list that starts at FirstSubboard, then
 * checks its order, fields, lookups and refreshes. Host writes the files and loads the
 * configuration first, because the list is read from the place this gives. ListInOrder goes round
 * the name ordering with a hand-linked chain, so that tests can fix the list order, duplicates and
 * empty names included. A read hook counts record reads to show what a tree walk costs.
 */
#include "host/subboards.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "host/subboard_record.h"
#include "host_test_fixture.h"
#include "msgbase/base_info.h"
#include "support/bbs_build.h"

namespace {

using host_test::HostTest;
using testing_support::FileDirSpec;
using testing_support::RecordFileImage;
using testing_support::SubboardSpec;

int recordReads = 0;

class SubboardsTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    recordReads = 0;
    dos::calls.read = [](dos::Handle h, int64_t pos, void* buf, size_t count, size_t* done) {
      if (pos >= testing_support::kBuilderTreeDataStart) ++recordReads;
      return dos::NativeCalls().read(h, pos, buf, count, done);
    };
  }

  void Host() {
    WriteHost(bbs_);
    ASSERT_TRUE(Load());
    // The hook goes by offset and not by file, so reads of the host's own files may have been
    // counted up to here.
    recordReads = 0;
  }

  // A directory whose list order is `names` whatever they are: a chain of
  // right links from record 1.
  void ListInOrder(const std::vector<std::string>& names) {
    std::vector<SubboardSpec> specs;
    for (const std::string& n : names) specs.push_back({n, "D" + std::to_string(specs.size() + 1) + "\\"});
    RecordFileImage image = testing_support::SubboardImage(specs);
    // With no left links, a walk in tree order visits record 1, 2, 3 and so on, even where the
    // names are not sorted.
    for (int32_t r = 1; r <= image.Count(); ++r) {
      testing_support::SetLinks(image, r, 0, r < image.Count() ? r + 1 : 0);
    }
    image.SetRoot(1);
    // Host must not write its own directory file; the hand-linked image is put in place
    // afterwards.
    bbs_.writeSubboards = false;
    Host();
    testing_support::WriteFile("SUBBOARD.SL2", image.Bytes());
    LoadSubboards(DirectoryKind::Subboards);
  }

  static std::vector<std::string> Names() {
    std::vector<std::string> v;
    for (SubboardEntry* e = FirstSubboard(); e != nullptr; e = e->next) v.push_back(e->name);
    return v;
  }
};

TEST_F(SubboardsTest, LoadGivesTheEntriesInTreeOrderWithTheirFields) {
  SubboardSpec general{"GENERAL", "C:\\BBS\\MSG\\", "General talk"};
  general.attrWord = 0x1234;
  general.attrSet = 0x80000001u;
  general.attrText = "text";
  general.attrByte = 7;
  general.attrSet2 = 0x00FF00FFu;
  general.attrFlag = 9;
  // Records are numbered in this order, while the list comes out by name: ADS is first in the list
  // but keeps record number 3.
  bbs_.subboards = {general, {"SYSOP", "MSG\\"}, {"ADS", "MSG\\"}, {"LOCAL", "MSG\\"}};
  Host();
  LoadSubboards(DirectoryKind::Subboards);
  EXPECT_EQ(Names(), (std::vector<std::string>{"ADS", "GENERAL", "LOCAL", "SYSOP"}));
  SubboardEntry* e = FindSubboard("GENERAL");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->recordNumber, 1);
  EXPECT_EQ(e->baseDir, "C:\\BBS\\MSG\\");
  EXPECT_EQ(e->title, "General talk");
  EXPECT_EQ(e->attrWord, 0x1234);
  EXPECT_EQ(e->attrSet, 0x80000001u);
  EXPECT_EQ(e->attrText, "text");
  EXPECT_EQ(e->attrByte, 7);
  EXPECT_EQ(e->attrSet2, 0x00FF00FFu);
  EXPECT_EQ(e->attrFlag, 9);
  EXPECT_EQ(FindSubboard("SYSOP")->next, nullptr);
  EXPECT_EQ(FindSubboard("ADS")->recordNumber, 3);
  EXPECT_EQ(console_, "");
}

TEST_F(SubboardsTest, NothingToLoadLeavesTheListEmpty) {
  RecordFileImage one = testing_support::SubboardImage({{"A", "X\\"}});
  // The title field covers offsets 67 to 107, so a record of 100 bytes ends inside it. The load
  // takes such a file as having nothing to offer and does not end the run.
  RecordFileImage shortRecords(100, one.dataStart);
  shortRecords.ownerArea = one.ownerArea;
  shortRecords.Add(one.Record(1).substr(0, 100));
  struct Case {
    const char* what;
    std::string bytes;  // empty: no file
  } cases[] = {
      {"empty tree", testing_support::SubboardImage({}).Bytes()},
      {"no file", ""},
      {"records too short for the fields", shortRecords.Bytes()},
  };
  for (const Case& c : cases) {
    ListInOrder({"OLD"});  // a list that the load must replace
    ASSERT_NE(FirstSubboard(), nullptr);
    // Removes the file left by ListInOrder; without this, the case with no file would load the old
    // list again.
    std::remove("SUBBOARD.SL2");
    if (!c.bytes.empty()) testing_support::WriteFile("SUBBOARD.SL2", c.bytes);
    LoadSubboards(DirectoryKind::Subboards);
    EXPECT_EQ(FirstSubboard(), nullptr) << c.what;
    CloseHostConfig();
  }
  EXPECT_EQ(console_, "");
}

TEST_F(SubboardsTest, TreesOfAnyHeightAreWalkedWithOneReadPerNodePlusOnePerLeftSubtree) {
  // Added in ascending order, each name hangs to the right of the one before and is read once. In
  // descending order each hangs to the left: a node is read on the way down and again after its
  // left subtree. Only the lowest name has none, so the total is 3000 + 2999 = 5999 reads.
  constexpr int kCount = 3000;
  std::vector<SubboardSpec> ascending, descending;
  for (int i = 0; i < kCount; ++i) {
    char name[9];
    // Zero padding makes the text order agree with the numeric order.
    std::snprintf(name, sizeof name, "S%05d", i);
    ascending.push_back({name, "MSG\\"});
  }
  descending.assign(ascending.rbegin(), ascending.rend());
  for (const auto& [order, rereads] : {std::pair{ascending, 0}, std::pair{descending, kCount - 1}}) {
    bbs_.subboards = order;
    Host();
    LoadSubboards(DirectoryKind::Subboards);
    std::vector<std::string> names = Names();
    ASSERT_EQ(names.size(), static_cast<size_t>(kCount));
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(recordReads, kCount + rereads);
    CloseHostConfig();
  }
}

TEST_F(SubboardsTest, DamagedTreeEndsTheRunWithTheReadError) {
  // M, C and T are records 1, 2 and 3. The first two cases would make a walk go round for ever;
  // the third leads outside a file of three records.
  struct Case {
    const char* what;
    int32_t record, left, right;
  } cases[] = {
      {"right link back to the root", 3, 0, 1},
      {"left link to itself", 2, 2, 0},
      {"link beyond the records", 3, 0, 12},
  };
  for (const Case& c : cases) {
    bbs_.subboards = {{"M", "X\\"}, {"C", "X\\"}, {"T", "X\\"}};
    Host();
    RecordFileImage image = testing_support::SubboardImage(bbs_.subboards);
    testing_support::SetLinks(image, c.record, c.left, c.right);
    testing_support::WriteFile("SUBBOARD.SL2", image.Bytes());
    console_.clear();
    auto end = RunEnd([&] { LoadSubboards(DirectoryKind::Subboards); });
    EXPECT_EQ(end.code, 2) << c.what;
    EXPECT_EQ(console_, "READ Error 100 on file SUBBOARD.SL2\n") << c.what;
    CloseHostConfig();
  }
}

TEST_F(SubboardsTest, LookupPrefersTheExactNameThenAPrefixThenASubstring) {
  // GENEALOGY is cut to the eight characters of the name field.
  ListInOrder({"GENERAL", "GEN", "GENEALOGY"});
  // GEN finds its exact match although GENERAL comes earlier and starts with it. GENE starts two
  // names, and the earlier one wins. NERA and ALOG match only inside a name. Case matters, a key
  // longer than the name does not match, and the empty key is a prefix of every name, so the first
  // entry is found.
  struct Case {
    const char* key;
    const char* found;  // nullptr: none
  } cases[] = {
      {"GEN", "GEN"},           {"GENE", "GENERAL"}, {"NERA", "GENERAL"},
      {"ALOG", "GENEALOG"},    {"gen", nullptr},    {"", "GENERAL"},
      {"GENERALS", nullptr},
  };
  for (const Case& c : cases) {
    SubboardEntry* e = FindSubboard(c.key);
    if (c.found == nullptr) {
      EXPECT_EQ(e, nullptr) << c.key;
    } else {
      ASSERT_NE(e, nullptr) << c.key;
      EXPECT_EQ(e->name, c.found) << c.key;
    }
  }
}

TEST_F(SubboardsTest, LaterDuplicatesAndEmptyNamesWin) {
  // Among exact matches the last one wins, the reverse of the rule for prefixes. An empty key
  // counts as exact when there are empty names, so record 6 is found and not the first entry.
  ListInOrder({"A", "DUP", "", "DUP", "B", ""});
  EXPECT_EQ(FindSubboard("DUP")->recordNumber, 4);
  EXPECT_EQ(FindSubboard("")->recordNumber, 6);
}

TEST_F(SubboardsTest, RefreshCopiesTheBaseInfoIntoTheEntryOfThatName) {
  ListInOrder({"GENERAL", "LOCAL"});
  std::string info(128, '\0');
  // The top bit is set, so a signed 16-bit reading would give a negative number.
  testing_support::PutInt16(info, 0, 0xBEEF);
  testing_support::PutInt32(info, 2, 0x01020304);
  testing_support::PutCounted(info, 6, 40, "New title");
  testing_support::PutCounted(info, 47, 25, "attr text");
  info[80] = 5;
  testing_support::PutInt32(info, 108, 0x0A0B0C0D);
  info[112] = 3;
  const auto* bytes = reinterpret_cast<const uint8_t*>(info.data());
  RefreshSubboard("LOCAL", DecodeSubboardBaseInfo(bytes), "");
  SubboardEntry* e = FindSubboard("LOCAL");
  EXPECT_EQ(e->title, "New title");
  EXPECT_EQ(e->attrWord, 0xBEEF);
  EXPECT_EQ(e->attrSet, 0x01020304u);
  EXPECT_EQ(e->attrText, "attr text");
  EXPECT_EQ(e->attrByte, 5);
  EXPECT_EQ(e->attrSet2, 0x0A0B0C0Du);
  EXPECT_EQ(e->attrFlag, 3);
  // An empty directory argument leaves the entry's own directory as it was.
  EXPECT_EQ(e->baseDir, "D2\\");

  // A given directory replaces the old one and is cut to 60 characters. The entry is changed in
  // place, so e still points to it.
  RefreshSubboard("LOCAL", DecodeSubboardBaseInfo(bytes), std::string(70, 'o'));
  EXPECT_EQ(e->baseDir, std::string(60, 'o'));

  // A name that is not in the list changes nothing; GENERAL still has its empty title and first
  // directory.
  RefreshSubboard("NOWHERE", DecodeSubboardBaseInfo(bytes), "X\\");
  EXPECT_EQ(FindSubboard("GENERAL")->title, "");
  EXPECT_EQ(FindSubboard("GENERAL")->baseDir, "D1\\");
}

TEST_F(SubboardsTest, FileDirectoriesGetABackslashAndADrive) {
  dos::MapDrive('C', dir_.path());
  // The file directory lacks its backslash. Once that is added it equals the base directory, so
  // dirDiffers stays false. The flag 7 arrives as 1.
  FileDirSpec onD{"UPLOADS", "D:\\FILES\\", "Uploads", "D:\\FILES"};
  onD.flag = 7;
  FileDirSpec relative{"GAMES", "MSG\\", "Games", "FILES\\"};
  // A colon in first place has no letter before it and does not count as a drive, so C: is still
  // put in front.
  FileDirSpec colonFirst{"ODD", "MSG\\", "Odd", ":X\\"};
  bbs_.fileDirs = {onD, relative, colonFirst};
  Host();
  LoadSubboards(DirectoryKind::FileDirs);
  SubboardEntry* e = FindSubboard("UPLOADS");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->fileDir, "D:\\FILES\\");
  EXPECT_EQ(e->drive, 4);
  EXPECT_FALSE(e->dirDiffers);
  EXPECT_EQ(e->attrFlag, 1);
  e = FindSubboard("GAMES");
  EXPECT_EQ(e->fileDir, "C:FILES\\");
  EXPECT_EQ(e->drive, 3);
  EXPECT_TRUE(e->dirDiffers);
  EXPECT_EQ(e->attrFlag, 0);
  EXPECT_EQ(FindSubboard("ODD")->fileDir, "C::X\\");
}

}  // namespace
