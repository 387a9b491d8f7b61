/*
 * Opens and closes the three files of a subboard and moves the fixed front part of its .HDR file,
 * the BaseInfo block and the index heads, between disk and memory. Start-up comes first: it
 * initialises the files of the shared base and registers their closing at exit. An open then
 * checks each selected file in turn and keeps the reason for a refusal in a module-wide string.
 * The read and write functions need the .HDR file that such an open left open.
 */
#include "msgbase/message_base.h"

#include <cstdlib>
#include <string>

#include "host/open_problem.h"
#include "host/record_tree.h"
#include "host/subboards.h"
#include "platform/check.h"
#include "platform/dos.h"
#include "platform/runtime.h"
#include "util/coding.h"

namespace {

MessageBase activeBase;
std::string lastFailure;

void CloseAtExit() {
  CloseMessageBase(activeBase);
}

// Heads are 4 bytes each: bucket 5 lies at 140 + 20 = 160 in the number index and at 4236 + 20 =
// 4256 in the stamp index.
int32_t IndexPosition(BaseIndex index, int32_t bucket) {
  int32_t start = index == BaseIndex::NumberIndex ? base_index::kNumberIndexPosition
                                                  : base_index::kStampIndexPosition;
  return start + 4 * bucket;
}

// A file that opened but cannot be this kind of file is closed again, as if
// DOS had refused it.
bool OpenChecked(SharedFile& f, uint16_t recordLength, int32_t minDataStart) {
  if (OpenShared(f)) {
    if (f.recordLength == recordLength && f.dataStart >= minDataStart) return true;
    CloseShared(f);
  }
  lastFailure = f.file.path + ": " + RecordFileProblem(f.file.path, recordLength, minDataStart);
  return false;
}

}  // namespace

MessageBase& ActiveBase() { return activeBase; }

void MessageBaseStartup() {
  dos::Time t = dos::GetTime();
  // The seed is the hundredths of a second since midnight: 01:02:03.04 gives 372304.
  std::srand(static_cast<unsigned>(((t.hour * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths));
  // A second start-up closes what the first left open rather than forget
  // handles and locks.
  CloseMessageBase(activeBase);
  InitSharedFile(activeBase.headerFile);
  InitSharedFile(activeBase.textFile);
  InitSharedFile(activeBase.memberFile);
  rt::AddExitStep(&CloseAtExit);
}

bool OpenMessageBase(std::string_view name, MessageBase& base, BaseFileSet files) {
  // The poster only opens names it found; an unknown name opens nothing.
  const SubboardEntry* entry = FindSubboard(name);
  std::string stem = (entry != nullptr ? entry->baseDir : std::string()) + std::string(name);
  bool failed = entry == nullptr;
  // Set afresh by each open. The || chains below stop calling OpenChecked after a failure, so the
  // first reason is the one that stays.
  lastFailure = failed ? std::string(name) + ": no such subboard in SUBBOARD.SL2" : std::string();

  if (files.Has(BaseFile::HeaderFile)) {
    CloseMessageBase(base);
    base.headerFile.file.path = stem + ".HDR";
    failed = failed || !OpenChecked(base.headerFile, kHeaderRecordLength, base_index::kEnd);
    if (!failed) {
      ReadBaseInfo(base);
      // Decodes the block ReadBaseInfo has just put into info.raw, so it must come second. A later
      // refusal of the .MSG or .MBR file does not undo it.
      RefreshSubboard(name, DecodeSubboardBaseInfo(base.info.raw.data()), {});
    }
  }
  if (files.Has(BaseFile::TextFile)) {
    base.textFile.file.path = stem + ".MSG";
    failed = failed || !OpenChecked(base.textFile, kTextRecordLength, 0);
  }
  if (files.Has(BaseFile::MemberFile)) {
    base.memberFile.file.path = stem + ".MBR";
    // The member tree's header lies in bytes 12-23.
    failed = failed || !OpenChecked(base.memberFile, kMemberRecordLength,
                                    tree_header::kPosition + static_cast<int32_t>(tree_header::kSize));
  }
  return !failed;
}

const std::string& LastBaseFailure() { return lastFailure; }

void CloseMessageBase(MessageBase& base) {
  CloseShared(base.headerFile);
  CloseShared(base.textFile);
  CloseShared(base.memberFile);
}

void ReadBaseInfo(MessageBase& base) {
  uint8_t buf[base_info::kSize];
  ReadAt(base.headerFile.file, buf, base_info::kPosition, sizeof buf);
  DecodeBaseInfo(buf, &base.info);
}

// Needs an info filled by ReadBaseInfo, whose raw bytes supply what has no field of its own.
void WriteBaseInfo(MessageBase& base) {
  uint8_t buf[base_info::kSize];
  EncodeBaseInfo(base.info, buf);
  WriteAt(base.headerFile.file, buf, base_info::kPosition, sizeof buf);
}

int32_t ReadIndexHead(MessageBase& base, BaseIndex index, int32_t bucket) {
  // Without the check, bucket 1024 of the number index would land on 4236, the first head of the
  // stamp index.
  KORRIDAN_CHECK(bucket >= 0 && bucket < base_index::kBuckets);
  uint8_t buf[4];
  ReadAt(base.headerFile.file, buf, IndexPosition(index, bucket), sizeof buf);
  return coding::DecodeInt32(buf);
}

// Overwrites the old head, so a record put in front of a chain must take that head as its link
// first, or the rest of the chain is lost.
void WriteIndexHead(MessageBase& base, BaseIndex index, int32_t bucket, int32_t record) {
  KORRIDAN_CHECK(bucket >= 0 && bucket < base_index::kBuckets);
  uint8_t buf[4];
  coding::EncodeInt32(buf, record);
  WriteAt(base.headerFile.file, buf, IndexPosition(index, bucket), sizeof buf);
}
