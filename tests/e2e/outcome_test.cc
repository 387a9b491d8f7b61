// The outcome of a run as a batch file sees it: the exit code, whether the
// names of the run's files are kept in Korridan.DAT, and what Korridan.PND
// still holds to post. A run whose messages reached no subboard keeps them
// pending and its names in the index; later runs post them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/announce_tree.h"
#include "support/bbs_build.h"
#include "support/held_lock.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"
#include "check/msgbase_check.h"
#include "index/index_test_util.h"

namespace {

using namespace testing_support;
using index_test::Header;
using index_test::Le32;
using index_test::Node;

// An index from an earlier run that announced OLD.ZIP.
const std::string kOldIndex = Header(0, 1, 0) + Node(0, 0, 0, "OLD.ZIP");

const char kAnnounced[] = "    File: NEW.ZIP\n";
const char kHatched[] = "NEW.ZIP  -- Allready hatched!\n";

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A scratch directory with a host of subboards GENERAL and FILES, one new
// file and one that an earlier run announced.
class Scene {
 public:
  Scene() {
    host_.subboards = {{"GENERAL", "MSG\\", "General"}, {"FILES", "MSG\\", "Files"}};
    MessageBaseSpec general{"GENERAL"};
    general.hostDir = "MSG";
    MessageBaseSpec files{"FILES"};
    files.hostDir = "MSG";
    bases_ = {general, files};
    WriteFile(dir_ / "tic/A.TIC", TicText("AREA", "NEW.ZIP", "A new file"));
    WriteFile(dir_ / "tic/B.TIC", TicText("AREA", "OLD.ZIP", "An old file"));
    WriteFile(dir_ / "out/NEW.ZIP", std::string(100, 'n'));
    WriteFile(dir_ / "out/OLD.ZIP", std::string(10, 'o'));
    WriteFile(dir_ / "Korridan.DAT", kOldIndex);
  }
  void Build(const std::string& subLines) {
    WriteHost(host_);
    for (const auto& b : bases_) WriteMessageBase(b);
    WriteFile(dir_ / "KORRIDAN.CFG", "TIC tic\\\r\nOUTBOUND out\\\r\n" + subLines);
  }
  RunResult RunOnce() { return RunProgram(KORRIDAN_BIN, dir_.path(), {"SLBBS"}); }
  size_t Messages(const std::string& name) {
    return msgbase_check::ReadMessageBaseFiles(dir_ / ("MSG/" + name)).messages.size();
  }
  std::string Index() { return ReadFile(dir_ / "Korridan.DAT"); }

  ScratchDir dir_;
  HostBbs host_;
  std::vector<MessageBaseSpec> bases_;
};

class OutcomeRun : public ::testing::Test, protected Scene {};

std::string PendingLine(const std::string& sub, const std::string& why) {
  return "korridan: subboard " + sub + " still lacks 1 message of announcement 1 (" + why +
         "); the next run tries again\n";
}

const std::string kWithNew = Header(0, 1, 0) + Node(0, 2, 0, "OLD.ZIP") +
                             Node(1, 0, 0, "NEW.ZIP");

// Every way of reaching no subboard: exit 69, a line per subboard saying
// why, the names kept with the messages pending; once the host is mended
// the next run posts them without announcing the file again.
TEST_F(OutcomeRun, NoSubboardReachedKeepsTheMessagesPendingForTheNextRun) {
  struct Case {
    const char* name;
    void (*damage)(HostBbs&, std::vector<MessageBaseSpec>&);
    std::string subs;
    std::vector<std::string> lines;  // what the console shows after "Opening Files... "
    std::vector<std::string> whys;   // per SUB line
  };
  const std::vector<Case> cases = {
      {"host files missing", [](HostBbs& h, auto&) { h.writeUser = false; },
       "SUB GENERAL\r\nSUB FILES\r\n",
       {"could not open config,nodes, or user file",
        "korridan: USER.SL2 did not open: file not found (DOS error 2): it does not exist"},
       {"the host files did not open", "the host files did not open"}},
      {"SUBBOARD.SL2 missing", [](HostBbs& h, auto&) { h.writeSubboards = false; },
       "SUB GENERAL\r\n",
       {"Initializing Subboards... ", "Writing Message to General  Cannot find subboard GENERAL",
        "korridan: subboard GENERAL cannot be found: SUBBOARD.SL2: file not found (DOS error 2): "
        "it does not exist",
        "Closing Files.."},
       {"the subboard cannot be found"}},
      {"no configured subboard found", [](HostBbs&, auto&) {}, "SUB NOWHERE\r\n",
       {"Initializing Subboards... ", "Writing Message to Nowhere  Cannot find subboard NOWHERE",
        "korridan: subboard NOWHERE is not in SUBBOARD.SL2, which holds FILES, GENERAL; correct "
        "the SUB line in KORRIDAN.CFG",
        "Closing Files.."},
       {"the subboard cannot be found"}},
      {"every base refused",
       [](HostBbs&, std::vector<MessageBaseSpec>& b) {
         b[0].writeText = false;
         b[1].writeMembers = false;
       },
       "SUB GENERAL\r\nSUB FILES\r\n",
       {"Initializing Subboards... ", "Writing Message to General  Error opening subboard!",
        "korridan: subboard GENERAL did not open: MSG\\GENERAL.MSG: file not found (DOS error 2): "
        "it does not exist",
        "", "Writing Message to Files  Error opening subboard!",
        "korridan: subboard FILES did not open: MSG\\FILES.MBR: file not found (DOS error 2): it "
        "does not exist",
        "", "Closing Files.."},
       {"its message base did not open", "its message base did not open"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    HostBbs sound = s.host_;
    std::vector<MessageBaseSpec> soundBases = s.bases_;
    c.damage(s.host_, s.bases_);
    s.Build(c.subs);

    RunResult r = s.RunOnce();
    EXPECT_EQ(r.exitCode, 69) << r.output;
    EXPECT_TRUE(Has(r.output, kAnnounced)) << r.output;
    std::string tail = "Opening Files... ";
    for (const std::string& l : c.lines) tail += l + "\n";
    size_t k = 0;
    for (const char* sub : {"GENERAL", "FILES", "NOWHERE"}) {
      if (Has(c.subs, sub)) tail += PendingLine(sub, c.whys[k++]);
    }
    EXPECT_EQ(r.output.substr(r.output.find("Opening Files... ")), tail);
    EXPECT_TRUE(s.Index() == kWithNew);
    EXPECT_TRUE(FileExistsOnHost(s.dir_ / "Korridan.PND"));

    // The host mended: the messages are posted, the file not announced again.
    s.host_ = sound;
    s.bases_ = soundBases;
    s.Build(Has(c.subs, "NOWHERE") ? "SUB GENERAL\r\n" : c.subs);
    if (Has(c.subs, "NOWHERE")) {
      // Its SUB line corrected: the delivery to NOWHERE stays pending.
      RunResult again = s.RunOnce();
      EXPECT_EQ(again.exitCode, 69) << again.output;
      EXPECT_TRUE(Has(again.output, "subboard NOWHERE still lacks 1 message of announcement 1 "
                                    "(its SUB line is gone from KORRIDAN.CFG"))
          << again.output;
      EXPECT_EQ(s.Messages("GENERAL"), 0u);
      continue;
    }
    RunResult again = s.RunOnce();
    EXPECT_EQ(again.exitCode, 0) << again.output;
    EXPECT_TRUE(Has(again.output, kHatched)) << again.output;
    EXPECT_TRUE(Has(again.output, "korridan: announcement 1 of ")) << again.output;
    EXPECT_EQ(s.Messages("GENERAL"), 1u);
    if (Has(c.subs, "FILES")) {
      EXPECT_EQ(s.Messages("FILES"), 1u);
    }
    EXPECT_TRUE(s.Index() == kWithNew);
    EXPECT_FALSE(FileExistsOnHost(s.dir_ / "Korridan.PND"));
    RunResult third = s.RunOnce();
    EXPECT_EQ(third.exitCode, 0);
    EXPECT_EQ(s.Messages("GENERAL"), 1u);
  }
}

// Another node keeps the subboard's header file locked for the whole of
// the save's retries: the save stores nothing, which is no reach either.
TEST_F(OutcomeRun, ABaseLockedByANodeIsNotReached) {
  host_.config.NodeCount = 2;  // real locks between nodes
  Build("SUB GENERAL\r\n");
  int fd = testing_support::HoldLock(dir_ / "MSG/GENERAL.HDR", 0, 12);
  ASSERT_GE(fd, 0);
  RunResult r = RunOnce();
  close(fd);
  EXPECT_EQ(r.exitCode, 69) << r.output;
  EXPECT_TRUE(Has(r.output, "korridan: subboard GENERAL still lacks 1 message of announcement 1 "
                            "(its message base did not open)"))
      << r.output;
  EXPECT_TRUE(Index() == kWithNew);
  EXPECT_EQ(Messages("GENERAL"), 0u);

  RunResult again = RunOnce();
  EXPECT_EQ(again.exitCode, 0) << again.output;
  EXPECT_TRUE(Has(again.output, kHatched)) << again.output;
  EXPECT_EQ(Messages("GENERAL"), 1u);
}

TEST_F(OutcomeRun, OneOfTwoReachedKeepsTheNamesAndNamesTheOther) {
  bases_[1].writeText = false;
  Build("SUB GENERAL\r\nSUB FILES\r\n");
  RunResult r = RunOnce();
  EXPECT_EQ(r.exitCode, 69) << r.output;
  EXPECT_TRUE(Has(r.output, "Closing Files..\nkorridan: subboard FILES still lacks 1 message of "
                            "announcement 1 (its message base did not open"))
      << r.output;
  EXPECT_FALSE(Has(r.output, "subboard GENERAL still lacks")) << r.output;
  EXPECT_EQ(Messages("GENERAL"), 1u);
  EXPECT_EQ(Index().size(), kOldIndex.size() + 49);
  RunResult again = RunOnce();
  EXPECT_EQ(again.exitCode, 69) << again.output;
  EXPECT_TRUE(Has(again.output, kHatched)) << again.output;
  EXPECT_EQ(Messages("GENERAL"), 1u);
}

// Nothing to reach: without a SUB line the complete announcement is the
// run's whole work, even when the host files cannot be opened; a run that
// counts no file (every new entry "<ERROR>") posts nothing. Both keep
// their names and end with 0.
TEST_F(OutcomeRun, NothingToReachKeepsTheNamesAndEndsWithZero) {
  struct Case {
    const char* name;
    bool unreadable;
    std::string subs;
    bool userFile;
  };
  for (const Case& c : {Case{"no SUB line", false, "", true},
                        Case{"no SUB line, host files missing", false, "", false},
                        Case{"every new entry <ERROR>", true, "SUB GENERAL\r\n", true}}) {
    SCOPED_TRACE(c.name);
    Scene s;
    if (c.unreadable) {
      // A directory of the file's name: found, but its size is unreadable.
      std::remove((s.dir_ / "out/NEW.ZIP").c_str());
      MakeDirs(s.dir_ / "out/NEW.ZIP");
    }
    s.host_.writeUser = c.userFile;
    s.Build(c.subs);
    RunResult r = s.RunOnce();
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_FALSE(Has(r.output, "still lacks")) << r.output;
    EXPECT_EQ(s.Index().size(), kOldIndex.size() + 49);
    EXPECT_EQ(s.Messages("GENERAL"), 0u);
    EXPECT_TRUE(Has(s.RunOnce().output, kHatched));
  }
}

// A stop of the shared-file layer after GENERAL was reached: the names are
// kept, and the exit chain says that FILES still lacks the message.
TEST_F(OutcomeRun, AStopAfterASubboardWasReachedStillKeepsTheNames) {
  Build("SUB GENERAL\r\nSUB FILES\r\n");
  // The member tree of FILES has its root past the end: linking the
  // message into the addressee's mail ends the run.
  std::string mbr = ReadFile(dir_ / "MSG/FILES.MBR");
  mbr.replace(12, 4, Le32(99));
  WriteFile(dir_ / "MSG/FILES.MBR", mbr);
  RunResult r = RunOnce();
  EXPECT_EQ(r.exitCode, 2) << r.output;  // the shared-file layer's stop
  EXPECT_EQ(Messages("GENERAL"), 1u);
  EXPECT_EQ(Index().size(), kOldIndex.size() + 49) << r.output;
  EXPECT_TRUE(Has(r.output, PendingLine("FILES", "its save stopped the run"))) << r.output;
  // The delivery that stopped a run goes last: the next run's own message
  // reaches GENERAL before FILES stops it again.
  WriteFile(dir_ / "tic/C.TIC", TicText("AREA", "THIRD.ZIP", "Another file"));
  WriteFile(dir_ / "out/THIRD.ZIP", "t");
  RunResult again = RunOnce();
  EXPECT_EQ(again.exitCode, 2) << again.output;
  EXPECT_TRUE(Has(again.output, kHatched));
  EXPECT_EQ(Messages("GENERAL"), 2u);
  EXPECT_TRUE(Has(again.output, "korridan: subboard FILES still lacks 2 messages of announcements "
                                "1, 2 (its save stopped the run); the next run tries again\n"))
      << again.output;
}

// The index is checked before the first TIC: a file cut inside its last
// node (a link still leads there) is never written, and the sysop is told
// how to find and mend the damage.
TEST_F(OutcomeRun, ADamagedIndexEndsTheRunBeforeAnyTic) {
  Build("SUB GENERAL\r\n");
  const std::string cut = Header(0, 1, 0) + Node(0, 0, 2, "OLD.ZIP") +
                          Node(1, 0, 0, "ZIP.ZIP").substr(0, 30);
  WriteFile(dir_ / "Korridan.DAT", cut);
  RunResult r = RunOnce();
  EXPECT_EQ(r.exitCode, 100);
  const std::string head =
      "korridan: Korridan.DAT is damaged (link past the end of the file at node 1 (greater = 2, 1 "
      "node in the file)) and was left as it is; `korridan-inspect check` names the damage and "
      "`korridan-inspect repair` rebuilds the index\n"
      "I/O error: disk read error; read past end of file. corrupted file?\n"
      "Runtime error 100 at ";
  EXPECT_EQ(r.output.substr(0, head.size()), head) << r.output;
  const std::string about = "korridan: run-time error 100 was about Korridan.DAT\n";
  EXPECT_EQ(r.output.size(), head.size() + std::string("0000:0000.\n").size() + about.size())
      << r.output;
  EXPECT_TRUE(r.output.ends_with(about)) << r.output;
  EXPECT_TRUE(Index() == cut);
  EXPECT_FALSE(FileExistsOnHost(dir_ / "korridan.$$$"));
  EXPECT_EQ(Messages("GENERAL"), 0u);
}

// A pending file that fails its checks is never written: the run stops
// before the walk and says which tools show and mend it; nothing is
// announced, posted or indexed.
TEST_F(OutcomeRun, ADamagedPendingFileStopsTheRunBeforeTheWalk) {
  bases_[1].writeText = false;
  Build("SUB GENERAL\r\nSUB FILES\r\n");
  ASSERT_EQ(RunOnce().exitCode, 69);
  std::string pnd = ReadFile(dir_ / "Korridan.PND");
  ASSERT_GT(pnd.size(), 40u);
  pnd[40] = static_cast<char>(pnd[40] ^ 1);
  WriteFile(dir_ / "Korridan.PND", pnd);
  WriteFile(dir_ / "tic/C.TIC", TicText("AREA", "THIRD.ZIP", "Another file"));
  WriteFile(dir_ / "out/THIRD.ZIP", "t");
  const std::string index = Index();

  RunResult r = RunOnce();
  EXPECT_EQ(r.exitCode, 100) << r.output;
  const std::string head =
      "korridan: Korridan.PND is damaged (a delivery of announcement 1 has impossible counts) and "
      "was left as it is; `korridan-inspect pending` shows what it holds and `korridan-inspect "
      "repair` rebuilds it\n"
      "I/O error: disk read error; read past end of file. corrupted file?\n"
      "Runtime error 100 at ";
  EXPECT_EQ(r.output.substr(0, head.size()), head) << r.output;
  EXPECT_FALSE(Has(r.output, "Processing tic")) << r.output;
  EXPECT_TRUE(ReadFile(dir_ / "Korridan.PND") == pnd);
  EXPECT_TRUE(Index() == index);
  EXPECT_EQ(Messages("GENERAL"), 1u);
}

// An aside file that a write cut short left behind is removed by the next
// run, which then writes its own.
TEST_F(OutcomeRun, AnAsideFileLeftByACutShortWriteIsRemoved) {
  bases_[1].writeText = false;
  Build("SUB GENERAL\r\nSUB FILES\r\n");
  WriteFile(dir_ / "Korridan.PN$", "half written");
  RunResult r = RunOnce();
  EXPECT_EQ(r.exitCode, 69) << r.output;
  EXPECT_FALSE(FileExistsOnHost(dir_ / "Korridan.PN$"));
  EXPECT_TRUE(FileExistsOnHost(dir_ / "Korridan.PND"));
}

// What is pending is listed with an id per subboard; dropping it names the
// files that subboard will not get, and the next run ends with 0.
TEST_F(OutcomeRun, PendingListsAndDropGivesADeliveryUp) {
  bases_[1].writeText = false;
  Build("SUB GENERAL\r\nSUB FILES\r\n");
  ASSERT_EQ(RunOnce().exitCode, 69);

  SplitRunResult list = RunProgramSplit(INSPECT_BIN, dir_.path(), {"SLBBS"}, {"pending"});
  EXPECT_EQ(list.exitCode, 69) << list.err;
  EXPECT_TRUE(list.out.starts_with("1:FILES ")) << list.out;
  EXPECT_TRUE(Has(list.out, "  1 of 1 messages to post; NEW.ZIP\n")) << list.out;

  SplitRunResult dry = RunProgramSplit(KORRIDAN_BIN, dir_.path(), {"SLBBS"}, {"-n"});
  EXPECT_EQ(dry.exitCode, 69);
  EXPECT_TRUE(Has(dry.err, "korridan: subboard FILES still lacks 1 message of announcement 1; a "
                           "run tries again\n"))
      << dry.err;
  SplitRunResult preview = RunProgramSplit(INSPECT_BIN, dir_.path(), {"SLBBS"}, {"preview"});
  EXPECT_EQ(preview.exitCode, 69);
  EXPECT_TRUE(Has(preview.out, "=== subboard FILES still lacks 1 message of announcement 1\n"))
      << preview.out;

  SplitRunResult wrong =
      RunProgramSplit(INSPECT_BIN, dir_.path(), {"SLBBS"}, {"pending", "drop", "1:GENERAL"});
  EXPECT_EQ(wrong.exitCode, 1);
  SplitRunResult drop =
      RunProgramSplit(INSPECT_BIN, dir_.path(), {"SLBBS"}, {"pending", "drop", "1:files"});
  EXPECT_EQ(drop.exitCode, 0) << drop.err;
  EXPECT_EQ(drop.out, "Korridan.PND: gave up 1:FILES; FILES will not get NEW.ZIP\n");
  EXPECT_FALSE(FileExistsOnHost(dir_ / "Korridan.PND"));
  RunResult after = RunOnce();
  EXPECT_EQ(after.exitCode, 0) << after.output;
  EXPECT_EQ(Messages("GENERAL"), 1u);
}

// A repair keeps the announcements that still read whole and names the
// files of the one it cannot keep; the next run looks for each message
// before posting it, so that what was posted is not posted again.
TEST_F(OutcomeRun, RepairRebuildsADamagedPendingFile) {
  bases_[1].writeText = false;
  Build("SUB GENERAL\r\nSUB FILES\r\n");
  ASSERT_EQ(RunOnce().exitCode, 69);
  std::string pnd = ReadFile(dir_ / "Korridan.PND");
  // The last journal record damaged and another after it: the journal is
  // not believed.
  pnd[pnd.size() - 3] = static_cast<char>(pnd[pnd.size() - 3] ^ 1);
  pnd += pnd.substr(pnd.size() - 16);
  WriteFile(dir_ / "Korridan.PND", pnd);
  EXPECT_EQ(RunOnce().exitCode, 100);
  SplitRunResult repair = RunProgramSplit(INSPECT_BIN, dir_.path(), {"SLBBS"}, {"repair"});
  EXPECT_TRUE(Has(repair.out, "Korridan.PND: rebuilt with 1 announcements")) << repair.out;
  // Its base mended, FILES gets its message; GENERAL's is found, not posted again.
  bases_[1].writeText = true;
  WriteMessageBase(bases_[1]);
  RunResult r = RunOnce();
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(Messages("FILES"), 1u);
  EXPECT_EQ(Messages("GENERAL"), 1u);
}

// In one opening of the host files the earlier run's pending message goes
// first, then this run's own; under -q a delivery that succeeds is not on
// standard error.
TEST_F(OutcomeRun, EarlierPendingMessagesArePostedBeforeTheRunsOwn) {
  bases_[1].writeText = false;
  Build("SUB GENERAL\r\nSUB FILES\r\n");
  ASSERT_EQ(RunOnce().exitCode, 69);
  bases_[1].writeText = true;
  WriteMessageBase(bases_[1]);
  WriteFile(dir_ / "tic/C.TIC", TicText("AREA", "THIRD.ZIP", "Another file"));
  WriteFile(dir_ / "out/THIRD.ZIP", "t");
  RunResult r = RunOnce();
  EXPECT_EQ(r.exitCode, 0) << r.output;
  size_t earlier = r.output.find("korridan: announcement 1 of ");
  size_t own = r.output.find("Writing Message to General");
  EXPECT_NE(earlier, std::string::npos) << r.output;
  EXPECT_LT(earlier, own) << r.output;
  EXPECT_TRUE(Has(r.output, " posted to subboard FILES as message 1\n")) << r.output;
  EXPECT_EQ(Messages("FILES"), 2u);
  EXPECT_EQ(Messages("GENERAL"), 2u);
  EXPECT_FALSE(FileExistsOnHost(dir_ / "Korridan.PND"));

  // Again with FILES refused, then mended, under -q.
  WriteFile(dir_ / "tic/D.TIC", TicText("AREA", "FOURTH.ZIP", "Yet another"));
  WriteFile(dir_ / "out/FOURTH.ZIP", "f");
  std::string msg = ReadFile(dir_ / "MSG/FILES.MSG");
  std::remove((dir_ / "MSG/FILES.MSG").c_str());
  ASSERT_EQ(RunOnce().exitCode, 69);
  WriteFile(dir_ / "MSG/FILES.MSG", msg);
  SplitRunResult quiet = RunProgramSplit(KORRIDAN_BIN, dir_.path(), {"SLBBS"}, {"-q"});
  EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(Messages("FILES"), 3u);
}

}  // namespace
