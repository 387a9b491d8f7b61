#include "app/tic_walk.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/dos_errors.h"
#include "util/strings.h"

namespace {

constexpr size_t kPathLength = 79;
constexpr size_t kSearchPathLength = 67;
constexpr uint8_t kDirectoryMask = dos::kAttrDirectory | dos::kAttrArchive;
constexpr std::string_view kAllEntries = "*.*";

// The walk settings, read at every level of the descent.
std::string walkPattern;
uint8_t walkAttributes = 0;
TicHandler walkHandler = nullptr;

// Every directory entered in this walk, by identity, with the path it was
// entered by: links can make a tree a graph, and a loop must not be
// walked round.
std::map<std::pair<uint64_t, uint64_t>, std::string> entered;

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

// Find-first on a search path as DOS takes it: cut to 67 characters, the
// name and extension cut to 8. *prefix receives the directory part.
int StartSearch(const std::string& searchPath, uint8_t attributes, dos::FindState* state,
                dos::DirEntry* entry, std::string* prefix) {
  std::string path = Cut(searchPath, kSearchPathLength);
  *prefix = DirectoryPrefix(path);
  std::string rest = path.substr(prefix->size());
  size_t dot = rest.rfind('.');
  std::string name = Cut(rest.substr(0, dot), 8);
  std::string ext = dot == std::string::npos ? std::string() : Cut(rest.substr(dot), 4);
  return dos::FindFirst(*prefix + Cut(name + ext, 8), attributes, state, entry);
}

// A search that ends otherwise than by finding nothing (more) may have
// left files out; the sysop is told which.
void NoteSearchEnd(const std::string& searchPath, int e, bool first) {
  if (e == dos::kNoMoreFiles) return;
  if (first && (e == dos::kFileNotFound || e == dos::kPathNotFound || e == dos::kInvalidDrive)) {
    return;
  }
  console::Note("TIC walk: search " + Cut(searchPath, kSearchPathLength) +
                " ended with DOS error " + IntToText(e));
}

// The TIC files of one directory, to the handler.
void HandleTics(const std::string& searchPath) {
  dos::FindState state;
  dos::DirEntry entry;
  std::string prefix;
  int e = StartSearch(searchPath, walkAttributes, &state, &entry, &prefix);
  bool first = true;
  while (e == 0) {
    if (PassesFilter(entry) && !(entry.attr & dos::kAttrDirectory)) walkHandler(entry, prefix);
    e = dos::FindNext(&state, &entry);
    first = false;
  }
  NoteSearchEnd(searchPath, e, first);
}

// A directory whose subdirectories are being listed. `entry` is the one
// found last; `taken` says it has been dealt with, so find-next comes
// next, after the walk has come back from below it.
struct Level {
  std::string searchPath;
  std::string prefix;
  dos::FindState state;
  dos::DirEntry entry;
  int error = 0;
  bool taken = false;
  bool first = true;
};

Level StartLevel(const std::string& searchPath) {
  Level level;
  level.searchPath = searchPath;
  level.error = StartSearch(searchPath, kDirectoryMask, &level.state, &level.entry, &level.prefix);
  return level;
}

// True when every search made from `dir` keeps its full length.
bool FitsSearchPath(const std::string& dir, size_t separator) {
  return dir.size() + separator + std::max(walkPattern.size(), kAllEntries.size()) <=
         kSearchPathLength;
}

// Records `dir` as entered unless it cannot be, saying why on standard
// error: a cut path would search another directory, and one entered
// before would be walked again.
bool Enter(const std::string& dir) {
  if (!FitsSearchPath(dir, 1)) {
    console::Note("TIC walk: " + dir + " not entered, its path is too long for DOS");
    return false;
  }
  dos::FileId id;
  if (int e = dos::GetFileId(dir, &id); e != 0) {
    console::Note("TIC walk: " + dir + " not entered, DOS error " + IntToText(e) +
                  " asking what it is");
    return false;
  }
  auto [at, added] = entered.emplace(std::make_pair(id.device, id.inode), dir);
  if (!added) {
    console::Note("TIC walk: " + dir + " not entered, it is " + at->second + " again");
    return false;
  }
  return true;
}

}  // namespace

void WalkTicTree(const std::string& root, const std::string& pattern, uint8_t attributes,
                 TicHandler handler) {
  walkPattern = Cut(pattern, kPathLength);
  walkAttributes = attributes;
  walkHandler = handler;
  entered.clear();
  std::string base = Cut(root, kPathLength);
  if (!FitsSearchPath(base, 0)) {
    console::Note("TIC walk: " + base + " not walked, its path is too long for DOS");
    return;
  }
  // The root is the directory its searches list; when it cannot be
  // identified, nothing will be listed in it either.
  std::string rootDir = DirectoryPrefix(base + walkPattern);
  dos::FileId rootId;
  if (dos::GetFileId(rootDir, &rootId) == 0) {
    entered.emplace(std::make_pair(rootId.device, rootId.inode), rootDir.empty() ? "." : rootDir);
  }

  HandleTics(base + walkPattern);
  // Depth first with a stack of its own: a tree, however deep or looped,
  // cannot drive the program's stack.
  std::vector<Level> stack;
  stack.push_back(StartLevel(base + std::string(kAllEntries)));
  while (!stack.empty()) {
    Level& top = stack.back();
    if (top.taken) {
      top.error = dos::FindNext(&top.state, &top.entry);
      top.taken = false;
      top.first = false;
    }
    if (top.error != 0) {
      NoteSearchEnd(top.searchPath, top.error, top.first);
      stack.pop_back();
      continue;
    }
    top.taken = true;
    if (!PassesFilter(top.entry) || !IsSubdirectory(top.entry)) continue;
    std::string subdir = Cut(top.prefix + top.entry.name, kPathLength);
    if (!Enter(subdir)) continue;
    HandleTics(subdir + "\\" + walkPattern);
    stack.push_back(StartLevel(subdir + "\\" + std::string(kAllEntries)));
  }
}
