// The whole-file check of an index image: what the inspection commands and
// the tests use to tell a sound file from a damaged one without ending the
// run. Works on the file's bytes in memory and never follows a link before
// checking it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "index/index_format.h"

namespace index_file {

// An index file's bytes with its header decoded. Only nodes 1..nodeCount
// are whole; a remainder after the last is dropped, as the run does.
struct IndexImage {
  std::string_view bytes;
  IndexHeader header;
  int64_t stride = 0;  // node plus payload
  int32_t nodeCount = 0;
};

// REQUIRES: 1 <= n <= image.nodeCount.
int64_t ImageOffset(const IndexImage& image, int32_t n);
IndexNode ImageNode(const IndexImage& image, int32_t n);
std::string_view ImagePayload(const IndexImage& image, int32_t n);

// What a walk of the tree and of the reusable chain finds.
struct IndexSurvey {
  IndexImage image;
  bool headerRead = false;  // false: too short, or a payload size out of range
  int32_t depth = 0;        // nodes on the longest root-to-leaf path
  int32_t freeChainLength = 0;
  std::vector<int32_t> inOrder;  // the tree's nodes in key order
  std::vector<std::string> faults;
};

// At most this many faults are listed; a last line says when more exist.
inline constexpr size_t kMaxFaults = 100;

// The survey's image views `bytes`, which must outlive it.
IndexSurvey SurveyIndex(std::string_view bytes);

// A key for a message: quoted, control and non-ASCII bytes as \xNN.
std::string QuoteKey(std::string_view key);

}  // namespace index_file

// The faults of an index file, empty for a sound one: every link in range,
// no node reached twice, keys strictly ascending in order, every parent link
// naming the node it hangs below (0 for the root), the reusable chain in
// range, free of loops and apart from the tree. A node on neither is not a
// fault: an interrupted insertion leaves one.
std::vector<std::string> CheckIndexFile(std::string_view bytes);
