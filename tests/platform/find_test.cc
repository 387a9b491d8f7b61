// Find-first/find-next, path resolution and opens over a real directory.
#include <gtest/gtest.h>
#include <fcntl.h>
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
    unmapped_.clear();
    dos::SetUnmappedDriveReport([](char letter) { unmapped_ += letter; });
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
    dos::SetUnmappedDriveReport(nullptr);
    DosTest::TearDown();
  }
  ScratchDir dir_;
  std::string notes_;
  static inline std::string unmapped_;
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
  // Each unmapped drive is reported once, for the program to tell the
  // sysop; nothing reaches the console or standard error from here.
  EXPECT_EQ(List("r:X", 63, &l), dos::kInvalidDrive);
  EXPECT_EQ(unmapped_, "QR");
  EXPECT_EQ(notes_, "");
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

// Faults in the host calls under path resolution and listings. Each
// lookup must answer a DOS error its callers already handle: a directory on
// the way that cannot be reached is "path not found", a file that cannot be
// statused gives the host's error, and a listing that failed is neither
// taken for an empty one nor remembered.
std::string faultPath;  // host path (or its end) at which the call fails
int faultCode = 0;

bool AtFault(const std::string& path) {
  return path.size() >= faultPath.size() &&
         path.compare(path.size() - faultPath.size(), faultPath.size(), faultPath) == 0;
}

int FailingStatus(const std::string& path, dos::HostStatus* out) {
  return AtFault(path) ? faultCode : dos::NativeCalls().hostStatus(path, out);
}
int FailingList(const std::string& dir, std::vector<std::string>* names) {
  return AtFault(dir) ? faultCode : dos::NativeCalls().hostList(dir, names);
}
int FailingCurrentDir(std::string*) { return faultCode; }

enum class Lookup { kFind, kOpen, kCreate, kFileId };

struct Check {
  Lookup lookup;
  const char* path;
  int expected;
};

struct FaultCase {
  const char* name;
  void (*install)();
  const char* at;
  int code;
  std::vector<Check> checks;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

int Look(Lookup lookup, const std::string& path) {
  dos::Handle h = dos::kNoHandle;
  dos::FindState st;
  dos::DirEntry e;
  dos::FileId id;
  int r = 0;
  switch (lookup) {
    case Lookup::kFind: return dos::FindFirst(path, 63, &st, &e);
    case Lookup::kOpen: r = dos::Open(path, dos::Access::kReadOnly, &h); break;
    case Lookup::kCreate: r = dos::Create(path, &h); break;
    case Lookup::kFileId: return dos::GetFileId(path, &id);
  }
  if (r == 0) dos::Close(h);
  return r;
}

class LookupFault : public FindTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(LookupFault, GivesAHandledDosError) {
  const FaultCase& c = GetParam();
  dos::MapDrive('C', dir_.path());
  faultPath = c.at;
  faultCode = c.code;
  c.install();
  for (const Check& k : c.checks) {
    EXPECT_EQ(Look(k.lookup, k.path), k.expected) << k.path;
  }
  // Nothing was made beside the file that could not be looked at.
  EXPECT_FALSE(testing_support::FileExistsOnHost(dir_ / "tree/a.tic"));
  // The fault leaves nothing behind: with the host answering again, every
  // lookup finds what is there.
  dos::calls = dos::NativeCalls();
  for (const Check& k : c.checks) {
    if (k.lookup == Lookup::kCreate) continue;
    EXPECT_EQ(Look(k.lookup, k.path), 0) << k.path;
  }
}

INSTANTIATE_TEST_SUITE_P(
    HostCalls, LookupFault,
    ::testing::Values(
        FaultCase{"StatusOfADirectoryOnTheWay",
                  [] { dos::calls.hostStatus = &FailingStatus; },
                  "tree",
                  dos::kGeneralFailure,
                  {{Lookup::kFind, "tree\\*.TIC", dos::kPathNotFound},
                   {Lookup::kFind, "tree\\A.TIC", dos::kPathNotFound},
                   {Lookup::kOpen, "tree\\A.TIC", dos::kPathNotFound},
                   {Lookup::kCreate, "tree\\a.tic", dos::kPathNotFound},
                   {Lookup::kFileId, "tree\\Sub", dos::kPathNotFound}}},
        FaultCase{"StatusOfTheFile",
                  [] { dos::calls.hostStatus = &FailingStatus; },
                  "tree/A.TIC",
                  dos::kAccessDenied,
                  {{Lookup::kFind, "tree\\A.TIC", dos::kAccessDenied},
                   {Lookup::kFind, "tree\\*.TIC", dos::kAccessDenied},
                   {Lookup::kOpen, "tree\\A.TIC", dos::kAccessDenied},
                   {Lookup::kCreate, "tree\\A.TIC", dos::kAccessDenied},
                   {Lookup::kFileId, "tree\\A.TIC", dos::kAccessDenied}}},
        FaultCase{"ListingOfTheDirectory",
                  [] { dos::calls.hostList = &FailingList; },
                  "tree",
                  dos::kGeneralFailure,
                  {{Lookup::kFind, "tree\\*.*", dos::kGeneralFailure},
                   // Names in another case are found through the listing.
                   {Lookup::kFind, "tree\\a.tic", dos::kPathNotFound},
                   {Lookup::kOpen, "tree\\a.tic", dos::kPathNotFound},
                   {Lookup::kCreate, "tree\\a.tic", dos::kPathNotFound},
                   {Lookup::kFileId, "TREE\\SUB", dos::kPathNotFound}}},
        FaultCase{"CurrentDirectory",
                  [] { dos::calls.hostCurrentDir = &FailingCurrentDir; },
                  "",
                  dos::kGeneralFailure,
                  // Off every drive: the root of the current drive is not
                  // the scratch directory's drive root any more.
                  {{Lookup::kFind, "\\TREE\\A.TIC", dos::kPathNotFound},
                   {Lookup::kOpen, "C:TREE\\A.TIC", 0}}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(FindTest, CurrentDriveOffEveryDriveWhenTheHostCannotSay) {
  dos::MapDrive('C', dir_.path());
  EXPECT_EQ(dos::CurrentDrive(), 2);
  faultCode = dos::kGeneralFailure;
  dos::calls.hostCurrentDir = &FailingCurrentDir;
  EXPECT_EQ(dos::CurrentDrive(), -1);
}

TEST_F(FindTest, IdentityOfOneDirectoryUnderTwoNames) {
  ASSERT_EQ(symlink("Sub", (dir_ / "tree/LINK").c_str()), 0);
  dos::FileId a, b, c;
  ASSERT_EQ(dos::GetFileId("tree\\Sub", &a), 0);
  ASSERT_EQ(dos::GetFileId("TREE\\LINK\\", &b), 0);
  ASSERT_EQ(dos::GetFileId("tree\\", &c), 0);
  EXPECT_EQ(a, b);
  EXPECT_FALSE(a == c);
  EXPECT_EQ(dos::GetFileId("tree\\NONE", &a), dos::kFileNotFound);
  EXPECT_EQ(dos::GetFileId("none\\NONE", &a), dos::kPathNotFound);
}

// Sizes past 2 GiB, as a sparse file gives them without the disk space.
TEST_F(FindTest, SizesPastTwoGibibytesAreTrue) {
  constexpr int64_t kThreeGib = int64_t{3} << 30;
  int fd = open((dir_ / "tree/BIG.ZIP").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, kThreeGib), 0);
  close(fd);
  std::vector<Listed> l;
  dos::FindState st;
  dos::DirEntry e;
  ASSERT_EQ(dos::FindFirst("tree\\BIG.ZIP", 63, &st, &e), 0);
  EXPECT_EQ(e.size, kThreeGib);
  dos::Handle h;
  ASSERT_EQ(dos::Open("tree\\big.zip", dos::Access::kReadOnly, &h), 0);
  int64_t size = 0;
  EXPECT_EQ(dos::FileSize(h, &size), 0);
  EXPECT_EQ(size, kThreeGib);
  dos::Close(h);
}

}  // namespace
