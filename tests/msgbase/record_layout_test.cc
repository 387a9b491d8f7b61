// Golden bytes for the message base records, built here from the layout
// tables with the test's own byte helpers, so that a wrong offset or width
// in a codec cannot hide behind the same mistake on the reading side.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "msgbase/base_info.h"
#include "msgbase/member_record.h"
#include "msgbase/message_header.h"
#include "msgbase/text_block.h"
#include "support/golden_image.h"

namespace {

// A record image: bytes nobody interprets carry a pattern, so that a codec
// that writes outside its fields (or forgets to keep them) shows.
// Every byte not set by a test holds a pattern of its own.
struct Golden : testing_support::GoldenImage {
  explicit Golden(size_t size) : GoldenImage(size, 0xA5, 7) {}
};

// Each field gets a value of its own, so two fields swapped in a codec cannot pass for each other.
constexpr uint32_t V(int field) { return testing_support::DistinctValue(field); }
std::string Text(char first, size_t n) { return testing_support::Letters(first, n); }

// Field, offset and width, as the layout table gives them.
struct IntField {
  const char* name;
  size_t offset;
  size_t width;
  // The member pointer lets one loop fill or check all the integer fields, with the name at hand
  // for the failure message.
  int32_t MessageHeader::*member;
};

// The offsets are written out as numbers and not taken from the codec's constants. The order of
// the rows matters too: the loops number them from 1, so "number" holds V(1) and "mailNewerRecord"
// V(17) in the image and in the struct alike.
const IntField kHeaderInts[] = {
    {"number", 1, 4, &MessageHeader::number},
    {"stamp", 5, 4, &MessageHeader::stamp},
    {"nextByNumber", 9, 4, &MessageHeader::nextByNumber},
    {"nextByStamp", 13, 4, &MessageHeader::nextByStamp},
    {"firstBlock", 17, 4, &MessageHeader::firstBlock},
    {"replyCount", 131, 4, &MessageHeader::replyCount},
    {"prevNumber", 198, 4, &MessageHeader::prevNumber},
    {"nextNumber", 202, 4, &MessageHeader::nextNumber},
    {"threadPrev", 206, 4, &MessageHeader::threadPrev},
    {"threadNext", 210, 4, &MessageHeader::threadNext},
    {"threadRoot", 214, 4, &MessageHeader::threadRoot},
    {"threadLast", 218, 4, &MessageHeader::threadLast},
    {"parentStamp", 222, 4, &MessageHeader::parentStamp},
    {"mailOlder", 226, 4, &MessageHeader::mailOlder},
    {"mailNewer", 230, 4, &MessageHeader::mailNewer},
    {"nextRecord", 236, 4, &MessageHeader::nextRecord},
    {"mailNewerRecord", 240, 4, &MessageHeader::mailNewerRecord},
};

class MessageHeaderLayout : public ::testing::Test {
 protected:
  // Builds two images from the same pattern: golden has every field filled in, kept has the same
  // fields cleared and the pattern everywhere else. Encoding the field values over kept must
  // therefore give golden exactly, while a codec that loses the bytes between the fields does not.
  void SetUp() override {
    Golden g(256), keep(256);
    int i = 0;
    for (const auto& f : kHeaderInts) {
      g.Int(f.offset, f.width, V(++i));
      keep.Clear(f.offset, f.width);
    }
    g.Int(0, 1, 0xC3);
    // A counted text takes one byte more than its limit, for the length in front. The sender's
    // name thus covers bytes 21 to 46, and the subject ends at 81 + 41 = 122, where the time
    // begins. That is why the widths cleared below are 26, 26 and 41.
    g.Counted(21, 25, from);
    g.Counted(51, 25, to);
    g.Counted(81, 40, subject);
    g.Int(122, 1, 23);
    g.Int(123, 1, 59);
    g.Int(124, 1, 95);
    g.Int(125, 1, 12);
    g.Int(126, 1, 31);
    for (auto [offset, width] : {std::pair<size_t, size_t>{0, 1}, {21, 26}, {51, 26}, {81, 41}, {122, 5}})
      keep.Clear(offset, width);
    golden = g.bytes;
    kept = keep.bytes;
  }
  // The three texts differ in how far they fill their fields: the full 25 characters, 3 of 25, and
  // 39 of 40.
  const std::string from = Text('A', 25);  // full
  const std::string to = "ALL";
  const std::string subject = Text('a', 39);
  std::vector<uint8_t> golden, kept;
};

TEST_F(MessageHeaderLayout, DecodeReadsEveryFieldAtItsOffset) {
  MessageHeader h;
  DecodeMessageHeader(golden.data(), &h);
  int i = 0;
  for (const auto& f : kHeaderInts) EXPECT_EQ(h.*f.member, static_cast<int32_t>(V(++i))) << f.name;
  EXPECT_EQ(h.status, 0xC3);
  EXPECT_EQ(h.fromName, from);
  EXPECT_EQ(h.toName, to);
  EXPECT_EQ(h.subject, subject);
  EXPECT_EQ(h.postedTime.hour, 23);
  EXPECT_EQ(h.postedTime.minute, 59);
  EXPECT_EQ(h.postedDate.year, 95);
  EXPECT_EQ(h.postedDate.month, 12);
  EXPECT_EQ(h.postedDate.day, 31);
  // The decoder also keeps the record as it was read, uninterpreted bytes included, for the
  // encoder to start from.
  EXPECT_EQ(std::vector<uint8_t>(h.raw.begin(), h.raw.end()), golden);
}

TEST_F(MessageHeaderLayout, EncodePutsEveryFieldAtItsOffsetAndKeepsTheRest) {
  MessageHeader h;
  // Stands in for a record read earlier: raw brings the bytes between the fields, and the fields
  // themselves have to come from the struct.
  std::copy(kept.begin(), kept.end(), h.raw.begin());
  int i = 0;
  for (const auto& f : kHeaderInts) h.*f.member = static_cast<int32_t>(V(++i));
  h.status = 0xC3;
  h.fromName = from;
  h.toName = to;
  h.subject = subject;
  h.postedTime = {23, 59};
  h.postedDate = {95, 12, 31};
  // The output starts as 0xEE and not as zeros, so that a byte the encoder leaves unwritten is not
  // taken for a cleared one.
  std::vector<uint8_t> out(256, 0xEE);
  EncodeMessageHeader(h, out.data());
  EXPECT_EQ(out, golden);
}

TEST(TextBlockLayout, EncodeAndDecodeMatchTheTable) {
  Golden g(256);
  g.Int(0, 1, 1);
  g.Int(1, 1, 250);
  // The values wrap at one byte: index 85 gives 85 * 3 + 1 = 256, stored as 0. The data ends at 2
  // + 250 = 252, where the next block's number begins, so the fields fill all 256 bytes and no
  // kept image is needed.
  for (size_t i = 0; i < 250; ++i) g.Int(2 + i, 1, static_cast<uint32_t>(i * 3 + 1));
  g.Int(252, 4, V(0));

  TextBlock b;
  DecodeTextBlock(g.bytes.data(), &b);
  EXPECT_EQ(b.inUse, 1);
  EXPECT_EQ(b.length, 250);
  for (size_t i = 0; i < 250; ++i) ASSERT_EQ(b.data[i], static_cast<uint8_t>(i * 3 + 1)) << i;
  EXPECT_EQ(b.nextBlock, static_cast<int32_t>(V(0)));

  std::vector<uint8_t> out(256, 0xEE);
  EncodeTextBlock(b, out.data());
  EXPECT_EQ(out, g.bytes);
}

// The BaseInfo fields the message base itself reads and writes; the
// subboard fields of the block are read by the subboard list.
TEST(BaseInfoLayout, EncodeAndDecodeMatchTheTable) {
  const std::string title = Text('T', 40);
  Golden g(128), keep(128);
  g.Counted(6, 40, title);
  // A value other than 0 or 1 shows that the byte is carried through as it is and not reduced to a
  // yes or no.
  g.Int(82, 1, 0x81);
  g.Int(83, 4, V(1));
  g.Int(87, 4, V(2));
  g.Int(91, 4, V(3));
  g.Int(95, 4, V(4));
  // The 16 bytes from 83 are the four integers that follow one another up to 98; the title takes 1
  // + 40 bytes from 6.
  for (auto [offset, width] : {std::pair<size_t, size_t>{6, 41}, {82, 1}, {83, 16}}) keep.Clear(offset, width);

  BaseInfo info;
  DecodeBaseInfo(g.bytes.data(), &info);
  EXPECT_EQ(info.title, title);
  EXPECT_EQ(info.compressText, 0x81);
  EXPECT_EQ(info.messageCount, static_cast<int32_t>(V(1)));
  EXPECT_EQ(info.highestNumber, static_cast<int32_t>(V(2)));
  EXPECT_EQ(info.firstNumber, static_cast<int32_t>(V(3)));
  EXPECT_EQ(info.lastNumber, static_cast<int32_t>(V(4)));
  EXPECT_EQ(std::vector<uint8_t>(info.raw.begin(), info.raw.end()), g.bytes);

  BaseInfo fresh;
  // A second struct is used, so that nothing decoded above can stand in for a field the encoder
  // should take from the values set here.
  std::copy(keep.bytes.begin(), keep.bytes.end(), fresh.raw.begin());
  fresh.title = title;
  fresh.compressText = 0x81;
  fresh.messageCount = static_cast<int32_t>(V(1));
  fresh.highestNumber = static_cast<int32_t>(V(2));
  fresh.firstNumber = static_cast<int32_t>(V(3));
  fresh.lastNumber = static_cast<int32_t>(V(4));
  std::vector<uint8_t> out(128, 0xEE);
  EncodeBaseInfo(fresh, out.data());
  EXPECT_EQ(out, g.bytes);
}

TEST(MemberRecordLayout, EncodeAndDecodeMatchTheTable) {
  const std::string name = Text('A', 25);
  Golden g(128), keep(128);
  g.Int(0, 1, 0x5A);
  g.Int(1, 4, V(1));
  g.Int(5, 4, V(2));
  g.Counted(17, 25, name);
  g.Int(53, 4, V(3));
  g.Int(57, 4, V(4));
  // The first 9 bytes are the tree node, a status byte and two links of four bytes each. Bytes 9
  // to 16, 43 to 52 and those from 61 on belong to no field here and must come through with their
  // pattern.
  for (auto [offset, width] : {std::pair<size_t, size_t>{0, 9}, {17, 26}, {53, 8}}) keep.Clear(offset, width);

  MemberRecord m;
  DecodeMemberRecord(g.bytes.data(), &m);
  EXPECT_EQ(m.node.status, 0x5A);
  EXPECT_EQ(m.node.left, static_cast<int32_t>(V(1)));
  EXPECT_EQ(m.node.right, static_cast<int32_t>(V(2)));
  EXPECT_EQ(m.name, name);
  EXPECT_EQ(m.firstMail, static_cast<int32_t>(V(3)));
  EXPECT_EQ(m.lastMail, static_cast<int32_t>(V(4)));
  EXPECT_EQ(std::vector<uint8_t>(m.raw.begin(), m.raw.end()), g.bytes);

  MemberRecord fresh;
  std::copy(keep.bytes.begin(), keep.bytes.end(), fresh.raw.begin());
  // The order is status, left, right, matching offsets 0, 1 and 5 of the image.
  fresh.node = {0x5A, static_cast<int32_t>(V(1)), static_cast<int32_t>(V(2))};
  fresh.name = name;
  fresh.firstMail = static_cast<int32_t>(V(3));
  fresh.lastMail = static_cast<int32_t>(V(4));
  std::vector<uint8_t> out(128, 0xEE);
  EncodeMemberRecord(fresh, out.data());
  EXPECT_EQ(out, g.bytes);
}

}  // namespace
