// The file a run-time error was about: named on standard error after the
// error line, from the failing call's own path or the innermost scope.
#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "platform/runtime.h"
#include "support/dos_fixture.h"
#include "support/run_end.h"

namespace {

class RtAboutFile : public testing_support::DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    console::SetNoteCapture(&notes_);
  }
  std::string notes_;
};

const std::string kOuter = "OUTER.DAT";
const std::string kInner = "INNER.DAT";

TEST_F(RtAboutFile, TheNoteNamesTheFileOfTheFailure) {
  struct Case {
    const char* name;
    void (*body)();
    const char* note;  // empty: none
  };
  const Case cases[] = {
      {"the call's own path", [] { rt::IoCheck(5, "A\\B.TXT"); },
       "korridan: run-time error 5 was about A\\B.TXT\n"},
      {"the innermost scope",
       [] {
         rt::AboutFile outer(kOuter);
         rt::AboutFile inner(kInner);
         rt::RunError(100);
       },
       "korridan: run-time error 100 was about INNER.DAT\n"},
      {"a scope that ended gives way to the one around it",
       [] {
         rt::AboutFile outer(kOuter);
         { rt::AboutFile inner(kInner); }
         rt::IoCheck(2);
       },
       "korridan: run-time error 2 was about OUTER.DAT\n"},
      {"the call's path before any scope",
       [] {
         rt::AboutFile outer(kOuter);
         rt::IoCheck(5, "OWN.TXT");
       },
       "korridan: run-time error 5 was about OWN.TXT\n"},
      {"no file known", [] { rt::RunError(100); }, ""},
      {"a stop is no run-time error",
       [] {
         rt::AboutFile outer(kOuter);
         rt::Halt(2);
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    notes_.clear();
    console_.clear();
    testing_support::ExpectRunEnd(c.body);
    EXPECT_EQ(notes_, c.note);
    // The reporter's line is the same with or without the note.
    EXPECT_EQ(console_.find("was about"), std::string::npos) << console_;
  }
  // A success names nothing and does not end the run.
  rt::IoCheck(0, "FINE.TXT");
  EXPECT_EQ(notes_, "");
}

// An exit step that fails in turn is about its own file, not the first's.
void FailingStep() { rt::RunError(100); }

TEST_F(RtAboutFile, AStepThatFailsAgainDoesNotInheritTheFile) {
  rt::AddExitStep(&FailingStep);
  auto end = testing_support::ExpectRunEnd([] { rt::IoCheck(5, "FIRST.TXT"); });
  EXPECT_EQ(end.code, 100);
  EXPECT_EQ(notes_.find("FIRST.TXT"), std::string::npos) << notes_;
}

}  // namespace
