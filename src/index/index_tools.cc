#include "index/index_tools.h"

#include <algorithm>
#include <utility>

#include "index/index_check.h"
#include "index/index_format.h"
#include "platform/dos.h"
#include "platform/dos_errors.h"

using hatch::IndexImage;
using hatch::IndexNode;

namespace {

// The whole file is read into memory; a name takes 49 bytes, so this is
// some twenty million names.
constexpr int64_t kMaxFileBytes = int64_t{1} << 30;
constexpr size_t kReadPiece = size_t{1} << 20;

struct DosPhrase {
  int code;
  const char* text;
};
constexpr DosPhrase kDosPhrases[] = {
    {dos::kFileNotFound, "file not found"},
    {dos::kPathNotFound, "path not found"},
    {dos::kTooManyOpenFiles, "too many open files"},
    {dos::kAccessDenied, "access denied"},
    {dos::kInvalidDrive, "invalid drive"},
    {dos::kWriteProtected, "disk is write-protected"},
    {dos::kSharingViolation, "sharing violation"},
    {dos::kLockViolation, "lock violation"},
    {dos::kReadPastEnd, "read past the end of the file"},
    {dos::kDiskFull, "write not completed, disk full"},
};

std::string DosProblem(int code) {
  std::string number = "DOS error " + std::to_string(code);
  for (const DosPhrase& p : kDosPhrases) {
    if (p.code == code) return std::string(p.text) + " (" + number + ")";
  }
  return number;
}

std::string Problem(const char* action, const std::string& path, int code) {
  return std::string(action) + " " + path + ": " + DosProblem(code);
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
  int Close() { return dos::Close(std::exchange(handle, dos::kNoHandle)); }

  dos::Handle handle = dos::kNoHandle;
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

std::string CloseChecked(IndexFile& f, const std::string& path) {
  int rc = f.Close();
  return rc == dos::kOk ? "" : Problem("cannot close", path, rc);
}

void Describe(const hatch::IndexSurvey& s, IndexListing& out) {
  out.payloadSize = s.image.header.payloadSize;
  out.nodeCount = s.image.nodeCount;
  out.keyCount = static_cast<int32_t>(s.inOrder.size());
  out.depth = s.depth;
  out.freeChainLength = s.freeChainLength;
  out.unusedNodes = s.image.nodeCount - out.keyCount - s.freeChainLength;
  out.entries.reserve(s.inOrder.size());
  for (int32_t n : s.inOrder) {
    out.entries.push_back({n, std::string(hatch::NodeKey(hatch::ImageNode(s.image, n)))});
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
  hatch::IndexHeader header;
  std::vector<Edit> edits;
};

void WriteHeader(ForgetPlan& p) {
  std::string buf(hatch::kHeaderSize, '\0');
  hatch::EncodeIndexHeader(p.header, reinterpret_cast<uint8_t*>(buf.data()));
  p.edits.push_back({0, std::move(buf), "the header"});
}

// The node's 49 bytes, and the payload behind them when one is given.
void WriteNode(ForgetPlan& p, int32_t n, const IndexNode& node, std::string_view payload = {}) {
  std::string buf(hatch::kNodeSize, '\0');
  hatch::EncodeNode(node, reinterpret_cast<uint8_t*>(buf.data()));
  buf += payload;
  p.edits.push_back({hatch::ImageOffset(p.image, n), std::move(buf), "node " + std::to_string(n)});
}

// Points the link of `parent` (0: the header's root) that leads to `from`
// at `to` instead.
void Relink(ForgetPlan& p, int32_t parent, int32_t from, int32_t to) {
  if (parent == 0) {
    p.header.rootNode = to;
    WriteHeader(p);
    return;
  }
  IndexNode node = hatch::ImageNode(p.image, parent);
  (node.less == from ? node.less : node.greater) = to;
  WriteNode(p, parent, node);
}

void SetParent(ForgetPlan& p, int32_t n, int32_t parent) {
  if (n == 0) return;
  IndexNode node = hatch::ImageNode(p.image, n);
  node.parent = parent;
  WriteNode(p, n, node);
}

// A freed node keeps no links and no name; its parent field is the
// chain's next link.
void Free(ForgetPlan& p, int32_t n) {
  WriteNode(p, n, hatch::NewNode(p.header.firstFreeNode, ""));
  p.header.firstFreeNode = n;
  WriteHeader(p);
}

// A node with at most one child: its parent takes the child over.
void Splice(ForgetPlan& p, int32_t n) {
  IndexNode node = hatch::ImageNode(p.image, n);
  int32_t child = node.less != 0 ? node.less : node.greater;
  Relink(p, node.parent, n, child);
  SetParent(p, child, node.parent);
  Free(p, n);
}

// A node with two children takes over the key and payload of its in-order
// successor, which has no lesser child and is spliced out instead.
void Replace(ForgetPlan& p, int32_t n) {
  IndexNode node = hatch::ImageNode(p.image, n);
  int32_t succ = node.greater;
  for (int32_t steps = 0; steps < p.image.nodeCount; ++steps) {
    int32_t next = hatch::ImageNode(p.image, succ).less;
    if (next == 0) break;
    succ = next;
  }
  IndexNode s = hatch::ImageNode(p.image, succ);
  node.key = s.key;
  if (s.parent == n) node.greater = s.greater;
  WriteNode(p, n, node, hatch::ImagePayload(p.image, succ));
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
// stand twice, which the run's lookups do not mind.
std::vector<Edit> PlanForget(const IndexImage& image, int32_t n, int32_t* freed) {
  ForgetPlan p{image, image.header, {}};
  IndexNode node = hatch::ImageNode(image, n);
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
    IndexNode node = hatch::ImageNode(image, n);
    int c = hatch::CompareKeys(key, hatch::NodeKey(node));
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
      return "cannot write " + e.what + " of " + path + ": " + DosProblem(rc) +
             "; the name may be only partly forgotten";
    }
  }
  return "";
}

}  // namespace

IndexListing ListIndex(const std::string& dosPath) {
  IndexListing out;
  IndexFile f;
  std::string bytes;
  out.error = OpenAndRead(dosPath, dos::Access::kReadOnly, f, &bytes);
  if (out.error.empty()) out.error = CloseChecked(f, dosPath);
  if (!out.error.empty()) return out;
  hatch::IndexSurvey s = hatch::SurveyIndex(bytes);
  Describe(s, out);
  out.faults = s.faults;
  if (!s.faults.empty()) out.error = DamageMessage(dosPath, s.faults);
  return out;
}

ForgetResult ForgetKey(const std::string& dosPath, std::string_view key) {
  ForgetResult r;
  key = hatch::CutKey(key);
  IndexFile f;
  std::string bytes;
  r.error = OpenAndRead(dosPath, dos::Access::kReadWrite, f, &bytes);
  if (!r.error.empty()) return r;
  hatch::IndexSurvey s = hatch::SurveyIndex(bytes);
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
