// Runs as cron or a mailer starts them: -q, -n and the LOG file.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "support/announce_tree.h"
#include "support/bbs_build.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"
#include "support/split_lines.h"
#include "util/coding.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// Every file below `root` with its bytes.
std::map<std::string, std::string> TreeBytes(const std::string& root) {
  std::map<std::string, std::string> tree;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) tree[e.path().string()] = ReadFile(e.path().string());
  }
  return tree;
}

// The log's lines with the time of each put as "T": "+ T announced ...".
std::string Untimed(const std::string& log) {
  static const std::regex stamp(R"(^(.) \d\d [A-Z][a-z][a-z] \d\d:\d\d:\d\d \[korridan\] )",
                                std::regex::multiline);
  return std::regex_replace(log, stamp, "$1 T ");
}

// A host of one node with subboards GENERAL and FILES, and TICs whose
// walk order is fixed by their depth: NEW.ZIP (found), GONE.ZIP (in no
// outbound directory), a File value with a path, and DIR.ZIP, which is a
// directory and so cannot be sized.
class Unattended : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.subboards = {{"GENERAL", "MSG\\", "General talk"}, {"FILES", "MSG\\", "Files"}};
    MessageBaseSpec general{"GENERAL"};
    general.hostDir = "MSG";
    MessageBaseSpec files{"FILES"};
    files.hostDir = "MSG";
    bases_ = {general, files};
    WriteFile(dir_ / "tic/A.TIC", TicText("NEWFILES", "NEW.ZIP", "A new file"));
    WriteFile(dir_ / "out/NEW.ZIP", std::string(2000, 'z'));
  }
  void AddTroubles() {
    WriteFile(dir_ / "tic/1/B.TIC", TicText("NEWFILES", "GONE.ZIP", "Never came"));
    WriteFile(dir_ / "tic/1/2/C.TIC", TicText("NEWFILES", "..\\X.ZIP", "A path"));
    WriteFile(dir_ / "tic/1/2/3/D.TIC", TicText("NEWFILES", "DIR.ZIP", "Not a file"));
    fs::create_directories(dir_ / "out/DIR.ZIP");
  }
  void Build(const std::string& subs, const std::string& extra = {}) {
    WriteHost(host_);
    for (const auto& b : bases_) WriteMessageBase(b);
    WriteFile(dir_ / "KORRIDAN.CFG", "TIC tic\\\r\nOUTBOUND out\\\r\n" + subs + extra);
  }
  SplitRunResult Run(const std::vector<std::string>& args = {}) {
    return RunProgramSplit(KORRIDAN_BIN, dir_.path(), {"SLBBS"}, args);
  }

  ScratchDir dir_;
  HostBbs host_;
  std::vector<MessageBaseSpec> bases_;
};

// -q ------------------------------------------------------------------

TEST_F(Unattended, QuietRunKeepsTheFailuresOfAPlainRunLineForLine) {
  AddTroubles();
  Build("SUB GENERAL\r\nSUB NOPE\r\n");
  ScratchDir twin;
  fs::copy(dir_.path(), twin.path(),
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);

  auto quiet = Run({"--quiet"});
  auto plain = RunProgramSplit(KORRIDAN_BIN, twin.path(), {"SLBBS"});
  EXPECT_EQ(quiet.exitCode, 69);
  EXPECT_EQ(plain.exitCode, 69);
  EXPECT_EQ(quiet.out,
            "GONE.ZIP not found in any of the outbound directories!\n"
            "..\\X.ZIP is not a plain file name -- skipped!\n"
            "    File: DIR.ZIP\n"
            "  Length: <ERROR> bytes\n"
            "-- 1 files totalling 2000 bytes\n"
            "Writing Message to Nope  Cannot find subboard NOPE\n");
  // Each kept line is a line of the plain run, in the same order.
  std::vector<std::string> plainLines = SplitLf(plain.out);
  size_t at = 0;
  for (const std::string& line : SplitLf(quiet.out)) {
    while (at < plainLines.size() && plainLines[at] != line) ++at;
    EXPECT_LT(at, plainLines.size()) << "not a line of the plain run: " << line;
  }
  EXPECT_EQ(quiet.err, plain.err);
  EXPECT_EQ(ReadFile(dir_ / "korridan.$$$"), ReadFile(twin / "korridan.$$$"));
}

TEST_F(Unattended, QuietRunKeepsTheLinesOfAFatalEnd) {
  Build("SUB GENERAL\r\n");
  WriteFile(dir_ / "Korridan.DAT", std::string(7, '\x01'));  // no whole header
  auto r = Run({"-q"});
  EXPECT_EQ(r.exitCode, 100);
  EXPECT_TRUE(std::regex_match(
      r.out, std::regex("I/O error: disk read error; read past end of file\\. corrupted file\\?\n"
                        "Runtime error 100 at [0-9A-F]{4}:[0-9A-F]{4}\\.\n")))
      << r.out;
  EXPECT_NE(r.err.find("Korridan.DAT is damaged"), std::string::npos) << r.err;
}

// The host's stops say what stopped them, also under -q, and in the log.
TEST_F(Unattended, QuietRunKeepsTheLinesOfAHostStop) {
  struct Case {
    const char* name;
    bool damagedMembers;
    int exit;
    std::string out;
  };
  const Case cases[] = {
      {"wrong host version", false, 1,
       "-- 1 files totalling 2000 bytes\n"
       "Opening Files... Version mismatch -- Please run CONFIG program\n"
       "DOS error: invalid function number; internal program error; report error number and "
       "address to programmer\n"},
      {"member tree loops", true, 2,
       "-- 1 files totalling 2000 bytes\n"
       "Writing Message to General  SavingREAD Error 100 on file MSG\\GENERAL.MBR\n"
       "DOS error: file not found; file must exist\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    HostBbs host;
    host.config.NodeCount = 2;
    host.subboards = {{"GENERAL", "MSG\\", "General talk"}};
    if (!c.damagedMembers) host.configSize = 6857;
    WriteHost(host);
    MessageBaseSpec general{"GENERAL"};
    general.hostDir = "MSG";
    general.members = {"JOHN", "ALICE", "ZED"};
    WriteMessageBase(general);
    if (c.damagedMembers) {
      // ALICE's right link (record 2, at 5) leads back to the root.
      std::string mbr = ReadFile(dir / "MSG/GENERAL.MBR");
      coding::EncodeInt32(reinterpret_cast<uint8_t*>(mbr.data()) + 256 + 5, 1);
      WriteFile(dir / "MSG/GENERAL.MBR", mbr);
    }
    WriteFile(dir / "tic/A.TIC", TicText("NEWFILES", "NEW.ZIP", "A new file"));
    WriteFile(dir / "out/NEW.ZIP", std::string(2000, 'z'));
    WriteFile(dir / "KORRIDAN.CFG",
              "TIC tic\\\r\nOUTBOUND out\\\r\nSUB GENERAL\r\nLOG korridan.log\r\n");
    auto r = RunProgramSplit(KORRIDAN_BIN, dir.path(), {"SLBBS"}, {"-q"});
    EXPECT_EQ(r.exitCode, c.exit) << c.name;
    EXPECT_EQ(r.out, c.out) << c.name;
    // The log ends with the stop's own lines, then the end line.
    std::vector<std::string> lines = SplitLf(Untimed(ReadFile(dir / "korridan.log")));
    std::vector<std::string> outLines = SplitLf(c.out);
    ASSERT_GE(lines.size(), 4u) << c.name;
    EXPECT_EQ(lines[lines.size() - 2],
              "! T " + outLines.back() + " (exit code " + std::to_string(c.exit) + ")")
        << c.name;
    EXPECT_EQ(lines.back(),
              "* T end: 1 files totalling 2,000 bytes, exit code " + std::to_string(c.exit))
        << c.name;
    EXPECT_EQ(lines[lines.size() - 3],
              std::string("! T subboard GENERAL still lacks 1 message of announcement 1 (") +
                  (c.damagedMembers ? "its save stopped the run"
                                    : "the run stopped before it was tried") +
                  "); the next run tries again")
        << c.name;
    if (c.damagedMembers) {
      // The log has the stop's own text, without the console line it ended.
      EXPECT_EQ(lines[lines.size() - 4], "! T " + outLines[1].substr(outLines[1].find("READ")))
          << c.name;
    }
  }
}

// -n ------------------------------------------------------------------

TEST_F(Unattended, DryRunShowsTheRunsConsoleAndWritesNothing) {
  AddTroubles();
  Build("SUB GENERAL\r\nSUB files\r\n", "LOG korridan.log\r\n");
  // An index from an earlier run holds one name already.
  WriteFile(dir_ / "tic/1/2/3/4/E.TIC", TicText("OLD", "OLD.ZIP", "Announced before"));
  WriteFile(dir_ / "out/OLD.ZIP", "old");
  {
    ScratchDir first;
    WriteFile(first / "tic/E.TIC", TicText("OLD", "OLD.ZIP", "Announced before"));
    WriteFile(first / "out/OLD.ZIP", "old");
    WriteFile(first / "KORRIDAN.CFG", "TIC tic\\\r\nOUTBOUND out\\\r\n");
    ASSERT_EQ(RunProgramSplit(KORRIDAN_BIN, first.path()).exitCode, 0);
    fs::copy_file(first / "Korridan.DAT", dir_ / "Korridan.DAT");
  }
  auto before = TreeBytes(dir_.path());

  auto dry = Run({"-n"});
  EXPECT_EQ(dry.exitCode, 0) << dry.err;
  EXPECT_EQ(dry.err,
            "korridan: DIR.ZIP has the size <ERROR>: out\\DIR.ZIP cannot be opened: access denied "
            "(DOS error 5); it is not counted; `korridan-inspect forget DIR.ZIP` has it announced "
            "again\n"
            "korridan: dry run, nothing written; a run would post to GENERAL, FILES\n"
            "=== GENERAL: the announcement above, \"1 File(s) Hatched.\"\n"
            "=== FILES: the announcement above, \"1 File(s) Hatched.\"\n");
  EXPECT_EQ(TreeBytes(dir_.path()), before);
  EXPECT_FALSE(FileExistsOnHost(dir_ / "korridan.log"));

  // The real run prints the same lines, then posts.
  auto real = Run();
  EXPECT_EQ(real.exitCode, 0) << real.err;
  size_t posting = real.out.find("Opening Files... ");
  ASSERT_NE(posting, std::string::npos) << real.out;
  EXPECT_EQ(dry.out, real.out.substr(0, posting));
  EXPECT_NE(dry.out.find("OLD.ZIP  -- Allready hatched!\n"), std::string::npos) << dry.out;

  auto both = Run({"-n", "-q"});  // after the real run: everything is hatched
  EXPECT_EQ(both.exitCode, 0);
  EXPECT_EQ(both.out,
            "GONE.ZIP not found in any of the outbound directories!\n"
            "..\\X.ZIP is not a plain file name -- skipped!\n"
            "-- 0 files totalling 0 bytes\n");
  EXPECT_EQ(
      both.err,
      "korridan: dry run, nothing written; a run would post nothing: no new file was counted\n");
}

// -n checks the setup a first cron run needs: each SUB line's subboard is
// in SUBBOARD.SL2 and its base opens (69 otherwise), a log that could not
// be appended to is named; it still writes nothing.
TEST_F(Unattended, DryRunChecksTheHostAndTheLog) {
  struct Case {
    const char* name;
    std::string subs;
    bool removeHeader;
    int exit;
    std::string note;  // a line standard error must hold; empty: only the summary and messages
  };
  const Case cases[] = {
      {"all well", "SUB GENERAL\r\n", false, 0, ""},
      {"a subboard the host lacks", "SUB GENERAL\r\nSUB NOPE\r\n", false, 69,
       "korridan: subboard NOPE is not in SUBBOARD.SL2, which holds FILES, GENERAL; correct the "
       "SUB line in KORRIDAN.CFG"},
      {"a base that does not open", "SUB GENERAL\r\n", true, 69,
       "korridan: -n: subboard GENERAL does not open: "},
      {"a log in no directory", "SUB GENERAL\r\nLOG nodir\\x.log\r\n", false, 0,
       "korridan: -n: log nodir\\x.log cannot be appended to: path not found (DOS error 3); a "
       "run goes on without it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Build(c.subs);
    if (c.removeHeader) fs::remove(dir_ / "MSG/GENERAL.HDR");
    auto before = TreeBytes(dir_.path());
    auto dry = Run({"-n"});
    EXPECT_EQ(dry.exitCode, c.exit) << dry.err;
    if (c.note.empty()) {
      EXPECT_EQ(dry.err.find("-n: "), std::string::npos) << dry.err;
    } else {
      EXPECT_NE(dry.err.find(c.note), std::string::npos) << dry.err;
    }
    EXPECT_EQ(TreeBytes(dir_.path()), before);
  }
}

TEST_F(Unattended, DryRunEndsAsARunDoes) {
  struct Case {
    const char* name;
    bool config;
    std::string index;  // bytes of Korridan.DAT; "-" for none
    int exit;
    const char* outStart;
    bool readOnlyIndex = false;
  };
  const Case cases[] = {
      {"no configuration", false, "-", 66, "Could not locate KORRIDAN.CFG\n"},
      {"damaged index", true, std::string(7, '\x01'), 100,
       "I/O error: disk read error; read past end of file. corrupted file?\nRuntime error 100 at "},
      {"sound run", true, "-", 0, "\n\nThe following were hatched into the KV_HUB on "},
      // A run makes an empty index an empty tree; a dry run leaves it empty.
      {"empty index", true, "", 0, "\n\nThe following were hatched into the KV_HUB on "},
      // Opened for reading only, the index a run could not write stops it.
      {"read-only index", true, "", 5, "DOS error: file access denied", true},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    WriteFile(dir / "tic/A.TIC", TicText("NEWFILES", "NEW.ZIP", "A new file"));
    WriteFile(dir / "out/NEW.ZIP", "zz");
    if (c.config) WriteFile(dir / "KORRIDAN.CFG", "TIC tic\\\r\nOUTBOUND out\\\r\n");
    if (c.index != "-") WriteFile(dir / "Korridan.DAT", c.index);
    if (c.readOnlyIndex) {
      fs::permissions(dir / "Korridan.DAT", fs::perms::owner_write, fs::perm_options::remove);
    }
    auto before = TreeBytes(dir.path());
    auto r = RunProgramSplit(KORRIDAN_BIN, dir.path(), {"SLBBS"}, {"--dry-run"});
    EXPECT_EQ(r.exitCode, c.exit) << c.name << "\n" << r.out << r.err;
    EXPECT_EQ(r.out.rfind(c.outStart, 0), 0u) << c.name << "\n" << r.out;
    EXPECT_EQ(TreeBytes(dir.path()), before) << c.name;
  }
}

// LOG -----------------------------------------------------------------

TEST_F(Unattended, LogOfARunThatPostsAndOfTheNextAfterARotation) {
  Build("SUB GENERAL\r\nSUB FILES\r\n", "LOG logs\\korridan.log\r\n");
  fs::create_directories(dir_ / "logs");
  auto first = Run();
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_EQ(first.err, "");
  const std::string firstLog = ReadFile(dir_ / "logs/korridan.log");
  EXPECT_EQ(Untimed(firstLog), "* T korridan 1.03 started in " +
                                   ProgramPath(fs::canonical(dir_.path()).string()) +
                                   "\n"
                                   "+ T announced NEW.ZIP (2,000 bytes) in area NEWFILES\n"
                                   "+ T posted to subboard GENERAL as message 1\n"
                                   "+ T posted to subboard FILES as message 1\n"
                                   "* T end: 1 files totalling 2,000 bytes, exit code 0\n");

  // logrotate moves the log away between two runs: the next one starts a
  // new file and leaves the moved one alone.
  fs::rename(dir_ / "logs/korridan.log", dir_ / "logs/korridan.log.1");
  auto second = Run();
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_EQ(ReadFile(dir_ / "logs/korridan.log.1"), firstLog);
  std::string secondLog = Untimed(ReadFile(dir_ / "logs/korridan.log"));
  EXPECT_EQ(SplitLf(secondLog).size(), 3u) << secondLog;
  // LOGLEVEL normal: the TICs kept from before are summed up in one line.
  EXPECT_NE(secondLog.find("\n: T 1 TIC file named a file already announced\n* T end: 0 files "
                           "totalling 0 bytes, exit code 0\n"),
            std::string::npos)
      << secondLog;
}

// LOGLEVEL decides what a run that finds its files announced before
// leaves in the log: one sum (normal), a line per TIC (verbose), or only
// the start, the end and what went wrong (quiet).
TEST_F(Unattended, LogLevelsOfARunOfFilesAnnouncedBefore) {
  struct Case {
    const char* level;  // the LOGLEVEL line; empty: none
    std::vector<std::string> lines;
  };
  const std::string gone = "! T GONE.ZIP not found in any of the outbound directories";
  const std::string sum = ": T 2 TIC files named files already announced";
  const std::string again = ": T NEW.ZIP already hatched";
  const Case cases[] = {
      {"", {gone, sum}},
      {"LOGLEVEL normal\r\n", {gone, sum}},
      {"LOGLEVEL Verbose\r\n", {again, again, gone}},
      {"LOGLEVEL quiet\r\n", {gone}},
  };
  WriteFile(dir_ / "tic/B.TIC", TicText("NEWFILES", "NEW.ZIP", "The same file again"));
  WriteFile(dir_ / "tic/C.TIC", TicText("NEWFILES", "GONE.ZIP", "Never came"));
  Build("SUB GENERAL\r\n", "LOG korridan.log\r\n");
  ASSERT_EQ(Run().exitCode, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    fs::remove(dir_ / "korridan.log");
    Build("SUB GENERAL\r\n", std::string("LOG korridan.log\r\n") + c.level);
    ASSERT_EQ(Run().exitCode, 0);
    std::string log = Untimed(ReadFile(dir_ / "korridan.log"));
    std::vector<std::string> lines = SplitLf(log);
    ASSERT_GE(lines.size(), 2u) << log;
    std::vector<std::string> between(lines.begin() + 1, lines.end() - 1);
    EXPECT_EQ(between, c.lines) << log;
    EXPECT_EQ(lines.back(), "* T end: 0 files totalling 0 bytes, exit code 0");
  }
}

TEST_F(Unattended, LogOfARunThatMissesSubboardsAndFiles) {
  AddTroubles();
  // The log lies on a DOS drive that a DRIVE line maps.
  fs::create_directories(dir_ / "var");
  Build("SUB GENERAL\r\nSUB NOPE\r\n",
        "LOG L:\\KORRIDAN.LOG\r\nDRIVE L: " + (dir_ / "var") + "\r\n");
  auto r = Run();
  EXPECT_EQ(r.exitCode, 69);
  std::string log = Untimed(ReadFile(dir_ / "var/KORRIDAN.LOG"));
  std::vector<std::string> lines = SplitLf(log);
  // Every line of standard error is in the log too, in its place.
  ASSERT_EQ(lines.size(), 11u) << log;
  EXPECT_EQ(lines[1], "+ T announced NEW.ZIP (2,000 bytes) in area NEWFILES");
  EXPECT_EQ(lines[2], "! T GONE.ZIP not found in any of the outbound directories");
  EXPECT_EQ(lines[3], "! T ..\\X.ZIP is not a plain file name, skipped");
  EXPECT_EQ(lines[4],
            "! T DIR.ZIP has the size <ERROR>: out\\DIR.ZIP cannot be opened: access denied (DOS "
            "error 5); it is not counted; `korridan-inspect forget DIR.ZIP` has it announced again");
  EXPECT_EQ(lines[5],
            "! T announced DIR.ZIP in area NEWFILES with the size <ERROR>: out\\DIR.ZIP cannot be "
            "opened: access denied (DOS error 5); not counted");
  EXPECT_EQ(lines[6], "+ T posted to subboard GENERAL as message 1");
  EXPECT_EQ(lines[7], "! T subboard NOPE missed: Cannot find subboard NOPE");
  EXPECT_EQ(lines[8].rfind("! T subboard NOPE is not in SUBBOARD.SL2", 0), 0u) << lines[8];
  EXPECT_EQ(lines[9], "! T subboard NOPE still lacks 1 message of announcement 1 (the subboard "
                      "cannot be found); the next run tries again");
  EXPECT_EQ(lines[10], "* T end: 1 files totalling 2,000 bytes, exit code 69");
}

TEST_F(Unattended, LogOfAFatalEndAndOfARunWhoseHostFilesAreMissing) {
  Build("SUB GENERAL\r\n", "LOG korridan.log\r\n");
  WriteFile(dir_ / "Korridan.DAT", std::string(7, '\x01'));
  auto damaged = Run();
  EXPECT_EQ(damaged.exitCode, 100);
  std::string log = Untimed(ReadFile(dir_ / "korridan.log"));
  std::vector<std::string> lines = SplitLf(log);
  // The standard-error line that names the file comes before the end's.
  ASSERT_EQ(lines.size(), 5u) << log;
  EXPECT_EQ(lines[1].rfind("! T Korridan.DAT", 0), 0u) << log;
  EXPECT_TRUE(
      std::regex_match(lines[2], std::regex("! T Runtime error 100 at [0-9A-F]{4}:[0-9A-F]{4}\\.")))
      << lines[2];
  EXPECT_EQ(
      lines[3],
      "! T I/O error: disk read error; read past end of file. corrupted file? (exit code 100)");
  EXPECT_EQ(lines[4], "* T end: 0 files totalling 0 bytes, exit code 100");

  fs::remove(dir_ / "Korridan.DAT");
  fs::remove(dir_ / "korridan.log");
  fs::remove(dir_ / "CONFIG.SL2");
  auto hostless = Run();
  EXPECT_EQ(hostless.exitCode, 69);
  log = Untimed(ReadFile(dir_ / "korridan.log"));
  lines = SplitLf(log);
  ASSERT_EQ(lines.size(), 6u) << log;
  EXPECT_EQ(lines[2].rfind("! T CONFIG.SL2 not found in the current directory (", 0), 0u) << log;
  EXPECT_EQ(lines[3].rfind("! T subboard GENERAL missed: could not open config,nodes, or user file "
                           "(CONFIG.SL2 not found in the current directory (",
                           0),
            0u)
      << lines[3];
}

TEST_F(Unattended, ALogThatCannotBeOpenedIsNamedAndTheRunGoesOn) {
  Build("SUB GENERAL\r\n");
  auto plain = Run();
  ASSERT_EQ(plain.exitCode, 0);
  // The same run again, from a fresh index, with a log in no directory.
  fs::remove(dir_ / "Korridan.DAT");
  bases_[0] = MessageBaseSpec{"GENERAL"};
  bases_[0].hostDir = "MSG";
  Build("SUB GENERAL\r\n", "LOG nodir\\korridan.log\r\n");
  auto r = Run();
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, plain.out);
  EXPECT_EQ(r.err,
            "korridan: log nodir\\korridan.log: cannot be opened: path not found (DOS error 3); the "
            "run goes on without it\n");
}

}  // namespace

namespace {

// Under -q the lines that say why nothing was posted stay: a quiet run that
// reached no subboard must not look like one that had nothing to do.
TEST(UnattendedQuiet, KeepsWhyARunReachedNothing) {
  struct Case {
    const char* name;
    bool config;
    int exit;
    const char* out;
  };
  const Case cases[] = {
      {"no configuration", false, 66, "Could not locate KORRIDAN.CFG\n"},
      {"no host files", true, 69,
       "-- 1 files totalling 2 bytes\nOpening Files... could not open config,nodes, or user file\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    WriteFile(dir / "tic/A.TIC",
                               TicText("NEWFILES", "NEW.ZIP", "A new file"));
    WriteFile(dir / "out/NEW.ZIP", "zz");
    if (c.config) {
      WriteFile(dir / "KORRIDAN.CFG",
                                 "TIC tic\\\r\nOUTBOUND out\\\r\nSUB GENERAL\r\n");
    }
    auto r = RunProgramSplit(KORRIDAN_BIN, dir.path(), {"SLBBS"}, {"-q"});
    EXPECT_EQ(r.exitCode, c.exit) << c.name << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_FALSE(r.err.empty()) << c.name;  // the file and the reason
  }
}

}  // namespace
