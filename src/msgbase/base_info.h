// The layout of a subboard's .HDR file between its FileHeader and its
// records: the BaseInfo block and the two hash indexes.
//
//   .HDR file
//   offset size content
//      0   12  FileHeader
//     12  128  BaseInfo
//    140 4096  NumberIndex: 1024 bucket heads (header record numbers)
//   4236 4096  StampIndex: 1024 bucket heads
//   dataStart  MessageHeader records of 256 bytes
//
//   BaseInfo (offsets within the block)
//      0    2  attrWord       copied into the subboard entry
//      2    4  attrSet        copied into the subboard entry
//      6   41  title          counted string[40]
//     47   26  attrText       counted string[25]
//     73    7  -
//     80    1  attrByte
//     81    1  -
//     82    1  compressText   non-zero: new lines are stored encoded
//     83    4  messageCount
//     87    4  highestNumber  a new message gets highestNumber + 1
//     91    4  firstNumber    oldest message
//     95    4  lastNumber     newest message; 0 = the base is empty
//     99    9  -
//    108    4  attrSet2
//    112    1  attrFlag
//    113   15  -
//
// The bucket of key k is k mod 1024; a bucket's chain runs through the
// headers in strictly descending key order. The block is always read and
// written whole, so bytes not named here go back as they were read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/subboards.h"

namespace base_info {
inline constexpr int32_t kPosition = 12;
inline constexpr size_t kAttrWord = 0;
inline constexpr size_t kAttrSet = 2;
inline constexpr size_t kTitle = 6;
inline constexpr size_t kTitleCapacity = 40;
inline constexpr size_t kAttrText = kTitle + kTitleCapacity + 1;
inline constexpr size_t kAttrTextCapacity = 25;
inline constexpr size_t kAttrByte = kAttrText + kAttrTextCapacity + 1 + 7;
inline constexpr size_t kCompressText = kAttrByte + 2;
inline constexpr size_t kMessageCount = kCompressText + 1;
inline constexpr size_t kHighestNumber = kMessageCount + 4;
inline constexpr size_t kFirstNumber = kHighestNumber + 4;
inline constexpr size_t kLastNumber = kFirstNumber + 4;
inline constexpr size_t kAttrSet2 = kLastNumber + 4 + 9;
inline constexpr size_t kAttrFlag = kAttrSet2 + 4;
inline constexpr size_t kSize = kAttrFlag + 1 + 15;
static_assert(kAttrText == 47 && kAttrByte == 80 && kCompressText == 82);
static_assert(kMessageCount == 83 && kLastNumber == 95 && kAttrSet2 == 108);
static_assert(kAttrFlag == 112 && kSize == 128);
}  // namespace base_info

namespace base_index {
inline constexpr int32_t kBuckets = 1024;
inline constexpr int32_t kNumberIndexPosition =
    base_info::kPosition + static_cast<int32_t>(base_info::kSize);
inline constexpr int32_t kStampIndexPosition = kNumberIndexPosition + 4 * kBuckets;
// The first byte after the indexes: a .HDR file's records start here or later.
inline constexpr int32_t kEnd = kStampIndexPosition + 4 * kBuckets;
static_assert(kNumberIndexPosition == 140 && kStampIndexPosition == 4236 && kEnd == 8332);
}  // namespace base_index

struct BaseInfo {
  std::string title;
  uint8_t compressText = 0;
  int32_t messageCount = 0;
  int32_t highestNumber = 0;
  int32_t firstNumber = 0;
  int32_t lastNumber = 0;
  std::array<uint8_t, base_info::kSize> raw{};  // the block as read
};

void DecodeBaseInfo(const uint8_t* src, BaseInfo* out);
void EncodeBaseInfo(const BaseInfo& info, uint8_t* dst);

// The subboard's fields of a 128-byte block, as the subboard entry takes
// them.
SubboardBaseInfo DecodeSubboardBaseInfo(const uint8_t* src);
