#include "app/modules.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "host/host_config.h"
#include "host/subboards.h"
#include "host/user_file.h"
#include "msgbase/message_base.h"
#include "platform/runtime.h"
#include "share/byte_file.h"
#include "share/multitasker.h"
#include "support/file_probe.h"
#include "support/module_state.h"
#include "support/msgbase_fixture.h"
#include "support/run_end.h"

namespace {

// Every close of a file is written into the console capture by name, so
// that the closes of the exit steps and the reporter's line show in the
// order they happened.
std::map<dos::Handle, std::string> names;
std::string* sink = nullptr;

class StartModulesTest : public testing_support::MessageBaseTest {
 protected:
  void SetUp() override {
    MessageBaseTest::SetUp();
    testing_support::ResetModuleState();  // the fixture's own start-ups
    names.clear();
    sink = &console_;
    dos::calls.open = [](const std::string& path, dos::Access access, dos::Handle* out) {
      int e = dos::NativeCalls().open(path, access, out);
      if (e == 0) names[*out] = path.substr(path.find_last_of('\\') + 1);
      return e;
    };
    dos::calls.close = [](dos::Handle h) {
      auto it = names.find(h);
      if (it != names.end()) *sink += "closed " + it->second + "\n";
      return dos::NativeCalls().close(h);
    };
  }
  void TearDown() override {
    sink = nullptr;
    MessageBaseTest::TearDown();
  }

  // The host loaded, its user file and a message base open: something for
  // every exit step to close.
  void OpenEverything() {
    UseBases({{"GENERAL"}});
    ASSERT_TRUE(OpenUserFile());
    ASSERT_TRUE(OpenBase("GENERAL"));
  }
};

TEST_F(StartModulesTest, TwoStartUpsEndTheRunOnceWithEveryStepInOrder) {
  StartModules();
  StartModules();
  OpenEverything();
  console_.clear();
  auto end = testing_support::ExpectRunEnd([] { rt::Halt(2); });
  EXPECT_EQ(end.code, 2);
  EXPECT_FALSE(end.runtimeError);
  // Last started first: message base, user file, host configuration, and
  // the reporter, once, after all of them.
  EXPECT_EQ(console_,
            "closed GENERAL.HDR\nclosed GENERAL.MSG\nclosed GENERAL.MBR\nclosed USER.SL2\n"
            "closed CONFIG.SL2\nDOS error: file not found; file must exist\n");
  EXPECT_TRUE(rt::ExitChainEmpty());
}

// The host's own files; the files of an open message base are the message
// base module's.
TEST_F(StartModulesTest, ASecondStartUpClosesTheHostFilesTheFirstLeftOpen) {
  StartModules();
  UseBases({{"GENERAL"}});
  ASSERT_TRUE(OpenUserFile());
  ASSERT_TRUE(LockShared(UserFile()));
  ASSERT_TRUE(OpenBase("GENERAL"));
  ASSERT_TRUE(LockShared(ActiveBase().headerFile));
  StartModules();
  EXPECT_TRUE(testing_support::OtherProcessCanLock("MSG/GENERAL.HDR"));
  EXPECT_FALSE(ActiveBase().headerFile.isOpen);
  for (const char* file : {"CONFIG.SL2", "USER.SL2", "MSG/GENERAL.HDR", "MSG/GENERAL.MSG",
                           "MSG/GENERAL.MBR"}) {
    EXPECT_EQ(testing_support::OpenHandlesOn(scratch_ / file), 0) << file;
  }
  EXPECT_TRUE(testing_support::OtherProcessCanLock("USER.SL2"));
  EXPECT_FALSE(UserFile().isOpen);
  // Nothing is left for the end of the run to close, and a normal end
  // says nothing.
  console_.clear();
  auto end = testing_support::ExpectRunEnd([] { rt::Halt(0); });
  EXPECT_EQ(end.code, 0);
  EXPECT_EQ(console_, "");
}

// Every fixture on DosTest relies on this: nothing of a run reaches the
// next test.
TEST_F(StartModulesTest, TheResetForgetsEverythingARunLeftBehind) {
  StartModules();
  testing_support::HostBbs host;
  host.config.NodeCount = 2;
  host.config.WaitMethod = 2;
  UseBases({{"GENERAL"}}, host);
  ASSERT_TRUE(OpenUserFile());
  ASSERT_TRUE(LockShared(UserFile()));
  ASSERT_TRUE(OpenBase("GENERAL"));
  ASSERT_TRUE(SharingEnabled());
  testing_support::ResetModuleState();
  EXPECT_TRUE(rt::ExitChainEmpty());
  EXPECT_FALSE(SharingEnabled());
  EXPECT_EQ(WaitMethod(), 0);
  EXPECT_EQ(HostConfig().NodeCount, 0);
  EXPECT_EQ(FirstSubboard(), nullptr);
  for (const char* file : {"CONFIG.SL2", "USER.SL2", "MSG/GENERAL.HDR", "MSG/GENERAL.MSG",
                           "MSG/GENERAL.MBR"}) {
    EXPECT_EQ(testing_support::OpenHandlesOn(scratch_ / file), 0) << file;
  }
  EXPECT_TRUE(testing_support::OtherProcessCanLock("USER.SL2"));
}

}  // namespace
