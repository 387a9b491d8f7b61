/*
 * Opens, refuses, updates and closes message bases through ActiveBase, the state all these tests
 * share, and checks that state as well as the bytes on disk. UseBases sets up the bases first;
 * OpenBase then works through the header, text and member files in that order, and the isOpen
 * flags show how far it came when it fails. Other tests write index heads and base information and
 * read the raw header file back. The last two end the run through rt::Halt to see that the exit
 * step closes the base.
 */
#include "msgbase/message_base.h"

#include <gtest/gtest.h>

#include "host/host_config.h"
#include "host/subboards.h"
#include "support/msgbase_fixture.h"
#include "support/run_end.h"
#include "util/coding.h"

namespace {

using testing_support::MessageBaseSpec;

class MessageBaseFilesTest : public testing_support::MessageBaseTest {};

TEST_F(MessageBaseFilesTest, OpensTheThreeFilesAndRefreshesTheEntry) {
  MessageBaseSpec general{"GENERAL"};
  general.title = "General chatter";
  UseBases({general});
  ASSERT_TRUE(OpenBase("GENERAL"));
  EXPECT_EQ(ActiveBase().headerFile.file.path, "MSG\\GENERAL.HDR");
  EXPECT_EQ(ActiveBase().textFile.file.path, "MSG\\GENERAL.MSG");
  EXPECT_EQ(ActiveBase().memberFile.file.path, "MSG\\GENERAL.MBR");
  EXPECT_TRUE(ActiveBase().headerFile.isOpen && ActiveBase().textFile.isOpen &&
              ActiveBase().memberFile.isOpen);
  EXPECT_EQ(ActiveBase().info.title, "General chatter");
  EXPECT_EQ(ActiveBase().info.lastNumber, 0);  // a new base is empty
  EXPECT_EQ(FindSubboard("GENERAL")->title, "General chatter");
}

TEST_F(MessageBaseFilesTest, MissingTextFileLeavesTheHeaderFileOpen) {
  MessageBaseSpec general{"GENERAL"};
  general.title = "From the base";
  general.writeText = false;
  UseBases({general});
  EXPECT_FALSE(OpenBase("GENERAL"));
  EXPECT_TRUE(ActiveBase().headerFile.isOpen);
  // The title is stored in the header file, so the subboard entry is refreshed even though the
  // open fails at the next file.
  EXPECT_EQ(FindSubboard("GENERAL")->title, "From the base");
  EXPECT_FALSE(ActiveBase().textFile.isOpen);
  EXPECT_FALSE(ActiveBase().memberFile.isOpen);
  // The path is filled in although the member file was not opened.
  EXPECT_EQ(ActiveBase().memberFile.file.path, "MSG\\GENERAL.MBR");
}

TEST_F(MessageBaseFilesTest, OpeningAnotherBaseClosesTheFirst) {
  testing_support::HostBbs host;
  host.config.NodeCount = 2;
  UseBases({{"GENERAL"}, {"FILES"}}, host);
  ASSERT_TRUE(OpenBase("GENERAL"));
  ASSERT_TRUE(LockShared(ActiveBase().headerFile));
  ASSERT_TRUE(OpenBase("FILES"));
  EXPECT_EQ(ActiveBase().headerFile.file.path, "MSG\\FILES.HDR");
  // GENERAL's lock went with its handle.
  EXPECT_TRUE(testing_support::OtherProcessCanLock("MSG\\GENERAL.HDR"));
  CloseMessageBase(ActiveBase());
  EXPECT_FALSE(ActiveBase().headerFile.isOpen || ActiveBase().textFile.isOpen ||
               ActiveBase().memberFile.isOpen);
}

TEST_F(MessageBaseFilesTest, RefusesFilesOfAnotherLayout) {
  struct Case {
    const char* name;
    void (*change)(MessageBaseSpec&);
    // Whether the header file is still open after the refusal: a wrong layout of its own leaves it
    // closed, one in the text or member file leaves it open.
    bool headerOpen;
  };
  const Case cases[] = {
      {"header records of 255", [](MessageBaseSpec& s) { s.headerRecordLength = 255; }, false},
      {"header records over the indexes", [](MessageBaseSpec& s) { s.headerDataStart = 4236; },
       false},
      {"text records of 128", [](MessageBaseSpec& s) { s.textRecordLength = 128; }, true},
      {"member records of 256", [](MessageBaseSpec& s) { s.memberRecordLength = 256; }, true},
      {"member records over the tree header", [](MessageBaseSpec& s) { s.memberDataStart = 12; },
       true},
  };
  for (const Case& c : cases) {
    MessageBaseSpec layout{"GENERAL"};
    c.change(layout);
    UseBases({layout});
    EXPECT_FALSE(OpenBase("GENERAL")) << c.name;
    EXPECT_EQ(ActiveBase().headerFile.isOpen, c.headerOpen) << c.name;
    EXPECT_FALSE(ActiveBase().memberFile.isOpen) << c.name;
  }
}

TEST_F(MessageBaseFilesTest, IndexHeadsLieAtTheirBuckets) {
  UseBases({{"GENERAL"}});
  ASSERT_TRUE(OpenBase("GENERAL"));
  EXPECT_EQ(IndexBucket(1), 1);
  EXPECT_EQ(IndexBucket(1025), 1);
  EXPECT_EQ(IndexBucket(2049), 1);
  // Keys 1024 apart share a bucket, so the head written here for 1025 is the one read back for
  // bucket 1 at the end.
  WriteIndexHead(ActiveBase(), BaseIndex::NumberIndex, IndexBucket(1025), 77);
  WriteIndexHead(ActiveBase(), BaseIndex::StampIndex, IndexBucket(2049), 88);
  WriteIndexHead(ActiveBase(), BaseIndex::StampIndex, 1023, 99);
  std::string hdr = testing_support::ReadFile(BasePath("GENERAL", ".HDR"));
  auto at = [&](size_t pos) {
    return coding::DecodeInt32(reinterpret_cast<const uint8_t*>(hdr.data()) + pos);
  };
  // A head takes four bytes. The number index starts at 140, so bucket 1 lies at 140 + 4 = 144;
  // its 1024 heads end at 140 + 4096 = 4236, where the stamp index starts and puts its own bucket
  // 1 at 4240.
  EXPECT_EQ(at(144), 77);
  EXPECT_EQ(at(4240), 88);
  EXPECT_EQ(at(4236 + 4 * 1023), 99);
  EXPECT_EQ(ReadIndexHead(ActiveBase(), BaseIndex::NumberIndex, 1), 77);
}

TEST_F(MessageBaseFilesTest, BaseInfoIsWrittenBackWhole) {
  UseBases({{"GENERAL"}});
  // Bytes that nothing here interprets survive a read and a write.
  std::string hdr = testing_support::ReadFile(BasePath("GENERAL", ".HDR"));
  for (size_t i = 0; i < base_info::kSize; ++i) {
    // Steps of 7 give neighbouring bytes different values, so a byte that is shifted or cleared on
    // the way shows. The pattern must be on disk before OpenBase reads the block.
    hdr[base_info::kPosition + i] = static_cast<char>(i * 7 + 1);
  }
  testing_support::WriteFile(BasePath("GENERAL", ".HDR"), hdr);
  ASSERT_TRUE(OpenBase("GENERAL"));
  ActiveBase().info.messageCount = 5;
  WriteBaseInfo(ActiveBase());
  std::string after = testing_support::ReadFile(BasePath("GENERAL", ".HDR"));
  for (size_t i = 0; i < base_info::kSize; ++i) {
    // The four bytes of the changed count are the only ones allowed to differ.
    if (i >= base_info::kMessageCount && i < base_info::kMessageCount + 4) continue;
    ASSERT_EQ(after[base_info::kPosition + i], hdr[base_info::kPosition + i]) << "byte " << i;
  }
  // The place of the count is written out as 12 + 83 instead of taken from the constants, so that
  // a wrong constant shows.
  EXPECT_EQ(coding::DecodeInt32(reinterpret_cast<const uint8_t*>(after.data()) + 12 + 83), 5);
}

TEST_F(MessageBaseFilesTest, ExitStepClosesTheBaseAndReleasesItsLocks) {
  testing_support::HostBbs host;
  host.config.NodeCount = 2;
  UseBases({{"GENERAL"}}, host);
  ASSERT_TRUE(OpenBase("GENERAL"));
  ASSERT_TRUE(LockShared(ActiveBase().headerFile));
  // Locked twice on purpose: the exit step has to bring the depth to 0, not just one level down.
  ASSERT_TRUE(LockShared(ActiveBase().headerFile));
  ASSERT_FALSE(testing_support::OtherProcessCanLock("MSG\\GENERAL.HDR"));
  testing_support::CatchRunEnd catcher;
  try {
    rt::Halt(2);
  } catch (const testing_support::RunEnded& e) {
    EXPECT_EQ(e.code, 2);
  }
  EXPECT_FALSE(ActiveBase().headerFile.isOpen);
  EXPECT_EQ(ActiveBase().headerFile.lockDepth, 0);
  EXPECT_TRUE(testing_support::OtherProcessCanLock("MSG\\GENERAL.HDR"));
}

// Kept at namespace scope because the exit step that sets it is a lambda without captures.
bool earlierStepRan = false;

TEST_F(MessageBaseFilesTest, StartingTwiceRegistersOneExitStep) {
  rt::ResetExitChain();
  rt::AddExitStep([] { earlierStepRan = true; });
  earlierStepRan = false;
  // The second startup must not disturb the chain: on Halt the base still has to be closed and the
  // step added before both startups still has to run.
  MessageBaseStartup();
  MessageBaseStartup();
  UseBases({{"GENERAL"}});
  ASSERT_TRUE(OpenBase("GENERAL"));
  auto end = testing_support::ExpectRunEnd([] { rt::Halt(2); });
  EXPECT_EQ(end.code, 2);
  EXPECT_FALSE(ActiveBase().headerFile.isOpen);
  EXPECT_TRUE(earlierStepRan);
}

}  // namespace
