// The character sets of a run: TICs in UTF-8 taken into the BBS's code
// page 437, and the console in UTF-8 on a UTF-8 terminal only.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/announce_tree.h"
#include "support/bbs_build.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"
#include "support/split_lines.h"
#include "check/msgbase_check.h"

namespace {

using namespace testing_support;

// "╔═╗ café", as UTF-8 and as code page 437.
const std::string kUtf8Box = "\u2554\u2550\u2557 caf\u00e9";
const std::string kCp437Box = "\xc9\xcd\xbb caf\x82";

std::string Repeat(const std::string& piece, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += piece;
  return s;
}

// A program's standard output on a terminal of its own; standard error
// goes to /dev/null. The terminal turns each line feed into CR LF.
RunResult RunOnTerminal(const std::string& program, const std::vector<std::string>& args,
                        const std::string& directory, const std::vector<std::string>& env) {
  RunResult result;
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    ADD_FAILURE() << "no pseudo-terminal: " << errno;
    return result;
  }
  std::string slave = ptsname(master);
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    int tty = open(slave.c_str(), O_RDWR);
    int null = open("/dev/null", O_WRONLY);
    if (tty < 0 || null < 0 || chdir(directory.c_str()) != 0) _exit(127);
    dup2(tty, 0);
    dup2(tty, 1);
    dup2(null, 2);
    close(master);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // Read until the last holder of the terminal's side has gone (EIO).
  char buf[4096];
  for (;;) {
    ssize_t n = read(master, buf, sizeof buf);
    if (n > 0) {
      result.output.append(buf, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

// A host of one node with an encoded and a plain subboard, and one TIC.
class CharsetRun : public ::testing::Test {
 protected:
  void Build(const std::string& desc, const std::string& extraConfig) {
    HostBbs host;
    host.subboards = {{"GENERAL", "MSG\\", "General talk"}, {"FILES", "MSG\\", "Files"}};
    MessageBaseSpec general{"GENERAL"};
    general.hostDir = "MSG";
    general.compressText = true;
    general.members = {"SYSOP"};
    MessageBaseSpec files{"FILES"};
    files.hostDir = "MSG";
    WriteHost(host);
    WriteMessageBase(general);
    WriteMessageBase(files);
    WriteFile(*at_ / "tic/A.TIC", TicText("NEW\u00c4REA", "NEW.ZIP", desc));
    WriteFile(*at_ / "out/NEW.ZIP", "zz");
    WriteFile(*at_ / "KORRIDAN.CFG",
              "TIC tic\\\r\nOUTBOUND out\\\r\nSUB GENERAL\r\nSUB FILES\r\n" + extraConfig);
  }
  SplitRunResult Run() { return RunProgramSplit(KORRIDAN_BIN, at_->path(), {"SLBBS"}); }
  std::vector<std::string> Announced() { return SplitCrLf(ReadFile(*at_ / "korridan.$$$")); }
  // Every subboard holds the announcement as written, line for line.
  void ExpectPostedAsAnnounced() {
    std::vector<std::string> announced = Announced();
    for (const char* name : {"GENERAL", "FILES"}) {
      auto base = msgbase_check::ReadMessageBaseFiles(*at_ / (std::string("MSG/") + name));
      ASSERT_TRUE(base.whole()) << name << "\n" << base.Report();
      ASSERT_EQ(base.messages.size(), 1u) << name;
      EXPECT_EQ(base.messages[0].lines, announced) << name;
    }
  }
  static bool Holds(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines) {
      if (l == line) return true;
    }
    return false;
  }
  ScratchDir dir_;
  // Where the run works: the fixture's directory, or a case's own.
  const ScratchDir* at_ = &dir_;
};

TEST_F(CharsetRun, Utf8TicsArePostedInCodePage437) {
  Build(kUtf8Box + " 5\u20ac \u2603", "CHARSET utf-8\r\n");
  SplitRunResult r = Run();
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  std::vector<std::string> announced = Announced();
  EXPECT_TRUE(Holds(announced, "\\gy    Area: \\whNEW\x8e" "REA")) << ReadFile(dir_ / "korridan.$$$");
  EXPECT_TRUE(Holds(announced, "\\gy    Desc: \\gr" + kCp437Box + " 5? ?"));
  // Redirected, the console keeps the code page's bytes.
  EXPECT_NE(r.out.find("    Area: NEW\x8e" "REA\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("    Desc: " + kCp437Box + " 5? ?\n"), std::string::npos) << r.out;
  ExpectPostedAsAnnounced();
}

TEST_F(CharsetRun, WithoutTheLineTheBytesStay) {
  Build(kUtf8Box, "");
  SplitRunResult r = Run();
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(Holds(Announced(), "\\gy    Desc: \\gr" + kUtf8Box));
  EXPECT_NE(r.out.find("    Desc: " + kUtf8Box + "\n"), std::string::npos) << r.out;
  ExpectPostedAsAnnounced();
}

// Sixty characters of two bytes each: converted, the wrap at 50 counts
// characters; as bytes it would cut after 25 of them.
TEST_F(CharsetRun, TheWrapCountsCharactersNotBytes) {
  const std::string desc = Repeat("\u00e9", 60);
  struct Case {
    const char* config;
    std::string head;
    std::string rest;
  };
  const Case cases[] = {
      {"CHARSET UTF-8\r\n", Repeat("\x82", 50), Repeat("\x82", 10)},
      {"", Repeat("\u00e9", 25), Repeat("\u00e9", 25)},
  };
  for (const Case& c : cases) {
    ScratchDir own;
    at_ = &own;
    Build(desc, c.config);
    SplitRunResult r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    std::vector<std::string> announced = Announced();
    EXPECT_TRUE(Holds(announced, "\\gy    Desc: \\gr" + c.head)) << c.config;
    EXPECT_TRUE(Holds(announced, "          " + c.rest)) << c.config;
    EXPECT_NE(r.out.find("    Desc: " + c.head + "\n          " + c.rest + "\n"),
              std::string::npos)
        << r.out;
    at_ = &dir_;
  }
}

// A character set the program does not know refuses the setup: its TICs
// could not be read as meant.
TEST_F(CharsetRun, AnUnknownCharsetRefusesTheSetup) {
  Build(kUtf8Box, "CHARSET KOI8-R\r\n");
  SplitRunResult r = Run();
  ASSERT_EQ(r.exitCode, 78) << r.out << r.err;
  EXPECT_NE(r.err.find("\"CHARSET KOI8-R\": unknown CHARSET KOI8-R; write CHARSET UTF-8 or "
                       "CHARSET CP437\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(FileExistsOnHost(dir_ / "korridan.$$$"));
}

// The sysop's own text is in the TICs' character set: under CHARSET UTF-8
// the template's text, EXTRA and FROM reach korridan.$$$, the console and
// the messages in code page 437 ("?" for a character it lacks); without
// the line, UTF-8 in them gives one warning that names the place.
TEST_F(CharsetRun, TheSysopsTextFollowsTheCharset) {
  const std::string tpl =
      "[header]\r\n\u250c\u2500 {weekday} \u263a\r\n[entry]\r\n{file}\r\n[footer]\r\n{extra}\r\n";
  const std::string config = "TEMPLATE my.tpl\r\nEXTRA Gr\u00fc\u00dfe\r\nFROM J\u00fcrgen\r\n";
  struct Case {
    const char* name;
    std::string charset;
    std::string heading, extra, from;  // in korridan.$$$ and the message
    std::string err;
  };
  const Case cases[] = {
      {"CHARSET UTF-8", "CHARSET UTF-8\r\n", "\xda\xc4 ", "Gr\x81\xe1" "e", "J\x81rgen", ""},
      {"no CHARSET line", "", "\u250c\u2500 ", "Gr\u00fc\u00dfe", "J\u00fcrgen",
       "korridan: EXTRA holds UTF-8 text, which the nodes show as code page 437; add the line "
       "CHARSET UTF-8 to KORRIDAN.CFG to have it converted\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    at_ = &dir;
    Build("plain", config + c.charset);
    WriteFile(dir / "my.tpl", tpl);
    SplitRunResult r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.err, c.err);
    std::vector<std::string> announced = Announced();
    ASSERT_GE(announced.size(), 1u);
    EXPECT_EQ(announced[0].rfind(c.heading, 0), 0u) << announced[0];
    if (c.charset.empty()) {
      EXPECT_NE(announced[0].find("\u263a"), std::string::npos) << announced[0];
    } else {
      EXPECT_EQ(announced[0].substr(announced[0].size() - 2), " ?") << announced[0];
    }
    EXPECT_TRUE(Holds(announced, c.extra)) << ReadFile(dir / "korridan.$$$");
    // The console twin's EXTRA line, in the same bytes.
    EXPECT_NE(r.out.find("\n" + c.extra + "\n"), std::string::npos) << r.out;
    auto base = msgbase_check::ReadMessageBaseFiles(dir / "MSG/FILES");
    ASSERT_EQ(base.messages.size(), 1u);
    EXPECT_EQ(base.messages[0].header.fromName, c.from);
    EXPECT_EQ(base.messages[0].lines, announced);
    at_ = &dir_;
  }
}

// A template line that a posted message would cut is named at the load,
// with the width it can reach; the run goes on.
TEST_F(CharsetRun, ATemplateLineLongerThanAMessageLineIsNamed) {
  Build("plain", "TEMPLATE my.tpl\r\n");
  WriteFile(dir_ / "my.tpl",
            "[header]\r\nshort\r\n[entry]\r\n\\gy{file} {desc1} {desc2}\r\n[footer]\r\n"
            "{count}\r\n");
  SplitRunResult r = Run();
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err,
            "korridan: TEMPLATE my.tpl line 4 can be 117 characters long (colour codes count); a "
            "posted message cuts it at 76, korridan.$$$ keeps it whole\n");
}

// On a UTF-8 terminal the console, `preview' and `show' give the
// characters; the announcement and the message bases keep the code page.
TEST_F(CharsetRun, AUtf8TerminalIsGivenUtf8) {
  Build(kUtf8Box, "CHARSET UTF-8\r\n");
  // Before the run, while the file is new to the index.
  RunResult preview = RunOnTerminal(INSPECT_BIN, {"preview"}, dir_.path(), {"LC_ALL=C.UTF-8"});
  ASSERT_EQ(preview.exitCode, 0) << preview.output;
  EXPECT_NE(preview.output.find(kUtf8Box), std::string::npos) << preview.output;

  RunResult run = RunOnTerminal(KORRIDAN_BIN, {}, dir_.path(), {"LC_ALL=C.UTF-8"});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("    Area: NEW\u00c4REA\r\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("    Desc: " + kUtf8Box + "\r\n"), std::string::npos) << run.output;
  EXPECT_TRUE(Holds(Announced(), "\\gy    Desc: \\gr" + kCp437Box));
  ExpectPostedAsAnnounced();

  RunResult show = RunOnTerminal(INSPECT_BIN, {"show", "FILES", "1"}, dir_.path(),
                                 {"LC_ALL=C.UTF-8"});
  ASSERT_EQ(show.exitCode, 0) << show.output;
  EXPECT_NE(show.output.find(kUtf8Box), std::string::npos) << show.output;
  EXPECT_EQ(show.output.find(kCp437Box), std::string::npos) << show.output;

  // A terminal whose locale is not UTF-8 gets the bytes.
  RunResult plain = RunOnTerminal(INSPECT_BIN, {"show", "FILES", "1"}, dir_.path(), {"LC_ALL=C"});
  ASSERT_EQ(plain.exitCode, 0) << plain.output;
  EXPECT_NE(plain.output.find(kCp437Box), std::string::npos) << plain.output;
}

}  // namespace
