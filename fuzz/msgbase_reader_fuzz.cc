// The message-base reader of the inspection tool on any three files.
//
// Input: two 16-bit little-endian lengths (.HDR, .MSG), then the .HDR
// bytes, the .MSG bytes, and the rest is the .MBR file.
//
// Checked: no crash and no hang on any bytes; what comes back is bounded
// by the files (no message or member invented beyond their records); the
// lookups and thread walks on the result end.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "check/msgbase_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  auto [hdr, msg, mbr] =
      fuzz_support::SplitBaseFiles(std::string_view(reinterpret_cast<const char*>(data), size));

  msgbase_check::BaseContents base = msgbase_check::ReadMessageBase(hdr, msg, mbr);
  // A header record is at least a few bytes and a member record too; the
  // smallest records of any layout still bound the counts by the sizes.
  FUZZ_CHECK(base.messages.size() <= hdr.size());
  FUZZ_CHECK(base.members.size() <= mbr.size());
  for (const msgbase_check::StoredMessage& m : base.messages) {
    FUZZ_CHECK(m.blocks.size() <= msg.size());
    FUZZ_CHECK(m.lines.size() == m.storedLines.size());
    FUZZ_CHECK(base.ByNumber(m.header.number) != nullptr);
    FUZZ_CHECK(msgbase_check::ThreadOrder(base, m.header.stamp).size() <= base.messages.size() + 1);
  }
  for (const msgbase_check::StoredMember& m : base.members) {
    FUZZ_CHECK(base.Member(m.member.name) != nullptr);
  }
  (void)base.Report();
  return 0;
}
