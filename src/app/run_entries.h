// The entries a run announces, kept compactly: a run may announce a
// hundred thousand files, and each entry is held until the end of the run.
//
// Every entry's bytes lie in one buffer, one record after another: its
// key as the index keys it, its payload, and, only when messages will be
// made of them, the texts the renderer needs (area, file name, size,
// description). The names of the run are found through a hash table of
// entry numbers over those keys, so a name is held once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/announcement_text.h"
#include "app/tic_entry.h"

class RunEntries {
 public:
  void Clear();
  size_t size() const { return entries_.size(); }

  // Adds an entry for `key` (cut to the index's 35 characters) with its
  // payload. False when an earlier entry of the run has the name: the
  // index would refuse it, so it is never inserted.
  bool Add(std::string_view key, std::string_view payload);
  // An entry of the run has this name (cut as above).
  bool Holds(std::string_view key) const;

  // Keeps what the renderer needs of the last entry added.
  void SetLastTexts(const TicEntry& entry);
  // REQUIRES: SetLastTexts was called for entry i.
  AnnouncedEntry Texts(size_t i) const;

  std::string_view Key(size_t i) const;
  std::string_view Payload(size_t i) const;
  bool Duplicate(size_t i) const { return entries_[i].duplicate; }
  bool Kept(size_t i) const { return entries_[i].kept; }
  void SetKept(size_t i) { entries_[i].kept = true; }

 private:
  struct Entry {
    uint32_t at = 0;  // its record in bytes_
    bool duplicate = false;
    bool kept = false;
  };
  size_t Slot(std::string_view key) const;
  void Grow();
  std::string_view Field(uint32_t* at) const;
  void PutField(std::string_view text);

  std::vector<Entry> entries_;
  std::string bytes_;
  // Entry number + 1 of each name the run holds, 0 for an empty slot;
  // a power of two in size, at most half full.
  std::vector<uint32_t> slots_;
};
