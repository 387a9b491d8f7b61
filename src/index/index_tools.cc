#include "index/index_tools.h"

#include <algorithm>
#include <utility>

#include "index/index_check.h"
#include "index/index_format.h"
#include "platform/dos.h"
#include "platform/dos_errors.h"

using index_file::IndexImage;
using index_file::IndexNode;

namespace {

// The whole file is read into memory; a name takes 49 bytes, so this is
// some twenty million names.
constexpr int64_t kMaxFileBytes = int64_t{1} << 30;
constexpr size_t kReadPiece = size_t{1} << 20;

std::string Problem(const char* action, const std::string& path, int code) {
  return std::string(action) + " " + path + ": " + dos::ErrorPhrase(code);
}

std::string DamageMessage(const std::string& path, const std::vector<std::string>& faults) {
  std::string text = path + " is damaged: " + faults.front();
  if (faults.size() > 1) text += " (and further faults)";
  return text;
}

// An open index file; closed without checks when a failure cuts the work
// short, with checks by Close.
struct IndexFile {
  IndexFile() = default;
  IndexFile(const IndexFile&) = delete;
  IndexFile& operator=(const IndexFile&) = delete;
  ~IndexFile() {
    if (handle != dos::kNoHandle) dos::Close(handle);
  }
  // A locked file is unlocked before it is closed.
  int Close() {
    dos::Handle h = std::exchange(handle, dos::kNoHandle);
    return locked ? index_file::CloseIndexLocked(h) : dos::Close(h);
  }

  dos::Handle handle = dos::kNoHandle;
  bool locked = false;
};

std::string ReadAll(const IndexFile& f, const std::string& path, std::string* bytes) {
  int64_t size = 0;
  int rc = dos::FileSize(f.handle, &size);
  if (rc != dos::kOk) return Problem("cannot read", path, rc);
  if (size > kMaxFileBytes) {
    return path + " is too large to inspect (" + std::to_string(size) + " bytes)";
  }
  bytes->assign(static_cast<size_t>(size), '\0');
  size_t total = 0;
  while (total < bytes->size()) {
    size_t done = 0;
    size_t piece = std::min(kReadPiece, bytes->size() - total);
    rc = dos::Read(f.handle, static_cast<int64_t>(total), bytes->data() + total, piece, &done);
    if (rc == dos::kOk && done == 0) rc = dos::kReadPastEnd;
    if (rc != dos::kOk) return Problem("cannot read", path, rc);
    total += done;
  }
  return "";
}

// Opens an existing file, never creating one, and reads all of it.
std::string OpenAndRead(const std::string& path, dos::Access access, IndexFile& f,
                        std::string* bytes) {
  int rc = dos::Open(path, access, &f.handle);
  if (rc != dos::kOk) {
    f.handle = dos::kNoHandle;
    return Problem("cannot open", path, rc);
  }
  return ReadAll(f, path, bytes);
}

// Opens an existing file for a change, under the run lock, and reads all
// of it.
std::string OpenLockedAndRead(const std::string& path, index_file::PauseFn pause, IndexFile& f,
                              std::string* bytes, bool* busy) {
  int rc = dos::kOk;
  switch (index_file::OpenIndexLocked(path, false, pause, &f.handle, &rc)) {
    case index_file::OpenLocked::kOpened:
      f.locked = true;
      return ReadAll(f, path, bytes);
    case index_file::OpenLocked::kBusy:
      *busy = true;
      return "another run holds " + path + "; waited 60 seconds, nothing changed";
    case index_file::OpenLocked::kFailed:
      break;
  }
  return Problem("cannot open", path, rc);
}

std::string CloseChecked(IndexFile& f, const std::string& path) {
  int rc = f.Close();
  return rc == dos::kOk ? "" : Problem("cannot close", path, rc);
}

void Describe(const index_file::IndexSurvey& s, IndexListing& out) {
  out.payloadSize = s.image.header.payloadSize;
  out.nodeCount = s.image.nodeCount;
  out.keyCount = static_cast<int32_t>(s.inOrder.size());
  out.depth = s.depth;
  out.freeChainLength = s.freeChainLength;
  out.unusedNodes = s.image.nodeCount - out.keyCount - s.freeChainLength;
  out.entries.reserve(s.inOrder.size());
  for (int32_t n : s.inOrder) {
    out.entries.push_back({n, std::string(index_file::NodeKey(index_file::ImageNode(s.image, n)))});
  }
}

// One positioned write of a forget, with what it writes for the message.
struct Edit {
  int64_t pos;
  std::string bytes;
  std::string what;
};

struct ForgetPlan {
  const IndexImage& image;
  index_file::IndexHeader header;
  std::vector<Edit> edits;
};

void WriteForgetHeader(ForgetPlan& p) {
  std::string buf(index_file::kHeaderSize, '\0');
  index_file::EncodeIndexHeader(p.header, reinterpret_cast<uint8_t*>(buf.data()));
  p.edits.push_back({0, std::move(buf), "the header"});
}

// The node's 49 bytes, and the payload behind them when one is given.
void WriteNode(ForgetPlan& p, int32_t n, const IndexNode& node, std::string_view payload = {}) {
  std::string buf(index_file::kNodeSize, '\0');
  index_file::EncodeNode(node, reinterpret_cast<uint8_t*>(buf.data()));
  buf += payload;
  p.edits.push_back(
      {index_file::ImageOffset(p.image, n), std::move(buf), "node " + std::to_string(n)});
}

// Points the link of `parent` (0: the header's root) that leads to `from`
// at `to` instead.
void Relink(ForgetPlan& p, int32_t parent, int32_t from, int32_t to) {
  if (parent == 0) {
    p.header.rootNode = to;
    WriteForgetHeader(p);
    return;
  }
  IndexNode node = index_file::ImageNode(p.image, parent);
  (node.less == from ? node.less : node.greater) = to;
  WriteNode(p, parent, node);
}

void SetParent(ForgetPlan& p, int32_t n, int32_t parent) {
  if (n == 0) return;
  IndexNode node = index_file::ImageNode(p.image, n);
  node.parent = parent;
  WriteNode(p, n, node);
}

// A freed node keeps no links and no name; its parent field is the
// chain's next link.
void Free(ForgetPlan& p, int32_t n) {
  WriteNode(p, n, index_file::NewNode(p.header.firstFreeNode, ""));
  p.header.firstFreeNode = n;
  WriteForgetHeader(p);
}

// A node with at most one child: its parent takes the child over.
void Splice(ForgetPlan& p, int32_t n) {
  IndexNode node = index_file::ImageNode(p.image, n);
  int32_t child = node.less != 0 ? node.less : node.greater;
  Relink(p, node.parent, n, child);
  SetParent(p, child, node.parent);
  Free(p, n);
}

// A node with two children takes over the key and payload of its in-order
// successor, which has no lesser child and is spliced out instead.
void Replace(ForgetPlan& p, int32_t n) {
  IndexNode node = index_file::ImageNode(p.image, n);
  int32_t succ = node.greater;
  for (int32_t steps = 0; steps < p.image.nodeCount; ++steps) {
    int32_t next = index_file::ImageNode(p.image, succ).less;
    if (next == 0) break;
    succ = next;
  }
  IndexNode s = index_file::ImageNode(p.image, succ);
  node.key = s.key;
  if (s.parent == n) node.greater = s.greater;
  WriteNode(p, n, node, index_file::ImagePayload(p.image, succ));
  if (s.parent != n) Relink(p, s.parent, succ, s.greater);
  SetParent(p, s.greater, s.parent);
  Free(p, succ);
}

// The writes that remove node n from a sound tree, in the order they must
// be made. The name leaves the tree with the first write (the link to its
// node, or its node taking the successor's name); the links are then put
// right below it, and the freed node is chained before the header points
// at it. A forget cut short therefore leaves every other name findable
// and at worst a node that nothing reaches; only between the first writes
// can a parent link still name the old place, or the successor's name
// stand twice: what the inspection tool's check calls damage and its repair
// mends without losing another name, and what a run uses as it is, as its
// descents follow only the less and greater links.
std::vector<Edit> PlanForget(const IndexImage& image, int32_t n, int32_t* freed) {
  ForgetPlan p{image, image.header, {}};
  IndexNode node = index_file::ImageNode(image, n);
  if (node.less != 0 && node.greater != 0) {
    Replace(p, n);
  } else {
    Splice(p, n);
  }
  *freed = p.header.firstFreeNode;
  return std::move(p.edits);
}

// The node holding `key` in a sound tree, 0 if none.
int32_t Locate(const IndexImage& image, std::string_view key) {
  int32_t n = image.header.rootNode;
  for (int32_t steps = 0; n != 0 && steps < image.nodeCount; ++steps) {
    IndexNode node = index_file::ImageNode(image, n);
    int c = CompareKeys(key, index_file::NodeKey(node));
    if (c == 0) return n;
    n = c > 0 ? node.greater : node.less;
  }
  return 0;
}

std::string Apply(const IndexFile& f, const std::string& path, const std::vector<Edit>& edits) {
  for (const Edit& e : edits) {
    size_t done = 0;
    int rc = dos::Write(f.handle, e.pos, e.bytes.data(), e.bytes.size(), &done);
    if (rc == dos::kOk && done != e.bytes.size()) rc = dos::kDiskFull;
    if (rc != dos::kOk) {
      return "cannot write " + e.what + " of " + path + ": " + dos::ErrorPhrase(rc) +
             "; the name may be only partly forgotten (`korridan-inspect repair` mends the "
             "index)";
    }
  }
  return "";
}

// The reachable names, each once, in key order, with their payloads.
struct Kept {
  std::string key;
  std::string_view payload;
};

std::vector<Kept> ReachableNames(const index_file::IndexSurvey& s) {
  std::vector<Kept> kept;
  for (int32_t n : s.inOrder) {
    IndexNode node = index_file::ImageNode(s.image, n);
    kept.push_back({std::string(index_file::NodeKey(node)), index_file::ImagePayload(s.image, n)});
  }
  // A damaged tree may hold names out of order and twice; the first met
  // in the walk stays.
  std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
    return CompareKeys(a.key, b.key) < 0;
  });
  auto same = [](const Kept& a, const Kept& b) { return CompareKeys(a.key, b.key) == 0; };
  kept.erase(std::unique(kept.begin(), kept.end(), same), kept.end());
  return kept;
}

// A balanced tree over kept[lo, hi), numbered in preorder, so that every
// parent comes before its children as in a file that grew by insertions.
int32_t Place(const std::vector<Kept>& kept, size_t lo, size_t hi, int32_t parent,
              int32_t* next, std::vector<IndexNode>& nodes, std::vector<size_t>& order) {
  if (lo >= hi) return 0;
  size_t mid = lo + (hi - lo) / 2;
  int32_t n = (*next)++;
  nodes.push_back(index_file::NewNode(parent, kept[mid].key));
  order.push_back(mid);
  size_t at = nodes.size() - 1;
  int32_t less = Place(kept, lo, mid, n, next, nodes, order);
  int32_t greater = Place(kept, mid + 1, hi, n, next, nodes, order);
  nodes[at].less = less;
  nodes[at].greater = greater;
  return n;
}

std::string BuildIndex(const std::vector<Kept>& kept, int32_t payloadSize) {
  std::vector<IndexNode> nodes;
  std::vector<size_t> order;
  nodes.reserve(kept.size());
  int32_t next = 1;
  index_file::IndexHeader h;
  h.payloadSize = payloadSize;
  h.rootNode = Place(kept, 0, kept.size(), 0, &next, nodes, order);
  size_t stride = index_file::kNodeSize + static_cast<size_t>(payloadSize);
  std::string out(index_file::kHeaderSize + nodes.size() * stride, '\0');
  auto* p = reinterpret_cast<uint8_t*>(out.data());
  index_file::EncodeIndexHeader(h, p);
  for (size_t i = 0; i < nodes.size(); ++i) {
    uint8_t* dst = p + index_file::kHeaderSize + i * stride;
    index_file::EncodeNode(nodes[i], dst);
    std::string_view payload = kept[order[i]].payload;
    std::copy(payload.begin(), payload.end(), dst + index_file::kNodeSize);
  }
  return out;
}

// Writes `bytes` as the whole of a new file at `path` and makes it durable.
std::string WriteWholeFile(const std::string& path, const std::string& bytes) {
  IndexFile f;
  int rc = dos::Create(path, &f.handle);
  if (rc != dos::kOk) {
    f.handle = dos::kNoHandle;
    return Problem("cannot create", path, rc);
  }
  size_t done = 0;
  rc = dos::Write(f.handle, 0, bytes.data(), bytes.size(), &done);
  if (rc == dos::kOk && done != bytes.size()) rc = dos::kDiskFull;
  if (rc == dos::kOk) rc = dos::Commit(f.handle);
  if (rc != dos::kOk) return Problem("cannot write", path, rc);
  return CloseChecked(f, path);
}

}  // namespace

std::string SiblingPath(const std::string& dosPath, const char* extension) {
  size_t cut = dosPath.find_last_of("\\/:");
  size_t start = cut == std::string::npos ? 0 : cut + 1;
  size_t dot = dosPath.find('.', start);
  return dosPath.substr(0, dot == std::string::npos ? dosPath.size() : dot) + "." + extension;
}

IndexRepair RepairIndex(const std::string& dosPath, index_file::PauseFn pause) {
  IndexRepair r;
  IndexFile f;
  std::string bytes;
  r.error = OpenLockedAndRead(dosPath, pause, f, &bytes, &r.busy);
  if (!r.error.empty()) return r;
  index_file::IndexSurvey s = index_file::SurveyIndex(bytes);
  r.faults = s.faults;
  r.nodesBefore = s.image.nodeCount;
  if (s.faults.empty()) {
    r.error = CloseChecked(f, dosPath);
    return r;
  }

  std::vector<Kept> kept;
  if (s.headerRead) kept = ReachableNames(s);
  std::string rebuilt = BuildIndex(kept, s.headerRead ? s.image.header.payloadSize : 0);
  r.keysKept = static_cast<int32_t>(kept.size());
  // The old bytes are safe before the name leads elsewhere; the new file is
  // whole before it takes the name.
  r.backupPath = SiblingPath(dosPath, "BAK");
  r.error = WriteWholeFile(r.backupPath, bytes);
  if (!r.error.empty()) return r;
  std::string fresh = SiblingPath(dosPath, "NEW");
  r.error = WriteWholeFile(fresh, rebuilt);
  if (!r.error.empty()) return r;
  int rc = dos::Rename(fresh, dosPath);
  if (rc != dos::kOk) {
    r.error = "cannot rename " + fresh + " to " + dosPath + ": " + dos::ErrorPhrase(rc) +
              "; nothing changed";
    return r;
  }
  // Closing gives up the lock of the old file, which a waiting run leaves
  // for the new one.
  r.error = CloseChecked(f, dosPath);
  return r;
}

IndexListing ListIndex(const std::string& dosPath) {
  IndexListing out;
  IndexFile f;
  std::string bytes;
  out.error = OpenAndRead(dosPath, dos::Access::kReadOnly, f, &bytes);
  if (out.error.empty()) out.error = CloseChecked(f, dosPath);
  if (!out.error.empty()) return out;
  index_file::IndexSurvey s = index_file::SurveyIndex(bytes);
  Describe(s, out);
  out.faults = s.faults;
  if (!s.faults.empty()) out.error = DamageMessage(dosPath, s.faults);
  return out;
}

ForgetResult ForgetKey(const std::string& dosPath, std::string_view key,
                       index_file::PauseFn pause) {
  ForgetResult r;
  key = index_file::CutKey(key);
  IndexFile f;
  std::string bytes;
  r.error = OpenLockedAndRead(dosPath, pause, f, &bytes, &r.busy);
  if (!r.error.empty()) return r;
  index_file::IndexSurvey s = index_file::SurveyIndex(bytes);
  if (!s.faults.empty()) {
    r.faults = s.faults;
    r.error = DamageMessage(dosPath, s.faults) + "; nothing changed";
    return r;
  }
  int32_t n = Locate(s.image, key);
  if (n != 0) {
    r.found = true;
    r.error = Apply(f, dosPath, PlanForget(s.image, n, &r.freedNode));
  }
  std::string closeError = CloseChecked(f, dosPath);
  if (r.error.empty()) r.error = closeError;
  return r;
}
