// Byte-level fixtures for index files, written independently of the
// codecs under test, and an independent check of a file's soundness.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "index/hatch_index.h"
#include "index/index_mirror.h"
#include "support/dos_fixture.h"
#include "support/scratch_dir.h"

namespace index_test {

inline std::string Le32(int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>((u >> (8 * i)) & 0xFF);
  return s;
}

inline int32_t ReadLe32(const std::string& s, size_t at) {
  uint32_t u = 0;
  for (int i = 3; i >= 0; --i) u = (u << 8) | static_cast<uint8_t>(s.at(at + static_cast<size_t>(i)));
  return static_cast<int32_t>(u);
}

inline std::string Header(int32_t payloadSize, int32_t root, int32_t firstFree) {
  return Le32(payloadSize) + Le32(root) + Le32(firstFree);
}

// A node as an insertion writes it; `payload` must already have the file's
// payload size.
inline std::string Node(int32_t parent, int32_t less, int32_t greater, std::string_view key,
                        std::string_view payload = {}) {
  std::string s(1, '\0');
  s += Le32(parent) + Le32(less) + Le32(greater);
  s += static_cast<char>(key.size());
  s += key;
  s.append(35 - key.size(), '\0');
  s += payload;
  return s;
}

inline const std::string kFile = "Korridan.DAT";

// An index whose insertions are written at once, as in a run whose
// announcement reached its subboards.
inline HatchIndex OpenKept(const std::string& name, int32_t payloadSize) {
  HatchIndex ix = OpenIndex(name, payloadSize);
  KeepIndexChanges(ix);
  return ix;
}

// Each test runs once answering lookups by the sorted search and once by
// the descent.
class IndexTest : public testing_support::DosTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    index_file::SetMirrorEnabled(GetParam());
  }
  std::string Path() const { return dir_ / kFile; }
  void Put(const std::string& bytes) const { testing_support::WriteFile(Path(), bytes); }
  std::string Bytes() const { return testing_support::ReadFile(Path()); }

  testing_support::ScratchDir dir_;
};

inline std::string ModeName(const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "Sorted" : "Descent";
}

// Parses a file with payload size `payloadSize` and reports the first fault
// found: a link out of range, a node reached twice, keys out of order, a
// reusable chain that is out of range, loops or runs into the tree. Empty
// when sound. `keys` receives the keys in order.
inline std::string Soundness(const std::string& bytes, std::vector<std::string>* keys) {
  if (bytes.size() < 12) return "short header";
  int32_t payload = ReadLe32(bytes, 0);
  size_t stride = 49 + static_cast<size_t>(payload);
  int32_t count = static_cast<int32_t>((bytes.size() - 12) / stride);
  auto at = [&](int32_t n) { return 12 + static_cast<size_t>(n - 1) * stride; };
  std::vector<bool> seen(static_cast<size_t>(count) + 1, false);
  std::string fault;
  std::string prev;
  bool first = true;
  // Recursion is fine for the small trees of the tests.
  auto walk = [&](auto&& self, int32_t n) -> void {
    if (n == 0 || !fault.empty()) return;
    if (n < 1 || n > count) {
      fault = "link " + std::to_string(n) + " out of range";
      return;
    }
    if (seen[static_cast<size_t>(n)]) {
      fault = "node " + std::to_string(n) + " reached twice";
      return;
    }
    seen[static_cast<size_t>(n)] = true;
    size_t o = at(n);
    self(self, ReadLe32(bytes, o + 5));
    if (!fault.empty()) return;
    std::string key = bytes.substr(o + 14, static_cast<uint8_t>(bytes[o + 13]));
    if (!first && !(prev < key)) fault = "keys out of order at node " + std::to_string(n);
    prev = key;
    first = false;
    if (keys != nullptr) keys->push_back(key);
    self(self, ReadLe32(bytes, o + 9));
  };
  walk(walk, ReadLe32(bytes, 4));
  if (!fault.empty()) return fault;
  int32_t f = ReadLe32(bytes, 8);
  for (int32_t steps = 0; f != 0; ++steps) {
    if (f < 1 || f > count) return "free link " + std::to_string(f) + " out of range";
    if (seen[static_cast<size_t>(f)]) return "free chain meets node " + std::to_string(f);
    if (steps > count) return "free chain loops";
    seen[static_cast<size_t>(f)] = true;
    f = ReadLe32(bytes, at(f) + 1);
  }
  return "";
}

// Whether a run may use the file: every link in range that a descent or
// an insertion follows (the header's, the reusable chain's, the less and
// greater links of the tree), no node met twice on the way down from the
// root, and the reusable chain apart from the tree and from itself. Key order and parent fields do not matter. A
// walk of every link, unlike the counting of the program.
inline bool LinksSound(const std::string& bytes) {
  if (bytes.size() < 12) return false;
  int32_t payload = ReadLe32(bytes, 0);
  if (payload < 0 || payload > 65535) return false;
  size_t stride = 49 + static_cast<size_t>(payload);
  int32_t count = static_cast<int32_t>((bytes.size() - 12) / stride);
  auto field = [&](int32_t n, size_t at) { return ReadLe32(bytes, 12 + static_cast<size_t>(n - 1) * stride + at); };
  auto inRange = [count](int32_t n) { return n >= 0 && n <= count; };
  if (!inRange(ReadLe32(bytes, 4)) || !inRange(ReadLe32(bytes, 8))) return false;
  std::vector<bool> met(static_cast<size_t>(count) + 1, false);
  std::vector<int32_t> todo;
  if (ReadLe32(bytes, 4) != 0) todo.push_back(ReadLe32(bytes, 4));
  while (!todo.empty()) {
    int32_t n = todo.back();
    todo.pop_back();
    if (met[static_cast<size_t>(n)]) return false;
    met[static_cast<size_t>(n)] = true;
    for (int32_t child : {field(n, 5), field(n, 9)}) {
      if (!inRange(child)) return false;
      if (child != 0) todo.push_back(child);
    }
  }
  for (int32_t n = ReadLe32(bytes, 8); n != 0; n = field(n, 1)) {
    if (!inRange(n) || met[static_cast<size_t>(n)]) return false;
    met[static_cast<size_t>(n)] = true;
  }
  return true;
}

}  // namespace index_test
