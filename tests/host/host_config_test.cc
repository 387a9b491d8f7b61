/*
 * Drives LoadHostConfig over real files in a scratch directory and checks which paths it probes,
 * what it takes from CONFIG.SL2, how it extends the node files and what a failed load leaves
 * behind. A typical test edits bbs_, writes it out with WriteHost and calls Load, while calls_
 * records the environment lookups, opens, closes and writes made on the way. Two bad endings are
 * told apart. A missing file makes the load return false, print nothing and leave its reason in
 * LastHostFailure; a version mismatch or an I/O error ends the run, and RunEnd catches that so the
 * exit code and console text can be compared.
 */
#include "host/host_config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/subboards.h"
#include "host/user_file.h"
#include "host_test_fixture.h"
#include "platform/dos_errors.h"
#include "platform/runtime.h"
#include "support/file_probe.h"

namespace {

using host_test::HostTest;
using testing_support::ReadFile;
using testing_support::WriteFile;

class HostConfigTest : public HostTest {};

TEST_F(HostConfigTest, ConfigInTheCurrentDirectoryLeavesSlbbsAloneAndHostDirEmpty) {
  bbs_.config.DataDir = "ELSEWHERE\\";  // no NODES.SL2 there: the host directory is next
  bbs_.config.WaitMethod = 2;
  WriteHost(bbs_);
  // A value that leads nowhere: if the load consulted it, envCalls or HostDir below would show it.
  calls_.slbbs = "C:\\NOT\\THIS";
  ASSERT_TRUE(Load());
  EXPECT_EQ(calls_.envCalls, 0);
  EXPECT_EQ(HostDir(), "");
  // The path has no directory part because the host directory is empty, which stands for the
  // current directory.
  EXPECT_EQ(NodesFile().path, "NODES.SL2");
  EXPECT_EQ(HostConfig().ConfigVersion, 200);
  EXPECT_EQ(WaitMethod(), 2);
  EXPECT_EQ(console_, "");
}

TEST_F(HostConfigTest, WaitMethodIsTheByteAtItsOwnOffset) {
  // The bytes of the file, not the builder's field, so that the offset is
  // checked against the layout and not against itself: the neighbours hold
  // values a byte read one off would take.
  WriteHost(bbs_);
  std::string bytes = ReadFile("CONFIG.SL2");
  // Guards the three indexed writes below, and 6858 is also the size the load insists on, so the
  // patched file still gets past the size check.
  ASSERT_EQ(bytes.size(), 6858u);
  bytes[815] = 7;
  bytes[816] = 2;
  bytes[817] = 9;
  WriteFile("CONFIG.SL2", bytes);
  ASSERT_TRUE(Load());
  EXPECT_EQ(WaitMethod(), 2);
  EXPECT_EQ(HostConfig().WaitMethod, 2);
}

TEST_F(HostConfigTest, SlbbsNamesTheSecondPlaceToLook) {
  // The second search reuses the same file name behind a prefix. Without SLBBS the prefix is
  // empty; "C:" gets no backslash and stays relative to the drive's current directory; a missing
  // backslash is added once. The 70-character value is cut to 60 characters before its backslash
  // is added.
  struct Case {
    std::optional<std::string> slbbs;
    std::string second;  // where the second search looks
  } cases[] = {
      {std::nullopt, "CONFIG.SL2"},
      {"C:\\BBS", "C:\\BBS\\CONFIG.SL2"},
      {"C:", "C:CONFIG.SL2"},
      {"C:\\BBS\\", "C:\\BBS\\CONFIG.SL2"},
      {std::string(70, 'X'), std::string(60, 'X') + "\\CONFIG.SL2"},
  };
  // Static so that the hook, a lambda without captures, can reach it.
  static std::vector<std::pair<std::string, int>> searches;
  dos::calls.findFirst = [](const std::string& pattern, uint8_t attr, dos::FindState*,
                            dos::DirEntry*) {
    searches.emplace_back(pattern, attr);
    // 2 is the DOS error for a file not found, so both searches fail and the load has to try every
    // place it knows.
    return 2;
  };
  for (const Case& c : cases) {
    HostConfigStartup();
    searches.clear();
    calls_.slbbs = c.slbbs;
    EXPECT_FALSE(Load());
    // An assertion that stops the test, since the lines below index both entries.
    ASSERT_EQ(searches.size(), 2u);
    EXPECT_EQ(searches[0].first, "CONFIG.SL2");
    EXPECT_EQ(searches[1].first, c.second);
    EXPECT_EQ(searches[1].second, 0x21) << "read-only and archive, not hidden or system";
  }
  EXPECT_EQ(console_, "");
}

TEST_F(HostConfigTest, HostFoundThroughSlbbsOnAMappedDrive) {
  dos::MapDrive('C', dir_.path());
  bbs_.configDir = dir_ / "BBS";
  bbs_.dataDir = dir_ / "BBS/DATA";
  bbs_.config.DataDir = "C:\\BBS\\DATA\\";
  WriteHost(bbs_);
  calls_.slbbs = "C:\\BBS";
  ASSERT_TRUE(Load());
  EXPECT_EQ(HostDir(), "C:\\BBS\\");
  // DataDir is tried before the host directory and does hold NODES.SL2 here, so the path comes
  // from DataDir and not from HostDir.
  EXPECT_EQ(NodesFile().path, "C:\\BBS\\DATA\\NODES.SL2");
}

TEST_F(HostConfigTest, ConfigOfAnotherSizeIsAVersionMismatchBeforeItIsOpened) {
  // One byte below and one above the accepted 6858, so a check for a minimum size alone would let
  // the second case through.
  for (size_t size : {size_t{6857}, size_t{6859}}) {
    HostConfigStartup();
    bbs_.configSize = size;
    WriteHost(bbs_);
    // Emptied after the host is written, so that what is checked below comes from the load alone.
    calls_.opened.clear();
    console_.clear();
    auto end = RunEnd([&] { Load(); });
    EXPECT_EQ(end.code, 1) << size;
    EXPECT_FALSE(end.runtimeError);
    EXPECT_EQ(console_, "Version mismatch -- Please run CONFIG program\n");
    // The list holds failed opens too, so an empty one means that no open was even tried: the size
    // comes from the directory search.
    EXPECT_TRUE(calls_.opened.empty()) << size;
  }
}

TEST_F(HostConfigTest, VersionBelowTwoHundredStopsAfterTheReadWithItsSettingsTaken) {
  // The highest version that is refused; the second half of the test loads the same host with 200,
  // the lowest that is accepted.
  bbs_.config.ConfigVersion = 199;
  bbs_.config.NodeCount = 2;
  bbs_.config.WaitMethod = 1;
  WriteHost(bbs_);
  auto end = RunEnd([&] { Load(); });
  EXPECT_EQ(end.code, 1);
  EXPECT_EQ(console_, "Version mismatch -- Please run CONFIG program\n");
  // The order inside the load is read, take settings, check version. Code that runs after such a
  // stop therefore sees the sharing flag and wait method of the refused file.
  EXPECT_TRUE(SharingEnabled()) << "set as soon as the record was read";
  EXPECT_EQ(WaitMethod(), 1);
  // One open means that the stop came before NODES.SL2 was reached.
  EXPECT_EQ(calls_.opens, 1);
  EXPECT_EQ(calls_.closes, 1) << "CONFIG.SL2 is closed by the stop";

  HostConfigStartup();
  bbs_.config.ConfigVersion = 200;
  WriteHost(bbs_);
  EXPECT_TRUE(Load());
}

TEST_F(HostConfigTest, MoreThanOneNodeSwitchesSharingOn) {
  // The count is signed: -3 is not more than one node. Compared as an unsigned word it would be
  // 65533 and would switch sharing on.
  struct Case {
    int16_t nodeCount;
    bool sharing;
  } cases[] = {{0, false}, {1, false}, {2, true}, {-3, false}};
  for (const Case& c : cases) {
    HostConfigStartup();
    CloseHostConfig();
    bbs_.config.NodeCount = c.nodeCount;
    // A node file holds NodeCount + 1 records, so record 0 is there to be read even when the count
    // is 0.
    bbs_.config.NodeNumber = 0;
    WriteHost(bbs_);
    // Preset to the opposite of what is expected, so that the load has to write the flag in both
    // directions and not just switch it on.
    SetSharingEnabled(!c.sharing);
    ASSERT_TRUE(Load()) << c.nodeCount;
    EXPECT_EQ(SharingEnabled(), c.sharing) << c.nodeCount;
    CloseHostConfig();
  }
}

TEST_F(HostConfigTest, NodeFileIsExtendedOverItsPartialRecordToHoldEveryNode) {
  bbs_.config.NodeCount = 4;
  bbs_.writeNodes = false;
  WriteHost(bbs_);
  // 300 bytes are two whole records of 128 and 44 bytes of a third. Four nodes plus record 0 need
  // 5 * 128 = 640 bytes, so writing starts at 256, over the partial record, and goes on at 384 and
  // 512.
  WriteFile("NODES.SL2", std::string(300, 'n'));
  calls_.writesAt.clear();
  ASSERT_TRUE(Load());
  std::vector<std::pair<int64_t, size_t>> expected = {{256, 128}, {384, 128}, {512, 128}};
  EXPECT_EQ(calls_.writesAt, expected);
  std::string nodes = ReadFile(dir_ / "NODES.SL2");
  EXPECT_EQ(nodes, std::string(256, 'n') + std::string(384, '\0'));
  // Record 1 starts at offset 128, inside the 256 bytes that were kept.
  EXPECT_EQ(NodeRecord()[0], 'n') << "node 1's record";
}

TEST_F(HostConfigTest, CompleteNodeFileIsNotWritten) {
  bbs_.config.NodeCount = 3;
  // Three nodes need four records, 512 bytes. The 50 bytes behind them are neither filled up to a
  // record nor cut off.
  bbs_.nodesSize = 4 * 128 + 50;
  WriteHost(bbs_);
  calls_.writesAt.clear();
  ASSERT_TRUE(Load());
  EXPECT_TRUE(calls_.writesAt.empty());
}

TEST_F(HostConfigTest, NodeNumberBeyondTheNodeFileEndsTheRunWithTheReadError) {
  bbs_.config.NodeCount = 1;
  // The file is sized by NodeCount and not by NodeNumber: two records end at 256, while record 5
  // would start at 5 * 128 = 640. The read finds nothing there, and that ends the run instead of
  // returning false.
  bbs_.config.NodeNumber = 5;
  WriteHost(bbs_);
  auto end = RunEnd([&] { Load(); });
  EXPECT_EQ(end.code, 2);
  EXPECT_EQ(console_, "READ Error 100 on file NODES.SL2\n");
}

TEST_F(HostConfigTest, MissingChatFileIsCreatedWithARecordPerNode) {
  bbs_.config.NodeCount = 2;
  bbs_.config.DataDir = "DATA\\";
  bbs_.dataDir = dir_ / "DATA";
  WriteHost(bbs_);
  ASSERT_TRUE(LoadHostConfig({HostFile::Config, HostFile::Nodes, HostFile::Chat}));
  EXPECT_EQ(ChatFile().path, "DATA\\CHAT.SL2");
  // Two nodes plus record 0 give three records of 512 bytes, all zero.
  EXPECT_EQ(ReadFile(dir_ / "DATA/CHAT.SL2"), std::string(3 * 512, '\0'));

  // With its own directory.
  CloseHostConfig();
  HostConfigStartup();
  bbs_.config.ChatDir = "CHAT\\";
  WriteHost(bbs_);
  testing_support::MakeDirs(dir_ / "CHAT");
  // Nodes is not asked for, so the number of chat records has to come from CONFIG.SL2 alone.
  ASSERT_TRUE(LoadHostConfig({HostFile::Config, HostFile::Chat}));
  EXPECT_EQ(ReadFile(dir_ / "CHAT/CHAT.SL2"), std::string(3 * 512, '\0'));
}

TEST_F(HostConfigTest, FailingLoadClosesWhatItOpenedAndPrintsNothing) {
  // Unlike a missing chat file, a missing NODES.SL2 is not created. The load opens CONFIG.SL2,
  // fails on the second file and closes the first again, hence one open and one close.
  bbs_.writeNodes = false;
  WriteHost(bbs_);
  EXPECT_FALSE(Load());
  EXPECT_EQ(calls_.opens, 1);
  EXPECT_EQ(calls_.closes, 1);
  CloseHostConfig();
  EXPECT_EQ(calls_.closes, 1) << "closing again is harmless";
  EXPECT_EQ(console_, "");
}

TEST_F(HostConfigTest, NoConfigAnywhereIsAQuietFailure) {
  EXPECT_FALSE(Load());
  // The environment is asked once, after the search in the current directory has failed.
  EXPECT_EQ(calls_.envCalls, 1);
  EXPECT_EQ(console_, "");
  // Kept for the caller to print: where a node would have found the file.
  EXPECT_EQ(LastHostFailure().file, "CONFIG.SL2");
  EXPECT_NE(LastHostFailure().text.find("SLBBS is not set"), std::string::npos)
      << LastHostFailure().text;
}

TEST_F(HostConfigTest, TheFailureNamesTheFileAndASuccessForgetsIt) {
  calls_.slbbs = "C:\\NOT\\THERE";
  EXPECT_FALSE(Load());
  EXPECT_NE(LastHostFailure().text.find("nor in C:\\NOT\\THERE\\ (from SLBBS)"),
            std::string::npos)
      << LastHostFailure().text;
  ResetHostConfig();  // forgets the directory SLBBS gave
  EXPECT_EQ(LastHostFailure().text, "");
  // Takes SLBBS away again, so that the loads below depend on the current directory alone.
  calls_.slbbs.reset();

  bbs_.writeNodes = false;
  WriteHost(bbs_);
  EXPECT_FALSE(Load());
  EXPECT_EQ(LastHostFailure().file, "NODES.SL2");
  EXPECT_NE(LastHostFailure().text.find("file not found (DOS error 2)"), std::string::npos)
      << LastHostFailure().text;

  bbs_.writeNodes = true;
  WriteHost(bbs_);
  EXPECT_TRUE(Load());
  EXPECT_EQ(LastHostFailure().file, "");
  EXPECT_EQ(LastHostFailure().text, "");
  EXPECT_EQ(console_, "");
}

// The header read of SUBBOARD.SL2, under its lock, fails once armed.
bool failHeaderRead = false;

int FailingHeaderRead(dos::Handle h, int64_t pos, void* buf, size_t count, size_t* done) {
  // Offset and length together pick out the header read; other reads pass through even while
  // armed. The returned code appears in the console line as Error 31.
  if (failHeaderRead && pos == 0 && count == 12) return dos::kGeneralFailure;
  return dos::NativeCalls().read(h, pos, buf, count, done);
}

// A stop of the shared-file layer in the middle of the host's loading:
// every host file the run had open is closed and unlocked by the exit
// steps, as another process and this process's descriptors show.
TEST_F(HostConfigTest, StopOfTheSharedFileLayerClosesAndUnlocksEveryHostFile) {
  struct Case {
    const char* name;
    bool damagedTree;  // else the header read fails under the lock
    const char* line;
  } cases[] = {
      {"damaged subboard tree", true, "READ Error 100 on file SUBBOARD.SL2\n"},
      {"header read failing under the lock", false, "READ Error 31 on file SUBBOARD.SL2\n"},
  };
  for (const Case& c : cases) {
    // Drops the exit steps left by the fixture or by the previous case, so that the two start-ups
    // below register theirs on an empty chain.
    rt::ResetExitChain();
    HostConfigStartup();
    UserFileStartup();
    bbs_.config.NodeCount = 2;  // real locks
    bbs_.subboards = {{"M", "X\\"}, {"C", "X\\"}, {"T", "X\\"}};
    WriteHost(bbs_);
    if (c.damagedTree) {
      testing_support::RecordFileImage image = testing_support::SubboardImage(bbs_.subboards);
      // Record 3 gets a right link to record 12 in a tree of three records, which the walk reports
      // as a read error.
      testing_support::SetLinks(image, 3, 0, 12);
      WriteFile("SUBBOARD.SL2", image.Bytes());
    }
    ASSERT_TRUE(Load()) << c.name;
    ASSERT_TRUE(OpenUserFile()) << c.name;
    // Armed only now, after the host and user files are open, so that the failure falls in
    // LoadSubboards.
    failHeaderRead = !c.damagedTree;
    dos::calls.read = &FailingHeaderRead;
    console_.clear();
    auto end = RunEnd([] { LoadSubboards(DirectoryKind::Subboards); });
    failHeaderRead = false;
    EXPECT_EQ(end.code, 2) << c.name;
    EXPECT_EQ(console_, c.line) << c.name;
    for (const char* file : {"CONFIG.SL2", "NODES.SL2", "USER.SL2", "SUBBOARD.SL2"}) {
      EXPECT_EQ(testing_support::OpenHandlesOn(dir_ / file), 0) << file << ", " << c.name;
      EXPECT_TRUE(testing_support::OtherProcessCanLockEveryByte(file)) << file << ", " << c.name;
    }
    FreeSubboards();
  }
}

// The node files are extended right after they open; a write that fails
// there ends the run with the file already in the exit step's care.
TEST_F(HostConfigTest, StopWhileExtendingANodeFileClosesIt) {
  for (const char* file : {"NODES.SL2", "CHAT.SL2"}) {
    rt::ResetExitChain();
    HostConfigStartup();
    bbs_.config.NodeCount = 3;
    // Both node files start empty, so each needs extending. In the second case NODES.SL2 is
    // extended without trouble and the failure comes at CHAT.SL2, with two other files already
    // open.
    bbs_.nodesSize = 0;
    WriteHost(bbs_);
    testing_support::WriteFile("CHAT.SL2", "");
    static std::string failing;
    failing = file;
    static dos::Handle failingHandle;
    failingHandle = dos::kNoHandle;
    dos::calls.open = [](const std::string& path, dos::Access access, dos::Handle* out) {
      int e = dos::NativeCalls().open(path, access, out);
      // The write hook sees only a handle, so the one belonging to the chosen file is noted when
      // it is opened.
      if (e == 0 && path == failing) failingHandle = *out;
      return e;
    };
    dos::calls.write = [](dos::Handle h, int64_t pos, const void* buf, size_t count, size_t* done) {
      // The write reports success but no bytes written. The short count alone has to be taken as
      // the failure, and it becomes WRITE Error 101.
      if (h == failingHandle) {
        *done = 0;
        return 0;
      }
      return dos::NativeCalls().write(h, pos, buf, count, done);
    };
    console_.clear();
    auto end = RunEnd([] { LoadHostConfig({HostFile::Config, HostFile::Nodes, HostFile::Chat}); });
    EXPECT_EQ(end.code, 2) << file;
    EXPECT_EQ(console_, std::string("WRITE Error 101 on file ") + file + "\n");
    for (const char* f : {"CONFIG.SL2", "NODES.SL2", "CHAT.SL2"}) {
      EXPECT_EQ(testing_support::OpenHandlesOn(dir_ / f), 0) << f << ", failing " << file;
    }
    dos::calls.open = dos::NativeCalls().open;
    dos::calls.write = dos::NativeCalls().write;
  }
}

TEST_F(HostConfigTest, StartingTwiceRegistersOneExitStep) {
  rt::ResetExitChain();  // the fixture's own start-up
  HostConfigStartup();
  HostConfigStartup();
  WriteHost(bbs_);
  ASSERT_TRUE(Load());
  // Only the closes made by the exit step are to be counted, not those made while loading.
  calls_.closes = 0;
  auto end = RunEnd([] { rt::Halt(2); });
  EXPECT_EQ(end.code, 2);
  EXPECT_EQ(calls_.closes, 2) << "CONFIG.SL2 and NODES.SL2, once each";
  EXPECT_TRUE(rt::ExitChainEmpty());
}

TEST_F(HostConfigTest, AddBackslashCompletesDirectories) {
  // The capacity is the longest length allowed: "ABCDEF" already fills 6 and stays as it is, while
  // "ABCDE" has room for one more. An empty string and a bare "C:" also stay, because a backslash
  // would turn the current directory into the root.
  struct Case {
    std::string in, out;
    size_t capacity;
  } cases[] = {
      {"", "", 255},           {"C:", "C:", 255},       {"C:\\BBS", "C:\\BBS\\", 255},
      {"BBS\\", "BBS\\", 255}, {"ABCDEF", "ABCDEF", 6}, {"ABCDE", "ABCDE\\", 6},
  };
  for (const Case& c : cases) {
    std::string s = c.in;
    AddBackslash(s, c.capacity);
    EXPECT_EQ(s, c.out) << c.in;
  }
}

}  // namespace

// The inspection tool looks up the host as the run does, but with --bbs it
// must not go on to SLBBS.
TEST_F(HostConfigTest, LocateHostConfigLooksAtSlbbsOnlyWhenAskedAndNothingIsHere) {
  std::filesystem::create_directories("BBS");
  // All zeros, so its version would be 0 and a load would stop. Locating goes by the file's
  // presence and size and does not look at the content.
  std::ofstream("BBS/CONFIG.SL2", std::ios::binary) << std::string(6858, '\0');
  struct Case {
    const char* dir;
    bool orEnvironment;
    bool found;
    const char* prefix;
  } cases[] = {
      {"", true, true, "BBS\\"},
      {"", false, false, ""},
      {"BBS", false, true, "BBS\\"},
      {"OTHER\\", true, false, "OTHER\\"},
  };
  calls_.slbbs = "BBS";
  for (const Case& c : cases) {
    std::string dir = c.dir;
    int64_t size = 0;
    EXPECT_EQ(LocateHostConfig(&dir, c.orEnvironment, &size), c.found) << c.dir << c.orEnvironment;
    EXPECT_EQ(dir, c.prefix) << c.dir << c.orEnvironment;
    if (c.found) {
      EXPECT_EQ(size, 6858);
    }
  }
}
