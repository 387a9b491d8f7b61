/*
 * Keeps announcements with deliveries still to make in one file: a checksummed header, a body that
 * Rewrite writes whole, and a journal of fixed-size records that Append adds behind it. Load
 * checks the body and replays the journal over it, so a PendingSet in memory is the body with
 * those records applied. The texts of parts stay on disk: the set holds their offsets, and
 * ReadPart fetches them through its open handle. Records name announcements and deliveries by
 * position, so positions taken before a Rewrite do not hold after it. SalvageFile reads as much as
 * it can of a damaged file.
 */
#include "app/pending_file.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/dos_errors.h"
#include "platform/runtime.h"
#include "util/coding.h"

namespace pending_file {

namespace {

constexpr uint8_t kMagic[8] = {'K', 'R', 'D', 'N', 'P', 'N', 'D', 0x1A};
// Header fields.
constexpr size_t kVersionAt = 8;
constexpr size_t kCountAt = 10;
constexpr size_t kBodyLengthAt = 12;
constexpr size_t kBodyCrcAt = 16;
// Covers every header byte before it, 0 to 19, so the body's length and checksum are vouched for
// before Load uses either.
constexpr size_t kHeaderCrcAt = 20;
// Journal record fields.
constexpr size_t kKindAt = 0;
constexpr size_t kFlagsAt = 1;
constexpr size_t kAnnouncementAt = 2;
constexpr size_t kDeliveryAt = 4;
constexpr size_t kPartAt = 6;
constexpr size_t kNumberAt = 8;
// Covers the record's first 12 bytes, so each record can be judged without its neighbours.
constexpr size_t kRecordCrcAt = 12;

// The value 1 serves twice without a clash: this bit sits in an announcement's flag byte, the next
// two in a delivery's. A journal record's flag byte uses kStoppedFlag alone.
constexpr uint8_t kIndexKeptFlag = 1;
constexpr uint8_t kUncertainFlag = 1;
constexpr uint8_t kStoppedFlag = 2;

// Far more than any run writes (400 lines of a part, 65535 names): a
// length beyond it is damage, and no read is ever larger.
constexpr uint32_t kMaxPartBytes = 1u << 20;

// One entry per byte value for the reflected CRC-32 polynomial, built at the first call and kept.
const std::array<uint32_t, 256>& CrcTable() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table;
}

// Sequential reads through a small buffer, bounded by the body's length;
// every byte passes the CRC.
class InStream {
 public:
  InStream(dos::Handle h, int64_t at, int64_t end) : h_(h), at_(at), end_(end) {}

  // False when the body ends first or the read fails (*code set).
  bool Get(void* out, size_t count) {
    auto* dst = static_cast<uint8_t*>(out);
    while (count > 0) {
      if (pos_ == len_ && !Fill()) return false;
      size_t piece = std::min(count, len_ - pos_);
      std::memcpy(dst, buf_.data() + pos_, piece);
      // Carries on from the last piece's value, so the checksum does not depend on where the
      // buffer's edges fall.
      crc_ = Crc32(buf_.data() + pos_, piece, crc_);
      pos_ += piece;
      dst += piece;
      count -= piece;
    }
    return true;
  }
  bool U8(uint8_t* v) { return Get(v, 1); }
  bool U16(uint16_t* v) {
    uint8_t b[2];
    if (!Get(b, 2)) return false;
    *v = coding::DecodeFixed16(b);
    return true;
  }
  bool U32(uint32_t* v) {
    uint8_t b[4];
    if (!Get(b, 4)) return false;
    *v = coding::DecodeFixed32(b);
    return true;
  }
  // A length byte, then that many bytes. An empty string is a single 0, and its Get of no bytes
  // succeeds even at the end of the body.
  bool Text(std::string* s) {
    uint8_t n = 0;
    if (!U8(&n)) return false;
    s->assign(n, '\0');
    return Get(s->data(), n);
  }
  // Reads the bytes instead of jumping over them: they have to pass the CRC, or the body's
  // checksum would not match.
  bool Skip(uint32_t count) {
    uint8_t scratch[512];
    while (count > 0) {
      uint32_t piece = std::min<uint32_t>(count, sizeof scratch);
      if (!Get(scratch, piece)) return false;
      count -= piece;
    }
    return true;
  }
  // The file offset of the next byte Get will hand out; at_ is already past the whole buffer. With
  // 4096 bytes read from offset 1000 and 100 of them taken, at_ is 5096 and the result 5096 - 3996
  // = 1100.
  int64_t Offset() const { return at_ - static_cast<int64_t>(len_ - pos_); }
  bool AtEnd() const { return pos_ == len_ && at_ == end_; }
  uint32_t crc() const { return crc_; }
  int code() const { return code_; }

 private:
  bool Fill() {
    // The body's end leaves code_ at kOk, which is how Load tells a body that is too short from a
    // read that failed.
    if (at_ >= end_) return false;
    size_t want = static_cast<size_t>(std::min<int64_t>(end_ - at_, buf_.size()));
    size_t done = 0;
    code_ = dos::Read(h_, at_, buf_.data(), want, &done);
    if (code_ != dos::kOk || done == 0) {
      // A read that succeeds with no bytes would otherwise look like the body's regular end.
      if (code_ == dos::kOk) code_ = dos::kReadPastEnd;
      return false;
    }
    at_ += static_cast<int64_t>(done);
    len_ = done;
    pos_ = 0;
    return true;
  }

  dos::Handle h_;
  int64_t at_;
  int64_t end_;
  std::array<uint8_t, 4096> buf_{};
  size_t len_ = 0;
  size_t pos_ = 0;
  uint32_t crc_ = 0;
  int code_ = dos::kOk;
};

// Sequential writes through a buffer; an I/O error ends the run.
class OutStream {
 public:
  // `path` is kept by reference for error reports, so the caller's string must outlive the stream.
  // `at` is where the first byte goes.
  OutStream(dos::Handle h, const std::string& path, int64_t at) : h_(h), path_(path), at_(at) {}

  void Put(const void* bytes, size_t count) {
    const auto* src = static_cast<const uint8_t*>(bytes);
    crc_ = Crc32(src, count, crc_);
    // Counted as bytes are put, not as they are written: length() and crc() cover what still waits
    // in the buffer, but the file has it only after Flush.
    length_ += count;
    while (count > 0) {
      size_t piece = std::min(count, buf_.size() - used_);
      std::memcpy(buf_.data() + used_, src, piece);
      used_ += piece;
      src += piece;
      count -= piece;
      if (used_ == buf_.size()) Flush();
    }
  }
  void U8(uint8_t v) { Put(&v, 1); }
  void U16(uint16_t v) {
    uint8_t b[2];
    coding::EncodeFixed16(b, v);
    Put(b, 2);
  }
  void U32(uint32_t v) {
    uint8_t b[4];
    coding::EncodeFixed32(b, v);
    Put(b, 4);
  }
  // Cuts at 255 bytes, the most that the length byte can state. WritePart computes its length with
  // the same cut, and the two must stay in step.
  void Text(const std::string& s) {
    size_t n = std::min<size_t>(s.size(), 255);
    U8(static_cast<uint8_t>(n));
    Put(s.data(), n);
  }
  void Flush() {
    if (used_ == 0) return;
    size_t done = 0;
    int e = dos::Write(h_, at_, buf_.data(), used_, &done);
    // A write that succeeds but falls short is reported as a full disk.
    if (e == dos::kOk && done != used_) e = dos::kDiskFull;
    rt::IoCheck(e, path_);
    at_ += static_cast<int64_t>(used_);
    used_ = 0;
  }
  uint32_t crc() const { return crc_; }
  uint32_t length() const { return static_cast<uint32_t>(length_); }

 private:
  dos::Handle h_;
  const std::string& path_;
  int64_t at_;
  std::array<uint8_t, 4096> buf_{};
  size_t used_ = 0;
  uint32_t crc_ = 0;
  uint64_t length_ = 0;
};

// The one place where a record changes the set: Load and SalvageFile replay old records through it
// and Append applies the new one, so memory and a later replay agree. The caller has checked `a`,
// and for every kind but kIndexKept also `d`, against the lists.
void ApplyRecord(PendingSet* set, Kind kind, uint8_t flags, size_t a, size_t d, uint16_t part,
                 int32_t number) {
  Announcement& an = set->list[a];
  if (kind == Kind::kIndexKept) {
    an.indexKept = true;
    return;
  }
  Delivery& del = an.deliveries[d];
  // Only ever set here: a record without the flag does not take an earlier stop back.
  if (flags & kStoppedFlag) del.stopped = true;
  switch (kind) {
    case Kind::kBefore:
      // Holds until a kAfter or kNotSaved follows. A journal that ends on kBefore thus loads with
      // the delivery uncertain, as nothing in it tells whether that part got through.
      del.uncertain = true;
      del.committed = number;
      break;
    case Kind::kAfter:
      del.uncertain = false;
      // `part` counts from 0 and done is a count: part 2 with done at 2 gives 3. The maximum keeps
      // a record of an earlier part from moving done back, so part 0 would leave it at 2.
      del.done = static_cast<uint16_t>(std::max<int>(del.done, part + 1));
      break;
    case Kind::kNotSaved:
      // The doubt is gone but done stays, so the same part is still the next one.
      del.uncertain = false;
      break;
    case Kind::kDropped:
      del.dropped = true;
      break;
    case Kind::kIndexKept:
      break;
  }
}

// Reads one part's bytes (after its length field) into `out`.
bool ParsePart(const uint8_t* p, size_t n, Part* out) {
  size_t at = 0;
  auto text = [&](std::string* s) {
    if (at >= n) return false;
    size_t len = p[at++];
    // Compared as what is left, since at never passes n: the subtraction cannot wrap, and a length
    // byte pointing beyond the part is refused before anything is copied.
    if (n - at < len) return false;
    s->assign(reinterpret_cast<const char*>(p + at), len);
    at += len;
    return true;
  };
  if (!text(&out->subject) || n - at < 2) return false;
  uint16_t lines = coding::DecodeFixed16(p + at);
  at += 2;
  out->lines.resize(lines);
  for (std::string& l : out->lines) {
    if (!text(&l)) return false;
  }
  // Bytes left over mean that the length field and the texts disagree, which counts as unreadable
  // too.
  return at == n;
}

// Reads `count` announcements from the stream into `set`. One that fails is not added, so the list
// holds only those read in full; `why` then says what was cut short or impossible. Parts are
// passed over without a look at their texts, which ParsePart checks when they are fetched.
bool LoadBody(InStream& in, uint16_t count, PendingSet* set, std::string* why) {
  auto fail = [&](const std::string& what) {
    *why = what;
    return false;
  };
  for (uint16_t i = 0; i < count; ++i) {
    Announcement a;
    uint8_t flags = 0;
    uint16_t names = 0, deliveries = 0;
    if (!in.U32(&a.id) || !in.U8(&flags) || !in.U32(&a.day) || !in.Text(&a.from) ||
        !in.Text(&a.to) || !in.U16(&names)) {
      return fail("announcement " + std::to_string(i + 1) + " is cut short");
    }
    a.indexKept = (flags & kIndexKeptFlag) != 0;
    a.names.resize(names);
    for (std::string& n : a.names) {
      if (!in.Text(&n)) return fail("the names of announcement " + std::to_string(a.id) +
                                    " are cut short");
    }
    if (!in.U16(&deliveries)) return fail("announcement " + std::to_string(a.id) + " is cut short");
    a.deliveries.resize(deliveries);
    for (Delivery& d : a.deliveries) {
      uint8_t df = 0;
      uint32_t committed = 0;
      uint16_t files = 0;
      if (!in.Text(&d.key) || !in.U16(&d.occurrence) || !in.U16(&d.parts) || !in.U16(&d.done) ||
          !in.U8(&df) || !in.U32(&committed) || !in.U16(&files)) {
        return fail("a delivery of announcement " + std::to_string(a.id) + " is cut short");
      }
      d.uncertain = (df & kUncertainFlag) != 0;
      d.stopped = (df & kStoppedFlag) != 0;
      // Stored as unsigned and cast back, so a negative number comes through the file unchanged.
      d.committed = static_cast<int32_t>(committed);
      // done may equal parts, when all are through, but not exceed it; occurrences count from 1.
      if (d.done > d.parts || d.occurrence == 0) {
        return fail("a delivery of announcement " + std::to_string(a.id) + " has impossible counts");
      }
      d.files.resize(files);
      for (uint16_t& f : d.files) {
        // Files are positions in the announcement's names: with three names, 0 to 2 are good and 3
        // is damage. SalvageFile indexes names with them unchecked, relying on this test.
        if (!in.U16(&f) || f >= a.names.size()) {
          return fail("a delivery of announcement " + std::to_string(a.id) +
                      " names a file it does not hold");
        }
      }
      for (uint16_t k = 0; k < d.parts; ++k) {
        uint32_t length = 0;
        // Taken before the length field is read: the offset is that of the length, and the part's
        // bytes start 4 further on.
        d.partAt.push_back(in.Offset());
        if (!in.U32(&length) || length > kMaxPartBytes || !in.Skip(length)) {
          return fail("part " + std::to_string(k + 1) + " for " + d.key + " of announcement " +
                      std::to_string(a.id) + " is cut short");
        }
      }
    }
    // Keeps nextId above every id read: after ids 4 and 7 it is at least 8.
    set->nextId = std::max(set->nextId, a.id + 1);
    set->list.push_back(std::move(a));
  }
  return true;
}

void WriteDeliveryHead(OutStream& out, const std::string& key, uint16_t occurrence,
                       uint16_t parts, uint16_t done, uint8_t flags, int32_t committed,
                       const std::vector<uint16_t>& files) {
  out.Text(key);
  out.U16(occurrence);
  out.U16(parts);
  out.U16(done);
  out.U8(flags);
  out.U32(static_cast<uint32_t>(committed));
  out.U16(static_cast<uint16_t>(files.size()));
  for (uint16_t f : files) out.U16(f);
}

// The length is worked out ahead, as it goes in front and the stream cannot go back. A subject of
// 5 bytes with lines of 3 and 0 bytes gives 1 + 5 + 2 for subject and line count, then 4 and 1:
// 13. ParsePart refuses a part whose length is off by even one byte.
void WritePart(OutStream& out, const Part& part) {
  uint32_t length = 1 + static_cast<uint32_t>(std::min<size_t>(part.subject.size(), 255)) + 2;
  for (const std::string& l : part.lines) {
    length += 1 + static_cast<uint32_t>(std::min<size_t>(l.size(), 255));
  }
  out.U32(length);
  out.Text(part.subject);
  out.U16(static_cast<uint16_t>(part.lines.size()));
  for (const std::string& l : part.lines) out.Text(l);
}

void WriteAt(dos::Handle h, const std::string& path, int64_t at, const uint8_t* bytes,
             size_t count) {
  size_t done = 0;
  int e = dos::Write(h, at, bytes, count, &done);
  if (e == dos::kOk && done != count) e = dos::kDiskFull;
  rt::IoCheck(e, path);
}

}  // namespace

// The value is inverted on the way in and out, so a result can be passed back as `crc` to go on
// with the next bytes: two pieces checked in turn give what one call over both gives. A first call
// starts from 0.
uint32_t Crc32(const uint8_t* bytes, size_t count, uint32_t crc) {
  const auto& t = CrcTable();
  crc = ~crc;
  for (size_t i = 0; i < count; ++i) crc = t[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

bool Announcement::Pending() const {
  return std::any_of(deliveries.begin(), deliveries.end(),
                     [](const Delivery& d) { return d.Pending(); });
}

bool PendingSet::AnyPending() const {
  return std::any_of(list.begin(), list.end(), [](const Announcement& a) { return a.Pending(); });
}

// Fills `set` from the file and, on kLoaded alone, leaves it open in set->file for ReadPart and,
// if `forWriting`, Append. A missing file is kMissing; any other failure to open or read is
// kFailed with `code` set, and contents that do not hold together are kDamaged with `why` set.
// After those last two the set may hold part of the list, but no handle.
LoadResult Load(const std::string& path, bool forWriting, PendingSet* set, std::string* why,
                int* code) {
  *set = PendingSet{};
  set->path = path;
  *code = dos::kOk;
  dos::Handle h = dos::kNoHandle;
  int e = dos::Open(path, forWriting ? dos::Access::kReadWrite : dos::Access::kReadOnly, &h);
  if (e == dos::kFileNotFound) return LoadResult::kMissing;
  if (e != dos::kOk) {
    *code = e;
    return LoadResult::kFailed;
  }
  auto failed = [&](int c) {
    dos::Close(h);
    *code = c;
    return LoadResult::kFailed;
  };
  auto damaged = [&](const std::string& what) {
    dos::Close(h);
    *why = what;
    return LoadResult::kDamaged;
  };
  int64_t size = 0;
  if ((e = dos::FileSize(h, &size)) != dos::kOk) return failed(e);
  uint8_t head[kHeaderSize];
  size_t done = 0;
  if (size < static_cast<int64_t>(kHeaderSize)) return damaged("it is shorter than its header");
  if ((e = dos::Read(h, 0, head, kHeaderSize, &done)) != dos::kOk) return failed(e);
  if (done != kHeaderSize) return damaged("it is shorter than its header");
  if (std::memcmp(head, kMagic, sizeof kMagic) != 0) return damaged("it does not start as one");
  // Checked before the version and the lengths are looked at: a header with a flipped bit is
  // called damaged, not of an unknown version.
  if (coding::DecodeFixed32(head + kHeaderCrcAt) != Crc32(head, kHeaderCrcAt)) {
    return damaged("its header does not match its checksum");
  }
  uint16_t version = coding::DecodeFixed16(head + kVersionAt);
  if (version != kVersion) {
    return damaged("it is of version " + std::to_string(version) + ", which this program does "
                   "not know");
  }
  const uint32_t bodyLength = coding::DecodeFixed32(head + kBodyLengthAt);
  // Added up in 64 bits, so a body length near the 32-bit limit cannot wrap round to an offset
  // inside the file.
  const int64_t journalAt = static_cast<int64_t>(kHeaderSize) + bodyLength;
  if (journalAt > size) return damaged("it is shorter than its header says");
  InStream in(h, kHeaderSize, journalAt);
  if (!LoadBody(in, coding::DecodeFixed16(head + kCountAt), set, why)) {
    // Running out of bytes is damage; only a read that failed in another way is reported as an
    // error of the disk.
    if (in.code() != dos::kOk && in.code() != dos::kReadPastEnd) return failed(in.code());
    return damaged(*why);
  }
  // Comes before the checksum, which says something about the whole body only once every byte of
  // it has been read.
  if (!in.AtEnd()) return damaged("its body holds more than its announcements");
  if (in.crc() != coding::DecodeFixed32(head + kBodyCrcAt)) {
    return damaged("its announcements do not match their checksum");
  }

  // The journal: every whole record must be sound but the last, which a
  // kill during its write may have left torn.
  const int64_t records = (size - journalAt) / static_cast<int64_t>(kRecordSize);
  // The division drops a tail shorter than one record. journalEnd moves on only past records that
  // were applied, so the next Append writes over such a tail, or over a torn last record.
  set->journalEnd = journalAt;
  for (int64_t r = 0; r < records; ++r) {
    uint8_t rec[kRecordSize];
    const int64_t at = journalAt + r * static_cast<int64_t>(kRecordSize);
    if ((e = dos::Read(h, at, rec, kRecordSize, &done)) != dos::kOk) return failed(e);
    if (done != kRecordSize) return damaged("its journal is cut short");
    const bool last = r + 1 == records;
    if (coding::DecodeFixed32(rec + kRecordCrcAt) != Crc32(rec, kRecordCrcAt)) {
      if (last) break;
      return damaged("journal record " + std::to_string(r + 1) + " does not match its checksum");
    }
    auto kind = static_cast<Kind>(rec[kKindAt]);
    size_t a = coding::DecodeFixed16(rec + kAnnouncementAt);
    size_t d = coding::DecodeFixed16(rec + kDeliveryAt);
    uint16_t part = coding::DecodeFixed16(rec + kPartAt);
    // Tested on the raw byte, against the first and last kind, before ApplyRecord acts on it.
    bool known = rec[kKindAt] >= static_cast<uint8_t>(Kind::kIndexKept) &&
                 rec[kKindAt] <= static_cast<uint8_t>(Kind::kDropped);
    // The order matters: `a` is checked before it is used to reach the deliveries, and `d` before
    // the parts. A kIndexKept record concerns the announcement alone, so its delivery and part are
    // not looked at.
    if (!known || a >= set->list.size() ||
        (kind != Kind::kIndexKept &&
         (d >= set->list[a].deliveries.size() || part >= set->list[a].deliveries[d].parts))) {
      return damaged("journal record " + std::to_string(r + 1) + " names nothing the file holds");
    }
    ApplyRecord(set, kind, rec[kFlagsAt], a, d, part,
                coding::DecodeInt32(rec + kNumberAt));
    set->journalEnd = at + static_cast<int64_t>(kRecordSize);
  }
  set->file = h;
  return LoadResult::kLoaded;
}

// Writes a fresh file at `aside`, with what is still pending and then `added`, if any, and renames
// it to `path`. The journal is folded in: the new body carries the present counts and flags, and
// no records follow it. Until the rename the old file is untouched, so a run that ends before then
// loses nothing of it. Errors end the run through IoCheck.
void Rewrite(const std::string& path, const std::string& aside, PendingSet* set,
             const NewAnnouncement* added, PartSource source, const void* context) {
  dos::Handle h = dos::kNoHandle;
  rt::IoCheck(dos::Create(aside, &h), aside);
  // Starts behind the header's place; the header is written last, when the body's length and
  // checksum are known.
  OutStream out(h, aside, kHeaderSize);
  uint32_t nextId = set->nextId;
  uint16_t count = 0;
  for (const Announcement& a : set->list) {
    if (!a.Pending()) continue;
    ++count;
    out.U32(a.id);
    out.U8(a.indexKept ? kIndexKeptFlag : 0);
    out.U32(a.day);
    out.Text(a.from);
    out.Text(a.to);
    out.U16(static_cast<uint16_t>(a.names.size()));
    for (const std::string& n : a.names) out.Text(n);
    // Finished deliveries are left out, so the number written has to be of those kept: LoadBody
    // reads exactly that many.
    uint16_t kept = static_cast<uint16_t>(
        std::count_if(a.deliveries.begin(), a.deliveries.end(),
                      [](const Delivery& d) { return d.Pending(); }));
    out.U16(kept);
    for (const Delivery& d : a.deliveries) {
      if (!d.Pending()) continue;
      uint8_t flags = static_cast<uint8_t>((d.uncertain ? kUncertainFlag : 0) |
                                           (d.stopped ? kStoppedFlag : 0));
      WriteDeliveryHead(out, d.key, d.occurrence, d.parts, d.done, flags, d.committed, d.files);
      // Copied one part at a time from the old file, whose handle must therefore still be open in
      // `set`.
      for (uint16_t k = 0; k < d.parts; ++k) WritePart(out, ReadPart(*set, d, k));
    }
  }
  if (added != nullptr) {
    ++count;
    out.U32(nextId++);
    out.U8(0);
    out.U32(added->day);
    out.Text(added->from);
    out.Text(added->to);
    out.U16(static_cast<uint16_t>(added->names.size()));
    for (const std::string& n : added->names) out.Text(n);
    out.U16(static_cast<uint16_t>(added->deliveries.size()));
    for (size_t i = 0; i < added->deliveries.size(); ++i) {
      const NewDelivery& d = added->deliveries[i];
      WriteDeliveryHead(out, d.key, d.occurrence, d.parts, 0, 0, 0, d.files);
      // Each part is asked for once, in file order, so `source` can make them as they are needed
      // and none has to be held.
      for (uint16_t k = 0; k < d.parts; ++k) WritePart(out, source(context, i, k));
    }
  }
  out.Flush();
  uint8_t head[kHeaderSize] = {};
  std::memcpy(head, kMagic, sizeof kMagic);
  coding::EncodeFixed16(head + kVersionAt, kVersion);
  coding::EncodeFixed16(head + kCountAt, count);
  coding::EncodeFixed32(head + kBodyLengthAt, out.length());
  coding::EncodeFixed32(head + kBodyCrcAt, out.crc());
  coding::EncodeFixed32(head + kHeaderCrcAt, Crc32(head, kHeaderCrcAt));
  WriteAt(h, aside, 0, head, kHeaderSize);
  // On disk before the rename: `path` must not come to name a file whose contents could still be
  // lost.
  rt::IoCheck(dos::Commit(h), aside);
  rt::IoCheck(dos::Close(h), aside);
  // Not earlier, as ReadPart was still taking parts from the old file.
  Close(set);
  rt::IoCheck(dos::Rename(aside, path), path);
  std::string why;
  int code = 0;
  // The file just written is read back as any run reads it: what is
  // delivered from it is what the disk holds.
  PendingSet fresh;
  LoadResult r = Load(path, true, &fresh, &why, &code);
  if (r == LoadResult::kFailed) rt::IoCheck(code, path);
  // Anything but a full load ends the run, a file found damaged or missing straight after the
  // rename included. The offsets in partAt also come from this load; those of the old file do not
  // fit the new one.
  if (r != LoadResult::kLoaded) rt::IoCheck(dos::kReadPastEnd, path);
  *set = std::move(fresh);
}

// Adds one record at journalEnd and commits it before returning, so a caller that appends kBefore
// and then acts has the record on disk first. Needs a set loaded for writing, and positions that
// are within its lists.
void Append(PendingSet* set, Kind kind, size_t announcement, size_t delivery, uint16_t part,
            int32_t number) {
  uint8_t rec[kRecordSize] = {};
  uint8_t flags = 0;
  // The flag comes from the delivery as it stands in memory: a caller that wants a stop recorded
  // sets `stopped` before the call.
  if (kind != Kind::kIndexKept && set->list[announcement].deliveries[delivery].stopped) {
    flags = kStoppedFlag;
  }
  rec[kKindAt] = static_cast<uint8_t>(kind);
  rec[kFlagsAt] = flags;
  coding::EncodeFixed16(rec + kAnnouncementAt, static_cast<uint16_t>(announcement));
  coding::EncodeFixed16(rec + kDeliveryAt, static_cast<uint16_t>(delivery));
  coding::EncodeFixed16(rec + kPartAt, part);
  coding::EncodeInt32(rec + kNumberAt, number);
  coding::EncodeFixed32(rec + kRecordCrcAt, Crc32(rec, kRecordCrcAt));
  WriteAt(set->file, set->path, set->journalEnd, rec, kRecordSize);
  rt::IoCheck(dos::Commit(set->file), set->path);
  set->journalEnd += static_cast<int64_t>(kRecordSize);
  // Last, so that memory does not run ahead of the file: a write that fails ends the run before
  // this.
  ApplyRecord(set, kind, flags, announcement, delivery, part, number);
}

// Fetches one part's text by the offset noted at loading. `delivery` must come from this very set,
// with its file open, and `part` be below its count of parts. Whatever cannot be read or parsed
// ends the run, so the part returned is complete.
Part ReadPart(PendingSet& set, const Delivery& delivery, uint16_t part) {
  const int64_t at = delivery.partAt[part];
  uint8_t len[4];
  size_t done = 0;
  int e = dos::Read(set.file, at, len, sizeof len, &done);
  if (e == dos::kOk && done != sizeof len) e = dos::kReadPastEnd;
  rt::IoCheck(e, set.path);
  uint32_t length = coding::DecodeFixed32(len);
  // Before the buffer is made, so that a damaged length cannot ask for gigabytes.
  if (length > kMaxPartBytes) rt::IoCheck(dos::kReadPastEnd, set.path);
  std::vector<uint8_t> bytes(length);
  e = dos::Read(set.file, at + 4, bytes.data(), bytes.size(), &done);
  if (e == dos::kOk && done != bytes.size()) e = dos::kReadPastEnd;
  rt::IoCheck(e, set.path);
  Part p;
  if (!ParsePart(bytes.data(), bytes.size(), &p)) rt::IoCheck(dos::kReadPastEnd, set.path);
  return p;
}

// Opens for reading only and gathers the announcements up to the first that does not read; `lost`
// has lines for the sysop on what is gone. The handle stays open in out.set once the file was
// opened, even when nothing could be kept, so that parts can be fetched; Close gives it up.
// journalEnd is not set, so the result is not one to Append to.
Salvage SalvageFile(const std::string& path) {
  Salvage out;
  out.set.path = path;
  dos::Handle h = dos::kNoHandle;
  if (dos::Open(path, dos::Access::kReadOnly, &h) != dos::kOk) return out;
  out.opened = true;
  out.set.file = h;
  int64_t size = 0;
  if (dos::FileSize(h, &size) != dos::kOk) size = 0;
  uint8_t head[kHeaderSize] = {};
  size_t done = 0;
  if (size < static_cast<int64_t>(kHeaderSize) ||
      dos::Read(h, 0, head, kHeaderSize, &done) != dos::kOk || done != kHeaderSize ||
      std::memcmp(head, kMagic, sizeof kMagic) != 0) {
    out.lost.push_back("everything it held: it does not start as a pending file");
    return out;
  }
  const bool headSound = coding::DecodeFixed32(head + kHeaderCrcAt) == Crc32(head, kHeaderCrcAt) &&
                         coding::DecodeFixed16(head + kVersionAt) == kVersion;
  int64_t journalAt = static_cast<int64_t>(kHeaderSize) + coding::DecodeFixed32(head + kBodyLengthAt);
  // Without a sound header neither the length nor the count is believed: the walk goes on to the
  // end of the file, or to the first announcement that fails.
  if (!headSound || journalAt > size) journalAt = size;
  const uint16_t count = headSound ? coding::DecodeFixed16(head + kCountAt) : 0xFFFF;

  // Announcements one at a time, each kept only when all of it reads.
  InStream in(h, kHeaderSize, journalAt);
  bool whole = true;
  for (uint16_t i = 0; i < count && !in.AtEnd(); ++i) {
    PendingSet one;
    std::string why;
    const int64_t start = in.Offset();
    bool ok = LoadBody(in, 1, &one, &why);
    // LoadBody only stepped over the parts; here each is read and parsed, so that none of those
    // kept fails later in ReadPart for its form.
    if (ok) {
      for (const Delivery& d : one.list[0].deliveries) {
        for (uint16_t k = 0; k < d.parts && ok; ++k) {
          uint8_t len[4];
          size_t got = 0;
          ok = dos::Read(h, d.partAt[k], len, 4, &got) == dos::kOk && got == 4;
          uint32_t length = ok ? coding::DecodeFixed32(len) : 0;
          std::vector<uint8_t> bytes(ok ? length : 0);
          Part p;
          ok = ok && dos::Read(h, d.partAt[k] + 4, bytes.data(), bytes.size(), &got) == dos::kOk &&
               got == bytes.size() && ParsePart(bytes.data(), bytes.size(), &p);
        }
      }
    }
    if (!ok) {
      whole = false;
      const std::string what = "announcement " + std::to_string(i + 1) + " (at byte " +
                               std::to_string(start) + ")";
      // The list is empty when LoadBody failed and holds the announcement when only a part did. In
      // that second case its deliveries and names are known, and each subboard that misses files
      // can be named.
      if (!one.list.empty()) {
        const Announcement& a = one.list[0];
        for (const Delivery& d : a.deliveries) {
          if (!d.Pending()) continue;
          std::string files;
          for (uint16_t f : d.files) files += (files.empty() ? "" : ", ") + a.names[f];
          out.lost.push_back(d.key + " will not get " + (files.empty() ? "its files" : files));
        }
      }
      if (one.list.empty() || one.list[0].deliveries.empty()) {
        out.lost.push_back(what + " and all after it: unreadable");
      } else {
        out.lost.push_back("and whatever came after " + what);
      }
      break;
    }
    out.set.nextId = std::max(out.set.nextId, one.list[0].id + 1);
    out.set.list.push_back(std::move(one.list[0]));
  }
  // The journal is used only when the body is complete and matches its checksum, as its records go
  // by position in that body.
  whole = whole && headSound && in.AtEnd() &&
          in.crc() == coding::DecodeFixed32(head + kBodyCrcAt);

  bool journalWhole = whole;
  if (whole) {
    const int64_t records = (size - journalAt) / static_cast<int64_t>(kRecordSize);
    for (int64_t r = 0; r < records; ++r) {
      uint8_t rec[kRecordSize];
      if (dos::Read(h, journalAt + r * static_cast<int64_t>(kRecordSize), rec, kRecordSize,
                    &done) != dos::kOk || done != kRecordSize ||
          coding::DecodeFixed32(rec + kRecordCrcAt) != Crc32(rec, kRecordCrcAt)) {
        // With 5 records, a bad fifth gives 5 == 5 and the journal counts as whole; a bad third
        // gives 3 == 5, and what the last records said is unknown. Those before it stay applied.
        journalWhole = r + 1 == records;  // a torn last record is no damage
        break;
      }
      size_t a = coding::DecodeFixed16(rec + kAnnouncementAt);
      size_t d = coding::DecodeFixed16(rec + kDeliveryAt);
      uint16_t part = coding::DecodeFixed16(rec + kPartAt);
      auto kind = static_cast<Kind>(rec[kKindAt]);
      if (rec[kKindAt] < 1 || rec[kKindAt] > 5 || a >= out.set.list.size() ||
          (kind != Kind::kIndexKept && (d >= out.set.list[a].deliveries.size() ||
                                        part >= out.set.list[a].deliveries[d].parts))) {
        journalWhole = false;
        break;
      }
      ApplyRecord(&out.set, kind, rec[kFlagsAt], a, d, part, coding::DecodeInt32(rec + kNumberAt));
    }
  }
  // Records may be missing, and one of them may have been a kBefore or kAfter: done could lag
  // behind what was posted. So every delivery still pending is marked uncertain, and its committed
  // number, possibly out of date, is cleared.
  if (!journalWhole) {
    for (Announcement& a : out.set.list) {
      for (Delivery& d : a.deliveries) {
        if (!d.Pending()) continue;
        d.uncertain = true;
        d.committed = 0;
      }
    }
  }
  return out;
}

// Does nothing on a set without an open file, so it may be called twice. The lists stay, but
// ReadPart and Append need the handle.
void Close(PendingSet* set) {
  if (set->file == dos::kNoHandle) return;
  dos::Close(set->file);
  set->file = dos::kNoHandle;
}

}  // namespace pending_file
