/*
 * Puts a host BBS with message bases on disk and then works on it through the program's own
 * modules. SetUp starts the share, host configuration and message base modules; UseBases writes
 * the files and loads them, and only then can OpenBase and Save work on the active base. ReadBase
 * and BasePath go by host path to the files themselves, so a test can compare what was stored with
 * what it asked for.
 */
#include "support/msgbase_fixture.h"

#include "host/host_config.h"
#include "host/subboards.h"
#include "msgbase/message_base.h"
#include "msgbase/save_message.h"
#include "platform/dos.h"
#include "platform/runtime.h"
#include "share/byte_file.h"
#include "share/shared_file.h"

namespace testing_support {

std::unique_ptr<MessageText> MakeText(const std::vector<std::string>& lines) {
  auto text = std::make_unique<MessageText>();
  ClearText(*text);
  for (const std::string& line : lines) AddLine(*text, line);
  return text;
}

MessageHeader MakeHeader(const std::string& to, const std::string& from,
                         const std::string& subject) {
  MessageHeader h;
  h.fromName = from;
  h.toName = to;
  h.subject = subject;
  h.postedTime = {14, 37};
  h.postedDate = {95, 6, 15};
  return h;
}

void MessageBaseTest::SetUp() {
  DosTest::SetUp();
  ShareStartup();
  HostConfigStartup();
  MessageBaseStartup();
}

void MessageBaseTest::TearDown() { DosTest::TearDown(); }

void MessageBaseTest::UseBases(std::vector<MessageBaseSpec> bases, HostBbs host) {
  // Whatever an earlier UseBases loaded is closed before the files are written anew, so a test may
  // call this more than once.
  CloseMessageBase(ActiveBase());
  CloseHostConfig();
  bases_ = std::move(bases);
  // A base and its subboard share one name: {"GENERAL"} gives a subboard GENERAL whose directory
  // is MSG\. `host` is a copy, so the caller's list does not grow.
  for (MessageBaseSpec& b : bases_) {
    b.hostDir = kBaseHostDir;
    host.subboards.push_back({b.name, kBaseDosDir, b.title});
    WriteMessageBase(b);
  }
  WriteHost(host);
  // A failed load returns from UseBases only; the calling test goes on, with the subboard list not
  // loaded.
  ASSERT_TRUE(LoadHostConfig({HostFile::Config}));
  LoadSubboards(DirectoryKind::Subboards);
}

bool MessageBaseTest::OpenBase(const std::string& name) {
  return OpenMessageBase(name, ActiveBase(), kAllBaseFiles);
}

// `header` is this method's own copy; `stored` receives it as it stands after the save.
int32_t MessageBaseTest::Save(const std::vector<std::string>& lines, MessageHeader header,
                              int32_t replyTo, bool assignStamp, MessageHeader* stored) {
  auto text = MakeText(lines);
  int32_t record = SaveMessage(ActiveBase(), *text, header, replyTo, false, assignStamp);
  DisposeText(text);
  if (stored != nullptr) *stored = header;
  return record;
}

msgbase_check::BaseContents MessageBaseTest::ReadBase(const std::string& name) const {
  return msgbase_check::ReadMessageBaseFiles(std::string(kBaseHostDir) + "/" + name);
}

std::string MessageBaseTest::BasePath(const std::string& name,
                                      const std::string& extension) const {
  return std::string(kBaseHostDir) + "/" + name + extension;
}

// A refused lock answers 0 without a search and leaves `out` untouched.
int32_t FindHeaderLocked(MessageBase& base, BaseIndex index, int32_t key, MessageHeader* out) {
  if (!LockShared(base.headerFile)) return 0;
  int32_t record = FindHeader(base, index, key, out);
  UnlockShared(base.headerFile);
  return record;
}

int32_t FindMemberLocked(MessageBase& base, std::string_view name, MemberRecord* out) {
  if (!LockShared(base.headerFile)) return 0;
  int32_t record = FindMember(base, name, out);
  UnlockShared(base.headerFile);
  return record;
}

}  // namespace testing_support
