/*
 * Decides whether host names fit 8.3 and whether they match a DOS pattern, from the strings alone.
 * Matching compares 11 upper-case characters, padded with blanks, place by place. It cuts a part
 * too long for its field, so names need to pass FitsDosName first.
 */
#include "platform/dos_names.h"

#include <array>

namespace dos {

namespace {

bool ValidNameChar(unsigned char c) {
  // Lengths count bytes, so a two-byte UTF-8 letter, let through here, takes two of the eight
  // places.
  if (c >= 128) return true;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '(': case ')':
    case '-': case '@': case '^': case '_': case '`': case '{': case '}': case '~':
      return true;
    default:
      return false;
  }
}


// The 11-character field form of a name or pattern, as DOS compares them.
std::array<char, 11> Fields(std::string_view s) {
  std::array<char, 11> f;
  f.fill(' ');
  // Without a full stop the extension stays blank: "*" finds README but not README.TXT, while
  // "*.*" finds both.
  size_t dot = s.rfind('.');
  std::string_view base = dot == std::string_view::npos ? s : s.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view{} : s.substr(dot + 1);
  auto fill = [&f](std::string_view part, size_t at, size_t width) {
    for (size_t i = 0; i < part.size() && i < width; ++i) {
      if (part[i] == '*') {
        for (size_t j = i; j < width; ++j) f[at + j] = '?';
        return;
      }
      f[at + i] = UpperAsciiChar(part[i]);
    }
  };
  fill(base, 0, 8);
  fill(ext, 8, 3);
  return f;
}

}  // namespace

std::string UpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = UpperAsciiChar(c);
  return out;
}

bool FitsDosName(std::string_view name) {
  if (name == "." || name == "..") return true;
  if (!name.empty() && name[0] == '.') name.remove_prefix(1);
  // A second full stop lands in the extension and is refused there: A.B.C does not fit.
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string_view::npos && ext.empty()) return false;
  for (unsigned char c : base) {
    if (!ValidNameChar(c)) return false;
  }
  for (unsigned char c : ext) {
    if (!ValidNameChar(c)) return false;
  }
  return true;
}

bool HasWildcards(std::string_view name) {
  return name.find_first_of("*?") != std::string_view::npos;
}

bool MatchesDosPattern(std::string_view pattern, std::string_view name) {
  // A hidden host file is matched by the name behind its leading full stop.
  if (name.size() > 1 && name[0] == '.' && name != "..") name.remove_prefix(1);
  if (name == "." || name == "..") {
    // DOS matches the dot entries as a base of dots with no extension.
    std::array<char, 11> p = Fields(pattern);
    // Fields would take the last dot of the name for the separator, so the name is laid out here:
    // ".." is two dots and nine blanks, which "*.*" matches.
    for (size_t i = 0; i < 11; ++i) {
      char c = i < name.size() ? '.' : ' ';
      if (p[i] != '?' && p[i] != c) return false;
    }
    return true;
  }
  std::array<char, 11> p = Fields(pattern);
  std::array<char, 11> n = Fields(name);
  for (size_t i = 0; i < 11; ++i) {
    if (p[i] != '?' && p[i] != n[i]) return false;
  }
  return true;
}

}  // namespace dos
