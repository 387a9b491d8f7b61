#include "share/shared_file.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/check.h"
#include "platform/console.h"
#include "platform/dos_errors.h"

namespace {

constexpr int32_t kGrowBy = 16;
constexpr int32_t kHeaderSize = static_cast<int32_t>(file_header::kSize);

// The record count, caught up with other nodes' growth when `n` lies
// beyond what this handle sees.
int32_t CountCovering(SharedFile& f, int32_t n) {
  int32_t count = KnownRecordCount(f);
  return n > count ? RecountRecords(f) : count;
}

// What a lock span knew is not known beyond it.
void ForgetSpan(SharedFile& f) {
  f.headerCurrent = false;
  f.knownCount = -1;
}

int32_t CountOfSize(const SharedFile& f, int32_t size) {
  if (f.recordLength == 0) return 0;
  return (size - f.dataStart) / static_cast<int32_t>(f.recordLength);
}

// n free records from `first` on as one growth makes them: chained in
// ascending order, the last leading to `last`, zero beyond the prefix.
void EncodeGrowth(uint8_t* dst, size_t length, int32_t first, int32_t n, int32_t last) {
  for (int32_t i = 0; i < n; ++i) {
    RecordPrefix p;
    p.status = record_prefix::kFree;
    p.reserved = 0;
    p.nextFree = i + 1 < n ? first + i + 1 : last;
    EncodeRecordPrefix(p, dst + static_cast<size_t>(i) * length);
  }
}

std::string FreeListTo(int32_t r, int32_t count) {
  return "the free list leads to record " + std::to_string(r) + " of " + std::to_string(count);
}

}  // namespace

void InitSharedFile(SharedFile& f) { f = SharedFile{}; }

bool OpenShared(SharedFile& f) {
  f.isOpen = false;
  f.file.handle = dos::kNoHandle;
  if (OpenByteFile(f.file) != 0) return false;
  f.isOpen = true;
  f.lockDepth = 0;
  ForgetSpan(f);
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
  ForgetSpan(f);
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
  ForgetSpan(f);
  return true;
}

void UnlockShared(SharedFile& f) {
  if (f.lockDepth <= 0) return;
  --f.lockDepth;
  if (f.lockDepth != 0) return;
  ForgetSpan(f);
  int r = LockRegion(dos::LockMode::kUnlock, f.file.handle, 0, kHeaderSize);
  if (r != 0) WarnFileError(f.file, FileOperation::Unlock, r);
}

bool ReadFileHeader(SharedFile& f, FileHeader& out) {
  if (!LockShared(f)) return false;
  if (!f.headerCurrent) {
    uint8_t bytes[file_header::kSize];
    ReadAt(f.file, bytes, 0, sizeof bytes);
    DecodeFileHeader(bytes, &f.header);
    f.headerCurrent = true;
  }
  out = f.header;
  UnlockShared(f);
  return true;
}

bool WriteFileHeader(SharedFile& f, const FileHeader& h) {
  uint8_t bytes[file_header::kSize];
  EncodeFileHeader(h, bytes);
  if (!LockShared(f)) return false;
  WriteAt(f.file, bytes, 0, sizeof bytes);
  // Only a header that reached the disk is the current one.
  f.header = h;
  f.headerCurrent = true;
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
  return CountOfSize(f, ByteFileSize(f.file));
}

int32_t KnownRecordCount(SharedFile& f) {
  if (f.lockDepth == 0) return RecordCount(f);
  if (f.knownCount < 0) f.knownCount = RecordCount(f);
  return f.knownCount;
}

int32_t RecountRecords(SharedFile& f) {
  int32_t count = CountOfSize(f, RefreshFileSize(f.file));
  if (f.lockDepth > 0) f.knownCount = count;
  return count;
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
  int32_t count = RecountRecords(f);
  FileHeader h;
  ReadFileHeader(f, h);
  EncodeGrowth(buffer.data(), length, count + 1, n, h.firstFree);
  // The records reach the disk before the header points at them.
  WriteAt(f.file, buffer.data(), RecordOffset(f, count + 1), buffer.size());
  CommitFile(f.file);
  f.knownCount = count + n;
  h.firstFree = count + 1;
  WriteFileHeader(f, h);
  UnlockShared(f);
}

int32_t AllocateRecord(SharedFile& f) {
  // One lock over the whole allocation, so that no other node takes from
  // the list in between even when the caller holds none.
  if (!LockShared(f)) return 0;
  FileHeader h;
  ReadFileHeader(f, h);
  int32_t r = h.firstFree;
  if (r != 0) {
    int32_t count = CountCovering(f, r);
    if (r < 0 || r > count) ReportDamagedFile(f, FreeListTo(r, count));
    RecordPrefix p;
    ReadRecordPrefix(f, r, p);
    count = CountCovering(f, p.nextFree);
    // A list that names itself next would hand out this record forever.
    if (p.nextFree < 0 || p.nextFree > count || p.nextFree == r) {
      ReportDamagedFile(f, FreeListTo(p.nextFree, count));
    }
    p.status = record_prefix::kTaken;
    WriteRecordPrefix(f, r, p);
    h.firstFree = p.nextFree;
    WriteFileHeader(f, h);
  }
  // Refilled as soon as the list runs empty, not at the next allocation.
  if (h.firstFree == 0) {
    GrowFile(f, kGrowBy);
    ReadFileHeader(f, h);
  }
  if (r == 0) {
    r = h.firstFree;
    // The batch just grown is chained in ascending order.
    h.firstFree = r + 1;
    WriteFileHeader(f, h);
  }
  UnlockShared(f);
  return r;
}

int32_t PeekFreeRecord(SharedFile& f) {
  if (!LockShared(f)) return 0;
  FileHeader h;
  ReadFileHeader(f, h);
  int32_t r = h.firstFree;
  if (r == 0) r = RecountRecords(f) + 1;
  UnlockShared(f);
  return r;
}

bool PlanRecords(SharedFile& f, int32_t n, RecordBatch* out) {
  *out = RecordBatch{};
  if (n < 1 || !LockShared(f)) return false;
  FileHeader h;
  ReadFileHeader(f, h);
  std::vector<int32_t>& taken = out->records;
  taken.reserve(static_cast<size_t>(n));
  int32_t r = h.firstFree;
  // The checks of AllocateRecord, and one more that only a list read ahead
  // needs: a list that comes back would hand out one record twice.
  if (r < 0 || r > CountCovering(f, r)) ReportDamagedFile(f, FreeListTo(r, KnownRecordCount(f)));
  const size_t length = f.recordLength;
  std::vector<uint8_t> run;
  while (r != 0 && static_cast<int32_t>(taken.size()) < n) {
    // Growth chains its records in ascending order: the prefixes of a run
    // of consecutive records come in one read.
    const int32_t wanted = std::min(n - static_cast<int32_t>(taken.size()), kGrowBy);
    const int32_t span = std::max(1, std::min(wanted, CountCovering(f, r) - r + 1));
    run.resize(static_cast<size_t>(span - 1) * length + record_prefix::kSize);
    ReadAt(f.file, run.data(), RecordOffset(f, r), run.size());
    for (int32_t i = 0;; ++i) {
      RecordPrefix p;
      DecodeRecordPrefix(run.data() + static_cast<size_t>(i) * length, &p);
      // A record marked neither free nor taken (the mark of an allocation
      // cut short) is in use: the list that leads to it is damaged.
      if (p.status != record_prefix::kFree && p.status != record_prefix::kTaken) {
        ReportDamagedFile(f, "the free list leads to record " + std::to_string(r) +
                                 ", which is marked " + std::to_string(p.status) + " (in use)");
      }
      if (p.nextFree < 0 || p.nextFree > CountCovering(f, p.nextFree) || p.nextFree == r) {
        ReportDamagedFile(f, FreeListTo(p.nextFree, KnownRecordCount(f)));
      }
      taken.push_back(r);
      out->marks.push_back(p.status);
      r = p.nextFree;
      if (r != 0 && std::find(taken.begin(), taken.end(), r) != taken.end()) {
        ReportDamagedFile(f, "the free list comes back to record " + std::to_string(r));
      }
      if (r == 0 || static_cast<int32_t>(taken.size()) == n) break;
      if (i + 1 >= span || r != taken.back() + 1) break;
    }
  }
  out->nextFree = r;
  if (r == 0) {
    // The list is refilled as soon as it runs empty, by 16 at a time, and
    // the records grown are taken in ascending order. Under the lock no
    // other node grows the file, and the size through the handle, taken
    // once under it, is the file's: a second handle would see no more.
    const int32_t fromGrowth = n - static_cast<int32_t>(taken.size());
    out->grownFrom = KnownRecordCount(f) + 1;
    out->grown = kGrowBy * (fromGrowth / kGrowBy + 1);
    for (int32_t i = 0; i < fromGrowth; ++i) taken.push_back(out->grownFrom + i);
    out->nextFree = out->grownFrom + fromGrowth;
  }
  UnlockShared(f);
  return true;
}

void TakeRecords(SharedFile& f, const RecordBatch& batch, const uint8_t* contents) {
  KORRIDAN_CHECK(f.lockDepth > 0);
  if (!LockShared(f)) return;
  const size_t length = f.recordLength;
  const size_t n = batch.records.size();
  size_t fromList = n;
  if (batch.grown > 0) {
    fromList = n - static_cast<size_t>(batch.nextFree - batch.grownFrom);
    std::vector<uint8_t> buffer(static_cast<size_t>(batch.grown) * length);
    // Each growth but the last is taken whole; the last one's records that
    // are left lead to the end of the list.
    for (int32_t g = 0; g < batch.grown; g += kGrowBy) {
      EncodeGrowth(buffer.data() + static_cast<size_t>(g) * length, length, batch.grownFrom + g,
                   kGrowBy, 0);
    }
    if (contents != nullptr && n > fromList) {
      std::memcpy(buffer.data(), contents + fromList * length, (n - fromList) * length);
    }
    // The records reach the disk before the header points at them.
    WriteAt(f.file, buffer.data(), RecordOffset(f, batch.grownFrom), buffer.size());
    CommitFile(f.file);
    f.knownCount = batch.grownFrom - 1 + batch.grown;
  }
  // Marked as AllocateRecord marks them; the status byte, at the start of
  // the record, is all the mark changes.
  static_assert(record_prefix::kStatus == 0);
  const uint8_t taken = record_prefix::kTaken;
  for (size_t i = 0; contents == nullptr && i < fromList; ++i) {
    WriteAt(f.file, &taken, RecordOffset(f, batch.records[i]), sizeof taken);
  }
  FileHeader h;
  ReadFileHeader(f, h);
  h.firstFree = batch.nextFree;
  WriteFileHeader(f, h);
  // Off the list now, the records that were free take their contents.
  for (size_t i = 0; contents != nullptr && i < fromList;) {
    size_t run = 1;
    while (i + run < fromList &&
           batch.records[i + run] == batch.records[i] + static_cast<int32_t>(run)) {
      ++run;
    }
    WriteAt(f.file, contents + i * length, RecordOffset(f, batch.records[i]), run * length);
    i += run;
  }
  UnlockShared(f);
}

void ReportDamagedFile(SharedFile& f, std::string_view what) {
  // The console line stays the stop's; what is damaged is the sysop's
  // line (standard error and the log).
  console::Note(f.file.path + " is damaged: " + std::string(what));
  ReportFileError(f.file, FileOperation::Read, dos::kReadPastEnd);
}
