#include "platform/console.h"

#include <gtest/gtest.h>

#include <string>

#include "support/dos_fixture.h"

namespace {

class ConsoleQuiet : public testing_support::DosTest {};

// A line written in two parts, as "Writing Message to X  " and its outcome:
// quiet shows it whole only when it is kept, and never twice.
TEST_F(ConsoleQuiet, KeptLinesAloneAndWholeWhenQuiet) {
  struct Case {
    bool quiet;
    const char* shown;
  };
  const Case cases[] = {
      {false, "progress\nWriting to X  Cannot find X\nWriting to Y  Saving..\ntotals\n"},
      {true, "Writing to X  Cannot find X\ntotals\n"},
  };
  for (const Case& c : cases) {
    console_.clear();
    console::SetQuiet(c.quiet);
    console::WriteLine("progress");
    console::Write("Writing to X  ");
    console::WriteKept("Writing to X  ", "Cannot find X");
    console::Write("Writing to Y  ");
    console::Write("Saving..");
    console::WriteLine();
    console::WriteKept("totals");
    EXPECT_EQ(console_, c.shown) << c.quiet;
  }
}

}  // namespace
