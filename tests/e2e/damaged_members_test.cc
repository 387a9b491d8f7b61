// A run that posts into a base whose member tree is damaged: the damage is
// found before the save writes anything, so the base stays as it was.
#include <gtest/gtest.h>

#include <string>

#include "support/announce_tree.h"
#include "support/bbs_build.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"
#include "util/coding.h"

namespace {

using namespace testing_support;

TEST(DamagedMembersRun, StopsBeforeTheFirstWriteOfTheSave) {
  struct Case {
    const char* name;
    int32_t right;  // ALICE's right link, on the way to ALL
  };
  const Case cases[] = {{"link back to the root", 1}, {"link beyond the records", 99}};
  for (const Case& c : cases) {
    ScratchDir dir;
    HostBbs host;
    host.config.NodeCount = 2;
    host.subboards = {{"GENERAL", "MSG\\", "General talk"}};
    WriteHost(host);
    MessageBaseSpec general{"GENERAL"};
    general.hostDir = "MSG";
    general.members = {"JOHN", "ALICE", "ZED"};  // records 1 to 3, JOHN the root
    WriteMessageBase(general);
    std::string mbr = ReadFile(dir / "MSG/GENERAL.MBR");
    // Record 2 from byte 128 + 128; its right link at 5.
    coding::EncodeInt32(reinterpret_cast<uint8_t*>(mbr.data()) + 256 + 5, c.right);
    WriteFile(dir / "MSG/GENERAL.MBR", mbr);
    WriteFile(dir / "tic/A.TIC", TicText("NEWFILES", "NEW.ZIP", "A new file"));
    WriteFile(dir / "out/NEW.ZIP", std::string(2000, 'z'));
    WriteFile(dir / "KORRIDAN.CFG", "TIC tic\\\r\nOUTBOUND out\\\r\nFROM Hatch Robot\r\nSUB GENERAL\r\n");
    const std::string hdr = ReadFile(dir / "MSG/GENERAL.HDR");
    const std::string msg = ReadFile(dir / "MSG/GENERAL.MSG");

    RunResult r = RunProgram(KORRIDAN_BIN, dir.path(), {"SLBBS"});
    EXPECT_EQ(r.exitCode, 2) << c.name << "\n" << r.output;
    EXPECT_NE(r.output.find("READ Error 100 on file MSG\\GENERAL.MBR"), std::string::npos)
        << c.name << "\n" << r.output;
    EXPECT_TRUE(ReadFile(dir / "MSG/GENERAL.HDR") == hdr) << c.name;
    EXPECT_TRUE(ReadFile(dir / "MSG/GENERAL.MSG") == msg) << c.name;
    EXPECT_TRUE(ReadFile(dir / "MSG/GENERAL.MBR") == mbr) << c.name;
  }
}

}  // namespace
