// Runs as cron or a mailer starts them, where the case directories
// (tests/e2e/cases) cannot say it: a host file damaged in a way the host
// description does not write, an index the program may not write.
#include <gtest/gtest.h>

#include <filesystem>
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

// The log's lines with the time of each put as "T": "+ T announced ...".
std::string Untimed(const std::string& log) {
  // Multiline lets ^ match at the start of every log line. The first group keeps the mark in
  // front, so "+ 05 Mar 10:20:30 [korridan] announced" becomes "+ T announced". A line with a
  // malformed stamp stays as it is and fails the comparison that follows.
  static const std::regex stamp(R"(^(.) \d\d [A-Z][a-z][a-z] \d\d:\d\d:\d\d \[korridan\] )",
                                std::regex::multiline);
  return std::regex_replace(log, stamp, "$1 T ");
}

// The host's stops say what stopped them, also under -q, and in the log.
TEST(UnattendedQuiet, KeepsTheLinesOfAHostStop) {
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

// Opened for reading only, the index a run could not write stops the dry
// run as it would stop a run, and the dry run still writes nothing.
TEST(UnattendedDryRun, EndsAsARunDoesOverAReadOnlyIndex) {
  ScratchDir dir;
  WriteFile(dir / "tic/A.TIC", TicText("NEWFILES", "NEW.ZIP", "A new file"));
  WriteFile(dir / "out/NEW.ZIP", "zz");
  WriteFile(dir / "KORRIDAN.CFG", "TIC tic\\\r\nOUTBOUND out\\\r\n");
  WriteFile(dir / "Korridan.DAT", "");
  fs::permissions(dir / "Korridan.DAT", fs::perms::owner_write, fs::perm_options::remove);
  auto before = TreeBytes(dir.path());
  auto r = RunProgramSplit(KORRIDAN_BIN, dir.path(), {"SLBBS"}, {"--dry-run"});
  EXPECT_EQ(r.exitCode, 5) << r.out << r.err;
  EXPECT_EQ(r.out.rfind("DOS error: file access denied", 0), 0u) << r.out;
  EXPECT_EQ(TreeBytes(dir.path()), before);
}

}  // namespace
