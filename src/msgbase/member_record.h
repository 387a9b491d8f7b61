// A member of a subboard: one 128-byte record of the .MBR file, a node of
// the member tree (record_tree.h) keyed by the upper-case name.
//
//   offset size field
//      0    9  TreeNode   status, left, right
//      9    8  -
//     17   26  name       counted string[25], upper case; the tree's key
//     43   10  -
//     53    4  firstMail  number of the oldest message to the member; 0 = none
//     57    4  lastMail   number of the newest message to the member; 0 = none
//     61   67  -
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/record_tree.h"

namespace member_record {
inline constexpr size_t kName = 17;
inline constexpr size_t kNameCapacity = 25;
inline constexpr size_t kFirstMail = kName + kNameCapacity + 1 + 10;
inline constexpr size_t kLastMail = kFirstMail + 4;
inline constexpr size_t kSize = 128;
static_assert(tree_node::kSize <= kName);
static_assert(kFirstMail == 53 && kLastMail == 57);
static_assert(kLastMail + 4 <= kSize);
}  // namespace member_record

struct MemberRecord {
  TreeNode node;
  std::string name;
  int32_t firstMail = 0;
  int32_t lastMail = 0;
  std::array<uint8_t, member_record::kSize> raw{};  // the record as read
};

void DecodeMemberRecord(const uint8_t* src, MemberRecord* out);
void EncodeMemberRecord(const MemberRecord& m, uint8_t* dst);
