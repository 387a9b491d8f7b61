// Whole runs that post the announcement into a host BBS built in a scratch
// directory.
#include <gtest/gtest.h>

#include <ctime>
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

// Runs the built program as a child process and compares its console text, exit code and message
// bases with what was asked for. A test may first change host_ or bases_, then calls Build, which
// writes them to disk with the configuration, then Run; a change made after Build would not reach
// the files. Base reads a subboard's files back, and PostingPart cuts the console down to the
// posting stage. The announcement file korridan.$$$ serves as the reference for the text of the
// messages.
struct Clock {
  int year, month, day, hour, minute;
};

// tm_year counts from 1900 and tm_mon from 0, so both are shifted to calendar values. Local time
// is taken because the posted date and time are compared with it.
Clock Now() {
  time_t t = time(nullptr);
  struct tm tm;
  localtime_r(&t, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min};
}

// googletest builds a new fixture object for each test, so one test's changes to host_ and bases_
// do not reach the next.
class PostRun : public ::testing::Test {
 protected:
  // A host of two nodes in the current directory with subboards GENERAL
  // (encoded text) and FILES (plain), and one TIC with its file.
  void SetUp() override {
    host_.config.NodeCount = 2;
    host_.subboards = {{"GENERAL", "MSG\\", "General talk"}, {"FILES", "MSG\\", "Files"}};
    // The order in bases_ matters: a test switches off a file of FILES through bases_[1].
    MessageBaseSpec general{"GENERAL"};
    general.hostDir = "MSG";
    general.compressText = true;
    general.members = {"SYSOP", "ALICE"};
    MessageBaseSpec files{"FILES"};
    files.hostDir = "MSG";
    bases_ = {general, files};
    WriteFile(dir_ / "tic/A.TIC", TicText("NEWFILES", "NEW.ZIP", "A new file"));
    WriteFile(dir_ / "out/NEW.ZIP", std::string(2000, 'z'));
  }
  // extraConfig is appended as it stands after the two path lines, so each line in it must bring
  // its own CR LF.
  void Build(const std::string& extraConfig) {
    WriteHost(host_);
    for (const auto& b : bases_) WriteMessageBase(b);
    WriteFile(dir_ / "KORRIDAN.CFG", "TIC tic\\\r\nOUTBOUND out\\\r\n" + extraConfig);
  }
  // SLBBS is given here as a bare name with no value, which runs the program without that
  // variable; the host has to be found in the current directory.
  RunResult Run() { return RunProgram(KORRIDAN_BIN, dir_.path(), {"SLBBS"}); }
  msgbase_check::BaseContents Base(const std::string& name) {
    return msgbase_check::ReadMessageBaseFiles(dir_ / ("MSG/" + name));
  }
  // The console from "Opening Files... " on.
  static std::string PostingPart(const std::string& out) {
    // An empty result means that the marker never appeared, that is, the run did not start opening
    // the host. Tests compare with "" to prove that.
    size_t at = out.find("Opening Files... ");
    return at == std::string::npos ? std::string() : out.substr(at);
  }

  ScratchDir dir_;
  HostBbs host_;
  std::vector<MessageBaseSpec> bases_;
};

// "Writing Message to NAME  Saving" followed by progress dots only.
testing::AssertionResult IsSavedLine(const std::string& line, const std::string& name) {
  std::string head = "Writing Message to " + name + "  Saving";
  // On a line shorter than head, compare looks at what is there and reports a difference, so a
  // short line is refused without an exception.
  if (line.compare(0, head.size(), head) != 0) return testing::AssertionFailure() << line;
  // The search for another character than a dot also finds nothing when the line ends right after
  // "Saving". The size test covers that case: "Saving.." passes, "Saving" alone does not.
  if (line.find_first_not_of('.', head.size()) != std::string::npos || line.size() == head.size()) {
    return testing::AssertionFailure() << line;
  }
  return testing::AssertionSuccess();
}

TEST_F(PostRun, PostsIntoEncodedAndPlainSubboards) {
  // The name is in lower case here, while the base is GENERAL and the console shows "General": SUB
  // names match without regard to case.
  Build("FROM Hatch Robot\r\nEXTRA Enjoy.\r\nSUB general\r\nSUB FILES\r\n");
  // The two clock readings bracket the run, so the time stamped into the messages lies between
  // them.
  Clock before = Now();
  RunResult r = Run();
  Clock after = Now();
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::vector<std::string> lines;
  std::string posting = PostingPart(r.output);
  // Each piece leaves out its newline, and the loop ends once at reaches the end of the text, so
  // the final newline adds no empty entry. The four lines are the opening, one per subboard and
  // the closing.
  for (size_t at = 0, end; at < posting.size(); at = end + 1) {
    end = posting.find('\n', at);
    lines.push_back(posting.substr(at, end - at));
  }
  ASSERT_EQ(lines.size(), 4u) << posting;
  EXPECT_EQ(lines[0], "Opening Files... Initializing Subboards... ");
  EXPECT_TRUE(IsSavedLine(lines[1], "General"));
  EXPECT_TRUE(IsSavedLine(lines[2], "Files"));
  EXPECT_EQ(lines[3], "Closing Files..");

  // Both subboards must give back these same lines, whether their text is stored encoded or plain.
  std::vector<std::string> announced = SplitCrLf(ReadFile(dir_ / "korridan.$$$"));
  for (const char* name : {"GENERAL", "FILES"}) {
    auto base = Base(name);
    // Both checks stop the test on failure, since messages[0] below needs a base that was read
    // whole and holds a message.
    ASSERT_TRUE(base.whole()) << name << "\n" << base.Report();
    ASSERT_EQ(base.messages.size(), 1u) << name;
    const auto& m = base.messages[0];
    EXPECT_EQ(m.header.number, 1);
    EXPECT_EQ(m.header.fromName, "Hatch Robot");
    EXPECT_EQ(m.header.toName, "ALL");
    EXPECT_EQ(m.header.subject, "1 File(s) Hatched.");
    EXPECT_EQ(m.lines, announced) << name;
    // The stamp is compared only if the run began and ended within the same minute. With 10:59
    // before and 11:00 after, either could be right, so the comparison is left out.
    bool sameMinute = before.minute == after.minute && before.hour == after.hour;
    if (sameMinute && before.day == after.day) {
      // The header holds a two-digit year: 2031 would be stored as 31.
      EXPECT_EQ(m.header.postedDate.year, before.year % 100);
      EXPECT_EQ(m.header.postedDate.month, before.month);
      EXPECT_EQ(m.header.postedDate.day, before.day);
      EXPECT_EQ(m.header.postedTime.hour, before.hour);
      EXPECT_EQ(m.header.postedTime.minute, before.minute);
    }
  }
  // The encoded subboard stores other bytes than the plain one.
  EXPECT_NE(Base("GENERAL").messages[0].storedLines, Base("FILES").messages[0].storedLines);
  // A plain subboard stores the text as it is, so its stored lines equal the announcement even
  // before decoding.
  EXPECT_EQ(Base("FILES").messages[0].storedLines, announced);
}

TEST_F(PostRun, EachSubNameHasItsOwnOutcome) {
  // .MSG of FILES is missing; GEN only begins a subboard's name; GENERAL
  // twice posts twice.
  bases_[1].writeText = false;
  // The additional blanks around one GENERAL are deliberate: they must not make it another name.
  // Refused names stand before and between the good ones, to show that a refusal does not end the
  // posting.
  Build("SUB GEN\r\nSUB FILES\r\nSUB  GENERAL \r\nSUB GENERAL\r\nSUB NOWHERE\r\n");
  RunResult r = Run();
  // The exit code is 69 although both GENERAL messages are saved: one subboard missed is enough.
  ASSERT_EQ(r.exitCode, 69) << r.output;
  std::string posting = PostingPart(r.output);
  std::vector<std::string> lines;
  for (size_t at = 0, end; at < posting.size(); at = end + 1) {
    end = posting.find('\n', at);
    lines.push_back(posting.substr(at, end - at));
  }
  // Each refusal is followed by the sysop's line on standard error.
  ASSERT_EQ(lines.size(), 14u) << posting;
  // The 14 lines are 1 for opening, 2 for GEN, 3 for FILES with its empty line, 2 for GENERAL, 2
  // for NOWHERE, 1 for closing and 3 reminders. The known names are listed as FILES, GENERAL, not
  // in the order SetUp gives them.
  const std::string knownNames = "is not in SUBBOARD.SL2, which holds FILES, GENERAL; correct the "
                                 "SUB line in KORRIDAN.CFG";
  EXPECT_EQ(lines[1], "Writing Message to Gen  Cannot find subboard GEN");
  EXPECT_EQ(lines[2], "korridan: subboard GEN " + knownNames);
  EXPECT_EQ(lines[3], "Writing Message to Files  Error opening subboard!");
  EXPECT_EQ(lines[4], "korridan: subboard FILES did not open: MSG\\FILES.MSG: file not found "
                      "(DOS error 2): it does not exist");
  EXPECT_EQ(lines[5], "");
  EXPECT_TRUE(IsSavedLine(lines[6], "General"));
  EXPECT_TRUE(IsSavedLine(lines[7], "General"));
  EXPECT_EQ(lines[8], "Writing Message to Nowhere  Cannot find subboard NOWHERE");
  EXPECT_EQ(lines[9], "korridan: subboard NOWHERE " + knownNames);
  EXPECT_EQ(lines[10], "Closing Files..");
  for (size_t i = 11; i < 14; ++i) {
    const char* name[] = {"GEN", "FILES", "NOWHERE"};
    const char* why[] = {"the subboard cannot be found", "its message base did not open",
                         "the subboard cannot be found"};
    EXPECT_EQ(lines[i], std::string("korridan: subboard ") + name[i - 11] +
                            " still lacks 1 message of announcement 1 (" + why[i - 11] +
                            "); the next run tries again");
  }
  auto base = Base("GENERAL");
  ASSERT_TRUE(base.whole()) << base.Report();
  ASSERT_EQ(base.messages.size(), 2u);
  // The second GENERAL line posts a further message with the next number instead of replacing the
  // first.
  EXPECT_EQ(base.messages[1].header.number, 2);
}

TEST_F(PostRun, NoSubNamesOpensAndClosesOnly) {
  Build("");
  RunResult r = Run();
  EXPECT_EQ(r.exitCode, 0);
  // With no SUB line the host files are still opened and closed, and the run counts as a success.
  EXPECT_EQ(PostingPart(r.output), "Opening Files... Initializing Subboards... \nClosing Files..\n");
  EXPECT_EQ(Base("GENERAL").messages.size(), 0u);
}

TEST_F(PostRun, NothingNewTouchesNoHostFile) {
  Build("SUB GENERAL\r\n");
  // This run posts NEW.ZIP and records it, so the run below finds no new file.
  ASSERT_EQ(Run().exitCode, 0);
  std::string before = ReadFile(dir_ / "MSG/GENERAL.HDR");
  RunResult second = Run();
  EXPECT_EQ(second.exitCode, 0);
  // No "Opening Files" at all: the host is not even opened when there is nothing to post.
  EXPECT_EQ(PostingPart(second.output), "");
  EXPECT_EQ(ReadFile(dir_ / "MSG/GENERAL.HDR"), before);
}

TEST_F(PostRun, LongValuesAreCutAndALongAnnouncementIsPostedInParts) {
  // 90 more entries of five lines each make an announcement far beyond
  // 400 lines.
  for (int i = 0; i < 90; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%07d.ZIP", i);
    WriteFile(dir_ / ("tic/B" + std::to_string(i) + ".TIC"), TicText("MANY", name,
                                 "a description long enough to need a second line of its own"));
    WriteFile(dir_ / ("out/" + std::string(name)), "x");
  }
  // Exactly 30 characters, five more than the header keeps; "A Sender Name Thirty Char" is what
  // remains.
  std::string from30 = "A Sender Name Thirty Chars Lng";
  std::string extra100(100, 'e');
  Build("FROM " + from30 + "\r\nEXTRA " + extra100 + "\r\nSUB FILES\r\n");
  RunResult r = Run();
  ASSERT_EQ(r.exitCode, 0) << r.output;
  auto base = Base("FILES");
  ASSERT_TRUE(base.whole()) << base.Report();
  ASSERT_EQ(base.messages.size(), 2u);
  std::vector<std::string> announced = SplitCrLf(ReadFile(dir_ / "korridan.$$$"));
  // Guards the test itself: 90 entries of five lines are already 450, so the text must be split.
  ASSERT_GT(announced.size(), 450u);
  const auto& first = base.messages[0];
  const auto& second = base.messages[1];
  EXPECT_EQ(first.header.fromName, from30.substr(0, 25));
  EXPECT_EQ(first.header.subject, "91 File(s) Hatched. (1/2)");
  EXPECT_EQ(second.header.subject, "91 File(s) Hatched. (2/2)");
  // The first part is the announcement up to an entry's end; the second
  // repeats the heading and goes on from there.
  ASSERT_LE(first.lines.size(), 400u);
  // The 3 are the heading lines, which stand in both parts but once in the announcement.
  ASSERT_EQ(first.lines.size() + second.lines.size(), announced.size() + 3);
  for (size_t i = 0; i < first.lines.size(); ++i) {
    // korridan.$$$ keeps its lines at full length; the cut to 76 happens on the way into the
    // message.
    EXPECT_EQ(first.lines[i], announced[i].substr(0, 76)) << i;
  }
  // An entry ends with an empty line, so an empty last line shows that the cut did not split an
  // entry.
  EXPECT_EQ(first.lines.back(), "");
  for (size_t i = 0; i < second.lines.size(); ++i) {
    size_t from = i < 3 ? i : first.lines.size() + i - 3;
    EXPECT_EQ(second.lines[i], announced[from].substr(0, 76)) << i;
  }
}

TEST_F(PostRun, ExtraLineIsCutToSeventySixCharacters) {
  std::string extra100(100, 'e');
  Build("EXTRA " + extra100 + "\r\nSUB FILES\r\n");
  ASSERT_EQ(Run().exitCode, 0);
  auto base = Base("FILES");
  ASSERT_EQ(base.messages.size(), 1u);
  const auto& lines = base.messages[0].lines;
  ASSERT_GE(lines.size(), 2u);
  // The three characters of \gy count towards the 76, which leaves 73 of the 100 letters. The
  // extra line is the last but one of the message.
  EXPECT_EQ(lines[lines.size() - 2], "\\gy" + std::string(73, 'e'));
}

TEST_F(PostRun, HostFilesMissingIsReportedAndEndsWith69) {
  // Without USER.SL2 the host cannot be opened, so no subboard is tried.
  host_.writeUser = false;
  Build("SUB GENERAL\r\n");
  RunResult r = Run();
  EXPECT_EQ(r.exitCode, 69);
  // The whole text is compared, which also shows that no "Closing Files" follows a failed opening.
  // The message is not lost but kept for the next run.
  EXPECT_EQ(PostingPart(r.output),
            "Opening Files... could not open config,nodes, or user file\n"
            "korridan: USER.SL2 did not open: file not found (DOS error 2): it does not exist\n"
            "korridan: subboard GENERAL still lacks 1 message of announcement 1 (the host files "
            "did not open); the next run tries again\n");
}

TEST_F(PostRun, WrongHostVersionStopsWithCodeOne) {
  // Gives the host's config file a size at which the program reports a version mismatch.
  host_.configSize = 6857;
  Build("SUB GENERAL\r\n");
  RunResult r = Run();
  // Code 1 and not 69: the run itself stops here, where a missed subboard lets it go on to the
  // end.
  EXPECT_EQ(r.exitCode, 1);
  // The reminder about the message still owed is printed before the final DOS error, so the sysop
  // learns of it even though the run breaks off.
  EXPECT_EQ(PostingPart(r.output),
            "Opening Files... Version mismatch -- Please run CONFIG program\n"
            "korridan: subboard GENERAL still lacks 1 message of announcement 1 (the run stopped "
            "before it was tried); the next run tries again\n"
            "DOS error: invalid function number; internal program error; report error number "
            "and address to programmer\n");
}

}  // namespace
