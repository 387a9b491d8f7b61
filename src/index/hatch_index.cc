#include "index/hatch_index.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "index/index_file.h"
#include "index/index_format.h"
#include "index/index_mirror.h"
#include "index/index_tools.h"
#include "platform/console.h"
#include "platform/dos_errors.h"
#include "platform/exit_codes.h"
#include "platform/runtime.h"

using index_file::IndexHeader;
using index_file::IndexNode;
using index_file::KeyPlace;
using index_file::HeldBack;

HatchIndex::HatchIndex() = default;

HatchIndex::~HatchIndex() {
  if (file != dos::kNoHandle) dos::Close(file);
}

HatchIndex::HatchIndex(HatchIndex&& other) noexcept
    : file(std::exchange(other.file, dos::kNoHandle)),
      name(std::move(other.name)),
      payloadSize(other.payloadSize),
      mirror(std::move(other.mirror)),
      pending(std::move(other.pending)),
      payloads(std::move(other.payloads)),
      keep(other.keep) {}

HatchIndex& HatchIndex::operator=(HatchIndex&& other) noexcept {
  if (this != &other) {
    if (file != dos::kNoHandle) dos::Close(file);
    file = std::exchange(other.file, dos::kNoHandle);
    name = std::move(other.name);
    payloadSize = other.payloadSize;
    mirror = std::move(other.mirror);
    pending = std::move(other.pending);
    payloads = std::move(other.payloads);
    keep = other.keep;
  }
  return *this;
}

namespace {

// Says what is wrong: `fault`, or for a header the run cannot use, as the
// inspection tool says it (it reads the file again, which only a damaged
// one costs).
[[noreturn]] void Damaged(const std::string& name, std::string fault = "") {
  if (fault.empty()) {
    IndexListing l = ListIndex(name);
    if (!l.faults.empty()) fault = l.faults.front();
  }
  std::string what = fault.empty() ? std::string() : " (" + fault + ")";
  console::Note("korridan: " + name + " is damaged" + what +
                " and was left as it is; `korridan-inspect check` names the damage and "
                "`korridan-inspect repair` rebuilds the index");
  rt::RunError(dos::kReadPastEnd);
}

// What was read from a file that another program cut short meanwhile is
// not to be trusted, nor written back; before a write the file's size
// tells a cut that no read met.
void CheckIntact(const HatchIndex& ix, bool beforeWriting) {
  bool intact = index_file::MirrorIntact(*ix.mirror);
  if (intact && beforeWriting) {
    int64_t size = 0;
    rt::IoCheck(dos::FileSize(ix.file, &size));
    intact = size >= ix.mirror->openLength;
  }
  if (intact) return;
  console::Note("korridan: " + ix.name +
                " was cut short by another program while this run used it; nothing more was "
                "written to it");
  rt::RunError(dos::kReadPastEnd);
}

// Bytes written together at most.
constexpr size_t kWriteBytes = 256 * 1024;

bool SameHeader(const IndexHeader& a, const IndexHeader& b) {
  return a.payloadSize == b.payloadSize && a.rootNode == b.rootNode &&
         a.firstFreeNode == b.firstFreeNode;
}

void PutHeader(HatchIndex& ix, const IndexHeader& h) {
  index_file::WriteIndexHeader(ix, h);
  ix.mirror->fileHeader = h;
}

// The held-back insertions by slot: in insertion order as a rule, since
// appended slots follow each other; sorted when reused ones come first.
struct BySlot {
  explicit BySlot(const HeldBack& inserts) : pending(inserts) {
    bool sorted = true;
    for (size_t i = 1; i < inserts.size() && sorted; ++i) sorted = inserts.slot(i - 1) < inserts.slot(i);
    if (sorted) return;
    order.resize(inserts.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
    std::sort(order.begin(), order.end(),
              [&inserts](uint32_t a, uint32_t b) { return inserts.slot(a) < inserts.slot(b); });
  }
  size_t size() const { return pending.size(); }
  size_t operator[](size_t i) const { return order.empty() ? i : order[i]; }
  bool Holds(int32_t slot) const {
    size_t lo = 0;
    size_t hi = size();
    while (lo < hi) {
      size_t mid = (lo + hi) / 2;
      if (pending.slot((*this)[mid]) < slot) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return lo < size() && pending.slot((*this)[lo]) == slot;
  }

  const HeldBack& pending;
  std::vector<uint32_t> order;  // empty: the insertion order is the slot order
};

// Writes the new nodes in slot order, slots that follow each other in one
// transfer, with their payload blocks.
void WriteNewNodes(const HatchIndex& ix, const BySlot& bySlot) {
  const index_file::Mirror& m = *ix.mirror;
  size_t payloadSize = static_cast<size_t>(ix.payloadSize);
  size_t stride = index_file::kNodeSize + payloadSize;
  // Where each block lies in `payloads`, by insertion; not needed when
  // the blocks are taken in the order they were added.
  const bool inOrder = bySlot.order.empty();
  size_t nextPayload = 0;
  std::vector<size_t> payloadAt;
  if (payloadSize > 0 && !inOrder) {
    payloadAt.resize(ix.pending.size());
    size_t at = 0;
    for (size_t i = 0; i < ix.pending.size(); ++i) {
      payloadAt[i] = at;
      at += ix.pending.payloadLength(i);
    }
  }
  std::vector<uint8_t> buf;
  for (size_t i = 0; i < bySlot.size();) {
    int32_t first = ix.pending.slot(bySlot[i]);
    if (payloadSize == 0) {
      // Nodes that follow each other in the image are written from it.
      size_t j = i + 1;
      const uint8_t* r = index_file::MirrorRecord(m, first);
      while (j < bySlot.size() && ix.pending.slot(bySlot[j]) == first + static_cast<int32_t>(j - i) &&
             index_file::MirrorRecord(m, ix.pending.slot(bySlot[j])) ==
                 r + (j - i) * index_file::kNodeSize) {
        ++j;
      }
      index_file::WriteAt(ix, index_file::NodeOffset(ix, first), r, (j - i) * index_file::kNodeSize);
      i = j;
      continue;
    }
    buf.clear();
    size_t j = i;
    for (; j < bySlot.size(); ++j) {
      size_t k = bySlot[j];
      int32_t slot = ix.pending.slot(k);
      size_t payloadLength = ix.pending.payloadLength(k);
      if (j > i && (slot != ix.pending.slot(bySlot[j - 1]) + 1 || buf.size() + stride > kWriteBytes)) {
        break;
      }
      const uint8_t* r = index_file::MirrorRecord(m, slot);
      buf.insert(buf.end(), r, r + index_file::kNodeSize);
      size_t at = buf.size();
      buf.resize(at + payloadSize, 0);
      if (payloadLength > 0) {
        size_t from = inOrder ? nextPayload : payloadAt[k];
        std::memcpy(buf.data() + at, ix.payloads.data() + from, payloadLength);
      }
      nextPayload += payloadLength;
    }
    index_file::WriteAt(ix, index_file::NodeOffset(ix, first), buf.data(), buf.size());
    i = j;
  }
}

// The held-back insertions as one batch. A reused node's old bytes hold
// the chain's next link, so the header leaves them out of the chain
// before any is overwritten; then every new node; then the older nodes
// that now link to them, each once with its last links; then the header
// when it still differs. Written again after a failure, the batch gives
// the same bytes.
void WriteBatch(HatchIndex& ix) {
  index_file::Mirror& m = *ix.mirror;
  bool reusing = !ix.pending.placed.empty() && !ix.pending.firstOfEmptyTree;
  if (reusing) PutHeader(ix, m.header);

  BySlot bySlot(ix.pending);
  WriteNewNodes(ix, bySlot);

  std::vector<int32_t> parents;
  for (size_t i = 0; i < ix.pending.size(); ++i) {
    int32_t parent = index_file::MirrorNode(m, ix.pending.slot(i)).parent;
    if (parent != 0 && !bySlot.Holds(parent)) parents.push_back(parent);
  }
  std::sort(parents.begin(), parents.end());
  parents.erase(std::unique(parents.begin(), parents.end()), parents.end());
  for (int32_t n : parents) index_file::WriteNode(ix, n, index_file::MirrorNode(m, n));

  if (!SameHeader(m.fileHeader, m.header)) PutHeader(ix, m.header);
}

}  // namespace

HatchIndex OpenIndex(const std::string& name, int32_t payloadSize, index_file::PauseFn pause) {
  HatchIndex ix;
  ix.name = name;
  int code = dos::kOk;
  switch (index_file::OpenIndexLocked(name, true, pause, &ix.file, &code)) {
    case index_file::OpenLocked::kOpened:
      break;
    case index_file::OpenLocked::kBusy:
      console::Note("korridan: another run holds " + name +
                    "; waited 60 seconds, nothing was written");
      rt::Halt(rt::kExitIndexBusy);
    case index_file::OpenLocked::kFailed:
      rt::RunError(code);
  }
  int64_t size = 0;
  rt::IoCheck(dos::FileSize(ix.file, &size));
  IndexHeader h;
  if (size == 0) {
    // New, or left empty by a run that ended before writing the header.
    h.payloadSize = std::max<int32_t>(payloadSize, 0);
    ix.payloadSize = h.payloadSize;
    index_file::WriteIndexHeader(ix, h);
  } else {
    if (size < static_cast<int64_t>(index_file::kHeaderSize)) Damaged(name);
    h = index_file::ReadIndexHeader(ix);
    // A negative payload size would lay the nodes over each other.
    if (h.payloadSize < 0 || h.payloadSize > index_file::kMaxPayloadSize) Damaged(name);
    ix.payloadSize = h.payloadSize;
  }
  ix.mirror = index_file::LoadMirror(ix, h, index_file::IndexNodeCount(ix));
  if (!ix.mirror->sound) Damaged(name, ix.mirror->fault);
  return ix;
}

int32_t FindKey(HatchIndex& index, std::string_view key) {
  int32_t found = index_file::MirrorLocate(*index.mirror, index_file::CutKey(key)).found;
  CheckIntact(index, false);
  return found;
}

bool InsertKey(HatchIndex& index, std::string_view key, std::string_view payload) {
  key = index_file::CutKey(key);
  index_file::Mirror& m = *index.mirror;
  KeyPlace place = index_file::MirrorLocate(m, key);
  CheckIntact(index, false);
  if (place.found != 0) return false;

  struct {
    int32_t slot = 0;
    bool placed = false;  // reused, or node 1 of an empty tree
  } p;
  IndexHeader h = m.header;
  IndexNode node;
  if (h.rootNode == 0) {
    // The first node of an empty tree is node 1, whatever the file holds.
    p.slot = 1;
    p.placed = true;
    index.pending.firstOfEmptyTree = true;
    node = index_file::NewNode(0, key);
    h.rootNode = 1;
    h.firstFreeNode = 0;
  } else {
    p.slot = index_file::NextFreeNode(h, m.nodeCount);
    if (h.firstFreeNode != 0) {
      p.placed = true;
      // The chain was checked at open and its head moves along it; this
      // only guards against a file changed behind the lock.
      if (p.slot < 1 || p.slot > m.nodeCount || index_file::MirrorAddedThisRun(m, p.slot)) {
        rt::RunError(dos::kReadPastEnd);
      }
      h.firstFreeNode = index_file::MirrorNode(m, p.slot).parent;
    } else if (m.nodeCount == std::numeric_limits<int32_t>::max()) {
      rt::RunError(dos::kDiskFull);
    }
    node = index_file::NewNode(place.parent, key);
  }

  index_file::MirrorStore(m, p.slot, node);
  if (place.parent != 0) index_file::MirrorLink(m, place.parent, place.greaterSide, p.slot);
  index_file::MirrorEnter(m, p.slot);
  m.header = h;
  // A payload size above the 65535 a header may give is damage.
  payload = payload.substr(0, static_cast<size_t>(index.payloadSize));
  HeldBack& held = index.pending;
  if (index.payloadSize > 0) held.payloadLengths.push_back(static_cast<uint16_t>(payload.size()));
  index.payloads.append(payload);
  if (p.placed) {
    held.placed.push_back(p.slot);
  } else {
    if (held.appended == 0) held.appendedFrom = p.slot;
    // Each slot behind the last node follows the one before.
    if (p.slot != held.appendedFrom + held.appended) rt::RunError(dos::kReadPastEnd);
    ++held.appended;
  }
  if (index.keep) KeepIndexChanges(index);
  return true;
}

void KeepIndexChanges(HatchIndex& index) {
  index.keep = true;
  if (index.file == dos::kNoHandle || index.pending.empty()) return;
  CheckIntact(index, true);
  WriteBatch(index);
  index.pending.clear();
  index.payloads.clear();
}

size_t HeldBackInsertions(const HatchIndex& index) { return index.pending.size(); }

std::string_view HeldBackKey(const HatchIndex& index, size_t i) {
  return index_file::RecordKey(index_file::MirrorRecord(*index.mirror, index.pending.slot(i)));
}

void CloseIndex(HatchIndex& index) {
  if (index.file == dos::kNoHandle) return;
  dos::Handle h = std::exchange(index.file, dos::kNoHandle);
  index.mirror.reset();
  index.pending.clear();
  index.payloads.clear();
  index.keep = false;
  rt::IoCheck(index_file::CloseIndexLocked(h));
}
