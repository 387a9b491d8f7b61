/*
 * Gives ParseTemplate lists of lines and checks what it refuses, then renders entries through
 * templates it accepted. A refusal has to carry the right line number and the exact message, so
 * rewording a message breaks these tests. Rendering goes through the Entry helper, which parses
 * first and hands the result to EntryLines.
 */
#include "app/template.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/announcement_text.h"

namespace {

std::vector<std::string> Lines(std::initializer_list<const char*> l) { return {l.begin(), l.end()}; }

struct ProblemCase {
  const char* name;
  std::vector<std::string> lines;
  // Counted from 1; 0 when a section is absent, as no line can be named for it.
  size_t line;
  const char* what;
};

TEST(ParseTemplate, RefusesWhatItCannotFill) {
  // Field names are matched by case but section names are not: {File} is unknown, while [Header]
  // repeats [header].
  const ProblemCase cases[] = {
      {"unknown", Lines({"[header]", "[entry]", "{file} {fiel}", "[footer]"}), 3,
       "unknown field {fiel}"},
      {"caseMatters", Lines({"[header]", "[entry]", "{File}", "[footer]"}), 3,
       "unknown field {File}"},
      {"entryFieldInFooter", Lines({"[header]", "[entry]", "[footer]", "{area}"}), 4,
       "the field {area} has no value in [footer]"},
      {"unclosed", Lines({"[header]", "Hi {weekday", "[entry]", "[footer]"}), 2,
       "a { without its }"},
      {"twice", Lines({"[header]", "[entry]", "[Header]", "[footer]"}), 3,
       "a second [header] section"},
      {"noEntry", Lines({"[header]", "[footer]"}), 0, "no [entry] section"},
      {"empty", {}, 0, "no [header] section"},
  };
  for (const ProblemCase& c : cases) {
    AnnouncementTemplate t;
    TemplateProblem p;
    EXPECT_FALSE(ParseTemplate(c.lines, &t, &p)) << c.name;
    EXPECT_EQ(p.line, c.line) << c.name;
    EXPECT_EQ(p.what, c.what) << c.name;
  }
}

TEST(ParseTemplate, RefusesSectionsLongerThanAMessage) {
  // The section marks are not counted: 200 + 199 + 1 lines make 400, and one more footer line
  // makes 401.
  std::vector<std::string> lines = {"[header]"};
  for (int i = 0; i < 200; ++i) lines.push_back("h");
  lines.push_back("[entry]");
  for (int i = 0; i < 199; ++i) lines.push_back("e");
  lines.push_back("[footer]");
  lines.push_back("f");
  AnnouncementTemplate t;
  TemplateProblem p;
  EXPECT_TRUE(ParseTemplate(lines, &t, &p)) << p.what;  // 400 together
  lines.push_back("f");
  EXPECT_FALSE(ParseTemplate(lines, &t, &p));
  EXPECT_EQ(p.what, "its sections hold 401 lines together; a message holds at most 400");
}

// Renders one entry through a template of the given entry lines.
std::vector<std::string> Entry(std::initializer_list<const char*> entryLines,
                               const AnnouncedEntry& e) {
  std::vector<std::string> lines = {"notes are not used", "[header]", "[entry]"};
  for (const char* l : entryLines) lines.push_back(l);
  lines.push_back("[footer]");
  auto t = std::make_shared<AnnouncementTemplate>();
  TemplateProblem p;
  // ASSERT_TRUE cannot be used in a function that returns a value, so after a failed parse the
  // rendering still runs.
  EXPECT_TRUE(ParseTemplate(lines, t.get(), &p)) << p.what;
  Wording w;
  w.custom = t;
  return EntryLines(&w, e);
}

TEST(TemplateEntry, AnEmptyFieldAloneAmongBlanksLeavesItsLineOut) {
  AnnouncedEntry e;
  e.area = "DOS";
  e.fileName = "A.ZIP";
  e.sized = true;
  e.size = 1234;
  e.pieces[0] = "first";
  std::vector<std::string> got = Entry({"   {desc2}", "{desc2}", "x{desc2}", "\\gy{desc2}",
                                        "{desc1}{desc2}", "{{{file}} {size}/{length}", ""},
                                       e);
  // Seven template lines give five. The first two hold only blanks and an empty field, so they go;
  // "x" and the "\\gy" code count as text and keep theirs, and a line empty in the template stays.
  // "{{" gives one brace, and {length} pads 1,234 to seven columns.
  EXPECT_EQ(got, (std::vector<std::string>{"x", "\\gy", "first", "{A.ZIP} 1,234/  1,234", ""}));
  // The size is still 1234 here, so the flag alone decides that both fields show <ERROR>.
  e.sized = false;
  EXPECT_EQ(Entry({"{size}|{length}"}, e), (std::vector<std::string>{"<ERROR>|<ERROR>"}));
}

}  // namespace
