// The sysop's lines on standard error: each says which file and what is
// wrong with it, and leaves standard output as the run prints it anyway.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
  SplitRunResult Run(const std::vector<std::string>& env = {"SLBBS"}) {
    return RunProgramSplit(KORRIDAN_BIN, dir_.path(), env);
  }
  ScratchDir dir_;
};

// A line the reader passes over, or a drive directory that is not there,
// is named on standard error; standard output is the one of the run
// without that line. No host is found, which standard error says last.
TEST(Diagnostics, ConfigurationWarningsLeaveTheConsoleAsItWas) {
  Tree plain(kBaseConfig);
  const SplitRunResult baseline = plain.Run();
  ASSERT_EQ(baseline.exitCode, 0) << baseline.err;
  ASSERT_EQ(baseline.err, NoHostNote(plain.dir_.path()));

  struct Case {
    const char* name;
    std::string before;  // lines in front of the plain configuration
    std::string after;   // and behind it
    std::string note;    // with {{DIR}} for the scratch directory; empty: none
  };
  const std::vector<Case> cases = {
      {"blank before the keyword", "", "  SUB GENERAL\r\n",
       "korridan: KORRIDAN.CFG line 3: \"  SUB GENERAL\": starts with a blank, ignored; the "
       "keyword must begin the line"},
      {"comments, blank lines and the newer keywords", "; a comment\r\n\r\n   \r\n",
       "  ; indented comment\r\nNET 1:2/3\r\nCHARSET UTF-8\r\nLOG korridan.log\r\n"
       "LOGLEVEL verbose\r\nFROM \r\nEXTRA \r\nOUTBOUND \r\n",
       ""},
      {"DRIVE line to a missing directory", "DRIVE X: {{DIR}}/nowhere\r\n", "",
       "korridan: KORRIDAN.CFG line 1: DRIVE X: {{DIR}}/nowhere is no directory (file not found "
       "(DOS error 2)); nothing on X: will be found; correct the DRIVE line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree s("");
    auto fill = [&](std::string text) {
      for (size_t at; (at = text.find("{{DIR}}")) != std::string::npos;) {
        text.replace(at, 7, s.dir_.path());
      }
      return text;
    };
    WriteFile(s.dir_ / "KORRIDAN.CFG", fill(c.before) + kBaseConfig + c.after);
    SplitRunResult r = s.Run();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, baseline.out);
    std::string note = c.note.empty() ? std::string() : fill(c.note) + "\n";
    EXPECT_EQ(r.err, note + NoHostNote(s.dir_.path()));
  }
}

// A broken configuration is refused before the index, korridan.$$$ or a
// host file is opened: every problem of the file on a line of its own,
// with the line number and the line, then exit 78.
// The log hears of a refusal, since its line could be read; a UTF-8
// byte-order mark an editor put in front of the first keyword is skipped.
TEST(Diagnostics, ARefusalIsLoggedAndAByteOrderMarkIsNoKeyword) {
  Tree s("\xEF\xBB\xBF" "TIC tic\\\r\nOUTBOUND out\\\r\nLOG korridan.log\r\nBOGUS 1\r\n");
  SplitRunResult r = s.Run();
  EXPECT_EQ(r.exitCode, 78);
  std::string log = ReadFile(s.dir_ / "korridan.log");
  EXPECT_NE(log.find("] KORRIDAN.CFG line 4: \"BOGUS 1\": unknown keyword BOGUS\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("exit code 78\n"), std::string::npos) << log;
  EXPECT_EQ(r.err.find("line 1"), std::string::npos) << r.err;
}

// A DOS error on a path of a mapped drive is named in words, with the
// host's path beside the DOS one.
TEST(Diagnostics, ADosErrorOnAMappedDriveNamesTheHostPath) {
  Tree s("");
  std::filesystem::create_directories(s.dir_ / "x/OUT/DIR.ZIP");
  WriteFile(s.dir_ / "tic/B.TIC", TicText("AREA", "DIR.ZIP", "A directory"));
  WriteFile(s.dir_ / "KORRIDAN.CFG",
            "DRIVE X: " + (s.dir_ / "x") + "\r\nTIC tic\\\r\nOUTBOUND X:\\OUT\\\r\n");
  SplitRunResult r = s.Run();
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The host path as the DRIVE line gives it, the rest resolved below it;
  // as Windows spells it, with "\\", on Windows.
  std::string host = (s.dir_ / "x") + "/OUT/DIR.ZIP";
  if (testing_support::WindowsTarget()) std::replace(host.begin(), host.end(), '/', '\\');
  EXPECT_NE(r.err.find("korridan: DIR.ZIP has the size <ERROR>: X:\\OUT\\DIR.ZIP (" + host +
                       ") cannot be opened: access denied (DOS error 5)"),
            std::string::npos)
      << r.err;
}

// A host of subboards GENERAL and FILES whose files are damaged one way
// per case: the console line the run has always printed, then the sysop's
// line naming the file and what is wrong.
class HostDiagnostics : public ::testing::Test {
 protected:
  HostDiagnostics() : setup_(std::string(kBaseConfig) + "SUB GENERAL\r\n") {
    host_.subboards = {{"GENERAL", "MSG\\", "General"}, {"FILES", "MSG\\", "Files"}};
    MessageBaseSpec general{"GENERAL"};
    general.hostDir = "MSG";
    MessageBaseSpec files{"FILES"};
    files.hostDir = "MSG";
    bases_ = {general, files};
  }
  void Build() {
    WriteHost(host_);
    for (const auto& b : bases_) WriteMessageBase(b);
  }
  const std::string& dir() { return setup_.dir_.path(); }
  // Standard output from "Opening Files... " on.
  static std::string Posting(const std::string& out) {
    size_t at = out.find("Opening Files... ");
    return at == std::string::npos ? std::string() : out.substr(at);
  }

  Tree setup_;
  HostBbs host_;
  std::vector<MessageBaseSpec> bases_;
};

TEST_F(HostDiagnostics, HostFilesThatDoNotOpenAreNamedWithTheReason) {
  struct Case {
    const char* name;
    void (*damage)(HostBbs&, const std::string& dir);
    std::vector<std::string> env;
    std::string note;  // {{DIR}}: the scratch directory
  };
  const std::vector<Case> cases = {
      {"SLBBS names a directory without CONFIG.SL2",
       [](HostBbs& h, const std::string&) { h.configDir = "elsewhere"; },
       {"SLBBS=C:\\BBS"},
       "korridan: CONFIG.SL2 not found in the current directory ({{DIR}}) nor in C:\\BBS\\ (from "
       "SLBBS); set SLBBS to the directory that holds CONFIG.SL2"},
      {"CONFIG.SL2 read-only", [](HostBbs&, const std::string& d) {
         chmod((d + "/CONFIG.SL2").c_str(), 0444);
       },
       {"SLBBS"},
       "korridan: CONFIG.SL2 did not open: access denied (DOS error 5): it is read-only, a "
       "directory, or not writable by this user"},
      {"NODES.SL2 missing", [](HostBbs& h, const std::string&) { h.writeNodes = false; },
       {"SLBBS"},
       "korridan: NODES.SL2 did not open: NODES.SL2: file not found (DOS error 2): it does not "
       "exist"},
      {"USER.SL2 shorter than a header", [](HostBbs&, const std::string& d) {
         WriteFile(d + "/USER.SL2", "short");
       },
       {"SLBBS"},
       "korridan: USER.SL2 did not open: damaged: 5 bytes, shorter than its 12-byte header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree s("");
    WriteFile(s.dir_ / "KORRIDAN.CFG",
              std::string(kBaseConfig) + "SUB GENERAL\r\nDRIVE C: " + s.dir_.path() + "\r\n");
    HostBbs host = host_;
    c.damage(host, s.dir_.path());
    WriteHost(host);
    // The damage that is a file of its own comes after the host is written.
    c.damage(host, s.dir_.path());
    SplitRunResult r = s.Run(c.env);
    EXPECT_EQ(r.exitCode, 69) << r.err;
    EXPECT_EQ(Posting(r.out), "Opening Files... could not open config,nodes, or user file\n");
    std::string note = c.note;
    for (size_t at; (at = note.find("{{DIR}}")) != std::string::npos;) {
      note.replace(at, 7, ProgramPath(s.dir_.path()));
    }
    EXPECT_EQ(r.err, note +
                         "\nkorridan: subboard GENERAL still lacks 1 message of announcement 1 (the host files did not open); "
                         "the next run tries again\n");
  }
}

TEST_F(HostDiagnostics, ABaseThatDoesNotOpenIsNamedWithTheReason) {
  struct Case {
    const char* name;
    void (*damage)(std::vector<MessageBaseSpec>&);
    std::string note;
  };
  const std::vector<Case> cases = {
      {"header records of another length",
       [](std::vector<MessageBaseSpec>& b) {
         b[0].headerRecordLength = 128;
       },
       "korridan: subboard GENERAL did not open: MSG\\GENERAL.HDR: wrong record length 128, not "
       "256: damaged, or not a file of this kind"},
      {"member file missing", [](std::vector<MessageBaseSpec>& b) { b[0].writeMembers = false; },
       "korridan: subboard GENERAL did not open: MSG\\GENERAL.MBR: file not found (DOS error 2): "
       "it does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree s(std::string(kBaseConfig) + "SUB GENERAL\r\n");
    std::vector<MessageBaseSpec> bases = bases_;
    c.damage(bases);
    WriteHost(host_);
    for (const auto& b : bases) WriteMessageBase(b);
    SplitRunResult r = s.Run();
    EXPECT_EQ(r.exitCode, 69) << r.err;
    EXPECT_EQ(Posting(r.out),
              "Opening Files... Initializing Subboards... \n"
              "Writing Message to General  Error opening subboard!\n\nClosing Files..\n");
    EXPECT_EQ(r.err, c.note +
                         "\nkorridan: subboard GENERAL still lacks 1 message of announcement 1 (its message base did not open); "
                         "the next run tries again\n");
  }
}

// Another node holds the header's lock through every retry: the console
// has the LOCK line it always had, standard error says what it means.
TEST_F(HostDiagnostics, ABaseLockedByAnotherNodeIsSaidToBeLocked) {
  host_.config.NodeCount = 2;
  Build();
  int fd = testing_support::HoldLock(dir() + "/MSG/GENERAL.HDR", 0, 12);
  ASSERT_GE(fd, 0);
  SplitRunResult r = setup_.Run();
  close(fd);
  EXPECT_EQ(r.exitCode, 69) << r.err;
  EXPECT_NE(r.out.find("Writing Message to General  "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Error opening subboard!\n"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("korridan: subboard GENERAL did not open: MSG\\GENERAL.HDR: locked by "
                       "another node through all the retries; run again when the nodes are idle\n"),
            std::string::npos)
      << r.err;
}

// The subboards there are, named when they fit one line.
TEST_F(HostDiagnostics, ASubboardNotFoundNamesTheOnesThereAre) {
  struct Case {
    size_t count;
    std::string note;
  };
  const std::vector<Case> cases = {
      {2, "korridan: subboard NOWHERE is not in SUBBOARD.SL2, which holds FILES, GENERAL; correct "
          "the SUB line in KORRIDAN.CFG"},
      {10, "korridan: subboard NOWHERE is not in SUBBOARD.SL2, which holds S00, S01, S02, S03, "
           "S04, S05, S06, S07, S08, S09; correct the SUB line in KORRIDAN.CFG"},
      {11, "korridan: subboard NOWHERE is not in SUBBOARD.SL2, which holds 11 subboards "
           "(korridan-inspect subboards lists them); correct the SUB line in KORRIDAN.CFG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    Tree s(std::string(kBaseConfig) + "SUB NOWHERE\r\n");
    HostBbs host = host_;
    if (c.count != 2) {
      host.subboards.clear();
      for (size_t i = 0; i < c.count; ++i) {
        host.subboards.push_back({"S0" + std::to_string(i), "MSG\\", "Some"});
        if (i >= 10) host.subboards.back().name = "S" + std::to_string(i);
      }
    }
    WriteHost(host);
    SplitRunResult r = s.Run();
    EXPECT_EQ(r.exitCode, 69) << r.err;
    EXPECT_EQ(Posting(r.out),
              "Opening Files... Initializing Subboards... \n"
              "Writing Message to Nowhere  Cannot find subboard NOWHERE\nClosing Files..\n");
    EXPECT_EQ(r.err, c.note +
                         "\nkorridan: subboard NOWHERE still lacks 1 message of announcement 1 (the subboard cannot be found); "
                         "the next run tries again\n");
  }
}

// The file whose reads fail, by the end of its DOS path.
std::string faultySuffix;
std::vector<dos::Handle> faulty;

void InstallReadFaults() {
  dos::calls.open = [](const std::string& path, dos::Access access, dos::Handle* out) {
    int e = dos::NativeCalls().open(path, access, out);
    std::string tail = path.size() >= faultySuffix.size()
                           ? path.substr(path.size() - faultySuffix.size())
                           : std::string();
    for (char& ch : tail) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (e == dos::kOk && tail == faultySuffix) faulty.push_back(*out);
    return e;
  };
  dos::calls.read = [](dos::Handle h, int64_t pos, void* buf, size_t count, size_t* done) {
    for (dos::Handle f : faulty) {
      if (f == h) {
        *done = 0;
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
  for (const Case& c : {Case{"KORRIDAN.CFG", "KORRIDAN.CFG"}, Case{"A.TIC", "tic\\A.TIC"}}) {
    SCOPED_TRACE(c.suffix);
    Tree s(kBaseConfig);
    RunResult r = RunInChild([&] {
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
    EXPECT_EQ(r.output.substr(at + tail.size() + std::string("0000:0000.\n").size()),
              std::string("korridan: run-time error 31 was about ") + c.path + "\n");
  }
}

// The inspection tool: its output is data; advice and the reasons of the
// entry code go beside it, on standard error.
TEST(Diagnostics, TheInspectionToolsAdviceIsOnStandardError) {
  ScratchDir dir;
  SplitRunResult sample = RunProgramSplit(INSPECT_BIN, dir.path(), {"SLBBS"}, {"sample", "demo"});
  ASSERT_EQ(sample.exitCode, 0) << sample.err;
  EXPECT_TRUE(sample.out.starts_with("Sample setup written to demo:\n")) << sample.out;
  EXPECT_EQ(sample.out.find("Run korridan"), std::string::npos) << sample.out;
  EXPECT_EQ(sample.err, "korridan-inspect: run korridan there with SLBBS=C:\\BBS\\ in the "
                        "environment\n");

  // An entry that cannot be sized: the preview's announcement is as the
  // run would write it, and the reason is beside it.
  Tree t(kBaseConfig);
  std::remove((t.dir_ / "out/NEW.ZIP").c_str());
  MakeDirs(t.dir_ / "out/NEW.ZIP");
  SplitRunResult preview = RunProgramSplit(INSPECT_BIN, t.dir_.path(), {"SLBBS"}, {"preview"});
  EXPECT_EQ(preview.exitCode, 0) << preview.err;
  EXPECT_NE(preview.out.find("\\gy    File: \\yeNEW.ZIP\\gy, \\wh<ERROR>\\gy bytes\n"),
            std::string::npos)
      << preview.out;
  EXPECT_EQ(preview.err,
            "korridan: NEW.ZIP has the size <ERROR>: out\\NEW.ZIP cannot be opened: access "
            "denied (DOS error 5); it is not counted; `korridan-inspect forget NEW.ZIP` has it "
            "announced again\n");
}

}  // namespace
