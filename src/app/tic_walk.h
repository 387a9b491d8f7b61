// The walk of the TIC directory tree: depth first, pre-order; the files of
// a directory before its subdirectories, each in the order DOS lists them.
//
// The walk ends on every tree. No directory is entered twice (the root
// counts as entered; of two links to one directory the first listed is
// walked), and a directory whose searches DOS would cut to 67 characters is
// not entered (a root of that kind is not walked at all: its cut searches
// would list another directory). Each directory left out, and each search
// that ends on an error other than finding nothing, gets one
// standard-error line.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dos.h"

// `directory` is the search's directory prefix, so that directory followed
// by the entry's name is the file's path. Each directory is listed once
// without a status of every entry, so the entry holds the name, the host's
// spelling of it and the directory, hidden and archive bits; its read-only
// bit, size and time are 0.
using TicHandler = void (*)(void* context, const dos::DirEntry& entry,
                            const std::string& directory);

// Answers whether a listing of a directory failed part-way, so that TIC
// files in it may have been missed: a later run reads them.
bool WalkTicTree(const std::string& root, const std::string& pattern, uint8_t attributes,
                 TicHandler handler, void* context);

// The same with any callable `void(const dos::DirEntry&, const std::string&)`.
template <typename Handle>
bool WalkTicTree(const std::string& root, const std::string& pattern, uint8_t attributes,
                 Handle handle) {
  return WalkTicTree(
      root, pattern, attributes,
      [](void* c, const dos::DirEntry& entry, const std::string& directory) {
        (*static_cast<Handle*>(c))(entry, directory);
      },
      &handle);
}
