/*
 * Builds the program's text handling from small byte-wise helpers: cutting, trimming, case changes
 * and number layout. Most return a new string and leave their argument alone, while
 * UpperCaseInPlace changes the caller's.
 */
#include "util/strings.h"

#include "platform/dos_names.h"

std::string Cut(std::string_view s, size_t n) { return std::string(s.substr(0, n)); }

std::string IntToText(int64_t value) { return std::to_string(value); }

std::string FormatThousands(int64_t value, uint8_t width) {
  std::string s = IntToText(value);
  // Padding comes before the separators, so the result is wider than width: 1234567 at width 9
  // becomes "  1,234,567", 11 characters. Where a blank precedes the gap a blank goes in instead
  // of a comma, which keeps short and long numbers aligned.
  if (s.size() < width) s.insert(0, width - s.size(), ' ');
  // Positions count from 1 as the routine was first written; i is the
  // position before which the separator goes.
  for (int i = static_cast<int>(s.size()) - 2; i > 1; i -= 3) {
    char before = s[static_cast<size_t>(i - 2)];
    s.insert(static_cast<size_t>(i - 1), 1, before == ' ' ? ' ' : ',');
  }
  return Cut(s, kMaxText);
}

std::string TrimLeft(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return std::string(s.substr(i));
}

std::string TrimRight(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return std::string(s.substr(0, n));
}

char LowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

void UpperCaseInPlace(std::string& s) {
  for (char& c : s) c = dos::UpperAsciiChar(c);
}

std::string UpperCase(std::string_view s) {
  std::string out(s);
  UpperCaseInPlace(out);
  return out;
}

std::string ProperCase(std::string_view s) {
  std::string out(s);
  for (size_t i = 0; i < out.size(); ++i) {
    if (i == 0) {
      out[i] = dos::UpperAsciiChar(out[i]);
      continue;
    }
    auto prev = static_cast<unsigned char>(s[i - 1]);
    // Blanks and most punctuation start a word, digits and the slash do not: "o'neil mp3FILE"
    // becomes "O'Neil Mp3file".
    bool wordStart = (prev >= 32 && prev <= 46) || (prev >= 58 && prev <= 64) ||
                     (prev >= 91 && prev <= 96);
    out[i] = wordStart ? dos::UpperAsciiChar(out[i]) : LowerChar(out[i]);
  }
  return out;
}

std::string BlankControls(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    // Compared as unsigned, since with a signed char the bytes from 128 up would be negative and
    // pass for controls.
    auto b = static_cast<unsigned char>(c);
    if (b < 32 || b == 127) c = ' ';
  }
  return out;
}

int16_t MinInt(int16_t a, int16_t b) { return a < b ? a : b; }
int16_t MaxInt(int16_t a, int16_t b) { return a > b ? a : b; }
