// A host BBS with message bases in a scratch directory, loaded the way the
// run loads it (host configuration, subboard list, message base module),
// for tests of the message base.
//
//   class SaveTest : public testing_support::MessageBaseTest {};
//   TEST_F(SaveTest, ...) {
//     UseBases({{"GENERAL"}});
//     ASSERT_TRUE(OpenBase("GENERAL"));
//     Save({"line one", "line two"});
//     auto base = ReadBase("GENERAL");
//   }
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/member_record.h"
#include "msgbase/message_base.h"
#include "msgbase/message_header.h"
#include "msgbase/message_text.h"
#include "platform/runtime.h"
#include "support/dos_fixture.h"
#include "support/bbs_build.h"
#include "check/msgbase_check.h"
#include "support/scratch_dir.h"

namespace testing_support {

// The message bases lie in the host directory MSG, the subboards' DOS
// directory MSG\.
inline constexpr const char* kBaseHostDir = "MSG";
inline constexpr const char* kBaseDosDir = "MSG\\";

std::unique_ptr<MessageText> MakeText(const std::vector<std::string>& lines);
// A header as the poster fills it: names, subject, a fixed date and time.
MessageHeader MakeHeader(const std::string& to = "ALL", const std::string& from = "SYSOP",
                         const std::string& subject = "Test");

// FindHeader and FindMember under the .HDR lock, as a save calls them.
int32_t FindHeaderLocked(MessageBase& base, BaseIndex index, int32_t key, MessageHeader* out);
int32_t FindMemberLocked(MessageBase& base, std::string_view name, MemberRecord* out);

class MessageBaseTest : public DosTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes the host (CONFIG.SL2, SUBBOARD.SL2 with one subboard per base,
  // USER.SL2) and the bases, and loads them; a base still open is closed. `host` is the starting point
  // for anything else of the host (node count, wait method).
  void UseBases(std::vector<MessageBaseSpec> bases, HostBbs host = HostBbs());
  bool OpenBase(const std::string& name);

  // SaveMessage of a text made of `lines` with `header`; answers the record.
  int32_t Save(const std::vector<std::string>& lines, MessageHeader header = MakeHeader(),
               int32_t replyTo = 0, bool assignStamp = true, MessageHeader* stored = nullptr);

  msgbase_check::BaseContents ReadBase(const std::string& name) const;
  std::string BasePath(const std::string& name, const std::string& extension) const;

  ScratchDir scratch_;
  std::vector<MessageBaseSpec> bases_;

 private:
};

// Whether a process of its own can take the DOS lock of a file's header
// bytes at once (the file is opened afresh there, so no lock of this
// process stands in for it).
bool OtherProcessCanLock(const std::string& dosPath);

}  // namespace testing_support
