#include "platform/drive_map.h"

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/dos.h"
#include "platform/dos_errors.h"
#include "platform/dos_names.h"
#include "platform/host_path.h"

namespace dos {

namespace {

std::array<std::string, 26> driveRoots;
std::array<bool, 26> reported{};
UnmappedDriveReport unmappedReport = nullptr;

bool IsSep(char c) { return c == '\\' || c == '/'; }

std::string WithoutTrailingSlash(std::string s) {
  size_t keep = std::max<size_t>(1, host_path::RootLength(s));
  while (s.size() > keep && s.back() == '/') s.pop_back();
  return s;
}

// Directory listings by host path, keyed by upper-cased name, kept while the
// directory's modification time stays the same.
struct Listing {
  int64_t modifiedSeconds = 0;
  int64_t modifiedNanos = 0;
  std::unordered_map<std::string, std::string> byUpper;
};
std::map<std::string, Listing> listings;

// Resolved directory prefixes by their DOS text. The program never changes
// its current directory, so a relative prefix keeps its meaning; a cached
// directory that vanished is resolved afresh once.
std::unordered_map<std::string, std::string> resolvedDirs;

// The identities of "/" and the mapped roots; a root that cannot be
// statused is left out, as it matches nothing.
bool rootsKnown = false;
std::vector<std::pair<uint64_t, uint64_t>> rootIds;

int Status(const std::string& hostPath, HostStatus* out) {
  return calls.hostStatus(hostPath.empty() ? "." : hostPath, out);
}

// Null when the directory cannot be read: a listing that failed is never
// taken for an empty one, so no name is reported missing that may exist.
const Listing* ListingOf(const std::string& dir) {
  HostStatus st;
  if (Status(dir, &st) != kOk || !st.isDirectory) return nullptr;
  auto it = listings.find(dir);
  if (it != listings.end() && it->second.modifiedSeconds == st.modifiedSeconds &&
      it->second.modifiedNanos == st.modifiedNanos) {
    return &it->second;
  }
  std::vector<std::string> names;
  if (calls.hostList(dir.empty() ? "." : dir, &names) != kOk) {
    listings.erase(dir);
    return nullptr;
  }
  Listing fresh;
  fresh.modifiedSeconds = st.modifiedSeconds;
  fresh.modifiedNanos = st.modifiedNanos;
  for (const std::string& name : names) {
    // On a clash the byte-wise first name wins, so lookups do not depend
    // on the order of the host's listing.
    auto [pos, added] = fresh.byUpper.emplace(UpperAscii(name), name);
    if (!added && name < pos->second) pos->second = name;
  }
  return &(listings[dir] = std::move(fresh));
}

std::string Join(const std::string& base, const std::string& name) {
  if (base.empty()) return name;
  if (base.back() == '/') return base + name;
  return base + "/" + name;
}

// "." when the host cannot say: it then lies on no mapped drive.
std::string CurrentHostDir() {
  std::string cwd;
  if (calls.hostCurrentDir(&cwd) != kOk || cwd.empty()) return ".";
  return host_path::Normal(cwd);
}

bool Within(const std::string& dir, const std::string& root) {
  if (root == "/") return true;
  if (dir.size() < root.size() ||
      !host_path::SameText(std::string_view(dir).substr(0, root.size()), root)) {
    return false;
  }
  return dir.size() == root.size() || root.back() == '/' || dir[root.size()] == '/';
}

// The host directory of a drive: its DRIVE line's, or what the host gives
// a drive that no line maps.
std::string RootOfDrive(int drive) {
  const std::string& mapped = driveRoots[static_cast<size_t>(drive)];
  return mapped.empty() ? host_path::UnmappedDrive(drive) : mapped;
}

}  // namespace

void MapDrive(char letter, const std::string& hostDir) {
  int i = DriveLetterIndex(letter);
  if (i < 0) return;
  std::string root = hostDir.empty() ? "/" : host_path::Normal(hostDir);
  // A relative mapping holds for the whole run, even if the run changes its
  // directory.
  if (host_path::RootLength(root) == 0) root = Join(CurrentHostDir(), root);
  driveRoots[static_cast<size_t>(i)] = WithoutTrailingSlash(root);
  ForgetListings();
}

void SetUnmappedDriveReport(UnmappedDriveReport report) { unmappedReport = report; }

void ClearDriveMap() {
  for (auto& r : driveRoots) r.clear();
  reported.fill(false);
  ForgetListings();
}

std::string DriveRoot(char letter) {
  int i = DriveLetterIndex(letter);
  return i < 0 ? std::string() : driveRoots[static_cast<size_t>(i)];
}

std::string MappedNote(const std::string& dosPath) {
  if (dosPath.size() < 2 || dosPath[1] != ':' || DriveRoot(dosPath[0]).empty()) return {};
  std::string host;
  if (ResolvePath(dosPath, &host) == 0) return " (" + host_path::Shown(host) + ")";
  // What resolves of it, then the rest as written.
  std::string dir;
  std::string name;
  SplitDosPath(dosPath, &dir, &name);
  std::string rest = name;
  while (!dir.empty() && ResolvePath(dir, &host) != 0) {
    std::string up;
    std::string last;
    SplitDosPath(dir.substr(0, dir.size() - 1), &up, &last);
    if (up.size() >= dir.size()) break;
    rest = last + "/" + rest;
    dir = up;
  }
  if (dir.empty() || ResolvePath(dir, &host) != 0) return {};
  for (char& c : rest) {
    if (c == '\\') c = '/';
  }
  if (!host.empty() && host.back() != '/') host += '/';
  return " (" + host_path::Shown(host + rest) + ")";
}

int CurrentMappedDrive() {
  std::string cwd = CurrentHostDir();
  int best = -1;
  size_t bestLen = 0;
  for (size_t i = 0; i < driveRoots.size(); ++i) {
    const std::string& r = driveRoots[i];
    if (!r.empty() && Within(cwd, r) && r.size() >= bestLen) {
      best = static_cast<int>(i);
      bestLen = r.size();
    }
  }
  if (best < 0) {
    int own = host_path::OwnDrive(cwd);
    if (own >= 0 && driveRoots[static_cast<size_t>(own)].empty()) best = own;
  }
  return best;
}

void SplitDosPath(const std::string& dosPath, std::string* dir, std::string* name) {
  size_t cut = dosPath.find_last_of("\\/:");
  if (cut == std::string::npos) {
    dir->clear();
    *name = dosPath;
  } else {
    *dir = dosPath.substr(0, cut + 1);
    *name = dosPath.substr(cut + 1);
  }
}

void ForgetListings() {
  listings.clear();
  resolvedDirs.clear();
  rootsKnown = false;
  rootIds.clear();
}

bool IsRootIdentity(uint64_t device, uint64_t inode) {
  if (!rootsKnown) {
    rootsKnown = true;
    auto add = [](const std::string& p) {
      HostStatus st;
      if (calls.hostStatus(p, &st) == kOk) rootIds.emplace_back(st.device, st.inode);
    };
    add("/");
    for (const std::string& root : driveRoots) {
      if (!root.empty()) add(root);
    }
  }
  for (const auto& [d, i] : rootIds) {
    if (d == device && i == inode) return true;
  }
  return false;
}

namespace {

// Resolves every component of `dosPath`, each of which must be an existing
// directory. Answers 0, 3 or 15.
int ResolveDirUncached(const std::string& dosPath, std::string* hostPath) {
  std::string base;  // empty = the current directory, relative
  size_t at = 0;
  if (size_t hostRoot = host_path::HostRootInDosPath(dosPath); hostRoot > 0) {
    base = host_path::Normal(dosPath.substr(0, hostRoot));  // a plain host path
    at = hostRoot;
  } else if (HasDriveLetter(dosPath)) {
    int drive = DriveLetterIndex(dosPath[0]);
    const std::string root = RootOfDrive(drive);
    if (root.empty()) {
      if (!reported[static_cast<size_t>(drive)]) {
        reported[static_cast<size_t>(drive)] = true;
        if (unmappedReport != nullptr) unmappedReport(static_cast<char>('A' + drive));
      }
      return kInvalidDrive;
    }
    at = 2;
    if (at < dosPath.size() && IsSep(dosPath[at])) {
      base = root;
    } else {
      // Drive-relative: the current directory if it lies on that drive.
      std::string cwd = CurrentHostDir();
      base = Within(cwd, root) ? std::string() : root;
    }
  } else if (!dosPath.empty() && IsSep(dosPath[0])) {
    int drive = CurrentMappedDrive();
    base = drive < 0 ? host_path::HostRoot(CurrentHostDir()) : RootOfDrive(drive);
  }

  std::string path = base;
  // A directory below one resolved before starts from there: a walk
  // resolves each subdirectory after its parent.
  for (size_t cut = dosPath.empty() ? 0 : dosPath.size() - 1; cut > at; --cut) {
    if (!IsSep(dosPath[cut - 1])) continue;
    auto known = resolvedDirs.find(dosPath.substr(0, cut));
    if (known == resolvedDirs.end()) continue;
    path = known->second == "." ? std::string() : known->second;
    at = cut;
    break;
  }
  while (at < dosPath.size()) {
    while (at < dosPath.size() && IsSep(dosPath[at])) ++at;
    if (at >= dosPath.size()) break;
    size_t end = at;
    while (end < dosPath.size() && !IsSep(dosPath[end])) ++end;
    std::string comp = dosPath.substr(at, end - at);
    at = end;
    std::string next = Join(path, comp);
    HostStatus st;
    int e = Status(next, &st);
    if (e == kFileNotFound) {
      // "." and ".." are never spelt otherwise; other names may differ in case.
      if (comp == "." || comp == "..") return kPathNotFound;
      const Listing* l = ListingOf(path);
      if (l == nullptr) return kPathNotFound;
      auto it = l->byUpper.find(UpperAscii(comp));
      if (it == l->byUpper.end()) return kPathNotFound;
      next = Join(path, it->second);
      e = Status(next, &st);
    }
    // A directory on the way that cannot be reached is a path not found,
    // whatever the host's reason.
    if (e != kOk || !st.isDirectory) return kPathNotFound;
    path = next;
  }
  *hostPath = path.empty() ? "." : path;
  return kOk;
}

int ResolveDir(const std::string& dosDir, std::string* hostDir, bool* cached) {
  auto it = resolvedDirs.find(dosDir);
  if (it != resolvedDirs.end()) {
    *hostDir = it->second;
    *cached = true;
    return kOk;
  }
  *cached = false;
  int e = ResolveDirUncached(dosDir, hostDir);
  if (e == kOk) resolvedDirs.emplace(dosDir, *hostDir);
  return e;
}

}  // namespace

int ResolvePath(const std::string& dosPath, std::string* hostPath, bool* lastMissing,
                HostStatus* info) {
  if (lastMissing != nullptr) *lastMissing = false;
  std::string dosDir, name;
  SplitDosPath(dosPath, &dosDir, &name);
  // "C:\DIR\" and "\" name directories; so do "." and "..".
  if (name.empty() || name == "." || name == "..") {
    bool cached;
    int e = ResolveDir(dosPath, hostPath, &cached);
    if (e == kOk && info != nullptr && Status(*hostPath, info) != kOk) return kPathNotFound;
    return e;
  }
  for (int attempt = 0;; ++attempt) {
    std::string dir;
    bool cached = false;
    if (int e = ResolveDir(dosDir, &dir, &cached); e != kOk) return e;
    // A cached prefix may be stale: its directory gone or replaced.
    bool retry = cached && attempt == 0;
    HostStatus st;
    std::string exact = dosDir.empty() ? name : Join(dir, name);
    int e = Status(exact, &st);
    if (e == kOk) {
      *hostPath = exact;
      if (info != nullptr) *info = st;
      return kOk;
    }
    if (e == kFileNotFound) {
      if (const Listing* l = ListingOf(dir)) {
        auto it = l->byUpper.find(UpperAscii(name));
        if (it != l->byUpper.end()) {
          std::string actual = dosDir.empty() ? it->second : Join(dir, it->second);
          e = Status(actual, &st);
          if (e == kOk) {
            *hostPath = actual;
            if (info != nullptr) *info = st;
            return kOk;
          }
          // Listed but gone since: missing, like a name never listed.
          if (e != kFileNotFound) return e;
        }
        *hostPath = exact;
        if (lastMissing != nullptr) *lastMissing = true;
        return kOk;
      }
      e = kPathNotFound;
    }
    if (e != kPathNotFound || !retry) return e;
    // Other cached directories may start from the stale one.
    resolvedDirs.clear();
  }
}

int ResolveForOpen(const std::string& dosPath, bool forWriting, std::string* hostPath) {
  bool missing = false;
  HostStatus st;
  if (int e = ResolvePath(dosPath, hostPath, &missing, &st); e != kOk) return e;
  if (missing) return kFileNotFound;
  if (st.isDirectory || (forWriting && st.ownerCannotWrite)) return kAccessDenied;
  return kOk;
}

int ResolveForCreate(const std::string& dosPath, std::string* hostPath) {
  bool missing = false;
  HostStatus st;
  if (int e = ResolvePath(dosPath, hostPath, &missing, &st); e != kOk) return e;
  if (!missing && (st.isDirectory || st.ownerCannotWrite)) return kAccessDenied;
  return kOk;
}

}  // namespace dos
