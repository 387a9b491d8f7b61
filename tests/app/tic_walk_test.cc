#include "app/tic_walk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/dos_errors.h"
#include "platform/dos_names.h"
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
    console::SetNoteCapture(&notes_);
  }
  testing_support::ScratchDir dir_;
  std::string notes_;
};

// The walk of the fixture's tree, from "tic\".
const std::vector<std::string> kTreeOrder = {
    "tic\\.HIDDEN.TIC", "tic\\ROOT.TIC",     "tic\\A\\A1.TIC",      "tic\\A\\A2.TIC",
    "tic\\A\\DEEP\\D1.TIC", "tic\\B\\B1.TIC", "tic\\DIR.TIC\\IN.TIC",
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
  EXPECT_EQ(notes_, "");
}

struct LinkCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> links;  // link, target
  std::vector<std::string> order;
  const char* notes;
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class TicWalkLinks : public TicWalkTest, public ::testing::WithParamInterface<LinkCase> {};

// Links make the tree a graph: every directory is entered once, the root
// included, and the first of two names for one directory is the one walked.
TEST_P(TicWalkLinks, EveryDirectoryOnceInWalkOrder) {
  const LinkCase& c = GetParam();
  for (const auto& [link, target] : c.links) {
    ASSERT_EQ(symlink(target, (dir_ / link).c_str()), 0) << link;
  }
  WalkTicTree("tic\\", "*.TIC", 63, &Record);
  EXPECT_EQ(visited, c.order);
  EXPECT_EQ(notes_, c.notes);
}

INSTANTIATE_TEST_SUITE_P(
    Graphs, TicWalkLinks,
    ::testing::Values(
        LinkCase{"LoopToItself", {{"tic/LOOP", "."}}, kTreeOrder,
                 "korridan: TIC walk: tic\\LOOP not entered, it is tic\\ again\n"},
        LinkCase{"LinksToParents",
                 {{"tic/A/DEEP/UP", "../.."}, {"tic/A/DEEP/BACK", ".."}},
                 kTreeOrder,
                 "korridan: TIC walk: tic\\A\\DEEP\\BACK not entered, it is tic\\A again\n"
                 "korridan: TIC walk: tic\\A\\DEEP\\UP not entered, it is tic\\ again\n"},
        LinkCase{"TwoNamesFirstListedWalked",
                 {{"tic/AB", "B"}},
                 {"tic\\.HIDDEN.TIC", "tic\\ROOT.TIC", "tic\\A\\A1.TIC", "tic\\A\\A2.TIC",
                  "tic\\A\\DEEP\\D1.TIC", "tic\\AB\\B1.TIC", "tic\\DIR.TIC\\IN.TIC"},
                 "korridan: TIC walk: tic\\B not entered, it is tic\\AB again\n"},
        // A link that leads nowhere, or to itself, is no entry at all.
        LinkCase{"DeadAndSelfLinksAreNoEntries",
                 {{"tic/SELF", "SELF"}, {"tic/A/GONE", "nowhere"}},
                 kTreeOrder,
                 ""},
        // A link to a file is that file; one to nowhere is no entry.
        LinkCase{"LinksToFilesAreFiles",
                 {{"tic/B/LNK.TIC", "../ROOT.TIC"}, {"tic/A/DEAD.TIC", "nowhere.tic"}},
                 {"tic\\.HIDDEN.TIC", "tic\\ROOT.TIC", "tic\\A\\A1.TIC", "tic\\A\\A2.TIC",
                  "tic\\A\\DEEP\\D1.TIC", "tic\\B\\B1.TIC", "tic\\B\\LNK.TIC",
                  "tic\\DIR.TIC\\IN.TIC"},
                 ""},
        LinkCase{"LinkOutOfTheTreeIsWalked",
                 {{"tic/OUT", "../TICKET"}},
                 {"tic\\.HIDDEN.TIC", "tic\\ROOT.TIC", "tic\\A\\A1.TIC", "tic\\A\\A2.TIC",
                  "tic\\A\\DEEP\\D1.TIC", "tic\\B\\B1.TIC", "tic\\DIR.TIC\\IN.TIC",
                  "tic\\OUT\\T.TIC"},
                 ""}),
    [](const auto& p) { return std::string(p.param.name); });

std::vector<std::string> hostNames;
std::vector<std::string> listed;
int fileStatuses = 0;

void RecordSpelling(const dos::DirEntry& entry, const std::string& directory) {
  visited.push_back(directory + entry.name);
  hostNames.push_back(entry.hostName);
}

// Each directory is listed once for both of its searches, its entries' kinds
// come from the listing (no status a file), and the handler gets
// the host's spelling of each name beside DOS's.
TEST_F(TicWalkTest, OneListingADirectoryAndTheHostsSpelling) {
  WriteFile(dir_ / "tic/low/mixed.tic", "Area X\r\n");
  WriteFile(dir_ / "tic/low/Other.Tic", "Area X\r\n");
  std::vector<std::string> more;
  for (int i = 10; i < 40; ++i) {
    WriteFile(dir_ / ("tic/low/f" + std::to_string(i) + ".tic"), "Area X\r\n");
    more.push_back("tic\\LOW\\F" + std::to_string(i) + ".TIC");
  }
  hostNames.clear();
  listed.clear();
  fileStatuses = 0;
  dos::calls.hostListKinds = [](const std::string& dir, std::vector<dos::HostEntry>* entries) {
    listed.push_back(dir);
    return dos::NativeCalls().hostListKinds(dir, entries);
  };
  dos::calls.hostStatus = [](const std::string& path, dos::HostStatus* out) {
    // Any TIC file: the directory DIR.TIC is one to be entered.
    std::string upper = dos::UpperAscii(path);
    if (upper.size() > 4 && upper.compare(upper.size() - 4, 4, ".TIC") == 0 &&
        upper.find("DIR.TIC", upper.size() - 7) == std::string::npos) {
      ++fileStatuses;
    }
    return dos::NativeCalls().hostStatus(path, out);
  };
  WalkTicTree("tic\\", "*.TIC", 63, &RecordSpelling);
  std::vector<std::string> order = kTreeOrder;
  order.insert(order.end(), more.begin(), more.end());
  order.insert(order.end(), {"tic\\LOW\\MIXED.TIC", "tic\\LOW\\OTHER.TIC"});
  EXPECT_EQ(visited, order);
  ASSERT_EQ(hostNames.size(), order.size());
  EXPECT_EQ(hostNames[0], ".HIDDEN.TIC");
  EXPECT_EQ(hostNames[7], "f10.tic");
  EXPECT_EQ(hostNames[37], "mixed.tic");
  EXPECT_EQ(hostNames[38], "Other.Tic");
  std::vector<std::string> sorted = listed;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
  // tic, A, DEEP, B, DIR.TIC, EMPTY, low: the hidden .HIDE is not entered.
  EXPECT_EQ(listed.size(), 7u);
  // At most one status a search, of its first answer: not one a TIC.
  EXPECT_LE(fileStatuses, 2 * 7);
  EXPECT_EQ(notes_, "");
}

// 1,000 nested directories: each level adds two characters to the path, so
// the walk goes down until the searches of a directory would no longer fit
// DOS's 67 characters, names that directory once and comes back.
TEST_F(TicWalkTest, DeepTreeEndsAtTheLengthLimit) {
  // One mkdir a level: the whole path at once is more than some hosts take.
  std::string dos = "low";
  std::string made = dir_ / "low";
  ASSERT_EQ(mkdir(made.c_str(), 0777), 0);
  std::vector<std::string> dosDirs;
  for (int i = 0; i < 1000; ++i) {
    dos += "\\D";
    dosDirs.push_back(dos);
    made += "/D";
    ASSERT_EQ(mkdir(made.c_str(), 0777), 0) << i;
  }
  // Level 29 is the deepest whose search, "<dir>\\*.TIC", has 67 characters.
  ASSERT_EQ(dosDirs[28].size() + 6, 67u);
  for (int level : {1, 29, 30, 1000}) {
    std::string h = "low";
    for (int i = 0; i < level; ++i) h += "/D";
    WriteFile(dir_ / (h + "/T.TIC"), "Area X\r\n");
  }
  WalkTicTree("low\\", "*.TIC", 63, &Record);
  EXPECT_EQ(visited, (std::vector<std::string>{dosDirs[0] + "\\T.TIC", dosDirs[28] + "\\T.TIC"}));
  EXPECT_EQ(notes_, "korridan: TIC walk: " + dosDirs[29] + " not entered, its path is too long for DOS\n");
}

TEST_F(TicWalkTest, RootTooLongForDosIsNotWalked) {
  std::string root = "tic\\" + std::string(60, 'x') + "\\";
  WalkTicTree(root, "*.TIC", 63, &Record);
  EXPECT_TRUE(visited.empty());
  EXPECT_EQ(notes_, "korridan: TIC walk: " + root + " not walked, its path is too long for DOS\n");
}

// A directory that cannot be identified cannot be shown to be new: it is
// left out, said so, and the rest of the tree is walked.
TEST_F(TicWalkTest, DirectoryWithoutIdentityIsLeftOut) {
  dos::calls.fileId = [](const std::string& path, dos::FileId* out) {
    if (path == "tic\\A") return static_cast<int>(dos::kGeneralFailure);
    return dos::NativeCalls().fileId(path, out);
  };
  WalkTicTree("tic\\", "*.TIC", 63, &Record);
  EXPECT_EQ(visited, (std::vector<std::string>{"tic\\.HIDDEN.TIC", "tic\\ROOT.TIC", "tic\\B\\B1.TIC",
                                               "tic\\DIR.TIC\\IN.TIC"}));
  EXPECT_EQ(notes_, "korridan: TIC walk: tic\\A not entered, general failure (DOS error 31) asking what it is\n");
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

// A directory that cannot be listed contributes nothing, as DOS search
// errors do, but not silently.
TEST_F(TicWalkTest, SearchErrorsAreNamed) {
  dos::calls.hostListKinds = [](const std::string& dir, std::vector<dos::HostEntry>* entries) {
    if (dir.size() >= 5 && dir.compare(dir.size() - 5, 5, "tic/A") == 0) {
      return static_cast<int>(dos::kGeneralFailure);
    }
    return dos::NativeCalls().hostListKinds(dir, entries);
  };
  bool lost = WalkTicTree("tic\\", "*.TIC", 63, &Record);
  EXPECT_EQ(visited, (std::vector<std::string>{"tic\\.HIDDEN.TIC", "tic\\ROOT.TIC", "tic\\B\\B1.TIC",
                                               "tic\\DIR.TIC\\IN.TIC"}));
  EXPECT_EQ(notes_,
            "korridan: TIC walk: search tic\\A\\*.TIC ended with general failure (DOS error 31); "
            "what it did not list is read by a later run\n"
            "korridan: TIC walk: search tic\\A\\*.* ended with general failure (DOS error 31); "
            "what it did not list is read by a later run\n");
  EXPECT_TRUE(lost);
  notes_.clear();
  dos::calls = dos::NativeCalls();
  EXPECT_FALSE(WalkTicTree("tic\\", "*.TIC", 63, &Record)) << notes_;
}

}  // namespace

namespace {

// A directory whose entries cannot be statused (one the host lets list but
// not search) fails both of its searches, although a listing tells the
// kinds of its entries.
TEST_F(TicWalkTest, EntriesThatCannotBeStatusedFailTheSearch) {
  dos::calls.hostStatus = [](const std::string& path, dos::HostStatus* out) {
    if (path.find("tic/A/") != std::string::npos) return static_cast<int>(dos::kAccessDenied);
    return dos::NativeCalls().hostStatus(path, out);
  };
  bool lost = WalkTicTree("tic\\", "*.TIC", 63, &Record);
  EXPECT_EQ(visited, (std::vector<std::string>{"tic\\.HIDDEN.TIC", "tic\\ROOT.TIC", "tic\\B\\B1.TIC",
                                               "tic\\DIR.TIC\\IN.TIC"}));
  EXPECT_EQ(notes_,
            "korridan: TIC walk: search tic\\A\\*.TIC ended with access denied (DOS error 5); "
            "what it did not list is read by a later run\n"
            "korridan: TIC walk: search tic\\A\\*.* ended with access denied (DOS error 5); "
            "what it did not list is read by a later run\n");
  EXPECT_TRUE(lost);
}

}  // namespace
