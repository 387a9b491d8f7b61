// Golden bytes for the two fixed layouts of every shared record file, built
// from the layout table with the test's own byte helper.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "share/file_header.h"

namespace {

std::vector<uint8_t> LittleEndian(std::initializer_list<std::pair<uint32_t, size_t>> fields) {
  std::vector<uint8_t> out;
  for (auto [value, width] : fields)
    for (size_t i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
  return out;
}

TEST(FileHeaderLayout, EncodeAndDecodeMatchTheTable) {
  // reserved 2, recordLength 2, dataStart 4, firstFree 4. A record length
  // above 32767 shows a field read as signed.
  const std::vector<uint8_t> golden = LittleEndian({{0x0201, 2}, {0x8403, 2}, {0x08070605, 4}, {0x0C0B0A09, 4}});
  FileHeader h;
  DecodeFileHeader(golden.data(), &h);
  EXPECT_EQ(h.reserved, 0x0201);
  EXPECT_EQ(h.recordLength, 0x8403);
  EXPECT_EQ(h.dataStart, 0x08070605);
  EXPECT_EQ(h.firstFree, 0x0C0B0A09);
  std::vector<uint8_t> out(12, 0xEE);
  EncodeFileHeader(h, out.data());
  EXPECT_EQ(out, golden);
}

TEST(RecordPrefixLayout, EncodeAndDecodeMatchTheTable) {
  // status 1, reserved 1, nextFree 4.
  const std::vector<uint8_t> golden = LittleEndian({{0xFF, 1}, {0x81, 1}, {0x05040302, 4}});
  RecordPrefix p;
  DecodeRecordPrefix(golden.data(), &p);
  EXPECT_EQ(p.status, 0xFF);
  EXPECT_EQ(p.reserved, 0x81);
  EXPECT_EQ(p.nextFree, 0x05040302);
  std::vector<uint8_t> out(6, 0xEE);
  EncodeRecordPrefix(p, out.data());
  EXPECT_EQ(out, golden);
}

}  // namespace
