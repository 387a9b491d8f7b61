// Writes an index file whose K keys were inserted in ascending order: a
// chain along the greater links, node i below node i - 1. Keys are
// "A0000001.ZIP" upward, so they sort before names beginning with a later
// letter.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

inline std::string ChainKey(int32_t i) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "A%07d.ZIP", i);
  return buf;
}

inline void PutLe32(std::vector<uint8_t>& out, size_t at, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (int b = 0; b < 4; ++b) out[at + static_cast<size_t>(b)] = static_cast<uint8_t>(u >> (8 * b));
}

// False when the file cannot be written.
inline bool WriteChainIndex(const std::string& path, int32_t k) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  std::vector<uint8_t> header(12, 0);
  PutLe32(header, 4, k > 0 ? 1 : 0);
  bool ok = std::fwrite(header.data(), 1, header.size(), f) == header.size();
  std::vector<uint8_t> node(49);
  for (int32_t i = 1; ok && i <= k; ++i) {
    std::fill(node.begin(), node.end(), uint8_t{0});
    PutLe32(node, 1, i - 1);
    PutLe32(node, 9, i < k ? i + 1 : 0);
    std::string key = ChainKey(i);
    node[13] = static_cast<uint8_t>(key.size());
    std::copy(key.begin(), key.end(), node.begin() + 14);
    ok = std::fwrite(node.data(), 1, node.size(), f) == node.size();
  }
  return std::fclose(f) == 0 && ok;
}

}  // namespace bench
