/*
 * Checks the wildcard matcher, the reading of AREAS lines into rules, and the decision whether an
 * area is wanted. Matching and deciding are tested with tables of plain values. The reading test
 * goes through ApplyConfigLine with the sysop's notes captured, so a refused line is checked by
 * its exact message.
 */
#include "app/areas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/config.h"
#include "platform/console.h"
#include "support/dos_fixture.h"

namespace {

struct GlobCase {
  const char* pattern;
  const char* text;
  bool matches;
};

// A star stands for a run of any length, the empty one included, and a question mark for exactly
// one character, so "L?NUX" does not match "LNUX". "A*B*C" fails on "AXXBXXCX" because an X is
// left over after the only C.
TEST(GlobMatches, WholeTagWildcardsAndAsciiCase) {
  const GlobCase cases[] = {
      {"LINUX", "LINUX", true},
      {"linux", "LiNuX", true},
      {"LINUX", "LINUXAPP", false},  // the whole tag, not a prefix
      {"LINUX*", "LINUX", true},
      {"LINUX*", "LINUXAPP", true},
      {"*APP", "LINUXAPP", true},
      {"*APP", "APPS", false},
      {"L?NUX", "LINUX", true},
      {"L?NUX", "LNUX", false},
      {"??", "AB", true},
      {"??", "ABC", false},
      {"*_*_*", "A_B_C", true},
      {"*_*_*", "A_BC", false},
      {"*", "", true},
      {"", "", true},
      {"", "A", false},
      {"A*B*C", "AXXBXXC", true},
      {"A*B*C", "AXXBXXCX", false},
      // Only ASCII letters fold: CP437's accented letters are bytes.
      {"\x81", "\x9a", false},
  };
  for (const GlobCase& c : cases) {
    EXPECT_EQ(GlobMatches(c.pattern, c.text), c.matches) << c.pattern << " / " << c.text;
  }
}

// A sysop writes AREAS patterns in either case: the first and the last
// letter fold like the others, and the characters beside the letters in
// ASCII ("@[`{") stay themselves.
TEST(GlobMatches, TheLettersAAndZFoldAtEveryPlace) {
  // In ASCII "@" and "`", like "[" and "{", differ by 32, just as the two cases of a letter do.
  // Folding by that difference without a check for letters would make these pairs equal.
  const GlobCase cases[] = {
      {"fidoz*", "FIDOZONE", true},
      {"FIDOZ*", "fidozone", true},
      {"a*", "AREA", true},
      {"*z", "FIZZ", true},
      {"z?", "ZA", true},
      {"?a", "ZA", true},
      {"az", "AZ", true},
      {"AZ", "az", true},
      {"`*", "@X", false},
      {"@*", "`X", false},
      {"{", "[", false},
      {"[", "{", false},
  };
  for (const GlobCase& c : cases) {
    EXPECT_EQ(GlobMatches(c.pattern, c.text), c.matches) << c.pattern << " / " << c.text;
  }
}

TEST(GlobMatches, ManyStarsOverALongTagAnswerRightly) {
  // A matcher that backtracked over every star would try every split.
  std::string tag(250, 'A');
  // The tag holds no B, so the answer is no however the letters are shared among the stars.
  EXPECT_FALSE(GlobMatches("*A*A*A*A*A*A*A*A*A*A*B", tag));
  EXPECT_TRUE(GlobMatches("*A*A*A*A*A*A*A*A*A*A*", tag));
}

class AreasLines : public testing_support::DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    console::SetNoteCapture(&sysop_);
  }
  AnnouncerConfig Apply(std::initializer_list<std::string> lines) {
    AnnouncerConfig c;
    for (const auto& l : lines) ApplyConfigLine(c, l);
    return c;
  }
  std::string sysop_;
};

TEST_F(AreasLines, LinesForOneSubboardAddUpUnderItsKey) {
  AnnouncerConfig c = Apply({"AREAS general LINUX*  !LINUX_GAMES", "areas GENERAL DOS?",
                             "AREAS LongSubName *", "AREAS FILES"});
  // Four lines leave two rules: both GENERAL lines feed one, and the FILES line, having no
  // pattern, is refused and adds none.
  ASSERT_EQ(c.areas.size(), 2u);
  EXPECT_EQ(c.areas[0].subKey, "GENERAL");
  EXPECT_EQ(c.areas[0].include, (std::vector<std::string>{"LINUX*", "DOS?"}));
  // The "!" only chooses the list; the pattern is stored without it.
  EXPECT_EQ(c.areas[0].exclude, (std::vector<std::string>{"LINUX_GAMES"}));
  // Keyed as a SUB line is: cut to 8 and upper-cased.
  EXPECT_EQ(c.areas[1].subKey, "LONGSUBN");
  EXPECT_EQ(sysop_,
            "korridan: KORRIDAN.CFG: \"AREAS FILES\": AREAS line without a pattern; write AREAS "
            "<SUB name> <pattern>...\n");
  EXPECT_EQ(c.refused, 1u);
}

struct WantedCase {
  std::vector<std::string> include, exclude;
  const char* area;
  bool wanted;
};

// An exclude beats an include: LINUX_GAMES matches both "*" and "*GAMES" and is not wanted. Area
// names fold case here too, as "dos" against "DOS" shows.
TEST(AreaWanted, IncludedByAnyAndExcludedByNone) {
  const WantedCase cases[] = {
      {{"LINUX*"}, {}, "LINUX_OS", true},
      {{"LINUX*"}, {}, "DOS", false},
      {{"LINUX*", "DOS"}, {}, "dos", true},
      {{}, {"LINUX*"}, "DOS", true},  // excludes alone: all the rest
      {{}, {"LINUX*"}, "LINUX_OS", false},
      {{"*"}, {"*GAMES"}, "LINUX_GAMES", false},
      {{"*"}, {"*GAMES"}, "LINUX_OS", true},
  };
  for (const WantedCase& c : cases) {
    AreaRule rule{"SUB", c.include, c.exclude};
    EXPECT_EQ(AreaWanted(&rule, c.area), c.wanted) << c.area;
  }
  EXPECT_TRUE(AreaWanted(nullptr, "ANYTHING")) << "no AREAS line: every area";
}

}  // namespace
