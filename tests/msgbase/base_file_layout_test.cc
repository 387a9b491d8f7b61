// The three files of a message base, written by hand from the layout tables
// and checked byte by byte after a save: the base builder and reader of the
// tools use the program's own codecs, so a wrong offset would show the same
// on both sides of their tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/msgbase_fixture.h"
#include "support/golden_image.h"

namespace {

// Zero where nothing is set; bytes nobody interprets get a pattern, which a
// save must keep.
using Golden = testing_support::GoldenImage;
constexpr uint8_t kPatternStep = 13;

uint32_t At(const std::string& file, size_t offset, size_t width) {
  uint32_t v = 0;
  for (size_t i = 0; i < width; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(file.at(offset + i))) << (8 * i);
  return v;
}

std::string Counted(const std::string& file, size_t offset) {
  return file.substr(offset + 1, static_cast<uint8_t>(file.at(offset)));
}

// The first save grows the file by 16 records and takes the first: the
// other 15 form the free list, each prefix pointing at the next.
void ExpectFreeList(const std::string& file, size_t dataStart, size_t recordLength, const char* what) {
  ASSERT_EQ(file.size(), dataStart + 16 * recordLength) << what;
  EXPECT_EQ(At(file, 8, 4), 2u) << what << " firstFree";
  for (uint32_t r = 2; r <= 16; ++r) {
    const size_t at = dataStart + (r - 1) * recordLength;
    EXPECT_EQ(At(file, at, 1), 255u) << what << " status of " << r;
    EXPECT_EQ(At(file, at + 1, 1), 0u) << what << " reserved of " << r;
    EXPECT_EQ(At(file, at + 2, 4), r < 16 ? r + 1 : 0u) << what << " nextFree of " << r;
  }
}

constexpr uint32_t kHighest = 0x00010203;  // the new message is 0x00010204
constexpr uint32_t kCount = 0x00000105;
constexpr size_t kHdrDataStart = 8332;  // 12 + 128 + 2 * 4096
constexpr size_t kMbrDataStart = 24;    // 12 + tree header

// .HDR: FileHeader, BaseInfo (counters of a base whose messages were all
// removed), two empty indexes, no records.
Golden HeaderFile() {
  Golden g(kHdrDataStart);
  g.Int(0, 2, 0x0201).Int(2, 2, 256).Int(4, 4, kHdrDataStart).Int(8, 4, 0);
  g.Pattern(12, 128, 0x3C, kPatternStep);  // every BaseInfo byte, then the named ones
  g.Int(12 + 82, 1, 0).Int(12 + 83, 4, kCount).Int(12 + 87, 4, kHighest).Int(12 + 91, 4, 0).Int(12 + 95, 4, 0);
  return g;
}

Golden MemberFile() {
  Golden g(kMbrDataStart + 128);
  g.Int(0, 2, 0x0605).Int(2, 2, 128).Int(4, 4, kMbrDataStart).Int(8, 4, 0);
  g.Int(12, 4, 1).Pattern(16, 8, 0x77, kPatternStep);
  const size_t r = kMbrDataStart;
  g.Pattern(r, 128, 0x99, kPatternStep);
  g.Int(r, 1, 0).Int(r + 1, 4, 0).Int(r + 5, 4, 0).Counted(r + 17, 25, "JOHN DOE");
  g.Int(r + 53, 4, 0).Int(r + 57, 4, 0);
  return g;
}

class BaseFileLayout : public testing_support::MessageBaseTest {
 protected:
  void WriteBase() {
    UseBases({{"GENERAL"}});
    msg.Int(0, 2, 0x0403).Int(2, 2, 256).Int(4, 4, 12).Int(8, 4, 0);
    testing_support::WriteFile(BasePath("GENERAL", ".HDR"), hdr.Str());
    testing_support::WriteFile(BasePath("GENERAL", ".MSG"), msg.Str());
    testing_support::WriteFile(BasePath("GENERAL", ".MBR"), mbr.Str());
    ASSERT_TRUE(OpenBase("GENERAL"));
  }
  const Golden hdr = HeaderFile(), mbr = MemberFile();
  Golden msg{12};
};

TEST_F(BaseFileLayout, ASaveWritesEveryFieldWhereTheTablesPutIt) {
  ASSERT_NO_FATAL_FAILURE(WriteBase());
  MessageHeader stored;
  ASSERT_EQ(Save({"line one", "line two"}, testing_support::MakeHeader("john doe", "SYSOP", "Layout"), 0,
                 true, &stored),
            1);
  const uint32_t number = kHighest + 1;
  const uint32_t stamp = static_cast<uint32_t>(stored.stamp);
  ASSERT_GT(stored.stamp, 0);

  const std::string h = testing_support::ReadFile(BasePath("GENERAL", ".HDR"));
  ExpectFreeList(h, kHdrDataStart, 256, ".HDR");
  Golden info = hdr;  // the file before, with the counters of the save
  info.Int(8, 4, 2);
  info.Int(12 + 83, 4, kCount + 1).Int(12 + 87, 4, number).Int(12 + 91, 4, number).Int(12 + 95, 4, number);
  EXPECT_EQ(h.substr(0, 140), info.Str().substr(0, 140)) << "FileHeader and BaseInfo";
  for (uint32_t b = 0; b < 1024; ++b) {
    ASSERT_EQ(At(h, 140 + 4 * b, 4), b == number % 1024 ? 1u : 0u) << "NumberIndex bucket " << b;
    ASSERT_EQ(At(h, 4236 + 4 * b, 4), b == stamp % 1024 ? 1u : 0u) << "StampIndex bucket " << b;
  }
  const size_t r = kHdrDataStart;
  EXPECT_EQ(At(h, r + 0, 1), 0u);
  EXPECT_EQ(At(h, r + 1, 4), number);
  EXPECT_EQ(At(h, r + 5, 4), stamp);
  EXPECT_EQ(At(h, r + 9, 4), 0u);
  EXPECT_EQ(At(h, r + 13, 4), 0u);
  EXPECT_EQ(At(h, r + 17, 4), 1u) << "firstBlock";
  EXPECT_EQ(Counted(h, r + 21), "SYSOP");
  EXPECT_EQ(Counted(h, r + 51), "john doe");
  EXPECT_EQ(Counted(h, r + 81), "Layout");
  EXPECT_EQ(At(h, r + 122, 2), 14u | (37u << 8));
  EXPECT_EQ(At(h, r + 124, 3), 95u | (6u << 8) | (15u << 16));
  EXPECT_EQ(At(h, r + 131, 4), 0u) << "replyCount";
  EXPECT_EQ(At(h, r + 198, 4), 0u) << "prevNumber";
  EXPECT_EQ(At(h, r + 202, 4), 0u) << "nextNumber";
  EXPECT_EQ(At(h, r + 214, 4), stamp) << "threadRoot";
  EXPECT_EQ(At(h, r + 218, 4), stamp) << "threadLast";
  EXPECT_EQ(At(h, r + 222, 4), 0u) << "parentStamp";
  EXPECT_EQ(At(h, r + 226, 4), 0u) << "mailOlder";
  EXPECT_EQ(At(h, r + 236, 4), 0u) << "nextRecord";

  const std::string m = testing_support::ReadFile(BasePath("GENERAL", ".MSG"));
  ExpectFreeList(m, 12, 256, ".MSG");
  EXPECT_EQ(m.substr(0, 8), msg.Str().substr(0, 8));
  EXPECT_EQ(At(m, 12, 1), 1u) << "inUse";
  EXPECT_EQ(Counted(m, 13), "line one\rline two\r");
  EXPECT_EQ(At(m, 12 + 252, 4), 0u) << "nextBlock";

  Golden member = mbr;
  member.Int(kMbrDataStart + 53, 4, number).Int(kMbrDataStart + 57, 4, number);
  EXPECT_EQ(testing_support::ReadFile(BasePath("GENERAL", ".MBR")), member.Str());
}

// The links between two messages to the same member.
TEST_F(BaseFileLayout, ASecondSaveLinksBothHeadersAndTheMemberAtTheirOffsets) {
  ASSERT_NO_FATAL_FAILURE(WriteBase());
  ASSERT_EQ(Save({"one"}, testing_support::MakeHeader("JOHN DOE")), 1);
  ASSERT_EQ(Save({"two"}, testing_support::MakeHeader("JOHN DOE")), 2);
  const uint32_t first = kHighest + 1, second = kHighest + 2;

  const std::string h = testing_support::ReadFile(BasePath("GENERAL", ".HDR"));
  EXPECT_EQ(At(h, 12 + 83, 4), kCount + 2);
  EXPECT_EQ(At(h, 12 + 87, 4), second);
  EXPECT_EQ(At(h, 12 + 91, 4), first);
  EXPECT_EQ(At(h, 12 + 95, 4), second);
  EXPECT_EQ(At(h, 140 + 4 * (first % 1024), 4), 1u);
  EXPECT_EQ(At(h, 140 + 4 * (second % 1024), 4), 2u);
  const size_t r1 = kHdrDataStart, r2 = kHdrDataStart + 256;
  EXPECT_EQ(At(h, r1 + 1, 4), first);
  EXPECT_EQ(At(h, r2 + 1, 4), second);
  EXPECT_EQ(At(h, r1 + 202, 4), second) << "nextNumber";
  EXPECT_EQ(At(h, r1 + 236, 4), 2u) << "nextRecord";
  EXPECT_EQ(At(h, r1 + 230, 4), second) << "mailNewer";
  EXPECT_EQ(At(h, r1 + 240, 4), 2u) << "mailNewerRecord";
  EXPECT_EQ(At(h, r2 + 198, 4), first) << "prevNumber";
  EXPECT_EQ(At(h, r2 + 226, 4), first) << "mailOlder";
  EXPECT_EQ(At(h, r2 + 202, 4), 0u);
  EXPECT_EQ(At(h, r2 + 236, 4), 0u);
  EXPECT_EQ(At(h, r2 + 230, 4), 0u);
  EXPECT_EQ(At(h, r2 + 240, 4), 0u);
  EXPECT_EQ(At(h, r2 + 17, 4), 2u) << "firstBlock";

  const std::string m = testing_support::ReadFile(BasePath("GENERAL", ".MSG"));
  EXPECT_EQ(Counted(m, 12 + 1), "one\r");
  EXPECT_EQ(Counted(m, 12 + 256 + 1), "two\r");

  Golden member = mbr;
  member.Int(kMbrDataStart + 53, 4, first).Int(kMbrDataStart + 57, 4, second);
  EXPECT_EQ(testing_support::ReadFile(BasePath("GENERAL", ".MBR")), member.Str());
}

}  // namespace
