// Whole runs over TIC trees and outbound setups that other systems and
// odd file systems make: loops, great depth, control bytes, unmapped
// drives, files past 2 GiB. Standard output must stay the documented
// console; everything said for the sysop goes to standard error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/announce_tree.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace {

using namespace testing_support;

// The header field holds the dated header lines taken just before the run, so a test builds its
// expected console and announcement from the same day the program saw.
struct SplitRun {
  int exitCode = -1;
  std::string out;  // standard output alone
  std::string err;  // standard error alone
  HeaderLines header;
};

// Runs the program in `dir`; a run that straddles midnight is repeated.
SplitRun RunKorridan(const ScratchDir& dir) {
  DatedRun d = RunDated(KORRIDAN_BIN, dir.path());
  return {d.result.exitCode, d.result.out, d.result.err, d.header};
}

// GoogleTest makes a new fixture object for each TEST_F, so each test works in its own ScratchDir
// and sees no files of another.
class WalkRun : public ::testing::Test {
 protected:
  void Config(const std::string& lines) { WriteFile(dir_ / "KORRIDAN.CFG", lines); }
  std::string Announcement() { return ReadFile(dir_ / "korridan.$$$"); }
  ScratchDir dir_;
};

// The console of a run that counted files but finds no host files.
std::string Console(const SplitRun& run, const std::string& body) {
  // The body has to hold all that follows the header, the totals line and kNoHost included,
  // because tests compare the whole of standard output and not a part of it.
  return "\n\n" + run.header.console + "\n" + body;
}
// Each run here ends with this message, since no test writes host files; the exit code is 0 all
// the same, and NoHostNote is the matching text on standard error. As this is a plain pointer, it
// must be turned into a std::string before it can be added to a string literal.
constexpr const char* kNoHost = "\nOpening Files... could not open config,nodes, or user file\n";

TEST_F(WalkRun, LoopsAndDeepTreesEndAndAreNamedOnStandardError) {
  Config("TIC tic\\\r\nOUTBOUND out\\\r\n");
  WriteFile(dir_ / "tic/ROOT.TIC", TicText("AREA", "ROOT.ZIP", "root"));
  WriteFile(dir_ / "tic/A/A1.TIC", TicText("AREA", "A1.ZIP", "a"));
  ASSERT_EQ(symlink(".", (dir_ / "tic/LOOP").c_str()), 0);
  ASSERT_EQ(symlink("..", (dir_ / "tic/A/UP").c_str()), 0);
  // 1,000 levels below tic\N; the walk goes as deep as DOS paths reach.
  std::string host = dir_ / "tic/N";
  std::string dos = "tic\\N";
  ASSERT_EQ(mkdir(host.c_str(), 0777), 0);
  // Level 28 is the deepest whose search, "<dir>\\*.TIC", fits 67 characters.
  constexpr int kDeepest = 28;
  std::string deepest, refused;
  for (int i = 1; i <= 1000; ++i) {
    host += "/D";
    dos += "\\D";
    ASSERT_EQ(mkdir(host.c_str(), 0777), 0) << i;
    if (i == kDeepest) deepest = dos;
    if (i == kDeepest + 1) refused = dos;
    if (i == 1 || i == kDeepest || i == kDeepest + 1 || i == 1000) {
      WriteFile(host + "/L.TIC", TicText("DEEP", "L" + std::to_string(i) + ".ZIP", "deep"));
    }
  }
  ASSERT_EQ(deepest.size() + 6, 67u);
  WriteFile(dir_ / "out/ROOT.ZIP", "r");
  WriteFile(dir_ / "out/A1.ZIP", "a");

  SplitRun run = RunKorridan(dir_);
  EXPECT_EQ(run.exitCode, 0);
  std::string lDeepest = "L" + std::to_string(kDeepest) + ".ZIP";
  EXPECT_EQ(run.out,
            Console(run,
                    "Processing tic\\ROOT.TIC\n"
                    "    Area: AREA\n    File: ROOT.ZIP\n  Length:       1 bytes\n"
                    "    Desc: root\n\n"
                    "Processing tic\\A\\A1.TIC\n"
                    "    Area: AREA\n    File: A1.ZIP\n  Length:       1 bytes\n"
                    "    Desc: a\n\n"
                    "Processing tic\\N\\D\\L.TIC\n"
                    "L1.ZIP not found in any of the outbound directories!\n"
                    "Processing " + deepest + "\\L.TIC\n" +
                    lDeepest + " not found in any of the outbound directories!\n"
                    "-- 2 files totalling 2 bytes\n" + kNoHost));
  EXPECT_EQ(run.err,
            "korridan: TIC walk: tic\\A\\UP not entered, it is tic\\ again\n"
            "korridan: TIC walk: tic\\LOOP not entered, it is tic\\ again\n"
            "korridan: TIC walk: " + refused + " not entered, its path is too long for DOS\n" +
                NoHostNote(dir_.path()));
}

// Control bytes of a TIC value become blanks before the value is used:
// on the console, in the announcement and in the lookup of the file.
struct ControlCase {
  // These are the raw values written into the TIC file, control bytes included.
  std::string area, file, desc;
  std::vector<std::string> console;    // after the Processing line
  // Empty when the file is not found, as such a TIC gets no entry.
  std::vector<std::string> announced;  // the entry's lines
};

TEST_F(WalkRun, ControlBytesReachNeitherConsoleNorAnnouncement) {
  // Together with the tab and 20 y's this makes a description of 66 characters. It breaks at the
  // tab, and the y's go on under ten blanks, the width of "    Desc: ".
  const std::string x45(45, 'x');
  // Each control byte turns into exactly one blank, so two backspaces leave two blanks and delete
  // nothing. Bytes from 0x80 up stay as they are. The description with a NUL is built with its
  // length, 21, because a plain literal would end at the NUL.
  const ControlCase cases[] = {
      {"\x1b[2J\x1b[5;31mBOMB\x1b[0m", "ESC.ZIP", "escape",
       {"    Area:  [2J [5;31mBOMB [0m", "    File: ESC.ZIP", "  Length:       1 bytes",
        "    Desc: escape", ""},
       {"\\gy    Area: \\wh [2J [5;31mBOMB [0m", "\\gy    File: \\yeESC.ZIP\\gy, \\wh1\\gy bytes",
        "\\gy    Desc: \\grescape", ""}},
      {"BELL\a", "BEL.ZIP", "ring\a\a",
       {"    Area: BELL ", "    File: BEL.ZIP", "  Length:       1 bytes", "    Desc: ring  ", ""},
       {"\\gy    Area: \\whBELL ", "\\gy    File: \\yeBEL.ZIP\\gy, \\wh1\\gy bytes",
        "\\gy    Desc: \\grring  ", ""}},
      {"A", "BS.ZIP", std::string("over\b\bwrite, nul\0here", 21),
       {"    Area: A", "    File: BS.ZIP", "  Length:       1 bytes",
        "    Desc: over  write, nul here", ""},
       {"\\gy    Area: \\whA", "\\gy    File: \\yeBS.ZIP\\gy, \\wh1\\gy bytes",
        "\\gy    Desc: \\grover  write, nul here", ""}},
      // A TAB is a blank, so a long description wraps at it.
      {"A", "TAB.ZIP", x45 + "\t" + std::string(20, 'y'),
       {"    Area: A", "    File: TAB.ZIP", "  Length:       1 bytes", "    Desc: " + x45,
        "          " + std::string(20, 'y'), ""},
       {"\\gy    Area: \\whA", "\\gy    File: \\yeTAB.ZIP\\gy, \\wh1\\gy bytes",
        "\\gy    Desc: \\gr" + x45, "          " + std::string(20, 'y'), ""}},
      {"DEL\x7f", "DEL.ZIP", "rub\x7fout",
       {"    Area: DEL ", "    File: DEL.ZIP", "  Length:       1 bytes", "    Desc: rub out", ""},
       {"\\gy    Area: \\whDEL ", "\\gy    File: \\yeDEL.ZIP\\gy, \\wh1\\gy bytes",
        "\\gy    Desc: \\grrub out", ""}},
      {"\xc9\xcd\xbb", "HIGH.ZIP", "\x80\xb0\xdb\xff kept",
       {"    Area: \xc9\xcd\xbb", "    File: HIGH.ZIP", "  Length:       1 bytes",
        "    Desc: \x80\xb0\xdb\xff kept", ""},
       {"\\gy    Area: \\wh\xc9\xcd\xbb", "\\gy    File: \\yeHIGH.ZIP\\gy, \\wh1\\gy bytes",
        "\\gy    Desc: \\gr\x80\xb0\xdb\xff kept", ""}},
      // The File value is blanked before the lookup too: a file whose
      // name holds the escape byte is not the one looked for.
      {"A", "X\x1b[2J.ZIP", "named by escape",
       {"X [2J.ZIP not found in any of the outbound directories!"},
       {}},
  };
  Config("TIC tic\\\r\nOUTBOUND out\\\r\n");
  std::string console, announced;
  int n = 0;
  for (const ControlCase& c : cases) {
    // Numbers start at 1 and stay at one digit for the seven cases, so name order equals table
    // order, which the expected texts rely on. With ten cases, 10.TIC would sort before 2.TIC.
    std::string tic = std::to_string(++n) + ".TIC";
    WriteFile(dir_ / ("tic/" + tic), TicText(c.area, c.file, c.desc));
    // The file is stored under the raw name. For the last case it therefore exists with its escape
    // byte, yet the lookup for the blanked name must miss it.
    WriteFile(dir_ / ("out/" + c.file), "1");
    console += "Processing tic\\" + tic + "\n";
    for (const std::string& l : c.console) console += l + "\n";
    announced += CrLfLines(c.announced);
  }

  SplitRun run = RunKorridan(dir_);
  EXPECT_EQ(run.exitCode, 0);
  // Six of the seven cases find their one-byte file, which gives 6 files and 6 bytes.
  EXPECT_EQ(run.out, Console(run, console + "-- 6 files totalling 6 bytes\n" + kNoHost));
  EXPECT_EQ(Announcement(),
            CrLfLines({run.header.announce1, run.header.announce2, ""}) + announced +
                AnnounceTrailer(6, 6, ""));
  EXPECT_EQ(run.err, NoHostNote(dir_.path()));
}

// An OUTBOUND directory on a drive that is not mapped would hold nothing:
// the drive is named once, the line refuses the setup, nothing is read.
TEST_F(WalkRun, UnmappedDriveIsNamedOnceAndRefusesTheSetup) {
  Config("TIC tic\\\r\nOUTBOUND X:\\OUT\\\r\nOUTBOUND X:\\IN\\\r\nOUTBOUND out\\\r\n");
  WriteFile(dir_ / "tic/1.TIC", TicText("A", "ONE.ZIP", "one"));
  WriteFile(dir_ / "out/ONE.ZIP", "1");

  SplitRun run = RunKorridan(dir_);
  EXPECT_EQ(run.exitCode, 78);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "korridan: drive X: is not mapped to a directory; add a line \"DRIVE X: <directory>\" "
            "to KORRIDAN.CFG\n"
            "korridan: KORRIDAN.CFG line 2: \"OUTBOUND X:\\OUT\\\": drive X: is not mapped; add a "
            "DRIVE line for it; correct the OUTBOUND line\n"
            "korridan: KORRIDAN.CFG line 3: \"OUTBOUND X:\\IN\\\": drive X: is not mapped; add a "
            "DRIVE line for it; correct the OUTBOUND line\n"
            "korridan: KORRIDAN.CFG refused (2 problems above); nothing was written\n");
}

// Sparse files: the sizes are real without the disk space.
TEST_F(WalkRun, FilesPastTwoGibibytesShowTrueSizesAndTotal) {
  Config("TIC tic\\\r\nOUTBOUND out\\\r\n");
  WriteFile(dir_ / "tic/1.TIC", TicText("BIG", "ONE.ISO", "first"));
  WriteFile(dir_ / "tic/2.TIC", TicText("BIG", "TWO.ISO", "second"));
  for (const char* name : {"out/ONE.ISO", "out/TWO.ISO"}) {
    // open with O_CREAT makes the file but not its directory, so out must exist first.
    MakeDirs(dir_ / "out");
    int fd = open((dir_ / name).c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // 3 << 30 is 3,221,225,472, above the signed 32-bit limit of 2,147,483,647; the int64_t keeps
    // the shift itself from overflowing. The sum of both files, 6,442,450,944, is also past the
    // unsigned limit of 4,294,967,295, so a 32-bit total would show up as well.
    ASSERT_EQ(ftruncate(fd, int64_t{3} << 30), 0);
    close(fd);
  }

  SplitRun run = RunKorridan(dir_);
  EXPECT_EQ(run.exitCode, 0);
  // Single sizes are grouped with commas and outgrow their seven columns to the right; the total
  // is printed without commas.
  EXPECT_EQ(run.out, Console(run,
                             "Processing tic\\1.TIC\n"
                             "    Area: BIG\n    File: ONE.ISO\n  Length: 3,221,225,472 bytes\n"
                             "    Desc: first\n\n"
                             "Processing tic\\2.TIC\n"
                             "    Area: BIG\n    File: TWO.ISO\n  Length: 3,221,225,472 bytes\n"
                             "    Desc: second\n\n"
                             "-- 2 files totalling 6442450944 bytes\n" +
                                 std::string(kNoHost)));
  EXPECT_EQ(Announcement(),
            CrLfLines({run.header.announce1, run.header.announce2, "", "\\gy    Area: \\whBIG",
                       "\\gy    File: \\yeONE.ISO\\gy, \\wh3,221,225,472\\gy bytes",
                       "\\gy    Desc: \\grfirst", "", "\\gy    Area: \\whBIG",
                       "\\gy    File: \\yeTWO.ISO\\gy, \\wh3,221,225,472\\gy bytes",
                       "\\gy    Desc: \\grsecond", ""}) +
                AnnounceTrailer(2, 6442450944, ""));
  EXPECT_EQ(run.err, NoHostNote(dir_.path()));
}

// What DOS would show of a host tree: links to files are files, a link to
// nowhere is nothing, a link to a directory is walked; outbound names are
// found in any case, hidden ones too, and a directory of the name counts as
// found but cannot be sized.
TEST_F(WalkRun, LinksCaseVariantsAndHiddenNamesAsDosSeesThem) {
  Config("TIC tic\\\r\nOUTBOUND out1\\\r\nOUTBOUND out2\\\r\n");
  WriteFile(dir_ / "tic/a.tic", TicText("A", "mixed.zip", "a"));
  ASSERT_EQ(symlink("a.tic", (dir_ / "tic/B.TIC").c_str()), 0);
  ASSERT_EQ(symlink("gone.tic", (dir_ / "tic/DEAD.TIC").c_str()), 0);
  WriteFile(dir_ / "tic/D.TIC", TicText("A", "DIR.ZIP", "d"));
  WriteFile(dir_ / "tic/e.Tic", TicText("A", "second.zip", "e"));
  WriteFile(dir_ / "more/C.TIC", TicText("A", ".hid.zip", "c"));
  ASSERT_EQ(symlink("../more", (dir_ / "tic/sub").c_str()), 0);
  ASSERT_EQ(symlink(".", (dir_ / "tic/LOOP").c_str()), 0);
  WriteFile(dir_ / "out1/Mixed.Zip", "123");
  WriteFile(dir_ / "out1/mixed.zip.bak", "x");
  WriteFile(dir_ / "out1/.hid.zip", "h");
  MakeDirs(dir_ / "out1/DIR.ZIP");
  WriteFile(dir_ / "out2/SECOND.ZIP", "1234567");

  SplitRun run = RunKorridan(dir_);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, Console(run,
                             "Processing tic\\A.TIC\n"
                             "    Area: A\n    File: mixed.zip\n  Length:       3 bytes\n"
                             "    Desc: a\n\n"
                             "Processing tic\\B.TIC\n"
                             "mixed.zip  -- Allready hatched!\n"
                             "Processing tic\\D.TIC\n"
                             "    Area: A\n    File: DIR.ZIP\n  Length: <ERROR> bytes\n"
                             "    Desc: d\n\n"
                             "Processing tic\\E.TIC\n"
                             "    Area: A\n    File: second.zip\n  Length:       7 bytes\n"
                             "    Desc: e\n\n"
                             "Processing tic\\SUB\\C.TIC\n"
                             "    Area: A\n    File: .hid.zip\n  Length:       1 bytes\n"
                             "    Desc: c\n\n"
                             "-- 3 files totalling 11 bytes\n" +
                                 std::string(kNoHost)));
  EXPECT_EQ(run.err,
            "korridan: DIR.ZIP has the size <ERROR>: out1\\DIR.ZIP cannot be opened: access "
            "denied (DOS error 5); it is not counted; `korridan-inspect forget DIR.ZIP` has it "
            "announced again\n"
            "korridan: TIC walk: tic\\LOOP not entered, it is tic\\ again\n" +
                NoHostNote(dir_.path()));
}

}  // namespace
