// A 64-bit FNV-1a digest of bytes, for tests that pin whole files.
#pragma once

#include <cstdint>
#include <string>

namespace testing_support {

inline uint64_t Fnv1a(const std::string& bytes) {
  uint64_t h = 14695981039346656037ull;
  for (char c : bytes) {
    h ^= static_cast<uint8_t>(c);
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace testing_support
