// Looking for a message that an earlier run may have saved: only the same
// From, To, Subject and stored text above the committed number counts.
#include "msgbase/saved_copy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msgbase/message_base.h"
#include "support/msgbase_fixture.h"

namespace {

using testing_support::MakeHeader;
using testing_support::MakeText;
using testing_support::MessageBaseSpec;

const std::vector<std::string> kLines = {"\\gyThe following were hatched", "",
                                         "    File: ALPHA.ZIP", std::string(76, 'e')};

class SavedCopyTest : public testing_support::MessageBaseTest {
 protected:
  int32_t Find(int32_t committed, const MessageHeader& want,
               const std::vector<std::string>& lines) {
    auto text = MakeText(lines);
    return FindSavedCopy(ActiveBase(), committed, want, *text);
  }
};

// In a plain and in an encoded base alike: the saved message is found above
// the number committed before it, and nothing that differs in any compared
// field is taken for it; nothing at or below the committed number is.
TEST_F(SavedCopyTest, OnlyTheSameMessageAboveTheCommittedNumberCounts) {
  for (bool compress : {false, true}) {
    SCOPED_TRACE(compress ? "encoded" : "plain");
    UseBases({MessageBaseSpec{"GENERAL", compress}});
    ASSERT_TRUE(OpenBase("GENERAL"));
    Save({"an older message"});
    const MessageHeader want = MakeHeader("ALL", "Hatch Robot", "1 File(s) Hatched.");
    ASSERT_GT(Save(kLines, want), 0);
    Save({"a node's reply"}, MakeHeader("ALL", "ALICE", "Re: files"));
    ASSERT_TRUE(OpenBase("GENERAL"));

    EXPECT_EQ(Find(1, want, kLines), 2);
    EXPECT_EQ(Find(0, want, kLines), 2);
    EXPECT_EQ(Find(2, want, kLines), 0);
    MessageHeader other = want;
    other.subject = "2 File(s) Hatched.";
    EXPECT_EQ(Find(1, other, kLines), 0);
    other = want;
    other.fromName = "Hatch Robo";
    EXPECT_EQ(Find(1, other, kLines), 0);
    other = want;
    other.toName = "SYSOP";
    EXPECT_EQ(Find(1, other, kLines), 0);
    std::vector<std::string> shorter(kLines.begin(), kLines.end() - 1);
    EXPECT_EQ(Find(1, want, shorter), 0);
    std::vector<std::string> changed = kLines;
    changed[2] = "    File: BRAVO.ZIP";
    EXPECT_EQ(Find(1, want, changed), 0);
    CloseMessageBase(ActiveBase());
  }
}

}  // namespace
