#include "fatal/fatal_error.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "platform/dos_errors.h"
#include "platform/exit_codes.h"
#include "platform/runtime.h"
#include "support/dos_fixture.h"
#include "support/run_end.h"
#include "support/run_program.h"

namespace {

TEST(FatalErrorText, TableTextsDefaultsAndReportRequest) {
  const std::pair<int, const char*> cases[] = {
      {1, "DOS error: invalid function number; internal program error; report error number "
          "and address to programmer"},
      {2, "DOS error: file not found; file must exist"},
      {5, "DOS error: file access denied; check file attributes; check for SHARE"},
      {53, "DOS error: network name not found"},
      {67, "DOS error: network name not found"},
      {100, "I/O error: disk read error; read past end of file. corrupted file?"},
      {151, "Critical I/O error: unkown unit"},
      {203, "FATAL error: heap overflow error, this should normally not happen, report error "
            "number and address to programmer"},
      {300, "MODEM error: Carrier Lost -- Aborting"},
      {37, "Unknown Error: Report Address and Error Code to Programmer"},
      {215, "Unknown Error: Report Address and Error Code to Programmer"},
      {301, "Unknown Error: Report Address and Error Code to Programmer"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(FatalErrorText(code), text) << code;
}

std::string order;
void StepA() {
  order += "A";
}
void StepB() {
  order += "B";
}

class ExitChainTest : public testing_support::DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    order.clear();
  }
  void RegisterSteps() {
    FatalErrorStartup();
    rt::AddExitStep(&StepA);
    rt::AddExitStep(&StepB);
  }
};

TEST_F(ExitChainTest, StepsRunInReverseOrderAndReporterSpeaksLast) {
  testing_support::CatchRunEnd catcher;
  RegisterSteps();
  try {
    rt::Halt(2);
  } catch (const testing_support::RunEnded& e) {
    EXPECT_EQ(e.code, 2);
    EXPECT_FALSE(e.runtimeError);
  }
  EXPECT_EQ(order, "BA");
  EXPECT_EQ(console_, "DOS error: file not found; file must exist\n");
}

TEST_F(ExitChainTest, NormalEndPrintsNothing) {
  testing_support::CatchRunEnd catcher;
  RegisterSteps();
  EXPECT_THROW(rt::Halt(0), testing_support::RunEnded);
  EXPECT_EQ(order, "BA");
  EXPECT_EQ(console_, "");
}

// The codes a batch file tests are said by the run on standard error; the
// reporter adds nothing, though DOS errors of the same numbers keep their
// texts, and no host error ever turns into one of them.
TEST_F(ExitChainTest, PlainExitCodesPrintNothing) {
  for (int code : {rt::kExitUsage, rt::kExitNoConfig, rt::kExitUnreached, rt::kExitIndexBusy,
                   rt::kExitBadTemplate}) {
    testing_support::CatchRunEnd catcher;
    order.clear();
    RegisterSteps();
    EXPECT_THROW(rt::Halt(code), testing_support::RunEnded);
    EXPECT_EQ(order, "BA") << code;
    EXPECT_EQ(console_, "") << code;
  }
  EXPECT_EQ(FatalErrorText(66), "DOS error: incorrect network device type");
  for (int err = 0; err < 200; ++err) {
    EXPECT_FALSE(rt::IsPlainExitCode(dos::ErrorFromErrno(err))) << err;
  }
}

TEST_F(ExitChainTest, RuntimeErrorAddsClosingLineWithAddress) {
  testing_support::CatchRunEnd catcher;
  RegisterSteps();
  try {
    rt::IoCheck(100);
  } catch (const testing_support::RunEnded& e) {
    EXPECT_EQ(e.code, 100);
    EXPECT_TRUE(e.runtimeError);
  }
  EXPECT_EQ(order, "BA");
  const std::string first = "I/O error: disk read error; read past end of file. corrupted file?\n";
  ASSERT_EQ(console_.substr(0, first.size()), first);
  std::string last = console_.substr(first.size());
  EXPECT_TRUE(last.starts_with("Runtime error 100 at ")) << last;
  ASSERT_EQ(last.size(), std::string("Runtime error 100 at 0000:0000.\n").size()) << last;
  EXPECT_EQ(last[25], ':');
  EXPECT_EQ(last.substr(last.size() - 2), ".\n");
}

// A step that stops the run while the run is ending: the steps after it
// still run and the reporter explains the new code. Run in a child whose
// standard output is a pipe, so that nothing reaches the parent unless the
// buffered console is flushed.
void StoppingStep() {
  console::WriteLine("closing");
  rt::Halt(2);
}

TEST(ExitChainNested, StopInsideAStepGoesOnWithTheRestOfTheChain) {
  for (bool runtimeError : {false, true}) {
    testing_support::RunResult r = testing_support::RunInChild([runtimeError] {
      console::SetCapture(nullptr);
      rt::SetEndHook(nullptr);
      rt::ResetExitChain();
      FatalErrorStartup();
      rt::AddExitStep(&StoppingStep);
      console::WriteLine("before");
      if (runtimeError) rt::RunError(100);
      rt::Halt(0);
    });
    EXPECT_EQ(r.exitCode, 2) << runtimeError;
    // The stop replaces the first end: its code is reported, and as a stop
    // it has no run-time error line.
    EXPECT_EQ(r.output, "before\nclosing\nDOS error: file not found; file must exist\n")
        << runtimeError;
  }
}

}  // namespace
