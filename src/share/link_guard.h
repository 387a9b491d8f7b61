// Following the links of one on-disk walk, search or chain of a shared
// record file. Links can be damaged: a record number out of range, or a link
// back to a record already visited, would read garbage or never end. Either
// ends the run as an unreadable record does (READ, code 100, exit code 2).
#pragma once

#include <cstdint>
#include <vector>

#include "share/shared_file.h"

class LinkGuard {
 public:
  explicit LinkGuard(SharedFile& f);
  // Call before reading record r; returns only when r may be followed.
  void Visit(int32_t r);

 private:
  SharedFile& file_;
  int32_t count_;
  std::vector<bool> seen_;
};
