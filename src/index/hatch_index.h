// The hatched-file index: the names of the files announced in earlier runs,
// kept as an unbalanced binary search tree in Korridan.DAT.
//
// The file is open from OpenIndex to CloseIndex, under the run lock
// (index_lock.h). OpenIndex takes a view of it (or reads it whole where
// the platform gives none) and checks its links (link_check.h): what a
// descent or an insertion needs, not the key order and parent fields that
// the inspection tool's check also asks for. An index that fails the check
// is never written. Lookups are answered from the mirror (index_mirror.h).
//
// Insertions are held back: lookups see them at once, but the file receives
// them only from KeepIndexChanges on, so that a run whose announcement
// reached nobody leaves the file as it found it. The file then ends with
// the bytes that write-through insertions give it, written so that a run
// cut short at any point leaves a sound file: every node before the first
// link to it, the header last, except that reused nodes leave the reusable
// chain before they are overwritten.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "index/index_format.h"
#include "index/index_lock.h"
#include "platform/dos.h"

namespace index_file {
struct Mirror;

// The insertions that the file has not received yet, in insertion order.
// The nodes' bytes are in the mirror; the payloads are kept apart, as most
// files have none. An insertion fills the head of the reusable chain, or
// node 1 as the first node of an empty tree, before any fills the slots
// behind the last node, and those follow each other: only their count is
// kept, as a run may hold back a hundred thousand.
struct HeldBack {
  std::vector<int32_t> placed;       // the reused slots, or node 1, in order
  bool firstOfEmptyTree = false;     // `placed` is node 1 of an empty tree
  int32_t appendedFrom = 0;          // the first slot behind the last node
  int32_t appended = 0;              // slots from there
  std::vector<uint16_t> payloadLengths;  // per insertion, when the file has payloads

  size_t size() const { return placed.size() + static_cast<size_t>(appended); }
  bool empty() const { return size() == 0; }
  int32_t slot(size_t i) const {
    return i < placed.size() ? placed[i] : appendedFrom + static_cast<int32_t>(i - placed.size());
  }
  size_t payloadLength(size_t i) const { return payloadLengths.empty() ? 0 : payloadLengths[i]; }
  void clear() { *this = HeldBack(); }
};
}  // namespace index_file

struct HatchIndex {
  HatchIndex();
  ~HatchIndex();  // closes a file that is still open, without checks
  HatchIndex(HatchIndex&& other) noexcept;
  HatchIndex& operator=(HatchIndex&& other) noexcept;
  HatchIndex(const HatchIndex&) = delete;
  HatchIndex& operator=(const HatchIndex&) = delete;

  dos::Handle file = dos::kNoHandle;
  std::string name;         // as OpenIndex was given it
  int32_t payloadSize = 0;  // from the file's header
  std::unique_ptr<index_file::Mirror> mirror;
  index_file::HeldBack pending;
  std::string payloads;                            // their payload blocks
  bool keep = false;                               // insertions are written at once
};

// Opens `name` for reading and writing under the run lock, waiting for
// another run up to 60 seconds with `pause` (when it keeps the lock: one
// standard-error line, the run ends with exit code 75). A missing file is
// created; an empty one gets an empty tree with `payloadSize`. A file whose
// links fail the check ends the run with run-time error 100 after one
// standard-error line that names the first fault and tells the sysop how
// to find and mend the damage.
// Any other open failure ends the run with the DOS error code as run-time
// error.
HatchIndex OpenIndex(const std::string& name, int32_t payloadSize,
                     index_file::PauseFn pause = nullptr);

// The node number that holds `key` (cut to 35 characters), 0 if none.
int32_t FindKey(HatchIndex& index, std::string_view key);

// Adds `key` (cut to 35 characters); false, and nothing added, when it is
// present. `payload` is the block stored after the node: its first
// payloadSize bytes, zero where the block is shorter.
bool InsertKey(HatchIndex& index, std::string_view key, std::string_view payload);

// Writes the held-back insertions, and every later one at once. Harmless
// to call again. A failed write ends the run; the insertions stay held
// back, and a second call writes them all again.
void KeepIndexChanges(HatchIndex& index);

// The number of insertions held back, and the key of the i-th, as the
// index keys it.
size_t HeldBackInsertions(const HatchIndex& index);
std::string_view HeldBackKey(const HatchIndex& index, size_t i);

// Releases the lock and closes the file. Insertions still held back are
// dropped: the file stays as it was.
void CloseIndex(HatchIndex& index);
