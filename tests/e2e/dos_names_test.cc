// DOS names beyond ASCII are bytes of code page 437: on POSIX the host's
// names are those bytes; on Windows they are the code page's characters.
#include <gtest/gtest.h>

#include <string>

#include "platform/cp437.h"
#include "support/announce_tree.h"
#include "support/program_under_test.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace {

using namespace testing_support;

// The host's name of a DOS name on the file system under test (Wine takes
// the Linux names in UTF-8).
std::string Host(const std::string& dosName) {
  return WindowsTarget() ? Cp437ToUtf8(dosName) : dosName;
}

TEST(DosNamesBeyondAscii, AreFoundListedAndShownInCodePage437) {
  ScratchDir dir;
  WriteFile(dir / "KORRIDAN.CFG", "TIC tic\\\r\nOUTBOUND out\\\r\n");
  WriteFile(dir / ("tic/" + Host("\x8E\x8E\x8E\x8E\x8E.TIC")), TicText("X", "\x81" "BER.ZIP", "u"));
  WriteFile(dir / ("tic/" + Host("M\x9A" "LL.TIC")), TicText("X", "m\x9A" "ll.zip", "m"));
  WriteFile(dir / ("out/" + Host("\x81" "BER.ZIP")), "12");
  WriteFile(dir / ("out/" + Host("M\x9A" "LL.ZIP")), "123");
  // No form in the code page: on Windows no DOS name, so never listed.
  if (WindowsTarget()) WriteFile(dir / "tic/\xE4\xB8\xAD.TIC", TicText("X", "\x81" "BER.ZIP", "z"));

  {
    auto [r, header] = RunDated(KORRIDAN_BIN, dir.path());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "\n\n" + header.console +
                         "\n"
                         "Processing tic\\M\x9A" "LL.TIC\n"
                         "    Area: X\n"
                         "    File: m\x9A" "ll.zip\n"
                         "  Length:       3 bytes\n"
                         "    Desc: m\n"
                         "\n"
                         "Processing tic\\\x8E\x8E\x8E\x8E\x8E.TIC\n"
                         "    Area: X\n"
                         "    File: \x81" "BER.ZIP\n"
                         "  Length:       2 bytes\n"
                         "    Desc: u\n"
                         "\n"
                         "-- 2 files totalling 5 bytes\n"
                         "\n"
                         "Opening Files... could not open config,nodes, or user file\n");
  }
  // The index holds the names as the TICs gave them, ASCII upper-cased.
  std::string index = ReadFile(dir / "Korridan.DAT");
  EXPECT_NE(index.find("\x08M\x9A" "LL.ZIP"), std::string::npos);
  EXPECT_NE(index.find("\x08\x81" "BER.ZIP"), std::string::npos);

  // A name on the command line is the same name: typed into a Windows
  // console it arrives as characters.
  RunResult forget =
      RunProgramWithArgs(INSPECT_BIN, {"forget", Host("M\x9A" "LL.ZIP")}, dir.path());
  EXPECT_EQ(forget.exitCode, 0) << forget.output;
  SplitRunResult again = RunProgramSplit(KORRIDAN_BIN, dir.path());
  EXPECT_NE(again.out.find("    File: m\x9A" "ll.zip\n  Length:       3 bytes\n"),
            std::string::npos)
      << again.out;
  EXPECT_NE(again.out.find("\x81" "BER.ZIP  -- Allready hatched!\n"), std::string::npos);
}

}  // namespace
