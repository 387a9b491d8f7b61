// Golden bytes for the index header and node, built from the layout table
// with the test's own byte helper.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "index/index_format.h"

namespace {

struct Golden {
  void Int(uint32_t value, size_t width) {
    for (size_t i = 0; i < width; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
  }
  std::vector<uint8_t> bytes;
};

TEST(IndexHeaderLayout, EncodeAndDecodeMatchTheTable) {
  Golden g;  // payloadSize, rootNode, firstFreeNode
  g.Int(0x04030201, 4);
  g.Int(0x05040302, 4);
  g.Int(0x06050403, 4);
  index_file::IndexHeader h = index_file::DecodeIndexHeader(g.bytes.data());
  EXPECT_EQ(h.payloadSize, 0x04030201);
  EXPECT_EQ(h.rootNode, 0x05040302);
  EXPECT_EQ(h.firstFreeNode, 0x06050403);
  std::vector<uint8_t> out(12, 0xEE);
  index_file::EncodeIndexHeader(h, out.data());
  EXPECT_EQ(out, g.bytes);
}

// The key field is kept whole, bytes after the last character included.
TEST(IndexNodeLayout, EncodeAndDecodeMatchTheTable) {
  const std::string key = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345678";  // 35, full
  Golden g;  // nodeFlag, parent, less, greater, key
  g.Int(0xC1, 1);
  g.Int(0x04030201, 4);
  g.Int(0x05040302, 4);
  g.Int(0x06050403, 4);
  g.Int(35, 1);
  for (char c : key) g.Int(static_cast<uint8_t>(c), 1);
  ASSERT_EQ(g.bytes.size(), 49u);

  index_file::IndexNode n = index_file::DecodeNode(g.bytes.data());
  EXPECT_EQ(n.nodeFlag, 0xC1);
  EXPECT_EQ(n.parent, 0x04030201);
  EXPECT_EQ(n.less, 0x05040302);
  EXPECT_EQ(n.greater, 0x06050403);
  EXPECT_EQ(index_file::NodeKey(n), key);
  EXPECT_EQ(index_file::RecordKey(g.bytes.data()), key);
  std::vector<uint8_t> out(49, 0xEE);
  index_file::EncodeNode(n, out.data());
  EXPECT_EQ(out, g.bytes);

  // A node as an insertion builds it: flag 0, no children, the key counted
  // and zeros after it.
  Golden fresh;
  fresh.Int(0, 1);
  fresh.Int(0x0A090807, 4);
  fresh.Int(0, 4);
  fresh.Int(0, 4);
  fresh.Int(5, 1);
  for (char c : std::string("B.ZIP")) fresh.Int(static_cast<uint8_t>(c), 1);
  for (int i = 0; i < 30; ++i) fresh.Int(0, 1);
  std::vector<uint8_t> built(49, 0xEE);
  index_file::EncodeNode(index_file::NewNode(0x0A090807, "B.ZIP"), built.data());
  EXPECT_EQ(built, fresh.bytes);
}

}  // namespace
