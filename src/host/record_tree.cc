/*
 * Follows one path down a binary search tree kept in a shared file, starting at the root link in
 * the tree header. The caller's compare function alone decides the direction, so it must agree
 * with the order in which the tree was built.
 */
#include "host/record_tree.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "share/link_guard.h"

void ReadTreeHeader(SharedFile& f, uint8_t* out) {
  ReadAt(f.file, out, tree_header::kPosition, tree_header::kSize);
}

int32_t TreeRoot(SharedFile& f) {
  uint8_t bytes[tree_header::kSize];
  ReadTreeHeader(f, bytes);
  return coding::DecodeInt32(bytes + tree_header::kRoot);
}

void SearchTree(SharedFile& f, uint8_t* key, TreeCompare compare, int32_t* last,
                int32_t* parent, TreeOrder* result) {
  // Room for the links even in a record shorter than a tree node.
  std::vector<uint8_t> record(std::max<size_t>(f.recordLength, tree_node::kSize), 0);
  int32_t r = TreeRoot(f);
  *last = 0;
  *parent = 0;
  *result = TreeOrder::Before;
  LinkGuard guard(f);
  while (r != 0) {
    // Checked before the read, since a damaged link could lead back up the tree and loop forever.
    guard.Visit(r);
    ReadRecord(f, r, record.data());
    *result = compare(key, record.data());
    *last = r;
    TreeNode node;
    DecodeTreeNode(record.data(), &node);
    switch (*result) {
      case TreeOrder::Before:
        r = node.left;
        break;
      case TreeOrder::After:
        r = node.right;
        break;
      default:  // Found, or an answer outside the type: the search ends
        r = 0;
        break;
    }
    // With root 5 and its left child 3, a match at 3 leaves *parent at 5; a miss there makes it 3.
    if (*result != TreeOrder::Found) *parent = *last;
  }
  if (*result == TreeOrder::Found) std::memcpy(key, record.data(), f.recordLength);
}
