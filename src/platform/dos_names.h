// DOS file-name rules: 8.3 names and wildcard matching.
#pragma once

#include <string>
#include <string_view>

namespace dos {

// True when `name` is a valid DOS 8.3 name: a base of 1 to 8 characters,
// optionally a full stop and an extension of up to 3, no blanks and none of
// the characters DOS refuses. One leading full stop (a hidden host file)
// is allowed before the base; "." and ".." are valid.
bool FitsDosName(std::string_view name);

// DOS wildcard matching: the name and the extension are matched separately
// in their 8 and 3 character fields; "?" matches any character or the
// padding, "*" fills the rest of its field with "?"; case is ignored.
bool MatchesDosPattern(std::string_view pattern, std::string_view name);

bool HasWildcards(std::string_view name);

// The one ASCII upper-case of the program: only a-z change.
inline char UpperAsciiChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
std::string UpperAscii(std::string_view s);

// A drive letter as 0 (A) to 25 (Z), either case; -1 for any other byte.
inline int DriveLetterIndex(char c) {
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= 'A' && c <= 'Z') return c - 'A';
  return -1;
}
// "C:" or "c:" at the start.
inline bool HasDriveLetter(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' && DriveLetterIndex(path[0]) >= 0;
}

}  // namespace dos
