// Golden bytes for the host's records, built here from the layout tables
// with the test's own byte helpers: the builders of test hosts use the
// program's codecs, so a wrong offset there would read back as right.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/bbs_config.h"
#include "host/host_config.h"
#include "host/record_tree.h"
#include "host/subboards.h"
#include "host_test_fixture.h"
#include "msgbase/base_info.h"
#include "support/golden_image.h"

namespace {

using host_test::HostTest;

// Every byte not set by a test holds a pattern of its own.
struct Golden : testing_support::GoldenImage {
  explicit Golden(size_t size) : GoldenImage(size, 0x5A, 11) {}
};

// A different value for each field number, so that two fields of the same size read in each
// other's place do not compare equal.
constexpr uint32_t V(int field) { return testing_support::DistinctValue(field); }
std::string Text(char first, size_t n) { return testing_support::Letters(first, n); }

// CONFIG.SL2 with every field this system reads set; DataDir and ChatDir
// full to their capacity of 45.
const std::string kDataDir = "C:\\" + Text('A', 41) + "\\";
// 3 characters, 41 letters and a backslash make exactly 45.
const std::string kChatDir = "D:\\" + Text('a', 41) + "\\";

Golden ConfigImage(uint16_t nodeNumber, uint16_t nodeCount, uint16_t version, const std::string& dataDir,
                   const std::string& chatDir) {
  Golden g(6858);
  g.Int(57, 2, nodeNumber);
  g.Int(59, 2, nodeCount);
  g.Int(61, 2, version);
  // A counted string takes a length byte and then its full capacity: 155 + 1 + 45 = 201, where the
  // next one begins.
  g.Counted(155, 45, dataDir);
  g.Counted(201, 45, chatDir);
  g.Int(816, 1, 2);
  return g;
}

TEST(BbsConfigLayout, EncodeAndDecodeMatchTheTable) {
  Golden g = ConfigImage(0x0102, 0x0304, 0x0506, kDataDir, kChatDir);
  // Keeps the text at full capacity; a shorter one would not show a field that is decoded too
  // short.
  ASSERT_EQ(kDataDir.size(), 45u);
  BbsConfig c;
  DecodeBbsConfig(g.bytes.data(), &c);
  EXPECT_EQ(c.NodeNumber, 0x0102);
  EXPECT_EQ(c.NodeCount, 0x0304);
  EXPECT_EQ(c.ConfigVersion, 0x0506);
  EXPECT_EQ(c.DataDir, kDataDir);
  EXPECT_EQ(c.ChatDir, kChatDir);
  EXPECT_EQ(c.WaitMethod, 2);
  // Decoding keeps the whole record in raw, including the bytes that have no field of their own.
  EXPECT_EQ(std::vector<uint8_t>(c.raw.begin(), c.raw.end()), g.bytes);

  // Every other byte comes from raw; the named fields are written over it.
  BbsConfig fresh;
  std::copy(g.bytes.begin(), g.bytes.end(), fresh.raw.begin());
  // The bytes of the named fields are cleared in raw, so they can only come out right if the
  // encoder writes them from the fields. The two strings cover 2 * 46 = 92 bytes, from 155 up to
  // but not including 247.
  for (size_t at : {57, 58, 59, 60, 61, 62, 816}) fresh.raw[at] = 0;
  std::fill(fresh.raw.begin() + 155, fresh.raw.begin() + 247, 0);
  fresh.NodeNumber = 0x0102;
  fresh.NodeCount = 0x0304;
  fresh.ConfigVersion = 0x0506;
  fresh.DataDir = kDataDir;
  fresh.ChatDir = kChatDir;
  fresh.WaitMethod = 2;
  // A filler, so that bytes the encoder leaves out do not pass as zeros.
  std::vector<uint8_t> out(6858, 0xEE);
  EncodeBbsConfig(fresh, out.data());
  EXPECT_EQ(out, g.bytes);
}

TEST(TreeNodeLayout, EncodeAndDecodeMatchTheTable) {
  Golden g(9);
  g.Int(0, 1, 0xC7);
  g.Int(1, 4, V(1));
  g.Int(5, 4, V(2));
  TreeNode n;
  DecodeTreeNode(g.bytes.data(), &n);
  EXPECT_EQ(n.status, 0xC7);
  // The links are signed in the node, while the test values are unsigned.
  EXPECT_EQ(n.left, static_cast<int32_t>(V(1)));
  EXPECT_EQ(n.right, static_cast<int32_t>(V(2)));
  std::vector<uint8_t> out(9, 0xEE);
  EncodeTreeNode(n, out.data());
  EXPECT_EQ(out, g.bytes);
}

// A record tree file of one record: FileHeader, TreeHeader with root 1,
// then the record at dataStart.
std::string TreeFile(uint16_t recordLength, const Golden& record) {
  Golden head(24);
  head.Int(0, 2, 0x0B0A);
  head.Int(2, 2, recordLength);
  // The data start equals the size of this head, so record 1 begins directly behind it.
  head.Int(4, 4, 24);
  head.Int(8, 4, 0);
  head.Int(12, 4, 1);
  return head.Str() + record.Str();
}

class HostRecordLayout : public HostTest {
 protected:
  // CONFIG.SL2 and NODES.SL2 by hand, in the current directory.
  void Host(uint16_t nodeNumber, uint16_t nodeCount) {
    // Version 0x0203 is 515, above the lowest accepted 200. The empty directories keep the search
    // for NODES.SL2 in the current directory.
    testing_support::WriteFile("CONFIG.SL2", ConfigImage(nodeNumber, nodeCount, 0x0203, "", "").Str());
    std::string nodes;
    // Byte j of record n is n * 5 + j, cut to eight bits, so neighbouring records differ in every
    // byte. Record 258 starts with 1290, which leaves 10. The file holds one record more than
    // there are nodes, because numbering starts at 0.
    for (size_t i = 0; i < (nodeCount + 1u) * 128u; ++i) nodes += static_cast<char>((i / 128) * 5 + i % 128);
    testing_support::WriteFile("NODES.SL2", nodes);
    ASSERT_TRUE(Load());
  }
};

TEST_F(HostRecordLayout, LoadReadsTheConfigFieldsAndTheNodeRecordAtItsNumber) {
  // Both numbers need two bytes and the bytes differ, so a swapped byte order shows. The node
  // number stays within the count, so its record exists.
  Host(0x0102, 0x0104);
  EXPECT_EQ(HostConfig().NodeNumber, 0x0102);
  EXPECT_EQ(HostConfig().NodeCount, 0x0104);
  EXPECT_EQ(HostConfig().ConfigVersion, 0x0203);
  EXPECT_EQ(HostConfig().WaitMethod, 2);
  for (size_t j = 0; j < 128; ++j) {
    ASSERT_EQ(NodeRecord()[j], static_cast<uint8_t>(0x0102 * 5 + j)) << j;
  }
}

TEST_F(HostRecordLayout, SubboardRecordFieldsAreReadFromTheirOffsets) {
  Host(1, 1);
  // Each text fills its field to the last character, which shows a capacity taken too small.
  const std::string name = Text('A', 8), dir = Text('d', 39) + "\\", title = Text('T', 40), attrText = Text('x', 25);
  Golden r(160);
  // Status and both links are zero: a single record without children, so the list ends after it.
  r.Int(0, 1, 0);
  r.Int(1, 4, 0);
  r.Int(5, 4, 0);
  // From here the fields adjoin: 17 + 1 + 8 = 26, 26 + 1 + 40 = 67, 67 + 41 = 108, and so on up to
  // the byte at 145. A wrong capacity would therefore run into the next field.
  r.Counted(17, 8, name);
  r.Counted(26, 40, dir);
  r.Counted(67, 40, title);
  r.Int(108, 2, 0x0102);
  r.Int(110, 4, V(1));
  r.Counted(114, 25, attrText);
  r.Int(140, 1, 0x91);
  r.Int(141, 4, V(2));
  r.Int(145, 1, 0x92);
  testing_support::WriteFile("SUBBOARD.SL2", TreeFile(160, r));
  LoadSubboards(DirectoryKind::Subboards);
  SubboardEntry* e = FirstSubboard();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->next, nullptr);
  EXPECT_EQ(e->recordNumber, 1);
  EXPECT_EQ(e->name, name);
  EXPECT_EQ(e->baseDir, dir);
  EXPECT_EQ(e->title, title);
  EXPECT_EQ(e->attrWord, 0x0102);
  EXPECT_EQ(e->attrSet, V(1));
  EXPECT_EQ(e->attrText, attrText);
  EXPECT_EQ(e->attrByte, 0x91);
  EXPECT_EQ(e->attrSet2, V(2));
  EXPECT_EQ(e->attrFlag, 0x92);
}

TEST_F(HostRecordLayout, FileDirRecordFieldsAreReadFromTheirOffsets) {
  Host(1, 1);
  // A full file directory with its drive and backslash: taken as it is.
  const std::string name = Text('F', 8), dir = Text('d', 39) + "\\", title = Text('T', 40);
  // 3 + 34 + 1 = 38 characters, the full capacity; its field ends at 114 + 39 = 153, where the
  // next byte field starts.
  const std::string fileDir = "D:\\" + Text('f', 34) + "\\";
  Golden r(160);
  r.Int(0, 1, 0);
  r.Int(1, 4, 0);
  r.Int(5, 4, 0);
  r.Counted(17, 8, name);
  r.Counted(26, 40, dir);
  r.Counted(67, 40, title);
  r.Int(108, 2, 0x0304);
  r.Int(110, 4, V(3));
  r.Counted(114, 38, fileDir);
  r.Int(153, 1, 0xA1);
  r.Int(154, 1, 0xA2);
  r.Int(155, 2, 0x0506);
  r.Int(157, 2, 0x0708);
  r.Int(159, 1, 0x40);
  testing_support::WriteFile("FILEDIR.SL2", TreeFile(160, r));
  LoadSubboards(DirectoryKind::FileDirs);
  SubboardEntry* e = FirstSubboard();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->name, name);
  EXPECT_EQ(e->baseDir, dir);
  EXPECT_EQ(e->title, title);
  EXPECT_EQ(e->attrWord, 0x0304);
  EXPECT_EQ(e->attrSet, V(3));
  EXPECT_EQ(e->fileDir, fileDir);
  // Drives count from A as 1, so D is 4.
  EXPECT_EQ(e->drive, 4);
  EXPECT_TRUE(e->dirDiffers);
  EXPECT_EQ(e->fileByte1, 0xA1);
  EXPECT_EQ(e->fileByte2, 0xA2);
  EXPECT_EQ(e->fileWord1, 0x0506);
  EXPECT_EQ(e->fileWord2, 0x0708);
  // The stored 0x40 arrives as 1: here the byte is taken as a yes or no, while the subboard record
  // above hands its flag byte on unchanged.
  EXPECT_EQ(e->attrFlag, 1);
}

// The subboard fields of a message base's BaseInfo block.
TEST_F(HostRecordLayout, RefreshReadsTheBaseInfoSubboardFieldsFromTheirOffsets) {
  Host(1, 1);
  Golden r(160);
  r.Int(0, 1, 0);
  r.Int(1, 4, 0);
  r.Int(5, 4, 0);
  // The name is what the refresh looks up. The title and attribute fields keep pattern bytes,
  // which the refresh has to replace.
  r.Counted(17, 8, "LOCAL");
  testing_support::WriteFile("SUBBOARD.SL2", TreeFile(160, r));
  LoadSubboards(DirectoryKind::Subboards);
  const std::string title = Text('t', 40), attrText = Text('X', 25);
  Golden info(128);
  info.Int(0, 2, 0x0B0C);
  info.Int(2, 4, V(4));
  info.Counted(6, 40, title);
  info.Counted(47, 25, attrText);
  // The gaps before 80 and before 108 keep their pattern, so a read at a shifted offset picks up a
  // wrong value.
  info.Int(80, 1, 0xB1);
  info.Int(108, 4, V(5));
  info.Int(112, 1, 0xB2);
  RefreshSubboard("LOCAL", DecodeSubboardBaseInfo(info.bytes.data()), "");
  SubboardEntry* e = FirstSubboard();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->attrWord, 0x0B0C);
  EXPECT_EQ(e->attrSet, V(4));
  EXPECT_EQ(e->title, title);
  EXPECT_EQ(e->attrText, attrText);
  EXPECT_EQ(e->attrByte, 0xB1);
  EXPECT_EQ(e->attrSet2, V(5));
  EXPECT_EQ(e->attrFlag, 0xB2);
}

}  // namespace
