// Inspection and repair of a hatched-file index outside a run: list what it
// holds, forget a name so that its file is announced again, and rebuild a
// damaged file. Forgetting and rebuilding take the run lock, with the run's
// wait; listing takes none.
//
// Nothing here ends the run or writes to the console: every failure comes
// back as a message that names the file and what is wrong.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "index/index_lock.h"

struct IndexEntry {
  int32_t node = 0;
  std::string key;  // the stored bytes; index_file::QuoteKey makes them printable
};

struct IndexListing {
  // Empty when the file was read and is sound. Otherwise the one-line
  // message for the user; for a damaged file the figures and entries below
  // still describe what the walk could reach.
  std::string error;
  std::vector<std::string> faults;  // every fault found (CheckIndexFile)
  int32_t payloadSize = 0;
  int32_t nodeCount = 0;  // whole nodes in the file
  int32_t keyCount = 0;
  int32_t depth = 0;  // nodes on the longest root-to-leaf path, 0 when empty
  int32_t freeChainLength = 0;
  int32_t unusedNodes = 0;          // neither in the tree nor on the reusable chain
  std::vector<IndexEntry> entries;  // in key order
};

// Reads the index at `dosPath` without changing or creating it.
IndexListing ListIndex(const std::string& dosPath);

struct ForgetResult {
  std::string error;                // empty when the file was searched and, if found, changed
  std::vector<std::string> faults;  // why a damaged file was refused
  bool found = false;
  bool busy = false;  // another run kept the run lock through the whole wait
  int32_t freedNode = 0;  // the node put at the head of the reusable chain
};

// Removes `key` (cut to 35 characters; compared exactly, so the caller
// upper-cases a file name as the run does) from the index at `dosPath`,
// which must exist and be sound. A file without the key is left untouched.
ForgetResult ForgetKey(const std::string& dosPath, std::string_view key,
                       index_file::PauseFn pause = nullptr);

struct IndexRepair {
  std::string error;                // empty when the file was sound or rebuilt
  bool busy = false;  // another run kept the run lock through the whole wait
  std::vector<std::string> faults;  // what the check found; empty: sound, nothing done
  int32_t nodesBefore = 0;          // whole nodes in the damaged file
  int32_t keysKept = 0;             // names in the rebuilt file
  std::string backupPath;           // the damaged file's bytes, unchanged
};

// Rebuilds a damaged index at `dosPath` from every name (with its payload)
// that its tree still reaches, as a balanced tree without reusable nodes.
// The old bytes go to a .BAK beside it first; the new file is written
// beside it as .NEW and renamed over it, so the name always leads to a
// whole file. A sound file is left as it is.
IndexRepair RepairIndex(const std::string& dosPath, index_file::PauseFn pause = nullptr);

// The name beside `dosPath` with another extension ("Korridan.BAK").
std::string SiblingPath(const std::string& dosPath, const char* extension);
