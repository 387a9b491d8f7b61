// A damaged Korridan.DAT from the sysop's side: the run refuses it, the
// inspection tool's check names the damage and its repair rebuilds the
// index, after which the run goes on with every name the tree still held.
#include <gtest/gtest.h>

#include <string>

#include "index/index_check.h"
#include "support/announce_tree.h"
#include "support/bbs_build.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace {

using namespace testing_support;

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(IndexRepairEndToEnd, CheckNamesTheDamageAndRepairLetsTheRunGoOn) {
  ScratchDir dir;
  // A BBS beside it, for the message-base side of check and repair.
  HostBbs host;
  host.subboards = {{"GENERAL", "MSG\\", "General"}};
  WriteHost(host);
  MessageBaseSpec general{"GENERAL"};
  general.hostDir = "MSG";
  WriteMessageBase(general);
  WriteFile(dir / "KORRIDAN.CFG", "TIC tic\\\r\nOUTBOUND out\\\r\n");
  const char* names[] = {"M.ZIP", "C.ZIP", "T.ZIP"};
  for (const char* n : names) {
    WriteFile(dir / ("tic/" + std::string(n, 1) + ".TIC"), TicText("AREA", n, "file"));
    WriteFile(dir / ("out/" + std::string(n)), "x");
  }
  ASSERT_EQ(RunProgram(KORRIDAN_BIN, dir.path()).exitCode, 0);
  std::string index = ReadFile(dir / "Korridan.DAT");
  ASSERT_EQ(index.size(), 12u + 3 * 49);
  // Cut inside the last node (T.ZIP, below M.ZIP), which a link still
  // leads to.
  const std::string cut = index.substr(0, index.size() - 20);
  WriteFile(dir / "Korridan.DAT", cut);

  RunResult run = RunProgram(KORRIDAN_BIN, dir.path());
  EXPECT_EQ(run.exitCode, 100);
  EXPECT_TRUE(Has(run.output, "`korridan-inspect check` names the damage")) << run.output;

  RunResult check = RunProgramWithArgs(INSPECT_BIN, {"check"}, dir.path(), {"SLBBS"});
  EXPECT_EQ(check.exitCode, 1);
  EXPECT_TRUE(Has(check.output, "Korridan.DAT: link past the end of the file at node 2 (greater = 3")) << check.output;
  EXPECT_TRUE(Has(check.output, "korridan-inspect: Korridan.DAT is damaged; `korridan-inspect "
                                "repair` rebuilds it\n"))
      << check.output;

  RunResult repair = RunProgramWithArgs(INSPECT_BIN, {"repair"}, dir.path(), {"SLBBS"});
  EXPECT_EQ(repair.exitCode, 0) << repair.output;
  EXPECT_TRUE(Has(repair.output, "Korridan.DAT: rebuilt with the 2 names its tree still reached (2 "
                                 "nodes before); the old file is kept as Korridan.BAK\n"))
      << repair.output;
  EXPECT_TRUE(ReadFile(dir / "Korridan.BAK") == cut);
  EXPECT_TRUE(CheckIndexFile(ReadFile(dir / "Korridan.DAT")).empty());

  // The lost name is announced again; the others are not.
  RunResult again = RunProgram(KORRIDAN_BIN, dir.path());
  EXPECT_EQ(again.exitCode, 0) << again.output;
  EXPECT_TRUE(Has(again.output, "M.ZIP  -- Allready hatched!")) << again.output;
  EXPECT_TRUE(Has(again.output, "C.ZIP  -- Allready hatched!")) << again.output;
  EXPECT_TRUE(Has(again.output, "    File: T.ZIP\n")) << again.output;
  RunResult sound = RunProgramWithArgs(INSPECT_BIN, {"repair"}, dir.path(), {"SLBBS"});
  EXPECT_EQ(sound.exitCode, 0) << sound.output;
  EXPECT_TRUE(Has(sound.output, "Korridan.DAT: sound, nothing changed\n")) << sound.output;
}

}  // namespace
