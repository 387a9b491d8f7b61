// The inspection tool on a BBS that a real run has posted into.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "index/index_check.h"
#include "support/announce_tree.h"
#include "support/bbs_build.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// Tests the inspection tool from outside, as a child process working on real files. SetUp lays out
// a two-node host with the bases GENERAL and FILES, two TIC files with their archives, and a
// configuration, but no index. Most tests then call Korridan() to post the announcement and create
// Korridan.DAT, and use Inspect() to compare exit codes and output with what that run left. Tests
// of damage need that order: run first, then Poke() the files, then inspect. The scratch directory
// is shared by both programs, so a test that copies or rewrites files in it changes what the next
// call sees.
class InspectRun : public ::testing::Test {
 protected:
  void SetUp() override {
    HostBbs host;
    host.config.NodeCount = 2;
    host.subboards = {{"GENERAL", "MSG\\", "General talk"}, {"FILES", "MSG\\", "New files"}};
    WriteHost(host);
    MessageBaseSpec general{"GENERAL"};
    general.hostDir = "MSG";
    // Only GENERAL stores its text compressed, so showing one of its messages has to unpack the
    // text before it can match the plain announcement file.
    general.compressText = true;
    WriteMessageBase(general);
    MessageBaseSpec files{"FILES"};
    files.hostDir = "MSG";
    WriteMessageBase(files);
    WriteFile(dir_ / "tic/A.TIC", TicText("NEWFILES", "NEW.ZIP", "A new file"));
    WriteFile(dir_ / "tic/B.TIC", TicText("NEWFILES", "OLD.ZIP", "An older file"));
    WriteFile(dir_ / "out/NEW.ZIP", std::string(2000, 'z'));
    WriteFile(dir_ / "out/OLD.ZIP", std::string(10, 'o'));
    // GENERAL is named twice on purpose: one run posts two messages there and one in FILES, which
    // is why the tests expect message numbers 1 and 2 in GENERAL.
    WriteFile(dir_ / "KORRIDAN.CFG",
              "TIC tic\\\r\nOUTBOUND out\\\r\nFROM Hatch Robot\r\nSUB GENERAL\r\nSUB GENERAL\r\n"
              "SUB FILES\r\n");
  }
  RunResult Korridan() { return RunProgram(KORRIDAN_BIN, dir_.path(), {"SLBBS"}); }
  // The host's files and bases as a BBS directory of their own, without the
  // index and pending file beside them.
  void CopyBbsTo(const std::string& bbs) const {
    // The target must not hold these files yet, because copy_file without options fails on an
    // existing one. A host file that the scene did not write is skipped.
    fs::create_directories(bbs);
    for (const char* f : {"CONFIG.SL2", "NODES.SL2", "USER.SL2", "SUBBOARD.SL2"}) {
      if (fs::exists(dir_ / f)) fs::copy_file(dir_ / f, bbs + "/" + f);
    }
    fs::copy(dir_ / "MSG", bbs + "/MSG", fs::copy_options::recursive);
  }
  RunResult Inspect(const std::vector<std::string>& args) {
    return RunProgramWithArgs(INSPECT_BIN, args, dir_.path(), {"SLBBS"});
  }
  // Overwrites 4 bytes of a file with a little-endian value.
  void Poke(const std::string& rel, size_t at, int32_t v) {
    // The file is read whole, patched in memory and written back at the same size. The low byte
    // goes first, so 7 becomes 07 00 00 00 and -3 becomes FD FF FF FF. The four bytes must lie
    // inside the file, as the index is not checked.
    std::string bytes = ReadFile(dir_ / rel);
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
    WriteFile(dir_ / rel, bytes);
  }
  ScratchDir dir_;
};

TEST_F(InspectRun, CommandLineAndItsErrors) {
  RunResult help = Inspect({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.output.find("usage: korridan-inspect"), std::string::npos);
  // Each command once in the help.
  const std::string& text = help.output;
  // The first and the last match must be the same place, which rules out a second line for the
  // command. The newline and the spaces tie the match to the start of a line.
  EXPECT_EQ(text.find("\n  repair "), text.rfind("\n  repair ")) << text;
  for (const char* v : {"--version", "-V"}) {
    EXPECT_EQ(Inspect({v}).output, "korridan-inspect 1.03\n") << v;
  }
  // A wrong command line is 64, as for korridan, wherever the fault stands.
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{}, {"frobnicate"}, {"show", "GENERAL"}, {"--bogus", "index"},
        {"show", "GENERAL", "one"}, {"--drive", "C", "index"}, {"--help", "--bogus"},
        {"-V", "-x"}, {"check", "--index"}}) {
    // The list covers no command at all, an unknown one, missing or non-numeric arguments, and
    // options without a proper value. A --help or -V in front of an unknown option does not rescue
    // the line.
    RunResult r = Inspect(bad);
    EXPECT_EQ(r.exitCode, 64) << r.output;
  }
  // A well-formed command line that cannot be carried out ends with 1, which keeps it apart from
  // the 64 of a wrong one.
  RunResult noBbs = Inspect({"--bbs", "nowhere", "subboards"});
  EXPECT_EQ(noBbs.exitCode, 1);
  EXPECT_EQ(noBbs.output, "korridan-inspect: nowhere: no such directory\n");
  // The program has not run in this test, so there is no index yet and the message has to name the
  // file that is wanted.
  RunResult noIndex = Inspect({"index"});
  EXPECT_EQ(noIndex.exitCode, 1);
  EXPECT_NE(noIndex.output.find("Korridan.DAT"), std::string::npos) << noIndex.output;
}

// check and repair with --bbs look at the index of the directory the tool
// was started in, or the one --index names, and say so when there is none.
TEST_F(InspectRun, CheckAndRepairFindTheIndexWhereTheToolStarted) {
  ASSERT_EQ(Korridan().exitCode, 0);
  ScratchDir elsewhere;
  // The copy leaves Korridan.DAT behind, so the index and the BBS now lie in different directories
  // and the output shows which place was searched.
  CopyBbsTo(elsewhere / "bbs");
  const std::string here = ProgramPath(dir_.path());
  for (const char* command : {"check", "repair"}) {
    SCOPED_TRACE(command);
    // Started beside the index with the BBS elsewhere: the index is found, and it is reported by
    // its full path.
    RunResult r = RunProgramWithArgs(INSPECT_BIN, {"--bbs", elsewhere / "bbs", command},
                                     dir_.path());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find(here + "/Korridan.DAT: sound"), std::string::npos) << r.output;

    // Started where no index lies: the tool says so, but the bases are still examined and the
    // missing index does not turn the exit code into a failure.
    RunResult none = RunProgramWithArgs(INSPECT_BIN, {"--bbs", "bbs", command}, elsewhere.path());
    EXPECT_EQ(none.exitCode, 0) << none.output;
    EXPECT_NE(none.output.find("korridan-inspect: no index "), std::string::npos) << none.output;

    // Same starting directory as the call before, so only --index can lead the tool to the sound
    // file.
    RunResult named = RunProgramWithArgs(
        INSPECT_BIN, {"--bbs", "bbs", "--index", dir_ / "Korridan.DAT", command}, elsewhere.path());
    EXPECT_EQ(named.exitCode, 0) << named.output;
    EXPECT_NE(named.output.find("Korridan.DAT: sound"), std::string::npos) << named.output;
  }
}

// repair with --bbs mends the pending file beside the index it works on,
// not the one the BBS directory happens to hold.
TEST_F(InspectRun, RepairMendsThePendingFileBesideItsIndex) {
  ASSERT_EQ(Korridan().exitCode, 0);
  ScratchDir elsewhere;
  CopyBbsTo(elsewhere / "bbs");
  const std::string decoy = "not a pending file of this run";
  // The decoy would be damaged too if the tool looked at it, so its bytes must be unchanged after
  // each repair.
  WriteFile(elsewhere / "bbs/Korridan.PND", decoy);
  const std::string here = ProgramPath(dir_.path());
  // The index is once left to the default and once named relative to the starting directory. Both
  // mean the same file, and so the same pending file beside it.
  for (const std::vector<std::string>& given :
       {std::vector<std::string>{}, {"--index", "Korridan.DAT"}}) {
    // Written again for each pass, because the repair before it removed the file.
    WriteFile(dir_ / "Korridan.PND", "damaged");
    std::vector<std::string> args = {"--bbs", elsewhere / "bbs"};
    args.insert(args.end(), given.begin(), given.end());
    args.emplace_back("repair");
    RunResult r = RunProgramWithArgs(INSPECT_BIN, args, dir_.path());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find(here + "/Korridan.PND: removed"), std::string::npos) << r.output;
    EXPECT_FALSE(FileExistsOnHost(dir_ / "Korridan.PND"));
    EXPECT_TRUE(ReadFile(elsewhere / "bbs/Korridan.PND") == decoy);
  }
}

TEST_F(InspectRun, ListsShowsAndChecksWhatTheRunPosted) {
  ASSERT_EQ(Korridan().exitCode, 0);
  RunResult subs = Inspect({"subboards"});
  ASSERT_EQ(subs.exitCode, 0) << subs.output;
  EXPECT_NE(subs.output.find("FILES     New files"), std::string::npos) << subs.output;
  EXPECT_NE(subs.output.find("GENERAL   General talk"), std::string::npos) << subs.output;
  // GENERAL is the root record and FILES its lesser child, so a walk in tree order prints FILES
  // first although GENERAL comes first in the file.
  EXPECT_LT(subs.output.find("FILES "), subs.output.find("GENERAL "));  // tree order

  // The name is given in lower case to show that subboards are found without regard to case.
  RunResult list = Inspect({"messages", "general"});
  ASSERT_EQ(list.exitCode, 0) << list.output;
  EXPECT_NE(list.output.find("     1  "), std::string::npos);
  EXPECT_NE(list.output.find("     2  "), std::string::npos);
  EXPECT_NE(list.output.find("Hatch Robot"), std::string::npos);
  EXPECT_NE(list.output.find("2 File(s) Hatched."), std::string::npos);

  RunResult show = Inspect({"show", "GENERAL", "2", "--raw"});
  ASSERT_EQ(show.exitCode, 0) << show.output;
  std::string announcement = ReadFile(dir_ / "korridan.$$$");
  std::string text;
  // Rebuilds the text the message should hold: each line is cut to 76 characters and ends in LF
  // instead of CR LF. A line of 100 characters keeps its first 76. When the announcement ends in
  // CR LF, the position then equals the size and the loop stops without adding an empty line.
  for (size_t at = 0; at < announcement.size();) {
    size_t end = announcement.find("\r\n", at);
    // A last line without its CR LF ends the text.
    if (end == std::string::npos) end = announcement.size();
    text += announcement.substr(at, std::min<size_t>(end - at, 76)) + "\n";
    at = end + 2;
  }
  // The message header ends at the first empty line, so the comparison starts two characters after
  // the place where "\n\n" is found.
  EXPECT_EQ(show.output.substr(show.output.find("\n\n") + 2), text);
  EXPECT_NE(show.output.find("To:       ALL\n"), std::string::npos);
  // GENERAL holds only messages 1 and 2, so a number past them is a failure of the command and not
  // of the command line.
  EXPECT_EQ(Inspect({"show", "GENERAL", "9"}).exitCode, 1);
  EXPECT_EQ(Inspect({"messages", "NOWHERE"}).exitCode, 1);

  RunResult check = Inspect({"check"});
  EXPECT_EQ(check.exitCode, 0) << check.output;
  // The whole output is compared, so any extra complaint about a base or the index fails the test.
  EXPECT_EQ(check.output,
            "FILES: whole, 1 messages\nGENERAL: whole, 2 messages\nKorridan.DAT: sound, 2 names\n");
}

// One four-byte change to a base file; the offset counts from the start of the file and the value
// is stored by Poke().
struct Damage {
  const char* name;
  const char* file;
  size_t offset;
  int32_t value;
};

// GoogleTest finds this by its argument type and prints the case's name in a failure instead of
// the raw bytes of the struct.
void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

class InspectDamage : public InspectRun, public ::testing::WithParamInterface<Damage> {};

TEST_P(InspectDamage, CheckNamesTheFaultAndFails) {
  // The damage needs posted messages to act on, so the run comes first. In the first case the
  // value 7 lands at byte 12 + 83 = 95 of a header file whose base holds two messages.
  ASSERT_EQ(Korridan().exitCode, 0);
  const Damage& d = GetParam();
  Poke(d.file, d.offset, d.value);
  RunResult r = Inspect({"check"});
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(r.output.find("GENERAL: "), std::string::npos) << r.output;
  // One damaged base must not be called whole, and it must not keep the check from going on to
  // FILES, which still passes.
  EXPECT_EQ(r.output.find("GENERAL: whole"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("FILES: whole, 1 messages"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("korridan-inspect: "), std::string::npos);
}

// Offsets: BaseInfo at 12 of the .HDR (messageCount at 83 within it); the
// number index's bucket heads from 140; header records from 8332, each with
// nextByNumber at 9; text blocks from 256 with their next link at 252.
INSTANTIATE_TEST_SUITE_P(
    Bases, InspectDamage,
    ::testing::Values(Damage{"CounterDisagrees", "MSG/GENERAL.HDR", 12 + 83, 7},
                      Damage{"BucketChainOutOfOrder", "MSG/GENERAL.HDR", 8332 + 9, 2},
                      Damage{"TextChainLoops", "MSG/GENERAL.MSG", 256 + 252, 1}),
    [](const auto& p) { return std::string(p.param.name); });

// SUBBOARD.SL2 holds GENERAL (record 1, the root) and FILES (record 2, its
// lesser child), records of 160 bytes from byte 24, links at 1 and 5.
TEST_F(InspectRun, DamagedSubboardTreeIsNamedAndNothingListed) {
  struct Case {
    size_t at;
    int32_t link;
    const char* text;
  };
  // Record n starts at 24 + 160 * (n - 1), so the first case writes byte 189, a link of FILES, and
  // points it at record 9 of a file with two. The second leads FILES back to the root, a loop that
  // a plain walk would follow forever. The third gives the root a negative link.
  const Case cases[] = {
      {24 + 160 + 5, 9, "link to record 9 beyond the file"},
      {24 + 160 + 1, 1, "link to record 1 reached twice"},
      {24 + 5, -3, "link to record -3 beyond the file"},
  };
  const std::string sound = ReadFile(dir_ / "SUBBOARD.SL2");
  for (const Case& c : cases) {
    // Each case starts again from the sound bytes, so that it carries one damaged link only.
    WriteFile(dir_ / "SUBBOARD.SL2", sound);
    Poke("SUBBOARD.SL2", c.at, c.link);
    RunResult r = Inspect({"subboards"});
    EXPECT_EQ(r.exitCode, 1) << c.text;
    // Comparing the entire output shows that no subboard was printed before the damage was met.
    EXPECT_EQ(r.output,
              std::string("korridan-inspect: SUBBOARD.SL2: damaged tree: ") + c.text + "\n");
  }
}

TEST_F(InspectRun, ForgetMakesTheNextRunAnnounceAgain) {
  ASSERT_EQ(Korridan().exitCode, 0);
  RunResult list = Inspect({"index"});
  ASSERT_EQ(list.exitCode, 0) << list.output;
  EXPECT_EQ(list.output,
            "\"NEW.ZIP\"\n\"OLD.ZIP\"\nKorridan.DAT: 2 names, 2 nodes, tree depth 2, 0 reusable\n");

  RunResult forget = Inspect({"forget", "new.zip"});
  ASSERT_EQ(forget.exitCode, 0) << forget.output;
  // The name is gone after the first call, so forgetting it again fails.
  EXPECT_EQ(Inspect({"forget", "new.zip"}).exitCode, 1);
  RunResult again = Korridan();
  ASSERT_EQ(again.exitCode, 0);
  // Only the forgotten file is new to this run: NEW.ZIP with its 2000 bytes is announced, while
  // OLD.ZIP is still in the index and is left out of the total.
  EXPECT_NE(again.output.find("    File: NEW.ZIP\n"), std::string::npos) << again.output;
  EXPECT_NE(again.output.find("OLD.ZIP  -- Allready hatched!"), std::string::npos);
  EXPECT_NE(again.output.find("-- 1 files totalling 2000 bytes"), std::string::npos);
  // The freed node was taken again, and the tree is sound.
  std::string ix = ReadFile(dir_ / "Korridan.DAT");
  // A header of 12 bytes and two nodes of 49 make 110. Had the name been appended instead of put
  // in the freed node, the file would have 159 bytes.
  EXPECT_EQ(ix.size(), 12u + 2 * 49);
  EXPECT_TRUE(CheckIndexFile(ix).empty());
}

// The tool maps the drives of ./KORRIDAN.CFG before its command, and reads
// nothing else of the file at that point.
TEST_F(InspectRun, TakesTheDriveLinesOfTheConfiguration) {
  HostBbs host;
  host.config.NodeCount = 2;
  host.subboards = {{"GENERAL", "X:\\MSG\\", "General talk"}};
  WriteHost(host);
  std::string config = "DRIVE X: " + dir_.path() + "\r\nDRIVE ??\r\n";
  // These lines stand for the rest of the configuration, which the tool must pass over here; the
  // search for "More than" below would catch a complaint about their number.
  for (int i = 0; i < 11; ++i) config += "SUB S" + std::to_string(i) + "\r\n";
  WriteFile(dir_ / "KORRIDAN.CFG", config);

  RunResult check = Inspect({"check", "GENERAL"});
  EXPECT_EQ(check.exitCode, 0) << check.output;
  // Position 0 means the warning comes before the output of the command. The faulty line is
  // reported with its number, yet the good DRIVE line above it still counts and the check
  // succeeds.
  EXPECT_EQ(check.output.find("korridan: KORRIDAN.CFG line 2: \"DRIVE ??\": DRIVE line not "
                              "understood; write DRIVE C: <directory>\n"),
            0u)
      << check.output;
  EXPECT_EQ(check.output.find("More than"), std::string::npos) << check.output;
  EXPECT_EQ(check.output.find("not mapped"), std::string::npos) << check.output;

  // With the DRIVE line gone the same command has no directory for X:, so the earlier success did
  // come from the configuration.
  WriteFile(dir_ / "KORRIDAN.CFG", "SUB GENERAL\r\n");
  RunResult unmapped = Inspect({"check", "GENERAL"});
  EXPECT_NE(unmapped.exitCode, 0);
  EXPECT_NE(unmapped.output.find("korridan: drive X: is not mapped to a directory; add a line "
                                 "\"DRIVE X: <directory>\" to KORRIDAN.CFG\n"),
            std::string::npos)
      << unmapped.output;
}

// --bbs in the BBS's own DOS form, resolved through the drive map as the
// program resolves its paths: names without regard to case, a trailing
// separator or none, either separator.
TEST_F(InspectRun, BbsDirectoryAsADosPath) {
  MakeDirs(dir_ / "Sysop/Bbs");
  MakeDirs(dir_ / "elsewhere");
  // The host builders write into the current directory, so the test moves there to build a second
  // BBS and moves back afterwards.
  ASSERT_EQ(::chdir((dir_ / "Sysop/Bbs").c_str()), 0);
  HostBbs host;
  // LOCAL exists only in this second BBS, so seeing it in a listing proves that --bbs led there
  // and not to the one SetUp built.
  host.subboards = {{"LOCAL", "MSG\\", "Only here"}};
  WriteHost(host);
  MessageBaseSpec local{"LOCAL"};
  local.hostDir = "MSG";
  WriteMessageBase(local);
  ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
  WriteFile(dir_ / "mapped/KORRIDAN.CFG", "DRIVE C: " + dir_.path() + "/Sysop\r\n");

  // The two texts are prefixes of the separate output streams. The one for standard error is
  // compared only when the command is expected to fail.
  struct Case {
    const char* from;  // the directory the tool runs in, below the scratch directory
    std::vector<std::string> args;
    int exitCode;
    const char* out;  // the start of standard output
    const char* err;
  };
  const std::string drive = "C:=" + dir_.path() + "/Sysop";
  const Case cases[] = {
      {"elsewhere", {"--drive", drive, "--bbs", "C:\\BBS", "subboards"}, 0, "NAME ", ""},
      {"elsewhere", {"--drive", drive, "--bbs", "c:\\bbs\\", "subboards"}, 0, "NAME ", ""},
      {"elsewhere", {"--bbs", "C:/BBS", "--drive", drive, "subboards"}, 0, "NAME ", ""},
      // The drive from ./KORRIDAN.CFG.
      {"mapped", {"--bbs", "C:\\BBS", "subboards"}, 0, "NAME ", ""},
      // Relative, from the current directory.
      {"Sysop", {"--bbs", "bbs\\", "subboards"}, 0, "NAME ", ""},
      {"elsewhere", {"--drive", drive, "--bbs", "C:\\NOPE", "subboards"}, 1, "",
       "korridan-inspect: C:\\NOPE: no such directory\n"},
      {"elsewhere", {"--bbs", "D:\\BBS", "subboards"}, 1, "",
       "korridan-inspect: --bbs D:\\BBS: drive D: is not mapped to a directory; give "
       "--drive D:=DIR, or a line \"DRIVE D: <directory>\" in ./KORRIDAN.CFG\n"},
      // A host path is taken as it is, with its case.
      {"elsewhere", {"--bbs", dir_.path() + "/sysop/bbs", "subboards"}, 1, "",
       "korridan-inspect: "},
  };
  for (const Case& c : cases) {
    SplitRunResult r = RunProgramSplit(INSPECT_BIN, dir_ / c.from, {"SLBBS"}, c.args);
    std::string shown = std::string("in ") + c.from + ":";
    for (const std::string& a : c.args) shown += " " + a;
    EXPECT_EQ(r.exitCode, c.exitCode) << shown << "\n" << r.out << r.err;
    // rfind with position 0 can match only at the start, which makes it a prefix test. An empty
    // prefix matches any output, so the failing cases say nothing about standard output.
    EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << shown << "\n" << r.out;
    if (c.exitCode == 0) {
      EXPECT_NE(r.out.find("LOCAL     Only here"), std::string::npos) << shown << "\n" << r.out;
      EXPECT_EQ(r.err, "") << shown;
    } else {
      EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << shown << "\n" << r.err;
    }
  }
}

TEST_F(InspectRun, PreviewOfAMissingDirectory) {
  RunResult r = Inspect({"preview", "nowhere"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.output, "korridan-inspect: nowhere: no such directory\n");
}

TEST_F(InspectRun, PreviewChangesNothing) {
  // An index with a header and no nodes, so both files count as new. The preview must leave these
  // twelve bytes as they are.
  WriteFile(dir_ / "Korridan.DAT", std::string(12, '\0'));
  RunResult preview = Inspect({"preview"});
  ASSERT_EQ(preview.exitCode, 0) << preview.output;
  EXPECT_EQ(ReadFile(dir_ / "Korridan.DAT"), std::string(12, '\0'));
  EXPECT_FALSE(FileExistsOnHost(dir_ / "korridan.$$$"));
  // The header file must still be as long as that of a newly built base, so no message was added
  // to it.
  EXPECT_EQ(ReadFile(dir_ / "MSG/GENERAL.HDR").size(), HeaderFileImage(MessageBaseSpec{"GENERAL"}).Bytes().size());

  std::string lf;
  // The real run has to follow the preview: it enters both names in the index, and a later preview
  // would find nothing to announce. Its announcement, without the CRs, is what the preview should
  // have printed, followed by one line for each SUB line, GENERAL twice.
  ASSERT_EQ(Korridan().exitCode, 0);
  std::string announcement = ReadFile(dir_ / "korridan.$$$");
  for (char c : announcement) {
    if (c != '\r') lf += c;
  }
  // Every subboard gets the announcement whole, and the preview says so.
  EXPECT_EQ(preview.output, lf +
                                "\n=== GENERAL: the announcement above, \"2 File(s) Hatched.\"\n"
                                "=== GENERAL: the announcement above, \"2 File(s) Hatched.\"\n"
                                "=== FILES: the announcement above, \"2 File(s) Hatched.\"\n");
}

}  // namespace
