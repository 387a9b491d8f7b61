// The host configuration record: the single 6858-byte record of CONFIG.SL2.
// A file of any other size is of another version. Only these fields are
// read; every other byte is kept as read.
//
//   offset size field
//     57    2  NodeNumber     signed; the node whose NODES.SL2 record is read
//     59    2  NodeCount      signed; nodes of the host (highest node number)
//     61    2  ConfigVersion  signed; below 200 is refused
//    155   46  DataDir        counted string[45], prefix of the data files
//    201   46  ChatDir        counted string[45], directory of CHAT.SL2
//    816    1  WaitMethod     the clock of the pause (0, 1 or 2)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace bbs_config {
inline constexpr size_t kNodeNumber = 57;
inline constexpr size_t kNodeCount = 59;
inline constexpr size_t kConfigVersion = 61;
inline constexpr size_t kDataDir = 155;
inline constexpr size_t kDataDirCapacity = 45;
inline constexpr size_t kChatDir = kDataDir + kDataDirCapacity + 1;
inline constexpr size_t kChatDirCapacity = 45;
inline constexpr size_t kWaitMethod = 816;
inline constexpr size_t kSize = 6858;
static_assert(kChatDir == 201);
static_assert(kChatDir + kChatDirCapacity + 1 <= kWaitMethod);
inline constexpr int16_t kRequiredVersion = 200;
inline constexpr const char* kFileName = "CONFIG.SL2";
}  // namespace bbs_config

struct BbsConfig {
  int16_t NodeNumber = 0;
  int16_t NodeCount = 0;
  int16_t ConfigVersion = 0;
  std::string DataDir;
  std::string ChatDir;
  uint8_t WaitMethod = 0;
  std::array<uint8_t, bbs_config::kSize> raw{};  // the record as read
};

void DecodeBbsConfig(const uint8_t* src, BbsConfig* out);
// Writes the raw bytes, then the named fields over them.
void EncodeBbsConfig(const BbsConfig& c, uint8_t* dst);
