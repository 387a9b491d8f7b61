// Whole runs whose announcement does not go to every subboard as one
// message: long announcements in parts, AREAS per subboard, TEMPLATE.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/announce_tree.h"
#include "support/bbs_build.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"
#include "support/split_lines.h"
#include "check/msgbase_check.h"

namespace {

using namespace testing_support;

// A description of one line (under 50) or of two.
const std::string kShortDesc = "one line of description";
// At 58 characters this is over the limit of 50, so its entry takes five lines where the short one
// takes four. The line counts in the tests below rest on that.
const std::string kLongDesc = "a description long enough to need a second line of its own";

// Sets up three subboards without AREAS rules; each test adds its files and configuration. The
// scratch directory is held by pointer so that Fresh can exchange it in the middle of a test.
class SubboardMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.config.NodeCount = 2;
    host_.subboards = {{"GENERAL", "MSG\\", "General talk"},
                       {"FILES", "MSG\\", "Files"},
                       {"LINUX", "MSG\\", "Linux"}};
    for (const char* name : {"GENERAL", "FILES", "LINUX"}) {
      MessageBaseSpec b{name};
      b.hostDir = "MSG";
      // Encoded text for GENERAL alone; the other two store theirs plain.
      b.compressText = std::string(name) == "GENERAL";
      bases_.push_back(b);
    }
  }
  // A TIC and its file of `size` bytes.
  void AddFile(const std::string& area, const std::string& name, const std::string& desc,
               size_t size = 10) {
    // The counter gives each TIC its own file name, also for files added after a run, so a later
    // AddFile does not overwrite an earlier TIC.
    WriteFile(dir() / ("tic/T" + std::to_string(tics_++) + ".TIC"), TicText(area, name, desc));
    WriteFile(dir() / ("out/" + name), std::string(size, 'x'));
  }
  // Writes the host and its message bases anew, so it belongs before the first run. Between runs
  // the tests use WriteConfig, which leaves posted messages and the program's records in place.
  void Build(const std::string& extraConfig) {
    WriteHost(host_);
    for (const auto& b : bases_) WriteMessageBase(b);
    WriteConfig(extraConfig);
  }
  void WriteConfig(const std::string& extraConfig) {
    WriteFile(dir() / "KORRIDAN.CFG", "TIC tic\\\r\nOUTBOUND out\\\r\n" + extraConfig);
  }
  // Keeps standard output and standard error apart, as several tests compare one of them alone.
  // The last list holds the program's arguments, here none.
  SplitRunResult Run() { return RunProgramSplit(KORRIDAN_BIN, dir().path(), {"SLBBS"}, {}); }
  msgbase_check::BaseContents Base(const std::string& name) {
    return msgbase_check::ReadMessageBaseFiles(dir() / ("MSG/" + name));
  }
  std::vector<std::string> Announced() { return SplitCrLf(ReadFile(dir() / "korridan.$$$")); }

  const ScratchDir& dir() const { return *scratch_; }
  // A setup of its own for each case of a table.
  void Fresh() {
    scratch_.reset();
    scratch_ = std::make_unique<ScratchDir>();
    host_ = HostBbs{};
    // SetUp appends to bases_, so without this each case would add another three specs for the
    // same subboards.
    bases_.clear();
    tics_ = 0;
    // googletest has already called SetUp once for the test; it is repeated because host_ and
    // bases_ were just emptied.
    SetUp();
  }

  std::unique_ptr<ScratchDir> scratch_ = std::make_unique<ScratchDir>();
  HostBbs host_;
  std::vector<MessageBaseSpec> bases_;
  int tics_ = 0;
};

// The File lines of a text, in order.
std::vector<std::string> FileLines(const std::vector<std::string>& lines) {
  std::vector<std::string> files;
  for (const std::string& l : lines) {
    // rfind from position 0 can match nowhere but at the start of the line, so this is a test for
    // the prefix.
    if (l.rfind("\\gy    File: ", 0) == 0) files.push_back(l);
  }
  return files;
}

// The lines add up from the entries: 96 * 4 + 2 * 5 + 6 = 400, 95 * 4 + 3 * 5 + 6 = 401 and 296 *
// 4 + 2 * 5 + 6 = 1200. A changed entry count needs the lines and perhaps the messages worked out
// again.
struct PartsCase {
  const char* name;
  int shortEntries;  // four lines each
  int longEntries;   // five lines each
  size_t lines;      // of the announcement: 6 + the entries'
  size_t messages;
};

TEST_F(SubboardMessages, LongAnnouncementsArePostedInPartsCutBetweenEntries) {
  // The 1200 lines need four messages, not three: each part repeats the 3 heading lines, which
  // leaves 397 for the rest. Three parts hold 1191 such lines, but 1200 - 3 = 1197 are needed.
  const PartsCase cases[] = {
      {"exactly400", 96, 2, 400, 1},
      {"just401", 95, 3, 401, 2},
      {"lines1200", 296, 2, 1200, 4},
  };
  for (const PartsCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    int n = 0;
    char name[16];
    for (int i = 0; i < c.shortEntries + c.longEntries; ++i, ++n) {
      std::snprintf(name, sizeof name, "F%07d.ZIP", n);
      // The long entries are spread, so that cuts fall next to both kinds.
      AddFile("MANY", name, i % 40 == 7 && i / 40 < c.longEntries ? kLongDesc : kShortDesc);
    }
    // Counts the long entries again by the same rule. The third long one stands at i = 87, so a
    // case with fewer than 88 entries would silently get too few; this catches such a table row.
    int placedLong = 0;
    for (int i = 0; i < c.shortEntries + c.longEntries; ++i) {
      if (i % 40 == 7 && i / 40 < c.longEntries) ++placedLong;
    }
    ASSERT_EQ(placedLong, c.longEntries);
    Build("SUB FILES\r\n");
    SplitRunResult r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    std::vector<std::string> announced = Announced();
    // Confirms the sum in the table before the parts are judged by it.
    ASSERT_EQ(announced.size(), c.lines);

    auto base = Base("FILES");
    ASSERT_TRUE(base.whole()) << base.Report();
    ASSERT_EQ(base.messages.size(), c.messages);
    // The console names the subboard once for each part, so the count must equal the number of
    // messages.
    size_t writing = 0;
    for (size_t at = r.out.find("Writing Message to Files  "); at != std::string::npos;
         at = r.out.find("Writing Message to Files  ", at + 1)) {
      ++writing;
    }
    EXPECT_EQ(writing, c.messages);

    const std::string count = std::to_string(c.shortEntries + c.longEntries);
    std::vector<std::string> posted;
    for (size_t k = 0; k < base.messages.size(); ++k) {
      const auto& m = base.messages[k];
      std::string subject = count + " File(s) Hatched.";
      // The part number is added to the subject only when there is more than one part; the count
      // in front is that of the whole announcement.
      if (c.messages > 1) {
        subject += " (" + std::to_string(k + 1) + "/" + std::to_string(c.messages) + ")";
      }
      EXPECT_EQ(m.header.subject, subject);
      ASSERT_LE(m.lines.size(), 400u);
      // Makes sure that the heading and the last three lines can be indexed below.
      ASSERT_GE(m.lines.size(), 4u);
      // The heading opens every part; the closing lines end the last only.
      for (size_t i = 0; i < 3; ++i) EXPECT_EQ(m.lines[i], announced[i]) << k;
      bool last = k + 1 == base.messages.size();
      // The last three lines of the announcement, which must close the final part.
      std::vector<std::string> closing(announced.end() - 3, announced.end());
      std::vector<std::string> tail(m.lines.end() - 3, m.lines.end());
      if (last) {
        EXPECT_EQ(tail, closing);
      } else {
        EXPECT_EQ(m.lines.back(), "") << "a part ends between entries";
        EXPECT_EQ(m.lines.back(), announced[3 + 3]) << "an entry's empty line";
        // Greedy: the next entry would not have fitted, unless it is the
        // last one, moved on so that the closing lines fit after it.
        bool movedLast = k + 2 == base.messages.size() &&
                         FileLines(base.messages.back().lines).size() == 1;
        // The exception is needed for just401: the heading and 98 entries make 398 lines, but the
        // 3 closing lines would bring 401. So the last entry moves on, and if it is a short one
        // the first part has 394 lines, where another 4 would have fitted.
        if (!movedLast) {
          EXPECT_GT(m.lines.size() + 4, 400u) << k;
        }
      }
      // Collects the entries over the parts, so that one lost, doubled or moved at a cut shows up
      // in the comparison below.
      for (const std::string& f : FileLines(m.lines)) posted.push_back(f);
    }
    EXPECT_EQ(posted, FileLines(announced)) << "every entry once, in order";
  }
}

TEST_F(SubboardMessages, AreasChooseEachSubboardsEntriesAndCounts) {
  AddFile("NEWFILES", "NEW.ZIP", kShortDesc, 100);
  AddFile("LINUX_OS", "KERNEL.ZIP", kShortDesc, 2000);
  AddFile("LinuxApp", "EDITOR.ZIP", kShortDesc, 30000);
  AddFile("LINUX_GAMES", "TETRIS.ZIP", kShortDesc, 4);
  Build("SUB GENERAL\r\nSUB FILES\r\nSUB LINUX\r\n"
        "AREAS FILES * !linux*\r\n"
        "AREAS linux LINUX_??\r\n"
        "AREAS LINUX LINUXAPP\r\n"
        "AREAS NOSUCH *\r\n");
  SplitRunResult r = Run();
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  // An AREAS line without its SUB line is worth a warning but does not change the exit code.
  EXPECT_NE(r.err.find("AREAS for NOSUCH, which no SUB line names"), std::string::npos) << r.err;

  struct Expect {
    const char* sub;
    std::vector<std::string> areas;
    std::string totals;
  };
  // The totals are those of the subboard's own files: 100 + 2000 + 30000 + 4 = 32104 for GENERAL,
  // and 2000 + 30000 = 32000 for LINUX.
  const Expect expects[] = {
      {"GENERAL", {"NEWFILES", "LINUX_OS", "LinuxApp", "LINUX_GAMES"},
       "\\gr-- \\wh4\\gy files totalling \\wh32104 \\gybytes"},
      {"FILES", {"NEWFILES"}, "\\gr-- \\wh1\\gy files totalling \\wh100 \\gybytes"},
      {"LINUX", {"LINUX_OS", "LinuxApp"}, "\\gr-- \\wh2\\gy files totalling \\wh32000 \\gybytes"},
  };
  // The walk's order is the directory's; each message keeps it.
  std::vector<std::string> walkAreas;
  for (const std::string& l : Announced()) {
    // The prefix is 16 characters long, colour codes included, so what remains is the bare area
    // name.
    if (l.rfind("\\gy    Area: \\wh", 0) == 0) walkAreas.push_back(l.substr(16));
  }
  ASSERT_EQ(walkAreas.size(), 4u) << "korridan.$$$ keeps the whole run";
  for (const Expect& e : expects) {
    SCOPED_TRACE(e.sub);
    auto base = Base(e.sub);
    ASSERT_TRUE(base.whole()) << base.Report();
    ASSERT_EQ(base.messages.size(), 1u);
    const auto& m = base.messages[0];
    EXPECT_EQ(m.header.subject, std::to_string(e.areas.size()) + " File(s) Hatched.");
    std::vector<std::string> areas;
    for (const std::string& l : m.lines) {
      if (l.rfind("\\gy    Area: \\wh", 0) == 0) areas.push_back(l.substr(16));
    }
    std::vector<std::string> wanted;
    // The order of the walk is not known beforehand, so the expected list is made by picking this
    // subboard's areas out of the order seen in korridan.$$$.
    for (const std::string& a : walkAreas) {
      for (const std::string& w : e.areas) {
        if (a == w) wanted.push_back(a);
      }
    }
    EXPECT_EQ(areas, wanted);
    // The totals are the first of the three closing lines.
    EXPECT_EQ(m.lines[m.lines.size() - 3], e.totals);
  }
}

TEST_F(SubboardMessages, ASubboardThatMatchesNothingGetsNothingAndCountsAsReached) {
  AddFile("NEWFILES", "NEW.ZIP", kShortDesc);
  Build("SUB GENERAL\r\nSUB FILES\r\nAREAS FILES LINUX*\r\n");
  SplitRunResult r = Run();
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  // A subboard left out by its AREAS line is no failure: no reminder appears and the exit code
  // stays 0.
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("Writing Message to General  "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Writing Message to Files"), std::string::npos) << r.out;
  EXPECT_EQ(Base("FILES").messages.size(), 0u);
  EXPECT_EQ(Base("GENERAL").messages.size(), 1u);

  // Where no subboard is meant to get an entry, the file alone announces
  // it, and the host is not opened.
  WriteConfig("SUB FILES\r\nAREAS FILES LINUX*\r\n");
  // The area OTHER does not match LINUX*, and FILES is now the sole subboard, so this file has
  // nowhere to go.
  AddFile("OTHER", "OTHER.ZIP", kShortDesc);
  r = Run();
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("Opening Files"), std::string::npos) << r.out;
  // The file counts as announced although no subboard received it; otherwise it would come up
  // again at each run.
  r = Run();
  EXPECT_NE(r.out.find("OTHER.ZIP  -- Allready hatched!"), std::string::npos) << r.out;
}

TEST_F(SubboardMessages, AFileWhoseOnlySubboardMissedStaysPendingForIt) {
  AddFile("NEWFILES", "NEW.ZIP", kShortDesc);
  AddFile("LINUX_OS", "KERNEL.ZIP", kShortDesc);
  // MISSING is in no SUBBOARD.SL2: the Linux file has no other subboard.
  Build("SUB GENERAL\r\nSUB MISSING\r\nAREAS GENERAL !LINUX*\r\nAREAS MISSING LINUX*\r\n");
  SplitRunResult first = Run();
  EXPECT_EQ(first.exitCode, 69) << first.out << first.err;
  EXPECT_NE(first.err.find("korridan: subboard MISSING still lacks 1 message of announcement 1 "
                           "(the subboard cannot be found); the next run tries again"),
            std::string::npos)
      << first.err;
  // The rule for GENERAL holds nothing but an exclusion, and that lets the other areas through:
  // NEW.ZIP is posted, KERNEL.ZIP is not.
  EXPECT_EQ(Base("GENERAL").messages.size(), 1u);

  // The file is kept: the message for MISSING waits in the pending file.
  SplitRunResult second = Run();
  // Still 69 although this run finds no new file: the message owed to MISSING is tried again and
  // fails again.
  EXPECT_EQ(second.exitCode, 69);
  EXPECT_NE(second.out.find("KERNEL.ZIP  -- Allready hatched!"), std::string::npos) << second.out;
  EXPECT_EQ(Base("GENERAL").messages.size(), 1u) << "nothing new for GENERAL";

  // MISSING meant for both: one line names both announcements.
  WriteConfig("SUB GENERAL\r\nSUB MISSING\r\nAREAS GENERAL !LINUX*\r\n");
  // MISSING has lost its AREAS line and now gets every area, so this file is owed to it as well as
  // KERNEL.ZIP.
  AddFile("NEWFILES", "MORE.ZIP", kShortDesc);
  SplitRunResult mixed = Run();
  EXPECT_EQ(mixed.exitCode, 69);
  // The new announcement is number 2 although this is the third run: the second run announced
  // nothing and used up no number.
  EXPECT_NE(mixed.err.find("korridan: subboard MISSING still lacks 2 messages of announcements "
                           "1, 2 (the subboard cannot be found); the next run tries again"),
            std::string::npos)
      << mixed.err;
  EXPECT_EQ(Base("GENERAL").messages.size(), 2u);

  // Once MISSING is gone from the configuration its deliveries wait for
  // the sysop to give them up.
  WriteConfig("SUB GENERAL\r\n");
  // Removing the SUB line does not cancel what is owed. The run still ends with 69 and names the
  // changed reason.
  SplitRunResult gone = Run();
  EXPECT_EQ(gone.exitCode, 69);
  EXPECT_NE(gone.err.find("korridan: subboard MISSING still lacks 2 messages of announcements "
                          "1, 2 (its SUB line is gone from KORRIDAN.CFG"),
            std::string::npos)
      << gone.err;
  // Still two: retrying for MISSING does not post to GENERAL again.
  EXPECT_EQ(Base("GENERAL").messages.size(), 2u);
}

// The same setup twice over, once with the shipped template.
TEST_F(SubboardMessages, TheExampleTemplateGivesTheDefaultBytes) {
  const std::string example = ReadFile(std::string(KORRIDAN_SOURCE_DIR) + "/doc/korridan.tpl");
  // An empty example would make the comparison below meaningless.
  ASSERT_FALSE(example.empty());
  // EXTRA adds a line of its own, so the template has to agree with the built-in layout both with
  // and without it.
  for (const std::string extra : {"", "EXTRA Call us at 555-0100!\r\n"}) {
    SCOPED_TRACE(extra);
    // The results are kept under false for the built-in layout and true for the template, and
    // compared after both runs.
    std::map<bool, std::string> announcement;
    std::map<bool, std::vector<std::string>> message;
    std::map<bool, std::string> console;
    for (bool templated : {false, true}) {
      Fresh();
      // The three files reach different parts of the layout: a description of 250 characters with
      // a size of seven digits, an empty description with an empty file, and a description of two
      // lines.
      AddFile("NEWFILES", "NEW.ZIP", std::string(250, 'd'), 1234567);
      AddFile("NEWFILES", "EMPTY.ZIP", "", 0);
      AddFile("OTHER", "TWO.ZIP", kLongDesc, 12);
      std::string config = extra + "SUB FILES\r\n";
      if (templated) {
        WriteFile(dir() / "korridan.tpl", example);
        config += "TEMPLATE korridan.tpl\r\n";
      }
      Build(config);
      SplitRunResult r = Run();
      ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
      EXPECT_EQ(r.err, "");
      announcement[templated] = ReadFile(dir() / "korridan.$$$");
      auto base = Base("FILES");
      ASSERT_EQ(base.messages.size(), 1u);
      message[templated] = base.messages[0].lines;
      console[templated] = r.out;
    }
    EXPECT_EQ(announcement[true], announcement[false]);
    EXPECT_EQ(message[true], message[false]);
    EXPECT_EQ(console[true], console[false]);
  }
}

// err is the whole of standard error, so a case also proves that nothing else is reported.
struct RefusedTemplate {
  const char* name;
  const char* text;  // null: no such file
  const char* err;
};

TEST_F(SubboardMessages, ABadTemplateIsRefusedBeforeAnythingIsWritten) {
  const RefusedTemplate cases[] = {
      {"unknownField", "[header]\r\nHello\r\n[entry]\r\n{file} {colour}\r\n[footer]\r\n",
       "korridan: TEMPLATE my.tpl line 4: unknown field {colour}; nothing was written\n"},
      {"fieldOfAnotherSection", "[header]\r\n{count}\r\n[entry]\r\n{file}\r\n[footer]\r\n",
       "korridan: TEMPLATE my.tpl line 2: the field {count} has no value in [header]; "
       "nothing was written\n"},
      {"sectionMissing", "[header]\r\nHello\r\n[entry]\r\n{file}\r\n",
       "korridan: TEMPLATE my.tpl: no [footer] section; nothing was written\n"},
      {"missingFile", nullptr,
       "korridan: TEMPLATE my.tpl: cannot be read: file not found (DOS error 2); nothing was "
       "written\n"},
  };
  AddFile("NEWFILES", "NEW.ZIP", kShortDesc);
  Build("SUB FILES\r\nLOG run.log\r\nTEMPLATE my.tpl\r\n");
  // Taken once before the first case. The cases share one directory, which works because a refused
  // run must leave the host as it was.
  const std::string hdr = ReadFile(dir() / "MSG/FILES.HDR");
  for (const RefusedTemplate& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.text != nullptr) {
      WriteFile(dir() / "my.tpl", c.text);
    } else {
      // The template of the previous case is still there and has to go, or this case would test
      // that one again.
      std::remove((dir() / "my.tpl").c_str());
    }
    SplitRunResult r = Run();
    EXPECT_EQ(r.exitCode, 78);
    EXPECT_EQ(r.out, "") << "the reporter says nothing";
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(FileExistsOnHost(dir() / "korridan.$$$"));
    EXPECT_FALSE(FileExistsOnHost(dir() / "Korridan.DAT"));
    // The log is a record: it holds the refusal.
    EXPECT_NE(ReadFile(dir() / "run.log").find("exit code 78\n"), std::string::npos);
    // Removed so that the next case cannot pass on the exit code logged by this one.
    std::remove((dir() / "run.log").c_str());
    EXPECT_EQ(ReadFile(dir() / "MSG/FILES.HDR"), hdr);

    // The dry run refuses it alike.
    SplitRunResult dry = RunProgramSplit(KORRIDAN_BIN, dir().path(), {"SLBBS"}, {"-n"});
    EXPECT_EQ(dry.exitCode, 78);
    EXPECT_EQ(dry.err, c.err);
  }
}

}  // namespace

namespace {

// What a run would send each subboard, shown before any run.
// The preview's lines from its first subboard heading on.
std::string ShownMessages(const std::string& previewOut) {
  size_t at = previewOut.find("\n=== ");
  // at is the newline before the heading; + 1 drops it, so the result begins with "===". Without a
  // heading the result is empty.
  return at == std::string::npos ? std::string() : previewOut.substr(at + 1);
}

TEST_F(SubboardMessages, PreviewAndDryRunShowEachSubboardsMessages) {
  char name[16];
  for (int i = 0; i < 100; ++i) {
    std::snprintf(name, sizeof name, "F%07d.ZIP", i);
    AddFile("MANY", name, kShortDesc);
  }
  // The 100 files before this make 100 * 4 + 6 = 406 lines, just over 400, so FILES needs two
  // messages. This one goes to LINUX alone, as 3 + 4 + 3 = 10 lines.
  AddFile("LINUX_OS", "KERNEL.ZIP", kShortDesc);
  Build("SUB GENERAL\r\nSUB FILES\r\nSUB LINUX\r\nAREAS FILES !LINUX*\r\nAREAS LINUX LINUX*\r\n"
        "AREAS GENERAL NOTHING\r\n");
  SplitRunResult preview =
      RunProgramSplit(INSPECT_BIN, dir().path(), {"SLBBS"}, {"preview", "--raw"});
  ASSERT_EQ(preview.exitCode, 0) << preview.err;
  // The dry run's standard error shows, after its summary, the messages
  // the preview shows.
  SplitRunResult dry = RunProgramSplit(KORRIDAN_BIN, dir().path(), {"SLBBS"}, {"-n"});
  EXPECT_EQ(dry.exitCode, 0) << dry.err;
  // The summary follows the order of the SUB lines and also names GENERAL, which gets nothing. The
  // rest must equal the preview exactly, so the two cannot drift apart unnoticed.
  EXPECT_EQ(dry.err,
            "korridan: dry run, nothing written; a run would post to GENERAL (nothing: no file "
            "of this run for it), FILES (100 files in 2 messages), LINUX (1 files in 1 "
            "message)\n" + ShownMessages(preview.out));

  const std::string& out = preview.out;
  EXPECT_NE(out.find("\n=== GENERAL: no message, no file of this run for it\n"), std::string::npos)
      << out;
  size_t one = out.find("=== FILES: message 1 of 2, \"100 File(s) Hatched. (1/2)\", ");
  size_t two = out.find("=== FILES: message 2 of 2, \"100 File(s) Hatched. (2/2)\", ");
  size_t linux = out.find("=== LINUX: message 1 of 1, \"1 File(s) Hatched.\", 10 lines\n");
  // npos is the largest value of its type, so a heading not found could still pass the order
  // checks below; these stop the test first.
  ASSERT_NE(one, std::string::npos) << out;
  ASSERT_NE(two, std::string::npos) << out;
  ASSERT_NE(linux, std::string::npos) << out;
  EXPECT_LT(one, two);
  EXPECT_LT(two, linux);
  // First and last find agree, so KERNEL.ZIP is shown once from the LINUX heading on.
  EXPECT_EQ(out.substr(linux).find("KERNEL.ZIP"), out.substr(linux).rfind("KERNEL.ZIP"));
  // Neither the preview nor the dry run may leave anything behind; the real run below still has to
  // find the files new.
  EXPECT_FALSE(FileExistsOnHost(dir() / "korridan.$$$"));

  // The run posts what the preview showed, and the log names the parts.
  WriteConfig("SUB GENERAL\r\nSUB FILES\r\nSUB LINUX\r\nAREAS FILES !LINUX*\r\n"
              "AREAS LINUX LINUX*\r\nAREAS GENERAL NOTHING\r\nLOG run.log\r\n");
  SplitRunResult r = Run();
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Base("GENERAL").messages.size(), 0u);
  EXPECT_EQ(Base("FILES").messages.size(), 2u);
  EXPECT_EQ(Base("LINUX").messages.size(), 1u);
  const std::string log = ReadFile(dir() / "run.log");
  // The log numbers messages within each subboard, so FILES and LINUX both start at 1. The part is
  // named only where an announcement was split.
  EXPECT_NE(log.find("posted part 1/2 to subboard FILES as message 1\n"), std::string::npos) << log;
  EXPECT_NE(log.find("posted part 2/2 to subboard FILES as message 2\n"), std::string::npos) << log;
  EXPECT_NE(log.find("posted to subboard LINUX as message 1\n"), std::string::npos) << log;
}

}  // namespace
