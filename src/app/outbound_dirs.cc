#include "app/outbound_dirs.h"

#include <string_view>

#include "platform/dos.h"
#include "platform/dos_errors.h"
#include "platform/dos_names.h"
#include "platform/drive_map.h"
#include "util/files.h"

namespace {

// More entries than this and the directory is searched name by name: no
// outbound directory is that large in earnest.
constexpr size_t kMaxListed = size_t{1} << 22;

bool IsSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

uint32_t HashUpper(std::string_view name) {
  uint32_t h = 2166136261u;
  for (char c : name) {
    h ^= static_cast<unsigned char>(dos::UpperAsciiChar(c));
    h *= 16777619u;
  }
  return h;
}

bool SameUpper(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (dos::UpperAsciiChar(a[i]) != dos::UpperAsciiChar(b[i])) return false;
  }
  return true;
}

std::string JoinHost(const std::string& dir, std::string_view name) {
  std::string path = dir;
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

}  // namespace

OutboundDirs::Dir& OutboundDirs::Listing(const std::string& dosDir) {
  for (Dir& d : dirs_) {
    if (d.dosDir == dosDir) return d;
  }
  Dir& d = dirs_.emplace_back();
  d.dosDir = dosDir;
  d.hostDir.assign(1, '.');  // the current directory
  // A directory that does not resolve holds nothing, as a lookup in it
  // finds nothing: listed, and empty.
  if (!dosDir.empty() && dos::ResolvePath(dosDir, &d.hostDir) != dos::kOk) {
    d.listed = true;
    return d;
  }
  std::vector<dos::HostEntry> entries;
  if (dos::calls.hostListKinds(d.hostDir, &entries) != dos::kOk || entries.size() > kMaxListed) {
    return d;
  }
  d.listed = true;
  for (const dos::HostEntry& e : entries) {
    // Only 8.3 names are found by a lookup, whatever the case asked for.
    if (!dos::FitsDosName(e.name) || e.name == "." || e.name == "..") continue;
    Name n;
    n.offset = static_cast<uint32_t>(d.spellings.size());
    n.length = static_cast<uint8_t>(e.name.size());
    switch (e.kind) {
      case dos::HostKind::kRegular:
        n.kind = Kind::kFile;
        break;
      case dos::HostKind::kDirectory:
        n.kind = Kind::kDirectory;
        break;
      case dos::HostKind::kOther:
        n.kind = Kind::kNone;
        break;
      case dos::HostKind::kUnknown:
        n.kind = Kind::kUnknown;
        break;
    }
    d.spellings += e.name;
    d.names.push_back(n);
  }
  size_t size = 8;
  while (size < d.names.size() + d.names.size() / 2) size *= 2;
  d.slots.assign(size, 0);
  for (size_t i = 0; i < d.names.size(); ++i) {
    std::string_view spelt(d.spellings.data() + d.names[i].offset, d.names[i].length);
    size_t at = HashUpper(spelt) & (size - 1);
    while (d.slots[at] != 0) at = (at + 1) & (size - 1);
    d.slots[at] = static_cast<uint32_t>(i + 1);
  }
  return d;
}

// What a lookup's status of the entry would say, asked once.
OutboundDirs::Kind OutboundDirs::KindOf(Dir& d, Name& n) {
  if (n.kind != Kind::kUnknown) return n.kind;
  dos::HostStatus st;
  std::string_view spelt(d.spellings.data() + n.offset, n.length);
  int e = dos::calls.hostStatus(JoinHost(d.hostDir, spelt), &st);
  if (e == dos::kOk) {
    n.kind = st.isDirectory ? Kind::kDirectory : st.isRegular ? Kind::kFile : Kind::kNone;
  } else if (e == dos::kFileNotFound) {
    n.kind = Kind::kMissing;
  } else if (e == dos::kPathNotFound) {
    n.kind = Kind::kUnreachable;
  } else {
    n.kind = Kind::kFault;
  }
  return n.kind;
}

bool OutboundDirs::Holds(const std::string& dir, const std::string& name, OutboundHit* hit) {
  // An OUTBOUND line need not end in a separator: the name is whatever
  // follows the last one, and the directory listed is what precedes it.
  std::string dosDir, last;
  if (!dir.empty() && IsSeparator(dir.back()) &&
      name.find_first_of("\\/:") == std::string::npos) {
    dosDir = dir;
    last = name;
  } else {
    dos::SplitDosPath(dir + name, &dosDir, &last);
  }
  OutboundHit found;
  // A wildcard is a search of its own, and a dot entry names the directory
  // itself, which a listing does not show at a drive's root.
  if (dos::HasWildcards(last) || last == "." || last == "..") {
    if (hit != nullptr) *hit = found;
    return FileExists(dosDir + last);
  }
  Dir& d = Listing(dosDir);
  if (!d.listed) {
    if (hit != nullptr) *hit = found;
    return FileExists(dosDir + last);
  }
  if (last.empty() || d.names.empty()) return false;

  // The lookup takes the name as spelt when the host has it so, and else
  // the byte-wise first of its case variants.
  Name* exact = nullptr;
  Name* first = nullptr;
  std::string_view firstSpelt;
  size_t mask = d.slots.size() - 1;
  for (size_t at = HashUpper(last) & mask; d.slots[at] != 0; at = (at + 1) & mask) {
    Name& n = d.names[d.slots[at] - 1];
    std::string_view spelt(d.spellings.data() + n.offset, n.length);
    if (!SameUpper(spelt, last)) continue;
    if (spelt == last) exact = &n;
    if (first == nullptr || spelt < firstSpelt) {
      first = &n;
      firstSpelt = spelt;
    }
  }
  if (first == nullptr) return false;
  Name* chosen = first;
  if (exact != nullptr) {
    Kind k = KindOf(d, *exact);
    // Only an exact name that is not there at all sends the lookup on to
    // the variants.
    if (k != Kind::kMissing) chosen = exact;
  }
  Kind k = KindOf(d, *chosen);
  if (k == Kind::kFault) {
    // The lookup's status failed: it says "there", and the open says why.
    if (hit != nullptr) *hit = found;
    return true;
  }
  if (k != Kind::kFile && k != Kind::kDirectory) return false;
  if (hit != nullptr) {
    found.isDirectory = k == Kind::kDirectory;
    found.listedPath = dosDir + std::string(d.spellings, chosen->offset, chosen->length);
    *hit = found;
  }
  return true;
}
