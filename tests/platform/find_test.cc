// Find-first/find-next, path resolution and opens over a real directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/dos_errors.h"
#include "platform/drive_map.h"
#include "support/dos_fixture.h"
#include "support/scratch_dir.h"

namespace {

using testing_support::MakeDirs;
using testing_support::ScratchDir;
using testing_support::WriteFile;

struct Listed {
  std::string name;
  uint8_t attr;
};

// Every entry a search lists, or the error of its find-first.
int List(const std::string& pattern, uint8_t mask, std::vector<Listed>* out) {
  out->clear();
  dos::FindState st;
  dos::DirEntry e;
  int r = dos::FindFirst(pattern, mask, &st, &e);
  int first = r;
  while (r == 0) {
    out->push_back({e.name, e.attr});
    r = dos::FindNext(&st, &e);
  }
  return first;
}

std::vector<std::string> Names(const std::vector<Listed>& l) {
  std::vector<std::string> n;
  for (const auto& x : l) n.push_back(x.name);
  return n;
}

class FindTest : public testing_support::DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    console::SetNoteCapture(&notes_);
    dos::ClearDriveMap();
    WriteFile(dir_ / "tree/b.tic", "b");
    WriteFile(dir_ / "tree/A.TIC", "a");
    WriteFile(dir_ / "tree/.hid.tic", "h");
    WriteFile(dir_ / "tree/longfilename.tic", "l");
    WriteFile(dir_ / "tree/notes.txt", "n");
    MakeDirs(dir_ / "tree/Sub");
    MakeDirs(dir_ / "tree/.secret");
    WriteFile(dir_ / "tree/ro.tic", "r");
    chmod((dir_ / "tree/ro.tic").c_str(), 0444);
  }
  void TearDown() override {
    dos::ClearDriveMap();
    console::SetNoteCapture(nullptr);
    DosTest::TearDown();
  }
  ScratchDir dir_;
  std::string notes_;
};

TEST_F(FindTest, ListsInByteOrderWithAttributeRules) {
  std::vector<Listed> l;
  ASSERT_EQ(List("tree\\*.*", 63, &l), 0);
  EXPECT_EQ(Names(l), (std::vector<std::string>{".", "..", ".HID.TIC", ".SECRET", "A.TIC",
                                                "B.TIC", "NOTES.TXT", "RO.TIC", "SUB"}));
  ASSERT_EQ(List("tree\\*.*", 0, &l), 0);  // normal files only
  EXPECT_EQ(Names(l), (std::vector<std::string>{"A.TIC", "B.TIC", "NOTES.TXT", "RO.TIC"}));
  ASSERT_EQ(List("tree/*.*", 48, &l), 0);  // directory + archive: no hidden entries
  EXPECT_EQ(Names(l),
            (std::vector<std::string>{".", "..", "A.TIC", "B.TIC", "NOTES.TXT", "RO.TIC", "SUB"}));
  ASSERT_EQ(List("TREE\\*.TIC", 63, &l), 0);
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(l[0].attr, dos::kAttrArchive | dos::kAttrHidden);
  EXPECT_EQ(l[3].name, "RO.TIC");
  EXPECT_EQ(l[3].attr, dos::kAttrArchive | dos::kAttrReadOnly);
}

TEST_F(FindTest, ErrorCodesAsDosGivesThem) {
  std::vector<Listed> l;
  EXPECT_EQ(List("tree\\*.ZIP", 63, &l), dos::kNoMoreFiles);
  EXPECT_EQ(List("tree\\NONE.TIC", 63, &l), dos::kFileNotFound);
  EXPECT_EQ(List("nodir\\*.TIC", 63, &l), dos::kPathNotFound);
  EXPECT_EQ(List("tree\\a.tic\\*.*", 63, &l), dos::kPathNotFound);
  EXPECT_EQ(List("Q:\\*.*", 63, &l), dos::kInvalidDrive);
  EXPECT_EQ(List("Q:\\X", 63, &l), dos::kInvalidDrive);
  // The sysop is told once per drive how to map it, beside the console.
  EXPECT_EQ(List("R:X", 63, &l), dos::kInvalidDrive);
  EXPECT_EQ(notes_,
            "Drive Q: is not mapped to a directory; add a line \"DRIVE Q: <directory>\" to "
            "KORRIDAN.CFG\n"
            "Drive R: is not mapped to a directory; add a line \"DRIVE R: <directory>\" to "
            "KORRIDAN.CFG\n");
  EXPECT_EQ(console_, "");
}

TEST_F(FindTest, DrivesAndCaseInsensitiveNames) {
  dos::MapDrive('c', dir_.path());
  std::vector<Listed> l;
  ASSERT_EQ(List("C:\\TREE\\SUB\\*.*", 16, &l), 0);
  EXPECT_EQ(Names(l), (std::vector<std::string>{".", ".."}));
  ASSERT_EQ(List("c:/Tree/B.TIC", 63, &l), 0);
  EXPECT_EQ(Names(l), std::vector<std::string>{"B.TIC"});
  // The root of a drive has no dot entries.
  ASSERT_EQ(List("C:\\*.*", 16, &l), 0);
  EXPECT_EQ(Names(l), std::vector<std::string>{"TREE"});
  // A leading backslash is the root of the current drive.
  ASSERT_EQ(chdir((dir_ / "tree").c_str()), 0);
  EXPECT_EQ(dos::CurrentDrive(), 2);
  ASSERT_EQ(List("\\TREE\\A.TIC", 63, &l), 0);
  ASSERT_EQ(List("C:SUB\\..\\B.TIC", 63, &l), 0);  // drive-relative
}

TEST_F(FindTest, OpensFollowDosRules) {
  dos::Handle h;
  EXPECT_EQ(dos::Open("tree\\RO.TIC", dos::Access::kReadWrite, &h), dos::kAccessDenied);
  ASSERT_EQ(dos::Open("tree\\RO.TIC", dos::Access::kReadOnly, &h), 0);
  dos::Close(h);
  EXPECT_EQ(dos::Open("tree\\sub", dos::Access::kReadOnly, &h), dos::kAccessDenied);
  EXPECT_EQ(dos::Open("tree\\none", dos::Access::kReadWrite, &h), dos::kFileNotFound);
  EXPECT_EQ(dos::Open("none\\none", dos::Access::kReadWrite, &h), dos::kPathNotFound);
  EXPECT_EQ(dos::Create("tree\\RO.TIC", &h), dos::kAccessDenied);
  // A name differing only in case opens the existing file.
  ASSERT_EQ(dos::Open("TREE\\a.tic", dos::Access::kReadWrite, &h), 0);
  char c = 0;
  size_t got = 0;
  EXPECT_EQ(dos::Read(h, 0, &c, 1, &got), 0);
  EXPECT_EQ(got, 1u);
  EXPECT_EQ(c, 'a');
  EXPECT_EQ(dos::Read(h, 5, &c, 1, &got), 0);
  EXPECT_EQ(got, 0u);
  dos::Close(h);
}

}  // namespace
