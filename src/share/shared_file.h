// Record files shared between the nodes of the host BBS: a 12-byte header
// (file_header.h), records numbered from 1 from dataStart on, a free list,
// and a file-wide lock on the header bytes, nested per file.
//
// Calling order: set file.path, OpenShared, any operations, CloseShared. A
// read-modify-write across nodes is wrapped by the caller in LockShared ...
// UnlockShared; the operations that read or change the header lock the file
// themselves, which inside the caller's lock only counts depth.
//
// Under a lock no other node changes the file, so for the span of the
// outermost lock the header is read once and the record count taken once;
// both are taken afresh with the next lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "share/byte_file.h"
#include "share/file_header.h"

struct SharedFile {
  ByteFile file;
  bool isOpen = false;
  int16_t lockDepth = 0;      // unmatched LockShared calls
  uint16_t recordLength = 0;  // from the header at open
  int32_t dataStart = 0;      // from the header at open
  FileHeader header;          // the last header read or written
  // Valid while the lock is held: `header` is the file's header, and the
  // file holds at least `knownCount` records (-1: not taken yet).
  bool headerCurrent = false;
  int32_t knownCount = -1;
};

// Puts `f` into the closed state (keeps nothing, not even the path).
void InitSharedFile(SharedFile& f);

// Opens the existing file at f.file.path and takes recordLength and
// dataStart from its header. False, with nothing printed, when DOS refuses
// the open, and likewise for a file that cannot be a record file: a record
// length of 0, a dataStart inside the header, or a file shorter than its
// dataStart (also when the header could not be read under the lock).
bool OpenShared(SharedFile& f);
// Releases a held lock whatever its depth, then closes; close errors are
// ignored. Does nothing for a closed file.
void CloseShared(SharedFile& f);

// True when the file lock is held (now or already). A refusal prints the
// LOCK line and leaves the depth at 0; it is not to be matched by an unlock.
bool LockShared(SharedFile& f);
// Releases one level; the last level releases the DOS lock.
void UnlockShared(SharedFile& f);

// The 12 header bytes under the file lock (read from the disk once a lock
// span). False when the lock was refused; `out` is then left as it was.
bool ReadFileHeader(SharedFile& f, FileHeader& out);
bool WriteFileHeader(SharedFile& f, const FileHeader& h);

// (n - 1) * recordLength + dataStart, in 32-bit arithmetic.
int32_t RecordOffset(const SharedFile& f, int32_t n);
// Whole records in the file as this handle sees it.
int32_t RecordCount(const SharedFile& f);
// RecordCount, taken once a lock span; outside a lock it is taken each
// time. What other nodes appended may be missing: see RecountRecords.
int32_t KnownRecordCount(SharedFile& f);
// The record count after catching up with what other nodes appended.
int32_t RecountRecords(SharedFile& f);

// recordLength bytes of record n (n >= 1), or the run ends.
void ReadRecord(SharedFile& f, int32_t n, void* buffer);
void WriteRecord(SharedFile& f, int32_t n, const void* buffer);
void ReadRecordPrefix(SharedFile& f, int32_t n, RecordPrefix& out);
void WriteRecordPrefix(SharedFile& f, int32_t n, const RecordPrefix& p);

// Takes the first free record, growing the file by 16 records when the list
// runs empty. 0 when the file lock was refused (nothing was taken).
int32_t AllocateRecord(SharedFile& f);
// The number the next AllocateRecord returns (exactly so under a lock held
// by the caller). 0 when the file lock was refused.
int32_t PeekFreeRecord(SharedFile& f);
// Appends n free records and puts them at the head of the free list.
// Does nothing when the file lock is refused.
void GrowFile(SharedFile& f, int32_t n);

// The records that n successive AllocateRecord calls take, found by reads
// alone, and what taking them does to the file.
struct RecordBatch {
  std::vector<int32_t> records;  // in the order taken
  // The status byte each record taken from the list had: free, or taken
  // by an allocation cut short (a record in use looks the same).
  std::vector<uint8_t> marks;
  int32_t nextFree = 0;          // the head of the free list afterwards
  int32_t grownFrom = 0;         // the first record appended
  int32_t grown = 0;             // records appended, 16 a growth; 0 = none
};
// Plans taking n >= 1 records: the free list is followed (one read a
// run of consecutive records taken from it), and where it runs empty the
// growths of 16 that AllocateRecord would make follow. False, with nothing
// planned, when the lock was refused. A damaged list (a link out of range
// or coming back, a record on it marked neither free nor taken) ends the
// run before anything is written. The plan holds until the lock taken
// around it is released.
bool PlanRecords(SharedFile& f, int32_t n, RecordBatch* out);
// Takes the planned records, leaving the file as the n allocations would,
// with `contents` (n records, in batch order) in the taken records: the
// growth, with the contents of the records appended, in one write and
// committed; then the header; then the contents of the records that were
// free before, one write a run of consecutive records. Without contents
// (nullptr) the records that were free are marked taken, as AllocateRecord
// marks them, before the header moves, and are left to the caller to fill.
// A stop in between leaves records that no list holds, or marked ones still
// on the list, never a list through a record in use.
// REQUIRES: the caller's lock has been held since PlanRecords.
void TakeRecords(SharedFile& f, const RecordBatch& batch, const uint8_t* contents);

// Ends the run with the READ error line (code 100) for a file whose links
// are damaged (a record number out of range, a chain that comes back on
// itself, fields that disagree), after one standard-error and log line
// that names the file and `what` is damaged.
[[noreturn]] void ReportDamagedFile(SharedFile& f, std::string_view what);
