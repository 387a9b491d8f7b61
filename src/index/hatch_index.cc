#include "index/hatch_index.h"

#include <algorithm>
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
using index_file::PendingInsert;

HatchIndex::HatchIndex() = default;

HatchIndex::~HatchIndex() {
  if (file != dos::kNoHandle) dos::Close(file);
}

HatchIndex::HatchIndex(HatchIndex&& other) noexcept
    : file(std::exchange(other.file, dos::kNoHandle)),
      payloadSize(other.payloadSize),
      mirror(std::move(other.mirror)),
      pending(std::move(other.pending)),
      written(other.written),
      keep(other.keep) {}

HatchIndex& HatchIndex::operator=(HatchIndex&& other) noexcept {
  if (this != &other) {
    if (file != dos::kNoHandle) dos::Close(file);
    file = std::exchange(other.file, dos::kNoHandle);
    payloadSize = other.payloadSize;
    mirror = std::move(other.mirror);
    pending = std::move(other.pending);
    written = other.written;
    keep = other.keep;
  }
  return *this;
}

namespace {

// Says what is wrong as the inspection tool does (it reads the file again,
// which only a damaged one costs).
[[noreturn]] void Damaged(const std::string& name) {
  IndexListing l = ListIndex(name);
  std::string what = l.faults.empty() ? std::string() : " (" + l.faults.front() + ")";
  console::Note("korridan: " + name + " is damaged" + what +
                " and was left as it is; `korridan-inspect check` names the damage and "
                "`korridan-inspect repair` rebuilds the index");
  rt::RunError(dos::kReadPastEnd);
}

// The writes of one insertion, as a write-through insertion makes them:
// every node before the link to it, so that a run cut short between two
// writes leaves at worst a node that nothing reaches. A reused node leaves
// the reusable chain before it is overwritten, as its old bytes hold the
// chain's next link.
void WriteInsert(const HatchIndex& ix, const PendingInsert& p) {
  if (p.parent == 0) {
    index_file::WriteNodeAndPayload(ix, p.slot, p.node, p.payload);
    index_file::WriteIndexHeader(ix, p.header);
    return;
  }
  if (p.reusing) index_file::WriteIndexHeader(ix, p.header);
  index_file::WriteNodeAndPayload(ix, p.slot, p.node, p.payload);
  index_file::WriteNode(ix, p.parent, p.parentNode);
  if (!p.reusing) index_file::WriteIndexHeader(ix, p.header);
}

}  // namespace

HatchIndex OpenIndex(const std::string& name, int32_t payloadSize, index_file::PauseFn pause) {
  HatchIndex ix;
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
  if (!ix.mirror->sound) Damaged(name);
  return ix;
}

int32_t FindKey(HatchIndex& index, std::string_view key) {
  return index_file::MirrorLocate(*index.mirror, index_file::CutKey(key)).found;
}

bool InsertKey(HatchIndex& index, std::string_view key, std::string_view payload) {
  key = index_file::CutKey(key);
  index_file::Mirror& m = *index.mirror;
  KeyPlace place = index_file::MirrorLocate(m, key);
  if (place.found != 0) return false;

  PendingInsert p;
  p.header = m.header;
  p.payload = std::string(payload.substr(0, static_cast<size_t>(index.payloadSize)));
  if (m.header.rootNode == 0) {
    // The first node of an empty tree is node 1, whatever the file holds.
    p.slot = 1;
    p.node = index_file::NewNode(0, key);
    p.header.rootNode = 1;
    p.header.firstFreeNode = 0;
  } else {
    p.slot = index_file::NextFreeNode(m.header, m.nodeCount);
    p.reusing = m.header.firstFreeNode != 0;
    if (p.reusing) {
      // The chain was checked at open and its head moves along it; this
      // only guards against a file changed behind the lock.
      if (p.slot < 1 || p.slot > m.nodeCount || index_file::MirrorInTree(m, p.slot)) {
        rt::RunError(dos::kReadPastEnd);
      }
      p.header.firstFreeNode = index_file::MirrorNode(m, p.slot).parent;
    } else if (m.nodeCount == std::numeric_limits<int32_t>::max()) {
      rt::RunError(dos::kDiskFull);
    }
    p.parent = place.parent;
    p.parentNode = index_file::MirrorNode(m, place.parent);
    (place.greaterSide ? p.parentNode.greater : p.parentNode.less) = p.slot;
    p.node = index_file::NewNode(place.parent, key);
  }

  index_file::MirrorStore(m, p.slot, p.node);
  if (p.parent != 0) index_file::MirrorStore(m, p.parent, p.parentNode);
  index_file::MirrorEnter(m, p.slot);
  m.header = p.header;
  index.pending.push_back(std::move(p));
  if (index.keep) KeepIndexChanges(index);
  return true;
}

void KeepIndexChanges(HatchIndex& index) {
  index.keep = true;
  if (index.file == dos::kNoHandle) return;
  // `written` moves on before a later write can end the run, so a second
  // call from an exit step goes on where this one stopped.
  while (index.written < index.pending.size()) {
    WriteInsert(index, index.pending[index.written]);
    ++index.written;
  }
  index.pending.clear();
  index.written = 0;
}

void CloseIndex(HatchIndex& index) {
  if (index.file == dos::kNoHandle) return;
  dos::Handle h = std::exchange(index.file, dos::kNoHandle);
  index.mirror.reset();
  index.pending.clear();
  index.written = 0;
  index.keep = false;
  rt::IoCheck(index_file::CloseIndexLocked(h));
}
