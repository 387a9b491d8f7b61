// The sysop's lines on standard error: each says which file and what is
// wrong with it, and leaves standard output as the run prints it anyway.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/run.h"
#include "platform/dos.h"
#include "platform/dos_errors.h"
#include "support/announce_tree.h"
#include "support/bbs_build.h"
#include "support/held_lock.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace {

using namespace testing_support;

const char kBaseConfig[] = "TIC tic\\\r\nOUTBOUND out\\\r\n";

// One TIC and its file; the configuration is the test's.
class Tree {
 public:
  explicit Tree(const std::string& config) {
    WriteFile(dir_ / "KORRIDAN.CFG", config);
    WriteFile(dir_ / "tic/A.TIC", TicText("AREA", "NEW.ZIP", "A new file"));
    WriteFile(dir_ / "out/NEW.ZIP", std::string(100, 'n'));
  }
  SplitRunResult Run() { return RunProgramSplit(KORRIDAN_BIN, dir_.path(), {"SLBBS"}); }
  ScratchDir dir_;
};

// A host of subboards GENERAL and FILES whose files are damaged one way
// per test: the console line the run has always printed, then the sysop's
// line naming the file and what is wrong. The damages a case directory
// can describe are cases (host_files_*, base_*, subboard_not_found_*).
class HostDiagnostics : public ::testing::Test {
 protected:
  // Only describes the host; nothing of it is on disk until a test writes it. Tests can thus
  // change host_ or bases_, or copies of them, beforehand.
  HostDiagnostics() : setup_(std::string(kBaseConfig) + "SUB GENERAL\r\n") {
    host_.subboards = {{"GENERAL", "MSG\\", "General"}, {"FILES", "MSG\\", "Files"}};
    MessageBaseSpec general{"GENERAL"};
    general.hostDir = "MSG";
    MessageBaseSpec files{"FILES"};
    files.hostDir = "MSG";
    bases_ = {general, files};
  }
  // For a test that changes the members in place. Tests that loop over cases write their own
  // copies instead, so that one case's damage does not reach the next.
  void Build() {
    WriteHost(host_);
    for (const auto& b : bases_) WriteMessageBase(b);
  }
  const std::string& dir() { return setup_.dir_.path(); }
  // Standard output from "Opening Files... " on.
  static std::string Posting(const std::string& out) {
    // Drops the announcement printed before the posting. If the phrase is missing the result is
    // empty, so the caller's comparison fails with a readable difference instead of substr
    // throwing.
    size_t at = out.find("Opening Files... ");
    return at == std::string::npos ? std::string() : out.substr(at);
  }

  Tree setup_;
  HostBbs host_;
  std::vector<MessageBaseSpec> bases_;
};

// CONFIG.SL2 read-only, a mode git does not keep for a case: the console
// line the run has always printed, then the reason beside it.
TEST_F(HostDiagnostics, AReadOnlyConfigSl2IsNamedWithTheReason) {
  WriteHost(host_);
  chmod((dir() + "/CONFIG.SL2").c_str(), 0444);
  SplitRunResult r = setup_.Run();
  EXPECT_EQ(r.exitCode, 69) << r.err;
  EXPECT_EQ(Posting(r.out), "Opening Files... could not open config,nodes, or user file\n");
  EXPECT_EQ(r.err,
            "korridan: CONFIG.SL2 did not open: access denied (DOS error 5): it is read-only, a "
            "directory, or not writable by this user\n"
            "korridan: subboard GENERAL still lacks 1 message of announcement 1 (the host files "
            "did not open); the next run tries again\n");
}

// Header records of another length than the format's, a binary damage
// the host description does not express.
TEST_F(HostDiagnostics, ABaseOfAnotherRecordLengthIsNamedWithTheReason) {
  bases_[0].headerRecordLength = 128;
  Build();
  SplitRunResult r = setup_.Run();
  EXPECT_EQ(r.exitCode, 69) << r.err;
  EXPECT_EQ(Posting(r.out),
            "Opening Files... Initializing Subboards... \n"
            "Writing Message to General  Error opening subboard!\n\nClosing Files..\n");
  EXPECT_EQ(r.err,
            "korridan: subboard GENERAL did not open: MSG\\GENERAL.HDR: wrong record length 128, "
            "not 256: damaged, or not a file of this kind\n"
            "korridan: subboard GENERAL still lacks 1 message of announcement 1 (its message base "
            "did not open); the next run tries again\n");
}

// Another node holds the header's lock through every retry: the console
// has the LOCK line it always had, standard error says what it means.
TEST_F(HostDiagnostics, ABaseLockedByAnotherNodeIsSaidToBeLocked) {
  // Must come before Build, which writes the node count to disk with the rest of the host.
  host_.config.NodeCount = 2;
  Build();
  // Covers the first 12 bytes of the header file. The lock lasts as long as fd is open, so the
  // descriptor must stay open until the run has returned.
  int fd = testing_support::HoldLock(dir() + "/MSG/GENERAL.HDR", 0, 12);
  ASSERT_GE(fd, 0);
  SplitRunResult r = setup_.Run();
  close(fd);
  EXPECT_EQ(r.exitCode, 69) << r.err;
  // Searched for in pieces, since the lines about the lock stand between the two texts.
  EXPECT_NE(r.out.find("Writing Message to General  "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Error opening subboard!\n"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("korridan: subboard GENERAL did not open: MSG\\GENERAL.HDR: locked by "
                       "another node through all the retries; run again when the nodes are idle\n"),
            std::string::npos)
      << r.err;
}

// The file whose reads fail, by the end of its DOS path.
std::string faultySuffix;
// Handles opened on that file. Both live at namespace scope because the replacement calls below
// capture nothing.
std::vector<dos::Handle> faulty;

// Replaces the open and read calls for the whole process, so it belongs in a child process only.
// Open notes which handles are the chosen file's, because read is given a handle and no path; set
// faultySuffix before the file is opened.
void InstallReadFaults() {
  dos::calls.open = [](const std::string& path, dos::Access access, dos::Handle* out) {
    int e = dos::NativeCalls().open(path, access, out);
    // A path shorter than the suffix gets an empty tail, as the subtraction would wrap around. For
    // tic\A.TIC and the suffix A.TIC, 9 - 5 = 4 leaves A.TIC. The tail is then put in upper case,
    // so the suffix must be given in upper case.
    std::string tail = path.size() >= faultySuffix.size()
                           ? path.substr(path.size() - faultySuffix.size())
                           : std::string();
    for (char& ch : tail) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // Only a successful open has produced a handle worth remembering.
    if (e == dos::kOk && tail == faultySuffix) faulty.push_back(*out);
    return e;
  };
  dos::calls.read = [](dos::Handle h, int64_t pos, void* buf, size_t count, size_t* done) {
    for (dos::Handle f : faulty) {
      if (f == h) {
        *done = 0;
        // The open succeeds and the first read fails with no bytes delivered, so the error comes
        // up in the middle of the program's work on the file. This code is the 31 expected as exit
        // code.
        return static_cast<int>(dos::kGeneralFailure);
      }
    }
    return dos::NativeCalls().read(h, pos, buf, count, done);
  };
}

// A run-time error names the file it was about after the reporter's lines,
// which stay as they were.
TEST(Diagnostics, ARunTimeErrorNamesItsFile) {
  struct Case {
    const char* suffix;
    const char* path;
  };
  // One file is read as configuration, the other while TICs are processed; the second also shows
  // that the path is given with its directory.
  for (const Case& c : {Case{"KORRIDAN.CFG", "KORRIDAN.CFG"}, Case{"A.TIC", "tic\\A.TIC"}}) {
    SCOPED_TRACE(c.suffix);
    Tree s(kBaseConfig);
    // The faults and the changed directory and environment end with the child, so the next case
    // starts with the native calls.
    RunResult r = RunInChild([&] {
      // 127 keeps a failed setup apart from the expected 31.
      if (chdir(s.dir_.path().c_str()) != 0) _exit(127);
      unsetenv("SLBBS");
      faultySuffix = c.suffix;
      InstallReadFaults();
      RunAnnouncer();
    });
    EXPECT_EQ(r.exitCode, 31) << r.output;
    const std::string tail = "DOS error: general failure\nRuntime error 031 at ";
    size_t at = r.output.find(tail);
    ASSERT_NE(at, std::string::npos) << r.output;
    // Skips the address by its length alone, 11 characters with the full stop and newline, so its
    // digits are not checked. What follows must be the sysop's line and nothing more.
    EXPECT_EQ(r.output.substr(at + tail.size() + std::string("0000:0000.\n").size()),
              std::string("korridan: run-time error 31 was about ") + c.path + "\n");
  }
}

}  // namespace
