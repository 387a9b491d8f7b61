// The open message base of one subboard: its .HDR, .MSG and .MBR files in
// the subboard's baseDir, and the BaseInfo counters of the .HDR file.
//
// One base is open at a time. The module's exit step closes whatever is
// still open, and so releases its locks, at every end of the run.
//
// A whole base, as every node of the host expects to find it and as every
// save leaves it (msgbase_check reads a base against this list):
//
// - every header is in both hash indexes, each bucket chain in strictly
//   descending key order with every key in its own bucket;
// - the counters of BaseInfo agree with the headers;
// - the message chain runs from firstNumber to lastNumber through every
//   header, prevNumber, nextNumber and nextRecord agreeing;
// - threads: roots, parents, reply counts, threadLast, and the thread order
//   by threadPrev/threadNext covering each thread once;
// - each member's mail chain from firstMail to lastMail, addressed to it;
// - each text chain ends in 0, every block but the last full, no block in
//   two chains, and the stream ends with a line end;
// - the free lists are well formed and every record is either free or used.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "msgbase/base_info.h"
#include "share/shared_file.h"

// Record lengths of the three files; a file that gives any other is refused.
inline constexpr uint16_t kHeaderRecordLength = 256;
inline constexpr uint16_t kTextRecordLength = 256;
inline constexpr uint16_t kMemberRecordLength = 128;

struct MessageBase {
  SharedFile headerFile;  // .HDR
  SharedFile textFile;    // .MSG
  SharedFile memberFile;  // .MBR
  BaseInfo info;          // read at the open and again, locked, by every save
};

// The one base of the run: the poster opens it, and the module's exit step
// closes it at every end of the run.
MessageBase& ActiveBase();

enum class BaseFile : uint8_t { HeaderFile = 0, TextFile = 1, MemberFile = 2 };

struct BaseFileSet {
  uint8_t bits = 0;
  constexpr BaseFileSet() = default;
  constexpr BaseFileSet(std::initializer_list<BaseFile> files) {
    for (BaseFile f : files) bits = static_cast<uint8_t>(bits | (1u << static_cast<unsigned>(f)));
  }
  constexpr bool Has(BaseFile f) const { return (bits >> static_cast<unsigned>(f)) & 1u; }
};

inline constexpr BaseFileSet kAllBaseFiles{BaseFile::HeaderFile, BaseFile::TextFile,
                                           BaseFile::MemberFile};

enum class BaseIndex : uint8_t { NumberIndex = 0, StampIndex = 1 };

// Start-up: seeds the stamp's random bits from the time of day, closes the
// three files and registers the exit step that closes them.
void MessageBaseStartup();

// Opens the selected files of the subboard `name` (the exact name of an
// entry of the loaded subboard list) in the order .HDR, .MSG, .MBR; once one
// is refused the later ones get their paths but are not opened, and the
// earlier ones stay open. True when every selected file opened. Opening the
// .HDR closes whatever the base still had open, reads BaseInfo and copies
// it into the subboard entry. A file whose record length is not the one
// above, or a .HDR whose records would overlap its indexes, is refused.
bool OpenMessageBase(std::string_view name, MessageBase& base, BaseFileSet files);
// Why the last OpenMessageBase failed, for the sysop: the refused file's
// path and the reason. Empty after an open of every selected file.
const std::string& LastBaseFailure();
void CloseMessageBase(MessageBase& base);

// No lock of their own: a read-modify-write holds the headerFile lock.
void ReadBaseInfo(MessageBase& base);
void WriteBaseInfo(MessageBase& base);
// REQUIRES: 0 <= bucket < 1024.
int32_t ReadIndexHead(MessageBase& base, BaseIndex index, int32_t bucket);
void WriteIndexHead(MessageBase& base, BaseIndex index, int32_t bucket, int32_t record);

// The bucket of a key: k mod 1024 (keys are positive).
inline int32_t IndexBucket(int32_t key) { return key % base_index::kBuckets; }
