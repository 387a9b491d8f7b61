// The demo's sample setup, written by the inspection tool, and whole runs of
// the program on it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/scratch_dir.h"
#include "support/split_lines.h"
#include "check/msgbase_check.h"
#include "tools/inspect/sample_setup.h"

namespace {

using namespace testing_support;

// Has the inspection tool write the demo setup, runs the announcer in it and reads the result back
// both from the message base files and through the tool's own commands. SetUp creates the sample,
// so each test starts from an untouched one. Expected counts come from the sample's own tables of
// files and messages, not from fixed numbers, so the tests follow when the sample grows.
size_t ExistingIn(const std::string& subboard) {
  size_t n = 0;
  // The comparison yields 0 or 1, so n counts the messages whose subboard has this name.
  for (const auto& m : sample_setup::SampleMessages()) n += subboard == m.subboard;
  return n;
}

class SampleSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    // The target does not exist yet; the tool has to create it.
    RunResult r = RunProgramWithArgs(INSPECT_BIN, {"sample", demo_}, dir_.path());
    // A fatal failure in SetUp makes googletest skip the test body, so no test works on half a
    // sample.
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }
  // korridan in the sample's directory, finding the BBS as the sample says.
  RunResult Korridan() {
    return RunProgram(KORRIDAN_BIN, demo_, {std::string("SLBBS=") + sample_setup::kSlbbs});
  }
  // Runs the tool in the sample's directory with the same SLBBS value as the announcer, so that
  // both look at the same BBS.
  RunResult Inspect(const std::vector<std::string>& args) {
    return RunProgramWithArgs(INSPECT_BIN, args, demo_,
                              {std::string("SLBBS=") + sample_setup::kSlbbs});
  }
  msgbase_check::BaseContents Base(const std::string& name) {
    return msgbase_check::ReadMessageBaseFiles(demo_ + "/bbs/msg/" + name);
  }

  ScratchDir dir_;
  // Members are initialised in the order they are declared, so dir_ has to stay above demo_, which
  // is built from it.
  std::string demo_ = dir_ / "demo";
};

TEST_F(SampleSetup, FirstRunAnnouncesAndPostsAfterTheExistingMessages) {
  // Taken before the run, to prove later that posting leaves the older messages as they were.
  auto before = Base("GENERAL");
  ASSERT_TRUE(before.whole()) << before.Report();
  ASSERT_EQ(before.messages.size(), ExistingIn("GENERAL"));

  RunResult run = Korridan();
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // Every sample file is announced, in walk order, and both subboards get it.
  size_t at = 0;
  for (const auto& f : sample_setup::SampleFiles()) {
    // Each search starts where the previous name was found, so a file announced out of order is
    // not found and fails the test.
    at = run.output.find(std::string("    File: ") + f.name + "\n", at);
    ASSERT_NE(at, std::string::npos) << f.name << "\n" << run.output;
  }
  std::string total = "-- " + std::to_string(sample_setup::SampleFiles().size()) + " files";
  EXPECT_NE(run.output.find(total), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Writing Message to General  Saving"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("Writing Message to Files  Saving"), std::string::npos)
      << run.output;

  // The tool's own check must also accept the bases after posting, not just the reader used here.
  RunResult check = Inspect({"check"});
  EXPECT_EQ(check.exitCode, 0) << check.output;

  auto general = Base("GENERAL");
  ASSERT_TRUE(general.whole()) << general.Report();
  ASSERT_EQ(general.messages.size(), ExistingIn("GENERAL") + 1);
  for (size_t i = 0; i < before.messages.size(); ++i) {
    EXPECT_EQ(general.messages[i].header.subject, before.messages[i].header.subject);
    EXPECT_EQ(general.messages[i].lines, before.messages[i].lines);
  }
  const auto& posted = general.messages.back();
  // Numbering goes on after the existing messages: with 3 in the sample, the new one is number 4.
  // The cast gives both sides of the comparison a signed type.
  EXPECT_EQ(posted.header.number, static_cast<int32_t>(ExistingIn("GENERAL") + 1));
  EXPECT_EQ(posted.header.fromName, "Hatch Robot");
  EXPECT_EQ(posted.header.subject,
            std::to_string(sample_setup::SampleFiles().size()) + " File(s) Hatched.");
  EXPECT_EQ(posted.lines, SplitCrLf(ReadFile(demo_ + "/korridan.$$$")));
  EXPECT_EQ(Base("FILES").messages.size(), ExistingIn("FILES") + 1);

  // Fetches the new message by its number, so the tool has to find it and turn its text back into
  // readable form.
  RunResult show = Inspect({"show", "GENERAL", std::to_string(posted.header.number)});
  EXPECT_EQ(show.exitCode, 0) << show.output;
  EXPECT_NE(show.output.find(sample_setup::SampleFiles().front().name), std::string::npos)
      << show.output;

  // The second run finds every file in the index and posts nothing.
  RunResult again = Korridan();
  ASSERT_EQ(again.exitCode, 0) << again.output;
  for (const auto& f : sample_setup::SampleFiles()) {
    EXPECT_NE(again.output.find(std::string(f.name) + "  -- Allready hatched!"),
              std::string::npos)
        << f.name << "\n" << again.output;
  }
  EXPECT_NE(again.output.find("-- 0 files totalling 0 bytes"), std::string::npos) << again.output;
  // With nothing new the posting stage is not entered, so no host file is opened.
  EXPECT_EQ(again.output.find("Opening Files"), std::string::npos) << again.output;
  EXPECT_EQ(Base("GENERAL").messages.size(), ExistingIn("GENERAL") + 1);
}

TEST_F(SampleSetup, BbsIsReadableThroughBbsAndDriveOptions) {
  // From elsewhere, without KORRIDAN.CFG or SLBBS to help.
  RunResult r = RunProgramWithArgs(
      INSPECT_BIN, {"--bbs", demo_ + "/bbs", "--drive", "C:=" + demo_, "subboards"}, dir_.path(),
      {"SLBBS"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  for (const char* name : {"GENERAL", "FILES"}) {
    // The newline before and the blank after the name tie the match to the start of a row and to
    // the whole name. line is the position of that newline, hence the + 1 below.
    size_t line = r.output.find("\n" + std::string(name) + " ");
    ASSERT_NE(line, std::string::npos) << r.output;
    std::string row = r.output.substr(line + 1, r.output.find('\n', line + 1) - line - 1);
    // The row shows the DOS path; --drive is what ties C: to the sample's directory on this
    // machine.
    EXPECT_NE(row.find("C:\\BBS\\MSG\\"), std::string::npos) << row;
    // The text after the last blank is the final column, the number of messages.
    EXPECT_EQ(row.substr(row.find_last_of(' ') + 1), std::to_string(ExistingIn(name))) << row;
  }
}

TEST_F(SampleSetup, RefusesATargetThatIsNotANewOrEmptyDirectory) {
  WriteFile(dir_ / "plain", "x");
  // One target is a directory with files in it, the other is a plain file; both must be refused
  // with the target named in the message.
  for (const std::string& target : {demo_, dir_ / "plain"}) {
    RunResult r = RunProgramWithArgs(INSPECT_BIN, {"sample", target}, dir_.path());
    EXPECT_EQ(r.exitCode, 1) << target << "\n" << r.output;
    EXPECT_NE(r.output.find("korridan-inspect: sample: " + target + ": "), std::string::npos)
        << r.output;
  }
  // The sample already there is left alone.
  EXPECT_EQ(Base("GENERAL").messages.size(), ExistingIn("GENERAL"));
  // The counterpart: a directory that exists but is empty is accepted.
  MakeDirs(dir_ / "empty");
  RunResult r = RunProgramWithArgs(INSPECT_BIN, {"sample", dir_ / "empty"}, dir_.path());
  EXPECT_EQ(r.exitCode, 0) << r.output;
}

}  // namespace
