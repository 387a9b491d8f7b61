/*
 * Checks the bytes of a message base's three files in two ways: Checker tests the whole structure
 * and hands back the decoded messages and members, while LeakFinder reads just enough to name text
 * blocks and header records that nothing uses. Both start from ParseImage and FreeRecords, which
 * turn raw bytes into numbered records and mark the free ones. Checker first loads every header
 * off the free list into maps by record, number and stamp, and its later passes look records up
 * there, so the order in Run matters. A fault becomes a line of text, never an exception thrown by
 * these classes, and a chain is left where it can no longer be followed. The bytes are viewed, not
 * copied, and must outlive the checking object.
 */
#include "check/msgbase_check.h"

#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include "host/record_tree.h"
#include "msgbase/line_decoding.h"
#include "msgbase/message_base.h"
#include "msgbase/text_block.h"
#include "share/file_header.h"
#include "util/host_files.h"
#include "util/coding.h"
#include "util/keys.h"
#include "util/strings.h"
#include "util/tree_walk.h"

namespace msgbase_check {

namespace {

// A shared record file as bytes: its header and its whole records.
struct Image {
  std::string name;
  std::string_view bytes;
  FileHeader header;
  int32_t count = 0;
  bool ok = false;

  // Records are numbered from 1, and 0 in a link means none. With dataStart 100 and recordLength
  // 50, record 3 begins at byte 200. Nothing is checked here, so call InRange first for a number
  // read from the file.
  const uint8_t* Record(int32_t n) const {
    return reinterpret_cast<const uint8_t*>(bytes.data()) + header.dataStart +
           static_cast<size_t>(n - 1) * header.recordLength;
  }
  bool InRange(int32_t n) const { return n >= 1 && n <= count; }
};

// Joins the parts into one line of text. Callers widen single-byte fields with int{...}, because a
// uint8_t would be streamed as a character instead of a number.
template <typename... Parts>
void Say(std::vector<std::string>& to, const Parts&... parts) {
  std::ostringstream s;
  (s << ... << parts);
  to.push_back(s.str());
}

// The file's header and how many whole records follow it; what makes it
// unusable goes to `problems`.
Image ParseImage(const std::string& name, std::string_view bytes, uint16_t length,
                 int32_t minStart, std::vector<std::string>& problems) {
  Image im;
  im.name = name;
  im.bytes = bytes;
  // The size must be tested before the decoding, which reads the header's bytes unconditionally.
  // Each early return leaves ok false and count 0, so InRange then refuses every record.
  if (bytes.size() < file_header::kSize) {
    Say(problems, name, ": no file header");
    return im;
  }
  DecodeFileHeader(reinterpret_cast<const uint8_t*>(bytes.data()), &im.header);
  if (im.header.recordLength != length) {
    Say(problems, name, ": record length ", im.header.recordLength, ", not ", length);
    return im;
  }
  // The signed comparison comes first: a negative dataStart is refused there and never reaches the
  // cast to size_t.
  if (im.header.dataStart < minStart || static_cast<size_t>(im.header.dataStart) > bytes.size()) {
    Say(problems, name, ": records start at ", im.header.dataStart);
    return im;
  }
  // The division drops an incomplete record at the end: 230 bytes with dataStart 100 and
  // recordLength 50 give 130 / 50 = 2 records, and the last 30 bytes are ignored.
  im.count = static_cast<int32_t>((bytes.size() - static_cast<size_t>(im.header.dataStart)) /
                                  im.header.recordLength);
  im.ok = true;
  return im;
}

// The records on the free list. A record on the list counts as free
// whatever its status byte says: the list is what the next allocation
// follows; `markedFree` also names a record not marked so.
std::vector<bool> FreeRecords(const Image& im, std::vector<std::string>& problems,
                              bool markedFree) {
  // One slot more than there are records, so that a record number is its own index; slot 0 stays
  // false.
  std::vector<bool> free(static_cast<size_t>(im.count) + 1, false);
  for (int32_t r = im.header.firstFree; r != 0;) {
    if (!im.InRange(r)) {
      Say(problems, im.name, ": free list leads to record ", r, " of ", im.count);
      break;
    }
    // The marks double as the guard against a loop. With firstFree 5 and links 5 to 2 to 5,
    // records 5 and 2 are marked, the third step finds 5 marked and the walk ends. Whatever was
    // marked before a break is still returned.
    if (free[static_cast<size_t>(r)]) {
      Say(problems, im.name, ": free list comes back to record ", r);
      break;
    }
    free[static_cast<size_t>(r)] = true;
    RecordPrefix p;
    DecodeRecordPrefix(im.Record(r), &p);
    if (markedFree && p.status != record_prefix::kFree) {
      Say(problems, im.name, ": record ", r, " is on the free list but marked ", int{p.status});
    }
    r = p.nextFree;
  }
  return free;
}

class Checker {
 public:
  // All three files are parsed before anything is judged, so one unusable file does not hide the
  // header problems of the others.
  Checker(std::string_view hdr, std::string_view msg, std::string_view mbr, BaseContents& out)
      : out_(out) {
    hdr_ = Parse(".HDR", hdr, kHeaderRecordLength, base_index::kEnd);
    msg_ = Parse(".MSG", msg, kTextRecordLength, static_cast<int32_t>(file_header::kSize));
    mbr_ = Parse(".MBR", mbr, kMemberRecordLength,
                 tree_header::kPosition + static_cast<int32_t>(tree_header::kSize));
  }

  // The steps build on each other. The free list must be known before LoadHeaders, and the maps
  // before every later check. The index checks fill the flags that AddMessage copies, and
  // textUser_ must be sized before the first text is read. CheckTextUse comes after the last
  // AddMessage, since until then a block may still find its message.
  void Run() {
    // Without usable headers there is nothing to check text or members against, so only the
    // problems found while parsing are reported.
    if (!hdr_.ok) return;
    DecodeBaseInfo(Bytes(hdr_) + base_info::kPosition, &out_.info);
    headerFree_ = FreeList(hdr_);
    LoadHeaders();
    CheckIndex(Index::Number);
    CheckIndex(Index::Stamp);
    CheckCounters();
    std::vector<int32_t> order = CheckChain();
    CheckThreads();
    if (msg_.ok) {
      textFree_ = FreeList(msg_);
      textUser_.assign(static_cast<size_t>(msg_.count) + 1, 0);
    }
    // Messages on the chain claim their text blocks first. When two messages share a block, the
    // one added later gets the problem.
    for (int32_t r : order) AddMessage(r);
    for (const auto& [r, h] : headers_) {
      if (!onChain_.count(r)) AddMessage(r);
    }
    if (msg_.ok) CheckTextUse();
    if (mbr_.ok) CheckMembers();
  }

 private:
  enum class Index { Number, Stamp };

  template <typename... Parts>
  void Problem(const Parts&... parts) {
    Say(out_.problems, parts...);
  }

  static const uint8_t* Bytes(const Image& im) {
    return reinterpret_cast<const uint8_t*>(im.bytes.data());
  }

  Image Parse(const std::string& name, std::string_view bytes, uint16_t length, int32_t minStart) {
    return ParseImage(name, bytes, length, minStart, out_.problems);
  }

  std::vector<bool> FreeList(const Image& im) { return FreeRecords(im, out_.problems, true); }

  // Keeps every header off the free list, even one with a wrong status. When a number or stamp
  // occurs twice, emplace leaves the first entry in place, so later lookups lead to the lower
  // record; the other header stays reachable through headers_ only.
  void LoadHeaders() {
    for (int32_t r = 1; r <= hdr_.count; ++r) {
      if (headerFree_[static_cast<size_t>(r)]) continue;
      MessageHeader h;
      DecodeMessageHeader(hdr_.Record(r), &h);
      if (h.status != 0) Problem("header record ", r, ": status ", int{h.status});
      headers_[r] = h;
      if (!byNumber_.emplace(h.number, r).second) {
        Problem("number ", h.number, " is in records ", byNumber_[h.number], " and ", r);
      }
      if (!byStamp_.emplace(h.stamp, r).second) {
        Problem("stamp ", h.stamp, " is in records ", byStamp_[h.stamp], " and ", r);
      }
    }
  }

  // Walks every bucket's chain in one of the two indexes. A link to no header, or to a record
  // already seen, ends that bucket; a key in the wrong bucket or out of order is reported and the
  // walk goes on.
  void CheckIndex(Index index) {
    const bool byNumber = index == Index::Number;
    const char* name = byNumber ? "NumberIndex" : "StampIndex";
    const int32_t position = byNumber ? base_index::kNumberIndexPosition
                                      : base_index::kStampIndexPosition;
    // Shared by all buckets, so a record linked from two buckets is found as well as a loop within
    // one.
    std::vector<bool> seen(static_cast<size_t>(hdr_.count) + 1, false);
    for (int32_t b = 0; b < base_index::kBuckets; ++b) {
      int32_t r = coding::DecodeInt32(Bytes(hdr_) + position + 4 * b);
      // Wider than any 32-bit key, so the first key of a bucket always passes the order test.
      int64_t above = INT64_MAX;
      while (r != 0) {
        if (!hdr_.InRange(r) || headerFree_[static_cast<size_t>(r)]) {
          Problem(name, " bucket ", b, ": leads to record ", r, ", which holds no header");
          break;
        }
        if (seen[static_cast<size_t>(r)]) {
          Problem(name, " bucket ", b, ": record ", r, " is reached twice");
          break;
        }
        seen[static_cast<size_t>(r)] = true;
        // This never adds an entry: r is in range and off the free list, and LoadHeaders stored
        // each such record.
        const MessageHeader& h = headers_[r];
        int32_t key = byNumber ? h.number : h.stamp;
        if (key <= 0 || key % base_index::kBuckets != b) {
          Problem(name, " bucket ", b, ": key ", key, " of record ", r, " belongs elsewhere");
        }
        // Equal keys fail too: keys 90, 40, 40 in one bucket give a problem at the second 40.
        if (key >= above) {
          Problem(name, " bucket ", b, ": key ", key, " follows ", above, " (not descending)");
        }
        above = key;
        r = byNumber ? h.nextByNumber : h.nextByStamp;
      }
    }
    // Headers behind a broken link were never seen, so one bad link can bring a line here for each
    // header it cuts off.
    for (const auto& [r, h] : headers_) {
      if (!seen[static_cast<size_t>(r)]) {
        Problem("header record ", r, " (number ", h.number, ") is not in the ", name);
      }
    }
    (byNumber ? inNumberIndex_ : inStampIndex_) = seen;
  }

  void CheckCounters() {
    const BaseInfo& info = out_.info;
    int32_t count = static_cast<int32_t>(headers_.size());
    if (info.messageCount != count) {
      Problem("messageCount is ", info.messageCount, " for ", count, " headers");
    }
    // Only a counter that is too low is a problem; one above the highest message present passes.
    // The map is sorted, so its last key is that highest number.
    if (!byNumber_.empty() && info.highestNumber < byNumber_.rbegin()->first) {
      Problem("highestNumber ", info.highestNumber, " is below message ",
              byNumber_.rbegin()->first);
    }
    if (count == 0 && (info.firstNumber != 0 || info.lastNumber != 0)) {
      Problem("an empty base with firstNumber ", info.firstNumber, ", lastNumber ",
              info.lastNumber);
    }
  }

  // Follows nextNumber from firstNumber to lastNumber and returns the records in that order. For
  // messages 3, 5 and 9 the expected prevNumber values are 0, 3 and 5. The result is partial when
  // the chain breaks, and Run then adds the remaining headers itself.
  std::vector<int32_t> CheckChain() {
    std::vector<int32_t> order;
    const BaseInfo& info = out_.info;
    if (headers_.empty()) return order;
    // Numbers are looked up with count before byNumber_[...] is used, here and for each link,
    // because the subscript would insert an absent number with record 0.
    if (!byNumber_.count(info.firstNumber) || !byNumber_.count(info.lastNumber)) {
      Problem("the message chain's ends ", info.firstNumber, " and ", info.lastNumber,
              " are not both messages");
      return order;
    }
    int32_t number = info.firstNumber;
    int32_t before = 0;
    for (;;) {
      int32_t r = byNumber_[number];
      // Ends a chain that loops without ever meeting lastNumber.
      if (onChain_.count(r)) {
        Problem("message chain comes back to message ", number);
        break;
      }
      onChain_.insert(r);
      order.push_back(r);
      const MessageHeader& h = headers_[r];
      if (h.prevNumber != before) {
        Problem("message ", number, ": prevNumber ", h.prevNumber, ", expected ", before);
      }
      if (number == info.lastNumber) {
        if (h.nextNumber != 0 || h.nextRecord != 0) {
          Problem("last message ", number, " links on to ", h.nextNumber);
        }
        break;
      }
      if (!byNumber_.count(h.nextNumber)) {
        Problem("message ", number, ": nextNumber ", h.nextNumber, " is not a message");
        break;
      }
      // nextRecord repeats in record terms what nextNumber says. The walk goes by the number, so a
      // wrong nextRecord is reported without ending it.
      if (h.nextRecord != byNumber_[h.nextNumber]) {
        Problem("message ", number, ": nextRecord ", h.nextRecord, ", message ", h.nextNumber,
                " is in record ", byNumber_[h.nextNumber]);
      }
      before = number;
      number = h.nextNumber;
    }
    if (order.size() != headers_.size()) {
      Problem("the message chain holds ", order.size(), " of ", headers_.size(), " messages");
    }
    return order;
  }

  // The pointer leads into headers_, a std::map, whose elements stay where they are when others
  // are inserted.
  const MessageHeader* ByStamp(int32_t stamp) {
    auto it = byStamp_.find(stamp);
    return it == byStamp_.end() ? nullptr : &headers_[it->second];
  }

  // Works in three passes: each header against its parent, replies and neighbours; then each
  // thread walked from its root along threadNext; then a search for messages that no such walk
  // reached.
  void CheckThreads() {
    std::map<int32_t, std::vector<const MessageHeader*>> replies;
    for (const auto& [r, h] : headers_) {
      if (h.parentStamp != 0) replies[h.parentStamp].push_back(&h);
    }
    for (const auto& [r, h] : headers_) {
      const MessageHeader* parent = h.parentStamp != 0 ? ByStamp(h.parentStamp) : nullptr;
      if (h.parentStamp == 0 && h.threadRoot != h.stamp) {
        Problem("message ", h.number, " begins a thread but its root is ", h.threadRoot);
      }
      if (h.parentStamp != 0 && parent == nullptr) {
        Problem("message ", h.number, " answers stamp ", h.parentStamp, ", which is absent");
      }
      if (parent != nullptr && h.threadRoot != parent->threadRoot) {
        Problem("message ", h.number, ": threadRoot ", h.threadRoot, ", its parent's ",
                parent->threadRoot);
      }
      // The subscript makes an empty list for a message without replies, so its expected
      // replyCount is 0.
      const auto& mine = replies[h.stamp];
      if (h.replyCount != static_cast<int32_t>(mine.size())) {
        Problem("message ", h.number, ": replyCount ", h.replyCount, " for ", mine.size(),
                " replies");
      }
      // threadLast must be the stamp of the direct reply with the highest number, or the message's
      // own stamp when it has none. With stamp 100 and replies number 7 (stamp 140) and number 9
      // (stamp 165), 165 is expected.
      int32_t latest = h.stamp;
      int32_t latestNumber = 0;
      for (const MessageHeader* reply : mine) {
        if (reply->number > latestNumber) {
          latestNumber = reply->number;
          latest = reply->stamp;
        }
      }
      if (h.threadLast != latest) {
        Problem("message ", h.number, ": threadLast ", h.threadLast, ", expected ", latest);
      }
      const MessageHeader* next = h.threadNext != 0 ? ByStamp(h.threadNext) : nullptr;
      // Both directions must agree: the message named by threadNext has to name this one in
      // threadPrev. The test below does the same from the other side.
      if (h.threadNext != 0 && (next == nullptr || next->threadPrev != h.stamp)) {
        Problem("message ", h.number, ": threadNext ", h.threadNext, " does not link back");
      }
      const MessageHeader* prev = h.threadPrev != 0 ? ByStamp(h.threadPrev) : nullptr;
      if (h.threadPrev != 0 && (prev == nullptr || prev->threadNext != h.stamp)) {
        Problem("message ", h.number, ": threadPrev ", h.threadPrev, " does not link back");
      }
    }
    // Thread order from every root covers each message of its thread once.
    std::map<int32_t, int> covered;
    for (const auto& [r, h] : headers_) {
      if (h.parentStamp != 0) continue;
      const MessageHeader* at = &h;
      for (size_t steps = 0; at != nullptr; ++steps) {
        // The counts are kept across all roots, so a walk stops on a loop of its own and also
        // where it runs into a thread already walked.
        if (steps > headers_.size() || covered[at->stamp]++ > 0) {
          Problem("thread of message ", h.number, " comes back to message ", at->number);
          break;
        }
        if (at->threadRoot != h.stamp) {
          Problem("message ", at->number, " is in the thread of ", h.number, " but its root is ",
                  at->threadRoot);
        }
        at = at->threadNext != 0 ? ByStamp(at->threadNext) : nullptr;
      }
    }
    // Roots are always counted by their own walk, so what remains here is replies that no
    // threadNext path from a root leads to.
    for (const auto& [r, h] : headers_) {
      if (covered[h.stamp] == 0) Problem("message ", h.number, " is in no thread order");
    }
  }

  // Expects a record number that LoadHeaders stored and both index checks done. When the .MSG file
  // is unusable the message is still added, without lines and with textWhole false.
  void AddMessage(int32_t r) {
    StoredMessage m;
    m.record = r;
    m.header = headers_[r];
    m.inNumberIndex = inNumberIndex_[static_cast<size_t>(r)];
    m.inStampIndex = inStampIndex_[static_cast<size_t>(r)];
    if (msg_.ok) ReadText(m);
    out_.messages.push_back(std::move(m));
  }

  // The text counts as whole when reading it added no problem. Any line reported by ReadChain
  // clears the flag, even one after which the reading went on.
  void ReadText(StoredMessage& m) {
    size_t problemsBefore = out_.problems.size();
    ReadChain(m);
    m.textWhole = out_.problems.size() == problemsBefore;
  }

  void ReadChain(StoredMessage& m) {
    const int32_t number = m.header.number;
    if (m.header.firstBlock == 0) {
      Problem("message ", number, " has no text");
      return;
    }
    std::string stream;
    for (int32_t r = m.header.firstBlock; r != 0;) {
      if (!msg_.InRange(r) || textFree_[static_cast<size_t>(r)]) {
        Problem("message ", number, ": text leads to block ", r, ", which is not in use");
        break;
      }
      // Each block belongs to at most one message. A chain that loops is caught here too: the
      // block then already carries the message's own number.
      int32_t& user = textUser_[static_cast<size_t>(r)];
      if (user != 0) {
        Problem("message ", number, ": text block ", r, " is also text of message ", user);
        break;
      }
      // Claimed before its content is judged, so that a block with an impossible length is not
      // reported again by CheckTextUse.
      user = number;
      m.blocks.push_back(r);
      TextBlock b;
      DecodeTextBlock(msg_.Record(r), &b);
      if (b.inUse != 1) Problem("message ", number, ": block ", r, " marked ", int{b.inUse});
      // Must come before the append below, which copies length bytes out of the block's fixed data
      // area.
      if (b.length == 0 || b.length > text_block::kDataCapacity) {
        Problem("message ", number, ": block ", r, " holds ", int{b.length}, " bytes");
        break;
      }
      if (b.nextBlock != 0 && b.length != text_block::kDataCapacity) {
        Problem("message ", number, ": block ", r, " is not full but not the last");
      }
      stream.append(reinterpret_cast<const char*>(b.data.data()), b.length);
      r = b.nextBlock;
    }
    if (!stream.empty() && stream.back() != static_cast<char>(text_block::kLineEnd)) {
      Problem("message ", number, ": text does not end with a line end");
    }
    // Splits whatever was gathered, also after a broken chain. A line end closes a line and does
    // not open another: "ab", end, "cd", end gives two lines, and two line ends alone give two
    // empty ones. Text after the last line end still becomes a line.
    size_t from = 0;
    while (from < stream.size()) {
      size_t end = stream.find(static_cast<char>(text_block::kLineEnd), from);
      if (end == std::string::npos) end = stream.size();
      m.storedLines.push_back(stream.substr(from, end - from));
      from = end + 1;
    }
    for (size_t i = 0; i < m.storedLines.size(); ++i) {
      if (out_.info.compressText == 0) {
        m.lines.push_back(m.storedLines[i]);
        continue;
      }
      bool exact = false;
      m.lines.push_back(DecodeStoredLine(m.storedLines[i], &exact));
      // Lines are counted from 1 in the message. The decoded line is kept even when it is not
      // exact.
      if (!exact) Problem("message ", number, ": line ", i + 1, " is not in the stored form");
    }
  }

  // Blocks behind a break in a text chain were never claimed, so they show up here in addition to
  // the break itself.
  void CheckTextUse() {
    for (int32_t r = 1; r <= msg_.count; ++r) {
      if (!textFree_[static_cast<size_t>(r)] && textUser_[static_cast<size_t>(r)] == 0) {
        Problem(".MSG: block ", r, " is neither free nor text of a message");
      }
    }
  }

  // Checks the mail from both sides: the walk follows each member's own mail chain, and the loop
  // after it looks for each message in the mail of the member it is addressed to.
  void CheckMembers() {
    std::vector<bool> free = FreeList(mbr_);
    std::vector<bool> seen(static_cast<size_t>(mbr_.count) + 1, false);
    int32_t root = coding::DecodeInt32(Bytes(mbr_) + tree_header::kPosition + tree_header::kRoot);
    std::string previous;
    bool first = true;
    auto link = [&](int32_t r, bool left) {
      TreeNode node;
      DecodeTreeNode(mbr_.Record(r), &node);
      return left ? node.left : node.right;
    };
    // A link out of range or back to a record already reached ends the walk.
    WalkInOrder(
        root,
        [&](int32_t r, int32_t, TreeLink, int32_t) {
          // The range test has to be first, because r then indexes both vectors.
          if (!mbr_.InRange(r) || free[static_cast<size_t>(r)] || seen[static_cast<size_t>(r)]) {
            Problem(".MBR: member tree leads to record ", r, " again or out of use");
            return false;
          }
          seen[static_cast<size_t>(r)] = true;
          return true;
        },
        [&](int32_t r) { return link(r, true); }, [&](int32_t r) { return link(r, false); },
        [&](int32_t at) {
          StoredMember sm;
          sm.record = at;
          DecodeMemberRecord(mbr_.Record(at), &sm.member);
          const std::string& name = sm.member.name;
          // Names must rise strictly in tree order, so a name that occurs twice in a row is
          // reported as well. Each name is compared with the one visited just before it.
          if (!first && CompareKeys(previous, name) >= 0) {
            Problem(".MBR: member ", name, " follows ", previous, " in the tree");
          }
          if (UpperCase(name) != name) Problem(".MBR: member ", name, " is not in upper case");
          previous = name;
          first = false;
          Mail(sm);
          out_.members.push_back(std::move(sm));
          return true;
        });
    // Runs after the walk because it needs every member's mail. The addressee is cut to the length
    // a member name can have before the comparison; a message to a name without a member is no
    // problem.
    for (const auto& [rec, h] : headers_) {
      std::string key = UpperCase(Cut(h.toName, member_record::kNameCapacity));
      for (const StoredMember& sm : out_.members) {
        if (sm.member.name != key) continue;
        bool listed = false;
        for (int32_t n : sm.mail) listed = listed || n == h.number;
        if (!listed) Problem("message ", h.number, " to ", key, " is not in the member's mail");
      }
    }
  }

  // Fills sm.mail oldest first. For mail 4, 9 and 12 the expected mailOlder values are 0, 4 and 9,
  // and mailNewer leads 9, 12 and then 0. A wrong addressee or back link is reported and the walk
  // goes on; an absent message or a loop ends it.
  void Mail(StoredMember& sm) {
    const MemberRecord& m = sm.member;
    // Both ends 0 means no mail. One end 0 and the other not is a problem, and the chain is not
    // walked.
    if (m.firstMail == 0 || m.lastMail == 0) {
      if (m.firstMail != m.lastMail) {
        Problem("member ", m.name, ": firstMail ", m.firstMail, ", lastMail ", m.lastMail);
      }
      return;
    }
    int32_t number = m.firstMail;
    int32_t older = 0;
    for (;;) {
      if (!byNumber_.count(number)) {
        Problem("member ", m.name, ": mail leads to message ", number, ", which is absent");
        return;
      }
      for (int32_t n : sm.mail) {
        if (n == number) {
          Problem("member ", m.name, ": mail comes back to message ", number);
          return;
        }
      }
      sm.mail.push_back(number);
      const MessageHeader& h = headers_[byNumber_[number]];
      if (UpperCase(Cut(h.toName, member_record::kNameCapacity)) != m.name) {
        Problem("member ", m.name, ": mail ", number, " is addressed to ", h.toName);
      }
      if (h.mailOlder != older) {
        Problem("member ", m.name, ": mail ", number, " has mailOlder ", h.mailOlder,
                ", expected ", older);
      }
      if (number == m.lastMail) {
        if (h.mailNewer != 0 || h.mailNewerRecord != 0) {
          Problem("member ", m.name, ": newest mail ", number, " links on to ", h.mailNewer);
        }
        return;
      }
      if (!byNumber_.count(h.mailNewer)) {
        Problem("member ", m.name, ": mail ", number, " links on to ", h.mailNewer,
                ", which is absent");
        return;
      }
      if (h.mailNewerRecord != byNumber_[h.mailNewer]) {
        Problem("member ", m.name, ": mail ", number, " has mailNewerRecord ", h.mailNewerRecord);
      }
      older = number;
      number = h.mailNewer;
    }
  }

  BaseContents& out_;
  Image hdr_, msg_, mbr_;
  // Indexed by record or block number, with slot 0 unused, like the index flags and textUser_
  // below.
  std::vector<bool> headerFree_, textFree_;
  std::vector<bool> inNumberIndex_, inStampIndex_;
  std::vector<int32_t> textUser_;  // message number per text block
  std::map<int32_t, MessageHeader> headers_;  // by record
  std::map<int32_t, int32_t> byNumber_, byStamp_;
  // Holds header record numbers, not message numbers.
  std::set<int32_t> onChain_;
};

// The leak scan: only what tells a leaked block from a block of text, and
// any doubt about that is damage.
class LeakFinder {
 public:
  LeakFinder(std::string_view hdr, std::string_view msg, LeakScan& out) : out_(out) {
    hdr_ = Parse(".HDR", hdr, kHeaderRecordLength, base_index::kEnd);
    msg_ = Parse(".MSG", msg, kTextRecordLength, static_cast<int32_t>(file_header::kSize));
  }

  // A block is leaked when it is neither free nor held by a header that counts. Example: blocks 1
  // to 4, with 4 free and a reached header whose chain is 1 to 2, leave 3 as leaked.
  void Run() {
    if (!hdr_.ok || !msg_.ok) return;
    std::vector<bool> headerFree = FreeList(hdr_);
    std::vector<bool> textFree = FreeList(msg_);
    // A free list that breaks off leaves free blocks unmarked, and those would pass for leaked
    // ones, so nothing more is concluded.
    if (!out_.damage.empty()) return;
    std::vector<bool> reached = Reached(headerFree);
    // The header record whose chain holds each block.
    std::vector<int32_t> holder(static_cast<size_t>(msg_.count) + 1, 0);
    for (int32_t r = 1; r <= hdr_.count && out_.damage.empty(); ++r) {
      if (headerFree[static_cast<size_t>(r)]) continue;
      // An empty vector stands only for an index that could not be walked, since a finished result
      // has at least slot 0. No orphan is named then, and every header's text counts as held.
      if (!reached.empty() && !reached[static_cast<size_t>(r)]) {
        out_.orphans.push_back(r);
        // The orphan's chain is not followed, so its blocks get no holder and end up among the
        // leaked ones.
        continue;
      }
      int32_t b = coding::DecodeInt32(hdr_.Record(r) + message_header::kFirstBlock);
      while (b != 0) {
        if (!msg_.InRange(b) || textFree[static_cast<size_t>(b)]) {
          Damage("header record ", r, ": text leads to block ", b, ", which is not in use");
          break;
        }
        // Finds a block shared by two headers and a chain that comes back to itself, in which case
        // h is already r.
        int32_t& h = holder[static_cast<size_t>(b)];
        if (h != 0) {
          Damage("header record ", r, ": text block ", b, " is also text of header record ", h);
          break;
        }
        h = r;
        TextBlock block;
        DecodeTextBlock(msg_.Record(b), &block);
        if (block.length == 0 || block.length > text_block::kDataCapacity) {
          Damage("header record ", r, ": text block ", b, " holds ", int{block.length}, " bytes");
          break;
        }
        b = block.nextBlock;
      }
    }
    // A chain cut short by damage leaves its later blocks without a holder, so leaked stays empty.
    if (!out_.damage.empty()) return;
    for (int32_t b = 1; b <= msg_.count; ++b) {
      if (!textFree[static_cast<size_t>(b)] && holder[static_cast<size_t>(b)] == 0) {
        out_.leaked.push_back(b);
      }
    }
  }

 private:
  template <typename... Parts>
  void Damage(const Parts&... parts) {
    Say(out_.damage, parts...);
  }

  Image Parse(const std::string& name, std::string_view bytes, uint16_t length, int32_t minStart) {
    return ParseImage(name, bytes, length, minStart, out_.damage);
  }

  // The header records that an index reaches, and those that the
  // nextRecord or mailNewerRecord of a reached one names; empty when an
  // index chain leads out of range, into a free record or back.
  std::vector<bool> Reached(const std::vector<bool>& headerFree) {
    std::vector<bool> reached(static_cast<size_t>(hdr_.count) + 1, false);
    std::vector<int32_t> todo;
    auto usable = [&](int32_t r) {
      return hdr_.InRange(r) && !headerFree[static_cast<size_t>(r)];
    };
    for (int32_t position : {base_index::kNumberIndexPosition, base_index::kStampIndexPosition}) {
      const size_t next = position == base_index::kNumberIndexPosition
                              ? message_header::kNextByNumber
                              : message_header::kNextByStamp;
      // Kept apart for each index: a header normally stands in both, so meeting it again in the
      // second is no loop.
      std::vector<bool> seen(reached.size(), false);
      for (int32_t b = 0; b < base_index::kBuckets; ++b) {
        const auto* heads = reinterpret_cast<const uint8_t*>(hdr_.bytes.data()) + position;
        for (int32_t r = coding::DecodeInt32(heads + 4 * b); r != 0;
             r = coding::DecodeInt32(hdr_.Record(r) + next)) {
          // Tested before the loop's step reads the next link from Record(r), so an unusable
          // number is never turned into an address.
          if (!usable(r) || seen[static_cast<size_t>(r)]) return {};
          seen[static_cast<size_t>(r)] = true;
          if (!reached[static_cast<size_t>(r)]) todo.push_back(r);
          reached[static_cast<size_t>(r)] = true;
        }
      }
    }
    // Spreads from the headers found in the indexes. If header 6 is reached and its nextRecord is
    // 7, then 7 is reached too, and its own two links are followed in turn. A link that is 0, out
    // of range or to a free record is passed over without being damage.
    while (!todo.empty()) {
      int32_t r = todo.back();
      todo.pop_back();
      for (size_t field : {message_header::kNextRecord, message_header::kMailNewerRecord}) {
        int32_t to = coding::DecodeInt32(hdr_.Record(r) + field);
        if (usable(to) && !reached[static_cast<size_t>(to)]) {
          reached[static_cast<size_t>(to)] = true;
          todo.push_back(to);
        }
      }
    }
    return reached;
  }

  // Passes false because a wrong status byte alone does not blur which records are free: the list
  // decides that.
  std::vector<bool> FreeList(const Image& im) { return FreeRecords(im, out_.damage, false); }

  LeakScan& out_;
  Image hdr_, msg_;
};

}  // namespace

// Searches in message order, so among equal numbers a message on the chain comes before one off
// it. The pointer leads into messages and holds only while that vector is left unchanged.
const StoredMessage* BaseContents::ByNumber(int32_t number) const {
  for (const StoredMessage& m : messages) {
    if (m.header.number == number) return &m;
  }
  return nullptr;
}

const StoredMessage* BaseContents::ByStamp(int32_t stamp) const {
  for (const StoredMessage& m : messages) {
    if (m.header.stamp == stamp) return &m;
  }
  return nullptr;
}

// The comparison is exact, and member names are expected in upper case, so pass the name in upper
// case.
const StoredMember* BaseContents::Member(std::string_view name) const {
  for (const StoredMember& m : members) {
    if (m.member.name == name) return &m;
  }
  return nullptr;
}

std::string BaseContents::Report() const {
  std::string text;
  for (const std::string& p : problems) text += p + "\n";
  return text;
}

BaseContents ReadMessageBase(std::string_view hdr, std::string_view msg, std::string_view mbr) {
  BaseContents out;
  Checker checker(hdr, msg, mbr, out);
  checker.Run();
  return out;
}

// A file that cannot be read stays an empty string, so it also brings the "no file header"
// problem. The lines about unreadable files are put in front, ahead of the problems that follow
// from them.
BaseContents ReadMessageBaseFiles(const std::string& stem) {
  std::string files[3];
  const char* extensions[3] = {".HDR", ".MSG", ".MBR"};
  std::vector<std::string> missing;
  for (int i = 0; i < 3; ++i) {
    try {
      files[i] = host_files::ReadFile(stem + extensions[i]);
    } catch (const std::exception&) {
      missing.push_back(stem + extensions[i] + ": cannot be read");
    }
  }
  BaseContents out = ReadMessageBase(files[0], files[1], files[2]);
  out.problems.insert(out.problems.begin(), missing.begin(), missing.end());
  return out;
}

LeakScan FindLeakedBlocks(std::string_view hdr, std::string_view msg) {
  LeakScan out;
  LeakFinder finder(hdr, msg, out);
  finder.Run();
  return out;
}

// An absent root gives an empty list. The size test ends a looping thread: with 3 messages the
// result never exceeds 4 stamps, so a result longer than the number of messages means a loop.
std::vector<int32_t> ThreadOrder(const BaseContents& base, int32_t root) {
  std::vector<int32_t> order;
  const StoredMessage* at = base.ByStamp(root);
  while (at != nullptr && order.size() <= base.messages.size()) {
    order.push_back(at->header.stamp);
    at = at->header.threadNext != 0 ? base.ByStamp(at->header.threadNext) : nullptr;
  }
  return order;
}

}  // namespace msgbase_check
