// The check of an index when a run opens it: whether a descent or an
// insertion can go wrong on it, which is less than the whole-file check
// asks (index_check.h). Parent fields and key order are not looked at.
//
// One pass in file order counts the references to each node with a bit
// per node: the header's root and reusable-chain head, the chain's links
// and every less and greater link. A link of the header or the chain out
// of range is damage. When no node is counted twice and every link is in
// range, nothing a descent can reach is reached twice, so no descent can
// loop, and the reusable chain shares no node with the tree, so a reused
// node is never one the tree still uses. A node counted twice, or a link
// out of range, is often harmless (the stale links of a node that a forget
// cut short left unreachable, or of a node on the reusable chain, which an
// insertion overwrites), so only then are the tree and the chain walked,
// and damage is a link out of range on a node of the tree, a node that the
// walk from the root meets twice, or one both in the tree and on the
// chain, or a chain that meets itself.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "index/index_format.h"
#include "util/coding.h"

namespace index_file {

// One bit per node number, sized once.
class NodeBits {
 public:
  explicit NodeBits(int32_t nodeCount)
      : words_(static_cast<size_t>(nodeCount) / 64 + 1, 0) {}
  // Sets the bit; true when it was set already.
  bool TestAndSet(int32_t n) {
    uint64_t& w = words_[static_cast<size_t>(n) / 64];
    uint64_t bit = uint64_t{1} << (static_cast<unsigned>(n) % 64);
    bool was = (w & bit) != 0;
    w |= bit;
    return was;
  }
  bool Test(int32_t n) const {
    return (words_[static_cast<size_t>(n) / 64] >> (static_cast<unsigned>(n) % 64)) & 1;
  }
  void Clear() { std::fill(words_.begin(), words_.end(), uint64_t{0}); }

 private:
  std::vector<uint64_t> words_;
};

std::string LinkFault(int32_t holder, const char* field, int32_t link, int32_t nodeCount);

// What the pass sees of the tree's shape on the way.
struct TreeShape {
  int32_t leaves = 0;  // nodes without children: some path has n / leaves nodes
  // The tree is the chain 1, 2, .. n along the greater links with no
  // reusable chain, as names inserted in ascending order make it; then
  // whether its keys ascend, which makes it its own listing in key order.
  bool fileOrderChain = false;
  bool ascending = false;
};

// The first fault found, empty when a run may use the file. `record(n)`
// gives the 49 bytes of node n, 1 <= n <= nodeCount. `shape`, when not
// null, receives what the pass saw of the tree's shape.
template <typename RecordOf>
std::string CheckLinks(const IndexHeader& h, int32_t nodeCount, RecordOf record,
                       TreeShape* shape = nullptr) {
  auto inRange = [nodeCount](int32_t n) { return n >= 1 && n <= nodeCount; };
  auto parentOf = [&record](int32_t n) { return coding::DecodeInt32(record(n) + kNodeParent); };
  NodeBits counted(nodeCount);
  bool twice = false;  // or a link out of range on some node
  // Counts one reference; false when it is out of range.
  auto count = [&](int32_t link) {
    if (link == 0) return true;
    if (!inRange(link)) return false;
    if (counted.TestAndSet(link)) twice = true;
    return true;
  };
  if (!count(h.rootNode)) return LinkFault(0, "rootNode", h.rootNode, nodeCount);
  if (!count(h.firstFreeNode)) return LinkFault(0, "firstFreeNode", h.firstFreeNode, nodeCount);
  // The chain is followed until it meets a node counted already: beyond
  // that it may loop, and the walk below follows it with its own marks.
  for (int32_t n = h.firstFreeNode; n != 0;) {
    int32_t next = parentOf(n);
    if (next != 0 && !inRange(next)) return "free chain: " + LinkFault(n, "parent", next, nodeCount);
    bool seen = next != 0 && counted.Test(next);
    count(next);
    if (seen) break;
    n = next;
  }
  int32_t childless = 0;
  // The keys are compared only while the nodes so far are a chain in
  // file order, the one shape whose listing the pass can make.
  bool chain = shape != nullptr && h.rootNode == 1 && h.firstFreeNode == 0;
  bool ascending = true;
  const uint8_t* prev = nullptr;
  uint64_t prevHead = 0;
  for (int32_t n = 1; n <= nodeCount; ++n) {
    const uint8_t* r = record(n);
    int32_t less = coding::DecodeInt32(r + kNodeLess);
    int32_t greater = coding::DecodeInt32(r + kNodeGreater);
    if (!count(less) || !count(greater)) twice = true;
    childless += (less | greater) == 0 ? 1 : 0;
    if (chain) {
      chain = less == 0 && greater == (n < nodeCount ? n + 1 : 0);
      uint64_t head = RecordKeyHead(r);
      if (prev != nullptr && head <= prevHead) {
        ascending = ascending && head == prevHead && CompareKeys(RecordKey(prev), RecordKey(r)) < 0;
      }
      prev = r;
      prevHead = head;
    }
  }
  if (shape != nullptr) {
    shape->leaves = childless;
    shape->fileOrderChain = chain && nodeCount > 0;
    shape->ascending = ascending;
  }
  if (!twice) return "";

  // The links of the header and the chain are in range now. The counting
  // bits become the marks of the nodes met.
  NodeBits& met = counted;
  met.Clear();
  std::vector<int32_t> stack;
  if (h.rootNode != 0) {
    met.TestAndSet(h.rootNode);
    stack.push_back(h.rootNode);
  }
  while (!stack.empty()) {
    int32_t n = stack.back();
    stack.pop_back();
    const uint8_t* r = record(n);
    for (size_t side : {kNodeLess, kNodeGreater}) {
      int32_t child = coding::DecodeInt32(r + side);
      if (child == 0) continue;
      if (!inRange(child)) return LinkFault(n, side == kNodeLess ? "less" : "greater", child, nodeCount);
      if (met.TestAndSet(child)) {
        return "node " + std::to_string(child) + " is reached twice from the root (again from node " +
               std::to_string(n) + ")";
      }
      stack.push_back(child);
    }
  }
  for (int32_t n = h.firstFreeNode, from = 0; n != 0; from = n, n = parentOf(n)) {
    if (met.TestAndSet(n)) {
      return "free chain meets node " + std::to_string(n) +
             " again, in the tree or on the chain (from " +
             (from == 0 ? std::string("the header") : "node " + std::to_string(from)) + ")";
    }
  }
  return "";
}

// The check over a file's bytes, as a run opens it: the header, then
// CheckLinks. Empty when a run may use it.
std::string CheckLinksOfFile(std::string_view bytes);

}  // namespace index_file
