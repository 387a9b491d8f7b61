/*
 * Checks how setup lines become an AnnouncerConfig and what the sysop is told about a refused one.
 * Most tests hand lines straight to ApplyConfigLine; two go through the functions that read the
 * file itself. Notes are captured in sysop_ and the program's own output in console_, so a test
 * can show that a note did not reach the wrong one. Drives take two steps, reading and then
 * mapping, and are checked after each.
 */
#include "app/config.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "platform/dos_errors.h"
#include "platform/drive_map.h"
#include "platform/exit_codes.h"
#include "support/dos_fixture.h"
#include "support/run_end.h"
#include "support/scratch_dir.h"

namespace {

class ConfigLinesTest : public testing_support::DosTest {
 protected:
  // Applies the lines in order to one config, which the cases where a later line replaces or joins
  // an earlier one depend on.
  AnnouncerConfig Apply(std::initializer_list<std::string> lines) {
    AnnouncerConfig c;
    for (const auto& l : lines) ApplyConfigLine(c, l);
    return c;
  }
  // The sysop's notes go to standard error, beside the documented output.
  void SetUp() override {
    DosTest::SetUp();
    console::SetNoteCapture(&sysop_);
  }
  std::string sysop_;
};

TEST_F(ConfigLinesTest, KeywordsValuesAndComments) {
  AnnouncerConfig c = Apply({
      "; announcer setup",
      "tic C:\\MAIL\\TIC\\",
      "OUTBOUND C:\\FILES\\OUT\\",
      "Outbound    D:\\HATCH\\   ",
      "OUTBOUND ",
      "FROM First Robot",
      "FROM  Hatch  Robot ",
      "EXTRA Files are available for download now.",
      "SUB   GENERAL  ",
      "SUB ANNOUNCEMENTS",
      "NET FidoNet",
      ";TIC C:\\COMMENT\\",
  });
  EXPECT_EQ(c.ticDir, "C:\\MAIL\\TIC\\");
  // An OUTBOUND line without a value still takes a slot, as an empty text, so three lines count as
  // three.
  ASSERT_EQ(c.outboundCount, 3);
  EXPECT_EQ(c.outboundDirs[0], "C:\\FILES\\OUT\\");
  EXPECT_EQ(c.outboundDirs[1], "D:\\HATCH\\");
  EXPECT_EQ(c.outboundDirs[2], "");
  // The second FROM replaces the first. Blanks around the value are dropped, but the two inside it
  // stay.
  EXPECT_EQ(c.posterName, "Hatch  Robot");
  EXPECT_EQ(c.extraText, "Files are available for download now.");
  ASSERT_EQ(c.subCount, 2);
  EXPECT_EQ(c.subNames[0], "GENERAL");
  // A SUB name is cut to 8 characters: ANNOUNCEMENTS becomes ANNOUNCE.
  EXPECT_EQ(c.subNames[1], "ANNOUNCE");
  EXPECT_EQ(c.netName, "FidoNet");
  EXPECT_EQ(c.refused, 0u);
  EXPECT_EQ(console_, "");
}

TEST_F(ConfigLinesTest, TablesKeepTheirSlotsAndNameWhatTheyDrop) {
  AnnouncerConfig c;
  for (int i = 1; i <= 51; ++i) ApplyConfigLine(c, "OUTBOUND D" + std::to_string(i) + "\\");
  for (int i = 1; i <= 11; ++i) ApplyConfigLine(c, "SUB S" + std::to_string(i));
  EXPECT_EQ(c.outboundCount, 50);
  EXPECT_EQ(c.outboundDirs[49], "D50\\");
  EXPECT_EQ(c.subCount, 10);
  EXPECT_EQ(c.subNames[9], "S10");
  EXPECT_EQ(console_, "");
  EXPECT_EQ(sysop_,
            "korridan: KORRIDAN.CFG: \"OUTBOUND D51\\\": more than 50 OUTBOUND lines\n"
            "korridan: KORRIDAN.CFG: \"SUB S11\": more than 10 SUB lines\n");
  EXPECT_EQ(c.refused, 2u);
}

TEST_F(ConfigLinesTest, DriveLinesAreReadThenMapped) {
  AnnouncerConfig c = Apply({"DRIVE C: /srv/bbs/", "drive d:/tmp", "DRIVE nonsense", "DRIVE E:",
                             "DRIVE c: /srv/other", "DRIVE 1: /x"});
  // Reading maps nothing; a later line for a drive takes the earlier one's
  // place.
  EXPECT_EQ(dos::DriveRoot('C'), "");
  ASSERT_EQ(c.drives.size(), 2u);
  // C: stays first although its directory came from the fifth line, because the replacement is
  // made in place.
  EXPECT_EQ(c.drives[0].letter, 'c');
  EXPECT_EQ(c.drives[0].hostDir, "/srv/other");
  EXPECT_EQ(c.drives[1].letter, 'd');
  EXPECT_EQ(c.drives[1].hostDir, "/tmp");
  EXPECT_EQ(sysop_,
            "korridan: KORRIDAN.CFG: \"DRIVE nonsense\": DRIVE line not understood; write DRIVE "
            "C: <directory>\n"
            "korridan: KORRIDAN.CFG: \"DRIVE E:\": DRIVE line not understood; write DRIVE C: "
            "<directory>\n"
            "korridan: KORRIDAN.CFG: \"DRIVE 1: /x\": DRIVE line not understood; write DRIVE C: "
            "<directory>\n");
  // One refused line names no drive, one gives no directory, and one has a digit for its letter.
  EXPECT_EQ(c.refused, 3u);

  // From here on the drives resolve. The letters were stored in lower case and are asked for in
  // upper case.
  MapConfiguredDrives(c);
  EXPECT_EQ(dos::DriveRoot('C'), "/srv/other");
  EXPECT_EQ(dos::DriveRoot('D'), "/tmp");
  EXPECT_EQ(console_, "");
}

// The TICs' character set: UTF-8 said in any case, code page 437 the
// default; a later line replaces an earlier one, and a value not known
// refuses the file.
TEST_F(ConfigLinesTest, CharsetLine) {
  struct Case {
    std::initializer_list<std::string> lines;
    bool utf8;
    const char* note;
  };
  const Case cases[] = {
      {{}, false, ""},
      {{"CHARSET UTF-8"}, true, ""},
      {{"charset  utf-8  "}, true, ""},
      {{"CHARSET UTF-8", "CHARSET CP437"}, false, ""},
      {{"CHARSET LATIN-1"}, false,
       "korridan: KORRIDAN.CFG: \"CHARSET LATIN-1\": unknown CHARSET LATIN-1; write CHARSET "
       "UTF-8 or CHARSET CP437\n"},
      {{"CHARSET UTF8"}, false,
       "korridan: KORRIDAN.CFG: \"CHARSET UTF8\": unknown CHARSET UTF8; write CHARSET UTF-8 or "
       "CHARSET CP437\n"},
  };
  for (const Case& c : cases) {
    // Notes are appended to the capture, so those of the case before must go first; the config is
    // new with each Apply.
    sysop_.clear();
    AnnouncerConfig config = Apply(c.lines);
    // The label is the case's first line; an empty list has none to read, hence the test of its
    // size.
    EXPECT_EQ(config.ticUtf8, c.utf8) << (c.lines.size() ? *c.lines.begin() : "none");
    EXPECT_EQ(sysop_, c.note);
  }
  EXPECT_EQ(console_, "");
}

// A tool beside the program takes the DRIVE lines of the file and nothing
// else, not even the notes on other lines.
TEST_F(ConfigLinesTest, ToolsReadOnlyTheDriveLines) {
  testing_support::ScratchDir dir;
  std::string text = "TIC X:\\TIC\\\r\nDRIVE X: /srv/bbs\r\nDRIVE ??\r\n";
  // Eleven SUB lines are one more than the table holds, so reading them would leave both a count
  // and a note. With neither there, the lines were passed over.
  for (int i = 0; i < 11; ++i) text += "SUB S" + std::to_string(i) + "\r\n";
  testing_support::WriteFile(dir / kConfigFileName, text);
  AnnouncerConfig c = ReadConfiguredDrives();
  EXPECT_EQ(c.ticDir, "");
  EXPECT_EQ(c.subCount, 0);
  ASSERT_EQ(c.drives.size(), 1u);
  EXPECT_EQ(c.drives[0].hostDir, "/srv/bbs");
  // A line read from a file is named with its number, which the notes from ApplyConfigLine alone
  // do not have.
  EXPECT_EQ(sysop_,
            "korridan: KORRIDAN.CFG line 3: \"DRIVE ??\": DRIVE line not understood; write DRIVE "
            "C: <directory>\n");
  EXPECT_EQ(dos::DriveRoot('X'), "");
}

TEST_F(ConfigLinesTest, AnUnmappedDriveIsNamedOncePerRun) {
  dos::SetUnmappedDriveReport(&NoteUnmappedDrive);
  std::string host;
  // Four lookups on two drives: "q:" counts as Q:, so the second and fourth add no note. The error
  // still comes back each time.
  for (const char* path : {"Q:\\X", "q:Y", "R:\\Z", "Q:\\X"}) {
    EXPECT_EQ(dos::ResolvePath(path, &host), dos::kInvalidDrive) << path;
  }
  // The hook outlives this test unless it is taken out, and later tests would then get its notes.
  dos::SetUnmappedDriveReport(nullptr);
  EXPECT_EQ(sysop_,
            "korridan: drive Q: is not mapped to a directory; add a line \"DRIVE Q: "
            "<directory>\" to KORRIDAN.CFG\n"
            "korridan: drive R: is not mapped to a directory; add a line \"DRIVE R: "
            "<directory>\" to KORRIDAN.CFG\n");
  EXPECT_EQ(console_, "");
}

// A missing file is a plain exit code a batch file can test, not a
// run-time error; the line on the console stays as it was.
TEST_F(ConfigLinesTest, MissingFileEndsTheRunWith66) {
  testing_support::ScratchDir dir;
  // The read ends the run instead of returning, so it is called through ExpectRunEnd, which hands
  // back the exit code.
  testing_support::RunEnded e = testing_support::ExpectRunEnd([] { ReadAnnouncerConfig(); });
  EXPECT_EQ(e.code, rt::kExitNoConfig);
  EXPECT_FALSE(e.runtimeError);
  EXPECT_EQ(console_, "Could not locate KORRIDAN.CFG\n");
}

}  // namespace
