/*
 * Checks conversion between code page 437 and UTF-8 in both directions. Round trips over the 256
 * byte values show that nothing is lost, and fixed pairs pin the actual characters. The remaining
 * tests cover what has no counterpart: such characters and malformed sequences become question
 * marks, and ByteOf reports failure.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Builds the string byte by byte, so a zero in the middle is kept, where a string made from a
// plain literal would end there.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

TEST(Cp437, EveryByteRoundTripsThroughUtf8) {
  std::set<std::string> seen;
  for (int b = 0; b < 256; ++b) {
    std::string one(1, static_cast<char>(b));
    std::string utf8 = Cp437ToUtf8(one);
    EXPECT_EQ(Utf8ToCp437(utf8), one) << "byte " << b;
    if (b >= 128) {
      // A character outside ASCII needs at least two bytes in UTF-8, so a shorter result means the
      // byte was not mapped.
      EXPECT_GE(utf8.size(), 2u) << "byte " << b;
      EXPECT_TRUE(seen.insert(utf8).second) << "byte " << b << " shares its character";
    } else {
      EXPECT_EQ(utf8, one) << "byte " << b;
    }
  }
}

// A table with two entries swapped would still pass the round trip, since both directions would
// agree; these pairs would expose it.
TEST(Cp437, KnownCharacters) {
  struct Case {
    int byte;
    const char* utf8;
  };
  const Case cases[] = {
      {0x80, "\u00C7"}, {0x81, "\u00FC"}, {0x8E, "\u00C4"}, {0x9E, "\u20A7"},
      {0x9F, "\u0192"}, {0xA9, "\u2310"}, {0xB0, "\u2591"}, {0xB3, "\u2502"},
      {0xC4, "\u2500"}, {0xC9, "\u2554"}, {0xCD, "\u2550"}, {0xDB, "\u2588"},
      {0xE1, "\u00DF"}, {0xE6, "\u00B5"}, {0xF9, "\u2219"}, {0xFA, "\u00B7"},
      {0xFE, "\u25A0"}, {0xFF, "\u00A0"},
  };
  for (const Case& c : cases) {
    std::string one(1, static_cast<char>(c.byte));
    EXPECT_EQ(Cp437ToUtf8(one), c.utf8) << "byte " << c.byte;
    EXPECT_EQ(Utf8ToCp437(c.utf8), one) << "byte " << c.byte;
  }
}

TEST(Cp437, ControlBytesAndAsciiPassThrough) {
  // The zero byte comes before the newline and tilde, so a conversion that stopped at it would
  // lose them.
  std::string text = Bytes({'A', 0x09, 0x1B, '[', '1', 'm', 0x7F, 0x00, '\n', '~'});
  EXPECT_EQ(Cp437ToUtf8(text), text);
  EXPECT_EQ(Utf8ToCp437(text), text);
}

TEST(Cp437, Utf8WithoutACp437FormBecomesOneQuestionMarkEach) {
  struct Case {
    const char* utf8;
    std::string cp437;
  };
  // One mark stands for one character, not one byte: U+1F600 takes four bytes and gives a single
  // mark. U+263A is refused because its byte, 1, is a control code in text. Greek beta maps to
  // 0xE1 one way only, as that byte converts back to sharp s.
  const Case cases[] = {
      {"\u20AC 5", "? 5"},               // the euro sign came after the code page
      {"\u2603\u2603", "??"},            // snowman
      {"\U0001F600!", "?!"},             // outside the Basic Multilingual Plane
      {"\u263A", "?"},                   // the glyph of byte 1: not a text byte
      {"\u2302", "?"},                   // the glyph of byte 127
      {"\u0085", "?"},                   // a C1 control
      {"caf\u00E9", Bytes({'c', 'a', 'f', 0x82})},
      {"\u03B2\u03BC", Bytes({0xE1, 0xE6})},  // the same glyphs as sharp s and micro
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToCp437(c.utf8), c.cp437) << c.utf8;
}

TEST(Cp437, IllFormedUtf8CountsMaximalSubparts) {
  struct Case {
    std::string utf8;
    std::string cp437;
    const char* why;
  };
  // A run of bytes that could still begin a valid sequence yields one mark: 0xE2 0x82 before x
  // gives "?x". After 0xE0 the next byte must be at least 0xA0, so in 0xE0 0x80 0xAF the lead
  // fails alone and each byte gets its own mark.
  const Case cases[] = {
      {Bytes({0xE2, 0x82}), "?", "truncated at the end"},
      {Bytes({0xE2, 0x82, 'x'}), "?x", "truncated before ASCII"},
      {Bytes({0xC3}), "?", "a lone lead byte"},
      {Bytes({0x80, 0xBF}), "??", "continuation bytes alone"},
      {Bytes({0xC0, 0xAF}), "??", "overlong slash"},
      {Bytes({0xE0, 0x80, 0xAF}), "???", "overlong three bytes"},
      {Bytes({0xED, 0xA0, 0x80}), "???", "a surrogate"},
      {Bytes({0xF4, 0x90, 0x80, 0x80}), "????", "beyond U+10FFFF"},
      {Bytes({0xF5, 'a'}), "?a", "a byte that begins nothing"},
      {Bytes({0xF0, 0x9F, 0x98}), "?", "four-byte form cut short"},
      {Bytes({0xC3, 0xC3, 0xA9}), Bytes({'?', 0x82}), "a lead byte before a whole one"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToCp437(c.utf8), c.cp437) << c.why;
}

TEST(Cp437, ByteOfAnswersOnlyTextBytes) {
  uint8_t b = 0;
  EXPECT_TRUE(cp437::ByteOf(U'A', &b));
  EXPECT_EQ(b, 'A');
  EXPECT_TRUE(cp437::ByteOf(0x2554, &b));
  EXPECT_EQ(b, 0xC9);
  // This glyph belongs to byte 1, yet the answer is false, matching the question mark Utf8ToCp437
  // gives for it. What b holds after a false answer is not checked.
  EXPECT_FALSE(cp437::ByteOf(0x263A, &b));
  EXPECT_FALSE(cp437::ByteOf(0x110000, &b));
}

}  // namespace
