// An end of the run that the program's modules take inside an inspection
// command (the run-time error of a failed read) is a failure of the tool: it
// exits non-zero and does not claim the command's success. The tool runs in
// a child process whose reads of one file fail.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/dos_errors.h"
#include "support/announce_tree.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"
#include "tools/inspect.h"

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

}  // namespace
