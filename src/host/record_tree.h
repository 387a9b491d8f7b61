// The record trees of the host: SUBBOARD.SL2, FILEDIR.SL2 and a message
// base's member file are shared record files whose records are the nodes of
// a binary search tree.
//
//   TreeHeader (byte 12 of the file, after the FileHeader)
//   offset size field
//     12    4  root    signed; record number of the root, 0 = empty tree
//     16    8  -       not interpreted
//
//   TreeNode (first bytes of every record; the rest is the owner's)
//      0    1  status  the free-list status byte; not read here
//      1    4  left    signed; root of the left subtree, 0 = none
//      5    4  right   signed; root of the right subtree, 0 = none
#pragma once

#include <cstddef>
#include <cstdint>

#include "share/shared_file.h"
#include "util/coding.h"

namespace tree_header {
inline constexpr int32_t kPosition = 12;
inline constexpr size_t kRoot = 0;
inline constexpr size_t kSize = 12;
}  // namespace tree_header

namespace tree_node {
inline constexpr size_t kStatus = 0;
inline constexpr size_t kLeft = 1;
inline constexpr size_t kRight = 5;
inline constexpr size_t kSize = kRight + 4;
static_assert(kSize == 9);
}  // namespace tree_node

struct TreeHeader {
  int32_t root = 0;
};

struct TreeNode {
  uint8_t status = 0;
  int32_t left = 0;
  int32_t right = 0;
};

inline void DecodeTreeNode(const uint8_t* src, TreeNode* out) {
  out->status = src[tree_node::kStatus];
  out->left = coding::DecodeInt32(src + tree_node::kLeft);
  out->right = coding::DecodeInt32(src + tree_node::kRight);
}

inline void EncodeTreeNode(const TreeNode& n, uint8_t* dst) {
  dst[tree_node::kStatus] = n.status;
  coding::EncodeInt32(dst + tree_node::kLeft, n.left);
  coding::EncodeInt32(dst + tree_node::kRight, n.right);
}

enum class TreeOrder : uint8_t {
  Before = 0,  // the key belongs in the left subtree
  Found = 1,
  After = 2,  // the key belongs in the right subtree
};

// (key buffer, node record) -> where the key lies relative to the node.
using TreeCompare = TreeOrder (*)(const uint8_t* key, const uint8_t* node);

// The 12 bytes at byte 12; `out` must hold tree_header::kSize bytes.
void ReadTreeHeader(SharedFile& f, uint8_t* out);
int32_t TreeRoot(SharedFile& f);

// Searches the tree without a lock of its own. `key` is laid out like a
// record (at least recordLength bytes); when the key is found it receives
// the whole found record. Found: *last = the record, *parent = the record
// compared before it (0 at the root). Not found: *last = *parent = the
// record whose empty link ended the search (0 for an empty tree), and
// *result tells which link. Damaged links end the run (READ, code 100).
void SearchTree(SharedFile& f, uint8_t* key, TreeCompare compare, int32_t* last,
                int32_t* parent, TreeOrder* result);
