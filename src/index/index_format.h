// Layout of the hatched-file index Korridan.DAT and its codecs.
//
// Header at byte 0 (12 bytes, little-endian, signed 32-bit):
//   offset size field
//        0    4 payloadSize    bytes of payload after every node
//        4    4 rootNode       root of the tree, 0 = empty
//        8    4 firstFreeNode  head of the chain of reusable nodes, 0 = none
//
// Node n (numbered from 1) starts at 12 + (n - 1) * (49 + payloadSize):
//   offset size field
//        0    1 nodeFlag       0; written, never read
//        1    4 parent         0 for the root; next of the reusable chain
//        5    4 less           child with the lower keys, 0 = none
//        9    4 greater        child with the higher keys, 0 = none
//       13   36 key            counted string, capacity 35
//       49    - payload        payloadSize opaque bytes
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "util/coding.h"
#include "util/keys.h"

inline constexpr const char* kIndexFileName = "Korridan.DAT";

namespace index_file {

inline constexpr size_t kHeaderPayloadSize = 0;
inline constexpr size_t kHeaderRootNode = 4;
inline constexpr size_t kHeaderFirstFree = 8;
inline constexpr size_t kHeaderSize = kHeaderFirstFree + 4;
static_assert(kHeaderSize == 12);

inline constexpr size_t kKeyCapacity = 35;

inline constexpr size_t kNodeFlag = 0;
inline constexpr size_t kNodeParent = kNodeFlag + 1;
inline constexpr size_t kNodeLess = kNodeParent + 4;
inline constexpr size_t kNodeGreater = kNodeLess + 4;
inline constexpr size_t kNodeKey = kNodeGreater + 4;
inline constexpr size_t kNodeSize = kNodeKey + 1 + kKeyCapacity;
static_assert(kNodeKey == 13);
static_assert(kNodeSize == 49);

// The largest payload a file may ask for. Only files made elsewhere have
// one at all; a larger size is damage, and one insertion would otherwise
// write gigabytes of payload.
inline constexpr int32_t kMaxPayloadSize = 65535;

struct IndexHeader {
  int32_t payloadSize = 0;
  int32_t rootNode = 0;
  int32_t firstFreeNode = 0;
};

inline void EncodeIndexHeader(const IndexHeader& h, uint8_t* dst) {
  coding::EncodeInt32(dst + kHeaderPayloadSize, h.payloadSize);
  coding::EncodeInt32(dst + kHeaderRootNode, h.rootNode);
  coding::EncodeInt32(dst + kHeaderFirstFree, h.firstFreeNode);
}

inline IndexHeader DecodeIndexHeader(const uint8_t* src) {
  IndexHeader h;
  h.payloadSize = coding::DecodeInt32(src + kHeaderPayloadSize);
  h.rootNode = coding::DecodeInt32(src + kHeaderRootNode);
  h.firstFreeNode = coding::DecodeInt32(src + kHeaderFirstFree);
  return h;
}

// The key field is kept as stored, so that a node read and written back
// keeps its bytes, insignificant ones included.
struct IndexNode {
  uint8_t nodeFlag = 0;
  int32_t parent = 0;
  int32_t less = 0;
  int32_t greater = 0;
  std::array<uint8_t, 1 + kKeyCapacity> key{};
};

inline void EncodeNode(const IndexNode& n, uint8_t* dst) {
  dst[kNodeFlag] = n.nodeFlag;
  coding::EncodeInt32(dst + kNodeParent, n.parent);
  coding::EncodeInt32(dst + kNodeLess, n.less);
  coding::EncodeInt32(dst + kNodeGreater, n.greater);
  std::memcpy(dst + kNodeKey, n.key.data(), n.key.size());
}

inline IndexNode DecodeNode(const uint8_t* src) {
  IndexNode n;
  n.nodeFlag = src[kNodeFlag];
  n.parent = coding::DecodeInt32(src + kNodeParent);
  n.less = coding::DecodeInt32(src + kNodeLess);
  n.greater = coding::DecodeInt32(src + kNodeGreater);
  std::memcpy(n.key.data(), src + kNodeKey, n.key.size());
  return n;
}

// The characters of a stored key; a length byte above the capacity (a
// foreign or damaged file) counts as the capacity.
inline std::string_view StoredKey(const uint8_t* keyField) {
  size_t len = keyField[0] < kKeyCapacity ? keyField[0] : kKeyCapacity;
  return std::string_view(reinterpret_cast<const char*>(keyField + 1), len);
}
inline std::string_view NodeKey(const IndexNode& n) { return StoredKey(n.key.data()); }
// The key of an encoded node.
inline std::string_view RecordKey(const uint8_t* node) { return StoredKey(node + kNodeKey); }

// The first 8 bytes of a record's key as one number, zeros after its end:
// a lower number means a lower key; equal numbers leave it open. The key
// field holds 35 bytes after its length, so the 8 are always there.
inline uint64_t RecordKeyHead(const uint8_t* node) {
  const uint8_t* key = node + kNodeKey;
  size_t len = key[0] < kKeyCapacity ? key[0] : kKeyCapacity;
  // Read as one big-endian number.
  uint64_t v = 0;
  std::memcpy(&v, key + 1, sizeof v);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  if (len >= 8) return v;
  return len == 0 ? 0 : v & (~uint64_t{0} << (8 * (8 - len)));
}

// CompareKeys of two records' keys, most often settled by their heads.
inline int CompareRecordKeys(const uint8_t* a, const uint8_t* b) {
  uint64_t ha = RecordKeyHead(a);
  uint64_t hb = RecordKeyHead(b);
  if (ha != hb) return ha < hb ? -1 : 1;
  return CompareKeys(RecordKey(a), RecordKey(b));
}

// A node as an insertion builds it: flag 0, no children.
inline IndexNode NewNode(int32_t parent, std::string_view key) {
  IndexNode n;
  n.parent = parent;
  coding::EncodeCounted(n.key.data(), kKeyCapacity, key);
  return n;
}

// Keys are cut to the capacity before any use.
inline std::string_view CutKey(std::string_view key) { return key.substr(0, kKeyCapacity); }

}  // namespace index_file
