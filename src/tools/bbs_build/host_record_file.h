// Shared record files as tests build and inspect them: the file header, the
// owner's area up to dataStart, and the records, laid out with the same
// constants and coding helpers that the program reads them with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "share/file_header.h"

namespace bbs_build {

struct RecordFileImage {
  uint16_t reserved = 0;
  uint16_t recordLength = 0;
  int32_t dataStart = static_cast<int32_t>(file_header::kSize);
  int32_t firstFree = 0;
  std::string ownerArea;             // bytes 12 .. dataStart (zero-padded)
  std::vector<std::string> records;  // record 1 first, each recordLength bytes
  std::string tail;                  // bytes after the last whole record

  RecordFileImage() = default;
  RecordFileImage(uint16_t length, int32_t start) : recordLength(length), dataStart(start) {}

  // Appends a record (zero-padded or cut to recordLength); its number.
  int32_t Add(std::string_view bytes = {});
  std::string& Record(int32_t n) { return records.at(static_cast<size_t>(n - 1)); }
  const std::string& Record(int32_t n) const { return records.at(static_cast<size_t>(n - 1)); }
  int32_t Count() const { return static_cast<int32_t>(records.size()); }

  // The tree header's root (the first 4 bytes of the owner's area).
  void SetRoot(int32_t root);
  int32_t Root() const;

  std::string Bytes() const;
};

// Parses a file written by the program (header, owner area, records, tail).
RecordFileImage ParseRecordFile(const std::string& bytes);

// Field access on a record held as bytes.
void PutInt32(std::string& rec, size_t offset, int32_t v);
int32_t GetInt32(const std::string& rec, size_t offset);
void PutInt16(std::string& rec, size_t offset, uint16_t v);
void PutCounted(std::string& rec, size_t offset, size_t capacity, std::string_view s);
std::string GetCounted(const std::string& rec, size_t offset, size_t capacity);

// Tree links of record n.
void SetLinks(RecordFileImage& image, int32_t n, int32_t left, int32_t right);
int32_t LeftOf(const RecordFileImage& image, int32_t n);
int32_t RightOf(const RecordFileImage& image, int32_t n);

// Links records into a binary search tree by inserting them in `order`
// (record numbers; every record when empty), keyed by the counted string
// of `capacity` at `keyOffset` in the order of CompareKeys (util/keys.h);
// equal keys go right. Sets the root.
void LinkTree(RecordFileImage& image, size_t keyOffset, size_t capacity,
              const std::vector<int32_t>& order = {});

}  // namespace bbs_build
