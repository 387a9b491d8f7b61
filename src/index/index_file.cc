/*
 * Moves headers and nodes between their structs and the open index file, and turns node numbers
 * into byte offsets. The header and node functions encode or decode in a local buffer and pass it
 * to WriteAt or ReadExact, where rt::IoCheck handles errors, so callers get no status back. Node
 * offsets and counts depend on ix.payloadSize, which must therefore be set from the header first;
 * the header itself is always at offset 0.
 */
#include "index/index_file.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/dos_errors.h"
#include "platform/runtime.h"

namespace index_file {

namespace {

// Zero tail of a payload larger than the block is written in pieces of
// this size, so a huge payload size in a foreign header costs no memory.
constexpr size_t kZeroChunk = 64 * 1024;

}  // namespace

void WriteAt(const HatchIndex& ix, int64_t pos, const void* buf, size_t count) {
  size_t done = 0;
  rt::IoCheck(dos::Write(ix.file, pos, buf, count, &done));
  // A transfer can come up short without an error code, so the count is compared as well.
  if (done != count) rt::IoCheck(dos::kDiskFull);
}

void ReadExact(const HatchIndex& ix, int64_t pos, void* buf, size_t count) {
  size_t done = 0;
  rt::IoCheck(dos::Read(ix.file, pos, buf, count, &done));
  if (done != count) rt::IoCheck(dos::kReadPastEnd);
}

int64_t NodeStride(const HatchIndex& ix) {
  return static_cast<int64_t>(kNodeSize) + ix.payloadSize;
}

int64_t NodeOffset(const HatchIndex& ix, int32_t n) {
  // With payloadSize 10 the stride is 59, so node 3 starts at 12 + 2 * 59 = 130.
  return static_cast<int64_t>(kHeaderSize) + static_cast<int64_t>(n - 1) * NodeStride(ix);
}

IndexHeader ReadIndexHeader(const HatchIndex& ix) {
  uint8_t buf[kHeaderSize];
  ReadExact(ix, 0, buf, sizeof buf);
  return DecodeIndexHeader(buf);
}

void WriteIndexHeader(const HatchIndex& ix, const IndexHeader& h) {
  uint8_t buf[kHeaderSize];
  EncodeIndexHeader(h, buf);
  WriteAt(ix, 0, buf, sizeof buf);
}

void WriteNode(const HatchIndex& ix, int32_t n, const IndexNode& node) {
  uint8_t buf[kNodeSize];
  EncodeNode(node, buf);
  WriteAt(ix, NodeOffset(ix, n), buf, sizeof buf);
}

void WriteNodeAndPayload(const HatchIndex& ix, int32_t n, const IndexNode& node,
                         std::string_view payload) {
  size_t payloadSize = static_cast<size_t>(std::max<int32_t>(ix.payloadSize, 0));
  size_t head = std::min(payloadSize, kZeroChunk);
  std::vector<uint8_t> buf(kNodeSize + head, 0);
  EncodeNode(node, buf.data());
  // A longer payload is cut to the block; after a shorter one the buffer's initial zeros remain.
  std::memcpy(buf.data() + kNodeSize, payload.data(), std::min(payload.size(), head));
  int64_t pos = NodeOffset(ix, n);
  WriteAt(ix, pos, buf.data(), buf.size());
  pos += static_cast<int64_t>(buf.size());
  size_t left = payloadSize - head;
  if (left == 0) return;
  // The block is at most 256 bytes, far less than the first piece.
  std::fill(buf.begin(), buf.end(), uint8_t{0});
  // For payloadSize 100000, the first write covers 65536 payload bytes and this loop the other
  // 34464.
  while (left > 0) {
    size_t piece = std::min(left, buf.size());
    WriteAt(ix, pos, buf.data(), piece);
    pos += static_cast<int64_t>(piece);
    left -= piece;
  }
}

int32_t IndexNodeCount(const HatchIndex& ix) {
  int64_t size = 0;
  rt::IoCheck(dos::FileSize(ix.file, &size));
  // Covers an empty file too, where the subtraction below would go negative.
  if (size <= static_cast<int64_t>(kHeaderSize)) return 0;
  int64_t count = (size - static_cast<int64_t>(kHeaderSize)) / NodeStride(ix);
  return static_cast<int32_t>(std::min<int64_t>(count, std::numeric_limits<int32_t>::max()));
}

int32_t NextFreeNode(const IndexHeader& h, int32_t nodeCount) {
  // The chain head is returned unchecked and stays in the header; InsertKey checks its range and
  // moves the head on.
  return h.firstFreeNode != 0 ? h.firstFreeNode : nodeCount + 1;
}

}  // namespace index_file
