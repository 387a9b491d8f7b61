// The in-memory mirror of an index file: every node's 49 bytes as the file
// holds them, with this run's insertions, and the tree's keys sorted.
//
// A tree that is never rebalanced turns into a chain when names arrive in
// ascending order, so a descent may take as many steps as there are keys.
// The mirror answers the same questions by binary search: a missing key
// hangs below its in-order predecessor when that has no greater child,
// otherwise below its successor, which then has no lesser child. That is
// the node the descent ends at, so the file receives the same bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

#include "index/hatch_index.h"
#include "index/index_format.h"

namespace index_file {

struct Mirror;

// Orders node numbers by their keys; also compares with a bare key.
struct MirrorKeyLess {
  using is_transparent = void;
  const Mirror* mirror;
  bool operator()(int32_t a, int32_t b) const;
  bool operator()(int32_t a, std::string_view b) const;
  bool operator()(std::string_view a, int32_t b) const;
};

// Nodes per page of the image; pages let the image grow without copying.
inline constexpr int32_t kPageNodes = 4096;

struct Mirror {
  Mirror() : added(MirrorKeyLess{this}) {}
  Mirror(const Mirror&) = delete;
  Mirror& operator=(const Mirror&) = delete;

  IndexHeader header;      // as last written or read
  int32_t nodeCount = 0;   // whole nodes in the file
  std::vector<std::unique_ptr<uint8_t[]>> pages;
  std::vector<int32_t> opened;           // the tree at open, in key order
  std::set<int32_t, MirrorKeyLess> added;  // nodes entered since
  std::vector<bool> inTree;              // by node number
  // The file passed the check: every link in range, no node reached twice
  // (nor the root at all), every parent field naming the node above, keys
  // strictly ascending in order, the reusable chain in range, free of loops
  // and apart from the tree. The same verdict as CheckIndexFile's.
  bool sound = false;
};

// Where a key is or would go. `found` > 0: the node holding it. Otherwise
// `parent` is the node to hang it below (0: the tree is empty) and
// `greaterSide` the side.
struct KeyPlace {
  int32_t found = 0;
  int32_t parent = 0;
  bool greaterSide = false;
};

// Reads every node of the file in one sequential pass and checks the tree
// and the reusable chain in memory (`sound`). Nodes that neither reaches
// are not looked at: an interrupted insertion or forget leaves one.
std::unique_ptr<Mirror> LoadMirror(const HatchIndex& ix, const IndexHeader& h,
                                   int32_t nodeCount);

const uint8_t* MirrorRecord(const Mirror& m, int32_t n);
IndexNode MirrorNode(const Mirror& m, int32_t n);
// Where `key` is or would go: by binary search, or by the descent when the
// sorted search is disabled. REQUIRES: sound.
KeyPlace MirrorLocate(const Mirror& m, std::string_view key);
// Puts node n's bytes into the image after they were written to the file;
// n is at most one behind the last node.
void MirrorStore(Mirror& m, int32_t n, const IndexNode& node);
// Enters a stored node into the tree's key order.
void MirrorEnter(Mirror& m, int32_t n);
bool MirrorInTree(const Mirror& m, int32_t n);

// Tests descend through the tree too, to compare the two searches.
void SetMirrorEnabled(bool enabled);

}  // namespace index_file
