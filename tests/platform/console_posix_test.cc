// The console's buffer in a child process whose two streams share one
// pipe: standard output waits, but never past a line on standard error,
// a full buffer or the end of the process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "platform/console.h"
#include "support/run_program.h"

namespace {

void RawError(const char* text) {
  ssize_t n = ::write(2, text, std::char_traits<char>::length(text));
  (void)n;
}

TEST(ConsoleBuffer, OutputWaitsButNeverPastANoteAFullBufferOrTheEnd) {
  struct Case {
    const char* name;
    std::function<void()> child;
    std::string output;
  };
  const std::string big(5000, 'x');
  const Case cases[] = {
      {"a note writes what waits first",
       [] {
         console::Write("held ");
         RawError("raw\n");  // past the console: before what it holds
         console::Note("note");
         console::WriteLine("after");
         std::exit(0);  // a return from main, which runs no exit chain
       },
       "raw\nheld note\nafter\n"},
      {"a full buffer is written at once",
       [&big] {
         console::Write(big);
         RawError("raw\n");
         std::exit(0);
       },
       big + "raw\n"},
      {"at a terminal the run's first line goes when it ends",
       [] {
         console::SetLineByLine(true);
         console::Write("first");
         RawError("raw\n");
         console::WriteLine();
         RawError("raw\n");
         std::exit(0);
       },
       "raw\nfirst\nraw\n"},
  };
  for (const Case& c : cases) {
    testing_support::RunResult r = testing_support::RunInChild([&c] {
      console::SetCapture(nullptr);
      console::SetNoteCapture(nullptr);
      console::SetQuiet(false);
      console::SetUtf8Output(false);
      console::SetLineByLine(false);
      c.child();
    });
    EXPECT_EQ(r.exitCode, 0) << c.name;
    EXPECT_EQ(r.output, c.output) << c.name;
  }
}

}  // namespace
