#include "app/tic_walk.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "app/config.h"
#include "platform/console.h"
#include "platform/dos_errors.h"
#include "platform/drive_map.h"
#include "platform/dos_names.h"
#include "util/strings.h"

namespace {

constexpr size_t kPathLength = 79;
constexpr size_t kSearchPathLength = 67;
constexpr uint8_t kDirectoryMask = dos::kAttrDirectory | dos::kAttrArchive;
constexpr std::string_view kAllEntries = "*.*";

// One walk's settings and what it has seen, read at every level of the
// descent.
struct Walk {
  std::string pattern;
  uint8_t attributes = 0;
  TicHandler handler = nullptr;
  void* context = nullptr;
  // A search ended on an error part-way: entries may be missed.
  bool lost = false;
  // Every directory entered, by identity, with the path it was entered
  // by: links can make a tree a graph, and a loop must not be walked
  // round.
  std::map<std::pair<uint64_t, uint64_t>, std::string> entered;
};

bool PassesFilter(const dos::DirEntry& entry) {
  if (entry.attr & dos::kAttrDirectory) return true;
  size_t dot = entry.name.rfind('.');
  return dot != std::string::npos && entry.name.compare(dot, std::string::npos, ".TIC") == 0;
}

bool IsSubdirectory(const dos::DirEntry& entry) {
  return (entry.attr & dos::kAttrDirectory) && entry.name != "." && entry.name != "..";
}

// Everything up to and including the last backslash or colon. "/"
// separates as well as "\", so plain host paths split the same way.
std::string DirectoryPrefix(const std::string& path) {
  size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// A search path as DOS takes it: cut to 67 characters, split into the
// directory prefix and the name and extension, which are cut to 8.
struct SearchPath {
  std::string text;     // as the sysop is told of it
  std::string prefix;   // the directory part, handed to the handler
  std::string pattern;  // what find-first matches in that directory
};

SearchPath SplitSearch(const std::string& searchPath) {
  SearchPath s;
  s.text = Cut(searchPath, kSearchPathLength);
  s.prefix = DirectoryPrefix(s.text);
  std::string rest = s.text.substr(s.prefix.size());
  size_t dot = rest.rfind('.');
  std::string name = Cut(rest.substr(0, dot), 8);
  std::string ext = dot == std::string::npos ? std::string() : Cut(rest.substr(dot), 4);
  s.pattern = Cut(name + ext, 8);
  return s;
}

// A search that ends otherwise than by finding nothing (more) may have
// left files out; the sysop is told which.
void NoteSearchEnd(Walk& walk, const std::string& searchPath, int e) {
  if (e == 0 || e == dos::kNoMoreFiles || e == dos::kFileNotFound || e == dos::kPathNotFound ||
      e == dos::kInvalidDrive) {
    return;
  }
  walk.lost = true;
  console::Note("korridan: TIC walk: search " + searchPath + dos::MappedNote(searchPath) +
                " ended with " + dos::ErrorPhrase(e) +
                "; what it did not list is read by a later run");
}

// The entries one search answers. A pattern without wildcards names one
// entry, which DOS resolves as a lookup does, not as a listing matches.
// False when the search found nothing; the sysop hears of any error that
// may have left entries out.
bool RunSearch(Walk& walk, const SearchPath& search, uint8_t attributes, dos::DirListing* listing,
               int listed, std::vector<dos::DirEntry>* out) {
  out->clear();
  if (dos::HasWildcards(search.pattern)) {
    int e = listed != 0 ? listed : dos::SearchListing(*listing, search.pattern, attributes, out);
    NoteSearchEnd(walk, search.text, e);
    return e == 0;
  }
  dos::FindState state;
  dos::DirEntry entry;
  int e = dos::FindFirst(search.prefix + search.pattern, attributes, &state, &entry);
  if (e != 0) {
    NoteSearchEnd(walk, search.text, e);
    return false;
  }
  while (e == 0) {
    out->push_back(std::move(entry));
    e = dos::FindNext(&state, &entry);
  }
  // Part-way, even "not found" means entries were lost.
  if (e != dos::kNoMoreFiles) {
    walk.lost = true;
    console::Note("korridan: TIC walk: search " + search.text + dos::MappedNote(search.text) +
                  " ended with " +
                  dos::ErrorPhrase(e) + "; what it did not list is read by a later run");
  }
  return true;
}

// A directory whose subdirectories are being walked: the ones not yet
// entered, in DOS order.
struct Level {
  std::string prefix;
  std::vector<dos::DirEntry> subdirs;
  size_t next = 0;
};

// One directory: its TIC files to the handler, then its subdirectories
// onto the stack. Both searches are answered from one listing of it.
void VisitDirectory(Walk& walk, const std::string& ticSearch, const std::string& dirSearch,
                    std::vector<Level>* stack) {
  SearchPath tics = SplitSearch(ticSearch);
  SearchPath dirs = SplitSearch(dirSearch);
  dos::DirListing listing;
  int listed = dos::ListDirectory(tics.prefix, &listing);

  std::vector<dos::DirEntry> found;
  if (RunSearch(walk, tics, walk.attributes, &listing, listed, &found)) {
    for (const dos::DirEntry& entry : found) {
      if (PassesFilter(entry) && !(entry.attr & dos::kAttrDirectory)) {
        walk.handler(walk.context, entry, tics.prefix);
      }
    }
  }

  if (dirs.prefix != tics.prefix) listed = dos::ListDirectory(dirs.prefix, &listing);
  Level level;
  level.prefix = dirs.prefix;
  if (RunSearch(walk, dirs, kDirectoryMask, &listing, listed, &found)) {
    for (dos::DirEntry& entry : found) {
      if (PassesFilter(entry) && IsSubdirectory(entry)) level.subdirs.push_back(std::move(entry));
    }
  }
  stack->push_back(std::move(level));
}

// True when every search made from `dir` keeps its full length.
bool FitsSearchPath(const Walk& walk, const std::string& dir, size_t separator) {
  return dir.size() + separator + std::max(walk.pattern.size(), kAllEntries.size()) <=
         kSearchPathLength;
}

// Records `dir` as entered unless it cannot be, saying why on standard
// error: a cut path would search another directory, and one entered
// before would be walked again.
bool Enter(Walk& walk, const std::string& dir) {
  if (!FitsSearchPath(walk, dir, 1)) {
    console::Note("korridan: TIC walk: " + dir + " not entered, its path is too long for DOS");
    return false;
  }
  dos::FileId id;
  if (int e = dos::GetFileId(dir, &id); e != 0) {
    walk.lost = true;
    console::Note("korridan: TIC walk: " + dir + dos::MappedNote(dir) + " not entered, " + dos::ErrorPhrase(e) +
                  " asking what it is");
    return false;
  }
  auto [at, added] = walk.entered.emplace(std::make_pair(id.device, id.inode), dir);
  if (!added) {
    console::Note("korridan: TIC walk: " + dir + " not entered, it is " + at->second + " again");
    return false;
  }
  return true;
}

}  // namespace

bool WalkTicTree(const std::string& root, const std::string& pattern, uint8_t attributes,
                 TicHandler handler, void* context) {
  Walk walk;
  walk.pattern = Cut(pattern, kPathLength);
  walk.attributes = attributes;
  walk.handler = handler;
  walk.context = context;
  std::string base = Cut(root, kPathLength);
  if (!FitsSearchPath(walk, base, 0)) {
    console::Note("korridan: TIC walk: " + base + " not walked, its path is too long for DOS");
    return false;
  }
  // The root is the directory its searches list; when it cannot be
  // identified, nothing will be listed in it either.
  std::string rootDir = DirectoryPrefix(base + walk.pattern);
  dos::FileId rootId;
  if (int e = dos::GetFileId(rootDir, &rootId); e == 0) {
    walk.entered.emplace(std::make_pair(rootId.device, rootId.inode),
                         rootDir.empty() ? "." : rootDir);
  } else if (e != dos::kInvalidDrive) {  // an unmapped drive is told of already
    console::Note("korridan: the TIC directory " + (rootDir.empty() ? std::string(".") : rootDir) +
                  dos::MappedNote(rootDir) + " cannot be walked: " + dos::ErrorPhrase(e) +
                  "; no TIC is read; correct the TIC line in " +
                  kConfigFileName);
  }

  // Depth first with a stack of its own: a tree, however deep or looped,
  // cannot drive the program's stack.
  std::vector<Level> stack;
  VisitDirectory(walk, base + walk.pattern, base + std::string(kAllEntries), &stack);
  while (!stack.empty()) {
    Level& top = stack.back();
    if (top.next >= top.subdirs.size()) {
      stack.pop_back();
      continue;
    }
    const dos::DirEntry& entry = top.subdirs[top.next++];
    std::string subdir = Cut(top.prefix + entry.name, kPathLength);
    if (!Enter(walk, subdir)) continue;
    // `top` is not used past this point: the push may move it.
    VisitDirectory(walk, subdir + "\\" + walk.pattern, subdir + "\\" + std::string(kAllEntries),
                   &stack);
  }
  return walk.lost;
}
