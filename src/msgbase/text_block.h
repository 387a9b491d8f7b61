// One 256-byte record of a subboard's .MSG file: a piece of a message's
// text stream (each line followed by byte 13), chained to the next piece.
//
//   offset size field
//      0    1  inUse      1 in every block written here
//      1  251  data       counted string[250]: 1..250 bytes of the stream
//    252    4  nextBlock  next block of the same message; 0 in the last
//
// Every block of a chain but the last is full.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace text_block {
inline constexpr size_t kInUse = 0;
inline constexpr size_t kData = 1;
inline constexpr size_t kDataCapacity = 250;
inline constexpr size_t kNextBlock = kData + kDataCapacity + 1;
inline constexpr size_t kSize = kNextBlock + 4;
static_assert(kNextBlock == 252 && kSize == 256);
inline constexpr uint8_t kLineEnd = 13;
}  // namespace text_block

struct TextBlock {
  uint8_t inUse = 0;
  uint8_t length = 0;  // bytes of data in use
  std::array<uint8_t, text_block::kDataCapacity> data{};
  int32_t nextBlock = 0;
};

void DecodeTextBlock(const uint8_t* src, TextBlock* out);
void EncodeTextBlock(const TextBlock& b, uint8_t* dst);
