#include "app/config.h"

#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/drive_map.h"
#include "platform/exit_codes.h"
#include "support/dos_fixture.h"
#include "support/run_end.h"
#include "support/scratch_dir.h"

namespace {

class ConfigLinesTest : public testing_support::DosTest {
 protected:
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
  void TearDown() override {
    console::SetNoteCapture(nullptr);
    dos::ClearDriveMap();
    DosTest::TearDown();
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
      "NOBLANK",
      " TIC C:\\WRONG\\",
      ";TIC C:\\COMMENT\\",
      "UNKNOWN value",
  });
  EXPECT_EQ(c.ticDir, "C:\\MAIL\\TIC\\");
  ASSERT_EQ(c.outboundCount, 3);
  EXPECT_EQ(c.outboundDirs[0], "C:\\FILES\\OUT\\");
  EXPECT_EQ(c.outboundDirs[1], "D:\\HATCH\\");
  EXPECT_EQ(c.outboundDirs[2], "");
  EXPECT_EQ(c.posterName, "Hatch  Robot");
  EXPECT_EQ(c.extraText, "Files are available for download now.");
  ASSERT_EQ(c.subCount, 2);
  EXPECT_EQ(c.subNames[0], "GENERAL");
  EXPECT_EQ(c.subNames[1], "ANNOUNCE");
  EXPECT_EQ(c.netName, "FidoNet");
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
            "More than 50 OUTBOUND lines, ignored: OUTBOUND D51\\\n"
            "More than 10 SUB lines, ignored: SUB S11\n");
}

TEST_F(ConfigLinesTest, DriveLinesMapDrives) {
  Apply({"DRIVE C: /srv/bbs/", "drive d:/tmp", "DRIVE nonsense"});
  EXPECT_EQ(dos::DriveRoot('C'), "/srv/bbs");
  EXPECT_EQ(dos::DriveRoot('D'), "/tmp");
  EXPECT_EQ(console_, "");
  EXPECT_EQ(sysop_, "DRIVE line not understood, ignored: DRIVE nonsense\n");
}

// A missing file is a plain exit code a batch file can test, not a
// run-time error; the line on the console stays as it was.
TEST_F(ConfigLinesTest, MissingFileEndsTheRunWith66) {
  testing_support::ScratchDir dir;
  testing_support::RunEnded e = testing_support::ExpectRunEnd([] { ReadAnnouncerConfig(); });
  EXPECT_EQ(e.code, rt::kExitNoConfig);
  EXPECT_FALSE(e.runtimeError);
  EXPECT_EQ(console_, "Could not locate KORRIDAN.CFG\n");
}

}  // namespace
