#include "msgbase/save_message.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/record_tree.h"
#include "msgbase/stamp.h"
#include "msgbase/text_store.h"
#include "platform/check.h"
#include "platform/console.h"
#include "platform/dos_errors.h"
#include "platform/runtime.h"
#include "share/file_header.h"
#include "share/link_guard.h"
#include "util/coding.h"
#include "util/keys.h"
#include "util/strings.h"

namespace {

void WriteHeaderRecord(MessageBase& base, int32_t record, const MessageHeader& h) {
  uint8_t buf[message_header::kSize];
  EncodeMessageHeader(h, buf);
  WriteRecord(base.headerFile, record, buf);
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
  int c = CompareKeys(a, b);
  return c < 0 ? TreeOrder::Before : (c == 0 ? TreeOrder::Found : TreeOrder::After);
}

// A number is on disk as given before any header record carries it: a save
// cut short after this leaves highestNumber at or above the number of every
// header it wrote, so the next save never hands the same number out again.
// In a save that goes through, the counters written last hold the same
// value, so the base ends byte for byte as it would without this write.
void GiveNumber(MessageBase& base, int32_t number) {
  BaseInfo& info = base.info;
  if (number <= info.highestNumber) return;
  info.highestNumber = number;
  WriteBaseInfo(base);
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
Addressee FindAddressee(MessageBase& base, const MessageHeader& header) {
  Addressee a;
  SharedFile& members = base.memberFile;
  // A base opened without its member file has no mail to link (and a lock
  // on a file that is not open would end the run).
  if (header.toName.empty() || !members.isOpen || !LockShared(members)) return a;
  a.locked = true;
  a.record = FindMember(base, header.toName, &a.member);
  return a;
}

[[noreturn]] void ReportDamage(MessageBase& base, const std::string& what) {
  ReportDamagedFile(base.headerFile, what);
}

const char* IndexName(BaseIndex index) {
  return index == BaseIndex::NumberIndex ? "NumberIndex" : "StampIndex";
}

// The reads that decide a save, each made once: the .HDR lock is held and
// nothing is written while they are made. The bucket heads of both indexes
// are one read; a header is read together with the records after it,
// which in a base saved in order hold the next lower stamps, so that a
// stamp search through the stamps of one minute reads a run at a time.
class PlanReads {
 public:
  explicit PlanReads(MessageBase& base) : base_(base), guard_(base.headerFile) {}

  MessageBase& base() { return base_; }

  // Both indexes' heads, NumberIndex first.
  const std::array<int32_t, 2 * base_index::kBuckets>& Heads() {
    if (!headsRead_) {
      uint8_t bytes[4 * 2 * base_index::kBuckets];
      ReadAt(base_.headerFile.file, bytes, base_index::kNumberIndexPosition, sizeof bytes);
      for (size_t i = 0; i < heads_.size(); ++i) heads_[i] = coding::DecodeInt32(bytes + 4 * i);
      headsRead_ = true;
    }
    return heads_;
  }

  int32_t Head(BaseIndex index, int32_t bucket) {
    if (!headsRead_) return ReadIndexHead(base_, index, bucket);
    return heads_[static_cast<size_t>(index == BaseIndex::NumberIndex ? 0 : base_index::kBuckets) +
                  static_cast<size_t>(bucket)];
  }

  // Every walk is guarded on its own, from its bucket head on.
  void BeginWalk() { guard_.Restart(); }

  void Header(int32_t record, MessageHeader* out) {
    guard_.Visit(record);
    DecodeMessageHeader(Bytes(record), out);
  }

  // A record read already (or now), outside any walk.
  void Copy(int32_t record, MessageHeader* out) { DecodeMessageHeader(Bytes(record), out); }

 private:
  static constexpr int32_t kReadAhead = 32;
  static constexpr size_t kKeptRecords = 4096;

  const uint8_t* Bytes(int32_t record) {
    auto found = records_.find(record);
    if (found == records_.end()) {
      // Bounded: a walk through a damaged base may lead anywhere.
      if (records_.size() >= kKeptRecords) records_.clear();
      SharedFile& f = base_.headerFile;
      const int32_t last = std::min(KnownRecordCount(f), record + kReadAhead - 1);
      const int32_t n = std::max(last - record + 1, 1);
      std::vector<uint8_t> bytes(static_cast<size_t>(n) * message_header::kSize);
      ReadAt(f.file, bytes.data(), RecordOffset(f, record), bytes.size());
      for (int32_t i = 0; i < n; ++i) {
        auto& slot = records_[record + i];
        std::copy_n(bytes.data() + static_cast<size_t>(i) * message_header::kSize, slot.size(),
                    slot.begin());
      }
      found = records_.find(record);
    }
    return found->second.data();
  }

  MessageBase& base_;
  LinkGuard guard_;
  bool headsRead_ = false;
  std::array<int32_t, 2 * base_index::kBuckets> heads_{};
  std::unordered_map<int32_t, std::array<uint8_t, message_header::kSize>> records_;
};

// A header that a walk of an index chain meets is a message, and its key
// is of the chain's bucket and below the key before it: the walk's
// decisions rest on that, and a chain that breaks it is damaged.
void CheckWalked(MessageBase& base, BaseIndex index, int32_t bucket, int32_t record,
                 const MessageHeader& h, int64_t above) {
  const int32_t key = KeyOf(h, index);
  std::string where = std::string(IndexName(index)) + " bucket " + std::to_string(bucket) +
                      " leads to record " + std::to_string(record);
  if (h.status != record_prefix::kTaken) {
    ReportDamage(base, where + ", which is marked " + std::to_string(h.status) + ", not a message");
  }
  if (key <= 0 || IndexBucket(key) != bucket) {
    ReportDamage(base, where + ", whose key " + std::to_string(key) + " belongs elsewhere");
  }
  if (key >= above) {
    ReportDamage(base, where + ", whose key " + std::to_string(key) + " follows " +
                           std::to_string(above) + " (not descending)");
  }
}

// Looks `key` up in the index; the header lands in *out. 0 = not found.
int32_t Find(PlanReads& reads, BaseIndex index, int32_t key, MessageHeader* out) {
  // Keys are positive; a lower one (read from a damaged header) names no
  // message, and its bucket would lie below the indexes.
  if (key <= 0) return 0;
  reads.BeginWalk();
  const int32_t bucket = IndexBucket(key);
  int32_t r = reads.Head(index, bucket);
  int64_t above = INT64_MAX;
  while (r != 0) {
    reads.Header(r, out);
    CheckWalked(reads.base(), index, bucket, r, *out, above);
    int32_t found = KeyOf(*out, index);
    if (found == key) return r;
    if (found < key) return 0;  // chains descend: the key is absent
    above = found;
    r = NextOf(*out, index);
  }
  return 0;
}

// Where a header goes into one index chain: in front of `cur`, after `prev`
// (prev 0: at the bucket head). `linked`: the header's record is in the
// chain already.
struct ChainSlot {
  int32_t prev = 0;
  int32_t cur = 0;
  bool linked = false;
};

enum class SlotResult : uint8_t { Free, Taken };

// Walks the chain of `key` without writing. A chain that reaches `record`
// is damaged unless `mayBeLinked` and the record is there under its own
// key: a new record is reached by no chain.
SlotResult FindSlot(PlanReads& reads, BaseIndex index, int32_t key, int32_t record,
                    bool mayBeLinked, ChainSlot* slot) {
  MessageBase& base = reads.base();
  // Only damaged counters give a key below 1; its bucket would lie in
  // BaseInfo.
  if (key <= 0) ReportDamage(base, "the next key would be " + std::to_string(key));
  MessageHeader tmp;
  *slot = {};
  reads.BeginWalk();
  const int32_t bucket = IndexBucket(key);
  int32_t cur = reads.Head(index, bucket);
  int64_t above = INT64_MAX;
  while (cur != 0) {
    reads.Header(cur, &tmp);
    int32_t found = KeyOf(tmp, index);
    if (cur == record) {
      if (!mayBeLinked || found != key) {
        ReportDamage(base, std::string(IndexName(index)) + " bucket " + std::to_string(bucket) +
                               " leads to record " + std::to_string(record) +
                               ", which the save is to take");
      }
      slot->linked = true;
      return SlotResult::Free;
    }
    CheckWalked(base, index, bucket, cur, tmp, above);
    if (found == key) return SlotResult::Taken;
    if (found < key) break;
    above = found;
    slot->prev = cur;
    cur = NextOf(tmp, index);
  }
  slot->cur = cur;
  return SlotResult::Free;
}

// A bucket head that names the record about to be taken is damage: the
// header written there would be reached from the chain of another key.
// A link further down another chain cannot be told without reading every
// header; the heads are one read.
void RefuseHeadsNaming(PlanReads& reads, int32_t record) {
  const auto& heads = reads.Heads();
  for (size_t i = 0; i < heads.size(); ++i) {
    if (heads[i] != record) continue;
    const bool byNumber = i < static_cast<size_t>(base_index::kBuckets);
    ReportDamage(reads.base(),
                 std::string(IndexName(byNumber ? BaseIndex::NumberIndex : BaseIndex::StampIndex)) +
                     " bucket " + std::to_string(i % base_index::kBuckets) +
                     " names record " + std::to_string(record) + ", which is free");
  }
}

// The counters a save builds on agree with each other: a number left to
// give, and a chain with both ends or none. messageCount is only counted
// on (the host's removals may leave it above the messages there are).
void CheckCounters(MessageBase& base, PlanReads& reads) {
  const BaseInfo& info = base.info;
  const std::string counters = "BaseInfo: highestNumber " + std::to_string(info.highestNumber) +
                               ", firstNumber " + std::to_string(info.firstNumber) +
                               ", lastNumber " + std::to_string(info.lastNumber);
  const bool empty = info.lastNumber == 0;
  if (info.highestNumber < 0 || info.highestNumber == INT32_MAX || info.firstNumber < 0 ||
      info.lastNumber < 0 || (info.firstNumber == 0) != empty) {
    ReportDamage(base, counters + " disagree");
  }
  if (info.messageCount == INT32_MAX) {
    ReportDamage(base, "BaseInfo: messageCount " + std::to_string(info.messageCount) +
                           " cannot be counted on");
  }
  if (!empty) return;
  // An empty chain in a base whose indexes hold messages would leave those
  // out of the chain that the new message begins.
  const auto& heads = reads.Heads();
  for (size_t i = 0; i < heads.size(); ++i) {
    if (heads[i] == 0) continue;
    const bool byNumber = i < static_cast<size_t>(base_index::kBuckets);
    ReportDamage(base, counters + ", yet " +
                           IndexName(byNumber ? BaseIndex::NumberIndex : BaseIndex::StampIndex) +
                           " bucket " + std::to_string(i % base_index::kBuckets) +
                           " names record " + std::to_string(heads[i]));
  }
}

// A record on the free list marked taken is what an allocation cut short
// leaves, or a message that a damaged list leads to: taking that would
// overwrite it.
void RefuseMessageRecord(PlanReads& reads, int32_t record) {
  MessageHeader h;
  reads.Copy(record, &h);
  MessageHeader found;
  if (Find(reads, BaseIndex::NumberIndex, h.number, &found) == record) {
    ReportDamage(reads.base(), "the free list leads to record " + std::to_string(record) +
                                   ", which holds message " + std::to_string(h.number));
  }
}

enum class MailStep : uint8_t { None, First, Append };

// Everything a save writes, decided by reads before its first write. The
// header holds every value it finally has; the other records are named by
// record number and changed by a fresh read-modify-write each, so that two
// changes to one record compose.
struct SavePlan {
  explicit SavePlan(MessageBase& into) : base(into) {}
  MessageBase& base;
  MessageHeader header;
  int32_t record = 0;
  ChainSlot byNumber, byStamp;
  int32_t parent = 0;     // P: threadLast and replyCount
  int32_t sibling = 0;    // S: threadNext
  int32_t following = 0;  // U: threadPrev
  int32_t previous = 0;   // Q: nextNumber and nextRecord
  int32_t older = 0;      // O: mailNewer and mailNewerRecord
  MailStep mail = MailStep::None;
  Addressee addressee;
  // The counters as the save leaves them (with highestNumber and
  // lastNumber the header's number).
  int32_t messageCount = 0;
  int32_t firstNumber = 0;
  // The steps of kPublishSteps done so far; a save resumed after a cut
  // starts again with the step that was cut.
  size_t done = 0;
  // The records the steps change, as read under the lock and then as
  // written: no other node writes them meanwhile, so none is read again.
  std::map<int32_t, MessageHeader> held;

  void Hold(PlanReads& reads, int32_t r) {
    if (r != 0 && !held.count(r)) reads.Copy(r, &held[r]);
  }
};

// Writes a changed record that the plan holds, and holds what was written.
void WriteHeld(SavePlan& plan, int32_t record, const MessageHeader& h) {
  uint8_t buf[message_header::kSize];
  EncodeMessageHeader(h, buf);
  WriteRecord(plan.base.headerFile, record, buf);
  DecodeMessageHeader(buf, &plan.held[record]);
}

// A header that some chain already led to is not the new record: if it
// were, the base's links would run through a record that is not in use.
int32_t Found(int32_t r, const SavePlan& plan) {
  if (r != 0 && r == plan.record) {
    ReportDamage(plan.base, "record " + std::to_string(r) +
                                " is free and yet reached from an index");
  }
  return r;
}

void PlanThread(SavePlan& plan, PlanReads& reads, int32_t replyTo) {
  MessageHeader& header = plan.header;
  MessageHeader p;
  if (replyTo > 0) {
    plan.parent = Found(Find(reads, BaseIndex::StampIndex, replyTo, &p), plan);
  }
  if (replyTo < 0) {
    plan.parent = Found(Find(reads, BaseIndex::NumberIndex, -replyTo, &p), plan);
  }
  plan.Hold(reads, plan.parent);
  if (plan.parent == 0) {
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
  // The reply goes right after the parent's latest reply (or the parent).
  int32_t after = p.threadLast;
  MessageHeader s;
  plan.sibling = Found(Find(reads, BaseIndex::StampIndex, after, &s), plan);
  // The parent's latest reply, or the parent itself, is where the reply
  // goes; a thread whose end is not there cannot take it.
  if (plan.sibling == 0) {
    ReportDamage(plan.base, "message " + std::to_string(p.number) + "'s threadLast " +
                                std::to_string(after) + " is no message's stamp");
  }
  plan.Hold(reads, plan.sibling);
  header.threadPrev = after;
  header.threadNext = s.threadNext;
  if (header.threadNext != 0) {
    MessageHeader u;
    plan.following = Found(Find(reads, BaseIndex::StampIndex, header.threadNext, &u), plan);
    plan.Hold(reads, plan.following);
  }
}

void PlanChain(SavePlan& plan, PlanReads& reads) {
  MessageHeader& header = plan.header;
  header.prevNumber = plan.base.info.lastNumber;
  header.nextNumber = 0;
  header.nextRecord = 0;
  if (header.prevNumber == 0) return;
  MessageHeader q;
  plan.previous = Found(Find(reads, BaseIndex::NumberIndex, header.prevNumber, &q), plan);
  // The message goes after the chain's newest, which links on to none.
  const std::string last = "lastNumber " + std::to_string(header.prevNumber);
  if (plan.previous == 0) ReportDamage(plan.base, last + " is not in the NumberIndex");
  if (q.nextNumber != 0 || q.nextRecord != 0) {
    ReportDamage(plan.base, last + " links on to message " + std::to_string(q.nextNumber) +
                                " (record " + std::to_string(q.nextRecord) + ")");
  }
  plan.Hold(reads, plan.previous);
}

void PlanMail(SavePlan& plan, PlanReads& reads) {
  const Addressee& a = plan.addressee;
  if (!a.locked || a.record == 0) return;
  // The mail fields are never damage: a newest mail that is not found
  // (renumbered, deleted) links no mail and leaves the member as it is.
  MessageHeader& header = plan.header;
  if (a.member.lastMail == 0) {
    plan.mail = MailStep::First;
  } else {
    MessageHeader o;
    plan.older = Found(Find(reads, BaseIndex::NumberIndex, a.member.lastMail, &o), plan);
    if (plan.older == 0) return;  // neither the member nor the mail fields change
    plan.Hold(reads, plan.older);
    plan.mail = MailStep::Append;
    header.mailOlder = o.number;
  }
  if (plan.mail == MailStep::First) header.mailOlder = 0;
  header.mailNewer = 0;
  header.mailNewerRecord = 0;
}

void LinkIntoChain(SavePlan& plan, BaseIndex index, const ChainSlot& slot, int32_t key) {
  if (slot.linked) return;
  if (slot.prev == 0) {
    WriteIndexHead(plan.base, index, IndexBucket(key), plan.record);
    return;
  }
  MessageHeader tmp = plan.held.at(slot.prev);
  NextOf(tmp, index) = plan.record;
  WriteHeld(plan, slot.prev, tmp);
}

// The writes of a save from the number on, one step each. Each sets values
// that the plan gives, so doing a step again after a cut changes nothing
// that was done; only the parent's reply count is counted, guarded by its
// threadLast, which the same write sets.
void StepGiveNumber(SavePlan& plan) { GiveNumber(plan.base, plan.header.number); }

void StepWriteHeader(SavePlan& plan) { WriteHeaderRecord(plan.base, plan.record, plan.header); }

void StepNumberLink(SavePlan& plan) {
  LinkIntoChain(plan, BaseIndex::NumberIndex, plan.byNumber, plan.header.number);
}

void StepStampLink(SavePlan& plan) {
  LinkIntoChain(plan, BaseIndex::StampIndex, plan.byStamp, plan.header.stamp);
}

void StepParent(SavePlan& plan) {
  if (plan.parent == 0) return;
  MessageHeader p = plan.held.at(plan.parent);
  if (p.threadLast == plan.header.stamp) return;
  p.threadLast = plan.header.stamp;
  ++p.replyCount;
  WriteHeld(plan, plan.parent, p);
}

void StepSibling(SavePlan& plan) {
  if (plan.sibling == 0) return;
  MessageHeader s = plan.held.at(plan.sibling);
  s.threadNext = plan.header.stamp;
  WriteHeld(plan, plan.sibling, s);
}

void StepFollowing(SavePlan& plan) {
  if (plan.following == 0) return;
  MessageHeader u = plan.held.at(plan.following);
  u.threadPrev = plan.header.stamp;
  WriteHeld(plan, plan.following, u);
}

// The older mail links on before the member's lastMail moves: a member
// whose lastMail is the new number has its mail linked.
void StepMail(SavePlan& plan) {
  Addressee& a = plan.addressee;
  if (plan.mail == MailStep::None) return;
  if (plan.mail == MailStep::Append) {
    MessageHeader o = plan.held.at(plan.older);
    o.mailNewer = plan.header.number;
    o.mailNewerRecord = plan.record;
    WriteHeld(plan, plan.older, o);
  } else {
    a.member.firstMail = plan.header.number;
  }
  a.member.lastMail = plan.header.number;
  uint8_t buf[member_record::kSize];
  EncodeMemberRecord(a.member, buf);
  WriteRecord(plan.base.memberFile, a.record, buf);
}

void StepUnlockMembers(SavePlan& plan) {
  if (!plan.addressee.locked) return;
  plan.addressee.locked = false;
  UnlockShared(plan.base.memberFile);
}

void StepPrevious(SavePlan& plan) {
  if (plan.previous == 0) return;
  MessageHeader q = plan.held.at(plan.previous);
  q.nextNumber = plan.header.number;
  q.nextRecord = plan.record;
  WriteHeld(plan, plan.previous, q);
}

void StepCounters(SavePlan& plan) {
  BaseInfo& info = plan.base.info;
  info.messageCount = plan.messageCount;
  info.highestNumber = plan.header.number;
  info.firstNumber = plan.firstNumber;
  info.lastNumber = plan.header.number;
  WriteBaseInfo(plan.base);
}

using PublishStep = void (*)(SavePlan&);
constexpr PublishStep kPublishSteps[] = {
    &StepGiveNumber, &StepWriteHeader, &StepNumberLink,    &StepStampLink,
    &StepParent,     &StepSibling,     &StepFollowing,     &StepMail,
    &StepUnlockMembers, &StepPrevious, &StepCounters,
};
// Where a save found half linked resumes: its header is written and in the
// NumberIndex.
constexpr size_t kResumeStep = 3;

// The save whose publishing has begun; the run's end finishes it when a
// failed call ends the run in between, so that a call that fails once
// leaves no half-linked message behind. A kill leaves it to the next save.
SavePlan* publishing = nullptr;

void RunSteps(SavePlan& plan) {
  constexpr size_t steps = sizeof kPublishSteps / sizeof kPublishSteps[0];
  while (plan.done < steps) {
    kPublishSteps[plan.done](plan);
    ++plan.done;
  }
}

void FinishAtExit() {
  SavePlan* plan = publishing;
  publishing = nullptr;
  if (plan == nullptr || !plan->base.headerFile.isOpen) return;
  // A call failing again ends the run from here; the steps after this one
  // still run, and the next save finds the message half linked.
  RunSteps(*plan);
  console::Note(plan->base.headerFile.file.path + ": message " +
                std::to_string(plan->header.number) + " was linked in full before the stop");
}

void Publish(SavePlan& plan) {
  publishing = &plan;
  rt::AddExitStep(&FinishAtExit);
  RunSteps(plan);
  rt::RemoveExitStep(&FinishAtExit);
  publishing = nullptr;
}

void PlanCounters(SavePlan& plan) {
  const BaseInfo& info = plan.base.info;
  plan.messageCount = info.messageCount + 1;
  plan.firstNumber = info.firstNumber == 0 ? plan.header.number : info.firstNumber;
}

// A save cut short during its publishing writes leaves its header, whole,
// in the NumberIndex, with the counters as they were before it except
// highestNumber, which names it. Only a header that shows every sign of
// that is completed: numbered highestNumber, above lastNumber, saved right
// after lastNumber, the newest of the chain, and with the previous message
// linking nowhere else. Anything else is left as found.
bool PlanCutShortSave(SavePlan& plan, PlanReads& reads) {
  const BaseInfo& info = plan.base.info;
  const int32_t number = info.highestNumber;
  if (number <= 0 || number <= info.lastNumber) return false;
  MessageHeader& h = plan.header;
  plan.record = Find(reads, BaseIndex::NumberIndex, number, &h);
  if (plan.record == 0 || h.status != record_prefix::kTaken || h.prevNumber != info.lastNumber ||
      h.nextNumber != 0 || h.nextRecord != 0 || h.stamp <= 0) {
    return false;
  }
  plan.byNumber.linked = true;
  plan.done = kResumeStep;
  PlanCounters(plan);
  if (FindSlot(reads, BaseIndex::StampIndex, h.stamp, plan.record, true, &plan.byStamp) ==
      SlotResult::Taken) {
    return false;
  }
  if (!plan.byStamp.linked && h.nextByStamp != plan.byStamp.cur) return false;
  plan.Hold(reads, plan.byStamp.prev);

  MessageHeader tmp;
  if (info.lastNumber != 0) {
    plan.previous = Find(reads, BaseIndex::NumberIndex, info.lastNumber, &tmp);
    if (plan.previous != 0 && ((tmp.nextNumber != 0 && tmp.nextNumber != number) ||
                               (tmp.nextRecord != 0 && tmp.nextRecord != plan.record))) {
      return false;
    }
  }
  if (h.parentStamp != 0) {
    plan.parent = Find(reads, BaseIndex::StampIndex, h.parentStamp, &tmp);
    if (h.threadPrev != 0) {
      plan.sibling = Find(reads, BaseIndex::StampIndex, h.threadPrev, &tmp);
    }
    if (h.threadNext != 0) {
      plan.following = Find(reads, BaseIndex::StampIndex, h.threadNext, &tmp);
    }
  }

  // A message linking to itself is no save's doing.
  for (int32_t r : {plan.previous, plan.parent, plan.sibling, plan.following}) {
    if (r == plan.record) return false;
    plan.Hold(reads, r);
  }

  // The member's state tells how far the mail got: lastMail is written
  // last, once the older mail links on.
  Addressee& a = plan.addressee;
  a = FindAddressee(plan.base, h);
  if (a.record != 0 && a.member.lastMail != number) {
    if (h.mailOlder == 0 && a.member.lastMail == 0) {
      plan.mail = MailStep::First;
    } else if (h.mailOlder != 0 && a.member.lastMail == h.mailOlder) {
      plan.older = Find(reads, BaseIndex::NumberIndex, h.mailOlder, &tmp);
      if (plan.older != 0 && plan.older != plan.record) {
        plan.mail = MailStep::Append;
        plan.Hold(reads, plan.older);
      }
    }
  }
  return true;
}

}  // namespace

int32_t FindHeader(MessageBase& base, BaseIndex index, int32_t key, MessageHeader* out) {
  KORRIDAN_CHECK(base.headerFile.lockDepth > 0);
  PlanReads reads(base);
  return Find(reads, index, key, out);
}

int32_t CompleteCutShortSave(MessageBase& base) {
  KORRIDAN_CHECK(base.headerFile.lockDepth > 0);
  SavePlan plan(base);
  PlanReads reads(base);
  if (!PlanCutShortSave(plan, reads)) return 0;
  Publish(plan);
  return plan.header.number;
}

int32_t FindMember(MessageBase& base, std::string_view name, MemberRecord* out) {
  KORRIDAN_CHECK(base.headerFile.lockDepth > 0);
  std::string key = Cut(name, member_record::kNameCapacity);
  UpperCaseInPlace(key);
  SharedFile& members = base.memberFile;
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

int32_t SaveMessage(MessageBase& base, MessageText& text, MessageHeader& header, int32_t replyTo,
                    bool showProgress, bool assignStamp) {
  // The .MBR may be missing: then the message goes to no mail chain.
  KORRIDAN_CHECK(base.headerFile.isOpen && base.textFile.isOpen);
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
  if (int32_t completed = CompleteCutShortSave(base)) {
    console::Note(base.headerFile.file.path + ": message " + std::to_string(completed) +
                  ", which a save cut short had left half linked, linked in full");
  }
  if (showProgress) {
    console::Write("Saving");
    console::Flush();
  }
  // Every read that decides the save comes before its first write, so that
  // a cut anywhere before the header is linked leaves only records that
  // nothing reaches. The record is the one planned here and taken below:
  // the .HDR lock is held throughout.
  SavePlan plan(base);
  PlanReads reads(base);
  CheckCounters(base, reads);
  header.number = base.info.highestNumber + 1;
  if (assignStamp) header.stamp = MakeStamp(header);
  RecordBatch headerRecord;
  PlanRecords(base.headerFile, 1, &headerRecord);
  plan.record = headerRecord.records.front();
  RefuseHeadsNaming(reads, plan.record);
  if (!headerRecord.marks.empty() && headerRecord.marks.front() == record_prefix::kTaken) {
    RefuseMessageRecord(reads, plan.record);
  }
  while (FindSlot(reads, BaseIndex::NumberIndex, header.number, plan.record, false,
                  &plan.byNumber) == SlotResult::Taken) {
    if (header.number == INT32_MAX) ReportDamage(base, "every number up to the last is taken");
    ++header.number;
  }
  while (FindSlot(reads, BaseIndex::StampIndex, header.stamp, plan.record, false,
                  &plan.byStamp) == SlotResult::Taken) {
    --header.stamp;
  }
  plan.Hold(reads, plan.byNumber.prev);
  plan.Hold(reads, plan.byStamp.prev);
  header.nextByNumber = plan.byNumber.cur;
  header.nextByStamp = plan.byStamp.cur;
  plan.addressee = FindAddressee(base, header);
  plan.header = header;
  PlanThread(plan, reads, replyTo);
  PlanChain(plan, reads);
  PlanMail(plan, reads);

  PlanCounters(plan);

  LockShared(base.headerFile);
  plan.header.firstBlock = StoreText(base, text, base.info.compressText != 0, showProgress);
  TakeRecords(base.headerFile, headerRecord, nullptr);
  Publish(plan);
  UnlockShared(base.headerFile);
  header = plan.header;

  UnlockShared(base.textFile);
  UnlockShared(base.headerFile);
  return plan.record;
}
