// Whole runs of the program on TIC trees built in a scratch directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/announce_tree.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace {

using namespace testing_support;

// The sysop's notes are not the console's lines.
DatedRun RunKorridan(const ScratchDir& dir, const std::vector<std::string>& env = {}) {
  // The header texts come back together with the run's result, so a test builds its expected
  // console and announcement from run.header instead of writing the dated lines out.
  return RunDated(KORRIDAN_BIN, dir.path(), env);
}

// gtest constructs a new fixture for each test, so no index or announcement carries over from one
// test to the next; a second run within a test does see what the first one left.
class AnnounceRun : public ::testing::Test {
 protected:
  void Config(const std::string& lines) { WriteFile(dir_ / "KORRIDAN.CFG", lines); }
  // A run replaces this file, so a test that runs the program twice has to read it before the
  // second run.
  std::string Announcement() { return ReadFile(dir_ / "korridan.$$$"); }
  ScratchDir dir_;
};

// Two runs over one unchanged tree: the first announces and indexes three files, the second must
// find all three in the index.
TEST_F(AnnounceRun, AnnouncesNewFilesInWalkOrderAndNeverTwice) {
  Config(
      "; test setup\r\nTIC tic\\\r\nOUTBOUND out1\\\r\nOUTBOUND out2\\\r\nFROM Hatch Robot\r\n"
      "EXTRA Files are available now.\r\n");
  // The TIC says root.zip and the disk holds ROOT.ZIP; ALPHA.ZIP and beta.arj differ in case from
  // their files too, so the outbound lookup has to ignore case.
  WriteFile(dir_ / "tic/ROOT.TIC", TicText("ROOTAREA", "root.zip", "Root file"));
  WriteFile(dir_ / "tic/A/A1.TIC", TicText("AREA_A", "ALPHA.ZIP",
                                           "An alpha release of the program with a description "
                                           "long enough to wrap"));
  // No outbound directory holds this file. It must be reported without entering the index, which
  // is why the second run reports it again.
  WriteFile(dir_ / "tic/A/DEEP/D1.TIC", TicText("DEEP", "MISSING.ZIP", "not there"));
  WriteFile(dir_ / "tic/B/B1.TIC", "Area AREA_B\nFile beta.arj\n");  // LF only, no Desc
  // This has a File line and NOTES.ZIP does lie in out1, so only the .TXT extension keeps it from
  // being announced.
  WriteFile(dir_ / "tic/B/NOTES.TXT", "File NOTES.ZIP\r\n");
  // The sizes give one, two and no thousands separators, and add up to 1234 + 5 + 1234567 =
  // 1235806.
  WriteFile(dir_ / "out1/ROOT.ZIP", std::string(1234, 'r'));
  WriteFile(dir_ / "out2/alpha.zip", std::string(5, 'a'));
  WriteFile(dir_ / "out2/BETA.ARJ", std::string(1234567, 'b'));
  WriteFile(dir_ / "out1/NOTES.ZIP", "n");

  DatedRun run = RunKorridan(dir_);
  EXPECT_EQ(run.result.exitCode, 0);
  // Lengths are right-aligned to seven characters, which 1,234,567 overruns, and the total has no
  // separators. Names appear as the TIC spells them. The closing line about opening files comes
  // from the attempt to post, which has no host BBS here.
  EXPECT_EQ(run.result.out,
            "\n\n" + run.header.console +
                "\n"
                "Processing tic\\ROOT.TIC\n"
                "    Area: ROOTAREA\n"
                "    File: root.zip\n"
                "  Length:   1,234 bytes\n"
                "    Desc: Root file\n"
                "\n"
                "Processing tic\\A\\A1.TIC\n"
                "    Area: AREA_A\n"
                "    File: ALPHA.ZIP\n"
                "  Length:       5 bytes\n"
                "    Desc: An alpha release of the program with a\n"
                "          description long enough to wrap\n"
                "\n"
                "Processing tic\\A\\DEEP\\D1.TIC\n"
                "MISSING.ZIP not found in any of the outbound directories!\n"
                "Processing tic\\B\\B1.TIC\n"
                "    Area: AREA_B\n"
                "    File: beta.arj\n"
                "  Length: 1,234,567 bytes\n"
                "    Desc: \n"
                "\n"
                "-- 3 files totalling 1235806 bytes\n"
                "Files are available now.\n"
                "\n"
                "Opening Files... could not open config,nodes, or user file\n");
  // The same entries as on the console, but with colour codes and unpadded lengths. The wrapped
  // part of a description carries no code of its own, and MISSING.ZIP leaves no trace.
  EXPECT_EQ(Announcement(),
            CrLfLines({run.header.announce1, run.header.announce2, "",
                       "\\gy    Area: \\whROOTAREA",
                       "\\gy    File: \\yeroot.zip\\gy, \\wh1,234\\gy bytes",
                       "\\gy    Desc: \\grRoot file", "",
                       "\\gy    Area: \\whAREA_A",
                       "\\gy    File: \\yeALPHA.ZIP\\gy, \\wh5\\gy bytes",
                       "\\gy    Desc: \\grAn alpha release of the program with a",
                       "          description long enough to wrap", "",
                       "\\gy    Area: \\whAREA_B",
                       "\\gy    File: \\yebeta.arj\\gy, \\wh1,234,567\\gy bytes",
                       "\\gy    Desc: \\gr", ""}) +
                AnnounceTrailer(3, 1235806, "Files are available now."));

  // The index holds the upper-cased names in the order they were announced:
  // ROOT.ZIP at the root, ALPHA.ZIP below it on the lower side, BETA.ARJ
  // below ALPHA.ZIP on the greater side.
  std::string ix = ReadFile(dir_ / "Korridan.DAT");
  // The index is a 12-byte header and 49 bytes for each node, here 159 bytes. This has to be an
  // ASSERT, because the reads below use fixed offsets that a shorter file would not cover.
  ASSERT_EQ(ix.size(), 12u + 3 * 49);
  // Reads a little-endian 32-bit number. Each byte goes through uint8_t first, since a negative
  // char would be sign-extended and overwrite the higher bytes.
  auto i32 = [&ix](size_t at) {
    return static_cast<int32_t>(static_cast<uint8_t>(ix[at]) |
                                (static_cast<uint8_t>(ix[at + 1]) << 8) |
                                (static_cast<uint8_t>(ix[at + 2]) << 16) |
                                (static_cast<uint8_t>(ix[at + 3]) << 24));
  };
  // Nodes count from 1, and the key starts 13 bytes into a node with a length byte before its
  // characters. For node 2 the length is at 12 + 49 + 13 = 74 and the text starts at 75.
  auto key = [&ix](int node) {
    size_t at = 12 + static_cast<size_t>(node - 1) * 49 + 13;
    return ix.substr(at + 1, static_cast<uint8_t>(ix[at]));
  };
  EXPECT_EQ(i32(0), 0);
  // Bytes 4 to 7 of the header hold the number of the root node, the field that IndexWithRoot sets
  // further down.
  EXPECT_EQ(i32(4), 1);
  EXPECT_EQ(i32(8), 0);
  EXPECT_EQ(key(1), "ROOT.ZIP");
  EXPECT_EQ(key(2), "ALPHA.ZIP");
  EXPECT_EQ(key(3), "BETA.ARJ");
  // Within a node the parent link is at offset 1, the lesser link at 5 and the greater link at 9.
  // BETA.ARJ sorts before ROOT.ZIP but after ALPHA.ZIP, hence its place.
  EXPECT_EQ(i32(12 + 5), 2);           // ROOT.ZIP less -> ALPHA.ZIP
  EXPECT_EQ(i32(12 + 49 + 1), 1);      // ALPHA.ZIP parent
  EXPECT_EQ(i32(12 + 49 + 9), 3);      // ALPHA.ZIP greater -> BETA.ARJ
  EXPECT_EQ(i32(12 + 98 + 1), 2);      // BETA.ARJ parent

  DatedRun second = RunKorridan(dir_);
  EXPECT_EQ(second.result.exitCode, 0);
  // The misspelling belongs to the program's output and has to match. With no file counted there
  // is no attempt to post, so the line about opening files is missing here.
  EXPECT_EQ(second.result.out,
            "\n\n" + second.header.console +
                "\n"
                "Processing tic\\ROOT.TIC\n"
                "root.zip  -- Allready hatched!\n"
                "Processing tic\\A\\A1.TIC\n"
                "ALPHA.ZIP  -- Allready hatched!\n"
                "Processing tic\\A\\DEEP\\D1.TIC\n"
                "MISSING.ZIP not found in any of the outbound directories!\n"
                "Processing tic\\B\\B1.TIC\n"
                "beta.arj  -- Allready hatched!\n"
                "-- 0 files totalling 0 bytes\n"
                "Files are available now.\n"
                "\n");
  // The entries of the first run are gone: the announcement is written anew, not appended to.
  EXPECT_EQ(Announcement(), CrLfLines({second.header.announce1, second.header.announce2, ""}) +
                                AnnounceTrailer(0, 0, "Files are available now."));
  // A run that announces nothing must leave the index the same byte for byte.
  EXPECT_EQ(ReadFile(dir_ / "Korridan.DAT"), ix);
}

TEST_F(AnnounceRun, EmptySetupWritesTheBareAnnouncement) {
  Config("; nothing configured\r\n");
  DatedRun run = RunKorridan(dir_);
  EXPECT_EQ(run.result.exitCode, 0);
  // Without an EXTRA line its text is left out altogether, rather than printed as an additional
  // empty line.
  EXPECT_EQ(run.result.out, "\n\n" + run.header.console + "\n-- 0 files totalling 0 bytes\n\n");
  EXPECT_EQ(Announcement(), CrLfLines({run.header.announce1, run.header.announce2, ""}) +
                                AnnounceTrailer(0, 0, ""));
  // A new index is the header alone; root number 0 means that there is no node yet.
  EXPECT_EQ(ReadFile(dir_ / "Korridan.DAT"), std::string(12, '\0'));
}

TEST_F(AnnounceRun, UnsafeUnreadableAndDuplicateEntries) {
  Config("TIC tic\\\r\nOUTBOUND out\\\r\n");
  WriteFile(dir_ / "tic/1.TIC", TicText("X", "..\\KORRIDAN.CFG", "escape"));
  WriteFile(dir_ / "tic/2.TIC", TicText("X", "*.*", "wildcard"));
  WriteFile(dir_ / "tic/3.TIC", TicText("X", "DIR.ZIP", "a directory"));
  WriteFile(dir_ / "tic/4.TIC", TicText("X", "ro.zip", "read-only file"));
  // Differs from 4.TIC only in case. It must be recognised within the same run, so a name has to
  // be in the index before the next TIC is handled.
  WriteFile(dir_ / "tic/5.TIC", TicText("X", "RO.ZIP", "same file again"));
  // This copy lies where the program runs but in no OUTBOUND directory, so finding it would show
  // that the current directory is searched as well.
  WriteFile(dir_ / "KORRIDAN.ZIP", "in the current directory only");
  WriteFile(dir_ / "tic/6.TIC", TicText("X", "KORRIDAN.ZIP", "not outbound"));
  MakeDirs(dir_ / "out/DIR.ZIP");
  WriteFile(dir_ / "out/RO.ZIP", "1234");
  // Read permission has to be enough to size a file; opening it for writing would fail here.
  chmod((dir_ / "out/RO.ZIP").c_str(), 0444);

  DatedRun run = RunKorridan(dir_);
  EXPECT_EQ(run.result.exitCode, 0);
  // DIR.ZIP is listed like a file but left out of the totals, so only the 4 bytes of ro.zip count.
  EXPECT_EQ(run.result.out,
            "\n\n" + run.header.console +
                "\n"
                "Processing tic\\1.TIC\n"
                "..\\KORRIDAN.CFG is not a plain file name -- skipped!\n"
                "Processing tic\\2.TIC\n"
                "*.* is not a plain file name -- skipped!\n"
                "Processing tic\\3.TIC\n"
                "    Area: X\n"
                "    File: DIR.ZIP\n"
                "  Length: <ERROR> bytes\n"
                "    Desc: a directory\n"
                "\n"
                "Processing tic\\4.TIC\n"
                "    Area: X\n"
                "    File: ro.zip\n"
                "  Length:       4 bytes\n"
                "    Desc: read-only file\n"
                "\n"
                "Processing tic\\5.TIC\n"
                "RO.ZIP  -- Allready hatched!\n"
                "Processing tic\\6.TIC\n"
                "KORRIDAN.ZIP not found in any of the outbound directories!\n"
                "-- 1 files totalling 4 bytes\n"
                "\n"
                "Opening Files... could not open config,nodes, or user file\n");
  // Why the directory has no size, then why nothing was posted.
  EXPECT_EQ(run.result.err,
            "korridan: DIR.ZIP has the size <ERROR>: out\\DIR.ZIP cannot be opened: access denied "
            "(DOS error 5); it is not counted; `korridan-inspect forget DIR.ZIP` has it announced "
            "again\n" +
                NoHostNote(dir_.path()));
  std::string a = Announcement();
  EXPECT_NE(a.find("\\gy    File: \\yeDIR.ZIP\\gy, \\wh<ERROR>\\gy bytes\r\n"), std::string::npos);
  // The unreadable entry is indexed although it was not counted.
  EXPECT_EQ(ReadFile(dir_ / "Korridan.DAT").size(), 12u + 2 * 49);
}

TEST_F(AnnounceRun, TheFirstOutboundDirectoryHoldingTheFileIsSized) {
  Config("TIC tic\\\r\nOUTBOUND out1\\\r\nOUTBOUND out2\\\r\nOUTBOUND out3\\\r\n");
  WriteFile(dir_ / "tic/1.TIC", TicText("X", "SAME.ZIP", "in the first two"));
  WriteFile(dir_ / "tic/2.TIC", TicText("X", "LATER.ZIP", "in the last two"));
  // Each copy has a different size, so the printed length tells which one was taken: 10 + 300 =
  // 310 only if the earlier directory wins both times.
  WriteFile(dir_ / "out1/SAME.ZIP", std::string(10, 's'));
  WriteFile(dir_ / "out2/SAME.ZIP", std::string(2000, 's'));
  WriteFile(dir_ / "out2/LATER.ZIP", std::string(300, 'l'));
  WriteFile(dir_ / "out3/LATER.ZIP", std::string(40000, 'l'));

  DatedRun run = RunKorridan(dir_);
  EXPECT_EQ(run.result.exitCode, 0);
  EXPECT_EQ(run.result.out,
            "\n\n" + run.header.console +
                "\n"
                "Processing tic\\1.TIC\n"
                "    Area: X\n"
                "    File: SAME.ZIP\n"
                "  Length:      10 bytes\n"
                "    Desc: in the first two\n"
                "\n"
                "Processing tic\\2.TIC\n"
                "    Area: X\n"
                "    File: LATER.ZIP\n"
                "  Length:     300 bytes\n"
                "    Desc: in the last two\n"
                "\n"
                "-- 2 files totalling 310 bytes\n"
                "\n"
                "Opening Files... could not open config,nodes, or user file\n");
  // Nothing but the missing host is noted; a second copy in a later directory passes without a
  // message.
  EXPECT_EQ(run.result.err, NoHostNote(dir_.path()));
  std::string a = Announcement();
  EXPECT_NE(a.find("\\gy    File: \\yeSAME.ZIP\\gy, \\wh10\\gy bytes\r\n"), std::string::npos) << a;
  EXPECT_NE(a.find("\\gy    File: \\yeLATER.ZIP\\gy, \\wh300\\gy bytes\r\n"), std::string::npos)
      << a;
}

TEST_F(AnnounceRun, DriveLinesAndARootWithoutBackslash) {
  // TIC X:\MAIL\TIC (no backslash) searches TIC*.TIC in X:\MAIL\ and
  // descends into every TIC* directory there.
  Config("DRIVE X: " + dir_.path() + "/bbs\r\nTIC X:\\MAIL\\TIC\r\nOUTBOUND X:\\OUT\\\r\n");
  WriteFile(dir_ / "bbs/mail/tic/IN.TIC", TicText("A", "F1.ZIP", "one"));
  WriteFile(dir_ / "bbs/mail/TICX.TIC", TicText("A", "F2.ZIP", "two"));
  WriteFile(dir_ / "bbs/mail/OTHER.TIC", TicText("A", "F3.ZIP", "three"));
  WriteFile(dir_ / "bbs/out/F1.ZIP", "1");
  WriteFile(dir_ / "bbs/out/F2.ZIP", "2");
  DatedRun run = RunKorridan(dir_);
  EXPECT_EQ(run.result.exitCode, 0);
  EXPECT_NE(run.result.out.find("Processing X:\\MAIL\\TICX.TIC\n"), std::string::npos);
  EXPECT_NE(run.result.out.find("Processing X:\\MAIL\\TIC\\IN.TIC\n"), std::string::npos);
  // A TIC that is taken up has its path printed even if its file is missing, so the absence of the
  // name shows that OTHER.TIC was never matched.
  EXPECT_EQ(run.result.out.find("OTHER"), std::string::npos);
  EXPECT_NE(run.result.out.find("-- 2 files totalling 2 bytes\n"), std::string::npos);
}

TEST_F(AnnounceRun, UnmappedDriveSaysHowToMapIt) {
  Config("TIC Q:\\TIC\\\r\n");
  DatedRun run = RunKorridan(dir_);
  // A TIC directory on a drive that is not mapped refuses the setup.
  EXPECT_EQ(run.result.exitCode, 78);
  // The drive is named twice, once with the line to add and once with the setup line at fault, yet
  // the summary counts a single problem.
  EXPECT_EQ(run.result.err,
            "korridan: drive Q: is not mapped to a directory; add a line \"DRIVE Q: "
            "<directory>\" to KORRIDAN.CFG\n"
            "korridan: KORRIDAN.CFG line 1: \"TIC Q:\\TIC\\\": drive Q: is not mapped; add a DRIVE "
            "line for it; correct the TIC line\n"
            "korridan: KORRIDAN.CFG refused (1 problem above); nothing was written\n");
}

// One way for the program's own files to fail. The index is written in each case; the two flags
// then choose which file is made read-only.
struct FailureCase {
  const char* name;
  std::string index;  // bytes of Korridan.DAT, written before the run
  bool readOnly;
  bool announcementReadOnly;
  int exitCode;
  const char* reporterLine;
  const char* aboutFile;  // what standard error says the error was about
};

// gtest finds this by the type's namespace and prints the case's name; without it a failure would
// show the raw bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// AnnounceRun already derives from Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class AnnounceFailure : public AnnounceRun, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(AnnounceFailure, EndsWithRuntimeErrorExplained) {
  const FailureCase& c = GetParam();
  Config("TIC tic\\\r\nOUTBOUND out\\\r\n");
  WriteFile(dir_ / "tic/1.TIC", TicText("X", "NEW.ZIP", "new"));
  WriteFile(dir_ / "out/NEW.ZIP", "new");
  WriteFile(dir_ / "Korridan.DAT", c.index);
  // The mode changes only after the index has been written, since the test could not write to a
  // read-only file either.
  if (c.readOnly) chmod((dir_ / "Korridan.DAT").c_str(), 0444);
  if (c.announcementReadOnly) {
    // The announcement has to exist beforehand for its mode to stand in the program's way.
    WriteFile(dir_ / "korridan.$$$", "");
    chmod((dir_ / "korridan.$$$").c_str(), 0444);
  }
  DatedRun run = RunKorridan(dir_);
  EXPECT_EQ(run.result.exitCode, c.exitCode);
  // The console shows the exit code padded to three digits: 5 becomes 005, while 100 stays as it
  // is.
  std::string tail = std::string(c.reporterLine) + "\nRuntime error " +
                     (c.exitCode < 10 ? "00" : c.exitCode < 100 ? "0" : "") +
                     std::to_string(c.exitCode) + " at ";
  size_t at = run.result.out.find(tail);
  ASSERT_NE(at, std::string::npos) << run.result.out;
  std::string rest = run.result.out.substr(at + tail.size());
  // The address varies, so only its length is compared. This also shows that nothing follows the
  // error on the console.
  EXPECT_EQ(rest.size(), std::string("0000:0000.\n").size()) << rest;
  std::string about = "korridan: run-time error " + std::to_string(c.exitCode) + " was about " +
                      c.aboutFile + "\n";
  // Only the end is compared, as other notes may come before this line.
  EXPECT_TRUE(run.result.err.ends_with(about)) << run.result.err;
}

// A header without any node. Only the low byte of the root number is set, so this serves for small
// numbers such as the 1 and 5 used here.
std::string IndexWithRoot(int32_t root) {
  std::string s(12, '\0');
  s[4] = static_cast<char>(root);
  return s;
}

// A chain that comes back to itself: node 1's greater link is node 1.
std::string LoopingIndex() {
  // Node 1 starts at byte 12. Its key is the single letter A, which NEW.ZIP sorts after, so the
  // search takes the greater link and arrives at node 1 again. Without a check on the chain the
  // run would not end.
  std::string s = IndexWithRoot(1) + std::string(49, '\0');
  s[12 + 9] = 1;
  s[12 + 13] = 1;
  s[12 + 14] = 'A';
  return s;
}

// In the two read-only cases the index itself is valid, so the mode alone causes error 5. Root 5
// would start at 12 + 4 * 49 = 208 in a file of 12 bytes, and the loop must end with the same
// error 100. The names become part of the test names, so they hold letters only.
INSTANTIATE_TEST_SUITE_P(
    OwnFiles, AnnounceFailure,
    ::testing::Values(
        FailureCase{"ReadOnly", std::string(12, '\0'), true, false, 5,
                    "DOS error: file access denied; check file attributes; check for SHARE",
                    "Korridan.DAT"},
        FailureCase{"RootPastEnd", IndexWithRoot(5), false, false, 100,
                    "I/O error: disk read error; read past end of file. corrupted file?",
                    "Korridan.DAT"},
        FailureCase{"Loop", LoopingIndex(), false, false, 100,
                    "I/O error: disk read error; read past end of file. corrupted file?",
                    "Korridan.DAT"},
        FailureCase{"AnnouncementReadOnly", std::string(12, '\0'), false, true, 5,
                    "DOS error: file access denied; check file attributes; check for SHARE",
                    "korridan.$$$"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
