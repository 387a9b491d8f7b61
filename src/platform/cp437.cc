#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/check.h"

namespace cp437 {

namespace {

// Bytes 128..255, as the Unicode mapping of the code page gives them.
constexpr std::array<char32_t, 128> kHigh = {
    // 80
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    // 90
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    // A0
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    // B0
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    // C0
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    // D0
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    // E0
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    // F0
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Characters that writers use for the same glyph: the PC's one letter
// served as both the sharp s and beta, as micro and mu, and so on.
constexpr std::pair<char32_t, uint8_t> kAliases[] = {
    {0x03B2, 0xE1},  // beta
    {0x03BC, 0xE6},  // mu
    {0x2126, 0xEA},  // ohm sign
    {0x2211, 0xE4},  // n-ary summation
    {0x2208, 0xEE},  // element of
    {0x03D5, 0xED},  // phi symbol
    {0x2205, 0xED},  // empty set
};

using Entry = std::pair<char32_t, uint8_t>;
constexpr size_t kReverseSize = kHigh.size() + std::size(kAliases);

// Every character of bytes 128..255 and the aliases, sorted by character
// for a binary search.
constexpr std::array<Entry, kReverseSize> MakeReverse() {
  std::array<Entry, kReverseSize> r{};
  size_t n = 0;
  for (size_t i = 0; i < kHigh.size(); ++i) r[n++] = {kHigh[i], static_cast<uint8_t>(128 + i)};
  for (const Entry& a : kAliases) r[n++] = a;
  std::sort(r.begin(), r.end());
  return r;
}
constexpr std::array<Entry, kReverseSize> kReverse = MakeReverse();

constexpr bool NoDuplicates() {
  for (size_t i = 1; i < kReverse.size(); ++i) {
    if (kReverse[i].first == kReverse[i - 1].first) return false;
  }
  return true;
}
static_assert(NoDuplicates(), "a character has one byte");

}  // namespace

char32_t HighCharacter(uint8_t byte) {
  KORRIDAN_CHECK(byte >= 128);
  return kHigh[byte - 128];
}

bool ByteOf(char32_t c, uint8_t* out) {
  if (c < 128) {
    *out = static_cast<uint8_t>(c);
    return true;
  }
  auto it = std::lower_bound(kReverse.begin(), kReverse.end(), Entry{c, 0},
                             [](const Entry& a, const Entry& b) { return a.first < b.first; });
  if (it == kReverse.end() || it->first != c) return false;
  *out = it->second;
  return true;
}

}  // namespace cp437

namespace {

void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    // Every character of the code page lies in the Basic Multilingual Plane.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The length of a sequence that `lead` begins, and the range its second
// byte must lie in (which rules out overlong forms, surrogates and values
// beyond U+10FFFF); 0 when `lead` begins none.
int SequenceOf(uint8_t lead, uint8_t* low, uint8_t* high) {
  *low = 0x80;
  *high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead == 0xE0) *low = 0xA0;
  if (lead == 0xED) *high = 0x9F;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead == 0xF0) *low = 0x90;
  if (lead == 0xF4) *high = 0x8F;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

std::string Cp437ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (char ch : text) {
    auto b = static_cast<uint8_t>(ch);
    if (b < 128) {
      out += ch;
    } else {
      AppendUtf8(cp437::HighCharacter(b), out);
    }
  }
  return out;
}

std::string Utf8ToCp437(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    auto lead = static_cast<uint8_t>(text[i]);
    if (lead < 0x80) {
      out += text[i++];
      continue;
    }
    uint8_t low, high;
    int length = SequenceOf(lead, &low, &high);
    size_t j = i + 1;
    bool whole = length > 0;
    char32_t c = lead & (0xFF >> (length + 1));
    for (int k = 1; k < length; ++k, ++j) {
      uint8_t b = j < text.size() ? static_cast<uint8_t>(text[j]) : 0;
      if (j >= text.size() || b < low || b > high) {
        whole = false;
        break;
      }
      c = (c << 6) | (b & 0x3F);
      low = 0x80;
      high = 0xBF;
    }
    i = j;
    uint8_t byte;
    if (whole && cp437::ByteOf(c, &byte)) {
      out += static_cast<char>(byte);
    } else {
      out += '?';
    }
  }
  return out;
}

bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    auto lead = static_cast<uint8_t>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    uint8_t low, high;
    int length = SequenceOf(lead, &low, &high);
    if (length <= 0) return false;
    for (int k = 1; k < length; ++k) {
      if (i + k >= text.size()) return false;
      auto b = static_cast<uint8_t>(text[i + k]);
      if (b < low || b > high) return false;
      low = 0x80;
      high = 0xBF;
    }
    i += static_cast<size_t>(length);
  }
  return true;
}

bool HoldsMultiByteUtf8(std::string_view text) {
  for (char c : text) {
    if (static_cast<uint8_t>(c) >= 0x80) return IsValidUtf8(text);
  }
  return false;
}
