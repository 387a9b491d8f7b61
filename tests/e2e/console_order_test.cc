// Standard output and standard error in one stream, as on a sysop's
// screen: each note stands where its cause was printed, on every build.
#include <gtest/gtest.h>

#include <string>

#include "support/announce_tree.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace {

using namespace testing_support;

struct MergedRun {
  RunResult result;
  HeaderLines header;
};

MergedRun RunMerged(const ScratchDir& dir) {
  auto [result, header] = RepeatedAcrossMidnight([&] { return RunProgram(KORRIDAN_BIN, dir.path()); });
  return {result, header};
}

TEST(ConsoleOrder, NotesStandWhereTheirCauseWasPrinted) {
  ScratchDir dir;
  WriteFile(dir / "KORRIDAN.CFG", "TIC tic\\\r\nOUTBOUND out\\\r\n");
  WriteFile(dir / "tic/1.TIC", TicText("X", "DIR.ZIP", "a directory"));
  WriteFile(dir / "tic/2.TIC", TicText("X", "NEW.ZIP", "a file"));
  MakeDirs(dir / "out/DIR.ZIP");
  WriteFile(dir / "out/NEW.ZIP", "1234");

  MergedRun run = RunMerged(dir);
  EXPECT_EQ(run.result.exitCode, 0);
  EXPECT_EQ(run.result.output,
            "\n\n" + run.header.console +
                "\n"
                "Processing tic\\1.TIC\n"
                "    Area: X\n"
                "    File: DIR.ZIP\n"
                "  Length: <ERROR> bytes\n"
                "    Desc: a directory\n"
                "\n"
                "korridan: DIR.ZIP has the size <ERROR>: out\\DIR.ZIP cannot be opened: access "
                "denied (DOS error 5); it is not counted; `korridan-inspect forget DIR.ZIP` has "
                "it announced again\n"
                "Processing tic\\2.TIC\n"
                "    Area: X\n"
                "    File: NEW.ZIP\n"
                "  Length:       4 bytes\n"
                "    Desc: a file\n"
                "\n"
                "-- 1 files totalling 4 bytes\n"
                "\n"
                "Opening Files... could not open config,nodes, or user file\n" +
                NoHostNote(dir.path()));
}

// The end of a run-time error: the reporter's line and the error's on
// standard output, then the file it was about.
TEST(ConsoleOrder, TheExitChainsLinesComeBeforeTheNoteThatFollowsThem) {
  ScratchDir dir;
  WriteFile(dir / "KORRIDAN.CFG", "TIC tic\\\r\nOUTBOUND out\\\r\n");
  WriteFile(dir / "tic/1.TIC", TicText("X", "NEW.ZIP", "new"));
  WriteFile(dir / "out/NEW.ZIP", "new");
  std::string index(12, '\0');
  index[4] = 5;  // a root past the end of the file
  WriteFile(dir / "Korridan.DAT", index);

  MergedRun run = RunMerged(dir);
  EXPECT_EQ(run.result.exitCode, 100);
  const std::string tail =
      "I/O error: disk read error; read past end of file. corrupted file?\n"
      "Runtime error 100 at ";
  size_t at = run.result.output.find(tail);
  ASSERT_NE(at, std::string::npos) << run.result.output;
  EXPECT_EQ(run.result.output.substr(at + tail.size() + std::string("0000:0000").size()),
            ".\nkorridan: run-time error 100 was about Korridan.DAT\n");
}

}  // namespace
