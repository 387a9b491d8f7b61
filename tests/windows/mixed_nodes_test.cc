// Nodes of two builds on one BBS: the Linux build and the Windows build
// under Wine post into the same message bases at the same time, between
// saves of another node, and each waits for a lock that the other holds.
// Wine's byte-range locks are host locks, so a LockFileEx under Wine and an
// open-file-description lock of a Linux process refuse each other.
//
// The Windows side is the build named by KORRIDAN_WINDOWS_BUILD (its
// korridan.exe and tests/windows/hold_lock.exe), started through the words
// of KORRIDAN_E2E_LAUNCHER (default "wine"). Without it, or without the
// launcher, the Linux build plays both sides, and the test ends with exit
// code 77 (skipped) after saying that the Windows half did not run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/modules.h"
#include "host/host_config.h"
#include "host/subboards.h"
#include "host/user_file.h"
#include "msgbase/message_base.h"
#include "msgbase/message_header.h"
#include "msgbase/message_text.h"
#include "msgbase/save_message.h"
#include "platform/dos.h"
#include "platform/dos_errors.h"
#include "platform/drive_map.h"
#include "support/announce_tree.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"
#include "check/msgbase_check.h"
#include "tools/inspect/sample_setup.h"

namespace {

using namespace testing_support;

// One build's programs and how to start them.
struct Side {
  std::string name;
  std::vector<std::string> launcher;
  std::string korridan;
  std::string inspect;
  std::string holdLock;
  bool windows = false;

  std::vector<std::string> Command(const std::string& program,
                                   const std::vector<std::string>& args = {}) const {
    std::vector<std::string> words = launcher;
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    return words;
  }
  // How this side's programs name a host path.
  std::string Path(const std::string& hostPath) const {
    if (!windows) return hostPath;
    std::string path = "Z:" + hostPath;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
  }
};

bool OnPath(const std::string& program) {
  if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

Side LinuxSide() { return {"Linux", {}, KORRIDAN_BIN, INSPECT_BIN, HOLD_LOCK_BIN, false}; }

// The Windows build under its launcher; the Linux build when either is
// missing (*missing then tells why).
Side OtherSide(std::string* missing) {
  const char* build = std::getenv("KORRIDAN_WINDOWS_BUILD");
  const char* launch = std::getenv("KORRIDAN_E2E_LAUNCHER");
  std::vector<std::string> launcher;
  std::istringstream words(launch != nullptr && *launch != '\0' ? launch : "wine");
  for (std::string w; words >> w;) launcher.push_back(w);
  if (build == nullptr || *build == '\0') {
    *missing = "KORRIDAN_WINDOWS_BUILD is not set";
  } else if (launcher.empty() || !OnPath(launcher[0])) {
    *missing = "the launcher " + (launcher.empty() ? std::string("(none)") : launcher[0]) +
               " is not installed";
  } else if (access((std::string(build) + "/korridan.exe").c_str(), R_OK) != 0) {
    *missing = std::string(build) + "/korridan.exe is missing";
  }
  if (!missing->empty()) {
    Side posix = LinuxSide();
    posix.name = "Linux (in place of Windows)";
    return posix;
  }
  return {"Windows", launcher, std::string(build) + "/korridan.exe",
          std::string(build) + "/korridan-inspect.exe",
          std::string(build) + "/tests/windows/hold_lock.exe", true};
}

std::string windowsMissing;  // why the Windows side is the Linux build; empty: it is not

const Side& Other() {
  static const Side side = OtherSide(&windowsMissing);
  return side;
}

// A started process: its id, and the files its output goes to.
struct Child {
  pid_t pid = -1;
  int stdinFd = -1;   // the write end of its standard input, or -1
  int stdoutFd = -1;  // the read end of its standard output when piped, or -1
  std::string log;    // its standard output and error, when not piped
};

// Starts `command` in `dir` with `env` (NAME=VALUE) added and SLBBS set.
// With `piped` its standard input and output are pipes to this process;
// otherwise input is empty and both outputs go to `log`.
Child Start(const std::vector<std::string>& command, const std::string& dir,
            const std::string& log, bool piped) {
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  // Close-on-exec, so that no later child keeps a holder's input open.
  if (piped && (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)) return {};
  if (!piped) WriteFile(log, "");  // there to be read as soon as this returns
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    if (piped) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[0]);
      close(in[1]);
      close(out[0]);
      close(out[1]);
    } else {
      int null = open("/dev/null", O_RDONLY);
      int fd = open(log.c_str(), O_WRONLY | O_APPEND);
      if (null < 0 || fd < 0) _exit(127);
      dup2(null, 0);
      dup2(fd, 1);
      dup2(fd, 2);
      close(null);
      close(fd);
    }
    setenv("SLBBS", sample_setup::kSlbbs, 1);
    std::vector<char*> argv;
    for (const std::string& w : command) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  Child child;
  child.pid = pid;
  child.log = log;
  if (piped) {
    close(in[0]);
    close(out[1]);
    child.stdinFd = in[1];
    child.stdoutFd = out[0];
  }
  return child;
}

int Wait(Child& child) {
  if (child.stdinFd >= 0) close(child.stdinFd);
  child.stdinFd = -1;
  int status = 0;
  if (waitpid(child.pid, &status, 0) != child.pid) return -1;
  if (child.stdoutFd >= 0) close(child.stdoutFd);
  child.stdoutFd = -1;
  child.pid = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// True while the child runs; false once it has ended (its exit code in *rc).
bool StillRunning(Child& child, int* rc) {
  int status = 0;
  pid_t got = waitpid(child.pid, &status, WNOHANG);
  if (got == 0) return true;
  *rc = got == child.pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  child.pid = -1;
  return false;
}

// The Windows build's first start under a fresh Wine prefix takes seconds;
// every wait here is for an event, bounded only to keep a broken run from
// hanging the test.
constexpr auto kPatience = std::chrono::seconds(60);

// A BBS of two nodes with the subboards GENERAL and FILES and their
// messages, the sample setup of the demo, and node directories beside it,
// each with one new file to announce.
class MixedNodes : public ::testing::Test {
 protected:
  void SetUp() override {
    sample_setup::WriteSampleSetup(dir_.path());
    for (const auto& m : sample_setup::SampleMessages()) {
      ++(std::string(m.subboard) == "GENERAL" ? before_.general : before_.files);
    }
  }

  // Node directory `n` (C:\NODEn\), set up for `side`, announcing NODEn.ZIP.
  std::string Node(int n, const Side& side, const std::string& subs) {
    const std::string name = "node" + std::to_string(n);
    const std::string dos = "C:\\NODE" + std::to_string(n) + "\\";
    const std::string file = FileOf(n);
    WriteFile(dir_ / (name + "/out/" + file), std::string(100 + n, 'x'));
    WriteFile(dir_ / (name + "/tic/NEWS/N" + std::to_string(n) + ".TIC"),
              TicText("NEWS", file, "posted by node " + std::to_string(n)));
    WriteFile(dir_ / (name + "/KORRIDAN.CFG"), "DRIVE C: " + side.Path(dir_.path()) + "\r\nTIC " +
                                                   dos + "TIC\\\r\nOUTBOUND " + dos + "OUT\\\r\n" +
                                                   subs);
    return dir_ / name;
  }
  static std::string FileOf(int n) { return "NODE" + std::to_string(n) + ".ZIP"; }

  Child Run(const Side& side, int n, const std::string& subs) {
    const std::string at = Node(n, side, subs);
    return Start(side.Command(side.korridan), at, at + "/console.log", false);
  }

  // A message saved the way another node of the BBS saves one, in a process
  // of its own.
  void ForeignSave(const std::string& subject) {
    const std::string root = dir_.path();
    RunResult r = RunInChild([&] {
      if (dos::HostChangeDir(root + "/bbs") != dos::kOk) _exit(2);
      dos::MapDrive('C', root);
      StartModules();
      if (!LoadHostConfig({HostFile::Config, HostFile::Nodes}) || !OpenUserFile()) _exit(3);
      LoadSubboards(DirectoryKind::Subboards);
      if (!OpenMessageBase("GENERAL", ActiveBase(), kAllBaseFiles)) _exit(4);
      auto text = std::make_unique<MessageText>();
      ClearText(*text);
      AddLine(*text, "Saved by another node while the runs post.");
      MessageHeader header;
      header.fromName = "HILDE KARRO";
      header.toName = "ALL";
      header.subject = subject;
      header.postedDate = {26, 12, 22};
      header.postedTime = {12, 0};
      int32_t record = SaveMessage(ActiveBase(), *text, header, 0, false, true);
      DisposeText(text);
      CloseMessageBase(ActiveBase());
      CloseUserFile();
      CloseHostConfig();
      FreeSubboards();
      _exit(record != 0 ? 0 : 5);
    });
    EXPECT_EQ(r.exitCode, 0) << "the foreign save " << subject << " failed: " << r.output;
  }

  msgbase_check::BaseContents Base(const std::string& name) {
    return msgbase_check::ReadMessageBaseFiles(dir_ / ("bbs/msg/" + name));
  }

  // The messages whose lines name `part`.
  static size_t Holding(const msgbase_check::BaseContents& base, const std::string& part) {
    size_t n = 0;
    for (const auto& m : base.messages) {
      bool has = m.header.subject == part;
      for (const std::string& line : m.lines) has = has || line.find(part) != std::string::npos;
      n += has ? 1 : 0;
    }
    return n;
  }

  // Whole, and numbered 1, 2, ... `count` without a gap.
  static void ExpectWholeAndNumbered(const msgbase_check::BaseContents& base, size_t count) {
    EXPECT_TRUE(base.whole()) << base.Report();
    std::vector<int32_t> numbers;
    for (const auto& m : base.messages) numbers.push_back(m.header.number);
    std::sort(numbers.begin(), numbers.end());
    std::vector<int32_t> expected;
    for (size_t i = 1; i <= count; ++i) expected.push_back(static_cast<int32_t>(i));
    EXPECT_EQ(numbers, expected);
  }

  ScratchDir dir_;
  struct {
    size_t general = 0;
    size_t files = 0;
  } before_;
};

TEST_F(MixedNodes, FourRunsOfEachBuildPostIntoOneBaseAtOnce) {
  const Side posix = LinuxSide();
  const Side& other = Other();
  const std::string subs = "SUB GENERAL\r\nSUB FILES\r\n";
  std::vector<std::pair<int, Child>> runs;
  for (int n = 1; n <= 8; ++n) runs.emplace_back(n, Run(n % 2 == 1 ? posix : other, n, subs));
  const std::vector<std::string> foreign = {"FOREIGN 1", "FOREIGN 2", "FOREIGN 3", "FOREIGN 4"};
  for (const std::string& subject : foreign) ForeignSave(subject);
  for (auto& [n, child] : runs) {
    const std::string log = child.log;
    EXPECT_EQ(Wait(child), 0) << "node " << n << " (" << (n % 2 == 1 ? posix : other).name
                              << "):\n"
                              << ReadFile(log);
  }

  const auto general = Base("GENERAL");
  const auto files = Base("FILES");
  ExpectWholeAndNumbered(general, before_.general + 8 + foreign.size());
  ExpectWholeAndNumbered(files, before_.files + 8);
  for (int n = 1; n <= 8; ++n) {
    EXPECT_EQ(Holding(general, FileOf(n)), 1u) << FileOf(n) << " in GENERAL";
    EXPECT_EQ(Holding(files, FileOf(n)), 1u) << FileOf(n) << " in FILES";
  }
  for (const std::string& subject : foreign) EXPECT_EQ(Holding(general, subject), 1u) << subject;

  // The base checker of each build finds both bases whole.
  for (const Side* side : {&posix, &other}) {
    const std::string log = dir_ / "check.log";
    Child check = Start(side->Command(side->inspect, {"--bbs", side->Path(dir_ / "bbs"), "--drive",
                                                      "C:=" + side->Path(dir_.path()), "check"}),
                        dir_.path(), log, false);
    EXPECT_EQ(Wait(check), 0) << side->name << ":\n" << ReadFile(log);
  }
}

// A node of one build holds GENERAL's header lock; a run of the other build
// reaches the save, finds the lock taken, and waits and retries until it is
// let go, then posts once.
TEST_F(MixedNodes, ALockHeldByOneBuildMakesARunOfTheOtherWait) {
  const Side posix = LinuxSide();
  const Side& other = Other();
  struct Case {
    const Side* holder;
    const Side* runner;
  };
  const Case cases[] = {{&posix, &other}, {&other, &posix}};
  int n = 0;
  for (const Case& c : cases) {
    ++n;
    SCOPED_TRACE(c.holder->name + " holds, " + c.runner->name + " waits");
    const auto start = Base("GENERAL").messages.size();

    Child holder = Start(c.holder->Command(c.holder->holdLock, {"GENERAL.HDR", "0", "12"}),
                         dir_ / "bbs/msg", "", true);
    ASSERT_GT(holder.pid, 0);
    std::string said;
    char buf[256];
    for (ssize_t got; said.find("held") == std::string::npos &&
                      (got = read(holder.stdoutFd, buf, sizeof buf)) > 0;) {
      said.append(buf, static_cast<size_t>(got));
    }
    ASSERT_NE(said.find("held"), std::string::npos)
        << "the holder did not take the lock; exit code " << Wait(holder);

    Child run = Run(*c.runner, n, "SUB GENERAL\r\n");
    // The run posts once its announcement is whole, signature line and all
    // (the console is buffered when it goes to a file, the announcement is
    // not); then a few of its half-second retries pass under the lock.
    const std::string announcement = dir_ / ("node" + std::to_string(n) + "/korridan.$$$");
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    int rc = -1;
    bool running = true;
    auto signed_ = [&] {
      return FileExistsOnHost(announcement) &&
             ReadFile(announcement).find("-- korridan v") != std::string::npos;
    };
    while (running && !signed_() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      running = StillRunning(run, &rc);
    }
    if (running) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      running = StillRunning(run, &rc);
    }
    EXPECT_TRUE(running) << "the run ended (exit code " << rc
                         << ") while the lock was held:\n" << ReadFile(run.log);
    EXPECT_EQ(Base("GENERAL").messages.size(), start) << "a message was saved under the lock";

    EXPECT_EQ(Wait(holder), 0);
    if (running) {
      EXPECT_EQ(Wait(run), 0) << ReadFile(run.log);
    }
    const auto general = Base("GENERAL");
    ExpectWholeAndNumbered(general, start + 1);
    EXPECT_EQ(Holding(general, FileOf(n)), 1u);
  }
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  Other();
  int rc = RUN_ALL_TESTS();
  if (rc == 0 && !windowsMissing.empty()) {
    std::printf("mixed nodes: the Windows half is skipped (%s); the Linux build played both "
                "sides\n",
                windowsMissing.c_str());
    return 77;
  }
  return rc;
}
