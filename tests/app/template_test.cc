/*
 * Checks the sysop's own announcement templates at three stages. ParseTemplate gets lines from
 * memory and must name the line and reason of a refusal; Entry then puts a parsed template into a
 * Wording and renders one file through EntryLines, which shows how empty fields and sizes come
 * out. Last, LoadTemplate reads a real file, where a refusal ends the run, so those tests catch
 * the end and compare the captured note.
 */
#include "app/template.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/announcement_text.h"
#include "platform/console.h"
#include "platform/exit_codes.h"
#include "support/dos_fixture.h"
#include "support/run_end.h"
#include "support/scratch_dir.h"

namespace {

std::vector<std::string> Lines(std::initializer_list<const char*> l) { return {l.begin(), l.end()}; }

// Here line counts from 1, and 0 means that the fault lies with no single line, as when a section
// is missing.
struct ProblemCase {
  const char* name;
  std::vector<std::string> lines;
  size_t line;
  const char* what;
};

TEST(ParseTemplate, RefusesWhatItCannotFill) {
  // Section names match in any case, so [Header] is a second [header], while field names must
  // match exactly, so {File} is unknown. A known field can still be refused for its place: {area}
  // belongs to an entry and has no value in the footer.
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
  std::vector<std::string> lines = {"[header]"};
  // 200 header lines, 199 entry lines and 1 footer line make exactly 400; the three section marks
  // are not counted. The next "f" joins the footer and makes 401.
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
  // The first two lines vanish, as they hold just the empty {desc2} and blanks. An x or a colour
  // code is enough to keep a line, and a line empty in the template stays. "{{" gives one brace,
  // and {length} is {size} set to the right in 7 columns, the width of <ERROR>.
  EXPECT_EQ(got, (std::vector<std::string>{"x", "\\gy", "first", "{A.ZIP} 1,234/  1,234", ""}));
  e.sized = false;
  EXPECT_EQ(Entry({"{size}|{length}"}, e), (std::vector<std::string>{"<ERROR>|<ERROR>"}));
}

// Only a line of one field is left out: two empty fields with blanks
// between them keep their line, blanks and all, so that the sysop's
// spacing is not lost.
TEST(TemplateEntry, TwoEmptyFieldsAmongBlanksKeepTheirLine) {
  AnnouncedEntry e;
  e.area = "DOS";
  e.fileName = "A.ZIP";
  e.pieces[0] = "first";
  // The second line keeps its three pairs of blanks, hence six. The third has no blanks, and its
  // two empty fields still leave an empty line.
  EXPECT_EQ(Entry({"{desc2} {desc3}", "  {desc4}  {desc5}  ", "{desc2}{desc3}", "{desc1}"}, e),
            (std::vector<std::string>{" ", "      ", "", "first"}));
}

class TemplateFile : public testing_support::DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    console::SetNoteCapture(&sysop_);
  }
  // A template of `lines` lines in all: notes, then the three sections.
  void Write(size_t lines) {
    std::string text;
    // Adds lines - 3 notes, so 997 for 1000. Written as i + 3 < lines because lines - 3 would wrap
    // around for a count below 3.
    for (size_t i = 0; i + 3 < lines; ++i) text += "a note\r\n";
    text += "[header]\r\n[entry]\r\n[footer]\r\n";
    testing_support::WriteFile(dir_ / "LONG.TPL", text);
  }
  testing_support::ScratchDir dir_;
  std::string sysop_;
};

// A template file is read up to its limit of 1000 lines: one of exactly
// that length is the sysop's, one line more is refused with the reason,
// before anything is written.
TEST_F(TemplateFile, TheLineLimitHoldsAtItsLengthAndRefusesOneMore) {
  Write(1000);
  {
    // A refusal would arrive as a RunEnded exception; it is caught to report the captured reason.
    // The block ends this catcher before ExpectRunEnd is used below.
    testing_support::CatchRunEnd catcher;
    try {
      EXPECT_NE(LoadTemplate("LONG.TPL"), nullptr);
    } catch (const testing_support::RunEnded&) {
      ADD_FAILURE() << "a template of 1000 lines was refused: " << sysop_;
    }
  }
  EXPECT_EQ(sysop_, "");

  Write(1001);
  testing_support::RunEnded end = testing_support::ExpectRunEnd([] { LoadTemplate("LONG.TPL"); });
  EXPECT_EQ(end.code, rt::kExitBadTemplate);
  EXPECT_EQ(sysop_, "korridan: TEMPLATE LONG.TPL: more than 1000 lines; nothing was written\n");
}

}  // namespace
