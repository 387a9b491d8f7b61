// korridan-inspect repair on a BBS that a real run has posted into, with a
// text block left behind as a save killed after storing its text leaves it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/announce_tree.h"
#include "support/bbs_build.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"
#include "util/coding.h"

namespace {

using namespace testing_support;

// The four bytes here hold the number of the block that heads the free list. Block numbers start
// at 1, so LeakABlock subtracts one before it turns a number into a file offset.
constexpr size_t kFirstFree = 8;     // in the .MSG file header
constexpr size_t kBlocks = 256;      // the .MSG file's first block
constexpr size_t kBlockSize = 256;

class RepairRun : public ::testing::Test {
 protected:
  // Leaves one message in each base and one name in Korridan.DAT: a single TIC is announced, and
  // no AREAS line keeps it from either subboard. The counts that the tests expect from check rest
  // on this run. If it fails, the ASSERT ends the setup and gtest skips the test body.
  void SetUp() override {
    HostBbs host;
    host.config.NodeCount = 2;
    host.subboards = {{"GENERAL", "MSG\\", "General talk"}, {"FILES", "MSG\\", "New files"}};
    WriteHost(host);
    for (const char* name : {"GENERAL", "FILES"}) {
      MessageBaseSpec base{name};
      base.hostDir = "MSG";
      WriteMessageBase(base);
    }
    WriteFile(dir_ / "tic/A.TIC", TicText("NEWFILES", "NEW.ZIP", "A new file"));
    WriteFile(dir_ / "out/NEW.ZIP", std::string(2000, 'z'));
    WriteFile(dir_ / "KORRIDAN.CFG",
              "TIC tic\\\r\nOUTBOUND out\\\r\nFROM Hatch Robot\r\nSUB GENERAL\r\nSUB FILES\r\n");
    ASSERT_EQ(RunProgram(KORRIDAN_BIN, dir_.path(), {"SLBBS"}).exitCode, 0);
  }

  RunResult Inspect(const std::vector<std::string>& args) {
    return RunProgramWithArgs(INSPECT_BIN, args, dir_.path(), {"SLBBS"});
  }

  // Reads four bytes without a bounds check, so at + 4 must lie within bytes. SetInt has the same
  // precondition and changes the string in memory; the file changes when the caller writes it
  // back.
  int32_t Int(const std::string& bytes, size_t at) {
    return coding::DecodeInt32(reinterpret_cast<const uint8_t*>(bytes.data()) + at);
  }
  void SetInt(std::string& bytes, size_t at, int32_t v) {
    coding::EncodeInt32(reinterpret_cast<uint8_t*>(bytes.data()) + at, v);
  }

  // Takes the first free block of GENERAL.MSG off the list and writes text
  // into it, as a save does before its header is written. Answers it.
  int32_t LeakABlock() {
    std::string msg = ReadFile(dir_ / "MSG/GENERAL.MSG");
    int32_t block = Int(msg, kFirstFree);
    // Block 1 starts at 256, block 3 at 256 + 2 * 256 = 768.
    size_t at = kBlocks + static_cast<size_t>(block - 1) * kBlockSize;
    // A free block keeps the number of the next free one at its offset 2. That link has to move to
    // the list head before the text below overwrites the same bytes, or the rest of the list would
    // be lost too.
    SetInt(msg, kFirstFree, Int(msg, at + 2));
    msg[at] = 1;
    // Equals the six bytes stored from offset 2 on: four letters and two carriage returns. Putting
    // six bytes in place of six also keeps the later offsets.
    msg[at + 1] = 6;
    msg.replace(at + 2, 6, "lost\r\r");
    SetInt(msg, at + 252, 0);
    WriteFile(dir_ / "MSG/GENERAL.MSG", msg);
    return block;
  }

  ScratchDir dir_;
};

TEST_F(RepairRun, ReturnsALeakedBlockAndThenFindsNoneAnywhere) {
  LeakABlock();
  const std::string hdr = ReadFile(dir_ / "MSG/GENERAL.HDR");
  RunResult check = Inspect({"check", "GENERAL"});
  EXPECT_EQ(check.exitCode, 1) << check.output;

  // The name is given in lower case on purpose: it has to find GENERAL, and the output shows the
  // upper-case form.
  RunResult repair = Inspect({"repair", "general"});
  EXPECT_EQ(repair.exitCode, 0) << repair.output;
  EXPECT_EQ(repair.output, "GENERAL: 1 leaked text block returned to the free list\n");
  EXPECT_TRUE(ReadFile(dir_ / "MSG/GENERAL.HDR") == hdr) << "no message changes";

  RunResult again = Inspect({"repair"});
  EXPECT_EQ(again.exitCode, 0) << again.output;
  // Without a subboard the run's index is looked at too.
  EXPECT_EQ(again.output,
            "FILES: no leaked text blocks\nGENERAL: no leaked text blocks\n"
            "Korridan.DAT: sound, nothing changed\n");
  RunResult whole = Inspect({"check"});
  EXPECT_EQ(whole.exitCode, 0) << whole.output;
  EXPECT_EQ(whole.output,
            "FILES: whole, 1 messages\nGENERAL: whole, 1 messages\nKorridan.DAT: sound, 1 names\n");

  // The next run posts into the block that came back.
  WriteFile(dir_ / "tic/B.TIC", TicText("NEWFILES", "TWO.ZIP", "Another file"));
  WriteFile(dir_ / "out/TWO.ZIP", std::string(20, 't'));
  ASSERT_EQ(RunProgram(KORRIDAN_BIN, dir_.path(), {"SLBBS"}).exitCode, 0);
  EXPECT_EQ(Inspect({"check"}).exitCode, 0);
}

TEST_F(RepairRun, DamagedBaseIsNamedAndLeftUnwritten) {
  int32_t block = LeakABlock();
  // The free list comes back to its own head.
  std::string msg = ReadFile(dir_ / "MSG/GENERAL.MSG");
  int32_t head = Int(msg, kFirstFree);
  // The head's own link now names the head. With head 4, the bytes at 256 + 3 * 256 + 2 = 1026
  // hold 4, and following the links would go round for good.
  SetInt(msg, kBlocks + static_cast<size_t>(head - 1) * kBlockSize + 2, head);
  WriteFile(dir_ / "MSG/GENERAL.MSG", msg);

  RunResult r = Inspect({"repair"});
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_EQ(r.output, "FILES: no leaked text blocks\n"
                      "GENERAL: .MSG: free list comes back to record " + std::to_string(head) +
                          "\nGENERAL: damaged, nothing written\n"
                          "korridan-inspect: 1 base not whole\n"
                          "Korridan.DAT: sound, nothing changed\n");
  // msg holds both the leak and the loop, so equality means that the leaked block was not returned
  // either.
  EXPECT_TRUE(ReadFile(dir_ / "MSG/GENERAL.MSG") == msg) << "block " << block;

  EXPECT_EQ(Inspect({"repair", "NOWHERE"}).exitCode, 1);
  EXPECT_NE(Inspect({"--help"}).output.find("repair [SUBBOARD]"), std::string::npos);
}

TEST_F(RepairRun, FaultsOfAnotherKindAreLeftAndSaid) {
  LeakABlock();
  std::string hdr = ReadFile(dir_ / "MSG/GENERAL.HDR");
  // One message was posted here, so 7 contradicts the headers and gives the base a second fault
  // beside the leak.
  SetInt(hdr, 12 + 83, 7);  // messageCount of BaseInfo
  WriteFile(dir_ / "MSG/GENERAL.HDR", hdr);
  RunResult r = Inspect({"repair", "GENERAL"});
  EXPECT_EQ(r.exitCode, 1) << r.output;
  // The leak is mended although the count is wrong, yet the exit code stays 1 because the base is
  // still not whole.
  EXPECT_EQ(r.output, "GENERAL: 1 leaked text block returned to the free list\n"
                      "GENERAL: 1 fault that repair does not mend\n"
                      "korridan-inspect: GENERAL: `korridan-inspect check GENERAL` names them\n"
                      "korridan-inspect: 1 base not whole\n");
  EXPECT_TRUE(ReadFile(dir_ / "MSG/GENERAL.HDR") == hdr);
  RunResult check = Inspect({"check", "GENERAL"});
  EXPECT_NE(check.output.find("GENERAL: messageCount is 7 for 1 headers"), std::string::npos)
      << check.output;
}

}  // namespace
