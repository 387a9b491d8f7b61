#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace {

using testing_support::RunProgramSplit;
using testing_support::ScratchDir;

// The shipped example is what a new sysop copies: once its DRIVE line names
// a real directory it must read without a single warning.
TEST(ConfigurationEndToEnd, ShippedExampleReadsWithoutAWarning) {
  ScratchDir dir;
  std::string example =
      testing_support::ReadFile(std::string(KORRIDAN_SOURCE_DIR) + "/doc/KORRIDAN.CFG.example");
  const std::string drive = "DRIVE C: /srv/bbs";
  size_t at = example.find(drive);
  ASSERT_NE(at, std::string::npos);
  example.replace(at, drive.size(), "DRIVE C: " + (dir / "c"));
  testing_support::WriteFile(dir / "KORRIDAN.CFG", example);
  for (const char* sub : {"c/MAIL/TIC", "c/FILES/OUT", "c/FILES/HATCH"}) {
    std::filesystem::create_directories(dir / sub);
  }
  testing_support::WriteFile(dir / "c/MAIL/TIC/A.TIC", "Area NEWS\r\nFile A.ZIP\r\nDesc d\r\n");
  testing_support::WriteFile(dir / "c/FILES/HATCH/A.ZIP", "zz");
  auto r = RunProgramSplit(KORRIDAN_BIN, dir.path(), {"SLBBS"}, {"-n"});
  EXPECT_NE(r.out.find("-- 1 files totalling 2 bytes"), std::string::npos) << r.out;
  // Nothing before the summary; the host it names is not there, which the
  // check of the host says last (69).
  EXPECT_EQ(r.err.rfind("korridan: dry run, nothing written; a run would post to GENERAL, FILES\n",
                        0),
            0u)
      << r.err;
  EXPECT_EQ(r.exitCode, 69) << r.err;
}

}  // namespace
