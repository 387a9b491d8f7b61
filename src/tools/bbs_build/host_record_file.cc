/*
 * Holds a record file in memory as header fields, owner area, records and tail; Bytes flattens it
 * and ParseRecordFile takes such bytes apart again. Fields inside a record or the owner area are
 * reached through At, which checks the bounds before the coding helpers touch the bytes. LinkTree
 * builds on these accessors to chain records into a tree and store its root in the owner area.
 */
#include "tools/bbs_build/host_record_file.h"

#include <stdexcept>

#include "host/record_tree.h"
#include "share/file_header.h"
#include "util/coding.h"
#include "util/keys.h"

namespace bbs_build {

namespace {

// Offset and width together must fit: 4 bytes at offset 158 of a 160-byte record would need 162
// and throw. The pointer is good only until the string is resized.
uint8_t* At(std::string& s, size_t offset, size_t width) {
  if (s.size() < offset + width) throw std::out_of_range("record field beyond the record");
  return reinterpret_cast<uint8_t*>(s.data()) + offset;
}

const uint8_t* At(const std::string& s, size_t offset, size_t width) {
  if (s.size() < offset + width) throw std::out_of_range("record field beyond the record");
  return reinterpret_cast<const uint8_t*>(s.data()) + offset;
}

// Bytes between the header and dataStart: 16 gives 4. The sign is tested because a negative
// dataStart would turn into a huge size_t; anything up to the header's end gives 0.
size_t OwnerLength(const RecordFileImage& image) {
  auto start = static_cast<size_t>(image.dataStart);
  return image.dataStart > 0 && start > file_header::kSize ? start - file_header::kSize : 0;
}

}  // namespace

// The new count is also the new record's number, as numbering starts at 1. Growing the vector may
// move the strings, so don't keep a reference from Record across an Add.
int32_t RecordFileImage::Add(std::string_view bytes) {
  std::string rec(bytes.substr(0, recordLength));
  rec.resize(recordLength, '\0');
  records.push_back(std::move(rec));
  return Count();
}

void RecordFileImage::SetRoot(int32_t root) {
  // Only ever grows the area, so owner data behind the tree header survives.
  if (ownerArea.size() < tree_header::kSize) ownerArea.resize(tree_header::kSize, '\0');
  PutInt32(ownerArea, tree_header::kRoot, root);
}

int32_t RecordFileImage::Root() const { return GetInt32(ownerArea, tree_header::kRoot); }

std::string RecordFileImage::Bytes() const {
  std::string out(file_header::kSize, '\0');
  FileHeader h;
  h.reserved = reserved;
  h.recordLength = recordLength;
  h.dataStart = dataStart;
  h.firstFree = firstFree;
  EncodeFileHeader(h, reinterpret_cast<uint8_t*>(out.data()));
  std::string owner = ownerArea;
  // Fitted on a copy to end exactly at dataStart, so an owner area of the wrong length cannot
  // shift the records.
  owner.resize(OwnerLength(*this), '\0');
  out += owner;
  for (const std::string& r : records) out += r;
  out += tail;
  return out;
}

RecordFileImage ParseRecordFile(const std::string& bytes) {
  if (bytes.size() < file_header::kSize) throw std::runtime_error("no file header");
  FileHeader h;
  DecodeFileHeader(reinterpret_cast<const uint8_t*>(bytes.data()), &h);
  RecordFileImage image(h.recordLength, h.dataStart);
  image.reserved = h.reserved;
  image.firstFree = h.firstFree;
  size_t start = static_cast<size_t>(h.dataStart);
  // A negative dataStart has become a huge start and fails the last test. Refusing length 0 also
  // keeps the loop below from running forever.
  if (h.recordLength == 0 || start < file_header::kSize || start > bytes.size()) {
    throw std::runtime_error("not a record file");
  }
  image.ownerArea = bytes.substr(file_header::kSize, start - file_header::kSize);
  size_t at = start;
  // With length 128, start 12 and 300 bytes, records begin at 12 and 140, and the 32 bytes from
  // 268 on become the tail.
  while (at + h.recordLength <= bytes.size()) {
    image.records.push_back(bytes.substr(at, h.recordLength));
    at += h.recordLength;
  }
  image.tail = bytes.substr(at);
  return image;
}

void PutInt32(std::string& rec, size_t offset, int32_t v) { coding::EncodeInt32(At(rec, offset, 4), v); }
int32_t GetInt32(const std::string& rec, size_t offset) { return coding::DecodeInt32(At(rec, offset, 4)); }
void PutInt16(std::string& rec, size_t offset, uint16_t v) { coding::EncodeFixed16(At(rec, offset, 2), v); }

void PutCounted(std::string& rec, size_t offset, size_t capacity, std::string_view s) {
  // A counted field takes one byte more than its capacity.
  coding::EncodeCounted(At(rec, offset, capacity + 1), capacity, s);
}

std::string GetCounted(const std::string& rec, size_t offset, size_t capacity) {
  return coding::DecodeCounted(At(rec, offset, capacity + 1), capacity);
}

void SetLinks(RecordFileImage& image, int32_t n, int32_t left, int32_t right) {
  PutInt32(image.Record(n), tree_node::kLeft, left);
  PutInt32(image.Record(n), tree_node::kRight, right);
}

int32_t LeftOf(const RecordFileImage& image, int32_t n) { return GetInt32(image.Record(n), tree_node::kLeft); }
int32_t RightOf(const RecordFileImage& image, int32_t n) { return GetInt32(image.Record(n), tree_node::kRight); }

void LinkTree(RecordFileImage& image, size_t keyOffset, size_t capacity,
              const std::vector<int32_t>& order) {
  // A number may occur only once in the order: a repeat would lose its links and could be hung
  // below itself. Records left out keep their old links and are not inserted.
  std::vector<int32_t> sequence = order;
  if (sequence.empty()) {
    for (int32_t n = 1; n <= image.Count(); ++n) sequence.push_back(n);
  }
  int32_t root = 0;
  for (int32_t n : sequence) {
    SetLinks(image, n, 0, 0);
    std::string key = GetCounted(image.Record(n), keyOffset, capacity);
    if (root == 0) {
      root = n;
      continue;
    }
    // Walks down to a free link and hangs the record there as a leaf, without balancing. For keys
    // B, A, C, B sorted alphabetically, record 2 goes left of 1, record 3 right of 1, and record 4
    // right at 1, then left of 3.
    int32_t at = root;
    for (;;) {
      bool left = CompareKeys(key, GetCounted(image.Record(at), keyOffset, capacity)) < 0;
      int32_t next = left ? LeftOf(image, at) : RightOf(image, at);
      if (next == 0) {
        PutInt32(image.Record(at), left ? tree_node::kLeft : tree_node::kRight, n);
        break;
      }
      at = next;
    }
  }
  image.SetRoot(root);
}

}  // namespace bbs_build
