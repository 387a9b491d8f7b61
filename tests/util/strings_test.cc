/*
 * Checks the text helpers on literal inputs, mostly tables of input and expected output, with
 * weight on the edges: widths too small for the number, values beyond 32 bits, embedded zero bytes
 * and bytes above 0x7F.
 */
#include "util/strings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

namespace {

TEST(FormatThousands, GroupsDigitsAndKeepsAlignment) {
  struct Case {
    int64_t value;
    uint8_t width;
    const char* expected;
  };
  // Width counts digits, not characters: blanks also fill the places where separators would stand.
  // Width 6 gives 7 characters, and width 14 gives 14 + 4 = 18. A longer number is never cut.
  const Case cases[] = {
      {0, 6, "      0"},        {123, 6, "    123"},      {999, 6, "    999"},
      {1000, 6, "  1,000"},     {1234, 6, "  1,234"},     {12345, 6, " 12,345"},
      {123456, 6, "123,456"},   {999999, 6, "999,999"},   {1000000, 6, "1,000,000"},
      {1234567, 6, "1,234,567"}, {1234, 0, "1,234"},      {7, 0, "7"},
      {2147483647, 6, "2,147,483,647"},
      // Sizes of 2 GiB and more keep their value and their grouping.
      {2147483648, 6, "2,147,483,648"}, {3221225472, 6, "3,221,225,472"},
      {5000000000, 6, "5,000,000,000"}, {5000000000, 14, "     5,000,000,000"},
      {INT64_MAX, 0, "9,223,372,036,854,775,807"},
  };
  for (const Case& c : cases) {
    // The unary plus promotes the uint8_t, which would otherwise print as a character.
    EXPECT_EQ(FormatThousands(c.value, c.width), c.expected) << c.value << " width " << +c.width;
  }
}

TEST(TextHelpers, TrimAndCaseTouchOnlyBlanksAndAsciiLetters) {
  EXPECT_EQ(TrimLeft("   "), "");
  EXPECT_EQ(TrimLeft("  a b "), "a b ");
  EXPECT_EQ(TrimRight("  a b  "), "  a b");
  // Only spaces are trimmed; tabs stay.
  EXPECT_EQ(TrimRight("\ta\t"), "\ta\t");
  EXPECT_EQ(UpperCase("abz\xe4{"), "ABZ\xe4{");
  EXPECT_EQ(LowerChar('Q'), 'q');
  EXPECT_EQ(LowerChar('\xc4'), '\xc4');
  EXPECT_EQ(IntToText(-42), "-42");
  EXPECT_EQ(IntToText(6442450944), "6442450944");
}

TEST(BlankControls, ControlBytesBecomeBlanksHighBytesStay) {
  // The explicit length 8 keeps the text after the zero byte, which a plain literal would lose.
  const std::pair<std::string, std::string> cases[] = {
      {"\x1b[2J\x1b[31mRED", " [2J [31mRED"},
      {"bell\a", "bell "},
      {"back\bspace", "back space"},
      {std::string("nul\0here", 8), "nul here"},
      {"tab\there", "tab here"},
      {"del\x7f", "del "},
      {"\x01\x1f\x20\x7e", "  \x20\x7e"},
      {"\x80\xb0\xdb\xff", "\x80\xb0\xdb\xff"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(BlankControls(in), out) << in;
}

TEST(ProperCase, WordStartsFollowPunctuationNotDigitsOrSlash) {
  // A letter after a digit or slash is lowered, so "2ND" gives "2nd", while one after a blank,
  // dot, underscore or bracket is raised.
  const std::pair<const char*, const char*> cases[] = {
      {"GENERAL", "General"}, {"NEW_FILES", "New_Files"}, {"FIDO-NET", "Fido-Net"},
      {"2ND", "2nd"},         {"", ""},                   {"x", "X"},
      {"A/B", "A/b"},         {"IBM PC", "Ibm Pc"},       {"a.b@c[d`e", "A.B@C[D`E"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(ProperCase(in), out) << in;
}

}  // namespace
