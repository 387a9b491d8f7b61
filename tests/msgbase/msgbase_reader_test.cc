// The whole-base reader is the oracle of the other message base tests, so
// it must see damage and read the stored line form back.
#include "tools/msgbase_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "msgbase/line_encoding.h"
#include "msgbase/message_base.h"
#include "msgbase/text_block.h"
#include "support/msgbase_fixture.h"
#include "util/coding.h"

namespace {

using testing_support::MakeHeader;

std::string Encode(const std::string& line) {
  uint8_t buf[256];
  buf[0] = static_cast<uint8_t>(line.size());
  std::copy(line.begin(), line.end(), buf + 1);
  EncodeLine(buf);
  return std::string(reinterpret_cast<const char*>(buf + 1), buf[0]);
}

TEST(DecodeStoredLineTest, ReadsPostedLinesBack) {
  // Lines as the poster stores them: printable, at most 76 characters, with
  // the letter groups, runs and spaces that each stage folds.
  const std::string pieces[] = {"the ", "and ", "you", "ing", "CR", "  ", "----", "      ",
                                "\\gy", "\\wh", "KV_HUB", "x", " ", "e", "n", "d", "1,234"};
  std::mt19937 gen(7);
  for (int round = 0; round < 3000; ++round) {
    std::string line;
    size_t target = std::uniform_int_distribution<size_t>(0, 76)(gen);
    while (line.size() < target) {
      line += pieces[std::uniform_int_distribution<size_t>(0, std::size(pieces) - 1)(gen)];
    }
    line.resize(std::min(line.size(), size_t{76}));
    bool exact = false;
    ASSERT_EQ(msgbase_check::DecodeStoredLine(Encode(line), &exact), line);
    ASSERT_TRUE(exact);
  }
  bool exact = true;
  msgbase_check::DecodeStoredLine("a b", &exact);
  EXPECT_FALSE(exact);  // that space would have been folded
}

TEST(DecodeStoredLineTest, AFailedFlaggedReadingLeavesThePlainOne) {
  // A line that begins with a flag-like byte and whose high bytes read as
  // folded spaces before run markers: the flagged reading branches at
  // every 129 and fails; the plain reading (the line itself) must still be
  // tried, with a budget of its own.
  const std::string line = "\x06\x01\xb2\x81\xfd\x81\xfd\x81\xfd\x81\xfd\x81\x81\x81\xfd\x81\xfd\x81";
  std::string stored = Encode(line);
  ASSERT_EQ(stored, line);  // bytes above 127: nothing to fold
  bool exact = false;
  std::string decoded = msgbase_check::DecodeStoredLine(stored, &exact);
  EXPECT_TRUE(exact);
  EXPECT_EQ(Encode(decoded), stored);
}

class ReaderDamageTest : public testing_support::MessageBaseTest {};

TEST_F(ReaderDamageTest, SeesEachKindOfDamage) {
  struct Case {
    const char* name;
    const char* extension;
    size_t position;
    int32_t value;
    const char* problem;
  };
  // Three messages: records 1-3 of the .HDR (number 1 in record 1), text
  // blocks 1-3 of the .MSG (message 2 is two blocks), member JOHN with
  // messages 1 and 3.
  const size_t h1 = base_index::kEnd;
  const size_t h2 = h1 + message_header::kSize;
  const size_t t1 = 256;  // the .MSG file's records start at 256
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
  };
  for (const Case& c : cases) {
    testing_support::MessageBaseSpec layout{"GENERAL"};
    layout.members = {"ALICE", "JOHN"};
    UseBases({layout});
    ASSERT_TRUE(OpenBase("GENERAL"));
    MessageHeader first;
    Save({"one"}, MakeHeader("JOHN"), 0, true, &first);
    Save({std::string(300, 'x')}, MakeHeader(), first.stamp);
    Save({"three"}, MakeHeader("JOHN"));
    CloseMessageBase(ActiveBase());
    ASSERT_TRUE(ReadBase("GENERAL").whole()) << ReadBase("GENERAL").Report();

    std::string path = BasePath("GENERAL", c.extension);
    std::string bytes = testing_support::ReadFile(path);
    coding::EncodeInt32(reinterpret_cast<uint8_t*>(bytes.data()) + c.position, c.value);
    testing_support::WriteFile(path, bytes);
    auto base = ReadBase("GENERAL");
    EXPECT_NE(base.Report().find(c.problem), std::string::npos)
        << c.name << ":\n" << base.Report();
  }
}

}  // namespace
