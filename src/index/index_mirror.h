// The in-memory mirror of an index file: every node's 49 bytes as the file
// holds them, with this run's insertions.
//
// Lookups descend the tree as the file's links lead. A tree that is never
// rebalanced turns into a chain when names arrive in ascending order, so a
// descent may take as many steps as there are keys; once the descents of a
// run have cost about as much as one pass over the tree, the tree as it was
// opened is listed in key order and searched by halves instead, provided
// its keys come out strictly ascending (the check at open does not look at
// key order; over keys out of order the file keeps the descent). This
// run's insertions are then kept in key order beside it, as they are what
// makes a chain within a run. A missing key hangs below its in-order
// predecessor when that has no greater child, otherwise below its
// successor, which then has no lesser child: the node the descent ends at,
// so the file receives the same bytes either way.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "index/hatch_index.h"
#include "index/index_format.h"
#include "index/link_check.h"

namespace index_file {

// Nodes per page of the image; pages let the image grow without copying.
inline constexpr int32_t kPageNodes = 4096;

// Nodes first .. first + count - 1, consecutive in key order, the one
// at `start` of the listing.
struct NodeRun {
  int32_t first;
  int32_t count;
  size_t start;
};

// Node numbers kept in the key order of their keys, in short sorted runs so
// that an insertion moves a few hundred numbers, not all of them.
struct SortedNodes {
  std::vector<std::vector<int32_t>> runs;  // none empty; in key order
  size_t size = 0;
};

// Where a key is or would go. `found` > 0: the node holding it. Otherwise
// `parent` is the node to hang it below (0: the tree is empty) and
// `greaterSide` the side.
struct KeyPlace {
  int32_t found = 0;
  int32_t parent = 0;
  bool greaterSide = false;
};

struct Mirror {
  Mirror() = default;
  ~Mirror();  // gives the view back
  Mirror(const Mirror&) = delete;
  Mirror& operator=(const Mirror&) = delete;

  IndexHeader header;      // as the insertions so far leave it
  IndexHeader fileHeader;  // as the file holds it
  int32_t nodeCount = 0;   // whole nodes in the file and the insertions
  // The nodes the file held at open, as a view of it (null when the
  // platform gave none and they were read into the pages), and the nodes
  // of the view that insertions changed since.
  const uint8_t* view = nullptr;
  int64_t viewLength = 0;
  int64_t openLength = 0;      // the file's bytes that the nodes at open fill
  int64_t stride = kNodeSize;  // of a node with its payload, in the view
  uint32_t viewCuts = 0;       // dos::MapCuts() when the view was made
  std::unordered_map<int32_t, std::array<uint8_t, kNodeSize>> changed;
  NodeBits changedBits{0};  // the nodes in `changed`
  // Nodes above pageBase lie in the pages, kPageNodes a page.
  int32_t pageBase = 0;
  std::vector<std::unique_ptr<uint8_t[]>> pages;
  int32_t openCount = 0;         // whole nodes in the file at open
  std::vector<int32_t> reused;   // nodes of the reusable chain filled since, sorted
  bool listed = false;           // the tree at open was listed (or refused)
  bool listingRefused = false;   // its keys are not in order: descents only
  // That tree in key order, once descents ran long: as runs of node
  // numbers that follow each other (a tree that grew by ascending names
  // lists as one), or node by node when runs would cost more.
  std::vector<NodeRun> openedRuns;
  std::vector<int32_t> opened;
  int32_t openLeaves = 0;        // nodes without children at open
  SortedNodes added;             // the nodes inserted since, once listed
  int64_t excessSteps = 0;       // descent steps beyond a balanced tree's depth
  // The last key located and its place, until the image changes: a run
  // looks a name up and then inserts it.
  std::string lastKey;
  KeyPlace lastPlace;
  bool lastValid = false;
  // The file passed the check at open (link_check.h); else what is wrong.
  bool sound = false;
  std::string fault;
};


// Takes a view of the file (or reads every node of it in one sequential
// pass) and checks its links (`sound`, link_check.h).
std::unique_ptr<Mirror> LoadMirror(const HatchIndex& ix, const IndexHeader& h,
                                   int32_t nodeCount);

const uint8_t* MirrorRecord(const Mirror& m, int32_t n);
// False once a page of the view was found cut off: another program
// shortened the file, and what was read from it since is not to be
// trusted. A cut inside the last page of what is left reads as zeros
// unnoticed; the size taken before writing tells that one.
bool MirrorIntact(const Mirror& m);
IndexNode MirrorNode(const Mirror& m, int32_t n);
// Where `key` is or would go: by the descent, helped by the sorted lists
// when it runs long, or by the descent alone when they are disabled.
// REQUIRES: sound.
KeyPlace MirrorLocate(Mirror& m, std::string_view key);
// Puts node n's bytes into the image; n is at most one behind the last
// node.
void MirrorStore(Mirror& m, int32_t n, const IndexNode& node);
// Sets one child link of node n in the image.
void MirrorLink(Mirror& m, int32_t n, bool greaterSide, int32_t child);
// Enters a node inserted this run into the key order.
void MirrorEnter(Mirror& m, int32_t n);
// Node n was filled by an insertion of this run.
bool MirrorAddedThisRun(const Mirror& m, int32_t n);

// Tests descend through the tree alone too, to compare the two searches.
void SetMirrorEnabled(bool enabled);

}  // namespace index_file
