#include "check/msgbase_repair.h"

#include <cstring>

#include "msgbase/base_info.h"
#include "host/record_tree.h"
#include "msgbase/message_base.h"
#include "msgbase/save_message.h"
#include "msgbase/text_block.h"
#include "platform/dos.h"
#include "platform/runtime.h"
#include "share/multitasker.h"
#include "share/shared_file.h"
#include "check/msgbase_check.h"

namespace msgbase_repair {

namespace {

void ReleaseShared(SharedFile& f) {
  while (f.lockDepth > 0) UnlockShared(f);
  CloseShared(f);
}

struct OpenBase;
// The base being repaired, for an end of the run (a stop of the shared-file
// layer, a run-time error) that comes while its locks are held.
OpenBase* repairing = nullptr;

// The two files of a base that a repair opens, closed at every return and
// at every end of the run.
struct OpenBase {
  SharedFile hdr;
  SharedFile msg;
  OpenBase();
  ~OpenBase() {
    ReleaseShared(msg);
    ReleaseShared(hdr);
    repairing = nullptr;
    rt::RemoveExitStep(&ReleaseAtEnd);
  }
  static void ReleaseAtEnd() {
    MessageBase& active = ActiveBase();
    ReleaseShared(active.textFile);
    ReleaseShared(active.headerFile);
    CloseMessageBase(active);
    if (repairing == nullptr) return;
    ReleaseShared(repairing->msg);
    ReleaseShared(repairing->hdr);
    repairing = nullptr;
  }
};

OpenBase::OpenBase() {
  repairing = this;
  rt::AddExitStep(&ReleaseAtEnd);
}

bool OpenChecked(SharedFile& f, const std::string& path, uint16_t length, int32_t minStart) {
  f.file.path = path;
  if (!OpenShared(f)) return false;
  if (f.recordLength == length && f.dataStart >= minStart) return true;
  CloseShared(f);
  return false;
}

// In the order every save takes them.
bool LockBoth(OpenBase& b) {
  if (!LockShared(b.hdr)) return false;
  if (LockShared(b.msg)) return true;
  UnlockShared(b.hdr);
  return false;
}

void UnlockBoth(OpenBase& b) {
  UnlockShared(b.msg);
  UnlockShared(b.hdr);
}

// What every save, allocation or deletion changes: the counters, both free
// list heads and both sizes. Taken under the locks.
std::string Fingerprint(OpenBase& b) {
  uint8_t bytes[base_info::kSize + 2 * file_header::kSize];
  ReadAt(b.hdr.file, bytes, base_info::kPosition, base_info::kSize);
  ReadAt(b.hdr.file, bytes + base_info::kSize, 0, file_header::kSize);
  ReadAt(b.msg.file, bytes + base_info::kSize + file_header::kSize, 0, file_header::kSize);
  std::string fp(reinterpret_cast<const char*>(bytes), sizeof bytes);
  fp += std::to_string(ByteFileSize(b.hdr.file)) + "/" + std::to_string(ByteFileSize(b.msg.file));
  return fp;
}

// The whole file as it is now, without a lock; false when it cannot be read.
bool ReadWhole(SharedFile& f, std::string* out) {
  int64_t size = 0;
  if (dos::FileSize(f.file.handle, &size) != 0 || size < 0) return false;
  out->assign(static_cast<size_t>(size), '\0');
  size_t done = 0;
  if (dos::Read(f.file.handle, 0, out->data(), out->size(), &done) != 0) return false;
  out->resize(done);
  return true;
}

uint32_t Elapsed(uint32_t since) {
  uint32_t now = dos::Ticks();
  // The count restarts at midnight: the batch is over.
  return now >= since ? now - since : UINT32_MAX;
}

// Frees candidates from `next` on while the batch may go on. The first
// batch answers false, freeing nothing, when the base changed after
// `expected` was taken: the scan may then have read a save half done. Once
// one batch has found it unchanged the scan is known to be whole, and what
// others do later cannot make a candidate text again: a save takes only
// blocks from the free list or from growth. A candidate that somebody wrote
// all the same is found changed below and left alone.
// Puts `records` (ascending) at the head of the file's free list, the
// records on the disk before the header points at them.
void FreeRecords(SharedFile& f, const std::vector<int32_t>& records) {
  if (records.empty()) return;
  FileHeader h;
  ReadFileHeader(f, h);
  for (size_t k = 0; k < records.size(); ++k) {
    RecordPrefix p;
    p.status = record_prefix::kFree;
    p.reserved = 0;
    p.nextFree = k + 1 < records.size() ? records[k + 1] : h.firstFree;
    WriteRecordPrefix(f, records[k], p);
  }
  CommitFile(f.file);
  h.firstFree = records.front();
  WriteFileHeader(f, h);
}

// The records of `candidates` that are still as the scan read them in
// `image`; the others are counted as changed and left alone.
std::vector<int32_t> Unchanged(SharedFile& f, const std::string& image,
                               const std::vector<int32_t>& candidates, RepairOutcome& out) {
  std::vector<int32_t> same;
  std::vector<uint8_t> record(f.recordLength);
  for (int32_t r : candidates) {
    ReadRecord(f, r, record.data());
    size_t at = static_cast<size_t>(f.dataStart) + static_cast<size_t>(r - 1) * record.size();
    if (at + record.size() > image.size() ||
        std::memcmp(record.data(), image.data() + at, record.size()) != 0) {
      ++out.changed;  // not as scanned: someone wrote it; left alone
      continue;
    }
    same.push_back(r);
  }
  return same;
}

bool FreeBatch(OpenBase& b, const std::string& hdrImage, const std::string& msgImage,
               const msgbase_check::LeakScan& scan, size_t& next, const std::string* expected,
               const RepairLimits& limits, RepairOutcome& out) {
  const std::vector<int32_t>& leaked = scan.leaked;
  if (!LockBoth(b)) {
    out.result = RepairResult::Busy;
    return true;
  }
  if (expected != nullptr && Fingerprint(b) != *expected) {
    UnlockBoth(b);
    return false;
  }
  ++out.batches;
  // Orphan header records go first, in the batch that found the base as
  // scanned: their text is among the leaked blocks, and a header freed
  // before its text never points into free blocks.
  if (expected != nullptr) {
    std::vector<int32_t> headers = Unchanged(b.hdr, hdrImage, scan.orphans, out);
    if (headers.size() != scan.orphans.size()) {
      UnlockBoth(b);  // a header written since the scan: scanned again
      return false;
    }
    FreeRecords(b.hdr, headers);
    if (!headers.empty()) CommitFile(b.hdr.file);
    out.freedHeaders += static_cast<int32_t>(headers.size());
  }
  const uint32_t start = dos::Ticks();
  std::vector<int32_t> chain;
  uint8_t record[text_block::kSize];
  while (next < leaked.size()) {
    if (!chain.empty() && (chain.size() >= limits.batchBlocks ||
                           Elapsed(start) >= static_cast<uint32_t>(limits.batchTicks))) {
      break;
    }
    int32_t block = leaked[next++];
    ReadRecord(b.msg, block, record);
    size_t at = static_cast<size_t>(b.msg.dataStart) + static_cast<size_t>(block - 1) * sizeof record;
    if (at + sizeof record > msgImage.size() ||
        std::memcmp(record, msgImage.data() + at, sizeof record) != 0) {
      ++out.changed;  // not as scanned: someone wrote it; left alone
      continue;
    }
    chain.push_back(block);
  }
  FreeRecords(b.msg, chain);
  out.freed += static_cast<int32_t>(chain.size());
  UnlockBoth(b);
  return true;
}


// A save cut short while linking its header is completed as the next save
// would complete it, under the same locks, before anything is scanned.
// Answers false when a file does not open or a lock is refused.
bool CompleteSave(const std::string& stem, RepairOutcome& out) {
  MessageBase& base = ActiveBase();
  CloseMessageBase(base);
  struct Closer {
    ~Closer() { CloseMessageBase(ActiveBase()); }
  } closer;
  if (!OpenChecked(base.headerFile, stem + ".HDR", kHeaderRecordLength, base_index::kEnd) ||
      !OpenChecked(base.textFile, stem + ".MSG", kTextRecordLength, 0)) {
    return false;
  }
  // Without its member file the mail is left as it is.
  OpenChecked(base.memberFile, stem + ".MBR", kMemberRecordLength,
              tree_header::kPosition + static_cast<int32_t>(tree_header::kSize));
  if (!LockShared(base.headerFile)) return false;
  if (!LockShared(base.textFile)) {
    UnlockShared(base.headerFile);
    return false;
  }
  ReadBaseInfo(base);
  out.completed = CompleteCutShortSave(base);
  UnlockShared(base.textFile);
  UnlockShared(base.headerFile);
  return true;
}

}  // namespace

RepairOutcome RepairMessageBase(const std::string& stem, const RepairLimits& limits) {
  RepairOutcome out;
  OpenBase b;
  if (!OpenChecked(b.hdr, stem + ".HDR", kHeaderRecordLength, base_index::kEnd) ||
      !OpenChecked(b.msg, stem + ".MSG", kTextRecordLength, 0)) {
    out.result = RepairResult::Unopened;
    out.damage.push_back((b.hdr.isOpen ? stem + ".MSG" : stem + ".HDR") +
                         ": cannot be opened as a file of the message base");
    return out;
  }
  if (!CompleteSave(stem, out)) {
    out.result = RepairResult::Busy;
    return out;
  }
  for (int attempt = 0; attempt < limits.attempts; ++attempt) {
    // A starting point with no save half done.
    if (!LockBoth(b)) {
      out.result = RepairResult::Busy;
      return out;
    }
    std::string expected = Fingerprint(b);
    UnlockBoth(b);

    std::string hdrImage, msgImage;
    if (!ReadWhole(b.hdr, &hdrImage) || !ReadWhole(b.msg, &msgImage)) {
      out.result = RepairResult::Unopened;
      out.damage.push_back(stem + ": cannot be read");
      return out;
    }
    msgbase_check::LeakScan scan = msgbase_check::FindLeakedBlocks(hdrImage, msgImage);
    if (!scan.damage.empty()) {
      // A scan that caught a node deleting a message sees a chain into free
      // blocks: damage counts only in a base that stayed as it was.
      if (!LockBoth(b)) {
        out.result = RepairResult::Busy;
        return out;
      }
      bool still = Fingerprint(b) == expected;
      UnlockBoth(b);
      if (!still) continue;
      out.result = RepairResult::Damaged;
      out.damage = scan.damage;
      return out;
    }
    out.leaked = static_cast<int32_t>(scan.leaked.size());
    out.orphans = static_cast<int32_t>(scan.orphans.size());
    size_t next = 0;
    bool unchanged = true;
    bool first = true;
    while ((next < scan.leaked.size() || (first && !scan.orphans.empty())) && unchanged &&
           out.result == RepairResult::Done) {
      unchanged = FreeBatch(b, hdrImage, msgImage, scan, next, first ? &expected : nullptr,
                            limits, out);
      first = false;
      // Nodes that waited for the locks meanwhile get them before the next
      // batch: they try again every half second.
      if (next < scan.leaked.size() && out.result == RepairResult::Done) {
        ReleaseTimeSlice(limits.pauseTicks);
      }
    }
    if (unchanged) return out;
  }
  out.result = RepairResult::Busy;
  return out;
}

}  // namespace msgbase_repair
