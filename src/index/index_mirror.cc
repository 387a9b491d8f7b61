#include "index/index_mirror.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

#include "index/index_file.h"
#include "index/link_check.h"
#include "platform/check.h"
#include "platform/dos_errors.h"
#include "platform/runtime.h"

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
  if (!m.changed.empty() && m.changedBits.Test(n)) {
    auto it = m.changed.find(n);
    if (it != m.changed.end()) return it->second.data();
  }
  return ViewRecord(m, n);
}

std::string_view KeyOf(const Mirror& m, int32_t n) { return RecordKey(MirrorRecord(m, n)); }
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
  if (fresh) {
    std::memcpy(it->second.data(), ViewRecord(m, n), kNodeSize);
    m.changedBits.TestAndSet(n);
  }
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

// ---- Searches ----

// A key's neighbours among some of the nodes: the node that holds it, or
// the nearest below and above it (0 = none).
struct Neighbours {
  int32_t found = 0;
  int32_t pred = 0;
  int32_t succ = 0;
};

// CompareKeys(key of node n, key), `head` the key's head.
int CompareNode(const Mirror& m, int32_t n, std::string_view key, uint64_t head) {
  const uint8_t* r = Record(m, n);
  uint64_t h = RecordKeyHead(r);
  if (h != head) return h < head ? -1 : 1;
  return CompareKeys(RecordKey(r), key);
}

uint64_t KeyHead(std::string_view key) {
  uint64_t v = 0;
  for (size_t i = 0; i < 8; ++i) v = (v << 8) | (i < key.size() ? static_cast<uint8_t>(key[i]) : 0);
  return v;
}

// The descent as the file's links lead, over the image: what the other
// searches must agree with. The links passed the
// check at open and every insertion since hangs a new leaf, so a descent
// meets each node at most once; the bound only guards that. It gives up
// (false) after `limit` steps.
bool Descend(const Mirror& m, std::string_view key, int64_t limit, int64_t* steps,
             KeyPlace* place) {
  *place = KeyPlace{};
  const uint64_t head = KeyHead(key);
  int32_t n = m.header.rootNode;
  for (*steps = 0; n != 0; ++*steps) {
    if (*steps >= limit) return false;
    if (n < 1 || n > m.nodeCount || *steps > m.nodeCount) rt::RunError(dos::kReadPastEnd);
    const uint8_t* r = MirrorRecord(m, n);
    int c = -CompareNode(m, n, key, head);
    if (c == 0) {
      place->found = n;
      return true;
    }
    int32_t next = c > 0 ? GreaterOf(r) : LessOf(r);
    if (next == 0) {
      place->parent = n;
      place->greaterSide = c > 0;
      return true;
    }
    n = next;
  }
  return true;
}

KeyPlace Descend(const Mirror& m, std::string_view key) {
  KeyPlace place;
  int64_t steps = 0;
  Descend(m, key, std::numeric_limits<int64_t>::max(), &steps, &place);
  return place;
}

size_t ListedSize(const Mirror& m) {
  if (m.openedRuns.empty()) return m.opened.size();
  const NodeRun& last = m.openedRuns.back();
  return last.start + static_cast<size_t>(last.count);
}

int32_t ListedAt(const Mirror& m, size_t i) {
  if (m.openedRuns.empty()) return m.opened[i];
  auto r = std::prev(std::upper_bound(m.openedRuns.begin(), m.openedRuns.end(), i,
                                      [](size_t at, const NodeRun& run) { return at < run.start; }));
  return r->first + static_cast<int32_t>(i - r->start);
}

Neighbours SearchOpened(const Mirror& m, std::string_view key) {
  Neighbours nb;
  const uint64_t head = KeyHead(key);
  size_t size = ListedSize(m);
  size_t lo = 0;
  size_t hi = size;
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    if (CompareNode(m, ListedAt(m, mid), key, head) < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo < size && CompareNode(m, ListedAt(m, lo), key, head) == 0) {
    nb.found = ListedAt(m, lo);
    return nb;
  }
  if (lo > 0) nb.pred = ListedAt(m, lo - 1);
  if (lo < size) nb.succ = ListedAt(m, lo);
  return nb;
}

// A run costs 16 bytes, a node listed alone 4: once runs cost more, the
// listing goes on node by node.
void AddListed(Mirror& m, int32_t n, size_t* total) {
  bool extends = m.opened.empty() && !m.openedRuns.empty() &&
                 n == m.openedRuns.back().first + m.openedRuns.back().count;
  if (extends) {
    ++m.openedRuns.back().count;
  } else {
    if (m.opened.empty() && m.openedRuns.size() * 4 > *total + 64) {
      m.opened.reserve(static_cast<size_t>(m.openCount));
      for (const NodeRun& r : m.openedRuns) {
        for (int32_t k = 0; k < r.count; ++k) m.opened.push_back(r.first + k);
      }
      m.openedRuns = std::vector<NodeRun>();
    }
    if (!m.opened.empty()) {
      m.opened.push_back(n);
    } else {
      m.openedRuns.push_back({n, 1, *total});
    }
  }
  ++*total;
}

// This run's insertions so far in key order, in runs half full; kept in
// order from then on by InsertAdded.
void ListAdded(Mirror& m) {
  std::vector<int32_t> nodes(m.reused);
  for (int32_t n = m.openCount + 1; n <= m.nodeCount; ++n) nodes.push_back(n);
  std::sort(nodes.begin(), nodes.end(),
            [&m](int32_t a, int32_t b) { return CompareKeys(KeyOf(m, a), KeyOf(m, b)) < 0; });
  m.added = SortedNodes{};
  m.added.size = nodes.size();
  for (size_t i = 0; i < nodes.size(); i += kRunMax / 2) {
    size_t end = std::min(nodes.size(), i + kRunMax / 2);
    m.added.runs.emplace_back(nodes.begin() + static_cast<std::ptrdiff_t>(i),
                              nodes.begin() + static_cast<std::ptrdiff_t>(end));
  }
}

// Lists the tree as it was opened in key order, with the run's nodes left
// out, and keeps the list only when it is strictly ascending: only over
// keys in order do a key's neighbours among them tell where a descent
// ends. The links passed the check at open, so the walk cannot loop.
bool ListOpened(Mirror& m) {
  m.listed = true;
  const bool anyReused = !m.reused.empty();
  auto opened = [&m, anyReused](int32_t n) {
    return n != 0 && n <= m.openCount && (!anyReused || !MirrorAddedThisRun(m, n)) ? n : 0;
  };
  std::vector<int32_t> stack;
  size_t total = 0;
  const uint8_t* prev = nullptr;
  uint64_t prevHead = 0;
  // In order, without recursion: the links passed the check, so no node
  // is met twice. Each node is read once or twice (once on its way down
  // the lesser links, once when listed), which is the cost of a chain.
  int32_t n = opened(m.header.rootNode);
  for (;;) {
    for (int32_t less; n != 0 && (less = opened(LessOf(Record(m, n)))) != 0; n = less) {
      stack.push_back(n);
    }
    if (n == 0) {
      if (stack.empty()) break;
      n = stack.back();
      stack.pop_back();
    }
    const uint8_t* r = Record(m, n);
    uint64_t head = RecordKeyHead(r);
    if (prev != nullptr &&
        (head < prevHead || (head == prevHead && CompareKeys(RecordKey(prev), RecordKey(r)) >= 0))) {
      m.opened = std::vector<int32_t>();
      m.openedRuns = std::vector<NodeRun>();
      m.listingRefused = true;
      return false;
    }
    prev = r;
    prevHead = head;
    AddListed(m, n, &total);
    n = opened(GreaterOf(r));
  }
  ListAdded(m);
  return true;
}

// The run of `s` that holds `key` or would: the last whose first key is not
// above it; runs.end() when the key lies before every run.
std::vector<std::vector<int32_t>>::iterator RunFor(const Mirror& m, SortedNodes& s,
                                                   std::string_view key) {
  const uint64_t head = KeyHead(key);
  auto after = std::upper_bound(s.runs.begin(), s.runs.end(), key,
                                [&m, head](std::string_view k, const std::vector<int32_t>& run) {
                                  return CompareNode(m, run.front(), k, head) > 0;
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
  const uint64_t head = KeyHead(key);
  auto it = std::lower_bound(run->begin(), run->end(), key, [&m, head](int32_t n, std::string_view k) {
    return CompareNode(m, n, k, head) < 0;
  });
  if (it != run->end() && CompareNode(m, *it, key, head) == 0) {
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
  const uint64_t head = KeyHead(key);
  auto at = std::lower_bound(run->begin(), run->end(), key, [&m, head](int32_t x, std::string_view k) {
    return CompareNode(m, x, k, head) < 0;
  });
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
  return CompareRecordKeys(Record(m, a), Record(m, b)) < 0 ? a : b;
}
int32_t Higher(const Mirror& m, int32_t a, int32_t b) {
  if (a == 0) return b;
  if (b == 0) return a;
  return CompareRecordKeys(Record(m, a), Record(m, b)) > 0 ? a : b;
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
      m->changedBits = NodeBits(nodeCount);
    }
  }
  if (m->view == nullptr) {
    AddPages(*m, nodeCount);
    ReadImage(ix, *m);
  }
  m->openCount = nodeCount;
  TreeShape shape;
  if (m->view != nullptr) {
    const uint8_t* first = m->view + kHeaderSize;
    int64_t stride = m->stride;
    m->fault = CheckLinks(
        h, nodeCount, [first, stride](int32_t n) { return first + static_cast<int64_t>(n - 1) * stride; },
        &shape);
  } else {
    m->fault = CheckLinks(h, nodeCount, [&m](int32_t n) { return PageRecord(*m, n); }, &shape);
  }
  m->openLeaves = shape.leaves;
  if (m->fault.empty() && shape.fileOrderChain) {
    // Its own listing, checked in key order by the pass.
    m->listed = true;
    m->listingRefused = !shape.ascending;
    if (shape.ascending) m->openedRuns.push_back({1, nodeCount, 0});
  }
  m->sound = m->fault.empty() && MirrorIntact(*m);
  return m;
}

Mirror::~Mirror() {
  if (view != nullptr) dos::Unmap(view, viewLength);
}

const uint8_t* MirrorRecord(const Mirror& m, int32_t n) { return Record(m, n); }

bool MirrorIntact(const Mirror& m) { return m.view == nullptr || dos::MapCuts() == m.viewCuts; }

IndexNode MirrorNode(const Mirror& m, int32_t n) { return DecodeNode(MirrorRecord(m, n)); }

namespace {

KeyPlace Locate(Mirror& m, std::string_view key) {
  if (!mirrorEnabled || m.listingRefused) return Descend(m, key);
  // A tree with a path far longer than a tree of random shape has (n / l
  // nodes at least, with l leaves) is listed at once.
  if (!m.listed && m.openCount / std::max(m.openLeaves, 1) > 4 * kDepthAllowance &&
      !ListOpened(m)) {
    return Descend(m, key);
  }
  if (!m.listed) {
    // Listing the tree costs about one descent step a node: it pays once
    // the descents have run that much longer than a tree of random shape
    // would let them.
    int64_t limit = kDepthAllowance + std::max<int64_t>(m.openCount / 2 - m.excessSteps, 0);
    int64_t steps = 0;
    KeyPlace place;
    if (Descend(m, key, limit, &steps, &place)) {
      m.excessSteps += std::max<int64_t>(steps - kDepthAllowance, 0);
      return place;
    }
    if (!ListOpened(m)) return Descend(m, key);
  }
  Neighbours old = SearchOpened(m, key);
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

}  // namespace

KeyPlace MirrorLocate(Mirror& m, std::string_view key) {
  KORRIDAN_CHECK(m.sound);
  if (m.lastValid && key == m.lastKey) return m.lastPlace;
  KeyPlace place = Locate(m, key);
  m.lastKey.assign(key);
  m.lastPlace = place;
  m.lastValid = true;
  return place;
}

void MirrorStore(Mirror& m, int32_t n, const IndexNode& node) {
  m.lastValid = false;
  if (n > m.nodeCount) m.nodeCount = n;
  EncodeNode(node, WritableRecord(m, n));
}

void MirrorLink(Mirror& m, int32_t n, bool greaterSide, int32_t child) {
  m.lastValid = false;
  coding::EncodeInt32(WritableRecord(m, n) + (greaterSide ? kNodeGreater : kNodeLess), child);
}

void MirrorEnter(Mirror& m, int32_t n) {
  if (n <= m.openCount) m.reused.insert(std::upper_bound(m.reused.begin(), m.reused.end(), n), n);
  if (m.listed && !m.listingRefused) InsertAdded(m, n);
}

bool MirrorAddedThisRun(const Mirror& m, int32_t n) {
  return n > m.openCount || std::binary_search(m.reused.begin(), m.reused.end(), n);
}

void SetMirrorEnabled(bool enabled) { mirrorEnabled = enabled; }

}  // namespace index_file
