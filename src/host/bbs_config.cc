/*
 * Converts the host configuration record between its bytes and named fields, keeping the whole
 * record so that bytes without a field survive a round trip.
 */
#include "host/bbs_config.h"

#include <algorithm>

#include "util/coding.h"

// The caller must supply all 6858 bytes; no length is passed or checked here.
void DecodeBbsConfig(const uint8_t* src, BbsConfig* out) {
  std::copy(src, src + bbs_config::kSize, out->raw.begin());
  out->NodeNumber = coding::DecodeInt16(src + bbs_config::kNodeNumber);
  out->NodeCount = coding::DecodeInt16(src + bbs_config::kNodeCount);
  out->ConfigVersion = coding::DecodeInt16(src + bbs_config::kConfigVersion);
  out->DataDir = coding::DecodeCounted(src + bbs_config::kDataDir, bbs_config::kDataDirCapacity);
  out->ChatDir = coding::DecodeCounted(src + bbs_config::kChatDir, bbs_config::kChatDirCapacity);
  out->WaitMethod = src[bbs_config::kWaitMethod];
}

void EncodeBbsConfig(const BbsConfig& c, uint8_t* dst) {
  // Must come first: raw still holds the old field values, and copied later it would undo changes
  // made to the fields.
  std::copy(c.raw.begin(), c.raw.end(), dst);
  coding::EncodeInt16(dst + bbs_config::kNodeNumber, c.NodeNumber);
  coding::EncodeInt16(dst + bbs_config::kNodeCount, c.NodeCount);
  coding::EncodeInt16(dst + bbs_config::kConfigVersion, c.ConfigVersion);
  coding::EncodeCounted(dst + bbs_config::kDataDir, bbs_config::kDataDirCapacity, c.DataDir);
  coding::EncodeCounted(dst + bbs_config::kChatDir, bbs_config::kChatDirCapacity, c.ChatDir);
  dst[bbs_config::kWaitMethod] = c.WaitMethod;
}
