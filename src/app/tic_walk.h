// The walk of the TIC directory tree: depth first, pre-order; the files of
// a directory before its subdirectories, each in the order DOS lists them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dos.h"

// `directory` is the search's directory prefix, so that directory followed
// by the entry's name is the file's path.
using TicHandler = void (*)(const dos::DirEntry& entry, const std::string& directory);

void WalkTicTree(const std::string& root, const std::string& pattern, uint8_t attributes,
                 TicHandler handler);
