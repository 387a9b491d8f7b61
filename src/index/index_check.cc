/*
 * Examines the bytes of a whole index file and lists what is wrong with them, changing nothing.
 * The header comes first, because its payload size gives the stride by which nodes are found; a
 * header that cannot be used ends the survey with that one fault. The tree is then walked from its
 * root, and the free chain after it. Both walks mark nodes in one table and the chain is judged
 * against the tree's marks, so their order matters. CheckLinksOfFile shares the header reading but
 * leaves the links to CheckLinks.
 */
#include "index/index_check.h"

#include <limits>

#include "index/link_check.h"
#include "platform/check.h"
#include "util/tree_walk.h"

namespace index_file {

namespace {

enum class Seen : uint8_t { kNo, kTree, kChain };

// The walk's state. `from` is the node each tree node was first reached
// from, which tells a loop from a node with two parents.
struct Walk {
  IndexSurvey& s;
  std::vector<Seen> seen;
  // Indexed by node number; 0 stands for the header, where a climb through these entries ends.
  std::vector<int32_t> from;
  bool capped = false;
};

void Fault(Walk& w, std::string text) {
  if (w.capped) return;
  // The fault that finds the list full is replaced by the closing line, so a survey holds at most
  // kMaxFaults + 1 texts.
  if (w.s.faults.size() == kMaxFaults) {
    w.s.faults.push_back("further faults not listed");
    w.capped = true;
    return;
  }
  w.s.faults.push_back(std::move(text));
}

std::string Num(int64_t v) { return std::to_string(v); }

// Where a link was read, for the messages: "node 7" or "the header".
std::string Holder(int32_t n) { return n == 0 ? "the header" : "node " + Num(n); }

bool InRange(const Walk& w, int32_t n) { return n >= 1 && n <= w.s.image.nodeCount; }

std::string RangeFault(const Walk& w, int32_t holder, const char* field, int32_t link) {
  return LinkFault(holder, field, link, w.s.image.nodeCount);
}

// True when `target` is `n` or one of the nodes it was reached through.
bool OnPathTo(const Walk& w, int32_t n, int32_t target) {
  for (int32_t steps = 0; n != 0 && steps <= w.s.image.nodeCount; ++steps) {
    if (n == target) return true;
    n = w.from[static_cast<size_t>(n)];
  }
  return false;
}

// Takes `n`, reached from `parent` through `field`, into the tree; false
// when the link must not be followed.
bool Admit(Walk& w, int32_t n, int32_t parent, const char* field) {
  if (n == 0) return false;
  if (!InRange(w, n)) {
    Fault(w, RangeFault(w, parent, field, n));
    return false;
  }
  size_t i = static_cast<size_t>(n);
  if (w.seen[i] != Seen::kNo) {
    // The climb starts at the linking node itself, so a node that links to itself is a loop. If 2
    // leads to 5 and 5 links back to 2, the climb 5, 2 meets the target: a loop. If 5 links to 3,
    // already taken from 2, the climb reaches the header without meeting 3: reached twice.
    if (OnPathTo(w, parent, n)) {
      Fault(w, "loop at node " + Num(n) + " (reached again from node " + Num(parent) + ")");
    } else {
      Fault(w, "node " + Num(n) + " reached twice (from " + Holder(w.from[i]) + " and from " +
                   Holder(parent) + ")");
    }
    return false;
  }
  w.seen[i] = Seen::kTree;
  w.from[i] = parent;
  int32_t stored = ImageNode(w.s.image, n).parent;
  // A wrong parent field is listed but does not refuse the node, since OnPathTo climbs by `from`
  // and not by the stored field. The root must store 0.
  if (stored != parent) {
    Fault(w, "parent link disagrees at node " + Num(n) + " (parent = " + Num(stored) +
                 ", reached from " + Holder(parent) + ")");
  }
  return true;
}

// Comparing neighbours of the in-order sequence is enough to prove the whole order. Equal keys are
// named as duplicates only when they are neighbours: A, C, B, C gives one fault, for B after C.
void CheckOrder(Walk& w, int32_t prev, int32_t n) {
  if (prev == 0) return;
  // The nodes are copies: the keys must outlive the views into them.
  const IndexNode prevNode = ImageNode(w.s.image, prev);
  const IndexNode node = ImageNode(w.s.image, n);
  std::string_view a = NodeKey(prevNode);
  std::string_view b = NodeKey(node);
  int c = CompareKeys(a, b);
  if (c < 0) return;
  if (c == 0) {
    Fault(w, "duplicate key at node " + Num(n) + " (" + QuoteKey(b) + ", also at node " +
                 Num(prev) + ")");
  } else {
    Fault(w, "keys out of order at node " + Num(n) + " (" + QuoteKey(b) + " after " + QuoteKey(a) +
                 " of node " + Num(prev) + ")");
  }
}

// Every node is admitted at most once, so the walk ends within nodeCount
// steps whatever the links say. A bad link is a fault to list, not the end
// of the walk: the links are admitted as they are read, and one that is
// refused reads as no child, so the rest of the tree is still walked.
void WalkTree(Walk& w) {
  // Reading a link also admits it, so a walk may read each link only once; a second reading would
  // find the node marked and list it as reached twice.
  auto child = [&w](int32_t n, int32_t link, const char* field) {
    return Admit(w, link, n, field) ? link : 0;
  };
  int32_t prev = 0;
  WalkInOrder(
      w.s.image.header.rootNode,
      [&w](int32_t n, int32_t, TreeLink link, int32_t depth) {
        // The root is no node's child, so it is admitted here with the header as its holder; other
        // nodes were admitted when their link was read.
        if (link == TreeLink::kRoot && !Admit(w, n, 0, "rootNode")) return false;
        if (depth > w.s.depth) w.s.depth = depth;
        return true;
      },
      [&](int32_t n) { return child(n, ImageNode(w.s.image, n).less, "less"); },
      [&](int32_t n) { return child(n, ImageNode(w.s.image, n).greater, "greater"); },
      [&w, &prev](int32_t n) {
        CheckOrder(w, prev, n);
        w.s.inOrder.push_back(n);
        prev = n;
        return true;
      });
}

// Follows the reusable nodes through their parent fields. It stops at its first fault, as a chain
// has no other branch to go on with, and each pass marks a fresh node, so it ends within nodeCount
// steps.
void WalkChain(Walk& w) {
  int32_t holder = 0;
  int32_t n = w.s.image.header.firstFreeNode;
  const char* field = "firstFreeNode";
  while (n != 0) {
    if (!InRange(w, n)) {
      Fault(w, "free chain: " + RangeFault(w, holder, field, n));
      return;
    }
    Seen& seen = w.seen[static_cast<size_t>(n)];
    if (seen == Seen::kTree) {
      Fault(w, "free chain reaches node " + Num(n) + ", which is in the tree (from " +
                   Holder(holder) + ")");
      return;
    }
    if (seen == Seen::kChain) {
      Fault(w, "loop in the free chain at node " + Num(n) + " (reached again from " +
                   Holder(holder) + ")");
      return;
    }
    seen = Seen::kChain;
    ++w.s.freeChainLength;
    // Faults name the place the bad link was read from: if firstFreeNode is 4 and node 4 stores
    // parent 9 in a file of 6 nodes, the text says "at node 4 (parent = 9, 6 nodes in the file)".
    holder = n;
    n = ImageNode(w.s.image, n).parent;
    field = "parent";
  }
}

bool ReadHeader(IndexSurvey& s, std::string_view bytes) {
  s.image.bytes = bytes;
  if (bytes.size() < kHeaderSize) {
    s.faults.push_back("file shorter than its 12-byte header (" +
                       Num(static_cast<int64_t>(bytes.size())) + " bytes)");
    return false;
  }
  s.image.header = DecodeIndexHeader(reinterpret_cast<const uint8_t*>(bytes.data()));
  if (s.image.header.payloadSize < 0) {
    s.faults.push_back("negative payload size (" + Num(s.image.header.payloadSize) + ")");
    return false;
  }
  if (s.image.header.payloadSize > kMaxPayloadSize) {
    s.faults.push_back("payload size " + Num(s.image.header.payloadSize) + " is above " +
                       Num(kMaxPayloadSize));
    return false;
  }
  // Only computed after the payload size is checked: a negative one could bring the divisor below
  // to zero or less.
  s.image.stride = static_cast<int64_t>(kNodeSize) + s.image.header.payloadSize;
  // Rounds down, so only whole nodes count: at a stride of 50, 120 bytes behind the header are 2
  // nodes, and the last 20 bytes are not looked at.
  int64_t count = static_cast<int64_t>(bytes.size() - kHeaderSize) / s.image.stride;
  if (count > std::numeric_limits<int32_t>::max()) count = std::numeric_limits<int32_t>::max();
  s.image.nodeCount = static_cast<int32_t>(count);
  return true;
}

}  // namespace

int64_t ImageOffset(const IndexImage& image, int32_t n) {
  KORRIDAN_CHECK(n >= 1 && n <= image.nodeCount);
  // Node numbers start at 1, so node 1 lies right behind the header. The product is taken in 64
  // bits, as it can pass the int32_t range.
  return static_cast<int64_t>(kHeaderSize) + static_cast<int64_t>(n - 1) * image.stride;
}

IndexNode ImageNode(const IndexImage& image, int32_t n) {
  return DecodeNode(reinterpret_cast<const uint8_t*>(image.bytes.data()) + ImageOffset(image, n));
}

std::string_view ImagePayload(const IndexImage& image, int32_t n) {
  return image.bytes.substr(static_cast<size_t>(ImageOffset(image, n)) + kNodeSize,
                            static_cast<size_t>(image.header.payloadSize));
}

IndexSurvey SurveyIndex(std::string_view bytes) {
  IndexSurvey s;
  s.headerRead = ReadHeader(s, bytes);
  if (!s.headerRead) return s;
  // One slot more than there are nodes, so that node numbers index the tables directly.
  size_t slots = static_cast<size_t>(s.image.nodeCount) + 1;
  Walk w{s, std::vector<Seen>(slots, Seen::kNo), std::vector<int32_t>(slots, 0)};
  WalkTree(w);
  WalkChain(w);
  return s;
}

std::string QuoteKey(std::string_view key) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (char ch : key) {
    // Taken as unsigned, since a byte from 0x80 up may be negative as a char and would spoil the
    // range test and the shift.
    auto b = static_cast<uint8_t>(ch);
    if (b < 0x20 || b >= 0x7F || ch == '"' || ch == '\\') {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

std::string LinkFault(int32_t holder, const char* field, int32_t link, int32_t nodeCount) {
  // The link must already be known to be out of range: whatever is not below 1 is reported as past
  // the end, without a comparison with nodeCount.
  std::string what = link < 1 ? "link below node 1" : "link past the end of the file";
  return what + " at " + Holder(holder) + " (" + field + " = " + Num(link) + ", " + Num(nodeCount) +
         (nodeCount == 1 ? " node" : " nodes") + " in the file)";
}

std::string CheckLinksOfFile(std::string_view bytes) {
  IndexSurvey s;
  // There is a first fault to return, because ReadHeader adds one before each false return.
  if (!ReadHeader(s, bytes)) return s.faults.front();
  const IndexImage& image = s.image;
  const auto* base = reinterpret_cast<const uint8_t*>(bytes.data());
  return CheckLinks(image.header, image.nodeCount,
                    [&](int32_t n) { return base + ImageOffset(image, n); });
}

}  // namespace index_file

std::vector<std::string> CheckIndexFile(std::string_view bytes) {
  return index_file::SurveyIndex(bytes).faults;
}
