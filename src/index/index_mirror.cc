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

// A run of SortedNodes is split when it grows past this.
constexpr size_t kRunMax = 512;

// Descent steps that a tree of random shape may take without counting as
// long: far beyond the depth of one of four million nodes.
constexpr int64_t kDepthAllowance = 96;

uint8_t* PageRecord(const Mirror& m, int32_t n) {
  int32_t i = n - m.pageBase - 1;
  return m.pages[static_cast<size_t>(i / kPageNodes)].get() +
         static_cast<size_t>(i % kPageNodes) * kNodeSize;
}

const uint8_t* ViewRecord(const Mirror& m, int32_t n) {
  return m.view + kHeaderSize + static_cast<int64_t>(n - 1) * m.stride;
}

inline const uint8_t* Record(const Mirror& m, int32_t n) {
  if (n > m.pageBase) return PageRecord(m, n);
  if (!m.changed.empty()) {
    auto it = m.changed.find(n);
    if (it != m.changed.end()) return it->second.data();
  }
  return ViewRecord(m, n);
}

std::string_view KeyOf(const Mirror& m, int32_t n) { return RecordKey(MirrorRecord(m, n)); }
int32_t ParentOf(const uint8_t* r) { return coding::DecodeInt32(r + kNodeParent); }
int32_t LessOf(const uint8_t* r) { return coding::DecodeInt32(r + kNodeLess); }
int32_t GreaterOf(const uint8_t* r) { return coding::DecodeInt32(r + kNodeGreater); }
int32_t LessOf(const Mirror& m, int32_t n) { return LessOf(MirrorRecord(m, n)); }
int32_t GreaterOf(const Mirror& m, int32_t n) { return GreaterOf(MirrorRecord(m, n)); }

// Page bytes are left as they come: a node is read only after it was
// filled from the file or stored.
void AddPages(Mirror& m, int32_t lastNode) {
  constexpr size_t kPageBytes = static_cast<size_t>(kPageNodes) * kNodeSize;
  while (static_cast<int64_t>(m.pages.size()) * kPageNodes < lastNode - m.pageBase) {
    m.pages.push_back(std::make_unique_for_overwrite<uint8_t[]>(kPageBytes));
  }
}

uint8_t* WritableRecord(Mirror& m, int32_t n) {
  if (n > m.pageBase) {
    AddPages(m, n);
    return PageRecord(m, n);
  }
  auto [it, fresh] = m.changed.try_emplace(n);
  if (fresh) std::memcpy(it->second.data(), ViewRecord(m, n), kNodeSize);
  return it->second.data();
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
    uint8_t* dst = PageRecord(m, first);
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

// ---- The check at open ----
//
// A node waiting to be checked: the node that links to it (0 for the
// root) and the nearest ancestors it must lie between (0: no bound), with
// the first bytes of their keys, which settle most comparisons without a
// load from wherever those nodes lie.
struct Waiting {
  int32_t node;
  int32_t parent;
  int32_t lo;
  int32_t hi;
  uint64_t loHead;
  uint64_t hiHead;
};

// The first 8 bytes of a record's key as one number, zeros after its end:
// a lower number means a lower key; equal numbers leave it open. The key
// field holds 35 bytes after its length, so the 8 are always there.
uint64_t KeyHead(const uint8_t* record) {
  const uint8_t* key = record + kNodeKey;
  size_t len = std::min<size_t>(key[0], kKeyCapacity);
  uint64_t v = 0;
  for (size_t i = 0; i < 8; ++i) v = (v << 8) | key[1 + i];
  if (len >= 8) return v;
  return len == 0 ? 0 : v & (~uint64_t{0} << (8 * (8 - len)));
}

// -1, 0 or 1 as CompareKeys(key of node n, key), its head given.
int CompareWith(const Mirror& m, int32_t n, uint64_t nHead, std::string_view key,
                uint64_t keyHead) {
  if (nHead != keyHead) return nHead < keyHead ? -1 : 1;
  return CompareKeys(KeyOf(m, n), key);
}

// Checks one node and queues its children. A node passes only when its
// parent field names the node it was reached from, so no node passes
// twice: a second link to it names another parent (or the same one twice,
// refused here), and a link back to the root meets its parent field 0.
// The check therefore ends within nodeCount passes whatever the links
// say, and a tree that passes is one the in-order walk finds sound. Lying
// strictly between its nearest ancestors on both sides, for every node,
// is the same as keys strictly ascending in order.
bool CheckNode(Mirror& m, const Waiting& w, std::vector<Waiting>& out) {
  const uint8_t* r = Record(m, w.node);
  if (ParentOf(r) != w.parent) return false;
  std::string_view key = RecordKey(r);
  uint64_t head = KeyHead(r);
  if (w.lo != 0 && CompareWith(m, w.lo, w.loHead, key, head) >= 0) return false;
  if (w.hi != 0 && CompareWith(m, w.hi, w.hiHead, key, head) <= 0) return false;
  m.openTree[static_cast<size_t>(w.node)] = true;
  ++m.openTreeSize;
  int32_t less = LessOf(r);
  int32_t greater = GreaterOf(r);
  auto inRange = [&m](int32_t n) { return n >= 1 && n <= m.nodeCount; };
  if (less != 0) {
    if (!inRange(less) || less == greater) return false;
    out.push_back({less, w.node, w.lo, w.node, w.loHead, head});
  }
  if (greater != 0) {
    if (!inRange(greater)) return false;
    out.push_back({greater, w.node, w.node, w.hi, head, w.hiHead});
  }
  return true;
}

// Nodes of a level are taken in the order they lie in the image when the
// level is wide, so that the loads of one level move forward through
// memory instead of jumping across it; narrower levels are taken as they
// come.
constexpr size_t kSortedLevel = 256;

void OrderByPlace(const Mirror& m, std::vector<Waiting>& level, std::vector<Waiting>& spare,
                  std::vector<uint32_t>& counts) {
  counts.assign(static_cast<size_t>(m.nodeCount - 1) / kPageNodes + 2, 0);
  auto page = [](const Waiting& w) { return static_cast<size_t>((w.node - 1) / kPageNodes); };
  for (const Waiting& w : level) ++counts[page(w) + 1];
  for (size_t i = 1; i < counts.size(); ++i) counts[i] += counts[i - 1];
  spare.resize(level.size());
  for (const Waiting& w : level) spare[counts[page(w)]++] = w;
  level.swap(spare);
}

// Breadth first, a level at a time: the nodes of one level are
// independent loads that the processor overlaps, prefetched a few ahead.
bool CheckTree(Mirror& m) {
  int32_t root = m.header.rootNode;
  if (root == 0) return true;
  if (root < 1 || root > m.nodeCount) return false;
  std::vector<Waiting> level{{root, 0, 0, 0, 0, 0}};
  std::vector<Waiting> next;
  std::vector<uint32_t> counts;
  constexpr size_t kAhead = 32;
  while (!level.empty()) {
    if (level.size() >= kSortedLevel) OrderByPlace(m, level, next, counts);
    next.clear();
    for (size_t i = 0; i < level.size(); ++i) {
      if (i + kAhead < level.size()) {
        const uint8_t* r = Record(m, level[i + kAhead].node);
        __builtin_prefetch(r);
        __builtin_prefetch(r + kNodeSize - 1);
      }
      if (!CheckNode(m, level[i], next)) return false;
    }
    level.swap(next);
    ++m.openHeight;
  }
  return true;
}

// The reusable chain runs through the parent fields; an insertion fills
// its head and moves the head on, so every node of it must lie in the
// file, apart from the tree, and be met once.
bool CheckChain(const Mirror& m) {
  if (m.header.firstFreeNode == 0) return true;
  std::vector<bool> onChain(static_cast<size_t>(m.nodeCount) + 1, false);
  for (int32_t n = m.header.firstFreeNode; n != 0;) {
    if (n < 1 || n > m.nodeCount) return false;
    size_t i = static_cast<size_t>(n);
    if (m.openTree[i] || onChain[i]) return false;
    onChain[i] = true;
    n = ParentOf(MirrorRecord(m, n));
  }
  return true;
}

// ---- Searches ----

// A key's neighbours among some of the nodes: the node that holds it, or
// the nearest below and above it (0 = none).
struct Neighbours {
  int32_t found = 0;
  int32_t pred = 0;
  int32_t succ = 0;
};

// The descent as the file's links lead, over the image: what the other
// searches must agree with. The tree was checked at open and every
// insertion since hangs a new leaf, so a descent meets each node at most
// once; the bound only guards that.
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

// The descent through the tree as it was opened, leaving out this run's
// nodes: the last node it turns right at is the key's predecessor there,
// the last it turns left at its successor.
Neighbours DescendOpened(const Mirror& m, std::string_view key, int64_t* steps) {
  Neighbours nb;
  int32_t n = MirrorInOpenTree(m, m.header.rootNode) ? m.header.rootNode : 0;
  while (n != 0) {
    if (++*steps > m.nodeCount) rt::RunError(dos::kReadPastEnd);
    const uint8_t* r = MirrorRecord(m, n);
    int c = CompareKeys(key, RecordKey(r));
    if (c == 0) {
      nb.found = n;
      return nb;
    }
    int32_t next;
    if (c > 0) {
      nb.pred = n;
      next = GreaterOf(r);
    } else {
      nb.succ = n;
      next = LessOf(r);
    }
    n = MirrorInOpenTree(m, next) ? next : 0;
  }
  return nb;
}

Neighbours SearchOpened(const Mirror& m, std::string_view key) {
  Neighbours nb;
  auto it = std::lower_bound(m.opened.begin(), m.opened.end(), key,
                             [&m](int32_t n, std::string_view k) { return CompareKeys(KeyOf(m, n), k) < 0; });
  if (it != m.opened.end() && CompareKeys(KeyOf(m, *it), key) == 0) {
    nb.found = *it;
    return nb;
  }
  if (it != m.opened.begin()) nb.pred = *std::prev(it);
  if (it != m.opened.end()) nb.succ = *it;
  return nb;
}

// Lists the tree as it was opened in key order, with the run's nodes left
// out. The tree is sound, so the walk needs no checks of its own.
void ListOpened(Mirror& m) {
  int32_t root = m.header.rootNode;
  if (!MirrorInOpenTree(m, root)) return;
  auto opened = [&m](int32_t n) { return MirrorInOpenTree(m, n) ? n : 0; };
  m.opened.reserve(static_cast<size_t>(m.openTreeSize));
  WalkInOrder(
      root, [](int32_t, int32_t, TreeLink, int32_t) { return true; },
      [&](int32_t n) { return opened(LessOf(m, n)); },
      [&](int32_t n) { return opened(GreaterOf(m, n)); },
      [&m](int32_t n) {
        m.opened.push_back(n);
        return true;
      });
}

// The run of `s` that holds `key` or would: the last whose first key is not
// above it; runs.end() when the key lies before every run.
std::vector<std::vector<int32_t>>::iterator RunFor(const Mirror& m, SortedNodes& s,
                                                   std::string_view key) {
  auto after = std::upper_bound(s.runs.begin(), s.runs.end(), key,
                                [&m](std::string_view k, const std::vector<int32_t>& run) {
                                  return CompareKeys(k, KeyOf(m, run.front())) < 0;
                                });
  return after == s.runs.begin() ? s.runs.end() : std::prev(after);
}

Neighbours SearchAdded(Mirror& m, std::string_view key) {
  Neighbours nb;
  SortedNodes& s = m.added;
  if (s.runs.empty()) return nb;
  auto run = RunFor(m, s, key);
  if (run == s.runs.end()) {
    nb.succ = s.runs.front().front();
    return nb;
  }
  auto it = std::lower_bound(run->begin(), run->end(), key,
                             [&m](int32_t n, std::string_view k) { return CompareKeys(KeyOf(m, n), k) < 0; });
  if (it != run->end() && CompareKeys(KeyOf(m, *it), key) == 0) {
    nb.found = *it;
    return nb;
  }
  // The run's first key is below the key, so there is one before `it`.
  nb.pred = *std::prev(it);
  if (it != run->end()) {
    nb.succ = *it;
  } else if (std::next(run) != s.runs.end()) {
    nb.succ = std::next(run)->front();
  }
  return nb;
}

void InsertAdded(Mirror& m, int32_t n) {
  SortedNodes& s = m.added;
  ++s.size;
  std::string_view key = KeyOf(m, n);
  auto run = RunFor(m, s, key);
  if (run == s.runs.end()) {
    if (s.runs.empty() || s.runs.front().size() >= kRunMax) {
      s.runs.insert(s.runs.begin(), std::vector<int32_t>{n});
    } else {
      s.runs.front().insert(s.runs.front().begin(), n);
    }
    return;
  }
  auto at = std::lower_bound(run->begin(), run->end(), key,
                             [&m](int32_t x, std::string_view k) { return CompareKeys(KeyOf(m, x), k) < 0; });
  if (run->size() < kRunMax) {
    run->insert(at, n);
    return;
  }
  // Names arriving in ascending order start a new run rather than leave
  // half-filled ones behind.
  if (at == run->end()) {
    s.runs.insert(std::next(run), std::vector<int32_t>{n});
    return;
  }
  run->insert(at, n);
  std::vector<int32_t> upper(run->begin() + static_cast<std::ptrdiff_t>(run->size() / 2),
                             run->end());
  run->resize(run->size() / 2);
  s.runs.insert(std::next(run), std::move(upper));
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

std::unique_ptr<Mirror> LoadMirror(const HatchIndex& ix, const IndexHeader& h,
                                   int32_t nodeCount) {
  auto m = std::make_unique<Mirror>();
  m->header = h;
  m->fileHeader = h;
  m->nodeCount = nodeCount;
  m->stride = NodeStride(ix);
  m->openLength = static_cast<int64_t>(kHeaderSize) + nodeCount * m->stride;
  if (nodeCount > 0) {
    // Whole nodes only, which the file holds: the caller took its size.
    int64_t length = m->openLength;
    m->viewCuts = dos::MapCuts();
    const uint8_t* view = nullptr;
    if (dos::Map(ix.file, length, &view) == dos::kOk && view != nullptr) {
      m->view = view;
      m->viewLength = length;
      m->pageBase = nodeCount;
    }
  }
  if (m->view == nullptr) {
    AddPages(*m, nodeCount);
    ReadImage(ix, *m);
  }
  m->openTree.assign(static_cast<size_t>(nodeCount) + 1, false);
  m->sound = CheckTree(*m) && CheckChain(*m) && MirrorIntact(*m);
  return m;
}

Mirror::~Mirror() {
  if (view != nullptr) dos::Unmap(view, viewLength);
}

const uint8_t* MirrorRecord(const Mirror& m, int32_t n) { return Record(m, n); }

bool MirrorIntact(const Mirror& m) { return m.view == nullptr || dos::MapCuts() == m.viewCuts; }

IndexNode MirrorNode(const Mirror& m, int32_t n) { return DecodeNode(MirrorRecord(m, n)); }

KeyPlace MirrorLocate(Mirror& m, std::string_view key) {
  if (!mirrorEnabled) return Descend(m, key);
  Neighbours old;
  // A tree opened far deeper than any of random shape is a chain, or
  // mostly one: its descents would all run long.
  if (m.opened.empty() && m.openHeight > 4 * kDepthAllowance) ListOpened(m);
  if (!m.opened.empty()) {
    old = SearchOpened(m, key);
  } else {
    int64_t steps = 0;
    old = DescendOpened(m, key, &steps);
    m.excessSteps += std::max<int64_t>(steps - kDepthAllowance, 0);
    // Listing the tree costs about one descent step a node.
    if (m.excessSteps > m.openTreeSize / 2) ListOpened(m);
  }
  KeyPlace place;
  if (old.found != 0) {
    place.found = old.found;
    return place;
  }
  Neighbours run = SearchAdded(m, key);
  if (run.found != 0) {
    place.found = run.found;
    return place;
  }
  int32_t pred = Higher(m, old.pred, run.pred);
  int32_t succ = Lower(m, old.succ, run.succ);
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
  if (n > m.nodeCount) m.nodeCount = n;
  EncodeNode(node, WritableRecord(m, n));
}

void MirrorLink(Mirror& m, int32_t n, bool greaterSide, int32_t child) {
  coding::EncodeInt32(WritableRecord(m, n) + (greaterSide ? kNodeGreater : kNodeLess), child);
}

void MirrorEnter(Mirror& m, int32_t n) { InsertAdded(m, n); }

bool MirrorInOpenTree(const Mirror& m, int32_t n) {
  return n >= 1 && static_cast<size_t>(n) < m.openTree.size() &&
         m.openTree[static_cast<size_t>(n)];
}

void SetMirrorEnabled(bool enabled) { mirrorEnabled = enabled; }

}  // namespace index_file
