/*
 * Two tables of literal cases pin which names fit 8.3 and which names a wildcard pattern matches.
 * Rows are checked with EXPECT and print their inputs, so one failing row does not hide the
 * others.
 */
#include "platform/dos_names.h"

#include <gtest/gtest.h>

namespace {

TEST(DosNames, EightDotThree) {
  // A leading dot starts no extension: .HIDDEN fits, though six letters would be too long for one.
  const std::pair<const char*, bool> cases[] = {
      {"A.TIC", true},       {"ABCDEFGH.TIC", true}, {"ABCDEFGHI.TIC", false},
      {"A.TICK", false},     {"NOEXT", true},        {"A.B.C", false},
      {"A B.TIC", false},    {"A.", false},          {".", true},
      {"..", true},          {".HIDDEN", true},      {"~$X-1_().{}", true},
      {"a+b.tic", false},    {"", false},            {".A.TIC", true},
  };
  for (const auto& [name, fits] : cases) EXPECT_EQ(dos::FitsDosName(name), fits) << name;
}

TEST(DosNames, WildcardsMatchNameAndExtensionSeparately) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"*.TIC", "AREA1.TIC", true},   {"*.TIC", "area1.tic", true},
      {"*.TIC", "AREA1.TXT", false},  {"*.TIC", "NOEXT", false},
      {"*.*", "NOEXT", true},         {"*.*", "A.B", true},
      {"*", "NOEXT", true},           {"*", "A.B", false},
      {"TIC*.TIC", "TICS.TIC", true}, {"TIC*.TIC", "TIC", false},
      {"TIC*.TIC", "XTIC.TIC", false}, {"?.T?C", "A.TIC", true},
      {"??.TIC", "A.TIC", true},      {"?.TIC", "AB.TIC", false},
      {"A*Z.TIC", "ABC.TIC", true},   {"*.*", ".", true},
      {"*.*", "..", true},            {"*.TIC", ".", false},
      {"*.TIC", ".HID.TIC", true},    {"FILE.ZIP", "file.zip", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dos::MatchesDosPattern(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
  }
}

}  // namespace
