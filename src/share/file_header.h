// The two fixed layouts of every shared record file: the 12-byte file
// header at byte 0 and the 6-byte prefix through which the free list runs.
//
//   FileHeader (byte 0 of the file)
//   offset size field
//      0    2  reserved      not interpreted; written back as read
//      2    2  recordLength  unsigned; bytes per record
//      4    4  dataStart     signed; byte position of record 1
//      8    4  firstFree     signed; first record of the free list, 0 = none
//
//   RecordPrefix (first bytes of a record on the free list)
//      0    1  status        255 = free (as grown here), 0 = taken
//      1    1  reserved      0 in records grown here
//      2    4  nextFree      signed; next free record, 0 = end of the list
//
// Bytes 12 up to dataStart belong to the file's owner. The lock on the
// header bytes stands for the whole file among all nodes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "util/coding.h"

namespace file_header {
inline constexpr size_t kReserved = 0;
inline constexpr size_t kRecordLength = 2;
inline constexpr size_t kDataStart = 4;
inline constexpr size_t kFirstFree = 8;
inline constexpr size_t kSize = kFirstFree + 4;
static_assert(kSize == 12);
}  // namespace file_header

namespace record_prefix {
inline constexpr size_t kStatus = 0;
inline constexpr size_t kReserved = 1;
inline constexpr size_t kNextFree = 2;
inline constexpr size_t kSize = kNextFree + 4;
static_assert(kSize == 6);
inline constexpr uint8_t kFree = 255;
inline constexpr uint8_t kTaken = 0;
}  // namespace record_prefix

struct FileHeader {
  uint16_t reserved = 0;
  uint16_t recordLength = 0;
  int32_t dataStart = 0;
  int32_t firstFree = 0;
};

inline void DecodeFileHeader(const uint8_t* src, FileHeader* out) {
  out->reserved = coding::DecodeFixed16(src + file_header::kReserved);
  out->recordLength = coding::DecodeFixed16(src + file_header::kRecordLength);
  out->dataStart = coding::DecodeInt32(src + file_header::kDataStart);
  out->firstFree = coding::DecodeInt32(src + file_header::kFirstFree);
}

inline void EncodeFileHeader(const FileHeader& h, uint8_t* dst) {
  coding::EncodeFixed16(dst + file_header::kReserved, h.reserved);
  coding::EncodeFixed16(dst + file_header::kRecordLength, h.recordLength);
  coding::EncodeInt32(dst + file_header::kDataStart, h.dataStart);
  coding::EncodeInt32(dst + file_header::kFirstFree, h.firstFree);
}

struct RecordPrefix {
  uint8_t status = 0;
  uint8_t reserved = 0;
  int32_t nextFree = 0;
};

inline void DecodeRecordPrefix(const uint8_t* src, RecordPrefix* out) {
  out->status = src[record_prefix::kStatus];
  out->reserved = src[record_prefix::kReserved];
  out->nextFree = coding::DecodeInt32(src + record_prefix::kNextFree);
}

inline void EncodeRecordPrefix(const RecordPrefix& p, uint8_t* dst) {
  dst[record_prefix::kStatus] = p.status;
  dst[record_prefix::kReserved] = p.reserved;
  coding::EncodeInt32(dst + record_prefix::kNextFree, p.nextFree);
}
