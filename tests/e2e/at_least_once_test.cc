// What every way of delivering an announcement keeps: a run that reaches
// every subboard keeps the names of its files, and a file whose only
// subboard was not reached is not lost but reaches it once the subboard is
// there on the BBS, and then only once. The host is written from golden bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/announce_tree.h"
#include "support/golden_host.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"
#include "check/msgbase_check.h"

namespace {

using namespace testing_support;

class AtLeastOnce : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.subboards = {{"GENERAL", "MSG\\", "General talk"}, {"FILES", "MSG\\", "Files"}};
    WriteGoldenHost(host_, dir_.path());
    WriteFile(dir_ / "tic/A.TIC", TicText("NEWFILES", "NEW.ZIP", "A new file"));
    WriteFile(dir_ / "out/NEW.ZIP", std::string(321, 'n'));
  }
  void Config(const std::string& subs) {
    WriteFile(dir_ / "KORRIDAN.CFG", "TIC tic\\\r\nOUTBOUND out\\\r\n" + subs);
  }
  SplitRunResult Run() { return RunProgramSplit(KORRIDAN_BIN, dir_.path(), {"SLBBS"}); }
  // The messages of a subboard that announce NEW.ZIP; the base must be whole.
  int Announcing(const std::string& sub) {
    msgbase_check::BaseContents base =
        msgbase_check::ReadMessageBaseFiles(GoldenBaseStem({sub, "MSG\\", ""}, dir_.path()));
    EXPECT_TRUE(base.whole()) << sub << "\n" << base.Report();
    int n = 0;
    for (const auto& m : base.messages) {
      for (const std::string& line : m.lines) {
        if (line.find("NEW.ZIP") != std::string::npos) {
          ++n;
          break;
        }
      }
    }
    return n;
  }

  ScratchDir dir_;
  GoldenHost host_;
};

TEST_F(AtLeastOnce, ARunThatReachesEverySubboardKeepsTheNames) {
  Config("SUB GENERAL\r\nSUB FILES\r\n");
  SplitRunResult first = Run();
  ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
  EXPECT_EQ(Announcing("GENERAL"), 1);
  EXPECT_EQ(Announcing("FILES"), 1);

  SplitRunResult second = Run();
  EXPECT_EQ(second.exitCode, 0) << second.out << second.err;
  EXPECT_NE(second.out.find("NEW.ZIP  -- Allready hatched!"), std::string::npos) << second.out;
  EXPECT_EQ(Announcing("GENERAL"), 1);
  EXPECT_EQ(Announcing("FILES"), 1);
}

TEST_F(AtLeastOnce, AFileWhoseOnlySubboardIsMissingIsNotLost) {
  Config("SUB NOWHERE\r\n");
  SplitRunResult missed = Run();
  EXPECT_NE(missed.exitCode, 0) << "a sysop's mistake shows in the exit code";
  EXPECT_NE(missed.err.find("NOWHERE"), std::string::npos) << missed.err;

  // The subboard made on the BBS: the file reaches it, however the program
  // carried it over, and is not posted again after that.
  host_.subboards.push_back({"NOWHERE", "MSG\\", "Nowhere"});
  WriteGoldenHost(host_, dir_.path());
  SplitRunResult mended = Run();
  EXPECT_EQ(mended.exitCode, 0) << mended.out << mended.err;
  EXPECT_EQ(Announcing("NOWHERE"), 1);
  SplitRunResult after = Run();
  EXPECT_EQ(after.exitCode, 0) << after.out << after.err;
  EXPECT_EQ(Announcing("NOWHERE"), 1);
  EXPECT_EQ(Announcing("GENERAL"), 0);
}

}  // namespace
