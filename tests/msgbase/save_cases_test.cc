// Saves whose record numbers, stamps or file growth fall where the everyday
// bases never put them: a bucket chain entered in its middle, message
// numbers that are not record numbers, and growth that the disk refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msgbase/base_info.h"
#include "msgbase/message_base.h"
#include "msgbase/save_message.h"
#include "platform/dos.h"
#include "support/msgbase_fixture.h"
#include "support/run_end.h"
#include "check/msgbase_repair.h"
#include "util/coding.h"

namespace {

using testing_support::FindHeaderLocked;
using testing_support::MakeHeader;
using testing_support::MessageBaseSpec;

class SaveCasesTest : public testing_support::MessageBaseTest {
 protected:
  void Use(MessageBaseSpec layout, testing_support::HostBbs host = {}) {
    UseBases({layout}, host);
    ASSERT_TRUE(OpenBase(layout.name));
  }

  // A save that must go through; a stop of the run is a failure of the
  // test, not the end of the test program.
  int32_t SaveOrFail(const std::vector<std::string>& lines, MessageHeader header,
                     int32_t replyTo = 0, bool assignStamp = true,
                     MessageHeader* stored = nullptr) {
    testing_support::CatchRunEnd catcher;
    try {
      return Save(lines, header, replyTo, assignStamp, stored);
    } catch (const testing_support::RunEnded& e) {
      ADD_FAILURE() << "the save ended the run with code " << e.code << ":\n" << console_;
      MessageBaseStartup();
      return 0;
    }
  }

  void PatchHeaderFile(size_t position, int32_t value) {
    std::string path = BasePath(bases_.front().name, ".HDR");
    std::string bytes = testing_support::ReadFile(path);
    coding::EncodeInt32(reinterpret_cast<uint8_t*>(bytes.data()) + position, value);
    testing_support::WriteFile(path, bytes);
  }

  testing_support::RecordFileImage OnDisk(const std::string& extension) {
    return testing_support::ParseRecordFile(
        testing_support::ReadFile(BasePath(bases_.front().name, extension)));
  }
};

TEST_F(SaveCasesTest, StampEnteredInTheMiddleOfItsBucketChain) {
  Use({"GENERAL"});
  // All three in bucket 5; the last one goes between the other two.
  std::vector<int32_t> records;
  for (int32_t stamp : {3077, 1029, 2053}) {
    MessageHeader h = MakeHeader();
    h.stamp = stamp;
    MessageHeader stored;
    records.push_back(SaveOrFail({"stamp " + std::to_string(stamp)}, h, 0, false, &stored));
    EXPECT_EQ(stored.stamp, stamp) << "no stamp of the three is taken";
  }
  const int32_t r3077 = records[0], r1029 = records[1], r2053 = records[2];
  EXPECT_EQ(ReadIndexHead(ActiveBase(), BaseIndex::StampIndex, 5), r3077);
  auto base = ReadBase("GENERAL");
  EXPECT_TRUE(base.whole()) << base.Report();
  ASSERT_NE(base.ByStamp(3077), nullptr);
  ASSERT_NE(base.ByStamp(2053), nullptr);
  ASSERT_NE(base.ByStamp(1029), nullptr);
  EXPECT_EQ(base.ByStamp(3077)->header.nextByStamp, r2053);
  EXPECT_EQ(base.ByStamp(2053)->header.nextByStamp, r1029);
  EXPECT_EQ(base.ByStamp(1029)->header.nextByStamp, 0);
  for (int32_t stamp : {3077, 2053, 1029}) {
    MessageHeader found;
    EXPECT_EQ(FindHeaderLocked(ActiveBase(), BaseIndex::StampIndex, stamp, &found),
              base.ByStamp(stamp)->record)
        << stamp;
    EXPECT_EQ(found.stamp, stamp);
  }
}

TEST_F(SaveCasesTest, RecordNumbersThatAreNotMessageNumbers) {
  MessageBaseSpec layout{"GENERAL"};
  layout.members = {"JOHN"};
  UseBases({layout});
  // The base numbered up to 100 before its messages were purged: message
  // 101 lies in record 1.
  PatchHeaderFile(base_info::kPosition + base_info::kHighestNumber, 100);
  ASSERT_TRUE(OpenBase("GENERAL"));
  MessageHeader first, second, reply;
  const int32_t r1 = SaveOrFail({"first"}, MakeHeader("JOHN"), 0, true, &first);
  const int32_t r2 = SaveOrFail({"second"}, MakeHeader("JOHN"), 0, true, &second);
  // A reply named by minus its parent's number, not its record.
  const int32_t r3 = SaveOrFail({"reply"}, MakeHeader(), -101, true, &reply);
  ASSERT_EQ(first.number, 101);
  ASSERT_EQ(second.number, 102);
  ASSERT_EQ(reply.number, 103);
  ASSERT_NE(r1, first.number);

  auto base = ReadBase("GENERAL");
  EXPECT_TRUE(base.whole()) << base.Report();
  ASSERT_NE(base.ByNumber(101), nullptr);
  ASSERT_NE(base.ByNumber(102), nullptr);
  ASSERT_NE(base.ByNumber(103), nullptr);
  const MessageHeader& h1 = base.ByNumber(101)->header;
  const MessageHeader& h2 = base.ByNumber(102)->header;
  EXPECT_EQ(base.ByNumber(101)->record, r1);
  EXPECT_EQ(base.ByNumber(102)->record, r2);
  EXPECT_EQ(base.ByNumber(103)->record, r3);
  EXPECT_EQ(h1.nextNumber, 102);
  EXPECT_EQ(h1.nextRecord, r2);
  EXPECT_EQ(h2.prevNumber, 101);
  EXPECT_EQ(h2.nextNumber, 103);
  EXPECT_EQ(h2.nextRecord, r3);
  EXPECT_EQ(h1.mailNewer, 102);
  EXPECT_EQ(h1.mailNewerRecord, r2);
  EXPECT_EQ(h2.mailOlder, 101);
  EXPECT_EQ(base.ByNumber(103)->header.parentStamp, first.stamp);
  EXPECT_EQ(h1.replyCount, 1);
  EXPECT_EQ(h1.threadNext, reply.stamp);
  const auto* member = base.Member("JOHN");
  ASSERT_NE(member, nullptr);
  EXPECT_EQ(member->mail, (std::vector<int32_t>{101, 102}));
  EXPECT_EQ(base.info.firstNumber, 101);
  EXPECT_EQ(base.info.lastNumber, 103);
  MessageHeader found;
  EXPECT_EQ(FindHeaderLocked(ActiveBase(), BaseIndex::NumberIndex, 102, &found), r2);
  EXPECT_EQ(found.number, 102);
}

// Refuses, for good, every write from the growth write numbered `failFrom`
// (counted from 0) on: the disk is full once the file would grow.
constexpr size_t kGrowthBytes = 16 * 256;  // 16 records of .HDR or .MSG
int growthWritesSeen = 0;
int failFrom = -1;
bool failing = false;

int FullDiskWrite(dos::Handle h, int64_t pos, const void* buf, size_t count, size_t* done) {
  if (count == kGrowthBytes && growthWritesSeen++ == failFrom) failing = true;
  if (failing) {
    *done = 0;
    return 0;
  }
  return dos::NativeCalls().write(h, pos, buf, count, done);
}

TEST_F(SaveCasesTest, FailedGrowthLeavesTheFreeListSoundAndTheNextSaveWorks) {
  // Growth 0 is the .MSG file's (the text is stored first), growth 1 the
  // .HDR file's; in an empty base and in one whose list runs out with this
  // save, where the last free record is taken before the growth.
  struct Case {
    const char* name;
    int priorSaves;
    int failAt;
  } cases[] = {{"text file of an empty base", 0, 0},
               {"header file of an empty base", 0, 1},
               {"text file refilling its list", 15, 0},
               {"header file refilling its list", 15, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::HostBbs host;
    host.config.NodeCount = 2;
    Use({"GENERAL"}, host);
    // One block of text each, so that the 16th save empties both lists.
    for (int i = 0; i < c.priorSaves; ++i) SaveOrFail({"earlier " + std::to_string(i)}, MakeHeader());
    auto before = ReadBase("GENERAL");
    ASSERT_TRUE(before.whole()) << before.Report();

    growthWritesSeen = 0;
    failFrom = c.failAt;
    failing = false;
    dos::calls.write = &FullDiskWrite;
    console_.clear();
    auto end = testing_support::ExpectRunEnd([&] { Save({"grows the file"}, MakeHeader()); });
    dos::calls.write = dos::NativeCalls().write;
    EXPECT_EQ(end.code, 2);
    EXPECT_TRUE(failing) << "no growth was tried";
    EXPECT_NE(console_.find("WRITE Error"), std::string::npos) << console_;
    MessageBaseStartup();  // the exit step has run

    // Each file's free list names records the file holds, each one free.
    for (const char* ext : {".HDR", ".MSG"}) {
      auto image = OnDisk(ext);
      std::vector<int32_t> seen;
      for (int32_t r = image.firstFree; r != 0; r = testing_support::GetInt32(image.Record(r), 2)) {
        ASSERT_GE(r, 1) << ext;
        ASSERT_LE(r, image.Count()) << ext << ": the list names a record the file lacks";
        ASSERT_LE(seen.size(), static_cast<size_t>(image.Count())) << ext << ": the list loops";
        EXPECT_EQ(static_cast<uint8_t>(image.Record(r)[0]), 255) << ext << " record " << r;
        seen.push_back(r);
      }
    }

    ASSERT_TRUE(OpenBase("GENERAL"));
    MessageHeader next;
    EXPECT_NE(SaveOrFail({"after the full disk"}, MakeHeader(), 0, true, &next), 0);
    CloseMessageBase(ActiveBase());
    auto after = ReadBase("GENERAL");
    const auto* m = after.ByNumber(next.number);
    ASSERT_NE(m, nullptr) << after.Report();
    EXPECT_EQ(m->lines, std::vector<std::string>{"after the full disk"});
    EXPECT_TRUE(m->inNumberIndex && m->inStampIndex && m->textWhole) << after.Report();
    EXPECT_EQ(after.info.messageCount, c.priorSaves + 1) << after.Report();
    // What the stopped save leaves besides is leaked: the text blocks it
    // stored and, where its list ran out, the header record it took before
    // the growth. A repair returns them.
    msgbase_repair::RepairOutcome o = msgbase_repair::RepairMessageBase("MSG\\GENERAL");
    EXPECT_EQ(o.result, msgbase_repair::RepairResult::Done);
    auto repaired = ReadBase("GENERAL");
    EXPECT_TRUE(repaired.whole()) << repaired.Report();
    EXPECT_EQ(repaired.messages.size(), static_cast<size_t>(c.priorSaves + 1)) << repaired.Report();
  }
}

}  // namespace
