// The hatched-file index: the names of the files announced in earlier runs,
// kept as an unbalanced binary search tree in Korridan.DAT.
//
// The file is open from OpenIndex to CloseIndex and every change is written
// through at once. Lookups of a sound file are answered from a sorted
// mirror of it that OpenIndex builds; a damaged file is searched on disk
// node by node. Either way the file receives the same bytes. Damage that a
// lookup runs into (a link past the end of the file, a loop) ends the run
// with run-time error 100.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dos.h"

namespace hatch {
struct Mirror;
}

struct HatchIndex {
  HatchIndex();
  ~HatchIndex();  // closes a file that is still open, without checks
  HatchIndex(HatchIndex&& other) noexcept;
  HatchIndex& operator=(HatchIndex&& other) noexcept;
  HatchIndex(const HatchIndex&) = delete;
  HatchIndex& operator=(const HatchIndex&) = delete;

  dos::Handle file = dos::kNoHandle;
  int32_t payloadSize = 0;  // from the file's header
  std::unique_ptr<hatch::Mirror> mirror;  // null: search on disk
};

// Opens `name` for reading and writing; a missing file is created with an
// empty tree and `payloadSize`. Any other open failure ends the run with
// the DOS error code as run-time error.
HatchIndex OpenIndex(const std::string& name, int32_t payloadSize);

// The node number that holds `key` (cut to 35 characters), 0 if none.
int32_t FindKey(HatchIndex& index, std::string_view key);

// Adds `key` (cut to 35 characters); false, and nothing written, when it is
// present. `payload` is the block stored after the node: its first
// payloadSize bytes, zero where the block is shorter.
bool InsertKey(HatchIndex& index, std::string_view key, std::string_view payload);

void CloseIndex(HatchIndex& index);
