#include "index/index_mirror.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "index/index_file.h"
#include "platform/dos_errors.h"
#include "platform/runtime.h"
#include "util/tree_walk.h"

namespace index_file {

namespace {

bool mirrorEnabled = true;

// Files with payloads are read in pieces of about this size.
constexpr int64_t kReadBytes = 1 << 20;

uint8_t* Record(Mirror& m, int32_t n) {
  int32_t i = n - 1;
  return m.pages[static_cast<size_t>(i / kPageNodes)].get() +
         static_cast<size_t>(i % kPageNodes) * kNodeSize;
}

std::string_view KeyOf(const Mirror& m, int32_t n) { return RecordKey(MirrorRecord(m, n)); }
int32_t LessOf(const Mirror& m, int32_t n) {
  return coding::DecodeInt32(MirrorRecord(m, n) + kNodeLess);
}
int32_t GreaterOf(const Mirror& m, int32_t n) {
  return coding::DecodeInt32(MirrorRecord(m, n) + kNodeGreater);
}

// Page bytes are left as they come: a node is read only after it was
// filled from the file or stored.
void AddPages(Mirror& m, int32_t nodes) {
  constexpr size_t kPageBytes = static_cast<size_t>(kPageNodes) * kNodeSize;
  while (static_cast<int64_t>(m.pages.size()) * kPageNodes < nodes) {
    m.pages.push_back(std::make_unique_for_overwrite<uint8_t[]>(kPageBytes));
  }
}

// Nodes read with one transfer: a page when nodes lie back to back, else a
// power of two that fits kReadBytes (so a batch never crosses a page).
int32_t BatchNodes(int64_t stride) {
  if (stride == static_cast<int64_t>(kNodeSize)) return kPageNodes;
  int32_t batch = 1;
  while (batch < kPageNodes && static_cast<int64_t>(batch) * 2 * stride <= kReadBytes) batch *= 2;
  return batch;
}

void ReadImage(const HatchIndex& ix, Mirror& m) {
  int64_t stride = NodeStride(ix);
  int32_t batch = BatchNodes(stride);
  std::vector<uint8_t> buf;
  for (int32_t first = 1; first <= m.nodeCount; first += batch) {
    int32_t k = std::min(batch, m.nodeCount - first + 1);
    uint8_t* dst = Record(m, first);
    if (stride == static_cast<int64_t>(kNodeSize)) {
      ReadExact(ix, NodeOffset(ix, first), dst, static_cast<size_t>(k) * kNodeSize);
      continue;
    }
    // The last payload of a batch is not needed.
    size_t span = static_cast<size_t>((k - 1) * stride) + kNodeSize;
    buf.resize(span);
    ReadExact(ix, NodeOffset(ix, first), buf.data(), span);
    for (int32_t j = 0; j < k; ++j) {
      std::memcpy(dst + static_cast<size_t>(j) * kNodeSize, buf.data() + j * stride, kNodeSize);
    }
  }
}

// In-order walk from the root. Every node is entered at most once, so the
// walk ends within nodeCount steps whatever the links say. False at the
// first fault: a link out of range, a node reached again (which is also
// how a loop or a link back to the root shows), a parent field that names
// another node than the one it hangs below, keys not strictly ascending.
bool WalkTree(Mirror& m) {
  m.inTree.assign(static_cast<size_t>(m.nodeCount) + 1, false);
  if (m.header.rootNode == 0) return true;
  m.opened.reserve(static_cast<size_t>(m.nodeCount));
  int32_t prev = 0;
  return WalkInOrder(
      m.header.rootNode,
      [&m](int32_t n, int32_t parent, TreeLink, int32_t) {
        if (n < 1 || n > m.nodeCount || m.inTree[static_cast<size_t>(n)]) return false;
        m.inTree[static_cast<size_t>(n)] = true;
        return coding::DecodeInt32(MirrorRecord(m, n) + kNodeParent) == parent;
      },
      [&m](int32_t n) { return LessOf(m, n); }, [&m](int32_t n) { return GreaterOf(m, n); },
      [&m, &prev](int32_t n) {
        if (prev != 0 && CompareKeys(KeyOf(m, prev), KeyOf(m, n)) >= 0) return false;
        m.opened.push_back(n);
        prev = n;
        return true;
      });
}

// The reusable chain runs through the parent fields; an insertion fills
// its head and moves the head on, so every node of it must lie in the
// file, apart from the tree, and be met once.
bool WalkChain(const Mirror& m) {
  std::vector<bool> onChain(static_cast<size_t>(m.nodeCount) + 1, false);
  for (int32_t n = m.header.firstFreeNode; n != 0;) {
    if (n < 1 || n > m.nodeCount) return false;
    size_t i = static_cast<size_t>(n);
    if (m.inTree[i] || onChain[i]) return false;
    onChain[i] = true;
    n = coding::DecodeInt32(MirrorRecord(m, n) + kNodeParent);
  }
  return true;
}

// The descent as the file's links lead, over the image: what the sorted
// search must agree with. The tree was checked at open and every insertion
// since hangs a new leaf, so a descent meets each node at most once; the
// bound only guards that.
KeyPlace Descend(const Mirror& m, std::string_view key) {
  KeyPlace place;
  int32_t n = m.header.rootNode;
  for (int64_t steps = 0; n != 0; ++steps) {
    if (n < 1 || n > m.nodeCount || steps > m.nodeCount) rt::RunError(dos::kReadPastEnd);
    int c = CompareKeys(key, KeyOf(m, n));
    if (c == 0) {
      place.found = n;
      return place;
    }
    int32_t next = c > 0 ? GreaterOf(m, n) : LessOf(m, n);
    if (next == 0) {
      place.parent = n;
      place.greaterSide = c > 0;
      return place;
    }
    n = next;
  }
  return place;
}

// Of two candidate nodes (0 = none), the one with the lower or higher key.
int32_t Lower(const Mirror& m, int32_t a, int32_t b) {
  if (a == 0) return b;
  if (b == 0) return a;
  return CompareKeys(KeyOf(m, a), KeyOf(m, b)) < 0 ? a : b;
}
int32_t Higher(const Mirror& m, int32_t a, int32_t b) {
  if (a == 0) return b;
  if (b == 0) return a;
  return CompareKeys(KeyOf(m, a), KeyOf(m, b)) > 0 ? a : b;
}

}  // namespace

bool MirrorKeyLess::operator()(int32_t a, int32_t b) const {
  return CompareKeys(KeyOf(*mirror, a), KeyOf(*mirror, b)) < 0;
}
bool MirrorKeyLess::operator()(int32_t a, std::string_view b) const {
  return CompareKeys(KeyOf(*mirror, a), b) < 0;
}
bool MirrorKeyLess::operator()(std::string_view a, int32_t b) const {
  return CompareKeys(a, KeyOf(*mirror, b)) < 0;
}

std::unique_ptr<Mirror> LoadMirror(const HatchIndex& ix, const IndexHeader& h,
                                   int32_t nodeCount) {
  auto m = std::make_unique<Mirror>();
  m->header = h;
  m->nodeCount = nodeCount;
  AddPages(*m, nodeCount);
  ReadImage(ix, *m);
  m->sound = WalkTree(*m) && WalkChain(*m);
  if (!m->sound) m->opened.clear();
  return m;
}

const uint8_t* MirrorRecord(const Mirror& m, int32_t n) {
  return Record(const_cast<Mirror&>(m), n);
}

IndexNode MirrorNode(const Mirror& m, int32_t n) { return DecodeNode(MirrorRecord(m, n)); }

KeyPlace MirrorLocate(const Mirror& m, std::string_view key) {
  if (!mirrorEnabled) return Descend(m, key);
  KeyPlace place;
  MirrorKeyLess less{&m};
  auto it = std::lower_bound(m.opened.begin(), m.opened.end(), key, less);
  if (it != m.opened.end() && CompareKeys(KeyOf(m, *it), key) == 0) {
    place.found = *it;
    return place;
  }
  auto st = m.added.lower_bound(key);
  if (st != m.added.end() && CompareKeys(KeyOf(m, *st), key) == 0) {
    place.found = *st;
    return place;
  }
  int32_t pred = Higher(m, it != m.opened.begin() ? *std::prev(it) : 0,
                        st != m.added.begin() ? *std::prev(st) : 0);
  int32_t succ = Lower(m, it != m.opened.end() ? *it : 0, st != m.added.end() ? *st : 0);
  if (pred == 0 && succ == 0) return place;
  if (pred != 0 && GreaterOf(m, pred) == 0) {
    place.parent = pred;
    place.greaterSide = true;
    return place;
  }
  // Only a file changed behind this process's back breaks this.
  if (succ == 0 || LessOf(m, succ) != 0) rt::RunError(dos::kReadPastEnd);
  place.parent = succ;
  place.greaterSide = false;
  return place;
}

void MirrorStore(Mirror& m, int32_t n, const IndexNode& node) {
  if (n > m.nodeCount) {
    AddPages(m, n);
    m.nodeCount = n;
    m.inTree.resize(static_cast<size_t>(n) + 1, false);
  }
  EncodeNode(node, Record(m, n));
}

void MirrorEnter(Mirror& m, int32_t n) {
  m.inTree[static_cast<size_t>(n)] = true;
  m.added.insert(n);
}

bool MirrorInTree(const Mirror& m, int32_t n) {
  return n >= 1 && n <= m.nodeCount && m.inTree[static_cast<size_t>(n)];
}

void SetMirrorEnabled(bool enabled) { mirrorEnabled = enabled; }

}  // namespace index_file
