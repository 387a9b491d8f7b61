#include "app/outbound_dirs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/tic_entry.h"
#include "platform/dos.h"
#include "platform/drive_map.h"
#include "support/dos_fixture.h"
#include "support/scratch_dir.h"
#include "util/files.h"

namespace {

using testing_support::MakeDirs;
using testing_support::WriteFile;

class OutboundDirsTest : public testing_support::DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    dos::ForgetListings();
    unmapped_.clear();
    dos::SetUnmappedDriveReport([](char letter) { unmapped_ += letter; });
  }
  void TearDown() override {
    dos::SetUnmappedDriveReport(nullptr);
    dos::ForgetListings();
    DosTest::TearDown();
  }

  testing_support::ScratchDir dir_;
  static inline std::string unmapped_;
};

// Whatever a directory holds, the listing answers as a lookup of the one
// name does, and each answer is the one expected of it.
TEST_F(OutboundDirsTest, AnswersAsALookupOfTheName) {
  WriteFile(dir_ / "cases/Mixed.Zip", "1");
  WriteFile(dir_ / "cases/mixed.zip", "2");
  WriteFile(dir_ / "cases/plain.zip", "3");
  WriteFile(dir_ / "cases/noext", "4");
  WriteFile(dir_ / "hidden/.hid.zip", "h");
  MakeDirs(dir_ / "hidden/.secret");
  WriteFile(dir_ / "hidden/ro.zip", "r");
  chmod((dir_ / "hidden/ro.zip").c_str(), 0444);
  MakeDirs(dir_ / "subdir/Sub.zip");
  WriteFile(dir_ / "subdir/Sub.zip/inner.zip", "i");
  WriteFile(dir_ / "long/longfilename.zip", "l");
  WriteFile(dir_ / "long/a b.zip", "b");
  WriteFile(dir_ / "long/name.toolong", "t");
  WriteFile(dir_ / "long/short.zip", "s");
  WriteFile(dir_ / "links/target.zip", "t");
  ASSERT_EQ(symlink("target.zip", (dir_ / "links/link.zip").c_str()), 0);
  ASSERT_EQ(symlink("gone.zip", (dir_ / "links/dead.zip").c_str()), 0);
  ASSERT_EQ(symlink("loop.zip", (dir_ / "links/loop.zip").c_str()), 0);
  ASSERT_EQ(symlink("../subdir", (dir_ / "links/todir").c_str()), 0);
  ASSERT_EQ(symlink("/dev/null", (dir_ / "links/device").c_str()), 0);
  // Case variants where the one a lookup chooses is not there: the exact
  // spelling only when it is there at all, else the byte-wise first.
  WriteFile(dir_ / "variants/b.zip", "b");
  ASSERT_EQ(symlink("gone", (dir_ / "variants/B.ZIP").c_str()), 0);
  WriteFile(dir_ / "variants/C.ZIP", "c");
  ASSERT_EQ(symlink("gone", (dir_ / "variants/c.zip").c_str()), 0);
  WriteFile(dir_ / "variants/D.ZIP", "d");
  ASSERT_EQ(symlink("/dev/null", (dir_ / "variants/d.zip").c_str()), 0);
  ASSERT_EQ(mkfifo((dir_ / "variants/pipe").c_str(), 0644), 0);
  MakeDirs(dir_ / "empty");
  WriteFile(dir_ / "afile", "f");
  MakeDirs(dir_ / "drive/OUT");
  WriteFile(dir_ / "drive/OUT/onc.zip", "c");
  dos::MapDrive('C', dir_ / "drive");

  struct Case {
    std::string dir;
    std::vector<std::pair<std::string, bool>> lookups;  // name, expected
  };
  const Case cases[] = {
      {"cases\\",
       {{"MIXED.ZIP", true},
        {"mixed.zip", true},
        {"mIxEd.ZiP", true},
        {"PLAIN.ZIP", true},
        {"plain.zip", true},
        {"NOEXT", true},
        {"noext.", false},
        {"plain.zip ", false},
        {"other.zip", false},
        {"", false}}},
      {"hidden\\",
       {{".hid.zip", true},
        {".HID.ZIP", true},
        {"hid.zip", false},
        {".secret", true},
        {"RO.ZIP", true}}},
      {"subdir\\", {{"SUB.ZIP", true}, {"inner.zip", false}}},
      {"long\\",
       {{"longfilename.zip", false},
        {"LONGFILENAME.ZIP", false},
        {"LONGFI~1.ZIP", false},
        {"a b.zip", false},
        {"name.toolong", false},
        {"short.zip", true}}},
      {"links\\",
       {{"LINK.ZIP", true},
        {"dead.zip", false},
        {"loop.zip", false},
        {"TODIR", true},
        {"device", false}}},
      {"variants\\",
       {{"B.ZIP", false},
        {"b.zip", true},
        {"Bb.zip", false},
        {"b.ZIP", false},
        {"C.ZIP", true},
        {"c.zip", true},
        {"c.Zip", true},
        {"d.zip", false},
        {"D.Zip", true},
        {"pipe", false}}},
      {"empty\\", {{"any.zip", false}, {"", false}}},
      {"nodir\\", {{"any.zip", false}, {"", false}}},
      {"afile\\", {{"any.zip", false}}},
      {"C:\\out\\", {{"ONC.ZIP", true}, {"onc.zip", true}, {"none.zip", false}}},
      {"Q:\\", {{"any.zip", false}, {"", false}}},
      // OUTBOUND values that do not end in a separator, or hold a pattern
      // or a dot entry.
      {"cases\\mix", {{"ed.zip", true}, {"ED.ZIP", true}, {"x.zip", false}}},
      {"cas", {{"es", true}, {"es\\plain.zip", true}}},
      {"", {{"afile", true}, {"CASES", true}, {"none", false}}},
      {"cases\\*", {{".zip", true}, {".rar", false}}},
      {"C:\\", {{"", false}, {"out", true}}},
      {"C:\\.", {{"", true}}},
      {"C:\\out\\.", {{"", true}}},
      {"C:\\out\\..", {{"", true}}},
  };
  // Each directory in a table of its own, and all in one, asked in turn.
  OutboundDirs all;
  for (const Case& c : cases) {
    OutboundDirs outbound;
    for (const auto& [name, expected] : c.lookups) {
      bool lookup = FileExists(c.dir + name);
      EXPECT_EQ(outbound.Holds(c.dir, name), lookup) << c.dir << name;
      EXPECT_EQ(all.Holds(c.dir, name), lookup) << c.dir << name;
      EXPECT_EQ(lookup, expected) << c.dir << name;
    }
  }
  // The unmapped drive was reported once, as a lookup reports it.
  EXPECT_EQ(unmapped_, "Q");
}

// A directory that cannot be listed for a reason other than its absence is
// searched name by name, and its names are then found as a lookup finds
// them.
TEST_F(OutboundDirsTest, ADirectoryThatCannotBeListedIsSearchedByName) {
  WriteFile(dir_ / "out/EXACT.ZIP", "e");
  WriteFile(dir_ / "out/lower.zip", "l");
  struct Fault {
    const char* what;
    void (*inject)();
  };
  const Fault faults[] = {
      {"listing refused",
       [] {
         dos::calls.hostListKinds = [](const std::string&, std::vector<dos::HostEntry>*) {
           return 5;
         };
       }},
      {"listing fails part-way",
       [] {
         dos::calls.hostListKinds = [](const std::string&, std::vector<dos::HostEntry>*) {
           return 31;
         };
       }},
  };
  for (const Fault& f : faults) {
    dos::calls = dos::NativeCalls();
    dos::ForgetListings();
    f.inject();
    OutboundDirs outbound;
    for (const char* name : {"EXACT.ZIP", "exact.zip", "LOWER.ZIP", "lower.zip", "none.zip"}) {
      EXPECT_EQ(outbound.Holds("out\\", name), FileExists(std::string("out\\") + name))
          << f.what << ": " << name;
    }
  }
  // A plain lookup still finds the exact spelling without a listing.
  EXPECT_TRUE(OutboundDirs().Holds("out\\", "EXACT.ZIP"));
}

int listings = 0;
int statuses = 0;

class ListedOnceTest : public OutboundDirsTest {
 protected:
  void SetUp() override {
    OutboundDirsTest::SetUp();
    WriteFile(dir_ / "OUT1/FIRST.ZIP", "1");
    WriteFile(dir_ / "OUT2/SECOND.ZIP", "22");
    MakeDirs(dir_ / "OUT3");
    config_.outboundCount = 3;
    config_.outboundDirs[0] = "OUT1\\";
    config_.outboundDirs[1] = "OUT2\\";
    config_.outboundDirs[2] = "OUT3\\";
    listings = 0;
    statuses = 0;
    dos::calls.hostListKinds = [](const std::string& dir, std::vector<dos::HostEntry>* out) {
      if (dir.rfind("OUT", 0) == 0) ++listings;
      return dos::NativeCalls().hostListKinds(dir, out);
    };
    dos::calls.hostStatus = [](const std::string& path, dos::HostStatus* out) {
      if (path.find(".zip") != std::string::npos || path.find(".ZIP") != std::string::npos) {
        ++statuses;
      }
      return dos::NativeCalls().hostStatus(path, out);
    };
  }

  TicEntry Evaluate(const std::string& fileName) {
    WriteFile(dir_ / "IN.TIC", "Area FILES\r\nFile " + fileName + "\r\nDesc about it\r\n");
    return EvaluateTic("IN.TIC", config_, [](const std::string&) { return false; }, outbound_);
  }

  AnnouncerConfig config_;
  OutboundDirs outbound_;
};

TEST_F(ListedOnceTest, EachDirectoryIsListedOnceWhenFirstReached) {
  // Every file in the first directory: the others are never listed.
  for (int i = 0; i < 20; ++i) {
    TicEntry e = Evaluate(i % 2 ? "FIRST.ZIP" : "first.zip");
    EXPECT_EQ(e.verdict, TicVerdict::kAnnounce);
    EXPECT_EQ(e.path, i % 2 ? "OUT1\\FIRST.ZIP" : "OUT1\\first.zip");
    EXPECT_EQ(e.size, 1);
  }
  EXPECT_EQ(listings, 1);
  // Files the listing showed as files are sized by their open alone.
  EXPECT_EQ(statuses, 0);

  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(Evaluate("second.zip").path, "OUT2\\second.zip");
    EXPECT_EQ(Evaluate("none.zip").verdict, TicVerdict::kNotFound);
  }
  EXPECT_EQ(listings, 3);
}

}  // namespace
