/*
 * Exercises shared record files on real files in a scratch directory, while the DOS calls beneath
 * them are counted and can be scripted to fail. A test usually builds a file image byte by byte,
 * opens it, runs locks, reads or allocations on it, and then parses the bytes on disk afresh, so
 * the code under test is not its own witness. The call counts pin down retry limits, nesting of
 * locks and the order of writes. A failure meant to end the run is caught, so the test can go on
 * to look at the exit code, the console text and what was left on disk.
 */
#include "share/shared_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/console.h"
#include "share_fakes.h"
#include "support/bbs_build.h"

namespace {

using share_test::ShareTest;
using testing_support::ParseRecordFile;
using testing_support::ReadFile;
using testing_support::RecordFileImage;
using testing_support::WriteFile;

constexpr uint16_t kLength = 32;

class SharedFileTest : public ShareTest {
 protected:
  // The file is closed first because the close goes through the counting wrappers, and these write
  // through a pointer that the base TearDown sets to null.
  void TearDown() override {
    CloseShared(file_);
    ShareTest::TearDown();
  }

  // A file of `records` taken records; `freeList` are chained in this order.
  void Make(int32_t records, std::vector<int32_t> freeList = {}, int32_t dataStart = 24,
            std::string tail = {}) {
    RecordFileImage image(kLength, dataStart);
    // The header takes 12 bytes, so the owner's area fills the gap up to the data start: 12 bytes
    // of 'o' for the default of 24. A dataStart below 12 would make the length wrap round.
    image.ownerArea = std::string(static_cast<size_t>(dataStart - 12), 'o');
    // Records count from 1 and each is filled with one letter, so record 1 is all 'b', record 2
    // all 'c' and record 3 all 'd'. The tests tell by the letter which record they got and whether
    // its bytes survived.
    for (int32_t i = 1; i <= records; ++i) image.Add(std::string(kLength, static_cast<char>('a' + i % 26)));
    for (size_t i = 0; i < freeList.size(); ++i) {
      std::string& rec = image.Record(freeList[i]);
      rec[0] = static_cast<char>(255);
      // The link to the next free record lies at byte 2, after the status and reserved bytes, and
      // 0 ends the list. With {2, 4}, the header names 2, record 2 holds 4 and record 4 holds 0.
      testing_support::PutInt32(rec, 2, i + 1 < freeList.size() ? freeList[i + 1] : 0);
    }
    image.firstFree = freeList.empty() ? 0 : freeList[0];
    image.tail = tail;
    WriteFile("T.DAT", image.Bytes());
  }

  void Open() {
    file_.file.path = "T.DAT";
    ASSERT_TRUE(OpenShared(file_));
    // Opening makes calls of its own; clearing the log here lets a test's counts start at zero and
    // drops any script left over. A script must therefore be set after Open, not before.
    log_ = {};
  }

  RecordFileImage OnDisk() { return ParseRecordFile(ReadFile(dir_ / "T.DAT")); }

  // The free list on disk from the header, each record checked free.
  std::vector<int32_t> FreeListOnDisk() {
    RecordFileImage image = OnDisk();
    std::vector<int32_t> list;
    // The bound on the length stops the walk on a list that runs in a circle: it ends once the
    // list holds one entry more than the file has records.
    for (int32_t r = image.firstFree; r != 0 && list.size() <= image.records.size();
         r = testing_support::GetInt32(image.Record(r), 2)) {
      EXPECT_EQ(static_cast<uint8_t>(image.Record(r)[0]), 255) << "record " << r;
      list.push_back(r);
    }
    return list;
  }

  SharedFile file_;
};

// Both ends are included, so Range(6, 21) is the 16 records of one growth. If from is above to,
// the result is empty.
std::vector<int32_t> Range(int32_t from, int32_t to) {
  std::vector<int32_t> v;
  for (int32_t i = from; i <= to; ++i) v.push_back(i);
  return v;
}

TEST_F(SharedFileTest, OpenTakesRecordLengthAndDataStartFromTheHeader) {
  Make(3);
  // Wrong values are planted beforehand to show that opening overwrites them with what the header
  // says and does not keep the caller's.
  file_.recordLength = 99;
  file_.dataStart = 99;
  Open();
  EXPECT_TRUE(file_.isOpen);
  EXPECT_EQ(file_.lockDepth, 0);
  EXPECT_EQ(file_.recordLength, kLength);
  EXPECT_EQ(file_.dataStart, 24);
  EXPECT_EQ(RecordCount(file_), 3);
  // Record 3 has two records of 32 bytes before it, so it starts at 24 + 64 = 88.
  EXPECT_EQ(RecordOffset(file_, 3), 24 + 2 * 32);
}

TEST_F(SharedFileTest, OpenRefusesWhatIsNoRecordFileWithoutAWord) {
  // The case with data start 8 carries 64 bytes more, so that it cannot be refused merely for
  // being short. The last case is cut to 20 bytes, which holds a whole header but ends before the
  // data start of 24.
  struct Case {
    const char* what;
    std::string bytes;  // empty: no file at all
  } cases[] = {
      {"missing", ""},
      {"shorter than a header", "12345"},
      {"record length 0", RecordFileImage(0, 12).Bytes()},
      {"data start inside the header", RecordFileImage(kLength, 8).Bytes() + std::string(64, 'x')},
      {"shorter than its data start",
       RecordFileImage(kLength, 24).Bytes().substr(0, 20)},
  };
  for (const Case& c : cases) {
    // The file of the case before must go, or the missing-file case would find one.
    std::remove("T.DAT");
    if (!c.bytes.empty()) WriteFile("T.DAT", c.bytes);
    SharedFile f;
    f.file.path = "T.DAT";
    log_ = {};
    EXPECT_FALSE(OpenShared(f)) << c.what;
    EXPECT_FALSE(f.isOpen) << c.what;
    EXPECT_EQ(log_.opens, 1) << c.what;
    // A file that was opened and then refused must be closed again, or each refusal would leak a
    // handle. The missing file never gave a handle, so nothing is closed.
    EXPECT_EQ(log_.closes, c.bytes.empty() ? 0 : 1) << c.what << ": the handle is given back";
  }
  EXPECT_EQ(console_, "");
}

TEST_F(SharedFileTest, NestedLocksCallDosOnlyAtTheOuterLevel) {
  Make(1);
  Open();
  EXPECT_TRUE(LockShared(file_));
  EXPECT_TRUE(LockShared(file_));
  EXPECT_EQ(file_.lockDepth, 2);
  UnlockShared(file_);
  UnlockShared(file_);
  UnlockShared(file_);  // unmatched: nothing
  EXPECT_EQ(file_.lockDepth, 0);
  EXPECT_EQ(log_.locks, 1);
  EXPECT_EQ(log_.unlocks, 1);
}

TEST_F(SharedFileTest, WithSharingOffLocksOnlyCountEvenUnderOldDos) {
  // With sharing on, this DOS version would end the run at the first lock. Sharing off must skip
  // the version check as well as the DOS calls, leaving just the depth to count.
  PresentDos(3, 20);
  SetSharingEnabled(false);
  Make(1);
  Open();
  EXPECT_TRUE(LockShared(file_));
  EXPECT_TRUE(LockShared(file_));
  UnlockShared(file_);
  UnlockShared(file_);
  EXPECT_EQ(log_.locks + log_.unlocks, 0);
  EXPECT_EQ(console_, "");
}

TEST_F(SharedFileTest, CloseReleasesADeepLockOnceAndClosedFilesAreLeftAlone) {
  Make(1);
  Open();
  LockShared(file_);
  LockShared(file_);
  LockShared(file_);
  CloseShared(file_);
  // The depth was 3, yet DOS granted one lock, so one unlock gives it back. The second close
  // further down must find the file closed and do nothing, since its handle is no longer its own.
  EXPECT_EQ(log_.unlocks, 1);
  EXPECT_EQ(log_.closes, 1);
  EXPECT_FALSE(file_.isOpen);
  EXPECT_EQ(file_.lockDepth, 0);
  CloseShared(file_);
  EXPECT_EQ(log_.closes, 1);
}

TEST_F(SharedFileTest, HeldLockIsTriedFortySixTimesThenReportedAndTheRunGoesOn) {
  Make(1);
  Open();
  // The script is longer than the 46 attempts, so the real call, which would grant the lock, is
  // never reached.
  log_.lockScript.assign(100, 33);
  EXPECT_FALSE(LockShared(file_));
  EXPECT_EQ(log_.locks, 46);
  EXPECT_EQ(file_.lockDepth, 0);
  EXPECT_EQ(console_, "LOCK Error 33 on file T.DAT\n");
}

TEST_F(SharedFileTest, LockGrantedOnALaterAttempt) {
  Make(1);
  Open();
  log_.lockScript = {33, 33, 5};
  EXPECT_TRUE(LockShared(file_));
  // Three scripted refusals and then the real call make four attempts. Error 5 is retried just as
  // 33 is.
  EXPECT_EQ(log_.locks, 4);
  EXPECT_EQ(file_.lockDepth, 1);
}

TEST_F(SharedFileTest, RefusedUnlockIsReportedAfterFortySixAttemptsAndTheDepthIsZero) {
  Make(1);
  Open();
  ASSERT_TRUE(LockShared(file_));
  log_.unlockScript.assign(100, 33);
  UnlockShared(file_);
  EXPECT_EQ(log_.unlocks, 46);
  // The depth drops to 0 even though DOS refused the unlock; the failure is reported and the run
  // goes on.
  EXPECT_EQ(file_.lockDepth, 0);
  EXPECT_EQ(console_, "UNLOCK Error 33 on file T.DAT\n");
}

TEST_F(SharedFileTest, LockFailuresThatEndTheRun) {
  struct Case {
    int code;
    const char* text;
  } cases[] = {
      {1, "\nShare not detected.  Load SHARE.EXE or equivalent.\n"},
      {6, "\nInvalid file handle\n"},
      {36, "\nSHARE buffer overflow\n"},
  };
  Make(1);
  for (const Case& c : cases) {
    Open();
    console_.clear();
    log_.lockScript = {c.code};
    auto end = RunEnd([&] { LockShared(file_); });
    EXPECT_EQ(end.code, 2) << c.code;
    // These codes are not retried: one attempt and the run ends, in contrast to the 46 attempts
    // that 33 gets.
    EXPECT_EQ(log_.locks, 1) << c.code;
    EXPECT_EQ(console_, c.text);
    CloseShared(file_);
  }
}

TEST_F(SharedFileTest, OldDosEndsTheRunAtTheFirstLockButCommitsByDuplicateAndClose) {
  Make(1);
  Open();
  // The version is changed after opening, which shows that opening a file does not need the newer
  // DOS; it is the lock that does.
  PresentDos(3, 20);
  auto end = RunEnd([&] { LockShared(file_); });
  EXPECT_EQ(end.code, 2);
  EXPECT_EQ(console_, "DOS 3.3 or higher is required for running multinode systems.\n");
  // The version is checked before DOS is asked, so no lock call is made.
  EXPECT_EQ(log_.locks, 0);

  CommitFile(file_.file);
  EXPECT_EQ(log_.commits, 0);
  EXPECT_EQ(log_.dups, 1);
  // Below 3.30 a commit duplicates the handle and closes the duplicate, leaving the file's own
  // handle open. From 3.30 on the commit call is used, and the number of duplicates stays at 1.
  EXPECT_EQ(log_.closes, 1);  // the duplicate
  PresentDos(3, 30);
  CommitFile(file_.file);
  EXPECT_EQ(log_.commits, 1);
  EXPECT_EQ(log_.dups, 1);
}

TEST_F(SharedFileTest, BusyFileIsTriedOneHundredTwentyOneTimesThenEndsTheRun) {
  for (int code : {5, 33}) {
    Make(2);
    Open();
    console_.clear();
    // 200 refusals outlast the 121 attempts, so the read cannot succeed by way of the real call.
    log_.readScript.assign(200, code);
    uint8_t buf[kLength];
    auto end = RunEnd([&] { ReadRecord(file_, 2, buf); });
    EXPECT_EQ(end.code, 2);
    EXPECT_EQ(log_.reads, 121);
    EXPECT_EQ(console_, "READ Error " + std::to_string(code) + " on file T.DAT\n");
    CloseShared(file_);
  }
}

TEST_F(SharedFileTest, BusyFileThatFreesUpIsReadWithoutAWord) {
  Make(2);
  Open();
  log_.readScript = {5, 33, 5};
  uint8_t buf[kLength];
  ReadRecord(file_, 2, buf);
  EXPECT_EQ(log_.reads, 4);
  EXPECT_EQ(buf[0], 'c');
  EXPECT_EQ(console_, "");
}

TEST_F(SharedFileTest, ReadPastEndIsRefreshedOnceThenSucceedsOrEndsTheRun) {
  Make(2);
  Open();
  // A script entry of -1 makes the read return no error but one byte less than asked for. That
  // sets off a size refresh and one more try, which the real call answers.
  log_.readScript = {-1};
  uint8_t buf[kLength];
  ReadRecord(file_, 1, buf);
  EXPECT_EQ(buf[0], 'b');
  EXPECT_EQ(log_.opens, 1) << "the refresh looks through a second handle";

  log_ = {};
  log_.readScript = {-1, -1, -1};
  auto end = RunEnd([&] { ReadRecord(file_, 1, buf); });
  EXPECT_EQ(end.code, 2);
  // The first read and the one try after the refresh are both short, and the run ends with the
  // third script entry unused. The refresh reads nothing here, as both handles see the same size.
  EXPECT_EQ(log_.reads, 2);
  EXPECT_EQ(log_.opens, 1);
  EXPECT_EQ(console_, "READ Error 100 on file T.DAT\n");
}

TEST_F(SharedFileTest, IncompleteWriteEndsTheRun) {
  Make(2);
  Open();
  // The write returns no error but reports 31 of 32 bytes. The short count alone must be taken as
  // a failure, reported as 101.
  log_.writeScript = {-1};
  uint8_t buf[kLength] = {};
  auto end = RunEnd([&] { WriteRecord(file_, 1, buf); });
  EXPECT_EQ(end.code, 2);
  EXPECT_EQ(console_, "WRITE Error 101 on file T.DAT\n");
}

TEST_F(SharedFileTest, RefreshRewritesTheTailThatThisHandleDoesNotSee) {
  Make(4);
  Open();
  // This handle sees the file as it was before another node appended two
  // records; the second handle sees all of it.
  static dos::Handle stale;
  // The handle is kept in a static because the replacement call is a lambda without captures and
  // can reach nothing local.
  stale = file_.file.handle;
  dos::calls.size = [](dos::Handle h, int64_t* out) {
    int e = dos::NativeCalls().size(h, out);
    if (h == stale) *out -= 2 * kLength;
    return e;
  };
  std::string before = ReadFile(dir_ / "T.DAT");
  RefreshFileSize(file_.file);
  ASSERT_EQ(log_.writesAt.size(), 1u);
  // The file is 24 + 4 * 32 = 152 bytes long and the stale handle sees 88. The refresh writes the
  // 64 bytes from 88 to 152 through it, with the contents they already have, so the file must come
  // out unchanged.
  EXPECT_EQ(log_.writesAt[0].first, 24 + 2 * kLength);
  EXPECT_EQ(log_.writesAt[0].second, 2u * kLength);
  EXPECT_EQ(ReadFile(dir_ / "T.DAT"), before);
}

TEST_F(SharedFileTest, AllocatingTheLastFreeRecordRefillsTheList) {
  Make(5, {3});
  Open();
  EXPECT_EQ(PeekFreeRecord(file_), 3);
  // The peek took a lock of its own, which must not count towards the single lock expected of the
  // allocation.
  log_ = {};
  EXPECT_EQ(AllocateRecord(file_), 3);
  RecordFileImage image = OnDisk();
  EXPECT_EQ(image.Record(3)[0], 0) << "taken";
  // Taking a record changes its six-byte prefix and nothing after it; record 3 still holds its
  // 'd's.
  EXPECT_EQ(image.Record(3).substr(6), std::string(kLength - 6, 'd')) << "owner's bytes kept";
  EXPECT_EQ(image.Count(), 5 + 16);
  // Record 3 was the whole list, so taking it sets off a growth of 16 at once: records 6 to 21,
  // all still free.
  EXPECT_EQ(FreeListOnDisk(), Range(6, 21));
  EXPECT_EQ(log_.commits, 1);
  EXPECT_EQ(log_.locks, 1) << "one lock over the whole allocation";
}

TEST_F(SharedFileTest, AllocatingFromAnEmptyListGrowsAndTakesTheFirstNewRecord) {
  Make(5);
  Open();
  // With an empty list the peek names the record a growth would produce first, one past the
  // current count of 5.
  EXPECT_EQ(PeekFreeRecord(file_), 6);
  EXPECT_EQ(AllocateRecord(file_), 6);
  RecordFileImage image = OnDisk();
  EXPECT_EQ(image.firstFree, 7);
  EXPECT_EQ(image.Count(), 21);
  EXPECT_EQ(FreeListOnDisk(), Range(7, 21));
  EXPECT_EQ(image.ownerArea, std::string(12, 'o')) << "the owner's area is not touched";
}

TEST_F(SharedFileTest, GrowthChainsOnToTheOldListAndZeroesNewRecords) {
  Make(4, {2, 4});
  Open();
  GrowFile(file_, 16);
  RecordFileImage image = OnDisk();
  // The new records go in front of the old list: 5 to 20 first, the last of them leading to 2,
  // which still leads to 4.
  std::vector<int32_t> expected = Range(5, 20);
  expected.push_back(2);
  expected.push_back(4);
  EXPECT_EQ(FreeListOnDisk(), expected);
  EXPECT_EQ(image.Record(9).substr(6), std::string(kLength - 6, '\0'));
  EXPECT_EQ(image.Record(9)[1], 0);
}

TEST_F(SharedFileTest, GrowthRefusedByTheDiskLeavesTheHeaderAsItWas) {
  // The header must not name records that never reached the disk: the next
  // allocation would hand out a record beyond the end of the file.
  struct Case {
    // In the second case record 2 is taken off the list before the growth fails. The header then
    // names no free record, and the next allocation gives 5, not 2.
    std::vector<int32_t> freeList;
    int32_t nextAllocation;
  } cases[] = {{{}, 5}, {{2}, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.freeList.size());
    CloseShared(file_);
    Make(4, c.freeList);
    Open();
    dos::calls.write = [](dos::Handle h, int64_t pos, const void* buf, size_t count, size_t* done) {
      // A growth is written as one block of 16 * 32 = 512 bytes, so the size picks it out, while
      // the header and single records still reach the disk.
      if (count == 16 * kLength) {
        *done = 0;  // the disk is full
        return 0;
      }
      return dos::NativeCalls().write(h, pos, buf, count, done);
    };
    auto end = RunEnd([&] { AllocateRecord(file_); });
    // The disk has room again from here on; the allocation further down needs its growth to
    // succeed.
    dos::calls.write = dos::NativeCalls().write;
    EXPECT_EQ(end.code, 2);
    RecordFileImage image = OnDisk();
    // Checked before allocating again, which would end this process.
    ASSERT_EQ(image.firstFree, 0) << "the header names records the disk refused";
    EXPECT_EQ(image.Count(), 4);

    CloseShared(file_);
    Open();
    EXPECT_EQ(AllocateRecord(file_), c.nextAllocation);
    // The repeated growth adds records 5 to 20. Record 5 is handed out, which leaves 6 to 20 on
    // the list.
    EXPECT_EQ(FreeListOnDisk(), Range(c.nextAllocation + 1, 20));
  }
}

TEST_F(SharedFileTest, PeekAlwaysNamesTheNextAllocationUnderTheCallersLock) {
  Make(2, {2});
  Open();
  ASSERT_TRUE(LockShared(file_));
  std::vector<int32_t> got;
  // Forty rounds cross three growths: taking 2 adds 3 to 18, taking 18 adds 19 to 34, and taking
  // 34 adds 35 to 50. The peek must be right on both sides of each.
  for (int i = 0; i < 40; ++i) {
    int32_t peeked = PeekFreeRecord(file_);
    int32_t taken = AllocateRecord(file_);
    ASSERT_EQ(peeked, taken) << "allocation " << i;
    got.push_back(taken);
  }
  UnlockShared(file_);
  EXPECT_EQ(got.front(), 2);
  EXPECT_EQ(std::vector<int32_t>(got.begin() + 1, got.end()), Range(3, 41));
  // The caller's lock is the outer one, so the locks that peeking and allocating take inside it do
  // not reach DOS.
  EXPECT_EQ(log_.locks, 1);
  EXPECT_EQ(log_.unlocks, 1);
}

TEST_F(SharedFileTest, PartialRecordAtTheEndIsNotCountedAndGrowthWritesOverIt) {
  Make(3, {}, 24, "xxxxx");
  Open();
  EXPECT_EQ(RecordCount(file_), 3);
  // The five stray bytes begin at 24 + 3 * 32 = 120, which is where record 4 belongs. The growth
  // starts there and not at the end of the file.
  EXPECT_EQ(AllocateRecord(file_), 4);
  RecordFileImage image = OnDisk();
  EXPECT_EQ(image.Count(), 3 + 16);
  EXPECT_EQ(image.tail, "");
  EXPECT_EQ(static_cast<uint8_t>(image.Record(5)[0]), 255);
}

TEST_F(SharedFileTest, RefusedHeaderLockMeansNothingIsAllocatedOrGrown) {
  Make(3);
  Open();
  // The script must last through three refused operations in a row, each of which tries the lock
  // many times over.
  log_.lockScript.assign(1000, 33);
  // 0 is never a record number, so it can stand for "nothing allocated". A caller has to test for
  // it before using the result.
  EXPECT_EQ(AllocateRecord(file_), 0);
  EXPECT_EQ(PeekFreeRecord(file_), 0);
  GrowFile(file_, 16);
  EXPECT_EQ(log_.writes, 0);
  EXPECT_EQ(OnDisk().Count(), 3);
  EXPECT_EQ(file_.lockDepth, 0);
}

TEST_F(SharedFileTest, DamagedFreeListEndsTheRunInsteadOfHandingOutGarbage) {
  struct Case {
    const char* what;
    int32_t firstFree;
    int32_t nextOfFirst;
  } cases[] = {
      {"head beyond the records", 9, 0},
      {"negative head", -2, 0},
      {"next beyond the records", 2, 40},
      {"record names itself next", 2, 2},
  };
  for (const Case& c : cases) {
    // The file has three records, so the heads 9 and -2 name nothing in it and must not be turned
    // into an offset.
    Make(3);
    RecordFileImage image = OnDisk();
    image.firstFree = c.firstFree;
    testing_support::PutInt32(image.Record(2), 2, c.nextOfFirst);
    WriteFile("T.DAT", image.Bytes());
    Open();
    console_.clear();
    auto end = RunEnd([&] { AllocateRecord(file_); });
    EXPECT_EQ(end.code, 2) << c.what;
    EXPECT_EQ(console_, "READ Error 100 on file T.DAT\n") << c.what;
    CloseShared(file_);
  }
}

// The content a caller puts into the i-th record it takes.
std::string Content(size_t i) {
  std::string rec(kLength, static_cast<char>('A' + i % 26));
  // The fill letter repeats after 26 records, so byte 1 holds the index itself: contents 0 and 26
  // are both filled with 'A' but differ here.
  rec[1] = static_cast<char>(i);
  return rec;
}

// Taking n records at once leaves the file byte for byte as n allocations
// one after the other, each record filled as it is taken: the same records,
// the same growths of 16 (refilled as soon as the list runs empty), the
// same links and the same length.
TEST_F(SharedFileTest, PlannedRecordsAreThoseOfSuccessiveAllocations) {
  struct Case {
    const char* name;
    int32_t records;
    std::vector<int32_t> freeList;
    int32_t n;
    std::string tail;
  };
  // The number taken decides how often the list runs empty. From 3 records with no list, the first
  // growth adds 4 to 19; the sixteenth take empties it and adds 20 to 35, so sixteen taken leave
  // 35 records in the file and fifteen leave 19.
  const Case cases[] = {
      {"empty list, one", 3, {}, 1, ""},
      {"empty list, fifteen", 3, {}, 15, ""},
      {"empty list, sixteen: a second growth at the end", 3, {}, 16, ""},
      {"empty list, seventeen", 3, {}, 17, ""},
      {"empty list, forty", 0, {}, 40, ""},
      {"the last free record", 5, {3}, 1, ""},
      {"the last free record and one grown", 5, {3}, 2, ""},
      {"a list left over", 5, {2, 4}, 1, ""},
      {"a list used up exactly", 5, {2, 4}, 2, ""},
      {"scattered, partly used", 10, {7, 2, 9, 3, 4}, 3, ""},
      {"scattered, used up and thirty more", 10, {7, 2, 9, 3, 4}, 35, ""},
      {"over a partial record at the end", 3, {}, 20, "xxxxx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CloseShared(file_);
    Make(c.records, c.freeList, 24, c.tail);
    Open();
    ASSERT_TRUE(LockShared(file_));
    std::vector<int32_t> one;
    for (int32_t i = 0; i < c.n; ++i) {
      one.push_back(AllocateRecord(file_));
      // Each record is filled before the next is allocated, so a later allocation that disturbed
      // an earlier record would show up in the bytes.
      WriteRecord(file_, one.back(), Content(static_cast<size_t>(i)).data());
    }
    UnlockShared(file_);
    const std::string successive = ReadFile(dir_ / "T.DAT");

    CloseShared(file_);
    // The file is built again from the same image, so both ways start from identical bytes.
    Make(c.records, c.freeList, 24, c.tail);
    Open();
    ASSERT_TRUE(LockShared(file_));
    RecordBatch batch;
    // The plan and the taking happen under one lock. If it were let go in between, another node
    // could take the planned records.
    ASSERT_TRUE(PlanRecords(file_, c.n, &batch));
    std::string contents;
    for (int32_t i = 0; i < c.n; ++i) contents += Content(static_cast<size_t>(i));
    TakeRecords(file_, batch, reinterpret_cast<const uint8_t*>(contents.data()));
    UnlockShared(file_);
    EXPECT_EQ(batch.records, one);
    EXPECT_TRUE(ReadFile(dir_ / "T.DAT") == successive);
    // Several growths by single allocations become one block in a batch, committed once; a batch
    // that fits in the list commits nothing.
    EXPECT_LE(log_.commits, 1) << "one growth at most";
  }
}

TEST_F(SharedFileTest, ARecordTakenWithoutContentsIsMarkedAsOneAllocationMarksIt) {
  for (const std::vector<int32_t>& list : {std::vector<int32_t>{}, {3}, {2, 4}}) {
    SCOPED_TRACE(list.size());
    CloseShared(file_);
    Make(5, list);
    Open();
    const int32_t allocated = AllocateRecord(file_);
    const std::string one = ReadFile(dir_ / "T.DAT");
    CloseShared(file_);
    Make(5, list);
    Open();
    ASSERT_TRUE(LockShared(file_));
    RecordBatch batch;
    ASSERT_TRUE(PlanRecords(file_, 1, &batch));
    // Without contents the record gets its taken mark and keeps the rest of its bytes, just as a
    // single allocation leaves it.
    TakeRecords(file_, batch, nullptr);
    UnlockShared(file_);
    EXPECT_EQ(batch.records, std::vector<int32_t>{allocated});
    EXPECT_TRUE(ReadFile(dir_ / "T.DAT") == one);
  }
}

// The growth with the records grown that are taken goes in one write; the
// records that were free, one write a run of consecutive ones, after the
// header no longer names them.
TEST_F(SharedFileTest, TakenRecordsAreWrittenInRunsAfterTheHeaderLetsGoOfThem) {
  Make(10, {5, 6, 7, 2, 9});
  Open();
  ASSERT_TRUE(LockShared(file_));
  RecordBatch batch;
  ASSERT_TRUE(PlanRecords(file_, 8, &batch));
  // The five listed records come first, in list order and not sorted. The other three come from a
  // growth of 11 to 26, which leaves 14 as the next free one.
  EXPECT_EQ(batch.records, (std::vector<int32_t>{5, 6, 7, 2, 9, 11, 12, 13}));
  EXPECT_EQ(batch.nextFree, 14);
  EXPECT_EQ(log_.writes, 0) << "a plan only reads";
  std::string contents;
  for (size_t i = 0; i < 8; ++i) contents += Content(i);
  TakeRecords(file_, batch, reinterpret_cast<const uint8_t*>(contents.data()));
  UnlockShared(file_);
  auto at = [](int32_t r) { return static_cast<int64_t>(24 + (r - 1) * kLength); };
  // The growth goes first, so that the header never names records that are not yet on disk. Then
  // come the header and the runs: 5 to 7 as 96 bytes at 152, then 2 at 56 and 9 at 280, each alone
  // because its neighbour in the list is not the next number.
  const std::vector<std::pair<int64_t, size_t>> expected = {
      {at(11), 16 * kLength}, {0, 12}, {at(5), 3 * kLength}, {at(2), kLength}, {at(9), kLength}};
  EXPECT_EQ(log_.writesAt, expected);
  EXPECT_EQ(log_.commits, 1);
  RecordFileImage image = OnDisk();
  EXPECT_EQ(image.Record(6), Content(1));
  EXPECT_EQ(image.Record(13), Content(7));
  EXPECT_EQ(FreeListOnDisk(), Range(14, 26));
}

TEST_F(SharedFileTest, AListThatComesBackIsDamageFoundBeforeAnyWrite) {
  struct Case {
    const char* what;
    std::vector<int32_t> chain;  // free records, each leading to the next; the last to the first
  } cases[] = {{"two records", {2, 3}}, {"five records", {4, 2, 5, 3, 1}}};
  for (const Case& c : cases) {
    Make(6);
    RecordFileImage image = OnDisk();
    image.firstFree = c.chain.front();
    for (size_t i = 0; i < c.chain.size(); ++i) {
      std::string& rec = image.Record(c.chain[i]);
      rec[0] = static_cast<char>(255);
      // The remainder closes the circle: with {2, 3}, record 2 leads to 3 and record 3 back to 2.
      // Each link is in range and each record is marked free, so the repetition is the one sign of
      // damage.
      testing_support::PutInt32(rec, 2, c.chain[(i + 1) % c.chain.size()]);
    }
    WriteFile("T.DAT", image.Bytes());
    Open();
    console_.clear();
    RecordBatch batch;
    // More records are asked for than the circle holds, so the plan has to follow the last link
    // back to the start.
    auto end = RunEnd([&] { PlanRecords(file_, 20, &batch); });
    EXPECT_EQ(end.code, 2) << c.what;
    EXPECT_EQ(console_, "READ Error 100 on file T.DAT\n") << c.what;
    EXPECT_EQ(log_.writes, 0) << c.what;
    CloseShared(file_);
  }
}

// A record on the free list that is marked neither free nor taken by an
// allocation cut short holds data: the list into it is damaged, and the
// plan stops before anything is written, saying so on standard error.
TEST_F(SharedFileTest, AListIntoARecordInUseIsDamageFoundBeforeAnyWrite) {
  Make(6, {2, 3, 4});
  RecordFileImage image = OnDisk();
  // The links 2, 3, 4 stay whole; only the status of record 3 changes from 255 to 1.
  image.Record(3)[0] = 1;
  WriteFile("T.DAT", image.Bytes());
  Open();
  console_.clear();
  std::string notes;
  console::SetNoteCapture(&notes);
  RecordBatch batch;
  auto end = RunEnd([&] { PlanRecords(file_, 3, &batch); });
  // The capture points at a local string, so it must be switched off before the test returns.
  console::SetNoteCapture(nullptr);
  EXPECT_EQ(end.code, 2);
  EXPECT_EQ(console_, "READ Error 100 on file T.DAT\n");
  EXPECT_EQ(notes, "T.DAT is damaged: the free list leads to record 3, which is marked 1 (in use)\n");
  EXPECT_EQ(log_.writes, 0);
}

// A plan reads the header once, then one read a run of consecutive free
// records (as growth leaves them), and sizes the file for a growth through
// its own handle: under the lock no other node grows it.
TEST_F(SharedFileTest, PlanningReadsEachRunOfFreeRecordsOnceAndOpensNothing) {
  struct Case {
    const char* name;
    std::vector<int32_t> freeList;
    int32_t n;
    int reads;
  };
  // The expected reads are one for the header plus one for each run: {2, 3, 7, 8} costs 1 + 2, and
  // {7, 2, 5} costs 1 + 3. A growth adds no read, because its records do not exist yet.
  const Case cases[] = {
      {"empty list: a growth", {}, 3, 1},
      {"one run", {2, 3, 4, 5}, 4, 2},
      {"one run, partly taken", {2, 3, 4, 5}, 2, 2},
      {"two runs", {2, 3, 7, 8}, 4, 3},
      {"a run used up, then a growth", {2, 3}, 5, 2},
      {"scattered", {7, 2, 5}, 3, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CloseShared(file_);
    Make(8, c.freeList);
    Open();
    ASSERT_TRUE(LockShared(file_));
    RecordBatch batch;
    ASSERT_TRUE(PlanRecords(file_, c.n, &batch));
    UnlockShared(file_);
    EXPECT_EQ(log_.reads, c.reads);
    EXPECT_EQ(log_.opens, 0) << "no second handle";
    EXPECT_EQ(batch.records.size(), static_cast<size_t>(c.n));
  }
}

// Other nodes change the header between locks, never under one: it is read
// once a lock span, and again in the next.
TEST_F(SharedFileTest, HeaderIsReadOnceALockSpan) {
  Make(5, {2});
  Open();
  FileHeader h;
  ASSERT_TRUE(LockShared(file_));
  for (int i = 0; i < 3; ++i) ReadFileHeader(file_, h);
  EXPECT_EQ(log_.reads, 1);
  EXPECT_EQ(h.firstFree, 2);
  UnlockShared(file_);

  RecordFileImage image = OnDisk();
  image.firstFree = 4;
  testing_support::PutInt32(image.Record(4), 2, 0);
  // This stands in for another node: it writes the file while no lock is held, without passing
  // through the counted calls.
  WriteFile("T.DAT", image.Bytes());
  ASSERT_TRUE(LockShared(file_));
  ReadFileHeader(file_, h);
  EXPECT_EQ(h.firstFree, 4) << "what another node wrote between the locks";
  EXPECT_EQ(PeekFreeRecord(file_), 4);
  UnlockShared(file_);
  // One read for each of the two lock spans; the peek in the second span uses the header already
  // read.
  EXPECT_EQ(log_.reads, 2);
  // Without a lock of the caller's, every read is a lock span of its own.
  ReadFileHeader(file_, h);
  ReadFileHeader(file_, h);
  EXPECT_EQ(log_.reads, 4);
}

TEST_F(SharedFileTest, RecordZeroIsNeverReadOrWritten) {
  Make(2);
  Open();
  uint8_t buf[kLength] = {};
  // Records count from 1, so number 0 would lie at 24 - 32 = -8, before the start of the file. The
  // run ends before any DOS call is made.
  EXPECT_EQ(RunEnd([&] { WriteRecord(file_, 0, buf); }).code, 2);
  EXPECT_EQ(log_.writes, 0);
  EXPECT_EQ(RunEnd([&] { ReadRecord(file_, 0, buf); }).code, 2);
  EXPECT_EQ(log_.reads, 0);
}

TEST_F(SharedFileTest, LongPathsAreCutToSeventyNineCharacters) {
  std::string dirName(75, 'D');
  testing_support::MakeDirs(dir_ / dirName);
  WriteFile(dir_ / (dirName + "/T.DAT"), RecordFileImage(kLength, 12).Bytes());
  SharedFile f;
  f.file.path = dirName + "\\T.DAT";
  // The full path has 75 + 6 = 81 characters and its file exists. Cut to 79 it ends in "\T.D",
  // which names nothing, so the open fails because of the cut.
  EXPECT_FALSE(OpenShared(f));
  EXPECT_EQ(f.file.path, (dirName + "\\T.DAT").substr(0, 79));
}

}  // namespace
