/*
 * Converts a member record between its stored bytes and a MemberRecord, which keeps the full
 * record in raw so that bytes without a field survive a decode followed by an encode.
 */
#include "msgbase/member_record.h"

#include <cstring>

#include "msgbase/record_codec.h"
#include "util/coding.h"

using namespace member_record;

void DecodeMemberRecord(const uint8_t* src, MemberRecord* out) {
  std::memcpy(out->raw.data(), src, kSize);
  DecodeTreeNode(src, &out->node);
  out->name = coding::DecodeCounted(src + kName, kNameCapacity);
  out->firstMail = coding::DecodeInt32(src + kFirstMail);
  out->lastMail = coding::DecodeInt32(src + kLastMail);
}

void EncodeMemberRecord(const MemberRecord& m, uint8_t* dst) {
  // The old bytes go down first; copied later, they would overwrite the node, name and mail
  // fields.
  std::memcpy(dst, m.raw.data(), kSize);
  EncodeTreeNode(m.node, dst);
  coding::KeepOrEncodeCounted(dst + kName, kNameCapacity, m.name);
  coding::EncodeInt32(dst + kFirstMail, m.firstMail);
  coding::EncodeInt32(dst + kLastMail, m.lastMail);
}
