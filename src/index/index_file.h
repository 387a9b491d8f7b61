// Positioned transfers on the index file, at the offsets of its format. A
// failed or short transfer ends the run (I/O code 100 for a short read,
// 101 for a short write).
#pragma once

#include <cstdint>
#include <string_view>

#include "index/hatch_index.h"
#include "index/index_format.h"

namespace index_file {

// Bytes of one node with its payload block.
int64_t NodeStride(const HatchIndex& ix);
int64_t NodeOffset(const HatchIndex& ix, int32_t n);

IndexHeader ReadIndexHeader(const HatchIndex& ix);
void WriteIndexHeader(const HatchIndex& ix, const IndexHeader& h);
void WriteNode(const HatchIndex& ix, int32_t n, const IndexNode& node);
void WriteNodeAndPayload(const HatchIndex& ix, int32_t n, const IndexNode& node,
                         std::string_view payload);
// Whole nodes in the file; a remainder is dropped.
int32_t IndexNodeCount(const HatchIndex& ix);
// The node an insertion fills: the head of the reusable chain, else the
// one behind the last.
int32_t NextFreeNode(const IndexHeader& h, int32_t nodeCount);

// Reads exactly `count` bytes at `pos` or ends the run.
void ReadExact(const HatchIndex& ix, int64_t pos, void* buf, size_t count);
// Writes exactly `count` bytes at `pos` or ends the run.
void WriteAt(const HatchIndex& ix, int64_t pos, const void* buf, size_t count);

}  // namespace index_file
