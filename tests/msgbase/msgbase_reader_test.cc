// The whole-base reader is the oracle of the other message base tests, so
// it must see damage.
#include "check/msgbase_check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/record_tree.h"
#include "msgbase/message_base.h"
#include "msgbase/text_block.h"
#include "support/msgbase_fixture.h"
#include "util/coding.h"

namespace {

using testing_support::MakeHeader;

// Four name bytes as the value the table writes over them.
constexpr int32_t Chars(const char (&c)[5]) {
  // Each character goes through uint8_t first, so that one above 127 does not sign-extend over its
  // neighbours. The first character lands in the low byte: "AARO" becomes 0x4F524141.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint8_t>(c[0])) |
                              static_cast<uint32_t>(static_cast<uint8_t>(c[1])) << 8 |
                              static_cast<uint32_t>(static_cast<uint8_t>(c[2])) << 16 |
                              static_cast<uint32_t>(static_cast<uint8_t>(c[3])) << 24);
}

class ReaderDamageTest : public testing_support::MessageBaseTest {};

TEST_F(ReaderDamageTest, SeesEachKindOfDamage) {
  struct Case {
    const char* name;
    const char* extension;
    // Byte offset from the start of the file; the four bytes there are replaced by the value.
    size_t position;
    int32_t value;
    // Text that must occur somewhere in the report, not the whole of it.
    const char* problem;
  };
  // Three messages: records 1-3 of the .HDR (number 1 in record 1), text
  // blocks 1-3 of the .MSG (message 2 is two blocks), member JOHN with
  // messages 1 and 3.
  const size_t h1 = base_index::kEnd;
  const size_t h2 = h1 + message_header::kSize;
  const size_t t1 = 256;  // the .MSG file's records start at 256
  // Offsets are a record's start plus a field. Text block 2 starts at 256 + 256 * 1, so writing 2
  // into its kNextBlock makes it its own successor. In the .MBR file 128 + 128 * 1 is record 2,
  // JOHN; ALICE is record 1. The name rows start at kName + 1 and swap four letters for four, so
  // the name keeps its length.
  const Case cases[] = {
      {"count", ".HDR", base_info::kPosition + base_info::kMessageCount, 4, "messageCount is 4"},
      {"stamp in another bucket", ".HDR", h2 + message_header::kStamp, 77, "belongs elsewhere"},
      {"lost from the number index", ".HDR", base_index::kNumberIndexPosition + 4 * 2, 0,
       "is not in the NumberIndex"},
      {"forward record", ".HDR", h1 + message_header::kNextRecord, 3, "nextRecord 3"},
      {"chain back link", ".HDR", h2 + message_header::kPrevNumber, 0, "prevNumber 0"},
      {"reply count", ".HDR", h1 + message_header::kReplyCount, 0, "replyCount 0"},
      {"text loop", ".MSG", t1 + 256 * 1 + text_block::kNextBlock, 2, "text block 2"},
      {"text block not full", ".MSG", t1 + 256 * 1 + text_block::kData, 10, "not full"},
      {"free list loop", ".MSG", 8, 2, "free list"},
      {"member mail", ".MBR", 128 + 128 * 1 + member_record::kLastMail, 1, "links on to 3"},
      {"member tree loop", ".MBR", 128 + 128 * 1 + tree_node::kLeft, 1,
       ".MBR: member tree leads to record 1 again or out of use"},
      {"member tree out of range", ".MBR", 128 + 128 * 1 + tree_node::kRight, 9,
       ".MBR: member tree leads to record 9 again or out of use"},
      {"member out of order", ".MBR", 128 + 128 * 1 + member_record::kName + 1, Chars("AARO"),
       ".MBR: member AARO follows ALICE in the tree"},
      {"member in lower case", ".MBR", 128 + 128 * 1 + member_record::kName + 1, Chars("john"),
       ".MBR: member john is not in upper case"},
  };
  // The base is built anew for each row, so damage from one row never reaches the next.
  for (const Case& c : cases) {
    testing_support::MessageBaseSpec layout{"GENERAL"};
    layout.members = {"ALICE", "JOHN"};
    UseBases({layout});
    ASSERT_TRUE(OpenBase("GENERAL"));
    MessageHeader first;
    Save({"one"}, MakeHeader("JOHN"), 0, true, &first);
    // 300 characters overflow one 256-byte block, which gives the text rows a chain to break.
    // Answering the first message gives it the reply that the "reply count" row denies.
    Save({std::string(300, 'x')}, MakeHeader(), first.stamp);
    Save({"three"}, MakeHeader("JOHN"));
    CloseMessageBase(ActiveBase());
    // The base must be whole before the damage, or a problem already there could pass for the one
    // expected.
    ASSERT_TRUE(ReadBase("GENERAL").whole()) << ReadBase("GENERAL").Report();

    std::string path = BasePath("GENERAL", c.extension);
    std::string bytes = testing_support::ReadFile(path);
    // Overwrites in place, so the file keeps its length and only these four bytes differ.
    coding::EncodeInt32(reinterpret_cast<uint8_t*>(bytes.data()) + c.position, c.value);
    testing_support::WriteFile(path, bytes);
    auto base = ReadBase("GENERAL");
    EXPECT_NE(base.Report().find(c.problem), std::string::npos)
        << c.name << ":\n" << base.Report();
  }
}

TEST_F(ReaderDamageTest, AFileThatCannotBeReadIsAProblem) {
  UseBases({{"GENERAL"}});
  // No message was saved; UseBases alone must have created the file, or the removal fails.
  ASSERT_EQ(std::remove(BasePath("GENERAL", ".MBR").c_str()), 0);
  auto base = ReadBase("GENERAL");
  EXPECT_EQ(base.problems.front(), "MSG/GENERAL.MBR: cannot be read") << base.Report();
}

}  // namespace
