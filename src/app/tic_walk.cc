#include "app/tic_walk.h"

#include "util/strings.h"

namespace {

constexpr size_t kPathLength = 79;
constexpr size_t kSearchPathLength = 67;
constexpr uint8_t kDirectoryMask = dos::kAttrDirectory | dos::kAttrArchive;

// The walk settings, read at every level of the descent.
std::string walkPattern;
uint8_t walkAttributes = 0;
TicHandler walkHandler = nullptr;

using Action = void (*)(const dos::DirEntry& entry, const std::string& prefix);

bool PassesFilter(const dos::DirEntry& entry) {
  if (entry.attr & dos::kAttrDirectory) return true;
  size_t dot = entry.name.rfind('.');
  return dot != std::string::npos && entry.name.compare(dot, std::string::npos, ".TIC") == 0;
}

void SearchDirectory(const std::string& searchPath, uint8_t attributes, Action action) {
  std::string path = Cut(searchPath, kSearchPathLength);
  // "/" separates as well as "\", so plain host paths split the same way.
  size_t cut = path.find_last_of("\\/:");
  std::string prefix = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
  std::string rest = path.substr(prefix.size());
  size_t dot = rest.rfind('.');
  std::string name = Cut(rest.substr(0, dot), 8);
  std::string ext = dot == std::string::npos ? std::string() : Cut(rest.substr(dot), 4);
  std::string nameExt = Cut(name + ext, 8);

  dos::FindState state;
  dos::DirEntry entry;
  int e = dos::FindFirst(prefix + nameExt, attributes, &state, &entry);
  while (e == 0) {
    if (PassesFilter(entry)) action(entry, prefix);
    e = dos::FindNext(&state, &entry);
  }
}

void HandleTic(const dos::DirEntry& entry, const std::string& prefix) {
  if (entry.attr & dos::kAttrDirectory) return;
  walkHandler(entry, prefix);
}

void Descend(const dos::DirEntry& entry, const std::string& prefix) {
  if (!(entry.attr & dos::kAttrDirectory) || entry.name == "." || entry.name == "..") return;
  std::string subdir = Cut(prefix + entry.name, kPathLength);
  SearchDirectory(subdir + "\\" + walkPattern, walkAttributes, &HandleTic);
  SearchDirectory(subdir + "\\*.*", kDirectoryMask, &Descend);
}

}  // namespace

void WalkTicTree(const std::string& root, const std::string& pattern, uint8_t attributes,
                 TicHandler handler) {
  walkPattern = Cut(pattern, kPathLength);
  walkAttributes = attributes;
  walkHandler = handler;
  std::string base = Cut(root, kPathLength);
  SearchDirectory(base + walkPattern, walkAttributes, &HandleTic);
  SearchDirectory(base + "*.*", kDirectoryMask, &Descend);
}
