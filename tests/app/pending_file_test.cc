// The pending-deliveries file: written once, then only appended to; read
// back whole or refused as damaged, never half believed.
#include "app/pending_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/dos_errors.h"
#include "support/dos_fixture.h"
#include "support/run_end.h"
#include "support/scratch_dir.h"

namespace {

using namespace pending_file;
using testing_support::ReadFile;
using testing_support::WriteFile;

// The text depends only on the two indexes, so a test can call this again to get the part it
// expects. The delivery shows in the lines and the part in the subject, which makes the four parts
// of TwoSubboards differ. The empty line and the one of 76 characters must come back from the file
// unchanged.
Part MakePart(const void*, size_t delivery, size_t part) {
  Part p;
  p.subject = "3 File(s) Hatched. (" + std::to_string(part + 1) + "/2)";
  p.lines = {"\\gyline one of " + std::to_string(delivery), "", std::string(76, 'x')};
  return p;
}

// The file lists are indexes into names: GENERAL takes all three, FILES just CHARLIE.LZH. The
// closing 2 of each delivery is its number of parts, in step with the "/2" of MakePart.
NewAnnouncement TwoSubboards() {
  NewAnnouncement a;
  a.day = 19950615;
  a.from = "Hatch Robot";
  a.to = "ALL";
  a.names = {"ALPHA.ZIP", "BRAVO.ARJ", "CHARLIE.LZH"};
  a.deliveries = {{"GENERAL", 1, {0, 1, 2}, 2}, {"FILES", 1, {2}, 2}};
  return a;
}

class PendingFile : public testing_support::DosTest {
 protected:
  // Writes one announcement to a fresh file and loads it.
  void WriteOne() {
    PendingSet none;
    NewAnnouncement a = TwoSubboards();
    // Rewrite starts from an empty set and leaves it holding the new announcement, open on the new
    // file, so a test can call Append on set_ straight after WriteOne.
    Rewrite(kFileName, kAsideName, &none, &a, &MakePart, nullptr);
    set_ = std::move(none);
  }
  // Closes the set before loading, so that what a test checks next comes from the file and not
  // from memory.
  LoadResult Reload(std::string* why = nullptr) {
    Close(&set_);
    std::string w;
    int code = 0;
    LoadResult r = Load(kFileName, true, &set_, &w, &code);
    if (why != nullptr) *why = w;
    return r;
  }
  void TearDown() override {
    Close(&set_);
    DosTest::TearDown();
  }
  testing_support::ScratchDir dir_;
  PendingSet set_;
};

TEST_F(PendingFile, WhatIsWrittenIsReadBackPartByPart) {
  WriteOne();
  EXPECT_FALSE(testing_support::FileExistsOnHost(dir_ / kAsideName));
  ASSERT_EQ(Reload(), LoadResult::kLoaded);
  ASSERT_EQ(set_.list.size(), 1u);
  const Announcement& a = set_.list[0];
  EXPECT_EQ(a.id, 1u);
  EXPECT_EQ(a.day, 19950615u);
  EXPECT_EQ(a.from, "Hatch Robot");
  EXPECT_EQ(a.names, TwoSubboards().names);
  ASSERT_EQ(a.deliveries.size(), 2u);
  EXPECT_EQ(a.deliveries[1].key, "FILES");
  EXPECT_EQ(a.deliveries[1].files, std::vector<uint16_t>{2});
  EXPECT_FALSE(a.indexKept);
  for (size_t d = 0; d < 2; ++d) {
    for (uint16_t k = 0; k < 2; ++k) {
      Part p = ReadPart(set_, a.deliveries[d], k);
      Part want = MakePart(nullptr, d, k);
      EXPECT_EQ(p.subject, want.subject);
      EXPECT_EQ(p.lines, want.lines);
    }
  }
}

// Progress is a journal: each record counts once the file is loaded again,
// and a delivery with every part saved is no longer pending.
TEST_F(PendingFile, TheJournalCarriesProgressAcrossRuns) {
  WriteOne();
  const std::string written = ReadFile(dir_ / kFileName);
  // The numbers after the kind are announcement, delivery and part, counted from 0, then a value.
  // The first is a position in set_.list, not an id: the announcement here has id 1.
  Append(&set_, Kind::kIndexKept, 0, 0, 0, 0);
  Append(&set_, Kind::kBefore, 0, 0, 0, 41);
  Append(&set_, Kind::kAfter, 0, 0, 0, 42);
  Append(&set_, Kind::kBefore, 0, 0, 1, 42);
  Append(&set_, Kind::kAfter, 0, 0, 1, 43);
  // FILES gets a kBefore and no kAfter, as if the run had ended during the save. After loading it
  // must be uncertain, with the 7 as committed and no part done.
  Append(&set_, Kind::kBefore, 0, 1, 0, 7);
  // Appended only: the body is as written.
  EXPECT_EQ(ReadFile(dir_ / kFileName).substr(0, written.size()), written);
  ASSERT_EQ(Reload(), LoadResult::kLoaded);
  const Announcement& a = set_.list[0];
  EXPECT_TRUE(a.indexKept);
  EXPECT_FALSE(a.deliveries[0].Pending());
  EXPECT_TRUE(a.deliveries[1].Pending());
  EXPECT_TRUE(a.deliveries[1].uncertain);
  EXPECT_EQ(a.deliveries[1].committed, 7);
  EXPECT_EQ(a.deliveries[1].done, 0);

  // kNotSaved settles the open kBefore and kDropped gives the delivery up, so it stops being
  // pending although none of its two parts was saved.
  Append(&set_, Kind::kNotSaved, 0, 1, 0, 0);
  Append(&set_, Kind::kDropped, 0, 1, 0, 0);
  ASSERT_EQ(Reload(), LoadResult::kLoaded);
  EXPECT_FALSE(set_.list[0].deliveries[1].uncertain);
  EXPECT_FALSE(set_.AnyPending());
}

// A rewrite keeps what is pending, with its progress, and drops what is
// delivered; the new announcement gets the next id.
TEST_F(PendingFile, ARewriteKeepsWhatIsPendingAndAddsTheNewAnnouncement) {
  WriteOne();
  Append(&set_, Kind::kIndexKept, 0, 0, 0, 0);
  Append(&set_, Kind::kAfter, 0, 0, 0, 5);
  Append(&set_, Kind::kAfter, 0, 0, 1, 6);
  Append(&set_, Kind::kBefore, 0, 1, 0, 9);
  NewAnnouncement b = TwoSubboards();
  b.deliveries.resize(1);
  Rewrite(kFileName, kAsideName, &set_, &b, &MakePart, nullptr);
  ASSERT_EQ(Reload(), LoadResult::kLoaded);
  ASSERT_EQ(set_.list.size(), 2u);
  const Announcement& old = set_.list[0];
  EXPECT_EQ(old.id, 1u);
  EXPECT_TRUE(old.indexKept);
  ASSERT_EQ(old.deliveries.size(), 1u);
  EXPECT_EQ(old.deliveries[0].key, "FILES");
  EXPECT_TRUE(old.deliveries[0].uncertain);
  EXPECT_EQ(old.deliveries[0].committed, 9);
  // With GENERAL gone, FILES has moved from position 1 to 0, yet the expected text is still that
  // of delivery 1: a part keeps the wording it was first written with.
  EXPECT_EQ(ReadPart(set_, old.deliveries[0], 1).lines, MakePart(nullptr, 1, 1).lines);
  EXPECT_EQ(set_.list[1].id, 2u);
  EXPECT_FALSE(set_.list[1].indexKept);
}

// A record cut short at the end is a kill during its write: the step it
// announced never happened. Anything else is damage.
TEST_F(PendingFile, ATornLastRecordIsIgnoredAndAppendedOver) {
  WriteOne();
  Append(&set_, Kind::kBefore, 0, 0, 0, 41);
  Close(&set_);
  std::string bytes = ReadFile(dir_ / kFileName);
  // Five bytes stand for a record cut short. The length is given because zeros are among them, and
  // a plain C string would end at the first.
  WriteFile(dir_ / kFileName, bytes + std::string("\x03\x00\x00\x00\x00", 5));
  ASSERT_EQ(Reload(), LoadResult::kLoaded);
  EXPECT_TRUE(set_.list[0].deliveries[0].uncertain);
  Append(&set_, Kind::kAfter, 0, 0, 0, 42);
  ASSERT_EQ(Reload(), LoadResult::kLoaded);
  EXPECT_EQ(set_.list[0].deliveries[0].done, 1);
  // Only one record longer than before the torn bytes were added: the append began where the last
  // whole record ends and covered all five.
  EXPECT_EQ(ReadFile(dir_ / kFileName).size(), bytes.size() + kRecordSize);
}

TEST_F(PendingFile, DamageAnywhereIsRefusedWithWhatIsWrong) {
  WriteOne();
  Append(&set_, Kind::kBefore, 0, 0, 0, 41);
  Append(&set_, Kind::kAfter, 0, 0, 0, 42);
  Close(&set_);
  const std::string good = ReadFile(dir_ / kFileName);
  const size_t journal = good.size() - 2 * kRecordSize;
  struct Case {
    const char* name;
    size_t at;
    std::string expected;
  };
  const Case cases[] = {
      {"magic", 0, "it does not start as one"},
      {"version", 8, "its header does not match its checksum"},
      {"a name", 40, "its announcements do not match their checksum"},
      {"a line of the last part", journal - 3, "its announcements do not match their checksum"},
      {"the first journal record", journal + 6,
       "journal record 1 does not match its checksum"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bad = good;
    // One flipped bit is enough. For the byte at 8, the version, the complaint is about the
    // checksum, so the header is checked before its version is believed.
    bad[c.at] = static_cast<char>(bad[c.at] ^ 0x40);
    WriteFile(dir_ / kFileName, bad);
    std::string why;
    EXPECT_EQ(Reload(&why), LoadResult::kDamaged);
    EXPECT_EQ(why, c.expected);
  }
  // Thirty bytes keep the header up to its checksum at 20 to 23, so that still matches and it is
  // the missing body that is noticed.
  WriteFile(dir_ / kFileName, good.substr(0, 30));
  std::string why;
  EXPECT_EQ(Reload(&why), LoadResult::kDamaged);
  EXPECT_EQ(why, "it is shorter than its header says");
}

TEST_F(PendingFile, AnUnknownVersionIsNamed) {
  WriteOne();
  Close(&set_);
  std::string bytes = ReadFile(dir_ / kFileName);
  bytes[8] = 2;
  // The checksum covers the first 20 bytes, version included, and follows them lowest byte first.
  // It has to be worked out anew, or the load would stop at the mismatch and not reach the
  // version.
  uint32_t crc = Crc32(reinterpret_cast<const uint8_t*>(bytes.data()), 20);
  for (int i = 0; i < 4; ++i) bytes[20 + i] = static_cast<char>(crc >> (8 * i));
  WriteFile(dir_ / kFileName, bytes);
  std::string why;
  EXPECT_EQ(Reload(&why), LoadResult::kDamaged);
  EXPECT_EQ(why, "it is of version 2, which this program does not know");
}

// A write that fails leaves the old file as it was; only the aside file
// (removed by the next run) is touched.
TEST_F(PendingFile, AFailedRewriteLeavesTheOldFile) {
  WriteOne();
  const std::string before = ReadFile(dir_ / kFileName);
  // Static so that the lambda can count without a capture, and set to 0 below because it keeps its
  // value if the test runs again in one process. Failing the second write stops the rewrite after
  // it has begun.
  static int writes = 0;
  writes = 0;
  dos::calls.write = [](dos::Handle h, int64_t pos, const void* buf, size_t count,
                        size_t* done) -> int {
    if (++writes == 2) return dos::kDiskFull;
    return dos::NativeCalls().write(h, pos, buf, count, done);
  };
  NewAnnouncement b = TwoSubboards();
  std::string notes;
  console::SetNoteCapture(&notes);
  auto end = testing_support::ExpectRunEnd(
      [&] { Rewrite(kFileName, kAsideName, &set_, &b, &MakePart, nullptr); });
  EXPECT_TRUE(end.runtimeError);
  EXPECT_EQ(end.code, dos::kDiskFull);
  EXPECT_EQ(notes, "korridan: run-time error 101 was about Korridan.PN$\n");
  dos::calls.write = dos::NativeCalls().write;
  EXPECT_EQ(ReadFile(dir_ / kFileName), before);
}

}  // namespace
