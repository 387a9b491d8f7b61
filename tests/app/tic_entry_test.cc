#include "app/tic_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

TEST(TicLines, OnlyExactKeywordsWithValuesAsWritten) {
  TicRecord t;
  for (const char* line : {"Area FIRST", "Area  SECOND AREA ", "AREA WRONG", "area wrong",
                           "File file.zip", "LDesc long description", "Desc", "Desc first",
                           "Desc the description"}) {
    ApplyTicLine(t, line);
  }
  EXPECT_EQ(t.area, " SECOND AREA ");
  EXPECT_EQ(t.fileName, "file.zip");
  EXPECT_EQ(t.desc, "the description");
}

TEST(TicLines, ControlBytesOfValuesBecomeBlanks) {
  // Every value as it reaches the screen, the announcement and the lookup.
  const std::pair<std::string, std::string> cases[] = {
      {"\x1b[2J\x1b[5;31mBOMB\x1b[0m", " [2J [5;31mBOMB [0m"},
      {"ring\a\a", "ring  "},
      {"over\b\b\bwrite", "over   write"},
      {std::string("cut\0off", 7), "cut off"},
      {"tab\tbed", "tab bed"},
      {"rub\x7fout", "rub out"},
      {"box \xc9\xcd\xbb \x80\xff", "box \xc9\xcd\xbb \x80\xff"},
  };
  for (const auto& [value, shown] : cases) {
    TicRecord t;
    for (const char* keyword : {"Area ", "File ", "Desc "}) ApplyTicLine(t, keyword + value);
    EXPECT_EQ(t.area, shown);
    EXPECT_EQ(t.fileName, shown);
    EXPECT_EQ(t.desc, shown);
  }
  // The keyword still ends at the first blank only: a TAB does not end it.
  TicRecord t;
  ApplyTicLine(t, "Desc\tnot a description");
  EXPECT_EQ(t.desc, "");
}

// Builds a text of `n` characters of 'x' with blanks at the given positions
// (counted from 1).
std::string Text(size_t n, std::initializer_list<size_t> blanks) {
  std::string s(n, 'x');
  for (size_t p : blanks) s[p - 1] = ' ';
  return s;
}

TEST(Description, CutsAtFiftyColumns) {
  struct Case {
    std::string text;
    std::string head;
    std::string rest;
  };
  const Case cases[] = {
      {Text(50, {}), Text(50, {}), ""},
      {Text(51, {}), Text(50, {}), "x"},
      {Text(60, {50}), Text(49, {}) + " ", Text(10, {})},
      {Text(70, {30, 60}), Text(29, {}), Text(40, {30})},
      {Text(60, {49}), Text(48, {}), Text(11, {})},
      {Text(60, {1}), "", Text(59, {})},
      // The cut falls between columns 50 and 51: a blank at 51 is neither
      // the column-50 blank nor one of the first 49 characters.
      {Text(60, {51}), Text(50, {}), Text(10, {1})},
      {Text(60, {30, 51}), Text(29, {}), Text(30, {21})},
      {Text(51, {50}), Text(49, {}) + " ", "x"},
      {Text(51, {51}), Text(50, {}), " "},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    std::string head, rest;
    SplitDescription(c.text, &head, &rest);
    EXPECT_EQ(head, c.head) << c.text.size();
    EXPECT_EQ(rest, c.rest) << c.text.size();
  }
}

TEST(Description, PiecesWrapUpToSixLines) {
  std::string p[6];
  DescriptionPieces(Text(250, {}), p);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(p[i], Text(50, {})) << i;
  EXPECT_EQ(p[5], "");

  // Cuts that fall early leave a sixth piece that is never cut.
  std::string early;
  for (int i = 0; i < 5; ++i) early += Text(25, {}) + " ";
  early += Text(120, {});
  DescriptionPieces(early, p);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(p[i], Text(25, {})) << i;
  EXPECT_EQ(p[5], Text(120, {}));

  DescriptionPieces(Text(70, {30, 60}), p);
  EXPECT_EQ(p[0], Text(29, {}));
  EXPECT_EQ(p[1], Text(40, {30}));
  EXPECT_EQ(p[2], "");
}

TEST(Description, PlainFileNames) {
  for (const char* bad : {"..\\..\\secret", "a/b", "C:X.ZIP", "*.*", "A?.ZIP", ".", ".."}) {
    EXPECT_FALSE(IsPlainFileName(bad)) << bad;
  }
  for (const char* good : {"FILE.ZIP", "file.zip", "...", "a..b", ""}) {
    EXPECT_TRUE(IsPlainFileName(good)) << good;
  }
}

}  // namespace
