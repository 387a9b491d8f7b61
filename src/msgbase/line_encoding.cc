#include "msgbase/line_encoding.h"

#include <array>
#include <cstring>
#include <string_view>


namespace {

constexpr uint8_t kFirstCode = 3;
constexpr uint8_t kLastCode = 31;
constexpr uint8_t kSpace = 32;

constexpr std::array<std::string_view, 29> kGroups = {
    "th", "he", "in", "es", "re", "an", "te", "er", "or", "to",   // 3..12
    "",                                                           // 13
    "le", "CR", "se", "ou", "at", "is", "nd", "il", "en", "co",   // 14..23
    "ed", "ti",                                                   // 24..25
    "",                                                           // 26
    "it", "the", "you", "and", "ing",                             // 27..31
};

// Works on bytes [0, len) of `s`; `len` is updated.
void ReplaceGroups(uint8_t* s, size_t& len, bool& changed) {
  for (int code = kLastCode; code >= kFirstCode; --code) {
    std::string_view group = SubstitutionGroup(static_cast<uint8_t>(code));
    if (group.empty()) continue;
    // A code byte is never part of a group, so each replacement leaves the
    // bytes before it without a further occurrence: searching on from the
    // replaced position finds the same leftmost occurrence a rescan would.
    size_t from = 0;
    for (;;) {
      std::string_view view(reinterpret_cast<const char*>(s), len);
      size_t at = view.find(group, from);
      if (at == std::string_view::npos) break;
      s[at] = static_cast<uint8_t>(code);
      size_t drop = group.size() - 1;
      std::memmove(s + at + 1, s + at + 1 + drop, len - at - 1 - drop);
      len -= drop;
      from = at + 1;
      changed = true;
    }
  }
}

void FoldRuns(uint8_t* s, size_t& len) {
  size_t pos = 0;  // 0-based; a run is folded only with a byte after its first four
  while (pos + 4 < len) {
    uint8_t c = s[pos];
    if (s[pos + 1] == c && s[pos + 2] == c && s[pos + 3] == c) {
      size_t n = 4;
      while (pos + n < len && s[pos + n] == c) ++n;
      s[pos] = kRunMarker;
      s[pos + 1] = n == 13 ? 0 : static_cast<uint8_t>(n);  // 13 would read as a line end
      s[pos + 2] = c;
      std::memmove(s + pos + 3, s + pos + n, len - pos - n);
      len -= n - 3;
      pos += 3;
    } else {
      ++pos;
    }
  }
}

void FoldSpaces(uint8_t* s, size_t& len, bool& changed) {
  // Left to right: a folded space changes only the byte after it, so the
  // scan never has to look back.
  size_t out = 0;
  size_t i = 0;
  while (i < len) {
    if (s[i] == kSpace && i + 1 < len) {
      s[i + 1] = static_cast<uint8_t>(s[i + 1] + 128);
      changed = true;
      ++i;  // the space is dropped
      continue;
    }
    s[out++] = s[i++];
  }
  len = out;
}

}  // namespace

std::string_view SubstitutionGroup(uint8_t code) {
  if (code < kFirstCode || code > kLastCode) return {};
  return kGroups[code - kFirstCode];
}

bool IsSubstitutionCode(uint8_t byte) {
  return byte >= kFirstCode && byte <= kLastCode && byte != 13 && byte != 26;
}

void EncodeLine(uint8_t* counted) {
  uint8_t* s = counted + 1;
  size_t len = counted[0];

  bool hasHigh = false;
  bool hasCode = false;
  for (size_t i = 0; i < len; ++i) {
    hasHigh = hasHigh || s[i] > 127;
    hasCode = hasCode || IsSubstitutionCode(s[i]);
  }

  uint8_t flags = 0;
  bool changed = false;
  if (!hasCode) {
    ReplaceGroups(s, len, changed);
    if (changed) flags |= kFlagGroups;
  }
  FoldRuns(s, len);
  if (!hasHigh) {
    changed = false;
    FoldSpaces(s, len, changed);
    if (changed) flags |= kFlagSpaces;
  }
  if (flags != 0) {
    std::memmove(s + 1, s, len);
    s[0] = flags;
    ++len;
  }
  counted[0] = static_cast<uint8_t>(len);
}

