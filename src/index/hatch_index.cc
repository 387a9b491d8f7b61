#include "index/hatch_index.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "index/index_file.h"
#include "index/index_format.h"
#include "index/index_mirror.h"
#include "platform/dos_errors.h"
#include "platform/runtime.h"

using hatch::IndexHeader;
using hatch::IndexNode;
using hatch::KeyPlace;

HatchIndex::HatchIndex() = default;

HatchIndex::~HatchIndex() {
  if (file != dos::kNoHandle) dos::Close(file);
}

HatchIndex::HatchIndex(HatchIndex&& other) noexcept
    : file(std::exchange(other.file, dos::kNoHandle)),
      payloadSize(other.payloadSize),
      mirror(std::move(other.mirror)) {}

HatchIndex& HatchIndex::operator=(HatchIndex&& other) noexcept {
  if (this != &other) {
    if (file != dos::kNoHandle) dos::Close(file);
    file = std::exchange(other.file, dos::kNoHandle);
    payloadSize = other.payloadSize;
    mirror = std::move(other.mirror);
  }
  return *this;
}

namespace {

// The descent on disk, node by node. A sound descent meets every node at
// most once, so a longer one runs in a loop; the bound allows for a node
// whose 49 bytes end the file without its payload.
KeyPlace Descend(const HatchIndex& ix, const IndexHeader& h, std::string_view key,
                 IndexNode* parentNode) {
  KeyPlace place;
  int32_t n = h.rootNode;
  if (n == 0) return place;
  int64_t limit = static_cast<int64_t>(hatch::IndexNodeCount(ix)) + 1;
  for (int64_t steps = 1;; ++steps) {
    if (steps > limit) rt::RunError(dos::kReadPastEnd);
    IndexNode node = hatch::ReadNode(ix, n);
    int c = hatch::CompareKeys(key, hatch::NodeKey(node));
    if (c == 0) {
      place.found = n;
      return place;
    }
    int32_t next = c > 0 ? node.greater : node.less;
    if (next == 0) {
      place.parent = n;
      place.greaterSide = c > 0;
      if (parentNode != nullptr) *parentNode = node;
      return place;
    }
    n = next;
  }
}

}  // namespace

HatchIndex OpenIndex(const std::string& name, int32_t payloadSize) {
  HatchIndex ix;
  IndexHeader h;
  int rc = dos::Open(name, dos::Access::kReadWrite, &ix.file);
  if (rc == dos::kOk) {
    h = hatch::ReadIndexHeader(ix);
    // A negative payload size would lay the nodes over each other.
    if (h.payloadSize < 0) rt::RunError(dos::kReadPastEnd);
    ix.payloadSize = h.payloadSize;
  } else if (rc == dos::kFileNotFound) {
    ix.file = dos::kNoHandle;
    rt::IoCheck(dos::Create(name, &ix.file));
    h.payloadSize = std::max<int32_t>(payloadSize, 0);
    ix.payloadSize = h.payloadSize;
    hatch::WriteIndexHeader(ix, h);
  } else {
    ix.file = dos::kNoHandle;
    rt::RunError(rc);
  }
  if (hatch::MirrorEnabled()) ix.mirror = hatch::LoadMirror(ix, h, hatch::IndexNodeCount(ix));
  return ix;
}

int32_t FindKey(HatchIndex& index, std::string_view key) {
  key = hatch::CutKey(key);
  if (index.mirror) return hatch::MirrorLocate(*index.mirror, key).found;
  IndexHeader h = hatch::ReadIndexHeader(index);
  return Descend(index, h, key, nullptr).found;
}

// Every node is written before the link to it, so a run cut short between
// two writes leaves at worst a node that nothing reaches.
bool InsertKey(HatchIndex& index, std::string_view key, std::string_view payload) {
  key = hatch::CutKey(key);
  hatch::Mirror* m = index.mirror.get();
  IndexHeader h;
  KeyPlace place;
  IndexNode parentNode;
  if (m != nullptr) {
    place = hatch::MirrorLocate(*m, key);
    if (place.found != 0) return false;
    h = m->header;
    if (place.parent != 0) parentNode = hatch::MirrorNode(*m, place.parent);
  } else {
    h = hatch::ReadIndexHeader(index);
    place = Descend(index, h, key, &parentNode);
    if (place.found != 0) return false;
  }

  if (h.rootNode == 0) {
    IndexNode node = hatch::NewNode(0, key);
    hatch::WriteNodeAndPayload(index, 1, node, payload);
    h.rootNode = 1;
    h.firstFreeNode = 0;
    hatch::WriteIndexHeader(index, h);
    if (m != nullptr) {
      hatch::MirrorStore(*m, 1, node);
      hatch::MirrorEnter(*m, 1);
      m->header = h;
    }
    return true;
  }

  int32_t count = m != nullptr ? m->nodeCount : hatch::IndexNodeCount(index);
  int32_t slot = hatch::NextFreeNode(h, count);
  bool reusing = h.firstFreeNode != 0;
  if (reusing) {
    // A chain head past the end or inside the tree is damage: filling it
    // would overwrite a key, or leave the head where no node was written.
    if (slot < 1 || slot > count || slot == place.parent ||
        (m != nullptr && hatch::MirrorInTree(*m, slot))) {
      rt::RunError(dos::kReadPastEnd);
    }
    IndexNode reused = m != nullptr ? hatch::MirrorNode(*m, slot) : hatch::ReadNode(index, slot);
    h.firstFreeNode = reused.parent;
  } else if (count == std::numeric_limits<int32_t>::max()) {
    rt::RunError(dos::kDiskFull);
  }

  if (place.greaterSide) {
    parentNode.greater = slot;
  } else {
    parentNode.less = slot;
  }
  IndexNode node = hatch::NewNode(place.parent, key);
  // A reused node leaves the reusable chain before it is overwritten, as
  // its old bytes hold the chain's next link.
  if (reusing) hatch::WriteIndexHeader(index, h);
  hatch::WriteNodeAndPayload(index, slot, node, payload);
  hatch::WriteNode(index, place.parent, parentNode);
  if (!reusing) hatch::WriteIndexHeader(index, h);
  if (m != nullptr) {
    hatch::MirrorStore(*m, slot, node);
    hatch::MirrorStore(*m, place.parent, parentNode);
    hatch::MirrorEnter(*m, slot);
    m->header = h;
  }
  return true;
}

void CloseIndex(HatchIndex& index) {
  if (index.file == dos::kNoHandle) return;
  dos::Handle h = std::exchange(index.file, dos::kNoHandle);
  index.mirror.reset();
  rt::IoCheck(dos::Close(h));
}
