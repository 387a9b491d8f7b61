// Golden images of stored records, built from the layout tables with the
// tests' own byte helpers and never with the codecs under test, so that a
// wrong field width cannot show the same way on both sides.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct GoldenImage {
  // Every byte seed ^ (i * step): a pattern that shows a shifted field.
  explicit GoldenImage(size_t size, uint8_t seed = 0, uint8_t step = 0) : bytes(size, 0) {
    Pattern(0, size, seed, step);
  }
  GoldenImage& Pattern(size_t offset, size_t width, uint8_t seed, uint8_t step) {
    for (size_t i = 0; i < width; ++i) bytes.at(offset + i) = static_cast<uint8_t>(seed ^ (i * step));
    return *this;
  }
  // Little-endian, `width` of at most 4 bytes.
  GoldenImage& Int(size_t offset, size_t width, uint32_t value) {
    if (width > 4) {
      ADD_FAILURE() << "field of " << width << " bytes at " << offset;
      return *this;
    }
    for (size_t i = 0; i < width; ++i) bytes.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
    return *this;
  }
  // Length byte, the characters, zeros up to the capacity.
  GoldenImage& Counted(size_t offset, size_t capacity, const std::string& s) {
    bytes.at(offset) = static_cast<uint8_t>(s.size());
    for (size_t i = 0; i < capacity; ++i) {
      bytes.at(offset + 1 + i) = i < s.size() ? static_cast<uint8_t>(s[i]) : 0;
    }
    return *this;
  }
  GoldenImage& Clear(size_t offset, size_t width) { return Pattern(offset, width, 0, 0); }
  std::string Str() const { return std::string(bytes.begin(), bytes.end()); }
  std::vector<uint8_t> bytes;
};

// Distinct in every byte position, so a swapped, shifted or narrowed field
// reads as another value.
constexpr uint32_t DistinctValue(int field) {
  return 0x04030201u + static_cast<uint32_t>(field) * 0x01010101u;
}

// n letters from `first` on, wrapping after 26: a text that shows a cut.
inline std::string Letters(char first, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char>(first + i % 26);
  return s;
}

}  // namespace testing_support
