// Following the links of one on-disk walk, search or chain of a shared
// record file. Links can be damaged: a record number out of range, or a link
// back to a record already visited, would read garbage or never end. Either
// ends the run as an unreadable record does (READ, code 100, exit code 2).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "share/shared_file.h"

class LinkGuard {
 public:
  explicit LinkGuard(SharedFile& f);
  // Call before reading record r; returns only when r may be followed.
  void Visit(int32_t r);
  // Begins another walk of the same file: what was visited is forgotten.
  void Restart();

 private:
  // A short walk is checked against the records it visited; a long one
  // against a mark per record.
  static constexpr size_t kShortWalk = 32;

  SharedFile& file_;
  int32_t count_ = -1;  // taken at the first visit
  std::array<int32_t, kShortWalk> few_{};
  size_t visited_ = 0;
  std::vector<bool> seen_;
};
