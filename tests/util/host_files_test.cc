// The tools' whole-file reads and writes on host paths.
#include "util/host_files.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/dos.h"
#include "platform/dos_errors.h"
#include "support/dos_fixture.h"
#include "support/scratch_dir.h"

namespace {

using testing_support::ScratchDir;

// Two of the tests go through real files below the scratch directory; the last puts its own
// function in the call table, so no file of the bound's size is needed.
class HostFilesTest : public testing_support::DosTest {
 protected:
  ScratchDir dir_;
};

TEST_F(HostFilesTest, WritesBelowNewDirectoriesAndReadsEveryByteBack) {
  // The explicit length keeps the bytes after the NUL; built from the literal alone, the string
  // would end at "A".
  std::string bytes("A\0\r\n\x1a\xff", 6);
  host_files::WriteFile(dir_ / "a/b/FILE.BIN", bytes);
  EXPECT_TRUE(host_files::FileExistsOnHost(dir_ / "a/b"));
  EXPECT_EQ(host_files::ReadFile(dir_ / "a/b/FILE.BIN"), bytes);
  // One byte over six: a write that did not truncate would leave five old bytes behind the "x".
  host_files::WriteFile(dir_ / "a/b/FILE.BIN", "x");
  EXPECT_EQ(host_files::ReadFile(dir_ / "a/b/FILE.BIN"), "x");
  EXPECT_FALSE(host_files::FileExistsOnHost(dir_ / "a/MISSING"));
}

TEST_F(HostFilesTest, FailuresThrowNamingThePath) {
  auto message = [](auto&& call) {
    try {
      call();
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
    // Reached when nothing was thrown, so a call that wrongly succeeds shows up as a text
    // mismatch.
    return std::string("no failure");
  };
  std::string missing = dir_ / "MISSING.BIN";
  EXPECT_EQ(message([&] { host_files::ReadFile(missing); }), "cannot read " + missing);
  host_files::WriteFile(dir_ / "plain", "x");
  // "plain" is a regular file, so no directory can be made in its place and both calls below must
  // fail.
  std::string below = dir_ / "plain/FILE.BIN";
  EXPECT_EQ(message([&] { host_files::WriteFile(below, "y"); }), "cannot write " + below);
  EXPECT_EQ(message([&] { host_files::MakeDirs(below); }),
            "cannot create " + below + ": DOS error 3");
}

// A file longer than the bound is refused whole, never handed on cut.
TEST_F(HostFilesTest, AFileLongerThanTheBoundIsAnErrorNamingIt) {
  // Static, so the lambda can set it without a capture; the reset matters when the test is
  // repeated in one process.
  static size_t asked;
  asked = 0;
  // Reports success with 16 bytes, so only the cut flag can cause the refusal.
  dos::calls.hostReadFile = [](const std::string&, size_t limit, std::string* out, bool* cut) {
    asked = limit;
    out->assign(16, 'x');
    *cut = true;
    return static_cast<int>(dos::kOk);
  };
  try {
    host_files::ReadFile("big/USER.SL2");
    FAIL() << "a cut file was read";
  } catch (const host_files::FileTooLong& e) {
    EXPECT_EQ(std::string(e.what()), "big/USER.SL2: longer than 64 MiB, not read");
  }
  EXPECT_EQ(asked, host_files::kMaxReadBytes);
}

}  // namespace
