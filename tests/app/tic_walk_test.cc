#include "app/tic_walk.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "support/dos_fixture.h"
#include "support/scratch_dir.h"

namespace {

using testing_support::MakeDirs;
using testing_support::WriteFile;

std::vector<std::string> visited;

void Record(const dos::DirEntry& entry, const std::string& directory) {
  visited.push_back(directory + entry.name);
}

class TicWalkTest : public testing_support::DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    visited.clear();
    for (const char* f : {"tic/ROOT.TIC", "tic/B/B1.TIC", "tic/A/A2.TIC", "tic/A/A1.TIC",
                          "tic/A/DEEP/D1.TIC", "tic/A/NOTES.TXT", "tic/.HIDDEN.TIC",
                          "tic/.HIDE/X.TIC", "tic/DIR.TIC/IN.TIC", "TICKET/T.TIC",
                          "TICS.TIC", "OTHER.TIC"}) {
      WriteFile(dir_ / f, "Area X\r\n");
    }
    MakeDirs(dir_ / "tic/EMPTY");
  }
  testing_support::ScratchDir dir_;
};

TEST_F(TicWalkTest, DepthFirstFilesBeforeSubdirectories) {
  WalkTicTree("tic\\", "*.TIC", 63, &Record);
  EXPECT_EQ(visited, (std::vector<std::string>{
                         "tic\\.HIDDEN.TIC",  // hidden files are found
                         "tic\\ROOT.TIC",
                         "tic\\A\\A1.TIC",
                         "tic\\A\\A2.TIC",
                         "tic\\A\\DEEP\\D1.TIC",
                         "tic\\B\\B1.TIC",
                         "tic\\DIR.TIC\\IN.TIC",  // entered, never handled itself
                     }));
}

TEST_F(TicWalkTest, RootIsAPrefixNotADirectory) {
  // "tic" without a backslash: TIC*.TIC here, and every TIC* directory.
  WalkTicTree("tic", "*.TIC", 63, &Record);
  EXPECT_EQ(visited.front(), "TICS.TIC");
  EXPECT_NE(std::find(visited.begin(), visited.end(), "TIC\\ROOT.TIC"), visited.end());
  EXPECT_NE(std::find(visited.begin(), visited.end(), "TICKET\\T.TIC"), visited.end());
  EXPECT_EQ(std::find(visited.begin(), visited.end(), "OTHER.TIC"), visited.end());
}

TEST_F(TicWalkTest, EmptyRootIsTheCurrentDirectoryAndMissingRootFindsNothing) {
  WalkTicTree("", "*.TIC", 63, &Record);
  ASSERT_GE(visited.size(), 2u);
  EXPECT_EQ(visited[0], "OTHER.TIC");
  EXPECT_EQ(visited[1], "TICS.TIC");
  visited.clear();
  WalkTicTree("nowhere\\", "*.TIC", 63, &Record);
  WalkTicTree("Q:\\", "*.TIC", 63, &Record);
  EXPECT_TRUE(visited.empty());
}

}  // namespace
