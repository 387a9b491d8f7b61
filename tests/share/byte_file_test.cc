#include "share/byte_file.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/dos_errors.h"
#include "share_fakes.h"
#include "support/bbs_build.h"
#include "support/file_probe.h"

namespace {

class ByteFileTest : public share_test::ShareTest {};

// A transfer of a size refresh that fails ends the run; the second handle
// the refresh looked through is no exit step's to close, so it is closed
// before the run ends.
TEST_F(ByteFileTest, FailedRefreshLeavesNoSecondHandleOpen) {
  struct Case {
    const char* name;
    int read, write;  // the script of the refresh's one read and one write
    const char* line;
  } cases[] = {
      {"read through the second handle", dos::kGeneralFailure, 0, "READ Error 31 on file T.DAT\n"},
      {"write through the stale handle", 0, -1, "WRITE Error 101 on file T.DAT\n"},
  };
  for (const Case& c : cases) {
    testing_support::WriteFile("T.DAT", std::string(100, 'x'));
    ByteFile file;
    file.path = "T.DAT";
    ASSERT_EQ(OpenByteFile(file), 0);
    // This handle sees 40 bytes less than the second one.
    static dos::Handle stale;
    stale = file.handle;
    dos::calls.size = [](dos::Handle h, int64_t* out) {
      int e = dos::NativeCalls().size(h, out);
      if (h == stale) *out -= 40;
      return e;
    };
    if (c.read != 0) log_.readScript = {c.read};
    if (c.write != 0) log_.writeScript = {c.write};
    console_.clear();
    auto end = RunEnd([&] { RefreshFileSize(file); });
    EXPECT_EQ(end.code, 2) << c.name;
    EXPECT_EQ(console_, c.line) << c.name;
    EXPECT_EQ(testing_support::OpenHandlesOn(dir_ / "T.DAT"), 1) << c.name << ": only the first";
    CloseByteFile(file);
    dos::calls.size = dos::NativeCalls().size;
    log_.readScript.clear();
    log_.writeScript.clear();
  }
}

}  // namespace
