// Saving a message into a message base of any bytes, as the poster does.
//
// Input: an options byte, two 16-bit little-endian lengths (.HDR, .MSG),
// then the .HDR bytes, the .MSG bytes, and the rest is the .MBR file: the
// base of the subboard FUZZ. Options: bits 0-1 answer message number 1..3
// (0: a new thread), bit 2 addresses the message to a member instead of
// ALL.
//
// Checked: no crash and no hang on any bytes (damage ends the run). For a
// base that the reader finds whole: the save succeeds, the base is still
// whole and holds the old messages unchanged and the new one with its
// lines.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "host/host_config.h"
#include "host/subboards.h"
#include "msgbase/message_base.h"
#include "msgbase/message_text.h"
#include "msgbase/save_message.h"
#include "share/byte_file.h"
#include "share/multitasker.h"
#include "tools/bbs_build/host_builder.h"
#include "check/msgbase_check.h"

namespace {

const std::vector<std::string> kLines = {
    "\\gy    Area: \\whFUZZ", "the cat and you, nothing more", "--------  --------",
    "", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx end"};

std::string Slurp(const std::string& name) { return fuzz_support::ReadScratchFile(name); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  uint8_t options = data[0];
  auto [hdr, msg, mbr] = fuzz_support::SplitBaseFiles(
      std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  msgbase_check::BaseContents before = msgbase_check::ReadMessageBase(hdr, msg, mbr);

  fuzz_support::Session session;
  bbs_build::HostBbs host;
  host.subboards = {{"FUZZ", "MSG\\", "Fuzzed"}};
  bbs_build::WriteHost(host);
  fuzz_support::WriteScratchFile("MSG/FUZZ.HDR", hdr);
  fuzz_support::WriteScratchFile("MSG/FUZZ.MSG", msg);
  fuzz_support::WriteScratchFile("MSG/FUZZ.MBR", mbr);

  ShareStartup();
  HostConfigStartup();
  MessageBaseStartup();
  int32_t record = 0;
  bool opened = false;
  MessageHeader header;
  header.fromName = "Hatch Robot";
  header.toName = (options & 4) != 0 ? "JOHN DOE" : "ALL";
  header.subject = "New files";
  header.postedTime = {14, 37};
  header.postedDate = {95, 6, 15};
  int32_t replyTo = -static_cast<int32_t>(options & 3);
  auto end = fuzz_support::Guarded([&] {
    FUZZ_CHECK(LoadHostConfig({HostFile::Config}));
    LoadSubboards(DirectoryKind::Subboards);
    opened = OpenMessageBase("FUZZ", ActiveBase(), kAllBaseFiles);
    if (!opened) return;
    MessageText text;
    ClearText(text);
    for (const std::string& line : kLines) AddLine(text, line);
    record = SaveMessage(ActiveBase(), text, header, replyTo, false, true);
    ClearText(text);
    CloseMessageBase(ActiveBase());
  });
  CloseMessageBase(ActiveBase());
  CloseHostConfig();
  FreeSubboards();
  SetSharingEnabled(false);
  SetWaitMethod(0);
  if (!before.whole()) return 0;

  FUZZ_CHECK_MSG(!end, "saving into a whole base ended the run with " +
                           std::to_string(end ? end->code : 0) + "\n" + session.console());
  // A whole base of another layout is refused at open, which is no fault.
  if (!opened) return 0;
  FUZZ_CHECK_MSG(record > 0, "nothing was saved into a whole base\n" + session.console());
  msgbase_check::BaseContents after = msgbase_check::ReadMessageBase(
      Slurp("MSG/FUZZ.HDR"), Slurp("MSG/FUZZ.MSG"), Slurp("MSG/FUZZ.MBR"));
  FUZZ_CHECK_MSG(after.whole(), "a whole base was damaged by a save:\n" + after.Report());
  FUZZ_CHECK(after.messages.size() == before.messages.size() + 1);
  const msgbase_check::StoredMessage* saved = after.ByNumber(header.number);
  FUZZ_CHECK(saved != nullptr && saved->record == record);
  FUZZ_CHECK_MSG(saved->lines == kLines, "the saved lines do not read back");
  for (const msgbase_check::StoredMessage& m : before.messages) {
    const msgbase_check::StoredMessage* now = after.ByNumber(m.header.number);
    FUZZ_CHECK(now != nullptr && now->lines == m.lines);
  }
  return 0;
}
