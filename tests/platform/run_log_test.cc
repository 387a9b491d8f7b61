/*
 * Checks the run log from the text of one line up to what the file holds once a run has ended. The
 * format cases pass their date and time straight to FormatLine, while the fixture tests go through
 * Open, Line and Close with a pinned clock and compare the resulting file and the captured console
 * notes. Failures are staged by replacing single entries of dos::calls; write and lock are set
 * back to the native calls before results are checked. The log's state lives in the run_log
 * namespace, not in the fixture, so the tests that take notes or change the level finish with
 * Reset.
 */
#include "platform/run_log.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/dos_errors.h"
#include "platform/runtime.h"
#include "support/dos_fixture.h"
#include "support/run_end.h"
#include "support/scratch_dir.h"

namespace {

using testing_support::ReadFile;
using testing_support::ScratchDir;

TEST(RunLogFormat, MarkDayMonthTimeAndTheProgramName) {
  struct Case {
    char mark;
    dos::Date date;
    dos::Time time;
    const char* text;
    const char* line;
  };
  // The date fields are year, month, day and weekday counted from Sunday as 0; year and weekday
  // stay out of the line. So {2026, 12, 22, 2} at {14, 37, 0, 55} becomes "22 Dec 14:37:00". An
  // empty text still leaves the blank after the bracket.
  const Case cases[] = {
      {'+',
       {2026, 12, 22, 2},
       {14, 37, 0, 55},
       "announced FIDONEWS.Z52 (12,345 bytes) in area FIDONEWS",
       "+ 22 Dec 14:37:00 [korridan] announced FIDONEWS.Z52 (12,345 bytes) in area FIDONEWS\n"},
      // Two digits everywhere; hundredths are not shown.
      {'*', {1995, 1, 5, 4}, {9, 5, 3, 99}, "start", "* 05 Jan 09:05:03 [korridan] start\n"},
      {'!', {2000, 6, 30, 5}, {0, 0, 59, 0}, "", "! 30 Jun 00:00:59 [korridan] \n"},
      {':',
       {2026, 9, 1, 2},
       {23, 59, 59, 0},
       "X.ZIP already hatched",
       ": 01 Sep 23:59:59 [korridan] X.ZIP already hatched\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run_log::FormatLine(c.mark, c.text, c.date, c.time), c.line);
  }
}

void FixedDate(dos::Date* d) { *d = {2026, 12, 22, 2}; }
void FixedTime(dos::Time* t) { *t = {14, 37, 0, 0}; }

class RunLog : public testing_support::DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    // Notes arrive through this address during the test, so notes_ has to outlive the test body.
    console::SetNoteCapture(&notes_);
    dos::calls.getDate = &FixedDate;
    dos::calls.getTime = &FixedTime;
  }
  // Tests open the log by a bare name and read it back under dir_, which works only while the
  // scratch directory is the current one.
  ScratchDir dir_;
  std::string notes_;
};

TEST_F(RunLog, EachOpenAppendsToWhatTheFileHolds) {
  testing_support::WriteFile(dir_ / "korridan.log", "older line\n");
  ASSERT_TRUE(run_log::Open("korridan.log"));
  run_log::Line('*', "first");
  run_log::Close();
  run_log::Line('!', "not written: closed");
  ASSERT_TRUE(run_log::Open("KORRIDAN.LOG"));  // DOS names: any case
  run_log::Line('+', "second");
  run_log::Close();
  EXPECT_EQ(ReadFile(dir_ / "korridan.log"),
            "older line\n"
            "* 22 Dec 14:37:00 [korridan] first\n"
            "+ 22 Dec 14:37:00 [korridan] second\n");
  EXPECT_EQ(notes_, "");
}

TEST_F(RunLog, AMissingFileIsCreatedAndOneThatCannotBeOpenedIsNamedOnce) {
  ASSERT_TRUE(run_log::Open("new.log"));
  run_log::Line('*', "made");
  run_log::Close();
  EXPECT_EQ(ReadFile(dir_ / "new.log"), "* 22 Dec 14:37:00 [korridan] made\n");

  EXPECT_FALSE(run_log::Open("nodir/korridan.log"));
  EXPECT_FALSE(run_log::IsOpen());
  // Must add no second note: the exact comparison of notes_ below would catch it.
  run_log::Line('+', "nowhere");
  EXPECT_EQ(notes_,
            "korridan: log nodir/korridan.log: cannot be opened: path not found (DOS error 3); the run "
            "goes on "
            "without it\n");
}

TEST_F(RunLog, AFailedWriteIsNamedOnceAndEndsTheLogNotTheRun) {
  ASSERT_TRUE(run_log::Open("korridan.log"));
  run_log::Line('*', "kept");
  // Reports nothing written together with the error, so the first line after this ends the log and
  // the next one finds it closed.
  dos::calls.write = [](dos::Handle, int64_t, const void*, size_t, size_t* done) {
    *done = 0;
    return int{dos::kDiskFull};
  };
  run_log::Line('+', "lost");
  run_log::Line('+', "not tried");
  dos::calls.write = dos::NativeCalls().write;
  EXPECT_FALSE(run_log::IsOpen());
  EXPECT_EQ(notes_,
            "korridan: log korridan.log: cannot be written: write not completed, disk full (DOS error "
            "101); the run goes on "
            "without it\n");
  EXPECT_EQ(ReadFile(dir_ / "korridan.log"), "* 22 Dec 14:37:00 [korridan] kept\n");
  EXPECT_EQ(rt::ExitCode(), 0);
}

// Another holder of the append lock is waited for a little, then the line
// is written all the same: a log never holds a run up.
TEST_F(RunLog, ALockedLogIsWrittenAllTheSame) {
  ASSERT_TRUE(run_log::Open("korridan.log"));
  // Static, so the lambda can count without a capture; set to zero by hand because a static keeps
  // its value if the test is repeated in one process.
  static int lockCalls;
  lockCalls = 0;
  dos::calls.lock = [](dos::Handle, dos::LockMode, int64_t, int64_t) {
    ++lockCalls;
    return int{dos::kLockViolation};
  };
  dos::calls.idle = [] {};
  run_log::Line('+', "written");
  dos::calls.lock = dos::NativeCalls().lock;
  run_log::Close();
  // More than one call shows that a refused lock is tried again; the exact number is left open.
  EXPECT_GT(lockCalls, 1);
  EXPECT_EQ(ReadFile(dir_ / "korridan.log"), "+ 22 Dec 14:37:00 [korridan] written\n");
  EXPECT_EQ(notes_, "");
}

std::string EndText(void* context, int code) {
  return *static_cast<const std::string*>(context) + std::to_string(code);
}

// The end line comes after everything the exit steps log, a run-time error
// first of all.
TEST_F(RunLog, TheEndLineIsTheLastWordOfEveryEnd) {
  ASSERT_TRUE(run_log::Open("korridan.log"));
  // Passed by address, so it must still exist when the run ends; EndText then appends the code,
  // giving "end, code 100".
  std::string said = "end, code ";
  run_log::SetEndText(&EndText, &said);
  rt::AddExitStep([] { run_log::Line('!', "a step"); });
  auto end = testing_support::ExpectRunEnd([] { rt::RunError(100); });
  EXPECT_TRUE(end.runtimeError);
  std::string log = ReadFile(dir_ / "korridan.log");
  // rfind from position 0 is a starts-with test. What follows "at" is not compared; the next check
  // picks up at that line's closing full stop.
  EXPECT_EQ(log.rfind("! 22 Dec 14:37:00 [korridan] Runtime error 100 at ", 0), 0u) << log;
  EXPECT_NE(
      log.find(
          ".\n! 22 Dec 14:37:00 [korridan] a step\n* 22 Dec 14:37:00 [korridan] end, code 100\n"),
      std::string::npos)
      << log;
  EXPECT_FALSE(run_log::IsOpen());
}

// Every sysop's line of a run reaches the log: those before it opened are
// held and written after the start line, in UTF-8 and without the
// program's name twice; a failing write's own complaint does not loop.
TEST_F(RunLog, TheSysopsLinesAreHeldThenLogged) {
  run_log::TakeNotes();
  // Byte 8E is A with diaeresis, U+00C4, which is C3 84 in UTF-8.
  console::Note("korridan: before the log \x8E");  // a CP437 byte
  ASSERT_TRUE(run_log::Open("korridan.log"));
  run_log::Line('*', "start");
  run_log::WriteHeld();
  console::Note("korridan: after it");
  run_log::Close();
  EXPECT_EQ(ReadFile(dir_ / "korridan.log"),
            "* 22 Dec 14:37:00 [korridan] start\n"
            "! 22 Dec 14:37:00 [korridan] before the log \xC3\x84\n"
            "! 22 Dec 14:37:00 [korridan] after it\n");
  run_log::Reset();
}

// LOGLEVEL quiet keeps the start, the end and what went wrong.
TEST_F(RunLog, QuietLevelKeepsOnlyStartEndAndFailures) {
  ASSERT_TRUE(run_log::Open("korridan.log"));
  // Set after Open, so the level has to be applied as each line is written.
  run_log::SetLevel(run_log::Level::kQuiet);
  for (char mark : {'*', '+', ':', '!'}) run_log::Line(mark, std::string(1, mark));
  run_log::Close();
  EXPECT_EQ(ReadFile(dir_ / "korridan.log"),
            "* 22 Dec 14:37:00 [korridan] *\n! 22 Dec 14:37:00 [korridan] !\n");
  run_log::Reset();
}

}  // namespace
