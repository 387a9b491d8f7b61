// The one key order of the program's files: plain byte order, bytes
// unsigned, a proper beginning first. The index, the member tree and the
// host's record trees all sort by it (callers upper-case their keys first).
#pragma once

#include <cstring>
#include <string_view>

// -1, 0 or 1.
inline int CompareKeys(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
  if (c != 0) return c < 0 ? -1 : 1;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}
