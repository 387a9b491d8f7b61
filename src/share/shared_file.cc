#include "share/shared_file.h"

#include <vector>

#include "platform/dos_errors.h"

namespace {

constexpr int32_t kGrowBy = 16;
constexpr int32_t kHeaderSize = static_cast<int32_t>(file_header::kSize);

// The record count, caught up with other nodes' growth when `n` lies
// beyond what this handle sees.
int32_t CountCovering(SharedFile& f, int32_t n) {
  int32_t count = RecordCount(f);
  if (n > count) {
    RefreshFileSize(f.file);
    count = RecordCount(f);
  }
  return count;
}

}  // namespace

void InitSharedFile(SharedFile& f) { f = SharedFile{}; }

bool OpenShared(SharedFile& f) {
  f.isOpen = false;
  f.file.handle = dos::kNoHandle;
  if (OpenByteFile(f.file) != 0) return false;
  f.isOpen = true;
  f.lockDepth = 0;
  // A header that cannot be read (too short, lock refused) stays all zero
  // and is refused below.
  f.header = FileHeader{};
  int32_t size = ByteFileSize(f.file);
  if (size >= kHeaderSize) ReadFileHeader(f, f.header);
  f.recordLength = f.header.recordLength;
  f.dataStart = f.header.dataStart;
  // Not a record file this layer can address: refused like a failed open.
  if (f.recordLength == 0 || f.dataStart < kHeaderSize || size < f.dataStart) {
    CloseShared(f);
    return false;
  }
  return true;
}

void CloseShared(SharedFile& f) {
  if (!f.isOpen) return;
  if (f.lockDepth > 0) {
    f.lockDepth = 1;
    UnlockShared(f);
  }
  CloseByteFile(f.file);
  f.isOpen = false;
}

bool LockShared(SharedFile& f) {
  if (f.lockDepth > 0) {
    ++f.lockDepth;
    return true;
  }
  int r = LockRegion(dos::LockMode::kLock, f.file.handle, 0, kHeaderSize);
  if (r != 0) {
    WarnFileError(f.file, FileOperation::Lock, r);
    return false;
  }
  f.lockDepth = 1;
  return true;
}

void UnlockShared(SharedFile& f) {
  if (f.lockDepth <= 0) return;
  --f.lockDepth;
  if (f.lockDepth != 0) return;
  int r = LockRegion(dos::LockMode::kUnlock, f.file.handle, 0, kHeaderSize);
  if (r != 0) WarnFileError(f.file, FileOperation::Unlock, r);
}

bool ReadFileHeader(SharedFile& f, FileHeader& out) {
  if (!LockShared(f)) return false;
  uint8_t bytes[file_header::kSize];
  ReadAt(f.file, bytes, 0, sizeof bytes);
  DecodeFileHeader(bytes, &out);
  UnlockShared(f);
  return true;
}

bool WriteFileHeader(SharedFile& f, const FileHeader& h) {
  uint8_t bytes[file_header::kSize];
  EncodeFileHeader(h, bytes);
  if (!LockShared(f)) return false;
  WriteAt(f.file, bytes, 0, sizeof bytes);
  UnlockShared(f);
  return true;
}

int32_t RecordOffset(const SharedFile& f, int32_t n) {
  // The 32-bit arithmetic of the file format, without signed overflow.
  uint32_t off = (static_cast<uint32_t>(n) - 1u) * f.recordLength + static_cast<uint32_t>(f.dataStart);
  return static_cast<int32_t>(off);
}

int32_t RecordCount(const SharedFile& f) {
  if (f.recordLength == 0) return 0;
  return (ByteFileSize(f.file) - f.dataStart) / static_cast<int32_t>(f.recordLength);
}

void ReadRecord(SharedFile& f, int32_t n, void* buffer) {
  if (n < 1) ReportFileError(f.file, FileOperation::Read, dos::kReadPastEnd);
  ReadAt(f.file, buffer, RecordOffset(f, n), f.recordLength);
}

void WriteRecord(SharedFile& f, int32_t n, const void* buffer) {
  // Record 0 would be the header area.
  if (n < 1) ReportFileError(f.file, FileOperation::Write, dos::kDiskFull);
  WriteAt(f.file, buffer, RecordOffset(f, n), f.recordLength);
}

void ReadRecordPrefix(SharedFile& f, int32_t n, RecordPrefix& out) {
  if (n < 1) ReportFileError(f.file, FileOperation::Read, dos::kReadPastEnd);
  uint8_t bytes[record_prefix::kSize];
  ReadAt(f.file, bytes, RecordOffset(f, n), sizeof bytes);
  DecodeRecordPrefix(bytes, &out);
}

void WriteRecordPrefix(SharedFile& f, int32_t n, const RecordPrefix& p) {
  if (n < 1) ReportFileError(f.file, FileOperation::Write, dos::kDiskFull);
  uint8_t bytes[record_prefix::kSize];
  EncodeRecordPrefix(p, bytes);
  WriteAt(f.file, bytes, RecordOffset(f, n), sizeof bytes);
}

void GrowFile(SharedFile& f, int32_t n) {
  if (n <= 0 || !LockShared(f)) return;
  const size_t length = f.recordLength;
  // New records are zero beyond their prefix.
  std::vector<uint8_t> buffer(static_cast<size_t>(n) * length);
  RefreshFileSize(f.file);
  ReadFileHeader(f, f.header);
  int32_t count = RecordCount(f);
  for (int32_t i = 1; i <= n; ++i) {
    RecordPrefix p;
    p.status = record_prefix::kFree;
    p.reserved = 0;
    p.nextFree = i < n ? count + i + 1 : f.header.firstFree;
    EncodeRecordPrefix(p, buffer.data() + static_cast<size_t>(i - 1) * length);
  }
  // The records reach the disk before the header points at them.
  WriteAt(f.file, buffer.data(), RecordOffset(f, count + 1), buffer.size());
  CommitFile(f.file);
  f.header.firstFree = count + 1;
  WriteFileHeader(f, f.header);
  UnlockShared(f);
}

int32_t AllocateRecord(SharedFile& f) {
  // One lock over the whole allocation, so that no other node takes from
  // the list in between even when the caller holds none.
  if (!LockShared(f)) return 0;
  ReadFileHeader(f, f.header);
  int32_t r = f.header.firstFree;
  if (r != 0) {
    int32_t count = CountCovering(f, r);
    if (r < 0 || r > count) ReportDamagedFile(f);
    RecordPrefix p;
    ReadRecordPrefix(f, r, p);
    count = CountCovering(f, p.nextFree);
    // A list that names itself next would hand out this record forever.
    if (p.nextFree < 0 || p.nextFree > count || p.nextFree == r) ReportDamagedFile(f);
    p.status = record_prefix::kTaken;
    WriteRecordPrefix(f, r, p);
    f.header.firstFree = p.nextFree;
    WriteFileHeader(f, f.header);
  }
  // Refilled as soon as the list runs empty, not at the next allocation.
  if (f.header.firstFree == 0) GrowFile(f, kGrowBy);
  if (r == 0) {
    ReadFileHeader(f, f.header);
    r = f.header.firstFree;
    // The batch just grown is chained in ascending order.
    f.header.firstFree = r + 1;
    WriteFileHeader(f, f.header);
  }
  UnlockShared(f);
  return r;
}

int32_t PeekFreeRecord(SharedFile& f) {
  if (!LockShared(f)) return 0;
  ReadFileHeader(f, f.header);
  int32_t r = f.header.firstFree;
  if (r == 0) {
    RefreshFileSize(f.file);
    r = RecordCount(f) + 1;
  }
  UnlockShared(f);
  return r;
}

void ReportDamagedFile(SharedFile& f) {
  ReportFileError(f.file, FileOperation::Read, dos::kReadPastEnd);
}
