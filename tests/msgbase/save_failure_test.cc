// A save stopped by a write that cannot be completed, at every write of the
// save in turn: the run ends with exit code 2, the base's files are closed
// and unlocked, and the messages saved before are still whole. A write that
// fails once is done again on the way out, so the base is left as before or
// with the message linked in full; a disk that fails for good leaves the
// message half linked at worst, and the next save completes it. Either way
// the next save gives no number twice, and after a repair the base is
// whole.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "msgbase/save_message.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "support/msgbase_fixture.h"
#include "support/run_end.h"
#include "support/write_countdown.h"
#include "check/msgbase_repair.h"

namespace {

using testing_support::MakeHeader;

using testing_support::Countdown;
using testing_support::CountdownWrite;

// What a stop may leave besides a sound base: text blocks that nothing
// holds, and a record that an allocation marked taken before taking it off
// the free list (the next allocation takes it all the same).
bool Tolerated(const std::string& problem) {
  std::string shape;
  for (char c : problem) {
    bool digit = c >= '0' && c <= '9';
    if (!digit) shape += c;
    else if (shape.empty() || shape.back() != '#') shape += '#';
  }
  return shape == ".MSG: block # is neither free nor text of a message" ||
         (shape.ends_with(": record # is on the free list but marked #") &&
          problem.ends_with(" marked 0"));
}

std::vector<std::string> Untolerated(const msgbase_check::BaseContents& base) {
  std::vector<std::string> left;
  for (const std::string& p : base.problems) {
    if (!Tolerated(p)) left.push_back(p);
  }
  return left;
}

std::string Join(const std::vector<std::string>& problems) {
  std::string s;
  for (const std::string& p : problems) s += "\n  " + p;
  return s;
}

const std::vector<std::string> kFourthLines = {std::string(255, 'd'), std::string(255, 'e'), "f"};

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
    std::vector<std::string> lines = kFourthLines;
    Save(lines, MakeHeader("JOHN"), saved[0].stamp);
  }

  int WritesOfTheFourthSave() {
    std::vector<MessageHeader> saved = Prepare();
    Countdown.seen = 0;
    Countdown.failAt = -1;
    dos::calls.write = &CountdownWrite;
    SaveFourth(saved);
    dos::calls.write = dos::NativeCalls().write;
    EXPECT_TRUE(ReadBase("GENERAL").whole()) << ReadBase("GENERAL").Report();
    CloseMessageBase(ActiveBase());
    return Countdown.seen;
  }

  // The fourth save with its write `n` failing (and every later one, for
  // good): the run ends with the stop of the shared-file layer, and the
  // exit step closes the base and releases its locks.
  void CutShort(const std::vector<MessageHeader>& saved, int n, bool forGood) {
    console_.clear();
    Countdown.seen = 0;
    Countdown.failAt = n;
    Countdown.forGood = forGood;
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
    Countdown.forGood = false;
    EXPECT_NE(console_.find("WRITE Error 101 on file MSG\\GENERAL."), std::string::npos)
        << console_;
    EXPECT_FALSE(ActiveBase().headerFile.isOpen || ActiveBase().textFile.isOpen ||
                 ActiveBase().memberFile.isOpen)
        << "write " << n;
    for (const char* ext : {".HDR", ".MSG", ".MBR"}) {
      EXPECT_TRUE(testing_support::OtherProcessCanLock(std::string("MSG\\GENERAL") + ext))
          << ext << ", write " << n;
    }
    MessageBaseStartup();  // the exit step has run
  }

  // A normal save after the stop: it gets a number no header has, and its
  // text. Answers its number.
  int32_t SaveAfter(int n) {
    EXPECT_TRUE(OpenBase("GENERAL"));
    MessageHeader next;
    EXPECT_NE(Save({"after the stop"}, MakeHeader("JOHN"), 0, true, &next), 0) << "write " << n;
    CloseMessageBase(ActiveBase());
    auto later = ReadBase("GENERAL");
    std::map<int32_t, int> records;
    for (const auto& m : later.messages) ++records[m.header.number];
    for (const auto& [number, count] : records) {
      EXPECT_EQ(count, 1) << "number " << number << ", write " << n << "\n" << later.Report();
    }
    const auto* m = later.ByNumber(next.number);
    EXPECT_TRUE(m != nullptr && m->lines == std::vector<std::string>{"after the stop"})
        << "write " << n;
    return next.number;
  }

  // After a repair the base is whole but for records half taken, and the
  // fourth message is either there in full or gone without a trace, beside
  // the earlier three and the one saved after the stop.
  void ExpectWholeAfterRepair(int n) {
    msgbase_repair::RepairOutcome o = msgbase_repair::RepairMessageBase("MSG\\GENERAL");
    EXPECT_EQ(o.result, msgbase_repair::RepairResult::Done) << "write " << n;
    EXPECT_EQ(o.completed, 0) << "write " << n << ": the save after the stop left it half linked";
    auto repaired = ReadBase("GENERAL");
    EXPECT_TRUE(Untolerated(repaired).empty()) << "write " << n << Join(repaired.problems);
    for (const std::string& p : repaired.problems) {
      EXPECT_FALSE(p.find("neither free nor text") != std::string::npos) << "write " << n;
    }
    std::map<std::vector<std::string>, int> texts;
    for (const auto& m : repaired.messages) {
      if (m.header.number > 3) ++texts[m.lines];
    }
    EXPECT_EQ(texts[{"after the stop"}], 1) << "write " << n;
    EXPECT_LE(texts[kFourthLines], 1) << "write " << n;
    EXPECT_EQ(repaired.messages.size(), 4u + texts[kFourthLines]) << "write " << n;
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

void ExpectEarlierMessagesKept(const msgbase_check::BaseContents& before,
                               const msgbase_check::BaseContents& after, int n) {
  for (int number = 1; number <= 3; ++number) {
    const auto* was = before.ByNumber(number);
    const auto* is = after.ByNumber(number);
    ASSERT_NE(is, nullptr) << "message " << number << ", write " << n;
    EXPECT_TRUE(is->inNumberIndex && is->inStampIndex && is->textWhole)
        << "message " << number << ", write " << n << "\n" << after.Report();
    EXPECT_EQ(is->lines, was->lines) << "message " << number << ", write " << n;
    EXPECT_EQ(is->blocks, was->blocks);
    uint8_t x[256], y[256];
    EncodeMessageHeader(WithoutForwardLinks(is->header), x);
    EncodeMessageHeader(WithoutForwardLinks(was->header), y);
    EXPECT_EQ(std::string(x, x + 256), std::string(y, y + 256))
        << "message " << number << ", write " << n;
  }
}

TEST_F(SaveFailureTest, AWriteThatFailsOnceIsDoneAgainOnTheWayOut) {
  const int writes = WritesOfTheFourthSave();
  ASSERT_GT(writes, 10);
  int completed = 0;
  for (int n = 0; n < writes; ++n) {
    std::vector<MessageHeader> saved = Prepare();
    auto before = ReadBase("GENERAL");
    ASSERT_TRUE(before.whole()) << before.Report();
    CutShort(saved, n, false);

    auto after = ReadBase("GENERAL");
    ExpectEarlierMessagesKept(before, after, n);
    // As before, but for leaks, or with the fourth message linked in full.
    EXPECT_TRUE(Untolerated(after).empty()) << "write " << n << Join(after.problems);
    if (after.info.messageCount == 4) {
      ++completed;
      ASSERT_NE(after.ByNumber(4), nullptr) << "write " << n;
      EXPECT_EQ(after.ByNumber(4)->lines, kFourthLines);
    } else {
      EXPECT_EQ(after.info.messageCount, 3) << "write " << n;
      EXPECT_EQ(after.info.lastNumber, 3);
      EXPECT_EQ(after.ByNumber(4), nullptr) << "write " << n;
    }
    SaveAfter(n);
    ExpectWholeAfterRepair(n);
  }
  EXPECT_GT(completed, 0) << "no stop came after the header was written";
}

TEST_F(SaveFailureTest, TheNextSaveCompletesOneThatADiskFailingForGoodCutShort) {
  const int writes = WritesOfTheFourthSave();
  int halfLinked = 0;
  for (int n = 0; n < writes; ++n) {
    std::vector<MessageHeader> saved = Prepare();
    auto before = ReadBase("GENERAL");
    CutShort(saved, n, true);
    auto cut = ReadBase("GENERAL");
    ExpectEarlierMessagesKept(before, cut, n);
    const auto* fourth = cut.ByNumber(4);
    bool linkedByNumber = fourth != nullptr && fourth->inNumberIndex;
    if (linkedByNumber && cut.info.messageCount == 3) ++halfLinked;

    std::string notes;
    console::SetNoteCapture(&notes);
    int32_t next = SaveAfter(n);
    console::SetNoteCapture(nullptr);
    auto later = ReadBase("GENERAL");
    EXPECT_EQ(notes.find("MSG\\GENERAL.HDR: message 4, which a save cut short had left half "
                         "linked, linked in full") != std::string::npos,
              linkedByNumber && cut.info.messageCount == 3)
        << "write " << n << ": " << notes;
    if (linkedByNumber) {
      // Completed before the new save: numbered 4, then the new one 5.
      EXPECT_EQ(next, 5) << "write " << n;
      EXPECT_EQ(later.info.messageCount, 5) << "write " << n;
      EXPECT_TRUE(later.whole()) << "write " << n << "\n" << later.Report();
      EXPECT_EQ(later.ByNumber(4)->lines, kFourthLines);
      const auto* member = later.Member("JOHN");
      ASSERT_NE(member, nullptr);
      EXPECT_EQ(member->mail, (std::vector<int32_t>{1, 4, 5})) << "write " << n;
    } else {
      EXPECT_EQ(later.info.messageCount, 4) << "write " << n;
    }
    ExpectWholeAfterRepair(n);
  }
  EXPECT_GT(halfLinked, 0) << "no stop left the message half linked";
}

}  // namespace
