#include "msgbase/save_message.h"

#include <cstring>
#include <string>

#include "host/record_tree.h"
#include "msgbase/stamp.h"
#include "msgbase/text_store.h"
#include "platform/console.h"
#include "platform/dos_errors.h"
#include "share/link_guard.h"
#include "util/strings.h"

namespace {

SharedFile& Headers() { return ActiveBase.headerFile; }

void ReadHeader(int32_t record, MessageHeader* out) {
  uint8_t buf[message_header::kSize];
  ReadRecord(Headers(), record, buf);
  DecodeMessageHeader(buf, out);
}

void WriteHeader(int32_t record, const MessageHeader& h) {
  uint8_t buf[message_header::kSize];
  EncodeMessageHeader(h, buf);
  WriteRecord(Headers(), record, buf);
}

int32_t KeyOf(const MessageHeader& h, BaseIndex index) {
  return index == BaseIndex::NumberIndex ? h.number : h.stamp;
}

int32_t& NextOf(MessageHeader& h, BaseIndex index) {
  return index == BaseIndex::NumberIndex ? h.nextByNumber : h.nextByStamp;
}

// Names compare byte for byte; a name that is a prefix of the other sorts
// first.
TreeOrder CompareMemberName(const uint8_t* key, const uint8_t* node) {
  std::string a = coding::DecodeCounted(key + member_record::kName, member_record::kNameCapacity);
  std::string b = coding::DecodeCounted(node + member_record::kName, member_record::kNameCapacity);
  size_t common = std::min(a.size(), b.size());
  int c = std::memcmp(a.data(), b.data(), common);
  if (c == 0) c = a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
  return c < 0 ? TreeOrder::Before : (c == 0 ? TreeOrder::Found : TreeOrder::After);
}

// A number is on disk as given before any header record carries it: a save
// cut short after this leaves highestNumber at or above the number of every
// header it wrote, so the next save never hands the same number out again.
// In a save that goes through, the counters written last hold the same
// value, so the base ends byte for byte as it would without this write.
void GiveNumber(int32_t number) {
  BaseInfo& info = ActiveBase.info;
  if (number <= info.highestNumber) return;
  info.highestNumber = number;
  WriteBaseInfo(ActiveBase);
}

void LinkThread(MessageHeader& header, int32_t replyTo) {
  MessageHeader p;
  int32_t parent = 0;
  if (replyTo > 0) parent = FindHeader(BaseIndex::StampIndex, replyTo, &p);
  if (replyTo < 0) parent = FindHeader(BaseIndex::NumberIndex, -replyTo, &p);
  if (parent == 0) {
    header.threadRoot = header.stamp;
    header.parentStamp = 0;
    header.threadLast = header.stamp;
    header.threadPrev = 0;
    header.threadNext = 0;
    return;
  }
  header.threadRoot = p.threadRoot;
  header.parentStamp = p.stamp;
  header.threadLast = header.stamp;
  int32_t after = p.threadLast;
  p.threadLast = header.stamp;
  ++p.replyCount;
  WriteHeader(parent, p);

  // The reply goes right after the parent's latest reply (or the parent).
  MessageHeader s;
  int32_t sibling = FindHeader(BaseIndex::StampIndex, after, &s);
  if (sibling == 0) return;
  header.threadPrev = after;
  header.threadNext = s.threadNext;
  s.threadNext = header.stamp;
  WriteHeader(sibling, s);
  if (header.threadNext != 0) {
    MessageHeader u;
    int32_t following = FindHeader(BaseIndex::StampIndex, header.threadNext, &u);
    if (following != 0) {
      u.threadPrev = header.stamp;
      WriteHeader(following, u);
    }
  }
}

void LinkChain(MessageHeader& header, int32_t record) {
  BaseInfo& info = ActiveBase.info;
  header.prevNumber = info.lastNumber;
  header.nextNumber = 0;
  header.nextRecord = 0;
  if (header.prevNumber == 0) {
    info.firstNumber = header.number;
    info.lastNumber = header.number;
    WriteBaseInfo(ActiveBase);
    return;
  }
  MessageHeader q;
  int32_t previous = FindHeader(BaseIndex::NumberIndex, header.prevNumber, &q);
  if (previous != 0) {
    q.nextNumber = header.number;
    q.nextRecord = record;
    WriteHeader(previous, q);
  }
}

// The addressee as found in the member tree before the save's first write.
struct Addressee {
  bool locked = false;  // the .MBR lock is held for the mail step
  int32_t record = 0;   // 0: no member of that name
  MemberRecord member;
};

// The member search is the one read of the .MBR file that can find damage;
// it happens under the .MBR lock, taken after the .HDR and .MSG locks, and
// before anything of the save is written, so that damage stops the save
// while the base is still as it was. The lock is then held until the mail
// is linked, so the member found stays current.
Addressee FindAddressee(const MessageHeader& header) {
  Addressee a;
  SharedFile& members = ActiveBase.memberFile;
  // A base opened without its member file has no mail to link (and a lock
  // on a file that is not open would end the run).
  if (header.toName.empty() || !members.isOpen || !LockShared(members)) return a;
  a.locked = true;
  a.record = FindMember(header.toName, &a.member);
  return a;
}

void LinkMail(MessageHeader& header, int32_t record, Addressee& a) {
  if (!a.locked) return;
  SharedFile& members = ActiveBase.memberFile;
  MemberRecord& m = a.member;
  if (a.record != 0) {
    uint8_t buf[member_record::kSize];
    if (m.lastMail == 0) {
      m.lastMail = header.number;
      m.firstMail = header.number;
      EncodeMemberRecord(m, buf);
      WriteRecord(members, a.record, buf);
      header.mailOlder = 0;
      header.mailNewer = 0;
      header.mailNewerRecord = 0;
    } else {
      MessageHeader o;
      int32_t older = FindHeader(BaseIndex::NumberIndex, m.lastMail, &o);
      if (older != 0) {
        header.mailOlder = o.number;
        header.mailNewer = 0;
        header.mailNewerRecord = 0;
        o.mailNewer = header.number;
        o.mailNewerRecord = record;
        WriteHeader(older, o);
        m.lastMail = header.number;
        EncodeMemberRecord(m, buf);
        WriteRecord(members, a.record, buf);
      }
    }
  }
  UnlockShared(members);
  a.locked = false;
}

void LinkAll(MessageHeader& header, int32_t replyTo, int32_t record, Addressee& a) {
  LinkThread(header, replyTo);
  LinkChain(header, record);
  LinkMail(header, record, a);
  WriteHeader(record, header);
}

}  // namespace

int32_t FindHeader(BaseIndex index, int32_t key, MessageHeader* out) {
  // Keys are positive; a lower one (read from a damaged header) names no
  // message, and its bucket would lie below the indexes.
  if (key <= 0) return 0;
  int32_t r = ReadIndexHead(ActiveBase, index, IndexBucket(key));
  LinkGuard guard(Headers());
  while (r != 0) {
    guard.Visit(r);
    ReadHeader(r, out);
    int32_t found = KeyOf(*out, index);
    if (found == key) return r;
    if (found < key) return 0;  // chains descend: the key is absent
    r = NextOf(*out, index);
  }
  return 0;
}

bool IndexInsert(MessageHeader& header, BaseIndex index, int32_t record) {
  int32_t key = KeyOf(header, index);
  // Only damaged counters give a key below 1; entering it would write a
  // bucket head into BaseInfo.
  if (key <= 0) ReportFileError(ActiveBase.headerFile.file, "READ", dos::kReadPastEnd);
  int32_t bucket = IndexBucket(key);
  // The header goes between prev and cur (prev 0: at the head of the chain).
  LinkGuard guard(Headers());
  MessageHeader tmp;
  int32_t prev = 0;
  int32_t cur = ReadIndexHead(ActiveBase, index, bucket);
  while (cur != 0) {
    guard.Visit(cur);
    ReadHeader(cur, &tmp);
    int32_t found = KeyOf(tmp, index);
    if (found == key) return false;
    if (found < key) break;
    prev = cur;
    cur = NextOf(tmp, index);
  }
  if (index == BaseIndex::NumberIndex) GiveNumber(key);
  NextOf(header, index) = cur;
  WriteHeader(record, header);
  if (prev == 0) {
    WriteIndexHead(ActiveBase, index, bucket, record);
  } else {
    ReadHeader(prev, &tmp);
    NextOf(tmp, index) = record;
    WriteHeader(prev, tmp);
  }
  return true;
}

int32_t InsertHeader(MessageHeader& header) {
  int32_t record = AllocateRecord(Headers());
  bool changed = false;
  while (!IndexInsert(header, BaseIndex::NumberIndex, record)) {
    ++header.number;
    changed = true;
  }
  while (!IndexInsert(header, BaseIndex::StampIndex, record)) {
    --header.stamp;
    changed = true;
  }
  if (changed) WriteHeader(record, header);
  return record;
}

void LinkMessage(MessageHeader& header, int32_t replyTo, int32_t record) {
  Addressee a = FindAddressee(header);
  LinkAll(header, replyTo, record, a);
}

int32_t FindMember(std::string_view name, MemberRecord* out) {
  std::string key = Cut(name, member_record::kNameCapacity);
  UpperCaseInPlace(key);
  SharedFile& members = ActiveBase.memberFile;
  if (!members.isOpen) return 0;
  uint8_t keyRecord[member_record::kSize] = {};
  coding::EncodeCounted(keyRecord + member_record::kName, member_record::kNameCapacity, key);
  int32_t last = 0;
  int32_t parent = 0;
  TreeOrder result = TreeOrder::Before;
  SearchTree(members, keyRecord, &CompareMemberName, &last, &parent, &result);
  if (result != TreeOrder::Found) return 0;
  uint8_t buf[member_record::kSize];
  ReadRecord(members, last, buf);
  DecodeMemberRecord(buf, out);
  return last;
}

int32_t SaveMessage(MessageText& text, MessageHeader& header, int32_t replyTo, bool showProgress,
                    bool assignStamp) {
  MessageBase& base = ActiveBase;
  if (!LockShared(base.headerFile)) return 0;
  if (!LockShared(base.textFile)) {
    UnlockShared(base.headerFile);
    return 0;
  }
  // A message without text would get no text block; it is not saved at all.
  if (text.lineCount == 0) {
    UnlockShared(base.textFile);
    UnlockShared(base.headerFile);
    return 0;
  }
  ReadBaseInfo(base);
  if (showProgress) {
    console::Write("Saving");
    console::Flush();
  }
  header.number = base.info.highestNumber + 1;
  if (assignStamp) header.stamp = MakeStamp(header);
  Addressee addressee = FindAddressee(header);

  LockShared(base.headerFile);
  header.firstBlock = StoreText(text, base.info.compressText != 0, showProgress);
  int32_t record = InsertHeader(header);
  UnlockShared(base.headerFile);

  LinkAll(header, replyTo, record, addressee);

  base.info.messageCount += 1;
  base.info.highestNumber = header.number;
  if (base.info.firstNumber == 0) base.info.firstNumber = header.number;
  base.info.lastNumber = header.number;
  WriteBaseInfo(base);

  UnlockShared(base.textFile);
  UnlockShared(base.headerFile);
  return record;
}
