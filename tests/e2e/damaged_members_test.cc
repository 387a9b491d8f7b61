// A run that posts into a base whose member tree is damaged: the damage is
// found before the save writes anything, so the base stays as it was. A
// member's mail fields are no such damage.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/announce_tree.h"
#include "support/bbs_build.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"
#include "check/msgbase_check.h"
#include "util/coding.h"

namespace {

using namespace testing_support;

// A two-node host with the one subboard GENERAL, whose base has `members`,
// and the configuration that posts into it.
MessageBaseSpec WriteGeneralSetup(const ScratchDir& dir, std::vector<std::string> members) {
  HostBbs host;
  host.config.NodeCount = 2;
  host.subboards = {{"GENERAL", "MSG\\", "General talk"}};
  WriteHost(host);
  MessageBaseSpec general{"GENERAL"};
  general.hostDir = "MSG";
  general.members = std::move(members);
  WriteMessageBase(general);
  WriteFile(dir / "KORRIDAN.CFG", "TIC tic\\\r\nOUTBOUND out\\\r\nFROM Hatch Robot\r\nSUB GENERAL\r\n");
  return general;
}

TEST(DamagedMembersRun, StopsBeforeTheFirstWriteOfTheSave) {
  struct Case {
    const char* name;
    int32_t right;  // ALICE's right link, on the way to ALL
  };
  const Case cases[] = {{"link back to the root", 1}, {"link beyond the records", 99}};
  for (const Case& c : cases) {
    ScratchDir dir;
    WriteGeneralSetup(dir, {"JOHN", "ALICE", "ZED"});  // records 1 to 3, JOHN the root
    std::string mbr = ReadFile(dir / "MSG/GENERAL.MBR");
    // Record 2 from byte 128 + 128; its right link at 5.
    coding::EncodeInt32(reinterpret_cast<uint8_t*>(mbr.data()) + 256 + 5, c.right);
    WriteFile(dir / "MSG/GENERAL.MBR", mbr);
    WriteFile(dir / "tic/A.TIC", TicText("NEWFILES", "NEW.ZIP", "A new file"));
    WriteFile(dir / "out/NEW.ZIP", std::string(2000, 'z'));
    const std::string hdr = ReadFile(dir / "MSG/GENERAL.HDR");
    const std::string msg = ReadFile(dir / "MSG/GENERAL.MSG");

    RunResult r = RunProgram(KORRIDAN_BIN, dir.path(), {"SLBBS"});
    EXPECT_EQ(r.exitCode, 2) << c.name << "\n" << r.output;
    EXPECT_NE(r.output.find("READ Error 100 on file MSG\\GENERAL.MBR"), std::string::npos)
        << c.name << "\n" << r.output;
    EXPECT_NE(r.output.find("MSG\\GENERAL.MBR is damaged: "), std::string::npos)
        << c.name << "\n" << r.output;
    EXPECT_TRUE(ReadFile(dir / "MSG/GENERAL.HDR") == hdr) << c.name;
    EXPECT_TRUE(ReadFile(dir / "MSG/GENERAL.MSG") == msg) << c.name;
    EXPECT_TRUE(ReadFile(dir / "MSG/GENERAL.MBR") == mbr) << c.name;
  }
}

// The member ALL's newest mail names a message that is not in the base
// (removed, or renumbered to one past the highest number): the run posts
// as ever, links no mail and leaves the member as it was.
TEST(DamagedMembersRun, AStaleNewestMailOfTheAddresseeIsNoDamage) {
  struct Case {
    const char* name;
    int32_t lastMail;
  };
  const Case cases[] = {{"one past the highest number", 2}, {"a removed message", 77}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    MessageBaseSpec general = WriteGeneralSetup(dir, {"ALL"});
    WriteFile(dir / "tic/A.TIC", TicText("NEWFILES", "FIRST.ZIP", "The first file"));
    WriteFile(dir / "out/FIRST.ZIP", std::string(2000, 'a'));
    ASSERT_EQ(RunProgram(KORRIDAN_BIN, dir.path(), {"SLBBS"}).exitCode, 0);

    // ALL's mail is message 1; its newest mail now names another.
    std::string mbr = ReadFile(dir / "MSG/GENERAL.MBR");
    auto* all = reinterpret_cast<uint8_t*>(mbr.data()) + general.memberDataStart;
    ASSERT_EQ(coding::DecodeInt32(all + member_record::kLastMail), 1);
    coding::EncodeInt32(all + member_record::kLastMail, c.lastMail);
    WriteFile(dir / "MSG/GENERAL.MBR", mbr);
    WriteFile(dir / "tic/B.TIC", TicText("NEWFILES", "SECOND.ZIP", "The second file"));
    WriteFile(dir / "out/SECOND.ZIP", std::string(3000, 'b'));

    SplitRunResult r = RunProgramSplit(KORRIDAN_BIN, dir.path(), {"SLBBS"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("damaged"), std::string::npos) << r.err;
    auto base = msgbase_check::ReadMessageBaseFiles(dir / "MSG/GENERAL");
    ASSERT_EQ(base.messages.size(), 2u) << base.Report();
    const auto* second = base.ByNumber(2);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->lines.size(), 0u);
    EXPECT_EQ(second->header.mailOlder, 0);
    EXPECT_EQ(base.ByNumber(1)->header.mailNewer, 0);
    EXPECT_TRUE(ReadFile(dir / "MSG/GENERAL.MBR") == mbr) << "the member changed";
  }
}

}  // namespace
