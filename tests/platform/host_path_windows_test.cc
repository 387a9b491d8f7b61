// How Windows host paths are taken apart: roots of drives and of shares,
// the program's "/" form, and names alike in any case.
#include <gtest/gtest.h>

#include <string>

#include "platform/host_path.h"

namespace {

namespace hp = dos::host_path;

TEST(WindowsHostPath, RootsOfDrivesSharesAndTheCurrentDrive) {
  struct Case {
    const char* path;
    size_t root;
    size_t inDosPath;  // a DOS path that names a host path of its own
  };
  const Case cases[] = {
      {"C:/BBS", 3, 0},        {"c:\\", 3, 0},          {"C:BBS", 0, 0},
      {"//srv/share/x", 12, 12}, {"\\\\srv\\share", 11, 11}, {"//srv", 1, 0},
      {"/BBS", 1, 0},          {"\\BBS", 1, 0},         {"BBS/MSG", 0, 0},
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hp::RootLength(c.path), c.root) << c.path;
    EXPECT_EQ(hp::HostRootInDosPath(c.path), c.inDosPath) << c.path;
  }
  EXPECT_EQ(hp::HostRoot("D:/bbs/node1"), "D:/");
  EXPECT_EQ(hp::HostRoot("//srv/share/bbs"), "//srv/share/");
}

TEST(WindowsHostPath, FormCaseAndDrivesThatMeanThemselves) {
  EXPECT_EQ(hp::Normal("D:\\BBS\\MSG"), "D:/BBS/MSG");
  EXPECT_EQ(hp::Normal("D:"), "D:/") << "the drive's root, not its current directory";
  EXPECT_EQ(hp::Shown("Z:/tmp/x/OUT/DIR.ZIP"), "Z:\\tmp\\x\\OUT\\DIR.ZIP")
      << "as the sysop reads it";
  EXPECT_TRUE(hp::SameText("D:\\Bbs", "d:/BBS"));
  EXPECT_FALSE(hp::SameText("D:/BBS", "D:/BBS2"));
  EXPECT_EQ(hp::UnmappedDrive(2), "C:/");
  EXPECT_EQ(hp::UnmappedDrive(26), "");
  EXPECT_EQ(hp::OwnDrive("e:/bbs"), 4);
  EXPECT_EQ(hp::OwnDrive("//srv/share"), -1);
}

}  // namespace
