// Find-first over the host's listing and statuses, and the listings that
// a walk searches many times.
#include "platform/dos_find.h"

#include <algorithm>
#include <ctime>

#include "platform/dos_errors.h"
#include "platform/dos_names.h"
#include "platform/drive_map.h"

namespace dos {

namespace {

void PackTime(int64_t seconds, uint16_t* dosTime, uint16_t* dosDate) {
  auto t = static_cast<time_t>(seconds);
  struct tm tm;
  // Windows' C library has no local time before 1970: the earliest DOS date.
  if (localtime_r(&t, &tm) == nullptr) {
    *dosDate = (1 << 5) | 1;
    *dosTime = 0;
    return;
  }
  int year = std::clamp(tm.tm_year + 1900, 1980, 2107);
  *dosDate = static_cast<uint16_t>(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  *dosTime = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

// A host's hidden file is one whose name begins with a full stop.
bool IsHiddenName(const std::string& name) {
  return name.size() > 1 && name[0] == '.' && name != "..";
}

// The attributes DOS would show for a host entry; false for entries DOS
// could not hold (devices, sockets, dangling links).
bool EntryFromStatus(const HostStatus& st, const std::string& name, DirEntry* e) {
  e->attr = 0;
  if (st.isDirectory) {
    e->attr |= kAttrDirectory;
  } else if (st.isRegular) {
    e->attr |= kAttrArchive;
  } else {
    return false;
  }
  if (st.ownerCannotWrite) e->attr |= kAttrReadOnly;
  if (IsHiddenName(name) || st.hidden) e->attr |= kAttrHidden;
  if (st.system) e->attr |= kAttrSystem;
  e->size = st.isDirectory ? 0 : st.size;
  PackTime(st.modifiedSeconds, &e->time, &e->date);
  e->name = UpperAscii(name);
  e->hostName = name;
  return true;
}

// *listed is false for an entry DOS could not show, and for one that is
// not there to status: it vanished since the listing, or it is a link that
// leads nowhere or round in a circle. Any other failure to status it is
// the answer, so that a listing is never silently short.
int EntryOf(const std::string& hostPath, const std::string& name, DirEntry* e, bool* listed) {
  HostStatus st;
  int r = calls.hostStatus(hostPath, &st);
  *listed = r == kOk && EntryFromStatus(st, name, e);
  return r == kFileNotFound || r == kPathNotFound ? kOk : r;
}

// Normal, read-only and archive entries are always found; hidden, system
// and directory entries only when the mask asks for them.
bool MaskAdmits(uint8_t entryAttr, uint8_t mask) {
  uint8_t special = entryAttr & (kAttrHidden | kAttrSystem | kAttrDirectory);
  return (special & ~mask) == 0;
}

bool IsDriveOrHostRoot(const std::string& hostDir) {
  HostStatus dir;
  if (calls.hostStatus(hostDir, &dir) != kOk) return false;
  return IsRootIdentity(dir.device, dir.inode);
}

// The DOS order of the entries a search answers.
void SortByDosName(std::vector<DirEntry>* entries, size_t from = 0) {
  // Host directories have no order of their own; byte order of the DOS
  // names makes every run list the same way.
  std::stable_sort(entries->begin() + static_cast<std::ptrdiff_t>(from), entries->end(),
                   [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
}

}  // namespace

int FindNextOnHost(FindState* state, DirEntry* out) {
  if (state->next >= state->entries.size()) return kNoMoreFiles;
  *out = state->entries[state->next++];
  return kOk;
}

int FindFirstOnHost(const std::string& pattern, uint8_t attr, FindState* state, DirEntry* out) {
  state->entries.clear();
  state->next = 0;
  std::string dosDir, name;
  SplitDosPath(pattern, &dosDir, &name);
  if (!name.empty() && !HasWildcards(name)) {
    // One name: resolve it rather than list a directory that may be large.
    std::string host;
    bool missing = false;
    HostStatus st;
    if (int e = ResolvePath(pattern, &host, &missing, &st); e != 0) return e;
    if (missing) return kFileNotFound;
    std::string actual = host.substr(host.find_last_of('/') + 1);
    DirEntry e;
    if (!FitsDosName(actual) || !EntryFromStatus(st, actual, &e) || !MaskAdmits(e.attr, attr)) {
      return kFileNotFound;
    }
    state->entries.push_back(e);
    return FindNextOnHost(state, out);
  }

  std::string hostDir = ".";
  if (!dosDir.empty()) {
    if (int e = ResolvePath(dosDir, &hostDir); e != 0) return e;
  }
  if (name.empty()) return kNoMoreFiles;

  std::vector<DirEntry> found;
  if (!IsDriveOrHostRoot(hostDir)) {
    for (const char* dot : {".", ".."}) {
      if (!MatchesDosPattern(name, dot)) continue;
      DirEntry e;
      bool listed = false;
      if (int r = EntryOf(hostDir + "/" + dot, dot, &e, &listed); r != kOk) {
        state->entries.clear();
        return r;
      }
      if (listed && MaskAdmits(e.attr, attr)) {
        e.attr = static_cast<uint8_t>(e.attr & ~kAttrHidden);
        state->entries.push_back(e);
      }
    }
  }
  std::vector<std::string> names;
  if (int e = calls.hostList(hostDir, &names); e != kOk) {
    state->entries.clear();
    return e == kFileNotFound ? kPathNotFound : e;
  }
  for (const std::string& entryName : names) {
    if (!FitsDosName(entryName) || !MatchesDosPattern(name, entryName)) continue;
    DirEntry e;
    bool listed = false;
    if (int r = EntryOf(hostDir + "/" + entryName, entryName, &e, &listed); r != kOk) {
      state->entries.clear();
      return r;
    }
    if (listed && MaskAdmits(e.attr, attr)) found.push_back(std::move(e));
  }
  SortByDosName(&found);
  state->entries.insert(state->entries.end(), found.begin(), found.end());
  if (state->entries.empty()) return kNoMoreFiles;
  return FindNextOnHost(state, out);
}

int ListDirectory(const std::string& dosDir, DirListing* out) {
  out->names.clear();
  out->isRoot = -1;
  out->hostDir.assign(1, '.');  // the current directory
  if (!dosDir.empty()) {
    if (int e = ResolvePath(dosDir, &out->hostDir); e != kOk) return e;
  }
  std::vector<HostEntry> entries;
  if (int e = calls.hostListKinds(out->hostDir, &entries); e != kOk) {
    return e == kFileNotFound ? kPathNotFound : e;
  }
  out->names.reserve(entries.size());
  for (HostEntry& entry : entries) {
    if (!FitsDosName(entry.name)) continue;
    DirListing::Name n;
    n.hostName = std::move(entry.name);
    n.kind = entry.kind;
    n.hidden = entry.hidden;
    n.system = entry.system;
    out->names.push_back(std::move(n));
  }
  return kOk;
}

int SearchListing(DirListing& listing, const std::string& namePattern, uint8_t attr,
                  std::vector<DirEntry>* out) {
  out->clear();
  if (namePattern.empty()) return kNoMoreFiles;
  // As find-first lists them: the dot entries first, each with a status.
  if (listing.isRoot < 0) listing.isRoot = IsDriveOrHostRoot(listing.hostDir) ? 1 : 0;
  if (listing.isRoot == 0) {
    for (const char* dot : {".", ".."}) {
      if (!MatchesDosPattern(namePattern, dot)) continue;
      DirEntry e;
      bool listed = false;
      if (int r = EntryOf(listing.hostDir + "/" + dot, dot, &e, &listed); r != kOk) {
        out->clear();
        return r;
      }
      if (listed && MaskAdmits(e.attr, attr)) {
        e.attr = static_cast<uint8_t>(e.attr & ~kAttrHidden);
        out->push_back(std::move(e));
      }
    }
  }
  // The answers go straight after the dot entries and are sorted there:
  // a directory of thousands of TICs is held once, not twice.
  const size_t dots = out->size();
  out->reserve(dots + listing.names.size());
  bool probed = false;
  for (DirListing::Name& n : listing.names) {
    if (!MatchesDosPattern(namePattern, n.hostName)) continue;
    // The first entry a search answers gets a status whatever its kind: a
    // directory that can be read but not searched fails the search there,
    // as find-first's status of every entry does.
    if ((n.kind == HostKind::kUnknown || !probed) && !n.statused) {
      HostStatus st;
      n.statused = true;
      n.statusError = calls.hostStatus(listing.hostDir + "/" + n.hostName, &st);
      if (n.statusError == kOk) {
        n.kind = st.isDirectory  ? HostKind::kDirectory
                 : st.isRegular ? HostKind::kRegular
                                : HostKind::kOther;
      }
    }
    probed = true;
    if (n.statused && n.statusError != kOk) {
      // Gone since the listing, or a link to nowhere: no entry. Any other
      // failure is the search's answer, as it is find-first's.
      if (n.statusError == kFileNotFound || n.statusError == kPathNotFound) continue;
      out->clear();
      return n.statusError;
    }
    if (n.kind != HostKind::kRegular && n.kind != HostKind::kDirectory) continue;
    DirEntry e;
    e.attr = n.kind == HostKind::kDirectory ? kAttrDirectory : kAttrArchive;
    if (IsHiddenName(n.hostName) || n.hidden) e.attr |= kAttrHidden;
    if (n.system) e.attr |= kAttrSystem;
    if (!MaskAdmits(e.attr, attr)) continue;
    e.name = UpperAscii(n.hostName);
    e.hostName = n.hostName;
    out->push_back(std::move(e));
  }
  SortByDosName(out, dots);
  return out->empty() ? kNoMoreFiles : kOk;
}

}  // namespace dos
