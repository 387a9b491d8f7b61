// A save stopped by a write that cannot be completed, at every write of the
// save in turn: the run ends with exit code 2, the base's files are closed
// and unlocked, and the messages saved before are still whole. A normal save
// after the cut-short one gives no number that a header record already
// carries.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "msgbase/save_message.h"
#include "platform/dos.h"
#include "support/msgbase_fixture.h"
#include "support/run_end.h"

namespace {

using testing_support::MakeHeader;

// Counts writes; the write numbered `failAt` (from 0) stores nothing.
int writesSeen = 0;
int failAt = -1;

int CountdownWrite(dos::Handle h, int64_t pos, const void* buf, size_t count, size_t* done) {
  if (writesSeen++ == failAt) {
    *done = 0;  // a short write: the disk is full
    return 0;
  }
  return dos::NativeCalls().write(h, pos, buf, count, done);
}

class SaveFailureTest : public testing_support::MessageBaseTest {
 protected:
  // A base of three messages (one to a member, one a reply), open.
  std::vector<MessageHeader> Prepare() {
    testing_support::HostBbs host;
    host.config.NodeCount = 2;  // real locks, so that their release shows
    testing_support::MessageBaseSpec layout{"GENERAL"};
    layout.members = {"JOHN"};
    UseBases({layout}, host);
    // The same stamps every time, so that every save makes the same writes:
    // a stamp that clashes takes writes of its own.
    std::srand(7);
    EXPECT_TRUE(OpenBase("GENERAL"));
    std::vector<MessageHeader> saved(3);
    Save({"first", "of three"}, MakeHeader("JOHN"), 0, true, &saved[0]);
    Save({std::string(600, 'b')}, MakeHeader(), saved[0].stamp, true, &saved[1]);
    Save({"third"}, MakeHeader(), 0, true, &saved[2]);
    return saved;
  }

  // The fourth save touches every structure: text of three blocks, both
  // indexes, the thread of the first message, the chain, the member's mail.
  void SaveFourth(const std::vector<MessageHeader>& saved) {
    Save({std::string(255, 'd'), std::string(255, 'e'), "f"}, MakeHeader("JOHN"),
         saved[0].stamp);
  }
};

// The fields of an earlier header that the next save may change.
MessageHeader WithoutForwardLinks(MessageHeader h) {
  h.nextNumber = h.nextRecord = 0;
  h.mailNewer = h.mailNewerRecord = 0;
  h.threadNext = h.threadLast = h.replyCount = 0;
  h.nextByNumber = h.nextByStamp = 0;
  h.raw = {};
  return h;
}

void ExpectSameHeader(const MessageHeader& a, const MessageHeader& b, int failure) {
  uint8_t x[256], y[256];
  EncodeMessageHeader(WithoutForwardLinks(a), x);
  EncodeMessageHeader(WithoutForwardLinks(b), y);
  EXPECT_EQ(std::string(x, x + 256), std::string(y, y + 256))
      << "message " << a.number << ", write " << failure << " failed";
}

TEST_F(SaveFailureTest, EveryWriteOfASave) {
  // How many writes a save makes when nothing fails.
  std::vector<MessageHeader> saved = Prepare();
  writesSeen = 0;
  failAt = -1;
  dos::calls.write = &CountdownWrite;
  SaveFourth(saved);
  dos::calls.write = dos::NativeCalls().write;
  const int writes = writesSeen;
  ASSERT_GT(writes, 10);
  ASSERT_TRUE(ReadBase("GENERAL").whole());

  for (int n = 0; n < writes; ++n) {
    saved = Prepare();
    auto before = ReadBase("GENERAL");
    ASSERT_TRUE(before.whole()) << before.Report();
    console_.clear();
    writesSeen = 0;
    failAt = n;
    dos::calls.write = &CountdownWrite;
    {
      testing_support::CatchRunEnd catcher;
      try {
        SaveFourth(saved);
        ADD_FAILURE() << "write " << n << ": the save went through";
      } catch (const testing_support::RunEnded& e) {
        EXPECT_EQ(e.code, 2) << "write " << n;
        EXPECT_FALSE(e.runtimeError);
      }
    }
    dos::calls.write = dos::NativeCalls().write;
    EXPECT_NE(console_.find("WRITE Error 101 on file MSG\\GENERAL."), std::string::npos)
        << console_;

    EXPECT_FALSE(ActiveBase.headerFile.isOpen || ActiveBase.textFile.isOpen ||
                 ActiveBase.memberFile.isOpen)
        << "write " << n;
    for (const char* ext : {".HDR", ".MSG", ".MBR"}) {
      EXPECT_TRUE(testing_support::OtherProcessCanLock(std::string("MSG\\GENERAL") + ext))
          << ext << ", write " << n;
    }

    auto after = ReadBase("GENERAL");
    EXPECT_EQ(after.info.messageCount, 3) << "write " << n;
    EXPECT_EQ(after.info.firstNumber, 1);
    EXPECT_EQ(after.info.lastNumber, 3);
    for (int number = 1; number <= 3; ++number) {
      const auto* was = before.ByNumber(number);
      const auto* is = after.ByNumber(number);
      ASSERT_NE(is, nullptr) << "message " << number << ", write " << n;
      EXPECT_TRUE(is->inNumberIndex && is->inStampIndex && is->textWhole)
          << "message " << number << ", write " << n << "\n" << after.Report();
      EXPECT_EQ(is->lines, was->lines) << "message " << number << ", write " << n;
      EXPECT_EQ(is->blocks, was->blocks);
      ExpectSameHeader(is->header, was->header, n);
    }
    MessageBaseStartup();  // the exit step has run

    ASSERT_TRUE(OpenBase("GENERAL"));
    MessageHeader next;
    ASSERT_NE(Save({"after the stop"}, MakeHeader("JOHN"), 0, true, &next), 0) << "write " << n;
    auto later = ReadBase("GENERAL");
    std::map<int32_t, int> records;
    for (const auto& m : later.messages) ++records[m.header.number];
    EXPECT_EQ(records[next.number], 1) << "write " << n << "\n" << later.Report();
    for (const auto& [number, count] : records) {
      EXPECT_EQ(count, 1) << "number " << number << ", write " << n << "\n" << later.Report();
    }
    EXPECT_EQ(later.ByNumber(next.number)->lines, std::vector<std::string>{"after the stop"});
    CloseMessageBase(ActiveBase);
  }
}

}  // namespace
