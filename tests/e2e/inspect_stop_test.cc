// An end of the run that the program's modules take inside an inspection
// command (the run-time error of a failed read) is a failure of the tool: it
// exits non-zero and does not claim the command's success. The tool runs in
// a child process whose reads of one file fail.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/dos_errors.h"
#include "support/announce_tree.h"
#include "support/bbs_build.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"
#include "tools/inspect/inspect.h"

namespace {

using namespace testing_support;

// The file whose reads fail, by the end of its DOS path.
std::string faultySuffix;
std::vector<dos::Handle> faulty;

bool EndsWithFaulty(const std::string& path) {
  if (path.size() < faultySuffix.size()) return false;
  std::string tail = path.substr(path.size() - faultySuffix.size());
  for (char& c : tail) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return tail == faultySuffix;
}

int Opened(int e, const std::string& path, dos::Handle* out) {
  if (e == dos::kOk && EndsWithFaulty(path)) faulty.push_back(*out);
  return e;
}

bool IsFaulty(dos::Handle h) {
  for (dos::Handle f : faulty) {
    if (f == h) return true;
  }
  return false;
}

void InstallFaults() {
  dos::calls.open = [](const std::string& path, dos::Access access, dos::Handle* out) {
    return Opened(dos::NativeCalls().open(path, access, out), path, out);
  };
  dos::calls.create = [](const std::string& path, dos::Handle* out) {
    return Opened(dos::NativeCalls().create(path, out), path, out);
  };
  dos::calls.createNew = [](const std::string& path, dos::Handle* out) {
    return Opened(dos::NativeCalls().createNew(path, out), path, out);
  };
  dos::calls.read = [](dos::Handle h, int64_t pos, void* buf, size_t count, size_t* done) {
    if (IsFaulty(h)) {
      *done = 0;
      return static_cast<int>(dos::kGeneralFailure);
    }
    return dos::NativeCalls().read(h, pos, buf, count, done);
  };
}

struct StopCase {
  const char* name;
  std::vector<std::string> words;  // the command line
  const char* file;                // the file whose reads fail
  const char* successText;         // what the command prints when it succeeds
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class InspectStop : public ::testing::TestWithParam<StopCase> {
 protected:
  ScratchDir dir_;
};

TEST_P(InspectStop, RunTimeStopExitsNonZero) {
  const StopCase& c = GetParam();
  WriteFile(dir_ / "KORRIDAN.CFG", "TIC tic\\\r\nOUTBOUND out\\\r\n");
  WriteFile(dir_ / "tic/A.TIC", TicText("X", "A.ZIP", "a file"));
  WriteFile(dir_ / "out/A.ZIP", "a");
  // A real run makes the index that preview checks names against.
  ASSERT_EQ(RunProgram(KORRIDAN_BIN, dir_.path(), {"SLBBS"}).exitCode, 0);
  const std::string indexBefore = ReadFile(dir_ / "Korridan.DAT");

  // Without the fault the command succeeds, so the stop below is the fault's.
  auto run = [&](bool withFault) {
    return RunInChild([&] {
      if (chdir(dir_.path().c_str()) != 0) _exit(127);
      unsetenv("SLBBS");
      if (withFault) {
        faultySuffix = c.file;
        InstallFaults();
      }
      std::vector<std::string> words = c.words;
      std::vector<char*> argv{const_cast<char*>("korridan-inspect")};
      for (std::string& w : words) argv.push_back(w.data());
      argv.push_back(nullptr);
      std::exit(InspectMain(static_cast<int>(argv.size() - 1), argv.data()));
    });
  };

  RunResult stopped = run(true);
  EXPECT_NE(stopped.exitCode, 0) << stopped.output;
  EXPECT_NE(stopped.exitCode, -1) << "the tool exits, it does not crash:\n" << stopped.output;
  EXPECT_NE(stopped.output.find("Runtime error "), std::string::npos) << stopped.output;
  EXPECT_EQ(stopped.output.find(c.successText), std::string::npos) << stopped.output;
  EXPECT_EQ(ReadFile(dir_ / "Korridan.DAT"), indexBefore);

  RunResult fine = run(false);
  EXPECT_EQ(fine.exitCode, 0) << fine.output;
  EXPECT_NE(fine.output.find(c.successText), std::string::npos) << fine.output;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, InspectStop,
    ::testing::Values(StopCase{"PreviewReadingATic", {"preview", "--raw"}, "A.TIC",
                               "files totalling"},
                      StopCase{"PreviewReadingTheConfig", {"preview", "--raw"}, "KORRIDAN.CFG",
                               "files totalling"}),
    [](const auto& p) { return std::string(p.param.name); });

// Locks the tool holds, by handle, as the call table sees them.
std::map<dos::Handle, int> heldLocks;

void CountLocks() {
  dos::calls.lock = [](dos::Handle h, dos::LockMode mode, int64_t pos, int64_t len) {
    int e = dos::NativeCalls().lock(h, mode, pos, len);
    if (e == dos::kOk) heldLocks[h] += mode == dos::LockMode::kLock ? 1 : -1;
    return e;
  };
  dos::calls.close = [](dos::Handle h) {
    heldLocks.erase(h);
    return dos::NativeCalls().close(h);
  };
  std::atexit([] {
    int held = 0;
    for (const auto& [h, n] : heldLocks) held += n > 0 ? n : 0;
    std::printf("locks held at the end: %d\n", held);
    std::fflush(stdout);
  });
}

// A repair that a failed read stops while it holds the base's locks
// releases them on its way out, as every end of the run does.
TEST(InspectRepairStop, NoLockIsHeldAtTheEnd) {
  ScratchDir dir;
  HostBbs host;
  host.config.NodeCount = 2;  // region locks are taken
  host.subboards = {{"GENERAL", "MSG\\", "General talk"}};
  WriteHost(host);
  MessageBaseSpec general{"GENERAL"};
  general.hostDir = "MSG";
  WriteMessageBase(general);
  for (const char* file : {"GENERAL.MSG", "GENERAL.HDR"}) {
    SCOPED_TRACE(file);
    RunResult stopped = RunInChild([&] {
      if (chdir(dir.path().c_str()) != 0) _exit(127);
      unsetenv("SLBBS");
      faultySuffix = file;
      InstallFaults();
      CountLocks();
      std::vector<std::string> words = {"repair", "GENERAL"};
      std::vector<char*> argv{const_cast<char*>("korridan-inspect")};
      for (std::string& w : words) argv.push_back(w.data());
      argv.push_back(nullptr);
      std::exit(InspectMain(static_cast<int>(argv.size() - 1), argv.data()));
    });
    EXPECT_NE(stopped.exitCode, 0) << stopped.output;
    EXPECT_NE(stopped.output.find("locks held at the end: 0\n"), std::string::npos)
        << stopped.output;
  }
}

}  // namespace
